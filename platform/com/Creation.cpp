// Creation.cpp - class objects by class identifier and objects by ProgID.
#include "platform/com/Creation.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/com/ArgConversion.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassTable.h"
#include "platform/com/ModuleLoader.h"
#include "platform/com/Registration.h"
#include "platform/vb/VbError.h"

namespace vx::com {

namespace {

struct ActivatorState {
    std::mutex mutex;
    LocalServerActivator activator;
};

ActivatorState& Activator() {
    static ActivatorState state;
    return state;
}

// The local-server transport: the bus library and all it brings. A process
// takes it in the first time it asks another process for a class, not at its
// start; loading it installs its activator. A program that links it has the
// activator from its start.
constexpr const char* kLocalServersModule = "libvx_com_local.so";

LocalServerActivator CurrentActivator() {
    std::lock_guard lock(Activator().mutex);
    return Activator().activator;
}

// The activator, the transport loaded first when none is installed yet.
LocalServerActivator LocalServerActivatorLoaded() {
    if (auto activator = CurrentActivator()) return activator;
    static std::once_flag once;
    std::call_once(once, [] {
        // Beside this library, wherever the build or the installation put both.
        Dl_info self {};
        std::string module = kLocalServersModule;
        if (::dladdr(reinterpret_cast<void*>(&SetLocalServerActivator), &self) && self.dli_fname) {
            module = (std::filesystem::path(self.dli_fname).parent_path() / kLocalServersModule).string();
        }
        // Kept for the process's life, as a linked library would be.
        if (!::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            std::fprintf(stderr, "local servers: %s\n", ::dlerror());
        }
    });
    return CurrentActivator();
}

// Creation errors that mean "the class is not there" reach the caller as 429.
bool MeansNotCreatable(HRESULT hr) {
    return hr == REGDB_E_CLASSNOTREG || hr == CLASS_E_CLASSNOTAVAILABLE || hr == CO_E_DLLNOTFOUND ||
           hr == CO_E_ERRORINDLL || hr == E_PROCNOTFOUND || hr == E_MODNOTFOUND || hr == CO_E_CLASSSTRING;
}

void RaiseIfNotCreated(HRESULT hr) {
    if (Succeeded(hr)) return;
    if (MeansNotCreatable(hr)) vb::Raise(429);
    RaiseFromStatus(hr);
}

} // namespace

HRESULT GetClassObject(const Guid& clsid, std::uint32_t context, vb::ObjectRef* factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    if (auto registered = ClassTable::Find(clsid)) {
        *factory = std::move(registered);
        return S_OK;
    }
    HRESULT status = REGDB_E_CLASSNOTREG;
    if (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) {
        if (auto path = InprocServerPath(clsid)) {
            Module* module = LoadModule(*path, &status);
            if (module) {
                void* raw = nullptr;
                status = module->GetClassObject(clsid, IID_IClassFactory, &raw);
                if (Succeeded(status)) {
                    *factory = AdoptObject(static_cast<vb::Object*>(raw));
                    if (!dynamic_cast<ClassFactory*>(factory->Get())) {
                        *factory = nullptr;
                        return E_NOINTERFACE;
                    }
                    return S_OK;
                }
            }
        }
    }
    if (context & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) {
        // The transport is loaded only for a class that has a local server.
        LocalServerActivator activator = CurrentActivator();
        if (!activator && LocalServerPath(clsid)) {
            activator = LocalServerActivatorLoaded();
            if (!activator) return CLASS_E_CLASSNOTAVAILABLE;
        }
        if (activator) {
            const HRESULT local = activator(clsid, factory);
            if (Succeeded(local)) return local;
            // A registered in-process server's failure says more than "no
            // local server".
            if (status == REGDB_E_CLASSNOTREG) status = local;
        }
    }
    return status;
}

HRESULT CreateInstance(const Guid& clsid, vb::Object* outer, std::uint32_t context, const Guid& iid,
                       vb::ObjectRef* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    vb::ObjectRef holder;
    const HRESULT hr = GetClassObject(clsid, context, &holder);
    if (Failed(hr)) return hr;
    return static_cast<ClassFactory&>(*holder).CreateInstance(outer, iid, out);
}

vb::ObjectRef CreateObject(std::string_view progId) {
    auto clsid = ClsidFromProgId(progId);
    if (!clsid) clsid = ClassTable::FindBuiltInProgId(progId);
    if (!clsid) vb::Raise(429);
    return CreateObject(*clsid);
}

vb::ObjectRef CreateObject(const Guid& clsid, const Guid& iid, std::uint32_t context) {
    TakeErrorInfo();
    vb::ObjectRef object;
    RaiseIfNotCreated(CreateInstance(clsid, nullptr, context, iid, &object));
    return object;
}

vb::ObjectRef CreateObjectFrom(const vb::ObjectRef& factory, const Guid& iid) {
    TakeErrorInfo();
    vb::ObjectRef object;
    auto* classObject = dynamic_cast<ClassFactory*>(factory.Get());
    RaiseIfNotCreated(classObject ? classObject->CreateInstance(nullptr, iid, &object) : E_NOINTERFACE);
    return object;
}

HRESULT RegisterServer(std::string_view windowsModulePath) {
    HRESULT status = S_OK;
    Module* module = LoadModule(windowsModulePath, &status);
    return module ? module->RegisterServer() : status;
}

HRESULT UnregisterServer(std::string_view windowsModulePath) {
    HRESULT status = S_OK;
    Module* module = LoadModule(windowsModulePath, &status);
    return module ? module->UnregisterServer() : status;
}

void SetLocalServerActivator(LocalServerActivator activator) {
    std::lock_guard lock(Activator().mutex);
    Activator().activator = std::move(activator);
}

} // namespace vx::com
