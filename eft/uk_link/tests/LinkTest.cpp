// LinkTest.cpp - the fixture of the exchange tests (see LinkTest.h).
#include "eft/uk_link/tests/LinkTest.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {

// Puts the module's globals and files into a known state before each exchange test, and gives the
// tests helpers to read back what the code under test left behind. SetUp runs the base fixture
// first, then makes the data directory and sets the globals, and creates the window last, because
// its file names are built from settings that must already be in place. TearDown goes the other
// way and drops the window before the base fixture ends. The file helpers take Windows paths and
// resolve them through Host.
void LinkTest::SetUp() {
    EftTest::SetUp();
    std::filesystem::create_directories(Host("C:\\EDC"));
    gstrMotsValue = "False";
    gstrCV2Value = "False";
    gstrAVSValue = "False";
    gLocalSettings.gstrAccountNumber = "ACC123";
    gLocalSettings.gintProgramActivateValue = 2;
    gstrDataDirectory = "C:\\EDC\\";
    gCardAuth.TillID = 7;
    gintActivePrinterType = OPOSPrinter;
    gintTimeOut = 60;
    gintWaitTicks = 7;
    m_State = authorising;
    window_ = std::make_unique<LinkTestWindow>();
    window_->InitialiseFileNames();
}

void LinkTest::TearDown() {
    window_.reset();
    EftTest::TearDown();
}

std::filesystem::path LinkTest::Host(const std::string& windowsPath) {
    return files::MapPath(windowsPath).host;
}

std::string LinkTest::Contents(const std::string& windowsPath) {
    std::ifstream in(Host(windowsPath), std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool LinkTest::Exists(const std::string& windowsPath) {
    return std::filesystem::exists(Host(windowsPath));
}

unsigned LinkTest::Mode(const std::string& windowsPath) {
    struct stat st{};
    // A failed stat gives 0, so a missing file reads the same as one without permission bits. The
    // mask drops the file type and keeps the set-id and sticky bits.
    if (::stat(Host(windowsPath).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

void LinkTest::Put(const std::string& windowsPath, const std::string& bytes) {
    std::ofstream out(Host(windowsPath), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> LinkTest::Prompts() {
    std::vector<std::string> prompts;
    for (const auto& box : forms::transcript::Boxes()) prompts.push_back(box.prompt);
    return prompts;
}

void LinkTest::EnableLog() {
    gobjLog = vb::MakeObject<clsLog>();
    gobjLog->Enabled(true);
    gobjLog->CreateLogFile("", "");
}

std::string LinkTest::LogText() {
    return gobjLog ? Contents(gobjLog->LogFilePath()) : std::string();
}

std::vector<std::string> LinkTest::Fields(const std::string& record) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Each comma closes one field and the rest after the last comma is a field too, so an empty
    // record gives one empty field and ",x" gives "" and "x".
    for (;;) {
        const std::size_t comma = record.find(',', start);
        fields.push_back(record.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

} // namespace vx::eft::testing
