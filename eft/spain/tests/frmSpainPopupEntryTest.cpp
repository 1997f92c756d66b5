// frmSpainPopupEntryTest.cpp - the Spanish popup's entries called by name as
// the card authorisation calls them: the modes by recall kind and amount, the
// recall lookup in VxEFT_DCCTable, the start of the plug-in transaction and
// its refusals, the hand-over into the caller's record and the receipt
// printer's set-up at the entries; the plug-in is the recording control and
// the operator plays the popup on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/spain/tests/SpainPopupTest.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Date.h"

namespace vx::eft::testing {
namespace {

using namespace forms::step;

// The cases reach the popup through CallEntry, as its caller does. With Synchronous off the entry
// returns at once and the case drives the popup itself. Otherwise the entry waits, and a script
// queued beforehand plays the operator and the plug-in during the wait.
class frmSpainPopupEntryTest : public SpainPopupTest {
protected:
    // The plug-in's answer to the transaction: these properties, then the event.
    void Answer(const std::map<std::string, std::string>& values) {
        // The properties must be in place before Complete, because the popup reads them while it
        // handles the event.
        for (const auto& [name, value] : values) Plugin().values[name] = vb::Variant(value);
        Plugin().Complete();
    }
    // An approval of 30,00, with the amount in cents as "3000". The values differ from field to
    // field, so a mix-up in the hand-over to the caller's record shows.
    static std::map<std::string, std::string> Approval() {
        return {{"CompletionCode", "000"}, {"CompletionDescription", "APROBADA"}, {"AmountPaid", "3000"},
                {"ApprovalCode", "A1B2C3"}, {"EPSReferenceNumber", "000318"},   {"PosID", "00000003"},
                {"StoreID", "0000000042"},  {"TenderType", "VISA"},             {"LocalFloor", "5000"},
                {"ReadingType", "READ_TYPE_MANUAL"}, {"Ticket", "TICKET"},      {"Voucher", "VOUCHER"}};
    }
    // The operator keys a card and presses OK, the plug-in answers
    // `answer`, the operator closes the result.
    // A refusal's box (naming `refusal`) is answered before the close.
    void ScriptManualSale(const std::map<std::string, std::string>& answer, const std::string& refusal = {}) {
        // cmdNew comes first because the number and expiry are typed on the Manual screen. cmdok
        // is pressed twice in the whole script: here it starts the transaction, and at the end the
        // same button closes the result.
        std::vector<forms::Step> steps = {Click("frmSpainPopup.cmdNew"), Type("frmSpainPopup.txtPAN", "4512345678901234"),
                                          Type("frmSpainPopup.txtExpiry", "1228"), Click("frmSpainPopup.cmdok"),
                                          Call("plug-in answers", [this, answer] { Answer(answer); })};
        // The box opens while the popup handles the plug-in's answer, so its step must stand
        // between that answer and the last click.
        if (!refusal.empty()) steps.push_back(forms::step::Answer(forms::vbOK, refusal));
        steps.push_back(Click("frmSpainPopup.cmdok"));
        Script(steps);
    }
    std::string Sent(const char* name) { return vb::CStr(Plugin().Written(name)); }
};

TEST_F(frmSpainPopupEntryTest, ModesByRecallKindAndAmountChooseTheScreenAndTheTransaction) {
    // The entry returns False at once with the popup set up but nothing started. This lets the
    // case look at the state and then call Start_Processing itself.
    gCardAuth.Synchronous = false;
    // Recall kind and the sign of the amount decide together. Kind 0 with -7.25 becomes a refund
    // and the kind turns into 999. Kind 3 gives a void refund for 5 and a void for -5. A kind that
    // is already 999 stays, shows the Swipe screen and still sends a refund. With kind 0, the
    // customer-not-present setting "True" opens Manual instead of Swipe.
    struct Row {
        const char* id;
        std::int32_t recall;
        double amount;
        const char* mots;
        enmState state;
        std::int32_t recallAfter;
        const char* type;
    } rows[] = {
        {"purchase", 0, 0, "False", Swipe, 0, "TRANS_TYPE_PURCHASE"},
        {"not-present", 0, 10, "True", Manual, 0, "TRANS_TYPE_PURCHASE"},
        {"refund-without-recall", 0, -7.25, "False", Refund, 999, "TRANS_TYPE_REFUND"},
        {"recall-for-return", 1, 5, "False", Refund, 1, "TRANS_TYPE_REFUND"},
        {"void-refund", 3, 5, "False", Void, 3, "TRANS_TYPE_VOID_REFUND"},
        {"void", 3, -5, "False", Void, 3, "TRANS_TYPE_VOID"},
        {"refund-kept-999", 999, 5, "False", Swipe, 999, "TRANS_TYPE_REFUND"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The entry can change the recall kind, as in the row that goes from 0 to 999, so all
        // three settings are written again for each row.
        gLocalSettings.gintRecallType = row.recall;
        gLocalSettings.gstrRecallID = "1";
        gstrMotsValue = row.mots;
        vb::ObjectRef record = NewRecord();
        // A marker in the caller's record: if it is still there after the call, nothing was handed
        // over.
        com::Let(record, "Pan", "KEEP");
        EXPECT_FALSE(CallEntry("Automatic", Money(row.amount), record));
        EXPECT_EQ(Field(record, "Pan"), "KEEP") << "without Synchronous the caller's record is untouched";
        EXPECT_EQ(Field(record, "Result"), "");
        EXPECT_EQ(m_State, row.state);
        EXPECT_EQ(gLocalSettings.gintRecallType, row.recallAfter);
        // Rate and currency are locked only when the entry itself turned kind 0 into 999. The last
        // row also ends with 999 but began with it, and its two inputs stay enabled.
        const bool withoutRecall = row.recallAfter == 999 && row.recall == 0;
        EXPECT_EQ(Popup().txtOriginalConversionRate.Enabled(), !withoutRecall);
        EXPECT_EQ(Popup().txtOriginalCustCurrNumericCode.Enabled(), !withoutRecall);
        // What the operator's OK checks before a refund or void starts.
        Popup().txtOriginalAmount.Text("5,00");
        Plugin().log.clear();
        ASSERT_TRUE(Popup().Start_Processing(false));
        EXPECT_EQ(Sent("TransactionType"), row.type);
        // The amount goes out without sign or separator in every row: -7.25 as "725", and the zero
        // purchase as "000".
        EXPECT_EQ(Sent("AmountTransaction"), Popup().GetAmountWithoutSeparator(Money(std::abs(row.amount))));
        EXPECT_EQ(Plugin().Calls(), (std::vector<std::string>{"BeginTransaction", "PerformTransaction"}));
    }
    // Checked once after the loop: none of the seven starts asked the operator anything.
    EXPECT_EQ(Prompts(), std::vector<std::string>{});
}

TEST_F(frmSpainPopupEntryTest, RefundWithoutRecallSendsTheAbsoluteAmount) {
    gCardAuth.Synchronous = false;
    vb::ObjectRef record = NewRecord();
    CallEntry("Automatic", Money(-7.25), record);
    // The operator may type the original amount with its minus. Both this text and the amount of
    // the entry must reach the plug-in as "725".
    Popup().txtOriginalAmount.Text("-7,25");
    ASSERT_TRUE(Popup().Start_Processing(false));
    EXPECT_EQ(Sent("TransactionType"), "TRANS_TYPE_REFUND");
    EXPECT_EQ(Sent("AmountTransaction"), "725");
    EXPECT_EQ(Sent("OriginalAmount"), "725") << "a refund sends the original amount without its sign";
}

TEST_F(frmSpainPopupEntryTest, PreRecordedFillsTheOriginalAndStartsTheVoidAtOnce) {
    gCardAuth.Synchronous = false;
    vb::ObjectRef record = NewRecord();
    // The caller's names differ from the popup's. EFTSequence fills the ticket number, TerminalID
    // the original POS, Issue the original store, and DateTime the transaction date. The checks
    // below pin this mapping.
    for (const auto& [name, value] : std::map<std::string, std::string>{{"AuthorisationCode", "A1B2C3"},
                                                                        {"EFTSequence", "000318"},
                                                                        {"TerminalID", "00000003"},
                                                                        {"Issue", "0000000042"},
                                                                        {"DateTime", "17112025"},
                                                                        {"Expiry", "1228"}})
        com::Let(record, name, value);
    // False does not mean a refusal here. With Synchronous off the entry returns before the
    // plug-in has answered.
    EXPECT_FALSE(CallEntry("PreRecorded", Money(-12.00), record));
    frmSpainPopup& p = Popup();
    // The input keeps the sign of the entry's amount. It is dropped only when the attribute is
    // written, as "1200" further down shows.
    EXPECT_EQ(p.txtOriginalAmount.Text(), "-12,00");
    EXPECT_EQ(p.txtOriginalTicketNo.Text(), "000318");
    EXPECT_EQ(p.txtOriginalApprovalCode.Text(), "A1B2C3");
    EXPECT_EQ(p.txtOriginalPOSID.Text(), "00000003");
    EXPECT_EQ(p.txtOriginalStoreID.Text(), "0000000042");
    EXPECT_EQ(p.txtOriginalTransactionDate.Text(), "17112025");
    EXPECT_EQ(p.txtExpiry.Text(), "1228");
    // No OK was pressed: the entry itself went through to PerformTransaction. This is how
    // PreRecorded differs from Automatic, which waits for the operator.
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(Sent("TransactionType"), "TRANS_TYPE_VOID");
    EXPECT_EQ(Sent("OriginalAmount"), "1200") << "the plug-in takes the original amount without a sign";
    EXPECT_EQ(Sent("OriginalEPSReferenceNumber"), "000318");
    EXPECT_EQ(Plugin().Calls(), (std::vector<std::string>{"Open", "BeginTransaction", "PerformTransaction"}));
}

TEST_F(frmSpainPopupEntryTest, RecallLookupFillsTheOriginalTransactionFromTheStoredRecord) {
    gCardAuth.Synchronous = false;
    // The row is stored under 1207, the number that gstrRecallID names below. Its amount is in
    // cents, so "4500" must come back in the input as "45,00".
    InsertDCCRow("1207", "000318", "4500", "0", "17112025", "4512345678901234", "1228", "0");
    gLocalSettings.gintRecallType = 1;
    gLocalSettings.gstrRecallID = "1207";
    vb::ObjectRef record = NewRecord();
    CallEntry("Automatic", Money(-45), record);
    frmSpainPopup& p = Popup();
    EXPECT_EQ(m_State, Refund);
    EXPECT_EQ(p.txtOriginalTicketNo.Text(), "000318");
    EXPECT_EQ(p.txtOriginalAmount.Text(), "45,00");
    EXPECT_EQ(p.txtOriginalConversionRate.Text(), "0");
    EXPECT_EQ(p.txtOriginalTransactionDate.Text(), "17112025");
    // The date is kept twice, as text in day, month, year order and in the date picker. "17112025"
    // must set the picker to 17 November 2025, or the two would disagree.
    EXPECT_EQ(p.dtpOriginalTransactionDate.Value(), vb::MakeDate(2025, 11, 17).Serial());
    // The stored card number and expiry go into the two refund fields, not into the inputs for a
    // new card.
    EXPECT_EQ(p.txtRField1.Text(), "4512345678901234");
    EXPECT_EQ(p.txtRField2.Text(), "1228");
    EXPECT_EQ(p.txtOriginalCustCurrNumericCode.Text(), "");
    EXPECT_EQ(p.txtOriginalPOSID.Text(), "00000003");
    EXPECT_EQ(p.txtOriginalApprovalCode.Text(), "A1B2C3");

    // A number with no row leaves what ClearInputs left.
    gLocalSettings.gstrRecallID = "1208";
    // The same popup is used again, so the ticket and the card of 1207 would still be shown if the
    // entry did not clear its inputs before the lookup. Rate and currency go back to "0".
    CallEntry("Automatic", Money(-45), record);
    EXPECT_EQ(p.txtOriginalTicketNo.Text(), "");
    EXPECT_EQ(p.txtRField1.Text(), "");
    EXPECT_EQ(p.txtOriginalConversionRate.Text(), "0");
    EXPECT_EQ(p.txtOriginalCustCurrNumericCode.Text(), "0");
    EXPECT_TRUE(forms::transcript::Boxes().empty());

    // A number that is none: the error box, False, the popup not shown.
    gLocalSettings.gstrRecallID = "12A";
    // The answer has to be queued before the call, because the error box opens inside the entry.
    Script({forms::step::Answer(forms::vbOK)});
    EXPECT_FALSE(CallEntry("Automatic", Money(-45), record));
    // No box had been shown up to here, so the single one belongs to this call.
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
    EXPECT_EQ(forms::transcript::Boxes()[0].title, "Vx EFT");
    EXPECT_FALSE(p.Visible());
}

TEST_F(frmSpainPopupEntryTest, SynchronousApprovalHandsTheResultToTheCaller) {
    Popup().Show();
    // The script is queued before the entry is called. The entry returns only after the last click
    // has closed the result, so nothing could be scripted during the call from here.
    ScriptManualSale(Approval());
    vb::ObjectRef record = NewRecord();
    com::Let(record, "Pan", "KEEP");
    EXPECT_TRUE(CallEntry("Automatic", Money(30), record));
    EXPECT_EQ(Field(record, "Result"), "5") << "a fixed text, not the plug-in's result";
    EXPECT_EQ(Field(record, "TerminateLoop"), "1");
    // The plug-in's properties arrive under the caller's names: EPSReferenceNumber as EFTSequence,
    // PosID as TerminalID, StoreID as Issue, TenderType as Scheme and CompletionDescription as
    // Message.
    EXPECT_EQ(Field(record, "EFTSequence"), "000318");
    EXPECT_EQ(Field(record, "AuthorisationCode"), "A1B2C3");
    // After an approval the typed number replaces the marker. A refusal in the same mode leaves
    // the marker, as a later case shows.
    EXPECT_EQ(Field(record, "Pan"), "4512345678901234");
    EXPECT_EQ(Field(record, "Expiry"), "1228");
    EXPECT_EQ(Field(record, "Scheme"), "VISA");
    EXPECT_EQ(Field(record, "Message"), "APROBADA");
    EXPECT_EQ(Field(record, "Referral"), "");
    EXPECT_EQ(Field(record, "TerminalID"), "00000003");
    EXPECT_EQ(Field(record, "Issue"), "0000000042");
    EXPECT_TRUE(m_DidItWork);
    EXPECT_TRUE(gblnTransactionDone);
    EXPECT_FALSE(Popup().Visible()) << "the Close hid the popup";
    EXPECT_TRUE(Popup().IsLoaded()) << "the plug-in session stays open between tenders";
    EXPECT_EQ(Sent("CardNumber"), "4512345678901234");
    EXPECT_EQ(Sent("ReadingType"), "READ_TYPE_MANUAL");
    EXPECT_EQ(gstrMotsValue, "True") << "Manual keeps the customer-not-present setting";
}

TEST_F(frmSpainPopupEntryTest, ModalPopupReturnsWhenCancelHidesIt) {
    // The modal popup holds the entry until it is hidden. Cancel only hides it, so it is still
    // loaded afterwards and the plug-in session was not closed.
    gCardAuth.PopupModal = true;
    Script({Click("frmSpainPopup.cmdCancel")});
    vb::ObjectRef record = NewRecord();
    EXPECT_FALSE(CallEntry("Automatic", Money(30), record));
    EXPECT_FALSE(Popup().Visible());
    EXPECT_TRUE(Popup().IsLoaded());
    EXPECT_EQ(m_State, Finalising);
    // Result is "5" after a Cancel just as after an approval, so a caller has to go by the entry's
    // return value to tell them apart.
    EXPECT_EQ(Field(record, "Result"), "5");
    EXPECT_EQ(Plugin().Calls(), (std::vector<std::string>{"Open"})) << "nothing was started";
}

TEST_F(frmSpainPopupEntryTest, EmptySharedPanKeepsTheCallersAfterAutomaticAndEmptiesItAfterPreRecorded) {
    // The refusal brings a code and a description only. Although a number is keyed in the first
    // half, the shared Pan is empty afterwards, and the two entries treat that differently.
    const std::map<std::string, std::string> refusal = {{"CompletionCode", "190"},
                                                        {"CompletionDescription", "DENEGADA"}};
    Popup().Show();
    ScriptManualSale(refusal, "code \"190\"");
    vb::ObjectRef record = NewRecord();
    com::Let(record, "Pan", "KEEP");
    EXPECT_FALSE(CallEntry("Automatic", Money(30), record));
    EXPECT_EQ(Field(record, "Pan"), "KEEP");
    EXPECT_EQ(Field(record, "Result"), "5");

    // The last click of the first half hid the popup, so it is shown again. The record is used
    // again too and still holds "KEEP".
    Popup().Show();
    // PreRecorded starts the transaction without a card or an OK, so this script begins with the
    // plug-in's answer.
    Script({Call("plug-in answers", [this, refusal] { Answer(refusal); }),
            forms::step::Answer(forms::vbOK, "code \"190\""), Click("frmSpainPopup.cmdok")});
    EXPECT_FALSE(CallEntry("PreRecorded", Money(-30), record));
    EXPECT_EQ(Field(record, "Pan"), "");
    EXPECT_EQ(Field(record, "Result"), "RQST_SUCCESS") << "the shared record's Result";
}

// The three rows refuse at successive stages. An unreadable PosID stops the start before any call.
// A refused BeginTransaction leaves nothing to end. A refused attribute after an accepted begin
// must be followed by EndTransaction, or the plug-in would keep the transaction open.
TEST_F(frmSpainPopupEntryTest, RefusedStartsShowTheirMessageAndLeaveThePopupToClose) {
    struct Row {
        const char* id;
        std::function<void(RecordingPlugin&)> refuse;
        const char* message;
        std::vector<std::string> calls;
    } rows[] = {
        {"closed-plug-in", [](RecordingPlugin& p) { p.readAnswers["PosID"] = "RQST_FAILURE"; },
         "You are using an Invalid POS ID", {}},
        {"no-new-transaction", [](RecordingPlugin& p) { p.callAnswers["BeginTransaction"] = "RQST_FAILURE"; },
         "The Plug-in is not prepared to treat a new Credit transaction.", {"BeginTransaction"}},
        {"cash-back", [](RecordingPlugin& p) { p.writeAnswers["AmountCashBack"] = "RQST_FAILURE"; },
         "Invalid CashBackAmount", {"BeginTransaction", "EndTransaction"}},
    };
    gCardAuth.Synchronous = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        RecordingPlugin& plugin = Plugin();
        // Refusals stay set on the control until they are removed, so each row first takes away
        // those of the row before.
        plugin.readAnswers.clear();
        plugin.callAnswers.clear();
        plugin.writeAnswers.clear();
        vb::ObjectRef record = NewRecord();
        // The cash back of 20 is what makes the last row possible, since it is the write of
        // AmountCashBack that is refused there.
        CallEntry("Automatic", Money(30), record, Money(20));
        // The refusal is set after the entry, so the popup is set up with a willing plug-in and
        // the failure falls in Start_Processing.
        row.refuse(plugin);
        plugin.log.clear();
        Script({forms::step::Answer(forms::vbOK, row.message)});
        EXPECT_FALSE(Popup().Start_Processing(false));
        EXPECT_EQ(plugin.Calls(), row.calls) << "no PerformTransaction after a refusal";
        EXPECT_EQ(m_State, Finalising);
        EXPECT_FALSE(m_DidItWork);
        // This is the look of the Finalising screen. It shows that the failed start also laid the
        // form out again and did not just change the state.
        EXPECT_EQ(Popup().cmdok.Caption(), "&Close");
        EXPECT_TRUE(Popup().cmdok.Enabled()) << "the operator can close the popup";
    }
}

TEST_F(frmSpainPopupEntryTest, CashBackIsSentAsDigitsOrAsTheNumberZero) {
    gCardAuth.Synchronous = false;
    vb::ObjectRef record = NewRecord();
    // 20 goes out as the text "2000". Zero goes out as a number, which the control's log marks
    // with "#". 0.001 is not zero, so it takes the way of the text, but no whole cent is left and
    // "0" is sent.
    const struct {
        double cash;
        const char* sent;
    } rows[] = {{20, "2000"}, {0, "#0"}, {0.001, "0"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sent);
        CallEntry("Automatic", Money(30), record, Money(row.cash));
        Plugin().log.clear();
        ASSERT_TRUE(Popup().Start_Processing(false));
        const auto& log = Plugin().log;
        // The log line is searched instead of using Sent, because CStr would give "0" for both the
        // number and the text.
        EXPECT_NE(std::find(log.begin(), log.end(), std::string("Let AmountCashBack=") + row.sent), log.end());
    }
}

TEST_F(frmSpainPopupEntryTest, OposReceiptPrinterIsClaimedAtTheEntryAndReleasedAfter) {
    gCardAuth.Synchronous = false;
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "Receipt1"));
    // These two globals make the entry use the OPOS printer registered above; its name must match
    // the registered one.
    gintActivePrinterType = OPOSPrinter;
    gstrActivePrinterName = "Receipt1";
    vb::ObjectRef record = NewRecord();
    EXPECT_FALSE(CallEntry("Automatic", Money(30), record));
    frmSpainPopup& p = Popup();
    // The settings can still be read after the release, so they prove that the printer was claimed
    // and set up during the entry although it is disabled again now.
    EXPECT_EQ(p.OPOSPOSPrinter1.MapMode(), 4);
    EXPECT_TRUE(p.OPOSPOSPrinter1.RecLetterQuality());
    EXPECT_EQ(p.OPOSPOSPrinter1.RecLineChars(), 45);
    EXPECT_FALSE(p.OPOSPOSPrinter1.DeviceEnabled()) << "released when the entry returned";
    EXPECT_TRUE(forms::transcript::Boxes().empty());

    // The same device now answers with a failure, so the second entry stops at the printer's
    // set-up, before the popup is prepared.
    opos::SetPrinterAnswers("Receipt1", {opos::OPOS_E_FAILURE, 4, true});
    Script({forms::step::Answer(forms::vbOK, "Error Initialising Printer")});
    // A marker: a purchase that was set up would have moved the state to Swipe.
    m_State = Finalising;
    EXPECT_FALSE(CallEntry("Automatic", Money(30), record));
    EXPECT_EQ(m_State, Finalising) << "the popup was not set up";
    EXPECT_FALSE(p.OPOSPOSPrinter1.DeviceEnabled());
    EXPECT_FALSE(p.Visible());
    // The failure belongs to the registered device and not to the popup, so it is taken back
    // before the case ends.
    opos::SetPrinterAnswers("Receipt1", {});
}

} // namespace
} // namespace vx::eft::testing
