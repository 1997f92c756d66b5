// HostDatabase.h - the store's database: the host tables in either schema,
// created with T-SQL DDL through platform/ado, and the host's connection.
//
// Exports: HostConnectionSettings, kDefaultStoreCatalog,
// kDefaultStorePassword, CreateHostTables, CreateHostIndexes,
// CreateTransactionReservations, ReserveTransactionNumber, ReleaseTransactionNumber,
// OpenBatch,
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
//
// A store is shared by every register that posts to it (several tills, on
// one machine or several): the numbers one register takes from the store
// (a sale's transaction number, a new batch's number) are taken in one
// write of the store each, so two registers never take the same one.
// TransactionReservation holds the numbers that sales in hand took and have
// not posted: a new number is one above the highest stored and the highest
// held, and the posting gives its number's row up in the posting's own
// transaction.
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

// Creates the TransactionReservation table when the store lacks it (a
// store made before it existed); part of CreateHostTables.
void CreateTransactionReservations(ado::Connection& db);

// Gives out the store's next transaction number in a short transaction of
// its own (a savepoint when one is open): one above the highest stored and
// above every number held by a sale in hand, and holds it (a row of
// TransactionReservation) until the sale posts or the number is released,
// so no two registers take one number. Raises the provider's error (a
// time-out when another register holds the store past the connection's
// CommandTimeout).
std::int32_t ReserveTransactionNumber(ado::Connection& db, Schema schema);

// Gives back a number held and never posted (the till ends with it), so the
// next sale may take it again, as the host gives the number of a sale it
// never posted to the next; a till that was killed leaves its number held
// (a gap, never a number given twice). Raises the provider's error.
void ReleaseTransactionNumber(ado::Connection& db, std::int32_t number);

// The open batch (Status 0) of register `registerId`, the newest when
// several are open; when it has none, opens one numbered one above the
// store's highest batch, in the same write of the store, so two tills of
// one register (or of two) never open two batches at once or take one
// number. Raises the provider's error.
std::int32_t OpenBatch(ado::Connection& db, Schema schema, std::int32_t registerId);

// Opens the store's database with `settings`; raises the provider's error.
vb::Ref<ado::Connection> OpenHostDatabase(const HostConnectionSettings& settings);

// VUR 2009 when the database has VersionHistory, else classic.
Schema DetectSchema(ado::Connection& db);

} // namespace vx::host
