// StoreTills.cpp - tills of one store selling at once (see StoreTills.h).
#include "host/testing/StoreTills.h"

#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::host::testing {

// Plays several tills of one store as parallel processes and judges their sales from what they
// print. SellAtOnce starts every process before it waits for the first, then reads each till's
// "posted:" line into one shared set of numbers, so a duplicate shows across tills as well as
// within one. SeedMpsbTill prepares a till's root beforehand, with a seeding run and then a
// registry import on the same root.
std::vector<std::vector<std::string>> SellAtOnce(const std::vector<TillScript>& tills, std::size_t salesEach,
                                                 std::chrono::seconds bound) {
    std::vector<std::unique_ptr<kernel::testing::ProgramProcess>> running;
    for (const TillScript& till : tills) {
        std::vector<std::string> argv{VX_VXPOS, "--root", till.root.string(), "--script", till.script.string()};
        argv.insert(argv.end(), till.options.begin(), till.options.end());
        running.push_back(std::make_unique<kernel::testing::ProgramProcess>(argv, till.root));
    }
    std::vector<std::vector<std::string>> posted(tills.size());
    std::set<std::string> numbers;
    for (std::size_t i = 0; i < running.size(); ++i) {
        SCOPED_TRACE("the till on " + tills[i].root.string());
        auto& till = *running[i];
        EXPECT_EQ(till.Wait(bound), 0) << till.Output() << till.Errors();
        const std::string out = till.Output();
        EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
        // "posted: 1 5 9 ..." names every sale it posted.
        const auto at = out.rfind("posted:");
        if (at == std::string::npos) {
            ADD_FAILURE() << "no \"posted:\" line\n" << out << till.Errors();
            // This till's list stays empty, so the result still has one list per till.
            continue;
        }
        // The 7 is the length of "posted:". Without a line end the length is merely too large, and
        // substr stops at the end of the text.
        std::istringstream line(out.substr(at + 7, out.find('\n', at) - at - 7));
        for (std::string number; line >> number && number != "none";) {
            EXPECT_TRUE(numbers.insert(number).second) << "sale " << number << " posted twice";
            posted[i].push_back(number);
        }
        EXPECT_EQ(posted[i].size(), salesEach) << out;
    }
    return posted;
}

void SeedMpsbTill(const std::filesystem::path& root, int number, const std::string& store, std::uint16_t port) {
    std::filesystem::create_directories(root);
    const auto seeded = kernel::testing::RunProgram(
        {VX_VXPOS, "--root", root.string(), "--seed", "classic", "--program-activate", "13", "--register",
         std::to_string(number), "--store", store, "--script", "/dev/null"},
        root);
    // A failed assertion returns from here, so the import never runs on a root whose seeding
    // failed.
    ASSERT_EQ(seeded.exitCode, 0) << seeded.out << seeded.err;
    const auto terminal = kernel::testing::RunProgram(
        {VX_VXREG, "--root", root.string(), "import", "-"}, root,
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarezuzedu\\Vx Tender]\r\n\"MPSBPortNo\"=\"" +
            std::to_string(port) + "\"\r\n\"MPSB_SendTimerValue\"=\"20\"\r\n");
    ASSERT_EQ(terminal.exitCode, 0) << terminal.out << terminal.err;
}

} // namespace vx::host::testing
