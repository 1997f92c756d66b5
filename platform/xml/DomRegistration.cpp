// DomRegistration.cpp - the DOM document's class object and HKCR keys.
#include "platform/xml/DomRegistration.h"

#include "platform/files/SystemRoot.h"
#include "platform/vb/VbError.h"
#include "platform/xml/DOMDocument.h"

#include <iostream>

namespace vx::xml {

namespace {

using files::RootEvent;
using files::SystemRoot;

[[maybe_unused]] const std::uint32_t kClassCookie = com::ClassTable::RegisterBuiltIn(DomDocumentClass());

[[maybe_unused]] const int kRootListener = SystemRoot::AddListener([](RootEvent event, const std::filesystem::path&) {
    if (event != RootEvent::Opened) return;
    try {
        RegisterDomDocumentKeys();
    } catch (const vb::VbError& e) {
        // A root whose registry refuses writes still opens; creation by
        // ProgID then answers 429, as on a machine without the DOM.
        std::cerr << "vx_xml: cannot register " << kDomDocumentProgId << ": " << e.Description() << "\n";
    }
});

} // namespace

const com::ClassRegistration& DomDocumentRegistration() {
    static const com::ClassRegistration registration = [] {
        com::ClassRegistration r;
        r.clsid = com::GuidOf("{5BA987B3-82E9-42D9-9337-969325829B62}");
        r.description = "XML DOM Document";
        r.progId = kDomDocumentProgId;
        r.threadingModel = "Both";
        return r;
    }();
    return registration;
}

com::ClassInfo DomDocumentClass() {
    return com::ClassInfo{DomDocumentRegistration(), {}, [] { return vb::ObjectRef(DOMDocument::Create().Get()); }};
}

void RegisterDomDocumentKeys() {
    if (com::ClsidFromProgId(kDomDocumentProgId)) return;
    com::RegisterClassKeys(DomDocumentRegistration(), kDomDocumentModulePath);
}

} // namespace vx::xml
