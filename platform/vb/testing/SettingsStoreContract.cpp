// SettingsStoreContract.cpp - the shared check of a SettingsStore.
#include "platform/vb/testing/SettingsStoreContract.h"

#include <gtest/gtest.h>

namespace vx::vb::testing {

void CheckSettingsStoreContract(SettingsStore& store) {
    const std::string key = "Software\\Vx Contract\\App\\Section";
    EXPECT_FALSE(store.ReadText(key, "Name").has_value());
    EXPECT_TRUE(store.ValueNames(key).empty());

    // Paths and names compare without regard to case; names keep the case
    // they were first written with.
    store.WriteText(key, "Name", "value \x80");
    EXPECT_EQ(store.ReadText("SOFTWARE\\vx contract\\app\\SECTION", "nAME"), "value \x80");
    store.WriteText(key, "NAME", "second");
    EXPECT_EQ(store.ReadText(key, "Name"), "second");
    EXPECT_EQ(store.ValueNames(key), std::vector<std::string>{"Name"});

    // Numbers read as numbers and as their decimal text; a text is no number.
    store.WriteDword(key, "Count", 4000000000u);
    EXPECT_EQ(store.ReadDword(key, "Count"), 4000000000u);
    EXPECT_EQ(store.ReadText(key, "Count"), "4000000000");
    EXPECT_FALSE(store.ReadDword(key, "Name").has_value());
    store.WriteText(key, "Count", "now text");
    EXPECT_FALSE(store.ReadDword(key, "Count").has_value());
    EXPECT_EQ(store.ReadText(key, "Count"), "now text");
    store.WriteText(key, "Empty", "");
    EXPECT_EQ(store.ReadText(key, "Empty"), "");
    EXPECT_EQ(store.ValueNames(key), (std::vector<std::string>{"Name", "Count", "Empty"}));

    EXPECT_TRUE(store.DeleteValue(key, "name"));
    EXPECT_FALSE(store.DeleteValue(key, "Name"));
    EXPECT_FALSE(store.ReadText(key, "Name").has_value());

    // Deleting a key takes its subkeys with it, and nothing beside it.
    const std::string sibling = "Software\\Vx Contract\\Other";
    store.WriteText(sibling, "Keep", "1");
    store.WriteText(key + "\\Deeper", "Leaf", "x");
    EXPECT_TRUE(store.DeleteKey("Software\\Vx Contract\\App"));
    EXPECT_FALSE(store.ReadText(key, "Count").has_value());
    EXPECT_FALSE(store.ReadText(key + "\\Deeper", "Leaf").has_value());
    EXPECT_EQ(store.ReadText(sibling, "Keep"), "1");
    EXPECT_FALSE(store.DeleteKey("Software\\Vx Contract\\App"));
    EXPECT_TRUE(store.DeleteKey("Software\\Vx Contract"));
    EXPECT_FALSE(store.ReadText(sibling, "Keep").has_value());
}

} // namespace vx::vb::testing
