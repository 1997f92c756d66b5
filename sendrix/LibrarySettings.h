// LibrarySettings.h - the library's own settings and the connections of its
// own routines.
//
// Exports: kSettingsKey, kDatabasePasswordValue, kLibraryUser,
// kConfigurationSource, kReportsSource, DatabasePassword,
// ConnectLibraryDataSource, LibraryConnection.
//
// Model: the library keeps its settings under HKEY_LOCAL_MACHINE
// "SOFTWARE\Sendrix", written when the library is installed (a REGEDIT4
// import into the root). `DatabasePassword` is the password of the login
// "sa" that the library's own routines (the transaction log, the account
// refresh, the host's GUID) use on its two data sources; it has no built-in
// value and is never logged or shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sendrix/Database.h"

namespace vx::sendrix {

inline constexpr std::string_view kSettingsKey = "SOFTWARE\\Sendrix";
inline constexpr std::string_view kDatabasePasswordValue = "DatabasePassword";
// The login of the library's own connections, fixed by the library.
inline constexpr std::string_view kLibraryUser = "sa";
inline constexpr std::string_view kConfigurationSource = "DSN=EFTConsole";
inline constexpr std::string_view kReportsSource = "DSN=EFTReports";

// The stored password; nullopt when it was never installed.
std::optional<std::string> DatabasePassword();

// Connects `database` to one of the library's data sources with "sa" and the
// stored password. Without a stored password it tries nothing and records
// ",Error Openning Database Connection: " naming the missing setting; any
// other failure is Connect's own entry. The outcome is read from the
// wrapper's Errors.
void ConnectLibraryDataSource(Database& database, std::string_view dataSource);

// A wrapper of its own connected to one of the library's data sources for
// one call; it disconnects when the call ends, whatever happened, and its
// failures stay in its own list.
class LibraryConnection {
public:
    explicit LibraryConnection(std::string_view dataSource);
    ~LibraryConnection();
    LibraryConnection(const LibraryConnection&) = delete;
    LibraryConnection& operator=(const LibraryConnection&) = delete;

    Database* operator->() { return database_.Get(); }

private:
    vb::Ref<Database> database_;
};

} // namespace vx::sendrix
