// The pad's download procedures.
#include "pad/PadDownloads.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "pad/PadFrames.h"
#include "platform/files/CRuntime.h"
#include "platform/forms/MsgBox.h"

namespace vx::pad {
namespace {

// Sends scripts, firmware and images from disk to the pad through one port. Each procedure
// measures or loads its file, writes a long frame head that announces the payload length, then
// writes the file's bytes as the tail of that same frame, so no other frame may go between the
// two. Where an answer is awaited it is a single byte, and each procedure judges it by its own
// rule. An owning pointer holds the open file and closes it on every return path.
constexpr int kAnswerAttempts = 4;

struct FileCloser {
  void operator()(files::CrtFile* f) const { files::fclose(f); }
};
using OpenFile = std::unique_ptr<files::CrtFile, FileCloser>;

OpenFile OpenShared(const std::string& fileName) { return OpenFile(files::fopen(fileName, "rb")); }

// Measures by seeking to the end, then rewinds so the caller can read from the start. A negative
// result means the length is unknown; callers test for it before casting to an unsigned type.
long LengthOf(files::CrtFile* f) {
  if (files::fseek(f, 0, SEEK_END) != 0) return -1;
  const long length = files::ftell(f);
  files::fseek(f, 0, SEEK_SET);
  return length;
}

// Write reports how many bytes went, so a partial write counts as a failure too.
bool WriteAll(PadPortBase& port, const PadBytes& bytes) {
  return port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == bytes.size();
}

// Drops the result of the write: a text that does not get through does not by itself end a
// download.
void Show(PadPortBase& port, std::uint16_t x, std::uint16_t y, const std::string& text) {
  WriteAll(port, PutTextFrame(x, y, text));
}

// The first answer byte within four timed reads.
std::optional<std::uint8_t> AwaitAnswer(PadPortBase& port, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    std::uint8_t byte = 0;
    // A received 0 still counts as an answer and ends the wait; the callers judge the value.
    if (port.Read(&byte, 1) != 0) return byte;
  }
  return std::nullopt;
}

int ScriptFailed(PadPortBase& port) {
  WriteAll(port, ClearDisplayFrame());
  Show(port, 70, 100, "Failed To Download");
  WriteAll(port, BellFrame(kBellAlarm));
  return 0;
}

struct PadImage {
  PadBytes bytes;
  // Both dimensions stay 0 for a JPEG, whose bytes go out whole.
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// Each byte is widened before its shift, which keeps b[3] << 24 out of the sign bit of int. The
// bytes 36 04 00 00 give 0x436, or 1078.
std::uint32_t Le32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Reads `count` bytes from `offset`; nothing when the file holds fewer.
std::optional<PadBytes> ReadRange(files::CrtFile* f, long offset, std::size_t count) {
  PadBytes bytes(count);
  if (files::fseek(f, offset, SEEK_SET) != 0) return std::nullopt;
  if (count != 0 && files::fread(bytes.data(), 1, count, f) != count) return std::nullopt;
  return bytes;
}

// The image bytes, width and height of a bitmap (type 1) or JPEG (type 2)
// file; nothing for another type, a missing file or a bitmap whose header
// does not fit its file.
std::optional<PadImage> LoadImage(std::uint16_t type, const std::string& fileName) {
  // Tested before the file is opened, so another type ends here without a message box.
  if (type != 1 && type != 2) return std::nullopt;
  OpenFile file = OpenShared(fileName);
  if (!file) {
    forms::MsgBox(type == 1 ? "Could not open bitmap file for download"
                            : "Could not open JPG file for download",
                  forms::vbOKOnly);
    return std::nullopt;
  }
  const long length = LengthOf(file.get());
  if (length < 0) return std::nullopt;
  PadImage image;
  if (type == 2) {
    std::optional<PadBytes> all = ReadRange(file.get(), 0, static_cast<std::size_t>(length));
    if (!all) return std::nullopt;
    image.bytes = std::move(*all);
    return image;
  }
  // 54 bytes cover the 14-byte file header and the 40-byte info header, so the fixed offsets used
  // below lie inside the buffer.
  std::optional<PadBytes> headers = ReadRange(file.get(), 0, 54);
  if (!headers || (*headers)[0] != 'B' || (*headers)[1] != 'M') return std::nullopt;
  const std::uint32_t sizeField = Le32(headers->data() + 2);
  image.width = static_cast<std::uint16_t>(Le32(headers->data() + 18));
  image.height = static_cast<std::uint16_t>(Le32(headers->data() + 22));
  // The size field is the header's claim: a bitmap whose claim is below its
  // own file header, or beyond what the file holds, is refused rather than
  // sending bytes the file does not have.
  if (sizeField < 14) return std::nullopt;
  // Counts what follows the file header. A size field of 1078 gives 1064 bytes from offset 14, so
  // the info header travels with the pixels.
  std::uint64_t n = sizeField - 14;
  if (n == 0) n = static_cast<std::uint64_t>((image.width + 7) / 8) * image.height;
  if (14 + n > static_cast<std::uint64_t>(length)) return std::nullopt;
  std::optional<PadBytes> bytes = ReadRange(file.get(), 14, static_cast<std::size_t>(n));
  if (!bytes) return std::nullopt;
  image.bytes = std::move(*bytes);
  return image;
}

}  // namespace

int LoadScript(PadPortBase& port, const std::string& scriptName, const std::string& fileName) {
  port.Flush();
  WriteAll(port, PreDownloadFrame());
  WriteAll(port, ClearDisplayFrame());
  // The first write whose result decides: a link that fails here is caught before the file is
  // opened.
  if (!WriteAll(port, SetFontFrame(0))) return ScriptFailed(port);
  Show(port, 80, 100, "Loading Script...");
  WriteAll(port, ToneFrame(110, 25));
  OpenFile file = OpenShared(fileName);
  if (!file) return 0;
  const long length = LengthOf(file.get());
  if (length <= 0) return ScriptFailed(port);
  std::optional<PadBytes> bytes = ReadRange(file.get(), 0, static_cast<std::size_t>(length));
  file.reset();
  if (!bytes) return ScriptFailed(port);
  port.Flush();
  // A failed head stops the || before the script's bytes are written, so they never go out without
  // their frame.
  if (!WriteAll(port, ScriptDownloadHead(scriptName, static_cast<std::uint32_t>(length))) ||
      !WriteAll(port, *bytes)) {
    return ScriptFailed(port);
  }
  const std::optional<std::uint8_t> answer = AwaitAnswer(port, kAnswerAttempts);
  // Silence and 0 both count as refusal here, whereas LoadFirmware takes the same two as
  // acceptance.
  if (!answer || *answer == 0) return ScriptFailed(port);
  Show(port, 80, 100, "Successful Download");
  WriteAll(port, BellFrame(kBellSuccess));
  return 1;
}

int LoadFirmware(PadPortBase& port, const std::string& fileName) {
  port.Flush();
  OpenFile file = OpenShared(fileName);
  if (!file) return 0;
  const long length = LengthOf(file.get());
  if (length < 0) return 0;
  WriteAll(port, ClearDisplayFrame());
  if (!WriteAll(port, PutTextFrame(84, 100, "Firmware Loading..."))) return 0;
  if (!WriteAll(port, FirmwareDownloadHead(static_cast<std::uint32_t>(length)))) return 0;
  long sent = 0;
  std::uint8_t piece[1024];
  while (sent < length) {
    // A file of 2500 bytes goes out as 1024, 1024 and 452.
    const std::size_t want = static_cast<std::size_t>(std::min<long>(1024, length - sent));
    const std::size_t got = files::fread(piece, 1, want, file.get());
    // The head has already announced the full length, so a file that runs dry early ends the
    // download as failed.
    if (got == 0) return 0;
    if (port.Write(piece, static_cast<std::uint32_t>(got)) != got) return 0;
    sent += static_cast<long>(got);
  }
  const std::optional<std::uint8_t> answer = AwaitAnswer(port, 1);
  return !answer || *answer == 0 ? 1 : 0;
}

int LoadMemBitmap(PadPortBase& port, std::uint16_t slot, std::uint16_t type,
                  const std::string& fileName) {
  // Loaded first, so a file that cannot be used ends the call before the port is touched.
  std::optional<PadImage> image = LoadImage(type, fileName);
  if (!image) return 0;
  port.Flush();
  if (!WriteAll(port, ImageToMemoryHead(slot, type, image->width, image->height,
                                        static_cast<std::uint32_t>(image->bytes.size()))) ||
      !WriteAll(port, image->bytes)) {
    return 0;
  }
  const std::optional<std::uint8_t> answer = AwaitAnswer(port, kAnswerAttempts);
  return answer && *answer != 0 ? 1 : 0;
}

int DisplayImage(PadPortBase& port, std::uint16_t x, std::uint16_t y, std::uint16_t type,
                 const std::string& fileName) {
  std::optional<PadImage> image = LoadImage(type, fileName);
  if (!image) return 0;
  // Without its head the pad could not frame the image bytes: they stay back.
  if (!WriteAll(port, ImageToDisplayHead(type, x, y, image->width, image->height,
                                         static_cast<std::uint32_t>(image->bytes.size())))) {
    return 0;
  }
  // Success here means only that all bytes were written.
  return WriteAll(port, image->bytes) ? 1 : 0;
}

}  // namespace vx::pad
