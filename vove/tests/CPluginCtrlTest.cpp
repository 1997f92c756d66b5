// The control as its container drives it: created by ProgID from its module
// and hosted on a form, called by name and by DISPID, its event received on
// the owner's thread, against the simulated host service.
#include "platform/com/ClassesRoot.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/Registration.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Window.h"
#include "platform/vb/VbError.h"
#include "vove/CPluginCtrl.h"
#include "vove/Communications.h"
#include "vove/InterpreterFront.h"
#include "vove/VoveModule.h"
#include "vove/testing/ControlTest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vx::vove {
namespace {

using peers::vivored::Behaviour;
using peers::vivored::Doing;
using peers::vivored::Step;
using testing::ControlTest;
using testing::LogRecord;
using testing::ResendRecord;

using CPluginCtrlTest = ControlTest;

// Builds a host answer from its completion code and, for an accounting close, its totals; the rest
// of the step keeps its defaults.
Step AnswerCode(const std::string& code, const std::string& totals = "") {
    Step step;
    step.reply.code = code;
    step.reply.totals = totals;
    return step;
}

// ---- surface -------------------------------------------------------------------

TEST_F(CPluginCtrlTest, RegisterEntryWritesTheControlItsPageAndItsTypeLibrary) {
    const com::Guid clsid = com::GuidOf(kPluginClsid);
    EXPECT_EQ(com::ClsidFromProgId("PLUGIN.PluginCtrl.1"), clsid);
    EXPECT_EQ(com::ClsidFromProgId("PLUGIN.PluginPropPage.1"), com::GuidOf(kPropPageClsid));
    // value_or keeps a missing registration from throwing here; the empty path then fails the next
    // check with a readable message.
    const std::string path = com::InprocServerPath(clsid).value_or("");
    EXPECT_TRUE(path.ends_with("\\Vove.ocx")) << path;
    EXPECT_EQ(com::ThreadingModelOf(clsid), "Apartment");
    const std::string key = std::string("CLSID\\") + kPluginClsid;
    EXPECT_EQ(com::ClassesRoot::Text(key), "Plugin Control");
    EXPECT_EQ(com::ClassesRoot::Text(key + "\\MiscStatus\\1"), "131473");   // 0x20191
    EXPECT_EQ(com::ClassesRoot::Text(key + "\\TypeLib"), kPluginTypeLib);
    EXPECT_EQ(com::ClassesRoot::Text(std::string("CLSID\\") + kPropPageClsid), "Plugin Property Page");
    EXPECT_EQ(com::ClassesRoot::Text(std::string("TypeLib\\") + kPluginTypeLib + "\\1.0\\0\\win32"), path);
    EXPECT_EQ(com::ClassesRoot::Text(std::string("Interface\\") + kDPluginIid), "_DPlugin");
    EXPECT_EQ(com::ClassesRoot::Text(std::string("Interface\\") + kDPluginEventsIid + "\\TypeLib"), kPluginTypeLib);
    // Creating the page by its ProgID shows that its registration leads to a working class, not
    // only that the keys exist.
    const vb::ObjectRef page = com::CreateObject("PLUGIN.PluginPropPage.1");
    EXPECT_EQ(vb::CStr(com::Get(page, "Caption")), "General");
    EXPECT_EQ(vb::CLng(com::Get(page, "DialogId")), 200);

    // Unregistering must take back the class, page, type library and interface entries; a key left
    // behind would point at a server that is no longer registered.
    ASSERT_EQ(com::UnregisterServer(kVoveModule), com::S_OK);
    EXPECT_FALSE(com::ClsidFromProgId("PLUGIN.PluginCtrl.1"));
    EXPECT_FALSE(com::ClsidFromProgId("PLUGIN.PluginPropPage.1"));
    EXPECT_FALSE(com::ClassesRoot::KeyExists(std::string("TypeLib\\") + kPluginTypeLib));
    EXPECT_FALSE(com::ClassesRoot::KeyExists(std::string("Interface\\") + kDPluginIid));
}

// While closed, a read gives "NO DISPONIBLE" or False and sets RQST_FAILURE. ResultCode is the
// exception: reading it reports the last outcome and does not replace it.
TEST_F(CPluginCtrlTest, ClosedControlReadsNothingButItsLastResultAndRefusesReadOnlyPuts) {
    EXPECT_EQ(Text("State"), "NO DISPONIBLE");
    EXPECT_EQ(Text("ResultCode"), "RQST_FAILURE");
    EXPECT_EQ(Text("CardNumber"), "NO DISPONIBLE");
    EXPECT_FALSE(Flag("AutoCommit"));
    EXPECT_FALSE(Flag("TrainingMode"));
    Write("PosID", "0007");
    EXPECT_EQ(Text("ResultCode"), "RQST_FAILURE");
    try {
        // A put to a read-only property is a programming error of the container, so it raises
        // Visual Basic's error 383 instead of setting ResultCode as a refused value does.
        WriteId(15, "RQST_SUCCESS");
        ADD_FAILURE() << "a put to ResultCode was taken";
    } catch (const vb::VbError& error) {
        EXPECT_EQ(error.Number(), 383);
    }
}

TEST_F(CPluginCtrlTest, OpenByEitherDispidIsSharedByEveryInstanceAndStartsOneThread) {
    CallId(0x40);   // ZevoOpen
    EXPECT_EQ(vb::CStr(ReadId(15)), "RQST_SUCCESS");
    EXPECT_EQ(Text("State"), "STATE_IDLE");
    EXPECT_EQ(Text("ObjectDescription"), "Plugin Control");
    EXPECT_EQ(Text("ObjectVersion"), "1.0");
    // This instance is never opened itself. It reads STATE_IDLE because the open state belongs to
    // the process, not to one control.
    const vb::ObjectRef second = com::CreateObject("PLUGIN.PluginCtrl.1");
    EXPECT_EQ(vb::CStr(com::Get(second, "State")), "STATE_IDLE");

    CallId(0x4f);   // Open again
    EXPECT_EQ(Text("ResultCode"), "RQST_SUCCESS");
    // The resolver writes its first line from its own thread, so the case waits for one line
    // before it checks that there is exactly one after two opens.
    ASSERT_TRUE(WaitFor([] { return Count(kTraceInter, "@@@ /Begin ReSolveTransaction @@@") >= 1; }, "resolver"));
    EXPECT_EQ(Count(kTraceInter, "@@@ /Begin ReSolveTransaction @@@"), 1u);
    EXPECT_EQ(Count(kTraceInter, "/Begin Open (PE)"), 1u);   // nothing read again

    // EndTransaction without an operation changes nothing, the result included.
    Write("EnterpriseCode", "1234567");
    Call("EndTransaction");
    EXPECT_EQ(Text("ResultCode"), "RQST_ILLEGAL");

    CallId(0x41);   // ZevoClose
    EXPECT_EQ(Text("ResultCode"), "RQST_SUCCESS");
    EXPECT_EQ(Text("State"), "NO DISPONIBLE");
    // The end line is already there when Close returns, with no waiting: Close waits for the
    // resolver to finish.
    EXPECT_EQ(Count(kTraceInter, "@@@ \\End   ReSolveTransaction @@@"), 1u);
}

TEST_F(CPluginCtrlTest, AboutBoxNamesTheControlAndItsVersion) {
    // The answer is queued before the call, because a message box holds its caller until somebody
    // answers it.
    Operator().Add({forms::step::Answer(forms::vbOK, "Plugin Control")});
    CallId(com::DISPID_ABOUTBOX);
}

// ---- open ----------------------------------------------------------------------

TEST_F(CPluginCtrlTest, OpenWithoutThePosIdFailsAndEndsTheStoreUntilTheValueIsThere) {
    // In client mode POS_ID is required. Its absence shows only after the store has opened, so the
    // failing Open has to end the store again, or the second Open would find it in use.
    RemoveShared("POS_ID");
    EXPECT_EQ(OpenControl(), "RQST_FAILURE");
    EXPECT_FALSE(TheDatos().IsOpen());
    EXPECT_EQ(Count(kTraceInter, "\tReadConfig Error=211"), 1u);
    EXPECT_EQ(Text("State"), "NO DISPONIBLE");
    SetShared("POS_ID", "0042");
    EXPECT_EQ(OpenControl(), "RQST_SUCCESS");
    EXPECT_EQ(Text("PosID"), "0042");
}

TEST_F(CPluginCtrlTest, FailedStartUpVoidingLeavesTheUncleanCloseForTheNextOpen) {
    // A till killed with a sale in flight; the first Open cannot void it.
    LogRecord flying;
    // State 'P' in the log stands for the sale that was in flight, and State "1" in the registry
    // makes the next Open look for it.
    flying.number = "000123";
    flying.state = 'P';
    PutFile(Folder() + "LOGOPEPE.DAT", flying.Bytes() + "\n");
    SetShared("State", "1");
    // Without Limit_Eps the start-up voiding fails with 501 after the store and the communications
    // were opened, so both must be closed again.
    RemoveUserValue(kAllUsers, "Limit_Eps");
    EXPECT_EQ(OpenControl(), "RQST_FAILURE");
    EXPECT_EQ(Count(kTraceInter, "\tTradInit Error=501"), 1u);
    EXPECT_FALSE(TheDatos().IsOpen());
    EXPECT_FALSE(TheCommunications().IsOpen());
    // This close must not be recorded as a clean one. With "0" here the next Open would have no
    // cause to void the sale still in flight.
    EXPECT_EQ(Shared("State"), "1");
    EXPECT_TRUE(ResendRecords().empty());

    SetSetting("Limit_Eps", "999999");
    EXPECT_EQ(OpenControl(), "RQST_SUCCESS");
    ASSERT_EQ(ResendRecords().size(), 1u);   // the void of the sale in flight
    // Characters 4 and 5 of a resend record hold the request type, "15" being the void.
    EXPECT_EQ(ResendRecords()[0].substr(4, 2), "15");
}

TEST_F(CPluginCtrlTest, OpenReadsItsSettingsWithTheirDefaults) {
    struct Row {
        const char* id;
        std::vector<std::pair<const char*, const char*>> settings;   // Interpreter values
        int period;
        bool checkLog;
        bool rejectEmv;
        bool autoCommit;
    };
    // "si" and "1" switch a setting on and "no" switches one off, while "Y" leaves AutoCommit off.
    // An absent CheckLog counts as on, the other two switches as off.
    const Row rows[] = {
        {"absent", {}, 60, true, false, false},
        {"lower-case-si", {{"AutoCommit", "si"}, {"PendingTimeout", "5"}}, 5, true, false, true},
        {"y-is-not-a-truth-word", {{"AutoCommit", "Y"}, {"CheckLog", "no"}, {"RechazarEMV", "1"}}, 60, false, true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // All four values go first, so that a row sees its own settings and the defaults, not what
        // the row before stored.
        for (const char* name : {"AutoCommit", "PendingTimeout", "CheckLog", "RechazarEMV"})
            RemoveUserValue(kAllUsers, name);
        for (const auto& [name, value] : row.settings) SetSetting(name, value);
        ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
        const InterpreterProcess& process = TheInterpreterProcess();
        EXPECT_EQ(process.resolvePeriod, row.period);
        EXPECT_EQ(process.checkLog, row.checkLog);
        EXPECT_EQ(process.rejectEmv, row.rejectEmv);
        EXPECT_EQ(Flag("AutoCommit"), row.autoCommit);
        // An Open of an open plug-in reads nothing again, so the next row's settings count only
        // after a Close.
        Call("Close");
        ASSERT_EQ(Text("ResultCode"), "RQST_SUCCESS");
    }
}

// The same missing POS_ID that fails a client's Open is accepted in server mode; the attributes
// then read as not available.
TEST_F(CPluginCtrlTest, ServerModeOpensWithEmptyDefaults) {
    SetSetting("RunningMode", "SERVER");
    SetSetting("AutoCommit", "TRUE");
    for (const char* name : {"POS_ID", "Store_ID", "Operator_ID", "EnterpriseCode"}) RemoveShared(name);
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    for (const char* name : {"PosID", "StoreID", "OperatorID", "EnterpriseCode"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(name), "NO DISPONIBLE");
    }
    // AutoCommit reads False although the registry says "TRUE": server mode does not take the
    // stored setting.
    EXPECT_FALSE(Flag("AutoCommit"));
}

// ---- attributes -----------------------------------------------------------------

TEST_F(CPluginCtrlTest, WritesAreCheckedAndStoredByTheirRules) {
    // Each row makes its preparing writes, then one write under test, and checks the outcome
    // before any other read can replace it.
    struct Row {
        const char* id;
        std::vector<std::pair<std::string, std::string>> before;   // written first, each accepted
        std::string attribute;
        std::string value;
        std::string outcome;
        std::string reads;     // "" when the attribute is not read back
    };
    // One more than 64 characters, for values too long whatever their digits are.
    const std::string digits65(65, '4');
    // Some values are cut or padded and others refused: OperatorID "7" becomes "00000007", but a
    // seven-character EnterpriseCode is rejected and the old one stays. Amounts are whole cents,
    // digits only, at most 12. The Luhn sum of 4512345678901234 is 70; ending in 5 it is 71, no
    // multiple of ten. Expiry is MMYY against the clock's March 2027, so "0327" still passes and
    // "0227" does not. TotalFloor is compared with LocalFloor only once that one has been written.
    const Row rows[] = {
        {"operator-padded", {}, "OperatorID", "7", "RQST_SUCCESS", "00000007"},
        {"operator-cut", {}, "OperatorID", "123456789", "RQST_SUCCESS", "12345678"},
        {"enterprise-short", {}, "EnterpriseCode", "1234567", "RQST_ILLEGAL", "12345678"},
        {"enterprise-cut", {}, "EnterpriseCode", "123456789", "RQST_SUCCESS", "12345678"},
        {"pos-three-digits", {}, "PosID", "007", "RQST_ILLEGAL", "0042"},
        {"amount-zero", {}, "AmountTransaction", "0", "RQST_ILLEGAL", ""},
        {"amount-decimal-point", {}, "AmountTransaction", "12.50", "RQST_ILLEGAL", ""},
        {"amount-13-digits", {}, "AmountTransaction", "1234567890123", "RQST_ILLEGAL", ""},
        {"amount-cents", {}, "AmountTransaction", "1250", "RQST_SUCCESS", ""},
        {"total-floor-below-local", {{"LocalFloor", "1000"}}, "TotalFloor", "500", "RQST_ILLEGAL", ""},
        {"total-floor-before-local", {}, "TotalFloor", "500", "RQST_SUCCESS", ""},
        {"reading-type-longer", {}, "ReadingType", "READ_TYPE_MANUALX", "RQST_ILLEGAL", ""},
        {"reading-type-part", {}, "ReadingType", "READ_TYPE_MAN", "RQST_ILLEGAL", ""},
        {"card-luhn", {}, "CardNumber", "4512345678901235", "RQST_ILLEGAL", ""},
        {"card-overlong", {}, "CardNumber", digits65, "RQST_ILLEGAL", ""},
        {"pin-overlong", {}, "PINBlock", std::string(65, 'A'), "RQST_ILLEGAL", ""},
        {"pin-lower-case", {}, "PINBlock", "0a1b", "RQST_ILLEGAL", ""},
        {"track-card-overlong", {}, "MagStrip2", digits65 + "=28121011", "RQST_ILLEGAL", ""},
        {"track-without-separator", {}, "MagStrip2", "4512345678901234", "RQST_ILLEGAL", ""},
        {"expiry-month-13", {}, "CardExpiration", "1328", "RQST_ILLEGAL", ""},
        {"expiry-last-month", {}, "CardExpiration", "0227", "RQST_ILLEGAL", ""},
        {"expiry-this-month", {}, "CardExpiration", "0327", "RQST_SUCCESS", ""},
        {"currency-lower-case", {}, "Currency", "eur", "RQST_SUCCESS", ""},
        {"date-29-february-2028", {}, "Date", "29022028", "RQST_SUCCESS", ""},
        {"date-29-february-2027", {}, "Date", "29022027", "RQST_ILLEGAL", ""},
        {"date-31-april", {}, "Date", "31042027", "RQST_ILLEGAL", ""},
        {"time-hour-24", {}, "Time", "240000", "RQST_ILLEGAL", ""},
        {"time-last-second", {}, "Time", "235959", "RQST_SUCCESS", ""},
        {"ticket-21", {}, "TicketNumber", std::string(21, 'T'), "RQST_ILLEGAL", ""},
        {"original-approval", {}, "OriginalApprovalCode", "A1B2C3", "RQST_SUCCESS", ""},
        {"original-eps-five", {}, "OriginalEPSReferenceNumber", "12345", "RQST_ILLEGAL", ""},
    };
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A new operation for each row keeps values such as LocalFloor from reaching the rows that
        // must run without them.
        Call("BeginTransaction");
        ASSERT_EQ(Text("ResultCode"), "RQST_SUCCESS");
        // WriteAll gives an empty string when all its writes were accepted.
        ASSERT_EQ(WriteAll(row.before), "");
        Write(row.attribute, row.value);
        EXPECT_EQ(Text("ResultCode"), row.outcome);
        if (!row.reads.empty()) {
            EXPECT_EQ(Text(row.attribute), row.reads);
        }
        Call("EndTransaction");
    }
    // These writes also reach the shared registry values, and the refused ones have left no trace
    // there.
    EXPECT_EQ(Shared("Operator_ID"), "12345678");
    EXPECT_EQ(Shared("EnterpriseCode"), "12345678");
    // The stored forms the operation keeps.
    Call("BeginTransaction");
    // Three treatments meet here: the approval code is filled with zeros on the left to 16
    // characters, the installment cut to 6, and the date cut to its first 8.
    ASSERT_EQ(WriteAll({{"OriginalApprovalCode", "A1B2C3"}, {"Installment", "1234567"}, {"Date", "0103202799"}}),
              "");
    const PaymentInterpreter& operation = *ThePlugin().current;
    EXPECT_STREQ(operation.OriginalApprovalCode, "0000000000A1B2C3");
    // The length is given because only the first six bytes are of interest; the check does not
    // rely on a terminator after them.
    EXPECT_EQ(std::string(operation.Installment, 6), "123456");
    EXPECT_STREQ(operation.Date, "01032027");
}

TEST_F(CPluginCtrlTest, ReadsAreAllowedByStateAndEachReplacesTheLastOutcome) {
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    EXPECT_EQ(Text("Ticket"), "NO DISPONIBLE");   // no operation
    EXPECT_EQ(Text("ResultCode"), "RQST_FAILURE");
    // A write made without an operation changes the default, which is stored in the registry and
    // copied into the next operation.
    Write("OperatorID", "7");
    EXPECT_EQ(Text("OperatorID"), "00000007");
    EXPECT_EQ(Shared("Operator_ID"), "00000007");
    Write("PosID", "0007");
    EXPECT_EQ(Text("ResultCode"), "RQST_SUCCESS");
    EXPECT_EQ(Shared("POS_ID"), "0007");
    Call("BeginTransaction");
    // The new operation starts from the defaults.
    EXPECT_EQ(Text("OperatorID"), "00000007");
    EXPECT_EQ(Text("PosID"), "0007");
    EXPECT_EQ(Text("Ticket"), "NO DISPONIBLE");
    EXPECT_EQ(Text("ResultCode"), "RQST_FAILURE");
    Write("AmountTransaction", "0");
    EXPECT_EQ(Text("ResultCode"), "RQST_ILLEGAL");
    EXPECT_EQ(Text("State"), "STATE_WORKING");
    // The State read succeeded, so its outcome has replaced the RQST_ILLEGAL of the refused
    // amount. ResultCode therefore has to be read straight after the call it is to judge.
    EXPECT_EQ(Text("ResultCode"), "RQST_SUCCESS");
    EXPECT_EQ(Text("TotalSalesNumber"), "NO DISPONIBLE");   // totals of an operation: none yet
    Write("AutoCommit", true);
    EXPECT_TRUE(Flag("AutoCommit"));
    EXPECT_EQ(TheInterpreterProcess().autoCommit, true);
    int status = 0;
    // The put changes the running process and the stored setting alike, so the value holds at the
    // next Open too.
    EXPECT_EQ(TheDatos().ReadSetting("Interpreter", "AutoCommit", status), "TRUE");
    EXPECT_FALSE(Flag("TrainingMode"));
    Write("TrainingMode", true);
    EXPECT_TRUE(Flag("TrainingMode"));
    // TrainingMode is stored under Communications, unlike AutoCommit, which belongs to the
    // Interpreter settings.
    EXPECT_EQ(TheDatos().ReadSetting("Communications", "TrainingMode", status), "TRUE");
}

TEST_F(CPluginCtrlTest, TracesShowNoCardData) {
    SetSetting("TraceLevel", "2");   // the level of the attribute lines
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    Call("BeginTransaction");
    // The number opens each attribute line of the trace, so it is needed to build the expected
    // lines.
    const std::string eps = std::string(ThePlugin().current->EPSReferenceNumber, 6);
    // The track repeats the card number before the '='; the four digits after it, 2812, are the
    // year and month of expiry.
    const std::string track = "4512345678901234=28121011234";
    ASSERT_EQ(WriteAll({{"CardNumber", "4512345678901234"}, {"MagStrip2", track}}), "");
    EXPECT_STREQ(ThePlugin().current->CardExpiration, "1228");   // the track's YYMM as MMYY
    ASSERT_EQ(WriteAll({{"PINBlock", "0123456789ABCDEF"}, {"CardExpiration", "1228"}}), "");
    Write("CardNumber", "4512345678901235");   // refused: its trace is masked too
    const std::string prefix = "\t--> [" + eps + "] A=<";
    // A card number keeps its last four digits in the trace. Track, PIN block and expiry become
    // question marks throughout, and T still gives the true length, 16 + 1 + 11 = 28 for the
    // track.
    EXPECT_EQ(Count(kTraceInter, prefix + "CardNumber> V=<************1234> T=(16)"), 1u);
    EXPECT_EQ(Count(kTraceInter, prefix + "MagStrip2> V=<" + std::string(track.size(), '?') + "> T=(28)"), 1u);
    EXPECT_EQ(Count(kTraceInter, prefix + "PINBlock> V=<" + std::string(16, '?') + "> T=(16)"), 1u);
    EXPECT_EQ(Count(kTraceInter, prefix + "CardExpiration> V=<" + std::string(4, '?') + "> T=(4)"), 1u);
    EXPECT_EQ(Count(kTraceInter, "\tError: Incorrect attribute value=<CardNumber>,<************1235>"), 1u);
    Write("TransactionType", "TRANS_TYPE_PURCHASE");
    // The answer is set before the operation runs, so the whole transaction is traced, not just
    // the attribute writes.
    host().SetDefault('A', AnswerCode("000"));
    ASSERT_EQ(WriteAll({{"AmountTransaction", "100"}, {"Currency", "EUR"}, {"ReadingType", "READ_TYPE_ELECTRONIC"}}),
              "");
    PerformAndWait();
    // Masking applies to the traces alone; the container reads its own values back in full.
    EXPECT_EQ(Text("PINBlock"), "0123456789ABCDEF");
    EXPECT_EQ(Text("CardNumber"), "4512345678901234");
    EXPECT_EQ(Text("CardExpiration"), "1228");
    // This is the read of the expiry just above: values read are masked by the same rule as values
    // written.
    EXPECT_EQ(Count(kTraceInter, "\t<-- V=<" + std::string(4, '?') + ">"), 1u);
    // The four trace files are joined, because card data passes through the layers below the
    // interpreter as well. The last secret is the part of the track after the '=', which must not
    // appear on its own either.
    std::string all;
    for (const char* base : {kTraceInter, kTraceTradu, kTraceComun, kTraceDatos})
        for (const std::string& line : Lines(base)) all += line + "\n";
    for (const char* secret : {"0123456789ABCDEF", "4512345678901234", "28121011234"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(all.find(secret), std::string::npos);
    }
}

// ---- a transaction -------------------------------------------------------------------

// CancelTransaction ends a finished operation that the point of sale
// refuses: one the host approved is voided (the void registered for sending,
// VoidsTMode 3) and marked voided in the log; a refused one has nothing to
// void; without a finished operation nothing happens.
TEST_F(CPluginCtrlTest, CancelTransactionVoidsARefusedApprovalOnce) {
    const struct {
        const char* id;
        const char* code;
        const char* result;
        std::size_t voids;
        char state;
    } rows[] = {
        {"host-approved", "000", "RQST_SUCCESS", 1, 'A'},
        {"host-declined", "190", "RQST_FAILURE", 0, 'R'},
    };
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    // Both counters run on over the rows, since neither the resend table nor the event sink is
    // emptied between them.
    std::size_t voids = 0;
    int completions = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        host().Script('A', {AnswerCode(row.code)});
        Call("BeginTransaction");
        ASSERT_EQ(WriteAll(ManualPurchase()), "");
        Call("PerformTransaction");
        ++completions;
        // The event reaches this thread through its message queue, so it has to be pumped; a plain
        // wait would never see it.
        ASSERT_TRUE(PumpUntil([&] { return Sink().Count() == completions; }, "TransactionComplete"));
        // The number must be read now, as cancelling ends the operation it belongs to.
        const std::string eps = Text("EPSReferenceNumber");
        Call("CancelTransaction");
        // For the declined sale the result is a failure because there was nothing to void, yet the
        // operation has ended and the state is idle in both rows.
        EXPECT_EQ(Text("ResultCode"), row.result);
        EXPECT_EQ(Text("State"), "STATE_IDLE");
        // Byte 24 of a log record is the operation's state: 'A' after the void, 'R' for the sale
        // the host refused.
        EXPECT_EQ(LogOf(eps).at(24), row.state);
        voids += row.voids;
        std::size_t queued = 0;
        for (const std::string& r : ResendRecords()) {
            if (r.compare(4, 2, "15") != 0) continue;
            ++queued;
            // Bytes 52 to 263 are where a resend record keeps card number, track, expiry and PIN
            // block, 212 bytes that must be blank in a void.
            EXPECT_EQ(r.substr(52, 212), std::string(212, ' ')) << "the void carries no card data";
        }
        EXPECT_EQ(queued, voids);
    }
    Call("CancelTransaction");
    EXPECT_EQ(Text("ResultCode"), "RQST_FAILURE") << "no operation to cancel";
}

TEST_F(CPluginCtrlTest, SaleRunsOnAWorkerAndCompletesOnTheOwnerThread) {
    Step held = AnswerCode("000");
    // The host takes the request but keeps its answer back, which leaves time to see that
    // PerformTransaction returned without it.
    held.behaviour = Behaviour::Held;
    host().Script('A', {held});
    // 20 characters and 60 dots make 80, enough to show the cut to 64.
    const std::string description = "OPERACION AUTORIZADA" + std::string(60, '.');
    WriteMessageFile({"[Error]", "000=" + description});
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    Call("BeginTransaction");
    ASSERT_EQ(WriteAll(ManualPurchase()), "");
    Call("PerformTransaction");   // returns while the host still holds its answer
    // The request has reached the host, so the worker is running, and still no event may have been
    // fired.
    ASSERT_TRUE(host().WaitArrivals(1));
    EXPECT_EQ(Sink().Count(), 0);
    host().Release();
    ASSERT_TRUE(PumpUntil([&] { return Sink().Count() == 1; }, "TransactionComplete"));
    // One thread id in the list proves two things: the event came once, and it came on the thread
    // that owns the control rather than on the worker.
    EXPECT_EQ(Sink().Threads(), std::vector<std::thread::id>{std::this_thread::get_id()});
    // A completed operation stays current, and its results readable, until it is ended.
    EXPECT_EQ(Text("State"), "STATE_BUSY");
    EXPECT_EQ(Text("CompletionCode"), "000");
    EXPECT_EQ(Text("ApprovalCode"), "A1B2C3");   // reply bytes 121..126
    EXPECT_EQ(Text("AmountCashBack"), "0");
    EXPECT_EQ(Text("CompletionDescription"), description.substr(0, 64));   // cut to the property's limit
    EXPECT_NE(Text("Ticket"), "NO DISPONIBLE");
    Write("CardNumber", "4512345678901234");
    // The value itself is valid. The write fails because of the state, which is why it is
    // RQST_FAILURE and not RQST_ILLEGAL.
    EXPECT_EQ(Text("ResultCode"), "RQST_FAILURE");
    const std::string eps = Text("EPSReferenceNumber");
    Call("EndTransaction");
    // EndTransaction commits: the log state becomes 'C', where a cancelled approval would show
    // 'A'.
    EXPECT_EQ(LogOf(eps).at(24), 'C');
    EXPECT_EQ(Text("State"), "STATE_IDLE");
    EXPECT_EQ(Count(kTraceInter, "\t[" + eps + "]: XTN deleted"), 1u);
    EXPECT_EQ(Sink().Count(), 1);
}

// A container waits for the event after each PerformTransaction, so it has to come even when there
// was no operation to run.
TEST_F(CPluginCtrlTest, PerformWithoutAnOperationStillCompletes) {
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    PerformAndWait();
    CallId(0x43);   // OnFireTransactionComplete fires at once
    EXPECT_EQ(Sink().Count(), 2);
}

TEST_F(CPluginCtrlTest, AutoCommitEndsTheOperationOnTheWorker) {
    SetSetting("AutoCommit", "TRUE");
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    Call("BeginTransaction");
    ASSERT_EQ(WriteAll(ManualPurchase()), "");
    PerformAndWait();
    // When the event arrives the worker has already ended the operation, so its completion code
    // can no longer be read, and that failed read sets RQST_FAILURE.
    EXPECT_EQ(Text("State"), "STATE_IDLE");
    EXPECT_EQ(Text("CompletionCode"), "NO DISPONIBLE");
    EXPECT_EQ(Text("ResultCode"), "RQST_FAILURE");
    // With the operation gone its number cannot be asked for, so the case takes the first record
    // of the log.
    EXPECT_EQ(LogRecords().at(0).at(24), 'C');
}

TEST_F(CPluginCtrlTest, CompletionPostToADestroyedWindowIsRecordedInItsFile) {
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    // Without its window the control has no place for the worker's completion message to go, so
    // the failure is written to a file instead.
    forms::DestroyCoreWindow(HostForm().Plugin1.Window());
    Call("PerformTransaction");
    const std::string line = "ERROR LANZANDO MENSAJE A LA APLICACION\r\n";
    ASSERT_TRUE(PumpUntil([&] { return FileBytes(kCompletionFailureFile) == line; }, "the line of C:\\vedarad.txt"));
    EXPECT_EQ(ModeOf(kCompletionFailureFile), 0600u);
    // Emptying the message queue first makes sure that no event was merely still on its way.
    forms::DoEvents();
    EXPECT_EQ(Sink().Count(), 0);
}

// ---- accounting period ----------------------------------------------------------------

class AccountingPeriodTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Store and POS get different numbers, so that an exchange of the two in the request would
        // show.
        SetShared("Store_ID", "0042");
        SetShared("POS_ID", "0007");
    }
    // Calls `method` with the host answering `step`; the code it returned.
    int Run(const char* method, const Step& step) {
        // The answer is scripted first because these methods wait for the host and return its
        // mapped code themselves, with no event.
        host().Script('A', {step});
        const int code = vb::CInt(Call(method));
        // ResultCode tells only that the call was carried out. It is RQST_SUCCESS even when the
        // returned code is 399 or 501.
        EXPECT_EQ(Text("ResultCode"), "RQST_SUCCESS");
        return code;
    }
};

TEST_F(AccountingPeriodTest, OpeningMapsTheHostsCode) {
    struct Row {
        const char* id;
        const char* method;
        Step step;
        int code;
        const char* trace;
    };
    Step shortReply;
    shortReply.behaviour = Behaviour::Garbled;
    shortReply.raw = "AD123";
    const char* director = "ERROR del subsistema Director en el servidor de Vivored";
    // Only 300 and 314 pass through. Another code, such as 030, which is a success when closing,
    // and a reply too short to hold one both become 399.
    const Row rows[] = {
        {"opened", "ChangeAccPeriod", AnswerCode("300"), 300, "Periodo Contable abierto OK"},
        {"already-open", "ZevoChangeAccPeriod", AnswerCode("314"), 314, "INFO: Periodo Contable ya abierto"},
        {"other", "ChangeAccPeriod", AnswerCode("030"), 399, director},
        {"short-reply", "ZevoChangeAccPeriod", shortReply, 399, director},
    };
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    std::size_t arrivals = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Two rows share the same error text, so the count is compared with the one before the
        // call.
        const std::size_t before = Count(kTraceTradu, row.trace);
        EXPECT_EQ(Run(row.method, row.step), row.code);
        EXPECT_EQ(Count(kTraceTradu, row.trace), before + 1);
        ASSERT_EQ(host().Arrivals().size(), ++arrivals);
        // Both names of the method send the same request; it ends with the enterprise code
        // 12345678, the store 0042 and the POS 0007.
        EXPECT_EQ(host().Arrivals().back().bytes, "AD12001711234567800420007");
    }
}

TEST_F(AccountingPeriodTest, ClosingLoadsTheTotalsOfAClosedPeriodOnly) {
    // Four counts of 6 digits come first, then five amounts of 12, 84 characters in all, in the
    // order in which the attributes below return them.
    const std::string totals = "000012" "000003" "000001" "000000" "000000050000" "000000002500" "000000001000"
                               "000000000000" "000000051500";
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    // The host's "030" comes back as the number 30, the one code with which the totals are loaded.
    EXPECT_EQ(Run("ChangeAccPeriodComplete", AnswerCode("030", totals)), 30);
    EXPECT_EQ(host().Arrivals().back().bytes, "AD13001711234567800420007");
    EXPECT_EQ(Text("TotalSalesNumber"), "000012");
    EXPECT_EQ(Text("TotalRefundsNumber"), "000003");
    EXPECT_EQ(Text("TotalVoidsNumber"), "000001");
    EXPECT_EQ(Text("TotalVoidsRefundNumber"), "000000");
    EXPECT_EQ(Text("TotalSalesAmount"), "000000050000");
    EXPECT_EQ(Text("TotalRefundsAmount"), "000000002500");
    EXPECT_EQ(Text("TotalVoidsAmount"), "000000001000");
    EXPECT_EQ(Text("TotalVoidsRefundAmount"), "000000000000");
    EXPECT_EQ(Text("TotalAmount"), "000000051500");
    EXPECT_EQ(Text("Ticket"), "NO DISPONIBLE");   // no operation to read
    EXPECT_EQ(Count(kTraceInter,
                    "Totals returned V=<000012> D=<000003> AV=<000001> AD=<000000> / V=<000000050000> "
                    "D=<000000002500> AV=<000000001000> AD=<000000000000> TOT=<000000051500>"),
              1u);

    struct Row {
        const char* id;
        Step step;
        int code;
    };
    const Row rows[] = {
        {"previous-close-failed", AnswerCode("316"), 316},
        {"already-closed", AnswerCode("315"), 315},
        {"other", AnswerCode("000"), 399},
    };
    // The totals of the successful close above are still loaded when these rows begin. Each of
    // these answers has to replace them with zeros, so that a container cannot take old figures
    // for those of this close.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Run("ZevoChangeAccPeriodComplete", row.step), row.code);
        EXPECT_EQ(Text("TotalSalesNumber"), "000000");
        EXPECT_EQ(Text("TotalAmount"), "000000000000");
    }
}

TEST_F(AccountingPeriodTest, UnreachableHostOrMissingIdentifiersGive501) {
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    // The connection is refused, so there is no host code to map, and the method gives 501 rather
    // than 399.
    host().Refuse('A');
    EXPECT_EQ(Run("ChangeAccPeriodComplete", AnswerCode("030")), 501);
    EXPECT_EQ(Text("TotalVoidsAmount"), "000000000000");
    // With the host reachable again, the second 501 can come only from the missing POS_ID.
    host().Reopen('A');
    RemoveShared("POS_ID");
    // The plug-in is still open from before the value was removed, so the identifiers are read
    // again at each of these calls and not kept from Open.
    EXPECT_EQ(Run("ChangeAccPeriod", AnswerCode("300")), 501);
    EXPECT_EQ(Count(kTraceTradu, "Error de ReadConfig=211"), 1u);
    EXPECT_TRUE(host().Arrivals().empty());
}

// ---- selection and the report of a reject ---------------------------------------------

class LoggedSaleTest : public ControlTest {
protected:
    // A manual purchase approved by the host and ended: its EPS number.
    std::string Sale() {
        Call("BeginTransaction");
        EXPECT_EQ(WriteAll(ManualPurchase()), "");
        // The argument is the total number of events to wait for, so a case may call this more
        // than once.
        PerformAndWait(Sink().Count() + 1);
        const std::string eps = Text("EPSReferenceNumber");
        EXPECT_EQ(Text("CompletionCode"), "000");
        Call("EndTransaction");
        return eps;
    }
};

TEST_F(LoggedSaleTest, WritingAReferenceNumberSelectsTheLoggedOperation) {
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    const std::string eps = Sale();
    // With no operation open, this write looks the number up in the log and makes the logged
    // operation the one that is read.
    Write("EPSReferenceNumber", eps);
    EXPECT_EQ(Text("ResultCode"), "RQST_SUCCESS");
    // A selection is not a running operation, hence idle, although its receipts can be read.
    EXPECT_EQ(Text("State"), "STATE_IDLE");
    EXPECT_EQ(Count(kTraceInter, "\tSelection mode activated..."), 1u);
    const std::string ticket = Text("Ticket");
    EXPECT_NE(ticket, "NO DISPONIBLE");
    EXPECT_NE(Text("Voucher"), "NO DISPONIBLE");
    EXPECT_EQ(Text("AmountTransaction"), "5250");

    // A five-digit value leaves the selected operation in place.
    Write("EPSReferenceNumber", "12345");
    EXPECT_EQ(Text("ResultCode"), "RQST_ILLEGAL");
    EXPECT_EQ(Text("Ticket"), ticket);

    // Six digits are well formed, so this gets as far as the log search. Finding nothing drops the
    // earlier selection, unlike the five-digit value, which is refused before it.
    Write("EPSReferenceNumber", "999999");
    EXPECT_EQ(Text("ResultCode"), "RQST_ILLEGAL");
    EXPECT_EQ(Text("Ticket"), "NO DISPONIBLE");
}

TEST_F(LoggedSaleTest, CloseKeepsTheCurrentOperationUntilItIsEnded) {
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    Call("BeginTransaction");
    Call("Close");
    EXPECT_EQ(Text("ResultCode"), "RQST_SUCCESS");
    // The operation lives outside the open session: after the second Open it is still the current
    // one and still in its working state.
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    EXPECT_EQ(Text("State"), "STATE_WORKING");
    Call("EndTransaction");
    EXPECT_EQ(Text("State"), "STATE_IDLE");
    // EndTransaction releases the operation, so a pointer taken from current earlier must not be
    // used after it.
    EXPECT_EQ(ThePlugin().current, nullptr);
}

TEST_F(LoggedSaleTest, ReportOfARejectCarriesTheReceiptsOfItsOriginal) {
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    const std::string original = Sale();
    // Selecting the sale is the way to read its receipts once it has ended; they are kept here to
    // be compared with those of the report.
    Write("EPSReferenceNumber", original);
    const std::string ticket = Text("Ticket");
    const std::string voucher = Text("Voucher");
    ASSERT_NE(ticket, "NO DISPONIBLE");

    Call("BeginTransaction");
    ASSERT_EQ(WriteAll({{"TransactionType", "TRANS_TYPE_REPORT_REJECT"},
                        {"OriginalEPSReferenceNumber", original},
                        {"OriginalDate", "03032027"}}),
              "");
    // The sale has fired one event already, so the report's own is the second.
    PerformAndWait(2);
    EXPECT_EQ(Text("CompletionCode"), "000");
    EXPECT_EQ(Text("Ticket"), ticket);
    EXPECT_EQ(Text("Voucher"), voucher);
    // "1B" at characters 4 and 5 of the request shows that the report went to the host and was not
    // answered from the log alone.
    EXPECT_EQ(host().Arrivals().back().bytes.substr(4, 2), "1B");
}

// ---- background resolution --------------------------------------------------------------

class ResolutionTest : public ControlTest {
protected:
    // Two requests waiting for the host before the plug-in opens.
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_EQ(Init(), kDatosOk);
        for (const char* number : {"000390", "000391"}) {
            LogRecord operation;
            operation.number = number;
            operation.type = 'V';
            // The log record and the resend record share one number; settling the request must
            // later move this state from 'L' to 'C'.
            operation.state = 'L';
            operation.response = "500";
            Issue(number);
            ASSERT_EQ(datos().FillLogOperation(number, operation.Bytes().c_str()), kDatosOk);
            ResendRecord request;
            request.number = number;
            ASSERT_EQ(datos().ResendInsert(request.Bytes().c_str()), kDatosOk);
        }
        // The control opens the store under the same key, so this one has to be ended first or
        // Open would be refused. Ending it also records a clean close, which keeps the start-up
        // voiding out of the case.
        ASSERT_EQ(datos().End(), kDatosOk);
    }
    static std::size_t Settled() {
        std::size_t settled = 0;
        // Byte 395, the last of the 396, is the state of the request; a true comparison adds one.
        for (const auto& record : ResendRecords()) settled += record[395] == '1';
        return settled;
    }
};

TEST_F(ResolutionTest, WaitingRequestsGoOneATurnFromOpenToClose) {
    SetSetting("PendingTimeout", "1");
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    EXPECT_EQ(TheInterpreterProcess().resolvePeriod, 1);
    ASSERT_TRUE(host().WaitArrivals(1));
    // Requests go out in the order they were inserted, and characters 22 to 27 of the message hold
    // the operation number.
    EXPECT_EQ(host().Arrivals()[0].bytes.substr(22, 6), "000390");
    // One record a turn: the second follows on a later turn (the start's
    // wake-up may still be set, or this signal gives it without waiting out
    // the period).
    TheInterpreterProcess().trigger->Signal();
    ASSERT_TRUE(host().WaitArrivals(2));
    EXPECT_EQ(host().Arrivals()[1].bytes.substr(22, 6), "000391");
    // The host sees a request before its answer has been stored, so its arrival alone does not
    // mean that the record is settled yet.
    ASSERT_TRUE(WaitFor([] { return Settled() == 2; }, "both requests settled"));
    EXPECT_EQ(LogOf("000390").at(24), 'C');
    EXPECT_EQ(LogOf("000391").at(24), 'C');

    Call("Close");
    ASSERT_EQ(Text("ResultCode"), "RQST_SUCCESS");
    EXPECT_EQ(Count(kTraceInter, "@@@ \\End   ReSolveTransaction @@@"), 1u);
    // A resolver that ended with Close cannot be woken again, so the second session has to start
    // one of its own and leave its own pair of lines.
    ASSERT_EQ(OpenControl(), "RQST_SUCCESS");
    ASSERT_TRUE(WaitFor([] { return Count(kTraceInter, "@@@ /Begin ReSolveTransaction @@@") == 2; },
                        "the second session's resolver"));
    Call("Close");
    EXPECT_EQ(Count(kTraceInter, "@@@ \\End   ReSolveTransaction @@@"), 2u);
    // Settled requests are not sent again by the second session: the host has still seen two.
    EXPECT_EQ(host().Arrivals().size(), 2u);
}

} // namespace
} // namespace vx::vove
