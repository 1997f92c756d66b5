/*
 * Exercises the event log through its public calls and checks both the records read back and the
 * raw file. The helper takes a report through a whole handle lifetime, and ReadEventLog then
 * parses what reached the disk. The tests cover byte-exact texts, the one-line ASCII form of a
 * record, refusals that leave no trace, and two processes writing to one log. Records are compared
 * by index, so the order of the reports matters.
 */
#include "platform/eventlog/EventLog.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/vb/Clock.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace vx::eventlog {
namespace {

// The exact record counts below hold only if a test starts with no log, which the base class is
// relied on to provide.
class EventLogTest : public files::testing::FreshRootTest {};

// Registers, reports and deregisters, as a program reporting one fact does.
BOOL Report(const char* source, WORD type, std::vector<const char*> strings) {
    HANDLE h = RegisterEventSource(nullptr, source);
    // A refused source gives 0, just as a failed report does, so callers need only compare with 1.
    if (!h) return 0;
    const BOOL ok = ReportEvent(h, type, 0, 0, nullptr, static_cast<WORD>(strings.size()), 0, strings.data(), nullptr);
    DeregisterEventSource(h);
    return ok;
}

TEST_F(EventLogTest, AReportComesBackWithItsSourceTypeAndStringsByteForByte) {
    // The one-digit month, day, hour, minute and second show the zero padding: 9:05:03 must come
    // back as "09:05:03".
    vb::FixClock(vb::MakeDate(2027, 3, 3, 9, 5, 3));
    ASSERT_EQ(Report("Plugin (Datos)", EVENTLOG_INFORMATION_TYPE, {"Plugin (Datos) (0)", "User: <ana>"}), 1);
    // The text mixes a byte above ASCII, quotes, a backslash and a tab. The escape \xF3 ends
    // before the "n", because "n" is not a hex digit.
    ASSERT_EQ(Report("Plugin (Datos)", EVENTLOG_ERROR_TYPE,
                     {"Plugin (Datos) (2)", "ERROR: No se puede leer la informaci\xF3n \"x\"\\\t"}),
              1);
    const auto log = ReadEventLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].time, "2027-03-03 09:05:03");
    EXPECT_EQ(log[0].source, "Plugin (Datos)");
    EXPECT_EQ(log[0].type, EVENTLOG_INFORMATION_TYPE);
    EXPECT_EQ(log[0].id, 0u);
    EXPECT_EQ(log[0].category, 0);
    EXPECT_EQ(log[0].pid, ::getpid());
    EXPECT_EQ(log[0].strings, (std::vector<std::string>{"Plugin (Datos) (0)", "User: <ana>"}));
    EXPECT_EQ(log[1].type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(log[1].strings.at(1), "ERROR: No se puede leer la informaci\xF3n \"x\"\\\t");

    struct stat st {};
    ASSERT_EQ(::stat(EventLogPath().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving just the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    vb::UseRealClock();
}

TEST_F(EventLogTest, EveryByteOfASourceAndItsStringsComesBackFromAPlainAsciiLine) {
    // A C string holds every byte but NUL: quotes, backslashes, controls,
    // DEL and the Windows-1252 bytes above it.
    std::string all;
    // Starts at 1 because a NUL would cut the text short at c_str(); the result holds 255 bytes.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string source = "Plugin \"Datos\" \\ \x01\xe9";
    // The empty second string must come back as an element of its own, not be dropped.
    ASSERT_EQ(Report(source.c_str(), EVENTLOG_WARNING_TYPE, {all.c_str(), ""}), 1);
    const auto log = ReadEventLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].source, source);
    EXPECT_EQ(log[0].strings, (std::vector<std::string>{all, ""}));
    std::ifstream in(EventLogPath(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    // The text contains byte 10 itself, so finding the first newline at the very end proves that
    // it was escaped.
    EXPECT_EQ(file.find('\n'), file.size() - 1);
    // Leaves out the closing newline. Where char is signed, bytes from 0x80 up are negative and
    // fail the lower bound; where it is unsigned, they fail the upper one.
    EXPECT_TRUE(std::all_of(file.begin(), file.end() - 1, [](char c) { return c >= 0x20 && c < 0x7F; }));
}

TEST_F(EventLogTest, RefusedReportsWriteNothing) {
    EXPECT_EQ(RegisterEventSource("OTHERPC", "Plugin (Datos)"), nullptr);
    EXPECT_EQ(RegisterEventSource(nullptr, ""), nullptr);
    EXPECT_EQ(RegisterEventSource(nullptr, nullptr), nullptr);
    EXPECT_NE(RegisterEventSource(".", "x"), nullptr);
    HANDLE h = RegisterEventSource(nullptr, "Plugin (Datos)");
    const char* text = "t";
    // 3 is the error and warning bits together (1 | 2); types do not combine.
    EXPECT_EQ(ReportEvent(h, 3, 0, 0, nullptr, 1, 0, &text, nullptr), 0);   // not a type
    EXPECT_EQ(ReportEvent(h, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(DeregisterEventSource(h), 1);
    EXPECT_EQ(ReportEvent(h, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, &text, nullptr), 0);   // closed
    EXPECT_EQ(DeregisterEventSource(h), 0);
    EXPECT_TRUE(ReadEventLog().empty());
}

TEST_F(EventLogTest, ProcessesOfOneRootShareTheLog) {
    // The child turns its result into an exit status, 0 for a written report and 2 for a failed
    // one, which Join hands back.
    kernel::testing::ChildProcess child([](kernel::testing::ChildChannel&) {
        return Report("Plugin (Interprete)", EVENTLOG_WARNING_TYPE, {"a", "from the child"}) ? 0 : 2;
    });
    // Waiting here before the parent reports fixes the file order, so log[0] is the child's
    // record.
    EXPECT_EQ(child.Join(), 0);
    ASSERT_EQ(Report("Plugin (Datos)", EVENTLOG_INFORMATION_TYPE, {"b", "from the parent"}), 1);
    const auto log = ReadEventLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].strings.at(1), "from the child");
    EXPECT_EQ(log[0].pid, child.pid());
    EXPECT_EQ(log[1].strings.at(1), "from the parent");
}

} // namespace
} // namespace vx::eventlog
