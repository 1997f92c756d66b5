/*
 * Checks what a fresh root holds and which events listeners get as roots open and close. Both
 * tests start with the fixture's root already open, so the first Open in the listener test has a
 * root to close.
 */
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace vx::files {
namespace {

namespace fs = std::filesystem;
using testing::FreshRootTest;

TEST_F(FreshRootTest, FreshRootHasTempFolderAndPrinters) {
    EXPECT_EQ(SystemRoot::Path(), root());
    EXPECT_TRUE(fs::is_directory(root() / "drive_c/Windows/Temp"));
    EXPECT_TRUE(fs::is_directory(root() / "drive_c/Windows/System32"));
    EXPECT_TRUE(fs::is_regular_file(root() / "drive_c/Program Files/Zarezuzedu/Vx Tender/EFT.dll"));
    EXPECT_TRUE(fs::is_directory(root() / "printers"));
    const auto perms = fs::status(root() / "drive_c").permissions();
    // The mask keeps only the group and other bits: mode 0700 leaves 0 and passes, while 0750
    // would leave 050 and fail.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(FreshRootTest, ListenersSeeCreatedOnlyForAFreshRootAndClosingOnClose) {
    std::vector<RootEvent> seen;
    const int id = SystemRoot::AddListener([&](RootEvent e, const fs::path&) { seen.push_back(e); });
    const auto generation = SystemRoot::Generation();

    SystemRoot::Open(root());  // reopening the existing root: not fresh
    const fs::path other = testing::MakeTempFolder();
    SystemRoot::Open(other / "new");
    EXPECT_NE(SystemRoot::Generation(), generation);
    SystemRoot::Close();
    EXPECT_FALSE(SystemRoot::IsOpen());
    // The listener holds a reference to the local `seen`, so it must be gone before this test
    // returns.
    SystemRoot::RemoveListener(id);

    // Order matters: Closing precedes each new Opened, and Created comes between them only for the
    // fresh root.
    const std::vector<RootEvent> expected = {
        RootEvent::Closing, RootEvent::Opened,                       // reopen
        RootEvent::Closing, RootEvent::Created, RootEvent::Opened,   // fresh root
        RootEvent::Closing,
    };
    EXPECT_EQ(seen, expected);
    fs::remove_all(other);
}

} // namespace
} // namespace vx::files
