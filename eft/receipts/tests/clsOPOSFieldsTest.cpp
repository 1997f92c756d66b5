// Tests of the receipt template field through its dispatch interface.
#include <gtest/gtest.h>

#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/StdFont.h"
#include "platform/vb/Collection.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using vb::ObjectRef;
using vb::Variant;

// Checks how the receipt field object stores values that are set late-bound by name: what a new
// object reads back, which conversions its setters apply, which values they refuse, and how its
// object properties behave. Tests create their objects by class name and go through Get, Let and
// SetRef, so names and declared types are exercised as an outside client meets them. Let carries
// plain values, SetRef carries object references, and refusals arrive as VbError, told apart by
// number.
class clsOPOSFieldsTest : public testing::EftTest {};

TEST_F(clsOPOSFieldsTest, StartsEmpty) {
    ObjectRef field = com::CreateObject("EFT.clsOPOSFields");
    EXPECT_EQ(vb::CInt(com::Get(field, "FieldAlign")), 0);
    EXPECT_EQ(vb::CStr(com::Get(field, "FieldName")), "");
    EXPECT_EQ(vb::CStr(com::Get(field, "FieldValue")), "");
    EXPECT_EQ(vb::CLng(com::Get(field, "FieldTop")), 0);
    EXPECT_EQ(vb::CLng(com::Get(field, "FieldLeft")), 0);
    EXPECT_FALSE(vb::CBool(com::Get(field, "FlagUsed")));
    EXPECT_TRUE(com::Get(field, "FieldFont").GetObject().IsNothing());
    EXPECT_TRUE(vb::IsEmpty(com::Get(field, "Tag")));
}

TEST_F(clsOPOSFieldsTest, KeepsEveryPropertyAsGivenInItsDeclaredType) {
    struct Row {
        const char* property;
        Variant given;
        Variant expected;
        vb::VarKind kind;
    };
    // The setter converts to the declared type: an int 8 comes back as a 16-bit Integer and the
    // text 999999 as a Long. Tag keeps the type it is given, so a string stays a String and 3150.0
    // stays a Double.
    const Row rows[] = {
        {"FieldAlign", Variant(8), Variant(std::int16_t{8}), vb::VarKind::Integer},
        {"FieldName", Variant("Total"), Variant("Total"), vb::VarKind::String},
        {"FieldValue", Variant("  12.50 "), Variant("  12.50 "), vb::VarKind::String},
        {"FieldTop", Variant("999999"), Variant(999999), vb::VarKind::Long},
        {"FieldLeft", Variant(std::int16_t{-3}), Variant(-3), vb::VarKind::Long},
        {"FlagUsed", Variant(true), Variant(true), vb::VarKind::Boolean},
        {"Tag", Variant("1EAN13"), Variant("1EAN13"), vb::VarKind::String},
        {"Tag", Variant(3150.0), Variant(3150.0), vb::VarKind::Double},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.property) + " " + vb::CStr(row.given));
        ObjectRef field = com::CreateObject("EFT.clsOPOSFields");
        com::Let(field, row.property, row.given);
        const Variant back = com::Get(field, row.property);
        // Comparing text alone would miss a wrong type, since an Integer 8 and a Long 8 both read
        // as "8".
        EXPECT_EQ(back.Kind(), row.kind);
        EXPECT_EQ(vb::CStr(back), vb::CStr(row.expected));
    }
}

TEST_F(clsOPOSFieldsTest, RefusesValuesThatDoNotFitTheDeclaredType) {
    struct Row {
        const char* property;
        Variant given;
        int number;
    };
    // 40000 is above 32767, the largest 16-bit Integer, so it overflows with error 6. Text that
    // reads as no number or no Boolean is a type mismatch, error 13.
    const Row rows[] = {
        {"FieldAlign", Variant(40000), 6},
        {"FieldTop", Variant("top"), 13},
        {"FlagUsed", Variant("maybe"), 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        ObjectRef field = com::CreateObject("EFT.clsOPOSFields");
        try {
            com::Let(field, row.property, row.given);
            ADD_FAILURE() << "taken";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), row.number);
        }
    }
}

TEST_F(clsOPOSFieldsTest, KeepsTheFontObjectAndAnObjectTag) {
    ObjectRef field = com::CreateObject("EFT.clsOPOSFields");
    ObjectRef font = com::NewStdFont();
    com::SetRef(field, "FieldFont", font);
    EXPECT_TRUE(com::Get(field, "FieldFont").GetObject().Is(font));

    ObjectRef other = vb::MakeObject<vb::Collection>();
    try {
        com::SetRef(field, "FieldFont", other);
        ADD_FAILURE() << "a collection was taken as a font";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 13);
    }
    // A refused assignment must leave the earlier font in place.
    EXPECT_TRUE(com::Get(field, "FieldFont").GetObject().Is(font));

    com::SetRef(field, "Tag", other);
    EXPECT_TRUE(com::Get(field, "Tag").GetObject().Is(other));
    // Nothing is accepted and clears the font.
    com::SetRef(field, "FieldFont", ObjectRef());
    EXPECT_TRUE(com::Get(field, "FieldFont").GetObject().IsNothing());
}

} // namespace
} // namespace vx::eft
