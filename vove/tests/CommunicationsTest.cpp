/*
 * Runs request and reply exchanges through the facade that com() returns, mostly against scripted
 * peers on local ports, and checks the result code, the reply bytes and the lines written to the
 * trace. A test usually puts settings and peer behaviour in place, then calls OpenLink, then
 * Exchange. Arrivals and trace lines pile up within a test, so tests that loop over rows keep a
 * running count, drop the earlier lines or look for the last match. The share table of
 * HostDispatcher is also tested by itself, with no link open.
 */
#include "vove/Communications.h"

#include "vove/ResultCodes.h"
#include "vove/testing/HostTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <cstring>

namespace vx::vove {
namespace {

using peers::vivored::Behaviour;
using peers::vivored::Doing;
using peers::vivored::Step;
using testing::AdvanceWhen;
using testing::HostTest;

// A transaction request: 345 bytes and `tags`.
std::string Request(const std::string& tags = "") {
    // The three literals fill offsets 0 to 41 (6 + 22 + 14 characters) and blanks pad the rest up
    // to 341. The four-digit tag length then ends the fixed part at 345, so a request without tags
    // ends in "0000".
    std::string r = "PE0113" "1234567800420007000318" "03032027090000";
    r.resize(341, ' ');
    char length[8];
    std::snprintf(length, sizeof length, "%04zu", tags.size());
    return r + length + tags;
}

// Fixture that owns the link's life cycle and turns one ComSolve call into a code and a string.
class CommunicationsTest : public HostTest {
protected:
    // Opens the store and the facade alone.
    void OpenLink() {
        // Init has to succeed first, because ComInit is handed datos(). A failed ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_EQ(Init(), kDatosOk);
        ASSERT_EQ(com().ComInit(&datos(), true), kComOk);
    }
    void TearDown() override {
        // ComEnd on a closed link returns kComOther, and several tests close the link themselves,
        // hence the check. The link goes down before the base class tears down the rest.
        if (com().IsOpen()) com().ComEnd();
        HostTest::TearDown();
    }
    // One exchange: the code and the reply.
    std::pair<int, std::string> Exchange(const std::string& request, int budget = 5) {
        // The budget is in seconds: 10 shows up in the trace as <10000>. The request is passed by
        // pointer, so it must outlive the ComSolve call.
        COMMSMESSAGE message{nullptr, budget, request.c_str(), 0};
        com().ComSolve(message);
        // The reply buffer belongs to the caller and is released with free once copied. A null
        // buffer gives an empty string, and the copy ends at the first zero byte, so peers'
        // replies must not contain one.
        std::string reply = message.sMsgIn ? std::string(message.sMsgIn) : std::string();
        std::free(message.sMsgIn);
        return {message.iResCode, reply};
    }
    // The dispatcher's lines of "comunPE.tra".
    std::vector<std::string> HostLines() {
        std::vector<std::string> out;
        for (const auto& line : TraceLines(kTraceComun)) {
            // rfind with position 0 matches only at the start of the line, so it works as a prefix
            // test.
            if (line.rfind("    HOST", 0) == 0 || line.rfind("      <=/", 0) == 0) out.push_back(line);
        }
        return out;
    }
    // Hosts are told apart by port alone, as they share one address. An empty rest yields a
    // prefix, for comparing just the start of a line.
    std::string Trying(char, int port, const char* rest) {
        return "    HOST trying <127.0.0.1:" + std::to_string(port) + "> " + rest;
    }
};

TEST_F(CommunicationsTest, RefusedHostMovesOnToTheNextWithItsShareRaised) {
    SetSetting("TraceLevel", "2");
    UseHosts("AB");
    host().Refuse('A');
    OpenLink();
    const auto [code, reply] = Exchange(Request(), 10);
    EXPECT_EQ(code, kComOk);
    EXPECT_EQ(reply.substr(28, 3), "000");
    const int a = host().Port('A');
    const int b = host().Port('B');
    const auto lines = HostLines();
    ASSERT_GE(lines.size(), 6u);
    // Two hosts start at 0.85 and 0.15, so the first may use 85% of 10000, which is 8500.
    EXPECT_EQ(lines[0], Trying('A', a, "time remaining <10000>  factor <85%>  real time <8500>"));
    EXPECT_EQ(lines[1], "      <=/ CONN_ERR");
    EXPECT_EQ(lines[2], "    HOST not ready <127.0.0.1:" + std::to_string(a) + ">");
    EXPECT_NE(lines[3].find("HOST trying <127.0.0.1:" + std::to_string(b) + ">"), std::string::npos);
    EXPECT_NE(lines[3].find("factor <16%>"), std::string::npos);
    EXPECT_EQ(lines[4], "      <=/ OK");
    EXPECT_EQ(lines[5], "    HOST used <127.0.0.1:" + std::to_string(b) + ">");
    // The refusal moved 0.01 from the first host to the second: 0.85 to 0.84, and 0.15 to the 16%
    // seen in the second try.
    EXPECT_NEAR(com().Dispatcher()->Share(0), 0.84, 1e-9);
}

// The worked example of the shares: A and B refuse, C answers.
TEST_F(CommunicationsTest, SharesMoveAfterEachFailedHost) {
    // Three hosts start at 0.85, 0.10 and 0.05. When A fails it gives 0.01 to B (0.84, 0.11,
    // 0.05); when B fails it gives 0.02 to C (0.84, 0.09, 0.07). Each try is traced with the share
    // held at that moment, hence 85%, 11% and 7%, and the sum stays 1.
    SetSetting("TraceLevel", "2");
    UseHosts("ABC");
    host().Refuse('A');
    host().Refuse('B');
    OpenLink();
    EXPECT_EQ(Exchange(Request(), 20).first, kComOk);
    std::vector<std::string> tries;
    for (const auto& line : HostLines()) {
        if (line.rfind("    HOST trying", 0) == 0) tries.push_back(line.substr(line.find("factor")));
    }
    ASSERT_EQ(tries.size(), 3u);
    EXPECT_EQ(tries[0].substr(0, 12), "factor <85%>");
    EXPECT_EQ(tries[1].substr(0, 12), "factor <11%>");
    EXPECT_EQ(tries[2].substr(0, 11), "factor <7%>");
    const auto* d = com().Dispatcher();
    EXPECT_NEAR(d->Share(0), 0.84, 1e-9);
    EXPECT_NEAR(d->Share(1), 0.09, 1e-9);
    EXPECT_NEAR(d->Share(2), 0.07, 1e-9);
    for (const auto& arrival : host().Arrivals()) EXPECT_EQ(arrival.host, 'C');
}

// Once a host has accepted the connection, the exchange ends with that host: B is configured too
// but must see no arrival, even when A closes without sending a byte. The content of a reply is
// not judged either, so "XX" counts as kComOk.
TEST_F(CommunicationsTest, OutcomesOfOneHost) {
    struct Row {
        const char* id;
        Step step;
        int code;
    };
    Step closeStep = Doing(Behaviour::AcceptClose);
    Step garbled = Doing(Behaviour::Garbled);
    garbled.raw = "XX";
    const Row rows[] = {
        {"accept-and-close", closeStep, kComNoData},
        {"garbled-delivered-as-it-came", garbled, kComOk},
    };
    UseHosts("AB");
    OpenLink();
    // Arrivals are not reset between rows, so the wait is for the running total.
    std::size_t arrivals = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        host().Script('A', {row.step});
        EXPECT_EQ(Exchange(Request()).first, row.code);
        ++arrivals;
        ASSERT_TRUE(host().WaitArrivals(arrivals));
        for (const auto& arrival : host().Arrivals()) EXPECT_EQ(arrival.host, 'A');
    }
}

// Shows how the host table is read from the settings. A missing ServerA does not keep ServerB from
// being used, while a ServerA that is present but empty ends the reading with no hosts. Without a
// port key the port is 5003.
TEST_F(CommunicationsTest, HostTableAndPorts) {
    SetSetting("TraceLevel", "2");
    struct Row {
        const char* id;
        std::vector<std::pair<std::string, std::string>> settings;
        std::string firstLine;   // "" : none
        int hosts;
    };
    const Row rows[] = {
        {"only-b", {{"ServerB", "127.0.0.1"}, {"ServerPortB", std::to_string(host().Port('B'))}},
         Trying('B', host().Port('B'), "time remaining <1000>  factor <100%>  real time <1000>"), 1},
        {"no-port-key", {{"ServerA", "127.0.0.1"}}, Trying('A', 5003, ""), 1},
        {"empty-a-stops-reading", {{"ServerA", ""}, {"ServerB", "127.0.0.1"}}, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        UseHosts("");
        for (const auto& [name, value] : row.settings) SetSetting(name, value);
        OpenLink();
        EXPECT_EQ(com().Dispatcher()->HostCount(), row.hosts);
        // The trace keeps the lines of earlier rows, so their number is noted here and that many
        // are dropped after the exchange.
        const std::size_t before = HostLines().size();
        const int code = Exchange(Request(), 1).first;
        auto lines = HostLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
        if (row.firstLine.empty()) {
            EXPECT_EQ(code, kComNoHost);
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].substr(0, row.firstLine.size()), row.firstLine);
        }
        // Both must be closed before the next row, since OpenLink initialises them again and
        // ComInit refuses a link that is already open.
        com().ComEnd();
        datos().End();
    }
}

TEST(HostDispatcherTest, HoldsAtMostThirtyTwoHostsAndResetsTheShares) {
    HostDispatcher d;
    const std::pair<int, std::vector<double>> shares[] = {
        {1, {1.0, 0.0, 0.0}}, {2, {0.85, 0.15, 0.0}}, {3, {0.85, 0.10, 0.05}}, {32, {0.85, 0.10, 0.05}}};
    int held = 0;
    for (const auto& [count, expected] : shares) {
        while (held < count) ASSERT_TRUE(d.AddHost("127.0.0.1", 5003 + held++));
        SCOPED_TRACE(count);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(d.Share(i), expected[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(d.AddHost("127.0.0.1", 6000));
    // A full table still lets an existing entry be replaced. Valid indexes run from 0 to 31, so 32
    // is refused and the count stays as it was.
    EXPECT_TRUE(d.SetHost(31, "127.0.0.1", 6000));
    EXPECT_FALSE(d.SetHost(32, "127.0.0.1", 6000));
    EXPECT_EQ(d.HostCount(), 32);
}

// The transaction worker and the resend thread may exchange at once; each
// reads the host table afresh.
TEST_F(CommunicationsTest, ExchangesOfTwoThreadsAtOnceEachGetTheirReply) {
    UseHosts("AB");
    OpenLink();
    std::atomic<int> answered{0};
    // Each call works on its own message, and the counter is atomic because both threads raise it.
    // Two threads of 20 exchanges must give 40 answers.
    const auto run = [&] {
        for (int i = 0; i < 20; ++i) {
            if (Exchange(Request()).first == kComOk) ++answered;
        }
    };
    std::thread other(run);
    run();
    other.join();
    EXPECT_EQ(answered.load(), 40);
}

TEST_F(CommunicationsTest, TrainingModeAnswers407WithoutConnecting) {
    SetShared("TrainingMode", "Si");
    OpenLink();
    const auto [code, reply] = Exchange(Request());
    // The caller sees the same code as for a real timeout; only the empty arrival list shows that
    // no host was contacted.
    EXPECT_EQ(code, kComTimeout);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(host().Arrivals().empty());
}

// Covers solving and ending before the link is open, and opening it a second time.
TEST_F(CommunicationsTest, WrongStatesAnswer410) {
    COMMSMESSAGE message{nullptr, 5, "PE", 0};
    com().ComSolve(message);
    EXPECT_EQ(message.iResCode, kComOther);
    EXPECT_EQ(com().ComEnd(), kComOther);
    OpenLink();
    EXPECT_EQ(com().ComInit(&datos(), true), kComOther);
}

TEST_F(CommunicationsTest, HostsThatDoNotAnswerInTimeTimeOut) {
    Step late = Doing(Behaviour::Late);
    late.delay = std::chrono::milliseconds(3000);
    // The steps are used in order, one per connection: the first exchange meets silence, the
    // second a reply delayed 3000 ms, well beyond its budget of one second.
    host().Script('A', {Doing(Behaviour::Silent), late});
    OpenLink();
    std::size_t arrivals = 0;
    for (const char* id : {"silent", "late"}) {
        SCOPED_TRACE(id);
        ++arrivals;
        // Set up before Exchange, which blocks until its time is up. The time moves on by the
        // whole one-second budget, but only after the peer has seen this row's connection, so the
        // timeout falls after connecting.
        AdvanceWhen timeUp([this, arrivals] { return host().WaitArrivals(arrivals); }, std::chrono::seconds(1));
        EXPECT_EQ(Exchange(Request(), 1).first, kComTimeout);
    }
    EXPECT_NE(TraceOf(kTraceComun).find("<=/ TIMEOUT"), std::string::npos);
}

// A reply written in two writes is read on until it is whole.
TEST_F(CommunicationsTest, SplitRepliesAreReadWhole) {
    struct Row {
        const char* id;
        std::string request;
        std::string code;
        std::size_t cut;
        std::size_t length;
    };
    // A transaction reply has 174 fixed bytes, the last four being the tag length, and here 14
    // bytes of tags. Cutting at 10 or 172 leaves that length incomplete, while 180 falls among the
    // tags. The admin replies follow the request type instead: 11 bytes for AD01, and 11 plus 84
    // of totals for AD02.
    const Row rows[] = {
        {"inside-the-fixed-part", Request(), "000", 10, 174 + 14},
        {"just-before-the-tag-length", Request(), "000", 172, 174 + 14},
        {"inside-the-tags", Request(), "000", 180, 174 + 14},
        {"admin-open", std::string("AD01") + std::string(21, ' '), "000", 5, 11},
        {"admin-close-with-totals", std::string("AD02") + std::string(21, ' '), "030", 50, 95},
    };
    OpenLink();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Step step = Doing(Behaviour::Split);
        step.cut = row.cut;
        step.reply.code = row.code;
        step.reply.tags = {{"02", "98765"}, {"10", "2"}};
        step.reply.totals = std::string(84, '7');
        host().Script('A', {step});
        const auto [code, reply] = Exchange(row.request);
        EXPECT_EQ(code, kComOk);
        EXPECT_EQ(reply, step.reply.Bytes(row.request));
        EXPECT_EQ(reply.size(), row.length);
    }
}

TEST_F(CommunicationsTest, ReplyIsCutAtTheBufferAndDeliveredWhenThePeerCloses) {
    // Builds a reply up to the tag length: 28 echoed bytes, the code and 139 blanks make 170, and
    // the four digits bring it to 174. With 4021 bytes of tags that is exactly 4195, the most that
    // is delivered; 9000 would make 9174 and is cut.
    const std::string head = Request().substr(0, 28) + "000" + std::string(139, ' ');
    struct Row {
        const char* id;
        std::string raw;
        std::size_t delivered;
    };
    const Row rows[] = {
        {"exactly-4195", head + "4021" + std::string(4021, 'x'), 4195},
        {"longer-is-cut", head + "9000" + std::string(9000, 'x'), 4195},
        {"short-then-closed", head.substr(0, 100), 100},
    };
    OpenLink();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Step step = Doing(Behaviour::Garbled);
        step.raw = row.raw;
        host().Script('A', {step});
        const auto [code, reply] = Exchange(Request());
        EXPECT_EQ(code, kComOk);
        EXPECT_EQ(reply.size(), row.delivered);
        EXPECT_EQ(reply, row.raw.substr(0, row.delivered));
    }
}

// What came before the time ran out is delivered.
TEST_F(CommunicationsTest, PartOfAReplyAtTheTimeOutIsDelivered) {
    Step step = Doing(Behaviour::Split);
    step.cut = 100;
    step.delay = std::chrono::milliseconds(5000);
    host().Script('A', {step});
    OpenLink();
    // Time moves on only after the first 100 bytes have been sent. Had it run out earlier, nothing
    // would have arrived and the result would be a timeout. The remainder is held back 5000 ms, so
    // it cannot arrive within the budget.
    AdvanceWhen timeUp([this] { return host().WaitSent(100); }, std::chrono::seconds(1));
    const auto [code, reply] = Exchange(Request(), 1);
    EXPECT_EQ(code, kComOk);
    EXPECT_EQ(reply, step.reply.Bytes(Request()).substr(0, 100));
}

TEST_F(CommunicationsTest, RequestTraceMasksCardDataWhateverTheSetting) {
    std::string request = Request();
    // Both replacements keep the length, so the request stays at 345 bytes.
    request.replace(52, 16, "4512345678901234");
    request.replace(281, 12, "000000005250");
    // The empty entry has to come first: it leaves the setting untouched, and nothing clears the
    // value set in the second round.
    for (const char* setting : {"", "INACTIVO"}) {
        SCOPED_TRACE(setting);
        if (*setting) SetSetting("Confidencialidad", setting);
        OpenLink();
        Exchange(request);
        std::string line;
        for (const auto& l : TraceLines(kTraceComun)) {
            // Keeps the last match, as the trace may still hold the line of the previous round.
            if (l.rfind("  --> interfaz.sMsgOut", 0) == 0) line = l;
        }
        const std::string expected =
            "  --> interfaz.sMsgOut 345:<" + MaskedOutgoing(request, *setting != '\0') + ">";
        EXPECT_EQ(line, expected);
        // These two searches do not depend on MaskedOutgoing. The 16 digits stay hidden in both
        // rounds, while the 12-digit field appears in clear only with INACTIVO.
        EXPECT_EQ(line.find("4512345678901234"), std::string::npos);
        EXPECT_EQ(line.find("000000005250") != std::string::npos, *setting != '\0');
        com().ComEnd();
        datos().End();
    }
}

} // namespace
} // namespace vx::vove
