// TestFiles.h - small helpers for the tests of platform/files: bytes of a
// file at a Windows path, and the VB error number an action raises.
#pragma once

#include "platform/files/WindowsPath.h"
#include "platform/vb/VbError.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace vx::files::testing {

// Writes `bytes` to the file at `windowsPath`, making its folders.
inline void Put(std::string_view windowsPath, std::string_view bytes) {
    const auto host = MapPath(windowsPath).host;
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of the file at `windowsPath` ("<missing>" when there is none).
inline std::string Bytes(std::string_view windowsPath) {
    std::ifstream in(MapPath(windowsPath).host, std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool HostExists(const std::filesystem::path& host) {
    std::error_code ec;
    return std::filesystem::exists(host, ec);
}

// The number of the VbError `action` raises; 0 when it raises none.
template <class Action>
int VbErrorOf(Action&& action) {
    try {
        action();
    } catch (const vx::vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

} // namespace vx::files::testing
