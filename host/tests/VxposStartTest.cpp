// What a till's start brings into its process. vxpos on a root seeded with
// the add-in, started through its hooks, loads what its start uses: the bus
// transport of local servers and TLS come in with the first local server or
// TLS connection a sale makes, not at the start; `--help` loads nothing of
// the till (neither the host's libraries nor the add-in).
// The dynamic loader names every file it maps (LD_DEBUG=files), those a
// program loads at run time too.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::host {
namespace {

namespace fs = std::filesystem;

// The base names of the files the loader mapped, from its LD_DEBUG=files
// report ("file=/path/libx.so.1 [0];  needed by ..." or "... dynamically
// loaded by ...").
std::set<std::string> LoadedFiles(const std::string& report) {
    std::set<std::string> names;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("file=");
        if (at == std::string::npos) continue;
        const auto end = line.find_first_of(" \t;", at);
        names.insert(fs::path(line.substr(at + 5, end - at - 5)).filename().string());
    }
    return names;
}

// Whether a loaded file's name starts with `prefix` ("libssl.so").
bool Loads(const std::set<std::string>& names, const std::string& prefix) {
    for (const auto& name : names) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// The sanitizer build's vxpos links the till's run, which comes in at its
// start then (see host/CMakeLists.txt).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRunLinked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRunLinked = true;
#else
constexpr bool kRunLinked = false;
#endif
#else
constexpr bool kRunLinked = false;
#endif

// The bus transport (and the bus library's chain) and TLS.
const char* const kNotAtStart[] = {"libvx_com_local.so", "libsdbus-c++.so", "libsystemd.so", "libvx_net_tls.so",
                                   "libssl.so"};

TEST(VxposStartTest, AStartLoadsNeitherTheBusTransportNorTlsAndHelpLoadsNothingOfTheTill) {
    const fs::path scratch = files::testing::MakeTempFolder("vxpos-start-");
    const fs::path root = scratch / "vxroot";
    const auto seeded = kernel::testing::RunProgram(
        {VX_VXPOS, "--root", root.string(), "--seed", "classic", "--script", "/dev/null"}, scratch);
    ASSERT_EQ(seeded.exitCode, 0) << seeded.out << seeded.err;
    const fs::path script = scratch / "start.txt";
    std::ofstream(script) << "start\nend\n";

    struct Row {
        const char* id;
        std::vector<std::string> argv;
        bool till;   // the till's run and the host's libraries are among the files loaded
        bool addIn;  // the add-in's module is
    } rows[] = {
        {"start", {VX_VXPOS, "--root", root.string(), "--script", script.string()}, true, true},
        {"help", {VX_VXPOS, "--help"}, kRunLinked, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const auto run = kernel::testing::RunProgram(row.argv, scratch, {}, {"LD_DEBUG=files"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::set<std::string> loaded = LoadedFiles(run.err);
        // The report names the libraries loaded at start and at run time.
        EXPECT_EQ(Loads(loaded, "libvx_till_run.so"), row.till) << run.err;
        EXPECT_EQ(Loads(loaded, "libvx_host.so"), row.till) << run.err;
        EXPECT_EQ(Loads(loaded, "libeft.so"), row.addIn) << run.err;
        for (const char* library : kNotAtStart) EXPECT_FALSE(Loads(loaded, library)) << library;
    }
    fs::remove_all(scratch);
}

} // namespace
} // namespace vx::host
