// frmSelectReceipt.cpp - the journal's receipt list (see frmSelectReceipt.h).
#include "eft/receipts/frmSelectReceipt.h"

#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/receipts/SelectListLayout.h"
#include "eft/receipts/frmDateRange.h"
#include "eft/shared/clsTranslate.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "platform/ado/Parameters.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Lists the sales of the chosen date range and keeps the key of the one picked. Loading sets the
// key to 0 and runs the prepared command with the texts in gudtDateRange, so that range must be
// filled before the dialog is shown. OK or a row's ShowRecord event stores the selected key and
// unloads; the caller reads it afterwards, with 0 meaning no choice.
frmSelectReceipt::frmSelectReceipt() : forms::Form("frmSelectReceipt") {}

void frmSelectReceipt::Design() {
    Caption("Receipt Journals");
    LayOutSelectList(*this, 9000, EstMain, grdReceipt, ElasticOne3, cmdOK, cmdCancel, cmdHelp);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    grdReceipt.ShowRecord = [this] { grdReceipt_ShowRecord(); };
}

void frmSelectReceipt::Form_Load() {
    if (!gobjTranslate) vb::Raise(91);
    gobjTranslate->Translate(*this);
    // Each display chooses afresh: a list without a sale answers 0.
    mlngTransactionNumber_ = 0;
    // Handles its own run-time errors, unlike the translation above, whose error 91 leaves
    // Form_Load.
    FillList();
}

void frmSelectReceipt::FillList() {
    try {
        const vb::Ref<ado::Command>& command = gflagPOS2009 ? gcmdSelectTransactionPOS2009 : gcmdSelectTransaction;
        if (!command) vb::Raise(91);
        // The parameters are found by name, so both commands must have a "From" and a "To".
        command->Parameters()->Item(vb::Variant("From"))->SetValue(vb::Variant(FormatDateTimeText(gudtDateRange.strFrom)));
        command->Parameters()->Item(vb::Variant("To"))->SetValue(vb::Variant(FormatDateTimeText(gudtDateRange.strTo)));
        vb::Ref<ado::Recordset> rs = command->Execute();
        grdReceipt.DataSource(vb::ObjectRef(rs));
        // The key column is there to be read, not seen.
        grdReceipt.grdList().ColHidden(0, true);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSelectReceipt::cmdOK_Click() {
    // Row 0 holds the headings, so two rows mean at least one sale. With fewer, the 0 from
    // Form_Load stays.
    if (grdReceipt.grdList().Rows() >= 2) mlngTransactionNumber_ = grdReceipt.ID();
    forms::Unload(*this);
}

void frmSelectReceipt::cmdCancel_Click() {
    mlngTransactionNumber_ = 0;
    forms::Unload(*this);
}

void frmSelectReceipt::grdReceipt_ShowRecord() {
    try {
        cmdOK_Click();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSelectReceipt::Wizard() { cmdOK.Visible(false); }

} // namespace vx::eft
