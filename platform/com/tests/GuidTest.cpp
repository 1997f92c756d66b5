/*
 * Pins the text form of a Guid in both directions: ParseGuid takes hex digits in either case, with
 * both braces or with none, while ToString writes braces and upper case, and GuidOf throws on text
 * that is no GUID.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

namespace vx::com {
namespace {

TEST(GuidTest, ParsesRegistryFormsAndRefusesOthers) {
    struct Row {
        const char* id;
        const char* text;
        bool ok;
        const char* formatted;
    };
    const Row rows[] = {
        {"braces-upper", "{D548A364-6579-11D0-913C-444553540000}", true, "{D548A364-6579-11D0-913C-444553540000}"},
        {"braces-lower", "{30625afc-5956-45d8-be9e-39ab9a37607e}", true, "{30625AFC-5956-45D8-BE9E-39AB9A37607E}"},
        {"no-braces", "0002E005-0000-0000-C000-000000000046", true, "{0002E005-0000-0000-C000-000000000046}"},
        {"one-brace", "{0002E005-0000-0000-C000-000000000046", false, ""},
        {"bad-digit", "{0002E005-0000-0000-C000-00000000004G}", false, ""},
        {"moved-dash", "{0002E0050-000-0000-C000-000000000046}", false, ""},
        {"short", "{0002E005-0000-0000-C000-00000000004}", false, ""},
        {"empty", "", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto guid = ParseGuid(row.text);
        // Fatal on a mismatch, so a row expected to parse but refused never reaches the
        // dereference of an empty optional below.
        ASSERT_EQ(guid.has_value(), row.ok);
        if (row.ok) {
            EXPECT_EQ(ToString(*guid), row.formatted);
        }
    }
}

TEST(GuidTest, FieldsFollowTheWindowsLayout) {
    const Guid g = GuidOf("{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(g, IID_IDispatch);
    EXPECT_EQ(g.data1, 0x00020400u);
    // data4 holds the last eight bytes in reading order: C000-000000000046 starts with C0 and ends
    // with 46.
    EXPECT_EQ(g.data4[0], 0xC0);
    EXPECT_EQ(g.data4[7], 0x46);
    EXPECT_TRUE(IID_NULL.IsNull());
    EXPECT_FALSE(g.IsNull());
    EXPECT_THROW(GuidOf("nonsense"), std::invalid_argument);
}

} // namespace
} // namespace vx::com
