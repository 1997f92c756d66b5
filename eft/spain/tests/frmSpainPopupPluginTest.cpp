// frmSpainPopupPluginTest.cpp - the Spanish popup with the real payment
// plug-in control (its module registered in the test's root, hosted by
// ProgID) and the simulated card host service on threads of the test: a
// keyed purchase from the operator's keys to the host's request, the
// result, the receipts and the record of the sale.
#include <gtest/gtest.h>

#include <cstdlib>

#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/spain/SpainKeptApprovals.h"
#include "eft/spain/tests/SpainPopupTest.h"
#include "eft/testing/RootScan.h"
#include "peers/vivored/VivoredServer.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/registry/RegistryValues.h"
#include "vove/VoveModule.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace vx::eft::testing {
namespace {

using namespace forms::step;

constexpr const char* kFamily = "SOFTWARE\\DOVOD\\Vivored\\Plug-in PE";
constexpr const char* kInstall = "C:\\Vivored\\PE\\";

class frmSpainPopupPluginTest : public SpainPopupTest {
protected:
    void RegisterPlugin() override {
        ::unsetenv("USERNAME");
        ::unsetenv("CLIENTNAME");
        auto set = [](const std::string& key, const char* name, const std::string& value) {
            ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, key, name, value), 0);
        };
        const std::string users = std::string(kFamily) + "\\All Users";
        set(kFamily, "path_name", kInstall);
        set(kFamily, "State", "0");
        set(kFamily, "POS_ID", "00000003");
        set(kFamily, "Store_ID", "0000000042");
        set(kFamily, "Operator_ID", "00000012");
        set(kFamily, "EnterpriseCode", "12345678");
        set(kFamily, "Eps_Rn", "000400");
        for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
                 {"RunningMode", "CLIENT"}, {"PurchasesTMode", "1"}, {"RefundsTMode", "3"}, {"VoidsTMode", "3"},
                 {"TraceLevel", "0"}, {"HotList", "NO"}, {"OldOperation", "7"}, {"Interface_ID", "01"},
                 {"Limit_Eps", "999999"}, {"TimeOnLine", "5"}, {"TimeOffLine", "5"}, {"ServerA", "127.0.0.1"},
                 {"ServerPortA", std::to_string(host_.Port('A'))}})
            set(users, name, value);
        const auto messages = files::MapPath(std::string(kInstall) + "MSGPE.INI").host;
        std::filesystem::create_directories(messages.parent_path());
        std::ofstream(messages, std::ios::binary) << "[Error]\r\n000=OPERACION AUTORIZADA\r\n020=AUTORIZADA CON "
                                                     "AVISO\r\n190=DENEGADA POR EL EMISOR\r\n";
        com::AddModuleDirectory(VX_VOVE_MODULE_DIR);
        ASSERT_EQ(com::RegisterServer(vove::kVoveModule), com::S_OK) << "the control's module does not register";
    }
    void TearDown() override {
        SpainPopupTest::TearDown();
        host_.Stop();
    }
    // The operator keys a card and presses OK, then looks at the screen
    // until the plug-in's answer shows and closes it.
    // A refusal's box (naming `refusal`) is answered first.
    void ScriptKeyedSale(const std::string& refusal = {}) {
        std::vector<forms::Step> steps = {Click("frmSpainPopup.cmdNew"), Type("frmSpainPopup.txtPAN", "4512345678901234"),
                                          Type("frmSpainPopup.txtExpiry", "1228"), Click("frmSpainPopup.cmdok")};
        if (!refusal.empty()) steps.push_back(Answer(forms::vbOK, refusal));
        steps.push_back(Call("close the result", [this] {
            forms::ThreadQueue::Current().PumpUntil([] { return m_State == Finalising; }, "the plug-in's answer");
            forms::act::Click(Popup().cmdok);
        }));
        Script(steps);
    }
    peers::vivored::VivoredServer host_{1};
};

TEST_F(frmSpainPopupPluginTest, KeyedPurchaseReachesTheHostAndIsApproved) {
    ASSERT_EQ(vb::CStr(com::Get(Popup().Plugin1.ComObject(), "ResultCode")), "RQST_SUCCESS") << "the control opened";
    Popup().Show();
    Script({Click("frmSpainPopup.cmdNew"), Type("frmSpainPopup.txtPAN", "4512345678901234"),
            Type("frmSpainPopup.txtExpiry", "1228"), Click("frmSpainPopup.cmdok"),
            // The operator looks at the screen until the result shows, then closes it.
            Call("close the result", [this] {
                forms::ThreadQueue::Current().PumpUntil([] { return m_State != authorising; }, "the plug-in's answer");
                forms::act::Click(Popup().cmdok);
            })});
    vb::ObjectRef record = NewRecord();
    const bool approved = CallEntry("Automatic", Money(30), record);
    ASSERT_EQ(host_.Arrivals().size(), 1u);
    EXPECT_EQ(host_.Arrivals()[0].bytes.substr(0, 2), "PE");
    EXPECT_TRUE(approved);
    EXPECT_EQ(Popup().lblCompletionCodeDesc.Caption(), "000  OPERACION AUTORIZADA");
    EXPECT_EQ(Field(record, "Result"), "5");
    EXPECT_EQ(Field(record, "TerminateLoop"), "1");
    EXPECT_EQ(gobjDCCRecord->Amount, "3000");
    EXPECT_EQ(gobjDCCRecord->Field1, "4512345678901234");
    EXPECT_EQ(gobjDCCRecord->Field2, "1228");
    EXPECT_EQ(gobjDCCRecord->CustCurrNumericCode, "0");
    EXPECT_EQ(Field(record, "EFTSequence"), gobjDCCRecord->EPSReferenceNumber);
    EXPECT_FALSE(Field(record, "EFTSequence").empty());
    EXPECT_EQ(m_State, Finalising);
    EXPECT_FALSE(Popup().Visible());
    EXPECT_EQ(Prompts(), std::vector<std::string>{});
}

TEST_F(frmSpainPopupPluginTest, SwipedPurchaseSendsTheTracksAndKeepsThemInTheRecord) {
    const std::string track1 = "B4512345678901234^PEREZ/ANA^2812101";
    const std::string track2 = "4512345678901234=2812101";
    Popup().Show();
    Script({Call("swipe and close", [&] {
        forms::act::Type(Popup().cmdok, "%" + track1 + "?;" + track2 + "?");
        forms::ThreadQueue::Current().PumpUntil([] { return m_State == Finalising; }, "the plug-in's answer");
        forms::act::Click(Popup().cmdok);
    })});
    vb::ObjectRef record = NewRecord();
    EXPECT_TRUE(CallEntry("Automatic", Money(30), record));
    EXPECT_EQ(gCardReadState, DataRead);
    ASSERT_EQ(host_.Arrivals().size(), 1u);
    EXPECT_EQ(gobjDCCRecord->Field1, track1);
    EXPECT_EQ(gobjDCCRecord->Field2, track2);
    // The raw tracks reach the caller as Pan and Expiry, as the refund flow reads them back.
    EXPECT_EQ(Field(record, "Pan"), track1);
    EXPECT_EQ(Field(record, "Expiry"), track2);
    EXPECT_EQ(Prompts(), std::vector<std::string>{});
}

TEST_F(frmSpainPopupPluginTest, HostRefusalsAreShownAsRefused) {
    const struct {
        const char* code;
        const char* shown;
    } rows[] = {{"190", "190  DENEGADA POR EL EMISOR"}};
    std::size_t requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        peers::vivored::Step step;
        step.reply.code = row.code;
        host_.Script('A', {step});
        Popup().Show();
        gstrMotsValue = "False";
        ScriptKeyedSale(std::string("code \"") + row.code + "\"");
        vb::ObjectRef record = NewRecord();
        EXPECT_FALSE(CallEntry("Automatic", Money(30), record));
        EXPECT_FALSE(m_DidItWork);
        EXPECT_EQ(Popup().lblCompletionCodeDesc.Caption(), row.shown);
        EXPECT_EQ(m_State, Finalising);
        ASSERT_TRUE(host_.WaitIdle());
        requests += 1;
        EXPECT_EQ(host_.Arrivals().size(), requests) << "no void follows a refusal";
        EXPECT_TRUE(ReadPendingApprovals(SpainApprovalsName()).empty()) << "nothing is kept for a void at the start";
    }
}

TEST_F(frmSpainPopupPluginTest, RefusedConversionIsReportedToTheHost) {
    peers::vivored::Step offer;
    offer.reply.tags = {{"03", "3000001234"}, {"02", "98765"}, {"04", "826"}, {"05", "GBP"}, {"06", "\xA3"}};
    host_.Script('A', {offer});
    Popup().Show();
    // The customer refuses the offer ("&No"); the report's answer ends the
    // popup in Finalising and the operator closes it.
    Script({Click("frmSpainPopup.cmdNew"), Type("frmSpainPopup.txtPAN", "4512345678901234"),
            Type("frmSpainPopup.txtExpiry", "1228"), Click("frmSpainPopup.cmdok"),
            Call("refuse the offer", [this] {
                auto& queue = forms::ThreadQueue::Current();
                queue.PumpUntil([] { return m_State != authorising; }, "the offer");
                EXPECT_EQ(m_State, Dcc);
                EXPECT_EQ(Popup().lblCustCurrAlphaNumCode.Caption(), "GBP");
                forms::act::Click(Popup().cmdCancel);
                queue.PumpUntil([] { return m_State == Finalising; }, "the report's answer");
                forms::act::Click(Popup().cmdok);
            })});
    vb::ObjectRef record = NewRecord();
    EXPECT_TRUE(CallEntry("Automatic", Money(30), record));
    ASSERT_TRUE(host_.WaitIdle());
    const auto arrivals = host_.Arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    const std::string& report = arrivals[1].bytes;
    EXPECT_NE(report.find("1B"), std::string::npos) << "the refused conversion goes to the host";
    EXPECT_EQ(report.substr(323, 6), gobjDCCRecord->EPSReferenceNumber) << "the sale's EPS number";
    EXPECT_EQ(gobjDCCRecord->ConversionRate, "0");
    EXPECT_EQ(gobjDCCRecord->CustCurrNumericCode, "0");
    EXPECT_TRUE(m_DidItWork);
}

// The answers of the card host a sale of 30.00 can meet on the wire, through
// the real plug-in: only a whole approval of this request posts; every other
// answer leaves the tender unpaid, names itself in a box and a log line, and
// leaves exactly one void (at the host or waiting in the resend table) where
// the host may have approved. No file keeps the card.
TEST_F(frmSpainPopupPluginTest, EveryAnswerOfTheHostIsJudgedByTheApprovalRule) {
    using peers::vivored::Behaviour;
    using peers::vivored::Doing;
    using peers::vivored::Step;
    auto answer = [](const char* code) {
        Step step;
        step.reply.code = code;
        return step;
    };
    auto raw = [](std::string bytes) {
        Step step = Doing(Behaviour::Garbled);
        step.raw = std::move(bytes);
        return step;
    };
    auto cut = [](std::size_t at) {
        Step step = Doing(Behaviour::Short);
        step.cut = at;
        return step;
    };
    Step tip = answer("000");
    tip.reply.tags = {{"08", "000000000500"}};
    Step noApprovalCode = answer("000");
    noApprovalCode.reply.reference = std::string(16, ' ');
    struct Row {
        const char* id;
        Step step;
        bool approved;
        const char* shown;  // in the box: the code as the plug-in gives it
        std::size_t voids;
        bool silent = false;
        // The offline check's answer once the host gave none ("" when it is
        // not asked).
        const char* offline = "";
    };
    const Row rows[] = {
        {"approval", answer("000"), true, "", 0},
        {"approval-with-notice", answer("020"), true, "", 0},
        {"declined-by-the-issuer", answer("190"), false, "code \"190\"", 0},
        {"declined-numbered-200", answer("200"), false, "code \"200\"", 0},
        {"declined-numbered-500", answer("500"), false, "code \"500\"", 0},
        {"code-with-a-leading-blank", answer(" 00"), false, "code \" 00\"", 0},
        {"code-with-a-trailing-blank", answer("00 "), false, "code \"00 \"", 0},
        {"garbage", raw(std::string(200, '#')), false, "code \"501\"", 1, false, "526"},
        {"foreign-answer", raw(std::string("PE0113") + std::string(22, '9') + "000" + std::string(139, ' ') + "0000"),
         false, "code \"501\"", 1, false, "526"},
        {"cut-after-40-bytes", cut(40), false, "code \"501\"", 1, false, "526"},
        {"tags-cut-short", [&] {
             Step s = cut(180);
             s.reply.tags = {{"02", "98765"}, {"10", "2"}};
             return s;
         }(), false, "code \"501\"", 1, false, "526"},
        {"another-amount", tip, false, "where 30.00 was asked", 1},
        {"no-approval-code", noApprovalCode, false, "carries no approval code", 1},
        {"host-closes-without-answering", Doing(Behaviour::AcceptClose), false, "code \"501\"", 1, false, "526"},
        {"host-silent", Doing(Behaviour::Silent), false, "code \"501\"", 1, true, "526"},
        // Within the floor the plug-in approves offline what the host left
        // unanswered, and still voids the request the host may have taken.
        {"host-silent-approved-offline", Doing(Behaviour::Silent), true, "", 1, true, "500"},
    };
    // The voids the host received or that wait in the resend table, each
    // counted once by its own operation number: a queued void that the
    // plug-in's resend thread has since delivered is both.
    const auto voidsSoFar = [this] {
        std::set<std::string> voids;
        for (const auto& a : host_.Arrivals()) {
            if (a.bytes.size() >= 28 && a.bytes.compare(4, 2, "15") == 0) voids.insert(a.bytes.substr(22, 6));
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
            if (!entry.path().filename().string().starts_with("REENVIOSPE")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::size_t at = 0; at + 5 + 396 <= text.size(); at += 5 + 396) {
                if (text.compare(at + 9, 2, "15") == 0) voids.insert(text.substr(at + 5 + 22, 6));
            }
        }
        return voids.size();
    };
    std::size_t voids = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove_all(root() / "zuvirav");
        if (*row.offline) {
            std::filesystem::create_directories(root() / "zuvirav");
            std::ofstream(root() / "zuvirav" / "script") << row.offline << "\n";
        }
        host_.Script('A', {row.step});
        forms::transcript::Clear();
        Popup().Show();
        gstrMotsValue = "False";
        const std::size_t arrivals = host_.Arrivals().size();
        std::thread clock;
        if (row.silent) {
            // The host's time runs out once the request has come.
            clock = std::thread([this, arrivals] {
                if (host_.WaitArrivals(arrivals + 1)) forms::clock::Advance(60000);
            });
        }
        std::vector<forms::Step> steps = {Click("frmSpainPopup.cmdNew"), Type("frmSpainPopup.txtPAN", "4512345678901234"),
                                                Type("frmSpainPopup.txtExpiry", "1228"), Click("frmSpainPopup.cmdok")};
        if (!row.approved) steps.push_back(Answer(forms::vbOK, row.shown));
        steps.push_back(Call("close the result", [this] {
            forms::ThreadQueue::Current().PumpUntil([] { return m_State == Finalising; }, "the plug-in's answer");
            forms::act::Click(Popup().cmdok);
        }));
        Script(steps);
        vb::ObjectRef record = NewRecord();
        const bool approved = CallEntry("Automatic", Money(30), record);
        if (clock.joinable()) clock.join();
        EXPECT_EQ(approved, row.approved);
        EXPECT_EQ(m_DidItWork, row.approved);
        EXPECT_EQ(Field(record, "Result"), "5");
        ASSERT_TRUE(host_.WaitIdle());
        voids += row.voids;
        EXPECT_EQ(voidsSoFar(), voids) << "one void where the host may have approved";
        const auto kept = ReadPendingApprovals(SpainApprovalsName());
        EXPECT_EQ(kept.size(), row.approved ? 1u : 0u) << "only a taken approval waits for its sale";
        for (const PendingApproval& a : kept) RemovePendingApproval(SpainApprovalsName(), a.authCode, a.sequence, "");
        const auto prompts = Prompts();
        if (row.approved) {
            EXPECT_EQ(prompts, std::vector<std::string>{});
        } else {
            ASSERT_EQ(prompts.size(), 1u);
            EXPECT_NE(prompts[0].find("does not approve this sale"), std::string::npos) << prompts[0];
            bool logged = false;
            for (const std::string& line : LogLines()) logged = logged || line.find("Approval refused: card host") != std::string::npos;
            EXPECT_TRUE(logged) << "the add-in's log has a line";
        }
        // An offline approval's report waits in the resend table with its card.
        const std::vector<std::string> waiting =
            std::string(row.offline) == "500" ? std::vector<std::string>{"REENVIOSPE.DAT"} : std::vector<std::string>{};
        EXPECT_EQ(FilesHolding(root(), {"4512345678901234"}, waiting), std::vector<std::string>{})
            << "card data left in the root";
    }
}

} // namespace
} // namespace vx::eft::testing
