// WinOperator.h - the operator's actions and observations on the Win32
// face: a dialog is addressed by its caption or by the thread that owns it,
// a control by its id.
//
// Exports (namespace vx::forms::act): FindDialog, ClickItem, TypeItem,
// PressDialogKey, ClickEntry, DoubleClickItem, MoveMouse.
//
// As on the forms face, an action checks its target when it is made (not
// shown, disabled, behind a modal dialog or a message box: OperatorError),
// is recorded in the transcript and reaches the target's thread as input
// messages in its queue: a click as WM_LBUTTONDOWN and WM_LBUTTONUP, a key
// as WM_KEYDOWN (virtual-key code), WM_CHAR (when the key gives one) and
// WM_KEYUP, with Shift and Ctrl pressed around it; keys go to the focus of
// the dialog's thread (the dialog itself when nothing has it).
#pragma once

#include "platform/forms/Operator.h"
#include "platform/forms/WinUser.h"

#include <string>
#include <thread>

namespace vx::forms::act {

// The shown top-level window of the Win32 face with this caption (the
// newest when several), or the one that `thread` owns; OperatorError when
// none is shown.
win32::HWND FindDialog(const std::string& caption);
win32::HWND FindDialog(std::thread::id thread);

// Clicks control `id` of `dialog` as the mouse does (a push button is
// pressed, an edit or a list box takes the focus).
void ClickItem(win32::HWND dialog, int id);
// Clicks control `id`, then types `text` key by key.
void TypeItem(win32::HWND dialog, int id, const std::string& text);
// A key by name ("Esc", "Enter", "Tab", "Shift+Tab", "F1", "Down", "a",
// "Shift+Y", "Ctrl+C") for the focus of the dialog's thread.
void PressDialogKey(win32::HWND dialog, const std::string& key);
// Clicks entry `index` of list box `id` (one of its entries in view).
void ClickEntry(win32::HWND dialog, int id, int index);
// Double-clicks entry `index` of list box `id`.
void DoubleClickItem(win32::HWND dialog, int id, int index);
// Moves the mouse over `window` to (x, y) in its client area.
void MoveMouse(win32::HWND window, int x, int y);

} // namespace vx::forms::act
