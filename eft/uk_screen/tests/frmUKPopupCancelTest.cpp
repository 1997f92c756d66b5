// frmUKPopupCancelTest.cpp - the UK popup's Cancel action: the abandon path
// with the teardown of each mode, the reversal path with its slips, and
// "CANCELBILL" by file in link file mode and on the TCP client (at most once,
// through a reconnect, or ending the transaction when nothing listens).
#include "eft/uk_screen/tests/UKActionTest.h"

#include "eft/data/modSessionStartup.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/net/testing/LoopbackPeer.h"

namespace vx::eft::testing {
namespace {

// Each test puts the popup into a mode and a state, calls the Cancel handler and checks what the
// abandon or reversal path left behind. The mode comes from gintProgramActivateValue and decides
// whether messages go by exchange file or over the TCP client. The state decides between giving up
// at once and reversing an approval, which keeps the popup open for an answer. Popup flags, the
// result record and the files or socket are shared by all these paths, so a test that cancels more
// than once resets them with NewTransaction.
class frmUKPopupCancelTest : public UKActionTest {
protected:
    // The handler is called directly, so a second Cancel runs even after the first has disabled
    // the button. The tests for "at most once" rely on this.
    void Cancel() { Popup().cmdCancel_Click(); }
    // A new transaction on the popup (shown again when it was unloaded).
    void NewTransaction() {
        // The abandon path unloads the popup, so a loop that cancels again has to show it first.
        if (!Popup().IsLoaded()) Popup().Show();
        Popup().mblnCancelPressed = false;
        Popup().mblnCancelRequested = false;
        // This flag records that the cancel message has gone out; left set, it would carry over
        // into the next transaction.
        Popup().mblnCancelBillSent = false;
        Popup().mblnSocketError = false;
        Popup().mblnReversalSlipPrinted = false;
        m_finished = false;
        // Success and result start with the values of a good transaction, so a later false and
        // "-31" can only come from the Cancel.
        gblnSuccess = true;
        OutRecord& r = WorkingOutRecord();
        r.Result = "0";
        r.Message = "";
    }
    void FillBoxes() {
        for (forms::TextBox* box :
             {&Popup().txtPAN, &Popup().txtExpiry, &Popup().txtIssue, &Popup().txtStart, &Popup().txtRaw}) {
            box->Text("filled");
        }
    }
    // This is the full abandon outcome. The reversal path does not meet it, since it leaves the
    // result as it was and the transaction unfinished.
    void ExpectAbandoned() {
        EXPECT_EQ(WorkingOutRecord().Result, "-31");
        EXPECT_EQ(WorkingOutRecord().Message, "Cancelled");
        EXPECT_FALSE(gblnSuccess);
        EXPECT_TRUE(m_finished);
    }
};

TEST_F(frmUKPopupCancelTest, CancelInReadyInFileModeAbandonsTheSale) {
    for (const char* ext : {".in", ".out", ".cnf", ".ccr", ".ccv", ".tin", ".tou", ".tcn"}) {
        WriteFile(Exchange(ext), "x\r\n");
    }
    // This file shares the exchange name but is not part of a transaction, so the sweep must leave
    // it.
    WriteFile(Exchange(".IIN"), "ranges\r\n");
    At(Ready);
    NewTransaction();
    // A count other than zero shows that Cancel resets the wait ticks.
    gintWaitTicks = 12;
    Cancel();
    ExpectAbandoned();
    EXPECT_EQ(m_State, Ready);
    EXPECT_FALSE(Popup().IsLoaded()) << "the popup unloads";
    for (const char* ext : {".in", ".out", ".cnf", ".ccr", ".ccv", ".tin", ".tou", ".tcn"}) {
        EXPECT_FALSE(FileExists(Exchange(ext))) << ext;
    }
    EXPECT_TRUE(FileExists(Exchange(".IIN")));
    EXPECT_TRUE(Popup().mblnCancelPressed);
    EXPECT_TRUE(Popup().mblnCancelRequested);
    EXPECT_EQ(gintWaitTicks, 0);
    EXPECT_TRUE(Logged("-------------In cmdCancel starting  before Form_Resize m_State=  1"));
    EXPECT_TRUE(Logged("-------------In cmdCancel starting  after Form_Resize m_State=  1"));
}

// A reversal written at the start of the POS (or by an earlier cancel) that
// the server has not taken yet is the only trace of an approval already
// cleared: the sweep of a new or abandoned transaction leaves it for the
// server or the link, in both exchange-file modes. A confirmation is swept
// as before.
TEST_F(frmUKPopupCancelTest, TheSweepLeavesAReversalTheServerHasNotTaken) {
    // The first field of the confirmation file decides: "2,..." is a reversal and stays, "1,..."
    // is a confirmation and goes. The rows try both in each file mode.
    const struct Row {
        std::int32_t mode;
        const char* cnf;
        bool kept;
    } rows[] = {{cActivateSelvaneFile, "2,111111,0001,.00", true},
                {cActivateSelvaneFile, "1,111111,0001,0.00", false},
                {cActivateSelvanePortwayfile, "2,A1B2,0007,.00", true},
                {cActivateSelvanePortwayfile, "1,A1B2,0007,.00", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.mode) + " " + row.cnf);
        gLocalSettings.gintProgramActivateValue = row.mode;
        WriteFile(Exchange(".cnf"), std::string(row.cnf) + "\r\n");
        // This file goes in every row, which shows that the sweep did run when the reversal is
        // still there.
        WriteFile(Exchange(".in"), "x\r\n");
        At(Ready);
        NewTransaction();
        Cancel();
        ExpectAbandoned();
        EXPECT_FALSE(FileExists(Exchange(".in")));
        // The file is read next, so a wrong answer here stops the test.
        ASSERT_EQ(FileExists(Exchange(".cnf")), row.kept);
        if (row.kept) {
            EXPECT_EQ(ReadFile(Exchange(".cnf")), std::string(row.cnf) + "\r\n");
            EXPECT_TRUE(Logged("---------------- The reversal in C:\\Vx\\T0000001.cnf waits for the server; not removed"));
        }
    }
}

TEST_F(frmUKPopupCancelTest, ModesTwoToSixAbandonEveryOpenStateWithoutAMessageToThePeer) {
    // Five modes and five states give 25 pairs, each starting as a new transaction.
    const std::int32_t modes[] = {cActivateSelvaneFile, cActivateSelvaneSocket, cActivateSelvaneKittock,
                                  cActivateSelvanePortwayfile, cActivateSelvanePortwaysocket};
    const enmState states[] = {Swipe, Manual, authorising, Finalising, Complete};
    for (std::int32_t mode : modes) {
        for (enmState state : states) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", state " + std::to_string(static_cast<int>(state)));
            gLocalSettings.gintProgramActivateValue = mode;
            NewTransaction();
            Popup().KillAllFiles();
            // The file is written anew for each pair, as the file modes delete it and the socket
            // modes leave it.
            WriteFile(Exchange(".out"), "answer\r\n");
            m_State = state;
            FillBoxes();
            Cancel();
            ExpectAbandoned();
            EXPECT_EQ(m_State, Ready);
            EXPECT_FALSE(Popup().IsLoaded());
            EXPECT_FALSE(FileExists(Exchange(".in"))) << "no cancel message by file";
            // Only these two modes exchange by file, so only they have files to sweep on a cancel.
            const bool fileMode = mode == cActivateSelvaneFile || mode == cActivateSelvanePortwayfile;
            EXPECT_EQ(FileExists(Exchange(".out")), !fileMode) << "the file modes delete the exchange files";
            EXPECT_EQ(Popup().TCPClient->State(), net::sckClosed) << "no connection for a cancel message";
            EXPECT_FALSE(Popup().mblnCancelBillSent);
        }
    }
}

TEST_F(frmUKPopupCancelTest, TerminalCustomerChoiceCancelHidesOnlyAModalPopup) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    struct Row {
        const char* id;
        bool modal;
    } rows[] = {{"modal: hidden", true}, {"modeless: not hidden", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        NewTransaction();
        Popup().Show();
        // The popup is shown the same way in both rows, so it is this flag that decides whether
        // Cancel hides it.
        gCardAuth.PopupModal = row.modal;
        m_State = CPCNP;
        FillBoxes();
        Cancel();
        EXPECT_EQ(WorkingOutRecord().Result, "-31");
        EXPECT_EQ(WorkingOutRecord().Message, "Cancelled");
        EXPECT_EQ(m_State, CPCNP) << "the terminal mode keeps its state";
        EXPECT_TRUE(Popup().IsLoaded()) << "the entry sees the cancel request and ends";
        // A modal popup is hidden, which returns control to the code that showed it; a modeless
        // one stays in view.
        EXPECT_EQ(Popup().Visible(), !row.modal);
        // In this state the transaction is not finished by Cancel itself, although the record
        // already says it was cancelled.
        EXPECT_FALSE(m_finished);
        for (forms::TextBox* box :
             {&Popup().txtPAN, &Popup().txtExpiry, &Popup().txtIssue, &Popup().txtStart, &Popup().txtRaw}) {
            EXPECT_EQ(box->Text(), "") << box->Name();
        }
    }
}

// At the signature the sale is already approved, so Cancel has to undo it instead of just leaving.
// It prints the slip, writes the reversal and waits in Finalising.
TEST_F(frmUKPopupCancelTest, SignatureCancelPrintsTheVoidSlipAndReverses) {
    NewTransaction();
    Popup().txtPAN.Text("4929000000006");
    At(Signature);
    Cancel();
    EXPECT_TRUE(Contains(OposLines(), "VOID"));
    EXPECT_FALSE(Popup().mblnReversalSlipPrinted) << "the void slip, not the reversal half";
    EXPECT_EQ(m_State, Finalising);
    // The leading 2 marks a reversal, as in the sweep test, and the amount is written as .00.
    EXPECT_EQ(ReadFile(Exchange(".cnf")), "2,A1,42,.00\r\n");
    EXPECT_FALSE(FileExists(Exchange(".tcn")));
    // The same line is also kept in the log file beside the exchange file.
    EXPECT_EQ(ReadFile("C:\\Vx\\tessel.log"), "2,A1,42,.00\r\n");
    EXPECT_TRUE(Popup().IsLoaded()) << "the popup waits for the server's answer";
    EXPECT_FALSE(m_finished);
    EXPECT_EQ(WorkingOutRecord().Result, "0") << "the reversal path leaves the result to the answer";
    EXPECT_TRUE(Popup().tmrWait.Enabled());
}

TEST_F(frmUKPopupCancelTest, ReferralCancelPrintsTheReversalHalfOnlyForACustomerWhoIsPresent) {
    // The value "True" stands for a customer who is not present and so gets no slip. The reversal
    // itself is written in all three rows.
    struct Row {
        const char* id;
        enmState state;
        const char* mots;
        bool reversalHalf;
    } rows[] = {{"referral, present", Referral, "False", true},
                {"referral, not present", Referral, "True", false},
                {"code entry, present", ReferralAuthorising, "False", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        NewTransaction();
        Popup().KillAllFiles();
        gstrMotsValue = row.mots;
        At(row.state);
        // The log keeps the lines of earlier rows, so the test compares the count before and after
        // instead of looking for the line.
        const int slipsBefore = TimesLogged("Print Half Reversal Slip2");
        Cancel();
        EXPECT_EQ(Popup().mblnReversalSlipPrinted, row.reversalHalf);
        EXPECT_EQ(TimesLogged("Print Half Reversal Slip2"), slipsBefore + (row.reversalHalf ? 1 : 0));
        EXPECT_EQ(m_State, Finalising);
        EXPECT_EQ(ReadFile(Exchange(".cnf")), "2,A1,42,.00\r\n");
        EXPECT_TRUE(Popup().IsLoaded());
    }
}

TEST_F(frmUKPopupCancelTest, LinkFileModeSendsCancelBillByTheRequestFile) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwayfile;
    NewTransaction();
    // An answer from before the cancel must not be taken for the reply to it, so it has to be gone
    // when the message is written.
    WriteFile(Exchange(".out"), "old answer\r\n");
    Popup().txtPAN.Text("4929000000006");
    At(Signature);
    Cancel();
    EXPECT_TRUE(Contains(OposLines(), "VOID"));
    EXPECT_EQ(m_State, Finalising);
    // In this mode the cancel message takes the place of the reversal as what the other side
    // receives.
    EXPECT_EQ(ReadFile(Exchange(".in")), "CANCELBILL\r\n");
    EXPECT_FALSE(FileExists(Exchange(".tin")));
    // The exchange files are swept before the cancel message, the reversal
    // record among them, as the original did.
    EXPECT_FALSE(FileExists(Exchange(".cnf")));
    EXPECT_FALSE(FileExists(Exchange(".out")));
    EXPECT_TRUE(Popup().IsLoaded());
}

TEST_F(frmUKPopupCancelTest, LinkSocketSignatureCancelReversesAndSendsCancelBillOnce) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwaysocket;
    net::testing::LoopbackPeer peer;
    ConnectClient(peer.Port());
    // A fatal failure in the helper leaves only the helper, so the test must stop itself before it
    // uses a connection that was not made.
    if (HasFatalFailure()) return;
    peer.Accept();
    NewTransaction();
    Popup().mblnLinkDataReceived = true;
    Popup().txtPAN.Text("4929000000006");
    At(Signature);
    Cancel();
    // The reversal has 11 characters and the cancel message 10, which makes 21. On the socket they
    // follow each other without the line end used in the files.
    EXPECT_EQ(peer.Read(21), "2,A1,42,.00CANCELBILL") << "the reversal, then the cancel message";
    EXPECT_TRUE(Contains(OposLines(), "VOID"));
    EXPECT_EQ(m_State, Finalising);
    EXPECT_TRUE(Popup().mblnCancelBillSent);
    // The button goes off once the message has been sent, and the wait timer runs for the answer.
    EXPECT_FALSE(Popup().cmdCancel.Enabled());
    EXPECT_TRUE(Popup().tmrWait.Enabled());
    EXPECT_TRUE(Logged("-------------In cmdCancel for cActivateSelvaneportwaysocket"));
    EXPECT_TRUE(Logged("-------------In cmdCancel CANCELBILL sent 1"));
    EXPECT_TRUE(Logged("-------------In cmdCancel CANCELBILL sent 4"));
    EXPECT_FALSE(Logged("-------------In cmdCancel CANCELBILL sent 3")) << "the wait timer was running";

    // A second Cancel in Finalising abandons; nothing more goes to the link.
    Cancel();
    ExpectAbandoned();
    // Unloading closes the connection, which is what lets the peer's read to the end return.
    EXPECT_FALSE(Popup().IsLoaded());
    EXPECT_EQ(peer.ReadToEnd(), "") << "the connection ends without a second cancel message";
}

// With no connection open, Cancel has to connect to the terminal before it can send. The result is
// recorded at once, but the transaction stays open until the terminal has answered.
TEST_F(frmUKPopupCancelTest, TerminalCompleteCancelReconnectsAndSendsCancelBillOnce) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    net::testing::LoopbackPeer peer;
    gLocalSettings.gstrPellamForPCIPAddress = "127.0.0.1";
    gLocalSettings.gstrPellamForPCPortNo = std::to_string(peer.Port());
    NewTransaction();
    At(Complete);
    // The test is about connecting anew, so the client must be closed at the start.
    ASSERT_EQ(Popup().TCPClient->State(), net::sckClosed);
    Cancel();
    EXPECT_EQ(Popup().TCPClient->RemoteHost(), "127.0.0.1");
    EXPECT_EQ(Popup().TCPClient->RemotePort(), peer.Port());
    // The system completes a connection to a listening port before the program accepts it. Cancel
    // could therefore connect and send first, and the text is waiting to be read.
    peer.Accept();
    EXPECT_EQ(peer.Read(10), "CANCELBILL");
    EXPECT_EQ(WorkingOutRecord().Result, "-31");
    EXPECT_EQ(WorkingOutRecord().Message, "Cancelled");
    EXPECT_EQ(m_State, Complete);
    EXPECT_TRUE(Popup().IsLoaded()) << "the popup waits for the terminal's answer";
    EXPECT_FALSE(m_finished);
    EXPECT_TRUE(Popup().tmrWait.Enabled()) << "started for the answer";
    EXPECT_FALSE(Popup().cmdCancel.Enabled());
    EXPECT_TRUE(Popup().mblnCancelBillSent);
    for (const char* line : {"-------------In cmdCancel for cActivateSelvanePellam",
                             "-------------In cmdCancel CANCELBILL sent 22", "-------------In cmdCancel CANCELBILL sent 33",
                             "-------------In cmdCancel CANCELBILL sent 44"}) {
        EXPECT_EQ(TimesLogged(line), 1) << line;
    }

    // The second Cancel logs the cancellation again, twice in all, but finds the message already
    // sent and does not repeat it.
    Cancel();
    EXPECT_EQ(TimesLogged("-------------In cmdCancel CANCELBILL sent 22"), 1) << "not sent again";
    EXPECT_EQ(TimesLogged("-------------In cmdCancel Trans Cancelled for Pellam "), 2);
    EXPECT_TRUE(Popup().IsLoaded());
    // The popup would go on waiting for the terminal, so it is unloaded by hand; the peer then
    // sees the end of the connection.
    Popup().UnloadForm(forms::vbFormCode);
    EXPECT_EQ(peer.ReadToEnd(), "") << "one cancel message in all";
}

TEST_F(frmUKPopupCancelTest, ACancelInsideTheConnectWaitDoesNotSendCancelBillTwice) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    net::testing::LoopbackPeer peer;
    gLocalSettings.gstrPellamForPCIPAddress = "127.0.0.1";
    gLocalSettings.gstrPellamForPCPortNo = std::to_string(peer.Port());
    NewTransaction();
    At(authorising);
    // The second press is served by the connect wait of the first.
    bool nestedRan = false;
    // The call is queued before the first Cancel starts. The connect wait serves the message
    // queue, so the second press runs inside the first, at a moment when the message has not been
    // sent yet.
    forms::ThreadQueue::Current().Post([&] {
        nestedRan = true;
        Popup().cmdCancel_Click();
    });
    Cancel();
    // Without this check the test could pass with the second press never having run.
    EXPECT_TRUE(nestedRan);
    peer.Accept();
    EXPECT_EQ(peer.Read(10), "CANCELBILL");
    EXPECT_TRUE(Popup().mblnCancelBillSent);
    // Either press might have done the sending; what counts is that the log shows it once and the
    // peer reads it once.
    EXPECT_EQ(TimesLogged("-------------In cmdCancel CANCELBILL sent 22"), 1);
    Popup().UnloadForm(forms::vbFormCode);
    EXPECT_EQ(peer.ReadToEnd(), "") << "one cancel message in all";
}

TEST_F(frmUKPopupCancelTest, CancelBillToAPortWhereNothingListensEndsTheTransaction) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    const std::uint16_t port = RefusedPort();
    // Port 0 would mean that no refusing port was found, and the test would then prove nothing.
    ASSERT_NE(port, 0);
    gLocalSettings.gstrPellamForPCIPAddress = "127.0.0.1";
    gLocalSettings.gstrPellamForPCPortNo = std::to_string(port);
    for (enmState state : {authorising, Complete}) {
        SCOPED_TRACE(static_cast<int>(state));
        NewTransaction();
        // The client is closed so that each state starts from a fresh connect and not from the
        // failure of the round before.
        Popup().TCPClient->Close();
        At(state);
        // The client's error event shows its description.
        Script({forms::step::Answer(forms::vbOK, "Connection is forcefully rejected")});
        Cancel();
        EXPECT_FALSE(gblnSuccess);
        EXPECT_TRUE(m_finished);
        EXPECT_TRUE(Popup().mblnSocketError);
        // The flag follows the actual sending, so it stays false when the connection fails.
        EXPECT_FALSE(Popup().mblnCancelBillSent);
        // No answer can come without a connection, so the popup does not stay open to wait for
        // one.
        EXPECT_FALSE(Popup().IsLoaded()) << "the popup unloads as on the socket's error";
        EXPECT_TRUE(Logged("-------------In cmdCancel CANCELBILL not sent, the connection failed"));
    }
}

TEST_F(frmUKPopupCancelTest, TerminalWebMode) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    // The customer is marked as not present, which in the terminal mode leads the referral to the
    // web confirmation.
    gstrMotsValue = "True";
    // Abandoned in manual entry: the popup unloads at once.
    NewTransaction();
    At(Manual);
    Cancel();
    ExpectAbandoned();
    EXPECT_EQ(m_State, Manual) << "the terminal mode keeps its state";
    EXPECT_FALSE(Popup().IsLoaded());

    // The reject confirmation needs the exchange object of a card request;
    // without one the action reports the failure as its own.
    NewTransaction();
    At(Referral);
    // The handler catches the failure and reports it in a box of its own, so the reply must be
    // queued before the call.
    Script({forms::step::Answer(forms::vbOK, "cmdCancel_Click in UKPopUp")});
    Cancel();
    EXPECT_NE(Prompts().back().find("Error at Line 4"), std::string::npos) << Prompts().back();
    // The state had already moved on when the failure came, and the error does not put it back to
    // Referral.
    EXPECT_EQ(m_State, Finalising) << "shown as code entry first, then finalising";
    EXPECT_TRUE(Logged("------------  Draw_ReferralAuthorising    -------------"));
}

} // namespace
} // namespace vx::eft::testing
