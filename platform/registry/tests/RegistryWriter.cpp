// RegistryWriter.cpp - a second process on a shared root for the registry's
// tests. Usage: registry_writer ROOT PREFIX COUNT OTHER_PREFIX
// Waits for a line on standard input (so that two writers start together),
// writes COUNT REG_SZ values "<PREFIX><i>" = "<PREFIX>-<i>" under HKLM
// "SOFTWARE\Concurrent", one call each, then waits until it sees COUNT values
// of OTHER_PREFIX written by the other process. Exit 0 when all were seen,
// 1 when a write failed, 3 when the other's values did not all appear.
#include "platform/files/SystemRoot.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

using namespace vx::registry;

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    vx::files::SystemRoot::Open(argv[1]);
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    const std::string other = argv[4];
    std::string go;
    std::getline(std::cin, go);

    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        if (LSTATUS status = WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent", name, prefix + "-" + std::to_string(i))) {
            std::cerr << "write " << name << " failed: " << status << "\n";
            return 1;
        }
    }
    // Polls the registry (bounded) for the other process's values.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int seen = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        seen = 0;
        for (int i = 0; i < count; ++i) {
            const auto text = ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent", other + std::to_string(i));
            if (text && *text == other + "-" + std::to_string(i)) ++seen;
        }
        if (seen == count) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::cerr << "saw " << seen << " of " << count << " values of " << other << "\n";
    return 3;
}
