// ProgramRoot.cpp - a host program's root and module folder.
#include "host/ProgramRoot.h"

#include <cstdlib>
#include <filesystem>

#include "platform/com/ModuleLoader.h"
#include "platform/files/SystemRoot.h"

namespace vx::host {

void OpenProgramRoot(const std::string& root) {
    std::string path = root;
    if (path.empty()) {
        const char* env = std::getenv("VX_ROOT");
        path = env && *env ? env : "./vxroot";
    }
    files::SystemRoot::Open(path);
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) com::AddModuleDirectory(self.parent_path().parent_path() / "lib");
}

} // namespace vx::host
