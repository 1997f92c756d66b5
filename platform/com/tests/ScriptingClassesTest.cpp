/*
 * Creates the built-in file system object by ProgID and by CLSID and drives it through late-bound
 * calls, on a fresh root where its ProgID is not registered. A file made through the returned
 * stream must then be visible to the object that made it.
 */
#include "platform/com/ScriptingClasses.h"

#include <gtest/gtest.h>

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/Registration.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/vb/Variant.h"

namespace vx::com {
namespace {

using ScriptingClassesTest = files::testing::FreshRootTest;

// The system makes the object by ProgID and binds every call by name.
TEST_F(ScriptingClassesTest, FileSystemObjectIsCreatedByProgIdAndBoundByName) {
    EXPECT_FALSE(ClsidFromProgId(kFileSystemObjectProgId).has_value()) << "found without keys, as a built-in class";
    const vb::ObjectRef fso = CreateObject("scripting.filesystemobject");
    ASSERT_TRUE(fso);
    EXPECT_EQ(vb::TypeName(vb::Variant(fso)), "FileSystemObject");
    EXPECT_FALSE(vb::CBool(Call(fso, "FileExists", "C:\\made.txt")));
    const vb::ObjectRef stream = Call(fso, "CreateTextFile", "C:\\made.txt").GetObject();
    Call(stream, "Write", "text");
    Call(stream, "Close");
    // The lookup ignores case: the file was created as "made.txt".
    EXPECT_TRUE(vb::CBool(Call(fso, "FileExists", "C:\\MADE.TXT")));
    EXPECT_EQ(vb::TypeName(vb::Variant(CreateObject(CLSID_FileSystemObject))), "FileSystemObject");
}

} // namespace
} // namespace vx::com
