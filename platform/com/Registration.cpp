// Registration.cpp - HKCR keys of creatable classes.
#include "platform/com/Registration.h"

#include <cstdio>

#include "platform/com/ClassesRoot.h"
#include "platform/registry/KeptLookUps.h"

namespace vx::com {

namespace {

std::string ClassKey(const Guid& clsid) { return "CLSID\\" + ToString(clsid); }

// Called once for each kind of ProgID. The versioned one passes an empty `curVer` and gets no
// CurVer key; the version-independent one passes the versioned name. Both get their own CLSID key,
// so a look-up of either normally ends without following CurVer.
void WriteProgId(const std::string& progId, const ClassRegistration& info, const std::string& curVer) {
    ClassesRoot::SetText(progId, "", info.description);
    ClassesRoot::SetText(progId + "\\CLSID", "", ToString(info.clsid));
    if (!curVer.empty()) ClassesRoot::SetText(progId + "\\CurVer", "", curVer);
}

} // namespace

namespace {

// The keys of a class with its server key (InprocServer32 or LocalServer32).
void WriteClassKeys(const ClassRegistration& info, std::string_view serverKey, std::string_view serverPath);

} // namespace

// Writes over what is there without deleting first: a key or value of an earlier registration that
// `info` no longer asks for, such as TypeLib, stays.
void RegisterClassKeys(const ClassRegistration& info, std::string_view modulePath) {
    ClassesRoot::InOneCommit(ClassKey(info.clsid), [&] { WriteClassKeys(info, "InprocServer32", modulePath); });
}

void RegisterLocalServerClassKeys(const ClassRegistration& info, std::string_view programPath, const Guid& appId) {
    // A local server's class key is rewritten as a whole.
    ClassesRoot::InOneCommit(ClassKey(info.clsid), [&] {
        // Takes away an InprocServer32 left by an earlier registration too. The ProgID keys lie
        // outside this tree and are only written over.
        ClassesRoot::DeleteTree(ClassKey(info.clsid));
        WriteClassKeys(info, "LocalServer32", programPath);
        // Must follow the delete, which would take the value away with the class key.
        ClassesRoot::SetText(ClassKey(info.clsid), "AppID", ToString(appId));
    });
}

std::optional<std::string> LocalServerPath(const Guid& clsid) {
    return ClassesRoot::Text(ClassKey(clsid) + "\\LocalServer32");
}

std::optional<Guid> AppIdOfClass(const Guid& clsid) {
    auto text = ClassesRoot::Text(ClassKey(clsid), "AppID");
    return text ? ParseGuid(*text) : std::nullopt;
}

namespace {

void WriteClassKeys(const ClassRegistration& info, std::string_view serverKey, std::string_view serverPath) {
    const std::string key = ClassKey(info.clsid);
    const std::string server = key + "\\" + std::string(serverKey);
    ClassesRoot::SetText(key, "", info.description);
    ClassesRoot::SetText(server, "", serverPath);
    // The model defaults to "Apartment", so the test of the server key is what keeps the value out
    // of LocalServer32.
    if (!info.threadingModel.empty() && serverKey == "InprocServer32") {
        ClassesRoot::SetText(server, "ThreadingModel", info.threadingModel);
    }
    if (!info.progId.empty()) {
        ClassesRoot::SetText(key + "\\ProgID", "", info.progId);
        WriteProgId(info.progId, info, {});
    }
    if (!info.versionIndependentProgId.empty()) {
        ClassesRoot::SetText(key + "\\VersionIndependentProgID", "", info.versionIndependentProgId);
        // For example, PadBridge.ScriptInterfaceUSB gets CurVer = PadBridge.ScriptInterfaceUSB.1.
        // With an empty `progId` no CurVer is written.
        WriteProgId(info.versionIndependentProgId, info, info.progId);
    }
    if (info.programmable) ClassesRoot::CreateKey(key + "\\Programmable");
    if (info.typeLib) ClassesRoot::SetText(key + "\\TypeLib", "", ToString(*info.typeLib));
    if (!info.version.empty()) ClassesRoot::SetText(key + "\\Version", "", info.version);
    if (info.control) {
        ClassesRoot::CreateKey(key + "\\Control");
        ClassesRoot::CreateKey(key + "\\Insertable");
    }
    // Tests that a status was given, not its value: a status of 0 still writes both keys.
    if (info.miscStatus) {
        // The status of the content aspect (1), as controls register it.
        char number[16];
        // The largest 32-bit value, 4294967295, takes 10 digits and the closing null, so 16 bytes
        // are enough.
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(*info.miscStatus));
        ClassesRoot::SetText(key + "\\MiscStatus", "", "0");
        ClassesRoot::SetText(key + "\\MiscStatus\\1", "", number);
    }
    for (const auto& category : info.categories) {
        ClassesRoot::CreateKey(key + "\\Implemented Categories\\" + ToString(category));
    }
}

} // namespace

// The ProgID names come from `info`, not from the registry, so it must carry the same names as at
// registration or their keys stay behind.
void UnregisterClassKeys(const ClassRegistration& info) {
    ClassesRoot::InOneCommit(ClassKey(info.clsid), [&] {
        ClassesRoot::DeleteTree(ClassKey(info.clsid));
        if (!info.progId.empty()) ClassesRoot::DeleteTree(info.progId);
        if (!info.versionIndependentProgId.empty()) ClassesRoot::DeleteTree(info.versionIndependentProgId);
    });
}

namespace {

std::optional<Guid> LookUpClsid(std::string_view progId) {
    // A CurVer chain longer than a few steps is a loop in the registry.
    std::string name(progId);
    // Tries at most four names: the one given and three reached through CurVer. Two keys that name
    // each other therefore end with nothing, as does an empty CurVer.
    for (int depth = 0; depth < 4 && !name.empty(); ++depth) {
        // A backslash would turn the name into a path to some deeper key. Names read from CurVer
        // pass this test as well.
        if (name.find('\\') != std::string::npos) return std::nullopt;
        // CLSID comes before CurVer, and its text settles the answer: when it does not parse,
        // CurVer is not tried.
        if (auto text = ClassesRoot::Text(name + "\\CLSID")) return ParseGuid(*text);
        auto curVer = ClassesRoot::Text(name + "\\CurVer");
        if (!curVer) return std::nullopt;
        name = *curVer;
    }
    return std::nullopt;
}

} // namespace

std::optional<Guid> ClsidFromProgId(std::string_view progId) {
    // Identifier text needs no registry, so it bypasses the kept look-ups. The empty test comes
    // first because `front()` on an empty view is undefined.
    if (!progId.empty() && progId.front() == '{') return ParseGuid(progId);
    // Kept: an object is created by its ProgID at every hook of a sale.
    static registry::KeptLookUps<std::optional<Guid>> kept;
    return kept.Get(std::string(progId), [&] { return LookUpClsid(progId); });
}

std::optional<std::string> InprocServerPath(const Guid& clsid) {
    // Kept by the class itself: the text of its key is made only when the
    // registry changed, not at every object created.
    static registry::KeptLookUps<std::optional<std::string>, Guid> kept;
    return kept.Get(clsid, [&] { return ClassesRoot::Text(ClassKey(clsid) + "\\InprocServer32"); });
}

std::optional<std::string> ThreadingModelOf(const Guid& clsid) {
    const std::string key = ClassKey(clsid) + "\\InprocServer32";
    // Tells a class without an in-process server (nothing) from one whose server key lacks the
    // value ("").
    if (!ClassesRoot::KeyExists(key)) return std::nullopt;
    return ClassesRoot::Text(key, "ThreadingModel").value_or("");
}

// Gives the versioned name, since WriteClassKeys puts `progId` here and the other name under
// VersionIndependentProgID.
std::optional<std::string> ProgIdOfClass(const Guid& clsid) { return ClassesRoot::Text(ClassKey(clsid) + "\\ProgID"); }

} // namespace vx::com
