// SigpipeGuard.h - keeps a write to a broken connection from raising SIGPIPE
// on the calling thread, for libraries (OpenSSL's socket BIO) that write
// without MSG_NOSIGNAL. The process's signal disposition is left alone: the
// signal is blocked on this thread for the guard's life and a SIGPIPE it
// caused is taken off the thread before the old mask returns.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace vx::net {

class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec none{0, 0};
                sigtimedwait(&pipe_, nullptr, &none);
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
    bool wasPending_ = false;
};

} // namespace vx::net
