// The pad link over the real USB transport component and the simulated pad
// behind it: frames as the pad receives them, its answers, and the timed
// read on an injected tick count.
#include "pad/PadTransport.h"

#include <gtest/gtest.h>

#include <memory>

#include "pad/PadUsbTransport.h"
#include "pad/tests/PadLinkTest.h"
#include "platform/kernel/Threads.h"

namespace vx::pad {
namespace {

using PadTransportTest = testing::PadLinkTest;
using testing::SteppingTicks;

TEST_F(PadTransportTest, PadReceivesTheFramesAndItsAnswersAreRead) {
  Ask(SetTextVariableFrame("AMOUNT", "12.50"), 1);
  // After the two leading bytes comes the payload length, 0x0F = 15, low byte first: 2 + 6 for the
  // counted name and 2 + 5 for the counted value. With the 4 bytes before it the frame has 19.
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

  // This frame is sent without waiting for an answer, so the test waits for the pad to have taken
  // four frames: the three asked above and this one.
  Send(PutTextFrame(80, 100, "\xE9"));
  ASSERT_TRUE(pad_->WaitForFrames(4));
  EXPECT_EQ(pad_->Display().back(), (peers::PadDisplayAction{"text", 80, 100, "\xE9", 0, 0}));
}

TEST_F(PadTransportTest, AckedCommandAnsweredWithZeroReadsZero) {
  pad_->AddLabel("padStart");
  Ask(GoToLabelFrame("padStart"), 1);
  // Starts at a value the pad doesn't send here, so an ack left unwritten can't pass for 1.
  std::uint8_t ack = 9;
  ASSERT_EQ(ReadAck(link_, &ack), 1);
  EXPECT_EQ(ack, 1);
  pad_->SetAck(0);
  Ask(GoToLabelFrame("padStart"), 2);
  ASSERT_EQ(ReadAck(link_, &ack), 1);
  EXPECT_EQ(ack, 0);
}

TEST_F(PadTransportTest, ReadOfMoreThanArrivesFailsAfterFifteenSeconds) {
  struct Row {
    const char* id;
    std::uint64_t start;
    std::uint32_t lastTick;
  };
  // Both rows end 15000 after their start. The second passes the 32-bit limit: 4294960000 + 15000
  // - 4294967296 = 7704, so a deadline compared as a plain number would fail it.
  const Row rows[] = {
      {"plain", 1000, 16000},
      {"deadline-wraps", 4294960000u, 7704},
  };
  std::size_t answers = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    Ask(ModelQueryFrame(), ++answers);  // two bytes wait at the component
    auto ticks = testing::TicksFrom(row.start);
    InstallTicks(ticks);
    std::uint8_t buffer[4] = {7, 7, 7, 7};
    EXPECT_EQ(link_.Read(buffer, 4), 0);
    EXPECT_EQ(ticks->last, row.lastTick);
    EXPECT_EQ(buffer[0], 7) << "the queue delivered bytes";
    EXPECT_EQ(PadReceiveQueue().Count(), 0u);
    kernel::SetTickCountSource({});
    // Two leftover bytes and the two of the next answer would make up the four that the next read
    // asks for, and it would then succeed instead of timing out.
    link_.Flush();
  }
}

TEST_F(PadTransportTest, ReadSucceedsAsTheSecondPortionArrives) {
  // Only two of the four bytes come at first; the pad holds the rest until SendHeld.
  pad_->SplitNextAnswer(2);
  Ask(GetBigNumberVariableFrame("N"), 1);
  auto ticks = testing::TicksFrom(4294960000u);
  bool sent = false;
  ticks->at = [&](std::uint32_t elapsed) {
    // The counter steps by a second, so this first holds at the sixth look. The flag keeps later
    // looks from sending the held bytes again.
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
  // The query goes out through link_, yet its answer is read through second, so the two objects
  // share one connection and one stream of answers.
  Ask(ModelQueryFrame(), 1);
  std::uint16_t model = 0;
  EXPECT_EQ(ReadUInt16(second, &model), 1);
  second.Close();
  std::uint8_t byte = 0;
  // Closing second ended the connection for link_ too, so its calls fail although it was not
  // itself closed.
  EXPECT_EQ(link_.Read(&byte, 1), 0);
  EXPECT_EQ(link_.Write(&byte, 1), 0u);
  PadTransport wrongDevice;
  EXPECT_EQ(wrongDevice.Open("Some Other Device", ""), 0);
  wrongDevice.Close();
}

}  // namespace
}  // namespace vx::pad
