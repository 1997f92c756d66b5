// frmAUSSettlement.h - the Australian settlement program's window
// ("frmEFTSettlement"): it hosts the payment control, asks it for the
// day's settlement and prints the receipt text the control hands over on
// the till's OPOS receipt printer.
//
// Exports: frmAUSSettlement.
//
// Model. Settle disables both buttons, sets the control's dialog and print
// properties with TxnType "S" and calls DoSettlement; the control's
// PrintReceiptEvent "R" prints the control's Receipt on station 2 followed
// by the paper cut and enables Close again; the other receipt types only
// keep the receipt's name. Printing finds the printer again first and
// prints only on an OPOS printer (type 4). Everything runs on the GUI
// thread; the boxes and the trace lines are the program's
// (SettlementServices.h, modAUSSettlement.h).
#pragma once

#include <string>

#include "eft/aus/AUSControl.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"
#include "platform/opos/OPOSPOSPrinter.h"

namespace vx::settlement::aus {

class frmAUSSettlement : public forms::Form {
public:
    frmAUSSettlement();
    ~frmAUSSettlement() override;

    void cmdSettleTransactions_Click();
    void cmdClose_Click();
    void VxQuillet_PrintReceiptEvent(const std::string& ReceiptType);
    // `text` on the till's OPOS printer, then the paper cut.
    void PrintSettlement(const std::string& text);

    forms::Frame Frame1{this, "Frame1"};
    forms::Image Image1{this, "Image1"};
    forms::CommandButton cmdSettleTransactions{this, "cmdSettleTransactions"};
    forms::CommandButton cmdClose{this, "cmdClose"};
    forms::ActiveXHost VxQuillet{this, "VxQuillet", eft::kQuilletProgId};
    opos::OPOSPOSPrinter OPOSPOSPrinter1;

    // The name of the receipt the control announced last.
    std::string mstrReceiptName;
    // The operator's No to the printer question of the last print.
    bool mblnPrintCancelled = false;

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    com::WithEvents mQuilletEvents;
};

} // namespace vx::settlement::aus
