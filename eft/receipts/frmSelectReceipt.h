// frmSelectReceipt.h - the journal's receipt list: the sales of the range
// in gudtDateRange, from which the operator picks the one the journal
// viewer shows.
//
// Exports: frmSelectReceipt.
//
// Model. Each display loads the dialog afresh: it runs the prepared command
// gcmdSelectTransactionPOS2009 (VUR 2009) or gcmdSelectTransaction with the
// range's two days and binds the result to grdReceipt, whose first column
// is the sale's key. OK, Enter or a double click on a sale takes the
// selected row's key and unloads; Cancel gives 0. A failing query shows the
// error box and leaves the list empty.
#pragma once

#include <cstdint>

#include "eft/console/ctlList.h"
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

namespace vx::eft {

class frmSelectReceipt : public forms::Form {
public:
    frmSelectReceipt();

    forms::Elastic EstMain{this, "EstMain"};
    ctlList grdReceipt{this, "grdReceipt"};
    forms::Elastic ElasticOne3{this, "ElasticOne3"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    // The key of the chosen sale (the classic TransactionNumber, the VUR
    // 2009 transaction ID); 0 after Cancel or when nothing was chosen.
    std::int32_t TransactionNumber() const { return mlngTransactionNumber_; }
    // Hides the OK button.
    void Wizard();

protected:
    void Design() override;
    // Translates the captions (91 without the translation object), then
    // fills the list.
    void Form_Load() override;

private:
    void FillList();
    void cmdOK_Click();
    void cmdCancel_Click();
    void grdReceipt_ShowRecord();

    std::int32_t mlngTransactionNumber_ = 0;
};

} // namespace vx::eft
