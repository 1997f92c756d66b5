// Operator.h - the one interface through which everything a person does
// reaches the forms: the operator and its actions.
//
// Exports: Operator (the attached operator's interface), AttachOperator,
// AttachedOperator, AttachOperatorFromEnvironment, OperatorError, and the
// actions in namespace vx::forms::act (Resolve, Click, Type, PressKey,
// Choose, ChooseTab, Tick, CloseBox, Answer, Swipe, Wait, SetSwipeReader),
// plus Describe (what the UI shows now, for diagnostics).
//
// An action checks its target when it is made (missing, disabled, hidden or
// refused because a modal form or message box is above it: OperatorError),
// is recorded in the transcript, and is posted as input to the thread that
// owns the target, so the loop orders it against timers and I/O. Targets are
// named "frmB.cmdOK" or "frmB.opt(1)"; when several instances of a form are
// loaded the one highest on the modal stack (else the newest) is meant. No
// form logic may depend on which operator is attached.
#pragma once

#include "platform/forms/MessageQueue.h"
#include "platform/forms/Transcript.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace vx::forms {

class Control;
class Form;
class ListControl;
class TabControl;
class CheckBox;
class Grid;
class Toolbar;
class ListView;
class LookupCombo;

class OperatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Operator {
public:
    virtual ~Operator() = default;
    // The loop of `queue`'s thread has nothing to do and waits for input
    // (`waitingFor` names the wait). Returns true when the operator acted.
    virtual bool OnIdle(ThreadQueue& queue, const std::string& waitingFor) = 0;
    // A message box just opened (and is in the transcript).
    virtual void OnMessageBox(const BoxRecord& box) { (void)box; }
    // Extra text for a stall diagnostic (remaining steps).
    virtual std::string Describe() const { return {}; }
};

// Attaches the process's operator (null detaches). Each process has its own.
void AttachOperator(std::shared_ptr<Operator> op);
std::shared_ptr<Operator> AttachedOperator();

// Attaches from VX_OPERATOR: "script:<file>" plays the script file;
// "socket:<path in the system root>" serves a test in another process over
// a Unix-domain socket there (SocketOperator.h), on the calling thread's
// loop. Unset, a test process (`testProcess`) gets a script operator without
// steps, which fails on any input request; otherwise nothing is attached (the
// till program attaches its window). Throws OperatorError for a value it
// cannot use.
void AttachOperatorFromEnvironment(bool testProcess);

// The forms, the modal stack, the focus and the open box, one line each.
std::string Describe();

namespace act {

// The control named by `path` ("frmB.cmdOK", "frmB.opt(1)"); OperatorError
// when the form or the control is not loaded.
Control& Resolve(const std::string& path);
Form& ResolveForm(const std::string& name);

// Moves the focus to the control (Validate may cancel: then no click
// happens) and clicks it.
void Click(Control& control);
void Click(const std::string& path);
// Moves the focus there, then types `text` key by key.
void Type(Control& control, const std::string& text);
// What a transcript keeps of `text` typed into `control`: for a box that
// masks its text, the mask as the screen shows it, so no record holds a
// password; else the text.
std::string TypedForTheRecord(const Control& control, const std::string& text);
void Type(const std::string& path, const std::string& text);
// A key ("Enter", "Esc", "Tab", "Shift+Tab", "F1", "Down", "a", "Ctrl+C")
// for the active form.
void PressKey(const std::string& key);
// Chooses item `index` of a list or combo box.
void Choose(ListControl& list, int index);
void Choose(const std::string& path, int index);
// Brings tab `tab` of a tab control to the front.
void ChooseTab(TabControl& tabs, int tab);
void ChooseTab(const std::string& path, int tab);
// Moves the focus to a grid and clicks cell (row, col).
void ChooseCell(Grid& grid, int row, int col);
void ChooseCell(const std::string& path, int row, int col);
// Presses a toolbar button by key (refused when hidden, disabled or a
// separator), chooses a list-view item (1-based), presses a lookup combo's
// drop-down button.
void PressButton(Toolbar& toolbar, const std::string& key);
void PressButton(const std::string& toolbarPath, const std::string& key);
void ChooseItem(ListView& listView, int index);
void ChooseItem(const std::string& listViewPath, int index);
void PressDropDown(LookupCombo& combo);
void PressDropDown(const std::string& comboPath);
// Sets a check box to ticked (true) or not by clicking it when needed.
void Tick(CheckBox& box, bool on);
void Tick(const std::string& path, bool on);
// Presses a form's close box.
void CloseBox(Form& form);
void CloseBox(const std::string& formName);
// Answers the open message box with `answer` (vbOK.., kHelpAnswer).
// OperatorError when no box is open or it has no such button.
void Answer(int answer);
// Swipes a card: by default keystrokes of `track` into the focused control
// (a keyboard wedge); a reader set by SetSwipeReader takes it instead.
void Swipe(const std::string& track);
void SetSwipeReader(std::function<void(const std::string& track)> reader);
// Lets `ms` pass while the calling thread's loop pumps.
void Wait(std::int64_t ms);

} // namespace act

} // namespace vx::forms
