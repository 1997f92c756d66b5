// vxdnaTest.cpp - the compiler of "system.dna" run as a program: the file it
// writes read back byte by byte, its mode, and the listings it refuses.
#include "utility/testing/ConfigurationTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vx::utility {
namespace {

using testing::RunVxdna;

// Runs the listing compiler on small texts and checks its exit code, its error text and the file
// it leaves. One test recomputes the layout by hand, from header to sorted index to two equal
// value halves, and compares it with the bytes on disk. The others check the file mode and that a
// refused listing leaves no output. All of them write to one path under the fixture's root.
class vxdnaTest : public testing::ConfigurationTest {
protected:
    std::filesystem::path Output() const { return root() / "out.dna"; }

};

TEST_F(vxdnaTest, WritesHeaderSortedRecordsAndBothValueHalves) {
    const std::string listing =
        "# a comment, then a blank line\n"
        "\n"
        "b.key string = hello\r\n"
        "a.num unsigned hits 7 = 0x01020304\n"
        "a.num permanent = 9\n"
        "c.byte byte length 2 = 5\n"
        "d.l lstring length 6 = abc\n"
        "Zeta signed = -2\n"
        "\xE9t\xE9 link = b.key\n";
    // The ID and date are passed explicitly because the date otherwise comes from the clock, which
    // would make the header bytes unpredictable.
    const auto result = RunVxdna(listing, Output(), root(), {"--id", "TESTDNA", "--date", "2026-12-16 08:00:00"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string file = FileBytes(Output());

    // Records sorted as unsigned bytes: capitals first, 0xE9 after the small letters.
    const char* names[] = {"Zeta", "a.num", "b.key", "c.byte", "d.l", "\xE9t\xE9"};
    const unsigned char types[] = {2, 3, 0, 4, 1, 7};
    // Stored field lengths, not text lengths: "hello" takes 6 with its NUL, and "abc" takes 4 with
    // its count byte, padded to 6 by its length option.
    const unsigned lengths[] = {4, 4, 6, 2, 6, 6};
    // Explicit sizes keep the embedded NULs. -2 is 0xFFFFFFFE, low byte first. The "\x03" literal
    // stands apart because a, b and c would otherwise be read as more hex digits.
    const std::string values[] = {std::string("\xFE\xFF\xFF\xFF", 4), std::string("\x04\x03\x02\x01", 4),
                                  std::string("hello\0", 6),          std::string("\x05\0", 2),
                                  std::string("\x03" "abc\0\0", 6),   std::string("b.key\0", 6)};
    const std::size_t count = std::size(names);
    // With 6 records this is 52 + 582 = 634; each half is 28 bytes, so the file has 690.
    const std::size_t valueStart = 52 + 97 * count;
    const std::size_t half = 4 + 4 + 6 + 2 + 6 + 6;

    // Must stop the test on a mismatch, since substr throws when a later offset lies past the end.
    ASSERT_EQ(file.size(), valueStart + 2 * half);
    EXPECT_EQ(file.substr(0, 7), std::string(7, '\0'));
    EXPECT_EQ(file.substr(7, 9), std::string("TESTDNA\0\0", 9));
    EXPECT_EQ(file.substr(16, 20), std::string("2026-12-16 08:00:00\0", 20));
    EXPECT_EQ(U32(file, 36), valueStart);
    EXPECT_EQ(U32(file, 40), 2 * half);
    EXPECT_EQ(U32(file, 44), 52u);
    EXPECT_EQ(U32(file, 48), 97 * count);

    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        const std::string record = file.substr(52 + 97 * i, 97);
        std::string name(names[i]);
        EXPECT_EQ(record.substr(0, 80), name + std::string(80 - name.size(), '\0'));
        EXPECT_EQ(static_cast<unsigned char>(record[80]), types[i]);
        EXPECT_EQ(static_cast<unsigned char>(record[81]) | static_cast<unsigned char>(record[82]) << 8,
                  static_cast<int>(lengths[i]));
        // Offsets count from the start of the value area, so the same one serves both halves.
        EXPECT_EQ(U32(record, 83), offset);
        EXPECT_EQ(record.substr(87, 6), std::string(6, '\0'));
        EXPECT_EQ(U32(record, 93), name == "a.num" ? 7u : 0u);
        EXPECT_EQ(file.substr(valueStart + offset, lengths[i]), values[i]);
        // Only a.num has a permanent line; the other records repeat their first value in the
        // second half.
        const std::string permanent = name == "a.num" ? std::string("\x09\0\0\0", 4) : values[i];
        EXPECT_EQ(file.substr(valueStart + half + offset, lengths[i]), permanent);
        offset += lengths[i];
    }
}

TEST_F(vxdnaTest, CompiledFileIsTheOwnersAloneEvenWhenItExisted) {
    { std::ofstream(Output()) << "old"; }
    // The mode given to open applies only to a newly created file, so this wider mode survives
    // unless the program changes it itself.
    std::filesystem::permissions(Output(), std::filesystem::perms(0644));
    const auto result = RunVxdna("log_encrypt.key string = secret\n", Output(), root());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    struct stat st {};
    ASSERT_EQ(::stat(Output().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(vxdnaTest, RefusesBadListingsNamingTheLineAndWritesNothing) {
    struct Row {
        const char* id;
        std::string listing;
        std::vector<std::string> options;
        std::string message;
    };
    // Keys are case-sensitive, so in "twice" only the third line is a duplicate. "abc" needs 4
    // bytes with its NUL, and length 2 would cut a letter. The long ID is refused before the
    // listing is read, so its message has no line number.
    const Row rows[] = {
        {"no-equals", "a string hello\n", {}, "line 1: expected \"KEY TYPE ... = VALUE\""},
        {"no-type", "a = x\n", {}, "line 1: expected a key and a type"},
        {"unknown-type", "a text = x\n", {}, "line 1: bad type \"text\""},
        {"unknown-option", "a string size 4 = x\n", {}, "line 1: unknown option \"size\""},
        {"twice", "a byte = 1\nA byte = 1\na byte = 2\n", {}, "line 3: key \"a\" is listed twice"},
        {"long-key", std::string(80, 'k') + " byte = 1\n", {}, "line 1: key \"" + std::string(80, 'k') + "\" is longer"},
        {"text-too-long", "a string length 2 = abc\n", {}, "line 1: the value does not fit in length 2"},
        {"byte-range", "a byte = 256\n", {}, "line 1: byte \"256\" is out of range"},
        {"signed-range", "a signed = 2147483648\n", {}, "line 1: signed number \"2147483648\" is out of range"},
        {"bad-number", "a unsigned = 12x\n", {}, "line 1: bad number \"12x\""},
        {"lstring-255", "a lstring = " + std::string(256, 'x') + "\n", {}, "at most 255 characters"},
        {"orphan-permanent", "a permanent = 1\n", {}, "line 1: permanent value of \"a\", which is not listed"},
        {"long-id", "a byte = 1\n", {"--id", "NINECHARS"}, "is longer than 8 characters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto result = RunVxdna(row.listing, Output(), root(), row.options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(Output()));
        // Expectations don't stop the loop, so a file left by a failing row would otherwise fail
        // the next rows too.
        std::filesystem::remove(Output());
    }
}

} // namespace
} // namespace vx::utility
