// MPSBKeptApprovalsTest.cpp - the MPSB approvals kept until the host posts
// their sale: kept when the terminal approves, settled by the posting (the
// host's card tender carries the sale's invoice number as its approval
// code), and voided on the terminal by the start-of-POS hook when the host
// does not hold them.
#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/MPSBKeptApprovals.h"
#include "eft/nz_mpsb/tests/MPSBPopupTest.h"
#include "eft/session/clsStartPOS.h"
#include "host/HostRegistry.h"
#include "host/Transaction.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Format.h"
#include "platform/vb/Locale.h"

namespace vx::eft::testing {
namespace {

namespace mpsb = peers::mpsb;
using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;

constexpr const char* kDecline =
    "HDR;0210;;000322;87654321;MER55;5413339000001513;RRN8;05;DO NOT HONOUR;02/03/09;14:05;J SMITH;MASTERCARD;B2;D2";
constexpr const char* kVoided =
    "HDR;0230;AP9;000321;87654321;MER55;5413339000001513;RRN9;00;VOIDED;02/03/09;14:06;J SMITH;MASTERCARD;B2;D2";
constexpr const char* kVoidRefused =
    "HDR;0230;;000321;87654321;MER55;5413339000001513;RRN9;12;NO SUCH INVOICE;02/03/09;14:06;J SMITH;MASTERCARD;B2;D2";

class MPSBKeptApprovalsTest : public MPSBPopupTest {
protected:
    static std::vector<PendingApproval> Kept() { return ReadPendingApprovals(MPSBKeptApprovalsName()); }
    // The start-of-POS hook as the host runs it.
    bool StartOfPos() {
        return Host().Hooks().CallProcess(host::kHookStart, kStartPOSProgId, vb::ObjectRef(Host().GetSession().Get()));
    }
    static std::int32_t SaleNumber() { return vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionNumber")); }
};

TEST_F(MPSBKeptApprovalsTest, ApprovedSaleIsKeptByItsInvoiceUntilTheHostPostsIt) {
    Terminal().SetScript({mpsb::Reply::Answer(kApproval)});
    const vb::Currency total = Sale().Total();
    const std::int32_t number = SaleNumber();
    Script({TerminalHas(1), Tick(), Call("kept as the approval is shown", [&] {
                const auto kept = Kept();
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_EQ(kept[0].transaction, number);
                EXPECT_EQ(kept[0].amount, vb::Format(vb::Variant(total), "0.00"));
                EXPECT_EQ(kept[0].maskedCard, "XXXXXXXXXXXX1513");
                EXPECT_EQ(kept[0].authCode, "000321");
                EXPECT_EQ(kept[0].sequence, "000321");
            }),
            Click("frmMPSBPopUp.cmdCancel")});
    ASSERT_TRUE(Host().HostTender({{"Credit Card", total, {}}})) << forms::transcript::Text();
    // The posted tender carries the invoice number the void would name.
    EXPECT_EQ(Rows("SELECT CreditCardApprovalCode, CreditCardNumber FROM TenderEntry WHERE TransactionNumber = ?",
                   {vb::Variant(number)}),
              (std::vector<std::vector<std::string>>{{"000321", "XXXXXXXXXXXX1513"}}));
    EXPECT_TRUE(Kept().empty()) << "the posting settles the approval";
}

TEST_F(MPSBKeptApprovalsTest, OnlyAnApprovedSaleIsKept) {
    Run("INSERT INTO VxEFT_AccountHistory (TransactionNumber, Amount, CustomText1, CustomText3) "
        "VALUES (4711, 25, '000321', '')");
    struct Row {
        const char* id;
        const char* locale;
        double amount;
        const char* answer;
        bool approved;
        const char* keptAmount;   // "" when nothing is kept
    };
    const Row rows[] = {
        {"decline", "en-US", 25, kDecline, false, ""},
        {"void", "en-US", -25, kVoided, true, ""},
        {"comma locale sale", "es-ES", 7.25, kApproval, true, "7.25"},
    };
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        vb::ApplyLocaleProfile(row.locale);
        if (row.amount < 0) Sale().SetRecall(true, 0, 4711);
        Terminal().SetScript({mpsb::Reply::Answer(row.answer)});
        std::vector<forms::Step> steps{TerminalHas(++n), Tick()};
        if (!row.approved) steps.push_back(Answer(1, "DO NOT HONOUR"));
        steps.push_back(Click("frmMPSBPopUp.cmdCancel"));
        Script(steps);
        EXPECT_EQ(Authorise(row.amount), row.approved) << forms::transcript::Text();
        const auto kept = Kept();
        if (std::string(row.keptAmount).empty()) {
            EXPECT_TRUE(kept.empty());
        } else {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].amount, row.keptAmount) << "the record's amount is the same in every locale";
        }
    }
    vb::ApplyLocaleProfile("en-US");
}

// A kept approval the host does not hold, met by the start of the POS with
// the terminal in each of its states.
TEST_F(MPSBKeptApprovalsTest, StartOfPosVoidsAnUnpostedApprovalOnceTheTerminalAnswers) {
    struct Row {
        const char* id;
        bool terminalUp;
        mpsb::Reply reply;
        bool dropped;
        const char* told;   // part of the cashier's box
    };
    const Row rows[] = {
        {"voided", true, mpsb::Reply::Answer(kVoided), true, "has been voided on the MPSB terminal"},
        {"void refused", true, mpsb::Reply::AnswerThenClose(kVoidRefused), true,
         "refused its void: NO SUCH INVOICE"},
        {"hung up", true, mpsb::Reply::CloseWithoutData(), false, "closed the connection without an answer"},
        {"silent", true, mpsb::Reply::Silent(), false, "did not answer within 45 seconds"},
        {"terminal down", false, mpsb::Reply::Silent(), false, "could not be voided now"},
    };
    Set("DeviceTimeOut", "45");
    ASSERT_TRUE(StartOfPos()) << forms::transcript::Text();
    const std::string name = MPSBKeptApprovalsName();
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_TRUE(Kept().empty());
        AddPendingApproval(name, {9999, "50.00", "XXXXXXXXXXXX1513", "000321", "000321"}, "");
        if (!row.terminalUp) NoTerminal();
        if (row.terminalUp) Terminal().SetScript({row.reply});
        if (row.terminalUp) ++n;
        // An answer or a close ends the void by itself, so the box may come
        // before the operator's next turn; a silent terminal is left for
        // "DeviceTimeOut" once it holds the request.
        std::vector<forms::Step> steps;
        if (row.reply.action == mpsb::Action::Silent && row.terminalUp)
            steps = {TerminalHas(n), forms::step::Wait(45000)};
        steps.push_back(Answer(1, row.told));
        Script(steps);
        const std::size_t boxes = Prompts().size();
        ASSERT_TRUE(StartOfPos()) << forms::transcript::Text();
        ASSERT_EQ(Prompts().size(), boxes + 1) << forms::transcript::Text();
        const std::string prompt = Prompts().back();
        EXPECT_NE(prompt.find("50.00"), std::string::npos) << prompt;
        EXPECT_NE(prompt.find("XXXXXXXXXXXX1513"), std::string::npos) << prompt;
        if (row.terminalUp) {
            // The terminal records a request once it has acted on it.
            ASSERT_TRUE(Terminal().WaitForRequests(n));
            const auto requests = Terminal().Requests();
            ASSERT_EQ(requests.size(), n);
            EXPECT_EQ(requests.back(), "BRANDEL-POS;0220;000321");
        }
        EXPECT_EQ(Kept().empty(), row.dropped) << "an unanswered void stays for the next start";
        if (!row.dropped) RemovePendingApproval(name, "000321", "000321", "");
        if (!row.terminalUp) break;
    }
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find("5413339000001513"), std::string::npos) << "the log holds the card: " << line;
    }
}

TEST_F(MPSBKeptApprovalsTest, StartOfPosDropsAPostedApprovalWithoutAVoid) {
    Terminal().SetScript({mpsb::Reply::Answer(kApproval)});
    const std::int32_t number = SaleNumber();
    Script({TerminalHas(1), Tick(), Click("frmMPSBPopUp.cmdCancel")});
    ASSERT_TRUE(Host().HostTender({{"Credit Card", Sale().Total(), {}}})) << forms::transcript::Text();
    // Kept again as a till stopped inside the posting leaves it.
    AddPendingApproval(MPSBKeptApprovalsName(), {number, "11.00", "XXXXXXXXXXXX1513", "000321", "000321"}, "");
    ASSERT_TRUE(StartOfPos()) << forms::transcript::Text();
    EXPECT_TRUE(Kept().empty());
    EXPECT_EQ(Terminal().Requests().size(), 1u) << "no void is sent";
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

} // namespace
} // namespace vx::eft::testing
