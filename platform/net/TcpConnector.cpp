// TcpConnector.cpp - asynchronous lookup and connect on the UI loop.
#include "platform/net/TcpConnector.h"

#include "platform/forms/MessageQueue.h"
#include "platform/net/SocketApi.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vx::net {

namespace {

// The threads that look names up. None is left to end on its own: a thread
// still ending while the process exits races the exit's own work (the leak
// checker's stop of every thread among it). Ended ones are joined at the next
// lookup; the rest at exit, each given a few seconds to finish its lookup
// (one that does not is left, as the resolver's own wait may be long).
class Lookups {
public:
    // Joins the lookups at exit (the object itself stays for any left).
    void JoinAll() {
        // The lock is held to the end, through the joins too. That cannot deadlock: a thread sets
        // its done flag under this same mutex and does not take it again afterwards.
        std::unique_lock lock(mutex_);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        ended_.wait_until(lock, until, [this] {
            for (const Lookup& lookup : running_) {
                if (!lookup.done->load()) return false;
            }
            return true;
        });
        for (Lookup& lookup : running_) {
            if (lookup.done->load()) {
                lookup.thread.join();
            } else {
                lookup.thread.detach();
            }
        }
        running_.clear();
    }

    template <typename Body>
    void Start(Body body) {
        std::lock_guard lock(mutex_);
        running_.remove_if([](Lookup& lookup) {
            if (!lookup.done->load()) return false;
            lookup.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, done, body = std::move(body)]() mutable {
            {
                // Its captures go before it counts as done.
                Body run = std::move(body);
                run();
            }
            {
                // Setting the flag under the mutex keeps JoinAll from missing the wake-up between
                // testing its condition and going to sleep.
                std::lock_guard ended(mutex_);
                done->store(true);
            }
            ended_.notify_all();
        });
        running_.push_back(Lookup{std::move(thread), std::move(done)});
    }

private:
    struct Lookup {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::condition_variable ended_;
    std::list<Lookup> running_;
};

Lookups& TheLookups() {
    // Allocated and not deleted, because a detached lookup still uses the mutex and the condition
    // variable after JoinAll has returned. Only the small static below is destroyed at exit, and
    // its destructor does the joining.
    static Lookups* const lookups = new Lookups;
    static const struct AtExit {
        ~AtExit() { lookups->JoinAll(); }
    } atExit;
    return *lookups;
}

} // namespace

// One attempt, made anew by each Start. Callbacks hold it only weakly, so once Cancel has dropped
// it, an answer still under way finds nothing to lock and is discarded.
struct TcpConnector::State : std::enable_shared_from_this<TcpConnector::State> {
    forms::ThreadQueue& queue;
    Done done;
    int fd = -1;
    int watch = 0;
    std::uintptr_t timer = 0;
    bool active = true;

    explicit State(forms::ThreadQueue& q) : queue(q) {}

    // Each handle is reset as it is given up, so a second call does nothing. The watch goes before
    // the descriptor is closed, since the number may be reused by the next file opened.
    void Release() {
        active = false;
        if (watch) {
            queue.UnwatchFd(watch);
            watch = 0;
        }
        if (timer) {
            queue.KillTimer(0, timer);
            timer = 0;
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    void Finish(int error) {
        // Writability and the time-out can both lead here; the first one wins, because Release
        // clears active and the second returns.
        if (!active) {
            return;
        }
        int result = -1;
        // On success the descriptor passes to the callback, and fd must be -1 before Release,
        // which would close it otherwise.
        if (error == 0) {
            result = fd;
            fd = -1;
        }
        Release();
        // Moved to a local and called last, when Busy is already false, so the callback may start
        // the next connect on the same connector.
        Done callback = std::move(done);
        callback(result, error);
    }

    void Connect(in_addr address, int port, std::int64_t timeoutMs) {
        if (!active) {
            return;
        }
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            Finish(WsaErrorFromErrno(errno));
            return;
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr = address;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
            const int error = WsaErrorFromErrno(errno);
            // Reported from the loop, as an asynchronous connect always is.
            PostFinish(error);
            return;
        }
        std::weak_ptr<State> weak = shared_from_this();
        watch = queue.WatchFd(fd, EPOLLOUT, [weak](std::uint32_t) {
            if (auto self = weak.lock()) {
                int error = 0;
                socklen_t len = sizeof error;
                // Writable only means that the attempt is over. SO_ERROR holds its outcome: 0 is a
                // finished connect, while ECONNREFUSED goes through WsaErrorFromErrno and is
                // reported as 10061.
                if (::getsockopt(self->fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
                    error = errno;
                }
                self->Finish(error == 0 ? 0 : WsaErrorFromErrno(error));
            }
        });
        // Counted from here, so the time spent on a name lookup is not part of it. With 0 or less
        // no timer is set.
        if (timeoutMs > 0) {
            timer = queue.SetTimer(0, 0, static_cast<std::uint32_t>(timeoutMs), [weak] {
                if (auto self = weak.lock()) {
                    self->Finish(WSAETIMEDOUT);
                }
            });
        }
    }

    // The attempt stays active until the posted call runs, so Busy is true and Cancel can still
    // suppress the report.
    void PostFinish(int error) {
        std::weak_ptr<State> weak = shared_from_this();
        queue.Post([weak, error] {
            if (auto self = weak.lock()) {
                self->Finish(error);
            }
        });
    }
};

TcpConnector::TcpConnector(forms::ThreadQueue& queue) : queue_(queue) {}

TcpConnector::~TcpConnector() { Cancel(); }

void TcpConnector::Cancel() {
    if (state_) {
        state_->Release();
        state_.reset();
    }
}

bool TcpConnector::Busy() const { return state_ && state_->active; }

void TcpConnector::Start(const std::string& host, int port, std::int64_t timeoutMs, Done done) {
    Cancel();
    state_ = std::make_shared<State>(queue_);
    state_->done = std::move(done);
    std::weak_ptr<State> weak = state_;

    in_addr address{};
    // Only a valid dotted address returns 1. It needs no resolver, but Connect is still posted,
    // since a failing socket call would otherwise run done inside Start.
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        queue_.Post([weak, address, port, timeoutMs] {
            if (auto self = weak.lock()) {
                self->Connect(address, port, timeoutMs);
            }
        });
        return;
    }
    if (host.empty()) {
        state_->PostFinish(WSAHOST_NOT_FOUND);
        return;
    }
    // getaddrinfo blocks, so names are looked up off the loop.
    TheLookups().Start([queue = queue_.Shared(), token = queue_.ExpectExternal(), weak, host, port, timeoutMs]() mutable {
        addrinfo hints{};
        // With AF_INET asked for, the results are IPv4 entries, which makes the sockaddr_in cast
        // below valid; only the first one is tried.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        in_addr address{};
        int error = 0;
        if (rc == 0 && found != nullptr) {
            address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        } else {
            error = rc == EAI_AGAIN ? WSATRY_AGAIN : WSAHOST_NOT_FOUND;
        }
        if (found) {
            ::freeaddrinfo(found);
        }
        // weak is locked only in the posted call, so the worker thread does not touch the State.
        queue->Post([weak, address, error, port, timeoutMs] {
            if (auto self = weak.lock()) {
                if (error != 0) {
                    self->Finish(error);
                } else {
                    self->Connect(address, port, timeoutMs);
                }
            }
        });
        // After the Post, so the answer is already queued when the token goes.
        token.Release();
    });
}

} // namespace vx::net
