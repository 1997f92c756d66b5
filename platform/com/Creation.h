// Creation.h - creating objects by ProgID and by class identifier, and
// registering the classes of a module.
//
// Exports: ClassContext, GetClassObject, CreateInstance, CreateObject,
// CreateObjectFrom,
// RegisterServer, UnregisterServer, LocalServerActivator,
// SetLocalServerActivator.
//
// Model: a ProgID names a class identifier in HKCR (directly, or through
// CurVer for a version-independent ProgID). The class object is the one the
// process registered for it, or else the one of the in-process server named
// by the class's InprocServer32 (its module, loaded once from the module
// folders), or else, for a server context that allows it, the one a local
// server activator gives. Whatever is missing on the way makes CreateObject
// raise 429 "ActiveX component can't create object".
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/vb/Object.h"

namespace vx::com {

// Server contexts, as bits (CLSCTX).
enum ClassContext : std::uint32_t {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_SERVER = 0x15,
    CLSCTX_ALL = 0x17,
};

// The class object of `clsid` for `context`. REGDB_E_CLASSNOTREG when no
// class object, registration or server is found; a module's own status
// (CO_E_DLLNOTFOUND, CO_E_ERRORINDLL, CLASS_E_CLASSNOTAVAILABLE,
// E_PROCNOTFOUND) when its server is registered but fails.
HRESULT GetClassObject(const Guid& clsid, std::uint32_t context, vb::ObjectRef* factory);

// CoCreateInstance: the class object's CreateInstance(outer, iid).
HRESULT CreateInstance(const Guid& clsid, vb::Object* outer, std::uint32_t context, const Guid& iid,
                       vb::ObjectRef* out);

// `CreateObject(progId)`: the ProgID is found without regard to case in HKCR,
// else among the built-in classes; a class identifier text in braces is taken
// as it stands. Raises 429 when the class
// cannot be found or created, or the error its initialise raised.
vb::ObjectRef CreateObject(std::string_view progId);

// Creation by class identifier, asking for `iid`, with the errors of
// CreateObject (430 for an interface the class lacks).
vb::ObjectRef CreateObject(const Guid& clsid, const Guid& iid = IID_IDispatch, std::uint32_t context = CLSCTX_ALL);

// Creation through a class object the caller got from GetClassObject and
// kept, with the errors of CreateObject.
vb::ObjectRef CreateObjectFrom(const vb::ObjectRef& factory, const Guid& iid = IID_IDispatch);

// Loads the module of `windowsModulePath` (from the module folders only) and
// calls its DllRegisterServer / DllUnregisterServer. Returns the module's
// status, CO_E_DLLNOTFOUND or CO_E_ERRORINDLL.
HRESULT RegisterServer(std::string_view windowsModulePath);
HRESULT UnregisterServer(std::string_view windowsModulePath);

// Finds or starts the local server of a class and gives its class object;
// REGDB_E_CLASSNOTREG when the class has no local server.
using LocalServerActivator = std::function<HRESULT(const Guid& clsid, vb::ObjectRef* factory)>;

// Installs the activator asked for classes without a class object in the
// process or an in-process server (the out-of-process transport installs
// one); an empty function removes it.
void SetLocalServerActivator(LocalServerActivator activator);

} // namespace vx::com
