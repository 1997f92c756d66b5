// ProgramRun.cpp - running a program's command line (see ProgramRun.h).
#include "host/testing/ProgramRun.h"

#include <sys/wait.h>

#include <cstdio>

namespace vx::host::testing {

// Collects a shell command's output through a pipe until it ends, then decodes its exit status.
ProgramRun RunProgram(const std::string& command) {
    ProgramRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.output.append(buf, n);
    const int raw = ::pclose(pipe);
    // A shell ended by a signal has no exit code, so it gives -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

} // namespace vx::host::testing
