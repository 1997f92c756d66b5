// UtilityTest.h - the fixture of the utility library's tests: a fresh system
// root (so named objects of parallel tests never meet) with the library
// initialised on a configuration that shows every report, trace and debug
// line on standard error, where the tests read them.
#pragma once

#include "utility/tests/LogTest.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::utility::testing {

class UtilityTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        ASSERT_EQ(Start({{"logging.show_level_4", 1}, {"logging.show_debugging", 1}, {"general.trace_enabled", 1}},
                        "general.trace_function_prefix string length 10 = \n"
                        "general.trace_source_prefix string length 10 = \n"),
                  0u);
        Forget();
    }

    // Forgets the lines written so far.
    void Forget() {
        ErrSoFar();
        seen_ = err_.size();
    }
    // The lines written since the last Forget.
    std::string Written() { return ErrSoFar().substr(seen_); }

    // Whether a report holding `text` was written since the last Forget.
    bool Reported(const std::string& text) { return Written().find(text) != std::string::npos; }

    std::size_t seen_ = 0;
};

} // namespace vx::utility::testing
