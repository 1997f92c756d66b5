// store_bench.cpp - a store's throughput with several registers posting at
// once: 1, 2, 4 and 8 registers, each with its own connection to the one
// store (the store file, as each register's root reaches it through its
// catalogue map; or the store's database on a PostgreSQL server of the
// benchmark's own, as each register reaches it by its Data Source), each
// posting cash sales through the host's Transaction.Post on a thread of its
// own, all at the same time. The figure is the wall time per posted sale;
// the ratio printed is its value at 8 registers over 1.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/HostDatabase.h"
#include "host/StoreSeed.h"
#include "host/Transaction.h"
#include "platform/ado/testing/PgTestServer.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/vb/Clock.h"

namespace {

using namespace vx;

constexpr int kSalesPerRegister = 25;

// One register of the store: its connection, register row and open batch.
struct Register {
    std::shared_ptr<host::HostContext> context = std::make_shared<host::HostContext>();
    std::vector<vb::Ref<host::Descriptor>> kinds;
    host::ItemInfo item;
};

std::unique_ptr<Register> OpenRegister(std::int32_t number, const host::HostConnectionSettings& store) {
    auto r = std::make_unique<Register>();
    host::HostContext& c = *r->context;
    c.db = host::OpenHostDatabase(store);
    c.schema = host::Schema::Classic;
    c.status = vb::MakeObject<host::Status>();
    c.registerNumber = number;
    c.registerId = host::AddRegister(*c.db, c.schema, number);
    c.batchNumber = host::OpenBatch(*c.db, c.schema, c.registerId);
    c.cashierId = 1;
    r->kinds = host::MakeDescriptors(host::LoadTenderKinds(c));
    if (!host::LoadItem(c, "1001", r->item)) throw std::runtime_error("no item 1001");
    return r;
}

// Posts `count` cash sales of 20.00; false when one was not posted.
bool PostSales(Register& r, int count) {
    for (int i = 0; i < count; ++i) {
        auto sale = vb::MakeObject<host::Transaction>(r.context, 0, 1, r.kinds, vb::Now());
        sale->AddEntry(r.item, 1, r.item.price, {});
        sale->TenderDefault()->SetAmountIn(sale->TotalDue());
        if (!sale->Post()) return false;
    }
    return true;
}

// Posts from `registers` registers at once on the store seeded with
// `options`, reached with `store`.
void StorePosting(benchmark::State& state, const host::SeedOptions& options,
                  const host::HostConnectionSettings& store) {
    const auto root = files::testing::MakeTempFolder("vxbench-store-");
    files::SystemRoot::Open(root);
    host::SeedSampleStore(options);
    const int registers = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Register>> tills;
    for (int n = 1; n <= registers; ++n) tills.push_back(OpenRegister(n, store));
    std::int64_t sales = 0;
    for (auto _ : state) {
        std::atomic<bool> lost{false};
        std::vector<std::thread> threads;
        for (auto& till : tills) {
            threads.emplace_back([&lost, &till] {
                if (!PostSales(*till, kSalesPerRegister)) lost = true;
            });
        }
        for (auto& t : threads) t.join();
        if (lost) {
            state.SkipWithError("a sale was not posted");
            break;
        }
        sales += static_cast<std::int64_t>(registers) * kSalesPerRegister;
    }
    state.SetItemsProcessed(sales);
    // Wall time per posted sale, in microseconds.
    state.counters["us_per_sale"] = benchmark::Counter(static_cast<double>(sales) / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    tills.clear();
    files::SystemRoot::Close();
    std::filesystem::remove_all(root);
}

void BM_StorePosting(benchmark::State& state) { StorePosting(state, {}, {}); }
BENCHMARK(BM_StorePosting)->ArgName("registers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same on the store's database on a private PostgreSQL server.
void BM_ServerStorePosting(benchmark::State& state) {
    ado::testing::PgTestServer server;
    server.AddRole("sa", host::StorePassword(""));
    server.AddDatabase("vxstore", "sa");
    host::SeedOptions options;
    options.storeServer = server.Address();
    host::HostConnectionSettings store;
    store.dataSource = host::kStoreServerSource;
    StorePosting(state, options, store);
}
BENCHMARK(BM_ServerStorePosting)->ArgName("registers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
