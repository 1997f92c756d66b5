// DialogBase.cpp - the dialogs' shared look, bases and end routine.
#include "kestrel/DialogBase.h"

#include "kestrel/CEFTInterface.h"
#include "kestrel/KestrelInterfaces.h"
#include "kestrel/StoreEnums.h"
#include "kestrel/TransactionStore.h"
#include "platform/forms/Resources.h"

#include <algorithm>
#include <array>

namespace vx::kestrel {

using namespace forms::win32;

namespace {

constexpr int kEsc = VK_ESCAPE;
constexpr int kF1 = VK_F1;
constexpr int kF2 = VK_F1 + 1;
constexpr int kF3 = VK_F1 + 2;
// Measuring and painting share this one tab stop, so a prompt with tabs is drawn as wide as it was
// measured.
constexpr int kTabStop = 240;
constexpr int kMargin = 15;
constexpr COLORREF kRed = RGB(196, 2, 4);

constexpr std::array<KeyEntry, 5> kOkCancel{{{3, kEsc, 202}, {3, 'O', 201}, {3, 'C', 202}, {3, kF1, 201}, {3, kF2, 202}}};
// C leads to 201 here but to 202 in the OK and Cancel table, because a lone Cancel sits on the
// first button. A dialog must therefore pick the table that fits its buttons.
constexpr std::array<KeyEntry, 3> kSingleCancel{{{3, kEsc, 201}, {3, 'C', 201}, {3, kF1, 201}}};
constexpr std::array<KeyEntry, 3> kSingleOk{{{3, kEsc, 201}, {3, 'O', 201}, {3, kF1, 201}}};
constexpr std::array<KeyEntry, 5> kYesNo{{{3, kEsc, 202}, {3, 'Y', 201}, {3, 'N', 202}, {3, kF1, 201}, {3, kF2, 202}}};
constexpr std::array<KeyEntry, 7> kYesNoReprint{{{3, kEsc, 202},
                                                 {3, 'Y', 201},
                                                 {3, 'N', 202},
                                                 {3, 'R', 206},
                                                 {3, kF1, 201},
                                                 {3, kF2, 202},
                                                 {3, kF3, 206}}};
// No letters are listed, since in a text entry dialog they belong to the text being typed.
constexpr std::array<KeyEntry, 3> kTextEntry{{{3, kEsc, 202}, {3, kF1, 201}, {3, kF2, 202}}};

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP bm;
    // A missing bitmap measures 0 by 0, so the layout sums simply give it no room.
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return {};
    return {bm.bmWidth, bm.bmHeight};
}

void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
    if (!bitmap) return;
    const SIZE size = BitmapSize(bitmap);
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, bitmap);
    BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    // A bitmap can be selected into only one device context at a time; deleting this one frees it
    // for the next paint.
    DeleteDC(memory);
}

SIZE WindowSize(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// One coordinate of the placement: -1 centres, other negatives give 0, and
// a window reaching past the screen's edge ends at it.
int Place(int wanted, int size, int screen) {
    // On a screen 1024 wide, a window of 400 goes to 312 for -1, to 0 for -5, and to 624 for 800,
    // because 800 + 400 would pass the edge.
    int at = wanted == -1 ? (screen - size) / 2 : wanted < 0 ? 0 : wanted;
    if (at + size > screen) at = screen - size;
    return at;
}

void PlacementFor(int width, int height, int& x, int& y) {
    std::int32_t left = 0;
    std::int32_t top = 0;
    TheTransactionStore().GetDisplayDialogLeft(&left);
    TheTransactionStore().GetDisplayDialogTop(&top);
    // These metrics describe the primary screen, so the dialog is placed within that one even when
    // there are several.
    x = Place(left, width, GetSystemMetrics(SM_CXSCREEN));
    y = Place(top, height, GetSystemMetrics(SM_CYSCREEN));
}

} // namespace

const KeyTable kOkCancelKeys{kOkCancel};
const KeyTable kSingleCancelKeys{kSingleCancel};
const KeyTable kSingleOkKeys{kSingleOk};
const KeyTable kYesNoKeys{kYesNo};
const KeyTable kYesNoReprintKeys{kYesNoReprint};
const KeyTable kTextEntryKeys{kTextEntry};

TextAlign AlignmentOf(std::int32_t flags) {
    // Centre wins when both alignment flags are set; with neither, the text is left-aligned.
    if (flags & DIALOG_TEXT_CENTER) return TextAlign::Centre;
    if (flags & DIALOG_TEXT_RIGHT) return TextAlign::Right;
    return TextAlign::Left;
}

int IconOf(std::int32_t flags) {
    // The tests run in order and the first flag that is set decides. The 0 at the end means no
    // icon, which DialogLook::Initialise takes as such.
    if (flags & DIALOG_ICON_INFORMATION) return kIconInformation;
    if (flags & DIALOG_ICON_EXCLAMATION) return kIconExclamation;
    if (flags & DIALOG_ICON_QUESTION) return kIconQuestion;
    if (flags & DIALOG_ICON_TICK) return kIconTick;
    if (flags & DIALOG_ICON_CROSS) return kIconCross;
    return 0;
}

// --- Look ----------------------------------------------------------------

DialogLook::DialogLook()
    : white_(CreateSolidBrush(RGB(255, 255, 255))),
      red_(CreateSolidBrush(kRed)),
      redPen_(CreatePen(PS_SOLID, 0, kRed)),
      watermark_(LoadBitmap(ServerModule(), kWatermarkBitmap)),
      logo_(LoadBitmap(ServerModule(), kLogoBitmap)) {}

DialogLook::~DialogLook() {
    // The look owns all of these handles, including the white brush that OnCtlColorDlg hands to
    // Windows, so it must outlive the dialog's window. The icon and the font come only with
    // Initialise and may still be null here.
    for (HGDIOBJ object : {white_, red_, redPen_, watermark_, logo_, icon_, bold_}) {
        if (object) DeleteObject(object);
    }
}

void DialogLook::Initialise(HWND dialog, int iconId) {
    HDC dc = GetDC(dialog);
    // The font is made once and kept when Initialise runs again, while the icon is replaced each
    // time. Ten points at 96 dots per inch give MulDiv(10, 96, 72) = 13; the minus sign asks for
    // that character height rather than cell height.
    if (!bold_)
        bold_ = CreateFont(-MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET,
                           0, 0, 0, 0, "Tahoma");
    ReleaseDC(dialog, dc);
    if (icon_) DeleteObject(icon_);
    icon_ = iconId ? LoadBitmap(ServerModule(), iconId) : 0;
    iconId_ = iconId;
}

// Needs Initialise first, since it measures with the bold font and the icon made there. The
// numbers it leaves drive the window size, LayOutButtons and both paint methods, so a changed
// prompt has to be measured again.
void DialogLook::Measure(HWND dialog, const std::string& prompt) {
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    // A client rectangle starts at 0, so its right and bottom are its size. An outer width of 406
    // around a client width of 400 leaves 6, which is added to turn a wanted client size into an
    // outer one.
    frameWidth = (window.right - window.left) - client.right;
    frameHeight = (window.bottom - window.top) - client.bottom;
    // The first button's size stands for all three in the layout sums.
    const SIZE button = WindowSize(GetDlgItem(dialog, kFirstButton));
    buttonWidth = button.cx;
    buttonHeight = button.cy;
    const SIZE logo = BitmapSize(logo_);
    logoWidth = logo.cx;
    logoHeight = logo.cy;
    const SIZE icon = BitmapSize(icon_);
    iconWidth = icon.cx;
    iconHeight = icon.cy;

    lines.clear();
    lineHeights.clear();
    std::size_t start = 0;
    for (;;) {
        // Splits at each newline and keeps empty pieces: "A\n\nB" gives three lines, a trailing
        // newline adds an empty last one, and an empty prompt still gives one line.
        const std::size_t end = prompt.find('\n', start);
        lines.push_back(prompt.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    HDC dc = GetDC(dialog);
    SelectObject(dc, bold_);
    textWidth = textHeight = 0;
    for (std::string& line : lines) {
        // A blank line becomes a space so that it is measured with a real height and keeps its
        // place in the prompt.
        if (line.empty()) line.push_back(' ');
        // The extent packs the width in its low word and the height in its high word. The text is
        // as wide as its widest line and as high as all lines together.
        const DWORD extent = GetTabbedTextExtent(dc, line.c_str(), static_cast<int>(line.size()), 1, &kTabStop);
        textWidth = std::max<int>(textWidth, LOWORD(extent));
        textHeight += HIWORD(extent);
        lineHeights.push_back(HIWORD(extent));
    }
    ReleaseDC(dialog, dc);
}

void DialogLook::LayOutButtons(HWND dialog, int w, int h) const {
    std::vector<HWND> shown;
    for (int id : {kFirstButton, kSecondButton, kThirdButton}) {
        HWND button = GetDlgItem(dialog, id);
        // The style bit is read instead of asking IsWindowVisible, which answers false for a child
        // as long as its parent is hidden; this way the layout also works before the dialog is
        // shown.
        if (button && (GetWindowLongPtr(button, GWL_STYLE) & WS_VISIBLE)) shown.push_back(button);
    }
    const int bw = buttonWidth;
    // The row ends 10 above the band that holds the logo.
    const int y = h - logoHeight - buttonHeight - 10;
    std::vector<int> xs;
    switch (shown.size()) {
    case 1: xs = {(w - bw) / 2}; break;
    // Both forms keep 15 between neighbours. For a width of 300 and buttons of 75, two stand at 67
    // and 157, and three at 22, 112 and 202. With no button shown the list stays empty and nothing
    // moves.
    case 2: xs = {(w - 15) / 2 - bw, (w + 15) / 2}; break;
    case 3: xs = {(w - bw) / 2 - bw - 15, (w - bw) / 2, (w + bw) / 2 + 15}; break;
    default: break;
    }
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const SIZE size = WindowSize(shown[i]);
        MoveWindow(shown[i], xs[i], y, size.cx, size.cy, TRUE);
    }
}

void DialogLook::PaintBody(HDC dc, int w, int h, TextAlign align, int iconTop, int textTop) const {
    const SIZE mark = BitmapSize(watermark_);
    // The watermark goes first, so the icon and the text are painted over it.
    DrawBitmap(dc, watermark_, (w - mark.cx) / 2, (h - mark.cy) / 2);
    if (icon_) DrawBitmap(dc, icon_, 15, iconTop);
    const int left = icon_ ? iconWidth + 30 : kMargin;
    const int right = icon_ ? 30 : kMargin;
    int y = textTop;
    // Text shorter than the icon is centred against it: text of 20 beside an icon of 48 starts 14
    // lower.
    if (icon_ && iconHeight > textHeight) y += (iconHeight - textHeight) / 2;
    SelectObject(dc, bold_);
    // Without this, each line would paint a filled box over the watermark.
    SetBkMode(dc, TRANSPARENT);
    HDC measure = dc;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int width = LOWORD(GetTabbedTextExtent(measure, line.c_str(), static_cast<int>(line.size()), 1, &kTabStop));
        int x = left;
        if (align == TextAlign::Right) x = w - width - right;
        // Centres within what the margins leave: for a width of 400, margins of 15 and a line of
        // 100, x is 15 + 270 / 2 = 150.
        if (align == TextAlign::Centre) x = left + (w - width - right - left) / 2;
        // The last argument counts the tab stop from the line's own start, as the measurement did,
        // so aligned lines keep their measured width.
        TabbedTextOut(dc, x, y, line.c_str(), static_cast<int>(line.size()), 1, &kTabStop, x);
        y += lineHeights[i];
    }
}

void DialogLook::PaintBand(HDC dc, int w, int h) const {
    DrawBitmap(dc, logo_, w - logoWidth, h - logoHeight);
    HGDIOBJ oldBrush = SelectObject(dc, red_);
    HGDIOBJ oldPen = SelectObject(dc, redPen_);
    // Rectangle leaves out its right and bottom edges. The extra 1 takes the red up to the logo's
    // first column, so no gap shows: for a width of 400 and a logo of 120, it fills columns 0 to
    // 280.
    Rectangle(dc, 0, h - logoHeight, w - logoWidth + 1, h);
    // The old objects go back so that the look's own brush and pen are not left selected, in which
    // state they could not be deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

void DialogLook::PlaceWindow(HWND dialog, int outerWidth, int outerHeight) {
    int x = 0, y = 0;
    PlacementFor(outerWidth, outerHeight, x, y);
    SetWindowPos(dialog, HWND_TOPMOST, x, y, outerWidth, outerHeight, SWP_SHOWWINDOW);
}

// --- End routine -----------------------------------------------------------

std::int32_t CaptionReturnCode(HWND dialog, int controlId, bool allCaptions) {
    // The code follows from the button's present caption, not from its identifier: the first
    // button gives DRC_OK while it reads OK and DRC_YES while it reads Yes. Captions and
    // comparison texts come from the same string resources, so a translated table still matches.
    char caption[100] = {};
    GetDlgItemText(dialog, controlId, caption, sizeof caption);
    struct Entry {
        int stringId;
        std::int32_t code;
        bool everyKind;
    };
    static constexpr Entry kEntries[] = {{kStrOk, DRC_OK, true},       {kStrCancel, DRC_CANCEL, true},
                                         {kStrYes, DRC_YES, false},    {kStrNo, DRC_NO, false},
                                         {kStrReprint, DRC_REPRINT, false}, {kStrClose, DRC_CLOSE, false}};
    for (const Entry& e : kEntries) {
        // Without allCaptions only OK and Cancel are recognised; a button reading Yes then ends
        // with DRC_ERROR.
        if (!e.everyKind && !allCaptions) continue;
        char text[100] = {};
        LoadString(ServerModule(), static_cast<UINT>(e.stringId), text, sizeof text);
        if (std::string(caption) == text) return e.code;
    }
    return DRC_ERROR;
}

void RecordDialogEnd(std::int32_t code) {
    // The button's code is stored before the engine's result is set, and also when there is no
    // engine object. The result is EFTRC_OK whichever button was pressed, so a cancel shows only
    // in the return code.
    TheTransactionStore().PutNumber(NumberField::DialogReturnCode, code);
    if (vb::Ref<CEFTInterface> engine = TheEngineObject()) engine->SetResult(EFTRC_OK, "Ok");
}

// --- Modeless dialog ---------------------------------------------------------

bool TModelessDialog::Create(int templateId, HWND parent) {
    return CreateDialogParam(ServerModule(), templateId, parent, &TModelessDialog::DialogProc,
                             reinterpret_cast<LPARAM>(this)) != 0;
}

bool TModelessDialog::Destroy() {
    if (!window_) return false;
    const HWND window = window_;
    // Cleared before the call because DestroyWindow sends WM_DESTROY before it returns: a nested
    // Destroy then finds no window and answers false. OnDestroy therefore cannot rely on window_
    // on this path.
    window_ = 0;
    return DestroyWindow(window) != FALSE;
}

INT_PTR TModelessDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TModelessDialog*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (message == WM_INITDIALOG) {
        // The object's address arrives with WM_INITDIALOG, from the last argument of
        // CreateDialogParam. Messages sent earlier find no object and get 0, the default handling.
        self = reinterpret_cast<TModelessDialog*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, lParam);
        if (self) self->window_ = hwnd;
    }
    if (!self) return 0;
    // Reset for each message: a handler has to set it to true, or its result is dropped and
    // Windows handles the message itself.
    self->handled_ = false;
    LRESULT result = 0;
    switch (message) {
    case WM_INITDIALOG: result = self->OnInitDialog(wParam, lParam); break;
    case WM_COMMAND: result = self->OnCommand(HIWORD(wParam), wParam, lParam); break;
    case WM_CTLCOLORDLG: result = self->OnCtlColorDlg(wParam, lParam); break;
    case WM_PAINT: result = self->OnPaint(); break;
    case WM_CLOSE: result = self->OnClose(); break;
    case WM_DESTROY:
        result = self->OnDestroy();
        // The object is still used after OnDestroy, so that handler must not delete it. Messages
        // that follow WM_DESTROY find no object and get the default handling.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        self->window_ = 0;
        break;
    default: return 0;
    }
    return self->handled_ ? result : 0;
}

// --- TKstDialog --------------------------------------------------------------

TKstDialog::TKstDialog(std::shared_ptr<const std::string> title, std::shared_ptr<const std::string> prompt,
                       std::int32_t flags)
    : title_(std::move(title)), prompt_(std::move(prompt)), flags_(flags) {}

std::int32_t TKstDialog::ButtonReturnCode(int controlId) { return CaptionReturnCode(window_, controlId, true); }

void TKstDialog::FinishDialog(int controlId) {
    // The caption has to be read while the window still exists, so the code is recorded before
    // Destroy. PostQuitMessage ends the loop of the calling thread, which makes this a call for
    // the dialog's own thread.
    RecordDialogEnd(ButtonReturnCode(controlId));
    Destroy();
    PostQuitMessage(0);
}

void TKstDialog::SetButton(int controlId, int stringId, bool show) {
    char caption[100] = {};
    LoadString(ServerModule(), static_cast<UINT>(stringId), caption, sizeof caption);
    SetDlgItemText(window_, controlId, caption);
    HWND button = GetDlgItem(window_, controlId);
    ShowWindow(button, show ? SW_SHOW : SW_HIDE);
    // Hiding a control does not disable it, so a hidden button is disabled as well.
    EnableWindow(button, show ? TRUE : FALSE);
}

void TKstDialog::LayOutButtons() { look_.LayOutButtons(window_, clientWidth_, clientHeight_); }

void TKstDialog::PlaceWindow(int& x, int& y) {
    const SIZE size = WindowSize(window_);
    PlacementFor(size.cx, size.cy, x, y);
}

bool TKstDialog::CreateFromTemplate(HWND parent) { return Create(TemplateId(), parent); }

LRESULT TKstDialog::OnCtlColorDlg(WPARAM, LPARAM) {
    // Without this DialogProc would answer 0 and the dialog would get the default background
    // instead of the white brush.
    handled_ = true;
    return static_cast<LRESULT>(look_.WhiteBrush());
}

LRESULT TKstDialog::OnDestroy() { return 0; }

LRESULT TKstDialog::PaintLook(TextAlign align, int top) {
    PAINTSTRUCT ps;
    // BeginPaint marks the window as painted; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window_, &ps);
    look_.PaintBody(dc, clientWidth_, clientHeight_, align, top, top);
    look_.PaintBand(dc, clientWidth_, clientHeight_);
    EndPaint(window_, &ps);
    handled_ = true;
    return 0;
}

// --- CAxDialogImpl -----------------------------------------------------------

HWND CAxDialogImpl::Create(HWND parent) {
    return CreateDialogParam(module_, TemplateId(), parent, &CAxDialogImpl::StartProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CAxDialogImpl::StartProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CAxDialogImpl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CAxDialogImpl*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, lParam);
        if (self) self->m_hWnd = hwnd;
    }
    if (!self) return 0;
    LRESULT result = 0;
    // The handler sees WM_DESTROY before the handle is cleared below, so it can still use m_hWnd.
    // The object must survive that message, as it is written to afterwards.
    const bool handled = self->ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    if (message == WM_DESTROY) {
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        self->m_hWnd = 0;
    }
    return handled ? result : 0;
}

void CAxDialogImpl::FinishDialog(std::int32_t code) {
    RecordDialogEnd(code);
    // Destroying the window makes StartProc clear m_hWnd, so a later call does not destroy it
    // twice, though it does record its code and post again.
    if (m_hWnd) DestroyWindow(m_hWnd);
    // The quit goes to the thread given at construction, not to the caller's, so it is that
    // thread's message loop that ends.
    PostThreadMessage(threadId_, WM_QUIT, 0, 0);
}

void CAxDialogImpl::SetButton(int controlId, int stringId, bool show) {
    char caption[100] = {};
    LoadString(module_, static_cast<UINT>(stringId), caption, sizeof caption);
    SetDlgItemText(m_hWnd, controlId, caption);
    HWND button = GetDlgItem(m_hWnd, controlId);
    const LONG_PTR style = GetWindowLongPtr(button, GWL_STYLE);
    // Only the style bit changes: nothing is redrawn and the enabled state stays as it was.
    // LayOutButtons tests this same bit, so buttons should be set before they are laid out.
    SetWindowLongPtr(button, GWL_STYLE, show ? (style | WS_VISIBLE) : (style & ~static_cast<LONG_PTR>(WS_VISIBLE)));
}

} // namespace vx::kestrel
