// clsRegistryTest.cpp - the settings members of "EFT.clsRegistry" through
// late binding, as the rest of the add-in and the console call them.
#include "eft/shared/clsRegistry.h"

#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Window.h"
#include "platform/registry/RegistryValues.h"

#include <functional>

namespace vx::eft {
namespace {

using registry::HKEY_LOCAL_MACHINE;
using vb::Variant;

const std::string kKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

// The helpers wrap the late-bound calls in plain C++ types. They return the member's status, where
// 0 is success and other values are Win32 error codes, and copy by-reference answers back to the
// caller's variable.
class clsRegistryTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        reg = com::CreateObject("EFT.clsRegistry");
        // Besides supplying a value to read, this makes sure that kKey exists, which
        // SetValueAndData needs because it does not create keys.
        ASSERT_EQ(registry::WriteText(HKEY_LOCAL_MACHINE, kKey, "PrepareLog", "1"), 0);
    }
    void TearDown() override {
        reg.Reset();
        EftTest::TearDown();
    }

    // data works both ways: what it holds on entry is the caller's default, and it keeps that when
    // nothing is read.
    std::int32_t GetData(std::int32_t root, const std::string& key, const std::string& value, std::string& data) {
        Variant v(data);
        const std::int32_t status = vb::CLng(com::Call(reg, "GetData", root, key, value, Variant::ByRef(v)));
        // It is copied back whatever the status, so a default overwritten on failure would show up
        // in the test.
        data = vb::CStr(v);
        return status;
    }
    std::int32_t Set(std::int32_t root, const std::string& key, const std::string& value, const std::string& data) {
        return vb::CLng(com::Call(reg, "SetValueAndData", root, key, value, data));
    }
    // The key is fixed to kKey here. answer is passed in as well as out, so a test can choose a
    // start value that reveals whether CompareData wrote to it.
    std::int32_t Compare(std::int32_t root, const std::string& value, const std::string& data, bool& answer) {
        Variant v(answer);
        const std::int32_t status = vb::CLng(com::Call(reg, "CompareData", root, kKey, value, data, Variant::ByRef(v)));
        answer = vb::CBool(v);
        return status;
    }
    // Writes raw bytes as REG_SZ, with or without a final NUL.
    static void WriteRaw(const std::string& name, const std::string& bytes) {
        registry::HKEY key = 0;
        // ASSERT_EQ returns from this helper alone, not from the test that called it, and it
        // compiles only in a function returning void.
        ASSERT_EQ(registry::RegCreateKey(HKEY_LOCAL_MACHINE, kKey.c_str(), &key), 0);
        // The size is the exact byte count with no terminator added, which is how a REG_SZ without
        // a final NUL gets stored.
        registry::RegSetValueEx(key, name.c_str(), 0, registry::REG_SZ,
                                reinterpret_cast<const registry::BYTE*>(bytes.data()),
                                static_cast<registry::DWORD>(bytes.size()));
        registry::RegCloseKey(key);
    }
    // Returns the raw bytes, including a final NUL that GetData would drop. The marker text keeps
    // a missing value apart from one stored with length 0.
    static std::string StoredBytes(const std::string& name) {
        for (const auto& v : registry::KeyValues(HKEY_LOCAL_MACHINE, kKey)) {
            if (v.name == name) return v.bytes;
        }
        return "<missing>";
    }

    vb::ObjectRef reg;
};

TEST_F(clsRegistryTest, GetDataReadsTextAndKeepsTheCallersDefaultOnFailure) {
    struct Row {
        const char* id;
        std::string key;
        std::string value;
        std::int32_t status;
        std::string data;   // what the caller's "default" becomes
    };
    // The explicit length 4 keeps the NUL in the string; without it the constructor would stop
    // after "abc".
    WriteRaw("WithNul", std::string("abc\0", 4));
    WriteRaw("WithoutNul", "abc");
    // 1500 characters are more than GetData's buffer holds, so the read ends with 234, the Win32
    // code for more data being available.
    WriteRaw("Long", std::string(1500, 'x'));
    WriteRaw("InnerNul", std::string("ab\0cd\0", 6));
    // One NUL is taken off the end and no more: the six bytes of InnerNul come back as five, with
    // the inner NUL kept. An empty value name gives status 0 although nothing was read, so 0 alone
    // does not mean that data was replaced.
    const std::vector<Row> rows = {
        {"present", kKey, "PrepareLog", 0, "1"},
        {"missing-value", kKey, "NoSuchValue", 2, "default"},
        {"missing-key", kKey + "\\Nowhere", "PrepareLog", 2, "default"},
        {"empty-name-not-read", kKey, "", 0, "default"},
        {"final-nul-dropped", kKey, "WithNul", 0, "abc"},
        {"no-nul-kept-whole", kKey, "WithoutNul", 0, "abc"},
        {"inner-nul-kept", kKey, "InnerNul", 0, std::string("ab\0cd", 5)},
        {"too-long-for-buffer", kKey, "Long", 234, "default"},
        {"name-ignores-case", kKey, "preparelog", 0, "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::string data = "default";
        // Root 2 stands for HKEY_LOCAL_MACHINE. The tests below show 0 as HKEY_CLASSES_ROOT, 1 as
        // HKEY_CURRENT_USER and 3 as HKEY_CURRENT_CONFIG.
        EXPECT_EQ(GetData(2, row.key, row.value, data), row.status);
        EXPECT_EQ(data, row.data);
    }
}

TEST_F(clsRegistryTest, SetValueAndDataWritesRegSzUnderExistingKeysOnly) {
    EXPECT_EQ(Set(2, kKey, "IPAddress", "127.0.0.1"), 0);
    // Nine characters and the terminating NUL make ten stored bytes.
    EXPECT_EQ(StoredBytes("IPAddress"), std::string("127.0.0.1\0", 10));
    EXPECT_EQ(Set(2, kKey, "Empty", ""), 0);
    EXPECT_EQ(StoredBytes("Empty"), "") << "an empty text is stored with length 0";
    std::string data = "default";
    // A stored empty text does replace the default, while a missing value leaves it alone.
    EXPECT_EQ(GetData(2, kKey, "Empty", data), 0);
    EXPECT_EQ(data, "");

    // Status 2 means not found. A caller has to make the key with CreateNewKey before writing into
    // it.
    EXPECT_EQ(Set(2, kKey + "\\Missing", "IPAddress", "x"), 2);
    EXPECT_FALSE(registry::KeyExists(HKEY_LOCAL_MACHINE, kKey + "\\Missing"));
}

TEST_F(clsRegistryTest, CompareDataIsExactAndFalseForMissingValues) {
    ASSERT_EQ(Set(2, kKey, "Empty", ""), 0);
    struct Row {
        const char* id;
        std::string value;
        std::string data;
        std::int32_t status;
        bool answer;
    };
    // A missing value must not pass for an empty one: compared with "", Empty answers true and
    // Missing answers false with status 2.
    const std::vector<Row> rows = {
        {"empty-equals-empty", "Empty", "", 0, true},
        {"missing-is-false", "Missing", "", 2, false},
        {"equal", "PrepareLog", "1", 0, true},
        {"different", "PrepareLog", "2", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Starting from the opposite of the expected answer shows that CompareData writes its
        // result each time, even when the value is missing. GetData, by contrast, leaves its
        // argument alone then.
        bool answer = !row.answer;
        EXPECT_EQ(Compare(2, row.value, row.data, answer), row.status);
        EXPECT_EQ(answer, row.answer);
    }
    ASSERT_EQ(Set(2, kKey, "Mode", "ZIVA"), 0);
    bool answer = true;
    Compare(2, "Mode", "ziva", answer);
    EXPECT_FALSE(answer) << "the comparison is case-sensitive";
}

TEST_F(clsRegistryTest, RootKeyNumbersChooseTheHive) {
    // 3 is HKEY_CURRENT_CONFIG.
    EXPECT_EQ(vb::CLng(com::Call(reg, "CreateNewKey", 3, "System\\Vx", Variant())), 0);
    EXPECT_TRUE(registry::KeyExists(registry::HKEY_CURRENT_CONFIG, "System\\Vx"));
    // HKEY_USERS is checked because its Win32 handle, 0x80000003, ends in 3 and so is the easy one
    // to confuse with root number 3.
    EXPECT_FALSE(registry::KeyExists(registry::HKEY_USERS, "System\\Vx"));
    EXPECT_EQ(Set(3, "System\\Vx", "Mode", "3"), 0);
    std::string data;
    EXPECT_EQ(GetData(3, "System\\Vx", "Mode", data), 0);
    EXPECT_EQ(data, "3");

    // The value is written straight into the hive and read through the object, so root 1 has to
    // lead to this same place.
    ASSERT_EQ(registry::WriteText(registry::HKEY_CURRENT_USER, "Software\\Vx", "Who", "user"), 0);
    EXPECT_EQ(GetData(1, "Software\\Vx", "Who", data), 0);
    EXPECT_EQ(data, "user");
    // The empty name writes the key's default value, which is enough to create the key for the
    // check through root 0.
    ASSERT_EQ(registry::WriteText(registry::HKEY_CLASSES_ROOT, "Vx.Test", "", "class"), 0);
    Variant exists(false);
    EXPECT_EQ(vb::CLng(com::Call(reg, "CheckIfKeyExists", 0, "Vx.Test", Variant::ByRef(exists))), 0);
    EXPECT_TRUE(vb::CBool(exists));
}

TEST_F(clsRegistryTest, RootKeyFourFailsEveryCall) {
    struct Row {
        const char* id;
        // The calls are stored as functions, so each one runs inside the loop under its own trace
        // and not while the table is being built.
        std::function<Variant()> call;
    };
    // The rows share flag and text by reference. Both are checked after every call, so a failing
    // member that still wrote an answer would be caught at its own row.
    Variant flag(false);
    Variant text("default");
    const Variant none;
    const std::vector<Row> rows = {
        {"GetData", [&] { return com::Call(reg, "GetData", 4, kKey, "PrepareLog", Variant::ByRef(text)); }},
        {"SetValueAndData", [&] { return com::Call(reg, "SetValueAndData", 4, kKey, "X", "1"); }},
        {"CompareData", [&] { return com::Call(reg, "CompareData", 4, kKey, "PrepareLog", "1", Variant::ByRef(flag)); }},
        {"CheckIfKeyExists", [&] { return com::Call(reg, "CheckIfKeyExists", 4, kKey, Variant::ByRef(flag)); }},
        {"CheckIfValueExists",
         [&] { return com::Call(reg, "CheckIfValueExists", 4, kKey, "PrepareLog", Variant::ByRef(flag)); }},
        {"CreateNewKey", [&] { return com::Call(reg, "CreateNewKey", 4, "SOFTWARE\\New", none); }},
        {"DeleteExistingKey", [&] { return com::Call(reg, "DeleteExistingKey", 4, kKey); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The rule is just a status other than 0; no particular error code is required.
        EXPECT_NE(vb::CLng(row.call()), 0);
        EXPECT_FALSE(vb::CBool(flag));
        EXPECT_EQ(vb::CStr(text), "default");
    }
    // Had 4 been treated as HKEY_LOCAL_MACHINE, the key from CreateNewKey or the value X would now
    // be there.
    EXPECT_FALSE(registry::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\New"));
    EXPECT_EQ(StoredBytes("X"), "<missing>");
}

TEST_F(clsRegistryTest, KeyAndValueMaintenance) {
    Variant answer(false);
    EXPECT_EQ(vb::CLng(com::Call(reg, "CheckIfKeyExists", 2, kKey, Variant::ByRef(answer))), 0);
    EXPECT_TRUE(vb::CBool(answer));
    answer = Variant(false);
    EXPECT_EQ(vb::CLng(com::Call(reg, "CheckIfKeyExists", 2, kKey + "\\No", Variant::ByRef(answer))), 2);
    EXPECT_FALSE(vb::CBool(answer));

    // GetData answers 234 for a value this long, but CheckIfValueExists has to count it as present
    // with status 0.
    WriteRaw("Long", std::string(1500, 'x'));
    struct Row {
        const char* id;
        std::string value;
        std::int32_t status;
        bool answer;
    };
    // With an empty name the status is 0 and the answer false, so callers have to look at the
    // answer and not just at the status.
    for (const Row& row : std::vector<Row>{{"present", "PrepareLog", 0, true},
                                           {"longer-than-the-buffer", "Long", 0, true},
                                           {"missing", "Missing", 2, false},
                                           {"empty-name-not-asked", "", 0, false}}) {
        SCOPED_TRACE(row.id);
        answer = Variant(false);
        EXPECT_EQ(vb::CLng(com::Call(reg, "CheckIfValueExists", 2, kKey, row.value, Variant::ByRef(answer))),
                  row.status);
        EXPECT_EQ(vb::CBool(answer), row.answer);
    }

    EXPECT_EQ(vb::CLng(com::Call(reg, "DeleteExistingValue", 2, kKey, "PrepareLog")), 0);
    EXPECT_EQ(StoredBytes("PrepareLog"), "<missing>");
    EXPECT_EQ(vb::CLng(com::Call(reg, "DeleteExistingValue", 2, kKey, "PrepareLog")), 0) << "missing: still 0";
    // Even a missing key gives 0 here, so the result does not tell whether a value was removed.
    // DeleteExistingKey does report a missing key, with 2.
    EXPECT_EQ(vb::CLng(com::Call(reg, "DeleteExistingValue", 2, kKey + "\\No", "X")), 0);

    // Writing this far down creates Child on the way, which gives it the subkey that the next call
    // runs into.
    ASSERT_EQ(registry::WriteText(HKEY_LOCAL_MACHINE, kKey + "\\Child\\Grandchild", "X", "1"), 0);
    // 5 is the Win32 code for access denied. Subkeys have to be deleted first, from the bottom up.
    EXPECT_EQ(vb::CLng(com::Call(reg, "DeleteExistingKey", 2, kKey + "\\Child")), 5) << "it has a subkey";
    // Grandchild still holds the value X. Values do not stand in the way of a deletion, subkeys
    // do.
    EXPECT_EQ(vb::CLng(com::Call(reg, "DeleteExistingKey", 2, kKey + "\\Child\\Grandchild")), 0);
    EXPECT_FALSE(registry::KeyExists(HKEY_LOCAL_MACHINE, kKey + "\\Child\\Grandchild"));
    EXPECT_EQ(vb::CLng(com::Call(reg, "DeleteExistingKey", 2, kKey + "\\Child\\Grandchild")), 2);
}

TEST_F(clsRegistryTest, CreateNewKeyWritesPairsFromTwoRowsOn) {
    auto pairs = [](std::vector<std::pair<Variant, Variant>> rows) {
        // Bounds are inclusive: four pairs give rows 0 to 3 and columns 0 to 1, with the name in
        // column 0 and the data in column 1.
        vb::VbArray a({{0, static_cast<std::int32_t>(rows.size()) - 1}, {0, 1}});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            a.At(static_cast<std::int32_t>(i), 0) = rows[i].first;
            a.At(static_cast<std::int32_t>(i), 1) = rows[i].second;
        }
        return Variant(std::move(a));
    };
    const std::string key = kKey + "\\Devices";
    // Null and Empty part ways here: a pair with Null data is left out, while Empty is written as
    // an empty text. The number 9600 is stored as the text "9600".
    EXPECT_EQ(vb::CLng(com::Call(reg, "CreateNewKey", 2, key,
                                 pairs({{Variant("Port"), Variant("COM1")},
                                        {Variant("Skipped"), Variant::Null()},
                                        {Variant("Blank"), Variant()},
                                        {Variant("Baud"), Variant(9600)}}))),
              0);
    EXPECT_EQ(registry::ReadText(HKEY_LOCAL_MACHINE, key, "Port"), "COM1");
    EXPECT_EQ(registry::ReadText(HKEY_LOCAL_MACHINE, key, "Skipped"), std::nullopt);
    EXPECT_EQ(registry::ReadText(HKEY_LOCAL_MACHINE, key, "Blank"), "");
    EXPECT_EQ(registry::ReadText(HKEY_LOCAL_MACHINE, key, "Baud"), "9600");

    const std::string single = kKey + "\\Single";
    // The key is created and the status is 0 although the pair is ignored, so a single value has
    // to be written with SetValueAndData.
    EXPECT_EQ(vb::CLng(com::Call(reg, "CreateNewKey", 2, single, pairs({{Variant("Port"), Variant("COM2")}}))), 0);
    EXPECT_TRUE(registry::KeyExists(HKEY_LOCAL_MACHINE, single));
    EXPECT_EQ(registry::ReadText(HKEY_LOCAL_MACHINE, single, "Port"), std::nullopt) << "a one-row array writes nothing";

    EXPECT_EQ(vb::CLng(com::Call(reg, "CreateNewKey", 2, key, Variant())), 0) << "an existing key opens";
    // Opening an existing key without an array keeps the values already in it.
    EXPECT_EQ(registry::ReadText(HKEY_LOCAL_MACHINE, key, "Port"), "COM1");
}

TEST_F(clsRegistryTest, ARunTimeErrorShowsItsDescriptionInAPlainBox) {
    Script({forms::step::Answer(forms::vbOK, "Overflow")});
    std::string data = "default";
    // A VB Integer ends at 32767, so 70000 overflows before anything is read. The error goes to
    // the box and the call still returns 0, which is why the untouched default has to be checked
    // as well.
    EXPECT_EQ(GetData(70000, kKey, "PrepareLog", data), 0) << "the root key does not fit 16 bits";
    EXPECT_EQ(data, "default");
    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, forms::vbOKOnly);
    EXPECT_EQ(boxes[0].title, forms::App::Title());
}

TEST_F(clsRegistryTest, WindowHelpersFindAndReparentTheFormsLayersWindows) {
    const forms::Hwnd host = forms::CreateCoreWindow("HostFrame", "Vx POS", 0, [](const forms::Msg&) { return 0; });
    const forms::Hwnd mine = forms::CreateCoreWindow("VxForm", "Card", 0, [](const forms::Msg&) { return 0; });
    Variant found(0);
    EXPECT_EQ(vb::CLng(com::Call(reg, "FindExeHandle", "HostFrame", "Vx POS", Variant::ByRef(found))), 0);
    EXPECT_EQ(static_cast<forms::Hwnd>(vb::CLng(found)), host);
    // 77 is an arbitrary marker. When no window matches, the status is still 0 and the argument
    // keeps its old value, so a caller has to set it to 0 beforehand and test it afterwards.
    Variant untouched(77);
    EXPECT_EQ(vb::CLng(com::Call(reg, "FindExeHandle", "NoClass", "Nothing", Variant::ByRef(untouched))), 0);
    EXPECT_EQ(vb::CLng(untouched), 77);

    Variant me(static_cast<std::int32_t>(mine));
    // The window to move comes first and its new parent second; found still holds the host's
    // handle from the search above.
    EXPECT_EQ(vb::CLng(com::Call(reg, "SetMyParent", Variant::ByRef(me), Variant::ByRef(found))), 0);
    const auto calls = forms::WindowCalls();
    // This stops the test before back() would be called on an empty list.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().call, "SetParent");
    EXPECT_EQ(calls.back().hwnd, mine);
    EXPECT_EQ(calls.back().other, host);
    forms::DestroyCoreWindow(mine);
    forms::DestroyCoreWindow(host);
}

} // namespace
} // namespace vx::eft
