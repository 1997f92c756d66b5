// modSessionBackOffice.h - the back office's start-up: the twin of
// InitialiseObject that prepares the add-in for its configuration console,
// the splash screen, and the module-wide values of the back office.
//
// Exports: gintEntryPoint, gobjDummyForm, gflagConnected, gflagTablesChecked,
// gflagLoggedIn, gflagEmptyLogin, gflagSplashMode, gstrCashierNumber,
// glngStoreID, gobjNetGW, gobjReceipt, InitialiseObjectBackOffice,
// ShowSplash, HideSplash, ConsoleForm, UnloadAddInForms, kNetGWProgId,
// ResetBackOfficeState.
//
// Model. The host's manager program creates "EFT.clsMain" and calls its
// Process with a dummy form; Process runs InitialiseObjectBackOffice and
// shows the console's main window. The start-up prepares the same module-
// wide state as InitialiseObject (modSessionStartup.h), with the log always
// on, the connection and login screens of the console, the outside gateway
// "VeRovuda.NetGW", the host store record, the table check with the first
// rows, and the receipt objects. The console's windows ("frmMain",
// "frmConnection", "frmLogin", "frmSplash") are the add-in's classes
// "EFT.<name>", created by name on first use and kept as one shared
// instance each, as a VB form's default instance is; a window that is not
// registered fails its creation like any other run-time error. Everything
// runs on the back office's GUI thread; the connection and login screens are
// modal and pump messages while they are open.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

// The ProgID of the outside gateway component.
inline constexpr const char* kNetGWProgId = "VeRovuda.NetGW";

// --- Back-office values -------------------------------------------------------

// gintEntryPoint (modSessionHooks.h) is 10 while the console runs from the
// manager program (clsMain.Process and the settlement command set it); the
// main window's unload then unloads gobjDummyForm.
// The host's form given to clsMain.Process.
extern vb::ObjectRef gobjDummyForm;
// The first connection succeeded, or the connection screen connected later.
extern bool gflagConnected;
// gflagTablesChecked (modSessionStartup.h) holds the answer of the table
// check; the console forces it False after a login with an empty user.
// Set by the login screen when the gateway accepts the user.
extern bool gflagLoggedIn;
// Cleared by the start-up; set by the login screen for an empty user and
// password.
extern bool gflagEmptyLogin;
// Cleared before the receipt objects are made; read by the splash screen.
extern bool gflagSplashMode;
// The host session's cashier number, when a POS hook ran in the process.
extern std::string gstrCashierNumber;
// The local store's identifier.
extern std::int32_t glngStoreID;
// The outside gateway, late-bound.
extern vb::ObjectRef gobjNetGW;
// The journal viewer's receipt renderer ("EFT.clsReceipt").
extern vb::ObjectRef gobjReceipt;

// --- Procedures -----------------------------------------------------------------

// Prepares the add-in for the console; True when it is ready. The log object
// is made anew and switched on at every call; after one success a later call
// only makes again what the console's main window released when it closed
// (the translation table; the database wrapper, connected with the stored
// values, with the prepared and receipt commands bound to it again) and
// answers True, or False when that connection fails. Failures answer False: after the connection
// screen did not connect (no further box), "Cannot create Command Object",
// a login screen not passed, an "Add On Program" other than "ZIVA"/"ZOV"
// (no box), "Please Configure Register to be used, from ZIVA/SMS -
// Administrator/Manager" on a classic host without a register, a failing
// provider object; a run-time error shows the error box
// "InitialiseObjectBackOffice in ModSession" with the step and unloads every
// loaded form of the add-in. The database password, decoded for the
// gateway, is never logged, shown or stored.
bool InitialiseObjectBackOffice();

// Hourglass pointer; shows the shared splash screen modelessly and repaints
// it. A splash screen that cannot be created raises to the caller.
void ShowSplash();
// Unloads the splash screen (when one was made) and restores the default
// pointer.
void HideSplash();

// The shared instance of the console window `name` ("frmMain"), created as
// "EFT.<name>" on first use; raises as the creation does.
vb::ObjectRef ConsoleForm(const std::string& name);

// Unloads every loaded form of the process but the host's dummy form.
void UnloadAddInForms();

// Every value of this file as in a freshly loaded add-in (tests).
void ResetBackOfficeState();

} // namespace vx::eft
