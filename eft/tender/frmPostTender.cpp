// frmPostTender.cpp - the posting screen: load (change lines, posting,
// approval codes), the receipt step and its printer procedures, the sales
// receipt's composition and printing, and Close.
#include "eft/tender/frmPostTender.h"

#include <cmath>

#include "eft/EftModule.h"
#include "eft/session/AUSReceiptText.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/session/clsOPOS.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/SalesReceipt.h"
#include "eft/tender/TenderState.h"
#include "eft/tender/frmTender.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/MsgBox.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using vb::Currency;
using vb::ObjectRef;
using vb::Variant;

constexpr const char* kCrLf = kReceiptLineEnd;
constexpr int kLineGap = 100;  // twips between change lines
// These four are the printer control's own OPOS values for the receipt station, the bar code
// symbology, centring and text below the bars, and are passed to it unchanged.
constexpr std::int32_t kReceiptStation = 2;
constexpr std::int32_t kCode128 = 110;
constexpr std::int32_t kCentred = -2;
constexpr std::int32_t kTextBelow = -13;
constexpr std::int32_t kAustralianProvider = 1;
constexpr std::int16_t kSlipTender = 4;

ObjectRef Sale(const ObjectRef& session) { return com::Get(session, "Transaction").GetObject(); }
ObjectRef Member(const ObjectRef& object, const char* name) { return com::Get(object, name).GetObject(); }
Currency Money(const ObjectRef& object, const char* member) { return vb::CCur(com::Get(object, member)); }
std::string Text(const ObjectRef& object, const char* path) { return vb::CStr(com::GetPath(object, path)); }
bool Blank(const std::string& text) { return vb::Trim(text).empty(); }

std::string Repeated(std::size_t count, char c) { return std::string(count, c); }

// The store header: name and address lines when not blank, the place line
// always, then phone and fax when not blank; each centred.
std::string StoreHeader() {
    std::string out;
    for (const std::string* line : {&gStore.StoreName, &gStore.StoreAddress1, &gStore.StoreAddress2}) {
        if (!Blank(*line)) out += CentredLine(*line);
    }
    std::string place;
    // Each part brings its own separator, so a missing one leaves no stray comma: Perth, WA and
    // 6000 give "Perth, WA 6000", and without a state "Perth, 6000".
    if (!Blank(gStore.StoreCity)) place += gStore.StoreCity + ", ";
    if (!Blank(gStore.StoreState)) place += gStore.StoreState + " ";
    if (!Blank(gStore.StoreZip)) place += gStore.StoreZip;
    out += CentredLine(place);
    for (const std::string* line : {&gStore.StorePhone, &gStore.StoreFax}) {
        if (!Blank(*line)) out += CentredLine(*line);
    }
    return out;
}

// The four lines of the information block; the values start in column 21.
std::string InformationBlock() {
    const udtTransactionInfo& info = gTransactionInfo;
    // Labels and padding add up to 20 on each line: 14 + 6, 10 + 10, 6 + 14 and 9 + 11. A
    // ten-character date is therefore followed by four blanks before "Time: ". Changing a label
    // means changing its padding too.
    return "Transaction #:" + ReceiptBlanks(6) + std::to_string(info.TransactionNumber) + kCrLf +
           "Account #:" + ReceiptBlanks(10) + info.AccountNumber + kCrLf + "Date: " + info.TransactionDate +
           ReceiptBlanks(14 - static_cast<std::int32_t>(info.TransactionDate.size())) + "Time: " +
           info.TransactionTime + kCrLf + "Cashier: " + info.Cashier +
           ReceiptBlanks(11 - static_cast<std::int32_t>(info.Cashier.size())) + "Register#:" + info.Register + kCrLf;
}

// The information record of the sale in hand, in field order.
void FillTransactionInfo(const ObjectRef& session, const ObjectRef& sale) {
    gTransactionInfo.TransactionNumber = vb::CLng(com::Get(sale, "TransactionNumber"));
    gTransactionInfo.AccountNumber = Text(sale, "Customer.AccountNumber");
    // The clock is read once, so date and time belong to the same moment even when a receipt is
    // made around midnight.
    const Variant now = com::Get(session, "CurrentDateTime");
    gTransactionInfo.TransactionDate = vb::FormatDateTime(now, vb::vbShortDate);
    gTransactionInfo.TransactionTime = vb::FormatDateTime(now, vb::vbLongTime);
    gTransactionInfo.Cashier = Text(session, "Cashier.Number");
    gTransactionInfo.Register = Text(session, "Register.Number");
}

com::ClassInfo DescribeScreen() {
    return DescribeForm<frmPostTender>(kPostingForm, "{26E03429-0C18-45BE-A5D2-187005D88A22}");
}

VX_EFT_CLASS(DescribeScreen);

} // namespace

frmPostTender::frmPostTender() : forms::Form("frmPostTender") {}

const com::MemberTable& frmPostTender::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmPostTender>("frmPostTender").Build();
    return table;
}

void frmPostTender::Design() {
    Caption("Post Transaction");
    Move(0, 0, 4680, 2520);
    Label1.Caption("Status:");
    Label1.Move(240, 240, 1095, 255);
    lblStatus.Caption("Transaction Completed.");
    lblStatus.Move(1440, 240, 2895, 255);
    Label2.Caption("Change:");
    Label2.Move(240, 720, 1095, 255);
    // Element 0 of both label arrays is the one designed line. LoadNewEntry creates further
    // elements from 1 up, and cmdClose_Click unloads those again.
    lblChangeType[0].Caption("");
    lblChangeType[0].Move(240, 1080, 2655, 285);
    lblAmount[0].Caption("0.00");
    lblAmount[0].Alignment(1);
    lblAmount[0].Move(3000, 1080, 1335, 285);
    cmdClose.Caption("&Close");
    cmdClose.Default(true);
    cmdClose.Move(1680, 1560, 1215, 375);
    cmdClose.Click = [this] { cmdClose_Click(); };
}

void frmPostTender::Form_Initialize() {
    // Touching the button loads the form, so the sale is posted before the
    // screen is shown.
    cmdClose.Enabled(false);
}

// Prefers the global session and falls back on the copy taken in Form_Load, so later steps still
// find the session if the global has been released in the meantime.
vb::ObjectRef frmPostTender::Session() const { return gobjSession ? gobjSession : mobjSession; }

void frmPostTender::Form_Load() {
    mobjSession = gobjSession;
    try {
        mlngChangeLines = 0;
        const ObjectRef sale = Sale(Session());
        ShowChange(sale);
        // Plain calls whose results the host keeps; only a raised error stops
        // the sequence.
        com::Call(Member(Session(), "Database"), "ClearLastError");
        com::Call(sale, "AutoBalance");
        com::Call(sale, "PreTenderValidate");
        com::Call(sale, "PostTenderValidate");
        com::Call(sale, "Post");
        // Runs only when Post has not raised an error, because it updates stored tender rows that
        // are found by the posted sale's transaction number.
        WriteApprovalCodes(sale);
    } catch (const vb::VbError& e) {
        // The original showed the bare description here, untranslated and
        // unlogged, and went on showing the screen.
        forms::MsgBox(e.Description(), forms::vbOKOnly);
    }
}

void frmPostTender::ShowChange(const ObjectRef& sale) {
    if (gblnRefund) {
        const ObjectRef tenders = Member(sale, "Tenders");
        const std::int32_t count = vb::CLng(com::Get(tenders, "Count"));
        for (mlngIndex = 1; mlngIndex <= count; ++mlngIndex) {
            gobjTender = com::Get(tenders, "Item", mlngIndex).GetObject();
            // Only tenders that paid money out and took none in count as refund lines.
            // mlngChangeLines is both the number of lines so far and the index of the next one, so
            // the first goes into the designed element 0.
            if (Money(gobjTender, "AmountIn") == Currency() && Money(gobjTender, "AmountOut") > Currency()) {
                LoadNewEntry(mlngChangeLines, Text(gobjTender, "Descriptor.Description"), Money(gobjTender, "AmountOut"));
                ++mlngChangeLines;
            }
        }
        // A refund without such a tender falls through to the single line used for ordinary sales.
        if (mlngChangeLines > 0) return;
    }
    // Read before the host balances the sale.
    const Currency change = Money(sale, "totaldue") - Money(sale, "TotalTendered");
    lblChangeType[0].Caption(Text(sale, "TenderDefault.Descriptor.Description"));
    lblAmount[0].Caption(ReceiptCurrency(change < Currency() ? -change : change));
}

void frmPostTender::WriteApprovalCodes(const ObjectRef& sale) {
    // The newer host's rows are found by batch and transaction number and updated by their ID. The
    // other branch needs no query, because its update is addressed by transaction number and
    // tender key.
    if (NewerHost()) {
        const std::int32_t batch = vb::CLng(com::GetPath(Session(), "Register.Batch.BatchNumber"));
        const std::int32_t number = vb::CLng(com::Get(sale, "TransactionNumber"));
        const ObjectRef select(gcmdGetTenderEntries);
        com::Let(com::Get(select, "Parameters", "BatchNumber").GetObject(), "Value", Variant(batch));
        com::Let(com::Get(select, "Parameters", "TransactionNumber").GetObject(), "Value", Variant(number));
        ObjectRef rows = com::Call(select, "Execute").GetObject();
        if (rows && !vb::CBool(com::Get(rows, "EOF"))) {
            // Missing entries matter only once there are rows to update; error 91 is VB's "object
            // variable not set".
            if (!gcolTenderEntries) vb::Raise(91);
            const ObjectRef update(gcmdUpdateApprovalCode);
            // Entries pair with the rows in tender order; one without cash-back
            // and approval code uses up no row.
            for (std::int32_t i = 1; i <= gcolTenderEntries->Count(); ++i) {
                if (vb::CBool(com::Get(rows, "EOF"))) break;
                gobjTenderEntry =
                    vb::Ref<clsRMSTenderReadOnlyData>::From(gcolTenderEntries->Item(Variant(i)).GetObject());
                // An item of another class comes back empty from the conversion and is reported as
                // VB's type mismatch.
                if (!gobjTenderEntry) vb::Raise(13);
                // Continues without MoveNext, so the current row waits for the next entry. If the
                // first and third of three entries have codes and the second has neither code nor
                // cash-back, they take rows one and two.
                if (gobjTenderEntry->curCashBack == Currency() && gobjTenderEntry->strApprovalCode.empty()) continue;
                com::Let(com::Get(update, "Parameters", "ApprovalCode").GetObject(), "Value",
                         Variant(gobjTenderEntry->strApprovalCode));
                // Passes the field's value, not the Field object, since the object follows the
                // cursor and MoveNext changes what it shows.
                com::Let(com::Get(update, "Parameters", "ID").GetObject(), "Value",
                         com::ValueOf(com::Get(rows, "Fields", "ID")));
                com::Call(update, "Execute");
                com::Call(rows, "MoveNext");
            }
        }
        if (rows) com::Call(rows, "Close");
        rows.Reset();
        return;
    }
    const ObjectRef tenders = Member(sale, "Tenders");
    const std::int32_t count = vb::CLng(com::Get(tenders, "Count"));
    const ObjectRef update(gcmdUpdateCreditCardDetails);
    for (mlngIndex = 1; mlngIndex <= count; ++mlngIndex) {
        gobjTender = com::Get(tenders, "Item", mlngIndex).GetObject();
        const std::int32_t type = vb::CLng(com::GetPath(gobjTender, "Descriptor.TenderType"));
        // All three tests have to hold before a row is touched: type 3, 7 or 0, EDCProcessed set,
        // and validation state 11.
        if (type != 3 && type != 7 && type != 0) continue;
        if (!vb::CBool(com::Get(gobjTender, "EDCProcessed"))) continue;
        if (vb::CLng(com::Get(gobjTender, "ValidationState")) != 11) continue;
        com::Let(com::Get(update, "Parameters", "ApprovalCode").GetObject(), "Value",
                 Variant(TenderEntryOf(gobjTender)->strApprovalCode));
        com::Let(com::Get(update, "Parameters", "TransactionNumber").GetObject(), "Value",
                 Variant(vb::CLng(com::Get(sale, "TransactionNumber"))));
        // The same Key that, as text, names the tender's entry when cmdClose_Click removes it from
        // gcolTenderEntries.
        com::Let(com::Get(update, "Parameters", "TenderID").GetObject(), "Value",
                 Variant(vb::CLng(com::Get(gobjTender, "Key"))));
        com::Call(update, "Execute");
    }
}

// Adds one line of change and makes the form taller to fit. Errors are reported here and go no
// further, so a line that cannot be shown does not keep Form_Load from posting the sale.
void frmPostTender::LoadNewEntry(std::int32_t index, const std::string& description, Currency amount) {
    try {
        if (index == 0) {
            lblChangeType[0].Caption(description);
            lblAmount[0].Caption(ReceiptCurrency(amount));
            return;
        }
        // A control loaded into an array starts as a hidden copy of element 0 in the same place,
        // so it has to be made visible and moved.
        lblChangeType.Load(index);
        lblAmount.Load(index);
        forms::Label& type = lblChangeType[index];
        forms::Label& typeAbove = lblChangeType[index - 1];
        type.Visible(true);
        type.Caption(description);
        type.Top(typeAbove.Top() + typeAbove.Height() + kLineGap);
        forms::Label& shown = lblAmount[index];
        forms::Label& shownAbove = lblAmount[index - 1];
        shown.Visible(true);
        shown.Caption(ReceiptCurrency(amount));
        shown.Top(shownAbove.Top() + shownAbove.Height() + kLineGap);
        cmdClose.Top(type.Top() + type.Height() + kLineGap);
        Height(Height() + type.Height() + kLineGap);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// By VB's rule a form takes the focus itself only while none of its controls can. Close is
// disabled until the end of PrintStep, which brings the focus here after loading and keeps it away
// once printing is over.
void frmPostTender::Form_GotFocus() { PrintStep(); }

void frmPostTender::PrintStep() {
    try {
        const ObjectRef reg = Member(Session(), "Register");
        const char* const printers[] = {"receiptprinter", "receiptprinter2"};
        for (int p = 0; p < 2; ++p) {
            const ObjectRef printer = Member(reg, printers[p]);
            const std::string name = vb::CStr(com::Get(printer, "Name"));
            if (Blank(name)) continue;
            // OpenReceiptPrinter opens whatever device this global names, so it has to be set
            // before BuildReceipt is called.
            gstrOPOSDeviceName = name;
            if (!vb::CBool(com::Get(printer, "PrintEnabled"))) continue;
            // An on-demand printer asks first, numbered 1 or 2 as the cashier sees it. The other
            // kind prints at once, and with two printers set up each gets its own receipt.
            if (vb::CBool(com::Get(printer, "OnDemand"))) {
                const std::string question =
                    "Would you like to print a receipt on printer " + std::to_string(p + 1) + "?";
                if (msgConfirm(question, 0)) BuildReceipt();
            } else {
                BuildReceipt();
            }
        }
    } catch (const vb::VbError&) {
        // The original's print step ended silently on any failure (a register
        // without printer objects, for instance); Close is still enabled.
    }
    cmdClose.Enabled(true);
}

bool frmPostTender::OpenReceiptPrinter() {
    try {
        OPOSPOSPrinter1.Open(gstrOPOSDeviceName);
        // Waits up to 1000 milliseconds for exclusive use; 0 is the OPOS success code. OPOS wants
        // a printer claimed before it is enabled, so this comes ahead of SetDeviceEnabled. A
        // refused claim raises nothing here and reaches the caller as false.
        const bool claimed = OPOSPOSPrinter1.ClaimDevice(1000) == 0;
        // In metric mode lengths count hundredths of a millimetre, so the logo width of 1100 used
        // when printing is 11 mm and the bar code height of 750 is 7.5 mm. Another mode would
        // change both sizes.
        OPOSPOSPrinter1.SetMapMode(opos::PTR_MM_METRIC);
        OPOSPOSPrinter1.SetDeviceEnabled(true);
        OPOSPOSPrinter1.SetRecLetterQuality(true);
        // Matches the 45-character star lines and the title box of ComposePage.
        OPOSPOSPrinter1.SetRecLineChars(45);
        return claimed;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

void frmPostTender::CloseReceiptPrinter() {
    try {
        // Undoes the opening in reverse: disable, give up the claim, then close.
        OPOSPOSPrinter1.SetDeviceEnabled(false);
        OPOSPOSPrinter1.ReleaseDevice();
        OPOSPOSPrinter1.Close();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Gathers the sale into the shared item table, body text and information record, then prints from
// those. An error on the way returns before printing, so a half-built receipt does not reach the
// printer.
void frmPostTender::BuildReceipt() {
    try {
        const ObjectRef sale = Sale(Session());
        const ObjectRef entries = Member(sale, "Entries");
        const std::int32_t entryCount = vb::CLng(com::Get(entries, "Count"));
        if (entryCount > 0) {
            mastrReceiptItems.assign(static_cast<std::size_t>(entryCount), {});
            // Holds the last index and not the count: three entries give 2, and an empty table is
            // -1.
            mlngReceiptItemCount = entryCount - 1;
            for (std::int32_t k = 1; k <= entryCount; ++k) {
                const ObjectRef entry = com::Get(entries, "Item", k).GetObject();
                auto& row = mastrReceiptItems[static_cast<std::size_t>(k - 1)];
                row[0] = Text(entry, "Item.ItemLookupCode");
                row[1] = Text(entry, "Item.Description");
                row[2] = ReceiptCurrency(Money(entry, "ExtendedPrice"));
            }
            gstrReceiptBody.clear();
            // The label ends in column 31 (22 blanks and 9 letters) and the amount fills 11 more,
            // so it ends in column 42 under the item amounts. The tax, total, tender and change
            // lines keep the same split.
            gstrReceiptBody += ReceiptBlanks(22) + "Sub Total" + AmountField(Money(sale, "Subtotal"), 11) + kCrLf;
            const ObjectRef taxes = Member(sale, "SalesTaxes");
            // Always ten slots, whatever the host holds.
            for (std::int32_t k = 1; k <= 10; ++k) {
                const Variant slot = com::Get(taxes, "Element", k);
                // A slot may hold no object or an empty reference, and both are passed over before
                // any member is read.
                if (!vb::IsObject(slot) || !slot.GetObject()) continue;
                const ObjectRef tax = slot.GetObject();
                if (Money(tax, "total") > Currency() && vb::CBool(com::Get(tax, "ShowOnReceipt"))) {
                    gstrReceiptBody += RightAligned(Text(tax, "Descriptor.Description"), 31) +
                                       AmountField(Money(tax, "total"), 11) + kCrLf;
                }
            }
            const Currency total = Money(sale, "total");
            gstrReceiptBody += ReceiptBlanks(26) + "Total" + AmountField(total, 11) + kCrLf + kCrLf;
            const ObjectRef tenders = Member(sale, "Tenders");
            const std::int32_t tenderCount = vb::CLng(com::Get(tenders, "Count"));
            for (std::int32_t k = 1; k <= tenderCount; ++k) {
                const ObjectRef tender = com::Get(tenders, "Item", k).GetObject();
                // Only tenders that took money in are listed, so a zero or negative AmountIn
                // prints nothing.
                if (Money(tender, "AmountIn") <= Currency()) continue;
                // The printed lines read the tender through Element(k), which
                // the host looks up by key, not by position; copied as the
                // original did it.
                const ObjectRef shown = com::Get(tenders, "Element", k).GetObject();
                gstrReceiptBody += RightAligned(Text(shown, "Descriptor.Description") + " Tendered", 31) +
                                   AmountField(Money(shown, "AmountIn"), 11) + kCrLf;
                const std::int32_t type = vb::CLng(com::GetPath(tender, "Descriptor.TenderType"));
                if (type == 4) {
                    const Currency balance = vb::CCur(com::GetPath(sale, "Customer.AccountBalance"));
                    // The wider amounts still end in column 42, here as 27 + 15.
                    gstrReceiptBody += RightAligned("Previous Balance", 27) + AmountField(balance, 15) + kCrLf;
                    gstrReceiptBody += RightAligned("New Balance", 27) + AmountField(balance + total, 15) + kCrLf;
                } else if (type == 3) {
                    gstrReceiptBody += RightAligned("Card: " + Text(shown, "AccountNumberMasked"), 27) + kCrLf;
                    gstrReceiptBody += RightAligned("Auth: " + Text(shown, "ApprovalCode"), 27) + kCrLf;
                    // Kept for ComposeCardSlip, which prints it beside the tender name. With
                    // several tenders of type 3 the last one stays.
                    gPaymentMode.AccountNumber = Text(tender, "AccountNumberMasked");
                }
            }
            // Change is what came in less the total: 50.00 against 42.30 prints 7.70.
            gstrReceiptBody += RightAligned("Change Due", 31) +
                               AmountField(Money(sale, "TotalTenderIn") - total, 11) + kCrLf + kCrLf;
            const Currency discount = Money(sale, "discount");
            if (discount > Currency()) {
                gstrReceiptBody += CentredLine("You saved " + ReceiptCurrency(discount) + "!") + kCrLf;
            }
            // Posted once more; the host ignores a Post of a posted sale.
            com::Call(sale, "Post");
        } else {
            // A sale without entries gets an empty item table and body rather
            // than the previous sale's, and its own information record.
            mastrReceiptItems.clear();
            mlngReceiptItemCount = -1;
            gstrReceiptBody.clear();
        }
        // Needed by both branches and before printing, because the information block and the bar
        // code take their values from this record.
        FillTransactionInfo(Session(), sale);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return;
    }
    PrintSalesReceipt();
}

// Builds the page down to the end of the body. The footer goes into gstrReceiptFooter instead,
// since the bar code is printed between the two, and ComposeCardSlip uses that footer as well.
std::string frmPostTender::ComposePage() {
    gstrReceiptFooter.clear();
    for (const std::string* line : {&gConfiguration.FooterLine1, &gConfiguration.FooterLine2,
                                    &gConfiguration.FooterLine3, &gConfiguration.FooterLine4,
                                    &gConfiguration.FooterLine5}) {
        if (!Blank(*line)) gstrReceiptFooter += CentredLine(*line);
    }
    std::string page = std::string(kCrLf) + kCrLf;
    page += StoreHeader() + kCrLf;
    page += Repeated(45, '*') + kCrLf;
    // Two stars, 13 and 17 blanks and the 13-letter title make 45, the width of the star lines
    // above and below.
    page += "*" + ReceiptBlanks(13) + "Sales Receipt" + ReceiptBlanks(17) + "*" + kCrLf;
    page += Repeated(45, '*') + kCrLf + kCrLf;
    page += InformationBlock() + kCrLf;
    page += std::string("Item         Description            Amount") + kCrLf;
    page += Repeated(42, '=') + kCrLf;
    // Taken again from the table itself, so an empty table gives -1 and the loop prints no items.
    mlngReceiptItemCount = static_cast<std::int32_t>(mastrReceiptItems.size()) - 1;
    for (std::int32_t i = 0; i <= mlngReceiptItemCount; ++i) {
        const auto& row = mastrReceiptItems[static_cast<std::size_t>(i)];
        // Codes are cut to 11 and padded to 12, which keeps at least one blank before the
        // description. Descriptions are cut and padded to 19, and the amount takes 11: 12 + 19 +
        // 11 = 42.
        const std::string code = vb::Left(row[0], 11);
        const std::string description = vb::Left(row[1], 19);
        page += code + ReceiptBlanks(12 - static_cast<std::int32_t>(code.size())) + description +
                ReceiptBlanks(19 - static_cast<std::int32_t>(description.size())) + RightAligned(row[2], 11) + kCrLf;
    }
    page += ReceiptBlanks(31) + Repeated(11, '=') + kCrLf;
    page += gstrReceiptBody;
    return page;
}

// Expects ComposePage to have run first, as it reads the footer that ComposePage fills. The blank
// lines above the X leave room for a signature, and those at the end carry the text past the
// cutter.
std::string frmPostTender::ComposeCardSlip(const std::string& header, const std::string& information) {
    return std::string(kCrLf) + kCrLf + header + kCrLf + kCrLf + information + gPaymentMode.TenderName + ": " +
           gPaymentMode.AccountNumber + kCrLf + "AUTH: " + kCrLf + "AMOUNT: " +
           vb::CStr(Variant(gPaymentMode.TransactionAmount)) + kCrLf + kCrLf + kCrLf + kCrLf + "X" +
           Repeated(35, '_') + kCrLf + gConfiguration.CreditCardLine1 + kCrLf + gConfiguration.CreditCardLine2 +
           kCrLf + gstrReceiptFooter + kCrLf + kCrLf + kCrLf + kCrLf + kCrLf + kCrLf;
}

std::string frmPostTender::PrintSalesReceipt() {
    try {
        bool opened = false;
        {
            // What the receipt does to the device, from its open to its
            // cut, reaches the spool in one write, with one check of the
            // file (before any box: the box waits with the file complete).
            opos::SpoolBatch records;
            gstrReceiptFooter.clear();
            // Printing leaves the device open, so each receipt first closes what an earlier one
            // opened. This also lets the second printer be opened through the same control.
            CloseReceiptPrinter();
            opened = OpenReceiptPrinter();
            if (opened) PrintSalesReceiptPages();
        }
        // Shown whenever the printer was not opened and claimed, including after an error that
        // OpenReceiptPrinter has already reported.
        if (!opened) msgResponse("Printer Is Already Open.", 0);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return {};
}

void frmPostTender::PrintSalesReceiptPages() {
    // Composed before anything is sent, because this call also fills the footer that both the slip
    // and the receipt end with.
    const std::string page = ComposePage();
    // The slip is printed and cut off first, as a separate piece of paper ahead of the receipt.
    if (gPaymentMode.TenderType == kSlipTender) {
        OPOSPOSPrinter1.PrintNormal(kReceiptStation, ComposeCardSlip(StoreHeader(), InformationBlock()));
        OPOSPOSPrinter1.CutPaper(100);
    }
    // Result codes are not examined: a logo that cannot be loaded does not
    // stop the receipt.
    OPOSPOSPrinter1.SetBitmap(1, kReceiptStation, gStore.StoreLogo, 1100, kCentred);
    OPOSPOSPrinter1.PrintBitmap(kReceiptStation, gStore.StoreLogo, 1100, kCentred);
    OPOSPOSPrinter1.PrintNormal(kReceiptStation, page);
    OPOSPOSPrinter1.PrintBarCode(kReceiptStation, std::to_string(gTransactionInfo.TransactionNumber), kCode128, 750,
                                 6, kCentred, kTextBelow);
    OPOSPOSPrinter1.PrintNormal(kReceiptStation, kCrLf);
    // A copy, so the six line ends that feed the paper stay out of the shared footer.
    std::string footer = gstrReceiptFooter;
    for (int i = 0; i < 6; ++i) footer += kCrLf;
    OPOSPOSPrinter1.PrintNormal(kReceiptStation, footer);
    if (gLocalSettings.gintProgramActivateValue == kAustralianProvider) {
        OPOSPOSPrinter1.PrintNormal(kReceiptStation, gstrAUSLastReceipt);
        // The OPOS escape sequence for feed and paper cut, which separates the extra receipt text
        // from what follows.
        OPOSPOSPrinter1.PrintNormal(kReceiptStation, std::string(1, '\x1b') + "|fP");
    }
    // 100 is the percentage of the paper width to cut, so the receipt comes off completely.
    OPOSPOSPrinter1.CutPaper(100);
}

// Clears the finished sale and prepares the session for the next one. The order matters: the sale
// is emptied while the session can still be reached, then the references are dropped, and the form
// is unloaded last.
void frmPostTender::cmdClose_Click() {
    try {
        const ObjectRef sale = Sale(Session());
        const ObjectRef tenders = Member(sale, "Tenders");
        const std::int32_t tenderCount = vb::CLng(com::Get(tenders, "Count"));
        for (std::int32_t k = 1; k <= tenderCount; ++k) {
            const ObjectRef tender = com::Get(tenders, "Item", k).GetObject();
            if (!gcolTenderEntries) vb::Raise(91);
            // The key is passed as text because a VB collection reads a string as a key and a
            // number as a position.
            gcolTenderEntries->Remove(Variant(vb::CStr(com::Get(tender, "Key"))));
        }
        gobjTenderEntry.Reset();
        gcolTenderEntries.Reset();
        // Keeps a second click from starting the same clearing again while the host is working.
        cmdClose.Enabled(false);
        if (NewerHost()) com::Call(sale, "ClearSalesRep");
        // Stops at 1, since only labels loaded at run time can be unloaded. Three lines unload
        // elements 2 and 1.
        for (mlngIndex = mlngChangeLines - 1; mlngIndex >= 1; --mlngIndex) {
            lblChangeType.Unload(mlngIndex);
            lblAmount.Unload(mlngIndex);
        }
        // Every entry of the transaction in hand, last first.
        auto removeEntries = [](const ObjectRef& from) {
            const ObjectRef entries = Member(from, "Entries");
            // Counts down because each removal moves later entries forward; counting up would pass
            // over every second one.
            for (std::int32_t i = vb::CLng(com::Get(entries, "Count")); i >= 1; --i) {
                com::Call(entries, "Remove", com::Get(entries, "Item", i));
            }
        };
        // Type and recalled state are read before the recall and the resets below can change them.
        const std::int32_t type = vb::CLng(com::Get(sale, "TransactionType"));
        const bool recalled = vb::CBool(com::Get(sale, "Recalled"));
        if (type == 5 && recalled) {
            if (NewerHost()) com::Call(Session(), "RecallTransaction", 2, com::Get(sale, "TransactionNumber"));
            // The recall puts a fresh copy in hand; the reset works on that.
            const ObjectRef inHand = Sale(Session());
            com::Call(inHand, "SetTransactionType", 5);
            com::Call(inHand, "ClearCustomer");
            removeEntries(inHand);
        } else {
            removeEntries(sale);
            // Uses the count and collection read at the start, so the same tenders are reset whose
            // entries were removed above.
            for (std::int32_t k = 1; k <= tenderCount; ++k) {
                com::Call(com::Get(tenders, "Item", k).GetObject(), "Reset");
            }
            // An empty reference set this way is VB's Set to Nothing, which detaches the carrier
            // from the sale.
            com::SetRef(Member(sale, "Shipping"), "Carrier", ObjectRef());
            com::Call(sale, "ClearCustomer");
            // A sale of type 5, 2, 15 or 3 goes back to type 1 unless it was recalled; other types
            // stay as they are.
            if ((type == 5 || type == 2 || type == 15 || type == 3) && !recalled) {
                com::Call(sale, "SetTransactionType", 1);
            }
        }
        // Has to come before the resets below, because once both session references are gone
        // Session() has nothing to return.
        com::Call(Session(), "InitializeTransaction");
        gobjTender.Reset();
        gobjSession.Reset();
        mobjSession.Reset();
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
