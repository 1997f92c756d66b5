// frmUKPopupOkTest.cpp - the UK popup's OK action in each state: the swipe
// turned to manual entry, the keyed-card checks and the request, the
// signature accepted, the referral and its authorisation code, the close of
// a completed transaction, the customer-present answer, and failures
// reported as the action's own.
#include "eft/uk_screen/tests/UKActionTest.h"
#include "eft/uk_screen/tests/RecordingRegister.h"

#include <map>

#include "eft/data/modSessionStartup.h"
#include "host/HostRegistry.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/net/testing/LoopbackPeer.h"

namespace vx::eft::testing {
namespace {

// A comms-library object as the close of mode 4 reaches it: it counts its
// Disconnect calls and whether it still exists.
class CommsObject : public com::Dispatchable<CommsObject> {
public:
    // The references point at the test's own variables, which must outlive the object, because the
    // destructor still writes through alive_.
    CommsObject(int& disconnects, bool& alive) : disconnects_(disconnects), alive_(alive) { alive_ = true; }
    ~CommsObject() override { alive_ = false; }
    static const com::MemberTable& Members() {
        // The table is built on the first call and then shared by every CommsObject; Disconnect is
        // its one member.
        static const com::MemberTable table = com::MemberTableBuilder<CommsObject>("CommsObject")
                                                  .Sub("Disconnect", {}, [](CommsObject& o, auto) { ++o.disconnects_; })
                                                  .Build();
        return table;
    }

private:
    int& disconnects_;
    bool& alive_;
};

// At brings the popup to a state and Ok runs the button's handler; results are then read from
// m_State, the prompts, the exchange files and the printed lines.
class frmUKPopupOkTest : public UKActionTest {
protected:
    // Manual entry for a customer who is present, with a keyed card.
    void KeyedCard(const std::string& pan, const std::string& expiry, const std::string& start) {
        At(Manual);
        // Option 0 is the answer for a customer who is present and option 1 for one who is not.
        Popup().optCustomer[0].Value(true);
        Popup().txtPAN.Text(pan);
        Popup().txtExpiry.Text(expiry);
        Popup().txtStart.Text(start);
    }
    // The handler is called directly, so the button's Enabled setting does not stop a test from
    // running it.
    void Ok() { Popup().cmdok_Click(); }
};

TEST_F(frmUKPopupOkTest, SwipeTurnsToManualEntry) {
    struct Row {
        const char* id;
        std::int32_t mode;
        enmCardReadState readStateAfter;
    } rows[] = {{"file mode keeps the reader state", cActivateSelvaneFile, HadStartSentinel},
                {"server socket mode starts the reader again", cActivateSelvaneSocket, NotStarted}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        At(Swipe);
        // The flags are set as if a card had been read, so that their being false afterwards is
        // the work of OK.
        Popup().mblnSwiped = true;
        gblnCardSwiped = true;
        // A half-read card tells the modes apart: file mode leaves this value alone, while server
        // socket mode sets it back to NotStarted.
        gCardReadState = HadStartSentinel;
        gintWaitTicks = 7;
        Ok();
        EXPECT_EQ(m_State, Manual);
        EXPECT_FALSE(Popup().mblnSwiped);
        EXPECT_FALSE(gblnCardSwiped);
        EXPECT_TRUE(Popup().optCustomer[1].Value()) << "\"&Not Present\" is selected";
        EXPECT_EQ(gCardReadState, row.readStateAfter);
        EXPECT_EQ(gintWaitTicks, 0);
        EXPECT_TRUE(Popup().txtPAN.Visible()) << "the manual layout is drawn";
    }
}

TEST_F(frmUKPopupOkTest, KeyedDetailsAreCheckedBeforeTheRequest) {
    // Dates are month first and are padded with zeros on the left to four digits, in the box
    // itself. Expiry 112 becomes 0112, month 01, and passes; start 13 becomes 0013, whose month is
    // 00, and is refused.
    struct Row {
        const char* id;
        const char* pan;
        const char* expiry;
        const char* start;
        const char* message;  // "" when the request goes out
        const char* expiryAfter;
        const char* startAfter;
    } rows[] = {
        {"expiry of three digits is padded and passes", "4929000000006", "112", "", "", "0112", ""},
        {"expiry month 13", "4929000000006", "1312", "", "Invalid Expiry Date. Month Must Be Between 01 And 12.",
         "1312", ""},
        {"expiry month 00", "4929000000006", "0012", "", "Invalid Expiry Date. Month Must Be Between 01 And 12.",
         "0012", ""},
        {"start date 13 is padded and fails", "4929000000006", "1228", "13",
         "Invalid Start Date. Month Must Be Between 01 And 12.", "1228", "0013"},
        {"valid start date passes", "4929000000006", "1228", "0124", "", "1228", "0124"},
        {"empty start date passes", "4929000000006", "1228", "", "", "1228", ""},
        {"blank card number", "   ", "1228", "", "Please Enter The Card Number.", "1228", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A request left by an earlier row would make the file check below wrong.
        Popup().KillAllFiles();
        KeyedCard(row.pan, row.expiry, row.start);
        const std::size_t boxesBefore = Prompts().size();
        const bool refused = *row.message != '\0';
        if (refused) Script({forms::step::Answer(forms::vbOK, row.message)});
        Ok();
        EXPECT_EQ(Popup().txtExpiry.Text(), row.expiryAfter);
        EXPECT_EQ(Popup().txtStart.Text(), row.startAfter);
        EXPECT_EQ(Prompts().size(), boxesBefore + (refused ? 1 : 0));
        // A refusal leaves the popup in Manual with the entries in place, so the operator can
        // correct them and press OK again.
        EXPECT_EQ(m_State, refused ? Manual : authorising);
        EXPECT_EQ(FileExists(Exchange(".in")), !refused) << "the request goes out only when every check passes";
    }
}

TEST_F(frmUKPopupOkTest, CustomerNotPresentAsksForOneMissingFieldPerOk) {
    // The customer is marked as not present and both the security code and the address checks are
    // wanted, so three further boxes become compulsory.
    gstrMotsValue = "True";
    gstrCV2Value = "True";
    gstrAVSValue = "True";
    At(Manual);
    Popup().txtPAN.Text("4929000000006");
    Popup().txtExpiry.Text("1228");
    // The rows depend on their order: OK names the first box still empty, going from security code
    // to house number to post code.
    struct Row {
        const char* id;
        forms::TextBox* fill;  // filled after the message
        const char* message;
    } rows[] = {{"security code", &Popup().txtVerify, "Customer is not present, Please enter the Card  Security Code"},
                {"house number", &Popup().txtHouseNo, "Customer is not present, Please enter the House No/Name"},
                {"post code", &Popup().txtCityPin, "Customer is not present, Please enter the POST Code"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const std::size_t before = Prompts().size();
        Script({forms::step::Answer(forms::vbOK, row.message)});
        Ok();
        // An assertion that stops the test, because the next line reads the last prompt and needs
        // one to be there.
        ASSERT_EQ(Prompts().size(), before + 1) << "exactly one message per OK";
        EXPECT_EQ(Prompts().back(), row.message);
        EXPECT_EQ(m_State, Manual);
        EXPECT_FALSE(FileExists(Exchange(".in")));
        // The box is filled only after its message was seen, so the next OK gets one check
        // further.
        row.fill->Text(row.fill == &Popup().txtVerify ? "123" : row.fill == &Popup().txtHouseNo ? "12" : "LS1 1AA");
    }
    const std::size_t before = Prompts().size();
    Ok();
    EXPECT_EQ(Prompts().size(), before) << "with all three filled no message is shown";
    EXPECT_EQ(m_State, authorising);
    ASSERT_TRUE(FileExists(Exchange(".in")));
    const std::string request = ReadFile(Exchange(".in"));
    // A search from the end limited to position 0 is a test of how the text begins.
    EXPECT_EQ(request.rfind("T,", 0), 0u) << request;
    EXPECT_NE(request.find(",0008,"), std::string::npos) << "the customer-not-present modifier: " << request;
    // The three entries are also copied into the popup's own members.
    EXPECT_EQ(Popup().mstrVerificationNumber, "123");
    EXPECT_EQ(Popup().mstrHouseNumber, "12");
    EXPECT_EQ(Popup().mstrCityPin, "LS1 1AA");
}

TEST_F(frmUKPopupOkTest, KeyedRequestGoesOutInFileMode) {
    KeyedCard("4929000000006", "1228", "0124");
    Popup().txtIssue.Text("3");
    gintWaitTicks = 9;
    Ok();
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(gintWaitTicks, 0);
    EXPECT_EQ(gstrMotsValue, "False") << "\"&Present\" selected";
    EXPECT_EQ(gstrTrackData, "4929000000006") << "a keyed card's number is the track text";
    const std::string request = ReadFile(Exchange(".in"));
    EXPECT_EQ(request.rfind("T,", 0), 0u) << request;
    // The run of fields is card number, an empty field, expiry, issue number, start date and
    // amount, then a zero amount written as .00 without a leading zero.
    EXPECT_NE(request.find(",4929000000006,,1228,3,0124,12.50,.00,"), std::string::npos) << request;
    EXPECT_EQ(Popup().lblinfo[7].Caption(), "Request Sent");
    EXPECT_FALSE(Popup().optCustomer[0].Enabled());
    EXPECT_FALSE(Popup().optCustomer[1].Enabled());
    EXPECT_EQ(Popup().mstrExpiryDate, "1228");
    EXPECT_EQ(Popup().mstrStartDate, "0124");
    EXPECT_EQ(Popup().mstrIssueNumber, "3");
    EXPECT_TRUE(Popup().tmrWait.Enabled()) << "the authorising layout waits for the answer";
    EXPECT_TRUE(Popup().mblnMerchantSlipPrinted) << "the merchant copy of a keyed sale";
}

TEST_F(frmUKPopupOkTest, LinkFileModeSendsTheLinkRecord) {
    // The request goes to the same .in file as in server file mode; only the record differs, with
    // D in front instead of T.
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwayfile;
    KeyedCard("4929000000006", "1228", "");
    Ok();
    EXPECT_EQ(m_State, authorising);
    const std::string request = ReadFile(Exchange(".in"));
    EXPECT_EQ(request.rfind("D,", 0), 0u) << "a link record: " << request;
    EXPECT_TRUE(Logged("---------------- In cmdOK  m_state 4 -----------------"));
}

TEST_F(frmUKPopupOkTest, RefusedCashBackUnloadsThePopup) {
    // Cash back is refused for a customer who is not present, so this setting and the 5.00 below
    // together cause the refusal.
    gstrMotsValue = "True";
    At(Manual);
    Popup().gcurrCash = Money(5);
    Popup().txtPAN.Text("4929000000006");
    Popup().txtExpiry.Text("1228");
    // Set to true first, so that the false value afterwards shows that the refusal cleared it.
    gblnSuccess = true;
    Script({forms::step::Answer(forms::vbOK, "CashBack is not supported when customer is not present")});
    Ok();
    // Unlike the refused checks on keyed details, this refusal ends the popup instead of leaving
    // it up for correction.
    EXPECT_FALSE(Popup().IsLoaded());
    EXPECT_FALSE(gblnSuccess);
    EXPECT_TRUE(m_finished);
    EXPECT_FALSE(FileExists(Exchange(".in")));
}

TEST_F(frmUKPopupOkTest, TerminalWebModeRefusesAShortCardNumber) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    gstrMotsValue = "True";
    At(Manual);
    // With its blanks this text is 14 characters long, yet it is refused as too short, so the
    // length is taken from the 12 digits alone.
    Popup().txtPAN.Text(" 492900000000 ");
    Popup().txtExpiry.Text("1228");
    Script({forms::step::Answer(forms::vbOK, "Invalid Card Number Length")});
    Ok();
    EXPECT_EQ(m_State, Manual);
    // Thirteen digits pass the check, and the card request is posted.
    gstrECommValue = "False";
    gLocalSettings.gstrXMLVersion = "0";
    gLocalSettings.gstrPellamSettings = "0";
    // The test looks only at the request that was posted and at the state after it; it needs no
    // answer from this address.
    gLocalSettings.gstrPellamTestAuthorize = "https://127.0.0.1:" + std::to_string(RefusedPort()) + "/test/authorize";
    Popup().txtPAN.Text("4929000000006");
    Ok();
    ASSERT_EQ(Popup().Inet1->Requests().size(), 1u);
    EXPECT_EQ(Popup().Inet1->Requests()[0].url, gLocalSettings.gstrPellamTestAuthorize);
    EXPECT_TRUE(Popup().mblnCardTxnSent);
    EXPECT_TRUE(Popup().tmrPellam.Enabled());
    EXPECT_EQ(m_State, authorising);
}

TEST_F(frmUKPopupOkTest, CommsLibraryModeReportsAChannelItCannotCreateInTheInformationBox) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvaneKittock;
    KeyedCard("4929000000006", "1228", "");
    // This is Visual Basic's own text for an object that cannot be created; the popup shows it in
    // a box and goes on.
    Script({forms::step::Answer(forms::vbOK, "ActiveX component can't create object")});
    Ok();
    // The whole list is compared, so a second message after the first would fail the test.
    EXPECT_EQ(Prompts(), std::vector<std::string>{"ActiveX component can't create object"})
        << "the library is not registered on this root";
    EXPECT_FALSE(Popup().mobjSSL);
    EXPECT_FALSE(Popup().cmdok.Enabled()) << "OK stays disabled while the session is not open";
    EXPECT_EQ(m_State, Manual);
}

TEST_F(frmUKPopupOkTest, AuthorisingReturnsToReady) {
    At(authorising);
    // A wait already under way: OK has to clear the tick count as well as stop the timer.
    gintWaitTicks = 3;
    Ok();
    EXPECT_EQ(m_State, Ready);
    EXPECT_EQ(gintWaitTicks, 0);
    EXPECT_FALSE(Popup().tmrWait.Enabled());
}

TEST_F(frmUKPopupOkTest, SignatureAcceptedPrintsTheCustomerCopyAndConfirms) {
    Popup().txtPAN.Text("4929000000006");
    At(Signature);
    Ok();
    EXPECT_TRUE(Popup().mblnRecordSlipPrinted);
    EXPECT_TRUE(Contains(OposLines(), "Customer Copy"));
    EXPECT_EQ(m_State, Finalising);
    // A1 is the authorisation code held in the out record; the referral test further down gets
    // REF99 in the same place.
    EXPECT_EQ(ReadFile(Exchange(".cnf")), "1,A1,42,0.00\r\n");
    const std::string log = ReadFile("C:\\Vx\\tessel.log");
    // Comparing the whole log file shows that the confirmation was added exactly once.
    EXPECT_EQ(log, "1,A1,42,0.00\r\n");
    EXPECT_TRUE(Logged("------ In cmdOK for Signature after Tessel Confirm ---------"));
    EXPECT_TRUE(Popup().tmrWait.Enabled()) << "the finalising layout waits for the server's final answer";
}

TEST_F(frmUKPopupOkTest, ReferralAsksForTheAuthorisationCode) {
    At(Referral);
    // The first OK only opens the box for the code; a second OK, with a code in the box, is needed
    // to move on.
    Ok();
    EXPECT_EQ(m_State, ReferralAuthorising);
    EXPECT_TRUE(Logged("------ In cmdOK for Referral ---------"));
    EXPECT_TRUE(Popup().txtStart.Visible());
    EXPECT_EQ(Popup().txtStart.Text(), "") << "the code box starts empty";

    // Blanks count as no code: the state does not change and the record keeps its earlier A1.
    Popup().txtStart.Text("   ");
    Script({forms::step::Answer(forms::vbOK, "Please Enter the Authorisation Code provided by the acquirer.")});
    Ok();
    EXPECT_EQ(m_State, ReferralAuthorising);
    EXPECT_EQ(WorkingOutRecord().AuthorisationCode, "A1");
}

TEST_F(frmUKPopupOkTest, AuthorisationCodeLeadsToSignatureOrConfirmation) {
    // A present customer gets the signature slip in either case. With the PIN verified, OK also
    // prints the record slip and writes the confirmation at once; without it, it stops in
    // Signature. A customer who is not present skips the signature slip altogether.
    struct Row {
        const char* id;
        const char* mots;
        bool pinVerified;
        enmState after;
        bool halfSignature;
        bool recordSlip;
        bool confirmed;
    } rows[] = {
        {"present, PIN not verified: the customer signs", "False", false, Signature, true, false, false},
        {"present, PIN verified: confirmed at once", "False", true, Finalising, true, true, true},
        {"not present: confirmed without a signature", "True", false, Finalising, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Popup().KillAllFiles();
        // All rows use the same popup, so the slip flags have to be put back or an earlier row's
        // printing would count for this one.
        Popup().mblnSignatureSlipPrinted = false;
        Popup().mblnRecordSlipPrinted = false;
        // Emptied so that the code found afterwards can only have come from the box.
        WorkingOutRecord().AuthorisationCode = "";
        gstrMotsValue = row.mots;
        Popup().mblnPINVerified = row.pinVerified;
        // These stored values, not the boxes, are the source from which OK restores the card
        // details.
        Popup().mstrVerificationNumber = "321";
        Popup().mstrHouseNumber = "7";
        Popup().mstrCityPin = "LS2 2BB";
        gstrTrackData = "4929000000006";
        At(ReferralAuthorising);
        Popup().txtStart.Text("REF99");
        Ok();
        EXPECT_EQ(WorkingOutRecord().AuthorisationCode, "REF99");
        EXPECT_EQ(m_State, row.after);
        EXPECT_EQ(Popup().mblnSignatureSlipPrinted, row.halfSignature);
        EXPECT_EQ(Popup().mblnRecordSlipPrinted, row.recordSlip);
        EXPECT_EQ(FileExists(Exchange(".cnf")), row.confirmed);
        // Without a confirmation there is no file to read.
        if (row.confirmed) {
            EXPECT_EQ(ReadFile(Exchange(".cnf")), "1,REF99,42,0.00\r\n");
        }
        EXPECT_EQ(Popup().txtPAN.Text(), "4929000000006") << "the card details are back on the screen";
        EXPECT_EQ(Popup().txtRaw.Text(), "4929000000006");
        EXPECT_EQ(Popup().txtVerify.Text(), "321");
        EXPECT_EQ(Popup().txtHouseNo.Text(), "7");
    }
}

// Adds a recording host session behind gobjSession, so the tests can see which variables the end
// of a transaction publishes.
class frmUKPopupOkCompleteTest : public frmUKPopupOkTest {
protected:
    void SetUp() override {
        frmUKPopupOkTest::SetUp();
        // A failed assertion in the base set-up returns only from that function, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        session_ = vb::MakeObject<RecordingSession>();
        gobjSession = vb::ObjectRef(session_);
        // Host variables 4 and 6 stand behind the add-in's slots 1 and 2.
        host::WriteHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", "4", "Vx Zuvevo Vazodo - 1");
        host::WriteHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", "6", "Vx Zuvevo Vazodo - 2");
        // These two settings appear in the host session as 1 for "True" and 0 for "False", under
        // variables 4 and 6.
        gstrPCRValue = "True";
        gstrMotsValue = "False";
    }
    void TearDown() override {
        // The global reference is dropped before the base tear-down runs, so neither that nor a
        // later test meets this session.
        gobjSession = nullptr;
        session_ = nullptr;
        frmUKPopupOkTest::TearDown();
    }
    vb::Ref<RecordingSession> session_;
};

TEST_F(frmUKPopupOkCompleteTest, CompleteEndsTheTransactionAndClosesTheExchange) {
    struct Row {
        const char* id;
        bool modal;
    } rows[] = {{"shown modally: hidden", true}, {"shown modelessly: stays", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gCardAuth.PopupModal = row.modal;
        // Emptied for each row, or values published by the first row would satisfy the check in
        // the second.
        session_->variables.clear();
        m_finished = false;
        gCardReadState = DataRead;
        gblnCardSwiped = true;
        for (const char* ext : {".in", ".out", ".cnf", ".ccr", ".ccv"}) WriteFile(Exchange(ext), "x\r\n");
        // The one exchange file that must survive; the five written above are deleted by OK.
        WriteFile(Exchange(".IIN"), "ranges\r\n");
        At(Complete);
        for (forms::TextBox* box : {&Popup().txtRaw, &Popup().txtPAN, &Popup().txtExpiry, &Popup().txtStart,
                                    &Popup().txtIssue, &Popup().txtHouseNo, &Popup().txtCityPin, &Popup().txtVerify}) {
            // The boxes are filled after At, so drawing the layout cannot be what empties them.
            box->Text("filled");
        }
        Ok();
        EXPECT_TRUE(m_finished);
        EXPECT_EQ(m_State, Ready);
        EXPECT_EQ(gCardReadState, NotStarted);
        EXPECT_FALSE(gblnCardSwiped);
        for (forms::TextBox* box : {&Popup().txtRaw, &Popup().txtPAN, &Popup().txtExpiry, &Popup().txtStart,
                                    &Popup().txtIssue, &Popup().txtHouseNo, &Popup().txtCityPin, &Popup().txtVerify}) {
            EXPECT_EQ(box->Text(), "") << box->Name();
        }
        for (const char* ext : {".in", ".out", ".cnf", ".ccr", ".ccv"}) {
            EXPECT_FALSE(FileExists(Exchange(ext))) << ext;
        }
        EXPECT_TRUE(FileExists(Exchange(".IIN")));
        // The maps must be equal, so publishing any further variable would fail as well.
        EXPECT_EQ(session_->variables, (std::map<std::int32_t, std::string>{{4, "1"}, {6, "0"}}))
            << "PCR and MOTS published to the host session";
        EXPECT_EQ(Popup().Visible(), !row.modal);
        EXPECT_TRUE(Popup().IsLoaded()) << "the entry unloads the popup, not OK";
        EXPECT_TRUE(Logged("-------------------- In cmdOK for Complete 2 m_state=1"));
        // The modal row leaves the window hidden; showing it again gives the next row a visible
        // one to start from.
        Popup().Show();
    }
}

TEST_F(frmUKPopupOkCompleteTest, CompleteInLinkSocketModeClosesTheClient) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePortwaysocket;
    net::testing::LoopbackPeer peer;
    ConnectClient(peer.Port());
    // ConnectClient can fail with a fatal assertion, which would not stop this test by itself.
    if (HasFatalFailure()) return;
    peer.Accept();
    Popup().mblnLinkDataReceived = true;
    At(Complete);
    Ok();
    EXPECT_EQ(Popup().TCPClient->State(), net::sckClosed);
    // The read runs until the connection ends, so an empty result shows both that the client
    // closed and that it sent no bytes.
    EXPECT_EQ(peer.ReadToEnd(), "") << "the link sees the connection end and nothing sent";
    EXPECT_TRUE(m_finished);
    EXPECT_TRUE(Logged("---------------- In cmdOK after closing TCPClient---------"));
}

TEST_F(frmUKPopupOkCompleteTest, CompleteInCommsLibraryModeDisconnectsAndReleasesTheSession) {
    gLocalSettings.gintProgramActivateValue = cActivateSelvaneKittock;
    // The account and user objects share one counter because neither of them may be disconnected,
    // only released.
    int databaseDisconnects = 0, channelDisconnects = 0, unused = 0;
    bool database = false, channel = false, account = false, user = false;
    // The popup is given the only reference to each object, so the flag turns false as soon as the
    // popup lets go of it.
    Popup().mobjDataBaseComms = vb::ObjectRef(vb::MakeObject<CommsObject>(databaseDisconnects, database));
    Popup().mobjSSL = vb::ObjectRef(vb::MakeObject<CommsObject>(channelDisconnects, channel));
    Popup().mobjAccount = vb::ObjectRef(vb::MakeObject<CommsObject>(unused, account));
    Popup().mobjUser = vb::ObjectRef(vb::MakeObject<CommsObject>(unused, user));
    At(Complete);
    Ok();
    EXPECT_EQ(databaseDisconnects, 1);
    EXPECT_EQ(channelDisconnects, 1);
    EXPECT_EQ(unused, 0);
    EXPECT_FALSE(database || channel || account || user) << "every session object is released";
    EXPECT_FALSE(Popup().cmdok.Enabled());
    EXPECT_TRUE(m_finished);
}

TEST_F(frmUKPopupOkTest, CustomerPresentAnswer) {
    // The amount's sign makes the sale or the refund: in terminal mode a customer who is not
    // present needs the security code and address checks for 12.50 but not for -12.50.
    struct Row {
        const char* id;
        std::int32_t mode;
        bool present;
        double amount;
        const char* mots;
        const char* cv2avs;
        bool hidden;
    } rows[] = {
        {"link file, present", cActivateSelvanePortwayfile, true, 12.5, "False", "False", true},
        {"link file, not present", cActivateSelvanePortwayfile, false, 12.5, "True", "True", true},
        {"terminal, not present sale", cActivateSelvanePellam, false, 12.5, "True", "True", true},
        {"terminal, not present refund", cActivateSelvanePellam, false, -12.5, "True", "False", true},
        {"server file mode only redraws", cActivateSelvaneFile, false, 12.5, "Unchanged", "Unchanged", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // An earlier row may have hidden the window, which would make the check for a hidden one
        // meaningless.
        Popup().Show();
        gLocalSettings.gintProgramActivateValue = row.mode;
        // A marker that OK would not write itself, so a setting it left alone can be told from one
        // it set to "False".
        gstrMotsValue = "Unchanged";
        gstrCV2Value = "Unchanged";
        gstrAVSValue = "Unchanged";
        eft::gcurrAmount = Money(row.amount);
        m_State = CPCNP;
        Popup().optCustomer[0].Value(row.present);
        Popup().optCustomer[1].Value(!row.present);
        Ok();
        EXPECT_EQ(gstrMotsValue, row.mots);
        // For a present customer only the MOTS value is compared, so the cv2avs column of that row
        // is not used.
        if (!row.present) {
            EXPECT_EQ(gstrCV2Value, row.cv2avs);
            EXPECT_EQ(gstrAVSValue, row.cv2avs);
        }
        // The state stays as it was in each mode; the answer is passed on through the settings
        // and, outside server file mode, by hiding the window.
        EXPECT_EQ(m_State, CPCNP);
        EXPECT_EQ(Popup().Visible(), !row.hidden);
    }
}

} // namespace
} // namespace vx::eft::testing
