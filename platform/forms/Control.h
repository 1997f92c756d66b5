// Control.h - the base of every VB control on a form, and the event slots
// through which a form's handlers are bound.
//
// Exports: Event<Args...>, Control, ViewListener and SetViewListener (the
// change notifications a window back end draws from), key codes (vbKey*)
// and shift masks.
//
// Model. A control belongs to one form and is declared as a member of it
// (`TextBox txtPAN{this, "txtPAN"};`); it registers itself with the form in
// declaration order, which is also its default tab order. Properties are read
// with `X()` and written with `X(value)`. Touching a property of a control on
// an unloaded form loads the form, as VB does. Each kind keeps its properties
// in a plain struct so that unloading and reloading restores the design
// values: a reload resets every control and runs the form's Design() again.
// Events are raised only while the form is loaded and, for assignments, only
// on a real change; each handler runs under a ProcedureScope named
// "form.control_Event" for diagnostics. One raise feeds two kinds of
// handler: the C++ slot first, then the sinks advised on the control's
// connection point (its dispatch face, Dispatch.h; `WithEvents` attaches
// there). By-reference arguments pass from one to the next, so a sink sees
// what the slot changed, and what the last one left is written back to the
// raiser.
#pragma once

#include "platform/forms/MessageQueue.h"
#include "platform/vb/ObjectRef.h"
#include "platform/vb/Variant.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vx::com {
class MemberTable;
}

namespace vx::forms {

class Form;
class Control;
class ControlObject;

// Key codes (KeyDown/KeyUp) and shift masks, with VB's names.
inline constexpr int vbKeyBack = 8;
inline constexpr int vbKeyTab = 9;
inline constexpr int vbKeyReturn = 13;
inline constexpr int vbKeyShift = 16;
inline constexpr int vbKeyControl = 17;
inline constexpr int vbKeyEscape = 27;
inline constexpr int vbKeySpace = 32;
inline constexpr int vbKeyPageUp = 33;
inline constexpr int vbKeyPageDown = 34;
inline constexpr int vbKeyEnd = 35;
inline constexpr int vbKeyHome = 36;
inline constexpr int vbKeyLeft = 37;
inline constexpr int vbKeyUp = 38;
inline constexpr int vbKeyRight = 39;
inline constexpr int vbKeyDown = 40;
inline constexpr int vbKeyDelete = 46;
inline constexpr int vbKeyF1 = 112;
inline constexpr int vbKeyF4 = 115;
inline constexpr int vbShiftMask = 1;
inline constexpr int vbCtrlMask = 2;
inline constexpr int vbAltMask = 4;

// An event slot. A handler may take the element's Index first (control
// arrays) or only the event's own arguments; by-reference arguments are
// written back to the raiser.
template <class... Args>
class Event {
public:
    Event() = default;
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
    template <class F>
    Event& operator=(F f) {
        if constexpr (std::is_invocable_v<F&, int, Args...>) {
            fn_ = std::move(f);
        } else {
            fn_ = [g = std::move(f)](int, Args... a) mutable { g(a...); };
        }
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    void Call(int index, Args... a) const {
        if (fn_) fn_(index, a...);
    }
    void Reset() { fn_ = nullptr; }

private:
    std::function<void(int, Args...)> fn_;
};

// What a window back end is told (1 call per change, on the owning thread).
class ViewListener {
public:
    virtual ~ViewListener() = default;
    // A property that shows changed: "Caption", "Left", "Visible", "Text",
    // "ForeColor", "Picture", "Font", ...; `control` is null for the form.
    virtual void PropertyChanged(Form& form, Control* control, std::string_view property) = 0;
    // A form was loaded, shown, hidden or unloaded, or the modal stack or the
    // focus moved.
    virtual void FormStateChanged(Form& form, std::string_view what) = 0;
    // A message box opened or closed (CurrentBox() of MsgBox.h is the
    // innermost one still open).
    virtual void BoxStateChanged() {}
};
void SetViewListener(ViewListener* listener);
ViewListener* CurrentViewListener();

class Control {
public:
    // Registers with `form`; `index` is the element's index in a control
    // array, -1 for a plain control.
    Control(Form* form, std::string name, std::string kind, int index = -1);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Kind() const { return kind_; }
    int Index() const { return index_; }
    bool IsArrayElement() const { return index_ >= 0; }
    Form& Parent() const { return *form_; }
    // "frmX.txtY" or "frmX.opt(2)".
    std::string Path() const;

    // The container (Frame, PictureBox, tab control) or null for the form;
    // on a tab control `tab` is the tab the control sits on.
    Control* Container() const { return base_.container; }
    void Container(Control* container, int tab = -1);
    int ContainerTab() const { return base_.containerTab; }

    bool Visible() const;
    void Visible(bool v);
    bool Enabled() const;
    void Enabled(bool v);
    int Left() const;
    void Left(int v);
    int Top() const;
    void Top(int v);
    int Width() const;
    void Width(int v);
    int Height() const;
    void Height(int v);
    void Move(int left, int top = -1, int width = -1, int height = -1);
    int TabIndex() const;
    void TabIndex(int v);
    bool TabStop() const;
    void TabStop(bool v);
    bool CausesValidation() const;
    void CausesValidation(bool v);
    std::string Tag() const;
    void Tag(std::string v);
    // Colours as VB longs; &H800000xx are system colours (&H80000005 window,
    // &H8000000F button face, &H80000008 window text).
    std::int32_t ForeColor() const;
    void ForeColor(std::int32_t v);
    std::int32_t BackColor() const;
    void BackColor(std::int32_t v);
    std::string FontName() const;
    void FontName(std::string v);
    double FontSize() const;
    void FontSize(double v);
    bool FontBold() const;
    void FontBold(bool v);
    int HelpContextID() const;
    void HelpContextID(int v);
    Hwnd hWnd();
    // Asks for a repaint (served by the loop).
    void Refresh();

    // Moves the focus here. Raises 5 when the control cannot take the focus
    // or its form is hidden.
    void SetFocus();

    // Whether the control, its containers and its form let it take the focus
    // now (enabled and visible all the way up; the form loaded and shown).
    bool CanTakeFocus() const;
    // Whether it is reachable by Tab (CanTakeFocus and TabStop).
    bool InTabOrder() const;
    // Visible and enabled with every container (the operator's check).
    bool Reachable() const;

    Event<> Click;
    Event<> DblClick;
    Event<> GotFocus;
    Event<> LostFocus;
    Event<int&> Validate;              // Cancel
    Event<int&, int> KeyDown;          // KeyCode, Shift
    Event<int&> KeyPress;              // KeyAscii
    Event<int&, int> KeyUp;            // KeyCode, Shift
    Event<int, int, float, float> MouseDown;  // Button, Shift, X, Y
    Event<int, int, float, float> MouseMove;
    Event<int, int, float, float> MouseUp;

    // --- Used by the form, the operator and the kinds. ---------------------

    // Whether this kind takes the focus at all (labels, frames, shapes and
    // images never do).
    virtual bool TakesFocus() const { return false; }
    // What a click by the operator does after the focus moved (a button's
    // Click, a check box's toggle).
    virtual void OperatorClick() { RaiseEvent("Click", Click); }
    // The control's own handling of a key that was not cancelled: returns
    // true when it used the key (navigation in a text box or a list).
    virtual bool HandleKey(int keyCode, int shift);
    // The control's own handling of a character that KeyPress let through.
    virtual void HandleChar(int keyAscii);
    // Restores the values the control has before Design() runs.
    virtual void ResetToDefaults();
    // Copies the properties of `from` (same kind): Load of an array element.
    virtual void CopyFrom(const Control& from);
    // Called when the form unloads (timers stop, child windows go).
    virtual void OnUnload();
    // Called when the form has loaded (timers start).
    virtual void OnLoaded() {}
    // A kind's own member table for late-bound callers (null: the standard
    // table of its kind, see Dispatch.h).
    virtual const com::MemberTable* OwnMembers() const { return nullptr; }
    // A kind's own event interface for connection-point sinks (null: the
    // standard events of its kind, see Dispatch.h).
    virtual const com::MemberTable* OwnEvents() const { return nullptr; }
    // What a sink gets for by-value argument `position` of `event`: by
    // default the slot's value; a kind passes an object where its slot
    // passes a key or an index (a toolbar's Button, a list view's ListItem).
    virtual vb::Variant EventArgument(std::string_view event, std::size_t position, vb::Variant value) {
        (void)event;
        (void)position;
        return value;
    }
    // The current tab of a tab control (-1 for other kinds).
    virtual int CurrentTab() const { return -1; }
    // A message for the control's own window (by default the form's
    // WindowProc sees it).
    virtual LResult WindowMessage(const Msg& msg);
    // Called after Enabled changed.
    virtual void EnabledChanged() {}
    // The Caption of kinds that have one ("" otherwise), for walking Controls.
    virtual std::string CaptionText() const { return hasCaption_ ? base_.caption : std::string(); }
    // Sets the Caption of a kind that has one (late-bound callers).
    void SetCaptionText(std::string v) { Caption(std::move(v)); }

    // Raises an event under the procedure name "form.control_Name" when the
    // form is loaded (and not inside Design()).
    template <class... Args, class... Vals>
    void RaiseEvent(const char* eventName, const Event<Args...>& ev, Vals&&... vals) {
        static_assert(sizeof...(Args) == sizeof...(Vals), "an event is raised with all its arguments");
        if (!EventsLive()) return;
        bool sinks = HasEventSinks();
        if (!ev && !sinks) return;
        ProcedureScope proc(ProcedureName(eventName));
        ev.Call(index_, vals...);
        if (sinks) FireToSinks(eventName, ArgTypes<Args...>{}, std::index_sequence_for<Args...>{}, vals...);
    }

protected:
    template <class... Args>
    struct ArgTypes {};

    // Whether any sink is advised on this control's connection point.
    bool HasEventSinks() const;
    // Fires `eventName` to the sinks; `held` are the arguments, those marked
    // in `byRef` passed by reference (and changed in place).
    void FireEventSinks(const char* eventName, std::span<vb::Variant> held, std::span<const bool> byRef);

    template <class Arg>
    static constexpr bool IsOut() {
        return std::is_lvalue_reference_v<Arg> && !std::is_const_v<std::remove_reference_t<Arg>>;
    }
    template <class V>
    static vb::Variant Held(const V& v) {
        return vb::Variant(v);
    }
    template <class Arg, class V>
    static void WriteBack(V& target, const vb::Variant& held) {
        if constexpr (IsOut<Arg>()) {
            using T = std::remove_cvref_t<Arg>;
            if constexpr (std::is_same_v<T, bool>) target = vb::CBool(held);
            else if constexpr (std::is_same_v<T, std::string>) target = vb::CStr(held);
            else if constexpr (std::is_floating_point_v<T>) target = static_cast<T>(vb::CDbl(held));
            else target = static_cast<T>(vb::CLng(held));
        } else {
            (void)target;
            (void)held;
        }
    }
    template <class... Args, std::size_t... I, class... Vals>
    void FireToSinks(const char* eventName, ArgTypes<Args...>, std::index_sequence<I...>, Vals&... vals) {
        std::array<vb::Variant, sizeof...(Args)> held{Held(vals)...};
        static constexpr std::array<bool, sizeof...(Args)> byRef{IsOut<Args>()...};
        FireEventSinks(eventName, std::span<vb::Variant>(held.data(), held.size()),
                       std::span<const bool>(byRef.data(), byRef.size()));
        (WriteBack<Args>(vals, held[I]), ...);
    }

    // Loads the form when it is not loaded.
    void Touch() const;
    // Tells the view listener that `property` changed.
    void Changed(std::string_view property);
    bool EventsLive() const;
    std::string ProcedureName(const char* eventName) const;

    // Caption for the kinds that have one; they make it public with `using`.
    std::string Caption() const;
    void Caption(std::string v);
    bool hasCaption_ = false;

    struct Base {
        std::string caption;
        std::int32_t foreColor = static_cast<std::int32_t>(0x80000012u);
        std::int32_t backColor = static_cast<std::int32_t>(0x8000000Fu);
        std::string fontName = "MS Sans Serif";
        double fontSize = 8.25;
        bool fontBold = false;
        bool visible = true;
        bool enabled = true;
        int left = 0, top = 0, width = 1215, height = 495;
        int tabIndex = 0;
        bool tabStop = true;
        bool causesValidation = true;
        std::string tag;
        int helpContextId = 0;
        Control* container = nullptr;
        int containerTab = -1;
    };
    Base base_;

private:
    friend class Form;
    Form* form_;
    std::string name_;
    std::string kind_;
    int index_;
    int order_;        // registration order, the default tab order
    Hwnd hwnd_ = 0;
    friend vb::ObjectRef DispatchOf(Control& control);
    ControlObject* face_ = nullptr;   // holds one reference while the control lives
};

} // namespace vx::forms
