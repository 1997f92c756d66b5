// The card step of the exchange modes: the request kinds and their amounts,
// the link and terminal records, the card prompt on the socket, the
// receipt timer, and the modes that send nothing.
#include "eft/uk_link/tests/LinkTest.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"

namespace vx::eft::testing {
namespace {

// Drives RequestCardSwipe on the fixture's test window for each exchange mode and checks what
// leaves the till. Each test sets the mode, amounts or connection state in the shared globals,
// makes the call, and then reads the texts recorded in sent, the exchange files or the timer
// interval. Those globals and the window carry over from row to row, so each loop sets or clears
// what it depends on before the call.
vb::Currency Amount(double value) { return vb::Currency::FromDouble(value); }

class CardSwipeRequestTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        gLocalSettings.gstrAccountNumber = "555";
        gLocalSettings.gstrPellamAccountID = "42";
        // State 7 is connected, without which the socket modes would send nothing; the connection
        // test overrides it row by row.
        window_->tcpState = 7;
    }
};

TEST_F(CardSwipeRequestTest, LinkAndTerminalRecordsByKind) {
    struct Row {
        const char* id;
        int mode;
        double amount, cash;
        const char* mots;
        std::string record;
        int kind;
        double amountAfter, cashAfter;
    };
    // The text up to the cash-back holds fields 1 to 12 with their commas; these ten commas are
    // the empty fields 13 to 22.
    const std::string tail22 = ",,,,,,,,,,";
    // Six more fields bring the terminal record from 22 to 28, and the CR LF belongs to the text
    // sent on the socket.
    const std::string terminalTail = "1234,42,0,,0,19,\r\n";
    // In mode 6, 18.00 with 4.00 cash is kind 5, but in mode 12 a sale with cash stays kind 1 and
    // still carries the 2.50. A cash-only request of 0 and 15.00 sends 15.00 and 0.00 and rewrites
    // both globals the same way. A refund of -7.50 sends 7.50 without its sign and 0.00 for the
    // cash, while the globals keep -7.50 and 5.00.
    const Row rows[] = {
        {"sale", 6, 25.40, 0, "False", "T,555,01,0000,,,,,,,25.40,0.00," + tail22, 1, 25.40, 0},
        {"cash only", 6, 0, 15.00, "False", "T,555,04,0000,,,,,,,15.00,0.00," + tail22, 4, 15.00, 0},
        {"sale with cash-back", 6, 18.00, 4.00, "False", "T,555,05,0000,,,,,,,18.00,4.00," + tail22, 5, 18.00, 4.00},
        {"refund ignores the cash-back", 6, -7.50, 5.00, "False", "T,555,02,0000,,,,,,,7.50,0.00," + tail22, 2, -7.50,
         5.00},
        {"customer not present", 6, 0.5, 0, "True", "T,555,01,0008,,,,,,,0.50,0.00," + tail22, 1, 0.5, 0},
        {"terminal sale with cash-back", 12, 8.00, 2.50, "False",
         "T,555,01,0000,,,,,,,8.00,2.50," + tail22 + terminalTail, 1, 8.00, 2.50},
        {"terminal refund", 12, -7.50, 5.00, "False", "T,555,02,0000,,,,,,,7.50,0.00," + tail22 + terminalTail, 2,
         -7.50, 5.00},
        {"terminal cash only", 12, 0, 15.00, "False", "T,555,04,0000,,,,,,,15.00,0.00," + tail22 + terminalTail, 4,
         15.00, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        gstrMotsValue = row.mots;
        gcurrAmount = Amount(row.amount);
        gcurrCash = Amount(row.cash);
        window_->sent.clear();
        EXPECT_TRUE(window_->RequestCardSwipe());
        // Stops the test when nothing was sent, because the next line reads the first entry.
        ASSERT_EQ(window_->sent.size(), 1u);
        EXPECT_EQ(window_->sent[0], row.record);
        EXPECT_EQ(gintTransactionKind, row.kind);
        EXPECT_EQ(gcurrAmount, Amount(row.amountAfter));
        EXPECT_EQ(gcurrCash, Amount(row.cashAfter));
    }
    EXPECT_EQ(Fields(rows[0].record).size(), 23u);  // 22 fields, each with its comma
}

TEST_F(CardSwipeRequestTest, LinkFileModeHandsTheRecordOverOwnerOnly) {
    gLocalSettings.gintProgramActivateValue = 5;
    gcurrAmount = Amount(25.40);
    Put(window_->mstrOutFile, "old answer\r\n");
    EnableLog();
    EXPECT_TRUE(window_->RequestCardSwipe());
    // The file holds the same 22 fields as the socket record of a 25.40 sale, closed by CR LF.
    EXPECT_EQ(Contents(window_->mstrInFile), "T,555,01,0000,,,,,,,25.40,0.00,,,,,,,,,,,\r\n");
    EXPECT_EQ(Mode(window_->mstrInFile), 0600u);
    EXPECT_FALSE(Exists(window_->mstrTinFile));
    EXPECT_FALSE(Exists(window_->mstrOutFile));  // the exchange files were swept first
    // The client counts as connected here, so an empty list shows that mode 5 chose the file and
    // did not also send the record.
    EXPECT_TRUE(window_->sent.empty());
    EXPECT_NE(LogText().find("In RequestCardSwipe for SelvaneLinkFile text=T,555,01,"), std::string::npos);
}

TEST_F(CardSwipeRequestTest, TheReceiptTimerOfTheTerminal) {
    struct Row {
        const char* id;
        const char* pcr;
        const char* setting;
        std::int32_t interval;
    };
    // A setting of blanks only counts as not set and gives the default 700 ms. With PCR off the
    // timer must not start even though 1500 is set, which shows as an interval of 0.
    const Row rows[] = {
        {"blank setting", "True", "   ", 700},
        {"set", "True", "1500", 1500},
        {"PCR off", "False", "1500", 0},
    };
    gLocalSettings.gintProgramActivateValue = 12;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gstrPCRValue = row.pcr;
        gLocalSettings.gstrPellamRctTimerValue = row.setting;
        // Cleared for each row; otherwise the 1500 of the second row would still stand when the
        // PCR-off row is checked.
        window_->receiptTimerMs = 0;
        EXPECT_TRUE(window_->RequestCardSwipe());
        EXPECT_EQ(window_->receiptTimerMs, row.interval);
    }
}

TEST_F(CardSwipeRequestTest, TheSocketSendsOnlyWhenConnected) {
    struct Row {
        const char* id;
        int mode;
        int state;
        std::vector<std::string> sent;
    };
    // States 6 and 8 lie on either side of connected, and neither may send. The call still answers
    // True, so its result does not tell a caller whether the prompt went out.
    const std::vector<Row> rows = {
        {"server prompt", 3, 7, {"9,"}},
        {"server prompt, connecting", 3, 6, {}},
        {"link, closed", 6, 0, {}},
        {"terminal, closing", 12, 8, {}},
        {"comms library mode", 4, 7, {}},
        {"no UK mode", 1, 7, {}},
    };
    gcurrAmount = Amount(10);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        window_->tcpState = row.state;
        window_->sent.clear();
        // 9 is none of the kinds the request sets (1, 2, 4, 5), so finding it afterwards proves
        // the kind was not touched.
        gintTransactionKind = 9;
        EXPECT_TRUE(window_->RequestCardSwipe());
        EXPECT_EQ(window_->sent, row.sent);
        if (row.mode == 4 || row.mode == 1) {
            EXPECT_EQ(gintTransactionKind, 9);  // nothing done
        }
    }
    // A socket that is not connected does not make the till fall back to the exchange files.
    EXPECT_FALSE(Exists(window_->mstrInFile));
    EXPECT_FALSE(Exists(window_->mstrCcvFile));
}

} // namespace
} // namespace vx::eft::testing
