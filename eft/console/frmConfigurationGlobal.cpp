// frmConfigurationGlobal.cpp - the global settings window: arrangement by
// provider, the dependent boxes, the key filters and the saving steps.
#include "eft/console/frmConfigurationGlobal.h"

#include <cstdint>
#include <string>

#include "eft/EftModule.h"
#include "eft/console/frmMain.h"
#include "eft/data/ProjectConfiguration.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/TableChecks.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/uk_link/clsVxCCConfig.h"
#include "platform/ado/Command.h"
#include "platform/ado/Parameters.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {
namespace {

constexpr int kHelpTopic = 5;
// These are the control codes a KeyPress filter lets through besides its printable characters. A
// filter that refused Backspace would stop the operator from correcting what was typed.
constexpr int kBackspace = 8, kTab = 9, kEnter = 13;

com::ClassInfo Describe() {
    return DescribeForm<frmConfigurationGlobal>(kConfigurationGlobalProgId, "{5e0b7c41-92d3-4a6f-b8e1-3c7d90f2a614}");
}

// Read afresh from the live settings on each call, so a caller that makes several decisions takes
// one copy first and works from that. The number is the program type chosen in the local settings
// window.
std::int32_t Provider() { return gLocalSettings.gintProgramActivateValue; }
// Types 2 to 6 and 12 count as UK; 11 and 13 do not. Arrange, LoadVxCCOptions and cmdOk_Click
// share this test, so the boxes that are shown and filled are also the ones that are stored.
bool IsUkMode(std::int32_t p) { return (p >= 2 && p <= 6) || p == 12; }
int Checked(bool on) { return on ? 1 : 0; }
// Narrows a check box value to 16 bits. Higher bits are dropped, so it suits small values such as
// 0 and 1 and not arbitrary numbers.
std::int16_t Flag(int value) { return static_cast<std::int16_t>(value); }

// The parameter is looked up by name, so the order of the calls in cmdOk_Click is free but the
// spelling is not. The value travels as data and not as SQL text, so an apostrophe in a footer
// line needs no escaping.
void SetText(ado::Command& command, const char* name, const std::string& value) {
    command.Parameters()->Item(vb::Variant(name))->SetValue(vb::Variant(value));
}
void SetNumber(ado::Command& command, const char* name, std::int32_t value) {
    command.Parameters()->Item(vb::Variant(name))->SetValue(vb::Variant(value));
}

} // namespace

VX_EFT_CLASS(Describe);

// The table is a function-local static: it is built on the first call and the same object is
// returned afterwards, so the reference stays valid for callers.
const com::MemberTable& frmConfigurationGlobal::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmConfigurationGlobal>("frmConfigurationGlobal").Build();
    return table;
}

forms::TextBox& frmConfigurationGlobal::FooterLine(int i) {
    forms::TextBox* lines[] = {&txtFooterLine0, &txtFooterLine1, &txtFooterLine2, &txtFooterLine3, &txtFooterLine4};
    return *lines[i];
}

// Index 0 gives the first box and any other index the second, so callers keep to 0 and 1.
forms::TextBox& frmConfigurationGlobal::CreditCardLine(int i) {
    return i == 0 ? txtCreditCardLine0 : txtCreditCardLine1;
}

// Builds the static window: parents, captions, limits, layout and, last, the event handlers. Since
// the handlers are attached at the end, nothing set earlier in this method can run them. What
// depends on the provider is left to Arrange.
void frmConfigurationGlobal::Design() {
    Caption("Vx EFT Global Configuration");
    tabConfiguration.Tabs(4);
    const char* captions[] = {"O&ptions", "&Mask", "&Register", "R&eceipt"};
    // Captions and frames are parallel arrays whose positions must match the Tab enumeration,
    // because Arrange addresses the pages by those constants. Another page needs an entry in both
    // arrays, a new constant, and a higher tab count and loop limit.
    forms::Frame* frames[] = {&fraOptions, &fraMask, &fraRegister, &frmReceipt};
    for (int i = 0; i < 4; ++i) {
        tabConfiguration.TabCaption(i, captions[i]);
        frames[i]->Container(&tabConfiguration, i);
    }
    // The list type is spelled out because the entries are pointers to different control classes,
    // from which a plain braced list could not deduce a common type.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &chkCashBack, &chkGratuity, &chkPrintICCDebugInfo, &chkUseVeRovuda, &chkVxC, &chkIgnoreAddress,
             &fraGlobalSettings, &fraMaxUser}) {
        c->Container(&fraOptions);
    }
    Label1.Container(&fraGlobalSettings);
    txtReceiptName.Container(&fraGlobalSettings);
    lblAccountNumber.Container(&fraMaxUser);
    txtMaximumNoOfUsers.Container(&fraMaxUser);
    chkMask6and4.Container(&fraMask);
    fraCustomMask.Container(&fraMask);
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &txtCardNumberMask, &lblLegend0, &lblLegend1, &lblLegend2, &lblExample, &lblMaskString, &lblCardNumber,
             &lblDisplayedAs, &lblMaskStringValue, &lblCardNumberValue, &lblDisplayedAsValue}) {
        c->Container(&fraCustomMask);
    }
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &grdOptions, &lblMOTS, &lblPCR, &lblAPR, &lblAVS, &lblCV2, &lblCCSCNP, &lblPrinter1, &lblPrinter2,
             &lblEComm}) {
        c->Container(&fraRegister);
    }
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &Label2, &lblFields2, &lblFields3, &txtFooterLine0, &txtFooterLine1, &txtFooterLine2, &txtFooterLine3,
             &txtFooterLine4, &txtCreditCardLine0, &txtCreditCardLine1}) {
        c->Container(&frmReceipt);
    }

    chkCashBack.Caption("Enable Cash&Back");
    chkGratuity.Caption("Enable &Gratuity");
    chkPrintICCDebugInfo.Caption("Print &ICC Debug Info");
    chkUseVeRovuda.Caption("&Use Vx Tender");
    chkVxC.Caption("Synchronise with Vx Credit Card Module");
    chkIgnoreAddress.Caption("Ignore address integration from  Vx Credit Card Module");
    // Starts disabled because it depends on the synchronisation box above it; chkVxC_Click enables
    // it when that box is ticked.
    chkIgnoreAddress.Enabled(false);
    fraGlobalSettings.Caption("Common settings");
    Label1.Caption("Receipt Name");
    txtReceiptName.MaxLength(30);
    fraMaxUser.Caption("");
    lblAccountNumber.Caption("&Maximun No of Users");
    txtMaximumNoOfUsers.MaxLength(10);

    chkMask6and4.Caption("Mask all Digits except the first 3 and the last 3 digits.");
    txtCardNumberMask.MaxLength(20);
    lblLegend0.Caption("Enter Credit Card Number Mask");
    lblLegend1.Caption("X - Digit is Masked");
    lblLegend2.Caption("0 - Digit is Displayed");
    lblExample.Caption("Example");
    lblMaskString.Caption("Mask String");
    lblCardNumber.Caption("Card Number");
    lblDisplayedAs.Caption("Displayed As");
    // The example is fixed text and does not follow what is typed in the mask box. It shows the
    // rule digit by digit: under 0 the leading 494 and the trailing 233 stay readable, and under X
    // the digits between them are replaced.
    lblMaskStringValue.Caption("000XXXXXXXXXXXXXX000");
    lblCardNumberValue.Caption("49491231231231231233");
    lblDisplayedAsValue.Caption("494XXXXXXXXXXXXXX233");

    lblMOTS.Caption("MOTS - Mail Order / Tele Sales");
    lblPCR.Caption("PCR - Print Customer Receipt");
    lblAPR.Caption("APR - Append CC receipt to RMS Receipt");
    lblAVS.Caption("AVS - Address Verification System");
    lblCV2.Caption("CV2 - Card Verification Value");
    lblCCSCNP.Caption("CCSCNP - Print CC Receipt when Customer is not present");
    lblPrinter1.Caption("Printer 1 - Print EFTPOS receipt using RMS Printer 1");
    lblPrinter2.Caption("Printer 2 - Print EFTPOS receipt using RMS Printer 2");
    lblEComm.Caption("EComm - Ecommerce Transactions");

    Label2.Caption("Note : These lines are printed when receipt is reprinted using journal");
    lblFields2.Caption("Footer Lines");
    lblFields3.Caption("Credit Card Slip Lines");
    for (int i = 0; i < 5; ++i) FooterLine(i).MaxLength(50);
    for (int i = 0; i < 2; ++i) CreditCardLine(i).MaxLength(50);

    cmdOk.Caption("&OK");
    cmdOk.Default(true);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Cancel(true);
    cmdHelp.Caption("&Help");
    // The layout is written as nested calls: each Frame is closed by its own End and the page by
    // one more. A missing End would place the following controls inside the wrong frame.
    forms::PlainLayout layout(*this);
    layout.Page(tabConfiguration, 0)
        .Frame(fraOptions)
        .Line(chkCashBack)
        .Line(chkGratuity)
        .Line(chkPrintICCDebugInfo)
        .Line(chkUseVeRovuda)
        .Line(chkVxC)
        .Line(chkIgnoreAddress)
        .Frame(fraGlobalSettings).Field(Label1, txtReceiptName, 3600).End()
        .Frame(fraMaxUser).Field(lblAccountNumber, txtMaximumNoOfUsers).End()
        .End()
        .End();
    layout.Page(tabConfiguration, 1)
        .Frame(fraMask)
        .Line(chkMask6and4)
        .Frame(fraCustomMask)
        .Field(lblLegend0, txtCardNumberMask, 3000)
        .Line(lblLegend1)
        .Line(lblLegend2)
        .Line(lblExample)
        .Field(lblMaskString, lblMaskStringValue, 3000, 255)
        .Field(lblCardNumber, lblCardNumberValue, 3000, 255)
        .Field(lblDisplayedAs, lblDisplayedAsValue, 3000, 255)
        .End()
        .End()
        .End();
    layout.Page(tabConfiguration, 2)
        .Frame(fraRegister)
        .Line(grdOptions, 7200, 1800)
        .Line(lblMOTS)
        .Line(lblPCR)
        .Line(lblAPR)
        .Line(lblAVS)
        .Line(lblCV2)
        .Line(lblCCSCNP)
        .Line(lblPrinter1)
        .Line(lblPrinter2)
        .Line(lblEComm)
        .End()
        .End();
    // This page is described over several statements because its text lines come from loops. The
    // layout object keeps the page and frame open between them until the two End calls below.
    layout.Page(tabConfiguration, 3).Frame(frmReceipt).Line(Label2).Line(lblFields2);
    for (int i = 0; i < 5; ++i) layout.Line(FooterLine(i), 6000, 315);
    layout.Line(lblFields3);
    for (int i = 0; i < 2; ++i) layout.Line(CreditCardLine(i), 6000, 315);
    layout.End().End();
    layout.Buttons({&cmdOk, &cmdCancel, &cmdHelp}).Apply();

    // The handlers capture this and are held by controls that are members of the same form, so the
    // pointer is good for as long as a handler can be called.
    cmdOk.Click = [this] { cmdOk_Click(); };
    cmdCancel.Click = [this] { forms::Unload(*this); };
    cmdHelp.Click = [] { forms::SendKeys("{F1}"); };
    chkVxC.Click = [this] { chkVxC_Click(); };
    chkUseVeRovuda.Click = [this] { chkUseVeRovuda_Click(); };
    txtCardNumberMask.KeyPress = [this](int& KeyAscii) { txtCardNumberMask_KeyPress(KeyAscii); };
    txtMaximumNoOfUsers.KeyPress = [this](int& KeyAscii) { txtMaximumNoOfUsers_KeyPress(KeyAscii); };
}

// An error part way through leaves the remaining steps of Arrange undone, so the window then shows
// whatever had been set up to that point.
void frmConfigurationGlobal::Form_Load() {
    try {
        Arrange();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// The steps overwrite each other on purpose of order: provider defaults first, stored values next,
// then the final tab and box states. Moving a step changes the outcome. Provider 3, for example,
// gets its mask page enabled in step 1, its stored values in step 6, and its cash-back and
// gratuity boxes locked in step 8.
void frmConfigurationGlobal::Arrange() {
    const std::int32_t p = Provider();
    forms::TabControl& tabs = tabConfiguration;
    // 1. By provider.
    switch (p) {
    case 1:
        chkGratuity.Value(0);
        chkGratuity.Enabled(false);
        chkPrintICCDebugInfo.Value(0);
        chkPrintICCDebugInfo.Enabled(false);
        tabs.TabEnabled(kMask, false);
        fraMaxUser.Visible(false);
        break;
    case 5:
    case 6:
    case 12:
        // The ticks set here are provisional, because step 6 puts the stored flags over them. The
        // disabled state of the gratuity and debug boxes is what remains for these providers.
        for (forms::CheckBox* box : {&chkGratuity, &chkPrintICCDebugInfo, &chkCashBack}) {
            box->Value(1);
            box->Enabled(false);
        }
        tabs.TabEnabled(kMask, false);
        fraMaxUser.Visible(false);
        break;
    case 7:
        chkGratuity.Enabled(false);
        chkPrintICCDebugInfo.Enabled(false);
        chkCashBack.Value(1);
        chkCashBack.Enabled(false);
        tabs.TabEnabled(kMask, false);
        tabs.TabEnabled(kReceipt, false);
        fraMaxUser.Visible(false);
        break;
    case 8:
    case 10: fraMaxUser.Visible(false); break;
    case 9: fraMaxUser.Visible(true); break;
    case 11:
        fraMaxUser.Visible(false);
        chkGratuity.Visible(false);
        chkCashBack.Visible(true);
        tabs.TabEnabled(kMask, false);
        break;
    case 13:
        tabs.TabEnabled(kOptions, false);
        tabs.TabEnabled(kMask, false);
        tabs.TabEnabled(kReceipt, false);
        // The other three pages have just been switched off, so the register page is brought to
        // the front.
        tabs.Tab(kRegister);
        break;
    default:
        chkGratuity.Enabled(true);
        // Device type 0 is the COM port entry of the local settings window. With a keyboard, type
        // 1, the debug box cannot be changed.
        chkPrintICCDebugInfo.Enabled(gLocalSettings.gintDeviceType == 0);
        tabs.TabEnabled(kMask, true);
        fraMaxUser.Visible(false);
        break;
    }
    // 2, 3.
    if (p >= 2 && p <= 4) {
        // Providers 2 to 4 are held to the fixed rule of three leading and three trailing digits.
        // The tick also makes the last step clear and lock the custom mask.
        chkMask6and4.Value(1);
        chkMask6and4.Enabled(false);
    }
    // The receipt name is offered for provider 1 alone. For the others its box is hidden but still
    // loaded and saved, so the stored name survives an OK.
    if (p != 1) fraGlobalSettings.Visible(false);
    // 4, 5.
    registerOptions.LoadRegisterOptionsGrid();
    // Without a translation object the captions stay in the English set by Design.
    if (gobjTranslate) gobjTranslate->Translate(*this);
    // 6.
    LoadGlobalSettingInRespFields();
    // 7.
    if (p == 7 || p == 10 || p == 13) {
        tabs.TabEnabled(kOptions, false);
        tabs.TabEnabled(kMask, false);
        tabs.Tab(kRegister);
    } else {
        tabs.Tab(kOptions);
    }
    // 8.
    if (tabs.TabEnabled(kOptions)) {
        chkUseVeRovuda.Visible(false);
        tabs.TabEnabled(kReceipt, false);
        // Provider 11 keeps its cash-back box editable, as LoadGlobalSettingInRespFields left it.
        // For the others both boxes become read-only here, whatever the earlier steps enabled.
        if (p != 11) {
            chkCashBack.Enabled(false);
            chkGratuity.Enabled(false);
        }
        if (!IsUkMode(p)) {
            chkVxC.Visible(false);
            chkIgnoreAddress.Visible(false);
        } else if (!CheckVxCTables()) {
            tabs.TabEnabled(kOptions, false);
            tabs.Tab(tabs.TabEnabled(kMask) ? kMask : kRegister);
        } else {
            LoadVxCCOptions();
            tabs.Tab(kOptions);
        }
    }
    // 9 - 11.
    if (gflagPOS2009) tabs.TabEnabled(kReceipt, true);
    // Runs after the stored mask was loaded, so a ticked box empties the text again and OK then
    // stores a blank mask.
    if (chkMask6and4.Value() == 1) {
        fraCustomMask.Enabled(false);
        txtCardNumberMask.Text("");
    }
    HelpContextID(kHelpTopic);
}

// Fills the boxes whether or not they are visible for this provider. cmdOk_Click reads them all
// back, so a hidden box that was not filled here would overwrite its stored value with a blank.
void frmConfigurationGlobal::LoadGlobalSettingInRespFields() {
    const udtConfiguration& c = gConfiguration;
    const std::int32_t p = Provider();
    txtCardNumberMask.Text(c.Mask);
    chkUseVeRovuda.Value(Checked(c.UseVeRovuda != 0));
    chkCashBack.Enabled(chkUseVeRovuda.Value() == 1);
    if (p == 11) {
        chkCashBack.Enabled(true);
        chkCashBack.Visible(true);
        chkPrintICCDebugInfo.Visible(false);
    }
    chkCashBack.Value(Checked(c.EnableCashBack != 0));
    // Provider 1 is left out so that the cleared gratuity box from Arrange stands, even if the
    // stored flag is set.
    if (p != 1) chkGratuity.Value(Checked(c.EnableGratuity != 0));
    chkPrintICCDebugInfo.Value(Checked(c.PrintICCDebugInfo != 0));
    const std::string* footers[] = {&c.FooterLine1, &c.FooterLine2, &c.FooterLine3, &c.FooterLine4, &c.FooterLine5};
    for (int i = 0; i < 5; ++i) FooterLine(i).Text(*footers[i]);
    CreditCardLine(0).Text(c.CreditCardLine1);
    CreditCardLine(1).Text(c.CreditCardLine2);
    tabConfiguration.TabEnabled(kReceipt, c.UseVeRovuda == 1);
    txtMaximumNoOfUsers.Text(std::to_string(c.MaximumNoOfUsers));
    txtReceiptName.Text(c.ReceiptName);
}

void frmConfigurationGlobal::LoadVxCCOptions() {
    const std::int32_t p = Provider();
    if (!IsUkMode(p)) return;
    // Without the card configuration object both options show as off. With it, the number 1 alone
    // ticks a box; any other value leaves it clear.
    if (!gobjVxCCConfig) {
        chkVxC.Value(0);
        chkIgnoreAddress.Value(0);
    } else {
        chkVxC.Value(Checked(vb::CLng(com::Get(gobjVxCCConfig, "VxCC")) == 1));
        // Address integration is a choice for provider 12 only; elsewhere the box is cleared and
        // hidden, and cmdOk_Click does not store it.
        if (p == 12) {
            chkIgnoreAddress.Value(Checked(vb::CLng(com::Get(gobjVxCCConfig, "IgnoreAddress")) == 1));
        } else {
            chkIgnoreAddress.Value(0);
            chkIgnoreAddress.Visible(false);
        }
    }
    // Comes after the values were read, because on this host both options are forced off and
    // locked whatever the configuration holds.
    if (gflagPOS2009) {
        for (forms::CheckBox* box : {&chkVxC, &chkIgnoreAddress}) {
            box->Value(0);
            box->Enabled(false);
        }
    }
}

// Ignoring addresses has a meaning only while synchronisation is on, so switching that off also
// clears the dependent tick instead of leaving it set behind a disabled box.
void frmConfigurationGlobal::chkVxC_Click() {
    if (chkVxC.Value() == 0) {
        chkIgnoreAddress.Value(0);
        chkIgnoreAddress.Enabled(false);
    } else {
        chkIgnoreAddress.Enabled(true);
    }
}

void frmConfigurationGlobal::chkUseVeRovuda_Click() {
    const bool on = chkUseVeRovuda.Value() == 1;
    chkCashBack.Enabled(on);
    tabConfiguration.TabEnabled(kReceipt, on);
}

// The key is passed by reference, and setting it to 0 discards it. Lower-case x is raised before
// the test, so typing 0x5X leaves 0XX. Enter moves on to the OK button and does not press it.
void frmConfigurationGlobal::txtCardNumberMask_KeyPress(int& KeyAscii) {
    if (KeyAscii == 'x') KeyAscii = 'X';
    if (KeyAscii == '0' || KeyAscii == 'X' || KeyAscii == kBackspace) return;
    if (KeyAscii == kEnter) {
        if (cmdOk.Enabled()) cmdOk.SetFocus();
        return;
    }
    KeyAscii = 0;
}

// A minus sign and a decimal point are refused like letters, so typed text is a plain whole number
// or blank.
void frmConfigurationGlobal::txtMaximumNoOfUsers_KeyPress(int& KeyAscii) {
    if ((KeyAscii >= '0' && KeyAscii <= '9') || KeyAscii == kBackspace || KeyAscii == kTab || KeyAscii == kEnter) return;
    KeyAscii = 0;
}

// The row is that of the UK provider identifier, whichever UK type is active: types 3 and 12 save
// into the same one.
void frmConfigurationGlobal::SaveProviderOptions(const std::string& options) {
    SaveProjectOptions(kUKProviderID, options);
}

void frmConfigurationGlobal::cmdOk_Click() {
    try {
        const std::int32_t p = Provider();
        // 1. The synchronisation options.
        if (IsUkMode(p) && CheckVxCTables()) {
            gintVxCC = Flag(chkVxC.Value() == 1 ? 1 : 0);
            if (p == 12) gintIgnoreAddress = Flag(chkIgnoreAddress.Value() == 1 ? 1 : 0);
            // The globals are set before LoadXML is asked for the text to store, and it receives
            // no arguments from here; keep that order. Without the object nothing is stored in
            // this step.
            if (gobjVxCCConfig) SaveProviderOptions(vb::CStr(com::Call(gobjVxCCConfig, "LoadXML")));
        }
        // 2. The register rows.
        if (!registerOptions.SaveVxEFT_Configuration()) return;
        // 3. The record.
        udtConfiguration& c = gConfiguration;
        c.Mask = txtCardNumberMask.Text();
        c.EnableCashBack = Flag(chkCashBack.Value());
        c.EnableGratuity = Flag(chkGratuity.Value());
        c.PrintICCDebugInfo = Flag(chkPrintICCDebugInfo.Value());
        // The text is converted as VB's CInt does. A text it rejects raises an error here, after
        // the register rows are stored and before the settings row is touched.
        c.MaximumNoOfUsers = vb::CInt(vb::Variant(txtMaximumNoOfUsers.Text()));
        c.UseVeRovuda = Flag(chkUseVeRovuda.Value());
        std::string* footers[] = {&c.FooterLine1, &c.FooterLine2, &c.FooterLine3, &c.FooterLine4, &c.FooterLine5};
        for (int i = 0; i < 5; ++i) *footers[i] = FooterLine(i).Text();
        c.CreditCardLine1 = CreditCardLine(0).Text();
        c.CreditCardLine2 = CreditCardLine(1).Text();
        c.ReceiptName = txtReceiptName.Text();
        // 4. The settings row.
        if (!gcmdUpdateSettings) vb::Raise(91);
        // The command is prepared once and used again, so its parameters keep values between runs.
        // Set all of them here, or a skipped one would send what the last save left in it.
        ado::Command& u = *gcmdUpdateSettings;
        SetText(u, "Mask", c.Mask);
        SetNumber(u, "EnableCashBack", c.EnableCashBack);
        SetNumber(u, "EnableGratuity", c.EnableGratuity);
        SetNumber(u, "UseVeRovuda", c.UseVeRovuda);
        SetText(u, "FooterLine1", c.FooterLine1);
        SetText(u, "FooterLine2", c.FooterLine2);
        SetText(u, "FooterLine3", c.FooterLine3);
        SetText(u, "FooterLine4", c.FooterLine4);
        SetText(u, "FooterLine5", c.FooterLine5);
        SetText(u, "CreditCardLine1", c.CreditCardLine1);
        SetText(u, "CreditCardLine2", c.CreditCardLine2);
        SetNumber(u, "PrintICCDebugInfo", c.PrintICCDebugInfo);
        SetNumber(u, "MaximumNoOfUsers", c.MaximumNoOfUsers);
        // The PCCW values have no box in this window. They are handed back as the record holds
        // them so that the update has a value for each of its parameters.
        SetNumber(u, "PCCW_CCProcessingCompany1", c.intCCProcessingCompany1);
        SetText(u, "PCCW_CCMerchantNo1", c.strCCMerchantNo1);
        SetNumber(u, "PCCW_CCProcessingCompany2", c.intCCProcessingCompany2);
        SetText(u, "PCCW_CCMerchantNo2", c.strCCMerchantNo2);
        SetText(u, "PCCW_CCPrimaryPhone", c.strCCPrimaryPhone);
        SetText(u, "PCCW_CCSecondaryPhone", c.strCCSecondaryPhone);
        SetNumber(u, "PCCW_DCProcessingCompany1", c.intDCProcessingCompany1);
        SetText(u, "PCCW_DCMerchantNo1", c.strDCMerchantNo1);
        SetNumber(u, "PCCW_DCProcessingCompany2", c.intDCProcessingCompany2);
        SetText(u, "PCCW_DCMerchantNo2", c.strDCMerchantNo2);
        SetText(u, "PCCW_DCPrimaryPhone", c.strDCPrimaryPhone);
        SetText(u, "PCCW_DCSecondaryPhone", c.strDCSecondaryPhone);
        SetText(u, "PCCW_DCWorkingKey", c.strDCWorkingKey);
        SetNumber(u, "PCCW_COMPortNumber", c.intCOMPortNumber);
        SetNumber(u, "PCCW_Baud", c.intBaud);
        SetNumber(u, "PCCW_Parity", c.intParity);
        SetNumber(u, "PCCW_DataBits", c.intDataBits);
        SetText(u, "ReceiptName", c.ReceiptName);
        // The option tells ADO that no rows come back, so no recordset is built; the null pointer
        // means the affected count is not wanted.
        u.Execute(nullptr, vb::Variant::Missing(), ado::adExecuteNoRecords);
        // 5, 6.
        msgResponse("Application must be restarted in order for this change to take effect", 0);
        forms::Unload(*this);
        // Not a member of this form and given nothing from it, so it can run after the window has
        // been unloaded.
        EnableSettlementButton();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
