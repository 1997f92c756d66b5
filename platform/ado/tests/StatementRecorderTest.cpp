// The record of received statement texts: what the engine was handed, as
// handed, through connections and prepared commands.
#include "platform/ado/StatementRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ado/tests/ServerFixture.h"
#include "platform/vb/VbError.h"

namespace vx::ado::testing {
namespace {

// Drives a connection with plain and parameterised statements while a recorder lives, then
// compares its list with the texts sent, spacing and parameter markers included.
class StatementRecorderTest : public ServerTest {};

TEST_F(StatementRecorderTest, RecordsEachTextAsReceivedWhileItLives) {
    auto conn = Open();
    conn->Execute("CREATE TABLE [T] ([A] int)");
    const std::vector<std::string> texts = {
        "ALTER TABLE [dbo].[T] WITH NOCHECK ADD  [B]  [smallint] not null DEFAULT (0)",
        "select A from T where  A = ?",
        "SELECT Missing FROM T",
    };
    {
        StatementRecorder recorder;
        // Only one recorder may live at a time, so this constructor has to throw while the first
        // still exists.
        EXPECT_THROW(StatementRecorder second, std::logic_error);
        conn->Execute(texts[0]);
        Run(conn, texts[1], {vb::Variant(std::int32_t{1})});
        // The statement fails, yet its text is still expected in the list below.
        EXPECT_THROW(conn->Execute(texts[2]), vb::VbError);
        EXPECT_EQ(recorder.Statements(), texts);
        recorder.Clear();
        EXPECT_TRUE(recorder.Statements().empty());
    }
    conn->Execute("SELECT A FROM T");
    // Nothing was listening for the statement above, so the new recorder starts empty.
    StatementRecorder later;
    EXPECT_TRUE(later.Statements().empty());
}

} // namespace
} // namespace vx::ado::testing
