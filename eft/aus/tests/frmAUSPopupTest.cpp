// frmAUSPopupTest.cpp - the Australian popup made by ProgID and called by
// name as the card authorisation calls it, with the real payment control
// hosted on it; the operator is scripted.
#include "eft/aus/frmAUSPopup.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/testing/EftTest.h"
#include "eft/testing/FormLayout.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/Versions.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Clock.h"
#include "platform/vb/Interaction.h"
#include "eft/aus/tests/AUSClient.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/SessionObjects.h"
#include "eft/testing/RootScan.h"
#include "host/HostRegistry.h"
#include "host/HostReceipt.h"

#include <sys/stat.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <optional>

namespace vx::eft::testing {
namespace {

using namespace vx::forms::step;
using peers::marlock::ParseRequest;
using peers::marlock::ParsedRequest;

using Props = std::vector<std::pair<std::string, std::string>>;


const Props& kApproved = kAUSApproved;

class frmAUSPopupTest : public EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        com::AddModuleDirectory(VX_QUILLET_MODULE_DIR);
        ASSERT_EQ(com::RegisterServer(files::kQuilletModule), com::S_OK) << "the control's module does not register";
        gstrDataDirectory = "C:\\EDC\\";
        std::filesystem::create_directories(DataFile(""));
        gCardAuth.Synchronous = true;
        gCardAuth.PopupModal = true;
        gobjLog = vb::MakeObject<clsLog>();
        gobjLog->Enabled(true);
        ASSERT_TRUE(gobjLog->CreateLogFile("", ""));
    }
    // Calls `entry` of a new popup by name, all arguments by reference, as
    // the card authorisation does.
    bool CallEntry(const char* entry, vb::Currency amount, vb::ObjectRef& record, vb::Currency cash = {}) {
        vb::ObjectRef popup = com::CreateObject(kAUSPopupProgId);
        vb::Variant a(amount), c(cash), r(record);
        return vb::CBool(
            com::Call(popup, entry, vb::Variant::ByRef(a), vb::Variant::ByRef(r), vb::Variant::ByRef(c)));
    }
    bool CallAutomatic(vb::Currency amount, vb::ObjectRef& record, vb::Currency cash = {}) {
        return CallEntry("Automatic", amount, record, cash);
    }
    static std::string Field(const vb::ObjectRef& record, const char* name) {
        return vb::CStr(com::Get(record, name));
    }
    static std::string Counter() { return vb::GetSetting("VxEFT_Australia", "Data", "TxnRef", "none"); }
    static void SetCounter(const char* value) { vb::SaveSetting("VxEFT_Australia", "Data", "TxnRef", value); }
    // The client program on the test's root, answering DoTransaction with
    // `reply`; on the real clock from here on.
    void StartPeer(const Props& reply) { client_.emplace(reply); }
    forms::Step AwaitResult() { return client_->AwaitResult(); }
    static std::vector<ParsedRequest> Transactions() { return AUSClient::Transactions(); }
    void TearDown() override {
        client_.reset();
        gobjLog = nullptr;
        EftTest::TearDown();
    }
    // The lines of the add-in's log so far.
    static std::string LogText() {
        std::ifstream in(files::MapPath(gobjLog->LogFilePath()).host, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static std::filesystem::path DataFile(const std::string& name) {
        return files::MapPath(gstrDataDirectory + name).host;
    }
    std::optional<AUSClient> client_;
};

TEST_F(frmAUSPopupTest, AutomaticRefundSendsItsPropertiesAndHandsBackTheApproval) {
    gstrMotsValue = "False";
    SetCounter("41");
    StartPeer(kApproved);
    Script({AwaitResult()});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_TRUE(CallAutomatic(vb::Currency::FromDouble(-12.5), record));
    const auto sent = Transactions();
    ASSERT_EQ(sent.size(), 1u);
    for (const auto& [name, value] : Props{{"TxnType", "R"},        {"TxnRef", "41"},
                                           {"AmtPurchase", "1250"}, {"AmtCash", "0"},
                                           {"DialogType", "normal"}, {"DialogPosition", "Center"},
                                           {"PrintSystem", "Auto"}, {"DialogTitle", "Vx EFT"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sent[0].Text(name, "<absent>"), value);
    }
    EXPECT_EQ(Counter(), "42");
    for (const auto& [name, value] : Props{{"Result", "0"},          {"TerminateLoop", "1"},
                                           {"InvoiceErrorLine", "0"}, {"InvoiceErrorField", "0"},
                                           {"Pan", "5123456789012346"}, {"Expiry", "0527"},
                                           {"Issue", ""},             {"DateTime", "010725093000"},
                                           {"Merchant", "M42"},       {"TerminalID", "T7"},
                                           {"Scheme", "MASTERCARD"},  {"EFTSequence", "41"},
                                           {"AuthorisationCode", "A1B2C3"}, {"Referral", ""},
                                           {"Message", "APPROVED"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Field(record, name.c_str()), value);
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("PAN = 512XXXXXXXXXXX46"), std::string::npos) << log;
    EXPECT_EQ(log.find("5123456789012346"), std::string::npos) << "the log shows the card in full";
}

TEST_F(frmAUSPopupTest, DeclineRollsTheCounterBackFromTheRepliedReference) {
    gstrMotsValue = "False";
    SetCounter("7");
    StartPeer({{"Success", "0"}, {"TxnRef", "7"}, {"ResponseText", "DECLINED"}});
    Script({AwaitResult(), Answer(forms::vbOK, "text \"DECLINED\"")});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(5), record));
    EXPECT_EQ(Field(record, "Result"), "1");
    EXPECT_EQ(Counter(), "6");
}

// A cash-out of 20.00 alone on register 12 leaves only the owner-only
// record file, with the cash moved into the amount.
TEST_F(frmAUSPopupTest, CashOutOnlyLeavesTheOwnerOnlyRecordFile) {
    gstrMotsValue = "False";
    gCardAuth.TillID = 12;
    StartPeer(kApproved);
    Script({AwaitResult()});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_TRUE(CallAutomatic(vb::Currency(), record, vb::Currency::FromDouble(20)));
    const auto folder = DataFile("");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"T0000012.in"});
    std::ifstream in(DataFile("T0000012.in"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "T,001,04,0008,,XXXXXXXXXXXX2346,,0527,,,20.00,.00," + std::string(10, ',') + "\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(DataFile("T0000012.in").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Field(record, "cAmount"), "20");
    EXPECT_EQ(Field(record, "cCash"), "0");
}

// Without a client program the control refuses inside the call: the popup
// is never shown and the entry fails instead of waiting, telling the
// cashier the control's code and text.
TEST_F(frmAUSPopupTest, NoClientProgramFailsWithoutShowingThePopup) {
    gstrMotsValue = "False";
    Script({Answer(forms::vbOK, "text \"Client Offline\"). No card payment is taken.")});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(5), record));
    EXPECT_EQ(Field(record, "Result"), "1");
}

// A counter that is no number fails the start; nothing could end the
// buttonless popup, so it is not shown and the entry fails at once.
TEST_F(frmAUSPopupTest, UnreadableCounterReportsAndFailsWithoutAHang) {
    gstrMotsValue = "False";
    SetCounter("abc");
    // Both the start and the request stop at the counter, each with the
    // error box.
    Script({Answer(forms::vbOK, "Type mismatch"), Answer(forms::vbOK, "Type mismatch")});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(5), record));
}

// Each refused manual entry names what is wrong; closing the popup then
// counts as cancelled rather than waiting for a result that cannot come.
TEST_F(frmAUSPopupTest, BothScreensShowEveryControlInsideItsContainerUncovered) {
    struct Row {
        const char* mots;
        bool manual;
    };
    for (const Row& row : {Row{"True", true}, Row{"False", false}}) {
        SCOPED_TRACE(row.manual ? "manual" : "automatic");
        gstrMotsValue = row.mots;
        if (!row.manual) StartPeer(kApproved);
        bool checked = false;
        Script({Call("layout",
                     [&] {
                         checked = true;
                         forms::Form* shown = forms::Screen::ActiveForm();
                         ASSERT_NE(shown, nullptr);
                         ASSERT_EQ(shown->Name(), "frmAUSPopup");
                         std::string faults;
                         for (const auto& f : LayoutFaults(*shown)) faults += f + "\n";
                         EXPECT_EQ(faults, "");
                     }),
                row.manual ? Close("frmAUSPopup") : AwaitResult()});
        vb::ObjectRef record(vb::MakeObject<OutRecord>());
        EXPECT_EQ(CallAutomatic(vb::Currency::FromDouble(10), record), !row.manual);
        EXPECT_TRUE(checked);
        client_.reset();
    }
}

TEST_F(frmAUSPopupTest, ManualEntryChecksRefuseEachBadFieldThenCloseCountsAsCancel) {
    struct Row {
        const char* id;
        const char* pan;
        const char* expiry;
        const char* message;
    };
    const Row rows[] = {
        {"empty-pan", "", "0527", "Please Enter The Card Number."},
        {"short-pan", "512345678901", "0527", "Card Number Must Be atleast 13 digits long."},
        {"empty-expiry", "5123456789012346", "", "Please Enter The Card Expiry Date."},
        {"month-13", "5123456789012346", "1305", "Invalid Expiry Date. Month Must Be Between 01 And 12."},
        {"month-00", "5123456789012346", "0012", "Invalid Expiry Date. Month Must Be Between 01 And 12."},
    };
    gstrMotsValue = "True";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Script({Type("frmAUSPopup.txtPAN", row.pan), Type("frmAUSPopup.txtExpiry", row.expiry),
                Click("frmAUSPopup.cmdTransaction"), Answer(forms::vbOK, row.message),
                Close("frmAUSPopup")});
        vb::ObjectRef record(vb::MakeObject<OutRecord>());
        EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(12.5), record));
        EXPECT_EQ(Field(record, "Result"), "-31");
        EXPECT_EQ(Field(record, "Message"), "");
        EXPECT_EQ(WorkingOutRecord().Message, "Cancelled");
        EXPECT_EQ(vb::GetSetting("VxEFT_Australia", "Data", "TxnRef", "none"), "none") << "nothing was sent";
    }
}

// A register setting that is neither manual nor automatic starts nothing and
// does not wait.
TEST_F(frmAUSPopupTest, ManualEntryWithStartDateSendsTheKeyedCard) {
    gstrMotsValue = "True";
    StartPeer(kApproved);
    Script({Type("frmAUSPopup.txtPAN", "5123456789012346"), Type("frmAUSPopup.txtExpiry", "0527"),
            Type("frmAUSPopup.txtStart", "312"), Type("frmAUSPopup.txtVerificationNumber", "12345"),
            Click("frmAUSPopup.cmdTransaction"), AwaitResult()});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_TRUE(CallAutomatic(vb::Currency::FromDouble(10), record));
    const auto sent = Transactions();
    ASSERT_EQ(sent.size(), 1u);
    for (const auto& [name, value] : Props{{"PanSource", "K"}, {"Pan", "5123456789012346"}, {"DateExpiry", "0527"},
                                           {"AccountType", "Savings"}, {"EnableManualPan", "1"}, {"Kvc", "123"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sent[0].Text(name, "<absent>"), value);
    }
}

TEST_F(frmAUSPopupTest, PreRecordedSendsTheRecordsCardOnceAndClearsTheFlag) {
    StartPeer(kApproved);
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    com::Let(record, "Pan", vb::Variant(std::string("5123456789012346")));
    com::Let(record, "Expiry", vb::Variant(std::string("0527")));
    gflagPreRecorded = true;
    Script({AwaitResult()});
    EXPECT_TRUE(CallEntry("PreRecorded", vb::Currency::FromDouble(8), record));
    EXPECT_FALSE(gflagPreRecorded);
    const auto sent = Transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Text("PanSource"), "K");
    EXPECT_EQ(sent[0].Text("Pan"), "5123456789012346");
    EXPECT_EQ(sent[0].Text("Kvc", "<absent>"), "<absent>");
    EXPECT_EQ(Field(record, "Message"), "M42");
}

TEST_F(frmAUSPopupTest, PreRecordedAfterCancelReturnsAtOnceKeepingTheFlag) {
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    com::Let(record, "Message", vb::Variant(std::string("Cancelled")));
    gflagPreRecorded = true;
    EXPECT_FALSE(CallEntry("PreRecorded", vb::Currency::FromDouble(8), record));
    EXPECT_TRUE(gflagPreRecorded);
}

TEST_F(frmAUSPopupTest, CancelOnTheManualScreenFailsWithTheCancelCodes) {
    gstrMotsValue = "True";
    Script({Type("frmAUSPopup.txtPAN", "5123"), Click("frmAUSPopup.cmdCancel")});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(12.5), record));
    EXPECT_EQ(Field(record, "Result"), "-31");
    for (const char* name : {"DateTime", "Merchant", "TerminalID", "Scheme", "EFTSequence", "AuthorisationCode",
                             "Message"})
        EXPECT_EQ(Field(record, name), "") << name;
    EXPECT_EQ(WorkingOutRecord().Message, "Cancelled");
    EXPECT_EQ(m_State, Ready);
}

// An earlier approval must not become the answer of a popup that is closed
// from its frame before its own transaction ended.
TEST_F(frmAUSPopupTest, StaleApprovalIsNotTakenByAPopupClosedFromItsFrame) {
    gstrMotsValue = "False";
    StartPeer(kApproved);
    Script({AwaitResult()});
    vb::ObjectRef first(vb::MakeObject<OutRecord>());
    ASSERT_TRUE(CallAutomatic(vb::Currency::FromDouble(5), first));
    gstrMotsValue = "True";
    Script({Close("frmAUSPopup")});
    vb::ObjectRef second(vb::MakeObject<OutRecord>());
    EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(5), second));
    EXPECT_EQ(Field(second, "Result"), "-31");
}

// A card left over from the popup's own reader does not empty the card that
// the result hands back.
TEST_F(frmAUSPopupTest, ReaderSwipeLeftOverStillHandsBackTheResultsCard) {
    gstrMotsValue = "False";
    gCardReadState = DataRead;
    StartPeer(kApproved);
    Script({AwaitResult()});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_TRUE(CallAutomatic(vb::Currency::FromDouble(5), record));
    EXPECT_EQ(Field(record, "Pan"), "5123456789012346");
    EXPECT_EQ(Field(record, "Expiry"), "0527");
}

// A reply whose reference is no number (or another request's) is
// reported, leaves the counter as the request left it, and still ends the
// transaction.
TEST_F(frmAUSPopupTest, NonNumericRepliedReferenceIsReportedAndTheTransactionEnds) {
    gstrMotsValue = "False";
    SetCounter("3");
    StartPeer({{"Success", "0"}, {"TxnRef", "X9"}});
    Script({AwaitResult(), Answer(forms::vbOK, "code \"0\"")});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(5), record));
    EXPECT_EQ(Field(record, "Result"), "1");
    EXPECT_EQ(Counter(), "4");
    EXPECT_NE(LogText().find("Approval refused"), std::string::npos);
}

// A record file that cannot be written is reported, and the end of the
// transaction still runs: the approval is handed back and the popup hidden.
TEST_F(frmAUSPopupTest, RecordFileThatCannotBeWrittenIsReportedAndTheApprovalStillEnds) {
    gstrMotsValue = "False";
    std::filesystem::create_directories(DataFile("T0000000.in"));
    StartPeer(kApproved);
    Script({AwaitResult(), Answer(forms::vbOK)});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_TRUE(CallAutomatic(vb::Currency::FromDouble(5), record));
    EXPECT_EQ(Field(record, "AuthorisationCode"), "A1B2C3");
    EXPECT_EQ(WorkingOutRecord().Pan, "5123456789012346");
    const std::string log = LogText();
    EXPECT_NE(log.find("Function Name: Vx_EFT_Request"), std::string::npos) << log;
    EXPECT_NE(log.find("Inside VxQuillet_TransactionEvent  12 "), std::string::npos) << "the last step ran";
}

// Showing a popup that is already up fails with error 400: logged, no box,
// and the entry fails.
TEST_F(frmAUSPopupTest, PopupAlreadyShownFailsWithoutABox) {
    gstrMotsValue = "True";
    vb::ObjectRef ref = com::CreateObject(kAUSPopupProgId);
    auto* popup = dynamic_cast<frmAUSPopup*>(ref.Get());
    ASSERT_NE(popup, nullptr);
    popup->Show();
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    vb::Variant a(vb::Currency::FromDouble(5)), c{vb::Currency()}, r(record);
    EXPECT_FALSE(vb::CBool(
        com::Call(ref, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r), vb::Variant::ByRef(c))));
    EXPECT_NE(LogText().find("Inside Automatic for Error No 400 Error"), std::string::npos);
    forms::Unload(*popup);
}

// The popup activated again while its pre-recorded transaction is out does
// not start a second one.
TEST_F(frmAUSPopupTest, PreRecordedPopupActivatedTwiceSendsOneTransaction) {
    StartPeer(kApproved);
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    com::Let(record, "Pan", vb::Variant(std::string("5123456789012346")));
    com::Let(record, "Expiry", vb::Variant(std::string("0527")));
    gflagPreRecorded = true;
    Script({Call("the popup is activated again",
                 [] {
                     ASSERT_TRUE(quillet::testing::PumpUntil([] { return !Transactions().empty(); }, "the request"));
                     for (forms::Form* form : forms::LoadedForms()) {
                         if (auto* popup = dynamic_cast<frmAUSPopup*>(form)) popup->Form_Activate();
                     }
                 }),
            AwaitResult()});
    EXPECT_TRUE(CallEntry("PreRecorded", vb::Currency::FromDouble(8), record));
    EXPECT_EQ(Transactions().size(), 1u);
}

TEST_F(frmAUSPopupTest, ProgressPrinterStatusAndCardNames) {
    vb::ObjectRef ref = com::CreateObject(kAUSPopupProgId);
    auto* popup = dynamic_cast<frmAUSPopup*>(ref.Get());
    ASSERT_NE(popup, nullptr);
    popup->Load();
    popup->VxQuillet_InProgress(false);
    EXPECT_EQ(popup->lblStatus.Caption(), "Please Insert/Swipe Card....");
    Script({Answer(forms::vbOK, "Busy")});
    popup->OPOSPOSPrinter1_StatusUpdateEvent(3);
    popup->OPOSPOSPrinter1_StatusUpdateEvent(5);   // no box: the script has no step for one
    const std::pair<std::int16_t, const char*> names[] = {
        {0, "Unknown"}, {3, "MASTERCARD"}, {7, "JCB"}, {9, "JCB"}, {10, ""}, {11, "JCB"}, {12, "OTHER"}, {13, ""}, {-1, ""}};
    for (const auto& [code, name] : names) EXPECT_EQ(popup->GetCardName(code), name) << code;
    forms::Unload(*popup);
}

TEST_F(frmAUSPopupTest, UnknownModeStartsNothingAndReturnsAtOnce) {
    gstrMotsValue = "";
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(5), record));
    EXPECT_EQ(Field(record, "Result"), "");
}


// An approval that comes after the wait's bound ran out is not taken: the
// tender has failed, and the cashier is told to give the money back.
TEST_F(frmAUSPopupTest, ApprovalAfterTheWaitEndedIsToldNotTaken) {
    gstrMotsValue = "False";
    host::WriteHostValue(host::kAddInKey, "AUS_WaitTimerValue", "20");
    gCardAuth.TimeOut = 3;
    SetCounter("41");
    AUSClient client(kApproved);
    Script({Call("the wait runs out, then the client answers",
                 [&client] {
                     ASSERT_TRUE(quillet::testing::PumpUntil([] { return !Transactions().empty(); }, "the request"));
                     ASSERT_TRUE(quillet::testing::PumpUntil([] { return m_finished; }, "the wait's bound"));
                     client.Release();
                     ASSERT_TRUE(quillet::testing::PumpUntil(
                         [] { return LogText().find("answer after the wait") != std::string::npos; }, "the late answer"));
                 }),
            Answer(forms::vbOK, "approved the payment after the till stopped waiting for it (text \"APPROVED\"). The "
                                "card terminal cannot reverse it from the till: refund the customer."),
            Answer(forms::vbOK, "did not answer the card payment (reference \"41\") in time")});
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    EXPECT_FALSE(CallAutomatic(vb::Currency::FromDouble(12.5), record));
    EXPECT_EQ(Field(record, "Result"), "1");
    EXPECT_EQ(Field(record, "AuthorisationCode"), "");
    EXPECT_FALSE(std::filesystem::exists(DataFile("T0000000.in")));
}

// The client's final answer through the real link, each row as the client
// sends it, on a tender of 12.50 with the reference 41: only the approval of
// this request, of the amount asked, carrying the card and the authorisation
// code, is taken as paid. Anything else fails the tender with a box naming
// the client's code and text and a line in the add-in's log, and leaves no
// card number in the root. A silent client ends the wait at its bound and
// the cashier's next tender goes through; one that dies mid-answer fails.
std::string Tx(const std::string& properties) { return "DoTransaction event TransactionEvent " + properties; }

// A classic transaction reply ("m") with its fields at their positions.
std::string ClassicReply(const char* code, const char* text, long cents, const char* reference, const char* auth) {
    std::string m(194, ' ');
    auto put = [&m](std::size_t at, const std::string& value) { m.replace(at, value.size(), value); };
    char amount[16];
    std::snprintf(amount, sizeof amount, "%09ld", cents);
    put(0, "m00");
    put(3, code);
    put(5, text);
    put(25, amount);
    put(34, "000000000");
    put(43, "000000000");
    put(52, "010725093000");
    put(64, "5123456789012346=2705");
    put(104, "MASTERCARD");
    put(133, reference);
    put(155, auth);
    put(170, "T7");
    put(178, "M42");
    put(193, "P");
    return "DoTransaction classic " + m;
}

// A bridge approval on one line, its length field cut before `cutBefore`.
std::string Truncated(const std::string& cutBefore) {
    const std::string message =
        "<?xml version=\"1.0\" ?><MERROW_BRIDGE><MERROW_SOURCE>EFTPOS</MERROW_SOURCE><MERROW_EVENT>"
        "<TransactionEvent><Success>1</Success><TxnRef>41</TxnRef><ResponseText>APPROVED</ResponseText>"
        "<Pan>5123456789012346</Pan><AuthCode>A1B2C3</AuthCode></TransactionEvent></MERROW_EVENT></MERROW_BRIDGE>";
    return "DoTransaction length " + std::to_string(message.find(cutBefore)) + " " + message;
}

const std::string kCard = "ResponseText=APPROVED Pan=5123456789012346 DateExpiry=0527 Caid=M42 Catid=T7";
const std::string kCardAndCode = kCard + " AuthCode=A1B2C3";

struct AnswerRow {
    const char* id;
    std::vector<std::string> script;   // the client's lines
    bool approved;
    const char* box;                   // part of the cashier's box
    const char* log;                   // part of the add-in's log
    bool thenAnother = false;          // the next tender is approved
};

TEST_F(frmAUSPopupTest, OnlyTheClientsApprovalOfThisRequestIsTakenAsPaid) {
    const char* refused = "Approval refused";
    const AnswerRow rows[] = {
        {"approved", {Tx("Success=1 TxnRef=41 AmtPurchase=1250 " + kCardAndCode)}, true, "", ""},
        {"approved-no-amount", {Tx("Success=1 TxnRef=41 " + kCardAndCode)}, true, "", ""},
        {"success-FALSE", {Tx("Success=FALSE TxnRef=41 " + kCardAndCode)}, false,
         "code \"FALSE\", text \"APPROVED\"). No card payment is taken. If the card terminal shows it approved",
         refused},
        {"success-plus-zero", {Tx("Success=+0 TxnRef=41 " + kCardAndCode)}, false, "code \"+0\"", refused},
        {"success-zero", {Tx("Success=0 TxnRef=41 ResponseText=DECLINED")}, false,
         "code \"0\", text \"DECLINED\"). No card payment is taken.", refused},
        {"success-empty", {Tx("Success= TxnRef=41 " + kCardAndCode)}, false, "code \"\"", refused},
        {"success-absent", {Tx("TxnRef=41 " + kCardAndCode)}, false, "code \"\", text \"APPROVED\")", refused},
        {"success-TRUE", {Tx("Success=TRUE TxnRef=41 " + kCardAndCode)}, false, "code \"TRUE\"", refused},
        {"success-plus-one", {Tx("Success=+1 TxnRef=41 " + kCardAndCode)}, false, "code \"+1\"", refused},
        {"foreign-reference", {Tx("Success=1 TxnRef=99 " + kCardAndCode)}, false,
         "it answers the request \"99\", not this one (\"41\") (code \"1\", text \"APPROVED\"). The card terminal "
         "cannot reverse it from the till: refund the customer.",
         "(the peer approved)"},
        {"no-reference", {Tx("Success=1 " + kCardAndCode)}, false, "it answers the request \"\"", refused},
        {"other-amount", {Tx("Success=1 TxnRef=41 AmtPurchase=500 " + kCardAndCode)}, false,
         "it approves 5.00 where 12.50 was asked", refused},
        {"amount-not-cents", {Tx("Success=1 TxnRef=41 AmtPurchase=12.50 " + kCardAndCode)}, false,
         "the approved amount \"12.50\" is no amount", refused},
        {"unasked-cash", {Tx("Success=1 TxnRef=41 AmtPurchase=1250 AmtCash=2000 " + kCardAndCode)}, false,
         "it approves 32.50 where 12.50 was asked", refused},
        {"no-authorisation-code", {Tx("Success=1 TxnRef=41 " + kCard)}, false,
         "the answer carries no authorisation code", refused},
        {"no-card", {Tx("Success=1 TxnRef=41 ResponseText=APPROVED AuthCode=A1B2C3")}, false,
         "the answer carries no card number", refused},
        {"truncated", {Truncated("<AuthCode>")}, false, "the answer carries no authorisation code", refused},
        {"malformed-classic", {"DoTransaction classic m"}, false, "code \"0\"", refused},
        {"classic-approved", {ClassicReply("00", "APPROVED", 1250, "41", "A1B2C3")}, true, "", ""},
        {"classic-declined", {ClassicReply("05", "DECLINED", 1250, "41", "")}, false,
         "code \"0\", text \"DECLINED\")", refused},
        {"classic-other-amount", {ClassicReply("00", "APPROVED", 500, "41", "A1B2C3")}, false,
         "it approves 5.00 where 12.50 was asked", refused},
        {"silent", {Tx("Success=1 TxnRef={TxnRef} " + kCardAndCode).replace(0, 13, "DoTransaction#2")}, false,
         "did not answer the card payment (reference \"41\") in time", "no answer to the request 41", true},
        {"dies-mid-answer", {"DoTransaction event PrintReceiptEvent Receipt=PARTIAL", "DoTransaction exit"}, false,
         "text \"Merrow Failure\"", refused},
    };
    gstrMotsValue = "False";
    // The silent client's wait ends after 3 ticks of 20 ms; every tender
    // that is answered waits up to 250 ticks of a second, a bound no
    // loaded machine reaches before the client's answer.
    const auto waitBound = [](const char* tickMs, std::int32_t ticks) {
        host::WriteHostValue(host::kAddInKey, "AUS_WaitTimerValue", tickMs);
        gCardAuth.TimeOut = ticks;
    };
    for (const AnswerRow& row : rows) {
        SCOPED_TRACE(row.id);
        if (row.thenAnother) {
            waitBound("20", 3);
        } else {
            waitBound("1000", 250);
        }
        SetCounter("41");
        std::filesystem::remove(peers::marlock::RecordFile());
        const std::size_t logBefore = LogText().size();
        AUSClient client(AUSScript{row.script});
        std::vector<forms::Step> steps = {client.AwaitResult()};
        if (*row.box) steps.push_back(Answer(forms::vbOK, row.box));
        Script(steps);
        vb::ObjectRef record(vb::MakeObject<OutRecord>());
        EXPECT_EQ(CallAutomatic(vb::Currency::FromDouble(12.5), record), row.approved);
        EXPECT_EQ(Field(record, "Result"), row.approved ? "0" : "1");
        EXPECT_EQ(std::filesystem::exists(DataFile("T0000000.in")), row.approved)
            << "only an approved sale's record stays";
        if (*row.log) {
            EXPECT_NE(LogText().substr(logBefore).find(row.log), std::string::npos) << LogText().substr(logBefore);
        }
        // The client's own script (the simulated client program's file) names
        // the card it answers with.
        EXPECT_EQ(FilesHolding(files::SystemRoot::Path(), {"5123456789012346"}, {"aus-client.script"}),
                  std::vector<std::string>{});
        if (row.thenAnother) {
            waitBound("1000", 250);
            // The replies were let go for the first tender: the next one's
            // is held again until the step has seen its request, or the
            // tender could end before the step is asked for and leave it
            // to the next row.
            client.Hold();
            Script({client.AwaitRequest("DoTransaction", 2, [] { return m_finished; }, "the next tender's approval")});
            vb::ObjectRef next(vb::MakeObject<OutRecord>());
            EXPECT_TRUE(CallAutomatic(vb::Currency::FromDouble(12.5), next)) << "the cashier can take another tender";
            EXPECT_EQ(Field(next, "AuthorisationCode"), "A1B2C3");
        }
    }
}

} // namespace
} // namespace vx::eft::testing
