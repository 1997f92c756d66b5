// OperationIndex.cpp - the sorted index and the first-in first-out list.
#include "vove/OperationIndex.h"

#include <algorithm>

namespace vx::vove {

namespace {
// Keeps two lists in memory: one sorted by key with a single offset per key, the other in order of
// arrival. Each method holds its list's lock until it returns. Set and Find must search with this
// same comparison, or the binary search would miss entries.
auto ByKey = [](const std::pair<std::string, long>& entry, const std::string& key) { return entry.first < key; };
}

void OperationIndex::Set(const std::string& key, long offset) {
    LocalLockHold hold(lock_);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, ByKey);
    if (it != entries_.end() && it->first == key) {
        it->second = offset;
    } else {
        // The search stopped at the first key not below the new one, so inserting there keeps the
        // order: "000002" lands between "000001" and "000005".
        entries_.emplace(it, key, offset);
    }
}

std::optional<long> OperationIndex::Find(const std::string& key) {
    LocalLockHold hold(lock_);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, ByKey);
    if (it == entries_.end() || it->first != key) return std::nullopt;
    return it->second;
}

int OperationIndex::Count() {
    LocalLockHold hold(lock_);
    return static_cast<int>(entries_.size());
}

void OperationIndex::Clear() {
    LocalLockHold hold(lock_);
    entries_.clear();
}

std::vector<std::pair<std::string, long>> OperationIndex::Entries() {
    LocalLockHold hold(lock_);
    // Returns a copy, which the caller can walk after the lock is gone.
    return entries_;
}

void PendingList::Append(const std::string& key, const std::string& record) {
    LocalLockHold hold(lock_);
    entries_.emplace_back(key, record);
}

bool PendingList::TakeFirst(std::string& record) {
    LocalLockHold hold(lock_);
    if (entries_.empty()) return false;
    record = std::move(entries_.front().second);
    // Still under the lock, so two callers cannot take the same record.
    entries_.erase(entries_.begin());
    return true;
}

int PendingList::Count() {
    LocalLockHold hold(lock_);
    return static_cast<int>(entries_.size());
}

void PendingList::Clear() {
    LocalLockHold hold(lock_);
    entries_.clear();
}

std::vector<std::pair<std::string, std::string>> PendingList::Entries() {
    LocalLockHold hold(lock_);
    return entries_;
}

} // namespace vx::vove
