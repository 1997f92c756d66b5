// PictureControl.cpp - the vendor picture control.
#include "platform/forms/PictureControl.h"

#include "platform/forms/Dispatch.h"

namespace vx::forms {

// Gives the image control a kind of its own, "PVPicture", and a member table whose Picture
// property reads and writes the picture the Image base keeps; no state is added here.
PictureControl::PictureControl(Form* form, std::string name, int index)
    : Image(form, std::move(name), index, "PVPicture") {}

const com::MemberTable* PictureControl::OwnMembers() const {
    using com::ArgType;
    using com::ByVal;
    using vb::Variant;
    using Args = std::span<Variant>;
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<ControlObject> b("PVPicture");
        b.Get("Picture", {}, [](ControlObject& o, Args) { return Variant(PictureObject(o.As<Image>().Picture())); })
            .Returns(ArgType::Object)
            .Id(kPictureControlPicture);
        // Set accepts an object and Let any variant; both go through PictureOf to the same setter,
        // so a change to one belongs in the other.
        b.Set("Picture", {ByVal(ArgType::Object, "Picture")},
              [](ControlObject& o, Args a) { o.As<Image>().Picture(PictureOf(a[0])); });
        b.Let("Picture", {ByVal(ArgType::Variant, "Picture")},
              [](ControlObject& o, Args a) { o.As<Image>().Picture(PictureOf(a[0])); });
        AddControlMembers(b, false);
        return b.Build();
    }();
    return &table;
}

} // namespace vx::forms
