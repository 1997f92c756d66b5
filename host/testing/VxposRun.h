// VxposRun.h - the till program vxpos run as a child process on a test's
// root, as a user's shell runs it: its exit status and everything it wrote.
//
// Exports: VxposRun (a ProgramRun), RunVxpos, RunVxposScript.
//
// Every run is bounded: a vxpos that does not end is killed and the test
// fails naming it (kernel test support, ProgramProcess.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/testing/ProgramRun.h"

namespace vx::host::testing {

// Its exit status and output: standard output, then standard error.
using VxposRun = ProgramRun;

// Runs vxpos with `args` (no --root added) and `input` on its standard input.
VxposRun RunVxpos(const std::filesystem::path& root, const std::vector<std::string>& args,
                  const std::string& input = {});

// Writes `script` into a file of the root and runs vxpos on the root with it,
// the clock fixed at "2026-12-15 09:30:00", and the arguments of `extra`
// split as a shell splits them (blanks; single quotes keep a part whole).
VxposRun RunVxposScript(const std::filesystem::path& root, const std::string& script, const std::string& extra = {});

} // namespace vx::host::testing
