// clsMPSBExch.cpp - the MPSB exchange record, its registration and the
// merchant copy of a referral sale (see clsMPSBExch.h).
#include "eft/nz_mpsb/clsMPSBExch.h"

#include "eft/nz_mpsb/MPSBText.h"

#include "eft/EftModule.h"
#include "eft/data/clsAccountHistory.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/session/PrintRct.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByVal;
using vb::Variant;

// Keeps the MPSB exchange record for late-bound callers, prints the merchant copy of a sale, and
// supplies the translation and log helpers used for it. Print_MPSBC_RctValue drives the print:
// Prepare_MPSB_ConfRct builds the text from the history row, the terminal id in this record and
// the global gcurrAmount, so these must be filled first. The text then goes to each register
// printer that is switched on, by a path that depends on the printer's type. The helpers check
// gobjTranslate and gobjLog and work without them.
constexpr const char* kCrLf = "\r\n";

// Clients registered for this class look it up by these identifiers, so they have to stay
// unchanged.
com::ClassInfo Describe() {
    return com::DescribeClass<clsMPSBExch>(
        EftRegistration(kMPSBExchProgId, "{0D63A356-1B63-4044-96A1-0CFEFB3BFCA6}"),
        {com::GuidOf("{BD2FFD43-CD77-4DD5-AE88-CA257681F2A4}")});
}

// A register switch ("True"/"False" text, or a number) read as a Boolean.
bool SwitchOn(const std::string& text) {
    // Blanks and case do not matter: " true " is on, "-1" is on, "0" is off.
    const std::string t = vb::Trim(text);
    if (vb::UCase(t) == "TRUE") return true;
    // IsNumeric comes first because Val reads leading digits and ignores the rest; "1x" would
    // otherwise count as 1 and be on.
    if (vb::IsNumeric(Variant(t))) return vb::Val(t) != 0;
    return false;
}

std::string Text(const vb::ObjectRef& row, const char* member) { return vb::CStr(com::Get(row, member)); }

} // namespace

std::string MPSBTr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

// For "Amount  :" with nine blanks after it, a table that answers "Amount  :" gets the nine blanks
// back, and the value starts at the 19th character as intended.
std::string MPSBLabel(const std::string& text) {
    std::string translated = MPSBTr(text);
    const std::size_t end = text.find_last_not_of(' ');
    // A text of blanks only has no last character to cut after, so all of it counts as trailing
    // blanks.
    const std::string blanks = end == std::string::npos ? text : text.substr(end + 1);
    // The length test must come first, as the subtraction would wrap around for a translation
    // shorter than the blanks. A text without trailing blanks compares as equal and is left as it
    // is.
    const bool kept = translated.size() >= blanks.size() &&
                      translated.compare(translated.size() - blanks.size(), blanks.size(), blanks) == 0;
    if (!kept) translated += blanks;
    return translated;
}

void MPSBTrace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

VX_EFT_CLASS(Describe);

const com::MemberTable& clsMPSBExch::Members() {
    using X = clsMPSBExch;
    // Built once and shared by all instances. CustomText1 and CustomText2 here are the invoice
    // number and the retrieval reference; the history row has members of the same names that the
    // receipt prints under other labels, so the two must not be mixed up.
    static const com::MemberTable table =
        com::MemberTableBuilder<X>("clsMPSBExch")
            .Property("Header", &X::Header)
            .Property("MessageType", &X::MessageType)
            .Property("ApprovalCode", &X::ApprovalCode)
            .Property("InvoiceNo", &X::InvoiceNo)
            .Property("TerminalID", &X::TerminalID)
            .Property("MerchantID", &X::MerchantID)
            .Property("CardNumber", &X::CardNumber)
            .Property("RetrievalRefNo", &X::RetrievalRefNo)
            .Property("ResponseCode", &X::ResponseCode)
            .Property("ResponseMessage", &X::ResponseMessage)
            .Property("TransDate", &X::TransDate)
            .Property("TransTime", &X::TransTime)
            .Property("CardHolderName", &X::CardHolderName)
            .Property("CardIssuerName", &X::CardIssuerName)
            .Property("BatchNo", &X::BatchNo)
            .Property("BatchDetails", &X::BatchDetails)
            .Property("Status", &X::Status)
            .Property("SaveToDB", &X::SaveToDB)
            .Property("blnMPSBSettle", &X::blnMPSBSettle)
            .Property("m_CashierID", &X::m_CashierID)
            .Property("m_CustomerID", &X::m_CustomerID)
            .Property("m_TransactionNumber", &X::m_TransactionNumber)
            .Property("TransactionNumber", &X::TransactionNumber)
            .Property("m_dblAmount", &X::m_dblAmount)
            .Property("blnMPSBRefralTrans", &X::blnMPSBRefralTrans)
            .Get("CustomText1", {}, [](X& x, auto) { return Variant(x.InvoiceNo); })
            .Returns(ArgType::String)
            .Get("CustomText2", {}, [](X& x, auto) { return Variant(x.RetrievalRefNo); })
            .Returns(ArgType::String)
            .Get("CustomText3", {}, [](X&, auto) { return Variant(std::string()); })
            .Returns(ArgType::String)
            .Get("CustomText4", {}, [](X&, auto) { return Variant(std::string()); })
            .Returns(ArgType::String)
            .Get("CustomText5", {}, [](X&, auto) { return Variant(std::string()); })
            .Returns(ArgType::String)
            .Get("CustomNumber1", {}, [](X& x, auto) { return Variant(x.MessageType); })
            .Returns(ArgType::Integer)
            .Get("CustomNumber2", {}, [](X&, auto) { return Variant(std::int16_t{0}); })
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
            .Get("CashierID", {}, [](X& x, auto) { return Variant(x.m_CashierID); })
            .Returns(ArgType::Integer)
            .Let("CashierID", {ByVal(ArgType::Integer)}, [](X& x, auto a) { x.m_CashierID = vb::CInt(a[0]); })
            .Get("CustomerID", {}, [](X& x, auto) { return Variant(x.m_CustomerID); })
            .Returns(ArgType::Integer)
            .Let("CustomerID", {ByVal(ArgType::Integer)}, [](X& x, auto a) { x.m_CustomerID = vb::CInt(a[0]); })
            .Sub("Print_MPSBC_RctValue", {com::ByRef(ArgType::Object, "objAcctHistory")},
                 [](X& x, auto a) { x.Print_MPSBC_RctValue(vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef()); })
            .Build();
    return table;
}

// m_dblAmount is also open to callers as a property of its own, and a value written there has not
// been through the rounding in the setter; the currency format rounds it on reading.
vb::Currency clsMPSBExch::Amount() const { return vb::CCur(Variant(vb::FormatCurrency(Variant(m_dblAmount)))); }

// Stores whole cents by way of text: 7.126 is formatted as "7.13" and read back as 7.13.
void clsMPSBExch::Amount(vb::Currency value) { m_dblAmount = vb::CCur(Variant(vb::Format(Variant(value), "######.00"))); }

vb::Date clsMPSBExch::TransactionTime() const { return vb::Now(); }

// Returns the finished text, or an empty one after the error box, which Print_MPSBC_RctValue takes
// as nothing to print.
std::string clsMPSBExch::Prepare_MPSB_ConfRct(const vb::ObjectRef& objAcctHistory) {
    try {
        MPSBTrace("-----------------------------In Prepare_MPSB_ConfRct ---------------------------");
        const std::string indent = "    ";
        const vb::Date now = vb::Now();
        // Without a host session the receipt shows transaction number 0.
        const Variant number = gobjSession ? com::GetPath(gobjSession, "Transaction.TransactionNumber") : Variant(0);
        // The sign is dropped, so -12.5 prints as 12.50. The amount comes from the global and not
        // from m_dblAmount.
        std::string amount = vb::Format(Variant(vb::Abs(Variant(gcurrAmount))), "0.00");
        std::string t;
        const auto line = [&](const std::string& text) { t += text + kCrLf; };
        line(indent + MPSBTr("*** MERCHANT COPY ***"));
        // The English text is what the table is asked for, so a change in a label's wording or
        // spelling also changes the look-up.
        line(indent + MPSBLabel("Transation Type  : ") + MPSBTr("SALE"));
        line(indent + MPSBLabel("Transaction No  : ") + vb::CStr(number));
        // Date and time come from the one clock reading above, so they cannot fall on two sides of
        // midnight. In the date format mm is the month, and after hh it means minutes.
        line(indent + MPSBLabel("Date  : ") + vb::Format(Variant(now), "dd/mm/yyyy") + indent + MPSBLabel("Time  : ") +
             vb::Format(Variant(now), "hh:mm AM/PM"));
        line(indent + std::string(35, '-'));
        // The terminal id is the exchange's: the history row's CustomText3
        // stays empty so that the void look-up still finds the sale.
        line(indent + MPSBLabel("Terminal Id  :    ") + TerminalID);
        // The labels from the terminal id to the amount are padded to 18 characters, which with
        // the indent of 4 starts each untranslated line's value at character 23. A new label
        // should be padded to the same width.
        line(indent + MPSBLabel("Card Number  :    ") + Text(objAcctHistory, "CustomText2"));
        line(indent + MPSBLabel("Card Type  :      ") + Text(objAcctHistory, "CustomText4"));
        line(indent + MPSBLabel("Trace Number  :   ") + Text(objAcctHistory, "CustomText1"));
        line(indent + MPSBLabel("Approval Code  :  ") + Text(objAcctHistory, "CustomText5"));
        line(indent + MPSBLabel("Amount  :         ") + amount);
        line("");
        t += "  " + MPSBTr("Please keep the receipt for your records") + kCrLf + kCrLf + kCrLf;
        return t;
    } catch (const vb::VbError& e) {
        msgError(e, "Prepare_MPSB_ConfRct", 0);
        return {};
    }
}

// Errors stop here, so a failure on the first printer does not keep the second from being tried.
void clsMPSBExch::PrnMPSBRct(const std::string& strRct, vb::ObjectRef& objPrinter) {
    try {
        PrintOnReceiptPrinter(objPrinter, "PrnMPSBRct", strRct, false);
    } catch (const vb::VbError& e) {
        msgError(e, "PrnMPSBRct", 0);
    }
    // Runs after success and failure alike and empties the caller's own reference, so the caller
    // must not use the printer after this call.
    objPrinter = {};
}

void clsMPSBExch::Print_MPSBC_RctValue(const vb::ObjectRef& objAcctHistory) {
    try {
        std::string receipt = Prepare_MPSB_ConfRct(objAcctHistory);
        // Stops before any printer is looked up when the receipt could not be built.
        if (vb::Trim(receipt).empty()) return;
        receipt += std::string(kCrLf) + kCrLf;
        const auto printOn = [&](const char* member) {
            // A local reference for each printer, because PrnMPSBRct empties the one it is given.
            vb::ObjectRef printer = com::GetPath(gobjSession, std::string("Register.") + member).GetObject();
            const std::int32_t type = vb::CLng(com::Get(printer, "PrinterType"));
            if (type == 0) {
                PrnMPSBRct(receipt, printer);
            } else if (type == 1) {
                // Type 1 prints through the default printer, with the register's printer object
                // serving only as the on/off gate. The switch is read back, and nothing is printed
                // if it did not take. Types other than 0 and 1 print nothing.
                if (!vb::CBool(com::Get(printer, "ison"))) com::Let(printer, "ison", true);
                if (vb::CBool(com::Get(printer, "ison"))) PrintOnDefaultPrinter(receipt);
            }
        };
        // An error that leaves printOn, such as a failed printer look-up, goes to the handler
        // below and skips the printers still to come.
        if (SwitchOn(gstrPrinter1Value)) printOn("receiptprinter");
        if (SwitchOn(gstrPrinter2Value)) printOn("receiptprinter2");
        // Also written when both switches are off, so the line marks the end of the run and not a
        // printed copy.
        MPSBTrace("-----------------------------PrnMPSBRct  Printing Done ---------------------------");
    } catch (const vb::VbError& e) {
        msgError(e, "Print_MPSBC_RctValue", 0);
    }
}

} // namespace vx::eft
