// WinOperator.cpp - the operator's actions on Win32 windows.
#include "platform/forms/WinOperator.h"

#include "platform/forms/Keys.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/WinInternal.h"
#include "platform/forms/Window.h"

#include <utility>

namespace vx::forms::act {

using namespace win32;

namespace {

// Adds the state of the windows and the transcript to the message, so a failed script shows what
// was on screen. It does not return, so callers go on without checking again.
[[noreturn]] void Fail(const std::string& text) {
    throw OperatorError("operator: " + text + "\n" + vx::forms::Describe() + "\n" + transcript::Text());
}

std::string Name(HWND dialog) {
    std::string caption = WindowText(dialog);
    return caption.empty() ? "dialog " + std::to_string(dialog) : "\"" + caption + "\"";
}

// Refuses input a person could not give now.
void CheckReachable(HWND dialog, HWND target, const std::string& what) {
    // The order picks the reason reported: a window that is not shown first, then an open message
    // box, then a disabled window, which is taken to be behind a modal dialog.
    if (!win32::IsWindow(dialog) || !IsWindowVisible(dialog)) Fail(what + ": " + Name(dialog) + " is not shown");
    if (CurrentBox()) Fail(what + ": a message box is open");
    if (!IsWindowEnabled(dialog)) Fail(what + ": " + Name(dialog) + " is behind a modal dialog");
    // Keys are checked against the dialog itself, so this part applies only to actions on a
    // control.
    if (target != dialog) {
        if (!IsWindowVisible(target) || !IsWindowEnabled(target)) {
            Fail(what + ": control " + std::to_string(GetDlgCtrlID(target)) + " of " + Name(dialog) +
                 " is disabled or hidden");
        }
    }
}

HWND Item(HWND dialog, int id, const std::string& what) {
    HWND c = GetDlgItem(dialog, id);
    // Callers get a real handle or an exception, never 0.
    if (!c) Fail(what + ": " + Name(dialog) + " has no control " + std::to_string(id));
    return c;
}

void Input(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    // Input goes to the queue of the thread that owns the window, not straight to its procedure,
    // so it is handled there like a person's input.
    auto q = vx::forms::WindowOwner(target);
    if (!q) Fail("the window's thread has no queue");
    q->PostInputMsg(Msg{target, message, wParam, lParam});
}

LPARAM Centre(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    // The point is in the control's own client area, x in the low word and y in the high word: 80
    // by 24 gives 40,12.
    return MAKELPARAM(static_cast<WORD>(r.right / 2), static_cast<WORD>(r.bottom / 2));
}

void Keystroke(HWND target, const KeyStroke& k) {
    // The forms face's key codes are the virtual-key codes.
    const bool shift = (k.shift & 1) != 0, ctrl = (k.shift & 2) != 0;
    // Modifiers go down before the key and come up after it in reverse order, so they count as
    // held for the key and its character.
    if (shift) Input(target, WM_KEYDOWN, VK_SHIFT, 1);
    if (ctrl) Input(target, WM_KEYDOWN, VK_CONTROL, 1);
    Input(target, WM_KEYDOWN, static_cast<WPARAM>(k.keyCode), 1);
    int ch = k.keyAscii;
    if (ch == 0 && k.keyCode == VK_TAB) ch = '\t';
    // Ctrl with a letter gives the control character: Ctrl+C is 'C' - 'A' + 1 = 3. A character the
    // stroke already carries is kept.
    if (ctrl && ch == 0 && k.keyCode >= 'A' && k.keyCode <= 'Z') ch = k.keyCode - 'A' + 1;
    if (ch != 0) Input(target, WM_CHAR, static_cast<WPARAM>(ch), 1);
    Input(target, WM_KEYUP, static_cast<WPARAM>(k.keyCode), 1);
    if (ctrl) Input(target, WM_KEYUP, VK_CONTROL, 1);
    if (shift) Input(target, WM_KEYUP, VK_SHIFT, 1);
}

void Click(HWND control) {
    Input(control, WM_LBUTTONDOWN, 1, Centre(control));
    Input(control, WM_LBUTTONUP, 0, Centre(control));
}

HWND KeyTarget(HWND dialog) {
    HWND focus = FocusOf(dialog);
    // Keys go to the control with the focus if it belongs to this dialog; otherwise the dialog
    // itself gets them.
    return focus && (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
}

bool IsTopLevelShown(const std::shared_ptr<win32::detail::Window>& w) {
    return !(w->style & WS_CHILD) && IsWindowVisible(w->hwnd);
}

} // namespace

HWND FindDialog(const std::string& caption) {
    HWND found = 0;
    for (HWND h : win32::detail::TopLevelWindows()) {
        auto w = win32::detail::Find(h);
        // The loop does not stop at a match. The windows come oldest first, so of several with the
        // same caption the newest is answered. A window already gone has no record and is passed
        // over.
        if (w && IsTopLevelShown(w) && WindowText(h) == caption) found = h;
    }
    if (!found) Fail("no shown window is captioned \"" + caption + "\"");
    return found;
}

HWND FindDialog(std::thread::id thread) {
    HWND found = 0;
    for (HWND h : win32::detail::TopLevelWindows()) {
        auto w = win32::detail::Find(h);
        // As with captions, the newest shown window of the thread wins, which is the dialog opened
        // last.
        if (w && w->thread == thread && IsTopLevelShown(w)) found = h;
    }
    if (!found) Fail("the thread shows no window");
    return found;
}

void ClickItem(HWND dialog, int id) {
    const std::string what = "click " + std::to_string(id) + " of " + Name(dialog);
    HWND c = Item(dialog, id, what);
    CheckReachable(dialog, c, what);
    // Recorded only after the checks, so a refused action does not appear in the transcript, and
    // before the input is posted, so it precedes what the click causes.
    transcript::Add("action", what);
    Click(c);
}

void TypeItem(HWND dialog, int id, const std::string& text) {
    const std::string what = "type \"" + text + "\" into " + std::to_string(id) + " of " + Name(dialog);
    HWND c = Item(dialog, id, what);
    CheckReachable(dialog, c, what);
    transcript::Add("action", what);
    // The click gives the control the focus and, in an edit, puts the caret at the end. Typing
    // "12" into an edit holding "AB" therefore gives "AB12"; the old text is not replaced.
    Click(c);
    for (char ch : text) Keystroke(c, StrokeForChar(ch));
}

void PressDialogKey(HWND dialog, const std::string& key) {
    auto stroke = ParseKeyName(key);
    if (!stroke) Fail("key " + key + " is unknown");
    const std::string what = "key " + key + " on " + Name(dialog);
    // Only the dialog is checked, since the key goes to whatever has the focus.
    CheckReachable(dialog, dialog, what);
    transcript::Add("action", what);
    Keystroke(KeyTarget(dialog), *stroke);
}

namespace {

// Checks entry `index` of list box `id` and records the action; answers the
// list and the entry's point in it.
std::pair<HWND, LPARAM> Entry(HWND dialog, int id, int index, const std::string& what) {
    HWND c = Item(dialog, id, what);
    CheckReachable(dialog, c, what);
    const int count = static_cast<int>(ListItemsOf(c).size());
    if (index < 0 || index >= count) Fail(what + ": no such entry");
    transcript::Add("action", what);
    auto w = win32::detail::Find(c);
    const int top = w->list.top;
    const int height = w->list.itemHeight;
    // The middle of the entry's row, undoing the list box's own calculation: entry 5 with top 3
    // and height 16 gives y = 2 * 16 + 8 = 40, which the list box turns back into 5.
    return {c, MAKELPARAM(2, static_cast<WORD>((index - top) * height + height / 2))};
}

} // namespace

void ClickEntry(HWND dialog, int id, int index) {
    const auto [c, at] = Entry(dialog, id, index,
                               "click entry " + std::to_string(index) + " of " + std::to_string(id) + " of " + Name(dialog));
    Input(c, WM_LBUTTONDOWN, 1, at);
    Input(c, WM_LBUTTONUP, 0, at);
}

void DoubleClickItem(HWND dialog, int id, int index) {
    const auto [c, at] = Entry(dialog, id, index,
                               "double-click entry " + std::to_string(index) + " of " + std::to_string(id) + " of " +
                                   Name(dialog));
    // The full first click is needed: its press selects the entry, and the double-click message
    // then reports whatever is selected.
    Input(c, WM_LBUTTONDOWN, 1, at);
    Input(c, WM_LBUTTONUP, 0, at);
    Input(c, WM_LBUTTONDBLCLK, 1, at);
    Input(c, WM_LBUTTONUP, 0, at);
}

void MoveMouse(HWND window, int x, int y) {
    // Being shown is enough here: a mouse can pass over a disabled window or one behind a message
    // box, so CheckReachable is not used.
    if (!win32::IsWindow(window) || !IsWindowVisible(window)) Fail("mouse over window " + std::to_string(window) + ": not shown");
    transcript::Add("action", "mouse to " + std::to_string(x) + "," + std::to_string(y));
    Input(window, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

} // namespace vx::forms::act
