// frmSADrovanConfiguration.cpp - the South-African settings window (see
// frmSADrovanConfiguration.h).
#include "eft/south_africa/frmSADrovanConfiguration.h"

#include "eft/EftModule.h"

#include "eft/data/PreparedCommands.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsRegistry.h"
#include "eft/south_africa/clsSADrovanConfig.h"
#include "eft/south_africa/clsSADrovanExch.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Lets the user change the provider's switches and its list of budget periods, and writes them to
// the exchange object's document, the database and the registry. Form_Load fills the controls; the
// grid handlers then keep an open row at the end and refuse zero or repeated periods as they are
// typed. cmdok_Click saves the switches first, then the periods through SaveVxEFT_BudgetPeriod,
// which reports back in m_blnPeriodsSaved, and the registry value last. Grid row 0 is the heading,
// so periods start at row 1.
constexpr std::int32_t kLocalMachine = 2;
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr int kTypeColumn = 0;
constexpr int kKeyColumn = 1;
constexpr int kPeriodColumn = 2;

bool IsNumber(const std::string& text) { return vb::IsNumeric(vb::Variant(text)); }

// A cell's period: its number, 0 for a cell that holds none.
double Period(const std::string& text) { return IsNumber(text) ? vb::CDbl(vb::Variant(text)) : 0; }

std::int32_t Number(const std::string& text) { return vb::CLng(vb::Variant(text)); }

// Read by name through late binding, so the name must match a member of the configuration object.
std::int16_t SwitchOf(const char* name) { return vb::CInt(com::Get(gobjDrovanConfig, name)); }

} // namespace

namespace {
com::ClassInfo DescribefrmSADrovanConfiguration() { return DescribeForm<frmSADrovanConfiguration>(kSADrovanConfigurationProgId, "{d75442ed-a1d5-45ca-8c4f-72133e6d62e0}"); }
} // namespace

VX_EFT_CLASS(DescribefrmSADrovanConfiguration);

frmSADrovanConfiguration::frmSADrovanConfiguration() : forms::Form("frmSADrovanConfiguration") {}

const com::MemberTable& frmSADrovanConfiguration::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmSADrovanConfiguration>("frmSADrovanConfiguration").Build();
    return table;
}

void frmSADrovanConfiguration::Design() {
    Caption("Drovan Configuration");
    Move(0, 0, 5355, 5295);
    Frame2.Move(120, 60, 5055, 4095);
    chkGCOnly.Caption("Enable Gift Card Only For Manual Transaction");
    chkGCOnly.Move(240, 240, 4695, 315);
    chkEnablePreAuthCode.Caption("Enable Preauthorisation Code");
    chkEnablePreAuthCode.Move(240, 600, 4695, 315);
    chkEnableBudgetPeriod.Caption("Enable Budget Period");
    chkEnableBudgetPeriod.Move(240, 960, 4695, 315);
    lblLegend.Caption("Enter Budget Period ");
    lblLegend.Move(240, 1380, 2535, 255);
    grdBudgetPeriod.Move(240, 1680, 2775, 2295);
    // With no fixed columns, it is the BeforeEdit handler that keeps the key column from being
    // edited.
    grdBudgetPeriod.FixedCols(0);
    grdBudgetPeriod.Editable(forms::flexEDKbdMouse);
    grdBudgetPeriod.Enabled(false);
    for (forms::Control* c : {static_cast<forms::Control*>(&chkGCOnly), static_cast<forms::Control*>(&chkEnablePreAuthCode),
                              static_cast<forms::Control*>(&chkEnableBudgetPeriod),
                              static_cast<forms::Control*>(&lblLegend), static_cast<forms::Control*>(&grdBudgetPeriod)})
        c->Container(&Frame2);
    cmdok.Caption("&OK");
    cmdok.Move(1320, 4320, 1215, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(2640, 4320, 1215, 375);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(3960, 4320, 1215, 375);
    chkEnableBudgetPeriod.Click = [this] { chkEnableBudgetPeriod_Click(); };
    grdBudgetPeriod.BeforeEdit = [this](int row, int col, int& cancel) { grdBudgetPeriod_BeforeEdit(row, col, cancel); };
    grdBudgetPeriod.AfterEdit = [this](int row, int col) { grdBudgetPeriod_AfterEdit(row, col); };
    cmdok.Click = [this] { cmdok_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmSADrovanConfiguration::Form_Load() {
    try {
        m_blnPeriodsSaved = false;
        // While this is on, a Click caused by setting the check box enables the grid but does not
        // select a cell in it.
        m_blnLoading = true;
        // The console of another provider has no South-African objects: the
        // window makes them, the record loaded, as the start-up does in
        // mode 11.
        if (!gobjDrovanConfig) {
            gobjDrovanConfig = com::CreateObject(kSADrovanConfigProgId);
            // Marked before Load runs, so that Form_Unload lets the object go even when loading
            // the record fails.
            madeConfig_ = true;
            com::Call(gobjDrovanConfig, "Load");
        }
        if (!gobjDrovanExch) {
            gobjDrovanExch = com::CreateObject(kSADrovanExchProgId);
            madeExchange_ = true;
        }
        chkEnableBudgetPeriod.Value(SwitchOf("EnableBudgetPeriod") == 1 ? 1 : 0);
        chkEnablePreAuthCode.Value(SwitchOf("EnablePreAuthCode") == 1 ? 1 : 0);
        const std::string manual = vb::Trim(gLocalSettings.gstrGCManual);
        // Blank text is caught before CInt, which needs a number, and shows as unchecked.
        chkGCOnly.Value(manual.empty() ? 0 : vb::CInt(vb::Variant(manual)));

        if (!gobjDatabase || !gobjSQL) vb::Raise(91);
        vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetBudgetPeriod());
        const int count = rs ? static_cast<int>(rs->RecordCount()) : 0;
        if (rs) grdBudgetPeriod.DataSource(vb::ObjectRef(rs));
        // One row more than there are periods, for the heading: three periods give four rows.
        // Without periods there are two, the heading and a blank row to type into.
        grdBudgetPeriod.Rows(count > 0 ? count + 1 : 2);
        grdBudgetPeriod.ColHidden(kTypeColumn, true);
        grdBudgetPeriod.ColWidth(kKeyColumn, 1200);
        grdBudgetPeriod.ColWidth(kPeriodColumn, 1250);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    // Stands after the try block so that a failed load clears it too.
    m_blnLoading = false;
}

void frmSADrovanConfiguration::Form_Unload(int& /*Cancel*/) {
    // Objects that existed before the window opened are left alone, as others still use them.
    // Clearing the marks keeps a later unload from dropping an object this window did not make.
    if (madeExchange_) gobjDrovanExch = nullptr;
    if (madeConfig_) gobjDrovanConfig = nullptr;
    madeExchange_ = false;
    madeConfig_ = false;
}

void frmSADrovanConfiguration::chkEnableBudgetPeriod_Click() {
    if (chkEnableBudgetPeriod.Value() == 1) {
        grdBudgetPeriod.Enabled(true);
        if (!m_blnLoading) {
            // A control cannot take the focus before its window is shown, hence the Visible test.
            if (Visible()) grdBudgetPeriod.SetFocus();
            grdBudgetPeriod.Row(1);
            grdBudgetPeriod.Col(kPeriodColumn);
        }
    } else {
        grdBudgetPeriod.Enabled(false);
        if (Visible()) chkEnablePreAuthCode.SetFocus();
    }
}

// With four rows, last is 3; a period of 12 there raises the count to 5, and the new row 4 gets
// key 4. The key is the row number, which relies on the stored keys running 1, 2, 3 in row order.
// Calling this again adds nothing, because the new last row is blank.
void frmSADrovanConfiguration::AppendRowAfterPeriod() {
    const int last = grdBudgetPeriod.Rows() - 1;
    const std::string period = grdBudgetPeriod.TextMatrix(last, kPeriodColumn);
    if (!IsNumber(period) || Period(period) < 1) return;
    grdBudgetPeriod.Rows(last + 2);
    grdBudgetPeriod.TextMatrix(last + 1, kTypeColumn, std::to_string(gLocalSettings.gintProgramActivateValue));
    grdBudgetPeriod.TextMatrix(last + 1, kKeyColumn, std::to_string(last + 1));
}

void frmSADrovanConfiguration::grdBudgetPeriod_BeforeEdit(int /*Row*/, int Col, int& Cancel) {
    if (Col == kKeyColumn) {
        Cancel = 1;
        return;
    }
    // Stored periods are loaded without an open row after them, so starting to edit the last one
    // adds it here.
    if (grdBudgetPeriod.Row() == grdBudgetPeriod.Rows() - 1) AppendRowAfterPeriod();
    // In an empty table row 1 has neither type nor key, and SaveVxEFT_BudgetPeriod converts both
    // to numbers.
    if (grdBudgetPeriod.Col() == kPeriodColumn && grdBudgetPeriod.Row() == 1) {
        // The first period is always the provider's own, key 1.
        grdBudgetPeriod.TextMatrix(1, kTypeColumn, "11");
        grdBudgetPeriod.TextMatrix(1, kKeyColumn, "1");
    }
}

void frmSADrovanConfiguration::grdBudgetPeriod_AfterEdit(int Row, int /*Col*/) {
    // Text that is no number becomes 0, which the check below refuses: "abc" turns into "0",
    // brings up the message and leaves the cell blank.
    if (!IsNumber(grdBudgetPeriod.TextMatrix(Row, kPeriodColumn))) grdBudgetPeriod.TextMatrix(Row, kPeriodColumn, "0");
    AppendRowAfterPeriod();
    if (grdBudgetPeriod.Col() != kPeriodColumn) return;
    const int current = grdBudgetPeriod.Row();
    const std::string text = grdBudgetPeriod.TextMatrix(current, kPeriodColumn);
    const double period = Period(text);
    for (int i = 1; i < grdBudgetPeriod.Rows(); ++i) {
        const std::string other = grdBudgetPeriod.TextMatrix(i, kPeriodColumn);
        // Both cells must hold numbers, so blank rows do not count as repeats. With 6 and 12 in
        // rows 1 and 2, a 12 typed in row 3 passes row 1 and is caught at row 2.
        const bool same = i != current && IsNumber(other) && IsNumber(text) && Period(other) == period;
        // A zero period is refused on the first pass, whatever the other rows hold.
        if (same || period == 0) {
            forms::MsgBox("Pleae enter unique no", forms::vbOKOnly);
            grdBudgetPeriod.TextMatrix(current, kPeriodColumn, "");
            grdBudgetPeriod.Row(current);
            grdBudgetPeriod.Col(kPeriodColumn);
            return;
        }
    }
}

void frmSADrovanConfiguration::cmdok_Click() {
    try {
        // The switches are fields of the C++ class, so the typed object is needed. A null object
        // or one of another class raises error 91 before anything is saved.
        auto* exchange = dynamic_cast<clsSADrovanExch*>(gobjDrovanExch.Get());
        if (!exchange) vb::Raise(91);
        exchange->EnableBudgetPeriod = static_cast<std::int16_t>(chkEnableBudgetPeriod.Value());
        exchange->EnablePreAuthCode = static_cast<std::int16_t>(chkEnablePreAuthCode.Value());
        auto* config = dynamic_cast<clsSADrovanConfig*>(gobjDrovanConfig.Get());
        if (!config) vb::Raise(91);
        // The two fields above must be set before this call, which saves them.
        exchange->SaveConfiguration(config->LoadXML());
        SaveVxEFT_BudgetPeriod();
        // The switches are already saved at this point; stopping here holds back the registry
        // value, the restart message and the closing.
        if (chkEnableBudgetPeriod.Value() == 1 && !m_blnPeriodsSaved) {
            forms::MsgBox("Please Enter Budget Period", forms::vbOKOnly, "Error");
            return;
        }
        gLocalSettings.gstrGCManual = std::to_string(chkGCOnly.Value());
        clsRegistry registry;
        registry.SetValueAndData(kLocalMachine, kAddInKey, "GCManual", gLocalSettings.gstrGCManual);
        msgResponse("Application must be restarted in order for this change to take effect", 0);
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSADrovanConfiguration::SaveVxEFT_BudgetPeriod() {
    try {
        const std::string first = grdBudgetPeriod.TextMatrix(1, kPeriodColumn);
        // Row 1 decides for the whole grid: without a period there, the rows below are not stored
        // either, and m_blnPeriodsSaved stays as it was.
        if (vb::Trim(first).empty() || Period(first) == 0) return;
        if (!gcmdUpdateBudgetPeriod || !gcmdInsertBudgetPeriod) vb::Raise(91);
        ado::Command& update = *gcmdUpdateBudgetPeriod;
        ado::Command& insert = *gcmdInsertBudgetPeriod;
        // Parameters are set by name, so the two commands need not list them in the same order.
        auto set = [](ado::Command& command, const char* name, std::int32_t value) {
            command.Parameters()->Item(vb::Variant(name))->SetValue(vb::Variant(value));
        };
        for (int i = 1; i < grdBudgetPeriod.Rows(); ++i) {
            // The row kept open for the next period holds none: it is no
            // period to store.
            const std::string period = grdBudgetPeriod.TextMatrix(i, kPeriodColumn);
            if (vb::Trim(period).empty()) continue;
            const std::int32_t type = Number(grdBudgetPeriod.TextMatrix(i, kTypeColumn));
            const std::int32_t key = Number(grdBudgetPeriod.TextMatrix(i, kKeyColumn));
            const std::int32_t value = Number(period);
            set(update, "EFTType", type);
            set(update, "BudgetPeriod", value);
            set(update, "BGID", key);
            std::int64_t changed = 0;
            // The count of changed rows tells a stored key from a new one: for key 3 with period
            // 24, a count of 1 ends the row's work, while 0 leads to the insert.
            update.Execute(&changed);
            if (changed != 0) continue;
            set(insert, "EFTType", type);
            set(insert, "BGID", key);
            set(insert, "BudgetPeriod", value);
            insert.Execute();
        }
        // Reached only when the loop has gone through the whole grid; an error in a row jumps past
        // it.
        m_blnPeriodsSaved = true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// What was typed lives only in the controls until OK, so closing the window is enough to drop it.
void frmSADrovanConfiguration::cmdCancel_Click() { forms::Unload(*this); }

} // namespace vx::eft
