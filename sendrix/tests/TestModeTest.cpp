// TestModeTest.cpp - a channel in test mode answers itself three seconds
// after each send, on the loop's virtual time: the canned reply by the
// request's kind and amount, logged as a real one, and through the same
// events.
#include <gtest/gtest.h>

#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "sendrix/tests/WireFixture.h"

namespace vx::sendrix::testing {
namespace {

using com::Call;
using com::Get;
using com::Let;
using Events = std::vector<std::string>;

// Builds the reply text a channel in test mode is expected to give; only the result code, the
// authorisation code and the closing message vary. The tests send through a channel, move the
// loop's time forward with Pass, and compare the events an EventRecorder has collected. SetUp
// keeps one SSL and one Socket channel with test mode and logging on. The first test runs every
// request on both, and the other two use only the first channel.
std::string Canned(const std::string& code, const std::string& auth, const std::string& message) {
    return code + ",1,,,4111111111111111,1228,,,20020201172550,1234,20420001,,20000,0001," + auth +
           ",01632 960123," + message;
}

class TestModeTest : public WireTest {
protected:
    void SetUp() override {
        WireTest::SetUp();
        // The order puts the SSL channel at index 0, which is the one the later tests pick.
        for (const char* kind : {"SSL", "Socket"}) {
            vb::ObjectRef channel = Create(kind);
            Let(channel, "TestMode", true);
            Let(channel, "LogTransactions", true);
            channels.push_back(channel);
        }
    }
    void TearDown() override {
        // The channels are released while the base fixture is still set up.
        channels.clear();
        WireTest::TearDown();
    }
    static void SendString(const vb::ObjectRef& channel, const std::string& text) {
        // The text is passed by reference, so it needs a named variant that lives until the call
        // returns.
        vb::Variant value(text);
        Call(channel, "SendString", vb::Variant::ByRef(value));
    }
    static void Pass(std::int64_t ms) { forms::ThreadQueue::Current().RunFor(ms); }

    std::vector<vb::ObjectRef> channels;
};

TEST_F(TestModeTest, EachRequestGetsItsCannedReplyThreeSecondsLater) {
    // A row without text is a sale, and its amount picks the reply: 3.02 is referred, 0.05
    // declined and 9.99 authorised. Rows with text skip Execute and send that string directly.
    // "GUID=abc" expects no event at all, unlike "GUID,abc".
    struct Row {
        const char* id;
        float amount;       // a sale of this amount, or
        const char* text;   // this text sent as it is
        Events events;
    } rows[] = {
        {"referral", 3.02f, nullptr, {"TransactionRecived:" + Canned("2", "", "Voice Referal")}},
        {"declined", 0.05f, nullptr, {"TransactionRecived:" + Canned("5", "", "Declined")}},
        {"authorised", 9.99f, nullptr, {"TransactionRecived:" + Canned("6", "789DE", "Auth Code: 789DE")}},
        {"confirm", 0, "1,789DE,0001,", {"TransactionRecived:" + Canned("1", "789DE", "Confirmed")}},
        {"abort", 0, "2,789DE,0001,", {"TransactionRecived:" + Canned("7", "789DE", "Reversal Accepted")}},
        {"guid-check", 0, "GUID,abc", {"GUIDCheckRecived:GUID,1,Logon successful"}},
        {"guid-reopen", 0, "GUID=abc", {}},
        {"account-list", 0, "ACCOUNTLIST", {"AccountListRecived:Account;1;DLL In Test Mode;001;Pounds Sterling;\xA3;.;;2"}},
    };
    for (const vb::ObjectRef& channel : channels) {
        for (const Row& row : rows) {
            SCOPED_TRACE(channel->TypeName() + " " + row.id);
            // Both tables are emptied for each row, since the checks below expect only what this
            // one request has written.
            Run("EFTReports", "DELETE FROM Transactions");
            Run("EFTInfo", "DELETE FROM TesselAccounts");
            EventRecorder recorder(channel);
            vb::ObjectRef sale = Sale();
            // Set for the text rows as well, because SendString does not set it the way Execute
            // does. The last test shows a confirm failing when no transaction is set.
            com::SetRef(channel, "TransactionObject", sale);
            if (row.text) {
                SendString(channel, row.text);
            } else {
                Let(sale, "TxnValue", row.amount);
                Call(sale, "Execute", channel);
            }
            // Stops one millisecond short to show that nothing comes early; the next step of 1
            // completes the 3000.
            Pass(2999);
            EXPECT_EQ(recorder.seen, Events{});
            Pass(1);
            EXPECT_EQ(recorder.seen, row.events);
            EXPECT_EQ(Entries(channel), Events{});
            // The account list is delivered as an event only, and no account is stored in the
            // table.
            EXPECT_EQ(Rows("EFTInfo", "SELECT * FROM TesselAccounts", {"AccountName"}).size(), 0u);
            if (!row.text) {
                // The code is the single character after the event name, so
                // "TransactionRecived:5,1" gives "5". The log row and the transaction must both
                // carry it.
                const std::string code = row.events[0].substr(std::string("TransactionRecived:").size(), 1);
                EXPECT_EQ(Rows("EFTReports", "SELECT * FROM Transactions", {"TransactionID", "TxnResult"}),
                          (std::vector<std::vector<std::string>>{{vb::CStr(Get(sale, "TxnDatabaseID")), code}}));
                EXPECT_EQ(vb::CStr(Get(sale, "TxnResult")), code);
            }
        }
    }
}

TEST_F(TestModeTest, TwoSendsWithinThreeSecondsBothGetTheReplyToTheSecond) {
    vb::ObjectRef channel = channels[0];
    EventRecorder recorder(channel);
    com::SetRef(channel, "TransactionObject", Sale());
    SendString(channel, "GUID,abc");
    Pass(1000);
    SendString(channel, "2,789DE,0001,");
    // Time is now 3000, when the answer to the first send is due. It is already the reversal, so
    // the reply depends on the latest text sent and not on the one that started the wait. At 4000
    // the second send gets the same reply.
    Pass(2000);
    const std::string reversal = "TransactionRecived:" + Canned("7", "789DE", "Reversal Accepted");
    EXPECT_EQ(recorder.seen, Events{reversal});
    Pass(1000);
    EXPECT_EQ(recorder.seen, (Events{reversal, reversal}));
}

TEST_F(TestModeTest, AReplyThatCannotBeMadeShowsItsErrorInABox) {
    vb::ObjectRef channel = channels[0];
    EventRecorder recorder(channel);
    // No TransactionObject has been set on this channel, and 91 is the VB number for an object
    // variable that is not set.
    SendString(channel, "1,789DE,0001,");
    // Scripting the answer after the send is early enough, since the reply is only attempted when
    // time moves on in Pass.
    Script({forms::step::Answer(forms::vbOK, "91:")});
    Pass(3000);
    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt.rfind("91:", 0), 0u) << boxes[0].prompt;
    EXPECT_EQ(recorder.seen, Events{});
}

} // namespace
} // namespace vx::sendrix::testing
