// Benchmarks of the registry stand-in: the reads and writes every setting of
// the system goes through, on a temporary root.
#include "bench/SqliteTrace.h"
#include "platform/files/SystemRoot.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace vx::registry;

// Opens a root in a fresh temporary folder for one benchmark run.
class TempRoot {
public:
    TempRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxbench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) folder_ = pattern;
        vx::files::SystemRoot::Open(folder_);
    }
    ~TempRoot() {
        vx::files::SystemRoot::Close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    std::filesystem::path folder_;
};

constexpr const char* kKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

// The add-in's GetData: open with query access, read 1024 bytes, close.
void BM_GetData(benchmark::State& state) {
    TempRoot root;
    WriteText(HKEY_LOCAL_MACHINE, kKey, "DeviceType", "7");
    for (auto _ : state) {
        HKEY key = 0;
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key);
        BYTE buffer[1024];
        DWORD size = sizeof buffer;
        DWORD type = 0;
        benchmark::DoNotOptimize(RegQueryValueEx(key, "DeviceType", nullptr, &type, buffer, &size));
        RegCloseKey(key);
    }
}
BENCHMARK(BM_GetData);

// A setting read as the hook list and the class look-ups read theirs (open,
// query, close) once the copy is warm, against a map look-up of the same
// key and value name: the registry's own cost per read.
void BM_RegistryRead(benchmark::State& state) {
    TempRoot root;
    WriteText(HKEY_LOCAL_MACHINE, kKey, "DeviceType", "7");
    auto read = [] {
        HKEY key = 0;
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
        BYTE buffer[1024];
        DWORD size = sizeof buffer;
        DWORD type = 0;
        const LSTATUS status = RegQueryValueEx(key, "DeviceType", nullptr, &type, buffer, &size);
        RegCloseKey(key);
        return status;
    };
    read();
    const std::uint64_t before = vx::bench::Statements("registry.db");
    for (auto _ : state) benchmark::DoNotOptimize(read());
    state.counters["statements_per_read"] =
        static_cast<double>(vx::bench::Statements("registry.db") - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RegistryRead);

void BM_MapLookup(benchmark::State& state) {
    std::map<std::string, std::string> settings;
    for (int i = 0; i < 200; ++i) settings["SOFTWARE\\Other\\Key" + std::to_string(i) + "\\Value"] = "x";
    settings[std::string(kKey) + "\\DeviceType"] = "7";
    const std::string name = std::string(kKey) + "\\DeviceType";
    for (auto _ : state) {
        auto it = settings.find(name);
        benchmark::DoNotOptimize(it->second.data());
    }
}
BENCHMARK(BM_MapLookup);

// The add-in's SetValueAndData: open with set access, write, close.
void BM_SetValueAndData(benchmark::State& state) {
    TempRoot root;
    WriteText(HKEY_LOCAL_MACHINE, kKey, "RecallID", "0");
    int n = 0;
    for (auto _ : state) {
        HKEY key = 0;
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key);
        const std::string text = std::to_string(++n);
        benchmark::DoNotOptimize(RegSetValueEx(key, "RecallID", 0, REG_SZ,
                                               reinterpret_cast<const BYTE*>(text.c_str()),
                                               static_cast<DWORD>(text.size() + 1)));
        RegCloseKey(key);
    }
}
BENCHMARK(BM_SetValueAndData);

// Walking a hook list of 30 entries by position, as the tender-hook check does.
void BM_EnumerateHooks(benchmark::State& state) {
    TempRoot root;
    for (int i = 0; i < 30; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%03d", i);
        WriteText(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Hooks\\" + name, "ObjectName", "EFT.clsShowTender");
    }
    for (auto _ : state) benchmark::DoNotOptimize(SubkeyNames(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Hooks"));
}
BENCHMARK(BM_EnumerateHooks);

} // namespace
