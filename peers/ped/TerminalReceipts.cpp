// TerminalReceipts.cpp - the card terminal's receipt files (see
// TerminalReceipts.h).
#include "peers/ped/TerminalReceipts.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vx::peers {

// Writes the text to a ".part" file, closes it and renames it to its final name, so a reader of
// that name sees a whole receipt. O_TRUNC clears what an earlier attempt left behind.
void WriteTerminalReceipt(const std::filesystem::path& folder, const std::string& name, const std::string& text) {
    const std::filesystem::path temp = folder / (name + ".part");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::filesystem::filesystem_error("receipt", temp, std::error_code(errno, std::generic_category()));
    }
    std::size_t written = 0;
    // write may take only part of the text, so the loop continues from the bytes already written.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, since close may overwrite errno.
            const int e = errno;
            ::close(fd);
            throw std::filesystem::filesystem_error("receipt", temp, std::error_code(e, std::generic_category()));
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::filesystem::rename(temp, folder / name);
}

} // namespace vx::peers
