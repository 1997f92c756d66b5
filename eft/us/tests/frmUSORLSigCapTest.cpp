// frmUSORLSigCapTest.cpp - the signature pad transaction window against the
// simulated pad: the start step and its questions, the card type and the
// cash-back check, the credit and debit timelines to completion, the
// signature answer, and cancelling by button, close box and lost pad. The
// operator moves virtual time one tmrWait tick at a time.
#include "eft/us/frmUSORLSigCap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/us/clsORLSigCap.h"
#include "eft/us/tests/SigCapTest.h"
#include "platform/com/LateBinding.h"
#include "platform/files/VbFileStatements.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Format.h"

namespace vx::eft::testing {
namespace {

using forms::Step;
using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;
using forms::step::Wait;

// Each row carries its own CR LF, since WriteIINTable puts the whole text out with one Print.
constexpr const char* kIINTable = "4;4;VISA\r\n51;55;MASTERCARD\r\n";
// Path joins this name and a control's name with a dot, so Path("cmdOK") gives
// "frmUSORLSigCap.cmdOK", while a Close step takes the bare name.
constexpr const char* kWindow = "frmUSORLSigCap";

// Each test scripts the operator first and then makes one blocking call through Run; the script's
// Call steps look at the window while that call is still running, and the checks after Run look at
// the record and the pad.
class frmUSORLSigCapTest : public SigCapTest {
protected:
    void SetUp() override {
        SigCapTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this test
        // the lines below would go on with a half-built till.
        if (HasFatalFailure()) return;
        WriteIINTable();
        // With modal popups GetTrackInfo comes back after the window has ended, which is why the
        // tests can check the record straight after Run. The last test turns this off.
        gCardAuth.PopupModal = true;
        record_ = vb::MakeObject<clsTrackData>();
    }
    // The forms go first, because the window was handed the record and works with the pad; the
    // record and the base fixture's parts follow once no window is left.
    void TearDown() override {
        forms::ReleaseDefaultInstances();
        record_.Reset();
        SigCapTest::TearDown();
    }

    static void WriteIINTable() {
        const int f = files::FreeFile();
        // The file name is appended directly, so gstrDataDirectory has to be set by now and end in
        // a separator. Output mode replaces a table left by an earlier test.
        files::Open(gstrDataDirectory + "IINTable.txt", files::OpenMode::Output, f);
        files::Print(f, kIINTable, false);
        files::Close(f);
    }
    // Looks the instance up at each call, so the scripted lambdas need no captured reference to
    // the window.
    static frmUSORLSigCap& Window() { return forms::DefaultInstance<frmUSORLSigCap>(); }
    static std::string Path(const char* control) { return std::string(kWindow) + "." + control; }

    // Runs the transaction of `amount` with the operator's `steps`.
    void Run(double amount, std::vector<Step> steps) {
        // The steps have to be queued before GetTrackInfo, because they are played while that call
        // blocks.
        Script(std::move(steps));
        Window().Amount(vb::Currency::FromDouble(amount));
        // The 99 is a marker that no test expects back: the credit test finds 0 in the record and
        // the debit test finds the typed 12.5, so a 99 there would show the caller's figure
        // leaking through.
        Window().CashBack(vb::Currency::FromDouble(99));
        Window().GetTrackInfo(*record_);
        // A step left over means that the window closed or stalled before the script was through;
        // the transcript then shows how far it came.
        EXPECT_EQ(Operator().RemainingCount(), 0u) << forms::transcript::Text();
    }
    // Sets pad variables as the customer's move between two ticks.
    Step Pad(std::map<std::string, std::string> values) { return PadMove(*pad_, std::move(values)); }
    // The wait is virtual milliseconds, and one tick is one poll of the pad. A change made with
    // Pad is therefore seen by the window at the next Tick, not at once.
    static Step Tick() { return Wait(1000); }
    static std::map<std::string, std::string> SwipeValues() { return PadSwipeValues(); }
    static std::string Points() { return PadSignaturePoints(); }

    // SetUp makes a new record for each test, but the tests with a table of rows pass the same one
    // to each run.
    vb::Ref<clsTrackData> record_;
};

// Every row picks the debit card, fills the cash-back box and presses the button. A refused text
// leaves the window at PreConnect with the button still usable; an accepted one moves it on to
// Swipe. Both branches end with the cancel button.
TEST_F(frmUSORLSigCapTest, CashBackIsCheckedAndTheBoxFollowsTheCardType) {
    struct Row {
        const char* typed;
        const char* box;  // "" accepted
        // Compared in the accepted branch alone, so the 0 of the "7abc" row is never looked at.
        double cashBack;
    };
    // An empty box counts as no cash back, and spaces around a number are allowed: " 3 " is taken
    // as 3. Digits followed by letters, as in "7abc", are refused as a whole rather than read as
    // 7.
    const Row rows[] = {{"7abc", "Cash back has to be numeric", 0}, {"12.50", "", 12.5}, {"", "", 0}, {" 3 ", "", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        std::vector<Step> steps = {
            Call("the entry panel", [] {
                EXPECT_EQ(Window().Caption(), "Capture MSR and signature data");
                EXPECT_TRUE(Window().fraCashBack.Visible());
                EXPECT_FALSE(Window().fraSignature.Visible());
                EXPECT_TRUE(Window().optCardType[0].Value());
                EXPECT_FALSE(Window().txtCashBack.Visible());
                EXPECT_EQ(Window().cmdOK.Caption(), "&Next");
                EXPECT_EQ(Window().lblCurrentScreen[0].Caption(), "Welcome");
                EXPECT_EQ(Window().lblPurchaseAmount.Caption(), Money(25));
            }),
            Click(Path("optCardType(1)")), Call("the cash-back box is shown", [] {
                EXPECT_TRUE(Window().txtCashBack.Visible());
                EXPECT_TRUE(Window().lblCashBackCaption.Visible());
            })};
        // For the empty row nothing is typed, so the box is tested as the window first shows it.
        if (*row.typed) steps.push_back(Type(Path("txtCashBack"), row.typed));
        steps.push_back(Click(Path("cmdOK")));
        if (*row.box) {
            steps.push_back(Answer(forms::vbOK, row.box));
            steps.push_back(Call("still choosing", [] {
                EXPECT_EQ(m_State, PreConnect);
                EXPECT_TRUE(Window().cmdOK.Enabled());
            }));
            // Going back to the credit card has to hide the box and its caption again, not just
            // leave them unused.
            steps.push_back(Click(Path("optCardType(0)")));
            steps.push_back(Call("the cash-back box is hidden again", [] {
                EXPECT_FALSE(Window().txtCashBack.Visible());
                EXPECT_FALSE(Window().lblCashBackCaption.Visible());
            }));
        } else {
            steps.push_back(Call("the pad transaction runs", [this, row] {
                // No Tick comes between the click and this check, so the click itself must have
                // started the pad transaction.
                EXPECT_EQ(m_State, Swipe);
                EXPECT_EQ(vb::CDbl(com::Get(Window().SigCap(), "CashBack")), row.cashBack);
                EXPECT_EQ(vb::CLng(com::Get(Window().SigCap(), "CardType")), 1);
                EXPECT_EQ(Window().lblCashBackAmount.Caption(), Money(row.cashBack));
                // The debit choice decides up front that the pad asks for a PIN after the swipe
                // instead of a signature.
                EXPECT_EQ(pad_->TextVariables()["SCREENAFTERSWIPE"], "SHOWPINPAD");
                EXPECT_FALSE(Window().fraCashBack.Visible());
                EXPECT_TRUE(Window().fraSignature.Visible());
                EXPECT_EQ(Window().cmdOK.Caption(), "&Ok");
                // The button changes its role from "&Next" to "&Ok" and stays disabled until the
                // operator has judged a signature.
                EXPECT_FALSE(Window().cmdOK.Enabled());
            }));
        }
        steps.push_back(Click(Path("cmdCancel")));
        Run(25, steps);
        // A record state of 3 is what each cancelled run in these tests leaves; a card that was
        // read gives 1.
        EXPECT_EQ(record_->CardReadState, 3);
        EXPECT_FALSE(Window().IsLoaded());
    }
}

// Whatever the operator answers to the start step's boxes, the window opens afterwards: neither a
// missing pad nor a foreign script ends the transaction by itself, so each row still needs the
// cancel click.
TEST_F(frmUSORLSigCapTest, StartStepAsksAgainAndChecksTheScript) {
    const std::string noPad = "Could not connect to signature capture device.\r\nDo you wish to retry?";
    struct Row {
        const char* id;
        // Turned into the simulated pad's model number below: 4210 answers as a connected pad, 100
        // as none.
        bool connected;
        const char* owner;
        std::vector<Step> answers;
        std::vector<std::string> opened;  // what the pad saw of the start
    };
    const Row rows[] = {
        {"connected, own script", true, kPadScriptOwner, {}, {"padStart"}},
        {"another script", true, "OTHER", {Answer(forms::vbOK, "Could not verify ORL script source")}, {"padStart"}},
        {"no pad, cancel", false, kPadScriptOwner, {Answer(forms::vbCancel, noPad)}, {"padStart"}},
        {"no pad, retry, then cancel", false, kPadScriptOwner,
         {Answer(forms::vbRetry, noPad), Answer(forms::vbCancel, noPad)}, {"padStart"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        pad_->SetModel(row.connected ? 4210 : 100);
        pad_->SetTextVariable("OWNER", row.owner);
        // The pad's labels pile up over the rows, so this count marks where the labels of the
        // present run begin.
        const std::size_t before = Labels().size();
        std::vector<Step> steps = row.answers;
        steps.push_back(Call("the window is open", [] { EXPECT_TRUE(Window().Visible()); }));
        steps.push_back(Click(Path("cmdCancel")));
        Run(10, steps);
        const auto labels = Labels();
        ASSERT_GE(labels.size(), before + 2) << "the start label, then the cancel's";
        EXPECT_EQ(labels[before], "padStart");
        EXPECT_EQ(record_->CardReadState, 3);
    }
}

// The customer's moves and the ticks alternate: the first tick brings the swipe screen, the tick
// after the swipe reads the card, and the tick after SAVED fetches the signature. From then on the
// window waits for the operator, who accepts with optVerify(0) and closes with OK.
TEST_F(frmUSORLSigCapTest, CreditCardSignatureAcceptedCompletesTheCapture) {
    Set("Session Variable", "3");
    // The setting and the global get the same number, which is the session variable that must hold
    // the bitmap's path at the end.
    gstrSessionVariable = "3";
    const std::string bitmap = AppPathFile("sigdata.bmp");
    const std::string points = Points();
    Run(25, {Click(Path("cmdOK")), Tick(), Call("the swipe screen", [this] {
                 EXPECT_EQ(pad_->TextVariables()["AMOUNT"], Money(25));
                 EXPECT_EQ(LastLabel(), "padSwipe");
                 EXPECT_EQ(Window().lblCurrentScreen[1].Caption(), "Swipe Card");
             }),
             Tick(), Pad(SwipeValues()), Tick(), Call("swiped", [this] {
                 EXPECT_EQ(record_->CardReadState, 1);
                 EXPECT_TRUE(Window().fraSigDisplay.Visible());
                 EXPECT_EQ(m_State, Signature);
                 EXPECT_EQ(Window().lblCurrentScreen[1].Caption(), "Enter Signature");
             }),
             Pad({{"SAVED", "true"}, {"SIGPOINTS", points}}), Tick(), Call("the signature is shown", [bitmap] {
                 EXPECT_EQ(Window().Image1.Picture().path, bitmap);
                 EXPECT_TRUE(Window().IsLoaded()) << "the operator has not judged it yet";
             }),
             Click(Path("optVerify(0)")), Call("OK is back", [] { EXPECT_TRUE(Window().cmdOK.Enabled()); }),
             Click(Path("cmdOK"))});
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_EQ(record_->CardReadState, 1);
    EXPECT_EQ(record_->Card(), "4111111111111111");
    // The first four digits after the "=" of track 2: "2512101" gives "2512".
    EXPECT_EQ(record_->ExpiryDate, "2512");
    EXPECT_EQ(record_->Track2Data, "4111111111111111=2512101");
    EXPECT_EQ(record_->CardType, 0);
    EXPECT_EQ(record_->CashBack().ToDouble(), 0)
        << "the caller's cash-back reaches neither pad nor record";
    EXPECT_EQ(record_->Signature(), points);
    EXPECT_EQ(record_->CustomerName(), "ANN  LEE");
    EXPECT_EQ(vb::CStr(Host().GetSession()->Variable(3)), bitmap);
    EXPECT_EQ(LastLabel(), "padStart");
    // A completed capture differs here from a cancelled one, which lets the driver go.
    EXPECT_TRUE(Window().SigCap()) << "the driver is kept until the next transaction";
}

// No OK click is needed for a debit card. The tick after the PIN reads it and shows the
// authorising label, and the next tick closes the window by itself.
TEST_F(frmUSORLSigCapTest, DebitCardPinFinishesTheCapture) {
    Run(40, {Click(Path("optCardType(1)")), Type(Path("txtCashBack"), "12.50"), Click(Path("cmdOK")), Tick(),
             Pad(SwipeValues()), Tick(), Call("swiped", [this] {
                 // The card counts as read from the swipe on, before the PIN has been entered.
                 EXPECT_EQ(record_->CardReadState, 1);
                 EXPECT_FALSE(Window().fraSigDisplay.Visible());
                 EXPECT_EQ(Window().lblCurrentScreen[1].Caption(), "Enter Pin");
             }),
             Pad({{"PIN", "4321"}}), Tick(), Call("authorising", [this] { EXPECT_EQ(LastLabel(), "padAuthorising"); }),
             Tick()});
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_EQ(m_State, PINPad);
    EXPECT_EQ(record_->PIN, "4321");
    EXPECT_EQ(record_->CardType, 1);
    EXPECT_EQ(record_->CashBack().ToDouble(), 12.5);
    EXPECT_EQ(record_->Card(), "4111111111111111");
    EXPECT_EQ(LastLabel(), "padStart");
}

// However the transaction ends early, the outcome has to be the same: state 3 in the record,
// window and driver gone, and the pad sent back to its start label.
TEST_F(frmUSORLSigCapTest, CancelCloseBoxAndLostPadEndTheTransaction) {
    // Differs from the start step's question: once the transaction runs there is no retry, just an
    // OK that resets it.
    const char* lost = "Could not connect to signature capture device.\r\nTransaction will be reset.";
    struct Row {
        const char* id;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"cancel while choosing", {Click(Path("cmdCancel"))}},
        {"close box while choosing", {forms::step::Close(kWindow)}},
        {"close box during the swipe", {Click(Path("cmdOK")), Tick(), forms::step::Close(kWindow)}},
        {"pad lost during a poll",
         {Click(Path("cmdOK")), Tick(), Call("the pad goes", [this] { pad_->SetModel(100); }), Tick(),
          Answer(forms::vbOK, lost)}},
        {"reset on the pad", {Click(Path("cmdOK")), Tick(), Pad({{"RESET", "TRUE"}}), Tick()}},
        {"signature refused, no retry",
         {Click(Path("cmdOK")), Tick(), Pad(SwipeValues()), Tick(), Click(Path("optVerify(1)")),
          Answer(forms::vbNo, "Signature does not match. Should the customer try again?"),
          Call("only cancel is left", [] { EXPECT_FALSE(Window().cmdOK.Enabled()); }), Click(Path("cmdCancel"))}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The rows share one pad. The lost-pad row leaves it at model 100 and the reset row leaves
        // RESET at "TRUE", so both are put back before each run.
        pad_->SetModel(4210);
        pad_->SetTextVariable("RESET", "false");
        const std::size_t before = Labels().size();
        Run(10, row.steps);
        EXPECT_EQ(record_->CardReadState, 3);
        EXPECT_FALSE(Window().IsLoaded());
        EXPECT_FALSE(Window().SigCap()) << "the driver is released";
        const auto labels = Labels();
        // Without this check labels.back() could be the "padStart" of the row before.
        ASSERT_GT(labels.size(), before);
        EXPECT_EQ(labels.back(), "padStart");
    }
}

// After a Yes the window drops back to Swipe with the refusal cleared and OK disabled, yet the
// customer need not swipe again: a new SAVED and SIGPOINTS are enough for the next tick to fetch
// the signature.
TEST_F(frmUSORLSigCapTest, SignatureRefusedAndRetriedResumesPolling) {
    Run(10, {Click(Path("cmdOK")), Tick(), Pad(SwipeValues()), Tick(), Click(Path("optVerify(1)")),
             Answer(forms::vbYes, "Signature does not match. Should the customer try again?"),
             Call("polling again", [] {
                 EXPECT_EQ(m_State, Swipe);
                 EXPECT_FALSE(Window().optVerify[1].Value());
                 EXPECT_FALSE(Window().cmdOK.Enabled());
             }),
             Pad({{"SAVED", "TRUE"}, {"SIGPOINTS", Points()}}), Tick(), Call("fetched again", [] {
                 EXPECT_EQ(Window().lblCurrentScreen[1].Caption(), "Verifying Signature");
             }),
             Click(Path("cmdCancel"))});
    // The cancel overrides the earlier successful swipe, which had already set the state to 1.
    EXPECT_EQ(record_->CardReadState, 3);
}

// The script is empty because the call must not wait for an operator.
TEST_F(frmUSORLSigCapTest, WithoutModalPopupsTheCallReturnsAtOnce) {
    gCardAuth.PopupModal = false;
    Run(10, {});
    // A state of 0 means that the transaction has neither read a card (1) nor been cancelled (3).
    EXPECT_EQ(record_->CardReadState, 0);
    EXPECT_EQ(record_->Card(), "");
    EXPECT_TRUE(Window().IsLoaded());
    EXPECT_FALSE(Window().Visible());
    // Nothing has closed the window, so it is still loaded and the caller has to unload it.
    forms::Unload(Window());
    EXPECT_EQ(record_->CardReadState, 0) << "the caller's unload cancels nothing";
}

} // namespace
} // namespace vx::eft::testing
