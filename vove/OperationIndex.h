// OperationIndex.h - the operation log's lists in memory: the index from
// operation number to the record's place in the log, and the list of
// operations found in flight when the log was loaded.
//
// Exports: OperationIndex, PendingList.
//
// Keys are the 6-character operation numbers. The index is kept in
// ascending order of the keys' bytes and looked up by binary search; it holds
// one entry per number, so a number issued again after the counter started
// over at 1 points at its newest operation. Its values are byte offsets in
// the log, -1 while the number has no record yet. The pending list keeps
// whole 274-byte records in the order they were queued and gives them out
// first in first out. Each list takes its own lock around every use.
#pragma once

#include "vove/LocalLock.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx::vove {

class OperationIndex {
public:
    // Adds the number with `offset`, or gives an existing number that offset.
    void Set(const std::string& key, long offset);
    std::optional<long> Find(const std::string& key);
    int Count();
    void Clear();
    std::vector<std::pair<std::string, long>> Entries();

private:
    LocalLock lock_;
    std::vector<std::pair<std::string, long>> entries_;
};

class PendingList {
public:
    void Append(const std::string& key, const std::string& record);
    // Takes the first queued record out; false when the list is empty.
    bool TakeFirst(std::string& record);
    int Count();
    void Clear();
    std::vector<std::pair<std::string, std::string>> Entries();

private:
    LocalLock lock_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

} // namespace vx::vove
