// UtilityTest.h - the fixture of the utility library's tests: a fresh system
// root (so named objects of parallel tests never meet) and the reports of
// the library forgotten before each test.
#pragma once

#include "utility/Reports.h"

#include "platform/files/testing/FreshRootTest.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::utility::testing {

class UtilityTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        ForgetReports();
    }

    // Whether `event` was given a message holding `text`.
    static bool Reported(const std::string& text) {
        for (const auto& report : KeptReports()) {
            if (report.text.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

} // namespace vx::utility::testing
