// The download procedures against the simulated pad: what the pad receives
// and shows, and the procedures' results, with files in the test's root.
#include "pad/PadDownloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

#include "pad/PadUsbTransport.h"
#include "pad/tests/PadLinkTest.h"
#include "platform/forms/MsgBox.h"

namespace vx::pad {
namespace {

using peers::PadDisplayAction;

// Builds the record expected for a line of text on the pad. The last two values stay 0, since the
// tests compare whole records.
PadDisplayAction Text(int x, int y, const std::string& text) { return {"text", x, y, text, 0, 0}; }
// Builds a record for an action without position or text, such as Kind("tone", 110, 25) or a bare
// Kind("clear").
PadDisplayAction Kind(const std::string& kind, int value = 0, int value2 = 0) {
  return {kind, 0, 0, "", value, value2};
}

// Joins the parts in order. Empty parts add nothing, so a row with an empty head and tail expects
// that no byte was sent.
PadBytes Cat(std::initializer_list<PadBytes> parts) {
  PadBytes out;
  for (const PadBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using testing::Bitmap;
using testing::Pattern;

class PadDownloadsTest : public testing::PadLinkTest {
protected:
  void SetUp() override {
    PadLinkTest::SetUp();
    // Has to follow the base SetUp, because it passes the raw pointer of pad_. A test that
    // replaces pad_ must install the ticks again.
    InstallTicks(testing::TicksFrom(1000, pad_.get()));
  }

  // Everything the pad received after the frames it had seen before.
  PadBytes ReceivedSince(std::size_t before) {
    // `before` must be an earlier Received().size(); a larger value would put the start past the
    // end.
    PadBytes all = pad_->Received();
    return PadBytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }

  // Waits until the pad took every byte sent.
  void Settle() {
    // The wait is bounded: after 100000 yields it returns without failing the test, and a pad
    // still busy then shows up as a mismatch in the checks that follow.
    for (int i = 0; i < 100000 && !pad_->Idle(); ++i) std::this_thread::yield();
  }
};

// Sixteen characters, hence the length field 0x10, 0x00 in front of the name on the wire.
const std::string kScript = "ZAREZUZEDUSCRIPT";

TEST_F(PadDownloadsTest, ScriptDownloadSendsTheFileAndShowsTheOutcome) {
  const PadBytes file = Pattern(100);
  ASSERT_EQ(LoadScript(link_, kScript, PutFile("script.bin", file)), 1);
  Settle();
  const PadBytes name(kScript.begin(), kScript.end());
  // The download head carries a four-byte length, 0x7A = 122: 2 for the name's length field, 16
  // for the name, 4 for the file's length field and 100 for the file.
  EXPECT_EQ(pad_->Received(),
            Cat({{0x43, 0x14, 0x00, 0x00}, {0x40, 0x32, 0x00, 0x00}, {0x38, 0x32, 0x01, 0x00, 0x00},
                 PutTextFrame(80, 100, "Loading Script..."),
                 {0x42, 0x36, 0x04, 0x00, 0x6E, 0x00, 0x19, 0x00},
                 {0x00, 0xFF, 0xF1, 0x14, 0x7A, 0x00, 0x00, 0x00, 0x10, 0x00}, name,
                 {0x64, 0x00, 0x00, 0x00}, file, PutTextFrame(80, 100, "Successful Download"),
                 {0x40, 0x36, 0x02, 0x00, 0x14, 0x00}}));
  EXPECT_EQ(pad_->Scripts().at(kScript), file);
  // Six actions for eight transmissions: the opening 0x43, 0x14 frame and the script itself leave
  // no trace on the display.
  EXPECT_EQ(pad_->Display(),
            (std::vector<PadDisplayAction>{Kind("clear"), Kind("font"), Text(80, 100, "Loading Script..."),
                                           Kind("tone", 110, 25), Text(80, 100, "Successful Download"),
                                           Kind("bell", 20)}));
}

TEST_F(PadDownloadsTest, ScriptDownloadFailures) {
  const std::vector<PadDisplayAction> failed{Kind("clear"), Kind("font"), Text(80, 100, "Loading Script..."),
                                             Kind("tone", 110, 25), Kind("clear"),
                                             Text(70, 100, "Failed To Download"), Kind("bell", 16)};
  // The first four actions only: a missing file ends the procedure after the tone, with neither
  // the failure text nor the bell.
  const std::vector<PadDisplayAction> loading(failed.begin(), failed.begin() + 4);
  // `size` counts only when `file` is true, and an `ack` of -1 leaves the pad's own answer in
  // place.
  struct Row {
    const char* id;
    bool file;
    std::size_t size;
    bool silent;
    int ack;
    std::vector<PadDisplayAction> display;
  };
  const Row rows[] = {
      {"empty-file", true, 0, false, -1, failed},
      {"missing-file", false, 0, false, -1, loading},
      {"no-answer", true, 10, true, -1, failed},
      {"answer-zero", true, 10, false, 0, failed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Destroys the old pad before the new one is built on the same socket path; the assignment
    // alone would build the new one first. A fresh pad also keeps display, silence and answer from
    // leaking into the next row.
    pad_.reset();
    pad_ = std::make_unique<peers::SimulatedPad>(root() / "sigpad.sock");
    ASSERT_EQ(link_.Open(kPadDeviceName, ""), 1);
    // The ticks installed before were given the pad just destroyed.
    InstallTicks(testing::TicksFrom(1000, pad_.get()));
    pad_->SetSilent(row.silent);
    if (row.ack >= 0) pad_->SetAck(static_cast<std::uint8_t>(row.ack));
    const std::string path = row.file ? PutFile("s.bin", Pattern(row.size)) : "C:\\pad\\none.bin";
    EXPECT_EQ(LoadScript(link_, kScript, path), 0);
    Settle();
    EXPECT_EQ(pad_->Display(), row.display);
  }
}

TEST_F(PadDownloadsTest, FirmwareDownloadGoesInPiecesAndReadsOneAnswer) {
  struct Row {
    const char* id;
    std::optional<std::uint8_t> answer;
    int result;
  };
  // No answer counts as success here, unlike in the script download, while an answer of 7 fails.
  const Row rows[] = {{"no-answer", std::nullopt, 1}, {"answer-zero", 0, 1}, {"answer-seven", 7, 0}};
  const PadBytes file = Pattern(2500);
  const std::string path = PutFile("firmware.bin", file);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const std::size_t before = pad_->Received().size();
    pad_->SetFirmwareAnswer(row.answer);
    EXPECT_EQ(LoadFirmware(link_, path), row.result);
    Settle();
    const PadBytes text = PutTextFrame(84, 100, "Firmware Loading...");
    // 4 bytes of command and length, 2 each for x, y and text length, and 19 characters.
    EXPECT_EQ(text.size(), 29u);
    // 0xC4, 0x09 is 2500, the file alone. The bytes match in all rows, so a refusing answer does
    // not shorten the transfer.
    EXPECT_EQ(ReceivedSince(before),
              Cat({{0x40, 0x32, 0x00, 0x00}, text, {0x00, 0xFF, 0xFE, 0x10, 0xC4, 0x09, 0x00, 0x00}, file}));
  }
  // A missing firmware file is noticed before anything is sent; not even the display is cleared.
  const std::size_t before = pad_->Received().size();
  EXPECT_EQ(LoadFirmware(link_, "C:\\pad\\missing.bin"), 0);
  Settle();
  EXPECT_EQ(pad_->Received().size(), before);
}

TEST_F(PadDownloadsTest, ImageToMemory) {
  // 8 x 2 one-bit pixels; the size field counts the whole file.
  const PadBytes bmp = Bitmap(54 + 8, 8, 2, 8);
  const PadBytes jpeg = Pattern(33);
  struct Row {
    const char* id;
    std::uint16_t type;
    std::string file;
    int result;
    PadBytes head;
    PadBytes tail;
  };
  // A bitmap goes out without its first 14 bytes, so 62 becomes 48, while a JPEG goes whole with
  // width and height 0. Rejected rows expect silence on the wire: 854 claims more than the file
  // holds, and 10 is less than the headers take.
  const Row rows[] = {
      {"bitmap", 1, PutFile("a.bmp", bmp), 1, ImageToMemoryHead(3, 1, 8, 2, 48),
       PadBytes(bmp.begin() + 14, bmp.end())},
      {"jpeg", 2, PutFile("a.jpg", jpeg), 1, ImageToMemoryHead(3, 2, 0, 0, 33), jpeg},
      {"other-type", 3, PutFile("b.bmp", bmp), 0, {}, {}},
      {"size-field-beyond-the-file", 1, PutFile("long.bmp", Bitmap(54 + 800, 8, 2, 8)), 0, {}, {}},
      {"size-field-below-the-header", 1, PutFile("short.bmp", Bitmap(10, 8, 2, 8)), 0, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const std::size_t before = pad_->Received().size();
    EXPECT_EQ(LoadMemBitmap(link_, 3, row.type, row.file), row.result);
    Settle();
    EXPECT_EQ(ReceivedSince(before), Cat({row.head, row.tail}));
  }
  // Bitmap and JPEG both went to slot 3, so the later one replaced the earlier, and the rejected
  // rows after it left the slot alone.
  EXPECT_EQ(pad_->ImageSlots().at(3), jpeg);
}

TEST_F(PadDownloadsTest, MissingImageFilesAreToldToTheOperator) {
  // Script here queues the expected message boxes with their answers, not a pad script. The
  // wording depends on the image type, 1 or 2.
  Script({forms::step::Answer(forms::vbOK, "Could not open bitmap file for download"),
          forms::step::Answer(forms::vbOK, "Could not open JPG file for download")});
  EXPECT_EQ(LoadMemBitmap(link_, 1, 1, "C:\\pad\\none.bmp"), 0);
  EXPECT_EQ(DisplayImage(link_, 5, 6, 2, "C:\\pad\\none.jpg"), 0);
  Settle();
  EXPECT_TRUE(pad_->Received().empty());
}

TEST_F(PadDownloadsTest, ImageToDisplayAwaitsNoAnswer) {
  const PadBytes bmp = Bitmap(54 + 8, 8, 2, 8);
  EXPECT_EQ(DisplayImage(link_, 5, 6, 1, PutFile("d.bmp", bmp)), 1);
  Settle();
  EXPECT_EQ(pad_->Received(), Cat({ImageToDisplayHead(1, 5, 6, 8, 2, 48), PadBytes(bmp.begin() + 14, bmp.end())}));
  // The record holds the image type and the byte count, 48, as its two values.
  EXPECT_EQ(pad_->Display(), (std::vector<PadDisplayAction>{{"image", 5, 6, "", 1, 48}}));
}

}  // namespace
}  // namespace vx::pad
