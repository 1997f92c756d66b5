// FormDispatchable.h - the automation face of a form class that has members
// of its own (a dialog's SetData, say) on top of everything its form offers.
//
// Exports: FormDispatchable, kFormFaceBase.
//
// Model. A name is looked up in the class's own member table (T::Members())
// first, then on the form's dispatch face (DispatchOf: the form's members,
// then its controls and control arrays). The own members keep their table's
// ids; a name found on the face answers that id moved up by kFormFaceBase, so
// the two ranges never meet and Invoke knows by the id alone which side to
// call. An own member hides a form member of the same name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/MemberTable.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/vb/Variant.h"

namespace vx::forms {

// Ids at or above this belong to the form's face; a class's own member table
// stays below it.
inline constexpr std::int32_t kFormFaceBase = 0x1000000;

// The base of T, a class deriving from Form and from this, with a static
// T::Members() table of its own members.
template <typename T>
class FormDispatchable : public com::Dispatchable<T> {
public:
    // The id of `name` (case-insensitive): the own table's, else the face's
    // plus kFormFaceBase; DISPID_UNKNOWN when neither knows it.
    std::int32_t GetIDOfName(std::string_view name) override {
        std::int32_t id = T::Members().GetIDOfName(name);
        if (id != com::DISPID_UNKNOWN) return id;
        id = DispatchOf(AsForm())->GetIDOfName(name);
        return id == com::DISPID_UNKNOWN ? id : kFormFaceBase + id;
    }

    // Calls the member with that id on the side it came from; raises what
    // that member raises (a face call on a form that is gone raises 91).
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override {
        if (dispid >= kFormFaceBase) return DispatchOf(AsForm())->Invoke(dispid - kFormFaceBase, kind, args);
        return com::Dispatchable<T>::Invoke(dispid, kind, args);
    }

protected:
    FormDispatchable() = default;

private:
    Form& AsForm() { return static_cast<Form&>(static_cast<T&>(*this)); }
};

} // namespace vx::forms
