// frmUSPCChargePopupTest.cpp - PC Charge card sales through CardAuth against
// the simulated PC Charge: amount checks, swiped and keyed cards, approvals,
// declines, the countdown and its time-out, cancelled captures, cards
// captured on the simulated signature pad and the receipt printer check.
#include <gtest/gtest.h>

#include "eft/data/clsAccountHistories.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"
#include "eft/us/tests/SigCapTest.h"
#include "eft/us/tests/USPopupTest.h"
#include "platform/forms/Transcript.h"
#include "platform/com/LateBinding.h"
#include "platform/opos/Devices.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Swipe;
using forms::step::Type;
using forms::step::Wait;
using peers::pccharge::Answer;
using PCAnswer = peers::pccharge::Answer;
using peers::pccharge::Field;

constexpr const char* kClose = "frmUSPCChargePopup.cmdCancel";

PCAnswer Approval() {
    return PCAnswer::Document({{"RESULT", "APPROVED"},
                               {"AUTH_CODE", "A1B2C3"},
                               {"REFERENCE", "R77"},
                               {"AVS_CODE", "Y"},
                               {"CVV2_CODE", "M"},
                               {"RESULT_CODE", "0"}});
}

// Keys a card on the manual screen and accepts it.
std::vector<forms::Step> Keyed(const std::string& card = "4111111111111111") {
    return {Type("frmUSKeyboardMSR.txtPAN", card),         Type("frmUSKeyboardMSR.txtExpiryMonth", "12"),
            Type("frmUSKeyboardMSR.txtExpiryYear", "2030"), Type("frmUSKeyboardMSR.txtAddress", "1 Main St"),
            Type("frmUSKeyboardMSR.txtZIPCode", "12345"),   Type("frmUSKeyboardMSR.txtCVV", "123"),
            Click("frmUSKeyboardMSR.cmdok")};
}

class frmUSPCChargePopupTest : public USPopupTest {};

TEST_F(frmUSPCChargePopupTest, AmountsUpToNineCharactersGoToPCCharge) {
    struct Row {
        double amount;
        const char* command;
        const char* sent;
    };
    const Row rows[] = {{123456.78, "1", "123456.78"}, {999999999, "1", "999999999"}, {-12345.67, "2", "12345.67"}};
    PCCharge().SetScript({Approval()}, true);
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent);
        Script({Swipe(kSwipe), Wait(2000), Sent(++n), Second(), Click(kClose)});
        EXPECT_TRUE(Authorise(row.amount)) << forms::transcript::Text();
        const auto requests = PCCharge().Requests();
        ASSERT_EQ(requests.size(), n);
        EXPECT_EQ(requests.back().Value("Command"), row.command);
        EXPECT_EQ(requests.back().Value("TRANS_AMOUNT"), row.sent);
    }
}

// The request goes out 2 s after the hand-over, or after the add-in key's
// "US_SendTimerValue" milliseconds when that is a number above 0; the
// answer is looked for every "US_WaitTimerValue" milliseconds.
TEST_F(frmUSPCChargePopupTest, TheRequestGoesOutAfterTheSendTimerValue) {
    Set("US_WaitTimerValue", "250");
    struct Row {
        const char* value;
        std::int64_t delay;
    } const rows[] = {{"300", 300}, {"", 2000}, {"0", 2000}, {"2s", 2000}};
    PCCharge().SetScript({Approval()}, true);
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        Set("US_SendTimerValue", row.value);
        const std::size_t before = n;
        Script({Swipe(kSwipe), Wait(row.delay - 1), Call("not sent yet", [this, &row, before] {
                    EXPECT_TRUE(Popup().tmrSend.Enabled());
                    EXPECT_EQ(Popup().tmrSend.Interval(), row.delay);
                    EXPECT_EQ(Popup().tmrWait.Interval(), 250);
                    EXPECT_EQ(PCCharge().Requests().size(), before);
                }),
                Wait(1), Sent(++n), Second(), Click(kClose)});
        EXPECT_TRUE(Authorise(10)) << forms::transcript::Text();
        EXPECT_EQ(PCCharge().Requests().size(), n);
    }
}

TEST_F(frmUSPCChargePopupTest, TooLongAmountOrCashBackCapturesNoCard) {
    const std::string message = "Length of amount or cashback cannot be greater than 9 characters";
    struct Row {
        double amount;
        double cash;
    };
    for (const Row row : {Row{1234567.89, 0}, Row{25, 12345678.9}}) {
        Script({Answer(1, message)});
        EXPECT_FALSE(Authorise(row.amount, row.cash)) << forms::transcript::Text();
        EXPECT_FALSE(Keyboard().IsLoaded());
    }
    EXPECT_TRUE(PCCharge().Requests().empty());
}

TEST_F(frmUSPCChargePopupTest, ApprovedKeyedCardFillsTheRecordsAndTheHistory) {
    PCCharge().SetScript({Approval()});
    NotPresent(true);
    Script(Then(Keyed(), {Wait(2000), Sent(1), Second(), Call("the result is shown", [] {
                              frmUSPCChargePopup& p = Popup();
                              EXPECT_TRUE(p.fraFinalising.Visible());
                              EXPECT_EQ(p.lblApprovalCode.Caption(), "A1B2C3");
                              EXPECT_EQ(p.lblAVSDescription.Caption(), "Address and 5-digit ZIP code match");
                              EXPECT_EQ(p.lblCVVDescription.Caption(), "CVV2/CVC2 match");
                              EXPECT_TRUE(p.lblAVSCaption.Visible());
                              EXPECT_EQ(p.lblCashBack.Caption(), "");
                              EXPECT_EQ(p.lblGratuity.Caption(), "");
                              EXPECT_EQ(p.cmdCancel.Caption(), "&Close");
                              EXPECT_TRUE(p.cmdCancel.Enabled());
                          }),
                          Click(kClose)}));
    ASSERT_TRUE(Authorise(25)) << forms::transcript::Text();
    const auto requests = PCCharge().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Value("MANUAL_FLAG"), "1");
    EXPECT_EQ(requests[0].Value("ACCT_NUM"), "4111111111111111");
    EXPECT_EQ(requests[0].Value("CVV2"), "123");
    EXPECT_EQ(requests[0].Value("TRACK_DATA"), "") << "a keyed card has no track";
    struct Expect {
        const char* member;
        std::string value;
    };
    const Expect fields[] = {{"Result", Exch().Result},
                             {"Pan", "4111111111111111"},
                             {"Expiry", "2030"},
                             {"AuthorisationCode", "A1B2C3"},
                             {"Merchant", kPCChargeMerchant},
                             {"TerminalID", vb::CStr(com::ValueOf(com::Get(gobjSession, "Register")))}};
    for (const Expect& f : fields) {
        SCOPED_TRACE(f.member);
        EXPECT_EQ(RecordText(f.member), f.value);
    }
    ASSERT_TRUE(gobjAccountHistory);
    EXPECT_TRUE(gobjAccountHistory->SaveToDB);
    EXPECT_EQ(gobjAccountHistory->CustomText1, "A1B2C3");
    EXPECT_EQ(gobjEncrypt->DeCode(gobjAccountHistory->CustomText2), "R77");
    EXPECT_EQ(gobjEncrypt->DeCode(gobjAccountHistory->AccountNumber), "4111111111111111");
}

TEST_F(frmUSPCChargePopupTest, SwipedCardIsSentAsPresentAndHidesTheVerificationLines) {
    PCCharge().SetScript({Approval()});
    Script({Call("the swipe screen waits", [] {
                frmUSKeyboardMSR& k = Keyboard();
                EXPECT_TRUE(k.fraAutomatic.Visible());
                EXPECT_EQ(k.cmdok.Caption(), "&Manual");
                EXPECT_EQ(forms::Screen::ActiveControl(), &k.cmdok);
            }),
            Swipe(kSwipe), Wait(2000), Sent(1), Second(), Call("the lines are hidden", [] {
                frmUSPCChargePopup& p = Popup();
                for (forms::Label* l : {&p.lblAVSCaption, &p.lblCVVCaption, &p.lblAVSDescription, &p.lblCVVDescription})
                    EXPECT_FALSE(l->Visible()) << l->Name();
            }),
            Click(kClose)});
    ASSERT_TRUE(Authorise(25)) << forms::transcript::Text();
    const auto requests = PCCharge().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Value("MANUAL_FLAG"), "0");
    EXPECT_EQ(requests[0].Value("CARD_PRESENT"), "0");
    EXPECT_EQ(requests[0].Value("ACCT_NUM"), "4111111111111111");
    EXPECT_EQ(requests[0].Value("EXP_DATE"), "2612");
    EXPECT_EQ(requests[0].Value("TRACK_DATA"), "4111111111111111=2612101") << "the card record's track 2";
}

TEST_F(frmUSPCChargePopupTest, DeclineAnswersFalseAndLeavesTheRecordAlone) {
    PCCharge().SetScript({PCAnswer::Declined("05", "DECLINED")});
    Script({Swipe(kSwipe), Wait(2000), Sent(1), Second(), Call("the decline is shown", [] {
                EXPECT_EQ(Popup().lblApprovalCode.Caption(), "5");
                EXPECT_EQ(Popup().lblResultDescription.Caption(), "DECLINED");
            }),
            Click(kClose)});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    EXPECT_EQ(Exch().Status, 2);
    for (const char* member : {"Result", "Pan", "AuthorisationCode", "Merchant"}) EXPECT_EQ(RecordText(member), "");
}

TEST_F(frmUSPCChargePopupTest, LateAnswerIsShownOnTheTickThatFindsIt) {
    TimeOut("120");
    PCCharge().SetScript({PCAnswer::Silence()});
    std::vector<forms::Step> steps = {Swipe(kSwipe), Wait(2000), Sent(1, false)};
    steps = Then(steps, Seconds(4));
    steps.push_back(Call("PC Charge answers late", [this] {
        EXPECT_FALSE(Popup().fraFinalising.Visible());
        WriteAnswer(Approval().bytes);
    }));
    steps.push_back(Second());
    steps.push_back(Call("the fifth tick shows it", [] {
        frmUSPCChargePopup& p = Popup();
        EXPECT_TRUE(p.fraFinalising.Visible());
        EXPECT_FALSE(p.tmrWait.Enabled());
        EXPECT_EQ(p.prbProgress.Value(), 4);
    }));
    steps.push_back(Click(kClose));
    Script(steps);
    EXPECT_TRUE(Authorise(25)) << forms::transcript::Text();
}

TEST_F(frmUSPCChargePopupTest, SilentPCChargeTimesOutAndClosingAnswersFalse) {
    struct Row {
        const char* timeOut;
        int lastTick;   // the tick before the time-out
        const char* label;
    };
    // A time-out below 1 second counts as 1.
    const Row rows[] = {{"120", 121, "Time Left: -1:-1Minute(s)"}, {"0", 1, "Time Left: 0:0Minute(s)"}};
    PCCharge().SetScript({PCAnswer::Silence()}, true);
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.timeOut);
        TimeOut(row.timeOut);
        std::vector<forms::Step> steps = {Swipe(kSwipe), Call("an earlier wait ran out", [] {
                                              gintTimerCount = 30000;
                                          }),
                                          Wait(2000), Sent(++n, false)};
        steps = Then(steps, Seconds(row.lastTick));
        steps.push_back(Call("the last second", [&row] {
            EXPECT_EQ(Popup().lblTimeLeft.Caption(), row.label);
            EXPECT_FALSE(Popup().fraTimeOut.Visible());
        }));
        steps.push_back(Second());
        steps.push_back(Call("timed out", [] {
            frmUSPCChargePopup& p = Popup();
            EXPECT_TRUE(p.fraTimeOut.Visible());
            EXPECT_FALSE(p.tmrWait.Enabled());
            EXPECT_EQ(p.cmdCancel.Caption(), "&Close");
            EXPECT_TRUE(p.cmdCancel.Enabled());
        }));
        steps.push_back(Click(kClose));
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
        EXPECT_EQ(Exch().Status, 2);
    }
}

TEST_F(frmUSPCChargePopupTest, CancelledCaptureWritesNoRequest) {
    Script({Click("frmUSKeyboardMSR.cmdCancel")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    EXPECT_EQ(Exch().Status, 2);
    EXPECT_EQ(m_State, authorising);
    EXPECT_FALSE(m_DidItWork);
    EXPECT_TRUE(m_finished);
    EXPECT_TRUE(PCCharge().Requests().empty());
}

TEST_F(frmUSPCChargePopupTest, ReceiptPrinterThatCannotBeClaimedStopsThePayment) {
    Run("UPDATE Register SET Printer1Name = 'USReceipt', Printer1Type = 0");
    StartHost();
    AddEntry();
    opos::PrinterAnswers refuse;
    refuse.claimAnswer = 102;
    opos::SetPrinterAnswers("USReceipt", refuse);
    Script({Answer(1, "Error Initialising Printer")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    EXPECT_TRUE(PCCharge().Requests().empty());
    EXPECT_EQ(gintActivePrinterType, kOPOSPrinter);
    opos::SetPrinterAnswers("USReceipt", opos::PrinterAnswers{});
}

// The simulated pad beside the simulated PC Charge.
using frmUSPCChargePopupPadTest = OnPadTill<USPopupTest>;

TEST_F(frmUSPCChargePopupPadTest, CardCapturedOnThePadIsApproved) {
    const std::string points = PadSignaturePoints();
    struct Row {
        const char* id;
        std::vector<forms::Step> pad;  // the operator and the customer on the pad
        const char* sent;               // TRANS_AMOUNT
        double cash;                    // the cash back the sale ends with
        std::string signature;          // kept in the account history
        const char* pin;                // handed to PC Charge
    };
    const Row rows[] = {
        {"credit card, signature accepted", PadCreditCapture(*pad_, points), "50", 5, points, ""},
        {"debit card, cash back chosen on the pad", PadDebitCapture(*pad_, "20", "4321"), "70", 20, "", "4321"},
    };
    PCCharge().SetScript({Approval()}, true);
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Script(Then(row.pad, {Call("the pad window is closed", [] {
                                  EXPECT_FALSE(forms::DefaultInstance<frmUSORLSigCap>().IsLoaded());
                              }),
                              Wait(2000), Sent(++n), Second(), Click(kClose)}));
        ASSERT_TRUE(Authorise(50, 5)) << forms::transcript::Text();
        EXPECT_EQ(Operator().RemainingCount(), 0u) << forms::transcript::Text();
        const auto requests = PCCharge().Requests();
        ASSERT_EQ(requests.size(), n);
        EXPECT_EQ(requests.back().Value("TRANS_AMOUNT"), row.sent);
        EXPECT_EQ(requests.back().Value("ACCT_NUM"), "4111111111111111");
        EXPECT_EQ(requests.back().Value("EXP_DATE"), "2512");
        EXPECT_EQ(requests.back().Value("TRACK_DATA"), "4111111111111111=2512101");
        EXPECT_EQ(requests.back().Value("MANUAL_FLAG"), "0");
        EXPECT_EQ(Exch().PIN, row.pin);
        EXPECT_EQ(gcurrCash.ToDouble(), row.cash);
        EXPECT_EQ(RecordText("Pan"), "4111111111111111");
        EXPECT_EQ(RecordText("AuthorisationCode"), "A1B2C3");
        ASSERT_TRUE(gobjAccountHistory);
        EXPECT_EQ(gobjAccountHistory->Signature, row.signature);
    }
    EXPECT_EQ(vb::CStr(Host().GetSession()->Variable(kPadSessionVariable)), AppPathFile("sigdata.bmp"))
        << "the receipt prints the credit card's signature";
}

TEST_F(frmUSPCChargePopupPadTest, CaptureCancelledOnThePadWritesNoRequest) {
    for (const auto& [id, steps] : PadCancellations(*pad_)) {
        SCOPED_TRACE(id);
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
        EXPECT_EQ(Operator().RemainingCount(), 0u) << forms::transcript::Text();
        EXPECT_EQ(Exch().Status, 2);
        EXPECT_FALSE(m_DidItWork);
        EXPECT_EQ(RecordText("Result"), "");
        EXPECT_FALSE(forms::DefaultInstance<frmUSORLSigCap>().IsLoaded());
    }
    EXPECT_TRUE(PCCharge().Requests().empty());
}

} // namespace
} // namespace vx::eft::testing
