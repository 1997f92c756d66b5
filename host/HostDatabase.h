// HostDatabase.h - the store's database: the host tables in either schema,
// created with T-SQL DDL through platform/ado, and the host's connection.
//
// Exports: HostConnectionSettings, kDefaultStoreCatalog,
// kDefaultStorePassword, CreateHostTables, CreateHostIndexes,
// OpenHostDatabase, DetectSchema.
//
// The classic schema and the VUR 2009 schema carry each their own names
// (VUR 2009: [Transaction].ID and BatchID, TransactionID in the entry
// tables, ApprovalCode, PosUser, Store, VersionHistory), except where the
// add-in writes with classic names on both: the VUR 2009 TenderEntry also
// carries TransactionNumber (its TransactionID) and CreditCardApprovalCode
// (its ApprovalCode), and Batch also BatchNumber (its ID), each written by
// the host with the same value as its counterpart. No table carries a
// column that a joined query of the add-in names unqualified from another
// table. Every text column is NOT NULL with the default '', so absent texts
// read back as "", never Null.
#pragma once

#include <string>

#include "host/HostContext.h"
#include "platform/ado/Connection.h"

namespace vx::host {

inline constexpr const char* kDefaultStoreCatalog = "VxStore";
// The login's password when no setting gives one; VX_HOST_DB_PASSWORD
// overrides it, and master.db keeps only its hash.
inline constexpr const char* kDefaultStorePassword = "vxstore";

struct HostConnectionSettings {
    std::string dataSource = "(local)";
    std::string catalog = kDefaultStoreCatalog;
    std::string user = "sa";
    std::string password;  // empty: VX_HOST_DB_PASSWORD or kDefaultStorePassword
    // The OLE DB connection string (the password included: never logged).
    std::string ConnectionString() const;
};

// The password a setting gives, else the environment's, else the default.
std::string StorePassword(const std::string& configured);

// Creates every host table of `schema` on `db` (existing tables are kept).
// Raises the provider's error when a statement fails.
void CreateHostTables(ado::Connection& db, Schema schema);

// Creates the indexes of the host tables of `schema` that a store's queries
// need to stay flat as sales grow (existing indexes are kept); part of
// CreateHostTables, also for a store made before they existed.
void CreateHostIndexes(ado::Connection& db, Schema schema);

// Opens the store's database with `settings`; raises the provider's error.
vb::Ref<ado::Connection> OpenHostDatabase(const HostConnectionSettings& settings);

// VUR 2009 when the database has VersionHistory, else classic.
Schema DetectSchema(ado::Connection& db);

} // namespace vx::host
