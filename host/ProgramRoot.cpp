// ProgramRoot.cpp - a host program's root and module folder.
#include "host/ProgramRoot.h"

#include <filesystem>

#include "platform/com/ModuleLoader.h"
#include "platform/files/SystemRoot.h"

namespace vx::host {

// Opens the root, creating it only when asked, then derives the module folder from the running
// executable: /opt/vx/bin/vxpos gives /opt/vx/lib.
void OpenProgramRoot(const std::string& root, bool make) {
    const std::filesystem::path path = files::SystemRoot::Named(root);
    if (make) {
        files::SystemRoot::Open(path);
    } else {
        files::SystemRoot::OpenExisting(path);
    }
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link is no error; the folder is simply not added.
    if (!ec) com::AddModuleDirectory(self.parent_path().parent_path() / "lib");
}

} // namespace vx::host
