// NetRecordTest.cpp - the network log: one line per record, a hex dump for
// failures only, so a log tells a disconnect from a time-out from garbage.
#include "platform/net/NetRecord.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vx::net {
namespace {

// Checks the text LogNetRecord hands to the installed sink and the layout HexDump gives to raw
// bytes. The first test runs four record kinds through one sink and compares whole lines, then
// removes the sink; the second covers a line break and empty input.
TEST(NetRecordTest, LogLinesTellTheKindsApart) {
    std::vector<std::string> lines;
    SetNetLogSink([&](const std::string& line) { lines.push_back(line); });
    struct Row {
        const char* id;
        NetRecord record;
        std::string expected;
    } rows[] = {
        {"send", {NetRecord::Kind::Send, "AB", 0, {}}, "Winsock send 2 bytes"},
        {"disconnect", {NetRecord::Kind::PeerClose, {}, 0, {}}, "Winsock peer-close 0 bytes"},
        {"timeout", {NetRecord::Kind::Timeout, {}, 10060, "10.0.0.1:80"}, "Winsock timeout 0 bytes error 10060: 10.0.0.1:80"},
        {"garbage", {NetRecord::Kind::Error, std::string("\x02OK\xff", 4), 10053, "bad frame"},
         "Winsock error 4 bytes error 10053: bad frame\n0000  02 4f 4b ff" + std::string(12 * 3, ' ') + "  .OK.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Cleared per row, so the count of 1 below belongs to this row's call alone.
        lines.clear();
        LogNetRecord("Winsock", row.record);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], row.expected);
    }
    // Removed before lines goes out of scope, because the sink holds a reference to it.
    SetNetLogSink(nullptr);
    LogNetRecord("Winsock", {NetRecord::Kind::Send, "x", 0, {}});
    EXPECT_EQ(lines.size(), 1u) << "no sink, no line";
}

TEST(NetRecordTest, HexDumpBreaksLinesAtSixteenBytes) {
    std::string bytes;
    // Seventeen bytes, 0x41 to 0x51: one full line and a single byte left over at offset 0010.
    for (int i = 0; i < 17; ++i) bytes += static_cast<char>(0x41 + i);
    const std::string dump = HexDump(bytes);
    EXPECT_EQ(dump, "0000  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
                    "0010  51" + std::string(15 * 3, ' ') + "  Q\n");
    EXPECT_EQ(HexDump(""), "");
}

} // namespace
} // namespace vx::net
