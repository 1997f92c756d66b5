// The signature object: storage, editing, geometry and the three decoders.
#include "pad/SigImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vx::pad {
namespace {

// A point is one 32-bit word: x in bits 0 to 14, y in bits 16 to 30, and this bit, set when a line
// leads to the point and clear when the pen only moves there.
constexpr std::uint32_t kLineBit = 0x80000000u;

// Two's complement in 15 bits, -16384 to 16383: 0x7FFF gives -1. The mask also drops the line bit,
// which lands in bit 15 when PointY shifts the word.
int ExtendSigned15(std::uint32_t bits) {
  bits &= 0x7FFF;
  return (bits & 0x4000) ? static_cast<int>(bits) - 0x8000 : static_cast<int>(bits);
}

int PointX(SigPoint p) { return ExtendSigned15(p); }
int PointY(SigPoint p) { return ExtendSigned15(p >> 16); }
bool IsLine(SigPoint p) { return (p & kLineBit) != 0; }

// Coordinates outside the 15-bit range lose their high bits: 16384 reads back as -16384.
SigPoint MakePoint(int x, int y, bool line) {
  return (static_cast<std::uint32_t>(x) & 0x7FFF) |
         ((static_cast<std::uint32_t>(y) & 0x7FFF) << 16) | (line ? kLineBit : 0);
}

// Storage for n points: ((n + 64) / 64) blocks of 256 bytes, one element of
// which is kept spare.
std::size_t StorageBytes(std::uint32_t n) {
  return static_cast<std::size_t>((n + 64) / 64) * 256;
}

bool Resize(SigImage* sig, std::uint32_t n) {
  std::size_t bytes = StorageBytes(n);
  // A null block makes realloc allocate a new one. On failure the old block and capacity stay
  // valid. The point count is not looked at, so a caller that shrinks must lower it first.
  void* grown = std::realloc(sig->points, bytes);
  if (grown == nullptr) return false;
  sig->points = static_cast<SigPoint*>(grown);
  sig->capacity = static_cast<std::uint32_t>(bytes / 4 - 1);
  return true;
}

std::int32_t Scaled(std::int64_t value, std::int32_t numerator, std::int32_t denominator) {
  if (denominator == 0) return 0;
  // The product is formed in 64 bits and the quotient cut towards zero: half of 7 gives 3, half of
  // -7 gives -3.
  return static_cast<std::int32_t>(value * numerator / denominator);
}

// a × b / c rounded up when the division leaves a remainder.
std::int64_t CeilMulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  std::int64_t product = a * b;
  return product / c + (product % c != 0 ? 1 : 0);
}

std::int32_t SignOf(std::int32_t v) { return v < 0 ? -1 : 1; }

// The unscaled span of one axis with the origin inside it.
std::int32_t MeasuredSpan(const SigImage* sig, bool xAxis) {
  // Starting both at 0 puts the origin inside: points from 100 to 300 span 300, not 200.
  int low = 0;
  int high = 0;
  for (std::uint32_t i = 0; i < sig->count; ++i) {
    int v = xAxis ? PointX(sig->points[i]) : PointY(sig->points[i]);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return high - low;
}

void ScaleAxis(SigImage* sig, bool xAxis, std::int32_t numerator, std::int32_t denominator) {
  for (std::uint32_t i = 0; i < sig->count; ++i) {
    SigPoint p = sig->points[i];
    int x = PointX(p);
    int y = PointY(p);
    if (xAxis) {
      x = Scaled(x, numerator, denominator);
    } else {
      y = Scaled(y, numerator, denominator);
    }
    sig->points[i] = MakePoint(x, y, IsLine(p));
  }
}

void SetScaleFields(SigImage* sig, std::int32_t xn, std::int32_t xd, std::int32_t yn,
                    std::int32_t yd) {
  sig->xScaleNumerator = xn;
  sig->xScaleDenominator = xd;
  sig->yScaleNumerator = yn;
  sig->yScaleDenominator = yd;
}

int IsScaled(const SigImage* sig) {
  // Each numerator is compared with its own denominator: 2/2 is unscaled, while -1/1, a mirrored
  // axis, is scaled.
  return (sig->xScaleNumerator != sig->xScaleDenominator ||
          sig->yScaleNumerator != sig->yScaleDenominator)
             ? 1
             : 0;
}

}  // namespace

// A zero argument selects the default for that field. The block comes from calloc, so the point
// pointer starts null, as Resize needs for a first allocation. The result belongs to the caller,
// who gives it back through DestroySignature; it is null when memory runs out.
SigImage* CreateSignature(std::int32_t width, std::int32_t height,
                          std::int32_t horizontalResolution,
                          std::int32_t verticalResolution) {
  auto* sig = static_cast<SigImage*>(std::calloc(1, sizeof(SigImage)));
  if (sig == nullptr) return nullptr;
  std::memcpy(sig->marker, "SIG", 4);
  sig->width = width != 0 ? width : 1024;
  sig->height = height != 0 ? height : 1024;
  sig->horizontalResolution = horizontalResolution != 0 ? horizontalResolution : 279;
  sig->verticalResolution = verticalResolution != 0 ? verticalResolution : 455;
  SetScaleFields(sig, 1, 1, 1, 1);
  sig->inkColor = 0xFFFFFFFFu;
  sig->penWidth = -1;
  sig->backColor = 0xFFFFFFFFu;
  if (!Resize(sig, 0)) {
    std::free(sig);
    return nullptr;
  }
  return sig;
}

void DestroySignature(SigImage* sig) {
  if (sig == nullptr) return;
  std::free(sig->points);
  std::free(sig);
}

SigImage* CopySignature(const SigImage* sig) {
  if (sig == nullptr) return nullptr;
  auto* copy = static_cast<SigImage*>(std::malloc(sizeof(SigImage)));
  if (copy == nullptr) return nullptr;
  *copy = *sig;
  // Without this, Resize would reallocate the source's block, which the structure copy has just
  // shared.
  copy->points = nullptr;
  if (!Resize(copy, sig->count)) {
    std::free(copy);
    return nullptr;
  }
  if (sig->count != 0) {
    std::memcpy(copy->points, sig->points, sig->count * sizeof(SigPoint));
  }
  return copy;
}

// Drops the points only; size, resolution, scale, colours and flags stay.
int ClearSignature(SigImage* sig) {
  if (sig == nullptr) return 0;
  sig->count = 0;
  Resize(sig, 0);  // shrinking keeps the old block when it cannot move
  return 1;
}

// Appends a point while keeping out repeats and two moves in a row. A point that needs no new
// element still returns 1; 0 means a null signature or no memory.
int AddPoint(SigImage* sig, int x, int y, int line) {
  if (sig == nullptr) return 0;
  bool isLine = line != 0;
  SigPoint wanted = MakePoint(x, y, isLine);
  if (sig->count != 0) {
    SigPoint& last = sig->points[sig->count - 1];
    // The whole word is compared, so a line to the very position of the last move is stored, and a
    // dot survives as move plus line.
    if (last == wanted) return 1;
    if (!isLine && !IsLine(last)) {
      last = wanted;
      return 1;
    }
  }
  if (sig->count >= sig->capacity && !Resize(sig, sig->count + 1)) return 0;
  sig->points[sig->count++] = wanted;
  return 1;
}

std::uint32_t RemovePoints(SigImage* sig, std::uint32_t first, std::uint32_t number) {
  if (sig == nullptr || first >= sig->count) return 0;
  // Clipping to what remains lets a caller pass a huge number to drop the tail, without a sum that
  // could overflow.
  std::uint32_t removed = std::min(number, sig->count - first);
  std::memmove(sig->points + first, sig->points + first + removed,
               (sig->count - first - removed) * sizeof(SigPoint));
  sig->count -= removed;
  return removed;
}

// Gives the coordinates as stored, unscaled. A bad index leaves the outputs untouched, and an
// output that is not wanted may be null.
int GetPoint(const SigImage* sig, std::uint32_t index, int* x, int* y, int* line) {
  if (sig == nullptr || index >= sig->count) return 0;
  SigPoint p = sig->points[index];
  if (x != nullptr) *x = PointX(p);
  if (y != nullptr) *y = PointY(p);
  if (line != nullptr) *line = IsLine(p) ? 1 : 0;
  return 1;
}

std::uint32_t PointCount(const SigImage* sig) { return sig == nullptr ? 0 : sig->count; }

// Counts the places where a line follows a move, so a move without a line is no stroke: move,
// line, line, move, line, move gives 2.
std::uint32_t StrokeCount(const SigImage* sig) {
  if (sig == nullptr || sig->count < 2) return 0;
  std::uint32_t strokes = 0;
  for (std::uint32_t i = 1; i < sig->count; ++i) {
    if (IsLine(sig->points[i]) && !IsLine(sig->points[i - 1])) ++strokes;
  }
  return strokes;
}

// A stored width of 0 means the span is measured from the points on each call. A negative scale
// gives a negative result.
std::int32_t SignatureWidth(const SigImage* sig) {
  if (sig == nullptr) return 0;
  std::int32_t extent = sig->width != 0 ? sig->width : MeasuredSpan(sig, true);
  return Scaled(extent, sig->xScaleNumerator, sig->xScaleDenominator);
}

std::int32_t SignatureHeight(const SigImage* sig) {
  if (sig == nullptr) return 0;
  std::int32_t extent = sig->height != 0 ? sig->height : MeasuredSpan(sig, false);
  return Scaled(extent, sig->yScaleNumerator, sig->yScaleDenominator);
}

std::int32_t HorizontalResolution(const SigImage* sig) {
  return sig == nullptr ? 0 : sig->horizontalResolution;
}

std::int32_t VerticalResolution(const SigImage* sig) {
  return sig == nullptr ? 0 : sig->verticalResolution;
}

std::int32_t SetPenWidth(SigImage* sig, std::int32_t width) {
  if (sig == nullptr) return 0;
  return std::exchange(sig->penWidth, width);
}

std::uint32_t SetInkColor(SigImage* sig, std::uint32_t color) {
  if (sig == nullptr) return 0;
  return std::exchange(sig->inkColor, color);
}

std::uint32_t SetBackColor(SigImage* sig, std::uint32_t color) {
  if (sig == nullptr) return 0;
  return std::exchange(sig->backColor, color);
}

// Each point is scaled before it is compared, so a mirrored axis still gives a minimum that is not
// above the maximum. An empty signature returns 0 and leaves the outputs untouched.
int GetBounds(const SigImage* sig, int* minX, int* minY, int* maxX, int* maxY) {
  if (sig == nullptr || sig->count == 0) return 0;
  int lowX = 0, lowY = 0, highX = 0, highY = 0;
  for (std::uint32_t i = 0; i < sig->count; ++i) {
    int x = Scaled(PointX(sig->points[i]), sig->xScaleNumerator, sig->xScaleDenominator);
    int y = Scaled(PointY(sig->points[i]), sig->yScaleNumerator, sig->yScaleDenominator);
    if (i == 0) {
      lowX = highX = x;
      lowY = highY = y;
      continue;
    }
    lowX = std::min(lowX, x);
    highX = std::max(highX, x);
    lowY = std::min(lowY, y);
    highY = std::max(highY, y);
  }
  if (minX != nullptr) *minX = lowX;
  if (minY != nullptr) *minY = lowY;
  if (maxX != nullptr) *maxX = highX;
  if (maxY != nullptr) *maxY = highY;
  return 1;
}

int TranslateSignature(SigImage* sig, int dx, int dy) {
  if (sig == nullptr) return 0;
  for (std::uint32_t i = 0; i < sig->count; ++i) {
    SigPoint p = sig->points[i];
    sig->points[i] = MakePoint(PointX(p) + dx, PointY(p) + dy, IsLine(p));
  }
  return 1;
}

int CropSignature(SigImage* sig) {
  if (sig == nullptr || sig->count == 0) return 0;
  std::int32_t xn = sig->xScaleNumerator, xd = sig->xScaleDenominator;
  std::int32_t yn = sig->yScaleNumerator, yd = sig->yScaleDenominator;
  // The bounds must be in stored units, because the translation and the new extents apply to
  // stored points. With x from 100 to 300, the points move to 0 to 200 and the width becomes 201.
  SetScaleFields(sig, 1, 1, 1, 1);
  int minX, minY, maxX, maxY;
  GetBounds(sig, &minX, &minY, &maxX, &maxY);
  TranslateSignature(sig, -minX, -minY);
  sig->width = maxX - minX + 1;
  sig->height = maxY - minY + 1;
  SetScaleFields(sig, xn, xd, yn, yd);
  return 1;
}

// Drops repeated points and all but the last of successive moves, in place, and returns how many
// went. The scaling methods call it because rounding can bring neighbours onto one position.
std::uint32_t SimplifySignature(SigImage* sig) {
  if (sig == nullptr || sig->count < 2) return 0;
  // The first point has nothing to draw a line from, so it must be a move.
  sig->points[0] &= ~kLineBit;
  std::uint32_t removed = 0;
  std::uint32_t i = 1;
  while (i < sig->count) {
    SigPoint previous = sig->points[i - 1];
    SigPoint current = sig->points[i];
    if (previous == current || (!IsLine(previous) && !IsLine(current))) {
      // The earlier of the pair goes: of two moves, the later one is where the next line starts.
      RemovePoints(sig, i - 1, 1);
      ++removed;
      if (i > 1) --i;  // the new neighbours are compared again
      continue;
    }
    ++i;
  }
  return removed;
}

// Converts points and extents to a new resolution, so the drawing keeps its physical size. Points
// are cut towards zero and extents rounded up: from 279 to 200, x = 100 becomes 71 and a width of
// 1024 becomes 735.
int ResampleSignature(SigImage* sig, std::int32_t horizontalResolution,
                      std::int32_t verticalResolution) {
  if (sig == nullptr) return 0;
  std::int32_t oldH = sig->horizontalResolution;
  std::int32_t oldV = sig->verticalResolution;
  ScaleAxis(sig, true, horizontalResolution, oldH);
  ScaleAxis(sig, false, verticalResolution, oldV);
  if (sig->width != 0) {
    sig->width = static_cast<std::int32_t>(CeilMulDiv(sig->width, horizontalResolution, oldH));
  }
  if (sig->height != 0) {
    sig->height = static_cast<std::int32_t>(CeilMulDiv(sig->height, verticalResolution, oldV));
  }
  sig->horizontalResolution = horizontalResolution;
  sig->verticalResolution = verticalResolution;
  if (sig->count != 0) sig->flags |= kSigResampled;
  SimplifySignature(sig);
  return 1;
}

// A zero argument leaves its field alone. Unlike in ResampleSignature the extents are taken as
// given, and only the points are converted to the new resolution.
int SetExtentsAndResolution(SigImage* sig, std::int32_t width, std::int32_t height,
                            std::int32_t horizontalResolution,
                            std::int32_t verticalResolution) {
  if (sig == nullptr) return 0;
  if (width != 0) sig->width = width;
  if (height != 0) sig->height = height;
  bool changed = false;
  if (horizontalResolution != 0) {
    changed = changed || horizontalResolution != sig->horizontalResolution;
    // The points are scaled before the field is overwritten, since the old resolution is the
    // divisor.
    ScaleAxis(sig, true, horizontalResolution, sig->horizontalResolution);
    sig->horizontalResolution = horizontalResolution;
  }
  if (verticalResolution != 0) {
    changed = changed || verticalResolution != sig->verticalResolution;
    ScaleAxis(sig, false, verticalResolution, sig->verticalResolution);
    sig->verticalResolution = verticalResolution;
  }
  if (changed) {
    if (sig->count != 0) sig->flags |= kSigResampled;
    SimplifySignature(sig);
  }
  return 1;
}

int GetScale(const SigImage* sig, std::int32_t* xNumerator, std::int32_t* xDenominator,
             std::int32_t* yNumerator, std::int32_t* yDenominator) {
  if (sig == nullptr) return 0;
  if (xNumerator != nullptr) *xNumerator = sig->xScaleNumerator;
  if (xDenominator != nullptr) *xDenominator = sig->xScaleDenominator;
  if (yNumerator != nullptr) *yNumerator = sig->yScaleNumerator;
  if (yDenominator != nullptr) *yDenominator = sig->yScaleDenominator;
  return IsScaled(sig);
}

// A zero keeps the field's present value, so this method cannot set a zero numerator or
// denominator. The stored points do not change until ApplyScale. Returns 1 when the resulting
// scale differs from 1.
int SetScale(SigImage* sig, std::int32_t xNumerator, std::int32_t xDenominator,
             std::int32_t yNumerator, std::int32_t yDenominator) {
  if (sig == nullptr) return 0;
  if (xNumerator != 0) sig->xScaleNumerator = xNumerator;
  if (xDenominator != 0) sig->xScaleDenominator = xDenominator;
  if (yNumerator != 0) sig->yScaleNumerator = yNumerator;
  if (yDenominator != 0) sig->yScaleDenominator = yDenominator;
  return IsScaled(sig);
}

int ResetScale(SigImage* sig) {
  if (sig == nullptr) return 0;
  SetScaleFields(sig, 1, 1, 1, 1);
  return 1;
}

// Chooses one scale that fits the signature into the given size while keeping its physical
// proportions; a negative size mirrors its axis. When a size or an extent is 0 it returns 0 and
// the scale stays at 1/1.
int FitScaleToSize(SigImage* sig, std::int32_t width, std::int32_t height) {
  if (sig == nullptr) return 0;
  ResetScale(sig);
  std::int32_t c = SignatureWidth(sig);
  std::int32_t d = SignatureHeight(sig);
  if (width == 0 || height == 0 || c == 0 || d == 0) return 0;
  std::int32_t hres = sig->horizontalResolution;
  std::int32_t vres = sig->verticalResolution;
  // The resolution each side would allow; the smaller one governs both axes. For 1024 × 1024 at
  // 279 × 455 fitted into 512 × 512, e is 140 and f is 228, so x becomes 512/1024 and y 512/1670,
  // which gives 512 × 313.
  std::int64_t e = std::abs(CeilMulDiv(width, hres, c));
  std::int64_t f = std::abs(CeilMulDiv(height, vres, d));
  if (e < f) {
    SetScaleFields(sig, width, c, SignOf(height) * std::abs(width),
                   static_cast<std::int32_t>(CeilMulDiv(c, vres, hres)));
  } else {
    SetScaleFields(sig, SignOf(width) * std::abs(height),
                   static_cast<std::int32_t>(CeilMulDiv(d, hres, vres)), height, d);
  }
  return 1;
}

// Stretches each axis on its own, so the proportions may change, unlike in FitScaleToSize. An axis
// with a zero size or extent stays at 1/1.
int ScaleToSize(SigImage* sig, std::int32_t width, std::int32_t height) {
  if (sig == nullptr) return 0;
  ResetScale(sig);
  std::int32_t c = SignatureWidth(sig);
  std::int32_t d = SignatureHeight(sig);
  if (width != 0 && c != 0) {
    sig->xScaleNumerator = width;
    sig->xScaleDenominator = c;
  }
  if (height != 0 && d != 0) {
    sig->yScaleNumerator = height;
    sig->yScaleDenominator = d;
  }
  return 1;
}

// Works the scale into the points and extents and then resets it to 1/1, or it would be applied a
// second time on reading. An unscaled signature returns 0 untouched.
int ApplyScale(SigImage* sig) {
  if (sig == nullptr || !IsScaled(sig)) return 0;
  ScaleAxis(sig, true, sig->xScaleNumerator, sig->xScaleDenominator);
  ScaleAxis(sig, false, sig->yScaleNumerator, sig->yScaleDenominator);
  SimplifySignature(sig);
  if (sig->width != 0) {
    sig->width = sig->xScaleDenominator == 0
                     ? 0
                     : static_cast<std::int32_t>(CeilMulDiv(sig->width, sig->xScaleNumerator,
                                                            sig->xScaleDenominator));
  }
  if (sig->height != 0) {
    sig->height = sig->yScaleDenominator == 0
                      ? 0
                      : static_cast<std::int32_t>(CeilMulDiv(sig->height, sig->yScaleNumerator,
                                                             sig->yScaleDenominator));
  }
  ResetScale(sig);
  sig->flags |= kSigResampled;
  SimplifySignature(sig);
  return 1;
}

// Replaces the signature's points with those of five-byte records. The fifth byte is not looked
// at, and a trailing partial record is ignored.
void DecodePoints5(SigImage* sig, const std::uint8_t* bytes, std::size_t count) {
  if (sig == nullptr || bytes == nullptr) return;
  ClearSignature(sig);
  const std::int32_t width = SignatureWidth(sig);
  const std::int32_t height = SignatureHeight(sig);
  enum class Pen { Unknown, Up, Down } previous = Pen::Unknown;
  for (std::size_t at = 0; at + 5 <= count; at += 5) {
    const std::uint8_t* r = bytes + at;
    // Byte 1 carries the three high bits of both coordinates, bytes 2 and 3 the seven low ones:
    // 0x09, 0x05, 0x10 give x = 133 × 4 = 532 and y = 144 × 4 = 576.
    int x = (((r[1] >> 3) & 0x07) << 7 | (r[2] & 0x7F)) * 4;
    int y = ((r[1] & 0x07) << 7 | (r[3] & 0x7F)) * 4;
    // A position outside the extents counts as pen up, which cuts the stroke there; it begins
    // again with a move.
    bool down = (r[0] & 0x10) != 0 && x < width && y < height;
    if (down && previous != Pen::Unknown) AddPoint(sig, x, y, previous == Pen::Down ? 1 : 0);
    previous = down ? Pen::Down : Pen::Up;
  }
}

// Appends to the points already held, from eight-byte records with x in bytes 0 and 1 and y in
// bytes 4 and 5.
void DecodePoints8(SigImage* sig, const std::uint8_t* bytes, std::size_t count) {
  if (sig == nullptr || bytes == nullptr) return;
  // The last record is never read. A stream shorter than one record holds
  // nothing to read at all.
  if (count < 8) return;
  int lastX = 16384;
  int lastY = 16384;
  bool lifted = true;
  std::size_t at = 0;
  // The body runs before the test, so 8 bytes still give their one record, while 24 bytes give
  // two.
  do {
    const std::uint8_t* r = bytes + at;
    int x = r[0] | r[1] << 8;
    int y = r[4] | r[5] << 8;
    bool mark = false;
    // A negative 16-bit value gives its magnitude and ends the stroke: 0xFF9C gives 100, and the
    // next record starts with a move.
    if (x > 32767) {
      x = 65536 - x;
      mark = true;
    }
    if (y > 32767) {
      y = 65536 - y;
      mark = true;
    }
    if (x != lastX || y != lastY) {
      AddPoint(sig, x, y, lifted ? 0 : 1);
      lastX = x;
      lastY = y;
    }
    lifted = mark;
    at += 8;
  } while (at < count - 8);
}

namespace {

// The 16 steps run round a square two units from its centre: index 0 is (-2, 2), 6 is (2, 0) and
// 14 is (-2, 0). Direction, on the writing side, must number them the same way.
constexpr int kStepX[16] = {-2, -1, 0, 1, 2, 2, 2, 2, 2, 1, 0, -1, -2, -2, -2, -2};
constexpr int kStepY[16] = {2, 2, 2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1, 0, 1};
constexpr std::uint8_t kPenDown = 0x10;
constexpr int kStatusFollows = 31414;

// The compressed stream's decoder, one per process.
struct CompressedState {
  // Place in the stream: 0 to 3 the header, 4 the first pen marker, 5 to 7 the start position, 8
  // and above the steps.
  int p = 0;
  std::int16_t X = 0;
  std::int16_t Y = 0;
  int s = 0;
  int Dx = 0;
  int Dy = 0;
  bool shortStart = false;
  std::uint8_t S = 0;
  bool E = false;
  // 0 outside big steps, 1 before the first byte of a pair, 2 before the second; H keeps the first
  // byte.
  int B = 0;
  int H = 0;
  bool penWasUp = true;
};

CompressedState g_compressed;

// The positions one byte yields. Two packed steps are the most, so three slots are enough.
struct Outputs {
  int x[3];
  int y[3];
  int n = 0;
};

void Output(Outputs& out, int x, int y) {
  out.x[out.n] = x;
  out.y[out.n] = y;
  ++out.n;
}

void OutputPosition(CompressedState& st, Outputs& out) {
  if (st.Dx == 0 || st.Dy == 0) {
    Output(out, 0, 0);  // dropped below: the stream is unusable
    return;
  }
  // Converts grid units with the divisors from the header: X = 100 with Dx = 68 gives 401, Y = 100
  // with Dy = 114 gives 399.
  Output(out, static_cast<std::uint16_t>(st.X * 273 / st.Dx),
         static_cast<std::uint16_t>(st.Y * 455 / st.Dy));
}

void Step(CompressedState& st, Outputs& out, int k) {
  st.X = static_cast<std::int16_t>(st.X + kStepX[k]);
  st.Y = static_cast<std::int16_t>(st.Y + kStepY[k]);
  OutputPosition(st, out);
}

// The stream's markers: 8 puts the pen down before an absolute start
// position, 9 lifts it, 10 announces a status byte.
void Marker(CompressedState& st, int code) {
  if (code == 8) {
    st.S |= kPenDown;
    // DecodeByte adds 1 after this, so the next byte is read at 5, as the start position.
    st.p = 4;
  } else if (code == 9) {
    st.S &= static_cast<std::uint8_t>(~kPenDown);
  } else if (code == 10) {
    st.p = kStatusFollows;
  }
}

// Processes one byte; false when the byte is rejected.
bool DecodeByte(CompressedState& st, std::uint8_t b, Outputs& out) {
  const int shift = st.s;
  switch (st.p) {
    case 0:
      st.E = false;
      st.B = 0;
      // Rejecting does not advance the place, so bytes before the first 0x11 are skipped.
      if (b != 0x11) return false;
      break;
    case 1:
      st.s = b >> 7;
      st.Dx = b & 0x7F;
      break;
    case 2:
      st.shortStart = (b & 0x80) != 0;
      st.Dy = b & 0x7F;
      Output(out, 273, 455);
      break;
    case 3:
      st.S = b;
      break;
    case 4:
      if (b != 0x08 && b != 0x80) return false;
      st.S = 0xB0;
      break;
    case 5:
      st.X = static_cast<std::int16_t>(b << shift);
      break;
    case 6:
      if (st.shortStart) {
        st.Y = static_cast<std::int16_t>(b << shift);
        OutputPosition(st, out);
        ++st.p;
      } else {
        // The long form packs two 12-bit values into three bytes: 0x12, 0x34, 0x56 with shift 0
        // give X = 0x123 and Y = 0x456.
        st.X = static_cast<std::int16_t>((st.X << 4) + ((b >> 4) << shift));
        st.Y = static_cast<std::int16_t>(((b & 0x0F) << 8) << shift);
      }
      break;
    case 7:
      st.Y = static_cast<std::int16_t>(st.Y + (b << shift));
      OutputPosition(st, out);
      break;
    case kStatusFollows + 1:
      st.S = b;
      st.p = 11;
      return true;
    default: {
      const int lo = b & 0x0F;
      const int hi = b >> 4;
      if (st.B == 1) {
        st.H = static_cast<std::int8_t>(b);
        st.B = 2;
      } else if (st.B == 2) {
        const int v = static_cast<std::int8_t>(b);
        st.X = static_cast<std::int16_t>(st.X + st.H);
        st.Y = static_cast<std::int16_t>(st.Y + v);
        OutputPosition(st, out);
        // A pair shorter than 10 on both axes ends big-step mode, at the same limit where the
        // writer clears bigStep_.
        st.B = std::max(std::abs(st.H), std::abs(v)) < 10 ? 0 : 1;
      } else if (!st.E) {
        if (lo != 0) {
          // The low nibble comes first. 0xE6 is step 6 and then 14; 0x06 is step 6 and then escape
          // mode, since a high 0 is no step here.
          Step(st, out, lo);
          if (hi != 0) {
            Step(st, out, hi);
          } else {
            st.E = true;
          }
        } else if (hi == 0) {
          Step(st, out, 0);
        } else if (hi == 1) {
          st.E = true;
        } else {
          Marker(st, hi);
        }
      } else if (lo == 0) {
        // A low 0 in escape mode is the step 0 that could not stand in a high nibble. A step in
        // the high nibble after it returns to packed steps.
        Step(st, out, 0);
        st.E = false;
        if (hi != 0) {
          Step(st, out, hi);
        } else {
          st.E = true;
        }
      } else if (hi != 0) {
        // Distances are stored plus 8: 0xB5 moves X by -3 and Y by 3. With both shorter than 4,
        // escape mode ends.
        st.X = static_cast<std::int16_t>(st.X + lo - 8);
        st.Y = static_cast<std::int16_t>(st.Y + hi - 8);
        OutputPosition(st, out);
        if (std::max(std::abs(lo - 8), std::abs(hi - 8)) < 4) st.E = false;
      } else if (lo == 1) {
        st.E = false;
      } else if (lo == 11) {
        st.B = 1;
      } else {
        Marker(st, lo);
      }
      // Past the header the position only has to stay apart from the
      // status marker, so it is held at the first step position.
      if (st.p >= 8 && st.p < kStatusFollows) {
        st.p = 7;
      }
      break;
    }
  }
  ++st.p;
  return true;
}

}  // namespace

// Appends the points of one stream. The decoder state is shared by the process, so two streams
// cannot be decoded in turns; setting p to 0 expects a header again.
void DecodeCompressed(SigImage* sig, const std::uint8_t* bytes, std::size_t count) {
  if (sig == nullptr || bytes == nullptr) return;
  CompressedState& st = g_compressed;
  st.p = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Outputs out;
    if (!DecodeByte(st, bytes[i], out)) continue;
    if ((st.S & kPenDown) == 0) {
      // Bytes read with the pen up still move the position but add no point, and the next point
      // added is a move.
      st.penWasUp = true;
      continue;
    }
    if (st.Dx == 0 || st.Dy == 0) continue;
    for (int k = 0; k < out.n; ++k) {
      AddPoint(sig, 4 * out.x[k], 4 * out.y[k], st.penWasUp ? 0 : 1);
      st.penWasUp = false;
    }
  }
}

}  // namespace vx::pad
