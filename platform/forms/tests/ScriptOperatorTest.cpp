// The scripted operator and message boxes: answers, help, failures with the
// transcript, script files, and the key syntax it and SendKeys share.
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Keys.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace vx::forms {
namespace {

using ScriptOperatorTest = testing::ScriptedOperatorTest;

// Checks how scripted steps stand in for a user. Steps queued with Script or handed to a
// ScriptOperator are played when a message box or a modal form's loop asks for input; boxes are
// recorded in the transcript, and a step that does not fit ends in an OperatorError. The attached
// operator, the transcript and the application title are shared state, so tests that attach their
// own operator finish by attaching an empty one. The key tests at the end need no operator and
// check the parsers alone.
TEST_F(ScriptOperatorTest, MessageBoxesAreAnsweredRecordedAndTitledByDefault) {
    struct Row {
        const char* id;
        int style;
        std::string title;
        int answer;
        std::string expectedTitle;
    };
    App::Title("Vx Tender");
    // Styles are sums of the VB flags: 16400 is 16384 (help button) + 16 (critical), 36 is 32
    // (question) + 4 (yes/no), 21 is 16 + 5 (retry/cancel). The fourth row answers Yes although No
    // is the default button, so the script's answer must win.
    const Row rows[] = {
        {"ok-critical-help", 16400, "", vbOK, "Vx Tender"},
        {"yes-no-question", 36, "", vbNo, "Vx Tender"},
        {"retry-cancel-critical", 21, "Vx Tender", vbRetry, "Vx Tender"},
        {"yes-no-default-no", vbYesNo | vbExclamation | vbDefaultButton2, "Error/Warning:", vbYes, "Error/Warning:"},
        {"settlement", vbOKOnly, "Vx EFT Settlement - Notification", vbOK, "Vx EFT Settlement - Notification"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Without this the boxes of earlier rows would still be counted and the size check below
        // would fail from the second row on.
        transcript::Clear();
        // The second argument is text the box must contain, not a title; a box that lacks it fails
        // the step.
        Script({step::Answer(row.answer, "Card")});
        EXPECT_EQ(MsgBox("Card declined", row.style, row.title), row.answer);
        auto boxes = transcript::Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, row.expectedTitle);
        EXPECT_EQ(boxes[0].style, row.style);
        EXPECT_EQ(boxes[0].answer, row.answer);
    }
    // The Win32 call goes through the same service.
    Script({step::Answer(vbCancel)});
    // Type 1 offers OK and Cancel, so Cancel is a valid answer. An empty title becomes "Error"
    // here, where MsgBox falls back to the application title.
    EXPECT_EQ(MessageBox(0, "Printer offline", "", 1), vbCancel);
    EXPECT_EQ(transcript::Boxes().back().title, "Error");
}

TEST_F(ScriptOperatorTest, HelpButtonCallsTheHookAndLeavesTheBoxOpen) {
    std::vector<HelpCall> hooked;
    SetHelpHook([&](const HelpCall& c) { hooked.push_back(c); });
    Script({step::Answer(kHelpAnswer), step::Answer(vbOK)});
    // Two answers serve one call: the help answer runs the hook and keeps the box open, then OK
    // closes it and is what MsgBox returns. The topic is the 4711 passed here, while the empty
    // file argument is replaced by a default.
    EXPECT_EQ(MsgBox("Terminal error", 16432, "", "", 4711), vbOK);
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].file, "VeRovuda.chm");
    EXPECT_EQ(hooked[0].topic, 4711);
}

class frmPay : public Form {
public:
    frmPay() : Form("frmPay") {}
    CommandButton cmdPay{this, "cmdPay"};
    CommandButton cmdHidden{this, "cmdHidden"};

protected:
    void Design() override {
        cmdHidden.Visible(false);
        // The box opens inside the click handler, so the step after a click on this button is
        // asked for while that click is still running.
        cmdPay.Click = [] { MsgBox("Insert card", vbOKCancel); };
    }
};

TEST_F(ScriptOperatorTest, FailuresNameTheCauseAndCarryTheTranscript) {
    struct Row {
        const char* id;
        std::vector<Step> steps;
        const char* expected;
    };
    // In the first row the second click arrives while the box waits for an answer. In the second
    // the box says "Insert card", and in the third it offers only OK and Cancel.
    const Row rows[] = {
        {"unexpected-box", {step::Click("frmPay.cmdPay"), step::Click("frmPay.cmdPay")}, "unexpected message box"},
        {"box-text", {step::Click("frmPay.cmdPay"), step::Answer(vbOK, "Remove card")}, "does not say \"Remove card\""},
        {"no-such-button", {step::Click("frmPay.cmdPay"), step::Answer(vbYes)}, "no such button"},
        {"missing-target", {step::Click("frmPay.cmdRefund")}, "does not exist"},
        {"hidden-target", {step::Click("frmPay.cmdHidden")}, "disabled or hidden"},
        {"form-not-loaded", {step::Click("frmOther.cmdPay")}, "not loaded"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto op = std::make_shared<ScriptOperator>(row.steps);
        AttachOperator(op);
        transcript::Clear();
        auto f = NewInstance<frmPay>();
        try {
            // The modal loop plays the steps, so an operator failure comes out of this call.
            f->Show(vbModal);
            ADD_FAILURE() << "no failure";
        } catch (const OperatorError& e) {
            std::string text = e.what();
            EXPECT_NE(text.find(row.expected), std::string::npos) << text;
            EXPECT_NE(text.find("transcript:"), std::string::npos);
            EXPECT_EQ(op->Failure().empty(), false);
        }
        // The exception left the modal loop without closing the form, so the form and any queued
        // work must go before the next row starts.
        ReleaseDefaultInstances();
        Unload(*f);
        ThreadQueue::Current().DropPending();
    }
    AttachOperator(std::make_shared<ScriptOperator>(std::vector<Step>{}));
    // The fixture's own operator was never used.
    EXPECT_EQ(Operator().RemainingCount(), 0u);
}

TEST_F(ScriptOperatorTest, LeftoverStepsAreReportedAndAnswersWaitForTheirBox) {
    auto op = std::make_shared<ScriptOperator>(std::vector<Step>{step::Answer(vbOK), step::Click("frmPay.cmdPay")});
    AttachOperator(op);
    // An answer waits for its box: with no box and nothing else able to end
    // the wait, the wait stalls instead of answering early.
    bool done = false;
    EXPECT_THROW(ThreadQueue::Current().PumpUntil([&] { return done; }, "test"), LoopStall);
    // Neither step was used up: the answer found no box, and the click behind it may not overtake
    // it.
    EXPECT_EQ(op->RemainingCount(), 2u);
    EXPECT_EQ(op->Remaining(), "answer ok\nclick frmPay.cmdPay");
    AttachOperator(std::make_shared<ScriptOperator>(std::vector<Step>{}));
}

TEST_F(ScriptOperatorTest, ScriptFilesAreParsedAndBadLinesNamed) {
    auto steps = ScriptOperator::Parse(
        "# a sale\n"
        "click frmPay.cmdPay\n"
        "  answer OK Insert\n"
        "type frmPay.txtAmount 12.50\n"
        "key Shift+Tab\n"
        "choose frmPay.cboType 2\n"
        "tab frmPay.tabMain 1\n"
        "tick frmPay.chkPrint\n"
        "wait 3000\n"
        "swipe ;4000=1?\n"
        "close frmPay\r\n");
    std::vector<std::string> described;
    for (auto& s : steps) described.push_back(s.Describe());
    std::vector<std::string> expected{"click frmPay.cmdPay", "answer ok Insert", "type frmPay.txtAmount 12.50",
                                      "key Shift+Tab", "choose frmPay.cboType 2", "tab frmPay.tabMain 1",
                                      "tick frmPay.chkPrint", "wait 3000", "swipe (8 characters)", "close frmPay"};
    // Eleven lines give ten steps, as the comment line is dropped. Indentation and the carriage
    // return are stripped, and "OK" is described in lower case while the text after it keeps its
    // case.
    EXPECT_EQ(described, expected);
    // A swipe describes itself by length alone, so the full text has to be checked on the step;
    // index 8 is the ninth step.
    EXPECT_EQ(steps[8].text, ";4000=1?");

    struct Bad {
        const char* id;
        const char* script;
        const char* expected;
    };
    // Line numbers start at 1; the first case puts a valid step ahead of the bad one to show that
    // the count moves on.
    const Bad bad[] = {
        {"unknown-verb", "click a.b\njump x\n", "line 2: unknown step"},
        {"bad-number", "wait soon\n", "line 1: not a number"},
        {"missing-argument", "click\n", "line 1: missing argument"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.id);
        try {
            ScriptOperator::Parse(b.script);
            ADD_FAILURE() << "parsed";
        } catch (const OperatorError& e) {
            EXPECT_NE(std::string(e.what()).find(b.expected), std::string::npos) << e.what();
        }
    }
}

TEST_F(ScriptOperatorTest, EnvironmentAttachesAScriptFile) {
    auto path = root() / "steps.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // operator reads it.
    std::ofstream(path) << "answer Yes\n";
    ::setenv("VX_OPERATOR", ("script:" + path.string()).c_str(), 1);
    AttachOperatorFromEnvironment(true);
    EXPECT_EQ(MsgBox("Print a receipt?", vbYesNo), vbYes);
    ::setenv("VX_OPERATOR", "socket:/nowhere", 1);
    EXPECT_THROW(AttachOperatorFromEnvironment(true), OperatorError);
    ::unsetenv("VX_OPERATOR");
    // Unset in a test process: an operator that fails on any input request.
    AttachOperatorFromEnvironment(true);
    EXPECT_THROW(MsgBox("Anyone?"), OperatorError);
    AttachOperator(std::make_shared<ScriptOperator>(std::vector<Step>{}));
}

TEST(KeysTest, SendKeysAndKeyNamesGiveTheStrokes) {
    struct Row {
        const char* id;
        const char* keys;
        std::vector<KeyStroke> expected;   // empty with ok false: refused
        bool ok;
    };
    auto eq = [](const KeyStroke& a, const KeyStroke& b) {
        return a.keyCode == b.keyCode && a.shift == b.shift && a.keyAscii == b.keyAscii;
    };
    // A plain key such as Tab carries character 0, while "~" gives Enter with 13. Shift turns "a"
    // into 'A' in both fields, and Ctrl+C gives control character 3, the letter's place in the
    // alphabet. A count in braces repeats the stroke, and "{{}" is the escape for a literal brace.
    const Row rows[] = {
        {"tab", "{TAB}", {{vbKeyTab, 0, 0}}, true},
        {"home-shift-end", "{HOME}+{END}", {{vbKeyHome, 0, 0}, {vbKeyEnd, vbShiftMask, 0}}, true},
        {"mixed-case-names", "{Down}{Up}{PgDn}", {{vbKeyDown, 0, 0}, {vbKeyUp, 0, 0}, {vbKeyPageDown, 0, 0}}, true},
        {"f1", "{F1}", {{vbKeyF1, 0, 0}}, true},
        {"tilde-enter", "~", {{vbKeyReturn, 0, 13}}, true},
        {"shift-letter", "+a", {{'A', vbShiftMask, 'A'}}, true},
        {"ctrl-letter", "^c", {{'C', vbCtrlMask, 3}}, true},
        {"repeat", "{LEFT 2}", {{vbKeyLeft, 0, 0}, {vbKeyLeft, 0, 0}}, true},
        {"brace", "{{}", {{219, vbShiftMask, '{'}}, true},
        {"unknown", "{NOSUCH}", {}, false},
        {"unclosed", "{TAB", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto got = ParseSendKeys(row.keys);
        // Refused input gives no value at all, which is distinct from an empty list of strokes.
        ASSERT_EQ(got.has_value(), row.ok);
        if (!got) continue;
        ASSERT_EQ(got->size(), row.expected.size());
        for (std::size_t i = 0; i < got->size(); ++i) EXPECT_TRUE(eq((*got)[i], row.expected[i])) << i;
    }
    // Key names spell modifiers as words joined by "+" and give a single stroke; an unknown
    // modifier is refused.
    auto k = ParseKeyName("Shift+Tab");
    ASSERT_TRUE(k);
    EXPECT_TRUE(eq(*k, {vbKeyTab, vbShiftMask, 0}));
    EXPECT_FALSE(ParseKeyName("Hyper+Q"));
}

} // namespace
} // namespace vx::forms
