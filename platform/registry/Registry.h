// Registry.h - the Windows registry of the system root: the ANSI registry
// functions the system calls, with Windows' handles, access rights, value
// types and status codes.
//
// Exports: the handle, status and value types (HKEY, DWORD, LSTATUS, BYTE);
// the predefined keys HKEY_CLASSES_ROOT ... HKEY_CURRENT_CONFIG; access rights,
// value types, dispositions and status codes; RegOpenKeyEx, RegOpenKey,
// RegCreateKeyEx, RegCreateKey, RegCloseKey, RegQueryValueEx, RegSetValueEx,
// RegDeleteKey, RegDeleteTree, RegDeleteValue, RegEnumKey, RegEnumKeyEx,
// RegEnumValue, RegFlushKey; ChangeStamp (for readers that keep what they
// derived); WriteBatch (many writes, one commit); the test switch SetKeyReadOnly.
//
// Model. The registry is the SQLite file "registry.db" of the open system
// root, shared by every process of the root: each call that changes it is one
// transaction (outside a WriteBatch), seen by every other process as soon as
// it returns (reads are served from a per-process copy that any other
// process's commit drops), so RegFlushKey has nothing left to do. Three hives are stored: HKEY_LOCAL_MACHINE, HKEY_USERS
// and HKEY_CURRENT_CONFIG (which starts empty). HKEY_CLASSES_ROOT is a view of
// HKEY_LOCAL_MACHINE "SOFTWARE\Classes", and HKEY_CURRENT_USER one of the
// single user's hive, which HKEY_USERS lists under the name kUserHiveName.
// Key and value names are compared without regard to case and keep the case
// they were created with; subkeys enumerate in ascending order of their
// upper-cased names. Value bytes are kept exactly as the caller wrote them,
// with the caller's length (a REG_SZ keeps or lacks its final NUL as written).
//
// A handle keeps the access it was opened with; a call outside it answers
// ERROR_ACCESS_DENIED. Security arguments are accepted and ignored. Handles
// belong to the process and to the root: when the root closes, every handle
// becomes invalid. Failures are status codes, never exceptions; the storage
// failing (a damaged or unwritable file) answers ERROR_REGISTRY_IO_FAILED.
#pragma once

#include <cstdint>

namespace vx::registry {

using HKEY = std::uint32_t;
using DWORD = std::uint32_t;
using LSTATUS = std::int32_t;
using BYTE = std::uint8_t;

// Predefined keys, with Windows' numbers.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// The name of the one user's hive under HKEY_USERS.
inline constexpr const char* kUserHiveName = "S-1-5-21-1000-1000-1000-1001";

// Access rights.
inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr DWORD KEY_NOTIFY = 0x0010;
inline constexpr DWORD KEY_CREATE_LINK = 0x0020;
inline constexpr DWORD KEY_WOW64_64KEY = 0x0100;
inline constexpr DWORD KEY_WOW64_32KEY = 0x0200;
inline constexpr DWORD DELETE = 0x00010000;
inline constexpr DWORD READ_CONTROL = 0x00020000;
inline constexpr DWORD WRITE_DAC = 0x00040000;
inline constexpr DWORD WRITE_OWNER = 0x00080000;
inline constexpr DWORD KEY_READ = 0x00020019;
inline constexpr DWORD KEY_WRITE = 0x00020006;
inline constexpr DWORD KEY_ALL_ACCESS = 0x000F003F;
inline constexpr DWORD MAXIMUM_ALLOWED = 0x02000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_READ = 0x80000000;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Dispositions of RegCreateKeyEx.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Status codes.
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_BAD_PATHNAME = 161;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;

// Opens the existing key `subKey` (a path of names joined by "\") below `key`
// with the rights `access` and puts its handle in `*result`. A null or empty
// `subKey` opens `key` itself again. Returns 0; 2 when a key of the path is
// missing; 5 when write rights are asked of a read-only key; 6 for a handle
// that is not open; 161 for a path with empty names; 87 for a null `result`
// or a name longer than 255 characters. `options` is ignored.
LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, DWORD access, HKEY* result);

// RegOpenKeyEx with the most rights the key allows.
LSTATUS RegOpenKey(HKEY key, const char* subKey, HKEY* result);

// Opens `subKey` below `key`, creating every missing key of the path, and
// puts its handle in `*result` and, when `disposition` is not null,
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY in `*disposition`. Creating a
// key needs KEY_CREATE_SUB_KEY on `key` and a parent that is not read-only
// (else 5). `reserved`, `className`, `options` and `security` are accepted
// and ignored. Other failures as RegOpenKeyEx.
LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* className,
                       DWORD options, DWORD access, const void* security, HKEY* result,
                       DWORD* disposition);

// RegCreateKeyEx with the most rights the key allows.
LSTATUS RegCreateKey(HKEY key, const char* subKey, HKEY* result);

// Closes a handle. Closing a predefined key does nothing and answers 0; a
// handle that is not open answers 6.
LSTATUS RegCloseKey(HKEY key);

// Reads the value `valueName` (null or "" for the key's default value) of the
// key: its type into `*type` and its bytes into `data`, whose size the caller
// gives in `*size` and which receives the value's length. With a null `data`
// only the length is reported (the size probe). A buffer too small answers 234
// with the needed length in `*size` and leaves `data` untouched. Needs
// KEY_QUERY_VALUE (else 5); a missing value answers 2; `data` without `size`
// answers 87; a key deleted since it was opened answers 1018.
LSTATUS RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                        DWORD* size);

// Writes the value `valueName` (null or "" for the default value) with type
// `type` and the `size` bytes at `data`, exactly as given, replacing the type
// and bytes of a value of the same name (whose name keeps its first case).
// Needs KEY_SET_VALUE (else 5). A REG_DWORD must be 4 bytes, and `data` may be
// null only for 0 bytes (else 87).
LSTATUS RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD size);

// Deletes the key `subKey` below `key`, or the key of the handle itself for an
// empty `subKey` (then the handle needs DELETE). Returns 0; 2 when missing; 5
// when it has subkeys, is read-only, or is a predefined key or a hive.
LSTATUS RegDeleteKey(HKEY key, const char* subKey);

// Deletes the key `subKey` below `key` with all its subkeys and values; with a
// null or empty `subKey`, deletes everything below `key` and its values but
// keeps the key (then the handle needs KEY_SET_VALUE). Answers 5, deleting
// nothing, when a key of the tree is read-only or a hive; 2 when missing.
LSTATUS RegDeleteTree(HKEY key, const char* subKey);

// Deletes a value of the key. Needs KEY_SET_VALUE (else 5); 2 when missing.
LSTATUS RegDeleteValue(HKEY key, const char* valueName);

// Copies the name of the subkey at `index` (enumeration order) with its NUL
// into `name`, a buffer of `nameSize` bytes. Needs KEY_ENUMERATE_SUB_KEYS
// (else 5); 259 past the last subkey; 234 when the buffer is too small.
LSTATUS RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize);

// As RegEnumKey, with the buffer size in `*nameSize`, which receives the
// name's length without its NUL on success. The class name is always empty
// (its length 0 into `*classSize`); the last write time is not kept and
// `lastWriteTime`, when not null, receives 8 zero bytes.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                     char* className, DWORD* classSize, void* lastWriteTime);

// Reports the value at `index` (in the order values were first written): its
// name into `name` (size in `*nameSize` as for RegEnumKeyEx) and, as for
// RegQueryValueEx, its type and bytes. Needs KEY_QUERY_VALUE (else 5); 259
// past the last value; 234 when either buffer is too small.
LSTATUS RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                     DWORD* type, BYTE* data, DWORD* dataSize);

// Answers 0 for an open handle (every call is already stored), else 6.
LSTATUS RegFlushKey(HKEY key);

// A number that stays the same while nothing in the open root's registry
// has changed, for a reader that keeps what it derived from the registry:
// any commit of another process, any write of this one or another root
// gives a new number. Costs one check of the file, as a read does.
std::uint64_t ChangeStamp();

// Makes the registry calls of this thread, until End, one commit of the
// root's registry: a module's registration writes hundreds of values, and a
// commit for each costs far more than the writes. Each call inside stays
// whole (one that fails undoes only its own writes); other processes see the
// batch's writes at End. While a batch is open, the other threads' calls
// wait for its End, and another process's writes wait for it as for any
// writer: it is for a thread that only writes, not one that waits on others.
// Batches of one thread nest; the outermost one commits. When the batch
// cannot begin, each call commits alone.
class WriteBatch {
public:
    WriteBatch();
    // Ends the batch (as End) when End was not called.
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
    // Commits: 0, or ERROR_REGISTRY_IO_FAILED when the commit failed and the
    // batch's writes were undone. A nested batch answers 0.
    LSTATUS End();

private:
    bool open_ = false;
};

// Test switch: makes the key `subKey` below `key` read-only (or writable
// again), in the stored registry, so that every process of the root sees it.
// A read-only key refuses write rights, new subkeys and deletion with 5.
// Returns 0, or the status of finding the key.
LSTATUS SetKeyReadOnly(HKEY key, const char* subKey, bool readOnly);

} // namespace vx::registry
