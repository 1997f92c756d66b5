// VbTesting.h - test support for code built on the VB runtime.
//
// Exports (namespace vx::vb::testing): ExpectVbError (runs a callable and
// checks the run-time error number it raises), LocaleScope (applies a locale
// profile for one scope and restores en-US), ClockScope (fixes the wall
// clock for one scope and restores the real clock).
#pragma once

#include "platform/vb/Clock.h"
#include "platform/vb/Locale.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

namespace vx::vb::testing {

// Fails the test unless f() raises run-time error `number`.
template <class F>
void ExpectVbError(std::int32_t number, F&& f) {
    try {
        f();
        ADD_FAILURE() << "expected run-time error " << number << ", nothing was raised";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), number) << e.Description();
    }
}

class LocaleScope {
public:
    explicit LocaleScope(const char* profile) { ApplyLocaleProfile(profile); }
    ~LocaleScope() { ApplyLocaleProfile("en-US"); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
};

class ClockScope {
public:
    explicit ClockScope(Date at, double stepSeconds = 0.0) { FixClock(at, stepSeconds); }
    ~ClockScope() { UseRealClock(); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;
};

} // namespace vx::vb::testing
