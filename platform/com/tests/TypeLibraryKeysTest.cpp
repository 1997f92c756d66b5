// A type library's own keys: written with the library's name and path,
// removed by version.
#include "platform/com/TypeLibraryKeys.h"

#include <gtest/gtest.h>

#include "platform/com/ClassesRoot.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::com {
namespace {

using TypeLibraryKeysTest = files::testing::FreshRootTest;

// Two versions of one library are registered, so that removing the first can be shown to leave the
// second alone.
TEST_F(TypeLibraryKeysTest, RegisterWritesNameAndPathAndUnregisterRemovesTheVersion) {
    const Guid libid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F10AA}");
    const TypeLibraryKeys first{libid, "2.1", "Probes", "C:\\Program Files\\Vx Tender\\Probes.dll"};
    const TypeLibraryKeys second{libid, "3.0", "Probes", "C:\\Other\\Probes.dll"};
    ASSERT_EQ(RegisterTypeLibraryKeys(first), S_OK);
    ASSERT_EQ(RegisterTypeLibraryKeys(second), S_OK);
    // The version is a key below the library's id, which is what keeps 2.1 and 3.0 apart.
    const std::string key = "TypeLib\\" + ToString(libid) + "\\2.1";
    EXPECT_EQ(ClassesRoot::Text(key), "Probes");
    EXPECT_EQ(ClassesRoot::Text(key + "\\FLAGS"), "0");
    // The help folder is not given: it is the library's path without its file name.
    EXPECT_EQ(ClassesRoot::Text(key + "\\HELPDIR"), "C:\\Program Files\\Vx Tender");
    EXPECT_EQ(TypeLibraryPath(libid, "2.1"), std::string("C:\\Program Files\\Vx Tender\\Probes.dll"));

    ASSERT_EQ(UnregisterTypeLibraryKeys(first), S_OK);
    // The version's own key must go, not just its values, while 3.0 still answers its path.
    EXPECT_FALSE(ClassesRoot::KeyExists(key));
    EXPECT_EQ(TypeLibraryPath(libid, "3.0"), std::string("C:\\Other\\Probes.dll"));
    EXPECT_EQ(UnregisterTypeLibraryKeys(first), S_OK);  // already gone
}

} // namespace
} // namespace vx::com
