// LibrarySettings.cpp - the library's settings and its own connections.
#include "sendrix/LibrarySettings.h"

#include "platform/registry/RegistryValues.h"
#include "sendrix/Database.h"

namespace vx::sendrix {

// Reads the stored password and opens the library's own connections with it, either on a wrapper
// passed in or on one that a LibraryConnection owns for its lifetime.
std::optional<std::string> DatabasePassword() {
    return registry::ReadText(registry::HKEY_LOCAL_MACHINE, kSettingsKey, kDatabasePasswordValue);
}

void ConnectLibraryDataSource(Database& database, std::string_view dataSource) {
    const std::optional<std::string> password = DatabasePassword();
    if (!password) {
        database.RecordConnectFailure("the setting HKEY_LOCAL_MACHINE\\" + std::string(kSettingsKey) + "\\" +
                                      std::string(kDatabasePasswordValue) + " is missing");
        return;
    }
    database.Connect(std::string(dataSource), std::string(kLibraryUser), *password);
}

LibraryConnection::LibraryConnection(std::string_view dataSource) : database_(vb::MakeObject<Database>()) {
    // A failed connect does not throw for a VbError or standard exception; the object still
    // exists, with the failure in its wrapper's list.
    ConnectLibraryDataSource(*database_, dataSource);
}

LibraryConnection::~LibraryConnection() {
    // Skipped when the connect failed, since closing an unopened connection would only add a
    // second entry.
    if (database_->IsOpen()) database_->Disconnect();
}

} // namespace vx::sendrix
