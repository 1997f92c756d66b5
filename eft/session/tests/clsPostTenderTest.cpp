// clsPostTenderTest.cpp - the post-tender hook as the host's hook runner
// calls it, by provider and offline flag.
#include "eft/session/clsPostTender.h"

#include <gtest/gtest.h>

#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionChecks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HookTest.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"

namespace vx::eft {
namespace {

// Sets the offline flag in the registry and the provider number in the settings global, fires the
// hook through the host's runner and compares the answer. A further test checks that the hook does
// not replace the shared registry object.
constexpr int kPostTender = 0;

class clsPostTenderTest : public testing::HookTest {};

TEST_F(clsPostTenderTest, OfflineRegisterStopsTheHostOnlyForTheCardProviders) {
    // Offline, providers 0, 2, 12, 13 and 14 answer False, while 1 and 7 to 11 answer True.
    // Provider 2 is listed twice to show that its answer turns on the flag.
    struct Row {
        const char* id;
        std::int32_t provider;
        bool offline;
        bool answer;
    } rows[] = {
        {"uk-terminal-offline", 12, true, false}, {"south-africa-offline", 11, true, true},
        {"uk-file-online", 2, false, true},       {"uk-file-offline", 2, true, false},
        {"australia-offline", 1, true, true},     {"spain-offline", 7, true, true},
        {"us-offline", 8, true, true},            {"icverify-offline", 9, true, true},
        {"new-zealand-offline", 10, true, true},  {"none-offline", 0, true, false},
        {"mpsb-offline", 13, true, false},        {"second-uk-offline", 14, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        host::WriteHostValue(std::string(host::DozezRoot) + "\\POSUser", "TerminalOffline", row.offline ? "TRUE" : "False");
        // Makes sure the text just written is understood as the flag, so a wrong answer below is
        // the hook's own.
        ASSERT_EQ(IsTerminalOffline(), row.offline);
        gLocalSettings.gintProgramActivateValue = row.provider;
        EXPECT_EQ(Hook(kPostTenderProgId, kPostTender), row.answer);
        // An error inside the hook must not pass for a plain False.
        EXPECT_EQ(LastHookError(), "");
    }
}

TEST_F(clsPostTenderTest, LeavesTheSharedRegistryAlone) {
    gobjRegistry = vb::MakeObject<clsRegistry>();
    const clsRegistry* before = gobjRegistry.Get();
    EXPECT_TRUE(Hook(kPostTenderProgId, kPostTender));
    // Identity counts: an equal but newly made object in its place is not accepted.
    EXPECT_EQ(gobjRegistry.Get(), before);
}

} // namespace
} // namespace vx::eft
