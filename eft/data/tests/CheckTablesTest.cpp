// CheckTablesTest.cpp - the start-up's table check: the nine tables, the seven
// column groups with their flags, errors other than a missing column, the
// stored-card table, and the console's set-up order driven by the flags.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "eft/data/TableUpgrades.h"
#include "eft/data/tests/SharedConnectionTest.h"
#include "eft/data/TableChecks.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

namespace step = forms::step;

// The seven column flags in check order.
std::vector<bool*> ColumnFlags() {
    return {&gflagMissingColumnAPR,      &gflagMissingColumnMaximumNoOfUsers, &gflagMissingColumnCCSCNP,
            &gflagMissingColumnPrinter1, &gflagMissingColumnUpdated,          &gflagMissingColumnEComm,
            &gflagMissingColumnCorvaneRegister};
}

std::vector<bool> FlagValues() {
    std::vector<bool> out;
    for (bool* f : ColumnFlags()) out.push_back(*f);
    return out;
}

void SetFlags(bool value) {
    for (bool* f : ColumnFlags()) *f = value;
}

// The checks and the fixture's own statements share the add-in's connection.
class CheckTablesTest : public testing::SharedConnectionTest {};

TEST_F(CheckTablesTest, CompleteDatabasePassesAndClearsEveryColumnFlag) {
    CreateTables();
    SetFlags(true);
    EXPECT_TRUE(CheckTables());
    EXPECT_EQ(FlagValues(), std::vector<bool>(ColumnFlags().size(), false));
    EXPECT_EQ(BoxCount(), 0u);
}

// The start hook relies on the record of a pass: only a check that found
// everything sets it, and a later failing check or a forget clears it.
TEST_F(CheckTablesTest, PassRecordFollowsTheLastCheck) {
    EXPECT_FALSE(TablesPassed()) << "no check has run";
    CreateTables();
    EXPECT_TRUE(CheckTables());
    EXPECT_TRUE(TablesPassed());
    ForgetTablesPassed();
    EXPECT_FALSE(TablesPassed());
    EXPECT_TRUE(CheckTables());
    RunTransaction({DropTexts().back()});
    EXPECT_FALSE(CheckTables());
    EXPECT_FALSE(TablesPassed()) << "a failing check clears an earlier pass";
    RunTransaction(DropTexts());
}

TEST_F(CheckTablesTest, MissingTableFailsWithoutBoxOrColumnCheck) {
    const auto drops = DropTexts();
    const char* const names[] = {"VxEFT_Configuration", "VxEFT_Settings",           "VxEFT_DCCTable",
                                 "VxEFT_AccountHistory", "VxEFT_ProjectConfiguration", "VxEFT_MerchantDirectories",
                                 "VxEFT_BudgetPeriod",  "VxEFT_CorvaneTrans",       "VxEFT_ChangedTenders"};
    for (std::size_t i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(names[i]);
        CreateTables();
        RunTransaction({drops[i]});
        // The flags of an earlier pass stay: no column check runs.
        SetFlags(true);
        EXPECT_FALSE(CheckTables());
        EXPECT_EQ(FlagValues(), std::vector<bool>(ColumnFlags().size(), true));
        RunTransaction(DropTexts());
    }
    EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(CheckTablesTest, FirstMissingColumnSetsItsFlagAndEndsThePass) {
    struct Case {
        const char* id;
        std::vector<std::string> missing;
        std::size_t flag;  // the check that fails
    };
    const std::vector<Case> cases = {
        {"APR", {"[APR]"}, 0},
        {"MCR", {"[MCR]"}, 0},
        {"MaximumNoOfUsers", {"[MaximumNoOfUsers]"}, 1},
        {"CCSCNP", {"[CCSCNP]"}, 2},
        {"Printer1", {"[Printer1]", "[Printer2]"}, 3},
        {"Updated", {"[Updated]"}, 4},
        {"EComm", {"[EComm]"}, 5},
        {"CorvaneRegister", {"VxEFT_CorvaneTrans.[RegisterID]"}, 6},
        {"APR-and-EComm", {"[APR]", "[EComm]"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CreateTables(c.missing);
        SetFlags(true);
        EXPECT_FALSE(CheckTables());
        // The checks before the failing one ran and cleared their flags; the
        // later ones did not run and keep theirs.
        std::vector<bool> expected(ColumnFlags().size(), true);
        for (std::size_t i = 0; i < c.flag; ++i) expected[i] = false;
        EXPECT_EQ(FlagValues(), expected);
        RunTransaction(DropTexts());
    }
    EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(CheckTablesTest, OtherErrorsShowTheBoxAndSetTheFlagOfTheLaterGroupsOnly) {
    struct Case {
        const char* id;
        std::function<bool()> check;
        bool* flag;
        bool flagAfter;
    };
    const std::vector<Case> cases = {
        {"APR", CheckAPRColumns, &gflagMissingColumnAPR, false},
        {"MaximumNoOfUsers", CheckMaximumNoOfUsersColumn, &gflagMissingColumnMaximumNoOfUsers, false},
        {"CCSCNP", CheckCCSCNPColumn, &gflagMissingColumnCCSCNP, false},
        {"Printer1", CheckRctPrinterColumn, &gflagMissingColumnPrinter1, true},
        {"Updated", CheckUpdatedColumn, &gflagMissingColumnUpdated, true},
        {"EComm", CheckECommColumn, &gflagMissingColumnEComm, true},
        {"CorvaneRegister", CheckCorvaneRegisterColumn, &gflagMissingColumnCorvaneRegister, false},
    };
    CreateTables();
    CloseConnection();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        *c.flag = !c.flagAfter;
        Script({step::Answer(forms::vbOK, "Error at Line 0")});
        const std::size_t before = BoxCount();
        EXPECT_FALSE(c.check());
        EXPECT_EQ(*c.flag, c.flagAfter);
        ASSERT_EQ(BoxCount(), before + 1);
        EXPECT_NE(forms::transcript::Boxes().back().prompt.find("Function Name \r\n"), std::string::npos);
    }
}

TEST_F(CheckTablesTest, LostConnectionDuringTheTableTestsShowsTheBox) {
    CreateTables();
    CloseConnection();
    SetFlags(true);
    Script({step::Answer(forms::vbOK, "Function Name CheckTables in ModSession")});
    EXPECT_FALSE(CheckTables());
    EXPECT_EQ(FlagValues(), std::vector<bool>(ColumnFlags().size(), true));
    EXPECT_EQ(BoxCount(), 1u);
}

TEST_F(CheckTablesTest, StoredCardTableCheckFollowsTheTable) {
    gflagVxCCTableExists = true;
    EXPECT_FALSE(CheckVxCTables());
    EXPECT_FALSE(gflagVxCCTableExists);

    CreateStoredCardTable();
    EXPECT_TRUE(CheckVxCTables());
    EXPECT_TRUE(gflagVxCCTableExists);

    // A failing test leaves the flag as it was and answers False.
    CloseConnection();
    Script({step::Answer(forms::vbOK, "Function Name CheckVxCTables in ModSession")});
    EXPECT_FALSE(CheckVxCTables());
    EXPECT_TRUE(gflagVxCCTableExists);
    EXPECT_EQ(BoxCount(), 1u);
}

// The console's table set-up, run in its order with one transaction per
// group: the first three groups follow the flags of the last CheckTables
// pass, so one set-up adds only the first of them that is missing; the
// later groups are checked afresh.
TEST_F(CheckTablesTest, ConsoleSetUpAddsTheFlaggedGroupsInOrder) {
    CreateTables({"[APR]", "[MCR]", "[ReceiptName]", "[CCSCNP]", "[Printer1]", "[Printer2]", "[EComm]",
                  "VxEFT_CorvaneTrans.[RegisterID]"});
    Run("Insert Into VxEFT_Configuration (RegisterID) Values (1)");
    Run("Insert Into VxEFT_CorvaneTrans (CorvaneTransNo, RMSTransactionNo, RctData, ProFlag) Values (3, 0, 'kept', 1)");
    Run("Insert Into VxEFT_Settings (EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1, FooterLine2, "
        "FooterLine3, FooterLine4, FooterLine5, CreditCardLine1, CreditCardLine2, PrintICCDebugInfo, "
        "PCCW_COMPortNumber, PCCW_Baud, PCCW_Parity, PCCW_DataBits) Values (0,0,0,'','','','','','','',0,1,1,1,1)");

    auto setUp = [&] {
        EXPECT_TRUE(ExecuteTransaction(CreationTexts()));
        const std::pair<bool*, ColumnGroup> first[] = {{&gflagMissingColumnAPR, ColumnGroup::APRAndMCR},
                                                       {&gflagMissingColumnMaximumNoOfUsers,
                                                        ColumnGroup::MaximumNoOfUsers},
                                                       {&gflagMissingColumnCCSCNP, ColumnGroup::CCSCNP}};
        for (const auto& [flag, group] : first) {
            if (!*flag) continue;
            for (const auto& t : UpgradeTransactions(group)) EXPECT_TRUE(ExecuteTransaction(t));
            *flag = false;
        }
        CheckRctPrinterColumn();
        if (gflagMissingColumnPrinter1) {
            for (const auto& t : UpgradeTransactions(ColumnGroup::Printers)) EXPECT_TRUE(ExecuteTransaction(t));
            gflagMissingColumnPrinter1 = false;
        }
        if (!CheckUpdatedColumn()) {
            for (const auto& t : UpgradeTransactions(ColumnGroup::Updated)) EXPECT_TRUE(ExecuteTransaction(t));
        }
        if (!CheckECommColumn()) {
            for (const auto& t : UpgradeTransactions(ColumnGroup::EComm)) EXPECT_TRUE(ExecuteTransaction(t));
        }
        if (!CheckCorvaneRegisterColumn()) {
            for (const auto& t : UpgradeTransactions(ColumnGroup::CorvaneRegister)) EXPECT_TRUE(ExecuteTransaction(t));
        }
    };

    EXPECT_FALSE(CheckTables());
    EXPECT_TRUE(gflagMissingColumnAPR);
    setUp();
    EXPECT_TRUE(CheckAPRColumns());
    EXPECT_TRUE(Succeeds(sql_->CheckColRctPrinter()));
    EXPECT_TRUE(Succeeds(sql_->CheckColECom()));
    EXPECT_FALSE(Succeeds(sql_->CheckColCCSCNP()));

    // The next pass flags CCSCNP, and the next set-up adds it.
    EXPECT_FALSE(CheckTables());
    EXPECT_TRUE(gflagMissingColumnCCSCNP);
    setUp();
    EXPECT_TRUE(CheckTables());
    EXPECT_EQ(Rows("Select APR, MCR, CCSCNP, Printer1, Printer2, EComm From VxEFT_Configuration"),
              (std::vector<std::vector<std::string>>{{"0", "0", "0", "0", "0", "-1"}}));
    EXPECT_EQ(Rows("Select ReceiptName From VxEFT_Settings"), (std::vector<std::vector<std::string>>{{"POS Receipt"}}));
    EXPECT_EQ(Rows("Select CorvaneTransNo, RctData, ProFlag, RegisterID From VxEFT_CorvaneTrans"),
              (std::vector<std::vector<std::string>>{{"3", "kept", "1", "Null"}}))
        << "a row stored before the register column keeps its values and has no register";
    EXPECT_EQ(BoxCount(), 0u);
}

} // namespace
} // namespace vx::eft
