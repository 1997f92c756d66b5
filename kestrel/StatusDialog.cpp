// StatusDialog.cpp - the status dialog: the engine's message with up to
// three buttons and, when asked and wanted, the endless progress gauge.
#include "kestrel/DialogKinds.h"

#include "kestrel/KestrelInterfaces.h"
#include "kestrel/StoreEnums.h"
#include "kestrel/Timers.h"

#include <algorithm>

namespace vx::kestrel {

using namespace forms::win32;

namespace {

// Shows a prompt with zero to three buttons and an optional gauge. OnInitDialog drives the set-up:
// SetUp turns the flags into buttons and keys, the text is measured, the size is summed from the
// parts, and the gauge and buttons are then placed in the client area. The order matters, since
// each step reads what the one before has stored. OnCommand ends the dialog with the button's id.
constexpr int kGauge = 216;
constexpr int kGaugeHeight = 10;

class TShowStatusDialog : public TKstDialog {
public:
    explicit TShowStatusDialog(const DialogParameters& p)
        : TKstDialog(p.title, p.prompt, p.flags), showProgress_(p.showProgress) {}
    int TemplateId() const override { return 205; }

    void SetUp(std::int32_t flags) override {
        // All three buttons start with a caption and are switched off; the matching row below
        // turns on those it needs.
        SetButton(kFirstButton, kStrYes, false);
        SetButton(kSecondButton, kStrNo, false);
        SetButton(kThirdButton, kStrReprint, false);
        struct Row {
            std::int32_t flag;
            int captions[3];   // string ids, 0 for no button
            KeyTable keys;
        };
        // The first row whose flag is set wins, so the order of the rows decides when the flags
        // hold several.
        const Row rows[] = {
            {DIALOG_CLOSE, {kStrClose, 0, 0}, kSingleCancelKeys},
            {DIALOG_CANCEL, {kStrCancel, 0, 0}, kSingleCancelKeys},
            {DIALOG_OK, {kStrOk, 0, 0}, kSingleOkKeys},
            {DIALOG_OK_CANCEL, {kStrOk, kStrCancel, 0}, kOkCancelKeys},
            {DIALOG_YES_NO, {kStrYes, kStrNo, 0}, kYesNoKeys},
            {DIALOG_YES_NO_REPRINT, {kStrYes, kStrNo, kStrReprint}, kYesNoReprintKeys},
        };
        buttonCount_ = 0;
        keys_ = {};
        for (const Row& row : rows) {
            if (!(flags & row.flag)) continue;
            const int ids[3] = {kFirstButton, kSecondButton, kThirdButton};
            // Stops at the first 0, so a row must fill its captions from the left. {kStrOk,
            // kStrCancel, 0} gives two buttons.
            for (int i = 0; i < 3 && row.captions[i]; ++i) {
                SetButton(ids[i], row.captions[i], true);
                ++buttonCount_;
            }
            keys_ = row.keys;
            break;
        }
        hasButtons_ = buttonCount_ > 0;
        hasIcon_ = IconOf(flags) != 0;
    }

    LRESULT OnInitDialog(WPARAM, LPARAM) override {
        look_.Initialise(window_, IconOf(flags_));
        SetUp(flags_);
        SetWindowText(window_, title_->c_str());
        look_.Measure(window_, *prompt_);
        const DialogLook& l = look_;
        const int buttonHeight = hasButtons_ ? l.buttonHeight : 0;
        int width = l.frameWidth + l.textWidth + 30;
        // Each button takes its width plus 15, with 15 more at the end: three buttons of 75 need 3
        // * 90 + 15 = 285 inside the frame.
        if (hasButtons_) width = std::max(width, l.frameWidth + buttonCount_ * (l.buttonWidth + 15) + 15);
        int height = hasButtons_ ? l.frameHeight + l.buttonHeight + l.logoHeight + l.textHeight + 40
                                 : l.frameHeight + l.logoHeight + l.textHeight + 45;
        bool wanted = false;
        // The gauge needs both the caller's request and the store's setting; `wanted` starts false
        // in case the store leaves it unset.
        TheTransactionStore().GetWantProgressBar(&wanted);
        const bool gauge = showProgress_ && wanted;
        if (gauge) height += 15;
        if (hasIcon_) {
            width += l.iconWidth + 30;
            // The text area grows to the icon's height: a text of 20 beside an icon of 32 adds 12.
            if (l.textHeight < l.iconHeight) height += l.iconHeight - l.textHeight;
        }
        // Set before MakeGauge, which works out its position from the client size.
        clientWidth_ = width - l.frameWidth;
        clientHeight_ = height - l.frameHeight;
        if (gauge && !MakeGauge(buttonHeight)) {
            // Shown without a gauge, and without its room.
            height -= 15;
            clientHeight_ -= 15;
        }
        // Comes after the gauge, because a failed gauge has just changed the client height.
        if (hasButtons_) LayOutButtons();
        DialogLook::PlaceWindow(window_, width, height);
        handled_ = true;
        return 1;
    }

    // The gauge goes first (its timer stops, its window goes), then the
    // window.
    bool Destroy() override {
        gauge_.reset();
        return TKstDialog::Destroy();
    }

    LRESULT OnCommand(WORD, WPARAM wParam, LPARAM) override {
        const int id = LOWORD(wParam);
        if (id != kFirstButton && id != kSecondButton && id != kThirdButton) return 0;
        handled_ = true;
        FinishDialog(id);
        return 0;
    }

    // Without buttons the icon and the prompt start 20 pixels down.
    LRESULT OnPaint() override { return PaintLook(AlignmentOf(flags_), hasButtons_ ? 15 : 20); }

private:
    bool MakeGauge(int buttonHeight) {
        // Works up from the bottom edge. With buttons and no taller icon, the client height is
        // button + logo + text + 55, so the gauge lies at text height + 25, 10 below the prompt
        // that starts at 15.
        const int y = clientHeight_ - buttonHeight - look_.logoHeight - (hasButtons_ ? 30 : 20);
        auto gauge = std::make_unique<TNonstopGaugeWnd>();
        int width = clientWidth_ - 30;
        // On failure the local pointer frees the gauge and `gauge_` stays null, so Destroy has
        // nothing to stop.
        if (!gauge->Create(15, y, width, kGaugeHeight, window_, kGauge)) return false;
        MoveWindow(gauge->Window(), (clientWidth_ - width) / 2, y, width, kGaugeHeight, TRUE);
        gauge->Start();
        gauge_ = std::move(gauge);
        return true;
    }

    bool showProgress_;
    std::unique_ptr<TNonstopGaugeWnd> gauge_;
};

} // namespace

std::unique_ptr<TKstDialog> MakeStatusDialog(const DialogParameters& p) {
    return std::make_unique<TShowStatusDialog>(p);
}

} // namespace vx::kestrel
