// Tests of the vxspool program, run as the shell runs it, on spools written
// as the printers write them.
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"
#include "platform/opos/Spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vx::opos {
namespace {

namespace fs = std::filesystem;
using kernel::testing::ProgramResult;
using kernel::testing::RunProgram;

// Each test writes spools into the test's root, runs vxspool on that root as a separate process
// and compares its exit status and output. The spools have to be complete before Run, since the
// program learns of them only from the files. PrintReceipt supplies a typical series of records,
// and the tests add the unusual ones themselves. The scratch folder is apart from the root and is
// handed to RunProgram with each run.
class VxspoolTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override {
        // The base class comes first here and last in TearDown, so the root outlives the scratch
        // folder.
        FreshRootTest::SetUp();
        scratch_ = files::testing::MakeTempFolder("vxspool-");
    }
    void TearDown() override {
        fs::remove_all(scratch_);
        FreshRootTest::TearDown();
    }
    ProgramResult Run(std::vector<std::string> args) {
        // The arguments are taken by value because the program's own path, a macro set by the
        // build, has to go in front of them.
        args.insert(args.begin(), VXSPOOL_PROGRAM);
        return RunProgram(args, scratch_);
    }
    // A receipt as the add-in's OPOS printing leaves it: the device's life
    // around text with escape sequences, a barcode, a bitmap and a cut.
    void PrintReceipt(const std::string& printer, const std::string& text) {
        // Device steps with result 0 leave no line on the paper, so the expected texts below do
        // not mention them. A failed ASSERT here ends this helper, not the test that called it.
        ASSERT_TRUE(AppendSpool(printer, {{"device", "open", {{"result", std::int64_t{0}}}},
                                          {"device", "claim", {{"timeout", std::int64_t{1000}}, {"result", std::int64_t{0}}}},
                                          {"device", "enable", {{"result", std::int64_t{0}}}}}));
        ASSERT_TRUE(AppendSpool(printer, "opos", "text", {{"station", std::int64_t{2}}, {"data", text}}));
        ASSERT_TRUE(AppendSpool(printer, "opos", "barcode", {{"station", std::int64_t{2}}, {"data", std::string("0001234")}}));
        ASSERT_TRUE(AppendSpool(printer, "opos", "bitmap", {{"station", std::int64_t{2}}, {"file", std::string("C:\\logo.bmp")}}));
        ASSERT_TRUE(AppendSpool(printer, "opos", "cut", {{"percentage", std::int64_t{100}}}));
        ASSERT_TRUE(AppendSpool(printer, {{"device", "disable", {{"result", std::int64_t{0}}}},
                                          {"device", "release", {{"result", std::int64_t{0}}}},
                                          {"device", "close", {{"result", std::int64_t{0}}}}}));
    }
    fs::path scratch_;
};

TEST_F(VxspoolTest, APrintersPaperShowsItsTextsCutsBarcodesBitmapsAndFailedSteps) {
    // The text is in Windows-1252, where \xe9 is an accented e; vxspool prints it as the two UTF-8
    // bytes C3 A9. The blank after it also ends the hex escape.
    PrintReceipt("Receipt1", "\x1b|cA\x1b|bCVx Sample Store\r\nCaf\xe9 \"latte\" \\ 2.50\r\n");
    // A second till's claim that timed out, and output thrown away.
    ASSERT_TRUE(AppendSpool("Receipt1", "device", "claim", {{"timeout", std::int64_t{500}}, {"result", std::int64_t{112}}}));
    ASSERT_TRUE(AppendSpool("Receipt1", "opos", "discarded", {{"count", std::int64_t{2}}}));
    // A failed step that is neither open nor claim: it is shown too, with the result's meaning
    // after the number.
    ASSERT_TRUE(AppendSpool("Receipt1", "device", "setbitmap", {{"number", std::int64_t{1}}, {"result", std::int64_t{109}}}));

    const ProgramResult r = Run({root().string(), "Receipt1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With a printer named there is no "== " heading. The escapes and the successful device steps
    // are gone, and the three records added above give the last three lines.
    EXPECT_EQ(r.out,
              "Vx Sample Store\n"
              "Caf\xc3\xa9 \"latte\" \\ 2.50\n"
              "[barcode 0001234]\n"
              "[bitmap C:\\logo.bmp]\n"
              "---------------- cut ----------------\n"
              "[claim failed: result 112, timed out]\n"
              "[2 buffered operations discarded]\n"
              "[setbitmap failed: result 109, no such device]\n");
}

TEST_F(VxspoolTest, EveryPrinterIsShownUnderItsNameAWindowsDocumentAbandonedIsNamed) {
    // Receipt2 is written before Receipt1, so the output below shows order by name and not by time
    // of writing.
    PrintReceipt("Receipt2", "two\r\n");
    PrintReceipt("Receipt1", "one\r\n");
    ASSERT_TRUE(AppendSpool("Office", "windows", "doc-start", {}));
    // The x of 288 comes out as two blanks before the text.
    ASSERT_TRUE(AppendSpool("Office", "windows", "text", {{"x", std::int64_t{288}}, {"data", std::string("Batch 7")}}));
    ASSERT_TRUE(AppendSpool("Office", "windows", "newline", {}));
    // The reason "killdoc" adds the "[document abandoned]" line; the end-of-document line still
    // follows it.
    ASSERT_TRUE(AppendSpool("Office", "windows", "doc-end", {{"reason", std::string("killdoc")}}));

    const ProgramResult r = Run({root().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "== Office\n"
              "  Batch 7\n"
              "[document abandoned]\n"
              "------------ end of document ------------\n"
              "== Receipt1\n"
              "one\n[barcode 0001234]\n[bitmap C:\\logo.bmp]\n---------------- cut ----------------\n"
              "== Receipt2\n"
              "two\n[barcode 0001234]\n[bitmap C:\\logo.bmp]\n---------------- cut ----------------\n");
}

TEST_F(VxspoolTest, UsageRootAndPrinterErrors) {
    // The path lies in the scratch folder, where nothing makes it; the last check relies on that.
    const fs::path missing = scratch_ / "nothing-here";
    const struct {
        const char* id;
        std::vector<std::string> args;
        int status;
        const char* out;   // in standard output
        const char* err;   // in standard error
    } rows[] = {
        {"help", {"--help"}, 0, "usage: vxspool ROOT [PRINTER]", ""},
        {"no-root-named", {}, 2, "", "usage: vxspool ROOT [PRINTER]"},
        {"unknown-option", {"--all"}, 2, "", "vxspool: unknown option --all"},
        {"too-many", {root().string(), "a", "b"}, 2, "", "too many arguments"},
        {"no-root-there", {missing.string()}, 1, "",
         "no system root at "},
        {"no-such-printer", {root().string(), "Receipt9"}, 1, "", "vxspool: printer Receipt9 printed nothing"},
        {"nothing-printed", {root().string()}, 0, "printed anything", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const ProgramResult r = Run(row.args);
        EXPECT_EQ(r.exitCode, row.status) << r.out << r.err;
        // An empty expected text is found in whatever was printed, so for a row that leaves a
        // column empty this demands nothing of that stream.
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
        if (row.status != 0) {
            // A run that fails must keep its message out of standard output, where a script would
            // take it for paper.
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_FALSE(fs::exists(missing)) << "a missing root is not made";
}

} // namespace
} // namespace vx::opos
