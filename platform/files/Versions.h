// Versions.h - version information of files, the add-in's build version and
// the application folder of a component.
//
// Exports: VersionInfo, GetFileVersionInfo, VerQueryString, GetFileVersion,
// BuildVersion, AddInVersion, AppInfo, AddInAppInfo, ApplicationFolderOf,
// InstallDeliverable, InstallDeliverables, and the add-in's folder and names.
//
// A file's version information lives in its sidecar (FileMeta.h): the fixed
// file version is the FileVersion text read as four 16-bit numbers, the
// strings are those of the language block "040904B0". Deliverables take
// their version from the build (VX_VERSION_MAJOR/MINOR/REVISION); as VB does,
// major.minor.revision is written as the file version "major.minor.0.revision".
// Root creation installs each deliverable's module file with its sidecar, so
// FileExists and GetFileVersion answer as on an installed machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::files {

// The add-in's installation folder, module, default title and help file.
inline constexpr std::string_view kAddInFolder = "C:\\Program Files\\Zarezuzedu\\Vx Tender";
inline constexpr std::string_view kAddInModule = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\EFT.dll";
inline constexpr std::string_view kAddInTitle = "EFT";
inline constexpr std::string_view kAddInProductName = "Vx Tender";
inline constexpr std::string_view kAddInHelpFileName = "VeRovuda.chm";

// The Australian payment control's module and its product name.
inline constexpr std::string_view kQuilletModule = "C:\\Windows\\System32\\Quillet.OCX";
inline constexpr std::string_view kQuilletProductName = "Quillet Control";

struct VersionInfo {
    std::uint16_t fileVersion[4] = {0, 0, 0, 0};   // fixed file version, most significant first
    std::uint16_t productVersion[4] = {0, 0, 0, 0};
    std::string fileVersionText;
    std::string productVersionText;
    std::string productName;
};

// Reads the version information of the file at `windowsPath`. Returns false
// when the file is missing, the path is refused or the file has none.
bool GetFileVersionInfo(std::string_view windowsPath, VersionInfo& out);

// A string of the version information, by its Windows name
// ("\StringFileInfo\040904B0\ProductName", FileVersion, ProductVersion).
// Returns false for another block or an empty value.
bool VerQueryString(const VersionInfo& info, std::string_view subBlock, std::string& out);

// The file-system object's GetFileVersion: the FileVersion text, or "" when
// the file has no version information (or is missing).
std::string GetFileVersion(std::string_view windowsPath);

struct BuildVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// The version this build of the add-in and its programs carries (8.6.19).
BuildVersion AddInVersion();

// What the VB App object tells a component about itself.
struct AppInfo {
    std::string Path;      // folder without trailing backslash (a drive's root keeps it: "C:\")
    std::string EXEName;   // module name without extension
    std::string Title;     // default title of plain message boxes
    std::string HelpFile;  // empty until the component sets one
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
};

// The App object of the add-in.
AppInfo AddInAppInfo();

// The application folder of a component from its registered module path
// ("C:\Program Files\Zarezuzedu\Vx Tender\EFT.dll" -> "C:\Program
// Files\Zarezuzedu\Vx Tender"), in Windows normal form, without trailing
// backslash except for a drive's root folder, as VB's App.Path gives it.
// Raises 75 for a refused path.
std::string ApplicationFolderOf(std::string_view windowsModulePath);

// Installs a deliverable's module at `windowsModulePath`: makes its folder,
// an empty module file when none is there, and the sidecar with the build's
// version and `productName`. Returns false when the folder or files cannot be
// made.
bool InstallDeliverable(std::string_view windowsModulePath, std::string_view productName);

// Installs every deliverable this build knows (the add-in and the
// Australian payment control); called when a root opens.
void InstallDeliverables();

} // namespace vx::files
