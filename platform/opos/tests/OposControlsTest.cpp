// OposControlsTest.cpp - the OPOS controls through late binding: created by
// ProgID, called by dispatch identifier and by name, events to a sink.
#include "platform/opos/OposControls.h"

#include "platform/com/Creation.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/opos/Spool.h"

#include <gtest/gtest.h>

namespace vx::opos {
namespace {

using files::testing::FreshRootTest;
using V = vb::Variant;

// Drives the OPOS controls as a late-bound client does, then checks return codes, paper text and
// delivered events. One test takes a printer from its ProgID through opening, printing and
// closing, mostly by dispatch identifier. The other connects one sink to a printer and a reader,
// raises an event on each and runs the message queue by hand. Both controls report into the sink's
// one list, so the order of delivery between them can be compared.
class EventSink : public com::Dispatchable<EventSink> {
public:
    // The table is built on the first call and shared by every sink. Each Id applies to the Sub
    // just before it, so DataEvent answers to 1 and StatusUpdateEvent to 5.
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<EventSink>("EventSink")
                .Sub("DataEvent", {com::ByVal(com::ArgType::Long)},
                     [](EventSink& s, auto a) { s.seen.push_back("data " + std::to_string(a[0].GetLong())); })
                .Id(1)
                .Sub("StatusUpdateEvent", {com::ByVal(com::ArgType::Long)},
                     [](EventSink& s, auto a) { s.seen.push_back("status " + std::to_string(a[0].GetLong())); })
                .Id(5)
                .Build();
        return table;
    }
    std::vector<std::string> seen;
};

class OposControlsTest : public FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        RegisterOposClasses();
        RegisterDevice("POSPrinter", "Receipt");
        RegisterDevice("MSR", "Reader");
    }
    V Call(const vb::ObjectRef& object, std::int32_t dispid, vb::InvokeKind kind, std::vector<V> args = {}) {
        return object->Invoke(dispid, kind, args);
    }
};

TEST_F(OposControlsTest, PrinterAnswersByDispatchIdentifier) {
    vb::ObjectRef printer = com::CreateObject(kPosPrinterProgId);
    ASSERT_TRUE(printer);
    V name("Receipt");
    // The argument refers to name instead of holding the text, so name must outlive the call.
    std::vector<V> openArgs{V::ByRef(name)};
    EXPECT_EQ(printer->Invoke(37, vb::InvokeKind::Method, openArgs).GetLong(), OPOS_SUCCESS);
    EXPECT_EQ(Call(printer, 32, vb::InvokeKind::Method, {V(1000)}).GetLong(), OPOS_SUCCESS);
    Call(printer, 17, vb::InvokeKind::PropertyPut, {V(true)});
    EXPECT_TRUE(Call(printer, 17, vb::InvokeKind::PropertyGet).GetBooleanRaw() != 0);
    Call(printer, 116, vb::InvokeKind::PropertyPut, {V(4)});
    EXPECT_EQ(Call(printer, 125, vb::InvokeKind::PropertyGet).GetLong(), 7200);
    // The text goes in with a carriage return and line feed; the paper text compared at the end
    // has a plain newline.
    EXPECT_EQ(Call(printer, 168, vb::InvokeKind::Method, {V(2), V(std::string("Hi\r\n"))}).GetLong(), 0);
    EXPECT_EQ(Call(printer, 162, vb::InvokeKind::Method, {V(100)}).GetLong(), 0);
    // By name, case-insensitive, for the members without a fixed identifier.
    EXPECT_EQ(vb::CallByName(printer, "recLinesToPaperCut", vb::InvokeKind::PropertyGet).GetLong(), 4);
    EXPECT_EQ(vb::CallByName(printer, "ResultCode", vb::InvokeKind::PropertyGet).GetLong(), 0);
    EXPECT_EQ(printer->GetIDOfName("PrintNormal"), 168);
    EXPECT_EQ(Call(printer, 38, vb::InvokeKind::Method).GetLong(), 0);
    EXPECT_EQ(Call(printer, 35, vb::InvokeKind::Method).GetLong(), 0);
    // The first call of 35 closed the control, so the same call now answers OPOS_E_CLOSED instead
    // of 0.
    EXPECT_EQ(Call(printer, 35, vb::InvokeKind::Method).GetLong(), OPOS_E_CLOSED);
    EXPECT_EQ(PaperText("Receipt"), std::string("Hi\n") + kCutLine + "\n");
}

TEST_F(OposControlsTest, EventsReachTheSinkOnThePump) {
    vb::Ref<PosPrinterControl> printer = vb::MakeObject<PosPrinterControl>();
    vb::Ref<MsrControl> reader = vb::MakeObject<MsrControl>("MSR1");
    auto sink = vb::MakeObject<EventSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(com::FindConnectionPoint(vb::ObjectRef(printer))->Advise(sink, &cookie), com::S_OK);
    ASSERT_EQ(com::FindConnectionPoint(vb::ObjectRef(reader))->Advise(sink, &cookie), com::S_OK);

    // This printer was never opened or claimed, yet its status event still reaches the sink.
    printer->Control().InjectStatusUpdate(2001);
    reader->Control().Open("Reader");
    reader->Control().ClaimDevice(1000);
    reader->Control().SetDeviceEnabled(true);
    // The reader is opened, claimed, enabled and allowed to send data, in that order, before the
    // card is swiped.
    reader->Control().SetDataEventEnabled(true);
    Swipe("Reader", TrackData{"", ";123=45?", ""});
    // Both events are waiting in this thread's queue; the sink hears nothing until DoEvents runs.
    EXPECT_TRUE(sink->seen.empty());
    forms::ThreadQueue::Current().DoEvents();
    EXPECT_EQ(sink->seen, (std::vector<std::string>{"status 2001", "data 0"}));
    // Property 67 returns the second track with its start and end characters kept.
    EXPECT_EQ(reader->Invoke(67, vb::InvokeKind::PropertyGet, {}).GetString(), ";123=45?");
}

} // namespace
} // namespace vx::opos
