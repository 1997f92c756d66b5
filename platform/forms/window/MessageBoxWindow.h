// MessageBoxWindow.h - the window that shows an open message box over its
// form: icon, text, title and buttons as the box holds them; a press on a
// button (or Enter, Esc, a button's underlined letter) answers it through the
// operator. Not for other modules.
#pragma once

#include "platform/forms/MsgBox.h"
#include "platform/forms/window/Backend.h"
#include "platform/forms/window/Painter.h"

#include <FL/Fl_Double_Window.H>

#include <string>
#include <vector>

namespace vx::forms::window {

class MessageBoxWindow : public Fl_Double_Window {
public:
    // Lays the box out and centres it over `over` (screen rectangle; empty:
    // the screen). The display must be open.
    MessageBoxWindow(const OpenBox& box, const Box& over);
    int Number() const { return number_; }
    // The probe's view: screen coordinates.
    void Describe(WindowInfo& info) const;

    void draw() override;
    int handle(int event) override;

private:
    struct Button {
        int answer;
        std::string caption;   // Windows-1252, with its "&" mark
        Box box;               // window coordinates
    };
    int number_;
    BoxRecord record_;
    std::string titleUtf8_;
    std::vector<Button> buttons_;
    int defaultButton_ = 0;
    int icon_ = 0;             // vbCritical .. vbInformation, 0 none
    Box iconBox_, textBox_;
};

} // namespace vx::forms::window
