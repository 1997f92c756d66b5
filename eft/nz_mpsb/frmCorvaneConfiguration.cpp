// frmCorvaneConfiguration.cpp - the New Zealand POS identification window.
#include "eft/nz_mpsb/frmCorvaneConfiguration.h"

#include "eft/EftModule.h"

#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/clsRegistry.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr std::int32_t kLocalMachine = 2;
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

// Each text in the order it is checked and written: its registry value, its
// field in the settings record and the add-in's in-memory copy.
struct Stored {
    const char* value;
    // Shown when the text is blank, and also the only hint to the operator as to which field is
    // meant.
    const char* missing;
    // Pointers to members: one table row names the same text in both settings records, so a loop
    // can copy it without code for each field.
    std::string CorvaneSettings::*field;
    std::string LocalSettings::*local;
};
// The order must match the boxes array in cmdOk_Click, which pairs the two by index. A row moved
// here alone would check one box and show the message of another.
constexpr Stored kStored[] = {
    {"POSHardware", "Please specify POS Hardware Type", &CorvaneSettings::strPOSHardware,
     &LocalSettings::gstrPOSHardware},
    {"POSSoftwareName", "Please specify POS Software Name", &CorvaneSettings::strPOSSoftwareName,
     &LocalSettings::gstrPOSSoftwareName},
    {"POSSoftwareNumber", "Please specify POS Software Number", &CorvaneSettings::strPOSSoftwareNumber,
     &LocalSettings::gstrPOSSoftwareNumber},
};

} // namespace

namespace {
com::ClassInfo DescribefrmCorvaneConfiguration() { return DescribeForm<frmCorvaneConfiguration>(kCorvaneConfigurationProgId, "{b05f6a57-401a-417e-aeca-8d3a56e0d400}"); }
} // namespace

VX_EFT_CLASS(DescribefrmCorvaneConfiguration);

frmCorvaneConfiguration::frmCorvaneConfiguration() : forms::Form("frmCorvaneConfiguration") {}

// The table has no entries: the class can be created by its ProgID, but it adds no methods of its
// own for late-bound callers.
const com::MemberTable& frmCorvaneConfiguration::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmCorvaneConfiguration>("frmCorvaneConfiguration").Build();
    return table;
}

void frmCorvaneConfiguration::Design() {
    Caption("EFTPOS Configuration");
    Move(0, 0, 5400, 3600);
    tabConfiguration.Move(120, 120, 5055, 2535);
    tabConfiguration.Tabs(1);
    tabConfiguration.TabCaption(0, " &Local Settings ");
    fraLocal.Container(&tabConfiguration, 0);
    fraLocal.Move(120, 480, 4815, 1935);
    const struct {
        // References, so that the loop sets up the form's own controls and not copies.
        forms::Label& label;
        const char* caption;
        forms::TextBox& box;
        // The most characters the box accepts: 6 for the hardware and the software name, 4 for the
        // software number.
        int maxLength;
    } rows[] = {
        {lblPOSHardware, "POS Hardware", txtPOSHardware, 6},
        {lblPOSSoftwareName, "POS Software Name", txtPOSSoftwareName, 6},
        {lblPOSSoftwareNumber, "POS Software Number", txtPOSSoftwareNumber, 4},
    };
    // Rows start at 360, 840 and 1320; the last box ends at 1635, inside the frame's height of
    // 1935. A fourth row would start at 1800 and need a taller frame.
    int top = 360;
    for (const auto& row : rows) {
        row.label.Container(&fraLocal);
        row.label.Caption(row.caption);
        // Each label sits 40 lower than its box, to line up with the text inside it.
        row.label.Move(120, top + 40, 2000, 285);
        row.box.Container(&fraLocal);
        row.box.Move(2400, top, 2200, 315);
        row.box.MaxLength(row.maxLength);
        top += 480;
    }
    cmdOk.Caption("&OK");
    // Enter acts as OK and, through the Cancel property below, Esc acts as Cancel.
    cmdOk.Default(true);
    cmdOk.Move(1200, 2760, 1215, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Cancel(true);
    cmdCancel.Move(2520, 2760, 1215, 375);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(3840, 2760, 1215, 375);
    cmdOk.Click = [this] { cmdOk_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmCorvaneConfiguration::Form_Load() {
    try {
        LoadLocalSettingInRespFields();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Fills the boxes from the settings in memory; the registry is not read here.
void frmCorvaneConfiguration::LoadLocalSettingInRespFields() {
    txtPOSHardware.Text(gCorvaneSettings.strPOSHardware);
    txtPOSSoftwareName.Text(gCorvaneSettings.strPOSSoftwareName);
    txtPOSSoftwareNumber.Text(gCorvaneSettings.strPOSSoftwareNumber);
}

void frmCorvaneConfiguration::LoadLocalSettingFromRespFields() {
    gCorvaneSettings.strPOSHardware = txtPOSHardware.Text();
    gCorvaneSettings.strPOSSoftwareName = txtPOSSoftwareName.Text();
    gCorvaneSettings.strPOSSoftwareNumber = txtPOSSoftwareNumber.Text();
    // Runs after the three assignments above, so both records hold the same texts. cmdOk_Click
    // then writes the registry from gCorvaneSettings, which must therefore be filled first.
    for (const Stored& stored : kStored) gLocalSettings.*stored.local = gCorvaneSettings.*stored.field;
}

// Works in three passes: check every box, copy the texts into memory, write the registry. A blank
// box returns during the first pass, before anything has changed.
void frmCorvaneConfiguration::cmdOk_Click() {
    try {
        forms::TextBox* const boxes[] = {&txtPOSHardware, &txtPOSSoftwareName, &txtPOSSoftwareNumber};
        for (std::size_t i = 0; i < std::size(kStored); ++i) {
            // Trimmed for the test only: a box holding two spaces counts as blank, while " A1"
            // passes and is stored with its space.
            if (!vb::Trim(boxes[i]->Text()).empty()) continue;
            msgResponse(kStored[i].missing, 0);
            // The focus moves only if the box can take it at that moment; the message has been
            // shown either way.
            if (boxes[i]->CanTakeFocus()) boxes[i]->SetFocus();
            return;
        }
        LoadLocalSettingFromRespFields();
        const vb::Ref<clsRegistry> registry = vb::MakeObject<clsRegistry>();
        for (const Stored& stored : kStored) {
            // A refused write is an error: the window stays open with the
            // error box rather than closing as if saved.
            const std::int32_t status =
                registry->SetValueAndData(kLocalMachine, kAddInKey, stored.value, gCorvaneSettings.*stored.field);
            if (status != 0) {
                // Caught by the handler below, which shows the message and skips the Unload.
                // Writing stops at the first refusal, so the values after it in kStored are not
                // attempted.
                vb::Raise(5, "frmCorvaneConfiguration",
                          std::string("The setting \"") + stored.value + "\" could not be saved (status " +
                              std::to_string(status) + ")");
            }
        }
        // Reached only when all three writes have returned status 0.
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCorvaneConfiguration::cmdCancel_Click() { forms::Unload(*this); }

} // namespace vx::eft
