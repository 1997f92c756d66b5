// frmSettlementAustralia.h - the settlement screen of the till: it hosts
// the payment control, asks it for the provider's settlement display and
// prints every receipt the control hands over on the register's printers,
// until the control reports that the display is finished.
//
// Exports: frmSettlementAustralia, kSettlementAustraliaProgId,
// gstrAUSSettlementRct.
//
// Model. The settlement command (clsSettlement.Process) makes the screen by
// ProgID, shows it modally and unloads it once the show returns. The
// button's SettleTransactions sets the control's dialog properties and
// calls DoDisplaySettlement; the control's PrintReceiptEvent ("R") queues
// its Receipt in gstrAUSSettlementRct, the 1,000 ms Timer1 prints the queue
// with Print_Merrow_SettlementRct, outside the control's event, and
// DisplaySettlementEvent hides the screen, which ends the modal show.
//
// Departure, on purpose: the receipts wait in a queue, not in a single
// text, and the unload prints what is still queued. Two receipts within one
// tick therefore both print, in order, and a receipt that came just before
// the display ended prints with its own settlement instead of being lost
// or printed by the next screen, hours later.
#pragma once

#include <deque>
#include <string>

#include "eft/aus/AUSControl.h"
#include "platform/com/MemberTable.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/forms/Hosting.h"

namespace vx::eft {

inline constexpr const char* kSettlementAustraliaProgId = "EFT.frmSettlementAustralia";

class frmSettlementAustralia : public forms::Form, public forms::FormDispatchable<frmSettlementAustralia> {
public:
    frmSettlementAustralia();
    ~frmSettlementAustralia() override;
    // SettleTransactions; other names go to the form's own face.
    static const com::MemberTable& Members();

    // The button: the control's dialog properties, then DoDisplaySettlement.
    // A run-time error shows the error box and ends it.
    void SettleTransactions();
    void VxQuillet_PrintReceiptEvent(const std::string& ReceiptType);
    void VxQuillet_DisplaySettlementEvent();
    // Prints the queued receipts, oldest first.
    void Timer1_Timer();
    // `strRct` on register printer 1 and 2 as the register's options
    // Printer1 and Printer2 say: OPOS printers through PrintRct_1 and
    // PrintRct_2, Windows printers on the Windows default printer. A blank
    // text prints nothing. Raises what the printer objects raise.
    void Print_Merrow_SettlementRct(const std::string& strRct);

    forms::Frame Frame1{this, "Frame1"};
    forms::CommandButton cmdSettleTransactions{this, "cmdSettleTransactions"};
    forms::Timer Timer1{this, "Timer1"};
    forms::ActiveXHost VxQuillet{this, "VxQuillet", kQuilletProgId};

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    // Prints and drops the queued receipts; a receipt that fails is
    // reported under `procedure` and the next one still prints.
    void PrintQueued(const char* procedure);
    com::WithEvents mQuilletEvents;
};

// The receipts the control handed over and not yet printed, oldest first.
// Module scope: it outlives the screen.
extern std::deque<std::string> gstrAUSSettlementRct;

} // namespace vx::eft
