// SystemServices.h - the process's command line and the speaker beep.
//
// Exports: GetCommandLine, Beep.
//
// GetCommandLine answers the one text Windows keeps per process: the program
// and its arguments joined by blanks, an argument that is empty or holds a
// blank, a tab or a quote written in quotes (a quote inside escaped as \",
// with the backslashes before it doubled), so that the Windows rules for
// splitting a command line give the arguments back. Beep checks its
// frequency as Windows does and takes its time, but nothing is heard: the
// machine has no speaker this stand-in could reach.
#pragma once

#include "platform/kernel/WinBase.h"

namespace vx::kernel {

// The command line of this process, read once from the process's arguments;
// the text stays valid for the life of the process.
LPCSTR GetCommandLine();

// Sounds a tone of `frequency` Hz for `duration` ms: the call returns once
// the time has passed (a cancellation point, like Sleep). FALSE with 87 for a
// frequency outside 37 to 32767.
BOOL Beep(DWORD frequency, DWORD duration);

} // namespace vx::kernel
