// DialogResources.h - the resources of the server's operator dialogs: the
// string table, the dialog templates and the bitmaps, kept on the server's
// module as a module's resources are.
//
// Exports: ServerModule, kWatermarkBitmap, kLogoBitmap, kIconCross,
// kIconExclamation, kIconInformation, kIconQuestion, kIconTick, string ids
// kStrYes to kStrClose.
#pragma once

#include "platform/forms/WinUser.h"

namespace vx::kestrel {

// The server's module: its resources are added on the first call.
forms::win32::HINSTANCE ServerModule();

inline constexpr int kWatermarkBitmap = 204;   // 166 x 117
inline constexpr int kLogoBitmap = 207;        // 88 x 19
inline constexpr int kIconCross = 217;         // the icons are 24 x 24
inline constexpr int kIconExclamation = 218;
inline constexpr int kIconInformation = 219;
inline constexpr int kIconQuestion = 220;
inline constexpr int kIconTick = 221;

inline constexpr int kStrYes = 101;
inline constexpr int kStrNo = 102;
inline constexpr int kStrOk = 103;
inline constexpr int kStrCancel = 104;
inline constexpr int kStrReprint = 105;
inline constexpr int kStrClose = 106;

// Control ids shared by the templates.
inline constexpr int kFirstButton = 201;
inline constexpr int kSecondButton = 202;
inline constexpr int kThirdButton = 206;

} // namespace vx::kestrel
