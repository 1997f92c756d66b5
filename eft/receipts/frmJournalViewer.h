// frmJournalViewer.h - the back office's journal viewer: a stored sale
// re-rendered by the receipt renderer into a report preview, marked as a
// duplicate, printed again on the OPOS receipt printer or a Windows
// printer, and its tenders opened.
//
// Exports: frmJournalViewer, kJournalViewerProgId, gstrJournalPrinterType,
// ResetJournalViewer.
//
// Model. One instance per process (the default instance). Load translates
// the window, reads the printer type ("PrinterType" of the add-in key; with
// exactly "OPOS" also "PrinterName" into gstrOPOSDeviceName, and the
// window's OPOS printer goes to gobjOPOS) and renders the newest sale. The
// current transaction number (the classic TransactionNumber, the VUR 2009
// transaction ID; 0 for none) changes by Lookup (frmDateRange, then
// frmSelectReceipt), TransactionNumber and FromPOS, and drops to 0 at
// unload. RefreshReport draws the sale into vpReport through gobjReceipt
// (made on first use) and fills the twelve value labels; the report
// control's page events reach the renderer's EventNewPage and EventEndPage.
// The Tender button hands the sale's tender rows, card numbers masked to
// their last four characters, to frmTenderList and frmTenderInformation.
// The console shows the window modally, made by its ProgID
// "EFT.frmJournalViewer" (the default instance's face);
// EFT.clsReceipt.ShowJournal shows it modeless. Every action reports its
// run-time errors through msgError with an empty procedure name and
// statement 0 and leaves the window open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/ReportControl.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

inline constexpr const char* kJournalViewerProgId = "EFT.frmJournalViewer";

// The printer type the viewer read at its last load ("OPOS" prints on the
// OPOS receipt printer, anything else through the report control).
extern std::string gstrJournalPrinterType;

// Empties gstrJournalPrinterType (tests).
void ResetJournalViewer();

class frmJournalViewer : public forms::Form {
public:
    static constexpr int kLabels = 12;

    frmJournalViewer();

    forms::Elastic EstMain{this, "EstMain"};
    forms::Elastic ElasticOne1{this, "ElasticOne1"};
    forms::Frame Frame1{this, "Frame1"};
    forms::ControlArray<forms::Label> Label1{this, "Label1", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    forms::ControlArray<forms::Label> lblJournal{this, "lblJournal", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    forms::CheckBox chkDuplicate{this, "chkDuplicate"};
    forms::ReportControl vpReport{this, "vpReport"};
    forms::Elastic ElasticOne3{this, "ElasticOne3"};
    forms::CommandButton cmdLookup{this, "cmdLookup"};
    forms::CommandButton cmdBatch{this, "cmdBatch"};
    forms::CommandButton cmdTender{this, "cmdTender"};
    forms::CommandButton cmdPrint{this, "cmdPrint"};
    forms::CommandButton cmdPageSetup{this, "cmdPageSetup"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    // The OPOS POS printer control, made when the window loads.
    vb::ObjectRef OPOSPOSPrinter1;

    // The current transaction number; setting it renders nothing. Raises 13
    // (or 6) for a value that is no Long.
    std::int32_t TransactionNumber() const { return mlngTransactionNumber_; }
    void TransactionNumber(const vb::Variant& value);
    // Renders the current transaction into vpReport and fills the value
    // labels. Raises what the renderer's creation and calls raise (the
    // rendering reports its own errors).
    void RefreshReport();
    // Shows frmSelectBatch modally; its choice is not used.
    void ShowBatches();
    // Makes `lngTransactionNumber` current and runs the Print button.
    void FromPOS(std::int32_t& lngTransactionNumber);

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void chkDuplicate_Click();
    void cmdLookup_Click();
    void cmdBatch_Click();
    void cmdPrint_Click();
    void cmdPageSetup_Click();
    void cmdTender_Click();
    void cmdCancel_Click();
    void vpReport_NewPage();
    void vpReport_EndPage();
    void vpReport_AfterUserZoom();
    void vpReport_AfterUserPage(int Page);
    void Print();
    // gobjReceipt, made when there is none.
    vb::ObjectRef Receipt();

    std::int32_t mlngTransactionNumber_ = 0;
};

// A copy of the rows of `rs` (from the current row on, at its first row)
// with every "CreditCardNumber" masked as the card slips mask it: twelve
// "X" and the last four characters, nothing for none.
vb::Ref<ado::Recordset> MaskedTenderRows(const vb::Ref<ado::Recordset>& rs);

} // namespace vx::eft
