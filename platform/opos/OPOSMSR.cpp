// OPOSMSR.cpp - readers, their process-wide list, and swipe delivery.
#include "platform/opos/OPOSMSR.h"

#include "platform/forms/MessageQueue.h"

#include <mutex>
#include <vector>

namespace vx::opos {

namespace {
// Carries card swipes from any thread to the readers' own UI threads. Swipe copies the list of
// living readers and posts to each one's message queue; the posted call queues the tracks and
// raises a DataEvent if the flag allows. Posted work holds only a weak pointer to a reader's
// shared block and checks its reader pointer under the block's mutex, so a reader may be destroyed
// while swipes are still on their way.
constexpr const char* kDeviceClass = "MSR";
}

// What other threads may touch: the reader, while it lives.
struct OPOSMSR::Shared {
    std::recursive_mutex mutex; // a handler may release the reader inside its event
    // Null once the reader is destroyed; read it only with the mutex held.
    OPOSMSR* reader;
};

namespace {

std::mutex readersMutex;
std::vector<std::weak_ptr<OPOSMSR::Shared>>& Readers() {
    static std::vector<std::weak_ptr<OPOSMSR::Shared>> readers;
    return readers;
}

} // namespace

OPOSMSR::OPOSMSR(std::string instanceName)
    : OposDevice(kDeviceClass, "MSR."), shared_(std::make_shared<Shared>()), instanceName_(std::move(instanceName)) {
    // Set before the block is listed, so no other thread can find it without its reader.
    shared_->reader = this;
    std::lock_guard lock(readersMutex);
    Readers().push_back(shared_);
}

OPOSMSR::~OPOSMSR() {
    // Waits for a delivery running on another thread, then makes pending ones do nothing.
    std::lock_guard lock(shared_->mutex);
    shared_->reader = nullptr;
}

void OPOSMSR::OnClosed() {
    dataEventEnabled_ = false;
    queued_.clear();
}

void OPOSMSR::OnEnabledSet(bool enabled) {
    if (!enabled) queued_.clear();
}

void OPOSMSR::SetDataEventEnabled(bool enabled) {
    dataEventEnabled_ = enabled;
    Answer(OPOS_SUCCESS);
    if (enabled && !queued_.empty()) {
        // A queued swipe is raised from the loop, never inside the assignment.
        std::weak_ptr<Shared> weak = shared_;
        Queue()->Post([weak] {
            if (auto shared = weak.lock()) {
                std::lock_guard lock(shared->mutex);
                if (shared->reader) shared->reader->DeliverNext();
            }
        });
    }
}

void OPOSMSR::Take(const TrackData& tracks) {
    if (!IsOpen() || !IsClaimed() || !DeviceEnabled()) return;
    queued_.push_back(tracks);
    DeliverNext();
}

// Raises at most one event per enabling. With two swipes queued, the first becomes current and the
// flag drops; the second waits until the flag is set again.
void OPOSMSR::DeliverNext() {
    if (!dataEventEnabled_ || queued_.empty() || !IsOpen() || !DeviceEnabled()) return;
    current_ = queued_.front();
    queued_.pop_front();
    dataEventEnabled_ = false;
    // Must stay the last step, as the handler may destroy this reader.
    if (events_) events_->DataEvent(0);
}

void Swipe(const std::string& deviceName, const TrackData& tracks) {
    std::vector<std::shared_ptr<OPOSMSR::Shared>> targets;
    {
        std::lock_guard lock(readersMutex);
        auto& readers = Readers();
        for (auto it = readers.begin(); it != readers.end();) {
            if (auto shared = it->lock()) {
                targets.push_back(shared);
                ++it;
            } else {
                // Drops blocks whose readers are gone.
                it = readers.erase(it);
            }
        }
    }
    // Works on the copy, with the list's mutex already released.
    for (const auto& shared : targets) {
        std::shared_ptr<forms::ThreadQueue> queue;
        {
            std::lock_guard lock(shared->mutex);
            if (!shared->reader) continue;
            queue = shared->reader->Queue();
        }
        std::weak_ptr<OPOSMSR::Shared> weak = shared;
        queue->Post([weak, deviceName, tracks] {
            if (auto living = weak.lock()) {
                std::lock_guard lock(living->mutex);
                // Device name and state are judged on arrival, not when the card was swiped.
                if (living->reader && living->reader->DeviceName() == deviceName) living->reader->Take(tracks);
            }
        });
    }
}

bool DeliverTrackForTest(const std::string& instanceName, const std::string& track2) {
    std::shared_ptr<OPOSMSR::Shared> target;
    std::shared_ptr<forms::ThreadQueue> queue;
    {
        std::lock_guard lock(readersMutex);
        for (const auto& weak : Readers()) {
            auto shared = weak.lock();
            if (!shared) continue;
            std::lock_guard readerLock(shared->mutex);
            if (shared->reader && shared->reader->instanceName_ == instanceName) {
                target = shared;
                queue = shared->reader->Queue();
                break;
            }
        }
    }
    if (!target) return false;
    std::weak_ptr<OPOSMSR::Shared> weak = target;
    queue->Post([weak, track2] {
        if (auto living = weak.lock()) {
            std::lock_guard lock(living->mutex);
            if (OPOSMSR* reader = living->reader) {
                // Bypasses the queue and the flag, leaving tracks 1 and 3 empty.
                reader->current_ = TrackData{{}, track2, {}};
                if (reader->events_) reader->events_->DataEvent(0);
            }
        }
    });
    return true;
}

} // namespace vx::opos
