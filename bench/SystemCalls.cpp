// SystemCalls.cpp - the process's system call count (see SystemCalls.h).
#include "bench/SystemCalls.h"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace vx::bench {

namespace {

// The tracepoint's number, from whichever tracing file system is mounted.
long TracepointId() {
    // The first path that yields a number wins; -1 means that neither did.
    for (const char* file : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
        std::ifstream in(file);
        long id = -1;
        if (in >> id) return id;
    }
    return -1;
}

} // namespace

SystemCallCounter::SystemCallCounter() {
    const long id = TracepointId();
    // Leaves fd_ at -1, which Available() and Count() take as no counter.
    if (id < 0) return;
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.size = sizeof attr;
    attr.config = static_cast<std::uint64_t>(id);
    attr.inherit = 1;
    // Process 0 and processor -1 mean the calling thread on whichever processor it runs; a refused
    // open also leaves -1 in fd_.
    fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

SystemCallCounter::~SystemCallCounter() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t SystemCallCounter::Count() {
    if (fd_ < 0) return 0;
    std::uint64_t value = 0;
    if (::read(fd_, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return 0;
    // The read has itself entered the kernel and been counted. After three other calls the first
    // read finds 4, reads_ becomes 1 and the result is 3.
    ++reads_;
    return value - reads_;
}

} // namespace vx::bench
