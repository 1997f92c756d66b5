// frmAUSPopupTest.cpp - the Australian popup made by ProgID and called by
// name as the card authorisation calls it, with the real payment control
// hosted on it; the operator is scripted.
#include "eft/aus/frmAUSPopup.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/Versions.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/Interaction.h"

namespace vx::eft::testing {
namespace {

using namespace vx::forms::step;

class frmAUSPopupTest : public EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        com::AddModuleDirectory(VX_QUILLET_MODULE_DIR);
        ASSERT_EQ(com::RegisterServer(files::kQuilletModule), com::S_OK) << "the control's module does not register";
        gCardAuth.Synchronous = true;
        gCardAuth.PopupModal = true;
    }
    bool CallAutomatic(vb::Currency amount, vb::ObjectRef& record, vb::Currency cash = {}) {
        vb::ObjectRef popup = com::CreateObject(kAUSPopupProgId);
        vb::Variant a(amount), c(cash), r(record);
        return vb::CBool(com::Call(popup, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r),
                                   vb::Variant::ByRef(c)));
    }
    static std::string Field(const vb::ObjectRef& record, const char* name) {
        return vb::CStr(com::Get(record, name));
    }
};

// Each refused manual entry names what is wrong; closing the popup then
// counts as cancelled rather than waiting for a result that cannot come.
TEST_F(frmAUSPopupTest, ManualEntryChecksRefuseEachBadFieldThenCloseCountsAsCancel) {
    struct Row {
        const char* id;
        const char* pan;
        const char* expiry;
        const char* message;
    };
    const Row rows[] = {
        {"empty-pan", "", "0527", "Please Enter The Card Number."},
        {"short-pan", "512345678901", "0527", "Card Number Must Be atleast 13 digits long."},
        {"empty-expiry", "5123456789012346", "", "Please Enter The Card Expiry Date."},
        {"month-13", "5123456789012346", "1305", "Invalid Expiry Date. Month Must Be Between 01 And 12."},
        {"month-00", "5123456789012346", "0012", "Invalid Expiry Date. Month Must Be Between 01 And 12."},
    };
    gstrMotsValue = "True";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Script({Type("frmAUSPopup.txtPAN", row.pan), Type("frmAUSPopup.txtExpiry", row.expiry),
                Click("frmAUSPopup.cmdTransaction"), Answer(forms::vbOK, row.message),
                Close("frmAUSPopup")});
        vb::ObjectRef record(vb::MakeObject<OutRecord>());
        EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(12.5), record));
        EXPECT_EQ(Field(record, "Result"), "-31");
        EXPECT_EQ(Field(record, "Message"), "");
        EXPECT_EQ(WorkingOutRecord().Message, "Cancelled");
        EXPECT_EQ(vb::GetSetting("VxEFT_Australia", "Data", "TxnRef", "none"), "none") << "nothing was sent";
    }
}

// A register setting that is neither manual nor automatic starts nothing and
// does not wait.
TEST_F(frmAUSPopupTest, UnknownModeStartsNothingAndReturnsAtOnce) {
    gstrMotsValue = "";
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(5), record));
    EXPECT_EQ(Field(record, "Result"), "");
}

} // namespace
} // namespace vx::eft::testing
