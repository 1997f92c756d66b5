// PrepareCommandsTest.cpp - the prepared commands as their callers use them:
// parameters by name or positionally, values kept between executions,
// surplus parameters, coded values that fit their columns, and a build that
// fails part-way.
#include "eft/data/PreparedCommands.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/clsSQL.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft {
namespace {

using forms::step::Answer;

// What one prepared command must look like after a build: where it is kept, which catalogue text
// it carries and how many parameters it has.
struct CommandRow {
    const char* name;
    // The address of the global, not a copy of it: the table is set up before any build, so a
    // copied reference would stay empty whatever PrepareCommands does.
    vb::Ref<ado::Command>* variable;
    std::string (*text)(const clsSQL&);
    int parameters;
};

// Gives catalogue methods with different return types one plain function signature: the result
// goes into a Variant and out through CStr. The method is a template argument, so an instantiation
// needs no captured state and fits a function pointer.
template <auto Member>
std::string TextOf(const clsSQL& sql) {
    return vb::CStr(vb::Variant((sql.*Member)()));
}

// ROW(GetSignature, 1) becomes {"GetSignature", &gcmdGetSignature, TextOf<&clsSQL::GetSignature>,
// 1}, so a name missing from the globals or the catalogue does not compile.
#define ROW(name, count) {#name, &gcmd##name, TextOf<&clsSQL::name>, count}
// A command added to the build needs a row here and a higher count in
// BuildsEveryCommandOnTheSharedConnection; without the row neither that test nor the failed-build
// test looks at it.
const CommandRow kCommands[] = {
    ROW(GetRegisterId, 1), ROW(GetCurrentConfiguration, 1), ROW(GetCurrentPrinterConfiguration, 1),
    ROW(UpdateVxEFT_Configuration, 12), ROW(InsertVxEFT_Configuration, 12), ROW(UpdateSettings, 31),
    ROW(InsertSettings, 31), ROW(GetVerificationType, 1), ROW(CheckVoucherExists, 2), ROW(GetTenderEntries, 2),
    ROW(UpdateApprovalCode, 2), ROW(UpdateCreditCardDetails, 3), ROW(UpdateTenderEntry, 6),
    ROW(UpdateTenderEntryDescription, 3), ROW(UpdateTenderEntryCCDtls, 5), ROW(UpdateTenderTotals_Split, 6),
    ROW(CheckForMultiTender, 3), ROW(UpdateBatch, 4), ROW(UpdateChangedTenderId, 4), ROW(UpdateTenderTotals, 6),
    ROW(GetCashTenderID, 0), ROW(UpdateUpdatedChTender, 1), ROW(GetPreviousRecallType, 1),
    ROW(InsertAccountHistory, 26), ROW(GetAccountHistoryForCustomer, 1), ROW(GetAccountHistoryForTransNumber, 1),
    ROW(GetAccountHistoryId, 0), ROW(GetMPSBInvNo, 2), ROW(UpdateVoidedMPSBTrans, 1), ROW(GetSignature, 1),
    ROW(InsertDCCRecord, 12), ROW(GetDCCRecord, 1), ROW(InsertBudgetPeriod, 3), ROW(UpdateBudgetPeriod, 3),
    ROW(CheckCardDirectory, 1), ROW(InsertCorvaneTrans, 5), ROW(UpdateCorvaneTrans, 3), ROW(DeleteCorvaneTrans, 2),
    ROW(GetCorvaneFlag, 1),
    ROW(GetVxCCDetails, 2), ROW(SelectTransaction, 2), ROW(SelectTransactionPOS2009, 2),
    ROW(GetTenderEntryDetails, 1), ROW(GetTenderEntryDetailsPOS2009, 1),
};
#undef ROW

class PrepareCommandsTest : public testing::ConnectedDatabaseTest {
protected:
    // The ASSERT leaves this helper alone: after a failed build the calling test is marked as
    // failed but carries on. The transcript printed with it holds the message boxes shown.
    void Build() { ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text(); }

    // Goes through late binding, the way VB code writes Parameters("name").Value = value, so the
    // name look-up is tested along with the assignment.
    static void Set(const vb::Ref<ado::Command>& command, const char* name, const vb::Variant& value) {
        com::Let(vb::ObjectRef(com::Get(vb::ObjectRef(command), "Parameters", name).GetObject()), "Value", value);
    }
    // Passes no arguments, so the command runs with whatever values its parameters hold from
    // earlier Set calls.
    static vb::ObjectRef Execute(const vb::Ref<ado::Command>& command) {
        return com::Call(vb::ObjectRef(command), "Execute").GetObject();
    }
    static std::int32_t RecordCount(const vb::ObjectRef& rows) { return vb::CLng(com::Get(rows, "RecordCount")); }
    static vb::Variant Field(const vb::ObjectRef& rows, const char* name) { return com::Get(rows, "Fields", name); }

    // One account-history row with every parameter set by name.
    void InsertAccountHistory(std::int32_t transaction, const std::string& zip, const std::string& signature) {
        // Sets all 26 parameters, so nothing is left over from an earlier insert. The account
        // number, street and postcode are coded before they are bound; the expiry date goes in as
        // plain text.
        const auto& cmd = gcmdInsertAccountHistory;
        Set(cmd, "CashierID", 1);
        Set(cmd, "CustomerID", 2);
        Set(cmd, "TransactionNumber", transaction);
        Set(cmd, "TransactionType", 1);
        Set(cmd, "Time", vb::Variant(vb::MakeDate(2026, 12, 15, 10, 30, 0)));
        Set(cmd, "AccountNumber", gobjEncrypt->Code("4111111111111111"));
        Set(cmd, "ExpiryDate", "1228");
        Set(cmd, "Amount", vb::Variant(vb::Currency::FromDouble(12.5)));
        Set(cmd, "Gratuity", vb::Variant(vb::Currency::FromDouble(0)));
        Set(cmd, "CashBack", vb::Variant(vb::Currency::FromDouble(0)));
        Set(cmd, "Street", gobjEncrypt->Code("10 Downing Street"));
        Set(cmd, "Zip", gobjEncrypt->Code(zip));
        for (const char* name : {"ResultCode", "AVSResultCode", "CVVResultCode"}) Set(cmd, name, "00");
        for (const char* name : {"CustomText1", "CustomText2", "CustomText3", "CustomText4", "CustomText5"})
            Set(cmd, name, "");
        // 0.0 and not 0: the five CustomNumber parameters are declared as doubles, and the literal
        // makes a double Variant.
        for (const char* name : {"CustomNumber1", "CustomNumber2", "CustomNumber3", "CustomNumber4", "CustomNumber5"})
            Set(cmd, name, 0.0);
        Set(cmd, "Signature", signature);
        Execute(cmd);
    }
};

TEST_F(PrepareCommandsTest, BuildsEveryCommandOnTheSharedConnection) {
    Build();
    // Catches a row added or dropped without thought, since the loop below checks nothing but the
    // rows it finds.
    EXPECT_EQ(std::size(kCommands), 44u);
    for (const CommandRow& row : kCommands) {
        SCOPED_TRACE(row.name);
        const vb::Ref<ado::Command>& cmd = *row.variable;
        // ASSERT, because the lines after it dereference the command.
        ASSERT_TRUE(cmd);
        // Compares the objects themselves: a second connection with equal settings would not pass.
        EXPECT_EQ(cmd->ActiveConnection().Get(), gobjDatabase->Connection().Get());
        // 1 is ADO's adCmdText; the direction of 1 checked further down is adParamInput.
        EXPECT_EQ(cmd->CommandType(), 1);
        EXPECT_EQ(cmd->CommandText(), row.text(*gobjSQL));
        EXPECT_TRUE(cmd->Prepared());
        EXPECT_EQ(cmd->Parameters()->Count(), row.parameters);
        for (const auto& p : cmd->Parameters()->Items()) {
            EXPECT_EQ(p->Direction(), 1) << p->Name();
            // A parameter is Empty until a caller sets it, not zero or blank text.
            EXPECT_TRUE(vb::IsEmpty(p->Value())) << p->Name();
        }
    }
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

TEST_F(PrepareCommandsTest, AccountHistoryParametersInTableOrder) {
    Build();
    struct Expected {
        const char* name;
        std::int32_t type;
        std::int32_t size;
    };
    // The types are ADO's numbers: 3 integer, 5 double, 6 currency, 7 date, 200 varchar and 202
    // wide varchar. The order counts, because an array passed to Execute fills the parameters by
    // position.
    const Expected expected[] = {
        {"CashierID", 3, 0},       {"CustomerID", 3, 0},     {"TransactionNumber", 3, 0},
        {"TransactionType", 3, 0}, {"Time", 7, 8},           {"AccountNumber", 200, 30},
        {"ExpiryDate", 200, 6},    {"Amount", 6, 0},         {"Gratuity", 6, 0},
        {"CashBack", 6, 0},        {"Street", 200, 50},      {"Zip", 200, 20},
        {"ResultCode", 200, 50},   {"AVSResultCode", 200, 50}, {"CVVResultCode", 200, 50},
        {"CustomText1", 200, 100}, {"CustomText2", 200, 100}, {"CustomText3", 200, 100},
        {"CustomText4", 200, 100}, {"CustomText5", 200, 100}, {"CustomNumber1", 5, 0},
        {"CustomNumber2", 5, 0},   {"CustomNumber3", 5, 0},  {"CustomNumber4", 5, 0},
        {"CustomNumber5", 5, 0},   {"Signature", 202, 1073741823},
    };
    const auto& params = gcmdInsertAccountHistory->Parameters()->Items();
    // Must stop the test on a mismatch, as the loop indexes expected by the command's own count.
    ASSERT_EQ(params.size(), std::size(expected));
    for (std::size_t i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(params[i]->Name(), expected[i].name);
        EXPECT_EQ(params[i]->Type(), expected[i].type);
        EXPECT_EQ(params[i]->Size(), expected[i].size);
    }
}

TEST_F(PrepareCommandsTest, CodedPostcodeIsStoredWholeAndDecodesBack) {
    Build();
    InsertAccountHistory(501, "SW1A 1AA", "sig-points");
    Set(gcmdGetAccountHistoryForTransNumber, "TransactionNumber", 501);
    const vb::ObjectRef rows = Execute(gcmdGetAccountHistoryForTransNumber);
    ASSERT_EQ(RecordCount(rows), 1);
    // Read back with a plain query on db_, so the check sees the stored column itself. Field 0 is
    // Zip.
    const vb::Variant stored = db_->Execute("Select Zip, Street From VxEFT_AccountHistory Where TransactionNumber = 501")
                                   ->Field(0);
    // The 8 characters of the postcode are 10 once coded, which fits the Zip parameter's size of
    // 20. A cut value would be shorter and would not decode back.
    EXPECT_EQ(vb::CStr(stored).size(), 10u);
    EXPECT_EQ(gobjEncrypt->DeCode(vb::CStr(stored)), "SW1A 1AA");
    EXPECT_EQ(gobjEncrypt->DeCode(vb::CStr(db_->Execute("Select Street From VxEFT_AccountHistory")->Field(0))),
              "10 Downing Street");
}

TEST_F(PrepareCommandsTest, TextLongerThanItsParameterIsRefusedNotCut) {
    Build();
    // The other five parameters get acceptable values first, so that the refusal can only come
    // from the approval code.
    Set(gcmdUpdateTenderEntry, "Amount", 1);
    Set(gcmdUpdateTenderEntry, "AmountForeign", 1);
    Set(gcmdUpdateTenderEntry, "RoundingError", 0);
    Set(gcmdUpdateTenderEntry, "TransactionNumber", 1);
    Set(gcmdUpdateTenderEntry, "TenderID", 1);
    Set(gcmdUpdateTenderEntry, "CreditCardApprovalCode", std::string(21, 'A'));
    // The error has to come from Execute: one thrown by the Set above would leave the test as an
    // unexpected exception.
    EXPECT_THROW(Execute(gcmdUpdateTenderEntry), vb::VbError);
}

TEST_F(PrepareCommandsTest, ParametersAreFoundByNameIgnoringCase) {
    Build();
    // Two tenders of one sale with the same approval code: they differ in TenderID alone, so the
    // update must tell them apart by it.
    db_->Execute("Insert Into TenderEntry (TransactionNumber, TenderID, Amount, CreditCardApprovalCode) "
                 "Values (77, 3, 10, 'OK1')");
    db_->Execute("Insert Into TenderEntry (TransactionNumber, TenderID, Amount, CreditCardApprovalCode) "
                 "Values (77, 4, 10, 'OK1')");
    Set(gcmdUpdateTenderEntry, "amount", vb::Variant(vb::Currency::FromDouble(8.25)));
    Set(gcmdUpdateTenderEntry, "AMOUNTFOREIGN", vb::Variant(vb::Currency::FromDouble(8.25)));
    Set(gcmdUpdateTenderEntry, "RoundingError", vb::Variant(vb::Currency::FromDouble(0)));
    Set(gcmdUpdateTenderEntry, "TRansactionNumber", 77);
    Set(gcmdUpdateTenderEntry, "tenderID", 4);
    Set(gcmdUpdateTenderEntry, "CreditCardApprovalCode", "OK1");
    // Read through the typed interface under another spelling, to show that "tenderID" reached the
    // existing parameter.
    EXPECT_EQ(vb::CLng(gcmdUpdateTenderEntry->Parameters()->Item(vb::Variant("TenderID"))->Value()), 4);
    Execute(gcmdUpdateTenderEntry);
    // Sorted by TenderID, so the first row is tender 3, still at 10, and the second is tender 4,
    // now at 8.25.
    const auto rows = db_->Execute("Select TenderID, Amount From TenderEntry Where TransactionNumber = 77 Order By TenderID");
    EXPECT_EQ(vb::CStr(rows->Field(1)), "10");
    rows->MoveNext();
    EXPECT_EQ(vb::CStr(rows->Field(1)), "8.25");
}

TEST_F(PrepareCommandsTest, VoucherNumberAloneDecidesWithBalanceBoundBeyondTheMarker) {
    Build();
    db_->Execute("Insert Into Voucher (ID, Number, ExpirationDate, Balance) Values (900, 'GV900', '2099-01-01', 20)");
    struct Case {
        const char* id;
        const char* number;
        double balance;
        std::int32_t count;
    };
    // The second case gives a balance of 999.99 for a voucher stored with 20 and still expects its
    // row; the third gives the right balance with an unknown number and expects none.
    const Case cases[] = {
        {"known-balance-equal", "GV900", 20, 1},
        {"known-balance-other", "GV900", 999.99, 1},
        {"unknown", "GV901", 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Both values are set on each pass, because a parameter keeps its value from the execution
        // before.
        Set(gcmdCheckVoucherExists, "Number", c.number);
        Set(gcmdCheckVoucherExists, "Balance", vb::Variant(vb::Currency::FromDouble(c.balance)));
        const vb::ObjectRef rows = Execute(gcmdCheckVoucherExists);
        EXPECT_EQ(RecordCount(rows), c.count);
        if (c.count == 1) {
            EXPECT_EQ(vb::CLng(Field(rows, "ID")), 900);
        }
    }
}

TEST_F(PrepareCommandsTest, PositionalArrayFillsTheParameters) {
    Build();
    InsertAccountHistory(601, "AB1 2CD", "points-601");
    InsertAccountHistory(602, "AB1 2CD", "points-602");
    // Two rows are stored with equal postcodes but different signatures, so an ignored array could
    // not return points-602 by chance of there being one row.
    vb::Variant values(vb::VbArray::Of({vb::Variant(602)}));
    // The arguments follow ADO's Execute: the records-affected result is left out, then come the
    // values, then -1 for unspecified options.
    const vb::ObjectRef rows = com::Call(vb::ObjectRef(gcmdGetSignature), "Execute", vb::Variant::Missing(), values,
                                         -1)
                                   .GetObject();
    ASSERT_EQ(RecordCount(rows), 1);
    EXPECT_EQ(vb::CStr(Field(rows, "Signature")), "points-602");
    EXPECT_EQ(vb::CLng(gcmdGetSignature->Parameters()->Item(vb::Variant(0))->Value()), 602)
        << "the array's value becomes the parameter's";
}

TEST_F(PrepareCommandsTest, CurrentConfigurationKeepsTheEarlierRegister) {
    Build();
    for (int registerId : {1, 2}) {
        // Twelve values in parameter order, one per parameter of the insert; -1 is VB's True. The
        // register's number stands first and again in tenth place.
        const std::vector<vb::Variant> values = {registerId, 0, -1, 0, 0, 0, 0, 0, 0, registerId, 0, 0};
        vb::VbArray array = vb::VbArray::Of(values);
        gcmdInsertVxEFT_Configuration->Execute(nullptr, vb::Variant(array));
    }
    // Set once for two executions. The second must find 2 still in the parameter and return the
    // row of register 2, not that of register 1.
    Set(gcmdGetCurrentConfiguration, "RegisterID", 2);
    ASSERT_EQ(RecordCount(Execute(gcmdGetCurrentConfiguration)), 1);
    // A later user executes the command without setting RegisterID.
    const vb::ObjectRef again = Execute(gcmdGetCurrentConfiguration);
    ASSERT_EQ(RecordCount(again), 1);
    EXPECT_EQ(vb::CLng(Field(again, "RegisterID")), 2);
    EXPECT_EQ(vb::CStr(Field(again, "PCR")), "True");
}

TEST_F(PrepareCommandsTest, AFailedBuildReportsAndLeavesTheLaterCommandsEmpty) {
    struct Case {
        const char* id;
        std::function<void()> breakIt;
        const char* line;
    };
    const Case cases[] = {
        {"no-catalogue", [] { ResetSQL(); }, "Error at Line 4"},
        {"connection-closed", [] { gobjDatabase->Connection()->Close(); }, "Error at Line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Empties the globals, or the second case would find what the first one left behind.
        ResetPreparedCommands();
        forms::transcript::Clear();
        c.breakIt();
        // The answer is queued before the call, since the message box appears while
        // PrepareCommands is running.
        Script({Answer(forms::vbOK, "PrepareCommands in ModSession")});
        EXPECT_FALSE(PrepareCommands());
        const auto boxes = forms::transcript::Boxes();
        // Exactly one box: the build stops at its first error and does not report one per command.
        // ASSERT, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1u) << forms::transcript::Text();
        EXPECT_NE(boxes[0].prompt.find("Function Name PrepareCommands in ModSession\r\n"), std::string::npos);
        EXPECT_NE(boxes[0].prompt.find(c.line), std::string::npos) << boxes[0].prompt;
        EXPECT_TRUE(gcmdGetRegisterId) << "the failing command was created";
        // gcmdGetRegisterId is skipped because it exists by the time the error strikes. The
        // remaining commands must still be empty, which shows that the build did not go on past
        // it.
        for (const CommandRow& row : kCommands) {
            if (row.variable == &gcmdGetRegisterId) continue;
            EXPECT_FALSE(*row.variable) << row.name;
        }
    }
}

} // namespace
} // namespace vx::eft
