// ClassesRoot.cpp - HKCR operations of the automation layer.
//
// Until the root's registry is available to this layer the keys are kept in
// memory for the open root and dropped when it closes.
#include "platform/com/ClassesRoot.h"

#include <map>
#include <mutex>
#include <variant>

#include "platform/files/SystemRoot.h"

namespace vx::com {

namespace {

using Value = std::variant<std::string, std::uint32_t>;

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

struct Store {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, Value>> keys; // upper-cased path -> upper-cased name -> value
    bool listening = false;
};

Store& TheStore() {
    static Store store;
    std::lock_guard lock(store.mutex);
    if (!store.listening) {
        store.listening = true;
        files::SystemRoot::AddListener([](files::RootEvent event, const auto&) {
            if (event != files::RootEvent::Closing) return;
            auto& s = TheStore();
            std::lock_guard inner(s.mutex);
            s.keys.clear();
        });
    }
    return store;
}

std::string Normal(std::string_view key) {
    std::string path = Upper(key);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

const Value* Find(Store& s, std::string_view key, std::string_view name) {
    auto it = s.keys.find(Normal(key));
    if (it == s.keys.end()) return nullptr;
    auto v = it->second.find(Upper(name));
    return v == it->second.end() ? nullptr : &v->second;
}

void CreateAlongPath(Store& s, const std::string& path) {
    for (std::size_t pos = 0;; ++pos) {
        pos = path.find('\\', pos);
        s.keys[path.substr(0, pos)];
        if (pos == std::string::npos) break;
    }
}

} // namespace

std::optional<std::string> ClassesRoot::Text(std::string_view key, std::string_view name) {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    const Value* v = Find(s, key, name);
    if (!v || !std::holds_alternative<std::string>(*v)) return std::nullopt;
    return std::get<std::string>(*v);
}

std::optional<std::uint32_t> ClassesRoot::Number(std::string_view key, std::string_view name) {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    const Value* v = Find(s, key, name);
    if (!v || !std::holds_alternative<std::uint32_t>(*v)) return std::nullopt;
    return std::get<std::uint32_t>(*v);
}

bool ClassesRoot::KeyExists(std::string_view key) {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    return s.keys.count(Normal(key)) != 0;
}

void ClassesRoot::CreateKey(std::string_view key) {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    CreateAlongPath(s, Normal(key));
}

void ClassesRoot::SetText(std::string_view key, std::string_view name, std::string_view text) {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    const std::string path = Normal(key);
    CreateAlongPath(s, path);
    s.keys[path][Upper(name)] = std::string(text);
}

void ClassesRoot::SetNumber(std::string_view key, std::string_view name, std::uint32_t value) {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    const std::string path = Normal(key);
    CreateAlongPath(s, path);
    s.keys[path][Upper(name)] = value;
}

void ClassesRoot::DeleteTree(std::string_view key) {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    const std::string path = Normal(key);
    const std::string prefix = path + "\\";
    for (auto it = s.keys.begin(); it != s.keys.end();) {
        if (it->first == path || it->first.compare(0, prefix.size(), prefix) == 0) {
            it = s.keys.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vx::com
