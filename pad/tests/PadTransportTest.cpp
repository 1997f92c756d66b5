// The pad link over the real USB transport component and the simulated pad
// behind it: frames as the pad receives them, its answers, and the timed
// read on an injected tick count.
#include "pad/PadTransport.h"

#include <gtest/gtest.h>

#include <memory>

#include "pad/PadFrames.h"
#include "pad/PadUsbTransport.h"
#include "peers/sigpad/SimulatedPad.h"
#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/Threads.h"

namespace vx::pad {
namespace {

constexpr const char* kUsbModule = "C:\\Program Files\\Vx Tender\\PadUsbTransport.dll";

class PadTransportTest : public files::testing::FreshRootTest {
protected:
  void SetUp() override {
    FreshRootTest::SetUp();
    com::AddModuleDirectory(VX_PAD_USB_DIR);
    ASSERT_EQ(com::RegisterServer(kUsbModule), com::S_OK);
    pad_ = std::make_unique<peers::SimulatedPad>(root() / "sigpad.sock");
    ASSERT_EQ(link_.Open(kPadDeviceName, ""), 1);
  }

  void TearDown() override {
    kernel::SetTickCountSource({});
    link_.Close();
    pad_.reset();
    FreshRootTest::TearDown();
  }

  void Send(const PadBytes& frame) {
    ASSERT_EQ(link_.Write(frame.data(), static_cast<std::uint32_t>(frame.size())), frame.size());
  }

  // Sends the frame and waits until the pad has answered it.
  void Ask(const PadBytes& frame, std::size_t answers) {
    Send(frame);
    ASSERT_TRUE(pad_->WaitForAnswers(answers)) << "the pad never answered";
  }

  std::unique_ptr<peers::SimulatedPad> pad_;
  PadTransport link_;
};

TEST_F(PadTransportTest, PadReceivesTheFramesAndItsAnswersAreRead) {
  Ask(SetTextVariableFrame("AMOUNT", "12.50"), 1);
  const PadBytes amount{0x12, 0x28, 0x0F, 0x00, 0x06, 0x00, 0x41, 0x4D, 0x4F, 0x55,
                        0x4E, 0x54, 0x05, 0x00, 0x31, 0x32, 0x2E, 0x35, 0x30};
  EXPECT_EQ(pad_->Received(), amount);
  EXPECT_EQ(pad_->TextVariables().at("AMOUNT"), "12.50");
  std::uint8_t ack = 0;
  ASSERT_EQ(ReadAck(link_, &ack), 1);
  EXPECT_EQ(ack, 1);

  pad_->SetModel(1550);
  Ask(ModelQueryFrame(), 2);
  std::uint16_t model = 0;
  ASSERT_EQ(ReadUInt16(link_, &model), 1);
  EXPECT_EQ(model, 1550);

  Ask(GetTextVariableFrame("AMOUNT"), 3);
  std::string value;
  ASSERT_EQ(ReadCountedBytes(link_, &value), 1);
  EXPECT_EQ(value, "12.50");

  Send(PutTextFrame(80, 100, "\xE9"));
  ASSERT_TRUE(pad_->WaitForFrames(4));
  EXPECT_EQ(pad_->Display().back(), (peers::PadDisplayAction{"text", 80, 100, "\xE9", 0, 0}));
}

TEST_F(PadTransportTest, AckedCommandAnsweredWithZeroReadsZero) {
  pad_->AddLabel("padStart");
  Ask(GoToLabelFrame("padStart"), 1);
  std::uint8_t ack = 9;
  ASSERT_EQ(ReadAck(link_, &ack), 1);
  EXPECT_EQ(ack, 1);
  pad_->SetAck(0);
  Ask(GoToLabelFrame("padStart"), 2);
  ASSERT_EQ(ReadAck(link_, &ack), 1);
  EXPECT_EQ(ack, 0);
}

// A tick count that moves a second with every look, from `start`.
struct SteppingTicks {
  std::uint64_t now;
  std::uint32_t last = 0;
  std::function<void(std::uint32_t elapsed)> at;
};

void InstallTicks(std::shared_ptr<SteppingTicks> ticks) {
  const std::uint64_t start = ticks->now;
  kernel::SetTickCountSource([ticks, start] {
    const std::uint64_t t = ticks->now;
    ticks->last = static_cast<std::uint32_t>(t);
    if (ticks->at) ticks->at(static_cast<std::uint32_t>(t - start));
    ticks->now += 1000;
    return t;
  });
}

TEST_F(PadTransportTest, ReadOfMoreThanArrivesFailsAfterFifteenSeconds) {
  struct Row {
    const char* id;
    std::uint64_t start;
    std::uint32_t lastTick;
  };
  const Row rows[] = {
      {"plain", 1000, 16000},
      {"deadline-wraps", 4294960000u, 7704},
  };
  std::size_t answers = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    Ask(ModelQueryFrame(), ++answers);  // two bytes wait at the component
    auto ticks = std::make_shared<SteppingTicks>(SteppingTicks{row.start, 0, {}});
    InstallTicks(ticks);
    std::uint8_t buffer[4] = {7, 7, 7, 7};
    EXPECT_EQ(link_.Read(buffer, 4), 0);
    EXPECT_EQ(ticks->last, row.lastTick);
    EXPECT_EQ(buffer[0], 7) << "the queue delivered bytes";
    EXPECT_EQ(PadReceiveQueue().Count(), 0u);
    kernel::SetTickCountSource({});
    link_.Flush();
  }
}

TEST_F(PadTransportTest, ReadSucceedsAsTheSecondPortionArrives) {
  pad_->SplitNextAnswer(2);
  Ask(GetBigNumberVariableFrame("N"), 1);
  auto ticks = std::make_shared<SteppingTicks>(SteppingTicks{4294960000u, 0, {}});
  bool sent = false;
  ticks->at = [&](std::uint32_t elapsed) {
    if (elapsed >= 5000 && !sent) {
      sent = true;
      pad_->SendHeld();
    }
  };
  InstallTicks(ticks);
  std::uint32_t value = 1;
  ASSERT_EQ(ReadUInt32(link_, &value), 1);
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(sent);
}

TEST_F(PadTransportTest, OpenTakesThePadOverAndCloseEndsTheLink) {
  PadTransport second;
  ASSERT_EQ(second.Open(kPadDeviceName, ""), 1);
  Ask(ModelQueryFrame(), 1);
  std::uint16_t model = 0;
  EXPECT_EQ(ReadUInt16(second, &model), 1);
  second.Close();
  std::uint8_t byte = 0;
  EXPECT_EQ(link_.Read(&byte, 1), 0);
  EXPECT_EQ(link_.Write(&byte, 1), 0u);
  PadTransport wrongDevice;
  EXPECT_EQ(wrongDevice.Open("Some Other Device", ""), 0);
  wrongDevice.Close();
}

}  // namespace
}  // namespace vx::pad
