// CMessageDialog.h - the control's modal message dialog: a heading, a
// message and a detail line in bold Arial, an OK button, closing by itself.
//
// Exports: CMessageDialog, kMessageTimerId.
//
// Shown topmost without taking the activation: at its position when either
// coordinate is non-zero, else centred as its template places it. Without a
// detail the message shows in parentheses on the second line. A 1000 ms timer
// closes it on its twelfth tick (about 12 s); the exclamation sound plays
// when it opens.
#pragma once

#include "platform/forms/Gdi.h"
#include "platform/forms/WinUser.h"

#include <cstdint>
#include <string>

namespace vx::quillet {

inline constexpr forms::win32::UINT_PTR kMessageTimerId = 2000;

class CMessageDialog {
public:
    CMessageDialog() = default;
    ~CMessageDialog();
    CMessageDialog(const CMessageDialog&) = delete;
    CMessageDialog& operator=(const CMessageDialog&) = delete;

    void SetHeading(std::string text) { heading_ = std::move(text); }
    void SetMessage(std::string text) { message_ = std::move(text); }
    void SetDetail(std::string text) { detail_ = std::move(text); }
    void SetPosition(std::int32_t x, std::int32_t y) {
        x_ = x;
        y_ = y;
    }

    // Shows the dialog and waits: IDOK when the operator pressed OK, 0 when it
    // closed by itself, -1 when it could not be made.
    forms::win32::INT_PTR DoModal();

private:
    static forms::win32::INT_PTR DialogProc(forms::win32::HWND dlg, forms::win32::UINT message,
                                               forms::win32::WPARAM wParam, forms::win32::LPARAM lParam);
    void OnInitDialog(forms::win32::HWND dlg);

    std::string heading_, message_, detail_;
    std::int32_t x_ = 0, y_ = 0;
    forms::win32::HFONT font_ = 0;
    long ticks_ = 0;
};

} // namespace vx::quillet
