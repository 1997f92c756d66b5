// The transaction-server result record: fields, flags, labels, the
// verification texts, the outcome of each code, and records that are no
// result at all.
#include "eft/uk_link/tests/LinkTest.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "platform/forms/MsgBox.h"

namespace vx::eft::testing {
namespace {

using TesselResultTest = LinkTest;
using forms::step::Answer;

// Builds a result line of 18 fields. The defaults form a final approval: code 0 with the terminate
// field at 1. Each setter returns the same object, so a test can name just the fields it changes
// and end with Line(), which returns a string of its own and may therefore be called on a
// temporary.
struct Result {
    std::string code = "0";
    std::string terminate = "1";
    std::string referral;
    std::string message = "APPROVED";
    std::string chip;

    Result& Code(std::string v) { code = std::move(v); return *this; }
    Result& Terminate(std::string v) { terminate = std::move(v); return *this; }
    Result& Referral(std::string v) { referral = std::move(v); return *this; }
    Result& Message(std::string v) { message = std::move(v); return *this; }
    Result& Chip(std::string v) { chip = std::move(v); return *this; }

    // Code and terminate are fields 1 and 2; referral, message and chip data are 16, 17 and 18.
    // The values between are fixed, which is why the tests expect M123, T456, sequence 42 and
    // AUTH1 throughout.
    std::string Line() const {
        return code + "," + terminate + ",3,4,4111111111111111,1227,1,0125,20261215131500,M123,T456,VISA,50.00,42,AUTH1," +
               referral + "," + message + "," + chip;
    }
};

TEST_F(TesselResultTest, EighteenFieldsGoToTheWorkingRecord) {
    // A nineteenth field is ignored, and the semicolon in the chip data does not split it.
    std::string data = Result().Chip("X;data").Line() + ",ignored";
    EXPECT_TRUE(window_->Tessel_Result(data));
    // Tessel_Result empties the caller's string, so the caller cannot use the record again after
    // the call.
    EXPECT_EQ(data, "");
    const OutRecord& out = WorkingOutRecord();
    // Listed in the order of the record, so that two swapped fields show up as a difference.
    const std::vector<std::string> got = {out.Result,     out.TerminateLoop, out.InvoiceErrorLine, out.InvoiceErrorField,
                                          out.Pan,        out.Expiry,        out.Issue,            out.Start,
                                          out.DateTime,   out.Merchant,      out.TerminalID,       out.Scheme,
                                          out.FloorLimit, out.EFTSequence,   out.AuthorisationCode, out.Referral,
                                          out.Message,    window_->mstrICCData};
    EXPECT_EQ(got, (std::vector<std::string>{"0", "1", "3", "4", "4111111111111111", "1227", "1", "0125",
                                             "20261215131500", "M123", "T456", "VISA", "50.00", "42", "AUTH1", "",
                                             "APPROVED", "X;data"}));
}

TEST_F(TesselResultTest, AShortRecordLeavesTheMissingFieldsEmpty) {
    // The old message has to go: a field the record does not reach is emptied, not left from the
    // record before.
    WorkingOutRecord().Message = "old";
    std::string data = "0,0,,";
    EXPECT_TRUE(window_->Tessel_Result(data));
    EXPECT_EQ(WorkingOutRecord().Message, "");
    EXPECT_EQ(window_->mstrICCData, "");
}

TEST_F(TesselResultTest, AProgressRecordUpdatesTheLabelsAndTheWaitGoesOn) {
    // The record does contain AUTH1, but label 8 gets the authorisation code only from a final
    // record, so here its text must survive.
    window_->lblinfo[8].Caption("unchanged");
    std::string data = Result().Terminate("0").Message("DIALLING").Line();
    EXPECT_TRUE(window_->Tessel_Result(data));
    EXPECT_EQ(window_->lblinfo[5].Caption(), "VISA");
    EXPECT_EQ(window_->lblinfo[7].Caption(), "DIALLING");
    EXPECT_EQ(window_->lblinfo[8].Caption(), "unchanged");
    // The timer keeps running and the tick count reads 7. A final approval stops the timer and
    // sets the count to 0.
    EXPECT_TRUE(window_->tmrWait.Enabled());
    EXPECT_EQ(gintWaitTicks, 7);
    EXPECT_EQ(m_State, authorising);
    EXPECT_TRUE(window_->calls.empty());
}

TEST_F(TesselResultTest, ChipDataFlagsByItsFirstLetter) {
    struct Row {
        const char* id;
        const char* chip;
        bool chipRead;
        bool pin;
        enmCardReadState cardRead;
    } rows[] = {
        {"chip", "I;9F26", true, false, ICCChipRead},
        {"pin", "P;9F26", false, true, PINVerified},
        {"lower-i", "i;9F26", false, false, NotStarted},
        {"lower-p", "p;9F26", false, false, NotStarted},
        {"none", "", false, false, NotStarted},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Flags and state are put back because a row without a known letter leaves them alone and
        // would show the values of the row before.
        window_->mblnChipRead = false;
        window_->mblnPINVerified = false;
        gCardReadState = NotStarted;
        // A progress record still sets the flags, but does not go on to the printing and state
        // changes of a final one.
        std::string data = Result().Terminate("0").Chip(row.chip).Line();
        window_->Tessel_Result(data);
        EXPECT_EQ(window_->mblnChipRead, row.chipRead);
        EXPECT_EQ(window_->mblnPINVerified, row.pin);
        EXPECT_EQ(gCardReadState, row.cardRead);
    }
}

TEST_F(TesselResultTest, FinalApprovalWithPinPrintsSignatureHalfAndCustomerCopy) {
    std::string data = Result().Code("0").Chip("P;9F26").Line();
    EXPECT_TRUE(window_->Tessel_Result(data));
    EXPECT_EQ(gCardReadState, PINVerified);
    EXPECT_EQ(m_State, Complete);
    EXPECT_TRUE(gblnSuccess);
    EXPECT_FALSE(window_->tmrWait.Enabled());
    EXPECT_EQ(gintWaitTicks, 0);
    EXPECT_EQ(window_->lblinfo[8].Caption(), " AUTH1");
    // The PIN is what brings the two slips: the same code without it prints nothing. Both are
    // printed before the window changes to its final layout.
    EXPECT_EQ(window_->calls,
              (std::vector<std::string>{"PrintHalfSignatureSlip", "PrintRecordSlip", "Form_Resize 9"}));
}

// The outcome of each final code, customer present, a receipt printer, mode 2.
TEST_F(TesselResultTest, OutcomeByCode) {
    // Only codes 0 and 1 count as success. Codes 3, 4, 8 and 9 are complete but print a reversal
    // slip, and code 5 alone writes a record. The number given to Form_Resize goes with the new
    // state: 5 Signature, 6 Referral, 8 Finalising, 9 Complete.
    struct Row {
        const char* id;
        std::string code;
        enmState state;
        bool success;
        bool reversed;
        std::vector<std::string> calls;
        std::string cnf;
    } rows[] = {
        {"approved-0", "0", Complete, true, false, {"Form_Resize 9"}, "<missing>"},
        {"approved-1", "1", Complete, true, false, {"Form_Resize 9"}, "<missing>"},
        {"referral", "2", Referral, false, false, {"Form_Resize 6"}, "<missing>"},
        {"declined-3", "3", Complete, false, false, {"PrintHalfReversalSlip", "Form_Resize 9"}, "<missing>"},
        {"declined-4", "4", Complete, false, false, {"PrintHalfReversalSlip", "Form_Resize 9"}, "<missing>"},
        {"declined-8", "8", Complete, false, false, {"PrintHalfReversalSlip", "Form_Resize 9"}, "<missing>"},
        {"declined-9", "9", Complete, false, false, {"PrintHalfReversalSlip", "Form_Resize 9"}, "<missing>"},
        {"reversal", "5", Finalising, false, true, {"PrintHalfReversalSlip", "Form_Resize 8"},
         "2,AUTH1,42,.00\r\n"},
        {"signature", "6", Signature, false, false, {"PrintHalfSignatureSlip", "Form_Resize 5"}, "<missing>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        window_->calls.clear();
        m_State = authorising;
        gblnSuccess = false;
        // Left set by the reversal row, this flag would carry into the signature row and read as a
        // reversal there.
        gblnReversed = false;
        gblnReferralRequested = false;
        window_->mblnPINVerified = false;
        std::string data = Result().Code(row.code).Line();
        EXPECT_TRUE(window_->Tessel_Result(data));
        EXPECT_EQ(m_State, row.state);
        EXPECT_EQ(gblnSuccess, row.success);
        EXPECT_EQ(gblnReversed, row.reversed);
        EXPECT_EQ(gblnReferralRequested, row.code == "2");
        EXPECT_EQ(window_->calls, row.calls);
        EXPECT_EQ(Contents(window_->mstrCnfFile), row.cnf);
        EXPECT_FALSE(m_finished);
        // The server takes a reversal; the sweep leaves it for the server.
        window_->KillAllFiles();
        EXPECT_EQ(Contents(window_->mstrCnfFile), row.cnf);
        // The signature row comes after the reversal and expects no file, so the record the sweep
        // spares is deleted here.
        DeleteExchangeFile(window_->mstrCnfFile);
    }
}

TEST_F(TesselResultTest, AReferralShowsMerchantAndTerminal) {
    std::string data = Result().Code("2").Referral("0800123456").Message("CALL AUTH CENTRE").Line();
    EXPECT_TRUE(window_->Tessel_Result(data));
    // The text is put together from fields 10 and 11. The referral number does not appear in it.
    EXPECT_EQ(window_->lblinfo[9].Caption(), "MID: M123  TID: T456");
    EXPECT_EQ(window_->lblinfo[8].Caption(), " AUTH1");
    EXPECT_EQ(m_State, Referral);
    EXPECT_TRUE(gblnReferralRequested);
}

TEST_F(TesselResultTest, AfterAReversalTheLabelsStayAsTheyWere) {
    // With this flag set, a later final record no longer changes the labels, so the operator keeps
    // seeing the reversal although the message is "DONE" and the code approves.
    gblnReversed = true;
    window_->lblinfo[7].Caption("REVERSING");
    std::string data = Result().Code("0").Referral("0800").Message("DONE").Line();
    EXPECT_TRUE(window_->Tessel_Result(data));
    EXPECT_EQ(window_->lblinfo[7].Caption(), "REVERSING");
    EXPECT_EQ(window_->lblinfo[9].Caption(), "");
    EXPECT_EQ(window_->lblinfo[8].Caption(), "");
}

TEST_F(TesselResultTest, ConfirmationAtOnceByPrinterAndPresence) {
    // Code 6 asks for a signature, which needs both a printer and a present customer. If either is
    // lacking, the payment is confirmed inside Tessel_Result and goes straight to Finalising. The
    // record has "0.00" because no gratuity is asked for in the server file mode.
    struct Row {
        const char* id;
        int printer;
        const char* mots;
        enmState state;
        std::vector<std::string> calls;
        bool confirmed;
    } rows[] = {
        {"no-printer", NoPrinter, "False", Finalising, {"Form_Resize 8"}, true},
        {"not-present", 4, "True", Finalising, {"PrintRecordSlip", "Form_Resize 8"}, true},
        {"present", 4, "False", Signature, {"PrintHalfSignatureSlip", "Form_Resize 5"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        window_->calls.clear();
        gintActivePrinterType = row.printer;
        gstrMotsValue = row.mots;
        window_->txtIssue.Text("3");
        std::string data = Result().Code("6").Line();
        EXPECT_TRUE(window_->Tessel_Result(data));
        EXPECT_EQ(m_State, row.state);
        EXPECT_EQ(window_->calls, row.calls);
        EXPECT_EQ(Contents(window_->mstrCnfFile), row.confirmed ? "1,AUTH1,42,0.00\r\n" : "<missing>");
        // The issue number typed before is cleared in the row without a printer and kept in the
        // other two.
        EXPECT_EQ(window_->txtIssue.Text(), row.printer == NoPrinter ? "" : "3");
        // The first two rows leave a confirmation file, which the last row must not find.
        window_->KillAllFiles();
    }
}

TEST_F(TesselResultTest, ErrorResultsEndTheTransactionAndUnloadTheWindow) {
    // Code 7 depends on the mode and the card. In mode 12 it ends like -1, with the state
    // unchanged. In mode 2 it moves to Complete, or after a chip read to Finalising with the
    // reversed flag set and a slip printed. A code that is empty or no number is handled like -1.
    struct Row {
        const char* id;
        int mode;
        std::string code;
        std::string message;
        std::string chip;
        enmState state;
        bool reversed;
        std::vector<std::string> calls;
    } rows[] = {
        {"minus-one", 2, "-1", "COMMS DOWN", "", authorising, false, {"Unload"}},
        {"terminal-seven", 12, "7", "TERMINAL ERROR", "", authorising, false, {"Unload"}},
        {"failed-7", 2, "7", "FAILED", "", Complete, false, {"Unload"}},
        {"failed-7-after-chip", 2, "7", "CARD REMOVED", "I;9F", Finalising, true,
         {"PrintHalfReversalSlip", "Unload"}},
        {"not-a-number", 2, "ERR", "GARBLED", "", authorising, false, {"Unload"}},
        {"empty-code", 2, "", "NOTHING", "", authorising, false, {"Unload"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        window_->calls.clear();
        gLocalSettings.gintProgramActivateValue = row.mode;
        m_State = authorising;
        // Starts as true so that the check below proves the error path clears it.
        gblnSuccess = true;
        m_finished = false;
        gblnReversed = false;
        // The chip read in the fourth row sets this flag; left on, it would follow the later rows.
        window_->mblnChipRead = false;
        // The box shows the message field after "Error: ", even when the code itself could not be
        // read.
        Script({Answer(forms::vbOK, "Error: " + row.message)});
        std::string data = Result().Code(row.code).Message(row.message).Chip(row.chip).Line();
        EXPECT_FALSE(window_->Tessel_Result(data));
        EXPECT_EQ(data, "");
        EXPECT_TRUE(m_finished);
        EXPECT_FALSE(gblnSuccess);
        EXPECT_EQ(m_State, row.state);
        EXPECT_EQ(gblnReversed, row.reversed);
        EXPECT_EQ(window_->calls, row.calls);
        EXPECT_EQ(Contents(window_->mstrCnfFile), "<missing>");  // no reversal record is sent
    }
}

// An empty string has neither code nor message, so the box ends after the colon and the window
// unloads.
TEST_F(TesselResultTest, AnEmptyRecordIsAnError) {
    Script({Answer(forms::vbOK, "Error: ")});
    std::string data;
    EXPECT_FALSE(window_->Tessel_Result(data));
    EXPECT_TRUE(window_->unloaded);
}

TEST_F(TesselResultTest, TheLogLineMasksTheResult) {
    EnableLog();
    std::string data = Result().Terminate("0").Line();
    window_->Tessel_Result(data);
    const std::string log = LogText();
    // The card number keeps its first three and last two digits and the expiry is masked whole;
    // the other fields are logged as they came. The line stops after the message, so the chip data
    // field is not in it.
    EXPECT_NE(log.find("---------------- In Tessel_Result before Verification of data text = "
                       "0,0,3,4,411XXXXXXXXXXX11,XXXX,1,0125,20261215131500,M123,T456,VISA,50.00,42,AUTH1,,APPROVED\r\n"),
              std::string::npos)
        << log;
}

TEST_F(TesselResultTest, VerificationResultsWhileAuthorising) {
    // The first character of the code is the outcome, and the ones after it are the checks, by
    // position: CV2, postcode, house number, authorising entity. In 60248, 0 reads Matched, 2
    // Partial match, 4 Not matched and 8 Issuer. In 6012 the fifth is absent and the entity line
    // is dropped; in 53315 the fifth is 5 and gives no line either. One character alone brings the
    // text about neglected values. No box appears for an approval, outside authorising, or when
    // neither option is "True"; one option is enough to show all the checks.
    struct Row {
        const char* id;
        std::string code;
        const char* avs;
        const char* cv2;
        enmState state;
        std::string box;  // "" = no box
    } rows[] = {
        {"full", "60248", "False", "True", authorising,
         "\r\n CV2 Matched \r\n PostCode Partial match \r\n House Number  Not matched \r\n Authorising Entity Issuer "},
        {"short-with-avs", "6012", "True", "False", authorising,
         "\r\n CV2 Matched \r\n PostCode Not checked \r\n House Number  Partial match "},
        {"reversal-code", "53315", "True", "True", authorising,
         "\r\n CV2 Not supported by acquirer \r\n PostCode Not supported by acquirer \r\n House Number  Not checked "},
        {"one-character", "6", "True", "False", authorising,
         "AVS/CV2 values neglected by Server: Either Server not configured for AVS/CV2 - OR - AVS/CV2 value not "
         "required for current Card/Transaction Type"},
        {"neither-option", "60248", "False", "False", authorising, ""},
        {"not-authorising", "60248", "True", "True", Finalising, ""},
        {"approval-code", "00248", "True", "True", authorising, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Prompts() reads this transcript, so it is cleared to count only the boxes of this row.
        forms::transcript::Clear();
        m_State = row.state;
        // The row with code 53315 goes on to reverse after its box, so the flag is put back for
        // each row.
        gblnReversed = false;
        gstrAVSValue = row.avs;
        gstrCV2Value = row.cv2;
        if (!row.box.empty()) Script({Answer(forms::vbOK, row.box)});
        std::string data = Result().Code(row.code).Line();
        window_->Tessel_Result(data);
        const std::vector<std::string> prompts = Prompts();
        if (row.box.empty()) {
            EXPECT_TRUE(prompts.empty());
        } else {
            ASSERT_EQ(prompts.size(), 1u);
            // The whole text is compared, including the blanks at line ends and the double ones
            // inside.
            EXPECT_EQ(prompts[0], row.box);
        }
        window_->KillAllFiles();
    }
}

TEST_F(TesselResultTest, ThePlainVerificationBoxHasOnlyAnOKButton) {
    gstrCV2Value = "True";
    // The scripted text is just a part of the box, which also has lines for postcode, house number
    // and entity.
    Script({Answer(forms::vbOK, " CV2 Matched ")});
    std::string data = Result().Code("60248").Line();
    window_->Tessel_Result(data);
    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, forms::vbOKOnly);
}

} // namespace
} // namespace vx::eft::testing
