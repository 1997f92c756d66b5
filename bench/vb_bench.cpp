// Benchmarks of the VB runtime stand-in: the conversions and formatting that
// every amount and receipt line goes through.
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

#include <benchmark/benchmark.h>

namespace {

// Raising and catching a run-time error is the system's normal failure path.
void BM_RaiseAndCatch(benchmark::State& state) {
    for (auto _ : state) {
        try {
            vx::vb::Raise(13);
        } catch (const vx::vb::VbError& e) {
            benchmark::DoNotOptimize(e.Number());
        }
    }
}
BENCHMARK(BM_RaiseAndCatch);

// Amounts typed or read back from receipts become Currency through CCur.
void BM_CCurOfText(benchmark::State& state) {
    const vx::vb::Variant text = "($1,234.50)";
    for (auto _ : state) benchmark::DoNotOptimize(vx::vb::CCur(text).Raw());
}
BENCHMARK(BM_CCurOfText);

void BM_FormatNumberPattern(benchmark::State& state) {
    const vx::vb::Variant value = 12.345;
    for (auto _ : state) benchmark::DoNotOptimize(vx::vb::Format(value, "######.00"));
}
BENCHMARK(BM_FormatNumberPattern);

void BM_FormatDatePattern(benchmark::State& state) {
    const vx::vb::Variant value = vx::vb::MakeDate(2024, 3, 5, 14, 5, 9);
    for (auto _ : state) benchmark::DoNotOptimize(vx::vb::Format(value, "yyyy-mm-dd Hh:Mm:Ss AMPM"));
}
BENCHMARK(BM_FormatDatePattern);

void BM_FormatCurrency(benchmark::State& state) {
    const vx::vb::Variant value = -1234.5;
    for (auto _ : state) benchmark::DoNotOptimize(vx::vb::FormatCurrency(value));
}
BENCHMARK(BM_FormatCurrency);

void BM_CStrOfDouble(benchmark::State& state) {
    const vx::vb::Variant value = 0.125;
    for (auto _ : state) benchmark::DoNotOptimize(vx::vb::CStr(value));
}
BENCHMARK(BM_CStrOfDouble);

void BM_ConcatAndCompare(benchmark::State& state) {
    const vx::vb::Variant a = "TXN", b = 42;
    for (auto _ : state) benchmark::DoNotOptimize((a & b) == "TXN42");
}
BENCHMARK(BM_ConcatAndCompare);

} // namespace
