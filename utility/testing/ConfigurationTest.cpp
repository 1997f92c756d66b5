// ConfigurationTest.cpp - compiling and opening a test's configuration.
#include "utility/testing/ConfigurationTest.h"

#include "utility/Lookup.h"

#include "platform/files/WindowsPath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vx::utility::testing {

// The options go before the two positional arguments: "-", for the listing on standard input, and
// then the output path.
kernel::testing::ProgramResult RunVxdna(const std::string& listing, const std::filesystem::path& output,
                                        const std::filesystem::path& scratch,
                                        const std::vector<std::string>& options) {
    std::vector<std::string> argv{VXDNA_PROGRAM};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("-");
    argv.push_back(output.string());
    return kernel::testing::RunProgram(argv, scratch, listing);
}

// The root comes first. The engine is closed here too, since an earlier test in this process may
// have left it open.
void ConfigurationTest::SetUp() {
    FreshRootTest::SetUp();
    CloseConfiguration();
    ForgetReports();
}

// Closes the engine while the root that holds its file still exists.
void ConfigurationTest::TearDown() {
    CloseConfiguration();
    FreshRootTest::TearDown();
}

std::filesystem::path ConfigurationTest::CompiledFile() {
    return files::MapPath(".\\system.dna").host;
}

void ConfigurationTest::Compile(const std::string& listing, const std::vector<std::string>& options) {
    // The defaults come first, so a repeated option in `options` follows the default it is meant
    // to replace.
    std::vector<std::string> all{"--id", "TESTDNA", "--date", "2026-12-16 08:00:00"};
    all.insert(all.end(), options.begin(), options.end());
    const auto result = RunVxdna(listing, CompiledFile(), root(), all);
    // A failed assertion leaves only this function; the calling test runs on unless it checks for
    // the failure.
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

APIRET ConfigurationTest::Open(bool first) {
    // Zero-filled, so banner_ becomes an empty string when the call writes nothing.
    char banner[100] = {};
    const APIRET rc = lookup_open_configuration(first ? 1 : 0, banner);
    banner_ = banner;
    return rc;
}

// A file that cannot be opened gives an empty string.
std::string ConfigurationTest::FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads from the highest byte down: 78 56 34 12 gives 0x12345678. at() throws when fewer than four
// bytes remain, and the cast stops bytes above 0x7F from being sign-extended.
std::uint32_t ConfigurationTest::U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

} // namespace vx::utility::testing
