// Operator.cpp - the attached operator and the actions it makes.
#include "platform/forms/Operator.h"

#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/forms/Keys.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/SocketOperator.h"
#include "platform/forms/WinInternal.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace vx::forms {

namespace {

// Turns what an operator does into input for the thread that owns the target. A control action
// resolves its target, checks that a person could use it now, adds a transcript entry and posts a
// lambda; the effect comes when the queue runs that lambda, not when the action returns. Refusals
// leave through Fail as an OperatorError that carries the UI state and the transcript. The
// attached operator and the swipe reader are process-wide and guarded by gMutex, and the idle hook
// and stall describer ask AttachedOperator afresh on each run.
std::mutex gMutex;
std::shared_ptr<Operator> gOperator;
std::function<void(const std::string&)> gSwipeReader;
// Holds what AddStallDescriber returned; AttachOperator registers the describer only while this is
// zero, so later attaches do not repeat its text.
int gDescriber = 0;

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts are needed because tolower is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Callers go on to dereference pointers they have just tested, relying on this never returning.
[[noreturn]] void Fail(const std::string& text) {
    throw OperatorError("operator: " + text + "\n" + Describe() + "\n" + transcript::Text());
}

// Refuses input that a person could not give now.
void CheckForm(Form& form, const std::string& what) {
    if (!form.IsLoaded() || !form.Visible()) Fail(what + ": form " + form.Name() + " is not shown");
    // CurrentBox looks across threads, so a box open on one thread also refuses input to forms of
    // another.
    if (CurrentBox()) Fail(what + ": a message box is open");
    if (!form.AcceptsInput()) Fail(what + ": form " + form.Name() + " is behind a modal form");
}

void CheckControl(Control& c, const std::string& what) {
    CheckForm(c.Parent(), what);
    if (!c.Reachable()) Fail(what + ": " + c.Path() + " is disabled or hidden");
}

// The action is kept until the form's own queue runs it, after the caller may have returned, so
// texts and indexes must be captured by value.
void Deliver(Form& form, std::function<void()> action) { form.Queue().PostInput(form.hWnd(), std::move(action)); }

void Record(const std::string& text) { transcript::Add("action", text); }

// Keys go to the form and not to a named control, which is why Type moves the focus before calling
// this.
void TypeInto(Form& form, const std::string& text) {
    for (char ch : text) {
        KeyStroke k = StrokeForChar(ch);
        form.KeyInput(k.keyCode, k.shift, k.keyAscii);
    }
}

} // namespace

// Passing null detaches: the idle hook is cleared, while the stall describer stays registered and
// simply leaves out the operator's part.
void AttachOperator(std::shared_ptr<Operator> op) {
    std::lock_guard lock(gMutex);
    gOperator = std::move(op);
    if (!gDescriber) {
        gDescriber = AddStallDescriber([] {
            std::string text = Describe();
            if (auto o = AttachedOperator()) {
                std::string more = o->Describe();
                if (!more.empty()) text += "\n" + more;
            }
            return text + "\n" + transcript::Text();
        });
    }
    if (gOperator) {
        // The hook holds no operator itself. It takes a shared pointer for the length of the call,
        // so the operator stays alive during OnIdle even if another is attached meanwhile.
        SetIdleHook([](ThreadQueue& q, const std::string& what) {
            auto o = AttachedOperator();
            return o && o->OnIdle(q, what);
        });
    } else {
        SetIdleHook(nullptr);
    }
}

std::shared_ptr<Operator> AttachedOperator() {
    std::lock_guard lock(gMutex);
    return gOperator;
}

void AttachOperatorFromEnvironment(bool testProcess) {
    const char* value = std::getenv("VX_OPERATOR");
    // A variable that is set but empty is treated like an unset one.
    std::string v = value ? value : "";
    // rfind with position 0 tests for a prefix. Both prefixes are 7 characters long, so
    // "script:a.txt" leaves "a.txt" after substr(7).
    if (v.rfind("script:", 0) == 0) {
        std::ifstream in(v.substr(7));
        if (!in) throw OperatorError("operator: cannot read the script " + v.substr(7));
        std::stringstream text;
        text << in.rdbuf();
        AttachOperator(std::make_shared<ScriptOperator>(ScriptOperator::Parse(text.str())));
        return;
    }
    if (v.rfind("socket:", 0) == 0) {
        AttachOperator(std::make_shared<SocketOperator>(v.substr(7)));
        return;
    }
    if (!v.empty()) throw OperatorError("operator: VX_OPERATOR=" + v + " is not offered by this build");
    // With no steps to play, the operator is still attached, so the idle hook is set in a test
    // process.
    if (testProcess) AttachOperator(std::make_shared<ScriptOperator>(std::vector<Step>{}));
}

std::string Describe() {
    std::string text = "forms:";
    for (Form* f : LoadedForms()) {
        text += " " + f->Name() + (f->Visible() ? "(shown)" : "(hidden)");
    }
    text += "\nmodal stack:";
    // A null entry in the modal stack stands for a message box, so code walking the stack must
    // test for it.
    for (Form* f : ModalStack()) text += " " + (f ? f->Name() : std::string("<message box>"));
    Form* active = Screen::ActiveForm();
    text += "\nfocus: ";
    if (active) {
        Control* c = active->ActiveControl();
        text += c ? c->Path() : active->Name();
    } else {
        text += "(none)";
    }
    if (const OpenBox* box = CurrentBox()) text += "\nopen box: [" + box->record.title + "] " + box->record.prompt;
    for (win32::HWND h : win32::detail::TopLevelWindows()) {
        if (!win32::IsWindowVisible(h)) continue;
        text += "\nwindow \"" + win32::WindowText(h) + "\"" + (win32::IsWindowEnabled(h) ? "" : " (disabled)");
        // The focus is printed as a control id, and only when the focused window is a child of
        // this top-level window.
        if (win32::HWND focus = win32::FocusOf(h); focus && win32::IsChild(h, focus)) {
            text += " focus " + std::to_string(win32::GetDlgCtrlID(focus));
        }
    }
    return text;
}

namespace act {

// Neither loop stops at a match, so the last one wins: the highest on the modal stack or, failing
// that, the newest loaded form. The modal stack is searched first because an instance there takes
// precedence over a newer one outside it. Names match without regard to case.
Form& ResolveForm(const std::string& name) {
    Form* found = nullptr;
    for (Form* f : ModalStack()) {
        if (f && SameText(f->Name(), name)) found = f;
    }
    if (!found) {
        for (Form* f : LoadedForms()) {
            if (SameText(f->Name(), name)) found = f;
        }
    }
    if (!found) Fail("form " + name + " is not loaded");
    return *found;
}

// Splits at the first dot, then takes an optional index off the end. For "frmB.opt(1)" the form is
// "frmB" and the rest "opt(1)"; stoi reads "1)" as 1 and the name is cut to "opt". Without
// parentheses the index stays -1.
Control& Resolve(const std::string& path) {
    auto dot = path.find('.');
    if (dot == std::string::npos) Fail("target " + path + " names no control");
    Form& form = ResolveForm(path.substr(0, dot));
    std::string name = path.substr(dot + 1);
    int index = -1;
    auto paren = name.find('(');
    if (paren != std::string::npos && name.back() == ')') {
        try {
            index = std::stoi(name.substr(paren + 1));
        } catch (...) {
            // An index such as "()" makes stoi throw; this turns it into an OperatorError like the
            // other bad targets.
            Fail("target " + path + " has a bad index");
        }
        name = name.substr(0, paren);
    }
    Control* c = form.FindControl(name, index);
    if (!c) Fail("control " + path + " does not exist");
    return *c;
}

void Click(Control& control) {
    CheckControl(control, "click " + control.Path());
    Record("click " + control.Path());
    Deliver(control.Parent(), [&control] {
        // Checked again because input queued earlier may have disabled the control, hidden the
        // form or opened a box since the call.
        CheckControl(control, "click " + control.Path());
        Form& form = control.Parent();
        // The click on a control that takes the focus happens only when
        // Validate lets the focus move.
        if (control.TakesFocus() && !form.MoveFocus(&control)) return;
        control.OperatorClick();
    });
}

void Click(const std::string& path) { Click(Resolve(path)); }

// Uses the first character of the mask, once for each byte of the text: mask "*" and text "1234"
// give "****". Controls other than a TextBox, and boxes without a mask, keep the text as it is.
std::string TypedForTheRecord(const Control& control, const std::string& text) {
    const auto* box = dynamic_cast<const TextBox*>(&control);
    if (!box) return text;
    const std::string mask = box->PasswordChar();
    return mask.empty() ? text : std::string(text.size(), mask[0]);
}

void Type(Control& control, const std::string& text) {
    CheckControl(control, "type into " + control.Path());
    if (!control.TakesFocus()) Fail("type into " + control.Path() + ": it takes no keys");
    Record("type \"" + TypedForTheRecord(control, text) + "\" into " + control.Path());
    // The lambda carries the real text; masking applies to the transcript entry alone. If the
    // focus may not move, no key is sent, so nothing lands in the control that kept it.
    Deliver(control.Parent(), [&control, text] {
        CheckControl(control, "type into " + control.Path());
        Form& form = control.Parent();
        if (!form.MoveFocus(&control)) return;
        TypeInto(form, text);
    });
}

void Type(const std::string& path, const std::string& text) { Type(Resolve(path), text); }

void PressKey(const std::string& key) {
    auto stroke = ParseKeyName(key);
    if (!stroke) Fail("key " + key + " is unknown");
    // The form active at the time of the call gets the key, even if another has become active when
    // the input runs.
    Form* form = Screen::ActiveForm();
    if (!form) Fail("key " + key + ": no form is active");
    CheckForm(*form, "key " + key);
    Record("key " + key + " on " + form->Name());
    KeyStroke k = *stroke;
    Deliver(*form, [form, k] { form->KeyInput(k.keyCode, k.shift, k.keyAscii); });
}

void Choose(ListControl& list, int index) {
    CheckControl(list, "choose in " + list.Path());
    // List items count from 0, so a list of 3 takes 0 to 2, whereas ChooseItem counts from 1.
    if (index < 0 || index >= list.ListCount()) Fail("choose " + std::to_string(index) + " in " + list.Path() + ": no such item");
    Record("choose " + std::to_string(index) + " in " + list.Path());
    Deliver(list.Parent(), [&list, index] {
        // A refused focus move leaves the selection as it was, though the transcript already has
        // the entry.
        if (!list.Parent().MoveFocus(&list)) return;
        list.ListIndex(index);
    });
}

void Choose(const std::string& path, int index) {
    auto* list = dynamic_cast<ListControl*>(&Resolve(path));
    if (!list) Fail(path + " is not a list");
    Choose(*list, index);
}

void ChooseTab(TabControl& tabs, int tab) {
    CheckControl(tabs, "tab " + tabs.Path());
    // The range test must come first, so that TabVisible and TabEnabled are asked about existing
    // tabs only.
    if (tab < 0 || tab >= tabs.Tabs() || !tabs.TabVisible(tab) || !tabs.TabEnabled(tab)) {
        Fail("tab " + std::to_string(tab) + " of " + tabs.Path() + " is missing, hidden or disabled");
    }
    Record("tab " + std::to_string(tab) + " of " + tabs.Path());
    Deliver(tabs.Parent(), [&tabs, tab] {
        if (!tabs.Parent().MoveFocus(&tabs)) return;
        tabs.Tab(tab);
    });
}

void ChooseTab(const std::string& path, int tab) {
    auto* tabs = dynamic_cast<TabControl*>(&Resolve(path));
    if (!tabs) Fail(path + " is not a tab control");
    ChooseTab(*tabs, tab);
}

void ChooseCell(Grid& grid, int row, int col) {
    CheckControl(grid, "cell of " + grid.Path());
    // Rows and columns both count from 0; a grid of 3 rows takes rows 0 to 2.
    if (row < 0 || row >= grid.Rows() || col < 0 || col >= grid.Cols()) {
        Fail("cell " + std::to_string(row) + "," + std::to_string(col) + " of " + grid.Path() + " does not exist");
    }
    Record("cell " + std::to_string(row) + "," + std::to_string(col) + " of " + grid.Path());
    Deliver(grid.Parent(), [&grid, row, col] {
        if (!grid.Parent().MoveFocus(&grid)) return;
        grid.ClickCell(row, col);
    });
}

void ChooseCell(const std::string& path, int row, int col) {
    auto* grid = dynamic_cast<Grid*>(&Resolve(path));
    if (!grid) Fail(path + " is not a grid");
    ChooseCell(*grid, row, col);
}

void PressButton(Toolbar& toolbar, const std::string& key) {
    Toolbar* bar = &toolbar;
    CheckControl(*bar, "button " + key + " of " + bar->Path());
    ToolbarButton* b = nullptr;
    // Buttons count from 1 and keys must match exactly, case included. With duplicate keys the
    // last button is the one checked.
    for (int i = 1; i <= bar->ButtonCount(); ++i) {
        if (bar->Button(i).key == key) b = &bar->Button(i);
    }
    if (!b) Fail("button " + key + " of " + bar->Path() + " does not exist");
    if (!b->visible || !b->enabled || b->style == tbrSeparator) {
        Fail("button " + key + " of " + bar->Path() + " is disabled or hidden");
    }
    Record("button " + key + " of " + bar->Path());
    // Captures the key instead of the button pointer, so the toolbar looks the button up when the
    // input runs. No focus move is asked for here, unlike in the list and grid actions.
    Deliver(bar->Parent(), [bar, key] { bar->PressButton(key); });
}

void PressButton(const std::string& toolbarPath, const std::string& key) {
    auto* bar = dynamic_cast<Toolbar*>(&Resolve(toolbarPath));
    if (!bar) Fail(toolbarPath + " is not a toolbar");
    PressButton(*bar, key);
}

void ChooseItem(ListView& listView, int index) {
    ListView* lv = &listView;
    CheckControl(*lv, "item of " + lv->Path());
    // Items count from 1, so a view with 3 items takes 1 to 3 and refuses 0.
    if (index < 1 || index > lv->ItemCount()) Fail("item " + std::to_string(index) + " of " + lv->Path() + " does not exist");
    Record("item " + std::to_string(index) + " of " + lv->Path());
    Deliver(lv->Parent(), [lv, index] {
        if (!lv->Parent().MoveFocus(lv)) return;
        lv->SelectItem(index);
    });
}

void ChooseItem(const std::string& listViewPath, int index) {
    auto* lv = dynamic_cast<ListView*>(&Resolve(listViewPath));
    if (!lv) Fail(listViewPath + " is not a list view");
    ChooseItem(*lv, index);
}

void PressDropDown(LookupCombo& combo) {
    LookupCombo* c = &combo;
    CheckControl(*c, "drop-down of " + c->Path());
    Record("drop-down of " + c->Path());
    Deliver(c->Parent(), [c] {
        if (!c->Parent().MoveFocus(c)) return;
        c->PressDropDown();
    });
}

void PressDropDown(const std::string& comboPath) {
    auto* combo = dynamic_cast<LookupCombo*>(&Resolve(comboPath));
    if (!combo) Fail(comboPath + " is not a lookup combo");
    PressDropDown(*combo);
}

void Tick(CheckBox& box, bool on) {
    CheckControl(box, "tick " + box.Path());
    Record(std::string(on ? "tick " : "untick ") + box.Path());
    Deliver(box.Parent(), [&box, on] {
        if (!box.Parent().MoveFocus(&box)) return;
        // The state is read when the input runs, so clicks queued earlier are taken into account.
        // A box with Value 1 asked to be on gets no click, since that would untick it; the focus
        // move and the record still happen.
        if ((box.Value() == 1) != on) box.OperatorClick();
    });
}

void Tick(const std::string& path, bool on) {
    auto* box = dynamic_cast<CheckBox*>(&Resolve(path));
    if (!box) Fail(path + " is not a check box");
    Tick(*box, on);
}

void CloseBox(Form& form) {
    CheckForm(form, "close " + form.Name());
    Record("close box of " + form.Name());
    Deliver(form, [&form] { form.CloseBox(); });
}

void CloseBox(const std::string& formName) { CloseBox(ResolveForm(formName)); }

// Does not go through CheckForm, which refuses input while a box is open. The button is checked
// here so that a wrong answer fails at the caller, before anything is recorded as answered.
void Answer(int answer) {
    const OpenBox* box = CurrentBox();
    if (!box) Fail("answer " + std::to_string(answer) + ": no message box is open");
    bool known = answer == kHelpAnswer ? box->help
                                       : std::find(box->buttons.begin(), box->buttons.end(), answer) != box->buttons.end();
    if (!known) Fail("answer " + std::to_string(answer) + ": the box has no such button");
    Record("answer " + std::to_string(answer));
    // The answer must run on the thread that waits in MsgBox, as its nested loop is what handles
    // the posted input. The handle is 0 because the input belongs to no form.
    auto q = ThreadQueue::ForThread(box->thread);
    if (!q) Fail("answer: the box's thread has no queue");
    q->PostInput(0, [answer] { AnswerBox(answer); });
}

void Swipe(const std::string& track) {
    std::function<void(const std::string&)> reader;
    {
        std::lock_guard lock(gMutex);
        // The reader is copied under the lock and called after its release, so it may itself call
        // SetSwipeReader without deadlocking on the non-recursive mutex.
        reader = gSwipeReader;
    }
    // Only the length is recorded, which keeps the card data out of this entry.
    Record("swipe " + std::to_string(track.size()) + " characters");
    if (reader) {
        // A reader is called directly on the calling thread, without a queue and without needing
        // an active form.
        reader(track);
        return;
    }
    Form* form = Screen::ActiveForm();
    if (!form) Fail("swipe: no form is active");
    CheckForm(*form, "swipe");
    Deliver(*form, [form, track] { TypeInto(*form, track); });
}

void SetSwipeReader(std::function<void(const std::string&)> reader) {
    std::lock_guard lock(gMutex);
    gSwipeReader = std::move(reader);
}

void Wait(std::int64_t ms) {
    // Recorded before the loop runs, so entries made by timers or input during the wait come after
    // it.
    Record("wait " + std::to_string(ms) + " ms");
    ThreadQueue::Current().RunFor(ms);
}

} // namespace act

} // namespace vx::forms
