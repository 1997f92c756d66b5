// USConfigurationShared.h - what the US providers' configuration windows
// do alike: the signature pad script choice (the drop-down list "Install",
// "Already Installed", "Not In Use", the check of the pad when the windows
// open, and the installation run by their OK), the refusal of a field, the
// folder test and the writing of an add-in key value.
//
// Exports: kScriptInstall, kScriptAlreadyInstalled, kScriptNotInUse,
// ShowScriptChoice, InstallScriptChoice, RefuseField, FolderExists,
// ReadAddInValue, WriteAddInValue.
//
// Model. The script steps work on the window's own pad driver and show
// their failures through msgResponse; a failing call into the pad raises in
// the caller. Used on the host's GUI thread only.
#pragma once

#include <string>

namespace vx::forms {
class ComboBox;
class Control;
class TabControl;
} // namespace vx::forms

namespace vx::eft {

class clsORLSigCap;

// The list positions of the choice.
inline constexpr int kScriptInstall = 0;
inline constexpr int kScriptAlreadyInstalled = 1;
inline constexpr int kScriptNotInUse = 2;

// Fills `list` with the three entries and selects what the pad says: "Not
// In Use" when the script is not marked `installed`; otherwise the pad is
// opened and its script verified, "Already Installed" when both pass, and
// no entry (after the message) when either fails.
void ShowScriptChoice(forms::ComboBox& list, clsORLSigCap& pad, bool installed);

// Carries out `choice` (a list position, -1 for none; never "Not In Use")
// on the pad: opens it, verifies a script marked `installed`, downloads and
// starts `scriptFile` for "Install", then sends the pad to its start screen.
// `installed` becomes True for "Install" and "Already Installed", False for
// no choice. False, with the message shown and `installed` unchanged, when a
// step fails.
bool InstallScriptChoice(clsORLSigCap& pad, int choice, bool& installed, const std::string& scriptFile);

// Shows `message` (msgResponse), brings up `tab` of `tabs` and puts the
// focus on `field`; False, for the caller's check to answer.
bool RefuseField(const char* message, forms::TabControl& tabs, int tab, forms::Control& field);

// Whether the Windows path `folder` names an existing folder.
bool FolderExists(const std::string& folder);

// The text of the value `name` of the add-in key ("" when missing; 91
// without the registry object).
std::string ReadAddInValue(const char* name);

// Writes `data` to the value `name` of the add-in key; raises 5 naming the
// value when the registry refuses it (91 without the registry object).
void WriteAddInValue(const char* name, const std::string& data);

} // namespace vx::eft
