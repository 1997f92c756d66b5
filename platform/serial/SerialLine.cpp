// SerialLine.cpp - opening, locking, setting, reading and writing a port.
#include "platform/serial/SerialLine.h"

#include "platform/files/SystemRoot.h"
#include "platform/serial/Termios2.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

namespace vx::serial {

namespace fs = std::filesystem;

// Turns a port number into an exclusively held raw tty and moves bytes through it. Open takes the
// flock before it opens the device, then gives both descriptors to a SerialLine whose destructor
// closes them. Apply programs the device and keeps a copy in soft_; ReadNow goes by that copy when
// it unmarks and filters bytes, and Current fills in from it what the device does not report. The
// descriptor is non-blocking, so ReadNow returns at once and Write does its waiting in poll.
fs::path PortPath(int number) { return files::SystemRoot::Path() / "dev" / ("COM" + std::to_string(number)); }

std::optional<int> ParsePortName(const std::string& name) {
    std::string text = name;
    if (text.rfind("\\\\.\\", 0) == 0) text.erase(0, 4);
    // After the optional prefix, "COM" and one to three digits: the number stays at or below 999
    // and cannot overflow below.
    if (text.size() < 4 || text.size() > 6) return std::nullopt;
    if (std::toupper(static_cast<unsigned char>(text[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(text[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(text[2])) != 'M') {
        return std::nullopt;
    }
    int number = 0;
    for (std::size_t i = 3; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    // A leading zero is refused, so "COM07" is not a second spelling of "COM7".
    if (number < 1 || text[3] == '0') return std::nullopt;
    return number;
}

std::unique_ptr<SerialLine> SerialLine::Open(int number, OpenResult* result) {
    const fs::path link = PortPath(number);
    std::error_code ec;
    if (!fs::exists(link, ec)) { // follows the link: one to nowhere is no port
        *result = OpenResult::NotFound;
        return nullptr;
    }
    fs::path lockFile = link;
    lockFile += ".lock";
    // The lock file is created on first use and never removed: with a new file under the same
    // name, two holders could each lock their own.
    const int lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        *result = OpenResult::Failed;
        return nullptr;
    }
    // An flock belongs to the open file description, so a second Open in the same process is Busy
    // too. LOCK_NB makes it answer at once instead of waiting.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        *result = OpenResult::Busy;
        return nullptr;
    }
    // O_NOCTTY keeps the port from becoming the controlling terminal; O_NONBLOCK keeps the open
    // from waiting for a carrier.
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, as the close below may change errno.
        const int error = errno;
        ::close(lockFd);
        *result = (error == ENOENT || error == ENXIO) ? OpenResult::NotFound : OpenResult::Failed;
        return nullptr;
    }
    // From here `line` owns both descriptors, so a failure in MakeRaw releases them through the
    // destructor.
    std::unique_ptr<SerialLine> line(new SerialLine);
    line->fd_ = fd;
    line->lockFd_ = lockFd;
    line->number_ = number;
    struct stat st {};
    // Unix98 pseudo-terminal slaves have majors 136 to 143.
    line->pseudoTerminal_ = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
                            major(st.st_rdev) <= 143;
    if (!detail::MakeRaw(fd)) {
        *result = OpenResult::Failed;
        return nullptr;
    }
    ::tcflush(fd, TCIFLUSH);
    *result = OpenResult::Opened;
    return line;
}

SerialLine::~SerialLine() {
    // The device is closed before the lock goes, so the next holder never meets a descriptor still
    // open here.
    if (fd_ >= 0) ::close(fd_);
    if (lockFd_ >= 0) ::close(lockFd_); // drops the flock
}

bool SerialLine::Apply(const LineSettings& settings) {
    // On refusal soft_ and residue_ stay as they were, so reads go on under the old rules.
    if (!detail::ApplyLine(fd_, settings)) return false;
    soft_ = settings;
    // Half a mark read under the old settings must not be joined to bytes read under the new ones.
    residue_.clear();
    return true;
}

bool SerialLine::Current(LineSettings* settings) const {
    *settings = soft_;
    if (!detail::ReadLineSettings(fd_, settings)) return false;
    if (pseudoTerminal_) {
        // A pseudo-terminal carries 8-bit bytes without parity and forgets
        // both when set; for it they read back as they were set.
        settings->dataBits = soft_.dataBits;
        settings->parity = soft_.parity;
        settings->checkParity = soft_.checkParity;
    }
    return true;
}

long SerialLine::ReadNow(std::string* out, std::size_t limit) {
    if (limit == 0) return 0;
    std::string raw(limit, '\0');
    const ssize_t got = ::read(fd_, raw.data(), limit);
    // An empty line is no error: it answers 0, just as a read of zero bytes does.
    if (got < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    raw.resize(static_cast<std::size_t>(got));
    if (soft_.markErrors) {
        // With PARMRK the driver sends 0xFF 0xFF for a 0xFF byte and
        // 0xFF 0x00 <byte> for a byte received with an error (0xFF 0x00 0x00:
        // a break); an error becomes the error byte.
        raw.insert(0, residue_);
        residue_.clear();
        std::string clean;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const auto c = static_cast<unsigned char>(raw[i]);
            if (c != 0xFF) {
                clean += raw[i];
                continue;
            }
            if (i + 1 >= raw.size()) {
                residue_ = raw.substr(i);
                break;
            }
            if (static_cast<unsigned char>(raw[i + 1]) == 0xFF) {
                clean += raw[i];
                ++i;
                continue;
            }
            // FF 00 without its third byte is kept too, so residue_ holds at most two bytes.
            if (i + 2 >= raw.size()) {
                residue_ = raw.substr(i);
                break;
            }
            clean += soft_.errorChar;
            i += 2;
        }
        raw.swap(clean);
    }
    // Runs after unmarking, so a NUL inside a mark is not taken for data; an errorChar of 0 is
    // itself dropped when discardNul is set.
    for (char c : raw) {
        if (c == '\0' && soft_.discardNul) continue;
        *out += c;
    }
    // The raw count can be above 0 while `out` gained nothing, for example when only NULs or half
    // a mark came.
    return static_cast<long>(got);
}

bool SerialLine::Write(const char* bytes, std::size_t size, long long timeoutMs, std::size_t* written) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::size_t done = 0;
    // Writes first and waits after, so even a timeout of 0 sends what fits now.
    while (done < size) {
        const ssize_t n = ::write(fd_, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            *written = done;
            return false;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Running out of time is not a device error: the answer is true, with `written` below
            // `size`.
            if (left <= 0) break;
            wait = static_cast<int>(left);
        }
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, wait);
    }
    *written = done;
    return true;
}

bool SerialLine::SetModemLine(int line, bool on) {
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    // These two errors mean the device has no such lines; other errors are reported as failures.
    return errno == ENOTTY || errno == EINVAL;
}

} // namespace vx::serial
