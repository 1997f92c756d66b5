// SharedBlock.h - a named block of shared memory with four named events,
// which the data store holds as its one-open-control-per-user-key guard.
//
// Exports: SharedBlock.
//
// Create makes a mapping of the given size on the paging file, maps it for
// reading and writing, and makes the events "<name>.1" (auto-reset,
// signalled), "<name>.2" and "<name>.3" (auto-reset, clear) and "<name>.4"
// (manual-reset, clear). Open opens an existing block and its events. Both
// refuse names of more than 60 characters and, when a step fails, release
// what they made and answer no block. The block lives while any process
// holds it, so it goes with a till that is killed.
#pragma once

#include "platform/kernel/WinBase.h"

#include <cstddef>
#include <memory>
#include <string>

namespace vx::vove {

class SharedBlock {
public:
    // A new block; none when the name is too long, a step fails, or a block
    // of that name already exists (the guard must be made by one process
    // only, so an existing name is not opened here).
    static std::unique_ptr<SharedBlock> Create(const std::string& name, std::size_t size, void* owner);
    // The existing block; none when there is no block of that name.
    static std::unique_ptr<SharedBlock> Open(const std::string& name, std::size_t size, void* owner);

    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    void* data() const { return view_; }
    std::size_t size() const { return size_; }
    void* owner() const { return owner_; }

private:
    SharedBlock() = default;
    void Release();

    kernel::HANDLE mapping_ = nullptr;
    void* view_ = nullptr;
    kernel::HANDLE events_[4] = {};
    std::size_t size_ = 0;
    void* owner_ = nullptr;
};

} // namespace vx::vove
