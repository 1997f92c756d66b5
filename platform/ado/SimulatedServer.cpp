// SimulatedServer.cpp - master.db: servers, catalogues, logins (see
// SimulatedServer.h).
#include "platform/ado/SimulatedServer.h"

#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Sha256.h"
#include "platform/vb/Windows1252.h"
#include "platform/files/SystemRoot.h"
#include "platform/registry/RegistryValues.h"
#include "platform/registry/SqliteFiles.h"

namespace vx::ado {

namespace {

// This count is used only when a new hash is made. It is written into the stored string and
// DeriveAndCompare reads it back from there, so a login hashed with a different count still
// verifies after a change here.
constexpr int kIterations = 20000;
constexpr const char* kHashPrefix = "pbkdf2-sha256$";

// The digits are lower case, and DeriveAndCompare compares keys as this text, so changing the case
// would make the stored hashes stop matching. The byte 0xAF becomes "af".
std::string Hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Takes two digits at a time; the i + 1 bound drops an odd last digit, so "abc" yields the single
// byte 0xab.
std::vector<unsigned char> Unhex(const std::string& s) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// PBKDF2-HMAC-SHA256 (RFC 8018) of one 32-byte block, as hex. The key's
// inner and outer hash states are taken once; after the first, every
// message of an iteration's two hashes is one 32-byte digest behind a key
// block, so each hash is one compression from the key's state
// (Sha256::Pbkdf2Rounds): the iterations set what a guess costs, and
// nothing else of a till's login.
std::string Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations) {
    constexpr std::size_t kBlock = Sha256::kBlock;
    constexpr std::size_t kSize = Sha256::kDigest;
    unsigned char key[kBlock] = {};
    // HMAC needs a key of exactly one block. A password over 64 bytes is replaced by its 32-byte
    // digest; a shorter one is copied as it is. The zeros from the initializer fill the rest
    // either way.
    if (password.size() > kBlock) {
        Sha256 hash;
        hash.Update(password);
        hash.Final(key);
    } else {
        std::memcpy(key, password.data(), password.size());
    }
    unsigned char pad[kBlock];
    Sha256 inner, outer;
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x36;
    // The pad is exactly one block, so Update compresses it at once and leaves nothing buffered.
    // That is what makes ChainingWords() below the complete state after the key block.
    inner.Update(pad, kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x5c;
    outer.Update(pad, kBlock);
    // Both buffers go: the pad is the key XORed with a constant, so it gives the key away as
    // surely as the key itself.
    WipeSecret(key, sizeof key);
    WipeSecret(pad, sizeof pad);

    // U1 = HMAC(salt || INT(1)); the key is U1 ^ ... ^ Uc.
    unsigned char u[kSize];
    // Works on a copy because Final resets its object, while inner and outer must keep their
    // key-block states for Pbkdf2Rounds.
    Sha256 first = inner;
    first.Update(salt.data(), salt.size());
    // The length is passed explicitly because the text begins with zero bytes. These four bytes
    // are the block index 1, big-endian; one block is enough, as the derived key is one digest
    // long.
    first.Update("\0\0\0\1", 4);
    first.Final(u);
    Sha256 firstOuter = outer;
    firstOuter.Update(u, kSize);
    firstOuter.Final(u);
    // Output and input may share u, since the rounds read the first digest before they write. With
    // one iteration the loop there does not run and U1 comes back unchanged.
    Sha256::Pbkdf2Rounds(inner.ChainingWords(), outer.ChainingWords(), u, iterations, u);
    std::string hex = Hex(u, kSize);
    WipeSecret(u, sizeof u);
    return hex;
}

std::string HashPassword(const std::string& password) {
    std::vector<unsigned char> salt(16);
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it has got. Any other failure, or a result of zero bytes, raises an
    // error.
    for (std::size_t got = 0; got < salt.size();) {
        const ssize_t n = ::getrandom(salt.data() + got, salt.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) RaiseProvider(kErrUnspecified, "Cannot make a password salt");
        got += static_cast<std::size_t>(n);
    }
    return std::string(kHashPrefix) + std::to_string(kIterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
           Derive(password, salt, kIterations);
}

// A digest of a password checked against `stored`: a process opens several
// connections with one login, and the key derivation runs for the first only.
std::string Checked(const std::string& password, const std::string& stored) {
    unsigned char md[Sha256::kDigest];
    Sha256 hash;
    // The stored hash, salt included, goes into the digest, so one password used by two logins
    // gives two different digests.
    hash.Update(stored);
    hash.Update("", 1);  // a separator no stored hash holds
    hash.Update(password);
    hash.Final(md);
    // The digest is raw bytes that may include zeros, so the string is built with an explicit
    // length.
    return std::string(reinterpret_cast<const char*>(md), sizeof md);
}

// Guards gChecked. It is held for the lookup and the insert but not for the derivation between
// them, so a slow check does not hold up other threads. Two threads may then derive the same login
// at once, and both store the same value.
std::mutex gCheckedMutex;
// Replacing a login's password makes a new salt and so a new key here; the entry for the old hash
// is then no longer looked up for that login.
std::map<std::string, std::string> gChecked;  // stored hash -> Checked() of the password that matched it

bool DeriveAndCompare(const std::string& password, const std::string& stored);

// Stored form "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>".
bool VerifyPassword(const std::string& password, const std::string& stored) {
    // A repeat of a password that matched before costs one short hash. A miss or a mismatch goes
    // on to the full derivation, and a failed one is not remembered.
    const std::string digest = Checked(password, stored);
    {
        std::lock_guard lock(gCheckedMutex);
        auto it = gChecked.find(stored);
        if (it != gChecked.end() && it->second.size() == digest.size() &&
            SameInConstantTime(it->second.data(), digest.data(), digest.size())) {
            return true;
        }
    }
    if (!DeriveAndCompare(password, stored)) return false;
    std::lock_guard lock(gCheckedMutex);
    gChecked[stored] = digest;
    return true;
}

bool DeriveAndCompare(const std::string& password, const std::string& stored) {
    if (stored.rfind(kHashPrefix, 0) != 0) return false;
    std::string rest = stored.substr(std::string(kHashPrefix).size());
    // For "20000$", 32 salt digits, "$" and the key, a is 5 and b is 38: the salt is the 32
    // characters from 6 and the key starts at 39. If the first "$" is missing, the second search
    // finds none either.
    size_t a = rest.find('$'), b = rest.find('$', a == std::string::npos ? 0 : a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    // atoi gives 0 for text that is no number, which the next line rejects together with negative
    // counts.
    int iterations = std::atoi(rest.substr(0, a).c_str());
    if (iterations <= 0) return false;
    std::string expect = rest.substr(b + 1);
    std::string got = Derive(password, Unhex(rest.substr(a + 1, b - a - 1)), iterations);
    // The lengths are compared first because SameInConstantTime reads the same number of bytes
    // from both sides.
    return got.size() == expect.size() && SameInConstantTime(got.data(), expect.data(), got.size());
}

// Owns one connection to master.db for its lifetime. The constructor goes through MasterFile, so a
// missing file is created with its tables before it is opened here without the create flag.
class Master {
public:
    Master() {
        auto path = SimulatedServer::MasterFile();
        if (registry::OpenSqliteFile(path, SQLITE_OPEN_READWRITE, &db_) != SQLITE_OK)
            RaiseProvider(kErrUnspecified, "Cannot open the server's catalogue " + path.string());
        // Waits up to 30 seconds for another connection's lock instead of failing at once.
        sqlite3_busy_timeout(db_, 30000);
    }
    ~Master() { sqlite3_close_v2(db_); }

    // Runs `sql` with text parameters; returns the first row's columns.
    std::optional<std::vector<std::string>> Query(const char* sql, const std::vector<std::string>& params) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            RaiseProvider(kErrUnspecified, std::string("Server catalogue: ") + sqlite3_errmsg(db_));
        for (size_t i = 0; i < params.size(); ++i) {
            std::string u = vb::Utf8FromWindows1252(params[i]);
            // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the text, which is
            // needed because u ends with each pass of the loop.
            sqlite3_bind_text(st, static_cast<int>(i) + 1, u.c_str(), -1, SQLITE_TRANSIENT);
        }
        // A single step runs an INSERT or CREATE to its end and fetches a SELECT's first row. No
        // row leaves the result empty, which callers read as "not found".
        int rc = sqlite3_step(st);
        std::optional<std::vector<std::string>> row;
        if (rc == SQLITE_ROW) {
            row.emplace();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row->push_back(vb::Windows1252FromUtf8(t ? reinterpret_cast<const char*>(t) : ""));
            }
        }
        // Finalized before the error check so that the statement is released on the failing path
        // too.
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            RaiseProvider(kErrUnspecified, std::string("Server catalogue: ") + sqlite3_errmsg(db_));
        return row;
    }

private:
    sqlite3* db_ = nullptr;
};

bool AlwaysAccepted(const std::string& name) {
    std::string n;
    for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n == "(local)" || n == "." || n == "localhost";
}

} // namespace

std::filesystem::path SimulatedServer::MasterFile() {
    auto path = files::SystemRoot::Path() / "master.db";
    // An existing file is returned without looking at its tables, which is why later code must
    // allow for a missing server_addresses.
    if (std::filesystem::exists(path)) return path;
    sqlite3* db = nullptr;
    if (registry::OpenSqliteFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db) != SQLITE_OK) {
        sqlite3_close_v2(db);
        RaiseProvider(kErrUnspecified, "Cannot create the server's catalogue " + path.string());
    }
    ::chmod(path.c_str(), 0600);
    sqlite3_busy_timeout(db, 30000);
    char* err = nullptr;
    // BEGIN IMMEDIATE takes the write lock up front. If two processes both find the file missing,
    // the second waits and its statements then change nothing.
    int rc = sqlite3_exec(db,
                          "BEGIN IMMEDIATE;"
                          "CREATE TABLE IF NOT EXISTS servers(name TEXT COLLATE NOCASE PRIMARY KEY);"
                          "CREATE TABLE IF NOT EXISTS databases(name TEXT COLLATE NOCASE PRIMARY KEY, file TEXT NOT NULL);"
                          "CREATE TABLE IF NOT EXISTS logins(name TEXT COLLATE NOCASE PRIMARY KEY, password TEXT NOT NULL,"
                          " default_database TEXT);"
                          "CREATE TABLE IF NOT EXISTS server_addresses(name TEXT COLLATE NOCASE PRIMARY KEY,"
                          " host TEXT NOT NULL, port INTEGER NOT NULL);"
                          "INSERT OR IGNORE INTO databases VALUES('EFTInfo', 'eftinfo.db');"
                          "INSERT OR IGNORE INTO databases VALUES('EFTReports', 'eftreports.db');"
                          "COMMIT;",
                          nullptr, nullptr, &err);
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) RaiseProvider(kErrUnspecified, "Cannot create the server's catalogue: " + message);
    return path;
}

void SimulatedServer::AddServer(const std::string& name) {
    Master().Query("INSERT OR REPLACE INTO servers(name) VALUES(?1)", {name});
}

void SimulatedServer::AddPostgresServer(const std::string& name, const PgAddress& address) {
    Master master;
    master.Query("CREATE TABLE IF NOT EXISTS server_addresses(name TEXT COLLATE NOCASE PRIMARY KEY, host TEXT NOT NULL,"
                 " port INTEGER NOT NULL)",
                 {});
    master.Query("INSERT OR REPLACE INTO server_addresses(name, host, port) VALUES(?1, ?2, ?3)",
                 {name, address.host, std::to_string(address.port)});
}

void SimulatedServer::AddDatabase(const std::string& name, const std::string& file) {
    Master().Query("INSERT OR REPLACE INTO databases(name, file) VALUES(?1, ?2)", {name, file});
}

void SimulatedServer::AddLogin(const std::string& name, const std::string& password,
                               const std::string& defaultDatabase) {
    Master().Query("INSERT OR REPLACE INTO logins(name, password, default_database) VALUES(?1, ?2, ?3)",
                   {name, HashPassword(password), defaultDatabase});
}

ServerDatabase SimulatedServer::Connect(const std::string& dataSource, const std::string& user,
                                        const std::string& password, const std::string& catalog) {
    Master master;
    // A master.db older than the server addresses has none.
    if (master.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'server_addresses'", {})) {
        // This lookup precedes the built-in local names, so an address stored for "localhost"
        // takes priority over the local files. The password is not used on this path.
        if (auto address = master.Query("SELECT host, port FROM server_addresses WHERE name = ?1", {dataSource})) {
            ServerDatabase db;
            db.onServer = true;
            db.server = {(*address)[0], std::atoi((*address)[1].c_str())};
            db.catalog = catalog.empty() ? user : catalog;
            for (char c : db.catalog) db.database += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return db;
        }
    }
    if (!AlwaysAccepted(dataSource) && !master.Query("SELECT name FROM servers WHERE name = ?1", {dataSource}))
        RaiseProvider(kErrUnspecified, "Server '" + dataSource + "' does not exist or access denied.");
    std::optional<std::vector<std::string>> login;
    if (!user.empty()) login = master.Query("SELECT password, default_database FROM logins WHERE name = ?1", {user});
    // An unknown user, an empty one and a wrong password all end in the same error. Testing login
    // first also keeps the dereference from running on an empty result.
    if (!login || !VerifyPassword(password, (*login)[0]))
        RaiseProvider(kErrLoginFailed, "Login failed for user '" + user + "'.");
    std::string wanted = catalog.empty() ? (*login)[1] : catalog;
    auto db = master.Query("SELECT name, file FROM databases WHERE name = ?1", {wanted});
    if (!db) RaiseProvider(kErrUnspecified, "Cannot open database '" + wanted + "' requested by the login.");
    std::filesystem::path file = (*db)[1];
    if (file.is_relative()) file = files::SystemRoot::Path() / file;
    ServerDatabase out;
    // Takes the spelling from master.db, since the name matched without regard to case.
    out.catalog = (*db)[0];
    out.file = file;
    return out;
}

namespace {
std::string DsnKey(const std::string& dsn) { return "SOFTWARE\\ODBC\\ODBC.INI\\" + dsn; }
} // namespace

ServerDatabase SimulatedServer::ConnectDataSource(const std::string& dsn, const std::string& user,
                                                  const std::string& password) {
    auto database = dsn.empty() ? std::nullopt
                                : registry::ReadText(registry::HKEY_LOCAL_MACHINE, DsnKey(dsn), "Database");
    if (!database)
        RaiseProvider(kErrUnspecified, "Data source name '" + dsn + "' not found and no default driver specified");
    auto server = registry::ReadText(registry::HKEY_LOCAL_MACHINE, DsnKey(dsn), "Server");
    // A missing or empty "Server" value means the local server; an empty "Database" makes Connect
    // use the login's default.
    return Connect(server && !server->empty() ? *server : "(local)", user, password, *database);
}

void SimulatedServer::DefineDataSource(const std::string& dsn, const std::string& server,
                                       const std::string& database) {
    // The || stops at the first failed write. For a new name, failing on "Server" leaves no
    // "Database" value, and ConnectDataSource then reports the name as not found.
    if (registry::WriteText(registry::HKEY_LOCAL_MACHINE, DsnKey(dsn), "Server", server) != registry::ERROR_SUCCESS ||
        registry::WriteText(registry::HKEY_LOCAL_MACHINE, DsnKey(dsn), "Database", database) !=
            registry::ERROR_SUCCESS)
        RaiseProvider(kErrUnspecified, "Cannot define the data source " + dsn);
}

} // namespace vx::ado
