// NetGW.cpp - the stand-in of the back office's gateway component: class
// "VeRovuda.NetGW" in the in-process server "VeRovudaNetGW.dll"
// (libverovudanetgw.so), created by ProgID and called late-bound.
//
// Exports (through its dispatch interface): Build(text), LogIn(user,
// password) -> Long, Execute(command, value) -> Long, AddUser(user,
// password, id), ConnectionText.
//
// Model. Build keeps the connection text it is given in the instance and
// writes it nowhere; ConnectionText gives it back to whoever holds the
// instance. The user list lives in the registry of the system root, under
// HKEY_LOCAL_MACHINE "SOFTWARE\VeRovuda\NetGW\Users", one subkey per user
// name (as typed, matched ignoring case) with the values "ID" (the number
// LogIn answers, as decimal text) and "PasswordHash" (lower-case hex of
// SHA-256 over the upper-cased user name, ":" and the password), so no
// password is kept in the clear. LogIn answers the user's ID, or -1 for an
// unknown user or a wrong password, and remembers the user in the instance.
// Execute(1, password) gives the logged-in user that password and answers
// 1, or refuses a password equal to the current one with 0; without a
// logged-in user it raises an error described "Invalid User.".
// Any other command answers 0. AddUser adds or replaces a user (set-up of
// tests and of the demo).
//
// Scripted answers. The value "LogIn" of HKEY_LOCAL_MACHINE
// "SOFTWARE\VeRovuda\NetGW\Script" holds answers separated by "|", each a
// whole number or "error:" and a description; every LogIn takes the first
// (a number is answered as it is, an error is raised with that description,
// such as the gateway's "Could not initialize session", "Could not upgrade
// user tables", "Invalid User.", "Invalid Parameters." and "Invalid User or
// Password.") and the user list answers once the script is used up. Every
// Execute is recorded in the value "Executed" of that key, one "command" line
// each, followed by ":" and the value for commands other than the password
// change (whose value is a password and is never written).
#include <openssl/sha.h>

#include <cstdio>
#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/MemberTable.h"
#include "platform/com/ModuleClasses.h"
#include "platform/registry/Registry.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace {

using namespace vx;
using com::ArgType;
using com::ByVal;
using vb::Variant;

constexpr const char* kUsersKey = "SOFTWARE\\VeRovuda\\NetGW\\Users";
constexpr const char* kScriptKey = "SOFTWARE\\VeRovuda\\NetGW\\Script";

std::string UserKey(const std::string& user) { return std::string(kUsersKey) + "\\" + user; }

// The value's text, or nothing-found as false.
bool ReadText(const std::string& keyPath, const char* name, std::string& out) {
    registry::HKEY key = 0;
    if (registry::RegOpenKeyEx(registry::HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, registry::KEY_READ, &key) != 0)
        return false;
    registry::DWORD type = 0, size = 0;
    bool found = false;
    if (registry::RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == 0 && type == registry::REG_SZ) {
        out.assign(size, '\0');
        if (size == 0 ||
            registry::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<registry::BYTE*>(out.data()),
                                      &size) == 0) {
            while (!out.empty() && out.back() == '\0') out.pop_back();
            found = true;
        }
    }
    registry::RegCloseKey(key);
    return found;
}

void WriteText(const std::string& keyPath, const char* name, const std::string& value) {
    registry::HKEY key = 0;
    if (registry::RegCreateKey(registry::HKEY_LOCAL_MACHINE, keyPath.c_str(), &key) != 0)
        vb::Raise(vb::vbObjectError + 1, "VeRovuda.NetGW", "The user list cannot be written.");
    const auto status = registry::RegSetValueEx(key, name, 0, registry::REG_SZ,
                                                reinterpret_cast<const registry::BYTE*>(value.c_str()),
                                                static_cast<registry::DWORD>(value.size() + 1));
    registry::RegCloseKey(key);
    if (status != 0) vb::Raise(vb::vbObjectError + 1, "VeRovuda.NetGW", "The user list cannot be written.");
}

std::string PasswordHash(const std::string& user, const std::string& password) {
    const std::string input = vb::UCase(user) + ":" + password;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    std::string hex;
    char two[3];
    for (unsigned char byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

class NetGW : public com::Dispatchable<NetGW> {
public:
    void Build(const std::string& text) { connection_ = text; }

    std::int32_t LogIn(const std::string& user, const std::string& password) {
        loggedIn_.clear();
        std::string script;
        if (ReadText(kScriptKey, "LogIn", script) && !script.empty()) {
            const auto bar = script.find('|');
            const std::string answer = script.substr(0, bar);
            WriteText(kScriptKey, "LogIn", bar == std::string::npos ? "" : script.substr(bar + 1));
            if (answer.rfind("error:", 0) == 0) vb::Raise(vb::vbObjectError + 3, "VeRovuda.NetGW", answer.substr(6));
            const std::int32_t id = vb::CLng(Variant(answer));
            if (id >= 0) loggedIn_ = user;
            return id;
        }
        std::string id, hash;
        if (user.empty() || !ReadText(UserKey(user), "ID", id) || !ReadText(UserKey(user), "PasswordHash", hash))
            return -1;
        if (hash != PasswordHash(user, password)) return -1;
        loggedIn_ = user;
        return vb::CLng(Variant(id));
    }

    std::int32_t Execute(std::int32_t command, const std::string& value) {
        std::string executed;
        ReadText(kScriptKey, "Executed", executed);
        WriteText(kScriptKey, "Executed",
                  executed + std::to_string(command) + (command == 1 ? "" : ":" + value) + "\n");
        if (command != 1) return 0;
        if (loggedIn_.empty()) vb::Raise(vb::vbObjectError + 2, "VeRovuda.NetGW", "Invalid User.");
        std::string current;
        ReadText(UserKey(loggedIn_), "PasswordHash", current);
        if (current == PasswordHash(loggedIn_, value)) return 0;
        WriteText(UserKey(loggedIn_), "PasswordHash", PasswordHash(loggedIn_, value));
        return 1;
    }

    void AddUser(const std::string& user, const std::string& password, std::int32_t id) {
        if (user.empty() || user.find('\\') != std::string::npos)
            vb::Raise(5, "VeRovuda.NetGW", "A user name must be given and hold no backslash.");
        WriteText(UserKey(user), "ID", std::to_string(id));
        WriteText(UserKey(user), "PasswordHash", PasswordHash(user, password));
    }

    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<NetGW>("NetGW")
                .Sub("Build", {ByVal(ArgType::String, "strConnection")},
                     [](NetGW& g, auto a) { g.Build(vb::CStr(a[0])); })
                .Method("LogIn", {ByVal(ArgType::String, "strUser"), ByVal(ArgType::String, "strPassword")},
                        [](NetGW& g, auto a) { return Variant(g.LogIn(vb::CStr(a[0]), vb::CStr(a[1]))); })
                .Method("Execute", {ByVal(ArgType::Long, "lngCommand"), ByVal(ArgType::Variant, "varValue")},
                        [](NetGW& g, auto a) { return Variant(g.Execute(vb::CLng(a[0]), vb::CStr(a[1]))); })
                .Sub("AddUser",
                     {ByVal(ArgType::String, "strUser"), ByVal(ArgType::String, "strPassword"),
                      ByVal(ArgType::Long, "lngID")},
                     [](NetGW& g, auto a) { g.AddUser(vb::CStr(a[0]), vb::CStr(a[1]), vb::CLng(a[2])); })
                .Get("ConnectionText", {}, [](NetGW& g, auto) { return Variant(g.connection_); })
                .Build();
        return table;
    }

private:
    std::string connection_;
    std::string loggedIn_;
};

std::vector<com::ClassInfo> Classes() {
    com::ClassRegistration r;
    r.clsid = com::GuidOf("{228228EC-24F3-4A4E-9D18-F4AD17408A4D}");
    r.description = "VeRovuda.NetGW";
    r.progId = "VeRovuda.NetGW";
    return {com::DescribeClass<NetGW>(r)};
}

} // namespace

VX_COM_MODULE("C:\\Program Files\\VeRovuda\\VeRovudaNetGW.dll", Classes())
