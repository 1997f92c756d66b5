// bench_main.cpp - vx_bench's entry: runs the benchmarks and prints each
// measured ratio against its limit in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/Ratios.h"

// Declares the figures to print, runs the benchmarks, and leaves the reporter to print the figures
// once the runs are over. Each name given here must equal the full name the library reports,
// arguments and suffixes included, because the reporter looks its figures up by that text. A name
// that did not run, through a filter or a misspelling, drops its line without a message. A figure
// over its limit is marked in the output but does not change the exit code, which stays 0.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vx::bench::RatioReporter reporter;
    // MeasureProcessCPUTime adds the /process_time suffix to the name. At 3 ms against 2 ms the
    // ratio is 1.50 and still passes, as a value equal to its limit is ok.
    reporter.AddRatio("cash sale through the hooks / its host SQL on raw sqlite3", "BM_SaleThroughHooks/process_time",
                      "BM_SaleHostSqlRawSqlite/process_time", 1.5);
    reporter.AddCpuRatio("cash sale through the hooks / its host SQL on raw sqlite3, processor time",
                               "BM_SaleThroughHooks/process_time", "BM_SaleHostSqlRawSqlite/process_time", 1.5);
    // The benchmark sets this counter only where system calls can be counted; elsewhere the line
    // is left out.
    reporter.AddFigure("cash sale through the hooks: system calls", "BM_SaleThroughHooks/process_time", "system_calls",
                       50);
    reporter.AddFigure("its host SQL on raw sqlite3: system calls", "BM_SaleHostSqlRawSqlite/process_time",
                       "system_calls", vx::bench::RatioReporter::kNoLimit);
    reporter.AddFigure("registry statements per sale", "BM_SaleThroughHooks/process_time", "registry_statements", 30);
    reporter.AddRatio("registry read (open, query, close) / map look-up", "BM_RegistryRead", "BM_MapLookup", 50);
    // With a limit of 0, any statement at all on a warm read marks the line OVER.
    reporter.AddFigure("registry statements per warm read", "BM_RegistryRead", "statements_per_read", 0);
    // The arguments are part of the name. The limit lets the receipt cost 20% more while the sales
    // grow a thousandfold.
    reporter.AddRatio("journal receipt at 1M sales / at 1k, host indexes",
                      "BM_JournalReceipt/sales:1000000/indexed:1", "BM_JournalReceipt/sales:1000/indexed:1", 1.2);
    reporter.AddCpuRatio("journal receipt at 1M sales / at 1k, host indexes, processor",
                         "BM_JournalReceipt/sales:1000000/indexed:1", "BM_JournalReceipt/sales:1000/indexed:1", 1.2);
    // The same render on the schema without the host indexes, for comparison: no limit of its own.
    reporter.AddRatio("journal receipt at 1M sales / at 1k, primary keys only",
                      "BM_JournalReceipt/sales:1000000/indexed:0", "BM_JournalReceipt/sales:1000/indexed:0",
                      vx::bench::RatioReporter::kNoLimit);
    // The counter is already a ratio, so it is read as a plain figure.
    reporter.AddFigure("1,000 scripted sales: last 100 / first 100 per sale", "BM_ThousandScriptedSales/iterations:1",
                       "last_over_first", 1.2);
    reporter.AddCounterRatio("store posting: wall time per sale, 8 registers at once / 1", "BM_StorePosting/registers:8/real_time",
                             "BM_StorePosting/registers:1/real_time", "us_per_sale", 2.0);
    reporter.AddRatio("cash sale through the hooks on the server store / its host SQL on raw libpq",
                      "BM_ServerSaleThroughHooks/process_time/real_time",
                      "BM_ServerSaleHostSqlRawLibpq/process_time/real_time", 1.5);
    // The server's processor time is its own processes': the client's share only, for comparison.
    reporter.AddCpuRatio("cash sale through the hooks on the server store / raw libpq, the till's processor time",
                         "BM_ServerSaleThroughHooks/process_time/real_time",
                         "BM_ServerSaleHostSqlRawLibpq/process_time/real_time", vx::bench::RatioReporter::kNoLimit);
    reporter.AddCounterRatio("cash sale through the hooks on the server store / raw libpq, the server's processor time",
                             "BM_ServerSaleThroughHooks/process_time/real_time",
                             "BM_ServerSaleHostSqlRawLibpq/process_time/real_time", "server_cpu_us",
                             vx::bench::RatioReporter::kNoLimit);
    // The text forms part of the benchmark's name: "2" gives
    // BM_ServerStorePosting/registers:2/real_time.
    for (const char* registers : {"1", "2", "4", "8"}) {
        reporter.AddFigure(std::string("server store posting: wall time per sale (us), ") + registers + " registers at once",
                           std::string("BM_ServerStorePosting/registers:") + registers + "/real_time", "us_per_sale",
                           vx::bench::RatioReporter::kNoLimit);
    }
    reporter.AddCounterRatio("server store posting: wall time per sale, 8 registers at once / 1",
                             "BM_ServerStorePosting/registers:8/real_time", "BM_ServerStorePosting/registers:1/real_time",
                             "us_per_sale", vx::bench::RatioReporter::kNoLimit);
    // Figures must be added before this call, since the reporter prints them before it returns.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
