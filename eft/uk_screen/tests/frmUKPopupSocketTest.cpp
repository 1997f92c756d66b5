// frmUKPopupSocketTest.cpp - the UK popup's TCP client against simulated
// peers on their real loopback sockets: the connect operations, the card
// requests on the wire, the arrivals of each mode, the peer closing, the
// error event, and the reconnects after a peer closed.
#include "eft/uk_screen/tests/UKLinkPeerTest.h"

#include <functional>

#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/SessionObjects.h"
#include "eft/uk_screen/tests/RecordingRegister.h"
#include "peers/loopback/LoopbackPeer.h"
#include "peers/ped/TerminalReceipts.h"
#include "peers/portway/LinkRecord.h"
#include "peers/tessel/TesselServer.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"

namespace vx::eft::testing {
namespace {

using peers::LoopbackPeer;
using peers::portway::LinkRecord;
using peers::MessagesOfKind;
namespace tessel = vx::peers::tessel;

// Drives the popup's TCP client against peers on real loopback sockets, covering connecting,
// requests, answers, closes and errors. A test sets the mode, starts a sale or connects directly,
// then alternates between letting the peer act and serving events until the client has noticed.
// Most answers are only stored when they arrive and are parsed at the next timer tick, so state is
// checked both after ServeArrival and after Tick. Boxes must be scripted before the step that
// raises them, and arrival counts read before the peer sends. Derived fixtures add the closed-link
// rows and the server socket mode.
class frmUKPopupSocketTest : public UKLinkPeerTest {
protected:
    void SetUp() override {
        UKLinkPeerTest::SetUp();
        if (HasFatalFailure()) return;
        // The sale must hand control back while it is still waiting for an answer, because the
        // test itself then plays the peer's part and runs the timer.
        gCardAuth.Synchronous = false;
        // With no printer of either kind, no slip comes between an authorisation and its
        // confirmation, so the tests see the messages alone.
        gintActivePrinterType = NoPrinter;
        gCardAuth.PrinterType = NoPrinter;
        gflagPEDConnected = true;
    }

    // Serves until the client has taken one more arrival than `before`.
    void ServeArrival(std::uint64_t before) {
        // Compares with a count taken earlier instead of waiting for any arrival. The caller must
        // read that count before the peer sends; read afterwards, it could already include the
        // arrival and the wait would not end as intended.
        Serve([&] { return Popup().TCPClient->ArrivalCount() > before; }, "the arrival");
    }
    std::uint64_t Arrivals() { return Popup().TCPClient->ArrivalCount(); }

    // A customer-present sale in `mode`, started as the card-authorisation
    // class starts it; it returns once the request is on its way.
    void StartSale(int mode, double amount, double cash, LoopbackPeer& peer) {
        // The mode has to be set before the entry is called, since it decides which peer is
        // contacted and how the request is written.
        gLocalSettings.gintProgramActivateValue = mode;
        EXPECT_FALSE(CallEntry("Automatic", Money(amount), NewRecord(), Money(cash)));
        // Waits for the peer's first message in total, not for a new one. A test that starts
        // several sales on one peer has to count for itself, as the arrivals test does.
        ASSERT_TRUE(peer.WaitForReceived(1)) << "no request reached the peer";
        ASSERT_EQ(m_State, authorising);
    }

    void Tick() {
        // Checks that the timer runs before moving time on. Otherwise a stopped timer would look
        // like a tick that had no effect.
        ASSERT_TRUE(Popup().tmrWait.Enabled()) << "tmrWait does not run";
        forms::act::Wait(1000);
    }
    // Reads the status text the cashier sees; the tests use it to tell whether a connect call did
    // anything.
    std::string Status() { return Popup().lblinfo[7].Caption(); }
    static std::filesystem::path Folder() { return files::MapPath("C:\\Vx").host; }
    int ClientState() { return Popup().TCPClient->State(); }

};

// Both modes share the start of the record, up to the amount and the cash. The terminal's record
// carries further fields and a line end, while the link's stops at its last comma.
TEST_F(frmUKPopupSocketTest, TheCardRequestOfTheLinkAndTheTerminalOnTheWire) {
    struct Row {
        const char* id;
        int mode;
        double amount, cash;
        std::string record;
    };
    const Row rows[] = {
        {"link", cActivateSelvanePortwaysocket, 25.40, 0, "T,555,01,0000,,,,,,,25.40,0.00,,,,,,,,,,,"},
        {"terminal", cActivateSelvanePellam, 8.00, 2.50,
         "T,555,01,0000,,,,,,,8.00,2.50,,,,,,,,,,,1234,42,0,,0,19,\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        LoopbackPeer& peer = row.mode == cActivateSelvanePellam ? terminal_ : link_;
        StartSale(row.mode, row.amount, row.cash, peer);
        // Compares the complete list of received messages, so a second or split request would fail
        // as well as a wrong one.
        EXPECT_EQ(peer.Received(), std::vector<std::string>{row.record});
        EXPECT_EQ(Popup().mintLinkConnected, 1);
        EXPECT_TRUE(Logged("In TCPClient_Connect for SelvanePortwaysocket lblinfo(clblStatus).Caption=Connected "
                           "Portway Successfully"));
        // The send-complete event comes in later than the peer's receipt of the data, so it has to
        // be served before the log can show it.
        Serve([&] { return Logged("In TCPClient_SendComplete"); }, "the send complete event");
        // Frees the client for the next row, which uses another peer; a client that is still
        // connected would be left as it is.
        Popup().TCPClient->Close();
    }
}

// Each row connects twice. The first call must reach the expected peer and set the status; the
// second must report success and change nothing.
TEST_F(frmUKPopupSocketTest, ConnectOperationsOpenTheirPeer) {
    struct Row {
        const char* id;
        int mode;
        bool iccClient;
        bool present;
        LoopbackPeer* peer;
        const char* status;
    };
    const Row rows[] = {
        {"link", cActivateSelvanePortwaysocket, false, true, &link_, "Connecting Portway, Please Wait..."},
        {"terminal, customer present", cActivateSelvanePellam, false, true, &terminal_,
         "Connecting Portway, Please Wait..."},
        // No port is configured for a customer who is not present: the
        // client keeps the port it had (here the server's).
        {"terminal, customer not present", cActivateSelvanePellam, false, false, &server_,
         "Connecting Portway, Please Wait..."},
        {"server", cActivateSelvaneSocket, true, true, &server_, "Connecting ICCClient, Please Wait..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        // An open connection from the previous row would make the connect operation return without
        // doing anything.
        Popup().TCPClient->Close();
        // Puts a known port in place first. The link and present-terminal rows prove that the
        // operation replaces it, the not-present row that it stays.
        Popup().TCPClient->SetRemotePort(server_.Port());
        Popup().optCustomer[row.present ? 0 : 1].Value(true);
        // The server is used by two rows, so connections are counted from here and not from zero.
        const std::size_t before = row.peer->Connections();
        EXPECT_TRUE(row.iccClient ? Popup().Connect_ICCClient() : Popup().Connect_Portway());
        EXPECT_EQ(Status(), row.status);
        Serve([&] { return ClientState() == net::sckConnected; }, "the connection");
        EXPECT_TRUE(row.peer->WaitForConnections(before + 1));
        // A client connecting or connected is left as it is.
        Popup().lblinfo[7].Caption("unchanged");
        // A true result here means connected or on the way, not that a new connection was started.
        // The unchanged status and the unchanged count show the difference.
        EXPECT_TRUE(row.iccClient ? Popup().Connect_ICCClient() : Popup().Connect_Portway());
        EXPECT_EQ(Status(), "unchanged");
        EXPECT_EQ(row.peer->Connections(), before + 1);
    }
}

// A closing client is neither connected nor free to connect. The operation must close it first;
// treating it like an open one would leave the sale without a connection.
TEST_F(frmUKPopupSocketTest, AClientLeftClosingIsClosedBeforeItConnectsAgain) {
    // Without the window's handlers the client stays in its closing state
    // once the peer has closed, as it does between the event and its handler.
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwaysocket;
    Popup().TCPClient->SetEvents(nullptr);
    // Connects the client directly, without a sale, so the state under test depends on nothing but
    // the socket.
    ConnectClient(link_.Port());
    ASSERT_TRUE(link_.WaitForConnections(1));
    link_.CloseConnection();
    Serve([&] { return ClientState() == net::sckClosing; }, "the closing state");
    EXPECT_TRUE(Popup().Connect_Portway());
    EXPECT_EQ(Status(), "Connecting Portway, Please Wait...");
    Serve([&] { return ClientState() == net::sckConnected; }, "the new connection");
    // The second connection at the peer proves that the old one was not simply taken as still
    // usable.
    EXPECT_TRUE(link_.WaitForConnections(2));
}

// The sale runs from start to failure inside the one entry call, so StartSale cannot be used: it
// insists that a request reached the peer and that the state is authorising.
TEST_F(frmUKPopupSocketTest, ARefusedConnectionShowsTheClientsErrorAndEndsTheSale) {
    gLocalSettings.gstrPortwayPortNo = std::to_string(RefusedPort());
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwaysocket;
    // The answer is queued beforehand because the box is raised while the entry call is still
    // running.
    Script({forms::step::Answer(forms::vbOK, "Connection is forcefully rejected")});
    EXPECT_FALSE(CallEntry("Automatic", Money(25.40), NewRecord(), Money(0)));
    EXPECT_FALSE(Popup().IsLoaded());
    // The failure must leave a finished sale, not one that hangs: form unloaded, finished set,
    // success cleared and the socket error remembered.
    EXPECT_TRUE(m_finished);
    EXPECT_FALSE(gblnSuccess);
    EXPECT_TRUE(Popup().mblnSocketError);
    EXPECT_TRUE(Logged("In TCPClient_Errir Error Description : Connection is forcefully rejected"));
}

// A result record is kept for the next tick and moves the state to Finalising. Any other word ends
// the sale within the arrival itself, with a box, a closed client and an unloaded form.
TEST_F(frmUKPopupSocketTest, ArrivalsOfTheLinkAndTheTerminal) {
    struct Row {
        const char* id;
        int mode;
        std::string text;
        enmState afterArrival;
        bool success;   // after the next tick
        std::string status;
    };
    const Row rows[] = {
        {"link result", cActivateSelvanePortwaysocket, LinkRecord().Line(), Finalising, true, "Approved"},
        {"terminal result", cActivateSelvanePellam, LinkRecord().Line(), Finalising, true, "Approved"},
        {"link word", cActivateSelvanePortwaysocket, "OFFLINE", Complete, false, "OFFLINE"},
        {"terminal word", cActivateSelvanePellam, "OFFLINE", Complete, false, "OFFLINE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        LoopbackPeer& peer = row.mode == cActivateSelvanePellam ? terminal_ : link_;
        // Each peer serves two rows, so the wait below is for one message more than it had already
        // received.
        const std::size_t received = peer.Received().size();
        gLocalSettings.gintProgramActivateValue = row.mode;
        EXPECT_FALSE(CallEntry("Automatic", Money(25.40), NewRecord(), Money(0)));
        ASSERT_TRUE(peer.WaitForReceived(received + 1));
        // Taken before the peer sends, so that ServeArrival can recognise the new arrival.
        const std::uint64_t before = Arrivals();
        // The peer's own word is shown to the cashier as the file mode shows
        // it, and ends the sale.
        if (row.afterArrival == Complete) Script({forms::step::Answer(forms::vbOK, row.text)});
        ASSERT_TRUE(peer.Send(row.text));
        ServeArrival(before);
        EXPECT_EQ(m_State, row.afterArrival);
        if (row.afterArrival == Finalising) {
            EXPECT_EQ(Popup().m_strFileData, row.text) << "parsed at the next tick, not in the event";
            EXPECT_TRUE(Popup().mblnLinkDataReceived);
            Tick();
            // The stored text must be emptied once parsed, or a later tick would find the same
            // answer waiting again.
            EXPECT_EQ(Popup().m_strFileData, "");
            EXPECT_EQ(m_State, Complete);
            EXPECT_EQ(Status(), row.status);
        } else {
            // No tick is needed on this path: by the time the arrival has been served the client
            // is closed and the sale is over.
            EXPECT_EQ(ClientState(), net::sckClosed);
            EXPECT_TRUE(m_finished);
            EXPECT_FALSE(Popup().IsLoaded());
        }
        EXPECT_EQ(gblnSuccess, row.success);
        Popup().TCPClient->Close();
    }
}

// The single character counts as an arrival but not as an answer. The sale goes on waiting and the
// receipt timer keeps running; the full result record then stops the timer and moves the state on.
TEST_F(frmUKPopupSocketTest, TheTerminalsSingleCharacterLeavesTheReceiptTimerRunning) {
    StartSale(cActivateSelvanePellam, 8.00, 0, terminal_);
    Popup().tmrRct.Enabled(true);
    std::uint64_t before = Arrivals();
    ASSERT_TRUE(terminal_.Send("."));
    ServeArrival(before);
    EXPECT_TRUE(Popup().tmrRct.Enabled());
    EXPECT_EQ(m_State, authorising);
    // The count must be read again, because the first arrival has already raised it and the old
    // value would satisfy the wait at once.
    before = Arrivals();
    ASSERT_TRUE(terminal_.Send(LinkRecord().Line()));
    ServeArrival(before);
    EXPECT_FALSE(Popup().tmrRct.Enabled());
    EXPECT_EQ(m_State, Finalising);
}

// The terminal leaves its receipt as a file, which the popup looks for at each run of a timer.
// Deleting the file after printing is what keeps the next run from printing it again.
TEST_F(frmUKPopupSocketTest, TheTerminalsReceiptIsPrintedOnceAndDeleted) {
    gstrPCRValue = "True";
    gstrPrinter1Value = "True";
    gstrPrinter2Value = "False";
    // The interval is held as text and must be set before the sale starts, since that is when the
    // timer is switched on with it.
    gLocalSettings.gstrPellamRctTimerValue = "1500";
    StartSale(cActivateSelvanePellam, 8.00, 0, terminal_);
    EXPECT_TRUE(Popup().tmrRct.Enabled());
    EXPECT_EQ(Popup().tmrRct.Interval(), 1500);
    // The register's receipt printer is the host session's.
    vb::Ref<RecordingSession> session = vb::MakeObject<RecordingSession>();
    gobjSession = vb::ObjectRef(session);
    // Counts the recorded calls whose name begins with PrintNormal; rfind with start position 0
    // tests just the beginning. Other calls on the session do not affect the count.
    const auto printed = [&] {
        int n = 0;
        for (const std::string& call : session->calls) n += call.rfind("PrintNormal", 0) == 0;
        return n;
    };
    // Each wait equals one timer interval. The first finds no file, the second prints and deletes
    // it, and the third shows that nothing is left to print.
    forms::act::Wait(1500);
    EXPECT_EQ(printed(), 0) << "no receipt yet";
    peers::WriteTerminalReceipt(Folder(), "Receipt1.txt", "CARDHOLDER COPY\r\nAUTH A1B2\r\n");
    forms::act::Wait(1500);
    // The receipt has two lines but goes to the printer in a single call.
    EXPECT_EQ(printed(), 1);
    EXPECT_FALSE(FileExists("C:\\Vx\\Receipt1.txt"));
    forms::act::Wait(1500);
    EXPECT_EQ(printed(), 1) << "printed once";
    // The session is a global and would otherwise keep this test's recording object for whatever
    // runs next.
    gobjSession = nullptr;
}

// A link or terminal that closes its connection before any result on it:
// nothing can come back, so the sale ends at once with a box, without a
// CANCELBILL or a wait; a confirmation it had taken on a new connection is
// reversed once on a connection of its own.
struct ClosedLinkRow {
    const char* id;
    int mode;
    bool confirmed;  // it closes after the confirmation of its authorisation
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the row's name in
// messages instead of its raw bytes.
void PrintTo(const ClosedLinkRow& row, std::ostream* os) { *os << row.id; }

// Adds parameters through the interface class because the socket fixture is already a test class;
// TestWithParam would bring in a second test base.
class ClosedLinkTest : public frmUKPopupSocketTest, public ::testing::WithParamInterface<ClosedLinkRow> {};

// The unconfirmed rows end on their first connection with nothing to undo. The confirmed rows use
// three: the first for request and result, the second for the confirmation, the third for the
// reversal, since the peer closed the two before it.
TEST_P(ClosedLinkTest, ALinkThatClosesBeforeItAnswersEndsTheSaleAtOnce) {
    const ClosedLinkRow& row = GetParam();
    const bool terminal = row.mode == cActivateSelvanePellam;
    LoopbackPeer& peer = terminal ? terminal_ : link_;
    StartSale(row.mode, 25.40, 0, peer);
    if (row.confirmed) {
        // Authorised, then the peer hangs up: the confirmation goes on a new
        // connection, and the peer hangs up again before answering it.
        LinkRecord authorised;
        // This code stands for an authorisation that still needs confirming, so after it the sale
        // stays in Finalising instead of completing.
        authorised.code = "6";
        const std::uint64_t before = Arrivals();
        ASSERT_TRUE(peer.Send(authorised.Line()));
        ServeArrival(before);
        peer.CloseConnection();
        // Waits until the client itself is closed. A tick before that could meet the old
        // connection in place of opening a new one.
        Serve([&] { return ClientState() == net::sckClosed; }, "the close handler closing the client");
        EXPECT_TRUE(Popup().IsLoaded()) << "a close after a result cancels nothing";
        Tick();
        // Messages are picked out by how they begin: "1," is the confirmation and "2," the
        // reversal.
        Serve([&] { return !MessagesOfKind(peer.Received(), {"1,"}).empty(); }, "the confirmation");
        EXPECT_EQ(peer.Connections(), 2u);
        EXPECT_EQ(m_State, Finalising);
    }
    // The cashier is told why the sale ended.
    Script({forms::step::Answer(forms::vbOK, std::string("The ") + (terminal ? "card terminal" : "link service") +
                                                 " closed the connection before it answered")});
    peer.CloseConnection();
    // Waits for both signs of the end, as the checks below rely on the form being unloaded as well
    // as on the finished flag.
    Serve([&] { return !Popup().IsLoaded() && m_finished; }, "the end of the sale");
    EXPECT_EQ(Operator().RemainingCount(), 0u) << "the box was shown";
    EXPECT_EQ(WorkingOutRecord().Result, "-31");
    EXPECT_EQ(WorkingOutRecord().Message, "Cancelled");
    EXPECT_FALSE(gblnSuccess);
    EXPECT_FALSE(Popup().tmrWait.Enabled()) << "nothing is waited for";
    EXPECT_TRUE(MessagesOfKind(peer.Received(), {"CANCELBILL"}).empty()) << "nothing goes to a closed peer";
    if (row.confirmed) {
        // The sale has already ended by now, so the wait is on the peer for the reversal message
        // and not on the popup's state.
        ASSERT_TRUE(peer.WaitFor([&] { return !MessagesOfKind(peer.Received(), {"2,"}).empty(); }));
        // The reversal repeats the authorisation code and sequence number of the approved result.
        // Comparing the full list also rules out a second reversal.
        EXPECT_EQ(MessagesOfKind(peer.Received(), {"2,"}), std::vector<std::string>{"2,A1B2,0007,.00"})
            << "the confirmed approval is reversed once";
        EXPECT_EQ(peer.Connections(), 3u) << "the reversal goes on a connection of its own";
    } else {
        EXPECT_EQ(peer.Connections(), 1u);
        EXPECT_TRUE(MessagesOfKind(peer.Received(), {"2,"}).empty());
    }
}

// Pairs each of the two modes with a close before any result and a close after the confirmation.
// The names become test names and must stay different from one another.
const ClosedLinkRow kClosedLinkRows[] = {
    {"link-before-any-result", cActivateSelvanePortwaysocket, false},
    {"terminal-before-any-result", cActivateSelvanePellam, false},
    {"link-after-the-confirmation", cActivateSelvanePortwaysocket, true},
    {"terminal-after-the-confirmation", cActivateSelvanePellam, true},
};

// GoogleTest accepts only letters, digits and underscores in parameter names, so
// "link-before-any-result" becomes "link_before_any_result".
INSTANTIATE_TEST_SUITE_P(Rows, ClosedLinkTest, ::testing::ValuesIn(kClosedLinkRows), [](const auto& info) {
    std::string name = info.param.id;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
});

// In this mode answers are expected in files, so the content of an arrival does not matter. The
// sale ends without success, the status is blanked and the waiting request file is removed.
TEST_F(frmUKPopupSocketTest, AnyArrivalInLinkFileModeEndsTheSale) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwayfile;
    WriteFile(Exchange(".in"), "T,555,01,\r\n");
    ConnectClient(link_.Port());
    ASSERT_TRUE(link_.WaitForConnections(1));
    // Puts the popup into the waiting state by hand, as no sale was started through the entry.
    At(authorising);
    Popup().lblinfo[7].Caption("Request Send Successfully");
    const std::uint64_t before = Arrivals();
    ASSERT_TRUE(link_.Send("anything"));
    ServeArrival(before);
    EXPECT_EQ(m_State, Complete);
    EXPECT_FALSE(gblnSuccess);
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(FileExists(Exchange(".in")));
}

// The server socket mode: the card comes on the socket, the request goes
// back on it, and so do the answers and the confirmation.
class ServerSocketTest : public frmUKPopupSocketTest {
protected:
    // Builds the moment just before a card is read: connected, in the Swipe state, with no track
    // and nothing marked as swiped. The timer is switched on here because no entry call does it
    // and Tick requires it.
    void SetUp() override {
        frmUKPopupSocketTest::SetUp();
        if (HasFatalFailure()) return;
        gLocalSettings.gintProgramActivateValue = cActivateSelvaneSocket;
        eft::gcurrAmount = Money(25.40);
        eft::gcurrCash = Money(0);
        ConnectClient(server_.Port());
        ASSERT_TRUE(server_.WaitForConnections(1));
        m_State = Swipe;
        gCardReadState = NotStarted;
        gblnCardSwiped = false;
        Popup().mblnSwiped = false;
        gstrTrackData.clear();
        Popup().tmrWait.Enabled(true);
    }
    // The server's socket face scripted with the track and `answers`; the
    // card prompt then brings the track.
    void SendTrack(std::vector<tessel::Answer> answers = {}, std::vector<tessel::Answer> afterConfirmation = {}) {
        // The script must be in place before the prompt goes out, since the server answers from
        // it. The extra "ZZ" appears nowhere in the text the first test expects on the form, which
        // ends at the character after "?".
        server_.SetScript(tessel::SocketScript(
            tessel::Script::Of(";4111111111111111=2812101?5", {std::move(answers)}, std::move(afterConfirmation)),
            "ZZ"));
        const std::uint64_t before = Arrivals();
        EXPECT_TRUE(Popup().RequestCardSwipe());
        // The prompt is the server's first message, so in these tests the card request is the
        // second and a confirmation the third.
        ASSERT_TRUE(server_.WaitForReceived(1));
        EXPECT_EQ(server_.Received()[0], "9,");
        ServeArrival(before);
    }
    // Builds a server answer that differs only in its code: "6" is an authorisation to be
    // confirmed, "0" the final approval. The authorisation code and sequence come back in the
    // confirmation.
    static tessel::Answer Result(const std::string& code) {
        tessel::ResultRecord r;
        r.code = code;
        r.cardNumber = "4111111111111111";
        r.expiry = "1228";
        r.sequence = "0007";
        r.authCode = "A1B2";
        r.message = "Approved";
        return tessel::Answer::Record(r);
    }
    // The request carries the whole track and a separate expiry turned to month first: "2812"
    // after the "=" becomes "1228".
    static constexpr const char* kRequest = "T,555,01,0000,,;4111111111111111=2812101?5,,1228,,,25.40,.00,,,,,,,,,,,";
};

// Follows one connection from the track to the approval over three ticks: the first sends the
// request, the second parses the authorisation and confirms it, the third parses the approval and
// completes the sale.
TEST_F(ServerSocketTest, TheTrackIsCutAfterItsCheckCharacterAndRequested) {
    SendTrack({Result("6")}, {Result("0")});
    EXPECT_EQ(Popup().txtRaw.Text(), ";4111111111111111=2812101?5");
    EXPECT_EQ(gCardReadState, DataRead);
    EXPECT_TRUE(gblnCardSwiped);
    EXPECT_TRUE(Popup().mblnSwiped);
    // The track is consumed on arrival and must not stay in the buffer, where the parser would
    // later take it for an answer.
    EXPECT_EQ(Popup().m_strFileData, "");

    // The request, then the answers: authorised (no printer: confirmed at
    // once while the client is connected), then the final approval.
    std::uint64_t before = Arrivals();
    Tick();
    ASSERT_TRUE(server_.WaitForReceived(2));
    EXPECT_EQ(server_.Received()[1], kRequest);
    ServeArrival(before);
    EXPECT_NE(Popup().m_strFileData, "") << "a card read is done: an answer for the parser";
    before = Arrivals();
    // The client is still connected, so the confirmation goes out on the same connection within
    // this tick.
    Tick();
    ASSERT_TRUE(server_.WaitForReceived(3));
    EXPECT_EQ(server_.Received()[2], "1,A1B2,0007,0.00");
    ServeArrival(before);
    Tick();
    EXPECT_EQ(m_State, Complete);
    EXPECT_TRUE(gblnSuccess);
}

// Closing at this stage differs from closing while a result is awaited: the card data is already
// held, so the sale stays in Swipe and the tick opens a second connection for the request.
TEST_F(ServerSocketTest, AServerThatClosesAfterTheTrackStillGetsTheRequestOnANewConnection) {
    SendTrack();
    server_.CloseConnection();
    Serve([&] { return ClientState() == net::sckClosed; }, "the close handler closing the client");
    EXPECT_EQ(m_State, Swipe) << "no result was waited for: nothing is cancelled";
    Tick();
    // The server's list runs across both connections, so the two messages are the prompt on the
    // first and the request on the second.
    Serve([&] { return server_.Received().size() == 2; }, "the request");
    EXPECT_EQ(server_.Connections(), 2u);
    EXPECT_EQ(server_.Received()[1], kRequest);
}

// Shares its start with the confirmed closed-link rows but stops one step earlier: the second
// connection stays open, so the popup goes on waiting in Finalising and nothing is reversed.
TEST_F(frmUKPopupSocketTest, ALinkThatClosesAfterItsResultStillGetsTheConfirmationOnANewConnection) {
    StartSale(cActivateSelvanePortwaysocket, 25.40, 0, link_);
    LinkRecord authorised;
    authorised.code = "6";
    const std::uint64_t before = Arrivals();
    ASSERT_TRUE(link_.Send(authorised.Line()));
    ServeArrival(before);
    link_.CloseConnection();
    // The tick that follows must find the client fully closed, so that the confirmation opens a
    // new connection and is not written to the old one.
    Serve([&] { return ClientState() == net::sckClosed; }, "the close handler closing the client");
    EXPECT_TRUE(Popup().IsLoaded()) << "a close after a result cancels nothing";
    Tick();
    Serve([&] { return link_.Received().size() == 2; }, "the confirmation");
    EXPECT_EQ(link_.Connections(), 2u);
    EXPECT_EQ(link_.Received().back(), "1,A1B2,0007,.00");
    EXPECT_EQ(m_State, Finalising);
}

} // namespace
} // namespace vx::eft::testing
