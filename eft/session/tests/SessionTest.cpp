// SessionTest.cpp - the session tests' fixture.
#include "eft/session/tests/SessionTest.h"

#include "eft/shared/SessionObjects.h"
#include "platform/files/WindowsPath.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vx::eft::testing {

// Passes set-up and tear-down on to the base fixture and gives tests static helpers that turn a
// Windows path into a host path with MapPath, then read, write or look for the file there.
void SessionTest::SetUp() {
    EftTest::SetUp();
}

void SessionTest::TearDown() {
    EftTest::TearDown();
}

std::string SessionTest::ReadRootFile(std::string_view windowsPath) {
    // A stream that failed to open yields no characters, which makes a missing file read as "".
    std::ifstream in(files::MapPath(windowsPath).host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SessionTest::WriteRootFile(std::string_view windowsPath, std::string_view bytes) {
    const std::filesystem::path host = files::MapPath(windowsPath).host;
    // Opening an ofstream does not create missing folders, so they are made first.
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool SessionTest::RootFileExists(std::string_view windowsPath) {
    return std::filesystem::is_regular_file(files::MapPath(windowsPath).host);
}

} // namespace vx::eft::testing
