// Clock.cpp - the loop's time source, real or virtual.
#include "platform/forms/Clock.h"

#include "platform/vb/Clock.h"

#include <atomic>

namespace vx::forms::clock {

namespace {

std::atomic<bool> gVirtual{false};
std::atomic<std::int64_t> gVirtualNow{0};
// Virtual milliseconds that passed beyond real time (monotonic side).
std::atomic<std::int64_t> gSkew{0};
// Wall clock: in virtual mode gWallBase + virtual now; in real mode the
// system clock plus gWallSkew.
std::atomic<std::int64_t> gWallBase{0};
std::atomic<std::int64_t> gWallSkew{0};

std::int64_t SystemMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t RealMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The VB wall clock in virtual mode: the reading at the switch plus the
// virtual milliseconds since.
std::atomic<double> gDateBase{0};
std::atomic<std::int64_t> gDateBaseMs{0};

} // namespace

std::int64_t NowMs() {
    if (gVirtual.load()) {
        return gVirtualNow.load();
    }
    return RealMs() + gSkew.load();
}

bool IsVirtual() { return gVirtual.load(); }

void SetVirtual(bool on) {
    if (on == gVirtual.load()) {
        return;
    }
    if (on) {
        gVirtualNow.store(RealMs() + gSkew.load());
        gWallBase.store(SystemMs() + gWallSkew.load() - gVirtualNow.load());
        gDateBase.store(vx::vb::Now().Serial());
        gDateBaseMs.store(gVirtualNow.load());
        gVirtual.store(true);
        // Every monotonic and wall-clock read of the system follows virtual time.
        vx::vb::SetMonotonicSource([] {
            return vx::vb::MonotonicClock::time_point(std::chrono::milliseconds(gVirtualNow.load()));
        });
        vx::vb::SetClockSource([] {
            return vx::vb::Date(gDateBase.load() + static_cast<double>(gVirtualNow.load() - gDateBaseMs.load()) / 86400000.0);
        });
    } else {
        // Real time resumes where virtual time stopped, so NowMs never goes back.
        gSkew.store(gVirtualNow.load() - RealMs());
        gWallSkew.store(gWallBase.load() + gVirtualNow.load() - SystemMs());
        gVirtual.store(false);
        vx::vb::SetMonotonicSource(nullptr);
        vx::vb::UseRealClock();
    }
}

void AdvanceTo(std::int64_t ms) {
    if (!gVirtual.load()) {
        return;
    }
    std::int64_t cur = gVirtualNow.load();
    while (ms > cur && !gVirtualNow.compare_exchange_weak(cur, ms)) {
    }
}

void Advance(std::int64_t ms) {
    if (ms > 0) {
        AdvanceTo(NowMs() + ms);
    }
}

std::chrono::system_clock::time_point WallNow() {
    using namespace std::chrono;
    std::int64_t ms = gVirtual.load() ? gWallBase.load() + gVirtualNow.load() : SystemMs() + gWallSkew.load();
    return system_clock::time_point(duration_cast<system_clock::duration>(milliseconds(ms)));
}

} // namespace vx::forms::clock
