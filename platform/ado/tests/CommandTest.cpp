// Prepared commands: parameters by name, positional binding, persistence,
// conversion and length rules.
#include "platform/ado/Command.h"

#include <gtest/gtest.h>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/tests/ServerFixture.h"
#include "platform/vb/VbError.h"

namespace vx::ado::testing {
namespace {

// Checks how a command finds, binds and converts its parameters, by running real statements
// against a small table. SetUp opens one connection and stores three rows; Make builds a command
// on that connection, and the tests append parameters, execute, and read the result or the table
// back. Expected failures go through ErrorOf, which turns a raised VbError into its number. The
// tests expect the identity column to number the rows 1, 2 and 3 in the order of insertion.
class CommandTest : public ServerTest {
protected:
    // The base fixture must be set up before Open is called.
    void SetUp() override {
        ServerTest::SetUp();
        conn_ = Open();
        conn_->Execute("CREATE TABLE [TenderEntry] ([ID] int IDENTITY(1,1), [TransactionNumber] int, [TenderID] int, "
                       "[Description] nvarchar(20), [Amount] money, [Time] datetime)");
        // Transaction 5 and tender 2 each occur in two of the three rows, so only the pair of both
        // values singles out one row. A swapped or stale parameter therefore shows up as a wrong
        // letter or no row.
        conn_->Execute("insert into TenderEntry (TransactionNumber, TenderID, Description) values (5, 1, 'a')");
        conn_->Execute("insert into TenderEntry (TransactionNumber, TenderID, Description) values (5, 2, 'b')");
        conn_->Execute("insert into TenderEntry (TransactionNumber, TenderID, Description) values (6, 2, 'c')");
    }
    // Returns a command without parameters; each test appends its own, in the order of the
    // question marks in the text.
    vb::Ref<Command> Make(const std::string& text) {
        auto cmd = vb::MakeObject<Command>();
        cmd->SetActiveConnection(conn_);
        cmd->SetCommandType(adCmdText);
        cmd->SetCommandText(text);
        cmd->SetPrepared(true);
        return cmd;
    }
    // Returns 0 when nothing is raised, so 0 doubles as the expected value for success. An
    // exception of another type passes through and fails the test.
    static std::int32_t ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const vb::VbError& e) {
            return e.Number();
        }
        return 0;
    }
    vb::Ref<Connection> conn_;
};

TEST_F(CommandTest, ParametersFoundByNameIgnoringCaseAndValuesPersist) {
    auto cmd = Make("Select Description From TenderEntry Where TransactionNumber = ? And TenderID = ?");
    cmd->Parameters()->Append(cmd->CreateParameter("TRansactionNumber", adInteger, adParamInput, 0));
    cmd->Parameters()->Append(cmd->CreateParameter("TenderID", adInteger, adParamInput, 0));
    cmd->Parameters()->Item(vb::Variant("transactionnumber"))->SetValue(vb::Variant(5));
    cmd->Parameters()->Item(vb::Variant("tenderID"))->SetValue(vb::Variant(2));
    EXPECT_EQ(vb::CStr(cmd->Execute()->Field(vb::Variant(0))), "b");
    // Only one value changes; the other persists from the run before.
    cmd->Parameters()->Item(vb::Variant("tenderid"))->SetValue(vb::Variant(1));
    EXPECT_EQ(vb::CStr(cmd->Execute()->Field(vb::Variant(0))), "a");
    // A lookup by an unknown name raises; it neither returns an empty reference nor adds a
    // parameter.
    EXPECT_EQ(ErrorOf([&] { cmd->Parameters()->Item(vb::Variant("Nope")); }), kErrItemNotFound);
}

TEST_F(CommandTest, BindingIsPositionalAndSurplusParametersAreIgnored) {
    auto cmd = Make("Select Count(*) From TenderEntry Where TenderID = ?");
    cmd->Parameters()->Append(cmd->CreateParameter("TenderID", adInteger, adParamInput, 0, vb::Variant(2)));
    // Stands after the one question mark's parameter, so it has no place to bind to and must not
    // cause an error.
    cmd->Parameters()->Append(cmd->CreateParameter("Unused", adVarWChar, adParamInput, 20, vb::Variant("x")));
    // Tender 2 is on the rows 'b' and 'c'.
    EXPECT_EQ(vb::CLng(cmd->Execute()->Field(vb::Variant(0))), 2);
    auto missing = Make("Select Count(*) From TenderEntry Where TenderID = ? And TransactionNumber = ?");
    missing->Parameters()->Append(missing->CreateParameter("TenderID", adInteger, adParamInput, 0, vb::Variant(2)));
    // The reverse case is an error: two question marks with one parameter appended.
    EXPECT_EQ(ErrorOf([&] { missing->Execute(); }), kErrMissingParameter);
}

TEST_F(CommandTest, PositionalArraysFillTheParametersInOrder) {
    auto cmd = Make("Select Description From TenderEntry Where TransactionNumber = ? And TenderID = ?");
    // The names match no column, so only the order of appending can link the values to the
    // question marks.
    cmd->Parameters()->Append(cmd->CreateParameter("a", adInteger, adParamInput, 0));
    cmd->Parameters()->Append(cmd->CreateParameter("b", adInteger, adParamInput, 0));
    auto rs = cmd->Execute(nullptr, vb::Variant(vb::VbArray::Of({vb::Variant(6), vb::Variant(2)})), -1);
    EXPECT_EQ(vb::CStr(rs->Field(vb::Variant(0))), "c");
    // The array's values are written into the parameters themselves and stay there after the run,
    // so the first one now reads 6.
    EXPECT_EQ(vb::CLng(cmd->Parameters()->Item(vb::Variant(0))->Value()), 6);
    // A command without parameters binds the array's values as they are.
    auto bare = Make("Select Description From TenderEntry Where TransactionNumber = ? And TenderID = ?");
    EXPECT_EQ(vb::CStr(bare->Execute(nullptr, vb::Variant(vb::VbArray::Of({vb::Variant(5), vb::Variant(1)})))
                           ->Field(vb::Variant(0))),
              "a");
}

TEST_F(CommandTest, RecordsAffectedDecidesUpdateThenInsert) {
    auto update = Make("Update TenderEntry Set Description = ? Where TransactionNumber = ?");
    update->Parameters()->Append(update->CreateParameter("d", adVarWChar, adParamInput, 20, vb::Variant("z")));
    update->Parameters()->Append(update->CreateParameter("n", adInteger, adParamInput, 0, vb::Variant(9)));
    // Starts at -1 so that the 0 expected below proves that Execute wrote the count.
    std::int64_t affected = -1;
    update->Execute(&affected, vb::Variant::Missing(), -1);
    // No row has transaction 9. A caller can take this 0 as the sign that it must insert instead.
    EXPECT_EQ(affected, 0);
    update->Parameters()->Item(vb::Variant("n"))->SetValue(vb::Variant(5));
    update->Execute(&affected, vb::Variant::Missing(), -1);
    // Transaction 5 is on two rows, and the count replaces the earlier 0.
    EXPECT_EQ(affected, 2);
}

TEST_F(CommandTest, ValuesConvertByTheParametersType) {
    struct Row {
        const char* id;
        std::int32_t type;
        std::int32_t size;
        vb::Variant value;
        const char* column;
        std::string stored;  // as CStr shows the column afterwards; "" when an error is expected
        std::int32_t error;
    } rows[] = {
        {"text-number-to-long", adInteger, 0, vb::Variant("42"), "TenderID", "42", 0},
        {"long-from-double-rounds-even", adInteger, 0, vb::Variant(2.5), "TenderID", "2", 0},
        {"not-a-number", adInteger, 0, vb::Variant("abc"), "TenderID", "", kErrConversion},
        {"currency-4-decimals", adCurrency, 0, vb::Variant(12.34565), "Amount", "12.3456", 0},
        {"currency-from-text", adCurrency, 0, vb::Variant("12.5"), "Amount", "12.5", 0},
        {"date-ampm-text", adDate, 0, vb::Variant("2024-05-01 1:02:03 PM"), "Time", "", 0},
        {"date-not-a-date", adDate, 0, vb::Variant("soon"), "Time", "", kErrConversion},
        {"text-too-long", adVarWChar, 20, vb::Variant(std::string(30, 'x')), "Description", "", kErrTooLong},
        {"text-fits", adVarWChar, 20, vb::Variant(std::string(20, 'x')), "Description", std::string(20, 'x'), 0},
        {"null-binds-null", adVarWChar, 20, vb::Variant::Null(), "Description", "Null", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        // The column name is part of the statement text, since a question mark can stand only for
        // a value.
        auto cmd = Make(std::string("Update TenderEntry Set ") + r.column + " = ? Where ID = 1");
        cmd->Parameters()->Append(cmd->CreateParameter("v", r.type, adParamInput, r.size, r.value));
        // Covers Execute only: an error raised earlier, while the parameter is created or
        // appended, would escape and fail the test.
        std::int32_t error = ErrorOf([&] { cmd->Execute(); });
        EXPECT_EQ(error, r.error);
        // The valid date case also has an empty expected text; its stored value is checked by the
        // count after the loop.
        if (error || r.stored.empty()) continue;
        auto rs = conn_->Execute(std::string("Select ") + r.column + " From TenderEntry Where ID = 1");
        vb::Variant v = rs->Field(vb::Variant(0));
        // A null gets its own text here, so it can be told from an empty string.
        EXPECT_EQ(vb::IsNull(v) ? std::string("Null") : vb::CStr(v), r.stored);
    }
    auto rs = conn_->Execute("Update TenderEntry Set Time = '2024-05-01 13:02:03.000' Where ID = 2");
    auto cmd = Make("Select Count(*) From TenderEntry Where Time = ?");
    // 1:02:03 PM must equal the 13:02:03 written to row 2. Row 1 counts as well only if the failed
    // "soon" case left its earlier date in place.
    cmd->Parameters()->Append(cmd->CreateParameter("t", adDate, adParamInput, 0, vb::Variant("2024-05-01 1:02:03 PM")));
    EXPECT_EQ(vb::CLng(cmd->Execute()->Field(vb::Variant(0))), 2);  // row 1 from the table above, and row 2
}

// The connection is checked at Execute: setting the text of an unbound command raises nothing.
TEST_F(CommandTest, WithoutAConnectionRaises) {
    auto cmd = vb::MakeObject<Command>();
    cmd->SetCommandText("Select 1");
    EXPECT_EQ(ErrorOf([&] { cmd->Execute(); }), -2146824581);
}

// The refusal comes at the assignment, not at a later Execute, and carries the same number whether
// the connection was never opened, was closed after use, or is assigned by name.
TEST_F(CommandTest, AClosedConnectionCannotBecomeTheActiveConnection) {
    auto cmd = vb::MakeObject<Command>();
    auto closed = vb::MakeObject<Connection>();
    EXPECT_EQ(ErrorOf([&] { cmd->SetActiveConnection(closed); }), -2146824581) << "never opened";
    conn_->Close();
    EXPECT_EQ(ErrorOf([&] { cmd->SetActiveConnection(conn_); }), -2146824581) << "closed after use";
    EXPECT_EQ(ErrorOf([&] { vb::CallByName(vb::ObjectRef(cmd), "ActiveConnection", vb::InvokeKind::PropertyPutRef,
                                           {vb::Variant(vb::ObjectRef(conn_))}); }),
              -2146824581)
        << "late bound";
    // A refused assignment leaves the command unbound.
    EXPECT_FALSE(cmd->ActiveConnection());
    cmd->SetActiveConnection(nullptr);  // unbinding is always allowed
}

// Repeats the early-bound steps through CallByName. The parameters are appended in the order of
// the question marks, tender first and transaction second, and get their values only afterwards.
TEST_F(CommandTest, LateBoundParametersAndExecute) {
    auto cmd = Make("Select Description From TenderEntry Where TenderID = ? And TransactionNumber = ?");
    vb::ObjectRef obj(cmd);
    vb::Variant p = vb::CallByName(obj, "CreateParameter", vb::InvokeKind::Method,
                                   {vb::Variant("tenderID"), vb::Variant(3), vb::Variant(1), vb::Variant(4)});
    vb::Variant params = vb::CallByName(obj, "Parameters", vb::InvokeKind::PropertyGet);
    vb::CallByName(params, "Append", vb::InvokeKind::Method, {p});
    vb::Variant q = vb::CallByName(obj, "CreateParameter", vb::InvokeKind::Method,
                                   {vb::Variant("n"), vb::Variant(3), vb::Variant(1), vb::Variant(4)});
    vb::CallByName(params, "Append", vb::InvokeKind::Method, {q});
    // An argument to the Parameters property selects one item directly, here by name in another
    // case.
    vb::Variant item = vb::CallByName(obj, "Parameters", vb::InvokeKind::PropertyGet, {vb::Variant("TENDERID")});
    vb::CallByName(item, "Value", vb::InvokeKind::PropertyPut, {vb::Variant(2)});
    // Indexes start at 0, so 1 is the second parameter, the transaction number.
    vb::CallByName(vb::CallByName(obj, "Parameters", vb::InvokeKind::PropertyGet, {vb::Variant(1)}), "Value",
                   vb::InvokeKind::PropertyPut, {vb::Variant(6)});
    vb::Variant rs = vb::CallByName(obj, "Execute", vb::InvokeKind::Method);
    // Tender 2 in transaction 6 is the row 'c' alone.
    EXPECT_EQ(vb::CStr(vb::CallByName(vb::CallByName(rs, "Fields", vb::InvokeKind::PropertyGet, {vb::Variant(0)}),
                                      "Value", vb::InvokeKind::PropertyGet)),
              "c");
}

} // namespace
} // namespace vx::ado::testing
