// UKLinkSaleEndToEndTest.cpp - whole UK card sales against the simulated
// link service, through the Automatic entry as the card-authorisation class
// calls it: by exchange files with the confirmation also on the link's
// socket (mode 5), and on the socket with the signature and the gratuity
// (mode 6). The peers run on their own threads; the test waits on what they
// have seen and moves the window's timers one tick at a time.
#include "eft/uk_screen/tests/UKLinkPeerTest.h"
#include "eft/uk_screen/tests/RecordingRegister.h"

#include <functional>

#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/SessionObjects.h"
#include "peers/loopback/LoopbackPeer.h"
#include "peers/portway/LinkRecord.h"
#include "peers/tessel/TesselServer.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft::testing {
namespace {

namespace tessel = vx::peers::tessel;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;
using forms::step::Wait;
using peers::LoopbackPeer;
using peers::portway::FileAnswer;
using peers::portway::LinkRecord;

// Both link modes must send this same line, by file and on the socket, so one constant serves both
// tests. 555 is the till account the base fixture sets, 25.40 and 0.00 are the amount and
// cash-back that Entry() passes.
constexpr const char* kLinkRequest = "T,555,01,0000,,,,,,,25.40,0.00,,,,,,,,,,,";

// Only the code and the text differ from a default LinkRecord. The approval A1B2 and the sequence
// 0007 that the tests expect in the till's confirmation therefore come from the record's defaults,
// and changing those defaults breaks the expected lines.
LinkRecord Result(const char* code, const char* message) {
    LinkRecord r;
    r.code = code;
    r.message = message;
    return r;
}

// Each test sets the mode, scripts its peer, queues the cashier's steps with Script() and only
// then calls Entry(), which runs the sale while the steps play. The checks inside the steps see
// the window in mid-sale; those after Entry() see how it ended.
class UKLinkSaleEndToEndTest : public UKLinkPeerTest {
protected:
    void SetUp() override {
        UKLinkPeerTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the set-up would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        gCardAuth.Synchronous = true;
        // The session is built here but not yet published in gobjSession; the SessionIsThere()
        // step does that.
        session_ = vb::MakeObject<RecordingSession>();
        session_->cashierId = 5;
        session_->transactionNumber = 77;
        session_->transactionTime = vb::Variant(vb::MakeDate(2026, 12, 15, 10, 30, 0));
    }
    void TearDown() override {
        // The global is released along with the fixture's own reference, so the next test does not
        // start with this one's session.
        gobjSession = nullptr;
        session_ = nullptr;
        UKLinkPeerTest::TearDown();
    }

    // In file mode a tick is what lets the window pick up an answer, so the tests first wait until
    // the peer has written it.
    static forms::Step Tick() { return Wait(1000); }

    bool Entry() { return CallEntry("Automatic", Money(25.40), NewRecord(), Money(0)); }

    // The host session of the tender step, there once the sale is saved.
    forms::Step SessionIsThere() {
        // Queued after the check for Complete and before the click on OK, so that the session is
        // in place when the window closes.
        return Call("the host session of the tender step", [this] { gobjSession = vb::ObjectRef(session_); });
    }

    vb::Ref<RecordingSession> session_;
};

TEST_F(UKLinkSaleEndToEndTest, LinkFileSaleWithoutAPrinterIsConfirmedByFileAndOnTheLinksSocket) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwayfile;
    // With no printer in either setting, code 6 leads straight to Finalising; the socket test
    // below, which leaves the printer alone, gets Signature for the same code.
    gintActivePrinterType = NoPrinter;
    gCardAuth.PrinterType = NoPrinter;
    tessel::TesselServer portway(tessel::Options{files::MapPath("C:\\Vx").host, 1, "", std::chrono::milliseconds(5)});
    // The first record answers the request, the second is held back until the till's confirmation
    // has arrived.
    portway.SetScript(tessel::Script::Of("", {{FileAnswer(Result("6", "Authorised"))}},
                                         {FileAnswer(Result("0", "Confirmed"))}));
    portway.Start();
    Script({
        Call("the link reads the request",
             [&] {
                 ASSERT_TRUE(portway.WaitForRequests(1));
                 EXPECT_EQ(portway.Requests()[0], kLinkRequest);
                 // The link runs on its own thread: without this wait the tick could come before
                 // the answer is in the folder, and the state checked next would not be reached.
                 ASSERT_TRUE(portway.WaitForAnswers(1));
             }),
        Tick(),
        Call("code 6 without a printer is confirmed at once",
             [&] {
                 EXPECT_EQ(m_State, Finalising);
                 ASSERT_TRUE(portway.WaitForConfirmations(1));
                 // No gratuity was asked for, so the last field is .00; the sale with a gratuity
                 // of 2.5 sends 2.50 there.
                 EXPECT_EQ(portway.Confirmations()[0], "1,A1B2,0007,.00");
                 EXPECT_FALSE(FileExists(Exchange(".tcn")));
                 // The socket copy travels separately from the file, so its arrival needs a wait
                 // of its own.
                 ASSERT_TRUE(link_.WaitForReceived(1));
                 EXPECT_EQ(link_.Received(), std::vector<std::string>{"1,A1B2,0007,.00"});
                 // Answers are counted over the whole sale: the first was to the request, the
                 // second is to the confirmation.
                 ASSERT_TRUE(portway.WaitForAnswers(2));
             }),
        Tick(),
        Call("the link's final record completes the sale",
             [&] {
                 EXPECT_EQ(m_State, Complete);
                 EXPECT_TRUE(gblnSuccess);
                 EXPECT_EQ(Popup().lblinfo[7].Caption(), "Confirmed");
             }),
        SessionIsThere(),
        Click("frmUKPopup.cmdok"),
    });
    EXPECT_TRUE(Entry());
    portway.Stop();
}

// A line without a comma is treated as plain text: it appears in a box, and the cashier's OK
// unloads the window and makes the entry return false, with nothing paid.
TEST_F(UKLinkSaleEndToEndTest, ALinkAnswerWithoutACommaIsShownAndEndsTheEntry) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwayfile;
    tessel::TesselServer portway(tessel::Options{files::MapPath("C:\\Vx").host, 1, "", std::chrono::milliseconds(5)});
    portway.SetScript(tessel::Script::Of("", {{tessel::Answer::Line("BUSY")}}));
    portway.Start();
    Script({
        Call("the link answers", [&] { ASSERT_TRUE(portway.WaitForAnswers(1)); }),
        Tick(),
        forms::step::Answer(forms::vbOK, "BUSY"),
    });
    EXPECT_FALSE(Entry());
    EXPECT_FALSE(Popup().IsLoaded());
    EXPECT_TRUE(m_finished) << "the window's unload ends the wait";
    EXPECT_FALSE(gblnSuccess);
    portway.Stop();
}

TEST_F(UKLinkSaleEndToEndTest, LinkSocketSaleWithSignatureAndGratuity) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwaysocket;
    gCardAuth.PromptForGratuity = true;
    // One reply for the request and one for the confirmation, so the peer's count of sent lines
    // tells how far the sale has come: 1 after the request, 2 after the confirmation.
    link_.SetScript({"", {{Result("6", "Signature required").Line()}}, {Result("0", "Approved").Line()}});
    // The operator's steps run whenever the window waits, the connect wait
    // of the entry included; the peer's side is waited on without serving
    // the window, and the window's side by the operator's own waits.
    Script({
        Call("the link accepts the connection", [&] { ASSERT_TRUE(link_.WaitForConnections(1)); }),
        Wait(1000),
        Call("the link answers the request",
             [&] {
                 // Once the reply is out the request must have been received, so reading the first
                 // received line below is in range.
                 ASSERT_TRUE(link_.WaitFor([&] { return link_.Sent().size() == 1; }));
                 EXPECT_EQ(link_.Received()[0], kLinkRequest);
             }),
        forms::step::WaitForText("frmUKPopup.lblinfo(7)", "Signature required", 5000),
        Call("code 6 asks for the signature",
             [&] {
                 EXPECT_EQ(m_State, Signature);
                 EXPECT_EQ(Popup().cmdok.Caption(), "&Yes");
                 EXPECT_TRUE(Contains(OposLines(), "Signature:")) << "the signature half is printed";
                 // The field is emptied first so that the gratuity is exactly what the next step
                 // types.
                 Popup().txtCityPin.Text("");
             }),
        Type("frmUKPopup.txtCityPin", "2.5"),
        Click("frmUKPopup.cmdok"),
        Call("the confirmation carries the gratuity",
             [&] {
                 // Typed as 2.5, the gratuity goes out with two decimals, as 2.50.
                 ASSERT_TRUE(link_.WaitFor([&] { return link_.Sent().size() == 2; }));
                 EXPECT_EQ(link_.Received()[1], "1,A1B2,0007,2.50");
             }),
        forms::step::WaitForText("frmUKPopup.lblinfo(7)", "Approved", 5000),
        Call("the link's final record completes the sale",
             [&] {
                 EXPECT_EQ(m_State, Complete);
                 EXPECT_TRUE(gblnSuccess);
             }),
        SessionIsThere(),
        Click("frmUKPopup.cmdok"),
    });
    EXPECT_TRUE(Entry());
    EXPECT_EQ(Popup().TCPClient->State(), net::sckClosed) << "OK closes the client";
}

TEST_F(UKLinkSaleEndToEndTest, TerminalSaleWithoutAPrinterIsConfirmedAtOnce) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    gintActivePrinterType = NoPrinter;
    gCardAuth.PrinterType = NoPrinter;
    // The script has no reply to the confirmation; the test sends the final record itself, so the
    // window cannot leave Finalising before that state has been checked.
    terminal_.SetScript({"", {{Result("6", "Authorised").Line()}}, {}});
    // Each answer is on its way before the window's wait looks for it.
    Script({
        Call("the terminal accepts the connection", [&] { ASSERT_TRUE(terminal_.WaitForConnections(1)); }),
        Wait(1000),
        Call("the terminal answers the request",
             [&] {
                 ASSERT_TRUE(terminal_.WaitFor([&] { return !terminal_.Sent().empty(); }));
                 // The line begins like the link's request but goes on with further fields, among
                 // them the terminal account 42, and ends in a carriage return and line feed.
                 EXPECT_EQ(terminal_.Received()[0], "T,555,01,0000,,,,,,,25.40,0.00,,,,,,,,,,,1234,42,0,,0,19,\r\n");
             }),
        // The scheme label shows the answer was read (Finalising empties the
        // status).
        forms::step::WaitForText("frmUKPopup.lblinfo(5)", "VISA", 5000),
        Call("code 6 without a printer is confirmed at once",
             [&] {
                 EXPECT_EQ(m_State, Finalising);
                 // The request was the first message, so the confirmation is the second, at index
                 // 1.
                 ASSERT_TRUE(terminal_.WaitForReceived(2));
                 EXPECT_EQ(terminal_.Received()[1], "1,A1B2,0007,.00");
                 ASSERT_TRUE(terminal_.Send(Result("0", "Confirmed").Line()));
             }),
        forms::step::WaitForText("frmUKPopup.lblinfo(7)", "Confirmed", 5000),
        Call("the terminal's final record completes the sale",
             [&] {
                 EXPECT_EQ(m_State, Complete);
                 EXPECT_TRUE(gblnSuccess);
             }),
        SessionIsThere(),
        Click("frmUKPopup.cmdok"),
    });
    EXPECT_TRUE(Entry());
}

} // namespace
} // namespace vx::eft::testing
