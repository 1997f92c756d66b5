// MSCommControl.h - the serial communications control as it sits on a
// form (`comMSR`, `comPrinter`): a control of the form, found by name by
// late-bound callers (`frm.comMSR.CommPort = 3`), with the members of
// CommMembers.h besides the common ones (Name, Index, Tag, ...).
//
// Exports: MSCommControl.
//
// Like the original it has no visible part. Its design values are set in
// the form's Design(); unloading the form closes the port, and a reload
// starts from a fresh, closed control. OnComm runs the form's handler
// (`comMSR_OnComm`) on the form's thread while the form is loaded.
#pragma once

#include "platform/forms/Control.h"
#include "platform/serial/MSComm.h"

#include <memory>

namespace vx::serial {

class MSCommControl : public forms::Control {
public:
    MSCommControl(forms::Form* form, std::string name, int index = -1);
    ~MSCommControl() override;

    // The control's port; touching it loads an unloaded form, as any
    // property of a control does.
    MSComm& Comm() {
        Touch();
        return *comm_;
    }

    forms::Event<> OnComm;

    void ResetToDefaults() override;
    void OnUnload() override;
    const com::MemberTable* OwnMembers() const override;

private:
    // The control's events, raised as the form's event.
    struct Relay : MSCommEvents {
        explicit Relay(MSCommControl* owner) : owner(owner) {}
        void OnComm() override { owner->RaiseEvent("OnComm", owner->OnComm); }
        MSCommControl* owner;
    };
    Relay relay_{this};
    std::unique_ptr<MSComm> comm_;
};

} // namespace vx::serial
