// ConnectedDatabaseTest.h - the fixture of the connection and command
// tests: the sample store's host.db (AddInDatabaseTest) with the add-in's
// tables, the shared log (off) and translation objects the boxes use, and
// gobjDatabase, gobjEncrypt and gobjSQL as the start-up leaves them, the
// connection opened with the store's own connection string.
#pragma once

#include <string>
#include <vector>

#include "eft/data/tests/AddInDatabaseTest.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {

class ConnectedDatabaseTest : public AddInDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The store's connection string.
    static std::string StoreConnectionString();
    // The prompts of every box shown so far.
    static std::vector<std::string> BoxPrompts();
};

} // namespace vx::eft::testing
