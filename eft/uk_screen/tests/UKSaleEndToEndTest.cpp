// UKSaleEndToEndTest.cpp - a UK card sale in server file mode from the entry
// to the hand-over: the popup called by name as the card-authorisation class
// calls it, the operator keying the card with the customer present, the
// simulated transaction server on its own thread working the till's
// exchange folder, and the wait timer advanced one tick at a time through
// the forms layer once the server has reported the file it handled.
#include "eft/uk_screen/tests/UKSlipTest.h"
#include "eft/uk_screen/tests/RecordingRegister.h"
#include "eft/uk_screen/tests/UKSaleServer.h"

#include <chrono>
#include <filesystem>

#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "host/HostRegistry.h"
#include "peers/tessel/TesselServer.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

namespace tessel = vx::peers::tessel;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;
using forms::step::Wait;

constexpr const char* kCard = "4929000000000006";
constexpr const char* kAuth = "654321";
constexpr const char* kSequence = "0042";

class UKSaleEndToEndTest : public UKSlipTest {
protected:
    void SetUp() override {
        UKSlipTest::SetUp();
        if (HasFatalFailure()) return;
        UseOposPrinter();
        if (HasFatalFailure()) return;
        gCardAuth.TillID = 1;
        gCardAuth.TimeOut = 60;
        gCardAuth.Synchronous = true;
        gCardAuth.PopupModal = false;
        gintMSRType = KeyboardPassThrough;
        // The register's three flags go to host variables 4, 6 and 9.
        const int variables[] = {4, 6, 9};
        for (int slot = 0; slot < 3; ++slot) {
            host::WriteHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", std::to_string(variables[slot]),
                                 "Vx Zuvevo Vazodo - " + std::to_string(slot + 1));
        }
        session_ = vb::MakeObject<RecordingSession>();
        session_->cashierId = 5;
        session_->transactionNumber = 77;
        session_->transactionTime = vb::Variant(vb::MakeDate(2026, 12, 15, 10, 30, 0));

        server_ = MakeUKSaleServer("C:\\Vx");
    }
    void TearDown() override {
        if (server_) server_->Stop();
        server_.reset();
        gobjSession = nullptr;
        session_ = nullptr;
        UKSlipTest::TearDown();
    }

    static tessel::ResultRecord Record(std::string code, std::string terminate, std::string message) {
        tessel::ResultRecord r = UKSaleRecord(std::move(code), std::move(terminate), std::move(message));
        r.dateTime = "20261215103000";
        r.sequence = kSequence;
        r.authCode = kAuth;
        return r;
    }

    // Starts the server with `answers` to the first request and
    // `afterConfirmation` to a confirmation.
    void StartServer(std::vector<tessel::Answer> answers, std::vector<tessel::Answer> afterConfirmation = {}) {
        server_->SetScript(tessel::Script::Of("", {std::move(answers)}, std::move(afterConfirmation)));
        server_->Start();
    }

    // A step that waits until the server has written its `count`th answer;
    // the tick after it finds the answer in place.
    forms::Step AnswerWritten(std::size_t count) {
        return Call("the server writes answer " + std::to_string(count), [this, count] {
            ASSERT_TRUE(server_->WaitForAnswers(count)) << "the server wrote no answer " << count;
        });
    }
    // One tick of tmrWait (one second of virtual time).
    static forms::Step Tick() { return Wait(1000); }

    // The operator keys the card with the customer present and presses OK:
    // OK in Swipe turns the window to manual entry with "&Not Present"
    // chosen, so the cashier chooses "&Present" again.
    static std::vector<forms::Step> KeyTheCard() {
        return {Click("frmUKPopup.cmdok"), Click("frmUKPopup.optCustomer(0)"), Type("frmUKPopup.txtPAN", kCard),
                Type("frmUKPopup.txtExpiry", "1228"), Click("frmUKPopup.cmdok")};
    }

    std::vector<std::string> ExchangeFilesLeft() {
        std::vector<std::string> left;
        for (const char* extension : {".tin", ".in", ".out", ".tou", ".ccv", ".ccr", ".tcn", ".cnf"}) {
            if (FileExists(Popup().mstrFileBase + extension)) left.push_back(extension);
        }
        return left;
    }

    // How many printed lines hold `text`.
    int Lines(const std::string& text) {
        int count = 0;
        for (const std::string& line : OposLines()) count += line.find(text) != std::string::npos;
        return count;
    }

    bool Entry(const vb::ObjectRef& record) { return CallEntry("Automatic", Money(25), record, Money(0)); }

    vb::Ref<RecordingSession> session_;
    std::unique_ptr<tessel::TesselServer> server_;
};

TEST_F(UKSaleEndToEndTest, KeyedSaleWithSignatureIsConfirmedAndHandedOver) {
    StartServer({tessel::Answer::Record(Record("0", "0", "PROCESSING")),
                 tessel::Answer::Record(Record("6", "1", "SIGNATURE REQUIRED"))},
                {tessel::Answer::Record(Record("0", "1", "CONFIRMED"))});
    ShowPopup();
    std::vector<forms::Step> steps = {Call("the window waits for the card", [this] {
        EXPECT_EQ(m_State, Swipe);
        EXPECT_TRUE(ExchangeFilesLeft().empty()) << "a keyboard reader asks the server for no card";
    })};
    for (const forms::Step& s : KeyTheCard()) steps.push_back(s);
    for (const forms::Step& s : std::vector<forms::Step>{
             Call("the request goes out",
                  [this] {
                      EXPECT_EQ(m_State, authorising);
                      EXPECT_EQ(gstrMotsValue, "False") << "the customer is present";
                      ASSERT_TRUE(server_->WaitForRequests(1)) << "the server read no request";
                      const std::vector<std::string> fields = [](std::string r) {
                          std::vector<std::string> out;
                          for (std::size_t comma; (comma = r.find(',')) != std::string::npos; r.erase(0, comma + 1))
                              out.push_back(r.substr(0, comma));
                          return out;
                      }(server_->Requests()[0]);
                      ASSERT_EQ(fields.size(), 22u) << server_->Requests()[0];
                      EXPECT_EQ(fields[0], "T");
                      EXPECT_EQ(fields[2], "01");
                      EXPECT_EQ(fields[3], "0000");
                      EXPECT_EQ(fields[5], kCard);
                      EXPECT_EQ(fields[7], "1228");
                      EXPECT_EQ(fields[10], "25.00");
                      EXPECT_TRUE(Contains(OposLines(), "Merchant Copy")) << "the keyed sale's merchant half";
                  }),
             AnswerWritten(1), Tick(),
             Call("the progress record is shown",
                  [this] {
                      EXPECT_EQ(Popup().lblinfo[7].Caption(), "PROCESSING");
                      EXPECT_EQ(m_State, authorising);
                  }),
             AnswerWritten(2), Tick(),
             Call("result 6 asks for the signature",
                  [this] {
                      EXPECT_EQ(m_State, Signature);
                      EXPECT_EQ(Lines("Signature:"), 1) << "the signature half is printed";
                      EXPECT_EQ(Lines("Customer Copy"), 0);
                      EXPECT_EQ(Popup().cmdok.Caption(), "&Yes");
                      EXPECT_TRUE(server_->Confirmations().empty());
                  }),
             Click("frmUKPopup.cmdok"),
             Call("the signature is accepted",
                  [this] {
                      EXPECT_TRUE(Contains(OposLines(), "Customer Copy")) << "the customer copy is printed";
                      EXPECT_EQ(m_State, Finalising);
                      ASSERT_TRUE(server_->WaitForConfirmations(1)) << "the server read no confirmation";
                      EXPECT_EQ(server_->Confirmations()[0], std::string("1,") + kAuth + "," + kSequence + ",0.00");
                  }),
             AnswerWritten(3), Tick(),
             Call("the server's final record completes the sale",
                  [this] {
                      EXPECT_EQ(m_State, Complete);
                      EXPECT_TRUE(gblnSuccess);
                      EXPECT_FALSE(m_finished) << "the operator closes the sale";
                      // The host session is there as on a till once the sale
                      // ends (the tender snapshot at the start reads none).
                      gobjSession = vb::ObjectRef(session_);
                  }),
             Click("frmUKPopup.cmdok")}) {
        steps.push_back(s);
    }
    Script(steps);

    const vb::ObjectRef record = NewRecord();
    EXPECT_TRUE(Entry(record)) << forms::transcript::Text();
    EXPECT_TRUE(m_finished);
    EXPECT_EQ(vb::CStr(com::Get(record, "AuthorisationCode")), kAuth);
    EXPECT_EQ(vb::CStr(com::Get(record, "EFTSequence")), kSequence);
    EXPECT_EQ(vb::CStr(com::Get(record, "Pan")), kCard);
    // An approved sale hands its authorisation code over in Result too.
    EXPECT_EQ(vb::CStr(com::Get(record, "Result")), kAuth);
    // PCR on, customer present, CCSCNP off.
    EXPECT_EQ(session_->variables, (std::map<std::int32_t, std::string>{{4, "1"}, {6, "0"}, {9, "0"}}));
    EXPECT_TRUE(ExchangeFilesLeft().empty()) << "the exchange files are deleted";
    EXPECT_EQ(Lines("Customer Copy"), 1) << "one customer copy";
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

TEST_F(UKSaleEndToEndTest, ReferralTakesTheTypedCodeAndAsksForTheSignature) {
    tessel::ResultRecord referral = Record("2", "1", "REFERRAL");
    referral.authCode.clear();
    referral.referralPhone = "0800 000 000";
    StartServer({tessel::Answer::Record(referral)});
    ShowPopup();
    std::vector<forms::Step> steps = KeyTheCard();
    for (const forms::Step& s : std::vector<forms::Step>{
             AnswerWritten(1), Tick(),
             Call("code 2 shows the referral",
                  [this] {
                      EXPECT_EQ(m_State, Referral);
                      EXPECT_EQ(Lines("Signature:"), 0);
                  }),
             Click("frmUKPopup.cmdok"),
             Call("OK asks for the code", [] { EXPECT_EQ(m_State, ReferralAuthorising); }),
             Type("frmUKPopup.txtStart", "   "), Click("frmUKPopup.cmdok"),
             forms::step::Answer(forms::vbOK, "Please Enter the Authorisation Code provided by the acquirer."),
             Call("a blank code is refused", [] { EXPECT_EQ(m_State, ReferralAuthorising); }),
             Call("the box is emptied", [this] { Popup().txtStart.Text(""); }),
             Type("frmUKPopup.txtStart", "REF99"), Click("frmUKPopup.cmdok"),
             Call("the typed code is the authorisation",
                  [this] {
                      EXPECT_EQ(WorkingOutRecord().AuthorisationCode, "REF99");
                      EXPECT_EQ(m_State, Signature) << "no PIN was verified";
                      EXPECT_EQ(Lines("Signature:"), 1) << "the signature half is printed";
                      m_finished = true;
                  })}) {
        steps.push_back(s);
    }
    Script(steps);
    EXPECT_FALSE(Entry(NewRecord()));
    EXPECT_EQ(Prompts(), std::vector<std::string>{"Please Enter the Authorisation Code provided by the acquirer."});
}

} // namespace
} // namespace vx::eft::testing
