// Metrics.h - the fixed screen and window metrics every face and back end of
// the forms layer uses, so geometry is the same headless and in a window.
//
// Exports: constants in vx::forms::metrics and the conversions between twips,
// pixels and dialog units, and the width of a text in a font.
#pragma once

#include <string>

namespace vx::forms::metrics {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kBorderPixels = 4;
inline constexpr int kCaptionPixels = 23;
// The menu bar of a form with a visible menu title.
inline constexpr int kMenuBarPixels = 20;
inline constexpr int kScreenWidthPixels = 1024;
inline constexpr int kScreenHeightPixels = 768;
inline constexpr int kDpi = 96;
// Dialog base units: one horizontal unit is a quarter of kDialogBaseX pixels,
// one vertical unit an eighth of kDialogBaseY.
inline constexpr int kDialogBaseX = 7;
inline constexpr int kDialogBaseY = 16;

constexpr int TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }
constexpr int DluXToPixels(int dlu) { return dlu * kDialogBaseX / 4; }
constexpr int DluYToPixels(int dlu) { return dlu * kDialogBaseY / 8; }

// The client (scale) size of a form whose outer size is given, in twips.
constexpr int ClientWidthTwips(int outerTwips) { return outerTwips - PixelsToTwips(2 * kBorderPixels); }
constexpr int ClientHeightTwips(int outerTwips) {
    return outerTwips - PixelsToTwips(2 * kBorderPixels + kCaptionPixels);
}

// The width of a text in twips: each character is as wide as the font size
// says, 5/9 of its point size in pixels, a tenth more when bold.
inline int TextWidthTwips(const std::string& text, double points, bool bold) {
    double perChar = points * 5.0 / 9.0 * (bold ? 1.1 : 1.0);
    return static_cast<int>(text.size() * perChar * kTwipsPerPixel + 0.5);
}

} // namespace vx::forms::metrics
