// frmMPSBPopUpTest.cpp - MPSB sales and voids through CardAuth against the
// simulated terminal: the request texts, approval and its records, declines,
// refusals before any connection, and the log's masking.
#include <gtest/gtest.h>

#include "eft/data/clsAccountHistories.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/MPSBKeptApprovals.h"
#include "eft/nz_mpsb/tests/MPSBPopupTest.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/testing/RootScan.h"
#include "platform/files/SystemRoot.h"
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

// Every answer of the terminal to a sale of 25.00 through the real socket:
// only a whole approval of this sale posts. Any other answer posts nothing,
// shows the cashier a box with its code and text, leaves a log line, and a
// sale the terminal approved all the same is voided there once (by its
// invoice number; one without an invoice cannot be voided, and the box says
// so). No file of the root keeps the card number.
TEST_F(frmMPSBPopUpTest, OnlyAWholeApprovalOfThisSalePosts) {
    constexpr const char* kCard = "5413339000001513";
    const std::string head = "HDR;0210;AP7;000321;87654321;MER55;";
    const std::string tail = ";02/03/09;14:05;J SMITH;MASTERCARD;B2;D2";
    const std::string voided = "HDR;0230;AV1;000321;87654321;MER55;" + std::string(kCard) +
                               ";RRN9;00;VOIDED;02/03/09;14:06;J SMITH;MASTERCARD;B2;D2";
    struct Row {
        const char* id;
        mpsb::Reply reply;
        bool approved;
        std::string box;        // part of the cashier's box
        std::size_t voids;      // voids the terminal receives
    };
    const Row rows[] = {
        {"approval", mpsb::Reply::Answer(kApproval), true, "", 0},
        {"decline", mpsb::Reply::Answer(head + kCard + ";RRN8;05;DO NOT HONOUR" + tail), false,
         "code \"05\", text \"DO NOT HONOUR\"). No card payment is taken.", 0},
        {"blank before 00", mpsb::Reply::Answer(head + kCard + ";RRN8; 00;NOT QUITE" + tail), false,
         "code \" 00\", text \"NOT QUITE\"", 0},
        {"single zero", mpsb::Reply::Answer(head + kCard + ";RRN8;0;APPROVED" + tail), false, "code \"0\"", 0},
        {"no result code", mpsb::Reply::Answer(head + kCard + ";RRN8;;APPROVED" + tail), false,
         "the result code \"\" is not an approval code", 0},
        {"approved without invoice",
         mpsb::Reply::Answer("HDR;0210;AP7;;87654321;MER55;" + std::string(kCard) + ";RRN8;00;APPROVED" + tail), false,
         "carries no invoice number (code \"00\", text \"APPROVED\"). The terminal gave it no invoice number, so the "
         "till cannot void it",
         0},
        {"approved without card", mpsb::Reply::Answer(head + ";RRN8;00;APPROVED" + tail), false,
         "carries no card number (code \"00\", text \"APPROVED\"). The approval has been reversed", 1},
        {"answer to a void",
         mpsb::Reply::Answer("HDR;0230;AP7;000321;87654321;MER55;" + std::string(kCard) + ";RRN8;00;VOIDED" + tail),
         false, "it answers the request \"0230\", not this one (\"0210\")", 1},
        {"answer to a settlement", mpsb::Reply::Answer("HDR;0510;;;87654321;MER55;;RRN1;00;SETTLED;02/03/09;18:00;;;B2;D2"),
         false, "answers the request \"0510\"", 0},
        {"type no number",
         mpsb::Reply::Answer("HDR;X2;AP7;000321;87654321;MER55;" + std::string(kCard) + ";RRN8;00;APPROVED" + tail),
         false, "answers the request \"X2\"", 1},
        {"type in hex",
         mpsb::Reply::Answer("HDR;0xD2;AP7;000321;87654321;MER55;" + std::string(kCard) + ";RRN8;00;APPROVED" + tail),
         false, "answers the request \"0xD2\"", 1},
        {"cut before the result", mpsb::Reply::Answer(head + kCard + ";RRN8"), false, "code \"\", text \"\"", 0},
        {"one field", mpsb::Reply::Answer("HDR"), false, "code \"\"", 0},
        {"garbage", mpsb::Reply::Answer("\x01\x7f garbage \xff"), false, "code \"\"", 0},
        {"closed mid-answer", mpsb::Reply::AnswerThenClose(head + "54133390"), false, "code \"\"", 0},
        {"silent", mpsb::Reply::Silent(), false, "The MPSB terminal did not answer in time. No card payment is taken", 0},
    };
    std::size_t requests = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const bool silent = row.reply.action == mpsb::Action::Silent;
        const char* timeOut = silent ? "2" : "30";
        Set("DeviceTimeOut", timeOut);
        gLocalSettings.gstrDeviceTimeOut = timeOut;
        // The terminal answers by a request's position: this sale's, then
        // its void's.
        std::vector<mpsb::Reply> script(requests, mpsb::Reply::Silent());
        script.push_back(row.reply);
        script.push_back(mpsb::Reply::Answer(voided));
        Terminal().SetScript(script);
        const std::size_t logged = LogLines().size();
        std::vector<forms::Step> steps{TerminalHas(requests + 1), Tick()};
        if (silent) steps.push_back(Tick());
        if (!row.approved) steps.push_back(Answer(1, row.box));
        steps.push_back(Click("frmMPSBPopUp.cmdCancel"));
        Script(steps);
        EXPECT_EQ(Authorise(25), row.approved) << forms::transcript::Text();
        // The terminal records a request once it has answered it, so the
        // void the popup has had answered may not be on its list yet.
        Terminal().WaitForRequests(requests + 1 + row.voids);
        const std::vector<std::string> sent = Terminal().Requests();
        ASSERT_GE(sent.size(), requests + 1);
        EXPECT_EQ(sent[requests], "BRANDEL-POS;0200;25");
        std::vector<std::string> voids(sent.begin() + static_cast<std::ptrdiff_t>(requests) + 1, sent.end());
        EXPECT_EQ(voids, std::vector<std::string>(row.voids, "BRANDEL-POS;0220;000321")) << forms::transcript::Text();
        requests = sent.size();

        EXPECT_EQ(AccountHistories()->Count(), row.approved ? 1 : 0) << "only an approval adds a history item";
        EXPECT_EQ(RecordText("Result"), row.approved ? "00" : "") << "the caller's record holds no approval";
        EXPECT_EQ(m_DidItWork, row.approved);
        EXPECT_TRUE(ReadPendingApprovals(MPSBKeptApprovalsName()).size() == (row.approved ? 1u : 0u))
            << "a refused approval stays kept only while its void is unanswered";
        if (!row.approved) {
            const std::vector<std::string> lines = LogLines();
            bool said = false;
            for (std::size_t i = logged; i < lines.size(); ++i)
                said = said || lines[i].find(silent ? "did not answer within" : "***** Approval refused: MPSB terminal") !=
                                   std::string::npos;
            EXPECT_TRUE(said) << "the add-in's log names the refusal";
        }
        EXPECT_EQ(FilesHolding(files::SystemRoot::Path(), {kCard}), std::vector<std::string>{})
            << "card data left in the root";
        // The next row starts with nothing kept and no history.
        for (const PendingApproval& a : ReadPendingApprovals(MPSBKeptApprovalsName()))
            RemovePendingApproval(MPSBKeptApprovalsName(), a.authCode, a.sequence, ExchangeShareGroup());
        ResetAccountHistories();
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
