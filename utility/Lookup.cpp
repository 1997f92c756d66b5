// Lookup.cpp - the lookup engine: opening "system.dna", the cache and the
// binary search, gets and sets in place, hit counts, links and references.
#include "utility/Lookup.h"

#include "utility/DnaLayout.h"
#include "utility/LookupAccessors.h"
#include "utility/LookupInternal.h"
#include "utility/Pools.h"
#include "utility/ProcessLocks.h"
#include "utility/Reports.h"

#include "platform/files/CRuntime.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace vx::utility {

namespace {

namespace dna = utility::dna;

constexpr const char* kFileName = ".\\system.dna";
constexpr ULONG kHoldMs = 750;
// lookup_hits reads the whole index under one hold, so it gets a longer wait than the single
// lookups with their 750 ms.
constexpr ULONG kHitsHoldMs = 10000;
constexpr std::size_t kCopyPiece = 512;
constexpr std::size_t kCacheScanLimit = 100;
constexpr std::uint64_t kHitLimit = 4294967290ULL;
// A cache buffer is never smaller than this, so that a getter's resolved text
// (at most 495 characters and a NUL) fits whichever record the entry holds.
constexpr std::size_t kMinValueBuffer = 512;
// The count is shared by all nesting levels of one lookup_resolve_references call, so the 257th
// substitution fails wherever it happens.
constexpr std::size_t kMaxSubstitutions = 256;
constexpr std::size_t kMaxResolvedText = 255;

// One slot of the cache: a copy of an index record and a buffer for its value. The record tells
// where the value lies and how long it is, so a later hit can read the value again without
// searching the index.
struct CacheEntry {
    bool used = false;
    unsigned char record[dna::kRecordSize] = {};
    long absolute = 0; // the value's place in the volatile half
    // Getters hand out pointers into this buffer. It holds at least Length() + 1 bytes and starts
    // zeroed, so a NUL follows a value that fills its whole length.
    std::vector<char> buffer;

    USHORT Length() const { return dna::Get16(record + dna::kLengthOffset); }
    const char* Name() const { return reinterpret_cast<const char*>(record); }
};

// All the state of one open file. Apart from the busy flag, its fields are used under the mutex
// once the block is published in gBlock.
struct ControlBlock {
    unsigned char header[dna::kHeaderSize] = {};
    ULONG valueStart = 0;
    ULONG permanentStart = 0;
    ULONG indexOffset = 0;
    ULONG count = 0;
    // Starts true because the block is published before its file is read. FindField, StoreValue
    // and lookup_hits test it before they try for the mutex.
    std::atomic<bool> busy{true};
    char fileName[100] = {};
    ULONG found = 0;
    ULONG probes = 0;
    files::CrtFile* file = nullptr;
    HMTX mutex = nullptr;
    std::vector<CacheEntry> cache;
    // The entry filled last. Search moves it on before filling, so it must be set one place before
    // the entry wanted next.
    std::size_t cursor = 0;
};

std::atomic<ControlBlock*> gBlock{nullptr};
// Serialises opening and closing, so two threads cannot both build a block. Lookups do not take
// it; they load gBlock and then hold the block's mutex.
std::mutex gOpenGuard;

// Holds the lookup mutex of the process for one operation.
class Hold {
public:
    // The wait can fail, so a caller must test rc() before touching the block. A failed hold is
    // not released later.
    Hold(HMTX mutex, ULONG milliseconds) : mutex_(mutex), rc_(sem_timeout_hold(mutex, milliseconds)) {}
    ~Hold() { Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    APIRET rc() const { return rc_; }
    // May be called early; the destructor then does nothing more, so the semaphore is released
    // once for each successful hold.
    void Release() {
        if (rc_ == NO_ERROR && !released_) sem_release(mutex_);
        released_ = true;
    }

private:
    HMTX mutex_;
    APIRET rc_;
    bool released_ = false;
};

// Each access seeks first. The one stream is both read and written, and C requires a positioning
// call or a flush between the two directions. A short read counts as a failure, while a size of 0
// succeeds.
bool ReadAt(files::CrtFile* file, long offset, void* buffer, std::size_t size) {
    return files::fseek(file, offset, SEEK_SET) == 0 && files::fread(buffer, 1, size, file) == size;
}

// The flush hands the bytes to the system at once; left in the stream's buffer, they would stay
// unseen by other processes reading the file.
bool WriteAt(files::CrtFile* file, long offset, const void* buffer, std::size_t size) {
    return files::fseek(file, offset, SEEK_SET) == 0 && files::fwrite(buffer, 1, size, file) == size &&
           files::fflush(file) == 0;
}

// The record's name up to its NUL, never past its 80 bytes.
std::string RecordName(const unsigned char* record) {
    const auto* text = reinterpret_cast<const char*>(record);
    return std::string(text, strnlen(text, dna::kNameWidth - 1));
}

// `out` needs room for 80 bytes: RecordName yields at most 79 characters, and the NUL is copied
// with them.
void CopyName(char* out, const unsigned char* record) {
    if (!out) return;
    const std::string name = RecordName(record);
    std::memcpy(out, name.c_str(), name.size() + 1);
}

// Exact comparison of a record's name with the key, as unsigned bytes up to
// the first NUL.
int CompareName(const unsigned char* record, const char* key) {
    for (std::size_t i = 0;; ++i) {
        // Place 79 counts as a NUL whatever the record holds, which bounds the loop. A longer key
        // therefore sorts after a record that equals its first 79 bytes. Bytes compare unsigned:
        // record "a" (97) against key "B" (66) gives 1.
        const unsigned a = i < dna::kNameWidth - 1 ? record[i] : 0;
        const unsigned b = static_cast<unsigned char>(key[i]);
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
}

// Ends the block's life, so callers take it out of gBlock first; otherwise a later lookup would
// load a deleted block.
void Discard(ControlBlock* block, bool closeMutex = true) {
    if (block->file) files::fclose(block->file);
    if (block->mutex && closeMutex) sem_close(block->mutex);
    delete block;
}

// The block holds kernel handles and an open file, which belong to one
// process and one root: a forked child starts without a configuration (the
// parent's stays the parent's), and a closing root takes the handles along.
void ForgetWithProcessAndRoot() {
    // Opening can happen several times in a process, after a close or a failure, but the two hooks
    // must be registered once.
    static std::once_flag once;
    std::call_once(once, [] {
        // Only the pointer is dropped. Closing the file or the semaphore here would act on handles
        // that belong to the parent.
        OnForkedChild([] { gBlock.store(nullptr); });
        OnRootClosing([] {
            // The exchange gives the block to one caller, so this hook and CloseConfiguration
            // cannot both discard it. The semaphore is left for the closing root to take along.
            if (ControlBlock* block = gBlock.exchange(nullptr)) Discard(block, false);
        });
    });
}

// An opening failure: its message on standard output, then 60001.
APIRET OpenFailure(const char* message) {
    std::printf("%s\n", message);
    std::fflush(stdout);
    return LOOKUP_SUBSYSTEM_FAILURE;
}

// Steps of opening done under the lookup mutex with the block busy.
APIRET ReadFile(ControlBlock& block, int first, char* banner) {
    try {
        // One entry is enough for the first search, the one for MAX_INDEX_DEPTH, whose value then
        // sets the real size of the cache.
        block.cache.resize(1);
    } catch (const std::bad_alloc&) {
        return OpenFailure("cannot allocate vector space");
    }
    // With one entry any cursor works: (1 + 1) % 1 is 0.
    block.cursor = 1;
    std::snprintf(block.fileName, sizeof block.fileName, "%s", kFileName);
    block.file = files::fopen(block.fileName, "rb+");
    if (!block.file) {
        std::printf("cannot open file %s\n", block.fileName);
        std::fflush(stdout);
        return LOOKUP_SUBSYSTEM_FAILURE;
    }
    if (!ReadAt(block.file, 0, block.header, sizeof block.header)) {
        return OpenFailure("could not read header from file");
    }
    block.valueStart = dna::Get32(block.header + dna::kValueAreaOffset);
    const ULONG valueSize = dna::Get32(block.header + dna::kValueAreaSize);
    block.indexOffset = dna::Get32(block.header + dna::kIndexOffset);
    // The division drops a trailing part of a record, so the search stays within whole records.
    block.count = dna::Get32(block.header + dna::kIndexSize) / dna::kRecordSize;
    // The value area is two equal halves, volatile first. With a start of 4096 and a size of 2000,
    // the permanent half begins at 5096. A record's value offset applies to either half.
    block.permanentStart = block.valueStart + valueSize / 2;

    if (first) {
        char piece[kCopyPiece];
        const ULONG half = valueSize / 2;
        // Copies in pieces of 512 bytes with a shorter last one: a half of 1200 bytes goes as 512,
        // 512 and 176. A failure on the way leaves the earlier pieces copied.
        for (ULONG k = 0; k < half; k += kCopyPiece) {
            const std::size_t n = std::min<std::size_t>(kCopyPiece, half - k);
            if (!ReadAt(block.file, static_cast<long>(block.permanentStart + k), piece, n)) {
                return OpenFailure("could not read permanent values from file");
            }
            if (!WriteAt(block.file, static_cast<long>(block.valueStart + k), piece, n)) {
                return OpenFailure("could not write volatile values to file");
            }
        }
    }

    if (banner) {
        const auto* id = reinterpret_cast<const char*>(block.header + dna::kIdOffset);
        const auto* date = reinterpret_cast<const char*>(block.header + dna::kDateOffset);
        // Worked out in 64 bits, because twice the 32-bit start offset may not fit in 32 bits.
        const long long size =
            (static_cast<long long>(block.count) * dna::kRecordSize + 2LL * block.permanentStart - 52) / 1024;
        // The widths passed to %.*s stop the copy at the end of each header field, so an id or
        // date that fills its field needs no NUL.
        std::snprintf(banner, 100, "[ DNA ID: %.*s ] [ COMPILED DATE: %.*s ] [ DNA SIZE: %dKB ]",
                      static_cast<int>(strnlen(id, dna::kIdWidth)), id,
                      static_cast<int>(strnlen(date, dna::kDateWidth)), date, static_cast<int>(size));
    }
    return NO_ERROR;
}

// Reads the value of the entry again from the volatile half.
bool ReadValue(ControlBlock& block, CacheEntry& entry) {
    // The read also wipes out any resolved text that StoreValue left in these bytes, so each get
    // starts from the value as stored in the file.
    const USHORT length = entry.Length();
    return ReadAt(block.file, entry.absolute, entry.buffer.data(), length);
}

// The binary search over all records; fills the next cache entry with the
// record reached. Answers 60001 on a file failure, 60004 when the index is
// empty (no record reached), else 0 with *slot set.
APIRET Search(ControlBlock& block, const char* key, int& slot) {
    // Without this test the loop would not run, and an all-zero record would be cached as if it
    // had been found.
    if (block.count == 0) return LOOKUP_NOT_FOUND;
    unsigned char record[dna::kRecordSize] = {};
    // The bounds are signed because hi can become -1. With five records and a key before all of
    // them, places 2 and 0 are read, hi falls to -1 and the loop ends with record 0 in hand.
    long lo = 0;
    long hi = static_cast<long>(block.count) - 1;
    long place = 0;
    while (lo <= hi) {
        const long p = lo + (hi - lo) / 2;
        place = static_cast<long>(block.indexOffset) + p * static_cast<long>(dna::kRecordSize);
        if (!ReadAt(block.file, place, record, sizeof record)) return LOOKUP_SUBSYSTEM_FAILURE;
        // Halving relies on the index being sorted in CompareName's order, unsigned bytes with
        // letter case significant. A positive result means the record lies after the key, so the
        // search goes on below it.
        const int order = CompareName(record, key);
        if (order == 0) {
            // Added in 64 bits so that the sum cannot wrap before the test. A count of 4294967289
            // becomes 4294967290 and is kept; the next match gives 4294967291, which is stored as
            // 0.
            const std::uint64_t hits = std::uint64_t{dna::Get32(record + dna::kHitsOffset)} + 1;
            dna::Put32(record + dna::kHitsOffset, hits > kHitLimit ? 0 : static_cast<std::uint32_t>(hits));
            if (!WriteAt(block.file, place, record, sizeof record)) return LOOKUP_SUBSYSTEM_FAILURE;
            break;
        }
        if (order > 0) {
            hi = p - 1;
        } else {
            lo = p + 1;
        }
        ++block.probes;
    }
    // Reached with or without an exact match. The record read last is cached either way, so a
    // search for a missing key also uses up an entry.
    ++block.found;
    // The entries are filled in a ring: with three, the order is 0, 1, 2, 0. A value pointer given
    // out earlier is lost when its entry comes round again.
    block.cursor = (block.cursor + 1) % block.cache.size();
    CacheEntry& entry = block.cache[block.cursor];
    std::memcpy(entry.record, record, sizeof record);
    entry.used = true;
    entry.absolute = static_cast<long>(block.valueStart + dna::Get32(record + dna::kValueOffset));
    try {
        // A length of 10 gives 512 bytes, a length of 600 gives 601. Assigning may move the
        // storage, which ends any pointer into the entry's old buffer.
        entry.buffer.assign(std::max<std::size_t>(entry.Length() + 1u, kMinValueBuffer), '\0');
    } catch (const std::bad_alloc&) {
        // The record is already replaced but its buffer is not ready, so the entry must not be
        // offered by CacheMatch.
        entry.used = false;
        return LOOKUP_SUBSYSTEM_FAILURE;
    }
    if (!ReadValue(block, entry)) {
        entry.used = false;
        return LOOKUP_SUBSYSTEM_FAILURE;
    }
    slot = static_cast<int>(block.cursor);
    return NO_ERROR;
}

int CacheMatch(const ControlBlock& block, const char* key) {
    // A cache of one entry is not consulted, so with a depth of 1 each get goes through the
    // search.
    if (block.cache.size() <= 1) return -1;
    const std::size_t limit = std::min(block.cache.size(), kCacheScanLimit);
    // A record can sit in several entries, since a set searches even when its key is cached. The
    // lowest one answers, and its value is read afresh from the same place in the file.
    for (std::size_t i = 0; i < limit; ++i) {
        if (block.cache[i].used && detail::SameName(block.cache[i].Name(), key)) return static_cast<int>(i);
    }
    return -1;
}

// Carries out both gets and sets. Each turn of the loop takes the mutex, reaches a record through
// the cache or the search, and then either follows a link or transfers the value and returns.
// `copy` and `slotOut` serve GetField.
APIRET FindField(char* name, const char* key, int permanent, int mode, void* typeOrValue, USHORT* length,
                 char** value, ULONG* field89, int* slotOut, std::string* copy = nullptr) {
    ControlBlock* block = gBlock.load();
    if (!block || block->busy) return LOOKUP_UNINITIALISED;
    const bool get = mode == 0;
    // Cleared before anything can fail, so a get that ends early leaves type 9 and an empty name.
    // The other outputs are written only when a record is delivered.
    if (get) {
        if (name) name[0] = '\0';
        if (typeOrValue) *static_cast<unsigned char*>(typeOrValue) = dna::kNone;
    }
    std::string current = key ? key : "";
    // A chain of links longer than the index must come back to a key on it.
    for (ULONG hops = 0;; ++hops) {
        // Taken anew for each link followed, so the 750 ms limit applies to each step of a chain
        // and not to the whole.
        Hold hold(block->mutex, kHoldMs);
        if (hold.rc() != NO_ERROR) return hold.rc();

        // A set skips the cache, so it works on a record just read from the file and counts as a
        // hit when the name matches exactly.
        int slot = get ? CacheMatch(*block, current.c_str()) : -1;
        if (slot >= 0) {
            if (!ReadValue(*block, block->cache[slot])) return LOOKUP_SUBSYSTEM_FAILURE;
        } else {
            const APIRET rc = Search(*block, current.c_str(), slot);
            // An empty index reaches no record: a get answers type 9 and no name.
            if (rc == LOOKUP_NOT_FOUND) return get ? APIRET{NO_ERROR} : APIRET{LOOKUP_NOT_FOUND};
            if (rc != NO_ERROR) return rc;
        }
        CacheEntry& entry = block->cache[slot];
        const unsigned char* record = entry.record;

        if (record[dna::kTypeOffset] == dna::kLink) {
            // With three records, three links can be followed (hops 0, 1 and 2); a fourth link
            // record proves a loop and ends with 60007.
            if (hops >= block->count) return LOOKUP_SYNTAX_ERROR;
            // The value of a link is the name of its target, cut at the first NUL or at the
            // value's length.
            current.assign(entry.buffer.data(), strnlen(entry.buffer.data(), entry.Length()));
            continue; // the hold ends here: the link is followed afresh
        }

        if (get) {
            if (typeOrValue) *static_cast<unsigned char*>(typeOrValue) = record[dna::kTypeOffset];
            if (length) *length = entry.Length();
            if (value) *value = entry.buffer.data();
            if (field89) *field89 = dna::Get32(record + dna::kField89Offset);
            if (slotOut) *slotOut = slot;
            // Copied while the mutex is held, so GetField's caller keeps its value even when
            // another search refills the entry.
            if (copy) copy->assign(entry.buffer.data(), entry.Length());
            // This is the name of the record reached, so after a link it is the target's name and
            // not the key asked for.
            CopyName(name, record);
            return NO_ERROR;
        }

        // A set reaches only the record of its own name: writing the value of
        // a neighbouring record would corrupt another setting.
        if (!detail::SameName(entry.Name(), current.c_str())) return LOOKUP_NOT_FOUND;
        // The size comes from the record and not from the caller, who must supply at least that
        // many bytes. With size 0 the source is not read and may be null.
        const USHORT size = entry.Length();
        if (size > 0) std::memcpy(entry.buffer.data(), typeOrValue, size);
        CopyName(name, record);
        const ULONG offset = dna::Get32(record + dna::kValueOffset);
        if (!WriteAt(block->file, static_cast<long>(block->valueStart + offset), entry.buffer.data(), size)) {
            return LOOKUP_SUBSYSTEM_FAILURE;
        }
        // The volatile half is already written here, so a failure of this second write reports
        // 60001 with the volatile value changed.
        if (permanent &&
            !WriteAt(block->file, static_cast<long>(block->permanentStart + offset), entry.buffer.data(), size)) {
            return LOOKUP_SUBSYSTEM_FAILURE;
        }
        return NO_ERROR;
    }
}

// The text of a referenced key: a string up to its NUL or an lstring's
// counted characters.
APIRET ReferencedText(const std::string& key, std::string& text) {
    detail::FieldView field;
    const APIRET rc = detail::GetField(key.c_str(), field);
    if (rc != NO_ERROR) {
        logit(0, __FILE__, "", __LINE__, rc, "error finding string field %s", key.c_str());
        return rc;
    }
    // A get of a missing key succeeds with a neighbouring record, so only the name tells whether
    // the reference exists.
    if (!detail::SameName(field.name, key.c_str())) return LOOKUP_NOT_FOUND;
    if (field.length < 1) return LOOKUP_SYNTAX_ERROR;
    if (field.type == dna::kString) {
        text.assign(field.value.c_str());
    } else if (field.type == dna::kLString) {
        // The count byte is held to the bytes that follow it: in a field of 10 bytes, a count of
        // 200 yields 9 characters. The length test above ensures that value[0] exists.
        const std::size_t count = std::min<std::size_t>(static_cast<unsigned char>(field.value[0]), field.length - 1u);
        text.assign(field.value, 1, count);
    } else {
        return LOOKUP_SYNTAX_ERROR;
    }
    return NO_ERROR;
}

// Works from the innermost reference outwards. For "\[A\[B\]\]" the nested call replaces "\[B\]"
// first; if B holds "1", the text becomes "\[A1\]", the nested call stops after "\]", and its
// caller looks up "A1". `position` changes only when a "\]" ends the call.
APIRET Resolve(std::string& text, std::size_t& position, std::size_t& substitutions) {
    const std::size_t start = position;
    std::size_t scan = start;
    for (;;) {
        const std::size_t slash = text.find('\\', scan);
        if (slash == std::string::npos) return NO_ERROR;
        const char next = slash + 1 < text.size() ? text[slash + 1] : '\0';
        if (next == ']') {
            position = slash + 2;
            return NO_ERROR;
        }
        // Any other backslash is plain text, so "C:\TEMP" passes unchanged. A doubled backslash is
        // no escape: in "\\[" the second one still opens a reference.
        if (next != '[') {
            scan = slash + 1;
            continue;
        }
        std::size_t inner = slash + 2;
        // Resolves whatever the key itself contains. It also succeeds when the text runs out
        // before a "\]"; the search for `close` below then reports the missing end.
        if (const APIRET rc = Resolve(text, inner, substitutions); rc != NO_ERROR) return rc;
        const std::size_t open = text.find("\\[", start);
        const std::size_t close = open == std::string::npos ? std::string::npos : text.find("\\]", open + 2);
        if (close == std::string::npos) return LOOKUP_SYNTAX_ERROR;
        std::string value;
        if (const APIRET rc = ReferencedText(text.substr(open + 2, close - open - 2), value); rc != NO_ERROR) {
            return rc;
        }
        std::string rebuilt = text.substr(0, open) + value + text.substr(close + 2);
        // The text is built in 255 characters; a longer one is refused, never cut.
        if (rebuilt.size() > kMaxResolvedText) return LOOKUP_VALUE_EXCEEDED;
        // The length limit alone would not stop a key whose value is a reference to itself, since
        // the text stays the same length; this count does.
        if (++substitutions > kMaxSubstitutions) return LOOKUP_SYNTAX_ERROR;
        text = std::move(rebuilt);
        // Scanning restarts at the beginning of this level, so references brought in by the value
        // are resolved too.
        scan = start;
    }
}

} // namespace

namespace detail {

// Folds only the letters A to Z, whatever the locale; bytes from 128 up must match exactly.
bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        const auto lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const auto ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly) return false;
        if (x == 0) return true;
    }
}

// Success means that the get worked, not that the key exists: a missing key yields a neighbour,
// and an empty index no name. Callers compare field.name with the key.
APIRET GetField(const char* key, FieldView& field) {
    field = FieldView{};
    return FindField(field.name, key, 0, 0, &field.type, &field.length, nullptr, nullptr, &field.slot, &field.value);
}

// Puts a getter's finished text into the cache entry only, so the file keeps the unresolved value.
// The pointer shows that text until the entry is read again or refilled.
char* StoreValue(int slot, const std::string& bytes) {
    ControlBlock* block = gBlock.load();
    if (!block || block->busy || slot < 0 || static_cast<std::size_t>(slot) >= block->cache.size()) return nullptr;
    Hold hold(block->mutex, kHoldMs);
    if (hold.rc() != NO_ERROR) return nullptr;
    auto& buffer = block->cache[slot].buffer;
    if (buffer.size() < bytes.size()) return nullptr;
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    return buffer.data();
}

} // namespace detail

void CloseConfiguration() {
    std::lock_guard guard(gOpenGuard);
    if (ControlBlock* block = gBlock.exchange(nullptr)) Discard(block);
}

} // namespace vx::utility

using vx::utility::ControlBlock;
using vx::utility::gBlock;
namespace dna = vx::utility::dna;

extern "C" APIRET lookup_open_configuration(int first, char* banner) {
    std::lock_guard guard(vx::utility::gOpenGuard);
    // An open configuration is left as it is, and the banner is not filled in again.
    if (gBlock.load()) return NO_ERROR;
    vx::utility::ForgetWithProcessAndRoot();
    PIB* process = nullptr;
    if (DosGetInfoBlocks(nullptr, &process) != NO_ERROR || !process) return UTILITY_SUBSYSTEM_FAILURE;
    char mutexName[32];
    // Process 1234 uses "\LOOKUP\00001234", so the threads of one process share a mutex and other
    // processes have their own.
    std::snprintf(mutexName, sizeof mutexName, "\\LOOKUP\\%08d", static_cast<int>(process->pib_ulpid));
    HMTX mutex = nullptr;
    if (const APIRET rc = sem_create(mutexName, &mutex); rc != NO_ERROR) return rc;
    if (const APIRET rc = sem_timeout_hold(mutex, vx::utility::kHoldMs); rc != NO_ERROR) {
        sem_close(mutex);
        return rc;
    }
    auto* block = new ControlBlock;
    block->mutex = mutex;
    gBlock.store(block); // busy: every get answers 60008 until the file is read
    const APIRET rc = vx::utility::ReadFile(*block, first, banner);
    block->busy = false;
    // Released here because the read of MAX_INDEX_DEPTH below is an ordinary lookup that takes the
    // mutex itself.
    sem_release(mutex);
    // Unpublishes the block before deleting it, so a later open starts afresh.
    auto fail = [&](APIRET code) {
        gBlock.store(nullptr);
        vx::utility::Discard(block);
        return code;
    };
    if (rc != NO_ERROR) return fail(rc);

    ULONG depth = lookup_get_unsigned("MAX_INDEX_DEPTH");
    // A depth of 0 (or no such key) keeps the one entry every search needs.
    if (depth == 0) depth = 1;
    // The block is no longer busy, so other threads may be using the one-entry cache; the swap
    // must exclude them.
    vx::utility::Hold hold(mutex, vx::utility::kHoldMs);
    if (hold.rc() != NO_ERROR) return fail(LOOKUP_SUBSYSTEM_FAILURE);
    try {
        // Built aside and then swapped in. A very large depth can throw a length error as well as
        // bad_alloc, hence the wider catch.
        std::vector<vx::utility::CacheEntry> cache(depth);
        block->cache.swap(cache);
    } catch (const std::exception&) {
        // Must come before fail, which closes the semaphore; the destructor would otherwise
        // release a closed handle.
        hold.Release();
        return fail(vx::utility::OpenFailure("cannot allocate vector space"));
    }
    // With a depth of 20 the cursor is 19, and (19 + 1) % 20 is 0.
    block->cursor = depth - 1; // the next search fills entry 0
    return NO_ERROR;
}

extern "C" APIRET lookup_find_field(char* name, const char* key, int permanent, ULONG, int mode, void* type_or_value,
                                    USHORT* length, char** value, ULONG* field89) {
    return vx::utility::FindField(name, key, permanent, mode, type_or_value, length, value, field89, nullptr);
}

extern "C" APIRET lookup_get_field(const char* key, unsigned char* type, USHORT* length, char** value, char* name,
                                   ULONG* field89) {
    return vx::utility::FindField(name, key, 0, 0, type, length, value, field89, nullptr);
}

extern "C" APIRET lookup_set_field(const char* key, const void* value, char* name, int permanent) {
    // The cast is sound because FindField only reads through this pointer in mode 1.
    return vx::utility::FindField(name, key, permanent, 1, const_cast<void*>(value), nullptr, nullptr, nullptr,
                                  nullptr);
}

extern "C" int is_lookup_field_present(const char* key) {
    vx::utility::detail::FieldView field;
    // This is a full get: it reads the value, may fill a cache entry and may add to the record's
    // hit count.
    return vx::utility::detail::GetField(key, field) == NO_ERROR &&
                   vx::utility::detail::SameName(field.name, key ? key : "")
               ? 1
               : 0;
}

extern "C" int is_tagged_lookup_field_present(const char* tag, const char* key_name) {
    const std::string key = std::string(tag ? tag : "") + "." + (key_name ? key_name : "");
    return is_lookup_field_present(key.c_str());
}

extern "C" APIRET lookup_hits(const char* path) {
    ControlBlock* block = gBlock.load();
    if (!block || block->busy) return LOOKUP_UNINITIALISED;
    vx::utility::Hold hold(block->mutex, vx::utility::kHitsHoldMs);
    if (hold.rc() != NO_ERROR) return hold.rc();
    vx::files::CrtFile* out = vx::files::fopen(path ? path : "", "w");
    if (!out) return LOOKUP_SUBSYSTEM_FAILURE;
    APIRET rc = NO_ERROR;
    unsigned char record[dna::kRecordSize];
    for (ULONG i = 0; i < block->count && rc == NO_ERROR; ++i) {
        const long place = static_cast<long>(block->indexOffset + i * dna::kRecordSize);
        // The count passes through a signed int, so 4294967290 is written as -6. The first failure
        // ends the loop, but the output file is still closed below.
        if (!vx::utility::ReadAt(block->file, place, record, sizeof record) ||
            vx::files::fprintf(out, "%s,%d\n", vx::utility::RecordName(record).c_str(),
                               static_cast<int>(dna::Get32(record + dna::kHitsOffset))) < 0) {
            rc = LOOKUP_SUBSYSTEM_FAILURE;
        }
    }
    // Buffered lines may reach the file only at the close, so its failure counts too, unless an
    // earlier error is already being reported.
    if (vx::files::fclose(out) != 0 && rc == NO_ERROR) rc = LOOKUP_SUBSYSTEM_FAILURE;
    return rc;
}

APIRET lookup_resolve_references(USHORT* position, std::string& text) {
    std::size_t at = position ? *position : 0;
    std::size_t substitutions = 0;
    const APIRET rc = vx::utility::Resolve(text, at, substitutions);
    // Moves on only when a "\]" without an opening "\[" ended the scan, and then points just past
    // it. Ends beyond 65535 are held to what a USHORT can carry.
    if (position) *position = static_cast<USHORT>(std::min<std::size_t>(at, 0xFFFF));
    return rc;
}
