// clsSettlementTest.cpp - the settlement command as the host runs it from
// its custom button (and once without a session), with recording screens.
#include "eft/session/clsSettlement.h"

#include <gtest/gtest.h>

#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HookTest.h"
#include "platform/com/Creation.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using testing::RecordingNeighbours;

// Serves both as the operator's scripted answer and as the whole prompt expected, so the tests
// that use it fail if the command's wording changes at all.
constexpr const char* kTessel = "Please Settle Transactions from Tessel Server";

// Sets up a host whose custom button 1 runs the settlement command. Each test changes settings or
// held globals, queues the operator's answers, runs the command and then reads the prompts, the
// screen events and the session globals.
class clsSettlementTest : public testing::HookTest {
protected:
    void SetUp() override {
        HookTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // check the insert would run on a host that may not be ready.
        if (HasFatalFailure()) return;
        Host().Context().db->Execute(
            "INSERT INTO CustomButtons (ID, Number, Caption, Command, Description, Style) VALUES "
            "(1, 1, 'Settle', 'EFT.clsSettlement', 'Vx settlement', 7)");
    }
    bool Press() { return Host().PressButton(1); }
};

// The mode is 7 from the fixture, so the first press asks nothing. The second finds an empty
// value, takes it as 2 and asks the Tessel question, which shows that a started add-in still
// rereads the setting.
TEST_F(clsSettlementTest, EmptyProgramActivateIsReadAgainAsTheUkFileMode) {
    // A Spanish till settles nothing ...
    ASSERT_TRUE(Press()) << forms::transcript::Text();
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    EXPECT_EQ(gLocalSettings.gintProgramActivateValue, 7);
    EXPECT_EQ(gintEntryPoint, 10);
    EXPECT_TRUE(gobjSession);
    // ... and after the value is emptied the started add-in reads it again.
    Set("ProgramActivate", "");
    Script({forms::step::Answer(forms::vbOK, kTessel)});
    EXPECT_TRUE(Press());
    EXPECT_EQ(gLocalSettings.gintProgramActivateValue, 2);
    EXPECT_EQ(Prompts(), (std::vector<std::string>{kTessel}));
}

TEST_F(clsSettlementTest, AustralianTillShowsItsSettlementScreenModallyAndUnloadsIt) {
    Set("ProgramActivate", "1");
    ASSERT_TRUE(Press()) << forms::transcript::Text();
    // The second press tells a reused screen from a new one: one New event, but two Show and two
    // Unload events, all for instance #1.
    ASSERT_TRUE(Press());
    // One screen, made on first use, shown and unloaded at each press.
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("New frmSettlementAustralia"),
              (std::vector<std::string>{"New frmSettlementAustralia#1"}));
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Show frmSettlementAustralia"),
              (std::vector<std::string>(2, "Show frmSettlementAustralia#1 modal")));
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Unload frmSettlementAustralia"),
              (std::vector<std::string>(2, "Unload frmSettlementAustralia#1")));
    EXPECT_TRUE(Prompts().empty());
}

// With no session the hook answers false in every row, yet the entry point still becomes 10. The
// provider held from before decides the prompt: 3 and 4 ask, 0 and 7 do not.
TEST_F(clsSettlementTest, WithoutSessionNothingStartsAndTheHeldProviderDecides) {
    struct Row {
        const char* id;
        std::int32_t held;
        std::vector<std::string> prompts;
    } rows[] = {
        {"none-before", 0, {}},
        {"uk-socket", 3, {kTessel}},
        {"kittock", 4, {kTessel}},
        {"spain", 7, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row compares the full prompt list, so the prompt of the uk-socket row must be gone
        // before the kittock row runs.
        forms::transcript::Clear();
        gLocalSettings.gintProgramActivateValue = row.held;
        if (!row.prompts.empty()) Script({forms::step::Answer(forms::vbOK, kTessel)});
        EXPECT_FALSE(Hook(kSettlementProgId, -1, false));
        EXPECT_FALSE(gflagInitialised);
        EXPECT_FALSE(gobjSession);
        EXPECT_EQ(gintEntryPoint, 10);
        EXPECT_EQ(Prompts(), row.prompts);
    }
}

TEST_F(clsSettlementTest, MissingSettlementScreenEndsInTheErrorBoxWithTheResultReached) {
    Neighbours({"frmSettlementAustralia"});
    Set("ProgramActivate", "1");
    Script({forms::step::Answer(forms::vbOK, "Error at Line 0")});
    // The press still answers true: the error box reports the failure but does not change the
    // result reached before it.
    EXPECT_TRUE(Press());
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_NE(Prompts()[0].find("Function Name \r\nError at Line 0"), std::string::npos) << Prompts()[0];
    // 429 is Visual Basic's error number for an object that cannot be created.
    EXPECT_NE(Prompts()[0].find("429"), std::string::npos) << Prompts()[0];
}

TEST_F(clsSettlementTest, FailedStartUpAnswersFalse) {
    Set("Add On Program", "none");
    EXPECT_FALSE(Press());
    EXPECT_FALSE(gobjSession) << "the session is kept only after a start-up";
    EXPECT_TRUE(Prompts().empty());
}

// The shared registry lives as long as the command object: creating the command replaces a
// registry that is already there, and releasing the command leaves none behind.
TEST_F(clsSettlementTest, CreatingReplacesTheSharedRegistryAndDestroyingClearsIt) {
    gobjRegistry = vb::MakeObject<clsRegistry>();
    const clsRegistry* before = gobjRegistry.Get();
    vb::ObjectRef command = com::CreateObject(kSettlementProgId);
    ASSERT_TRUE(gobjRegistry);
    EXPECT_NE(gobjRegistry.Get(), before);
    command.Reset();
    EXPECT_FALSE(gobjRegistry);
}

} // namespace
} // namespace vx::eft
