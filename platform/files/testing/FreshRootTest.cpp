// FreshRootTest.cpp - temporary system roots for tests.
#include "platform/files/testing/FreshRootTest.h"

#include "platform/files/SystemRoot.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace vx::files::testing {

std::filesystem::path MakeTempFolder(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the X characters inside pattern's own buffer, so pattern holds the real
    // folder name afterwards.
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
}

void FreshRootTest::SetUp() {
    root_ = MakeTempFolder();
    SystemRoot::Open(root_);
}

void FreshRootTest::TearDown() {
    // The root is closed before its folder is deleted. The error code keeps a failed removal from
    // throwing out of the teardown.
    SystemRoot::Close();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

} // namespace vx::files::testing
