// TThreadList.h - the list in which the engine object keeps its one-shot
// threads until they have ended.
//
// Exports: TThreadList.
//
// Model. The list holds TThread objects in insertion order and owns them: each
// is deleted once its thread has ended, at the next Add or Reap, so the list
// never grows past the threads still running plus the new one. One lock
// serialises Add, Reap and destruction. Destruction reaps once more; thread
// objects still running then are left alone (not deleted), since deleting
// them would pull the object from under a running thread.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>

namespace vx::kestrel {

class TThread;

class TThreadList {
public:
    TThreadList() = default;
    ~TThreadList();
    TThreadList(const TThreadList&) = delete;
    TThreadList& operator=(const TThreadList&) = delete;

    // Reaps, then appends `thread` unless it is null; the list owns it.
    void Add(TThread* thread);
    // Deletes every thread object whose thread no longer runs and unlinks it.
    void Reap();
    // How many thread objects the list holds.
    std::size_t Count();

private:
    void ReapLocked();

    std::mutex lock_;
    std::list<TThread*> threads_;
};

} // namespace vx::kestrel
