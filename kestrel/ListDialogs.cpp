// ListDialogs.cpp - the dialogs in which the operator picks one entry of a
// fixed list: the acquirer, the kind of mail or telephone order, and the
// terminal utility to run.
#include "kestrel/DialogKinds.h"

#include "kestrel/StoreEnums.h"

#include <algorithm>
#include <array>

namespace vx::kestrel {

using namespace forms::win32;

namespace {

// Each dialog here fills a list box from a constant table that pairs a string resource with a
// store value, and hands the choice back through the transaction store. The result field is reset
// while the dialog is being prepared; OK or a double-click then has SelectedValue turn the
// selected row into its value, which is stored before the dialog finishes. The acquirer and MOTO
// dialogs share one class and differ in table, result field, offered set and preselection. The
// utility dialog has a different base and its own layout, and the factories at the end give access
// to all three.
constexpr int kList = 213;

constexpr std::array<ListEntry, 2> kAcquirers{{{134, ACQUIRER_ETSL}, {135, ACQUIRER_TRANSACTION_EXCHANGE}}};
constexpr std::array<ListEntry, 5> kMotoTypes{{{129, MOTO_SINGLE_MAIL_ORDER},
                                               {130, MOTO_RECURRING_MAIL_ORDER},
                                               {131, MOTO_INSTALLMENT_MAIL_ORDER},
                                               {132, MOTO_UNKNOWN_MAIL_ORDER},
                                               {133, MOTO_ECOMMERCE}}};
constexpr std::array<ListEntry, 14> kUtilities{{{111, UT_ARCHIVE_JOURNAL},
                                                {112, UT_CHANGE_CONFIGURATION},
                                                {113, UT_DIAGNOSTIC_INQUIRY},
                                                {114, UT_DISPLAY_KVC},
                                                {115, UT_DISPLAY_PINPAD_SERIAL_NUMBER},
                                                {116, UT_DISPLAY_PINPAD_SOFTWARE_VERSION},
                                                {117, UT_DISPLAY_TERMINAL_SOFTWARE_VERSION},
                                                {118, UT_DOWNLOAD_CARD_TABLE},
                                                {119, UT_DOWNLOAD_TERMINAL_SETTINGS},
                                                {120, UT_PRINT_PENDING_RECEIPTS},
                                                {121, UT_REPRINT_RECEIPT},
                                                {122, UT_RESET_TERMINAL},
                                                {123, UT_VIEW_JOURNAL},
                                                {140, UT_VIEW_REPORT}}};

void AddEntry(HWND dialog, const ListEntry& entry) {
    const std::string text = LoadText(entry.stringId, 99);
    SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Acquirer and MOTO: one dialog over a table of entries, of which those in
// the offered set are listed and the default one is selected; the chosen
// entry's value goes to the kind's store field.
class TListSelectionDialog : public TKstDialog {
public:
    TListSelectionDialog(const DialogParameters& p, std::span<const ListEntry> entries, NumberField result,
                         std::int32_t offered, std::int32_t selected)
        : TKstDialog(p.title, p.prompt, 0), entries_(entries), result_(result), offered_(offered), selected_(selected) {}

    void SetUp(std::int32_t) override {
        SetButton(kFirstButton, kStrOk, true);
        SetButton(kSecondButton, kStrCancel, true);
        buttonCount_ = 2;
        hasButtons_ = true;
        hasIcon_ = true;
        keys_ = kOkCancelKeys;
    }

    LRESULT OnInitDialog(WPARAM, LPARAM) override {
        // Clearing the field first means that Cancel leaves 0 there and not the choice of an
        // earlier dialog.
        TheTransactionStore().PutNumber(result_, 0);
        look_.Initialise(window_, kIconQuestion);
        SetUp(flags_);
        SetWindowText(window_, title_->c_str());
        look_.Measure(window_, *prompt_);
        // Example: entries of 200 by 80 make a list of 238 by 88. With textWidth 150, frameWidth 6
        // and iconWidth 32, width is max(186, 274) + 62 = 336, clientWidth_ is 330 and the list
        // starts at x = 46.
        const SIZE entries = MeasureEntries(window_, entries_);
        const int listWidth = entries.cx + 38, listHeight = entries.cy + 8;
        const DialogLook& l = look_;
        const int width = std::max(l.textWidth + l.frameWidth + 30, listWidth + l.frameWidth + 30) + l.iconWidth + 30;
        clientHeight_ = l.buttonHeight + l.logoHeight + l.iconHeight + listHeight + 55;
        clientWidth_ = width - l.frameWidth;
        MoveWindow(GetDlgItem(window_, kList), (clientWidth_ - listWidth) / 2, l.iconHeight + 30, listWidth, listHeight,
                   TRUE);
        for (const ListEntry& e : entries_) {
            // The values act as bits: with 5 offered, entries of value 1 and 4 are listed and one
            // of value 2 is skipped. An entry of value 0 could never be listed.
            if (!(e.value & offered_)) continue;
            AddEntry(window_, e);
            if (e.value == selected_) {
                // The entry just added is taken to be the last row, so its index is the count less
                // one. This holds only while the list box does not sort its rows. If selected_ is
                // not among the offered entries, no row is selected here.
                const LRESULT count = SendDlgItemMessage(window_, kList, LB_GETCOUNT, 0, 0);
                SendDlgItemMessage(window_, kList, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
            }
        }
        LayOutButtons();
        SendMessage(window_, DM_SETDEFID, kFirstButton, 0);
        // Both sizes passed are outer ones: width already contains the frame, while the client
        // height still needs it added.
        DialogLook::PlaceWindow(window_, width, clientHeight_ + l.frameHeight);
        handled_ = true;
        return 1;   // the focus starts in the list
    }

    LRESULT OnCommand(WORD code, WPARAM wParam, LPARAM) override {
        const int id = LOWORD(wParam);
        if (id == kFirstButton || (id == kList && code == LBN_DBLCLK)) {
            handled_ = true;
            std::int32_t value = 0;
            // Skipped entries make row numbers differ from table positions, so the whole table
            // goes along with the list. When no value is found the command still counts as
            // handled, but the dialog stays open.
            if (SelectedValue(window_, kList, entries_, value)) {
                TheTransactionStore().PutNumber(result_, value);
                FinishDialog(kFirstButton);
            }
        } else if (id == kSecondButton) {
            handled_ = true;
            FinishDialog(kSecondButton);
        }
        return 0;
    }

    LRESULT OnPaint() override { return PaintLook(TextAlign::Centre, 15); }

private:
    // A view only: the table must outlive the dialog, as the constant tables above do.
    std::span<const ListEntry> entries_;
    NumberField result_;
    // Bit mask tested against each entry's value; selected_, by contrast, must equal one entry's
    // value exactly.
    std::int32_t offered_;
    std::int32_t selected_;
};

class TShowAcquirerDialog : public TListSelectionDialog {
public:
    // The mask ~0 has every bit set, so every entry with a nonzero value is listed, whatever
    // allowedTypes the caller passed.
    explicit TShowAcquirerDialog(const DialogParameters& p)
        : TListSelectionDialog(p, kAcquirers, NumberField::DialogAcquirerType, ~0, ACQUIRER_ETSL) {}
    int TemplateId() const override { return 223; }
};

class TShowMOTODialog : public TListSelectionDialog {
public:
    // Here the caller decides both which entries appear and which one starts selected.
    explicit TShowMOTODialog(const DialogParameters& p)
        : TListSelectionDialog(p, kMotoTypes, NumberField::DialogMOTOType, p.allowedTypes, p.defaultType) {}
    int TemplateId() const override { return 209; }
};

// --- Utility -------------------------------------------------------------------

class TShowUtilityDialog : public TAxKindDialog {
public:
    TShowUtilityDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p)
        : TAxKindDialog(module, threadId, p.title, std::make_shared<const std::string>(), kIconQuestion, false) {}
    int TemplateId() const override { return 207; }

protected:
    void SetUp() override {
        // Cancel stores nothing, so this is the value a caller finds after it.
        TheTransactionStore().PutNumber(NumberField::DialogUtilityType, UT_NONE);
        SetButton(kFirstButton, kStrOk, true);
        SetButton(kSecondButton, kStrCancel, true);
        keys_ = kOkCancelKeys;
    }
    void Initialise() override {
        look_.lines.clear();   // no prompt
        const SIZE entries = MeasureEntries(m_hWnd, kUtilities);
        const int listWidth = entries.cx + 8, listHeight = entries.cy + 8;
        const DialogLook& l = look_;
        // The width must hold the wider of the list and the button pair. With listWidth 188,
        // frameWidth 6, buttonWidth 75 and iconWidth 32 that is max(224, 201) + 62 = 286.
        const int width = std::max(listWidth + l.frameWidth + 30, 2 * (l.buttonWidth + 15) + l.frameWidth + 15) +
                          l.iconWidth + 30;
        SetOuterSize(width, l.buttonHeight + l.logoHeight + listHeight + l.frameHeight + 40);
        // Placed from the right edge with a margin of 30: a clientWidth_ of 280 and a list 188
        // wide give x = 62.
        MoveWindow(GetDlgItem(m_hWnd, kList), clientWidth_ - listWidth - 30, 15, listWidth, listHeight, TRUE);
        for (const ListEntry& e : kUtilities) AddEntry(m_hWnd, e);
        // Every entry is listed without a mask, and the first row starts selected so that OK has a
        // choice at once.
        SendDlgItemMessage(m_hWnd, kList, LB_SETCURSEL, 0, 0);
        // The two buttons stand 10 pixels apart.
        const int y = clientHeight_ - l.buttonHeight - l.logoHeight - 10;
        // With clientWidth_ 280 and buttonWidth 75 the first button spans 60 to 135 and the second
        // starts at 145.
        MoveItem(m_hWnd, kFirstButton, (clientWidth_ - 10) / 2 - l.buttonWidth, y);
        MoveItem(m_hWnd, kSecondButton, (clientWidth_ + 10) / 2, y);
        SendMessage(m_hWnd, DM_SETDEFID, kFirstButton, 0);
        DialogLook::PlaceWindow(m_hWnd, outerWidth_, outerHeight_);
    }
    bool Command(int id, WORD code) override {
        if ((id == kFirstButton && code == BN_CLICKED) || (id == kList && code == LBN_DBLCLK)) {
            std::int32_t value = UT_NONE;
            // Unlike the acquirer and MOTO dialogs, this one closes with DRC_OK even when no value
            // is found; the store then keeps UT_NONE.
            if (SelectedValue(m_hWnd, kList, kUtilities, value))
                TheTransactionStore().PutNumber(NumberField::DialogUtilityType, value);
            FinishDialog(DRC_OK);
            return true;
        }
        if (id == kSecondButton && code == BN_CLICKED) {
            FinishDialog(DRC_CANCEL);
            return true;
        }
        return false;
    }
};

} // namespace

std::unique_ptr<TKstDialog> MakeMOTODialog(const DialogParameters& p) { return std::make_unique<TShowMOTODialog>(p); }
std::unique_ptr<TKstDialog> MakeAcquirerDialog(const DialogParameters& p) {
    return std::make_unique<TShowAcquirerDialog>(p);
}
// The caller owns the returned dialog and sees only its base type.
std::unique_ptr<CAxDialogImpl> MakeUtilityDialog(HINSTANCE module, DWORD threadId, const DialogParameters& p) {
    return std::make_unique<TShowUtilityDialog>(module, threadId, p);
}

} // namespace vx::kestrel
