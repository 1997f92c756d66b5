// frmJournalViewer.cpp - the journal viewer (see frmJournalViewer.h).
#include "eft/receipts/frmJournalViewer.h"

#include <array>
#include <memory>
#include <vector>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/shared/clsRegistry.h"
#include "eft/data/clsSQL.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/receipts/frmDateRange.h"
#include "eft/receipts/frmSelectBatch.h"
#include "eft/receipts/frmSelectReceipt.h"
#include "eft/session/clsOPOS.h"
#include "eft/shared/clsTranslate.h"
#include "eft/session/frmTenderInformation.h"
#include "eft/session/frmTenderList.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/shared/NothingCheck.h"
#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/opos/OposControls.h"
#include "platform/vb/Date.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Shows one stored sale as a receipt preview and lets the user look up another, mark it as a
// duplicate, print it or open its tenders. The work turns on mlngTransactionNumber_: a load or
// lookup sets it, then RefreshReport passes it to the shared gobjReceipt, which draws into
// vpReport, and fills the labels from that object. Print renders the same number again, and the
// printer type read at load decides where it goes. Page events of vpReport lead back to the same
// receipt object. RefreshReport and Print let errors pass; the handlers here that call them report
// those.
std::string gstrJournalPrinterType;

void ResetJournalViewer() { gstrJournalPrinterType.clear(); }

VX_EFT_STATE(ResetJournalViewer);

namespace {

using vb::Variant;

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kOposPrinterType = "OPOS";

clsTranslate& Translator() { return Use(gobjTranslate); }

// Null and Empty become an empty string, since VB's CStr raises an error on Null. A missing store
// name thus gives a blank label instead of ending RefreshReport.
std::string Text(const Variant& value) { return vb::IsNull(value) || vb::IsEmpty(value) ? std::string() : vb::CStr(value); }

// Any input that is not empty gives 16 characters: the tail is put after 16 X and the front is cut
// off. A 16-digit number ending in 3456 first gives 20 characters, then twelve X and 3456. With
// four or fewer characters the whole input is the tail, so "123" follows 13 X.
std::string Masked(const std::string& number) {
    if (number.empty()) return {};
    const std::string tail = number.size() > 4 ? number.substr(number.size() - 4) : number;
    const std::string mask = std::string(16, 'X') + tail;
    return mask.substr(mask.size() - 16);
}

// A field's value as a stored value, with the column type it reads back as.
ado::DbValue Stored(const Variant& value, std::string& declType) {
    // declType belongs to the column, not to the row: the first value that is neither Null nor
    // Empty sets it, and later rows leave it alone. A column with Null and then 5 becomes "int" at
    // the second row; one without values keeps an empty type.
    switch (value.Kind()) {
    case vb::VarKind::Null:
    case vb::VarKind::Empty:
        return std::monostate{};
    case vb::VarKind::Integer:
    case vb::VarKind::Long:
    case vb::VarKind::Byte:
        if (declType.empty()) declType = "int";
        return std::int64_t{vb::CLng(value)};
    case vb::VarKind::Boolean:
        if (declType.empty()) declType = "bit";
        return std::int64_t{vb::CBool(value) ? 1 : 0};
    case vb::VarKind::Currency:
        if (declType.empty()) declType = "money";
        return vb::CDbl(value);
    case vb::VarKind::Single:
    case vb::VarKind::Double:
        if (declType.empty()) declType = "float";
        return vb::CDbl(value);
    case vb::VarKind::Date:
        if (declType.empty()) declType = "datetime";
        // In VB patterns nn is the minutes, while mm after yyyy is the month.
        return vb::Format(value, "yyyy-mm-dd hh:nn:ss");
    default:
        if (declType.empty()) declType = "nvarchar";
        return vb::CStr(value);
    }
}

// "EFT.frmJournalViewer": the console opens the viewer by name; the object
// is the face of the one default instance.
com::ClassInfo Describe() {
    return com::ClassInfo{EftRegistration(kJournalViewerProgId, "{3f6d2a84-95c1-4b7e-a0d3-5e81c2b4f716}"),
                          {},
                          [] { return forms::DispatchOf(forms::DefaultInstance<frmJournalViewer>()); },
                          {}};
}

} // namespace

VX_EFT_CLASS(Describe);

// Reads rs forward to its end and puts the rows into a result set of their own, which lets
// cmdTender_Click close rs before the tender windows open.
vb::Ref<ado::Recordset> MaskedTenderRows(const vb::Ref<ado::Recordset>& rs) {
    auto results = std::make_shared<std::vector<ado::ResultSet>>(1);
    ado::ResultSet& copy = results->front();
    const vb::Ref<ado::Fields> fields = Use(rs).Fields();
    const std::int32_t count = fields->Count();
    int card = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = fields->Item(Variant(i))->Name();
        // The name is compared without regard to case. If no column matches, card stays -1 and no
        // value is masked.
        if (vb::UCase(name) == "CREDITCARDNUMBER") card = i;
        // The type starts empty and is filled by Stored as values arrive, so every column must be
        // in the list before the first row is read.
        copy.columns.push_back({name, ""});
    }
    for (; !rs->EOF(); rs->MoveNext()) {
        std::vector<ado::DbValue> row;
        for (std::int32_t i = 0; i < count; ++i) {
            Variant value = fields->Item(Variant(i))->Value();
            // Masking comes before Stored, so the copy gets only the masked text, and a numeric
            // card column becomes text. Null stays Null.
            if (i == card && !vb::IsNull(value)) value = Variant(Masked(vb::CStr(value)));
            row.push_back(Stored(value, copy.columns[static_cast<std::size_t>(i)].declType));
        }
        copy.rows.push_back(std::move(row));
    }
    return vb::MakeObject<ado::Recordset>(rs->ActiveConnection(), results);
}

frmJournalViewer::frmJournalViewer() : forms::Form("frmJournalViewer") {}

void frmJournalViewer::Design() {
    Caption("Journal Viewer");
    Width(9600);
    Height(8400);
    static const char* const kCaptions[kLabels] = {"Store:", "Register:", "Batch:",   "Receipt:", "Transaction:", "Number:",
                                                   "Cashier:", "Date:",   "Time:",    "Customer:", "Page:",      "Zoom:"};
    EstMain.Move(0, 0, 9480, 7800);
    ElasticOne1.Move(120, 120, 3000, 6600);
    Frame1.Move(120, 120, 2760, 4200);
    Frame1.Container(&ElasticOne1);
    // A caption and its value share one index and one line. Lines are 300 apart: index 11 sits at
    // 240 + 3300 = 3540 and ends at 3795, inside the frame's height of 4200. RefreshReport and the
    // zoom and page handlers use these indexes as plain numbers, so reordering kCaptions means
    // changing them too.
    for (int i = 0; i < kLabels; ++i) {
        Label1[i].Caption(kCaptions[i]);
        Label1[i].Move(240, 240 + 300 * i, 1095, 255);
        Label1[i].Container(&Frame1);
        lblJournal[i].Caption("");
        lblJournal[i].Move(1380, 240 + 300 * i, 1260, 255);
        lblJournal[i].Container(&Frame1);
    }
    Label1[3].Visible(false);
    lblJournal[3].Visible(false);
    chkDuplicate.Caption("Mark as &duplicate receipt");
    chkDuplicate.Move(120, 4440, 2760, 315);
    chkDuplicate.Container(&ElasticOne1);
    vpReport.Move(3240, 120, 6120, 6600);
    ElasticOne3.Move(0, 6840, 9480, 600);
    struct Button {
        forms::CommandButton* button;
        const char* caption;
    };
    const Button buttons[] = {{&cmdLookup, "&Lookup..."}, {&cmdBatch, "&Batch..."},          {&cmdTender, "&Tender..."},
                              {&cmdPrint, "Prin&t"},      {&cmdPageSetup, "&Page Setup..."}, {&cmdCancel, "&Cancel"}};
    // Steps of 1560 leave 105 between buttons 1455 wide. The sixth starts at 120 + 5 * 1560 = 7920
    // and ends at 9375, within the strip's 9480; a seventh would not fit.
    int left = 120;
    for (const Button& b : buttons) {
        b.button->Caption(b.caption);
        b.button->Move(left, 120, 1455, 375);
        b.button->Container(&ElasticOne3);
        left += 1560;
    }
    // In VB forms this property makes the Escape key act as a click on the button.
    cmdCancel.Cancel(true);

    chkDuplicate.Click = [this] { chkDuplicate_Click(); };
    cmdLookup.Click = [this] { cmdLookup_Click(); };
    cmdBatch.Click = [this] { cmdBatch_Click(); };
    cmdPrint.Click = [this] { cmdPrint_Click(); };
    cmdPageSetup.Click = [this] { cmdPageSetup_Click(); };
    cmdTender.Click = [this] { cmdTender_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    vpReport.PageBegins = [this] { vpReport_NewPage(); };
    vpReport.PageEnds = [this] { vpReport_EndPage(); };
    vpReport.ZoomChanged = [this] { vpReport_AfterUserZoom(); };
    vpReport.PreviewPageChanged = [this](int Page) { vpReport_AfterUserPage(Page); };
}

void frmJournalViewer::Form_Load() {
    try {
        clsTranslate& translate = Translator();
        translate.Translate(*this);
        // Must follow Translate, so that the composed title is the one that stays.
        Caption(translate.TranslateString("Vx EFT") + " - " + translate.TranslateString("Journal"));
        // Print uses this stored value and does not read the setting again, so a changed printer
        // type counts from the next load.
        gstrJournalPrinterType = GetPrinterType();
        // Made for every printer type, not just OPOS, and kept if it is already there. A run-time
        // error here skips the rest of the load, so no sale is rendered either.
        if (!OPOSPOSPrinter1) OPOSPOSPrinter1 = com::CreateObject(opos::kPosPrinterProgId);
        // The comparison is exact: "opos" prints through the report control.
        if (gstrJournalPrinterType == kOposPrinterType) {
            if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
            std::string strName;
            gobjRegistry->GetData(2, kAddInKey, "PrinterName", strName);
            gstrOPOSDeviceName = strName;
            // 91 is VB's error for an object variable that is not set. It goes to the handler
            // below, before the newest sale has been read.
            if (!gobjOPOS) vb::Raise(91);
            gobjOPOS->SetPrinter(OPOSPOSPrinter1);
        }
        clsDatabase& database = Use(gobjDatabase);
        clsSQL& sql = Use(gobjSQL);
        const Variant last =
            database.GetSingleValue(gflagPOS2009 ? sql.GetLastSalesTransactionPOS2009() : sql.GetLastSalesTransaction());
        // Overwrites any number set before the load. With 0 nothing is rendered and the value
        // labels stay blank.
        mlngTransactionNumber_ = vb::CLng(last);
        if (mlngTransactionNumber_ > 0) RefreshReport();
        // The two window properties the original set here (true and 7) have
        // no meaning in this window layer; nothing is set.
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmJournalViewer::Form_Unload(int& Cancel) {
    (void)Cancel;
    // The default instance can be shown again, so the old number must not linger. At 0, Print does
    // nothing until a new number is set.
    mlngTransactionNumber_ = 0;
}

void frmJournalViewer::TransactionNumber(const vb::Variant& value) { mlngTransactionNumber_ = vb::CLng(value); }

// The object is a global, so properties set on it in one call are still set in the next.
vb::ObjectRef frmJournalViewer::Receipt() {
    if (!gobjReceipt) gobjReceipt = com::CreateObject("EFT.clsReceipt");
    return gobjReceipt;
}

void frmJournalViewer::RefreshReport() {
    const vb::ObjectRef receipt = Receipt();
    // Set on every run, because Print leaves flagWindows false on the shared object after an OPOS
    // print.
    com::Let(receipt, "flagWindows", true);
    com::Let(receipt, "flagDuplicate", chkDuplicate.Value() == 1);
    com::SetRef(receipt, "Printer", forms::DispatchOf(vpReport));
    // The renderer gets the number by reference, so it is given a local copy: a change it makes
    // does not reach mlngTransactionNumber_. The copy must live until the call returns, as args
    // refers to it.
    Variant number(mlngTransactionNumber_);
    std::array<Variant, 1> args{Variant::ByRef(number)};
    com::InvokeByName(receipt, "PrintReceipt", vb::InvokeKind::Method, args);

    lblJournal[0].Caption(Text(Use(gobjDatabase).GetSingleValue(Variant(Use(gobjSQL).GetStoreName()))));
    // From here on most values come from the receipt object, so PrintReceipt has to run first for
    // them to belong to this sale.
    lblJournal[1].Caption(vb::CStr(com::Get(receipt, "Register")));
    lblJournal[2].Caption(vb::CStr(com::Get(receipt, "BatchNumber")));
    lblJournal[3].Caption("");
    lblJournal[4].Caption("Sales");
    lblJournal[5].Caption(vb::CStr(com::Get(receipt, "TransactionNumber")));
    lblJournal[6].Caption(vb::CStr(com::Get(receipt, "Cashier")));
    lblJournal[7].Caption(vb::CStr(com::Get(receipt, "TransactionDate")));
    lblJournal[8].Caption(vb::CStr(com::Get(receipt, "TransactionTime")));
    const std::string customer = vb::CStr(com::Get(receipt, "Customer"));
    // A customer text of one character, such as a lone blank or dash, is shown as nothing.
    lblJournal[9].Caption(customer.size() >= 2 ? customer : std::string());
    lblJournal[10].Caption(std::to_string(vb::CInt(Variant(vpReport.PreviewPage()))) + " of " +
                           std::to_string(vb::CInt(Variant(vpReport.PageCount()))));
    lblJournal[11].Caption(vb::Format(Variant(vpReport.Zoom()), "0"));
}

// Reports its own errors, which is why cmdBatch_Click has no handler.
void frmJournalViewer::ShowBatches() {
    try {
        forms::DefaultInstance<frmSelectBatch>().Show(forms::vbModal);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// The argument is only read. Run-time errors end in the message box of cmdPrint_Click and do not
// reach the caller, a number of 0 or less prints nothing, and the number stays current afterwards.
void frmJournalViewer::FromPOS(std::int32_t& lngTransactionNumber) {
    mlngTransactionNumber_ = lngTransactionNumber;
    cmdPrint_Click();
}

void frmJournalViewer::chkDuplicate_Click() {
    try {
        // The zoom is read before the new rendering and set again after it, so the user's view
        // survives whatever the rendering does to it. CInt makes it a whole number.
        const std::int16_t intZoom = vb::CInt(Variant(vpReport.Zoom()));
        RefreshReport();
        vpReport.Zoom(intZoom);
        lblJournal[11].Caption(std::to_string(intZoom));
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmJournalViewer::cmdLookup_Click() {
    try {
        clsDatabase& database = Use(gobjDatabase);
        clsSQL& sql = Use(gobjSQL);
        frmDateRange& dates = forms::DefaultInstance<frmDateRange>();
        const Variant from = database.GetSingleValue(Variant(sql.GetServerDate()));
        // The proposed range is the last month by the database server's clock, not this
        // computer's. DateAdd keeps to the month's end: from 31 March it gives the last day of
        // February.
        dates.FromDate(Variant(vb::DateAdd("m", -1, vb::CDate(from))));
        dates.ToDate(database.GetSingleValue(Variant(sql.GetServerDate())));
        dates.Show(forms::vbModal);
        if (dates.Cancel()) return;
        frmSelectReceipt& receipts = forms::DefaultInstance<frmSelectReceipt>();
        receipts.Show(forms::vbModal);
        // 0 means that no receipt was chosen; the current sale and its preview then stay as they
        // are.
        if (receipts.TransactionNumber() > 0) {
            mlngTransactionNumber_ = receipts.TransactionNumber();
            RefreshReport();
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmJournalViewer::cmdBatch_Click() { ShowBatches(); }

void frmJournalViewer::cmdPrint_Click() {
    try {
        Print();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Renders the sale again before printing. flagDuplicate is not set here, so the receipt object
// uses the value it already holds.
void frmJournalViewer::Print() {
    if (mlngTransactionNumber_ <= 0) return;
    const vb::ObjectRef receipt = Receipt();
    Variant number(mlngTransactionNumber_);
    std::array<Variant, 1> args{Variant::ByRef(number)};
    if (gstrJournalPrinterType == kOposPrinterType) {
        com::Let(receipt, "flagWindows", false);
        com::SetRef(receipt, "Printer", forms::DispatchOf(vpReport));
        com::InvokeByName(receipt, "PrintReceipt", vb::InvokeKind::Method, args);
        if (!gobjOPOS) vb::Raise(91);
        // Rendering and printing are two steps on this path: PrintReceipt has to finish before
        // gobjOPOS is told to print.
        gobjOPOS->PrintOPOSReceipt();
    } else {
        com::Let(receipt, "flagWindows", true);
        com::InvokeByName(receipt, "PrintReceipt", vb::InvokeKind::Method, args);
        // A rendering that gave no pages sends nothing to the printer.
        if (vpReport.PageCount() > 0) vpReport.PrintDocument();
    }
}

void frmJournalViewer::cmdPageSetup_Click() {
    try {
        vpReport.PageSetup();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmJournalViewer::cmdTender_Click() {
    try {
        if (gobjLog) gobjLog->AppendNL("---------------------- cmdTender_Click 1 ----------");
        const vb::Ref<ado::Command>& command = gflagPOS2009 ? gcmdGetTenderEntryDetailsPOS2009 : gcmdGetTenderEntryDetails;
        ado::Command& details = Use(command);
        // The parameter is set by position, so the transaction number must stay the first
        // parameter of both commands.
        details.Parameters()->Item(Variant(0))->SetValue(Variant(mlngTransactionNumber_));
        vb::Ref<ado::Recordset> rsTenders = details.Execute();
        if (gobjLog) {
            gobjLog->AppendNL(gflagPOS2009 ? "---------------------- cmdTender_Click 3 ----------"
                                           : "---------------------- cmdTender_Click 2 ----------");
        }
        if (rsTenders->EOF()) {
            msgResponse("No tenders were found for this receipt", 0);
            rsTenders->Close();
            return;
        }
        // The tender windows show what they are given: the card numbers are
        // masked before the rows reach them.
        vb::Ref<ado::Recordset> rsShown = MaskedTenderRows(rsTenders);
        rsTenders->Close();
        if (gobjLog) gobjLog->AppendNL("---------------------- cmdTender_Click 4 ----------");
        // A single tender goes straight to the details. With several, the list is shown first, and
        // the details open after it closes, both on the same recordset.
        if (rsShown->RecordCount() > 1) {
            if (gobjLog) gobjLog->AppendNL("---------------------- cmdTender_Click 5 ----------");
            frmTenderList& list = forms::DefaultInstance<frmTenderList>();
            list.ShowTenders(rsShown);
            list.Show(forms::vbModal);
        }
        frmTenderInformation& information = forms::DefaultInstance<frmTenderInformation>();
        information.Device(vpReport.Device());
        information.ShowTenderDetails(rsShown);
        information.Show(forms::vbModal);
        // A tender window may already have closed the recordset, and closing a closed one is an
        // error in ADO.
        if (rsShown && rsShown->State() == ado::adStateOpen) rsShown->Close();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Unloading also runs Form_Unload, which sets the current number to 0.
void frmJournalViewer::cmdCancel_Click() { forms::Unload(*this); }

// Raised while a page is being drawn; Receipt() then returns the object that is rendering, not a
// new one.
void frmJournalViewer::vpReport_NewPage() { com::Call(Receipt(), "EventNewPage"); }

void frmJournalViewer::vpReport_EndPage() { com::Call(Receipt(), "EventEndPage"); }

void frmJournalViewer::vpReport_AfterUserZoom() {
    lblJournal[11].Caption(vb::Format(Variant(vpReport.Zoom()), "0") + " %");
}

void frmJournalViewer::vpReport_AfterUserPage(int Page) {
    lblJournal[10].Caption(std::to_string(Page) + " of " + std::to_string(vpReport.PageCount()));
}

} // namespace vx::eft
