// ResendTablePE.cpp - the resend table file.
#include "vove/ResendTablePE.h"

#include "vove/CDatos.h"
#include "vove/FileRewrite.h"
#include "vove/ResultCodes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vx::vove {

namespace {
// Moves host requests through their states in a file of length-prefixed entries, mostly by
// overwriting bytes in place. Insert appends a waiting entry, Read marks the first waiting one as
// taken and hands it out, and Update sets the state that follows. These and FindVoid walk the file
// from its start through Scan and ReadEntry, holding the table lock from Open to Close. Entries
// leave the file only in Rewrite, which copies those to keep into a second file and puts it in the
// table's place, under both locks. A damaged entry ends a walk with a read error, since the next
// entry can then no longer be located.
constexpr int kPrefix = 5;
constexpr std::size_t kMaskFrom = 52;
constexpr std::size_t kMaskTo = 263;
} // namespace

// Overwrites with spaces, so the record keeps its length and its other fields their offsets. Both
// ends are included, 212 bytes in a full record; a shorter one is blanked only as far as it
// reaches.
void BlankCardData(std::string& record) {
    for (std::size_t i = kMaskFrom; i <= kMaskTo && i < record.size(); ++i) record[i] = ' ';
}

// Works on a copy, so the record being stored or sent keeps its real bytes.
std::string MaskedRequest(std::string_view record) {
    std::string text(record);
    for (std::size_t i = kMaskFrom; i <= kMaskTo && i < text.size(); ++i) text[i] = '?';
    return text;
}

ResendTablePE::ResendTablePE(CDatos& datos) : datos_(datos) {
    const std::string folder = datos.DataFolder();
    // The folder is joined without a separator, so it has to end in one. A user key "7" outside
    // server mode gives "REENVIOSPE-7.DAT".
    if (datos.ServerMode() || datos.UserKey() == kAllUsers) {
        path_ = folder + "REENVIOSPE.DAT";
        auxPath_ = folder + "AUXREENVPE.TMP";
    } else {
        path_ = folder + "REENVIOSPE-" + datos.UserKey() + ".DAT";
        auxPath_ = folder + "AUXREENVPE-" + datos.UserKey() + ".TMP";
    }
    tableLock_ = std::make_unique<NamedLock>(datos.UserKey(), "REEN");
    auxLock_ = std::make_unique<NamedLock>(datos.UserKey(), "AUXREEN");
}

ResendTablePE::~ResendTablePE() = default;

// On success the lock stays held and the caller must hand both lock and file to Close; on failure
// it is already released and Close must not be called.
files::CrtFile* ResendTablePE::Open(NamedLock& lock, const std::string& path, const char* mode) {
    lock.Wait();
    files::CrtFile* file = files::fopen(path, mode);
    if (!file) {
        lock.Release();
        datos_.Trace(1, kTraceDatos, "    Error al abrir tabla %s en modo %s", path.c_str(), mode);
        return nullptr;
    }
    // Unbuffered, so each write goes to the file at once and does not linger in a buffer of this
    // process.
    files::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

void ResendTablePE::Close(NamedLock& lock, files::CrtFile* file) {
    if (file) files::fclose(file);
    lock.Release();
}

int ResendTablePE::ReadEntry(files::CrtFile* file, std::string& record) {
    char prefix[kPrefix + 1] = {};
    const std::size_t got = files::fread(prefix, 1, kPrefix, file);
    // Zero bytes is a normal end only on an entry boundary; one to four bytes mean a truncated
    // prefix and count as damage.
    if (got == 0) return files::ferror(file) ? -1 : 0;
    if (got < static_cast<std::size_t>(kPrefix)) return -1;
    int length = 0;
    for (int i = 0; i < kPrefix; ++i) {
        if (prefix[i] < '0' || prefix[i] > '9') return -1;
        length = length * 10 + (prefix[i] - '0');
    }
    // A record must reach at least the state byte at 395. Callers rely on this: they use back()
    // and compare fields at fixed offsets without checking the length again. Five digits cap the
    // length at 99999, so the sum above cannot overflow.
    if (length <= kResendState) return -1;
    record.assign(static_cast<std::size_t>(length), '\0');
    if (files::fread(record.data(), 1, record.size(), file) != record.size()) return -1;
    return 1;
}

// On a match the file is left just past the record, one byte after its state; Update and Read
// count their backward seeks from there. With no match, `record` holds the last entry read.
int ResendTablePE::Scan(files::CrtFile* file, const std::function<bool(const std::string&)>& wanted,
                        std::string& record) {
    for (;;) {
        const int got = ReadEntry(file, record);
        if (got <= 0) return got;
        if (wanted(record)) return 1;
    }
}

int ResendTablePE::Insert(const char* record) {
    datos_.Trace(3, kTraceDatos, "    ---> Operacion <%s>",
                 MaskedRequest(std::string_view(record, kResendRecordLength)).c_str());
    files::CrtFile* table = Open(*tableLock_, path_, "abc+");
    if (!table) return kDatosFile;
    // Where reading starts in an append-mode file depends on the C library, so the scan is sent to
    // the beginning explicitly.
    if (files::fseek(table, 0, SEEK_SET) != 0) {
        Close(*tableLock_, table);
        return kDatosFile;
    }
    std::string stored;
    // Only a waiting record blocks the insert. One with the same key that is taken or settled does
    // not, so the key can occur more than once in the file.
    const int found = Scan(table, [&](const std::string& r) {
        return r.back() == '0' && std::memcmp(r.data() + kResendInsertKey, record + kResendInsertKey, 14) == 0;
    }, stored);
    if (found != 0) {
        Close(*tableLock_, table);
        if (found < 0) {
            datos_.Trace(1, kTraceDatos, "    Error al leer la tabla %s", path_.c_str());
            return kDatosRead;
        }
        datos_.Trace(1, kTraceDatos, "    ERROR: Operacion ya existe!!!");
        return kDatosExists;
    }
    char prefix[kPrefix + 1];
    // The prefix gives the length of the record alone: "00396" followed by 396 bytes, 401 in the
    // file.
    std::snprintf(prefix, sizeof prefix, "%05d", kResendRecordLength);
    std::string entry(prefix, kPrefix);
    entry.append(record, kResendRecordLength);
    // Append mode puts the entry at the end of the file. Prefix and record go out in one call, and
    // the flush is part of the success test.
    const bool written = files::fwrite(entry.data(), 1, entry.size(), table) == entry.size() && files::fflush(table) == 0;
    Close(*tableLock_, table);
    if (!written) {
        datos_.Trace(1, kTraceDatos, "    Error al grabar en la tabla %s", path_.c_str());
        return kDatosWrite;
    }
    datos_.Trace(2, kTraceDatos, "    Insert: Operacion insertada OK");
    return kDatosOk;
}

int ResendTablePE::Update(const char* record, char state) {
    datos_.Trace(3, kTraceDatos, "    ---> Operacion <%s>",
                 MaskedRequest(std::string_view(record, kResendRecordLength)).c_str());
    files::CrtFile* table = Open(*tableLock_, path_, "rbc+");
    if (!table) return kDatosFile;
    std::string stored;
    // Settled records are passed over, so a second settling of the same operation finds nothing
    // and answers kDatosExists.
    const int found = Scan(table, [&](const std::string& r) {
        return (r.back() == '0' || r.back() == '2') &&
               std::memcmp(r.data() + kResendUpdateKey, record + kResendUpdateKey, 22) == 0;
    }, stored);
    // One byte back from the end of the record is its state. The seek is also what C requires
    // between reading and writing on the same stream.
    bool written = found > 0 && files::fseek(table, -1, SEEK_CUR) == 0 &&
                   files::fwrite(&state, 1, 1, table) == 1 && files::fflush(table) == 0;
    if (written && state == '1') {
        // A settled request is never sent again: its card data go at once,
        // not at the next compaction (which a killed till never reaches).
        const long back = static_cast<long>(kResendState + 1 - kMaskFrom);
        const std::string blanks(kMaskTo - kMaskFrom + 1, ' ');
        // The file stands just past the state byte again, so in a 396-byte record going back 395 +
        // 1 - 52 = 344 bytes lands on byte 52. The 212 blanks end at byte 263 and leave the state
        // untouched.
        written = files::fseek(table, -back, SEEK_CUR) == 0 &&
                  files::fwrite(blanks.data(), 1, blanks.size(), table) == blanks.size() && files::fflush(table) == 0;
    }
    Close(*tableLock_, table);
    if (found < 0) return kDatosRead;
    if (found == 0) {
        datos_.Trace(1, kTraceDatos, "    ERROR: Operacion no encontrada en la tabla <%s>", path_.c_str());
        return kDatosExists;
    }
    // Also reached when the state was written but the blanking failed; the record is then already
    // settled in the file.
    if (!written) return kDatosBadField;
    datos_.Trace(2, kTraceDatos, "    Operacion actualizada OK");
    return kDatosOk;
}

int ResendTablePE::Read(char* record, int& length) {
    files::CrtFile* table = Open(*tableLock_, path_, "rb+");
    if (!table) return kDatosFile;
    std::string stored;
    const int found = Scan(table, [](const std::string& r) { return r.back() == '0'; }, stored);
    const char taken = '2';
    // The mark is written under the same lock as the search, so another Read skips this record and
    // takes the next waiting one.
    const bool marked = found > 0 && files::fseek(table, -1, SEEK_CUR) == 0 &&
                        files::fwrite(&taken, 1, 1, table) == 1 && files::fflush(table) == 0;
    Close(*tableLock_, table);
    if (found < 0) return kDatosRead;
    if (found == 0) {
        datos_.Trace(2, kTraceDatos, "    Read: Operacion no encontrada en la tabla <%s>", path_.c_str());
        return kDatosNotFound;
    }
    if (!marked) {
        datos_.Trace(1, kTraceDatos, "    Error al activar el flag de borrada a pendiente en la tabla %s",
                     path_.c_str());
        return kDatosRead;
    }
    // The buffer must hold the whole stored record, 396 bytes for those Insert writes. The copy
    // was read before the marking, so its last byte is still '0'. On failure neither output is
    // touched.
    std::memcpy(record, stored.data(), stored.size());
    length = static_cast<int>(stored.size());
    datos_.Trace(2, kTraceDatos, "    <--- Operacion <%s>", MaskedRequest(stored).c_str());
    return kDatosOk;
}

int ResendTablePE::FindVoid(const char* original, std::string& record) {
    files::CrtFile* table = Open(*tableLock_, path_, "abc+");
    if (!table) return kDatosFile;
    // Starts as a failure, so a seek that fails is reported as a read error and not as "no void".
    int found = -1;
    if (files::fseek(table, 0, SEEK_SET) == 0) {
        // The first match in file order wins. `record` receives every entry read on the way, so
        // its content means something only when the answer is kDatosOk.
        found = Scan(table, [&](const std::string& r) {
            return r.size() >= static_cast<std::size_t>(kResendOriginal + 14) && r.compare(4, 2, "15") == 0 &&
                   std::memcmp(r.data() + kResendOriginal, original, 14) == 0;
        }, record);
    }
    Close(*tableLock_, table);
    if (found < 0) {
        datos_.Trace(1, kTraceDatos, "    Error al leer la tabla %s", path_.c_str());
        return kDatosRead;
    }
    return found > 0 ? kDatosOk : kDatosNotFound;
}

int ResendTablePE::Check() { return Rewrite(Pass::AgeOut); }

int ResendTablePE::DeleteAll() { return Rewrite(Pass::Compact); }

int ResendTablePE::Rewrite(Pass pass) {
    if (pass == Pass::AgeOut) {
        int day = 0, month = 0, year = 0;
        // Checked before any lock is taken or file touched: without the Init date no record can be
        // judged expired.
        if (datos_.InitDateParts(day, month, year) != kDatosOk) return kDatosAgeOut;
    }
    // Both locks are held for the whole pass, so no entry can be added or changed between the
    // copying and the replacement. They are taken table first and released in reverse.
    tableLock_->Wait();
    auxLock_->Wait();
    const auto leave = [&](int code) {
        auxLock_->Release();
        tableLock_->Release();
        return code;
    };
    if (!PrepareCopy(path_, auxPath_)) {
        datos_.Trace(1, kTraceDatos, "    Tabla %s errno=%d, <%s>", auxPath_.c_str(), errno, std::strerror(errno));
        return leave(kDatosFile);
    }
    // "ab+" creates a missing table and so goes on with an empty one, while "rb" fails on it and
    // ends in kDatosFile.
    const char* mode = pass == Pass::AgeOut ? "ab+" : "rb";
    files::CrtFile* table = files::fopen(path_, mode);
    if (!table) {
        datos_.Trace(1, kTraceDatos, "    Error al abrir tabla %s en modo %s", path_.c_str(), mode);
        return leave(kDatosFile);
    }
    files::CrtFile* aux = files::fopen(auxPath_, "abc+");
    if (!aux) {
        files::fclose(table);
        datos_.Trace(1, kTraceDatos, "    Error al abrir tabla %s en modo %s", auxPath_.c_str(), "abc+");
        return leave(kDatosFile);
    }
    files::setvbuf(aux, nullptr, _IONBF, 0);
    files::fseek(table, 0, SEEK_SET);
    int code = kDatosOk;
    int processed = 0;
    std::string stored;
    for (;;) {
        const int got = ReadEntry(table, stored);
        if (got < 0) {
            code = kDatosRead;
            break;
        }
        if (got == 0) break;
        ++processed;
        // Taken anew for each entry, because reading the next one may move the string's storage.
        char& state = stored[stored.size() - 1];
        if (pass == Pass::Compact) {
            if (state == '1') {
                datos_.Trace(1, kTraceDatos, "    DeleteAll: Operacion a borrar <%s>", MaskedRequest(stored).c_str());
                continue;
            }
        } else {
            bool expired = false;
            // A date that cannot be judged does not drop the record: it is traced, then goes
            // through the state repairs below and is copied.
            if (datos_.IsExpired(stored.data() + kResendDate, expired) != kDatosOk) {
                datos_.Trace(1, kTraceDatos, "/ Funcion ToSquare");
                datos_.Trace(1, kTraceDatos, "    Error en OldMaxDay");
            } else if (expired) {
                const std::string number(stored.data() + kResendNumber, 6);
                // A failure here is only traced; the expired record is left out of the copy all
                // the same, whatever its state.
                const int marked = datos_.UpdateLogOperationPE(number.c_str(), "30", "1", 1);
                if (marked != kDatosOk) {
                    datos_.Trace(1, kTraceDatos, "    Check: Error %d al actualizar el flag de descuadre", marked);
                }
                continue;
            }
            // A record taken by a resend that never finished (the till was
            // killed during it) is sent again; no resend runs during Init.
            if (state == '2') state = '0';
            // A settled record whose card data outlived its settling (the
            // till was killed between the two writes) keeps them no longer.
            if (state == '1') BlankCardData(stored);
        }
        char prefix[kPrefix + 1];
        std::snprintf(prefix, sizeof prefix, "%05d", static_cast<int>(stored.size()));
        const std::string entry = std::string(prefix, kPrefix) + stored;
        if (files::fwrite(entry.data(), 1, entry.size(), aux) != entry.size()) {
            code = kDatosWrite;
            break;
        }
    }
    if (pass == Pass::AgeOut) datos_.Trace(1, kTraceDatos, "    Check: NumRegistros procesados = %d", processed);
    // Both are closed, whatever the first close answers.
    const bool firstClosed = files::fclose(table) == 0;
    const bool closed = (files::fclose(aux) == 0) && firstClosed;
    // An earlier read or write error keeps its own code. A failed close counts too, since the copy
    // may then be incomplete and must not replace the table.
    if (code == kDatosOk && !closed) code = kDatosFile;
    if (code != kDatosOk) {
        // The table still holds every record; the copy is dropped.
        files::remove(auxPath_);
        return leave(code);
    }
    if (!ReplaceWithCopy(path_, auxPath_)) {
        datos_.Trace(1, kTraceDatos, "    Tabla %s errno=%d, <%s>", path_.c_str(), errno, std::strerror(errno));
        return leave(kDatosFile);
    }
    return leave(kDatosOk);
}

} // namespace vx::vove
