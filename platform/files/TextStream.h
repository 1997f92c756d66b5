// TextStream.h - the file-system object's TextStream: one open text file.
//
// Exports: TextStream, IOMode.
//
// A stream reads or writes 8-bit text (Windows-1252 bytes, unchanged); lines
// are written with CR LF. Streams come from FileSystemObject::CreateTextFile
// and OpenTextFile; the file closes on Close or when the last reference goes.
// Errors raise VbError: 54 "Bad file mode" for a read on a stream opened for
// writing and a write on one opened for reading, 62 "Input past end of file"
// for a read at the end (an empty file's ReadAll included, as the original
// does), 52 for any use after Close. Late binding (Invoke) offers the same
// members by name.
#pragma once

#include "platform/vb/Object.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vx::files {

enum IOMode {
    ForReading = 1,
    ForWriting = 2,
    ForAppending = 8,
};

class TextStream : public vx::vb::Object {
public:
    // Takes an open host stream; used by FileSystemObject.
    TextStream(std::FILE* stream, IOMode mode, std::string windowsPath);
    ~TextStream() override;
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // Writes the text as it is.
    void Write(std::string_view text);
    // Writes the text and CR LF.
    void WriteLine(std::string_view text = {});
    // The rest of the file.
    std::string ReadAll();
    // The next line without its end (LF or CR LF).
    std::string ReadLine();
    // True when nothing is left to read.
    bool AtEndOfStream();
    // Closes the file; flushing failures raise 57.
    void Close();

    std::int32_t GetIDOfName(std::string_view name) override;
    vx::vb::Variant Invoke(std::int32_t dispid, vx::vb::InvokeKind kind, std::span<vx::vb::Variant> args) override;
    std::string TypeName() const override { return "TextStream"; }

private:
    void CheckOpen() const;
    void CheckReading() const;
    void CheckWriting() const;

    std::FILE* stream_;
    IOMode mode_;
    std::string path_;
};

} // namespace vx::files
