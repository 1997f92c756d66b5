// ControlSurface.h - the hidden form a user control draws its constituent
// controls on, tied to the control's life.
//
// Exports: ControlSurface, SurfaceControl.
//
// Model. A user control (Hosting.h) whose parts are ordinary controls keeps
// them on a form of its own, the surface, made with the control and given
// the control as owner, so the surface's handlers can pass events on. The
// surface is initialised when made, loaded when the control loads, and
// unloaded by code when the control unloads, is reset or goes; unloading a
// surface that is not loaded does nothing. The control's destructor should
// unload it while the control is still whole (the surface's own destructor
// unloads too, for a control that does not).
#pragma once

#include <memory>
#include <string>

#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"

namespace vx::forms {

// S: a Form whose constructor takes the owning control.
template <class S>
class ControlSurface {
public:
    template <class Owner>
    explicit ControlSurface(Owner* owner) : form_(std::make_shared<S>(owner)), base_(form_.get()) {
        form_->Initialize();
    }
    ~ControlSurface() { Unload(); }
    ControlSurface(const ControlSurface&) = delete;
    ControlSurface& operator=(const ControlSurface&) = delete;

    S& operator*() const { return *form_; }
    S* operator->() const { return form_.get(); }
    // The surface as a form (usable where S is only declared).
    Form* Base() const { return base_; }

    // Loads the surface when it is not loaded.
    void Load() { form_->Load(); }
    // Unloads a loaded surface by code; nothing when it is not loaded.
    void Unload() {
        if (form_->IsLoaded()) form_->UnloadForm(vbFormCode);
    }

private:
    std::shared_ptr<S> form_;
    Form* base_;
};

// A user control whose parts sit on a surface S of its own: the surface
// loads when the control loads and unloads when it unloads. `owner` (the
// derived control, passed as `this` by its constructor) is what S's
// constructor takes. The derived control's destructor and reset call
// UnloadParts while the control is still whole.
template <class S>
class SurfaceControl : public UserControl {
public:
    void OnLoaded() override {
        surface_.Load();
        UserControl::OnLoaded();
    }
    void OnUnload() override {
        surface_.Unload();
        UserControl::OnUnload();
    }
    Form* PartsForm() override { return surface_.Base(); }
    // By default the first part that takes the focus has it.
    Control* FocusedPart() override {
        for (Control* part : surface_.Base()->Controls()) {
            if (part->TakesFocus()) return part;
        }
        return nullptr;
    }

protected:
    template <class Owner>
    SurfaceControl(Owner* owner, Form* form, std::string name, std::string typeName, int index)
        : UserControl(form, std::move(name), std::move(typeName), index), surface_(owner) {}

    // The constituent controls.
    S& Parts() { return *surface_; }
    const S& Parts() const { return *surface_; }
    void UnloadParts() { surface_.Unload(); }

private:
    ControlSurface<S> surface_;
};

} // namespace vx::forms
