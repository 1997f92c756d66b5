// EntryDialogs.cpp - the dialogs in which the operator types what the engine
// asks for: cheque details, a date and a free text.
#include "kestrel/DialogKinds.h"

#include "kestrel/StoreEnums.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vx::kestrel {

using namespace forms::win32;

namespace {

// The frame the three share: OK and Cancel, a fixed icon, a centred prompt.
class TEntryDialog : public TAxKindDialog {
public:
    TEntryDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p, int iconId, KeyTable keys)
        : TAxKindDialog(module, threadId, p.title, p.prompt, iconId, false), entryKeys_(keys) {}

protected:
    void SetUp() override {
        SetButton(kFirstButton, kStrOk, true);
        SetButton(kSecondButton, kStrCancel, true);
        keys_ = entryKeys_;
    }
    // Outer size from the widest row and the height of one row of fields.
    void SizeForRow(int rowWidth, int fieldHeight) {
        const DialogLook& l = look_;
        // The caller measures its fields before calling. With textWidth 200, frameWidth 6 and
        // iconWidth 32, a row of 300 beats the prompt's 236, and the outer width is 300 + 32 + 30
        // = 362.
        const int width = std::max(l.textWidth + l.frameWidth + 30, rowWidth) + l.iconWidth + 30;
        int height = l.buttonHeight + l.logoHeight + fieldHeight + l.frameHeight + l.textHeight + 70;
        // The sum above counts the prompt's height, so a prompt lower than the icon is topped up
        // to the icon's height: text 20 and icon 32 add 12. A taller prompt adds nothing.
        if (l.textHeight < l.iconHeight) height += l.iconHeight - l.textHeight;
        SetOuterSize(width, height);
    }
    // Clicks on the two buttons are settled here; other commands, including other notifications of
    // these buttons, go to the derived dialog's FieldCommand, whose answer is returned.
    bool Command(int id, WORD code) override {
        if (id == kFirstButton && code == BN_CLICKED) {
            OnOk();
            return true;
        }
        if (id == kSecondButton && code == BN_CLICKED) {
            FinishByCaption(kSecondButton);
            return true;
        }
        return FieldCommand(id, code);
    }
    // An implementation checks its fields first and returns through RefuseField at the first bad
    // one; only when all pass does it write to the store and finish. Keeping this order means no
    // partly checked entry is stored.
    virtual void OnOk() = 0;
    virtual bool FieldCommand(int, WORD) { return false; }

private:
    KeyTable entryKeys_;
};

// --- Cheque ------------------------------------------------------------------

constexpr int kSerial = 221;
constexpr int kBankBranch = 222;
constexpr int kAccount = 223;

class TShowChequeDialog : public TEntryDialog {
public:
    TShowChequeDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p)
        : TEntryDialog(module, threadId, p, kIconQuestion, kOkCancelKeys) {
        // The three answers are overwritten before the dialog is shown, so a cancel cannot leave
        // an earlier cheque's details in the store.
        TransactionStore& store = TheTransactionStore();
        store.PutText(TextField::DialogChequeSerialNumber, "");
        store.PutText(TextField::DialogChequeBankBranch, "");
        store.PutText(TextField::DialogChequeAccount, "");
    }
    int TemplateId() const override { return 224; }

protected:
    void Initialise() override {
        serialWidth_ = ItemSize(m_hWnd, kSerial).cx;
        bankWidth_ = ItemSize(m_hWnd, kBankBranch).cx;
        accountWidth_ = ItemSize(m_hWnd, kAccount).cx;
        fieldHeight_ = ItemSize(m_hWnd, kBankBranch).cy;
        SizeForRow(serialWidth_ + bankWidth_ + accountWidth_ + look_.frameWidth + 30, fieldHeight_);
        const int y = look_.textHeight + 47;
        MoveItem(m_hWnd, kSerial, SerialLeft(), y);
        MoveItem(m_hWnd, kBankBranch, SerialLeft() + serialWidth_ + 15, y);
        MoveItem(m_hWnd, kAccount, SerialLeft() + serialWidth_ + 15 + bankWidth_ + 15, y);
        ShowLaidOut();
    }
    void PaintLabels(HDC dc) override {
        const int y = look_.textHeight + 30;
        const int x0 = SerialLeft();
        // Centres a text over its column: a text 60 wide over a field 100 wide at 55 starts at 75.
        // A text wider than its field overhangs on both sides.
        auto centred = [&](int stringId, int left, int width, int top) {
            const std::string text = LoadText(stringId, 29);
            DrawLabel(dc, left + (width - TextSize(dc, text).cx) / 2, top, text);
        };
        centred(138, x0, serialWidth_, y);
        centred(136, x0 + serialWidth_ + 15, bankWidth_, y);
        centred(137, x0 + serialWidth_ + 15 + bankWidth_ + 15, accountWidth_, y);
        // This text goes under the serial field: y + 17 is the field's top, so adding fieldHeight_
        // gives its bottom edge.
        centred(139, x0, serialWidth_, y + fieldHeight_ + 17);
    }
    void OnOk() override {
        const std::string serial = ItemText(m_hWnd, kSerial, 19), bank = ItemText(m_hWnd, kBankBranch, 19),
                          account = ItemText(m_hWnd, kAccount, 19);
        // The serial number may be left blank, but one that is typed needs 6 to 8 characters. The
        // bank and branch needs exactly 6 and the account 7 or 8, so blank fails for both.
        if (!serial.empty() && (serial.size() < 6 || serial.size() > 8)) return RefuseField(m_hWnd, kSerial);
        if (bank.size() != 6) return RefuseField(m_hWnd, kBankBranch);
        if (account.size() < 7 || account.size() > 8) return RefuseField(m_hWnd, kAccount);
        TransactionStore& store = TheTransactionStore();
        store.PutText(TextField::DialogChequeBankBranch, bank);
        store.PutText(TextField::DialogChequeAccount, account);
        store.PutText(TextField::DialogChequeSerialNumber, serial);
        FinishByCaption(kFirstButton);
    }

private:
    // Left edge that centres the row, with two gaps of 15. A client width of 400 with fields of
    // 80, 80 and 100 leaves 400 - 260 - 30 = 110, so the row starts at 55.
    int SerialLeft() const { return (clientWidth_ - accountWidth_ - bankWidth_ - serialWidth_ - 30) / 2; }

    int serialWidth_ = 0, bankWidth_ = 0, accountWidth_ = 0, fieldHeight_ = 0;
};

// --- Date --------------------------------------------------------------------

constexpr int kDay = 217;
constexpr int kMonth = 213;
constexpr int kYear = 215;
constexpr int kStrDate = 125;

class TShowDateDialog : public TEntryDialog {
public:
    // The default date is kept with the dialog but neither shown nor used:
    // the fields start empty.
    TShowDateDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p)
        : TEntryDialog(module, threadId, p, kIconInformation, kOkCancelKeys), defaultDate_(p.defaultDate) {
        TransactionStore& store = TheTransactionStore();
        store.PutText(TextField::DialogDateDay, "");
        store.PutText(TextField::DialogDateMonth, "");
        store.PutText(TextField::DialogDateYear, "");
    }
    int TemplateId() const override { return 208; }

protected:
    void Initialise() override {
        dayWidth_ = ItemSize(m_hWnd, kDay).cx;
        monthWidth_ = ItemSize(m_hWnd, kMonth).cx;
        yearWidth_ = ItemSize(m_hWnd, kYear).cx;
        fieldHeight_ = ItemSize(m_hWnd, kDay).cy;
        HDC dc = GetDC(m_hWnd);
        // A text's extent depends on the font selected into the DC, so the bold font goes in
        // before the label is measured.
        SelectObject(dc, look_.BoldFont());
        dateLabelWidth_ = TextSize(dc, LoadText(kStrDate, 19)).cx;
        ReleaseDC(m_hWnd, dc);
        const DialogLook& l = look_;
        SizeForRow(std::max(2 * (l.buttonWidth + 15) + l.frameWidth + 15,
                            yearWidth_ + dayWidth_ + monthWidth_ + dateLabelWidth_ + 75),
                   fieldHeight_);
        const int y = l.textHeight + 45;
        // This must land where PaintLabels puts its first column, though the terms differ. Client
        // width 400, label 40 and fields 30, 30 and 50 give 40 + 87 + 30 = 157 here; there x0 is
        // 102, and 102 + 40 + 15 is 157 too.
        const int x = dateLabelWidth_ + (clientWidth_ - yearWidth_ - monthWidth_ - dayWidth_ - dateLabelWidth_ - 75) / 2 + 30;
        MoveItem(m_hWnd, kDay, x, y);
        MoveItem(m_hWnd, kMonth, x + dayWidth_ + 15, y);
        MoveItem(m_hWnd, kYear, x + dayWidth_ + 15 + monthWidth_ + 15, y);
        ShowLaidOut();
    }
    void PaintLabels(HDC dc) override {
        const int x0 = (clientWidth_ - dateLabelWidth_ - yearWidth_ - monthWidth_ - dayWidth_ - 45) / 2;
        const std::string date = LoadText(kStrDate, 19);
        DrawLabel(dc, x0, look_.textHeight + 45 + (fieldHeight_ - TextSize(dc, date).cy) / 2, date);
        int left = x0 + dateLabelWidth_ + 15;
        const int top = look_.textHeight + 28;
        // The order must be that of the fields, day, month, year, since left advances by each
        // width plus the same gap of 15 that Initialise uses.
        const std::pair<int, int> columns[] = {{124, dayWidth_}, {109, monthWidth_}, {126, yearWidth_}};
        for (const auto& [stringId, width] : columns) {
            const std::string text = LoadText(stringId, 19);
            DrawLabel(dc, left + (width - TextSize(dc, text).cx) / 2, top, text);
            left += width + 15;
        }
    }
    bool FieldCommand(int id, WORD code) override {
        if (id != kDay && id != kMonth && id != kYear) return false;
        switch (code) {
        case EN_KILLFOCUS:
            // A blank field may be left, so the operator can move on and come back; a wrong value
            // beeps and takes the focus back.
            if (!CheckAndNormalise(id, true)) {
                FieldBeep();
                SetFocus(GetDlgItem(m_hWnd, id));
            }
            return true;
        case EN_SETFOCUS: SendDlgItemMessage(m_hWnd, id, EM_SETSEL, 0, -1); return true;
        case EN_CHANGE:
            // A full field passes the focus on: day and month at 2 characters, year at 4, in the
            // order day, month, year, OK. Leaving the field this way also raises EN_KILLFOCUS,
            // which checks it.
            if (GetWindowTextLength(GetDlgItem(m_hWnd, id)) > (id == kYear ? 3 : 1))
                SetFocus(GetDlgItem(m_hWnd, id == kDay ? kMonth : id == kMonth ? kYear : kFirstButton));
            return true;
        default: return false;
        }
    }
    void OnOk() override {
        // Blank is refused here, unlike on leaving a field. The texts are read from the controls
        // only after this loop, so the store gets the normalised digits, such as 05 for a typed 5.
        for (int id : {kDay, kMonth, kYear}) {
            if (!CheckAndNormalise(id, false)) return RefuseField(m_hWnd, id);
        }
        TransactionStore& store = TheTransactionStore();
        store.PutText(TextField::DialogDateDay, ItemText(m_hWnd, kDay, 19));
        store.PutText(TextField::DialogDateMonth, ItemText(m_hWnd, kMonth, 19));
        store.PutText(TextField::DialogDateYear, ItemText(m_hWnd, kYear, 19));
        FinishByCaption(kFirstButton);
    }

private:
    // Day 1-31, month 1-12 (two digits), year 1000-9999 (four digits); a
    // passing field is rewritten in its digits when that changes it.
    bool CheckAndNormalise(int id, bool emptyAllowed) {
        const std::string text = ItemText(m_hWnd, id, 19);
        if (text.empty()) return emptyAllowed;
        // strtol stops at the first character that does not belong to the number, so "7x" counts
        // as 7 and is rewritten as 07. Text that does not begin with a number gives 0, which is
        // below each lower bound and fails.
        const long number = std::strtol(text.c_str(), nullptr, 10);
        const long low = id == kDay ? 1 : id == kMonth ? 1 : 1000;
        const long high = id == kDay ? 31 : id == kMonth ? 12 : 9999;
        if (number < low || number > high) return false;
        char normal[8];
        std::snprintf(normal, sizeof normal, id == kYear ? "%04ld" : "%02ld", number);
        if (text != normal) SetDlgItemText(m_hWnd, id, normal);
        return true;
    }

    SharedText defaultDate_;
    int dayWidth_ = 0, monthWidth_ = 0, yearWidth_ = 0, fieldHeight_ = 0, dateLabelWidth_ = 0;
};

// --- Input -------------------------------------------------------------------

constexpr int kText = 225;
constexpr int kMaxInput = 127;

class TShowInputDialog : public TEntryDialog {
public:
    TShowInputDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p)
        : TEntryDialog(module, threadId, p, kIconQuestion, kTextEntryKeys),
          allowBlank_(p.allowBlank),
          maxLength_(p.maxLength) {
        TheTransactionStore().PutText(TextField::DialogInput, "");
    }
    int TemplateId() const override { return 225; }

protected:
    void Initialise() override {
        const SIZE field = ItemSize(m_hWnd, kText);
        SizeForRow(field.cx + 30, field.cy);
        MoveItem(m_hWnd, kText, (clientWidth_ - field.cx) / 2, look_.textHeight + 47);
        ShowLaidOut();
    }
    bool FieldCommand(int id, WORD code) override {
        if (id != kText || code != EN_CHANGE) return false;
        // A maxLength_ of zero or less sets no limit. With a limit of 4, the fourth character
        // moves the focus to OK, but the operator can still return to the field, so OnOk checks
        // the length again.
        if (maxLength_ > 0 && GetWindowTextLength(GetDlgItem(m_hWnd, kText)) >= maxLength_)
            SetFocus(GetDlgItem(m_hWnd, kFirstButton));
        return true;
    }
    void OnOk() override {
        const std::string text = ItemText(m_hWnd, kText, kMaxInput);
        // Blank text is decided by allowBlank_ alone. Otherwise only a positive limit counts: with
        // 10, ten characters pass and eleven are refused; with 0, the length is not tested.
        const bool passes = text.empty() ? allowBlank_ : !(maxLength_ > 0 && static_cast<int>(text.size()) > maxLength_);
        if (!passes) return RefuseField(m_hWnd, kText);
        TheTransactionStore().PutText(TextField::DialogInput, text);
        FinishByCaption(kFirstButton);
    }

private:
    bool allowBlank_;
    std::int32_t maxLength_;
};

} // namespace

// The dialog classes are local to this file, so callers get them only through the base pointer,
// which they own. Making one already resets its answers in the store.
std::unique_ptr<CAxDialogImpl> MakeChequeDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p) {
    return std::make_unique<TShowChequeDialog>(module, threadId, p);
}
std::unique_ptr<CAxDialogImpl> MakeDateDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p) {
    return std::make_unique<TShowDateDialog>(module, threadId, p);
}
std::unique_ptr<CAxDialogImpl> MakeInputDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p) {
    return std::make_unique<TShowInputDialog>(module, threadId, p);
}

} // namespace vx::kestrel
