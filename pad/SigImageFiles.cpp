/*
 * Writes a signature out in the image format that its file name's extension selects. Raster
 * formats first render the points to a one-bit raster and pack its rows, while CGM and EPS walk
 * the points themselves and WMF replays them through a metafile. Rendering reads resolutions from
 * shared render options, which are swapped for the duration of one render and then put back. Most
 * writers build the file in memory and hand it over in one call; PCX and TIFF write to an open
 * file in pieces. A writer returns 0 when it has nothing to render or a step fails.
 */
#include "pad/SigImageFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pad/SigFileIo.h"
#include "pad/SigFiles.h"
#include "pad/SigRender.h"
#include "platform/files/CRuntime.h"

namespace vx::pad {
namespace {

using namespace detail;
// Marks an unset colour; it must be replaced before a colour is split into channels, as InkOf and
// BackOf do.
constexpr std::uint32_t kNoColor = 0xFFFFFFFF;

// Ties a raster to FreeRaster, so the early returns in the writers release it too.
struct RasterDeleter {
  void operator()(SigRaster* r) const { FreeRaster(r); }
};
using RasterPtr = std::unique_ptr<SigRaster, RasterDeleter>;

// High byte first, as CGM wants, unlike the little-endian Put16. Bits above the low 16 are
// dropped: 4128 gives 10 20 in hex, and -1 gives FF FF.
void PutBe16(Bytes& b, std::int64_t v) {
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

std::uint32_t InkOf(const SigImage* sig) { return sig->inkColor == kNoColor ? 0x000000 : sig->inkColor; }
// A two-colour palette has no way to say "no background", so an unset one becomes white.
std::uint32_t BackOf(const SigImage* sig) {
  return sig->backColor == kNoColor ? 0xFFFFFF : sig->backColor;
}
std::uint8_t Red(std::uint32_t c) { return static_cast<std::uint8_t>(c & 0xFF); }
std::uint8_t Green(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
std::uint8_t Blue(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// The rendering options for one write: an option already positive stays.
class WriteOptions {
 public:
  // The arguments are only fallbacks for options that are zero or negative. The object must stay
  // alive until the render call has returned, because the destructor puts the former options back.
  WriteOptions(std::int32_t h, std::int32_t v) : saved_(GetRenderOptions()) {
    RenderOptions o = saved_;
    if (o.horizontalResolution <= 0) o.horizontalResolution = h;
    if (o.verticalResolution <= 0) o.verticalResolution = v;
    SetRenderOptions(o);
  }
  ~WriteOptions() { SetRenderOptions(saved_); }
  WriteOptions(const WriteOptions&) = delete;
  WriteOptions& operator=(const WriteOptions&) = delete;

 private:
  RenderOptions saved_;
};

// A signature without points makes no raster.
RasterPtr ScreenRaster(const SigImage* sig) {
  if (PointCount(sig) == 0) return nullptr;
  // The return expression is evaluated before this local is destroyed, so the render still sees
  // the temporary options.
  WriteOptions options(-2, -2);
  return RasterPtr(PrepareAndRender(sig, 0));
}

// Resolutions may be negative, so magnitudes are compared. Using one value for both axes gives
// square pixels: 279 and 455 yield 279 each way.
std::int32_t SmallerResolution(const SigImage* sig) {
  return std::min(std::abs(HorizontalResolution(sig)), std::abs(VerticalResolution(sig)));
}

RasterPtr SignatureRaster(const SigImage* sig) {
  if (PointCount(sig) == 0) return nullptr;
  const std::int32_t r = SmallerResolution(sig);
  WriteOptions options(r, r);
  return RasterPtr(PrepareAndRender(sig, 1));
}

// Widening before the multiplication keeps the offset of a late row from overflowing int.
const std::uint8_t* Row(const SigRaster* r, int y) {
  return r->pixels + static_cast<std::size_t>(y) * r->rowBytes;
}

// Bottom row first, each row inverted and filled out to a 4-byte stride
// with 0xFF.
void PutBitmapRows(Bytes& b, const SigRaster* r, int stride) {
  for (int y = r->height - 1; y >= 0; --y) {
    const std::uint8_t* row = Row(r, y);
    // A set raster bit is ink. Inverted it becomes 0, the first palette entry, where the callers
    // put the ink colour; the 0xFF filler likewise selects the background.
    for (int i = 0; i < r->rowBytes; ++i) b.push_back(static_cast<std::uint8_t>(~row[i]));
    for (int i = r->rowBytes; i < stride; ++i) b.push_back(0xFF);
  }
}

// Rounds the row length up to a multiple of 4: 5 bytes become 8, and 8 stay 8.
int Stride(const SigRaster* r) { return (r->rowBytes + 3) / 4 * 4; }

// Applies the x scale in 64 bits so the product cannot overflow, truncating towards zero: 100 at
// 3/2 gives 150. A zero denominator leaves the value unscaled rather than dividing by it.
std::int64_t ScaledX(const SigImage* s, int x) {
  return s->xScaleDenominator == 0 ? x
                                   : static_cast<std::int64_t>(x) * s->xScaleNumerator /
                                         s->xScaleDenominator;
}
std::int64_t ScaledY(const SigImage* s, int y) {
  return s->yScaleDenominator == 0 ? y
                                   : static_cast<std::int64_t>(y) * s->yScaleNumerator /
                                         s->yScaleDenominator;
}

// Converts pad points to a unit counted per inch, truncating. With 279 points per inch, 1024
// points are 264 units at 72 per inch and 5872 at 1600. An unknown resolution of 0 gives 0.
std::int64_t PerInch(std::int64_t v, std::int64_t units, std::int32_t resolution) {
  return resolution == 0 ? 0 : v * units / resolution;
}

// Rounds up for a positive divisor: 1395 / 1000 gives 2. A negative dividend needs no correction,
// since integer division already truncates towards zero.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  if (b == 0) return 0;
  return a >= 0 ? (a + b - 1) / b : a / b;
}

// --- CGM -------------------------------------------------------------------

class CgmWriter {
 public:
  void Element(int cls, int id, const Bytes& params) {
    Header(cls, id, params.size());
    out_.insert(out_.end(), params.begin(), params.end());
  }
  // Each value takes 16 bits, so four coordinates make 8 parameter bytes. An empty list writes the
  // header alone, as the delimiter elements need.
  void Words(int cls, int id, std::initializer_list<std::int64_t> words) {
    Bytes p;
    for (std::int64_t w : words) PutBe16(p, w);
    Element(cls, id, p);
  }
  // False for a text longer than 254 characters.
  bool Text(int cls, int id, const std::string& text) {
    // The length goes into a single leading byte, which sets the limit; nothing is written on
    // failure.
    if (text.size() > 254) return false;
    Bytes p{static_cast<std::uint8_t>(text.size())};
    p.insert(p.end(), text.begin(), text.end());
    // The header counts the text only; a filler byte evens it out.
    Element(cls, id, p);
    // Elements must start on a word boundary. The 12 characters of "PAD CGM v1.0" plus the count
    // byte make 13, so one filler follows; the length in the header stays 13.
    if (p.size() % 2 == 1) out_.push_back(0);
    return true;
  }
  const Bytes& bytes() const { return out_; }

 private:
  // Class, element id and parameter length; lengths above 30 follow in a
  // word of their own.
  void Header(int cls, int id, std::size_t length) {
    // Class sits in the top four bits, id in the next seven and length in the low five. Class 4,
    // id 1 with 8 bytes gives 16384 + 32 + 8 = 0x4028. The length value 31 is reserved to announce
    // the long form, so 30 is the largest short one.
    if (length > 30) {
      PutBe16(out_, cls * 4096 + id * 32 + 31);
      PutBe16(out_, static_cast<std::int64_t>(length));
    } else {
      PutBe16(out_, cls * 4096 + id * 32 + static_cast<int>(length));
    }
  }

  Bytes out_;
};

// --- EPS -------------------------------------------------------------------

void Line(std::string& out, const char* text) {
  out += text;
  out += '\n';
}

template <typename... A>
void Format(std::string& out, const char* format, A... args) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, format, args...);
  if (n < 0) return;
  // snprintf returns the length the full text would have had, so the count is capped at the 255
  // characters the buffer really holds.
  out.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
  out += '\n';
}

// --- choice by extension ---------------------------------------------------

using Writer = int (*)(SigImage*, std::string_view);

struct WriterRow {
  const char* extension;
  Writer write;
};

// Searched by an extension cut to the dot and three characters, so a longer entry here could never
// match. The lambdas fix the extra arguments: .WMF and .MF share one writer and differ only in
// whether the placeable header is written.
const WriterRow kWriters[] = {
    {".SIG", [](SigImage* s, std::string_view n) { return WriteSignatureSig(s, n); }},
    {".CMP", [](SigImage* s, std::string_view n) { return WriteSignatureCmp(s, n); }},
    {".NLC", [](SigImage* s, std::string_view n) { return WriteSignatureNlc(s, n, kNlcShift); }},
    {".PCX", WriteSignaturePcx},
    {".BMP", WriteSignatureBmp},
    {".DIB", WriteSignatureDib},
    {".CGM", WriteSignatureCgm},
    {".EPS", WriteSignatureEps},
    {".PCL", WriteSignaturePcl},
    {".PLS", WriteSignaturePls},
    {".TIF", WriteSignatureTiff},
    {".TXT", [](SigImage* s, std::string_view n) { return DumpSignatureText(s, n); }},
    {".WMF", [](SigImage* s, std::string_view n) { return WriteSignatureWmf(s, n, 1); }},
    {".MF", [](SigImage* s, std::string_view n) { return WriteSignatureWmf(s, n, 0); }},
};

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper is undefined for negative values, which a plain char above 127 can be.
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

int SaveSignatureFile(SigImage* sig, std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("\\/:");
  const std::size_t dot = fileName.rfind('.');
  // A dot before the last separator belongs to a folder name: "v1.2/sign" has no extension and is
  // refused.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return 0;
  // At most four characters are kept, so "a.tiff" is written as .TIF. A shorter tail such as ".mf"
  // is taken whole.
  const std::string_view extension = fileName.substr(dot, 4);
  for (const WriterRow& row : kWriters) {
    if (SameText(extension, row.extension)) return row.write(sig, fileName);
  }
  return 0;
}

// Uses the old 12-byte core header, with 16-bit sizes and 3-byte palette entries in blue, green,
// red order. The pixel offset of 32 is the 14-byte file header, 12 for the core header and 6 for
// the palette; changing one of these means changing both uses of 32.
int WriteSignatureBmp(SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  RasterPtr r = ScreenRaster(sig);
  if (!r) return 0;
  const int stride = Stride(r.get());
  Bytes b{'B', 'M'};
  Put32(b, static_cast<std::int64_t>(stride) * r->height + 32);
  Put32(b, 0);
  Put32(b, 32);
  Put32(b, 12);
  Put16(b, r->width);
  Put16(b, r->height);
  Put16(b, 1);
  Put16(b, 1);
  for (std::uint32_t c : {InkOf(sig), BackOf(sig)}) b.insert(b.end(), {Blue(c), Green(c), Red(c)});
  PutBitmapRows(b, r.get(), stride);
  return WriteNewFile(fileName, b);
}

// Same layout idea as the BMP writer, but rendered at the signature's own resolution and with the
// 40-byte info header, which can record it. Here the pixel offset is 14 + 40 + two 4-byte palette
// entries = 62.
int WriteSignatureDib(SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  RasterPtr r = SignatureRaster(sig);
  if (!r) return 0;
  const int stride = Stride(r.get());
  Bytes b{'B', 'M'};
  Put32(b, static_cast<std::int64_t>(stride) * r->height + 62);
  Put32(b, 0);
  Put32(b, 62);
  Put32(b, 40);
  Put32(b, r->width);
  Put32(b, r->height);
  Put16(b, 1);
  Put16(b, 1);
  Put32(b, 0);
  Put32(b, 0);
  // Pixels per metre, taking 39.4 inches to the metre: 300 per inch gives 11820.
  Put32(b, static_cast<std::int64_t>(r->horizontalResolution) * 394 / 10);
  Put32(b, static_cast<std::int64_t>(r->verticalResolution) * 394 / 10);
  Put32(b, 0);
  Put32(b, 0);
  for (std::uint32_t c : {InkOf(sig), BackOf(sig)}) {
    b.insert(b.end(), {Blue(c), Green(c), Red(c), 0});
  }
  PutBitmapRows(b, r.get(), stride);
  return WriteNewFile(fileName, b);
}

int WriteSignaturePcx(SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  RasterPtr r = ScreenRaster(sig);
  if (!r) return 0;
  Bytes h{10, 2, 1, 1};
  Put16(h, 0);
  Put16(h, 0);
  // The window corners are inclusive, hence one less than the size.
  Put16(h, r->width - 1);
  Put16(h, r->height - 1);
  Put16(h, r->horizontalResolution);
  Put16(h, r->verticalResolution);
  for (std::uint32_t c : {InkOf(sig), BackOf(sig)}) h.insert(h.end(), {Red(c), Green(c), Blue(c)});
  // The palette starts at byte 16 and only its first two entries are set; the zeros fill it up to
  // byte 64, where the fields after it have fixed places. The second resize completes the 128-byte
  // header.
  h.resize(64, 0);
  h.push_back(0);
  h.push_back(1);
  Put16(h, r->rowBytes);
  Put16(h, 1);
  h.resize(128, 0);
  OpenFile f = CreateFile(fileName);
  if (!f) return 0;
  if (!WriteBytes(f.get(), h)) return CloseFile(std::move(f), 0);
  for (int y = 0; y < r->height; ++y) {
    const std::uint8_t* row = Row(r.get(), y);
    Bytes out;
    // Runs are closed at the end of each row, so a decoder can unpack line by line.
    for (int i = 0; i < r->rowBytes;) {
      const std::uint8_t v = static_cast<std::uint8_t>(~row[i]);
      int n = 1;
      while (i + n < r->rowBytes && n < 63 && static_cast<std::uint8_t>(~row[i + n]) == v) ++n;
      // A byte with both top bits set is read as a run count, so the count has only six bits and a
      // single value from 0xC0 up needs a count of 1 before it. A lone FF becomes C1 FF, and a
      // hundred of them become FF FF E5 FF, runs of 63 and 37.
      if (n >= 2 || v >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 + n));
      out.push_back(v);
      i += n;
    }
    if (!WriteBytes(f.get(), out)) return CloseFile(std::move(f), 0);
  }
  return CloseFile(std::move(f), 1);
}

int WriteSignatureTiff(SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  RasterPtr r = SignatureRaster(sig);
  if (!r) return 0;
  const std::int64_t stripBytes = static_cast<std::int64_t>(r->rowBytes) * r->height;
  OpenFile f = CreateFile(fileName);
  if (!f) return 0;
  // Reserves room for the 8-byte header and two 8-byte resolution fractions. They are written
  // last, by seeking back, so the strip always starts at 24.
  const Bytes zeros(24, 0);
  const Bytes rows(r->pixels, r->pixels + stripBytes);
  if (!WriteBytes(f.get(), zeros) || !WriteBytes(f.get(), rows)) return CloseFile(std::move(f), 0);
  Bytes dir;
  // Must equal the number of entry calls below, whose tags have to stay in ascending order.
  Put16(dir, 13);
  const auto entry = [&](int tag, int type, std::int64_t value) {
    Put16(dir, tag);
    Put16(dir, type);
    Put32(dir, 1);
    Put32(dir, value);  // a SHORT sits in the first two bytes
  };
  constexpr int kShort = 3, kLong = 4, kRational = 5;
  entry(254, kLong, 0);
  entry(256, kLong, r->width);
  entry(257, kLong, r->height);
  entry(258, kShort, 1);
  entry(259, kShort, 1);
  // Zero means white here, so the raster rows go out without the inversion the other bitmap
  // formats need, and the ink and background colours are not recorded.
  entry(262, kShort, 0);
  entry(273, kLong, 24);
  entry(277, kShort, 1);
  entry(278, kLong, r->height);
  entry(279, kLong, stripBytes);
  // The value is a file offset, not the resolution: the fractions sit at bytes 8 and 16, right
  // after the header.
  entry(282, kRational, 8);
  entry(283, kRational, 16);
  entry(296, kShort, 2);
  Put32(dir, 0);
  if (!WriteBytes(f.get(), dir)) return CloseFile(std::move(f), 0);
  Bytes head{'I', 'I'};
  Put16(head, 42);
  // The directory follows the pixel rows directly, so its offset is the reserved 24 bytes plus the
  // strip.
  Put32(head, 24 + stripBytes);
  Put32(head, r->horizontalResolution);
  Put32(head, 1);
  Put32(head, r->verticalResolution);
  Put32(head, 1);
  if (files::fseek(f.get(), 0, SEEK_SET) != 0 || !WriteBytes(f.get(), head)) {
    return CloseFile(std::move(f), 0);
  }
  return CloseFile(std::move(f), 1);
}

int WriteSignaturePcl(SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  if (PointCount(sig) == 0) return 0;
  // The resolution must match the 300 in the opening escape sequence, or the print comes out at
  // the wrong size.
  RasterPtr r(RenderRaster(sig, 300, 300));
  if (!r) return 0;
  std::string out = "\x1b*t300R\x1b*r1A";
  for (int y = 0; y < r->height; ++y) {
    char escape[32];
    std::snprintf(escape, sizeof escape, "\x1b*b%uW", static_cast<unsigned>(r->rowBytes - 1));
    out += escape;
    const std::uint8_t* row = Row(r.get(), y);
    out.append(reinterpret_cast<const char*>(row), static_cast<std::size_t>(r->rowBytes - 1));
    out.push_back('\0');
  }
  out += "\x1b*rB";
  return WriteNewFile(fileName, Bytes(out.begin(), out.end()));
}

int WriteSignaturePls(SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  if (PointCount(sig) == 0) return 0;
  RasterPtr r(RenderRaster(sig, 60, 90));
  if (!r) return 0;
  Bytes out;
  // Each band covers eight rows, sent column by column with the top row in the high bit: ink in
  // the first and third row gives 0x80 + 0x20 = 0xA0. When the height is no multiple of 8, the
  // last band asks RasterPixel for rows past the end.
  for (int top = 0; top < r->height; top += 8) {
    out.insert(out.end(), {27, '*', 0});
    Put16(out, r->width);
    for (int x = 0; x < r->width; ++x) {
      std::uint8_t column = 0;
      for (int k = 0; k < 8; ++k) {
        if (RasterPixel(r.get(), x, top + k) != 0) column |= static_cast<std::uint8_t>(0x80 >> k);
      }
      out.push_back(column);
    }
  }
  return WriteNewFile(fileName, out);
}

int WriteSignatureCgm(SigImage* sig, std::string_view fileName) {
  if (sig == nullptr) return 0;
  SavedScales saved(sig);
  // The extents must be measured unscaled, since SignatureWidth and SignatureHeight multiply by
  // the current scales. The new scales then map pad points straight to 1600 units per inch.
  ResetScale(sig);
  const std::int64_t w = PerInch(SignatureWidth(sig), 1600, HorizontalResolution(sig));
  const std::int64_t h = PerInch(SignatureHeight(sig), 1600, VerticalResolution(sig));
  ScaleToSize(sig, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  CgmWriter cgm;
  if (!cgm.Text(0, 1, "Scrivel Signature Image")) return 0;
  cgm.Words(1, 1, {1});
  cgm.Text(1, 2, "PAD CGM v1.0");
  cgm.Words(1, 3, {0});
  cgm.Words(1, 4, {16});
  cgm.Words(1, 5, {1, 16, 16});
  cgm.Words(1, 11, {1, -1, 1});
  cgm.Text(0, 3, "Signature");
  cgm.Words(2, 1, {0, 1, 1});
  cgm.Words(2, 2, {1});
  cgm.Words(2, 3, {0});
  cgm.Words(2, 4, {0});
  cgm.Words(2, 5, {0});
  cgm.Words(2, 6, {0, 0, w, h});
  cgm.Words(0, 4, {});
  cgm.Words(3, 1, {16});
  cgm.Words(5, 3, {1});
  int px = 0, py = 0;
  for (std::uint32_t i = 0; i < PointCount(sig); ++i) {
    int x = 0, y = 0, line = 0;
    GetPoint(sig, i, &x, &y, &line);
    // Each segment is its own two-point polyline from the previous point. A move point only
    // updates that position, and the first point has no predecessor to draw from.
    if (i >= 1 && line) {
      // Pad y runs downwards and CGM y upwards, so y is taken from the height.
      cgm.Words(4, 1, {ScaledX(sig, px), h - ScaledY(sig, py), ScaledX(sig, x), h - ScaledY(sig, y)});
    }
    px = x;
    py = y;
  }
  cgm.Words(0, 2, {});
  return WriteNewFile(fileName, cgm.bytes());
}

int WriteSignatureEps(SigImage* sig, std::string_view fileName) {
  if (sig == nullptr || PointCount(sig) == 0) return 0;
  SavedScales saved(sig);
  saved.MakeAbsolute();
  const std::int32_t hres = HorizontalResolution(sig);
  const std::int32_t vres = VerticalResolution(sig);
  const long a = static_cast<long>(PerInch(SignatureHeight(sig), 72, vres));
  std::string out;
  Line(out, "%!PS-Adobe-2.0 EPSF-1.2");
  Line(out, "%%Creator: Orlen Scrivel library");
  Format(out, "%%%%BoundingBox: 0 0 %ld %ld",
         static_cast<long>(PerInch(SignatureWidth(sig), 72, hres)), a);
  for (const char* text :
       {"%%EndComments", "%%EndProlog", "newpath", "1 setlinejoin", "1 setlinecap"}) {
    Line(out, text);
  }
  // Converts thousandths of an inch to 72nds, truncating: 30 becomes 2, and widths below 14 become
  // 0, the thinnest line.
  Format(out, "%ld %s", sig->penWidth > 0 ? static_cast<long>(sig->penWidth) * 72 / 1000 : 0L,
         "setlinewidth");
  Format(out, "%d %ld %s", 0, a, "moveto");
  // The path starts at the pad's origin, its top left corner, which is (0, a) once y is flipped.
  long cx = 0, cy = a;
  for (std::uint32_t i = 0; i < PointCount(sig); ++i) {
    int x = 0, y = 0, line = 0;
    GetPoint(sig, i, &x, &y, &line);
    const long hpos = static_cast<long>(PerInch(ScaledX(sig, x), 72, hres));
    const long vpos = a - static_cast<long>(PerInch(ScaledY(sig, y), 72, vres));
    if (hpos != cx || vpos != cy) {
      // Steps are relative, but taken between already rounded absolute positions, so rounding
      // errors do not add up along a stroke. Going right by one inch writes "72 0 rlineto". Points
      // that round to the current position are skipped.
      Format(out, "%ld %ld r%s", hpos - cx, vpos - cy, line ? "lineto" : "moveto");
      cx = hpos;
      cy = vpos;
    }
  }
  for (const char* text : {"stroke", "%%Trailer", "showpage", "%%EOF"}) Line(out, text);
  return WriteNewFile(fileName, Bytes(out.begin(), out.end()));
}

int WriteSignatureWmf(SigImage* sig, std::string_view fileName, int placeable) {
  if (sig == nullptr) return 0;
  struct SigDeleter {
    void operator()(SigImage* s) const { DestroySignature(s); }
  };
  // Resampling and scale baking rewrite the points, so they are done on a copy and the caller's
  // signature stays as it was.
  std::unique_ptr<SigImage, SigDeleter> copy(CopySignature(sig));
  if (!copy) return 0;
  const RenderOptions options = GetRenderOptions();
  const std::int32_t smaller = SmallerResolution(sig);
  const std::int32_t rx = options.horizontalResolution > 0 ? options.horizontalResolution : smaller;
  const std::int32_t ry = options.verticalResolution > 0 ? options.verticalResolution : smaller;
  ResampleSignature(copy.get(), rx, ry);
  ApplyScale(copy.get());
  const std::int32_t hres = HorizontalResolution(copy.get());
  const std::int32_t vres = VerticalResolution(copy.get());
  // A margin of 5 thousandths of an inch, rounded up to whole points: 2 at 279 per inch. It widens
  // the extents only while the metafile is rendered, and is taken off again before the placeable
  // header measures them.
  const std::int32_t mx = static_cast<std::int32_t>(CeilDiv(5LL * hres, 1000));
  const std::int32_t my = static_cast<std::int32_t>(CeilDiv(5LL * vres, 1000));
  copy->width += mx;
  copy->height += my;
  const gdi::HMETAFILE mf = RenderMetafile(copy.get());
  copy->width -= mx;
  copy->height -= my;
  if (mf == 0) return 0;
  // The first call, without a buffer, returns the size needed; the second copies the bits, which
  // must happen before the handle is deleted.
  Bytes metafile(gdi::GetMetaFileBitsEx(mf, 0, nullptr));
  gdi::GetMetaFileBitsEx(mf, static_cast<unsigned>(metafile.size()), metafile.data());
  gdi::DeleteMetaFile(mf);
  if (metafile.size() < 18) return 0;
  // Bytes 6 to 9 of the 18-byte metafile header give its length in 16-bit words. Data beyond that
  // length is cut off, and the minimum keeps a larger stated length from growing the buffer.
  const std::size_t words = static_cast<std::size_t>(metafile[6] | metafile[7] << 8 |
                                                     metafile[8] << 16 |
                                                     static_cast<std::uint32_t>(metafile[9]) << 24);
  metafile.resize(std::min(metafile.size(), words * 2));
  Bytes out;
  if (placeable != 0) {
    Put32(out, 0x9AC6CDD7);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    // The box is in thousandths of an inch, matching the 1000 units per inch below: 1024 points at
    // 279 give 3671.
    Put16(out, CeilDiv(static_cast<std::int64_t>(SignatureWidth(copy.get())) * 1000, hres));
    Put16(out, CeilDiv(static_cast<std::int64_t>(SignatureHeight(copy.get())) * 1000, vres));
    Put16(out, 1000);
    Put32(out, 0);
    std::uint16_t checksum = 0;
    // The checksum is the exclusive or of the ten words before it, so it has to be computed after
    // the last of those fields and before the metafile is appended.
    for (std::size_t i = 0; i < out.size(); i += 2) {
      checksum ^= static_cast<std::uint16_t>(out[i] | out[i + 1] << 8);
    }
    Put16(out, checksum);
  }
  out.insert(out.end(), metafile.begin(), metafile.end());
  return WriteNewFile(fileName, out);
}

}  // namespace vx::pad
