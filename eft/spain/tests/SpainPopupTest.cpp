// SpainPopupTest.cpp - the Spanish popup's fixture (see SpainPopupTest.h).
#include "eft/spain/tests/SpainPopupTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "eft/data/PreparedCommands.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsRegistry.h"
#include "platform/ado/Connection.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Operator.h"
#include "platform/forms/Transcript.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/Locale.h"

namespace vx::eft::testing {

namespace {

// Prepares a loaded Spanish popup with the recording plug-in inside it, on top of the connected
// test database. SetUp puts locale, global settings and registry values in place before the popup
// is created, then publishes it in gobjSpainPopup and loads it. Tests drive it with CallEntry and
// SwipeKeys, and check the outcome through Plugin, Field, LogLines and Prompts. TearDown releases
// things in the opposite order, the database last.
constexpr const char* kFamilyKey = "SOFTWARE\\DOVOD\\Vivored\\Plug-in PE";

} // namespace

void SpainPopupTest::SetUp() {
    ConnectedDatabaseTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    // Spanish number rules make the comma the decimal sign, which the popup's amount and rate
    // conversions depend on when they read text as numbers.
    vb::ApplyLocaleProfile("es-ES");
    ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text();
    gobjRegistry = vb::MakeObject<clsRegistry>();
    gobjLog->Enabled(true);
    gobjLog->CreateLogFile("log", "VxOutput");
    gLocalSettings.gintProgramActivateValue = cActivateSpainVivored;
    gLocalSettings.gstrVivoredLocalFloor = "5000";
    gLocalSettings.gstrVivoredTotalFloor = "9000";
    gLocalSettings.gintRecallType = 0;
    gstrRegisterMotsValue = "False";
    gstrMotsValue = "False";
    gstrPCRValue = "True";
    gintActivePrinterType = DefaultPrinter;
    gintMSRType = KeyboardPassThrough;
    gCardAuth.StartSentinelTrack1 = "%";
    gCardAuth.EndSentinelTrack1 = "?";
    gCardAuth.StartSentinel = ";";
    gCardAuth.EndSentinel = "?";
    gCardAuth.Synchronous = true;
    gCardAuth.PopupModal = false;
    gCardAuth.PrinterType = NoPrinter;
    gCardAuth.TimeOut = 60;
    // AutoCommit is written to the family key itself; the settings after it go to the "All Users"
    // key below.
    SetPluginSetting("AutoCommit", "False", true);
    SetPluginSetting("EnterpriseCode", "12345678");
    SetPluginSetting("Operator_ID", "00000012");
    SetPluginSetting("POS_ID", "00000003");
    SetPluginSetting("Store_ID", "0000000042");
    SetPluginSetting("TrainingMode", "False");
    // The control's class has to be registered before the popup that hosts it by ProgID is created
    // and loaded.
    RegisterPlugin();
    // Also catches a failed registry write above, since the ASSERT in SetPluginSetting leaves only
    // that helper.
    if (HasFatalFailure()) return;
    popupRef_ = com::CreateObject(kSpainPopupProgId);
    // popup_ is a plain pointer into the object that popupRef_ keeps alive, so it must not be used
    // once that reference is released.
    popup_ = dynamic_cast<frmSpainPopup*>(popupRef_.Get());
    ASSERT_NE(popup_, nullptr) << "EFT.frmSpainPopup is not the Spanish popup";
    gobjSpainPopup = popupRef_;
    popup_->Load();
}

void SpainPopupTest::RegisterPlugin() { plugin_ = std::make_unique<ScopedRecordingPlugin>(); }

// The form is unloaded while the references still hold it, and the plug-in class is unregistered
// only after they are dropped. popup_ is null when SetUp stopped early, hence the check.
void SpainPopupTest::TearDown() {
    if (popup_ && popup_->IsLoaded()) popup_->UnloadForm(forms::vbFormCode);
    popup_ = nullptr;
    popupRef_ = nullptr;
    gobjSpainPopup = nullptr;
    plugin_.reset();
    ConnectedDatabaseTest::TearDown();
}

// Reaches the control instance the popup really hosts, so scripts and logs belong to that one. The
// reference is good only while the popup keeps hosting it.
RecordingPlugin& SpainPopupTest::Plugin() {
    auto* plugin = dynamic_cast<RecordingPlugin*>(popup_->Plugin1.ComObject().Get());
    if (!plugin) throw std::logic_error("the popup hosts no recording plug-in");
    return *plugin;
}

// Calls the entry by name through late binding, as an outside caller would, with all three
// arguments by reference.
bool SpainPopupTest::CallEntry(const char* entry, vb::Currency amount, vb::ObjectRef& record, vb::Currency cash) {
    vb::Variant a(amount), r(record), c(cash);
    const bool answer =
        vb::CBool(com::Call(popupRef_, entry, vb::Variant::ByRef(a), vb::Variant::ByRef(r), vb::Variant::ByRef(c)));
    // The entry may put another object into the variant, so the caller's reference is refreshed
    // from it. Changes to the amount or cash are not passed back.
    record = r.GetObject();
    return answer;
}

vb::ObjectRef SpainPopupTest::NewRecord() { return com::CreateObject(kOutRecordProgId); }

std::string SpainPopupTest::Field(const vb::ObjectRef& record, const char* name) {
    return vb::CStr(com::Get(record, name));
}

// Reads the log file back with the time prefix removed, so tests can compare lines without knowing
// when they were written.
std::vector<std::string> SpainPopupTest::LogLines() {
    std::vector<std::string> lines;
    std::ifstream in(files::MapPath(gobjLog->LogFilePath()).host, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the carriage return of a Windows line end is still
        // there and is taken off by hand.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Matches a ten-character prefix like "12:34:56  " by its two colons and two spaces. The
        // length test keeps the indexing in range, and a line without the prefix is kept whole.
        if (line.size() >= 10 && line[2] == ':' && line[5] == ':' && line.compare(8, 2, "  ") == 0) line.erase(0, 10);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SpainPopupTest::Prompts() { return BoxPrompts(); }

// Adds a stored transaction for the popup to find. PosID and StoreID are fixed to the same values
// SetUp writes as POS_ID and Store_ID, so the row belongs to the configured terminal. Field1 and
// Field2 are passed in plain and encoded with gobjEncrypt on the way in.
void SpainPopupTest::InsertDCCRow(const std::string& transactionNo, const std::string& eps, const std::string& amount,
                                  const std::string& convRate, const std::string& txnDate, const std::string& field1,
                                  const std::string& field2, const std::string& customerCode) {
    auto quoted = [](const std::string& s) { return "'" + s + "'"; };
    db_->Execute("INSERT INTO VxEFT_DCCTable (TransactionNo, EPSReferenceNumber, PosID, StoreID, ApprovalCode, "
                 "Amount, TxnDate, Field1, Field2, ConvRate, CardReadMethod, CustCurrNumericCode) VALUES (" +
                 quoted(transactionNo) + ", " + quoted(eps) + ", '00000003', '0000000042', 'A1B2C3', " +
                 quoted(amount) + ", " + quoted(txnDate) + ", " + quoted(gobjEncrypt->Code(field1)) + ", " +
                 quoted(gobjEncrypt->Code(field2)) + ", " + quoted(convRate) + ", 'M', " + quoted(customerCode) +
                 ")");
}

void SpainPopupTest::SetPluginSetting(const char* name, const std::string& value, bool family) {
    const std::string key = family ? std::string(kFamilyKey) : std::string(kFamilyKey) + "\\All Users";
    // A failure ends this helper only; the caller has to test HasFatalFailure to stop as well.
    ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, key, name, value), 0);
}

// Imitates a card reader that sends its data as keystrokes, aimed at the cmdok button. The keys
// should include the sentinels set in SetUp, "%" or ";" at the start and "?" at the end. DoEvents
// lets the popup handle pending messages before the test looks at the outcome.
void SpainPopupTest::SwipeKeys(const std::string& keys) {
    forms::act::Type(Popup().cmdok, keys);
    forms::DoEvents();
}

} // namespace vx::eft::testing
