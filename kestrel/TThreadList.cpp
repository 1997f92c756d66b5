// TThreadList.cpp - the owned list of one-shot threads.
#include "kestrel/TThreadList.h"

#include "kestrel/TThread.h"

namespace vx::kestrel {

TThreadList::~TThreadList() { Reap(); }

void TThreadList::Add(TThread* thread) {
    std::lock_guard hold(lock_);
    ReapLocked();
    // Appended after the reap, so a thread not started yet survives this call; if it is still not
    // started at the next Add or Reap, it counts as ended and is deleted.
    if (thread) threads_.push_back(thread);
}

void TThreadList::Reap() {
    std::lock_guard hold(lock_);
    ReapLocked();
}

void TThreadList::ReapLocked() {
    for (auto it = threads_.begin(); it != threads_.end();) {
        if ((*it)->IsRunning()) {
            ++it;
        } else {
            delete *it;
            // erase answers the following entry, so the iterator is not advanced here.
            it = threads_.erase(it);
        }
    }
}

std::size_t TThreadList::Count() {
    std::lock_guard hold(lock_);
    return threads_.size();
}

} // namespace vx::kestrel
