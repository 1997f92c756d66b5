// UKHostSaleTest.cpp - a UK card sale as the till runs it: the host's tender
// step calls the add-in's tender hook, the cashier puts the amount on the
// card line of the add-in's tender screen, the card-authorisation class
// hands it to the UK popup of the embedded default mode (server file mode,
// the serial reader of a till without a reader type), the simulated
// transaction server on its own thread reads the card and approves it, and
// the posting stores the card tender with its approval.
#include "eft/session/tests/HostSaleTest.h"
#include "eft/uk_screen/tests/UKSaleServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "eft/session/modSessionChecks.h"
#include "host/HostRegistry.h"
#include "host/Transaction.h"
#include "peers/tessel/TesselServer.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

namespace tessel = vx::peers::tessel;
using forms::step::Call;
using forms::step::Cell;
using forms::step::Click;
using forms::step::Key;
using forms::step::Type;
using forms::step::Wait;

constexpr const char* kTrack = ";4929000000000006=28121010000000000000?";
constexpr const char* kAuth = "778899";

class UKHostSaleTest : public HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        if (HasFatalFailure()) return;
        // The embedded default: no provider named, no reader type.
        Set("ProgramActivate", "");
        StartHost();
        const auto dataPath = host::ReadHostValue(std::string(host::DozezRoot) + "\\POSUser\\EDC", "DataPath");
        ASSERT_TRUE(dataPath);
        server_ = MakeUKSaleServer(*dataPath);
    }
    void TearDown() override {
        if (server_) server_->Stop();
        server_.reset();
        HostSaleTest::TearDown();
    }

    static bool Wrote(const tessel::TesselServer& server, const std::string& extension) {
        for (const std::string& event : server.Events()) {
            if (event.rfind("wrote " + extension + ":", 0) == 0) return true;
        }
        return false;
    }

    std::unique_ptr<tessel::TesselServer> server_;
};

TEST_F(UKHostSaleTest, CardSalePostsTheCardTenderWithItsApproval) {
    tessel::ResultRecord approved = UKSaleRecord("0", "1", "APPROVED");
    approved.dateTime = "20261215093000";
    approved.sequence = "0007";
    approved.authCode = kAuth;
    server_->SetScript(tessel::Script::Of(kTrack, {{tessel::Answer::Record(approved)}}));
    server_->Start();

    Host().Start();
    AddEntry();
    const std::string due = vb::CStr(vb::Variant(Sale().TotalDue()));
    const auto tick = Wait(1000);
    Script({Cell("frmTender.grdTenderType", 2, 2), Type("frmTender.grdTenderType", due), Key("Enter"),
            Click("frmTender.cmdOK"),
            Call("the server reads the card",
                 [this] {
                     ASSERT_TRUE(server_->WaitFor([this] { return Wrote(*server_, ".ccr"); }))
                         << "the server answered no card prompt";
                     EXPECT_EQ(server_->CardPrompts(), std::vector<std::string>{"9,"});
                     EXPECT_EQ(m_State, Swipe);
                 }),
            tick,
            Call("the request goes out",
                 [this] {
                     EXPECT_EQ(m_State, authorising);
                     ASSERT_TRUE(server_->WaitForAnswers(1)) << "the server answered no request";
                     EXPECT_NE(server_->Requests()[0].find(std::string(",") + kTrack + ","), std::string::npos)
                         << server_->Requests()[0];
                 }),
            tick, Call("the approval completes the card", [] { EXPECT_EQ(m_State, Complete); }),
            Click("frmUKPopup.cmdok"), Click("frmPostTender.cmdClose")});

    EXPECT_FALSE(Host().TenderStep()) << "the add-in takes the tender\n" << forms::transcript::Text();
    ASSERT_EQ(Host().Posted().size(), 1u) << forms::transcript::Text();
    const auto rows = Rows("SELECT Amount, CreditCardNumber, CreditCardApprovalCode FROM TenderEntry "
                           "WHERE TransactionNumber = " + std::to_string(Host().Posted()[0]) +
                           " AND CreditCardApprovalCode <> ''");
    ASSERT_EQ(rows.size(), 1u) << "one card tender";
    EXPECT_EQ(vb::CDbl(vb::Variant(rows[0][0])), vb::CDbl(vb::Variant(due)));
    EXPECT_EQ(rows[0][2], kAuth);
    EXPECT_NE(rows[0][1], "") << "the card number is stored";
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();

    // The sales receipt prints the approval the card slip shows: it reads
    // the host's tender line, which the tender screen once left without it.
    const std::string paper = opos::PaperText("Receipt1");
    const std::size_t card = paper.rfind("Card: ");
    ASSERT_NE(card, std::string::npos) << paper;
    const std::size_t auth = paper.find("Auth: ", card);
    ASSERT_NE(auth, std::string::npos) << paper;
    EXPECT_EQ(paper.substr(auth, paper.find('\n', auth) - auth), std::string("Auth: ") + kAuth) << paper;
}

} // namespace
} // namespace vx::eft::testing
