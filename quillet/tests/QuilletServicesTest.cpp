// The control's small services: its version text and product name from
// the installed module, and the category manager's two registrations.
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/ComponentCategories.h"
#include "platform/com/Creation.h"
#include "platform/files/Versions.h"
#include "quillet/QuilletServices.h"
#include "quillet/testing/QuilletTest.h"

#include <gtest/gtest.h>

namespace vx::quillet {
namespace {

using QuilletServicesTest = testing::QuilletTest;

// Both helpers read the module they are given the path of, and a file that does not exist yields
// an empty text, not an error.
TEST_F(QuilletServicesTest, VersionTextAndProductNameComeFromTheInstalledModule) {
    EXPECT_EQ(QuilletModulePath(), std::string(files::kQuilletModule));
    EXPECT_EQ(ModuleVersionText(files::kQuilletModule), files::GetFileVersion(files::kQuilletModule));
    EXPECT_EQ(ModuleProductName(files::kQuilletModule), files::kQuilletProductName);
    EXPECT_EQ(ModuleVersionText("C:\\Windows\\System32\\Missing.OCX"), "");
    EXPECT_EQ(ModuleProductName("C:\\Windows\\System32\\Missing.OCX"), "");
}

TEST_F(QuilletServicesTest, CategoriesAreRegisteredWithLocale1033AndAtMost127Characters) {
    const com::Guid category = com::GuidOf("{4B1C2D30-5E6F-4A7B-8C9D-0E1F2A3B4C5D}");
    // The 200 characters change from a to b at 120, so a cut at 127 leaves 120 a's and 7 b's. The
    // system's description field holds 128 characters including the closing null.
    const std::string description = std::string(120, 'a') + std::string(80, 'b');
    ASSERT_EQ(RegisterCategory(category, description), com::S_OK);
    // The value is named after the locale in hexadecimal: 1033 is 409.
    EXPECT_EQ(com::ClassesRoot::Text("Component Categories\\" + com::ToString(category), "409"),
              description.substr(0, 127));
    // The category is registered first and the class is then entered under it, the order the
    // lookup below relies on.
    ASSERT_EQ(RegisterClassInCategory(CLSID_QuilletCtrl, category), com::S_OK);
    vb::ObjectRef manager =
        com::CreateObject(com::CLSID_StdComponentCategoriesMgr, com::IID_ICatInformation, com::CLSCTX_INPROC_SERVER);
    auto* info = com::QueryInterface<com::ICatInformation>(manager);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->IsClassOfCategory(CLSID_QuilletCtrl, category), com::S_OK);
    // The control's own registration claims neither scripting category.
    for (const char* unsafe : {"{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "{7DD95802-9882-11CF-9FA9-00AA006C42C4}"}) {
        SCOPED_TRACE(unsafe);
        // S_FALSE is a success code that means "not a member", so the exact value has to be
        // compared; a test for success would accept both answers.
        EXPECT_EQ(info->IsClassOfCategory(CLSID_QuilletCtrl, com::GuidOf(unsafe)), com::S_FALSE);
    }
}

} // namespace
} // namespace vx::quillet
