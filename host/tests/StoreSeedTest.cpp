// StoreSeedTest.cpp - seeding a root that already holds a store: what is
// there stays, and a store of the other schema is refused untouched.
#include <gtest/gtest.h>

#include "host/HostRegistry.h"
#include "host/StoreSeed.h"
#include "host/tests/HostStoreTest.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/VbError.h"

namespace vx::host {
namespace {

using testing::HostStoreTest;

// A host value a user changed after the first seeding: key, name and the
// user's text.
struct Changed {
    std::string key;
    const char* name;
    const char* text;
};

std::vector<Changed> UserChanges() {
    const std::string dozez = DozezRoot;
    const std::string root = HostRoot(Product::Dozez);
    return {
        {dozez + "\\POSUser\\Register", "Number", "3"},
        {dozez + "\\POSUser\\EDC", "DataPath", "D:\\Till\\Data\\"},
        {root + "\\POSUser", "TerminalOffline", "True"},
        {root + "\\Manager\\Path", "Receipts", "D:\\Till\\Receipts\\"},
        {root + "\\Server\\Database", "Initial Catalog", "VxStore"},
        {root + "\\Server\\Database", "User ID", "sa"},
        {root + "\\Manager\\Path", "AddIns", "D:\\Till\\AddIns\\"},
    };
}

TEST_F(HostStoreTest, SeedingASeededRootKeepsWhatIsThere) {
    for (const auto& c : UserChanges()) WriteHostValue(c.key, c.name, c.text);
    SeedSampleStore(SeedOptions{});
    for (const auto& c : UserChanges()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadHostValue(c.key, c.name).value_or("<missing>"), c.text);
    }
    // A value that went missing is written again.
    const std::string edc = std::string(DozezRoot) + "\\POSUser\\EDC";
    ASSERT_EQ(registry::DeleteValue(registry::HKEY_LOCAL_MACHINE, edc, "Software"), registry::ERROR_SUCCESS);
    SeedSampleStore(SeedOptions{});
    EXPECT_EQ(ReadHostValue(edc, "Software").value_or("<missing>"), "5");
}

TEST_F(HostStoreTest, SeedingTheOtherSchemaIsRefusedAndTheStoreStillWorks) {
    WriteHostValue(HostRoot(Product::Dozez) + "\\POSUser", "TerminalOffline", "True");
    SeedOptions vur;
    vur.schema = Schema::Vur2009;
    try {
        SeedSampleStore(vur);
        FAIL() << "a classic store was seeded with the VUR 2009 schema";
    } catch (const vb::VbError& e) {
        EXPECT_NE(e.Description().find("already holds a store of the classic schema"), std::string::npos)
            << e.Description();
    }
    EXPECT_EQ(ReadHostValue(HostRoot(Product::Dozez) + "\\POSUser", "TerminalOffline").value_or(""), "True");
    PosHost& pos = StartHost();
    EXPECT_EQ(pos.Context().schema, Schema::Classic);
    Sell({"1001"});
    ASSERT_TRUE(pos.HostTender({{"Cash", vb::Currency::FromWhole(20), {}}}));
    EXPECT_EQ(Column("SELECT COUNT(*) FROM [Transaction]"), std::vector<std::string>{"1"});
}

} // namespace
} // namespace vx::host
