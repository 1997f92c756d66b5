// ScriptOperatorWaitTest.cpp - the operator's waits: "wait MS for form",
// "wait MS for text" and "wait MS for box" end when the system gets there,
// fail naming the step after their bound, and hold the operator meanwhile,
// also in a loop that a form or a box opened during the wait runs; and the
// plain "wait" on the real clock holds it for its whole time.
#include "platform/forms/Clock.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::forms {
namespace {

using ScriptOperatorWaitTest = testing::ScriptedOperatorTest;

// A signature window, shown modally by the terminal window; it shows
// "Ready" two ticks after it loads.
class frmSign : public Form {
public:
    frmSign() : Form("frmSign") {}
    Label lblReady{this, "lblReady"};
    CommandButton cmdClose{this, "cmdClose"};
    Timer tmrReady{this, "tmrReady"};
    int ticks = 0;
    std::string shownAtClose;

protected:
    void Design() override {
        lblReady.Caption("");
        tmrReady.Interval(1000);
        tmrReady.Tick = [this] {
            if (++ticks == 2) lblReady.Caption("Ready");
        };
        cmdClose.Click = [this] {
            shownAtClose = lblReady.Caption();
            Hide();
        };
    }
};

// A terminal window whose timer ticks every second and does what the case
// asks at the given ticks: shows the approval, opens a box, shows frmSign.
class frmTerminal : public Form {
public:
    frmTerminal() : Form("frmTerminal") {}
    Label lblStatus{this, "lblStatus"};
    CommandButton cmdOK{this, "cmdOK"};
    Timer tmrPoll{this, "tmrPoll"};
    int approveAt = 0;
    int boxAt = 0;
    int signAt = 0;
    int hideAt = 0;
    int intervalMs = 1000;
    int ticks = 0;

protected:
    void Design() override {
        lblStatus.Caption("Waiting");
        tmrPoll.Interval(intervalMs);
        tmrPoll.Tick = [this] {
            ++ticks;
            if (ticks == approveAt) lblStatus.Caption("Approved by the bank");
            if (ticks == boxAt) MsgBox("Card declined", vbOKOnly);
            if (ticks == signAt) DefaultInstance<frmSign>().Show(vbModal);
            if (ticks == hideAt) {
                tmrPoll.Enabled(false);
                Hide();
            }
        };
        cmdOK.Click = [this] {
            tmrPoll.Enabled(false);
            Hide();
        };
    }
};

TEST_F(ScriptOperatorWaitTest, WaitStepsParseAndDescribeThemselves) {
    const std::vector<std::string> lines = {
        "wait 5000 for form frmSign",
        "wait 5000 for text frmTerminal.lblStatus Approved by the bank",
        "wait 5000 for text frmUKPopup.lblinfo(11) Gratuity",
        "wait 5000 for box",
        "wait 5000 for box Card declined",
        "wait 250",
    };
    std::string script;
    for (const auto& line : lines) script += line + "\n";
    const std::vector<Step> steps = ScriptOperator::Parse(script);
    ASSERT_EQ(steps.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(steps[i].Describe(), lines[i]);
    }
    EXPECT_EQ(steps[1].kind, Step::Kind::WaitText);
    EXPECT_EQ(steps[1].target, "frmTerminal.lblStatus");
    EXPECT_EQ(steps[1].text, "Approved by the bank");
    EXPECT_EQ(steps[4].text, "Card declined");
    EXPECT_EQ(steps[0].number, 5000);

    struct Bad {
        const char* id;
        const char* line;
    } bad[] = {
        {"not-for", "wait 5000 until form frmSign"},
        {"unknown-thing", "wait 5000 for window frmSign"},
        {"form-without-name", "wait 5000 for form"},
        {"form-with-extra-words", "wait 5000 for form frmSign now"},
        {"text-without-control", "wait 5000 for text frmTerminal Approved"},
        {"text-without-text", "wait 5000 for text frmTerminal.lblStatus"},
        {"no-bound", "wait 0 for box"},
        {"negative-bound", "wait -5 for box"},
        {"bound-not-a-number", "wait soon for box"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.id);
        try {
            ScriptOperator::Parse(std::string("click frmSign.cmdClose\n") + b.line + "\n");
            ADD_FAILURE() << "parsed";
        } catch (const OperatorError& e) {
            EXPECT_NE(std::string(e.what()).find("line 2: "), std::string::npos) << e.what();
        }
    }
}

TEST_F(ScriptOperatorWaitTest, WaitEndsWhenTheSystemGetsThereAndHoldsTheOperatorMeanwhile) {
    struct Row {
        const char* id;
        int approveAt, boxAt, signAt;
        std::vector<Step> waits;  // then a step that notes the time, then `after`
        std::vector<Step> after;
        std::int64_t expectedMs;  // virtual time from the show to the noting step
        const char* readyAtClose;
    };
    const Row rows[] = {
        {"text", 3, 0, 0, {step::WaitForText("frmTerminal.lblStatus", "Approved", 10000)},
         {step::Click("frmTerminal.cmdOK")}, 3000, ""},
        {"box", 0, 2, 0, {step::WaitForBox("declined", 10000), step::Answer(vbOK, "Card declined")},
         {step::Click("frmTerminal.cmdOK")}, 2000, ""},
        {"form-shown-meanwhile", 0, 0, 2, {step::WaitForForm("frmSign", 10000)},
         {step::Click("frmSign.cmdClose"), step::Click("frmTerminal.cmdOK")}, 2000, ""},
        // frmSign opens at 1 s and shows "Ready" two of its ticks later: its
        // loop gets no step before that.
        {"text-in-a-form-shown-meanwhile", 0, 0, 1, {step::WaitForText("frmSign.lblReady", "Ready", 10000)},
         {step::Click("frmSign.cmdClose"), step::Click("frmTerminal.cmdOK")}, 3000, "Ready"},
        // What is there already ends the wait at once.
        {"there-already", 0, 0, 0,
         {step::WaitForText("frmTerminal.lblStatus", "Waiting", 10000), step::WaitForForm("frmTerminal", 10000)},
         {step::Click("frmTerminal.cmdOK")}, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ReleaseDefaultInstances();
        frmTerminal& terminal = DefaultInstance<frmTerminal>();
        terminal.approveAt = row.approveAt;
        terminal.boxAt = row.boxAt;
        terminal.signAt = row.signAt;
        const std::int64_t start = clock::NowMs();
        std::int64_t noted = -1;
        std::vector<Step> steps = row.waits;
        steps.push_back(step::Call("note the time", [&] { noted = clock::NowMs() - start; }));
        steps.insert(steps.end(), row.after.begin(), row.after.end());
        Script(steps);
        terminal.Show(vbModal);
        EXPECT_EQ(noted, row.expectedMs);
        EXPECT_EQ(Operator().RemainingCount(), 0u);
        if (row.signAt) {
            EXPECT_EQ(DefaultInstance<frmSign>().shownAtClose, row.readyAtClose);
        }
    }
}

// A wait asked for by the loop of a form that then hides itself gives way,
// so that loop returns; what it waits for comes after, and the wait goes on
// there with its step.
TEST_F(ScriptOperatorWaitTest, WaitGivesWayWhenTheLoopItWasAskedFromEnds) {
    frmTerminal& terminal = DefaultInstance<frmTerminal>();
    terminal.hideAt = 2;
    Script({step::WaitForForm("frmSign", 10000), step::Click("frmSign.cmdClose")});
    const std::int64_t start = clock::NowMs();
    terminal.Show(vbModal);
    EXPECT_EQ(clock::NowMs() - start, 2000) << "the terminal's loop returned when it hid";
    EXPECT_EQ(Operator().RemainingCount(), 2u) << "the wait is played again";
    DefaultInstance<frmSign>().Show(vbModal);
    EXPECT_EQ(Operator().RemainingCount(), 0u);
}

TEST_F(ScriptOperatorWaitTest, WaitThatTimesOutFailsNamingTheStep) {
    struct Row {
        const char* id;
        int signAt;
        Step wait;
        const char* expected;
    } rows[] = {
        {"text", 0, step::WaitForText("frmTerminal.lblStatus", "Approved", 2000),
         "step \"wait 2000 for text frmTerminal.lblStatus Approved\" timed out: frmTerminal.lblStatus does not show "
         "\"Approved\" after 2000 ms"},
        {"form", 0, step::WaitForForm("frmSign", 2000),
         "step \"wait 2000 for form frmSign\" timed out: form frmSign is not shown after 2000 ms"},
        {"box", 0, step::WaitForBox("", 2000), "step \"wait 2000 for box\" timed out: no message box is open after 2000 ms"},
        // Timing out in a loop that a form opened during the wait.
        {"text-in-a-form-shown-meanwhile", 1, step::WaitForText("frmTerminal.lblStatus", "Approved", 2000),
         "step \"wait 2000 for text frmTerminal.lblStatus Approved\" timed out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ReleaseDefaultInstances();
        auto op = std::make_shared<ScriptOperator>(std::vector<Step>{row.wait, step::Click("frmTerminal.cmdOK")});
        AttachOperator(op);
        frmTerminal& terminal = DefaultInstance<frmTerminal>();
        terminal.signAt = row.signAt;
        const std::int64_t start = clock::NowMs();
        EXPECT_THROW(terminal.Show(vbModal), OperatorError);
        EXPECT_NE(op->Failure().find(row.expected), std::string::npos) << op->Failure();
        EXPECT_EQ(clock::NowMs() - start, 2000);
        EXPECT_EQ(op->Remaining(), "click frmTerminal.cmdOK") << "no step after the wait was played";
    }
    AttachOperator(std::make_shared<ScriptOperator>(std::vector<Step>{}));
}

TEST_F(ScriptOperatorWaitTest, BoxWhileWaitingForTextIsUnexpected) {
    frmTerminal& terminal = DefaultInstance<frmTerminal>();
    terminal.boxAt = 1;
    terminal.approveAt = 3;
    Script({step::WaitForText("frmTerminal.lblStatus", "Approved", 10000), step::Click("frmTerminal.cmdOK")});
    EXPECT_THROW(terminal.Show(vbModal), OperatorError);
    ExpectOperatorFailure();
    EXPECT_NE(Operator().Failure().find("unexpected message box"), std::string::npos) << Operator().Failure();
}

// The one behaviour that lives on the real clock only: a "wait" holds the
// operator for its whole time, also in the loop of a form that the system
// shows during it. The wait is kept to a few milliseconds.
TEST_F(ScriptOperatorWaitTest, RealClockWaitHoldsTheOperatorInAFormShownDuringIt) {
    struct RealClock {
        RealClock() { clock::SetVirtual(false); }
        ~RealClock() { clock::SetVirtual(true); }
    } real;
    frmTerminal& terminal = DefaultInstance<frmTerminal>();
    terminal.intervalMs = 2;
    terminal.signAt = 1;
    std::int64_t start = 0;
    std::int64_t playedAfter = -1;
    Script({step::Call("start", [&] { start = clock::NowMs(); }), step::Wait(30),
            step::Call("note", [&] { playedAfter = clock::NowMs() - start; }),
            // On a busy machine the tick may come after the wait.
            step::WaitForForm("frmSign", 10000), step::Click("frmSign.cmdClose"), step::Click("frmTerminal.cmdOK")});
    terminal.Show(vbModal);
    EXPECT_GE(playedAfter, 30) << "the step after the wait was played inside it";
}

} // namespace
} // namespace vx::forms
