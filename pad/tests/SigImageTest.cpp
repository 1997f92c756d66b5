// The signature object: point list rules, geometry and the three decoders,
// each decoder driven by a table of byte fixtures.
#include "pad/SigImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vx::pad {
namespace {

// Hands release to DestroySignature, because a signature comes from CreateSignature or
// CopySignature and not from new. unique_ptr skips the deleter for a null pointer, so a failed
// creation can be held as well.
struct SigDeleter {
  void operator()(SigImage* sig) const { DestroySignature(sig); }
};
using SigPtr = std::unique_ptr<SigImage, SigDeleter>;

// A zero argument reaches CreateSignature unchanged and picks its default there. A test that needs
// a stored extent or resolution of zero must therefore write the field after creation.
SigPtr NewSig(std::int32_t width = 0, std::int32_t height = 0, std::int32_t hres = 0,
              std::int32_t vres = 0) {
  return SigPtr(CreateSignature(width, height, hres, vres));
}

// The defaulted equality compares x, y and line, so comparing two vectors checks order and pen
// state along with position.
struct Pt {
  int x, y, line;
  bool operator==(const Pt&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup when it prints a mismatch, so it has
// to stay in the namespace of Pt.
std::ostream& operator<<(std::ostream& os, const Pt& p) {
  return os << "(" << p.x << ", " << p.y << (p.line ? ", line)" : ", move)");
}

// Reads back through PointCount and GetPoint instead of the packed storage, so expected values are
// signed coordinates with a separate line flag.
std::vector<Pt> PointsOf(const SigImage* sig) {
  std::vector<Pt> out;
  for (std::uint32_t i = 0; i < PointCount(sig); ++i) {
    Pt p{};
    GetPoint(sig, i, &p.x, &p.y, &p.line);
    out.push_back(p);
  }
  return out;
}

void AddAll(SigImage* sig, const std::vector<Pt>& pts) {
  // A fatal assertion needs a void function and returns only from this helper: the calling test
  // goes on with the points added so far. AddPoint must answer 1 even when the point merges with
  // the one before it, as the repeat rows below rely on.
  for (const Pt& p : pts) ASSERT_EQ(AddPoint(sig, p.x, p.y, p.line), 1);
}

TEST(SigImageTest, CreateTakesDefaultsForZeroArguments) {
  SigPtr sig = NewSig();
  ASSERT_NE(sig, nullptr);
  // The conversion to std::string makes this compare characters rather than addresses.
  EXPECT_EQ(std::string(sig->marker), "SIG");
  EXPECT_EQ(sig->width, 1024);
  EXPECT_EQ(sig->height, 1024);
  EXPECT_EQ(HorizontalResolution(sig.get()), 279);
  EXPECT_EQ(VerticalResolution(sig.get()), 455);
  EXPECT_EQ(sig->penWidth, -1);
  EXPECT_EQ(sig->inkColor, 0xFFFFFFFFu);
  EXPECT_EQ(sig->backColor, 0xFFFFFFFFu);
  // GetScale accepts null for each output and answers 0 while no scale is set. Later tests use the
  // same call to check that a scale is gone.
  EXPECT_EQ(GetScale(sig.get(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(sig->capacity, 63u);
}

TEST(SigImageTest, AddPointKeepsOneOfRepeatsAndTheLastOfConsecutiveMoves) {
  struct Row {
    const char* id;
    std::vector<Pt> added;
    std::vector<Pt> kept;
  };
  // Coordinates hold 15 bits with sign, from -16384 to 16383, so 16384 reads back as -16384. A
  // move replaces a move just before it, but a line point on the same spot as a move is kept,
  // since the pen flag differs.
  const Row rows[] = {
      {"line-twice", {{5, 5, 1}, {5, 5, 1}}, {{5, 5, 1}}},
      {"two-moves", {{1, 2, 0}, {3, 4, 0}}, {{3, 4, 0}}},
      {"move-then-line-same-place", {{5, 5, 0}, {5, 5, 1}}, {{5, 5, 0}, {5, 5, 1}}},
      {"negative-kept-to-15-bits", {{-3, -16384, 0}}, {{-3, -16384, 0}}},
      {"wraps-at-15-bits", {{16384, 0, 0}}, {{-16384, 0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = NewSig();
    AddAll(sig.get(), row.added);
    EXPECT_EQ(PointsOf(sig.get()), row.kept);
  }
}

TEST(SigImageTest, StorageGrowsInStepsOf64Points) {
  struct Row {
    const char* id;
    int points;
    std::uint32_t capacity;
  };
  // The first block has room for 63 points and each growth adds 64. Point 64 therefore brings 127,
  // and point 128, one more than 127, brings 191.
  const Row rows[] = {{"one", 1, 63}, {"63", 63, 63}, {"64", 64, 127}, {"128", 128, 191}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = NewSig();
    // Each point differs from the one before, so none merges and the count equals the number of
    // calls.
    for (int i = 0; i < row.points; ++i) ASSERT_EQ(AddPoint(sig.get(), i, i, 1), 1);
    EXPECT_EQ(PointCount(sig.get()), static_cast<std::uint32_t>(row.points));
    EXPECT_EQ(sig->capacity, row.capacity);
  }
  SigPtr sig = NewSig();
  for (int i = 0; i < 200; ++i) AddPoint(sig.get(), i, 0, 1);
  EXPECT_EQ(ClearSignature(sig.get()), 1);
  EXPECT_EQ(PointCount(sig.get()), 0u);
  // Clearing gives back the grown storage too: 200 points need more than 191 places, yet the
  // capacity is 63 again.
  EXPECT_EQ(sig->capacity, 63u);
}

TEST(SigImageTest, RemoveAndGetPointStopAtTheEnd) {
  SigPtr sig = NewSig();
  AddAll(sig.get(), {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}});
  // Index 4 is one past the last of four points, so nothing is removed.
  EXPECT_EQ(RemovePoints(sig.get(), 4, 1), 0u);
  EXPECT_EQ(RemovePoints(sig.get(), 1, 1), 1u);
  EXPECT_EQ(PointsOf(sig.get()), (std::vector<Pt>{{0, 0, 0}, {2, 2, 1}, {3, 3, 1}}));
  // Three points are left and removal starts at index 1, so a request for 99 is cut to the 2 that
  // exist.
  EXPECT_EQ(RemovePoints(sig.get(), 1, 99), 2u);
  EXPECT_EQ(PointCount(sig.get()), 1u);
  // The starting value shows that a refused GetPoint leaves its outputs alone.
  int x = -1;
  EXPECT_EQ(GetPoint(sig.get(), 1, &x, nullptr, nullptr), 0);
  EXPECT_EQ(x, -1);
}

TEST(SigImageTest, StrokeCountCountsLinePointsAfterAMove) {
  SigPtr sig = NewSig();
  AddAll(sig.get(), {{0, 0, 1}});
  // A line point with no move before it starts no stroke.
  EXPECT_EQ(StrokeCount(sig.get()), 0u);
  // These join the point already there. Strokes are counted at (2, 0) and (5, 0), the line points
  // right after a move; (3, 0) only continues the first one.
  AddAll(sig.get(), {{1, 0, 0}, {2, 0, 1}, {3, 0, 1}, {4, 0, 0}, {5, 0, 1}});
  EXPECT_EQ(StrokeCount(sig.get()), 2u);
}

TEST(SigImageTest, MeasuredWidthKeepsTheOriginInsideAndFollowsTheScale) {
  SigPtr sig = NewSig();
  // With stored extents of zero the size is measured from the points. Passing zeros to NewSig
  // would have stored 1024 instead.
  sig->width = 0;
  sig->height = 0;
  AddAll(sig.get(), {{100, -20, 0}, {150, 30, 1}, {200, 40, 1}});
  // The origin counts as part of the area: x runs from 0 to 200 although the smallest point is
  // 100, and y runs from -20 to 40, which gives 60.
  EXPECT_EQ(SignatureWidth(sig.get()), 200);
  EXPECT_EQ(SignatureHeight(sig.get()), 60);
  EXPECT_EQ(SetScale(sig.get(), 1, 2, 0, 0), 1);
  EXPECT_EQ(SignatureWidth(sig.get()), 100);
  int minX, minY, maxX, maxY;
  // Unlike the measured width, the bounds leave the origin out but still follow the scale: 100 and
  // 200 are halved to 50 and 100, while y has no scale yet.
  ASSERT_EQ(GetBounds(sig.get(), &minX, &minY, &maxX, &maxY), 1);
  EXPECT_EQ(minX, 50);
  EXPECT_EQ(maxX, 100);
  EXPECT_EQ(minY, -20);
  EXPECT_EQ(maxY, 40);
  SetScale(sig.get(), 0, 0, 3, 0);
  // 60 times 3 is 180, so the zero denominator passed above works as a divisor of 1.
  EXPECT_EQ(SignatureHeight(sig.get()), 180);
  // Written to the field directly, as SetScale does not leave a zero divisor in effect. The width
  // must then come out as 0 without a division.
  sig->xScaleDenominator = 0;
  EXPECT_EQ(SignatureWidth(sig.get()), 0);
  // A nonzero stored width takes precedence over the points, which reach only to 200.
  sig->width = 300;
  ResetScale(sig.get());
  EXPECT_EQ(SignatureWidth(sig.get()), 300);
}

TEST(SigImageTest, CropMovesThePointsToTheOriginAndSetsTheirBox) {
  SigPtr sig = NewSig();
  AddAll(sig.get(), {{100, 50, 0}, {200, 80, 1}, {150, 60, 1}});
  // The scale is set to show that cropping works on unscaled coordinates and leaves the fractions
  // as they were.
  SetScale(sig.get(), 2, 1, 1, 3);
  ASSERT_EQ(CropSignature(sig.get()), 1);
  // The smallest x and y, 100 and 50, are subtracted from each point. The extents are the largest
  // remaining coordinates plus one, 100 + 1 and 30 + 1, because both edges belong to the box.
  EXPECT_EQ(PointsOf(sig.get()), (std::vector<Pt>{{0, 0, 0}, {100, 30, 1}, {50, 10, 1}}));
  EXPECT_EQ(sig->width, 101);
  EXPECT_EQ(sig->height, 31);
  std::int32_t xn, xd, yn, yd;
  EXPECT_EQ(GetScale(sig.get(), &xn, &xd, &yn, &yd), 1);
  EXPECT_EQ((std::vector<int>{xn, xd, yn, yd}), (std::vector<int>{2, 1, 1, 3}));
  SigPtr empty = NewSig();
  EXPECT_EQ(CropSignature(empty.get()), 0);
}

TEST(SigImageTest, SimplifyDropsRepeatsAndMoveRuns) {
  SigPtr sig = NewSig();
  // Written straight into the storage: AddPoint would already refuse these.
  const SigPoint raw[] = {0x80000000u | 1, 2, 3, 0x80000000u | 4, 0x80000000u | 4, 5};
  for (SigPoint p : raw) sig->points[sig->count++] = p;
  EXPECT_EQ(SimplifySignature(sig.get()), 3u);
  // Of the moves 2 and 3 the last stays, the second line to 4 goes as a repeat, and the line point
  // at the very start goes as well.
  EXPECT_EQ(PointsOf(sig.get()), (std::vector<Pt>{{3, 0, 0}, {4, 0, 1}, {5, 0, 0}}));
}

TEST(SigImageTest, ResampleRescalesPointsAndRoundsExtentsUp) {
  // Resampling to 30 by 100 multiplies x by 30/100 and y by 100/455. Point coordinates round down:
  // 15 gives 4.5 and becomes 4, 91 gives 20.
  SigPtr sig = NewSig(1000, 455, 100, 455);
  AddAll(sig.get(), {{10, 91, 0}, {15, 455, 1}, {16, 455, 1}});
  ASSERT_EQ(ResampleSignature(sig.get(), 30, 100), 1);
  // 15 and 16 both fall on 4: the repeat goes.
  EXPECT_EQ(PointsOf(sig.get()), (std::vector<Pt>{{3, 20, 0}, {4, 100, 1}}));
  EXPECT_EQ(sig->width, 300);
  EXPECT_EQ(sig->height, 100);
  EXPECT_EQ(sig->flags, kSigResampled);
  SigPtr empty = NewSig(7, 7, 3, 3);
  ResampleSignature(empty.get(), 2, 2);
  // Extents round up: 7 * 2 / 3 is 4.67 and becomes 5. With no points to move, the resampled flag
  // stays clear.
  EXPECT_EQ(empty->width, 5);
  EXPECT_EQ(empty->flags, 0u);
}

TEST(SigImageTest, SetExtentsAndResolutionAppliesOnlyNonZeroArguments) {
  SigPtr sig = NewSig(500, 400, 100, 200);
  AddAll(sig.get(), {{10, 20, 0}, {20, 40, 1}});
  // Halving the horizontal resolution halves each x, but the width stays 500, where
  // ResampleSignature would rescale it. The new height is only stored and does not move y.
  ASSERT_EQ(SetExtentsAndResolution(sig.get(), 0, 90, 50, 0), 1);
  EXPECT_EQ(sig->width, 500);
  EXPECT_EQ(sig->height, 90);
  EXPECT_EQ(HorizontalResolution(sig.get()), 50);
  EXPECT_EQ(VerticalResolution(sig.get()), 200);
  EXPECT_EQ(PointsOf(sig.get()), (std::vector<Pt>{{5, 20, 0}, {10, 40, 1}}));
  EXPECT_EQ(sig->flags, kSigResampled);
}

TEST(SigImageTest, ScalingOperations) {
  SigPtr sig = NewSig(200, 100, 100, 100);
  AddAll(sig.get(), {{0, 0, 0}, {200, 100, 1}});
  // The scale is kept as target over extent without reducing: 100/200 across and 300/100 down.
  // Points stay as they are until ApplyScale.
  ASSERT_EQ(ScaleToSize(sig.get(), 100, 300), 1);
  std::int32_t xn, xd, yn, yd;
  GetScale(sig.get(), &xn, &xd, &yn, &yd);
  EXPECT_EQ((std::vector<int>{xn, xd, yn, yd}), (std::vector<int>{100, 200, 300, 100}));
  ASSERT_EQ(ApplyScale(sig.get()), 1);
  EXPECT_EQ(PointsOf(sig.get()), (std::vector<Pt>{{0, 0, 0}, {100, 300, 1}}));
  EXPECT_EQ(sig->width, 100);
  EXPECT_EQ(sig->height, 300);
  EXPECT_EQ(GetScale(sig.get(), nullptr, nullptr, nullptr, nullptr), 0);
  // ApplyScale worked the fractions into points and extents and then dropped them, so a second
  // call finds no scale and answers 0.
  EXPECT_EQ(ApplyScale(sig.get()), 0);

  // 100 x 300 points at 100 per inch into a 50 x 50 box: the height binds.
  ASSERT_EQ(FitScaleToSize(sig.get(), 50, 50), 1);
  GetScale(sig.get(), &xn, &xd, &yn, &yd);
  EXPECT_EQ((std::vector<int>{xn, xd, yn, yd}), (std::vector<int>{50, 300, 50, 300}));
  EXPECT_EQ(FitScaleToSize(sig.get(), 0, 50), 0);
}

TEST(SigImageTest, CopyKeepsFieldsAndPoints) {
  SigPtr sig = NewSig(10, 20, 30, 40);
  AddAll(sig.get(), {{1, 2, 0}, {3, 4, 1}});
  SetPenWidth(sig.get(), 8);
  // The setter answers the value it replaces, here the default colour. SetPenWidth does the same
  // at the end of this test.
  EXPECT_EQ(SetInkColor(sig.get(), 0xFF), 0xFFFFFFFFu);
  SigPtr copy(CopySignature(sig.get()));
  ASSERT_NE(copy, nullptr);
  // The copy needs storage of its own, as each SigPtr destroys its signature separately.
  EXPECT_NE(copy->points, sig->points);
  EXPECT_EQ(PointsOf(copy.get()), PointsOf(sig.get()));
  EXPECT_EQ(copy->penWidth, 8);
  EXPECT_EQ(copy->inkColor, 0xFFu);
  EXPECT_EQ(SetPenWidth(copy.get(), 1), 8);
}

TEST(SigImageTest, OperationsWithoutASignatureAnswerZero) {
  EXPECT_EQ(AddPoint(nullptr, 1, 1, 1), 0);
  EXPECT_EQ(PointCount(nullptr), 0u);
  EXPECT_EQ(SignatureWidth(nullptr), 0);
  EXPECT_EQ(CropSignature(nullptr), 0);
  EXPECT_EQ(CopySignature(nullptr), nullptr);
  // These two calls return nothing to compare; the test is that they come back at all.
  DestroySignature(nullptr);
  DecodeCompressed(nullptr, nullptr, 0);
}

struct DecodeRow {
  const char* id;
  std::vector<std::uint8_t> bytes;
  std::vector<Pt> points;
};

// Coordinates are 4 * (high * 128 + low), so low 5 with high 1 gives 4 * 133 = 532, and high byte
// 0x38 with low 0x7F gives x = 4 * 1023. The first record only sets the pen state. A record with
// the pen up or outside the extent adds nothing, and the next pen-down record becomes a move.
TEST(SigImageTest, DecodePoints5) {
  // Record: pen byte, x and y high bits, x low 7 bits, y low 7 bits, unused.
  const DecodeRow rows[] = {
      {"first-record-never-adds",
       {0x10, 0x00, 1, 2, 0, 0x10, 0x00, 3, 4, 0, 0x10, 0x09, 5, 6, 0},
       {{12, 16, 1}, {20 + 512, 24 + 512, 1}}},
      {"pen-up-then-down-starts-a-stroke",
       {0x10, 0, 1, 1, 0, 0x00, 0, 2, 2, 0, 0x10, 0, 3, 3, 0, 0x10, 0, 4, 4, 0},
       {{12, 12, 0}, {16, 16, 1}}},
      {"outside-the-extent-lifts-the-pen",
       // x = 1023 * 4 is beyond the default width of 1024
       {0x10, 0, 1, 1, 0, 0x10, 0x38, 0x7F, 1, 0, 0x10, 0, 5, 5, 0},
       {{20, 20, 0}}},
      {"remainder-ignored", {0x10, 0, 1, 1, 0, 0x10, 0, 2, 2}, {}},
  };
  for (const DecodeRow& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = NewSig();
    AddPoint(sig.get(), 999, 999, 0);  // cleared by the decoder
    DecodePoints5(sig.get(), row.bytes.data(), row.bytes.size());
    EXPECT_EQ(PointsOf(sig.get()), row.points);
  }
}

// Packs each pair as an 8-byte record, x in bytes 0 and 1 and y in bytes 4 and 5, low byte first.
// The 0xEE filler would show up in the points if the decoder read the other four bytes.
std::vector<std::uint8_t> Records8(const std::vector<std::pair<int, int>>& xy) {
  std::vector<std::uint8_t> out;
  for (auto [x, y] : xy) {
    const std::uint8_t r[8] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8),
                               0xEE, 0xEE, static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(y >> 8), 0xEE, 0xEE};
    out.insert(out.end(), r, r + 8);
  }
  return out;
}

// The last record is left unread unless it is the only one, which is why some rows end in {0, 0}.
// 65536 - 30 is -30 in 16 bits: the point lands at x = 30 and still ends its stroke, and the next
// record is a move. The record at 16384 adds no point, and the one after it is a line point.
TEST(SigImageTest, DecodePoints8) {
  const DecodeRow rows[] = {
      {"last-record-never-read", Records8({{10, 20}, {30, 40}, {50, 60}}),
       {{10, 20, 0}, {30, 40, 1}}},
      {"first-record-of-one-is-read", Records8({{10, 20}}), {{10, 20, 0}}},
      {"pen-up-mark-starts-a-stroke-after-it",
       Records8({{10, 20}, {65536 - 30, 40}, {50, 60}, {70, 80}, {0, 0}}),
       {{10, 20, 0}, {30, 40, 1}, {50, 60, 0}, {70, 80, 1}}},
      {"repeat-of-the-last-point-adds-nothing",
       Records8({{16384, 16384}, {5, 5}, {5, 5}, {6, 6}, {0, 0}}), {{5, 5, 1}, {6, 6, 1}}},
      {"shorter-than-one-record", {1, 2, 3, 4, 5, 6, 7}, {}},
  };
  for (const DecodeRow& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = NewSig();
    DecodePoints8(sig.get(), row.bytes.data(), row.bytes.size());
    EXPECT_EQ(PointsOf(sig.get()), row.points);
  }
}

// The compressed decoder's state is the process's: a stream that ends with
// the pen up leaves the next one starting clean.
void LiftCompressedPen() {
  // Any point the header adds while an earlier pen is still down goes into this throwaway
  // signature. The last byte, 0x00, stands where the other streams have 0xA0 and lifts the pen.
  SigPtr scratch = NewSig();
  const std::uint8_t lift[] = {0x11, 0x44, 0xF2, 0x00};
  DecodeCompressed(scratch.get(), lift, sizeof lift);
}

TEST(SigImageTest, DecodeCompressed) {
  // Dx 68 and Dy 114 map the accumulators back to pad units: X × 273 / 68.
  auto at = [](int X, int Y, int line) {
    // The division truncates before the factor 4, so the order matters: 100 * 273 / 68 is 401 and
    // gives 1604, while multiplying by 4 first would give 1605.
    return Pt{4 * (X * 273 / 68), 4 * (Y * 455 / 114), line};
  };
  const DecodeRow rows[] = {
      {"long-start-takes-three-bytes",
       // X = 0x12 << 4 | 3 = 291, Y = 1 << 8 | 0x56 = 342
       {0x11, 0x44, 0x72, 0xA0, 0x80, 0x12, 0x31, 0x56},
       {at(291, 342, 0)}},
      {"short-start-takes-two-bytes",
       {0x11, 0x44, 0xF2, 0xA0, 0x08, 100, 50, 0x00},
       {at(100, 50, 0), at(98, 52, 1)}},
      {"leading-bytes-before-the-header-skipped",
       {0x12, 0x11, 0x44, 0xF2, 0xA0, 0x08, 100, 50},
       {at(100, 50, 0)}},
      {"two-steps-in-one-byte",
       // direction 4 (+2, +2) then direction 8 (+2, -2)
       {0x11, 0x44, 0xF2, 0xA0, 0x08, 100, 50, 0x84},
       {at(100, 50, 0), at(102, 52, 1), at(104, 50, 1)}},
      {"escape-then-relative-move",
       // 0x10 sets the escape; 0xB5 moves by (5 - 8, 11 - 8)
       {0x11, 0x44, 0xF2, 0xA0, 0x08, 100, 50, 0x10, 0xB5},
       {at(100, 50, 0), at(97, 53, 1)}},
      {"big-step",
       // escape, then 0x0B: a pair of signed steps follows
       {0x11, 0x44, 0xF2, 0xA0, 0x08, 100, 50, 0x10, 0x0B, 20, 0xF6, 1, 2},
       {at(100, 50, 0), at(120, 40, 1), at(121, 42, 1)}},
      {"pen-up-drops-points-and-next-is-a-move",
       // the lone move (100, 50) gives way to the next move
       {0x11, 0x44, 0xF2, 0xA0, 0x08, 100, 50, 0x90, 0x44, 0x80, 10, 20, 0x04},
       {at(10, 20, 0), at(12, 22, 1)}},
      {"status-byte-after-marker",
       // 0xA0: a status byte follows; 0x00 lifts the pen
       {0x11, 0x44, 0xF2, 0xA0, 0x08, 100, 50, 0xA0, 0x00, 0x04},
       {at(100, 50, 0)}},
      {"zero-divisor-adds-nothing", {0x11, 0x00, 0xF2, 0xA0, 0x08, 100, 50, 0x44}, {}},
      {"bad-start-marker-rejected",
       {0x11, 0x44, 0xF2, 0xA0, 0x07, 0x08, 100, 50},
       {at(100, 50, 0)}},
  };
  for (const DecodeRow& row : rows) {
    SCOPED_TRACE(row.id);
    // Most rows end with the pen down. Without this call the next row would begin with an extra
    // line point taken from its header.
    LiftCompressedPen();
    SigPtr sig = NewSig();
    DecodeCompressed(sig.get(), row.bytes.data(), row.bytes.size());
    EXPECT_EQ(PointsOf(sig.get()), row.points);
  }
}

TEST(SigImageTest, DecodeCompressedCarriesThePenIntoTheNextCall) {
  // Makes the result independent of which test ran before.
  LiftCompressedPen();
  const std::uint8_t stream[] = {0x11, 0x44, 0xF2, 0xA0, 0x08, 100, 50};
  SigPtr first = NewSig();
  DecodeCompressed(first.get(), stream, sizeof stream);
  EXPECT_EQ(PointsOf(first.get()), (std::vector<Pt>{{1604, 796, 0}}));
  // The pen is still down when the next call's header gives its unit point
  // (273, 455), so that point joins the new signature as a line point.
  SigPtr second = NewSig();
  DecodeCompressed(second.get(), stream, sizeof stream);
  // A header with divisors 68 and 114 gives the unit point 4 * 273 = 1092 and 4 * 455 = 1820. The
  // start position follows as a move, exactly as in the first call.
  EXPECT_EQ(PointsOf(second.get()), (std::vector<Pt>{{1092, 1820, 1}, {1604, 796, 0}}));
}

}  // namespace
}  // namespace vx::pad
