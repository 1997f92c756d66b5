// PgLoader.cpp - loads the server engine's library at the first connection
// to a PostgreSQL server (see PgSession.h).
#include <dlfcn.h>

#include <mutex>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/PgSession.h"

namespace vx::ado {

namespace {

using Entry = DatabaseEngine* (*)(const std::string&, const PgAddress&, const std::string&, const std::string&,
                                  const std::string&, std::int32_t);

Entry LoadEntry() {
    static std::mutex mutex;
    static Entry entry = nullptr;
    std::lock_guard lock(mutex);
    if (entry) return entry;
    // Found through this library's own run path, as its other libraries are.
    void* library = ::dlopen(kPgLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        RaiseProvider(kErrUnspecified, std::string("Cannot load the server engine ") + kPgLibrary + ": " +
                                           (why ? why : "not found"));
    }
    entry = reinterpret_cast<Entry>(::dlsym(library, kPgEntry));
    if (!entry) RaiseProvider(kErrUnspecified, std::string("The server engine ") + kPgLibrary + " lacks " + kPgEntry);
    return entry;
}

} // namespace

std::unique_ptr<DatabaseEngine> OpenPgSession(const std::string& dataSource, const PgAddress& server,
                                              const std::string& database, const std::string& user,
                                              const std::string& password, std::int32_t connectTimeout) {
    return std::unique_ptr<DatabaseEngine>(LoadEntry()(dataSource, server, database, user, password, connectTimeout));
}

} // namespace vx::ado
