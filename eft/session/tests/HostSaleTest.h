// HostSaleTest.h - the fixture of the card-authorisation and sale-check
// tests: the sample store seeded with the add-in's tables and settings (a
// classic "ZIVA" till, host version 1.30), the host running with a sale in
// hand kept in gobjSession as a hook keeps it, and helpers that shape the
// sale, the hook list and the add-in key.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eft/data/tests/AddInDatabaseTest.h"
#include "host/HostContext.h"
#include "host/PosHost.h"
#include "platform/ado/Connection.h"
#include "platform/vb/Currency.h"

namespace vx::eft::testing {

// The add-in's connection values as the administrator leaves them for the
// sample store (password coded), with "ProgramActivate" `programActivate`.
void WriteStoreConnectionSettings(const std::string& programActivate);
// The add-in's part of the sample store (host schema `schema`) as its own
// set-up makes it (the administrator's Create, then the key, the rows'
// settings and the slots), with "ProgramActivate" `programActivate`. The
// first call for the schema, the provider and the build (the test program
// and the modules) runs the set-up and keeps the seeded root as a template
// in the tests' scratch folder, under a lock; every later call, in any test
// process, copies that template over the open root instead. The root is
// closed and opened again, and with it `store`, the connection to its
// database. Afterwards the UI record is empty and the add-in's module-wide
// values are a fresh process's.
void SetupAddInPart(host::Schema schema, const std::string& programActivate, vb::Ref<ado::Connection>& store);
// Gives the host program's rules library the file version of host 1.3;
// false when the version cannot be written.
bool WriteHostVersion13();

class HostSaleTest : public AddInDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // (Re)starts the host on the store as it now is and keeps its session
    // in gobjSession.
    void StartHost();
    host::PosHost& Host() { return *host_; }
    host::Transaction& Sale();

    // Writes a value of the add-in key "SOFTWARE\Zarezuzedu\Vx Tender".
    static void Set(const char* name, const std::string& value);
    // Writes a value under the host root ("\POSUser", "TerminalOffline").
    static void SetHost(const std::string& subkey, const char* name, const std::string& value);
    // Names `objectName` in hook entry `entry` ("012") of the host list.
    static void SetHook(const std::string& entry, const std::string& objectName);
    // Puts the amounts on the sale's line of the tender `description`.
    void Tender(const std::string& description, vb::Currency in, vb::Currency out);
    // Adds one line of item "1001" to the sale.
    void AddEntry();
    // The prompts of the boxes shown so far.
    static std::vector<std::string> Prompts();
    // The lines of the log file "VxOutput.log" without their time stamps.
    static std::vector<std::string> LogLines();

    static vb::Currency Money(double value) { return vb::Currency::FromDouble(value); }

private:
    std::unique_ptr<host::PosHost> host_;
};

} // namespace vx::eft::testing
