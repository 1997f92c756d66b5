// CardAuth.cpp - the card-authorisation object, its settings and its
// registration (see CardAuth.h).
#include "eft/session/CardAuth.h"
#include "eft/data/SettingNumbers.h"

#include "eft/EftModule.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionChecks.h"
#include "eft/data/modSessionStartup.h"
#include "platform/ado/Command.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/StdFont.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

#include <array>
#include <utility>

namespace vx::eft {

// Runs card authorisations and voids through a provider popup, and publishes the settings around
// them as late-bound properties. Automatic and PreRecorded both check the hooks, have
// SetCardAuthProperties load the settings and create the popup in gobjPopup, pass the popup the
// amounts and the record by reference, then write back what it changed and log the record. The
// popup call depends on SetCardAuthProperties having answered True. The settings sit in gCardAuth
// and other globals, not in the object, so CardAuth instances share them, and a new authorisation
// or void overwrites most of what a caller had set.
CardAuthSettings gCardAuth;
// The "ProgramActivate" text as SetCardAuthProperties last read it. Automatic tests this raw text,
// not the converted mode, to decide on its UK steps.
std::string gstrRegistryText;
// Tells which operation is running: PreRecorded sets it and Automatic clears it, both after the
// settings have loaded and before the popup is called.
bool gflagPreRecorded = false;
bool gflagInvokeByVeRovuda = false;
// Set by Automatic before the settings load and the popup runs, so it records that an
// authorisation was started, not that it succeeded. In this code ResetCardAuthState is what clears
// it.
bool gflagAuthorisedInSale = false;
std::int16_t gintTotalsCounter = 0;

namespace {

using com::ArgType;
using com::ByVal;
using vb::Variant;
using Builder = com::MemberTableBuilder<CardAuth>;

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
// SetPrinterProperties chooses between this root and the next by the "Add On Program" value, while
// DataPathFolder uses this one whatever that value is.
constexpr const char* kDozezRoot = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
constexpr const char* kQuickSellRoot = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";
constexpr const char* kTestingMode =
    "Please Run Administrator and create Hooks, Session-TillID Unavailable\r\n"
    "Would you like to Continue in Testing mode?";

// The system colours of the button face, the window background and the
// button text, as OLE colours.
constexpr std::int32_t kButtonFace = static_cast<std::int32_t>(0x8000000FU);
// The literal is unsigned because the high bit marks a system colour; stored as a signed Long it
// is negative, here -2147483643.
constexpr std::int32_t kWindowBackground = static_cast<std::int32_t>(0x80000005U);
constexpr std::int32_t kButtonText = static_cast<std::int32_t>(0x80000012U);

// Makes the shared registry object on first use, so callers here need not test gobjRegistry
// themselves.
clsRegistry& Registry() {
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    return *gobjRegistry;
}

// A line of the shared log; Nothing raises 91 as a call on it would.
void Log(const std::string& line) {
    if (!gobjLog) vb::Raise(91);
    gobjLog->AppendNL(line);
}

std::string NowText() { return vb::CStr(Variant(vb::Now())); }

// The log of this call: on when "PrepareLog", trimmed, is a number equal to
// 1; a text that is no number raises 13.
void SwitchLog() {
    const std::string text = vb::Trim(gLocalSettings.gstrPrepareLog);
    // The empty test comes first because CDbl of an empty text would raise 13; a blank setting
    // thus means off. "1", " 1 " and "1.0" all switch the log on, "2" leaves it off.
    const bool on = !text.empty() && vb::CDbl(Variant(text)) == 1;
    // The log object is required even when the setting says off, since it is told its state either
    // way.
    if (!gobjLog) vb::Raise(91);
    gobjLog->Enabled(on);
    gobjLog->CreateLogFile("", "");
}

// The host's card data folder: "DataPath" of its EDC key, "C:\" when blank,
// always ending in "\".
std::string DataPathFolder() {
    std::string path;
    Registry().GetData(2, std::string(kDozezRoot) + "\\POSUser\\EDC", "DataPath", path);
    if (vb::Trim(path).empty()) return "C:\\";
    // A blank path has already returned, so there is a last character to look at. "D:\Cards"
    // becomes "D:\Cards\", and "D:\Cards\" stays as it is.
    if (path.back() != '\\') path += '\\';
    return path;
}

// The put accessor of DataDirectory ignores its argument, as the original's
// does, and works the folder out itself.
void PutDataDirectory(const std::string&) {
    // On POS2009 the folder is the application's own path and the registry is not read; otherwise
    // each put reads "DataPath" afresh.
    gstrDataDirectory = gflagPOS2009 ? gstrAppPath + "\\" : DataPathFolder();
}

// A serial control of the held popup; 91 without a popup, 438 when the
// popup has no control of that name.
vb::ObjectRef PopupControl(const char* control) { return com::Get(gobjPopup, control).GetObject(); }

// Turns a command that was never prepared into error 91 instead of a null dereference. Inside
// SetCardAuthProperties that error is caught and shown; in a direct call of SetPrinterProperties
// it reaches the caller.
ado::Command& Prepared(const vb::Ref<ado::Command>& command) {
    if (!command) vb::Raise(91);
    return *command;
}

void SetParameter(ado::Command& command, const char* name, const Variant& value) {
    command.Parameters()->Item(Variant(name))->SetValue(value);
}

// Joining the field with an empty text turns a Null column into "", where CStr of the Null itself
// would raise 94.
std::string FieldText(ado::Recordset& rs, const char* column) {
    return vb::CStr(vb::Concat(rs.Field(Variant(column)), Variant("")));
}

// Takes host printer `n` of the register row when it has a name.
bool TakePrinter(ado::Recordset& rs, int n) {
    // The number selects the columns: 2 reads Printer2Name and Printer2Type. The globals are left
    // alone until a name has been found, so a False answer changes nothing and the caller can try
    // the other printer.
    const std::string prefix = "Printer" + std::to_string(n);
    const std::string name = FieldText(rs, (prefix + "Name").c_str());
    if (name.empty()) return false;
    gintActivePrinter = static_cast<std::int16_t>(n);
    gstrActivePrinterName = name;
    // Type 0 is an OPOS printer and any other number counts as the default printer.
    gintActivePrinterType = vb::CLng(rs.Field(Variant(prefix + "Type"))) == 0 ? OPOSPrinter : DefaultPrinter;
    return true;
}

// True for a number from 2 to 6 or for 12, so "3" and "12" pass while "7" does not. Blank and
// non-numeric texts are turned away first, which keeps CDbl from raising an error.
bool IsUkText(const std::string& text) {
    if (vb::Trim(text).empty() || !vb::IsNumeric(Variant(text))) return false;
    const double mode = vb::CDbl(Variant(text));
    return (mode >= 2 && mode <= 6) || mode == 12;
}

// Creates the popup of `mode` into gobjPopup with its extra step; False (the
// message shown, no popup held) for a mode without one.
bool MakePopup(std::int32_t mode) {
    // This mode's popup is created directly; the other modes go through CreatePopup, which shows
    // the message when it has none to offer.
    if (mode == cActivateQuorvel) {
        gobjPopup = com::CreateObject("EFT.frmQuorvelUKPopup");
        return true;
    }
    // The start-up's popup creation knows the shared Spanish popup and the
    // MPSB exchange that comes before its popup.
    if (!CreatePopup()) return false;
    // These five modes also need their provider objects, which are made once the popup exists.
    switch (mode) {
        case cActivateUSPCCharge:
        case cActivateUSICVerify:
        case cActivateCorvane:
        case cActivateSADrovan:
        case cActivateMPSB: CreateProviderObjects(); break;
        default: break;
    }
    return true;
}

// The unload comes first because it needs the object; clearing gobjPopup before it would leave
// nothing to unload.
void ReleasePopup() {
    UnloadPopup(gobjPopup);
    gobjPopup = nullptr;
}

// Stored properties: a get and a put of the field.
template <typename V>
void Stored(Builder& b, const char* name, V CardAuthSettings::*field) {
    // The published type comes from the field's own C++ type, so changing a field in
    // CardAuthSettings also changes the property callers see. Both accessors ignore the instance
    // and work on gCardAuth.
    constexpr auto type = static_cast<ArgType>(com::binding::ValueTraits<V>::kType);
    b.Get(name, {}, [field](CardAuth&, auto) { return Variant(gCardAuth.*field); })
        .Returns(type)
        .Let(name, {ByVal(type)}, [field](CardAuth&, auto a) {
            gCardAuth.*field = com::binding::ValueTraits<V>::From(a[0]);
        });
}

// The font properties: a font object made on first read.
void Font(Builder& b, const char* name, vb::ObjectRef CardAuthSettings::*field) {
    // SetCardAuthProperties sets both fonts to Nothing, so the first read after it makes a new
    // font object. Later reads answer that same object until a caller sets another.
    b.Get(name, {},
          [field](CardAuth&, auto) {
              if (!(gCardAuth.*field)) gCardAuth.*field = com::NewStdFont();
              return Variant(gCardAuth.*field);
          })
        .Returns(ArgType::Object)
        .Set(name, {ByVal(ArgType::Object)}, [field](CardAuth&, auto a) { gCardAuth.*field = a[0].GetObject(); });
}

// Left, Top, Width and Height: the put does nothing and the get answers 0.
void Inert(Builder& b, const char* name) {
    // A caller that sets one of these gets no error, but reads back 0 whatever it set.
    b.Get(name, {}, [](CardAuth&, auto) { return Variant(std::int16_t{0}); })
        .Returns(ArgType::Integer)
        .Let(name, {ByVal(ArgType::Integer)}, [](CardAuth&, auto) {});
}

// A communication property: `member` of the popup's `control`.
void Comm(Builder& b, const char* name, const char* control, const char* member, ArgType type) {
    // Nothing is stored here: each get and put goes to the live control of the popup held at that
    // moment. The property therefore works just while gobjPopup is set, and a value put into it is
    // lost with the popup.
    b.Get(name, {},
          [control, member, type](CardAuth&, auto) {
              const Variant value = com::Get(PopupControl(control), member);
              // Only Integer and Long have their own conversion; another type passed to Comm would
              // be answered as text.
              switch (type) {
                  case ArgType::Integer: return Variant(vb::CInt(value));
                  case ArgType::Long: return Variant(vb::CLng(value));
                  default: return Variant(vb::CStr(value));
              }
          })
        .Returns(type)
        .Let(name, {ByVal(type)},
             [control, member](CardAuth&, auto a) { com::Let(PopupControl(control), member, a[0]); });
}

com::ClassInfo Describe() {
    return com::DescribeClass<CardAuth>(EftRegistration(kCardAuthProgId, "{8C3A6807-07DD-4447-8171-2DB5527C2FE1}"),
                                        {com::GuidOf("{FBE370B0-720B-432D-8465-6B57DAA1057C}")});
}

} // namespace

// Takes what CBool takes, such as "True", "False" or a number as text; anything else, an empty
// text included, raises 13. The property's get answers "True" or "False", which can be put back
// unchanged.
void PutCardHolderPresent(const std::string& text) { gCardAuth.CardHolderPresent = vb::CBool(vb::Variant(text)); }

// Together with PutPopup this keeps one rule: Popup is never on while Synchronous is off.
// Switching Synchronous off therefore switches Popup off too, while switching it on leaves Popup
// alone.
void PutSynchronous(bool value) {
    gCardAuth.Synchronous = value;
    if (!value) gCardAuth.Popup = false;
}

// The other half of the rule: switching Popup on forces Synchronous on. Switching it off leaves
// Synchronous as it was.
void PutPopup(bool value) {
    gCardAuth.Popup = value;
    if (value) gCardAuth.Synchronous = true;
}

VX_EFT_CLASS(Describe);
VX_EFT_STATE(ResetCardAuthState);

std::string AppVersionText() {
    return std::to_string(kAppMajor) + "." + std::to_string(kAppMinor) + "." + std::to_string(kAppRevision);
}

// The table is built on the first call and then shared by all instances. Properties with a side
// effect or a conversion are written out by hand; plain fields go through Stored.
const com::MemberTable& CardAuth::Members() {
    static const com::MemberTable table = [] {
        Builder b("CardAuth");
        Stored(b, "TextAlignment", &CardAuthSettings::TextAlignment);
        Stored(b, "TextAppearance", &CardAuthSettings::TextAppearance);
        Stored(b, "BackStyle", &CardAuthSettings::BackStyle);
        Stored(b, "BackColor", &CardAuthSettings::BackColor);
        Stored(b, "LabelBackColor", &CardAuthSettings::LabelBackColor);
        Stored(b, "TextBackColor", &CardAuthSettings::TextBackColor);
        Stored(b, "TextBorderStyle", &CardAuthSettings::TextBorderStyle);
        Stored(b, "Enabled", &CardAuthSettings::Enabled);
        Stored(b, "LabelForeColor", &CardAuthSettings::LabelForeColor);
        Stored(b, "TextForeColor", &CardAuthSettings::TextForeColor);
        Font(b, "LabelFont", &CardAuthSettings::LabelFont);
        Font(b, "TextFont", &CardAuthSettings::TextFont);
        b.Get("CardHolderPresent", {},
              [](CardAuth&, auto) { return Variant(std::string(gCardAuth.CardHolderPresent ? "True" : "False")); })
            .Returns(ArgType::String)
            .Let("CardHolderPresent", {ByVal(ArgType::String)},
                 [](CardAuth&, auto a) { PutCardHolderPresent(a[0].GetString()); });
        b.Get("DataDirectory", {}, [](CardAuth&, auto) { return Variant(gstrDataDirectory); })
            .Returns(ArgType::String)
            .Let("DataDirectory", {ByVal(ArgType::String)},
                 [](CardAuth&, auto a) { PutDataDirectory(a[0].GetString()); });
        Stored(b, "TillID", &CardAuthSettings::TillID);
        Stored(b, "CashierName", &CardAuthSettings::CashierName);
        Stored(b, "TimeOut", &CardAuthSettings::TimeOut);
        Stored(b, "PromptForGratuity", &CardAuthSettings::PromptForGratuity);
        // Synchronous and Popup go through their put functions, not Stored, so the rule that ties
        // them together also holds for late-bound callers.
        b.Get("Synchronous", {}, [](CardAuth&, auto) { return Variant(gCardAuth.Synchronous); })
            .Returns(ArgType::Boolean)
            .Let("Synchronous", {ByVal(ArgType::Boolean)},
                 [](CardAuth&, auto a) { PutSynchronous(a[0].GetBooleanRaw() != 0); });
        b.Get("Popup", {}, [](CardAuth&, auto) { return Variant(gCardAuth.Popup); })
            .Returns(ArgType::Boolean)
            .Let("Popup", {ByVal(ArgType::Boolean)}, [](CardAuth&, auto a) { PutPopup(a[0].GetBooleanRaw() != 0); });
        Stored(b, "PopupModal", &CardAuthSettings::PopupModal);
        Inert(b, "Left");
        Inert(b, "Top");
        Inert(b, "Width");
        Inert(b, "Height");
        // The value lives in gintMSRType outside gCardAuth, so ResetCardAuthState does not clear
        // it; SetCardAuthProperties sets it from the configured device type.
        b.Get("MSRType", {}, [](CardAuth&, auto) { return Variant(gintMSRType); })
            .Returns(ArgType::Long)
            .Let("MSRType", {ByVal(ArgType::Long)}, [](CardAuth&, auto a) { gintMSRType = a[0].GetLong(); });
        Stored(b, "StartSentinel", &CardAuthSettings::StartSentinel);
        Stored(b, "EndSentinel", &CardAuthSettings::EndSentinel);
        Stored(b, "StartSentinelTrack1", &CardAuthSettings::StartSentinelTrack1);
        Stored(b, "EndSentinelTrack1", &CardAuthSettings::EndSentinelTrack1);
        Stored(b, "StartSentinelTrack3", &CardAuthSettings::StartSentinelTrack3);
        Stored(b, "EndSentinelTrack3", &CardAuthSettings::EndSentinelTrack3);
        Stored(b, "MSRInitString", &CardAuthSettings::MSRInitString);
        Stored(b, "MSRDeviceName", &CardAuthSettings::MSRDeviceName);
        Comm(b, "MSRCommPort", "comMSR", "CommPort", ArgType::Integer);
        Comm(b, "MSRHandshaking", "comMSR", "Handshaking", ArgType::Long);
        Comm(b, "MSRSettings", "comMSR", "Settings", ArgType::String);
        Stored(b, "PrinterType", &CardAuthSettings::PrinterType);
        Stored(b, "PrinterName", &CardAuthSettings::PrinterName);
        Stored(b, "PrinterHeader1", &CardAuthSettings::PrinterHeader1);
        Stored(b, "PrinterHeader2", &CardAuthSettings::PrinterHeader2);
        Stored(b, "PrinterHeader3", &CardAuthSettings::PrinterHeader3);
        Stored(b, "PrinterInitString", &CardAuthSettings::PrinterInitString);
        Stored(b, "PrinterCutString", &CardAuthSettings::PrinterCutString);
        Stored(b, "PrinterAdvanceLines", &CardAuthSettings::PrinterAdvanceLines);
        Stored(b, "PrinterColumns", &CardAuthSettings::PrinterColumns);
        Comm(b, "PrinterCommPort", "comPrinter", "CommPort", ArgType::Integer);
        Comm(b, "PrinterHandshaking", "comPrinter", "Handshaking", ArgType::Long);
        Comm(b, "PrinterSettings", "comPrinter", "Settings", ArgType::String);
        b.Method("Automatic", &CardAuth::Automatic)
            .Method("PreRecorded", &CardAuth::PreRecorded)
            .Method("SetPrinterPropertiesPOS2009", &CardAuth::SetPrinterPropertiesPOS2009)
            .Method("SetPrinterProperties", &CardAuth::SetPrinterProperties)
            .Method("SetCardAuthProperties", &CardAuth::SetCardAuthProperties);
        return b.Build();
    }();
    return table;
}

// An offline terminal skips the start-up work. Such an object can still be used: Automatic has its
// own offline answer, and SetCardAuthProperties answers False.
CardAuth::CardAuth() {
    if (!IsTerminalOffline()) InitialiseObject();
}

// gobjPopup is shared, so the end of one instance drops whichever popup is held, including one
// that the cActivateSpainVivored mode left in place.
CardAuth::~CardAuth() { gobjPopup = nullptr; }

// Answers False without showing a popup when the hook check fails, when CheckTenderAccount answers
// True or when the settings do not load. The popup's final amounts come back in gcurrAmount and
// gcurrCash, not in cAmount and cCash as PreRecorded returns them.
bool CardAuth::Automatic(vb::Currency& cAmount, vb::ObjectRef& orData, vb::Currency& cCash,
                         bool& flagInvokeByVeRovuda) {
    if (!CheckHooks()) return false;
    // Has to come before the popup call, which is given gcurrAmount and gcurrCash and not these
    // arguments.
    SetTransactionAmounts(cAmount, cCash);
    if (CheckTenderAccount()) return false;
    // Offline, the sale goes on with a new record and True, with no popup and no log. The test
    // must stand before SetCardAuthProperties, which would answer False for the same terminal.
    if (IsTerminalOffline()) {
        orData = vb::ObjectRef(vb::MakeObject<OutRecord>());
        return true;
    }
    // Applies the log setting before the first line of this call is written. Nothing here catches
    // its errors, so a missing log object or a bad setting ends the call before any popup is made.
    SwitchLog();
    gflagAuthorisedInSale = true;
    Log(std::string(88, ' '));
    Log("!!!!!!!!!!!!!Started logging date at time:" + NowText() + "!!!!!!!!!!!!!");
    Log("---------------------- Vx Tender Version : " + AppVersionText() + " ---------------");
    Log("---------------------- Inside Automatic function which is called by RMS ---------------");

    // False covers a mode without a popup, a No to testing mode and a run-time error whose message
    // has already been shown.
    if (!SetCardAuthProperties(flagInvokeByVeRovuda)) return false;
    gflagPreRecorded = false;

    // The popup gets the worked-out amounts and may change them.
    Variant amount(gcurrAmount);
    // The popup is called late-bound and may replace the record, so it gets Variants by reference;
    // the typed values are taken from them afterwards.
    Variant record(orData);
    Variant cash(gcurrCash);
    bool result = false;
    {
        // The arguments are written back also when the popup fails.
        struct WriteBack {
            Variant &amount, &record, &cash;
            vb::ObjectRef& orData;
            ~WriteBack() {
                gcurrAmount = vb::CCur(amount);
                gcurrCash = vb::CCur(cash);
                // If the popup leaves something other than an object here, the caller's record
                // becomes Nothing.
                orData = vb::IsObject(record) ? record.GetObject() : vb::ObjectRef();
            }
        } writeBack{amount, record, cash, orData};
        result = vb::CBool(
            com::Call(gobjPopup, "Automatic", Variant::ByRef(amount), Variant::ByRef(record), Variant::ByRef(cash)));
    }
    const std::int32_t mode = gLocalSettings.gintProgramActivateValue;
    // After a failed UK authorisation the collected tender details are emptied, so they do not
    // carry over into the next attempt. cActivateCorvane keeps its details.
    if (mode != cActivateCorvane && gflagUKPopupUsed && !result) TenderDetails().ClearCollection();

    Log("---------------------- Inside Automatic function of RMS 1 ---------------");
    // For cActivateSpainVivored the popup stays held in gobjPopup after the call; the other modes
    // unload theirs. PreRecorded follows the same rule.
    if (mode != cActivateSpainVivored) {
        Log("---------------------- Inside Automatic function of RMS 3 ---------------");
        ReleasePopup();
    }
    // An empty text counts as not UK here, although SetCardAuthProperties turns it into the mode
    // cActivateSelvaneFile.
    const bool uk = IsUkText(gstrRegistryText);
    if (uk) Log("---------------------- Inside Automatic function of RMS 4 ---------------");
    LogOutRecord(orData);
    if (uk) {
        Log("*****----------- Automatic function called by RMS is over ---------*****");
        // Runs for the UK modes whether or not the card was approved, once the popup is gone and
        // the record is logged.
        GetTenderType_Amt();
    }
    Log("!!!!!!!!!!!!!Stopped logging data at time:" + NowText() + "!!!!!!!!!!!!!");
    return result;
}

// Voids a payment. The caller's amounts go to the popup as they are, so the sign is the caller's
// task: CAV2Bridge voids 25.00 with 10.00 cash by passing -25.00 and -10.00. There is no tender
// account check and no offline success; an offline terminal gets False from SetCardAuthProperties.
bool CardAuth::PreRecorded(vb::Currency& cAmount, vb::ObjectRef& orData, vb::Currency& cCash,
                           bool& flagInvokeByVeRovuda) {
    if (!CheckHooks()) return false;
    // The settings load before SwitchLog here, the reverse of Automatic, so an error logged while
    // loading still follows the log state of an earlier call.
    if (!SetCardAuthProperties(flagInvokeByVeRovuda)) return false;
    gflagPreRecorded = true;
    SwitchLog();
    Log(std::string(88, ' '));
    Log("!!!!!!!!!!!!!Started logging data at time:" + NowText() + "!!!!!!!!!!!!!");
    Log("---------------------- Inside PreRecorded function which is called by RMS ---------------");

    Variant amount(cAmount);
    Variant record(orData);
    Variant cash(cCash);
    bool result = false;
    {
        struct WriteBack {
            Variant &amount, &record, &cash;
            vb::Currency &cAmount, &cCash;
            vb::ObjectRef& orData;
            // Runs when the block ends, also when the popup raises an error, so amounts and record
            // reach the caller either way.
            ~WriteBack() {
                cAmount = vb::CCur(amount);
                cCash = vb::CCur(cash);
                orData = vb::IsObject(record) ? record.GetObject() : vb::ObjectRef();
            }
        } writeBack{amount, record, cash, cAmount, cCash, orData};
        result = vb::CBool(
            com::Call(gobjPopup, "PreRecorded", Variant::ByRef(amount), Variant::ByRef(record), Variant::ByRef(cash)));
    }
    if (gLocalSettings.gintProgramActivateValue != cActivateSpainVivored) ReleasePopup();
    LogOutRecord(orData);
    Log("*****----------- PreRecorded function called by RMS is over ---------*****");
    Log("!!!!!!!!!!!!!Stopped logging data at time:" + NowText() + "!!!!!!!!!!!!!");
    return result;
}

// Reads nothing and leaves the active printer globals as they are.
bool CardAuth::SetPrinterPropertiesPOS2009() { return true; }

// Finds the active printer either from the live session's register, when the flag is set, or from
// the registry and the database. It answers False just when "Add On Program" names neither known
// host; SetCardAuthProperties ignores the answer and goes on with the printer held so far.
bool CardAuth::SetPrinterProperties(bool& flagInvokeByVeRovuda) {
    if (flagInvokeByVeRovuda) {
        const vb::ObjectRef reg = com::Get(gobjSession, "Register").GetObject();
        const std::int32_t type = vb::CLng(com::GetPath(reg, "ActivePrinter.PrinterType"));
        // A type other than 0 or 1 keeps the printer type held before.
        if (type == 0) {
            gintActivePrinterType = OPOSPrinter;
        } else if (type == 1) {
            gintActivePrinterType = DefaultPrinter;
        }
        // The first receipt printer wins when it has a name. With a blank first name and "Kitchen"
        // as the second, printer 2 becomes active under that name; with both blank the type falls
        // to NoPrinter.
        const std::string first = vb::CStr(com::GetPath(reg, "receiptprinter.Name"));
        if (!first.empty()) {
            gintActivePrinter = 1;
            gstrActivePrinterName = first;
        } else {
            gintActivePrinter = 2;
            gstrActivePrinterName = vb::CStr(com::GetPath(reg, "receiptprinter2.Name"));
        }
        if (gstrActivePrinterName.empty()) gintActivePrinterType = NoPrinter;
        return true;
    }

    std::string addOn;
    Registry().GetData(2, kAddInKey, "Add On Program", addOn);
    std::string root;
    // The comparison is exact, so case and stray blanks matter.
    if (addOn == "ZIVA") {
        root = kDozezRoot;
    } else if (addOn == "ZOV") {
        root = kQuickSellRoot;
    } else {
        return false;
    }
    Registry().GetData(2, root + "\\POSUser\\Register", "Number", gstrRegisterNumber);
    // Without a register number there is nothing to look up; that counts as success and the
    // printer globals stay unchanged.
    if (gstrRegisterNumber.empty()) return true;

    ado::Command& registerId = Prepared(gcmdGetRegisterId);
    // The parameter is an Integer, so a register number above 32767 raises an overflow.
    SetParameter(registerId, "Number", Variant(vb::CInt(Variant(RegisterNumberValue(gstrRegisterNumber)))));
    vb::Ref<ado::Recordset> ids = registerId.Execute();
    if (!ids->EOF()) gstrRegisterID = FieldText(*ids, "Id");
    ids->Close();

    ado::Command& printers = Prepared(gcmdGetCurrentPrinterConfiguration);
    SetParameter(printers, "ID", Variant(vb::CInt(Variant(gstrRegisterID))));
    vb::Ref<ado::Recordset> rs = printers.Execute();
    // The second printer is tried only when the first has no name. If neither has one, or the
    // register has no row, the values held before remain.
    if (!rs->EOF() && !TakePrinter(*rs, 1)) TakePrinter(*rs, 2);
    rs->Close();
    return true;
}

// Brings the shared settings to a known state for one call and leaves the matching popup in
// gobjPopup. The order matters: the printer step uses the mode held before, then the new mode is
// read, then the popup is made for it. VbError is caught here, so callers see just True or False.
bool CardAuth::SetCardAuthProperties(bool flagInvokeByVeRovuda) {
    try {
        if (IsTerminalOffline()) return false;
        gflagInvokeByVeRovuda = flagInvokeByVeRovuda;

        // The UK file and socket modes of the value held so far read no
        // printer.
        const std::int32_t held = gLocalSettings.gintProgramActivateValue;
        if (held != cActivateSelvanePortwayfile && held != cActivateSelvanePortwaysocket) {
            if (gflagPOS2009) {
                SetPrinterPropertiesPOS2009();
            } else {
                // SetPrinterProperties takes its flag by reference, so it gets a local copy.
                bool flag = flagInvokeByVeRovuda;
                SetPrinterProperties(flag);
            }
        }

        // Cleared first so that a text from an earlier call cannot pass for the current setting.
        gstrRegistryText.clear();
        Registry().GetData(2, kAddInKey, "ProgramActivate", gstrRegistryText);
        gLocalSettings.gintProgramActivateValue =
            gstrRegistryText.empty() ? std::int32_t{cActivateSelvaneFile}
                                      : std::int32_t{IntegerSetting("ProgramActivate", gstrRegistryText)};

        if (!MakePopup(gLocalSettings.gintProgramActivateValue)) return false;

        CardAuthSettings& s = gCardAuth;
        // From here the fields get fixed or configured values, so what a caller set through the
        // properties before Automatic or PreRecorded does not survive into the popup call.
        s.TextAlignment = 0;
        s.TextAppearance = 1;
        s.BackStyle = 1;
        s.BackColor = kButtonFace;
        s.LabelBackColor = kButtonFace;
        s.TextBackColor = kWindowBackground;
        s.TextBorderStyle = 1;
        s.Enabled = true;
        s.LabelForeColor = kButtonText;
        s.TextForeColor = kButtonText;
        s.LabelFont = nullptr;
        s.TextFont = nullptr;
        // The cardholder counts as present when gstrMotsValue is false: "True" there gives "False"
        // here. The result passes through text because the put function takes text.
        PutCardHolderPresent(vb::CStr(Variant(!vb::CBool(Variant(gstrMotsValue)))));
        PutDataDirectory(DataPathFolder());
        if (gobjSession) {
            s.TillID = vb::CInt(com::GetPath(gobjSession, "Register.Number"));
            s.CashierName = vb::CStr(com::GetPath(gobjSession, "Cashier.Name"));
        } else {
            // Shown untranslated, as the original does.
            const int style = forms::vbYesNo + forms::vbQuestion + forms::vbDefaultButton2;
            // No is the default button, so pressing Enter declines. An answer other than Yes ends
            // the load with False; Yes goes on as till 1 and leaves the cashier name as it was.
            if (forms::MsgBox(kTestingMode, style, "ERROR") != forms::vbYes) return false;
            s.TillID = 1;
        }
        s.TimeOut = IntegerSetting("DeviceTimeOut", gLocalSettings.gstrDeviceTimeOut);
        s.PromptForGratuity = gintEnableGratuity != 0;
        PutSynchronous(true);
        PutPopup(true);
        s.PopupModal = true;
        gintMSRType = gLocalSettings.gintDeviceType;
        s.StartSentinel = ";";
        s.EndSentinel = "?";
        s.StartSentinelTrack1 = "%";
        s.EndSentinelTrack1 = "?";
        s.StartSentinelTrack3 = "%";
        s.EndSentinelTrack3 = "?";
        s.MSRInitString.clear();
        s.MSRDeviceName.clear();
        s.PrinterType = gintActivePrinterType;
        s.PrinterName = gstrActivePrinterName;
        s.PrinterHeader1.clear();
        s.PrinterHeader2.clear();
        s.PrinterHeader3.clear();
        s.PrinterInitString.clear();
        s.PrinterCutString.clear();
        s.PrinterAdvanceLines = 1;
        // Other printer types keep the column count they had.
        if (s.PrinterType == OPOSPrinter) s.PrinterColumns = 40;
        return true;
    } catch (const vb::VbError& e) {
        // Log raises 91 when there is no log object; the inner try keeps that from replacing the
        // error being reported.
        try {
            Log("Error : In SetCardAuthProperties");
        } catch (const vb::VbError&) {
            // Without a log the description is still shown.
        }
        msgResponse(e.Description(), 0);
        return false;
    }
}

// Copies the record's fields to the log with expiry and card number masked. All nineteen members
// are fetched whether or not the log is on, so the record must be an object that has them.
void CardAuth::LogOutRecord(const vb::ObjectRef& orData) {
    static const std::array<std::pair<const char*, const char*>, 19> kLines = {{
        {"AuthorisationCode ", "AuthorisationCode"},
        {"DateTime ", "DateTime"},
        {"EFTSequence ", "EFTSequence"},
        {"Expiry ", "Expiry"},
        {"FloorLimit ", "FloorLimit"},
        {"InvoiceErrorField ", "InvoiceErrorField"},
        {"InvoiceErrorLine ", "InvoiceErrorLine"},
        {"Issue ", "Issue"},
        {"Merchant ", "Merchant"},
        {"Message ", "Message"},
        {"Pan ", "Pan"},
        {"Referral ", "Referral"},
        {"Result ", "Result"},
        {"Scheme ", "Scheme"},
        {"Start ", "Start"},
        {"TerminalID ", "TerminalID"},
        {"TerminateLoop ", "TerminateLoop"},
        {"Purchase Amount ", "cAmount"},
        {"Cash Amount ", "cCash"},
    }};
    Log("----------------------Properties of OutRecord which is sent to RMS-----------------");
    for (const auto& [label, member] : kLines) {
        std::string value = vb::CStr(com::Get(orData, member));
        const std::string name = member;
        // Only the written copy is masked; the caller's record keeps its
        // values. A card number shorter than four characters is written as
        // it is, where the original failed.
        if (name == "Expiry" && !vb::Trim(value).empty()) {
            // Overwrites in place without changing the length: "1225" becomes "XXXX" and "12/25"
            // becomes "XXXX5".
            vb::MidAssign(value, 1, "XXXX", 4);
        } else if (name == "Pan" && !vb::Trim(value).empty() && value.size() >= 4) {
            // Masks up to eleven characters from the fourth on, so "1234567890123456" is logged as
            // "123XXXXXXXXXXX56". The length test is needed because a start position past the end
            // of the text raises an error.
            vb::MidAssign(value, 4, std::string(11, 'X'), 11);
        }
        Log(std::string(label) + " =  " + value);
    }
}

// Puts the globals listed here back to their starting values, which also lets go of the two fonts.
// The popup, the log, the registry object and the active printer are not touched.
void ResetCardAuthState() {
    gCardAuth = CardAuthSettings{};
    gstrRegistryText.clear();
    gflagPreRecorded = false;
    gflagInvokeByVeRovuda = false;
    gflagAuthorisedInSale = false;
    gflagUKPopupUsed = false;
    gintTotalsCounter = 0;
}

} // namespace vx::eft
