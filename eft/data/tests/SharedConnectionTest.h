// SharedConnectionTest.h - the fixture of the tests that run the add-in's
// table texts as the add-in does: the connected store (ConnectedDatabaseTest)
// with the add-in's tables removed again, every statement of the fixture on
// gobjDatabase's own connection, and the texts of a group run through
// clsDatabase.ExecuteTransaction.
#pragma once

#include <string>
#include <vector>

#include "eft/data/tests/ConnectedDatabaseTest.h"

namespace vx::eft::testing {

class SharedConnectionTest : public ConnectedDatabaseTest {
protected:
    void SetUp() override;

    // Closes the shared connection, so every later text fails with an error
    // other than a missing column.
    void CloseConnection();
    // The boxes shown so far.
    static std::size_t BoxCount();
    // Runs `texts` as one transaction through gobjDatabase.ExecuteTransaction.
    static bool ExecuteTransaction(const std::vector<std::string>& texts);
};

} // namespace vx::eft::testing
