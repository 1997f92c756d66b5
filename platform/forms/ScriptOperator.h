// ScriptOperator.h - an operator that plays a list of steps: the scripted
// operator of tests and of VX_OPERATOR=script:<file>.
//
// Exports: Step (and the step makers in namespace vx::forms::step),
// PlayStep, ScriptOperator.
//
// Steps are played one at a time, only when the UI thread waits for input
// with nothing else to do. The operator fails (OperatorError, also kept in
// Failure() for a test's tear-down, whatever code above caught it):
//  - when a message box opens that the next step (after any waits) does not
//    answer, or whose text lacks what the answering step expects;
//  - when a step's target is missing, disabled, hidden or behind a modal form.
// Steps left over at the end are reported by Remaining(). A script file has
// one step per line ("#" starts a comment):
//   click frmB.cmdOK        type frmB.txtAmount 12a34   key Shift+Tab
//   choose frmB.cboType 2   tab frmB.tabMain 1          tick frmB.chkPrint
//   cell frmB.grdItems 2 3
//   untick frmB.chkPrint    close frmB                  swipe ;4111=2512?
//   wait 3000               answer Yes [text the prompt must contain]
// Answers are OK, Cancel, Abort, Retry, Ignore, Yes, No, Help or a number.
#pragma once

#include "platform/forms/Operator.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vx::forms {

struct Step {
    enum class Kind { Click, Type, Key, Choose, Cell, Tab, Tick, Untick, Close, Answer, Swipe, Wait, Call };
    Kind kind = Kind::Call;
    std::string target;       // control path, form name or key name
    std::string text;         // text to type, swipe data, expected prompt part
    std::int64_t number = 0;  // item, tab, answer or milliseconds
    std::function<void()> call;
    // One line as a script would write it, for transcripts.
    std::string Describe() const;
};

namespace step {
Step Click(std::string path);
Step Type(std::string path, std::string text);
Step Key(std::string key);
Step Choose(std::string path, int index);
Step Tab(std::string path, int tab);
// Clicks cell (row, col) of a grid.
Step Cell(std::string path, int row, int col);
Step Tick(std::string path);
Step Untick(std::string path);
Step Close(std::string formName);
// Answers the next message box; `expect` (when not empty) must be part of
// its prompt.
Step Answer(int answer, std::string expect = {});
Step Swipe(std::string track);
Step Wait(std::int64_t ms);
// Runs `call` on the UI thread as a step (a peer's move, a test's check).
Step Call(std::string what, std::function<void()> call);
} // namespace step

// Plays one step through the operator's actions (Operator.h) on the calling
// thread, after recording it in the transcript. Throws OperatorError as the
// action does (missing, disabled or hidden target, no such box button).
void PlayStep(const Step& s);

class ScriptOperator : public Operator {
public:
    explicit ScriptOperator(std::vector<Step> steps);

    // Parses a script (see the file comment). Throws OperatorError naming the
    // line of a step it cannot read.
    static std::vector<Step> Parse(const std::string& script);

    // Appends more steps.
    void Add(std::vector<Step> steps);

    bool OnIdle(ThreadQueue& queue, const std::string& waitingFor) override;
    void OnMessageBox(const BoxRecord& box) override;
    std::string Describe() const override;

    // Steps not played yet, one line each ("" when none).
    std::string Remaining() const;
    std::size_t RemainingCount() const;
    // The first failure's text ("" when none).
    std::string Failure() const;

private:
    [[noreturn]] void Fail(const std::string& text);

    mutable std::mutex mutex_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::string failure_;
};

} // namespace vx::forms
