// SettingsWriter.cpp - a second process on a shared root for the settings
// tests. Usage: settings_writer ROOT KEY_PATH NAME VALUE
// Opens the root and writes the text value through the VB runtime's current
// settings store, which the registry installs when the root opens; exit 0
// when written, 1 when the store refused it, 2 for bad usage.
#include "platform/files/SystemRoot.h"
#include "platform/registry/RegistrySettingsStore.h"
#include "platform/vb/SettingsStore.h"
#include "platform/vb/VbError.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    vx::files::SystemRoot::Open(argv[1]);
    auto& store = vx::vb::CurrentSettingsStore();
    if (!dynamic_cast<vx::registry::RegistrySettingsStore*>(&store)) {
        std::cerr << "the registry's settings store is not installed\n";
        return 1;
    }
    try {
        store.WriteText(argv[2], argv[3], argv[4]);
    } catch (const vx::vb::VbError& e) {
        std::cerr << e.Description() << "\n";
        return 1;
    }
    vx::files::SystemRoot::Close();
    return 0;
}
