// SpainTillTest.h - the fixture of the tests that play Spanish card sales
// with the till program vxpos as a child process: the store seeded with the
// add-in and the payment plug-in's module, the plug-in's own settings and
// result texts written into the same root, and the simulated card host
// service on threads of the test. vxpos runs on the real clock; its scripts
// wait for what the popup shows, and the tests wait for its files with a
// deadline.
//
// Exports: SpainTillTest.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "eft/testing/TillCrash.h"
#include "peers/vivored/VivoredServer.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::eft::testing {

class SpainTillTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    struct Run {
        int status = -1;
        std::string output;
    };
    // Starts vxpos on the root with `args`; its output goes to a file beside
    // the root (not in it: a scan of the root sees the root alone).
    pid_t Start(std::vector<std::string> args, const std::string& name);
    // Waits for the child `pid` (none for -1) and reads its output.
    Run Finish(pid_t pid, const std::string& name);
    Run Vxpos(std::vector<std::string> args, const std::string& name) { return Finish(Start(args, name), name); }
    // Writes a script beside the root; its path.
    std::string Script(const std::string& text, const std::string& name = "sale");
    bool Sql(const char* statement) const;
    // The text of each row `query` gives, its columns joined by blanks.
    std::vector<std::string> Rows(const char* query) const;
    // The host path of a Windows path of the root.
    static std::filesystem::path HostPath(const std::string& windowsPath);

    std::filesystem::path outside_;
    pid_t child_ = -1;
    peers::vivored::VivoredServer host_{1};

private:
    void WritePluginSettings();
};

} // namespace vx::eft::testing
