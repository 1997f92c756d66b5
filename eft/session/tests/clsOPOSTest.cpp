// clsOPOSTest.cpp - clsOPOS: the line and column helpers, and the receipt
// copies printed on an OPOS printer control read back from its spool file.
#include "eft/session/clsOPOS.h"

#include "eft/shared/SessionObjects.h"
#include "eft/session/tests/SessionTest.h"

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/OposControls.h"
#include "platform/opos/Spool.h"

#include <gtest/gtest.h>

namespace vx::eft {
namespace {

using testing::SessionTest;

// Tests the receipt text helpers by their results, and the printing by placing a recorder between
// clsOPOS and the printer control. The recorder notes each call and passes it on, so a test can
// compare the order of calls as well as the paper text from the spool. PrintOPOSReceipt takes its
// input from globals: gstrOPOSDeviceName and garrOPOSReceipt must be filled, and SetPrinter
// called, before it runs.
const std::string ESC = "\x1b";

class clsOPOSTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The printing state is global, so it is reset before a test as well as after it.
        ResetOPOSState();
        opos::RegisterOposClasses();
        // The printer is opened by name, so this has to be the name the tests put in
        // gstrOPOSDeviceName.
        opos::RegisterDevice("POSPrinter", "Rcpt1");
        // The shared log is in place for these tests, and the error test below counts one box for
        // each failure.
        gobjLog = vb::MakeObject<clsLog>();
        gobjLog->Enabled(true);
        gobjLog->CreateLogFile("", "");
    }
    void TearDown() override {
        ResetOPOSState();
        SessionTest::TearDown();
    }
    // Each spool record as "op arg,arg,...".
    static std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (const opos::SpoolRecord& r : opos::ReadSpool("Rcpt1")) {
            std::string line = r.op;
            for (const auto& [name, value] : r.args) {
                line += " " + name + "=";
                if (auto* s = std::get_if<std::string>(&value)) line += *s;
                else line += std::to_string(std::get<std::int64_t>(value));
            }
            calls.push_back(line);
        }
        return calls;
    }
    clsOPOS opos;
};

TEST_F(clsOPOSTest, FormatOPOSStringBuildsThePrefixes) {
    // The prefixes come in a fixed order, alignment, bold, underline, and then the text. Size 2
    // adds "|2C", while 0 and -1 add nothing. Only capital "R" and "C" select an alignment; the
    // other letters tried here, with no style set, give "|N". `lfOnly` ends the line with LF
    // instead of CR LF.
    struct Case {
        const char* id;
        bool bold, underline;
        std::int16_t size;
        const char* align;
        bool lfOnly;
        std::string expected;
    } cases[] = {
        {"right bold underline lf", true, true, 0, "R", true, ESC + "|rA" + ESC + "|bC" + ESC + "|uC" + "Total\n"},
        {"centre size 2", false, false, 2, "C", false, ESC + "|cA" + ESC + "|2CTotal\r\n"},
        {"left", false, false, 0, "L", false, ESC + "|NTotal\r\n"},
        {"lower-case r", false, false, 0, "r", false, ESC + "|NTotal\r\n"},
        {"other letter", false, false, 0, "x", false, ESC + "|NTotal\r\n"},
        {"negative size ignored", false, false, -1, "L", true, ESC + "|NTotal\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string text = "Total";
        // The text is changed in place, so it starts anew as "Total" for each case.
        opos.FormatOPOSString(text, c.bold, c.underline, c.size, c.align, c.lfOnly);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(clsOPOSTest, ColumnHelpersPadAndCut) {
    // The alignment has no effect on the result, even when empty. The two helpers differ in the
    // side they pad, but when the text is too long both keep its first characters.
    for (const char* align : {"L", "R", "C", "r", ""}) {
        SCOPED_TRACE(align);
        EXPECT_EQ(opos.FitStringRight("abc", 5, align).GetString(), "abc  ");
        EXPECT_EQ(opos.FitStringLeft("abc", 5, align), "  abc");
        EXPECT_EQ(opos.FitStringRight("abcdef", 5, align).GetString(), "abcde");
        EXPECT_EQ(opos.FitStringLeft("abcdef", 5, align), "abcde");
    }
    // `rest` takes what was cut off: "abcdef" at width 4 gives "abcd" and "ef". When nothing is
    // cut, TruncateNumber empties it and TruncateString leaves it alone. The text "kept" makes
    // that difference visible.
    std::string rest = "kept";
    EXPECT_EQ(opos.TruncateNumber("abcdef", 4, rest), "abcd");
    EXPECT_EQ(rest, "ef");
    EXPECT_EQ(opos.TruncateNumber("ab", 4, rest), "  ab");
    EXPECT_EQ(rest, "");
    rest = "kept";
    EXPECT_EQ(opos.TruncateString("ab", 4, rest), "ab  ");
    EXPECT_EQ(rest, "kept");
    EXPECT_EQ(opos.TruncateString("abcdef", 4, rest), "abcd");
    EXPECT_EQ(rest, "ef");
    // The number is the count of blanks to add, not the final width: "x" with 2 becomes three
    // characters long.
    EXPECT_EQ(opos.AppendSpaceAfter("x", 2), "x  ");
    EXPECT_EQ(opos.AppendSpaceBefore("x", 2), "  x");
    EXPECT_EQ(opos.GetSpaceString(3), "   ");
    EXPECT_EQ(opos.GetLength("abcd"), 4);
}

// Passes every call on to the real control and records it as
// "<dispid> <M|G|P> arg,arg"; `failOn` raises 5 instead of calling.
class Recorder : public vb::Object {
public:
    explicit Recorder(vb::ObjectRef inner) : inner_(std::move(inner)) {}
    // The line is built before the call goes on, so a control that changes its arguments cannot
    // alter the record. An invoke kind that is neither method nor get is noted as "P".
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override {
        std::string line = std::to_string(dispid) + " " +
                           (kind == vb::InvokeKind::Method ? "M" : kind == vb::InvokeKind::PropertyGet ? "G" : "P");
        for (std::size_t i = 0; i < args.size(); ++i) {
            const vb::Variant v = com::ValueOf(args[i]);
            std::string text;
            // A Boolean is noted by its raw number, and VB's True is -1, not 1.
            if (vb::VarType(v) == vb::vbString) text = v.GetString();
            else if (vb::VarType(v) == vb::vbBoolean) text = std::to_string(v.GetBooleanRaw());
            else text = std::to_string(v.GetLong());
            line += (i == 0 ? " " : ",") + text;
        }
        calls.push_back(line);
        // The failing call is already in `calls`, so it shows up as the last entry, though the
        // real control never receives it.
        if (dispid == failOn) vb::Raise(5);
        return inner_->Invoke(dispid, kind, args);
    }
    std::vector<std::string> calls;
    // -1 matches none of the dispatch numbers recorded here, so nothing fails until a test sets
    // it.
    std::int32_t failOn = -1;

private:
    vb::ObjectRef inner_;
};

class OpenedPrinterTest : public clsOPOSTest {
protected:
    void SetUp() override {
        clsOPOSTest::SetUp();
        printer = com::CreateObject(opos::kPosPrinterProgId);
        ASSERT_TRUE(printer);
    }
    vb::ObjectRef printer;
};

TEST_F(OpenedPrinterTest, PrintOPOSReceiptPrintsEveryCopyButTheSpare) {
    gstrOPOSDeviceName = "Rcpt1";
    // An element holds the text, the barcode and the footer of one copy. With four elements the
    // first three are printed and the last is left out. The barcode "x1y" is sent in capitals, as
    // "X1Y".
    garrOPOSReceipt = {{"copy0\r\n", "", "foot0"}, {"copy1\r\n", "x1y", "foot1"}, {"copy2\r\n", "", "foot2"},
                       {"spare", "", ""}};
    auto recorder = vb::MakeObject<Recorder>(printer);
    opos.SetPrinter(recorder);
    opos.PrintOPOSReceipt();
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
    // The device is set up first, and the calls with 2,11 and 2,12 enclose the copies. A copy is
    // its text, its barcode if it has one, its footer and the sequence ending in "fP". The
    // property read by 125 occurs only for the copy with a barcode. Any change in order fails the
    // comparison.
    const std::vector<std::string> expected = {
        "37 M Rcpt1", "32 M 1000", "17 P -1", "119 P -1", "120 P 56", "173 M 2,11",
        "168 M 2,copy0\r\n", "168 M 2,foot0", "168 M 2," + ESC + "|fP",
        "168 M 2,copy1\r\n", "125 G", "165 M 2,X1Y,108,40,192,-2,-13", "168 M 2,foot1", "168 M 2," + ESC + "|fP",
        "168 M 2,copy2\r\n", "168 M 2,foot2", "168 M 2," + ESC + "|fP",
        "173 M 2,12", "17 P 0", "38 M", "35 M"};
    EXPECT_EQ(recorder->calls, expected);
    // The copies reached paper: the transaction was printed, not discarded.
    EXPECT_EQ(opos::PaperText("Rcpt1"), std::string("copy0\nfoot0\n") + opos::kCutLine + "\ncopy1\n[barcode X1Y]\nfoot1\n" +
                                            opos::kCutLine + "\ncopy2\nfoot2\n" + opos::kCutLine + "\n");
}

TEST_F(OpenedPrinterTest, EmptyTextEndsTheRunAndStillCloses) {
    gstrOPOSDeviceName = "Rcpt1";
    // The element with empty text ends the run, so its footer "lost" and all of copy2 stay off the
    // paper, although copy2 has text.
    garrOPOSReceipt = {{"copy0\r\n", "", "foot0"}, {"", "", "lost"}, {"copy2\r\n", "", "foot2"}, {}};
    auto recorder = vb::MakeObject<Recorder>(printer);
    opos.SetPrinter(recorder);
    opos.PrintOPOSReceipt();
    // The last four calls must be the same as after a full run.
    const std::vector<std::string> tail(recorder->calls.end() - 4, recorder->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"173 M 2,12", "17 P 0", "38 M", "35 M"}));
    EXPECT_EQ(opos::PaperText("Rcpt1"), std::string("copy0\nfoot0\n") + opos::kCutLine + "\n");
}

TEST_F(OpenedPrinterTest, UpperBoundZeroPrintsElementZero) {
    gstrOPOSDeviceName = "Rcpt1";
    // A single element is printed, although in a longer array the last one is left out.
    garrOPOSReceipt = {{"only\r\n", "", "f"}};
    opos.SetPrinter(printer);
    opos.PrintOPOSReceipt();
    EXPECT_EQ(opos::PaperText("Rcpt1"), std::string("only\nf\n") + opos::kCutLine + "\n");
}

TEST_F(OpenedPrinterTest, ErrorsShowTheBoxAndSkipTheClose) {
    // No control given: the error box with an empty procedure name.
    Script({forms::step::Answer(forms::vbOK, "Error No : 91"), forms::step::Answer(forms::vbOK, "Error No : 5")});
    // SetPrinter has not been called yet, so printing fails with 91, VB's "Object variable not
    // set". The second scripted answer waits for the error 5 raised further down.
    garrOPOSReceipt = {{"a", "", ""}, {}};
    opos.PrintOPOSReceipt();
    auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u) << forms::transcript::Text();
    EXPECT_NE(boxes[0].prompt.find("Function Name \r\n"), std::string::npos) << boxes[0].prompt;

    // A failure after the claim: nothing after it runs, the close included.
    gstrOPOSDeviceName = "Rcpt1";
    auto recorder = vb::MakeObject<Recorder>(printer);
    // 173 is the sixth call, so the five that set up the device have gone through when the
    // recorder raises 5.
    recorder->failOn = 173;
    opos.SetPrinter(recorder);
    opos.PrintOPOSReceipt();
    // The transcript still holds the first box, hence two.
    EXPECT_EQ(forms::transcript::Boxes().size(), 2u);
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"37 M Rcpt1", "32 M 1000", "17 P -1", "119 P -1", "120 P 56", "173 M 2,11"}));
}

TEST_F(OpenedPrinterTest, PrintArrayAndCutPaper) {
    auto recorder = vb::MakeObject<Recorder>(printer);
    opos.SetPrinter(recorder);
    // The last element is left out here as well: three elements print "a" and "b". A lone element
    // prints nothing, unlike in PrintOPOSReceipt. The answer is False even when lines were
    // printed.
    EXPECT_FALSE(opos.PrintArray({"a", "b", "c"}));
    EXPECT_FALSE(opos.PrintArray({"z"}));
    opos.CutPaper();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"168 M 2,a", "168 M 2,b", "168 M 2," + ESC + "|fP"}));
    // Without a printer these two methods return with no box, where PrintOPOSReceipt shows an
    // error.
    clsOPOS unset;
    EXPECT_FALSE(unset.PrintArray({"a", "b"})); // quietly
    unset.CutPaper();
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

} // namespace
} // namespace vx::eft
