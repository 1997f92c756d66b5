// frmSpainPopupResultTest.cpp - the end of a plug-in transaction on the
// Spanish popup, fired by the recording control on the UI thread: the
// property dump, the approval by completion code, the currency-conversion
// offer and its refusal, failures; the swipe countdown of tmrWait on virtual
// time; and the printing of the plug-in's receipt texts, read back from the
// printer spools.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/spain/SpainKeptApprovals.h"
#include "eft/spain/tests/SpainPopupTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"

namespace vx::eft::testing {
namespace {

using Names = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

// Plays the recording plug-in's answers, clock ticks and operator clicks against the popup, then
// reads the outcome from its controls, the shared globals, the log and the printer spool. Three
// fixtures divide the work: one completes transactions, one runs the countdown, and one calls
// PrintTickets directly. The tests assign m_State themselves and then call Form_Resize to bring
// the controls into line with it. Plug-in values and spool records build up within a test, so a
// second step has to clear them, count from a baseline or expect the running total.
constexpr const char* kReceiptPrinter = "Receipt1";

// Every test starts from a popup shown in the authorising state with a typed card, an amount of 30
// and an OPOS printer, so that one call of Answer plays the end of the transaction.
class frmSpainPopupResultTest : public SpainPopupTest {
protected:
    void SetUp() override {
        SpainPopupTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this check is what
        // stops the popup being used half prepared.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kReceiptPrinter));
        gstrActivePrinterName = kReceiptPrinter;
        gCardAuth.PrinterType = OPOSPrinter;
        ASSERT_TRUE(Popup().SetOPOSProperties());
        gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
        Popup().mcurAmount = Money(30);
        Popup().txtPAN.Text("4512345678901234");
        Popup().txtExpiry.Text("1228");
        Popup().Show();
        // The state is assigned after Show, and Form_Resize then lays the form out for it; the
        // tests of the redraw rely on the authorising frame being the one on view.
        m_State = authorising;
        Popup().Form_Resize();
        // Emptied last, so that Calls() in a test lists only what the completion itself caused.
        Plugin().log.clear();
    }
    void TearDown() override {
        Popup().ResetPrinter();
        SpainPopupTest::TearDown();
    }
    // Values are merged into those the plug-in already holds and then completion is fired. A name
    // left out keeps its value from an earlier Answer, so a tag that should be absent must be
    // erased first.
    void Answer(const Values& values) {
        for (const auto& [name, value] : values) Plugin().values[name] = vb::Variant(value);
        Plugin().Complete();
    }
    // A manual purchase of 30.00, with AmountPaid counted in hundredths ("3000"). ApprovalType is
    // not among the values; the completion-code test adds it for each row.
    static Values Purchase(const char* code) {
        return {{"TransactionType", "TRANS_TYPE_PURCHASE"}, {"CompletionCode", code},
                {"CompletionDescription", "APROBADA"},      {"AmountPaid", "3000"},
                {"ApprovalCode", "A1B2C3"},                 {"EPSReferenceNumber", "000318"},
                {"PosID", "00000003"},                      {"StoreID", "0000000042"},
                {"ReadingType", "READ_TYPE_MANUAL"},        {"Ticket", "TICKET\r\n"},
                {"Voucher", "VOUCHER\r\n"},                 {"CardNumber", "4512345678901234"},
                {"CardExpiration", "1228"}};
    }
    // The rate's first digit is its number of decimals: "3000001234" is 3 followed by 000001234,
    // shown as "000001,234". The customer's amount is in hundredths, so "98765" becomes 987,65.
    // insert would not replace a key that Purchase had set, but none of these five is among them.
    static Values Conversion() {
        Values v = Purchase("000");
        v.insert({{"ConversionRate", "3000001234"}, {"AmountCustomer", "98765"}, {"CustomerCurrencyNumeCode", "826"},
                  {"CustomerCurrencyAlfaCode", "GBP"}, {"CustomerCurrencySymbol", "\xA3"}});
        return v;
    }
    // The receipt texts that reached the OPOS printer, in order.
    static Names Printed() {
        Names texts;
        for (const opos::SpoolRecord& r : opos::ReadSpool(kReceiptPrinter)) {
            // Blank lines fed after a receipt are text records too, with or without a leading
            // space, and are dropped here so that only the ticket and voucher texts are compared.
            if (r.op == "text" && r.Text("data") != " \r\n" && r.Text("data") != "\r\n") texts.push_back(r.Text("data"));
        }
        return texts;
    }
    // One operator action, served as the message loop serves it.
    static void Act(const std::function<void()>& action) {
        action();
        // Messages the action has posted are handled here, before the expectations that follow
        // look at the form.
        forms::DoEvents();
    }
    // The whole line must be equal, not just contained: "CardNumber  =  " is found only when
    // nothing follows the two blanks.
    bool Logged(const std::string& line) {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Day, month and year without separators, so 5 March 2024 gives "05032024". The DCC record,
    // the kept approval's sequence and the reject report's OriginalDate are all compared with it.
    static std::string Today() { return vb::Format(vb::Variant(vb::Today()), "ddmmyyyy"); }
};

TEST_F(frmSpainPopupResultTest, OrdinaryApprovalPrintsShowsAndFillsTheRecord) {
    Answer(Purchase("000"));
    frmSpainPopup& p = Popup();
    EXPECT_EQ(m_State, Finalising);
    EXPECT_TRUE(m_DidItWork);
    EXPECT_EQ(p.cmdok.Caption(), "&Close");
    EXPECT_TRUE(p.fraFinalising.Visible());
    EXPECT_EQ(Printed(), (Names{"TICKET\r\n", "VOUCHER\r\n"}));
    EXPECT_EQ(p.lblAmount.Caption(), "30,00");
    // The caption is the code, two blanks and the plug-in's description.
    EXPECT_EQ(p.lblCompletionCodeDesc.Caption(), "000  APROBADA");
    EXPECT_EQ(p.lblApprovalCode.Caption(), "A1B2C3");
    const clsDCCRecord& r = *gobjDCCRecord;
    EXPECT_EQ(r.Amount, "3000");
    EXPECT_EQ(r.TxnDate, Today());
    EXPECT_EQ(r.Field1, "4512345678901234");
    EXPECT_EQ(r.Field2, "1228");
    // Without conversion tags the record holds "0" in the currency code and the rate, not an empty
    // text.
    EXPECT_EQ(r.CustCurrNumericCode, "0");
    EXPECT_EQ(r.ConversionRate, "0");
    EXPECT_EQ(r.EPSReferenceNumber, "000318");
    EXPECT_EQ(Plugin().Calls(), Names{"EndTransaction"});
    // The plug-in's EPS reference is what the working record keeps as its EFT sequence.
    EXPECT_EQ(WorkingOutRecord().EFTSequence, "000318");
    EXPECT_EQ(WorkingOutRecord().TerminateLoop, "1");
    for (const char* card : {"CardNumber", "CardExpiration", "MagStrip1", "MagStrip2", "PINBlock"})
        EXPECT_TRUE(Logged(std::string(card) + "  =  ")) << card << " is named without its value";
    EXPECT_TRUE(Logged("AmountPaid  =  3000"));
    EXPECT_TRUE(Logged("AutoCommit  =  False"));
    // Searches inside each line, so the card number is caught wherever it might be embedded, not
    // only in the dump's own CardNumber line.
    for (const std::string& line : LogLines()) EXPECT_EQ(line.find("4512345678901234"), std::string::npos) << line;
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

// The host approves with "000" and "020" (on line), the plug-in itself with
// "500" (off line); any other answer, a host's "500" or "200" among them, is
// a refusal the cashier is told of in a box naming its code.
TEST_F(frmSpainPopupResultTest, CompletionCodesOutsideTheApprovalListAreRefusals) {
    // Code and approval type are judged together: "500" passes only as OFF_LINE and "000" only as
    // ON_LINE. The row " 00" shows that a blank does not stand in for a zero.
    const struct {
        const char* code;
        const char* approvalType;
        bool approved;
    } rows[] = {{"000", "ON_LINE", true},   {"020", "ON_LINE", true},  {"500", "OFF_LINE", true},
                {"500", "ON_LINE", false},  {"200", "ON_LINE", false}, {"190", "ON_LINE", false},
                {"001", "ON_LINE", false},  {" 00", "ON_LINE", false}, {"000", "OFF_LINE", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.code) + " " + row.approvalType);
        forms::transcript::Clear();
        if (!row.approved) Script({forms::step::Answer(forms::vbOK, std::string("code \"") + row.code + "\"")});
        m_State = authorising;
        // Preset to the opposite of the expected result, so a completion that leaves the flag
        // untouched fails the row.
        m_DidItWork = !row.approved;
        // A new record for each row; otherwise the "000318" of an approved row would still be
        // there when a refusal is expected to leave the reference empty.
        gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
        const std::string kept = SpainApprovalsName();
        // Kept approvals outlast a completion, so those of the previous row are removed to let the
        // count below be exactly one or none.
        for (const PendingApproval& a : ReadPendingApprovals(kept)) RemovePendingApproval(kept, a.authCode, a.sequence, "");
        // Reading the spool does not empty it. The row is therefore measured from this count: an
        // approval adds two texts, ticket and voucher, and a refusal adds none.
        const std::size_t printed = Printed().size();
        Plugin().log.clear();
        Values v = Purchase(row.code);
        v["CompletionDescription"] = "DESCRIPCION";
        v["ApprovalType"] = row.approvalType;
        Answer(v);
        EXPECT_EQ(m_DidItWork, row.approved);
        EXPECT_EQ(Prompts().size(), row.approved ? 0u : 1u) << "a refusal is shown in a box";
        EXPECT_EQ(m_State, Finalising);
        EXPECT_EQ(Popup().lblCompletionCodeDesc.Caption(), std::string(row.code) + "  DESCRIPCION");
        EXPECT_EQ(Printed().size(), printed + (row.approved ? 2 : 0));
        EXPECT_EQ(Plugin().Calls(), Names{"EndTransaction"}) << "ended whatever the code";
        EXPECT_EQ(gobjDCCRecord->EPSReferenceNumber, row.approved ? "000318" : "");
        EXPECT_EQ(WorkingOutRecord().TerminateLoop, "1") << "saved whatever the code";
        // Only an approval is kept for a void at the next start.
        const std::vector<PendingApproval> approvals = ReadPendingApprovals(kept);
        // An ASSERT rather than an EXPECT, because front() on an empty vector would be undefined
        // behaviour.
        ASSERT_EQ(approvals.size(), row.approved ? 1u : 0u);
        if (row.approved) {
            EXPECT_EQ(approvals.front().authCode, "A1B2C3");
            // Sixteen digits become twelve X and the last four digits.
            EXPECT_EQ(approvals.front().maskedCard, "XXXXXXXXXXXX1234");
            // The sequence joins EPS reference, store, POS and date with slashes, in that order.
            EXPECT_EQ(approvals.front().sequence, "000318/0000000042/00000003/" + Today());
        }
    }
}

// The plug-in's CardNumber stays 4512345678901234 in every row, yet the second row expects 0006
// and the third no digits at all: the mask comes from what the popup itself read, not from the
// plug-in's answer.
TEST_F(frmSpainPopupResultTest, KeptApprovalNamesTheCardMaskedWhateverWasRead) {
    const struct {
        const char* id;
        const char* track1;
        const char* track2;
        const char* masked;
    } rows[] = {
        {"both-tracks", "B4512345678901234^PEREZ/ANA^2812101", "4512345678901234=2812101", "XXXXXXXXXXXX1234"},
        {"track-2-only", "", "4929000000000006=2812101", "XXXXXXXXXXXX0006"},
        // No card at all: a mask that matches no tender line without a card.
        {"no-card", "", "", "XXXXXXXXXXXXXXXX"},
    };
    frmSpainPopup& p = Popup();
    const std::string kept = SpainApprovalsName();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        for (const PendingApproval& a : ReadPendingApprovals(kept)) RemovePendingApproval(kept, a.authCode, a.sequence, "");
        m_State = authorising;
        gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
        // SetUp typed a card number here; it is emptied so that only the tracks can supply one.
        p.txtPAN.Text("");
        p.txtRawTrack1.Text(row.track1);
        p.txtRawTrack2.Text(row.track2);
        Values v = Purchase("000");
        v["ReadingType"] = "READ_TYPE_ELECTRONIC";
        Answer(v);
        const std::vector<PendingApproval> approvals = ReadPendingApprovals(kept);
        ASSERT_EQ(approvals.size(), 1u);
        EXPECT_EQ(approvals.front().maskedCard, row.masked);
    }
}

TEST_F(frmSpainPopupResultTest, CurrencyConversionIsOfferedAndAcceptedWithOk) {
    Answer(Conversion());
    frmSpainPopup& p = Popup();
    // The conversion tags make the difference: the same "000" approval without them goes straight
    // to Finalising.
    EXPECT_EQ(m_State, Dcc);
    // The purchase already counts as approved while the customer is still choosing the currency.
    EXPECT_TRUE(m_DidItWork);
    EXPECT_EQ(Printed(), Names{}) << "printed only when the customer accepts";
    EXPECT_EQ(p.cmdok.Caption(), "&Yes");
    EXPECT_EQ(p.cmdCancel.Caption(), "&No");
    EXPECT_TRUE(p.lblQuestion.Visible());
    EXPECT_EQ(p.lblConversionRate.Caption(), "000001,234");
    // The literal is split because a hex escape takes every hex digit after it; written as one,
    // the 987 would be read as part of \xA3.
    EXPECT_EQ(p.lblCustCurrAmount.Caption(), "\xA3" "987,65");
    EXPECT_EQ(p.lblCustCurrAlphaNumCode.Caption(), "GBP");
    EXPECT_EQ(gobjDCCRecord->ConversionRate, "000001,234");
    EXPECT_EQ(gobjDCCRecord->CustCurrNumericCode, "826");

    // The first OK accepts the conversion, prints, and turns the same button into Close; the
    // second OK only closes the form.
    Act([&] { forms::act::Click(p.cmdok); });
    EXPECT_EQ(Printed(), (Names{"TICKET\r\n", "VOUCHER\r\n"}));
    EXPECT_EQ(m_State, postdcc);
    EXPECT_EQ(p.cmdok.Caption(), "&Close");
    EXPECT_FALSE(p.cmdCancel.Enabled());
    EXPECT_TRUE(p.lblQuestion.Visible());
    Act([&] { forms::act::Click(p.cmdok); });
    EXPECT_FALSE(p.Visible());
    EXPECT_TRUE(gblnTransactionDone);
    EXPECT_EQ(Printed().size(), 2u) << "printed once";
}

// A refusal starts a second plug-in transaction, a reject report that points back to the purchase
// by amount, reference and date. The popup returns to authorising and waits for another
// completion, which is why this test answers twice.
TEST_F(frmSpainPopupResultTest, RefusedConversionReportsTheRejectAndPrintsItsReceipts) {
    Answer(Conversion());
    frmSpainPopup& p = Popup();
    Plugin().log.clear();
    Act([&] { forms::act::PressKey("Esc"); });   // the form's cancel button: "&No"
    EXPECT_EQ(vb::CStr(Plugin().Written("TransactionType")), "TRANS_TYPE_REPORT_REJECT");
    EXPECT_EQ(vb::CStr(Plugin().Written("OriginalAmount")), "3000");
    EXPECT_EQ(vb::CStr(Plugin().Written("OriginalEPSReferenceNumber")), "000318");
    EXPECT_EQ(vb::CStr(Plugin().Written("OriginalDate")), Today());
    EXPECT_EQ(m_State, authorising);

    // The report is answered without conversion tags.
    for (const char* gone : {"ConversionRate", "AmountCustomer", "CustomerCurrencyNumeCode",
                             "CustomerCurrencyAlfaCode", "CustomerCurrencySymbol"})
        Plugin().values.erase(gone);
    // Only the changed values are given. AmountPaid, the completion code and the rest remain from
    // the first answer, so the amount is still 3000 afterwards.
    Answer({{"TransactionType", "TRANS_TYPE_REPORT_REJECT"}, {"OriginalApprovalCode", "A1B2C3"},
            {"OriginalPosID", "00000003"}, {"OriginalStoreID", "0000000042"}, {"Ticket", "PLAIN TICKET\r\n"},
            {"Voucher", "PLAIN VOUCHER\r\n"}});
    EXPECT_EQ(m_State, Finalising);
    EXPECT_TRUE(m_DidItWork);
    // The first answer's ticket and voucher never reach the printer; only the texts of the report
    // do.
    EXPECT_EQ(Printed(), (Names{"PLAIN TICKET\r\n", "PLAIN VOUCHER\r\n"}));
    // The record held the rate "000001,234" while the offer was open, so "0" proves that the
    // second completion overwrote it.
    EXPECT_EQ(gobjDCCRecord->ConversionRate, "0");
    EXPECT_EQ(gobjDCCRecord->CustCurrNumericCode, "0");
    EXPECT_EQ(gobjDCCRecord->Amount, "3000");
    EXPECT_EQ(p.lblAmount.Caption(), "30,00");
    // Escape does nothing once the result is shown.
    Act([&] { forms::act::PressKey("Esc"); });
    EXPECT_EQ(m_State, Finalising);
}

TEST_F(frmSpainPopupResultTest, FailuresOfTheTransactionAndOfItsEnd) {
    // The dump's last read refuses: ResultCode holds that refusal.
    Plugin().readAnswers["TransactionType"] = "RQST_FAILURE";
    Script({forms::step::Answer(forms::vbOK, "The Credit Card Transaction Could Not Be Completed Successfully.\r\n"
                                             "Please check Credit Card Information Provided")});
    Answer(Purchase("000"));
    EXPECT_EQ(Popup().lblCompletionCodeDesc.Caption(),
              "ERROR Detected. Some Information Provided might be invalid.  Please Click Close, revalidate and "
              "ReTender.");
    EXPECT_FALSE(m_DidItWork);
    EXPECT_EQ(m_State, Finalising);
    // The answer carries "000" and both receipt texts, but the refused read outweighs the code and
    // nothing is printed.
    EXPECT_EQ(Printed(), Names{});

    // EndTransaction refused: the message, and the layout is not redrawn.
    Plugin().readAnswers.clear();
    Plugin().callAnswers["EndTransaction"] = "RQST_FAILURE";
    m_State = authorising;
    // Brings the authorising frame back after the first step ended in Finalising; without it the
    // check that the layout is not redrawn would mean nothing.
    Popup().Form_Resize();
    Script({forms::step::Answer(forms::vbOK, "Unable to End the Transaction Successfully")});
    Answer(Purchase("000"));
    EXPECT_EQ(m_State, Finalising);
    EXPECT_TRUE(Popup().fraAuthorising.Visible()) << "not redrawn";

    // A read that raises inside the dump: the error box, nothing more.
    Plugin().callAnswers.clear();
    Plugin().raiseOnRead.insert("AmountPaid");
    m_State = authorising;
    Plugin().log.clear();
    Script({forms::step::Answer(forms::vbOK)});
    Answer(Purchase("000"));
    // The error leaves the handler before the state changes and before EndTransaction is called,
    // so the popup still stands in authorising.
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(Plugin().Calls(), Names{});
    EXPECT_TRUE(Logged("######-------------------Error occurred in TransactionComplete Event--------------------######"));
}

// Starts a 90-second countdown in Swipe with a zero counter. The counter is a global, so it is
// reset here rather than trusted to be zero.
class frmSpainPopupCountdownTest : public SpainPopupTest {
protected:
    void SetUp() override {
        SpainPopupTest::SetUp();
        if (HasFatalFailure()) return;
        gCardAuth.TimeOut = 90;
        gintTimeElapsed = 0;
        Popup().Show();
        m_State = Swipe;
        Popup().Form_Resize();
    }
    // One second of virtual time, in which tmrWait fires once: 95 ticks leave gintTimeElapsed at
    // 95.
    void Tick() { forms::act::Wait(1000); }
};

TEST_F(frmSpainPopupCountdownTest, CountsDownThenHandsOverToOkEachSecond) {
    frmSpainPopup& p = Popup();
    for (int i = 0; i < 20; ++i) Tick();
    // 20 of 90 seconds is 22.2 percent, shown as 22.
    EXPECT_EQ(p.prbProgress.Value(), 22);
    // 90 - 20 leaves 70 seconds, which is 1 minute 10. The parts are not padded with zeros, so the
    // end of the countdown reads 0:0.
    EXPECT_EQ(p.lblTimeLeft.Caption(), "Time Left: 1:10Minute(s)");
    for (int i = 20; i < 90; ++i) Tick();
    EXPECT_EQ(p.prbProgress.Value(), 100);
    EXPECT_EQ(p.lblTimeLeft.Caption(), "Time Left: 0:0Minute(s)");
    // Past the limit the counter goes on, while the bar and the label stay as they were at 90 as
    // long as no track has been read.
    for (int i = 90; i < 95; ++i) Tick();
    EXPECT_EQ(gintTimeElapsed, 95);
    EXPECT_EQ(m_State, Swipe) << "OK in Swipe waits on for a card";
    EXPECT_EQ(p.prbProgress.Value(), 100);
    EXPECT_EQ(p.lblTimeLeft.Caption(), "Time Left: 0:0Minute(s)");
    EXPECT_TRUE(p.tmrWait.Enabled());

    // A track present at expiry: the bar at 100 and the label updated.
    p.txtRawTrack2.Text("4512345678901234=2812101");
    Tick();
    // The 96th tick leaves 90 - 96 = -6 seconds. The minutes are rounded down to -1 and the
    // seconds are the remainder 54, since -60 + 54 = -6.
    EXPECT_EQ(p.lblTimeLeft.Caption(), "Time Left: -1:54Minute(s)");

    // Outside Swipe the timer does not run.
    m_State = Manual;
    p.Form_Resize();
    EXPECT_FALSE(p.tmrWait.Enabled());
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(frmSpainPopupCountdownTest, NoTimeOutNeitherDividesNorExpiresAndTheCounterStops) {
    // Zero means no limit: the percentage would divide by it, so the bar stays at 0 and the wait
    // does not expire.
    gCardAuth.TimeOut = 0;
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Popup().prbProgress.Value(), 0);
    EXPECT_EQ(m_State, Swipe);
    // The largest value of a 16-bit integer; one more second would overflow it.
    gintTimeElapsed = 32767;
    Tick();
    EXPECT_EQ(gintTimeElapsed, 32767) << "held at its limit, not wrapped";
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

// Calls PrintTickets without any transaction and compares complete spool records, feeds and cuts
// included, where the other fixture filters the blank lines out.
class frmSpainPopupPrintTest : public SpainPopupTest {
protected:
    static void Act(const std::function<void()>& action) {
        action();
        forms::DoEvents();
    }
    void SetUp() override {
        SpainPopupTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kReceiptPrinter));
        opos::SetPrinterAnswers(kReceiptPrinter, {opos::OPOS_SUCCESS, 3, true});
        gstrActivePrinterName = kReceiptPrinter;
        gCardAuth.PrinterType = OPOSPrinter;
        // Appears in the spool as two " \r\n" records after each text.
        gCardAuth.PrinterAdvanceLines = 2;
        ASSERT_TRUE(Popup().SetOPOSProperties());
    }
    void TearDown() override {
        Popup().ResetPrinter();
        // Puts the printer's default answers back, so that the ones chosen in SetUp do not reach a
        // later test using the same device name.
        opos::SetPrinterAnswers(kReceiptPrinter, {});
        SpainPopupTest::TearDown();
    }
    // The spool's text and cut records, as "text:<data>" and "cut:<percent>".
    static Names Records(const std::string& printer) {
        Names out;
        for (const opos::SpoolRecord& r : opos::ReadSpool(printer)) {
            if (r.op == "text") out.push_back("text:" + r.Text("data"));
            // Other kinds of record are passed over, so the exact comparisons depend on texts and
            // cuts alone.
            if (r.op == "cut") out.push_back("cut:" + std::to_string(r.Number("percentage")));
        }
        return out;
    }
};

TEST_F(frmSpainPopupPrintTest, EachTextIsFedAndCutOnTheOposPrinter) {
    frmSpainPopup& p = Popup();
    p.mstrTicket = "T";
    p.mstrVoucher = "V";
    EXPECT_TRUE(p.PrintTickets());
    // Two lines with a blank match PrinterAdvanceLines, three empty ones match the 3 given to
    // SetPrinterAnswers, and a full cut ends the receipt.
    const Names tail = {"text: \r\n", "text: \r\n", "text:\r\n", "text:\r\n", "text:\r\n", "cut:100"};
    Names expected = {"text:T"};
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.push_back("text:V");
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Records(kReceiptPrinter), expected);
    // A successful print moves the texts: the current ones are emptied and the last ones take them
    // over for the reprint button.
    EXPECT_EQ(p.mstrTicket, "");
    EXPECT_EQ(p.mstrLastTicket, "T");
    EXPECT_EQ(p.mstrLastVoucher, "V");

    // Reprint, twice: the same two texts twice.
    p.Show();
    m_State = Finalising;
    p.Form_Resize();
    Act([&] { forms::act::Click(p.cmdReprint); });
    Act([&] { forms::act::Click(p.cmdReprint); });
    // The spool still holds the first print, so after two reprints it contains three runs of 14
    // records, 42 in all.
    Names twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(Records(kReceiptPrinter), twice);

    // An empty voucher: the ticket alone, and the last voucher emptied.
    p.mstrTicket = "T2";
    p.mstrVoucher = "";
    EXPECT_TRUE(p.PrintTickets());
    // One text, five feeds and one cut make 7 records; the empty voucher adds none, not even a
    // cut.
    EXPECT_EQ(Records(kReceiptPrinter).size(), twice.size() + 7);
    // The last voucher is overwritten even by an empty one, so "V" is no longer kept beside the
    // new ticket "T2".
    EXPECT_EQ(p.mstrLastVoucher, "");
}

TEST_F(frmSpainPopupPrintTest, ReceiptOptionOffPrintsNothingAndKeepsTheTexts) {
    frmSpainPopup& p = Popup();
    // The option is held as text, not as a Boolean. When it is off, PrintTickets returns False and
    // shows no box.
    gstrPCRValue = "False";
    p.mstrTicket = "T";
    p.mstrVoucher = "V";
    p.mstrLastTicket = "OLD";
    EXPECT_FALSE(p.PrintTickets());
    EXPECT_EQ(Records(kReceiptPrinter), Names{});
    EXPECT_EQ(p.mstrTicket, "T");
    EXPECT_EQ(p.mstrLastTicket, "OLD");

    // A refused print keeps the texts too, after the error box.
    gstrPCRValue = "True";
    opos::SetPrinterFault(kReceiptPrinter, opos::PrinterFault::PrintFailure);
    Script({forms::step::Answer(forms::vbOK)});
    EXPECT_FALSE(p.PrintTickets());
    // Lifted before the serial step, so that the empty spool there is not the work of the fault.
    opos::SetPrinterFault(kReceiptPrinter, opos::PrinterFault::None);
    EXPECT_EQ(p.mstrTicket, "T");
    EXPECT_EQ(p.mstrLastTicket, "OLD");

    // A serial printer gets nothing; the texts move to the last receipt.
    gCardAuth.PrinterType = SerialPort;
    // Counts as success although nothing is printed, which is why the texts move on here but not
    // after the two False results above.
    EXPECT_TRUE(p.PrintTickets());
    EXPECT_EQ(p.mstrLastTicket, "T");
    EXPECT_EQ(Records(kReceiptPrinter), Names{});
}

// The text goes to the Windows printer as a whole, line break included, so the blank is expected
// before L1 and is not asserted before L2.
TEST_F(frmSpainPopupPrintTest, WindowsPrinterGetsOneBlankAndTheWholeText) {
    frmSpainPopup& p = Popup();
    gCardAuth.PrinterType = DefaultPrinter;
    p.mstrTicket = "L1\r\nL2";
    p.mstrVoucher = "";
    EXPECT_TRUE(p.PrintTickets());
    const std::string paper = opos::PaperText(opos::Printer().DeviceName());
    EXPECT_NE(paper.find(" L1"), std::string::npos) << paper;
    EXPECT_NE(paper.find("L2"), std::string::npos) << paper;
    // The OPOS printer is still set up by the fixture; its empty spool shows that PrinterType
    // alone chooses the device.
    EXPECT_EQ(Records(kReceiptPrinter), Names{});
}

} // namespace
} // namespace vx::eft::testing
