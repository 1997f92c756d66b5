// CardSwipeDialog.cpp - the card swipe dialog: a prompt while the engine
// waits for a card, with a Cancel button only, or with the card number and
// expiry date keyed in by hand.
#include "kestrel/DialogKinds.h"

#include "kestrel/KestrelInterfaces.h"
#include "kestrel/StoreEnums.h"

#include <algorithm>
#include <cstdlib>

namespace vx::kestrel {

using namespace forms::win32;

namespace {

constexpr int kPan = 212;
constexpr int kMonth = 213;
constexpr int kYear = 214;
constexpr int kStrManualPan = 107;
constexpr int kStrExpiryDate = 108;
constexpr int kStrMM = 109;
constexpr int kStrYY = 110;
// The fields of the swipe-only layout lie this far below the text, out of
// the client area's sight.
constexpr int kOutOfSight = 430;

} // namespace

// SetUp picks one of two layouts from the flags and leaves the choice in manual_; Initialise,
// PaintLabels and OnOk all follow it, so SetUp has to run before them. With manual_ set, the card
// number and expiry date are typed, checked and put in the store on OK; without it, the sole
// button only ends the dialog.
class TShowCardSwipeDialog : public TAxKindDialog {
public:
    TShowCardSwipeDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p)
        : TAxKindDialog(module, threadId, p.title, p.prompt, IconOf(p.flags), true), flags_(p.flags) {
        // The three fields are emptied before the dialog appears, so a cancelled or swipe-only
        // dialog does not leave the card number keyed into an earlier one. In this class only OnOk
        // fills them again.
        TransactionStore& store = TheTransactionStore();
        store.PutText(TextField::DialogExpiryDateMonth, "");
        store.PutText(TextField::DialogExpiryDateYear, "");
        store.PutText(TextField::DialogManualPAN, "");
    }
    int TemplateId() const override { return 206; }

protected:
    void SetUp() override {
        SetButton(kFirstButton, kStrYes, false);
        SetButton(kSecondButton, kStrNo, false);
        SetButton(kThirdButton, kStrReprint, false);
        // DIALOG_OK or DIALOG_CANCEL wins over the flags for several buttons. DIALOG_YES_NO alone
        // gives manual entry; together with DIALOG_CANCEL it gives the swipe-only layout, and so
        // do flags that name no button at all.
        manual_ = !(flags_ & (DIALOG_OK | DIALOG_CANCEL)) &&
                  (flags_ & (DIALOG_OK_CANCEL | DIALOG_YES_NO | DIALOG_YES_NO_REPRINT));
        if (manual_) {
            buttons_ = 2;
            SetButton(kFirstButton, kStrOk, true);
            SetButton(kSecondButton, kStrCancel, true);
            keys_ = kOkCancelKeys;
        } else {
            // Cancel takes the first button here, so its click reaches OnOk, which skips the field
            // checks and ends by the caption. The key table has to be the one that matches this
            // placing.
            buttons_ = 1;
            SetButton(kFirstButton, kStrCancel, true);
            keys_ = kSingleCancelKeys;
        }
    }

    void Initialise() override {
        // A fetched device context starts with a default font, so the bold one is selected before
        // the label is measured; otherwise the width would belong to another font.
        HDC dc = GetDC(m_hWnd);
        SelectObject(dc, look_.BoldFont());
        panLabelWidth_ = TextSize(dc, LoadText(kStrManualPan, 19)).cx;
        ReleaseDC(m_hWnd, dc);
        const SIZE pan = ItemSize(m_hWnd, kPan);
        panWidth_ = pan.cx;
        fieldHeight_ = pan.cy;
        monthWidth_ = ItemSize(m_hWnd, kMonth).cx;
        yearWidth_ = ItemSize(m_hWnd, kYear).cx;

        const DialogLook& l = look_;
        // The widest of three needs wins: the text, the row of buttons, or the label and card
        // number field side by side. With two buttons 75 wide and a frame of 6, the row needs 2 *
        // 90 + 21 = 201.
        int width = std::max({l.frameWidth + l.textWidth + 30, buttons_ * (l.buttonWidth + 15) + l.frameWidth + 15,
                              panWidth_ + panLabelWidth_ + 45});
        int height = l.buttonHeight + l.logoHeight + l.frameHeight + l.textHeight + 40;
        if (manual_) height += 2 * fieldHeight_ + 30;
        // The icon stands beside the text, so it always widens the window but adds height only by
        // what it exceeds the text: an icon of 48 next to text of 40 adds 8.
        if (l.HasIcon()) {
            width += l.iconWidth + 30;
            if (l.textHeight < l.iconHeight) height += l.iconHeight - l.textHeight;
        }
        SetOuterSize(width, height);

        const int right = PanRight();
        const int y1 = l.textHeight + (manual_ ? 30 : kOutOfSight);
        const int y2 = y1 + fieldHeight_ + 15;
        MoveItem(m_hWnd, kPan, right - panWidth_, y1);
        // The month box lines up with the left edge of the card number field and the year box with
        // its right edge.
        MoveItem(m_hWnd, kMonth, right - panWidth_, y2);
        MoveItem(m_hWnd, kYear, right - yearWidth_, y2);
        ShowLaidOut();
    }

    bool Command(int id, WORD code) override {
        switch (id) {
        case kFirstButton:
            if (code != BN_CLICKED) return false;
            OnOk();
            return true;
        case kSecondButton:
        case kThirdButton:
            if (code != BN_CLICKED) return false;
            // These buttons end the dialog without checking the fields, so a half-typed card
            // number does not keep the operator from cancelling.
            FinishByCaption(id);
            return true;
        case kPan:
        case kMonth:
        case kYear: return FieldCommand(id, code);
        default: return false;
        }
    }

    TextAlign Alignment() const override { return AlignmentOf(flags_); }

    void PaintLabels(HDC dc) override {
        if (!manual_) return;
        const std::string manualPan = LoadText(kStrManualPan, 19), expiry = LoadText(kStrExpiryDate, 19),
                          mm = LoadText(kStrMM, 19), yy = LoadText(kStrYY, 19);
        // Label, a gap of 15 and field are centred as one block. For a client width of 400, a
        // label of 100 and a field of 150, the label starts at 67 and PanRight gives 332, so the
        // field starts at 182.
        const int left = (clientWidth_ - panLabelWidth_ - panWidth_ - 15) / 2;
        const int right = PanRight();
        // The 30 is the offset Initialise gives the first row of fields; the half difference
        // centres the label on the field's height. Changing one place means changing the other.
        const int top = look_.textHeight + (fieldHeight_ - TextSize(dc, manualPan).cy) / 2 + 30;
        DrawLabel(dc, left, top, manualPan);
        DrawLabel(dc, right - panWidth_ + (monthWidth_ - TextSize(dc, mm).cx) / 2, top + fieldHeight_ - 5, mm);
        DrawLabel(dc, right - yearWidth_ + (yearWidth_ - TextSize(dc, yy).cx) / 2, top + fieldHeight_ - 5, yy);
        DrawLabel(dc, left, top + fieldHeight_ + 15, expiry);
    }

private:
    // The right edge of the card number field.
    int PanRight() const { return (clientWidth_ + panLabelWidth_ + panWidth_ + 15) / 2; }

    // An empty field answers emptyAllowed: it may be left blank while moving about, but not on OK.
    // A month of "1" fails on its length, "01" passes and "13" fails on its range.
    bool Check(int id, bool emptyAllowed) const {
        // The larger limit for the card number lets an entry of more than 19 characters be seen as
        // too long, instead of being cut to a length that passes.
        const std::string text = ItemText(m_hWnd, id, id == kPan ? 29 : 19);
        if (text.empty()) return emptyAllowed;
        if (id == kPan) return text.size() <= 19;
        if (text.size() != 2) return false;
        const long number = std::strtol(text.c_str(), nullptr, 10);
        return id == kMonth ? number >= 1 && number <= 12 : number >= 0 && number <= 99;
    }

    bool FieldCommand(int id, WORD code) {
        if (code == EN_KILLFOCUS) {
            if (!Check(id, true)) {
                FieldBeep();
                SetFocus(GetDlgItem(m_hWnd, id));
            }
            return true;
        }
        if (code == EN_SETFOCUS) {
            // Selecting the whole text lets the next key replace an entry that was sent back.
            SendDlgItemMessage(m_hWnd, id, EM_SETSEL, 0, -1);
            return true;
        }
        if (code == EN_CHANGE && id != kPan) {
            // The second character moves the focus on, from month to year and from year to the
            // first button. The move raises EN_KILLFOCUS on the field being left, so a month of
            // "13" is refused there and gets the focus back. Card numbers vary in length, so that
            // field does not advance by itself.
            if (GetWindowTextLength(GetDlgItem(m_hWnd, id)) > 1)
                SetFocus(GetDlgItem(m_hWnd, id == kMonth ? kYear : kFirstButton));
            return true;
        }
        return false;
    }

    void OnOk() {
        if (!manual_) {
            FinishByCaption(kFirstButton);
            return;
        }
        // The first field that fails is refused and ends the attempt; nothing reaches the store
        // until all three have passed.
        for (int id : {kPan, kMonth, kYear}) {
            if (!Check(id, false)) {
                RefuseField(m_hWnd, id);
                return;
            }
        }
        const std::string month = ItemText(m_hWnd, kMonth, 19), year = ItemText(m_hWnd, kYear, 19),
                          pan = ItemText(m_hWnd, kPan, 29);
        TransactionStore& store = TheTransactionStore();
        store.PutText(TextField::DialogExpiryDateMonth, month);
        store.PutText(TextField::DialogExpiryDateYear, year);
        store.PutText(TextField::DialogManualPAN, pan);
        FinishByCaption(kFirstButton);
    }

    std::int32_t flags_;
    bool manual_ = true;
    int buttons_ = 0;
    int panLabelWidth_ = 0;
    int panWidth_ = 0, fieldHeight_ = 0, monthWidth_ = 0, yearWidth_ = 0;
};

std::unique_ptr<CAxDialogImpl> MakeCardSwipeDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p) {
    return std::make_unique<TShowCardSwipeDialog>(module, threadId, p);
}

} // namespace vx::kestrel
