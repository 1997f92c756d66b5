// Posting a sale into the host tables, on both schemas.
#include "host/Transaction.h"

#include <gtest/gtest.h>

#include "host/tests/HostStoreTest.h"
#include "platform/ado/Recordset.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::host {
namespace {

using testing::HostStoreTest;
using vb::Variant;

// The tender query run against the first sale of batch 101. A row must pass both filters: a card
// number that is not empty, and a tender whose AdditionalDetailType is in the list. Cash rows
// store an empty card number, so they drop out at the first filter. Batch and transaction number
// are fixed in the text, so it only finds rows while the sale under test is number 1.
constexpr const char* kGetTenderEntries =
    "select ID from TenderEntry where  BatchNumber = 101 and TransactionNumber = 1 and CreditCardNumber <> ''  and "
    "TenderID in (select distinct ID from Tender where  AdditionalDetailType in (0,3,7,9)) order by ID asc";

// Fixture for tests that sell into a freshly set up store and then compare the stored rows with
// plain SQL. A test fills the open sale with Sell, pays it through HostTender or by setting
// AmountIn on a tender line, posts it, and reads the tables back with Joined. The object model is
// reached by late binding through At, Line and com::Call, so names are checked at run time only.
class TransactionTest : public HostStoreTest {
protected:
    // The base fixture goes first, then the host is started, so each test body begins with a
    // running host. The schema comes from StoreSchema, which a derived fixture overrides without
    // repeating this.
    void SetUp() override {
        HostStoreTest::SetUp();
        StartHost();
    }
    // Flattens a query result into one string, values parted by commas, so a whole column is
    // compared in one line. An empty value keeps its place: two cash rows and a card row give
    // ",,A1". No rows and a single empty value both give "", so count rows where that difference
    // matters.
    std::string Joined(const std::string& sql) {
        std::string out;
        // A flag rather than a test for an empty string: with leading empty values the text is
        // still empty at the second value, and its comma would be lost.
        bool first = true;
        for (const auto& v : Column(sql)) {
            out += (first ? "" : ",") + v;
            first = false;
        }
        return out;
    }
};

// 50.00 is due and 30 by card plus 25 in cash is offered, so 5 goes back as change. That one sale
// then shows how tender lines become rows, shift totals, batch totals, a journal row and sale
// entries.
TEST_F(TransactionTest, CardAndCashSalePostsTheRowsTheAddInReadsBack) {
    Sell({"1001", "1002"});  // 50.00
    const auto before = vb::CLng(At("Transaction.TransactionNumber"));
    ASSERT_TRUE(Host().HostTender({{"Credit Card", vb::Currency::FromWhole(30), {}},
                                   {"Cash", vb::Currency::FromWhole(25), {}}}));
    // The posted sale stays the current one after HostTender, so its number is still 1.
    EXPECT_EQ(vb::CLng(At("Transaction.TransactionNumber")), before);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(AddInLog(), "EFT.CardAuth 30;");

    // Rows follow the lines: cash (line 1) in and out, then the card (line 2).
    EXPECT_EQ(Joined("SELECT Amount FROM TenderEntry ORDER BY ID"), "25,-5,30");
    // The row keeps the card number masked as the receipts print it, never in full.
    EXPECT_EQ(Joined("SELECT CreditCardNumber FROM TenderEntry ORDER BY ID"), ",,XXXXXXXXXXXX1111");
    EXPECT_EQ(Joined("SELECT CreditCardApprovalCode FROM TenderEntry ORDER BY ID"), ",,A1");
    EXPECT_EQ(Joined("SELECT COUNT(*) FROM TenderEntry WHERE CreditCardNumber IS NULL OR License IS NULL"), "0");
    // The change row shares display order 1 with the cash line it comes from, which is why three
    // rows carry only two different orders.
    EXPECT_EQ(Joined("SELECT DisplayOrder FROM TenderEntry ORDER BY ID"), "1,1,2");
    EXPECT_EQ(Joined("SELECT AmountForeign FROM TenderEntry ORDER BY ID"), "25,-5,30");
    // Totals are net per tender while the count is per row: cash is 25 - 5 = 20 over 2 rows, the
    // card 30 over 1.
    EXPECT_EQ(Joined("SELECT TenderID || ':' || Shift || ':' || [Count] FROM TenderTotals ORDER BY TenderID"),
              "1:20:2,2:30:1");
    // The batch total is net of change too: 25 - 5 + 30 = 50, with the 5 given back kept apart in
    // TotalChange.
    EXPECT_EQ(Joined("SELECT TotalTendered FROM Batch WHERE BatchNumber = 101"), "50");
    EXPECT_EQ(Joined("SELECT TotalChange FROM Batch WHERE BatchNumber = 101"), "5");
    EXPECT_EQ(Joined(kGetTenderEntries), "3");  // the card row only
    EXPECT_EQ(Joined("SELECT ReferenceID || ':' || TransactionType FROM Journal"), "1:1");
    EXPECT_EQ(Joined("SELECT TransactionNumber || ':' || BatchNumber || ':' || CashierID FROM [Transaction]"), "1:101:1");
    EXPECT_EQ(Joined("SELECT ItemID || ':' || Price FROM TransactionEntry ORDER BY ID"), "1:20,2:30");
    EXPECT_EQ(Host().Posted(), std::vector<std::int32_t>{1});

    // A second Post stores nothing and still answers True.
    EXPECT_TRUE(vb::CBool(com::Call(At("Transaction").GetObject(), "Post")));
    EXPECT_EQ(Joined("SELECT COUNT(*) FROM TenderEntry"), "3");
    EXPECT_EQ(Joined("SELECT TotalTendered FROM Batch WHERE BatchNumber = 101"), "50");
}

TEST_F(TransactionTest, UnbalancedPostStoresNothingAndClearsStatusOk) {
    Sell({"1001"});
    // Item 1001 costs 20.00, so this leaves 0.01 open, which is too much to pass as balanced.
    com::Let(Line("Cash"), "AmountIn", "19.99");
    EXPECT_FALSE(vb::CBool(com::Call(At("Transaction").GetObject(), "Post")));
    EXPECT_FALSE(vb::CBool(At("Status.OK")));
    EXPECT_EQ(Joined("SELECT COUNT(*) FROM [Transaction]"), "0");
    EXPECT_EQ(Joined("SELECT COUNT(*) FROM TenderEntry"), "0");
    // A difference below half a cent is balanced.
    com::Let(Line("Cash"), "AmountIn", "19.996");
    // 20.00 - 19.996 leaves 0.004. The refused sale stayed open, so correcting its line is enough
    // to post it.
    EXPECT_TRUE(vb::CBool(com::Call(At("Transaction").GetObject(), "Post")));
}

// The card amount covers the full 20.00, so only the add-in's False can stop the posting here, not
// an open balance.
TEST_F(TransactionTest, DeclinedCardLineIsResetAndTheSaleNotPosted) {
    Behave("EFT.CardAuth", "False");
    Sell({"1001"});
    EXPECT_FALSE(Host().HostTender({{"Credit Card", vb::Currency::FromWhole(20), {}}}));
    EXPECT_EQ(vb::CStr(com::Get(Line("Credit Card"), "AmountIn")), "0");
    EXPECT_EQ(Joined("SELECT COUNT(*) FROM [Transaction]"), "0");
}

// Follows one account sale from the open transaction into the receivables, then recalls it into
// the next sale. The order matters: the new number and the recall both depend on sale 1 being
// stored already.
TEST_F(TransactionTest, AccountTenderWritesReceivableAndNumbersFollowTheHighestStored) {
    const vb::ObjectRef session = SessionObject();
    Sell({"1002"});
    auto sale = Host().GetSession()->CurrentTransaction();
    CustomerInfo who;
    ASSERT_TRUE(LoadCustomer(Host().Context(), 1, who));
    sale->SetCustomer(who);
    com::Let(Line("Account"), "AmountIn", 30);
    // The customer's balance in the open sale moves as soon as the account line has an amount, 0
    // to 30, before anything is posted.
    EXPECT_EQ(vb::CStr(At("Transaction.Customer.AccountBalance")), "30");
    EXPECT_EQ(vb::CStr(At("Transaction.Customer.PreviousAccountBalance")), "0");
    ASSERT_TRUE(sale->Post());
    EXPECT_EQ(Joined("SELECT TransactionNumber || ':' || CustomerID || ':' || Balance FROM AccountReceivable"), "1:1:30");
    EXPECT_EQ(Joined("SELECT AccountBalance FROM Customer WHERE ID = 1"), "30");

    com::Call(session, "InitializeTransaction");
    // Sale 1 is the highest number stored, so the next sale gets 2.
    EXPECT_EQ(vb::CLng(At("Transaction.TransactionNumber")), 2);
    // Recalling stored sale 1 copies its entries and customer.
    EXPECT_TRUE(vb::CBool(com::Call(session, "RecallTransaction", 3, 1)));
    EXPECT_TRUE(vb::CBool(At("Transaction.Recalled")));
    EXPECT_EQ(vb::CLng(At("Transaction.RecallType")), 3);
    EXPECT_EQ(vb::CLng(At("Transaction.RecallID")), 1);
    EXPECT_EQ(vb::CLng(At("Transaction.Entries.Count")), 1);
    EXPECT_EQ(vb::CLng(com::ValueOf(At("Transaction.Customer"))), 1);
    // There is no stored sale 99. The failed recall must leave the earlier one in place, which the
    // RecallType of 3 stored at the end confirms.
    EXPECT_FALSE(vb::CBool(com::Call(session, "RecallTransaction", 1, 99)));
    com::Let(Line("Cash"), "AmountIn", 30);
    ASSERT_TRUE(vb::CBool(com::Call(At("Transaction").GetObject(), "Post")));
    EXPECT_EQ(Joined("SELECT RecallType FROM [Transaction] WHERE TransactionNumber = 2"), "3");
}

// The amount due per kg is 10000 - 1000 = 9000, and 1.23456 * 9000 = 11111.04. A quantity cut to
// four decimals, 1.2346, would give 11111.40 and fail, so the large price makes lost digits
// visible.
TEST_F(TransactionTest, WeighedQuantityIsPricedAtFullPrecision) {
    auto sale = Host().GetSession()->CurrentTransaction();
    ItemInfo item;
    ASSERT_TRUE(LoadItem(Host().Context(), "1001", item));
    // Without taxes the total due equals the subtotal, so both rows below can expect the same
    // amount.
    item.taxes = {};
    // 1.23456 kg at 10000.00 less 1000.00 a kg.
    sale->AddEntry(item, 1.23456, vb::Currency::FromWhole(10000), vb::Currency::FromWhole(-1000));
    struct Row {
        const char* path;
        const char* amount;
    };
    const Row rows[] = {
        {"Transaction.Subtotal", "11111.04"},
        {"Transaction.discount", "-1234.56"},
        {"Transaction.totaldue", "11111.04"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(vb::CStr(At(row.path)), row.amount);
    }
    const Variant entry = com::Call(At("Transaction.Entries").GetObject(), "Item", 1);
    EXPECT_EQ(vb::CStr(com::Get(entry.GetObject(), "ExtendedPrice")), "11111.04");
    com::Let(Line("Cash"), "AmountIn", "11111.04");
    ASSERT_TRUE(vb::CBool(com::Call(At("Transaction").GetObject(), "Post")));
    EXPECT_EQ(Joined("SELECT Total FROM [Transaction]"), "11111.04");
}

// Runs the inherited set-up on the Vur2009 schema; nothing but the schema choice differs from the
// classic fixture.
class VurTransactionTest : public TransactionTest {
protected:
    Schema StoreSchema() const override { return Schema::Vur2009; }
};

TEST_F(VurTransactionTest, VurSchemaCarriesItsOwnNamesAndTheClassicWriteColumns) {
    EXPECT_EQ(Host().Context().schema, Schema::Vur2009);
    Sell({"1001"});
    com::Let(Line("Cash"), "AmountIn", 20);
    ASSERT_TRUE(vb::CBool(com::Call(At("Transaction").GetObject(), "Post")));
    EXPECT_EQ(Joined("SELECT TransactionID || ':' || Amount FROM TenderEntry"), "1:20");
    EXPECT_EQ(Joined("SELECT ID || ':' || ReceiptNumber || ':' || BatchID FROM [Transaction]"), "1:1:101");
    EXPECT_EQ(Joined("SELECT Version FROM VersionHistory"), "2.0.0155");
    // The tender rows also carry the transaction number and the classic
    // approval-code column, which the add-in's approval-code commands name
    // on both schemas.
    EXPECT_EQ(Joined("SELECT TransactionNumber || ':' || BatchNumber || ':' || CreditCardApprovalCode FROM TenderEntry"),
              "1:101:");
    // Other classic-named reads fail on this schema, as on the real host.
    const struct {
        const char* id;
        const char* sql;
    } classic[] = {
        {"configuration-store-id", "SELECT StoreID FROM Configuration"},
        {"transaction-number", "SELECT TransactionNumber FROM [Transaction]"},
        {"tax-entry-number", "SELECT TransactionNumber FROM TaxEntry"},
    };
    for (const auto& row : classic) {
        SCOPED_TRACE(row.id);
        // Column must let the database error through as a VbError; an empty result would not
        // satisfy this.
        EXPECT_THROW(Column(row.sql), vb::VbError);
    }
    // ... but for the tender row and batch columns the add-in writes with
    // classic names on both schemas, which hold the VUR values.
    EXPECT_EQ(Joined("SELECT TransactionNumber || ':' || CreditCardApprovalCode || ':' || ApprovalCode "
                     "FROM TenderEntry"),
              "1::");
    EXPECT_EQ(Joined("SELECT BatchNumber FROM Batch WHERE ID = 101"), "101");
    // Vouchers report the VUR codes.
    const vb::ObjectRef voucher = Line("Voucher");
    // The same voucher line is validated twice, with argument 0 and then 1. The outcome is read
    // from Status, not from the call: 333 first, then 334 with Parameter1 at 50 for the 60 asked.
    com::Let(voucher, "AmountIn", 60);
    com::Call(voucher, "ValidateVoucher", 0);
    EXPECT_EQ(vb::CLng(At("Status.Code")), 333);
    com::Call(voucher, "ValidateVoucher", 1);
    EXPECT_EQ(vb::CLng(At("Status.Code")), 334);
    EXPECT_EQ(vb::CStr(At("Status.Parameter1")), "50");
}

// Makes the late-bound calls one by one and compares the recorded list exactly, so an extra,
// missing or reordered entry fails. Setting AmountIn and reading properties leave no entry in it.
TEST_F(TransactionTest, SessionRecordsThePostingAndResetCallsInOrder) {
    Sell({"1001"});  // 20.00
    const vb::ObjectRef session(Host().GetSession().Get());
    const vb::ObjectRef sale = At("Transaction").GetObject();
    com::Let(Line("Cash"), "AmountIn", 25);
    com::Call(At("Database").GetObject(), "ClearLastError");
    com::Call(sale, "AutoBalance");
    com::Call(sale, "PreTenderValidate");
    com::Call(sale, "PostTenderValidate");
    ASSERT_TRUE(vb::CBool(com::Call(sale, "Post")));
    // A second Post stores nothing more.
    EXPECT_TRUE(vb::CBool(com::Call(sale, "Post")));
    EXPECT_EQ(Joined("SELECT COUNT(*) FROM [Transaction]"), "1");
    // 25 in cash against 20.00 gives two rows, the 25 and the change of -5; the second Post adds
    // none.
    EXPECT_EQ(Joined("SELECT COUNT(*) FROM TenderEntry"), "2");
    const vb::ObjectRef entries = com::Get(sale, "Entries").GetObject();
    // Remove is handed the entry object itself, yet the record shows its position, 1.
    com::Call(entries, "Remove", com::Get(entries, "Item", 1));
    com::Call(Line("Cash"), "Reset");
    // Assigning an empty object reference is recorded as "= Nothing".
    com::SetRef(com::Get(sale, "Shipping").GetObject(), "Carrier", vb::ObjectRef());
    com::Call(sale, "ClearSalesRep");
    com::Call(sale, "ClearCustomer");
    com::Call(sale, "SetTransactionType", 1);
    // Needs the Post above: it is what stored sale 1 for this recall to find.
    com::Call(session, "RecallTransaction", 2, 1);
    com::Call(session, "InitializeTransaction");
    // Post stands here twice because the call is recorded even when it stores nothing.
    const std::vector<std::string> calls = {
        "Database.ClearLastError",       "Transaction.AutoBalance",
        "Transaction.PreTenderValidate", "Transaction.PostTenderValidate",
        "Transaction.Post",              "Transaction.Post",
        "Transaction.Entries.Remove(1)", "Tender(1).Reset",
        "Transaction.Shipping.Carrier = Nothing", "Transaction.ClearSalesRep",
        "Transaction.ClearCustomer",     "Transaction.SetTransactionType(1)",
        "RecallTransaction(2, 1)",       "InitializeTransaction"};
    EXPECT_EQ(Host().Context().calls, calls);
    // The host's own tender path is not the add-in's: it records nothing.
    Host().Context().calls.clear();
    Sell({"1001"});
    ASSERT_TRUE(Host().HostTender({{"Cash", vb::Currency::FromWhole(20), {}}}));
    EXPECT_TRUE(Host().Context().calls.empty());
}

} // namespace
} // namespace vx::host
