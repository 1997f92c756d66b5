// host_bench.cpp - the cost of a scripted sale through the host's hooks on
// the embedded default: host start-up, one sale (tender hook, host tender
// path, posting, hooks 0 and 1, receipt) against the same host SQL replayed
// through raw sqlite3 prepared statements (wall time, processor time and
// system calls of each), the statements the registry and
// host.db serve a sale, and a run of 1,000 scripted sales through the till.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/SaleRoot.h"
#include "bench/SqliteTrace.h"
#include "bench/SystemCalls.h"
#include "host/PosHost.h"
#include "host/SaleScript.h"
#include "host/Till.h"
#include "host/Transaction.h"
#include "platform/ado/SqliteSession.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/registry/SqliteFiles.h"

namespace {

using namespace vx;

using bench::CashSale;
using bench::CloseRoot;
using bench::SeededRoot;

void BM_HostStartUp(benchmark::State& state) {
    const auto root = SeededRoot();
    for (auto _ : state) {
        host::PosHost pos;
        pos.Start();
        benchmark::DoNotOptimize(pos.GetSession().Get());
    }
    CloseRoot(root);
}
BENCHMARK(BM_HostStartUp)->Unit(benchmark::kMillisecond);

// ---- one sale through the hooks, and its host SQL through raw sqlite3 ----

// The values of a statement's parameters, cut out of its expanded text.
std::vector<std::string> BoundLiterals(const std::string& sql, const std::string& expanded) {
    std::vector<std::string> pieces(1);
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            pieces.emplace_back();
            continue;
        }
        pieces.back() += c;
    }
    std::vector<std::string> literals;
    std::size_t at = pieces[0].size();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        std::size_t end = expanded.size() - (i + 1 == pieces.size() ? pieces[i].size() : 0);
        if (i + 1 < pieces.size()) {
            // A text literal runs to its closing quote; anything else to the next piece.
            std::size_t from = at;
            if (at < expanded.size() && expanded[at] == '\'') {
                from = at + 1;
                while (from < expanded.size()) {
                    if (expanded[from] == '\'' && (from + 1 >= expanded.size() || expanded[from + 1] != '\'')) break;
                    from += expanded[from] == '\'' ? 2 : 1;
                }
            }
            end = expanded.find(pieces[i], from);
        }
        literals.push_back(expanded.substr(at, end - at));
        at = end + pieces[i].size();
    }
    return literals;
}

// One recorded statement, prepared on the raw connection.
struct Replayed {
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> literals;
};

// The first of the numbers the replayed sales take.
constexpr std::int64_t kReplayNumbers = -1000000000;

struct SaleWorld {
    std::filesystem::path root = SeededRoot();
    std::unique_ptr<host::PosHost> pos = std::make_unique<host::PosHost>();
    host::ItemInfo item;
    sqlite3* raw = nullptr;
    std::vector<Replayed> replay;
    std::int64_t recordedNumber = 0;
    std::int64_t replays = 0;

    SaleWorld() {
        pos->Start();
        host::LoadItem(pos->Context(), "1001", item);
        // Numbers far from every other value of the sale, so that the replay
        // can renumber its rows.
        pos->Context().db->Execute("INSERT INTO [Transaction] (TransactionNumber, BatchNumber, [Time]) VALUES "
                                   "(100000, 101, '2026-01-01 00:00:00')");
        pos->GetSession()->InitializeTransaction();
        CashSale(*pos, item);  // warms every cache
        // Everything the sale sends is recorded, its number's reservation
        // included (the posting before held it, or the sale takes it now).
        bench::StartRecording("host.db");
        recordedNumber = pos->GetSession()->CurrentTransaction()->Number();
        CashSale(*pos, item);
        const std::vector<bench::Traced> recorded = bench::StopRecording();
        // The same file layer, functions and pragmas as the provider's
        // connection, so that both sides run the same statements the same way.
        sqlite3_open_v2((root / "host.db").c_str(), &raw, SQLITE_OPEN_READWRITE, registry::GatheredLogFiles());
        sqlite3_busy_timeout(raw, 30000);
        ado::RegisterServerFunctions(raw);
        sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        for (const auto& t : recorded) {
            if (t.sql.rfind("PRAGMA", 0) == 0) continue;  // the provider's own schema checks
            Replayed r;
            if (sqlite3_prepare_v3(raw, t.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &r.statement, nullptr) !=
                SQLITE_OK) {
                // A statement left out would make the raw side cheaper than the sale.
                throw std::runtime_error("cannot replay " + t.sql + ": " + sqlite3_errmsg(raw));
            }
            r.literals = BoundLiterals(t.sql, t.expanded);
            replay.push_back(std::move(r));
        }
    }

    ~SaleWorld() {
        for (auto& r : replay) sqlite3_finalize(r.statement);
        sqlite3_close(raw);
        pos.reset();
        CloseRoot(root);
    }

    // The recorded sale again, its rows numbered as a new sale.
    void RawSale() {
        ++replays;
        const std::string number = std::to_string(recordedNumber);
        const std::string next = std::to_string(recordedNumber + 1);
        // Far below every number the host gives, so that its next number
        // (the highest stored or held plus one) is not moved by the replays,
        // however many run; each replay gives up the number the one before
        // held for it, as the host's postings do.
        const std::int64_t renumbered = kReplayNumbers + replays;
        for (auto& r : replay) {
            for (std::size_t i = 0; i < r.literals.size(); ++i) {
                const std::string& v = r.literals[i];
                const int k = static_cast<int>(i) + 1;
                if (v == "NULL") {
                    sqlite3_bind_null(r.statement, k);
                } else if (!v.empty() && v[0] == '\'') {
                    std::string text;
                    for (std::size_t c = 1; c + 1 < v.size(); ++c) {
                        text += v[c];
                        if (v[c] == '\'') ++c;
                    }
                    sqlite3_bind_text(r.statement, k, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                } else if (v.find_first_of(".eE") != std::string::npos) {
                    sqlite3_bind_double(r.statement, k, std::stod(v));
                } else {
                    std::int64_t n = std::stoll(v);
                    // The sale's number, and the one its posting holds for
                    // the session's next sale.
                    if (v == number) n = renumbered;
                    if (v == next) n = renumbered + 1;
                    sqlite3_bind_int64(r.statement, k, n);
                }
            }
            while (sqlite3_step(r.statement) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(r.statement, 0));
            sqlite3_reset(r.statement);
        }
    }
};

SaleWorld& TheSaleWorld() {
    static SaleWorld world;
    return world;
}

void BM_SaleThroughHooks(benchmark::State& state) {
    auto& w = TheSaleWorld();
    std::uint64_t registry = 0, host = 0;
    bench::SystemCallCounter calls;
    const std::uint64_t calls0 = calls.Count();
    for (auto _ : state) {
        const std::uint64_t r0 = bench::Statements("registry.db"), h0 = bench::Statements("host.db");
        CashSale(*w.pos, w.item);
        registry += bench::Statements("registry.db") - r0;
        host += bench::Statements("host.db") - h0;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["registry_statements"] = static_cast<double>(registry) / n;
    state.counters["host_statements"] = static_cast<double>(host) / n;
    if (calls.Available()) state.counters["system_calls"] = static_cast<double>(calls.Count() - calls0) / n;
}
// Processor time of the whole process: whatever thread of it the sale uses.
BENCHMARK(BM_SaleThroughHooks)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SaleHostSqlRawSqlite(benchmark::State& state) {
    auto& w = TheSaleWorld();
    bench::SystemCallCounter calls;
    const std::uint64_t calls0 = calls.Count();
    for (auto _ : state) w.RawSale();
    state.counters["statements"] = static_cast<double>(w.replay.size());
    if (calls.Available()) {
        state.counters["system_calls"] = static_cast<double>(calls.Count() - calls0) / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_SaleHostSqlRawSqlite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// ---- 1,000 scripted sales through the till -------------------------------

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_ThousandScriptedSales(benchmark::State& state) {
    constexpr int kSales = 1000;
    std::string script;
    for (int i = 0; i < kSales; ++i) script += "sale\n  item 1001\n  tender Cash 20\nend\n";
    const auto commands = host::ParseSaleScript(script);
    double first = 0, last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto root = SeededRoot();
        auto op = std::make_shared<forms::ScriptOperator>(std::vector<forms::Step>{});
        forms::AttachOperator(op);
        NullBuffer discard;
        std::ostream out(&discard);
        {
            host::PosHost pos;
            host::Till till(pos, *op, out);
            pos.Start();
            state.ResumeTiming();
            std::vector<double> perSale;
            for (const auto& command : commands) {
                const auto t0 = std::chrono::steady_clock::now();
                till.Play(command);
                perSale.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
            state.PauseTiming();
            first = last = 0;
            for (int i = 0; i < 100; ++i) {
                first += perSale[static_cast<std::size_t>(i)] / 100;
                last += perSale[static_cast<std::size_t>(kSales - 100 + i)] / 100;
            }
        }
        forms::AttachOperator(nullptr);
        forms::transcript::Clear();
        CloseRoot(root);
        state.ResumeTiming();
    }
    state.counters["first_100_ms"] = first;
    state.counters["last_100_ms"] = last;
    state.counters["last_over_first"] = first > 0 ? last / first : 0;
}
BENCHMARK(BM_ThousandScriptedSales)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
