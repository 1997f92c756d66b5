// CMessageDialog.cpp - the message dialog on template 205.
#include "quillet/CMessageDialog.h"

#include "platform/forms/Form.h"
#include "quillet/QuilletResources.h"

namespace vx::quillet {

using namespace forms::win32;

CMessageDialog::~CMessageDialog() {
    if (font_) DeleteObject(font_);
}

INT_PTR CMessageDialog::DoModal() {
    LoadQuilletResources();
    // The object's address travels as the init parameter, which is how the static procedure finds
    // it.
    return DialogBoxParam(QuilletInstance(), kIdDialogMessage, 0, &CMessageDialog::DialogProc,
                          reinterpret_cast<LPARAM>(this));
}

void CMessageDialog::OnInitDialog(HWND dlg) {
    // The font is made once and kept for later showings; the destructor deletes it.
    if (!font_) font_ = CreateFont(30, 0, 0, 0, FW_EXTRABOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    for (int id : {206, 207, 208}) SendDlgItemMessage(dlg, id, WM_SETFONT, font_, 0);
    if (x_ || y_) {
        SetWindowPos(dlg, HWND_TOPMOST, x_, y_, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        // Keeps the template's place and size and changes only the stacking order.
        SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    SetDlgItemText(dlg, 206, heading_.c_str());
    if (detail_.empty()) {
        SetDlgItemText(dlg, 207, ("(" + message_ + ")").c_str());
    } else {
        SetDlgItemText(dlg, 207, message_.c_str());
        SetDlgItemText(dlg, 208, detail_.c_str());
    }
    SetTimer(dlg, kMessageTimerId, 1000);
    // Starts from zero at each showing, so a reused object waits its full time again.
    ticks_ = 0;
    forms::MessageBeep(0x30);   // the exclamation sound
}

INT_PTR CMessageDialog::DialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the address, because a dialog receives messages such as
    // WM_SETFONT earlier; the timer branch therefore checks it.
    auto* self = reinterpret_cast<CMessageDialog*>(GetWindowLongPtr(dlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtr(dlg, DWLP_USER, lParam);
        reinterpret_cast<CMessageDialog*>(lParam)->OnInitDialog(dlg);
        return TRUE;
    case WM_TIMER:
        if (wParam != kMessageTimerId || !self) return FALSE;
        // The count taken before the step decides: it closes on tick twelve.
        if (self->ticks_++ > 10) {
            // The timer stops before the dialog ends, so no later tick calls EndDialog again. The
            // result 0 tells this apart from IDOK.
            KillTimer(dlg, kMessageTimerId);
            EndDialog(dlg, 0);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace vx::quillet
