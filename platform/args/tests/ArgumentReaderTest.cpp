// The command-line reader: what it takes, what it keeps, what it refuses and
// how it tells the program to end, for one reader that declares every kind of
// argument.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/args/ArgumentReader.h"

namespace vx::args {
namespace {

// What one reading kept.
struct Kept {
    std::string root;
    std::filesystem::path folder;
    std::vector<std::string> components;
    // Lies outside the range the reader allows, so it can't be mistaken for a port that was read.
    std::int32_t port = -1;
    std::string mode;
    std::string checked;
    bool once = false;
    bool embedding = false;
    std::vector<std::string> words;
};

// What Read returned, and all that it wrote to standard output and standard error meanwhile.
struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

constexpr const char* kUsage = "usage: tool [--root DIR] [--port N] [WORD...]\n";

// Declares a new reader for each call, so no state passes from one reading to the next. The reader
// stores straight into `kept`, which belongs to the caller and can be examined after the reader is
// gone.
Outcome ReadWith(const std::vector<std::string>& args, Kept& kept, bool words, bool noEmpty) {
    ArgumentReader reader("tool", kUsage, "More about the tool.\n");
    reader.Text("--root", &kept.root)
        .Text("--folder", &kept.folder)
        .List("--component", &kept.components)
        .Number("--port", 0, 65535, &kept.port)
        .Choice("--mode", {"cardauth", "cav2", "xml"}, &kept.mode)
        .Value("--checked",
               [&kept](const std::string& value) {
                   // Shows both sides of a program's own check: a reason refuses the value and
                   // leaves `checked` untouched, an empty text takes it.
                   if (value == "bad") return std::string("--checked refuses \"bad\"");
                   kept.checked = value;
                   return std::string();
               })
        .Flag("--once", &kept.once)
        .Switch("Embedding", &kept.embedding);
    // Left out on request, because a reader without Words refuses a word instead of keeping it.
    if (words) reader.Words(&kept.words);
    if (noEmpty) reader.NoEmptyValues();
    // Both captures start just before Read and end right after it, before any expectation runs, so
    // that they hold the reader's output alone and the next row can capture again.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome outcome;
    outcome.status = reader.Read(args);
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
}

// Runs a table of command lines and compares the status and both output streams. Where the values
// end up is left to KeepsWhatItRead.
TEST(ArgumentReaderTest, ReadsKeepsAndRefusesEachKindOfArgument) {
    struct Row {
        const char* id;
        std::vector<std::string> args;
        std::optional<int> status; // nothing: the program goes on
        const char* err;           // the first line of standard error ("" when none)
        bool words = true;         // the reader takes words
        // Off by default, so that "number-empty" reaches the number's own refusal; "empty-value"
        // turns it on to get the general one.
        bool noEmpty = false;
    };
    // Some rows depend on order or shape. In "help" the unknown "--bogus" goes unnoticed because
    // "--help" ends the reading first. "/some/path" is a word for its second "/", while "/Service"
    // has the shape of a switch and is therefore an unknown option. "number-huge" has more than
    // eighteen digits and is refused before any conversion, so it cannot overflow.
    const Row rows[] = {
        {"nothing", {}, std::nullopt, ""},
        {"value", {"--root", "/r"}, std::nullopt, ""},
        {"value-attached", {"--root=/r=s"}, std::nullopt, ""},
        {"value-that-looks-like-an-option", {"--root", "--once"}, std::nullopt, ""},
        {"list", {"--component", "a", "--component", "b"}, std::nullopt, ""},
        {"number", {"--port", "7104"}, std::nullopt, ""},
        {"number-bounds", {"--port", "0"}, std::nullopt, ""},
        {"flag", {"--once"}, std::nullopt, ""},
        {"switch-any-case", {"/EMBEDDING"}, std::nullopt, ""},
        {"switch-dash", {"-embedding"}, std::nullopt, ""},
        {"words", {"a", "-", "/some/path"}, std::nullopt, ""},
        {"options-ended", {"--", "--once"}, std::nullopt, ""},
        {"help", {"--root", "/r", "--help", "--bogus"}, 0, ""},
        {"help-short", {"-h"}, 0, ""},
        {"unknown", {"--bogus"}, 2, "tool: unknown option \"--bogus\""},
        {"unknown-before-a-value", {"--bogus", "x"}, 2, "tool: unknown option \"--bogus\""},
        {"unknown-attached", {"--bogus=1"}, 2, "tool: unknown option \"--bogus\""},
        {"unknown-short", {"-x"}, 2, "tool: unknown option \"-x\""},
        {"unknown-switch", {"/Service"}, 2, "tool: unknown option \"/Service\""},
        {"missing-value", {"--root"}, 2, "tool: missing value of option \"--root\""},
        {"missing-value-after-others", {"--once", "--port"}, 2, "tool: missing value of option \"--port\""},
        {"flag-with-value", {"--once=yes"}, 2, "tool: option \"--once\" takes no value"},
        {"number-not-digits", {"--port", "7x"}, 2, "tool: --port takes a number from 0 to 65535, not \"7x\""},
        {"number-sign", {"--port", "-1"}, 2, "tool: --port takes a number from 0 to 65535, not \"-1\""},
        {"number-too-big", {"--port", "65536"}, 2, "tool: --port takes a number from 0 to 65535, not \"65536\""},
        {"number-empty", {"--port", ""}, 2, "tool: --port takes a number from 0 to 65535, not \"\""},
        {"number-huge", {"--port", "99999999999999999999999"}, 2,
         "tool: --port takes a number from 0 to 65535, not \"99999999999999999999999\""},
        {"choice", {"--mode", "CAV2"}, 2, "tool: --mode takes cardauth, cav2 or xml, not \"CAV2\""},
        {"check-refuses", {"--checked", "bad"}, 2, "tool: --checked refuses \"bad\""},
        {"no-words", {"word"}, 2, "tool: unexpected argument \"word\"", false},
        {"empty-value", {"--root", ""}, 2, "tool: --root takes a value that is not empty", true, true},
    };
    for (const Row& row : rows) {
        // Names the row in the message of a failed expectation, which would otherwise show only
        // the shared line.
        SCOPED_TRACE(row.id);
        // Made anew for each row, so that a list or a flag does not carry over.
        Kept kept;
        const Outcome outcome = ReadWith(row.args, kept, row.words, row.noEmpty);
        EXPECT_EQ(outcome.status, row.status);
        // A reading that goes on must be silent; one that ends writes to exactly one stream,
        // standard output for help and standard error for a failure.
        if (!row.status) {
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, "");
        } else if (*row.status == 0) {
            // The "\n" in front of the help is the blank line that Read puts between it and the
            // usage.
            EXPECT_EQ(outcome.out, std::string(kUsage) + "\nMore about the tool.\n");
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_EQ(outcome.out, "");
            // The whole text is compared, so a second message or a missing usage fails as well.
            EXPECT_EQ(outcome.err, std::string(row.err) + "\n" + kUsage);
        }
    }
}

// One command line mixes every kind of argument and both ways of giving a value, to show that none
// disturbs its neighbours.
TEST(ArgumentReaderTest, KeepsWhatItRead) {
    Kept kept;
    const Outcome outcome = ReadWith({"first", "--root", "/a", "--component", "C:\\x.ocx", "--port", "00080",
                                      "--mode", "xml", "--checked", "good", "--folder", "/a b/c", "--once", "/Embedding", "--root=/b",
                                      "--component=y", "--", "-z"},
                                     kept, true, false);
    // An assertion, since the values below mean nothing if the reading stopped halfway; the
    // message then shows why it did.
    ASSERT_EQ(outcome.status, std::nullopt) << outcome.err;
    // "--root" was given twice, first as "/a" and then as "--root=/b"; the later one replaces the
    // earlier.
    EXPECT_EQ(kept.root, "/b");
    EXPECT_EQ(kept.folder, std::filesystem::path("/a b/c"));
    // A list adds instead of replacing, in the order given, whether the value was attached or not.
    EXPECT_EQ(kept.components, (std::vector<std::string>{"C:\\x.ocx", "y"}));
    // "00080" is read as decimal, and its leading zeros change nothing.
    EXPECT_EQ(kept.port, 80);
    EXPECT_EQ(kept.mode, "xml");
    EXPECT_EQ(kept.checked, "good");
    EXPECT_TRUE(kept.once);
    EXPECT_TRUE(kept.embedding);
    // "first" stands among the options and is still a word; "-z" is one only because "--" came
    // before it, and "--" itself is not kept.
    EXPECT_EQ(kept.words, (std::vector<std::string>{"first", "-z"}));
}

// No Switch is declared here, so the same "/Embedding" that sets a flag in the test above goes to
// the words.
TEST(ArgumentReaderTest, WithoutSwitchesASlashWordIsAWord) {
    std::vector<std::string> words;
    ArgumentReader reader("tool", kUsage);
    reader.Words(&words);
    EXPECT_EQ(reader.Read({"/Embedding"}), std::nullopt);
    EXPECT_EQ(words, (std::vector<std::string>{"/Embedding"}));
}

// Refuse needs no Read before it: it uses only the name and the usage given to the constructor.
TEST(ArgumentReaderTest, RefuseTellsAFailureFoundAfterReading) {
    ArgumentReader reader("tool", kUsage);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader.Refuse("--host-only goes with --seed"), kBadUsage);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("tool: --host-only goes with --seed\n") + kUsage);
}

} // namespace
} // namespace vx::args
