// frmAdministrator.cpp - the administrator window: opening, the choice
// rules, Create and Remove on both host schemas.
#include "eft/console/frmAdministrator.h"

#include <cstdint>
#include <string>
#include <vector>

#include "eft/EftModule.h"
#include "eft/console/frmMain.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/TableChecks.h"
#include "eft/data/TableUpgrades.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/session/modSessionButtons.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsRegistry.h"
#include "platform/ado/Command.h"
#include "platform/ado/Parameters.h"
#include "platform/vb/VbError.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {
namespace {

// Creates or removes the add-in's database tables and its hook entries in the host's registry.
// Create makes the tables, adds the column groups found missing, writes the hooks unless
// gflagPOS2009 is set, then checks the tables again and loads the register's settings into the
// session. Remove drops the tables and, without that flag, can also take out the buttons and the
// hooks. The steps answer true or false, and a false one ends the run with the earlier steps left
// in place. Session globals such as gstrRegisterNumber and gstrHostRoot keep what the steps find
// after the window has closed.
constexpr int kHelpTopic = 1;
constexpr std::int16_t kHKLM = 2;
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kDozezRoot = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
constexpr const char* kQuickSellRoot = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";
constexpr const char* kRegisterKey = "\\POSUser\\Register";
constexpr const char* kCount = "Count";
// HookPairs joins these names to a hook's values by position, so kBlankHook and the rows of
// kAddInHooks must keep this order: the "0" at index 2 of kBlankHook belongs to Parameter, the one
// at index 3 to HookType.
constexpr const char* kHookValueNames[kHookValueCount] = {"ObjectName", "Description", "Parameter", "HookType",
                                                          "Caption"};
constexpr const char* kBlankHook[kHookValueCount] = {"", "", "0", "0", ""};

constexpr const char* kCompleted = "Task Completed Successfully !";
constexpr const char* kNoRegister = "Please Configure Register to be used, from ZIVA/SMS - Administrator/Manager";
constexpr const char* kInstallFailure = "Install Failure!!!";
constexpr const char* kRemoveFailure =
    "Unable to Remove Modify Receipt Hook Component. Please check if you have administrator rights for this machine!";
constexpr const char* kDropQuestion = "This will delete all the tables used by the program. All existing data "
                                      "would be lost. Do you wish to continue?";

com::ClassInfo Describe() {
    return DescribeForm<frmAdministrator>(kAdministratorProgId, "{c81d4e27-5a3b-4f90-9e6c-2b7f18a0d453}");
}

clsDatabase& Database() {
    // One test covers both the database service and the source of the statement texts; error 91 is
    // Visual Basic's "Object variable not set".
    if (!gobjDatabase || !gobjSQL) vb::Raise(91);
    return *gobjDatabase;
}

clsRegistry& Registry() {
    if (!gobjRegistry) vb::Raise(91);
    return *gobjRegistry;
}

// The host's registry root for the add-in's "Add On Program".
std::string HostRootOf(const std::string& addOnProgram) {
    // Only the exact text "ZIVA" selects the first root; "ZOV" and unknown values alike get
    // kQuickSellRoot.
    return addOnProgram == "ZIVA" ? kDozezRoot : kQuickSellRoot;
}

std::string AddOnProgram() {
    std::string value;
    Registry().GetData(kHKLM, kAddInKey, "Add On Program", value);
    return value;
}

// The five name/value rows of a hook entry.
vb::Variant HookPairs(const char* const (&values)[kHookValueCount]) {
    // Bounds are inclusive, so {0, kHookValueCount - 1} by {0, 1} gives one row for each name,
    // with the name in column 0 and its value in column 1.
    vb::VbArray rows({{0, kHookValueCount - 1}, {0, 1}});
    for (int i = 0; i < kHookValueCount; ++i) {
        rows.At(i, 0) = vb::Variant(kHookValueNames[i]);
        rows.At(i, 1) = vb::Variant(values[i]);
    }
    return vb::Variant(std::move(rows));
}

bool RunTransaction(const std::vector<std::string>& texts) {
    // The texts passed in one call form one transaction and stand or fall together; statements
    // that must survive each other's failure need separate calls.
    std::vector<vb::Variant> items(texts.begin(), texts.end());
    return Database().ExecuteTransaction(vb::VbArray::Of(std::move(items)));
}

// Runs each transaction of `group`; a failed one has been rolled back and
// shown by the database service, and the next still runs.
void AddGroup(ColumnGroup group) {
    for (const auto& transaction : UpgradeTransactions(group)) RunTransaction(transaction);
}

// The later three column steps end on an unexpected failure themselves.
bool AddGroupGuarded(ColumnGroup group) {
    try {
        AddGroup(group);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

void SetParameter(ado::Command& command, const char* name, const vb::Variant& value) {
    command.Parameters()->Item(vb::Variant(name))->SetValue(value);
}

void Execute(const std::string& text) {
    std::int32_t affected = 0;
    Database().Execute(text, affected);
}

// The cast gives null when the console object is not a frmMain, so callers test the pointer before
// using it.
frmMain* MainWindow() { return dynamic_cast<frmMain*>(ConsoleForm("frmMain").Get()); }

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& frmAdministrator::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmAdministrator>("frmAdministrator").Build();
    return table;
}

void frmAdministrator::Design() {
    Caption("Vx EFT - Administrator");
    KeyPreview(true);
    optSetup[0].Caption("&Create");
    optSetup[1].Caption("&Remove");
    lblInstall.Caption("This would create tables and Registry hooks");
    chkTable.Caption("&Drop Tables");
    chkRegistry.Caption("Clear &Registry");
    cmdOK.Caption("&OK");
    cmdOK.Default(true);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Cancel(true);
    cmdHelp.Caption("&Help");
    // The position in this array is the tab index: optSetup[0] gets 0 and cmdHelp 6. The loop's
    // limit of 7 must change with the number of entries. lblInstall is placed separately and gets
    // no tab index.
    forms::Control* order[] = {&optSetup[0], &optSetup[1], &chkTable, &chkRegistry, &cmdOK, &cmdCancel, &cmdHelp};
    for (int i = 0; i < 7; ++i) {
        order[i]->Container(&Frame1);
        order[i]->TabIndex(i);
    }
    lblInstall.Container(&Frame1);
    forms::PlainLayout(*this)
        .Frame(Frame1)
        .Row({&optSetup[0], &optSetup[1]})
        .Line(lblInstall, 4800)
        .Row({&chkTable, &chkRegistry})
        .Buttons({&cmdOK, &cmdCancel, &cmdHelp})
        .End()
        .Apply();
    // The Click handlers are attached further down, so optSetup_Click does not run for this
    // choice. The two check boxes are therefore disabled by hand, as optSetup_Click(0) would leave
    // them.
    optSetup[0].Value(true);
    chkTable.Enabled(false);
    chkRegistry.Enabled(false);
    HelpContextID(kHelpTopic);

    // The index is captured by value, so each button's handler keeps its own number after the loop
    // ends.
    for (int index : optSetup.Indexes()) optSetup[index].Click = [this, index] { optSetup_Click(index); };
    chkTable.Click = [this] { chkBox_Click(); };
    chkRegistry.Click = [this] { chkBox_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { forms::Unload(*this); };
    // Sends the key instead of opening help directly, so the button and F1 take the same path.
    cmdHelp.Click = [] { forms::SendKeys("{F1}"); };
}

void frmAdministrator::Form_Load() {
    try {
        if (gobjTranslate) {
            gobjTranslate->Translate(*this);
            // Set after Translate, so this caption replaces whatever the walk gave the window. The
            // two halves are translated separately and joined here.
            Caption(gobjTranslate->TranslateString("Vx EFT") + " - " + gobjTranslate->TranslateString("Administrator"));
        } else {
            Caption("Vx EFT - Administrator");
        }
        // With gflagPOS2009 set, neither RunCreate nor RunRemove touches the hooks, so the box
        // would have no effect there.
        chkRegistry.Visible(!gflagPOS2009);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmAdministrator::optSetup_Click(int Index) {
    chkTable.Enabled(Index == 1);
    chkRegistry.Enabled(Index == 1);
    lblInstall.Enabled(Index == 0);
    // Each change of choice clears both boxes, so ticks made earlier under Remove do not come back
    // when it is chosen again.
    chkTable.Value(0);
    chkRegistry.Value(0);
    // Set last, so that it overrides what chkBox_Click may have done to OK while the boxes were
    // being cleared. Index 0 enables OK; index 1 leaves it disabled, both boxes being empty, until
    // one is ticked.
    cmdOK.Enabled(Index != 1 || chkTable.Value() == 1 || chkRegistry.Value() == 1);
}

// The boxes are enabled only under Remove, so this rule need not look at the option buttons.
void frmAdministrator::chkBox_Click() { cmdOK.Enabled(chkTable.Value() == 1 || chkRegistry.Value() == 1); }

void frmAdministrator::cmdOK_Click() {
    try {
        // The answers of both runs can be dropped: a false one comes back before the window is
        // unloaded, which leaves it open for another try.
        if (optSetup[0].Value()) {
            RunCreate();
        } else {
            RunRemove();
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

bool frmAdministrator::RunCreate() {
    if (!CreateTables()) return false;
    // The hooks come after the tables because CreateHooks also inserts the first configuration
    // row, which needs its table.
    if (!gflagPOS2009 && !CreateHooks()) return false;
    msgResponse(kCompleted, 0);
    forms::Unload(*this);
    // Must come before PrepareRegisterRows, which returns at once while this flag is false. The
    // status bar is configured last, after the settings have been loaded.
    gflagTablesChecked = CheckTables();
    if (!gflagPOS2009) PrepareRegisterRows();
    if (gflagTablesChecked) {
        if (frmMain* main = MainWindow()) main->ConfigureStatusBar();
    }
    return true;
}

bool frmAdministrator::RunRemove() {
    if (gflagPOS2009) {
        // OK can only be pressed here with "&Drop Tables" checked.
        if (!DropTables()) return false;
    } else {
        if (chkTable.Value() == 1 && msgConfirm(kDropQuestion, 0)) {
            if (!DropTables()) return false;
            if (!RemoveButtons()) return false;
        }
        // RemoveHooks runs only when its box is ticked. If it fails, the run ends before
        // Completed, and tables dropped above stay dropped.
        if (chkRegistry.Value() == 1 && !RemoveHooks()) return false;
    }
    Completed();
    return true;
}

// The end of a successful Remove: the window and the console close.
void frmAdministrator::Completed() {
    msgResponse(kCompleted, 0);
    forms::Unload(*this);
    // The form object can exist without being loaded, hence the second test before unloading it.
    if (frmMain* main = MainWindow(); main && main->IsLoaded()) forms::Unload(*main);
}

bool frmAdministrator::CreateTables() {
    try {
        const clsSQL& sql = *gobjSQL;
        Database();
        // The nine statements share one transaction, so a refused one leaves none of the nine
        // applied.
        RunTransaction({sql.CreateVxEFT_ConfigurationTable(), sql.CreateVxEFT_SettingsTable(),
                        sql.CreateVxEFT_DCCTable(), sql.CreateVxEFT_AccountHistoryTable(),
                        sql.CreateVxEFT_ProjectConfigTable(), sql.CreateVxEFT_MerchantDirectoriesTable(),
                        sql.CreateVxEFT_BudgetPeriodTable(), sql.CreateVxEFT_CorvaneTransTable(),
                        sql.CreateVxEFT_ChangedTenders()});
        // Each group is checked here, not taken from the last table check:
        // that check stops at the first group missing, so an older database
        // lacking several groups would get only the first.
        struct Step {
            bool (*check)();
            bool* missing;
            bool (frmAdministrator::*add)();
        };
        // Each row ties a check to the flag it reports through and to the method that adds the
        // columns; a new column group needs all three.
        const Step steps[] = {
            {CheckAPRColumns, &gflagMissingColumnAPR, &frmAdministrator::AddColumnsAPRMCR},
            {CheckMaximumNoOfUsersColumn, &gflagMissingColumnMaximumNoOfUsers,
             &frmAdministrator::AddColumnMaximumNoOfUsers},
            {CheckCCSCNPColumn, &gflagMissingColumnCCSCNP, &frmAdministrator::AddColumnCCSCNP},
            {CheckRctPrinterColumn, &gflagMissingColumnPrinter1, &frmAdministrator::AddColumnsPrinter},
            {CheckUpdatedColumn, &gflagMissingColumnUpdated, &frmAdministrator::AddColumnUpdated},
            {CheckECommColumn, &gflagMissingColumnEComm, &frmAdministrator::AddColumnEComm},
            {CheckCorvaneRegisterColumn, &gflagMissingColumnCorvaneRegister,
             &frmAdministrator::AddColumnCorvaneRegister},
        };
        for (const Step& step : steps) {
            // The check is called for its effect on the flag behind `missing`; its own answer is
            // not used.
            step.check();
            if (!*step.missing) continue;
            // A false answer ends the walk. If AddColumnsPrinter fails, for example, the Updated,
            // EComm and CorvaneRegister groups are not tried, and RunCreate stops before the
            // hooks.
            if (!(this->*step.add)()) return false;
            *step.missing = false;
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmAdministrator::AddColumnsAPRMCR() {
    AddGroup(ColumnGroup::APRAndMCR);
    return true;
}

bool frmAdministrator::AddColumnMaximumNoOfUsers() {
    AddGroup(ColumnGroup::MaximumNoOfUsers);
    return true;
}

bool frmAdministrator::AddColumnCCSCNP() {
    AddGroup(ColumnGroup::CCSCNP);
    return true;
}

// These four catch a run-time error themselves and answer false, while the three methods above let
// it reach the catch in CreateTables. Either way the error is shown once and CreateTables answers
// false.
bool frmAdministrator::AddColumnsPrinter() { return AddGroupGuarded(ColumnGroup::Printers); }
bool frmAdministrator::AddColumnUpdated() { return AddGroupGuarded(ColumnGroup::Updated); }
bool frmAdministrator::AddColumnEComm() { return AddGroupGuarded(ColumnGroup::EComm); }
bool frmAdministrator::AddColumnCorvaneRegister() { return AddGroupGuarded(ColumnGroup::CorvaneRegister); }

bool frmAdministrator::DropTables() {
    try {
        const clsSQL& sql = *gobjSQL;
        Database();
        // All nine drops are one transaction and its answer is the step's answer, so after a
        // refusal RunRemove goes on to neither the buttons nor the hooks.
        return RunTransaction({sql.DropVxEFT_ConfigurationTable(), sql.DropVxEFT_SettingsTable(),
                               sql.DropVxEFT_DCCTable(), sql.DropVxEFT_AccountHistory(),
                               sql.DropVxEFT_ProjectConfigurationTable(), sql.DropVxEFT_MerchantDirectories(),
                               sql.DropVxEFT_BudgetPeriod(), sql.DropVxEFT_CorvaneTransTable(),
                               sql.DropVxEFT_ChangedTenders()});
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmAdministrator::CreateHooks() {
    bool written = false;  // a registry call completed
    bool failed = false;   // one of them answered a failure
    try {
        const std::string addOnProgram = AddOnProgram();
        // With any other program name neither read is made, and the test below judges the register
        // number the session already held.
        if (addOnProgram == "ZIVA") {
            Registry().GetData(kHKLM, std::string(kDozezRoot) + kRegisterKey, "Number", gstrRegisterNumber);
        } else if (addOnProgram == "ZOV") {
            Registry().GetData(kHKLM, std::string(kQuickSellRoot) + kRegisterKey, "Number", gstrRegisterNumber);
        }
        if (gstrRegisterNumber.empty()) {
            msgResponse(kNoRegister, 0);
            return false;
        }
        // Runs before the first registry write, so an error raised here reaches the catch with
        // `written` still false and fails the step.
        Execute(gobjSQL->InsertVxEFT_Configuration_First());
        gstrHostRoot = HostRootOf(addOnProgram);
        const std::string key = gstrHostRoot + "\\" + "hooks";
        // Every entry is tried; any refused one fails the step.
        for (const auto& hook : kAddInHooks) {
            const std::int32_t status = Registry().SetHookKey(kHKLM, key, HookPairs(hook), kCount);
            written = true;
            if (status != 0) failed = true;
        }
        if (failed) {
            msgResponse(kInstallFailure, 0);
            return false;
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        // An error after accepted hooks does not fail the step: with two entries accepted and an
        // error on the third, the answer is true and RunCreate goes on. An error before the first
        // call returns, or after a refusal, gives false.
        return written && !failed;
    }
}

bool frmAdministrator::RemoveHooks() {
    try {
        // The root is worked out again from the registry, so removal does not depend on
        // CreateHooks having run in this session.
        gstrHostRoot = HostRootOf(AddOnProgram());
        const std::string key = gstrHostRoot + "\\" + "hooks";
        // One blank set, built once in the same row layout CreateHooks writes, serves each of the
        // removed names.
        const vb::Variant blank = HookPairs(kBlankHook);
        bool failed = false;
        // Every name is tried; any refused one fails the step.
        for (const char* name : kRemovedHookNames) {
            if (Registry().ReSetHookKey(kHKLM, key, blank, kCount, name) != 0) failed = true;
        }
        if (failed) {
            msgResponse(kRemoveFailure, 0);
            return false;
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

void frmAdministrator::PrepareRegisterRows() {
    if (!gflagTablesChecked) return;
    try {
        Database();
        if (!gcmdGetRegisterId || !gcmdGetCurrentConfiguration) vb::Raise(91);
        ado::Command& registerId = *gcmdGetRegisterId;
        SetParameter(registerId, "Number", vb::Variant(RegisterNumberValue(gstrRegisterNumber)));
        vb::Ref<ado::Recordset> rs = registerId.Execute();
        // The Id found here feeds the configuration lookup below, so this query has to run first.
        // Without a row, gstrRegisterID keeps the value it had.
        if (rs && !rs->EOF()) gstrRegisterID = vb::CStr(rs->Field(vb::Variant("Id")));

        ado::Command& current = *gcmdGetCurrentConfiguration;
        // CLng raises an error for text that is not a number; the catch below then shows it and
        // the remaining steps are skipped.
        SetParameter(current, "RegisterID", vb::Variant(vb::CLng(vb::Variant(gstrRegisterID))));
        rs = current.Execute();
        // Inserts only when the register has no configuration row yet, so existing settings are
        // not duplicated.
        if (!rs || rs->EOF()) Execute(gobjSQL->InsertVxEFT_Configuration_First());

        rs = gobjDatabase->GetRecordset(gobjSQL->GetSettings());
        if (!rs || rs->EOF()) {
            SetDefaultConfiguration();
            Execute(gobjSQL->InsertVxEFT_Settings_First());
        }
        // Read again so that a row inserted just above is found; the first recordset was opened
        // before the insert.
        rs = gobjDatabase->GetRecordset(gobjSQL->GetSettings());
        LoadConfiguration(rs);
    } catch (const vb::VbError& e) {
        // The error ends here, so RunCreate still configures the status bar and answers true: by
        // this point the tables and hooks are in place.
        msgResponse(e.Description(), 0);
    }
}

} // namespace vx::eft
