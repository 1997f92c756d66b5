// ModuleClasses.cpp - the entries of in-process servers.
#include "platform/com/ModuleClasses.h"

#include <exception>
#include <new>
#include <string>

#include "platform/com/ArgConversion.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/ModuleLoader.h"
#include "platform/vb/VbError.h"

namespace vx::com {

// Hands out class factories for a fixed list of classes and writes or removes the keys that
// register them. The factories are built together, under the mutex, by the first request that
// passes the argument checks, and are kept for later requests. Registering and unregistering walk
// the same list but need no factory.
ModuleClasses::ModuleClasses(std::vector<ClassInfo> classes) : classes_(std::move(classes)) {}

HRESULT ModuleClasses::GetClassObject(const Guid* clsid, const Guid* iid, void** out) try {
    if (!out) return E_POINTER;
    *out = nullptr;
    // From here on *out is already null, so a failure return never leaves a stale pointer with the
    // caller.
    if (!clsid || !iid) return E_POINTER;
    if (*iid != IID_IClassFactory && *iid != IID_IUnknown) return E_NOINTERFACE;
    std::lock_guard lock(mutex_);
    // Empty means not built yet; without the lock, two first requests could both fill the list.
    if (factories_.empty()) {
        for (const auto& info : classes_) factories_.emplace_back(new StandardClassFactory(info));
    }
    for (std::size_t i = 0; i < classes_.size(); ++i) {
        if (classes_[i].registration.clsid == *clsid) {
            *out = DetachObject(vb::ObjectRef(factories_[i]));
            return S_OK;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

HRESULT ModuleClasses::RegisterServer(std::string_view defaultWindowsPath, const void* anchor) {
    const std::string path = LoadedModuleWindowsPath(anchor).value_or(std::string(defaultWindowsPath));
    try {
        HRESULT hr = S_OK;
        ClassesRoot::InOneCommit("CLSID", [&] {
            for (const auto& info : classes_) {
                RegisterClassKeys(info.registration, path);
                if (info.extra) {
                    // This return leaves only the lambda, so hr, captured by reference, carries
                    // the failure out and has to be tested again after InOneCommit.
                    if (hr = info.extra(info.registration, true); Failed(hr)) return;
                }
            }
        });
        if (Failed(hr)) return hr;
    } catch (const vb::VbError& error) {
        return ReportError(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ModuleClasses::UnregisterServer() {
    try {
        HRESULT hr = S_OK;
        ClassesRoot::InOneCommit("CLSID", [&] {
            for (const auto& info : classes_) {
                // The reverse of registration: the extra step runs while the class's own keys
                // still exist, and its failure keeps them from being removed.
                if (info.extra) {
                    if (hr = info.extra(info.registration, false); Failed(hr)) return;
                }
                UnregisterClassKeys(info.registration);
            }
        });
        if (Failed(hr)) return hr;
    } catch (const vb::VbError& error) {
        return ReportError(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace vx::com
