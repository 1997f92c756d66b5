// MarlockPeerTest.cpp - the client program's reading of request envelopes,
// the texts it writes for the control and its script. Its side of the link
// is tested against the control's link (quillet/tests).
#include "peers/marlock/MarlockPeer.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vx::peers::marlock {
namespace {

// Checks the peer's text handling inside the test process, then the `marlock` program as a child
// process. The first three tests call ParseRequest, EscapeForControl, the Bridge builders and
// ParseScript directly, without a system root or a link. The last two run MARLOCK_PROGRAM in a
// fresh root and judge it by exit status and standard error; their arguments make it end before
// RunMarlock, so no peer is left to stop. The table loops put the row's id or line into
// SCOPED_TRACE, so a failure names its row.
TEST(MarlockParseTest, ARequestEnvelopeGivesItsMethodAndDecodedProperties) {
    const std::string envelope =
        "<?xml version=\"1.0\" ?>\r\n<MERROW_BRIDGE>\n <MERROW_SOURCE>POS</MERROW_SOURCE>\n"
        " <MERROW_DESTINATION>EFTPOS</MERROW_DESTINATION>\n <MERROW_METHOD>\n  <DoTransaction>\n"
        "   <TxnRef>&#32;A&amp;B&lt;1&#32;</TxnRef>\n   <AmtPurchase>1234</AmtPurchase>\n"
        "   <EnableTip>1</EnableTip>\n   <CutReceipt>0</CutReceipt>\n  </DoTransaction>\n </MERROW_METHOD>\n"
        " <ACTIVEX_DEBUG>Method&#32;=&#32;DoTransaction;&#32;</ACTIVEX_DEBUG>\n</MERROW_BRIDGE>\n";
    const ParsedRequest request = ParseRequest(envelope);
    ASSERT_TRUE(request.ok);
    EXPECT_EQ(request.source, "POS");
    EXPECT_EQ(request.destination, "EFTPOS");
    EXPECT_EQ(request.method, "DoTransaction");
    EXPECT_EQ(request.debug, "Method = DoTransaction; ");
    // The end blanks arrive as references and belong to the value; a reader that trimmed after
    // decoding would lose them.
    EXPECT_EQ(request.Text("TxnRef"), " A&B<1 ");
    EXPECT_EQ(request.Cents("AmtPurchase"), 1234);
    EXPECT_TRUE(request.Flag("EnableTip"));
    EXPECT_FALSE(request.Flag("CutReceipt"));
    // Only the four children of DoTransaction count; source, destination and debug text go to
    // fields of their own.
    EXPECT_EQ(request.properties.size(), 4u);

    // The doctype row has the right root and a method, so its DOCTYPE alone can cause the refusal.
    // The classic row is not XML at all, and must come back as not ok rather than as an empty
    // request.
    struct Row {
        const char* id;
        std::string text;
    } rows[] = {
        {"doctype", "<!DOCTYPE x><MERROW_BRIDGE><MERROW_METHOD><DoStatus/></MERROW_METHOD></MERROW_BRIDGE>"},
        {"other root", "<OTHER><MERROW_METHOD><DoStatus/></MERROW_METHOD></OTHER>"},
        {"no method", "<MERROW_BRIDGE><MERROW_SOURCE>POS</MERROW_SOURCE></MERROW_BRIDGE>"},
        {"classic", "k00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_FALSE(ParseRequest(row.text).ok);
    }
}

// In the markup row "<" becomes "&lt;" and then, its "&" escaped again, "&amp;lt;". The control's
// first decoding gives back "&lt;" and its second "<". With one escape the second decoding would
// meet a bare "<".
TEST(MarlockParseTest, TextsForTheControlSurviveItsTwoDecodings) {
    struct Row {
        const char* id;
        const char* text;
        const char* written;
    } rows[] = {
        {"plain", "APPROVED", "APPROVED"},
        {"blanks at both ends", "  OK ", "&#32;&#32;OK&#32;"},
        {"blanks inside", "A B", "A B"},
        {"only blanks", "  ", "&#32;&#32;"},
        {"markup", "a<b&c", "a&amp;lt;b&amp;amp;c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(EscapeForControl(row.text), row.written);
    }
    const std::string event = BridgeEvent("TransactionEvent", {{"ResponseText", "X"}});
    EXPECT_NE(event.find("<MERROW_BRIDGE>"), std::string::npos);
    // The line breaks and indents are part of the match, so a change to BridgeEvent's layout fails
    // here even when the elements stay the same.
    EXPECT_NE(event.find("<MERROW_EVENT>\n  <TransactionEvent>\n   <ResponseText>X</ResponseText>"), std::string::npos);
    EXPECT_NE(BridgeError().find("<MERROW_BRIDGE>"), std::string::npos);
    EXPECT_NE(BridgePrintReceipt("7", {}).find("<MERROW_MSGID>7</MERROW_MSGID>"), std::string::npos);
}

TEST(MarlockParseTest, AScriptNamesTheRepliesOfEachMethod) {
    MarlockScript script;
    std::string error;
    // A DoReset line stands between the second and third DoStatus lines, yet all four gather under
    // one key in file order, which the indexes below rely on.
    ASSERT_TRUE(ParseScript("# replies\nDoLogon event LogonEvent ResponseCode=00 Success=1\n"
                            "DoLogon print 12 ReceiptType=C\nDoStatus error\nDoStatus classic k00 OK\n"
                            "DoReset exit\nDoStatus empty\nDoStatus length 60000 k00 x\n",
                            &script, &error))
        << error;
    // operator[] adds an empty list for a method the script lacks, so the size is asserted before
    // the steps are indexed.
    ASSERT_EQ(script["DoLogon"].size(), 2u);
    EXPECT_EQ(script["DoLogon"][0].text, BridgeEvent("LogonEvent", {{"ResponseCode", "00"}, {"Success", "1"}}));
    EXPECT_TRUE(script["DoLogon"][1].awaitsReply);
    EXPECT_EQ(script["DoStatus"][0].text, BridgeError());
    EXPECT_EQ(script["DoStatus"][1].text, "k00 OK");
    EXPECT_TRUE(script["DoReset"][0].exit);
    ASSERT_EQ(script["DoStatus"].size(), 4u);
    EXPECT_EQ(script["DoStatus"][2].text, "");
    EXPECT_FALSE(script["DoStatus"][2].lies);
    // The text "k00 x" has 5 bytes while the field claims 60000; `lies` is what makes the field
    // count instead of the text's size.
    EXPECT_TRUE(script["DoStatus"][3].lies);
    EXPECT_EQ(script["DoStatus"][3].lengthField, 60000u);
    EXPECT_EQ(script["DoStatus"][3].text, "k00 x");

    // These lines lack an argument, carry one too many, use an unknown kind or leave the length's
    // range: -1 is below it, and 4294967296 is one more than 32 bits hold.
    const char* bad[] = {"DoLogon event",     "DoLogon event E NoEquals", "DoLogon shout x",
                         "DoLogon error x",   "DoLogon length 12",        "DoLogon length -1 x",
                         "DoLogon length 4294967296 x", "DoLogon empty x"};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        MarlockScript other;
        EXPECT_FALSE(ParseScript(line, &other, &error));
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
}

class MarlockProgramTest : public files::testing::FreshRootTest {};

TEST_F(MarlockProgramTest, ArgumentsItCannotUseEndItWithStatusTwoNamingThem) {
    const auto script = root() / "bad.script";
    std::ofstream(script) << "DoLogon event LogonEvent\nDoStatus shout\n";
    struct Row {
        const char* id;
        std::vector<std::string> args;
        const char* named;
    } rows[] = {
        {"no root", {}, "--root is required"},
        {"unknown", {"--root", root().string(), "--loud"}, "unknown option \"--loud\""},
        {"value missing", {"--root"}, "missing value of option \"--root\""},
        {"hold without a name", {"--root", root().string(), "--hold"}, "missing value of option \"--hold\""},
        {"late ack of 0", {"--root", root().string(), "--late-ack", "0"}, "--late-ack takes a number from 1 to 600000, not \"0\""},
        {"bad script line", {"--root", root().string(), "--script", script.string()}, "line 2: DoStatus shout"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<std::string> argv{MARLOCK_PROGRAM};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto result = kernel::testing::RunProgram(argv, root());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(row.named), std::string::npos) << result.err;
    }
}

// The root holds the control's kernel objects: a peer that made one where
// none was would wait beside no control.
TEST_F(MarlockProgramTest, RootThatIsNotThereIsNamedAndNeverMade) {
    const auto missing = root() / "missing";
    const auto result = kernel::testing::RunProgram({MARLOCK_PROGRAM, "--root", missing.string()}, root());
    // The arguments are valid here, so the program gets as far as opening the root; that failure
    // ends with 1, where a refused argument ends with 2.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("marlock: no system root at " + missing.string() +
                              " (make one with vxroot create " + missing.string() + ")"),
              std::string::npos)
        << result.err;
    // Looked at after the child has ended, so a directory made at any point of its run and left
    // behind would be found.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
} // namespace vx::peers::marlock
