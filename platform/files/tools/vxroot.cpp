// vxroot.cpp - the system root tool.
//
//   vxroot create <path>   makes a fresh system root at <path> (an existing
//                          root is completed, nothing in it is removed) and
//                          prints what the root holds.
//   vxroot --help          shows this.
//
// <path> must be missing, an empty folder or a system root: any other folder
// is refused (exit 1) and left as it is. Exit status: 0 done, 1 refused or
// failed, 2 bad usage.
//
// A root made (or completed) here carries the mark ".vxroot" in its top
// folder: the demo removes a root it is told to renew only when it bears it.
#include "platform/args/ArgumentReader.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/Versions.h"
#include "platform/files/WindowsPath.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace vx::files;

namespace {

// The mark of a root this tool made, in the root's top folder.
constexpr const char* kRootMark = ".vxroot";

void Mark(const fs::path& root) {
    std::ofstream out(root / kRootMark, std::ios::binary | std::ios::trunc);
    out << "A Vx system root made by vxroot; ./vx demo may remove and renew this folder.\n";
    if (!out) throw std::runtime_error("cannot write " + (root / kRootMark).string());
}

constexpr const char* kUsage = "usage: vxroot create <path>\n"
                               "       vxroot --help\n";

// Why `path` may not become a root, or nothing when it may: missing, an
// empty folder, or a system root already.
std::string Refusal(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && !fs::exists(status)) {
        if (ec == std::errc::no_such_file_or_directory) return {};
        return "cannot look at it: " + ec.message();
    }
    if (!fs::exists(status)) return {};
    if (!fs::is_directory(status)) return "it is not a folder";
    if (SystemRoot::Exists(path)) return {};
    fs::directory_iterator entries(path, ec);
    if (ec) return "cannot read it: " + ec.message();
    if (entries != fs::directory_iterator()) return "it holds other files and is no system root";
    return {};
}

// The folders of a drive that hold no further folders, as Windows paths:
// a short picture of what is installed.
void LeafFolders(const fs::path& folder, std::vector<std::string>& out) {
    std::error_code ec;
    bool any = false;
    std::vector<fs::path> children;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_directory(ec)) children.push_back(entry.path());
    }
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        any = true;
        LeafFolders(child, out);
    }
    if (!any) out.push_back(WindowsPathOf(folder));
}

void Describe(const fs::path& root, bool fresh) {
    std::printf("vxroot: %s system root %s\n", fresh ? "made a fresh" : "completed the existing", root.c_str());
    std::error_code ec;
    std::vector<fs::path> top;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        if (entry.path().filename() != kRootMark) top.push_back(entry.path());
    }
    std::sort(top.begin(), top.end());
    for (const auto& entry : top) {
        const std::string name = entry.filename().string();
        if (name.rfind("drive_", 0) == 0 && fs::is_directory(entry, ec)) {
            std::vector<std::string> folders;
            LeafFolders(entry, folders);
            std::printf("  %s/  drive %c:, folders:", name.c_str(), static_cast<char>(std::toupper(name[6])));
            for (const auto& f : folders) std::printf(" \"%s\"", f.c_str());
            std::printf("\n");
        } else if (fs::is_directory(entry, ec)) {
            std::size_t count = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(entry, ec)) ++count;
            std::printf("  %s/  %zu entr%s\n", name.c_str(), count, count == 1 ? "y" : "ies");
        } else {
            std::printf("  %s  %ju bytes\n", name.c_str(), static_cast<std::uintmax_t>(fs::file_size(entry, ec)));
        }
    }
    VersionInfo info;
    if (GetFileVersionInfo(kAddInModule, info)) {
        std::printf("  add-in \"%s\" version %s (%s)\n", std::string(kAddInModule).c_str(), info.fileVersionText.c_str(),
                    info.productName.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    vx::args::ArgumentReader reader("vxroot", kUsage);
    reader.Words(&words);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (words.empty()) return reader.Refuse("no command");
    if (words[0] != "create") return reader.Refuse("unknown command \"" + words[0] + "\"");
    if (words.size() != 2 || words[1].empty()) return reader.Refuse("create takes one folder");
    const std::string& folder = words[1];
    try {
        const fs::path path = folder;
        if (const std::string why = Refusal(path); !why.empty()) {
            std::fprintf(stderr, "vxroot: %s is refused as a system root: %s; nothing was written\n", folder.c_str(),
                         why.c_str());
            return 1;
        }
        std::error_code ec;
        const bool fresh = !fs::exists(path / "drive_c", ec);
        SystemRoot::Open(path);
        Mark(SystemRoot::Path());
        Describe(SystemRoot::Path(), fresh);
        SystemRoot::Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxroot: cannot make the system root %s: %s\n", folder.c_str(), e.what());
        return 1;
    }
    return 0;
}
