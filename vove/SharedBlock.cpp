// SharedBlock.cpp - the named block over the kernel stand-in's mappings.
#include "vove/SharedBlock.h"

#include "platform/kernel/FileMapping.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

namespace vx::vove {

namespace {
// Shares a block of memory between processes as a named mapping with four named events beside it.
// One side calls Create, which insists on being first, and others then call Open, which succeeds
// only when the mapping and all four events exist. Both return either a complete block or null; a
// half-built one is cleaned up by its destructor through Release.
constexpr std::size_t kMaxName = 60;
constexpr kernel::DWORD kAlreadyExists = 183;

// Events are numbered from 1: block "A" has "A.1" to "A.4". Create and Open must both build the
// names here, or they would not meet.
std::string EventName(const std::string& block, int i) { return block + "." + std::to_string(i); }
} // namespace

std::unique_ptr<SharedBlock> SharedBlock::Create(const std::string& name, std::size_t size, void* owner) {
    if (name.size() > kMaxName || size == 0) return nullptr;
    std::unique_ptr<SharedBlock> block(new SharedBlock);
    block->size_ = size;
    block->owner_ = owner;
    // Clears an older error, so that the test for an existing name below sees only what this call
    // set.
    kernel::SetLastError(0);
    block->mapping_ = kernel::CreateFileMapping(kernel::INVALID_HANDLE_VALUE, nullptr, kernel::PAGE_READWRITE, 0,
                                                static_cast<kernel::DWORD>(size), name.c_str());
    // For a name in use the system returns a valid handle to the existing mapping. Returning null
    // closes that handle and leaves the other owner's block alone.
    if (!block->mapping_ || kernel::GetLastError() == kAlreadyExists) return nullptr;
    block->view_ = kernel::MapViewOfFile(block->mapping_, kernel::FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!block->view_) return nullptr;
    // The first three events reset themselves after releasing one waiter; the fourth stays set
    // until it is reset explicitly. Only the first starts signalled, so the first wait on it
    // passes at once.
    const kernel::BOOL manual[4] = {kernel::FALSE, kernel::FALSE, kernel::FALSE, kernel::TRUE};
    const kernel::BOOL initial[4] = {kernel::TRUE, kernel::FALSE, kernel::FALSE, kernel::FALSE};
    for (int i = 0; i < 4; ++i) {
        block->events_[i] = kernel::CreateEvent(nullptr, manual[i], initial[i], EventName(name, i + 1).c_str());
        if (!block->events_[i]) return nullptr;
    }
    return block;
}

std::unique_ptr<SharedBlock> SharedBlock::Open(const std::string& name, std::size_t size, void* owner) {
    if (name.size() > kMaxName || size == 0) return nullptr;
    std::unique_ptr<SharedBlock> block(new SharedBlock);
    block->size_ = size;
    block->owner_ = owner;
    block->mapping_ = kernel::OpenFileMapping(kernel::FILE_MAP_ALL_ACCESS, kernel::FALSE, name.c_str());
    if (!block->mapping_) return nullptr;
    block->view_ = kernel::MapViewOfFile(block->mapping_, kernel::FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!block->view_) return nullptr;
    // Opening leaves each event in its current state. If Create is still under way in another
    // process, a missing event makes this return null.
    for (int i = 0; i < 4; ++i) {
        block->events_[i] = kernel::OpenEvent(kernel::EVENT_ALL_ACCESS, kernel::FALSE, EventName(name, i + 1).c_str());
        if (!block->events_[i]) return nullptr;
    }
    return block;
}

SharedBlock::~SharedBlock() { Release(); }

// Each handle is tested and then nulled, so this works on a partly built block and can run twice.
// Pointers into the view are invalid afterwards.
void SharedBlock::Release() {
    for (auto& event : events_) {
        if (event) kernel::CloseHandle(event);
        event = nullptr;
    }
    if (view_) kernel::UnmapViewOfFile(view_);
    view_ = nullptr;
    if (mapping_) kernel::CloseHandle(mapping_);
    mapping_ = nullptr;
}

} // namespace vx::vove
