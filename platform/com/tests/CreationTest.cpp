/*
 * Follows object creation from a ProgID or class identifier down to the instance, against a fresh
 * root and a real test server module. Registration writes the keys, creation reads them to find a
 * factory in the module, and the factory makes the object. Classes can also come from the
 * process's class table or from an activator for local servers, and both routes are covered.
 * Failures are checked on two levels: CreateObject raises a VB error number, while CreateInstance
 * returns the precise HRESULT.
 */
#include "platform/com/Creation.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassTable.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/com/ModuleLoader.h"
#include "platform/com/Registration.h"
#include "platform/files/Versions.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/registry/Registry.h"
#include "platform/vb/VbError.h"

namespace vx::com {
namespace {

using vb::Variant;

// The path as it is registered. The library behind it is libcomtestserver.so in the test module
// folder, so nothing needs to exist at this location.
constexpr const char* kServerPath = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\ComTestServer.dll";
const Guid kShowTender = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1001}");
const Guid kPad = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1002}");
const Guid kPadInterface = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1005}");

// A fresh root whose module folders include the one the test server is built in.
class ServerRootTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        // Without this folder the registered server could not be loaded, because modules are not
        // taken from outside the module folders.
        AddModuleDirectory(VX_TEST_MODULE_DIR);
    }

    // Returns 0 when the action raises nothing, so a comparison with an error number also fails if
    // the error is missing. Exceptions other than VbError pass through.
    static std::int32_t ErrorNumberOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const vb::VbError& e) {
            return e.Number();
        }
        return 0;
    }

    // Reads a count through a newly created probe, so the server must be registered first. The
    // probes themselves do not disturb the Initialized and Terminated counts that the tests
    // compare.
    static std::int32_t Counter(const char* name) {
        return vb::CLng(Get(CreateObject("ComTest.Probe"), name));
    }
};

TEST_F(ServerRootTest, ClassIsCreatableByProgIdOnlyAfterRegistration) {
    EXPECT_EQ(ErrorNumberOf([] { CreateObject("EFT.clsShowTender"); }), 429);
    EXPECT_EQ(ErrorNumberOf([] { CreateObject(kShowTender); }), 429);

    ASSERT_EQ(RegisterServer(kServerPath), S_OK);
    // The counts belong to the module and may already be above zero, so the checks below compare
    // differences with these starting values.
    const std::int32_t initialized = Counter("Initialized");
    const std::int32_t terminated = Counter("Terminated");

    // The ProgID is registered as EFT.clsShowTender. Spelling it in another case shows that the
    // lookup ignores case.
    vb::ObjectRef tender = CreateObject("eft.CLSSHOWTENDER");
    ASSERT_TRUE(tender);
    EXPECT_EQ(vb::CStr(Get(tender, "Caption")), "Tender");
    EXPECT_EQ(Counter("Initialized"), initialized + 1);
    EXPECT_EQ(Counter("Terminated"), terminated);
    // This drops the last reference, so the object ends at once: Terminated rises by one and
    // Initialized stays as it was.
    tender.Reset();
    EXPECT_EQ(Counter("Terminated"), terminated + 1);
    EXPECT_EQ(Counter("Initialized"), initialized + 1);

    // The probe's own registration step created its category.
    const std::string probeCategory = "CLSID\\{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1004}\\Implemented Categories\\"
                                      "{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1006}";
    EXPECT_TRUE(ClassesRoot::KeyExists(probeCategory));
    EXPECT_EQ(ClassesRoot::Text("Component Categories\\{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1006}", "409").value_or(""),
              "Probes");

    // After this the ProgID must fail just as it did before registration.
    ASSERT_EQ(UnregisterServer(kServerPath), S_OK);
    EXPECT_EQ(ErrorNumberOf([] { CreateObject("EFT.clsShowTender"); }), 429);
    EXPECT_FALSE(ClassesRoot::KeyExists(probeCategory));
    // Unregistration removes the class registration only.
    EXPECT_TRUE(ClassesRoot::KeyExists("Component Categories\\{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1006}"));
}

TEST_F(ServerRootTest, PadShapedServerRegistersItselfAndLoadsOnce) {
    ASSERT_EQ(RegisterServer(kServerPath), S_OK);
    const std::string key = "CLSID\\" + ToString(kPad);
    EXPECT_EQ(ClassesRoot::Text(key + "\\InprocServer32").value_or(""), kServerPath);
    EXPECT_EQ(ClassesRoot::Text(key + "\\InprocServer32", "ThreadingModel").value_or(""), "Apartment");
    EXPECT_EQ(ClassesRoot::Text(key + "\\ProgID").value_or(""), "ComTest.ScriptInterfaceUSB.1");
    EXPECT_EQ(ClassesRoot::Text(key + "\\VersionIndependentProgID").value_or(""), "ComTest.ScriptInterfaceUSB");
    EXPECT_EQ(ClassesRoot::Text("ComTest.ScriptInterfaceUSB\\CurVer").value_or(""), "ComTest.ScriptInterfaceUSB.1");
    EXPECT_TRUE(ClassesRoot::KeyExists(key + "\\Programmable"));
    // The keys are HKLM "SOFTWARE\Classes" of the root's registry.
    EXPECT_EQ(files::ApplicationFolderOf(*InprocServerPath(kPad)), "C:\\Program Files\\Zarezuzedu\\Vx Tender");

    // One instance is asked for by its own interface and one by the default, and both come from
    // the same class.
    vb::ObjectRef first = CreateObject(kPad, kPadInterface);
    vb::ObjectRef second = CreateObject(kPad);
    // One load: both instances count in the same module state.
    EXPECT_EQ(vb::CLng(Get(second, "Instance")), vb::CLng(Get(first, "Instance")) + 1);
    // A different folder and letter case still give the same module, so the server is not loaded a
    // second time under another spelling of its path.
    EXPECT_EQ(LoadModule(kServerPath), LoadModule("c:\\other\\folder\\COMTESTSERVER.DLL"));

    Variant result;
    // The last argument is by reference, because the method reports its success there and not as a
    // return value.
    Variant args[] = {Variant(std::int16_t{1}), Variant(38400), Variant::ByRef(result)};
    InvokeByName(first, "OpenPort", vb::InvokeKind::Method, args);
    EXPECT_EQ(result.Kind(), vb::VarKind::Boolean);
    // The raw number is compared because a plain truth test would accept 1 and -1 alike.
    EXPECT_EQ(result.GetBooleanRaw(), 1); // 1, not -1

    Variant data;
    Variant more[] = {Variant("OWNER"), Variant::ByRef(data), Variant::ByRef(result)};
    // The call goes by member number, 10 in decimal, instead of by name. The text comes back in
    // the second argument.
    InvokeById(first, 0xA, vb::InvokeKind::Method, more);
    EXPECT_EQ(vb::CStr(data), "value of OWNER");
    EXPECT_EQ(result.GetBooleanRaw(), 1);

    // By version-independent ProgID, through CurVer.
    EXPECT_TRUE(CreateObject("ComTest.ScriptInterfaceUSB"));

    // The module's own entries.
    const Module* module = LoadModule(kServerPath);
    ASSERT_NE(module, nullptr);
    void* raw = nullptr;
    EXPECT_EQ(module->GetClassObject(kPad, IID_IDispatch, &raw), E_NOINTERFACE);
    // A refused interface must leave the output null, so a caller cannot mistake it for a factory.
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(module->GetClassObject(kPad, IID_IClassFactory, nullptr), E_POINTER);
    ASSERT_EQ(module->GetClassObject(kPad, IID_IUnknown, &raw), S_OK);
    // The raw pointer already carries a reference for the caller. Adopt takes that one over, so it
    // is released once when the variable ends.
    vb::ObjectRef factory = vb::ObjectRef::Adopt(static_cast<vb::Object*>(raw));
    vb::ObjectRef again;
    ASSERT_EQ(GetClassObject(kPad, CLSCTX_INPROC_SERVER, &again), S_OK);
    EXPECT_TRUE(again.Is(factory)); // one factory per class
    // The two instances and the factory are still alive here, so the module must not agree to
    // being unloaded.
    EXPECT_EQ(module->CanUnloadNow(), S_FALSE);
}

TEST_F(ServerRootTest, RegistrationRefusedByTheRegistryFailsWithItsStatus) {
    // Make the class key exist and read-only.
    ClassesRoot::CreateKey("CLSID");
    // The key has to exist before it can be marked read-only, which is why it is created first.
    ASSERT_EQ(registry::SetKeyReadOnly(registry::HKEY_CLASSES_ROOT, "CLSID", true), registry::ERROR_SUCCESS);
    const HRESULT hr = RegisterServer(kServerPath);
    // This is Win32 error 5 carried in an HRESULT: 0x80070000 plus 5.
    EXPECT_EQ(static_cast<std::uint32_t>(hr), 0x80070005u); // access denied
    // The error text has to name the key that refused the write, since the status alone does not
    // say where registration stopped.
    const ErrorInfo info = TakeErrorInfo();
    EXPECT_NE(info.description.find("CLSID"), std::string::npos) << info.description;
    EXPECT_EQ(ErrorNumberOf([] { CreateObject("EFT.clsShowTender"); }), 429);
}

TEST_F(ServerRootTest, ClassFactoryRefusesAggregationAndUnknownInterfaces) {
    ASSERT_EQ(RegisterServer(kServerPath), S_OK);
    vb::ObjectRef factory;
    ASSERT_EQ(GetClassObject(kPad, CLSCTX_INPROC_SERVER, &factory), S_OK);
    // The cast to a reference throws if the object is not a ClassFactory, so a wrong factory type
    // ends the test here.
    auto& classFactory = dynamic_cast<ClassFactory&>(*factory);
    vb::ObjectRef outer = CreateObject("ComTest.Probe");
    vb::ObjectRef made;
    struct Row {
        const char* id;
        vb::Object* outer;
        Guid iid;
        HRESULT hr;
    };
    // The successful rows come first on purpose of the shared output: it still holds an object
    // when the refused rows run, so finding it empty afterwards proves that a failure clears it.
    const Row rows[] = {
        {"dispatch", nullptr, IID_IDispatch, S_OK},
        {"unknown", nullptr, IID_IUnknown, S_OK},
        {"own-interface", nullptr, kPadInterface, S_OK},
        {"other-interface", nullptr, IID_IEnumVARIANT, E_NOINTERFACE},
        {"aggregation", outer.Get(), IID_IUnknown, CLASS_E_NOAGGREGATION},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(classFactory.CreateInstance(row.outer, row.iid, &made), row.hr);
        EXPECT_EQ(static_cast<bool>(made), row.hr == S_OK);
    }
    // The refusal must also come back unchanged through the general creation call, not just from
    // the factory itself.
    EXPECT_EQ(CreateInstance(kPad, outer.Get(), CLSCTX_ALL, IID_IUnknown, &made), CLASS_E_NOAGGREGATION);
    // An existing class without the requested interface gives 430, which sets it apart from the
    // 429 of a class that cannot be created.
    EXPECT_EQ(ErrorNumberOf([] { CreateObject(kPad, IID_IEnumVARIANT); }), 430);
}

TEST_F(ServerRootTest, MissingPiecesOnTheWayAreAll429) {
    ASSERT_EQ(RegisterServer(kServerPath), S_OK);
    // A class the module does not have, a module that is not there, a path
    // that leads out of the module folders.
    ClassRegistration ghost;
    // The keys are complete and lead to the real server, but that module has no class with this
    // identifier.
    ghost.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F10FF}");
    ghost.progId = "ComTest.Ghost";
    RegisterClassKeys(ghost, kServerPath);
    ClassRegistration absent;
    absent.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F10FE}");
    absent.progId = "ComTest.Absent";
    RegisterClassKeys(absent, "C:\\Program Files\\Nowhere\\Absent.dll");
    // A real library at the very path registered, but outside the module
    // folders, is never loaded.
    const auto outside = root() / "drive_c" / "outside";
    std::filesystem::create_directories(outside);
    // The library is copied under both its Windows name and its Linux form, so the refusal cannot
    // be explained by a file name that was not found.
    for (const char* name : {"Outside.dll", "liboutside.so"}) {
        std::filesystem::copy_file(std::filesystem::path(VX_TEST_MODULE_DIR) / "libcomtestserver.so", outside / name);
    }
    ClassRegistration escape;
    escape.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F10FD}");
    escape.progId = "ComTest.Escape";
    RegisterClassKeys(escape, "C:\\outside\\Outside.dll");
    // CurVer redirects to a ProgID that has no keys of its own, so following it ends without a
    // class.
    ClassesRoot::SetText("ComTest.NoClass\\CurVer", "", "ComTest.Nowhere");

    struct Row {
        const char* id;
        const char* progId;
        HRESULT hr;
    };
    const Row rows[] = {
        {"class-not-in-module", "ComTest.Ghost", CLASS_E_CLASSNOTAVAILABLE},
        {"module-missing", "ComTest.Absent", CO_E_DLLNOTFOUND},
        {"path-escape", "ComTest.Escape", CO_E_DLLNOTFOUND},
        {"curver-to-nothing", "ComTest.NoClass", REGDB_E_CLASSNOTREG},
        {"unknown", "ComTest.Unknown", REGDB_E_CLASSNOTREG},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A VB caller sees 429 in each of these cases. The HRESULT below is what tells a missing
        // module from a missing class.
        EXPECT_EQ(ErrorNumberOf([&] { CreateObject(row.progId); }), 429);
        const auto clsid = ClsidFromProgId(row.progId);
        vb::ObjectRef made;
        // The last two rows yield no class identifier, so an unregistered one takes its place and
        // gives REGDB_E_CLASSNOTREG.
        EXPECT_EQ(CreateInstance(clsid.value_or(GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F10FC}")), nullptr,
                                 CLSCTX_ALL, IID_IDispatch, &made),
                  row.hr);
    }
}

// A class of the program itself, registered in the process's class table.
class Failing : public Dispatchable<Failing> {
public:
    // The constructor fails, which gives the tests an error raised in the middle of creation.
    Failing() { vb::Raise(5, "S", "D"); }
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<Failing>("Failing").Build();
        return table;
    }
};

// A minimal class with a fixed Name. The tests describe it under several identifiers, and reading
// "plain" proves that creation reached it.
class Plain : public Dispatchable<Plain> {
public:
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Plain>("Plain").Get("Name", {}, [](Plain&, auto) { return Variant("plain"); }).Build();
        return table;
    }
};

TEST_F(ServerRootTest, ProcessClassTableServesClassesOfTheProgram) {
    ClassRegistration plain;
    plain.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F2001}");
    plain.progId = "ComTest.Plain";
    ClassRegistration failing;
    failing.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F2002}");
    failing.progId = "ComTest.Failing";
    // Registering in the table makes the class reachable by identifier but writes no registry
    // keys. The cookie is needed to revoke it.
    const std::uint32_t plainCookie = ClassTable::Register(DescribeClass<Plain>(plain));
    const std::uint32_t failingCookie = ClassTable::Register(DescribeClass<Failing>(failing));

    // By class identifier at once; by ProgID once its keys exist.
    EXPECT_EQ(vb::CStr(Get(CreateObject(plain.clsid), "Name")), "plain");
    EXPECT_EQ(ErrorNumberOf([] { CreateObject("ComTest.Plain"); }), 429);
    // No such library exists. Creation succeeds because the class table supplies the class, and
    // the keys merely translate the ProgID.
    RegisterClassKeys(plain, "C:\\Program Files\\Vx Test\\Plain.dll");
    EXPECT_EQ(vb::CStr(Get(CreateObject("ComTest.Plain"), "Name")), "plain");

    // The error of a class's initialise reaches the creator unchanged.
    try {
        CreateObject(failing.clsid);
        ADD_FAILURE() << "creation did not fail";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 5);
        EXPECT_EQ(e.Source(), "S");
        EXPECT_EQ(e.Description(), "D");
    }

    EXPECT_EQ(ClassTable::Revoke(plainCookie), S_OK);
    EXPECT_EQ(ClassTable::Revoke(failingCookie), S_OK);
    // A cookie is spent after its first use, so revoking it again is an error.
    EXPECT_EQ(ClassTable::Revoke(plainCookie), E_INVALIDARG);
    // Revoked: the registered module path leads nowhere.
    EXPECT_EQ(ErrorNumberOf([] { CreateObject("ComTest.Plain"); }), 429);
}

TEST_F(ServerRootTest, ScopedFakeOfAnOutsideComponentIsCreatableByProgId) {
    ClassRegistration fake;
    fake.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F2003}");
    fake.progId = "ZeRIDEvedaveDoviz.clsCreditCardExternal";
    {
        // The scope installs both the class and its registry keys. When it ends, the ProgID fails
        // again and the class key is gone.
        ScopedClass scope(DescribeClass<Plain>(fake), "C:\\Program Files\\Outside\\External.dll");
        EXPECT_EQ(vb::CStr(Get(CreateObject("zeridevedavedoviz.clscreditcardexternal"), "Name")), "plain");
    }
    EXPECT_EQ(ErrorNumberOf([] { CreateObject("ZeRIDEvedaveDoviz.clsCreditCardExternal"); }), 429);
    EXPECT_FALSE(ClassesRoot::KeyExists("CLSID\\" + ToString(fake.clsid)));
}

TEST_F(ServerRootTest, ScopedStandInOverARegisteredClassGivesTheProgIdBackAtItsEnd) {
    ClassRegistration real;
    real.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F2004}");
    real.progId = "ComTest.Screen";
    // The copy keeps the ProgID and changes the class identifier, so both registrations compete
    // for the same name.
    ClassRegistration standIn = real;
    standIn.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F2005}");
    ScopedClass installed(DescribeClass<Plain>(real), "C:\\Program Files\\Own\\Own.dll");
    {
        // The inner scope takes over the ProgID while it lives. Being in a nested block, it ends
        // before the outer one, which lets it hand the name back to the earlier class.
        ScopedClass scope(DescribeClass<Plain>(standIn), "C:\\Program Files\\Own\\Own.dll");
        EXPECT_EQ(ClsidFromProgId("ComTest.Screen"), standIn.clsid);
    }
    EXPECT_EQ(ClsidFromProgId("ComTest.Screen"), real.clsid);
    // Creation must work again as well, which shows that the outer class's own registration was
    // not damaged.
    EXPECT_EQ(vb::CStr(Get(CreateObject("ComTest.Screen"), "Name")), "plain");
    EXPECT_FALSE(ClassesRoot::KeyExists("CLSID\\" + ToString(standIn.clsid)));
}

TEST_F(ServerRootTest, LocalServerActivatorIsAskedLastOnly) {
    ClassRegistration local;
    local.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F3001}");
    int asked = 0;
    // The activator refers to locals of this test, so it has to be removed before they go out of
    // scope; the empty one set at the end does that.
    SetLocalServerActivator([&](const Guid& clsid, vb::ObjectRef* factory) {
        ++asked;
        // Declining other identifiers keeps the activator from answering for classes it does not
        // serve.
        if (clsid != local.clsid) return REGDB_E_CLASSNOTREG;
        *factory = vb::ObjectRef(new StandardClassFactory(DescribeClass<Plain>(local)));
        return S_OK;
    });
    EXPECT_EQ(vb::CStr(Get(CreateObject(local.clsid), "Name")), "plain");
    EXPECT_EQ(asked, 1);
    vb::ObjectRef made;
    // A request limited to in-process servers must not reach the activator, so the count stays at
    // 1.
    EXPECT_EQ(CreateInstance(local.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &made), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(asked, 1);
    SetLocalServerActivator({});
    EXPECT_EQ(ErrorNumberOf([&] { CreateObject(local.clsid); }), 429);
}

} // namespace
} // namespace vx::com
