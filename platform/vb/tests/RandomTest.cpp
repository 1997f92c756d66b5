/*
 * Checks the random functions against a scripted source and against the built-in generator. The
 * source and the clock are global settings: a test installs or fixes them first, then calls
 * Randomize, which seeds from the clock, and only then draws. The fixture puts both back after
 * each test.
 */
#include "platform/vb/Clock.h"
#include "platform/vb/Random.h"
#include "platform/vb/Variant.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vx::vb {
namespace {

// Answers a fixed list and records the seeds it is given.
class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<float> values) : values_(std::move(values)) {}
    void Seed(double seed) override { seeds.push_back(seed); }
    // The list is reused from its start when it runs out; it must hold at least one value, since
    // its size is the divisor.
    float Next() override { return values_[next_++ % values_.size()]; }
    std::vector<double> seeds;

private:
    std::vector<float> values_;
    std::size_t next_ = 0;
};

class RandomTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The scripted source is a local of the test, so the global pointer to it must not stay
        // for the next test.
        SetRandomSource(nullptr);
        UseRealClock();
    }
};

TEST_F(RandomTest, InjectedSourceFixesTheCodeDigit) {
    ScriptedRandom source({0.5f, 0.0f, 0.99f});
    SetRandomSource(&source);
    FixClock(MakeDate(2024, 3, 5, 14, 5, 9));
    Randomize();
    ASSERT_EQ(source.seeds.size(), 1u);
    EXPECT_NEAR(source.seeds[0], 14 * 3600 + 5 * 60 + 9, 1e-6);  // reseeded from the clock's Timer
    std::vector<int> digits;
    // The draws give 9 * 0.5 + 1 = 5.5, then 1, then 9 * 0.99 + 1 = 9.91, and Int cuts them to 5,
    // 1 and 9.
    for (int i = 0; i < 3; ++i) digits.push_back(CInt(Int(9 * static_cast<double>(Rnd()) + 1)));
    EXPECT_EQ(digits, (std::vector<int>{5, 1, 9}));
    EXPECT_FLOAT_EQ(Rnd(0), 0.99f);  // the last value again
}

TEST_F(RandomTest, BuiltInGeneratorIsRepeatableFromTheSameSeed) {
    auto draw = [](int n) {
        std::vector<float> v;
        for (int i = 0; i < n; ++i) v.push_back(Rnd());
        return v;
    };
    FixClock(MakeDate(2024, 3, 5, 14, 5, 9));
    Randomize();
    auto first = draw(50);
    FixClock(MakeDate(2024, 3, 5, 14, 5, 9));
    Randomize();
    EXPECT_EQ(draw(50), first);
    // One second later is enough for another seed and so another sequence.
    FixClock(MakeDate(2024, 3, 5, 14, 5, 10));
    Randomize();
    EXPECT_NE(draw(50), first);
    // A negative argument fixes the result, so equal arguments give equal numbers.
    EXPECT_EQ(Rnd(-3), Rnd(-3));
    std::set<int> seen;
    for (float v : draw(2000)) {
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        seen.insert(static_cast<int>(9 * v + 1));
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

} // namespace
} // namespace vx::vb
