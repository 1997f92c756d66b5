// DialogBase.h - what every operator dialog of the server shares: the key
// tables, the modeless dialog base with its shared dialog procedure, the
// TKstDialog base, the base of the other five kinds (CAxDialogImpl: a
// modeless dialog from its template on the dialog thread), the common look
// (white background, bold prompt, watermark, icon, button row, red band with
// the logo, placement from the display settings) and the end routine that
// records a dialog's return code.
//
// Exports: KeyEntry, KeyTable and the tables kOkCancelKeys, kSingleCancelKeys,
// kSingleOkKeys, kYesNoKeys, kYesNoReprintKeys, kTextEntryKeys; TextAlign,
// DialogLook, CaptionReturnCode, RecordDialogEnd, TModelessDialog,
// TKstDialog, CAxDialogImpl.
//
// Model. A dialog object lives on its dialog thread, made by the thread's
// CreateDialogObject and deleted by its DeleteDialogObject once its window
// handle is null (the handle is cleared when the window is destroyed). A
// button handler stores the kind's values and calls FinishDialog: the
// return code goes to the store's DialogReturnCode, the engine object's
// result becomes 0 / "Ok", the window is destroyed and the thread's loop is
// asked to end. The dialogs have no system menu and no close handler: they
// end through their buttons, their keys or the engine.
#pragma once

#include "kestrel/DialogResources.h"
#include "platform/forms/Gdi.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vx::kestrel {

// One key of a dialog: the key clicks the control (the modifiers byte is
// always 3 and never looked at).
struct KeyEntry {
    std::uint8_t modifiers = 3;
    std::uint16_t key = 0;
    std::uint16_t control = 0;
};
using KeyTable = std::span<const KeyEntry>;

extern const KeyTable kOkCancelKeys;
extern const KeyTable kSingleCancelKeys;
extern const KeyTable kSingleOkKeys;
extern const KeyTable kYesNoKeys;
extern const KeyTable kYesNoReprintKeys;
extern const KeyTable kTextEntryKeys;

enum class TextAlign { Left, Centre, Right };
// The prompt's alignment from dialog flags: centre, else right, else left.
TextAlign AlignmentOf(std::int32_t flags);
// The icon bitmap from dialog flags (first match), 0 for none.
int IconOf(std::int32_t flags);

// The common look's objects and measures of one dialog object.
class DialogLook {
public:
    DialogLook();
    ~DialogLook();
    DialogLook(const DialogLook&) = delete;
    DialogLook& operator=(const DialogLook&) = delete;

    // Makes the bold font (WM_INITDIALOG) and loads the icon (0: none).
    void Initialise(forms::win32::HWND dialog, int iconId);
    // Measures the frame, button 201, the logo, the icon and `prompt`.
    void Measure(forms::win32::HWND dialog, const std::string& prompt);

    forms::win32::HBRUSH WhiteBrush() const { return white_; }
    forms::win32::HFONT BoldFont() const { return bold_; }
    bool HasIcon() const { return icon_ != 0; }

    // Lays out the shown buttons among 201, 202, 206 (in that order) on the
    // row above the band of a client area w x h.
    void LayOutButtons(forms::win32::HWND dialog, int w, int h) const;
    // Paints the watermark, the icon, the prompt; PaintBand then draws the
    // band with the logo. `iconTop` and `textTop` are 15, or 20 for a status
    // dialog without buttons.
    void PaintBody(forms::win32::HDC dc, int w, int h, TextAlign align, int iconTop, int textTop) const;
    void PaintBand(forms::win32::HDC dc, int w, int h) const;
    // Places the dialog from DisplayDialogLeft and DisplayDialogTop with its
    // outer size, topmost, and shows it.
    static void PlaceWindow(forms::win32::HWND dialog, int outerWidth, int outerHeight);

    // Measures (valid after Measure).
    int textWidth = 0, textHeight = 0;
    int frameWidth = 0, frameHeight = 0;
    int buttonWidth = 0, buttonHeight = 0;
    int logoWidth = 0, logoHeight = 0;
    int iconWidth = 0, iconHeight = 0;
    std::vector<std::string> lines;
    std::vector<int> lineHeights;

private:
    forms::win32::HBRUSH white_;
    forms::win32::HBRUSH red_;
    forms::win32::HPEN redPen_;
    forms::win32::HBITMAP watermark_;
    forms::win32::HBITMAP logo_;
    forms::win32::HBITMAP icon_ = 0;
    int iconId_ = 0;
    forms::win32::HFONT bold_ = 0;
};

// The return code of a button by its caption (at most 99 characters):
// "&OK", "&Cancel", and with `allCaptions` "&Yes", "&No", "&Reprint",
// "&Close"; DRC_ERROR for any other.
std::int32_t CaptionReturnCode(forms::win32::HWND dialog, int controlId, bool allCaptions);
// Stores `code` as DialogReturnCode and sets the engine object's result to
// 0 / "Ok".
void RecordDialogEnd(std::int32_t code);

class TModelessDialog {
public:
    TModelessDialog() = default;
    virtual ~TModelessDialog() = default;
    TModelessDialog(const TModelessDialog&) = delete;
    TModelessDialog& operator=(const TModelessDialog&) = delete;

    // Makes the dialog from template `templateId` of the server's module.
    virtual bool Create(int templateId, forms::win32::HWND parent);
    // Destroys the window; false without one or when that fails.
    virtual bool Destroy();
    virtual forms::win32::LRESULT OnClose() { return 0; }
    virtual forms::win32::LRESULT OnCommand(forms::win32::WORD, forms::win32::WPARAM, forms::win32::LPARAM) {
        return 0;
    }
    virtual forms::win32::LRESULT OnCtlColorDlg(forms::win32::WPARAM, forms::win32::LPARAM) { return 0; }
    virtual forms::win32::LRESULT OnDestroy() { return 0; }
    virtual forms::win32::LRESULT OnInitDialog(forms::win32::WPARAM, forms::win32::LPARAM) {
        handled_ = true;
        return 1;
    }
    virtual forms::win32::LRESULT OnPaint() { return 0; }

    forms::win32::HWND Window() const { return window_; }

protected:
    static forms::win32::INT_PTR DialogProc(forms::win32::HWND hwnd, forms::win32::UINT message,
                                            forms::win32::WPARAM wParam, forms::win32::LPARAM lParam);

    forms::win32::HWND window_ = 0;
    bool handled_ = false;
};

class TKstDialog : public TModelessDialog {
public:
    TKstDialog(std::shared_ptr<const std::string> title, std::shared_ptr<const std::string> prompt,
               std::int32_t flags);

    // The code of button `controlId` by its caption.
    virtual std::int32_t ButtonReturnCode(int controlId);
    // The end routine: records the button's code and ends the dialog.
    virtual void FinishDialog(int controlId);
    // Sets the caption from string `stringId`, then shows and enables the
    // button, or hides and disables it.
    virtual void SetButton(int controlId, int stringId, bool show);
    virtual void LayOutButtons();
    // Sets buttons, key table and icon from the flags.
    virtual void SetUp(std::int32_t flags) = 0;
    // Where the window goes (DisplayDialogLeft/Top rules) for its size.
    virtual void PlaceWindow(int& x, int& y);
    // Creates the window from the kind's template, with no parent.
    virtual bool CreateFromTemplate(forms::win32::HWND parent);

    // The kind's template number.
    virtual int TemplateId() const = 0;
    KeyTable Keys() const { return keys_; }

    forms::win32::LRESULT OnCtlColorDlg(forms::win32::WPARAM, forms::win32::LPARAM) override;
    forms::win32::LRESULT OnDestroy() override;

protected:
    // A paint of the common look over the client area: watermark, icon and
    // prompt from `top`, band.
    forms::win32::LRESULT PaintLook(TextAlign align, int top);

    DialogLook look_;
    std::shared_ptr<const std::string> title_;
    std::shared_ptr<const std::string> prompt_;
    std::int32_t flags_;
    std::uint16_t buttonCount_ = 0;
    bool hasButtons_ = false;
    bool hasIcon_ = false;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    KeyTable keys_;
};

// The base of the five kinds that host no controls of their own making: a
// modeless dialog from the kind's template on the dialog thread; the kind
// answers its messages in ProcessWindowMessage.
class CAxDialogImpl {
public:
    CAxDialogImpl(forms::win32::HINSTANCE module, forms::win32::DWORD threadId) : module_(module), threadId_(threadId) {}
    virtual ~CAxDialogImpl() = default;
    CAxDialogImpl(const CAxDialogImpl&) = delete;
    CAxDialogImpl& operator=(const CAxDialogImpl&) = delete;

    // Makes the modeless dialog from TemplateId(); 0 when it cannot be made.
    forms::win32::HWND Create(forms::win32::HWND parent);
    forms::win32::HWND Window() const { return m_hWnd; }
    KeyTable Keys() const { return keys_; }

    virtual int TemplateId() const = 0;
    // The kind's message map: true when it handled the message (`result`
    // is then the answer).
    virtual bool ProcessWindowMessage(forms::win32::HWND hwnd, forms::win32::UINT message,
                                      forms::win32::WPARAM wParam, forms::win32::LPARAM lParam,
                                      forms::win32::LRESULT& result) = 0;

    // The end routine of these kinds: records `code`, destroys the window
    // and posts WM_QUIT to the dialog thread.
    void FinishDialog(std::int32_t code);
    // Adds or removes the visible style of a button and sets its caption.
    void SetButton(int controlId, int stringId, bool show);

protected:
    forms::win32::HINSTANCE module_;
    forms::win32::DWORD threadId_;
    forms::win32::HWND m_hWnd = 0;
    KeyTable keys_;
    DialogLook look_;

private:
    static forms::win32::INT_PTR StartProc(forms::win32::HWND hwnd, forms::win32::UINT message,
                                           forms::win32::WPARAM wParam, forms::win32::LPARAM lParam);
};

} // namespace vx::kestrel
