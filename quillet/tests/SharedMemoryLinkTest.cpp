// The shared-memory link without a window (callbacks on its receive thread)
// against the simulated client program in a child process, over the real
// mappings, events and mutexes of the test's root: sizes both ways, the
// length field past the mapping, the zeroed mapping, presence and its loss,
// a missing acknowledgement, the "Global\" probe and a peer of another user.
#include "peers/marlock/MarlockPeer.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ObjectOwner.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/KernelTesting.h"
#include "quillet/SharedMemoryLink.h"
#include "quillet/testing/MarlockChild.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace vx::quillet {
namespace {

using kernel::testing::WaitUntil;
using testing::MarlockChild;
using testing::PeerPlan;
using testing::RecordsOfThePeer;
using testing::WaitForRecords;

// A link that keeps what its callbacks were told.
class RecordingLink : public CSharedMemoryLink {
public:
    // Disconnects here and not only in the base: once this destructor is done, the mutex and
    // vectors below are gone and the overrides no longer apply, so a callback still arriving on
    // the receive thread would touch dead members.
    ~RecordingLink() override { Disconnect(); }

    // Hands out a copy made under the lock, so a test can compare it at leisure while the receive
    // thread goes on appending. Two calls may therefore see different contents.
    std::vector<std::string> Data() {
        std::lock_guard lock(mutex_);
        return data_;
    }
    std::vector<std::string> Errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    int lost() {
        std::lock_guard lock(mutex_);
        return lost_;
    }
    int found() {
        std::lock_guard lock(mutex_);
        return found_;
    }

protected:
    void OnData(const std::string& text) override {
        std::lock_guard lock(mutex_);
        data_.push_back(text);
    }
    void OnPeerLost() override {
        std::lock_guard lock(mutex_);
        ++lost_;
    }
    void OnPeerFound() override {
        std::lock_guard lock(mutex_);
        ++found_;
    }
    void OnLinkError(const std::string& text) override {
        std::lock_guard lock(mutex_);
        errors_.push_back(text);
    }

private:
    // Guards the two vectors and both counters, which the callbacks change on the receive thread
    // and the tests read on their own.
    std::mutex mutex_;
    std::vector<std::string> data_, errors_;
    int lost_ = 0, found_ = 0;
};

// The link builds its names from this base: "_TX" for its own mapping and "_RX" for the peer's,
// with further suffixes for events and mutexes. Tests that open objects directly spell those names
// out, so they change together with it.
constexpr const char* kBase = "MERROW_BRIDGE_OCX";

// Repeats A to Z, so index 27 holds 'B'. A cut text, or one shifted by anything but a multiple of
// 26, no longer compares equal.
std::string Pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + i % 26);
    return text;
}

// The control's own mapping as a third party sees it.
std::string OwnMappingBytes(std::size_t count) {
    kernel::HANDLE mapping = kernel::OpenFileMapping(kernel::FILE_MAP_READ, kernel::FALSE, "MERROW_BRIDGE_OCX_TX");
    if (!mapping) return "no mapping";
    // A size of 0 maps the whole object. The string is built with an explicit count because the
    // bytes expected are zeros, which would otherwise end it at once; count must not exceed the
    // mapping.
    const auto* view = static_cast<const char*>(kernel::MapViewOfFile(mapping, kernel::FILE_MAP_READ, 0, 0, 0));
    std::string bytes = view ? std::string(view, count) : "no view";
    if (view) kernel::UnmapViewOfFile(view);
    kernel::CloseHandle(mapping);
    return bytes;
}

class SharedMemoryLinkTest : public files::testing::FreshRootTest {};

TEST_F(SharedMemoryLinkTest, MessagesUpToTheLimitReachThePeerWholeAndLongerOnesAreRefused) {
    MarlockChild peer;
    RecordingLink link;
    ASSERT_TRUE(link.qvlConnect(kBase, 0, 0));
    // qvlConnect succeeds whether or not a peer is there, so each test that sends waits for the
    // link to be online first.
    ASSERT_TRUE(WaitUntil([&] { return link.IsOnline(); }, "the link online"));

    const std::string longest = Pattern(kLinkMaxMessage);
    EXPECT_TRUE(link.qvlSend(longest));
    EXPECT_FALSE(link.qvlSend(Pattern(kLinkMaxMessage + 1)));
    // Doubles as a marker behind the refused message: had that one gone out, the second record
    // would have its length and not 0.
    EXPECT_TRUE(link.qvlSend(""));
    const auto records = WaitForRecords(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].length, kLinkMaxMessage);
    EXPECT_EQ(records[0].bytes, longest);
    EXPECT_EQ(records[1].length, 0u);
    EXPECT_EQ(records[1].bytes, "");
    // The refusal of an overlong text shows only in the return value; it is not reported through
    // OnLinkError.
    EXPECT_TRUE(link.Errors().empty());
}

TEST_F(SharedMemoryLinkTest, APeerToldToIdentifyItselfSendsItsIdentificationOnceTheLinkIsThere) {
    PeerPlan plan;
    plan.options.identification = "MARLOCK 1.0";
    MarlockChild peer(plan);
    RecordingLink link;
    ASSERT_TRUE(link.qvlConnect(kBase, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return !link.Data().empty(); }, "the identification"));
    EXPECT_EQ(link.Data(), (std::vector<std::string>{"!MARLOCK 1.0"}));
}

TEST_F(SharedMemoryLinkTest, LengthsPastTheMappingAreDroppedAndTheLinkGoesOn) {
    // The longest text the link accepts from its mapping; the first bad length below is just one
    // more.
    const std::string full = Pattern(kLinkMaxReadable);
    PeerPlan plan;
    plan.Then("").Then(full);
    // One past the limit, one far past it, and the largest 32-bit value, to which a bounds check
    // adding 8 in 32 bits would give 7 and let it pass. Each is followed by a good "k00", so the
    // plan has 2 + 3 * 2 = 8 steps, matching the SendNext calls below.
    const std::uint32_t bad[] = {kLinkMaxReadable + 1, 60000u, 0xFFFFFFFFu};
    for (std::uint32_t length : bad) plan.ThenRaw(length, "card data 4111111111111111").Then("k00");
    plan.options.acknowledgementWaitMs = 1000;   // the drops are never acknowledged
    MarlockChild peer(plan);
    RecordingLink link;
    ASSERT_TRUE(link.qvlConnect(kBase, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return link.IsOnline(); }, "the link online"));

    // The link acknowledges a message before it hands it on: the peer can
    // see it delivered a moment before the link's callback has it.
    const auto handedOn = [&](std::size_t count) {
        return WaitUntil([&] { return link.Data().size() >= count; }, "the message handed on");
    };
    EXPECT_EQ(peer.SendNext(), 'd');
    EXPECT_EQ(peer.SendNext(), 'd');
    ASSERT_TRUE(handedOn(2));
    ASSERT_EQ(link.Data(), (std::vector<std::string>{"", full}));
    // After a text of the greatest length, the 8 bytes ahead of it and the whole text read as zero
    // again: nothing of a received message stays in the shared memory.
    EXPECT_EQ(OwnMappingBytes(8 + kLinkMaxReadable), std::string(8 + kLinkMaxReadable, '\0'));
    for (std::uint32_t length : bad) {
        SCOPED_TRACE(length);
        // Taken before the bad message: the count must stay the same after it and grow by one with
        // the "k00" that follows.
        const std::size_t before = link.Data().size();
        EXPECT_EQ(peer.SendNext(), 'n');   // never acknowledged
        EXPECT_EQ(link.Data().size(), before);
        ASSERT_FALSE(link.Errors().empty());
        // The report names the refused length in decimal, such as 60000 or 4294967295.
        EXPECT_NE(link.Errors().back().find(std::to_string(length)), std::string::npos) << link.Errors().back();
        // A dropped message is wiped like an accepted one. Its text has 26 characters, so 64 bytes
        // cover it and the 8 bytes ahead of it.
        EXPECT_EQ(OwnMappingBytes(64), std::string(64, '\0'));
        EXPECT_EQ(peer.SendNext(), 'd');
        ASSERT_TRUE(handedOn(before + 1));
        EXPECT_EQ(link.Data().back(), "k00");
    }
}

TEST_F(SharedMemoryLinkTest, WithoutAPeerTheLinkConnectsOfflineAndGoesOnlineWhenItComes) {
    RecordingLink link;
    EXPECT_FALSE(link.qvlSend("early"));
    link.Disconnect();   // never connected: nothing happens
    ASSERT_TRUE(link.qvlConnect(kBase, 0, 0));
    EXPECT_TRUE(link.qvlConnect(kBase, 0, 0));   // already connected
    EXPECT_FALSE(link.IsOnline());
    EXPECT_FALSE(link.qvlSend("offline"));
    // The exact list also shows that the early Disconnect and the repeated qvlConnect report
    // nothing.
    EXPECT_EQ(link.Errors(), (std::vector<std::string>{"qvlSend: qvlConnect not called first",
                                                       "qvlSend() not online - failed"}));
    EXPECT_EQ(link.OwnName(), "MERROW_BRIDGE_OCX_TX");
    EXPECT_EQ(link.PeerName(), "MERROW_BRIDGE_OCX_RX");

    // Started only after the link connected, so the link has to notice a peer that arrives later,
    // without another qvlConnect.
    testing::MarlockProgram peer;
    // Online is set before the report goes out.
    ASSERT_TRUE(WaitUntil([&] { return link.IsOnline() && link.found() == 1; }, "the peer found"));
    EXPECT_TRUE(link.qvlSend("now"));
    // The first record is "now": the two failed sends were not kept back and delivered once the
    // peer came.
    EXPECT_EQ(WaitForRecords(1).at(0).bytes, "now");
}

TEST_F(SharedMemoryLinkTest, AKilledPeerIsLostOnceAndFoundAgainWhenItRestarts) {
    RecordingLink link;
    auto peer = std::make_unique<MarlockChild>();
    ASSERT_TRUE(link.qvlConnect(kBase, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return link.IsOnline(); }, "the link online"));
    peer->Kill();
    ASSERT_TRUE(WaitUntil([&] { return link.lost() == 1; }, "the peer lost"));
    EXPECT_FALSE(link.IsOnline());
    EXPECT_FALSE(link.qvlSend("while away"));

    testing::MarlockProgram restarted;
    // The first peer counted as one find and the restarted one makes two, while the loss stays at
    // one: it is reported when the state changes, not at every look during the absence.
    ASSERT_TRUE(WaitUntil([&] { return link.IsOnline() && link.found() == 2; }, "the peer found again"));
    EXPECT_EQ(link.lost(), 1);
    EXPECT_TRUE(link.qvlSend("back"));
    EXPECT_EQ(WaitForRecords(1).back().bytes, "back");
    link.Disconnect();
    EXPECT_FALSE(link.IsOnline());
    EXPECT_FALSE(link.IsConnected());
}

TEST_F(SharedMemoryLinkTest, ASecondLinkOfTheSameNamesWaitsAndStillDisconnects) {
    MarlockChild peer;
    RecordingLink first;
    ASSERT_TRUE(first.qvlConnect(kBase, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return first.IsOnline(); }, "the first link online"));
    {
        RecordingLink second;
        ASSERT_TRUE(second.qvlConnect(kBase, 0, 0));
        EXPECT_FALSE(second.IsOnline());   // its thread waits for the first one's presence
        // Has to end a thread that is still waiting for presence; this link was never online.
        second.Disconnect();
        EXPECT_FALSE(second.IsConnected());
    }
    // The second link used the same names, and its departure must leave the first one's objects
    // working.
    EXPECT_TRUE(first.qvlSend("first"));
    EXPECT_EQ(WaitForRecords(1).at(0).bytes, "first");
}

TEST_F(SharedMemoryLinkTest, APeerThatDoesNotAcknowledgeInTimeFailsTheSendThoughItRecordedTheMessage) {
    struct Row {
        const char* id;
        bool acknowledge;
        kernel::DWORD delayMs;
    } rows[] = {{"never", false, 0}, {"late", true, 1500}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        PeerPlan plan;
        plan.options.acknowledge = row.acknowledge;
        plan.options.acknowledgeDelayMs = row.delayMs;
        MarlockChild peer(plan);
        RecordingLink link;
        // A second instead of the usual five: the late peer answers half a
        // second after it, while the next send still waits for its mutex.
        link.SetAcknowledgementWait(1000);
        ASSERT_TRUE(link.qvlConnect(kBase, 0, 0));
        ASSERT_TRUE(WaitUntil([&] { return link.IsOnline(); }, "the link online"));
        // False means unacknowledged, not undelivered: the peer has recorded the text, so a caller
        // that simply repeats the send may deliver it twice.
        EXPECT_FALSE(link.qvlSend("unanswered"));
        EXPECT_EQ(RecordsOfThePeer().back().bytes, "unanswered");
        if (row.acknowledge) {
            // The late one confirms nothing after it: the next message waits
            // for the peer's mutex and is acknowledged on its own.
            EXPECT_TRUE(link.qvlSend("next"));
            EXPECT_EQ(WaitForRecords(2).back().bytes, "next");
        }
        // The record file goes last, when neither side can write to it. Left in place, the record
        // of the "never" row could satisfy the wait for two records in the "late" row before
        // "next" was there.
        link.Disconnect();
        peer.Kill();
        std::filesystem::remove(peers::marlock::RecordFile());
    }
}

TEST_F(SharedMemoryLinkTest, TheAcknowledgementWaitIsFiveSecondsAndAWaitThatIsNoneKeepsIt) {
    RecordingLink link;
    EXPECT_EQ(link.AcknowledgementWait(), 5000u);
    // The rows run on one link and build on each other, so their order matters: after 250 was
    // accepted, a refused 0 keeps 250 and does not return to 5000.
    const struct {
        const char* id;
        kernel::DWORD ms;
        kernel::DWORD kept;
        bool reported;
    } rows[] = {{"zero", 0, 5000, true}, {"infinite", kernel::INFINITE, 5000, true}, {"short", 250, 250, false},
                {"zero-after-short", 0, 250, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::size_t before = link.Errors().size();
        link.SetAcknowledgementWait(row.ms);
        EXPECT_EQ(link.AcknowledgementWait(), row.kept);
        ASSERT_EQ(link.Errors().size(), before + (row.reported ? 1u : 0u));
        if (row.reported) {
            EXPECT_NE(link.Errors().back().find("SetAcknowledgementWait"), std::string::npos);
        }
    }
}

TEST_F(SharedMemoryLinkTest, TheGlobalProbeNamesEveryObjectOnlyWhenTheOwnMappingExists) {
    // Must exist before qvlConnect, which then takes the "Global\" prefix for its own and the
    // peer's name alike. Without it the other tests get the plain names.
    kernel::HANDLE early = kernel::CreateFileMapping(kernel::INVALID_HANDLE_VALUE, nullptr, kernel::PAGE_READWRITE, 0,
                                                     kLinkMappingSize, "Global\\MERROW_BRIDGE_OCX_TX");
    ASSERT_NE(early, nullptr);
    {
        MarlockChild peer;
        RecordingLink link;
        ASSERT_TRUE(link.qvlConnect(kBase, 0, 0));
        EXPECT_EQ(link.OwnName(), "Global\\MERROW_BRIDGE_OCX_TX");
        EXPECT_EQ(link.PeerName(), "Global\\MERROW_BRIDGE_OCX_RX");
        // Both spellings reach the one namespace: the peer meets it all the same.
        ASSERT_TRUE(WaitUntil([&] { return link.IsOnline(); }, "the link online"));
        EXPECT_TRUE(link.qvlSend("global"));
    }
    kernel::CloseHandle(early);
}

TEST_F(SharedMemoryLinkTest, EveryObjectItMakesIsOwnerOnlyAndAForeignPeerIsNeverOnline) {
    // The peer's presence mutex and mapping, made to look as another user's.
    struct Row {
        const char* id;
        bool mapping;
    } rows[] = {{"presence mutex", false}, {"mapping", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        MarlockChild peer;
        kernel::HANDLE object = row.mapping
                                    ? kernel::OpenFileMapping(kernel::FILE_MAP_READ, kernel::FALSE, "MERROW_BRIDGE_OCX_RX")
                                    : kernel::OpenMutex(kernel::MUTEX_ALL_ACCESS, kernel::FALSE, "MERROW_BRIDGE_OCX_RXMTX");
        ASSERT_NE(object, nullptr);
        // Done before the link connects, so it never sees the object as its own user's.
        ASSERT_TRUE(kernel::testing::MakeObjectForeign(object));
        {
            RecordingLink link;
            ASSERT_TRUE(link.qvlConnect(kBase, 0, 0));
            // There is no online state to wait for here, so the report is the sign that the link
            // has looked at the peer.
            ASSERT_TRUE(WaitUntil([&] { return !link.Errors().empty(); }, "the foreign peer reported"));
            EXPECT_FALSE(link.IsOnline());
            EXPECT_FALSE(link.qvlSend("card data"));
            EXPECT_EQ(link.found(), 0);
            const auto errors = link.Errors();
            // Counts only matching texts because the failed send may add a report of its own.
            // Exactly one means the foreign peer is not reported again at each look.
            EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                    [](const std::string& e) { return e.find("another user") != std::string::npos; }),
                      1);
        }
        EXPECT_TRUE(RecordsOfThePeer().empty());
        kernel::CloseHandle(object);
        peer.Kill();
    }

    // A peer of our own user: every object the link made is ours and its
    // backing files owner-only.
    MarlockChild ours;
    RecordingLink link;
    ASSERT_TRUE(link.qvlConnect(kBase, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return link.IsOnline(); }, "the link online"));
    for (const char* suffix : {"EVENT", "RXMTX", "EVENTRXOK", "MTX"}) {
        SCOPED_TRACE(suffix);
        const std::string name = std::string("MERROW_BRIDGE_OCX_TX") + suffix;
        // The suffix decides the kind: "RXMTX" and "MTX" are opened as mutexes, the other two as
        // events. A suffix added to the list follows the same rule.
        kernel::HANDLE handle = std::string(suffix).find("MTX") != std::string::npos
                                    ? kernel::OpenMutex(kernel::MUTEX_ALL_ACCESS, kernel::FALSE, name.c_str())
                                    : kernel::OpenEvent(kernel::EVENT_ALL_ACCESS, kernel::FALSE, name.c_str());
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(kernel::IsOwnedByCurrentUser(handle));
        kernel::CloseHandle(handle);
    }
    // The peer is still running, so its files in this directory are held to the same mode as the
    // link's. The mask drops the file type bits and leaves the permissions.
    for (const auto& entry : std::filesystem::directory_iterator(root() / "kernel")) {
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
    }
}

} // namespace
} // namespace vx::quillet
