// DialogKinds.cpp - what the dialog kinds share: field and label helpers,
// list measures and the frame of the CAxDialogImpl kinds.
#include "kestrel/DialogKinds.h"

#include "platform/forms/Form.h"
#include "platform/forms/Resources.h"

#include <algorithm>
#include <vector>

namespace vx::kestrel {

using namespace forms::win32;

namespace {
constexpr unsigned kExclamationSound = 0x30;   // MB_ICONEXCLAMATION
constexpr COLORREF kLabelGrey = RGB(128, 128, 128);
} // namespace

// The zero-filled buffer has one place more than maxChars because the count given to
// GetDlgItemText includes the terminator: with maxChars 4, "12345" comes back as "1234". An empty
// control gives an empty string.
std::string ItemText(HWND dialog, int id, int maxChars) {
    std::vector<char> buffer(static_cast<std::size_t>(maxChars) + 1, '\0');
    GetDlgItemText(dialog, id, buffer.data(), maxChars + 1);
    return buffer.data();
}

SIZE ItemSize(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    return {r.right - r.left, r.bottom - r.top};
}

void MoveItem(HWND dialog, int id, int x, int y) {
    // The size comes from a screen rectangle, but only its differences are used, so it holds for
    // the client coordinates MoveWindow takes for a child.
    const SIZE size = ItemSize(dialog, id);
    MoveWindow(GetDlgItem(dialog, id), x, y, size.cx, size.cy, TRUE);
}

void FieldBeep() { forms::MessageBeep(kExclamationSound); }

void RefuseField(HWND dialog, int id) {
    HWND field = GetDlgItem(dialog, id);
    SetFocus(field);
    // The range 0 to -1 selects the whole text, so the operator's next key replaces the refused
    // entry.
    SendMessage(field, EM_SETSEL, 0, -1);
    FieldBeep();
}

std::string LoadText(int id, int maxChars) {
    std::vector<char> buffer(static_cast<std::size_t>(maxChars) + 1, '\0');
    LoadString(ServerModule(), static_cast<UINT>(id), buffer.data(), maxChars + 1);
    return buffer.data();
}

SIZE TextSize(HDC dc, const std::string& text) {
    SIZE size;
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

void DrawLabel(HDC dc, int x, int y, const std::string& text) {
    // The old colour is put back afterwards, so later drawing on the same context does not turn
    // grey.
    const COLORREF old = SetTextColor(dc, kLabelGrey);
    TextOut(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SetTextColor(dc, old);
}

// Matches by text rather than by list index, so the order of the list need not follow that of
// entries. On false, value keeps what the caller had in it.
bool SelectedValue(HWND dialog, int listId, std::span<const ListEntry> entries, std::int32_t& value) {
    HWND list = GetDlgItem(dialog, listId);
    const LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL answers LB_ERR, which is -1, when nothing is selected.
    if (index < 0) return false;
    const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return false;
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the extra place.
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    for (const ListEntry& e : entries) {
        if (LoadText(e.stringId, 99) == text.data()) {
            value = e.value;
            return true;
        }
    }
    return false;
}

// Entries of 80 x 16 and 120 x 16 give 120 x 32, the room for one text per row; an empty span
// gives 0 x 0.
SIZE MeasureEntries(HWND dialog, std::span<const ListEntry> entries) {
    HDC dc = GetDC(dialog);
    SIZE all{0, 0};
    for (const ListEntry& e : entries) {
        const SIZE size = TextSize(dc, LoadText(e.stringId, 99));
        all.cx = std::max(all.cx, size.cx);
        all.cy += size.cy;
    }
    ReleaseDC(dialog, dc);
    return all;
}

// --- TAxKindDialog ------------------------------------------------------------

TAxKindDialog::TAxKindDialog(HINSTANCE module, DWORD threadId, SharedText title, SharedText prompt, int iconId,
                             bool allCaptions)
    : CAxDialogImpl(module, threadId),
      title_(std::move(title)),
      prompt_(std::move(prompt)),
      iconId_(iconId),
      allCaptions_(allCaptions) {}

// Needs the frame measures, which are 0 until look_.Measure has run, so a kind calls it from
// Initialise or later. An outer 400 x 300 with a frame of 6 x 28 leaves a client area of 394 x
// 272.
void TAxKindDialog::SetOuterSize(int width, int height) {
    outerWidth_ = width;
    outerHeight_ = height;
    clientWidth_ = width - look_.frameWidth;
    clientHeight_ = height - look_.frameHeight;
}

// Call SetOuterSize first, as both sizes used here start at 0. Placing comes last because it also
// shows the window, by then with its buttons in position.
void TAxKindDialog::ShowLaidOut() {
    look_.LayOutButtons(m_hWnd, clientWidth_, clientHeight_);
    SendMessage(m_hWnd, DM_SETDEFID, kFirstButton, 0);
    DialogLook::PlaceWindow(m_hWnd, outerWidth_, outerHeight_);
}

// The caption is read before FinishDialog runs, while the button still exists; the window is
// destroyed there.
void TAxKindDialog::FinishByCaption(int id) { FinishDialog(CaptionReturnCode(m_hWnd, id, allCaptions_)); }

bool TAxKindDialog::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        // The bold font and icon must exist before Measure, and the kind's Initialise in turn
        // builds its layout on those measures.
        look_.Initialise(hwnd, iconId_);
        SetUp();
        SetWindowText(hwnd, title_->c_str());
        look_.Measure(hwnd, *prompt_);
        Initialise();
        result = 1;   // the focus starts in the first tab stop
        return true;
    case WM_COMMAND:
        result = 0;
        return Command(LOWORD(wParam), HIWORD(wParam));
    case WM_CTLCOLORDLG:
        // The dialog manager paints the background with the returned brush; look_ keeps ownership
        // of it.
        result = static_cast<LRESULT>(look_.WhiteBrush());
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        look_.PaintBody(dc, clientWidth_, clientHeight_, Alignment(), 15, 15);
        PaintLabels(dc);
        // Drawn last, so the band covers any part of the body or labels that reaches into it.
        look_.PaintBand(dc, clientWidth_, clientHeight_);
        EndPaint(hwnd, &ps);
        result = 0;
        return true;
    }
    default: return false;
    }
}

} // namespace vx::kestrel
