// OperationLogPE.cpp - the operation log file, its index and its load.
#include "vove/OperationLogPE.h"

#include "vove/CDatos.h"
#include "vove/FileRewrite.h"
#include "vove/ResultCodes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vx::vove {

namespace {

// Keeps the till's operation log as a file of 275-byte entries, with an index in memory from
// operation number to byte offset. A number enters the index with offset -1, FillLogOperation
// appends its record and stores the real offset, and later reads and field updates seek there.
// LoadLogOperations rebuilds the file, the index and the pending list from what is on disk, and
// GetIdOperacion then hands out the operations in flight one by one. File work runs under
// logLock_, which OpenLog takes and CloseLog releases.
std::string KeyOf(const char* number) { return std::string(number, strnlen(number, 6)); }

// Empty text fails as well, so the atoi in UpdateLogOperationPE gets neither a sign nor a blank:
// "7" passes, "-1" and " 7" do not.
bool AllDigits(const char* text) {
    if (!*text) return false;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

} // namespace

// These offsets repeat the kLog constants where both cover a field: 7 gives kLogState (24), 22
// gives kLogResponse (162), 30 gives kLogMismatch (215). Moving a field means changing both, and
// the offsets written out in PaymentInterpreter too.
int LogFieldOffset(int field) {
    switch (field) {
    case 6: return 23;
    case 7: return 24;
    case 20: return 82;
    case 21: return 122;
    case 22: return 162;
    case 23: return 165;
    case 24: return 181;
    case 25: return 187;
    case 30: return 215;
    case 32: return 224;
    case 33: return 239;
    default: return -1;
    }
}

OperationLogPE::OperationLogPE(CDatos& datos) : datos_(datos) {
    const std::string folder = datos.DataFolder();
    if (datos.ServerMode() || datos.UserKey() == kAllUsers) {
        path_ = folder + "LOGOPEPE.DAT";
        auxPath_ = folder + "AUXOPEPE.TMP";
    } else {
        path_ = folder + "LOGOPEPE-" + datos.UserKey() + ".DAT";
        auxPath_ = folder + "AUXOPEPE-" + datos.UserKey() + ".TMP";
    }
}

OperationLogPE::~OperationLogPE() = default;

// On success it returns with logLock_ held until CloseLog. On failure it has already released the
// lock, so a caller that gets nullptr must not call CloseLog.
files::CrtFile* OperationLogPE::OpenLog(const char* mode) {
    logLock_.Enter();
    datos_.Trace(3, kTraceDatos, "++++ LOG OPERACIONES BLOQUEADO ++++");
    files::CrtFile* file = files::fopen(path_, mode);
    if (!file) {
        datos_.Trace(1, kTraceDatos, "    Error al abrir tabla %s en modo %s", path_.c_str(), mode);
        datos_.Trace(3, kTraceDatos, "++++ LOG OPERACIONES DESBLOQUEADO ++++");
        logLock_.Leave();
        return nullptr;
    }
    files::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

void OperationLogPE::CloseLog(files::CrtFile* file) {
    files::fclose(file);
    datos_.Trace(3, kTraceDatos, "++++ LOG OPERACIONES DESBLOQUEADO ++++");
    logLock_.Leave();
}

int OperationLogPE::InsertLogOperation(const char* number) {
    // A number issued again loses its old offset here, so its earlier record can no longer be
    // reached by number although it is still in the file.
    index_.Set(KeyOf(number), -1);
    datos_.Trace(3, kTraceDatos, "==== LISTA BLOQUEADA ====");
    datos_.Trace(3, kTraceDatos, "==== LISTA DESBLOQUEADA ====");
    if (datos_.TraceLevel() >= 3) TraceIndex();
    return kDatosOk;
}

// InsertLogOperation must have put the number in the index first. Exactly 274 bytes are taken from
// the record, which needs no terminator. The index changes only after a good write, so a failed
// one leaves the number with the offset it had.
int OperationLogPE::FillLogOperation(const char* number, const char* record) {
    const std::string key = KeyOf(number);
    if (!index_.Find(key)) {
        datos_.Trace(1, kTraceDatos, "    ERROR: Transaccion %s no se encuentra", key.c_str());
        return kDatosWrite;
    }
    files::CrtFile* log = OpenLog("abc+");
    if (!log) return kDatosFile;
    std::string entry(record, kLogRecordLength);
    entry += '\n';
    if (files::fwrite(entry.data(), 1, entry.size(), log) != entry.size() || files::fflush(log) != 0) {
        datos_.Trace(1, kTraceDatos, "    Error al escribir en la tabla %s", path_.c_str());
        CloseLog(log);
        return kDatosWrite;
    }
    // After an append the position is the end of the file, so the entry began 275 bytes earlier:
    // the first record ends at 275 and gets offset 0, the third ends at 825 and gets 550. A failed
    // ftell gives -1 and is caught by the next check.
    const long end = files::ftell(log);
    CloseLog(log);
    if (end < kLogEntryLength) return kDatosFile;
    index_.Set(key, end - kLogEntryLength);
    if (datos_.TraceLevel() >= 3) TraceAll();
    return kDatosOk;
}

int OperationLogPE::ReadLogOperation(const char* number, char* record) {
    if (datos_.TraceLevel() >= 3) TraceAll();
    const std::string key = KeyOf(number);
    const auto offset = index_.Find(key);
    if (!offset) {
        datos_.Trace(1, kTraceDatos, "    ERROR: Transaccion %s no encontrada", key.c_str());
        return kDatosNotFound;
    }
    if (*offset < 0) {
        datos_.Trace(1, kTraceDatos, "    INFO: ReadLogOperation: Offset -1");
        return kDatosFile;
    }
    files::CrtFile* log = OpenLog("rb+");
    if (!log) return kDatosFile;
    if (files::fseek(log, *offset, SEEK_SET) != 0) {
        CloseLog(log);
        return kDatosFile;
    }
    char entry[kLogEntryLength];
    const std::size_t got = files::fread(entry, 1, sizeof entry, log);
    CloseLog(log);
    // A last record without its LF still counts with 274 bytes. The caller's buffer is written
    // only after this test, so a failure leaves it untouched, and it gets no terminating NUL.
    if (got < static_cast<std::size_t>(kLogRecordLength)) return kDatosRead;
    std::memcpy(record, entry, kLogRecordLength);
    return kDatosOk;
}

int OperationLogPE::UpdateLogOperationPE(const char* number, const char* field, const char* value, int length) {
    const std::string key = KeyOf(number);
    const auto offset = index_.Find(key);
    if (!offset) {
        datos_.Trace(1, kTraceDatos, "    ERROR: Transaccion %s no encontrada", key.c_str());
        return kDatosNotFound;
    }
    if (!AllDigits(field)) {
        datos_.Trace(1, kTraceDatos, "    Error al obtener el atoi del campo <%s>", field);
        return kDatosBadField;
    }
    const int number_ = std::atoi(field);
    const int at = LogFieldOffset(number_);
    if (at < 0) {
        datos_.Trace(1, kTraceDatos, "    N\xFAmero de campo %d a modificar no v\xE1lido", number_);
        return kDatosBadField;
    }
    // An issued number without a record has no place in the file: writing at
    // -1 + the field's offset would overwrite another operation's record.
    if (*offset < 0) {
        datos_.Trace(1, kTraceDatos, "    INFO: UpdateLogOperation: Offset -1");
        return kDatosFile;
    }
    if (length < 0) length = 0;
    // The cut is at the end of the record, not of the field: field 33 starts at 239, so a length
    // of 50 becomes 35. For the other fields the caller must pass no more than the field's width,
    // or the bytes of the next field are overwritten.
    if (length > kLogRecordLength - at) length = kLogRecordLength - at;
    if (datos_.TraceLevel() >= 3) Trace(*offset);
    // The mode must be "r" and not "a", because an append stream writes at the end of the file
    // whatever the seek says, and the field would not be replaced in place.
    files::CrtFile* log = OpenLog("rbc+");
    if (!log) return kDatosFile;
    if (files::fseek(log, *offset + at, SEEK_SET) != 0) {
        CloseLog(log);
        return kDatosFile;
    }
    const bool written = files::fwrite(value, 1, static_cast<std::size_t>(length), log) ==
                             static_cast<std::size_t>(length) &&
                         files::fflush(log) == 0;
    CloseLog(log);
    if (!written) {
        datos_.Trace(1, kTraceDatos, "    Error al actualizar campo en la tabla %s", path_.c_str());
        return kDatosFieldWrite;
    }
    if (datos_.TraceLevel() >= 3) Trace(*offset);
    return kDatosOk;
}

// Decides by state first. A 'P' record is in flight when it went on line and is not a reject; an
// 'R' record when its response is 000 or 500 and it is neither a reject nor a void; an 'L' record
// when its type is 'V' or 'D'. Any other state, such as the 'C' of a finished operation, is not in
// flight. The number is filled in whatever the answer.
bool OperationLogPE::EstaVolando(const char* record, std::string& number) {
    number.assign(record + kLogNumber, 6);
    const char state = record[kLogState];
    const char type = record[kLogType];
    const char* why = nullptr;
    bool flying = false;
    switch (state) {
    case 'P':
        if (record[kLogChannel] != 'O') {
            why = "    EstaVolando: La operacion en vuelo es una pendiente en offline";
        } else if (type == 'R') {
            why = "    EstaVolando: La operacion en vuelo es un rechazo pendiente";
        } else {
            flying = true;
        }
        break;
    case 'R':
        if (type == 'R') {
            why = "    EstaVolando: La Operacion en vuelo es un rechazo resuelto";
        } else if (type == 'A' || type == 'N' || type == 'L') {
            why = "    EstaVolando: La Operacion en vuelo es una anulacion resuelta";
        } else if (std::memcmp(record + kLogResponse, "000", 3) == 0 ||
                   std::memcmp(record + kLogResponse, "500", 3) == 0) {
            flying = true;
        } else {
            why = "    EstaVolando: La Operacion en vuelo esta resuelta pero denegada";
        }
        break;
    case 'L': flying = type == 'V' || type == 'D'; break;
    default: break;
    }
    if (why) datos_.Trace(3, kTraceDatos, "%s", why);
    return flying;
}

// An unreadable date returns before a lock or file is touched, so log and lists stay as they were.
// The rest runs under both locks, logLock_ taken first. Records that survive go to the auxiliary
// file, which replaces the log at the end.
int OperationLogPE::LoadLogOperations() {
    int day = 0, month = 0, year = 0;
    if (datos_.InitDateParts(day, month, year) != kDatosOk) return kDatosAgeOut;
    logLock_.Enter();
    auxLock_.Enter();
    const auto leave = [&](int code) {
        auxLock_.Leave();
        logLock_.Leave();
        return code;
    };
    if (!PrepareCopy(path_, auxPath_)) {
        datos_.Trace(1, kTraceDatos, "    Tabla %s errno=%d, <%s>", auxPath_.c_str(), errno, std::strerror(errno));
        return leave(kDatosFile);
    }
    files::CrtFile* log = files::fopen(path_, "ab+");
    if (!log) {
        datos_.Trace(1, kTraceDatos, "    Error al abrir tabla %s en modo %s", path_.c_str(), "ab+");
        return leave(kDatosFile);
    }
    files::CrtFile* aux = files::fopen(auxPath_, "abc+");
    if (!aux) {
        files::fclose(log);
        datos_.Trace(1, kTraceDatos, "    Error al abrir tabla %s en modo %s", auxPath_.c_str(), "abc+");
        return leave(kDatosFile);
    }
    files::setvbuf(aux, nullptr, _IONBF, 0);
    // With "a+" the first read may start at either end of the file, depending on the runtime, so
    // the position is set to record 0.
    files::fseek(log, 0, SEEK_SET);
    index_.Clear();
    pending_.Clear();
    int read = 0;
    int kept = 0;
    long next = 0;
    bool failed = false;
    char entry[kLogEntryLength];
    for (;;) {
        const std::size_t got = files::fread(entry, 1, sizeof entry, log);
        // The last record may lack its LF, so 274 bytes are enough, and the LF is put back below.
        // A shorter rest ends the loop and is not copied, which leaves the new log with whole
        // entries.
        if (got < static_cast<std::size_t>(kLogRecordLength)) {
            if (got > 0) datos_.Trace(1, kTraceDatos, "    LoadLogOperations: registro incompleto de %zu bytes", got);
            break;
        }
        ++read;
        entry[kLogRecordLength] = '\n';
        bool expired = false;
        const int aged = datos_.IsExpired(entry + kLogDate, expired);
        // A record whose age cannot be worked out is kept, as only a clear answer of expired drops
        // one.
        if (aged != kDatosOk) {
            datos_.Trace(1, kTraceDatos, "    Error en OldMaxDay");
        } else if (expired) {
            if (entry[kLogMismatch] == '1' && datos_.WriteDesc(entry) != kDatosOk) {
                datos_.Trace(1, kTraceDatos, "    Error en WriteDesc");
            }
            continue;
        }
        std::string number;
        if (EstaVolando(entry, number)) {
            pending_.Append(number, std::string(entry, kLogRecordLength));
            datos_.Trace(3, kTraceDatos, "    EstaVolando: Guardamos operacion en vuelo pendiente <%s>", number.c_str());
        }
        // The offset is the place in the copy and grows with kept records only: if the second of
        // three has expired, the third gets 275 instead of 550. A number met twice ends up at its
        // later record.
        index_.Set(std::string(entry + kLogNumber, 6), next);
        if (files::fwrite(entry, 1, kLogEntryLength, aux) != static_cast<std::size_t>(kLogEntryLength)) {
            datos_.Trace(1, kTraceDatos, "    Error al escribir en la tabla %s", auxPath_.c_str());
            failed = true;
            break;
        }
        next += kLogEntryLength;
        ++kept;
    }
    datos_.Trace(1, kTraceDatos, "    LoadLogOperations: NumOperProcesadas = %d", read);
    datos_.Trace(1, kTraceDatos, "    LoadLogOperations: NumOperNoCaducadas  = %d", kept);
    // Both are closed, whatever the first close answers.
    const bool firstClosed = files::fclose(log) == 0;
    const bool closed = (files::fclose(aux) == 0) && firstClosed;
    if (failed || !closed) {
        // The log still holds every record; the copy is dropped.
        files::remove(auxPath_);
        index_.Clear();
        pending_.Clear();
        return leave(kDatosFile);
    }
    // The index already describes the copy. If the replacement fails, its offsets do not fit the
    // old log, so both lists are emptied.
    if (!ReplaceWithCopy(path_, auxPath_)) {
        datos_.Trace(1, kTraceDatos, "    Tabla %s errno=%d, <%s>", path_.c_str(), errno, std::strerror(errno));
        index_.Clear();
        pending_.Clear();
        return leave(kDatosFile);
    }
    if (datos_.TraceLevel() >= 3) {
        TraceIndex();
        TracePending();
    }
    return leave(kDatosOk);
}

int OperationLogPE::PendingCount(int& count) {
    count = pending_.Count();
    return kDatosOk;
}

// The entry leaves the list before the copy is made, so what a short length cuts off cannot be
// fetched from the list again. A longer request is cut to the stored 274 bytes, and no NUL is
// added.
int OperationLogPE::GetIdOperacion(char* record, int length) {
    std::string first;
    if (!pending_.TakeFirst(first)) {
        datos_.Trace(1, kTraceDatos, "    ERROR: Transaccion pendiente no encontrada");
        return kDatosNotFound;
    }
    if (length > static_cast<int>(first.size())) length = static_cast<int>(first.size());
    if (length > 0) std::memcpy(record, first.data(), static_cast<std::size_t>(length));
    return kDatosOk;
}

std::string MaskedLogRecord(std::string_view record) {
    std::string out(record);
    // Characters 40 to 43 are replaced, and a text that ends earlier is masked as far as it
    // reaches.
    for (std::size_t i = kLogExpiry; i < out.size() && i < static_cast<std::size_t>(kLogExpiry + 4); ++i) out[i] = '?';
    return out;
}

void OperationLogPE::Trace(long offset) {
    files::CrtFile* log = OpenLog("rb");
    if (!log) return;
    char entry[kLogEntryLength];
    if (files::fseek(log, offset, SEEK_SET) == 0 &&
        files::fread(entry, 1, kLogRecordLength, log) == static_cast<std::size_t>(kLogRecordLength)) {
        // Dividing by the entry length turns the offset into a record number counted from 0: 550
        // gives 2.
        datos_.Trace(3, kTraceDatos, "    NumRegOper=%ld, <%s>", offset / kLogEntryLength,
                     MaskedLogRecord(std::string_view(entry, kLogRecordLength)).c_str());
    }
    CloseLog(log);
}

// Reads the log from start to end, so the calls in this class are made at trace level 3 alone.
void OperationLogPE::TraceAll() {
    files::CrtFile* log = OpenLog("rb");
    if (!log) return;
    char entry[kLogEntryLength];
    int n = 0;
    while (files::fread(entry, 1, kLogEntryLength, log) >= static_cast<std::size_t>(kLogRecordLength)) {
        datos_.Trace(3, kTraceDatos, "    NumRegOper=%d, <%s>", n++,
                     MaskedLogRecord(std::string_view(entry, kLogRecordLength)).c_str());
    }
    CloseLog(log);
}

void OperationLogPE::TraceIndex() {
    const auto entries = index_.Entries();
    datos_.Trace(3, kTraceDatos, "     LISTA OPER (%d elementos):", static_cast<int>(entries.size()));
    for (const auto& [key, offset] : entries) datos_.Trace(3, kTraceDatos, "     [%s,%ld]", key.c_str(), offset);
}

void OperationLogPE::TracePending() {
    const auto entries = pending_.Entries();
    datos_.Trace(3, kTraceDatos, "     LISTA PTES (%d elementos):", static_cast<int>(entries.size()));
    for (const auto& [key, record] : entries) {
        datos_.Trace(3, kTraceDatos, "     [%s,%.*s]", key.c_str(), 90, record.c_str());
    }
}

} // namespace vx::vove
