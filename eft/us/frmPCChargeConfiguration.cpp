// frmPCChargeConfiguration.cpp - the PC Charge configuration window and its
// registration (see frmPCChargeConfiguration.h).
#include "eft/us/frmPCChargeConfiguration.h"

#include "eft/EftModule.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/us/USConfigurationShared.h"
#include "eft/us/clsORLSigCap.h"
#include "eft/us/clsPCChargeConfig.h"
#include "eft/us/clsPCChargeExch.h"
#include "platform/forms/Dispatch.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Shows the PC Charge settings held by two shared objects and, on OK, copies the edited values
// back and stores them. Design builds three tab pages and wires the buttons; Form_Load makes the
// pad driver and has LoadSettings fill the boxes and lists. cmdOK_Click runs ValidateSettings,
// fills the exchange and configuration objects, runs the script step, writes the coded user, then
// saves the document that the configuration object builds. The window closes after the last of
// these; a refusal or an error before that leaves it open.
com::ClassInfo Describe() {
    return DescribeForm<frmPCChargeConfiguration>(kPCChargeConfigurationProgId,
                                                  "{5B2E7C90-3A41-4D6F-9E18-C4A07D2B63E5}");
}

// Page numbers count from 0 and match Tabs(3) in Design. ValidateSettings pairs one of them with
// the refused field, so moving a field to another page means changing its RefuseField call too.
constexpr int kCommonTab = 0;
constexpr int kLocalTab = 1;
constexpr int kScriptTab = 2;

// An empty global raises error 91 (object variable not set), which the handlers in Form_Load and
// cmdOK_Click show. The cast is unchecked and relies on the global holding a clsPCChargeExch.
clsPCChargeExch& Exchange() {
    if (!gobjPCChargeExch) vb::Raise(91);
    return static_cast<clsPCChargeExch&>(*gobjPCChargeExch.Get());
}

clsPCChargeConfig& Config() {
    if (!gobjPCChargeConfig) vb::Raise(91);
    return static_cast<clsPCChargeConfig&>(*gobjPCChargeConfig.Get());
}

// Uses the shared encoder when there is one and otherwise makes a temporary one for this call,
// without storing it in the global. Saving the user name thus does not depend on the encoder
// having been set up earlier.
std::string Coded(const std::string& text) {
    return (gobjEncrypt ? gobjEncrypt : vb::MakeObject<clsEncrypt>())->Code(text);
}

} // namespace

VX_EFT_CLASS(Describe);

frmPCChargeConfiguration::frmPCChargeConfiguration() : forms::Form("frmPCChargeConfiguration") {}

frmPCChargeConfiguration::~frmPCChargeConfiguration() = default;

// Built on the first call and reused after that; no method is added to the table here.
const com::MemberTable& frmPCChargeConfiguration::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmPCChargeConfiguration>("frmPCChargeConfiguration").Build();
    return table;
}

void frmPCChargeConfiguration::Design() {
    Caption("PCCharge Configuration");
    Move(0, 0, 6720, 5250);
    tabConfiguration.Move(120, 120, 6255, 4095);
    tabConfiguration.Tabs(3);
    tabConfiguration.TabCaption(kCommonTab, "C&ommon Settings");
    tabConfiguration.TabCaption(kLocalTab, "&Local Settings");
    tabConfiguration.TabCaption(kScriptTab, "&Signature Capture Device");

    lblPath.Caption("Path");
    txtPCChargePath.MaxLength(100);
    fraCreditCard.Caption("Primary Credit Card Processing Company");
    fraDebitCard.Caption("Primary Debit Card Processing Company");
    lblCreditCardCompany.Caption("Name");
    lblDebitCardCompany.Caption("Name");
    lblCCMerchantNo.Caption("Merchant / TID");
    lblDCMerchantNo.Caption("Merchant / TID");
    txtCCMerchantNo1.MaxLength(32);
    txtDCMerchantNo1.MaxLength(50);
    lblUser.Caption("User");
    txtUser.MaxLength(8);
    lblScript.Caption("Signature capture device communication script.");
    constexpr int kDropDownList = 2;
    // Style 2 is the drop-down list, where the user picks but cannot type. ValidateSettings and
    // cmdOK_Click rely on this, as they read ListIndex and not the text.
    for (forms::ComboBox* list : {&cmbCreditCardCompany1, &cmbDebitCardCompany1, &cmbScript})
        list->Style(kDropDownList);

    // Just the frames go on the tab page here; the controls inside them are given to their frame
    // in the loop below, and so follow it onto the page.
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblPath, &txtPCChargePath, &fraCreditCard,
                                                                    &fraDebitCard})
        c->Container(&tabConfiguration, kCommonTab);
    lblPath.Move(240, 600, 1200, 285);
    txtPCChargePath.Move(1560, 560, 4400, 315);
    fraCreditCard.Move(240, 1080, 5760, 1215);
    fraDebitCard.Move(240, 2400, 5760, 1215);
    // The credit and debit groups have the same layout, so one loop places both. The rows hold
    // references to the form's own controls, and a swapped entry would put a control into the
    // wrong frame without a compile error where the types agree.
    const struct {
        forms::Frame& frame;
        forms::Label& name;
        forms::ComboBox& list;
        forms::Label& numberLabel;
        forms::TextBox& number;
    } groups[] = {
        {fraCreditCard, lblCreditCardCompany, cmbCreditCardCompany1, lblCCMerchantNo, txtCCMerchantNo1},
        {fraDebitCard, lblDebitCardCompany, cmbDebitCardCompany1, lblDCMerchantNo, txtDCMerchantNo1},
    };
    for (const auto& g : groups) {
        for (forms::Control* c : std::initializer_list<forms::Control*>{&g.name, &g.list, &g.numberLabel, &g.number})
            c->Container(&g.frame);
        // Positions count from the frame's corner, which is why both groups can use the same
        // numbers: the frames themselves stand at 1080 and 2400.
        g.name.Move(120, 320, 1200, 285);
        g.list.Move(1440, 280, 4200, 315);
        g.numberLabel.Move(120, 760, 1200, 285);
        g.number.Move(1440, 720, 4200, 315);
    }
    lblUser.Container(&tabConfiguration, kLocalTab);
    txtUser.Container(&tabConfiguration, kLocalTab);
    lblUser.Move(240, 600, 1200, 285);
    txtUser.Move(1560, 560, 2000, 315);
    lblScript.Container(&tabConfiguration, kScriptTab);
    cmbScript.Container(&tabConfiguration, kScriptTab);
    lblScript.Move(240, 600, 5760, 285);
    cmbScript.Move(240, 960, 3000, 315);

    // The list order is the tab order, from 0 for the path to 9 for Help. It runs through the
    // pages from first to last, then the three buttons.
    int tab = 0;
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &txtPCChargePath, &cmbCreditCardCompany1, &txtCCMerchantNo1, &cmbDebitCardCompany1, &txtDCMerchantNo1,
             &txtUser, &cmbScript, &cmdOK, &cmdCancel, &cmdHelp})
        c->TabIndex(tab++);
    cmdOK.Caption("&OK");
    cmdOK.Default(true);
    cmdOK.Move(2640, 4320, 1215, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Cancel(true);
    cmdCancel.Move(3960, 4320, 1215, 375);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(5280, 4320, 1215, 375);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmPCChargeConfiguration::Form_Load() {
    try {
        // Made before LoadSettings, which dereferences it for the script list.
        pad_ = vb::MakeObject<clsORLSigCap>();
        LoadSettings();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmPCChargeConfiguration::LoadSettings() {
    clsPCChargeExch& exch = Exchange();
    // The exchange fills both lists through their dispatch interfaces. This comes first among the
    // boxes, and the positions in these lists are what OK stores as the processor indexes.
    exch.PopulateCreditCardProcessingCompany(forms::DispatchOf(cmbCreditCardCompany1));
    exch.PopulateDebitCardProcessingCompany(forms::DispatchOf(cmbDebitCardCompany1));
    txtCCMerchantNo1.Text(exch.PrimaryCCProcessCoMerchantID);
    // The debit number lives in the configuration object while the credit number above lives in
    // the exchange; cmdOK_Click writes each back to the same place.
    txtDCMerchantNo1.Text(Config().PrimaryDCProcessCoMerchantID);
    txtUser.Text(exch.UserID);
    txtPCChargePath.Text(exch.Path());
    ShowScriptChoice(cmbScript, *pad_, exch.ORLScriptInstalled);
}

// Stops at the first field that fails, so the user sees one message at a time. The path is tested
// for being empty before the folder is looked up. Texts are trimmed for the test, so a box with
// nothing but spaces counts as empty.
bool frmPCChargeConfiguration::ValidateSettings() {
    const std::string path = vb::Trim(txtPCChargePath.Text());
    if (path.empty())
        return RefuseField("Please specify path to pccharge executable", tabConfiguration, kCommonTab, txtPCChargePath);
    if (!FolderExists(path))
        return RefuseField("Cannot find the specified PCCharge folder", tabConfiguration, kCommonTab, txtPCChargePath);
    if (vb::Trim(txtUser.Text()).empty())
        return RefuseField("Please specify user name configured in PCCharge Server", tabConfiguration, kLocalTab,
                           txtUser);
    // ListIndex is -1 when nothing is selected; 0 is the first company and passes.
    if (cmbCreditCardCompany1.ListIndex() < 0)
        return RefuseField("Please select credit card processing company", tabConfiguration, kCommonTab,
                           cmbCreditCardCompany1);
    if (cmbDebitCardCompany1.ListIndex() < 0)
        return RefuseField("Please select debit card processing company", tabConfiguration, kCommonTab,
                           cmbDebitCardCompany1);
    if (vb::Trim(txtCCMerchantNo1.Text()).empty())
        return RefuseField("Please specify merchant number", tabConfiguration, kCommonTab, txtCCMerchantNo1);
    if (vb::Trim(txtDCMerchantNo1.Text()).empty())
        return RefuseField("Please specify merchant number", tabConfiguration, kCommonTab, txtDCMerchantNo1);
    return true;
}

// Called by cmdOK_Click for choices other than "Not In Use"; a false answer stops the save.
bool frmPCChargeConfiguration::InstallScript() {
    clsPCChargeExch& exch = Exchange();
    return InstallScriptChoice(*pad_, cmbScript.ListIndex(), exch.ORLScriptInstalled, exch.ORLScript());
}

void frmPCChargeConfiguration::cmdOK_Click() {
    try {
        if (!ValidateSettings()) return;
        clsPCChargeExch& exch = Exchange();
        clsPCChargeConfig& config = Config();
        exch.UserID = vb::Trim(txtUser.Text());
        exch.Path(vb::Trim(txtPCChargePath.Text()));
        // Validation has already ruled out -1, so the index stored is 0 or above.
        exch.PrimaryCCProcessCoIndex(static_cast<std::int16_t>(cmbCreditCardCompany1.ListIndex()));
        exch.PrimaryCCProcessCoMerchantID = vb::Trim(txtCCMerchantNo1.Text());
        exch.PrimaryDCProcessCoIndex = static_cast<std::int16_t>(cmbDebitCardCompany1.ListIndex());
        config.PrimaryDCProcessCoMerchantID = vb::Trim(txtDCMerchantNo1.Text());
        // The test on the left is made first, so "Not In Use" skips the script step altogether.
        // The values above are already in the shared objects when a step fails; what is held back
        // is the storing.
        if (cmbScript.ListIndex() != kScriptNotInUse && !InstallScript()) {
            cmbScript.ListIndex(kScriptNotInUse);
            return;
        }
        // The user is kept as a value of its own, apart from the document below. It is written
        // first, so it stays stored if building the document then fails.
        WriteAddInValue("PCChargeUser", Coded(exch.UserID));
        // LoadXML answers "" when it could not build the document; storing
        // that would wipe the store's PC Charge settings.
        const std::string document = config.LoadXML();
        // Error 5 goes to the handler below, which shows it and leaves the window open, with
        // SaveConfiguration not reached.
        if (document.empty()) vb::Raise(5, "clsPCChargeConfig", "The PC Charge settings could not be built");
        exch.SaveConfiguration(document);
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmPCChargeConfiguration::cmdCancel_Click() { forms::Unload(*this); }

} // namespace vx::eft
