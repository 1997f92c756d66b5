// RecordingPlugin.cpp - the recording stand-in of the payment plug-in
// control (see RecordingPlugin.h).
#include "eft/spain/tests/RecordingPlugin.h"

#include <algorithm>

#include "eft/spain/frmSpainPopup.h"
#include "platform/com/ClassFactory.h"
#include "platform/vb/VbError.h"

namespace vx::eft::testing {

namespace {

using com::ArgType;

// Builds a late-bound control out of two name tables and routes its traffic through Read, Write
// and RecordCall. Each of these adds to one shared log and then sets resultCode_ from the map the
// test scripted for that kind of access, so ResultCode reflects the latest access that completed.
// Tests therefore fill the maps before they drive the popup, and afterwards look at the log
// through Writes and Calls or at the stored values through Written. Completion is separate: no
// property or method fires the event, only Complete does.
const std::vector<std::string> kProperties = {
    "AmountTransaction", "AmountCashBack", "Currency", "Installment", "TransactionType", "LocalFloor",
    "TotalFloor", "MagStrip1", "MagStrip2", "CardNumber", "CardExpiration", "ReadingType", "ApprovalCode",
    "PINBlock", "ResultCode", "State", "TenderType", "TenderVariety", "ApprovalType", "AmountPaid",
    "CompletionCode", "CompletionDescription", "EPSReferenceNumber", "Ticket", "HostProcessor", "BIDStore",
    "BIDPos", "BIDSession", "BIDTransaction", "AutoCommit", "OperatorID", "PosID", "TrainingMode", "StoreID",
    "OriginalAmount", "OriginalApprovalCode", "OriginalPosID", "OriginalStoreID", "EnterpriseCode",
    "TicketNumber", "AmountTip", "OriginalDate", "AmountCustomer", "Voucher", "ConversionRate",
    "OriginalEPSReferenceNumber", "CustomerCurrencyAlfaCode", "CustomerCurrencyDesc", "CustomerCurrencySymbol",
    "CustomerCurrencyNumeCode", "Date", "Time"};

constexpr const char* kMethods[] = {"Open",    "Close", "BeginTransaction", "EndTransaction", "PerformTransaction",
                                    "Reprint", "CancelTransaction"};

// The "#" lets a test tell a number from the same digits sent as text: Integer 12 shows as "#12",
// the string as "12". Integer, Long, Double and Single count as numbers here; other types show
// their plain text.
std::string Shown(const vb::Variant& value) {
    const int type = vb::VarType(value);
    const bool number = type == vb::vbInteger || type == vb::vbLong || type == vb::vbDouble || type == vb::vbSingle;
    return (number ? "#" : "") + vb::CStr(value);
}

} // namespace

const std::vector<std::string>& PluginPropertyNames() { return kProperties; }

bool IsBooleanProperty(const std::string& name) { return name == "AutoCommit" || name == "TrainingMode"; }

// EventMembers returns a function-local static, so the address handed to sinks_ stays valid as
// long as the control lives.
RecordingPlugin::RecordingPlugin()
    : sinks_(com::GuidOf("{8CD0C065-067C-11D5-9D6B-0090270941F9}"), &EventMembers()) {}

// The handler is empty because the table only describes the event to listeners. Its id 1 must
// match the one Complete fires.
const com::MemberTable& RecordingPlugin::EventMembers() {
    static const com::MemberTable table = com::MemberTableBuilder<vb::Object>("_DPluginEvents")
                                              .Sub("TransactionComplete", {}, [](vb::Object&, auto) {})
                                              .Id(1)
                                              .Build();
    return table;
}

// Built once and shared by all instances, which is why each handler takes the instance as a
// parameter and captures just the name.
const com::MemberTable& RecordingPlugin::Members() {
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<RecordingPlugin> b("_DPlugin");
        for (const std::string& name : kProperties) {
            b.Get(name, {}, [name](RecordingPlugin& p, auto) { return p.Read(name); });
            // ResultCode gets no Let, so the popup cannot write it; its value comes from the
            // scripted answers.
            if (name != "ResultCode") {
                b.Let(name, {com::ByVal(ArgType::Variant)},
                      [name](RecordingPlugin& p, std::span<vb::Variant> a) { p.Write(name, a[0]); });
            }
        }
        for (const char* method : kMethods) {
            // A copy local to this pass of the loop; the handler captures it by value because it
            // outlives the pass.
            const std::string name = method;
            b.Sub(name, {}, [name](RecordingPlugin& p, auto) { p.RecordCall(name); });
        }
        return b.Build();
    }();
    return table;
}

vb::Variant RecordingPlugin::Read(const std::string& name) {
    // Answered before the logging and the scripted answer, so checking the result neither changes
    // it nor leaves a "Get" line.
    if (name == "ResultCode") return vb::Variant(resultCode_);
    log.push_back("Get " + name);
    // Raised after the log line but before resultCode_ changes: the attempt is on record and the
    // previous result code stands.
    if (raiseOnRead.count(name)) vb::Raise(5, "PLUGIN.PluginCtrl.1", "The property " + name + " cannot be read");
    const auto answer = readAnswers.find(name);
    resultCode_ = answer == readAnswers.end() ? "RQST_SUCCESS" : answer->second;
    const auto held = values.find(name);
    // A Boolean cannot carry the "NO DISPONIBLE" text, so one that holds nothing reads as False.
    if (IsBooleanProperty(name)) return vb::Variant(held != values.end() && vb::CBool(held->second));
    // Values come back as text even when written as numbers; Written returns the stored type.
    return held == values.end() ? vb::Variant(std::string("NO DISPONIBLE")) : vb::Variant(vb::CStr(held->second));
}

void RecordingPlugin::Write(const std::string& name, const vb::Variant& value) {
    // Logged before the coercion, so a Boolean write that raises still shows in the log, while the
    // stored value and result code stay as they were.
    log.push_back("Let " + name + "=" + Shown(value));
    // The Booleans take VB's coercion: any other text raises 13.
    values[name] = IsBooleanProperty(name) ? vb::Variant(vb::CBool(value)) : value;
    const auto answer = writeAnswers.find(name);
    resultCode_ = answer == writeAnswers.end() ? "RQST_SUCCESS" : answer->second;
}

// A method does nothing beyond the log line and the result code; a test that needs the transaction
// to finish calls Complete itself.
void RecordingPlugin::RecordCall(const std::string& method) {
    log.push_back("Call " + method);
    const auto answer = callAnswers.find(method);
    resultCode_ = answer == callAnswers.end() ? "RQST_SUCCESS" : answer->second;
}

std::vector<std::string> RecordingPlugin::Writes() const {
    std::vector<std::string> names;
    for (const std::string& line : log) {
        // The name ends at the first "=", so a value may contain more of them: "Let PosID=a=b"
        // gives "PosID". Repeated writes are listed each time.
        if (line.rfind("Let ", 0) == 0) names.push_back(line.substr(4, line.find('=') - 4));
    }
    return names;
}

std::vector<std::string> RecordingPlugin::Calls() const {
    std::vector<std::string> names;
    for (const std::string& line : log) {
        if (line.rfind("Call ", 0) == 0) names.push_back(line.substr(5));
    }
    return names;
}

// Looks straight into values, so it adds no log line and leaves the result code alone. Booleans
// come back coerced, and a value the test preset is returned as well.
vb::Variant RecordingPlugin::Written(const std::string& name) const {
    const auto held = values.find(name);
    return held == values.end() ? vb::Variant() : held->second;
}

void RecordingPlugin::Complete() { sinks_.Fire(1, {}); }

// The registration belongs to class_, so it ends when this object is destroyed. It must exist
// before the popup looks the control up by its ProgID.
ScopedRecordingPlugin::ScopedRecordingPlugin() {
    com::ClassRegistration registration;
    registration.clsid = com::GuidOf("{4B6E7A10-2F3C-4D5E-8A9B-0C1D2E3F4A5B}");
    registration.description = "Recording payment plug-in";
    registration.progId = kPluginProgId;
    registration.control = true;
    class_ = std::make_unique<com::ScopedClass>(com::DescribeClass<RecordingPlugin>(registration),
                                                "C:\\Windows\\System32\\RecordingPlugin.ocx");
}

} // namespace vx::eft::testing
