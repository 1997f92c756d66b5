/*
 * Writes a signature's stored points to disk in four formats. PointsOf copies the points out, and
 * each writer turns that list into bytes: directly for the point file and the text dump, through
 * CmpEncoder or NlcEncoder for the two packed forms. Both encoders carry state from point to
 * point, so the points must be passed in order. The checks that can refuse a signature come before
 * the file is created, and a refused one leaves no file behind.
 */
#include "pad/SigFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "pad/SigFileIo.h"
#include "platform/files/CRuntime.h"

namespace vx::pad {
namespace {

using namespace detail;

struct Point {
  int x;
  int y;
  bool line;
};

// Coordinates come as stored, without the signature's scale; a null signature yields an empty
// list.
std::vector<Point> PointsOf(const SigImage* sig) {
  std::vector<Point> out;
  const std::uint32_t n = PointCount(sig);
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    int x = 0, y = 0, line = 0;
    GetPoint(sig, i, &x, &y, &line);
    out.push_back({x, y, line != 0});
  }
  return out;
}

// --- compressed pen stream -------------------------------------------------

constexpr std::uint8_t kPenDownBit = 0x10;
constexpr std::uint8_t kSeparatorStatus = 0xA0;
constexpr std::uint8_t kPointStatus = 0xB0;

int Signed8(int v) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF)); }

// The direction of a two-unit step, as the decoder's step table numbers it.
int Direction(int dx, int dy) {
  // The larger of |dx| and |dy| must be 2. For example (2, 0) gives 6 and (-2, 0) gives 14, the
  // indices of those steps in kStepX and kStepY.
  if (dy == 2) return dx + 2;
  if (dy == -2) return 10 - dx;
  if (dx == -2) return dy + 14;
  return 6 - dy;  // dx == 2
}

// Packs pen movement as nibble steps, escape bytes or signed byte pairs, chosen by distance.
// escape_ and bigStep_ follow the reader's E and B in DecodeByte; if they drift apart, later bytes
// are read in the wrong mode.
class CmpEncoder {
 public:
  explicit CmpEncoder(int gridShift) : g_(gridShift) {}

  void Encode(std::uint8_t status, int x, int y) {
    if (!started_) {
      // Start byte, two scale bytes and the first status. The reader takes a shift of 1 and a
      // divisor of 68 from 0xC4, and a two-byte start position and a divisor of 114 from 0xF2.
      Emit({0x11, 0xC4, 0xF2, status});
      c_ = static_cast<std::uint8_t>(status & ~kPenDownBit);
      started_ = true;
    }
    const bool down = (status & kPenDownBit) != 0;
    const bool wasDown = (c_ & kPenDownBit) != 0;
    if (!wasDown && down) {
      Emit(escape_ ? 0x08 : 0x80);
      gx_ = x >> g_;
      gy_ = y >> g_;
      // The start is sent halved because the reader shifts it left by the 1 from the header: grid
      // position 100 goes out as 50.
      Emit(static_cast<std::uint8_t>((gx_ >> 1) & 0xFF));
      Emit(static_cast<std::uint8_t>((gy_ >> 1) & 0xFF));
      c_ |= kPenDownBit;
    } else if (wasDown && !down) {
      if (!FlushPendingThen(0x09)) {
        if (bigStep_) {
          // A zero pair ends the reader's big-step mode, in which the pen marker would be taken as
          // a distance.
          Emit({0x00, 0x00});
          bigStep_ = false;
        }
        Emit(escape_ ? 0x09 : 0x90);
      }
      c_ = static_cast<std::uint8_t>(c_ & ~kPenDownBit);
    } else if (status != c_) {
      if (!FlushPendingThen(0x0A)) Emit(escape_ ? 0x0A : 0xA0);
      Emit(status);
      c_ = status;
    }
    if (down) MoveTo(x >> g_, y >> g_);
  }

  const Bytes& bytes() const { return out_; }

 private:
  void Emit(std::uint8_t b) { out_.push_back(b); }
  void Emit(std::initializer_list<std::uint8_t> bs) { out_.insert(out_.end(), bs); }

  // A pending nibble goes out alone, then the marker, and escape mode starts.
  bool FlushPendingThen(std::uint8_t marker) {
    if (!pending_) return false;
    Emit(static_cast<std::uint8_t>(*pending_));
    pending_.reset();
    Emit(marker);
    escape_ = true;
    return true;
  }

  void Add(int sx, int sy) {
    gx_ += sx;
    gy_ += sy;
  }

  void ShortStep(int sx, int sy) {
    const int k = Direction(sx, sy);
    if (pending_) {
      // The first step of a pair takes the low nibble, the second the high one: 6 then 14 give
      // 0xE6. A high nibble of 0 means escape, so direction 0 cannot sit there. The pending step
      // then goes out alone and 0 waits as the next low nibble, which the reader accepts in escape
      // mode.
      if (k != 0) {
        Emit(static_cast<std::uint8_t>(*pending_ + 16 * k));
        pending_.reset();
      } else {
        Emit(static_cast<std::uint8_t>(*pending_));
        pending_ = 0;
      }
    } else if (k == 0) {
      Emit(0x00);
    } else {
      pending_ = k;
    }
    Add(sx, sy);
  }

  void MoveTo(int tx, int ty) {
    int dx = 0, dy = 0, d = 0;
    const auto measure = [&] {
      dx = Signed8(tx - gx_);
      dy = Signed8(ty - gy_);
      d = std::max(std::abs(dx), std::abs(dy));
    };
    measure();
    // Moves under two grid units are held back: gx_ and gy_ stay, and small motions add up until
    // they are worth a step.
    if (d <= 1) return;
    if (!escape_ && d <= 4) {
      while (d >= 2) {
        int sx = dx, sy = dy;
        if (d > 2) {
          // Cuts off a step whose larger part is 2: (4, 1) sends (2, 0) then (2, 1), while (3, 0)
          // sends (2, 0) and leaves 1 for the next point.
          const int hx = dx / 2, hy = dy / 2;
          if (std::max(std::abs(hx), std::abs(hy)) == 2) {
            sx = hx;
            sy = hy;
          } else {
            sx = dx - hx;
            sy = dy - hy;
          }
        }
        ShortStep(sx, sy);
        measure();
      }
      return;
    }
    if (!escape_) {
      if (pending_) {
        Emit(static_cast<std::uint8_t>(*pending_));
        pending_.reset();
      } else {
        Emit(0x10);
      }
      escape_ = true;
    }
    if (d >= 15 || bigStep_) {
      if (!bigStep_) {
        Emit(0x0B);
        bigStep_ = true;
      }
      Emit(static_cast<std::uint8_t>(dx & 0xFF));
      Emit(static_cast<std::uint8_t>(dy & 0xFF));
      Add(dx, dy);
      // A pair shorter than 10 also ends the reader's big-step mode, so the next pair needs a new
      // 0x0B.
      if (d < 10) bigStep_ = false;
      return;
    }
    if (d >= 8) {
      // Each nibble holds a distance of -7 to 7 plus 8, so 8 to 14 needs two bytes. The first half
      // is at least 4 long, which keeps the reader in escape mode for the second: 9 goes as 4 and
      // 5.
      const int hx = dx / 2, hy = dy / 2;
      Emit(static_cast<std::uint8_t>((hy + 8) * 16 + (hx + 8)));
      Add(hx, hy);
      measure();
    }
    Emit(static_cast<std::uint8_t>((dy + 8) * 16 + (dx + 8)));
    Add(dx, dy);
    if (d < 4) escape_ = false;
  }

  int g_;
  bool started_ = false;
  std::optional<int> pending_;
  bool escape_ = false;
  bool bigStep_ = false;
  std::uint8_t c_ = 0;
  int gx_ = 0;
  int gy_ = 0;
  Bytes out_;
};

// --- quantised point file --------------------------------------------------

class NlcEncoder {
 public:
  NlcEncoder(int shift, std::size_t limit) : q_(shift), limit_(limit) {}

  // False as soon as the data would reach the limit.
  bool Add(const Point& p) {
    if (!p.line) {
      CloseRun();
      strokeStart_ = true;
      needAbsolute_ = true;
    }
    const int qx = Quantise(p.x);
    const int qy = Quantise(p.y);
    for (;;) {
      if (needAbsolute_) {
        needAbsolute_ = false;
        // Quantised positions are at most 511 with the shifts allowed, so the initial 65535 cannot
        // match and the first point gets an absolute record.
        if (qx == lastX_ && qy == lastY_) return true;
        CloseRun();
        // Bits 0 to 9 hold x, 10 to 19 y, 20 the two-byte flag, 21 to 30 the delta count and 31
        // the stroke start. CloseRun fills in the flag and the count.
        std::uint32_t rec = static_cast<std::uint32_t>(qx) |
                            static_cast<std::uint32_t>(qy) << 10;
        if (strokeStart_) rec |= 0x80000000u;
        strokeStart_ = false;
        if (!Reserve(4)) return false;
        run_ = data_.size();
        Put32(data_, rec);
        runCount_ = 0;
        runTwoByte_ = false;
        lastX_ = qx;
        lastY_ = qy;
        return true;
      }
      const int dx = qx - lastX_;
      const int dy = qy - lastY_;
      const int ax = std::abs(dx), ay = std::abs(dy);
      bool restart = false;
      // The count field has 10 bits, so a run ends at 1023 deltas.
      if (runCount_ >= 1023) {
        restart = true;
      } else if (dx == 0 && dy == 0) {
        return true;
      } else if (ax < 8 && ay < 8) {
        if (runTwoByte_) {
          restart = true;
        } else {
          if (!Reserve(1)) return false;
          // Sign and magnitude in one nibble per axis, x in the low one: (3, -2) gives 0xA3.
          data_.push_back(static_cast<std::uint8_t>(ax | (dx < 0 ? 0x08 : 0) | ay << 4 |
                                                    (dy < 0 ? 0x80 : 0)));
        }
      } else if (ax < 127 && ay < 127) {
        if (!runTwoByte_ && runCount_ > 0) {
          // All deltas of a run have one size, so a run may become two-byte only while it is
          // empty.
          restart = true;
        } else {
          runTwoByte_ = true;
          if (!Reserve(2)) return false;
          data_.push_back(static_cast<std::uint8_t>(ax | (dx < 0 ? 0x80 : 0)));
          data_.push_back(static_cast<std::uint8_t>(ay | (dy < 0 ? 0x80 : 0)));
        }
      } else {
        restart = true;
      }
      if (restart) {
        needAbsolute_ = true;
        continue;
      }
      lastX_ = qx;
      lastY_ = qy;
      ++runCount_;
      return true;
    }
  }

  // Closing writes the count and size into the run's absolute record; a run
  // that is extended afterwards is closed again with its new count.
  void CloseRun() {
    if (!run_) return;
    std::uint32_t rec = 0;
    for (int i = 0; i < 4; ++i) rec |= static_cast<std::uint32_t>(data_[*run_ + i]) << (8 * i);
    rec &= ~(0x7FFu << 20);
    rec |= static_cast<std::uint32_t>(runCount_) << 21;
    if (runTwoByte_) rec |= 1u << 20;
    for (int i = 0; i < 4; ++i) data_[*run_ + i] = static_cast<std::uint8_t>(rec >> (8 * i));
  }

  const Bytes& data() const { return data_; }

 private:
  int Quantise(int v) const { return (v >> q_) & (4095 >> q_); }
  // The comparison is strict: a single point, with a limit of 4, already fails on its absolute
  // record.
  bool Reserve(std::size_t n) const { return data_.size() + n < limit_; }

  int q_;
  std::size_t limit_;
  Bytes data_;
  std::optional<std::size_t> run_;
  int runCount_ = 0;
  bool runTwoByte_ = false;
  bool strokeStart_ = false;
  bool needAbsolute_ = true;
  int lastX_ = 65535;
  int lastY_ = 65535;
};

}  // namespace

int WriteSignatureSig(const SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  Bytes records;
  for (const Point& p : PointsOf(sig)) {
    if (!p.line) {
      // Stored coordinates lie between -16384 and 16383, so 0x4000 cannot be mistaken for one.
      Put16(records, 0x4000);
      Put16(records, 0x4000);
    }
    Put16(records, p.x);
    Put16(records, p.y);
  }
  if (records.size() > 0xFFFF) return 0;
  OpenFile f = CreateFile(fileName);
  if (!f) return 0;
  // Zeros hold the header's place until the records are written, so a write that stops midway
  // leaves a file without the "MP" mark.
  const Bytes zeros(16, 0);
  if (!WriteBytes(f.get(), zeros) || !WriteBytes(f.get(), records)) return 0;
  if (files::fseek(f.get(), 0, SEEK_SET) != 0) return 0;
  std::uint8_t flags = 0;
  if ((sig->flags & kSigResampled) != 0) flags |= 0x20;
  flags |= static_cast<std::uint8_t>((sig->flags & 0x0F) << 1);
  Bytes header{'M', 'P'};
  Put16(header, 16);
  Put16(header, static_cast<int>(records.size()));
  header.push_back(2);
  header.push_back(flags);
  Put16(header, sig->width);
  Put16(header, sig->height);
  Put16(header, HorizontalResolution(sig));
  Put16(header, VerticalResolution(sig));
  const int written = WriteBytes(f.get(), header);
  return CloseFile(std::move(f), written);
}

int WriteSignatureCmp(const SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  CmpEncoder encoder(sig->width <= 1024 ? 2 : 4);
  for (const Point& p : PointsOf(sig)) {
    if (!p.line) encoder.Encode(kSeparatorStatus, p.x, p.y);
    encoder.Encode(kPointStatus, p.x, p.y);
  }
  if (encoder.bytes().empty()) return 0;
  return WriteNewFile(fileName, encoder.bytes());
}

int WriteSignatureNlc(const SigImage* sig, std::string_view fileName, int shift) {
  if (sig == nullptr || (shift != 3 && shift != 4)) return 0;
  const std::vector<Point> points = PointsOf(sig);
  NlcEncoder encoder(shift, 4 * points.size());
  for (const Point& p : points) {
    if (!encoder.Add(p)) return 0;
  }
  encoder.CloseRun();
  const Bytes& data = encoder.data();
  // The first test also refuses an empty signature, where both sides are 0.
  if (data.size() >= 4 * points.size() || data.size() > 0xFFFF) return 0;
  Bytes file{'N', 'C'};
  Put16(file, static_cast<int>(data.size()));
  Put16(file, sig->width);
  Put16(file, sig->height);
  Put16(file, HorizontalResolution(sig));
  Put16(file, VerticalResolution(sig));
  file.push_back(static_cast<std::uint8_t>(shift));
  file.push_back(0);
  file.insert(file.end(), data.begin(), data.end());
  return WriteNewFile(fileName, file);
}

int DumpSignatureText(const SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  Bytes text;
  char line[256];
  const auto add = [&](int n) {
    if (n < 0) return;
    // snprintf returns the length it wanted, so the copy is capped at the 255 characters the
    // buffer can hold.
    text.insert(text.end(), line, line + std::min<std::size_t>(n, sizeof line - 1));
    text.push_back('\n');
  };
  add(std::snprintf(line, sizeof line, "SIGNATURE DUMP"));
  add(std::snprintf(line, sizeof line, "WIDTH:  %6d", SignatureWidth(sig)));
  add(std::snprintf(line, sizeof line, "HEIGHT: %6d", SignatureHeight(sig)));
  add(std::snprintf(line, sizeof line, "HDPI:   %6d", HorizontalResolution(sig)));
  add(std::snprintf(line, sizeof line, "VDPI:   %6d", VerticalResolution(sig)));
  const std::vector<Point> points = PointsOf(sig);
  if (points.empty()) {
    add(std::snprintf(line, sizeof line, "SIGNATURE IS EMPTY!"));
  } else {
    add(std::snprintf(line, sizeof line, "SIGNATURE IMAGE:"));
    for (const Point& p : points) {
      add(std::snprintf(line, sizeof line, "%seto( %6d, %6d )", p.line ? "lin" : "mov", p.x, p.y));
    }
  }
  return WriteNewFile(fileName, text);
}

}  // namespace vx::pad
