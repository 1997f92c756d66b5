// TestAddIn.cpp - a test add-in module (libhosttestaddin.so,
// "HostTestAddIn.dll") that registers under the add-in's ProgIDs, so that
// the host's tests and vxpos runs see every host moment as the real add-in
// would. It reaches the host only through the session's dispatch interface.
//
// Behaviour per ProgID comes from HKLM "SOFTWARE\VxHostTest", value named
// by the ProgID (so a vxpos process sees what a test set):
//   "True" (default) / "False"  the answer of Process or Automatic;
//   "raise"                      Process raises run-time error 5;
//   "post"                       (tender hook) pays the balance in cash,
//                                posts, then logs "Close"; answers False;
//   "box"                        shows "Insert or swipe card" (OK/Cancel)
//                                and answers True on OK.
// Every call is appended to the value "Log" as "<ProgID>;", unless the value
// "Quiet" is "True" (a benchmark's long run, whose log would only grow). The
// receipt hook also sets Variable(3) to "Hook receipt line", and then each
// Variable(n) whose value "Variable<n>" is there to that value (a whole
// number as a number, as the add-in's popups leave their flags).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/MsgBox.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Windows1252.h"

namespace {

using namespace vx;
using com::ArgType;
using com::ByRef;
using com::ByVal;
using vb::Variant;

constexpr const char* kKey = "SOFTWARE\\VxHostTest";

// The test's settings key, open for one call into the add-in: a call reads
// several of its values, and opening the key for each one would be most of
// what a benchmark's sale measures of its hooks. Values are read live
// through the open key.
class Settings {
public:
    Settings() {
        if (registry::RegOpenKeyEx(registry::HKEY_LOCAL_MACHINE, kKey, 0, registry::KEY_READ, &key_) != 0) key_ = 0;
    }
    ~Settings() {
        if (key_) registry::RegCloseKey(key_);
    }
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    std::string Read(const std::string& name) const {
        return key_ ? registry::ReadText(key_, name).value_or(std::string()) : std::string();
    }

    // The n of each value "Variable<n>" (1 to 10) the key holds, in order:
    // one pass over the key's names, so that a receipt that sets none of
    // them reads none.
    std::vector<int> VariablesSet() const {
        bool held[11] = {};
        for (registry::DWORD index = 0; key_; ++index) {
            char name[64];
            registry::DWORD size = sizeof name;
            const auto status = registry::RegEnumValue(key_, index, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (status == registry::ERROR_MORE_DATA) continue;  // a longer name is no Variable<n>
            if (status != registry::ERROR_SUCCESS) break;
            for (int n = 1; n <= 10; ++n) {
                held[n] = held[n] || vb::EqualNoCase1252({name, size}, "Variable" + std::to_string(n));
            }
        }
        std::vector<int> set;
        for (int n = 1; n <= 10; ++n) {
            if (held[n]) set.push_back(n);
        }
        return set;
    }

private:
    registry::HKEY key_ = 0;
};

void Write(const std::string& name, const std::string& value) {
    registry::WriteText(registry::HKEY_LOCAL_MACHINE, kKey, name, value);
}

void Log(const Settings& settings, const std::string& what) {
    if (settings.Read("Quiet") == "True") return;
    Write("Log", settings.Read("Log") + what + ";");
}

// What the test asked of `progId`; the answer when it is a plain one.
bool Behave(const Settings& settings, const std::string& progId, const Variant& session) {
    Log(settings, progId);
    const std::string mode = settings.Read(progId);
    if (mode == "raise") vb::Raise(5, progId, "test add-in raised");
    if (mode == "False") return false;
    if (mode == "box") return forms::MsgBox("Insert or swipe card", forms::vbOKCancel, "EFT") == forms::vbOK;
    if (mode == "post") {
        const vb::ObjectRef sale = com::Get(session.GetObject(), "Transaction").GetObject();
        const vb::ObjectRef cash = com::Get(sale, "TenderDefault").GetObject();
        com::Let(cash, "AmountIn", com::Get(sale, "Balance"));
        const bool posted = vb::CBool(com::Call(sale, "Post"));
        // Opened again: the key may have been made since this call opened it
        // (the first log entry of a run makes it).
        Log(Settings(), posted ? "Close" : "PostFailed");
        return false;
    }
    return true;
}

template <const char* ProgId>
class Hook : public com::Dispatchable<Hook<ProgId>> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<Hook>(ProgId)
                .Method("Process", {ByRef(ArgType::Variant, "Session")},
                        [](Hook&, auto a) {
                            const Settings settings;
                            if (std::string(ProgId) == "EFT.clsModifyReceipt") {
                                com::Let(a[0].GetObject(), "Variable", 3, "Hook receipt line");
                                for (const int n : settings.VariablesSet()) {
                                    const std::string value = settings.Read("Variable" + std::to_string(n));
                                    if (value.empty()) continue;
                                    const bool number = value.find_first_not_of("0123456789") == std::string::npos;
                                    com::Let(a[0].GetObject(), "Variable", n,
                                             number ? Variant(static_cast<std::int16_t>(std::stoi(value)))
                                                    : Variant(value));
                                }
                            }
                            return Variant(Behave(settings, ProgId, a[0]));
                        })
                .Build();
        return table;
    }
};

class OutRecord : public com::Dispatchable<OutRecord> {
public:
    std::string pan, expiry, code;
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<OutRecord>("clsOutRecord")
                .Get("Pan", {}, [](OutRecord& r, auto) { return Variant(r.pan); })
                .Let("Pan", {ByVal(ArgType::String)}, [](OutRecord& r, auto a) { r.pan = a[0].GetString(); })
                .Get("Expiry", {}, [](OutRecord& r, auto) { return Variant(r.expiry); })
                .Let("Expiry", {ByVal(ArgType::String)}, [](OutRecord& r, auto a) { r.expiry = a[0].GetString(); })
                .Get("AuthorisationCode", {}, [](OutRecord& r, auto) { return Variant(r.code); })
                .Let("AuthorisationCode", {ByVal(ArgType::String)}, [](OutRecord& r, auto a) { r.code = a[0].GetString(); })
                .Build();
        return table;
    }
};

class CardAuth : public com::Dispatchable<CardAuth> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<CardAuth>("CardAuth")
                .Method("Automatic",
                        {ByRef(ArgType::Variant, "Amount"), ByRef(ArgType::Variant, "Record"),
                         ByRef(ArgType::Variant, "Cash"), ByRef(ArgType::Variant, "Manual")},
                        [](CardAuth&, auto a) {
                            const Settings settings;
                            Log(settings, "EFT.CardAuth " + vb::CStr(a[0]));
                            if (settings.Read("EFT.CardAuth") == "False") return Variant(false);
                            const vb::ObjectRef record = a[1].GetObject();
                            com::Let(record, "Pan", "4111111111111111");
                            com::Let(record, "Expiry", "2512");
                            com::Let(record, "AuthorisationCode", "A1");
                            return Variant(true);
                        })
                .Build();
        return table;
    }
};

constexpr char kStartPos[] = "EFT.clsStartPOS";
constexpr char kShowTender[] = "EFT.clsShowTender";
constexpr char kPostTender[] = "EFT.clsPostTender";
constexpr char kModifyReceipt[] = "EFT.clsModifyReceipt";
constexpr char kSpain[] = "EFT.clsSpain";
constexpr char kCav2[] = "EFT.CAV2Bridge";
constexpr char kButton[] = "EFT.clsCustomButton";

com::ClassRegistration Reg(const char* progId, const char* clsid) {
    com::ClassRegistration r;
    r.clsid = com::GuidOf(clsid);
    r.description = progId;
    r.progId = progId;
    return r;
}

std::vector<com::ClassInfo> Classes() {
    return {
        com::DescribeClass<Hook<kStartPos>>(Reg(kStartPos, "{5B0C7E21-4D2A-4F6B-9C11-2A7D0E8F3001}")),
        com::DescribeClass<Hook<kShowTender>>(Reg(kShowTender, "{5B0C7E21-4D2A-4F6B-9C11-2A7D0E8F3002}")),
        com::DescribeClass<Hook<kPostTender>>(Reg(kPostTender, "{5B0C7E21-4D2A-4F6B-9C11-2A7D0E8F3003}")),
        com::DescribeClass<Hook<kModifyReceipt>>(Reg(kModifyReceipt, "{5B0C7E21-4D2A-4F6B-9C11-2A7D0E8F3004}")),
        com::DescribeClass<Hook<kSpain>>(Reg(kSpain, "{5B0C7E21-4D2A-4F6B-9C11-2A7D0E8F3005}")),
        com::DescribeClass<Hook<kCav2>>(Reg(kCav2, "{5B0C7E21-4D2A-4F6B-9C11-2A7D0E8F3006}")),
        com::DescribeClass<Hook<kButton>>(Reg(kButton, "{5B0C7E21-4D2A-4F6B-9C11-2A7D0E8F3007}")),
        com::DescribeClass<CardAuth>(Reg("EFT.CardAuth", "{5B0C7E21-4D2A-4F6B-9C11-2A7D0E8F3008}")),
        com::DescribeClass<OutRecord>(Reg("EFT.OutRecord", "{5B0C7E21-4D2A-4F6B-9C11-2A7D0E8F3009}")),
    };
}

} // namespace

VX_COM_MODULE("C:\\Program Files\\Zarezuzedu\\Vx Tender\\HostTestAddIn.dll", Classes())
