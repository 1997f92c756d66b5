// clsSADrovanExchReceipts.cpp - the receipt copies the agent composes: the
// store's header, the agent's lines and the register's receipt printers.
#include "eft/south_africa/clsSADrovanExch.h"

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PrintRct.h"
#include "eft/session/modSessionHooks.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/us/frmUSKeyboardMSR.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <cmath>

namespace vx::eft {

namespace {

// Builds a printable slip from the agent's receipt text and sends it to the register's receipt
// printers. Print_Drovan_Rct drives the work: Format_Drovan_Rct puts the centred store header
// above the agent's lines and adds a gift-card balance where one is due, then printer 1 and
// printer 2 get the same text in turn if switched on. Each printer object is fetched from the host
// session into a member just before use. The OPOS routine works on that member and clears it, so
// PrnDrovan_OPOSRct1 and PrnDrovan_OPOSRct2 need that fetch first.
constexpr const char* kCrLf = "\r\n";
constexpr std::int32_t kReceiptWidth = 42;
constexpr std::int32_t kReceiptStation = 2;

void Trace(const std::string& line) { gobjLog->AppendNL(line); }

// A store field as text (Null reads as empty).
std::string FieldText(ado::Recordset& rs, const char* name) {
    const vb::Variant value = rs.Field(vb::Variant(name));
    return vb::IsNull(value) ? std::string() : vb::CStr(value);
}

bool Switch(const std::string& value) { return vb::CBool(vb::Variant(value)); }

constexpr std::int16_t kVoucher = 16;

// The "GCBalance" setting; a missing value (empty text) is off.
bool GiftCardBalanceOn() {
    const std::string& value = gLocalSettings.gstrGCBalance;
    // The blank test comes first so that blank text never reaches the CBool conversion in Switch.
    return !vb::Trim(value).empty() && Switch(value);
}

} // namespace

// Returns only the left padding; the caller appends the trimmed text itself. A blank text, or one
// of 41 characters or more, gets a single space. Ten characters give (42 - 10) / 2 = 16, so 17
// spaces come back.
std::string clsSADrovanExch::CenterPad_Rct(const std::string& strText) {
    try {
        std::string pad = " ";
        if (!vb::Trim(strText).empty()) {
            // Halves go to the even neighbour, as the conversion to a whole
            // number does.
            const double half = (kReceiptWidth - static_cast<double>(strText.size())) / 2.0;
            // Thirteen characters give 14.5 and fifteen give 13.5; both round to 14 and get 15
            // spaces. The size is a double before the subtraction, so a text over 42 characters
            // gives a negative half and not an unsigned wrap.
            const auto n = static_cast<std::int32_t>(std::nearbyint(half));
            if (n > 0) pad = vb::Space(n + 1);
        }
        return pad;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return {};
    }
}

std::string clsSADrovanExch::Format_Drovan_Rct(const std::string& strRct) {
    const vb::VbArray parts = vb::Split(strRct, "`");
    // Split yields one part more than there are backticks, so an upper bound below 1 means text
    // without a backtick, which gives an empty receipt.
    if (parts.UBound() < 1) return {};
    std::string text;
    if (!gobjDatabase || !gobjSQL) vb::Raise(91);
    vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetStoreConfigurationInfo());
    if (rs) {
        if (!rs->EOF()) {
            const std::string name = FieldText(*rs, "StoreName");
            const std::string address = FieldText(*rs, "StoreAddress1");
            const std::string city = FieldText(*rs, "StoreCity");
            const std::string state = FieldText(*rs, "StoreState");
            const std::string zip = FieldText(*rs, "StoreZip");
            const std::string phone = FieldText(*rs, "StorePhone");
            text += CenterPad_Rct(name) + vb::Trim(name) + kCrLf;
            text += CenterPad_Rct(address) + vb::Trim(address) + kCrLf;
            text += CenterPad_Rct(city + ", " + state + "  " + zip) + vb::Trim(city) + ", " + vb::Trim(state) + "  " +
                    vb::Trim(zip) + kCrLf;
            // No break after the phone, because each agent line below starts with its own.
            text += CenterPad_Rct(phone) + vb::Trim(phone);
        }
        rs->Close();
    }
    // The last part is left out, so whatever follows the final backtick is dropped: a text of A,
    // backtick, B, backtick splits into A, B and an empty part, and prints A and B.
    for (std::int32_t i = parts.LBound(); i < parts.UBound(); ++i) {
        const std::string line = vb::CStr(parts.At(i));
        text += kCrLf + line;
        // The search is case-sensitive and matches anywhere in the line; the balance goes directly
        // under the matching line.
        if (line.find("TOTAL") != std::string::npos && BalanceFollows()) text += Balance_Drovan_Rct();
    }
    return text;
}

bool clsSADrovanExch::BalanceFollows() {
    // A gift card: the keyboard card window's gift-card mark, or the agent's
    // tender type.
    const bool giftCard = forms::DefaultInstance<frmUSKeyboardMSR>().CardType() ||
                          vb::CInt(com::Get(gobjDrovanExch, "intTenderType")) == kVoucher;
    if (!giftCard) return false;
    // The blank test has to precede the CDbl below, which needs numeric text. The comparison is by
    // number, so "1" and "01" both pass.
    if (vb::Trim(selTransactionType).empty() || !GiftCardBalanceOn()) return false;
    return vb::CDbl(vb::Variant(selTransactionType)) == 1;
}

// A balance enquiry or a gift-card load adds no line and does not ask for the balance. The break
// leads because the text so far ends without one.
std::string clsSADrovanExch::Balance_Drovan_Rct() {
    if (gflagGiftCardBalance || gflagGiftCardLoad) return {};
    return std::string(kCrLf) + "Balance    :        " + vb::FormatCurrency(vb::Variant(DrvGetBalance()));
}

bool clsSADrovanExch::Print_Drovan_Rct(const std::string& strRct) {
    // The step number is what the error box reports, so it has to advance with the code.
    std::int32_t step = 1;
    try {
        Trace("------------  Print_Drovan_Rct    -------------");
        std::string text = Format_Drovan_Rct(strRct);
        step = 2;
        // Nothing to print is no failed copy.
        if (vb::Trim(text).empty()) return true;
        // The first break ends the last line and the other four leave blank lines; the OPOS
        // routine adds one more break before the cut.
        for (int i = 0; i < 5; ++i) text += kCrLf;
        step = 3;
        // The reference points at the member, so the object stored here is the one the OPOS call
        // then finds. PrinterType 0 goes through OPOS and 1 through the default printer; any other
        // type prints nothing and counts as success.
        const auto printOn = [&](const char* member, vb::ObjectRef& kept, bool first) {
            kept = com::GetPath(gobjSession, std::string("Register.") + member).GetObject();
            const std::int32_t type = vb::CLng(com::Get(kept, "PrinterType"));
            if (type == 0) return first ? PrnDrovan_OPOSRct1(text) : PrnDrovan_OPOSRct2(text);
            if (type == 1) {
                if (!vb::CBool(com::Get(kept, "ison"))) com::Let(kept, "ison", true);
                if (vb::CBool(com::Get(kept, "ison"))) PrintOnDefaultPrinter(text);
            }
            return true;
        };
        // A failure here ends the method, so printer 2 is not tried.
        if (Switch(gstrPrinter1Value) && !printOn("receiptprinter", objRctPrinter1_, true)) {
            com::Let(gobjDrovanExch, "ErrorDescription", std::string("The printer cannot be accessed."));
            return false;
        }
        step = 4;
        if (Switch(gstrPrinter2Value) && !printOn("receiptprinter2", objRctPrinter2_, false)) {
            com::Let(gobjDrovanExch, "ErrorDescription", std::string("The printer cannot be accessed."));
            return false;
        }
        step = 5;
        Trace("-----------------------------Print_Drovan_Rct, Printing Done ---------------------------");
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "Print_Drovan_Rct in SADrovanPopUp", step);
        return false;
    }
}

// Shared body of the two OPOS printers. The printer reference is the caller's member and is set to
// null at the end, so a further copy needs a fresh fetch. With PrintEnabled off nothing is printed
// and the result stays true, but the release at the end still runs.
bool clsSADrovanExch::PrnDrovan_OPOSRct(vb::ObjectRef& printer, const std::string& strText, const char* first,
                                        const char* second, const char* function, bool firstLineOnlyWhenOn) {
    bool result = true;
    std::int32_t step = 1;
    try {
        if (!firstLineOnlyWhenOn) Trace(first);
        step = 2;
        // A printer this copy turned on is turned off again after it, so the
        // host's device is left as the host had it (its next user claims it).
        bool turnedOn = false;
        if (vb::CBool(com::Get(printer, "PrintEnabled"))) {
            if (!vb::CBool(com::Get(printer, "ison"))) {
                com::Let(printer, "ison", true);
                turnedOn = true;
            }
            step = 3;
            // Starts at -1 so that a printer that could not be turned on takes the failure branch;
            // only a claim result of 0, the OPOS success code, lets the copy print.
            std::int32_t claimed = -1;
            if (vb::CBool(com::Get(printer, "ison"))) {
                if (firstLineOnlyWhenOn) Trace(first);
                // An OPOS printer must be claimed before it can be enabled, hence the order
                // release, claim, enable. Releasing first gives up a claim this object may still
                // hold.
                com::Call(printer, "Release");
                forms::DoEvents();
                claimed = vb::CLng(com::Call(printer, "claim"));
                com::Let(com::Get(printer, "CO").GetObject(), "DeviceEnabled", true);
                forms::DoEvents();
            }
            step = 4;
            if (claimed == 0) {
                Trace(second);
                com::Call(printer, "PrintNormal", kReceiptStation, strText + kCrLf);
                com::Call(com::Get(printer, "CO").GetObject(), "CutPaper", 100);
            } else {
                // For receipt numbers other than 1 no box appears, and the caller learns of the
                // failure from the return value.
                if (intRctNo == 1) {
                    msgResponse("The printer cannot be accessed. It may be locked by another application.", 0);
                }
                result = false;
            }
        }
        step = 5;
        com::Call(printer, "Release");
        forms::DoEvents();
        com::Let(com::Get(printer, "CO").GetObject(), "DeviceEnabled", false);
        if (turnedOn) com::Let(printer, "ison", false);
        printer = nullptr;
    } catch (const vb::VbError& e) {
        msgError(e, function, step);
    }
    return result;
}

bool clsSADrovanExch::PrnDrovan_OPOSRct1(const std::string& strText) {
    return PrnDrovan_OPOSRct(objRctPrinter1_, strText,
                             "-----------------------------PrnDrovan_OPOSRct1  1---------------------------",
                             "-----------------------------PrnDrovan_OPOSRct1  2---------------------------",
                             "PrnDrovan_OPOSRct1 in DrovanSAPopUp", false);
}

bool clsSADrovanExch::PrnDrovan_OPOSRct2(const std::string& strText) {
    return PrnDrovan_OPOSRct(objRctPrinter2_, strText,
                             "-----------------------------PrnDrovan_OPOSRct2  1 ---------------------------",
                             "-----------------------------PrnDrovan_OPOSRct2  2 ---------------------------",
                             "PrnDrovan_OPOSRct2 in DrovanSAPopUp", true);
}

} // namespace vx::eft
