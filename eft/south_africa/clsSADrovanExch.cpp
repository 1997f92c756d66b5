// clsSADrovanExch.cpp - the exchange's data, its registration, the amount
// conversions and the card-range lookup.
#include "eft/south_africa/clsSADrovanExch.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/modSessionTokens.h"
#include "eft/session/CardAuth.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/com/Guid.h"
#include "platform/files/VbFileStatements.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Locale.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <cstdlib>
#include <limits>

namespace vx::eft {

namespace {

// Holds one card transaction's values and publishes them by name to late-bound callers. The member
// table leads plain data straight to the fields, but the four currency amounts go through getters
// and setters, so a late-bound write is rounded just as a C++ call is: once when stored and again
// when read. The cashier's name and the till number are read from the session's gCardAuth, so they
// do not differ between instances. The card lookup uses none of the object's fields; it scans a
// text file and closes it on every way out.
com::ClassInfo Describe() {
    return com::DescribeClass<clsSADrovanExch>(
        EftRegistration(kSADrovanExchProgId, "{5B3E8D27-94C1-4A6F-B2E0-7D19C4A63F85}"),
        {com::GuidOf("{A2C61F04-3D7E-4B98-8E15-6F0B9D2C7A31}")});
}

VX_EFT_CLASS(Describe);

const com::Guid kEventsIid = com::GuidOf("{E47B2A90-51C3-4D8E-9F26-3A0C8B7D1E54}");

// Describes the outgoing event interface: one event, DrovanError, whose text is passed by
// reference. The table is static because the constructor hands its address to events_, which needs
// it for as long as the object lives.
const com::MemberTable& DrovanEvents() {
    static const com::MemberTable table =
        com::MemberTableBuilder<vb::Object>("__clsSADrovanExch")
            .Sub("DrovanError", {com::ByRef(com::ArgType::String, "strMessage")}, {})
            .Build();
    return table;
}

// `value` rounded to `digits` decimals (0 to 4), halves away from zero; 6
// (overflow) when the rounded value leaves the currency range.
vb::Currency Rounded(vb::Currency value, int digits) {
    // A currency value carries four decimals, so there is nothing to round off from four digits
    // upwards.
    if (digits >= 4) return value;
    if (digits < 0) digits = 0;
    // The raw value counts ten-thousandths, and unit is the raw size of the last decimal kept: 2
    // digits give 100, 0 digits give 10000.
    std::int64_t unit = 1;
    for (int i = digits; i < 4; ++i) unit *= 10;
    const std::int64_t raw = value.Raw();
    // Integer division cuts towards zero and the remainder takes the sign of the raw value. For
    // 12.345 at 2 digits, raw 123450 gives whole 1234 and rest 50.
    std::int64_t whole = raw / unit;
    const std::int64_t rest = raw % unit;
    // Compares twice the absolute remainder with the unit, so an exact half moves away from zero
    // on both sides: 12.345 becomes 12.35 and -12.345 becomes -12.35. The step's sign comes from
    // raw, because whole may be 0 for a small negative value such as -0.005.
    if (std::llabs(rest) * 2 >= unit) whole += raw < 0 ? -1 : 1;
    // Checked by division before the multiplication below, since a signed 64-bit overflow there
    // would be undefined. The largest amount, 922337203685477.5807, rounded to 0 digits goes up to
    // 922337203685478, which no longer fits and raises 6.
    if (whole > std::numeric_limits<std::int64_t>::max() / unit ||
        whole < std::numeric_limits<std::int64_t>::min() / unit) {
        vb::Raise(6);
    }
    return vb::Currency::FromRaw(whole * unit);
}

// An amount as stored: two decimals.
vb::Currency Stored(vb::Currency value) { return Rounded(value, 2); }
// An amount as read: the regional currency format's decimals.
vb::Currency AsCurrency(vb::Currency value) { return Rounded(value, vb::CurrentLocale().currDigits); }

} // namespace

// Binds the sink list to the event interface's identifier and its member table; ConnectionPoints
// offers this same list to listeners.
clsSADrovanExch::clsSADrovanExch() : events_(kEventsIid, &DrovanEvents()) {}

const com::MemberTable& clsSADrovanExch::Members() {
    using T = clsSADrovanExch;
    using A = com::ArgType;
    // Late-bound callers, the configuration record among them, find members by these texts, so a
    // changed name fails at run time and not when compiling. Several fields are reachable under
    // two names, for example m_CashierID and CashierID, and both lead to the same storage. The Let
    // entries for 16-bit fields convert with CInt and raise an overflow above 32767, while
    // lngReference uses CLng. CustomText3 to CustomText5, the CustomNumber entries, CustomStatus
    // and Signature answer fixed empty or zero values, and TransactionTime gives the moment of the
    // read, not a stored time.
    static const com::MemberTable table =
        com::MemberTableBuilder<T>("clsSADrovanExch")
            .Property("AuthorisationCode", &T::AuthorisationCode)
            .Property("ReferenceNumber", &T::ReferenceNumber)
            .Property("ErrorCode", &T::ErrorCode)
            .Property("ErrorDescription", &T::ErrorDescription)
            .Property("Status", &T::Status)
            .Property("ResultCode", &T::ResultCode)
            .Property("CardIDCode", &T::CardIDCode)
            .Property("User", &T::User)
            .Property("SaveToDB", &T::SaveToDB)
            .Property("CardType", &T::CardType)
            .Property("StartSentinel", &T::StartSentinel)
            .Property("CVV", &T::CVV)
            .Property("ExpiryDate", &T::ExpiryDate)
            .Property("ExpiryMonth", &T::ExpiryMonth)
            .Property("CardScheme", &T::CardScheme)
            .Property("AccountNumber", &T::AccountNumber)
            .Property("PIN", &T::PIN)
            .Property("ProcessingType", &T::ProcessingType)
            .Property("Street", &T::Street)
            .Property("Zip", &T::Zip)
            .Property("Track2Data", &T::Track2Data)
            .Property("m_CashierID", &T::m_CashierID)
            .Property("m_CustomerID", &T::m_CustomerID)
            .Property("m_TransactionNumber", &T::m_TransactionNumber)
            .Property("TransactionNumber", &T::TransactionNumber)
            .Property("m_strSubtenant", &T::m_strSubtenant)
            .Property("m_strLineofBusiness", &T::m_strLineofBusiness)
            .Property("m_strWorkStation", &T::m_strWorkStation)
            .Property("m_intDepartment", &T::m_intDepartment)
            .Property("m_intTill", &T::m_intTill)
            .Property("m_lngReference", &T::m_lngReference)
            .Property("OrgTransactionNumber", &T::OrgTransactionNumber)
            .Property("OrgTransactionDate", &T::OrgTransactionDate)
            .Property("OrgAmount", &T::OrgAmount)
            .Property("OrgAuthorizationCode", &T::OrgAuthorizationCode)
            .Property("OrgAccountNumber", &T::OrgAccountNumber)
            .Property("OrgExpiryDate", &T::OrgExpiryDate)
            .Property("OrgCreditCardFound", &T::OrgCreditCardFound)
            .Property("TransactionRecallType", &T::TransactionRecallType)
            .Property("Recalled", &T::Recalled)
            .Property("strAbortmessage", &T::strAbortmessage)
            .Property("blnDrvPinpad", &T::blnDrvPinpad)
            .Property("blnReceivedTokenDtl", &T::blnReceivedTokenDtl)
            .Property("strDrvTransKey", &T::strDrvTransKey)
            .Property("EnableBudgetPeriod", &T::EnableBudgetPeriod)
            .Property("EnablePreAuthCode", &T::EnablePreAuthCode)
            .Property("intBudgetPeriod", &T::intBudgetPeriod)
            .Property("strAuthCode", &T::strAuthCode)
            .Property("strDrvReaderMsg", &T::strDrvReaderMsg)
            .Property("blnDrvManualTokenDtl", &T::blnDrvManualTokenDtl)
            .Property("strDrvSupData", &T::strDrvSupData)
            .Property("strDrvPanNo", &T::strDrvPanNo)
            .Property("lngAccountHistoryID", &T::lngAccountHistoryID)
            .Property("drvTransStatus", &T::drvTransStatus)
            .Property("intTenderType", &T::intTenderType)
            .Property("intRctNo", &T::intRctNo)
            .Property("selTransactionType", &T::selTransactionType)
            .Method("ResetVariables", &T::ResetVariables)
            .Get("AVSResultCode", &T::AVSResultCode)
            .Get("CVVResultCode", &T::CVVResultCode)
            .Get("CashBack", &T::GetCashBack)
            .Let("CashBack", &T::LetCashBack)
            .Get("Amount", &T::GetAmount)
            .Let("Amount", &T::LetAmount)
            .Get("cnDrvAmount", &T::GetcnDrvAmount)
            .Let("cnDrvAmount", &T::LetcnDrvAmount)
            .Get("gratuity", &T::Getgratuity)
            .Let("gratuity", &T::Letgratuity)
            .Get("CustomText1", {}, [](T& t, auto) { return vb::Variant(t.AuthorisationCode); })
            .Get("CustomText2", {}, [](T& t, auto) { return vb::Variant(t.ReferenceNumber); })
            .Get("CustomText3", {}, [](T&, auto) { return vb::Variant(std::string()); })
            .Get("CustomText4", {}, [](T&, auto) { return vb::Variant(std::string()); })
            .Get("CustomText5", {}, [](T&, auto) { return vb::Variant(std::string()); })
            .Get("CustomNumber1", {}, [](T&, auto) { return vb::Variant(std::int32_t{0}); })
            .Get("CustomNumber2", {}, [](T&, auto) { return vb::Variant(std::int32_t{0}); })
            .Get("CustomNumber3", {}, [](T&, auto) { return vb::Variant(std::int32_t{0}); })
            .Get("CustomNumber4", {}, [](T&, auto) { return vb::Variant(std::int32_t{0}); })
            .Get("CustomNumber5", {}, [](T&, auto) { return vb::Variant(std::int32_t{0}); })
            .Get("CustomStatus", {}, [](T&, auto) { return vb::Variant(std::int32_t{0}); })
            .Get("TransactionTime", {}, [](T&, auto) { return vb::Variant(vb::Now()); })
            .Get("CashierID", {}, [](T& t, auto) { return vb::Variant(t.m_CashierID); })
            .Let("CashierID", {com::ByVal(A::Integer)}, [](T& t, auto a) { t.m_CashierID = vb::CInt(a[0]); })
            .Get("CustomerID", {}, [](T& t, auto) { return vb::Variant(t.m_CustomerID); })
            .Let("CustomerID", {com::ByVal(A::Integer)}, [](T& t, auto a) { t.m_CustomerID = vb::CInt(a[0]); })
            .Get("Signature", {}, [](T&, auto) { return vb::Variant(std::string()); })
            .Get("CustomerName", {}, [](T& t, auto) { return vb::Variant(t.customerName_); })
            .Let("CustomerName", {com::ByVal(A::String)}, [](T& t, auto a) { t.customerName_ = vb::CStr(a[0]); })
            .Get("strCashierName", &T::GetstrCashierName)
            .Let("strCashierName", &T::LetstrCashierName)
            .Get("strSubtenant", {}, [](T& t, auto) { return vb::Variant(t.m_strSubtenant); })
            .Let("strSubtenant", {com::ByVal(A::String)}, [](T& t, auto a) { t.m_strSubtenant = vb::CStr(a[0]); })
            .Get("strLineofBusiness", {}, [](T& t, auto) { return vb::Variant(t.m_strLineofBusiness); })
            .Let("strLineofBusiness", {com::ByVal(A::String)},
                 [](T& t, auto a) { t.m_strLineofBusiness = vb::CStr(a[0]); })
            .Get("strWorkstation", {}, [](T& t, auto) { return vb::Variant(t.m_strWorkStation); })
            .Let("strWorkstation", {com::ByVal(A::String)},
                 [](T& t, auto a) { t.m_strWorkStation = vb::CStr(a[0]); })
            .Get("intDepartment", {}, [](T& t, auto) { return vb::Variant(t.m_intDepartment); })
            .Let("intDepartment", {com::ByVal(A::Integer)}, [](T& t, auto a) { t.m_intDepartment = vb::CInt(a[0]); })
            .Get("intTill", &T::GetintTill)
            .Let("intTill", {com::ByVal(A::Integer)}, [](T& t, auto a) { t.m_intTill = vb::CInt(a[0]); })
            .Get("lngReference", {}, [](T& t, auto) { return vb::Variant(t.m_lngReference); })
            .Let("lngReference", {com::ByVal(A::Long)}, [](T& t, auto a) { t.m_lngReference = vb::CLng(a[0]); })
            .Get("CVVResultDescription", &T::CVVResultDescription)
            .Get("AVSResultDescription", &T::AVSResultDescription)
            .Method("ProcessNegativeAmount", &T::ProcessNegativeAmount)
            .Method("AmountRemoveDecimal", &T::AmountRemoveDecimal)
            .Method("DrvInitlise", &T::DrvInitlise)
            .Method("DrvOpenTransaction", &T::DrvOpenTransaction)
            .Method("DrvSetLineofBusiness", &T::DrvSetLineofBusiness)
            .Method("DrvSetSubtenant", &T::DrvSetSubtenant)
            .Method("DrvSetWorkstation", &T::DrvSetWorkstation)
            .Method("DrvSetDepartment", &T::DrvSetDepartment)
            .Method("DrvSetTill", &T::DrvSetTill)
            .Method("DrvSetCashier", &T::DrvSetCashier)
            .Method("DrvSetReference", &T::DrvSetReference)
            .Method("DrvSetPurchaseAmount", &T::DrvSetPurchaseAmount)
            .Method("DrvSetRefundAmount", &T::DrvSetRefundAmount)
            .Method("DrvSetpayment", &T::DrvSetpayment)
            .Method("DrvPrintData", &T::DrvPrintData)
            .Method("DrvAuxilaryDetail", &T::DrvAuxilaryDetail)
            .Method("DrvGetTokenDetails", &T::DrvGetTokenDetails)
            .Method("DrvSetSkimValidation", &T::DrvSetSkimValidation)
            .Method("DrvManualTokenDetail", &T::DrvManualTokenDetail)
            .Method("DrvGetTokenExpDate", &T::DrvGetTokenExpDate)
            .Method("DrvGetBudgetPeriod", &T::DrvGetBudgetPeriod)
            .Method("DrvSetBudgetPeriod", &T::DrvSetBudgetPeriod)
            .Method("DrvSetCashBackAmount", &T::DrvSetCashBackAmount)
            .Method("DrvSetGratuityAmount", &T::DrvSetGratuityAmount)
            .Method("DrvSetAccountType", &T::DrvSetAccountType)
            .Method("DrvPreAuth", &T::DrvPreAuth)
            .Method("DrvCommitTrans", &T::DrvCommitTrans)
            .Method("DrvGetBalance", &T::DrvGetBalance)
            .Method("DrvGetOverrideReason", &T::DrvGetOverrideReason)
            .Method("DrvConfirm", &T::DrvConfirm)
            .Method("DrvGetStatusByKey", &T::DrvGetStatusByKey)
            .Method("DrvAbortTransaction", &T::DrvAbortTransaction)
            .Method("DrvReconcile", &T::DrvReconcile)
            .Method("DrvGetTokenbalance", &T::DrvGetTokenbalance)
            .Method("TranslateDrovanError", &T::TranslateDrovanError)
            .Method("GetCardDetails", &T::GetCardDetails)
            .Method("chkTenderType", &T::chkTenderType)
            .Method("LoadAccountHistoryID", &T::LoadAccountHistoryID)
            .Method("SaveConfiguration", &T::SaveConfiguration)
            .Method("ConvertCurrency", &T::ConvertCurrency)
            .Method("ConfirmLoadedGC", &T::ConfirmLoadedGC)
            .Build();
    return table;
}

// --- Amounts ---------------------------------------------------------------------------

vb::Currency clsSADrovanExch::GetCashBack() const { return AsCurrency(cashBack_); }
// The stored value keeps its cents whatever the regional format is; only the value read back is
// cut to the region's decimals. Rounding twice can differ from rounding once: 0.495 is stored as
// 0.50, and a region with 0 currency decimals then reads 1, where rounding 0.495 directly would
// give 0.
void clsSADrovanExch::LetCashBack(vb::Currency value) { cashBack_ = Stored(value); }
vb::Currency clsSADrovanExch::GetAmount() const { return AsCurrency(amount_); }
// Raises 6 when the rounded amount does not fit, and the old amount then stays, because the
// assignment comes after the rounding.
void clsSADrovanExch::LetAmount(vb::Currency value) { amount_ = Stored(value); }
vb::Currency clsSADrovanExch::GetcnDrvAmount() const { return AsCurrency(cnDrvAmount_); }
void clsSADrovanExch::LetcnDrvAmount(vb::Currency value) { cnDrvAmount_ = Stored(value); }
// Takes the decimals of the number format, where the other amounts take those of the currency
// format. With 2 currency decimals and 1 number decimal, 12.35 reads back as 12.35 from Amount but
// as 12.4 from here.
vb::Currency clsSADrovanExch::Getgratuity() const { return Rounded(gratuity_, vb::CurrentLocale().digits); }
void clsSADrovanExch::Letgratuity(vb::Currency value) { gratuity_ = Stored(value); }

vb::Currency clsSADrovanExch::ProcessNegativeAmount(vb::Currency& lngTransactionAmount) {
    // The parameter is a reference, so a caller that still needs the sign must test or copy it
    // before the call: -5.00 leaves 5.00 in its variable. Zero and positive amounts pass
    // unchanged.
    if (lngTransactionAmount < vb::Currency()) lngTransactionAmount = -lngTransactionAmount;
    return lngTransactionAmount;
}

vb::Currency clsSADrovanExch::AmountRemoveDecimal(vb::Currency& cnAmount) {
    try {
        // Only the returned value is scaled; the caller's variable keeps its amount although it is
        // passed by reference. 12.34 gives 1234, but nothing is rounded here, so 0.125 would give
        // 12.5 and whole cents depend on an amount already held to two decimals. The product
        // leaves the currency range at about 9.2 trillion.
        return cnAmount * vb::Currency::FromWhole(100);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return {};
    }
}

// --- The register's cashier and till -------------------------------------------------

std::string clsSADrovanExch::GetstrCashierName() const { return gCardAuth.CashierName; }
// Writes to the session's record and not to this object, so the name changes for every exchange
// object and for other users of gCardAuth.
void clsSADrovanExch::LetstrCashierName(const std::string& value) { gCardAuth.CashierName = value; }
std::int16_t clsSADrovanExch::GetintTill() const { return gCardAuth.TillID; }

// --- Verification results --------------------------------------------------------------

std::string clsSADrovanExch::CVVResultDescription() {
    // Upper-casing lets "m" match as well as "M". The whole code is compared, so a longer text
    // that merely begins with a known letter finds no description.
    const std::string code = vb::UCase(cvvResultCode_);
    std::string text;
    if (code == "M") {
        text = "CVV2/CVC2 match";
    } else if (code == "N") {
        text = "CVV2/CVC2 mismatch";
    } else if (code == "P") {
        text = "Not processed. Card may not have a CVV2/CVC2 value";
    } else if (code == "S") {
        text = "Issuer indicates that the CVV2/CVC2 data should be present on the card, but merchant has indicated "
               "that the CVV2/CVC2 data is not present on the card";
    } else if (code == "U") {
        text = "Issuer has not certified for CVV2/CVC2 or issuer has not provided Visa/MasterCard with the CVV/CVC2 "
               "encryption keys";
    }
    // Assigned for an unknown code too, which replaces the description kept from an earlier call
    // with an empty text.
    cvvResultDescription_ = text;
    return text;
}

std::string clsSADrovanExch::AVSResultDescription() {
    // Each letter stands once in the table, which the search below relies on: a second row with
    // the same letter would silently override the first.
    static const std::pair<const char*, const char*> kTexts[] = {
        {"A", "Address matches, ZIP code does not"},
        {"B", "Address matches, postal code does not"},
        {"C", "No match on address or postal code"},
        {"D", "Street address and postal code matches"},
        {"E", "AVS error"},
        {"G", "Service not supported by non-US issuer"},
        {"I", "Address not verified for international transaction"},
        {"M", "Street address and postal code matches"},
        {"N", "No match on address or ZIP code"},
        {"P", "Postal code matches, address does not"},
        {"S", "Service not supported by issuer (card type does not support AVS)"},
        {"U", "Address information is unavailable"},
        {"W", "9-digit ZIP code matches, address does not"},
        {"X", "Exact match"},
        {"Y", "Address and 5-digit ZIP code match"},
        {"Z", "5-digit ZIP code matches, address does not"},
    };
    const std::string code = vb::UCase(avsResultCode_);
    std::string text;
    // Runs through the whole table without stopping at a match. An empty or unlisted code matches
    // no key and leaves the text empty.
    for (const auto& [key, description] : kTexts) {
        if (code == key) text = description;
    }
    avsResultDescription_ = text;
    return text;
}

// --- Card ranges -----------------------------------------------------------------------

std::string clsSADrovanExch::GetCardDetails(const std::string& strPANNo) {
    // The number is taken just before Open uses it, so that the lookup does not collide with a
    // file already open elsewhere. As the path is a plain concatenation, the data directory must
    // bring its own trailing separator.
    const int file = files::FreeFile();
    // The folder text is used as stored, the file name appended directly.
    files::Open(gstrDataDirectory + "IINTable.txt", files::OpenMode::Input, file);
    // Declared after Open, so a failed Open leaves nothing to close. From here on the destructor
    // closes the file when a match returns from inside the loop, when the file ends, and when a
    // read raises an error.
    struct Closer {
        int file;
        ~Closer() { files::Close(file); }
    } closer{file};
    while (!files::Eof(file)) {
        const std::string line = files::LineInput(file);
        // The first call hands the tokeniser the line, and the Null in the second asks it to go on
        // in that same line. The two calls must stay together and in this order, as the tokeniser
        // keeps its place between them.
        const std::string low = GetNextToken(vb::Variant(line), ";");
        const std::string high = GetNextToken(vb::Variant::Null(), ";");
        // Both bounds belong to the range, but the comparison goes character by character, not by
        // number. "4111111111111111" lies between "400000" and "499999", yet it is above a high
        // bound of "411111", because a longer text with the same beginning sorts after the shorter
        // one. A high bound therefore has to be filled up to the card number's length to take in
        // all numbers with its prefix.
        if (strPANNo < low || strPANNo > high) continue;
        // Searching from the right skips any fields between the bounds and the description. In
        // "400000;499999;Credit" the last separator is at position 14, counted from 1, so the text
        // from 15 on, "Credit", is returned. The first fitting line ends the search, so a narrow
        // range must stand before a wider one that contains it.
        const std::int32_t last = vb::InStrRev(line, ";");
        return last > 0 ? vb::Mid(line, last + 1) : std::string();
    }
    // Reached when the file is empty or no range fits. A fitting line that ends in ";" gives the
    // same empty text, so the caller cannot tell the two cases apart.
    return {};
}

} // namespace vx::eft
