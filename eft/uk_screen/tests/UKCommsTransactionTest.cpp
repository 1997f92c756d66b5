// UKCommsTransactionTest.cpp - a card sale in the Kittock mode over the
// simulated host on its TLS socket: the request the library sends from the
// window, the approval with its signature and confirmation handed over by
// the Automatic entry, a refused validation, the referral code, cancel and a
// host that falls silent.
#include "eft/uk_screen/tests/UKCommsTest.h"
#include "eft/uk_screen/tests/RecordingRegister.h"

#include <string>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostDatabase.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "sendrix/testing/LibrarySeed.h"

namespace vx::eft::testing {
namespace {

namespace kittock = vx::peers::kittock;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;

// Runs card sales through the popup against the simulated host and checks what reaches the host,
// the printer, the log and the database. Some tests call the popup's handlers directly, with
// KeyedCard, SendTheRequest and UntilState; others script the operator's steps first and then run
// the Automatic entry, which plays them. Both watch the shared m_State and the host's list of
// arrivals, where a sale adds the GUID, then the request, then a confirmation or reversal. The
// sequence number here is the one expected in those last records.
constexpr const char* kSequence = "0042";

// Splits at every comma and keeps empty fields, so positions stay fixed: "a,,b" gives three
// fields, a trailing comma gives a last empty one, and an empty string gives one empty field.
// Quotes have no special meaning.
std::vector<std::string> Fields(const std::string& record) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = record.find(',', start);
        out.push_back(record.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

class UKCommsTransactionTest : public UKCommsTest {
protected:
    // An ASSERT that fails in a called function returns only from that function, hence the check
    // after each step that may fail. The host must be started before its result is set, because
    // Host() dereferences a pointer that StartHost fills.
    void SetUp() override {
        UKCommsTest::SetUp();
        if (HasFatalFailure()) return;
        UseOposPrinter();
        if (HasFatalFailure()) return;
        SeedStore("Vx Store", "1 High St", "", "Leeds", "", "UK", "0113 496 0000");
        EnableLog();
        // Overrides the "True" that the base fixture has just set.
        gstrMotsValue = "False";
        gCardAuth.TillID = 1;
        // The silent host tests count their one-second ticks against this value, so the two must
        // change together.
        gCardAuth.TimeOut = 60;
        gCardAuth.PromptForGratuity = false;
        StartHost();
        kittock::Result approval = kittock::Result::Approval();
        approval.authCode = "A77";
        approval.message = "Auth Code: A77";
        Host().SetResult(approval);
        session_ = vb::MakeObject<RecordingSession>();
        session_->cashierId = 5;
        session_->transactionNumber = 77;
        session_->transactionTime = vb::Variant(vb::MakeDate(2026, 12, 15, 10, 30, 0));
    }
    // The global reference to the session goes first, so that it does not outlast the test, and
    // the base then stops the host.
    void TearDown() override {
        gobjSession = nullptr;
        session_ = nullptr;
        UKCommsTest::TearDown();
    }

    // The window as the operator leaves it for a keyed card, the customer
    // present, the session open: the first OK is the next step.
    void KeyedCard(const std::string& card, double amount, double cash) {
        // A failure here leaves only this helper, so each caller checks HasFatalFailure before it
        // goes on.
        ASSERT_TRUE(OpenSession());
        ShowPopup();
        // No OK has been clicked on this path, so the state is set by hand; the scripted path,
        // KeyTheCard, clicks OK first instead.
        m_State = Manual;
        Popup().Form_Resize();
        Popup().optCustomer[0].Value(true);
        Popup().txtPAN.Text(card);
        Popup().txtExpiry.Text("1228");
        Popup().gcurrAmount = Money(amount);
        Popup().gcurrCash = Money(cash);
    }
    // The first OK, then the GUID answer, on which the request goes out.
    void SendTheRequest() {
        // Two arrivals mean the GUID and the request. The count runs from the start of the host,
        // so this helper suits only the first sale of a test.
        Popup().cmdok_Click();
        PumpUntil([&] { return Host().Arrivals().size() >= 2; }, "the request after the GUID answer");
    }
    // Throws if the request has not arrived yet, so call it after SendTheRequest.
    std::string Request() { return Host().Arrivals().at(1); }
    // The channel's result has moved the popup to `state`.
    void UntilState(enmState state, const std::string& what) {
        PumpUntil([&] { return m_State == state; }, what);
    }
    std::string Status() { return Popup().lblinfo[7].Caption(); }
    // Counts the printed lines that hold the text, not its occurrences; the paper is never cleared
    // between sales, so the count grows with each one.
    int Lines(const std::string& text) {
        int count = 0;
        for (const std::string& line : OposLines()) count += line.find(text) != std::string::npos;
        return count;
    }
    // The host's final record for this sale, the library's answers turned off.
    std::string FinalRecord(const std::string& code, const std::string& message) {
        // Starts from an approval and replaces the code, for example "7" with "Reversed". The line
        // end is added here because Host().Send is given the text as it should go out.
        kittock::Result r = kittock::Result::Approval();
        r.code = code;
        r.authCode = "A77";
        r.message = message;
        return r.Line() + "\r\n";
    }

    vb::Ref<RecordingSession> session_;

    // The operator's steps up to the first OK with the card keyed.
    static std::vector<forms::Step> KeyTheCard(const std::string& card) {
        return {Click("frmUKPopup.cmdok"), Click("frmUKPopup.optCustomer(0)"), Type("frmUKPopup.txtPAN", card),
                Type("frmUKPopup.txtExpiry", "1228"), Click("frmUKPopup.cmdok")};
    }
    static std::vector<forms::Step> Then(std::vector<forms::Step> steps, const std::vector<forms::Step>& more) {
        // The first list is taken by value, so the steps can be extended without changing the
        // caller's list.
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    }
};

// --- The request --------------------------------------------------------------

struct RequestRow {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* id;
    double amount;
    double cash;
    bool read;             // a read card: the reader's track in txtRaw
    // Field numbers count from zero: in "T,321,01" the kind is field 2.
    const char* kind;      // field 2
    const char* value;     // field 10
    const char* cashback;  // field 11
    // A sale of cash alone changes these: amount 0 and cash 20 end as amount 20 and cash 0.
    double amountAfter;    // gcurrAmount, gcurrCash after the request
    double cashAfter;
};

class UKCommsRequestTest : public UKCommsTransactionTest, public ::testing::WithParamInterface<RequestRow> {};

TEST_P(UKCommsRequestTest, RequestCarriesTheWindowsSaleOnTheUsersFirstAccount) {
    const RequestRow& row = GetParam();
    constexpr const char* kTrack = ";4111111111111111=2812101000001234?5";
    KeyedCard(kCard, row.amount, row.cash);
    if (HasFatalFailure()) return;
    if (row.read) {
        // As the wait loop leaves a card read by the keyboard reader.
        gCardReadState = DataRead;
        gblnCardSwiped = true;
        Popup().mblnSwiped = true;
        gstrTrackData = kTrack;
        Popup().txtRaw.Text(kTrack);
        // The amounts exist twice, in the popup's members and in these globals. KeyedCard sets
        // only the members, so a read card needs the globals set as well.
        eft::gcurrAmount = Money(row.amount);
        eft::gcurrCash = Money(row.cash);
    }
    SendTheRequest();

    ASSERT_EQ(Host().Arrivals()[0], std::string("GUID,") + kGuid) << "no line end";
    const std::string request = Request();
    ASSERT_EQ(request.substr(request.size() - 2), "\r\n");
    // The line end is cut off before the split, or it would become part of the last field. The 22
    // commas of the request then give 23 fields, most of them empty.
    const std::vector<std::string> fields = Fields(request.substr(0, request.size() - 2));
    ASSERT_EQ(fields.size(), 23u) << request;
    EXPECT_EQ(fields[1], "321") << "the user's first account, not the till's";
    EXPECT_EQ(fields[2], row.kind);
    EXPECT_EQ(fields[3], "0000");
    EXPECT_EQ(fields[5], row.read ? kTrack : kCard);
    EXPECT_EQ(fields[7], "1228");
    EXPECT_EQ(fields[10], row.value);
    EXPECT_EQ(fields[11], row.cashback);
    EXPECT_EQ(eft::gcurrAmount, Money(row.amountAfter));
    EXPECT_EQ(eft::gcurrCash, Money(row.cashAfter));
    EXPECT_EQ(Popup().gcurrAmount, Money(row.amountAfter));
    EXPECT_EQ(Lines("Merchant Copy"), 1);

    const std::string log = LogText();
    const std::size_t sent = log.find("---------------- In Kittock_Request SentData=");
    // The position found is the start of the cut below, so the test must stop here if the line is
    // missing.
    ASSERT_NE(sent, std::string::npos) << log;
    const std::string logged = log.substr(sent, log.find('\n', sent) - sent);
    EXPECT_EQ(logged.find("=28"), std::string::npos) << "never the track: " << logged;
    EXPECT_EQ(log.find("=2812101"), std::string::npos) << "the track is in no log line";
    if (!row.read && row.cash == 0) {
        EXPECT_EQ(request, "T,321,01,0000,,4111111111111111,,1228,,,15.20,0,,,,,,,,,,,\r\n");
        // The log line is not a copy of the request: it shows the till's account 555 where 321 was
        // sent, keeps only the first three and last two digits of the card, and writes the
        // cashback as .00.
        EXPECT_NE(logged.find("SentData=T,555,01,0000,,411XXXXXXXXXXX11,,1228,,,15.20,.00,,,,,,"), std::string::npos)
            << logged;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sales, UKCommsRequestTest,
    ::testing::Values(RequestRow{"keyed", 15.20, 0, false, "01", "15.20", "0", 15.20, 0},
                      RequestRow{"cash_only", 0, 20, false, "04", "20.00", "0", 20, 0},
                      RequestRow{"read_track", 15.20, 0, true, "01", "15.20", "0", 15.20, 0}),
    [](const auto& info) { return std::string(info.param.id); });

// --- Approval, confirmation and hand-over ---------------------------------------

TEST_F(UKCommsTransactionTest, ApprovedSaleIsSignedConfirmedAndHandedOver) {
    // The card-authorisation class makes a new window for each sale.
    vb::ObjectRef window = PopupRef();
    // Two sales in a row show that nothing of the first one, neither its channel nor its arrivals,
    // leaks into the second.
    for (std::size_t sale = 0; sale < 2; ++sale) {
        SCOPED_TRACE(sale == 0 ? "first sale" : "next sale");
        if (sale > 0) {
            Popup().UnloadForm(forms::vbFormCode);
            window = com::CreateObject(kUKPopupProgId);
        }
        frmUKPopup& popup = *dynamic_cast<frmUKPopup*>(window.Get());
        popup.Show();
        // Arrivals of earlier sales stay in the list, so each sale counts from here: 0 for the
        // first and 3 for the second, after a GUID, a request and a confirmation.
        const std::size_t first = Host().Arrivals().size();
        Script(Then(KeyTheCard(kCard),
                    {Call("the GUID answer sends the request and the host asks for the signature",
                          [this, first, &popup] {
                              UntilState(Signature, "the host's result 6");
                              EXPECT_EQ(Host().Arrivals().size(), first + 2);
                              EXPECT_EQ(Host().Arrivals()[first], std::string("GUID,") + kGuid)
                                  << "each sale opens a session of its own";
                              // Turns the offset into the number of sales so far: 0 / 3 + 1 is 1
                              // and 3 / 3 + 1 is 2, as the paper keeps the slips of both.
                              EXPECT_EQ(Lines("Merchant Copy"), static_cast<int>(first / 3) + 1);
                              EXPECT_EQ(Lines("Signature:"), static_cast<int>(first / 3) + 1) << "the signature half";
                              EXPECT_EQ(popup.cmdok.Caption(), "&Yes");
                          }),
                     Click("frmUKPopup.cmdok"),
                     Call("the signature is accepted and the host confirms",
                          [this, first] {
                              EXPECT_TRUE(Contains(OposLines(), "Customer Copy"));
                              PumpUntil([&] { return Host().Arrivals().size() >= first + 3; }, "the confirmation");
                              EXPECT_EQ(Host().Arrivals()[first + 2], std::string("1,A77,") + kSequence + ",0.00")
                                  << "no line end";
                              UntilState(Complete, "the host's final record");
                              EXPECT_TRUE(gblnSuccess);
                              // The host session is there as on a till once the sale ends.
                              gobjSession = vb::ObjectRef(session_);
                          }),
                     Click("frmUKPopup.cmdok")}));
        // The entry takes its arguments by reference, so they need variants of their own; the
        // record is read again after the call for the code the popup stored in it.
        vb::Variant amount(Money(15.20)), record(NewRecord()), cash(Money(0));
        EXPECT_TRUE(vb::CBool(com::Call(window, "Automatic", vb::Variant::ByRef(amount), vb::Variant::ByRef(record),
                                        vb::Variant::ByRef(cash))))
            << forms::transcript::Text();
        EXPECT_EQ(vb::CStr(com::Get(record.GetObject(), "AuthorisationCode")), "A77");
        EXPECT_FALSE(popup.mobjDataBaseComms) << "the database is disconnected";
        EXPECT_FALSE(popup.mobjSSL) << "the channel is closed";
        // The next sale must start without a host session, which its own script sets again once
        // the sale is complete.
        gobjSession = nullptr;
    }
    // The loop unloads a window only before making the next one, so the last is left to unload
    // here.
    dynamic_cast<frmUKPopup*>(window.Get())->UnloadForm(forms::vbFormCode);
    EXPECT_EQ(Host().Connections(), 2u);

    const auto reports = sendrix::testing::OpenCatalog("EFTReports", host::StorePassword(""));
    const auto rows = reports->Execute("SELECT TxnResult FROM Transactions");
    ASSERT_FALSE(rows->EOF());
    rows->MoveLast();
    EXPECT_EQ(vb::CStr(rows->Field("TxnResult")), "1");
}

// In the signature state the gratuity is typed into txtCityPin. The popup keeps the text as typed,
// "2.5", while the confirmation carries it with two decimals, "2.50".
TEST_F(UKCommsTransactionTest, ConfirmationCarriesTheGratuityTyped) {
    gCardAuth.PromptForGratuity = true;
    KeyedCard(kCard, 15.20, 0);
    if (HasFatalFailure()) return;
    SendTheRequest();
    UntilState(Signature, "the host's result 6");
    Popup().txtCityPin.Text("2.5");
    Popup().cmdok_Click();
    PumpUntil([&] { return Host().Arrivals().size() >= 3; }, "the confirmation");
    EXPECT_EQ(Host().Arrivals()[2], std::string("1,A77,") + kSequence + ",2.50");
    EXPECT_EQ(Popup().mstrGratuity, "2.5");
}

// The operator's telephone code goes into the library's confirmation, which
// is built from the transaction's own code (the host's, empty on a referral).
TEST_F(UKCommsTransactionTest, ReferralCodeOfTheOperatorIsConfirmed) {
    kittock::Result referral = kittock::Result::Approval();
    referral.code = "2";
    // With no code from the host, the REF123 in the confirmation can only be the operator's.
    referral.authCode = "";
    referral.message = "Call Auth Centre";
    Host().SetResult(referral);
    KeyedCard(kCard, 15.20, 0);
    if (HasFatalFailure()) return;
    SendTheRequest();
    UntilState(Referral, "the host's referral");
    Popup().cmdok_Click();
    // The OK handler makes these moves before it returns, so the states are checked without
    // pumping; only the confirmation has to be waited for.
    ASSERT_EQ(m_State, ReferralAuthorising);
    Popup().txtStart.Text("REF123");
    Popup().cmdok_Click();
    ASSERT_EQ(m_State, Signature);
    Popup().cmdok_Click();
    PumpUntil([&] { return Host().Arrivals().size() >= 3; }, "the confirmation");
    EXPECT_EQ(Host().Arrivals()[2], std::string("1,REF123,") + kSequence + ",0.00");
}

// --- Refusal and cancel ---------------------------------------------------------

// The refusal comes inside the channel's GUID event, whose handler closes
// the session: the channel goes only once its event has returned.
TEST_F(UKCommsTransactionTest, RefusedValidationSendsNothingAndEndsTheEntry) {
    constexpr const char* kOtherCard = "5555555555554444";  // check digit valid, in no range of "321"
    const std::vector<forms::Step> steps =
        Then(KeyTheCard(kOtherCard),
             {Call("the GUID answer runs the validation",
                   [this] { PumpUntil([&] { return !Popup().IsLoaded(); }, "the refusal", true); }),
              forms::step::Answer(forms::vbOK, ",Card Number Invalid For Account: No IIN Record Found")});
    ShowPopup();
    Script(steps);
    EXPECT_FALSE(CallEntry("Automatic", Money(15.20), NewRecord(), Money(0))) << forms::transcript::Text();
    forms::DoEvents();
    const std::vector<std::string> prompts = Prompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_GT(prompts[0].find(",Card Number Invalid For Account: No IIN Record Found"), 0u) << "date and time first";
    EXPECT_EQ(Lines("Merchant Copy"), 0);
    // The list holds the GUID alone: no request and no reversal went out.
    EXPECT_EQ(Host().Arrivals(), std::vector<std::string>{std::string("GUID,") + kGuid});
    EXPECT_FALSE(Popup().mobjSSL);
}

TEST_F(UKCommsTransactionTest, CancelAtTheSignatureReversesTheApproval) {
    // The host would otherwise answer the reversal by itself; held back, it lets the test look at
    // the void slip and the Finalising state before sending the final record.
    Host().SetAnswerFinals(false);
    const std::vector<forms::Step> steps = Then(
        KeyTheCard(kCard),
        {Call("the host asks for the signature", [this] { UntilState(Signature, "the host's result 6"); }),
         Click("frmUKPopup.cmdCancel"),
         Call("the reversal goes out and the host reverses",
              [this] {
                  EXPECT_EQ(Lines("VOID"), 1) << "the void slip";
                  EXPECT_EQ(m_State, Finalising);
                  PumpUntil([&] { return Host().Arrivals().size() >= 3; }, "the reversal");
                  // A leading 2 marks the reversal, where a confirmation has 1; it names the
                  // approval by its code and sequence.
                  EXPECT_EQ(Host().Arrivals()[2], std::string("2,A77,") + kSequence + ",") << "no line end";
                  Host().Send(FinalRecord("7", "Reversed"));
                  PumpUntil([&] { return !Popup().IsLoaded(); }, "the host's reversal", true);
              }),
         forms::step::Answer(forms::vbOK, "Error: Reversed")});
    ShowPopup();
    Script(steps);
    EXPECT_FALSE(CallEntry("Automatic", Money(15.20), NewRecord(), Money(0))) << forms::transcript::Text();
    EXPECT_FALSE(gblnSuccess);
}

TEST_F(UKCommsTransactionTest, CancelBeforeTheGuidAnswerAbortsAndClosesTheChannel) {
    // The host takes the GUID but does not answer it, so the popup is still waiting when Cancel is
    // clicked.
    Host().SetReply(kittock::Reply::Silent);
    KeyedCard(kCard, 15.20, 0);
    if (HasFatalFailure()) return;
    Popup().cmdok_Click();
    PumpUntil([&] { return Host().Arrivals().size() >= 1; }, "the GUID");
    Popup().cmdCancel_Click();
    EXPECT_EQ(WorkingOutRecord().Result, "-31");
    EXPECT_EQ(WorkingOutRecord().Message, "Cancelled");
    ASSERT_TRUE(Host().WaitForArrivals(2));
    // The same reversal record with its fields empty, since no approval came that could fill them.
    EXPECT_EQ(Host().Arrivals()[1], "2,,,");
    EXPECT_FALSE(Popup().mobjSSL) << "the channel is closed";
    EXPECT_TRUE(m_finished);
}

// --- A silent host ------------------------------------------------------------------

// How the host leaves the popup waiting.
enum class Silence { AfterStatusUpdate, AfterReversal, NotListening };

class UKCommsSilentHostTest : public UKCommsTransactionTest, public ::testing::WithParamInterface<Silence> {};

// Each case brings the popup to a different wait, and the common part below then lets the time run
// out. Pumping does not move the window's timers, so the full time is still ahead when the switch
// ends.
TEST_P(UKCommsSilentHostTest, SilentHostEndsTheWaitAtTheTimeOut) {
    KeyedCard(kCard, 15.20, 0);
    if (HasFatalFailure()) return;
    switch (GetParam()) {
    case Silence::AfterStatusUpdate: {
        // The GUID is answered, the request is not.
        Host().SetReply(kittock::Reply::Silent);
        Popup().cmdok_Click();
        PumpUntil([&] { return Host().Arrivals().size() >= 1; }, "the GUID");
        Host().Send("GUID,1,Welcome\r\n");
        PumpUntil([&] { return Host().Arrivals().size() >= 2; }, "the request");
        const std::string status = "100,0,,,4111111111111111,1228,,,,,,,,,,,Dialling";
        Host().Send(status + "\r\n");
        // The popup keeps the record without its line end. Waiting for it proves that the update
        // was taken in before the state is checked, which must still be authorising.
        PumpUntil([&] { return Popup().m_strFileData == status; }, "the status update");
        EXPECT_EQ(m_State, authorising);
        break;
    }
    case Silence::AfterReversal:
        Host().SetAnswerFinals(false);
        SendTheRequest();
        UntilState(Signature, "the host's result 6");
        Popup().cmdCancel_Click();
        PumpUntil([&] { return Host().Arrivals().size() >= 3; }, "the reversal");
        EXPECT_EQ(m_State, Finalising);
        break;
    case Silence::NotListening:
        // The settings already hold the port of this host, so the popup dials a port on which it
        // no longer listens.
        Host().Stop();
        // The answer must be scripted before the click, as the box comes up while the channel is
        // being opened.
        Script({forms::step::Answer(forms::vbOK, "Failed connection to Kittock Server")});
        Popup().cmdok_Click();
        PumpUntil([&] { return !Prompts().empty(); }, "the channel's error", true);
        EXPECT_EQ(m_State, authorising);
        break;
    }
    ASSERT_TRUE(Popup().tmrWait.Enabled());
    // Ticks 1 to 59 make 59 seconds, one short of the time-out of 60, so the message must not show
    // yet; the single wait after the check is the sixtieth.
    for (int tick = 1; tick < 60; ++tick) forms::act::Wait(1000);
    EXPECT_NE(Status(), "EFT Not Responding");
    forms::act::Wait(1000);
    EXPECT_EQ(Status(), "EFT Not Responding");
    // Complete means only that the entry is over, not that the sale was approved: Cancel is the
    // button left to the operator.
    EXPECT_EQ(m_State, Complete);
    EXPECT_TRUE(Popup().cmdCancel.Enabled());
    EXPECT_FALSE(Popup().cmdok.Enabled());
    EXPECT_FALSE(Popup().mobjSSL) << "the channel is closed";
}

std::string SilenceName(const ::testing::TestParamInfo<Silence>& info) {
    // Indexed by the enumerator's value, so the names must keep the order of Silence, and a new
    // enumerator needs a name here or the read runs past the array.
    static const char* const names[] = {"after_a_status_update", "after_a_reversal", "not_listening"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Waits, UKCommsSilentHostTest,
                         ::testing::Values(Silence::AfterStatusUpdate, Silence::AfterReversal, Silence::NotListening),
                         SilenceName);

} // namespace
} // namespace vx::eft::testing
