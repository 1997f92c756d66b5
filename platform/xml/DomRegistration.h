// DomRegistration.h - the XML DOM document as a creatable class:
// CreateObject("DOMDocument") and creation by its class identifier.
//
// Exports: kDomDocumentProgId, kDomDocumentModulePath, DomDocumentRegistration,
// DomDocumentClass, RegisterDomDocumentKeys.
//
// Model: a Windows machine has the DOM registered from the start, so every
// process that links this library registers the document's class object in
// the process's class table as a built-in class when the library loads (its
// ProgID is found even in a registry without its keys), and makes sure the HKCR
// keys of the class exist whenever a root opens (a fresh root gets them; an
// existing one keeps what it has). The class is free of any module file: the
// InprocServer32 path only names where it would live.
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/Registration.h"

namespace vx::xml {

inline constexpr const char* kDomDocumentProgId = "DOMDocument";
inline constexpr const char* kDomDocumentModulePath = "C:\\Windows\\System32\\vx_xml.dll";

// ProgID "DOMDocument", its class identifier, threading model "Both".
const com::ClassRegistration& DomDocumentRegistration();

// The registration with its factory (DOMDocument::Create).
com::ClassInfo DomDocumentClass();

// Writes the class's HKCR keys unless the ProgID is already registered.
// Throws vb::VbError when the registry refuses.
void RegisterDomDocumentKeys();

} // namespace vx::xml
