#include "pad/tests/PadLinkTest.h"

#include "pad/PadUsbTransport.h"
#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/kernel/Threads.h"

namespace vx::pad::testing {

constexpr const char* kUsbModule = "C:\\Program Files\\Vx Tender\\PadUsbTransport.dll";

std::shared_ptr<SteppingTicks> TicksFrom(std::uint64_t start, peers::SimulatedPad* pad) {
  auto ticks = std::make_shared<SteppingTicks>();
  ticks->now = start;
  ticks->pad = pad;
  return ticks;
}

void PadLinkTest::SetUp() {
  ScriptedOperatorTest::SetUp();
  com::AddModuleDirectory(VX_PAD_USB_DIR);
  ASSERT_EQ(com::RegisterServer(kUsbModule), com::S_OK);
  pad_ = std::make_unique<peers::SimulatedPad>(root() / "sigpad.sock");
  ASSERT_EQ(link_.Open(kPadDeviceName, ""), 1);
}

void PadLinkTest::TearDown() {
  kernel::SetTickCountSource({});
  link_.Close();
  pad_.reset();
  ScriptedOperatorTest::TearDown();
}

void PadLinkTest::Send(const PadBytes& frame) {
  ASSERT_EQ(link_.Write(frame.data(), static_cast<std::uint32_t>(frame.size())), frame.size());
}

void PadLinkTest::Ask(const PadBytes& frame, std::size_t answers) {
  Send(frame);
  ASSERT_TRUE(pad_->WaitForAnswers(answers)) << "the pad never answered";
}

void PadLinkTest::InstallTicks(std::shared_ptr<SteppingTicks> ticks) {
  const std::uint64_t start = ticks->now;
  kernel::SetTickCountSource([ticks, start] {
    const std::uint64_t t = ticks->now;
    ticks->last = static_cast<std::uint32_t>(t);
    if (ticks->at) ticks->at(static_cast<std::uint32_t>(t - start));
    if (ticks->pad == nullptr || ticks->pad->Idle()) ticks->now += 1000;
    return t;
  });
}

}  // namespace vx::pad::testing
