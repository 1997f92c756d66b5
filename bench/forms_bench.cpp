// Benchmarks of the forms layer's message loop: posting from another thread
// and serving, and timer ticks in virtual time.
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using vx::forms::ThreadQueue;

// A post and its service on the owning thread: the path of every socket and
// worker event.
void BM_PostAndServe(benchmark::State& state) {
    ThreadQueue& q = ThreadQueue::Current();
    int served = 0;
    for (auto _ : state) {
        q.Post([&] { ++served; });
        q.ProcessOne();
    }
    benchmark::DoNotOptimize(served);
}
BENCHMARK(BM_PostAndServe);

// Posts from a second thread served in batches.
void BM_CrossThreadPosts(benchmark::State& state) {
    ThreadQueue& q = ThreadQueue::Current();
    auto shared = q.Shared();
    for (auto _ : state) {
        int served = 0;
        std::thread t([&] {
            for (int i = 0; i < 1000; ++i) shared->Post([&] { ++served; });
        });
        t.join();
        while (q.ProcessOne()) {
        }
        benchmark::DoNotOptimize(served);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CrossThreadPosts);

// A virtual second with a 1 ms timer: a thousand ticks in deadline order.
void BM_VirtualTimerSecond(benchmark::State& state) {
    vx::forms::clock::SetVirtual(true);
    ThreadQueue& q = ThreadQueue::Current();
    int ticks = 0;
    auto id = q.SetTimer(0, 0, 1, [&] { ++ticks; });
    for (auto _ : state) {
        q.RunFor(1000);
    }
    q.KillTimer(0, id);
    benchmark::DoNotOptimize(ticks);
    vx::forms::clock::SetVirtual(false);
}
BENCHMARK(BM_VirtualTimerSecond);

} // namespace
