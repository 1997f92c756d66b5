// Clock.cpp - the loop's time source, real or virtual.
#include "platform/forms/Clock.h"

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
        gVirtual.store(true);
    } else {
        // Real time resumes where virtual time stopped, so NowMs never goes back.
        gSkew.store(gVirtualNow.load() - RealMs());
        gWallSkew.store(gWallBase.load() + gVirtualNow.load() - SystemMs());
        gVirtual.store(false);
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
