// LibrarySeed.h - the UK communications library's databases and settings on
// a system root, as an installation leaves them, and rows for its tests.
//
// Exports: kDatabasePassword, SeedLibraryRoot, OleDbString, OpenCatalog,
// AccountRow, RangeRow, AddUser, AddAccount, LinkUserAccount, AddRange.
//
// Model: SeedLibraryRoot gives the current root the login "sa", the data
// sources "EFTConsole" (catalogue EFTInfo, eftinfo.db) and "EFTReports"
// (EFTReports, eftreports.db), the library's DatabasePassword (a REGEDIT4
// import into its key) and the tables of both catalogues: Users,
// UserAccounts (with UserTxnTypes), Accounts (with AVS, CV2, Modifiers),
// TesselAccounts (seven columns, with AccountCurrency and
// PrecedingCharacters), IINTable and mSelvaneData in EFTInfo; Transactions,
// IRecords and LRecords in EFTReports, their keys assigned by the database.
// On a root whose "sa" login already opens with the password given (a store
// seeded by the host) the login is kept, since a login has one password.
// Seeding a root again adds only what is missing. The rows are written through the OLE DB route of platform/ado, which
// reaches the same files the data sources name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ado/Connection.h"
#include "platform/ado/DatabaseEngine.h"
#include "platform/ado/Recordset.h"

namespace vx::sendrix::testing {

// The password of "sa" and of the library's setting in the tests' roots.
inline constexpr const char* kDatabasePassword = "Sx!tests-db1";

// Seeds the current root as above with `password` for "sa" and the setting.
void SeedLibraryRoot(const std::string& password = kDatabasePassword);

// The add-in's kind of connection string to a catalogue ("EFTInfo",
// "EFTReports") on the local server.
std::string OleDbString(const std::string& catalog, const std::string& password = kDatabasePassword);
// A connection opened with OleDbString.
vb::Ref<ado::Connection> OpenCatalog(const std::string& catalog, const std::string& password = kDatabasePassword);

// One merchant account: its Accounts row and its TesselAccounts row.
struct AccountRow {
    std::int32_t id = 1;
    std::string name = "Main Account";
    std::string number = "0011223";
    std::string txnTypes = "P,R,CG,CA,PC";
    ado::DbValue avs = std::string("Yes");
    ado::DbValue cv2 = std::string("Yes");
    std::string modifiers = "0000";
    std::string currency = "Pounds Sterling";
    std::string preceding = "\xA3";
};

// One IINTable row; a monostate value writes NULL.
struct RangeRow {
    std::string account = "0011223";
    std::int32_t id = 1;
    ado::DbValue accept = std::int64_t{-1};
    std::string txnTypes = "P,R";
    ado::DbValue issueLength = std::int64_t{0};
    std::string modifiers = "0000";
    std::string panLength = "16";
    std::string scheme = "VISA";
    ado::DbValue startDateType = std::int64_t{0};
    std::string low = "4";
    std::string high = "4";
    std::string special = "";
};

// The writers take the EFTInfo connection of OpenCatalog.
void AddUser(const vb::Ref<ado::Connection>& info, std::int32_t id, const std::string& name,
             const std::string& password);
void AddAccount(const vb::Ref<ado::Connection>& info, const AccountRow& row);
void LinkUserAccount(const vb::Ref<ado::Connection>& info, std::int32_t userId, std::int32_t accountId,
                     const ado::DbValue& userTxnTypes);
void AddRange(const vb::Ref<ado::Connection>& info, const RangeRow& row);

} // namespace vx::sendrix::testing
