// CardAuth.h - the card-authorisation object of the add-in ("EFT.CardAuth")
// and the card-authorisation settings behind its properties.
//
// Exports: CardAuthSettings, gCardAuth, the authorisation's module-wide
// values (gstrRegistryText, gflagPreRecorded, gflagInvokeByVeRovuda,
// gflagAuthorisedInSale, gintTotalsCounter), the add-in's version numbers
// (kAppMajor, kAppMinor, kAppRevision, AppVersionText), CardAuth,
// kCardAuthProgId, the put rules PutCardHolderPresent, PutSynchronous and
// PutPopup, ResetCardAuthState.
//
// Model. A CardAuth holds no state of its own: its 49 properties are the
// till's card-authorisation settings, one set per process in gCardAuth (and,
// for MSRType and DataDirectory, the start-up's gintMSRType and
// gstrDataDirectory), shared by every CardAuth and CABridge object and read
// by the provider popups. The six communication properties are not stored:
// they reach CommPort, Handshaking and Settings of the held popup's "comMSR"
// and "comPrinter" controls by name.
//
// Automatic and PreRecorded check the sale (CheckHooks, the amounts, the
// account tender, the offline flag), let SetCardAuthProperties choose the
// popup of the till's "ProgramActivate" value and set the settings, call the
// popup's member of the same name by name (ProviderPopup.h), unload the popup
// (all but the shared Spanish one), log the result record and return the
// popup's answer. One authorisation runs at a time in a process: a popup
// pumps messages while it waits, and nothing here refuses or queues a second
// call made meanwhile, as in the original.
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/ProviderPopup.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kCardAuthProgId = "EFT.CardAuth";

// The add-in's version as its log banners write it (major.minor.revision).
inline constexpr int kAppMajor = 1;
inline constexpr int kAppMinor = 0;
inline constexpr int kAppRevision = 0;
// "1.0.0".
std::string AppVersionText();

// The stored card-authorisation settings; zero, False, empty or Nothing
// until something sets them.
struct CardAuthSettings {
    std::int32_t TextAlignment = 0;
    std::int32_t TextAppearance = 0;
    std::int32_t BackStyle = 0;
    std::int32_t BackColor = 0;
    std::int32_t LabelBackColor = 0;
    std::int32_t TextBackColor = 0;
    std::int32_t TextBorderStyle = 0;
    bool Enabled = false;
    std::int32_t LabelForeColor = 0;
    std::int32_t TextForeColor = 0;
    vb::ObjectRef LabelFont;
    vb::ObjectRef TextFont;
    bool CardHolderPresent = false;
    std::int16_t TillID = 0;
    std::string CashierName;
    std::int16_t TimeOut = 0;  // seconds a popup waits for its provider
    bool PromptForGratuity = false;
    bool Synchronous = false;
    bool Popup = false;
    bool PopupModal = false;
    std::string StartSentinel;  // track 2
    std::string EndSentinel;
    std::string StartSentinelTrack1;
    std::string EndSentinelTrack1;
    std::string StartSentinelTrack3;
    std::string EndSentinelTrack3;
    std::string MSRInitString;  // sent to a serial card reader when opened
    std::string MSRDeviceName;
    std::int32_t PrinterType = 0;  // enmPrinterType
    std::string PrinterName;
    std::string PrinterHeader1;
    std::string PrinterHeader2;
    std::string PrinterHeader3;
    std::string PrinterInitString;
    std::string PrinterCutString;  // makes a serial slip printer cut
    std::int16_t PrinterAdvanceLines = 0;
    std::int16_t PrinterColumns = 0;
};

extern CardAuthSettings gCardAuth;

// The put rules of the settings whose put does more than store, kept by
// every object that offers these properties (CardAuth, CABridge).
// CardHolderPresent takes a Boolean text ("True", "False", a number); any
// other text raises 13 and keeps the value.
void PutCardHolderPresent(const std::string& text);
// Synchronous False also turns Popup off.
void PutSynchronous(bool value);
// Popup True also turns Synchronous on.
void PutPopup(bool value);

// The "ProgramActivate" text as SetCardAuthProperties last read it.
extern std::string gstrRegistryText;
// False during Automatic, True from PreRecorded on.
extern bool gflagPreRecorded;
// The caller's flagInvokeByVeRovuda, kept by SetCardAuthProperties.
extern bool gflagInvokeByVeRovuda;
// Set by Automatic once the sale checks passed; cleared by the tender hook.
extern bool gflagAuthorisedInSale;
// gflagUKPopupUsed lives with the popups' protocol (ProviderPopup.h).
// Counter of the authorisation's totals step; the print-receipt hook sets it
// back to 0 on a New Zealand till.
extern std::int16_t gintTotalsCounter;

class CardAuth : public com::Dispatchable<CardAuth> {
public:
    // Class_Initialize: unless the register is flagged offline, runs the
    // add-in's start-up (its answer is not used).
    CardAuth();
    // Class_Terminate: drops the held popup.
    ~CardAuth() override;

    // The dispatch interface _CardAuth: the 49 properties, then Automatic,
    // PreRecorded, SetPrinterPropertiesPOS2009, SetPrinterProperties and
    // SetCardAuthProperties.
    static const com::MemberTable& Members();

    // Authorises a card read now: True when the popup approved; `orData`
    // then holds the result (the popup's replacement, when it made one).
    // False when the hook list lacks the tender hook, an account tender has
    // no customer or no popup could be made ready; True with a new empty
    // record, and no popup touched, while the register is offline. Errors
    // of the popup's call (438 for a popup without the member) and of the
    // steps outside SetCardAuthProperties are raised to the caller; a
    // "PrepareLog" that is no number raises 13 before anything is logged.
    bool Automatic(vb::Currency& cAmount, vb::ObjectRef& orData, vb::Currency& cCash, bool& flagInvokeByVeRovuda);
    // Authorises card data recorded earlier: as Automatic without the
    // amount, account and offline checks (offline answers False), the
    // popup's PreRecorded getting the caller's own arguments.
    bool PreRecorded(vb::Currency& cAmount, vb::ObjectRef& orData, vb::Currency& cCash, bool& flagInvokeByVeRovuda);
    // Does nothing on a VUR 2009 host; True.
    bool SetPrinterPropertiesPOS2009();
    // Finds the register's receipt printer (gintActivePrinter,
    // gstrActivePrinterName, gintActivePrinterType): from the host session
    // when the flag is True, else from the host registry and the Register
    // row. False only for an "Add On Program" other than "ZIVA"/"ZOV".
    // Catches nothing.
    bool SetPrinterProperties(bool& flagInvokeByVeRovuda);
    // Makes the popup of the till's program type ready in gobjPopup and
    // sets the card-authorisation settings. False while offline, for a
    // program type without a popup ("Please select the EFT Program Type
    // from VeRovuda"), when the operator declines the testing mode offered
    // without a host session, and after any run-time error (logged as
    // "Error : In SetCardAuthProperties", its description shown).
    bool SetCardAuthProperties(bool flagInvokeByVeRovuda);

private:
    // Writes the record's 19 properties to the log, the card number and
    // expiry masked in the written copy only.
    void LogOutRecord(const vb::ObjectRef& orData);
};

// Every value of this file as in a freshly loaded add-in (tests).
void ResetCardAuthState();

} // namespace vx::eft
