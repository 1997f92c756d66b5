// USExchangeTest.h - the fixture of the US exchange tests: a connected
// database with the start-up's prepared commands (ConnectedDatabaseTest),
// the till's number and cashier, and helpers that seed host transactions
// and account-history rows and look at the exchange folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft::testing {

class USExchangeTest : public ConnectedDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host path of a Windows path text.
    static std::filesystem::path HostPathOf(const std::string& windowsPath);
    // The names of the files in the host folder `folder`, sorted.
    static std::vector<std::string> FilesIn(const std::filesystem::path& folder);
    // Permission bits of a host file.
    static unsigned ModeOf(const std::filesystem::path& file);
    // A host transaction numbered `number` whose RecallType is `recallType`.
    void InsertTransaction(std::int32_t number, std::int32_t recallType);
    // An account-history row of transaction `number`, coded as the popups
    // store it.
    void InsertPayment(std::int32_t number, const std::string& account, const std::string& expiry,
                       const std::string& reference);
    // Writes the add-in key's value `name`.
    static void SetAddInValue(const char* name, const std::string& value);
    // A new object of the add-in's class `progId`.
    static vb::ObjectRef New(const char* progId);
};

} // namespace vx::eft::testing
