// UKLinkSaleEndToEndTest.cpp - whole UK card sales against the simulated
// link service, through the Automatic entry as the card-authorisation class
// calls it: by exchange files with the confirmation also on the link's
// socket (mode 5), and on the socket with the signature and the gratuity
// (mode 6). The peers run on their own threads; the test waits on what they
// have seen and moves the window's timers one tick at a time.
#include "eft/uk_screen/tests/UKActionTest.h"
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

constexpr const char* kLinkRequest = "T,555,01,0000,,,,,,,25.40,0.00,,,,,,,,,,,";

LinkRecord Result(const char* code, const char* message) {
    LinkRecord r;
    r.code = code;
    r.message = message;
    return r;
}

class UKLinkSaleEndToEndTest : public UKActionTest {
protected:
    void SetUp() override {
        UKActionTest::SetUp();
        if (HasFatalFailure()) return;
        gCardAuth.Synchronous = true;
        gCardAuth.TimeOut = 60;
        gintMSRType = Serial;   // the card is asked for only for this reader kind
        gLocalSettings.gstrAccountNumber = "555";
        gLocalSettings.gstrPortwayIPAddress = "127.0.0.1";
        gLocalSettings.gstrPortwayPortNo = std::to_string(link_.Port());
        session_ = vb::MakeObject<RecordingSession>();
        session_->cashierId = 5;
        session_->transactionNumber = 77;
        session_->transactionTime = vb::Variant(vb::MakeDate(2026, 12, 15, 10, 30, 0));
    }
    void TearDown() override {
        gobjSession = nullptr;
        session_ = nullptr;
        UKActionTest::TearDown();
    }

    // A step that serves the window's events until `done` holds (the peer
    // runs on its own thread: the bound is real time and only fails a case).
    static forms::Step Until(const std::string& what, std::function<bool()> done) {
        return Call(what, [what, done] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!done() && std::chrono::steady_clock::now() < deadline) forms::DoEvents();
            ASSERT_TRUE(done()) << "never happened: " << what;
        });
    }
    static forms::Step Tick() { return Wait(1000); }

    bool Entry() { return CallEntry("Automatic", Money(25.40), NewRecord(), Money(0)); }

    // The host session of the tender step, there once the sale is saved.
    forms::Step SessionIsThere() {
        return Call("the host session of the tender step", [this] { gobjSession = vb::ObjectRef(session_); });
    }

    LoopbackPeer link_;
    vb::Ref<RecordingSession> session_;
};

TEST_F(UKLinkSaleEndToEndTest, LinkFileSaleWithoutAPrinterIsConfirmedByFileAndOnTheLinksSocket) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwayfile;
    gintActivePrinterType = NoPrinter;
    gCardAuth.PrinterType = NoPrinter;
    tessel::TesselServer portway(tessel::Options{files::MapPath("C:\\Vx").host, 1, "", std::chrono::milliseconds(5)});
    portway.SetScript(tessel::Script::Of("", {{FileAnswer(Result("6", "Authorised"))}},
                                         {FileAnswer(Result("0", "Confirmed"))}));
    portway.Start();
    Script({
        Call("the link reads the request",
             [&] {
                 ASSERT_TRUE(portway.WaitForRequests(1));
                 EXPECT_EQ(portway.Requests()[0], kLinkRequest);
                 ASSERT_TRUE(portway.WaitForAnswers(1));
             }),
        Tick(),
        Call("code 6 without a printer is confirmed at once",
             [&] {
                 EXPECT_EQ(m_State, Finalising);
                 ASSERT_TRUE(portway.WaitForConfirmations(1));
                 EXPECT_EQ(portway.Confirmations()[0], "1,A1B2,0007,.00");
                 EXPECT_FALSE(FileExists(Exchange(".tcn")));
                 ASSERT_TRUE(link_.WaitForReceived(1));
                 EXPECT_EQ(link_.Received(), std::vector<std::string>{"1,A1B2,0007,.00"});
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
    link_.SetScript({"", {{Result("6", "Signature required").Line()}}, {Result("0", "Approved").Line()}});
    const auto arrived = [this] { return !Popup().m_strFileData.empty(); };
    Script({
        Until("the link answers the request", arrived),
        Call("the request went out on the socket", [&] { EXPECT_EQ(link_.Received()[0], kLinkRequest); }),
        Tick(),
        Call("code 6 asks for the signature",
             [&] {
                 EXPECT_EQ(m_State, Signature);
                 EXPECT_EQ(Popup().cmdok.Caption(), "&Yes");
                 EXPECT_TRUE(Contains(OposLines(), "Signature:")) << "the signature half is printed";
                 Popup().txtCityPin.Text("");
             }),
        Type("frmUKPopup.txtCityPin", "2.5"),
        Click("frmUKPopup.cmdok"),
        Until("the link confirms", [&] { return link_.Received().size() == 2 && !Popup().m_strFileData.empty(); }),
        Call("the confirmation carries the gratuity",
             [&] { EXPECT_EQ(link_.Received()[1], "1,A1B2,0007,2.50"); }),
        Tick(),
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

} // namespace
} // namespace vx::eft::testing
