// CorvaneSettingsTest.cpp - the New Zealand provider's configuration record
// through its dispatch interface, and its POS identification window shown
// modally and played by the scripted operator.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "eft/nz_mpsb/frmCorvaneConfiguration.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/xml/DOMDocument.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;

// Checks the New Zealand provider's settings from three sides: the configuration object called by
// name, the window played by scripted steps, and the add-in's start-up. The window tests begin
// from the global gCorvaneSettings, which SetUp refills, and read what was saved back through
// Stored, so the globals and the host's values are checked separately. Show lends the open form to
// the steps through form_. A save succeeds only when the add-in's key exists, so tests that depend
// on this write a value under it first.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

class CorvaneSettingsTest : public ConnectedDatabaseTest {
protected:
    void SetUp() override {
        ConnectedDatabaseTest::SetUp();
        gobjLog = vb::MakeObject<clsLog>();
        config_ = com::CreateObject("EFT.clsCorvaneConfig");
        ASSERT_TRUE(config_);
        // The window tests build on these texts: "PC" and "0100" are what the window shows when it
        // first loads, and "PC" is what must survive a Cancel.
        gCorvaneSettings = {"PC", "VXPOS", "0100"};
    }
    void TearDown() override {
        // The configuration object is released before the base class takes down the database
        // fixture.
        config_ = {};
        ConnectedDatabaseTest::TearDown();
    }
    // Shows the window modally with `steps` played; the steps end it.
    void Show(std::vector<forms::Step> steps) {
        // The steps are handed over first because the modal Show below returns only once the
        // window has closed. A script without a closing step would leave it waiting.
        Script(std::move(steps));
        frmCorvaneConfiguration form;
        // Steps may use form_ only while the window is up: the form is a local of this method, so
        // the pointer is cleared before it dies.
        form_ = &form;
        form.Show(forms::vbModal);
        form_ = nullptr;
    }
    // An optional keeps a missing value apart from a stored empty text, which would count as
    // present in the EXPECT_FALSE checks.
    static std::optional<std::string> Stored(const char* name) { return host::ReadHostValue(kAddInKey, name); }

    vb::ObjectRef config_;
    frmCorvaneConfiguration* form_ = nullptr;
};

TEST_F(CorvaneSettingsTest, LoadAcceptsEveryStoredForm) {
    // Each entry is a complete SQL literal with its quotes, pasted into the INSERT as it stands;
    // nullptr skips that INSERT.
    const char* const rows[] = {
        nullptr,  // no row for the provider
        "N''",
        "N'<Configuration><Other/></Configuration>'",
        "N'<Configuration><Corvane/></Configuration>'",
        "N'not xml'",
    };
    for (const char* options : rows) {
        SCOPED_TRACE(options ? options : "no row");
        // Emptying the table keeps one case's row from answering for the next.
        Run("DELETE FROM VxEFT_ProjectConfiguration");
        // Provider 1 always has a row, so the "no row" case means a table with only another
        // provider's row, not an empty table.
        Run("INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (1, N'<Configuration/>')");
        if (options) Run(std::string("INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (2, ") +
                         options + ")");
        // Only the result of Load is checked; even text that is not XML must give True.
        EXPECT_TRUE(vb::CBool(com::Call(config_, "Load")));
    }
}

TEST_F(CorvaneSettingsTest, LoadXMLIsOneEmptyCorvaneElement) {
    // The text is parsed rather than compared, so the test fixes the elements and not their
    // spelling or layout.
    const std::string text = vb::CStr(com::Call(config_, "LoadXML"));
    const xml::DocumentPtr document = xml::DOMDocument::Create();
    ASSERT_TRUE(document->loadXML(text)) << text;
    const xml::NodePtr root = document->documentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->nodeName(), "Configuration");
    ASSERT_EQ(root->childNodes()->length(), 1);
    const xml::NodePtr corvane = root->childNodes()->item(0);
    EXPECT_EQ(corvane->nodeName(), "Corvane");
    EXPECT_FALSE(corvane->hasChildNodes());
}

TEST_F(CorvaneSettingsTest, EachEmptyTextIsNamedWithItsFocusAndNothingIsStored) {
    // Creates the key. Without it a write would be refused anyway, and the checks that nothing was
    // stored would pass for the wrong reason.
    host::WriteHostValue(kAddInKey, "ProgramActivate", "10");
    struct Row {
        // A pointer to member lets one loop blank a different field in each row.
        std::string CorvaneSettings::*blank;
        const char* message;
        const char* focus;
    } const rows[] = {
        {&CorvaneSettings::strPOSHardware, "Please specify POS Hardware Type", "txtPOSHardware"},
        {&CorvaneSettings::strPOSSoftwareName, "Please specify POS Software Name", "txtPOSSoftwareName"},
        {&CorvaneSettings::strPOSSoftwareNumber, "Please specify POS Software Number", "txtPOSSoftwareNumber"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // Refilled on each pass so that exactly one text is blank and the message can only be
        // about that one.
        gCorvaneSettings = {"PC", "VXPOS", "0100"};
        // Three spaces rather than an empty text: blanks alone must count as not filled in.
        gCorvaneSettings.*row.blank = "   ";
        Show({Click("frmCorvaneConfiguration.cmdOk"), Answer(forms::vbOK, row.message),
              Call("the focus",
                   [&] {
                       // Looked at after the box is answered and before Cancel, while the window
                       // is still open to have an active control.
                       ASSERT_TRUE(form_->ActiveControl());
                       EXPECT_EQ(form_->ActiveControl()->Name(), row.focus);
                   }),
              Click("frmCorvaneConfiguration.cmdCancel")});
        EXPECT_FALSE(Stored("POSHardware"));
        EXPECT_FALSE(Stored("POSSoftwareNumber"));
    }
}

TEST_F(CorvaneSettingsTest, OkStoresTheTextsWithinTheirLimitsAndTheWindowShowsThemAgain) {
    host::WriteHostValue(kAddInKey, "ProgramActivate", "10");
    Show({Call("the loaded window",
               [&] {
                   EXPECT_EQ(form_->Caption(), "EFTPOS Configuration");
                   EXPECT_EQ(form_->txtPOSHardware.Text(), "PC");
                   EXPECT_EQ(form_->txtPOSSoftwareNumber.Text(), "0100");
                   // The boxes are emptied so that the typed characters alone decide where the
                   // limits cut.
                   form_->txtPOSHardware.Text("");
                   form_->txtPOSSoftwareName.Text("");
                   form_->txtPOSSoftwareNumber.Text("");
               }),
          Type("frmCorvaneConfiguration.txtPOSHardware", "TERMINAL"),
          Type("frmCorvaneConfiguration.txtPOSSoftwareName", "VXTILL99"),
          Type("frmCorvaneConfiguration.txtPOSSoftwareNumber", "20261"),
          Click("frmCorvaneConfiguration.cmdOk")});
    // Each typed text is longer than its box allows: "TERMINAL" and "VXTILL99" are cut to six
    // characters, "20261" to four.
    EXPECT_EQ(Stored("POSHardware"), "TERMIN");
    EXPECT_EQ(Stored("POSSoftwareName"), "VXTILL");
    EXPECT_EQ(Stored("POSSoftwareNumber"), "2026");
    EXPECT_EQ(gLocalSettings.gstrPOSHardware, "TERMIN") << "the add-in's copy follows the save";
    EXPECT_EQ(gLocalSettings.gstrPOSSoftwareNumber, "2026");
    // This Show builds a new form, so the texts must come from the saved settings and not from the
    // controls of the first window.
    Show({Call("the reopened window",
               [&] {
                   EXPECT_EQ(form_->txtPOSHardware.Text(), "TERMIN");
                   EXPECT_EQ(form_->txtPOSSoftwareName.Text(), "VXTILL");
                   EXPECT_EQ(form_->txtPOSSoftwareNumber.Text(), "2026");
               }),
          Click("frmCorvaneConfiguration.cmdCancel")});
}

TEST_F(CorvaneSettingsTest, CancelKeepsTheSettings) {
    host::WriteHostValue(kAddInKey, "ProgramActivate", "10");
    Show({Type("frmCorvaneConfiguration.txtPOSHardware", "X"), Click("frmCorvaneConfiguration.cmdCancel")});
    // The typed X lived only in the text box; neither the global nor the host's value may have
    // taken it.
    EXPECT_EQ(gCorvaneSettings.strPOSHardware, "PC");
    EXPECT_FALSE(Stored("POSHardware"));
}

// Relies on the fixture leaving the add-in's key absent, which is why no host value is written
// first, unlike in the other window tests. The window has to outlive the error box, since the last
// step closes it with Cancel.
TEST_F(CorvaneSettingsTest, RefusedWriteShowsTheErrorBoxAndTheWindowStays) {
    // No add-in key yet: the write is refused (the key is not created).
    Show({Click("frmCorvaneConfiguration.cmdOk"),
          Answer(forms::vbOK, "The setting \"POSHardware\" could not be saved (status 2)"),
          Call("still open", [&] { EXPECT_TRUE(form_->Visible()); }),
          Click("frmCorvaneConfiguration.cmdCancel")});
    EXPECT_FALSE(Stored("POSHardware"));
}

// Start-up needs the host fixture, so these tests do not share the class above or its preset
// settings.
class CorvaneStartupTest : public HostSaleTest {};

TEST_F(CorvaneStartupTest, StartUpFillsTheSettingsAndTheAddInCopyFromOneRead) {
    Set("ProgramActivate", "10");
    // These values are stored before InitialiseObject runs, because start-up is what reads them.
    // "PC1" and "0200" also differ from the texts the window tests preset.
    Set("POSHardware", "PC1");
    Set("POSSoftwareName", "VXPOS");
    Set("POSSoftwareNumber", "0200");
    RecordingNeighbours neighbours;
    ResetStartupState();
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    EXPECT_EQ(gCorvaneSettings.strPOSHardware, "PC1");
    EXPECT_EQ(gCorvaneSettings.strPOSSoftwareName, "VXPOS");
    EXPECT_EQ(gCorvaneSettings.strPOSSoftwareNumber, "0200");
    // The add-in's copy is checked beside gCorvaneSettings, as a start-up that filled only one of
    // the two would leave them disagreeing.
    EXPECT_EQ(gLocalSettings.gstrPOSHardware, "PC1");
    EXPECT_EQ(gLocalSettings.gstrPOSSoftwareNumber, "0200");
}

} // namespace
} // namespace vx::eft::testing
