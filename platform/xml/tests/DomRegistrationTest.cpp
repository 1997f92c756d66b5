/*
 * Checks that the DOM document class can be created late-bound in a fresh system root, and that
 * its registry keys come with the root. The first test reads the keys, then creates a document and
 * parses XML through it. The second removes the ProgID key, so creation has to succeed without a
 * registry lookup, and then reopens the root to get the key back.
 */
#include "platform/xml/DomRegistration.h"

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

namespace vx::xml {
namespace {

using DomRegistrationTest = files::testing::FreshRootTest;

TEST_F(DomRegistrationTest, AFreshRootCreatesTheDocumentByProgIdAndClassIdentifier) {
    const std::string clsid = com::ToString(DomDocumentRegistration().clsid);
    EXPECT_EQ(registry::ReadText(registry::HKEY_CLASSES_ROOT, "DOMDocument\\CLSID", ""), clsid);
    EXPECT_EQ(registry::ReadText(registry::HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"),
              "Both");
    // The lower-case spelling proves that ProgID lookup ignores case, and the class identifier
    // proves that creation also works without a ProgID.
    for (const std::string& name : {std::string("DOMDocument"), std::string("domdocument"), clsid}) {
        SCOPED_TRACE(name);
        const vb::ObjectRef doc = com::CreateObject(name);
        ASSERT_TRUE(doc);
        EXPECT_EQ(vb::TypeName(vb::Variant(doc)), "DOMDocument");
        EXPECT_TRUE(vb::CBool(com::Call(doc, "loadXML", "<a><b>1</b></a>")));
        EXPECT_EQ(vb::CStr(com::Get(com::Get(doc, "documentElement").GetObject(), "xml")), "<a><b>1</b></a>");
    }
}

TEST_F(DomRegistrationTest, WithoutItsKeysTheBuiltInClassIsStillCreatableAndReopeningRestoresThem) {
    ASSERT_EQ(registry::DeleteKeyTree(registry::HKEY_CLASSES_ROOT, "DOMDocument"), registry::ERROR_SUCCESS);
    // Guards the test itself: were the ProgID still resolvable, the creation below would prove
    // nothing.
    ASSERT_FALSE(com::ClsidFromProgId("DOMDocument").has_value());
    const vb::ObjectRef doc = com::CreateObject("DOMDocument");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(vb::CBool(com::Call(doc, "loadXML", "<a/>")));
    // Reopening the root registers the class's keys again.
    files::SystemRoot::Open(root());
    EXPECT_EQ(com::ClsidFromProgId("DOMDocument"), DomDocumentRegistration().clsid);
}

} // namespace
} // namespace vx::xml
