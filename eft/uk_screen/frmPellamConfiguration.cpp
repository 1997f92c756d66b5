// frmPellamConfiguration.cpp - the web service's settings window.
#include "eft/uk_screen/frmPellamConfiguration.h"

#include "eft/EftModule.h"

#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/clsRegistry.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Lets an operator edit the web service's settings on two tabs and stores them both in
// gLocalSettings and in the registry. Form_Load fills the controls that Design has laid out from
// gLocalSettings. OK runs in a fixed order: ValidateRespFields must pass,
// LoadLocalSettingFromRespFields copies the controls into gLocalSettings, and cmdok_Click then
// carries the values through a PellamSettings record to the registry. The kStored table ties each
// registry value to its record field and its field in memory, so both copying steps walk the same
// list.
constexpr std::int32_t kLocalMachine = 2;
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

// Used only to test a text; the callers go on to use the untrimmed original, so blanks around a
// value that has other characters are kept.
bool Blank(const std::string& text) { return vb::Trim(text).empty(); }

// The registry value of each setting, in the order they are written, with
// the record's field and the value the add-in holds in memory.
struct Stored {
    const char* value;
    // Pointers to members, so one loop can reach a different field for each row; they are applied
    // to a PellamSettings and to gLocalSettings in cmdok_Click.
    std::string PellamSettings::*field;
    std::string LocalSettings::*local;
};
// A row missing here would leave its setting in gLocalSettings only: neither the record nor the
// registry would receive it, because cmdok_Click knows no other list.
constexpr Stored kStored[] = {
    // The web service's own account identifier, the one the start-up reads
    // back for it; "PellamAccountID" is the card terminal's.
    {"PellamWebAccountID", &PellamSettings::strPellamAccountID, &LocalSettings::gstrPellamWebAccountID},
    {"PellamGUID", &PellamSettings::strPellamGUID, &LocalSettings::gstrPellamGUID},
    {"PellamMerchantData", &PellamSettings::strPellamMhData, &LocalSettings::gstrPellamMerchantData},
    {"PellamWebAddres", &PellamSettings::strPellamWebAdd, &LocalSettings::gstrPellamWebAddres},
    {"PellamHost", &PellamSettings::strPellamHost, &LocalSettings::gstrPellamHost},
    {"PellamRefundPw", &PellamSettings::strPellamRefundPw, &LocalSettings::gstrPellamRefundPw},
    {"PellamAccountNo", &PellamSettings::strPellamAccountNo, &LocalSettings::gstrPellamAccountNo},
    {"PellamSettings", &PellamSettings::strPellamSettings, &LocalSettings::gstrPellamSettings},
    {"XMLVersion", &PellamSettings::strPellamXMLVersion, &LocalSettings::gstrXMLVersion},
    {"PellamLiveAuthorize", &PellamSettings::strPellamLiveAuthorize, &LocalSettings::gstrPellamLiveAuthorize},
    {"PellamLiveConfirm", &PellamSettings::strPellamLiveConfirm, &LocalSettings::gstrPellamLiveConfirm},
    {"PellamTestAuthorize", &PellamSettings::strPellamTestAuthorize, &LocalSettings::gstrPellamTestAuthorize},
    {"PellamTestConfirm", &PellamSettings::strPellamTestConfirm, &LocalSettings::gstrPellamTestConfirm},
};

} // namespace

namespace {
com::ClassInfo DescribefrmPellamConfiguration() { return DescribeForm<frmPellamConfiguration>(kPellamConfigurationProgId, "{11e4dd6e-e9d9-4cf5-932b-1c6784b29eca}"); }
} // namespace

VX_EFT_CLASS(DescribefrmPellamConfiguration);

frmPellamConfiguration::frmPellamConfiguration() : forms::Form("frmPellamConfiguration") {}

const com::MemberTable& frmPellamConfiguration::Members() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid. No member is added to the table by name.
    static const com::MemberTable table = com::MemberTableBuilder<frmPellamConfiguration>("frmPellamConfiguration").Build();
    return table;
}

void frmPellamConfiguration::Design() {
    Caption("Customer Not Present Configuration");
    Move(0, 0, 6600, 6000);
    tabConfiguration.Move(120, 120, 6255, 4935);
    tabConfiguration.Tabs(2);
    tabConfiguration.TabCaption(0, " &Local Settings ");
    tabConfiguration.TabCaption(1, " &URL Settings ");

    // The container links set here and below matter beyond the layout: FocusOn climbs them to find
    // which tab a field sits on.
    fraLocal.Container(&tabConfiguration, 0);
    fraLocal.Move(120, 480, 6015, 4335);
    // Each field of the first tab with its caption on the left, top to bottom.
    const struct {
        forms::Label& label;
        const char* caption;
        forms::Control& field;
    } local[] = {
        {lblXMLVersion, "Selvane XML Version", cmbXMLVersion}, {lblHost, "Host Url", txtHost},
        {lblWebAdd, "Selvane Web Address", txtWebAdd},          {lblGUID, "GUID", txtGUID},
        {lblMerchantData, "Merchant Data", txtMerchantData},    {lblAccountId, "Account ID", txtAccountId},
        {lblRefundPw, "Refund Password", txtRefundPw},          {lblAccountNo, "Account Number", txtAccountNo},
    };
    // Eight rows, 420 apart, start at 240: the first is at 240, the last at 240 + 7 * 420 = 3180,
    // and the loop leaves top at 3600 for the environment options.
    int top = 240;
    for (const auto& row : local) {
        row.label.Container(&fraLocal);
        row.label.Caption(row.caption);
        // The label sits 40 lower than its field, which lines its text up better with the text
        // inside the taller box.
        row.label.Move(120, top + 40, 2000, 285);
        row.field.Container(&fraLocal);
        row.field.Move(2200, top, 3600, 315);
        top += 420;
    }
    cmbXMLVersion.Style(2);
    txtRefundPw.PasswordChar("*");
    lblEnvironment.Container(&fraLocal);
    lblEnvironment.Caption("Selvane Environment");
    lblEnvironment.Move(120, top + 40, 2000, 285);
    const char* const options[] = {"&Test", "&Live"};
    const char* const hints[] = {"Select this for Training Mode", "Select this for Daily Transactions"};
    // The index is the meaning: 0 is test and 1 is live, as the load and the store of
    // gstrPellamSettings expect. The options land at 3600 and 3960, and the second ends at 4245,
    // inside the frame's height of 4335.
    for (int i = 0; i < 2; ++i) {
        optSettings[i].Container(&fraLocal);
        optSettings[i].Caption(options[i]);
        optSettings[i].Move(2200, top + 360 * i, 1000, 285);
        lblHint[i].Container(&fraLocal);
        lblHint[i].Caption(hints[i]);
        lblHint[i].Move(3300, top + 360 * i, 2600, 285);
    }

    // The second tab: the live and the test service.
    const struct {
        forms::Frame& frame;
        const char* caption;
        forms::Label& authorizeLabel;
        forms::TextBox& authorize;
        forms::Label& confirmLabel;
        forms::TextBox& confirm;
    } services[] = {
        {fraLive, "Live Settings", lblLiveAuthorize, txtLiveAuthorize, lblLiveConfirm, txtLiveConfirm},
        {fraTest, "Test Settings", lblTestAuthorize, txtTestAuthorize, lblTestConfirm, txtTestConfirm},
    };
    // Tops restart for the second tab. Each frame is 1335 high and the step is 1455, which leaves
    // a gap of 120: the live frame is at 480, the test frame at 1935.
    top = 480;
    for (const auto& s : services) {
        s.frame.Container(&tabConfiguration, 1);
        s.frame.Caption(s.caption);
        s.frame.Move(120, top, 6015, 1335);
        s.authorizeLabel.Container(&s.frame);
        s.authorizeLabel.Caption("Authorize :");
        s.authorizeLabel.Move(120, 360, 1200, 285);
        s.authorize.Container(&s.frame);
        s.authorize.Move(1400, 320, 4455, 315);
        s.confirmLabel.Container(&s.frame);
        s.confirmLabel.Caption("Confirm :");
        s.confirmLabel.Move(120, 840, 1200, 285);
        s.confirm.Container(&s.frame);
        s.confirm.Move(1400, 800, 4455, 315);
        top += 1455;
    }

    cmdok.Caption("&OK");
    cmdok.Move(3840, 5160, 1215, 375);
    cmdCancel.Caption("&Cancel");
    // The right edge, 5160 + 1215 = 6375, matches that of the tab control, 120 + 6255.
    cmdCancel.Move(5160, 5160, 1215, 375);
    cmdok.Click = [this] { cmdok_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmPellamConfiguration::Form_Load() {
    try {
        LoadLocalSettingInRespFields();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmPellamConfiguration::LoadLocalSettingInRespFields() {
    const LocalSettings& s = gLocalSettings;
    txtAccountId.Text(s.gstrPellamWebAccountID);
    txtGUID.Text(s.gstrPellamGUID);
    txtMerchantData.Text(s.gstrPellamMerchantData);
    txtHost.Text(s.gstrPellamHost);
    txtWebAdd.Text(s.gstrPellamWebAddres);
    txtRefundPw.Text(s.gstrPellamRefundPw);
    txtAccountNo.Text(s.gstrPellamAccountNo);
    // Emptied first, so that a repeated load does not list the versions twice. The position of an
    // item is what gets stored, so the order of the two AddItem calls must not change: "0" stands
    // for Version 1 and "1" for Version 2.
    cmbXMLVersion.Clear();
    cmbXMLVersion.AddItem("Version 1");
    cmbXMLVersion.AddItem("Version 2");
    txtLiveAuthorize.Text(s.gstrPellamLiveAuthorize);
    txtLiveConfirm.Text(s.gstrPellamLiveConfirm);
    txtTestAuthorize.Text(s.gstrPellamTestAuthorize);
    txtTestConfirm.Text(s.gstrPellamTestConfirm);
    // With a blank setting neither option is chosen here, and ValidateRespFields then asks for
    // one.
    if (!Blank(s.gstrPellamSettings)) {
        // A setting that is no number fails the load here (13).
        optSettings[vb::CDbl(vb::Variant(s.gstrPellamSettings)) != 0 ? 1 : 0].Value(true);
    }
    // Has to follow the AddItem calls, since it selects by position: a stored "1" selects "Version
    // 2". A blank setting selects nothing, which the OK path catches through a negative ListIndex.
    if (!Blank(s.gstrXMLVersion)) cmbXMLVersion.ListIndex(vb::CInt(vb::Variant(s.gstrXMLVersion)));
    tabConfiguration.Tab(0);
}

void frmPellamConfiguration::FocusOn(forms::Control& control) {
    // A field of the other tab is shown first, so the operator sees it.
    for (forms::Control* c = &control; c; c = c->Container()) {
        if (c->Container() == &tabConfiguration) tabConfiguration.Tab(c->ContainerTab());
    }
    // Asked after the tab change, because a field on a hidden tab may not be able to take the
    // focus.
    if (control.CanTakeFocus()) control.SetFocus();
}

bool frmPellamConfiguration::ValidateRespFields() {
    // The order of the rows decides which message comes first when several fields are empty. The
    // XML version has no row; LoadLocalSettingFromRespFields checks it.
    const struct {
        forms::TextBox* box;  // nullptr: the environment options
        const char* message;
        forms::Control& focus;
    } checks[] = {
        {&txtWebAdd, "Please Specify Selvane Web Address", txtWebAdd},
        {&txtHost, "Please Specify Host Url", txtHost},
        {&txtAccountId, "Please Specify Account ID required by Web Service ", txtAccountId},
        {&txtMerchantData, "Please specify Merchant Data required for Web Service", txtMerchantData},
        {&txtGUID, "Please specify GUID required by Web Service", txtGUID},
        {&txtRefundPw, "Please specify Refund Password required by Web Service", txtRefundPw},
        {&txtAccountNo, "Please Specify Account No required by Web Service", txtAccountNo},
        {nullptr, "Please Specify Whether Test or Live Environment", cmdok},
        {&txtLiveAuthorize, "Please Specify Live Authorize Url", txtLiveAuthorize},
        {&txtLiveConfirm, "Please Specify Live Confirm Url", txtLiveConfirm},
        {&txtTestAuthorize, "Please Specify Test Authorize Url", txtTestAuthorize},
        {&txtTestConfirm, "Please Specify Test Confirm Url", txtTestConfirm},
    };
    for (const auto& check : checks) {
        // A row with a box tests its text; the row without one is missing only if neither option
        // is chosen. A host of three spaces counts as missing, for example.
        const bool missing =
            check.box ? Blank(check.box->Text()) : !optSettings[0].Value() && !optSettings[1].Value();
        if (missing) {
            msgResponse(check.message, 0);
            FocusOn(check.focus);
            return false;
        }
    }
    return true;
}

bool frmPellamConfiguration::LoadLocalSettingFromRespFields() {
    LocalSettings& s = gLocalSettings;
    s.gstrPellamWebAccountID = txtAccountId.Text();
    s.gstrPellamGUID = txtGUID.Text();
    s.gstrPellamMerchantData = txtMerchantData.Text();
    s.gstrPellamHost = txtHost.Text();
    s.gstrPellamWebAddres = txtWebAdd.Text();
    s.gstrPellamRefundPw = txtRefundPw.Text();
    s.gstrPellamAccountNo = txtAccountNo.Text();
    s.gstrPellamLiveAuthorize = txtLiveAuthorize.Text();
    s.gstrPellamLiveConfirm = txtLiveConfirm.Text();
    s.gstrPellamTestAuthorize = txtTestAuthorize.Text();
    s.gstrPellamTestConfirm = txtTestConfirm.Text();
    // ValidateRespFields has already made sure that one of the two is chosen; with neither, the
    // earlier setting would stay.
    if (optSettings[0].Value()) s.gstrPellamSettings = "0";
    if (optSettings[1].Value()) s.gstrPellamSettings = "1";
    // A negative index means that no item is selected. The caller moves the focus to the list
    // after this message.
    if (cmbXMLVersion.ListIndex() < 0) {
        msgResponse("Please Select Selvane's XML Version", 0);
        return false;
    }
    // Stores the position, not the caption: choosing "Version 2" gives "1", which the next load
    // turns back into the same item.
    s.gstrXMLVersion = std::to_string(cmbXMLVersion.ListIndex());
    return true;
}

void frmPellamConfiguration::cmdok_Click() {
    try {
        if (!ValidateRespFields()) return;
        if (!LoadLocalSettingFromRespFields()) {
            FocusOn(cmbXMLVersion);
            return;
        }
        PellamSettings record;
        // Reads gLocalSettings, not the controls, so it must come after the copy above. The
        // account identifier, for example, goes from txtAccountId to gstrPellamWebAccountID, then
        // to the record's strPellamAccountID, and is written below as "PellamWebAccountID".
        for (const Stored& stored : kStored) record.*stored.field = gLocalSettings.*stored.local;
        const vb::Ref<clsRegistry> registry = vb::MakeObject<clsRegistry>();
        for (const Stored& stored : kStored) {
            registry->SetValueAndData(kLocalMachine, kAddInKey, stored.value, record.*stored.field);
        }
        // Reached only once the loop over all the rows has ended; a VbError raised earlier skips
        // it.
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmPellamConfiguration::cmdCancel_Click() { forms::Unload(*this); }

} // namespace vx::eft
