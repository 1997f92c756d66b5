// The fixture of the pad link's tests: a fresh root with the scripted
// operator, the USB transport component registered from its module, the
// simulated pad listening in the root, and a link opened to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pad/PadFrames.h"
#include "pad/PadTransport.h"
#include "peers/sigpad/SimulatedPad.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

namespace vx::pad::testing {

// A tick count that moves a second with every look, from `now`; `at` sees
// the time elapsed at each look. With `pad` set it holds still while the pad
// has not yet answered what it was sent.
struct SteppingTicks {
  std::uint64_t now = 0;
  std::uint32_t last = 0;
  std::function<void(std::uint32_t elapsed)> at = {};
  peers::SimulatedPad* pad = nullptr;
};

std::shared_ptr<SteppingTicks> TicksFrom(std::uint64_t start, peers::SimulatedPad* pad = nullptr);

// `n` bytes of a fixed pattern.
PadBytes Pattern(std::size_t n);

// A bitmap file: 14-byte file header with `sizeField`, a 40-byte
// information header with width and height, then `pixels` pattern bytes.
PadBytes Bitmap(std::uint32_t sizeField, std::uint32_t width, std::uint32_t height,
                std::size_t pixels);

class PadLinkTest : public forms::testing::ScriptedOperatorTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the file under C:\pad and gives its Windows path.
  std::string PutFile(const std::string& name, const PadBytes& bytes);
  void Send(const PadBytes& frame);
  // Sends the frame and waits until the pad has sent its `answers`th answer.
  void Ask(const PadBytes& frame, std::size_t answers);
  // Makes `ticks` the tick count until the test ends.
  void InstallTicks(std::shared_ptr<SteppingTicks> ticks);

  std::unique_ptr<peers::SimulatedPad> pad_;
  PadTransport link_;
};

}  // namespace vx::pad::testing
