// SessionTest.h - the fixture of the session module's tests: the add-in's
// fixture (fresh root, virtual time, scripted operator, the add-in
// registered) with the module's shared objects released before and after
// each test, and small helpers to read and write files of the root.
#pragma once

#include "eft/testing/EftTest.h"

#include <string>
#include <string_view>

namespace vx::eft::testing {

class SessionTest : public EftTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The bytes of the file at a Windows path ("" when it is missing).
    static std::string ReadRootFile(std::string_view windowsPath);
    // Writes the bytes of the file at a Windows path, replacing it.
    static void WriteRootFile(std::string_view windowsPath, std::string_view bytes);
    static bool RootFileExists(std::string_view windowsPath);
};

} // namespace vx::eft::testing
