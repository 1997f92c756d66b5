// frmSelectBatch.h - the batch list of the journal viewer, which in its
// second mode lists the host's gift-voucher items for the console's local
// settings.
//
// Exports: frmSelectBatch.
//
// Model. Each display loads the dialog afresh and fills grdBatches through
// gobjDatabase: SelectBatch in batch mode, selectItem (items of type 7) in
// gift-voucher mode, whose caption is "Select Gift voucher Item". OK, Enter
// or a double click on a row takes the selected row's key (and in
// gift-voucher mode its Description) and unloads. Cancel unloads; in
// gift-voucher mode it clears the key and the description, in batch mode the
// key keeps its earlier value. GiftCardMode, the key and the description
// last from one display to the next.
#pragma once

#include <cstdint>
#include <string>

#include "eft/console/ctlList.h"
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

namespace vx::eft {

class frmSelectBatch : public forms::Form {
public:
    frmSelectBatch();

    forms::Elastic EstMain{this, "EstMain"};
    ctlList grdBatches{this, "grdBatches"};
    forms::Elastic ElasticOne3{this, "ElasticOne3"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    // False: the batch list; true: the gift-voucher items.
    bool GiftCardMode = false;

    // The chosen key: a batch number, or an item ID in gift-voucher mode.
    std::int32_t BatchNumber() const { return mlngBatchNumber_; }
    // The chosen item's description (gift-voucher mode only).
    const std::string& GiftCardDesc() const { return mstrGiftCardDesc_; }
    // Hides the OK button.
    void Wizard();

protected:
    void Design() override;
    // Fills the list, then translates the captions (91 without the
    // translation object).
    void Form_Load() override;

private:
    void FillList();
    void cmdOK_Click();
    void cmdCancel_Click();
    void grdBatches_ShowRecord();

    std::int32_t mlngBatchNumber_ = 0;
    std::string mstrGiftCardDesc_;
};

} // namespace vx::eft
