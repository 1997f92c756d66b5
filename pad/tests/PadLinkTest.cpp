/*
 * Sets up and drives a pad link for other tests: frames go out through the real USB transport
 * component, a simulated pad in the test's root answers them, and the tests read the answers back.
 * The module must be registered and the pad listening before the link is opened, so SetUp runs in
 * that order. Tests may install a counter as the tick count, which lets a timeout of many seconds
 * pass without waiting.
 */
#include "pad/tests/PadLinkTest.h"

#include <filesystem>
#include <fstream>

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

PadBytes Pattern(std::size_t n) {
  PadBytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

PadBytes Bitmap(std::uint32_t sizeField, std::uint32_t width, std::uint32_t height,
                std::size_t pixels) {
  PadBytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  // Each field goes in low byte first at offsets 2, 18 and 22. The size is written as given, so a
  // test can make it disagree with the real length.
  for (int i = 0; i < 4; ++i) {
    b[2 + i] = static_cast<std::uint8_t>(sizeField >> (8 * i));
    b[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
    b[22 + i] = static_cast<std::uint8_t>(height >> (8 * i));
  }
  b[14] = 40;
  PadBytes p = Pattern(pixels);
  b.insert(b.end(), p.begin(), p.end());
  return b;
}

std::string PadLinkTest::PutFile(const std::string& name, const PadBytes& bytes) {
  std::filesystem::create_directories(root() / "drive_c" / "pad");
  std::ofstream(root() / "drive_c" / "pad" / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return "C:\\pad\\" + name;
}

void PadLinkTest::SetUp() {
  ScriptedOperatorTest::SetUp();
  com::AddModuleDirectory(VX_PAD_USB_DIR);
  ASSERT_EQ(com::RegisterServer(kUsbModule), com::S_OK);
  pad_ = std::make_unique<peers::SimulatedPad>(root() / "sigpad.sock");
  ASSERT_EQ(link_.Open(kPadDeviceName, ""), 1);
}

void PadLinkTest::TearDown() {
  // The tick source may hold a raw pointer to the pad, so it is removed before pad_ is destroyed.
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
    // The value is taken before the step, so the caller gets the same count that last records.
    const std::uint64_t t = ticks->now;
    ticks->last = static_cast<std::uint32_t>(t);
    if (ticks->at) ticks->at(static_cast<std::uint32_t>(t - start));
    if (ticks->pad == nullptr || ticks->pad->Idle()) ticks->now += 1000;
    return t;
  });
}

}  // namespace vx::pad::testing
