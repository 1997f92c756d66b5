// frmPellamConfigurationTest.cpp - the web service's settings window shown
// modally and played by the scripted operator: what it loads, its twelve
// checks in order with their focus, the XML version it asks for last, and
// the thirteen registry values it writes.
#include "eft/uk_screen/frmPellamConfiguration.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/testing/EftTest.h"
#include "host/HostRegistry.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;

// These tests start from a complete set of settings in memory, spoil or change a few, and then
// show the window with a list of operator steps. Loading copies the settings into the controls. OK
// checks the controls, copies them back to the settings, asks for the XML version and only then
// writes the registry. The tests therefore look at three places: the controls while the window is
// open, the global settings and the registry. Since Show is modal, checks on the open window must
// run as steps inside the script.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

class frmPellamConfigurationTest : public EftTest {
protected:
    // Every setting gets a valid value, so a test that blanks one of them meets that field's check
    // and no other.
    void SetUp() override {
        EftTest::SetUp();
        // The error box writes its lines to the add-in's log.
        gobjLog = vb::MakeObject<clsLog>();
        host::WriteHostValue(kAddInKey, "ProgramActivate", "12");
        LocalSettings& s = gLocalSettings;
        s.gstrPellamWebAddres = "urn:pellam";
        s.gstrPellamHost = "web.example";
        s.gstrPellamMerchantData = "A&B";
        // The blanks around the number are deliberate: they must survive both the load and the
        // save, which shows that the value is not trimmed.
        s.gstrPellamWebAccountID = " 77 ";
        // The terminal's account differs from the web service's, so a mix-up of the two would show
        // in the account box or in the registry.
        s.gstrPellamAccountID = "terminal-7";
        s.gstrPellamGUID = "G-1";
        s.gstrPellamRefundPw = "refund pw";
        s.gstrPellamAccountNo = "9001";
        s.gstrPellamSettings = "0";
        s.gstrXMLVersion = "1";
        s.gstrPellamLiveAuthorize = "https://live/authorize";
        s.gstrPellamLiveConfirm = "https://live/confirm";
        s.gstrPellamTestAuthorize = "https://test/authorize";
        s.gstrPellamTestConfirm = "https://test/confirm";
    }

    // Shows the window modally with `steps` played; the steps end it.
    void Show(std::vector<forms::Step> steps) {
        // The steps are queued first because a modal Show returns only when the window has closed.
        // A list that does not end by closing it would leave the test waiting.
        Script(std::move(steps));
        form_.Show(forms::vbModal);
    }
    // The result is empty when the value does not exist, which keeps "never written" apart from
    // "written as an empty string".
    static std::optional<std::string> Stored(const char* name) { return host::ReadHostValue(kAddInKey, name); }

    frmPellamConfiguration form_;
};

TEST_F(frmPellamConfigurationTest, LoadSelectsTheEnvironmentAndVersion) {
    // The stored environment is the index of the option button, 0 for test and 1 for live, and the
    // stored version is the list index. Version "1" thus selects the second entry, and a blank
    // leaves the list at -1.
    struct Row {
        const char* id;
        const char* settings;
        const char* version;
        bool test, live;
        int listIndex;
    } const rows[] = {
        {"live, version 2", "1", "1", false, true, 1},
        {"test, version 1", "0", "0", true, false, 0},
        {"blank selects neither", " ", "", false, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The settings are changed before Show, because loading the window is what copies them
        // into the controls.
        gLocalSettings.gstrPellamSettings = row.settings;
        gLocalSettings.gstrXMLVersion = row.version;
        Show({Call("the loaded window",
                   [&] {
                       EXPECT_EQ(form_.Caption(), "Customer Not Present Configuration");
                       EXPECT_EQ(form_.optSettings[0].Value(), row.test);
                       EXPECT_EQ(form_.optSettings[1].Value(), row.live);
                       EXPECT_EQ(form_.cmbXMLVersion.ListIndex(), row.listIndex);
                       EXPECT_EQ(form_.txtAccountId.Text(), " 77 ") << "the web service's account";
                       EXPECT_EQ(form_.txtRefundPw.PasswordChar(), "*");
                       EXPECT_EQ(form_.tabConfiguration.Tab(), 0);
                   }),
              Click("frmPellamConfiguration.cmdCancel")});
    }
}

TEST_F(frmPellamConfigurationTest, EnvironmentThatIsNoNumberFailsTheLoadAndTheWindowStays) {
    // The environment must convert to a number to pick an option button, and this word does not.
    gLocalSettings.gstrPellamSettings = "live";
    // The error box opens during the load, so its reply has to come before the step that looks at
    // the window.
    Show({Answer(forms::vbOK, "Type mismatch"),
          Call("the fields filled so far",
               [&] {
                   // The texts are filled before the environment is converted and the version
                   // after it. So the last address is present, while the list still stands at -1
                   // although the setting is "1".
                   EXPECT_EQ(form_.txtTestConfirm.Text(), "https://test/confirm");
                   EXPECT_EQ(form_.cmbXMLVersion.ListIndex(), -1);
               }),
          Click("frmPellamConfiguration.cmdCancel")});
}

TEST_F(frmPellamConfigurationTest, EachCheckInTurnNamesItsFieldAndStoresNothing) {
    // The member pointer lets one loop blank a different setting in each row. The rows stand in
    // the order in which the checks are listed for the form.
    struct Row {
        const char* id;
        std::string LocalSettings::*blank;
        const char* message;
        const char* focus;
    } const rows[] = {
        {"web address", &LocalSettings::gstrPellamWebAddres, "Please Specify Selvane Web Address", "txtWebAdd"},
        {"host", &LocalSettings::gstrPellamHost, "Please Specify Host Url", "txtHost"},
        {"account id", &LocalSettings::gstrPellamWebAccountID, "Please Specify Account ID required by Web Service",
         "txtAccountId"},
        {"merchant data", &LocalSettings::gstrPellamMerchantData,
         "Please specify Merchant Data required for Web Service", "txtMerchantData"},
        {"GUID", &LocalSettings::gstrPellamGUID, "Please specify GUID required by Web Service", "txtGUID"},
        {"refund password", &LocalSettings::gstrPellamRefundPw,
         "Please specify Refund Password required by Web Service", "txtRefundPw"},
        {"account number", &LocalSettings::gstrPellamAccountNo, "Please Specify Account No required by Web Service",
         "txtAccountNo"},
        {"environment", &LocalSettings::gstrPellamSettings, "Please Specify Whether Test or Live Environment", "cmdok"},
        {"live authorise", &LocalSettings::gstrPellamLiveAuthorize, "Please Specify Live Authorize Url",
         "txtLiveAuthorize"},
        {"live confirm", &LocalSettings::gstrPellamLiveConfirm, "Please Specify Live Confirm Url", "txtLiveConfirm"},
        {"test authorise", &LocalSettings::gstrPellamTestAuthorize, "Please Specify Test Authorize Url",
         "txtTestAuthorize"},
        {"test confirm", &LocalSettings::gstrPellamTestConfirm, "Please Specify Test Confirm Url", "txtTestConfirm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The value is put back at the end of the row, so that just one field is blank at a time
        // and an earlier check cannot answer for a later one.
        const std::string kept = gLocalSettings.*row.blank;
        // Blanks only count as empty; the version is left unchosen too, so
        // each check is seen to come before that one.
        gLocalSettings.*row.blank = "   ";
        gLocalSettings.gstrXMLVersion = "";
        Show({Click("frmPellamConfiguration.cmdok"), Answer(forms::vbOK, row.message),
              Call("the focus",
                   [&] {
                       // A failed assertion leaves only this lambda, so the Cancel step still
                       // plays and the modal window closes.
                       ASSERT_TRUE(form_.ActiveControl());
                       // The environment has no text box to go to, so in that row the focus is
                       // still on the OK button just clicked.
                       EXPECT_EQ(form_.ActiveControl()->Name(), row.focus);
                   }),
              Click("frmPellamConfiguration.cmdCancel")});
        gLocalSettings.*row.blank = kept;
        // SetUp fills the setting in memory only, so this registry value exists only if OK got as
        // far as writing.
        EXPECT_FALSE(Stored("PellamGUID")) << "nothing written";
    }
}

// The version is asked for after the other fields have been copied to memory and before the
// registry is written, so stopping there leaves the two different.
TEST_F(frmPellamConfigurationTest, UnchosenVersionKeepsTheChangesInMemoryOnly) {
    gLocalSettings.gstrXMLVersion = "";
    // The setting starts empty, so G-2 can only have come from the text box.
    gLocalSettings.gstrPellamGUID = "";
    Show({Type("frmPellamConfiguration.txtGUID", "G-2"), Click("frmPellamConfiguration.cmdok"),
          Answer(forms::vbOK, "Please Select Selvane's XML Version"),
          Call("the focus", [&] { EXPECT_EQ(form_.ActiveControl(), &form_.cmbXMLVersion); }),
          Click("frmPellamConfiguration.cmdCancel")});
    // Cancel does not undo the copy: the new value stays in the settings after the window has
    // closed.
    EXPECT_EQ(gLocalSettings.gstrPellamGUID, "G-2");
    EXPECT_FALSE(Stored("PellamGUID"));
}

TEST_F(frmPellamConfigurationTest, CompleteFormWritesTheThirteenValuesAndCloses) {
    // The form starts on live and version "0", the opposite of what is then chosen, so the stored
    // "0" and "1" must come from the operator's choices.
    gLocalSettings.gstrPellamSettings = "1";
    gLocalSettings.gstrXMLVersion = "0";
    Show({Click("frmPellamConfiguration.optSettings(0)"), forms::step::Choose("frmPellamConfiguration.cmbXMLVersion", 1),
          Click("frmPellamConfiguration.cmdok")});
    // The script has no Cancel step, so the window was closed by OK itself.
    EXPECT_FALSE(form_.IsLoaded());
    // Environment and version are stored as indexes, in the form in which the load reads them
    // back, and the account keeps its blanks.
    const std::pair<const char*, const char*> written[] = {
        {"PellamWebAccountID", " 77 "},
        {"PellamGUID", "G-1"},
        {"PellamMerchantData", "A&B"},
        {"PellamWebAddres", "urn:pellam"},
        {"PellamHost", "web.example"},
        {"PellamRefundPw", "refund pw"},
        {"PellamAccountNo", "9001"},
        {"PellamSettings", "0"},
        {"XMLVersion", "1"},
        {"PellamLiveAuthorize", "https://live/authorize"},
        {"PellamLiveConfirm", "https://live/confirm"},
        {"PellamTestAuthorize", "https://test/authorize"},
        {"PellamTestConfirm", "https://test/confirm"},
    };
    for (const auto& [name, value] : written) {
        SCOPED_TRACE(name);
        // The placeholder makes an absent value fail with a readable text and keeps it apart from
        // an empty one.
        EXPECT_EQ(Stored(name).value_or("<missing>"), value);
    }
    EXPECT_FALSE(Stored("PellamAccountID")) << "the card terminal's account is not touched";
    EXPECT_EQ(gLocalSettings.gstrPellamAccountID, "terminal-7");
    // The choice reaches the settings in memory as well as the registry.
    EXPECT_EQ(gLocalSettings.gstrXMLVersion, "1");
}

} // namespace
} // namespace vx::eft::testing
