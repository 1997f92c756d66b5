// frmICVerifyConfigurationTest.cpp - the ICVerify configuration window
// played by the scripted operator on an ICVerify till with the simulated
// pad: opening, the folder checks, OK's storing order (node, till folder,
// receipt template), the script step and the console's status bar.
#include "eft/us/frmICVerifyConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "eft/data/modReceiptTemplate.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/us/clsICVerifyConfig.h"
#include "eft/us/clsICVerifyExch.h"
#include "eft/us/tests/SigCapTest.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using namespace forms::step;

constexpr const char* kOK = "frmICVerifyConfiguration.cmdOk";
constexpr const char* kCancel = "frmICVerifyConfiguration.cmdCancel";
constexpr const char* kPath = "frmICVerifyConfiguration.txtPath";
// The closing backslash matters: the tests compare whole strings, and the window adds it when a
// typed path such as "C:\ICV" loses the focus.
constexpr const char* kTillFolder = "C:\\ICV\\";
// Written without a closing backslash, so that a save has to add one: the OK test types
// "D:\Requests" and expects "D:\Requests\" in both the node and the registry.
constexpr const char* kOtherFolder = "D:\\Requests";
constexpr const char* kSelectNode = "SELECT Options FROM VxEFT_ProjectConfiguration WHERE ProviderID = 0";
constexpr const char* kUpdated = "XML receipt has been updated. Please configure it in ZIVA";

// Puts the till's settings and folders in place before the host and the add-in start, so that
// start-up already finds them. The pad is added by the fixture below.
class ICVerifyTillTest : public HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        Set("ProgramActivate", "9");
        Set(kICVerifyRequestDirValue, kTillFolder);
        // Both folders must exist on the disk behind the mapped Windows paths, because OK refuses
        // a folder it cannot find.
        for (const char* folder : {kTillFolder, kOtherFolder})
            std::filesystem::create_directories(files::MapPath(folder).host);
        StartHost();
        ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    }
    // The window is released first, then the exchange and the record it works on, and the host
    // goes last. Left in place, these globals would carry one test's values into the next.
    void TearDown() override {
        forms::ReleaseDefaultInstance<frmICVerifyConfiguration>();
        gobjICVerifyExch = nullptr;
        gobjICVerifyConfig = nullptr;
        HostSaleTest::TearDown();
    }
};

class frmICVerifyConfigurationTest : public OnPadTill<ICVerifyTillTest> {
protected:
    void SetUp() override {
        OnPadTill<ICVerifyTillTest>::SetUp();
        if (HasFatalFailure()) return;
        // The receipts folder comes from the host's own registry key, so the test looks at the
        // same file the window is to replace.
        const std::optional<std::string> receipts =
            host::ReadHostValue(std::string(kHostRootZiva) + "\\Manager\\Path", "Receipts");
        ASSERT_TRUE(receipts.has_value());
        installed_ = files::MapPath(*receipts).host / kICVerifyReceiptName;
        // Every test starts with this marker as the installed template. If the text is still there
        // afterwards, OK did not reach the template step.
        std::ofstream(installed_, std::ios::binary | std::ios::trunc) << "<Receipt/>";
        // Taken before any window opens. The tests that refuse or cancel compare the table with
        // this copy to show that no node was written.
        storedNode_ = Rows(kSelectNode);
    }
    static frmICVerifyConfiguration& Window() { return forms::DefaultInstance<frmICVerifyConfiguration>(); }
    // Valid once InitialiseObject has filled the global; the cast itself checks nothing.
    static clsICVerifyExch& Exch() { return static_cast<clsICVerifyExch&>(*gobjICVerifyExch.Get()); }
    // Shows the window modally, as the console's menu does, while the
    // operator plays `steps`.
    void Play(std::vector<forms::Step> steps) {
        // The steps are queued first because a modal Show does not return until the window closes.
        // Each list must therefore end in a step that closes it, Cancel or an OK that succeeds.
        Script(std::move(steps));
        Window().Show(forms::vbModal);
    }
    static std::string TillFolder() {
        return host::ReadHostValue("SOFTWARE\\Zarezuzedu\\Vx Tender", kICVerifyRequestDirValue).value_or("<none>");
    }
    // A missing file also reads as an empty string, so a test that expects no file has to ask for
    // its existence instead.
    std::string Installed() const {
        std::ifstream in(installed_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Sets the text directly, without moving the focus. A test that needs the path box to lose the
    // focus clicks into it first and onto another control afterwards. The text is copied into the
    // step, which runs later.
    static forms::Step TypePath(const std::string& text) {
        return Call("path " + text, [text] { Window().txtPath.Text(text); });
    }
    // Builds the whole expected document, so an added, dropped or reordered element fails the
    // comparison. The path goes in as given, closing backslash included; the merchant stays empty
    // and the time-out 0, since the window sets neither.
    static std::string Node(const std::string& path, bool split, bool script) {
        const auto b = [](bool v) { return v ? "True" : "False"; };
        return "<Configuration><ICVerify><MerchantID/><Path>" + path +
               "</Path><TimeOut>0</TimeOut><IndividualDirectory>" + b(split) +
               "</IndividualDirectory><xmlORLScriptInstalled>" + b(script) +
               "</xmlORLScriptInstalled></ICVerify></Configuration>";
    }
    std::filesystem::path installed_;
    std::vector<std::vector<std::string>> storedNode_;
};

TEST_F(frmICVerifyConfigurationTest, OpeningShowsTheTillFolderTheSwitchAndTheScriptChoice) {
    Exch().IndividualDirectory = true;
    Exch().ORLScriptInstalled = true;
    // A value unlike the till's folder, so that a match after opening proves the exchange was
    // overwritten from the registry.
    Exch().Path = "E:\\Stale\\";
    // The check box serves two ends here: it shows and hides the merchant message, and clicking it
    // takes the focus from the path box. That is what turns "C:\ICV" into "C:\ICV\", while three
    // blanks are left as they are.
    Play({Call("opened",
               [] {
                   frmICVerifyConfiguration& w = Window();
                   EXPECT_EQ(w.Caption(), "ICVerify Configuration");
                   EXPECT_EQ(w.txtPath.Text(), kTillFolder);
                   EXPECT_EQ(Exch().Path, kTillFolder) << "the exchange takes the till's folder";
                   EXPECT_EQ(w.chkIndividualDirectory.Value(), 1);
                   EXPECT_TRUE(w.lblMerchantMessage.Visible());
                   EXPECT_EQ(w.tabConfiguration.Tab(), 0);
                   ASSERT_EQ(w.cmbScript.ListCount(), 3);
                   EXPECT_EQ(w.cmbScript.ListIndex(), 1) << "our script answers on the pad";
               }),
          Click("frmICVerifyConfiguration.chkIndividualDirectory"),
          Call("unticked", [] { EXPECT_FALSE(Window().lblMerchantMessage.Visible()); }),
          Click("frmICVerifyConfiguration.chkIndividualDirectory"),
          Call("ticked", [] { EXPECT_TRUE(Window().lblMerchantMessage.Visible()); }), Click(kPath), TypePath("C:\\ICV"),
          Click("frmICVerifyConfiguration.chkIndividualDirectory"),
          Call("left", [] { EXPECT_EQ(Window().txtPath.Text(), "C:\\ICV\\"); }), Click(kPath), TypePath("   "),
          Click("frmICVerifyConfiguration.chkIndividualDirectory"),
          Call("blanks stay", [] { EXPECT_EQ(Window().txtPath.Text(), "   "); }), Click(kCancel)});
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_EQ(Rows(kSelectNode), storedNode_);
    EXPECT_EQ(Installed(), "<Receipt/>");
}

TEST_F(frmICVerifyConfigurationTest, OkRefusesAMissingFolderAndStoresNothing) {
    // Three blanks count as no path and get the same message as an empty box; the missing folder
    // has its own.
    const std::pair<const char*, const char*> rows[] = {
        {"", "Please specify path to request directory"},
        {"   ", "Please specify path to request directory"},
        {"C:\\Nowhere\\", "Cannot find the specified folder"},
    };
    for (const auto& [path, message] : rows) {
        SCOPED_TRACE(path);
        Play({TypePath(path), Click(kOK), Answer(forms::vbOK, message), Call("refused", [] {
                  forms::Control* active = Window().ActiveControl();
                  ASSERT_NE(active, nullptr);
                  EXPECT_EQ(active->Name(), "txtPath");
              }),
              Click(kCancel)});
        // Checked after each row, so a write shows up under the row that caused it.
        EXPECT_EQ(Rows(kSelectNode), storedNode_);
        EXPECT_EQ(TillFolder(), kTillFolder);
    }
    // The path is refused before any pad step, in all three rows.
    EXPECT_TRUE(pad_->Frames().empty());
}

TEST_F(frmICVerifyConfigurationTest, OkStoresTheNodeTheFolderAndTheTemplateAndRebuildsTheStatusBar) {
    const std::string source = ReadTemplateSource(kICVerifyReceiptDummyName);
    ASSERT_NE(source.find("SessionVariable1"), std::string::npos) << "the add-in's set-up left the source";
    std::string resolved = source;
    // The search restarts at the beginning each time and still ends, because the replacement has a
    // dot after "Session" and so does not contain the name looked for. 16 is the length of
    // "SessionVariable1".
    for (std::size_t at; (at = resolved.find("SessionVariable1")) != std::string::npos;)
        resolved.replace(at, 16, "Session.Variable" + std::to_string(kPadSessionVariable));

    // This reference keeps the form alive while the plain pointer below is in use.
    const vb::ObjectRef console = ConsoleForm("frmMain");
    // The console's main window, reached by its control names.
    auto* main = dynamic_cast<forms::Form*>(console.Get());
    ASSERT_NE(main, nullptr);
    // One click ticks the switch, which starts unticked, and takes the focus from the path box.
    // The box about the receipt is answered before the window closes.
    Play({Click(kPath), TypePath(kOtherFolder), Click("frmICVerifyConfiguration.chkIndividualDirectory"), Click(kOK),
          Answer(forms::vbOK, kUpdated)});
    EXPECT_FALSE(Window().IsLoaded()) << forms::transcript::Text();
    EXPECT_EQ(Rows(kSelectNode), (std::vector<std::vector<std::string>>{{Node("D:\\Requests\\", true, false)}}));
    EXPECT_EQ(TillFolder(), "D:\\Requests\\");
    // The installed file must equal the source with its placeholder resolved, so the marker text
    // is gone.
    EXPECT_EQ(Installed(), resolved);
    EXPECT_TRUE(pad_->Frames().empty()) << "no pad step for a script not in use";
    forms::Control* directories = main->FindControl("mnuICVerify", 2);
    ASSERT_NE(directories, nullptr);
    EXPECT_TRUE(directories->Visible()) << "the console shows the merchant directories";
    EXPECT_TRUE(Exch().IndividualDirectory);
}

TEST_F(frmICVerifyConfigurationTest, ScriptStepAndTemplateFailuresStopTheSaveWhereTheyHappen) {
    // The script marked installed while the pad runs another: nothing stored.
    Exch().ORLScriptInstalled = true;
    // The pad's OWNER is changed once the window is open: the check made on opening still meets
    // our script, and the one made by OK meets the other. The choice then falls back to the last
    // entry.
    Play({Call("another script", [this] {
              pad_->SetTextVariable("OWNER", "OTHER");
              Window().cmbScript.ListIndex(0);
          }),
          Click(kOK), Answer(forms::vbOK, "Could not verify ORL script source"),
          Call("falls back", [] { EXPECT_EQ(Window().cmbScript.ListIndex(), 2); }), Click(kCancel)});
    EXPECT_EQ(Rows(kSelectNode), storedNode_);
    EXPECT_EQ(Installed(), "<Receipt/>");

    // Installed on the pad, but the host has no installed template: the node
    // and the folder are stored, the window stays open.
    pad_->SetTextVariable("OWNER", kPadScriptOwner);
    // Without this file the template step fails with Visual Basic's error 53, file not found,
    // after the node and the folder have been stored.
    std::filesystem::remove(installed_);
    // Frames from the first half are already on the pad, so the download is looked for from this
    // point on.
    const std::size_t before = pad_->Frames().size();
    Play({Call("install", [] { Window().cmbScript.ListIndex(0); }), Click(kOK), Answer(forms::vbOK, "Error No : 53"),
          Call("still open", [] { EXPECT_TRUE(Window().IsLoaded()); }), Click(kCancel)});
    EXPECT_EQ(Rows(kSelectNode), (std::vector<std::vector<std::string>>{{Node(kTillFolder, false, true)}}));
    EXPECT_EQ(TillFolder(), kTillFolder);
    EXPECT_FALSE(std::filesystem::exists(installed_)) << "the installed file is never created";
    EXPECT_TRUE(PadScriptDownloadedSince(*pad_, before)) << "the script went to the pad";
}

} // namespace
} // namespace vx::eft::testing
