// LibrarySeedTest.cpp - the library's seed on a root whose store already
// made the login "sa", as the host's seeded stores do.
#include <gtest/gtest.h>

#include "platform/ado/SimulatedServer.h"
#include "platform/files/testing/FreshRootTest.h"
#include "sendrix/Database.h"
#include "sendrix/LibrarySettings.h"
#include "sendrix/testing/LibrarySeed.h"
#include "sendrix/testing/SendrixTest.h"

namespace vx::sendrix {
namespace {

// Seeds the library on top of a store that already has the login "sa", then checks that both can
// be used with the store's password. The database and login must be added before the module is
// registered and the seed runs, since an existing login is the case under test.
class LibrarySeedTest : public files::testing::FreshRootTest {};

TEST_F(LibrarySeedTest, StoreLoginIsKeptAndItsPasswordInstalled) {
    // The quote and the backslash make the password a hard case for whatever stores it and reads
    // it back.
    const std::string storePassword = "St0re\"\\pw";
    ado::SimulatedServer::AddDatabase("VxStore", "host.db");
    ado::SimulatedServer::AddLogin("sa", storePassword, "VxStore");
    ASSERT_EQ(testing::RegisterLibraryModule(), com::S_OK);
    testing::SeedLibraryRoot(storePassword);
    testing::SeedLibraryRoot(storePassword);  // a second seed adds nothing

    // The empty last argument names no catalogue, so the login's default decides which one is
    // opened.
    EXPECT_EQ(ado::SimulatedServer::Connect("(local)", "sa", storePassword, "").catalog, "VxStore")
        << "the store's login keeps its default catalogue";
    EXPECT_EQ(DatabasePassword(), storePassword);
    for (const char* source : {"DSN=EFTConsole", "DSN=EFTReports"}) {
        SCOPED_TRACE(source);
        vb::ObjectRef database = testing::CreateLibraryObject("Database");
        ConnectLibraryDataSource(*vb::Ref<Database>::From(database), source);
        EXPECT_EQ(testing::ErrorEntries(database), std::vector<std::string>{});
    }
    // A count of 0 also shows that the LRecords table exists, and that seeding twice left no rows
    // in it.
    EXPECT_EQ(testing::OpenCatalog("EFTReports", storePassword)->Execute("SELECT * FROM LRecords")->RecordCount(), 0);
}

} // namespace
} // namespace vx::sendrix
