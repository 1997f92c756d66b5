// Versions.cpp - version information, build version and application folders.
#include "platform/files/Versions.h"

#include "platform/vb/Windows1252.h"
#include "platform/files/FileMeta.h"
#include "platform/files/HostIo.h"
#include "platform/files/WindowsPath.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#ifndef VX_VERSION_MAJOR
#error "VX_VERSION_MAJOR/MINOR/REVISION come from the build"
#endif

namespace vx::files {

namespace fs = std::filesystem;

namespace {

// "2.0.1234.0" (or "2, 0, 1234, 0") into four numbers; missing parts are 0.
void ParseVersion(const std::string& text, std::uint16_t (&parts)[4]) {
    int index = 0;
    unsigned long value = 0;
    bool digits = false;
    // Each separator stores the number read so far and starts the next: "2.0.1234.0" stores 2, 0
    // and 1234 at its three separators and the last 0 after the loop.
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned long>(c - '0');
            // Held at 65535 after each digit, so a long run of digits can neither overflow nor
            // wrap in the cast: "70000" gives 65535.
            if (value > 0xFFFF) value = 0xFFFF;
            digits = true;
        } else if ((c == '.' || c == ',') && index < 3) {
            parts[index++] = static_cast<std::uint16_t>(value);
            value = 0;
            digits = false;
        } else if (c != ' ') {
            // A fourth separator ends up here too, since index is then 3: "1.2.3.4.5" gives 1, 2,
            // 3, 4.
            break;
        }
    }
    // Stores the number the text ended on. Parts not reached are left as they were, so the caller
    // has to hand in zeros.
    if (digits && index < 4) parts[index] = static_cast<std::uint16_t>(value);
}

// The revision goes into the fourth place and the third is a fixed 0: version 2.1 with revision
// 1234 gives "2.1.0.1234".
std::string BuildFileVersionText() {
    const BuildVersion v = AddInVersion();
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.0.%d", v.major, v.minor, v.revision);
    return text;
}

} // namespace

bool GetFileVersionInfo(std::string_view windowsPath, VersionInfo& out) {
    // Reset first, so that a false answer never leaves an earlier file's values in `out`.
    out = VersionInfo{};
    MappedPath mapped;
    if (ResolveWindowsPath(windowsPath, mapped) != PathStatus::Ok) return false;
    if (!detail::IsRegularFile(mapped.host)) return false;
    const FileMeta meta = ReadFileMeta(mapped.host);
    if (meta.fileVersion.empty() && meta.productVersion.empty() && meta.productName.empty()) return false;
    out.fileVersionText = meta.fileVersion;
    // A file that gives only a file version answers with it as its product version too.
    out.productVersionText = meta.productVersion.empty() ? meta.fileVersion : meta.productVersion;
    out.productName = meta.productName;
    ParseVersion(out.fileVersionText, out.fileVersion);
    ParseVersion(out.productVersionText, out.productVersion);
    return true;
}

bool VerQueryString(const VersionInfo& info, std::string_view subBlock, std::string& out) {
    constexpr std::string_view kBlock = "\\StringFileInfo\\040904B0\\";
    // The block must be longer than the prefix, so that a name is left to look up; upper and lower
    // case are the same in both parts.
    if (subBlock.size() <= kBlock.size() || !vb::EqualNoCase1252(subBlock.substr(0, kBlock.size()), kBlock)) return false;
    const std::string_view name = subBlock.substr(kBlock.size());
    if (vb::EqualNoCase1252(name, "ProductName")) out = info.productName;
    else if (vb::EqualNoCase1252(name, "FileVersion")) out = info.fileVersionText;
    else if (vb::EqualNoCase1252(name, "ProductVersion")) out = info.productVersionText;
    else return false;
    // A known name with an empty value is answered like an unknown one.
    return !out.empty();
}

std::string GetFileVersion(std::string_view windowsPath) {
    VersionInfo info;
    if (!GetFileVersionInfo(windowsPath, info)) return {};
    return info.fileVersionText;
}

BuildVersion AddInVersion() {
    return BuildVersion{VX_VERSION_MAJOR, VX_VERSION_MINOR, VX_VERSION_REVISION};
}

AppInfo AddInAppInfo() {
    AppInfo app;
    app.Path = ApplicationFolderOf(kAddInModule);
    app.EXEName = "EFT";
    app.Title = std::string(kAddInTitle);
    const BuildVersion v = AddInVersion();
    app.Major = v.major;
    app.Minor = v.minor;
    app.Revision = v.revision;
    return app;
}

std::string ApplicationFolderOf(std::string_view windowsModulePath) {
    std::string module = MapPath(windowsModulePath).windows;
    const auto cut = module.find_last_of('\\');
    // "C:\EFT.dll" lies in the drive's root folder, which App.Path gives as "C:\".
    if (cut == std::string::npos || cut <= 2) return module.substr(0, 2) + "\\";
    // "C:\A\B.dll" has its last backslash at 4, which gives "C:\A" without a trailing one.
    return module.substr(0, cut);
}

bool InstallDeliverable(std::string_view windowsModulePath, std::string_view productName) {
    MappedPath mapped;
    if (ResolveWindowsPath(windowsModulePath, mapped) != PathStatus::Ok) return false;
    if (detail::MakeOwnerOnlyFolders(mapped.host.parent_path()) != 0) return false;
    if (!detail::IsRegularFile(mapped.host)) {
        // Without O_TRUNC, a file that appeared since the check above keeps its contents; a new
        // one is empty and readable by its owner only.
        const int fd = ::open(mapped.host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
    }
    // The metadata is read first and only three of its fields are replaced, so whatever else it
    // holds is written back. When all three already match, nothing is written.
    FileMeta meta = ReadFileMeta(mapped.host);
    const std::string version = BuildFileVersionText();
    if (meta.fileVersion == version && meta.productVersion == version && meta.productName == productName) return true;
    meta.fileVersion = version;
    meta.productVersion = version;
    meta.productName = std::string(productName);
    return WriteFileMeta(mapped.host, meta);
}

// SystemRoot::Open calls this on each opening, not only for a fresh root, so modules in a root
// made by another build take on this build's version.
void InstallDeliverables() {
    InstallDeliverable(kAddInModule, kAddInProductName);
    InstallDeliverable(kQuilletModule, kQuilletProductName);
}

} // namespace vx::files
