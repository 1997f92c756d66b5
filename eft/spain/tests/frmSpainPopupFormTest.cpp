// frmSpainPopupFormTest.cpp - the Spanish popup as designed, its layout by
// state, the clearing of its inputs and its amount and rate texts, on an
// es-ES till with the recording plug-in control.
#include <gtest/gtest.h>

#include <algorithm>

#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/spain/tests/SpainPopupTest.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

// No extra set-up is needed: the cases set state, amount and inputs on the loaded popup and call
// its methods directly, without an entry or a transaction.
class frmSpainPopupFormTest : public SpainPopupTest {};

TEST_F(frmSpainPopupFormTest, DesignGivesTheSizeCaptionButtonsAndFieldLengths) {
    frmSpainPopup& p = Popup();
    EXPECT_EQ(p.ScaleWidth(), 8595);
    EXPECT_EQ(p.ScaleHeight(), 5280);
    EXPECT_EQ(p.Caption(), "Electronic Funds Transfer - Spain");
    // With Cancel set, Escape presses cmdCancel. cmdok is not the default button, so Enter in an
    // input does not press it.
    EXPECT_TRUE(p.cmdCancel.Cancel());
    EXPECT_FALSE(p.cmdok.Default());
    EXPECT_EQ(p.cmdok.TabIndex(), 0);
    EXPECT_FALSE(p.tmrWait.Enabled());
    EXPECT_EQ(p.tmrWait.Interval(), 1000);
    // The lengths limit what the operator can type: four characters for the expiry, eight for a
    // date such as 17112025, and three for the numeric currency code.
    const struct {
        forms::TextBox* box;
        int maxLength;
    } boxes[] = {{&p.txtPAN, 20},           {&p.txtExpiry, 4},
                 {&p.txtOriginalTicketNo, 30}, {&p.txtOriginalConversionRate, 10},
                 {&p.txtOriginalApprovalCode, 20}, {&p.txtOriginalAmount, 20},
                 {&p.txtOriginalPOSID, 10},  {&p.txtOriginalStoreID, 10},
                 {&p.txtOriginalCustCurrNumericCode, 3}, {&p.txtOriginalTransactionDate, 8},
                 {&p.txtRField1, 100},       {&p.txtRField2, 100}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box->Name());
        EXPECT_EQ(b.box->MaxLength(), b.maxLength);
        EXPECT_EQ(b.box->Text(), "") << "an input starts empty, not with its own name";
    }
    // A control inside a frame is seen only while that frame is visible, so the layout has to show
    // the outer frame together with the inner one. The void and dcc rows of the next case list
    // both for this reason.
    EXPECT_EQ(p.fraVoidRefundOriginalInfo.Container(), &p.fraVoidRefund);
    EXPECT_EQ(p.fraDCC.Container(), &p.fraFinalising);
    EXPECT_EQ(p.lblQuestion.Caption(), "Conversion Rate Accepted By Customer? [ Y / N]");
}

// Each row gives the complete screen for one state. The popup is never reset between rows, so a
// layout that only switched things on would fail on what the row before left visible.
TEST_F(frmSpainPopupFormTest, LayoutFollowsTheStateAlone) {
    // The timer runs in Swipe only, and cmdNew is offered only there. Reprint is on once a result
    // stands, in Finalising and postdcc. Dcc turns the two buttons into the answers Yes and No.
    // The void row has OK off because no card data has been entered.
    struct Row {
        const char* id;
        enmState state;
        std::vector<std::string> frames;
        bool timer, ok;
        const char* okCaption;
        bool cancel;
        const char* cancelCaption;
        bool reprint, question, manual;
    } rows[] = {
        {"swipe", Swipe, {"fraAutomatic"}, true, true, "&OK", true, "&Cancel", false, false, true},
        {"manual", Manual, {"fraManual"}, false, true, "&OK", true, "&Cancel", false, false, false},
        {"authorising", authorising, {"fraAuthorising"}, false, false, "&OK", false, "&Cancel", false, false, false},
        {"finalising", Finalising, {"fraFinalising"}, false, true, "&Close", false, "&Cancel", true, false, false},
        {"void", Void, {"fraVoidRefund", "fraVoidRefundOriginalInfo", "fraVoidRefundCreditCardInfo"}, false, false,
         "&OK", true, "&Cancel", false, false, false},
        {"dcc", Dcc, {"fraFinalising", "fraDCC"}, false, true, "&Yes", true, "&No", false, true, false},
        {"postdcc", postdcc, {"fraFinalising", "fraDCC"}, false, true, "&Close", false, "&Cancel", true, true, false},
    };
    frmSpainPopup& p = Popup();
    // All eight frames are listed, so the loop below also checks those that must be hidden and not
    // only those a row names.
    forms::Frame* all[] = {&p.fraAutomatic, &p.fraManual, &p.fraAuthorising, &p.fraFinalising, &p.fraVoidRefund,
                           &p.fraVoidRefundOriginalInfo, &p.fraVoidRefundCreditCardInfo, &p.fraDCC};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        m_State = row.state;
        // Changing m_State has no effect on the controls until this call.
        p.Form_Resize();
        p.Form_Resize();   // twice in a row: the same screen
        for (forms::Frame* f : all) {
            const bool shown = std::find(row.frames.begin(), row.frames.end(), f->Name()) != row.frames.end();
            EXPECT_EQ(f->Visible(), shown) << f->Name();
        }
        EXPECT_EQ(p.tmrWait.Enabled(), row.timer);
        EXPECT_EQ(p.cmdok.Enabled(), row.ok);
        EXPECT_EQ(p.cmdok.Caption(), row.okCaption);
        EXPECT_EQ(p.cmdCancel.Enabled(), row.cancel);
        EXPECT_EQ(p.cmdCancel.Caption(), row.cancelCaption);
        EXPECT_EQ(p.cmdReprint.Enabled(), row.reprint);
        EXPECT_EQ(p.lblQuestion.Visible(), row.question);
        EXPECT_EQ(p.cmdNew.Visible(), row.manual);
        EXPECT_EQ(p.cmdNew.Enabled(), row.manual);
    }
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << "focus before the form is shown is no error";
}

TEST_F(frmSpainPopupFormTest, VoidAndRefundCaptionsAndOkByCardData) {
    frmSpainPopup& p = Popup();
    // The sign of the amount chooses the caption of a void. Zero counts with the positive amounts,
    // so 2.50 and 0 give a void refund, while -0.01 is already a plain void.
    const struct {
        const char* id;
        enmState state;
        double amount;
        const char* caption;
    } captions[] = {{"void-refund", Void, 2.50, "Void Refund Transaction"},
                    {"void-zero", Void, 0, "Void Refund Transaction"},
                    {"void", Void, -0.01, "Void Transaction"},
                    {"refund", Refund, -2.50, "Refund Transaction"}};
    for (const auto& c : captions) {
        SCOPED_TRACE(c.id);
        p.mcurAmount = Money(c.amount);
        m_State = c.state;
        p.Form_Resize();
        EXPECT_EQ(p.fraVoidRefundOriginalInfo.Caption(), c.caption);
    }
    m_State = Refund;
    // OK needs either a read card or both typed values. A number without an expiry leaves it off,
    // DataRead turns it on without an expiry, and NotStarted needs the expiry as well.
    p.txtPAN.Text("4512345678901234");
    p.txtExpiry.Text("");
    gCardReadState = NotStarted;
    p.Form_Resize();
    EXPECT_FALSE(p.cmdok.Enabled());
    gCardReadState = DataRead;
    p.Form_Resize();
    EXPECT_TRUE(p.cmdok.Enabled());
    // The read state goes back first, so the expiry alone must turn the button on in this step.
    gCardReadState = NotStarted;
    p.txtExpiry.Text("1228");
    p.Form_Resize();
    EXPECT_TRUE(p.cmdok.Enabled());
    // PreConnect is no state of the table: the screen stays as it was.
    m_State = PreConnect;
    p.Form_Resize();
    EXPECT_TRUE(p.fraVoidRefund.Visible());
}

TEST_F(frmSpainPopupFormTest, ClearInputsEmptiesInputsLabelsAndTheRecordButItsCurrencyCode) {
    frmSpainPopup& p = Popup();
    gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
    clsDCCRecord& r = *gobjDCCRecord;
    // The chain gives ten fields the same text. The currency code is set apart because ClearInputs
    // must leave it alone.
    r.TransactionNo = r.EPSReferenceNumber = r.ApprovalCode = r.TxnDate = r.POS_ID = r.Store_ID = r.Amount =
        r.ConversionRate = r.Field1 = r.Field2 = "x";
    r.CustCurrNumericCode = "826";
    for (forms::TextBox* box : {&p.txtPAN, &p.txtExpiry, &p.txtRawTrack1, &p.txtRawTrack2, &p.txtOriginalTicketNo,
                                &p.txtOriginalApprovalCode, &p.txtOriginalTransactionDate, &p.txtOriginalAmount,
                                &p.txtOriginalPOSID, &p.txtOriginalStoreID, &p.txtRField1, &p.txtRField2,
                                &p.txtOriginalConversionRate, &p.txtOriginalCustCurrNumericCode})
        box->Text("12");
    p.lblAmount.Caption("30,00");
    p.lblCompletionCodeDesc.Caption("000  OK");
    // Both frame and input start opposite to what ClearInputs leaves. A refund without recall
    // locks the rate, and the next tender has to find it open again.
    p.txtOriginalConversionRate.Enabled(false);
    p.fraVoidRefundCreditCardInfo.Enabled(true);

    p.ClearInputs();
    for (forms::TextBox* box : {&p.txtPAN, &p.txtExpiry, &p.txtRawTrack1, &p.txtRawTrack2, &p.txtOriginalTicketNo,
                                &p.txtOriginalApprovalCode, &p.txtOriginalTransactionDate, &p.txtOriginalAmount,
                                &p.txtOriginalPOSID, &p.txtOriginalStoreID, &p.txtRField1, &p.txtRField2})
        EXPECT_EQ(box->Text(), "") << box->Name();
    // Rate and currency are reset to "0" and not emptied, so they are left out of the loop above.
    // The recall lookup shows the same "0" when it finds no row.
    EXPECT_EQ(p.txtOriginalConversionRate.Text(), "0");
    EXPECT_EQ(p.txtOriginalCustCurrNumericCode.Text(), "0");
    EXPECT_TRUE(p.txtOriginalConversionRate.Enabled());
    EXPECT_FALSE(p.fraVoidRefundCreditCardInfo.Enabled());
    EXPECT_EQ(p.lblAmount.Caption(), "");
    EXPECT_EQ(p.lblCompletionCodeDesc.Caption(), "");
    for (const std::string* field : {&r.TransactionNo, &r.EPSReferenceNumber, &r.ApprovalCode, &r.TxnDate, &r.POS_ID,
                                     &r.Store_ID, &r.Amount, &r.ConversionRate, &r.Field1, &r.Field2})
        EXPECT_EQ(*field, "");
    // The currency code survives in the record, although the input for it was reset to "0".
    EXPECT_EQ(r.CustCurrNumericCode, "826");
}

TEST_F(frmSpainPopupFormTest, AmountAndRateTextsInTheSpanishLocale) {
    frmSpainPopup& p = Popup();
    // The text is the amount with two decimals and the comma taken out, so at least three digits
    // remain: 0.07 is 0,07 and becomes "007", and -0.5 becomes "-050".
    const struct {
        double amount;
        const char* text;
    } without[] = {{12.5, "1250"}, {0.07, "007"}, {-3, "-300"}, {0, "000"}, {1234.56, "123456"}, {-0.5, "-050"}};
    for (const auto& w : without) {
        SCOPED_TRACE(w.text);
        EXPECT_EQ(p.GetAmountWithoutSeparator(Money(w.amount)), w.text);
    }
    // The way back puts the comma before the last two digits. Short texts are filled up, so "5"
    // gives "0,05", and surplus zeros go, so "000000" gives "0,00". The sign stays in front, as in
    // "-050" to "-0,50".
    const struct {
        const char* in;
        const char* out;
    } with[] = {{"5", "0,05"},   {"-300", "-3,00"}, {"000000", "0,00"}, {"0", "0,00"}, {"12", "0,12"},
                {"100", "1,00"}, {"1250", "12,50"}, {"-5", "-0,05"},    {"-050", "-0,50"}};
    for (const auto& w : with) {
        SCOPED_TRACE(w.in);
        EXPECT_EQ(p.GetAmountWithSeparator(w.in), w.out);
    }
    // The first digit says how many decimals the other nine have. In "2000012345" the 2 puts the
    // comma before the last two digits of 000012345, giving "0000123,45". With 0 the comma ends
    // the text, and with 9 it starts it.
    const struct {
        const char* in;
        const char* out;
        int decimals;
    } rates[] = {{"2000012345", "0000123,45", 2}, {"4000012345", "00001,2345", 4}, {"0000012345", "000012345,", 0},
                 {"9123456789", ",123456789", 9}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.in);
        // The value -1 cannot come from a rate, so the check below shows that the call itself set
        // the decimals.
        p.mintRateDecimals = -1;
        EXPECT_EQ(p.GetConversionRate(r.in), r.out);
        EXPECT_EQ(p.mintRateDecimals, r.decimals);
        p.mintRateDecimals = -1;
        // Turning the text back must give the ten digits again. The rate with nine decimals is the
        // exception: nothing stands before its comma, and the way back gives "0".
        EXPECT_EQ(p.GetConversionRateN(r.out), r.decimals == 9 ? "0" : r.in) << "and back";
    }
    // The 7 is a marker. The three texts that follow all give "0" and must not change it.
    p.mintRateDecimals = 7;
    EXPECT_EQ(p.GetConversionRateN("0"), "0");
    EXPECT_EQ(p.GetConversionRateN("0,3"), "0");
    EXPECT_EQ(p.GetConversionRateN("0,45"), "0");
    EXPECT_EQ(p.mintRateDecimals, 7) << "a rate that is none leaves the decimals";
    EXPECT_TRUE(forms::transcript::Boxes().empty());
    const auto lines = LogLines();
    // The log shows the amount as the es-ES locale writes it, 12,5 with a comma and without a
    // trailing zero.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Inside GetAmountWithoutSeparator with value = 12,5"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GetConversionRate with value = 2000012345Is Over"), lines.end());
}

TEST_F(frmSpainPopupFormTest, ConversionThatFailsShowsTheErrorBoxLogsAndGivesNothing) {
    frmSpainPopup& p = Popup();
    // Each row feeds one conversion a text with a letter where a digit is needed. The lambdas let
    // one loop check the three alike: empty result, one box, one log line naming the method and
    // its input.
    const struct {
        const char* id;
        std::function<std::string()> call;
        const char* line;
    } rows[] = {
        {"rate", [&] { return p.GetConversionRate("X000012345"); },
         "Error occurred in GetConversionRate with value = X000012345"},
        {"rate-n", [&] { return p.GetConversionRateN("abc"); }, "Error occurred in GetConversionRateN with value = abc"},
        {"amount", [&] { return p.GetAmountWithSeparator("12A"); },
         "Error occurred in GetAmountWithSeparator with value = 12A"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Without this the boxes of earlier rows would add up and the count of one would fail from
        // the second row on.
        forms::transcript::Clear();
        Script({forms::step::Answer(forms::vbOK)});
        // A failed conversion must leave the decimals of the last good rate, so 3 has to survive
        // all three calls.
        p.mintRateDecimals = 3;
        EXPECT_EQ(row.call(), "");
        EXPECT_EQ(p.mintRateDecimals, 3);
        ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
        EXPECT_EQ(forms::transcript::Boxes()[0].title, "Vx EFT");
        const auto lines = LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), row.line), lines.end());
    }
}

} // namespace
} // namespace vx::eft::testing
