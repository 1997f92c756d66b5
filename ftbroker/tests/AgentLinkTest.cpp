// AgentLinkTest.cpp - the agent link over loopback against the simulated
// agent: what a wait skips, serves and gives up on, and how the link gets
// over a lost connection.
#include "ftbroker/tests/AgentTest.h"

#include "platform/net/testing/LoopbackPeer.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace vx::ftbroker::testing {
namespace {

class AgentLinkTest : public AgentTest {};

TEST_F(AgentLinkTest, NoticesAndEmptyFramesBeforeTheReplyAreSkipped) {
    Attach();
    Reaction reaction;
    reaction.before = {Step::Notice("100% of %s %n paid"), Step::Empty(), Step::Empty(),
                       Step::Notice("card 4111111111111111 read")};
    reaction.reply = "!|ft_get_payment_amount|0|250|";
    agent_->On("ft_get_payment_amount", {reaction});
    std::int32_t amount = 0;
    EXPECT_EQ(ft_get_payment_amount(7, &amount), 0u) << ErrSoFar();
    EXPECT_EQ(amount, 250);
    EXPECT_TRUE(Logged("100% of %s %n paid")) << ErrSoFar();
    EXPECT_TRUE(Logged("card 411111******1111 read")) << ErrSoFar();
}

// The reply's last needed separator is its 2047th character.
TEST_F(AgentLinkTest, AMessageOf2047CharactersIsReceivedWholeAndALongerOneCut) {
    Attach();
    const std::string head = "!|ft_get_payment_amount|0|";
    const std::string number = std::string(2047 - head.size() - 4, '0') + "123";
    Reaction reaction;
    reaction.reply = head + number + "|";
    ASSERT_EQ(reaction.reply->size(), 2047u);
    // A longer one is cut at 2047 characters: its last field loses its
    // separator, and the connection goes on with the next message.
    Reaction longer;
    longer.reply = head + std::string(2100, '0') + "7|";
    agent_->On("ft_get_payment_amount", {reaction, longer, Reaction{}});
    std::int32_t amount = 0;
    EXPECT_EQ(ft_get_payment_amount(7, &amount), 0u) << ErrSoFar();
    EXPECT_EQ(amount, 123);
    amount = -1;
    EXPECT_EQ(ft_get_payment_amount(7, &amount), 32020u);
    EXPECT_EQ(amount, -1);
    EXPECT_EQ(ft_get_payment_amount(7, &amount), 0u) << ErrSoFar();
    EXPECT_EQ(amount, 0);
    EXPECT_EQ(agent_->Connections(), 1u);
}

struct FailureRow {
    const char* id;
    unsigned timeoutMs;
    Reaction reaction;
    APIRET rc;
    const char* logged;
    std::vector<std::string> firstConnection; // what the agent got on it; empty: not checked
};

void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.id; }

Reaction Before(std::vector<Step> steps, bool silent = false) {
    Reaction reaction;
    reaction.before = std::move(steps);
    reaction.silent = silent;
    return reaction;
}

const FailureRow kFailures[] = {
    {"silent_agent", 300, Before({}, true), 32063, nullptr, {}},
    {"empty_frame_past_the_deadline", 500, Before({Step::EmptyStream()}), 32063, "timeout of ( 500ms ) reached", {}},
    {"closed_during_the_wait", 30000, Before({Step::Close()}), 32051, nullptr, {}},
    {"unrecognised_line", 30000, Before({Step::Message("#junk")}), 32051, "dropped unrecognised command #junk", {}},
    {"agent_request_not_served", 30000, Before({Step::Message("?|gf_handshake|1|\n")}), 32054,
     "dropped unsupported request ?|gf_handshake|1|",
     {"?|gf_get_balance|7|\n", "!|gf_handshake|32054||\n"}},
};

class AgentLinkFailureTest : public AgentTest, public ::testing::WithParamInterface<FailureRow> {};

// Each failure ends the call and gives up the connection; the next call of
// the thread connects afresh.
TEST_P(AgentLinkFailureTest, AFailedWaitEndsTheCallAndTheNextCallReconnects) {
    const FailureRow& row = GetParam();
    Settings settings;
    settings.timeoutMs = row.timeoutMs;
    Attach(settings);
    agent_->On("gf_get_balance", {row.reaction, Reaction{}});
    std::int32_t balance = -1;
    EXPECT_EQ(gf_get_balance(7, &balance), row.rc) << ErrSoFar();
    EXPECT_EQ(balance, -1);
    if (row.logged != nullptr) {
        EXPECT_TRUE(Logged(row.logged)) << ErrSoFar();
    }
    EXPECT_EQ(gf_get_balance(7, &balance), 0u) << ErrSoFar();
    EXPECT_EQ(balance, 0);
    EXPECT_EQ(agent_->LinesOf(2), (std::vector<std::string>{"?|gf_get_balance|7|\n"}));
    if (!row.firstConnection.empty()) {
        EXPECT_TRUE(agent_->WaitFor([&] { return agent_->LinesOf(1).size() >= row.firstConnection.size(); }));
        EXPECT_EQ(agent_->LinesOf(1), row.firstConnection);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AgentLinkFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.id); });

// The agent's answers to a commit, through the real wire: only a reply that
// names the commit and carries a number as its code is the commit's answer,
// and no answer keeps the call past its time-out.
struct AnswerRow {
    const char* id;
    unsigned timeoutMs;
    Reaction reaction;
    APIRET rc;
    const char* authCode; // what the commit's text output holds afterwards
    const char* logged;
};

void PrintTo(const AnswerRow& row, std::ostream* out) { *out << row.id; }

Reaction Answering(std::string reply, std::vector<Step> before = {}) {
    Reaction reaction;
    reaction.before = std::move(before);
    reaction.reply = std::move(reply);
    return reaction;
}

const char* const kUntouched = "untouched";
const std::string kApproves = "!|ft3_commit_transaction|0|7|X9|K-7731|S|";

// Notices every 100 ms for longer than the call's 400 ms, then an approval.
std::vector<Step> NoticesFor(int count) {
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        steps.push_back(Step::Notice("still working"));
        steps.push_back(Step::Delay(std::chrono::milliseconds(100)));
    }
    return steps;
}

const AnswerRow kAnswers[] = {
    {"approves", 30000, Answering(kApproves), 0, "X9", nullptr},
    {"approves_with_its_own_separator", 30000, Answering("!#ft3_commit_transaction#0#7#X9#K#S#"), 0, "X9", nullptr},
    {"declined", 30000, Answering("!|ft3_commit_transaction|32011|"), 32011, kUntouched, nullptr},
    {"insufficient_funds", 30000, Answering("!|ft3_commit_transaction|32015|7|X9|K|S|"), 32015, kUntouched, nullptr},
    {"code_a_word", 30000, Answering("!|ft3_commit_transaction|DECLINED|7|X9|K|S|"), 32073, kUntouched,
     "the agent's return code \"DECLINED\" is no number"},
    {"code_in_hex", 30000, Answering("!|ft3_commit_transaction|0x1F|7|X9|K|S|"), 32073, kUntouched,
     "return code \"0x1F\" is no number"},
    {"code_empty", 30000, Answering("!|ft3_commit_transaction||7|X9|K|S|"), 32073, kUntouched,
     "return code \"\" is no number"},
    {"code_a_bare_sign", 30000, Answering("!|ft3_commit_transaction|+|7|X9|K|S|"), 32073, kUntouched, nullptr},
    {"code_after_a_blank", 30000, Answering("!|ft3_commit_transaction| 0|7|X9|K|S|"), 32073, kUntouched, nullptr},
    {"code_digits_then_more", 30000, Answering("!|ft3_commit_transaction|0abc|7|X9|K|S|"), 32073, kUntouched,
     nullptr},
    {"code_past_32_bits", 30000, Answering("!|ft3_commit_transaction|4294967296|7|X9|K|S|"), 32073, kUntouched,
     nullptr},
    {"another_functions_reply_only", 400, Answering("!|ft4_commit_transaction|0|7|X9|K|S|||||||"), 32063, kUntouched,
     "dropped the reply of ft4_commit_transaction while waiting for the reply of ft3_commit_transaction"},
    {"another_functions_reply_then_its_own", 30000,
     Answering("!|ft3_commit_transaction|32011|", {Step::Message("!|ft_get_payment_amount|0|7|X9|K|S|")}), 32011,
     kUntouched, "dropped the reply of ft_get_payment_amount"},
    {"cut_after_the_code", 30000, Answering("!|ft3_commit_transaction|0|7|X9"), 32020, kUntouched, nullptr},
    {"no_separator_after_the_name", 30000, Answering("!|ft3_commit_transaction"), 32020, kUntouched, nullptr},
    {"garbage", 30000, Before({Step::Message("HTTP/1.1 400 Bad Request")}, true), 32051, kUntouched,
     "dropped unrecognised command HTTP/1.1 400"},
    {"silent", 300, Before({}, true), 32063, kUntouched, nullptr},
    {"closed_mid_reply", 30000, Before({Step::Cut(kApproves)}), 32051, kUntouched, nullptr},
    {"notices_past_the_time_out", 400, Answering(kApproves, NoticesFor(8)), 32063, kUntouched, nullptr},
    {"notices_within_the_time_out", 30000, Answering(kApproves, NoticesFor(3)), 0, "X9", nullptr},
};

class AgentAnswerTest : public AgentTest, public ::testing::WithParamInterface<AnswerRow> {};

TEST_P(AgentAnswerTest, OnlyTheCommitsOwnNumberedAnswerWithinItsTimeOutIsTaken) {
    const AnswerRow& row = GetParam();
    Settings settings;
    settings.timeoutMs = row.timeoutMs;
    Attach(settings);
    agent_->On("ft3_commit_transaction", {row.reaction});
    std::int32_t number = -1;
    char a[34], key[34], supplementary[130];
    std::strcpy(a, kUntouched);
    std::strcpy(key, kUntouched);
    std::strcpy(supplementary, kUntouched);
    EXPECT_EQ(ft3_commit_transaction(5, 0, &number, a, key, supplementary), row.rc) << ErrSoFar();
    EXPECT_STREQ(a, row.authCode);
    if (row.rc != 0) {
        EXPECT_STREQ(key, kUntouched);
    }
    if (row.logged != nullptr) {
        EXPECT_TRUE(Logged(row.logged)) << ErrSoFar();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AgentAnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.id); });

// The agent resets the idle connection after the first call; the second
// call's transmit meets the reset (30007) and goes out again on a fresh
// connection.
TEST_F(AgentLinkTest, ALineMeetingAClosedConnectionGoesOutOnceMoreOnAFreshOne) {
    Attach();
    Reaction resetAfter;
    resetAfter.after = {Step::Reset()};
    agent_->On("ft_set_till", {resetAfter, Reaction{}});
    EXPECT_EQ(ft_set_till(7, 1), 0u) << ErrSoFar();
    ASSERT_TRUE(agent_->WaitFor([&] { return agent_->Ended() == 1; }));
    EXPECT_EQ(ft_set_till(7, 2), 0u) << ErrSoFar();
    EXPECT_EQ(agent_->LinesOf(1), (std::vector<std::string>{"?|ft_set_till|7|1|\n"}));
    EXPECT_EQ(agent_->LinesOf(2), (std::vector<std::string>{"?|ft_set_till|7|2|\n"}));
}

// With delivery confirmation on, an agent that resets each new connection
// on its first line makes every transmit report 30007: one fresh
// connection is tried, then the call gives up.
TEST_F(AgentLinkTest, AnAgentDroppingEveryNewConnectionEndsTheCallWithServerUnavailable) {
    Settings settings;
    settings.delack = true;
    peers::sa_agent::Options options;
    options.resetNewConnections = true;
    Attach(settings, options);
    EXPECT_EQ(ft_set_till(7, 1), 32072u);
    EXPECT_TRUE(Logged("agent closed the fresh connection")) << ErrSoFar();
    ASSERT_TRUE(agent_->WaitFor([&] { return agent_->Ended() == 2; }));
    EXPECT_EQ(agent_->Connections(), 2u);
    EXPECT_EQ(Payloads(), (std::vector<std::string>{"?|ft_set_till|7|1|\n", "?|ft_set_till|7|1|\n"}));

    // A confirming agent is reached again by the next call.
    agent_->SetResetNewConnections(false);
    EXPECT_EQ(ft_set_till(7, 3), 0u) << ErrSoFar();
    EXPECT_EQ(agent_->LinesOf(3), (std::vector<std::string>{"?|ft_set_till|7|3|\n"}));
}

// The link has no authentication or encryption: the shipped settings keep
// it on this machine.
TEST_F(AgentLinkTest, TheShippedSettingsPointTheAgentAtLoopback) {
    Attach();
    EXPECT_STREQ(lookup_tagged_get_string(lookup_get_string("ftbroker.service_config_tag"), "host_address"),
                 "127.0.0.1");
}

TEST_F(AgentLinkTest, AnAgentThatCannotBeReachedGivesServerUnavailable) {
    Attach();
    std::uint16_t unused = 0;
    {
        net::testing::LoopbackPeer probe;
        unused = probe.Port();
    }
    lookup_tagged_set_unsigned("agent", "port_number", unused);
    EXPECT_EQ(gf_set_till(7, 1), 32072u);
    EXPECT_TRUE(Logged("port_sockets_open failed (prt cntrl blk 0)")) << ErrSoFar();
}

} // namespace
} // namespace vx::ftbroker::testing
