// ProgramRun.h - runs a shell command line as a child process, as the tests
// of the programs (vxpos, the demo script) do: its exit status and
// everything it wrote to standard output and standard error.
//
// Exports: ProgramRun, RunProgram.
#pragma once

#include <string>

namespace vx::host::testing {

struct ProgramRun {
    int status = -1;  // the exit status, -1 when it did not exit
    std::string output;
    bool Shows(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// Runs `command` with /bin/sh, standard error joined to standard output.
ProgramRun RunProgram(const std::string& command);

} // namespace vx::host::testing
