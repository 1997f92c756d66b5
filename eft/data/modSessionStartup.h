// modSessionStartup.h - the add-in's start-up: InitialiseObject, which every
// entry of the host runs first, the provider popup and provider objects it
// creates, and the module-wide settings and values it fills.
//
// Exports: LocalSettings/gLocalSettings, the start-up flags and values, the
// register values, the settings switches, gobjSession, gobjPopup and the
// provider objects, InitialiseObject, CreatePopup, CreateProviderObjects,
// FormatDateTimeText, AppPathFile, QuoteSql, InitialiseResources,
// ResetStartupState.
//
// Model. InitialiseObject runs its steps once per process: while
// gflagInitialised is True it answers True at once. A failed run leaves the
// flag False and keeps whatever the earlier steps set, so the next entry runs
// every step again with fresh service objects. The popup and the provider
// objects of the active "ProgramActivate" value are created by name through
// the add-in's class registration ("EFT.frmUKPopup", ...); a class that is
// not registered fails its creation like any other run-time error. All state
// here is module-wide, lives until the add-in unloads and is used on the
// host's GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vb/ObjectRef.h"

namespace vx::eft {

// --- Till settings -----------------------------------------------------------
// The registry values of the add-in key "SOFTWARE\Zarezuzedu\Vx Tender"
// (HKEY_LOCAL_MACHINE), one field per value. A value that cannot be read
// leaves its field as it was. Fields 1-55 are read by InitialiseObject
// (40-42 and 43-55 again by CreateProviderObjects), 56-61 by the back-office
// start-up.
struct LocalSettings {
    std::string gstrAUSEFTReceipt;          // 1 "AUSEFTReceipt"
    std::string gstrKittockIPAddress;       // 2 "KittockIPAddress"
    std::string gstrKittockPortNo;          // 3 "KittockPortNo"
    std::string gstrKittockGUID;            // 4 "KittockGUID"
    std::string gstrIPAddress;              // 5 "IPAddress"
    std::string gstrPortNo;                 // 6 "PortNo"
    std::string gstrEFT_DSN;                // 7 "EFT_DSN"
    std::string gstrEFT_UserName;           // 8 "EFT_UserName"
    std::string gstrEFT_PassWord;           // 9 "EFT_PassWord"
    std::string gstrEFT_AccUserName;        // 10 "EFT_AccUserName"
    std::string gstrEFT_AccPassWord;        // 11 "EFT_AccPassWord"
    std::string gstrPortwayIPAddress;       // 12 "PortwayIPAddress"
    std::string gstrPortwayPortNo;          // 13 "PortwayPortNo"
    std::string gstrDeviceTimeOut;          // 14 "DeviceTimeOut": card-reader time-out, seconds
    std::int32_t gintProgramActivateValue = 0;  // 15 "ProgramActivate": the provider mode; empty gives 2
    std::int32_t gintDeviceType = 0;        // 16 "DeviceType": the card-reader kind; empty gives 0
    std::string gstrAccountNumber;          // 17 "AccountNumber"
    std::string gstrVivoredLocalFloor;      // 18 "VivoredLocalFloor"
    std::string gstrVivoredTotalFloor;      // 19 "VivoredTotalFloor"
    std::int32_t gintRecallType = 0;        // 20 "RecallType" (mode 7): "0", "1" or "3"; other texts keep it
    std::string gstrRecallID;               // 21 "RecallID" (mode 7)
    std::string gstrDrovanSubtenant;        // 22 "DrovanSubtenant"
    std::string gstrDrovanLineOfBusiness;   // 23 "DrovanLineOfBusiness"
    std::string gstrDrovanWorkstation;      // 24 "DrovanWorkstation"
    std::string gstrPellamForPCIPAddress;   // 25 "PellamForPCIPAddress"
    std::string gstrPellamForPCPortNo;      // 26 "PellamForPCPortNo"
    std::string gstrPellamForCNPPCPortNo;   // 27 "PellamForCNPPCPortNo"
    std::string gstrPellamAccountID;        // 28 "PellamAccountID": terminal account
    std::string gstrPrepareLog;             // 29 "PrepareLog": "1" switches the log on
    std::string gstrPellamRctTimerValue;    // 30 "Pellam_RctTimerValue"
    std::string gstrReceiptPrinterOneName;  // 31 "ReceiptPrinterOneName"
    std::string gstrReceiptPrinterTwoName;  // 32 "ReceiptPrinterTwoName"
    std::string gstrReceiptPrinterOneType;  // 33 "ReceiptPrinterOneType"
    std::string gstrReceiptPrinterTwoType;  // 34 "ReceiptPrinterTwoType"
    std::string gstrDrovanGCItem;           // 35 "DrovanGCItem"
    std::string gstrGCBalance;              // 36 "GCBalance"
    std::string gstrGCManual;               // 37 "GCManual"
    std::string gstrMPSBIPAddress;          // 38 "MPSBIPAddress"
    std::string gstrMPSBPortNo;             // 39 "MPSBPortNo"
    std::string gstrPOSHardware;            // 40 "POSHardware"
    std::string gstrPOSSoftwareName;        // 41 "POSSoftwareName"
    std::string gstrPOSSoftwareNumber;      // 42 "POSSoftwareNumber"
    std::string gstrPellamWebAddres;        // 43 "PellamWebAddres": web-service values 43-55
    std::string gstrPellamHost;             // 44 "PellamHost"
    std::string gstrPellamMerchantData;     // 45 "PellamMerchantData"
    std::string gstrPellamWebAccountID;     // 46 "PellamWebAccountID": web-service account
    std::string gstrPellamGUID;             // 47 "PellamGUID"
    std::string gstrPellamRefundPw;         // 48 "PellamRefundPw"
    std::string gstrPellamAccountNo;        // 49 "PellamAccountNo"
    std::string gstrPellamSettings;         // 50 "PellamSettings"
    std::string gstrXMLVersion;             // 51 "XMLVersion"
    std::string gstrPellamLiveAuthorize;    // 52 "PellamLiveAuthorize"
    std::string gstrPellamLiveConfirm;      // 53 "PellamLiveConfirm"
    std::string gstrPellamTestAuthorize;    // 54 "PellamTestAuthorize"
    std::string gstrPellamTestConfirm;      // 55 "PellamTestConfirm"
    std::string gstrSessionVariableSetting; // 56 "Session Variable"
    std::string gstrDataSource;             // 57 "Data Source"
    std::string gstrUserID;                 // 58 "User ID"
    std::string gstrPassword;               // 59 "Password", coded as stored
    std::string gstrInitialCatalog;         // 60 "Initial Catalog"
    std::string gstrConnectTimeout;         // 61 "Connect Timeout"
};

extern LocalSettings gLocalSettings;
// The till's "DeviceTimeOut" as the whole seconds of a wait that must end:
// 1 when the setting is empty, no number or not above 0.
int DeviceTimeOutSeconds();

// The till's three POS identification texts of the New Zealand provider.
// Filled in mode 10 from the same read as gLocalSettings' three copies; the
// settings window writes both, so they never disagree.
struct CorvaneSettings {
    std::string strPOSHardware;
    std::string strPOSSoftwareName;
    std::string strPOSSoftwareNumber;
};
extern CorvaneSettings gCorvaneSettings;

// --- Start-up flags and values --------------------------------------------------

// Set as the last step of a successful start-up; while True every call of
// InitialiseObject answers True at once.
extern bool gflagInitialised;
// Set by the tender and start-of-POS hooks before their start-up; never
// cleared; switches the catalogue check on.
extern bool gflagFromPOSHook;
// The catalogue message of a "ZIVA" host has been shown in this process.
extern bool gflagCatalogMessageShown;
// The back-office start-up's table check found the add-in's tables (False on
// the point-of-sale side); the receipt renderer builds its address and footer
// blocks only then.
extern bool gflagTablesChecked;
// "Add On Program": "ZIVA" or "ZOV".
extern std::string gstrAddOnProgram;
// "Session Variable": the number of a host session variable.
extern std::string gstrSessionVariable;
// The host's registry root of gstrAddOnProgram.
extern std::string gstrHostRoot;
// The host register number ("\POSUser\Register" Number under gstrHostRoot).
extern std::string gstrRegisterNumber;
// The register number a "Number" text names: the text as a whole number when,
// trimmed, it is not empty; 1 for a text of blanks. An empty text is a
// register not configured yet, which callers tell apart before they ask:
// it raises 13 (type mismatch), as does a text that is no number.
std::int32_t RegisterNumberValue(const std::string& text);
// The add-in's folder.
extern std::string gstrAppPath;
// VUR 2009 host: the newest version of its version history, and its first
// three characters as a number.
extern std::string gstrPOS2009Version;
extern double gdblPOS2009Version;
// Classic host: the host program's version, and that version read as a
// number whatever the locale's decimal sign.
extern double gdblRMSVersion;
extern double gdblRMSVersionValue;
// Copy of "DeviceType", made only when the value is not empty.
extern std::int32_t gintMSRType;
// The host data folder of card-range, exchange and log files.
extern std::string gstrDataDirectory;
// The host's card-software kind (3 unless the host registry says otherwise).
extern std::int16_t gintEDCSoftware;
// "True" when a receipt printer is named and switched on for this register.
extern std::string gstrReceiptPrinterAvailable;
// Receipt printers 1 and 2, copied only in modes 1 and 12.
extern std::int16_t gintPrinterOneType;
extern std::string gstrPrinterOneName;
extern std::int16_t gintPrinterTwoType;
extern std::string gstrPrinterTwoName;
// The card tender the second authorisation bridge authorises; 0 after a
// successful start-up.
extern std::int32_t gintCurrentTenderID;

// --- Register values ------------------------------------------------------------
// The register's row of VxEFT_Configuration (Booleans as "True"/"False").

extern std::string gstrMotsValue;          // MOTS, changed by popups during an authorisation
extern std::string gstrRegisterMotsValue;  // MOTS as loaded, from which gstrMotsValue is restored
extern std::string gstrPCRValue;           // PCR
extern std::string gstrAVSValue;           // AVS
extern bool gflagMCR;                      // MCR
extern bool gflagAPR;                      // APR
extern std::string gstrCV2Value;           // CV2
extern std::string gstrTouchScreenValue;   // TouchScreen
extern std::string gstrCCSCNPValue;        // CCSCNP
extern std::string gstrPrinter1Value;      // Printer1: receipt printer 1 used
extern std::string gstrPrinter2Value;      // Printer2: receipt printer 2 used
extern std::string gstrECommValue;         // EComm

// --- Settings switches ----------------------------------------------------------
// Main switches of the settings row, kept apart from gConfiguration.

extern std::string gstrMask;
extern std::int16_t gintEnableCashBack;
extern std::int16_t gintEnableGratuity;
extern std::int16_t gintUseVeRovuda;  // the add-in's own tender screen on or off
extern std::int16_t gintPrintICCDebugInfo;

// --- Host session, popup and provider objects ------------------------------------

// The host session, set by the calling hook before the start-up.
extern vb::ObjectRef gobjSession;
// The provider popup of the active mode (not loaded until first used).
extern vb::ObjectRef gobjPopup;
// The UK card configuration and card data record (UK modes).
extern vb::ObjectRef gobjVxCCConfig;
extern vb::ObjectRef gobjTrackData;
// The UK card configuration is present; cleared by the sale's amount
// preparation; read by the tender-description reader.
extern bool gflagVxCCConfigLoaded;
extern vb::ObjectRef gobjPellamExch;
extern vb::ObjectRef gobjPCChargeExch;
extern vb::ObjectRef gobjPCChargeConfig;
extern vb::ObjectRef gobjICVerifyConfig;
extern vb::ObjectRef gobjICVerifyExch;
extern vb::ObjectRef gobjCorvaneExch;
extern vb::ObjectRef gobjCorvaneConfig;
extern vb::ObjectRef gobjDrovanExch;
extern vb::ObjectRef gobjDrovanConfig;
extern vb::ObjectRef gobjMPSBExch;
// The one Spanish popup of the process, made by CreatePopup on first use and
// kept (loaded and hidden) between tenders; the end-of-service hook unloads it.
extern vb::ObjectRef gobjSpainPopup;

// --- Procedures -------------------------------------------------------------------

// Prepares the add-in once per process; True when it is ready (now or from an
// earlier call). Every failure answers False: the boxes of the failing step
// ("Cannot create Command Object", "Please Configure Register to be used,
// from ZIVA/SMS - Administrator/Manager", the catalogue messages, "Please Run
// Administrator And Connect To The Database.", ...), none for an "Add On
// Program" other than "ZIVA"/"ZOV", and the error box "InitialiseObject in
// ModSession" with the step number for a run-time error.
bool InitialiseObject();

// Creates the popup of the active mode into gobjPopup (mode 13 first a new
// gobjMPSBExch); mode 7 reuses one shared Spanish popup. For a mode without
// a popup shows "Please select the EFT Program Type from VeRovuda", clears
// gobjPopup and answers False. A failing creation raises to the caller.
bool CreatePopup();

// Creates the exchange and configuration objects of the active mode, runs
// the configuration's Load (answer ignored) and reads the mode's extra
// registry values. Answers True; a failing creation or read raises to the
// caller.
bool CreateProviderObjects();

// `value` (a date-time text) as "yyyy-mm-dd Hh:Mm:Ss AMPM"; raises 13 when it
// is no date.
std::string FormatDateTimeText(const std::string& value);

// The add-in's folder joined with `fileName` by one backslash.
std::string AppPathFile(const std::string& fileName);

// Doubles every single quote of `text` in place and answers it in single
// quotes: a'b gives 'a''b'.
std::string QuoteSql(std::string& text);

// Points the translation table and the help file at the add-in's folder and
// keeps the folder in gstrAppPath; a failure shows the error box (no
// procedure name, statement 0).
void InitialiseResources();

// Every value of this file as in a freshly loaded add-in (tests).
void ResetStartupState();

} // namespace vx::eft
