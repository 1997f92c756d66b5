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
#include <functional>

#include "eft/session/modSessionChecks.h"
#include "eft/session/PopupShared.h"
#include "eft/testing/RootScan.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "host/HostRegistry.h"
#include "host/Transaction.h"
#include "peers/ped/PedSimulator.h"
#include "peers/pellam_web/PellamWebServer.h"
#include "peers/tessel/TesselServer.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/TrustStore.h"
#include "platform/net/testing/TestPki.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

namespace tessel = vx::peers::tessel;
namespace web = vx::peers::pellam_web;
using forms::step::Call;
using forms::step::Cell;
using forms::step::Click;
using forms::step::Key;
using forms::step::Type;
using forms::step::Wait;

constexpr const char* kTrack = ";4929000000000006=28121010000000000000?";
constexpr const char* kAuth = "778899";

// The server's approval of the test card.
tessel::ResultRecord Approval() {
    tessel::ResultRecord r = UKSaleRecord("0", "1", "APPROVED");
    r.dateTime = "20261215093000";
    r.sequence = "0007";
    r.authCode = kAuth;
    return r;
}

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
    const tessel::ResultRecord approved = Approval();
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

// A card sale of a customer who is not present, in the card terminal's
// mode, on the web service over TLS, with the receipts printed ("PCR"): the
// copies go to the register's printer through the host's printer object,
// and the posting that follows prints the sales receipt on the same device.
class UKWebHostSaleTest : public HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        if (HasFatalFailure()) return;
        pki_ = net::testing::TestPki::Make(net::TrustStorePath());
        service_ = std::make_unique<web::PellamWebServer>(web::Options{pki_.good.certPem, pki_.good.keyPem, 0});
        ped_ = std::make_unique<peers::PedSimulator>();
        const std::pair<const char*, std::string> settings[] = {
            {"ProgramActivate", "12"},
            {"PellamForPCIPAddress", "127.0.0.1"},
            {"PellamForPCPortNo", std::to_string(ped_->Port())},
            {"PellamWebAddres", "urn:pellam"},
            {"PellamHost", "localhost"},
            {"PellamGUID", "G-1"},
            {"PellamMerchantData", "M"},
            {"PellamWebAccountID", "77"},
            {"PellamAccountNo", "9001"},
            {"PellamRefundPw", "pw"},
            {"PellamSettings", "0"},
            {"XMLVersion", "0"},
            {"PellamTestAuthorize", service_->Url(web::kTestAuthorize)},
            {"PellamTestConfirm", service_->Url(web::kTestConfirm)},
            {"PellamLiveAuthorize", service_->Url(web::kLiveAuthorize)},
            {"PellamLiveConfirm", service_->Url(web::kLiveConfirm)},
        };
        for (const auto& [name, data] : settings) Set(name, data);
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "Receipt1"));
        ASSERT_TRUE(Succeeds("UPDATE Register SET Printer1Name = 'Receipt1', Printer1Options = 2, Printer1Type = 0"));
        ASSERT_TRUE(Succeeds("UPDATE VxEFT_Configuration SET MOTS = -1, AVS = -1, CV2 = -1, EComm = 0, PCR = -1, "
                             "CCSCNP = -1"));
        StartHost();
        service_->Script(web::kTestAuthorize,
                         web::WebAnswer::Xml({{"TransactionResult", "ACCEPTED"}, {"ResultID", "R1"},
                                              {"TransactionID", "T1"}, {"AuthCode", "AC1"}, {"EFTSN", "0042"},
                                              {"SchemeName", "VISA"}, {"AuthMessage", "Authorised"}}));
        service_->Script(web::kTestConfirm,
                         web::WebAnswer::Xml({{"TransactionResult", "ACCEPTED"}, {"AuthCode", "AC1"},
                                              {"EFTSN", "0042"}, {"SchemeName", "VISA"},
                                              {"ResultDateTime", "20261215093000"}}));
    }
    void TearDown() override {
        service_.reset();
        ped_.reset();
        HostSaleTest::TearDown();
    }

    static frmUKPopup* ShownPopup() {
        for (forms::Form* form : forms::LoadedForms()) {
            if (auto* popup = dynamic_cast<frmUKPopup*>(form)) return popup;
        }
        return nullptr;
    }
    // Serves the till until the service has seen `count` requests and the
    // window's transfer has ended (real I/O; the timers do not move and no
    // operator step is played meanwhile).
    forms::Step UntilAnswered(std::size_t count) {
        return Call("request " + std::to_string(count) + " answered", [this, count] {
            forms::ThreadQueue& queue = forms::ThreadQueue::Current();
            forms::ThreadQueue::InputHold hold(queue);
            queue.PumpUntil(
                [&] {
                    const frmUKPopup* popup = ShownPopup();
                    return service_->Requests().size() >= count && popup && !popup->Inet1->StillExecuting();
                },
                "request " + std::to_string(count) + " at the web service and its answer");
        });
    }

    net::testing::TestPki pki_;
    std::unique_ptr<web::PellamWebServer> service_;
    std::unique_ptr<peers::PedSimulator> ped_;
};

TEST_F(UKWebHostSaleTest, PrintedCopiesLeaveTheRegistersPrinterForThePostingsReceipt) {
    Host().Start();
    AddEntry();
    const std::string due = vb::CStr(vb::Variant(Sale().TotalDue()));
    const auto tick = Wait(4000);
    Script({Cell("frmTender.grdTenderType", 2, 2), Type("frmTender.grdTenderType", due), Key("Enter"),
            Click("frmTender.cmdOK"), Type("frmUKPopup.txtPAN", "4111111111111111"),
            Type("frmUKPopup.txtExpiry", "1228"), Type("frmUKPopup.txtVerify", "123"),
            Type("frmUKPopup.txtHouseNo", "12"), Type("frmUKPopup.txtCityPin", "AB12CD"), Click("frmUKPopup.cmdok"),
            UntilAnswered(1), tick, UntilAnswered(2), tick,
            Call("the confirmed approval", [] { EXPECT_EQ(m_State, Complete); }), Click("frmUKPopup.cmdok"),
            Click("frmPostTender.cmdClose")});

    EXPECT_FALSE(Host().TenderStep()) << forms::transcript::Text();
    ASSERT_EQ(Host().Posted().size(), 1u) << forms::transcript::Text();
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    const auto rows = Rows("SELECT CreditCardApprovalCode FROM TenderEntry WHERE TransactionNumber = " +
                           std::to_string(Host().Posted()[0]) + " AND CreditCardApprovalCode <> ''");
    ASSERT_EQ(rows.size(), 1u) << "one card tender";
    EXPECT_EQ(rows[0][0], "AC1");
    const std::string paper = opos::PaperText("Receipt1");
    const std::size_t merchant = paper.find("*** MERCHANT COPY ***");
    ASSERT_NE(merchant, std::string::npos) << paper;
    const std::size_t cardholder = paper.find("*** CARDHOLDER COPY ***", merchant);
    ASSERT_NE(cardholder, std::string::npos) << paper;
    EXPECT_NE(paper.find("Sales Receipt", cardholder), std::string::npos) << "the posting's receipt follows\n" << paper;
}

// The answers a hostile or faulty transaction server gives to the card's
// request, and how the till must end each: never with a posted card tender;
// an approval that is not one or not of this sale reversed exactly once.
struct HostileAnswer {
    const char* id;
    // Changes the approval of the card the till sent into the answer (or
    // replaces it by a raw line).
    std::function<tessel::Answer(tessel::ResultRecord)> answer;
    int reversals;          // reversal records the server receives
    const char* prompt;     // part of the box the cashier sees ("" none)
    const char* label;      // the server message the window shows ("" any)
    bool unloads;           // the answer closes the card window itself
};

void PrintTo(const HostileAnswer& row, std::ostream* os) { *os << row.id; }


tessel::Answer WithCode(tessel::ResultRecord r, const char* code, const char* message) {
    r.code = code;
    r.message = message;
    return tessel::Answer::Record(r);
}

const HostileAnswer kHostileAnswers[] = {
    {"declined-leading-blank", [](auto r) { return WithCode(r, " 4", "DECLINED"); }, 0, "", "DECLINED", false},
    {"declined-plus-sign", [](auto r) { return WithCode(r, "+9", "DECLINED"); }, 0, "", "DECLINED", false},
    {"error-hex-seven", [](auto r) { return WithCode(r, "&H7", "CARD ERROR"); }, 0, "Error: CARD ERROR", "", true},
    {"approval-with-leading-blank", [](auto r) { return WithCode(r, " 0", "APPROVED"); }, 1,
     "is not an approval code", "", false},
    {"approval-of-another-card",
     [](auto r) {
         r.cardNumber = "5404000000000001";
         return tessel::Answer::Record(r);
     },
     1, "another card", "", false},
    {"signature-for-another-card",
     [](auto r) {
         r.cardNumber = "5404000000000001";
         return WithCode(r, "6", "SIGNATURE REQUIRED");
     },
     1, "another card", "", false},
    {"approval-without-code",
     [](auto r) {
         r.authCode.clear();
         return tessel::Answer::Record(r);
     },
     1, "no authorisation code", "", false},
    {"truncated-record", [](auto) { return tessel::Answer::Line("0,1"); }, 1, "no card number", "", false},
    // The sequence keys the approval's reversal: without it nothing could
    // reverse the sale later.
    {"approval-without-sequence",
     [](auto r) {
         r.sequence.clear();
         return tessel::Answer::Record(r);
     },
     1, "no EFT sequence number", "", false},
    {"signature-without-sequence",
     [](auto r) {
         r.sequence.clear();
         return WithCode(r, "6", "SIGNATURE REQUIRED");
     },
     1, "no EFT sequence number", "", false},
};

class UKHostileAnswerTest : public UKHostSaleTest, public ::testing::WithParamInterface<HostileAnswer> {};

TEST_P(UKHostileAnswerTest, AnswerThatIsNoApprovalOfThisSalePostsNoCardTender) {
    const HostileAnswer& row = GetParam();
    server_->SetScript(tessel::Script::Of(kTrack, {{row.answer(Approval())}}));
    server_->Start();
    Set("PrepareLog", "1");

    Host().Start();
    AddEntry();
    const std::string due = vb::CStr(vb::Variant(Sale().TotalDue()));
    const auto tick = Wait(1000);
    std::vector<forms::Step> steps = {
        Cell("frmTender.grdTenderType", 2, 2), Type("frmTender.grdTenderType", due), Key("Enter"),
        Click("frmTender.cmdOK"),
        Call("the server reads the card",
             [this] {
                 ASSERT_TRUE(server_->WaitFor([this] { return Wrote(*server_, ".ccr"); }));
             }),
        tick,
        Call("the server answers the request", [this] { ASSERT_TRUE(server_->WaitForAnswers(1)); }),
        tick};
    if (*row.prompt) steps.push_back(forms::step::Answer(forms::vbOK, row.prompt));
    if (row.reversals > 0) {
        steps.push_back(Call("the server takes the reversal", [this] {
            ASSERT_TRUE(server_->WaitForConfirmations(1)) << "no reversal reached the server";
        }));
    }
    if (!row.unloads) {
        steps.push_back(Call("the card window ends unapproved", [&row] {
            EXPECT_EQ(m_State, Complete);
            EXPECT_FALSE(gblnSuccess);
            // The window's status line shows the server's message.
            if (*row.label) {
                EXPECT_EQ(WorkingOutRecord().Message, row.label);
            }
        }));
        steps.push_back(Click("frmUKPopup.cmdok"));
    }
    steps.push_back(Click("frmTender.cmdCancel"));
    Script(steps);

    Host().TenderStep();
    EXPECT_TRUE(Host().Posted().empty()) << forms::transcript::Text();
    EXPECT_TRUE(Rows("SELECT ID FROM TenderEntry WHERE CreditCardApprovalCode <> ''").empty());
    std::vector<std::string> reversals;
    for (const std::string& line : server_->Confirmations()) {
        if (line.rfind("2,", 0) == 0) reversals.push_back(line);
    }
    EXPECT_EQ(reversals.size(), static_cast<std::size_t>(row.reversals)) << forms::transcript::Text();
    EXPECT_EQ(server_->Confirmations().size(), reversals.size()) << "nothing is confirmed";
    if (row.reversals > 0) {
        bool logged = false;
        for (const std::string& line : LogLines()) logged = logged || line.find("approval refused") != std::string::npos;
        EXPECT_TRUE(logged) << "the refusal is logged";
    }
    server_->Stop();
    EXPECT_EQ(FilesHolding(root(), {"4929000000000006", "5404000000000001", "28121010000000000000"}),
              std::vector<std::string>{})
        << "card data left in the root";
}

INSTANTIATE_TEST_SUITE_P(Answers, UKHostileAnswerTest, ::testing::ValuesIn(kHostileAnswers),
                         [](const auto& info) {
                             std::string name = info.param.id;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

} // namespace
} // namespace vx::eft::testing
