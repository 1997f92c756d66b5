// The till program vxpos, run as a process on a seeded root with the test
// add-in: transcript and exit status.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/HostStoreTest.h"
#include "host/testing/VxposRun.h"

namespace vx::host {
namespace {

using testing::HostStoreTest;

// Runs vxpos as a separate process on the fixture's root and judges it by exit status and printed
// transcript. A test sets the add-in's behaviour with InstallHooks and Behave before the run, then
// passes a script, raw arguments or standard input. Status 0 means the run did what the script
// said, 1 that the script or the run failed, 2 that the arguments were refused. Runs within one
// test share the root, so sales posted by one are still there for the next.
class VxposTest : public HostStoreTest {
protected:
    using Run = testing::VxposRun;
    // Runs `script` on the fixture's root; `extra` holds further command line options as one
    // string.
    Run Vxpos(const std::string& script, const std::string& extra = {}) {
        return testing::RunVxposScript(root(), script, extra);
    }
};

// The add-in shows a box at the tender, so each sale that reaches its tender needs one answer. Too
// few answers and too many both fail the run.
TEST_F(VxposTest, ExitStatusAndTranscriptOfScriptedSales) {
    InstallHooks();
    Behave("EFT.clsShowTender", "box");
    // The order of the rows counts: the first run posts sale 1 on the shared root, which is why
    // the second, with the same script, shows "posted: 2".
    struct Row {
        const char* id;
        const char* script;
        int status;
        const char* shown;  // must appear in the output
    } rows[] = {
        {"answered", "sale\n item 1001\n tender Cash 20\n answer OK\nend\n", 0,
         "box: [EFT] style 1: Insert or swipe card"},
        {"answered-posts", "sale\n item 1001\n tender Cash 20\n answer OK\nend\n", 0, "posted: 2"},
        {"last-answer-never-asked", "sale\n item 1001\n tender Cash 20\n answer OK\n answer Yes\nend\n", 1,
         "step never asked for: answer yes"},
        {"unexpected-box", "sale\n item 1001\n tender Cash 20\nend\n", 1, "FAILED line 1: operator"},
        {"unknown-item", "sale\n item 9999\nend\n", 1, "no item \"9999\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Run run = Vxpos(row.script);
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find(row.shown), std::string::npos) << run.output;
    }
}

// Three kinds of failure side by side: a hook that raises, a script that cannot be read, and an
// option with a bad value.
TEST_F(VxposTest, HookErrorFailsTheRunAndBadScriptNamesItsLine) {
    InstallHooks();
    Behave("EFT.clsStartPOS", "raise");
    Run run = Vxpos("sale\n item 1001\n tender Cash 20\nend\n");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("hook: type 7 EFT.clsStartPOS -> False (error 5 test add-in raised)"), std::string::npos)
        << run.output;
    // The hook's error does not stop the till: the sale is still posted, and only the exit status
    // tells that something failed.
    EXPECT_NE(run.output.find("posted: 1"), std::string::npos) << run.output;

    run = Vxpos("sale\n item 1001\n payment by cheque\nend\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("line 3: unknown word \"payment\""), std::string::npos) << run.output;
    run = Vxpos("sale\n item 1001\n", "--card-mode sideways");
    // A bad option value ends with 2, apart from the 1 of a script error.
    EXPECT_EQ(run.status, 2);
}

// The box appears while the till starts, before any sale is open, so its answer has to come from a
// "start" block. That block must be first in the script and takes operator steps only.
TEST_F(VxposTest, StartBlockAnswersTheBoxesOfThePosStart) {
    InstallHooks();
    Behave("EFT.clsStartPOS", "box");
    struct Row {
        const char* id;
        const char* script;
        int status;
        const char* shown;
    } rows[] = {
        {"answered-at-start", "start\n answer OK\nend\nsale\n item 1001\n tender Cash 20\nend\n", 0,
         "hook: type 7 EFT.clsStartPOS -> True"},
        {"no-start-block", "sale\n item 1001\n tender Cash 20\nend\n", 1, "unexpected message box"},
        {"start-not-first", "sale\n item 1001\nend\nstart\nend\n", 1, "line 4: \"start\" comes before everything"},
        {"start-with-items", "start\n item 1001\nend\n", 1, "line 2: only operator steps go into \"start\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Run run = Vxpos(row.script);
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find(row.shown), std::string::npos) << run.output;
    }
}

// Each script has one fault, and the message must name its line. No hooks are installed, so no
// add-in box can be the cause of a failure.
TEST_F(VxposTest, BadNumbersAndWordsAreScriptErrorsNamingTheirLine) {
    // The values are picked to catch silent conversions. 4294967297 is 2^32 + 1 and would wrap to
    // customer 1, -4294967295 would wrap to button 1, and 2147483648 is one above the largest
    // signed 32-bit number. 1e300 fits a double but not a currency amount, while 1e999 does not
    // even fit a double. "nan", "-inf" and "0x10" are forms that the C library's number parsing
    // accepts.
    struct Row {
        const char* id;
        const char* script;
        const char* shown;
    } rows[] = {
        {"nan-price", "sale\n item 1001 1 nan\nend\n", "line 2: \"nan\" is no amount"},
        {"tender-beyond-currency", "sale\n item 1001\n tender Cash 1e300\nend\n",
         "line 3: the amount \"1e300\" is out of range"},
        {"hexadecimal-amount", "sale\n deposit 0x10\nend\n", "line 2: \"0x10\" is no amount"},
        {"customer-beyond-32-bits", "sale\n customer 4294967297\nend\n",
         "line 2: the number \"4294967297\" is out of range"},
        {"button-beyond-32-bits", "button -4294967295\n", "line 1: the number \"-4294967295\" is out of range"},
        {"recall-beyond-32-bits", "recall 1 2147483648\nend\n", "line 1: the number \"2147483648\" is out of range"},
        {"outcome-code-beyond-32-bits", "sale\n outcome VerifyCheck ok 99999999999\nend\n", "line 2: the number"},
        {"nan-quantity", "sale\n item 1001 nan\nend\n", "line 2: \"nan\" is no number"},
        {"inf-quantity", "sale\n item 1001 -inf\nend\n", "line 2: \"-inf\" is no number"},
        {"quantity-beyond-double", "sale\n item 1001 1e999\nend\n", "line 2: \"1e999\" is no number"},
        {"misspelt-cashback", "sale\n item 1001\n tender Cash 20 cashbak 5\nend\n",
         "line 3: unknown word \"cashbak\" in \"tender\""},
        {"cashback-without-amount", "sale\n item 1001\n tender Cash 20 cashback\nend\n",
         "line 3: \"cashback\" needs an amount"},
        {"extra-word-after-customer", "sale\n customer 1 2\nend\n", "line 2: unexpected \"2\" after \"customer\""},
        {"extra-word-after-item", "sale\n item 1001 1 - 0 SN1 more\nend\n", "line 2: unexpected \"more\" after \"item\""},
        {"extra-word-after-end", "sale\n item 1001\nend now\n", "line 3: unexpected \"now\" after \"end\""},
        {"extra-word-after-sale-type", "sale layaway twice\nend\n", "line 1: unexpected \"twice\" after \"sale\""},
        {"extra-word-after-endservice", "endservice please\n", "line 1: unexpected \"please\""},
        {"extra-word-after-start", "start now\nend\n", "line 1: unexpected \"now\" after \"start\""},
        {"extra-word-after-click", "sale\n click frmTender.cmdOK twice\nend\n", "line 2: unexpected \"twice\" after \"click\""},
        {"cell-beyond-32-bits", "sale\n cell frmTender.grdTenderType 1 4294967297\nend\n", "line 2: the number"},
        {"wait-without-number", "sale\n wait soon\nend\n", "line 2: \"soon\" is no whole number"},
        {"extra-word-after-wait", "sale\n wait 10 more\nend\n", "line 2: operator script line 1: a wait takes MS, or MS for form"},
        {"wait-for-nothing", "sale\n wait 10 for lunch\nend\n", "line 2: operator script line 1: a wait is for form FORM"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Run run = Vxpos(row.script);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(run.Shows(row.shown)) << run.output;
        // The script is read to its end before the till opens. The register line must be missing
        // even where the fault comes after valid steps, so no half of a bad script is ever carried
        // out.
        EXPECT_FALSE(run.Shows("vxpos: register")) << "the script ran\n" << run.output;
    }
}

// Arguments are checked before anything is created, so a mistyped command leaves no root behind.
TEST_F(VxposTest, BadArgumentsExitTwoBeforeTheRootIsTouched) {
    // Named but not created here; its absence after the run is what proves the root was left
    // alone. The script file lies beside it, not in it.
    const auto fresh = root() / "fresh";
    const auto script = root() / "empty.txt";
    { std::ofstream(script) << ""; }
    // Some rows are wrong only in combination: --host-only and --program-activate each need
    // --seed, and with --seed they exclude each other.
    struct Row {
        const char* id;
        std::vector<std::string> args;
        const char* shown;
    } rows[] = {
        {"clock-no-date", {"--clock", "not a date"}, "--clock takes a date and time"},
        {"script-is-a-folder", {"--script", root().string()}, "--script names a folder"},
        {"program-activate-without-seed", {"--script", script.string(), "--program-activate", "7"},
         "--program-activate goes with --seed"},
        {"host-only-without-seed", {"--script", script.string(), "--host-only"}, "--host-only goes with --seed"},
        {"host-only-with-program-activate",
         {"--script", script.string(), "--seed", "classic", "--host-only", "--program-activate", "7"},
         "which --host-only leaves out"},
        {"empty-clock", {"--clock", ""}, "--clock takes a value that is not empty"},
        {"missing-value", {"--script"}, "missing value of option \"--script\""},
        {"store-server-bad-port", {"--seed", "classic", "--store", "pg:/run/postgresql:0"},
         "has no port 1 to 65535"},
        {"store-server-no-host", {"--seed", "classic", "--store", "pg::5432"}, "names no host of the server"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The root goes first and the row's words last, so in "missing-value" the option --script
        // really is the final word with nothing after it.
        std::vector<std::string> args{"--root", fresh.string()};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Run run = testing::RunVxpos(root(), args);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_TRUE(run.Shows(row.shown)) << run.output;
        EXPECT_TRUE(run.Shows("usage: vxpos")) << run.output;
        EXPECT_FALSE(std::filesystem::exists(fresh)) << "the root was made";
    }
}

// Without --script the steps come from standard input and run as they arrive. Unlike in a script
// file, a bad line therefore cannot stop the sales before it, and the sale it stands in carries
// on.
TEST_F(VxposTest, StandardInputNamesTheRealLineKeepsTheOpenSaleAndFails) {
    InstallHooks();
    Behave("EFT.clsShowTender", "box");
    const std::vector<std::string> args{"--root", root().string(), "--clock", "2026-12-15 09:30:00"};
    // The bad line is the eighth of the input; the sale it is in goes on
    // without it.
    Run run = testing::RunVxpos(root(), args,
                                "sale\n item 1001\n tender Cash 20\n answer OK\nend\n"
                                "sale\n item 1002\n bogus\n tender Cash 30\n answer OK\nend\n");
    // Both sales are posted, yet one bad line is enough to make the whole run end with 1.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.Shows("line 8: unknown word \"bogus\" in a sale")) << run.output;
    EXPECT_TRUE(run.Shows("posted: 1 2")) << run.output;
    EXPECT_TRUE(run.Shows("FAILED line 8: unknown word")) << run.output;

    // A sale still open when the input ends is reported, not dropped.
    run = testing::RunVxpos(root(), args, "button 1\nsale\n item 1001\n");
    EXPECT_EQ(run.status, 1) << run.output;
    // The line named is 2, where the sale was opened, not the last line read.
    EXPECT_TRUE(run.Shows("FAILED line 2: the sale has no \"end\" when the input ended")) << run.output;
}

TEST_F(VxposTest, ARunThatDidNotDoWhatTheScriptSaidFails) {
    // In "sale-not-posted" 10 is paid on an item of 20.00, which leaves the balance of 10.00 that
    // the message gives.
    struct Row {
        const char* id;
        const char* script;
        const char* shown;
    } rows[] = {
        {"no-such-button", "button 99\n", "FAILED line 1: button 99 did not run: custom button 99 does not exist"},
        {"sale-not-posted", "sale\n item 1001\n tender Cash 10\nend\n",
         "FAILED line 1: sale 1 not posted: balance 10.00"},
        {"unknown-tender", "sale\n item 1001\n tender Cheque 20\nend\n", "FAILED line 1: no tender \"Cheque\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Run run = Vxpos(row.script);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(run.Shows(row.shown)) << run.output;
    }
    // The counterpart that succeeds: the two cash tenders, 15 + 5, meet the 20.00, and the
    // cashback of 5 does not upset the balance. The sale gets number 1 because none of the failed
    // runs above stored one.
    const Run run = Vxpos("sale\n item 1001\n tender Cash 15 cashback 5\n tender Cash 5\nend\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.Shows("posted: 1")) << run.output;
}

} // namespace
} // namespace vx::host
