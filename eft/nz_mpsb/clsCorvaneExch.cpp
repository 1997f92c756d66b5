// clsCorvaneExch.cpp - the New Zealand exchange record, its amount rules and
// the engine's receipts on the host printers (see clsCorvaneExch.h).
#include "eft/nz_mpsb/clsCorvaneExch.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByRef;
using com::ByVal;
using vb::Variant;

// Holds the state of the current EFTPOS transaction for late-bound callers, checks amounts, and
// prints receipt text on the register's host printers. A receipt enters at Print_Rct, is indented
// by Split, and goes to one Prn_OPOSRct method for each enabled printer of type 0. That method
// prints through PrintClaimed and gives the printer back through ReleaseAndDisable. intAdminType
// must be set before a receipt is laid out, because it picks the indent. The amount checks are
// static and keep no state.
constexpr const char* kCrLf = "\r\n";

// COM clients find the class by this ProgID and these GUIDs, so changing one cuts off whoever was
// registered against it.
com::ClassInfo Describe() {
    return com::DescribeClass<clsCorvaneExch>(
        EftRegistration(kCorvaneExchProgId, "{846B46AE-5981-4CCF-A4E7-EE87FDC36F59}"),
        {com::GuidOf("{49E5CCF4-27D9-4755-8EEF-E706C3460F34}")});
}

// Late-bound properties arrive as Variants; CBool lets a nonzero number count as true as well as a
// Boolean True.
bool IsTrue(const Variant& value) { return vb::CBool(value); }

// The value formatted "######.00" and read back: rounded to cents.
vb::Currency ToCents(vb::Currency value) { return vb::CCur(Variant(vb::Format(Variant(value), "######.00"))); }

Variant Text(const std::string& text) { return Variant(text); }

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& clsCorvaneExch::Members() {
    using X = clsCorvaneExch;
    // Built once, on the first call, and shared by all instances. Late-bound callers reach members
    // by these strings, so a name must keep its spelling even where it looks odd. CustomText1 to
    // 5, CustomNumber1 to 5 and CustomStatus are also in clsMPSBExch's table; those without a
    // value here answer an empty text or 0.
    static const com::MemberTable table =
        com::MemberTableBuilder<X>("clsCorvaneExch")
            .Property("AuthorisationCode", &X::AuthorisationCode)
            .Property("ReferenceNumber", &X::ReferenceNumber)
            .Property("ErrorCode", &X::ErrorCode)
            .Property("ErrorDescription", &X::ErrorDescription)
            .Property("Status", &X::Status)
            .Property("ResultCode", &X::ResultCode)
            .Property("CardIDCode", &X::CardIDCode)
            .Property("lngCorvaneUniqueId", &X::lngCorvaneUniqueId)
            .Property("intCorvaneResultCode", &X::intCorvaneResultCode)
            .Property("TransactionType", &X::TransactionType)
            .Property("User", &X::User)
            .Property("SaveToDB", &X::SaveToDB)
            .Property("CardType", &X::CardType)
            .Property("m_intTransactionType", &X::m_intTransactionType)
            .Property("ExpiryDate", &X::ExpiryDate)
            .Property("ExpiryMonth", &X::ExpiryMonth)
            .Property("AccountNumber", &X::AccountNumber)
            .Property("ProcessingType", &X::ProcessingType)
            .Property("Street", &X::Street)
            .Property("Zip", &X::Zip)
            .Property("m_CashierID", &X::m_CashierID)
            .Property("m_CustomerID", &X::m_CustomerID)
            .Property("m_TransactionNumber", &X::m_TransactionNumber)
            .Property("TransactionNumber", &X::TransactionNumber)
            .Property("blnIsBackOffice", &X::blnIsBackOffice)
            .Property("intAdminType", &X::intAdminType)
            .Sub("ResetVariables", {}, [](X& x, auto) { x.ResetVariables(); })
            .Method("ProcessNegativeAmount", {ByRef(ArgType::Long, "lngTransactionAmount")},
                    [](X&, auto a) {
                        // The argument is ByRef: the method works on a local copy, and the changed
                        // value is put back into a[0] so that the caller's variable changes too.
                        std::int32_t value = vb::CLng(a[0]);
                        const std::int32_t result = ProcessNegativeAmount(value);
                        a[0] = Variant(value);
                        return Variant(result);
                    })
            .Returns(ArgType::Long)
            .Get("AVSResultCode", {}, [](X&, auto) { return Text({}); })
            .Returns(ArgType::String)
            .Get("CVVResultCode", {}, [](X&, auto) { return Text({}); })
            .Returns(ArgType::String)
            .Get("CashBack", {}, [](X& x, auto) { return Variant(x.CashBack()); })
            .Returns(ArgType::Currency)
            .Let("CashBack", {ByVal(ArgType::Currency)}, [](X& x, auto a) { x.CashBack(vb::CCur(a[0])); })
            .Get("gratuity", {}, [](X& x, auto) { return Variant(x.gratuity()); })
            .Returns(ArgType::Currency)
            .Get("CustomText1", {}, [](X& x, auto) { return Text(x.AuthorisationCode); })
            .Returns(ArgType::String)
            .Get("CustomText2", {}, [](X& x, auto) { return Text(x.ReferenceNumber); })
            .Returns(ArgType::String)
            .Get("CustomText3", {}, [](X&, auto) { return Text({}); })
            .Returns(ArgType::String)
            .Get("CustomText4", {}, [](X&, auto) { return Text({}); })
            .Returns(ArgType::String)
            .Get("CustomText5", {}, [](X&, auto) { return Text({}); })
            .Returns(ArgType::String)
            .Get("CustomNumber1", {}, [](X& x, auto) { return Variant(vb::CInt(Variant(x.lngCorvaneUniqueId))); })
            .Returns(ArgType::Integer)
            .Get("CustomNumber2", {}, [](X& x, auto) { return Variant(x.intCorvaneResultCode); })
            .Returns(ArgType::Integer)
            .Get("CustomNumber3", {}, [](X&, auto) { return Variant(std::int16_t{0}); })
            .Returns(ArgType::Integer)
            .Get("CustomNumber4", {}, [](X&, auto) { return Variant(std::int16_t{0}); })
            .Returns(ArgType::Integer)
            .Get("CustomNumber5", {}, [](X&, auto) { return Variant(std::int16_t{0}); })
            .Returns(ArgType::Integer)
            .Get("CustomStatus", {}, [](X&, auto) { return Variant(std::int16_t{0}); })
            .Returns(ArgType::Integer)
            .Get("TransactionTime", {}, [](X& x, auto) { return Variant(x.TransactionTime()); })
            .Returns(ArgType::Date)
            .Get("Amount", {}, [](X& x, auto) { return Variant(x.Amount()); })
            .Returns(ArgType::Currency)
            .Let("Amount", {ByVal(ArgType::Currency)}, [](X& x, auto a) { x.Amount(vb::CCur(a[0])); })
            .Set("Kestrel", {ByVal(ArgType::Object)},
                 [](X& x, auto a) { x.kestrel_ = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef(); })
            .Get("CashierID", {}, [](X& x, auto) { return Variant(x.m_CashierID); })
            .Returns(ArgType::Long)
            .Let("CashierID", {ByVal(ArgType::Long)}, [](X& x, auto a) { x.m_CashierID = vb::CLng(a[0]); })
            .Get("CustomerID", {}, [](X& x, auto) { return Variant(x.m_CustomerID); })
            .Returns(ArgType::Long)
            .Let("CustomerID", {ByVal(ArgType::Long)}, [](X& x, auto a) { x.m_CustomerID = vb::CLng(a[0]); })
            .Get("Signature", {}, [](X& x, auto) { return Text(x.signature_); })
            .Method("AmountRemoveDecimal", {ByRef(ArgType::Currency, "cnAmount")},
                    [](X&, auto a) { return Variant(AmountRemoveDecimal(vb::CCur(a[0]))); })
            .Returns(ArgType::Long)
            .Method("Roundedto5Cents", {ByRef(ArgType::Currency, "cAmount")},
                    [](X&, auto a) { return Variant(Roundedto5Cents(vb::CCur(a[0]))); })
            .Returns(ArgType::Boolean)
            .Method("CheackAmountCrossed", {ByRef(ArgType::Currency, "cAmount")},
                    [](X&, auto a) { return Variant(CheackAmountCrossed(vb::CCur(a[0]))); })
            .Returns(ArgType::Boolean)
            .Sub("Print_Rct", {ByRef(ArgType::String, "strRct")}, [](X& x, auto a) { x.Print_Rct(vb::CStr(a[0])); })
            .Sub("Prn_OPOSRct1", {ByRef(ArgType::String, "text")},
                 [](X& x, auto a) { x.Prn_OPOSRct1(vb::CStr(a[0])); })
            .Sub("Prn_OPOSRct2", {ByRef(ArgType::String, "text")},
                 [](X& x, auto a) { x.Prn_OPOSRct2(vb::CStr(a[0])); })
            .Method("SplitRctBackOff", {ByVal(ArgType::String, "strRct")},
                    [](X& x, auto a) { return Text(x.SplitRctBackOff(vb::CStr(a[0]))); })
            .Returns(ArgType::String)
            .Method("SplitRctPOS", {ByVal(ArgType::String, "strRct")},
                    [](X& x, auto a) { return Text(x.SplitRctPOS(vb::CStr(a[0]))); })
            .Returns(ArgType::String)
            .Build();
    return table;
}

// Clears the amount alone; cash-back, status, codes and card fields keep their last values until a
// caller writes them.
void clsCorvaneExch::ResetVariables() { amount_ = vb::Currency(); }

// The result and the argument carry the same value afterwards: -1250 turns into 1250 in both, and
// 1250 stays as it is.
std::int32_t clsCorvaneExch::ProcessNegativeAmount(std::int32_t& lngTransactionAmount) {
    if (lngTransactionAmount < 0) lngTransactionAmount = vb::CLng(vb::Abs(Variant(lngTransactionAmount)));
    return lngTransactionAmount;
}

vb::Currency clsCorvaneExch::Amount() const { return vb::CCur(Variant(vb::FormatCurrency(Variant(amount_)))); }
// Rounding happens on the way in, so the field holds whole cents: 12.3456 is formatted as "12.35"
// and stored as 12.35.
void clsCorvaneExch::Amount(vb::Currency value) { amount_ = ToCents(value); }
vb::Currency clsCorvaneExch::CashBack() const { return vb::CCur(Variant(vb::FormatCurrency(Variant(cashBack_)))); }
void clsCorvaneExch::CashBack(vb::Currency value) { cashBack_ = ToCents(value); }
vb::Currency clsCorvaneExch::gratuity() const { return vb::CCur(Variant(vb::FormatNumber(Variant(gratuity_)))); }
vb::Date clsCorvaneExch::TransactionTime() const { return vb::Now(); }

// Multiplying in Currency keeps the product exact, so rounding happens only in CLng: 12.34 gives
// 1234, and 0.125 gives 12.5 and then 12. The largest amount that fits is 21,474,836.47.
std::int32_t clsCorvaneExch::AmountRemoveDecimal(vb::Currency cnAmount) {
    try {
        return vb::CLng(Variant(cnAmount * vb::Currency::FromWhole(100)));
    } catch (const vb::VbError& e) {
        msgError(e, "AmountRemoveDecimal", 0);
        return 0;
    }
}

// Works on the formatted text, not on the number: 12.35 becomes "$12.35", is split at the point,
// and 35 leaves no remainder by 5, so it passes. 12.37 leaves 2, which brings up the message and
// False. The split needs a currency format with a point before the cents.
bool clsCorvaneExch::Roundedto5Cents(vb::Currency cAmount) {
    try {
        const std::string text = vb::FormatCurrency(Variant(cAmount), 2, vb::vbTrue);
        const vb::VbArray pieces = vb::Split(text, ".");
        // Two decimals are asked for above, so this piece has its leading zero: 12.05 gives "05",
        // not "5". Thousands separators stay in the first piece and do not matter.
        const std::string cents = vb::CStr(pieces.At(1));
        if (cents == "00" || cents == "0") return true;
        if (vb::CInt(Variant(cents)) % 5 != 0) {
            msgResponse("Please enter the Cash Amount rounded to the nearest 5 cents.", 0);
            return false;
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "Roundedto5Cents", 0);
        return false;
    }
}

// The sense is the reverse of Roundedto5Cents: True here means that the amount is refused. An
// error also answers False, after its own message box.
bool clsCorvaneExch::CheackAmountCrossed(vb::Currency cAmount) {
    try {
        // Going through text gives the same double as the literal, so exactly 99999.99 is still
        // allowed and 100000.00 is the first whole-dollar amount over the limit.
        if (vb::CDbl(Variant(vb::CStr(Variant(cAmount)))) > 99999.99) {
            msgResponse("The transaction amount exceeds the maximum of $99,999.99", 0);
            return true;
        }
        return false;
    } catch (const vb::VbError& e) {
        msgError(e, "CheackAmountCrossed", 0);
        return false;
    }
}

void clsCorvaneExch::Print_Rct(const std::string& strRct) {
    // Tested before the session, so a blank receipt does not set blnIsBackOffice.
    if (vb::Trim(strRct).empty()) return;
    // Without a session there is no register to ask for printers; the flag is the only trace the
    // receipt leaves, as its text is not kept here.
    if (!gobjSession) {
        blnIsBackOffice = true;
        return;
    }
    std::string text = SplitRctPOS(strRct);
    // PrintClaimed adds one more line end, so the first of the five closes the receipt's last line
    // and four empty lines follow before the cut.
    for (int i = 0; i < 4; ++i) text += kCrLf;
    const auto typeOf = [](const vb::ObjectRef& printer) { return vb::CLng(com::Get(printer, "PrinterType")); };
    // Only the exact text "True" switches the printer on here; "TRUE" or "1" does not, unlike the
    // SwitchOn test in clsMPSBExch.cpp. The two printers are tested separately, so a receipt can
    // come out on both.
    if (gstrPrinter1Value == "True") {
        printer1_ = com::GetPath(gobjSession, "Register.receiptprinter").GetObject();
        // A printer of another type is left alone: it is neither claimed nor switched on.
        // Prn_OPOSRct1 works on printer1_, so the field must be set before the call.
        if (typeOf(printer1_) == 0) Prn_OPOSRct1(text);
    }
    if (gstrPrinter2Value == "True") {
        printer2_ = com::GetPath(gobjSession, "Register.receiptprinter2").GetObject();
        if (typeOf(printer2_) == 0) Prn_OPOSRct2(text);
    }
}

namespace {

// One receipt on a host printer object: switched on, released, claimed and
// enabled; printed and cut only when the claim answers 0. True when the
// printer was switched on for it.
bool PrintClaimed(const vb::ObjectRef& printer, const std::string& text, bool recheckEnabled) {
    // Remembers whether this print did the switching on, since ReleaseAndDisable may only switch
    // off what was off before.
    bool switched = false;
    if (!IsTrue(com::Get(printer, "ison"))) {
        com::Let(printer, "ison", true);
        switched = true;
    }
    // Read back because the printer object decides whether the switch took effect; a printer still
    // off is not claimed.
    if (!IsTrue(com::Get(printer, "ison"))) return switched;
    if (recheckEnabled && !IsTrue(com::Get(printer, "PrintEnabled"))) return switched;
    // An earlier claim through this object is given up first, so that the claim below starts from
    // a released device. Messages are pumped in between, and other handlers of the window can run
    // at this point.
    com::Call(printer, "Release");
    forms::DoEvents();
    const std::int32_t claimed = vb::CLng(com::Call(printer, "claim"));
    // Set before the claim's answer is looked at. Both callers go on to ReleaseAndDisable, which
    // turns it off again whether or not anything was printed.
    com::Let(com::Get(printer, "CO").GetObject(), "DeviceEnabled", true);
    forms::DoEvents();
    // Any answer but 0 means the device was not obtained; nothing is printed or cut, and the
    // caller still learns whether to switch the printer off.
    if (claimed != 0) return switched;
    com::Call(printer, "PrintNormal", 2, text + kCrLf);
    com::Call(com::Get(printer, "CO").GetObject(), "CutPaper", 100);
    return switched;
}

// Gives the printer back: released and disabled, and switched off again
// when the print switched it on. A printer left on stays the host's: its
// next print (the host's receipt) keeps it claimed, and the posting
// screen's sales receipt then finds it taken.
void ReleaseAndDisable(const vb::ObjectRef& printer, bool switchedOn) {
    com::Call(printer, "Release");
    com::Let(com::Get(printer, "CO").GetObject(), "DeviceEnabled", false);
    if (switchedOn) com::Let(printer, "ison", false);
}

} // namespace

// The && keeps PrintClaimed from running on a printer with printing disabled. ReleaseAndDisable
// runs in that case too, with switched False, so the printer is released but its ison is left
// alone.
void clsCorvaneExch::Prn_OPOSRct1(const std::string& text) {
    const bool switched = IsTrue(com::Get(printer1_, "PrintEnabled")) && PrintClaimed(printer1_, text, false);
    ReleaseAndDisable(printer1_, switched);
}

// Differs from the first printer in two ways: with printing disabled it returns without touching
// the device, and PrintEnabled is asked again once the printer is on.
void clsCorvaneExch::Prn_OPOSRct2(const std::string& text) {
    if (!IsTrue(com::Get(printer2_, "PrintEnabled"))) return;
    const bool switched = PrintClaimed(printer2_, text, true);
    ReleaseAndDisable(printer2_, switched);
}

// Puts CR LF and the indent in front of each line, so the result starts with a line end and has
// none added at the close. With an indent of 7, "A", CR LF, "B" becomes CR LF, seven blanks, "A",
// CR LF, seven blanks, "B". A blank receipt gives an empty text.
std::string clsCorvaneExch::Split(const std::string& strRct, std::size_t indent) const {
    if (vb::Trim(strRct).empty()) return {};
    std::string result;
    const std::string blanks(indent, ' ');
    std::size_t from = 0;
    while (true) {
        const std::size_t end = strRct.find(kCrLf, from);
        // The last line has no CR LF after it, so npos takes the rest of the text. A receipt
        // ending in CR LF therefore yields a closing line of blanks only.
        result += kCrLf + blanks + strRct.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (end == std::string::npos) break;
        // Skips both characters of the CR LF. The new start can equal the text's length, which
        // find and substr both accept.
        from = end + 2;
    }
    return result;
}

std::string clsCorvaneExch::SplitRctPOS(const std::string& strRct) const {
    // The || binds tighter than the ?:, so admin types 4 and 5 both take the wider indent.
    return Split(strRct, intAdminType == 4 || intAdminType == 5 ? 12 : 7);
}

std::string clsCorvaneExch::SplitRctBackOff(const std::string& strRct) const {
    // Six blanks more than SplitRctPOS in both cases; a new wide admin type has to be added in
    // both methods.
    return Split(strRct, intAdminType == 4 || intAdminType == 5 ? 18 : 13);
}

} // namespace vx::eft
