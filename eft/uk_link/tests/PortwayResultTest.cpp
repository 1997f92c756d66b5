// The result record of the link service and the card terminal: both
// layouts, the amounts and labels, the verification texts, the outcome of
// each code, and records that are no result.
#include "eft/uk_link/tests/LinkTest.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/uk_link/UKLinkText.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;

// Feeds comma-separated answer records to the window's Portway_Result and checks what it leaves in
// the working record, the labels, the module's state and the calls, texts and message boxes the
// test window recorded. LinkResult builds a record from defaults that a test changes through
// chained setters, and Parse hands the finished line to the window. Much of the outcome lives in
// globals, so the tests that loop over rows put back what an earlier row may have changed. A test
// that expects a message box scripts its answer before the record is parsed.
vb::Currency Amount(double value) { return vb::Currency::FromDouble(value); }

// A record of the layout after a "T" request (with the gratuity field) or,
// with `dLayout`, after a "D" request.
struct LinkResult {
    // Left as they are, the defaults make a finished approval: code "0" with terminate "1" ends in
    // Complete with gblnSuccess set. A test therefore names just the fields that matter to it.
    std::string code = "0";
    std::string terminate = "1";
    std::string amount = "25.40";
    std::string cash = "0.00";
    std::string gratuity = "0.00";
    std::string scheme = "VISA";
    std::string referral;
    std::string message = "Approved";

    LinkResult& Code(std::string v) { code = std::move(v); return *this; }
    LinkResult& Terminate(std::string v) { terminate = std::move(v); return *this; }
    // Leaving out the third argument sets the gratuity back to "0.00", even if an earlier call in
    // the chain had changed it.
    LinkResult& Amounts(std::string a, std::string c, std::string g = "0.00") {
        amount = std::move(a);
        cash = std::move(c);
        gratuity = std::move(g);
        return *this;
    }
    LinkResult& Scheme(std::string v) { scheme = std::move(v); return *this; }
    LinkResult& Referral(std::string v) { referral = std::move(v); return *this; }
    LinkResult& Message(std::string v) { message = std::move(v); return *this; }

    std::string Line(bool dLayout = false) const {
        // After a "D" request the gratuity is left out together with its comma, so each later
        // field moves one place to the left: 18 fields become 17, and the card number is the fifth
        // instead of the sixth. Values are joined without quoting, so a comma inside one would
        // shift the fields after it.
        return code + "," + terminate + "," + amount + "," + cash + "," + (dLayout ? "" : gratuity + ",") +
               "4111111111111111,1228,,,20240501140309,M1,T1," + scheme + ",0,0007,A1B2," + referral + "," + message;
    }
};

class PortwayResultTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The base SetUp has just set this to 2, so the override has to come after it. Tests that
        // need another mode set it again themselves.
        gLocalSettings.gintProgramActivateValue = 6;
        window_->tcpState = 7;
        // The module's amount, the asked amount and the default record's amount are all 25.40 with
        // no cash-back, so an unchanged record agrees with what was requested.
        gcurrAmount = Amount(25.40);
        gcurrCash = Amount(0);
        gintTransactionKind = 1;
        // What the request of the sale asked.
        window_->mcurrAskedAmount = Amount(25.40);
        window_->mcurrAskedCashBack = Amount(0);
    }

    bool Parse(std::string record) {
        window_->m_strFileData = std::move(record);
        // The record travels through the window's own buffer, and one that is taken must leave
        // that buffer empty. For a record that is not taken, the buffer is not checked.
        const bool taken = window_->Portway_Result(window_->m_strFileData);
        if (taken) {
            EXPECT_EQ(window_->m_strFileData, "");
        }
        return taken;
    }
    std::string Label(int index) { return window_->lblinfo[index].Caption(); }
};

TEST_F(PortwayResultTest, BothLayoutsFillTheWorkingRecord) {
    for (const bool dLayout : {false, true}) {
        SCOPED_TRACE(dLayout ? "after D" : "after T");
        window_->mblnDRecord = dLayout;
        m_State = authorising;
        gblnSuccess = false;
        // The extra field at the end lies beyond the layout and must not reach Message, which is
        // still expected to be "Approved".
        EXPECT_TRUE(Parse(LinkResult().Line(dLayout) + ",ignored"));
        const OutRecord& out = WorkingOutRecord();
        // The two "0" values after the terminate flag are not the record's amounts; 25.40 and 0.00
        // are checked through labels 6 and 14 below.
        const std::vector<std::string> got = {out.Result, out.TerminateLoop, out.InvoiceErrorLine, out.InvoiceErrorField,
                                              out.Pan,    out.Expiry,        out.Issue,            out.Start,
                                              out.DateTime, out.Merchant,    out.TerminalID,       out.Scheme,
                                              out.FloorLimit, out.EFTSequence, out.AuthorisationCode, out.Referral,
                                              out.Message};
        EXPECT_EQ(got, (std::vector<std::string>{"0", "1", "0", "0", "4111111111111111", "1228", "", "",
                                                 "20240501140309", "M1", "T1", "VISA", "0", "0007", "A1B2", "",
                                                 "Approved"}));
        EXPECT_EQ(Label(6), "25.40");
        EXPECT_EQ(Label(14), "0.00");
        EXPECT_EQ(Label(5), "VISA");
        EXPECT_EQ(Label(7), "Approved");
        EXPECT_EQ(Label(8), " A1B2");
        EXPECT_EQ(Label(9), "");  // no referral number
        EXPECT_EQ(m_State, Complete);
        EXPECT_TRUE(gblnSuccess);
        EXPECT_FALSE(window_->tmrWait.Enabled());
        EXPECT_EQ(gintWaitTicks, 0);
        // The test window adds the number of the current state to the call, so 9 here is Complete.
        // The list grows over both passes, which is why the last entry is compared.
        EXPECT_EQ(window_->calls.back(), "Form_Resize 9");
        // Parsing stopped the timer; it is started again so that the second layout has to stop it
        // by itself.
        window_->tmrWait.Enabled(true);
    }
}

// Terminate "0" is what makes this a progress record: the same code "6" with terminate "1" moves
// the state on in OutcomeByCode. The wait ticks must keep the 7 given by the fixture's SetUp.
TEST_F(PortwayResultTest, AProgressRecordUpdatesTheLabelsButNotTheStateOrTheWait) {
    // The record carries the code A1B2, so a marker text in this label shows whether it was
    // written.
    window_->lblinfo[8].Caption("unchanged");
    EXPECT_TRUE(Parse(LinkResult().Code("6").Terminate("0").Message("Insert card").Line()));
    EXPECT_EQ(WorkingOutRecord().Result, "6");
    EXPECT_EQ(Label(7), "Insert card");
    EXPECT_EQ(Label(6), "25.40");
    EXPECT_EQ(Label(8), "unchanged");
    EXPECT_EQ(m_State, authorising);
    EXPECT_TRUE(window_->tmrWait.Enabled());
    EXPECT_EQ(gintWaitTicks, 7);
    EXPECT_TRUE(window_->calls.empty());
    EXPECT_TRUE(window_->sent.empty());
}

TEST_F(PortwayResultTest, OutcomeByCode) {
    // One answer and all its visible effects: mode goes into gintProgramActivateValue, taken is
    // the result of Parse, and status is the text expected in label 7.
    struct Row {
        const char* id;
        int mode;
        std::string code;
        std::string referral;
        int printer;
        bool preRecorded;
        bool taken;
        enmState state;
        bool success;
        std::vector<std::string> calls;
        std::vector<std::string> sent;
        std::vector<std::string> prompts;
        std::string status;
    };
    // Confirmations sent back begin with "1" and reversals with "2", followed by the record's A1B2
    // and 0007. The same code can end differently by mode: "7" in mode 6 cancels and reaches
    // Complete, while in mode 12 it is an error that leaves the state at authorising. Codes "3"
    // and "+1" are both refused, but just "+1" also sends a reversal, since it could be read as 1.
    const std::vector<Row> rows = {
        {"approved", 6, "1", "", OPOSPrinter, false, true, Complete, true, {"Form_Resize 9"}, {}, {}, "Approved"},
        {"referral", 6, "2", "0800 123", OPOSPrinter, false, true, Referral, false, {"Form_Resize 6"}, {}, {},
         "Approved"},
        {"authorised, no printer", 6, "6", "", NoPrinter, false, true, Finalising, false, {"Form_Resize 8"},
         {"1,A1B2,0007,.00"}, {}, "Approved"},
        {"authorised, pre-recorded", 12, "6", "", OPOSPrinter, true, true, Finalising, false,
         {"PrintRecordSlip", "Form_Resize 8"}, {"1,A1B2,0007,.00"}, {}, "Approved"},
        {"authorised, signature", 6, "6", "", OPOSPrinter, false, true, Signature, false,
         {"PrintHalfSignatureSlip", "Form_Resize 5"}, {}, {}, "Approved"},
        {"reversal", 6, "5", "", OPOSPrinter, false, true, Finalising, false,
         {"PrintHalfReversalSlip", "Form_Resize 8"}, {"2,A1B2,0007,.00"},
         {"The link service reversed this sale (code \"5\", text \"Approved\"). No card payment is taken."},
         "Approved"},
        {"reversal by the terminal", 12, "5", "", OPOSPrinter, false, true, Finalising, false,
         {"PrintHalfReversalSlip", "Form_Resize 8"}, {"2,A1B2,0007,.00"},
         {"The card terminal reversed this sale (code \"5\", text \"Approved\"). No card payment is taken."},
         "Approved"},
        {"other code", 6, "3", "", OPOSPrinter, false, true, Complete, false,
         {"PrintHalfReversalSlip", "Form_Resize 9"}, {}, {}, "Approved"},
        // Refused, and reversed in case the link took it for one.
        {"a code that only reads as an approval", 6, "+1", "", OPOSPrinter, false, true, Complete, false,
         {"PrintHalfReversalSlip", "Form_Resize 9"}, {"2,A1B2,0007,.00"},
         {"The link service's answer does not approve this sale: the result code \"+1\" is not an approval code "
          "(code \"+1\", text \"Approved\"). The approval has been reversed and no card payment is taken."},
         "Approved"},
        {"cancelled by the link", 6, "7", "", OPOSPrinter, false, false, Complete, false, {"Unload"}, {},
         {"Error: Approved"}, "Cancelled"},
        {"7 from the terminal is an error", 12, "7", "", OPOSPrinter, false, false, authorising, false, {"Unload"}, {},
         {"Error: Approved"}, ""},
        {"negative code", 5, "-10", "", OPOSPrinter, false, false, authorising, false, {"Unload"}, {},
         {"Error: Approved"}, ""},
        {"empty code", 6, "", "", OPOSPrinter, false, false, authorising, false, {"Unload"}, {},
         {"Error: Approved"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        gintActivePrinterType = row.printer;
        gflagPreRecorded = row.preRecorded;
        // The rows share one window and one set of globals, so each starts again from authorising
        // with the flags, the recorded calls and the sent texts cleared. Otherwise a reversal in
        // one row would carry over into the next.
        m_State = authorising;
        gblnSuccess = false;
        m_finished = false;
        gblnReversed = false;
        gblnReferralRequested = false;
        window_->mblnReversalSent = false;
        window_->calls.clear();
        window_->sent.clear();
        window_->lblinfo[7].Caption("");
        // Filled beforehand so that the check for an empty box in the row without a printer proves
        // that it was cleared.
        window_->txtIssue.Text("3");
        forms::transcript::Clear();
        // The answers must be queued before Parse, because the boxes come up while the record is
        // being handled.
        for (const std::string& prompt : row.prompts) Script({Answer(forms::vbOK, prompt)});

        EXPECT_EQ(Parse(LinkResult().Code(row.code).Referral(row.referral).Line()), row.taken);
        EXPECT_EQ(m_State, row.state);
        EXPECT_EQ(gblnSuccess, row.success);
        EXPECT_EQ(window_->calls, row.calls);
        EXPECT_EQ(window_->sent, row.sent);
        EXPECT_EQ(Prompts(), row.prompts);
        EXPECT_EQ(Label(7), row.status);
        // Refused records are the ones that unload the window, and m_finished must be set for
        // exactly those.
        EXPECT_EQ(m_finished, !row.taken);
        if (row.code == "2") {
            // The label shows the merchant and terminal numbers from the record, not the referral
            // number "0800 123".
            EXPECT_EQ(Label(9), "MID: M1  TID: T1");
            EXPECT_TRUE(gblnReferralRequested);
        }
        if (row.code == "6" && row.printer == NoPrinter) {
            EXPECT_EQ(window_->txtIssue.Text(), "");
        }
        if (row.code == "5") {
            EXPECT_TRUE(gblnReversed);
        }
    }
}

// The first record, code "5", sends a reversal; the second is the answer to it. Its code "0" would
// count as a successful sale elsewhere, but here it may only bring the state to Complete, with
// gblnSuccess still false.
TEST_F(PortwayResultTest, TheAnswerToAReversalLeavesTheLabelsAndPaysNothing) {
    Script({Answer(forms::vbOK, "reversed this sale")});
    EXPECT_TRUE(Parse(LinkResult().Code("5").Line()));
    // An assertion that stops the test, because without a reversal sent the next record would not
    // be an answer to one.
    ASSERT_EQ(window_->sent, (std::vector<std::string>{"2,A1B2,0007,.00"}));
    // Scheme and message differ from the first record, so labels 5 and 7 would show it if this
    // answer had overwritten them.
    EXPECT_TRUE(Parse(LinkResult().Code("0").Scheme("OTHER").Message("Reversed").Line()));
    EXPECT_EQ(Label(5), "VISA");
    EXPECT_EQ(Label(7), "Approved");
    EXPECT_EQ(Label(8), " A1B2");
    EXPECT_EQ(m_State, Complete);
    EXPECT_FALSE(gblnSuccess);
}

TEST_F(PortwayResultTest, AmountsAsTheModeShowsThem) {
    struct Row {
        const char* id;
        int mode;
        double requested;   // the module's amount when the answer comes
        int kind;
        const char* amount;
        const char* cash;
        const char* amountLabel;
        const char* cashLabel;
        double amountAfter;
        double cashAfter;
    };
    // In the cash-only row the record's amount of 15.00 ends up as cash: gcurrAmount becomes 0,
    // gcurrCash 15.00, and the labels read "0.00" and "15.00". The refund was requested as -7.50
    // but is stored as 7.50. With nothing requested, the answer's 3.00 is stored while label 6
    // keeps its old text. Fields that are no numbers count as 0.
    const Row rows[] = {
        {"link sale with cash-back", 6, 18.00, 5, "18.00", "4.00", "18.00", "4.00", 18.00, 4.00},
        {"terminal cash only", 12, 15.00, 4, "15.00", "0.00", "0.00", "15.00", 0, 15.00},
        {"terminal refund", 12, -7.50, 2, "7.50", "", "7.50", "0.00", 7.50, 0},
        {"terminal, nothing requested", 12, 0, 1, "3.00", "", "unchanged", "0.00", 3.00, 0},
        {"amount fields that are no numbers", 6, 10.00, 1, "abc", "x1", "0.00", "0.00", 0, 0},
    };
    // The log has to exist before the rows run, as LogText gives an empty string without one and
    // the searches after the loop would fail.
    EnableLog();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        gcurrAmount = Amount(row.requested);
        gintTransactionKind = static_cast<std::int16_t>(row.kind);
        window_->lblinfo[6].Caption("unchanged");
        // Terminate "0" keeps the record from ending the exchange, so each row exercises the
        // amounts alone.
        EXPECT_TRUE(Parse(LinkResult().Terminate("0").Amounts(row.amount, row.cash, "2.50").Line()));
        EXPECT_EQ(Label(6), row.amountLabel);
        EXPECT_EQ(Label(14), row.cashLabel);
        EXPECT_EQ(window_->txtCityPin.Text(), "2.50");
        EXPECT_EQ(window_->mstrGratuity, "2.50");
        EXPECT_EQ(gcurrAmount, Amount(row.amountAfter));
        // The window keeps its own pair of amounts, which must follow the module's pair in every
        // row.
        EXPECT_EQ(window_->windowAmount, Amount(row.amountAfter));
        EXPECT_EQ(gcurrCash, Amount(row.cashAfter));
        EXPECT_EQ(window_->windowCash, Amount(row.cashAfter));
    }
    EXPECT_NE(LogText().find("the amount field \"abc\" is no number and reads as 0"), std::string::npos);
    EXPECT_NE(LogText().find("the cash-back field \"x1\" is no number and reads as 0"), std::string::npos);
}

TEST_F(PortwayResultTest, AnEmptyCashBackAfterADRequestReadsAsZero) {
    EnableLog();
    window_->mblnDRecord = true;
    // Starts at 9 so that the 0 expected below can only come from the empty field. The record
    // reads "0,0,25.40,,4111111111111111" and so on: the field stays in its place although nothing
    // is in it.
    gcurrCash = Amount(9);
    EXPECT_TRUE(Parse(LinkResult().Terminate("0").Amounts("25.40", "").Line(true)));
    EXPECT_EQ(gcurrCash, Amount(0));
    EXPECT_EQ(Label(14), "0.00");
    EXPECT_NE(LogText().find("the cash-back field is empty and reads as 0"), std::string::npos);
}

TEST_F(PortwayResultTest, VerificationResultsWhileAuthorising) {
    struct Row {
        const char* id;
        const char* code;
        const char* avs;
        const char* cv2;
        std::string prompt;
        std::string message;
    };
    // The first and last rows have the same code, so the flags alone decide whether texts are
    // appended; AVS "True" is enough even with CV2 "False". Code "6" has no further digits, so the
    // neglect text is shown and the message stays as received.
    const Row rows[] = {
        {"codes appended to the message", "61240", "True", "False",
         "Approved CV2 Not checked  PostCode Partial match  House Number  Not matched ",
         "Approved CV2 Not checked  PostCode Partial match  House Number  Not matched "},
        {"a code alone: neglected", "6", "False", "True", kVerificationNeglected, "Approved"},
        {"no check asked: nothing", "61240", "False", "False", "", "Approved"},
    };
    gLocalSettings.gintProgramActivateValue = 5;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // These records carry terminate "1" and may move the state on, while the checks are meant
        // for a window that is still authorising.
        m_State = authorising;
        gstrAVSValue = row.avs;
        gstrCV2Value = row.cv2;
        // Prompts returns every box shown so far, so an earlier row's box would spoil the exact
        // comparison below.
        forms::transcript::Clear();
        if (!row.prompt.empty()) Script({Answer(forms::vbOK, row.prompt)});
        EXPECT_TRUE(Parse(LinkResult().Code(row.code).Line()));
        EXPECT_EQ(Prompts(), row.prompt.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.prompt});
        EXPECT_EQ(WorkingOutRecord().Message, row.message);
    }
}

// With no comma there are no fields to read, so the text itself is shown, without the "Error: "
// put before the message of a refused record. The window unloads, but the state stays at
// authorising and no success is recorded.
TEST_F(PortwayResultTest, ATextWithoutACommaIsShownAndClosesTheWindow) {
    m_finished = false;
    Script({Answer(forms::vbOK, "BUSY")});
    window_->m_strFileData = "BUSY";
    EXPECT_FALSE(window_->Portway_Result(window_->m_strFileData));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"BUSY"}));
    EXPECT_TRUE(window_->unloaded);
    EXPECT_EQ(m_State, authorising);
    EXPECT_FALSE(gblnSuccess);
}

} // namespace
} // namespace vx::eft::testing
