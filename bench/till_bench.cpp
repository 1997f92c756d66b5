// till_bench.cpp - the till program over a day's sales, measured from outside
// as a till runs: the demo's cash sale (two items paid with cash on the
// add-in's tender screen, ProgramActivate 7) played by one vxpos run.
//  - memory: 10,000 sales in one run; the resident memory when the 101st
//    sale starts and when the last one starts, and their ratio (limit 1.10);
//  - system calls of one sale: `strace -f` of a run of 20 sales and of one
//    of 220, the difference over 200 (limit 50), and how many of them were
//    the store's own (its database, journal and shared-memory files: what
//    the sale's statements cost on raw SQLite too); skipped, with a line
//    saying so, where strace is not installed;
//  - processor time of one sale: the difference of the two runs' user and
//    system time over 200, printed with no limit (the limit on processor
//    time is vx_bench's, against the raw statements).
//
// Run by hand: build/default/bin/till_bench.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Ratios.h"
#include "bench/Spawn.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCashSale =
    "sale\n"
    "  item 1001 1\n"
    "  item 1002 1\n"
    "  cell frmTender.grdTenderType 1 2\n"
    "  type frmTender.grdTenderType 60\n"
    "  key Enter\n"
    "  click frmTender.cmdOK\n"
    "  click frmPostTender.cmdClose\n"
    "end\n";

fs::path Programs() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string Vxpos() { return (Programs() / "vxpos").string(); }

// A started program whose standard output is read line by line.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv) {
        int output = -1;
        pid_ = vx::bench::SpawnReading(argv, &output);
        in_ = ::fdopen(output, "r");
    }
    ~Child() {
        if (in_) std::fclose(in_);
        if (pid_ > 0) Wait();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of its output, false at its end.
    bool Line(std::string& line) {
        line.clear();
        for (int c; (c = std::fgetc(in_)) != EOF;) {
            if (c == '\n') return true;
            line += static_cast<char>(c);
        }
        return !line.empty();
    }
    pid_t Pid() const { return pid_; }
    // Its exit status; its processor time (user and system, of it and its
    // children) into `seconds`.
    int Wait(double* seconds = nullptr) {
        while (std::fgetc(in_) != EOF) {
        }
        int status = 0;
        struct rusage usage {};
        ::wait4(pid_, &status, 0, &usage);
        pid_ = -1;
        auto secondsOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
        if (seconds) *seconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    std::FILE* in_ = nullptr;
};

// The resident memory of process `pid` in MB (0 when it cannot be read).
double ResidentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// A seeded root (the demo cash road's) and scripts of N cash sales.
struct Store {
    fs::path folder;
    fs::path root;
    Store() {
        folder = fs::temp_directory_path() / ("vx-till-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        root = folder / "vxroot";
        const fs::path none = Script(0);
        Child seed({::Vxpos(), "--root", root.string(), "--seed", "classic", "--program-activate", "7", "--script",
                    none.string()});
        if (seed.Wait() != 0) throw std::runtime_error("vxpos could not seed " + root.string());
    }
    ~Store() { fs::remove_all(folder); }

    fs::path Script(int sales) const {
        const fs::path file = folder / ("sales-" + std::to_string(sales) + ".txt");
        if (!fs::exists(file)) {
            std::ofstream out(file);
            for (int i = 0; i < sales; ++i) out << kCashSale;
        }
        return file;
    }
    std::vector<std::string> Vxpos(int sales) const {
        return {::Vxpos(), "--root", root.string(), "--script", Script(sales).string()};
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

void BM_TenThousandCashSales(benchmark::State& state) {
    constexpr int kSales = 10000;
    auto& store = TheStore();
    double after100 = 0, atEnd = 0;
    for (auto _ : state) {
        Child till(store.Vxpos(kSales));
        int started = 0;
        for (std::string line; till.Line(line);) {
            // "sale <number> (type ..., script line ...)": a sale starts.
            if (line.rfind("sale ", 0) != 0) continue;
            ++started;
            if (started == 101) after100 = ResidentMb(till.Pid());
            if (started == kSales) atEnd = ResidentMb(till.Pid());
        }
        if (till.Wait() != 0 || started != kSales) {
            state.SkipWithError("the till's run failed");
            return;
        }
    }
    state.counters["rss_after_100_mb"] = after100;
    state.counters["rss_at_end_mb"] = atEnd;
    state.counters["end_over_100"] = after100 > 0 ? atEnd / after100 : 0;
}
BENCHMARK(BM_TenThousandCashSales)->Unit(benchmark::kSecond)->Iterations(1);

// The system calls `strace -f -yy` wrote to `file` (a call cut in two by
// another thread counts once), and those of them on the store's files.
struct Calls {
    double all = -1;
    double store = 0;
};

Calls TracedCalls(const fs::path& file) {
    std::ifstream in(file);
    Calls calls;
    calls.all = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" resumed>") != std::string::npos || line.find("+++ ") != std::string::npos ||
            line.find("--- ") != std::string::npos) {
            continue;
        }
        ++calls.all;
        if (line.find("host.db") != std::string::npos) ++calls.store;
    }
    return calls;
}

void BM_CashSaleSystemCallsAndProcessorTime(benchmark::State& state) {
    constexpr int kFew = 20, kMany = 220;
    auto& store = TheStore();
    const bool traced = std::system("command -v strace >/dev/null 2>&1") == 0;
    if (!traced) std::fprintf(stderr, "till_bench: strace is not installed: no count of system calls\n");
    Calls perSale;
    double processor = 0;
    for (auto _ : state) {
        Calls counted[2];
        double seconds[2] = {0, 0};
        const int runs[2] = {kFew, kMany};
        for (int k = 0; k < 2; ++k) {
            // Untraced for its processor time; traced for its system calls.
            Child plain(store.Vxpos(runs[k]));
            if (plain.Wait(&seconds[k]) != 0) {
                state.SkipWithError("the till's run failed");
                return;
            }
            if (!traced) continue;
            const fs::path trace = store.folder / ("strace-" + std::to_string(runs[k]) + ".txt");
            std::vector<std::string> argv{"strace", "-f", "-yy", "-o", trace.string()};
            for (const auto& a : store.Vxpos(runs[k])) argv.push_back(a);
            Child straced(argv);
            if (straced.Wait() != 0) {
                state.SkipWithError("the traced till's run failed");
                return;
            }
            counted[k] = TracedCalls(trace);
            fs::remove(trace);
        }
        perSale.all = (counted[1].all - counted[0].all) / (kMany - kFew);
        perSale.store = (counted[1].store - counted[0].store) / (kMany - kFew);
        processor = (seconds[1] - seconds[0]) * 1000 / (kMany - kFew);
    }
    if (traced) {
        state.counters["system_calls_per_sale"] = perSale.all;
        state.counters["store_system_calls_per_sale"] = perSale.store;
    }
    state.counters["processor_ms_per_sale"] = processor;
}
BENCHMARK(BM_CashSaleSystemCallsAndProcessorTime)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vx::bench::RatioReporter reporter;
    constexpr double kNoLimit = vx::bench::RatioReporter::kNoLimit;
    const std::string memory = "BM_TenThousandCashSales/iterations:1";
    const std::string sale = "BM_CashSaleSystemCallsAndProcessorTime/iterations:1";
    reporter.AddFigure("10,000 cash sales: resident MB when the 101st starts", memory, "rss_after_100_mb", kNoLimit);
    reporter.AddFigure("10,000 cash sales: resident MB when the last starts", memory, "rss_at_end_mb", kNoLimit);
    reporter.AddFigure("10,000 cash sales: resident at the end / after 100", memory, "end_over_100", 1.10);
    reporter.AddFigure("cash sale: system calls", sale, "system_calls_per_sale", 50);
    reporter.AddFigure("cash sale: of them on the store's database files", sale, "store_system_calls_per_sale",
                       kNoLimit);
    reporter.AddFigure("cash sale: processor ms", sale, "processor_ms_per_sale", kNoLimit);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
