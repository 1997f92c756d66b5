// clsOPOSFields.cpp - one field of an OPOS receipt template.
#include "eft/receipts/clsOPOSFields.h"

#include "eft/EftModule.h"
#include "platform/com/LateBinding.h"
#include "platform/com/StdFont.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Publishes a receipt field's stored properties to late-bound clients through one member table,
// built on first use. Most entries read and write the member directly. The font and the tag have
// their own setters because a font must be type-checked and a tag may be assigned with or without
// Set.
const com::MemberTable& clsOPOSFields::Members() {
    using com::ArgType;
    using com::ByVal;
    using Args = std::span<vb::Variant>;
    static const com::MemberTable table =
        com::MemberTableBuilder<clsOPOSFields>("clsOPOSFields")
            .Property("FieldAlign", &clsOPOSFields::FieldAlign)
            .Property("FieldName", &clsOPOSFields::FieldName)
            .Property("FieldValue", &clsOPOSFields::FieldValue)
            .Property("FieldTop", &clsOPOSFields::FieldTop)
            .Property("FieldLeft", &clsOPOSFields::FieldLeft)
            .Property("FlagUsed", &clsOPOSFields::FlagUsed)
            .ReadOnly("FieldFont", &clsOPOSFields::FieldFont)
            .Set("FieldFont", {ByVal(ArgType::Object)},
                 [](clsOPOSFields& self, Args a) {
                     // The property is declared as a font: another kind of
                     // object does not fit it.
                     const vb::ObjectRef& font = a[0].GetObject();
                     // Nothing passes this test and clears the font; an object of another kind
                     // raises 13 and leaves the old font in place.
                     if (font && !dynamic_cast<com::StdFont*>(font.Get())) vb::Raise(13);
                     self.FieldFont = font;
                 })
            .ReadOnly("Tag", &clsOPOSFields::Tag)
            .Let("Tag", {ByVal(ArgType::Variant)},
                 [](clsOPOSFields& self, Args a) {
                     // Assigned without Set, an object gives its value.
                     const vb::Variant& value = a[0].Deref();
                     // Here the object's value is fixed at assignment. The Set form below keeps
                     // the object itself, so its value is taken only when the layout reads the
                     // tag.
                     self.Tag = value.Kind() == vb::VarKind::Object ? com::ValueOf(value) : value;
                 })
            .Set("Tag", {ByVal(ArgType::Variant)},
                 [](clsOPOSFields& self, Args a) { self.Tag = a[0].Deref(); })
            .Build();
    return table;
}

namespace {

// COM clients create the class by this program id or class id, so changing either breaks those
// that already use it.
com::ClassInfo Describe() {
    return com::DescribeClass<clsOPOSFields>(
        EftRegistration("EFT.clsOPOSFields", "{576717FD-DBB2-4D0A-ABFD-881C93126060}"));
}

VX_EFT_CLASS(Describe);

} // namespace

} // namespace vx::eft
