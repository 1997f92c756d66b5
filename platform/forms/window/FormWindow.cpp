// FormWindow.cpp - a form's top-level window.
#include "platform/forms/window/FormWindow.h"

#include "platform/forms/Form.h"
#include "platform/forms/Metrics.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/Text.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

namespace vx::forms::window {

namespace {

// Shows one form as a top-level FLTK window and turns a person's presses and keys on it into
// actions. Update copies place, size and caption from the form, draw paints frame, controls and
// pop-up, and handle finds the pressed control through ControlAt, which searches in the reverse of
// the painting order. The resulting actions go through PostAction and run later, so they carry
// copied names and paths instead of pointers to the form. Since the window can outlast its form
// for a moment, draw, presses and keys ask FormsFace::Alive before they touch it.
int Px(int twips) { return metrics::TwipsToPixels(twips); }

// FLTK's state also carries mouse buttons and lock keys; only the three modifiers pass. Shift and
// Ctrl held with Caps Lock on gives vbShiftMask | vbCtrlMask.
int VbShift(int flState) {
    return ((flState & FL_SHIFT) ? vbShiftMask : 0) | ((flState & FL_CTRL) ? vbCtrlMask : 0) |
           ((flState & FL_ALT) ? vbAltMask : 0);
}

} // namespace

FormWindow::FormWindow(Form& form)
    : Fl_Double_Window(Px(form.Left()), Px(form.Top()), std::max(1, Px(form.Width())), std::max(1, Px(form.Height()))),
      form_(&form) {
    // An FLTK window under construction becomes the current group; without end() widgets created
    // later would be added to it.
    end();
    // The back end draws the frame itself; a window manager adds none.
    border(0);
    // A window manager's close request is the close box.
    callback([](Fl_Widget* w, void*) {
        const std::string name = static_cast<FormWindow*>(w)->form_->Name();
        PostAction([name] { act::CloseBox(name); });
    });
    Update();
}

void FormWindow::Update() {
    const int x = Px(form_->Left()), y = Px(form_->Top());
    // A form of zero width or height still gets one pixel, because X refuses a window with an
    // empty side.
    const int w = std::max(1, Px(form_->Width())), h = std::max(1, Px(form_->Height()));
    if (x != this->x() || y != this->y() || w != this->w() || h != this->h()) resize(x, y, w, h);
    std::string title = ToUtf8(form_->Caption());
    if (title != title_) {
        title_ = std::move(title);
        copy_label(title_.c_str());
    }
    // Nothing here tracks which control changed, so the whole window is marked; the flush at the
    // end of Sync paints it.
    redraw();
}

void FormWindow::draw() {
    if (!FormsFace::Alive(form_)) return;
    const bool active = Screen::ActiveForm() == form_ && !CurrentBox();
    DrawWindowFrame(w(), h(), form_->Caption(), active, true);
    // The clip leaves the frame alone: a 200 x 100 window gets 192 x 69 pixels starting at (4,
    // 27).
    fl_push_clip(kClientX, kClientY, w() - 2 * kClientX, h() - kClientY - kClientX);
    if (const int bar = MenuBarHeight(*form_); bar > 0) {
        fl_color(static_cast<Fl_Color>(ToFlColor(static_cast<std::int32_t>(0x80000004u))));
        fl_rectf(kClientX, kClientY, w() - 2 * kClientX, bar);
    }
    // Menus last: their titles and what drops from them lie over the controls.
    const std::vector<Control*> top = ChildrenOf(*form_, nullptr);
    for (Control* c : top) {
        if (c->Kind() != "Menu") DrawControl(*c, active);
    }
    for (Control* c : top) {
        if (c->Kind() == "Menu") DrawControl(*c, active);
    }
    fl_pop_clip();
    // Drawn after the client clip is popped, so a dropped list may also cover the frame.
    if (const PopUp* pop = CurrentPopUp(); pop && pop->form == form_) {
        fl_push_clip(pop->box.x, pop->box.y, pop->box.w, pop->box.h);
        pop->draw(pop->box);
        fl_pop_clip();
    }
}

// Clips nest, so a child is cut to the boxes of all its containers, and a container that does not
// show returns before its children are reached.
void FormWindow::DrawControl(Control& control, bool focusShown) {
    if (!ShownOnScreen(control)) return;
    const Box box = ControlBox(control);
    const KindPainter& painter = PainterOf(control);
    fl_push_clip(box.x, box.y, box.w, box.h);
    if (painter.draw) {
        const bool focused = focusShown && form_->ActiveControl() == &control;
        painter.draw(control, box, focused);
    }
    if (!painter.drawsChildren) {
        for (Control* child : ChildrenOf(*form_, &control)) DrawControl(*child, focusShown);
    }
    fl_pop_clip();
}

Control* FormWindow::ControlAt(int x, int y) {
    // The last drawn is on top: menus first, the children before their
    // container, later controls before earlier ones.
    std::function<Control*(const Control*, bool)> search = [&](const Control* container, bool menus) -> Control* {
        const std::vector<Control*> children = ChildrenOf(*form_, container);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            Control& c = **it;
            if ((c.Kind() == "Menu") != menus) continue;
            if (!ShownOnScreen(c) || !PainterOf(c).draw) continue;
            const Box b = ControlBox(c);
            // Right and bottom edges are outside: a box at x 10, 20 wide, takes 10 to 29. A miss
            // also skips the children, which are clipped to this box when drawn.
            if (x < b.x || y < b.y || x >= b.x + b.w || y >= b.y + b.h) continue;
            if (!PainterOf(c).drawsChildren) {
                if (Control* inner = search(&c, false)) return inner;
            }
            return &c;
        }
        return nullptr;
    };
    if (Control* menu = search(nullptr, true)) return menu;
    return search(nullptr, false);
}

int FormWindow::handle(int event) {
    switch (event) {
    case FL_PUSH: {
        if (!FormsFace::Alive(form_)) return 1;
        const int x = Fl::event_x(), y = Fl::event_y();
        if (const PopUp* pop = CurrentPopUp()) {
            const Box b = pop->box;
            const bool inside = pop->form == form_ && x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
            // The action must be fetched before ClosePopUp, which destroys what `pop` points to.
            std::function<void()> action = inside ? pop->press(b, x, y) : nullptr;
            ClosePopUp();
            if (action) PostAction(std::move(action));
            // A press outside has closed the pop-up and goes on, so the same click still reaches
            // the close box or a control.
            if (inside) return 1;
        }
        const Box close = CloseBoxRect(w());
        if (x >= close.x && y >= close.y && x < close.x + close.w && y < close.y + close.h) {
            const std::string name = form_->Name();
            PostAction([name] { act::CloseBox(name); });
            return 1;
        }
        if (Control* c = ControlAt(x, y)) {
            const KindPainter& painter = PainterOf(*c);
            if (painter.press) {
                // FLTK counts the clicks after the first, so a single click is passed on as 1 and
                // a double click as 2.
                const Press press{x, y, Fl::event_button(), Fl::event_clicks() + 1, VbShift(Fl::event_state())};
                if (std::function<void()> action = painter.press(*c, ControlBox(*c), press)) {
                    PostAction(std::move(action));
                }
            }
        }
        return 1;
    }
    case FL_KEYBOARD: {
        if (!FormsFace::Alive(form_)) return 1;
        // Keys reach only the active form, as the model routes them.
        if (Screen::ActiveForm() != form_) return 1;
        ClosePopUp();
        const KeyInput key = KeyInputFor(Fl::event_key(), Fl::event_state(), Fl::event_text());
        if (key.kind == KeyInput::Kind::Key) {
            PostAction([name = key.value] { act::PressKey(name); });
        } else if (key.kind == KeyInput::Kind::Text) {
            Control* focus = form_->ActiveControl();
            if (focus) {
                PostAction([path = focus->Path(), text = key.value] { act::Type(path, text); });
            } else {
                // With no active control the text is sent byte by byte as keys: "ab" becomes
                // PressKey("a"), then PressKey("b").
                for (char c : key.value) PostAction([name = std::string(1, c)] { act::PressKey(name); });
            }
        }
        return 1;
    }
    default:
        // Taken here so that FLTK moves no focus and runs no shortcut.
        return TakenByTheFace(event) ? 1 : Fl_Double_Window::handle(event);
    }
}

} // namespace vx::forms::window
