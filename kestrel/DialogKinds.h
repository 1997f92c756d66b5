// DialogKinds.h - the eight operator dialogs on their two bases, and what
// their fields, labels and lists share.
//
// Exports: the makers the kind table holds (MakeStatusDialog,
// MakeMOTODialog, MakeAcquirerDialog on TKstDialog; MakeCardSwipeDialog,
// MakeChequeDialog, MakeDateDialog, MakeInputDialog, MakeUtilityDialog on
// CAxDialogImpl); TAxKindDialog, the frame of the CAxDialogImpl kinds; the
// helpers ItemText, ItemSize, MoveItem, RefuseField, FieldBeep, LoadText,
// TextSize, DrawLabel, ListEntry.
//
// Model. A dialog object is made on its dialog thread from the parameters
// its thread object keeps; its constructor clears the store values the kind
// returns, its WM_INITDIALOG sets the caption, measures the prompt and the
// controls, sizes and places the window, and its handlers store what the
// operator entered before they call the end routine. A field that fails its
// check is focused, its text selected and the exclamation sound played;
// nothing is stored then.
#pragma once

#include "kestrel/DialogThreads.h"
#include "kestrel/TransactionStore.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vx::kestrel {

std::unique_ptr<TKstDialog> MakeStatusDialog(const DialogParameters& p);
std::unique_ptr<TKstDialog> MakeMOTODialog(const DialogParameters& p);
std::unique_ptr<TKstDialog> MakeAcquirerDialog(const DialogParameters& p);
std::unique_ptr<CAxDialogImpl> MakeCardSwipeDialog(forms::win32::HINSTANCE module, forms::win32::DWORD threadId,
                                                   const DialogParameters& p);
std::unique_ptr<CAxDialogImpl> MakeChequeDialog(forms::win32::HINSTANCE module, forms::win32::DWORD threadId,
                                                const DialogParameters& p);
std::unique_ptr<CAxDialogImpl> MakeDateDialog(forms::win32::HINSTANCE module, forms::win32::DWORD threadId,
                                              const DialogParameters& p);
std::unique_ptr<CAxDialogImpl> MakeInputDialog(forms::win32::HINSTANCE module, forms::win32::DWORD threadId,
                                               const DialogParameters& p);
std::unique_ptr<CAxDialogImpl> MakeUtilityDialog(forms::win32::HINSTANCE module, forms::win32::DWORD threadId,
                                                 const DialogParameters& p);

// The text of control `id`, read up to `maxChars` characters.
std::string ItemText(forms::win32::HWND dialog, int id, int maxChars);
// The window size of control `id`.
forms::win32::SIZE ItemSize(forms::win32::HWND dialog, int id);
// Moves control `id` to (x, y) of the client area, keeping its size.
void MoveItem(forms::win32::HWND dialog, int id, int x, int y);
// The exclamation sound of a refused entry.
void FieldBeep();
// A refused field: focus, all its text selected, the sound.
void RefuseField(forms::win32::HWND dialog, int id);
// String `id` of the server's module, up to `maxChars` characters.
std::string LoadText(int id, int maxChars);
// The size of `text` in the font selected into `dc`.
forms::win32::SIZE TextSize(forms::win32::HDC dc, const std::string& text);
// A grey field label from its top-left corner (the bold font selected).
void DrawLabel(forms::win32::HDC dc, int x, int y, const std::string& text);

// One entry of a selection list: its string and the value it stands for.
struct ListEntry {
    int stringId;
    std::int32_t value;
};
// The value of the list's selected entry by its text (first equal entry of
// `entries`); false without a selection or a match.
bool SelectedValue(forms::win32::HWND dialog, int listId, std::span<const ListEntry> entries, std::int32_t& value);
// The size of all `entries` measured on the dialog's context with its
// default font: the widest text and the sum of the heights.
forms::win32::SIZE MeasureEntries(forms::win32::HWND dialog, std::span<const ListEntry> entries);

// The frame of the CAxDialogImpl kinds: the caption, the look and the
// measures at WM_INITDIALOG, the white background, the paint, and the end
// by a button's caption.
class TAxKindDialog : public CAxDialogImpl {
public:
    TAxKindDialog(forms::win32::HINSTANCE module, forms::win32::DWORD threadId, SharedText title, SharedText prompt,
                  int iconId, bool allCaptions);
    bool ProcessWindowMessage(forms::win32::HWND hwnd, forms::win32::UINT message, forms::win32::WPARAM wParam,
                              forms::win32::LPARAM lParam, forms::win32::LRESULT& result) override;

protected:
    // Buttons, keys and the icon; runs before the measures.
    virtual void SetUp() = 0;
    // The kind's layout, after the measures.
    virtual void Initialise() = 0;
    // A command from control `id`; true when handled.
    virtual bool Command(int id, forms::win32::WORD code) = 0;
    // The kind's labels, drawn after the prompt in the bold font.
    virtual void PaintLabels(forms::win32::HDC) {}
    virtual TextAlign Alignment() const { return TextAlign::Centre; }

    // Sets the client size from an outer size.
    void SetOuterSize(int width, int height);
    // Lays out the buttons, makes 201 the default and places the window.
    void ShowLaidOut();
    // Ends the dialog with the code of button `id`'s caption.
    void FinishByCaption(int id);

    SharedText title_;
    SharedText prompt_;
    int iconId_;
    bool allCaptions_;
    int outerWidth_ = 0, outerHeight_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0;
};

} // namespace vx::kestrel
