// FormWindow.h - the top-level window that shows one form: its frame, its
// controls drawn by their kinds' painters, and a person's presses and keys
// turned into operator actions. Not for other modules.
#pragma once

#include "platform/forms/window/Painter.h"

#include <FL/Fl_Double_Window.H>

#include <string>

namespace vx::forms {
class Form;
class Control;
}

namespace vx::forms::window {

class FormWindow : public Fl_Double_Window {
public:
    explicit FormWindow(Form& form);
    Form& Model() const { return *form_; }
    // Brings position, size and title up to date with the form.
    void Update();
    // The topmost shown control at window point (x, y), or null.
    Control* ControlAt(int x, int y);

    void draw() override;
    int handle(int event) override;

private:
    void DrawControl(Control& control, bool focusShown);
    Form* form_;
    std::string title_;
};

} // namespace vx::forms::window
