// BackOfficeStoreTest.cpp - the back-office fixture (see the header).
#include "eft/session/tests/BackOfficeStoreTest.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostDatabase.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {

namespace {
// Set writes its values below this key.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
}

void BackOfficeStoreTest::SetUp() {
    AddInDatabaseTest::SetUp();
    // A fatal assertion in the base set-up only leaves that function, so the failure has to be
    // tested here before the tables are touched.
    if (HasFatalFailure()) return;
    ResetPreparedCommands();
    CreateTables();
    Set("Provider", "SQLOLEDB.1");
    Set("Persist Security Info", "False");
    Set("User ID", "sa");
    // The key holds the password in coded form, unlike the other values written here.
    Set("Password", vb::MakeObject<clsEncrypt>()->Code(host::StorePassword("")));
    Set("Initial Catalog", "VxStore");
    Set("Data Source", StoreDataSource());
    Set("Connect Timeout", "15");
    Set("Add On Program", "ZIVA");
    Set("ProgramActivate", "7");
    db_->Execute(sql_->InsertVxEFT_Settings_First());
    // The register is 7 only while the first configuration row is built and inserted; afterwards
    // the global is emptied so that no test inherits it.
    gstrRegisterID = "7";
    db_->Execute(sql_->InsertVxEFT_Configuration_First());
    gstrRegisterID.clear();
    ASSERT_EQ(com::RegisterServer("C:\\Program Files\\VeRovuda\\VeRovudaNetGW.dll"), com::S_OK);
    ASSERT_EQ(com::RegisterServer("C:\\Program Files\\ZeRIDEvedaveDoviz\\ZeRIDEvedaveDoviz.dll"), com::S_OK);
}

void BackOfficeStoreTest::TearDown() {
    // The shared commands, database and coder are dropped before the base class takes down the
    // store they were using.
    ResetPreparedCommands();
    ResetDatabase();
    ResetEncrypt();
    AddInDatabaseTest::TearDown();
}

void BackOfficeStoreTest::Set(const char* name, const std::string& value) {
    host::WriteHostValue(kAddInKey, name, value);
}

std::vector<std::string> BackOfficeStoreTest::Prompts() {
    std::vector<std::string> prompts;
    for (const auto& box : forms::transcript::Boxes()) prompts.push_back(box.prompt);
    return prompts;
}

// The database must be connected before PrepareCommands runs. A failed assertion ends only this
// helper, so a caller that goes on should check HasFatalFailure.
void BackOfficeStoreTest::ConnectShared() {
    gobjDatabase = vb::MakeObject<clsDatabase>();
    ASSERT_TRUE(gobjDatabase->ConnectionSuccessful(vb::Variant(host::HostConnectionSettings{}.ConnectionString())));
    gobjEncrypt = vb::MakeObject<clsEncrypt>();
    gobjLog = vb::MakeObject<clsLog>();
    ASSERT_TRUE(PrepareCommands());
}

} // namespace vx::eft::testing
