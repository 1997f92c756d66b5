// ProcessIdentity.cpp - process ids and start times from /proc.
#include "platform/kernel/ProcessIdentity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vx::kernel {

namespace {

// The state (field 3) and start time (field 22) of `pid`; false when it has
// no entry.
bool ReadStat(pid_t pid, char* state, std::uint64_t* startTime) {
    if (pid <= 0) return false;
    const std::string file = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    // The command name (field 2) is in parentheses and may hold anything.
    const char* at = std::strrchr(text, ')');
    if (!at) return false;
    ++at;
    for (int field = 3; field <= 22; ++field) {
        while (*at == ' ') ++at;
        if (*at == '\0') return false;
        if (field == 3) *state = *at;
        if (field == 22) {
            *startTime = std::strtoull(at, nullptr, 10);
            return true;
        }
        while (*at != ' ' && *at != '\0') ++at;
    }
    return false;
}

} // namespace

std::uint64_t ProcessStartTime(pid_t pid) {
    char state = '?';
    std::uint64_t start = 0;
    return ReadStat(pid, &state, &start) ? start : 0;
}

bool ProcessRunning(pid_t pid, std::uint64_t startTime) {
    char state = '?';
    std::uint64_t start = 0;
    if (!ReadStat(pid, &state, &start)) return false;
    return state != 'Z' && state != 'X' && start == startTime;
}

} // namespace vx::kernel
