// SettingsStore.cpp - the in-memory settings store and the installed store.
#include "platform/vb/SettingsStore.h"

#include "platform/vb/Locale.h"
#include "platform/vb/Strings.h"

#include <atomic>

namespace vx::vb {

namespace {

// Reduces the spellings of a path to one map key: "/" becomes "\", letters go to upper case, and
// separators at both ends are stripped, so "/Control Panel/International/" gives "CONTROL
// PANEL\INTERNATIONAL". Doubled separators inside a path are kept and so name a different key. A
// path of separators alone gives "".
std::string KeyId(std::string_view keyPath) {
    std::string id = UCase(keyPath);
    for (char& c : id) {
        if (c == '/') c = '\\';
    }
    while (!id.empty() && id.back() == '\\') id.pop_back();
    while (!id.empty() && id.front() == '\\') id.erase(id.begin());
    return id;
}

bool SameName(std::string_view a, std::string_view b) { return UCase(a) == UCase(b); }

// Built and seeded on the first call; the static initializer runs once even when threads race to
// it. The object is never deleted, so it stays usable while other statics are destroyed at exit.
MemorySettingsStore& DefaultStore() {
    static MemorySettingsStore* store = [] {
        auto* s = new MemorySettingsStore();
        for (const auto& [name, value] : LocaleProfile("en-US")) s->WriteText(kInternationalKey, name, value);
        return s;
    }();
    return *store;
}

// nullptr means that DefaultStore() serves.
std::atomic<SettingsStore*> g_installed{nullptr};

} // namespace

// Takes no lock itself: callers already hold mutex_, which is not recursive. The pointer leads
// into the key's vector, so it is valid only until a value is added to or removed from that key.
MemorySettingsStore::Value* MemorySettingsStore::Find(std::string_view keyPath, std::string_view name) {
    auto key = keys_.find(KeyId(keyPath));
    if (key == keys_.end()) return nullptr;
    for (auto& value : key->second.values) {
        if (SameName(value.name, name)) return &value;
    }
    return nullptr;
}

std::optional<std::string> MemorySettingsStore::ReadText(std::string_view keyPath, std::string_view name) {
    std::lock_guard lock(mutex_);
    const Value* value = Find(keyPath, name);
    if (!value) return std::nullopt;
    if (value->isDword) return std::to_string(value->dword);
    return value->text;
}

std::optional<std::uint32_t> MemorySettingsStore::ReadDword(std::string_view keyPath, std::string_view name) {
    std::lock_guard lock(mutex_);
    const Value* value = Find(keyPath, name);
    if (!value || !value->isDword) return std::nullopt;
    return value->dword;
}

void MemorySettingsStore::WriteText(std::string_view keyPath, std::string_view name, std::string_view text) {
    std::lock_guard lock(mutex_);
    Value* value = Find(keyPath, name);
    if (!value) {
        // operator[] creates the key with its first value. No entry is made for parent paths;
        // DeleteKey finds those by prefix.
        auto& values = keys_[KeyId(keyPath)].values;
        values.push_back(Value{std::string(name), false, {}, 0});
        value = &values.back();
    }
    // Overwriting keeps the value's position and the spelling of its first-written name. A number
    // left in dword is not read once isDword is false.
    value->isDword = false;
    value->text = std::string(text);
}

void MemorySettingsStore::WriteDword(std::string_view keyPath, std::string_view name, std::uint32_t number) {
    std::lock_guard lock(mutex_);
    Value* value = Find(keyPath, name);
    if (!value) {
        auto& values = keys_[KeyId(keyPath)].values;
        values.push_back(Value{std::string(name), true, {}, 0});
        value = &values.back();
    }
    value->isDword = true;
    value->text.clear();
    value->dword = number;
}

bool MemorySettingsStore::DeleteValue(std::string_view keyPath, std::string_view name) {
    std::lock_guard lock(mutex_);
    auto key = keys_.find(KeyId(keyPath));
    if (key == keys_.end()) return false;
    auto& values = key->second.values;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (SameName(it->name, name)) {
            // The key stays in the map even when its last value goes, so a later DeleteKey still
            // reports it as found.
            values.erase(it);
            return true;
        }
    }
    return false;
}

bool MemorySettingsStore::DeleteKey(std::string_view keyPath) {
    std::lock_guard lock(mutex_);
    std::string id = KeyId(keyPath);
    // An empty path names the root, which is not deleted.
    if (id.empty()) return false;
    bool found = false;
    for (auto it = keys_.begin(); it != keys_.end();) {
        // The separator test keeps siblings apart: deleting "SOFTWARE\APP" takes
        // "SOFTWARE\APP\MAIN" but not "SOFTWARE\APPS". The size test comes first so that the index
        // is in range.
        bool below = it->first == id || (it->first.size() > id.size() && it->first.compare(0, id.size(), id) == 0 &&
                                         it->first[id.size()] == '\\');
        if (below) {
            it = keys_.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    // A key exists while it or a subkey exists; a path that is only a parent
    // of written keys was matched above.
    return found;
}

std::vector<std::string> MemorySettingsStore::ValueNames(std::string_view keyPath) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    auto key = keys_.find(KeyId(keyPath));
    if (key == keys_.end()) return names;
    for (const auto& value : key->second.values) names.push_back(value.name);
    return names;
}

void InstallSettingsStore(SettingsStore* store) {
    // The pointer is published before the locale reload, which has to see the new store. The
    // release pairs with the acquire in CurrentSettingsStore, so a thread that sees the pointer
    // also sees the store fully built.
    g_installed.store(store, std::memory_order_release);
    ReloadLocale();
}

SettingsStore& CurrentSettingsStore() {
    SettingsStore* store = g_installed.load(std::memory_order_acquire);
    return store ? *store : DefaultStore();
}

} // namespace vx::vb
