// WinInternal.h - the records behind the Win32 face's windows, shared by its
// window, dialog, control, drawing and operator sources. Not for other modules.
#pragma once

#include "platform/forms/WinUser.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vx::forms::win32::detail {

struct ClassRecord {
    std::string name;
    WNDCLASS wc;
    std::string nameCopy;
    bool builtIn = false;
};

// The state of the built-in controls.
struct EditState {
    int selStart = 0, selEnd = 0;
};
struct ListState {
    std::vector<std::string> items;
    std::vector<LPARAM> data;
    int selection = -1;
    int itemHeight = 16;
    int top = 0;
};

struct Window {
    HWND hwnd = 0;
    std::shared_ptr<ClassRecord> cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    HWND parent = 0;       // WS_CHILD: the parent; otherwise the owner
    RECT rect;             // children: in the parent's client area; others: screen
    RECT restore;          // placement before a maximise
    bool maximised = false;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<LONG_PTR> extra;
    HFONT font = 0;
    std::thread::id thread;
    bool destroying = false;
    bool needsPaint = false;
    bool erase = false;
    bool wholeInvalid = false;
    // Dialogs.
    bool dialog = false;
    DLGPROC dlgProc = nullptr;
    LONG_PTR msgResult = 0;
    LONG_PTR dlgUser = 0;
    int defId = 0;
    bool ended = false;
    bool modal = false;
    bool pressed = false;
    INT_PTR endResult = 0;
    HFONT dialogFont = 0;
    // Controls.
    EditState edit;
    ListState list;
};

std::mutex& Mutex();
// The record of `hwnd` (null when it is not a window of this face).
std::shared_ptr<Window> Find(HWND hwnd);
std::vector<std::shared_ptr<Window>> Children(HWND parent);
// Every window that is not a child, oldest first.
std::vector<HWND> TopLevelWindows();
std::string Text(HWND hwnd);
void SetText(HWND hwnd, const std::string& text);
// Sends WM_COMMAND with `code` and the control's id to its parent.
void Notify(HWND control, WORD code);
// The procedures of the built-in classes.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogClassProc(HWND, UINT, WPARAM, LPARAM);
// The non-client frame of a style: left, top, right, bottom.
RECT FrameOf(DWORD style, bool dialog);
// The key state of the thread's retrieved messages.
void NoteKey(const MSG& msg);
bool KeyDown(int virtualKey);
// Makes the top-level window the active and the foreground window.
void Activate(HWND hwnd);
// Hands the paint of the display list to the drawing source (Gdi.cpp).
void ForgetDrawing(HWND hwnd);
// The dialog manager's list of the dialog's controls in tab order.
std::vector<HWND> DialogControls(HWND dialog);
// Drawing objects made from resources (Resources.cpp): a bitmap or an icon
// of `width` x `height` from resource `id`.
HGDIOBJ NewBitmapObject(int id, int width, int height, int bitsPerPixel);
HGDIOBJ NewIconObject(int id, int width, int height);
// Tells the installed Win32ViewListener (if any) of a change of `hwnd`.
void NotifyView(HWND hwnd, std::string_view what);
// Registers the built-in classes once.
void EnsureBuiltInClasses();

} // namespace vx::forms::win32::detail
