// USExchangeSharedTest.cpp - what both US exchange classes do alike,
// through their dispatch interfaces: the stored configuration, the pad
// script path, the amounts, and a refund on a sale without a customer.
#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/us/tests/USExchangeTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {
namespace {

using vb::Variant;

// Puts the two US exchange classes through the same checks, creating them by program id and
// reaching their members by name. Each table row pairs a program id with the provider number its
// configuration is stored under, and the tests loop over the rows with a trace naming the class
// that failed. Most tests run on the exchange fixture's connected database. The refund without a
// recall runs on the host sale fixture instead, since it reads the session's transaction.
struct ClassRow {
    const char* progId;
    std::int32_t provider;
};
constexpr ClassRow kClasses[] = {{"EFT.clsPCChargeExch", 1}, {"EFT.clsICVerifyExch", 0}};

using USExchangeSharedTest = USExchangeTest;

TEST_F(USExchangeSharedTest, ConfigurationIsStoredAsGivenForItsProvider) {
    const std::string first = "<Configuration><Name>O'Brien</Name></Configuration>";
    // The apostrophes, double quotes and the -- would break or cut short a statement that joined
    // the text in unescaped, so reading it back unchanged shows that the text is kept whole.
    const std::string second = "<Configuration><Name>O'Brien's \"2nd\"; --</Name></Configuration>";
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.progId);
        const vb::ObjectRef exch = New(row.progId);
        const std::string select = "SELECT Options FROM VxEFT_ProjectConfiguration WHERE ProviderID = ?";
        com::Call(exch, "SaveConfiguration", first);
        EXPECT_EQ(Rows(select, {Variant(row.provider)}), (std::vector<std::vector<std::string>>{{first}}))
            << "inserted when no row changed";
        com::Call(exch, "SaveConfiguration", second);
        EXPECT_EQ(Rows(select, {Variant(row.provider)}), (std::vector<std::vector<std::string>>{{second}}))
            << "updated in place";
    }
    // Four saves leave two rows, one for each provider. A save that inserted every time would
    // leave four.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VxEFT_ProjectConfiguration"),
              (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST_F(USExchangeSharedTest, PadScriptLiesInTheAddInFolder) {
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.progId);
        EXPECT_EQ(vb::CStr(com::Get(New(row.progId), "ORLScript")),
                  "C:\\Program Files\\Zarezuzedu\\Vx Tender\\ORLSignatureCapture.BIN");
    }
}

TEST_F(USExchangeSharedTest, AmountsKeepTwoDecimals) {
    struct Row {
        const char* id;
        const char* progId;
        const char* member;
        double in, out;
    };
    // Values are rounded to the nearest cent, not cut: 1.2391 gives 1.24 and 19.9987 gives 20,
    // while 20.004 falls to 20. Negative amounts keep their sign.
    const Row rows[] = {
        {"pcc-half", "EFT.clsPCChargeExch", "Amount", 0.5, 0.5},
        {"pcc-whole", "EFT.clsPCChargeExch", "Amount", 7, 7},
        {"pcc-negative", "EFT.clsPCChargeExch", "Amount", -7.25, -7.25},
        {"pcc-cut", "EFT.clsPCChargeExch", "Amount", 1.2391, 1.24},
        {"pcc-cash-back", "EFT.clsPCChargeExch", "CashBack", 20.004, 20},
        {"pcc-gratuity", "EFT.clsPCChargeExch", "gratuity", 3.1, 3.1},
        {"icv-half", "EFT.clsICVerifyExch", "Amount", 0.5, 0.5},
        {"icv-cut", "EFT.clsICVerifyExch", "Amount", 19.9987, 20},
        {"icv-cash-back", "EFT.clsICVerifyExch", "CashBack", 10.001, 10},
        {"icv-gratuity", "EFT.clsICVerifyExch", "gratuity", 2.5, 2.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A new object for each row keeps an amount set by one case from reaching the next.
        const vb::ObjectRef exch = New(row.progId);
        com::Let(exch, row.member, vb::Currency::FromDouble(row.in));
        // Both sides are compared as Currency, a fixed-point type with four decimals, so a third
        // or fourth decimal left over would show and binary fractions do not disturb the result.
        EXPECT_EQ(vb::CCur(com::Get(exch, row.member)), vb::Currency::FromDouble(row.out));
    }
    const vb::ObjectRef exch = New("EFT.clsPCChargeExch");
    com::Let(exch, "Amount", vb::Currency::FromDouble(5));
    com::Call(exch, "ResetVariables");
    // A default Currency is zero, so the 5 set before the reset must be gone.
    EXPECT_EQ(vb::CCur(com::Get(exch, "Amount")), vb::Currency());
}

TEST_F(USExchangeSharedTest, RecalledRefundLoadsThePaymentDecoded) {
    // The helper stores the account and expiry coded and the amount as a fixed 20. The
    // expectations below are the plain values, so they hold only if the class decodes what it
    // loads.
    InsertPayment(501, "4000000000000002", "0127", "REF-501");
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.progId);
        const vb::ObjectRef exch = New(row.progId);
        // The result does not tell whether a payment was found: it is True for 501, which has a
        // row, and also for 999, which has none. Only the loaded members show the difference.
        EXPECT_TRUE(vb::CBool(com::Call(exch, "ProcessNegativeAmountTransaction", true, std::int32_t{501})));
        EXPECT_EQ(vb::CLng(com::Get(exch, "RecallID")), 501);
        EXPECT_EQ(vb::CStr(com::Get(exch, "OriginalAccountNumber")), "4000000000000002");
        EXPECT_EQ(vb::CStr(com::Get(exch, "OriginalExpiryDate")), "0127");
        EXPECT_EQ(vb::CDbl(com::Get(exch, "OriginalAmount")), 20);
        // No row: what was loaded stays.
        EXPECT_TRUE(vb::CBool(com::Call(exch, "ProcessNegativeAmountTransaction", true, std::int32_t{999})));
        EXPECT_EQ(vb::CStr(com::Get(exch, "OriginalAccountNumber")), "4000000000000002");
    }
}

using USRefundTest = HostSaleTest;

TEST_F(USRefundTest, RefundWithoutRecallOrCustomerChangesNothing) {
    // The test rests on a session transaction that recalls nothing, so this is checked before the
    // classes are tried.
    ASSERT_EQ(vb::CLng(com::GetPath(gobjSession, "Transaction.RecallID")), 0);
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.progId);
        // Objects are created directly because New belongs to the exchange fixture, which this
        // test does not use.
        const vb::ObjectRef exch = com::CreateObject(row.progId);
        com::Let(exch, "AccountNumber", std::string("4111111111111111"));
        // The word kept and the number 77 are markers that no lookup here would produce, so a call
        // that cleared or reloaded these members would be noticed.
        com::Let(exch, "OriginalAccountNumber", std::string("kept"));
        com::Let(exch, "RecallID", std::int32_t{77});
        // Both arguments say that there is no recall: the flag is false and the number is 0.
        EXPECT_TRUE(vb::CBool(com::Call(exch, "ProcessNegativeAmountTransaction", false, std::int32_t{0})));
        EXPECT_EQ(vb::CStr(com::Get(exch, "AccountNumber")), "4111111111111111");
        EXPECT_EQ(vb::CStr(com::Get(exch, "OriginalAccountNumber")), "kept");
        EXPECT_EQ(vb::CLng(com::Get(exch, "RecallID")), 77);
        EXPECT_FALSE(vb::CBool(com::Get(exch, "AccountFromHistory")));
    }
}

} // namespace
} // namespace vx::eft::testing
