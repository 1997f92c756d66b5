// Dispatch.h - forms and controls as automation objects: reachable by member
// name (case-insensitive, by-reference arguments written back) and by
// dispatch id through platform/com.
//
// Exports: ControlObject (the dispatch face of a control and its events'
// connection point), ControlEvents, ControlEventInterface, FormObject (of a
// form: its members, then its controls and control arrays by name),
// ControlsCollection, ControlArrayObject, FormsCollection, the member-table
// helpers the kinds use (ControlMembers), DispatchOf.
//
// A control or form is a C++ object owned by its form class; its dispatch
// face is a small counted object made on first use that points back at it.
// When the control or form is destroyed the face is cut off and any later
// call raises 91. Calls go through the same C++ members, so the touch rule
// (loading an unloaded form) and code-raised events hold for late-bound
// callers too. TypeName of a control's face is its kind ("TextBox").
//
// Events. A control's face is also its events' connection point container:
// one point per control (each element of a control array has its own), whose
// interface is the control's events, the common ones (Click, DblClick,
// GotFocus, LostFocus, Validate(Cancel), KeyDown(KeyCode, Shift),
// KeyPress(KeyAscii), KeyUp(KeyCode, Shift), MouseDown/MouseMove/MouseUp(
// Button, Shift, X, Y)) and those of its kind (ControlEvents). Sinks are fed
// by the same raise as the C++ slots (Control.h). Cancel, KeyCode and
// KeyAscii are by reference and written back to the raiser.
#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Object.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::forms {

class Control;
class Form;

class ControlObject : public vb::Object, public com::ConnectionPointContainer {
public:
    explicit ControlObject(Control* target) : target_(target) {}
    ~ControlObject() override;
    // The control; raises 91 when it no longer exists.
    Control& Target() const;
    template <class T>
    T& As() const {
        return static_cast<T&>(Target());
    }
    void Detach() { target_ = nullptr; }

    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;
    std::string TypeName() const override;

    // The control's one event point (made on first use).
    std::vector<com::ConnectionPoint*> ConnectionPoints() override;
    bool HasSinks() const { return sinks_ && !sinks_->Empty(); }
    // Fires the event `name` with `args` (by-reference ones as ByRef
    // variants) to the advised sinks; an event the interface lacks reaches
    // no sink.
    void FireEvent(std::string_view name, std::span<vb::Variant> args);

private:
    Control* target_;
    std::unique_ptr<com::SinkList> sinks_;
};

// The event interface of a control: its kind's own (Control::OwnEvents) or
// the standard one of its kind; and that interface's identifier.
const com::MemberTable& ControlEvents(const Control& control);
com::Guid ControlEventInterface(const Control& control);

class FormObject : public vb::Object {
public:
    explicit FormObject(Form* target) : target_(target) {}
    Form& Target() const;
    void Detach() { target_ = nullptr; }

    // The form's members first; then the name of a control or control array
    // on it ("txtPAN", "opt"), read as a property.
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;
    std::string TypeName() const override;

private:
    Form* target_;
};

// The member table shared by every control kind's table: Name, Index,
// Visible, Enabled, geometry, TabIndex, TabStop, Tag, CausesValidation,
// colours, font, hWnd, SetFocus, Refresh, Move. `withCaption` adds Caption.
void AddControlMembers(com::MemberTableBuilder<ControlObject>& builder, bool withCaption);

// The member table of a plain control (the common members only).
const com::MemberTable& PlainControlMembers(bool withCaption);

// The dispatch face of a control or form, made on first use.
vb::ObjectRef DispatchOf(Control& control);
vb::ObjectRef DispatchOf(Form& form);

// The Forms collection (Count, Item(i), For Each) over a snapshot.
vb::ObjectRef FormsCollection();

} // namespace vx::forms
