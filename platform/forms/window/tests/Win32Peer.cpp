// Win32Peer.cpp - the program the Win32 windows' tests run on their screen:
// a dialog from a template, shown through the real-window back end, whose
// static 102 tells the last command it received and how many it has had, so
// that the test reads the dialog's side of a person's input off the screen.
//
// The dialog "Peer Dialog" sits at (20, 10) dialog units, 200 x 100, with a
// static 101, OK 201 (the default), Cancel 202, a disabled Void 203, a list
// box 301 of three cards and a swatch 401 painted red with FillRect. Cancel
// ends the program.
#include "platform/forms/Gdi.h"
#include "platform/forms/WinUser.h"
#include "platform/forms/window/Backend.h"

#include <iostream>
#include <string>

using namespace vx::forms::win32;

namespace {

constexpr COLORREF kSwatch = RGB(196, 2, 4);
int gCommands = 0;

LRESULT SwatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH red = CreateSolidBrush(kSwatch);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
}

INT_PTR PeerProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (const char* card : {"Visa", "Amex", "Diners"}) {
            SendDlgItemMessage(dlg, 301, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(card));
        }
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == 301 && code != LBN_SELCHANGE && code != LBN_DBLCLK) return TRUE;
    std::string said = std::to_string(id);
    if (id == 301) said += (code == LBN_DBLCLK ? " double " : " choose ") +
                           std::to_string(SendDlgItemMessage(dlg, 301, LB_GETCURSEL, 0, 0));
    said += " (" + std::to_string(++gCommands) + ")";
    SetDlgItemText(dlg, 102, said.c_str());
    if (id == IDCANCEL || id == 202) {
        DestroyWindow(dlg);
        PostQuitMessage(0);
    }
    return TRUE;
}

DialogTemplate PeerTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE;
    t.x = 20;
    t.y = 10;
    t.cx = 200;
    t.cy = 100;
    t.caption = "Peer Dialog";
    t.fontName = "Tahoma";
    t.pointSize = 8;
    t.items = {
        {"STATIC", 101, 8, 6, 80, 10, SS_LEFT, "&Card number"},
        {"STATIC", 102, 8, 20, 120, 10, SS_LEFT, "none"},
        {"BUTTON", 201, 8, 80, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, "&OK"},
        {"BUTTON", 202, 56, 80, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, "Cancel"},
        {"BUTTON", 203, 104, 80, 40, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, "Void"},
        {"LISTBOX", 301, 130, 6, 62, 40, LBS_NOTIFY | WS_BORDER | WS_TABSTOP, ""},
        {"Swatch", 401, 8, 36, 40, 30, 0, ""},
    };
    return t;
}

} // namespace

int main() {
    if (!vx::forms::window::StartIfWanted()) {
        std::cerr << "win32 peer: no display to show the dialog on\n";
        return 2;
    }
    WNDCLASS wc;
    wc.lpfnWndProc = SwatchProc;
    wc.lpszClassName = "Swatch";
    RegisterClass(wc);
    HWND dlg = CreateDialogIndirectParam(nullptr, PeerTemplate(), 0, PeerProc, 0);
    if (!dlg) {
        std::cerr << "win32 peer: the dialog was not made\n";
        return 1;
    }
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0) {
        if (!IsWindow(dlg) || !IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return 0;
}
