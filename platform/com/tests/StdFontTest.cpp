/*
 * Checks the standard font object: its defaults, the link between Bold and Weight, its default
 * property and its creation without registry keys. Label, a small late-bound class, stores the
 * font so that a round trip through an object property can be tested.
 */
#include "platform/com/StdFont.h"

#include <gtest/gtest.h>

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::com {
namespace {

using vb::ObjectRef;
using vb::Variant;

// Holds a font in a property, as a form's control does.
class Label : public Dispatchable<Label> {
public:
    // The table is built on the first call and shared by all Label objects; the lambdas receive
    // the instance to act on.
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<Label>("Label")
                                             .Get("Font", {}, [](Label& l, auto) { return Variant(l.font); })
                                             .Set("Font", {ByVal(ArgType::Object)},
                                                  [](Label& l, auto a) { l.font = a[0].GetObject(); })
                                             .Build();
        return table;
    }
    ObjectRef font;
};

class StdFontTest : public files::testing::FreshRootTest {};

TEST_F(StdFontTest, IsCreatedStoredAndReturned) {
    ObjectRef font = CreateObject(CLSID_StdFont);
    EXPECT_EQ(vb::CStr(Get(font, "Name")), "MS Sans Serif");
    EXPECT_EQ(vb::CStr(Get(font, "Size")), "8.25");
    Let(font, "Name", "Arial");
    Let(font, "Size", 12);
    Let(font, "Bold", true);
    // Bold and Weight are two views of one setting: turning Bold on gives 700, and a weight of 400
    // turns it off again.
    EXPECT_EQ(vb::CInt(Get(font, "Weight")), 700);
    Let(font, "Weight", std::int16_t{400});
    EXPECT_FALSE(vb::CBool(Get(font, "Bold")));
    EXPECT_EQ(vb::CStr(ValueOf(Variant(font))), "Arial"); // Name is the default

    ObjectRef label(new Label());
    SetRef(label, "Font", font);
    const Variant back = Get(label, "Font");
    // Compares identity, not contents: the property hands back the same font, not a copy.
    EXPECT_TRUE(back.GetObject().Is(font));
    EXPECT_EQ(vb::CStr(Get(back.GetObject(), "Size")), "12");
    EXPECT_EQ(vb::TypeName(back), "StdFont");
    EXPECT_NE(NewStdFont().Get(), font.Get());
    // Every machine has it: by ProgID without registry keys.
    EXPECT_EQ(vb::TypeName(Variant(CreateObject("stdfont"))), "StdFont");
}

} // namespace
} // namespace vx::com
