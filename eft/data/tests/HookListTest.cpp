// HookListTest.cpp - the hook-list writers of "EFT.clsRegistry" over a host
// list whose entries the fixture provides, as the host does.
#include "eft/shared/clsRegistry.h"

#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/registry/RegistryValues.h"

#include <map>
#include <optional>

namespace vx::eft {
namespace {

using registry::HKEY_LOCAL_MACHINE;
using vb::Variant;

// Checks how the late-bound registry object fills, frees and searches a list of hook entries kept
// in the registry. The fixture rebuilds a list of five entries, and the tests call the object by
// method name and read the values back. Count decides which entries are in use, so many tests set
// it first. Where nothing may be written, a snapshot of the values before the call is compared
// with one taken after it.
const std::string kHostKey = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
const std::string kHooks = kHostKey + "\\Hooks";

// The five values of a hook entry as the console passes them.
Variant Pairs(const std::string& objectName, const std::string& description = {}, const std::string& parameter = {},
              const std::string& hookType = {}, const std::string& caption = {}) {
    // Rows 0 to 4 and columns 0 to 1: the value's name in column 0 and its data in column 1.
    vb::VbArray rows({{0, 4}, {0, 1}});
    const char* names[] = {"ObjectName", "Description", "Parameter", "HookType", "Caption"};
    const std::string data[] = {objectName, description, parameter, hookType, caption};
    for (int row = 0; row < 5; ++row) {
        rows.At(row, 0) = Variant(names[row]);
        rows.At(row, 1) = Variant(data[row]);
    }
    return Variant(std::move(rows));
}

// The host's list: five provided entries "000" to "004"; the first three in
// use ("EFT.clsStartPOS", "EFT.clsPostTender", "Host.Other"), Count "3".
class HookListTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        reg = com::CreateObject("EFT.clsRegistry");
        BuildList();
    }
    // The object is released while the base fixture is still set up.
    void TearDown() override {
        reg.Reset();
        EftTest::TearDown();
    }

    // Deletes the old tree first, so a test can call this again midway to get back the starting
    // list.
    static void BuildList() {
        registry::DeleteKeyTree(HKEY_LOCAL_MACHINE, kHooks);
        const char* inUse[] = {"EFT.clsStartPOS", "EFT.clsPostTender", "Host.Other"};
        for (int i = 0; i < 5; ++i) {
            const std::string entry = kHooks + "\\00" + std::to_string(i);
            if (i < 3) {
                Write(entry, "ObjectName", inUse[i]);
                Write(entry, "Description", std::string("Hook ") + inUse[i]);
                Write(entry, "Parameter", "");
                Write(entry, "HookType", std::to_string(i + 1));
                Write(entry, "Caption", "");
            } else {
                // Entries 003 and 004 exist as bare keys without values, so reading their
                // ObjectName gives nullopt and not an empty text.
                registry::HKEY key = 0;
                ASSERT_EQ(registry::RegCreateKey(HKEY_LOCAL_MACHINE, entry.c_str(), &key), 0);
                registry::RegCloseKey(key);
            }
        }
        Count("3");
    }

    static void Write(const std::string& key, const std::string& name, const std::string& text) {
        ASSERT_EQ(registry::WriteText(HKEY_LOCAL_MACHINE, key, name, text), 0);
    }
    // Nullopt removes the value, while an empty text stores an empty one; the writers treat these
    // two states differently.
    static void Count(const std::optional<std::string>& count) {
        if (count) Write(kHooks, "Count", *count);
        else registry::DeleteValue(HKEY_LOCAL_MACHINE, kHooks, "Count");
    }
    // An empty entry name reads from the list key itself, which is where Count lives.
    static std::optional<std::string> Value(const std::string& entry, const std::string& name) {
        return registry::ReadText(HKEY_LOCAL_MACHINE, kHooks + (entry.empty() ? "" : "\\" + entry), name);
    }
    // Every value of the list key and its entries, to show that nothing changed.
    static std::map<std::string, std::string> Snapshot() {
        // Only values are recorded, under path and name, so the bare entries add nothing until
        // something is written into them.
        std::map<std::string, std::string> all;
        auto add = [&](const std::string& path) {
            for (const auto& v : registry::KeyValues(HKEY_LOCAL_MACHINE, path)) all[path + "|" + v.name] = v.bytes;
        };
        add(kHooks);
        for (const std::string& entry : registry::SubkeyNames(HKEY_LOCAL_MACHINE, kHooks)) add(kHooks + "\\" + entry);
        return all;
    }

    // The key can be replaced so that a test can spell it in another case. The result is the
    // method's status code, 0 on success.
    std::int32_t SetHook(const Variant& pairs, const std::string& key = kHooks) {
        return vb::CLng(com::Call(reg, "SetHookKey", 2, key, pairs, "Count"));
    }
    // Pairs with an empty object name still carries all five value names, each with empty data,
    // matching the state a freed entry ends in.
    std::int32_t ResetHook(const std::string& objectName) {
        return vb::CLng(com::Call(reg, "ReSetHookKey", 2, kHooks, Pairs(""), "Count", objectName));
    }

    vb::ObjectRef reg;
};

// Freeing an entry empties its five values but neither moves the later entries up nor lowers
// Count. The next new hook therefore goes into 000 and not into the unused 003.
TEST_F(HookListTest, ResetFreesTheEntryAndSetFillsItAgain) {
    EXPECT_EQ(ResetHook("EFT.clsStartPOS"), 0);
    for (const char* name : {"ObjectName", "Description", "Parameter", "HookType", "Caption"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Value("000", name), "");
    }
    EXPECT_EQ(Value("", "Count"), "3");
    EXPECT_EQ(Value("001", "ObjectName"), "EFT.clsPostTender");

    EXPECT_EQ(SetHook(Pairs("EFT.clsShowTender", "Tender hook", "", "2", "Card")), 0);
    EXPECT_EQ(Value("000", "ObjectName"), "EFT.clsShowTender");
    EXPECT_EQ(Value("000", "Description"), "Tender hook");
    EXPECT_EQ(Value("000", "HookType"), "2");
    EXPECT_EQ(Value("000", "Caption"), "Card");
    EXPECT_EQ(Value("", "Count"), "3") << "a reused entry leaves the count";
    EXPECT_EQ(Value("003", "ObjectName"), std::nullopt);
}

// Entries 000 to 002 all hold names, so the new hook goes to 003, the first one beyond Count, and
// Count rises from 3 to 4.
TEST_F(HookListTest, SetTakesTheNextProvidedEntryAndRaisesTheCount) {
    EXPECT_EQ(SetHook(Pairs("EFT.clsShowTender", "Tender hook")), 0);
    EXPECT_EQ(Value("003", "ObjectName"), "EFT.clsShowTender");
    EXPECT_EQ(Value("003", "Description"), "Tender hook");
    EXPECT_EQ(Value("", "Count"), "4");
}

TEST_F(HookListTest, SetOfAListedNameChangesNothing) {
    const auto before = Snapshot();
    // The different description would show up in the snapshot if the listed entry were written
    // again.
    EXPECT_EQ(SetHook(Pairs("EFT.clsPostTender", "again")), 0);
    EXPECT_EQ(Snapshot(), before);
}

// Writes through the lower-case key and reads back through the usual spelling, so both must reach
// the same list.
TEST_F(HookListTest, ListKeyNamesIgnoreCase) {
    const std::string lower = kHostKey + "\\hooks";
    EXPECT_EQ(SetHook(Pairs("EFT.clsShowTender"), lower), 0);
    EXPECT_EQ(Value("003", "ObjectName"), "EFT.clsShowTender");
    EXPECT_EQ(Value("", "Count"), "4");
}

// With Count at 5 and a name in all five entries there is neither a freed entry nor a provided one
// left, and the call must report that instead of adding a sixth.
TEST_F(HookListTest, SetWithEveryProvidedEntryInUseWritesNothing) {
    Write(kHooks + "\\003", "ObjectName", "Host.Fourth");
    Write(kHooks + "\\004", "ObjectName", "Host.Fifth");
    Count("5");
    const auto before = Snapshot();
    EXPECT_EQ(SetHook(Pairs("EFT.clsShowTender", "Tender hook")), registry::ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(Snapshot(), before) << "neither the list key nor Count may change";
}

TEST_F(HookListTest, CountStatesDecideTheOutcome) {
    struct Row {
        const char* id;
        std::optional<std::string> count;
        std::int32_t reset;   // ReSetHookKey of a listed name
        std::int32_t set;     // SetHookKey of a new name
        bool setWrites;
    };
    const std::vector<Row> rows = {
        {"missing", std::nullopt, 2, 2, false},
        {"empty", "", 0, 0, true},       // count 0: the first provided entry is taken
        {"not-a-number", "abc", 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Count(row.count);
        // Taken after Count is changed, so the comparisons below see only what the two calls
        // write.
        const auto before = Snapshot();
        EXPECT_EQ(ResetHook("EFT.clsStartPOS"), row.reset);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(SetHook(Pairs("EFT.clsShowTender")), row.set);
        EXPECT_EQ(Snapshot() != before, row.setWrites);
        if (row.setWrites) {
            // With a count of 0 even the names already stored are not in use, so 000 is
            // overwritten although it held EFT.clsStartPOS, and Count becomes 1.
            EXPECT_EQ(Value("000", "ObjectName"), "EFT.clsShowTender");
            EXPECT_EQ(Value("", "Count"), "1");
        }
        // The set call may have written, so each row starts again from the full list.
        BuildList();
    }
}

TEST_F(HookListTest, ResetOfAnUnlistedNameWritesNothing) {
    Write(kHooks + "\\003", "ObjectName", "EFT.clsShowTender");   // beyond Count: not in use
    const auto before = Snapshot();
    // Count is 3, so the search covers 000 to 002 and misses the name in 003; finding nothing
    // still answers 0.
    EXPECT_EQ(ResetHook("EFT.clsShowTender"), 0);
    EXPECT_EQ(Snapshot(), before);
}

// The answer comes back through the by-reference argument and the status is 0 either way. An
// unlisted name leaves the flag as the caller passed it, so a flag that starts True stays True.
// Object names are compared with their case, unlike the key names.
TEST_F(HookListTest, DuplicateCheckOnlyEverSetsTheFlag) {
    struct Row {
        const char* id;
        std::string objectName;
        bool initial;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"listed", "EFT.clsPostTender", false, true},
        {"listed-last", "Host.Other", false, true},
        {"unlisted", "EFT.clsShowTender", false, false},
        {"unlisted-keeps-caller-true", "EFT.clsShowTender", true, true},
        {"case-matters", "eft.clspostTender", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Variant duplicate(row.initial);
        EXPECT_EQ(vb::CLng(com::Call(reg, "CheckDuplicateHook", 2, kHooks, Pairs(row.objectName), "Count",
                                     Variant::ByRef(duplicate))),
                  0);
        EXPECT_EQ(vb::CBool(duplicate), row.expected);
    }
}

} // namespace
} // namespace vx::eft
