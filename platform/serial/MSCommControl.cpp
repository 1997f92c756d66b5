// MSCommControl.cpp - the serial control on a form.
#include "platform/serial/MSCommControl.h"

#include "platform/forms/Dispatch.h"
#include "platform/serial/CommMembers.h"

namespace vx::serial {

MSCommControl::MSCommControl(forms::Form* form, std::string name, int index)
    : Control(form, std::move(name), "MSComm", index) {
    MSCommControl::ResetToDefaults();
}

MSCommControl::~MSCommControl() = default;

void MSCommControl::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.visible = false;
    // A fresh control: the port of the one before is closed with it.
    comm_ = std::make_unique<MSComm>();
    comm_->SetEvents(&relay_);
}

void MSCommControl::OnUnload() {
    comm_->SetPortOpen(false);
    Control::OnUnload();
}

const com::MemberTable* MSCommControl::OwnMembers() const {
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<forms::ControlObject> b("MSComm");
        AddCommMembers(b, [](forms::ControlObject& o) -> MSComm& { return o.As<MSCommControl>().Comm(); });
        forms::AddControlMembers(b, false);
        return b.Build();
    }();
    return &table;
}

} // namespace vx::serial
