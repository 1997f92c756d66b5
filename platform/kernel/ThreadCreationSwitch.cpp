// ThreadCreationSwitch.cpp - the switch that makes thread creation fail.
#include "platform/kernel/ThreadCreationSwitch.h"

#include <atomic>

namespace vx::kernel {

namespace {
std::atomic<bool> gFails{false};
} // namespace

void SetThreadCreationFails(bool fails) { gFails = fails; }

bool ThreadCreationFails() { return gFails; }

} // namespace vx::kernel
