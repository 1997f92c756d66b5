// frmSelectBatch.cpp - the batch and gift-voucher item list (see
// frmSelectBatch.h).
#include "eft/receipts/frmSelectBatch.h"

#include "eft/console/modGiftVoucherPicker.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/receipts/SelectListLayout.h"
#include "eft/shared/clsTranslate.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The grid column of the item's Description in gift-voucher mode.
constexpr int kDescriptionColumn = 2;

// The console's gift-voucher picker: the shared picker in gift-voucher mode,
// set back to the batch list when it closes, so the journal's batch list is
// not left in gift-voucher mode.
std::optional<GiftVoucherChoice> PickGiftVoucherItem() {
    frmSelectBatch& picker = forms::DefaultInstance<frmSelectBatch>();
    picker.GiftCardMode = true;
    try {
        picker.Show(forms::vbModal);
    } catch (...) {
        picker.GiftCardMode = false;
        throw;
    }
    picker.GiftCardMode = false;
    if (picker.BatchNumber() <= 0) return std::nullopt;
    return GiftVoucherChoice{picker.BatchNumber(), picker.GiftCardDesc()};
}

const bool kPickerRegistered = (RegisterGiftVoucherPicker(PickGiftVoucherItem), true);

} // namespace

frmSelectBatch::frmSelectBatch() : forms::Form("frmSelectBatch") {}

void frmSelectBatch::Design() {
    Caption("Select Batch");
    LayOutSelectList(*this, 7200, EstMain, grdBatches, ElasticOne3, cmdOK, cmdCancel, cmdHelp);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    grdBatches.ShowRecord = [this] { grdBatches_ShowRecord(); };
}

void frmSelectBatch::Form_Load() {
    FillList();
    if (!gobjTranslate) vb::Raise(91);
    gobjTranslate->Translate(*this);
}

void frmSelectBatch::FillList() {
    try {
        if (!gobjDatabase || !gobjSQL) vb::Raise(91);
        vb::Ref<ado::Recordset> rs;
        if (GiftCardMode) {
            rs = gobjDatabase->GetRecordset(gobjSQL->selectItem());
            Caption("Select Gift voucher Item");
        } else {
            rs = gobjDatabase->GetRecordset(gobjSQL->SelectBatch());
        }
        grdBatches.DataSource(vb::ObjectRef(rs));
        // The key column is there to be read, not seen.
        grdBatches.grdList().ColHidden(0, true);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSelectBatch::cmdOK_Click() {
    forms::Grid& grid = grdBatches.grdList();
    if (grid.Rows() >= 2) {
        mlngBatchNumber_ = grdBatches.ID();
        if (GiftCardMode && grid.Row() >= 1 && grid.Cols() > kDescriptionColumn) {
            mstrGiftCardDesc_ = grid.TextMatrix(grid.Row(), kDescriptionColumn);
        }
    }
    forms::Unload(*this);
}

void frmSelectBatch::cmdCancel_Click() {
    forms::Unload(*this);
    if (GiftCardMode) {
        mlngBatchNumber_ = 0;
        mstrGiftCardDesc_.clear();
    }
}

void frmSelectBatch::grdBatches_ShowRecord() {
    try {
        cmdOK_Click();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSelectBatch::Wizard() { cmdOK.Visible(false); }

} // namespace vx::eft
