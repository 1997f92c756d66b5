/*
 * Checks what a VbError carries: the number as given, the source, and a description that falls
 * back to a standard text for the number when none is supplied.
 */
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

TEST(VbErrorTest, ObjectErrorKeepsNumberSourceAndDescription) {
    try {
        Raise(vbObjectError + 6000, "clsSort", "Empty Collection");
        // Reached only if Raise comes back, which would otherwise let the test pass without a
        // check.
        FAIL() << "Raise returned";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), -2147215504);
        EXPECT_EQ(e.Source(), "clsSort");
        EXPECT_EQ(e.Description(), "Empty Collection");
    }
}

TEST(VbErrorTest, EmptyDescriptionTakesTheRuntimeText) {
    struct Row { std::int32_t number; const char* text; };
    // The last number has no text of its own and gets the general one.
    const Row rows[] = {
        {13, "Type mismatch"},
        {94, "Invalid use of Null"},
        {438, "Object doesn't support this property or method"},
        {31337, "Application-defined or object-defined error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        VbError e(row.number);
        EXPECT_EQ(e.Description(), row.text);
        EXPECT_STREQ(e.what(), row.text);
    }
}

TEST(VbErrorTest, HresultPassesUnchanged) {
    // The cast keeps the bit pattern, so the value with its top bit set comes out as a negative
    // 32-bit number.
    VbError e(static_cast<std::int32_t>(0x80040E14u), "Provider", "Syntax");
    EXPECT_EQ(e.Number(), -2147217900);
}

} // namespace
} // namespace vx::vb
