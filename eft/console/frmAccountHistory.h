// frmAccountHistory.h - the account-history pick list ("EFT.frmAccountHistory",
// "Select Credit Card"): the cards the sale's customer paid with before, for
// a refund that is not a recalled transaction.
//
// Exports: frmAccountHistory, kAccountHistoryWindowProgId.
//
// Model. The US exchange that prepares the refund lists the customer's rows
// of VxEFT_AccountHistory (AccountNumber, ExpiryDate, both coded) and, when
// there are any, calls ShowAccountNumbers with them and shows the window
// modally. The list (ctlList) keeps the account numbers hidden and shows the
// expiry dates, decoded for the cashier; its grid's settings 88 (True) and
// 61 (1) are stored. OK, or a row chosen with Enter or a double click, hands
// the current row's account number and expiry date, decoded, to the active
// provider's exchange (ICVerify for ProgramActivate 9, else PC Charge) as its
// original card, and closes; with an empty list it hands nothing. Cancel
// empties that exchange's current card number and expiry date and closes.
// The coded account numbers in the list's identifier column give it no
// identifier, so moving through the rows raises nothing. Help does nothing.
//
// Failures: a run-time error of a handler shows the error box (no procedure
// name, statement 0) and the window stays open.
#pragma once

#include "eft/console/ctlList.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/Object.h"

namespace vx::eft {

inline constexpr const char* kAccountHistoryWindowProgId = "EFT.frmAccountHistory";

class frmAccountHistory : public forms::Form, public forms::FormDispatchable<frmAccountHistory> {
public:
    frmAccountHistory() : forms::Form("frmAccountHistory") {}

    // The automation interface: ShowAccountNumbers; other names go to the
    // form.
    static const com::MemberTable& Members();

    forms::Elastic ElasticOne1{this, "ElasticOne1"};
    forms::Elastic ElasticOne2{this, "ElasticOne2"};
    ctlList grdAccounts{this, "grdAccounts"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

    // Lists the rows of `rs` (AccountNumber, ExpiryDate), the expiry dates
    // decoded and shown, the account numbers hidden.
    void ShowAccountNumbers(const vb::ObjectRef& rs);

protected:
    void Design() override;
    void Form_Load() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
};

} // namespace vx::eft
