// server_sale_bench.cpp - the cost of a scripted cash sale through the
// host's hooks on a store whose database is on a PostgreSQL server (a
// private server of the benchmark's own, PgTestServer), against the same
// host statements sent through raw libpq prepared statements: wall time and
// processor time of each, the till's and (counter server_cpu_us) the
// server's.
//
// The host's statements are those the server received for one warm sale,
// its number's reservation included, read from the server's own statement
// log (log_statement "all" for the store's role while it is recorded;
// neither side is logged while measured): each statement the engine
// prepared, with the values it bound, and the host's transactions, each
// sent in a round trip of its own. What the engine adds of its own (the
// savepoint each statement takes inside a transaction, for SQL Server's
// statement-level rollback, and its dropping of kept statements) is left
// out of the raw side, so the ratio prices it too.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/SaleRoot.h"
#include "host/HostDatabase.h"
#include "host/PosHost.h"
#include "host/Transaction.h"
#include "platform/ado/testing/PgTestServer.h"

namespace {

using namespace vx;

// One statement of the sale as the server logged it.
struct Logged {
    bool prepared = false;  // "execute NAME: SQL" (else "statement: SQL", a simple query)
    std::string sql;
    std::vector<std::optional<std::string>> values;  // the bound values, in order (nullopt: NULL)
};

// The values of a "parameters: $1 = '...', $2 = NULL" detail.
std::vector<std::optional<std::string>> LoggedValues(const std::string& text) {
    std::vector<std::optional<std::string>> values;
    size_t i = 0;
    while (i < text.size()) {
        const size_t eq = text.find(" = ", i);
        if (eq == std::string::npos) break;
        i = eq + 3;
        if (text.compare(i, 4, "NULL") == 0) {
            values.emplace_back();
            i += 4;
        } else if (i < text.size() && text[i] == '\'') {
            std::string value;
            for (++i; i < text.size(); ++i) {
                if (text[i] == '\'') {
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        value += '\'';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            values.emplace_back(std::move(value));
        } else {
            throw std::runtime_error("cannot read the logged values " + text);
        }
        if (text.compare(i, 2, ", ") == 0) i += 2;
    }
    return values;
}

// The statements the server logged in `log` from byte `from` on.
std::vector<Logged> ReadLog(const std::filesystem::path& log, std::streamoff from) {
    std::ifstream in(log, std::ios::binary);
    in.seekg(from);
    // "2026-12-15 09:30:00.123 UTC [4242] LOG:  text"; a line without the
    // prefix goes on the text before it.
    static const std::regex entry(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d+)? \S+ \[\d+\] ([A-Z]+):  (.*)$)");
    struct Entry {
        std::string level, text;
    };
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, entry)) entries.push_back({m[2], m[3]});
        else if (!entries.empty()) entries.back().text += "\n" + line;
    }
    std::vector<Logged> out;
    for (const auto& e : entries) {
        if (e.level == "DETAIL" && e.text.rfind("parameters: ", 0) == 0 && !out.empty() && out.back().prepared) {
            out.back().values = LoggedValues(e.text.substr(12));
            continue;
        }
        if (e.level != "LOG") continue;
        Logged s;
        if (e.text.rfind("statement: ", 0) == 0) {
            s.sql = e.text.substr(11);
        } else if (e.text.rfind("execute ", 0) == 0) {
            const size_t colon = e.text.find(": ");
            if (colon == std::string::npos) continue;
            s.prepared = true;
            s.sql = e.text.substr(colon + 2);
        } else {
            continue;
        }
        out.push_back(std::move(s));
    }
    return out;
}

// What the engine sends of its own, not the host's.
bool EnginesOwn(const std::string& sql) {
    return sql.find("vx_statement") != std::string::npos || sql.rfind("DEALLOCATE", 0) == 0;
}

// One statement of the replay, prepared on the raw connection.
struct Replayed {
    bool prepared = false;
    std::string name;  // the prepared statement's, or the simple query's text
    std::vector<std::optional<std::string>> values;
};

// The raw connection: the store's role, as the till connects.
PGconn* Connect(const ado::PgAddress& address) {
    const std::string port = std::to_string(address.port);
    const std::string password = host::StorePassword("");
    const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", "options", nullptr};
    const char* values[] = {address.host.c_str(), port.c_str(), "vxstore", "sa", password.c_str(), "UTF8",
                            "-c search_path=public,vx_server -c DateStyle=ISO,YMD", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(std::string("raw connection: ") + PQerrorMessage(conn));
    return conn;
}

// Prepares `sql` as `name`: untyped, as the engine tries first, else with
// the types the engine then gives values like `values` (whole numbers,
// fractions, texts).
void Prepare(PGconn* conn, const std::string& name, const std::string& sql,
             const std::vector<std::optional<std::string>>& values) {
    static const std::regex whole(R"(-?\d+)"), fraction(R"(-?\d*\.\d+([eE][-+]?\d+)?)");
    for (int typed = 0; typed < 2; ++typed) {
        std::vector<Oid> types;
        if (typed) {
            for (const auto& v : values) {
                types.push_back(!v ? 0 : std::regex_match(*v, whole) ? 20 : std::regex_match(*v, fraction) ? 701 : 25);
            }
        }
        PGresult* p = PQprepare(conn, name.c_str(), sql.c_str(), static_cast<int>(types.size()),
                                types.empty() ? nullptr : types.data());
        const bool ok = PQresultStatus(p) == PGRES_COMMAND_OK;
        const char* state = PQresultErrorField(p, PG_DIAG_SQLSTATE);
        const bool untyped = state && std::string(state) == "42P18";
        PQclear(p);
        if (ok) return;
        // A statement left out would make the raw side cheaper than the sale.
        if (typed || !untyped) throw std::runtime_error("cannot replay " + sql + ": " + PQerrorMessage(conn));
    }
}

// The processor time the server's processes `pids` have had so far, in
// nanoseconds (the scheduler's count, /proc/PID/schedstat): the server's
// share of a sale, which the till's processor time leaves out and the wall
// time of a loaded machine blurs.
std::uint64_t ServerNanos(const std::vector<int>& pids) {
    std::uint64_t total = 0;
    for (int pid : pids) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
        std::uint64_t ns = 0;
        if (!(in >> ns)) throw std::runtime_error("cannot read the processor time of server process " + std::to_string(pid));
        total += ns;
    }
    return total;
}

struct ServerSaleWorld {
    std::unique_ptr<ado::testing::PgTestServer> server = std::make_unique<ado::testing::PgTestServer>();
    std::filesystem::path root;
    std::unique_ptr<host::PosHost> pos;
    host::ItemInfo item;
    PGconn* raw = nullptr;
    std::vector<Replayed> replay;
    std::string recordedNumber;  // the recorded sale's number
    std::string heldNumber;      // and the one its posting held for the next
    std::int64_t replays = 0;
    std::vector<int> tillBackends;  // the server's processes of the till's connections
    std::vector<int> rawBackend;    // and of the raw connection

    ServerSaleWorld() {
        server->AddRole("sa", host::StorePassword(""));
        server->AddDatabase("vxstore", "sa");
        // Every statement of the store's role goes to the server's log.
        server->Admin("ALTER ROLE sa SET log_statement = 'all'");
        host::SeedOptions options;
        options.storeServer = server->Address();
        root = bench::SeededRoot(options);
        pos = std::make_unique<host::PosHost>();
        pos->Start();
        host::LoadItem(pos->Context(), "1001", item);
        // Numbers far from every other value of the sale, so that the replay
        // can renumber its rows.
        pos->Context().db->Execute("INSERT INTO [Transaction] (TransactionNumber, BatchNumber, [Time]) VALUES "
                                   "(100000, 101, '2026-01-01 00:00:00')");
        pos->GetSession()->InitializeTransaction();
        bench::CashSale(*pos, item);  // warms every cache
        // The recorded sale holds the number of the sale after it inside the
        // log's stretch (in its posting's transaction), as every measured
        // sale does; the sale's own number was held by the posting before.
        recordedNumber = std::to_string(pos->GetSession()->CurrentTransaction()->Number());
        const std::streamoff from = static_cast<std::streamoff>(std::filesystem::file_size(server->LogFile()));
        bench::CashSale(*pos, item);
        const std::vector<Logged> logged = ReadLog(server->LogFile(), from);
        for (const auto& s : logged) {
            if (s.prepared && s.sql.find("INSERT INTO \"TransactionReservation\"") != std::string::npos &&
                !s.values.empty() && s.values[0])
                heldNumber = *s.values[0];
        }
        if (heldNumber.empty()) throw std::runtime_error("the server logged no number reservation of the sale");
        // Neither side's statements are logged while they are measured: the
        // till starts again on a connection without the log.
        server->Admin("ALTER ROLE sa RESET log_statement");
        pos.reset();
        pos = std::make_unique<host::PosHost>();
        pos->Start();
        host::LoadItem(pos->Context(), "1001", item);
        bench::CashSale(*pos, item);

        raw = Connect(server->Address());
        rawBackend.push_back(PQbackendPID(raw));
        PGresult* backends = PQexec(raw, "SELECT pid FROM pg_stat_activity WHERE usename = 'sa' AND pid <> pg_backend_pid()");
        for (int row = 0; row < PQntuples(backends); ++row) tillBackends.push_back(std::atoi(PQgetvalue(backends, row, 0)));
        PQclear(backends);
        if (tillBackends.empty()) throw std::runtime_error("the till has no connection to the server");
        std::map<std::string, std::string> names;  // sql -> prepared name
        for (const auto& s : logged) {
            if (EnginesOwn(s.sql)) continue;
            Replayed r;
            r.prepared = s.prepared;
            r.values = s.values;
            if (!s.prepared) {
                r.name = s.sql;
                replay.push_back(std::move(r));
                continue;
            }
            auto it = names.find(s.sql);
            if (it == names.end()) {
                const std::string name = "raw" + std::to_string(names.size() + 1);
                Prepare(raw, name, s.sql, s.values);
                it = names.emplace(s.sql, name).first;
            }
            r.name = it->second;
            replay.push_back(std::move(r));
        }
        if (replay.empty()) throw std::runtime_error("the server logged no statement of the sale");
    }

    ~ServerSaleWorld() {
        PQfinish(raw);
        pos.reset();
        bench::CloseRoot(root);
        server.reset();
    }

    // The recorded sale again, its rows numbered as a new sale; false (with
    // the server's message in `why`) when a statement failed.
    [[gnu::noinline]] bool RawSale(std::string& why) {
        // Below every number the host gives (its next is the highest stored
        // plus one, so the replays do not move it), one of its own for each
        // replay however many run, within the column's 32 bits.
        ++replays;
        const std::string number = std::to_string(-2 * replays + 1);
        const std::string held = std::to_string(-2 * replays);
        std::vector<std::string> texts;
        std::vector<const char*> pointers;
        for (const auto& r : replay) {
            PGresult* result = nullptr;
            if (!r.prepared) {
                result = PQexec(raw, r.name.c_str());
            } else {
                texts.assign(r.values.size(), std::string());
                pointers.assign(r.values.size(), nullptr);
                for (size_t i = 0; i < r.values.size(); ++i) {
                    if (!r.values[i]) continue;
                    const std::string& value = *r.values[i];
                    texts[i] = value == recordedNumber ? number : value == heldNumber ? held : value;
                    pointers[i] = texts[i].c_str();
                }
                result = PQexecPrepared(raw, r.name.c_str(), static_cast<int>(pointers.size()), pointers.data(),
                                        nullptr, nullptr, 0);
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) benchmark::DoNotOptimize(PQgetvalue(result, 0, 0));
            PQclear(result);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                why = r.name + ": " + PQerrorMessage(raw);
                PQclear(PQexec(raw, "ROLLBACK"));
                return false;
            }
        }
        return true;
    }
};

ServerSaleWorld& TheServerSaleWorld() {
    static ServerSaleWorld world;
    return world;
}

// One measured sale through the hooks, a function of its own so that a
// profiler can count it apart from the world's set-up (callgrind
// --toggle-collect=*HookSale*; *RawSale* for the other side).
[[gnu::noinline]] void HookSale(ServerSaleWorld& w) {
    bench::CashSale(*w.pos, w.item);
    benchmark::ClobberMemory();  // a call, not a jump the profiler would not see return
}

// The server's processor time per sale of `pids` over the run in `state`,
// from `before` (ServerNanos) on, in microseconds.
void CountServerTime(benchmark::State& state, const std::vector<int>& pids, std::uint64_t before) {
    const std::uint64_t spent = ServerNanos(pids) - before;
    state.counters["server_cpu_us"] =
        state.iterations() ? static_cast<double>(spent) / 1000.0 / static_cast<double>(state.iterations()) : 0.0;
}

void BM_ServerSaleThroughHooks(benchmark::State& state) {
    auto& w = TheServerSaleWorld();
    const std::uint64_t before = ServerNanos(w.tillBackends);
    for (auto _ : state) HookSale(w);
    CountServerTime(state, w.tillBackends, before);
}
// Processor time of the whole process (whatever thread of it the sale uses;
// the server's is its own); the runs last by the wall clock, since most of
// either side is the wait for the server.
BENCHMARK(BM_ServerSaleThroughHooks)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ServerSaleHostSqlRawLibpq(benchmark::State& state) {
    auto& w = TheServerSaleWorld();
    std::string why;
    const std::uint64_t before = ServerNanos(w.rawBackend);
    for (auto _ : state) {
        if (!w.RawSale(why)) {
            state.SkipWithError(("a replayed statement failed: " + why).c_str());
            break;
        }
    }
    CountServerTime(state, w.rawBackend, before);
    state.counters["statements"] = static_cast<double>(w.replay.size());
}
BENCHMARK(BM_ServerSaleHostSqlRawLibpq)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
