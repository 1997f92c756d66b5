/*
 * Checks the registry keys that describe an in-process class, from writing through lookup to
 * removal. Each test registers the same sample class in a fresh root, then reads the result both
 * as raw keys through ClassesRoot and through the lookup functions, so a mismatch between writer
 * and readers shows up. The links tested run from ProgID to CLSID, directly or by way of CurVer,
 * and from CLSID to the module path.
 */
#include "platform/com/Registration.h"

#include <gtest/gtest.h>

#include "platform/com/ClassesRoot.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::com {
namespace {

class RegistrationTest : public files::testing::FreshRootTest {
protected:
    // Builds a new value on each call, so a test can change its copy without touching the others.
    // The control flag, status bits and categories keep their defaults here; the unregistration
    // test fills them in.
    ClassRegistration Pad() const {
        ClassRegistration info;
        info.clsid = GuidOf("{30625AFC-5956-45D8-BE9E-39AB9A37607E}");
        info.description = "ScriptInterfaceUSB Class";
        info.progId = "PadBridge.ScriptInterfaceUSB.1";
        info.versionIndependentProgId = "PadBridge.ScriptInterfaceUSB";
        info.typeLib = GuidOf("{94827019-E8DD-4806-A3C2-C6956A95BA3E}");
        info.version = "1.0";
        return info;
    }
    static constexpr const char* kPath = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\PadBridge.dll";
};

TEST_F(RegistrationTest, WritesEveryKeyOfAnInProcessClass) {
    RegisterClassKeys(Pad(), kPath);
    const std::string key = "CLSID\\{30625AFC-5956-45D8-BE9E-39AB9A37607E}";
    struct Row {
        const char* key;
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        {"CLSID\\{30625AFC-5956-45D8-BE9E-39AB9A37607E}", "", "ScriptInterfaceUSB Class"},
        {"CLSID\\{30625AFC-5956-45D8-BE9E-39AB9A37607E}\\InprocServer32", "", kPath},
        {"CLSID\\{30625AFC-5956-45D8-BE9E-39AB9A37607E}\\InprocServer32", "ThreadingModel", "Apartment"},
        {"CLSID\\{30625AFC-5956-45D8-BE9E-39AB9A37607E}\\ProgID", "", "PadBridge.ScriptInterfaceUSB.1"},
        {"CLSID\\{30625AFC-5956-45D8-BE9E-39AB9A37607E}\\VersionIndependentProgID", "", "PadBridge.ScriptInterfaceUSB"},
        {"CLSID\\{30625AFC-5956-45D8-BE9E-39AB9A37607E}\\TypeLib", "", "{94827019-E8DD-4806-A3C2-C6956A95BA3E}"},
        {"PadBridge.ScriptInterfaceUSB.1\\CLSID", "", "{30625AFC-5956-45D8-BE9E-39AB9A37607E}"},
        {"PadBridge.ScriptInterfaceUSB\\CurVer", "", "PadBridge.ScriptInterfaceUSB.1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.name);
        // The "<missing>" fallback matches no expected text, so an absent value cannot pass for an
        // empty one.
        EXPECT_EQ(ClassesRoot::Text(row.key, row.name).value_or("<missing>"), row.text);
    }
    EXPECT_TRUE(ClassesRoot::KeyExists(key + "\\Programmable"));
    EXPECT_EQ(InprocServerPath(Pad().clsid).value_or(""), kPath);
    // Pad() sets no threading model, so "Apartment" is what a class gets when it does not choose
    // one.
    EXPECT_EQ(ThreadingModelOf(Pad().clsid).value_or(""), "Apartment");
    EXPECT_EQ(ProgIdOfClass(Pad().clsid).value_or(""), "PadBridge.ScriptInterfaceUSB.1");
}

TEST_F(RegistrationTest, ProgIdResolvesWithoutRegardToCaseAndThroughCurVer) {
    RegisterClassKeys(Pad(), kPath);
    // A version-independent ProgID that only names its current version.
    ClassesRoot::SetText("Pad.Current\\CurVer", "", "padbridge.scriptinterfaceusb.1");
    for (const char* progId : {"PadBridge.ScriptInterfaceUSB.1", "PADBRIDGE.SCRIPTINTERFACEUSB", "pad.current",
                               "{30625AFC-5956-45D8-BE9E-39AB9A37607E}"}) {
        SCOPED_TRACE(progId);
        EXPECT_EQ(ClsidFromProgId(progId), Pad().clsid);
    }
    // The two names point at each other and never reach a CLSID, so the lookup has to give up
    // instead of following CurVer forever.
    ClassesRoot::SetText("Loop.A\\CurVer", "", "Loop.B");
    ClassesRoot::SetText("Loop.B\\CurVer", "", "Loop.A");
    // "PadBridge" is only the start of a registered name. The entry ending in "\\CLSID" names a
    // key that does exist, but it is a key path and not a ProgID, so it is refused too.
    for (const char* progId : {"PadBridge", "Loop.A", "", "PadBridge.ScriptInterfaceUSB.1\\CLSID", "{nonsense}"}) {
        SCOPED_TRACE(progId);
        EXPECT_FALSE(ClsidFromProgId(progId).has_value());
    }
}

TEST_F(RegistrationTest, UnregistrationRemovesTheClassAndItsProgIds) {
    auto info = Pad();
    info.control = true;
    info.miscStatus = 0x20491;
    info.categories = {GuidOf("{7DD95801-9882-11CF-9FA9-00AA006C42C4}")};
    RegisterClassKeys(info, kPath);
    const std::string key = "CLSID\\" + ToString(info.clsid);
    // The status bits are stored as decimal text: 0x20491 is 131072 + 1169 = 132241.
    EXPECT_EQ(ClassesRoot::Text(key + "\\MiscStatus\\1").value_or(""), "132241");
    EXPECT_TRUE(ClassesRoot::KeyExists(key + "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}"));
    EXPECT_TRUE(ClassesRoot::KeyExists(key + "\\Control"));
    // A neighbouring class under the same CLSID parent, there to show that removal stays within
    // the class it was given.
    ClassesRoot::SetText("CLSID\\{00000000-0000-0000-0000-000000000001}", "", "other");
    UnregisterClassKeys(info);
    EXPECT_FALSE(ClassesRoot::KeyExists(key));
    EXPECT_FALSE(ClsidFromProgId("PadBridge.ScriptInterfaceUSB").has_value());
    EXPECT_FALSE(ClsidFromProgId("PadBridge.ScriptInterfaceUSB.1").has_value());
    EXPECT_TRUE(ClassesRoot::KeyExists("CLSID\\{00000000-0000-0000-0000-000000000001}"));
}

} // namespace
} // namespace vx::com
