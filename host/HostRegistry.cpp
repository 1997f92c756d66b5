// HostRegistry.cpp - the host's registry keys and hook list.
#include "host/HostRegistry.h"

#include <cstdlib>

#include "platform/registry/KeptLookUps.h"
#include "platform/registry/Registry.h"
#include "platform/vb/VbError.h"

namespace vx::host {

using namespace vx::registry;

namespace {

// The registry is asked twice: once without a buffer to learn the size in bytes, then again to
// fetch that many. A value that exists but is empty skips the second call and comes back as an
// empty text, which callers can tell apart from a missing one.
std::optional<std::string> QueryText(HKEY key, const char* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::string data(size, '\0');
    if (size > 0 &&
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The second call writes back the size it really used. A stored text normally counts its final
    // NUL, so "12" arrives as three bytes and is trimmed to two characters.
    data.resize(size);
    while (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
}

// The whole text must be a number: "7" gives 7, while "7a" stops at the "a" and gives -1. Empty
// text is caught first because strtol would turn it into 0, which is the type of the after-post
// hooks.
int HookTypeOf(const std::string& text) {
    if (text.empty()) return -1;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' ? static_cast<int>(value) : -1;
}

} // namespace

std::optional<std::string> ReadHostValue(const std::string& key, const std::string& name) {
    HKEY handle = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    auto value = QueryText(handle, name.c_str());
    RegCloseKey(handle);
    return value;
}

void WriteHostValue(const std::string& key, const std::string& name, const std::string& value) {
    HKEY handle = 0;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
        vb::Raise(5, "vxpos", "cannot create registry key " + key);
    }
    // A non-empty text is written with its NUL, so "12" takes three bytes.
    const DWORD size = value.empty() ? 0 : static_cast<DWORD>(value.size() + 1);
    const LSTATUS status =
        RegSetValueEx(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size);
    // Closed before the status is looked at, so that raising the error does not leak the handle.
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) vb::Raise(5, "vxpos", "cannot write registry value " + key + "\\" + name);
}

namespace {

// A missing "Hooks" key gives an empty list, and so does a Count that is missing, not numeric or
// negative.
std::vector<HookEntry> ReadHookList(Product product) {
    std::vector<HookEntry> entries;
    const std::string key = HostRoot(product) + "\\Hooks";
    HKEY hooks = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hooks) != ERROR_SUCCESS) return entries;
    const std::string countText = QueryText(hooks, "Count").value_or("");
    const long count = std::strtol(countText.c_str(), nullptr, 10);
    // The test for a positive count comes before the cast, since a negative count would become a
    // huge unsigned limit.
    for (DWORD index = 0; count > 0 && index < static_cast<DWORD>(count); ++index) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyEx(hooks, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY entryKey = 0;
        // A subkey that cannot be opened is passed over but still uses up one of the Count places,
        // as does one without an ObjectName. With Count 3 and a nameless second entry, two hooks
        // are returned.
        if (RegOpenKeyEx(hooks, name, 0, KEY_READ, &entryKey) != ERROR_SUCCESS) continue;
        HookEntry e;
        e.subkey = name;
        e.objectName = QueryText(entryKey, "ObjectName").value_or("");
        e.description = QueryText(entryKey, "Description").value_or("");
        e.parameter = QueryText(entryKey, "Parameter").value_or("");
        e.hookType = HookTypeOf(QueryText(entryKey, "HookType").value_or(""));
        e.caption = QueryText(entryKey, "Caption").value_or("");
        RegCloseKey(entryKey);
        if (!e.objectName.empty()) entries.push_back(std::move(e));
    }
    RegCloseKey(hooks);
    return entries;
}

} // namespace

// The list is read again only when the registry changed since the last
// read (in this process or another): the host asks for it at every hook
// moment of a sale.
std::shared_ptr<const std::vector<HookEntry>> KeptHooks(Product product) {
    static KeptLookUps<std::shared_ptr<const std::vector<HookEntry>>, Product> kept;
    return kept.Get(product, [&] { return std::make_shared<const std::vector<HookEntry>>(ReadHookList(product)); });
}

// Hands out a copy, so a caller may change its list without touching the shared one.
std::vector<HookEntry> ReadHooks(Product product) { return *KeptHooks(product); }

std::int32_t RegisterNumberFromRegistry() {
    const std::string text = ReadHostValue(std::string(DozezRoot) + "\\POSUser\\Register", "Number").value_or("");
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Text after the digits makes the whole value 0: "3" gives 3, "3x" gives 0.
    return text.empty() || (end && *end != '\0') ? 0 : static_cast<std::int32_t>(value);
}

} // namespace vx::host
