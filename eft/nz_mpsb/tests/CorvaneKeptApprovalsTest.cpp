// CorvaneKeptApprovalsTest.cpp - the New Zealand approvals kept until the host
// posts their sale: kept when the engine approves, settled by the posting
// (the host's card tender carries the engine's result text as its approval
// code), and reversed at the engine by the start-of-POS hook when the host
// does not hold them.
#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/CorvaneKeptApprovals.h"
#include "eft/nz_mpsb/tests/CorvanePopupTest.h"
#include "eft/session/clsStartPOS.h"
#include "eft/shared/ExchangeFiles.h"
#include "host/HostRegistry.h"
#include "host/Transaction.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Clock.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;

// Tests here queue operator steps with Script first and then make the call that opens the popup or
// box, since the steps play while that call is still running.
class CorvaneKeptApprovalsTest : public CorvanePopupTest {
protected:
    // Reads the list anew at each call, so a check sees it as it stands at that moment.
    static std::vector<PendingApproval> Kept() { return ReadPendingApprovals(CorvaneKeptApprovalsName()); }
    // The start-of-POS hook as the host runs it.
    bool StartOfPos() {
        return Host().Hooks().CallProcess(host::kHookStart, kStartPOSProgId, vb::ObjectRef(Host().GetSession().Get()));
    }
    // Goes through gobjSession, so the add-in must hold a session when this is called.
    static std::int32_t SaleNumber() { return vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionNumber")); }
};

TEST_F(CorvaneKeptApprovalsTest, ApprovedSaleIsKeptUntilTheHostPostsIt) {
    AddEntry();
    const vb::Currency total = Sale().Total();
    // Taken before tendering, because the number is needed both while the popup is up and for the
    // query after the posting.
    const std::int32_t number = SaleNumber();
    // The check sits between the engine's completion and the click that closes the popup, so it
    // sees the approval before the host can post the sale. It captures locals by reference, which
    // holds because HostTender plays the script within this scope.
    Script({Tick(), Complete(0), Call("kept as the approval is shown", [&] {
                const auto kept = Kept();
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_EQ(kept[0].transaction, number);
                EXPECT_EQ(kept[0].amount, ApprovalAmountText(total));
                EXPECT_EQ(kept[0].maskedCard, "XXXXXXXXXXXX1111");
                EXPECT_EQ(kept[0].authCode, "123456");
                // The sequence is the engine's identifier of the request, which ties the kept
                // entry to that one transaction.
                EXPECT_EQ(kept[0].sequence, std::to_string(Engine().LastId()));
            }),
            Click("frmCorvanePopUp.cmdCancel")});
    ASSERT_TRUE(Host().HostTender({{"Credit Card", total, {}}})) << forms::transcript::Text();
    // Exactly one tender row is expected, holding the same code the kept entry had as its
    // authCode.
    EXPECT_EQ(Rows("SELECT CreditCardApprovalCode FROM TenderEntry WHERE TransactionNumber = ?", {vb::Variant(number)}),
              (std::vector<std::vector<std::string>>{{"123456"}}));
    EXPECT_TRUE(Kept().empty()) << "the posting settles the approval";
}

TEST_F(CorvaneKeptApprovalsTest, DeclineKeepsNothing) {
    AddEntry();
    // A non-zero result is a decline; its message box has to be answered before the popup's button
    // can be clicked.
    Script({Tick(), Complete(1, "DECLINED"), Answer(forms::vbOK, "DECLINED"), Click("frmCorvanePopUp.cmdCancel")});
    EXPECT_FALSE(Authorise(10)) << forms::transcript::Text();
    EXPECT_TRUE(Kept().empty());
}

// Each row plants one approval under a transaction number the host is not expected to hold, runs
// the start hook and checks the request, the box and what stays kept. The sign picks the request
// type and the amount goes out unsigned in cents: 25.00 gives type 4 with 2500, -15.50 gives type
// 1 with 1550.
TEST_F(CorvaneKeptApprovalsTest, UnpostedApprovalIsReversedAtTheStart) {
    struct Row {
        const char* id;
        const char* amount;
        int result;            // -1: the engine never completes
        const char* request;   // the reversal: type, background, cents, cash
        const char* box;
        // An answered reversal, even a declined one, drops the entry; only silence leaves it kept.
        bool keptAfter;
    };
    const Row rows[] = {
        {"sale refunded", "25.00", 0, "4 1 2500 0", "It has been reversed on the EFTPOS terminal", false},
        {"refund charged back", "-15.50", 0, "1 1 1550 0", "It has been reversed on the EFTPOS terminal", false},
        {"reversal declined", "25.00", 1, "4 1 2500 0", "refused its reversal: NO CARD", false},
        {"engine silent", "25.00", -1, "4 1 2500 0", "could not be reversed now", true},
    };
    // The engine's silence is waited for on the real clock.
    forms::clock::SetVirtual(false);
    // The first start initialises the add-in (its folders and the till).
    Set("DeviceTimeOut", "1");
    ASSERT_TRUE(StartOfPos()) << forms::transcript::Text();
    // Counts across the rows, because WaitForCall picks a call by its running number.
    std::size_t requests = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Clears what an earlier row left, so the final count concerns this row alone. The loop
        // walks a returned copy, which the removals do not change.
        for (const PendingApproval& left : Kept())
            RemovePendingApproval(CorvaneKeptApprovalsName(), left.authCode, left.sequence, ExchangeShareGroup());
        AddPendingApproval(CorvaneKeptApprovalsName(), {9999, row.amount, "XXXXXXXXXXXX1111", "123456", "7"},
                           ExchangeShareGroup());
        ++requests;
        std::vector<forms::Step> steps;
        if (row.result >= 0) {
            steps.push_back(Call("the engine completes the reversal", [&] {
                // Waiting for this row's request first keeps LastId from giving the previous row's
                // identifier.
                ASSERT_FALSE(Engine().WaitForCall("StartFinancialTransaction", requests).empty());
                const std::string id = std::to_string(Engine().LastId());
                for (const std::string& line :
                     {std::string("do SetResultText NO CARD"),
                      "do SendTransactionCompleteEvent " + id + " " + std::to_string(row.result)})
                    ASSERT_EQ(Engine().Ask(line).rfind("status 0x00000000", 0), 0u) << line;
            }));
        }
        steps.push_back(Answer(forms::vbOK, row.box));
        Script(steps);
        EXPECT_TRUE(StartOfPos()) << forms::transcript::Text();
        const std::string request = Engine().WaitForCall("StartFinancialTransaction", requests);
        ASSERT_FALSE(request.empty());
        std::string expected = row.request;
        // The identifier goes in after the type: with identifier 12, "4 1 2500 0" becomes "4 12 1
        // 2500 0".
        expected.insert(expected.find(' '), " " + std::to_string(Engine().LastId()));
        EXPECT_EQ(request, "StartFinancialTransaction " + expected);
        EXPECT_EQ(Kept().size(), row.keptAfter ? 1u : 0u);
    }
}

} // namespace
} // namespace vx::eft::testing
