// AgentLinkTest.cpp - the agent link over loopback against the simulated
// agent: what a wait skips, serves and gives up on, and how the link gets
// over a lost connection.
#include "ftbroker/tests/AgentTest.h"

#include "platform/net/testing/LoopbackPeer.h"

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
