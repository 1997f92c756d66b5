// Registry.cpp - the registry functions over the root's registry.db: handles,
// access rights and the walk along key paths.
#include "platform/registry/Registry.h"

#include "platform/files/SystemRoot.h"
#include "platform/registry/RegistryDatabase.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vx::registry {

namespace {

namespace fs = std::filesystem;
using files::RootEvent;
using files::SystemRoot;

constexpr DWORD kMaxKeyNameLength = 255;
constexpr DWORD kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr HKEY kFirstHandle = 0x100;

struct OpenKey {
    std::int64_t id = 0;
    DWORD access = 0;
};

struct State {
    std::mutex mutex;
    std::unique_ptr<RegistryDatabase> db;
    std::uint64_t generation = 0;
    std::map<HKEY, OpenKey> handles;
    HKEY next = kFirstHandle;
    // The keys that opens reached, by starting key and path as given, while
    // the database's stamp stays `walksStamp`: the same keys are opened at
    // every sale, and the walk's split and look-ups of each name cost more
    // than the open itself.
    std::uint64_t walksStamp = 0;
    std::unordered_map<std::string, KeyRow> walks;
    // The same for paths whose key is not there: a reader looks for an
    // optional key at every sale.
    std::unordered_set<std::string> missing;
    // The open write batch (WriteBatch): its thread, how deep its batches
    // nest and the root generation it began on. Other threads' calls wait.
    int batchDepth = 0;
    std::thread::id batchThread;
    std::uint64_t batchGeneration = 0;
    std::condition_variable batchEnded;
};

State& TheState() {
    static State state;
    return state;
}

// The database and handles belong to one root: drop both when it closes.
void Forget(State& state) {
    state.walks.clear();
    state.missing.clear();
    state.handles.clear();
    state.db.reset();
    state.generation = 0;
}

[[maybe_unused]] const int kRootListener = SystemRoot::AddListener([](RootEvent event, const fs::path&) {
    if (event != RootEvent::Closing) return;
    auto& state = TheState();
    std::lock_guard lock(state.mutex);
    Forget(state);
});

bool IsPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS ||
           key == HKEY_CURRENT_CONFIG;
}

// Maps generic and "as much as allowed" requests onto key rights.
DWORD NormalizeAccess(DWORD access, bool readOnly) {
    if (access & MAXIMUM_ALLOWED) return readOnly ? KEY_READ : KEY_ALL_ACCESS;
    DWORD rights = access & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL);
    if (access & GENERIC_READ) rights |= KEY_READ;
    if (access & GENERIC_WRITE) rights |= KEY_WRITE;
    if (access & GENERIC_ALL) rights |= KEY_ALL_ACCESS;
    return rights;
}

// Splits "a\b\c" into its names; one trailing "\" is allowed.
LSTATUS SplitPath(const char* subKey, std::vector<std::string>& names) {
    names.clear();
    if (!subKey || !*subKey) return ERROR_SUCCESS;
    std::string_view path(subKey);
    if (path.front() == '\\') return ERROR_BAD_PATHNAME;
    if (path.back() == '\\') path.remove_suffix(1);
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end == start) return ERROR_BAD_PATHNAME;
        if (end - start > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

std::string_view ValueName(const char* name) { return name ? std::string_view(name) : std::string_view(); }

// Holds the registry's lock for one call, with the database of the open root.
class Session {
public:
    Session() : state_(TheState()) {
        // The database of the root as it is now is the common case, and needs
        // no copy of the root's path: a database kept under the current
        // generation belongs to the open root (closing it drops the database).
        const std::uint64_t now = SystemRoot::Generation();
        lock_ = std::unique_lock<std::mutex>(state_.mutex);
        WaitForBatch();
        if (state_.db && state_.generation == now) return;
        lock_.unlock();
        // The root is read before the lock is taken: the root's listeners run
        // under the root's own lock and take this one.
        const fs::path root = SystemRoot::Path();
        const std::uint64_t generation = SystemRoot::Generation();
        lock_.lock();
        WaitForBatch();
        if (!state_.db || state_.generation != generation) {
            Forget(state_);
            state_.db = std::make_unique<RegistryDatabase>(root / "registry.db");
            state_.generation = generation;
        }
    }

    RegistryDatabase& db() { return *state_.db; }
    State& state() { return state_; }

    // The key and rights behind a handle; nullopt for a handle not open.
    std::optional<OpenKey> Resolve(HKEY key) {
        if (IsPredefined(key)) return OpenKey{db().HiveKey(key), KEY_ALL_ACCESS};
        auto it = state_.handles.find(key);
        if (it == state_.handles.end()) return std::nullopt;
        return it->second;
    }

    HKEY NewHandle(std::int64_t id, DWORD access) {
        while (state_.handles.count(state_.next) || state_.next >= HKEY_CLASSES_ROOT || state_.next == 0) {
            state_.next = state_.next >= HKEY_CLASSES_ROOT ? kFirstHandle : state_.next + 4;
        }
        const HKEY handle = state_.next;
        state_.next += 4;
        state_.handles.emplace(handle, OpenKey{id, access});
        return handle;
    }

    bool Close(HKEY key) { return state_.handles.erase(key) > 0; }

    // The key an open of `path` from `from` reached while nothing changed
    // since (the database's stamp is the same); nullptr when none is kept.
    const KeyRow* KeptWalk(const std::string& walk) {
        if (state_.walksStamp != db().Stamp()) {
            state_.walks.clear();
            state_.missing.clear();
            state_.walksStamp = db().Stamp();
        }
        auto it = state_.walks.find(walk);
        return it == state_.walks.end() ? nullptr : &it->second;
    }

    // Whether the walk was kept as reaching no key (KeptWalk checked the stamp).
    bool KeptMissing(const std::string& walk) const { return state_.missing.count(walk) != 0; }

    void KeepWalk(std::string walk, const KeyRow& row) {
        // Paths made up without end do not grow the table without end.
        if (state_.walks.size() >= 1024) state_.walks.clear();
        state_.walks.emplace(std::move(walk), row);
    }

    void KeepMissing(std::string walk) {
        if (state_.missing.size() >= 1024) state_.missing.clear();
        state_.missing.insert(std::move(walk));
    }

private:
    // Another thread's batch keeps its transaction to itself.
    void WaitForBatch() {
        const auto me = std::this_thread::get_id();
        state_.batchEnded.wait(lock_, [&] { return state_.batchDepth == 0 || state_.batchThread == me; });
    }

    State& state_;
    std::unique_lock<std::mutex> lock_;
};

// Runs one call, turning a storage failure into the registry's status.
template <typename F>
LSTATUS Guarded(F&& body) {
    try {
        return body();
    } catch (const StoreError&) {
        return ERROR_REGISTRY_IO_FAILED;
    } catch (const std::filesystem::filesystem_error&) {
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// Walks `names` down from the key `from`; `found` is the last key reached.
LSTATUS Walk(RegistryDatabase& db, std::int64_t from, const std::vector<std::string>& names, KeyRow& found) {
    auto row = db.Key(from);
    if (!row) return ERROR_KEY_DELETED;
    for (const auto& name : names) {
        row = db.Child(row->id, name);
        if (!row) return ERROR_FILE_NOT_FOUND;
    }
    found = *row;
    return ERROR_SUCCESS;
}

// The key of a handle, checked to exist and to carry `needed` rights.
LSTATUS KeyOf(Session& session, HKEY key, DWORD needed, OpenKey& open) {
    auto resolved = session.Resolve(key);
    if (!resolved) return ERROR_INVALID_HANDLE;
    if ((resolved->access & needed) != needed) return ERROR_ACCESS_DENIED;
    if (!session.db().Key(resolved->id)) return ERROR_KEY_DELETED;
    open = *resolved;
    return ERROR_SUCCESS;
}

LSTATUS CopyName(const std::string& name, char* buffer, DWORD* size) {
    if (!buffer || !size) return ERROR_INVALID_PARAMETER;
    if (*size <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LSTATUS CopyData(const ValueRow& value, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    if (type) *type = value.type;
    const auto needed = static_cast<DWORD>(value.bytes.size());
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed) std::memcpy(data, value.bytes.data(), needed);
    }
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

} // namespace

WriteBatch::WriteBatch() {
    try {
        Session session;
        State& state = session.state();
        if (state.batchDepth == 0) {
            session.db().BeginBatch();
            state.batchThread = std::this_thread::get_id();
            state.batchGeneration = state.generation;
        }
        ++state.batchDepth;
        open_ = true;
    } catch (const StoreError&) {
        // No batch: each call commits alone, as outside one.
    } catch (const std::filesystem::filesystem_error&) {
    }
}

WriteBatch::~WriteBatch() {
    if (open_) End();
}

LSTATUS WriteBatch::End() {
    if (!open_) return ERROR_SUCCESS;
    open_ = false;
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    LSTATUS status = ERROR_SUCCESS;
    // A root closed since has committed the batch with its database.
    if (--state.batchDepth == 0) {
        if (state.db && state.generation == state.batchGeneration && state.db->InBatch()) {
            try {
                state.db->EndBatch();
            } catch (const StoreError&) {
                status = ERROR_REGISTRY_IO_FAILED;
            }
        }
        state.batchThread = {};
        state.batchEnded.notify_all();
    }
    return status;
}

LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, DWORD /*options*/, DWORD access, HKEY* result) {
    return Guarded([&] {
        if (!result) return ERROR_INVALID_PARAMETER;
        Session session;
        auto parent = session.Resolve(key);
        if (!parent) return ERROR_INVALID_HANDLE;
        RegistryDatabase::Transaction tx(session.db(), false);
        KeyRow row;
        // Only a walk that reached its key is kept: its path was valid.
        const bool named = subKey && *subKey;
        std::string walk;
        const KeyRow* kept = nullptr;
        if (named) {
            walk = std::to_string(parent->id) + ':' + subKey;
            kept = session.KeptWalk(walk);
            if (!kept && session.KeptMissing(walk)) return ERROR_FILE_NOT_FOUND;
        }
        if (kept) {
            row = *kept;
        } else {
            std::vector<std::string> names;
            if (LSTATUS status = SplitPath(subKey, names)) return status;
            if (LSTATUS status = Walk(session.db(), parent->id, names, row)) {
                // A valid path to no key stays so until the registry changes.
                if (named && status == ERROR_FILE_NOT_FOUND) session.KeepMissing(std::move(walk));
                return status;
            }
            if (named) session.KeepWalk(std::move(walk), row);
        }
        const DWORD rights = NormalizeAccess(access, row.readOnly);
        if (row.readOnly && (rights & kWriteRights)) return ERROR_ACCESS_DENIED;
        // Opening a predefined key itself answers the predefined handle.
        *result = (!named && IsPredefined(key)) ? key : session.NewHandle(row.id, rights);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegOpenKey(HKEY key, const char* subKey, HKEY* result) {
    return RegOpenKeyEx(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, DWORD /*reserved*/, const char* /*className*/,
                       DWORD /*options*/, DWORD access, const void* /*security*/, HKEY* result,
                       DWORD* disposition) {
    return Guarded([&] {
        if (!result) return ERROR_INVALID_PARAMETER;
        Session session;
        auto parent = session.Resolve(key);
        if (!parent) return ERROR_INVALID_HANDLE;
        std::vector<std::string> names;
        if (LSTATUS status = SplitPath(subKey, names)) return status;
        auto& db = session.db();
        // A path that is all there is opened without taking the write lock.
        {
            RegistryDatabase::Transaction read(db, false);
            KeyRow found;
            if (Walk(db, parent->id, names, found) == ERROR_SUCCESS) {
                const DWORD rights = NormalizeAccess(access, found.readOnly);
                if (found.readOnly && (rights & kWriteRights)) return ERROR_ACCESS_DENIED;
                *result = (names.empty() && IsPredefined(key)) ? key : session.NewHandle(found.id, rights);
                if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
                return ERROR_SUCCESS;
            }
        }
        RegistryDatabase::Transaction tx(db, true);
        auto row = db.Key(parent->id);
        if (!row) return ERROR_KEY_DELETED;
        bool created = false;
        for (const auto& name : names) {
            auto child = db.Child(row->id, name);
            if (!child) {
                if (!(parent->access & KEY_CREATE_SUB_KEY) || row->readOnly) return ERROR_ACCESS_DENIED;
                child = KeyRow{db.AddChild(row->id, name), false, false};
                created = true;
            }
            row = child;
        }
        const DWORD rights = NormalizeAccess(access, row->readOnly);
        if (row->readOnly && (rights & kWriteRights)) return ERROR_ACCESS_DENIED;
        tx.Commit();
        *result = (names.empty() && IsPredefined(key)) ? key : session.NewHandle(row->id, rights);
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCreateKey(HKEY key, const char* subKey, HKEY* result) {
    return RegCreateKeyEx(key, subKey, 0, nullptr, 0, MAXIMUM_ALLOWED, nullptr, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key) {
    return Guarded([&] {
        if (IsPredefined(key)) return ERROR_SUCCESS;
        Session session;
        return session.Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

LSTATUS RegQueryValueEx(HKEY key, const char* valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                        DWORD* size) {
    return Guarded([&] {
        if (data && !size) return ERROR_INVALID_PARAMETER;
        Session session;
        RegistryDatabase::Transaction tx(session.db(), false);
        OpenKey open;
        if (LSTATUS status = KeyOf(session, key, KEY_QUERY_VALUE, open)) return status;
        auto value = session.db().Value(open.id, ValueName(valueName));
        if (!value) return ERROR_FILE_NOT_FOUND;
        return CopyData(*value, type, data, size);
    });
}

LSTATUS RegSetValueEx(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                      DWORD size) {
    return Guarded([&] {
        if ((!data && size) || (type == REG_DWORD && size != 4)) return ERROR_INVALID_PARAMETER;
        Session session;
        const std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
        // Writing what is there already changes nothing: no write lock, no commit.
        {
            RegistryDatabase::Transaction read(session.db(), false);
            OpenKey open;
            if (KeyOf(session, key, KEY_SET_VALUE, open) == ERROR_SUCCESS) {
                auto value = session.db().Value(open.id, ValueName(valueName));
                if (value && value->type == type && value->bytes == bytes) return ERROR_SUCCESS;
            }
        }
        RegistryDatabase::Transaction tx(session.db(), true);
        OpenKey open;
        if (LSTATUS status = KeyOf(session, key, KEY_SET_VALUE, open)) return status;
        session.db().SetValue(open.id, ValueName(valueName), type, bytes);
        tx.Commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKey(HKEY key, const char* subKey) {
    return Guarded([&] {
        if (!subKey) return ERROR_INVALID_PARAMETER;
        Session session;
        auto& db = session.db();
        RegistryDatabase::Transaction tx(db, true);
        OpenKey open;
        KeyRow target;
        if (!*subKey) {
            if (IsPredefined(key)) return ERROR_ACCESS_DENIED;
            if (LSTATUS status = KeyOf(session, key, DELETE, open)) return status;
            target = *db.Key(open.id);
        } else {
            if (LSTATUS status = KeyOf(session, key, 0, open)) return status;
            std::vector<std::string> names;
            if (LSTATUS status = SplitPath(subKey, names)) return status;
            if (LSTATUS status = Walk(db, open.id, names, target)) return status;
        }
        if (target.fixed || target.readOnly || db.HasChildren(target.id)) return ERROR_ACCESS_DENIED;
        db.DeleteKeys({target});
        tx.Commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteTree(HKEY key, const char* subKey) {
    return Guarded([&] {
        Session session;
        auto& db = session.db();
        RegistryDatabase::Transaction tx(db, true);
        OpenKey open;
        const bool keepTop = !subKey || !*subKey;
        if (LSTATUS status = KeyOf(session, key, keepTop ? KEY_SET_VALUE : 0, open)) return status;
        KeyRow top;
        std::vector<std::string> names;
        if (LSTATUS status = SplitPath(subKey, names)) return status;
        if (LSTATUS status = Walk(db, open.id, names, top)) return status;
        std::vector<KeyRow> tree = db.Subtree(top.id);
        std::vector<KeyRow> doomed;
        for (const auto& row : tree) {
            if (keepTop && row.id == top.id) {
                if (row.readOnly) return ERROR_ACCESS_DENIED;
                continue;
            }
            if (row.fixed || row.readOnly) return ERROR_ACCESS_DENIED;
            doomed.push_back(row);
        }
        if (keepTop) db.DeleteValues(top.id);
        db.DeleteKeys(doomed);
        tx.Commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValue(HKEY key, const char* valueName) {
    return Guarded([&] {
        Session session;
        RegistryDatabase::Transaction tx(session.db(), true);
        OpenKey open;
        if (LSTATUS status = KeyOf(session, key, KEY_SET_VALUE, open)) return status;
        if (!session.db().DeleteValue(open.id, ValueName(valueName))) return ERROR_FILE_NOT_FOUND;
        tx.Commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize) {
    DWORD size = nameSize;
    return RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/,
                     char* className, DWORD* classSize, void* lastWriteTime) {
    return Guarded([&] {
        Session session;
        RegistryDatabase::Transaction tx(session.db(), false);
        OpenKey open;
        if (LSTATUS status = KeyOf(session, key, KEY_ENUMERATE_SUB_KEYS, open)) return status;
        auto child = session.db().ChildAt(open.id, index);
        if (!child) return ERROR_NO_MORE_ITEMS;
        if (LSTATUS status = CopyName(*child, name, nameSize)) return status;
        if (classSize) {
            if (className && *classSize) className[0] = '\0';
            *classSize = 0;
        }
        if (lastWriteTime) std::memset(lastWriteTime, 0, 8);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/,
                     DWORD* type, BYTE* data, DWORD* dataSize) {
    return Guarded([&] {
        Session session;
        RegistryDatabase::Transaction tx(session.db(), false);
        OpenKey open;
        if (LSTATUS status = KeyOf(session, key, KEY_QUERY_VALUE, open)) return status;
        auto value = session.db().ValueAt(open.id, index);
        if (!value) return ERROR_NO_MORE_ITEMS;
        if (LSTATUS status = CopyName(value->name, name, nameSize)) return status;
        return CopyData(*value, type, data, dataSize);
    });
}

LSTATUS RegFlushKey(HKEY key) {
    return Guarded([&] {
        Session session;
        return session.Resolve(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

std::uint64_t ChangeStamp() {
    try {
        Session s;
        RegistryDatabase::Transaction tx(s.db(), false);
        return s.db().Stamp();
    } catch (const std::exception&) {
        return 0;  // no stamp (no root, a storage failure): the reader reads again
    }
}

LSTATUS SetKeyReadOnly(HKEY key, const char* subKey, bool readOnly) {
    return Guarded([&] {
        Session session;
        auto& db = session.db();
        RegistryDatabase::Transaction tx(db, true);
        OpenKey open;
        if (LSTATUS status = KeyOf(session, key, 0, open)) return status;
        std::vector<std::string> names;
        if (LSTATUS status = SplitPath(subKey, names)) return status;
        KeyRow row;
        if (LSTATUS status = Walk(db, open.id, names, row)) return status;
        db.SetReadOnly(row.id, readOnly);
        tx.Commit();
        return ERROR_SUCCESS;
    });
}

} // namespace vx::registry
