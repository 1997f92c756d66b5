// PoolNames.h - the OS/2 names of a pool's block and mutex and of a module's
// event. Internal to the utility library.
#pragma once

#include <string>

namespace vx::utility {

// The suffix of this library family's release in its object names.
inline constexpr const char* kRelease = "601.01";

inline std::string SemaphoreName(const std::string& pool) { return "\\SEM32" + pool + ".SEM"; }
inline std::string BlockName(const std::string& pool) { return "\\SHAREMEM" + pool + kRelease + ".MEM"; }
inline std::string EventName(const std::string& module) {
    return "\\" + module + "\\" + kRelease + "\\EVENT.SEM";
}

// How long the pool functions wait for a pool mutex.
inline constexpr unsigned kPoolHoldMs = 750;

} // namespace vx::utility
