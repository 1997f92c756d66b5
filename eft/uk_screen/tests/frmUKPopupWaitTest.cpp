// frmUKPopupWaitTest.cpp - the UK popup's wait timer, one tick at a time
// through the forms layer's virtual clock: the countdown, the card step
// (keyboard reader, serial reader on a pseudo-terminal, the server's card
// read answer), the answer step against exchange files and the simulated
// transaction server, the time-outs, and the close of the exchange.
#include "eft/uk_screen/tests/UKPopupTest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/files/FileMeta.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/OPOSMSR.h"
#include "platform/serial/testing/PtyPort.h"
#include "peers/tessel/TesselServer.h"

namespace vx::eft::testing {
namespace {

namespace tessel = vx::peers::tessel;

// A comms-library object with Disconnect: counts the calls, raises when told.
class FakeCommsObject : public com::Dispatchable<FakeCommsObject> {
public:
    // Counted before the raise, so a call that is refused still shows up here. Tests use it to
    // tell a disconnect that failed from one that was never tried.
    int disconnects = 0;
    bool raise = false;
    // The table is a function-local static, built at the first call and shared by every instance;
    // the per-object state stays in the two fields above, which the lambda reaches through its
    // object argument.
    static const com::MemberTable& Members() {
        static const com::MemberTable table = com::MemberTableBuilder<FakeCommsObject>("Database")
                                                  .Method("Disconnect", {},
                                                          [](FakeCommsObject& o, auto) {
                                                              ++o.disconnects;
                                                              if (o.raise) vb::Raise(5, "Database", "refused");
                                                              return vb::Variant(std::int16_t{0});
                                                          })
                                                  .Build();
        return table;
    }
};

// A listening loopback socket that never answers; the kernel completes the
// client's connection.
class Listener {
public:
    // Binding to port 0 lets the kernel pick a free port, so tests never collide on a fixed
    // number. The chosen port is only known after the bind, which is why getsockname reads it back
    // into the same address.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The backlog of 4 also bounds the connections a test may open, because nothing here ever
        // accepts one and each connection stays in the queue.
        EXPECT_EQ(::listen(fd_, 4), 0);
        // In and out parameter: it must hold the buffer's size before getsockname, which then
        // writes the real length into it.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // Also drops the connections still waiting in the queue, so a test keeps its Listener alive
    // for as long as it looks at the client's state.
    ~Listener() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Start sentinel, card number, separator, expiry as YYMM, end sentinel. The number is short on
// purpose: only its path through the popup is tested, not its validity.
constexpr const char* kTrack = ";4929=2512?";

// Tests share the popup's globals (m_State, gintWaitTicks, gCardReadState, gblnSuccess) and drive
// them through StartSale, SendRequest and Tick. An ASSERT inside one of these helpers leaves only
// the helper, so the calling test runs on and may report follow-up failures; read the first one.
class frmUKPopupWaitTest : public UKPopupTest {
protected:
    // The limit of 60 equals sixty ticks, since one tick is one virtual second. A test that needs
    // another limit changes it after this, usually before StartSale. With Synchronous off, the
    // entry returns at once and leaves the test in control of the clock.
    void SetUp() override {
        UKPopupTest::SetUp();
        gCardAuth.TillID = 1;
        gCardAuth.Synchronous = false;
        gCardAuth.TimeOut = 60;
    }

    // The sale started as the card-authorisation class starts it; the window
    // then waits in Swipe for the card.
    void StartSale() {
        ShowPopup();
        EXPECT_FALSE(CallEntry("Automatic", Money(10), NewRecord(), Money(0)));
        ASSERT_EQ(m_State, Swipe);
        ASSERT_TRUE(Popup().tmrWait.Enabled());
    }

    // The keyboard reader's track on OK and the tick that sends the request.
    void SendRequest() {
        // Typing alone writes no file; the tick picks the track up. Tests of other modes call this
        // first, in server file mode, and switch the mode afterwards, so that only the answer step
        // runs in the mode under test.
        StartSale();
        TypeInto(Popup().cmdok, kTrack);
        Tick();
        ASSERT_EQ(m_State, authorising);
        ASSERT_TRUE(FileExists(Popup().mstrInFile));
    }

    // One tick of tmrWait: one second of virtual time in the message loop.
    void Tick() {
        // Checked before the wait, because with a stopped timer the virtual second would pass
        // without effect. It also gives the long loops their precision: if a time-out came one
        // tick early and stopped the timer, the next Tick would fail here.
        ASSERT_TRUE(Popup().tmrWait.Enabled()) << "tmrWait does not run";
        forms::act::Wait(1000);
    }

    // Counts over the whole transcript, not since the last call, so the expected values in a test
    // are running totals.
    static int Beeps() {
        int count = 0;
        for (const forms::TranscriptEntry& e : forms::transcript::Entries()) count += e.kind == "beep";
        return count;
    }

    std::string Status() { return Popup().lblinfo[7].Caption(); }

    // The request record's field `index` (zero-based) as the server got it.
    std::string RequestField(int index) {
        // Works on a copy of the file's text. With "a,b,c" and index 1 the loop cuts "a," and the
        // substr returns "b".
        std::string record = ReadFile(Popup().mstrInFile);
        // When no comma is left, find gives npos and adding 1 wraps to 0, so nothing is erased. An
        // index beyond the last field therefore returns the last field, not an empty string.
        for (int i = 0; i < index; ++i) record.erase(0, record.find(',') + 1);
        return record.substr(0, record.find(','));
    }

    // The lines of "tessel.log" in the data folder: every confirmation and
    // reversal the till sent in server file mode.
    std::vector<std::string> TesselLog() {
        std::vector<std::string> lines;
        std::string text = ReadFile("C:\\Vx\\tessel.log");
        // Each pass cuts one line and its CR LF from the front. Text after the last CR LF is not
        // returned, so a line counts only once it is complete: "a\r\nb" gives just "a".
        for (std::size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2)) {
            lines.push_back(text.substr(0, end));
        }
        return lines;
    }

    // Waits until the reader's port has received `count` characters.
    void WaitForReader(std::int16_t count) {
        // Bytes written to the pseudo-terminal arrive in real time, while the ticks run in virtual
        // time. Without this wait a tick could run before the characters are in the port. The
        // count covers unread characters only, so what an earlier tick has taken must not be
        // included.
        serial::MSComm& port = Popup().comMSR.Comm();
        forms::ThreadQueue::Current().PumpUntil([&] { return port.InBufferCount() >= count; },
                                                "the card reader's characters");
    }

    // The simulated server works on the host's file system, so it needs the mapped folder and not
    // the Windows path the popup uses.
    static std::filesystem::path Folder() { return files::MapPath("C:\\Vx").host; }

    // Only the result code, the terminate flag and the message vary. Terminate "0" leaves the
    // popup waiting for a further answer, "1" ends the wait. The fixed authorisation code 654321
    // and sequence 0042 come back in the confirmation and reversal lines that later tests compare.
    static tessel::ResultRecord Record(std::string code, std::string terminate, std::string message) {
        tessel::ResultRecord r;
        r.code = std::move(code);
        r.terminate = std::move(terminate);
        r.cardNumber = "4929";
        r.expiry = "1225";
        r.scheme = "VISA";
        r.sequence = "0042";
        r.authCode = "654321";
        r.message = std::move(message);
        return r;
    }
};

// With a limit of 65 the first tick leaves 64 seconds, shown as 1:4 because the seconds are not
// padded. The progress is a truncated percentage: 1/65 is 1.5 and shows 1, 2/65 is 3.08 and shows
// 3, 3/65 is 4.6 and shows 4.
TEST_F(frmUKPopupWaitTest, CountdownShowsSecondsTimeLeftAndProgress) {
    gCardAuth.TimeOut = 65;   // DeviceTimeOut 65: the countdown's limit
    StartSale();
    const struct {
        const char* seconds;
        const char* left;
        double progress;
    } expected[] = {
        {"1 Second(s)", "Time Left: 1:4Minute(s)", 1},
        {"2 Second(s)", "Time Left: 1:3Minute(s)", 3},
        {"3 Second(s)", "Time Left: 1:2Minute(s)", 4},
    };
    for (const auto& after : expected) {
        SCOPED_TRACE(after.seconds);
        Tick();
        EXPECT_EQ(Popup().lblinfo[9].Caption(), after.seconds);
        EXPECT_EQ(Popup().lblinfo[10].Caption(), after.left);
        EXPECT_EQ(Popup().prbProgress.Value(), after.progress);
    }
    EXPECT_EQ(gintWaitTicks, 3);
    EXPECT_EQ(m_State, Swipe);
    EXPECT_EQ(Beeps(), 0);
}

// Separates reading from sending: the keys only collect the track, and the timer's card step
// builds the request.
TEST_F(frmUKPopupWaitTest, KeyboardTrackSendsTheRequestAtTheNextTick) {
    StartSale();
    TypeInto(Popup().cmdok, kTrack);
    EXPECT_FALSE(FileExists(Popup().mstrInFile)) << "the keys alone send nothing";
    Tick();
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(Status(), "Request Sent");
    // The count starts again with the request, so the wait for the answer gets its whole limit,
    // however long the customer took to swipe.
    EXPECT_EQ(gintWaitTicks, 0);
    EXPECT_EQ(RequestField(5), ";4929=2512?9") << "the track goes out as the card";
    EXPECT_TRUE(Popup().tmrWait.Enabled()) << "the wait for the answer runs on";
}

TEST_F(frmUKPopupWaitTest, AuthorisingWithoutAnswerEndsAtTheSixtiethTick) {
    SendRequest();
    // Starts at 1 and so makes 59 ticks, one short of the limit. The checks below show that
    // nothing is reported early.
    for (int i = 1; i < 60; ++i) Tick();
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(Beeps(), 0);
    EXPECT_TRUE(Popup().tmrWait.Enabled());

    // The sixtieth tick reaches the limit of 60. The window stays loaded with only Cancel enabled,
    // so the cashier still has a way to close the sale.
    Tick();
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(Status(), "EFT Not Responding");
    EXPECT_FALSE(Popup().tmrWait.Enabled());
    EXPECT_FALSE(Popup().cmdok.Enabled());
    EXPECT_TRUE(Popup().cmdCancel.Enabled());
    EXPECT_EQ(m_State, Complete);
    EXPECT_TRUE(Popup().IsLoaded());
}

// A limit of 0 leaves no room for a ratio of elapsed to allowed seconds. The popup must show a
// full bar and 0:0 instead of raising a division error, which would appear as a prompt.
TEST_F(frmUKPopupWaitTest, ZeroTimeOutTimesOutAtTheFirstTick) {
    gCardAuth.TimeOut = vb::CInt(vb::Variant(std::string("0")));   // DeviceTimeOut "0"
    StartSale();
    Tick();
    EXPECT_EQ(Status(), "Card Swipe Failed");
    EXPECT_EQ(Popup().prbProgress.Value(), 100);
    EXPECT_EQ(Popup().lblinfo[10].Caption(), "Time Left: 0:0Minute(s)");
    EXPECT_EQ(Beeps(), 1);

    // After a request the answer's wait ends at its first tick as well.
    gCardAuth.TimeOut = 60;
    // The limit was raised just above so that this tick can take the track and send the request.
    TypeInto(Popup().cmdok, kTrack);
    Tick();
    ASSERT_EQ(m_State, authorising);
    // Changed between two ticks to show that the limit is read again at every tick and not kept
    // from the start of the wait.
    gCardAuth.TimeOut = 0;
    Tick();
    EXPECT_EQ(Status(), "EFT Not Responding");
    EXPECT_EQ(m_State, Complete);
    EXPECT_TRUE(Prompts().empty()) << "no error box";
}

// A time-out while waiting for the card is not final, unlike one while waiting for the answer: the
// state stays usable, the timer runs on and the following tick starts the card step again.
TEST_F(frmUKPopupWaitTest, SwipeCountRunningOutRestartsTheCardStep) {
    gCardAuth.TimeOut = 3;
    StartSale();
    Tick();
    Tick();
    EXPECT_EQ(Beeps(), 0);
    // The buttons and the raw text are put into the wrong state first. Otherwise the checks after
    // the third tick would pass even if the time-out reset nothing.
    Popup().cmdok.Enabled(false);
    Popup().cmdCancel.Enabled(false);
    Popup().txtRaw.Text("no card");
    Tick();
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(Status(), "Card Swipe Failed");
    EXPECT_TRUE(Popup().cmdok.Enabled());
    EXPECT_TRUE(Popup().cmdCancel.Enabled());
    EXPECT_EQ(Popup().txtRaw.Text(), "");
    EXPECT_FALSE(gblnCardSwiped);
    EXPECT_TRUE(Popup().tmrWait.Enabled()) << "the timer keeps running";

    // The next tick restarts the card step: the OK action of Swipe turns
    // the window to manual entry; the tick itself shows nothing more.
    Popup().mblnSwiped = true;
    // mblnSwiped was set just before so that its clearing can be seen.
    Tick();
    EXPECT_EQ(m_State, Manual);
    EXPECT_TRUE(Popup().txtPAN.Visible());
    EXPECT_FALSE(Popup().tmrWait.Enabled()) << "manual entry stops the countdown";
    EXPECT_FALSE(Popup().mblnSwiped);
    EXPECT_FALSE(gblnCardSwiped);
    // Still the text of the third tick: the restarting tick leaves before it updates the countdown
    // labels.
    EXPECT_EQ(Popup().lblinfo[9].Caption(), "3 Second(s)");
    EXPECT_EQ(Beeps(), 1);
}

// Follows gCardReadState across two ticks. The first piece holds only the start sentinel, so the
// popup keeps the partial text and stays in Swipe; the second piece brings the end sentinel and
// the same tick sends the request.
TEST_F(frmUKPopupWaitTest, SerialTrackInTwoPiecesIsReadOnTheTickOfItsEndSentinel) {
    // Must exist before StartSale, because the entry opens the port to write the init string. The
    // number has to match the one given to SetCommPort.
    serial::testing::PtyPort reader(5);
    Popup().comMSR.Comm().SetCommPort(5);
    gintMSRType = Serial;
    gCardAuth.MSRInitString = "27";   // the entry opens the port for its init bytes
    StartSale();
    ASSERT_TRUE(Popup().comMSR.Comm().PortOpen());
    // The init string holds decimal character codes: "27" goes out as the single byte 0x1B.
    EXPECT_EQ(reader.ReadExactly(1), "\x1b");

    reader.Write(";4929");
    WaitForReader(5);
    Tick();
    EXPECT_EQ(gCardReadState, HadStartSentinel);
    EXPECT_EQ(Popup().txtRaw.Text(), ";4929");
    EXPECT_EQ(m_State, Swipe);

    reader.Write("=2512?");
    // Six and not eleven: the first tick has already taken the five characters of the first piece
    // out of the buffer.
    WaitForReader(6);
    Tick();
    EXPECT_EQ(gCardReadState, DataRead);
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(Status(), "Request Sent");
    EXPECT_EQ(gintWaitTicks, 0);
    // The reader's track is the card of the request.
    EXPECT_EQ(RequestField(5), ";4929=2512?9");
}

// This reader delivers its data without sentinels, and the card field carries it unchanged,
// without the extra digit that the track with sentinels gets in the other tests.
TEST_F(frmUKPopupWaitTest, OposReadersTrackIsTheCardOfTheRequest) {
    gintMSRType = OPOSMSR;
    StartSale();
    ASSERT_TRUE(opos::DeliverTrackForTest("OPOSMSR1", "4929000000000006=2512101"));
    // Delivery only queues the reader's event; the message loop has to run before gCardReadState
    // can change.
    forms::DoEvents();
    ASSERT_EQ(gCardReadState, DataRead);
    Tick();
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(Status(), "Request Sent");
    // The reader's data is the card field of the request, not an empty one.
    EXPECT_EQ(RequestField(5), "4929000000000006=2512101");
}

// The only test here with a synchronous entry. CallEntry does not return until the sale is
// finished, so the server's turns and the checks in mid-sale have to run as script steps from
// within its message loop.
TEST_F(frmUKPopupWaitTest, ServerCardReadAnswerSendsTheRequestInTheSameTick) {
    tessel::TesselServer server(tessel::Options{Folder(), 1, "", std::chrono::milliseconds(5)});
    const std::string track = ";4929000000000006=2512101?";
    // The first argument is what the server gives back for the card prompt, here a full track with
    // both sentinels.
    server.SetScript(tessel::Script::Of(track, {{}}));
    gintMSRType = Serial;   // no init string: the reader's port stays closed
    // The entry waits for the end of the sale while the server and the
    // timer do their part.
    gCardAuth.Synchronous = true;
    ShowPopup();
    // Queued before CallEntry, which blocks. The order is that of the exchange: the server answers
    // the prompt, one second passes for one tick, then the server takes the request which that
    // tick has written.
    Script({
        forms::step::Call("the server answers the card prompt",
                          [&] {
                              server.Poll();
                              EXPECT_EQ(server.CardPrompts(), std::vector<std::string>{"9,"});
                              EXPECT_TRUE(FileExists(Popup().mstrCcrFile));
                              EXPECT_FALSE(Popup().comMSR.Comm().PortOpen());
                          }),
        forms::step::Wait(1000),
        forms::step::Call("the server takes the request",
                          [&] {
                              EXPECT_EQ(gintWaitTicks, 0);
                              EXPECT_EQ(gCardReadState, DataRead);
                              EXPECT_EQ(m_State, authorising);
                              EXPECT_EQ(Status(), "Request Sent");
                              EXPECT_EQ(gstrTrackData, track);
                              EXPECT_FALSE(FileExists(Popup().mstrCcrFile))
                                  << "the request's clean-up deletes the card answer";
                              server.Poll();
                              // Ends the entry's wait by hand, since no answer to the request is
                              // scripted. Without it CallEntry below would go on waiting.
                              m_finished = true;
                          }),
    });
    EXPECT_FALSE(CallEntry("Automatic", Money(10), NewRecord(), Money(0)));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].substr(0, 2), "T,");
    // The commas on both sides make this match a whole field, so a track with anything added
    // before or after it would fail.
    EXPECT_NE(server.Requests()[0].find("," + track + ","), std::string::npos) << "the track is the card";
    EXPECT_TRUE(Prompts().empty());
}

// Two answers to one request. The first has terminate "0", so it only updates the status; the
// second has "1" and completes the sale with the code from its record. The server writes one
// answer per Poll, and each is read by the next tick.
TEST_F(frmUKPopupWaitTest, AnswersFromTheServerAreParsedTickByTick) {
    tessel::TesselServer server(tessel::Options{Folder(), 1, "", std::chrono::milliseconds(5)});
    server.SetScript(tessel::Script::Of(
        "", {{tessel::Answer::Record(Record("0", "0", "PROCESSING")), tessel::Answer::Record(Record("0", "1", "AUTH CODE"))}}));
    SendRequest();
    // Polled after SendRequest, as the server can only answer a request file that is already
    // there.
    server.Poll();
    ASSERT_TRUE(FileExists(Popup().mstrOutFile));

    Tick();
    EXPECT_EQ(Status(), "PROCESSING");
    EXPECT_EQ(m_State, authorising);
    EXPECT_FALSE(FileExists(Popup().mstrOutFile)) << "a read answer is deleted";
    EXPECT_EQ(Popup().txtRaw.Text(), "");

    server.Poll();
    ASSERT_TRUE(FileExists(Popup().mstrOutFile));
    Tick();
    EXPECT_EQ(m_State, Complete);
    EXPECT_TRUE(gblnSuccess);
    EXPECT_EQ(WorkingOutRecord().AuthorisationCode, "654321");
    EXPECT_FALSE(Popup().tmrWait.Enabled());
}

// One tick takes one answer. When both sources hold one, the text in m_strFileData wins and is
// emptied, and the file stays untouched until the next tick.
TEST_F(frmUKPopupWaitTest, SocketAnswerGoesBeforeTheAnswerFile) {
    SendRequest();
    Popup().m_strFileData = Record("0", "0", "FROM SOCKET").Line();
    WriteFile(Popup().mstrOutFile, Record("0", "0", "FROM FILE").Line() + "\r\n");
    Tick();
    EXPECT_EQ(Status(), "FROM SOCKET");
    EXPECT_EQ(Popup().m_strFileData, "");
    EXPECT_TRUE(FileExists(Popup().mstrOutFile)) << "the file waits for a later tick";
    Tick();
    EXPECT_EQ(Status(), "FROM FILE");
    EXPECT_FALSE(FileExists(Popup().mstrOutFile));
}

// An answer file may be seen before its text has been written. Such a file is neither parsed nor
// deleted, and the count goes on, so an answer that never gets its text still ends in a time-out.
TEST_F(frmUKPopupWaitTest, EmptyAnswerFileIsLookedAtAgainWhileTheCountRunsOn) {
    SendRequest();
    WriteFile(Popup().mstrOutFile, "");
    Tick();
    Tick();
    EXPECT_TRUE(FileExists(Popup().mstrOutFile));
    EXPECT_EQ(gintWaitTicks, 2);
    EXPECT_EQ(m_State, authorising);
    EXPECT_TRUE(Prompts().empty());

    WriteFile(Popup().mstrOutFile, Record("0", "0", "NOW COMPLETE").Line() + "\r\n");
    Tick();
    EXPECT_EQ(Status(), "NOW COMPLETE");
    EXPECT_FALSE(FileExists(Popup().mstrOutFile));
}

// An answer that cannot be read as a result fails the sale, and the window is unloaded during the
// tick. The rest of that tick must not touch the form, as a reference to it would load it again
// and reset m_State.
TEST_F(frmUKPopupWaitTest, AnswerThatEndsTheSaleStopsTheWaitWithoutReloadingTheWindow) {
    SendRequest();
    WriteFile(Popup().mstrOutFile, "garbage\r\n");
    // Has to be queued before the tick: the box is modal and opens inside it, so no test code
    // could answer it afterwards.
    Script({forms::step::Answer(forms::vbOK, "Error")});
    Tick();
    EXPECT_FALSE(Popup().IsLoaded()) << "the result's failure unloaded the window";
    EXPECT_TRUE(m_finished);
    EXPECT_FALSE(gblnSuccess);
    EXPECT_EQ(m_State, authorising) << "a reloaded window would have set Ready";
}

// An error inside a tick must end in the timer's own box and not escape into the message loop. The
// missing folder forces it at the write of the confirmation, after the state has already moved to
// Finalising.
TEST_F(frmUKPopupWaitTest, FailingStepShowsTheTimersErrorBox) {
    SendRequest();
    // The link's approval in mode 5 writes its confirmation, here into a
    // folder that does not exist.
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwayfile;
    gintActivePrinterType = NoPrinter;
    // Set after SendRequest, so that the request itself was sent normally and only the
    // confirmation meets the bad path.
    Popup().mstrTcnFile = "C:\\Nowhere\\T0000001.tcn";
    Popup().m_strFileData = "6,1,10.00,0.00,0.00,4929,1225,,,20261215101500,M1,T1,VISA,0,0007,A1B2,,Approved";
    Script({forms::step::Answer(forms::vbOK, "tmrWait_Timer in UKPopUp")});
    Tick();
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_NE(Prompts()[0].find("Error at Line 12"), std::string::npos);
    EXPECT_TRUE(Popup().IsLoaded());
    EXPECT_EQ(m_State, Finalising) << "the tick ended at the failing step";
}

// The link's record differs from the server's: it carries the amounts after the first two fields,
// and its last field is the text shown as the status.
TEST_F(frmUKPopupWaitTest, TheLinkResultInTheMailboxIsParsedAtTheTick) {
    SendRequest();
    // Switched only after the request has gone out, as the mode decides how the next tick parses
    // the text in m_strFileData.
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwaysocket;
    Popup().m_strFileData = "0,1,10.00,0.00,0.00,4929,1225,,,20261215101500,M1,T1,VISA,0,0007,A1B2,,Approved";
    Tick();
    EXPECT_EQ(Popup().m_strFileData, "");
    EXPECT_EQ(m_State, Complete);
    EXPECT_TRUE(gblnSuccess);
    EXPECT_EQ(Status(), "Approved");
    EXPECT_FALSE(Popup().tmrWait.Enabled());
}

// In this mode the track is split into the card boxes instead of being sent as it is, and the sale
// goes on through the OK action, as after manual entry.
TEST_F(frmUKPopupWaitTest, KeyboardTrackInTheCommsLibraryModesFillsTheCardBoxes) {
    StartSale();
    // Mode 4 needs the comms library to start a sale; the tick is what is tested.
    gLocalSettings.gintProgramActivateValue = cActivateSelvaneKittock;
    // Chosen to show both conversions: 0004929 loses its zeros and becomes 4929, and 2512 is
    // turned round to 1225.
    TypeInto(Popup().cmdok, ";0004929=2512?");
    // The OK action goes on to the channel, which this fixture's root lacks.
    Script({forms::step::Answer(forms::vbOK, "ActiveX component can't create object")});
    Tick();
    EXPECT_EQ(Popup().txtPAN.Text(), "4929") << "leading zeros go";
    EXPECT_EQ(Popup().txtExpiry.Text(), "1225") << "YYMM becomes MMYY";
    EXPECT_EQ(gCardReadState, DataRead);
    EXPECT_EQ(m_State, Manual) << "the OK action takes the card on";
    EXPECT_TRUE(gblnCardSwiped);
    EXPECT_TRUE(Popup().mblnSwiped);
    EXPECT_NE(Status(), "Request Sent");
}

// The channel's events keep the host's last text in m_strFileData; a tick
// used to end there in this mode, so a host that fell silent after a status
// update or a reversal kept the popup waiting for ever.
TEST_F(frmUKPopupWaitTest, CommsLibraryModeTimesOutWhileTheHostIsSilent) {
    // Each row is a state in which the popup waits for the host, with the text the host's events
    // left behind. Neither a remaining text nor an empty one may keep the count from running.
    struct Row {
        const char* id;
        enmState state;
        const char* lastText;
    } rows[] = {
        {"silent after a status update", authorising, "100,0,,,4111111111111111,1228,,,,,,,,,,,Dialling"},
        {"silent after a reversal", Finalising, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Runs in server file mode, which is why the last line of the loop sets that mode back for
        // the next row.
        SendRequest();
        gLocalSettings.gintProgramActivateValue = cActivateSelvaneKittock;
        auto channel = vb::MakeObject<FakeCommsObject>();
        Popup().mobjSSL = vb::ObjectRef(channel);
        m_State = row.state;
        // Both are disabled so that the later check proves the time-out itself gives Cancel back
        // and leaves OK disabled.
        Popup().cmdok.Enabled(false);
        Popup().cmdCancel.Enabled(false);
        Popup().m_strFileData = row.lastText;
        gintWaitTicks = 0;
        for (int i = 1; i < 60; ++i) Tick();
        EXPECT_EQ(m_State, row.state);
        Tick();
        EXPECT_EQ(Status(), "EFT Not Responding");
        EXPECT_EQ(m_State, Complete);
        EXPECT_TRUE(Popup().cmdCancel.Enabled());
        EXPECT_FALSE(Popup().cmdok.Enabled());
        EXPECT_FALSE(Popup().tmrWait.Enabled());
        // The local reference keeps the fake alive after the popup has let go of its own, so the
        // count can still be read.
        EXPECT_EQ(channel->disconnects, 1) << "the channel is closed";
        EXPECT_EQ(Popup().m_strFileData, row.lastText) << "the tick leaves the events' text alone";
        // The next row's sale needs a freshly loaded window, not one left in Complete.
        Popup().UnloadForm(forms::vbFormCode);
        gLocalSettings.gintProgramActivateValue = cActivateSelvaneFile;
    }
}

// The database object comes first and refuses. The close has to go on to the channel, release all
// four objects and show no box, as it also runs at the end of a sale, where a session left open
// would outlive the window.
TEST_F(frmUKPopupWaitTest, CloseOfTheExchangeReleasesTheSessionEvenWhenAStepFails) {
    auto database = vb::MakeObject<FakeCommsObject>();
    database->raise = true;
    auto channel = vb::MakeObject<FakeCommsObject>();
    gLocalSettings.gintProgramActivateValue = cActivateSelvaneKittock;
    Popup().mobjDataBaseComms = vb::ObjectRef(database);
    Popup().mobjUser = vb::ObjectRef(vb::MakeObject<FakeCommsObject>());
    Popup().mobjAccount = vb::ObjectRef(vb::MakeObject<FakeCommsObject>());
    Popup().mobjSSL = vb::ObjectRef(channel);
    Popup().Disconnect_All();
    EXPECT_EQ(database->disconnects, 1);
    EXPECT_EQ(channel->disconnects, 1) << "a failed database disconnect stops nothing";
    EXPECT_FALSE(Popup().mobjDataBaseComms);
    EXPECT_FALSE(Popup().mobjUser);
    EXPECT_FALSE(Popup().mobjAccount);
    EXPECT_FALSE(Popup().mobjSSL);
    EXPECT_TRUE(Prompts().empty());
}

// Disconnect_All picks what it closes by mode: the TCP client in the link socket and terminal
// modes, the channel object in the comms library mode, nothing in server file mode. Each row sets
// up both connections, so closing the wrong one shows as well.
TEST_F(frmUKPopupWaitTest, CloseOfTheExchangeClosesTheTcpClientInTheLinkAndTerminalModes) {
    struct Row {
        const char* id;
        std::int32_t mode;
        bool closes;
    };
    const Row rows[] = {
        {"server file mode changes nothing", cActivateSelvaneFile, false},
        {"link socket mode", cActivateSelvanePortwaysocket, true},
        {"terminal mode", cActivateSelvanePellam, true},
        {"comms library mode keeps the TCP client", cActivateSelvaneKittock, false},
    };
    // Shared by all rows. The client connects again only after a row that closed it, so the first,
    // third and fourth rows connect: three connections, within the backlog of 4.
    Listener listener;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        net::Winsock& client = *Popup().TCPClient;
        // 7 is the Winsock control's connected state and 0, checked below, its closed state. Close
        // comes before Connect because the control takes a new connection only from a closed
        // state.
        if (client.State() != 7) {
            client.Close();
            client.Connect("127.0.0.1", listener.Port());
            forms::ThreadQueue::Current().PumpUntil([&] { return client.State() == 7; }, "the TCP client's connection");
        }
        auto channel = vb::MakeObject<FakeCommsObject>();
        Popup().mobjSSL = vb::ObjectRef(channel);
        gLocalSettings.gintProgramActivateValue = row.mode;
        Popup().Disconnect_All();
        // Compares two truth values, so it checks both directions: the client is closed where the
        // row says so, and left open where it does not.
        EXPECT_EQ(client.State() == 0, row.closes);
        EXPECT_EQ(channel->disconnects, row.mode == cActivateSelvaneKittock ? 1 : 0);
        // The channel reference is dropped only in its own mode; in the others it remains and the
        // next row replaces it.
        EXPECT_EQ(static_cast<bool>(Popup().mobjSSL), row.mode != cActivateSelvaneKittock);
    }
}

// Shows that the time-out reaches the close of the exchange. In the link socket mode it also
// reports to the cashier and ends the sale, so the window is gone afterwards, while in server file
// mode it stays open for Cancel.
TEST_F(frmUKPopupWaitTest, TimeOutClosesTheExchange) {
    SendRequest();
    Listener listener;
    net::Winsock& client = *Popup().TCPClient;
    client.Connect("127.0.0.1", listener.Port());
    forms::ThreadQueue::Current().PumpUntil([&] { return client.State() == 7; }, "the TCP client's connection");
    // The tick is what is tested: the link socket mode's answer never comes.
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwaysocket;
    // The next tick is the first of the wait and already reaches a limit of 1.
    gCardAuth.TimeOut = 1;
    // The cashier is told, and the sale ends unpaid.
    Script({forms::step::Answer(forms::vbOK, "EFT Not Responding: the link service gave no answer in time")});
    Tick();
    EXPECT_EQ(client.State(), 0);
    EXPECT_TRUE(m_finished);
    EXPECT_FALSE(gblnSuccess);
    EXPECT_FALSE(Popup().IsLoaded());
}

// --- The window's own paths around the end of a wait ---------------------------------

TEST_F(frmUKPopupWaitTest, DeclinedSaleLeavesTheNextSaleItsFullCountdown) {
    SendRequest();
    // Fifty ticks bring the count close to its limit of 60. If the decline left it at 51, the next
    // sale's swipe would fail after nine seconds instead of sixty.
    for (int i = 0; i < 50; ++i) Tick();
    WriteFile(Popup().mstrOutFile, Record("-1", "1", "DECLINED").Line() + "\r\n");
    Script({forms::step::Answer(forms::vbOK, "Error: DECLINED")});
    Tick();   // the 51st tick of the wait reads the decline
    ASSERT_FALSE(Popup().IsLoaded());
    ASSERT_TRUE(m_finished);
    ASSERT_FALSE(gblnSuccess);

    // The next sale on the same till, in a new window as the
    // card-authorisation class makes one.
    vb::ObjectRef nextRef = com::CreateObject(kUKPopupProgId);
    // Popup() and the helpers built on it still mean the first window, so the new one is reached
    // through its own pointer.
    auto* next = dynamic_cast<frmUKPopup*>(nextRef.Get());
    ASSERT_NE(next, nullptr);
    next->Show();
    // The entry takes its arguments by reference, so they need named variants that live through
    // the call.
    vb::Variant amount(Money(12)), record(NewRecord()), cash(Money(0));
    EXPECT_FALSE(vb::CBool(com::Call(nextRef, "Automatic", vb::Variant::ByRef(amount), vb::Variant::ByRef(record),
                                     vb::Variant::ByRef(cash))));
    ASSERT_EQ(m_State, Swipe);
    // Waits directly, because Tick would check the timer of the first window, which is unloaded.
    forms::act::Wait(1000);
    EXPECT_EQ(next->lblinfo[9].Caption(), "1 Second(s)") << "the count starts at 0";
    EXPECT_EQ(next->lblinfo[10].Caption(), "Time Left: 0:59Minute(s)");
    // From 2 to 59: with the tick above that makes 59 seconds, the last one before the time-out.
    for (int i = 2; i < 60; ++i) forms::act::Wait(1000);
    EXPECT_EQ(Beeps(), 0) << "no swipe failure before the time-out";
    EXPECT_NE(next->lblinfo[7].Caption(), "Card Swipe Failed");
    forms::act::Wait(1000);
    EXPECT_EQ(next->lblinfo[7].Caption(), "Card Swipe Failed") << "at the sixtieth second";
    EXPECT_EQ(Beeps(), 1);
    next->UnloadForm(forms::vbFormCode);
}

// Covers the switch to manual entry with half a track in the buffer. The leftover must not be sent
// as a card, nor be mixed into the number keyed afterwards.
TEST_F(frmUKPopupWaitTest, IncompleteSwipeThenManualSendsOnlyTheKeyedCard) {
    StartSale();
    TypeInto(Popup().cmdok, ";4929");   // the reader stops before the end sentinel
    // Confirms the precondition: the reader is in the middle of a track when the button is
    // clicked.
    ASSERT_EQ(gCardReadState, HadStartSentinel);
    forms::act::Click(Popup().cmdok);   // "&Manual"
    forms::DoEvents();
    EXPECT_EQ(m_State, Manual);
    EXPECT_FALSE(FileExists(Popup().mstrInFile)) << "no request without a card number";
    EXPECT_EQ(Popup().txtRaw.Text(), "") << "the broken swipe is dropped";
    EXPECT_TRUE(Popup().txtPAN.Enabled());
    EXPECT_TRUE(Popup().cmdok.Enabled());
    EXPECT_TRUE(Popup().cmdCancel.Enabled());

    forms::act::Click(Popup().optCustomer[0]);
    TypeInto(Popup().txtPAN, "4929000000000006");
    TypeInto(Popup().txtExpiry, "1228");
    forms::act::Click(Popup().cmdok);
    forms::DoEvents();
    EXPECT_EQ(m_State, authorising);
    ASSERT_TRUE(FileExists(Popup().mstrInFile));
    // The card field holds exactly the keyed digits, with nothing of ";4929" before them. The
    // keyed expiry goes into a field of its own, whereas a swiped track carries it within the card
    // field.
    EXPECT_EQ(RequestField(5), "4929000000000006");
    EXPECT_EQ(RequestField(7), "1228");
    EXPECT_TRUE(Popup().tmrWait.Enabled()) << "the wait for the answer runs";
    EXPECT_TRUE(Popup().cmdCancel.Enabled()) << "Cancel is the way out";
    EXPECT_TRUE(Prompts().empty());
}

// The server answers a reversal with a record of code "0" and terminate "1", which looks just like
// an approval. Only the popup's knowledge that it has sent a reversal tells the two apart, and
// both ways into a reversal have to keep it.
TEST_F(frmUKPopupWaitTest, ServersAnswerToAReversalIsNoApproval) {
    gintActivePrinterType = SerialPort;   // a slip printer: result 6 asks for the signature (PCR off prints nothing)
    struct Row {
        const char* id;
        const char* code;
        bool cancelAtSignature;
    };
    const Row rows[] = {
        {"result 5 reverses", "5", false},
        {"Cancel at the signature reverses", "6", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Made anew for each row, so its list of confirmations starts empty and one entry means
        // one reversal in this row.
        tessel::TesselServer server(tessel::Options{Folder(), 1, "", std::chrono::milliseconds(5)});
        // The first list answers the request, the second the confirmation or reversal that
        // follows.
        server.SetScript(tessel::Script::Of("", {{tessel::Answer::Record(Record(row.code, "1", "AUTHORISED"))}},
                                            {tessel::Answer::Record(Record("0", "1", "REVERSED"))}));
        SendRequest();
        server.Poll();
        Tick();
        if (row.cancelAtSignature) {
            ASSERT_EQ(m_State, Signature);
            forms::act::Click(Popup().cmdCancel);
            forms::DoEvents();
        }
        ASSERT_EQ(m_State, Finalising);
        server.Poll();
        // The leading 2 marks a reversal, where an accepted sale sends 1. The next two fields are
        // the authorisation code and the sequence of the record being reversed.
        EXPECT_EQ(server.Confirmations(), std::vector<std::string>{"2,654321,0042,.00"}) << "one reversal";
        ASSERT_TRUE(FileExists(Popup().mstrOutFile)) << "the server answers the reversal";
        Tick();
        EXPECT_EQ(m_State, Complete);
        EXPECT_FALSE(gblnSuccess) << "the reversal's answer is no approval";
        EXPECT_FALSE(FileExists(Popup().mstrFileBase + ".apv")) << "the reversal's answer is kept as an approval";
        EXPECT_EQ(server.Confirmations().size(), 1u) << "the reversal's answer is reversed again";
        forms::act::Click(Popup().cmdok);
        forms::DoEvents();
        EXPECT_TRUE(m_finished);
        EXPECT_FALSE(gblnSuccess);
        Popup().UnloadForm(forms::vbFormCode);
    }
}

// Covers an approval that arrives when nobody is waiting any more: the customer would be charged
// for a sale the till gave up. Cancel has to look for such an answer, reverse it and wait once
// more for the server before the sale ends.
TEST_F(frmUKPopupWaitTest, LateApprovalAfterTheTimeOutIsReversedOnCancel) {
    gintActivePrinterType = SerialPort;   // a slip printer: result 6 asks for the signature (PCR off prints nothing)
    struct Row {
        const char* id;
        const char* code;
    };
    const Row rows[] = {
        {"an approval", "0"},
        {"an approval subject to the signature", "6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // TesselLog reads the whole file, which outlives the server object, so the first row's
        // reversal would be counted again in the second.
        std::filesystem::remove(files::MapPath("C:\\Vx\\tessel.log").host);
        tessel::TesselServer server(tessel::Options{Folder(), 1, "", std::chrono::milliseconds(5)});
        server.SetScript(tessel::Script::Of("", {{tessel::Answer::Record(Record(row.code, "1", "AUTHORISED"))}},
                                            {tessel::Answer::Record(Record("0", "1", "REVERSED"))}));
        SendRequest();
        // The server is not polled during these ticks, so its answer cannot arrive before the
        // time-out.
        for (int i = 0; i < 60; ++i) Tick();
        ASSERT_EQ(Status(), "EFT Not Responding");
        ASSERT_EQ(m_State, Complete);
        server.Poll();   // the approval comes after the wait ended
        ASSERT_TRUE(FileExists(Popup().mstrOutFile));

        forms::act::Click(Popup().cmdCancel);
        forms::DoEvents();
        EXPECT_EQ(TesselLog(), std::vector<std::string>{"2,654321,0042,.00"}) << "the approval is reversed";
        EXPECT_EQ(m_State, Finalising) << "the popup waits for the server's answer to the reversal";
        EXPECT_FALSE(gblnSuccess);
        EXPECT_FALSE(m_finished);
        server.Poll();
        EXPECT_EQ(server.Confirmations(), std::vector<std::string>{"2,654321,0042,.00"});
        Tick();
        EXPECT_EQ(m_State, Complete);
        EXPECT_FALSE(gblnSuccess) << "the answer to the reversal is no approval";
        forms::act::Click(Popup().cmdok);
        forms::DoEvents();
        EXPECT_TRUE(m_finished);
        EXPECT_FALSE(gblnSuccess);
        EXPECT_EQ(TesselLog().size(), 1u) << "reversed once";
        // The sale's end may already have unloaded the window; the next row needs it unloaded in
        // either case.
        if (Popup().IsLoaded()) Popup().UnloadForm(forms::vbFormCode);
    }
}

// The sale was accepted and confirmed with "1", but the server never answered. Its outcome is
// unknown to the till, so Cancel sends "2" for the same code and sequence, and only once, even
// when that stays unanswered too.
TEST_F(frmUKPopupWaitTest, ConfirmedSaleThatTimesOutIsReversedOnCancel) {
    gintActivePrinterType = SerialPort;   // a slip printer: result 6 asks for the signature (PCR off prints nothing)
    tessel::TesselServer server(tessel::Options{Folder(), 1, "", std::chrono::milliseconds(5)});
    // The server takes the confirmation and the reversal and answers neither.
    server.SetScript(tessel::Script::Of("", {{tessel::Answer::Record(Record("6", "1", "SIGNATURE REQUIRED"))}}));
    SendRequest();
    server.Poll();
    Tick();
    ASSERT_EQ(m_State, Signature);
    forms::act::Click(Popup().cmdok);   // the signature is accepted
    forms::DoEvents();
    ASSERT_EQ(m_State, Finalising);
    server.Poll();
    ASSERT_EQ(server.Confirmations(), std::vector<std::string>{"1,654321,0042,0.00"});
    // Sixty full ticks after the confirmation, which shows that the count began again there. Ticks
    // spent on the first answer do not shorten this wait.
    for (int i = 0; i < 60; ++i) Tick();
    ASSERT_EQ(Status(), "EFT Not Responding");

    forms::act::Click(Popup().cmdCancel);
    forms::DoEvents();
    EXPECT_EQ(TesselLog(), (std::vector<std::string>{"1,654321,0042,0.00", "2,654321,0042,.00"}))
        << "the confirmed sale is reversed";
    EXPECT_EQ(m_State, Finalising);
    EXPECT_FALSE(gblnSuccess);
    server.Poll();
    EXPECT_EQ(server.Confirmations(), (std::vector<std::string>{"1,654321,0042,0.00", "2,654321,0042,.00"}));

    // No answer to the reversal either: the wait ends again and Cancel lets
    // the sale go without a second reversal.
    for (int i = 0; i < 60; ++i) Tick();
    // The reversal started a full wait of its own, and it ends like the one before.
    ASSERT_EQ(Status(), "EFT Not Responding");
    forms::act::Click(Popup().cmdCancel);
    forms::DoEvents();
    EXPECT_TRUE(m_finished);
    EXPECT_FALSE(gblnSuccess);
    EXPECT_EQ(WorkingOutRecord().Result, "-31");
    EXPECT_EQ(TesselLog().size(), 2u) << "reversed once";
}

// An answer file that cannot be deleted is still there at every tick. The popup has to remember
// that it has taken it; otherwise each tick would read it and report the failed delete again, and
// the count might never reach its limit.
TEST_F(frmUKPopupWaitTest, UndeletableAnswerIsTakenOnceAndTheCountStillEnds) {
    gCardAuth.TimeOut = 3;
    SendRequest();
    WriteFile(Popup().mstrOutFile, Record("0", "0", "PROCESSING").Line() + "\r\n");
    // The read-only attribute is kept in the file's metadata by the files layer, so it has to be
    // written there to make the popup's delete fail.
    files::FileMeta readOnly;
    readOnly.readOnly = true;
    ASSERT_TRUE(files::WriteFileMeta(files::MapPath(Popup().mstrOutFile).host, readOnly));
    Script({forms::step::Answer(forms::vbOK, "tmrWait_Timer in UKPopUp")});
    Tick();
    EXPECT_EQ(Status(), "PROCESSING") << "the answer is taken";
    ASSERT_EQ(Prompts().size(), 1u) << "the failed delete is reported";
    Tick();
    EXPECT_EQ(Prompts().size(), 1u) << "once";
    EXPECT_EQ(m_State, authorising);
    // The third tick reaches the limit of 3: neither the taken answer nor the error box has
    // stopped or restarted the count.
    Tick();
    EXPECT_EQ(Status(), "EFT Not Responding") << "the count ends at its limit";
    EXPECT_EQ(m_State, Complete);
    EXPECT_FALSE(Popup().tmrWait.Enabled());
    EXPECT_EQ(Prompts().size(), 1u);
}

// A modal box runs the message loop, so the wait timer could fire while a result is still being
// handled. A nested tick would then find the approval in the file and overwrite the decline, or
// run into the time-out.
TEST_F(frmUKPopupWaitTest, NoTickRunsInsideTheErrorBoxOfAResult) {
    SendRequest();
    // The decline comes on the TCP client, which goes first; an approval
    // waits in ".out" for a later tick.
    Popup().m_strFileData = Record("-1", "1", "DECLINED").Line();
    WriteFile(Popup().mstrOutFile, Record("0", "1", "APPROVED").Line() + "\r\n");
    // 90 virtual seconds are 90 possible ticks, well past the limit of 60, before the box is
    // answered.
    Script({forms::step::Wait(90000),   // beyond the time-out, the box still open
            forms::step::Answer(forms::vbOK, "Error: DECLINED")});
    Tick();
    EXPECT_FALSE(Popup().IsLoaded());
    EXPECT_EQ(Beeps(), 0) << "no time-out ran inside the box";
    EXPECT_EQ(WorkingOutRecord().Message, "DECLINED") << "no answer was read inside the box";
    // Only the tick that opened the box has counted; had the timer run inside it, this would be
    // far higher.
    EXPECT_EQ(gintWaitTicks, 1);
    EXPECT_FALSE(gblnSuccess);
    EXPECT_EQ(Prompts().size(), 1u);
}

} // namespace
} // namespace vx::eft::testing
