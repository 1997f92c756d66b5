// LookupAccessorsTest.cpp - the typed getters and setters as the libraries
// call them: their results, their defaults and the one log line each failure
// writes, the string limits and the resolved references.
#include "utility/LookupAccessors.h"

#include "utility/Lookup.h"
#include "utility/testing/ConfigurationTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vx::utility {
namespace {

// Runs the typed getters and setters against a small compiled configuration and compares both what
// they answer and what they log. Most tests are tables: a row holds a deferred call, its result as
// text and the log line expected, and Check runs the rows in order. SetUp compiles and opens the
// configuration anew for each test, but the rows of one table share it, so a value set by one row
// is what later rows read. Tests that depend on pointers, raw bytes or a closed configuration call
// the accessors directly.
class LookupAccessorsTest : public testing::ConfigurationTest {
protected:
    void SetUp() override {
        ConfigurationTest::SetUp();
        // The keys sit on both sides of a limit. A string's length counts its terminator, so "str"
        // holds nine characters; "t9" resolves to nine and fits its 10, "t10" resolves to ten and
        // does not. The keys of length 2 have the right type but the wrong size. "lbig" stores
        // five characters but resolves to six, which with count byte and terminator need 8 bytes
        // where 6 are declared.
        Compile("MAX_INDEX_DEPTH unsigned = 1\n"
                "u unsigned = 7\n"
                "u2 unsigned length 2 = 1\n"
                "s signed = -5\n"
                "b byte = 200\n"
                "b2 byte length 2 = 1\n"
                "c clock = 1000\n"
                "str string length 10 = hello\n"
                "lstr lstring length 8 = abc\n"
                "lempty lstring length 4 = \n"
                "lbig lstring length 6 = \\[k\\]\n"
                "k string = abcdef\n"
                "six string = abcdef\n"
                "t9 string length 10 = \\[k\\]123\n"
                "t10 string length 10 = \\[k\\]1234\n"
                "s495 string = " + std::string(495, 'x') + "\n"
                "s496 string = " + std::string(496, 'x') + "\n"
                "s200 string = " + std::string(200, 'y') + "\n"
                "twice string length 400 = \\[s200\\]\\[s200\\]\n"
                "to.byte string = <\\[b\\]>\n"
                "to.missing string = <\\[missing\\]>\n"
                "unclosed string = <\\[six>\n"
                "long.ref string length 40 = x\\[tiny\\]y\n"
                "tiny string = ab\n"
                "async.default.ownership byte = 3\n");
        ASSERT_EQ(Open(), NO_ERROR);
        // Drops whatever compiling and opening reported, so that the tests count only lines of
        // their own calls.
        ForgetReports();
    }

    struct Row {
        const char* id;
        // Deferred, so that the call happens inside Check after the old reports are dropped; it
        // answers text so that numbers and strings fit one table.
        std::function<std::string()> call;
        std::string result;
        std::string line; // the one class-0 line expected, or none when empty
        // Compared only when a line is expected. Absent keys and wrong types mostly carry this
        // default; rows with another code name it.
        APIRET code = LOOKUP_NOT_FOUND;
    };

    // Runs each row on an emptied report list, so the lines found belong to that row. A row
    // without an expected line must log nothing at all.
    static void Check(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.id);
            ForgetReports();
            EXPECT_EQ(row.call(), row.result);
            const auto lines = KeptLogLines();
            if (row.line.empty()) {
                // The streamed front() is evaluated only when the check fails, and then the list
                // has at least one line.
                EXPECT_TRUE(lines.empty()) << lines.front().text;
                continue;
            }
            // A wrong count leaves Check at once, since indexing an empty list would be undefined;
            // the remaining rows are then not run.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].logClass, 0);
            EXPECT_EQ(lines[0].function, "");
            EXPECT_NE(lines[0].source.find("LookupAccessors"), std::string::npos);
            EXPECT_EQ(lines[0].text, row.line);
            EXPECT_EQ(lines[0].code, row.code);
        }
    }
};

// T is deduced from the accessor, so one helper serves all the number types. std::to_string
// promotes a byte to an integer, which gives "200" and not a character. The key is kept as a
// pointer, so it must outlive the row, as a literal does.
template <typename T>
std::function<std::string()> Number(T (*accessor)(const char*), const char* key) {
    return [=] { return std::to_string(accessor(key)); };
}

// The setter's answer, "/", then what the getter reads after it.
std::function<std::string()> SetThenGet(std::function<std::string()> set, std::function<std::string()> get) {
    return [=] {
        // A statement of its own fixes the order: in set() + "/" + get() the getter might run
        // first. It also keeps the old value as a copy before the getter is called.
        const std::string before = set();
        return before + "/" + get();
    };
}

// An absent key and a key of the wrong type or size both answer 0, but with different lines: "u2"
// is unsigned, yet its length of 2 gets the wrong-type line. The tagged forms join tag and name
// with a dot, so "async.default" and "ownership" read async.default.ownership. The presence checks
// log nothing, even for an absent key.
TEST_F(LookupAccessorsTest, NumberGettersCheckNameTypeAndLength) {
    Check({
        {"unsigned", Number(lookup_get_unsigned, "u"), "7", ""},
        {"unsigned-absent", Number(lookup_get_unsigned, "absent"), "0",
         "could not find lookup unsigned field absent, default is 0"},
        {"unsigned-of-signed", Number(lookup_get_unsigned, "s"), "0",
         "lookup field s is not defined as an unsigned numeric, default is 0"},
        {"unsigned-length-2", Number(lookup_get_unsigned, "u2"), "0",
         "lookup field u2 is not defined as an unsigned numeric, default is 0"},
        {"signed", Number(lookup_get_signed, "s"), "-5", ""},
        {"signed-absent", Number(lookup_get_signed, "absent"), "0",
         "could not find lookup signed field absent, default is 0"},
        {"signed-of-unsigned", Number(lookup_get_signed, "u"), "0",
         "lookup field u is not defined as a signed numeric, default is 0"},
        {"byte", Number(lookup_get_byte, "b"), "200", ""},
        {"byte-absent", Number(lookup_get_byte, "absent"), "0", "could not find lookup byte field absent, default is 0"},
        {"byte-length-2", Number(lookup_get_byte, "b2"), "0", "lookup field b2 is not defined as a byte, default is 0"},
        {"clock", Number(lookup_get_clock, "c"), "1000", ""},
        {"clock-absent", Number(lookup_get_clock, "absent"), "0",
         "could not find lookup clock field absent, default is 0L"},
        {"clock-of-byte", Number(lookup_get_clock, "b"), "0", "lookup field b is not defined as a clock, default is 0"},
        {"tagged-byte", [] { return std::to_string(lookup_tagged_get_byte("async.default", "ownership")); }, "3", ""},
        {"tagged-absent", [] { return std::to_string(lookup_tagged_get_byte("async.default", "baud")); }, "0",
         "could not find lookup byte field async.default.baud, default is 0"},
        {"tagged-unsigned", [] { return std::to_string(lookup_tagged_get_unsigned("u", "x")); }, "0",
         "could not find lookup unsigned field u.x, default is 0"},
        {"present", [] { return std::to_string(is_lookup_field_present("u")); }, "1", ""},
        {"absent-not-present", [] { return std::to_string(is_lookup_field_present("absent")); }, "0", ""},
        {"tagged-present", [] { return std::to_string(is_tagged_lookup_field_present("async.default", "ownership")); },
         "1", ""},
    });
}

// The order of the rows matters. "str" goes from "hello" to "123456789", the nine characters that
// fit its length of 10. The next row offers ten: the setter answers an empty text and logs the
// refusal, and the getter still reads "123456789", so a refused value is not stored in part. The
// value -70000 does not fit in 16 bits, so it shows that the whole number is kept.
TEST_F(LookupAccessorsTest, SettersAnswerThePreviousValueAndKeepTheGettersRules) {
    Check({
        {"unsigned", SetThenGet([] { return std::to_string(lookup_set_unsigned("u", 9)); },
                    [] { return std::to_string(lookup_get_unsigned("u")); }),
         "7/9", ""},
        {"unsigned-absent", [] { return std::to_string(lookup_set_unsigned("absent", 9)); }, "0",
         "could not find lookup unsigned field absent, default is 0"},
        {"signed-of-unsigned", [] { return std::to_string(lookup_set_signed("u", 1)); }, "0",
         "lookup field u is not defined as a signed numeric, default is 0"},
        {"signed", SetThenGet([] { return std::to_string(lookup_set_signed("s", -70000)); },
                    [] { return std::to_string(lookup_get_signed("s")); }),
         "-5/-70000", ""},
        {"byte", SetThenGet([] { return std::to_string(lookup_set_byte("b", 1)); },
                    [] { return std::to_string(lookup_get_byte("b")); }),
         "200/1", ""},
        {"byte-length-2", [] { return std::to_string(lookup_set_byte("b2", 1)); }, "0",
         "lookup field b2 is not defined as a byte, default is 0"},
        {"clock-absent", [] { return std::to_string(lookup_set_clock("absent", 1)); }, "0",
         "could not find lookup clock field absent, default is NULL"},
        {"clock", SetThenGet([] { return std::to_string(lookup_set_clock("c", 5)); },
                    [] { return std::to_string(lookup_get_clock("c")); }),
         "1000/5", ""},
        {"tagged-byte",
         SetThenGet([] { return std::to_string(lookup_tagged_set_byte("async.default", "ownership", 4)); },
                    [] { return std::to_string(lookup_get_byte("async.default.ownership")); }),
         "3/4", ""},
        {"string-length-minus-1",
         SetThenGet([] { return std::string(lookup_set_string("str", "123456789")); },
                    [] { return lookup_get_string("str"); }),
         "hello/123456789", ""},
        {"string-one-more", SetThenGet([] { return std::string(lookup_set_string("str", "1234567890")); },
                    [] { return lookup_get_string("str"); }),
         "/123456789", "lookup field str is not large enough to receive new value"},
        {"string-absent", [] { return std::string(lookup_set_string("absent", "x")); }, "",
         "could not find lookup string field absent, default is NULL"},
        {"string-of-byte", [] { return std::string(lookup_set_string("b", "x")); }, "",
         "lookup field b is not defined as a string, default is NULL"},
        {"tagged-string", [] { return std::string(lookup_tagged_set_string("lstr", "x", "y")); }, "",
         "could not find lookup string field lstr.x, default is NULL"},
    });
}

// Two kinds of failure are told apart. When a reference cannot be resolved, the line carries the
// lookup's code: a missing key, a key that is not a string, or a missing closing mark. When the
// text resolves but does not fit its own field, the code is NO_ERROR. A failing nested reference
// still gives one line, and it names the outer key.
TEST_F(LookupAccessorsTest, StringGettersResolveReferencesWithinTheirLimits) {
    // 495 characters is the longest stored text that passes; 496 fails with LOOKUP_VALUE_EXCEEDED
    // although it holds no reference. "twice" would come to 2 x 200 = 400 characters, below that
    // limit, and fails with the same code.
    const std::string x495(495, 'x');
    const std::string error = "error resolving concatenated string field ";
    Check({
        {"string", [] { return std::string(lookup_get_string("str")); }, "hello", ""},
        {"absent", [] { return std::string(lookup_get_string("absent")); }, "",
         "could not find lookup string field absent, default is empty", NO_ERROR},
        {"of-byte", [] { return std::string(lookup_get_string("b")); }, "",
         "lookup field b is not defined as a string, default is empty"},
        {"resolved-9-in-10", [] { return std::string(lookup_get_string("t9")); }, "abcdef123", ""},
        {"resolved-10-in-10", [] { return std::string(lookup_get_string("t10")); }, "",
         "concatenated string too large for field t10", NO_ERROR},
        {"to-byte", [] { return std::string(lookup_get_string("to.byte")); }, "", error + "to.byte, default is empty",
         LOOKUP_SYNTAX_ERROR},
        {"to-missing", [] { return std::string(lookup_get_string("to.missing")); }, "",
         error + "to.missing, default is empty", LOOKUP_NOT_FOUND},
        {"unclosed", [] { return std::string(lookup_get_string("unclosed")); }, "", error + "unclosed, default is empty",
         LOOKUP_SYNTAX_ERROR},
        {"stored-495", [] { return std::string(lookup_get_string("s495")); }, x495, ""},
        {"stored-496", [] { return std::string(lookup_get_string("s496")); }, "", error + "s496, default is empty",
         LOOKUP_VALUE_EXCEEDED},
        {"substitution-past-255", [] { return std::string(lookup_get_string("twice")); }, "",
         error + "twice, default is empty", LOOKUP_VALUE_EXCEEDED},
        {"tagged", [] { return std::string(lookup_tagged_get_string("long", "ref")); }, "xaby", ""},
        {"lstring", [] { return std::string(lookup_get_lstring("lstr")); }, "\x03" "abc", ""},
        {"lstring-absent", [] { return std::string(lookup_get_lstring("absent")); }, "",
         "could not find lookup lstring field absent, default is empty"},
        {"lstring-of-string", [] { return std::string(lookup_get_lstring("str")); }, "",
         "lookup field str is not defined as an lstring, default is empty"},
        {"lstring-too-large", [] { return std::string(lookup_get_lstring("lbig")); }, "",
         "concatenated lstring too large for field lbig or exceeds 255 characters in length", NO_ERROR},
    });
}

TEST_F(LookupAccessorsTest, EmptyLStringIsACountOfZeroAndANul) {
    const char* text = lookup_get_lstring("lempty");
    // Both bytes are checked before the next get, because the cache has one entry and a later call
    // may reuse the storage behind the pointer.
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[1], '\0');
    const char* counted = lookup_get_lstring("lstr");
    // The length of 5 takes in the count, three letters and the closing NUL, which a plain C
    // string comparison would not check. The literal is split because a, b and c are hexadecimal
    // digits and would otherwise be read as part of \x03.
    EXPECT_EQ(std::string(counted, 5), std::string("\x03" "abc\0", 5));
}

// With one cache entry the nested get of a reference takes the entry that
// held the string, whose buffer then is the short one of the referenced key;
// the resolved text used to be copied into it past its end.
TEST_F(LookupAccessorsTest, ResolvedTextFitsTheCacheEntryAReferenceReused) {
    // The result is x, then the two letters of "tiny", then y: five bytes with the terminator,
    // against three for "ab".
    const char* text = lookup_get_string("long.ref");
    EXPECT_STREQ(text, "xaby");
    // Reading the referenced key afterwards shows that the resolved text did not replace its
    // value.
    EXPECT_STREQ(lookup_get_string("tiny"), "ab");
}

TEST_F(LookupAccessorsTest, FailingGettersShareOneEmptyText) {
    const char* one = lookup_get_string("absent");
    // EXPECT_EQ on two char pointers compares addresses, so this demands the same storage and not
    // merely equal text. One zero byte serves both kinds: it ends a string and is a count of 0 for
    // an lstring. As the text is shared, a caller that wrote into it would change what later
    // failures answer.
    EXPECT_EQ(lookup_get_lstring("absent"), one);
    EXPECT_EQ(lookup_get_string("t10"), one);
    EXPECT_STREQ(one, "");
}

TEST_F(LookupAccessorsTest, GettersBeforeOpeningLogNotFound) {
    // Both keys are in the compiled file, so the not-found lines come from the configuration being
    // closed. Reports are dropped after the closing, so that anything it logs is not counted.
    CloseConfiguration();
    ForgetReports();
    EXPECT_EQ(lookup_get_unsigned("u"), 0u);
    EXPECT_STREQ(lookup_get_string("str"), "");
    const auto lines = KeptLogLines();
    // Check is not used here, so the lines of both calls pile up in the order of the calls.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "could not find lookup unsigned field u, default is 0");
    EXPECT_EQ(lines[1].text, "could not find lookup string field str, default is empty");
}

} // namespace
} // namespace vx::utility
