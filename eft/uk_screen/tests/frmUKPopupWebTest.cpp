// frmUKPopupWebTest.cpp - the terminal mode's customer-not-present sale on
// the real popup against the simulated web service over HTTPS (and HTTP):
// the posted requests, the answers collected and shown, the countdown, and
// the refusals of an address that is not https and of a certificate for
// another host.
#include "eft/uk_screen/tests/UKActionTest.h"

#include <memory>
#include <optional>
#include <filesystem>
#include <fstream>

#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/uk_screen/clsPellamExch.h"
#include "peers/pellam_web/PellamWebServer.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/TrustStore.h"
#include "platform/net/testing/TestPki.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/Locale.h"

namespace vx::eft::testing {
namespace {

using peers::pellam_web::PellamWebServer;
using peers::pellam_web::WebAnswer;
using peers::pellam_web::WebRequest;
namespace web = peers::pellam_web;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Fixture that drives the popup through one sale at a time. A test scripts the service's answers,
// keys the card with KeyAndSend, waits for the network with the Until... helpers and then moves
// the countdown with Ticks. Network waits run in real time while the popup's timers run on virtual
// time, so a test decides exactly which tick first sees an answer. Settings, state and exchange
// object are globals shared with the popup, which is why SetUp writes them all before a test
// starts.
class frmUKPopupWebTest : public UKActionTest {
protected:
    void SetUp() override {
        UKActionTest::SetUp();
        // A fatal assertion in the base's SetUp returns only from that function, so without this
        // check the rest would run on a half-built screen.
        if (HasFatalFailure()) return;
        vb::ApplyLocaleProfile("en-GB");
        // The certificates must exist before the service, which is built from the pair naming the
        // right host.
        pki_ = net::testing::TestPki::Make(net::TrustStorePath());
        service_ = std::make_unique<PellamWebServer>(web::Options{pki_.good.certPem, pki_.good.keyPem, 0});
        gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
        gstrMotsValue = "True";
        gstrPCRValue = "True";
        gstrCCSCNPValue = "True";
        gstrECommValue = "False";
        LocalSettings& s = gLocalSettings;
        s.gstrPellamWebAddres = "urn:pellam";
        s.gstrPellamHost = "web.example";
        s.gstrPellamGUID = "G-1";
        // The ampersand is deliberate: the first test expects it in the posted XML as A&amp;B.
        s.gstrPellamMerchantData = "A&B";
        s.gstrPellamWebAccountID = "77";
        s.gstrPellamAccountNo = "9001";
        s.gstrPellamRefundPw = "refund-pw";
        s.gstrPellamSettings = "0";
        s.gstrXMLVersion = "0";
        PointAt(*service_);
        // The limit is counted in ticks of tmrPellam: with 45, the sale is still authorising after
        // 44 ticks and ends at the next.
        gintTimeOut = 45;
        // The receipts go to the add-in's own receipt printer (VUR 2009);
        // in this mode the popup holds no printer of its own open.
        Popup().ResetPrinter();
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "RCPT1"));
        gflagPOS2009 = true;
        gstrPrinter1Value = "True";
        gstrPrinter2Value = "False";
        gstrPrinterOneName = "RCPT1";
        gobjTransInfo = vb::MakeObject<clsTransInfo>();
        gobjTransInfo->TransactionNumber = 1001;
        gobjTransInfo->Time = "16/12/2026 10:15:00";
    }
    void TearDown() override {
        // The transfer is cancelled before the servers are destroyed, so that no request is still
        // under way to a service that has gone. The base's TearDown comes last because the popup
        // is still needed here.
        Popup().Inet1->Cancel();
        gobjPellamExch = nullptr;
        service_.reset();
        other_.reset();
        vb::ApplyLocaleProfile("en-US");
        UKActionTest::TearDown();
    }

    // The four addresses of the settings on `service`.
    static void PointAt(const PellamWebServer& service) {
        LocalSettings& s = gLocalSettings;
        s.gstrPellamTestAuthorize = service.Url(web::kTestAuthorize);
        s.gstrPellamTestConfirm = service.Url(web::kTestConfirm);
        s.gstrPellamLiveAuthorize = service.Url(web::kLiveAuthorize);
        s.gstrPellamLiveConfirm = service.Url(web::kLiveConfirm);
    }

    // The card keyed in manual entry and OK pressed: the card request goes.
    void KeyAndSend(double amount = 12.00) {
        // The amount is held twice, in the namespace's global and in the popup's own member of the
        // same name, and both are set to the same figure.
        eft::gcurrAmount = Money(amount);
        Popup().gcurrAmount = Money(amount);
        At(Manual);
        Popup().txtPAN.Text("4111111111111111");
        Popup().txtExpiry.Text("1228");
        Popup().txtVerify.Text("123");
        Popup().txtHouseNo.Text("12");
        Popup().txtCityPin.Text("AB1 2CD");
        Ok();
    }
    void Ok() { Popup().cmdok_Click(); }

    // Serves the window until the service has seen `count` requests and the
    // transfer control has delivered the answer (real I/O; the window's
    // timers do not move, and no operator step is played).
    void UntilAnswered(std::size_t count) {
        // The count covers all requests since the service was built, so a test with several rounds
        // passes a rising number. Both conditions are needed: the service sees a request before
        // its answer is back at the popup, and an idle transfer control alone could mean that the
        // next request has not started.
        forms::ThreadQueue& queue = forms::ThreadQueue::Current();
        forms::ThreadQueue::InputHold hold(queue);
        queue.PumpUntil([&] { return service_->Requests().size() >= count && !Popup().Inet1->StillExecuting(); },
                        "request " + std::to_string(count) + " at the web service and its answer");
    }
    // Serves the window until the service has seen `count` requests.
    void UntilSeen(std::size_t count) {
        // Needed where the service holds its answer back: the transfer then goes on executing and
        // UntilAnswered would not return.
        forms::ThreadQueue& queue = forms::ThreadQueue::Current();
        forms::ThreadQueue::InputHold hold(queue);
        queue.PumpUntil([&] { return service_->Requests().size() >= count; },
                        "request " + std::to_string(count) + " at the web service");
    }
    // Serves the window until the transfer control has ended its request.
    void UntilTransferEnded() {
        // This does not look at the request count, so it also serves a transfer that fails before
        // the service has read a request, and one whose answer is released late.
        forms::ThreadQueue& queue = forms::ThreadQueue::Current();
        forms::ThreadQueue::InputHold hold(queue);
        queue.PumpUntil([&] { return !Popup().Inet1->StillExecuting(); }, "the end of the transfer");
    }
    // `n` ticks of tmrPellam on virtual time.
    void Ticks(int n) { forms::ThreadQueue::Current().RunFor(4000LL * n); }

    // Reads a property of the current exchange object by name through late binding, so a test can
    // compare what the popup stored with what the service sent.
    std::string Exch(const char* name) { return vb::CStr(com::Get(gobjPellamExch, name)); }
    std::string Info(int index) { return Popup().lblinfo[index].Caption(); }

    // Builds the answer to a card request. The extra fields are appended after the seven standard
    // ones and do not replace them: Card("DECLINED", {{"ErrorMsg", "Card refused"}}) has eight
    // fields, the last being ErrorMsg.
    static WebAnswer Card(const std::string& result, Fields more = {}) {
        Fields fields{{"TransactionResult", result}, {"ResultID", "R9"}, {"TransactionID", "T9"},
                      {"AuthCode", "AC1"},          {"EFTSN", "0042"},   {"SchemeName", "VISA"},
                      {"AuthMessage", "Authorised"}};
        fields.insert(fields.end(), more.begin(), more.end());
        return WebAnswer::Xml(fields);
    }
    // Builds the answer to a confirmation, with extras appended in the same way. ResultDateTime
    // appears here and not in the card answer, so the date checked in the finished record can only
    // have come from the confirmation.
    static WebAnswer Confirmation(const std::string& result, Fields more = {}) {
        Fields fields{{"TransactionResult", result}, {"AuthCode", "AC1"},
                      {"EFTSN", "0042"},             {"SchemeName", "VISA"},
                      {"ResultDateTime", "20261216101500"}};
        fields.insert(fields.end(), more.begin(), more.end());
        return WebAnswer::Xml(fields);
    }

    net::testing::TestPki pki_;
    std::unique_ptr<PellamWebServer> service_;
    // Stays null except in the tests that point the settings at a second service, one over plain
    // HTTP and one with a certificate for another host.
    std::unique_ptr<PellamWebServer> other_;
};

// Each row posts one card request and compares it at both ends: what the transfer control was
// given and what the service received. The rows change the environment and the XML version
// together, so the first must reach the test address and the second the live one.
TEST_F(frmUKPopupWebTest, CardRequestGoesToTheEnvironmentsAuthoriseAddressAsBuilt) {
    struct Row {
        const char* id;
        const char* settings;
        const char* xmlVersion;
        const char* path;
        const char* logLine;
    } const rows[] = {
        {"test, version 1", "0", "0", web::kTestAuthorize, "---------------- In  SendPellamxml 1 ----------------"},
        {"live, version 2", "1", "1", web::kLiveAuthorize, "---------------- In  SendPellamxml 3 ----------------"},
    };
    // The service keeps the requests of earlier rows, so the number to wait for rises by one a
    // row.
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gstrPellamSettings = row.settings;
        gLocalSettings.gstrXMLVersion = row.xmlVersion;
        // The popup posts no second card request while this flag is set, so it has to be cleared
        // before the next row.
        Popup().mblnCardTxnSent = false;
        service_->Script(row.path, Card("DECLINED"));
        KeyAndSend();
        UntilAnswered(++n);
        const WebRequest got = service_->Requests().back();
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.path, row.path);
        // The expected body is built from the XML the exchange object holds, so the check is that
        // nothing altered it on its way to the service.
        const std::string body = "xmlStream=" + Exch("strCardTxn");
        EXPECT_EQ(got.body, body) << "byte for byte, not percent-encoded";
        EXPECT_NE(body.find("<MerchantData>A&amp;B</MerchantData>"), std::string::npos);
        // The blank before the first two line ends is part of the expected text. The length counts
        // the whole body, including the leading "xmlStream=".
        const std::string headers = "Host: web.example \r\nContent-Type: application/x-www-form-urlencoded \r\n"
                                    "Content-length: " + std::to_string(body.size()) + "\r\n";
        EXPECT_EQ(Popup().Inet1->Requests().back().headerText, headers) << "one CR LF at the end";
        const std::vector<std::string> lines{"Host: web.example ",
                                             "Content-Type: application/x-www-form-urlencoded ",
                                             "Content-length: " + std::to_string(body.size())};
        for (const std::string& line : lines) {
            EXPECT_NE(std::find(got.headerLines.begin(), got.headerLines.end(), line), got.headerLines.end()) << line;
        }
        EXPECT_EQ(Exch("strCardTxnRsp"), Card("DECLINED").body) << "stored by intTxnNo";
        EXPECT_TRUE(Logged(row.logLine));
        EXPECT_TRUE(Logged("---------------- In  Pass Pellam CNP Values ---------"));
        // The answer has been stored, but no tick has run yet to read it, so the state has not
        // moved.
        EXPECT_EQ(m_State, authorising);
    }
}

// Follows the whole accepted sale. The first tick reads the card answer and posts the
// confirmation, and the second reads the confirmation's answer, completes the sale and prints.
// Each tick must come after its answer has been delivered, or it would only use up countdown time.
TEST_F(frmUKPopupWebTest, AcceptedCardIsConfirmedAndTheSaleCompletes) {
    gintTimeOut = 45;
    service_->Script(web::kTestAuthorize, Card("ACCEPTED"));
    service_->Script(web::kTestConfirm, Confirmation("ACCEPTED"));
    KeyAndSend();
    UntilAnswered(1);
    Ticks(1);
    EXPECT_EQ(m_State, Finalising);
    UntilAnswered(2);
    const WebRequest confirmation = service_->Requests().back();
    EXPECT_EQ(confirmation.path, web::kTestConfirm);
    // The values of the card answer must come back in the confirmation: ResultID R9 under its own
    // name, TransactionID T9 as TRecordID, then AC1 and 0042. Command 1 accepts the sale; the
    // cancelled referral further down sends 2.
    EXPECT_EQ(confirmation.body,
              "xmlStream=<?xml version='1.0' encoding='utf-8' ?><SelvaneConfirmation xmlns=\"urn:pellam\">"
              "<ResultID>R9</ResultID><TRecordID>T9</TRecordID><Command>1</Command><AuthCode>AC1</AuthCode>"
              "<EFTSN>0042</EFTSN><Gratuity/><TCACC/></SelvaneConfirmation>");
    const std::string& headerText = Popup().Inet1->Requests().back().headerText;
    // The last four characters are compared because a single line end would also be found at the
    // end of a correct header.
    EXPECT_EQ(headerText.substr(headerText.size() - 4), "\r\n\r\n") << "the confirmation's extra CR LF";
    Ticks(1);
    EXPECT_TRUE(m_finished);
    EXPECT_TRUE(gblnSuccess);
    EXPECT_EQ(m_State, Complete);
    EXPECT_EQ(Info(8), "AC1");
    // The record combines three sources: the card number keyed in, the codes of the answers and
    // the date of the confirmation.
    const OutRecord& r = WorkingOutRecord();
    EXPECT_EQ(r.AuthorisationCode, "AC1");
    EXPECT_EQ(r.EFTSequence, "0042");
    EXPECT_EQ(r.Scheme, "VISA");
    EXPECT_EQ(r.DateTime, "20261216101500");
    EXPECT_EQ(r.Pan, "4111111111111111");
    const std::string paper = opos::PaperText("RCPT1");
    EXPECT_NE(paper.find("*** MERCHANT COPY ***"), std::string::npos) << paper;
    EXPECT_NE(paper.find("*** CARDHOLDER COPY ***"), std::string::npos) << "CCSCNP True";
}

// Runs the sale through the caller's entry point instead of pressing the popup's buttons directly.
// The operator's steps are queued beforehand because CallEntry does not return until the popup has
// finished, and the queue plays them while it is open.
TEST_F(frmUKPopupWebTest, AutomaticEntryHandsTheApprovedResultToTheCaller) {
    using forms::step::Call;
    using forms::step::Click;
    using forms::step::Type;
    using forms::step::Wait;
    service_->Script(web::kTestAuthorize, Card("ACCEPTED"));
    service_->Script(web::kTestConfirm, Confirmation("ACCEPTED"));
    Popup().Hide();
    gCardAuth.PopupModal = true;
    // Each Wait(4000) is one tick of the default interval. The Call steps before them wait for the
    // network and hold back input meanwhile, so the next scripted step cannot overtake the answer.
    Script({Click("frmUKPopup.optCustomer(1)"), Click("frmUKPopup.cmdok"),
            Type("frmUKPopup.txtPAN", "4111111111111111"), Type("frmUKPopup.txtExpiry", "1228"),
            Type("frmUKPopup.txtVerify", "123"), Type("frmUKPopup.txtHouseNo", "12"),
            Type("frmUKPopup.txtCityPin", "AB1 2CD"), Click("frmUKPopup.cmdok"),
            Call("the card answer", [this] { UntilAnswered(1); }), Wait(4000),
            Call("the confirmation's answer", [this] { UntilAnswered(2); }), Wait(4000),
            Call("the sale is complete",
                 [] {
                     EXPECT_EQ(m_State, Complete);
                     EXPECT_TRUE(gblnSuccess);
                 }),
            Click("frmUKPopup.cmdok")});
    const vb::ObjectRef record = NewRecord();
    EXPECT_TRUE(CallEntry("Automatic", Money(12), record, Money(0))) << forms::transcript::Text();
    // The values are read from the caller's own record after the call has returned, which shows
    // that they were handed over and not just kept in the working record.
    EXPECT_EQ(vb::CStr(com::Get(record, "AuthorisationCode")), "AC1");
    EXPECT_EQ(vb::CStr(com::Get(record, "EFTSequence")), "0042");
    EXPECT_EQ(vb::CStr(com::Get(record, "Scheme")), "VISA");
    EXPECT_EQ(vb::CStr(com::Get(record, "DateTime")), "20261216101500");
    EXPECT_EQ(vb::CStr(com::Get(record, "Pan")), "4111111111111111");
}

TEST_F(frmUKPopupWebTest, AcceptedConfirmationWithoutCustomerCopyPrintsTheMerchantsOnly) {
    // With this setting False the sale goes exactly as before but prints no cardholder copy.
    gstrCCSCNPValue = "False";
    service_->Script(web::kTestAuthorize, Card("ACCEPTED"));
    service_->Script(web::kTestConfirm, Confirmation("ACCEPTED"));
    KeyAndSend();
    UntilAnswered(1);
    Ticks(1);
    UntilAnswered(2);
    Ticks(1);
    ASSERT_TRUE(gblnSuccess);
    const std::string paper = opos::PaperText("RCPT1");
    EXPECT_NE(paper.find("*** MERCHANT COPY ***"), std::string::npos) << paper;
    // The search leaves out the asterisks, so the copy would be noticed even under a differently
    // decorated heading.
    EXPECT_EQ(paper.find("CARDHOLDER COPY"), std::string::npos) << paper;
}

// A referred card stops the countdown and waits for the operator. The first OK opens the entry of
// the code, the second takes it from txtStart and posts the confirmation. The service's own AC1
// must give way to the typed X1.
TEST_F(frmUKPopupWebTest, ReferralTakesTheOperatorsCodeIntoTheConfirmation) {
    service_->Script(web::kTestAuthorize, Card("REFERRED"));
    service_->Script(web::kTestConfirm, Confirmation("ACCEPTED"));
    KeyAndSend();
    UntilAnswered(1);
    Ticks(1);
    ASSERT_EQ(m_State, Referral);
    // The timer has to be off here, or the countdown would end the sale while the operator is
    // still obtaining a code.
    EXPECT_FALSE(Popup().tmrPellam.Enabled());
    Ok();
    ASSERT_EQ(m_State, ReferralAuthorising);
    Popup().txtStart.Text("X1");
    Ok();
    UntilAnswered(2);
    const std::string body = service_->Requests().back().body;
    EXPECT_NE(body.find("<Command>1</Command><AuthCode>X1</AuthCode>"), std::string::npos) << body;
}

// Cancelling a referral still posts a confirmation, with Command 2, so that the service learns of
// the rejection. The popup is unloaded and the sale counts as finished without success.
TEST_F(frmUKPopupWebTest, CancelInReferralRejectsAndUnloads) {
    service_->Script(web::kTestAuthorize, Card("REFERRED"));
    service_->Script(web::kTestConfirm, Confirmation("DECLINED"));
    KeyAndSend();
    UntilAnswered(1);
    Ticks(1);
    ASSERT_EQ(m_State, Referral);
    Popup().cmdCancel_Click();
    UntilAnswered(2);
    EXPECT_NE(service_->Requests().back().body.find("<Command>2</Command>"), std::string::npos);
    EXPECT_FALSE(Popup().IsLoaded());
    EXPECT_FALSE(gblnSuccess);
    EXPECT_TRUE(m_finished);
}

// A declined card ends at the tick that reads it, shows the service's ErrorMsg and leaves Cancel
// as the way out.
TEST_F(frmUKPopupWebTest, DeclinedCardEndsWithoutAConfirmation) {
    service_->Script(web::kTestAuthorize, Card("DECLINED", {{"ErrorMsg", "Card refused"}}));
    KeyAndSend();
    UntilAnswered(1);
    Ticks(1);
    EXPECT_EQ(m_State, Complete);
    EXPECT_EQ(Info(7), "Card refused");
    EXPECT_TRUE(Popup().cmdCancel.Enabled());
    EXPECT_FALSE(Popup().cmdok.Enabled());
    EXPECT_FALSE(gblnSuccess);
    // Three more ticks give the popup the chance to post a confirmation, so the unchanged count of
    // one means that none is sent.
    Ticks(3);
    EXPECT_EQ(service_->Requests().size(), 1u) << "nothing more posted";
}

// The card is accepted but the confirmation declined, and the rows show which text is chosen. An
// Ad1AvsResult of 2 with a CvcResult of 0 gives the address text, and a CvcResult of 1 without an
// address result gives the CV2 text. An InternalError takes precedence over the check results, and
// with no extra fields the general text appears.
TEST_F(frmUKPopupWebTest, DeclinedConfirmationNamesTheFailedCheck) {
    struct Row {
        const char* id;
        Fields more;
        const char* info5;
    } const rows[] = {
        {"address check", {{"PcAvsResult", "4"}, {"Ad1AvsResult", "2"}, {"CvcResult", "0"}}, "Address is bad or missing"},
        {"postcode and security code", {{"PcAvsResult", "4"}, {"CvcResult", "1"}}, "CV2 is bad or missing"},
        {"the service's own error text",
         {{"PcAvsResult", "4"}, {"Ad1AvsResult", "2"}, {"InternalError", "Merchant blocked"}},
         "Merchant blocked"},
        {"no reason given", {}, "EFT Not Responding"},
    };
    // Each row makes two requests, so the counts waited for are 1 and 2, then 3 and 4, up to 8 in
    // the last row.
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A finished sale leaves both sent flags set and its ticks counted. Without this reset the
        // next row would post nothing, or start with part of its countdown used up.
        Popup().mblnCardTxnSent = false;
        Popup().mblnConfTxnSent = false;
        gintWaitTicks = 0;
        service_->Script(web::kTestAuthorize, Card("ACCEPTED"));
        service_->Script(web::kTestConfirm, Confirmation("DECLINED", row.more));
        KeyAndSend();
        UntilAnswered(++n);
        Ticks(1);
        UntilAnswered(++n);
        Ticks(1);
        EXPECT_EQ(m_State, Complete);
        EXPECT_FALSE(gblnSuccess);
        EXPECT_TRUE(m_finished);
        EXPECT_EQ(Info(0), "Process Result");
        EXPECT_EQ(Info(5), row.info5);
        EXPECT_FALSE(Popup().cmdok.Enabled());
    }
}

// Holds the card answer back past the limit, then releases it. The popup must end the sale by
// itself, and an answer arriving afterwards must not reopen it.
TEST_F(frmUKPopupWebTest, CountdownRunsOutWithoutAnAnswer) {
    WebAnswer late = Card("ACCEPTED");
    late.delivery = WebAnswer::Delivery::Late;
    service_->Script(web::kTestAuthorize, late);
    KeyAndSend();
    UntilSeen(1);
    Ticks(1);
    // One tick of 45 has passed, which leaves 44.
    EXPECT_EQ(Info(10), "Time Left: 0:44Minute(s)");
    EXPECT_EQ(Popup().prbProgress.Value(), 2);
    // Together with the first tick this makes 44, one short of the limit, so the next tick is the
    // one that ends the sale.
    Ticks(43);
    EXPECT_EQ(m_State, authorising) << "44 ticks of 45";
    Ticks(1);
    EXPECT_EQ(m_State, Complete);
    EXPECT_EQ(Info(7), "EFT Not Responding");
    EXPECT_TRUE(Popup().cmdCancel.Enabled());
    EXPECT_FALSE(Popup().cmdok.Enabled());
    EXPECT_FALSE(Popup().tmrPellam.Enabled());
    // The transfer is still open after the countdown has ended, so its answer is stored. The timer
    // that would read it is off, so the screen does not change.
    service_->ReleaseLate();
    UntilTransferEnded();
    EXPECT_EQ(Exch("strCardTxnRsp"), late.body) << "a late answer is stored";
    Ticks(2);
    EXPECT_EQ(Info(7), "EFT Not Responding") << "and not shown";
    EXPECT_EQ(m_State, Complete);
}

TEST_F(frmUKPopupWebTest, ZeroCountdownLimitEndsAtTheFirstTick) {
    // The limit is tested at the tick and not before it, so even a limit of 0 lasts until the
    // first tick. The service gives no answer, which leaves the countdown as the only way the sale
    // can end.
    gintTimeOut = 0;
    WebAnswer never = Card("ACCEPTED");
    never.delivery = WebAnswer::Delivery::Never;
    service_->Script(web::kTestAuthorize, never);
    KeyAndSend();
    Ticks(1);
    EXPECT_EQ(m_State, Complete);
    EXPECT_EQ(Info(7), "EFT Not Responding");
}

// Calls SendPellamxml twice where it must not post: first with the card already sent, then with an
// XML version it does not know. In both cases it must still start the timer, since the countdown
// is then what ends the sale.
TEST_F(frmUKPopupWebTest, SecondCardSendAndUnknownVersionPostNothingButRunTheTimer) {
    service_->Script(web::kTestAuthorize, Card("DECLINED"));
    KeyAndSend();
    UntilAnswered(1);
    // Switched off by hand, so that finding it on afterwards can only be the work of the call that
    // follows.
    Popup().tmrPellam.Enabled(false);
    Popup().SendPellamxml(CardTxn);
    EXPECT_TRUE(Popup().tmrPellam.Enabled());
    EXPECT_EQ(Popup().Inet1->Requests().size(), 1u);

    gLocalSettings.gstrXMLVersion = "2";
    Popup().mblnCardTxnSent = false;
    Popup().tmrPellam.Enabled(false);
    Popup().SendPellamxml(CardTxn);
    EXPECT_TRUE(Popup().tmrPellam.Enabled());
    EXPECT_EQ(Popup().Inet1->Requests().size(), 1u);
    // With no answer to find, the countdown runs out.
    com::Let(gobjPellamExch, "strCardTxnRsp", vb::Variant(std::string()));
    // The count starts again at 0 with a limit of 2: the first tick leaves the sale authorising
    // and the second ends it.
    gintWaitTicks = 0;
    gintTimeOut = 2;
    Ticks(1);
    EXPECT_EQ(m_State, authorising);
    Ticks(1);
    EXPECT_EQ(m_State, Complete);
    EXPECT_EQ(Info(7), "EFT Not Responding");
    EXPECT_FALSE(Popup().tmrPellam.Enabled());
}

// The tick of the countdown comes from "Pellam_WebTimerValue" of the
// add-in key; a value that is no whole number of milliseconds above 0 is
// logged and the tick stays at 4 s.
TEST_F(frmUKPopupWebTest, TheCountdownTicksAtTheWebTimerValue) {
    constexpr const char* kKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
    constexpr const char* kName = "Pellam_WebTimerValue";
    // A tick of 250 ms finds the answer a quarter of a second after the post.
    ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kKey, kName, "250"), 0);
    service_->Script(web::kTestAuthorize, Card("DECLINED"));
    KeyAndSend();
    EXPECT_EQ(Popup().tmrPellam.Interval(), 250);
    UntilAnswered(1);
    // Waiting for the answer did not move virtual time, so 249 ms stops one short of the tick and
    // 1 ms more reaches it.
    forms::ThreadQueue::Current().RunFor(249);
    EXPECT_EQ(m_State, authorising) << "no tick before its interval";
    forms::ThreadQueue::Current().RunFor(1);
    EXPECT_EQ(m_State, Complete) << "the tick at 250 ms read the decline";

    struct Row {
        const char* value;
        int interval;
        bool logged;
    } const rows[] = {
        {"", 4000, false}, {" 1500 ", 1500, false}, {"0", 4000, true}, {"-5", 4000, true}, {"4s", 4000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kKey, kName, row.value), 0);
        const int before = TimesLogged("Pellam_WebTimerValue");
        // The interval is set to 1 first, so a 4000 found afterwards must have been set by the
        // call and not left over. The card counts as sent already, so the call posts nothing and
        // only sets up the timer.
        Popup().tmrPellam.Interval(1);
        Popup().tmrPellam.Enabled(false);
        Popup().SendPellamxml(CardTxn);
        EXPECT_TRUE(Popup().tmrPellam.Enabled());
        EXPECT_EQ(Popup().tmrPellam.Interval(), row.interval);
        // The log also holds the lines of earlier rows, so the difference is compared and not the
        // total.
        EXPECT_EQ(TimesLogged("Pellam_WebTimerValue") - before, row.logged ? 1 : 0) << LogText();
    }
}

// Make safe: the card's details go only to an https address whose
// certificate names the host.
TEST_F(frmUKPopupWebTest, PlainHttpAddressReceivesNothingAndTheCountdownEnds) {
    gintTimeOut = 2;
    // Built without options, this service speaks plain HTTP. It is scripted to accept, so a card
    // request that did reach it would show as a sale going on.
    other_ = std::make_unique<PellamWebServer>();
    other_->Script(web::kTestAuthorize, Card("ACCEPTED"));
    PointAt(*other_);
    // Makes sure that the address really is a plain one, since the rest of the test would
    // otherwise prove nothing.
    ASSERT_EQ(gLocalSettings.gstrPellamTestAuthorize.rfind("http://", 0), 0u);
    KeyAndSend();
    EXPECT_TRUE(Popup().Inet1->Requests().empty());
    EXPECT_TRUE(Logged("not sent: the service address is not https"));
    // Nothing was posted, yet the timer runs, and the limit of 2 ticks closes the sale as if the
    // service had been silent.
    Ticks(2);
    EXPECT_EQ(m_State, Complete);
    EXPECT_EQ(Info(7), "EFT Not Responding");
    // No connection was even opened, so the address is refused before the network is used.
    EXPECT_EQ(other_->Connections(), 0u);
}

TEST_F(frmUKPopupWebTest, ServiceWhoseCertificateNamesAnotherHostReceivesNoBody) {
    gintTimeOut = 2;
    // The certificate comes from the same test set but names another host, so the name is what the
    // connection fails on.
    other_ = std::make_unique<PellamWebServer>(web::Options{pki_.wrongHost.certPem, pki_.wrongHost.keyPem, 0});
    other_->Script(web::kTestAuthorize, Card("ACCEPTED"));
    PointAt(*other_);
    KeyAndSend();
    UntilTransferEnded();
    // The counts are read only after the service has finished with the connection; before that, an
    // empty request list could just mean that it was too early.
    ASSERT_TRUE(other_->WaitForConnectionsDone(1, std::chrono::seconds(30)));
    EXPECT_EQ(other_->Connections(), 1u) << "the till tried the service";
    EXPECT_TRUE(other_->Requests().empty()) << "and sent nothing over it";
    EXPECT_EQ(Popup().Inet1->ResponseCode(), 35755) << "a certificate failure";
    Ticks(2);
    EXPECT_EQ(Info(7), "EFT Not Responding");
    EXPECT_FALSE(gblnSuccess);
}

TEST_F(frmUKPopupWebTest, AnswerWithAnOutsideEntityIsNotReadAndTheSaleIsDeclined) {
    const std::filesystem::path secret = root() / "secret.txt";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the answer that refers to it is used.
    std::ofstream(secret) << "SECRET";
    service_->Script(web::kTestAuthorize,
                     WebAnswer::Text("<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.string() +
                                     "\">]><r><StdResponse><TransactionResult>ACCEPTED</TransactionResult>"
                                     "<ErrorMsg>&x;</ErrorMsg></StdResponse></r>"));
    KeyAndSend();
    UntilAnswered(1);
    Ticks(1);
    // The result is empty as well as the error text: the answer is dropped whole, so its ACCEPTED
    // does not count either. The sale therefore ends at the first tick, long before the limit of
    // 45.
    EXPECT_EQ(Exch("strTransactionResult"), "");
    EXPECT_EQ(Exch("strErrorMsg"), "");
    EXPECT_EQ(m_State, Complete);
    EXPECT_EQ(Info(7), "EFT Not Responding");
    EXPECT_EQ(service_->Requests().size(), 1u) << "no confirmation";
}

} // namespace
} // namespace vx::eft::testing
