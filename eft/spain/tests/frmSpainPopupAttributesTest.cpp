// frmSpainPopupAttributesTest.cpp - what the Spanish popup writes on the
// plug-in between BeginTransaction and PerformTransaction, in order, with
// the refusals that end a setter; and the popup's life: the plug-in session
// opened at load and closed at unload, Cancel and Manual by state, and the
// end-of-service hook unloading the real popup.
#include <gtest/gtest.h>

#include <algorithm>

#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/session/modSessionChecks.h"
#include "eft/spain/tests/SpainPopupTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using Names = std::vector<std::string>;

// The fixture starts each case with a purchase of -12.5 and an empty plug-in log. The case then
// calls one of the popup's setters directly, with no entry and no operator's OK before it. What
// Writes() returns is therefore the work of that setter alone.
class frmSpainPopupAttributesTest : public SpainPopupTest {
protected:
    void SetUp() override {
        SpainPopupTest::SetUp();
        Popup().mstrTransactionType = "TRANS_TYPE_PURCHASE";
        // The amount is negative on purpose. The setter must send it without sign or separator, so
        // -12.5 becomes "1250", and a setter that kept the sign would fail the first case.
        Popup().mcurAmount = Money(-12.5);
        // This comes after the base set-up, because calls recorded up to then, such as the Open,
        // would otherwise stay in the log that the cases read.
        Plugin().log.clear();
    }
    // The whole line must be equal; a longer line that merely contains the text does not count.
    // Expected texts must therefore match to the last blank.
    bool Logged(const std::string& line) {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // CStr turns whatever was written into text, so this cannot tell the number 0 from the text
    // "0". A case that cares about the type must look at Written itself.
    std::string Sent(const char* name) { return vb::CStr(Plugin().Written(name)); }
};

// The setter logs this line when it reaches its end. The cases use it both ways: present after a
// full run, also one with an illegal attribute, and absent when a refusal ended the setter early.
constexpr const char* kBasicOver = "--------------------------- Function SetPlugINAttributesBasic is over------------------";

TEST_F(frmSpainPopupAttributesTest, BasicWritesElevenAttributesInOrder) {
    Popup().SetPlugINAttributesBasic();
    // The list is compared as a whole, so an attribute that is added, dropped or moved fails here.
    // A change to the order in the setter must be made in this list as well.
    EXPECT_EQ(Plugin().Writes(), (Names{"OperatorID", "StoreID", "EnterpriseCode", "AutoCommit", "Currency",
                                        "Installment", "LocalFloor", "TotalFloor", "TrainingMode", "TransactionType",
                                        "AmountTransaction"}));
    EXPECT_EQ(Sent("OperatorID"), "00000012");
    EXPECT_EQ(Sent("StoreID"), "0000000042");
    EXPECT_EQ(Sent("Currency"), "EUR");
    // Sent would give "0" for a number and for a text alike, so the Variant's type is checked to
    // make sure that a 16-bit integer reaches the plug-in.
    EXPECT_EQ(vb::VarType(Plugin().Written("Installment")), vb::vbInteger);
    EXPECT_EQ(Sent("LocalFloor"), "5000");
    EXPECT_EQ(Sent("TotalFloor"), "9000");
    EXPECT_EQ(Sent("AmountTransaction"), "1250") << "the absolute amount";
    EXPECT_TRUE(Logged(".StoreID = 0000000042"));
    EXPECT_TRUE(Logged(".AutoCommit = False"));
    EXPECT_TRUE(Logged(".Installment = 0"));
    EXPECT_TRUE(Logged(".AmountTransaction = 1250"));
    EXPECT_TRUE(Logged(kBasicOver));
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(frmSpainPopupAttributesTest, RefusalEndsTheSetterAndIllegalGoesOn) {
    // A closed plug-in refuses the write and the read of StoreID alike.
    Plugin().writeAnswers["StoreID"] = "RQST_FAILURE";
    // The write answer alone would not end the setter: the second half of this case shows that a
    // refused write goes on when the value can be read back. Both answers are needed to get the
    // box.
    Plugin().readAnswers["StoreID"] = "RQST_FAILURE";
    Script({forms::step::Answer(forms::vbOK, "Invalid Store ID")});
    Popup().SetPlugINAttributesBasic();
    // StoreID is in the list although it was refused, since the control records the attempt. The
    // nine attributes after it were not tried.
    EXPECT_EQ(Plugin().Writes(), (Names{"OperatorID", "StoreID"}));
    EXPECT_EQ(Prompts(), Names{"Invalid Store ID"});
    EXPECT_FALSE(Logged(kBasicOver));

    // A refused write whose trace reads the value back is judged by that
    // read; RQST_ILLEGAL shows nothing; both go on.
    Plugin().log.clear();
    Plugin().readAnswers.clear();
    // The assignment replaces the whole map, so the StoreID refusal from the first half is gone
    // too and only these two attributes are answered with an error.
    Plugin().writeAnswers = {{"OperatorID", "RQST_FAILURE"}, {"EnterpriseCode", "RQST_ILLEGAL"}};
    Popup().SetPlugINAttributesBasic();
    EXPECT_EQ(Plugin().Writes().size(), 11u);
    // Prompts still holds the box from the first call, so an unchanged list of one means that the
    // second call showed none.
    EXPECT_EQ(Prompts(), Names{"Invalid Store ID"}) << "no further box";
    EXPECT_TRUE(Logged(kBasicOver));
}

TEST_F(frmSpainPopupAttributesTest, BooleanTextThatIsNoneShowsTheErrorBoxAndStops) {
    SetPluginSetting("AutoCommit", "", true);
    // The popup works from the settings it has already read, so they must be read again before the
    // setter can meet the changed AutoCommit.
    Popup().ReadPluginSettings();
    Script({forms::step::Answer(forms::vbOK)});
    Popup().SetPlugINAttributesBasic();
    EXPECT_EQ(Plugin().Writes(), (Names{"OperatorID", "StoreID", "EnterpriseCode", "AutoCommit"}))
        << "the write of AutoCommit raised, and nothing after it was written";
    // A raised error takes another way out than a refusal: one box titled "Vx EFT" and an error
    // line in the log, where a refusal names the invalid attribute in its prompt.
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
    EXPECT_EQ(forms::transcript::Boxes()[0].title, "Vx EFT");
    EXPECT_TRUE(Logged("Error occured in function SetPlugINAttributesBasic"));
}

// All four card inputs are filled before the loop and stay the same, so gCardReadState alone
// decides what is sent. DataRead sends the two tracks, NotStarted the number and expiry, and
// ManualRead nothing at all.
TEST_F(frmSpainPopupAttributesTest, CardAttributesFollowTheReadState) {
    frmSpainPopup& p = Popup();
    p.txtRawTrack1.Text("B4512345678901234^PEREZ/ANA^2812101");
    p.txtRawTrack2.Text("4512345678901234=2812101");
    p.txtPAN.Text("4512345678901234");
    p.txtExpiry.Text("1228");
    const struct {
        const char* id;
        enmCardReadState state;
        Names writes;
        const char* reading;
    } rows[] = {{"swipe", DataRead, {"ReadingType", "MagStrip1", "MagStrip2"}, "READ_TYPE_ELECTRONIC"},
                {"keyed", NotStarted, {"ReadingType", "CardNumber", "CardExpiration"}, "READ_TYPE_MANUAL"},
                {"other", ManualRead, {}, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Plugin().log.clear();
        // The control keeps written values when its log is cleared. Without this erase, a
        // ReadingType left by the row before could satisfy the check of the next one.
        Plugin().values.erase("ReadingType");
        gCardReadState = row.state;
        p.SetPlugINAttributesPurchase();
        EXPECT_EQ(Plugin().Writes(), row.writes);
        // An empty text marks the row that expects no ReadingType, so there is nothing to compare.
        if (*row.reading) {
            EXPECT_EQ(Sent("ReadingType"), row.reading);
        }
    }
    // The first row wrote this track, and it can still be read although the log has been cleared
    // twice since.
    EXPECT_EQ(Sent("MagStrip2"), "4512345678901234=2812101");
    // The same card number is part of both tracks and of the typed PAN, so one search covers all
    // three. It runs over the lines of every row and fails if a trace prints the value it sends.
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find("4512345678901234"), std::string::npos) << "card data in the log: " << line;
    }
    // These traces name the attribute without its value. The blank at the end of the first belongs
    // to the line, as Logged compares whole lines.
    EXPECT_TRUE(Logged(".MagStrip1 "));
    EXPECT_TRUE(Logged(".CardNumber"));
}

TEST_F(frmSpainPopupAttributesTest, RefundVoidAndReportRejectWriteTheOriginalOperation) {
    frmSpainPopup& p = Popup();
    // The inputs are filled anew before every row, and once more before the report reject, so no
    // case depends on what an earlier setter left in them. The amount is typed with its sign and a
    // decimal comma.
    auto fill = [&p] {
        p.txtOriginalAmount.Text("-45,00");
        p.txtOriginalCustCurrNumericCode.Text("826");
        p.txtOriginalApprovalCode.Text("A1B2C3");
        p.txtOriginalTransactionDate.Text("17112025");
        p.txtOriginalTicketNo.Text("000318");
        p.txtOriginalPOSID.Text("00000003");
        p.txtOriginalStoreID.Text("0000000042");
        p.txtRField1.Text("B4512345678901234^PEREZ/ANA^2812101");
        p.txtRField2.Text("4512345678901234=2812101");
    };
    // The void and the report reject write exactly these six. A refund puts
    // CustomerCurrencyNumeCode after the amount and adds further attributes at the end.
    const Names original = {"OriginalAmount", "OriginalApprovalCode", "OriginalDate", "OriginalEPSReferenceNumber",
                            "OriginalPosID", "OriginalStoreID"};
    // After the original operation, the swiped refund ends with ReadingType and the two tracks.
    // The row with the rate "0,0" and ManualRead ends with ConversionRate instead. In each row
    // "-45,00" must arrive as "4500".
    struct Row {
        const char* id;
        const char* rate;
        std::function<void()> set;
        Names writes;
        const char* amount;
    } rows[] = {
        {"refund-swiped", "0", [&p] { gCardReadState = DataRead; p.SetPlugINAttributesRefund(); },
         {"OriginalAmount", "CustomerCurrencyNumeCode", "OriginalApprovalCode", "OriginalDate",
          "OriginalEPSReferenceNumber", "OriginalPosID", "OriginalStoreID", "ReadingType", "MagStrip1", "MagStrip2"},
         "4500"},
        {"refund-with-rate", "0,0", [&p] { gCardReadState = ManualRead; p.SetPlugINAttributesRefund(); },
         {"OriginalAmount", "CustomerCurrencyNumeCode", "OriginalApprovalCode", "OriginalDate",
          "OriginalEPSReferenceNumber", "OriginalPosID", "OriginalStoreID", "ConversionRate"},
         "4500"},
        // A void served with minus the amount names its original by the
        // amount alone: the plug-in takes no sign.
        {"void", "0", [&p] { p.SetPlugINAttributesVoid(); }, original, "4500"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        fill();
        p.txtOriginalConversionRate.Text(row.rate);
        Plugin().log.clear();
        row.set();
        EXPECT_EQ(Plugin().Writes(), row.writes);
        EXPECT_EQ(Sent("OriginalAmount"), row.amount);
    }
    // A refund takes the tracks from txtRField1 and txtRField2, not from the raw track inputs that
    // the purchase reads; those are not filled in this case.
    EXPECT_EQ(Sent("MagStrip1"), "B4512345678901234^PEREZ/ANA^2812101");

    // The report reject takes the refused sale from the record, over what was typed.
    gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
    // The record holds the amount in cents and without a separator. "3000" is put into the input
    // as "30,00" and goes to the plug-in as "3000" again.
    gobjDCCRecord->Amount = "3000";
    gobjDCCRecord->ApprovalCode = "Z9";
    gobjDCCRecord->EPSReferenceNumber = "000777";
    gobjDCCRecord->POS_ID = "00000003";
    gobjDCCRecord->Store_ID = "0000000042";
    gobjDCCRecord->TxnDate = "16122026";
    // The typed values differ from the record, for example ticket 000318 against 000777, so the
    // checks below show which source was used.
    fill();
    p.txtOriginalConversionRate.Text("0");
    Plugin().log.clear();
    p.SetPlugINAttributesReportReject();
    EXPECT_EQ(Plugin().Writes(), original);
    EXPECT_EQ(Sent("OriginalAmount"), "3000");
    EXPECT_EQ(Sent("OriginalEPSReferenceNumber"), "000777");
    EXPECT_EQ(Sent("OriginalDate"), "16122026");
    EXPECT_EQ(p.txtOriginalAmount.Text(), "30,00");
    EXPECT_TRUE(forms::transcript::Boxes().empty());

    // An original amount that is no number fails before the control is touched.
    p.txtOriginalAmount.Text("abc");
    // The log must be empty here, or the six writes of the report reject would hide that the
    // failing void wrote nothing.
    Plugin().log.clear();
    Script({forms::step::Answer(forms::vbOK)});
    p.SetPlugINAttributesVoid();
    EXPECT_EQ(Plugin().Writes(), Names{});
}

// These cases use the base fixture as it is. The plug-in log is not cleared at the start, so the
// Open from the load is still its first entry.
class frmSpainPopupLifeTest : public SpainPopupTest {};

TEST_F(frmSpainPopupLifeTest, LoadOpensThePlugInAndAFailedOpenIsReportedWithTheFormKept) {
    EXPECT_EQ(Plugin().Calls(), Names{"Open"});
    EXPECT_EQ(Popup().mudtPlugInSettings.POS_ID, "00000003");
    EXPECT_EQ(Popup().mudtPlugInSettings.AutoCommit, "False");
    // False stands for an entry that is still waiting for its result. The unload must set the
    // flag, or such an entry would go on waiting.
    gblnTransactionDone = false;
    Popup().UnloadForm(forms::vbFormCode);
    EXPECT_TRUE(gblnTransactionDone) << "an entry still waiting ends with the unload";

    EXPECT_EQ(Plugin().Calls(), (Names{"Open", "Close"})) << "the unload closes the plug-in session";

    // The next load opens it again; a refused open is reported and the form kept.
    Plugin().callAnswers["Open"] = "RQST_FAILURE";
    Script({forms::step::Answer(forms::vbOK, "The PLUG-IN has not been initialized correctly.")});
    // The same popup object is loaded again, this time with an Open that fails. After the box it
    // stays loaded and in Swipe, as after a good load.
    Popup().Load();
    EXPECT_TRUE(Popup().IsLoaded());
    EXPECT_EQ(Plugin().Calls(), (Names{"Open", "Close", "Open"}));
    EXPECT_EQ(m_State, Swipe);
}

// Cancel ends the tender from Swipe, Manual and Refund. A void or refund that had gone on to Swipe
// steps back to its own screen instead, Refund for recall kind 999 and Void for 3. While
// authorising, Cancel changes nothing.
TEST_F(frmSpainPopupLifeTest, CancelByState) {
    gCardAuth.Synchronous = false;
    frmSpainPopup& p = Popup();
    struct Row {
        const char* id;
        enmState state;
        bool voidRefund;
        std::int32_t recall;
        enmState after;
        bool done;
    } rows[] = {
        {"swipe-purchase", Swipe, false, 0, Finalising, true},
        {"manual-purchase", Manual, false, 0, Finalising, true},
        {"swipe-refund", Swipe, true, 999, Refund, false},
        {"swipe-void", Swipe, true, 3, Void, false},
        {"refund", Refund, true, 1, Finalising, true},
        {"authorising", authorising, false, 0, authorising, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Rows that end the tender hide the popup, so it has to be shown again before each one.
        p.Show();
        m_State = row.state;
        // Both flags start at the opposite of what an ending Cancel leaves, so a value from the
        // row before cannot pass for a result.
        m_DidItWork = true;
        gblnTransactionDone = false;
        p.mblnVoidRefund = row.voidRefund;
        gLocalSettings.gintRecallType = row.recall;
        p.cmdCancel_Click();
        EXPECT_EQ(m_State, row.after);
        EXPECT_EQ(gblnTransactionDone, row.done);
        EXPECT_EQ(p.Visible(), !row.done);
        if (row.done) {
            EXPECT_FALSE(m_DidItWork);
        }
        EXPECT_FALSE(p.tmrWait.Enabled());
    }

    // In Dcc the customer refuses the conversion: a report reject starts.
    gLocalSettings.gintRecallType = 0;
    // The report reject takes the amount of the refused sale from this record, so it must exist
    // before Cancel is pressed.
    gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
    gobjDCCRecord->Amount = "3000";
    m_State = Dcc;
    Plugin().log.clear();
    p.cmdCancel_Click();
    EXPECT_EQ(vb::CStr(Plugin().Written("TransactionType")), "TRANS_TYPE_REPORT_REJECT");
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(Plugin().Calls(), (Names{"BeginTransaction", "PerformTransaction"}));
}

TEST_F(frmSpainPopupLifeTest, ManualSetsTheCustomerNotPresentAndSwitchesToManual) {
    frmSpainPopup& p = Popup();
    p.Show();
    m_State = Swipe;
    // Setting m_State moves nothing on the screen. Form_Resize lays out the Swipe screen, the one
    // on which cmdNew is visible and enabled.
    p.Form_Resize();
    gstrMotsValue = "False";
    p.cmdNew_Click();
    EXPECT_EQ(gstrMotsValue, "True");
    EXPECT_EQ(m_State, Manual);
    EXPECT_TRUE(p.fraManual.Visible());
    // NotStarted is the read state with which the purchase setter sends the typed number and
    // expiry, so Manual has to leave it that way.
    EXPECT_EQ(gCardReadState, NotStarted);
}

TEST_F(frmSpainPopupLifeTest, CloseBoxActsAsCancelWhereCancelIsOnAndIsRefusedElsewhere) {
    gCardAuth.Synchronous = false;
    frmSpainPopup& p = Popup();
    vb::ObjectRef record = NewRecord();
    CallEntry("Automatic", Money(30), record);
    p.Show();
    m_State = authorising;
    // The close box goes by whether Cancel is enabled, and only Form_Resize brings the button in
    // line with the new state. Each change of m_State here is therefore followed by a resize.
    p.Form_Resize();
    p.CloseBox();
    EXPECT_TRUE(p.IsLoaded());
    EXPECT_FALSE(gblnTransactionDone) << "no way out while the plug-in works";
    m_State = Swipe;
    p.Form_Resize();
    p.CloseBox();
    EXPECT_TRUE(p.IsLoaded()) << "the plug-in session stays open";
    EXPECT_TRUE(gblnTransactionDone);
    EXPECT_EQ(m_State, Finalising);
    EXPECT_FALSE(m_DidItWork);
    // Closing by the box ended the tender without starting a transaction and without a Close of
    // the plug-in.
    EXPECT_EQ(Plugin().Calls(), Names{"Open"});
}

} // namespace
} // namespace vx::eft::testing
