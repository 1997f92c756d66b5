// startup_bench.cpp - vxpos's start-up, measured from outside as a till sees
// it: from the start of the process to the end of the POS start hook (the
// till writes the start hook's transcript out once the hook has run), and
// `vxpos --help` to its exit, against a C++ program that prints a line
// (bare_start; the goals: the start hook at most 3 times its start, --help
// at most 1.5 times) and a process that only loads the same libraries
// (load_only). Medians of 15 runs each, on a store seeded once; run with
// `--benchmark_enable_random_interleaving=true` the programs take turns, so
// the ratios are of runs under the same load.
//
// Run by hand: build/default/bin/startup_bench. VXPOS_BEFORE=<another vxpos>
// measures that program in the same run, side by side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/Ratios.h"
#include "bench/Spawn.h"

namespace {

namespace fs = std::filesystem;

struct Timing {
    double seconds = 0;     // until the first output (or the end)
    double processor = 0;   // the program's processor time to its end, user and system
};

// Runs `argv`; the time until its first output, or until it ends when
// `untilExit`, and its processor time. Its output is discarded.
Timing Run(const std::vector<std::string>& argv, bool untilExit) {
    const auto t0 = std::chrono::steady_clock::now();
    int output = -1;
    const pid_t pid = vx::bench::SpawnReading(argv, &output);
    char buffer[65536];
    double seconds = -1;
    for (;;) {
        const ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n > 0 && seconds < 0 && !untilExit) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        if (n <= 0) break;
    }
    ::close(output);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (seconds < 0) seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto secondsOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime)};
}

fs::path Programs() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string Vxpos() { return (Programs() / "vxpos").string(); }

struct Store {
    fs::path root;
    fs::path script;
    Store() {
        root = fs::temp_directory_path() / ("vx-startup-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        script = root / "start.txt";
        std::ofstream(script) << "start\nend\n";
        // Seeds the store (the add-in's part included) and runs it once.
        Run({Vxpos(), "--root", (root / "vxroot").string(), "--seed", "classic", "--script", script.string()}, true);
        // The seeding's writes reach the disk now, not during the first
        // program's runs (which made whichever ran first the slower).
        ::sync();
    }
    ~Store() { fs::remove_all(root); }
};

Store& TheStore() {
    static Store store;
    return store;
}

void Measure(benchmark::State& state, const std::vector<std::string>& argv, bool untilExit) {
    // A run first, so that each program is measured with its files cached.
    if (state.thread_index() == 0) Run(argv, untilExit);
    double processor = 0;
    for (auto _ : state) {
        const Timing t = Run(argv, untilExit);
        state.SetIterationTime(t.seconds);
        processor += t.processor;
    }
    // On a shared machine the program's own processor time moves less with
    // the load than its wall time.
    state.counters["cpu_ms"] = processor * 1000 / static_cast<double>(state.iterations());
}

void BM_VxposToEndOfStartHook(benchmark::State& state, std::string program) {
    auto& s = TheStore();
    Measure(state, {program, "--root", (s.root / "vxroot").string(), "--script", s.script.string()}, false);
}

void BM_VxposHelp(benchmark::State& state, std::string program) { Measure(state, {program, "--help"}, true); }

void BM_LoadOnly(benchmark::State& state) {
    Measure(state, {(Programs() / "load_only").string(), (Programs().parent_path() / "lib" / "libeft.so").string()},
            false);
}

void BM_BareStart(benchmark::State& state) { Measure(state, {(Programs() / "bare_start").string()}, false); }

void Register(const char* name, void (*fn)(benchmark::State&, std::string), const std::string& program) {
    benchmark::RegisterBenchmark(name, fn, program)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(15)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Register("BM_VxposToEndOfStartHook", BM_VxposToEndOfStartHook, Vxpos());
    Register("BM_VxposHelp", BM_VxposHelp, Vxpos());
    using Floor = std::pair<const char*, void (*)(benchmark::State&)>;
    for (auto [name, fn] : {Floor{"BM_LoadOnly", BM_LoadOnly}, Floor{"BM_BareStart", BM_BareStart}}) {
        benchmark::RegisterBenchmark(name, fn)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(15)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    vx::bench::RatioReporter reporter;
    const std::string suffix = "/iterations:1/repeats:15/manual_time_median";
    // Processor time, printed with no limit of its own (the limits are of wall time).
    constexpr double kNoLimit = vx::bench::RatioReporter::kNoLimit;
    if (const char* before = std::getenv("VXPOS_BEFORE"); before && *before) {
        Register("BM_BeforeVxposToEndOfStartHook", BM_VxposToEndOfStartHook, before);
        Register("BM_BeforeVxposHelp", BM_VxposHelp, before);
        reporter.AddTime("before: vxpos to the end of the POS start hook, median ms",
                         "BM_BeforeVxposToEndOfStartHook" + suffix, 20);
        reporter.AddTime("before: vxpos --help, median ms", "BM_BeforeVxposHelp" + suffix, 10);
        reporter.AddFigure("before: vxpos to its exit after the start hook, processor ms",
                           "BM_BeforeVxposToEndOfStartHook" + suffix, "cpu_ms", kNoLimit);
    }
    reporter.AddTime("vxpos to the end of the POS start hook, median ms", "BM_VxposToEndOfStartHook" + suffix, 20);
    reporter.AddTime("vxpos --help, median ms", "BM_VxposHelp" + suffix, 10);
    reporter.AddRatio("vxpos to the end of the POS start hook / a bare program's start",
                      "BM_VxposToEndOfStartHook" + suffix, "BM_BareStart" + suffix, 3);
    reporter.AddRatio("vxpos --help / a bare program's start", "BM_VxposHelp" + suffix, "BM_BareStart" + suffix, 1.5);
    reporter.AddRatio("vxpos to the end of the POS start hook / load only", "BM_VxposToEndOfStartHook" + suffix,
                      "BM_LoadOnly" + suffix, 2);
    reporter.AddFigure("vxpos to its exit after the start hook, processor ms", "BM_VxposToEndOfStartHook" + suffix,
                       "cpu_ms", kNoLimit);
    reporter.AddFigure("load only, processor ms", "BM_LoadOnly" + suffix, "cpu_ms", kNoLimit);
    reporter.AddFigure("a bare program's start, processor ms", "BM_BareStart" + suffix, "cpu_ms", kNoLimit);
    reporter.AddCounterRatio("vxpos to its exit after the start hook / a bare program's start, processor",
                             "BM_VxposToEndOfStartHook" + suffix, "BM_BareStart" + suffix, "cpu_ms", kNoLimit);
    reporter.AddCounterRatio("vxpos --help / a bare program's start, processor", "BM_VxposHelp" + suffix,
                             "BM_BareStart" + suffix, "cpu_ms", kNoLimit);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
