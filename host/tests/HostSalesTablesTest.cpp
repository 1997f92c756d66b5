// HostSalesTablesTest.cpp - the contract of the host's sale tables with the
// add-in: every table and column the add-in reads or amends exists in each
// schema, and the add-in's classic-named writes reach the intended rows of a
// VUR 2009 store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tests/HostStoreTest.h"
#include "platform/ado/Connection.h"
#include "platform/vb/VbError.h"

namespace vx::host {
namespace {

using testing::HostStoreTest;

// Checks the sale tables of a seeded store in two ways. The column lists below feed ExpectColumns,
// which selects the listed names through the running host's connection, while other tests change a
// VUR 2009 store and read the results back with One. Both fixtures share one set of helpers and
// differ in the schema they seed. The helpers go through the host, so they work only once SetUp
// has started it.
struct TableColumns {
    const char* table;
    std::vector<const char*> columns;
};

// The columns of both schemas.
const std::vector<TableColumns>& SharedColumns() {
    // Names in square brackets, here and in the lists below, are quoted because words such as
    // Transaction collide with SQL keywords. They go into the query text as written, so a new
    // entry that needs brackets must carry them itself.
    static const std::vector<TableColumns> rows = {
        {"[Transaction]", {"CashierID", "CustomerID", "[Time]", "AccountNumber"}},
        {"TransactionEntry", {"ID", "ItemID", "Price", "FullPrice", "Quantity"}},
        {"Item", {"ID", "ItemLookupCode", "Description", "ItemType", "Quantity", "Price"}},
        {"Serial", {"TransactionEntryID", "SerialNumber", "SerialNumber2", "SerialNumber3"}},
        {"ReasonCode", {"ID", "Code"}},
        {"TaxEntry", {"TaxID", "Tax"}},
        {"Tax", {"ID", "Description"}},
        {"TenderEntry",
         {"ID", "BatchNumber", "TenderID", "Description", "Amount", "AmountForeign", "RoundingError",
          "CreditCardNumber", "CreditCardExpiration", "AccountHolder", "BankNumber", "SerialNumber", "License",
          "State", "BirthDate", "TransitNumber", "DisplayOrder",
          // Written with classic names on both schemas.
          "TransactionNumber", "CreditCardApprovalCode"}},
        {"Tender", {"ID", "Description", "AdditionalDetailType", "VerificationType"}},
        {"Voucher", {"ID", "Number", "ExpirationDate"}},
        {"TenderTotals", {"BatchNumber", "TenderID", "Shift", "ShiftForeign", "ShiftRoundingError", "[Count]"}},
        {"Batch", {"BatchNumber", "RegisterID", "[status]", "TotalTendered", "TotalChange", "OpeningTime",
                   "ClosingTime"}},
        {"Register", {"ID", "Number", "Description"}},
        {"Customer", {"ID", "LastName", "FirstName"}},
        {"AccountReceivable", {"TransactionNumber", "CustomerID", "Balance", "OriginalAmount"}},
        {"Configuration", {"StoreName"}},
        {"Journal", {"ReferenceID", "TransactionType"}},
    };
    return rows;
}

// On a classic store the entries and taxes of a sale are tied to it by TransactionNumber. These
// names are checked in addition to the shared list, not instead of it.
const std::vector<TableColumns>& ClassicColumns() {
    static const std::vector<TableColumns> rows = {
        {"[Transaction]", {"TransactionNumber", "BatchNumber"}},
        {"TransactionEntry", {"TransactionNumber", "DiscountReasonCodeID", "ReturnReasonCodeID"}},
        {"TaxEntry", {"TransactionNumber"}},
        {"Cashier", {"ID", "Number", "Name"}},
    };
    return rows;
}

// Here entries and taxes point to their sale by TransactionID. TenderEntry and Batch also stand in
// the shared list, so the two lists together require both spellings there, such as ApprovalCode
// beside CreditCardApprovalCode.
const std::vector<TableColumns>& VurColumns() {
    static const std::vector<TableColumns> rows = {
        {"[Transaction]", {"ID", "ReceiptNumber", "BatchID"}},
        {"TransactionEntry", {"TransactionID", "DiscountReasonComment", "ReturnReasonComment"}},
        {"TaxEntry", {"TransactionID"}},
        {"TenderEntry", {"TransactionID", "ApprovalCode"}},
        {"Batch", {"ID"}},
        {"PosUser", {"EmployeeId", "FirstName", "LastName"}},
        {"VersionHistory", {"Version"}},
    };
    return rows;
}

class ClassicSalesTablesTest : public HostStoreTest {
protected:
    void SetUp() override {
        HostStoreTest::SetUp();
        StartHost();
    }
    // Every listed column can be selected from its table.
    void ExpectColumns(const std::vector<TableColumns>& rows) {
        for (const TableColumns& row : rows) {
            for (const char* column : row.columns) {
                SCOPED_TRACE(std::string(row.table) + "." + column);
                // The condition 1 = 0 matches no row, so the query tests only that the names
                // resolve and passes on an empty table too. EXPECT rather than ASSERT keeps the
                // loop going, so one run reports every missing column with its trace.
                EXPECT_NO_THROW(Column(std::string("SELECT ") + column + " FROM " + row.table + " WHERE 1 = 0"));
            }
        }
    }
    // Looks at the first row only. The marker for no rows keeps a WHERE clause that matched
    // nothing apart from an empty string and from Column's "<null>".
    std::string One(const std::string& sql) {
        const auto values = Column(sql);
        return values.empty() ? "<none>" : values.front();
    }
    // Runs a write of the add-in's catalogue on the host's connection.
    std::int64_t Write(const std::string& sql, const std::vector<ado::DbValue>& values) {
        std::int64_t affected = 0;
        // The affected-row count is what shows that the WHERE clause found its row: an update that
        // matches nothing raises no error in SQL, it just changes 0 rows.
        Host().Context().db->Run(sql, values, &affected, ado::adCmdText | ado::adExecuteNoRecords);
        return affected;
    }
};

class VurSalesTablesTest : public ClassicSalesTablesTest {
protected:
    // The base SetUp calls this virtual when it fills the seed options, so overriding it is enough
    // to run the inherited helpers on the other schema.
    Schema StoreSchema() const override { return Schema::Vur2009; }
};

TEST_F(ClassicSalesTablesTest, EveryTableAndColumnTheAddInUsesExists) {
    ExpectColumns(SharedColumns());
    ExpectColumns(ClassicColumns());
}

TEST_F(VurSalesTablesTest, EveryTableAndColumnTheAddInUsesExists) {
    ExpectColumns(SharedColumns());
    ExpectColumns(VurColumns());
}

TEST_F(VurSalesTablesTest, ClassicNamedWritesOfTheAddInReachTheSaleRows) {
    Sell({"1001", "1002"});  // 50.00
    // 30 and 20 pay the 50.00 exactly. ASSERT ends the test if the tender is refused, since the
    // updates below need the card row recorded here.
    ASSERT_TRUE(Host().HostTender({{"Credit Card", vb::Currency::FromWhole(30), {}},
                                   {"Cash", vb::Currency::FromWhole(20), {}}}));
    // The card row carries its sale and approval under both names.
    EXPECT_EQ(One("SELECT TransactionID || ':' || TransactionNumber || ':' || ApprovalCode || ':' || "
                  "CreditCardApprovalCode FROM TenderEntry WHERE TenderID = 2"),
              "1:1:A1:A1");

    // The amendment's row, totals and batch updates, with classic names.
    EXPECT_EQ(Write(" Update TenderEntry set Amount=? ,AmountForeign=? , RoundingError=? where TRansactionNumber=? "
                    "and tenderID=? and CreditCardApprovalCode=?",
                    {ado::DbValue(35.0), ado::DbValue(35.0), ado::DbValue(0.0), ado::DbValue(std::int64_t{1}),
                     ado::DbValue(std::int64_t{2}), ado::DbValue(std::string("A1"))}),
              1);
    // The totals take differences, while the tender row above took the new amount: 35 replaces 30,
    // so Shift and ShiftForeign grow by 5. Count grows by 0 because a tender is changed, not
    // added.
    EXPECT_EQ(Write("Update TenderTotals  SET TenderTotals.Shift = TenderTotals.Shift +( ?),  TenderTotals.ShiftForeign "
                    "= TenderTotals.ShiftForeign + (?),  TenderTotals.ShiftRoundingError = "
                    "TenderTotals.ShiftRoundingError +(?) , TenderTotals.Count = TenderTotals.Count +(?)  WHERE "
                    "TenderTotals.BatchNumber = ? AND TenderTotals.TenderID = ? ",
                    {ado::DbValue(5.0), ado::DbValue(5.0), ado::DbValue(0.0), ado::DbValue(0.0),
                     ado::DbValue(std::int64_t{101}), ado::DbValue(std::int64_t{2})}),
              1);
    // The row must match the batch number, have status 0 and belong to register 7, so a result of
    // 1 confirms all three.
    EXPECT_EQ(Write("Update Batch Set TotalTendered =TotalTendered+?, TotalChange=TotalChange+? where BatchNumber =? "
                    "and [status]=0 and RegisterID =?",
                    {ado::DbValue(5.0), ado::DbValue(0.0), ado::DbValue(std::int64_t{101}),
                     ado::DbValue(std::int64_t{7})}),
              1);
    EXPECT_EQ(One("SELECT Amount FROM TenderEntry WHERE TenderID = 2"), "35");
    EXPECT_EQ(One("SELECT Shift FROM TenderTotals WHERE BatchNumber = 101 AND TenderID = 2"), "35");
    // Read back by ID although the update chose its row by BatchNumber, so both must name the same
    // batch: 30 + 20 + 5 = 55.
    EXPECT_EQ(One("SELECT TotalTendered FROM Batch WHERE ID = 101"), "55");
}

TEST_F(VurSalesTablesTest, BatchOpenedByTheHostCarriesItsNumberUnderBothNames) {
    // With no batch left at status 0, the restarted host has to open one, which gets 102 after the
    // earlier 101. The restart does not seed again, so it meets the store as changed here.
    Host().Context().db->Execute("UPDATE Batch SET Status = 1");
    StartHost();
    EXPECT_EQ(One("SELECT ID || ':' || BatchNumber FROM Batch WHERE Status = 0"), "102:102");
}

} // namespace
} // namespace vx::host
