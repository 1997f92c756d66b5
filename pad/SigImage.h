// The signature object of the pad bridge: a signature kept as a list of
// packed pen points with its extents, physical resolutions, scales and pen,
// its editing and geometry operations, and the three decoders for the point
// formats a pad script delivers.
//
// Exports `SigPoint`, `SigImage` and the operations below. Coordinates are
// pad points, x to the right and y downwards; a stroke is a move point
// followed by line points. Points live in one contiguous block owned by the
// signature, which grows in steps of 64 points. Every operation given no
// signature returns 0 (or does nothing).
//
// The compressed decoder keeps its state process-wide, as the pad's data
// stream is one continuous conversation: each `DecodeCompressed` call
// restarts the frame position, while the accumulated position is kept
// until the stream sets an absolute one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::pad {

// One point: x in bits 0 to 14 and y in bits 16 to 30 (both signed 15-bit),
// bit 31 set for a line point, clear for a move point.
using SigPoint = std::uint32_t;

inline constexpr std::uint32_t kSigResampled = 0x10;

struct SigImage {
  char marker[4];            // "SIG" and a zero byte
  std::uint32_t flags;       // kSigResampled
  std::int32_t width;        // 0: measured from the points
  std::int32_t height;
  std::int32_t horizontalResolution;  // points per inch
  std::int32_t verticalResolution;
  std::int32_t xScaleNumerator;
  std::int32_t xScaleDenominator;
  std::int32_t yScaleNumerator;
  std::int32_t yScaleDenominator;
  std::uint32_t capacity;
  std::uint32_t count;
  std::uint32_t inkColor;    // RGB, red in the low byte; 0xFFFFFFFF = black
  std::int32_t penWidth;     // thousandths of an inch; 0 or less = thinnest
  std::uint32_t backColor;   // 0xFFFFFFFF = no background
  SigPoint* points;
};

// A new, empty signature; a 0 argument takes 1024, 1024, 279 and 455
// respectively. Returns null when memory is exhausted.
SigImage* CreateSignature(std::int32_t width, std::int32_t height,
                          std::int32_t horizontalResolution,
                          std::int32_t verticalResolution);
// Frees the signature and its points; null is ignored.
void DestroySignature(SigImage* sig);
// A new signature with the same fields and points; null on failure.
SigImage* CopySignature(const SigImage* sig);
// Removes every point; the storage shrinks back to the first 64-point step.
int ClearSignature(SigImage* sig);

// Appends a point: an exact repeat of the last point adds nothing, and a move
// point after a move point replaces it. Returns 0 when storage cannot grow.
int AddPoint(SigImage* sig, int x, int y, int line);
// Removes up to `number` points from `first`; returns how many went.
std::uint32_t RemovePoints(SigImage* sig, std::uint32_t first, std::uint32_t number);
// The point at `index`; 0 at or after the end.
int GetPoint(const SigImage* sig, std::uint32_t index, int* x, int* y, int* line);
std::uint32_t PointCount(const SigImage* sig);
// Line points that follow a move point.
std::uint32_t StrokeCount(const SigImage* sig);

// The extent field, or when it is 0 the span of the points with the origin
// inside it; either multiplied by the axis scale.
std::int32_t SignatureWidth(const SigImage* sig);
std::int32_t SignatureHeight(const SigImage* sig);
std::int32_t HorizontalResolution(const SigImage* sig);
std::int32_t VerticalResolution(const SigImage* sig);
// Each returns the value it replaced.
std::int32_t SetPenWidth(SigImage* sig, std::int32_t width);
std::uint32_t SetInkColor(SigImage* sig, std::uint32_t color);
std::uint32_t SetBackColor(SigImage* sig, std::uint32_t color);

// The scaled bounding box of the points; 0 for an empty list.
int GetBounds(const SigImage* sig, int* minX, int* minY, int* maxX, int* maxY);
int TranslateSignature(SigImage* sig, int dx, int dy);
// Moves the points to start at (0, 0) and sets the extents to their box.
int CropSignature(SigImage* sig);
// Drops repeats and runs of move points; returns the number removed.
std::uint32_t SimplifySignature(SigImage* sig);
int ResampleSignature(SigImage* sig, std::int32_t horizontalResolution,
                      std::int32_t verticalResolution);
int SetExtentsAndResolution(SigImage* sig, std::int32_t width, std::int32_t height,
                            std::int32_t horizontalResolution,
                            std::int32_t verticalResolution);

// GetScale and SetScale return 1 when either axis is scaled (numerator and
// denominator differ); SetScale replaces only the non-zero values.
int GetScale(const SigImage* sig, std::int32_t* xNumerator, std::int32_t* xDenominator,
             std::int32_t* yNumerator, std::int32_t* yDenominator);
int SetScale(SigImage* sig, std::int32_t xNumerator, std::int32_t xDenominator,
             std::int32_t yNumerator, std::int32_t yDenominator);
int ResetScale(SigImage* sig);
// Scales so that the signature fills the box without distorting its
// physical proportions; 0 when the box or the measured signature is empty.
int FitScaleToSize(SigImage* sig, std::int32_t width, std::int32_t height);
// Maps each measured extent onto the target independently.
int ScaleToSize(SigImage* sig, std::int32_t width, std::int32_t height);
// Bakes the scales into the points and extents; 0 when nothing is scaled.
int ApplyScale(SigImage* sig);

// Records of 5 bytes (10-bit x and y, times 4; bit 4 of the first byte is
// the pen). Clears the signature first.
void DecodePoints5(SigImage* sig, const std::uint8_t* bytes, std::size_t count);
// Records of 8 bytes (16-bit x at 0 and y at 4; a value above 32767 lifts
// the pen after its point).
void DecodePoints8(SigImage* sig, const std::uint8_t* bytes, std::size_t count);
// The pad's compressed stream of relative steps.
void DecodeCompressed(SigImage* sig, const std::uint8_t* bytes, std::size_t count);

}  // namespace vx::pad
