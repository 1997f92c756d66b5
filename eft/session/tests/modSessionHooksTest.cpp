// modSessionHooksTest.cpp - the PIN entry device check against the
// simulated device over loopback TCP, through the check form stand-in, and
// its wait bound on virtual time.
#include "eft/session/modSessionHooks.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "eft/testing/EftTest.h"
#include "peers/ped/PedSimulator.h"
#include "platform/forms/Clock.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft {
namespace {

using peers::PedAnswer;
using peers::PedSimulator;
using testing::RecordingNeighbours;

// Runs CheckPedConnection against a simulated device. The answer text lands in gstrPEDResponse and
// the verdict in gflagPEDConnected, both globals that outlive a call, so the tests put them in a
// known state first.
class CheckPedConnectionTest : public testing::EftTest {
protected:
    void Point(const PedSimulator& device) {
        gLocalSettings.gstrPellamForPCIPAddress = "127.0.0.1";
        gLocalSettings.gstrPellamForPCPortNo = std::to_string(device.Port());
    }
};

// A non-blank eighteenth field counts as connected unless it says "Disconnected" in that case, so
// "Ready" and "disconnected" both pass. The return value says something else: True when an answer
// with fields was read, Empty when not.
TEST_F(CheckPedConnectionTest, EighteenthFieldDecidesAndAnAnswerWithoutFieldsIsNotConnected) {
    struct Row {
        const char* id;
        PedAnswer answer;
        bool connected;
        bool answersTrue;
    } rows[] = {
        {"connected", {PedAnswer::Kind::Fields, "Connected"}, true, true},
        {"other-text", {PedAnswer::Kind::Fields, "Ready"}, true, true},
        {"disconnected", {PedAnswer::Kind::Fields, "PED Disconnected"}, false, true},
        {"lower-case-is-connected", {PedAnswer::Kind::Fields, "disconnected"}, true, true},
        {"empty-18th", {PedAnswer::Kind::Fields, ""}, false, true},
        {"blank-18th", {PedAnswer::Kind::Fields, "   "}, false, true},
        {"no-commas", {PedAnswer::Kind::NoCommas, ""}, false, false},
    };
    RecordingNeighbours neighbours;
    PedSimulator device;
    Point(device);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        device.SetAnswer(row.answer);
        // A held answer would end the check before the new one is evaluated, so it is cleared for
        // each row.
        gstrPEDResponse.clear();
        // Starts from the opposite of the expected value, so a check that leaves the flag alone
        // fails.
        gflagPEDConnected = !row.connected;
        const vb::Variant result = CheckPedConnection();
        EXPECT_EQ(gflagPEDConnected, row.connected);
        if (row.answersTrue) {
            EXPECT_TRUE(vb::CBool(result));
        } else {
            EXPECT_TRUE(vb::IsEmpty(result));
        }
        EXPECT_EQ(gstrPEDResponse, row.answer.Text());
    }
    EXPECT_EQ(device.Requests(), std::vector<std::string>(std::size(rows), "REQINFO,5"));
}

// An answer of exactly five characters is treated like silence: nothing is stored and the wait
// runs to its bound. A setting of "3" gives 3000 ms, an empty or unreadable one 10000.
TEST_F(CheckPedConnectionTest, SilentOrFiveCharacterDeviceEndsAtTheBoundAsNotConnected) {
    struct Row {
        const char* id;
        PedAnswer answer;
        const char* deviceTimeOut;
        std::int64_t bound;
    } rows[] = {
        {"silent-default", {PedAnswer::Kind::Silent, ""}, "", 10000},
        {"silent-setting", {PedAnswer::Kind::Silent, ""}, "3", 3000},
        {"five-chars", {PedAnswer::Kind::FiveChars, ""}, "abc", 10000},
    };
    RecordingNeighbours neighbours;
    PedSimulator device;
    Point(device);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        device.SetAnswer(row.answer);
        gLocalSettings.gstrDeviceTimeOut = row.deviceTimeOut;
        gstrPEDResponse.clear();
        gflagPEDConnected = true;
        // Lets virtual time run for exactly the bound; the elapsed time compared below must be
        // neither shorter nor longer.
        Script({forms::step::Wait(row.bound)});
        const std::int64_t start = forms::clock::NowMs();
        const vb::Variant result = CheckPedConnection();
        EXPECT_EQ(forms::clock::NowMs() - start, row.bound);
        EXPECT_FALSE(gflagPEDConnected);
        EXPECT_TRUE(vb::IsEmpty(result));
        EXPECT_EQ(gstrPEDResponse, "") << "five characters are not stored";
    }
}

TEST_F(CheckPedConnectionTest, AnAnswerAlreadyHeldEndsTheCheckWithoutEvaluation) {
    RecordingNeighbours neighbours;
    PedSimulator device({PedAnswer::Kind::Fields, "Connected"});
    Point(device);
    // A first check stores the device's answer ...
    gflagPEDConnected = true;
    ASSERT_TRUE(vb::CBool(CheckPedConnection()));
    ASSERT_TRUE(gflagPEDConnected);
    // ... which a second check finds at once: the device now says it is
    // disconnected, and the caller's True stays.
    device.SetAnswer({PedAnswer::Kind::Fields, "Disconnected"});
    EXPECT_TRUE(vb::CBool(CheckPedConnection()));
    EXPECT_TRUE(gflagPEDConnected);

    // Exactly five characters set by someone else end the wait the same way.
    gstrPEDResponse = "ABCDE";
    // Evaluating this blank field would set the flag to False, so the True below shows that the
    // device's answer was not used.
    device.SetAnswer({PedAnswer::Kind::Fields, ""});
    EXPECT_TRUE(vb::CBool(CheckPedConnection()));
    EXPECT_TRUE(gflagPEDConnected);
    // The request goes out in each of the three checks, even when an answer is already held.
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("SendPEDRq").size(), 3u);
}

// The setting is in seconds and spaces around it are ignored: " 7 " gives 7 * 1000 = 7000. Text
// that is no number, zero and negative values fall back to 10000.
TEST_F(CheckPedConnectionTest, WaitBoundComesFromDeviceTimeOut) {
    struct Row {
        const char* id;
        const char* text;
        std::int64_t ms;
    } rows[] = {
        {"blank", "", 10000}, {"spaces", "  ", 10000}, {"text", "ten", 10000}, {"zero", "0", 10000},
        {"negative", "-4", 10000}, {"seconds", "25", 25000}, {"padded", " 7 ", 7000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gstrDeviceTimeOut = row.text;
        EXPECT_EQ(PedWaitBoundMs(), row.ms);
    }
}

TEST_F(CheckPedConnectionTest, MissingCheckFormRaisesToTheCaller) {
    // Naming the form here makes its creation fail; the error must reach the caller and not pass
    // as a device that is not connected.
    RecordingNeighbours neighbours({"frmPellam_PEDCheck"});
    EXPECT_THROW(CheckPedConnection(), vb::VbError);
}

} // namespace
} // namespace vx::eft
