// Random.cpp - Rnd and Randomize.
#include "platform/vb/Random.h"

#include "platform/vb/Clock.h"

#include <atomic>
#include <cstring>
#include <cstdint>
#include <mutex>

namespace vx::vb {

namespace {

constexpr unsigned kMask = 0xFFFFFF;

struct RandomState {
    std::mutex mutex;
    LcgRandom builtin;
    RandomSource* installed = nullptr;
    float last = 0.0f;
    bool drawn = false;

    RandomSource& Source() { return installed ? *installed : builtin; }
};

RandomState& State() {
    static RandomState state;
    return state;
}

} // namespace

void LcgRandom::Seed(double seed) {
    // The state comes from all of the Double's bits, so equal seeds give equal
    // sequences and nearby seeds (two clock readings) different ones.
    std::uint64_t bits;
    std::memcpy(&bits, &seed, sizeof bits);
    std::uint64_t mixed = bits ^ (bits >> 24) ^ (bits >> 48);
    state_ = static_cast<unsigned>(mixed) & kMask;
}

float LcgRandom::Next() {
    state_ = (state_ * 0x43FD43FDu + 0xC39EC3u) & kMask;
    return static_cast<float>(state_) / 16777216.0f;
}

void SetRandomSource(RandomSource* source) {
    RandomState& s = State();
    std::lock_guard lock(s.mutex);
    s.installed = source;
    s.drawn = false;
}

float Rnd(float number) {
    RandomState& s = State();
    std::lock_guard lock(s.mutex);
    if (number == 0.0f && s.drawn) return s.last;
    if (number < 0.0f) s.Source().Seed(number);
    s.last = s.Source().Next();
    s.drawn = true;
    return s.last;
}

void Randomize() { Randomize(Timer()); }

void Randomize(double seed) {
    RandomState& s = State();
    std::lock_guard lock(s.mutex);
    s.Source().Seed(seed);
}

} // namespace vx::vb
