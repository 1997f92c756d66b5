// frmEFTSettlementTest.cpp - the back-office settlement: clsTenderSettle
// made by ProgID with its printers set (and, once, through CABridge.Settle),
// the window with the real control beside the simulated client program,
// the OPOS printers of the root read back from their spool files; and the
// window's POS mode on the seeded store's register printers, entered as a
// settlement program's POS entry enters it.
#include "eft/aus/frmEFTSettlement.h"
#include "eft/aus/modEFTSettlement.h"
#include "eft/aus/clsTenderSettle.h"
#include "eft/aus/tests/AUSHostTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "eft/aus/tests/AUSClient.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/Versions.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/forms/Window.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"
#include "platform/xml/DOMDocument.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;

// Both back-office printers are registered as OPOS devices in SetUp, so a spool file missing at
// the end of a test means the printer was not opened, not that it was unknown.
constexpr const char* kPrinter1 = "BackOffice1";
constexpr const char* kPrinter2 = "BackOffice2";
constexpr const char* kNoPrinters = "Printer 1 and Printer 2 are not enabled for printing.  Do you wish to Continue?";
constexpr const char* kClaimQuestion = "Please Check The Printer Status. Select Yes To Continue Without Receipt.";
constexpr const char* kAlreadyOpen = "Printer Is Already Open.";
// A settlement receipt on the back-office printer is followed by these eight line ends and then
// the cut; a totals receipt is not.
const std::string kEightLineEnds = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

// Finds the settlement window among the loaded forms by its name. The result is null while no such
// form is loaded, so callers test it before use.
frmEFTSettlement* Window() {
    for (forms::Form* form : forms::LoadedForms()) {
        if (form->Name() == "frmEFTSettlement") return dynamic_cast<frmEFTSettlement*>(form);
    }
    return nullptr;
}

// The window is ready again: its print timer has run.
bool Ready() {
    // A missing window counts as not ready, so this can be polled at any moment of a run. Both
    // buttons have to be enabled; one alone does not end the wait.
    frmEFTSettlement* window = Window();
    return window && window->cmdClose.Enabled() && window->cmdSettleTransactions.Enabled();
}

// Lists the prompts of the boxes in the transcript, oldest first. It covers the whole transcript,
// so a test that counts the boxes of one round clears the transcript before that round.
std::vector<std::string> Prompts() {
    std::vector<std::string> prompts;
    for (const auto& box : forms::transcript::Boxes()) prompts.push_back(box.prompt);
    return prompts;
}

// A printer's life and paper from its spool: "open", "claim", "text <data>",
// "cut 100", "close"; steps a release or close implied are left out.
std::vector<std::string> Ops(const std::string& printer) {
    std::vector<std::string> ops;
    // The spool is read from its start each time, so the list grows over the runs of one test and
    // a later expectation has to repeat the earlier operations.
    for (const opos::SpoolRecord& r : opos::ReadSpool(printer)) {
        if (r.kind == "device" && !r.Has("by")) ops.push_back(r.op);
        // Empty data still gives an entry, "text " with its trailing space, which is how a
        // printout without a receipt is told from no printout at all.
        if (r.kind == "opos" && r.op == "text") ops.push_back("text " + r.Text("data"));
        if (r.kind == "opos" && r.op == "cut") ops.push_back("cut " + std::to_string(r.Number("percentage")));
    }
    return ops;
}

// What the printer check leaves on a free printer, and one printout.
const std::vector<std::string> kChecked = {"open", "claim", "enable", "close"};
// With an empty text this expects "text " followed by the cut: a run that delivered no receipt
// still opens the printer and cuts the paper.
std::vector<std::string> PrintedOps(const std::string& text) {
    return {"open", "claim", "enable", "text " + text, "cut 100", "disable", "release", "close"};
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A totals record: heading, amounts and counts in their columns.
std::string Totals(const std::string& purchase = "000012.50") {
    // The columns are 20 characters of heading, then 9+3 for purchases, 9+3 for cash-out, 9+3 for
    // refunds, 1 for the sign and 9+3 for the total: 69 in all. A purchase amount passed in must
    // keep nine characters, or every later column shifts. The default figures agree: 12.50 less
    // 2.00 is 10.50, and 3+0+1 is 4.
    return "SETTLEMENT-TOTALS-01" + purchase + "003" + "000000000" + "000" + "000002.00" + "001" + "+" +
           "000010.50" + "004";
}

// The totals receipt of Totals() with the purchase amount and total count
// as printed.
std::string TotalsReceipt(const std::string& purchase, const std::string& count) {
    // Only the purchase amount and total count vary; the other values are fixed to what Totals()
    // holds. Figures are printed as numbers without padding, so 000010.50 becomes 10.5 and
    // 000000000 becomes 0.
    const std::pair<const char*, std::string> lines[] = {
        {"Purchase Amount", purchase}, {"Purchase Count", "3"}, {"Cash-out Amount", "0"},
        {"Cash-out Count", "0"},       {"Refund Amount", "2"},  {"Refund Count", "1"},
        {"Total Sign", "+"},           {"Total Amount", "10.5"}, {"Total Count", count}};
    std::string text = std::string(10, ' ') + "SETTLEMENT-TOTALS-01\r\n\r\n";
    // Values start in column 27: "Purchase Amount" has 15 characters and gets 11 spaces. The
    // subtraction is unsigned, so a label must not be longer than 26 characters.
    for (const auto& [label, value] : lines) text += label + std::string(26 - std::string(label).size(), ' ') + value + "\r\n";
    return text;
}

// Drives the settlement object as a back-office caller does. The fixture registers the control and
// the printers and creates the object; each test then sets the printers it needs, starts the
// simulated client with its own replies, queues the operator's steps and calls Run.
class EFTSettlementTest : public EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        // The directory has to be known before the module is registered by name, and the control
        // has to be registered before a window that hosts it is loaded.
        com::AddModuleDirectory(VX_QUILLET_MODULE_DIR);
        ASSERT_EQ(com::RegisterServer(files::kQuilletModule), com::S_OK) << "the control's module does not register";
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kPrinter1));
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kPrinter2));
        gobjTranslate = vb::MakeObject<clsTranslate>();   // as the add-in's start-up leaves it
        settle_ = com::CreateObject(kTenderSettleProgId);
    }
    // Lets go of the client and the settlement object while the base fixture's environment still
    // stands, and puts the printer's default answers back so that a refusal set by one test does
    // not reach the next.
    void TearDown() override {
        client_.reset();
        settle_ = {};
        opos::SetPrinterAnswers(kPrinter1, {});
        EftTest::TearDown();
    }
    // The printers as the caller names them: printer 1 enabled or not,
    // printer 2 named but disabled.
    void Printers(bool printer1) {
        // Type 0 is the OPOS kind, so output goes to the spool files that Ops reads. Printer 2
        // gets a real, registered name although it is disabled, so that opening it by mistake
        // would leave a spool file.
        com::Let(settle_, "Printer1Name", vb::Variant(std::string(kPrinter1)));
        com::Let(settle_, "Printer1Type", vb::Variant(0));
        com::Let(settle_, "Printer1Enabled", vb::Variant(printer1));
        com::Let(settle_, "Printer2Name", vb::Variant(std::string(kPrinter2)));
        com::Let(settle_, "Printer2Type", vb::Variant(0));
        com::Let(settle_, "Printer2Enabled", vb::Variant(false));
    }
    // The window is shown inside this call and the scripted Close click ends it, so Script has to
    // be called first. The answer is the settlement's outcome, False when nothing was settled.
    bool Run() { return vb::CBool(com::Call(settle_, "ProcessBackofficeSettlement")); }
    // The operator's wait after Settle: request `n` answered and printed.
    forms::Step Settled(int n) {
        // The number counts requests since the client was started, not since the window opened: a
        // second window in the same test continues with 2. The client must already exist when the
        // step is built.
        return client_->AwaitRequest("DoSettlement", static_cast<std::size_t>(n), Ready, "the settlement printed");
    }
    static std::size_t Requests() { return AUSClient::Requests("DoSettlement").size(); }
    vb::ObjectRef settle_;
    // Empty until a test starts it with its replies; a test that sends no settlement can leave it
    // empty, but then must not use Settled.
    std::optional<AUSClient> client_;
};

TEST_F(EFTSettlementTest, WithBothPrintersOffEveryPressAsksAndYesSettlesWithoutPrinting) {
    Printers(false);
    // The client delivers both a receipt and complete totals, so the missing spool files below
    // show that printing was skipped, not that there was nothing to print.
    client_.emplace(AUSScript{{"DoSettlement event PrintReceiptEvent Receipt=DAY-RECEIPT",
                               "DoSettlement event SettlementEvent Success=1 TotalsData=" + Totals()}});
    // Answering No leaves the window open and usable, which is why the second press needs no new
    // run. The question comes back because the earlier answer is not remembered.
    Script({Click("frmEFTSettlement.cmdSettleTransactions"), Answer(forms::vbNo, kNoPrinters),
            Click("frmEFTSettlement.cmdSettleTransactions"), Answer(forms::vbYes, kNoPrinters), Settled(1),
            Click("frmEFTSettlement.cmdClose")});
    EXPECT_TRUE(Run()) << forms::transcript::Text();
    EXPECT_EQ(Requests(), 1u) << "No sends nothing";
    EXPECT_EQ(Prompts(), (std::vector<std::string>{kNoPrinters, kNoPrinters}));
    // Opening a device is itself recorded in the spool, so a file that does not exist rules out
    // even the printer check.
    EXPECT_FALSE(std::filesystem::exists(opos::SpoolPath(kPrinter1)));
    EXPECT_FALSE(std::filesystem::exists(opos::SpoolPath(kPrinter2)));
    const auto requests = AUSClient::Requests("DoSettlement");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Text("TxnType"), "S");
    EXPECT_EQ(requests[0].Text("DialogTitle"), "Vx EFT Settlement");

    // The settlement logs in its own file, though nobody switched logging on.
    ASSERT_TRUE(gobjLog);
    EXPECT_EQ(gobjLog->LogFileName(), "POS2009AUSSettle.log");
    // The log path is in Windows form and has to be mapped to the host's file system before a
    // standard stream can open it.
    std::ifstream in(files::MapPath(gobjLog->LogFilePath()).host, std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    for (const char* line : {"---------------------- Vx Tender Version : 1.0.0 ---------------",
                             "---------------------- Inside ProcessBackofficeSettlement 1 ---------------",
                             "---------------------- Inside ProcessBackofficeSettlement gflagSettlementDone =True------"}) {
        EXPECT_NE(log.str().find(line), std::string::npos) << line << "\n" << log.str();
    }
}

TEST_F(EFTSettlementTest, PrinterOneIsCheckedBeforeTheSettlementAndPrinterTwoNeverOpened) {
    struct Row {
        const char* id;
        // How the simulated printer responds, the boxes the operator then meets, and whether a
        // request goes out. As the client always replies with success, the last also serves as the
        // expected result of Run.
        opos::PrinterAnswers answers;
        std::vector<forms::Step> boxes;
        bool sent;
    };
    // The two sets differ in the result code and the last flag. The first leads to the
    // already-open message, which ends the attempt; the second leads to the claim question, where
    // the operator decides.
    const opos::PrinterAnswers open{opos::OPOS_SUCCESS, 4, true, true};
    const opos::PrinterAnswers refused{opos::OPOS_E_TIMEOUT, 4, true, false};
    const Row rows[] = {
        {"already open", open, {Answer(forms::vbOK, kAlreadyOpen)}, false},
        {"claim refused, No", refused, {Answer(forms::vbNo, kClaimQuestion)}, false},
        {"claim refused, Yes", refused, {Answer(forms::vbYes, kClaimQuestion)}, true},
    };
    Printers(true);
    client_.emplace(AUSScript{{"DoSettlement event SettlementEvent Success=1"}});
    // The client lives through all rows and its requests add up, so the count is carried along.
    // Only the third row sends, and it therefore waits for request 1.
    std::size_t sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Without this the boxes of earlier rows would be counted against this one.
        forms::transcript::Clear();
        opos::SetPrinterAnswers(kPrinter1, row.answers);
        std::vector<forms::Step> steps{Click("frmEFTSettlement.cmdSettleTransactions")};
        steps.insert(steps.end(), row.boxes.begin(), row.boxes.end());
        // Added only where a request is expected; in the other rows the awaited request would
        // never arrive.
        if (row.sent) steps.push_back(Settled(static_cast<int>(sent + 1)));
        steps.push_back(Click("frmEFTSettlement.cmdClose"));
        Script(steps);
        EXPECT_EQ(Run(), row.sent) << forms::transcript::Text();
        if (row.sent) ++sent;
        EXPECT_EQ(Requests(), sent);
        EXPECT_EQ(Prompts().size(), row.boxes.size()) << forms::transcript::Text();
    }
    EXPECT_FALSE(std::filesystem::exists(opos::SpoolPath(kPrinter2))) << "printer 2 is disabled";
}

TEST_F(EFTSettlementTest, OutcomeIsTheLastSettlementsAndEachRunPrintsOnlyItsOwnReceipt) {
    Printers(true);
    // The number after # ties a reply to the nth request of the client's life, so requests 2 and 3
    // belong to the second window.
    client_.emplace(AUSScript{{"DoSettlement#1 event PrintReceiptEvent Receipt=DAY-ONE-RECEIPT",
                               "DoSettlement#1 event SettlementEvent Success=1 TotalsData=",
                               "DoSettlement#2 event PrintReceiptEvent Receipt=DAY-TWO-RECEIPT",
                               "DoSettlement#2 event SettlementEvent Success=1 TotalsData=" + Totals(),
                               "DoSettlement#3 event SettlementEvent Success=0 TotalsData="}});
    // One successful settlement: True after Close; its receipt with its
    // eight line ends, and no totals receipt for empty totals.
    Script({Click("frmEFTSettlement.cmdSettleTransactions"), Settled(1), Click("frmEFTSettlement.cmdClose")});
    EXPECT_TRUE(Run()) << forms::transcript::Text();
    // The check of the printer, done before the request is sent, opens and closes it once; the
    // receipt then opens it anew. Each settlement therefore shows as a check followed by its
    // printouts.
    EXPECT_EQ(Ops(kPrinter1), Join({kChecked, PrintedOps("DAY-ONE-RECEIPT" + kEightLineEnds)}));

    // Two in one window: the second's failure is the outcome, and the
    // second run, which delivered no receipt, prints only the cut.
    Script({Click("frmEFTSettlement.cmdSettleTransactions"), Settled(2),
            Click("frmEFTSettlement.cmdSettleTransactions"), Settled(3), Click("frmEFTSettlement.cmdClose")});
    EXPECT_FALSE(Run()) << forms::transcript::Text();
    // The list starts with the first run's operations because the spool is cumulative. In the
    // second settlement the receipt and the totals are two separate printouts, each with its own
    // cut.
    EXPECT_EQ(Ops(kPrinter1),
              Join({kChecked, PrintedOps("DAY-ONE-RECEIPT" + kEightLineEnds), kChecked,
                    PrintedOps("DAY-TWO-RECEIPT" + kEightLineEnds), PrintedOps(TotalsReceipt("12.5", "4")), kChecked,
                    PrintedOps("")}));

    // Closed before any settlement.
    Script({Click("frmEFTSettlement.cmdClose")});
    EXPECT_FALSE(Run());
    // The count stays at three: opening and closing the window sends nothing.
    EXPECT_EQ(Requests(), 3u);
}

// A classic settlement reply is always a success to the control, so even a
// refused one ("51") is reported as done; its empty receipt gives the cut.
TEST_F(EFTSettlementTest, ClassicSettlementReplyIsReportedAsDoneWhateverItsCode) {
    Printers(true);
    client_.emplace(AUSScript{{"DoSettlement classic p051SETTLEMENT REFUSED"}});
    Script({Click("frmEFTSettlement.cmdSettleTransactions"), Settled(1), Click("frmEFTSettlement.cmdClose")});
    EXPECT_TRUE(Run()) << forms::transcript::Text();
    // The reply's own words, SETTLEMENT REFUSED, do not reach the paper either.
    EXPECT_EQ(Ops(kPrinter1), Join({kChecked, PrintedOps("")}));
}

// The totals receipt of each settlement, as the control hands TotalsData
// over: its text, or none.
TEST_F(EFTSettlementTest, TotalsReceiptIsLaidOutFromItsColumnsOrNotPrinted) {
    // Everything but the three digits of the total count, as 69-3 is 66. Adding one or two digits
    // gives the shortest records that still have a count.
    const std::string base66 = Totals().substr(0, 66);
    struct Row {
        const char* id;
        std::string data;
        std::string printed;   // "" for no totals receipt
    };
    // The rows mark the limits: a count of one to three digits is accepted and a record without
    // one prints no totals. An amount is taken as it is written, so 000000123 prints as 123 with
    // no decimals assumed, and one bad amount drops the whole totals receipt, not just its line.
    const std::vector<Row> rows = {
        {"complete record", Totals(), TotalsReceipt("12.5", "4")},
        {"amount as written", Totals("000000123"), TotalsReceipt("123", "4")},
        {"67 characters", base66 + "7", TotalsReceipt("12.5", "7")},
        {"68 characters", base66 + "12", TotalsReceipt("12.5", "12")},
        {"66 characters", base66, ""},
        {"amount that is no number", Totals("00001X.50"), ""},
    };
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        lines.push_back("DoSettlement#" + std::to_string(i + 1) + " event SettlementEvent Success=1 TotalsData=" +
                        rows[i].data);
    }
    Printers(true);
    client_.emplace(AUSScript{lines});
    // Sized before the steps are built, as each step stores its result through a reference to this
    // vector. The vector has to outlive Run, which carries the steps out.
    std::vector<std::vector<std::string>> texts(rows.size());
    std::vector<forms::Step> steps;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        steps.push_back(Click("frmEFTSettlement.cmdSettleTransactions"));
        steps.push_back(Settled(static_cast<int>(i + 1)));
        // Runs between one settlement's printing and the next press, so what is new in the spool
        // belongs to this row alone.
        steps.push_back(Call("the printout", [&texts, i] {
            // Skips the texts already credited to earlier rows. The first four rows print two
            // each, the empty receipt and the totals, so row five starts after 8; it prints one,
            // so row six starts after 9.
            std::size_t before = 0;
            for (std::size_t k = 0; k < i; ++k) before += texts[k].size();
            std::vector<std::string> all;
            for (const std::string& op : Ops(kPrinter1)) {
                if (op.starts_with("text ")) all.push_back(op.substr(5));
            }
            // The min keeps the start within the list if the spool holds fewer texts than were
            // counted; the row is then left empty and fails its comparison below.
            texts[i].assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
        }));
    }
    steps.push_back(Click("frmEFTSettlement.cmdClose"));
    Script(steps);
    EXPECT_TRUE(Run()) << forms::transcript::Text();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        std::vector<std::string> expected{""};   // the run's receipt: none, so only the cut
        if (!rows[i].printed.empty()) expected.push_back(rows[i].printed);
        EXPECT_EQ(texts[i], expected);
    }
}

TEST_F(EFTSettlementTest, WindowIsTopmostAndTakesTheParentItIsGiven) {
    // The row that sets no parent has to come first: both rows use the same settlement object,
    // which would still hold the handle given by the other. Even with none set, SetParent is
    // expected, with 0.
    struct Row {
        const char* id;
        std::optional<std::int32_t> parent;
        forms::Hwnd expected;
    } rows[] = {{"never set", std::nullopt, 0}, {"given", 0x5A5A, 0x5A5A}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        if (row.parent) com::Let(settle_, "ParentHandle", vb::Variant(*row.parent));
        // Drops the calls recorded for the previous window, so that exactly two are left to check.
        forms::ClearWindowCalls();
        std::vector<forms::WindowCallRecord> calls;
        forms::Hwnd window = 0;
        // The calls and the handle are captured while the window is up, since it can no longer be
        // looked up among the loaded forms once Run has returned.
        Script({Call("the placement",
                     [&] {
                         calls = forms::WindowCalls();
                         window = Window() ? Window()->hWnd() : 0;
                     }),
                Click("frmEFTSettlement.cmdClose")});
        EXPECT_FALSE(Run()) << forms::transcript::Text();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].call, "SetWindowPos");
        EXPECT_EQ(calls[0].hwnd, window);
        // In Win32 terms -1 is HWND_TOPMOST, and flags 3 are SWP_NOSIZE (1) with SWP_NOMOVE (2):
        // the window is raised above the others without being moved or resized.
        EXPECT_EQ(calls[0].other, static_cast<forms::Hwnd>(-1));
        EXPECT_EQ(calls[0].flags, 3u);
        EXPECT_EQ(calls[1].call, "SetParent");
        EXPECT_EQ(calls[1].other, row.expected);
    }
}

// --- Through the host's XML bridge ------------------------------------------------

class EFTSettlementBridgeTest : public AUSHostTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
    void SetUp() override {
        AUSHostTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be tested here before going on with a half-built environment.
        if (HasFatalFailure()) return;
        // Logging is turned off before the add-in initialises, so the log file checked at the end
        // of the test can only come from the settlement itself.
        Set("PrepareLog", "0");
        gflagPOS2009 = true;
        // The same register as the RegisterID in the request below.
        gstrRegisterID = "6";
        ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    }
};

// The bridge names no printers, so every press asks the no-printer
// question; the settlement's outcome becomes the response's Status.
TEST_F(EFTSettlementBridgeTest, XmlSettlementAsksAtEveryPressAndReportsTheOutcome) {
    client_.emplace(AUSScript{{"DoSettlement event SettlementEvent Success=1"}});
    Script({Click("frmEFTSettlement.cmdSettleTransactions"), Answer(forms::vbNo, kNoPrinters),
            Click("frmEFTSettlement.cmdSettleTransactions"), Answer(forms::vbYes, kNoPrinters),
            client_->AwaitRequest("DoSettlement", 1, Ready, "the settlement ended"),
            Click("frmEFTSettlement.cmdClose")});
    // Kept in a named variable because Settle takes its argument by reference.
    vb::Variant request(std::string("<?xml version=\"1.0\"?><TransInfo><SettlementRequest><CashierID>3</CashierID>"
                                    "<CustomerID>42</CustomerID><TransactionNumber>1234567</TransactionNumber>"
                                    "<RegisterID>6</RegisterID></SettlementRequest></TransInfo>"));
    const std::string response =
        vb::CStr(com::Call(com::CreateObject("EFT.CABridge"), "Settle", vb::Variant::ByRef(request)));
    auto document = xml::DOMDocument::Create();
    ASSERT_TRUE(document->loadXML(response)) << response;
    // The path is relative to the document element, whose own name is not checked. A missing node
    // gives null, hence the assertion before its text is read.
    const xml::NodePtr status = document->documentElement()->selectSingleNode("SettlementResponse/Status");
    ASSERT_TRUE(status) << response;
    EXPECT_EQ(status->text(), "1");
    EXPECT_EQ(Prompts(), (std::vector<std::string>{kNoPrinters, kNoPrinters})) << forms::transcript::Text();
    EXPECT_EQ(AUSClient::Requests("DoSettlement").size(), 1u);
    ASSERT_TRUE(gobjLog);
    EXPECT_EQ(gobjLog->LogFileName(), "POS2009AUSSettle.log") << "the settlement logs with PrepareLog off";
}

// --- The POS mode on the seeded store's register -------------------------------

constexpr const char* kRegisterPrinter = "SettleRegister1";

// Runs the window without the settlement object: the printer comes from the register in the store
// and the session, and a test reads the outcome from gflagSettlementDone after ShowEFTSettlement
// returns.
class EFTSettlementPOSTest : public AUSHostTest {
protected:
    void SetUp() override {
        AUSHostTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kRegisterPrinter));
        // Written before StartHost, so the session begins with a register that already names this
        // printer. There is no WHERE clause, so every register in the store gets it.
        ASSERT_TRUE(Succeeds(std::string("UPDATE Register SET Printer1Name = '") + kRegisterPrinter +
                             "', Printer1Options = 2, Printer1Type = 0"));
        StartHost();
        gobjTranslate = vb::MakeObject<clsTranslate>();
        // As a settlement program's POS entry starts the window.
        UseAddInSettlementServices();
        // The log, the POS flag and the session all have to be in place before the window is
        // shown. The session is the host's own, so it can be assigned only after StartHost.
        gSettlementOwner.startLog();
        gflagSettleFromPOS = true;
        gobjSettleSession = gobjSession;
        // Switches the receipt printer on in the running session only; the store's row is not
        // touched.
        com::Let(com::GetPath(gobjSettleSession, "Register.receiptprinter").GetObject(), "ison", vb::Variant(true));
    }
    void TearDown() override {
        opos::SetPrinterAnswers(kRegisterPrinter, {});
        AUSHostTest::TearDown();
    }
};

TEST_F(EFTSettlementPOSTest, RefusedRegisterClaimIsClearedAndAskedAndNoStops) {
    client_.emplace(AUSScript{{"DoSettlement event SettlementEvent Success=1"}});
    opos::SetPrinterAnswers(kRegisterPrinter, {opos::OPOS_E_TIMEOUT, 4, true, false});
    gflagPrinter1Enabled = true;
    // Starts as false so that the test also fails if the step that reads the status is never
    // reached.
    bool cleared = false;
    Script({Click("frmEFTSettlement.cmdSettleTransactions"), Answer(forms::vbNo, kClaimQuestion),
            Call("the session's status", [&] { cleared = vb::CBool(com::GetPath(gobjSettleSession, "Status.OK")); }),
            Click("frmEFTSettlement.cmdClose")});
    ShowEFTSettlement();
    EXPECT_TRUE(cleared) << "the refused claim's status is cleared";
    EXPECT_EQ(AUSClient::Requests("DoSettlement").size(), 0u);
    EXPECT_FALSE(gflagSettlementDone);
    EXPECT_EQ(Prompts().size(), 1u) << forms::transcript::Text();
}

TEST_F(EFTSettlementPOSTest, SettlementReceiptPrintsThroughTheRegistersPrinterObject) {
    client_.emplace(AUSScript{{"DoSettlement event PrintReceiptEvent Receipt=REGISTER-RECEIPT",
                               "DoSettlement event SettlementEvent Success=1"}});
    gflagPrinter1Enabled = true;
    Script({Click("frmEFTSettlement.cmdSettleTransactions"),
            client_->AwaitRequest("DoSettlement", 1, Ready, "the settlement printed"),
            Click("frmEFTSettlement.cmdClose")});
    ShowEFTSettlement();
    EXPECT_TRUE(gflagSettlementDone);
    // The paper shows each of the eight line ends as a single \n. No totals were sent, so nothing
    // follows the cut.
    EXPECT_EQ(opos::PaperText(kRegisterPrinter),
              std::string("REGISTER-RECEIPT\n\n\n\n\n\n\n\n") + opos::kCutLine + "\n");
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

// A printer fault in the print timer is reported with the timer's name and
// leaves the window usable: both buttons work again.
TEST_F(EFTSettlementPOSTest, PrintingFaultIsReportedAndTheWindowStaysUsable) {
    client_.emplace(AUSScript{{"DoSettlement event SettlementEvent Success=1"}});
    gflagPrinter1Enabled = true;
    // The session is dropped after the press has passed the printer check and before the client's
    // reply is awaited, so only the printing meets the loss. The wait for both buttons comes ahead
    // of the box's answer: they are enabled again without waiting for the operator to dismiss the
    // message.
    Script({Click("frmEFTSettlement.cmdSettleTransactions"),
            Call("lose the session", [] { gobjSettleSession = vb::ObjectRef(); }),
            client_->AwaitRequest("DoSettlement", 1, Ready, "both buttons usable"),
            Answer(forms::vbOK, "tmrSettlement_Timer"), Click("frmEFTSettlement.cmdClose")});
    ShowEFTSettlement();
    // The outcome was set by the client's reply, and a failed printout does not take it back.
    EXPECT_TRUE(gflagSettlementDone);
    EXPECT_EQ(Prompts().size(), 1u) << forms::transcript::Text();
}

} // namespace
} // namespace vx::eft::testing
