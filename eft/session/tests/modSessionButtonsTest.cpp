// modSessionButtonsTest.cpp - the add-in's custom buttons in the store's
// CustomButtons table.
#include "eft/session/modSessionButtons.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionRows.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/BackOfficeStoreTest.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/ado/StatementRecorder.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using Rows_t = std::vector<std::vector<std::string>>;

// Checks which rows EnterButton and RemoveButtons leave in the CustomButtons table. The program
// type in gLocalSettings.gintProgramActivateValue decides which button is added, if one is, and a
// new button takes the highest number in use plus one. SetUp connects the add-in to the store and
// empties the table, so each test lays down its own rows with AddRow and reads the result back
// with Buttons or Rows. The test's own connection, db_, also plays a second register competing for
// the same table.
class modSessionButtonsTest : public testing::BackOfficeStoreTest {
protected:
    void SetUp() override {
        BackOfficeStoreTest::SetUp();
        // A failed ASSERT in the base SetUp does not stop this function by itself, and the steps
        // below need the store it opens.
        if (HasFatalFailure()) return;
        ConnectShared();
        gobjTranslate = vb::MakeObject<clsTranslate>();
        db_->Execute("DELETE FROM CustomButtons");
    }
    // The description is fixed at 'd', which lets a test see whether a later change touched that
    // column.
    void AddRow(int number, const std::string& caption, const std::string& command, int style = 0) {
        Run("INSERT INTO CustomButtons (Number, Caption, Command, Description, Style) VALUES (?, ?, ?, 'd', ?)",
            {vb::Variant(number), vb::Variant(caption), vb::Variant(command), vb::Variant(style)});
    }
    // ID settles the order of rows that share a number, so a doubled number still gives a steady
    // result to compare.
    Rows_t Buttons() {
        return Rows("SELECT Number, Caption, Command, Description, Style FROM CustomButtons ORDER BY Number, ID");
    }
};

TEST_F(modSessionButtonsTest, EachProgramTypeAddsItsButtonOnce) {
    struct Row {
        const char* id;
        int mode;
        Rows_t added;
    };
    // Modes 3 and 12 lead to the same button, and modes 8 and 7 to none.
    const std::vector<Row> rows = {
        {"nz-admin", 10, {{"5", "EFTPOS Admin Functions", "EFT.clsShowNzAdminTasks", "Nz EFT Admin Tasks.", "7"}}},
        {"uk", 3, {{"5", "Update Changed Tenders", "EFT.clsShowUKChangedTender", "UK EFT Changed Tenders.", "7"}}},
        {"uk-terminal", 12,
         {{"5", "Update Changed Tenders", "EFT.clsShowUKChangedTender", "UK EFT Changed Tenders.", "7"}}},
        {"gift-card", 11, {{"5", "Gift Card Balance", "EFT.clsDrvShwBalance", "Drv Gift Card Balance", "7"}}},
        {"mpsb", 13, {{"5", "MPSB Settlement", "EFT.clsMPSBSettlement", "MPSB Settlement Transaction.", "7"}}},
        {"settlement", 1,
         {{"5", "EFTPOS Settlement", "EFT.clsSettlement", "Settlement of Credit Card transactions", "7"}}},
        {"pc-charge-none", 8, {}},
        {"spain-none", 7, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        db_->Execute("DELETE FROM CustomButtons");
        // Four host buttons hold the numbers 1 to 4, so an added button must come out as number 5
        // and the host's rows must be unchanged.
        for (int n = 1; n <= 4; ++n) AddRow(n, "Host " + std::to_string(n), "Host.Command" + std::to_string(n));
        const Rows_t before = Buttons();
        gLocalSettings.gintProgramActivateValue = row.mode;
        // True means that nothing failed, not that a row was written: the two modes without a
        // button answer it as well.
        EXPECT_TRUE(EnterButton());
        Rows_t expected = before;
        expected.insert(expected.end(), row.added.begin(), row.added.end());
        EXPECT_EQ(Buttons(), expected);
        EXPECT_TRUE(EnterButton());
        EXPECT_EQ(Buttons(), expected) << "a second call adds nothing";
    }
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

// Another register of the store sets up its button while this one does,
// and gets its write in between this one's count and its insert. The count,
// the number and the insert are one write: the other register waits for it
// (here past its bound of one second) and, trying again, finds the button
// there or takes the next number. Read apart, the button came twice, or two
// buttons took one number.
TEST_F(modSessionButtonsTest, AnotherRegisterSettingUpAtOnceNeitherDoublesTheButtonNorSharesItsNumber) {
    struct Row {
        const char* id;
        const char* others;  // the command the other register adds
        Rows_t stored;       // Number, Command of the rows after both
    };
    const std::vector<Row> rows = {
        {"same button", "EFT.clsMPSBSettlement", {{"5", "EFT.clsMPSBSettlement"}}},
        {"another button", "Host.Other", {{"5", "EFT.clsMPSBSettlement"}, {"6", "Host.Other"}}},
    };
    // Keeps the wait short: the other register is expected to be held out, and each refused try
    // lasts for this bound.
    db_->SetCommandTimeout(1);
    gLocalSettings.gintProgramActivateValue = 13;
    // The other register's set-up, as EnterButton makes it: false when the
    // store was held past its bound.
    const auto otherRegisterAdds = [this](const std::string& command) {
        try {
            // The transaction is opened before the count, so a store held by EnterButton turns the
            // other register away here, before it has read anything that could go stale.
            db_->BeginTrans();
        } catch (const vb::VbError&) {
            return false;
        }
        if (Rows("SELECT COUNT(*) FROM CustomButtons WHERE Command = ?", {vb::Variant(command)}) == Rows_t{{"0"}}) {
            // The number is worked out inside the insert: after this register's 5 the other button
            // gets 5 + 1 = 6, and an empty table would give 0 + 1 = 1.
            Run("INSERT INTO CustomButtons (Number, Caption, Command, Description, Style) "
                "SELECT IsNull(Max(Number),0)+1, 'Other', ?, 'd', 7 FROM CustomButtons",
                {vb::Variant(command)});
        }
        db_->CommitTrans();
        return true;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        db_->Execute("DELETE FROM CustomButtons");
        for (int n = 1; n <= 4; ++n) AddRow(n, "Host " + std::to_string(n), "Host.Command" + std::to_string(n));
        bool interleaved = false;
        // Starts as true so that the check below fails as well if the hook never ran.
        bool othersFirstTry = true;
        {
            // Calls the other register just before the first statement that holds both words,
            // which is EnterButton's insert, after its count. The block ends the hook's life
            // before the second try further down, whose own insert holds the same words.
            ado::StepHook hook(ado::BeforeFirst(
                {"INSERT", "CustomButtons"}, [&] { othersFirstTry = otherRegisterAdds(row.others); }, interleaved));
            EXPECT_TRUE(EnterButton());
        }
        EXPECT_TRUE(interleaved);
        EXPECT_FALSE(othersFirstTry) << "the other register wrote between this one's count and its insert";
        // EnterButton has finished its write, so the store is free and this try goes through. For
        // the same button it counts one row and adds nothing, yet still answers true.
        EXPECT_TRUE(otherRegisterAdds(row.others));
        EXPECT_EQ(Rows("SELECT Number, Command FROM CustomButtons WHERE Number > 4 ORDER BY Number, ID"), row.stored);
    }
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

TEST_F(modSessionButtonsTest, FirstButtonOfAnEmptyTableIsNumberOne) {
    gLocalSettings.gintProgramActivateValue = 10;
    // There is no highest number to go on from in an empty table, so the numbering starts at 1.
    EXPECT_TRUE(EnterButton());
    EXPECT_EQ(Buttons(),
              (Rows_t{{"1", "EFTPOS Admin Functions", "EFT.clsShowNzAdminTasks", "Nz EFT Admin Tasks.", "7"}}));
}

TEST_F(modSessionButtonsTest, OlderSettlementButtonIsConvertedInPlace) {
    // The quotes and the apostrophe become part of the stored command, so the search for the older
    // button must match them as plain text; joined into a statement unescaped, they would break
    // it.
    gstrActivePrinterName = "Bob's \"Printer\"";
    const std::string older = AppPathFile("VxEFTSettlement") + " " + gstrActivePrinterName;
    // Only this row matches the older command exactly. It keeps its number, caption and
    // description, while its command changes and its style goes from 1 to 7.
    AddRow(3, "Settle", older, 1);
    // One extra character is enough to leave a row alone, so the match is on the whole command and
    // not on its beginning.
    AddRow(4, "Other", older + "x", 1);
    // The button in its newer form is already there, so it stays as it is and no further row is
    // added.
    AddRow(6, "New", "EFT.clsSettlement", 7);
    gLocalSettings.gintProgramActivateValue = 1;
    EXPECT_TRUE(EnterButton());
    EXPECT_EQ(Rows("SELECT Number, Caption, Command, Description, Style FROM CustomButtons ORDER BY Number"),
              (Rows_t{{"3", "Settle", "EFT.clsSettlement", "d", "7"},
                      {"4", "Other", older + "x", "d", "1"},
                      {"6", "New", "EFT.clsSettlement", "d", "7"}}));
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

TEST_F(modSessionButtonsTest, FailingStepShowsTheErrorBox) {
    // With the table gone, EnterButton's work on it fails; it deals with the error itself, showing
    // the box and answering false instead of letting the error out.
    db_->Execute("DROP TABLE CustomButtons");
    gLocalSettings.gintProgramActivateValue = 10;
    Script({forms::step::Answer(forms::vbOK, "EnterButton in ModSession\r\nError at Line 3")});
    EXPECT_FALSE(EnterButton());
}

TEST_F(modSessionButtonsTest, RemoveButtonsDeletesTheAddInsFiveOnly) {
    // An older settlement command with a printer name after it is not among the five commands
    // deleted, so this row is expected to remain.
    const std::string older = AppPathFile("VxEFTSettlement") + " Receipt1";
    const char* const ours[] = {"EFT.clsSettlement", "EFT.clsShowNzAdminTasks", "EFT.clsDrvShwBalance",
                                "EFT.clsShowUKChangedTender", "EFT.clsMPSBSettlement"};
    // Counts up through all the rows, so the five buttons take 1 to 5, the older one 6 and the
    // host's 7, which fixes the order of the two rows left.
    int n = 0;
    for (const char* command : ours) AddRow(++n, "ours", command, 7);
    AddRow(++n, "older", older, 1);
    AddRow(++n, "host", "Host.Command", 7);
    EXPECT_TRUE(RemoveButtons());
    EXPECT_EQ(Rows("SELECT Command FROM CustomButtons ORDER BY Number"), (Rows_t{{older}, {"Host.Command"}}));
    // Finding nothing to delete counts as success, so the call can be repeated.
    EXPECT_TRUE(RemoveButtons()) << "none left to delete";
}

} // namespace
} // namespace vx::eft
