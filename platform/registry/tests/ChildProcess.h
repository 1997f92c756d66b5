// ChildProcess.h - the registry's tests run programs of the build as
// separate processes through the kernel's test support.
#pragma once

#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::registry::testing {

using ChildProcess = kernel::testing::ProgramProcess;
using kernel::testing::ProgramResult;
using kernel::testing::RunProgram;

} // namespace vx::registry::testing
