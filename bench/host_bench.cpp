// host_bench.cpp - the cost of a scripted sale through the host's hooks on
// the embedded default: host start-up, and one sale (tender hook, host
// tender path, posting, hooks 0 and 1, receipt).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/HostRegistry.h"
#include "host/PosHost.h"
#include "host/StoreSeed.h"
#include "host/Transaction.h"
#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"

namespace {

using namespace vx;

// A seeded root with the test add-in's five hooks.
std::filesystem::path SeededRoot() {
    const auto root = files::testing::MakeTempFolder("vxbench-");
    files::SystemRoot::Open(root);
    com::AddModuleDirectory(VX_TEST_MODULE_DIR);
    host::SeedSampleStore({}, [] { com::RegisterServer("C:\\Program Files\\Zarezuzedu\\Vx Tender\\HostTestAddIn.dll"); });
    const std::string hooks = std::string(host::DozezRoot) + "\\Hooks";
    const char* entries[][2] = {{"EFT.clsModifyReceipt", "1"}, {"EFT.clsPostTender", "0"},
                                {"EFT.clsShowTender", "2"},    {"EFT.clsSpain", "8"},
                                {"EFT.clsStartPOS", "7"}};
    for (int i = 0; i < 5; ++i) {
        const std::string key = hooks + "\\00" + std::to_string(i);
        host::WriteHostValue(key, "ObjectName", entries[i][0]);
        host::WriteHostValue(key, "HookType", entries[i][1]);
    }
    host::WriteHostValue(hooks, "Count", "5");
    return root;
}

void BM_HostStartUp(benchmark::State& state) {
    const auto root = SeededRoot();
    for (auto _ : state) {
        host::PosHost pos;
        pos.Start();
        benchmark::DoNotOptimize(pos.GetSession().Get());
    }
    files::SystemRoot::Close();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_HostStartUp)->Unit(benchmark::kMillisecond);

void BM_ScriptedSaleThroughHooks(benchmark::State& state) {
    const auto root = SeededRoot();
    host::PosHost pos;
    pos.Start();
    host::ItemInfo shirt;
    host::LoadItem(pos.Context(), "1001", shirt);
    for (auto _ : state) {
        auto sale = pos.GetSession()->CurrentTransaction();
        sale->AddEntry(shirt, 1, shirt.price, {});
        if (pos.TenderStep()) pos.HostTender({{"Cash", vb::Currency::FromWhole(20), {}}});
        pos.GetSession()->InitializeTransaction();
    }
    state.counters["posted"] = static_cast<double>(pos.Posted().size());
    files::SystemRoot::Close();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ScriptedSaleThroughHooks)->Unit(benchmark::kMillisecond);

} // namespace
