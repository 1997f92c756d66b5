// clsDrvShwBalanceTest.cpp - the gift-card balance commands as the host runs
// them from its custom button (and the second command by its ProgID), the
// South-African screen's enquiry against the simulated agent, the keyboard
// card window and the reader, and the receipt question.
#include "eft/south_africa/clsDrvShwBalance.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "eft/data/clsAccountHistories.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/modSessionHooks.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/clsSADrvShwBalance.h"
#include "eft/south_africa/tests/SAPopupTest.h"
#include "host/PosHost.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;
using forms::step::Wait;

// Presses a custom button on the host and checks what the gift-card balance enquiry did: the
// requests at the agent, the captions, the prompts and the global flags it leaves. A case first
// sets replies and settings, then hands over the operator's script, and only then presses, because
// the screen is run inside that call. Checks on the screen are therefore steps of the script,
// played while the form is loaded, and checks on requests and flags follow the press. The last
// case calls a second command by name instead of pressing the button.
constexpr int kBalanceButton = 9;
constexpr const char* kReceipt = "Do you need receipt?";
constexpr const char* kCannotShow = "Can not show your Gift card balance...";
// Takes the place of the base fixture's default card details, with which a reader enquiry is
// refused. The number is the one KeyedGiftCard types, here with the agent's padding.
constexpr const char* kGiftToken = "!|gf_get_token_details|0|6011000000000004    |GIFT|1|16|0|";

class clsDrvShwBalanceTest : public SAPopupTest {
protected:
    void SetUp() override {
        SAPopupTest::SetUp();
        if (HasFatalFailure()) return;
        // The number is freed first, so the row inserted below is the one the press finds,
        // whatever the store held under 9.
        Run("DELETE FROM CustomButtons WHERE Number = " + std::to_string(kBalanceButton));
        Run("INSERT INTO CustomButtons (Number, Caption, Command, Description, Style) VALUES (" +
            std::to_string(kBalanceButton) + ", 'Gift Card Balance', 'EFT.clsDrvShwBalance', 'Drv Gift Card Balance', 7)");
        // Emptied so that a case finding no rows afterwards proves that the enquiry wrote none.
        Run("DELETE FROM VxEFT_AccountHistory");
        // The agent gives the balance in hundredths: 2575 is shown as 25.75.
        Reply("gf2_get_balance", {"!|gf2_get_balance|0|1|2575|"});
        // The till keys its cards (customer not present).
        NotPresent(true);
        // Both flags are globals that a run can leave set; gblnBalanceAgain left true would make
        // the next enquiry read the balance twice.
        gflagGiftCardBalance = false;
        gblnBalanceAgain = false;
    }
    void TearDown() override {
        // The enquiry runs on the screen's default instance, which the base fixture does not
        // release.
        forms::ReleaseDefaultInstance<frmSADrovanPopUP>();
        SAPopupTest::TearDown();
    }
    bool Press() { return Host().PressButton(kBalanceButton); }

    // The keyboard card window's gift card, then OK.
    static std::vector<forms::Step> KeyedGiftCard() {
        // The gift-card option is chosen before the number is typed and OK is clicked, all after
        // the wait that lets the window come up.
        return {Wait(200), Click("frmUSKeyboardMSR.OptGC"), Type("frmUSKeyboardMSR.txtPAN", "6011000000000004"),
                Click("frmUSKeyboardMSR.cmdok")};
    }
    // The receipt question answered, the poll's tick, `check` on the result
    // view and Close.
    static std::vector<forms::Step> ReceiptAndResult(bool receipt, std::function<void()> check) {
        return Then({Answer(receipt ? forms::vbYes : forms::vbNo, kReceipt)}, ResultAndClose(std::move(check)));
    }
    // Counts over the whole test, so it suits cases with a single enquiry; a case that presses
    // several times has to count from a mark.
    std::size_t Count(const std::string& name) const {
        const auto names = RequestNames();
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
    }
    // Has to run inside a script step, since Popup() fails once the screen is closed. The amount
    // is compared as text without padding, so 1250 is expected as "12.5".
    static void ExpectBalanceShown(const std::string& amount) {
        frmSADrovanPopUP& screen = Popup();
        EXPECT_EQ(screen.lblAmountC.Caption(), "Card Balance");
        EXPECT_EQ(screen.lblAmount.Caption(), amount);
        EXPECT_EQ(Exch().Status, clsSADrovanExch::Sucess);
    }
};

// Under another provider the command counts as done without doing anything: the answer is true,
// yet there is no request, form or prompt and the flag stays clear.
TEST_F(clsDrvShwBalanceTest, AnotherProviderAnswersTrueAndOpensNothing) {
    Set("ProgramActivate", "7");
    // Taken before the press, so that requests made while the till started do not count.
    const std::size_t before = RequestLines().size();
    EXPECT_TRUE(Press()) << forms::transcript::Text();
    EXPECT_EQ(RequestLines().size(), before) << "no agent transaction";
    EXPECT_TRUE(forms::LoadedForms().empty());
    EXPECT_TRUE(Prompts().empty());
    EXPECT_FALSE(gflagGiftCardBalance);
}

// Follows one enquiry from the opening of the transaction to its abort, then looks at the state
// left in the globals, the store and the log.
TEST_F(clsDrvShwBalanceTest, KeyedGiftCardShowsTheBalanceAndAbortsTheEnquirysTransaction) {
    Script(Then(KeyedGiftCard(), ReceiptAndResult(false, [] { ExpectBalanceShown("25.75"); })));

    EXPECT_TRUE(Press()) << forms::transcript::Text();

    const auto names = RequestNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "ft2_open_transaction");
    EXPECT_EQ(Count("gf2_get_balance"), 1u);
    // Guards the subtraction below, which would wrap round on an unsigned size less than 2.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "ft_abort_transaction") << "an enquiry is always ended by an abort";
    EXPECT_EQ(names.back(), "gf_print") << "the abort's slip";
    EXPECT_EQ(Count("ft_abort_transaction"), 1u);
    // An enquiry must not touch money: no amount is set and nothing is committed.
    for (const char* never : {"ft_set_purchase_amount", "ft_set_payment_amount", "ft4_commit_transaction"})
        EXPECT_EQ(Count(never), 0u) << never;
    EXPECT_EQ(Prompts(), (std::vector<std::string>{kReceipt}));
    EXPECT_TRUE(gflagGiftCardBalance) << "left set after the run";
    EXPECT_DOUBLE_EQ(gdblGiftCardBalance, 25.75);
    EXPECT_TRUE(Rows("SELECT ID FROM VxEFT_AccountHistory").empty());
    // A collection that was not made and one that is empty both count as no entry.
    EXPECT_TRUE(!gobjAccountHistories || gobjAccountHistories->Count() == 0) << "no account-history entry";
    // The popup reference holds a new screen that was never shown: the
    // enquiry ran on the default instance.
    auto* held = dynamic_cast<frmSADrovanPopUP*>(gobjPopup.Get());
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, &forms::DefaultInstance<frmSADrovanPopUP>());
    EXPECT_FALSE(held->IsLoaded());
    // Joined, the six sentinels are checked at once: ";" and "?" first, then "%" and "?" for track
    // 1 and again for track 3.
    EXPECT_EQ(gCardAuth.StartSentinel + gCardAuth.EndSentinel + gCardAuth.StartSentinelTrack1 +
                  gCardAuth.EndSentinelTrack1 + gCardAuth.StartSentinelTrack3 + gCardAuth.EndSentinelTrack3,
              ";?%?%?");
    EXPECT_TRUE(gCardAuth.Popup);
    EXPECT_TRUE(gCardAuth.PopupModal);
    // Comes from the DeviceTimeOut setting that the base fixture writes.
    EXPECT_EQ(gCardAuth.TimeOut, 45);
    const auto log = LogLines();
    for (const std::string& expected :
         {"---------------------- Vx Tender Version : " + AppVersionText() + " ---------------",
          std::string("----------------------Inside DrvShwBalnace CheckGCBalance ---------"),
          std::string("---------------------- Inside ShowBalanceonCard ----------"),
          std::string("---------------------- Inside SetInitParametersShwBalance ----------"),
          std::string("----------------------Status=3")}) {
        // Whole lines are compared, so dashes and spelling must match what the code logs. Their
        // order is not checked.
        EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end()) << expected;
    }
}

// Crosses an override with the receipt answer. In "override-receipt" the first read is answered
// 32042, a reason is fetched and the override granted, and the second read gives 1250. That makes
// two reads, two prints and still one abort.
TEST_F(clsDrvShwBalanceTest, OverrideOnTheBalanceCallReadsItTwiceAndTheReceiptIsOptional) {
    struct Row {
        const char* id;
        bool override;
        bool receipt;
        std::size_t reads, prints;
    };
    const Row rows[] = {
        // The abort's slip is always printed; "Yes" prints the balance first.
        {"plain-no-receipt", false, false, 1, 1},
        {"plain-receipt", false, true, 1, 2},
        {"override-no-receipt", true, false, 2, 1},
        {"override-receipt", true, true, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        if (row.override) {
            // The order matters: the refusal answers the first read and the balance the second.
            Reply("gf2_get_balance", {"!|gf2_get_balance|32042|0|0|", "!|gf2_get_balance|0|1|1250|"});
            Reply("gf_get_override_reason", {"!|gf_get_override_reason|0|5|0|"});
        } else {
            Reply("gf2_get_balance", {"!|gf2_get_balance|0|1|1250|"});
        }
        // The rows share one agent and its request list, so each row counts from here on.
        const std::size_t from = RequestLines().size();
        auto count = [&](const std::string& name) {
            std::size_t n = 0;
            // The bar after the name makes the match exact, so a request whose name merely begins
            // the same is not counted.
            for (const std::string& line : RequestLines(from)) n += line.rfind("?|" + name + "|", 0) == 0 ? 1 : 0;
            return n;
        };
        Script(Then(KeyedGiftCard(), ReceiptAndResult(row.receipt, [] { ExpectBalanceShown("12.5"); })));
        EXPECT_TRUE(Press()) << forms::transcript::Text();
        EXPECT_EQ(count("gf2_get_balance"), row.reads);
        EXPECT_EQ(count("gf_override_granted"), row.override ? 1u : 0u);
        EXPECT_EQ(count("gf_print"), row.prints);
        EXPECT_EQ(count("ft_abort_transaction"), 1u);
        // The second read must clear its own request, or the next row would start with an extra
        // read.
        EXPECT_FALSE(gblnBalanceAgain);
        EXPECT_DOUBLE_EQ(gdblGiftCardBalance, 12.5);
    }
}

// With a gift card in the reader the script needs no step for the last digits, unlike
// ReaderCard(): the receipt question follows the start wait directly.
TEST_F(clsDrvShwBalanceTest, ReaderGiftCardEndsTheEnquiryWithItsBalance) {
    NotPresent(false);
    Reply("gf_get_token_details", {kGiftToken});
    Script(Then({Wait(200)}, ReceiptAndResult(false, [] { ExpectBalanceShown("25.75"); })));

    EXPECT_TRUE(Press()) << forms::transcript::Text();

    EXPECT_EQ(Count("ft_abort_transaction"), 1u);
    EXPECT_EQ(Count("gf_get_token_details"), 1u);
    EXPECT_EQ(Count("gf2_get_balance"), 1u);
}

// Uses the base fixture's default card. The refusal comes before any balance is read, but the
// transaction already opened is still aborted.
TEST_F(clsDrvShwBalanceTest, ReaderCardThatIsNoGiftCardIsRefused) {
    NotPresent(false);
    Script({Wait(200), Call("the result view",
                            [] { EXPECT_EQ(Popup().lblResultDescription.Caption(), "This is not a Gift Card!"); }),
            Click("frmSADrovanPopUP.cmdCancel")});

    EXPECT_FALSE(Press()) << forms::transcript::Text();

    EXPECT_EQ(Count("ft_abort_transaction"), 1u);
    EXPECT_EQ(Count("gf2_get_balance"), 0u);
    EXPECT_TRUE(Prompts().empty()) << "the refusal is shown on the screen only";
}

// Both ways of failing answer false, but only the failed balance call tells the cashier. Its
// message is answered after Close, so that step stands last in the script.
TEST_F(clsDrvShwBalanceTest, CancelledEnquiryIsSilentAndAFailedOneSaysSo) {
    struct Row {
        const char* id;
        std::vector<forms::Step> steps;
        std::vector<std::string> prompts;
    };
    const std::vector<Row> rows = {
        {"keyed-entry-cancelled",
         // The cancelled window ends the screen's display at once.
         {Wait(200), Click("frmUSKeyboardMSR.cmdCancel")},
         {}},
        {"balance-call-fails",
         Then(Then(KeyedGiftCard(), ReceiptAndResult(false, {})), {Answer(forms::vbOK, kCannotShow)}),
         {kReceipt, kCannotShow}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Reply("gf2_get_balance", {"!|gf2_get_balance|32020|0|0|"});
        // Cleared before each row, so that its prompts and failure text hold nothing from the row
        // before.
        forms::transcript::Clear();
        Script(row.steps);
        EXPECT_FALSE(Press()) << forms::transcript::Text();
        EXPECT_EQ(Prompts(), row.prompts) << forms::transcript::Text();
    }
}

// Provider 7 makes the button's command do nothing, but this one still runs the enquiry. The two
// replies differ, 900 and then 905, so the 9.05 on the screen shows that the second read's balance
// is used.
TEST_F(clsDrvShwBalanceTest, SecondCommandRunsOnTheStartedAddInWhateverTheProvider) {
    Set("ProgramActivate", "7");
    gblnBalanceAgain = true;  // not cleared by this command
    Reply("gf2_get_balance", {"!|gf2_get_balance|0|1|900|", "!|gf2_get_balance|0|1|905|"});
    Script(Then(KeyedGiftCard(), ReceiptAndResult(false, [] { ExpectBalanceShown("9.05"); })));
    vb::ObjectRef command = com::CreateObject(kSADrvShwBalanceProgId);
    // The command takes the host's session by reference, so it is put in a variant of its own
    // first.
    vb::Variant session(vb::ObjectRef(Host().GetSession().Get()));

    EXPECT_TRUE(vb::CBool(com::Call(command, "Process", vb::Variant::ByRef(session)))) << forms::transcript::Text();

    EXPECT_EQ(Count("gf2_get_balance"), 2u) << "the flag left set asks for the second read";
    EXPECT_FALSE(gblnBalanceAgain);
    EXPECT_TRUE(gflagGiftCardBalance);
}

} // namespace
} // namespace vx::eft::testing
