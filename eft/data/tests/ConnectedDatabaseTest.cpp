// ConnectedDatabaseTest.cpp - the fixture of the connection and command
// tests (see ConnectedDatabaseTest.h).
#include "eft/data/tests/ConnectedDatabaseTest.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostDatabase.h"

namespace vx::eft::testing {

// Opens the add-in's database object on a fresh store for each test and resets the shared globals
// afterwards. SetUp creates the tables and the log, translation and encryption objects before it
// connects; TearDown resets the prepared commands and globals before the base fixture ends.
void ConnectedDatabaseTest::SetUp() {
    AddInDatabaseTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // steps below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    ResetSessionState();
    ResetPreparedCommands();
    CreateTables();
    gobjLog = vb::MakeObject<clsLog>();
    gobjTranslate = vb::MakeObject<clsTranslate>();
    gobjEncrypt = vb::MakeObject<clsEncrypt>();
    gobjDatabase = vb::MakeObject<clsDatabase>();
    ASSERT_TRUE(gobjDatabase->ConnectionSuccessful(vb::Variant(StoreConnectionString()))) << forms::transcript::Text();
}

void ConnectedDatabaseTest::TearDown() {
    ResetPreparedCommands();
    ResetDatabase();
    ResetEncrypt();
    ResetSessionState();
    AddInDatabaseTest::TearDown();
}

std::string ConnectedDatabaseTest::StoreConnectionString() {
    return host::HostConnectionSettings{}.ConnectionString();
}

std::vector<std::string> ConnectedDatabaseTest::BoxPrompts() {
    std::vector<std::string> prompts;
    for (const auto& box : forms::transcript::Boxes()) prompts.push_back(box.prompt);
    return prompts;
}

} // namespace vx::eft::testing
