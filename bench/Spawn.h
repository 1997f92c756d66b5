// Spawn.h - starting a program that a benchmark watches from outside: its
// standard output into a pipe the benchmark reads, its standard error
// discarded.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vx::bench {

// Starts `argv` (looked for on the PATH when its first word has no slash)
// with this process's environment; its process id. `*output` is the read
// end of its standard output. Throws when it cannot start.
inline pid_t SpawnReading(const std::vector<std::string>& argv, int* output) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    *output = out[0];
    return pid;
}

} // namespace vx::bench
