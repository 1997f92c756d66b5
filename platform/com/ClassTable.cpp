// ClassTable.cpp - the process's class table and scoped registrations.
#include "platform/com/ClassTable.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/com/ClassesRoot.h"
#include "platform/com/Registration.h"
#include "platform/files/SystemRoot.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Windows1252.h"

namespace vx::com {

namespace {

// Keeps the process's class factories in one table and lends classes to it for the life of a
// scope. Registering stores a factory under a rising cookie, Find returns the newest one for a
// class identifier, and Revoke removes one by its cookie; built-in classes also get a ProgID
// entry. One mutex guards both maps. ScopedClass notes which ProgIDs belong to other classes,
// writes its own keys, then registers, and its destructor undoes this and puts the noted names
// back.
struct TableState {
    std::mutex mutex;
    std::uint32_t nextCookie = 1;
    // cookie -> (class, factory); newest registrations have the highest cookie.
    std::map<std::uint32_t, std::pair<Guid, vb::ObjectRef>> entries;
    // upper-cased ProgID -> class, of the built-in classes
    std::map<std::string, Guid> builtInProgIds;
};

TableState& Table() {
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
    const Guid clsid = info.registration.clsid;
    return Register(clsid, vb::ObjectRef(new StandardClassFactory(std::move(info))));
}

std::uint32_t ClassTable::RegisterBuiltIn(ClassInfo info) {
    std::vector<std::string> progIds;
    for (const auto* id : {&info.registration.progId, &info.registration.versionIndependentProgId}) {
        // Lookups fold their text with the same function; a different folding on either side would
        // make names miss.
        if (!id->empty()) progIds.push_back(vb::UpperWindows1252(*id));
    }
    const Guid clsid = info.registration.clsid;
    // Register takes the table's mutex itself, so the lock below has to wait until it has
    // returned.
    const std::uint32_t cookie = Register(std::move(info));
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    for (auto& id : progIds) t.builtInProgIds[id] = clsid;
    return cookie;
}

std::optional<Guid> ClassTable::FindBuiltInProgId(std::string_view progId) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.builtInProgIds.find(vb::UpperWindows1252(progId));
    if (it == t.builtInProgIds.end()) return std::nullopt;
    return it->second;
}

HRESULT ClassTable::Revoke(std::uint32_t cookie) {
    // Outlives the lock declared after it, so a factory whose last reference goes here is
    // destroyed with the table unlocked and may call back into it.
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
    for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
        if (it->second.first == clsid) return it->second.second;
    }
    return nullptr;
}

ScopedClass::ScopedClass(ClassInfo info, std::string_view windowsModulePath)
    : registration_(info.registration) {
    if (!windowsModulePath.empty()) {
        for (const std::string* name : {&registration_.progId, &registration_.versionIndependentProgId}) {
            if (name->empty()) continue;
            const auto clsid = ClassesRoot::Text(*name + "\\CLSID");
            // Nothing to restore when the ProgID is unused or already names this class. If both
            // names are the same text, it is noted twice, and the restore simply writes the same
            // values twice.
            if (!clsid || *clsid == ToString(registration_.clsid)) continue;
            prior_.push_back(
                {*name, ClassesRoot::Text(*name).value_or(""), *clsid, ClassesRoot::Text(*name + "\\CurVer")});
        }
        // Must follow the loop above, which reads values that this call may overwrite.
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
        // Goes first, since removing the scope's keys after the restore could take the restored
        // names with them.
        UnregisterClassKeys(registration_);
        for (const PriorProgId& p : prior_) {
            ClassesRoot::SetText(p.name, "", p.description);
            ClassesRoot::SetText(p.name + "\\CLSID", "", p.clsid);
            // Written only if it existed before; otherwise the restore would leave a CurVer key
            // the ProgID never had.
            if (p.curVer) ClassesRoot::SetText(p.name + "\\CurVer", "", *p.curVer);
        }
    } catch (const vb::VbError&) {
        // The root's registry went away first; nothing is left to remove.
    }
}

} // namespace vx::com
