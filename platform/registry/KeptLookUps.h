// KeptLookUps.h - what a reader derived from the registry, kept while the
// registry has not changed (ChangeStamp), so that a look-up made at every
// step of a sale reads the registry once.
//
// Exports: KeptLookUps.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/registry/Registry.h"

namespace vx::registry {

// `Key` is what the look-up is made for: a name, or anything ordered.
template <typename T, typename Key = std::string>
class KeptLookUps {
public:
    // The value kept for `key` when nothing changed since it was looked up,
    // else lookUp()'s, kept under the stamp taken before it ran (a change
    // during the look-up makes the next call look up again).
    template <typename F>
    T Get(const Key& key, F&& lookUp) {
        const std::uint64_t stamp = ChangeStamp();
        {
            std::lock_guard lock(mutex_);
            if (auto it = kept_.find(key); stamp != 0 && it != kept_.end() && it->second.first == stamp) {
                return it->second.second;
            }
        }
        T value = lookUp();
        std::lock_guard lock(mutex_);
        if (kept_.size() >= kMostKept) kept_.clear();
        kept_.insert_or_assign(key, std::pair<std::uint64_t, T>(stamp, value));
        return value;
    }

private:
    static constexpr std::size_t kMostKept = 4096;
    std::mutex mutex_;
    std::map<Key, std::pair<std::uint64_t, T>> kept_;
};

} // namespace vx::registry
