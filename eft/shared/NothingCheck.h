// NothingCheck.h - a member call on a module-wide object that may still be
// Nothing, as VB makes it.
//
// Exports: Use.
#pragma once

#include "platform/vb/Object.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// The object `object` refers to; run-time error 91 when it is Nothing.
template <class T>
T& Use(const vb::Ref<T>& object) {
    if (!object) vb::Raise(91);
    return *object;
}

} // namespace vx::eft
