// ProgramRoot.h - the start of every program of the host: the system root
// it runs on and where it finds the modules it loads.
//
// Exports: OpenProgramRoot.
#pragma once

#include <string>

namespace vx::host {

// Opens the system root `root` (else the one VX_ROOT names, else
// "./vxroot") and adds the build's library folder (lib/ beside the
// program's own folder) to the folders modules are loaded from. A root is
// made only when `make` asks (a run that seeds one); otherwise a folder
// holding none throws files::NoSystemRoot and nothing is made. Throws what
// SystemRoot::Open throws for a root it cannot open.
void OpenProgramRoot(const std::string& root, bool make = false);

} // namespace vx::host
