// clsStartPOSTest.cpp - the start-of-POS hook as the host's hook runner calls
// it: the table check, the offline register, the New Zealand receipt and the
// PIN entry device check against the simulated device.
#include "eft/session/clsStartPOS.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/KeptApprovals.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HookTest.h"
#include "host/HostRegistry.h"
#include "peers/ped/PedSimulator.h"
#include "platform/com/Creation.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using peers::PedAnswer;
using peers::PedSimulator;
using testing::RecordingNeighbours;

constexpr int kStartOfPos = 7;

class clsStartPOSTest : public testing::HookTest {
protected:
    bool Start(bool withSession = true) { return Hook(kStartPOSProgId, kStartOfPos, withSession); }
    void UkTerminal(const PedSimulator& device) {
        Set("ProgramActivate", "12");
        // No time-out of its own: the device check waits its default bound.
        Set("DeviceTimeOut", "");
        Set("PellamForPCIPAddress", "127.0.0.1");
        Set("PellamForPCPortNo", std::to_string(device.Port()));
    }
};

TEST_F(clsStartPOSTest, MissingAddInTableAsksForTheAdministrator) {
    db_->Execute(sql_->DropVxEFT_ChangedTenders());
    Script({forms::step::Answer(forms::vbOK, "Please Run Administrator To Create Tables")});
    EXPECT_FALSE(Start()) << forms::transcript::Text();
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Please Run Administrator To Create Tables"}));
    ASSERT_FALSE(forms::transcript::Boxes().empty());
    EXPECT_EQ(forms::transcript::Boxes()[0].title, "Vx EFT - Request");
    EXPECT_TRUE(gflagFromPOSHook);
}

// The first start's own table check answers for the hook; a later start of
// the same process does not rely on it.
TEST_F(clsStartPOSTest, LaterStartChecksTheTablesAgain) {
    ASSERT_TRUE(Start()) << forms::transcript::Text();
    ASSERT_TRUE(Prompts().empty());
    db_->Execute(sql_->DropVxEFT_ChangedTenders());
    Script({forms::step::Answer(forms::vbOK, "Please Run Administrator To Create Tables")});
    EXPECT_FALSE(Start()) << forms::transcript::Text();
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Please Run Administrator To Create Tables"}));
}

TEST_F(clsStartPOSTest, OfflineRegisterOrNoSessionAnswersTrueAndDoesNothingElse) {
    struct Row {
        const char* id;
        bool offline;
        bool withSession;
    } rows[] = {{"offline", true, true}, {"no-session", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        host::WriteHostValue(std::string(host::DozezRoot) + "\\POSUser", "TerminalOffline", row.offline ? "True" : "");
        ASSERT_EQ(IsTerminalOffline(), row.offline);
        RecordingNeighbours::Events().clear();
        EXPECT_TRUE(Start(row.withSession));
        EXPECT_TRUE(gflagFromPOSHook);
        EXPECT_FALSE(gflagInitialised);
        EXPECT_FALSE(gobjSession);
        EXPECT_TRUE(RecordingNeighbours::Events().empty());
        EXPECT_TRUE(Prompts().empty());
    }
}

TEST_F(clsStartPOSTest, FirstStartOfAProcessIsNotOffline) {
    EXPECT_FALSE(gflagTerminalOffline);
    EXPECT_TRUE(Start()) << forms::transcript::Text();
    EXPECT_TRUE(gflagInitialised);
    EXPECT_TRUE(gobjSession);
}

TEST_F(clsStartPOSTest, NewZealandTillPrintsItsPendingReceipt) {
    Set("ProgramActivate", "10");
    // A row stored before the table had a register, then a later one of
    // another register of the store: the till prints only what is its own.
    db_->Execute("INSERT INTO VxEFT_CorvaneTrans (CorvaneTransNo, RMSTransactionNo, RctData, ProFlag) "
                 "VALUES (41, 7, 'NZ slip', 1)");
    db_->Execute("INSERT INTO VxEFT_CorvaneTrans (CorvaneTransNo, RMSTransactionNo, RctData, ProFlag, RegisterID) "
                 "VALUES (41, 7, 'other till', 0, 999)");
    EXPECT_TRUE(Start()) << forms::transcript::Text();
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Print_Rct"),
              (std::vector<std::string>{"Print_Rct clsCorvaneExch#1 NZ slip"}));
    EXPECT_EQ(Rows("SELECT ProFlag FROM VxEFT_CorvaneTrans ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"2"}, {"0"}}));
}

TEST_F(clsStartPOSTest, ProgramActivateIsTakenAgainWhenNotEmpty) {
    // The start-up ran in the Spanish mode; the value now names New Zealand.
    ASSERT_TRUE(Start());
    Set("ProgramActivate", "10");
    EXPECT_TRUE(Start());
    EXPECT_EQ(gLocalSettings.gintProgramActivateValue, 10);
    Set("ProgramActivate", "");
    EXPECT_TRUE(Start());
    EXPECT_EQ(gLocalSettings.gintProgramActivateValue, 10) << "an empty value keeps the mode";
}

TEST_F(clsStartPOSTest, ProgramActivateThatIsNoNumberIsNamedInTheErrorBox) {
    ASSERT_TRUE(Start());
    Set("ProgramActivate", "abc");
    Script({forms::step::Answer(forms::vbOK, "the setting \"ProgramActivate\" holds \"abc\", which is not a number")});
    EXPECT_TRUE(Start()) << forms::transcript::Text();
    EXPECT_EQ(Prompts().size(), 1u);
}

// A till killed between the server's approval and the posting: the next
// start reverses the approval once, tells the cashier, leaves a posted sale
// alone and removes what the stopped transaction left in the exchange folder.
TEST_F(clsStartPOSTest, UkServerFileModeReversesAnUnpostedApprovalOnceAtTheStart) {
    Set("ProgramActivate", "2");
    ASSERT_TRUE(Start());
    ASSERT_EQ(gLocalSettings.gintProgramActivateValue, 2) << "server file mode";
    const std::string base = gstrDataDirectory + "T0000001";  // the host's register 1
    auto write = [](const std::string& name, const std::string& text) {
        std::ofstream(files::MapPath(name).host, std::ios::binary) << text;
    };
    auto read = [](const std::string& name) {
        std::ifstream in(files::MapPath(name).host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    db_->Execute("INSERT INTO TenderEntry (TransactionNumber, Description, Amount, CreditCardNumber, "
                 "CreditCardApprovalCode) VALUES (9, 'Credit Card', 12.5, 'XXXXXXXXXXXX1111', '')");
    // The host gave the unposted sale's number to the next sale, paid on the
    // same card with an approval of its own: that does not settle sale 10's.
    db_->Execute("INSERT INTO TenderEntry (TransactionNumber, Description, Amount, CreditCardNumber, "
                 "CreditCardApprovalCode) VALUES (10, 'Credit Card', 25, 'XXXXXXXXXXXX0006', 'Z9')");
    write(base + ".apv",
          "9,12.50,XXXXXXXXXXXX1111,A9,0001\r\n10,25.00,XXXXXXXXXXXX0006,B1,0002\r\n");
    write(base + ".in", "T,1,01,0000,,;4929000000000006=2812?,\r\n");
    write(base + ".out", "0,1,,,4929000000000006,\r\n");

    Script({forms::step::Answer(forms::vbOK, "The card payment of 25.00 on card XXXXXXXXXXXX0006 (sale 10)")});
    EXPECT_TRUE(Start()) << forms::transcript::Text();
    EXPECT_EQ(Prompts().size(), 1u) << "the posted sale 9 is not reversed";
    EXPECT_EQ(read(base + ".cnf"), "2,B1,0002,.00\r\n");
    EXPECT_EQ(read(gstrDataDirectory + "tessel.log"), "2,B1,0002,.00\r\n");
    for (const char* extension : {".apv", ".in", ".out", ".tcn"}) {
        EXPECT_FALSE(std::filesystem::exists(files::MapPath(base + extension).host)) << extension;
    }

    // A reversal the log already holds is not sent again, and the cashier,
    // told of this approval once in this run, is not told again.
    std::filesystem::remove(files::MapPath(base + ".cnf").host);
    write(base + ".apv", "10,25.00,XXXXXXXXXXXX0006,B1,0002\r\n");
    forms::transcript::Clear();
    EXPECT_TRUE(Start());
    EXPECT_TRUE(forms::transcript::Boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(files::MapPath(base + ".cnf").host));
    EXPECT_EQ(read(gstrDataDirectory + "tessel.log"), "2,B1,0002,.00\r\n");
    EXPECT_FALSE(std::filesystem::exists(files::MapPath(base + ".apv").host));

    // A reversal the server has not taken yet outlives the sweep, and
    // another kept approval waits for it instead of writing over it.
    write(base + ".cnf", "2,C1,0003,.00\r\n");
    write(base + ".apv", "11,30.00,XXXXXXXXXXXX0006,D1,0004\r\n");
    forms::transcript::Clear();
    EXPECT_TRUE(Start());
    EXPECT_TRUE(forms::transcript::Boxes().empty());
    EXPECT_EQ(read(base + ".cnf"), "2,C1,0003,.00\r\n");
    EXPECT_EQ(read(base + ".apv"), "11,30.00,XXXXXXXXXXXX0006,D1,0004\r\n");
    // Once the server took it, the next start reverses the one left.
    std::filesystem::remove(files::MapPath(base + ".cnf").host);
    Script({forms::step::Answer(forms::vbOK, "The card payment of 30.00 on card XXXXXXXXXXXX0006 (sale 11)")});
    EXPECT_TRUE(Start());
    EXPECT_EQ(read(base + ".cnf"), "2,D1,0004,.00\r\n");
    EXPECT_FALSE(std::filesystem::exists(files::MapPath(base + ".apv").host));

    // Nothing pending: the start asks nothing.
    std::filesystem::remove(files::MapPath(base + ".cnf").host);
    forms::transcript::Clear();
    EXPECT_TRUE(Start());
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

// After a posting the till looks for its Spanish kept approvals and finds
// none; one kept afterwards (a till killed before its next posting) is found
// at the next start and, its sale posted, dropped without a void.
TEST_F(clsStartPOSTest, SpanishApprovalKeptAfterALookThatFoundNoneIsFoundAtTheStart) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(gLocalSettings.gintProgramActivateValue, 7) << "the Spanish mode";
    // The Spanish road's record of register 1, settled as after a posting.
    const std::string kept = gstrDataDirectory + "S0000001" + kPendingApprovalExtension;
    DropPostedApprovals(kept);
    EXPECT_TRUE(ReadPendingApprovals(kept).empty());
    db_->Execute("INSERT INTO TenderEntry (TransactionNumber, Description, Amount, CreditCardNumber, "
                 "CreditCardApprovalCode) VALUES (9, 'Credit Card', 12.5, 'XXXXXXXXXXXX1111', 'A9')");
    std::ofstream(files::MapPath(kept).host, std::ios::binary) << "9,12.50,XXXXXXXXXXXX1111,A9,1234/1/1/01012026\r\n";
    EXPECT_EQ(ReadPendingApprovals(kept).size(), 1u) << "the file kept after the look is read";
    forms::transcript::Clear();
    EXPECT_TRUE(Start()) << forms::transcript::Text();
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << "a posted sale's approval is not voided";
    EXPECT_FALSE(std::filesystem::exists(files::MapPath(kept).host)) << "found at the start and dropped";
    // Gone again: the next look finds nothing, and a new one is found.
    EXPECT_TRUE(ReadPendingApprovals(kept).empty());
    std::ofstream(files::MapPath(kept).host, std::ios::binary) << "9,12.50,XXXXXXXXXXXX1111,A9,1234/1/1/01012026\r\n";
    EXPECT_EQ(ReadPendingApprovals(kept).size(), 1u);
}

TEST_F(clsStartPOSTest, UkTerminalModeChecksTheSimulatedPinEntryDevice) {
    struct Row {
        const char* id;
        PedAnswer answer;
        bool connected;
        bool waitsForTheBound;
    } rows[] = {
        {"connected", {PedAnswer::Kind::Fields, "Connected"}, true, false},
        {"empty-18th", {PedAnswer::Kind::Fields, ""}, false, false},
        {"disconnected", {PedAnswer::Kind::Fields, "Disconnected"}, false, false},
        {"silent", {PedAnswer::Kind::Silent, ""}, false, true},
        {"five-chars", {PedAnswer::Kind::FiveChars, ""}, false, true},
    };
    PedSimulator device;
    UkTerminal(device);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        device.SetAnswer(row.answer);
        gstrPEDResponse.clear();
        if (row.waitsForTheBound) Script({forms::step::Wait(kDefaultPedWaitSeconds * 1000)});
        EXPECT_TRUE(Start()) << forms::transcript::Text();
        EXPECT_EQ(gflagPEDConnected, row.connected);
        EXPECT_EQ(Operator().RemainingCount(), 0u);
    }
    // The rows that end at the wait bound leave the check before the device
    // has necessarily read their request.
    EXPECT_TRUE(device.WaitForRequests(std::size(rows), std::chrono::seconds(30)));
    EXPECT_EQ(device.Requests().size(), std::size(rows));
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

TEST_F(clsStartPOSTest, HeldFiveCharacterAnswerEndsTheCheckAtOnceAndLeavesConnectedTrue) {
    PedSimulator device({PedAnswer::Kind::Fields, ""});
    UkTerminal(device);
    gstrPEDResponse = "ABCDE";
    gflagPEDConnected = false;
    EXPECT_TRUE(Start()) << forms::transcript::Text();
    EXPECT_TRUE(gflagPEDConnected);
    EXPECT_EQ(gstrPEDResponse, "ABCDE");
}

TEST_F(clsStartPOSTest, MissingCheckFormEndsInTheErrorBoxAndAnswersTrue) {
    Neighbours({"frmPellam_PEDCheck"});
    PedSimulator device;
    UkTerminal(device);
    Script({forms::step::Answer(forms::vbOK, "Error at Line 0")});
    EXPECT_TRUE(Start());
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_NE(Prompts()[0].find("Function Name \r\nError at Line 0"), std::string::npos) << Prompts()[0];
}

TEST_F(clsStartPOSTest, CreatingReplacesTheSharedRegistryAndDestroyingClearsIt) {
    gobjRegistry = vb::MakeObject<clsRegistry>();
    const clsRegistry* before = gobjRegistry.Get();
    vb::ObjectRef hook = com::CreateObject(kStartPOSProgId);
    ASSERT_TRUE(gobjRegistry);
    EXPECT_NE(gobjRegistry.Get(), before);
    hook.Reset();
    EXPECT_FALSE(gobjRegistry);
}

TEST_F(clsStartPOSTest, PrinterSetUpOfTheNewSchemaGivesNothing) {
    EXPECT_EQ(LoadPrinterSettingsPOS2009(), "");
}

} // namespace
} // namespace vx::eft
