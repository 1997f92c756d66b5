// VbTesting.h - helpers for the VB runtime's tests.
//
// Exports: ExpectVbError (runs a callable and checks the run-time error
// number it raises), LocaleScope (applies a locale profile for one test and
// restores en-US).
#pragma once

#include "platform/vb/Locale.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::vb::testing {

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

} // namespace vx::vb::testing
