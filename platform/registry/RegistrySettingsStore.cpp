// RegistrySettingsStore.cpp - the VB runtime's settings store over
// HKEY_CURRENT_USER, installed with each root, and the locale seed of a new
// root.
#include "platform/registry/RegistrySettingsStore.h"

#include "platform/files/SystemRoot.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/Locale.h"
#include "platform/vb/VbError.h"

#include <cstdlib>

namespace vx::registry {

namespace {

using files::RootEvent;
using files::SystemRoot;

// The store is built on first use, so the listener below can hand out its address whatever order
// static objects are initialised in. Each call returns the same object.
RegistrySettingsStore& TheStore() {
    static RegistrySettingsStore store;
    return store;
}

// A fresh machine's regional settings, from the profile VX_LOCALE names.
void SeedLocale() {
    const char* name = std::getenv(kLocaleVariable);
    // An unset and an empty variable both pick en-US here. A name without a profile gives an empty
    // list, which the next line replaces with the en-US one.
    auto values = vb::LocaleProfile(name && *name ? name : "en-US");
    if (values.empty()) values = vb::LocaleProfile("en-US");
    const std::string key(vb::kInternationalKey);
    for (const auto& [valueName, text] : values) WriteText(HKEY_CURRENT_USER, key, valueName, text);
}

// The constant exists for its initialiser, which registers the listener during static
// initialisation.
[[maybe_unused]] const int kRootListener = SystemRoot::AddListener([](RootEvent event, const std::filesystem::path&) {
    switch (event) {
    case RootEvent::Created: SeedLocale(); break;
    case RootEvent::Opened: vb::InstallSettingsStore(&TheStore()); break;
    case RootEvent::Closing: vb::InstallSettingsStore(nullptr); break;
    }
});

// A status of 5 for the path Software\App raises VB error 5 with the text "Cannot write
// HKEY_CURRENT_USER\Software\App: registry status 5".
void Check(LSTATUS status, std::string_view keyPath) {
    if (status != ERROR_SUCCESS) {
        vb::Raise(5, "", "Cannot write HKEY_CURRENT_USER\\" + std::string(keyPath) + ": registry status " +
                             std::to_string(status));
    }
}

} // namespace

std::optional<std::string> RegistrySettingsStore::ReadText(std::string_view keyPath, std::string_view name) {
    // Text is tried first and a number only when that finds none, so a REG_DWORD of 10 comes back
    // as "10". The qualifier is needed because the member of the same name hides the namespace's
    // function.
    if (auto text = registry::ReadText(HKEY_CURRENT_USER, keyPath, name)) return text;
    if (auto number = registry::ReadDword(HKEY_CURRENT_USER, keyPath, name)) return std::to_string(*number);
    return std::nullopt;
}

std::optional<std::uint32_t> RegistrySettingsStore::ReadDword(std::string_view keyPath, std::string_view name) {
    return registry::ReadDword(HKEY_CURRENT_USER, keyPath, name);
}

void RegistrySettingsStore::WriteText(std::string_view keyPath, std::string_view name, std::string_view value) {
    Check(registry::WriteText(HKEY_CURRENT_USER, keyPath, name, value), keyPath);
}

void RegistrySettingsStore::WriteDword(std::string_view keyPath, std::string_view name, std::uint32_t value) {
    Check(registry::WriteDword(HKEY_CURRENT_USER, keyPath, name, value), keyPath);
}

bool RegistrySettingsStore::DeleteValue(std::string_view keyPath, std::string_view name) {
    // Unlike the writers this raises nothing: a missing value and a refused delete both give
    // false.
    return registry::DeleteValue(HKEY_CURRENT_USER, keyPath, name) == ERROR_SUCCESS;
}

bool RegistrySettingsStore::DeleteKey(std::string_view keyPath) {
    // An empty path gives false, since DeleteKeyTree refuses it.
    return DeleteKeyTree(HKEY_CURRENT_USER, keyPath) == ERROR_SUCCESS;
}

std::vector<std::string> RegistrySettingsStore::ValueNames(std::string_view keyPath) {
    std::vector<std::string> names;
    for (const auto& value : KeyValues(HKEY_CURRENT_USER, keyPath)) names.push_back(value.name);
    return names;
}

} // namespace vx::registry
