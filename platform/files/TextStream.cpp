// TextStream.cpp - reading and writing one text file of the file-system object.
#include "platform/files/TextStream.h"

#include "platform/files/Dispatch.h"
#include "platform/vb/VbError.h"

#include <cerrno>

namespace vx::files {

using vx::vb::Raise;
using vx::vb::Variant;

namespace {

// Wraps one C stream as an object that can be called directly or by name: GetIDOfName looks a name
// up in the member table, and Invoke turns the resulting number into the same method call. Each
// read or write first checks that the stream is still open and then that its mode fits, so a
// closed stream raises 52 whatever its mode. The object owns the stream, and a null stream_ means
// it has been closed.
enum : std::int32_t { kWrite = 1, kWriteLine, kReadAll, kReadLine, kAtEndOfStream, kClose };

constexpr detail::Member kMembers[] = {
    {"Write", kWrite},       {"WriteLine", kWriteLine},         {"ReadAll", kReadAll},
    {"ReadLine", kReadLine}, {"AtEndOfStream", kAtEndOfStream}, {"Close", kClose},
};

} // namespace

TextStream::TextStream(std::FILE* stream, IOMode mode, std::string windowsPath)
    : stream_(stream), mode_(mode), path_(std::move(windowsPath)) {}

TextStream::~TextStream() {
    // A failed close goes unreported here, because a destructor must not throw; a caller that
    // needs to know calls Close first.
    if (stream_) std::fclose(stream_);
}

void TextStream::CheckOpen() const {
    if (!stream_) Raise(52);
}

void TextStream::CheckReading() const {
    CheckOpen();
    if (mode_ != ForReading) Raise(54);
}

void TextStream::CheckWriting() const {
    CheckOpen();
    if (mode_ == ForReading) Raise(54);
}

void TextStream::Write(std::string_view text) {
    CheckWriting();
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
        Raise(errno == ENOSPC ? 61 : 57, "", vx::vb::ErrorText(57) + ": " + path_);
    }
}

void TextStream::WriteLine(std::string_view text) {
    Write(text);
    Write("\r\n");
}

std::string TextStream::ReadAll() {
    CheckReading();
    std::string all;
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream_)) > 0) all.append(buffer, n);
    if (all.empty()) Raise(62);
    return all;
}

std::string TextStream::ReadLine() {
    CheckReading();
    int c = std::fgetc(stream_);
    // Only an end of file before the first character raises. "a\r\nb" gives "a", then "b" although
    // it has no line end, and the third call raises 62.
    if (c == EOF) Raise(62);
    std::string line;
    while (c != EOF && c != '\n') {
        line += static_cast<char>(c);
        c = std::fgetc(stream_);
    }
    // At most one CR goes, and only at the end of the line; a CR within the line stays in the
    // text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool TextStream::AtEndOfStream() {
    CheckReading();
    const int c = std::fgetc(stream_);
    if (c == EOF) return true;
    // The character was read only to look ahead, so it goes back for the next read; C guarantees
    // room for one such character.
    std::ungetc(c, stream_);
    return false;
}

void TextStream::Close() {
    if (!stream_) return;
    std::FILE* stream = stream_;
    // Cleared before the result is looked at: fclose gives up the stream even when it fails, and
    // the destructor would otherwise close it a second time after the raise.
    stream_ = nullptr;
    if (std::fclose(stream) != 0) Raise(57, "", vx::vb::ErrorText(57) + ": " + path_);
}

std::int32_t TextStream::GetIDOfName(std::string_view name) {
    return detail::FindMember(kMembers, name);
}

Variant TextStream::Invoke(std::int32_t dispid, vx::vb::InvokeKind kind, std::span<Variant> args) {
    if (!detail::IsCall(kind)) return Object::Invoke(dispid, kind, args);
    switch (dispid) {
    case kWrite:
        detail::CheckArgumentCount(args, 1, 1);
        Write(vx::vb::CStr(args[0]));
        return {};
    case kWriteLine:
        detail::CheckArgumentCount(args, 0, 1);
        // The text may be left out, which writes a bare CR LF.
        WriteLine(detail::Given(args, 0) ? vx::vb::CStr(args[0]) : std::string());
        return {};
    case kReadAll:
        detail::CheckArgumentCount(args, 0, 0);
        return ReadAll();
    case kReadLine:
        detail::CheckArgumentCount(args, 0, 0);
        return ReadLine();
    case kAtEndOfStream:
        detail::CheckArgumentCount(args, 0, 0);
        return AtEndOfStream();
    case kClose:
        detail::CheckArgumentCount(args, 0, 0);
        Close();
        return {};
    default:
        return Object::Invoke(dispid, kind, args);
    }
}

} // namespace vx::files
