// frmAdministratorTest.cpp - the administrator window opened from the
// console's store menu on the sample store, played by the scripted
// operator; tables are read back from the store and hook entries from the
// host's hook list.
#include "eft/console/frmAdministrator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "eft/EftModule.h"
#include "eft/console/tests/ConsoleTest.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "host/HostRegistry.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/ado/StatementRecorder.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"

namespace vx::eft {
namespace {

using namespace forms::step;
using testing::RecordingNeighbours;

// Plays the administrator window through scripted operator steps and checks what Create and Remove
// leave in the host's hook list and in the store's tables. A test arranges hook entries or tables,
// gives Play a list of steps, and reads registry and database back once the console has ended;
// checks that need the open window run inside the script as Call steps. The hook list lives on
// between cases of one test, so each looped test sets up or restores its entries and Count itself.
// A derived fixture runs a shorter check on the Vur2009 schema.
constexpr const char* kOpen = "frmMain.mnustorechild(3)";
constexpr const char* kExit = "frmMain.mnustorechild(7)";
constexpr const char* kCompleted = "Task Completed Successfully !";
constexpr const char* kInstallFailure = "Install Failure!!!";
constexpr const char* kRemoveFailure =
    "Unable to Remove Modify Receipt Hook Component. Please check if you have administrator rights for this machine!";
// Comes up after OK when Remove has the tables box ticked; the Vur2009 test drops the tables
// without being asked it.
constexpr const char* kDropQuestion = "This will delete all the tables used by the program. All existing data "
                                      "would be lost. Do you wish to continue?";
// Parent key of the numbered entries: Count lies directly on it, while each entry's values lie in
// a subkey such as Hooks\000.
const std::string kHooks = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\Hooks";
// Holds the register's Number; with that value blank, Create stops with a message before it writes
// hooks.
const std::string kRegister = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\POSUser\\Register";

// Pads to three digits because the subkeys are named that way: Entry(5) gives "005". Seven
// characters fit in the buffer beside the terminator; snprintf would cut a longer number short.
std::string Entry(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "%03d", i);
    return name;
}

// The helpers that need no store are static, so that step lambdas and plain function pointers can
// use them without capturing the test object. Play and TablesPresent are ordinary members because
// they work through the fixture.
class frmAdministratorTest : public testing::ConsoleTest {
protected:
    // The cast gives null both when no window is active and when another one is, so either case
    // throws instead of dereferencing null. Fetch the window anew in each step: the reference is
    // good only while the window exists.
    static frmAdministrator& Window() {
        auto* window = dynamic_cast<frmAdministrator*>(forms::Screen::ActiveForm());
        if (!window) throw std::runtime_error("the administrator window is not the active window");
        return *window;
    }
    // Opens the window from the menu and plays `steps`; unless the steps
    // close the console, it is left afterwards.
    void Play(std::vector<forms::Step> steps, bool consoleCloses = false) {
        // A test may call Play several times and expects Prompts() to hold just the latest run's
        // messages, so state and transcript are cleared before the console starts.
        ResetAddInState();
        forms::transcript::Clear();
        // With the steps OK and Answer, the script becomes open, OK, Answer, exit. A Remove that
        // succeeds closes the console, and then no menu is left to take the exit click, hence
        // consoleCloses. The list is passed by value, so the caller's copy stays as it was.
        steps.insert(steps.begin(), Click(kOpen));
        if (!consoleCloses) steps.push_back(Click(kExit));
        std::vector<std::string> names = RealConsoleClasses();
        names.push_back("frmAdministrator");
        RecordingNeighbours neighbours({}, names);
        // A failed ASSERT returns from Play only, not from the test that called it, so the checks
        // after the call still run and may report follow-on failures.
        ASSERT_TRUE(RunConsole(std::move(steps))) << forms::transcript::Text();
    }
    static void Write(const std::string& key, const std::string& name, const std::string& value) {
        host::WriteHostValue(key, name, value);
    }
    // Sets the ObjectName alone; an empty name marks the entry as free, while its other values
    // keep what they had.
    static void SetEntry(int i, const std::string& objectName) {
        Write(kHooks + "\\" + Entry(i), "ObjectName", objectName);
    }
    // The ObjectName of the first `n` entries.
    static std::vector<std::string> Names(int n) {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            names.push_back(host::ReadHostValue(kHooks + "\\" + Entry(i), "ObjectName").value_or("<none>"));
        }
        return names;
    }
    static std::string Count() { return host::ReadHostValue(kHooks, "Count").value_or("<none>"); }
    // Every value of the hook list, to show what changed.
    static std::map<std::string, std::string> Snapshot() {
        // Goes through every slot up to kHookSlots, not just the first Count entries, so a write
        // past the end of the list shows up as well. Keys look like "001\Caption".
        std::map<std::string, std::string> values{{"Count", Count()}};
        for (int i = 0; i < host::kHookSlots; ++i) {
            for (const char* name : {"ObjectName", "Description", "Parameter", "HookType", "Caption"}) {
                values[Entry(i) + "\\" + name] = host::ReadHostValue(kHooks + "\\" + Entry(i), name).value_or("<none>");
            }
        }
        return values;
    }
    // Which of the nine tables exist, as "1"/"0".
    std::string TablesPresent() {
        std::string present;
        // One digit per table, in the order of ExistenceTexts; a query without rows means the
        // table is absent. Nine zeros therefore mean that none is left.
        for (const std::string& text : ExistenceTexts()) present += Rows(text).empty() ? "0" : "1";
        return present;
    }
    // Makes writes to the key fail, which is how the tests provoke refused hooks. It has to be
    // switched off again before the entry can be rewritten for the next case.
    static void ReadOnly(const std::string& key, bool on) {
        ASSERT_EQ(registry::SetKeyReadOnly(registry::HKEY_LOCAL_MACHINE, key.c_str(), on), 0);
    }
    // The column upgrades among `texts`.
    static std::vector<std::string> Alterations(const std::vector<std::string>& texts) {
        std::vector<std::string> found;
        for (const std::string& text : texts) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. The order of the statements is kept, because the upgrade test compares
            // the whole sequence.
            if (text.rfind("ALTER TABLE", 0) == 0) found.push_back(text);
        }
        return found;
    }
    // How many custom-button removals are among `texts`.
    static int ButtonRemovals(const std::vector<std::string>& texts) {
        int n = 0;
        for (const std::string& text : texts) n += text.rfind("Delete From CustomButtons", 0) == 0 ? 1 : 0;
        return n;
    }
    static std::vector<std::string> AddInNames() {
        std::vector<std::string> names;
        // The first field of each row is the ObjectName. The row order matters: Create places
        // missing hooks in this order.
        for (const auto& hook : kAddInHooks) names.push_back(hook[0]);
        return names;
    }
};

// Create allows OK with no box ticked, while Remove needs at least one. The script goes from
// Create to Remove and back, then cancels, which must leave the hook list empty and raise no
// message.
TEST_F(frmAdministratorTest, OpeningAndTheChoiceRules) {
    Play({Call("opened", [] {
              frmAdministrator& w = Window();
              EXPECT_EQ(w.Caption(), "Vx EFT - Administrator");
              EXPECT_EQ(w.HelpContextID(), 1);
              EXPECT_TRUE(w.KeyPreview());
              EXPECT_TRUE(w.optSetup[0].Value());
              EXPECT_TRUE(w.chkRegistry.Visible());
              EXPECT_FALSE(w.chkTable.Enabled());
              EXPECT_TRUE(w.cmdOK.Enabled());
          }),
          Click("frmAdministrator.optSetup(1)"), Call("remove chosen", [] {
              frmAdministrator& w = Window();
              EXPECT_TRUE(w.chkTable.Enabled());
              EXPECT_TRUE(w.chkRegistry.Enabled());
              EXPECT_FALSE(w.lblInstall.Enabled());
              EXPECT_FALSE(w.cmdOK.Enabled());
          }),
          Tick("frmAdministrator.chkRegistry"), Call("a box ticked", [] { EXPECT_TRUE(Window().cmdOK.Enabled()); }),
          Untick("frmAdministrator.chkRegistry"), Call("none ticked", [] { EXPECT_FALSE(Window().cmdOK.Enabled()); }),
          Tick("frmAdministrator.chkTable"), Click("frmAdministrator.optSetup(0)"), Call("create again", [] {
              frmAdministrator& w = Window();
              EXPECT_EQ(w.chkTable.Value(), 0);
              EXPECT_FALSE(w.chkTable.Enabled());
              EXPECT_TRUE(w.lblInstall.Enabled());
              EXPECT_TRUE(w.cmdOK.Enabled());
          }),
          Click("frmAdministrator.cmdCancel")});
    EXPECT_EQ(Count(), "0");
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(frmAdministratorTest, CreateFillsFreeEntriesFirstThenTheNextSubkeys) {
    struct Case {
        const char* name;
        std::vector<std::string> before;   // entries in use; "" is free
        std::vector<std::string> after;    // first entries afterwards
        std::string count;
    };
    const auto a = AddInNames();
    // In "some present", a[2] is already there and is skipped; a[0] takes the free 001, and a[1],
    // a[3] and a[4] go to 003 to 005, so Count grows from 3 to 6. In "after a remove" the five
    // blanks suffice and Count stays 6. The closing "" in each expected list shows that nothing
    // was written past the last name.
    const std::vector<Case> cases = {
        {"empty list", {}, {a[0], a[1], a[2], a[3], a[4], ""}, "5"},
        {"after a remove", {"Host.A", "", "", "", "", ""}, {"Host.A", a[0], a[1], a[2], a[3], a[4], ""}, "6"},
        {"all in use", {"Host.A", "Host.B", "Host.C", "Host.D", "Host.E"},
         {"Host.A", "Host.B", "Host.C", "Host.D", "Host.E", a[0], a[1], a[2], a[3], a[4], ""}, "10"},
        {"some present", {a[2], "", "Host.B"}, {a[2], a[0], "Host.B", a[1], a[3], a[4], ""}, "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blanks the slots beyond this case's own entries too, since the case before has left
        // names there.
        for (int i = 0; i < host::kHookSlots; ++i) SetEntry(i, i < static_cast<int>(c.before.size()) ? c.before[i] : "");
        // Counts the blank entries as well: "some present" starts with 3, though only two names
        // are set.
        Write(kHooks, "Count", std::to_string(c.before.size()));
        Play({Click("frmAdministrator.cmdOK"), Answer(forms::vbOK, kCompleted),
              Call("closed", [] { EXPECT_EQ(forms::Screen::ActiveForm()->Name(), "frmMain"); })});
        EXPECT_EQ(Names(static_cast<int>(c.after.size())), c.after);
        EXPECT_EQ(Count(), c.count);
        EXPECT_TRUE(gflagTablesChecked);
        // A second Create writes nothing.
        const auto before = Snapshot();
        // Created after the first Create, so it records the statements of the second run alone.
        ado::StatementRecorder recorder;
        Play({Click("frmAdministrator.cmdOK"), Answer(forms::vbOK, kCompleted)});
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(Alterations(recorder.Statements()).empty());
    }
    // The last case wrote the first entry into the free "001".
    const std::string written = kHooks + "\\" + Entry(1);
    EXPECT_EQ(host::ReadHostValue(written, "Description").value_or(""), "Vx EFT Australia Modify Receipt");
    EXPECT_EQ(host::ReadHostValue(written, "Caption").value_or(""), "Print Receipt Hook");
    EXPECT_EQ(host::ReadHostValue(written, "HookType").value_or(""), "1");
}

// An installation of an older version: its tables lack the later columns
// and hold its settings row; register 7 has no options row yet.
TEST_F(frmAdministratorTest, CreateUpgradesAnOlderDatabaseAndPreparesTheRows) {
    // Column names and the settings row are read before the drop, as they cannot be read
    // afterwards. Names and values are paired by position below, so their numbers must agree.
    const std::vector<std::string> columns = ColumnNames("VxEFT_Settings");
    const auto settings = Rows("SELECT * FROM VxEFT_Settings");
    ASSERT_EQ(settings.size(), 1u);
    ASSERT_EQ(settings[0].size(), columns.size());
    for (const std::string& text : DropTexts()) db_->Execute(text);
    // These are the columns to leave out when the tables are made. RegisterID is given with its
    // table because VxEFT_Configuration has a column of that name too, which must stay.
    CreateTables({"[APR]", "[MCR]", "[ReceiptName]", "[MaximumNoOfUsers]", "[CCSCNP]", "[Printer1]", "[Printer2]",
                  "[Updated]", "[EComm]", "VxEFT_CorvaneTrans.[RegisterID]"});
    // A receipt the older version left pending, with no register.
    Run("INSERT INTO VxEFT_CorvaneTrans (CorvaneTransNo, RMSTransactionNo, RctData, ProFlag) VALUES (5, 0, 'old', 0)");
    std::string names, markers;
    std::vector<vb::Variant> values;
    // Builds column list, parameter markers and values in step, so that the nth marker belongs to
    // the nth name; two columns A and B would give "A, B" and "?, ?". The two skipped columns do
    // not exist in the older table, and naming them would make the insert fail.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == "ReceiptName" || columns[i] == "MaximumNoOfUsers") continue;
        names += (names.empty() ? "" : ", ") + columns[i];
        markers += markers.empty() ? "?" : ", ?";
        values.emplace_back(settings[0][i]);
    }
    Run("INSERT INTO VxEFT_Settings (" + names + ") VALUES (" + markers + ")", values);

    // Starts recording only now, so the statements that arranged the older database are not among
    // those compared.
    ado::StatementRecorder recorder;
    Play({Click("frmAdministrator.cmdOK"), Answer(forms::vbOK, kCompleted)});
    // The upgrades as the database receives them, double blanks included.
    EXPECT_EQ(Alterations(recorder.Statements()),
              (std::vector<std::string>{
                  "ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD [APR] [smallint] NOT NULL CONSTRAINT "
                  "[DF_VxEFT_Configuration_APR] DEFAULT (0), [MCR] [smallint] NOT NULL CONSTRAINT "
                  "[DF_VxEFT_Configuration_MCR] DEFAULT (0) ",
                  "ALTER TABLE [dbo].[VxEFT_Settings] WITH NOCHECK ADD [ReceiptName] nvarchar(30) NOT NULL CONSTRAINT "
                  "[DF_VxEFT_Settings_ReceiptName] DEFAULT ('POS Receipt')",
                  "ALTER TABLE [dbo].[VxEFT_Settings] WITH NOCHECK ADD [MaximumNoOfUsers]  [int] not null CONSTRAINT "
                  "[DF_VxEFT_Settings_MaximumNoOfUsers] DEFAULT (4)",
                  "ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD [CCSCNP]  [smallint] not null CONSTRAINT "
                  "[DF_VxEFT_Configuration_CCSCNP] DEFAULT (0)",
                  "ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD  [Printer1]  [smallint] not null DEFAULT (0)",
                  "ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD  [Printer2]  [smallint] not null DEFAULT (0)",
                  "ALTER TABLE [dbo].[VxEFT_ChangedTenders] WITH NOCHECK ADD  [Updated]  [smallint] not null DEFAULT (0)",
                  "ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD  [EComm]  [smallint] not null DEFAULT (-1)",
                  "ALTER TABLE [dbo].[VxEFT_CorvaneTrans] ADD [RegisterID] int NULL",
              }));
    // Rows returns text, so a database NULL appears as "Null". The upgrade adds RegisterID without
    // a default, which leaves the old receipt without a value there.
    EXPECT_EQ(Rows("SELECT CorvaneTransNo, RctData, ProFlag, RegisterID FROM VxEFT_CorvaneTrans"),
              (std::vector<std::vector<std::string>>{{"5", "old", "0", "Null"}}))
        << "the pending row is kept, with no register";
    for (const char* column : {"APR", "MCR", "CCSCNP", "Printer1", "Printer2", "EComm"}) {
        EXPECT_TRUE(Succeeds(std::string("SELECT ") + column + " FROM VxEFT_Configuration")) << column;
    }
    EXPECT_TRUE(Succeeds("SELECT Updated FROM VxEFT_ChangedTenders"));
    EXPECT_TRUE(gflagTablesChecked) << "one Create adds every missing group";
    // The register's new row, and the old settings row with the defaults
    // of the added columns, loaded into the record.
    EXPECT_EQ(Rows("SELECT RegisterID, Printer1, EComm FROM VxEFT_Configuration"),
              (std::vector<std::vector<std::string>>{{"7", "0", "-1"}}));
    EXPECT_EQ(Rows("SELECT MaximumNoOfUsers, ReceiptName FROM VxEFT_Settings"),
              (std::vector<std::vector<std::string>>{{"4", "POS Receipt"}}));
    EXPECT_EQ(gConfiguration.MaximumNoOfUsers, 4);
    EXPECT_EQ(gConfiguration.ReceiptName, "POS Receipt");
}

TEST_F(frmAdministratorTest, CreateOnAnEmptyDatabaseMakesTheTablesAndRows) {
    for (const std::string& text : DropTexts()) db_->Execute(text);
    // Makes sure the drop worked; otherwise the nine ones below would prove nothing about Create.
    ASSERT_EQ(TablesPresent(), "000000000");
    Play({Click("frmAdministrator.cmdOK"), Answer(forms::vbOK, kCompleted)});
    EXPECT_EQ(TablesPresent(), "111111111");
    EXPECT_EQ(Rows("SELECT RegisterID FROM VxEFT_Configuration"), (std::vector<std::vector<std::string>>{{"7"}}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VxEFT_Settings"), (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_EQ(Names(5), AddInNames());
}

TEST_F(frmAdministratorTest, CreateWithoutARegisterNumberWritesNoHook) {
    for (const std::string& text : DropTexts()) db_->Execute(text);
    // The number is blanked in a step after the window has opened, so the console itself still
    // starts with a register. Create makes the tables before it looks for the number and writes
    // hooks after: hence nine tables but Count "0".
    Play({Call("no register", [] { Write(kRegister, "Number", ""); }), Click("frmAdministrator.cmdOK"),
          Answer(forms::vbOK, "Please Configure Register to be used, from ZIVA/SMS - Administrator/Manager"),
          Call("still open", [] { EXPECT_EQ(Window().Name(), "frmAdministrator"); }),
          Click("frmAdministrator.cmdCancel")});
    EXPECT_EQ(TablesPresent(), "111111111");
    EXPECT_EQ(Count(), "0");
    EXPECT_EQ(Prompts(), (std::vector<std::string>{
                             "Please Configure Register to be used, from ZIVA/SMS - Administrator/Manager"}));
}

// Any refused hook write fails Create, not only the last entry's.
TEST_F(frmAdministratorTest, RefusedHookWritesFailCreateAndTheWindowStays) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can capture nothing and work through static
        // helpers and constants.
        void (*arrange)();
    };
    const std::vector<Case> cases = {
        // Only "EFT.clsShowTender" is missing, and its subkey is refused.
        {"one entry refused", [] {
             // Five entries are in use and Count is 5, so the one missing name needs the next
             // subkey, 005, which is read-only.
             const char* names[] = {"EFT.clsModifyReceipt", "EFT.clsPostTender", "EFT.clsSpain", "EFT.clsStartPOS",
                                    "Host.A"};
             for (int i = 0; i < 5; ++i) SetEntry(i, names[i]);
             Write(kHooks, "Count", "5");
             ReadOnly(kHooks + "\\" + Entry(5), true);
         }},
        {"no Count", [] { registry::DeleteValue(registry::HKEY_LOCAL_MACHINE, kHooks, "Count"); }},
        {"no spare subkey", [] {
             // With each slot taken and Count at the limit, there is neither a free entry nor a
             // further subkey for the add-in's names.
             for (int i = 0; i < host::kHookSlots; ++i) SetEntry(i, "Host." + std::to_string(i));
             Write(kHooks, "Count", std::to_string(host::kHookSlots));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        Play({Click("frmAdministrator.cmdOK"), Answer(forms::vbOK, kInstallFailure),
              Call("still open", [] { EXPECT_EQ(Window().Name(), "frmAdministrator"); }),
              Click("frmAdministrator.cmdCancel")});
        EXPECT_EQ(Prompts(), (std::vector<std::string>{kInstallFailure}));
        // Write access must come back before the loop blanks the entries, or 005 would refuse its
        // blank. Count is written last because one case deletes it.
        ReadOnly(kHooks + "\\" + Entry(5), false);
        for (int i = 0; i < host::kHookSlots; ++i) SetEntry(i, "");
        Write(kHooks, "Count", "0");
    }
}

TEST_F(frmAdministratorTest, RemoveByTheTickedBoxesAndTheAnswer) {
    struct Case {
        const char* name;
        bool tables, registry;
        int answer;              // to the drop question, 0 when none is asked
        std::string present;     // tables afterwards
        bool blanked;
    };
    const std::vector<Case> cases = {
        {"registry only", false, true, 0, "111111111", true},
        {"drop refused, registry", true, true, forms::vbNo, "111111111", true},
        {"drop refused", true, false, forms::vbNo, "111111111", false},
        {"drop", true, false, forms::vbYes, "000000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets a case follow one that dropped the tables: they are made again, together with the
        // first settings row.
        if (TablesPresent() != "111111111") {
            CreateTables();
            db_->Execute(sql_->InsertVxEFT_Settings_First());
        }
        for (int i = 0; i < 5; ++i) SetEntry(i, kAddInHooks[i][0]);
        // The host's own entry behind the add-in's five shows that Remove goes by name. Entries
        // are blanked in place rather than deleted, so Count stays "6" in each case.
        SetEntry(5, "Host.Other");
        Write(kHooks, "Count", "6");
        std::vector<forms::Step> steps = {Click("frmAdministrator.optSetup(1)")};
        if (c.tables) steps.push_back(Tick("frmAdministrator.chkTable"));
        if (c.registry) steps.push_back(Tick("frmAdministrator.chkRegistry"));
        steps.push_back(Click("frmAdministrator.cmdOK"));
        // vbYes and vbNo are both nonzero, so 0 can stand for no question. Answering No skips only
        // the drop: a ticked registry box is still carried out and the completion message follows.
        if (c.answer) steps.push_back(Answer(c.answer, kDropQuestion));
        steps.push_back(Answer(forms::vbOK, kCompleted));
        ado::StatementRecorder recorder;
        // Remove ends the console even when the drop was refused, so no exit click may follow.
        Play(steps, true);
        EXPECT_EQ(TablesPresent(), c.present);
        // Five custom-button removals go with the dropped tables; when the tables stay, none may
        // be sent.
        EXPECT_EQ(ButtonRemovals(recorder.Statements()), c.present == "000000000" ? 5 : 0);
        const auto names = c.blanked ? std::vector<std::string>{"", "", "", "", "", "Host.Other"}
                                     : std::vector<std::string>{kAddInHooks[0][0], kAddInHooks[1][0], kAddInHooks[2][0],
                                                                kAddInHooks[3][0], kAddInHooks[4][0], "Host.Other"};
        EXPECT_EQ(Names(6), names);
        EXPECT_EQ(Count(), "6");
        if (c.blanked) {
            // Blanking puts "0", not an empty text, into these two values.
            EXPECT_EQ(host::ReadHostValue(kHooks + "\\000", "HookType").value_or(""), "0");
            EXPECT_EQ(host::ReadHostValue(kHooks + "\\000", "Parameter").value_or(""), "0");
        }
    }
}

// Any refused blanking fails Remove, not only the last name's.
TEST_F(frmAdministratorTest, RefusedBlankingFailsRemoveAndTheConsoleStays) {
    struct Case {
        const char* name;
        bool readOnlyFirst;   // else no Count
    };
    for (const Case& c : {Case{"first entry read-only", true}, Case{"no Count", false}}) {
        SCOPED_TRACE(c.name);
        // Filled anew for each case, because the case before has blanked some of the names and
        // Count may be gone.
        for (int i = 0; i < 5; ++i) SetEntry(i, kAddInHooks[i][0]);
        Write(kHooks, "Count", "5");
        if (c.readOnlyFirst) ReadOnly(kHooks + "\\000", true);
        else registry::DeleteValue(registry::HKEY_LOCAL_MACHINE, kHooks, "Count");
        // A failed Remove leaves both window and console open, so the script cancels and Play adds
        // its usual exit click.
        Play({Click("frmAdministrator.optSetup(1)"), Tick("frmAdministrator.chkRegistry"),
              Click("frmAdministrator.cmdOK"), Answer(forms::vbOK, kRemoveFailure),
              Call("still open", [] { EXPECT_EQ(Window().Name(), "frmAdministrator"); }),
              Click("frmAdministrator.cmdCancel")});
        EXPECT_EQ(Prompts(), (std::vector<std::string>{kRemoveFailure}));
        ReadOnly(kHooks + "\\000", false);
        if (c.readOnlyFirst) {
            // The refused first entry keeps its name while the second is blanked: Remove goes on
            // with the remaining names after a failure and reports it at the end.
            EXPECT_EQ(Names(2), (std::vector<std::string>{kAddInHooks[0][0], ""}));
        }
    }
}

// Only the store's schema differs; helpers and setup are inherited. Tests written for the base
// fixture are not run again for this one.
class frmAdministratorVur2009Test : public frmAdministratorTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
};

TEST_F(frmAdministratorVur2009Test, TablesOnlyAndNoQuestion) {
    for (const std::string& text : DropTexts()) db_->Execute(text);
    // On this schema Create stops at the tables: the list stays at Count "0" and no options row is
    // added for the register.
    Play({Call("no registry box", [] { EXPECT_FALSE(Window().chkRegistry.Visible()); }),
          Click("frmAdministrator.cmdOK"), Answer(forms::vbOK, kCompleted)});
    EXPECT_EQ(TablesPresent(), "111111111");
    EXPECT_EQ(Count(), "0");
    EXPECT_TRUE(Rows("SELECT * FROM VxEFT_Configuration").empty());

    ado::StatementRecorder recorder;
    // The completion message is answered directly after OK, with no drop question between.
    // Prompts() below holds just this one message, since Play cleared those of the Create run.
    Play({Click("frmAdministrator.optSetup(1)"), Tick("frmAdministrator.chkTable"), Click("frmAdministrator.cmdOK"),
          Answer(forms::vbOK, kCompleted)},
         true);
    EXPECT_EQ(TablesPresent(), "000000000");
    EXPECT_EQ(ButtonRemovals(recorder.Statements()), 0) << "the custom buttons stay";
    EXPECT_EQ(Prompts(), (std::vector<std::string>{kCompleted}));
}

} // namespace
} // namespace vx::eft
