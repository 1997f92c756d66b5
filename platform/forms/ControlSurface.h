// ControlSurface.h - the hidden form a user control draws its constituent
// controls on, tied to the control's life.
//
// Exports: ControlSurface.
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

#include "platform/forms/Form.h"

namespace vx::forms {

// S: a Form whose constructor takes the owning control.
template <class S>
class ControlSurface {
public:
    template <class Owner>
    explicit ControlSurface(Owner* owner) : form_(std::make_shared<S>(owner)) {
        form_->Initialize();
    }
    ~ControlSurface() { Unload(); }
    ControlSurface(const ControlSurface&) = delete;
    ControlSurface& operator=(const ControlSurface&) = delete;

    S& operator*() const { return *form_; }
    S* operator->() const { return form_.get(); }

    // Loads the surface when it is not loaded.
    void Load() { form_->Load(); }
    // Unloads a loaded surface by code; nothing when it is not loaded.
    void Unload() {
        if (form_->IsLoaded()) form_->UnloadForm(vbFormCode);
    }

private:
    std::shared_ptr<S> form_;
};

} // namespace vx::forms
