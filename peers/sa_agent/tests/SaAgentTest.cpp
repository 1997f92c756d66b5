// SaAgentTest.cpp - the simulated agent's own rules: the default reply of
// each kind of row and the script steps of its program.
#include "peers/sa_agent/SaAgent.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vx::peers::sa_agent {
namespace {

// Each row pairs a request line with the whole reply expected: the name, status 0, then one field
// per output. For gf_get_token_details, what follows the status, "||0|0|0|", is two empty texts
// and three numbers. The semicolon row shows that a request may bring its own separator while the
// reply keeps "|", and that the name is matched without regard to case but echoed as sent.
TEST(SaAgentTest, TheDefaultReplyCarriesTheOutputsOfTheFunctionsRow) {
    struct Row {
        const char* id;
        std::string request;
        std::string reply;
    };
    const std::vector<Row> rows = {
        {"no-outputs", "?|ft_set_till|7|1|\n", "!|ft_set_till|0|"},
        {"number", "?|gf_get_balance|7|\n", "!|gf_get_balance|0|0|"},
        {"texts-and-numbers", "?|gf_get_token_details|7|\n", "!|gf_get_token_details|0|||0|0|0|"},
        {"date", "?|gf_get_token_expiry_date|7|\n", "!|gf_get_token_expiry_date|0|20091231|"},
        {"text-time-number", "?|ft_get_status_by_key|K|\n", "!|ft_get_status_by_key|0||20091231120000|0|"},
        {"own-separator-and-case", "?;GF_GET_BALANCE;7;\n", "!|GF_GET_BALANCE|0|0|"},
        {"no-request", "!|gf_handshake|32054||\n", ""},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, since a failed EXPECT lets the loop go on to the
        // next row.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(DefaultReply(row.request), row.reply);
    }
}

TEST(SaAgentTest, AScriptLineGivesTheStepsAroundTheReply) {
    const Reaction reaction = ParseReaction("notice 5% off ; empty ; delay 20 ; reply !|x|0| ; then ; reset");
    // An ASSERT, because the indexing below needs all three steps to exist.
    ASSERT_EQ(reaction.before.size(), 3u);
    EXPECT_EQ(reaction.before[0].text, "*5% off");
    EXPECT_EQ(reaction.before[1].kind, Step::Kind::Message);
    EXPECT_EQ(reaction.before[1].text, "");
    EXPECT_EQ(reaction.before[2].delay, std::chrono::milliseconds(20));
    EXPECT_EQ(reaction.reply, "!|x|0|");
    ASSERT_EQ(reaction.after.size(), 1u);
    EXPECT_EQ(reaction.after[0].kind, Step::Kind::Reset);
    EXPECT_TRUE(ParseReaction("silent").silent);
    // Without a "then", a step lands in `before`, even when the script gives no reply.
    const Reaction cut = ParseReaction("cut !|x|0|");
    ASSERT_EQ(cut.before.size(), 1u);
    EXPECT_EQ(cut.before[0].kind, Step::Kind::Cut);
    EXPECT_EQ(cut.before[0].text, "!|x|0|");
    const Reaction slow = ParseReaction("dribble 150 !|x|0| ; silent");
    ASSERT_EQ(slow.before.size(), 1u);
    EXPECT_EQ(slow.before[0].kind, Step::Kind::Dribble);
    EXPECT_EQ(slow.before[0].text, "!|x|0|");
    EXPECT_EQ(slow.before[0].delay, std::chrono::milliseconds(150));
    EXPECT_TRUE(slow.silent);
    EXPECT_THROW(ParseReaction("dance"), std::invalid_argument);
    // The word is known here, but "!|x|0|" stands where the milliseconds belong.
    EXPECT_THROW(ParseReaction("dribble !|x|0|"), std::invalid_argument);
}

} // namespace
} // namespace vx::peers::sa_agent
