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
//   wait 10000 for form frmB                  (until the form is shown)
//   wait 10000 for text frmB.lblInfo Approved (until the control shows it)
//   wait 10000 for box [text the prompt must contain]
//   itemclick "Caption" 201      itemtype "Caption" 301 0712   itemkey "Caption" Esc
//   itemdblclick "Caption" 301 2 (a Win32 dialog by caption, a control by id)
// Answers are OK, Cancel, Abort, Retry, Ignore, Yes, No, Help or a number.
//
// "wait MS" lets MS pass. "wait MS for ..." waits for the system instead
// of the clock: it ends as soon as the form is shown, the control (visible,
// its form shown) shows a text that contains the given one (a text box's or
// a list's Text, else its Caption), or a message box is open whose prompt
// contains the given text; MS is its upper bound, after which the operator
// fails naming the step. Both hold the operator for their whole time: no
// step after them is played, not even in a loop that a form or a box opened
// during the wait runs, until the wait is over (for "wait MS for ...", until
// what it waits for is there).
#pragma once

#include "platform/forms/Operator.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vx::forms {

struct Step {
    enum class Kind {
        Click, Type, Key, Choose, Cell, Tab, Tick, Untick, Close, Answer, Swipe, Wait, Call,
        WaitForm, WaitText, WaitBox, ItemClick, ItemType, ItemKey, ItemDoubleClick
    };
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
// Waits at most `ms` until form `formName` is shown.
Step WaitForForm(std::string formName, std::int64_t ms);
// Waits at most `ms` until the control `path` shows a text containing `text`.
Step WaitForText(std::string path, std::string text, std::int64_t ms);
// Waits at most `ms` until a message box is open whose prompt contains
// `expect` (any box when empty).
Step WaitForBox(std::string expect, std::int64_t ms);
// Win32 dialogs, by caption: click control `id`, type into it, press a key
// for the dialog's focus, double-click entry `index` of list box `id`.
Step ClickItem(std::string caption, int id);
Step TypeItem(std::string caption, int id, std::string text);
Step DialogKey(std::string caption, std::string key);
Step DoubleClickItem(std::string caption, int id, int index);
// Runs `call` on the UI thread as a step (a peer's move, a test's check).
Step Call(std::string what, std::function<void()> call);
} // namespace step

// Plays one step through the operator's actions (Operator.h) on the calling
// thread, after recording it in the transcript. Throws OperatorError as the
// action does (missing, disabled or hidden target, no such box button), and
// for a "wait MS for ..." step whose bound passed.
void PlayStep(const Step& s);

// Whether what a "wait MS for ..." step waits for is there now (false for
// every other kind).
bool WaitConditionHolds(const Step& s);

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
    // Plays a "wait MS for ..." step; fails when its bound passes.
    void PlayWaitFor(const Step& s, ThreadQueue& queue);
    // While a "wait MS for ..." step plays lower on the stack: false when the
    // operator is still held, true when what it waits for has come.
    bool WaitForReleased();

    // The "wait MS for ..." step in progress on the UI thread, if any.
    struct WaitFor {
        const Step* step = nullptr;
        std::int64_t deadline = 0;
        bool met = false;
    };
    WaitFor waitFor_;

    mutable std::mutex mutex_;
    // The steps not played yet, the next first.
    std::deque<Step> steps_;
    std::string failure_;
};

} // namespace vx::forms
