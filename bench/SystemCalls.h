// SystemCalls.h - counts the system calls of this process while a counter
// lives: the kernel's tracepoint at the entry of every system call, for the
// threads of the process (those started after the counter included).
// Where the kernel does not let the process count (no tracing file system,
// no right to open the event), Available() is false and Count() 0.
#pragma once

#include <cstdint>

namespace vx::bench {

class SystemCallCounter {
public:
    SystemCallCounter();
    ~SystemCallCounter();
    SystemCallCounter(const SystemCallCounter&) = delete;
    SystemCallCounter& operator=(const SystemCallCounter&) = delete;

    bool Available() const { return fd_ >= 0; }
    // The calls counted so far, less the one each reading of the count makes.
    std::uint64_t Count();

private:
    int fd_ = -1;
    std::uint64_t reads_ = 0;
};

} // namespace vx::bench
