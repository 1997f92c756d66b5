// SpoolTest.cpp - spool records keep every byte, and processes interleave
// whole records in sequence.
#include "platform/opos/Spool.h"

#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace vx::opos {
namespace {

using files::testing::FreshRootTest;
using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

// Each test appends records with AppendSpool, reads them back with ReadSpool (PaperText in the
// last test) and checks the bytes, the sequence numbers or the file itself. A printer's name picks
// a file under the root that is open at the time, and the tests count on finding no records there
// at their start. Numbers run from 1 in each file, which lets the tests state exact orders.
// Writers in other processes are ChildProcess lambdas that take single-byte commands over a
// channel and report failure by their exit code, which Join returns.
class SpoolTest : public FreshRootTest {};

TEST_F(SpoolTest, EveryByteValueComesBackExactly) {
    std::string all;
    // The counter is an int because a char could not hold 256 and end the loop. The text includes
    // the quote, the backslash, the line feed and the zero byte.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    ASSERT_TRUE(AppendSpool("dev", "opos", "text", {{"station", std::int64_t{2}}, {"data", all}}));
    const auto records = ReadSpool("dev");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Text("data"), all);
    EXPECT_EQ(records[0].Number("station"), 2);
    EXPECT_EQ(records[0].seq, 1);
    // The file itself stays one ASCII line.
    std::ifstream in(SpoolPath("dev"), std::ios::binary);
    // Stream buffer iterators hand over the raw bytes, blanks and line ends included. The extra
    // parentheses round the first argument keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The data itself holds a line feed, so a count of one proves that it was escaped and that the
    // only real one ends the record.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // Bytes from 0x80 up fail this test whether char is signed (they are negative, below 0x20) or
    // unsigned (they are not below 0x7F).
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }));
    struct stat st {};
    ASSERT_EQ(::stat(SpoolPath("dev").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SpoolTest, ABytesEscapeIsFoundWhereverItStandsInALongText) {
    // Plain text is passed over several bytes at a time: a byte to escape
    // at any place among them, first, last or alone, is still escaped.
    const std::string plain = "Receipt line 0123456789 abc";
    std::vector<std::string> texts;
    for (const char special : {'\x00', '\x1f', '\x7f', '\x80', '\xff', '"', '\\', '\r', '\n', '\x1b'}) {
        // The end position counts too, so 27 plain characters give 28 places; with 10 special
        // bytes and two texts for each place that makes 560 texts.
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            std::string text = plain;
            text.insert(at, 1, special);
            // The prefix ends with the special byte, which covers that byte as the last one and,
            // at place 0, alone. It must be copied before the next line moves the text away.
            texts.push_back(text.substr(0, at + 1));
            texts.push_back(std::move(text));
        }
    }
    for (const auto& text : texts) ASSERT_TRUE(AppendSpool("dev", "opos", "text", {{"data", text}}));
    const auto records = ReadSpool("dev");
    ASSERT_EQ(records.size(), texts.size());
    // The printed index tells which case failed: i / 56 is the special byte, i % 56 / 2 the place,
    // and an odd i the whole text. Index 59 is '\x1f' at place 1 in the whole text.
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(records[i].Text("data"), texts[i]) << i;
    std::ifstream in(SpoolPath("dev"), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')), texts.size());
    EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }));
}

TEST_F(SpoolTest, ADevicesFilesAreThoseOfTheRootOpenNow) {
    ASSERT_TRUE(AppendSpool("dev", "opos", "text", {{"data", std::string("first")}}));
    EXPECT_EQ(SpoolPath("dev"), root() / "printers" / "dev.spool");
    EXPECT_EQ(PrintersPath("dev", ".claim"), root() / "printers" / "dev.claim");
    const auto other = files::testing::MakeTempFolder();
    // The same printer name must now lead to another file, although this process has just written
    // to the one in the first root.
    files::SystemRoot::Open(other);
    EXPECT_EQ(SpoolPath("dev"), other / "printers" / "dev.spool");
    ASSERT_TRUE(AppendSpool("dev", "opos", "text", {{"data", std::string("second")}}));
    // The records are read while the other root is open and checked after the first is open again
    // and the folder is gone, so a failed check below leaves neither behind.
    const auto inOther = ReadSpool("dev");
    files::SystemRoot::Open(root());
    std::filesystem::remove_all(other);
    ASSERT_EQ(inOther.size(), 1u);
    EXPECT_EQ(inOther[0].Text("data"), "second");
    const auto inFirst = ReadSpool("dev");
    ASSERT_EQ(inFirst.size(), 1u);
    EXPECT_EQ(inFirst[0].Text("data"), "first");
    EXPECT_EQ(SpoolPath("dev"), root() / "printers" / "dev.spool");
}

// Writers append one record at a time, or three in one call: every call's
// records stay together.
TEST_F(SpoolTest, ProcessesInterleaveWholeRecordsInSequence) {
    constexpr int kWriters = 3;
    constexpr int kCalls = 40;
    for (const std::size_t batch : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(batch);
        const std::string printer = "shared" + std::to_string(batch);
        std::vector<std::unique_ptr<ChildProcess>> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.push_back(std::make_unique<ChildProcess>([w, batch, &printer](ChildChannel& channel) {
                channel.Receive(); // all start together
                // Each writer has its own letter and length (100 a's, 150 b's, 200 c's), so a
                // record mixed from two writers shows as unequal letters.
                const std::string data(100 + 50 * w, static_cast<char>('a' + w));
                // This counts records, not calls: with a batch of 3, call i writes x from 3i to 3i
                // + 2.
                std::int64_t x = 0;
                for (int i = 0; i < kCalls; ++i) {
                    std::vector<SpoolEntry> records;
                    for (std::size_t k = 0; k < batch; ++k) records.push_back({"windows", "text", {{"x", x++}, {"data", data}}});
                    // A batch of one goes through the overload for a single record, so both
                    // overloads meet competing writers.
                    const bool ok = batch == 1 ? AppendSpool(printer, "windows", "text", records[0].args)
                                               : AppendSpool(printer, records);
                    if (!ok) return 2;
                }
                return 0;
            }));
        }
        for (auto& writer : writers) writer->Send('g');
        for (auto& writer : writers) EXPECT_EQ(writer->Join(), 0);

        const auto records = ReadSpool(printer);
        // That is 120 records for the batch of 1 and 360 for the batch of 3.
        ASSERT_EQ(records.size(), kWriters * kCalls * batch);
        // A pid seen for the first time starts at 0, which is also each writer's first x.
        std::map<std::int64_t, std::int64_t> nextOfPid;
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(records[i].seq, static_cast<std::int64_t>(i + 1));
            const std::string data = records[i].Text("data");
            ASSERT_FALSE(data.empty());
            EXPECT_EQ(data, std::string(data.size(), data[0])); // not torn
            const std::int64_t x = records[i].Number("x");
            EXPECT_EQ(x, nextOfPid[records[i].pid]++); // each writer's order kept
            // A call's later records follow its first with nothing between.
            if (x % static_cast<std::int64_t>(batch) != 0) {
                // With a batch of 3, x 4 is the second record of its call and must follow x 3 of
                // the same process. With a batch of 1 the remainder is 0 and nothing is checked.
                EXPECT_EQ(records[i].pid, records[i - 1].pid);
            }
        }
    }
}

// A writer keeps its spool open between records; whatever happened to the
// file in between, the next record carries the number after the file's last.
TEST_F(SpoolTest, NextRecordFollowsTheFileAsItIsNow) {
    auto append = [](const std::string& data) {
        return AppendSpool("kept", "opos", "text", {{"data", data}});
    };
    auto writeFile = [](const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    struct Row {
        const char* id;
        std::function<void()> between;
        std::int64_t nextSeq;
        std::size_t records;
    };
    const Row rows[] = {
        {"nothing-between", [] {}, 3, 3},
        {"another-process-wrote",
         [&] {
             // The child writes numbers 3 and 4, which the parent learns of only from the file;
             // its own next record must be 5.
             ChildProcess child([&](ChildChannel&) { return append("child") && append("child") ? 0 : 2; });
             EXPECT_EQ(child.Join(), 0);
         },
         5, 5},
        {"removed", [] { std::filesystem::remove(SpoolPath("kept")); }, 1, 1},
        {"replaced",
         [&] {
             // Renaming over the spool puts a different file under the same name. A descriptor
             // still open on the old file would write where no reader looks.
             const auto other = SpoolPath("kept").string() + ".new";
             writeFile(other, "{\"seq\":41,\"pid\":1,\"kind\":\"opos\",\"op\":\"cut\"}\n");
             std::filesystem::rename(other, SpoolPath("kept"));
         },
         42, 2},
        {"cut-short", [&] { writeFile(SpoolPath("kept"), ""); }, 1, 1},
        {"folder-removed", [] { std::filesystem::remove_all(SpoolPath("kept").parent_path()); }, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row starts without a file, so "one" and "two" get numbers 1 and 2 whatever the row
        // before left.
        std::filesystem::remove(SpoolPath("kept"));
        ASSERT_TRUE(append("one"));
        ASSERT_TRUE(append("two"));
        row.between();
        ASSERT_TRUE(append("next"));
        const auto records = ReadSpool("kept");
        ASSERT_EQ(records.size(), row.records);
        EXPECT_EQ(records.back().seq, row.nextSeq);
        EXPECT_EQ(records.back().Text("data"), "next");
        EXPECT_EQ(records.back().pid, ::getpid());
    }
}

// A batch holds back a thread's records, of every printer, until the
// outermost batch ends; then each printer's come in one write, together.
TEST_F(SpoolTest, ABatchWritesEachPrintersRecordsTogetherWhenItEnds) {
    auto data = [](const std::string& printer) {
        std::vector<std::string> texts;
        for (const auto& r : ReadSpool(printer)) texts.push_back(std::to_string(r.seq) + " " + r.Text("data"));
        return texts;
    };
    ASSERT_TRUE(AppendSpool("a", "opos", "text", {{"data", std::string("before")}}));
    // The child starts before the batch below is opened, so its own records are written at once.
    ChildProcess other([](ChildChannel& channel) {
        for (char c; (c = channel.Receive()) == 'w';) {
            if (!AppendSpool("a", "opos", "text", {{"data", std::string("other")}})) return 2;
            channel.Send('d');
        }
        return 0;
    });
    {
        SpoolBatch outer;
        ASSERT_TRUE(AppendSpool("a", "opos", "text", {{"data", std::string("one")}}));
        other.Send('w');
        // Waiting for the answer makes sure that the child's record is in the file before the
        // checks below read it.
        ASSERT_EQ(other.Receive("the other process's record"), 'd');
        {
            SpoolBatch inner;
            ASSERT_TRUE(AppendSpool("b", "opos", "text", {{"data", std::string("b1")}}));
            ASSERT_TRUE(AppendSpool("a", {{"device", "disable", {{"data", std::string("two")}}},
                                          {"device", "close", {{"data", std::string("three")}}}}));
        }
        EXPECT_EQ(data("a"), (std::vector<std::string>{"1 before", "2 other"})) << "the inner batch joined the outer";
        EXPECT_TRUE(data("b").empty());
        // This thread has no batch of its own, so its record is written at once, ahead of the ones
        // the main thread holds back.
        std::thread([] { ASSERT_TRUE(AppendSpool("a", "opos", "text", {{"data", std::string("thread")}})); }).join();
    }
    // Held records get their numbers when they are written: "one" was appended before "other" and
    // "thread" but becomes number 4.
    EXPECT_EQ(data("a"), (std::vector<std::string>{"1 before", "2 other", "3 thread", "4 one", "5 two", "6 three"}));
    EXPECT_EQ(data("b"), (std::vector<std::string>{"1 b1"}));
    other.Send('e');
    EXPECT_EQ(other.Join(), 0);
}

TEST_F(SpoolTest, PaperTextRemovesEscapesAndShowsCuts) {
    AppendSpool("p", "opos", "text", {{"data", std::string("\x1b|bC\x1b|2uCBold\x1b|N\r\nLine\x1b|75fPAfter\r\n")}});
    AppendSpool("p", "opos", "cut", {{"percentage", std::int64_t{100}}});
    // The feed-and-cut escape gives a cut line just as a cut record does. It first ends the
    // unfinished "Line"; after "After\r\n" the line is already ended and no blank one is added.
    EXPECT_EQ(PaperText("p"), std::string("Bold\nLine\n") + kCutLine + "\nAfter\n" + kCutLine + "\n");
}

} // namespace
} // namespace vx::opos
