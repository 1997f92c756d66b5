// frmUKUpdateChangedTenders.cpp - the changed-tenders window and its button's
// hook class (see frmUKUpdateChangedTenders.h).
#include "eft/uk_screen/frmUKUpdateChangedTenders.h"

#include <cmath>

#include "eft/EftModule.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/ado/Command.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using com::ArgType;

// Entry col - 1 heads grid column col, since hidden column 0 carries the row's ID.
// UpdateVxEFT_ChangedTenders reads its cells by these same positions, so this order, the query's
// columns and those reads must change together.
constexpr const char* kHeaders[] = {"Batch Number", "Transaction Number ", "Tender Id", "Tender Description",
                                    "Amount"};

com::ClassInfo Describe() {
    return com::DescribeClass<clsShowUKChangedTender>(
        EftRegistration(kShowUKChangedTenderProgId, "{6F3B2A9E-41C7-4D0B-9E58-2C7A1D4E8B36}"));
}

// Binds `values` to the parameters of `command` in order and runs it.
vb::Ref<ado::Recordset> Run(const vb::Ref<ado::Command>& command, std::initializer_list<vb::Variant> values) {
    // A command that was never prepared raises 91, so the calling row fails and is rolled back.
    if (!command) vb::Raise(91);
    std::int32_t index = 0;
    // Binding goes by position alone: six values fill items 0 to 5. Each caller's list must
    // therefore follow the parameter order of its command.
    for (const vb::Variant& value : values) command->Parameters()->Item(vb::Variant(index++))->SetValue(value);
    return command->Execute();
}

} // namespace

VX_EFT_CLASS(Describe);

frmUKUpdateChangedTenders::frmUKUpdateChangedTenders() : forms::Form("frmUKUpdateChangedTenders") {}

void frmUKUpdateChangedTenders::Design() {
    Caption("Update Changed Tenders");
    Move(0, 0, 7380, 4650);
    grdTender.Move(120, 120, 7000, 3300);
    cmdok.Caption("&OK");
    cmdok.Move(4560, 3600, 1215, 495);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(5905, 3600, 1215, 495);
    // The update runs before the unload because it reads its rows from the grid. It handles its
    // own VbError, so the window closes after a failed row too.
    cmdok.Click = [this] {
        UpdateVxEFT_ChangedTenders();
        forms::Unload(*this);
    };
    cmdCancel.Click = [this] { forms::Unload(*this); };
}

void frmUKUpdateChangedTenders::Form_Load() { LoadChangedTenderGrid(); }

void frmUKUpdateChangedTenders::Form_Resize() { SetColumnWidths(); }

void frmUKUpdateChangedTenders::SetColumnWidths() {
    // A grid 7000 wide gives each of the five visible columns 1400.
    const int width = static_cast<int>(std::lround(grdTender.Width() / 5.0));
    for (int col = 1; col <= 5 && col < grdTender.Cols(); ++col) grdTender.ColWidth(col, width);
}

void frmUKUpdateChangedTenders::LoadChangedTenderGrid() {
    try {
        // A start that answers false leaves the grid untouched, with no message from here.
        if (!gobjDatabase && !InitialiseObject()) return;
        if (!gobjDatabase || !gobjSQL) vb::Raise(91);
        const vb::Ref<ado::Recordset> rows = gobjDatabase->GetRecordset(gobjSQL->GetChangedTenderDetails());
        // Columns as the result gives them, from column 0 (no fixed column).
        grdTender.FixedRows(1);
        grdTender.FixedCols(0);
        grdTender.DataSource(vb::ObjectRef(rows));
        // One header row, one row per changed tender, never fewer than two.
        const int records = rows ? vb::CLng(vb::Variant(rows->RecordCount())) : 0;
        // Three records give four rows. No records give two, the header and a blank row, which the
        // update skips because its batch cell is empty.
        grdTender.Rows(std::max(2, records + 1));
        grdTender.ColHidden(0, true);
        SetColumnWidths();
        for (int col = 1; col <= 5 && col < grdTender.Cols(); ++col) grdTender.TextMatrix(0, col, kHeaders[col - 1]);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmUKUpdateChangedTenders::UpdateVxEFT_ChangedTenders() {
    std::int32_t cashTender = 0;
    // True only between a successful BeginTrans and a successful CommitTrans, so the handler rolls
    // back a failed commit but not an error met while reading the next row's cells.
    bool open = false;
    try {
        if (!gobjDatabase) vb::Raise(91);
        for (int row = 1; row < grdTender.Rows(); ++row) {
            if (vb::Trim(grdTender.TextMatrix(row, 1)).empty()) continue;
            const vb::Variant batch = vb::Variant(grdTender.TextMatrix(row, 1));
            const vb::Variant transaction = vb::Variant(grdTender.TextMatrix(row, 2));
            // The cells are converted before the transaction opens, so text that is no number, or
            // a tender above 32767, raises with nothing to undo.
            const std::int16_t tender = vb::CInt(vb::Variant(grdTender.TextMatrix(row, 3)));
            const std::string description = grdTender.TextMatrix(row, 4);
            const vb::Currency amount = vb::CCur(vb::Variant(grdTender.TextMatrix(row, 5)));
            const std::int32_t id = vb::CLng(vb::Variant(grdTender.TextMatrix(row, 0)));

            gobjDatabase->BeginTrans();
            open = true;
            Run(gcmdUpdateChangedTenderId, {vb::Variant(tender), vb::Variant(description), transaction, vb::Variant(amount)});
            // For an amount of 25.00 the new tender is passed 1, 25.00, 25.00 and 0, and the cash
            // tender below -1, -25.00, -25.00 and 0, so the two calls cancel out across the batch.
            Run(gcmdUpdateTenderTotals, {vb::Variant(1), vb::Variant(amount), vb::Variant(amount),
                                         vb::Variant(vb::Currency()), batch, vb::Variant(tender)});
            const vb::Ref<ado::Recordset> cash = Run(gcmdGetCashTenderID, {});
            if (cash && !cash->EOF()) cashTender = vb::CLng(cash->Field(vb::Variant(0)));
            if (cash) cash->Close();
            Run(gcmdUpdateTenderTotals, {vb::Variant(-1), vb::Variant(vb::Currency() - amount), vb::Variant(vb::Currency() - amount),
                                         vb::Variant(vb::Currency()), batch, vb::Variant(cashTender)});
            // Marking the row inside the same transaction keeps mark and totals in step: a
            // rollback undoes both.
            Run(gcmdUpdateUpdatedChTender, {vb::Variant(id)});
            gobjDatabase->CommitTrans();
            open = false;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        if (open) {
            try {
                // The rollback has its own try because an error escaping here would skip the
                // unload in the OK handler.
                gobjDatabase->RollbackTrans();
            } catch (const vb::VbError&) {
                // The connection has already given the transaction up.
            }
        }
    }
}

const com::MemberTable& clsShowUKChangedTender::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsShowUKChangedTender>("clsShowUKChangedTender")
            .Method("Process", {com::ByVal(ArgType::Object, "objSession")},
                    [](clsShowUKChangedTender& self, auto a) {
                        // An argument that is no object becomes an empty reference, which Process
                        // answers with False.
                        const vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return vb::Variant(self.Process(session));
                    })
            .Build();
    return table;
}

bool clsShowUKChangedTender::Process(const vb::ObjectRef& objSession) {
    bool result = false;
    try {
        if (!objSession) return false;
        gobjSession = objSession;
        // Set before the window is shown, because loading the grid depends on it. A number beyond
        // 16 bits raises here, giving False.
        gintBatchNumber = vb::CInt(com::GetPath(objSession, "Register.Batch.BatchNumber"));
        // Set ahead of Show, so an error raised by the window is reported but still answers True.
        result = true;
        forms::DefaultInstance<frmUKUpdateChangedTenders>().Show(forms::vbModal);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return result;
}

} // namespace vx::eft
