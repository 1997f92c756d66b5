// frmEFTSettlement.h - the back-office settlement window: it hosts the
// payment control, checks the receipt printers, asks the control for the
// day's settlement and prints the settlement receipt and a totals receipt
// once the control reports the settlement's end.
//
// Exports: frmEFTSettlement.
//
// Model. One window per process (modEFTSettlement.h), shown modally by
// ShowEFTSettlement. Settle asks the no-printer question when both
// printers are off, checks the printers, sets the control's dialog
// properties with TxnType "S" and calls DoSettlement; the control's
// PrintReceiptEvent ("R") keeps the receipt in gstrSettlementReceipt and
// its SettlementEvent records Success and TotalsData and starts the 1 ms
// timer, which prints outside the control's event. In the back-office mode
// the window prints on its own OPOS control opened with the device names
// its owner set (only OPOS printers that are enabled and named); in the POS
// mode on the register printers of gobjSettleSession. Everything runs on
// the GUI thread; the log, the boxes and the version come from
// gSettlementOwner.
//
// Departures, on purpose: the kept receipt is emptied when a settlement is
// requested, so a run that delivers no receipt never prints the last run's;
// the totals receipt is emptied before its fields are read and nothing is
// printed for TotalsData that cannot be read, so old totals are never
// printed as today's; an error in a handler, the timer's printing or Close
// is reported with the handler's name and leaves both buttons usable.
#pragma once

#include <cstdint>
#include <string>

#include "eft/aus/AUSControl.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

class frmEFTSettlement : public forms::Form {
public:
    frmEFTSettlement();
    ~frmEFTSettlement() override;

    // SetWindowPos on `hWnd`: topmost (-1) or not (-2), no move, no size (3).
    void SetTopmostWindow(std::int32_t hWnd, bool Topmost);

    void cmdSettleTransactions_Click();
    void cmdClose_Click();
    void VxQuillet_PrintReceiptEvent(const std::string& ReceiptType);
    void VxQuillet_SettlementEvent();
    void tmrSettlement_Timer();

    // --- Printing (frmEFTSettlementPrinting.cpp) -----------------------------
    // The back-office check of the usable printers: True when the settlement
    // may go on. Raises what the control's members raise.
    bool CheckPrinterStatus();
    // The same on the POS-mode session's OPOS register printers.
    bool CheckPrinterStatusForPOS();
    // `strText` unchanged, then a full cut, on each usable printer.
    void PrintSettlementFromBackoffice(const std::string& strText);
    // `strText` on each enabled, switched-on OPOS register printer.
    void PrintSettlement(const std::string& strText);
    // mstrTotalsReceipt from mvarTotalsData; empty when a field cannot be read.
    void GenerateTotalsReceipt();
    void PrintTotalsDataFromBackoffice();
    void PrintTotalsData();

    // --- Controls --------------------------------------------------------------
    forms::Frame Frame1{this, "Frame1"};
    forms::CommandButton cmdSettleTransactions{this, "cmdSettleTransactions"};
    forms::CommandButton cmdClose{this, "cmdClose"};
    forms::Image Image1{this, "Image1"};
    forms::Timer tmrSettlement{this, "tmrSettlement"};
    forms::ActiveXHost VxQuillet{this, "VxQuillet", kQuilletProgId};
    opos::OPOSPOSPrinter OPOSPOSPrinter1;

    // --- Fields ----------------------------------------------------------------
    std::string mvarTotalsData;
    std::string mstrTotalsReceipt;
    // The fields of the last TotalsData read.
    std::string mstrHeading;
    vb::Currency mcurPurchaseAmount;
    std::int32_t mlngPurchaseCount = 0;
    vb::Currency mcurCashOutAmount;
    std::int32_t mlngCashOutCount = 0;
    vb::Currency mcurRefundAmount;
    std::int32_t mlngRefundCount = 0;
    std::string mstrTotalSign;
    vb::Currency mcurTotalAmount;
    std::int32_t mlngTotalCount = 0;

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    const vb::ObjectRef& Control() const;
    // Both buttons usable again after a handler failed.
    void Recover(const vb::VbError& e, const char* procedure);
    // One usable back-office printer: opened, claimed, enabled, `text`
    // printed and cut, then given up.
    void PrintOnPrinter(const std::string& device, const std::string& text);
    // `text` on the POS-mode register printers.
    void PrintOnRegister(const std::string& text);
    com::WithEvents mQuilletEvents;
};

} // namespace vx::eft
