// clsOPOSFields.h - one field of an OPOS receipt template (public class
// "EFT.clsOPOSFields").
//
// Exports: clsOPOSFields.
//
// Model: a plain record of stored properties: the text (FieldValue), its
// position (FieldTop, FieldLeft), its alignment code (FieldAlign), a Tag
// whose first character marks bar-code, picture and paper-cut fields, a
// font, a name and the used-flag the layout sets while it places the field.
// Every property is kept exactly as the client gave it; clsOPOSPrint reads
// them when it lays the template out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"

namespace vx::eft {

class clsOPOSFields : public com::Dispatchable<clsOPOSFields> {
public:
    static const com::MemberTable& Members();

    std::int16_t FieldAlign = 0;
    std::string FieldName;
    std::string FieldValue;
    std::int32_t FieldTop = 0;
    std::int32_t FieldLeft = 0;
    bool FlagUsed = false;
    // A font object (or Nothing, as it starts); not used for the layout.
    vb::ObjectRef FieldFont;
    // Any value, an object included.
    vb::Variant Tag;
};

} // namespace vx::eft
