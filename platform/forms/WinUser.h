// WinUser.h - the Win32 face of the window core: window classes and windows,
// their procedures and data, the thread-message calls and pumps, window
// timers, focus and placement, dialogs from templates with their controls,
// and the dialog manager's keyboard handling.
//
// Exports (namespace vx::forms::win32): the Win32 types (HWND, MSG, RECT,
// WNDCLASS, CREATESTRUCT, DialogTemplate...), the WM_/WS_/BS_/ES_/LB_/SWP_
// constants, RegisterClass, UnregisterClass, CreateWindowEx, DestroyWindow,
// DefWindowProc, Get/SetWindowLongPtr, SendMessage, PostMessage,
// PostThreadMessage, PostQuitMessage, GetMessage, PeekMessage,
// TranslateMessage, DispatchMessage, GetKeyState, SetTimer, KillTimer, the
// window calls (text, focus, foreground, placement, rectangles, show,
// enable, invalidate, update), CreateDialogParam, CreateDialogIndirectParam,
// DialogBoxParam, EndDialog, IsDialogMessage, the dialog item calls,
// GetCurrentThreadId, the change notifications (Win32ViewListener,
// SetWin32ViewListener), and the test controls FailWindowCreations and
// ResetWin32State.
//
// Model. Every window here is a window of the core (Window.h): it belongs to
// the thread that made it, only that thread runs its procedure, a send from
// another thread waits until that thread pumps, and a send to a window that
// is gone answers 0 at once. The retrieval calls take their messages from the
// thread's queue (ThreadQueue::PeekMsg), so a GetMessage loop sees the
// operator's keys (WM_KEYDOWN, WM_CHAR, WM_KEYUP: the operator queues the
// character itself, so TranslateMessage adds none) and window timers as
// WM_TIMER. Geometry is in pixels, children relative to their parent's
// client area; a frame is 4 pixels (1 for a plain border) and a caption 23
// (Metrics.h). Dialog templates are in dialog units (Metrics.h base units).
// Extra window bytes are held in pointer-sized slots: any offset below the
// class's byte count holds a pointer.
#pragma once

#include "platform/forms/MessageQueue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vx::forms::win32 {

using HWND = Hwnd;
using UINT = std::uint32_t;
using WPARAM = vx::forms::WParam;
using LPARAM = vx::forms::LParam;
using LRESULT = vx::forms::LResult;
using BOOL = int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using ATOM = std::uint16_t;
using HINSTANCE = void*;
using HMENU = std::uintptr_t;
using HGDIOBJ = std::uintptr_t;
using HICON = HGDIOBJ;
using HCURSOR = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HACCEL = HGDIOBJ;
using MSG = vx::forms::Msg;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT { LONG x = 0, y = 0; };
struct RECT { LONG left = 0, top = 0, right = 0, bottom = 0; };
struct SIZE { LONG cx = 0, cy = 0; };

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// --- Messages beyond the core's ----------------------------------------------
using vx::forms::WM_ACTIVATE;
using vx::forms::WM_CHAR;
using vx::forms::WM_CLOSE;
using vx::forms::WM_COMMAND;
using vx::forms::WM_CREATE;
using vx::forms::WM_CTLCOLORDLG;
using vx::forms::WM_DESTROY;
using vx::forms::WM_DRAWITEM;
using vx::forms::WM_ENABLE;
using vx::forms::WM_ERASEBKGND;
using vx::forms::WM_GETDLGCODE;
using vx::forms::WM_GETFONT;
using vx::forms::WM_GETTEXT;
using vx::forms::WM_GETTEXTLENGTH;
using vx::forms::WM_HOTKEY;
using vx::forms::WM_INITDIALOG;
using vx::forms::WM_KEYDOWN;
using vx::forms::WM_KEYUP;
using vx::forms::WM_KILLFOCUS;
using vx::forms::WM_LBUTTONDBLCLK;
using vx::forms::WM_LBUTTONDOWN;
using vx::forms::WM_LBUTTONUP;
using vx::forms::WM_MEASUREITEM;
using vx::forms::WM_MOUSEMOVE;
using vx::forms::WM_MOVE;
using vx::forms::WM_PAINT;
using vx::forms::WM_QUIT;
using vx::forms::WM_SETFOCUS;
using vx::forms::WM_SETFONT;
using vx::forms::WM_SETTEXT;
using vx::forms::WM_SHOWWINDOW;
using vx::forms::WM_SIZE;
using vx::forms::WM_TIMER;
using vx::forms::WM_USER;

inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr LRESULT LB_ERR = -1;

// Notification codes (high word of WM_COMMAND's wParam).
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD LBN_SETFOCUS = 4;
inline constexpr WORD LBN_KILLFOCUS = 5;

// What a control answers to WM_GETDLGCODE.
inline constexpr LRESULT DLGC_WANTARROWS = 0x1;
inline constexpr LRESULT DLGC_WANTTAB = 0x2;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x4;
inline constexpr LRESULT DLGC_HASSETSEL = 0x8;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x10;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x20;
inline constexpr LRESULT DLGC_WANTCHARS = 0x80;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// --- Styles ------------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD DS_MODALFRAME = 0x00000080;
inline constexpr DWORD DS_SETFONT = 0x00000040;
inline constexpr DWORD DS_CENTER = 0x00000800;

inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD ES_LEFT = 0x0;
inline constexpr DWORD ES_CENTER = 0x1;
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD LBS_NOTIFY = 0x1;
inline constexpr DWORD LBS_SORT = 0x2;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x10;
inline constexpr DWORD LBS_HASSTRINGS = 0x40;

inline constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
inline constexpr UINT CS_DBLCLKS = 0x0008;

// Window data offsets.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;

// Pump flags and placement.
inline constexpr UINT PM_NOREMOVE = 0x0;
inline constexpr UINT PM_REMOVE = 0x1;
inline const HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = static_cast<HWND>(-2);
inline const HWND HWND_TOP = 0;
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXMAXIMIZED = 61;
inline constexpr int SM_CYMAXIMIZED = 62;

// Virtual keys.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_F1 = 0x70;

// --- Classes and windows ------------------------------------------------------

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;   // a brush, a system colour + 1, or 0 for none
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = 0;
    HWND hwndParent = 0;
    int cy = 0, cx = 0, y = 0, x = 0;
    LONG style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

// Registers a class of `hInstance`; 0 when the name is taken (a second
// registration fails harmlessly) or missing.
ATOM RegisterClass(const WNDCLASS& wc);
BOOL UnregisterClass(const char* className, HINSTANCE hInstance);
// The class of a window (style, extra bytes, cursor, background).
BOOL GetClassInfo(HINSTANCE hInstance, const char* className, WNDCLASS* out);

// Makes a window on the calling thread. For a child (WS_CHILD) `menu` is its
// control id. WM_CREATE carries a CREATESTRUCT whose lpCreateParams is
// `param`; an answer of -1 fails the creation. Returns 0 on failure (no such
// class, a parent that is gone, a failure asked for by FailWindowCreations).
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param);

// Destroys the window and its children (owner thread only: FALSE elsewhere):
// WM_DESTROY once each, parent first; later messages to them are dropped.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
HWND GetDesktopWindow();
HWND GetParent(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
DWORD GetCurrentThreadId();
HWND FindWindow(const char* className, const char* windowName);

// --- Messages and pumps ---------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE when the thread has made no queue yet (no message call, no window).
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// 0 at WM_QUIT, -1 when `hwnd` is not (or no longer) a window, else 1.
// `hwnd` limits it to that window and its children; (HWND)-1 to thread
// messages.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// The key's state as the thread's retrieved messages left it (high bit: down).
short GetKeyState(int virtualKey);

// --- Window timers -------------------------------------------------------

// Starts (or restarts) timer `id` of `hwnd` (a window of the calling thread)
// with WM_TIMER every `ms`; returns the id, 0 for a window that is gone or
// belongs to another thread. With hwnd 0 a fresh id is chosen (thread timer).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// --- Window calls ----------------------------------------------------------

int GetWindowText(HWND hwnd, char* buffer, int size);
int GetWindowTextLength(HWND hwnd);
BOOL SetWindowText(HWND hwnd, const char* text);
// The text as a string (test and operator support).
std::string WindowText(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// The focus of the thread that owns `hwnd` (the operator's view).
HWND FocusOf(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND GetActiveWindow();
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);   // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);
int GetSystemMetrics(int index);
BOOL ShowWindow(HWND hwnd, int command);      // the previous visibility
BOOL IsWindowVisible(HWND hwnd);              // with every ancestor
BOOL EnableWindow(HWND hwnd, BOOL enable);    // TRUE when it was disabled
BOOL IsWindowEnabled(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Paints now what is invalid; from another thread the owner paints it (the
// call waits for that as a send does, and for a paint the owner is in the
// middle of), so what is drawn is whole when it returns.
BOOL UpdateWindow(HWND hwnd);

// --- Dialogs ---------------------------------------------------------------

struct DialogItemTemplate {
    std::string className;   // "BUTTON", "EDIT", "STATIC", "LISTBOX" or a registered class
    WORD id = 0;
    short x = 0, y = 0, cx = 0, cy = 0;   // dialog units
    DWORD style = 0;                      // WS_CHILD | WS_VISIBLE are implied
    std::string text;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;   // dialog units
    std::string caption;
    std::string fontName;                 // with DS_SETFONT
    WORD pointSize = 0;
    std::vector<DialogItemTemplate> items;   // in tab order
};

// Modeless dialog from template number `templateId` of `instance`
// (Resources.h) or from an in-memory template; WM_INITDIALOG carries `param`
// (a non-zero answer focuses the first tab stop). Shown when the template
// has WS_VISIBLE. 0 when there is no such template or creation fails.
HWND CreateDialogParam(HINSTANCE instance, int templateId, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate& tmpl, HWND parent, DLGPROC proc,
                               LPARAM param);
// Modal dialog: runs a nested loop on the calling thread until EndDialog and
// returns its result (-1 when the dialog cannot be made). The owner is
// disabled meanwhile; a WM_QUIT met ends the dialog and is queued again.
INT_PTR DialogBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate& tmpl, HWND owner, DLGPROC proc,
                               LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog manager's keys for `dialog`: Tab and Shift+Tab move through the
// tab stops, Enter clicks the default button (DM_SETDEFID; IDOK when none),
// Esc sends WM_COMMAND IDCANCEL, characters go to the focused control. TRUE
// when the message was for the dialog (handled or dispatched).
BOOL IsDialogMessage(HWND dialog, MSG* msg);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The id of the default button (the operator's view), 0 when none.
int DefaultButtonOf(HWND dialog);
// The entries of a list box (the operator's view).
std::vector<std::string> ListItemsOf(HWND listBox);

// --- Change notifications --------------------------------------------------

// What a window back end draws from: one call per change of a window of this
// face, on the thread that made the change and under none of the face's
// locks. `what` is "created", "destroyed", "placed" (moved, sized, put above
// or below), "shown" (shown or hidden), "text", "enabled", "style", "focus",
// "active" (the active or foreground window moved) or "drawn" (the window's
// display list changed: a paint or a drawing context was released).
class Win32ViewListener {
public:
    virtual ~Win32ViewListener() = default;
    virtual void WindowChanged(HWND hwnd, std::string_view what) = 0;
};
// Installs the listener (null: none); any thread may install it.
void SetWin32ViewListener(Win32ViewListener* listener);

// --- Test control ----------------------------------------------------------

// The next `count` window creations fail (CreateWindowEx answers 0).
void FailWindowCreations(int count);
// Forgets classes, foreground and failures (between tests).
void ResetWin32State();

} // namespace vx::forms::win32
