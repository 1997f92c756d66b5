/*
 * Checks the Variant as a value: the kinds it reports, raw booleans, references to other
 * variables, and arrays. A reference passes reads and Target writes on to the caller's variable,
 * while assigning the Variant itself drops the reference. Arrays are copied on assignment, and
 * ReDim decides whether their elements survive.
 */
#include "platform/vb/Variant.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

TEST(VariantTest, KindsVarTypeAndTypeName) {
    struct Row {
        const char* id;
        Variant v;
        int varType;
        const char* typeName;
    };
    // The C++ type of the initialiser picks the kind: int gives Long and std::int16_t gives
    // Integer. An array reports vbArray plus the kind of its elements.
    const Row rows[] = {
        {"empty", Variant(), vbEmpty, "Empty"},
        {"null", Variant::Null(), vbNull, "Null"},
        {"integer", std::int16_t{5}, vbInteger, "Integer"},
        {"long", 70000, vbLong, "Long"},
        {"single", 1.5f, vbSingle, "Single"},
        {"double", 1.5, vbDouble, "Double"},
        {"currency", Currency::FromWhole(3), vbCurrency, "Currency"},
        {"date", MakeDate(2024, 3, 5), vbDate, "Date"},
        {"string", "abc", vbString, "String"},
        {"boolean", true, vbBoolean, "Boolean"},
        {"byte", std::uint8_t{200}, vbByte, "Byte"},
        {"nothing", Variant::Nothing(), vbObject, "Nothing"},
        {"missing", Variant::Missing(), vbError, "Error"},
        {"variant-array", VbArray({{0, 2}}), vbArray + vbVariant, "Variant()"},
        {"string-array", VbArray({{1, 2}}, VarKind::String), vbArray + vbString, "String()"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(VarType(row.v), row.varType);
        EXPECT_EQ(TypeName(row.v), row.typeName);
    }
    EXPECT_TRUE(IsMissing(Variant::Missing()));
    // The missing marker has the kind Error, but another error value such as 5 does not count as
    // missing.
    EXPECT_FALSE(IsMissing(Variant::Error(5)));
    EXPECT_TRUE(IsNull(Variant::Null()));
    EXPECT_TRUE(IsEmpty(Variant()));
}

TEST(VariantTest, BooleanKeepsItsRawValue) {
    // The raw number survives: one made from 1 converts to 1, while one made from true converts to
    // -1. Both are true and print alike.
    Variant one = Variant::Boolean(1);
    EXPECT_EQ(one.GetBooleanRaw(), 1);
    EXPECT_EQ(CInt(one), 1);
    EXPECT_TRUE(CBool(one));
    EXPECT_EQ(CStr(one), "True");
    EXPECT_EQ(Variant(true).GetBooleanRaw(), -1);
    EXPECT_EQ(CInt(Variant(true)), -1);
}

TEST(VariantTest, ByRefWritesReachTheCallersVariable) {
    Variant callerVar = 1;
    Variant arg = Variant::ByRef(callerVar);
    EXPECT_TRUE(arg.IsByRef());
    // A reference reports the kind of the variable it refers to, not one of its own.
    EXPECT_EQ(arg.Kind(), VarKind::Long);
    EXPECT_EQ(CLng(arg), 1);
    // Writing through the target may change the kind of the caller's variable, here from Long to
    // String.
    arg.Target() = "written";
    EXPECT_EQ(callerVar.GetString(), "written");
    EXPECT_EQ(TypeName(arg), "String");
    // A reference to a reference refers to the variable at its end.
    Variant again = Variant::ByRef(arg);
    again.Target() = 7;
    EXPECT_EQ(CLng(callerVar), 7);
    // Assigning the Variant itself replaces the reference, not the target.
    arg = 9;
    EXPECT_FALSE(arg.IsByRef());
    EXPECT_EQ(CLng(callerVar), 7);
    // GetString does not convert: arg now holds the number 9, so asking it for text raises 13.
    ExpectVbError(13, [&] { (void)arg.GetString(); });
}

TEST(VariantTest, ArraysCopyOnAssign) {
    Variant a = VbArray({{1, 3}});
    a.GetArray().At(1) = "x";
    Variant b = a;
    b.GetArray().At(1) = "y";
    EXPECT_EQ(a.GetArray().At(1).GetString(), "x");
    EXPECT_EQ(b.GetArray().At(1).GetString(), "y");
    EXPECT_EQ(LBound(a), 1);
    EXPECT_EQ(UBound(a), 3);
    ExpectVbError(9, [&] { (void)a.GetArray().At(4); });
    ExpectVbError(9, [&] { (void)a.GetArray().At(0); });
    // The array has one dimension, so asking for the second is a bounds error (9); asking a value
    // that is no array is a type mismatch (13).
    ExpectVbError(9, [&] { (void)UBound(a, 2); });
    ExpectVbError(13, [] { (void)UBound(Variant(1)); });
    // An array that was never dimensioned has no bounds to report.
    ExpectVbError(9, [] { (void)VbArray().UBound(); });
}

TEST(VariantTest, ReDimPreserveGrowsTheLastDimension) {
    VbArray grid({{0, 1}, {0, 1}}, VarKind::Integer);
    EXPECT_EQ(CInt(grid.At(1, 1)), 0);  // typed arrays start at the kind's zero
    // Four different values show whether each element keeps its own indexes when the array is
    // resized.
    grid.At(0, 0) = 1;
    grid.At(1, 0) = 2;
    grid.At(0, 1) = 3;
    grid.At(1, 1) = 4;
    grid.ReDim({{0, 1}, {0, 3}}, true);
    EXPECT_EQ(grid.UBound(2), 3);
    EXPECT_EQ(CInt(grid.At(0, 0)), 1);
    EXPECT_EQ(CInt(grid.At(1, 0)), 2);
    EXPECT_EQ(CInt(grid.At(0, 1)), 3);
    EXPECT_EQ(CInt(grid.At(1, 1)), 4);
    EXPECT_EQ(VarType(grid.At(1, 3)), vbInteger);
    ExpectVbError(9, [&] { grid.ReDim({{0, 2}, {0, 3}}, true); });  // only the last may change
    // Shrinking the last dimension to one leaves 2 * 1 = 2 elements and keeps those still in
    // range.
    grid.ReDim({{0, 1}, {0, 0}}, true);
    EXPECT_EQ(grid.Count(), 2u);
    EXPECT_EQ(CInt(grid.At(1, 0)), 2);
    // Without preserve, the bounds and even the number of dimensions may change, and the elements
    // start at zero again.
    grid.ReDim({{5, 6}});
    EXPECT_EQ(grid.Dimensions(), 1);
    EXPECT_EQ(CInt(grid.At(5)), 0);

    VbArray list;
    list.ReDim({{0, 0}}, true);  // the first ReDim Preserve of an empty array
    list.At(0) = "a";
    list.ReDim({{0, 1}}, true);
    list.At(1) = "b";
    EXPECT_EQ(list.At(0).GetString(), "a");
    // Bounds of 0 to -2 would mean -2 - 0 + 1 = -1 elements, which is refused.
    ExpectVbError(9, [&] { list.ReDim({{0, -2}}); });
}

} // namespace
} // namespace vx::vb
