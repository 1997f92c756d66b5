// clsSADrovanExchCompletionTest.cpp - the exchange's token details, skim
// validation and completion steps through its dispatch interface against
// the simulated agent: what each step sends, what it keeps of the answers,
// the override dialogue, the balance and its receipt line, the confirmation
// and the abort.
#include <gtest/gtest.h>

#include "eft/south_africa/tests/SADrovanExchTest.h"
#include "eft/us/frmUSKeyboardMSR.h"
#include "platform/forms/Form.h"
#include "platform/vb/Format.h"

namespace vx::eft::testing {
namespace {

// A commit's success with only the authorisation code and the key.
constexpr const char* kCommitted = "!|ft4_commit_transaction|0|0|A1|K1||||||||";

// The agent's answer `reply`.
Reaction Answer(const std::string& reply) {
    Reaction reaction;
    reaction.reply = reply;
    return reaction;
}

// Fixture for single steps on an open transaction. Steps run on exch_, while most of what they
// keep is read back from the shared gobjDrovanExch; the agent's record shows what was sent, and
// raised_ counts the DrovanError events, which tell a translated failure from a quiet one.
class SADrovanCompletionTest : public SADrovanExchTest {
protected:
    void SetUp() override {
        SADrovanExchTest::SetUp();
        if (HasFatalFailure()) return;
        // The handle 12 given here is the one that appears in the requests of the steps below.
        Open(12);
        // The handler is registered for exch_ only, the object the steps are called on. It
        // captures the fixture, so events_ and the counter share its lifetime.
        events_.On("DrovanError", [&](std::span<V>) { ++raised_; });
        events_.Set(exch_);
    }
    // Sets the answers for one request name, used in order, with the last one repeated. A list of
    // 32042 and then kCommitted fails the first commit and passes the following ones.
    void Replies(const std::string& name, const std::vector<std::string>& replies) {
        std::vector<Reaction> reactions;
        for (const std::string& reply : replies) reactions.push_back(Answer(reply));
        agent_->On(name, reactions);
    }
    // The requests since the opening, in order.
    std::vector<std::string> Sent() const {
        auto lines = Requests();
        // The first request is the one made by Open, so a test that calls this needs the
        // transaction opened; erasing from an empty list would be undefined.
        lines.erase(lines.begin());
        return lines;
    }
    // The requests named `name` since the opening.
    std::vector<std::string> Sent(const std::string& name) const {
        std::vector<std::string> lines;
        for (const std::string& line : Sent()) {
            // The separators on both sides are part of the match, so "gf_get_balance" does not
            // pick up "gf2_get_balance" or any longer name.
            if (line.rfind("?|" + name + "|", 0) == 0) lines.push_back(line);
        }
        return lines;
    }
    // Token details as the reader gives them: card, token type, tender type.
    void Card(const std::string& pan, int tokenType, int tenderType, std::int32_t rc = 0) {
        Reply("gf_get_token_details", "!|gf_get_token_details|" + std::to_string(rc) + "|" + pan + "|A HOLDER|" +
                                          std::to_string(tokenType) + "|" + std::to_string(tenderType) + "|0|");
    }
    // Gives the fixed width the exchange keeps its texts in: shorter text is filled with blanks,
    // and longer text would be cut by the same resize.
    static std::string Padded(const std::string& text, std::size_t size) {
        std::string padded = text;
        padded.resize(size, ' ');
        return padded;
    }
    double Balance() { return vb::CDbl(com::Call(exch_, "DrvGetBalance")); }

    com::WithEvents events_;
    int raised_ = 0;
};

// --- Commit -------------------------------------------------------------------------------

TEST_F(SADrovanCompletionTest, GrantedOverrideCommitsAgain) {
    // The code 32042 asks for an override. The step fetches a reason, hands the 5 back with
    // gf_override_granted and repeats the same commit, which now succeeds. The order of the four
    // requests is part of what is checked.
    Replies("ft4_commit_transaction", {"!|ft4_commit_transaction|32042|", kCommitted});
    Reply("gf_get_override_reason", "!|gf_get_override_reason|0|5|0|");
    EXPECT_TRUE(Step("DrvCommitTrans"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"?|ft4_commit_transaction|12|0|", "?|gf_get_override_reason|12|",
                                                "?|gf_override_granted|12|5|", "?|ft4_commit_transaction|12|0|"}));
    // The code kept is that of the second commit, not the 32042 of the first.
    EXPECT_EQ(Exchange().TransRC(), 0);
    EXPECT_TRUE(Logged("---- End DrvGetOverrideReason --- "));
}

TEST_F(SADrovanCompletionTest, CommitKeepsTheAnswersFields) {
    const std::string key = "KEY-0001";
    const std::string sup = "SUPPLEMENTARY";
    struct Row {
        const char* id;
        std::vector<std::string> ft4;
        const char* ft3;
        std::size_t ft3Calls;
    };
    // The code 32054 makes the step fall back to the older request, whose answer has fewer fields.
    // The fields kept from both answers are the same, so both rows share one set of expectations.
    const Row rows[] = {
        {"newer commit", {"!|ft4_commit_transaction|0|7|  X9    |" + key + "|" + sup + "|a|b|c|d|e|f|"}, nullptr, 0},
        {"older commit when the newer is unsupported", {"!|ft4_commit_transaction|32054|"},
         "!|ft3_commit_transaction|0|7|  X9    |KEY-0001|SUPPLEMENTARY|", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Replies("ft4_commit_transaction", row.ft4);
        if (row.ft3 != nullptr) Reply("ft3_commit_transaction", row.ft3);
        EXPECT_TRUE(Step("DrvCommitTrans"));
        // The answer's "  X9    " is kept in two forms: the authorisation code loses only its
        // trailing blanks, the result code loses those on both sides.
        EXPECT_EQ(vb::CStr(Shared("AuthorisationCode")), "  X9");
        EXPECT_EQ(vb::CStr(Shared("ResultCode")), "X9");
        // The key is kept at 33 characters and the supplementary data at 129, filled with blanks,
        // so a comparison with the bare text would fail.
        EXPECT_EQ(vb::CStr(Shared("strDrvTransKey")), Padded(key, 33));
        EXPECT_EQ(vb::CStr(Shared("strDrvSupData")), Padded(sup, 129));
        // Counted from the opening and not from the start of the row, which works because only the
        // last row uses the older request.
        EXPECT_EQ(Sent("ft3_commit_transaction").size(), row.ft3Calls);
    }
    // Falling back to the older commit is no failure: the 32054 is not reported through the error
    // event.
    EXPECT_EQ(raised_, 0);
}

// The commit of a payment is judged by the acceptance rule: an approval
// without the authorisation code or the transaction key fails the step
// though the agent approved it; a decline is judged as no approval.
TEST_F(SADrovanCompletionTest, ACommitIsTakenOnlyWithItsCodeAndKey) {
    struct Row {
        const char* id;
        const char* reply;
        bool result;
        bool peerApproved;
        const char* refusal;
    };
    // Here peerApproved is the agent's own answer and result is what the rule makes of it. A code
    // of three blanks counts as missing, and a result that is no number is turned into 32073
    // before it is judged.
    const Row rows[] = {
        {"approved", "!|ft4_commit_transaction|0|0|A1|K1||||||||", true, true, ""},
        {"no authorisation code", "!|ft4_commit_transaction|0|0|   |K1||||||||", false, true,
         "the answer carries no authorisation code"},
        {"no transaction key", "!|ft4_commit_transaction|0|0|A1|||||||||", false, true,
         "the answer carries no transaction key"},
        {"declined", "!|ft4_commit_transaction|32011|", false, false, "the result code \"32011\" is not an approval code"},
        {"code no number", "!|ft4_commit_transaction|DECLINED|0|A1|K1||||||||", false, false,
         "the result code \"32073\" is not an approval code"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Reply("ft4_commit_transaction", row.reply);
        EXPECT_EQ(Step("DrvCommitTrans"), row.result);
        ASSERT_TRUE(Exchange().CommitJudged());
        EXPECT_EQ(Exchange().CommitVerdict().accepted, row.result);
        EXPECT_EQ(Exchange().CommitVerdict().peerApproved, row.peerApproved);
        EXPECT_EQ(Exchange().CommitVerdict().refusal, row.refusal);
        // A refused commit may still have gone through at the agent. This holds for the two
        // incomplete approvals and for the unreadable "DECLINED"; only the plain 32011 rules it
        // out. The id is compared as a std::string because comparing two char pointers would
        // compare addresses.
        EXPECT_EQ(Exchange().CommitMayBeApproved(), !row.result && row.id != std::string("declined"));
        // This wording appears only where the agent approved and the rule refused.
        if (row.peerApproved && !row.result) {
            EXPECT_EQ(vb::CStr(Shared("ErrorDescription")), std::string("Approval refused: ") + row.refusal);
        }
    }
}

TEST_F(SADrovanCompletionTest, CommitFailuresAndTheBalanceRunsCardCheck) {
    // A failed commit is translated.
    Reply("ft4_commit_transaction", "!|ft4_commit_transaction|32060|");
    EXPECT_FALSE(Step("DrvCommitTrans"));
    EXPECT_EQ(vb::CLng(Shared("ErrorCode")), 32060);
    EXPECT_EQ(raised_, 1);

    // A balance run on a card that is no gift card.
    Reply("ft4_commit_transaction", kCommitted);
    gflagGiftCardBalance = true;
    // Tender type 1 is no gift card, so a balance run ends with the exchange's own code 32006 and
    // no balance is asked for, although the commit answer in place is a success.
    com::Let(gobjDrovanExch, "intTenderType", std::int16_t{1});
    EXPECT_FALSE(Step("DrvCommitTrans"));
    EXPECT_EQ(vb::CLng(Shared("ErrorCode")), 32006);
    EXPECT_EQ(vb::CStr(Shared("ErrorDescription")), "This is not a Gift Card!");
    EXPECT_TRUE(Sent("gf2_get_balance").empty());

    // On a gift card the balance is read after the commit.
    com::Let(gobjDrovanExch, "intTenderType", std::int16_t{16});
    // The amount comes in hundredths: 2575 is kept as 25.75.
    Reply("gf2_get_balance", "!|gf2_get_balance|0|1|2575|");
    EXPECT_TRUE(Step("DrvCommitTrans"));
    EXPECT_DOUBLE_EQ(gdblGiftCardBalance, 25.75);

    // An override granted for ever ends after the bounded re-commits.
    Reply("ft4_commit_transaction", "!|ft4_commit_transaction|32042|");
    // Reason 0 ends the override dialogue successfully without a grant, so each 32042 leads
    // straight to another commit. The step gives up after the first commit and ten repeats, 11
    // requests in all, and leaves 32042 as the error.
    Reply("gf_get_override_reason", "!|gf_get_override_reason|0|0|0|");
    gflagGiftCardBalance = false;
    // Earlier commits of this test are already in the record, so the count is taken as a
    // difference.
    const std::size_t before = Sent("ft4_commit_transaction").size();
    EXPECT_FALSE(Step("DrvCommitTrans"));
    EXPECT_EQ(Sent("ft4_commit_transaction").size() - before, 11u);
    EXPECT_EQ(vb::CLng(Shared("ErrorCode")), 32042);
}

// --- Balance and override -------------------------------------------------------------

TEST_F(SADrovanCompletionTest, BalanceByPathAndRun) {
    struct Row {
        const char* id;
        bool balanceRun;
        bool sharedPinpad;
        bool ownPinpad;
        std::int16_t tenderType;
        double balance;
        bool agentCalled;
        bool completed;
    };
    // With the reader in use and a card that is no gift card, the balance is 0 without any
    // request; a keyed card is asked for whatever its tender type. Only a balance run also marks
    // the transaction as completed, while in a sale the status fields stay as they were.
    const Row rows[] = {
        {"sale, keyed card", false, false, false, 0, 50.0, true, false},
        {"reader, not a gift card", false, true, true, 0, 0.0, false, false},
        {"balance run, keyed card", true, false, false, 0, 50.0, true, true},
        {"balance run on the reader", true, true, true, 16, 50.0, true, true},
    };
    Reply("gf2_get_balance", "!|gf2_get_balance|0|1|5000|");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gflagGiftCardBalance = row.balanceRun;
        // The reader flag exists on the shared exchange and on the instance under test, and both
        // are set so that they agree in each row.
        com::Let(gobjDrovanExch, "blnDrvPinpad", row.sharedPinpad);
        com::Let(exch_, "blnDrvPinpad", row.ownPinpad);
        com::Let(gobjDrovanExch, "intTenderType", row.tenderType);
        // The three fields start from values that differ from those of a completed run, so an
        // untouched field can be told from a written one.
        com::Let(gobjDrovanExch, "Status", std::int32_t{clsSADrovanExch::Reset});
        com::Let(gobjDrovanExch, "ErrorDescription", std::string());
        com::Let(gobjDrovanExch, "drvTransStatus", std::int32_t{clsSADrovanExch::Processing});
        const std::size_t before = Sent("gf2_get_balance").size();
        EXPECT_DOUBLE_EQ(Balance(), row.balance);
        EXPECT_EQ(Sent("gf2_get_balance").size() - before, row.agentCalled ? 1u : 0u);
        EXPECT_EQ(vb::CLng(Shared("Status")), row.completed ? clsSADrovanExch::Sucess : clsSADrovanExch::Reset);
        EXPECT_EQ(vb::CStr(Shared("ErrorDescription")), row.completed ? "Task Completed Successfully !" : "");
        EXPECT_EQ(vb::CLng(Shared("drvTransStatus")),
                  row.completed ? clsSADrovanExch::Completed : clsSADrovanExch::Processing);
    }
}

TEST_F(SADrovanCompletionTest, BalanceOverrideAsksForTheBalanceAgain) {
    gflagGiftCardBalance = true;
    Reply("gf2_get_balance", "!|gf2_get_balance|32042|");
    Reply("gf_get_override_reason", "!|gf_get_override_reason|0|3|0|");
    // The first call itself gives 0. After the override has been granted with reason 3,
    // gblnBalanceAgain tells the caller to ask for the balance once more.
    EXPECT_DOUBLE_EQ(Balance(), 0.0);
    EXPECT_TRUE(gblnBalanceAgain);
    EXPECT_EQ(Sent("gf_override_granted"), (std::vector<std::string>{"?|gf_override_granted|12|3|"}));

    // The flag is put back by hand, so the check below shows that an ordinary failure such as
    // 32060 does not set it.
    gblnBalanceAgain = false;
    Reply("gf2_get_balance", "!|gf2_get_balance|32060|");
    EXPECT_DOUBLE_EQ(Balance(), 0.0);
    EXPECT_FALSE(gblnBalanceAgain);
    EXPECT_EQ(vb::CLng(Shared("ErrorCode")), 32060);
}

TEST_F(SADrovanCompletionTest, OverrideDialogueByAnswer) {
    struct Row {
        const char* id;
        std::vector<std::string> reason;
        std::vector<std::string> granted;
        bool result;
        std::size_t reasonCalls;
        std::size_t grantedCalls;
        std::int32_t errorCode; // 0: untouched
    };
    // Two codes are retried: 32044 asks for the reason again and 32050 repeats the grant. Reason 0
    // ends the dialogue with True and no grant. Other codes end it at once and are kept in
    // ErrorCode. The endless case stops after the first grant and ten repeats, which gives the 11.
    const Row rows[] = {
        {"reason refused with its own code", {"!|gf_get_override_reason|32060|"}, {}, false, 1, 0, 32060},
        {"reader busy, then a reason", {"!|gf_get_override_reason|32044|", "!|gf_get_override_reason|0|5|0|"},
         {"!|gf_override_granted|0|"}, true, 2, 1, 0},
        {"no reason, nothing granted", {"!|gf_get_override_reason|0|0|0|"}, {}, true, 1, 0, 0},
        {"grant retried", {"!|gf_get_override_reason|0|5|0|"},
         {"!|gf_override_granted|32050|", "!|gf_override_granted|0|"}, true, 1, 2, 0},
        {"grant failing", {"!|gf_get_override_reason|0|5|0|"}, {"!|gf_override_granted|32072|"}, false, 1, 1, 32072},
        {"grant retried without end", {"!|gf_get_override_reason|0|5|0|"}, {"!|gf_override_granted|32050|"}, false, 1,
         11, 32050},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Replies("gf_get_override_reason", row.reason);
        // Rows that expect no grant still get a successful answer for one, so an unwanted grant
        // would show up in the count below.
        Replies("gf_override_granted", row.granted.empty() ? std::vector<std::string>{"!|gf_override_granted|0|"}
                                                           : row.granted);
        // Cleared for each row, so that 0 afterwards means no error was recorded.
        com::Let(gobjDrovanExch, "ErrorCode", std::int32_t{0});
        const std::size_t reasons = Sent("gf_get_override_reason").size();
        const std::size_t grants = Sent("gf_override_granted").size();
        EXPECT_EQ(Step("DrvGetOverrideReason"), row.result);
        EXPECT_EQ(Sent("gf_get_override_reason").size() - reasons, row.reasonCalls);
        EXPECT_EQ(Sent("gf_override_granted").size() - grants, row.grantedCalls);
        EXPECT_EQ(vb::CLng(Shared("ErrorCode")), row.errorCode);
    }
}

// --- The receipt's balance line ----------------------------------------------------------

class SADrovanBalanceLineTest : public SADrovanReceiptTest {
protected:
    void SetUp() override {
        SADrovanReceiptTest::SetUp();
        if (HasFatalFailure()) return;
        Open(12);
        Reply("gf2_get_balance", "!|gf2_get_balance|0|1|5000|");
    }
};

TEST_F(SADrovanBalanceLineTest, TotalLineOfAGiftCardPurchaseGetsTheBalance) {
    // Built with the same currency formatting as the platform gives, so the expected line follows
    // the locale in force. The 50.0 is the 5000 hundredths set up for gf2_get_balance.
    const std::string line = "\r\nBalance    :        " + vb::FormatCurrency(V(50.0));
    struct Row {
        const char* id;
        std::int16_t tenderType;
        const char* kind;
        const char* gcBalance;
        bool loading;
        bool balanceFollows;
        // The default lets the other rows leave this field out.
        bool keyboardMark = false;  // the keyboard card window took it as a gift card
    };
    // The first row meets all conditions, and the rows up to the last each break one of them: the
    // setting, the card, the kind or the load in progress. The last row has tender type 0 and gets
    // the balance through the keyboard window's mark alone.
    const Row rows[] = {
        {"gift-card purchase", 16, "1", "True", false, true},
        {"setting off", 16, "1", "False", false, false},
        {"setting missing", 16, "1", "", false, false},
        {"not a gift card", 0, "1", "True", false, false},
        {"not a purchase", 16, "2", "True", false, false},
        {"no kind", 16, " ", "True", false, false},
        {"while a card is loaded", 16, "1", "True", true, false},
        {"marked a gift card on the keyboard window", 0, "1", "True", false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(gobjDrovanExch, "intTenderType", row.tenderType);
        com::Let(exch_, "selTransactionType", std::string(row.kind));
        gLocalSettings.gstrGCBalance = row.gcBalance;
        gflagGiftCardLoad = row.loading;
        // The mark is kept in the default instance of the window and nothing in this loop takes it
        // back, so the row that sets it has to stay last.
        if (row.keyboardMark) {
            auto& keyboard = forms::DefaultInstance<frmUSKeyboardMSR>();
            gLocalSettings.gintProgramActivateValue = 11;
            keyboard.txtPAN.Text("6004123412341234");
            keyboard.OptGC.Value(true);
            // The entry has to pass the window's own validation first; CardType then confirms that
            // the gift-card choice was taken over.
            ASSERT_TRUE(keyboard.ValidateData());
            ASSERT_TRUE(keyboard.CardType());
        }
        // Each backtick ends a receipt line and becomes a line break, except that the last one
        // adds nothing at the end. The balance goes after "TOTAL R50" and not after the later
        // "Total".
        EXPECT_EQ(Exchange().Format_Drovan_Rct("SALE`TOTAL R50`Total`"),
                  Header() + "\r\nSALE\r\nTOTAL R50" + (row.balanceFollows ? line : "") + "\r\nTotal");
    }
}

// --- Confirmation, status and abort ------------------------------------------------------

TEST_F(SADrovanCompletionTest, ConfirmationByAnswerAndStatus) {
    // The key of the last commit, blank-filled, asks for the status.
    Reply("ft4_commit_transaction", "!|ft4_commit_transaction|0|0|A1|K77|S|a|b|c|d|e|f|");
    ASSERT_TRUE(Step("DrvCommitTrans"));
    // The status is asked for by the key of the last commit, not by the handle, and K77 goes out
    // at its full 33 characters, blanks included.
    const std::string statusRequest = "?|ft_get_status_by_key|" + Padded("K77", 33) + "|";
    struct Row {
        const char* id;
        const char* confirm;
        const char* status; // nullptr: not asked
        bool result;
        bool aborted;
    };
    // Only the time-out 32063 leads to a status request. A status of done turns the time-out into
    // success, one of not done aborts the transaction, and a failing status request does neither.
    // The refusal 32072 ends the step without asking.
    const Row rows[] = {
        {"confirmed", "!|gf_confirm|0|", nullptr, true, false},
        {"time-out, then done", "!|gf_confirm|32063|", "!|ft_get_status_by_key|0|DONE|20261216100000|1|", true, false},
        {"time-out, then not done", "!|gf_confirm|32063|", "!|ft_get_status_by_key|0||20261216100000|0|", false, true},
        {"time-out, status failing", "!|gf_confirm|32063|", "!|ft_get_status_by_key|32060|", false, false},
        {"refused", "!|gf_confirm|32072|", nullptr, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Reply("gf_confirm", row.confirm);
        if (row.status != nullptr) Reply("ft_get_status_by_key", row.status);
        com::Let(gobjDrovanExch, "ErrorDescription", std::string());
        com::Let(gobjDrovanExch, "drvTransStatus", std::int32_t{clsSADrovanExch::Processing});
        // Starts the copy counter at 1, which makes the print after an abort ask for copy 2.
        com::Let(exch_, "intRctNo", std::int16_t{1});
        const std::size_t before = Sent().size();
        EXPECT_EQ(Step("DrvConfirm"), row.result);
        const auto sent = Sent();
        // The requests are put together in the order they have to be sent: confirmation, status,
        // abort, print.
        std::vector<std::string> expected{"?|gf_confirm|12|"};
        if (row.status != nullptr) expected.push_back(statusRequest);
        if (row.aborted) {
            expected.push_back("?|ft_abort_transaction|12|");
            expected.push_back("?|gf_print|12|42|2|1024|");
        }
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), expected);
        if (row.result) {
            EXPECT_EQ(vb::CStr(Shared("ErrorDescription")), "Task Completed Successfully !");
            EXPECT_EQ(vb::CLng(Shared("drvTransStatus")), clsSADrovanExch::Completed);
        } else {
            EXPECT_NE(vb::CLng(Shared("drvTransStatus")), clsSADrovanExch::Completed);
        }
    }
}

TEST_F(SADrovanCompletionTest, AbortPrintsTheNextCopy) {
    struct Row {
        const char* abort;
        const char* print;
        bool result;
    };
    // The step succeeds only if both the abort and the print do. The print is requested even after
    // a failed abort, as the third row shows.
    const Row rows[] = {
        {"!|ft_abort_transaction|0|", "!|gf_print|0|||0|0|0|", true},
        {"!|ft_abort_transaction|0|", "!|gf_print|32068|", false},
        {"!|ft_abort_transaction|32060|", "!|gf_print|0|||0|0|0|", false},
    };
    // The rows ask for copies 2, 3 and 4. The counter moves on by one whether or not the abort or
    // the print worked.
    std::int16_t copy = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.abort) + " " + row.print);
        Reply("ft_abort_transaction", row.abort);
        Reply("gf_print", row.print);
        com::Let(exch_, "intRctNo", copy);
        const std::size_t before = Sent().size();
        EXPECT_EQ(Step("DrvAbortTransaction"), row.result);
        const auto sent = Sent();
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()),
                  (std::vector<std::string>{"?|ft_abort_transaction|12|",
                                            "?|gf_print|12|42|" + std::to_string(copy + 1) + "|1024|"}));
        EXPECT_EQ(vb::CLng(com::Get(exch_, "intRctNo")), copy + 1);
        ++copy;
    }
    EXPECT_TRUE(Logged(" 34 ------- Inside DrvAbortTransaction"));
    EXPECT_TRUE(Logged("---------------------- End DrvAbortTransaction"));
}

// --- Skipped and fitted steps ------------------------------------------------------------

TEST_F(SADrovanCompletionTest, StepsSendTheirFittedValuesOrNothing) {
    // The name sent holds 50 characters at most, so the blanks and TAIL are cut off in the
    // keyed-card row.
    const std::string holder = std::string(50, 'H') + "  TAIL";
    struct Row {
        const char* id;
        // Prepares the row just before its step runs. What it sets stays for the following rows,
        // so the order of the table matters.
        std::function<void()> given;
        const char* step;
        bool result;
        std::string request; // "" for no agent call
    };
    const auto tender = [&](int tenderType) {
        // Token type 1 lets even tender type 0 through without the skim window, which token type 0
        // with tender type 0 opens in a sale; no window script is needed here.
        Card("4111111111111111", 1, tenderType);
        ASSERT_TRUE(Step("DrvGetTokenDetails"));
    };
    const auto budget = [&](std::int16_t on, std::int16_t period) {
        com::Let(gobjDrovanConfig, "EnableBudgetPeriod", on);
        com::Let(gobjDrovanExch, "intBudgetPeriod", period);
    };
    // A row with an empty request checks that the step is skipped and yet succeeds, as with the
    // budget switched off or cash-back on a gift card. The exception is the cashier name with a
    // quote: the filter puts the name between single quotes, so the step fails before anything is
    // sent.
    const Row rows[] = {
        {"budget switch off", [&] { tender(0); budget(0, 6); }, "DrvSetBudgetPeriod", true, ""},
        {"budget period 0", [&] { tender(0); budget(1, 0); }, "DrvSetBudgetPeriod", true, ""},
        {"budget on a debit card", [&] { tender(1); budget(1, 6); }, "DrvSetBudgetPeriod", true, ""},
        {"budget period 6", [&] { tender(0); budget(1, 6); }, "DrvSetBudgetPeriod", true,
         "?|ft_set_budget_period|12|6|"},
        {"budget read", [&] { tender(0); budget(1, 6); }, "DrvGetBudgetPeriod", true, "?|ft_get_budget_period|12|"},
        {"blank pre-authorisation code", [&] { com::Let(gobjDrovanExch, "strAuthCode", std::string("   ")); },
         "DrvPreAuth", true, ""},
        {"pre-authorisation code", [&] { com::Let(gobjDrovanExch, "strAuthCode", std::string(" AB1 ")); },
         "DrvPreAuth", true, "?|ft_set_preauthorisation_code|12| AB1 |"},
        {"cash-back on a gift card", [&] { tender(16); com::Let(gobjDrovanExch, "CashBack", Money(250)); },
         "DrvSetCashBackAmount", true, ""},
        {"cash-back as payment", [&] { tender(0); com::Let(gobjDrovanExch, "CashBack", Money(250)); },
         "DrvSetCashBackAmount", true, "?|ft_set_payment_amount|12|250|"},
        {"gratuity", [&] { com::Let(gobjDrovanExch, "gratuity", Money(75)); }, "DrvSetGratuityAmount", true,
         "?|ft_set_gratuity_amount|12|75|"},
        {"keyed card",
         [&] {
             // Blanks around the account number are sent as they are, the six-digit CVV is cut to
             // 12345, and the expiry with day 0, month 3 and year 25 goes out as year, month and
             // day: 0025, 03, 00.
             com::Let(gobjDrovanExch, "CustomerName", holder);
             com::Let(gobjDrovanExch, "AccountNumber", std::string(" 4111 "));
             com::Let(gobjDrovanExch, "CVV", std::string("123456"));
             udtDrvExpiry = {0, 3, 25};
         },
         "DrvManualTokenDetail", true,
         "?|gf4_manual_token_details|12|0|" + std::string(50, 'H') + "| 4111 |00250300|12345|"},
        {"account type", [] {}, "DrvSetAccountType", true, "?|gf_set_account_type|12|0|"},
        {"token balance", [] {}, "DrvGetTokenbalance", true, "?|gf_get_balance|12|"},
        {"reconcile refuses a quote", [&] { gCardAuth.CashierName = "O'Neil"; }, "DrvReconcile", false, ""},
        {"reconcile",
         [&] {
             // The name goes out as 'Ann Lee S': the leading blank is dropped and nine characters
             // are left. The card prefix in the same filter is the first ten digits of the card
             // set by the next line.
             gCardAuth.CashierName = " Ann Lee Smith";
             tender(1);
         },
         "DrvReconcile", true,
         "?|ft_reconcile|LINE_OF_BUSINESS = 'POS' And TILL=1  and CASHIER='Ann Lee S' and PAN_PREFIX ='4111111111'|"
         "VxEFT|"},
        // The proxy sends no field holding its separator; the refusal is
        // translated and the receipt fetched as for any failure.
        {"reconcile with a separator in the filter", [&] { gCardAuth.CashierName = "Ann|Lee"; }, "DrvReconcile", false,
         "?|gf_print|12|42|0|1024|"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        row.given();
        // Taken after the preparation, so the token-details request made by the tender helper is
        // not counted as the step's own.
        const std::size_t before = Sent().size();
        const std::size_t logged = LogLines().size();
        EXPECT_EQ(Step(row.step), row.result);
        const auto sent = Sent();
        const std::vector<std::string> added(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
        EXPECT_EQ(added, row.request.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.request});
        // A skipped cash-back writes its closing log line and nothing else, which this one row
        // checks exactly.
        if (std::string(row.id) == "cash-back on a gift card") {
            const auto log = LogLines();
            EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end()),
                      (std::vector<std::string>{"---------------------- End DrvSetCashBackAmount ----------"}));
        }
    }
    // Left by the separator row, so that row has to stay at the end of the table.
    EXPECT_EQ(vb::CLng(Shared("ErrorCode")), 32020) << "the last row's refusal";
    // The code " AB1 " was sent with its blanks and is emptied afterwards, so it cannot be used
    // for a second transaction.
    EXPECT_EQ(vb::CStr(Shared("strAuthCode")), "");
    EXPECT_TRUE(vb::CBool(com::Get(exch_, "blnDrvManualTokenDtl")));
    EXPECT_EQ(DrovanApi::LookupCount("_ft_set_gratuity_amount@8"), 1);
}

TEST_F(SADrovanCompletionTest, BlankPreAuthorisationCodeStays) {
    // In the table above a later row overwrites the blank code, so its fate is checked here: a
    // code that is not sent is not emptied either.
    com::Let(gobjDrovanExch, "strAuthCode", std::string("   "));
    EXPECT_TRUE(Step("DrvPreAuth"));
    EXPECT_EQ(vb::CStr(Shared("strAuthCode")), "   ");
}

TEST_F(SADrovanCompletionTest, ExpiryDateFromTheAgent) {
    // The date comes as year, month and day in one number: 20271130 gives month 11, year 2027 and
    // day 30. The property ExpiryDate holds the year alone.
    Reply("gf_get_token_expiry_date", "!|gf_get_token_expiry_date|0|20271130|");
    EXPECT_TRUE(Step("DrvGetTokenExpDate"));
    EXPECT_EQ(vb::CStr(Shared("ExpiryMonth")), "11");
    EXPECT_EQ(vb::CStr(Shared("ExpiryDate")), "2027");
    EXPECT_EQ(udtDrvExpiry.Day, 30);
}

// --- Token details ------------------------------------------------------------------------

TEST_F(SADrovanCompletionTest, ReaderAnswersWithoutCardDetails) {
    struct Row {
        std::int32_t code;
        bool result;
        bool pinpad;
        int raised;
    };
    // The codes 32044 and 32050 fail the step quietly: the reader stays in use, and neither an
    // event nor an error code is left. The code 32037 succeeds instead, turns the reader off,
    // raises the event once and leaves its description as the reader message.
    const Row rows[] = {{32044, false, true, 0}, {32050, false, true, 0}, {32037, true, false, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        raised_ = 0;
        // The shared fields keep their values between rows, so they are cleared to show what this
        // answer alone wrote.
        com::Let(gobjDrovanExch, "ErrorCode", std::int32_t{0});
        com::Let(gobjDrovanExch, "strDrvReaderMsg", std::string());
        Reply("gf_get_token_details", "!|gf_get_token_details|" + std::to_string(row.code) + "|");
        EXPECT_EQ(Step("DrvGetTokenDetails"), row.result);
        EXPECT_EQ(vb::CBool(Shared("blnDrvPinpad")), row.pinpad);
        EXPECT_EQ(raised_, row.raised);
        EXPECT_EQ(vb::CLng(Shared("ErrorCode")), row.raised ? row.code : 0);
        EXPECT_EQ(vb::CStr(Shared("strDrvReaderMsg")), row.raised ? vb::CStr(Shared("ErrorDescription")) : "");
        EXPECT_EQ(vb::CStr(Shared("AccountNumber")), "");
    }
}

TEST_F(SADrovanCompletionTest, CardRulesBySaleKind) {
    const std::string pan = "5123456789012346";
    struct Row {
        const char* id;
        int tokenType;
        int tenderType;
        bool load;
        bool balanceRun;
        const char* mots;
        bool result;
        bool stored;
        const char* error;
    };
    // Loads and balance runs take only tender type 16 and refuse other cards with the message. In
    // the last row the step succeeds but keeps no card data, and the reader flag goes off.
    const Row rows[] = {
        {"debit card in a sale", 1, 1, false, false, "False", true, true, ""},
        {"credit card in a load", 0, 0, true, false, "False", false, false, "This is not a Gift Card!"},
        {"gift card in a load", 0, 16, true, false, "False", true, true, ""},
        {"credit card in a balance run", 0, 0, false, true, "False", false, false, "This is not a Gift Card!"},
        {"customer not present", 0, 0, false, false, "True", true, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(gobjDrovanExch, "AccountNumber", std::string());
        com::Let(gobjDrovanExch, "ErrorDescription", std::string());
        gflagGiftCardLoad = row.load;
        gflagGiftCardBalance = row.balanceRun;
        gstrMotsValue = row.mots;
        Card(pan, row.tokenType, row.tenderType);
        EXPECT_EQ(Step("DrvGetTokenDetails"), row.result);
        // The card number is kept at 20 characters, so the 16 digits are followed by four blanks.
        EXPECT_EQ(vb::CStr(Shared("AccountNumber")), row.stored ? Padded(pan, 20) : "");
        if (row.stored) {
            EXPECT_EQ(vb::CStr(Shared("strDrvPanNo")), Padded(pan, 20));
            EXPECT_EQ(vb::CLng(Shared("intTenderType")), row.tenderType);
            EXPECT_EQ(vb::Trim(vb::CStr(Shared("CustomerName"))), "A HOLDER");
            EXPECT_TRUE(vb::CBool(com::Get(exch_, "blnReceivedTokenDtl")));
        }
        if (std::string(row.mots) == "True") {
            EXPECT_FALSE(vb::CBool(Shared("blnDrvPinpad")));
        }
        if (*row.error != '\0') {
            EXPECT_EQ(vb::CStr(Shared("ErrorDescription")), row.error);
        }
        // None of these rows opens the skim window, not even those with token type 0 and tender
        // type 0: two are refused as no gift card and one stores no card.
        EXPECT_TRUE(Sent("ft_set_skim_validation").empty());
    }
    for (const std::string& line : LogLines()) {
        // The log may show the first four digits, here 5123, so a fifth one next to them already
        // fails the check.
        EXPECT_EQ(line.find(pan.substr(0, 5)), std::string::npos) << "more of the card number than its start: " << line;
    }
    EXPECT_TRUE(Logged("---------------------- lngTransRC= 0 lngDrvTransHandle= 12  strPANNo= 5123 enTokenType= 1"));
}

TEST_F(SADrovanCompletionTest, CreditCardInASalePassesTheSkimCheck) {
    const std::string pan = "4111111111111111";
    struct Row {
        const char* id;
        std::vector<std::string> answers;
        int prompts;
        bool result;
    };
    // A single answer of 32020 repeats for each attempt, so the first row runs into the limit of
    // three prompts. In the second row the second attempt is accepted and no third prompt follows.
    const Row rows[] = {
        {"three wrong entries", {"!|ft_set_skim_validation|32020|"}, 3, false},
        {"right at the second prompt", {"!|ft_set_skim_validation|32020|", "!|ft_set_skim_validation|0|"}, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(gobjDrovanExch, "AccountNumber", std::string());
        Replies("ft_set_skim_validation", row.answers);
        std::vector<forms::Step> steps;
        for (int i = 0; i < row.prompts; ++i) {
            // Each prompt gets its own digits, 1110, 1111 and 1112, so the requests show that a
            // new entry was read each time.
            steps.push_back(step::Type("frmSetCardSkim.txtNumber", "111" + std::to_string(i)));
            steps.push_back(step::Click("frmSetCardSkim.cmdok"));
        }
        // The answers have to be in place before the step starts, because the windows open while
        // it is running.
        Script(steps);
        Card(pan, 0, 0);
        const std::size_t before = Sent("ft_set_skim_validation").size();
        raised_ = 0;
        EXPECT_EQ(Step("DrvGetTokenDetails"), row.result);
        const auto sent = Sent("ft_set_skim_validation");
        std::vector<std::string> expected;
        for (int i = 0; i < row.prompts; ++i) expected.push_back("?|ft_set_skim_validation|12|111" + std::to_string(i) + "|");
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), expected);
        EXPECT_EQ(vb::CStr(Shared("AccountNumber")), row.result ? Padded(pan, 20) : "");
        EXPECT_EQ(raised_, 0) << "a failed attempt is not translated";
    }
}

TEST_F(SADrovanCompletionTest, SkimWindowTakesFourDigits) {
    Reply("ft_set_skim_validation", "!|ft_set_skim_validation|0|");
    // The rejected "123" stays in the box, and the second entry is added to it: letters and the
    // hyphen fall away, leaving 18 digits of which the first 16 are kept.
    Script({step::Type("frmSetCardSkim.txtNumber", "123"), step::Click("frmSetCardSkim.cmdok"),
            step::Answer(forms::vbOK, "Please enter valid last four digits of the PAN embossed on the face of the card."),
            step::Type("frmSetCardSkim.txtNumber", "4x5-6789012345678"), step::Click("frmSetCardSkim.cmdok")});
    // Called directly on the shared exchange, so the window is tested without a card having been
    // read.
    EXPECT_TRUE(vb::CBool(com::Call(gobjDrovanExch, "DrvSetSkimValidation")));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{
                             "Please enter valid last four digits of the PAN embossed on the face of the card."}));
    EXPECT_EQ(Sent("ft_set_skim_validation"), (std::vector<std::string>{"?|ft_set_skim_validation|12|3456|"}))
        << "letters discarded, 16 digits kept (1234567890123456), the last four sent";
    // The window keeps the four digits after it has closed, which is where they can be read from.
    EXPECT_EQ(frmSetCardSkim::strLastFour(), "3456");
    EXPECT_TRUE(Logged("---------------------- drvFirstsetskim = True"));
}

// --- Keyed track 2 -------------------------------------------------------------------------

TEST_F(SADrovanCompletionTest, KeyedTrackTwoThenTheTokenDetails) {
    // The trailing blank is dropped before sending: "4111=2512" goes out in hexadecimal with its
    // length of 9. On success the step goes on to fetch the token details by itself.
    com::Let(gobjDrovanExch, "Track2Data", std::string("4111=2512 "));
    Card("4111111111111111", 1, 1);
    EXPECT_TRUE(Step("DrvAuxilaryDetail"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"?|gf_auxiliary_details|12|3|" + Hex("4111=2512") + "|9|0|",
                                                "?|gf_get_token_details|12|"}));
    EXPECT_TRUE(Logged(" 21   ------- Inside DrvAuxilaryDetail"));

    // Bytes back that the step gave no room for are refused, not written.
    Reply("gf_auxiliary_details", "!|gf_auxiliary_details|0|0A0B|0|");
    EXPECT_FALSE(Step("DrvAuxilaryDetail"));
    EXPECT_EQ(vb::CLng(Shared("ErrorCode")), 32020);
    // The count is still the 1 of the first call, so the refused answer stopped the step before
    // the token details.
    EXPECT_EQ(Sent("gf_get_token_details").size(), 1u);
}

} // namespace
} // namespace vx::eft::testing
