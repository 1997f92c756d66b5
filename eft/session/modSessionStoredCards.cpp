// modSessionStoredCards.cpp - LoadVxCreditCard and GetStoredCardAddress.
#include "eft/session/modSessionStoredCards.h"

#include "eft/EftModule.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/TableChecks.h"
#include "eft/data/modSessionStartup.h"

#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

std::string gstrStoredHouseNumber;
std::string gstrStoredZip;

namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr std::int32_t kCardTerminalMode = 12;

std::string ReadSetting(const char* value) {
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    std::string text;
    gobjRegistry->GetData(2, kAddInKey, value, text);
    return text;
}

std::string Text(const vb::Variant& value) { return vb::CStr(vb::Concat(value, vb::Variant(""))); }

std::string FieldText(ado::Recordset& rs, const std::string& column) { return Text(rs.Field(vb::Variant(column))); }

// Copies the stored row `rs` of card `account` into gobjTrackData.
void FillTrackData(ado::Recordset& rs, const vb::ObjectRef& tender, const std::string& account,
                   std::int32_t postalIndex, const std::string& postalColumn) {
    const vb::ObjectRef& card = gobjTrackData;
    com::Let(card, "Card", account);
    com::Let(card, "ExpiryDate", Text(com::Get(tender, "AccountExpiration")));
    if (GetStoredCardAddress(account)) {
        com::Let(card, "Address", gstrStoredHouseNumber);
        com::Let(card, "PIN", gstrStoredZip);
    } else {
        const bool ignoreAddress = gLocalSettings.gintProgramActivateValue == kCardTerminalMode &&
                                   vb::CLng(com::Get(gobjVxCCConfig, "IgnoreAddress")) != 0;
        com::Let(card, "Address", ignoreAddress ? std::string() : FieldText(rs, "CCBillingAddress"));
        if (postalIndex != 0) com::Let(card, "PIN", FieldText(rs, postalColumn));
    }
    com::Let(card, "CVV", FieldText(rs, "CCSecurityCode"));
    const vb::Variant validFrom = rs.Field(vb::Variant("CCValidFrom"));
    if (!vb::Trim(Text(validFrom)).empty())
        com::Let(card, "StDate", vb::Format(vb::Variant(vb::CDate(validFrom)), "mmyy"));
    com::Let(card, "IssueNo", FieldText(rs, "CCIssueNumber"));
}

} // namespace

std::string StoredCardUserId() {
    const std::string user = ReadSetting(kStoredCardUserValue);
    return user.empty() ? kStoredCardDefaultUser : user;
}

std::string StoredCardPassWord() {
    const std::string coded = ReadSetting(kStoredCardPasswordValue);
    if (coded.empty()) return kStoredCardDefaultPassword;
    if (gobjEncrypt) return gobjEncrypt->DeCode(coded);
    return vb::MakeObject<clsEncrypt>()->DeCode(coded);
}

bool LoadVxCreditCard() {
    int step = 1;
    try {
        if (gobjLog) gobjLog->AppendNL("------------------In modSession : LoadCreditCardopUp");

        step = 2;
        const std::int32_t postalIndex = vb::CLng(com::Get(gobjVxCCConfig, "PostalCodeCaptionIndex"));
        const std::int32_t vxcc = vb::CLng(com::Get(gobjVxCCConfig, "VxCC"));
        const std::string postalColumn = "CustomText" + std::to_string(postalIndex);

        step = 3;
        const bool tables = CheckVxCTables();
        if (!(tables && vxcc == 1)) return false;

        step = 4;
        const vb::ObjectRef sale = com::Get(gobjSession, "Transaction").GetObject();
        const vb::ObjectRef customer = com::Get(sale, "Customer").GetObject();
        const vb::ObjectRef tenders = com::Get(sale, "Tenders").GetObject();
        const std::int32_t count = vb::CLng(com::Get(tenders, "Count"));
        for (std::int32_t i = 1; i <= count; ++i) {
            step = 5;
            const vb::ObjectRef tender = com::Get(tenders, "Item", i).GetObject();
            const vb::Variant customerId = com::Get(customer, "ID");
            if (vb::CLng(customerId) == 0) continue;
            if (vb::CDbl(com::Get(tender, "AmountIn")) == 0 && vb::CDbl(com::Get(tender, "AmountOut")) == 0)
                continue;

            step = 6;
            const std::string account = Text(com::Get(tender, "AccountNumber"));
            if (!gcmdGetVxCCDetails || !gobjEncrypt) vb::Raise(91);
            ado::Command& command = *gcmdGetVxCCDetails;
            command.Parameters()->Item(vb::Variant("CustomerID"))->SetValue(vb::Variant(Text(customerId)));
            command.Parameters()->Item(vb::Variant("CreditCardNumber"))->SetValue(vb::Variant(gobjEncrypt->Encrypt(account)));
            vb::Ref<ado::Recordset> rs = command.Execute();
            if (!rs->EOF()) {
                step = 7;
                FillTrackData(*rs, tender, account, postalIndex, postalColumn);
                rs->Close();
                return true;
            }
            rs->Close();
        }
        return false;
    } catch (const vb::VbError& e) {
        try {
            if (gobjLog) gobjLog->AppendNL("Error : In modSession : LoadCreditCardopUp ");
        } catch (const vb::VbError&) {
            // The box below still tells the operator.
        }
        msgError(e, "LoadVxCreditCard in ModSession", step);
        return false;
    }
}

bool GetStoredCardAddress(const std::string& strCardNumber) {
    gstrStoredHouseNumber.clear();
    gstrStoredZip.clear();
    if (vb::Trim(strCardNumber).empty()) return false;
    try {
        const vb::ObjectRef cards = com::CreateObject(kStoredCardProgId);
        com::Let(cards, "UserId", StoredCardUserId());
        com::Let(cards, "PassWord", StoredCardPassWord());
        com::Let(cards, "CreditCardNumber", strCardNumber);
        com::SetRef(cards, "objSession", gobjSession);
        if (!vb::CBool(com::Get(cards, "IsCreditCardUtilityActivated"))) return false;
        const vb::ObjectRef list = com::Get(cards, "ListCreditCardAddresses").GetObject();
        const vb::ObjectRef primary = com::Get(list, "PrimaryAddress").GetObject();
        std::string house = Text(com::Get(primary, "HouseNumber"));
        std::string zip = Text(com::Get(primary, "Zip"));
        gstrStoredHouseNumber = std::move(house);
        gstrStoredZip = std::move(zip);
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

void ResetStoredCardState() {
    gstrStoredHouseNumber.clear();
    gstrStoredZip.clear();
}

VX_EFT_STATE(ResetStoredCardState);

} // namespace vx::eft
