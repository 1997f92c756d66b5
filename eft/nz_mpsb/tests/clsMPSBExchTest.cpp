// clsMPSBExchTest.cpp - the MPSB exchange record through its dispatch
// interface: the fields' first values, the amount kept to two decimals, the
// reading time, and the merchant copy on the sample register's OPOS printer
// and on the Windows default printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "eft/data/clsAccountHistory.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Printer.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Locale.h"

namespace vx::eft::testing {
namespace {

using vb::Variant;

// The merchant copy draws on three places: the exchange object, the global amount and an
// account-history row. The fixture supplies all of them, together with the log and translation
// objects, which it makes before the exchange.
class clsMPSBExchTest : public HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        if (HasFatalFailure()) return;
        // The log option is set before the log object is made, enabled and given its file. The
        // last test of this fixture reads that log.
        Set("PrepareLog", "1");
        gobjLog = vb::MakeObject<clsLog>();
        gobjLog->Enabled(true);
        gobjLog->CreateLogFile("", "");
        gobjTranslate = vb::MakeObject<clsTranslate>();
        exch_ = com::CreateObject("EFT.clsMPSBExch");
        ASSERT_TRUE(exch_);
    }
    void TearDown() override {
        exch_ = nullptr;
        // Some tests fix the clock. Going back to the real one here keeps a fixed time from
        // reaching the next test, even when a test ended early.
        vb::UseRealClock();
        HostSaleTest::TearDown();
    }

    // The account-history row of a referral sale as the popup saves it.
    static vb::ObjectRef ReferralRow() {
        // The receipt takes its trace number from CustomText1, the card number from CustomText2,
        // the card type from CustomText4 and the approval code from CustomText5, so a swapped
        // field shows up on the wrong line.
        vb::ObjectRef row = com::CreateObject("EFT.clsAccountHistory");
        com::Let(row, "CustomText1", std::string("000456"));
        com::Let(row, "CustomText2", std::string("541XXXXXXXXXXX13"));
        com::Let(row, "CustomText4", std::string("MASTERCARD"));
        com::Let(row, "CustomText5", std::string("111222"));
        return row;
    }
    void PrintReferralCopy() {
        com::Let(exch_, "TerminalID", std::string("87654321"));
        // The amount on the receipt comes from this global and the terminal number from the
        // exchange; the row passed below holds neither.
        gcurrAmount = Money(25);
        Variant row(ReferralRow());
        com::Call(exch_, "Print_MPSBC_RctValue", Variant::ByRef(row));
    }
    // Printer 2 of the sample register as a Windows printer, the default.
    void WindowsPrinterTwo() {
        // The Windows printer has to exist before the register row names it, and the host is
        // started last so that it reads the changed row.
        ASSERT_TRUE(opos::RegisterPrinter("Office", true));
        Run("UPDATE Register SET Printer2Type = 1, Printer2Name = 'Office', Printer2Options = 2 WHERE ID = 7");
        StartHost();
    }

    vb::ObjectRef exch_;
};

// TerminalID, MerchantID and BatchNo start as "0" and not as empty text, although the terminal
// number is later written as a string.
TEST_F(clsMPSBExchTest, FieldsStartAsANewExchange) {
    struct Row {
        const char* member;
        const char* value;
    };
    const Row rows[] = {
        {"Header", ""},        {"MessageType", "0"},  {"ApprovalCode", ""},   {"InvoiceNo", ""},
        {"TerminalID", "0"},   {"MerchantID", "0"},   {"CardNumber", ""},     {"ResponseCode", ""},
        {"BatchNo", "0"},      {"BatchDetails", ""},  {"Status", "0"},        {"SaveToDB", "False"},
        {"blnMPSBSettle", "False"}, {"blnMPSBRefralTrans", "False"}, {"Amount", "0"}, {"CustomText3", ""},
        {"CustomNumber2", "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        EXPECT_EQ(vb::CStr(com::Get(exch_, row.member)), row.value);
    }
    // These values go in under the message's own names and come back under the general ones:
    // InvoiceNo as CustomText1, RetrievalRefNo as CustomText2 and MessageType as CustomNumber1.
    com::Let(exch_, "InvoiceNo", std::string("000321"));
    com::Let(exch_, "RetrievalRefNo", std::string("RRN8"));
    com::Let(exch_, "MessageType", std::int16_t{210});
    EXPECT_EQ(vb::CStr(com::Get(exch_, "CustomText1")), "000321");
    EXPECT_EQ(vb::CStr(com::Get(exch_, "CustomText2")), "RRN8");
    EXPECT_EQ(vb::CLng(com::Get(exch_, "CustomNumber1")), 210);
}

// 12.3456 uses all four decimals of a currency value and is kept as 12.35. A negative amount keeps
// its sign.
TEST_F(clsMPSBExchTest, AmountKeepsTwoDecimals) {
    struct Row {
        const char* id;
        double written;
        double kept;
    };
    const Row rows[] = {{"rounded up", 12.3456, 12.35}, {"half", 0.5, 0.50}, {"whole", 100, 100}, {"negative", -25, -25}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(exch_, "Amount", Money(row.written));
        EXPECT_EQ(com::Get(exch_, "Amount").GetCurrency(), Money(row.kept));
    }
}

// The two readings follow each other directly on a clock the test controls. The strict comparison
// fails if the property keeps the time of its creation or of its first reading.
TEST_F(clsMPSBExchTest, TransactionTimeIsTheTimeOfEachReading) {
    vb::FixClock(vb::MakeDate(2026, 12, 16, 9, 0, 0), 1.0);
    const vb::Date first = com::Get(exch_, "TransactionTime").GetDate();
    const vb::Date second = com::Get(exch_, "TransactionTime").GetDate();
    EXPECT_LT(first, second);
}

// One call must print the same copy on both printers, the OPOS one and the Windows one.
TEST_F(clsMPSBExchTest, MerchantCopyOfAReferralSale) {
    // The helper's own assertions would end only the helper, so this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(WindowsPrinterTwo());
    // The date is printed day first and the time on a twelve-hour clock, so 14:05 has to appear as
    // 02:05 PM.
    vb::FixClock(vb::MakeDate(2026, 12, 16, 14, 5, 0));
    gstrPrinter1Value = "True";
    gstrPrinter2Value = "True";
    PrintReferralCopy();
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();

    // The transaction number belongs to the session, so it is read from there instead of being
    // written into the expected text.
    const std::string number = vb::CStr(com::GetPath(gobjSession, "Transaction.TransactionNumber"));
    const std::vector<std::string> expected = {
        "    *** MERCHANT COPY ***",
        "    Transation Type  : SALE",
        "    Transaction No  : " + number,
        "    Date  : 16/12/2026    Time  : 02:05 PM",
        "    " + std::string(35, '-'),
        "    Terminal Id  :    87654321",
        "    Card Number  :    541XXXXXXXXXXX13",
        "    Card Type  :      MASTERCARD",
        "    Trace Number  :   000456",
        "    Approval Code  :  111222",
        "    Amount  :         25.00",
        "",
        "  Please keep the receipt for your records",
    };
    const std::string opos = opos::PaperText("Receipt1");
    const std::string windows = opos::PaperText("Office");
    for (const std::string& paper : {opos, windows}) {
        // The search for each line starts where the last one ended, which enforces the order but
        // lets other text stand between. The added line feed makes sure nothing follows the
        // expected text on its line.
        std::size_t at = 0;
        for (const std::string& line : expected) {
            const std::size_t found = paper.find(line + "\n", at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << paper;
            at = found + line.size();
        }
    }
    // The cut is looked for on the OPOS paper alone.
    EXPECT_NE(opos.find(opos::kCutLine), std::string::npos) << "the OPOS copy is cut\n" << opos;
}

// With both switches off the member still runs to its end and writes its closing log line. The
// search compares whole lines, so the dashes and the double blank in that text count.
TEST_F(clsMPSBExchTest, NoPrinterSwitchedOnPrintsNothingAndLogsTheEnd) {
    gstrPrinter1Value = "False";
    gstrPrinter2Value = "False";
    PrintReferralCopy();
    EXPECT_EQ(opos::PaperText("Receipt1").find("MERCHANT COPY"), std::string::npos);
    const std::vector<std::string> log = LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "-----------------------------PrnMPSBRct  Printing Done ---------------------------"),
              log.end());
}

} // namespace
} // namespace vx::eft::testing
