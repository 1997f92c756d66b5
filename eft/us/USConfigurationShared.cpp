// USConfigurationShared.cpp - what the US configuration windows do alike
// (see USConfigurationShared.h).
#include "eft/us/USConfigurationShared.h"

#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsRegistry.h"
#include "eft/us/clsORLSigCap.h"
#include "platform/files/FileSystemObject.h"
#include "platform/forms/Controls.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr std::int32_t kLocalMachine = 2;
constexpr const char* kNoPort = "Unable to open port. Please check if device is switched On.";
constexpr const char* kNotOurScript = "Could not verify ORL script source";

// False after the message when `step` failed.
bool Passed(bool step, const char* message) {
    // The result is handed back unchanged, so a caller can show the message and leave in one if
    // statement.
    if (!step) msgResponse(message, 0);
    return step;
}

} // namespace

void ShowScriptChoice(forms::ComboBox& list, clsORLSigCap& pad, bool installed) {
    list.Clear();
    // The order of the entries must match kScriptInstall, kScriptAlreadyInstalled and
    // kScriptNotInUse, because the positions are used as list indexes and as the choice.
    for (const char* entry : {"Install", "Already Installed", "Not In Use"}) list.AddItem(entry);
    if (!installed) {
        list.ListIndex(kScriptNotInUse);
        return;
    }
    // Clear has already dropped the selection, so leaving here is what shows the user that no
    // choice holds.
    if (!Passed(pad.OpenPort(), kNoPort)) return;
    if (Passed(pad.VerifySript(), kNotOurScript)) list.ListIndex(kScriptAlreadyInstalled);
}

bool InstallScriptChoice(clsORLSigCap& pad, int choice, bool& installed, const std::string& scriptFile) {
    if (!Passed(pad.OpenPort(), kNoPort)) return false;
    // This check runs for every choice, so a marked script is verified even when "Install" is
    // about to replace it.
    if (installed && !Passed(pad.VerifySript(), kNotOurScript)) return false;
    if (choice == kScriptInstall) {
        if (!Passed(pad.LoadScript(scriptFile), "Unable to load script. Please restart the device and try again"))
            return false;
        if (!Passed(pad.RunScript(), "Unable to run script. Please restart the device and try again")) return false;
        // Set only once the script is both loaded and running, so an earlier failure leaves the
        // caller's mark as it was.
        installed = true;
    } else {
        // With no entry selected (-1) the comparison is False and the mark is cleared.
        installed = choice == kScriptAlreadyInstalled;
    }
    pad.GotoStart();
    return true;
}

bool RefuseField(const char* message, forms::TabControl& tabs, int tab, forms::Control& field) {
    msgResponse(message, 0);
    // The tab comes first, since a control on a hidden tab cannot take the focus; the test below
    // avoids the error SetFocus raises on such a control.
    tabs.Tab(tab);
    if (field.CanTakeFocus()) field.SetFocus();
    return false;
}

bool FolderExists(const std::string& folder) { return files::FileSystemObject().FolderExists(folder); }

std::string ReadAddInValue(const char* name) {
    if (!gobjRegistry) vb::Raise(91);
    std::string data;
    gobjRegistry->GetData(kLocalMachine, kAddInKey, name, data);
    return data;
}

void WriteAddInValue(const char* name, const std::string& data) {
    if (!gobjRegistry) vb::Raise(91);
    const std::int32_t status = gobjRegistry->SetValueAndData(kLocalMachine, kAddInKey, name, data);
    // The registry object reports a refusal as a status, so it is turned into an error here that
    // the caller cannot overlook.
    if (status != 0) {
        vb::Raise(5, "clsRegistry",
                  std::string("The setting \"") + name + "\" could not be saved (status " + std::to_string(status) +
                      ")");
    }
}

} // namespace vx::eft
