// frmMPSBPopUpTest.cpp - MPSB sales and voids through CardAuth against the
// simulated terminal: the request texts, approval and its records, declines,
// refusals before any connection, and the log's masking.
#include <gtest/gtest.h>

#include "eft/data/clsAccountHistories.h"
#include "eft/nz_mpsb/tests/MPSBPopupTest.h"
#include "eft/session/PopupShared.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Locale.h"
#include "eft/data/clsEncrypt.h"
#include "platform/net/Winsock.h"
#include "platform/forms/Form.h"

namespace vx::eft::testing {
namespace {

namespace mpsb = peers::mpsb;
using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;

class frmMPSBPopUpTest : public MPSBPopupTest {
protected:
    static clsMPSBExch& Exch() { return frmMPSBPopUp::Exch(); }
};

TEST_F(frmMPSBPopUpTest, SaleRequestIsTheAmountInTheLocaleNumberForm) {
    struct Row {
        const char* id;
        const char* locale;
        double amount;
        const char* request;
    };
    const Row rows[] = {{"whole", "en-US", 100, "BRANDEL-POS;0200;100"},
                        {"cents", "en-US", 0.05, "BRANDEL-POS;0200;0.05"},
                        {"comma", "es-ES", 7.25, "BRANDEL-POS;0200;7,25"}};
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        vb::ApplyLocaleProfile(row.locale);
        Terminal().SetScript({mpsb::Reply::Answer(kApproval)});
        Script({TerminalHas(++n), Tick(), Click("frmMPSBPopUp.cmdCancel")});
        EXPECT_TRUE(Authorise(row.amount)) << forms::transcript::Text();
        EXPECT_EQ(Terminal().Requests().back(), row.request);
        const auto sent = LogLinesStarting("-----------------In GetRequestDataFormat SckClient.State= 7 text=");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), std::string("-----------------In GetRequestDataFormat SckClient.State= 7 text=") +
                                   row.request);
    }
    vb::ApplyLocaleProfile("en-US");
}

// The countdown ticks every "MPSB_SendTimerValue" milliseconds of the add-in
// key; the tick reads the terminal's answer.
TEST_F(frmMPSBPopUpTest, TheCountdownTicksAtTheSendTimerValue) {
    Set("MPSB_SendTimerValue", "300");
    Terminal().SetScript({mpsb::Reply::Answer(kApproval)});
    Script({TerminalHas(1), forms::step::Wait(299), Call("no tick yet", [] {
                EXPECT_EQ(Popup().tmrSend.Interval(), 300);
                EXPECT_TRUE(Popup().tmrSend.Enabled());
                EXPECT_EQ(Popup().lblTransType.Caption(), "");
            }),
            forms::step::Wait(1), Call("the tick at 300 ms shows the result", [] {
                EXPECT_EQ(Popup().lblTransType.Caption(), "SALE");
            }),
            Click("frmMPSBPopUp.cmdCancel")});
    EXPECT_TRUE(Authorise(10)) << forms::transcript::Text();
}

TEST_F(frmMPSBPopUpTest, ApprovedSaleFillsTheRecordsAndTheHistory) {
    Terminal().SetScript({mpsb::Reply::Answer(kApproval)});
    Script({TerminalHas(1), Tick(), Call("the result is shown", [] {
                frmMPSBPopUp& popup = Popup();
                EXPECT_EQ(Exch().MessageType, 210);
                EXPECT_EQ(popup.lblTransType.Caption(), "SALE");
                EXPECT_EQ(popup.lblScheme.Caption(), "MASTERCARD");
                EXPECT_EQ(popup.lblResultCard.Caption(), "541XXXXXXXXXXX13");
                EXPECT_EQ(popup.cmdCancel.Caption(), "&Finish");
                EXPECT_TRUE(popup.fraResult.Visible());
            }),
            Click("frmMPSBPopUp.cmdCancel")});
    ASSERT_TRUE(Authorise(100)) << forms::transcript::Text();
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    struct Field {
        const char* member;
        const char* value;
    };
    const Field fields[] = {{"Result", "00"},           {"AuthorisationCode", "000321"}, {"EFTSequence", "000321"},
                            {"InvoiceErrorLine", "RRN8"}, {"Pan", "5413339000001513"},   {"Merchant", "MER55"},
                            {"Scheme", "MASTERCARD"},   {"TerminalID", "87654321"},      {"Message", "APPROVED"},
                            {"cCash", "0"}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.member);
        EXPECT_EQ(RecordText(f.member), f.value);
    }
    EXPECT_EQ(RecordText("DateTime").rfind("02/03/09 ", 0), 0u) << RecordText("DateTime");

    const auto histories = AccountHistories();
    ASSERT_EQ(histories->Count(), 1);
    const auto row = histories->Item(vb::Variant(1));
    EXPECT_EQ(gobjEncrypt->DeCode(row->AccountNumber), "541XXXXXXXXXXX13");
    EXPECT_EQ(row->CustomText2, "541XXXXXXXXXXX13");
    EXPECT_EQ(row->TransactionType, 210);
    EXPECT_EQ(row->CustomText1, "000321");
    EXPECT_EQ(row->CustomText3, "") << "the void look-up must still find the sale";
    EXPECT_EQ(row->CustomText4, "MASTERCARD");
    EXPECT_EQ(row->CustomText5, "AP7");
    for (const std::string& line : LogLines()) EXPECT_EQ(line.find("5413339000001513"), std::string::npos) << line;
}

TEST_F(frmMPSBPopUpTest, AnswerLoggedWithTheCardMaskedWhateverItsFieldCount) {
    // Fifteen fields: no batch details.
    const std::string fifteen = "HDR;0210;AP7;000321;87654321;MER55;5413339000001513;RRN8;00;APPROVED;02/03/09;14:05;"
                                "J SMITH;MASTERCARD;B2";
    Terminal().SetScript({mpsb::Reply::Answer(fifteen)});
    Script({TerminalHas(1), Tick(), Click("frmMPSBPopUp.cmdCancel")});
    ASSERT_TRUE(Authorise(100)) << forms::transcript::Text();
    EXPECT_EQ(Exch().BatchDetails, "");
    const auto result = LogLinesStarting("-----------------  Result = ");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], "-----------------  Result = HDR;0210;AP7;000321;87654321;MER55;541XXXXXXXXXXX13;RRN8;00;"
                         "APPROVED;02/03/09;14:05;J SMITH;MASTERCARD;B2");
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find("5413339000001513"), std::string::npos) << line;
        EXPECT_EQ(line.find(gobjEncrypt->Code(fifteen).substr(0, 8)), std::string::npos) << "no coded answer: " << line;
    }
}

TEST_F(frmMPSBPopUpTest, DeclinedOrUnreadableAnswerAnswersFalse) {
    struct Row {
        const char* id;
        std::string answer;
        const char* box;   // what the cashier is shown
    };
    const std::string tail = ";02/03/09;14:05;J SMITH;MASTERCARD;B2;D2";
    const Row rows[] = {
        {"decline", "HDR;0210;;000321;87654321;MER55;5413339000001513;RRN8;05;DO NOT HONOUR" + tail,
         "Error: DO NOT HONOUR"},
        {"blank before 00", "HDR;0210;;000321;87654321;MER55;5413339000001513;RRN8; 00;NOT QUITE" + tail,
         "Error: NOT QUITE"},
        {"unreadable type", "HDR;X2;AP7;000321;87654321;MER55;5413339000001513;RRN8;00;APPROVED" + tail,
         "MPSB_Result"},
    };
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Terminal().SetScript({mpsb::Reply::Answer(row.answer)});
        Script({TerminalHas(++n), Tick(), Answer(1, row.box), Call("the wait has ended", [] {
                    EXPECT_EQ(Exch().Status, FAILED);
                    EXPECT_FALSE(Popup().tmrSend.Enabled());
                    EXPECT_EQ(Popup().cmdCancel.Caption(), "&Finish");
                }),
                Click("frmMPSBPopUp.cmdCancel")});
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
        EXPECT_EQ(AccountHistories()->Count(), 0) << "a decline adds no history item";
    }
}

// The tick that reaches the time-out after the exchange has ended beeps and
// lays the window out as finished, so "&Finish" closes it.
TEST_F(frmMPSBPopUpTest, LastTickAfterTheExchangeEndedShowsFinish) {
    Terminal().SetScript({mpsb::Reply::Silent()});
    Set("DeviceTimeOut", "1");
    Script({TerminalHas(1), Call("the exchange has ended", [] { Exch().Status = Cancel; }), Tick(),
            Call("laid out as finished", [] {
                EXPECT_EQ(static_cast<int>(m_State), 9);
                EXPECT_TRUE(Popup().cmdCancel.Visible());
                EXPECT_EQ(Popup().cmdCancel.Caption(), "&Finish");
                EXPECT_TRUE(Popup().fraResult.Visible());
            }),
            Click("frmMPSBPopUp.cmdCancel")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    EXPECT_NE(forms::transcript::Text().find("Beep"), std::string::npos) << forms::transcript::Text();
}

TEST_F(frmMPSBPopUpTest, RefusedBeforeTheTerminalIsReached) {
    Script({Answer(1, "CashBack is not supported.")});
    EXPECT_FALSE(Authorise(25, 5));
    EXPECT_FALSE(Authorise(0)) << "a zero amount is refused without a word";
    EXPECT_EQ(Terminal().Connections(), 0u);

    NoTerminal();
    Script({Answer(1, net::WinsockErrorText(10061))});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    for (forms::Form* form : forms::LoadedForms()) EXPECT_EQ(form->Name() == "frmMPSBPopUp" && form->Visible(), false);
}


} // namespace
} // namespace vx::eft::testing
