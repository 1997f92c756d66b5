// HostStoreTest.h - a test fixture with a fresh root holding the seeded
// sample store (host part), the test add-in module registered under the
// add-in's ProgIDs, and a running host.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/PosHost.h"
#include "host/StoreSeed.h"
#include "platform/ado/PgSession.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/Variant.h"

namespace vx::host::testing {

inline constexpr const char* kTestAddIn = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\HostTestAddIn.dll";

class HostStoreTest : public forms::testing::ScriptedOperatorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The schema the store is seeded with.
    virtual Schema StoreSchema() const { return Schema::Classic; }
    // The PostgreSQL server the store is seeded on; none: the root's own
    // host.db.
    virtual std::optional<ado::PgAddress> StoreServer() const { return std::nullopt; }
    // Writes what the add-in's own setup leaves in its keys, run where the
    // seeding runs that setup (after the host's part); nothing by default.
    virtual void SetUpAddInKeys() {}

    // Writes the five hook entries the add-in's administrator installs into
    // subkeys "000".."004" and sets Count to `count`.
    void InstallHooks(int count = 5);
    // Sets what the test add-in does for `progId` (TestAddIn.cpp).
    static void Behave(const std::string& progId, const std::string& mode);
    // The test add-in's call log ("EFT.clsStartPOS;EFT.clsShowTender;...").
    static std::string AddInLog();

    // Starts (or restarts) the host.
    PosHost& StartHost(HostOptions options = {});
    PosHost& Host() { return *host_; }
    vb::ObjectRef SessionObject() { return vb::ObjectRef(host_->GetSession().Get()); }
    // A member path below the session ("Transaction.Balance").
    vb::Variant At(const std::string& path);
    // The first column of every row of `sql` on the host's connection, as text.
    std::vector<std::string> Column(const std::string& sql);
    // The sale in hand with the given item codes.
    void Sell(const std::vector<std::string>& codes);
    // The line of the tender with `description`.
    vb::ObjectRef Line(const std::string& description);
    // The spool file of printer "Receipt1" ("" when none).
    std::string Spool() const;

private:
    std::unique_ptr<PosHost> host_;
};

} // namespace vx::host::testing
