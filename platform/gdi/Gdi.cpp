// Gdi.cpp - objects live in one handle table guarded by a mutex.
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <variant>

#include "platform/forms/Metrics.h"

namespace vx::gdi {
namespace {

// Keeps a one-bit-per-pixel model of Windows GDI in memory, where bitmaps, pens, brushes,
// palettes, contexts, metafiles and global blocks all sit in one table and are known by handle. A
// public call takes the table's mutex, finds its objects by handle and kind, and gives its failure
// value when one does not fit. Drawing on a memory context maps logical points to device pixels
// and sets bits in the selected bitmap; on a metafile context it appends 16-bit records, which
// CloseMetaFile turns into the finished bytes. Helpers that take a Table expect the mutex to be
// held already, and as it is not recursive, code holding it must not call a public function.
bool IsWhite(COLORREF c) {
  // The three channels must add up to at least 384. Grey (128, 128, 128) just reaches it and is
  // white; pure red adds up to 255 and is black.
  return (static_cast<int>(c & 0xFF) + static_cast<int>((c >> 8) & 0xFF) +
          static_cast<int>((c >> 16) & 0xFF)) >= 3 * 128;
}

struct Bitmap {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row: even, or a multiple of four for a DIB section
  std::vector<std::uint8_t> bits;
  // A DIB section: each bit indexes `colors`; rows bottom first unless
  // `topDown`.
  bool dib = false;
  bool topDown = false;
  COLORREF colors[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};

  // The caller must have checked Inside first. In a bottom-up section 10 rows high, y = 0 is
  // stored as row 9; eight pixels share a byte.
  std::size_t Offset(int x, int y) const {
    const int row = dib && !topDown ? height - 1 - y : y;
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) +
           static_cast<std::size_t>(x / 8);
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Pixels outside the bitmap are dropped here, so line and copy code may run over the edges.
  void SetBit(int x, int y, bool one) {
    if (!Inside(x, y)) return;
    std::uint8_t& b = bits[Offset(x, y)];
    // The leftmost pixel is the byte's highest bit: x = 10 falls in the row's second byte under
    // mask 0x20.
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
    b = one ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
  }
  bool GetBit(int x, int y) const {
    // Outside pixels read as white where the bitmap can show it: a plain bitmap gives 1, and a
    // section gives entry 1 if that is white, else entry 0.
    if (!Inside(x, y)) return !dib || IsWhite(colors[1]);
    return (bits[Offset(x, y)] & (0x80 >> (x % 8))) != 0;
  }
  // The bit that shows white (or black) best: a DIB section takes the entry
  // of its colours nearer to it.
  bool BitFor(bool white) const {
    if (!dib) return white;
    const bool w0 = IsWhite(colors[0]);
    const bool w1 = IsWhite(colors[1]);
    // When both entries fall on the same side of the threshold, white still gives 1 and black 0,
    // so the two stay distinct bits.
    if (white) return w1 || !w0;
    return w0 && !w1;
  }
  bool WhiteOf(bool bit) const { return dib ? IsWhite(colors[bit ? 1 : 0]) : bit; }
  // Two plain bitmaps always agree, since their bits mean black and white directly; sections must
  // match in both entries, in order.
  bool SameColours(const Bitmap& other) const {
    if (dib != other.dib) return false;
    return !dib || (colors[0] == other.colors[0] && colors[1] == other.colors[1]);
  }

  void Set(int x, int y, bool white) { SetBit(x, y, BitFor(white)); }
  bool Get(int x, int y) const { return WhiteOf(GetBit(x, y)); }
};

// One pixel from `from` to `to`: the bit as it stands between bitmaps of the
// same colours, else by its colour.
void CopyPixel(Bitmap& to, int x, int y, const Bitmap& from, int fx, int fy) {
  // Copying the raw bit keeps the choice of entry even when both entries look equally dark.
  // Otherwise the bit may flip: a 0 from a section whose entry 0 is white becomes a 1 in a plain
  // bitmap.
  if (to.SameColours(from)) {
    to.SetBit(x, y, from.GetBit(fx, fy));
  } else {
    to.Set(x, y, from.Get(fx, fy));
  }
}

struct Palette {
  std::vector<COLORREF> entries;
};

struct Pen {
  int style = PS_SOLID;
  int width = 0;
  COLORREF color = 0;
};

struct Brush {
  COLORREF color = 0;
};

enum class DcKind { Screen, Memory, Metafile };

// Selected objects are held as handles, not pointers, so DeleteObject has to walk the contexts and
// replace a handle that is about to go.
struct Dc {
  DcKind kind = DcKind::Memory;
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0};
  POINT windowExt{1, 1};
  POINT viewportOrg{0, 0};
  POINT viewportExt{1, 1};
  HBITMAP bitmap = 0;
  HBITMAP ownBitmap = 0;  // the 1 x 1 bitmap a memory context starts with
  HPEN pen = 0;
  HBRUSH brush = 0;
  HPALETTE palette = 0;
  // Metafile recording.
  std::vector<std::uint16_t> records;
  // Length in words of the longest record so far, which the metafile header must state.
  std::uint32_t maxRecord = 0;
  // Slot of each object already created in the metafile; an entry goes when its object is deleted,
  // which frees the slot for reuse.
  std::map<HGDIOBJ, int> objectIndex;
  // The highest number of slots ever needed. It does not shrink on deletion, because a player must
  // allot the whole table up front.
  int tableSize = 0;
};

struct Metafile {
  std::vector<std::uint8_t> bytes;
};

struct Global {
  std::vector<std::uint8_t> data;
  int locks = 0;
};

using Object = std::variant<Bitmap, Pen, Brush, Dc, Metafile, Global, Palette>;

struct Table {
  std::mutex mutex;
  // References to elements of an unordered_map survive inserts, so a context found earlier in a
  // call stays valid while Add puts in another object.
  std::unordered_map<HANDLE32, Object> objects;
  HANDLE32 next = 0x100;
  // Largest size in bytes for a bitmap or global block; 0 means no limit.
  std::size_t allocLimit = 0;
  // Indexed by the stock object's number. Slots that MakeStock does not fill stay 0.
  HGDIOBJ stock[8] = {};
  HDC screen = 0;
};

Table& T() {
  static Table table;
  return table;
}

// When the counter wraps it starts again at 0x100, and handles still in use are passed over, so 0
// is never given out and no live object is replaced.
HANDLE32 Add(Table& t, Object object) {
  HANDLE32 h = 0;
  do {
    h = t.next++;
    if (t.next == 0) t.next = 0x100;
  } while (h == 0 || t.objects.count(h) != 0);
  t.objects.emplace(h, std::move(object));
  return h;
}

// Gives null both for an unknown handle and for an object of another kind, so this one test serves
// as the callers' type check.
template <typename K>
K* Find(Table& t, HANDLE32 h) {
  auto it = t.objects.find(h);
  if (it == t.objects.end()) return nullptr;
  return std::get_if<K>(&it->second);
}

bool TooBig(const Table& t, std::size_t bytes) { return t.allocLimit != 0 && bytes > t.allocLimit; }

// Bitmaps beyond 32767 pixels a side are not made, as no device holds them.
constexpr int kMaxSide = 32767;

// Runs its body once: the white brush's slot tells whether all four are made. Code that reads the
// stock handles as defaults relies on this having run.
void MakeStock(Table& t) {
  if (t.stock[WHITE_BRUSH] != 0) return;
  t.stock[WHITE_BRUSH] = Add(t, Brush{RGB(255, 255, 255)});
  t.stock[BLACK_BRUSH] = Add(t, Brush{RGB(0, 0, 0)});
  t.stock[WHITE_PEN] = Add(t, Pen{PS_SOLID, 0, RGB(255, 255, 255)});
  t.stock[BLACK_PEN] = Add(t, Pen{PS_SOLID, 0, RGB(0, 0, 0)});
}

// The test for 0 is needed because unfilled slots hold 0 and would otherwise match a null handle.
bool IsStock(const Table& t, HGDIOBJ h) {
  return std::find(std::begin(t.stock), std::end(t.stock), h) != std::end(t.stock) && h != 0;
}

Dc NewDc(Table& t, DcKind kind) {
  MakeStock(t);
  Dc dc;
  dc.kind = kind;
  dc.pen = t.stock[BLACK_PEN];
  dc.brush = t.stock[WHITE_BRUSH];
  return dc;
}

// --- mapping ---------------------------------------------------------------

POINT ToDevice(const Dc& dc, POINT p) {
  // Text mode ignores the extents and only shifts. A zero window extent takes the same path, since
  // it would be a division by zero below.
  if (dc.mapMode == MM_TEXT || dc.windowExt.x == 0 || dc.windowExt.y == 0) {
    return {p.x - dc.windowOrg.x + dc.viewportOrg.x, p.y - dc.windowOrg.y + dc.viewportOrg.y};
  }
  const auto map = [](int v, int wo, int we, int vo, int ve) {
    // The product is formed in 64 bits before dividing, so large extents do not overflow it. With
    // window extent 100, viewport extent 250 and both origins 0, logical 10 becomes 25; fractions
    // are cut off toward zero.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(v - wo) * ve / we + vo);
  };
  return {map(p.x, dc.windowOrg.x, dc.windowExt.x, dc.viewportOrg.x, dc.viewportExt.x),
          map(p.y, dc.windowOrg.y, dc.windowExt.y, dc.viewportOrg.y, dc.viewportExt.y)};
}

// Only the horizontal scale counts, and its sign is dropped because a negative extent mirrors the
// axis. A width of 3 at half scale becomes 1, which Polyline draws as a thin line.
int PenWidthToDevice(const Dc& dc, int width) {
  if (dc.mapMode == MM_TEXT || dc.windowExt.x == 0) return width;
  return static_cast<int>(std::abs(static_cast<std::int64_t>(width) * dc.viewportExt.x /
                                   dc.windowExt.x));
}

// --- metafile records ------------------------------------------------------

void Record(Dc& dc, std::uint16_t function, std::initializer_list<std::uint16_t> params) {
  // The length counts the record's own three leading words: a 32-bit size, low word first, and the
  // function number. One parameter thus makes a record of 4 words.
  const std::uint32_t words = 3 + static_cast<std::uint32_t>(params.size());
  dc.records.push_back(static_cast<std::uint16_t>(words & 0xFFFF));
  dc.records.push_back(static_cast<std::uint16_t>(words >> 16));
  dc.records.push_back(function);
  dc.records.insert(dc.records.end(), params);
  dc.maxRecord = std::max(dc.maxRecord, words);
}

// Keeps the low 16 bits, so a negative value is stored in two's complement: -1 becomes 0xFFFF.
std::uint16_t W(std::int32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

constexpr std::uint16_t kMetaSetMapMode = 0x0103;
constexpr std::uint16_t kMetaSetWindowOrg = 0x020B;
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;
constexpr std::uint16_t kMetaSetViewportOrg = 0x020D;
constexpr std::uint16_t kMetaSetViewportExt = 0x020E;
constexpr std::uint16_t kMetaSelectObject = 0x012D;
constexpr std::uint16_t kMetaDeleteObject = 0x01F0;
constexpr std::uint16_t kMetaCreatePen = 0x02FA;
constexpr std::uint16_t kMetaCreateBrush = 0x02FC;
constexpr std::uint16_t kMetaPolyline = 0x0325;
constexpr std::uint16_t kMetaPatBlt = 0x061D;
constexpr std::uint32_t kPatCopy = 0x00F00021;

// The object's index in the metafile's table, recording its creation first.
int MetaIndex(Table& t, Dc& dc, HGDIOBJ h) {
  // An object already in the table keeps its slot, so its creation is recorded once however often
  // it is selected.
  auto it = dc.objectIndex.find(h);
  if (it != dc.objectIndex.end()) return it->second;
  int index = 0;
  // One element more than the slots in use so far, so the search for a free one always ends. The
  // lowest free slot is taken, as a metafile player does: with 0 and 2 in use, the next object
  // gets 1.
  std::vector<bool> used(dc.tableSize + 1, false);
  for (const auto& [obj, i] : dc.objectIndex) used[i] = true;
  while (used[index]) ++index;
  dc.tableSize = std::max(dc.tableSize, index + 1);
  if (const Pen* pen = Find<Pen>(t, h)) {
    Record(dc, kMetaCreatePen,
           {W(pen->style), W(pen->width), 0, W(pen->color & 0xFFFF), W(pen->color >> 16)});
  } else if (const Brush* brush = Find<Brush>(t, h)) {
    Record(dc, kMetaCreateBrush, {0, W(brush->color & 0xFFFF), W(brush->color >> 16), 0});
  }
  dc.objectIndex.emplace(h, index);
  return index;
}

// The fill record names no brush and uses the one selected at playback, so a select record goes
// before each fill. The parameters run in reverse order, height first and x last.
void MetaPatBlt(Table& t, Dc& dc, HBRUSH brush, int x, int y, int w, int h) {
  const int index = MetaIndex(t, dc, brush);
  Record(dc, kMetaSelectObject, {W(index)});
  Record(dc, kMetaPatBlt, {W(kPatCopy & 0xFFFF), W(kPatCopy >> 16), W(h), W(w), W(y), W(x)});
}

// --- raster drawing --------------------------------------------------------

Bitmap* Target(Table& t, const Dc& dc) {
  // Null for the screen and for metafiles, which hold no pixels. Fills and lines treat that as
  // success with nothing to draw, while copies fail.
  if (dc.kind != DcKind::Memory) return nullptr;
  return Find<Bitmap>(t, dc.bitmap);
}

// The right and bottom edges are excluded. The rectangle is clipped to the bitmap, and one whose
// edges are reversed paints nothing.
void FillDevice(Bitmap& bm, int l, int tp, int r, int b, bool white) {
  l = std::max(l, 0);
  tp = std::max(tp, 0);
  r = std::min(r, bm.width);
  b = std::min(b, bm.height);
  for (int y = tp; y < b; ++y) {
    for (int x = l; x < r; ++x) bm.Set(x, y, white);
  }
}

// Bresenham's line with both end points painted, so equal points give one pixel. From (0,0) to
// (3,1) it sets (0,0), (1,0), (2,1) and (3,1).
void ThinLine(Bitmap& bm, POINT a, POINT b, bool white) {
  int x = a.x, y = a.y;
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    bm.Set(x, y, white);
    if (x == b.x && y == b.y) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Pixels whose centres lie closer than half the width to the segment. An odd
// width centres the band on the pixel row, an even one on the grid line.
void WideLine(Bitmap& bm, POINT a, POINT b, int width, bool white) {
  // A horizontal line at y = 5 covers rows 4 and 5 at width 2, and rows 4 to 6 at width 3.
  const double off = (width % 2 == 1) ? 0.5 : 0.0;
  const double ax = a.x + off, ay = a.y + off, bx = b.x + off, by = b.y + off;
  const double half = width / 2.0;
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  // The box around the band is widened by a pixel to allow for rounding, then clipped to the
  // bitmap by the loops.
  const int minX = static_cast<int>(std::floor(std::min(ax, bx) - half)) - 1;
  const int maxX = static_cast<int>(std::ceil(std::max(ax, bx) + half)) + 1;
  const int minY = static_cast<int>(std::floor(std::min(ay, by) - half)) - 1;
  const int maxY = static_cast<int>(std::ceil(std::max(ay, by) + half)) + 1;
  for (int y = std::max(minY, 0); y <= std::min(maxY, bm.height - 1); ++y) {
    for (int x = std::max(minX, 0); x <= std::min(maxX, bm.width - 1); ++x) {
      const double px = x + 0.5 - ax, py = y + 0.5 - ay;
      // The pixel centre's place along the segment, 0 at one end and 1 at the other. Clamping it
      // gives the line round ends, and a segment of no length becomes a dot.
      double s = len2 > 0 ? (px * vx + py * vy) / len2 : 0.0;
      s = std::clamp(s, 0.0, 1.0);
      const double ex = px - s * vx, ey = py - s * vy;
      if (ex * ex + ey * ey < half * half) bm.Set(x, y, white);
    }
  }
}

}  // namespace

HDC GetDC(std::uint32_t hwnd) {
  if (hwnd != 0) return 0;
  Table& t = T();
  std::lock_guard lock(t.mutex);
  // The single screen context is made on first use and shared by later calls; DeleteDC refuses to
  // remove it.
  if (t.screen == 0) t.screen = Add(t, NewDc(t, DcKind::Screen));
  return t.screen;
}

int ReleaseDC(std::uint32_t, HDC dc) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  return dc != 0 && dc == t.screen ? 1 : 0;
}

int GetDeviceCaps(HDC h, int index) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  const Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr || dc->kind == DcKind::Metafile) return 0;
  if (index == LOGPIXELSX || index == LOGPIXELSY) return forms::metrics::kDpi;
  return 0;
}

namespace {

// The shared body of the four origin and extent setters, with the member pointer choosing the
// field. The old value is handed out before it is overwritten, and a metafile record takes y
// before x.
int SetPair(HDC h, POINT Dc::*field, std::uint16_t function, int x, int y, POINT* previous) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr) return 0;
  if (previous != nullptr) *previous = dc->*field;
  dc->*field = POINT{x, y};
  if (dc->kind == DcKind::Metafile) Record(*dc, function, {W(y), W(x)});
  return 1;
}

}  // namespace

int SetMapMode(HDC h, int mode) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr || (mode != MM_TEXT && mode != MM_ANISOTROPIC)) return 0;
  const int previous = dc->mapMode;
  dc->mapMode = mode;
  if (dc->kind == DcKind::Metafile) Record(*dc, kMetaSetMapMode, {W(mode)});
  return previous;
}

int SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetPair(dc, &Dc::windowOrg, kMetaSetWindowOrg, x, y, previous);
}
int SetWindowExtEx(HDC dc, int x, int y, POINT* previous) {
  return SetPair(dc, &Dc::windowExt, kMetaSetWindowExt, x, y, previous);
}
int SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetPair(dc, &Dc::viewportOrg, kMetaSetViewportOrg, x, y, previous);
}
int SetViewportExtEx(HDC dc, int x, int y, POINT* previous) {
  return SetPair(dc, &Dc::viewportExt, kMetaSetViewportExt, x, y, previous);
}

// The reverse of ToDevice, so here the viewport extents are the divisors and the ones that must
// not be 0. With window extent 100 and viewport extent 250, device 25 becomes logical 10. Points
// are changed in place.
int DPtoLP(HDC h, POINT* points, int count) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  const Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr || dc->kind == DcKind::Metafile || points == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    POINT& p = points[i];
    if (dc->mapMode == MM_TEXT || dc->viewportExt.x == 0 || dc->viewportExt.y == 0) {
      p = {p.x - dc->viewportOrg.x + dc->windowOrg.x, p.y - dc->viewportOrg.y + dc->windowOrg.y};
    } else {
      p = {static_cast<std::int32_t>(static_cast<std::int64_t>(p.x - dc->viewportOrg.x) *
                                         dc->windowExt.x / dc->viewportExt.x +
                                     dc->windowOrg.x),
           static_cast<std::int32_t>(static_cast<std::int64_t>(p.y - dc->viewportOrg.y) *
                                         dc->windowExt.y / dc->viewportExt.y +
                                     dc->windowOrg.y)};
    }
  }
  return 1;
}

HDC CreateCompatibleDC(HDC) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc dc = NewDc(t, DcKind::Memory);
  // One white pixel in a two-byte row, so that drawing has a target before a bitmap is selected.
  Bitmap one{1, 1, 2, std::vector<std::uint8_t>(2, 0xFF)};
  dc.ownBitmap = dc.bitmap = Add(t, std::move(one));
  return Add(t, std::move(dc));
}

int DeleteDC(HDC h) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr || h == t.screen) return 0;
  // The context owns its starting bitmap, which goes with it. Other selected objects stay in the
  // table until they are deleted themselves.
  if (dc->ownBitmap != 0) t.objects.erase(dc->ownBitmap);
  t.objects.erase(h);
  return 1;
}

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                     const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || bitsPerPixel != 1) return 0;
  Table& t = T();
  std::lock_guard lock(t.mutex);
  // Rows are padded to 16 bits: a width of 16 takes 2 bytes and a width of 17 takes 4. The
  // caller's bits must have the same layout, as they are copied in one block.
  const int stride = ((width + 15) / 16) * 2;
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  if (TooBig(t, size)) return 0;
  Bitmap bm{width, height, stride, std::vector<std::uint8_t>(size, 0)};
  if (bits != nullptr) std::memcpy(bm.bits.data(), bits, size);
  return Add(t, std::move(bm));
}

// Copies the rows as they are stored, padding included, and at most the bitmap's own size; the
// result is the number of bytes copied.
long GetBitmapBits(HBITMAP h, long size, void* bits) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  const Bitmap* bm = Find<Bitmap>(t, h);
  if (bm == nullptr || bits == nullptr || size <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), bm->bits.size());
  std::memcpy(bits, bm->bits.data(), n);
  return static_cast<long>(n);
}

namespace {

// Each destination pixel takes the source pixel at its place in the source
// rectangle (the same place when the sizes agree).
int CopyRect(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
             int srcWidth, int srcHeight, std::uint32_t rop) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* d = Find<Dc>(t, dst);
  Dc* s = Find<Dc>(t, src);
  if (d == nullptr || s == nullptr || rop != SRCCOPY) return 0;
  Bitmap* to = Target(t, *d);
  Bitmap* from = Target(t, *s);
  if (to == nullptr || from == nullptr) return 0;
  // Only the two corners go through the mapping; width and height count device pixels.
  const POINT d0 = ToDevice(*d, {x, y});
  const POINT s0 = ToDevice(*s, {srcX, srcY});
  // Source and target may be the same bitmap. Reading from a copy keeps overlapping areas from
  // picking up pixels already written.
  const Bitmap copy = *from;
  for (int row = 0; row < height; ++row) {
    // Nearest-pixel scaling, rounded down: 2 source rows stretched to 4 are read as 0, 0, 1, 1,
    // and 4 shrunk to 2 as 0 and 2.
    const int sy = s0.y + static_cast<int>(static_cast<std::int64_t>(row) * srcHeight / height);
    for (int col = 0; col < width; ++col) {
      const int sx = s0.x + static_cast<int>(static_cast<std::int64_t>(col) * srcWidth / width);
      CopyPixel(*to, d0.x + col, d0.y + row, copy, sx, sy);
    }
  }
  return 1;
}

}  // namespace

int BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
           std::uint32_t rop) {
  // Equal sizes make the scaling one to one. A width or height of 0 or less copies nothing and
  // still counts as success, since the loops, and their divisions, never run.
  return CopyRect(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

int StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
               int srcWidth, int srcHeight, std::uint32_t rop) {
  if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
  return CopyRect(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, unsigned usage, void** bits, HANDLE32,
                         std::uint32_t) {
  // Cleared before any check, so a failed call leaves the caller a null pointer.
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The height's range is checked before abs is applied, which has no valid result for the lowest
  // integer.
  if (h.biPlanes != 1 || h.biBitCount != 1 || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide || h.biHeight > kMaxSide) {
    return 0;
  }
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Bitmap bm;
  bm.width = h.biWidth;
  bm.height = std::abs(h.biHeight);
  // A negative height means the top row is stored first.
  bm.topDown = h.biHeight < 0;
  bm.dib = true;
  // Section rows are padded to 32 bits: a width of 33 takes 8 bytes.
  bm.stride = ((bm.width + 31) / 32) * 4;
  const std::size_t size =
      static_cast<std::size_t>(bm.stride) * static_cast<std::size_t>(bm.height);
  if (TooBig(t, size)) return 0;
  bm.bits.assign(size, 0);
  for (int i = 0; i < 2; ++i) {
    const RGBQUAD& q = info->bmiColors[i];
    bm.colors[i] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  const HBITMAP handle = Add(t, std::move(bm));
  // Fetched from the table because the local bitmap has been moved from. The caller reads and
  // writes the pixels through this pointer until the bitmap is deleted; the buffer is never
  // resized.
  if (bits != nullptr) *bits = Find<Bitmap>(t, handle)->bits.data();
  return handle;
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
  Table& t = T();
  std::lock_guard lock(t.mutex);
  const Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr) return 0;
  // The new bitmap follows the one selected in a memory context. Matching a section's colours lets
  // later copies between the two move bits unchanged; a new memory context still holds its plain
  // bitmap and so gives a plain one.
  const Bitmap* held = dc->kind == DcKind::Memory ? Find<Bitmap>(t, dc->bitmap) : nullptr;
  Bitmap bm;
  bm.width = width;
  bm.height = height;
  if (held != nullptr && held->dib) {
    bm.dib = true;
    bm.topDown = held->topDown;
    bm.colors[0] = held->colors[0];
    bm.colors[1] = held->colors[1];
    bm.stride = ((width + 31) / 32) * 4;
  } else {
    bm.stride = ((width + 15) / 16) * 2;
  }
  const std::size_t size = static_cast<std::size_t>(bm.stride) * static_cast<std::size_t>(height);
  if (TooBig(t, size)) return 0;
  bm.bits.assign(size, 0);
  return Add(t, std::move(bm));
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Bitmap* bm = Find<Bitmap>(t, object);
  if (bm == nullptr || out == nullptr || size < static_cast<int>(sizeof(BITMAP))) return 0;
  // The pixel pointer is given for sections only, and the height is positive even when the rows
  // run top first.
  BITMAP info{0, bm->width, bm->height, bm->stride, 1, 1, bm->dib ? bm->bits.data() : nullptr};
  std::memcpy(out, &info, sizeof info);
  return static_cast<int>(sizeof info);
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (palette == nullptr || palette->palNumEntries == 0 || palette->palNumEntries > 256 ||
      palette->palPalEntry == nullptr) {
    return 0;
  }
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Palette p;
  for (int i = 0; i < palette->palNumEntries; ++i) {
    const PALETTEENTRY& e = palette->palPalEntry[i];
    p.entries.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
  }
  return Add(t, std::move(p));
}

HPALETTE SelectPalette(HDC h, HPALETTE palette, int) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr || (palette != 0 && Find<Palette>(t, palette) == nullptr)) return 0;
  // A palette of 0 deselects. The result is also 0 when none was selected before, so it does not
  // by itself mean failure.
  return std::exchange(dc->palette, palette);
}

unsigned RealizePalette(HDC h) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  const Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr) return 0;
  const Palette* p = Find<Palette>(t, dc->palette);
  // Gives the number of entries in the selected palette and changes nothing; drawing here does not
  // consult palettes.
  return p == nullptr ? 0 : static_cast<unsigned>(p->entries.size());
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID) return 0;
  Table& t = T();
  std::lock_guard lock(t.mutex);
  return Add(t, Pen{style, std::max(width, 0), color});
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  return Add(t, Brush{color});
}

// Numbers in range that have no stock object here give 0, just like numbers out of range.
HGDIOBJ GetStockObject(int which) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  MakeStock(t);
  if (which < 0 || which >= 8) return 0;
  return t.stock[which];
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr) return 0;
  HGDIOBJ none = 0;
  HGDIOBJ* slot = &none;
  // The object's kind picks the slot it replaces. Bitmaps fit only memory contexts, and palettes
  // are refused because they have SelectPalette.
  if (Find<Pen>(t, object) != nullptr) {
    slot = &dc->pen;
  } else if (Find<Brush>(t, object) != nullptr) {
    slot = &dc->brush;
  } else if (Find<Bitmap>(t, object) != nullptr && dc->kind == DcKind::Memory) {
    slot = &dc->bitmap;
  } else {
    return 0;
  }
  const HGDIOBJ previous = *slot;
  *slot = object;
  if (dc->kind == DcKind::Metafile) {
    // MetaIndex runs before Record does, so a new object's creation is written ahead of its
    // selection.
    Record(*dc, kMetaSelectObject, {W(MetaIndex(t, *dc, object))});
  }
  return previous;
}

int DeleteObject(HGDIOBJ object) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  // Deleting a stock object reports success but leaves it in place, since contexts fall back on
  // it.
  if (IsStock(t, object)) return 1;
  auto it = t.objects.find(object);
  if (it == t.objects.end()) return 0;
  // Contexts, metafiles and global blocks have their own calls to free them and are refused here.
  if (!std::holds_alternative<Pen>(it->second) && !std::holds_alternative<Brush>(it->second) &&
      !std::holds_alternative<Bitmap>(it->second) && !std::holds_alternative<Palette>(it->second)) {
    return 0;
  }
  for (auto& [handle, value] : t.objects) {
    Dc* dc = std::get_if<Dc>(&value);
    if (dc == nullptr) continue;
    if (dc->kind == DcKind::Metafile) {
      auto found = dc->objectIndex.find(object);
      if (found != dc->objectIndex.end()) {
        // Each open metafile that used the object records its deletion and frees the slot, which
        // MetaIndex may then give to another object.
        Record(*dc, kMetaDeleteObject, {W(found->second)});
        dc->objectIndex.erase(found);
      }
    }
    // A context keeps drawing with the stock objects after its own go.
    if (dc->pen == object) dc->pen = t.stock[BLACK_PEN];
    if (dc->brush == object) dc->brush = t.stock[WHITE_BRUSH];
    // The context returns to its starting bitmap, so it still has something to draw on.
    if (dc->bitmap == object) dc->bitmap = dc->ownBitmap;
    if (dc->palette == object) dc->palette = 0;
  }
  t.objects.erase(object);
  return 1;
}

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* dc = Find<Dc>(t, h);
  const Brush* b = Find<Brush>(t, brush);
  if (dc == nullptr || b == nullptr || rect == nullptr) return 0;
  if (dc->kind == DcKind::Metafile) {
    // Logical coordinates are recorded unmapped; the recorded mapping calls apply to them at
    // playback.
    MetaPatBlt(t, *dc, brush, rect->left, rect->top, rect->right - rect->left,
               rect->bottom - rect->top);
    return 1;
  }
  Bitmap* bm = Target(t, *dc);
  if (bm == nullptr) return 1;  // the screen keeps no pixels
  const POINT a = ToDevice(*dc, {rect->left, rect->top});
  const POINT c = ToDevice(*dc, {rect->right, rect->bottom});
  // Extents of opposite sign swap the corners. With a vertical scale of -1 and viewport origin 50,
  // top 10 and bottom 20 map to 40 and 30, which FillDevice would leave blank unless sorted.
  FillDevice(*bm, std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x),
             std::max(a.y, c.y), IsWhite(b->color));
  return 1;
}

int FrameRect(HDC h, const RECT* rect, HBRUSH brush) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* dc = Find<Dc>(t, h);
  const Brush* b = Find<Brush>(t, brush);
  if (dc == nullptr || b == nullptr || rect == nullptr) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  if (dc->kind == DcKind::Metafile) {
    const int w = rect->right - rect->left, hgt = rect->bottom - rect->top;
    // The frame is four strips lying inside the rectangle, each one logical unit thick in a
    // metafile; in a bitmap they are one device pixel thick whatever the scale.
    MetaPatBlt(t, *dc, brush, rect->left, rect->top, w, 1);
    MetaPatBlt(t, *dc, brush, rect->left, rect->bottom - 1, w, 1);
    MetaPatBlt(t, *dc, brush, rect->left, rect->top, 1, hgt);
    MetaPatBlt(t, *dc, brush, rect->right - 1, rect->top, 1, hgt);
    return 1;
  }
  Bitmap* bm = Target(t, *dc);
  if (bm == nullptr) return 1;
  const POINT a = ToDevice(*dc, {rect->left, rect->top});
  const POINT c = ToDevice(*dc, {rect->right, rect->bottom});
  const bool white = IsWhite(b->color);
  FillDevice(*bm, a.x, a.y, c.x, a.y + 1, white);
  FillDevice(*bm, a.x, c.y - 1, c.x, c.y, white);
  FillDevice(*bm, a.x, a.y, a.x + 1, c.y, white);
  FillDevice(*bm, c.x - 1, a.y, c.x, c.y, white);
  return 1;
}

int Polyline(HDC h, const POINT* points, int count) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr || points == nullptr || count < 2) return 0;
  if (dc->kind == DcKind::Metafile) {
    // The number of points varies, and Record takes only a fixed list, so the record is built here
    // in the same layout. Each x comes before its y; three points make 7 parameters and 10 words.
    std::vector<std::uint16_t> params{W(count)};
    for (int i = 0; i < count; ++i) {
      params.push_back(W(points[i].x));
      params.push_back(W(points[i].y));
    }
    const std::uint32_t words = 3 + static_cast<std::uint32_t>(params.size());
    dc->records.push_back(static_cast<std::uint16_t>(words & 0xFFFF));
    dc->records.push_back(static_cast<std::uint16_t>(words >> 16));
    dc->records.push_back(kMetaPolyline);
    dc->records.insert(dc->records.end(), params.begin(), params.end());
    dc->maxRecord = std::max(dc->maxRecord, words);
    return 1;
  }
  Bitmap* bm = Target(t, *dc);
  const Pen* pen = Find<Pen>(t, dc->pen);
  if (bm == nullptr || pen == nullptr) return 1;
  // Widths 0 and 1 both give the thin line, so a pen of width 0 stays one pixel wide at any scale.
  const int width = PenWidthToDevice(*dc, pen->width);
  const bool white = IsWhite(pen->color);
  for (int i = 1; i < count; ++i) {
    const POINT a = ToDevice(*dc, points[i - 1]);
    const POINT b = ToDevice(*dc, points[i]);
    if (width <= 1) {
      ThinLine(*bm, a, b, white);
    } else {
      WideLine(*bm, a, b, width, white);
    }
  }
  return 1;
}

HDC CreateMetaFileA(const char* fileName) {
  // Metafiles are kept in memory only, so a request for one on disk fails.
  if (fileName != nullptr) return 0;
  Table& t = T();
  std::lock_guard lock(t.mutex);
  return Add(t, NewDc(t, DcKind::Metafile));
}

HMETAFILE CloseMetaFile(HDC h) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Dc* dc = Find<Dc>(t, h);
  if (dc == nullptr || dc->kind != DcKind::Metafile) return 0;
  // The closing record has function 0 and no parameters. It must go in before the totals are
  // taken, as it counts toward them.
  Record(*dc, 0x0000, {});
  // Sizes are in 16-bit words and include the 9-word header. A metafile with no drawing has 9 + 3
  // = 12 words, or 24 bytes.
  const std::uint32_t total = 9 + static_cast<std::uint32_t>(dc->records.size());
  std::vector<std::uint16_t> words = {1, 9, 0x0300, W(total & 0xFFFF), W(total >> 16),
                                      W(dc->tableSize), W(dc->maxRecord & 0xFFFF),
                                      W(dc->maxRecord >> 16), 0};
  words.insert(words.end(), dc->records.begin(), dc->records.end());
  Metafile mf;
  for (std::uint16_t w : words) {
    // Low byte first, whatever the byte order of the machine.
    mf.bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    mf.bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  // Closing uses up the context: its handle is dead from here on, and the result has a handle of
  // its own.
  t.objects.erase(h);
  return Add(t, std::move(mf));
}

unsigned GetMetaFileBitsEx(HMETAFILE h, unsigned size, void* data) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  const Metafile* mf = Find<Metafile>(t, h);
  if (mf == nullptr) return 0;
  // Without a buffer the call gives the size needed, so a caller can ask first and fetch
  // afterwards; a buffer that is too small receives only the first bytes.
  if (data == nullptr) return static_cast<unsigned>(mf->bytes.size());
  const std::size_t n = std::min<std::size_t>(size, mf->bytes.size());
  std::memcpy(data, mf->bytes.data(), n);
  return static_cast<unsigned>(n);
}

int DeleteMetaFile(HMETAFILE h) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  if (Find<Metafile>(t, h) == nullptr) return 0;
  t.objects.erase(h);
  return 1;
}

HGLOBAL GlobalAlloc(unsigned, std::size_t bytes) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  // The flags are ignored. A block starts zeroed and may have size 0.
  if (TooBig(t, bytes)) return 0;
  return Add(t, Global{std::vector<std::uint8_t>(bytes, 0), 0});
}

void* GlobalLock(HGLOBAL h) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Global* g = Find<Global>(t, h);
  if (g == nullptr) return nullptr;
  // Locks are counted, but the address does not depend on them: the buffer is never resized and
  // stays put until GlobalFree.
  ++g->locks;
  // A block of size 0 has no data to point to, so it lends this shared byte and a successful lock
  // is never null.
  static std::uint8_t empty = 0;
  return g->data.empty() ? &empty : g->data.data();
}

int GlobalUnlock(HGLOBAL h) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Global* g = Find<Global>(t, h);
  if (g == nullptr || g->locks == 0) return 0;
  // Gives the locks still held, so 0 means either that the last one was released or that there was
  // none to release.
  return --g->locks;
}

std::size_t GlobalSize(HGLOBAL h) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  const Global* g = Find<Global>(t, h);
  return g == nullptr ? 0 : g->data.size();
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  // The result is reversed from most calls here: the handle comes back on failure and 0 on
  // success. Locks still held do not prevent the release.
  if (Find<Global>(t, h) == nullptr) return h;
  t.objects.erase(h);
  return 0;
}

std::size_t SetGlobalAllocLimit(std::size_t bytes) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  // Returns the previous limit so that a caller can restore it; objects already made are not
  // affected.
  return std::exchange(t.allocLimit, bytes);
}

}  // namespace vx::gdi
