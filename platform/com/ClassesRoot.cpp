// ClassesRoot.cpp - HKCR operations of the automation layer, over the root's
// registry.
#include "platform/com/ClassesRoot.h"

#include <string>

#include "platform/com/HResult.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/VbError.h"

namespace vx::com {

namespace {

using registry::HKEY_CLASSES_ROOT;

// A registry status as the automation layer reports it: HRESULT_FROM_WIN32.
[[noreturn]] void RaiseStatus(registry::LSTATUS status, std::string_view key) {
    // Puts the low 16 bits of the status under 0x8007: access denied, status 5, becomes
    // 0x80070005. The top bit makes the number negative as an HRESULT.
    throw ErrorFromHResult(MakeHResult(0x80070000u | (static_cast<std::uint32_t>(status) & 0xFFFFu)), "Registry",
                           "HKEY_CLASSES_ROOT\\" + std::string(key) + ": registry status " +
                               std::to_string(status));
}

// Turns a failing status into an exception naming the key. The writing calls go through it, while
// the reads report a missing value as an empty result.
void Check(registry::LSTATUS status, std::string_view key) {
    if (status != registry::ERROR_SUCCESS) RaiseStatus(status, key);
}

} // namespace

std::optional<std::string> ClassesRoot::Text(std::string_view key, std::string_view name) {
    return registry::ReadText(HKEY_CLASSES_ROOT, key, name);
}

std::optional<std::uint32_t> ClassesRoot::Number(std::string_view key, std::string_view name) {
    return registry::ReadDword(HKEY_CLASSES_ROOT, key, name);
}

bool ClassesRoot::KeyExists(std::string_view key) { return registry::KeyExists(HKEY_CLASSES_ROOT, key); }

void ClassesRoot::CreateKey(std::string_view key) {
    registry::HKEY handle = 0;
    // The registry call wants NUL-terminated text, which a string_view does not promise, hence the
    // copy.
    const std::string path(key);
    Check(registry::RegCreateKey(HKEY_CLASSES_ROOT, path.c_str(), &handle), key);
    // Only the key's existence is wanted, so the handle is closed at once. When creation fails,
    // Check throws before this line.
    registry::RegCloseKey(handle);
}

void ClassesRoot::SetText(std::string_view key, std::string_view name, std::string_view text) {
    Check(registry::WriteText(HKEY_CLASSES_ROOT, key, name, text), key);
}

void ClassesRoot::SetNumber(std::string_view key, std::string_view name, std::uint32_t value) {
    Check(registry::WriteDword(HKEY_CLASSES_ROOT, key, name, value), key);
}

void ClassesRoot::DeleteTree(std::string_view key) {
    const registry::LSTATUS status = registry::DeleteKeyTree(HKEY_CLASSES_ROOT, key);
    // An absent key already is the wanted outcome; other failures still throw.
    if (status != registry::ERROR_FILE_NOT_FOUND) Check(status, key);
}

void ClassesRoot::InOneCommit(std::string_view key, const std::function<void()>& writes) {
    registry::WriteBatch batch;
    writes();
    // Reached only when `writes` returns normally. An exception from it leaves directly, and the
    // batch ends with its scope.
    Check(batch.End(), key);
}

} // namespace vx::com
