// BackOfficeStoreTest.h - the fixture of the back-office tests: the sample
// store (AddInDatabaseTest) with the add-in's tables and first rows, the
// add-in key with its connection values (password coded), the two outside
// components' modules registered by ProgID, and helpers to connect the
// shared database objects and read the boxes shown.
#pragma once

#include <string>
#include <vector>

#include "eft/data/tests/AddInDatabaseTest.h"

namespace vx::eft::testing {

class BackOfficeStoreTest : public AddInDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a text value of the add-in key.
    static void Set(const char* name, const std::string& value);
    // The prompts of the boxes shown so far.
    static std::vector<std::string> Prompts();
    // Opens gobjDatabase on the store, makes gobjEncrypt and prepares the
    // commands, as a start-up would.
    void ConnectShared();
};

} // namespace vx::eft::testing
