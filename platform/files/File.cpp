// File.cpp - properties of one file of the file-system object.
#include "platform/files/File.h"

#include "platform/files/FileMeta.h"
#include "platform/files/HostIo.h"
#include "platform/vb/VbError.h"

#include <sys/stat.h>

namespace vx::files {

File::File(std::filesystem::path host, std::string windowsPath)
    : host_(std::move(host)), path_(std::move(windowsPath)) {}

void File::CheckExists() const {
    if (!detail::IsRegularFile(host_)) vx::vb::Raise(53, "", vx::vb::ErrorText(53) + ": " + path_);
}

int File::Attributes() const {
    CheckExists();
    const FileMeta meta = ReadFileMeta(host_);
    int attributes = Normal;
    if (IsReadOnlyFile(host_)) attributes |= ReadOnly;
    if (meta.hidden) attributes |= Hidden;
    return attributes;
}

void File::Attributes(int attributes) {
    CheckExists();
    FileMeta meta = ReadFileMeta(host_);
    meta.readOnly = (attributes & ReadOnly) != 0;
    meta.hidden = (attributes & Hidden) != 0;
    if (!WriteFileMeta(host_, meta)) vx::vb::Raise(70, "", vx::vb::ErrorText(70) + ": " + path_);
}

std::int64_t File::Size() const {
    struct stat st {};
    if (::stat(host_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        vx::vb::Raise(53, "", vx::vb::ErrorText(53) + ": " + path_);
    }
    return st.st_size;
}

std::string File::Name() const {
    const auto cut = path_.find_last_of('\\');
    return cut == std::string::npos ? path_ : path_.substr(cut + 1);
}

} // namespace vx::files
