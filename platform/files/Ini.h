// Ini.h - the Windows profile-string functions over INI files in the root.
//
// Exports: GetPrivateProfileStringA, WritePrivateProfileStringA, ProfileFile.
//
// The file is read as Windows-1252 lines ending in CR LF (a bare LF is read
// as well); "[section]" opens a section, "key=value" is an entry, a line
// starting with ";" is a comment. Section and key names compare without
// regard to case and without their surrounding blanks; a value loses its
// surrounding blanks and one pair of matching surrounding quotes. A file name
// without a folder is looked for in the Windows folder ("C:\Windows"), as
// Windows does; any other name goes through the path mapping. Writes keep
// every other line of the file as it was and write CR LF. Writers of one
// file, in any process, take turns (a lock file beside it) and each moves a
// temporary file of its own over it, so no change is lost; the file keeps its
// mode. The lock and temporary files are hidden as a file's sidecar is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::files {

// Copies the value of `key` in `section` of `fileName` into `buffer`, cut to
// `size` - 1 characters and ended by NUL, and returns the count copied. A
// missing file or key gives `defaultValue` (NULL as "") without its trailing
// blanks; an empty value gives 0. A NULL `section` lists every section name,
// a NULL `key` every key of the section, each ended by NUL with one more NUL
// at the end (cut to `size` - 2 characters when the buffer is too small).
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                       char* buffer, std::uint32_t size, const char* fileName);

// Sets `key` of `section` to `value`, creating the section and the file as
// needed. A NULL `value` deletes the key, a NULL `key` the whole section.
// Returns non-zero on success, 0 when the file cannot be written (a refused
// path, a missing folder, a read-only file) or `section` is NULL.
int WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName);

// An INI file read once, for a caller that looks up many keys of it in one
// go (a form's captions): GetString answers as GetPrivateProfileStringA does,
// from the file as it was when this was made. A missing file or a refused
// path reads as an empty file.
class ProfileFile {
public:
    explicit ProfileFile(const char* fileName);
    std::uint32_t GetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                            std::uint32_t size) const;

private:
    std::vector<std::string> lines_;
};

} // namespace vx::files
