// modSessionBackOffice.cpp - InitialiseObjectBackOffice, the splash screen
// and the back office's module-wide values.
#include "eft/session/modSessionBackOffice.h"

#include <map>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/clsSQL.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/session/clsOPOS.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/TableChecks.h"
#include "eft/data/modSessionStartup.h"

#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// --- Back-office values -------------------------------------------------------
vb::ObjectRef gobjDummyForm;
// Written by step 5 and by RecreateReleased. Step 7 reads it again after the modal connection
// screen closes, because that screen's call hands back no result of its own.
bool gflagConnected = false;
bool gflagLoggedIn = false;
bool gflagEmptyLogin = false;
bool gflagSplashMode = false;
std::string gstrCashierNumber;
std::int32_t glngStoreID = 0;
vb::ObjectRef gobjNetGW;
vb::ObjectRef gobjReceipt;

namespace {

// Each ReadSetting call reads a value directly under this key.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
// The two host roots carry no trailing backslash. Callers append subkeys that begin with one, such
// as "\POSUser\Register".
constexpr const char* kDozezRoot = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
constexpr const char* kQuickSellRoot = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";
// Screen.MousePointer values.
constexpr int kDefaultPointer = 0;
constexpr int kHourglass = 11;

// The console's windows, one shared instance per name.
std::map<std::string, vb::ObjectRef>& ConsoleForms() {
    // The map is built on the first call, so it does not depend on the order in which globals of
    // different source files are constructed.
    static std::map<std::string, vb::ObjectRef> forms;
    return forms;
}

// Reads through gobjRegistry, so no setting can be read before step 4 has made that object.
void ReadSetting(const char* value, std::string& target) {
    gobjRegistry->GetData(2, kAddInKey, value, target);
}

void SetPointer(int pointer) { forms::Screen::MousePointer(pointer); }

// The form behind a form's dispatch face, or the form itself when its class
// serves its own interface (FormDispatchable); null for any other object.
forms::Form* FormOf(const vb::ObjectRef& object) {
    if (auto face = vb::Ref<forms::FormObject>::From(object)) return &face->Target();
    // The cast gives null for an empty reference as well as for an object that is no form, so
    // callers must test the result before using it.
    return dynamic_cast<forms::Form*>(object.Get());
}

// Looks the name up instead of calling ConsoleForm, which would create a window just to unload it.
// The entry stays in the map, so a later ConsoleForm call returns the same instance.
void UnloadConsoleForm(const char* name) {
    auto it = ConsoleForms().find(name);
    if (it == ConsoleForms().end()) return;
    if (forms::Form* form = FormOf(it->second)) forms::Unload(*form);
}

// Returns when the window has closed. What the operator did there comes back through module flags
// such as gflagConnected and gflagLoggedIn, so callers test those next.
void ShowModal(const char* name) { com::Call(ConsoleForm(name), "Show", forms::vbModal); }

// Joining the field with an empty string turns a database Null into empty text, as VB's & operator
// does. CStr on a bare Null would raise.
std::string FieldText(ado::Recordset& rs, const char* column) {
    return vb::CStr(vb::Concat(rs.Field(vb::Variant(column)), vb::Variant("")));
}

// Step 10: the connection values, the password decoded for the gateway only.
void ReadConnectionValues() {
    LocalSettings& s = gLocalSettings;
    ReadSetting("User ID", s.gstrUserID);
    ReadSetting("Password", s.gstrPassword);
    ReadSetting("Initial Catalog", s.gstrInitialCatalog);
    ReadSetting("Data Source", s.gstrDataSource);
    // Decodes in place, so gstrPassword is in the clear from here until ReadLocalSettings reads
    // the coded form back. The gateway's Build call has to fall between the two.
    s.gstrPassword = gobjEncrypt->DeCode(s.gstrPassword);
}

// Step 15: the host root of "Add On Program"; false for any other value.
bool ChooseHostRoot() {
    ReadSetting("Add On Program", gstrAddOnProgram);
    if (gstrAddOnProgram == "ZIVA") {
        gstrHostRoot = kDozezRoot;
    } else if (gstrAddOnProgram == "ZOV") {
        gstrHostRoot = kQuickSellRoot;
    } else {
        // Leaves before the register number is read, because there is no host root to read it
        // under. The start-up then answers False.
        return false;
    }
    // Depends on the root chosen just above; ReadRegisterId later turns this number into the
    // host's register ID.
    gobjRegistry->GetData(2, gstrHostRoot + "\\POSUser\\Register", "Number", gstrRegisterNumber);
    return true;
}

// Step 16: the classic host's register ID. A register number that is no
// number leaves the ID empty, so the register message of step 19 tells the
// operator, where the original failed with a type mismatch.
void ReadRegisterId() {
    if (gstrRegisterNumber.empty()) return;
    // "12" goes on to the lookup and "abc" returns here. A value of blanks alone is also let
    // through, and RegisterNumberValue decides what number it stands for.
    if (!vb::Trim(gstrRegisterNumber).empty() && !vb::IsNumeric(vb::Variant(gstrRegisterNumber))) return;
    // 91 is VB's "object variable not set". The start-up's handler catches it and reports it with
    // step 16.
    if (!gcmdGetRegisterId) vb::Raise(91);
    ado::Command& command = *gcmdGetRegisterId;
    // CInt works in VB's 16-bit range, -32768 to 32767. A register number of 40000 therefore
    // raises an overflow here instead of reaching the query.
    command.Parameters()->Item(vb::Variant("Number"))->SetValue(vb::Variant(vb::CInt(vb::Variant(RegisterNumberValue(gstrRegisterNumber)))));
    vb::Ref<ado::Recordset> rs = command.Execute();
    // With no matching row gstrRegisterID keeps its earlier value. If that is empty, step 19 stops
    // a classic host with the register message.
    if (!rs->EOF()) gstrRegisterID = FieldText(*rs, "Id");
    rs->Close();
}

// Step 18: the host store record.
void LoadStore() {
    // The host generation only selects the query text. The field reads below are shared, so both
    // queries must return the same column names.
    vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(
        gflagPOS2009 ? gobjSQL->GetStoreConfigurationInfoPOS2009() : gobjSQL->GetStoreConfigurationInfo());
    gobjLog->AppendNL("-------------------In InitialiseObjectBackOffice 1");
    ado::Recordset& row = *rs;
    // StoreID, Options and Options2 are converted without FieldText, so a Null in one of them
    // raises, while a Null in a text column becomes an empty string.
    gStore.StoreID = vb::CLng(row.Field(vb::Variant("StoreID")));
    gStore.StoreName = FieldText(row, "StoreName");
    gStore.StoreAddress1 = FieldText(row, "StoreAddress1");
    gStore.StoreAddress2 = FieldText(row, "StoreAddress2");
    gStore.StoreCity = FieldText(row, "StoreCity");
    gStore.StoreState = FieldText(row, "StoreState");
    gStore.StoreZip = FieldText(row, "StoreZip");
    gStore.StoreCountry = FieldText(row, "StoreCountry");
    gStore.StorePhone = FieldText(row, "StorePhone");
    gStore.StoreFax = FieldText(row, "StoreFax");
    gStore.Options = vb::CDbl(row.Field(vb::Variant("Options")));
    gStore.Options2 = vb::CDbl(row.Field(vb::Variant("Options2")));
    // The two log lines bracket the field reads: a log that ends with the first one points to a
    // column that could not be read or converted.
    gobjLog->AppendNL("-------------------In InitialiseObjectBackOffice 2");
    rs->Close();
}

bool HoldsWholeNumber(const std::string& text) {
    if (vb::Trim(text).empty() || !vb::IsNumeric(vb::Variant(text))) return false;
    const double value = vb::CDbl(vb::Variant(text));
    // The cast drops the fraction, so only whole values compare equal: "12" gives 12 and passes,
    // "12.5" gives 12 against 12.5 and fails. Empty and non-numeric text has already been turned
    // away, which keeps CDbl from raising.
    return value == static_cast<double>(static_cast<std::int64_t>(value));
}

// Step 20: the first rows and the settings load.
void SeedAndLoadSettings() {
    std::int32_t affected = 0;
    // The original ran this insert only when a count query gave no record,
    // which never happens; it runs whenever the register is known, and
    // the insert itself adds the row only when the register has none.
    if (HoldsWholeNumber(gstrRegisterID)) gobjDatabase->Execute(gobjSQL->InsertVxEFT_Configuration_First(), affected);

    vb::Ref<ado::Recordset> settings = gobjDatabase->GetRecordset(gobjSQL->GetSettings());
    // The order of the tests matters: a null reference has no State, and asking a closed recordset
    // (state 0) for EOF raises in ADO.
    if (!settings || settings->State() == 0 || settings->EOF()) {
        // The defaults are set before the text of the first settings insert is requested.
        SetDefaultConfiguration();
        gobjDatabase->Execute(gobjSQL->InsertVxEFT_Settings_First(), affected);
    }
    // ADO raises when a closed recordset is closed again, hence the state test.
    if (settings && settings->State() != 0) settings->Close();

    // Queries again so that a row inserted just above is loaded by the same path as one that was
    // already there.
    settings = gobjDatabase->GetRecordset(gobjSQL->GetSettings());
    LoadConfiguration(settings);
    settings->Close();
}

// Step 24: the till's settings, the password in its coded form again.
void ReadLocalSettings() {
    LocalSettings& s = gLocalSettings;
    ReadSetting("Session Variable", s.gstrSessionVariableSetting);
    ReadSetting("User ID", s.gstrUserID);
    // Overwrites the clear password left by ReadConnectionValues with the stored, coded one. This
    // must stay after step 11, which passes the clear form to the gateway.
    ReadSetting("Password", s.gstrPassword);
    ReadSetting("Initial Catalog", s.gstrInitialCatalog);
    ReadSetting("Data Source", s.gstrDataSource);
    ReadSetting("Connect Timeout", s.gstrConnectTimeout);
    std::string text;
    ReadSetting("ProgramActivate", text);
    // A missing value counts as mode 2, for which EnterButton sets up the changed-tenders button.
    // Text that is no number raises and is reported as step 24.
    s.gintProgramActivateValue = text.empty() ? 2 : vb::CLng(vb::Variant(text));
    // Emptied so that the ProgramActivate text cannot be taken for the device type if the next
    // read leaves its target alone.
    text.clear();
    ReadSetting("DeviceType", text);
    s.gintDeviceType = text.empty() ? 0 : vb::CLng(vb::Variant(text));
    ReadSetting("DeviceTimeOut", s.gstrDeviceTimeOut);
    ReadSetting("AccountNumber", s.gstrAccountNumber);
    ReadSetting("KittockIPAddress", s.gstrKittockIPAddress);
    ReadSetting("KittockPortNo", s.gstrKittockPortNo);
    ReadSetting("IPAddress", s.gstrIPAddress);
    ReadSetting("PortNo", s.gstrPortNo);
    ReadSetting("PortwayIPAddress", s.gstrPortwayIPAddress);
    ReadSetting("PortwayPortNo", s.gstrPortwayPortNo);
    ReadSetting("EFT_DSN", s.gstrEFT_DSN);
    ReadSetting("EFT_UserName", s.gstrEFT_UserName);
    ReadSetting("EFT_PassWord", s.gstrEFT_PassWord);
    ReadSetting("EFT_AccUserName", s.gstrEFT_AccUserName);
    ReadSetting("EFT_AccPassWord", s.gstrEFT_AccPassWord);
    ReadSetting("VivoredLocalFloor", s.gstrVivoredLocalFloor);
    ReadSetting("VivoredTotalFloor", s.gstrVivoredTotalFloor);
    ReadSetting("DrovanSubtenant", s.gstrDrovanSubtenant);
    ReadSetting("DrovanLineOfBusiness", s.gstrDrovanLineOfBusiness);
    ReadSetting("DrovanWorkstation", s.gstrDrovanWorkstation);
    ReadSetting("PellamForPCIPAddress", s.gstrPellamForPCIPAddress);
    ReadSetting("PellamForPCPortNo", s.gstrPellamForPCPortNo);
    ReadSetting("PellamForCNPPCPortNo", s.gstrPellamForCNPPCPortNo);
    ReadSetting("PrepareLog", s.gstrPrepareLog);
    ReadSetting("Pellam_RctTimerValue", s.gstrPellamRctTimerValue);
    ReadSetting("PellamAccountID", s.gstrPellamAccountID);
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

// Step 2 after an earlier success: the console's main window released the
// translation table and the database wrapper when it closed; they are made
// again, the wrapper connected with the stored values and the prepared and
// receipt commands bound to its new connection.
bool RecreateReleased() {
    if (!gobjTranslate) {
        // The table is made before InitialiseResources runs, in the same order as in step 4.
        gobjTranslate = vb::MakeObject<clsTranslate>();
        InitialiseResources();
    }
    // A wrapper that is still held means its connection was not released, so the commands bound to
    // it need no new preparation.
    if (gobjDatabase) return true;
    gobjDatabase = vb::MakeObject<clsDatabase>();
    {
        // The string holds the password in the clear: it lives only here.
        const std::string connection = BuildConnectionString(false, "", "", "", "", "");
        gflagConnected = gobjDatabase->ConnectionSuccessful(vb::Variant(connection));
    }
    if (!gflagConnected) return false;
    // Comes after the connection succeeded, since the commands are bound to it. The receipt object
    // outlives the console window and only has its own commands prepared again below.
    if (!PrepareCommands()) {
        msgResponse("Cannot create Command Object", 0);
        return false;
    }
    if (gobjReceipt) com::Call(gobjReceipt, gflagPOS2009 ? "PrepareReceiptCommandsPOS2009" : "PrepareReceiptCommands");
    return true;
}

} // namespace

vb::ObjectRef ConsoleForm(const std::string& name) {
    // Indexing adds an empty entry for a new name. If the creation below raises, that entry stays
    // empty and the next call tries again. References into a std::map also stay valid when other
    // windows are added meanwhile.
    vb::ObjectRef& form = ConsoleForms()[name];
    if (!form) form = com::CreateObject("EFT." + name);
    return form;
}

void ShowSplash() {
    SetPointer(kHourglass);
    const vb::ObjectRef splash = ConsoleForm("frmSplash");
    com::Call(splash, "Show", forms::vbModeless);
    // A modeless Show returns at once and the start-up goes on working, so the repaint is forced
    // here.
    com::Call(splash, "Refresh");
}

void HideSplash() {
    UnloadConsoleForm("frmSplash");
    SetPointer(kDefaultPointer);
}

void UnloadAddInForms() {
    // Null when no dummy form was given. No loaded form equals null, so in that case none is
    // spared.
    const forms::Form* dummy = FormOf(gobjDummyForm);
    for (forms::Form* form : forms::LoadedForms()) {
        if (form == dummy) continue;
        // The handler sits inside the loop so that one form's error does not keep the remaining
        // forms loaded.
        try {
            forms::Unload(*form);
        } catch (const vb::VbError&) {
            // A form that refuses its unload stays; the error box was shown.
        }
    }
}

bool InitialiseObjectBackOffice() {
    // Names the block in progress. The handler passes it to msgError, so a failure inside
    // LoadStore shows as step 18. Set it before the work it covers.
    int step = 1;
    try {
        gobjLog = vb::MakeObject<clsLog>();
        gobjLog->Enabled(true);
        gflagEmptyLogin = false;
        gobjLog->CreateLogFile("", "");

        step = 2;
        // True only after a run that reached step 26. A run that stopped earlier is repeated in
        // full on the next call.
        if (gflagInitialised) return RecreateReleased();

        step = 3;
        SetPointer(kHourglass);

        step = 4;
        gobjTranslate = vb::MakeObject<clsTranslate>();
        InitialiseResources();
        // Made ahead of the steps that read settings, as gobjEncrypt is made ahead of the password
        // decoding in step 10.
        gobjRegistry = vb::MakeObject<clsRegistry>();
        gobjDatabase = vb::MakeObject<clsDatabase>();
        gobjEncrypt = vb::MakeObject<clsEncrypt>();

        step = 5;
        {
            // The string holds the password in the clear: it lives only here.
            const std::string connection = BuildConnectionString(false, "", "", "", "", "");
            gflagConnected = gobjDatabase->ConnectionSuccessful(vb::Variant(connection));
        }
        gobjSQL = vb::MakeObject<clsSQL>();

        step = 6;
        ReadSetting("Session Variable", gstrSessionVariable);

        step = 7;
        if (!gflagConnected) {
            // The splash screen and the hourglass go first, since the connection screen waits for
            // the operator's input.
            HideSplash();
            SetPointer(kDefaultPointer);
            ShowModal("frmConnection");
            if (!gflagConnected) return false;
            if (!gflagFromPOSHook) {
                SetPointer(kHourglass);
                ShowSplash();
            }
        }

        step = 8;
        HideSplash();
        SetPointer(kDefaultPointer);

        step = 9;
        // Waits until a connection exists, whether from step 5 or from the connection screen.
        if (!PrepareCommands()) {
            msgResponse("Cannot create Command Object", 0);
            return false;
        }

        step = 10;
        ReadConnectionValues();

        step = 11;
        gobjNetGW = com::CreateObject(kNetGWProgId);
        {
            const LocalSettings& s = gLocalSettings;
            // One string with four parts in fixed order, separated by semicolons: data source,
            // catalog, user, password, as in "SERVER1;Store;user;password".
            com::Call(gobjNetGW, "Build",
                      s.gstrDataSource + ";" + s.gstrInitialCatalog + ";" + s.gstrUserID + ";" + s.gstrPassword);
        }

        step = 12;
        if (!gflagFromPOSHook) {
            ShowModal("frmLogin");
            if (!gflagLoggedIn) return false;
        } else {
            // After a POS hook the host session already has a cashier, so its number is taken over
            // and no login screen appears. gflagLoggedIn is not touched on this path.
            const vb::ObjectRef cashier = com::Get(gobjSession, "Cashier").GetObject();
            gstrCashierNumber = vb::CStr(vb::Concat(com::Get(cashier, "Number"), vb::Variant("")));
        }

        step = 13;
        glngStoreID = GetLocalStoreID();

        step = 14;
        // A False answer does not end the start-up. It skips the settings load in step 20 and the
        // provider objects in step 25, and the console still opens.
        gflagTablesChecked = CheckTables();

        step = 15;
        // Has to precede steps 16 and 17, which use the register number and the host root it sets.
        if (!ChooseHostRoot()) return false;

        step = 16;
        if (!gflagPOS2009) ReadRegisterId();

        step = 17;
        // Read under the host root, where the host keeps its "\POSUser" keys.
        gobjRegistry->GetData(2, gstrHostRoot + "\\POSUser\\Path", "Logo", gStore.StoreLogo);

        step = 18;
        LoadStore();

        step = 19;
        // POS2009 hosts are exempt because step 16 looks up no register ID for them.
        if (gstrRegisterID.empty() && !gflagPOS2009) {
            msgResponse("Please Configure Register to be used, from ZIVA/SMS - Administrator/Manager", 0);
            return false;
        }

        step = 20;
        if (gflagTablesChecked) SeedAndLoadSettings();

        step = 21;
        // These copies follow step 20 so that they reflect the loaded row. When that step was
        // skipped they take whatever gConfiguration holds already.
        gstrMask = gConfiguration.Mask;
        gintEnableCashBack = gConfiguration.EnableCashBack;
        gintEnableGratuity = gConfiguration.EnableGratuity;
        gintUseVeRovuda = gConfiguration.UseVeRovuda;
        gintPrintICCDebugInfo = gConfiguration.PrintICCDebugInfo;

        step = 22;
        UnloadConsoleForm("frmSplash");
        SetPointer(kDefaultPointer);
        gflagSplashMode = false;

        step = 23;
        gobjOPOS = std::make_shared<clsOPOS>();
        gobjReceipt = com::CreateObject("EFT.clsReceipt");
        com::Call(gobjReceipt, gflagPOS2009 ? "PrepareReceiptCommandsPOS2009" : "PrepareReceiptCommands");

        step = 24;
        ReadLocalSettings();

        step = 25;
        if (gflagTablesChecked && !CreateProviderObjects()) return false;

        step = 26;
        // Set last, so that any earlier return or error leaves the next call to go through all the
        // steps again.
        gflagInitialised = true;
        return true;
    } catch (const vb::VbError& e) {
        // The pointer is restored before the error box, which would otherwise open under the
        // hourglass. Only VbError is handled here; other exceptions pass to the caller.
        SetPointer(kDefaultPointer);
        msgError(e, "InitialiseObjectBackOffice in ModSession", step);
        UnloadAddInForms();
        return false;
    }
}

// Also resets gintEntryPoint and gflagTablesChecked, which other headers declare but the console
// uses.
void ResetBackOfficeState() {
    gintEntryPoint = 0;
    gobjDummyForm.Reset();
    gflagConnected = false;
    gflagTablesChecked = false;
    gflagLoggedIn = false;
    gflagEmptyLogin = false;
    gflagSplashMode = false;
    gstrCashierNumber.clear();
    glngStoreID = 0;
    gobjNetGW.Reset();
    gobjReceipt.Reset();
    // Drops the shared references without unloading the windows; the next ConsoleForm call creates
    // new instances.
    ConsoleForms().clear();
}

VX_EFT_STATE(ResetBackOfficeState);

} // namespace vx::eft
