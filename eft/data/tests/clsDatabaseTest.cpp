// clsDatabaseTest.cpp - the shared connection: opening and replacing it,
// transactions over everything run on it, single values and affected rows.
#include "eft/data/clsDatabase.h"

#include <gtest/gtest.h>

#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft {
namespace {

using forms::step::Answer;

// Tests act on gobjDatabase, the shared object, and use db_ from the base fixture to prepare rows
// and to look at what is really stored afterwards.
class clsDatabaseTest : public testing::ConnectedDatabaseTest {
protected:
    // Select Count(*) gives one row even for an empty table, so Field(0) can be read without
    // testing for a row first. The table name is joined into the text as it stands.
    std::int32_t Count(const std::string& table) {
        return vb::CLng(db_->Execute("Select Count(*) From " + table)->Field(0));
    }
};

TEST_F(clsDatabaseTest, FailedConnectionShowsTheBoxAndLeavesNoConnection) {
    // The earlier connection has to exist first, or finding none after the failed attempt would
    // prove nothing.
    const vb::Ref<ado::Connection> first = gobjDatabase->Connection();
    ASSERT_TRUE(first);
    Script({Answer(forms::vbOK, "Failed to Connect to DataBase")});
    const std::string failing = "Provider=SQLOLEDB.1;User ID=sa;Password=vxstore;Data Source=nosuchserver;";
    EXPECT_FALSE(gobjDatabase->ConnectionSuccessful(vb::Variant(failing)));
    // A failed attempt drops the connection that was open before, so a caller that gets False has
    // nothing to go on working with.
    EXPECT_FALSE(gobjDatabase->Connection()) << "not the earlier connection either";
    EXPECT_EQ(BoxPrompts(), std::vector<std::string>{"Failed to Connect to DataBase"});
}

TEST_F(clsDatabaseTest, ASecondConnectionReplacesTheFirst) {
    // Holding this reference keeps the first object alive, so the second cannot be given the same
    // address and the pointer comparison below means something.
    const vb::Ref<ado::Connection> first = gobjDatabase->Connection();
    ASSERT_TRUE(gobjDatabase->ConnectionSuccessful(vb::Variant(StoreConnectionString())));
    const vb::Ref<ado::Connection> second = gobjDatabase->Connection();
    EXPECT_NE(first.Get(), second.Get());
    // CursorLocation belongs to each Connection object, so the replacement has to be set to client
    // cursors as well.
    EXPECT_EQ(second->CursorLocation(), ado::adUseClient);
    EXPECT_EQ(gobjDatabase->DBName(), "VxStore");
    EXPECT_EQ(gobjDatabase->DBServer(), "(local)");
    EXPECT_EQ(gobjDatabase->ConnectionString().find("Password"), std::string::npos)
        << "ADO reports the string without the password";
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

TEST_F(clsDatabaseTest, MembersInInterfaceOrder) {
    const char* names[] = {"BeginTrans", "CommitTrans",   "RollbackTrans", "GetRecordset", "Execute",
                           "ExecuteTransaction", "ConnectionSuccessful", "DBServer", "Connection",
                           "SetConnection", "DBName", "GetSingleValue", "ConnectionString"};
    // Dispatch ids count from 1 in this order: BeginTrans is 1, Execute is 5, ConnectionString is
    // 13. Callers bound to an id would reach another member if one were inserted in the middle.
    // The bound 13 has to match the length of the list.
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(gobjDatabase->GetIDOfName(names[i]), i + 1);
    }
    const vb::ObjectRef database(gobjDatabase);
    EXPECT_EQ(vb::CStr(com::Get(database, "DBName")), "VxStore");
}

TEST_F(clsDatabaseTest, ExecuteTransactionRollsBackWhatRanBeforeTheFailure) {
    Script({Answer(forms::vbOK, "Invalid object name 'NoSuchTable'.")});
    // The two good inserts stand before the failing one, so there is work to undo. With the bad
    // text first, a count of 0 would also come out without a rollback.
    const vb::VbArray texts = vb::VbArray::Of({
        vb::Variant("Insert Into VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) Values (1, 1, 3)"),
        vb::Variant("Insert Into VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) Values (1, 2, 6)"),
        vb::Variant("Insert Into NoSuchTable (A) Values (1)"),
    });
    EXPECT_FALSE(gobjDatabase->ExecuteTransaction(texts));
    EXPECT_EQ(Count("VxEFT_BudgetPeriod"), 0);
    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u) << forms::transcript::Text();
    EXPECT_EQ(boxes[0].title, "Vx EFT");
    EXPECT_NE(boxes[0].prompt.find("Function Name \r\nError at Line 0"), std::string::npos) << boxes[0].prompt;

    // Through the dispatch interface, and committed when every text runs.
    vb::Variant all(vb::VbArray::Of({vb::Variant(texts.At(0)), vb::Variant(texts.At(1))}));
    // The array goes in by reference inside a Variant, as a late-bound caller passes it. The count
    // of 2 below, and not 4, also shows that the first run left nothing behind.
    EXPECT_TRUE(vb::CBool(com::Call(vb::ObjectRef(gobjDatabase), "ExecuteTransaction", vb::Variant::ByRef(all))));
    EXPECT_EQ(Count("VxEFT_BudgetPeriod"), 2);
}

TEST_F(clsDatabaseTest, ATransactionCoversCommandsOnTheSharedConnection) {
    auto command = vb::MakeObject<ado::Command>();
    // This puts the command on the shared connection, which is why BeginTrans and RollbackTrans on
    // gobjDatabase cover it. It has to come before the command runs.
    gobjDatabase->SetConnection(command);
    command->SetCommandText("Insert Into VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) Values (?, 1, 1)");
    // The value 7 fills the single question mark, so each run inserts the row (7, 1, 1).
    command->Parameters()->Append(command->CreateParameter("EFTType", 3, 1, 0, vb::Variant(7)));

    gobjDatabase->BeginTrans();
    command->Execute();
    // The start value -1 cannot be mistaken for a row count. The Update has no Where, so the 1 it
    // reports is the row the command has just inserted and not yet committed.
    std::int32_t affected = -1;
    gobjDatabase->Execute("Update VxEFT_BudgetPeriod Set BudgetPeriod = 9", affected);
    EXPECT_EQ(affected, 1);
    gobjDatabase->RollbackTrans();
    // The rollback takes back both the command's insert and the update made through Execute.
    EXPECT_EQ(Count("VxEFT_BudgetPeriod"), 0);

    gobjDatabase->BeginTrans();
    // The same command runs again without being set up anew: its connection, text and parameter
    // outlast the rollback.
    command->Execute();
    gobjDatabase->CommitTrans();
    EXPECT_EQ(Count("VxEFT_BudgetPeriod"), 1);
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

TEST_F(clsDatabaseTest, ExecuteGivesTheAffectedRowsInItsSecondArgument) {
    db_->Execute("Insert Into VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) Values (1, 1, 3)");
    db_->Execute("Insert Into VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) Values (1, 2, 3)");
    db_->Execute("Insert Into VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) Values (2, 2, 3)");
    // Two of the three rows have EFTType 1, so the right answer, 2, differs from the size of the
    // table.
    vb::Variant sql("Update VxEFT_BudgetPeriod Set BudgetPeriod = 12 Where EFTType = 1");
    // It starts at 0, so the 2 checked below must have been written back through the reference.
    vb::Variant affected(0);
    com::Call(vb::ObjectRef(gobjDatabase), "Execute", vb::Variant::ByRef(sql), vb::Variant::ByRef(affected));
    EXPECT_EQ(affected.Kind(), vb::VarKind::Long);
    EXPECT_EQ(vb::CLng(affected), 2);

    // Execute leaves errors to its caller.
    std::int32_t rows = 0;
    EXPECT_THROW(gobjDatabase->Execute("Update NoSuchTable Set A = 1", rows), vb::VbError);
    // GetRecordset throws too. GetSingleValue behaves differently: it shows the error in a box and
    // returns Empty.
    EXPECT_THROW(gobjDatabase->GetRecordset("Select * From NoSuchTable"), vb::VbError);
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

TEST_F(clsDatabaseTest, GetSingleValueGivesEmptyNullOrTheFirstField) {
    // The cases below read this single row: BGID supplies the Null and EFTType supplies the 4.
    db_->Execute("Insert Into VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) Values (4, Null, 3)");
    struct Case {
        const char* id;
        const char* sql;
        // The kind is what tells a caller that no row was found (Empty) from a row whose field
        // holds nothing (Null).
        vb::VarKind kind;
        const char* text;
    };
    // Filtering on 99 matches no row and gives Empty. In first-field the answer is 4 and not 3,
    // because EFTType is named before BudgetPeriod. An Update produces no fields at all and ends
    // as Empty too.
    const Case cases[] = {
        {"no-row", "Select BGID From VxEFT_BudgetPeriod Where EFTType = 99", vb::VarKind::Empty, ""},
        {"null-field", "Select BGID, EFTType From VxEFT_BudgetPeriod", vb::VarKind::Null, ""},
        {"first-field", "Select EFTType, BudgetPeriod From VxEFT_BudgetPeriod", vb::VarKind::Long, "4"},
        {"statement-without-rows", "Update VxEFT_BudgetPeriod Set BudgetPeriod = 3", vb::VarKind::Empty, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const vb::Variant value = com::Call(vb::ObjectRef(gobjDatabase), "GetSingleValue", c.sql);
        EXPECT_EQ(value.Kind(), c.kind);
        // Text is compared for the Long case alone, since Null has no string form in VB and CStr
        // would raise an error on it.
        if (c.kind == vb::VarKind::Long) {
            EXPECT_EQ(vb::CStr(value), c.text);
        }
    }
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();

    // A failing text is reported, and the answer stays Empty.
    Script({Answer(forms::vbOK)});
    EXPECT_TRUE(vb::IsEmpty(gobjDatabase->GetSingleValue(vb::Variant("Select X From NoSuchTable"))));
    // The transcript was empty just before, so this box comes from the failing Select.
    EXPECT_EQ(forms::transcript::Boxes().size(), 1u);
}

} // namespace
} // namespace vx::eft
