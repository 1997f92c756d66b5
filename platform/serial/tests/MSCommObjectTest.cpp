// MSCommObjectTest.cpp - the serial control as an automation object: created
// by ProgID, driven by member name over a pseudo-terminal pair, its OnComm
// event reaching a sink from the UI loop.
#include "platform/serial/MSCommObject.h"

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/serial/testing/PtyPort.h"
#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

#include <functional>

namespace vx::serial {
namespace {

using files::testing::FreshRootTest;
using testing::PtyPort;
using V = vb::Variant;

// Tests the serial control purely through late binding: properties are read and set by name on an
// object created from its ProgID, with a PtyPort as the device. Received bytes and events arrive
// only while the thread's message queue is pumped, so the tests write to the pair, pump until a
// condition holds and then check. CommEventSink is the listener: on each OnComm it reads CommEvent
// back from its control and records it. Its reference to the control closes a cycle, which the
// test breaks with Unadvise.
class CommEventSink : public com::Dispatchable<CommEventSink> {
public:
    static const com::MemberTable& Members() {
        // Built on the first call and shared by all sinks. The handler asks for CommEvent during
        // the event, so `events` holds the value as it was at that moment.
        static const com::MemberTable table =
            com::MemberTableBuilder<CommEventSink>("CommEventSink")
                .Sub("OnComm", {},
                     [](CommEventSink& s, auto) { s.events.push_back(vb::CLng(com::Get(s.control, "CommEvent"))); })
                .Id(1)
                .Build();
        return table;
    }
    // Must be set before the sink is advised, since the handler reads through it.
    vb::ObjectRef control;
    std::vector<int> events; // CommEvent at each OnComm
};

// Gives each test a fresh root with COM3 linked and a new, closed control.
class MSCommObjectTest : public FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        pty_ = std::make_unique<PtyPort>(3);
        // Registration comes before CreateObject, which looks the class up by its ProgID.
        RegisterSerialClasses();
        comm_ = com::CreateObject(kMSCommProgId);
        ASSERT_TRUE(comm_);
    }
    void TearDown() override {
        // The control is released first, so it lets go of the port while the pair and the root
        // still exist.
        comm_ = {};
        pty_.reset();
        FreshRootTest::TearDown();
    }
    void Open() {
        // The port number is set before PortOpen, as changing it on an open port is error 8005.
        com::Let(comm_, "CommPort", V(std::int16_t{3}));
        com::Let(comm_, "Settings", V("9600,n,8,1"));
        com::Let(comm_, "PortOpen", V(true));
    }
    int Count() { return vb::CLng(com::Get(comm_, "InBufferCount")); }
    std::unique_ptr<PtyPort> pty_;
    vb::ObjectRef comm_;
};

TEST_F(MSCommObjectTest, OutputAndInputByName) {
    Open();
    // Lower case here and upper case below: member names match without regard to case.
    EXPECT_TRUE(vb::CBool(com::Get(comm_, "portopen")));
    EXPECT_EQ(com::Get(comm_, "CommPort").Kind(), vb::VarKind::Integer);
    EXPECT_EQ(com::Get(comm_, "Handshaking").Kind(), vb::VarKind::Long);
    EXPECT_EQ(vb::CStr(com::Get(comm_, "SETTINGS")), "9600,n,8,1");

    // A Byte array goes raw, trailing 0 included; a String one byte a character.
    vb::VbArray init({{0, 2}}, vb::VarKind::Byte);
    init.At(0) = V(std::uint8_t{27});
    init.At(1) = V(std::uint8_t{64});
    init.At(2) = V(std::uint8_t{0});
    com::Let(comm_, "Output", V(std::move(init)));
    // The explicit length keeps the trailing 0 in the expected string.
    EXPECT_EQ(pty_->ReadExactly(3), std::string("\x1b@\0", 3));
    com::Let(comm_, "Output", V("AB"));
    EXPECT_EQ(pty_->ReadExactly(2), "AB");
    // Nothing follows the two characters: Output adds no terminator.
    EXPECT_EQ(pty_->ReadPending(), "");

    pty_->Write("xyz");
    forms::ThreadQueue::Current().PumpUntil([&] { return Count() == 3; }, "three bytes from the peer");
    EXPECT_EQ(vb::CStr(com::Get(comm_, "Input")), "xyz");
    EXPECT_EQ(Count(), 0);

    // InputLen bounds one Input; binary mode gives the bytes as a Byte array.
    com::Let(comm_, "InputLen", V(std::int16_t{2}));
    // The literal is split because "\xffc" would be read as one hex escape. The three bytes are
    // 00, FF and "c".
    pty_->Write(std::string("\x00\xff" "c", 3));
    forms::ThreadQueue::Current().PumpUntil([&] { return Count() == 3; }, "three more bytes");
    com::Let(comm_, "InputMode", V(MSComm::comInputModeBinary));
    const V bytes = com::Get(comm_, "Input");
    ASSERT_TRUE(vb::IsArray(bytes));
    // InputLen is 2, so the first Input takes 00 and FF and leaves "c" for the next.
    ASSERT_EQ(bytes.GetArray().Count(), 2u);
    EXPECT_EQ(bytes.GetArray().At(0).GetByte(), 0);
    EXPECT_EQ(bytes.GetArray().At(1).GetByte(), 255);
    com::Let(comm_, "InputMode", V(MSComm::comInputModeText));
    EXPECT_EQ(vb::CStr(com::Get(comm_, "Input")), "c");

    // Setting the count to 0 drops what is buffered.
    pty_->Write("junk");
    forms::ThreadQueue::Current().PumpUntil([&] { return Count() == 4; }, "four bytes of junk");
    // The only value accepted here; 5 is refused with error 380 in the next test.
    com::Let(comm_, "InBufferCount", V(std::int16_t{0}));
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(vb::CLng(com::Get(comm_, "OutBufferCount")), 0);
}

TEST_F(MSCommObjectTest, ErrorsThroughLateBinding) {
    struct Row {
        const char* id;
        // Whether the port is opened before the call, and also the state expected after it: a
        // refused call must not open or close the port.
        bool open;
        std::function<void()> call;
        int error;
    };
    const Row rows[] = {
        {"output-while-closed", false, [&] { com::Let(comm_, "Output", V("x")); }, 8018},
        {"input-while-closed", false, [&] { com::Get(comm_, "Input"); }, 8018},
        {"count-while-closed", false, [&] { com::Get(comm_, "InBufferCount"); }, 8018},
        {"commport-change-while-open", true, [&] { com::Let(comm_, "CommPort", V(std::int16_t{4})); }, 8005},
        {"open-while-open", true, [&] { com::Let(comm_, "PortOpen", V(true)); }, 8005},
        {"settings-fast", false, [&] { com::Let(comm_, "Settings", V("fast")); }, 380},
        {"port-17", false,
         [&] {
             com::Let(comm_, "CommPort", V(std::int16_t{17}));
             com::Let(comm_, "PortOpen", V(true));
         },
         8002},
        {"input-len-negative", false, [&] { com::Let(comm_, "InputLen", V(std::int16_t{-1})); }, 380},
        {"input-mode-2", false, [&] { com::Let(comm_, "InputMode", V(2)); }, 380},
        {"rthreshold-negative", false, [&] { com::Let(comm_, "RThreshold", V(std::int16_t{-1})); }, 380},
        {"count-not-zero", true, [&] { com::Let(comm_, "InBufferCount", V(std::int16_t{5})); }, 380},
        {"output-bad-byte", true,
         [&] { com::Let(comm_, "Output", V(vb::VbArray::Of({V(1), V(300)}))); }, 6},
        {"unknown-member", false, [&] { com::Get(comm_, "Baud"); }, 438},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row gets a new control, so no setting carries over. Replacing the reference
        // releases the old control and with it the port, which lets the next row open COM3.
        comm_ = com::CreateObject(kMSCommProgId);
        if (row.open) Open();
        vb::testing::ExpectVbError(row.error, row.call);
        EXPECT_EQ(vb::CBool(com::Get(comm_, "PortOpen")), row.open);
    }
    // Covers the array row above all: 300 does not fit a byte, and the valid 1 before it must not
    // have been sent either.
    EXPECT_EQ(pty_->ReadPending(), ""); // no byte of a refused Output went out
}

TEST_F(MSCommObjectTest, OnCommAnnouncesThresholdsFromTheLoop) {
    auto sink = vb::MakeObject<CommEventSink>();
    sink->control = comm_;
    std::uint32_t cookie = 0;
    // Advised before the port opens, so no event can be missed; the cookie is needed for Unadvise.
    ASSERT_EQ(com::FindConnectionPoint(comm_)->Advise(vb::ObjectRef(sink), &cookie), com::S_OK);
    Open();
    EXPECT_EQ(vb::CLng(com::Get(comm_, "CommEvent")), 0);

    // With RThreshold 0 (the default) arrivals raise nothing.
    pty_->Write("a");
    forms::ThreadQueue::Current().PumpUntil([&] { return Count() == 1; }, "one byte");
    // Gives an event wrongly queued for this byte the chance to arrive before the check that there
    // is none.
    forms::ThreadQueue::Current().DoEvents();
    EXPECT_TRUE(sink->events.empty());

    // Three characters wanted: two more are not enough, the third is.
    com::Let(comm_, "RThreshold", V(std::int16_t{3}));
    pty_->Write("b");
    forms::ThreadQueue::Current().PumpUntil([&] { return Count() == 2; }, "two bytes");
    forms::ThreadQueue::Current().DoEvents();
    EXPECT_TRUE(sink->events.empty());
    pty_->Write("c");
    forms::ThreadQueue::Current().PumpUntil([&] { return !sink->events.empty(); }, "the receive event");
    EXPECT_EQ(sink->events, std::vector<int>{MSComm::comEvReceive});
    forms::ThreadQueue::Current().DoEvents();
    EXPECT_EQ(sink->events.size(), 1u); // announced once
    // One Input takes all three bytes, as InputLen has not been set.
    EXPECT_EQ(vb::CStr(com::Get(comm_, "Input")), "abc");

    // A send event follows each Output, from the loop and not inside it.
    com::Let(comm_, "SThreshold", V(std::int16_t{1}));
    com::Let(comm_, "Output", V("x"));
    // Still only the receive event: Output returned without calling the sink.
    EXPECT_EQ(sink->events.size(), 1u);
    forms::ThreadQueue::Current().PumpUntil([&] { return sink->events.size() == 2; }, "the send event");
    EXPECT_EQ(sink->events.back(), MSComm::comEvSend);
    EXPECT_EQ(pty_->ReadExactly(1), "x");
    // The sink holds the control that holds the sink: the cycle ends here.
    EXPECT_EQ(com::FindConnectionPoint(comm_)->Unadvise(cookie), com::S_OK);
}

} // namespace
} // namespace vx::serial
