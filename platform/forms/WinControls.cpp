// WinControls.cpp - the built-in controls of the Win32 face: push buttons,
// edits, statics and list boxes, with their notifications and drawing.
#include "platform/forms/Gdi.h"
#include "platform/forms/Resources.h"
#include "platform/forms/WinInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace vx::forms::win32::detail {

namespace {

// Paints a control: background, then what `draw` adds, in the control's font.
template <class F>
void Paint(HWND hwnd, F draw) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint have to stay paired around `draw`. A `return` inside `draw` leaves
    // only the lambda, so EndPaint still runs.
    HDC dc = BeginPaint(hwnd, &ps);
    auto w = Find(hwnd);
    // The font goes in before `draw` runs, so the text calls in each control use it without
    // selecting it themselves. A control with no font draws in the DC's own.
    if (w && w->font) SelectObject(dc, w->font);
    RECT client;
    GetClientRect(hwnd, &client);
    draw(dc, client);
    EndPaint(hwnd, &ps);
}

std::string TextOf(HWND hwnd) { return Text(hwnd); }

// Ordering of a sorted list box: letters without regard to case, hyphens
// and apostrophes weighing only when all else is equal.
int ListCompare(const std::string& a, const std::string& b) {
    // Builds the comparison key: lower case, and without hyphens and apostrophes unless `marks` is
    // set. The cast to unsigned char is needed because tolower is undefined for negative char
    // values.
    auto key = [](const std::string& s, bool marks) {
        std::string k;
        for (char c : s) {
            if (!marks && (c == '-' || c == '\'')) continue;
            k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        return k;
    };
    // "Co-op" and "coop" both give the key "coop" here and tie; the second pass then compares
    // "co-op" with "coop" and puts the hyphenated one first. Strings that differ only in case
    // compare as 0.
    int r = key(a, false).compare(key(b, false));
    if (r != 0) return r;
    return key(a, true).compare(key(b, true));
}

// Runs after typed edits and after WM_SETTEXT alike, so a parent also hears EN_CHANGE for text it
// set itself. A handler that sets the text again on every EN_CHANGE would call itself without end.
void Changed(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, EN_CHANGE);
}

} // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shared pointer keeps the record alive for the whole call, even if a handler reached
    // through Notify destroys the window. The other control procedures rely on the same thing,
    // also for their references into the record.
    auto w = Find(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_LBUTTONDOWN:
        if (!IsWindowEnabled(hwnd)) return 0;
        w->pressed = true;
        SetFocus(hwnd);
        return 0;
    case WM_LBUTTONUP:
        // A release counts as a click only after a press on this button. The flag is cleared
        // before Notify, so a release that arrives while the parent handles BN_CLICKED does not
        // click again.
        if (!w->pressed) return 0;
        w->pressed = false;
        Notify(hwnd, BN_CLICKED);
        return 0;
    case BM_CLICK:
        if (!IsWindowEnabled(hwnd)) return 0;
        // Goes through the mouse messages so that a click made by code takes the focus and sends
        // BN_CLICKED by the same path as a real one.
        SendMessage(hwnd, WM_LBUTTONDOWN, 0, 0);
        SendMessage(hwnd, WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_SETSTYLE:
        // Only the low 16 bits, which hold the button's own style, are replaced; the window style
        // bits above them stay. For example, 0x50000001 with wParam 0 becomes 0x50000000.
        w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // Tells the dialog manager whether this is the default button at the moment. The answer
        // comes from the current style, so it follows BM_SETSTYLE.
        return DLGC_BUTTON | ((w->style & 0xF) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_SETTEXT: {
        // The default procedure handles the new text first; the repaint asked for afterwards then
        // draws the new caption.
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            // A second rectangle one pixel further in gives the default button its thicker border.
            if ((w->style & 0xF) == BS_DEFPUSHBUTTON) Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
            SetBkMode(dc, TRANSPARENT);
            std::string t = TextOf(hwnd);
            DrawText(dc, t.c_str(), static_cast<int>(t.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        });
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Find(hwnd);
    if (!w) return 0;
    EditState& e = w->edit;
    switch (message) {
    case WM_LBUTTONDOWN:
        // No character positions are modelled: a click puts the caret at the end.
        if (!IsWindowEnabled(hwnd)) return 0;
        e.selStart = e.selEnd = static_cast<int>(TextOf(hwnd).size());
        SetFocus(hwnd);
        return 0;
    case WM_SETFOCUS:
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_CHAR: {
        // Masking to one byte keeps the value in 0..255, the range isdigit accepts below.
        const int ch = static_cast<int>(wParam & 0xFF);
        std::string t = TextOf(hwnd);
        // The two ends may be stored in either order and may lie past the end of a text that has
        // since become shorter, so they are sorted and clamped before they index the string.
        int a = std::clamp(std::min(e.selStart, e.selEnd), 0, static_cast<int>(t.size()));
        int b = std::clamp(std::max(e.selStart, e.selEnd), 0, static_cast<int>(t.size()));
        if (ch == '\b') {
            // Without a selection, backspace widens the range by one character to the left; at the
            // start of the text it stays empty and nothing is sent. With a selection, only the
            // selection goes.
            if (a == b && a > 0) --a;
            if (a == b) return 0;
            t.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        } else if (ch < 32) {
            return 0;
        } else {
            // A digits-only edit refuses anything else.
            if ((w->style & ES_NUMBER) && !std::isdigit(ch)) return 0;
            // Replaces the selection, or inserts when it is empty. With "abcd" and 1..3 selected,
            // typing x gives "axd" and leaves the caret at 2.
            t.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), 1, static_cast<char>(ch));
            ++a;
        }
        e.selStart = e.selEnd = a;
        SetText(hwnd, t);
        Changed(hwnd);
        return 0;
    }
    case WM_KEYDOWN: {
        const int len = static_cast<int>(TextOf(hwnd).size());
        switch (static_cast<int>(wParam)) {
        case VK_HOME: e.selStart = e.selEnd = 0; break;
        case VK_END: e.selStart = e.selEnd = len; break;
        // The arrows move from the near end of a selection and drop it: with 2..4 selected, left
        // goes to 1 and right to 5, limited to 0 and the text length.
        case 0x25: e.selStart = e.selEnd = std::max(0, std::min(e.selStart, e.selEnd) - 1); break;   // left
        case 0x27: e.selStart = e.selEnd = std::min(len, std::max(e.selStart, e.selEnd) + 1); break;   // right
        case 0x2E: {   // delete
            std::string t = TextOf(hwnd);
            int a = std::min(e.selStart, e.selEnd), b = std::max(e.selStart, e.selEnd);
            // With no selection, delete takes the character after the caret. At the end of the
            // text the range stays empty, so neither a repaint nor EN_CHANGE follows.
            if (a == b && b < len) ++b;
            if (a == b) break;
            t.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
            e.selStart = e.selEnd = a;
            SetText(hwnd, t);
            Changed(hwnd);
            break;
        }
        default: break;
        }
        return 0;
    }
    case EM_SETSEL: {
        const int len = static_cast<int>(TextOf(hwnd).size());
        int a = static_cast<int>(static_cast<std::intptr_t>(wParam));
        int b = static_cast<int>(lParam);
        // A negative start removes the selection and leaves the caret at the old end.
        if (a < 0) {
            e.selStart = e.selEnd = std::clamp(e.selEnd, 0, len);
            return 0;
        }
        // A negative or too large end means the end of the text, so 0 and -1 select everything:
        // 0..5 in a text of five characters.
        if (b < 0 || b > len) b = len;
        e.selStart = std::min(a, len);
        e.selEnd = b;
        return 0;
    }
    case EM_GETSEL:
        // EM_SETSEL can store a start above the end, so the ends are sorted here. The lower one is
        // in the low word, the higher in the high word, each cut to 16 bits.
        return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(std::min(e.selStart, e.selEnd)),
                                               static_cast<WORD>(std::max(e.selStart, e.selEnd))));
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        // New text puts the caret at the start, so old positions cannot point past it. This comes
        // before Changed, so the parent's EN_CHANGE handler already sees the reset selection.
        e.selStart = e.selEnd = 0;
        Changed(hwnd);
        return r;
    }
    case WM_GETDLGCODE:
        // Claims characters and arrow keys for the edit, so the dialog manager does not use the
        // arrows to move between controls. Tab is not claimed.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
            std::string t = TextOf(hwnd);
            UINT align = (w->style & ES_CENTER) ? DT_CENTER : DT_LEFT;
            DrawText(dc, t.c_str(), static_cast<int>(t.size()), &r, align | DT_VCENTER | DT_SINGLELINE);
        });
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Find(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            std::string t = TextOf(hwnd);
            if ((w->style & 0xF) == SS_ICON) {
                // An icon static names its icon resource: "#100" or "100".
                HICON icon = LoadIcon(w->instance, std::atoi(t.c_str() + (t.rfind('#', 0) == 0 ? 1 : 0)));
                DrawIcon(dc, 0, 0, icon);
                // The icon is loaded anew for each paint, so it has to be released here or every
                // repaint would leave one behind.
                DeleteObject(icon);
                return;
            }
            SetBkMode(dc, TRANSPARENT);
            UINT align = (w->style & 0xF) == SS_CENTER ? DT_CENTER : DT_LEFT;
            // Without DT_SINGLELINE, line breaks in the text start new lines, unlike in the button
            // and the edit.
            DrawText(dc, t.c_str(), static_cast<int>(t.size()), &r, align);
        });
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Find(hwnd);
    if (!w) return 0;
    ListState& l = w->list;
    const bool notify = (w->style & LBS_NOTIFY) != 0;
    // Takes the mutex itself. It is a plain std::mutex, which a thread must not lock twice, so
    // this must not be called while a lock on it is held.
    auto count = [&] {
        std::lock_guard lock(Mutex());
        return static_cast<int>(l.items.size());
    };
    auto rows = [&] {
        RECT c;
        GetClientRect(hwnd, &c);
        // Whole rows that fit, at least one: a client height of 100 with 16-pixel items gives 6.
        // The inner max keeps the division from having a zero divisor.
        return std::max(1, static_cast<int>(c.bottom) / std::max(1, l.itemHeight));
    };
    auto select = [&](int index, bool fromUser) {
        const int n = count();
        // Clamping lets the key handling pass indexes beyond either end. Only an empty list gives
        // -1 here.
        index = n == 0 ? -1 : std::clamp(index, 0, n - 1);
        // An unchanged selection causes no repaint and no LBN_SELCHANGE.
        if (index == l.selection) return;
        l.selection = index;
        if (index >= 0 && index < l.top) l.top = index;
        // Scrolls just far enough to make the entry the last whole row: with 6 rows and top 0,
        // selecting 8 sets top to 3 and shows 3..8.
        if (index >= 0 && index >= l.top + rows()) l.top = index - rows() + 1;
        InvalidateRect(hwnd, nullptr, TRUE);
        // Only the user's own choice is reported; LB_SETCURSEL passes false, so code that sets the
        // selection gets no notification back.
        if (fromUser && notify) Notify(hwnd, LBN_SELCHANGE);
    };
    switch (message) {
    case WM_CREATE:
        if (w->style & LBS_OWNERDRAWFIXED) {
            MEASUREITEMSTRUCT mi;
            mi.CtlType = ODT_LISTBOX;
            mi.CtlID = static_cast<UINT>(w->id);
            mi.itemHeight = static_cast<UINT>(l.itemHeight);
            // The struct is filled with the current height first, so a parent that does not change
            // it keeps that height. The message must be sent, not posted, because it points at a
            // local.
            SendMessage(w->parent, WM_MEASUREITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&mi));
            l.itemHeight = static_cast<int>(mi.itemHeight);
        }
        return 0;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        // An owner-drawn list without strings keeps the value as the item's data.
        const bool dataOnly = (w->style & LBS_OWNERDRAWFIXED) && !(w->style & LBS_HASSTRINGS);
        std::string text = !dataOnly && lParam ? reinterpret_cast<const char*>(lParam) : "";
        int index;
        {
            std::lock_guard lock(Mutex());
            int n = static_cast<int>(l.items.size());
            // The new entry goes before the first one that sorts after it, so equal entries keep
            // their order of arrival. LB_INSERTSTRING ignores the sorting and uses the given
            // position.
            if (message == LB_ADDSTRING && (w->style & LBS_SORT)) {
                index = n;
                for (int i = 0; i < n; ++i) {
                    if (ListCompare(text, l.items[static_cast<std::size_t>(i)]) < 0) {
                        index = i;
                        break;
                    }
                }
            } else if (message == LB_ADDSTRING) {
                index = n;
            } else {
                int want = static_cast<int>(static_cast<std::intptr_t>(wParam));
                // A position equal to the count is still valid and appends, as does a negative
                // one; anything beyond is refused before the list is touched.
                if (want > n) return LB_ERR;
                index = want < 0 ? n : want;
            }
            l.items.insert(l.items.begin() + index, text);
            // `items` and `data` are parallel: every insert, delete and reset has to change both
            // under the same lock.
            l.data.insert(l.data.begin() + index, dataOnly ? lParam : 0);
            // Keeps the same entry selected when it moves down: with entry 2 selected, an insert
            // at 1 makes it 3. With no selection, -1 stays below any index.
            if (l.selection >= index) ++l.selection;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return index;
    }
    case LB_DELETESTRING: {
        int index = static_cast<int>(wParam);
        {
            std::lock_guard lock(Mutex());
            if (index < 0 || index >= static_cast<int>(l.items.size())) return LB_ERR;
            l.items.erase(l.items.begin() + index);
            l.data.erase(l.data.begin() + index);
            // Deleting the selected entry leaves none selected, and deleting one above it moves
            // the index up by one. The parent is not notified.
            if (l.selection == index) l.selection = -1;
            else if (l.selection > index) --l.selection;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return count();
    }
    case LB_RESETCONTENT: {
        std::lock_guard lock(Mutex());
        l.items.clear();
        l.data.clear();
        l.selection = -1;
        l.top = 0;
    }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT:
        return count();
    case LB_GETCURSEL:
        return l.selection;
    case LB_SETCURSEL: {
        int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
        if (index < 0 || index >= count()) {
            // `select` clamps to a real entry, so it cannot express "no selection"; the assignment
            // after it does that.
            select(-1, false);
            l.selection = -1;
            return LB_ERR;
        }
        select(index, false);
        return index;
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
        std::string text;
        {
            std::lock_guard lock(Mutex());
            int index = static_cast<int>(wParam);
            if (index < 0 || index >= static_cast<int>(l.items.size())) return LB_ERR;
            text = l.items[static_cast<std::size_t>(index)];
        }
        // The copy includes the terminator, so the caller's buffer needs one byte more than
        // LB_GETTEXTLEN answers. The returned length leaves the terminator out.
        if (message == LB_GETTEXT && lParam) std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case LB_GETTOPINDEX:
        return l.top;
    case LB_SETITEMHEIGHT:
        // One height serves all entries. The floor of 1 matters because row positions are found by
        // dividing by it.
        l.itemHeight = std::max(1, static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lParam))));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMHEIGHT:
        return l.itemHeight;
    case WM_LBUTTONDOWN: {
        if (!IsWindowEnabled(hwnd)) return 0;
        SetFocus(hwnd);
        int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
        // With top 3 and 16-pixel items, y = 40 gives 3 + 2 = entry 5. A click below the last
        // entry keeps the selection as it was.
        int index = l.top + y / std::max(1, l.itemHeight);
        if (index < count()) select(index, true);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        // Reports the current selection, not the point clicked, so the press before the
        // double-click has to have selected the entry.
        if (notify && l.selection >= 0) Notify(hwnd, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN: {
        const int page = rows();
        switch (static_cast<int>(wParam)) {
        case VK_UP: select(l.selection < 0 ? 0 : l.selection - 1, true); break;
        case VK_DOWN: select(l.selection + 1, true); break;
        // A page moves one row less than fits, so one entry stays in view: with 6 rows, page up
        // from 10 goes to 5 and page down to 15.
        case VK_PRIOR: select(l.selection - page + 1, true); break;
        case VK_NEXT: select(std::max(0, l.selection) + page - 1, true); break;
        case VK_HOME: select(0, true); break;
        case VK_END: select(count() - 1, true); break;
        default: break;
        }
        return 0;
    }
    case WM_SETFOCUS:
        if (notify) Notify(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (notify) Notify(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
            std::vector<std::string> items;
            {
                // The texts are copied so that the lock is free while drawing. A parent handling
                // WM_DRAWITEM may send LB_GETTEXT back, which takes the same mutex and would
                // otherwise block for ever.
                std::lock_guard lock(Mutex());
                items = l.items;
            }
            const int n = static_cast<int>(items.size());
            // Also draws a last row that only partly fits: at height 100 with 16-pixel items, the
            // seventh row starts at 96 and is still drawn.
            for (int i = l.top; i < n && (i - l.top) * l.itemHeight < r.bottom; ++i) {
                RECT item{0, (i - l.top) * l.itemHeight, r.right, (i - l.top + 1) * l.itemHeight};
                if (w->style & LBS_OWNERDRAWFIXED) {
                    DRAWITEMSTRUCT di;
                    di.CtlType = ODT_LISTBOX;
                    di.CtlID = static_cast<UINT>(w->id);
                    di.itemID = static_cast<UINT>(i);
                    di.itemAction = ODA_DRAWENTIRE;
                    di.itemState = i == l.selection ? ODS_SELECTED : 0;
                    di.hwndItem = hwnd;
                    di.hDC = dc;
                    di.rcItem = item;
                    // For a list without strings this is the value given when the entry was added;
                    // for one with strings it is 0.
                    di.itemData = static_cast<UINT_PTR>(l.data[static_cast<std::size_t>(i)]);
                    SendMessage(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&di));
                    // The parent draws the whole entry, the selection mark included, so the
                    // built-in highlight and text are skipped.
                    continue;
                }
                if (i == l.selection) FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetBkMode(dc, TRANSPARENT);
                TextOut(dc, 2, item.top, items[static_cast<std::size_t>(i)].c_str(),
                        static_cast<int>(items[static_cast<std::size_t>(i)].size()));
            }
        });
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace vx::forms::win32::detail
