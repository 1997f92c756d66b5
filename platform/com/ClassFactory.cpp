// ClassFactory.cpp - class factories, the process's class table and the
// entries of in-process servers.
#include "platform/com/ClassFactory.h"

#include <algorithm>
#include <exception>
#include <map>
#include <new>

#include "platform/com/ArgConversion.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/SystemRoot.h"
#include "platform/vb/VbError.h"

namespace vx::com {

// Makes instances of classes and hands out the factories that do so. A ClassInfo is wrapped in a
// StandardClassFactory, which is kept either in the process-wide table under a cookie or in a
// module's own list; a caller finds the factory by class identifier and CreateInstance then runs
// the class's create function. The table and the module list each have a mutex, held while they
// are searched or changed. ScopedClass ties a table entry, and optionally registry keys, to a
// scope.
HRESULT ClassFactory::LockServer(bool lock) {
    locks_ += lock ? 1 : -1;
    return S_OK;
}

bool SupportsInterface(const ClassInfo& info, const Guid& iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch) return true;
    return std::find(info.interfaces.begin(), info.interfaces.end(), iid) != info.interfaces.end();
}

HRESULT StandardClassFactory::CreateInstance(vb::Object* outer, const Guid& iid, vb::ObjectRef* out) {
    // Cleared before the checks, so a caller that passed a pointer finds null after a refusal.
    // With both an outer object and a null pointer, the aggregation error wins.
    if (out) *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!out) return E_POINTER;
    // Checked before the instance exists, so that a refused interface runs no
    // initialise and no terminate.
    if (!SupportsInterface(info_, iid)) return E_NOINTERFACE;
    try {
        *out = info_.create();
    } catch (const vb::VbError& error) {
        // The error a class raises while it is being made ends here as a status, with its details
        // left for the caller to fetch.
        return ReportError(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& error) {
        // Nothing but a status crosses the factory.
        SetErrorInfo({info_.registration.progId, error.what()});
        return E_UNEXPECTED;
    }
    // A create function that returns null without throwing is reported as out of memory, so S_OK
    // means there is an object.
    return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {

struct TableState {
    std::mutex mutex;
    std::uint32_t nextCookie = 1;
    // cookie -> (class, factory); newest registrations have the highest cookie.
    std::map<std::uint32_t, std::pair<Guid, vb::ObjectRef>> entries;
    // upper-cased ProgID -> class, of the built-in classes
    std::map<std::string, Guid> builtInProgIds;
};

// Folds only a to z: 'a' is 97, and 97 - 97 + 65 gives 'A'. Other bytes stay as they are. Storing
// and looking up both use it, so "My.Class" and "MY.CLASS" meet at the same entry.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

TableState& Table() {
    // Built on first use, so static initialisers in other source files can register classes
    // whatever order they run in.
    static TableState state;
    return state;
}

} // namespace

std::uint32_t ClassTable::Register(const Guid& clsid, vb::ObjectRef factory) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    const std::uint32_t cookie = t.nextCookie++;
    t.entries.emplace(cookie, std::make_pair(clsid, std::move(factory)));
    return cookie;
}

std::uint32_t ClassTable::Register(ClassInfo info) {
    // Copied out before the next line moves `info` away.
    const Guid clsid = info.registration.clsid;
    return Register(clsid, vb::ObjectRef(new StandardClassFactory(std::move(info))));
}

std::uint32_t ClassTable::RegisterBuiltIn(ClassInfo info) {
    std::vector<std::string> progIds;
    for (const auto* id : {&info.registration.progId, &info.registration.versionIndependentProgId}) {
        if (!id->empty()) progIds.push_back(Upper(*id));
    }
    const Guid clsid = info.registration.clsid;
    // Called before the lock below is taken, because Register locks the same mutex, which is not
    // recursive. The ProgIDs and the identifier were copied first since `info` is moved here.
    const std::uint32_t cookie = Register(std::move(info));
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // A later built-in class with the same ProgID takes the name over.
    for (auto& id : progIds) t.builtInProgIds[id] = clsid;
    return cookie;
}

std::optional<Guid> ClassTable::FindBuiltInProgId(std::string_view progId) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.builtInProgIds.find(Upper(progId));
    if (it == t.builtInProgIds.end()) return std::nullopt;
    return it->second;
}

HRESULT ClassTable::Revoke(std::uint32_t cookie) {
    // Declared before the lock, so it is destroyed after the unlock. Releasing the last reference
    // may run the factory's destructor, which must not happen while the table is locked.
    vb::ObjectRef released;
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(cookie);
    if (it == t.entries.end()) return E_INVALIDARG;
    released = std::move(it->second.second);
    t.entries.erase(it);
    return S_OK;
}

vb::ObjectRef ClassTable::Find(const Guid& clsid) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // Walks from the highest cookie down. With cookies 3 and 7 for one class, 7 is found; after 7
    // is revoked, 3 is found again.
    for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
        if (it->second.first == clsid) return it->second.second;
    }
    return nullptr;
}

ScopedClass::ScopedClass(ClassInfo info, std::string_view windowsModulePath)
    : registration_(info.registration) {
    if (!windowsModulePath.empty()) {
        // Comes before the table entry: if writing the keys throws, the destructor will not run,
        // and no entry is left behind.
        RegisterClassKeys(registration_, windowsModulePath);
        keys_ = true;
    }
    cookie_ = ClassTable::Register(std::move(info));
}

ScopedClass::~ScopedClass() {
    ClassTable::Revoke(cookie_);
    // Asking the registry with no root open would open the default one.
    if (!keys_ || !files::SystemRoot::IsOpen()) return;
    try {
        UnregisterClassKeys(registration_);
    } catch (const vb::VbError&) {
        // The root's registry went away first; nothing is left to remove.
    }
}

ModuleClasses::ModuleClasses(std::vector<ClassInfo> classes) : classes_(std::move(classes)) {}

HRESULT ModuleClasses::GetClassObject(const Guid* clsid, const Guid* iid, void** out) try {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!clsid || !iid) return E_POINTER;
    // A class object is given only as a factory or as IUnknown; the interfaces of its instances
    // are asked for in CreateInstance.
    if (*iid != IID_IClassFactory && *iid != IID_IUnknown) return E_NOINTERFACE;
    std::lock_guard lock(mutex_);
    if (factories_.empty()) {
        // Factories are made on the first request and kept, in the order of `classes_`, so one
        // index serves both lists.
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
    // The path the module was really loaded from goes into the registry; the default serves only
    // when that cannot be found.
    const std::string path = LoadedModuleWindowsPath(anchor).value_or(std::string(defaultWindowsPath));
    try {
        // The first class that fails ends the loop; keys written for the classes before it are not
        // taken back here.
        for (const auto& info : classes_) RegisterClassKeys(info.registration, path);
    } catch (const vb::VbError& error) {
        return ReportError(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ModuleClasses::UnregisterServer() {
    try {
        for (const auto& info : classes_) UnregisterClassKeys(info.registration);
    } catch (const vb::VbError& error) {
        return ReportError(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace vx::com
