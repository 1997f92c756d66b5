// AgentRequestsTest.cpp - the agent's own requests during a pending remote
// call, over loopback against the simulated agent and the stand-in
// card-reader library: what the library is called with, what the agent is
// answered, and the requests that end the call.
#include "ftbroker/tests/BreakoutDevice.h"
#include "ftbroker/tests/ReaderTest.h"

#include "utility/LookupAccessors.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::ftbroker::testing {
namespace {

class AgentRequestsTest : public ReaderTest {
protected:
    // ft_set_purchase_amount with the agent sending `requests` before its
    // reply; the call's result.
    APIRET PurchaseWith(const std::vector<std::string>& requests) {
        // Each request becomes one step that the agent takes before it replies, in the order
        // given, so all of them reach the proxy while the call is still pending.
        Reaction reaction;
        for (const auto& request : requests) reaction.before.push_back(Step::Message(request));
        agent_->On("ft_set_purchase_amount", {reaction});
        return ft_set_purchase_amount(7, 100);
    }
    // The proxy's answers to the agent's requests, in order.
    std::vector<std::string> Answers() const {
        // The agent also receives the calls themselves, which begin with '?', so only lines
        // beginning with '!' count. The list covers all calls made so far in the test, not just
        // the last one.
        std::vector<std::string> answers;
        for (const auto& line : Payloads()) {
            if (!line.empty() && line[0] == '!') answers.push_back(line);
        }
        return answers;
    }
};

// One request that gets an answer: script sets how the library behaves, request is the raw line
// from the agent and answer the exact line it must get back. An empty calls list means the library
// must not be reached.
struct ServedRow {
    const char* id;
    std::string script;
    std::string request;
    std::string answer;
    std::vector<std::string> calls; // what the library recorded
};

TEST_F(AgentRequestsTest, RequestsDuringAPendingCallAreServedAndAnswered) {
    AttachReader("long.reader_dll_id string length 20 = cardreader\n");
    const std::string tag100(100, 'x');
    // Fills the line to exactly 2047 characters: the start takes 19 and the closing separator 1,
    // which leaves 2027 for the padding. The test of ending requests sends one character more and
    // is refused.
    const std::string pad(2047 - std::string("?|ftreader_erase|3|").size() - 1, 'p');
    // Binary fields travel as two hex digits a byte: track text AB comes back as 4142 with length
    // 2, and 4849 reaches the library as HI. The character after '?' is the request's separator,
    // but answers use '|' and the lower-case name. A request that fails is still answered, with
    // its result fields left empty. Two tracks of 1000 bytes would need 4000 hex digits and are
    // refused, while a 19-digit account number is cut to its first 15 digits.
    const std::vector<ServedRow> rows = {
        {"attach", "handle 41\n", "?|ftreader_attach|reader|\n", "!|ftreader_attach|0|41|\n",
         {"ftreader_attach reader"}},
        {"erase", "", "?|ftreader_erase|3|\n", "!|ftreader_erase|0|\n", {"ftreader_erase 3"}},
        {"capitals-own-separator-extra-fields", "", "?;FTREADER_BEEP;1;9;9;\n", "!|ftreader_beep|0|\n",
         {"ftreader_beep 1"}},
        {"line-of-2047", "", "?|ftreader_erase|3|" + pad + "|", "!|ftreader_erase|0|\n", {"ftreader_erase 3"}},
        {"failing-operation", "ftreader_beep 32051\n", "?|ftreader_beep|2|\n", "!|ftreader_beep|32051|\n",
         {"ftreader_beep 2"}},
        {"magstripe", "track 1 AB\ntrack 2 12\n", "?|ftreader_read_magstripe|1|10|10|10|\n",
         "!|ftreader_read_magstripe|0|4142|2|3132|2||0|\n", {"ftreader_read_magstripe 1 10 10 10 0 0 0"}},
        {"keypad-string", "key 7\n", "?|ftreader_keypad_string|1|2|8|\n", "!|ftreader_keypad_string|0|37|1|\n",
         {"ftreader_key 1 2"}},
        {"account-selection", "selection 2\n", "?|ftreader_account_selection|1|1234567890123456789|19|\n",
         "!|ftreader_account_selection|0|2|\n", {"ftreader_account_selection 1 123456789012345"}},
        {"display-hex", "", "?|ftreader_display|1|4849|2|\n", "!|ftreader_display|0|\n", {"ftreader_display 1 HI"}},
        {"auxiliary-bytes", "bytes AB\n", "?|ftreader_auxiliary_details|1|2|4344|2|8|\n",
         "!|ftreader_auxiliary_details|0|4142|2|\n", {"ftreader_auxiliary_details 1 2 CD 2 8"}},
        {"serial-numbers", "serial 1 2 1 AB\n", "?|ftreader_query_serial_number|1|\n",
         "!|ftreader_query_serial_number|0||AB||\n", {"ftreader_query_serial_number 1"}},
        {"terminal-fails", "ftreader_term_id 5\n", "?|ftreader_term_id|1|\n",
         "!|ftreader_term_id|5|||||||||||||||\n", {"ftreader_term_id 1"}},
        {"attach-fails", "ftreader_attach 32051\n", "?|ftreader_attach|reader|\n", "!|ftreader_attach|32051||\n",
         {"ftreader_attach reader"}},
        // Sizes and texts that do not fit are refused unrun.
        {"receive-size-past-the-buffer", "", "?|ftreader_auxiliary_details|1|2|41|1|2049|\n",
         "!|ftreader_auxiliary_details|32020|||\n", {}},
        {"tracks-whose-hex-passes-the-reply", "", "?|ftreader_read_magstripe|1|1000|1000|0|\n",
         "!|ftreader_read_magstripe|32020|||||||\n", {}},
        {"text-past-its-slot", "", "?|ftreader_emv_completion|1|ABCDEFG|a|b|c|d|e|\n",
         "!|ftreader_emv_completion|32020|||||||||||||||||||||\n", {}},
        // Tags that are not served load nothing.
        {"tag-without-library", "", "?|ftreader_attach|unknown|\n", "!|ftreader_attach|32051||\n", {}},
        {"tag-with-dots", "", "?|ftreader_attach|dotted|\n", "!|ftreader_attach|32051||\n", {}},
        {"tag-with-slash", "", "?|ftreader_attach|slashed|\n", "!|ftreader_attach|32051||\n", {}},
        {"tag-with-backslash", "", "?|ftreader_attach|backslashed|\n", "!|ftreader_attach|32051||\n", {}},
        {"tag-of-100", "", "?|ftreader_attach|" + tag100 + "|\n", "!|ftreader_attach|32051||\n", {}},
    };
    // Answers accumulate over the rows, so each row must add exactly one; the running count
    // catches a request that was answered twice or not at all.
    std::size_t answered = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Script(row.script);
        ForgetCalls();
        // The call succeeds even in the rows whose request fails: a code such as 32051 goes to the
        // agent in the answer and does not become the call's own result.
        EXPECT_EQ(PurchaseWith({row.request}), 0u) << ErrSoFar();
        const auto answers = Answers();
        // Stops the test here, because back() needs at least one answer and a miscount would throw
        // off the rows that follow.
        ASSERT_EQ(answers.size(), ++answered);
        EXPECT_EQ(answers.back(), row.answer);
        EXPECT_EQ(Calls(), row.calls);
    }
    // Every request and its call went over the thread's one connection.
    EXPECT_EQ(agent_->Connections(), 1u);
}

TEST_F(AgentRequestsTest, SeveralRequestsBeforeOneReplyAreServedInOrderEachOnce) {
    AttachReader();
    Script("");
    EXPECT_EQ(PurchaseWith({"?|ftreader_attach|reader|\n", "?|ftreader_erase|1|\n", "?|ftreader_beep|2|\n",
                            "?|ftreader_erase|3|\n"}),
              0u)
        << ErrSoFar();
    // The two erase calls carry different handles, 1 and 3, so a repeated, skipped or swapped
    // request would show in the list.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ftreader_attach reader", "ftreader_erase 1", "ftreader_beep 2",
                                                 "ftreader_erase 3"}));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"!|ftreader_attach|0|0|\n", "!|ftreader_erase|0|\n",
                                                   "!|ftreader_beep|0|\n", "!|ftreader_erase|0|\n"}));
    // The call then took the agent's reply.
    EXPECT_EQ(Payloads().back(), "!|ftreader_erase|0|\n");
    // The call's own line reached the agent first, so every answer was sent while the call was
    // already pending.
    EXPECT_EQ(Payloads().front(), "?|ft_set_purchase_amount|7|100|\n");
}

// One request that ends the pending call: rc is what ft_set_purchase_amount itself returns, unlike
// in the served rows, where the call returns 0.
struct EndingRow {
    const char* id;
    std::string request;
    APIRET rc;
    std::string answer; // empty: none
    const char* logged; // nullptr: nothing of the request logged
};

TEST_F(AgentRequestsTest, RequestsThatCannotBeServedEndTheCall) {
    AttachReader();
    // The same line as the longest one served, with one more padding character: 19 + 2028 + 1 =
    // 2048.
    const std::string line2048 = "?|ftreader_erase|3|" + std::string(2048 - 20, 'p') + "|";
    // The malformed rows end the call with 32020 and get no answer. The unknown name is well
    // formed, so the agent is told 32054 before the call ends with that same code.
    const std::vector<EndingRow> rows = {
        {"line-of-2048", line2048, 32020, "", "request-string is too long"},
        {"field-not-closed", "?|ftreader_beep|1", 32020, "", nullptr},
        {"name-not-closed", "?|ftreader_beep", 32020, "", nullptr},
        {"too-few-fields", "?|ftreader_key|1|\n", 32020, "", nullptr},
        {"unknown-name", "?|gf_handshake|1|\n", 32054, "!|gf_handshake|32054||\n",
         "dropped unsupported request ?|gf_handshake|1|"},
    };
    // Checks the hand-counted 20 in the padding, since a line one character shorter would be
    // served and the row would prove nothing.
    ASSERT_EQ(line2048.size(), 2048u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Script("");
        ForgetCalls();
        // Every row ends its connection, so the next call has to open a new one; its number is the
        // count so far plus one.
        const std::size_t connection = agent_->Connections() + 1;
        // Marks the end of the log, so that only text written during this row is searched below.
        const std::size_t logged = ErrSoFar().size();
        EXPECT_EQ(PurchaseWith({row.request}), row.rc) << ErrSoFar();
        EXPECT_TRUE(Calls().empty());
        // The proxy gave the connection up; what the agent got on it is final.
        ASSERT_TRUE(agent_->WaitFor([&] { return agent_->Ended() >= connection; }));
        // The agent must have received the call, then the answer if the row has one, and nothing
        // more on this connection.
        std::vector<std::string> expected = {"?|ft_set_purchase_amount|7|100|\n"};
        if (!row.answer.empty()) expected.push_back(row.answer);
        EXPECT_EQ(agent_->LinesOf(connection), expected);
        const std::string log = ErrSoFar().substr(logged);
        if (row.logged != nullptr) {
            EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        } else {
            // The rows without an expected log text all name an ftreader request, so this prefix
            // would give away any part of the request copied into the log.
            EXPECT_EQ(log.find("ftreader"), std::string::npos) << log;
        }
    }
}

// The breakout port's requests, with the port on a pseudo-terminal as COM3
// under the tag "reader".
class AgentBreakoutTest : public AgentRequestsTest {
protected:
    // The order matters: the pseudo-terminal has to exist before Attach starts the configuration,
    // and the driver and its pool can only be set up once the configuration is running.
    void SetUp() override {
        AgentRequestsTest::SetUp();
        device_ = std::make_unique<BreakoutDevice>();
        Settings settings;
        settings.extra = BreakoutDevice::Keys();
        settings.showAllLevels = true;
        Attach(settings);
        device_->Start();
    }

    // Stop closes the port with breakout_virtual_close, so it runs before the base TearDown
    // detaches the proxy. The check covers a set-up that failed before the device was made.
    void TearDown() override {
        if (device_ != nullptr) device_->Stop();
        AgentRequestsTest::TearDown();
    }

    std::unique_ptr<BreakoutDevice> device_;
};

// One request to the port, seen from both ends: the answer the agent gets and the bytes the device
// hears.
struct BreakoutRow {
    const char* id;
    std::string device;  // what the device sends before the call
    std::string request;
    std::string answer;
    std::string heard;   // what the device then receives
    bool anyLength = false; // the port's receives end with whatever came
};

TEST_F(AgentBreakoutTest, TheAgentDrivesTheBreakoutPortThroughItsRequests) {
    // The rows build on each other and cannot be reordered. The first combined request finds no
    // open port, so it answers 0 and transmits nothing; the later one sends 7172 as "qr" and
    // returns "xyz" as 78797A. A combined request that times out still transmits its "q", and the
    // transmit after the timed-out receive has to open the port anew. A receive of 1100 bytes is
    // under the 2049 refused as too large for the buffer, but its 2200 hex digits do not fit the
    // reply.
    const std::vector<BreakoutRow> rows = {
        {"combined-before-any-open", "", "?|breakout_virtual_port|71|1|8|200|\n", "!|breakout_virtual_port|0||0|\n",
         ""},
        {"close-on-a-free-port", "", "?|breakout_virtual_close|00|0|\n", "!|breakout_virtual_close|0|\n", ""},
        {"open", "", "?|BREAKOUT_VIRTUAL_OPEN||0|\n", "!|breakout_virtual_open|0|\n", ""},
        {"transmit", "", "?;breakout_virtual_transmit;70696E67;4;\n", "!|breakout_virtual_transmit|0|\n", "ping"},
        {"receive", "ans", "?|breakout_virtual_receive|3|30000|\n", "!|breakout_virtual_receive|0|616E73|3|\n", ""},
        {"combined", "xyz", "?|breakout_virtual_port|7172|2|3|30000|9|\n",
         "!|breakout_virtual_port|0|78797A|3|\n", "qr"},
        {"receive-nothing", "", "?|breakout_virtual_receive|8|200|\n", "!|breakout_virtual_receive|0||0|\n", "",
         true},
        {"combined-times-out", "", "?|breakout_virtual_port|71|1|8|200|\n", "!|breakout_virtual_port|30006|||\n",
         "q"},
        {"receive-times-out", "", "?|breakout_virtual_receive|8|200|\n", "!|breakout_virtual_receive|30006|||\n",
         ""},
        {"transmit-reopens", "", "?|breakout_virtual_transmit|21|1|\n", "!|breakout_virtual_transmit|0|\n", "!"},
        {"close", "", "?|breakout_virtual_close||0|\n", "!|breakout_virtual_close|0|\n", ""},
        // Sizes and data that do not fit are refused unrun.
        {"receive-size-past-the-buffer", "", "?|breakout_virtual_receive|2049|200|\n",
         "!|breakout_virtual_receive|32020|||\n", ""},
        {"receive-whose-hex-passes-the-reply", "", "?|breakout_virtual_receive|1100|200|\n",
         "!|breakout_virtual_receive|32020|||\n", ""},
        {"transmit-length-past-the-buffer", "", "?|breakout_virtual_transmit|41|2049|\n",
         "!|breakout_virtual_transmit|32020|\n", ""},
        {"combined-length-past-the-buffer", "", "?|breakout_virtual_port|41|2049|1|200|\n",
         "!|breakout_virtual_port|32020|||\n", ""},
        {"negative-length", "", "?|breakout_virtual_transmit|41|-1|\n", "!|breakout_virtual_transmit|32020|\n", ""},
    };
    std::size_t answered = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Written before the call, so the bytes are already waiting when the request reads the
        // port.
        if (!row.device.empty()) device_->Pty().Write(row.device);
        // Set for every row, so that the 1 of receive-nothing does not carry over; with it that
        // receive ends with 0 bytes, while the same request with 0 times out with 30006.
        lookup_tagged_set_byte("reader", "return_any_length", row.anyLength ? 1 : 0);
        EXPECT_EQ(PurchaseWith({row.request}), 0u) << ErrSoFar();
        const auto answers = Answers();
        ASSERT_EQ(answers.size(), ++answered);
        EXPECT_EQ(answers.back(), row.answer);
        if (!row.heard.empty()) {
            EXPECT_EQ(device_->Pty().ReadExactly(row.heard.size()), row.heard);
        }
        // Nothing beyond the expected bytes may arrive, which also proves that the refused rows
        // transmitted nothing.
        EXPECT_EQ(device_->Pty().ReadPending(), "");
    }
    // Even the rows answered with 30006 or 32020 left the call and its connection standing.
    EXPECT_EQ(agent_->Connections(), 1u);
}

} // namespace
} // namespace vx::ftbroker::testing
