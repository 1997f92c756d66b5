// Ratios.h - a console reporter that prints, after the runs, each measured
// figure against its limit: one benchmark's time (real or processor) over
// another's, a time, or
// a figure a benchmark put into a counter. Run with repetitions, a figure is
// the repetitions' median; on a loaded machine
// `--benchmark_repetitions=N --benchmark_enable_random_interleaving=true`
// puts the two sides of a ratio under the same load.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vx::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // A figure printed for itself, with no limit.
    static constexpr double kNoLimit = 1e9;

    // Prints `label`: real time of `over` / real time of `under`, against `limit`.
    void AddRatio(std::string label, std::string over, std::string under, double limit) {
        ratios_.push_back({std::move(label), std::move(over), std::move(under), "", limit, false, false});
    }
    // Prints `label`: processor time of `over` / processor time of `under`,
    // against `limit`.
    void AddCpuRatio(std::string label, std::string over, std::string under, double limit) {
        ratios_.push_back({std::move(label), std::move(over), std::move(under), "", limit, false, true});
    }
    // Prints `label`: the real time of `run` in its unit, against `limit`.
    void AddTime(std::string label, std::string run, double limit) {
        ratios_.push_back({std::move(label), std::move(run), "", "", limit, true, false});
    }
    // Prints `label`: counter `counter` of `run`, against `limit`.
    void AddFigure(std::string label, std::string run, std::string counter, double limit) {
        ratios_.push_back({std::move(label), std::move(run), "", std::move(counter), limit, false, false});
    }
    // Prints `label`: counter `counter` of `over` / the same counter of
    // `under`, against `limit`.
    void AddCounterRatio(std::string label, std::string over, std::string under, std::string counter, double limit) {
        ratios_.push_back({std::move(label), std::move(over), std::move(under), std::move(counter), limit, false, false});
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
            cpuTimes_[r.benchmark_name()] = r.GetAdjustedCPUTime();
            for (const auto& [name, counter] : r.counters) counters_[r.benchmark_name()][name] = counter.value;
            // With repetitions (--benchmark_repetitions, interleaved or not)
            // a figure is the median of the repetitions, not the last one.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times_[r.run_name.str()] = r.GetAdjustedRealTime();
                cpuTimes_[r.run_name.str()] = r.GetAdjustedCPUTime();
                for (const auto& [name, counter] : r.counters) counters_[r.run_name.str()][name] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& r : ratios_) {
            double value = 0;
            if (r.processor) {
                auto over = cpuTimes_.find(r.over);
                auto under = cpuTimes_.find(r.under);
                if (over == cpuTimes_.end() || under == cpuTimes_.end() || under->second <= 0) continue;
                value = over->second / under->second;
            } else if (r.absolute) {
                auto run = times_.find(r.over);
                if (run == times_.end()) continue;
                value = run->second;
            } else if (r.counter.empty()) {
                auto over = times_.find(r.over);
                auto under = times_.find(r.under);
                if (over == times_.end() || under == times_.end() || under->second <= 0) continue;
                value = over->second / under->second;
            } else if (r.under.empty()) {
                auto run = counters_.find(r.over);
                if (run == counters_.end() || !run->second.count(r.counter)) continue;
                value = run->second[r.counter];
            } else {
                auto over = counters_.find(r.over);
                auto under = counters_.find(r.under);
                if (over == counters_.end() || under == counters_.end() || !over->second.count(r.counter) ||
                    !under->second.count(r.counter) || under->second[r.counter] <= 0) {
                    continue;
                }
                value = over->second[r.counter] / under->second[r.counter];
            }
            if (r.limit >= kNoLimit) {
                std::printf("%-62s %10.2f\n", r.label.c_str(), value);
                continue;
            }
            std::printf("%-62s %10.2f  limit %6.2f  %s\n", r.label.c_str(), value, r.limit,
                        value <= r.limit ? "ok" : "OVER");
        }
    }

private:
    struct Ratio {
        std::string label, over, under, counter;
        double limit;
        bool absolute;
        bool processor = false;  // a ratio of processor times, not of real times
    };
    std::vector<Ratio> ratios_;
    std::map<std::string, double> times_;
    std::map<std::string, double> cpuTimes_;
    std::map<std::string, std::map<std::string, double>> counters_;
};

} // namespace vx::bench
