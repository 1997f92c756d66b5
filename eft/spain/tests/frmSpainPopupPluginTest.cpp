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
#include "peers/vivored/VivoredServer.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/registry/RegistryValues.h"
#include "vove/VoveModule.h"

#include <filesystem>
#include <fstream>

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
    void ScriptKeyedSale() {
        Script({Click("frmSpainPopup.cmdNew"), Type("frmSpainPopup.txtPAN", "4512345678901234"),
                Type("frmSpainPopup.txtExpiry", "1228"), Click("frmSpainPopup.cmdok"),
                Call("close the result", [this] {
                    forms::ThreadQueue::Current().PumpUntil([] { return m_State != authorising; },
                                                            "the plug-in's answer");
                    forms::act::Click(Popup().cmdok);
                })});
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

TEST_F(frmSpainPopupPluginTest, HostRefusalsAndTheWarnedApprovalAreShownAsRefused) {
    const struct {
        const char* code;
        const char* shown;
    } rows[] = {{"190", "190  DENEGADA POR EL EMISOR"}, {"020", "020  AUTORIZADA CON AVISO"}};
    std::size_t requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        peers::vivored::Step step;
        step.reply.code = row.code;
        host_.Script('A', {step});
        Popup().Show();
        gstrMotsValue = "False";
        ScriptKeyedSale();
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

} // namespace
} // namespace vx::eft::testing
