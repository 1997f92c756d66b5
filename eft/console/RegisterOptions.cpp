// RegisterOptions.cpp - the per-register options grid: loading, the edit and
// click rules by provider, and the write-back.
#include "eft/console/RegisterOptions.h"

#include <array>
#include <string>

#include "eft/data/PreparedCommands.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

// These indexes follow the column order of the recordset that the grid is bound to, so a change in
// the join's column order has to be matched here. Columns 10 and 11 have no constant because no
// rule singles them out, yet the loops up to kLastOption still lay them out and save them.
constexpr int kDescription = 0, kID = 1, kMOTS = 2, kPCR = 3, kAPR = 4, kMCR = 5, kAVS = 6, kCV2 = 7,
              kTouchScreen = 8, kCCSCNP = 9, kEComm = 12;
// Bounds the layout loop and the save loop. kOptionColumns needs one name for each column from
// kMOTS to here, 12 - 2 + 1 = 11, because the save indexes it with col - kMOTS.
constexpr int kLastOption = 12;
constexpr std::int32_t kTicked = -1;

// The option columns by grid column, 2 to 12.
constexpr std::array<const char*, 11> kOptionColumns = {"MOTS", "PCR", "APR", "MCR", "AVS", "CV2",
                                                         "TouchScreen", "CCSCNP", "Printer1", "Printer2", "EComm"};

// Read afresh at each call, so the edit and click rules follow a changed provider at once, while
// the hidden columns and colours stay as the last load left them.
std::int32_t Provider() { return gLocalSettings.gintProgramActivateValue; }

// A cell's whole-number value: an empty cell is 0, a check cell's text
// "True" is ticked; anything else must be a number.
std::int32_t CellValue(const forms::Grid& grid, int row, int col) {
    // Only -1 counts as ticked: a cell with the text "1" yields 1, which the callers' comparisons
    // with kTicked treat as unticked, though the save still writes the 1.
    const std::string text = grid.TextMatrix(row, col);
    if (text.empty()) return 0;
    if (text == "True" || text == "true") return kTicked;
    if (text == "False" || text == "false") return 0;
    return vb::CLng(vb::Variant(text));
}

// The parameter is found by name, so the order in which the command declares its parameters does
// not matter.
void SetValue(ado::Command& command, const char* name, std::int32_t value) {
    command.Parameters()->Item(vb::Variant(name))->SetValue(vb::Variant(value));
}

// The columns that cannot be changed for the provider (the UK modes 2, 3,
// 4 and 12 are decided by the caller).
bool LockedFor(std::int32_t provider, int col) {
    // Providers without a case lock nothing. The description column is not listed for any provider
    // because BeforeEdit refuses it before asking here.
    auto in = [col](std::initializer_list<int> cols) {
        for (int c : cols) {
            if (c == col) return true;
        }
        return false;
    };
    switch (provider) {
    case 1: return in({kAVS, kCCSCNP, kEComm});
    case 5:
    case 6: return in({kPCR, kAVS, kCV2, kEComm});
    case 7: return in({kAVS, kCV2, kCCSCNP, kEComm});
    case 10: return in({kMOTS, kAVS, kCV2, kTouchScreen, kCCSCNP, kEComm});
    case 11: return in({kPCR, kAVS, kTouchScreen, kCCSCNP, kEComm});
    case 13: return in({kMOTS, kPCR, kAVS, kCV2, kTouchScreen, kCCSCNP, kEComm});
    default: return false;
    }
}

} // namespace

RegisterOptions::RegisterOptions(forms::Grid& grdOptions, forms::Label& lblLegendAPR, forms::Label& lblLegendCCSCNP)
    : grid_(grdOptions), legendAPR_(lblLegendAPR), legendCCSCNP_(lblLegendCCSCNP) {
    // Both hooks hold this object's address, so the object must stay alive while the grid can
    // raise these events.
    grid_.BeforeEdit = [this](int row, int col, int& cancel) { BeforeEdit(row, col, cancel); };
    grid_.Click = [this] { Click(); };
}

bool RegisterOptions::LoadRegisterOptionsGrid() {
    try {
        // Error 91 is Visual Basic's "object variable not set". Raised inside the try, it ends in
        // the same error box as a failing query.
        if (!gobjDatabase || !gobjSQL) vb::Raise(91);
        const vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetConfigurationJoin());
        const int records = rs->RecordCount();
        const int fields = rs->Fields()->Count();
        grid_.Rows(records);
        // Without records the grid has no row that could be fixed, hence the 0. After the binding
        // the grid gets one row more for the headings: 3 registers give 4 rows, with the heading
        // in row 0 and the data in rows 1 to 3.
        grid_.FixedRows(records > 0 ? 1 : 0);
        grid_.FixedCols(0);
        grid_.Store(88, vb::Variant(true));
        grid_.Store(71, vb::Variant(std::int32_t{2}));
        grid_.Store(98, vb::Variant(std::int32_t{0}));
        grid_.DataSource(rs);
        grid_.ColHidden(kID, true);
        grid_.Rows(records + 1);
        grid_.FixedRows(1);
        grid_.Cols(fields);
        grid_.Editable(forms::flexEDKbdMouse);

        grid_.ColWidth(kDescription, 1350);
        for (int col = kMOTS; col <= kLastOption; ++col) {
            grid_.ColWidth(col, 850);
            grid_.ColDataType(col, forms::flexDTBoolean);
        }
        // Has to come after the loop, which sets every option column to 850.
        grid_.ColWidth(kTouchScreen, 1100);

        const std::int32_t provider = Provider();
        // APR and MCR are shown for provider 1 only, and CCSCNP for the others only; the legend
        // lines are changed to match.
        if (provider != 1) {
            grid_.ColHidden(kAPR, true);
            grid_.ColHidden(kMCR, true);
            legendAPR_.Visible(false);
            legendCCSCNP_.Caption("CCSCNP - Print CC Receipt when Customer is not present");
        } else {
            grid_.ColHidden(kCCSCNP, true);
        }

        const int last = grid_.Rows() - 1;
        // With no registers only the heading row exists, and the ranges from row 1 to last would
        // be empty.
        if (last >= 1) {
            grid_.Row(1);
            grid_.Col(kMOTS);
            grid_.CellBackColor(1, kID, last, kID, kRegisterOptionsGrey);
            // The colours are only a hint; BeforeEdit decides what can be changed. For 5 and 6 the
            // range runs over columns 3 to 7, which takes in APR and MCR, already hidden for these
            // providers.
            switch (provider) {
            case 1: grid_.CellBackColor(1, kAVS, last, kAVS, kRegisterOptionsGrey); break;
            case 5:
            case 6: grid_.CellBackColor(1, kPCR, last, kCV2, kRegisterOptionsGrey); break;
            case 7: grid_.CellBackColor(1, kAVS, last, kCV2, kRegisterOptionsGrey); break;
            default: grid_.CellBackColor(1, kAVS, last, kAVS, kRegisterOptionsWhite); break;
            }
            grid_.CellBackColor(1, kDescription, last, kDescription, kRegisterOptionsGrey);
            grid_.Row(1);
            grid_.Col(kMOTS);
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool RegisterOptions::AnyMotsUnticked() const {
    // Looks at all registers, not just the row being edited. Without data rows the answer is
    // false.
    for (int row = grid_.FixedRows(); row < grid_.Rows(); ++row) {
        if (CellValue(grid_, row, kMOTS) != kTicked) return true;
    }
    return false;
}

void RegisterOptions::BeforeEdit(int row, int col, int& cancel) {
    (void)row;
    if (col == kDescription) {
        msgResponse("Please Use RMS Manager > Database > Registers ; To change name of Register", 0);
        cancel = 1;
        return;
    }
    const std::int32_t provider = Provider();
    // The rules only ever set cancel to 1 and never clear it, so a refusal already in place
    // stands.
    switch (provider) {
    case 2:
    case 3:
    case 4:
    case 12:
        // One unticked register blocks the column for all: with MOTS at -1, -1 and 0 in three
        // rows, CCSCNP cannot be edited in any of them.
        if (col == kCCSCNP && AnyMotsUnticked()) cancel = 1;
        if (col == kEComm && provider != 12) cancel = 1;
        break;
    default:
        if (LockedFor(provider, col)) cancel = 1;
        break;
    }
}

void RegisterOptions::Click() {
    const int row = grid_.Row();
    // Clicks on the heading row or on another column change nothing.
    if (grid_.Col() != kMOTS || row < grid_.FixedRows()) return;
    const std::string mots = grid_.TextMatrix(row, kMOTS);
    switch (Provider()) {
    case 5:
    case 6:
    case 12:
        // For 5 and 6 the operator cannot edit AVS and CV2, so this copy is how a click changes
        // them. For 12 they stay editable and can be set apart from MOTS until its next click.
        grid_.TextMatrix(row, kAVS, mots);
        grid_.TextMatrix(row, kCV2, mots);
        // Unticking MOTS clears CCSCNP in the same row; ticking it leaves CCSCNP as it was.
        if (CellValue(grid_, row, kMOTS) != kTicked) grid_.TextMatrix(row, kCCSCNP, "0");
        break;
    case 11: grid_.TextMatrix(row, kCV2, mots); break;
    default: break;
    }
}

bool RegisterOptions::SaveVxEFT_Configuration() {
    try {
        // Checked before the loop, so a missing command or connection fails the save before any
        // row is written.
        if (!gcmdUpdateVxEFT_Configuration || !gcmdInsertVxEFT_Configuration) vb::Raise(91);
        ado::Command& update = *gcmdUpdateVxEFT_Configuration;
        ado::Command& insert = *gcmdInsertVxEFT_Configuration;
        if (!gobjDatabase || !gobjDatabase->Connection()) vb::Raise(91);
        const vb::Ref<ado::Connection> connection = gobjDatabase->Connection();
        for (int row = grid_.FixedRows(); row < grid_.Rows(); ++row) {
            const std::int32_t registerId = CellValue(grid_, row, kID);
            const bool motsTicked = CellValue(grid_, row, kMOTS) == kTicked;
            for (int col = kMOTS; col <= kLastOption; ++col) {
                const std::int32_t value = CellValue(grid_, row, col);
                const char* name = kOptionColumns[static_cast<std::size_t>(col - kMOTS)];
                // Reads as (CCSCNP and MOTS unticked) ? 0 : value. A row with MOTS 0 and CCSCNP -1
                // therefore updates CCSCNP to 0.
                SetValue(update, name, col == kCCSCNP && !motsTicked ? 0 : value);
                SetValue(insert, name, value);
            }
            // The two commands are reused for every row, so each pass has to set all their
            // parameters, or a value of the previous register would be written again.
            SetValue(update, "RegisterID", registerId);
            SetValue(insert, "RegisterID", registerId);
            // The update and the insert it may call for are one write of
            // the store: a till set up meanwhile would otherwise add its
            // register's row between them, and the register have two.
            connection->BeginTrans();
            try {
                std::int64_t affected = 0;
                update.Execute(&affected);
                // No row changed means that the register has no options row yet, so one is
                // inserted.
                if (affected == 0) insert.Execute();
            } catch (...) {
                // Undoes this register's write only, as earlier rows are already committed. The
                // rethrow takes a run-time error to the outer handler, which reports it and ends
                // the save; other exceptions pass on to the caller.
                connection->RollbackTrans();
                throw;
            }
            connection->CommitTrans();
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

} // namespace vx::eft
