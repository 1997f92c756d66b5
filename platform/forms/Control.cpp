// Control.cpp - the common members of every control.
#include "platform/forms/Control.h"
#include "platform/forms/Visibility.h"

#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/Window.h"
#include "platform/vb/VbError.h"

namespace vx::forms {

namespace {
// Shared behaviour of controls: stored properties, focus tests, event delivery to sinks, and the
// control's own window. Property access goes through Touch, which loads the form first, and real
// changes are passed to a single listener shared by all forms. Focus questions walk the container
// chain up from the control. Unload and reset return a control to a state from which its form can
// load again.
ViewListener* gView = nullptr;
} // namespace

void SetViewListener(ViewListener* listener) { gView = listener; }
ViewListener* CurrentViewListener() { return gView; }

// `form` must not be null. Register has to run before the tab index is set, because order_ has no
// initial value of its own.
Control::Control(Form* form, std::string name, std::string kind, int index)
    : form_(form), name_(std::move(name)), kind_(std::move(kind)), index_(index) {
    form_->Register(this);
    base_.tabIndex = order_;
}

Control::~Control() {
    // Others may still hold references to the face, so it is detached from this control before the
    // control's own reference is dropped.
    if (face_) {
        face_->Detach();
        face_->Release();
    }
    // The window's callback captures `this`, so the window must not outlive the control.
    if (hwnd_) DestroyCoreWindow(hwnd_);
    form_->Unregister(this);
}

std::string Control::Path() const {
    std::string p = form_->Name() + "." + name_;
    if (index_ >= 0) p += "(" + std::to_string(index_) + ")";
    return p;
}

std::string Control::ProcedureName(const char* eventName) const {
    return form_->Name() + "." + name_ + "_" + eventName;
}

bool Control::EventsLive() const { return form_->loaded_ && !form_->designing_; }

bool Control::HasEventSinks() const { return face_ && face_->HasSinks(); }

// Needs a non-null face_; RaiseEvent gets here only after HasEventSinks found one.
void Control::FireEventSinks(const char* eventName, std::span<vb::Variant> held, std::span<const bool> byRef) {
    // The sinks may release the last other reference to the face.
    vb::ObjectRef keep(face_);
    std::vector<vb::Variant> args;
    args.reserve(held.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
        // A by-reference entry aliases held[i], so a sink's write lands where FireToSinks reads it
        // back for the raiser.
        args.push_back(byRef[i] ? vb::Variant::ByRef(held[i]) : EventArgument(eventName, i, held[i]));
    }
    face_->FireEvent(eventName, args);
}

void Control::Touch() const { form_->EnsureLoaded(); }

void Control::Changed(std::string_view property) {
    if (gView && form_->loaded_) gView->PropertyChanged(*form_, this, property);
}

void Control::Container(Control* container, int tab) {
    base_.container = container;
    base_.containerTab = tab;
}

// Touch comes before the comparison because loading the form can itself change the field.
// Assigning an equal value notifies nobody.
#define VX_BASE_PROPERTY(Type, Name, field)            \
    Type Control::Name() const {                       \
        Touch();                                       \
        return base_.field;                            \
    }                                                  \
    void Control::Name(Type v) {                       \
        Touch();                                       \
        if (base_.field == v) return;                  \
        base_.field = std::move(v);                    \
        Changed(#Name);                                \
    }

VX_BASE_PROPERTY(bool, Visible, visible)
VX_BASE_PROPERTY(int, Left, left)
VX_BASE_PROPERTY(int, Top, top)
VX_BASE_PROPERTY(int, Width, width)
VX_BASE_PROPERTY(int, Height, height)
VX_BASE_PROPERTY(int, TabIndex, tabIndex)
VX_BASE_PROPERTY(bool, TabStop, tabStop)
VX_BASE_PROPERTY(bool, CausesValidation, causesValidation)
VX_BASE_PROPERTY(std::string, Tag, tag)
VX_BASE_PROPERTY(int, HelpContextID, helpContextId)
VX_BASE_PROPERTY(std::int32_t, ForeColor, foreColor)
VX_BASE_PROPERTY(std::int32_t, BackColor, backColor)
VX_BASE_PROPERTY(std::string, FontName, fontName)
VX_BASE_PROPERTY(double, FontSize, fontSize)
VX_BASE_PROPERTY(bool, FontBold, fontBold)
VX_BASE_PROPERTY(std::string, Caption, caption)

#undef VX_BASE_PROPERTY

bool Control::Enabled() const {
    Touch();
    return base_.enabled;
}

void Control::Enabled(bool v) {
    Touch();
    if (base_.enabled == v) return;
    base_.enabled = v;
    Changed("Enabled");
    EnabledChanged();
}

// A negative top, width or height keeps the old value, while left is always stored: Move(100, -1,
// 2000) sets left 100 and width 2000 and keeps top and height.
void Control::Move(int left, int top, int width, int height) {
    Touch();
    base_.left = left;
    if (top >= 0) base_.top = top;
    if (width >= 0) base_.width = width;
    if (height >= 0) base_.height = height;
    Changed("Geometry");
}

// The window is created on first request, with the caption of that moment.
Hwnd Control::hWnd() {
    Touch();
    if (!hwnd_) {
        hwnd_ = CreateCoreWindow(kind_, base_.caption, form_->hWnd(), [this](const Msg& m) -> LResult {
            if (m.message == WM_PAINT) return 0;
            return WindowMessage(m);
        });
    }
    return hwnd_;
}

void Control::Refresh() {
    Touch();
    Changed("Refresh");
}

bool ShownOnForm(const Control& control) {
    for (const Control* c = &control; c; c = c->Container()) {
        // With containerTab 1 and the container's CurrentTab 0 the control is hidden; containerTab
        // -1 skips the tab test.
        if (!c->Visible()) return false;
        // On a tab control, only the current tab's controls show.
        if (c->Container() && c->ContainerTab() >= 0 && c->Container()->CurrentTab() != c->ContainerTab())
            return false;
    }
    return true;
}

bool Control::Reachable() const {
    for (const Control* c = this; c; c = c->base_.container) {
        if (!c->base_.enabled) return false;
    }
    return ShownOnForm(*this);
}

bool Control::CanTakeFocus() const {
    // The loaded_ test precedes Reachable, whose Visible() calls would otherwise load the form
    // just to answer the question.
    return TakesFocus() && form_->loaded_ && form_->visible_ && Reachable();
}

bool Control::InTabOrder() const { return CanTakeFocus() && base_.tabStop; }

void Control::SetFocus() {
    Touch();
    if (!CanTakeFocus()) {
        vx::vb::Raise(5, name_, "Invalid procedure call or argument");
    }
    form_->MoveFocus(this);
}

LResult Control::WindowMessage(const Msg& msg) { return form_->WindowProc(msg); }

bool Control::HandleKey(int, int) { return false; }

void Control::HandleChar(int) {}

// The container and tab survive the reset; the tab index returns to registration order.
void Control::ResetToDefaults() {
    Control* container = base_.container;
    int tab = base_.containerTab;
    base_ = Base{};
    base_.container = container;
    base_.containerTab = tab;
    base_.tabIndex = order_;
}

// The container comes along with base_, but name, index, window and tab index stay the control's
// own.
void Control::CopyFrom(const Control& from) {
    Base copy = from.base_;
    int order = base_.tabIndex;
    base_ = copy;
    base_.tabIndex = order;
    Click = from.Click;
    DblClick = from.DblClick;
    GotFocus = from.GotFocus;
    LostFocus = from.LostFocus;
    Validate = from.Validate;
    KeyDown = from.KeyDown;
    KeyPress = from.KeyPress;
    KeyUp = from.KeyUp;
    MouseDown = from.MouseDown;
    MouseMove = from.MouseMove;
    MouseUp = from.MouseUp;
}

void Control::OnUnload() {
    if (hwnd_) {
        DestroyCoreWindow(hwnd_);
        // Zeroing the handle lets hWnd() create a new window after a reload and keeps the
        // destructor from destroying this one twice.
        hwnd_ = 0;
    }
}

} // namespace vx::forms
