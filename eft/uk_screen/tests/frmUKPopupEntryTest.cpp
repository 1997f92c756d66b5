// frmUKPopupEntryTest.cpp - the UK popup's entries Automatic and PreRecorded,
// called by name as the card-authorisation class calls them, and the
// hand-over of the working result record into the caller's record.
#include "eft/uk_screen/tests/UKPopupTest.h"
#include "eft/uk_screen/tests/RecordingRegister.h"

#include "eft/data/clsAccountHistories.h"
#include "eft/session/clsOPOS.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/modSessionRows.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/serial/testing/PtyPort.h"

namespace vx::eft::testing {
namespace {

// A synchronous entry does not return until m_finished is set, so such a test must queue its
// script before CallEntry, with a step that ends the transaction or closes the window. Tests that
// set Synchronous to false get control back at once, and refused entries return without waiting.
class frmUKPopupEntryTest : public UKPopupTest {
protected:
    // An approved Automatic records the sale's row, so the host session is
    // there as on a till once the transaction ends (the tender snapshot at
    // the start has no session to read).
    void SetUp() override {
        UKPopupTest::SetUp();
        // Only prepared here; gobjSession receives it in EndTransaction, when the transaction
        // ends.
        session_ = vb::MakeObject<RecordingSession>();
        session_->cashierId = 5;
        session_->transactionNumber = 77;
        session_->transactionTime = vb::Variant(vb::MakeDate(2026, 12, 15, 10, 30, 0));
    }
    void TearDown() override {
        // The global reference is dropped first, so that no later test finds this test's session.
        gobjSession = nullptr;
        session_ = nullptr;
        UKPopupTest::TearDown();
    }
    vb::Ref<RecordingSession> session_;
    // Reads the caller's record by member name, as a late-bound caller would, and as text, so
    // numbers are compared in their text form such as "12.5".
    std::string Field(const vb::ObjectRef& record, const char* name) { return vb::CStr(com::Get(record, name)); }

    // A step that ends the transaction as the result handling would, after
    // filling the working record.
    forms::Step EndTransaction(bool approved, std::function<void(OutRecord&)> fill) {
        // The step runs after this function has returned, hence the copies of approved and fill.
        // Session, working record and gblnSuccess must all be in place once m_finished is set,
        // because the released entry then reads them.
        return forms::step::Call("the transaction ends", [this, approved, fill] {
            gobjSession = vb::ObjectRef(session_);
            fill(WorkingOutRecord());
            gblnSuccess = approved;
            m_finished = true;
        });
    }
};

TEST_F(frmUKPopupEntryTest, CashBackIsRefusedWhenTheCustomerIsNotPresent) {
    // "True" here means that the customer is not present.
    gstrRegisterMotsValue = "True";
    vb::ObjectRef record = NewRecord();
    Script({forms::step::Answer(forms::vbOK, "CashBack is not supported when customer is not present")});
    EXPECT_FALSE(CallEntry("Automatic", Money(10), record, Money(5)));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"CashBack is not supported when customer is not present"}));
    EXPECT_FALSE(Popup().Visible());
    // "KEEP" is the card number NewRecord starts with, so it shows that the refusal did not
    // overwrite the caller's.
    EXPECT_EQ(Field(record, "Pan"), "KEEP");
    EXPECT_TRUE(m_finished);
    EXPECT_FALSE(gblnSuccess);

    // Without cash-back the entry goes on to the card-entry window.
    gCardAuth.Synchronous = false;
    ShowPopup();
    EXPECT_FALSE(CallEntry("Automatic", Money(10), record, Money(0)));
    // The list still holds the prompt of the first call, so a size of 1 means the second raised
    // none.
    EXPECT_EQ(Prompts().size(), 1u);
    EXPECT_EQ(m_State, Manual);
}

TEST_F(frmUKPopupEntryTest, SerialReaderGetsItsInitBytes) {
    serial::testing::PtyPort reader(7);
    Popup().comMSR.Comm().SetCommPort(7);
    gintMSRType = Serial;
    // The init string lists byte values in decimal: 27 is 0x1b and 64 is 0x40. A zero byte follows
    // them on the line, so three bytes arrive while gintMSRInitCount is 2.
    gCardAuth.MSRInitString = "27,64";
    ShowPopup();
    std::string request;
    // The server reads the card request while the window waits.
    Script({forms::step::Call("the server reads the card request", [&] {
        // Copied while the entry is still waiting, so the check below does not depend on the file
        // outliving the wait.
        if (FileExists(Popup().mstrCcvFile)) request = ReadFile(Popup().mstrCcvFile);
        EXPECT_EQ(m_State, Swipe);
        // Ends the wait without approving anything, so the entry answers false.
        m_finished = true;
    })});
    EXPECT_FALSE(CallEntry("Automatic", Money(10), NewRecord(), Money(0)));
    EXPECT_EQ(reader.ReadExactly(3), std::string("\x1b\x40\x00", 3));
    EXPECT_EQ(gintMSRInitCount, 2);
    EXPECT_EQ(request.substr(0, 2), "9,") << "the card request goes to the server";
    EXPECT_TRUE(Popup().tmrWait.Enabled());
}

// The rows separate two things the serial test shows together. An empty init string keeps the port
// closed but the card is still requested; a keyboard reader gets neither bytes nor request, even
// with an init string set.
TEST_F(frmUKPopupEntryTest, NoInitBytesWithoutAnInitStringOrForAKeyboardReader) {
    struct Row {
        const char* id;
        enmMSRTypes type;
        const char* init;
    };
    const Row rows[] = {{"empty init string", Serial, ""}, {"keyboard reader", KeyboardPassThrough, "27,64"}};
    serial::testing::PtyPort reader(8);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Popup().comMSR.Comm().SetCommPort(8);
        gintMSRType = row.type;
        gCardAuth.MSRInitString = row.init;
        ShowPopup();
        bool requested = false;
        Script({forms::step::Call("the server looks for a card request", [&] {
            requested = FileExists(Popup().mstrCcvFile);
            EXPECT_EQ(m_State, Swipe);
            m_finished = true;
        })});
        EXPECT_FALSE(CallEntry("Automatic", Money(10), NewRecord(), Money(0)));
        EXPECT_EQ(reader.ReadPending(), "");
        EXPECT_FALSE(Popup().comMSR.Comm().PortOpen());
        EXPECT_EQ(requested, row.type == Serial) << "only a serial reader's card is requested";
    }
}

TEST_F(frmUKPopupEntryTest, InitByteOutsideAByteIsReportedAsAnError) {
    gintMSRType = Serial;
    // 27 fits into a byte, but 300 is above 255, so the conversion of the second value fails.
    gCardAuth.MSRInitString = "27,300";
    gCardAuth.Synchronous = false;
    ShowPopup();
    // The prompt names Automatic, so the error is reported by the entry itself, which then answers
    // false.
    Script({forms::step::Answer(forms::vbOK, "Automatic in UKPopUp")});
    EXPECT_FALSE(CallEntry("Automatic", Money(10), NewRecord(), Money(0)));
}

// A serial reader is set on purpose: with the customer present it would lead to Swipe and a card
// request. Both choice buttons are disabled, so the operator cannot switch back.
TEST_F(frmUKPopupEntryTest, NotPresentOpensInManualWithTheChoiceFixed) {
    gstrRegisterMotsValue = "True";
    gintMSRType = Serial;
    gCardAuth.Synchronous = false;
    ShowPopup();
    EXPECT_FALSE(CallEntry("Automatic", Money(10), NewRecord(), Money(0)));
    EXPECT_EQ(m_State, Manual);
    EXPECT_TRUE(Popup().optCustomer[1].Value());
    EXPECT_FALSE(Popup().optCustomer[0].Enabled());
    EXPECT_FALSE(Popup().optCustomer[1].Enabled());
    EXPECT_TRUE(Popup().txtPAN.Visible());
    EXPECT_FALSE(Popup().comMSR.Comm().PortOpen()) << "no card request for a customer not present";
}

TEST_F(frmUKPopupEntryTest, ApprovedAutomaticHandsTheWorkingRecordOver) {
    ShowPopup();
    vb::ObjectRef record = NewRecord();
    // Result and AuthorisationCode carry the same text, so the check on Result holds whichever of
    // them it comes from; the PreRecorded test uses different texts.
    Script({EndTransaction(true, [](OutRecord& w) {
        w.AuthorisationCode = "AUTH77";
        w.Result = "AUTH77";
        w.Pan = "4111111111111111";
        w.Expiry = "2512";
        w.Merchant = "MID1";
        w.TerminalID = "T9";
        w.EFTSequence = "0042";
        w.Message = "APPROVED";
        w.cAmount("10");
    })});
    // The step does not touch the track, so finding it empty afterwards is the work of the entry.
    gstrTrackData = "4111111111111111=2512";
    EXPECT_TRUE(CallEntry("Automatic", Money(10), record, Money(0)));
    EXPECT_EQ(Field(record, "AuthorisationCode"), "AUTH77");
    EXPECT_EQ(Field(record, "Result"), "AUTH77");
    EXPECT_EQ(Field(record, "Pan"), "4111111111111111");
    EXPECT_EQ(Field(record, "Merchant"), "MID1");
    EXPECT_EQ(Field(record, "TerminalID"), "T9");
    EXPECT_EQ(Field(record, "EFTSequence"), "0042");
    EXPECT_EQ(Field(record, "Message"), "APPROVED");
    EXPECT_EQ(Field(record, "FloorLimit"), "0") << "cleared at the start";
    EXPECT_EQ(Field(record, "cAmount"), "10");
    EXPECT_EQ(gstrTrackData, "") << "a handed-over card number empties the track";
    // An assertion that stops the test, because the next line goes through the reference.
    ASSERT_TRUE(gobjAccountHistories);
    EXPECT_EQ(gobjAccountHistories->Count(), 1) << "the approved sale is saved once";
}

// The counterpart of the test above: the working record's card number stays empty, so neither the
// caller's Pan nor the track is changed by the hand-over.
TEST_F(frmUKPopupEntryTest, ResultWithoutCardNumberKeepsTheCallersPan) {
    ShowPopup();
    vb::ObjectRef record = NewRecord();
    Script({EndTransaction(true, [](OutRecord& w) {
        w.AuthorisationCode = "A1";
        // Set inside the step, after the start of the entry, so nothing done at the start can
        // affect it.
        gstrTrackData = ";4111=2512?";
    })});
    EXPECT_TRUE(CallEntry("Automatic", Money(10), record, Money(0)));
    EXPECT_EQ(Field(record, "Pan"), "KEEP");
    EXPECT_EQ(gstrTrackData, ";4111=2512?");
}

TEST_F(frmUKPopupEntryTest, PreRecordedGivesItsOwnAmountsAsText) {
    ShowPopup();
    vb::ObjectRef record = NewRecord();
    Script({EndTransaction(true, [](OutRecord& w) {
        w.AuthorisationCode = "A2";
        w.Result = "00";
        // Differs from the 12.5 passed in, which shows that the caller gets the entry's own amount
        // and not the working record's.
        w.cAmount("99");
    })});
    EXPECT_TRUE(CallEntry("PreRecorded", Money(12.5), record, Money(0)));
    EXPECT_EQ(Field(record, "Result"), "00") << "PreRecorded leaves Result as the result record wrote it";
    EXPECT_EQ(Field(record, "cAmount"), "12.5");
    EXPECT_EQ(Field(record, "cCash"), "0");
}

// Result and message reach the caller for a declined sale as well; the answer False alone marks it
// as not approved.
TEST_F(frmUKPopupEntryTest, DeclinedSaleAnswersFalseAndDiscardsTheTenderSnapshot) {
    ShowPopup();
    vb::ObjectRef record = NewRecord();
    Script({EndTransaction(false, [](OutRecord& w) {
        w.Result = "DECLINED";
        w.Message = "NOT AUTHORISED";
    })});
    EXPECT_FALSE(CallEntry("Automatic", Money(10), record, Money(0)));
    EXPECT_EQ(Field(record, "Result"), "DECLINED");
    EXPECT_EQ(Field(record, "Message"), "NOT AUTHORISED");
    ASSERT_TRUE(gobjTenderDetails);
    EXPECT_TRUE(gflagUKPopupUsed);
}

TEST_F(frmUKPopupEntryTest, AsynchronousEntryLeavesTheRecordAlone) {
    gCardAuth.Synchronous = false;
    ShowPopup();
    vb::ObjectRef record = NewRecord();
    // False means here that no result exists yet, not that the sale was declined.
    EXPECT_FALSE(CallEntry("Automatic", Money(10), record, Money(0)));
    // The transaction approves after the entry has returned.
    WorkingOutRecord().AuthorisationCode = "LATE";
    gblnSuccess = true;
    m_finished = true;
    EXPECT_EQ(Field(record, "Pan"), "KEEP");
    EXPECT_EQ(Field(record, "AuthorisationCode"), "");
    EXPECT_EQ(m_State, Swipe);
}

TEST_F(frmUKPopupEntryTest, ClosingTheWindowEndsTheWaitingEntry) {
    gCardAuth.PopupModal = true;
    // No step sets m_finished here, so the closing of the window has to do it, or the entry would
    // go on waiting.
    Script({forms::step::Close("frmUKPopup")});
    EXPECT_FALSE(CallEntry("Automatic", Money(10), NewRecord(), Money(0)));
    EXPECT_TRUE(m_finished);
    EXPECT_FALSE(gblnSuccess);
}

TEST_F(frmUKPopupEntryTest, ReferralFlagIsClearedWhenATransactionStarts) {
    gblnReferralRequested = true;
    gCardAuth.Synchronous = false;
    ShowPopup();
    // The answer does not matter here; the flag must already be false when the entry returns
    // without a finished transaction.
    CallEntry("Automatic", Money(10), NewRecord(), Money(0));
    EXPECT_FALSE(gblnReferralRequested);
}

TEST_F(frmUKPopupEntryTest, TerminalModeRefusalsBeforeAnyExchange) {
    struct Row {
        const char* id;
        const char* mots;
        double cash;
        const char* pellamSettings;
        const char* xmlVersion;
        const char* prompt;
    };
    // Each row leaves one thing to refuse. The first has the customer present, so its cash-back of
    // 5 fails for want of the terminal; the others ask for no cash-back, so only the blank setting
    // or the missing version can stop them.
    const Row rows[] = {
        {"cash-back without the terminal", "False", 5, "Test", "1", "No such transaction is allowed unless PED connected"},
        {"no test or live choice", "True", 0, " ", "1",
         "Please Specify Whether Test or Live Environment in Configuration Settings"},
        {"no XML version", "True", 0, "Test", "", "Please Specify Selvane's XML Version in Configuration Settings."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
        gLocalSettings.gstrPellamSettings = row.pellamSettings;
        gLocalSettings.gstrXMLVersion = row.xmlVersion;
        gstrRegisterMotsValue = row.mots;
        gflagPEDConnected = false;
        vb::ObjectRef record = NewRecord();
        Script({forms::step::Answer(forms::vbOK, row.prompt)});
        EXPECT_FALSE(CallEntry("Automatic", Money(10), record, Money(row.cash)));
        // Prompts gathers the texts of all rows, so the last one belongs to this row.
        EXPECT_EQ(Prompts().back(), row.prompt);
        EXPECT_EQ(Field(record, "Pan"), "KEEP");
    }
}

TEST_F(frmUKPopupEntryTest, TerminalModeWithoutCashBackReachesTheCustomerChoice) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    gflagPEDConnected = false;
    gCardAuth.Synchronous = false;
    ShowPopup();
    // The terminal cannot be reached in this set-up (no port is set), so the
    // entry stops at the connection after the choice.
    Script({forms::step::Answer(forms::vbOK, "Connect_Portway in UKPopUp"),
            forms::step::Answer(forms::vbOK, "Error Connecting Portway... Please Check Configuration")});
    EXPECT_FALSE(CallEntry("Automatic", Money(10), NewRecord(), Money(0)));
    EXPECT_EQ(m_State, CPCNP);
    EXPECT_TRUE(Popup().optCustomer[0].Value());
}

TEST_F(frmUKPopupEntryTest, ReceiptPrinterThatCannotBeClaimedRefusesTheSale) {
    // These settings bring an OPOS printer into the sale under a name that cannot be claimed. The
    // refusal comes before any transaction, so no step has to end one.
    gstrPCRValue = "True";
    gintActivePrinterType = OPOSPrinter;
    gstrActivePrinterName = "NoSuchPrinter";
    vb::ObjectRef record = NewRecord();
    Script({forms::step::Answer(forms::vbOK, "Error Initialising Printer")});
    EXPECT_FALSE(CallEntry("Automatic", Money(10), record, Money(0)));
    EXPECT_EQ(Prompts().back(), "Error Initialising Printer");
    EXPECT_FALSE(Popup().OPOSPOSPrinter1.DeviceEnabled());
    EXPECT_EQ(Field(record, "Pan"), "KEEP");
}

TEST_F(frmUKPopupEntryTest, SessionWithoutTheCommsLibraryIsReportedAsAnError) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvaneKittock;
    // This fixture's root has no comms library registered.
    Script({forms::step::Answer(forms::vbOK, "Configure_DataBase in UKPopUp")});
    EXPECT_FALSE(CallEntry("Automatic", Money(10), NewRecord(), Money(0)));
}

} // namespace
} // namespace vx::eft::testing
