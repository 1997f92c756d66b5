// AUSControl.h - the ProgID by which the Australian forms host the payment
// control (never linked: it is created from its own module).
//
// Exports: kQuilletProgId.
#pragma once

namespace vx::eft {

inline constexpr const char* kQuilletProgId = "Quillet.QuilletCtrl.1";

} // namespace vx::eft
