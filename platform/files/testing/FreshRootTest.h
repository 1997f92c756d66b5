// FreshRootTest.h - a test fixture that opens a new system root in a temporary
// folder and removes it afterwards, so tests never share state.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

namespace vx::files::testing {

// Makes a unique, empty folder under the system's temporary folder.
std::filesystem::path MakeTempFolder(const char* prefix = "vxroot-");

class FreshRootTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The root's absolute path.
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace vx::files::testing
