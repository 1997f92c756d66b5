// modSessionStartup.cpp - InitialiseObject and its helpers, the popup and
// provider objects, and the module-wide values of the start-up.
#include "eft/data/modSessionStartup.h"
#include "eft/data/SettingNumbers.h"

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/clsSQL.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/TableChecks.h"

#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/Versions.h"
#include "platform/forms/Form.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// --- Till settings -----------------------------------------------------------
LocalSettings gLocalSettings;
// The text is converted again on each call, so a changed setting counts from the next call on.
// Text that CInt refuses, such as "", gives 1 through the catch, and zero or a negative number is
// raised to 1, so a caller gets at least one second: "30" gives 30, "-5" gives 1.
int DeviceTimeOutSeconds() {
    try {
        const int seconds = vb::CInt(vb::Variant(gLocalSettings.gstrDeviceTimeOut));
        return seconds > 0 ? seconds : 1;
    } catch (const vb::VbError&) {
        return 1;
    }
}
CorvaneSettings gCorvaneSettings;

// --- Start-up flags and values --------------------------------------------------
bool gflagInitialised = false;
bool gflagTablesChecked = false;
bool gflagFromPOSHook = false;
// Keeps the ZIVA mismatch box of step 8 to one showing; later attempts with the same mismatch fail
// without a box until ResetStartupState clears the flag.
bool gflagCatalogMessageShown = false;
std::string gstrAddOnProgram;
std::string gstrSessionVariable;
std::string gstrHostRoot;
std::string gstrRegisterNumber;

// Text made up of blanks counts as register 1, but "" goes on to CLng and raises, as does text
// that is not a number. So "  " gives 1 and " 12 " gives 12. InitialiseObject turns an empty
// number away in step 7, before its call in step 10.
std::int32_t RegisterNumberValue(const std::string& text) {
    const std::string trimmed = vb::Trim(text);
    return trimmed.empty() && !text.empty() ? 1 : vb::CLng(vb::Variant(trimmed));
}
std::string gstrAppPath;
std::string gstrPOS2009Version;
// Taken from the first three characters of gstrPOS2009Version, so digits after the first decimal
// do not count: "2.01" is cut to "2.0" and gives 2. Stays 0 on a host without the 2009 schema,
// where gdblRMSVersion is filled instead.
double gdblPOS2009Version = 0;
double gdblRMSVersion = 0;
double gdblRMSVersionValue = 0;
// Follows gLocalSettings.gintDeviceType when the registry names a device type. With an empty
// setting the device type becomes 0 while this value stays as it was.
std::int32_t gintMSRType = 0;
std::string gstrDataDirectory;
std::int16_t gintEDCSoftware = 0;
// Holds the words "True" or "False" and is compared as text; it is "" until step 20 has run.
std::string gstrReceiptPrinterAvailable;
std::int16_t gintPrinterOneType = 0;
std::string gstrPrinterOneName;
std::int16_t gintPrinterTwoType = 0;
std::string gstrPrinterTwoName;
std::int32_t gintCurrentTenderID = 0;

// --- Register values ------------------------------------------------------------
std::string gstrMotsValue;
std::string gstrRegisterMotsValue;
std::string gstrPCRValue;
std::string gstrAVSValue;
bool gflagMCR = false;
bool gflagAPR = false;
std::string gstrCV2Value;
std::string gstrTouchScreenValue;
std::string gstrCCSCNPValue;
std::string gstrPrinter1Value;
std::string gstrPrinter2Value;
std::string gstrECommValue;

// --- Settings switches ----------------------------------------------------------
std::string gstrMask;
std::int16_t gintEnableCashBack = 0;
std::int16_t gintEnableGratuity = 0;
std::int16_t gintUseVeRovuda = 0;
std::int16_t gintPrintICCDebugInfo = 0;

// --- Host session, popup and provider objects ------------------------------------
vb::ObjectRef gobjSession;
// The form that CreatePopup chose for the current mode. In mode 7 it refers to the same object as
// gobjSpainPopup; after an unknown mode it is null.
vb::ObjectRef gobjPopup;
vb::ObjectRef gobjVxCCConfig;
vb::ObjectRef gobjTrackData;
// Set by CreateProviderObjects in the UK modes. Step 19 makes and loads a configuration object of
// its own without touching this flag.
bool gflagVxCCConfigLoaded = false;
vb::ObjectRef gobjPellamExch;
vb::ObjectRef gobjPCChargeExch;
vb::ObjectRef gobjPCChargeConfig;
vb::ObjectRef gobjICVerifyConfig;
vb::ObjectRef gobjICVerifyExch;
vb::ObjectRef gobjCorvaneExch;
vb::ObjectRef gobjCorvaneConfig;
vb::ObjectRef gobjDrovanExch;
vb::ObjectRef gobjDrovanConfig;
vb::ObjectRef gobjMPSBExch;
vb::ObjectRef gobjSpainPopup;

namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kDozezRoot = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
constexpr const char* kQuickSellRoot = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";
constexpr const char* kRunAdministrator = "Please Run Administrator And Connect To The Database.";

// A new instance of the add-in's class `name` ("frmUKPopup").
vb::ObjectRef NewObject(const char* name) { return com::CreateObject(std::string("EFT.") + name); }

// Reads a value of the add-in key into `target` (unchanged when missing).
void ReadSetting(const char* value, std::string& target) {
    // Since a missing value leaves the target alone, whatever the field held before acts as the
    // default. A caller that has to notice a missing value must pass an empty string.
    gobjRegistry->GetData(2, kAddInKey, value, target);
}

// Runs a configuration object's Load, whose answer nobody uses.
void Load(const vb::ObjectRef& config) { com::Call(config, "Load"); }

void SetParameter(ado::Command& command, const char* name, const vb::Variant& value) {
    command.Parameters()->Item(vb::Variant(name))->SetValue(value);
}

// Turns a command that was never made into VB error 91 (object variable not set), so that it
// reaches the error box of InitialiseObject with its step number instead of dereferencing a null
// reference.
ado::Command& Prepared(const vb::Ref<ado::Command>& command) {
    if (!command) vb::Raise(91);
    return *command;
}

// Converts the field as it is, so a Null column raises. Where Null is acceptable, the code joins
// the value with "" first, as LoadSettingsSwitches does for Mask.
std::string FieldText(ado::Recordset& rs, const char* column) {
    return vb::CStr(rs.Field(vb::Variant(column)));
}

// Step 5: the host's version.
void ReadHostVersion() {
    // gflagPOS2009 must be decided before this runs: it picks both the source of the version and
    // which of the version variables are filled.
    if (gflagPOS2009) {
        const vb::Variant version = gobjDatabase->GetSingleValue(vb::Variant(gobjSQL->GetMaxVersion()));
        // Joining with "" turns a Null answer, as from a maximum over no rows, into empty text,
        // which Val then reads as 0.
        gstrPOS2009Version = vb::CStr(vb::Concat(version, vb::Variant("")));
        // Read with "." whatever the locale, so 1.10 is 1.1 everywhere.
        gdblPOS2009Version = vb::Val(vb::Left(gstrPOS2009Version, 3));
    } else {
        gdblRMSVersion = vb::Val(vb::CStr(vb::Concat(gobjRegionalSettings->GetRMSVersion(), vb::Variant(""))));
        gdblRMSVersionValue = gdblRMSVersion;
    }
}

// Step 6: the mode and the reader kind; missing and empty values both give
// the defaults.
void ReadModeAndHost() {
    std::string text;
    ReadSetting("ProgramActivate", text);
    // A mode of 2 is the default, which puts an unconfigured till among the UK modes of IsUkMode.
    gLocalSettings.gintProgramActivateValue = text.empty() ? 2 : LongSetting("ProgramActivate", text);
    // ReadSetting leaves its target unchanged when the value is missing. Without this clear, a
    // till with ProgramActivate 7 and no DeviceType would end up with device type 7.
    text.clear();
    ReadSetting("DeviceType", text);
    if (text.empty()) {
        gLocalSettings.gintDeviceType = 0;
    } else {
        gLocalSettings.gintDeviceType = vb::CLng(vb::Variant(text));
        gintMSRType = gLocalSettings.gintDeviceType;
    }
    // Step 7 takes the host's registry root from this name and step 8 its way of finding the host
    // database, so it has to be read before both.
    ReadSetting("Add On Program", gstrAddOnProgram);
    ReadSetting("Session Variable", gstrSessionVariable);
}

// Step 8: true when the add-in and the host use the same database.
bool CatalogueMatches() {
    std::string strAddInCatalog;
    ReadSetting("Initial Catalog", strAddInCatalog);
    std::string strHostCatalog;
    const bool dozez = gstrAddOnProgram == "ZIVA";
    if (dozez) {
        // A ZIVA host is asked through its own live session: the "Current Catalog" property of the
        // recordset's connection names the database really in use. The other host's name comes
        // from its registry key instead.
        const vb::ObjectRef rs =
            com::Call(gobjSession, "openRecordSet", vb::Variant("Select * From Configuration"), vb::Variant(true))
                .GetObject();
        const vb::ObjectRef connection = com::Get(rs, "ActiveConnection").GetObject();
        const vb::ObjectRef properties = com::Get(connection, "Properties").GetObject();
        const vb::ObjectRef property = com::Call(properties, "Item", vb::Variant("Current Catalog")).GetObject();
        strHostCatalog = vb::CStr(vb::Concat(com::Get(property, "Value"), vb::Variant("")));
    } else {
        gobjRegistry->GetData(2, std::string(kQuickSellRoot) + "\\Server\\Database", "Initial Catalog",
                              strHostCatalog);
    }
    // Upper and lower case are ignored, so "VxTender" and "VXTENDER" count as the same database.
    if (vb::UCase(strAddInCatalog) == vb::UCase(strHostCatalog)) return true;
    if (!dozez) {
        msgRequest("Vx Tender and Quick Sell Database are different. Application will Close.", 0);
    } else if (!gflagCatalogMessageShown) {
        msgRequest("Vx Tender and ZIVA Database are different. Application will Close.", 0);
        gflagCatalogMessageShown = true;
    }
    return false;
}

// Step 11: the register's configuration row; false after its box.
bool LoadRegisterValues() {
    // The command is run up to twice below with this one parameter value, so the register must be
    // set before the first Execute.
    ado::Command& command = Prepared(gcmdGetCurrentConfiguration);
    SetParameter(command, "RegisterID", vb::Variant(vb::CInt(vb::Variant(gstrRegisterID))));
    std::int32_t affected = 0;
    // On the 2009 schema the first run just finds out whether the register has a row. If not, the
    // insert adds one, and the second run below is what can see it.
    if (gflagPOS2009) {
        vb::Ref<ado::Recordset> first = command.Execute();
        if (first && first->EOF()) gobjDatabase->Execute(gobjSQL->InsertVxEFT_Configuration_First(), affected);
        // State 0 is ADO's closed state; closing a recordset that is already closed would raise.
        if (first && first->State() != 0) first->Close();
    }
    vb::Ref<ado::Recordset> rs = command.Execute();
    if (!rs) {
        msgResponse(kRunAdministrator, 0);
        return false;
    }
    if (!rs->EOF()) {
        gstrMotsValue = FieldText(*rs, "MOTS");
        // Starts out equal to gstrMotsValue. They are separate variables, so a later change to one
        // does not reach the other.
        gstrRegisterMotsValue = gstrMotsValue;
        gstrPCRValue = FieldText(*rs, "PCR");
        gstrAVSValue = FieldText(*rs, "AVS");
        // CBool takes 0 as false and other numbers as true; a Null here raises to InitialiseObject
        // and leaves the fields below it unread.
        gflagMCR = vb::CBool(rs->Field(vb::Variant("MCR")));
        gflagAPR = vb::CBool(rs->Field(vb::Variant("APR")));
        gstrCV2Value = FieldText(*rs, "CV2");
        gstrTouchScreenValue = FieldText(*rs, "TouchScreen");
        gstrCCSCNPValue = FieldText(*rs, "CCSCNP");
        gstrPrinter1Value = FieldText(*rs, "Printer1");
        gstrPrinter2Value = FieldText(*rs, "Printer2");
        gstrECommValue = FieldText(*rs, "EComm");
    } else if (!gflagPOS2009) {
        // Without the 2009 schema a missing row ends the start-up, since the row is expected to
        // come from the administrator program that the box names.
        rs->Close();
        msgResponse(kRunAdministrator, 0);
        return false;
    } else {
        gobjDatabase->Execute(gobjSQL->InsertVxEFT_Configuration_First(), affected);
    }
    rs->Close();
    return true;
}

// Step 12: the settings switches; false after its box.
bool LoadSettingsSwitches() {
    vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetSettings());
    // The null test comes first so that EOF is not asked of a missing recordset; the close inside
    // needs the same test again because either condition leads there.
    if (!rs || rs->EOF()) {
        if (rs) rs->Close();
        msgResponse(kRunAdministrator, 0);
        return false;
    }
    // Mask may be Null and then becomes "". The switches below are converted directly, so a Null
    // in one of them raises and step 12 appears in the error box.
    gstrMask = vb::CStr(vb::Concat(rs->Field(vb::Variant("Mask")), vb::Variant("")));
    gintEnableCashBack = vb::CInt(rs->Field(vb::Variant("EnableCashBack")));
    gintEnableGratuity = vb::CInt(rs->Field(vb::Variant("EnableGratuity")));
    gintUseVeRovuda = vb::CInt(rs->Field(vb::Variant("UseVeRovuda")));
    gintPrintICCDebugInfo = vb::CInt(rs->Field(vb::Variant("PrintICCDebugInfo")));
    // Written straight into the settings record, ahead of step 17, where LoadConfiguration fills
    // the whole record from the same query.
    gConfiguration.MaximumNoOfUsers = vb::CInt(rs->Field(vb::Variant("MaximumNoOfUsers")));
    rs->Close();
    return true;
}

// Step 13: the till's settings.
// The thirteen values of the UK web service: read with every setting at the
// start, and again when the UK terminal's exchange object is made.
void ReadWebServiceSettings(LocalSettings& s) {
    ReadSetting("PellamWebAccountID", s.gstrPellamWebAccountID);
    ReadSetting("PellamGUID", s.gstrPellamGUID);
    ReadSetting("PellamMerchantData", s.gstrPellamMerchantData);
    // The registry is searched for the name exactly as spelled here, so a corrected spelling would
    // no longer find the value on tills already set up.
    ReadSetting("PellamWebAddres", s.gstrPellamWebAddres);
    ReadSetting("PellamHost", s.gstrPellamHost);
    ReadSetting("PellamRefundPw", s.gstrPellamRefundPw);
    ReadSetting("PellamAccountNo", s.gstrPellamAccountNo);
    ReadSetting("PellamSettings", s.gstrPellamSettings);
    ReadSetting("XMLVersion", s.gstrXMLVersion);
    ReadSetting("PellamLiveAuthorize", s.gstrPellamLiveAuthorize);
    ReadSetting("PellamLiveConfirm", s.gstrPellamLiveConfirm);
    ReadSetting("PellamTestAuthorize", s.gstrPellamTestAuthorize);
    ReadSetting("PellamTestConfirm", s.gstrPellamTestConfirm);
}

// Needs the mode from step 6, because the recall values depend on it. A missing value leaves its
// field as it was, so running this again does not clear settings that were removed from the
// registry.
void ReadLocalSettings() {
    LocalSettings& s = gLocalSettings;
    ReadSetting("AUSEFTReceipt", s.gstrAUSEFTReceipt);
    ReadSetting("IPAddress", s.gstrIPAddress);
    ReadSetting("PortNo", s.gstrPortNo);
    ReadSetting("KittockIPAddress", s.gstrKittockIPAddress);
    ReadSetting("KittockPortNo", s.gstrKittockPortNo);
    ReadSetting("KittockGUID", s.gstrKittockGUID);
    ReadSetting("EFT_DSN", s.gstrEFT_DSN);
    ReadSetting("EFT_UserName", s.gstrEFT_UserName);
    ReadSetting("EFT_PassWord", s.gstrEFT_PassWord);
    ReadSetting("EFT_AccUserName", s.gstrEFT_AccUserName);
    ReadSetting("EFT_AccPassWord", s.gstrEFT_AccPassWord);
    ReadSetting("DeviceTimeOut", s.gstrDeviceTimeOut);
    ReadSetting("AccountNumber", s.gstrAccountNumber);
    ReadSetting("PortwayIPAddress", s.gstrPortwayIPAddress);
    ReadSetting("PortwayPortNo", s.gstrPortwayPortNo);
    ReadSetting("VivoredLocalFloor", s.gstrVivoredLocalFloor);
    ReadSetting("VivoredTotalFloor", s.gstrVivoredTotalFloor);
    ReadSetting("PrepareLog", s.gstrPrepareLog);
    ReadSetting("Pellam_RctTimerValue", s.gstrPellamRctTimerValue);
    if (s.gintProgramActivateValue == 7) {
        std::string recall;
        ReadSetting("RecallType", recall);
        // The text must match exactly: "1" is taken, while "2", " 1" or "" leave gintRecallType
        // unchanged. The test also means that CLng cannot fail here.
        if (recall == "0" || recall == "1" || recall == "3") s.gintRecallType = vb::CLng(vb::Variant(recall));
        ReadSetting("RecallID", s.gstrRecallID);
    }
    ReadSetting("POSHardware", s.gstrPOSHardware);
    ReadSetting("POSSoftwareName", s.gstrPOSSoftwareName);
    ReadSetting("POSSoftwareNumber", s.gstrPOSSoftwareNumber);
    ReadSetting("DrovanSubtenant", s.gstrDrovanSubtenant);
    ReadSetting("DrovanLineOfBusiness", s.gstrDrovanLineOfBusiness);
    ReadSetting("DrovanWorkstation", s.gstrDrovanWorkstation);
    ReadSetting("PellamForPCIPAddress", s.gstrPellamForPCIPAddress);
    ReadSetting("PellamForPCPortNo", s.gstrPellamForPCPortNo);
    ReadSetting("PellamForCNPPCPortNo", s.gstrPellamForCNPPCPortNo);
    ReadSetting("PellamAccountID", s.gstrPellamAccountID);
    ReadWebServiceSettings(s);
    ReadSetting("ReceiptPrinterOneName", s.gstrReceiptPrinterOneName);
    ReadSetting("ReceiptPrinterTwoName", s.gstrReceiptPrinterTwoName);
    ReadSetting("ReceiptPrinterOneType", s.gstrReceiptPrinterOneType);
    ReadSetting("ReceiptPrinterTwoType", s.gstrReceiptPrinterTwoType);
    ReadSetting("DrovanGCItem", s.gstrDrovanGCItem);
    ReadSetting("GCBalance", s.gstrGCBalance);
    ReadSetting("GCManual", s.gstrGCManual);
    ReadSetting("MPSBIPAddress", s.gstrMPSBIPAddress);
    ReadSetting("MPSBPortNo", s.gstrMPSBPortNo);
}

// Step 14: the host's data folder.
void ReadDataFolder() {
    // The 2009 host has no folder setting of its own here, so the add-in's folder is used.
    // gstrAppPath comes from InitialiseResources in step 2, which must have run.
    if (gflagPOS2009) {
        gintEDCSoftware = 3;
        gstrDataDirectory = gstrAppPath + "\\";
        return;
    }
    const std::string key = std::string(kDozezRoot) + "\\POSUser\\EDC";
    std::string software;
    gobjRegistry->GetData(2, key, "Software", software);
    // A missing value gives 3, the same number that the 2009 branch sets.
    gintEDCSoftware = software.empty() ? std::int16_t{3} : vb::CInt(vb::Variant(software));
    gobjRegistry->GetData(2, key, "DataPath", gstrDataDirectory);
    // A missing or blank path falls back to the root of drive C; a path that was found is kept as
    // written, with or without a closing backslash.
    if (vb::Trim(gstrDataDirectory).empty()) gstrDataDirectory = "C:\\";
}

// True for 2 to 6 and for 12, so 1, 7 and 13 are false. The same modes share frmUKPopup in
// CreatePopup; a new UK mode has to be added in both places.
bool IsUkMode(std::int32_t mode) { return (mode >= 2 && mode <= 6) || mode == 12; }

// Step 20: which receipt printers this register may use.
void ReadPrinterAvailability() {
    const LocalSettings& s = gLocalSettings;
    // A printer counts when it has a name on this till and its flag in the register row is true.
    // The name is tested first, so the flag of an unnamed printer is not converted and cannot
    // raise.
    const bool one = !vb::Trim(s.gstrReceiptPrinterOneName).empty() && vb::CBool(vb::Variant(gstrPrinter1Value));
    const bool two = !vb::Trim(s.gstrReceiptPrinterTwoName).empty() && vb::CBool(vb::Variant(gstrPrinter2Value));
    gstrReceiptPrinterAvailable = (one || two) ? "True" : "False";
    const std::int32_t mode = s.gintProgramActivateValue;
    // The types and names are copied for modes 1 and 12; in other modes the four printer variables
    // keep their earlier contents.
    if (gstrReceiptPrinterAvailable == "True" && (mode == 12 || mode == 1)) {
        // An empty type fails here, through the caller's error box, as the
        // original did.
        gintPrinterOneType = vb::CInt(vb::Variant(s.gstrReceiptPrinterOneType));
        gstrPrinterOneName = s.gstrReceiptPrinterOneName;
        gintPrinterTwoType = vb::CInt(vb::Variant(s.gstrReceiptPrinterTwoType));
        gstrPrinterTwoName = s.gstrReceiptPrinterTwoName;
    }
}

} // namespace

// The variable step is raised before each stage so that the error box can tell where a failure
// arose. The order matters, as later stages use the objects, mode and register of earlier ones. A
// false return leaves gflagInitialised false, so the next call runs everything again from the
// start.
bool InitialiseObject() {
    int step = 1;
    try {
        if (gflagInitialised) return true;

        step = 2;
        // The translator has to exist before InitialiseResources, which gives it its file name and
        // shows an error box if it is missing.
        gobjTranslate = vb::MakeObject<clsTranslate>();
        InitialiseResources();
        // ReadSetting and the direct registry reads from step 6 on go through this object.
        gobjRegistry = vb::MakeObject<clsRegistry>();
        gobjDatabase = vb::MakeObject<clsDatabase>();
        gobjEncrypt = vb::MakeObject<clsEncrypt>();
        gobjLog = vb::MakeObject<clsLog>();

        step = 3;
        const std::string connection = BuildConnectionString(false, "", "", "", "", "");
        if (!gobjDatabase->ConnectionSuccessful(vb::Variant(connection))) return false;

        step = 4;
        gobjSQL = vb::MakeObject<clsSQL>();
        gobjRegionalSettings = vb::MakeObject<clsRegionalSettings>();
        if (!PrepareCommands()) {
            msgResponse("Cannot create Command Object", 0);
            return false;
        }

        step = 5;
        ReadHostVersion();

        step = 6;
        ReadModeAndHost();

        step = 7;
        if (gstrAddOnProgram == "ZIVA") {
            gstrHostRoot = kDozezRoot;
        } else if (gstrAddOnProgram == "ZOV") {
            gstrHostRoot = kQuickSellRoot;
        } else {
            // Any other host name, including an empty one, ends the start-up here without a
            // message box.
            return false;
        }
        gobjRegistry->GetData(2, gstrHostRoot + "\\POSUser\\Register", "Number", gstrRegisterNumber);
        // The 2009 schema may go on without a number, because step 10, which looks the register up
        // by it, is skipped there.
        if (gstrRegisterNumber.empty() && !gflagPOS2009) {
            msgResponse("Please Configure Register to be used, from ZIVA/SMS - Administrator/Manager", 0);
            return false;
        }

        step = 8;
        // The databases are compared just for a start from the POS hook; any other start skips the
        // test.
        if (gflagFromPOSHook && !CatalogueMatches()) return false;

        step = 9;
        // Step 13 reads these seven values again. Reading them here as well means that they are
        // loaded even when step 11 or 12 ends the start-up.
        ReadSetting("AccountNumber", gLocalSettings.gstrAccountNumber);
        ReadSetting("PrepareLog", gLocalSettings.gstrPrepareLog);
        ReadSetting("Pellam_RctTimerValue", gLocalSettings.gstrPellamRctTimerValue);
        ReadSetting("ReceiptPrinterOneName", gLocalSettings.gstrReceiptPrinterOneName);
        ReadSetting("ReceiptPrinterTwoName", gLocalSettings.gstrReceiptPrinterTwoName);
        ReadSetting("ReceiptPrinterOneType", gLocalSettings.gstrReceiptPrinterOneType);
        ReadSetting("ReceiptPrinterTwoType", gLocalSettings.gstrReceiptPrinterTwoType);

        step = 10;
        if (!gflagPOS2009) {
            ado::Command& registerId = Prepared(gcmdGetRegisterId);
            // The number passes through a 32-bit and then a 16-bit conversion. 40000 gets through
            // the first but overflows the second, and the error box then shows step 10.
            SetParameter(registerId, "Number", vb::Variant(vb::CInt(vb::Variant(RegisterNumberValue(gstrRegisterNumber)))));
            vb::Ref<ado::Recordset> rs = registerId.Execute();
            // When no row matches, gstrRegisterID keeps its earlier content.
            if (!rs->EOF()) gstrRegisterID = FieldText(*rs, "Id");
            rs->Close();
        }

        step = 11;
        if (!LoadRegisterValues()) return false;

        step = 12;
        if (!LoadSettingsSwitches()) return false;

        step = 13;
        ReadLocalSettings();

        step = 14;
        ReadDataFolder();

        step = 15;
        // Mode 7 is left out, so the start-up does not make the Spanish popup; CreatePopup makes
        // it when called in that mode.
        if (gLocalSettings.gintProgramActivateValue != 7 && !CreatePopup()) return false;

        step = 16;
        // CheckTables answering false skips the provider objects but does not stop the start-up.
        // The left-to-right test matters: the objects are not created before the tables have been
        // checked.
        if (CheckTables() && !CreateProviderObjects()) return false;

        step = 17;
        // Step 12 closed its recordset, so the row is fetched anew. LoadConfiguration raises on an
        // empty result, and step 12 has already turned that case away.
        vb::Ref<ado::Recordset> settings = gobjDatabase->GetRecordset(gobjSQL->GetSettings());
        LoadConfiguration(settings);
        settings->Close();

        step = 18;
        // The VUR 2009 host's printer loader does nothing.
        if (!gflagPOS2009) LoadPrinterSettings();

        step = 19;
        // Makes sure that the UK modes have a loaded configuration even when CheckTables kept step
        // 16 from making one. If step 16 did make one, this replaces it.
        if (IsUkMode(gLocalSettings.gintProgramActivateValue)) {
            gobjTrackData = NewObject("clsTrackData");
            gobjVxCCConfig = NewObject("clsVxCCConfig");
            Load(gobjVxCCConfig);
        }

        step = 20;
        // Comes after steps 11 and 13 because it combines the register's printer flags with the
        // till's printer names and types.
        ReadPrinterAvailability();

        step = 21;
        // Set last, so that a failure in an earlier step cannot leave the module marked as ready.
        gflagInitialised = true;
        gintCurrentTenderID = 0;
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "InitialiseObject in ModSession", step);
        return false;
    }
}

// Answers false for a mode outside 1 to 13, after its box. An object that cannot be created raises
// to the caller instead.
bool CreatePopup() {
    switch (gLocalSettings.gintProgramActivateValue) {
        case 1: gobjPopup = NewObject("frmAUSPopup"); break;
        case 2: case 3: case 4: case 5: case 6: case 12: gobjPopup = NewObject("frmUKPopup"); break;
        case 7:
            // The Spanish form is made once and then reused by later calls until ResetStartupState
            // releases it; the other modes get a new form on each call.
            if (!gobjSpainPopup) gobjSpainPopup = NewObject("frmSpainPopup");
            gobjPopup = gobjSpainPopup;
            break;
        case 8: gobjPopup = NewObject("frmUSPCChargePopup"); break;
        case 9: gobjPopup = NewObject("frmUSICVPopup"); break;
        case 10: gobjPopup = NewObject("frmCorvanePopUp"); break;
        case 11: gobjPopup = NewObject("frmSADrovanPopUP"); break;
        case 13:
            // In the start-up, step 16 makes a second exchange object in this mode and replaces
            // this one, provided that CheckTables answers true.
            gobjMPSBExch = NewObject("clsMPSBExch");
            gobjPopup = NewObject("frmMPSBPopUp");
            break;
        default:
            msgResponse("Please select the EFT Program Type from VeRovuda", 0);
            // Drops any popup of an earlier mode, so that callers do not go on with a form that
            // does not fit the setting.
            gobjPopup = nullptr;
            return false;
    }
    return true;
}

// Each path that completes answers true; an object that cannot be created raises to the caller.
// Modes 1 and 7 create nothing here, and modes 2 to 6 get just the UK configuration.
bool CreateProviderObjects() {
    const std::int32_t mode = gLocalSettings.gintProgramActivateValue;
    LocalSettings& s = gLocalSettings;
    // Mode 12 passes through this block and also through its own case below, so it gets both the
    // configuration and the exchange object.
    if (IsUkMode(mode)) {
        gobjVxCCConfig = NewObject("clsVxCCConfig");
        Load(gobjVxCCConfig);
        gflagVxCCConfigLoaded = true;
    }
    switch (mode) {
        case 8:
            gobjPCChargeExch = NewObject("clsPCChargeExch");
            gobjPCChargeConfig = NewObject("clsPCChargeConfig");
            Load(gobjPCChargeConfig);
            break;
        case 9:
            // The exchange reads the loaded configuration when it is made.
            gobjICVerifyConfig = NewObject("clsICVerifyConfig");
            Load(gobjICVerifyConfig);
            gobjICVerifyExch = NewObject("clsICVerifyExch");
            break;
        case 10:
            gobjCorvaneExch = NewObject("clsCorvaneExch");
            gobjCorvaneConfig = NewObject("clsCorvaneConfig");
            Load(gobjCorvaneConfig);
            // ReadSetting uses gobjRegistry without testing it. Step 2 has already made it during
            // the start-up, so this guard matters for a call made outside that order.
            if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
            ReadSetting("POSHardware", s.gstrPOSHardware);
            ReadSetting("POSSoftwareName", s.gstrPOSSoftwareName);
            ReadSetting("POSSoftwareNumber", s.gstrPOSSoftwareNumber);
            // The values are matched by position, so their order here must follow the order of the
            // members of CorvaneSettings.
            gCorvaneSettings = {s.gstrPOSHardware, s.gstrPOSSoftwareName, s.gstrPOSSoftwareNumber};
            break;
        case 11:
            gobjDrovanExch = NewObject("clsSADrovanExch");
            gobjDrovanConfig = NewObject("clsSADrovanConfig");
            Load(gobjDrovanConfig);
            break;
        case 12:
            gobjPellamExch = NewObject("clsPellamExch");
            if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
            ReadWebServiceSettings(s);
            break;
        case 13: gobjMPSBExch = NewObject("clsMPSBExch"); break;
        default: break;
    }
    return true;
}

// Text that is not a date raises to the caller. The first mm is the month, while Mm directly after
// the hours means minutes, and AMPM switches to the 12-hour clock: 17:05:09 comes out as 05:05:09
// PM.
std::string FormatDateTimeText(const std::string& value) {
    return vb::Format(vb::Variant(vb::CDate(vb::Variant(value))), "yyyy-mm-dd Hh:Mm:Ss AMPM");
}

// If the add-in's folder cannot be found, the box shows the reason and the bare file name is
// returned, which Windows then resolves against the current directory.
std::string AppPathFile(const std::string& fileName) {
    std::string folder;
    try {
        folder = files::ApplicationFolderOf(kEftModule);
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
        return fileName;
    }
    // A drive root already ends in a backslash while other folders usually do not: "C:\" and
    // "a.ini" give "C:\a.ini", and "C:\App" gives "C:\App\a.ini".
    if (vb::Right(folder, 1) == "\\") return folder + fileName;
    return folder + "\\" + fileName;
}

// Also changes the caller's string: its quotes stay doubled after the call. For it's, the variable
// becomes it''s and the result is 'it''s'. A second call on the same variable would double them
// again, so quote each value once.
std::string QuoteSql(std::string& text) {
    text = vb::Replace(text, "'", "''");
    return "'" + text + "'";
}

// Handles its own errors, so InitialiseObject goes on after the box. The first failing line skips
// the rest, and gstrAppPath, which is set last, then keeps its old value.
void InitialiseResources() {
    try {
        if (!gobjTranslate) vb::Raise(91);
        gobjTranslate->FileName(AppPathFile("VeRovuda.ini"));
        forms::App::HelpFile(AppPathFile("VeRovuda.chm"));
        gstrAppPath = files::ApplicationFolderOf(kEftModule);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Restores this module's own variables to their load values. gConfiguration and gflagPOS2009
// belong to ResetSettingsRecords, and the service objects made in steps 2 and 4 are not touched. A
// new module variable has to be added here by hand, or its value carries over into the next start.
void ResetStartupState() {
    gLocalSettings = LocalSettings{};
    gCorvaneSettings = CorvaneSettings{};
    gflagInitialised = false;
    gflagTablesChecked = false;
    gflagFromPOSHook = false;
    gflagCatalogMessageShown = false;
    gstrAddOnProgram.clear();
    gstrSessionVariable.clear();
    gstrHostRoot.clear();
    gstrRegisterNumber.clear();
    gstrAppPath.clear();
    gstrPOS2009Version.clear();
    gdblPOS2009Version = 0;
    gdblRMSVersion = 0;
    gdblRMSVersionValue = 0;
    gintMSRType = 0;
    gstrDataDirectory.clear();
    gintEDCSoftware = 0;
    gstrReceiptPrinterAvailable.clear();
    gintPrinterOneType = 0;
    gstrPrinterOneName.clear();
    gintPrinterTwoType = 0;
    gstrPrinterTwoName.clear();
    gintCurrentTenderID = 0;
    gstrMotsValue.clear();
    gstrRegisterMotsValue.clear();
    gstrPCRValue.clear();
    gstrAVSValue.clear();
    gflagMCR = false;
    gflagAPR = false;
    gstrCV2Value.clear();
    gstrTouchScreenValue.clear();
    gstrCCSCNPValue.clear();
    gstrPrinter1Value.clear();
    gstrPrinter2Value.clear();
    gstrECommValue.clear();
    gstrMask.clear();
    gintEnableCashBack = 0;
    gintEnableGratuity = 0;
    gintUseVeRovuda = 0;
    gintPrintICCDebugInfo = 0;
    // Assigning an empty reference gives up this module's hold on each object. gobjPopup and
    // gobjSpainPopup may share one form, so both must be cleared before it can go away.
    for (vb::ObjectRef* object :
         {&gobjSession, &gobjPopup, &gobjVxCCConfig, &gobjTrackData, &gobjPellamExch, &gobjPCChargeExch,
          &gobjPCChargeConfig, &gobjICVerifyConfig, &gobjICVerifyExch, &gobjCorvaneExch, &gobjCorvaneConfig,
          &gobjDrovanExch, &gobjDrovanConfig, &gobjMPSBExch, &gobjSpainPopup})
        *object = vb::ObjectRef();
    gflagVxCCConfigLoaded = false;
}

VX_EFT_STATE(ResetStartupState);

} // namespace vx::eft
