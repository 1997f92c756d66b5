// ZuviravTest.cpp - the offline check's journal: one plain-ASCII JSON line
// per call, whose texts come back byte for byte.
#include "peers/zuvirav/Zuvirav.h"

#include "platform/files/JsonText.h"
#include "platform/files/testing/FreshRootTest.h"
#include "vove/HostRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using vx::files::testing::FreshRootTest;

// Checks that one offline call leaves a single ASCII line in the journal and that its text fields
// decode to the bytes put in. The test fills a message and a request with awkward characters,
// makes the call, then reads the journal in binary through the fixture and decodes the fields with
// the JSON reader. Numbers are compared as raw text, so member order and spacing count too.
class ZuviravTest : public FreshRootTest {
protected:
    std::string Journal() {
        std::ifstream in(root() / "zuvirav" / "journal.jsonl", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// The text of `field` in a journal line, read as JSON.
std::string TextField(const std::string& line, const std::string& field) {
    const std::string key = "\"" + field + "\":";
    std::size_t at = line.find(key);
    if (at == std::string::npos) return "<missing>";
    at += key.size();
    std::string text;
    return vx::files::ReadJsonText(line, at, text) ? text : "<broken>";
}

TEST_F(ZuviravTest, AJournalLineKeepsQuotesBackslashesControlsAndHighBytes) {
    vx::vove::SENDRECVMESSAGE message{};
    message.AMO = 1200;
    message.LOC = 5000;
    message.TOT = 50000;
    // What reaches the journal of the card is its last four characters.
    std::strcpy(message.CNU, "4512345678\"\\\x01\xe9");
    vx::vove::REG_REENVIOPE request{};
    std::memset(request.bytes, ' ', sizeof request.bytes);
    // 0x7F lies above the control range, so an escape rule that looked only below 0x20 would let
    // it through and fail the ASCII check.
    std::memcpy(request.bytes + vx::vove::kReqCode, "1\x7f", 2);
    request.bytes[vx::vove::kReqReading] = '\t';
    std::memcpy(request.bytes + vx::vove::kReqEps, "0\"3\\18", 6);

    CZuvirav check(nullptr);
    EXPECT_EQ(check.ChequearTransaccion(&message, &request), 500);

    const std::string journal = Journal();
    ASSERT_FALSE(journal.empty());
    // The first newline must be the last character, which proves one terminated line. The ASCII
    // scan then stops before it, and needs the non-empty check above because it uses end() - 1.
    EXPECT_EQ(journal.find('\n'), journal.size() - 1);
    EXPECT_TRUE(std::all_of(journal.begin(), journal.end() - 1, [](char c) { return c >= 0x20 && c < 0x7F; }))
        << journal;
    EXPECT_EQ(TextField(journal, "last4"), "\"\\\x01\xe9");
    EXPECT_EQ(TextField(journal, "code"), "1\x7f");
    EXPECT_EQ(TextField(journal, "reading"), "\t");
    EXPECT_EQ(TextField(journal, "eps"), "0\"3\\18");
    EXPECT_NE(journal.find("\"amount\":1200,\"localFloor\":5000,\"totalFloor\":50000,"), std::string::npos);
    EXPECT_NE(journal.find(",\"answer\":500}"), std::string::npos);
}

} // namespace
