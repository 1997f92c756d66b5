// File.h - the file-system object's File: one existing file.
//
// Exports: File, FileAttribute.
//
// A File names a file by path; its properties are read from the file each
// time. Attributes are kept in the file's sidecar (FileMeta.h): read-only (1,
// also clearing the write bits) and hidden (2); the other bits are not kept
// and setting them is ignored. Late binding (Invoke) offers the same
// members by name; Path is the default member.
#pragma once

#include "platform/vb/Object.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vx::files {

enum FileAttribute {
    Normal = 0,
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    Directory = 16,
    Archive = 32,
};

class File : public vx::vb::Object {
public:
    // Used by FileSystemObject::GetFile with a mapped, existing file.
    File(std::filesystem::path host, std::string windowsPath);

    // The read-only and hidden bits. Raises 53 when the file is gone.
    int Attributes() const;
    // Sets the read-only and hidden bits from `attributes`. Raises 53 when
    // the file is gone, 70 when the sidecar cannot be written.
    void Attributes(int attributes);
    // Length in bytes. Raises 53 when the file is gone.
    std::int64_t Size() const;
    // The Windows path and the name.
    const std::string& Path() const { return path_; }
    std::string Name() const;

    std::int32_t GetIDOfName(std::string_view name) override;
    vx::vb::Variant Invoke(std::int32_t dispid, vx::vb::InvokeKind kind, std::span<vx::vb::Variant> args) override;
    std::string TypeName() const override { return "File"; }

private:
    void CheckExists() const;

    std::filesystem::path host_;
    std::string path_;
};

} // namespace vx::files
