// ServerStatus.h - how a member of the server's objects answers a status: a
// failing one leaves the member as a com::StatusError, which reaches the
// caller bit for bit.
//
// Exports: Fail, Check.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/LocalServers.h"

namespace vx::kestrel {

// Ends the member with the failing status `hr`.
[[noreturn]] inline void Fail(com::HRESULT hr) { throw com::StatusError(hr, "Kestrel", {}); }

// Ends the member with `hr` when it fails.
inline void Check(com::HRESULT hr) {
    if (com::Failed(hr)) Fail(hr);
}

} // namespace vx::kestrel
