/*
 * Takes one control through category registration and removal by way of the category manager,
 * writing through ICatRegister and reading back through ICatInformation. Some results are also
 * looked up in ClassesRoot, so the stored keys are pinned as well as the answers. The steps depend
 * on their order: categories are described before the class joins them, and later checks count on
 * what earlier removals left.
 */
#include "platform/com/ComponentCategories.h"

#include <gtest/gtest.h>

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/Creation.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::com {
namespace {

class ComponentCategoriesTest : public files::testing::FreshRootTest {};

const Guid kScriptable = GuidOf("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
const Guid kInitializable = GuidOf("{7DD95802-9882-11CF-9FA9-00AA006C42C4}");
const Guid kControl = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F5001}");

TEST_F(ComponentCategoriesTest, ControlRegistersItsCategoriesThroughTheManager) {
    vb::ObjectRef manager = CreateObject(CLSID_StdComponentCategoriesMgr, IID_ICatRegister, CLSCTX_INPROC_SERVER);
    auto* reg = QueryInterface<ICatRegister>(manager);
    auto* info = QueryInterface<ICatInformation>(manager);
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(info, nullptr);

    std::string description;
    EXPECT_EQ(info->GetCategoryDesc(kScriptable, 1033, &description), CAT_E_CATIDNOEXIST);
    const CATEGORYINFO categories[] = {
        {kScriptable, 1033, "Controls that are safely scriptable"},
        {kInitializable, 1033, std::string(200, 'x')},
    };
    ASSERT_EQ(reg->RegisterCategories(categories), S_OK);
    // The value name is the locale in hexadecimal: 1033 is 0x409.
    EXPECT_EQ(ClassesRoot::Text("Component Categories\\" + ToString(kScriptable), "409").value_or(""),
              "Controls that are safely scriptable");
    // Locale 1031 was not registered, yet the 1033 text comes back. The 200 characters stored for
    // it are cut to 127.
    ASSERT_EQ(info->GetCategoryDesc(kInitializable, 1031, &description), S_OK);
    EXPECT_EQ(description, std::string(127, 'x'));

    const Guid both[] = {kScriptable, kInitializable};
    ASSERT_EQ(reg->RegisterClassImplCategories(kControl, both), S_OK);
    EXPECT_EQ(info->IsClassOfCategory(kControl, kInitializable), S_OK);
    // Removing one category must leave the class's other one in place.
    const Guid one[] = {kInitializable};
    ASSERT_EQ(reg->UnRegisterClassImplCategories(kControl, one), S_OK);
    EXPECT_EQ(info->IsClassOfCategory(kControl, kInitializable), S_FALSE);
    EXPECT_EQ(info->IsClassOfCategory(kControl, kScriptable), S_OK);
    ASSERT_EQ(reg->RegisterClassReqCategories(kControl, one), S_OK);
    EXPECT_TRUE(ClassesRoot::KeyExists("CLSID\\" + ToString(kControl) + "\\Required Categories\\" +
                                       ToString(kInitializable)));
    ASSERT_EQ(reg->UnRegisterCategories(one), S_OK);
    EXPECT_EQ(info->GetCategoryDesc(kInitializable, 1033, &description), CAT_E_CATIDNOEXIST);
    // The category still exists here, so E_POINTER can come only from the null output.
    EXPECT_EQ(info->GetCategoryDesc(kScriptable, 1033, nullptr), E_POINTER);
}

} // namespace
} // namespace vx::com
