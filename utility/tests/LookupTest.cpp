// LookupTest.cpp - the lookup engine over a compiled "system.dna" in the
// root's current directory: opening, the two value halves, the search over
// indexes of every size, hit counts, the cache, links and references, and a
// value shared with a second process.
#include "utility/Lookup.h"
#include "utility/LookupAccessors.h"

#include "utility/testing/ConfigurationTest.h"

#include "platform/files/CRuntime.h"
#include "platform/files/WindowsPath.h"
#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vx::utility {
namespace {

using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

// Decodes system.dna straight from its bytes, so a test can compare what the lookup calls return
// with what they really left in the file. All reads go through FileBytes, which loads the file
// again each time.
class LookupTest : public testing::ConfigurationTest {
protected:
    static std::string FileBytes() { return ConfigurationTest::FileBytes(CompiledFile()); }
    // The record of `name` as the file holds it now.
    static std::string Record(const std::string& name) {
        const std::string file = FileBytes();
        // The header holds the start of the index at 44 and its size in bytes at 48; records are
        // 97 bytes apart. A file with three records therefore has 291 at 48, and the loop visits
        // three offsets. The names are zero-terminated, which is what lets strcmp work in place.
        for (std::uint32_t at = U32(file, 44); at < U32(file, 44) + U32(file, 48); at += 97) {
            if (std::strcmp(file.c_str() + at, name.c_str()) == 0) return file.substr(at, 97);
        }
        // ADD_FAILURE marks the test failed but does not stop it. The zeroed record returned next
        // keeps the callers in range: Hits then reads 0 and Half cuts out an empty string.
        ADD_FAILURE() << "no record " << name;
        return std::string(97, '\0');
    }
    static std::uint32_t Hits(const std::string& name) { return U32(Record(name), 93); }
    // The value bytes of `name` in the volatile (0) or permanent (1) half.
    static std::string Half(const std::string& name, int half) {
        const std::string file = FileBytes();
        const std::string record = Record(name);
        // The length is two bytes, low byte first. The casts stop a byte of 0x80 or more from
        // being sign-extended and spoiling the upper bits.
        const std::uint32_t length = static_cast<unsigned char>(record[81]) | static_cast<unsigned char>(record[82]) << 8;
        // The size at 40 covers both halves, hence the division by two. With values starting at
        // 343 and halves of 3008 bytes, a record at value offset 4 lies at 347 in the volatile
        // half and at 343 + 3008 + 4 = 3355 in the permanent one.
        return file.substr(U32(file, 36) + half * (U32(file, 40) / 2) + U32(record, 83), length);
    }

    struct Got {
        APIRET rc;
        unsigned char type;
        USHORT length;
        std::string name;
        std::string value;
    };
    static Got Get(const char* key) {
        unsigned char type = 0;
        USHORT length = 0;
        char* value = nullptr;
        // The name starts as "unset" so that a test expecting an empty name proves that the call
        // wrote one.
        char name[80] = "unset";
        ULONG field89 = 0;
        const APIRET rc = lookup_get_field(key, &type, &length, &value, name, &field89);
        // The string is built from the returned length, not up to the first zero, so the padding
        // of a fixed-length field is kept for comparison. A null value pointer becomes an empty
        // string.
        return {rc, type, length, name, value ? std::string(value, length) : std::string()};
    }
};

TEST_F(LookupTest, BannerCarriesIdDateAndSize) {
    Compile("MAX_INDEX_DEPTH unsigned = 4\nbig string length 3000 = x\nsmall unsigned = 1\n");
    ASSERT_EQ(Open(), NO_ERROR);
    // Three records, the volatile half at 52 + 3 x 97 = 343, halves of 3008
    // bytes: (3 x 97 + 2 x (343 + 3008) - 52) / 1024 = 6.
    EXPECT_EQ(banner_, "[ DNA ID: TESTDNA ] [ COMPILED DATE: 2026-12-16 08:00:00 ] [ DNA SIZE: 6KB ]");
    // Opened once per process: a second call answers at once.
    EXPECT_EQ(Open(), NO_ERROR);
    // The second call prints nothing, so no banner is caught.
    EXPECT_EQ(banner_, "");
}

TEST_F(LookupTest, MissingFileFailsOpeningAndLeavesLookupsUninitialised) {
    // Nothing has been opened in this process yet, and a get must say so rather than search.
    EXPECT_EQ(Get("any").rc, LOOKUP_UNINITIALISED);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Open(), LOOKUP_SUBSYSTEM_FAILURE);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cannot open file .\\system.dna\n");
    EXPECT_EQ(Get("any").rc, LOOKUP_UNINITIALISED);
    EXPECT_EQ(lookup_hits(".\\hits.txt"), LOOKUP_UNINITIALISED);
    // The file is looked for in the current directory, not in a folder of the caller's.
    ASSERT_EQ(files::mkdir("C:\\POS"), 0);
    const auto where = files::MapPath("C:\\POS\\system.dna").host;
    ASSERT_EQ(testing::RunVxdna("k byte = 1\n", where, root()).exitCode, 0);
    ::testing::internal::CaptureStdout();
    // The file now exists in C:\POS, but the current directory has not changed, so opening still
    // fails. The same call succeeds after the move below, which also shows that a failed opening
    // is not remembered and may be tried again.
    EXPECT_EQ(Open(), LOOKUP_SUBSYSTEM_FAILURE);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(files::SetCurrentDirectory("C:\\POS"));
    EXPECT_EQ(Open(), NO_ERROR);
    EXPECT_EQ(lookup_get_byte("k"), 1);
}

TEST_F(LookupTest, DamagedFileFailsOpeningWithItsMessage) {
    // The bytes left at zero give an index of size 0, so the value area is the only part of this
    // header that asks for data beyond the 52 bytes.
    std::string header(52, '\0');
    header[36] = 52;       // the value area starts after the header...
    header[41] = 0x10;     // ...and claims 4096 bytes the file does not hold
    struct Row {
        const char* id;
        std::string bytes;
        int first;
        const char* message;
    };
    const Row rows[] = {
        {"short-header", std::string(10, '\0'), 1, "could not read header from file\n"},
        {"values-missing", header, 1, "could not read permanent values from file\n"},
    };
    // Each row replaces the whole file. The stream lives only inside its own braces, so the bytes
    // are written and the file is closed before Open reads it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        { std::ofstream(CompiledFile(), std::ios::binary | std::ios::trunc) << row.bytes; }
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(Open(row.first != 0), LOOKUP_SUBSYSTEM_FAILURE);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.message);
        EXPECT_EQ(Get("any").rc, LOOKUP_UNINITIALISED);
    }
    // Not the first process: nothing is copied, and the header alone opens.
    EXPECT_EQ(Open(false), NO_ERROR);
}

// Every record is found by its exact name, the first and the last included,
// whatever the size of the index.
TEST_F(LookupTest, EveryKeyIsFoundInIndexesOfEverySize) {
    // The sizes take in a single record, odd and even counts, and larger indexes, so a search that
    // loses its first or last record at some size is caught.
    for (const int count : {1, 2, 3, 4, 5, 8, 37, 100}) {
        SCOPED_TRACE(count);
        std::string listing;
        // Counting from 1000 keeps every number at four digits, so text order and numeric order
        // agree. The value is the position, so reaching the wrong record shows up as a wrong
        // number.
        for (int i = 0; i < count; ++i) listing += "key" + std::to_string(1000 + i) + " unsigned = " + std::to_string(i) + "\n";
        // Opening happens once per process. Without closing first, the next Open would answer at
        // once and the new listing would not be used.
        CloseConfiguration();
        Compile(listing);
        ForgetReports();
        ASSERT_EQ(Open(), NO_ERROR);
        for (int i = 0; i < count; ++i) {
            const std::string key = "key" + std::to_string(1000 + i);
            SCOPED_TRACE(key);
            EXPECT_EQ(is_lookup_field_present(key.c_str()), 1);
            EXPECT_EQ(lookup_get_unsigned(key.c_str()), static_cast<ULONG>(i));
        }
        // Keys before the first, between two and after the last are absent.
        for (const char* absent : {"a", "key1000x", "zz"}) {
            SCOPED_TRACE(absent);
            // A get of an absent key still returns NO_ERROR and hands back the record where the
            // search stopped. Callers have to compare the returned name with the key, or use
            // is_lookup_field_present, before they trust the value.
            const Got got = Get(absent);
            EXPECT_EQ(got.rc, NO_ERROR);
            EXPECT_NE(got.name, absent);
            // rfind with position 0 can only match at the start, so this is a prefix test. With
            // one record, all three absent keys end at key1000.
            EXPECT_EQ(got.name.rfind("key", 0), 0u) << "a neighbouring record is reached";
            EXPECT_EQ(is_lookup_field_present(absent), 0);
        }
    }
}

TEST_F(LookupTest, EmptyIndexReachesNoRecord) {
    Compile("");
    ASSERT_EQ(Open(), NO_ERROR);
    const Got got = Get("anything");
    EXPECT_EQ(got.rc, NO_ERROR);
    // With no record to stop at, the call still succeeds and reports type 9 with an empty name.
    // The return code alone therefore does not tell an empty index from a match.
    EXPECT_EQ(got.type, 9);
    EXPECT_EQ(got.name, "");
    EXPECT_EQ(is_lookup_field_present("anything"), 0);
}

TEST_F(LookupTest, SearchIsExactButTheCacheAndCallersIgnoreCase) {
    Compile("MAX_INDEX_DEPTH unsigned = 4\nAlpha byte = 1\nbeta byte = 2\ngamma byte = 3\nzeta byte = 4\n");
    ASSERT_EQ(Open(), NO_ERROR);
    // Not in the cache yet: the exact search misses "GAMMA" and stops elsewhere.
    EXPECT_EQ(is_lookup_field_present("GAMMA"), 0);
    // This exact match is what puts "gamma" in the cache; the two checks after it depend on this
    // step coming first.
    EXPECT_EQ(lookup_get_byte("gamma"), 3);
    // Now cached: any letter case finds it.
    EXPECT_EQ(is_lookup_field_present("GAMMA"), 1);
    EXPECT_EQ(lookup_get_byte("GaMmA"), 3);
}

TEST_F(LookupTest, HitCountsGrowOnExactMatchesWrapPastTheLimitAndStayOnCacheMatches) {
    // With a depth of 1 a repeated get of "counted" is still counted each time, which the wrap
    // needs. The start value is one below the limit: the first get gives 4294967290 and the next
    // one goes to 0.
    Compile("MAX_INDEX_DEPTH unsigned = 1\ncounted unsigned hits 4294967289 = 5\nother byte = 1\n");
    ASSERT_EQ(Open(), NO_ERROR);
    EXPECT_EQ(Hits("MAX_INDEX_DEPTH"), 1u) << "read once at opening";
    EXPECT_EQ(lookup_get_unsigned("counted"), 5u);
    EXPECT_EQ(Hits("counted"), 4294967290u);
    EXPECT_EQ(lookup_get_unsigned("counted"), 5u);
    EXPECT_EQ(Hits("counted"), 0u);
    EXPECT_EQ(Get("absent").rc, NO_ERROR);
    EXPECT_EQ(Hits("other"), 0u) << "a search that stops at a record without matching it counts nothing";

    CloseConfiguration();
    // With a depth of 4 the first get goes to the index and raises 10 to 11. The repeats, in
    // either letter case, are answered from the cache and leave the count at 11.
    Compile("MAX_INDEX_DEPTH unsigned = 4\ncounted unsigned hits 10 = 5\n");
    ASSERT_EQ(Open(), NO_ERROR);
    EXPECT_EQ(lookup_get_unsigned("counted"), 5u);
    EXPECT_EQ(Hits("counted"), 11u);
    EXPECT_EQ(lookup_get_unsigned("counted"), 5u);
    EXPECT_EQ(lookup_get_unsigned("COUNTED"), 5u);
    EXPECT_EQ(Hits("counted"), 11u) << "cache matches";
}

TEST_F(LookupTest, HitsFileListsEveryRecordWithItsCount) {
    Compile("MAX_INDEX_DEPTH unsigned = 1\nb byte hits 4294967290 = 1\na byte hits 3 = 1\n");
    ASSERT_EQ(Open(), NO_ERROR);
    lookup_get_byte("a");
    ASSERT_EQ(lookup_hits(".\\hits.txt"), NO_ERROR);
    std::ifstream in(files::MapPath("C:\\hits.txt").host, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Lines follow the index, sorted by byte value, so capitals come before small letters and "a"
    // before "b" despite the order of the listing. MAX_INDEX_DEPTH has the 1 from opening and "a"
    // went from 3 to 4. Counts are printed as signed numbers: 4294967290 - 4294967296 = -6.
    EXPECT_EQ(text, "MAX_INDEX_DEPTH,1\r\na,4\r\nb,-6\r\n");
    EXPECT_EQ(lookup_hits("C:\\no such folder\\hits.txt"), LOOKUP_SUBSYSTEM_FAILURE);
}

TEST_F(LookupTest, LinksYieldTheFinalRecordInTheCacheToo) {
    // Depth 1 and depth 4 run the same checks, and the second round repeats the get once the first
    // has had the chance to fill the cache. A cached link must give the same final name, type and
    // length as a fresh search.
    for (const int depth : {1, 4}) {
        SCOPED_TRACE(depth);
        CloseConfiguration();
        Compile("MAX_INDEX_DEPTH unsigned = " + std::to_string(depth) +
                "\nalias link = middle\nmiddle link = target\ntarget string length 12 = final\n"
                "loop.a link = loop.b\nloop.b link = loop.a\nnowhere link = nothing\n");
        ASSERT_EQ(Open(), NO_ERROR);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const Got got = Get("alias");
            EXPECT_EQ(got.rc, NO_ERROR);
            EXPECT_EQ(got.type, 0);
            EXPECT_EQ(got.length, 12);
            EXPECT_EQ(got.name, "target");
            // The whole declared length comes back: five letters and seven zero bytes.
            EXPECT_EQ(got.value, std::string("final\0\0\0\0\0\0\0", 12));
        }
        // The two links point at each other, so following them has to end with an error instead of
        // going round without end.
        EXPECT_EQ(Get("loop.a").rc, LOOKUP_SYNTAX_ERROR);
        // A link to an absent key behaves like a get of one: whatever record is reached, its name
        // is not the one asked for.
        EXPECT_NE(Get("nowhere").name, "nothing");
        // A set through a link writes the final record.
        char name[80] = {};
        // The call takes no length, so the buffer supplies all 12 bytes of the field, 5 letters
        // and 7 zeros. The name that comes back is the record written, not the link.
        EXPECT_EQ(lookup_set_field("alias", "other\0\0\0\0\0\0\0", name, 0), NO_ERROR);
        EXPECT_STREQ(name, "target");
        EXPECT_EQ(Half("target", 0), std::string("other\0\0\0\0\0\0\0", 12));
    }
}

TEST_F(LookupTest, SetWritesTheVolatileHalfAndThePermanentOneWhenAsked) {
    Compile("one byte = 0\ntwo byte = 0\n");
    ASSERT_EQ(Open(), NO_ERROR);
    char name[80] = {};
    EXPECT_EQ(lookup_set_field("one", "\x01", name, 0), NO_ERROR);
    EXPECT_STREQ(name, "one");
    EXPECT_EQ(lookup_set_field("two", "\x02", name, 1), NO_ERROR);
    EXPECT_EQ(Half("one", 0), "\x01");
    // The string is built by count because a literal holding just a zero byte would compare as an
    // empty string.
    EXPECT_EQ(Half("one", 1), std::string(1, '\0'));
    EXPECT_EQ(Half("two", 0), "\x02");
    EXPECT_EQ(Half("two", 1), "\x02");
}

// A set of a key the file does not hold used to write the value of the
// record where the search stopped.
TEST_F(LookupTest, SetOfAbsentKeyLeavesTheNeighbouringRecordAlone) {
    Compile("a byte = 7\nc byte = 9\n");
    ASSERT_EQ(Open(), NO_ERROR);
    char name[80] = {};
    // "b" sorts between the two records, so the search stops at one of them. The last argument
    // asks for the permanent half too, which puts both halves of both neighbours at stake in the
    // checks below.
    EXPECT_EQ(lookup_set_field("b", "\x01", name, 1), LOOKUP_NOT_FOUND);
    EXPECT_EQ(Half("a", 0) + Half("c", 0), "\x07\x09");
    EXPECT_EQ(Half("a", 1) + Half("c", 1), "\x07\x09");
}

TEST_F(LookupTest, FirstInitialisationRestoresThePermanentHalf) {
    // More than one 512-byte piece of values.
    Compile("flag byte = 0\nlong string length 1500 = permanent text\nlong permanent = permanent text\n"
            "other unsigned = 5\nother permanent = 6\n");
    // "other" has different values in its two halves, 5 and 6, so reading it tells which half is
    // in effect.
    ASSERT_EQ(Open(false), NO_ERROR);
    EXPECT_EQ(lookup_get_unsigned("other"), 5u) << "not the first: the volatile half stays";
    EXPECT_EQ(lookup_set_byte("flag", 1), 0);
    // The setters return the value they replace, here the original text. They write the volatile
    // half only, as the two checks on "flag" confirm.
    EXPECT_EQ(lookup_set_string("long", "changed"), std::string("permanent text"));
    EXPECT_EQ(Half("flag", 0), "\x01");
    EXPECT_EQ(Half("flag", 1), std::string(1, '\0'));

    // Another process that is not the first keeps the changes; the next
    // first one restores the permanent values, for every process.
    struct Row {
        const char* id;
        int first;
        unsigned char flag;
        const char* text;
        ULONG other;
    };
    // The order of the rows matters. "later" has to look before "first" runs, because the restore
    // wipes out the changes it expects to see.
    for (const Row& row : {Row{"later", 0, 1, "changed", 5}, Row{"first", 1, 0, "permanent text", 6}}) {
        SCOPED_TRACE(row.id);
        ChildProcess child([row](ChildChannel&) {
            // The exit codes separate the causes when Join reports a failure: 2 means opening
            // failed, 3 means a value differed.
            if (lookup_open_configuration(row.first, nullptr) != NO_ERROR) return 2;
            const bool same = lookup_get_byte("flag") == row.flag && std::string(lookup_get_string("long")) == row.text &&
                              lookup_get_unsigned("other") == row.other;
            return same ? 0 : 3;
        });
        EXPECT_EQ(child.Join(), 0);
    }
    // This process did not open again, yet it sees what the child restored.
    EXPECT_EQ(lookup_get_byte("flag"), 0);
    EXPECT_EQ(std::string(lookup_get_string("long")), "permanent text");
    EXPECT_EQ(lookup_get_unsigned("other"), 6u);
    // The values start at 52 + 3 x 97 = 343 and each half takes 1 + 1500 + 4 = 1505 bytes. After
    // the restore the two halves must be equal byte for byte.
    EXPECT_EQ(FileBytes().substr(52 + 3 * 97, 1505), FileBytes().substr(52 + 3 * 97 + 1505, 1505));
}

TEST_F(LookupTest, ValueSetByOneProcessIsReadByAnotherAtItsNextGet) {
    Compile("MAX_INDEX_DEPTH unsigned = 4\nshared unsigned = 1\n");
    // The channel fixes the order: the child reads 1 and sends 'r', this process sets 42 and sends
    // 's', the child reads 42 and sets 43, and this process reads 43 at the end. Both open as not
    // the first, so neither restores the permanent values over the other's work.
    ChildProcess child([](ChildChannel& channel) {
        if (lookup_open_configuration(0, nullptr) != NO_ERROR) return 2;
        if (lookup_get_unsigned("shared") != 1) return 3; // cached from now on
        channel.Send('r');
        if (channel.Receive() != 's') return 4;
        // The result is taken before the set that follows, which would otherwise replace the 42
        // being looked for.
        const bool seen = lookup_get_unsigned("shared") == 42;
        if (lookup_set_unsigned("shared", 43) != 42) return 5;
        channel.Send(seen ? 'y' : 'n');
        return 0;
    });
    ASSERT_EQ(child.Receive("the second process read the value"), 'r');
    ASSERT_EQ(Open(false), NO_ERROR);
    EXPECT_EQ(lookup_get_unsigned("shared"), 1u);
    EXPECT_EQ(lookup_set_unsigned("shared", 42), 1u);
    child.Send('s');
    EXPECT_EQ(child.Receive("the second process read the new value"), 'y');
    EXPECT_EQ(child.Join(), 0);
    EXPECT_EQ(lookup_get_unsigned("shared"), 43u);
}

// The accessors copy a value while its cache entry is theirs: a thread that
// reused the entry at once used to hand another thread its number.
TEST_F(LookupTest, ThreadsShareTheCacheWithoutMixingValues) {
    // There are more keys in use than the depth of 3, so the threads keep competing for cache
    // entries.
    Compile("MAX_INDEX_DEPTH unsigned = 3\nt0 unsigned = 0\nt1 unsigned = 0\nt2 unsigned = 0\nt3 unsigned = 0\n"
            "name string length 20 = \\[t.name\\]\nt.name string = shared\n");
    ASSERT_EQ(Open(), NO_ERROR);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string key = "t" + std::to_string(t);
            for (ULONG i = 1; i <= 200; ++i) {
                // Each thread has a key of its own and counts up from 0, so the old value must be
                // i - 1 and the next read i. Any other number came from a different thread's
                // entry. Mistakes go into an atomic counter, checked after all threads have
                // joined.
                if (lookup_set_unsigned(key.c_str(), i) != i - 1) ++wrong;
                if (lookup_get_unsigned(key.c_str()) != i) ++wrong;
                if (is_lookup_field_present("name") != 1) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(lookup_get_unsigned(("t" + std::to_string(t)).c_str()), 200u);
}

TEST_F(LookupTest, ReferencesAreResolvedRecursivelyAndFailuresNamed) {
    Compile("first string = Mr \\[last\\]\nlast string = \\[title\\] Smith\ntitle lstring = Dr\n"
            "pick string = a\nkey.a string = chosen\nnum byte = 1\nempty string length 0 = \n"
            "self string = \\[self\\]\n");
    ASSERT_EQ(Open(), NO_ERROR);
    struct Row {
        const char* id;
        std::string text;
        APIRET rc;
        std::string resolved; // when rc is 0
    };
    // "value-with-reference" goes from "Mr \[last\]" to "Mr \[title\] Smith" and then "Mr Dr
    // Smith". "nested-key" resolves the inner reference first, making key.a, whose value is
    // "chosen". In "past-255" the 250 letters and the 11 of "Mr Dr Smith" make 261, over the
    // limit.
    const Row rows[] = {
        {"plain", "no references", NO_ERROR, "no references"},
        {"one", "<\\[pick\\]>", NO_ERROR, "<a>"},
        {"value-with-reference", "\\[first\\]!", NO_ERROR, "Mr Dr Smith!"},
        {"lstring", "\\[title\\]", NO_ERROR, "Dr"},
        {"nested-key", "\\[key.\\[pick\\]\\]", NO_ERROR, "chosen"},
        {"other-backslash", "a\\b\\[pick\\]", NO_ERROR, "a\\ba"},
        {"byte-key", "\\[num\\]", LOOKUP_SYNTAX_ERROR, ""},
        {"missing-key", "\\[missing\\]", LOOKUP_NOT_FOUND, ""},
        {"unclosed", "x\\[pick", LOOKUP_SYNTAX_ERROR, ""},
        {"empty-field", "\\[empty\\]", LOOKUP_SYNTAX_ERROR, ""},
        {"self-reference", "\\[self\\]", LOOKUP_SYNTAX_ERROR, ""},
        {"past-255", std::string(250, 'x') + "\\[first\\]", LOOKUP_VALUE_EXCEEDED, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::string text = row.text;
        USHORT position = 0;
        EXPECT_EQ(lookup_resolve_references(&position, text), row.rc);
        // The text is resolved in place, so it is compared only on success; after an error these
        // rows promise nothing about its content.
        if (row.rc == NO_ERROR) {
            EXPECT_EQ(text, row.resolved);
        }
    }
    // The unresolved text has 11 characters, and its closing zero makes the field 12 bytes long.
    EXPECT_EQ(Half("first", 0), std::string("Mr \\[last\\]\0", 12)) << "the file keeps the unresolved text";
}

} // namespace
} // namespace vx::utility
