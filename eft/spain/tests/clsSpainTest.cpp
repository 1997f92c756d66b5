// clsSpainTest.cpp - the end-of-service hook of the Spanish provider as the
// host calls it at the end of its service, on the sample store seeded with
// the add-in's part (its hook list names "EFT.clsSpain" as type 8), with a
// stand-in of the Spanish popup loaded where a case needs one.
#include "eft/spain/clsSpain.h"
#include "eft/spain/frmSpainPopup.h"
#include "eft/spain/tests/RecordingPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "eft/shared/ProviderPopup.h"
#include "eft/session/modSessionChecks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/testing/EftTest.h"
#include "host/PosHost.h"
#include "host/StoreSeed.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

constexpr int kEndOfService = 8;

// A form loaded under the popup's name: its unload is what closes the
// plug-in, so the test counts it.
class SpainPopupStandIn : public forms::Form {
public:
    explicit SpainPopupStandIn(std::string name = kSpainPopupName) : forms::Form(std::move(name)) {}
    forms::Label lblInfo{this, "lblInfo"};
    int unloads = 0;
    bool raiseOnUnload = false;

protected:
    void Form_Unload(int&) override {
        ++unloads;
        if (raiseOnUnload) vb::Raise(5, "frmSpainPopup", "the plug-in does not close");
    }
};

class clsSpainTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        if (HasFatalFailure()) return;
        host::SeedOptions options;
        host::SeedSampleStore(options, host::AddInModuleSetup(options, "7"));
        // The boxes of the set-up's console run are not the hook's.
        forms::transcript::Clear();
        host_ = std::make_unique<host::PosHost>();
        // The POS start starts the add-in, as every run of the host does
        // before its service ends.
        host_->Start();
        ASSERT_EQ(gLocalSettings.gintProgramActivateValue, cActivateSpainVivored);
    }
    void TearDown() override {
        popup_.reset();
        bystander_.reset();
        host_.reset();
        EftTest::TearDown();
    }

    // Loads the stand-in popup and another form the hook must not touch.
    void LoadForms() {
        popup_ = std::make_shared<SpainPopupStandIn>();
        bystander_ = std::make_shared<SpainPopupStandIn>("frmUKPopup");
        popup_->Load();
        bystander_->Load();
        // The process's one Spanish popup, as the start-up keeps it.
        gobjSpainPopup = forms::DispatchOf(*popup_);
    }

    // The host's end of service; the call of the Spanish hook it made.
    host::HookCall EndService() {
        const std::size_t before = host_->Hooks().CallCount();
        host_->EndService();
        for (const host::HookCall& call : host_->Hooks().CallsSince(before)) {
            if (call.progId == kSpainProgId) return call;
        }
        ADD_FAILURE() << "the end of service did not call " << kSpainProgId;
        return {};
    }

    std::unique_ptr<host::PosHost> host_;
    std::shared_ptr<SpainPopupStandIn> popup_;
    std::shared_ptr<SpainPopupStandIn> bystander_;
};

TEST_F(clsSpainTest, EndOfServiceUnloadsTheSpanishPopupOnlyOnAnOnlineSpanishTill) {
    struct Row {
        const char* id;
        std::int32_t provider;
        bool offline;
        std::int32_t transactionType;
        bool unloaded;
    } rows[] = {
        {"spanish-till", cActivateSpainVivored, false, 1, true},
        {"offline-register", cActivateSpainVivored, true, 1, false},
        {"transaction-type-14", cActivateSpainVivored, false, 14, false},
        {"transaction-type-15", cActivateSpainVivored, false, 15, true},
        {"uk-till", cActivateSelvaneFile, false, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        LoadForms();
        gLocalSettings.gintProgramActivateValue = row.provider;
        gflagTerminalOffline = row.offline;
        host_->GetSession()->CurrentTransaction()->SetType(row.transactionType);

        const host::HookCall call = EndService();
        EXPECT_EQ(call.type, kEndOfService);
        EXPECT_TRUE(call.answer);
        EXPECT_EQ(call.error, "");
        EXPECT_EQ(popup_->IsLoaded(), !row.unloaded);
        EXPECT_EQ(popup_->unloads, row.unloaded ? 1 : 0);
        EXPECT_TRUE(bystander_->IsLoaded());
        EXPECT_EQ(bystander_->unloads, 0);
        if (popup_->IsLoaded()) forms::Unload(*popup_);
        forms::Unload(*bystander_);
    }
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(clsSpainTest, WithoutALoadedPopupTheHookUnloadsAndLoadsNothing) {
    bystander_ = std::make_shared<SpainPopupStandIn>("frmUKPopup");
    bystander_->Load();
    const std::size_t loaded = forms::LoadedForms().size();

    const host::HookCall call = EndService();
    EXPECT_TRUE(call.answer);
    EXPECT_EQ(call.error, "");
    EXPECT_EQ(forms::LoadedForms().size(), loaded);
    EXPECT_TRUE(bystander_->IsLoaded());
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(clsSpainTest, RunTimeErrorShowsTheErrorBoxAndAnswersFalse) {
    // A session without a transaction, then a popup whose unload raises.
    Script({forms::step::Answer(forms::vbOK, "91"), forms::step::Answer(forms::vbOK, "the plug-in does not close")});
    EXPECT_FALSE(host_->Hooks().CallProcess(kEndOfService, kSpainProgId, vb::ObjectRef()));
    EXPECT_EQ(host_->Hooks().Calls().back().error, "") << "the hook reports its own error";

    LoadForms();
    popup_->raiseOnUnload = true;
    const host::HookCall call = EndService();
    EXPECT_FALSE(call.answer);
    EXPECT_EQ(call.error, "");
    EXPECT_EQ(popup_->unloads, 1);
    ASSERT_EQ(forms::transcript::Boxes().size(), 2u);
    EXPECT_EQ(forms::transcript::Boxes()[1].title, "Vx EFT");
}

TEST_F(clsSpainTest, EndOfServiceUnloadsTheRealPopupAndThePlugInSessionCloses) {
    testing::ScopedRecordingPlugin recording;
    ASSERT_TRUE(CreatePopup());
    auto* popup = dynamic_cast<frmSpainPopup*>(gobjSpainPopup.Get());
    ASSERT_NE(popup, nullptr);
    popup->Load();
    const vb::ObjectRef control = popup->Plugin1.ComObject();
    auto* plugin = dynamic_cast<testing::RecordingPlugin*>(control.Get());
    ASSERT_NE(plugin, nullptr);

    const host::HookCall call = EndService();
    EXPECT_TRUE(call.answer);
    EXPECT_FALSE(popup->IsLoaded());
    EXPECT_EQ(plugin->Calls(), (std::vector<std::string>{"Open", "Close"}));
    EXPECT_EQ(gobjSpainPopup.Get(), popup) << "the one popup stays for the next tender";

    // The next tender loads it and opens the plug-in again.
    popup->Load();
    EXPECT_EQ(plugin->Calls(), (std::vector<std::string>{"Open", "Close", "Open"}));
    EXPECT_TRUE(forms::transcript::Boxes().empty());
    forms::Unload(*popup);
}

} // namespace
} // namespace vx::eft
