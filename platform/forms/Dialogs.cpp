// Dialogs.cpp - dialogs from templates, the modal dialog loop and the dialog
// manager (default button, tab stops, keys).
#include "platform/forms/Form.h"
#include "platform/forms/Gdi.h"
#include "platform/forms/Metrics.h"
#include "platform/forms/Resources.h"
#include "platform/forms/WinInternal.h"
#include "platform/forms/Window.h"

#include <cstring>

namespace vx::forms::win32 {

using namespace detail;

namespace {

bool IsPushButton(const std::shared_ptr<Window>& w) {
    // The low four bits of a BUTTON's style hold its type; plain and default push buttons are 0
    // and 1, so check boxes and option buttons fail the test. A null window gives false, which
    // lets callers pass a Find result directly.
    return w && w->cls->builtIn && w->cls->name == "BUTTON" && (w->style & 0xF) <= BS_DEFPUSHBUTTON;
}

// Marks `id` as the default button: its style becomes BS_DEFPUSHBUTTON, the
// others' BS_PUSHBUTTON.
void SetDefault(HWND dialog, int id) {
    auto d = Find(dialog);
    if (!d) return;
    // The id is kept even when no push button carries it; DM_GETDEFID reports this field, not the
    // button styles.
    d->defId = id;
    for (auto& c : Children(dialog)) {
        if (!IsPushButton(c)) continue;
        DWORD want = c->id == id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if ((c->style & 0xF) != want) {
            c->style = (c->style & ~0xFu) | want;
            InvalidateRect(c->hwnd, nullptr, TRUE);
        }
    }
}

// Creates the dialog hidden, then its controls, then sends WM_INITDIALOG, and shows it last, so
// the procedure can fill the controls before they appear. Returns 0 when a window cannot be
// created or when the procedure destroys the dialog while initialising.
HWND MakeDialog(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
    EnsureBuiltInClasses();
    const DWORD style = t.style & ~WS_VISIBLE;
    const int clientW = metrics::DluXToPixels(t.cx);
    const int clientH = metrics::DluYToPixels(t.cy);
    // The template's cx and cy measure the client area, while CreateWindowEx takes the outer size,
    // so the frame's margins are added on both sides.
    const RECT f = FrameOf(style, true);
    const int w = clientW + f.left + f.right;
    const int h = clientH + f.top + f.bottom;
    int x = metrics::DluXToPixels(t.x);
    int y = metrics::DluYToPixels(t.y);
    if (t.style & DS_CENTER) {
        x = (metrics::kScreenWidthPixels - w) / 2;
        y = (metrics::kScreenHeightPixels - h) / 2;
    }
    HWND dlg = CreateWindowEx(t.exStyle, "#32770", t.caption.c_str(), style, x, y, w, h, parent, 0, instance, nullptr);
    if (!dlg) return 0;
    auto d = Find(dlg);
    d->dialog = true;
    d->modal = modal;
    // The procedure is attached once the window exists, so it does not see messages sent while
    // CreateWindowEx runs.
    d->dlgProc = proc;
    if (!t.fontName.empty()) {
        // A negative height asks for the character height rather than the cell height. At 96 dots
        // per inch, 8 points would give -11 (10.67 rounded).
        d->dialogFont = CreateFont(-MulDiv(t.pointSize, metrics::kDpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                                   DEFAULT_CHARSET, 0, 0, 0, 0, t.fontName.c_str());
        d->font = d->dialogFont;
    }
    for (const DialogItemTemplate& item : t.items) {
        HWND c = CreateWindowEx(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD | WS_VISIBLE,
                                metrics::DluXToPixels(item.x), metrics::DluYToPixels(item.y),
                                metrics::DluXToPixels(item.cx), metrics::DluYToPixels(item.cy), dlg, item.id, instance,
                                nullptr);
        if (!c) {
            DestroyWindow(dlg);
            return 0;
        }
        if (d->dialogFont) SendMessage(c, WM_SETFONT, d->dialogFont, 0);
        // The first default push button in template order wins; a later one finds defId already
        // set.
        if (d->defId == 0 && IsPushButton(Find(c)) && (item.style & 0xF) == BS_DEFPUSHBUTTON) d->defId = item.id;
    }
    // Passing no control yields the first tab stop, which WM_INITDIALOG receives as the proposed
    // focus window.
    HWND first = GetNextDlgTabItem(dlg, 0, FALSE);
    LRESULT focus = SendMessage(dlg, WM_INITDIALOG, first, param);
    // The procedure may have destroyed the dialog or the proposed control, so both are checked
    // before use. A zero answer means the procedure has placed the focus itself.
    if (!IsWindow(dlg)) return 0;
    if (focus && first && IsWindow(first)) SetFocus(first);
    // A modal dialog is shown even without WS_VISIBLE in its template; otherwise the loop would
    // run with the owner disabled and nothing to answer.
    if ((t.style & WS_VISIBLE) || modal) ShowWindow(dlg, SW_SHOWNORMAL);
    return dlg;
}

// Brings the owner back however the modal loop ends.
struct OwnerGuard {
    HWND owner = 0;
    bool reEnable = false;
    bool formLevel = false;
    HWND dialog = 0;
    // Runs on each way out of RunModal, exceptions included. When MakeDialog failed, `dialog` is
    // still 0 and just the owner is restored. RunModal clears reEnable once it has enabled the
    // owner itself, so that is not done twice.
    ~OwnerGuard() {
        if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
        if (reEnable) EnableWindow(owner, TRUE);
        if (formLevel) PopModalBox();
    }
};

// Blocks the owner, builds the dialog and pumps the thread's queue until EndDialog sets `ended` or
// the window is gone. Messages outside the dialog are dispatched too, so other windows of the
// thread keep working.
INT_PTR RunModal(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
    OwnerGuard guard;
    guard.owner = owner;
    if (owner && Find(owner)) {
        // EnableWindow returns whether the window was disabled before. FALSE means this call did
        // the disabling, so an owner that was already disabled, say by an outer dialog, stays so
        // afterwards.
        guard.reEnable = EnableWindow(owner, FALSE) == FALSE;
    } else if (owner && vx::forms::IsWindow(owner)) {
        // Owned by a form: the thread's forms refuse input meanwhile.
        PushModalBox();
        guard.formLevel = true;
    }
    HWND dlg = MakeDialog(instance, t, owner && Find(owner) ? owner : 0, proc, param, true);
    if (!dlg) return -1;
    guard.dialog = dlg;
    ThreadQueue& q = ThreadQueue::Current();
    MsgFilter all;
    for (;;) {
        // Looked up again on each round, because the message just dispatched may have ended or
        // destroyed the dialog.
        auto d = Find(dlg);
        if (!d || d->ended) break;
        MSG msg;
        if (!q.PeekMsg(&msg, all, true)) {
            q.WaitForWork(all, "dialog box");
            continue;
        }
        NoteKey(msg);
        if (msg.message == WM_QUIT) {
            // The quit message was taken off the queue here, so it is posted again for the outer
            // loop to see.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    auto d = Find(dlg);
    // Read before the guard destroys the window. A dialog destroyed without EndDialog gives 0.
    INT_PTR result = d ? d->endResult : 0;
    if (d && guard.reEnable) {
        // The owner comes back before the dialog goes, so activation returns to it.
        EnableWindow(owner, TRUE);
        guard.reEnable = false;
        SetForegroundWindow(owner);
    }
    return result;
}

} // namespace

HWND CreateDialogParam(HINSTANCE instance, int templateId, HWND parent, DLGPROC proc, LPARAM param) {
    auto t = FindDialogResource(instance, templateId);
    return t ? MakeDialog(instance, *t, parent, proc, param, false) : 0;
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate& tmpl, HWND parent, DLGPROC proc,
                               LPARAM param) {
    return MakeDialog(instance, tmpl, parent, proc, param, false);
}

INT_PTR DialogBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param) {
    auto t = FindDialogResource(instance, templateId);
    return t ? RunModal(instance, *t, owner, proc, param) : -1;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate& tmpl, HWND owner, DLGPROC proc,
                               LPARAM param) {
    return RunModal(instance, tmpl, owner, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto d = Find(dialog);
    if (!d || !d->dialog) return FALSE;
    // Ending only records the result and hides the window, so a handler can go on using the dialog
    // until it returns. RunModal notices the flag on its next round and its guard destroys the
    // window; a modeless dialog stays in existence, hidden.
    d->ended = true;
    d->endResult = result;
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    for (HWND c : DialogControls(dialog)) {
        auto w = Find(c);
        // The control's own visibility counts: the dialog may not be shown yet.
        if (w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) stops.push_back(c);
    }
    if (stops.empty()) return 0;
    auto it = std::find(stops.begin(), stops.end(), control);
    // An unknown control, or 0, starts at the first stop, or at the last when going backwards.
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    std::size_t i = static_cast<std::size_t>(it - stops.begin());
    // Wraps at both ends. With three stops, forward from index 2 gives (2 + 1) % 3 = 0, and back
    // from 0 gives (0 + 3 - 1) % 3 = 2; adding the size first keeps the unsigned index from going
    // below zero.
    return previous ? stops[(i + stops.size() - 1) % stops.size()] : stops[(i + 1) % stops.size()];
}

HWND GetDlgItem(HWND dialog, int id) {
    // With duplicate ids the first child in the order of Children is returned.
    for (auto& c : Children(dialog)) {
        if (c->id == id) return c->hwnd;
    }
    return 0;
}

int GetDlgCtrlID(HWND hwnd) {
    auto w = Find(hwnd);
    return w && (w->style & WS_CHILD) ? w->id : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // A missing control leaves the caller an empty string instead of an untouched buffer.
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(c, buffer, size));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

int DefaultButtonOf(HWND dialog) {
    auto d = Find(dialog);
    return d ? d->defId : 0;
}

std::vector<std::string> ListItemsOf(HWND listBox) {
    auto w = Find(listBox);
    if (!w) return {};
    // The return value is copied while the lock is still held, so the caller gets a snapshot.
    std::lock_guard lock(Mutex());
    return w->list.items;
}

// The dialog's own procedure goes first, and a nonzero answer means it handled the message. For
// most messages the result is then msgResult, not that answer; the listed exceptions return the
// answer itself, such as a brush. A zero answer leads to the defaults below.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto d = Find(dialog);
    if (!d) return 0;
    if (d->dlgProc) {
        INT_PTR r = d->dlgProc(dialog, message, wParam, lParam);
        if (r) {
            switch (message) {
            case WM_INITDIALOG:
            case WM_CTLCOLORDLG:
            case 0x0133: case 0x0134: case 0x0135: case 0x0138:   // the other WM_CTLCOLOR* messages
                return r;
            default: {
                std::lock_guard lock(Mutex());
                return d->msgResult;
            }
            }
        }
    }
    switch (message) {
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) return 0;
        // Closing is turned into a Cancel command, and the procedure decides whether the dialog
        // ends. A disabled Cancel button blocks it; with no such button the command is still
        // posted, with a zero handle.
        PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_CTLCOLORDLG:
        return static_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    case WM_ERASEBKGND: {
        // The background is what the dialog answers to WM_CTLCOLORDLG.
        HBRUSH brush = static_cast<HBRUSH>(SendMessage(dialog, WM_CTLCOLORDLG, wParam, static_cast<LPARAM>(dialog)));
        RECT r;
        GetClientRect(dialog, &r);
        FillRect(static_cast<HDC>(wParam), &r, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
        return 1;
    }
    case DM_GETDEFID:
        // The id goes in the low word and DC_HASDEFID in the high word, which lets IsDialogMessage
        // tell a real default from the 0 for none.
        return d->defId ? static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(d->defId), DC_HASDEFID)) : 0;
    case DM_SETDEFID:
        SetDefault(dialog, static_cast<int>(wParam));
        return TRUE;
    case WM_INITDIALOG:
        return 0;
    default:
        return DefWindowProc(dialog, message, wParam, lParam);
    }
}

namespace detail {
LRESULT DialogClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProc(hwnd, message, wParam, lParam);
}
} // namespace detail

// TRUE means the message has been consumed, by key handling or by the dispatch at the end, so the
// caller must not dispatch it again. FALSE leaves a message for a window outside the dialog to the
// caller.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !msg->hwnd || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    auto press = [&](int id) {
        HWND button = GetDlgItem(dialog, id);
        // A disabled button swallows the press. A missing one does not: Escape still sends
        // IDCANCEL in a dialog without a Cancel button.
        if (button && !IsWindowEnabled(button)) return;
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), static_cast<LPARAM>(button));
    };
    if (msg->message == WM_KEYDOWN && !(code & DLGC_WANTALLKEYS)) {
        switch (static_cast<int>(msg->wParam)) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB) break;
            HWND next = GetNextDlgTabItem(dialog, GetFocus(), KeyDown(VK_SHIFT) ? TRUE : FALSE);
            if (next) {
                SetFocus(next);
                // A field that supports selection gets its whole text selected on arrival, so
                // typing replaces it.
                if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(next, EM_SETSEL, 0, -1);
            }
            return TRUE;
        }
        case VK_RETURN: {
            auto focus = Find(GetFocus());
            // A focused push button takes Enter ahead of the default button.
            if (IsPushButton(focus) && IsChild(dialog, focus->hwnd)) {
                press(focus->id);
            } else {
                LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
                // With default id 6 the reply's low word is 6 and press(6) follows; a reply of 0
                // falls back to IDOK.
                press(HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<std::uintptr_t>(def)) : IDOK);
            }
            return TRUE;
        }
        case VK_ESCAPE:
            press(IDCANCEL);
            return TRUE;
        default:
            break;
        }
    }
    if (msg->message == WM_CHAR && (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27) &&
        !(code & DLGC_WANTALLKEYS)) {
        return TRUE;   // the key itself was handled above
    }
    DispatchMessage(msg);
    return TRUE;
}

} // namespace vx::forms::win32
