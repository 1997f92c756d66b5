// CABridge.cpp - the XML card-authorisation bridge and its registration (see
// CABridge.h).
#include "eft/session/CABridge.h"
#include "eft/data/SettingNumbers.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionSettings.h"
#include "eft/session/CardAuth.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"

#include <cstdint>

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByVal;
using vb::Variant;
using Builder = com::MemberTableBuilder<CABridge>;

// The registry path from which CreateScanningForm reads "ProgramActivate" afresh on each Authorize
// and Void.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kNoProgramType = "Please select the EFT Program Type from VeRovuda";

// A line of the shared log; Nothing raises 91 as a call on it would.
void Log(const std::string& line) {
    if (!gobjLog) vb::Raise(91);
    gobjLog->AppendNL(line);
}

// The error line of a catching procedure. Without a usable log the
// description is still shown by the caller.
void LogError(const std::string& text, int step) {
    // LogError runs inside catch blocks. An error escaping from here, such as the 91 that Log
    // raises without a log, would leave the bridge method and skip both its message box and its
    // default answer.
    try {
        Log(text + std::to_string(step));
    } catch (const vb::VbError&) {
    }
}

std::string NowText() { return vb::CStr(Variant(vb::Now())); }

clsRegistry& Registry() {
    // Created on first use and kept in the module-wide gobjRegistry, so later users share the one
    // object.
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    return *gobjRegistry;
}

// A new instance of the add-in's class `name`, created by name.
vb::ObjectRef NewObject(const char* name) { return com::CreateObject(std::string("EFT.") + name); }

// A text setting of gCardAuth as a property.
void Text(Builder& b, const char* name, std::string CardAuthSettings::*field) {
    // Both accessors ignore the CABridge they are called on: the value lives in the global
    // gCardAuth, so a value put through one bridge object is seen through every other one.
    b.Get(name, {}, [field](CABridge&, auto) { return Variant(gCardAuth.*field); })
        .Returns(ArgType::String)
        .Let(name, {ByVal(ArgType::String)}, [field](CABridge&, auto a) { gCardAuth.*field = vb::CStr(a[0]); });
}

// A Boolean setting with its own put rule.
void Flag(Builder& b, const char* name, bool CardAuthSettings::*field, void (*put)(bool)) {
    // Reads go straight to the field, while writes go through `put`, which lets a setting do more
    // than store its value. Pass the field and the put function of the same setting, since nothing
    // ties the two together.
    b.Get(name, {}, [field](CABridge&, auto) { return Variant(gCardAuth.*field); })
        .Returns(ArgType::Boolean)
        .Let(name, {ByVal(ArgType::Boolean)}, [put](CABridge&, auto a) { put(vb::CBool(a[0])); });
}

// These two settings have no further rule, but Flag takes a function for the put, so a plain store
// needs one too.
void PutPromptForGratuity(bool value) { gCardAuth.PromptForGratuity = value; }
void PutPopupModal(bool value) { gCardAuth.PopupModal = value; }

// The card-terminal mode's device check (modSessionHooks.h); only its
// module-wide results matter here.
void CheckPed() { CheckPedConnection(); }

com::ClassInfo Describe() {
    return com::DescribeClass<CABridge>(EftRegistration(kCABridgeProgId, "{B6A93251-BB2B-4CB4-B66F-02783C88EEDC}"));
}

} // namespace

VX_EFT_CLASS(Describe);

// The table is built on the first call and kept for the life of the process. The members act on
// the object passed to them or on global settings, so one table serves every instance.
const com::MemberTable& CABridge::Members() {
    static const com::MemberTable table = [] {
        Builder b("CABridge");
        b.Property("TransactionNumber", &CABridge::TransactionNumber)
            .Property("TransactionTime", &CABridge::TransactionTime);
        // This property travels as the text "True" or "False" although the field behind it is a
        // Boolean; a host comparing the result must compare strings. The put hands the text on
        // unconverted, and PutCardHolderPresent interprets it.
        b.Get("CardHolderPresent", {},
              [](CABridge&, auto) { return Variant(std::string(gCardAuth.CardHolderPresent ? "True" : "False")); })
            .Returns(ArgType::String)
            .Let("CardHolderPresent", {ByVal(ArgType::String)},
                 [](CABridge&, auto a) { PutCardHolderPresent(vb::CStr(a[0])); });
        // CInt limits the value to a 16-bit number; a larger one, such as 40000, raises an
        // overflow to the host instead of being cut.
        b.Get("TimeOut", {}, [](CABridge&, auto) { return Variant(gCardAuth.TimeOut); })
            .Returns(ArgType::Integer)
            .Let("TimeOut", {ByVal(ArgType::Integer)}, [](CABridge&, auto a) { gCardAuth.TimeOut = vb::CInt(a[0]); });
        Flag(b, "PromptForGratuity", &CardAuthSettings::PromptForGratuity, PutPromptForGratuity);
        b.Get("MSRType", {}, [](CABridge&, auto) { return Variant(gintMSRType); })
            .Returns(ArgType::Long)
            .Let("MSRType", {ByVal(ArgType::Long)}, [](CABridge&, auto a) { gintMSRType = vb::CLng(a[0]); });
        Flag(b, "Synchronous", &CardAuthSettings::Synchronous, PutSynchronous);
        Flag(b, "Popup", &CardAuthSettings::Popup, PutPopup);
        Flag(b, "PopupModal", &CardAuthSettings::PopupModal, PutPopupModal);
        Text(b, "StartSentinel", &CardAuthSettings::StartSentinel);
        Text(b, "EndSentinel", &CardAuthSettings::EndSentinel);
        Text(b, "StartSentinelTrack1", &CardAuthSettings::StartSentinelTrack1);
        Text(b, "EndSentinelTrack1", &CardAuthSettings::EndSentinelTrack1);
        Text(b, "StartSentinelTrack3", &CardAuthSettings::StartSentinelTrack3);
        Text(b, "EndSentinelTrack3", &CardAuthSettings::EndSentinelTrack3);
        b.Method("PrinterSettingsPos2009", &CABridge::PrinterSettingsPos2009)
            .Method("Authorize", &CABridge::Authorize)
            .Method("Void", &CABridge::Void)
            .Method("Settle", &CABridge::Settle)
            .Method("PrintReceiptHook", &CABridge::PrintReceiptHook);
        return b.Build();
    }();
    return table;
}

bool CABridge::InitializationTasks() {
    // Set before the start-up so that InitialiseObject already runs in this mode. It stays set
    // when the start-up fails.
    gflagPOS2009 = true;
    if (!InitialiseObject()) return false;
    // Written with the log state the earlier calls left.
    Log("-----------------In CABridge InitializationTasks ");
    // Only a value equal to 1 turns the log on: " 1 " is trimmed and does, "0" and "2" do not. An
    // empty setting means off and is tested first because CDbl would raise on it; other text that
    // is no number raises and ends the XML call.
    const std::string prepare = vb::Trim(gLocalSettings.gstrPrepareLog);
    const bool on = !prepare.empty() && vb::CDbl(Variant(prepare)) == 1;
    // The next two calls use gobjLog directly and not through Log, so the check for Nothing is
    // repeated here.
    if (!gobjLog) vb::Raise(91);
    gobjLog->Enabled(on);
    gobjLog->CreateLogFile("", "");
    gflagAuthorisedInSale = true;
    Log(std::string(88, ' '));
    Log("!!!!!!!!!!!!!Started logging date at time:" + NowText() + "!!!!!!!!!!!!!");
    Log("---------------------- Vx Tender Version : " + AppVersionText() + " ---------------");
    Log("---------------------- Inside Automatic function which is called by RMS ---------------");
    // The flag is set to connected before the check, so the check starts from a known state. Its
    // outcome does not change the result of this method, which is True either way.
    if (gLocalSettings.gintProgramActivateValue == cActivateSelvanePellam) {
        gflagPEDConnected = true;
        CheckPed();
    }
    return true;
}

bool CABridge::CreateScanningForm() {
    // `step` is raised before each stage so that the handler can log where the error arose. A new
    // statement that can fail belongs under the number of its own stage.
    int step = 1;
    try {
        Log("-----------------In CABridge CreateScanningForm ");

        step = 2;
        std::string text;
        // An empty text selects cActivateSelvaneFile, whereas a stored "0" is converted to 0 and
        // ends in the default branch as refused. Text that is no number raises in CInt and is
        // reported by the handler below.
        Registry().GetData(2, kAddInKey, "ProgramActivate", text);
        gLocalSettings.gintProgramActivateValue =
            text.empty() ? std::int32_t{cActivateSelvaneFile} : std::int32_t{vb::CInt(Variant(text))};

        step = 3;
        switch (gLocalSettings.gintProgramActivateValue) {
            case cActivateAustralia: gobjPopup = NewObject("frmAUSPopup"); break;
            case cActivateSelvaneFile:
            case cActivateSelvaneSocket:
            case cActivateSelvaneKittock:
            case cActivateSelvanePortwayfile:
            case cActivateSelvanePortwaysocket:
            case cActivateSelvanePellam: gobjPopup = NewObject("frmUKPopup"); break;
            case cActivateCorvane:
                gobjPopup = NewObject("frmCorvanePopUp");
                // This program type needs its provider objects besides the popup. When they cannot
                // be created the method ends here, before any card setting is written.
                if (!CreateProviderObjects()) return false;
                break;
            case cActivateMPSB:
                // The bridge makes the MPSB exchange itself and runs no
                // provider objects for it.
                gobjMPSBExch = NewObject("clsMPSBExch");
                gobjPopup = NewObject("frmMPSBPopUp");
                break;
            case cActivateQuorvel: gobjPopup = NewObject("frmQuorvelUKPopup"); break;
            default:
                // The Spanish, US and South-African providers have no bridge
                // popup and are refused like 0.
                msgResponse(kNoProgramType, 0);
                // Releases whatever popup an earlier call may have left in the global, so a
                // refused program type leaves none behind.
                gobjPopup = nullptr;
                return false;
        }

        // From here on the card settings are written anew. As Authorize and Void both pass through
        // here, values the host put into the card properties beforehand are replaced by the till's
        // settings and the constants below. Settle does not come here and leaves them alone.
        step = 4;
        // The setting has the opposite sense of the property: "True" in gstrMotsValue gives
        // "False" for CardHolderPresent. Text that is no Boolean raises and makes the method
        // return False.
        PutCardHolderPresent(vb::CStr(Variant(!vb::CBool(Variant(gstrMotsValue)))));
        gCardAuth.TimeOut = IntegerSetting("DeviceTimeOut", gLocalSettings.gstrDeviceTimeOut);
        gCardAuth.PromptForGratuity = gintEnableGratuity != 0;
        PutSynchronous(true);
        PutPopup(true);
        gCardAuth.PopupModal = true;
        gintMSRType = gLocalSettings.gintDeviceType;
        gCardAuth.StartSentinel = ";";
        gCardAuth.EndSentinel = "?";
        gCardAuth.StartSentinelTrack1 = "%";
        gCardAuth.EndSentinelTrack1 = "?";
        gCardAuth.StartSentinelTrack3 = "%";
        gCardAuth.EndSentinelTrack3 = "?";
        return true;
    } catch (const vb::VbError& e) {
        LogError("Error : In CreateScanningForm,  Line No. ", step);
        msgResponse(e.Description(), 0);
        return false;
    }
}

// The values are copied in order without undoing anything: if the second printer's type fails to
// convert, the first printer's type and name have already been replaced.
void CABridge::PrinterSettingsPos2009() {
    const LocalSettings& s = gLocalSettings;
    gintPrinterOneType = vb::CInt(Variant(s.gstrReceiptPrinterOneType));
    gstrPrinterOneName = s.gstrReceiptPrinterOneName;
    gintPrinterTwoType = vb::CInt(Variant(s.gstrReceiptPrinterTwoType));
    gstrPrinterTwoName = s.gstrReceiptPrinterTwoName;
}

std::string CABridge::Authorize(std::string& strXMLRequest) { return Transact(strXMLRequest, false); }

std::string CABridge::Void(std::string& strXMLRequest) { return Transact(strXMLRequest, true); }

// Runs one payment or void from request to response. The stages build on each other: the record
// must exist before the start-up, the start-up must load the settings before the popup is chosen,
// and the popup must exist before Automatic is called. strXMLRequest is assigned only at the very
// end, so every earlier return leaves the caller's text without a response in it.
std::string CABridge::Transact(std::string& strXMLRequest, bool isVoid) {
    int step = 1;
    try {
        // The request comes first so that its "RegisterID" is known when the
        // start-up selects the register's settings.
        gobjTransInfo = vb::MakeObject<clsTransInfo>();
        if (isVoid) {
            gobjTransInfo->LoadVoidRequest(strXMLRequest);
        } else {
            gobjTransInfo->LoadAuthRequest(strXMLRequest);
        }

        step = 2;
        if (!InitializationTasks()) return {};

        step = 3;
        Log(isVoid ? "-----------------In CABridge Void " : "-----------------In CABridge Authorize ");

        step = 4;
        if (!CreateScanningForm()) return {};

        step = 5;
        // Needs the settings loaded by the start-up and must come before Automatic, because the
        // popup prints with these values.
        PrinterSettingsPos2009();

        step = 6;
        // A payment has no host number yet and starts at 0; PrintReceiptHook fills it in later. A
        // void keeps the number its record holds after the request was read.
        if (!isVoid) gobjTransInfo->TransactionNumber = 0;
        gobjTransInfo->Time = NowText();
        gflagPreRecorded = false;

        step = 7;
        // Every provider, the New Zealand one included, gets the request's
        // amounts and has its answer reported. (The original passed that
        // provider the amounts of the last CardAuth call and always reported
        // a failure, so an approved payment looked declined to the host.)
        Variant amount(gobjTransInfo->Amount);
        // The record goes to Automatic by reference, but the outcome below rests on the Boolean
        // result alone.
        Variant record(vb::ObjectRef(vb::MakeObject<OutRecord>()));
        Variant cash = isVoid ? Variant(std::int16_t{0}) : Variant(gobjTransInfo->CashBack);
        const bool approved =
            vb::CBool(com::Call(gobjPopup, "Automatic", amount, Variant::ByRef(record), cash));

        step = 8;
        // Status is set for both kinds of call, SettlementData only for a payment, since the void
        // response carries nothing but the Status. After a refusal the collected tender details
        // are dropped, so that no later step takes them for a payment made.
        if (approved) {
            if (!isVoid) gobjTransInfo->SettlementData = "Payment Data Generated";
            gobjTransInfo->Status = 1;
        } else {
            TenderDetails().ClearCollection();
            if (!isVoid) gobjTransInfo->SettlementData = "Authorization Failure";
            gobjTransInfo->Status = 0;
        }

        step = 9;
        // The popup is unloaded while the reference still names it, and only then released. The
        // response can be built afterwards because it comes from gobjTransInfo alone.
        UnloadPopup(gobjPopup);
        gobjPopup = nullptr;

        step = 10;
        const std::string response = isVoid ? gobjTransInfo->LoadVoidResponse() : gobjTransInfo->LoadAuthResponse();
        strXMLRequest = response;
        return response;
    } catch (const vb::VbError& e) {
        LogError(isVoid ? "Error : In Void, Line No. " : "Error : In Authorize, Line No. ", step);
        msgResponse(e.Description(), 0);
        return {};
    }
}

// Follows the same order as Transact, with the request read before the start-up, but calls neither
// CreateScanningForm nor PrinterSettingsPos2009. The program type is therefore not read again from
// the registry here.
std::string CABridge::Settle(std::string& strXMLRequest) {
    int step = 1;
    try {
        gobjTransInfo = vb::MakeObject<clsTransInfo>();
        gobjTransInfo->LoadSettlementRequest(strXMLRequest);

        step = 2;
        if (!InitializationTasks()) return {};

        step = 3;
        Log("-----------------In CABridge Settle ");

        step = 4;
        // The program type as the start-up or the last XML call left it.
        switch (gLocalSettings.gintProgramActivateValue) {
            case cActivateAustralia: {
                vb::ObjectRef settle = NewObject("clsTenderSettle");
                // The settlement runs without printers.
                com::Let(settle, "Printer1Name", std::string());
                com::Let(settle, "Printer2Name", std::string());
                com::Let(settle, "Printer1Type", std::int32_t{NoPrinter});
                com::Let(settle, "Printer2Type", std::int32_t{NoPrinter});
                com::Let(settle, "Printer1Enabled", false);
                com::Let(settle, "Printer2Enabled", false);
                // A settlement that answers False is not an error: it gives Status 0 and still
                // returns a full response document. Only a failed start-up or a run-time error
                // returns an empty string.
                const bool done = vb::CBool(com::Call(settle, "ProcessBackofficeSettlement"));
                gobjTransInfo->Status = done ? 1 : 0;
                break;
            }
            case cActivateMPSB: {
                vb::ObjectRef settle = NewObject("clsMPSBSettlement");
                const bool done = vb::CBool(com::Call(settle, "ProcessBO"));
                gobjTransInfo->Status = done ? 1 : 0;
                break;
            }
            // Every other value lands here, 0 included, because this method does not refuse
            // program types as CreateScanningForm does.
            default: gobjTransInfo->Status = 1; break;
        }

        step = 5;
        const std::string response = gobjTransInfo->LoadSettlementResponse();
        strXMLRequest = response;
        return response;
    } catch (const vb::VbError& e) {
        LogError("Error : In Settle, Line No. ", step);
        msgResponse(e.Description(), 0);
        return {};
    }
}

// Depends on state set outside it: the record and log left by an earlier XML call, and the two
// public fields, which the host must fill before calling.
bool CABridge::PrintReceiptHook() {
    int step = 1;
    try {
        // Without a log this raises 91 at once, so a hook called before any start-up ends in the
        // handler and answers False.
        Log("-----------------In PrintReceiptHook 1 ");

        step = 2;
        const vb::ObjectRef receipt = NewObject("clsModifyReceipt");

        // For example, "10000123456" is cut to "0123456" and stored as 123456. Seven digits give
        // at most 9999999, which fits a Long; a shorter number is used whole, and an empty one
        // raises in CLng.
        step = 3;
        // The record of the last XML call; Nothing before the first.
        if (!gobjTransInfo) vb::Raise(91);
        // The host numbers its transactions with more digits than a Long
        // holds; the last seven are kept.
        gobjTransInfo->TransactionNumber = vb::CLng(Variant(vb::Right(TransactionNumber, 7)));
        // The host's time replaces the one that Transact took from the clock.
        gobjTransInfo->Time = TransactionTime;

        step = 4;
        // The history is passed by reference in a local Variant, as an explicit Nothing when there
        // is none, so the called method can supply, exchange or clear it.
        Variant history = gobjAccountHistory ? Variant(vb::ObjectRef(gobjAccountHistory)) : Variant::Nothing();
        const bool result = vb::CBool(com::Call(receipt, "ProcessWihoutSession", Variant::ByRef(history)));
        // Carries the callee's change back to the global: an object left in the Variant becomes
        // the current history, and anything else empties it. Without this step a history created
        // by the call would be lost.
        gobjAccountHistory = vb::IsObject(history) ? vb::Ref<clsAccountHistory>::From(history.GetObject())
                                                   : vb::Ref<clsAccountHistory>();
        return result;
    } catch (const vb::VbError& e) {
        LogError("Error : In PrintReceiptHook Line No. ", step);
        msgResponse(e.Description(), 0);
        return false;
    }
}

} // namespace vx::eft
