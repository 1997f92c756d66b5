// SimulatedServer.cpp - master.db: servers, catalogues, logins (see
// SimulatedServer.h).
#include "platform/ado/SimulatedServer.h"

// The key derivation copies plain SHA-256 states (see Derive), an interface
// the library keeps but marks as old.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ado/AdoErrors.h"
#include "platform/vb/Windows1252.h"
#include "platform/files/SystemRoot.h"
#include "platform/registry/RegistryValues.h"
#include "platform/registry/SqliteFiles.h"

namespace vx::ado {

namespace {

constexpr int kIterations = 20000;
constexpr const char* kHashPrefix = "pbkdf2-sha256$";

std::string Hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::vector<unsigned char> Unhex(const std::string& s) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// PBKDF2-HMAC-SHA256 (RFC 8018) of one 32-byte block, as hex: the derivation
// PKCS5_PBKDF2_HMAC makes, byte for byte. The key's inner and outer hash
// states are taken once and copied for each iteration, so an iteration costs
// its two compressions and little more: the iterations set what a guess
// costs, and the library's per-iteration set-up only made the till's login
// slower. The states are the library's plain SHA-256 contexts, copied as
// values: a digest context of the provider interface allocates and wipes a
// fresh state at every copy, which cost more than the compressions.
std::string Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations) {
    constexpr std::size_t kBlock = 64;  // SHA-256's block
    constexpr std::size_t kSize = 32;   // and its digest
    unsigned char key[kBlock] = {};
    SHA256_CTX inner, outer, work;
    bool ok = true;
    if (password.size() > kBlock) {
        ok = SHA256_Init(&work) == 1 && SHA256_Update(&work, password.data(), password.size()) == 1 &&
             SHA256_Final(key, &work) == 1;
    } else {
        std::memcpy(key, password.data(), password.size());
    }
    unsigned char pad[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x36;
    ok = ok && SHA256_Init(&inner) == 1 && SHA256_Update(&inner, pad, kBlock) == 1;
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x5c;
    ok = ok && SHA256_Init(&outer) == 1 && SHA256_Update(&outer, pad, kBlock) == 1;
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);

    // U1 = HMAC(salt || INT(1)), Ui = HMAC(Ui-1); the key is U1 ^ ... ^ Uc.
    std::vector<unsigned char> first(salt);
    first.insert(first.end(), {0, 0, 0, 1});
    unsigned char sum[kSize] = {};
    // After the first, every message of a hash is one 32-byte digest behind
    // a key block: the one block left is the digest, SHA-256's padding and
    // the length (96 bytes), compressed straight into a copy of the state.
    unsigned char block[kBlock] = {};
    block[kSize] = 0x80;
    block[kBlock - 2] = 0x03;  // 768 bits
    // The compression reads and writes only the chaining words of a state.
    auto hashBlock = [&](const SHA256_CTX& from) {
        std::memcpy(work.h, from.h, sizeof work.h);
        SHA256_Transform(&work, block);
        for (std::size_t j = 0; j < kSize / 4; ++j) {
            const SHA_LONG h = work.h[j];
            block[4 * j] = static_cast<unsigned char>(h >> 24);
            block[4 * j + 1] = static_cast<unsigned char>(h >> 16);
            block[4 * j + 2] = static_cast<unsigned char>(h >> 8);
            block[4 * j + 3] = static_cast<unsigned char>(h);
        }
    };
    for (int i = 0; ok && i < iterations; ++i) {
        if (i == 0) {
            work = inner;
            ok = SHA256_Update(&work, first.data(), first.size()) == 1 && SHA256_Final(block, &work) == 1;
        } else {
            hashBlock(inner);
        }
        hashBlock(outer);
        for (std::size_t j = 0; j < kSize; ++j) sum[j] ^= block[j];
    }
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&work, sizeof work);
    if (!ok) RaiseProvider(kErrUnspecified, "Cannot derive the password's key");
    return Hex(sum, sizeof sum);
}

std::string HashPassword(const std::string& password) {
    std::vector<unsigned char> salt(16);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        RaiseProvider(kErrUnspecified, "Cannot make a password salt");
    return std::string(kHashPrefix) + std::to_string(kIterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
           Derive(password, salt, kIterations);
}

// A digest of a password checked against `stored`: a process opens several
// connections with one login, and the key derivation runs for the first only.
// Plain SHA-256 as the derivation's: the library's digest interface loads and
// configures its providers at its first use, which cost a till's start more
// than the derivation itself.
std::string Checked(const std::string& password, const std::string& stored) {
    const char separator = '\0';
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256_CTX context;
    const bool ok = SHA256_Init(&context) == 1 && SHA256_Update(&context, stored.data(), stored.size()) == 1 &&
                    SHA256_Update(&context, &separator, 1) == 1 &&
                    SHA256_Update(&context, password.data(), password.size()) == 1 && SHA256_Final(md, &context) == 1;
    OPENSSL_cleanse(&context, sizeof context);
    if (!ok) RaiseProvider(kErrUnspecified, "Cannot check the password");
    return std::string(reinterpret_cast<const char*>(md), sizeof md);
}

std::mutex gCheckedMutex;
std::map<std::string, std::string> gChecked;  // stored hash -> Checked() of the password that matched it

bool DeriveAndCompare(const std::string& password, const std::string& stored);

// Stored form "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>".
bool VerifyPassword(const std::string& password, const std::string& stored) {
    const std::string digest = Checked(password, stored);
    {
        std::lock_guard lock(gCheckedMutex);
        auto it = gChecked.find(stored);
        if (it != gChecked.end() && it->second.size() == digest.size() &&
            CRYPTO_memcmp(it->second.data(), digest.data(), digest.size()) == 0) {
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
    size_t a = rest.find('$'), b = rest.find('$', a == std::string::npos ? 0 : a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    int iterations = std::atoi(rest.substr(0, a).c_str());
    if (iterations <= 0) return false;
    std::string expect = rest.substr(b + 1);
    std::string got = Derive(password, Unhex(rest.substr(a + 1, b - a - 1)), iterations);
    return got.size() == expect.size() && CRYPTO_memcmp(got.data(), expect.data(), got.size()) == 0;
}

class Master {
public:
    Master() {
        auto path = SimulatedServer::MasterFile();
        if (registry::OpenSqliteFile(path, SQLITE_OPEN_READWRITE, &db_) != SQLITE_OK)
            RaiseProvider(kErrUnspecified, "Cannot open the server's catalogue " + path.string());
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
            sqlite3_bind_text(st, static_cast<int>(i) + 1, u.c_str(), -1, SQLITE_TRANSIENT);
        }
        int rc = sqlite3_step(st);
        std::optional<std::vector<std::string>> row;
        if (rc == SQLITE_ROW) {
            row.emplace();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row->push_back(vb::Windows1252FromUtf8(t ? reinterpret_cast<const char*>(t) : ""));
            }
        }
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
    if (std::filesystem::exists(path)) return path;
    sqlite3* db = nullptr;
    if (registry::OpenSqliteFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db) != SQLITE_OK) {
        sqlite3_close_v2(db);
        RaiseProvider(kErrUnspecified, "Cannot create the server's catalogue " + path.string());
    }
    ::chmod(path.c_str(), 0600);
    sqlite3_busy_timeout(db, 30000);
    char* err = nullptr;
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
    if (!login || !VerifyPassword(password, (*login)[0]))
        RaiseProvider(kErrLoginFailed, "Login failed for user '" + user + "'.");
    std::string wanted = catalog.empty() ? (*login)[1] : catalog;
    auto db = master.Query("SELECT name, file FROM databases WHERE name = ?1", {wanted});
    if (!db) RaiseProvider(kErrUnspecified, "Cannot open database '" + wanted + "' requested by the login.");
    std::filesystem::path file = (*db)[1];
    if (file.is_relative()) file = files::SystemRoot::Path() / file;
    ServerDatabase out;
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
    return Connect(server && !server->empty() ? *server : "(local)", user, password, *database);
}

void SimulatedServer::DefineDataSource(const std::string& dsn, const std::string& server,
                                       const std::string& database) {
    if (registry::WriteText(registry::HKEY_LOCAL_MACHINE, DsnKey(dsn), "Server", server) != registry::ERROR_SUCCESS ||
        registry::WriteText(registry::HKEY_LOCAL_MACHINE, DsnKey(dsn), "Database", database) !=
            registry::ERROR_SUCCESS)
        RaiseProvider(kErrUnspecified, "Cannot define the data source " + dsn);
}

} // namespace vx::ado
