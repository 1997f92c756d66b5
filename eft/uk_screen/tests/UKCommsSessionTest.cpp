// UKCommsSessionTest.cpp - the popup's session with the UK comms library in
// the Kittock mode: the configuration database, the merchant user and its
// first account, opened by the Automatic entry as the card-authorisation
// class calls it, and the refusals that end the entry.
#include "eft/uk_screen/tests/UKCommsTest.h"

#include <memory>
#include <string>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft::testing {
namespace {

// Checks how the popup opens and uses its session with the comms library, and what it shows when
// that fails. A test opens the session, connects to a local host where it needs one, and pumps
// window events until the answer or error arrives. Expected boxes are scripted before the step
// that raises them, since they have to be answered while that step runs. RaisingChannel replaces
// the real channel in the one test about object lifetime, where the moment of destruction has to
// be observed.
class UKCommsSessionTest : public UKCommsTest {};

const com::Guid kChannelEvents = com::GuidOf("{2B7D4C90-5E13-4A6F-8C21-7F0E9A3B6D15}");

// Describes the event without a handler, as the channel raises it and does not implement it. The
// name is spelled exactly as in the Fire call of RaiseResult, and the two must stay the same.
const com::MemberTable& ChannelEvents() {
    static const com::MemberTable table =
        com::MemberTableBuilder<vb::Object>("ChannelEvents")
            .Sub("TransactionRecived", {com::ByVal(com::ArgType::String, "Data")}, {})
            .Id(1)
            .Build();
    return table;
}

// A channel that raises its result event on demand and notes whether it was
// destroyed before the event came back to it.
class RaisingChannel : public com::Dispatchable<RaisingChannel>, public com::ConnectionPointContainer {
public:
    // The flag is shared with the test, so it can still be read once the channel has been
    // destroyed.
    explicit RaisingChannel(std::shared_ptr<bool> alive) : alive_(std::move(alive)) { *alive_ = true; }
    ~RaisingChannel() override { *alive_ = false; }
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<RaisingChannel>("RaisingChannel").Sub("Disconnect", {}, [](RaisingChannel&, auto) {}).Build();
        return table;
    }
    // Points into this object, so the result must not be used after the channel has gone.
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&events_}; }
    // Raises TransactionRecived(text); true when the channel still lives
    // once every handler has returned.
    static bool RaiseResult(RaisingChannel* self, const std::string& text) {
        // Copied to a local before the event is raised: a handler may release the last reference,
        // and self->alive_ could not be read then.
        const std::shared_ptr<bool> alive = self->alive_;
        vb::Variant args[] = {vb::Variant(text)};
        self->events_.Fire("TransactionRecived", args);
        return *alive;
    }

private:
    std::shared_ptr<bool> alive_;
    com::SinkList events_{kChannelEvents, &ChannelEvents()};
};

TEST_F(UKCommsSessionTest, OpensTheUsersFirstAccountThroughAQuotedPassword) {
    ASSERT_TRUE(OpenSession()) << (Prompts().empty() ? "" : Prompts().back());
    EXPECT_TRUE(Prompts().empty());
    // The account numbers are in the third list, index 2, in the order 321, 654. The first of them
    // is the account the session opens.
    ASSERT_EQ(Popup().mstrAccountList.size(), 3u);
    EXPECT_EQ(Popup().mstrAccountList[2], (std::vector<std::string>{"321", "654"}));
    EXPECT_EQ(vb::CStr(com::Get(Popup().mobjAccount, "AccountNumber")), "321");
    // The card needs a variable of its own because it is passed by reference. It begins with
    // 411111, the range seeded for account 321, and the call's result is read separately from
    // IINRecord.
    vb::Variant card(std::string("4111111111111111"));
    com::Call(Popup().mobjAccount, "FindIINRecord", vb::Variant::ByRef(card));
    const vb::Variant found = com::Get(Popup().mobjAccount, "IINRecord");
    // A Variant can be of object type and still hold no object, so both are tested.
    EXPECT_TRUE(vb::IsObject(found) && found.GetObject()) << "the first account's card ranges are loaded";
}

TEST_F(UKCommsSessionTest, SessionRefusalsShowOneBoxCloseTheWindowAndFailTheEntry) {
    struct Row {
        const char* id;
        const char* loginPassword;
        const char* merchantPassword;
        const char* merchant;
        const char* box;  // the box's text holds it
        bool libraryRefusal;  // the library's own entry: the session is closed
    } rows[] = {
        {"wrong database password", "wrong", kMerchantPassword, kMerchant, ",Error Openning Database Connection: ", true},
        {"wrong merchant password", kLoginPassword, "wrong", kMerchant,
         ",InValid User Name And / Or Password, User Object Not updated", true},
        // No first account: the entry's own failure report.
        {"merchant without accounts", kLoginPassword, "e-pass", "empty", "Automatic in UKPopUp", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // All three settings are written on each pass, so a wrong value from one row does not
        // carry over into the next.
        gLocalSettings.gstrEFT_PassWord = row.loginPassword;
        gLocalSettings.gstrEFT_AccPassWord = row.merchantPassword;
        gLocalSettings.gstrEFT_AccUserName = row.merchant;
        // Prompts accumulate over the rows, so each pass counts from where it began.
        const std::size_t before = Prompts().size();
        Script({forms::step::Answer(forms::vbOK, row.box)});
        EXPECT_FALSE(CallEntry("Automatic", Money(15.20), NewRecord(), Money(0)));
        const std::vector<std::string> prompts = Prompts();
        ASSERT_EQ(prompts.size(), before + 1) << "exactly one box";
        EXPECT_NE(prompts.back().find(row.box), std::string::npos) << prompts.back();
        // Accepts a window that was unloaded as well as one that is loaded but hidden.
        EXPECT_FALSE(Popup().IsLoaded() && Popup().Visible());
        if (row.libraryRefusal) {
            EXPECT_FALSE(Popup().mobjDataBaseComms) << "the session is closed";
            // The expected text begins with a comma, which follows the date and time, so it must
            // not be found at position 0. A failed search would also pass this test, and the check
            // for npos above covers that case.
            EXPECT_GT(prompts.back().find(row.box), 0u) << "the entry's date and time come first";
        }
        // The box must not reveal the database password. In the first row this means the word
        // "wrong" may not appear anywhere in it.
        EXPECT_EQ(std::string(prompts.back()).find(row.loginPassword), std::string::npos);
    }
}

TEST_F(UKCommsSessionTest, ConnectionFailuresAtTheFirstOkOpenNoSession) {
    // With a host really listening, the count of zero connections at the end shows that none was
    // attempted successfully, and not merely that nobody was there.
    StartHost();
    struct Row {
        const char* id;
        const char* address;
        std::string port;
        const char* box;
        bool windowCloses;
    } rows[] = {
        {"no address", "", gLocalSettings.gstrKittockPortNo, ",No IP Address Passed: Cannot Connect", true},
        {"port beyond a 16-bit Integer", "localhost", "40000", "Overflow", false},
        {"port not a number", "localhost", "port", "Type mismatch", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Opened and shown again for each row, because the first row closes both the session and
        // the window.
        ASSERT_TRUE(OpenSession());
        ShowPopup();
        gLocalSettings.gstrKittockIPAddress = row.address;
        // "40000" is a number but exceeds 32767, hence Overflow, while "port" cannot be converted
        // at all, hence Type mismatch. In both cases the window stays loaded.
        gLocalSettings.gstrKittockPortNo = row.port;
        const std::size_t before = Prompts().size();
        Script({forms::step::Answer(forms::vbOK, row.box)});
        EXPECT_FALSE(Popup().Connect_Kittock());
        const std::vector<std::string> prompts = Prompts();
        ASSERT_EQ(prompts.size(), before + 1);
        EXPECT_NE(prompts.back().find(row.box), std::string::npos) << prompts.back();
        EXPECT_EQ(!Popup().IsLoaded(), row.windowCloses);
        if (row.windowCloses) {
            EXPECT_FALSE(Popup().mobjSSL) << "the session is closed";
        }
    }
    EXPECT_EQ(Host().Connections(), 0u) << "no connection was opened";
}

TEST_F(UKCommsSessionTest, GuidCheckSendsTheInstallationsGuidAndTheAnswerRunsTheOkAction) {
    StartHost();
    ASSERT_TRUE(OpenSession());
    ShowPopup();
    // The state decides what the OK action does when the GUID answer arrives, so it is set before
    // anything is sent.
    m_State = Manual;
    ASSERT_TRUE(Popup().Connect_Kittock());
    ASSERT_TRUE(Popup().Check_GUID());
    // The answer runs the OK action in Manual, which asks for the card.
    Script({forms::step::Answer(forms::vbOK, "Please Enter The Card Number.")});
    PumpUntil([&] { return Popup().mblnGUIDChecked; }, "the host's GUID answer", true);
    EXPECT_EQ(Host().Arrivals(), std::vector<std::string>{std::string("GUID,") + kGuid}) << "no line end, nothing else";
    // Calls the event handler directly, and the status text has to arrive in m_strFileData
    // unchanged, empty fields included.
    Popup().mobjSSL_TransactionStatusUpdate("100,0,,,,,,,,,,,,,,,Dialling");
    EXPECT_EQ(Popup().m_strFileData, "100,0,,,,,,,,,,,,,,,Dialling");
}

TEST_F(UKCommsSessionTest, NoHostListeningShowsTheConnectionFailure) {
    StartHost();
    Host().Stop();  // its port now refuses
    ASSERT_TRUE(OpenSession());
    ShowPopup();
    // Still answers true with nobody listening, because the failure comes later as a channel
    // event, while the events are pumped.
    ASSERT_TRUE(Popup().Connect_Kittock());
    Script({forms::step::Answer(forms::vbOK, "Failed connection to Kittock Server")});
    PumpUntil([&] { return !Prompts().empty(); }, "the channel's error", true);
    EXPECT_EQ(Prompts(), std::vector<std::string>{"Failed connection to Kittock Server"});
    EXPECT_TRUE(Popup().IsLoaded()) << "the error changes no state";
    EXPECT_EQ(Host().Connections(), 0u);
}

TEST_F(UKCommsSessionTest, ChannelReleasedByAHandlerOfItsOwnEventGoesOnceTheEventHasReturned) {
    ShowPopup();
    const auto alive = std::make_shared<bool>(false);
    RaisingChannel* raw = nullptr;
    {
        const auto channel = vb::MakeObject<RaisingChannel>(alive);
        // A plain pointer that does not keep the channel alive. When the block ends, the
        // references left are those handed to the popup, so its teardown can release the last one.
        raw = channel.Get();
        Popup().BindChannelEvents();
        Popup().mobjSSL = vb::ObjectRef(channel);
        Popup().mobjSSLEvents.Set(vb::ObjectRef(channel));
    }
    // An error result unloads the window, whose teardown releases the
    // channel from inside the channel's own event.
    Script({forms::step::Answer(forms::vbOK, "Error: Declined")});
    // The true result means the channel outlived its handlers, although the window's teardown had
    // let go of it during the event.
    EXPECT_TRUE(RaisingChannel::RaiseResult(raw, "-1,1,,,,,,,,,,,,,,,Declined")) << "released under its own event";
    EXPECT_FALSE(Popup().IsLoaded());
    EXPECT_FALSE(Popup().mobjSSL);
    // The postponed release happens while window events are served, so the flag is checked after
    // this call and not before.
    forms::DoEvents();
    EXPECT_FALSE(*alive) << "the channel goes once its event has returned";
}

TEST_F(UKCommsSessionTest, ChannelErrorIsShownWithoutItsText) {
    Script({forms::step::Answer(forms::vbOK, "Failed connection to Kittock Server")});
    // The handler is called directly with a made-up detail text. The box has to show the fixed
    // message and leave that detail out.
    Popup().mobjSSL_SSLError("10061:secret detail");
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_EQ(Prompts().back().find("secret detail"), std::string::npos);
}

} // namespace
} // namespace vx::eft::testing
