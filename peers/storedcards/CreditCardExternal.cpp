// CreditCardExternal.cpp - the stand-in of the outside stored-card
// component: class "ZeRIDEvedaveDoviz.clsCreditCardExternal" in the
// in-process server "ZeRIDEvedaveDoviz.dll" (libzeridevedavedoviz.so).
//
// Exports (through its dispatch interface): UserId, PassWord,
// CreditCardNumber (texts), objSession (object), IsCreditCardUtilityActivated
// (Boolean, read only), ListCreditCardAddresses (object whose PrimaryAddress
// has HouseNumber and Zip).
//
// Model. The component answers from its fixture in the registry of the
// system root, HKEY_LOCAL_MACHINE "SOFTWARE\ZeRIDEvedaveDoviz\CreditCardUtility":
//   "Activated"  "1" when the utility is switched on;
//   "UserId", "PassWord"  the credentials it accepts ("1" and "1" when
//               missing, the add-in's shipped defaults);
//   subkey "Cards\<card number>" with "HouseNumber" and "Zip".
// It answers only for the accepted credentials: with others the utility
// reads as not activated and the address list raises. The session given is
// kept and not used. A card the fixture lacks raises on
// ListCreditCardAddresses.
#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/MemberTable.h"
#include "platform/com/ModuleClasses.h"
#include "platform/registry/Registry.h"
#include "platform/vb/VbError.h"

namespace {

using namespace vx;
using com::ArgType;
using com::ByVal;
using vb::Variant;

constexpr const char* kSource = "ZeRIDEvedaveDoviz.clsCreditCardExternal";
constexpr const char* kUtilityKey = "SOFTWARE\\ZeRIDEvedaveDoviz\\CreditCardUtility";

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

std::string ReadOr(const std::string& keyPath, const char* name, const char* fallback) {
    std::string value;
    return ReadText(keyPath, name, value) ? value : std::string(fallback);
}

class Address : public com::Dispatchable<Address> {
public:
    std::string house, zip;
    static const com::MemberTable& Members() {
        static const com::MemberTable table = com::MemberTableBuilder<Address>("clsAddress")
                                                  .Get("HouseNumber", {}, [](Address& a, auto) { return Variant(a.house); })
                                                  .Get("Zip", {}, [](Address& a, auto) { return Variant(a.zip); })
                                                  .Build();
        return table;
    }
};

class AddressList : public com::Dispatchable<AddressList> {
public:
    vb::ObjectRef primary;
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<AddressList>("clsAddressList")
                .Get("PrimaryAddress", {}, [](AddressList& l, auto) { return Variant(l.primary); })
                .Build();
        return table;
    }
};

class CreditCardExternal : public com::Dispatchable<CreditCardExternal> {
public:
    bool Accepted() const {
        return user_ == ReadOr(kUtilityKey, "UserId", "1") && password_ == ReadOr(kUtilityKey, "PassWord", "1");
    }

    bool Activated() const { return Accepted() && ReadOr(kUtilityKey, "Activated", "0") == "1"; }

    vb::ObjectRef Addresses() const {
        if (!Accepted()) vb::Raise(vb::vbObjectError + 1, kSource, "The user is not allowed.");
        const std::string cardKey = std::string(kUtilityKey) + "\\Cards\\" + card_;
        auto address = vb::MakeObject<Address>();
        if (card_.empty() || card_.find('\\') != std::string::npos ||
            !ReadText(cardKey, "HouseNumber", address->house) || !ReadText(cardKey, "Zip", address->zip))
            vb::Raise(vb::vbObjectError + 2, kSource, "The card has no stored address.");
        auto list = vb::MakeObject<AddressList>();
        list->primary = vb::ObjectRef(address.Get());
        return vb::ObjectRef(list.Get());
    }

    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<CreditCardExternal>("clsCreditCardExternal")
                .Get("UserId", {}, [](CreditCardExternal& c, auto) { return Variant(c.user_); })
                .Let("UserId", {ByVal(ArgType::String, "UserId")},
                     [](CreditCardExternal& c, auto a) { c.user_ = vb::CStr(a[0]); })
                .Get("PassWord", {}, [](CreditCardExternal& c, auto) { return Variant(c.password_); })
                .Let("PassWord", {ByVal(ArgType::String, "PassWord")},
                     [](CreditCardExternal& c, auto a) { c.password_ = vb::CStr(a[0]); })
                .Get("CreditCardNumber", {}, [](CreditCardExternal& c, auto) { return Variant(c.card_); })
                .Let("CreditCardNumber", {ByVal(ArgType::String, "CreditCardNumber")},
                     [](CreditCardExternal& c, auto a) { c.card_ = vb::CStr(a[0]); })
                .Get("objSession", {}, [](CreditCardExternal& c, auto) { return Variant(c.session_); })
                .Set("objSession", {ByVal(ArgType::Object, "objSession")},
                     [](CreditCardExternal& c, auto a) { c.session_ = a[0].GetObject(); })
                .Get("IsCreditCardUtilityActivated", {},
                     [](CreditCardExternal& c, auto) { return Variant(c.Activated()); })
                .Get("ListCreditCardAddresses", {},
                     [](CreditCardExternal& c, auto) { return Variant(c.Addresses()); })
                .Build();
        return table;
    }

private:
    std::string user_, password_, card_;
    vb::ObjectRef session_;
};

std::vector<com::ClassInfo> Classes() {
    com::ClassRegistration r;
    r.clsid = com::GuidOf("{7B5266B8-05FF-4E0A-A1E6-4A82B68E1482}");
    r.description = kSource;
    r.progId = kSource;
    return {com::DescribeClass<CreditCardExternal>(r)};
}

} // namespace

VX_COM_MODULE("C:\\Program Files\\ZeRIDEvedaveDoviz\\ZeRIDEvedaveDoviz.dll", Classes())
