// StoreSeed.h - the sample store a host installation leaves on a fresh
// root: the host's registry keys, the simulated server's catalogue and
// login, the register's OPOS receipt printer "Receipt1", the host tables
// with their sample rows, and the host's files.
//
// Exports: SeedOptions, AddInSetup, kStoreServerSource, StoreDataSource,
// SeedSampleStore, StoreDatabaseFile,
// AddRegister, HostFolder,
// kAddInModule, AddInModuleSetup, RegisterProviderComponents,
// RegisterAddInPrograms.
//
// The add-in's own part (its tables, hook entries and settings) is made by
// the add-in's own setup, passed in as one step and run after the host's
// part; without it the store has the host part only. AddInModuleSetup is
// that step as an installation runs it: the add-in's module is registered
// and its own setup entry makes the rest, so nothing of the add-in's part is
// written by the host. After it, the host's receipts folder gets what the
// add-in's installers leave there for the till's provider (its
// "ProgramActivate"): that provider's receipt format (HostReceipt.h), with
// the add-in's receipt slots resolved to the host variables the till
// assigned; nothing without the add-in's part or on a VUR 2009 host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/HostContext.h"
#include "platform/ado/Connection.h"
#include "platform/ado/PgSession.h"

namespace vx::host {

struct SeedOptions {
    Schema schema = Schema::Classic;
    Product product = Product::Dozez;
    std::string catalog = "VxStore";
    std::string password;  // empty: the store password setting (HostDatabase.h)
    // The provider components to install, by the Windows path of their
    // module ("C:\Program Files\...\Quillet.ocx").
    std::vector<std::string> components;
    // The register this root is the machine of (its registry's number); 0:
    // the root's own (1 on a fresh root), with no row added to the store.
    std::int32_t registerNumber = 0;
    // The folder of the store's database ("host.db" in it) when the store is
    // shared with other roots; empty: the store is this root's own host.db.
    // The first till seeded on a folder makes the store there, later ones
    // join it: the root's catalogue is mapped to that file.
    std::string storeFolder;
    // The PostgreSQL server holding the store's database instead of a
    // folder: the root's Data Source kStoreServerSource names it, the
    // catalogue is the server's database of that name in lower case and the
    // login its role "sa", whose password the server checks. The first till
    // seeded on the server makes the store's tables there, later ones join.
    std::optional<ado::PgAddress> storeServer;
};

// The Data Source of a root whose store is on a PostgreSQL server.
inline constexpr const char* kStoreServerSource = "VXSTORE";

// The Data Source of a store seeded with `options`: kStoreServerSource on
// a server, "(local)" otherwise.
std::string StoreDataSource(const SeedOptions& options);


// The add-in's setup step (its administrator's Create), run on the seeded root.
using AddInSetup = std::function<void()>;

// Where the add-in's module is installed ("EFT.dll", libeft.so in a module
// folder).
inline constexpr const char* kAddInModule = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\EFT.dll";

// The add-in's installation on a store seeded with `options`: registers the
// add-in's module (DllRegisterServer) and runs its setup entry
// "VxEftSetupStore" with the store's connection values and
// "ProgramActivate" `programActivate` ("" is the add-in's default mode). The
// step raises vb::VbError when the module is not found, does not register,
// lacks the entry, or its setup fails (with the add-in's number and text).
AddInSetup AddInModuleSetup(const SeedOptions& options, const std::string& programActivate = "");

// The host's installation folder on drive C ("C:\Program Files\Dozez
// Ezezezedud" or "...\QuickSell Commerce"), without a trailing backslash.
std::string HostFolder(Product product);

// Installs each module of `modules` (Windows paths) as the root's creation
// installs the add-in's: the module file with the build's version and the
// module's name as its product, then its classes and ProgIDs registered by
// the module (DllRegisterServer). Raises vb::VbError naming the module when
// its path is refused, its shared library is not found in the module
// folders, or it does not register.
void RegisterProviderComponents(const std::vector<std::string>& modules);

// Registers the add-in's local-server programs that the build holds (the
// settlement program) by running each with "/RegServer"; one that is not
// there is left out. Raises vb::VbError when one present does not register.
void RegisterAddInPrograms();

// Seeds the open root. Running it again on a seeded root changes nothing
// of what is there. Raises vb::VbError when the registry, the database or
// a file refuses, or when the root is already another register's machine or
// maps its catalogue to another store.
//
// A store of several registers: each register's root is seeded with its
// number and the store's folder; the register's host row ("Register N",
// its receipt printer "Receipt1" of its own machine) and an open batch are
// added to the store when it lacks them, and the add-in's setup then makes
// the register's own row of the add-in's tables on its root.
void SeedSampleStore(const SeedOptions& options, const AddInSetup& addInSetup = {});

// The store's database file for `options`: the store folder's host.db, or
// the open root's own.
std::filesystem::path StoreDatabaseFile(const SeedOptions& options);

// The ID of register `number` in the store, adding its row (ID one above
// the highest, a receipt printer "Receipt1", description "Register N") and
// an open batch when the store lacks them; in one write of the store, so
// two tills joining at once do not both add it.
std::int32_t AddRegister(ado::Connection& db, Schema schema, std::int32_t number);


} // namespace vx::host
