// QuilletResources.h - the resources of the control's module: the type name
// string 1, the message dialog template 205, the control's icon 208.
//
// Exports: QuilletInstance, LoadQuilletResources, kIdDialogMessage,
// kIdIconControl, kIdStringTypeName.
#pragma once

#include "platform/forms/WinUser.h"

namespace vx::quillet {

inline constexpr int kIdStringTypeName = 1;      // "Quillet Control"
inline constexpr int kIdDialogMessage = 205;
inline constexpr int kIdIconControl = 208;

// The module's instance handle (an address it owns).
forms::win32::HINSTANCE QuilletInstance();
// Adds the module's resources once; later calls do nothing.
void LoadQuilletResources();

} // namespace vx::quillet
