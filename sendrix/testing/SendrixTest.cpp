// SendrixTest.cpp - the library's test fixture.
#include "sendrix/testing/SendrixTest.h"

#include <gtest/gtest.h>

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Locale.h"
#include "sendrix/LibrarySettings.h"
#include "sendrix/SendrixModule.h"
#include "sendrix/testing/LibrarySeed.h"

namespace vx::sendrix::testing {

// Prepares a root on which the library can be created by ProgID and called late-bound, and reads
// back the failures it records. SetUp registers the module before any object is created and seeds
// the databases before any connection is opened. Because the locale and the clock are fixed, the
// stamp on recorded entries is predictable and ErrorEntries can strip it.
com::HRESULT RegisterLibraryModule() {
    com::AddModuleDirectory(VX_SENDRIX_MODULE_DIR);
    return com::RegisterServer(kSendrixModule);
}

vb::ObjectRef CreateLibraryObject(const std::string& name) {
    return com::CreateObject("Sendrix." + name);
}

vb::ObjectRef ConnectedDatabase(const std::string& connectionString, const std::string& password) {
    vb::ObjectRef database = CreateLibraryObject("Database");
    com::Call(database, "Connect", connectionString, std::string(kLibraryUser), password);
    // Failures are read from the wrapper's Errors list. EXPECT is used because an ASSERT cannot
    // stand in a function that returns a value.
    EXPECT_EQ(ErrorEntries(database), std::vector<std::string>{}) << "connecting with " << connectionString;
    return database;
}

std::vector<std::string> ErrorEntries(const vb::ObjectRef& owner) {
    vb::ObjectRef list = owner;
    // An object without NumOfErrors is taken as the owner of a list, any other as the list itself.
    if (owner->GetIDOfName("NumOfErrors") == vb::kDispidUnknown) list = com::Get(owner, "Errors").GetObject();
    std::vector<std::string> entries;
    const std::int32_t count = vb::CLng(com::Get(list, "NumOfErrors"));
    const std::string stamp = kEntryStamp;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::string entry = vb::CStr(com::Call(list, "GetError", i));
        // An entry with another stamp stays whole, so a comparison with the bare message fails
        // visibly.
        if (entry.compare(0, stamp.size(), stamp) == 0) entry.erase(0, stamp.size());
        entries.push_back(entry);
    }
    return entries;
}

::testing::AssertionResult OneFailure(const vb::ObjectRef& owner, const std::string& message) {
    const std::vector<std::string> entries = ErrorEntries(owner);
    if (entries.size() != 1) return ::testing::AssertionFailure() << entries.size() << " entries, not one";
    // The entry must start with the message and be longer than it, which proves that a description
    // follows.
    if (entries[0].rfind(message, 0) != 0 || entries[0].size() == message.size())
        return ::testing::AssertionFailure() << "the entry is \"" << entries[0] << "\"";
    return ::testing::AssertionSuccess();
}

void SendrixTest::SetUp() {
    FreshRootTest::SetUp();
    // Locale and clock together produce kEntryStamp; change one and the constant must follow.
    vb::ApplyLocaleProfile("en-GB");
    vb::FixClock(vb::MakeDate(2024, 5, 1, 14, 3, 9));
    ASSERT_EQ(RegisterLibraryModule(), com::S_OK) << "the library's module does not register";
    SeedLibraryRoot();
}

void SendrixTest::TearDown() {
    // Released before the base class takes down the root it was opened on.
    info_.Reset();
    vb::UseRealClock();
    FreshRootTest::TearDown();
}

vb::ObjectRef SendrixTest::Connected(const std::string& connectionString) {
    return ConnectedDatabase(connectionString, kDatabasePassword);
}

vb::Ref<ado::Connection> SendrixTest::Info() {
    // Opened on first use, then shared by the rest of the test.
    if (!info_) info_ = OpenCatalog("EFTInfo");
    return info_;
}

} // namespace vx::sendrix::testing
