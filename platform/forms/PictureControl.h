// PictureControl.h - the vendor picture control (`PVPicture`): a frame that
// shows one picture, reached by dispatch id.
//
// Exports: PictureControl, kPictureControlPicture.
//
// The control keeps what the image control keeps; its picture property sits
// at dispatch id 15 (named "Picture" here, the vendor's own name is not
// known) and takes a picture object, a path text or Nothing, as the image
// control's does. It has no events of its own and never takes the focus.
#pragma once

#include "platform/forms/Controls.h"

#include <cstdint>

namespace vx::forms {

// The dispatch id of the picture property.
inline constexpr std::int32_t kPictureControlPicture = 15;

class PictureControl : public Image {
public:
    PictureControl(Form* form, std::string name, int index = -1);
    const com::MemberTable* OwnMembers() const override;
};

} // namespace vx::forms
