// The session object model through dispatch by name: totals, tenders,
// variables and validations.
#include "host/Session.h"

#include <gtest/gtest.h>

#include <tuple>

#include "host/tests/HostStoreTest.h"
#include "platform/ado/SqliteSession.h"
#include "platform/com/Enumerator.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"

namespace vx::host {
namespace {

using testing::HostStoreTest;
using vb::Variant;

std::string Text(const Variant& v) { return vb::CStr(v); }

// Gives the number of the VB error that `action` raises, or 0 when it returns normally. An
// exception of another type is not caught here and fails the test.
int ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

class SessionTest : public HostStoreTest {
protected:
    // The base set-up runs first and the host starts on what it prepared. The tests can then use
    // Host() and At() straight away.
    void SetUp() override {
        HostStoreTest::SetUp();
        StartHost();
    }
};

// The sale is worth 50 and 60 is written to the default tender. The balance is due less tendered,
// 50 - 60 = -10, and AutoBalance brings it to 0 by giving 10 back on the same line.
TEST_F(SessionTest, WrittenAmountShowsAtOnceAndAutoBalanceAddsNoLine) {
    Sell({"1001", "1002"});  // 50.00
    EXPECT_EQ(Text(At("transaction.TOTALDUE")), "50");
    // The amount is passed as text, as a screen's cell would give it. The totals below must follow
    // from this write alone, with no recalculating call in between.
    com::Let(At("Transaction.TenderDefault").GetObject(), "AmountIn", "60");
    EXPECT_EQ(Text(At("Transaction.TotalTendered")), "60");
    EXPECT_EQ(Text(At("Transaction.Balance")), "-10");
    // Counted before AutoBalance, so that change put on a new tender line would show as a larger
    // count.
    const auto count = vb::CLng(At("Transaction.Tenders.Count"));
    com::Call(At("Transaction").GetObject(), "AutoBalance");
    EXPECT_EQ(Text(At("Transaction.TenderDefault.AmountOut")), "10");
    EXPECT_EQ(vb::CLng(At("Transaction.Tenders.Count")), count);
    EXPECT_EQ(Text(At("Transaction.Balance")), "0");
    // 0 is the passing answer, reached here with the balance already at zero.
    EXPECT_EQ(vb::CLng(com::Call(At("Transaction").GetObject(), "PostTenderValidate")), 0);
}

// Lines: 2 x 2.00 = 4 and -1 x 20 = -20, so the subtotal is -16. Tax is 10 % of the 4 alone, 0.4,
// which makes the total -15.6. The deposit of 1 then lowers the amount due to -16.6.
TEST_F(SessionTest, TotalsFollowTheFormulas) {
    // 2 x (2.50 - 0.50) taxed at 10 %, plus a refunded T-shirt.
    auto sale = Host().GetSession()->CurrentTransaction();
    ItemInfo chocolate, shirt;
    ASSERT_TRUE(LoadItem(Host().Context(), "3001", chocolate));
    ASSERT_TRUE(LoadItem(Host().Context(), "1001", shirt));
    // The last argument is the discount for one unit, as a negative amount. Two units give the -1
    // expected as the sale's discount.
    sale->AddEntry(chocolate, 2, chocolate.price, vb::Currency::FromDouble(-0.5));
    // A negative quantity makes the line a refund. It lowers the subtotal but adds nothing to the
    // amount purchased, which stays at 4.
    sale->AddEntry(shirt, -1, shirt.price, {});
    sale->SetDeposit(vb::Currency::FromWhole(1));
    const vb::ObjectRef entries = At("Transaction.Entries").GetObject();
    const vb::ObjectRef tax = com::Call(At("Transaction.SalesTaxes").GetObject(), "Element", 1).GetObject();
    // The values are read while the table is being built, not in the loop below. Both entries and
    // the deposit must therefore be in place before this point.
    struct Row {
        const char* id;
        Variant value;
        const char* expected;
    } rows[] = {
        {"extended-discounted", com::Get(com::Get(entries, "Item", 1).GetObject(), "ExtendedPrice"), "4"},
        {"extended-refund", com::Get(com::Get(entries, "Item", 2).GetObject(), "ExtendedPrice"), "-20"},
        {"subtotal", At("Transaction.Subtotal"), "-16"},
        {"discount", At("Transaction.discount"), "-1"},
        {"total", At("Transaction.total"), "-15.6"},
        {"totaldue", At("Transaction.totaldue"), "-16.6"},
        {"purchased", At("Transaction.totalpurchased"), "4"},
        {"food-stamps", At("Transaction.MaximumFoodStampsAllowed"), "4"},
        {"tax-total", com::Get(tax, "total"), "0.4"},
        {"tax-name", com::GetPath(tax, "Descriptor.Description"), "Sales Tax"},
        {"tax-shown", com::Get(tax, "ShowOnReceipt"), "True"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Text(row.value), row.expected);
    }
    // A tax slot with no tax answers Nothing rather than raising an error, so a caller can probe
    // slots by number.
    EXPECT_TRUE(com::Call(At("Transaction.SalesTaxes").GetObject(), "Element", 2).GetObject().IsNothing());
}

// Item takes a position counted from 1, while Element takes a line's key. Add takes a descriptor
// and the key of the line to insert after, so a line added after the third becomes Item 4.
TEST_F(SessionTest, TendersAddInsertsAfterTheKeyWithAnUnusedKey) {
    const vb::ObjectRef tenders = At("Transaction.Tenders").GetObject();
    const auto count = vb::CLng(com::Get(tenders, "Count"));
    std::vector<std::int32_t> keys;
    // Collects the keys in enumeration order, which must be the order of Item: keys[2] is compared
    // with the third line below. Returning true carries the enumeration on to the next line.
    com::ForEach(tenders, [&](Variant& line) {
        keys.push_back(vb::CLng(com::Get(line.GetObject(), "Key")));
        return true;
    });
    ASSERT_EQ(static_cast<std::int32_t>(keys.size()), count);
    // Classic schema: a line's key is its descriptor's key, the Tender ID.
    EXPECT_EQ(vb::CLng(com::GetPath(com::Get(tenders, "Item", 3).GetObject(), "Descriptor.Key")), keys[2]);
    const vb::ObjectRef third = com::Get(tenders, "Item", 3).GetObject();
    // The new line shares the third line's descriptor, so in this schema the descriptor's key is
    // already taken. That is why the line needs a fresh key: with a repeated one, Element could
    // not tell the two apart.
    const vb::ObjectRef added =
        com::Call(tenders, "Add", com::Get(third, "Descriptor"), com::Get(third, "Key")).GetObject();
    EXPECT_EQ(vb::CLng(com::Get(tenders, "Count")), count + 1);
    EXPECT_TRUE(com::Get(tenders, "Item", 4).GetObject().Is(added));
    const auto fresh = vb::CLng(com::Get(added, "Key"));
    for (auto k : keys) EXPECT_NE(fresh, k);
    EXPECT_TRUE(com::Call(tenders, "Element", fresh).GetObject().Is(added));
    // An unknown key gives Nothing, but a position out of range raises VB's error 9, subscript out
    // of range. Callers have to handle the two differently.
    EXPECT_TRUE(com::Call(tenders, "Element", 999).GetObject().IsNothing());
    EXPECT_EQ(ErrorOf([&] { com::Get(tenders, "Item", 0); }), 9);
}

// The mask keeps the last four characters: 16 digits become twelve X and "1111". A number shorter
// than that is shown unmasked.
TEST_F(SessionTest, TenderResetMaskAndRounding) {
    const vb::ObjectRef card = Line("Credit Card");
    com::Let(card, "AccountNumber", "4111111111111111");
    EXPECT_EQ(Text(com::Get(card, "AccountNumberMasked")), "XXXXXXXXXXXX1111");
    com::Let(card, "AccountNumber", "123");
    EXPECT_EQ(Text(com::Get(card, "AccountNumberMasked")), "123");
    // Half a cent rounds up here, where rounding to even would give 12.34. The rounding member
    // keeps what was lost, amount less rounded amount: 12.345 - 12.35 = -0.005.
    com::Let(card, "AmountIn", 12.345);
    EXPECT_EQ(Text(com::Get(card, "AmountInLocal")), "12.35");
    EXPECT_EQ(Text(com::Get(card, "AmountInLocalRounding")), "-0.005");
    com::Let(card, "ApprovalCode", "A1");
    com::Let(card, "EDCProcessed", true);
    // Puts the line in state 11, the same state a passed check leaves, so that Reset has something
    // to clear.
    com::Call(card, "ForceValidation");
    EXPECT_EQ(vb::CLng(com::Get(card, "ValidationState")), 11);
    com::Call(card, "Reset");
    // The members differ in type, so a cleared one may read as empty text or as 0. EDCProcessed is
    // checked apart because a Boolean reads as "False".
    for (const char* member : {"AmountIn", "AccountNumber", "ApprovalCode", "ValidationState", "CashBackAmount"}) {
        SCOPED_TRACE(member);
        const Variant v = com::Get(card, member);
        EXPECT_TRUE(Text(v) == "" || Text(v) == "0");
    }
    EXPECT_FALSE(vb::CBool(com::Get(card, "EDCProcessed")));
}

// The valid indexes are 0 to 10 inclusive, so both ends are written and read back. Their
// neighbours -1 and 11 raise error 9 on writing as well as on reading.
TEST_F(SessionTest, VariablesTakeZeroToTenAndPersistAcrossSales) {
    const vb::ObjectRef session = SessionObject();
    com::Let(session, "Variable", 0, "scratch");
    // The lower-case name reaches the same member, since dispatch names ignore case.
    com::Let(session, "variable", 10, 42);
    EXPECT_EQ(Text(com::Get(session, "Variable", 0)), "scratch");
    EXPECT_EQ(vb::CLng(com::Get(session, "Variable", 10)), 42);
    for (int bad : {-1, 11}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] { com::Let(session, "Variable", bad, "x"); }), 9);
        EXPECT_EQ(ErrorOf([&] { com::Get(session, "Variable", bad); }), 9);
    }
    const auto before = vb::CLng(At("Transaction.TransactionNumber"));
    // Starts the sale afresh without using up a transaction number. The session's variables belong
    // to the session and not to the sale, so "scratch" is still there afterwards.
    com::Call(session, "InitializeTransaction");
    EXPECT_EQ(vb::CLng(At("Transaction.TransactionNumber")), before);  // nothing stored yet
    EXPECT_EQ(vb::CLng(At("Transaction.TransactionType")), 1);
    EXPECT_EQ(Text(com::Get(session, "Variable", 0)), "scratch");
    EXPECT_EQ(vb::CLng(com::Call(At("Transaction").GetObject(), "PreTenderValidate")), 1);  // no entries
    // The transaction still has no entries, yet it now passes. The demand for entries therefore
    // depends on the transaction type.
    com::Call(At("Transaction").GetObject(), "SetTransactionType", 15);
    EXPECT_EQ(vb::CLng(com::Call(At("Transaction").GetObject(), "PreTenderValidate")), 0);
}

TEST_F(SessionTest, DefaultMembersAndObjectsOfTheSession) {
    // ValueOf reads an object's default member, as VB does when an object stands where a value is
    // expected. For the register that is 1, which must not be mixed up with its ID, 7.
    EXPECT_EQ(vb::CLng(com::ValueOf(At("Register"))), 1);
    EXPECT_EQ(vb::CLng(At("Register.ID")), 7);
    EXPECT_EQ(vb::CLng(At("Register.Batch.BatchNumber")), 101);
    EXPECT_TRUE(vb::CBool(At("Register.PINPad.DeviceEnabled")));
    EXPECT_EQ(vb::CLng(com::ValueOf(At("Cashier"))), 1);
    EXPECT_EQ(Text(At("Cashier.Name")), "Sam Cashier");
    EXPECT_EQ(Text(At("Configuration.StoreName")), "Vx Sample Store");
    // A sale without a customer still has a customer object, with 0 as its value. Code has to ask
    // Loaded, because a test for Nothing would not tell.
    EXPECT_EQ(vb::CLng(com::ValueOf(At("Transaction.Customer"))), 0);
    EXPECT_FALSE(vb::CBool(At("Transaction.Customer.Loaded")));
    EXPECT_EQ(Text(At("Register.ActivePrinter.Name")), "Receipt1");
    // Assigns an object reference, as VB's Set does, where Let would assign a value. Nothing is
    // accepted and reads back as Nothing.
    com::SetRef(At("Transaction.Shipping").GetObject(), "Carrier", Variant::Nothing());
    EXPECT_TRUE(At("Transaction.Shipping.Carrier").GetObject().IsNothing());
    // The catalogue name is reached from an open recordset through its connection, so the host's
    // recordsets must carry a live connection with its properties.
    const vb::ObjectRef rs = com::Call(SessionObject(), "openRecordSet", "Select * From Configuration", true).GetObject();
    const vb::ObjectRef props = com::GetPath(rs, "ActiveConnection.Properties").GetObject();
    EXPECT_EQ(Text(com::Get(com::Get(props, "Item", "Current Catalog").GetObject(), "Value")), "VxStore");
}

// Every member the add-in's screens and receipt hook call on the session's
// objects, by name: each object of the path is reached and knows the name.
TEST_F(SessionTest, EveryMemberTheAddInCallsIsKnownByName) {
    Sell({"1001", "3001"});  // the chocolate is taxed in slot 1
    CustomerInfo who;
    ASSERT_TRUE(LoadCustomer(Host().Context(), 1, who));
    // Gives the sale a loaded customer, so that the customer members are looked up on an object in
    // use.
    Host().GetSession()->CurrentTransaction()->SetCustomer(who);
    struct Row {
        const char* object;  // a path below the session ("" the session)
        std::vector<const char*> members;
    };
    // The names are looked up but not called, so methods such as Post or Remove can be listed
    // without arguments and without changing the sale.
    const Row rows[] = {
        {"", {"Transaction", "Register", "Cashier", "Configuration", "CurrentDateTime", "Database", "Status",
              "Variable", "RecallTransaction", "InitializeTransaction"}},
        {"Cashier", {"Number"}},
        {"Configuration", {"StoreName"}},
        {"Database", {"ClearLastError"}},
        {"Status", {"OK", "Code", "Parameter1", "Clear"}},
        {"Transaction", {"totaldue", "TotalTendered", "Balance", "Subtotal", "total", "TotalTenderIn", "discount",
                         "MaximumFoodStampsAllowed", "TransactionNumber", "TransactionType", "TransactionTime",
                         "Recalled", "TenderDefault", "Tenders", "Entries", "SalesTaxes", "Customer", "Shipping",
                         "AutoBalance", "PreTenderValidate", "PostTenderValidate", "Post", "ClearSalesRep",
                         "SetTransactionType", "ClearCustomer"}},
        {"Transaction.Tenders", {"Count", "Item", "Element", "Add"}},
        {"Transaction.Entries", {"Count", "Item", "Remove"}},
        {"Transaction.Entries.Item(1)", {"Item", "ExtendedPrice"}},
        {"Transaction.Entries.Item(1).Item", {"ItemLookupCode", "Description"}},
        {"Transaction.SalesTaxes.Element(1)", {"total", "ShowOnReceipt", "Descriptor"}},
        {"Transaction.SalesTaxes.Element(1).Descriptor", {"Description"}},
        {"Transaction.Customer", {"Loaded", "HasChargeAccount", "CreditLimit", "PreviousAccountBalance",
                                  "AccountBalance", "AccountNumber"}},
        {"Transaction.Shipping", {"Carrier"}},
        {"Transaction.TenderDefault",
         {"Key", "Descriptor", "AmountIn", "AmountOut", "AmountInLocal", "AmountInLocalRounding", "AmountOutLocal",
          "AmountOutLocalRounding", "EDCProcessed", "AccountNumber", "AccountExpiration", "AccountNumberMasked",
          "ApprovalCode", "VoucherNumber", "ValidationState", "CashBackAmount", "ForceValidation", "Reset",
          "ValidateVoucher", "VerifyVoucher", "ResetValidatedVoucher", "ResetValidations", "VerifyCheck",
          "ValidateCheckInfo", "ValidateCheckPositiveNegative"}},
        {"Transaction.TenderDefault.Descriptor", {"TenderType", "Description", "Key", "VerifyViaEDC",
                                                  "PreventOverTendering", "AllowMultipleEntries", "Denominations",
                                                  "CurrencyDescriptor"}},
        {"Transaction.TenderDefault.Descriptor.Denominations", {"Count", "Item"}},
        {"Transaction.TenderDefault.Descriptor.Denominations.Item(1)", {"Description", "Value"}},
        {"Transaction.TenderDefault.Descriptor.CurrencyDescriptor", {"ExchangeRate"}},
        {"Register", {"Number", "Batch", "PINPad", "receiptprinter", "receiptprinter2"}},
        {"Register.Batch", {"BatchNumber"}},
        {"Register.PINPad", {"DeviceEnabled"}},
        {"Register.receiptprinter", {"Name", "PrintEnabled", "OnDemand"}},
        {"Register.receiptprinter2", {"Name", "PrintEnabled", "OnDemand"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.object);
        // Walks the path, reading "Name(n)" as the member called with n.
        vb::ObjectRef object = SessionObject();
        std::string path = row.object;
        // For "Transaction.Entries.Item(1)" the object moves from the session to the transaction,
        // then to the entries, then to the first entry. An empty path leaves it at the session
        // itself.
        while (!path.empty()) {
            const auto dot = path.find('.');
            std::string part = path.substr(0, dot);
            path = dot == std::string::npos ? "" : path.substr(dot + 1);
            const auto paren = part.find('(');
            if (paren == std::string::npos) {
                object = com::Get(object, part).GetObject();
            } else {
                // The number is read from "1)", and the conversion stops at the closing bracket.
                const int index = std::stoi(part.substr(paren + 1));
                object = com::Get(object, part.substr(0, paren), index).GetObject();
            }
            // Stops the test and names the failing part, since the next step would otherwise call
            // into Nothing.
            ASSERT_FALSE(object.IsNothing()) << part;
        }
        for (const char* member : row.members) {
            // An expectation rather than an assertion, so one run reports all the unknown names
            // and not just the first.
            EXPECT_NE(object->GetIDOfName(member), com::DISPID_UNKNOWN) << member;
        }
    }
}

TEST_F(SessionTest, ADescriptorAnswersTheSameDenominationsAndCurrencyEveryTime) {
    const vb::ObjectRef descriptor = At("Transaction.TenderDefault.Descriptor").GetObject();
    ASSERT_EQ(Text(com::Get(descriptor, "Description")), "Cash");
    // The first answers are held while the members are read again. Otherwise a new object could
    // land at a freed one's address and pass the pointer comparison below.
    const vb::ObjectRef denominations = com::Get(descriptor, "Denominations").GetObject();
    const vb::ObjectRef currency = com::Get(descriptor, "CurrencyDescriptor").GetObject();
    ASSERT_FALSE(denominations.IsNothing());
    ASSERT_FALSE(currency.IsNothing());
    EXPECT_EQ(com::Get(descriptor, "Denominations").GetObject().Get(), denominations.Get());
    EXPECT_EQ(com::Get(descriptor, "CurrencyDescriptor").GetObject().Get(), currency.Get());
    // The seeded cash tender's notes, in their order, at the local rate.
    ASSERT_EQ(vb::CLng(com::Get(denominations, "Count")), 4);
    EXPECT_EQ(Text(com::Get(com::Get(denominations, "Item", 1).GetObject(), "Description")), "$5");
    EXPECT_EQ(Text(com::Get(com::Get(denominations, "Item", 4).GetObject(), "Value")), "50");
    EXPECT_EQ(Text(com::Get(currency, "ExchangeRate")), "1");
}

TEST_F(SessionTest, ValidationOutcomesByRuleSchemaAndScript) {
    const vb::ObjectRef status = At("Status").GetObject();
    // The status object is fetched once and reused, so each validation must report into this same
    // object.
    const vb::ObjectRef voucher = Line("Voucher");
    // A voucher holding 15, and one that expired yesterday.
    for (const auto& [id, days, balance] : {std::tuple{2, 30, 15}, std::tuple{3, -1, 80}}) {
        // The dates are counted from the VB clock, so voucher 3 is always a day past and voucher 2
        // has 30 days left, whatever time the test runs at.
        const std::string expires =
            ado::SqliteSession::FormatStored(ado::SqliteSession::FromDate(vb::DateAdd("d", days, vb::Now())));
        Host().Context().db->Run("INSERT INTO Voucher (ID, Number, ExpirationDate, Balance) VALUES (?, ?, ?, ?)",
                                 {std::int64_t{id}, "V100" + std::to_string(id), expires, std::int64_t{balance}},
                                 nullptr, ado::adCmdText | ado::adExecuteNoRecords);
    }
    // Voucher 1 comes with the store and holds 50. Code 332 means the balance is below the amount,
    // and the balance is passed as the parameter. Voucher 3 holds 80 against 20, so its refusal,
    // 909, comes from the date and not from the balance.
    struct Row {
        const char* id;
        int voucherId;
        double amount;
        bool ok;
        int code;
        const char* parameter;
    } rows[] = {
        {"not-found", 0, 20, false, 331, ""},
        {"balance-short", 1, 60, false, 332, "50"},
        {"balance-15-against-20", 2, 20, false, 332, "15"},
        {"expired", 3, 20, false, 909, ""},
        {"enough", 1, 20, true, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Clears the last row's outcome, so that a failure cannot be carried into the next row.
        com::Call(status, "Clear");
        // The amount must be on the line before the call, because the voucher's balance is
        // compared with it.
        com::Let(voucher, "AmountIn", row.amount);
        com::Call(voucher, "ValidateVoucher", row.voucherId);
        EXPECT_EQ(vb::CBool(com::Get(status, "OK")), row.ok);
        EXPECT_EQ(vb::CLng(com::Get(status, "Code")), row.code);
        EXPECT_EQ(Text(com::Get(status, "Parameter1")), row.parameter);
    }
    // Taken from the voucher validated last, which is voucher 1 in the table's final row.
    EXPECT_EQ(Text(com::Get(voucher, "VoucherNumber")), "V1001");

    // A scripted balance of 15 against a tender of 20.
    Host().Context().QueueOutcome("ValidateVoucher", {false, 332, "15"});
    // By the rule this would pass, since voucher 1 holds 50 and the line still has 20. The refusal
    // can therefore come only from the queued outcome, which takes the place of the rule.
    com::Call(voucher, "ValidateVoucher", 1);
    EXPECT_EQ(vb::CLng(com::Get(status, "Code")), 332);
    EXPECT_EQ(Text(com::Get(status, "Parameter1")), "15");
    com::Call(status, "Clear");
    EXPECT_TRUE(vb::CBool(com::Get(status, "OK")));
    EXPECT_EQ(vb::CLng(com::Get(status, "Code")), 0);
    EXPECT_EQ(Text(com::Get(status, "Parameter1")), "");
    com::Let(status, "OK", false);
    EXPECT_FALSE(vb::CBool(com::Get(status, "OK")));

    // A scripted check failure "2" survives the positive/negative check.
    const vb::ObjectRef check = Line("Check");
    Host().Context().QueueOutcome("ValidateCheckInfo", {false, 0, "2"});
    // The queued failure has code 0, so it shows in OK and Parameter1 alone. The call after it has
    // no outcome queued and must leave both as they are.
    com::Call(check, "ValidateCheckInfo", "t", "a", "n", "l", "s", "010190", "");
    com::Call(check, "ValidateCheckPositiveNegative");
    EXPECT_FALSE(vb::CBool(com::Get(status, "OK")));
    EXPECT_EQ(Text(com::Get(status, "Parameter1")), "2");
    // Without a script, checks pass.
    com::Call(check, "VerifyCheck", "t", "a", "n", "l", "s");
    // OK is true again although Clear was not called. VerifyCheck replaces the earlier outcome,
    // unlike the positive/negative check.
    EXPECT_TRUE(vb::CBool(com::Get(status, "OK")));
    EXPECT_EQ(vb::CLng(com::Get(check, "ValidationState")), 11);
}

TEST_F(SessionTest, ValidationCallsAreNotedInOrderAndChecksKeepTheAddInsOrder) {
    const vb::ObjectRef check = Line("Check");
    const vb::ObjectRef voucher = Line("Voucher");
    auto& calls = Host().Context().tenderCalls;
    // `calls` refers to the host's own list, so it is emptied here and keeps filling as the calls
    // below are made.
    calls.clear();
    com::Call(voucher, "ValidateVoucher", 0);
    com::Call(voucher, "ResetValidatedVoucher");
    com::Call(voucher, "ResetValidations");
    com::Call(voucher, "Reset");
    // The arguments are noted joined by "|", with empty ones kept: the empty sixth shows as
    // "0210||150380". Writes to members are noted as name and value, such as "CashBackAmount=10".
    com::Call(check, "ValidateCheckInfo", "123", "D55", "WA", "1001", "0210", "", "150380");
    com::Call(check, "ValidateCheckPositiveNegative");
    com::Call(check, "ForceValidation");
    com::Let(check, "CashBackAmount", vb::Currency::FromDouble(10));
    com::Let(check, "ValidationState", 11);
    const std::vector<std::string> expected = {"ValidateVoucher(0)",
                                               "ResetValidatedVoucher()",
                                               "ResetValidations()",
                                               "Reset()",
                                               "ValidateCheckInfo(123|D55|WA|1001|0210||150380)",
                                               "ValidateCheckPositiveNegative()",
                                               "ForceValidation()",
                                               "CashBackAmount=10",
                                               "ValidationState=11"};
    EXPECT_EQ(calls, expected);
    // The stored row's fields come from the add-in's argument order.
    const Tender& line = *vb::Ref<Tender>::From(check);
    // The serial number is the fourth argument and the transit number the fifth. Swapping them
    // would still run but would store the wrong fields.
    EXPECT_EQ(line.check.accountNumber, "123");
    EXPECT_EQ(line.check.license, "D55");
    EXPECT_EQ(line.check.state, "WA");
    EXPECT_EQ(line.check.serialNumber, "1001");
    EXPECT_EQ(line.check.transitNumber, "0210");
    EXPECT_EQ(line.check.birthDate, "150380");
    // VerifyCheck has no birth date; a scripted refusal leaves the state.
    Host().Context().QueueOutcome("VerifyCheck", {false, 0, ""});
    // The state was left at 11 above, so it is set to 0 first. Otherwise a refusal that wrongly
    // set 11 would go unnoticed.
    com::Let(check, "ValidationState", 0);
    com::Call(check, "VerifyCheck", "9", "L", "S", "N", "T");
    EXPECT_EQ(vb::CLng(com::Get(check, "ValidationState")), 0);
    // `line` refers to the tender itself and so shows the new call's values. The birth date from
    // the earlier check is emptied, not left over.
    EXPECT_EQ(line.check.transitNumber, "T");
    EXPECT_EQ(line.check.birthDate, "");
}

} // namespace
} // namespace vx::host
