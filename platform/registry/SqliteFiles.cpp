// SqliteFiles.cpp - the root's SQLite files under one set-up, and the
// file layer that writes a commit's log frames at once (see SqliteFiles.h).
#include "platform/registry/SqliteFiles.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace vx::registry {

namespace {

// A log file's gathered bytes are written before they pass this (a large
// transaction's frames, a store's seeding): the base layer writes less than
// 128 KiB in one call and reports a longer write as a full disk.
constexpr std::size_t kGatherLimit = 120 << 10;

sqlite3_vfs* gBase = nullptr;  // the process's default file layer, under ours

// A file of the base layer, in the memory SQLite gives after this struct.
// A write-ahead log's contiguous writes are kept in `pending` and written
// as one; everything else goes to the base file as it comes.
struct GatheredFile {
    sqlite3_file file;  // pMethods: one of kMethods
    sqlite3_file* real;
    std::string* pending;  // null for a file that is not a log
    sqlite3_int64 pendingAt;
};

GatheredFile* Of(sqlite3_file* f) { return reinterpret_cast<GatheredFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Of(f)->real; }

// Writes what the log file holds gathered; SQLite's result code.
int Flush(GatheredFile* g) {
    if (!g->pending || g->pending->empty()) return SQLITE_OK;
    const int rc = g->real->pMethods->xWrite(g->real, g->pending->data(), static_cast<int>(g->pending->size()),
                                             g->pendingAt);
    g->pending->clear();
    return rc;
}

int Close(sqlite3_file* f) {
    GatheredFile* g = Of(f);
    int rc = Flush(g);
    const int closed = g->real->pMethods->xClose(g->real);
    if (rc == SQLITE_OK) rc = closed;
    delete g->pending;
    g->pending = nullptr;
    return rc;
}

int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    if (const int rc = Flush(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}

int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    GatheredFile* g = Of(f);
    if (!g->pending || static_cast<std::size_t>(amount) > kGatherLimit) {
        if (const int rc = Flush(g); rc != SQLITE_OK) return rc;
        return g->real->pMethods->xWrite(g->real, data, amount, offset);
    }
    const bool follows = !g->pending->empty() && offset == g->pendingAt + static_cast<sqlite3_int64>(g->pending->size());
    if (!follows || g->pending->size() + static_cast<std::size_t>(amount) > kGatherLimit) {
        if (const int rc = Flush(g); rc != SQLITE_OK) return rc;
        g->pendingAt = offset;
    }
    try {
        g->pending->append(static_cast<const char*>(data), static_cast<std::size_t>(amount));
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    return SQLITE_OK;
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (const int rc = Flush(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}

int Sync(sqlite3_file* f, int flags) {
    if (const int rc = Flush(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xSync(Real(f), flags);
}

int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (const int rc = Flush(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xFileSize(Real(f), size);
}

int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }

int FileControl(sqlite3_file* f, int op, void* arg) {
    if (const int rc = Flush(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}

int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    if (const int rc = Flush(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), offset, p); }

// The methods of each version a base file may have: ours offer no more
// than the file under them.
constexpr sqlite3_io_methods MethodsOf(int version) {
    return {version,  Close,       Read,      Write,     Truncate,     Sync,
            FileSize, Lock,        Unlock,    CheckReservedLock, FileControl, SectorSize,
            DeviceCharacteristics, version >= 2 ? ShmMap : nullptr, version >= 2 ? ShmLock : nullptr,
            version >= 2 ? ShmBarrier : nullptr, version >= 2 ? ShmUnmap : nullptr,
            version >= 3 ? Fetch : nullptr, version >= 3 ? Unfetch : nullptr};
}
constexpr sqlite3_io_methods kMethods[3] = {MethodsOf(1), MethodsOf(2), MethodsOf(3)};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    GatheredFile* g = Of(f);
    g->file.pMethods = nullptr;
    g->real = reinterpret_cast<sqlite3_file*>(g + 1);
    g->pending = nullptr;
    g->pendingAt = 0;
    const int rc = gBase->xOpen(gBase, name, g->real, flags, outFlags);
    if (rc != SQLITE_OK || !g->real->pMethods) {
        // The base layer has closed what it opened, or opened nothing.
        return rc;
    }
    if (flags & SQLITE_OPEN_WAL) {
        g->pending = new (std::nothrow) std::string;
        if (!g->pending) {
            g->real->pMethods->xClose(g->real);
            return SQLITE_NOMEM;
        }
    }
    int version = g->real->pMethods->iVersion;
    if (version > 3) version = 3;
    if (version < 1) version = 1;
    g->file.pMethods = &kMethods[version - 1];
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) { return gBase->xDelete(gBase, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return gBase->xAccess(gBase, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return gBase->xFullPathname(gBase, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return gBase->xDlOpen(gBase, name); }
void DlError(sqlite3_vfs*, int size, char* out) { gBase->xDlError(gBase, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return gBase->xDlSym(gBase, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { gBase->xDlClose(gBase, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return gBase->xRandomness(gBase, size, out); }
int Sleep(sqlite3_vfs*, int micro) { return gBase->xSleep(gBase, micro); }
int CurrentTime(sqlite3_vfs*, double* out) { return gBase->xCurrentTime(gBase, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return gBase->xGetLastError(gBase, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return gBase->xCurrentTimeInt64(gBase, out); }

sqlite3_vfs gGathered;

// Registers the layer over the default one (not as the default): once.
bool RegisterGathered() {
    gBase = sqlite3_vfs_find(nullptr);
    if (!gBase || gBase->iVersion < 2) return false;
    gGathered.iVersion = 2;
    gGathered.szOsFile = static_cast<int>(sizeof(GatheredFile)) + gBase->szOsFile;
    gGathered.mxPathname = gBase->mxPathname;
    gGathered.zName = kGatheredLogFiles;
    gGathered.xOpen = Open;
    gGathered.xDelete = Delete;
    gGathered.xAccess = Access;
    gGathered.xFullPathname = FullPathname;
    gGathered.xDlOpen = DlOpen;
    gGathered.xDlError = DlError;
    gGathered.xDlSym = DlSym;
    gGathered.xDlClose = DlClose;
    gGathered.xRandomness = Randomness;
    gGathered.xSleep = Sleep;
    gGathered.xCurrentTime = CurrentTime;
    gGathered.xGetLastError = GetLastError;
    gGathered.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&gGathered, 0) == SQLITE_OK;
}

} // namespace

// Before anything that starts SQLite: SQLITE_MISUSE when SQLite has started
// already, and its set-up stays.
void ConfigureSqlite() {
    static std::once_flag configured;
    std::call_once(configured, [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    });
}

const char* GatheredLogFiles() {
    ConfigureSqlite();
    static const bool registered = RegisterGathered();
    return registered ? kGatheredLogFiles : nullptr;
}

int OpenSqliteFile(const std::filesystem::path& file, int flags, sqlite3** db, bool gatherLogWrites) {
    ConfigureSqlite();
    return sqlite3_open_v2(file.c_str(), db, flags, gatherLogWrites ? GatheredLogFiles() : nullptr);
}

} // namespace vx::registry
