// File.cpp - properties of one file of the file-system object.
#include "platform/files/File.h"

#include "platform/files/Dispatch.h"
#include "platform/files/FileMeta.h"
#include "platform/files/HostIo.h"
#include "platform/vb/VbError.h"

#include <sys/stat.h>

namespace vx::files {

using vx::vb::Variant;

namespace {

// Path takes the identifier of the default member. Numbering then restarts at 1, so kSize is 2 and
// kName is 3.
enum : std::int32_t { kPath = vx::vb::kDispidValue, kAttributes = 1, kSize, kName };

constexpr detail::Member kMembers[] = {
    {"Path", kPath}, {"Attributes", kAttributes}, {"Size", kSize}, {"Name", kName},
};

} // namespace

File::File(std::filesystem::path host, std::string windowsPath)
    : host_(std::move(host)), path_(std::move(windowsPath)) {}

// The error text carries the Windows path, not the host path, so the program sees the name it
// knows.
void File::CheckExists() const {
    if (!detail::IsRegularFile(host_)) vx::vb::Raise(53, "", vx::vb::ErrorText(53) + ": " + path_);
}

int File::Attributes() const {
    CheckExists();
    const FileMeta meta = ReadFileMeta(host_);
    int attributes = Normal;
    // IsReadOnlyFile is asked instead of meta.readOnly because it also counts a file without its
    // owner write bit.
    if (IsReadOnlyFile(host_)) attributes |= ReadOnly;
    if (meta.hidden) attributes |= Hidden;
    return attributes;
}

void File::Attributes(int attributes) {
    CheckExists();
    // The sidecar is rewritten as a whole, so it is read first to keep the version strings. With
    // attributes 35 (1 + 2 + 32) both flags are set and the 32 is dropped.
    FileMeta meta = ReadFileMeta(host_);
    meta.readOnly = (attributes & ReadOnly) != 0;
    meta.hidden = (attributes & Hidden) != 0;
    if (!WriteFileMeta(host_, meta)) vx::vb::Raise(70, "", vx::vb::ErrorText(70) + ": " + path_);
}

std::int64_t File::Size() const {
    // One stat call answers both whether the file exists and how long it is.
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

std::int32_t File::GetIDOfName(std::string_view name) {
    return detail::FindMember(kMembers, name);
}

Variant File::Invoke(std::int32_t dispid, vx::vb::InvokeKind kind, std::span<Variant> args) {
    // The write of Attributes must be handled before the IsCall test, which sends property writes
    // to the base class.
    if (dispid == kAttributes && kind == vx::vb::InvokeKind::PropertyPut) {
        detail::CheckArgumentCount(args, 1, 1);
        Attributes(vx::vb::CLng(args.back()));
        return {};
    }
    if (!detail::IsCall(kind)) return Object::Invoke(dispid, kind, args);
    detail::CheckArgumentCount(args, 0, 0);
    switch (dispid) {
    case kPath: return Path();
    case kAttributes: return Attributes();
    case kName: return Name();
    case kSize: {
        // Size is a Long while it fits, as the original gives it, else a Double.
        const std::int64_t size = Size();
        // 2147483647 bytes still fit a Long; 2147483648 bytes come back as a Double.
        if (size <= INT32_MAX) return static_cast<int>(size);
        return static_cast<double>(size);
    }
    default: return Object::Invoke(dispid, kind, args);
    }
}

} // namespace vx::files
