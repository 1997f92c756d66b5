// Random.h - VB's Rnd and Randomize, over an injectable generator.
//
// Exports: RandomSource, LcgRandom, SetRandomSource, Rnd, Randomize.
//
// Model: Rnd draws from the current RandomSource, by default a process-wide
// 24-bit linear congruential generator like the runtime's (values in
// [0, 1); the same seed gives the same sequence). Randomize reseeds it: from the
// wall clock's Timer without an argument (so a fixed clock gives a fixed
// sequence), or from a given number. A test installs its own source to fix
// what Rnd answers. Rnd(0) repeats the last value; Rnd(negative) reseeds
// from that number and draws, so the same negative number always gives the
// same value.
#pragma once

namespace vx::vb {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Seed(double seed) = 0;
    // The next value, in [0, 1).
    virtual float Next() = 0;
};

class LcgRandom final : public RandomSource {
public:
    void Seed(double seed) override;
    float Next() override;

private:
    unsigned state_ = 0x50000;  // the runtime's state before any Randomize
};

// Installs a source (not owned; it must outlive its installation), or the
// built-in generator again for nullptr.
void SetRandomSource(RandomSource* source);

float Rnd(float number = 1.0f);
void Randomize();
void Randomize(double seed);

} // namespace vx::vb
