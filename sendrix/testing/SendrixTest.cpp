// SendrixTest.cpp - the library's test fixture.
#include "sendrix/testing/SendrixTest.h"

#include <gtest/gtest.h>

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Locale.h"
#include "sendrix/SendrixModule.h"
#include "sendrix/testing/LibrarySeed.h"

namespace vx::sendrix::testing {

void SendrixTest::SetUp() {
    FreshRootTest::SetUp();
    vb::ApplyLocaleProfile("en-GB");
    vb::FixClock(vb::MakeDate(2024, 5, 1, 14, 3, 9));
    com::AddModuleDirectory(VX_SENDRIX_MODULE_DIR);
    ASSERT_EQ(com::RegisterServer(kSendrixModule), com::S_OK) << "the library's module does not register";
    SeedLibraryRoot();
}

void SendrixTest::TearDown() {
    info_.Reset();
    vb::UseRealClock();
    FreshRootTest::TearDown();
}

vb::ObjectRef SendrixTest::Create(const std::string& name) {
    return com::CreateObject("Sendrix." + name);
}

vb::ObjectRef SendrixTest::Connected(const std::string& connectionString) {
    vb::ObjectRef database = Create("Database");
    com::Call(database, "Connect", connectionString, "sa", kDatabasePassword);
    EXPECT_EQ(Entries(database), std::vector<std::string>{}) << "connecting with " << connectionString;
    return database;
}

std::vector<std::string> SendrixTest::Entries(const vb::ObjectRef& owner) {
    vb::ObjectRef list = owner;
    if (owner->GetIDOfName("NumOfErrors") == vb::kDispidUnknown) list = com::Get(owner, "Errors").GetObject();
    std::vector<std::string> entries;
    const std::int32_t count = vb::CLng(com::Get(list, "NumOfErrors"));
    const std::string stamp = kEntryStamp;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::string entry = vb::CStr(com::Call(list, "GetError", i));
        if (entry.compare(0, stamp.size(), stamp) == 0) entry.erase(0, stamp.size());
        entries.push_back(entry);
    }
    return entries;
}

vb::Ref<ado::Connection> SendrixTest::Info() {
    if (!info_) info_ = OpenCatalog("EFTInfo");
    return info_;
}

} // namespace vx::sendrix::testing
