// frmCorvanePopUpTest.cpp - New Zealand card tenders through CardAuth against
// the POS interface server and the simulated engine: the financial request
// of each amount, approval and its records, declines and failures, the
// refusals before any request, the countdown, the window closed early, and
// the engine's receipt captured, stored and printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "eft/data/clsAccountHistories.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/CorvaneKeptApprovals.h"
#include "eft/shared/SessionObjects.h"
#include "eft/nz_mpsb/tests/CorvanePopupTest.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/testing/RootScan.h"
#include "platform/files/SystemRoot.h"
#include "eft/session/PopupShared.h"
#include "platform/ado/StatementRecorder.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;

// The button named cmdCancel is the one the cashier sees as Finish. It closes the popup, so it
// ends the scripts in these tests.
constexpr const char* kFinish = "frmCorvanePopUp.cmdCancel";

// Authorise returns only when the popup has closed, so a test queues the cashier's and the
// engine's steps with Script first, and they play inside that call. The engine's call list goes on
// through a whole test, which is why tests with several rows count requests.
class frmCorvanePopUpTest : public CorvanePopupTest {
protected:
    // Static, so that steps written as lambdas without a capture can use it.
    static clsCorvaneExch& Exch() { return frmCorvanePopUp::Exch(); }
    // The rows of VxEFT_CorvaneTrans: number, RMS number, flag, receipt.
    std::vector<std::vector<std::string>> ReceiptRows() {
        return Rows("SELECT CorvaneTransNo, RMSTransactionNo, ProFlag, RctData FROM VxEFT_CorvaneTrans");
    }
    // The engine approves the request after the tender ended; the popup
    // hears it and reverses it (the reversal's wait plays the next step),
    // then tells the cashier; Finish.
    std::vector<forms::Step> LateApprovalReversed() {
        // The order matters: the approval comes first, then the popup has to hear it and send the
        // reversal, and only a completed reversal leads to the box that says so.
        return {Complete(0),
                Call("the late approval is heard",
                     [] {
                         // The log line is the sign that the popup has taken note of the approval.
                         // Pumping messages while looking for it lets the event reach the popup.
                         ASSERT_TRUE(PumpUntilHolds([] {
                             for (const std::string& line : LogLines())
                                 if (line.find("approved after the till stopped waiting") != std::string::npos)
                                     return true;
                             return false;
                         }));
                     }),
                CompleteReversal(0),
                Answer(forms::vbOK, "approved this payment after the till had stopped waiting for it. The approval "
                                    "has been reversed"),
                Click(kFinish)};
    }
    // Nothing was paid, and the request's approval was reversed once.
    void ExpectLateApprovalReversed() {
        EXPECT_EQ(RecordText("Result"), "");
        EXPECT_EQ(AccountHistories()->Count(), 0);
        // The tender's own request is call 1, so call 2 must be the reversal. It has the engine's
        // refund type, 4, and the full 1000 cents of the 10.00 tender.
        const std::string reversal = Engine().WaitForCall("StartFinancialTransaction", 2);
        EXPECT_EQ(reversal.rfind("StartFinancialTransaction 4 ", 0), 0u) << reversal;
        EXPECT_NE(reversal.find(" 1 1000 0"), std::string::npos) << reversal;
        // The list of kept approvals must be empty, or a reversed approval would still count as
        // open.
        EXPECT_TRUE(ReadPendingApprovals(CorvaneKeptApprovalsName()).empty());
    }
    // How often `text` stands in `paper`.
    static std::size_t Copies(const std::string& paper, const std::string& text) {
        std::size_t copies = 0;
        for (std::size_t at = paper.find(text); at != std::string::npos; at = paper.find(text, at + 1)) ++copies;
        return copies;
    }
};

// The first digit of the request is the type: 1 purchase, 2 cash alone, 3 purchase with cash, 4
// refund. Cash alone travels in the amount's place (2000, then 0), and a refund is sent as a
// positive 1550 while the exchange keeps -15.50.
TEST_F(frmCorvanePopUpTest, AmountsReachTheEngineAsTheirFinancialType) {
    struct Row {
        const char* id;
        bool items;
        std::int32_t hostType;
        double amount;
        double cash;
        const char* request;   // type, then after the identifier: background, amount, cash
        double keptAmount;     // the exchange's Amount and CashBack
        double keptCash;
        const char* callerAmount;
    };
    const Row rows[] = {
        {"cash alone", false, 1, 0, 20, "2 1 2000 0", 0, 20, "0"},
        {"purchase", true, 1, 10, 0, "1 1 1000 0", 10, 0, "10"},
        {"purchase plus cash", true, 1, 10, 20, "3 1 1000 2000", 10, 20, "10"},
        {"purchase plus cash of type 15", true, 15, 10, 20, "3 1 1000 2000", 10, 20, "10"},
        {"cash alone with items", true, 1, 0, 20, "2 1 2000 0", 0, 20, "0"},
        {"refund", true, 1, -15.5, 0, "4 1 1550 0", -15.5, 0, "-15.5"},
    };
    bool itemAdded = false;
    std::size_t requests = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The first row needs a sale without items. The entry is added once, by the first row that
        // wants it, and stays for the rest, so rows without items have to come first.
        if (row.items && !itemAdded) {
            AddEntry();
            itemAdded = true;
        }
        Sale().SetType(row.hostType);
        // The kept amounts are checked between the start of the request and its completion, while
        // the exchange still holds this tender.
        Script({Tick(), Started(), Call("the amounts are kept", [&] {
                    EXPECT_EQ(Exch().Amount(), Money(row.keptAmount));
                    EXPECT_EQ(Exch().CashBack(), Money(row.keptCash));
                }),
                Complete(0), Click(kFinish)});
        ASSERT_TRUE(Authorise(row.amount, row.cash)) << forms::transcript::Text();
        const std::string id = std::to_string(Engine().LastId());
        EXPECT_NE(Engine().LastId(), 0);
        std::string request = row.request;
        // The identifier is known only after the request, so it is put in after the type: "1 1
        // 1000 0" with identifier 57 becomes "1 57 1 1000 0".
        request.insert(request.find(' '), " " + id);
        EXPECT_EQ(Engine().WaitForCall("StartFinancialTransaction", ++requests), "StartFinancialTransaction " + request);
        EXPECT_EQ(RecordText("cAmount"), row.callerAmount);
    }
}

// Each row is refused by the till itself and ends as Cancel, not as FAILED. A sale with nothing to
// pay ends without a message; the others show a box.
TEST_F(frmCorvanePopUpTest, RefusalsBeforeAnyRequest) {
    struct Row {
        const char* id;
        std::int32_t hostType;
        double amount;
        double cash;
        const char* box;   // nullptr: no message
    };
    const Row rows[] = {
        {"refund with cash", 1, -15.5, 5, "CashBack is not supported with Refund"},
        {"nothing to pay", 1, 0, 0, nullptr},
        {"negative cash", 1, 10, -5, "Negative CashBack is not supported"},
        {"tender type 11", 11, 10, 0, "Invaild Tender Type"},
        {"tender type 12", 12, 10, 0, "Invaild Tender Type"},
    };
    AddEntry();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Sale().SetType(row.hostType);
        if (row.box) Script({Answer(forms::vbOK, row.box)});
        EXPECT_FALSE(Authorise(row.amount, row.cash)) << forms::transcript::Text();
        EXPECT_EQ(Exch().Status, clsCorvaneExch::Cancel);
    }
    // One look after the loop covers all rows, since the engine keeps its list of calls. The log
    // is searched as well, because it would show contact with the server even if nothing had
    // reached the engine.
    const std::string calls = Engine().Ask("calls");
    EXPECT_EQ(calls.find("StartFinancialTransaction"), std::string::npos) << calls;
    for (const std::string& line : LogLines())
        EXPECT_EQ(line.find("Inside StartProcessingCorvane"), std::string::npos) << "the server was contacted";
}

// The countdown ticks every "Corvane_SendTimerValue" milliseconds of the
// add-in key, and its first tick starts the request.
TEST_F(frmCorvanePopUpTest, TheCountdownTicksAtTheSendTimerValue) {
    Set("Corvane_SendTimerValue", "300");
    AddEntry();
    // After 299 ms the timer is running but nothing has been sent. The one further millisecond
    // completes the 300 and brings the first tick.
    Script({forms::step::Wait(299), Call("not started yet", [] {
                EXPECT_EQ(Popup().tmrSend.Interval(), 300);
                EXPECT_TRUE(Popup().tmrSend.Enabled());
                EXPECT_FALSE(Popup().mblnStarted);
            }),
            forms::step::Wait(1), Call("started on the first tick", [] { EXPECT_TRUE(Popup().mblnStarted); }),
            Complete(0), Click(kFinish)});
    ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
}

// Follows one approval to all the places it must reach: the popup's labels, the caller's record,
// the account history and the exchange's status. No message box may appear on the way.
TEST_F(frmCorvanePopUpTest, ApprovalFillsTheRecordsAndTheHistory) {
    AddEntry();
    // 40000 does not fit a signed 16-bit number, so a history row built with such a customer field
    // would fail.
    Sale().SetCustomer(host::CustomerInfo{40000, "Ana", "Ngata", "", false, {}, {}});
    Script({Tick(), Complete(0), Call("the result is shown", [] {
                frmCorvanePopUp& popup = Popup();
                EXPECT_EQ(popup.lblResultCode.Caption(), "ACCEPTED");
                EXPECT_EQ(popup.lblResultDescription.Caption(), "123456");
                EXPECT_TRUE(popup.fraFinalising.Visible());
                EXPECT_FALSE(popup.fraStartProcessesing.Visible());
                EXPECT_TRUE(popup.cmdCancel.Visible());
            }),
            Click(kFinish)});
    ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    struct Field {
        const char* member;
        std::string value;
    };
    // The engine's result text becomes the authorisation code, the register's ID becomes the
    // terminal number, and the amounts are in dollars here, not in cents.
    const Field fields[] = {{"Result", "0"},
                            {"Pan", "4111111111111111"},
                            {"Expiry", "1226"},
                            {"AuthorisationCode", "123456"},
                            {"TerminalID", vb::CStr(com::GetPath(gobjSession, "Register.ID"))},
                            {"TerminateLoop", "0"},
                            {"InvoiceErrorLine", "0"},
                            {"InvoiceErrorField", "0"},
                            {"FloorLimit", "0"},
                            {"Scheme", ""},
                            {"cAmount", "10"},
                            {"cCash", "0"}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.member);
        EXPECT_EQ(RecordText(f.member), f.value);
    }
    EXPECT_FALSE(RecordText("DateTime").empty());
    const auto histories = AccountHistories();
    ASSERT_EQ(histories->Count(), 1);
    const auto row = histories->Item(vb::Variant(1));
    EXPECT_EQ(row->TransactionType, 1);
    EXPECT_EQ(row->CustomerID, 40000) << "customer numbers past 32767 keep their history row";
    // One decoding must give the clear number. Had the number been coded twice, one decoding would
    // still leave coded text.
    EXPECT_EQ(gobjEncrypt->DeCode(row->AccountNumber), "4111111111111111") << "coded once";
    ASSERT_TRUE(gobjAccountHistory);
    EXPECT_TRUE(gobjAccountHistory->SaveToDB);
    EXPECT_EQ(Exch().Status, clsCorvaneExch::Sucess);
}

// An unsuccessful result shows its text in a box first and then in the description label. The code
// label has a name for results 1 and 4 and stays empty for 3.
TEST_F(frmCorvanePopUpTest, DeclineAndFailureLeaveTheCallersRecordUntouched) {
    struct Row {
        const char* id;
        int result;
        const char* text;
        const char* code;   // the result-code label
    };
    const Row rows[] = {
        {"declined", 1, "INSUFFICIENT FUNDS", "DECLINED"},
        {"failed", 3, "SYSTEM ERROR", ""},
        {"unavailable", 4, "NO LINK", "EFTPOS_UNAVAILABLE"},
    };
    AddEntry();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Script({Tick(), Complete(row.result, row.text), Answer(forms::vbOK, row.text), Call("the result is shown", [&] {
                    EXPECT_EQ(Popup().lblResultCode.Caption(), row.code);
                    EXPECT_EQ(Popup().lblResultDescription.Caption(), row.text);
                }),
                Click(kFinish)});
        EXPECT_FALSE(Authorise(10)) << forms::transcript::Text();
        // The record has to look as if no tender had been made: no result, no card number and no
        // history row.
        EXPECT_EQ(RecordText("Result"), "");
        EXPECT_EQ(RecordText("Pan"), "");
        EXPECT_EQ(Exch().Status, clsCorvaneExch::FAILED);
        EXPECT_EQ(AccountHistories()->Count(), 0);
        EXPECT_FALSE(m_DidItWork);
    }
}

// No wait outlasts the countdown: at its end the tender ends not approved
// with a box, and the cashier can go on; an approval the engine still gives
// for the request is reversed there once.
TEST_F(frmCorvanePopUpTest, CountdownRunsOutEndsTheTenderAndALateApprovalIsReversed) {
    AddEntry();
    Set("DeviceTimeOut", "90");
    std::vector<forms::Step> steps;
    // With 90 one-second ticks, fifteen of them leave 75 seconds, shown as 1:15. The progress bar
    // stands one ahead of the ticks, at 16, and Finish is still hidden.
    for (int i = 0; i < 15; ++i) steps.push_back(Tick());
    steps.push_back(Call("after fifteen ticks", [] {
        EXPECT_EQ(Popup().lblTimeLeft.Caption(), "Time Left: 1:15Minute(s)");
        EXPECT_EQ(Popup().prbProgress.Value(), 16);
        EXPECT_FALSE(Popup().cmdCancel.Visible());
    }));
    // These 75 ticks bring the total to the full 90. The box then comes at the end of the
    // countdown and has to be answered before the window can be looked at.
    for (int i = 15; i < 90; ++i) steps.push_back(Tick());
    steps.push_back(Answer(forms::vbOK, "did not complete the transaction in time. No card payment is taken"));
    steps.push_back(Call("after ninety ticks", [] {
        EXPECT_NE(forms::transcript::Text().find("beep"), std::string::npos);
        EXPECT_FALSE(Popup().tmrSend.Enabled());
        EXPECT_TRUE(Popup().cmdCancel.Visible()) << "Finish is offered once the time is up";
        EXPECT_TRUE(Popup().fraFinalising.Visible());
        EXPECT_EQ(static_cast<int>(m_State), 9);
        EXPECT_TRUE(m_finished);
        EXPECT_EQ(Exch().Status, clsCorvaneExch::FAILED);
    }));
    // The engine has not answered yet at this point. Its approval comes now, after the tender was
    // ended, and has to be undone.
    for (const forms::Step& step : LateApprovalReversed()) steps.push_back(step);
    Script(steps);
    EXPECT_FALSE(Authorise(10)) << forms::transcript::Text();
    ExpectLateApprovalReversed();
}

// An engine that hangs inside the start request holds the till no longer
// than the countdown has left (here 3 ticks of 300 ms: the request goes on
// the first, so 600 ms): the request is given up, the tender ends not
// approved with a box and a log line, and the approval the engine gives
// after all is reversed once.
TEST_F(frmCorvanePopUpTest, AnEngineHangingInTheStartRequestEndsTheTenderInTime) {
    Set("Corvane_SendTimerValue", "300");
    Set("DeviceTimeOut", "3");
    // The time-out is written to the stored setting and to the copy in gLocalSettings, so that
    // both say three ticks.
    gLocalSettings.gstrDeviceTimeOut = "3";
    AddEntry();
    // The engine now keeps the start request unanswered until the release further down.
    ASSERT_EQ(Engine().Ask("hold StartFinancialTransaction"), "ok");
    // This test measures real time. The clock reading is taken one millisecond before the tick
    // that sends the request, so it covers the whole wait.
    std::chrono::steady_clock::time_point sent;
    std::vector<forms::Step> steps = {
        forms::step::Wait(299),
        Call("the request goes at the next tick", [&] { sent = std::chrono::steady_clock::now(); }),
        forms::step::Wait(1),
        Answer(forms::vbOK, "did not answer the start request in time"),
        Call("the tender has ended in time", [&] {
            const auto waited = std::chrono::steady_clock::now() - sent;
            // Three ticks of 300 ms less the first one leave 600 ms. The lower limit allows 10 ms
            // of timer inaccuracy, and the upper one a full second for a slow machine.
            EXPECT_GE(waited, std::chrono::milliseconds(590));
            EXPECT_LT(waited, std::chrono::milliseconds(1600));
            EXPECT_TRUE(m_finished);
            EXPECT_EQ(Exch().Status, clsCorvaneExch::FAILED);
            EXPECT_TRUE(Popup().cmdCancel.Visible()) << "Finish is offered";
            EXPECT_FALSE(Popup().tmrSend.Enabled());
            // The engine is let go only after the tender has ended, so whatever it approves from
            // here on is late.
            ASSERT_EQ(Engine().Ask("release"), "ok");
        })};
    for (const forms::Step& step : LateApprovalReversed()) steps.push_back(step);
    Script(steps);
    EXPECT_FALSE(Authorise(10)) << forms::transcript::Text();
    ExpectLateApprovalReversed();
    std::size_t requests = 0;
    // Counts by the start of the line, so the tender's request and its reversal both count. A
    // third call would mean a repeated request or a second reversal.
    for (const std::string& call : Engine().Calls())
        if (call.rfind("StartFinancialTransaction", 0) == 0) ++requests;
    EXPECT_EQ(requests, 2u) << "the request and one reversal";
    const std::vector<std::string> lines = LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("had no answer within 600 ms") != std::string::npos;
    })) << "the add-in's log tells the request that was given up";
    // The whole root is searched for the clear card number, since a tender given up halfway must
    // not leave it in any file.
    EXPECT_EQ(FilesHolding(files::SystemRoot::Path(), {"4111111111111111"}), std::vector<std::string>{});
}

// Finish is pressed with no result at hand: the tender ends as FAILED, and the last message the
// cashier saw gives the time-out as the reason.
TEST_F(frmCorvanePopUpTest, WindowClosedBeforeAnyResultEndsNotApproved) {
    struct Row {
        const char* id;
        const char* timeOut;
        int ticks;
    };
    // A countdown of 0 counts as one tick: it is over at the first tick,
    // which ends the tender with a box.
    const Row rows[] = {{"no countdown", "0", 1}, {"countdown over", "3", 3}};
    AddEntry();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Set("DeviceTimeOut", row.timeOut);
        std::vector<forms::Step> steps;
        for (int i = 0; i < row.ticks; ++i) steps.push_back(Tick());
        steps.push_back(Answer(forms::vbOK, "did not complete the transaction in time"));
        // In the first row the tick that sends the request also ends the countdown, so the wait
        // for the engine to have it comes after the box.
        steps.push_back(Started());
        steps.push_back(Click(kFinish));
        Script(steps);
        EXPECT_FALSE(Authorise(10)) << forms::transcript::Text();
        EXPECT_TRUE(m_finished);
        EXPECT_EQ(Exch().Status, clsCorvaneExch::FAILED);
        ASSERT_FALSE(Prompts().empty());
        EXPECT_NE(Prompts().back().find("did not complete the transaction in time"), std::string::npos)
            << forms::transcript::Text();
    }
}

TEST_F(frmCorvanePopUpTest, ReceiptIsStoredAndPrintedTwiceWithTheCustomerReceiptOption) {
    // The value -1 is Visual Basic's True as stored in a database. The host is started afterwards
    // so that it reads the changed options.
    ASSERT_TRUE(Succeeds("UPDATE VxEFT_Configuration SET PCR = -1, Printer1 = -1"));
    StartHost();
    AddEntry();
    std::int32_t id = 0;
    // The engine writes its receipt after the start and before the completion. The 20 ms wait
    // gives the capture timer time to run, so the row can be checked while the tender is still
    // open.
    Script({Tick(), Started(), Call("the engine's receipt", [&] {
                ASSERT_EQ(Engine().Ask("do put ReceiptData CUSTOMER COPY APPROVED").rfind("status 0x00000000", 0), 0u);
            }),
            forms::step::Wait(20), Call("captured before the result", [&] {
                id = Engine().LastId();
                const auto rows = ReceiptRows();
                ASSERT_EQ(rows.size(), 1u);
                ASSERT_EQ(rows[0].size(), 4u);
                EXPECT_EQ(rows[0][0], std::to_string(id));
                // No host transaction number is known while the tender runs, so the column holds
                // 0. The flag reads 1 now and 2 once both copies have been printed.
                EXPECT_EQ(rows[0][1], "0");
                EXPECT_EQ(rows[0][2], "1");
                EXPECT_NE(rows[0][3].find("CUSTOMER COPY APPROVED"), std::string::npos) << rows[0][3];
                // A line break before the copy's text means something was put above it. If there
                // were no break at all, find would return npos, the largest value, and the check
                // would fail.
                EXPECT_LT(rows[0][3].find("\r\n"), rows[0][3].find("CUSTOMER COPY")) << "the store header first";
            }),
            Complete(0), Click(kFinish)});
    ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
    const auto rows = ReceiptRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "2");
    EXPECT_FALSE(vb::CBool(com::GetPath(gobjSession, "Register.receiptprinter.ison")))
        << "a printer switched on for the receipt is switched off again";
    // The printer is free for the sale's own receipt.
    opos::OPOSPOSPrinter next;
    // A second printer object stands in for the sale's own receipt. Its claim does not wait, so it
    // succeeds only if the popup has let the printer go.
    ASSERT_EQ(next.Open("Receipt1"), 0);
    EXPECT_EQ(next.ClaimDevice(0), 0) << "the popup left the receipt printer claimed";
    next.Close();
    const std::string paper = opos::PaperText("Receipt1");
    const std::size_t copies = Copies(paper, "CUSTOMER COPY APPROVED");
    EXPECT_EQ(copies, 2u) << paper;
}

// Another register of the store, whose engine numbers its requests as this
// one's does, stores a pending receipt of the same number while this till's
// sale runs. This till's flag updates and its next start leave that row to
// its own till, which prints it at its start.
TEST_F(frmCorvanePopUpTest, AnotherRegistersReceiptOfTheSameNumberIsLeftToItsTill) {
    ASSERT_TRUE(Succeeds("UPDATE VxEFT_Configuration SET PCR = -1, Printer1 = -1"));
    StartHost();
    AddEntry();
    std::int32_t id = 0;
    std::int32_t otherRegister = 0;
    bool interleaved = false;
    {
        // Just before this till's first flag update of its stored row.
        ado::StepHook hook(ado::BeforeFirst({"UPDATE", "VXEFT_CORVANETRANS"},
                                            [&] {
                                                id = Engine().LastId();
                                                // Any register number but this till's own will do;
                                                // the rows then differ in the register alone,
                                                // because the transaction number is the same.
                                                otherRegister = vb::CLng(CorvaneRegisterID()) + 1;
                                                // The flag 0 marks the other till's receipt as still
                                                // to be printed.
                                                Run("INSERT INTO VxEFT_CorvaneTrans (CorvaneTransNo, "
                                                    "RMSTransactionNo, RctData, ProFlag, RegisterID) VALUES "
                                                    "(?, 0, 'OTHER TILL COPY', 0, ?)",
                                                    {vb::Variant(id), vb::Variant(otherRegister)});
                                            },
                                            interleaved));
        Script({Tick(), Started(), Call("the engine's receipt", [&] {
                    ASSERT_EQ(Engine().Ask("do put ReceiptData CUSTOMER COPY APPROVED").rfind("status 0x00000000", 0),
                              0u);
                }),
                forms::step::Wait(20), Complete(0), Click(kFinish)});
        ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
    }
    // Without this check the test would also pass if the hook had never run and there had been no
    // second row.
    ASSERT_TRUE(interleaved);
    // Ordered by ID, this till's row comes first because it was stored first. The same query is
    // repeated after each start, so the three comparisons show which step changed a flag.
    const auto table = [this] {
        return Rows("SELECT CorvaneTransNo, ProFlag, RegisterID FROM VxEFT_CorvaneTrans ORDER BY ID");
    };
    const std::string mine = vb::CStr(CorvaneRegisterID());
    const std::string other = std::to_string(otherRegister);
    const std::string number = std::to_string(id);
    EXPECT_EQ(table(), (std::vector<std::vector<std::string>>{{number, "2", mine}, {number, "0", other}}));

    // This till's next start finds nothing of its own to print.
    PrintPendingCorvaneReceipts();
    EXPECT_EQ(Copies(opos::PaperText("Receipt1"), "OTHER TILL COPY"), 0u);
    EXPECT_EQ(table(), (std::vector<std::vector<std::string>>{{number, "2", mine}, {number, "0", other}}));

    // The other till's start prints its receipt twice and marks its row.
    const std::string saved = gstrRegisterID;
    // Changing the global register number lets this process act as the other till for one start.
    // It is put back before the checks, so a failure cannot leave the wrong number behind.
    gstrRegisterID = other;
    PrintPendingCorvaneReceipts();
    gstrRegisterID = saved;
    EXPECT_EQ(Copies(opos::PaperText("Receipt1"), "OTHER TILL COPY"), 2u);
    EXPECT_EQ(table(), (std::vector<std::vector<std::string>>{{number, "2", mine}, {number, "2", other}}));
}

// A completion that overtakes the capture timer must not lose the receipt. The popup has to fetch
// it before it finishes the tender, and then store and print it as usual.
TEST_F(frmCorvanePopUpTest, ReceiptThatComesWithTheResultIsCapturedFirst) {
    ASSERT_TRUE(Succeeds("UPDATE VxEFT_Configuration SET PCR = -1, Printer1 = -1"));
    StartHost();
    AddEntry();
    // The engine writes its receipt and completes before the capture timer
    // has run again.
    Script({Tick(), Started(), Call("the engine's receipt", [&] {
                // There is no wait after this step, unlike in the earlier receipt test, so the
                // completion comes straight away.
                ASSERT_EQ(Engine().Ask("do put ReceiptData CUSTOMER COPY APPROVED").rfind("status 0x00000000", 0), 0u);
            }),
            Complete(0), Click(kFinish)});
    ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
    const auto rows = ReceiptRows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_EQ(rows[0][2], "2") << "both copies printed: nothing left for the next start";
    const std::string paper = opos::PaperText("Receipt1");
    const std::size_t copies = Copies(paper, "CUSTOMER COPY APPROVED");
    EXPECT_EQ(copies, 2u) << paper;
}

// The engine writes the same receipt and the timer gets its 20 ms, so the missing option alone
// keeps the table and the paper empty.
TEST_F(frmCorvanePopUpTest, WithoutTheCustomerReceiptOptionNothingIsStoredOrPrinted) {
    AddEntry();
    Script({Tick(), Started(), Call("the engine's receipt", [&] {
                ASSERT_EQ(Engine().Ask("do put ReceiptData CUSTOMER COPY APPROVED").rfind("status 0x00000000", 0), 0u);
            }),
            forms::step::Wait(20), Complete(0), Click(kFinish)});
    ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
    EXPECT_TRUE(ReceiptRows().empty());
    EXPECT_EQ(opos::PaperText("Receipt1").find("CUSTOMER COPY"), std::string::npos);
}

// The completion here is raised from inside the start call, before that call has returned its own
// answer. The popup must take card, text and receipt from the completion and not be misled by the
// later answer of the start.
TEST_F(frmCorvanePopUpTest, EngineThatCompletesInsideTheStartRequestIsReadWhole) {
    ASSERT_TRUE(Succeeds("UPDATE VxEFT_Configuration SET PCR = -1, Printer1 = -1"));
    StartHost();
    AddEntry();
    // The engine writes its receipt, card and text and completes before it
    // answers the start request itself (IN_PROGRESS, no text): the server
    // is still relaying the request when the completion is raised.
    for (const char* line :
         {"put ReceiptData CUSTOMER COPY APPROVED", "put CardPANData 4111111111111111", "put ExpiryDate 1226",
          "SetResultText 123456", "SendTransactionCompleteEvent $2 0"}) {
        // Each line is stored for the engine to run during the next start request. $2 stands for
        // that request's second argument, its identifier, so the completion carries the right
        // number.
        ASSERT_EQ(Engine().Ask(std::string("during StartFinancialTransaction ") + line), "ok") << line;
    }
    // No step completes this request, so the script has to wait until the popup has read the
    // result before it presses Finish.
    Script({Tick(), Call("the popup has the result", [] {
                ASSERT_TRUE(PumpUntilHolds([] { return m_finished; })) << "the popup never read the result";
            }),
            Click(kFinish)});
    ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
    EXPECT_EQ(RecordText("Result"), "0");
    EXPECT_EQ(RecordText("AuthorisationCode"), "123456");
    EXPECT_EQ(RecordText("Pan"), "4111111111111111");
    const auto rows = ReceiptRows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_NE(rows[0][3].find("CUSTOMER COPY APPROVED"), std::string::npos) << rows[0][3];
    EXPECT_EQ(rows[0][2], "2");
    const std::string paper = opos::PaperText("Receipt1");
    const std::size_t copies = Copies(paper, "CUSTOMER COPY APPROVED");
    EXPECT_EQ(copies, 2u) << paper;
}

// Approvals are matched by identifier. A foreign completion may only be logged, and the tender
// goes on until its own arrives.
TEST_F(frmCorvanePopUpTest, AnotherRequestsCompletionIsNotThisApproval) {
    AddEntry();
    Script({Tick(), Started(), Call("another request completes", [&] {
                // One more than the last identifier is a number this till has not used.
                const std::string other = std::to_string(Engine().LastId() + 1);
                ASSERT_EQ(Engine().Ask("do SendTransactionCompleteEvent " + other + " 0").rfind("status 0x00000000", 0),
                          0u);
                // The log line proves that the popup received the foreign event. Without waiting
                // for it, the checks below could run before there was anything to ignore.
                const std::string heard = "Completion of transaction " + other + " ignored";
                ASSERT_TRUE(PumpUntilHolds([&] {
                    for (const std::string& line : LogLines())
                        if (line.find(heard) != std::string::npos) return true;
                    return false;
                })) << "the popup never heard the other completion";
            }),
            // The server's result code now reads ACCEPTED: a tick must not
            // take it for this request.
            Tick(), Call("still waiting", [] {
                EXPECT_FALSE(m_finished);
                // The status is still the one from before any result, so neither the event nor the
                // tick has decided the tender.
                EXPECT_EQ(Exch().Status, clsCorvaneExch::Reset);
                EXPECT_TRUE(Popup().fraStartProcessesing.Visible());
            }),
            Complete(0), Click(kFinish)});
    ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
    EXPECT_EQ(RecordText("AuthorisationCode"), "123456");
}


// Every result of the engine for a tender of 10.00, through the POS
// interface server: only a whole approval of this request posts. Any other
// posts nothing, shows the cashier a box with its code and text and leaves a
// log line; an approval the till refuses is reversed at the engine once. A
// silent engine, or one that goes away mid-transaction, ends the tender at
// the countdown's end with a box. No file of the root keeps the card number.
TEST_F(frmCorvanePopUpTest, OnlyAWholeApprovalOfThisRequestPosts) {
    constexpr const char* kCard = "4111111111111111";
    // The kinds of engine need different scripts: Completes sends a result, RefusesTheStart fails
    // the start call, Silent takes the request and says no more, and Goes quits after it has
    // written the card number.
    enum class Peer { Completes, RefusesTheStart, Silent, Goes };
    struct Row {
        const char* id;
        Peer engine;
        int result;
        std::string text;
        std::string card;
        bool approved;
        std::string box;   // part of the cashier's box
        // True for the rows where the engine accepts but the card or the text is missing: money
        // may have been taken there, so the till has to give it back.
        bool reversed;
    };
    // The row in which the engine quits has to stay last, because the loop does not start the
    // engine again for a row after it.
    const Row rows[] = {
        {"approval", Peer::Completes, 0, "123456", kCard, true, "", false},
        {"declined", Peer::Completes, 1, "INSUFFICIENT FUNDS", kCard, false,
         "code \"1\", text \"INSUFFICIENT FUNDS\"). No card payment is taken.", false},
        {"in progress", Peer::Completes, 2, "WAIT", kCard, false, "code \"2\", text \"WAIT\"", false},
        {"failed", Peer::Completes, 3, "SYSTEM ERROR", "", false, "code \"3\"", false},
        {"unavailable", Peer::Completes, 4, "NO LINK", "", false, "code \"4\"", false},
        {"special", Peer::Completes, 5, "CALL BANK", kCard, false, "code \"5\"", false},
        {"negative", Peer::Completes, -1, "", "", false, "code \"-1\"", false},
        {"accepted with no card and no text", Peer::Completes, 0, "", "", false,
         "carries no approval code (code \"0\", text \"\"). The approval has been reversed", true},
        {"accepted with no text", Peer::Completes, 0, "", kCard, false, "carries no approval code", true},
        {"accepted with no card", Peer::Completes, 0, "123456", "", false,
         "carries no card number (code \"0\", text \"123456\")", true},
        {"start refused", Peer::RefusesTheStart, 3, "NO LINE", "", false, "", false},   // its box above
        {"silent", Peer::Silent, 0, "", "", false, "did not complete the transaction in time", false},
        {"gone mid-transaction", Peer::Goes, 0, "", "", false, "did not complete the transaction in time", false},
    };
    AddEntry();
    std::size_t requests = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Engines that answer get a countdown long enough not to matter. For the other two it is
        // 2, so the second tick ends the tender.
        const char* timeOut = row.engine == Peer::Completes || row.engine == Peer::RefusesTheStart ? "30" : "2";
        // The engine fails the start request itself.
        if (row.engine == Peer::RefusesTheStart) {
            // The start call itself returns the failure code 0x80004005, with result 3 and its
            // text. This answer stays in force, so it is taken back after the tender.
            ASSERT_EQ(Engine().Ask("answer StartFinancialTransaction 0x80004005 3 NO LINE"), "ok");
        }
        Set("DeviceTimeOut", timeOut);
        gLocalSettings.gstrDeviceTimeOut = timeOut;
        // Remembers the length of the log, so that a refusal logged by an earlier row is not taken
        // for this one's.
        const std::size_t logged = LogLines().size();
        std::vector<forms::Step> steps{Tick()};
        if (row.engine == Peer::Completes) {
            steps.push_back(Complete(row.result, row.text, row.card));
            // The reversal has to complete before the cashier's box, whose text already says that
            // the approval has been reversed.
            if (row.reversed) steps.push_back(CompleteReversal(0));
        } else if (row.engine == Peer::RefusesTheStart) {
            // The error box of the failed start; the tender ends with it.
            steps.push_back(Answer(forms::vbOK, "Automation error"));
            steps.push_back(Started());
            steps.push_back(Call("the tender has ended", [] {
                EXPECT_TRUE(m_finished);
                EXPECT_TRUE(Popup().cmdCancel.Visible()) << "Finish is offered at once";
                EXPECT_NE(Popup().lblResultDescription.Caption().find("could not be started"), std::string::npos);
            }));
        } else {
            steps.push_back(Started());
            if (row.engine == Peer::Goes) {
                steps.push_back(Call("the engine goes", [this] {
                    // The card number is handed over before the engine quits, so the file search
                    // at the end has something it could find.
                    Engine().Ask("do put CardPANData " + std::string(kCard));
                    Engine().Ask("quit");
                }));
            }
            // This is the second of the two ticks, the one at which the countdown ends.
            if (row.engine != Peer::RefusesTheStart) steps.push_back(Tick());
        }
        // An approval shows no box, and the box of a refused start was already answered in its own
        // branch.
        if (!row.approved && row.engine != Peer::RefusesTheStart) steps.push_back(Answer(forms::vbOK, row.box));
        steps.push_back(Click(kFinish));
        Script(steps);
        EXPECT_EQ(Authorise(10), row.approved) << forms::transcript::Text();
        if (row.engine == Peer::RefusesTheStart) {
            ASSERT_EQ(Engine().Ask("answer StartFinancialTransaction 0 2"), "ok");
        }
        // A reversal is a start request of its own, so a reversed row adds two to the count.
        requests += row.reversed ? 2 : 1;
        // An engine that has quit can no longer be asked for its calls.
        if (row.engine != Peer::Goes) {
            // rfind from position 0 gives 0 when the line starts with the text and npos when it
            // does not. The latest call must be the purchase, type 1, or, in a reversed row,
            // something else: the refund checked below.
            EXPECT_EQ(Engine().WaitForCall("StartFinancialTransaction", requests).rfind("StartFinancialTransaction 1 ", 0),
                      row.reversed ? std::string::npos : 0u);
            std::size_t seen = 0;
            for (const std::string& call : Engine().Calls())
                if (call.rfind("StartFinancialTransaction", 0) == 0) ++seen;
            EXPECT_EQ(seen, requests) << "one reversal of a refused approval, none of anything else";
            if (row.reversed) {
                const std::string reversal = Engine().WaitForCall("StartFinancialTransaction", requests);
                EXPECT_EQ(reversal.rfind("StartFinancialTransaction 4 ", 0), 0u) << reversal;
                EXPECT_NE(reversal.find(" 1 1000 0"), std::string::npos) << reversal;
            }
        }
        // Result "0" is the mark of an approval in the caller's record; a refused tender leaves
        // the field empty.
        EXPECT_EQ(RecordText("Result"), row.approved ? "0" : "") << "the caller's record holds no approval";
        EXPECT_EQ(AccountHistories()->Count(), row.approved ? 1 : 0);
        EXPECT_EQ(m_DidItWork, row.approved);
        // An approval that posts is still in the kept list at this point, so one entry is right
        // for it, while a reversed one must already be gone.
        EXPECT_EQ(ReadPendingApprovals(CorvaneKeptApprovalsName()).size(), row.approved ? 1u : 0u)
            << "a refused approval stays kept only while its reversal is uncompleted";
        if (!row.approved) {
            const std::vector<std::string> lines = LogLines();
            bool said = false;
            // The words differ by kind: a result that was refused is logged as such, while a
            // tender that got no result is logged as ending not approved.
            for (std::size_t i = logged; i < lines.size(); ++i)
                said = said || lines[i].find(row.engine == Peer::Completes ? "***** Approval refused: EFTPOS engine"
                                                                             : "ends not approved") != std::string::npos;
            EXPECT_TRUE(said) << "the add-in's log names the refusal";
        }
        EXPECT_EQ(FilesHolding(files::SystemRoot::Path(), {kCard}), std::vector<std::string>{})
            << "card data left in the root";
        // The kept approval and the history of an approved row are removed, because the next row
        // counts both from zero.
        for (const PendingApproval& a : ReadPendingApprovals(CorvaneKeptApprovalsName()))
            RemovePendingApproval(CorvaneKeptApprovalsName(), a.authCode, a.sequence, ExchangeShareGroup());
        ResetAccountHistories();
    }
}

} // namespace
} // namespace vx::eft::testing
