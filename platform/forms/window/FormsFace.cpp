// FormsFace.cpp - the forms face: mirrors the model's forms and message boxes
// in top-level windows, on the UI thread's loop.
#include "platform/forms/window/Core.h"

#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/Visibility.h"
#include "platform/forms/Window.h"
#include "platform/forms/window/FormWindow.h"
#include "platform/forms/window/MessageBoxWindow.h"
#include "platform/forms/window/Text.h"
#include "platform/vb/Windows1252.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <sys/epoll.h>

#include <algorithm>
#include <optional>

namespace vx::forms::window {

namespace {

// Keeps the screen's top-level windows in step with the model's forms and message box. A change
// calls Invalidate, which marks a core window for painting; its paint message runs Sync, which
// creates, updates, hides or drops windows, then restacks them, moves the keyboard focus and
// flushes the drawing. Input takes the other way: the queue watches the X connection, PumpX lets
// FLTK hand events to the windows, and their actions return to the queue through PostAction. The
// windows, their order and the single pop-up are shared state without locks, so this work belongs
// on the thread that called Start.
bool Contains(const std::vector<Form*>& forms, const Form* f) {
    return std::find(forms.begin(), forms.end(), f) != forms.end();
}

// The others keep their order: moving A in [A, B, C] gives [B, C, A]. A form not in the list, or
// null, changes nothing.
void MoveToTop(std::vector<Form*>& order, Form* f) {
    auto it = std::find(order.begin(), order.end(), f);
    if (it == order.end()) return;
    order.erase(it);
    order.push_back(f);
}

// A kind nobody registered: a plain rectangle with its kind's name, so that
// nothing on a form is invisible.
void DrawPlain(Control& control, const Box& box, bool) {
    fl_color(static_cast<Fl_Color>(ToFlColor(control.BackColor())));
    fl_rectf(box.x, box.y, box.w, box.h);
    fl_color(FL_BLACK);
    fl_rect(box.x, box.y, box.w, box.h);
    fl_font(FL_HELVETICA, 11);
    const std::string name = ToUtf8(control.Kind());
    fl_draw(name.c_str(), box.x + 2, box.y + 2, box.w - 4, box.h - 4, FL_ALIGN_CENTER | FL_ALIGN_CLIP, nullptr, 0);
}

const KindPainter kPlain{&DrawPlain, nullptr, false};

// The X top-level window holding `xid` (itself without a window manager).
Window TopLevelOf(Window xid) {
    // A window manager may wrap a window in a frame of its own, so the climb goes on until the
    // parent is the root. Each query allocates a child list that has to be freed even though only
    // the parent is used. Answers 0 when a query fails.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window at = xid;
    for (;;) {
        if (!XQueryTree(fl_display, at, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return at;
        at = parent;
    }
}

} // namespace

// --- What of a control shows. ----------------------------------------------

const KindPainter& PainterOf(const Control& control) {
    const KindPainter* p = FindKind(control.Kind());
    return p ? *p : kPlain;
}

bool ShownOnScreen(const Control& control) {
    if (!PainterOf(control).draw) return false;
    if (const auto* hosted = dynamic_cast<const ActiveXHost*>(&control)) {
        // A hosted control invisible at run time has no child window.
        if (const_cast<ActiveXHost*>(hosted)->Window() == 0) return false;
    }
    return ShownOnForm(control);
}

bool EnabledOnScreen(const Control& control) {
    // Starts with the control itself, so an enabled button inside a disabled frame counts as
    // disabled. The form's own state is not looked at.
    for (const Control* c = &control; c; c = c->Container()) {
        if (!c->Enabled()) return false;
    }
    return true;
}

std::string LabelOf(Control& control) {
    if (auto* text = dynamic_cast<TextBox*>(&control)) {
        const std::string mask = text->PasswordChar();
        // The mask is applied before the conversion to UTF-8, one mask character for each byte of
        // the text: "abc" with "*" gives "***". Only the first character of the mask counts.
        const std::string shown = mask.empty() ? text->Text() : std::string(text->Text().size(), mask.front());
        return ToUtf8(shown);
    }
    if (auto* list = dynamic_cast<ListControl*>(&control)) return ToUtf8(list->Text());
    return ToUtf8(ParseCaption(control.CaptionText()).text);
}

// The order matters to the callers: FormWindow paints from first to last and looks for a pressed
// control from last to first.
std::vector<Control*> ChildrenOf(Form& form, const Control* container) {
    std::vector<Control*> out;
    for (Control* c : form.Controls()) {
        if (c->Container() == container) out.push_back(c);
    }
    return out;
}

bool TakenByTheFace(int event) {
    switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOVE:
    case FL_ENTER:
    case FL_LEAVE:
    case FL_KEYUP:
    case FL_SHORTCUT: return true;
    default: return false;
    }
}

// Posting lets the current event handler return first; an action that unloads a form could
// otherwise destroy the window whose handle() is still running. Exceptions other than
// OperatorError pass on to the queue.
void PostAction(std::function<void()> action) {
    FormsFace::Get().Queue().Post([action = std::move(action)] {
        try {
            action();
        } catch (const OperatorError&) {
            // Refused by the model (disabled, hidden, under a modal form): no action.
        }
    });
}

int StackIndex(unsigned long xid) {
    const Window top = TopLevelOf(static_cast<Window>(xid));
    if (!top) return -1;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(fl_display, RootWindow(fl_display, fl_screen), &root, &parent, &children, &count)) return -1;
    int index = -1;
    // X lists the root's children from bottom to top, so the index is the stacking position. Other
    // programs' windows count too, so the face's own numbers may have gaps.
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == top) index = static_cast<int>(i);
    }
    if (children) XFree(children);
    return index;
}

// --- The pop-up. ------------------------------------------------------------

namespace {
// One pop-up for the whole process. Pointers from CurrentPopUp end with the next OpenPopUp or
// ClosePopUp, or when Sync drops it.
std::optional<PopUp> gPopUp;
} // namespace

void OpenPopUp(PopUp popUp) {
    gPopUp = std::move(popUp);
    FormsFace::Get().Redraw();
}

void ClosePopUp() {
    // Key presses call this each time; without a pop-up they cause no redraw.
    if (!gPopUp) return;
    gPopUp.reset();
    FormsFace::Get().Redraw();
}

const PopUp* CurrentPopUp() { return gPopUp ? &*gPopUp : nullptr; }

// --- The face. --------------------------------------------------------------

FormsFace& FormsFace::Get() {
    static FormsFace face;
    return face;
}

// Compares addresses without reading through `form`, so it may be asked about a form that has
// already been released.
bool FormsFace::Alive(const Form* form) { return Contains(LoadedForms(), form); }

void FormsFace::Start() {
    // Set first: Started, Invalidate and ServeQueuedEvents all go by whether the queue is there.
    queue_ = ThreadQueue::Current().Shared();
    painter_ = CreateCoreWindow("VxWindowBackEnd", "", 0, [](const Msg& m) -> LResult {
        if (m.message == WM_PAINT) FormsFace::Get().Sync();
        return 0;
    });
    queue_->WatchFd(ConnectionNumber(fl_display), EPOLLIN, [](std::uint32_t) { FormsFace::Get().PumpX(); });
    // Forms loaded before the start have sent no notice to this face; this brings them up at the
    // first paint step.
    Invalidate();
}

void FormsFace::Invalidate() {
    if (queue_) queue_->Invalidate(painter_);
}

void FormsFace::Redraw() {
    for (auto& [f, w] : windows_) w->redraw();
    Invalidate();
}

void FormsFace::PumpX() {
    Fl::check();
    ServeQueuedEvents();
}

void FormsFace::ServeQueuedEvents() {
    // Posted instead of called directly, so other work in the queue gets its turn. PumpX checks
    // again afterwards, which repeats this until Xlib's queue is empty.
    if (queue_ && XQLength(fl_display) > 0) queue_->Post([] { FormsFace::Get().PumpX(); });
}

void FormsFace::Forget(Form& form) {
    // Window, order entry and last active form go together. Restack looks up windows_[f] for what
    // is in order_, and a stale lastActive_ could make a new form at the same address look already
    // raised.
    windows_.erase(&form);
    std::erase(order_, &form);
    if (lastActive_ == &form) lastActive_ = nullptr;
    Invalidate();
}

void FormsFace::Sync() {
    const std::vector<Form*> loaded = LoadedForms();
    // Windows of forms no longer loaded go first, before anything below could use their form.
    for (auto it = windows_.begin(); it != windows_.end();) {
        it = Contains(loaded, it->first) ? std::next(it) : windows_.erase(it);
    }
    for (Form* f : loaded) {
        // Only the forms of this thread: another thread's forms are its own to read.
        if (&f->Queue() != queue_.get()) continue;
        auto it = windows_.find(f);
        if (f->Visible()) {
            // A window is made when its form first becomes visible, and hiding the form keeps it
            // for the next showing.
            if (it == windows_.end()) it = windows_.emplace(f, std::make_unique<FormWindow>(*f)).first;
            it->second->Update();
            if (!it->second->shown()) it->second->show();
        } else if (it != windows_.end() && it->second->shown()) {
            it->second->hide();
        }
    }
    if (const PopUp* pop = CurrentPopUp()) {
        // The pointer serves only as a key here, so a pop-up whose form is gone is found out
        // without touching the form. It is also dropped while a message box is open.
        auto it = windows_.find(const_cast<Form*>(pop->form));
        if (it == windows_.end() || !it->second->shown() || CurrentBox()) gPopUp.reset();
    }
    const OpenBox* box = CurrentBox();
    if (box && box->thread == queue_->Owner()) {
        // The number tells a new box from the one already shown; the same box keeps its window and
        // is only redrawn.
        if (!box_ || box_->Number() != box->number) {
            // Stays empty when the active form has no shown window, which leaves the box without a
            // form to be centred over.
            Box over;
            if (Form* active = Screen::ActiveForm(); active && windows_.count(active) && windows_[active]->shown()) {
                const FormWindow& w = *windows_[active];
                over = Box{w.x(), w.y(), w.w(), w.h()};
            }
            box_.reset();
            box_ = std::make_unique<MessageBoxWindow>(*box, over);
            box_->show();
        }
        box_->redraw();
    } else {
        box_.reset();
    }
    // The order counts: stacking and focus need the X windows that show() created above. The flush
    // then paints what was marked, and events read into Xlib's queue on the way are served last.
    Restack();
    FocusKeyboard();
    Fl::flush();
    ServeQueuedEvents();
}

void FormsFace::Restack() {
    // Hidden and gone forms leave the order before any entry is used to look up its window.
    std::erase_if(order_, [&](Form* f) {
        auto it = windows_.find(f);
        return it == windows_.end() || !it->second->shown();
    });
    for (auto& [f, w] : windows_) {
        if (w->shown() && !Contains(order_, f)) order_.push_back(f);
    }
    // The form activated last is on top, then the modal stack above it in order.
    Form* active = Screen::ActiveForm();
    // Raised only when the active form changes; otherwise the order from earlier syncs stands.
    if (active != lastActive_) {
        MoveToTop(order_, active);
        lastActive_ = active;
    }
    for (Form* f : ModalStack()) {
        if (f) MoveToTop(order_, f);
    }
    // A form given another window of ours as parent (SetParent) stays a
    // top-level window, above that parent.
    std::map<Hwnd, Hwnd> parents;   // the last SetParent of each window
    for (const WindowCallRecord& call : WindowCalls()) {
        // Later records overwrite earlier ones, so the last SetParent of a window decides.
        if (call.call == "SetParent") parents[call.hwnd] = call.other;
    }
    for (const auto& link : parents) {
        const Hwnd childHwnd = link.first, parentHwnd = link.second;
        auto child = std::find_if(order_.begin(), order_.end(), [&](Form* f) { return f->hWnd() == childHwnd; });
        auto parent = std::find_if(order_.begin(), order_.end(), [&](Form* f) { return f->hWnd() == parentHwnd; });
        // Both iterators point into order_, so a greater child is already above its parent. A
        // parent of 0 or a window that is not shown here is passed over.
        if (parentHwnd == 0 || child == order_.end() || parent == order_.end() || child > parent) continue;
        Form* moved = *child;
        Form* above = *parent;
        // Erasing invalidates both iterators, hence the saved pointers and the second search. With
        // C the child of P, [C, A, P] becomes [A, P, C].
        order_.erase(child);
        order_.insert(std::find(order_.begin(), order_.end(), above) + 1, moved);
    }
    std::vector<unsigned long> stack;
    for (Form* f : order_) stack.push_back(fl_xid(windows_[f].get()));
    if (box_) stack.push_back(fl_xid(box_.get()));
    // Nothing is sent to X while the order is unchanged, which is the case for a sync that only
    // repaints.
    if (stack == applied_) return;
    // Raising each window from the bottom up leaves the last on top, which is the message box when
    // there is one.
    for (unsigned long xid : stack) XRaiseWindow(fl_display, static_cast<Window>(xid));
    applied_ = std::move(stack);
}

void FormsFace::FocusKeyboard() {
    // An open message box takes the keyboard before the active form does.
    Fl_Window* target = box_.get();
    if (!target) {
        Form* active = Screen::ActiveForm();
        auto it = windows_.find(active);
        if (it != windows_.end() && it->second->shown()) target = it->second.get();
    }
    if (!target) return;
    const Window xid = fl_xid(target);
    if (xid == focused_) return;
    // Only a window the server shows can take the keyboard (a window manager
    // may not have mapped it yet; the next sync tries again).
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(fl_display, xid, &attributes) || attributes.map_state != IsViewable) {
        Invalidate();
        return;
    }
    XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
    focused_ = xid;
}

void FormsFace::Tree(std::vector<WindowInfo>& out) {
    Form* active = Screen::ActiveForm();
    for (Form* f : order_) {
        // The tree can be asked for between an unload and the next paint step, when order_ may
        // still name a form that is gone.
        if (!Alive(f)) continue;
        const FormWindow& w = *windows_[f];
        WindowInfo info{f->Name(), "form", w.x(), w.y(), w.w(), w.h(), StackIndex(fl_xid(&w)),
                        active == f && !box_, f->IsModal(), {}};
        Control* focus = f->ActiveControl();
        for (Control* c : f->Controls()) {
            const Box b = ControlBox(*c);
            // Control boxes are relative to the window, so its position is added: a window at x
            // 100 with a box at x 14 reports 114. Hidden controls are listed too, marked as not
            // visible.
            info.widgets.push_back(WidgetInfo{c->Path(), c->Kind(), LabelOf(*c), w.x() + b.x, w.y() + b.y, b.w, b.h,
                                              EnabledOnScreen(*c), ShownOnScreen(*c), focus == c && info.active});
        }
        out.push_back(std::move(info));
    }
    if (box_) {
        WindowInfo info;
        box_->Describe(info);
        info.stack = StackIndex(fl_xid(box_.get()));
        out.push_back(std::move(info));
    }
}

unsigned long FormsFace::WindowByName(const std::string& name) const {
    if (name == "<box>") return box_ ? fl_xid(box_.get()) : 0;
    for (const auto& [f, w] : windows_) {
        // Names match without regard to case, and a form whose window is hidden is passed over.
        if (Alive(f) && w->shown() && vb::EqualNoCase1252(f->Name(), name)) return fl_xid(w.get());
    }
    return 0;
}

} // namespace vx::forms::window
