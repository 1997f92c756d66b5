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
    for (const std::string& name : {std::string("DOMDocument"), std::string("domdocument"), clsid}) {
        SCOPED_TRACE(name);
        const vb::ObjectRef doc = com::CreateObject(name);
        ASSERT_TRUE(doc);
        EXPECT_EQ(vb::TypeName(vb::Variant(doc)), "DOMDocument");
        EXPECT_TRUE(vb::CBool(com::Call(doc, "loadXML", "<a><b>1</b></a>")));
        EXPECT_EQ(vb::CStr(com::Get(com::Get(doc, "documentElement").GetObject(), "xml")), "<a><b>1</b></a>");
    }
}

TEST_F(DomRegistrationTest, WithoutItsKeysTheProgIdIsNotCreatable) {
    ASSERT_EQ(registry::DeleteKeyTree(registry::HKEY_CLASSES_ROOT, "DOMDocument"), registry::ERROR_SUCCESS);
    try {
        com::CreateObject("DOMDocument");
        ADD_FAILURE() << "created without registration";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 429);
    }
    // Reopening the root registers the class again.
    files::SystemRoot::Open(root());
    EXPECT_TRUE(com::CreateObject("DOMDocument"));
}

} // namespace
} // namespace vx::xml
