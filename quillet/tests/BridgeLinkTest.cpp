// The control on a host form with its real link to the simulated client
// program in another process, on the real clock: the envelopes as the peer
// reads them, an absent, killed, silent or foreign peer, and the routing of
// what the peer sends while a request is outstanding.
#include "platform/com/LateBinding.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/testing/KernelTesting.h"
#include "platform/forms/WinUser.h"
#include "quillet/QuilletState.h"
#include "quillet/SharedMemoryLink.h"
#include "quillet/testing/MarlockChild.h"
#include "quillet/testing/QuilletTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace vx::quillet {
namespace {

using peers::marlock::BridgeError;
using testing::MarlockChild;
using testing::PeerPlan;
using testing::PumpUntil;
using testing::WaitForRecords;
using Events = std::vector<std::string>;

// Sites one control whose link is made by the first request, not by the form's loading. A forked
// peer can therefore be started at the top of a test, before the link's receive thread runs.
class BridgeLinkTest : public testing::LinkedQuilletTest {
protected:
    void SetUp() override {
        LinkedQuilletTest::SetUp();
        f = SiteControl();
        ctl = f->Control();
    }
    // The control's reference and the form are released before the base disconnects the links.
    void TearDown() override {
        ctl = vb::ObjectRef();
        f.reset();
        LinkedQuilletTest::TearDown();
    }
    void Bridge() {
        com::Let(ctl, "QvlReservedString2", "MERROW_BRIDGE");
        com::Let(ctl, "EnableErrorDialog", false);
    }
    std::string Text(const char* name) { return vb::CStr(com::Get(ctl, name)); }
    // Before the first request there is no link at all, which counts as offline.
    bool Online() { return !links.empty() && links.back()->Online(); }
    // Matches whole recorded lines, so an event with arguments must be given with them, as in
    // "InProgress(True)".
    int Count(const std::string& event) {
        return static_cast<int>(std::count(f->fired.begin(), f->fired.end(), event));
    }
    // Compares the whole list of events, so the request must be the only one since the list was
    // last empty. Here InProgress(False) comes before the request's own event; when a pending
    // request fails through a lost peer, it comes after.
    void ExpectOffline(const char* event) {
        EXPECT_EQ(Text("ResponseCode"), "B3");
        EXPECT_EQ(Text("ResponseText"), "Client Offline");
        EXPECT_EQ(Text("Success"), "False");
        EXPECT_EQ(f->fired, (Events{"InProgress(True)", "InProgress(False)", event}));
        EXPECT_FALSE(f->Object().Busy());
    }

    std::shared_ptr<testing::frmQuilletHost> f;
    vb::ObjectRef ctl;
};

TEST_F(BridgeLinkTest, EnvelopesReachThePeerByteForByteWithTheirLength) {
    MarlockChild peer;
    com::Let(ctl, "QvlReservedString2", "MERROW_BRIDGE");
    com::Call(ctl, "DoStatus");
    auto records = WaitForRecords(1);
    EXPECT_EQ(records[0].bytes,
              "<?xml version=\"1.0\" ?>\r\n<MERROW_BRIDGE>\n <MERROW_SOURCE>POS</MERROW_SOURCE>\n"
              " <MERROW_DESTINATION>EFTPOS</MERROW_DESTINATION>\n <MERROW_METHOD>\n  <DoStatus>\n"
              "   <QvlReservedString2>MERROW_BRIDGE</QvlReservedString2>\n  </DoStatus>\n </MERROW_METHOD>\n"
              " <ACTIVEX_DEBUG>Method&#32;=&#32;DoStatus;&#32;</ACTIVEX_DEBUG>\n</MERROW_BRIDGE>\n");
    EXPECT_EQ(records[0].length, records[0].bytes.size());
    EXPECT_EQ(f->fired, (Events{"InProgress(True)"}));
    // An acknowledged send only means that the peer took the text. The request stays pending until
    // a reply, a reset or the loss of the peer.
    EXPECT_TRUE(f->Object().Busy());

    // The reset sends nothing; its trace goes with the next request.
    com::Call(ctl, "DoReset");
    // The reset has also cleared QvlReservedString2, so the second request's element is empty,
    // while the debug trace still lists both calls.
    com::Call(ctl, "DoStatus");
    records = WaitForRecords(2);
    const std::string& second = records[1].bytes;
    EXPECT_NE(second.find("\n <MERROW_METHOD>\n  <DoStatus/>\n </MERROW_METHOD>\n"), std::string::npos) << second;
    EXPECT_NE(second.find("<ACTIVEX_DEBUG>Method&#32;=&#32;DoReset;&#32;Method&#32;=&#32;DoStatus;&#32;</ACTIVEX_DEBUG>"),
              std::string::npos)
        << second;
    EXPECT_EQ(records[1].length, second.size());
    EXPECT_EQ(links.size(), 1u);   // connected once, at the first send
}

TEST_F(BridgeLinkTest, WithoutAPeerARequestIsOfflineUntilThePeerStarts) {
    Bridge();
    com::Call(ctl, "DoStatus");
    ASSERT_EQ(links.size(), 1u);
    // Connecting succeeds without a peer after a wait of up to 500 ms; only the online state tells
    // whether one is there.
    EXPECT_TRUE(links[0]->IsConnected());
    EXPECT_FALSE(Online());
    ExpectOffline("StatusEvent");

    // The link's receive thread is running by now, so the peer has to be the separate program and
    // not a forked child.
    testing::MarlockProgram peer;
    ASSERT_TRUE(PumpUntil([&] { return Online(); }, "the link online"));
    f->fired.clear();
    com::Call(ctl, "DoStatus");
    EXPECT_NE(WaitForRecords(1).at(0).bytes.find("<DoStatus"), std::string::npos);
    EXPECT_EQ(f->fired, (Events{"InProgress(True)"}));
}

TEST_F(BridgeLinkTest, AKilledPeerFailsThePendingRequestOnceAndARestartedOneTakesTheNext) {
    Bridge();
    auto peer = std::make_unique<MarlockChild>();
    com::Call(ctl, "DoSettlementCutover");
    WaitForRecords(1);
    ASSERT_TRUE(f->Object().Busy());
    peer->Kill();
    // The loss reaches the control through the link's hidden window, so the queue has to be served
    // for the event to fire.
    ASSERT_TRUE(PumpUntil([&] { return Count("SettlementCutoverEvent") > 0; }, "the failure event"));
    EXPECT_EQ(Text("ResponseText"), "Merrow Failure");
    EXPECT_FALSE(f->Object().Busy());

    testing::MarlockProgram restarted;
    ASSERT_TRUE(PumpUntil([&] { return Online(); }, "the link online again"));
    EXPECT_EQ(Count("SettlementCutoverEvent"), 1);
    com::Call(ctl, "DoStatus");
    // The record belongs to the root and outlives the killed peer, so the restarted program's
    // first message is the second record, at index 1.
    EXPECT_NE(WaitForRecords(2).at(1).bytes.find("<DoStatus"), std::string::npos);
    EXPECT_EQ(Count("SettlementCutoverEvent"), 1);
}

TEST_F(BridgeLinkTest, AnUnacknowledgedRequestEndsOfflineThoughThePeerRecordedIt) {
    PeerPlan plan;
    // The peer reads and records the message but never signals the acknowledgement. The send waits
    // out its time and fails, so "Client Offline" does not prove that the peer missed the request.
    plan.options.acknowledge = false;
    MarlockChild peer(plan);
    Bridge();
    com::Call(ctl, "DoStatus");
    ExpectOffline("StatusEvent");
    EXPECT_NE(testing::RecordsOfThePeer().at(0).bytes.find("<DoStatus"), std::string::npos);
}

TEST_F(BridgeLinkTest, APeerOfAnotherUserNeverComesOnline) {
    MarlockChild peer;
    // The name is the base name MERROW_BRIDGE_OCX, the client program's suffix "_RX" and "MTX" for
    // the presence mutex. Its owner has to be changed before the first request, because that is
    // when the link looks for its peer.
    kernel::HANDLE presence = kernel::OpenMutex(kernel::MUTEX_ALL_ACCESS, kernel::FALSE, "MERROW_BRIDGE_OCX_RXMTX");
    ASSERT_NE(presence, nullptr);
    ASSERT_TRUE(kernel::testing::MakeObjectForeign(presence));
    Bridge();
    com::Call(ctl, "DoStatus");
    ExpectOffline("StatusEvent");
    EXPECT_TRUE(testing::RecordsOfThePeer().empty());
    kernel::CloseHandle(presence);
}

TEST_F(BridgeLinkTest, TheLinksHiddenWindowHandlesItsFourCodesOnly) {
    MarlockChild peer;
    Bridge();
    com::Call(ctl, "DoLogon");
    WaitForRecords(1);
    using namespace forms::win32;
    const HWND hidden = GetDlgItem(f->Object().OwnWindow(), kLinkWindowId);
    ASSERT_NE(hidden, 0u);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(GetParent(hidden), f->Object().OwnWindow());
    // Drops the InProgress(True) of the logon, so that the checks below see only what the codes
    // cause.
    f->fired.clear();
    // SendMessage returns after the window procedure has run, so each result and its events can be
    // checked at once. 999 lies just below the four codes, 1000 to 1003.
    EXPECT_EQ(SendMessage(hidden, WM_COMMAND, kLinkWindowId, 999), 0);       // not ours: default handling
    EXPECT_NE(SendMessage(hidden, WM_COMMAND, kLinkWindowId, kLinkCodeDisconnected), 0);
    EXPECT_NE(SendMessage(hidden, WM_COMMAND, kLinkWindowId, kLinkCodePeerFound), 0);
    EXPECT_TRUE(f->fired.empty());
    // The peer is still alive here, so the logon fails through the code alone.
    EXPECT_NE(SendMessage(hidden, WM_COMMAND, kLinkWindowId, kLinkCodePeerLost), 0);
    EXPECT_EQ(f->fired, (Events{"LogonEvent", "InProgress(False)"}));
    EXPECT_EQ(Text("ResponseText"), "Merrow Failure");
}

// Each message is followed by an empty one: once the peer has that one
// through, the control has handled the message before it.
TEST_F(BridgeLinkTest, WhatThePeerSendsIsRoutedByItsElementsWhileALogonIsPending) {
    const std::string error = BridgeError();
    // Cuts off the XML declaration, so the rows can send the same error with and without it.
    const std::string bare = error.substr(error.find("<MERROW_BRIDGE>"));
    struct Row {
        const char* id;
        bool pending;   // a DoLogon is outstanding when the message comes
        std::string message;
        Events fired;
        bool busyAfter;
        const char* responseText;
        const char* source;   // the last bridge source after it
    };
    // The rows share one control and the module's state, so their order matters: the source EFTPOS
    // expected after "#k00" and after the empty message is what the row before already left. In
    // the row with both elements the event wins over the error: its ResponseText X is copied in,
    // the unknown event fires nothing and the logon stays pending.
    const Row rows[] = {
        {"error", true, bare, {"LogonEvent", "InProgress(False)"}, false, "", "EFTPOS"},
        {"error after the declaration", true, error, {"LogonEvent", "InProgress(False)"}, false, "", "EFTPOS"},
        {"junk before the bridge", true, "junk" + bare, {}, true, "", ""},
        {"event beside an error", true,
         "<MERROW_BRIDGE>\n <MERROW_SOURCE>EFTPOS</MERROW_SOURCE>\n <MERROW_EVENT>\n  <NoSuchEvent>\n"
         "   <ResponseText>X</ResponseText>\n  </NoSuchEvent>\n </MERROW_EVENT>\n <MERROW_ERROR/>\n</MERROW_BRIDGE>\n",
         {}, true, "X", "EFTPOS"},
        {"error while idle", false, bare, {}, false, "", "EFTPOS"},
        {"unknown first character", true, "#k00", {}, true, "", "EFTPOS"},
        {"empty", true, "", {}, true, "", "EFTPOS"},
    };
    PeerPlan plan;
    // Two sends per row, 14 in all, in the order in which the loop below asks for them.
    for (const Row& row : rows) plan.Then(row.message).Then("");
    MarlockChild peer(plan);
    Bridge();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Ends a logon that the row before left pending, as the "error while idle" row needs after
        // the one that expects busy.
        com::Call(ctl, "DoReset");
        if (row.pending) com::Call(ctl, "DoLogon");
        ASSERT_EQ(f->Object().Busy(), row.pending);
        f->fired.clear();
        // The acknowledgement follows the copying out of the message and does not wait for the
        // control. The second send needs the receive mutex, which is held during the hand-over, so
        // its 'd' shows that the first message was handled.
        EXPECT_EQ(peer.SendNext(), 'd');
        EXPECT_EQ(peer.SendNext(), 'd');
        EXPECT_EQ(f->fired, row.fired);
        EXPECT_EQ(f->Object().Busy(), row.busyAfter);
        EXPECT_EQ(Text("ResponseText"), row.responseText);
        EXPECT_EQ(ModuleState().lastSource, row.source);
    }
}

// The program itself on the test's root: its script answers the logon
// with an event the control copies in, and killing it fails the request.
TEST_F(BridgeLinkTest, TheClientProgramAnswersByItsScriptAndItsDeathFailsTheRequest) {
    const auto script = root() / "marlock.script";
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before the program starts.
    std::ofstream(script) << "# the logon's reply\nDoLogon event NoticeOnly ResponseText=&lt;OK&gt;\n";
    testing::MarlockProgram program({"--script", script.string()});
    Bridge();
    // A logon that finds the link offline ends at once and leaves the control idle, so each round
    // resets and tries again until one stays pending.
    ASSERT_TRUE(PumpUntil([&] {
        com::Call(ctl, "DoReset");
        com::Call(ctl, "DoLogon");
        return f->Object().Busy();
    }, "a logon the program took"));
    // The entities arrive as they were written in the script: the control does not decode them to
    // <OK>. The event NoticeOnly does not complete the logon, so the control is still busy
    // afterwards.
    ASSERT_TRUE(PumpUntil([&] { return Text("ResponseText") == "&lt;OK&gt;"; }, "the scripted reply"));
    EXPECT_TRUE(f->Object().Busy());
    // Earlier rounds may have recorded failed logons, so the list is emptied before the one
    // failure is counted.
    f->fired.clear();
    program.Kill();
    ASSERT_TRUE(PumpUntil([&] { return Count("LogonEvent") == 1; }, "the logon failed"));
    EXPECT_EQ(Text("ResponseText"), "Merrow Failure");
}

} // namespace
} // namespace vx::quillet
