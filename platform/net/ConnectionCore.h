// ConnectionCore.h - what the TCP and TLS client controls share: the UI queue their events go
// through, the socket and the loop's watch of it, the generation that drops events queued for
// a connection closed since, and the records of their exchanges.
//
// Exports: ConnectionCore<Derived>, the base of a control's shared state (CRTP).
#pragma once

#include "platform/forms/MessageQueue.h"
#include "platform/net/NetRecord.h"

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::net {

template <class Derived>
struct ConnectionCore : std::enable_shared_from_this<Derived> {
    // `source` names the control in the process log.
    ConnectionCore(forms::ThreadQueue& q, std::string_view source) : queue(q), source_(source) {}

    forms::ThreadQueue& queue;
    // Bumped by every local Close, so that events queued for the old connection are dropped.
    std::uint64_t generation = 0;
    std::vector<NetRecord> records;

    // The connected socket (-1: none), the loop's watch of it (0: none) and the events watched.
    int fd = -1;
    int watch = 0;
    std::uint32_t watched = 0;

    // Watches the socket for `wanted` (0: not at all); each readiness calls Derived::Ready
    // with what the socket is ready for, while the state lives.
    void Watch(std::uint32_t wanted) {
        if (wanted == watched && watch) {
            return;
        }
        Unwatch();
        watched = wanted;
        if (wanted == 0 || fd < 0) {
            return;
        }
        std::weak_ptr<Derived> weak = this->shared_from_this();
        watch = queue.WatchFd(fd, wanted, [weak](std::uint32_t got) {
            if (auto self = weak.lock()) {
                self->Ready(got);
            }
        });
    }

    // Ends the watch of the socket.
    void Unwatch() {
        if (watch) {
            queue.UnwatchFd(watch);
            watch = 0;
        }
        watched = 0;
    }

    // Closes the socket, if there is one.
    void CloseSocket() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // Keeps one exchange record and writes it to the process log.
    void Record(NetRecord record) {
        LogNetRecord(source_, record);
        records.push_back(std::move(record));
    }

    // Queues `raise` as its own loop item for the current connection; it is dropped when the
    // state is gone or the connection was closed locally in between.
    template <class F>
    void Later(F raise) {
        std::weak_ptr<Derived> weak = this->shared_from_this();
        const std::uint64_t gen = generation;
        queue.Post([weak, gen, raise] {
            if (auto self = weak.lock(); self && self->generation == gen) {
                raise(*self);
            }
        });
    }

private:
    std::string_view source_;
};

} // namespace vx::net
