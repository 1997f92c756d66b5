// LinkTest.h - the fixture of the exchange tests: a fresh root (EftTest)
// with the data directory "C:\EDC\" made, a customer-present register with
// CV2 and AVS "False", account number "ACC123", and a test window whose
// exchange names are built for till 7.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "eft/testing/EftTest.h"
#include "eft/uk_link/tests/LinkTestWindow.h"
#include "platform/forms/MsgBox.h"

namespace vx::eft::testing {

class LinkTest : public EftTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host path of a Windows path in the root.
    static std::filesystem::path Host(const std::string& windowsPath);
    // The bytes of a file ("<missing>" when there is none).
    static std::string Contents(const std::string& windowsPath);
    static bool Exists(const std::string& windowsPath);
    // The permission bits of a file.
    static unsigned Mode(const std::string& windowsPath);
    // Writes `bytes` to a file as an outside program would.
    static void Put(const std::string& windowsPath, const std::string& bytes);
    // The prompts of every message box shown so far.
    static std::vector<std::string> Prompts();
    // Switches the trace log on; LogText() is what it holds.
    static void EnableLog();
    static std::string LogText();
    // The comma-separated fields of a record ("a,b," gives a, b and "").
    static std::vector<std::string> Fields(const std::string& record);

    std::unique_ptr<LinkTestWindow> window_;
};

} // namespace vx::eft::testing
