// CDatos.cpp - the data store's Init and End, its forwarding operations, the
// mismatch file and the upkeep of REENVIOS.DAT.
#include "vove/CDatos.h"

#include "platform/files/CRuntime.h"
#include "platform/vb/Date.h"
#include "platform/vb/Interaction.h"
#include "platform/vb/Windows1252.h"
#include "vove/FileRewrite.h"
#include "vove/ResultCodes.h"
#include "vove/Runtime.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>

#include <strings.h>

namespace vx::vove {

namespace {

constexpr std::size_t kMaxPath = 255;
// REENVIOS.DAT is a run of fixed records with no header or separator, so record k starts at k *
// 326. The offsets below count from the start of a record.
constexpr int kReenviosRecord = 326;
// The operation number takes the six characters 10 to 15, directly before the date.
constexpr int kReenviosNumber = 10;
// Eight digits in the order day, month, year, as OldMaxDay takes them apart.
constexpr int kReenviosDate = 16;
// The last byte of the record. OldOperationTable sets it to '1' and DeleteOperation drops the
// records that carry it.
constexpr int kReenviosFlag = 325;

// Decides which bytes may enter a user key, which becomes both a folder name and part of the names
// of locks and of the shared block. The backslash, the slash and the colon are therefore out. So
// is '$', which SettleUserKey puts between the two names, leaving just one way to split a joined
// key.
bool IsSafeChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    if (c == ' ' || c == '-' || c == '_' || c == '.') return true;
    // Windows-1252 letters: Š Œ Ž š œ ž Ÿ and the accented letters, not × and ÷.
    if (c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F) return true;
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

// For messages alone: a name with replaced characters is never used as a key, since two different
// names could then become the same one.
std::string Shown(std::string_view name) {
    std::string text(name);
    for (char& c : text) {
        if (!IsSafeChar(static_cast<unsigned char>(c))) c = '?';
    }
    return text;
}

// A part of a date text as a number; 0 when it is not all digits.
int DatePart(const char* text, int length) {
    int value = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// An environment variable as a system text, "" when unset.
std::string EnvironmentText(const char* name) { return vb::Windows1252FromUtf8(vb::Environ(name)); }

// Compares the beginning only, so "true" and "TRUE  " both match "TRUE", and "10" matches "1". An
// empty value matches none of the words used here.
bool StartsNoCase(const std::string& value, const char* word) {
    return ::strncasecmp(value.c_str(), word, std::strlen(word)) == 0;
}

} // namespace

// An empty name is refused here. SettleUserKey tests for emptiness beforehand, because a missing
// name is no reason for its warning.
bool IsSafeUserName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (!IsSafeChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

CDatos& TheDatos() {
    // Never destroyed: the control's threads may still trace while the
    // process ends.
    static CDatos* datos = new CDatos;
    return *datos;
}

CDatos::CDatos() = default;

CDatos::~CDatos() = default;

// Keeps at most two characters and returns one more than it kept: "PE" gives 3 and an empty code
// gives 1. The family is part of the shared block's name, so it has to be set before Init.
int CDatos::SetFamily(std::string_view code) {
    family_ = std::string(code.substr(0, 2));
    return static_cast<int>(family_.size()) + 1;
}

// This and the getters after it return a copy made under the lock, so the text stays whole even if
// another thread changes the member. Code that already holds keyMutex_ reads the member directly,
// as InitSteps does for the black list path.
std::string CDatos::DataFolder() const {
    std::lock_guard lock(keyMutex_);
    return dataFolder_;
}

std::string CDatos::InitDate() const {
    std::lock_guard lock(keyMutex_);
    return initDate_;
}

std::string CDatos::UserKey() const {
    std::lock_guard lock(keyMutex_);
    return userKey_;
}

std::string CDatos::PosId() const {
    std::lock_guard lock(keyMutex_);
    return posId_;
}

std::string CDatos::InstallFolder() const {
    std::lock_guard lock(keyMutex_);
    return installFolder_;
}

std::string CDatos::BlackListPath() const {
    std::lock_guard lock(keyMutex_);
    return blackListPath_;
}

// Changes the key alone. The data folder, the locks and the shared block made by Init keep the
// names they got from the earlier key.
void CDatos::SwitchToAllUsers() {
    std::lock_guard lock(keyMutex_);
    userKey_ = kAllUsers;
}

// Null for a number outside 0 to 9 and before Init has made the locks, so callers test the pointer
// before they wait. In this code 0 guards the temporary copy, 2 guards REENVIOS.DAT and 4 the
// mismatch file.
NamedLock* CDatos::FileLock(int n) const { return n >= 0 && n < 10 ? fileLocks_[n].get() : nullptr; }

// ---- settings and traces ---------------------------------------------------

int CDatos::ReadConfig(const char* section, const char* key, char* buffer, int& length) {
    if (!config_) return kDatosFile;
    return config_->ReadConfig(section, key, buffer, length);
}

int CDatos::UpdateConfig(const char* section, const char* key, const char* value, int& length) {
    if (!config_) return kDatosFile;
    return config_->UpdateConfigRegistry(section, key, value, length);
}

// An empty text can mean a failure or an empty setting; `code` tells them apart. The buffer is
// made `room` long and cut to the length that ReadConfig reports.
std::string CDatos::ReadSetting(const char* section, const char* key, int& code, int room) {
    std::string buffer(static_cast<std::size_t>(room), '\0');
    int length = room;
    code = ReadConfig(section, key, buffer.data(), length);
    if (code != kDatosOk) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

int CDatos::Trace(int level, const char* baseName, const char* format, ...) {
    if (!traceEnabled_ || !writer_) return 0;
    char text[TraceWriter::kMaxText];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return 0;
    // vsnprintf returns the length the full text would have had, so a longer message is brought
    // down to what the buffer really holds.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1);
    return writer_->Write(text, length, level, baseName);
}

// Takes finished text instead of a format, so a '%' in it is written as it stands. Its answer is
// kDatosOk even when nothing was traced.
int CDatos::TraceText(const char* text, int length, int level, const char* baseName) {
    if (traceEnabled_ && writer_ && length > 0) writer_->Write(text, static_cast<std::size_t>(length), level, baseName);
    return kDatosOk;
}

// ---- forwarding ------------------------------------------------------------

int CDatos::InsertLogOperation(const char* number) { return log_ ? log_->InsertLogOperation(number) : kDatosFile; }

int CDatos::FillLogOperation(const char* number, const char* record) {
    return log_ ? log_->FillLogOperation(number, record) : kDatosFile;
}

int CDatos::UpdateLogOperationPE(const char* number, const char* field, const char* value, int length) {
    return log_ ? log_->UpdateLogOperationPE(number, field, value, length) : kDatosFile;
}

int CDatos::ReadLogOperation(const char* number, char* record) {
    return log_ ? log_->ReadLogOperation(number, record) : kDatosFile;
}

// The log's own answer is not passed on: without a log, the count is 0 and the call still
// succeeds.
int CDatos::PendingCount(int& count) {
    count = 0;
    if (log_) log_->PendingCount(count);
    return kDatosOk;
}

int CDatos::GetIdOperacion(char* record, int length) {
    // A missing log is reported as an operation not found, unlike in the other log operations.
    return log_ ? log_->GetIdOperacion(record, length) : kDatosNotFound;
}

int CDatos::ResendInsert(const char* record) { return resend_ ? resend_->Insert(record) : kDatosFile; }

int CDatos::ResendUpdate(const char* record, char state) {
    return resend_ ? resend_->Update(record, state) : kDatosFile;
}

int CDatos::ResendRead(char* record, int& length) { return resend_ ? resend_->Read(record, length) : kDatosFile; }

int CDatos::ResendFindVoid(const char* original, std::string& record) {
    return resend_ ? resend_->FindVoid(original, record) : kDatosFile;
}

// ---- dates -----------------------------------------------------------------

int CDatos::OldMaxDay(const char* date, int& day, int& month, int& year) {
    day = DatePart(date, 2);
    month = DatePart(date + 2, 2);
    year = DatePart(date + 4, 4);
    if (day == 0 || month == 0 || year == 0) return kDatosDate;
    // A lifetime below 1, such as the unset -1, is taken as one day, so the last day is the date
    // itself.
    const int lifetime = lifetime_ < 1 ? 1 : lifetime_;
    try {
        const vb::DateParts last = vb::SplitDate(vb::DateSerial(year, month, day + lifetime - 1));
        day = last.day;
        month = last.month;
        year = last.year;
    } catch (const std::exception&) {
        return kDatosDate;
    }
    Trace(3, kTraceDatos, "  Fecha maxima: dia <%d> mes <%d> a\xF1o <%d>", day, month, year);
    return kDatosOk;
}

// "Today" is the day stored by Init, not the clock, so a session that runs past midnight keeps
// judging age by its starting day. Before Init the text is shorter than eight characters and the
// call fails.
int CDatos::InitDateParts(int& day, int& month, int& year) {
    const std::string today = InitDate();
    if (today.size() < 8) return kDatosAgeOut;
    day = DatePart(today.c_str(), 2);
    month = DatePart(today.c_str() + 2, 2);
    year = DatePart(today.c_str() + 4, 4);
    if (day == 0) {
        Trace(1, kTraceDatos, "Error al obtener el valor entero del Dia-Sistema. %s", today.c_str());
        return kDatosAgeOut;
    }
    if (month == 0) {
        Trace(1, kTraceDatos, "  Error al obtener el valor entero del Mes-Sistema");
        return kDatosAgeOut;
    }
    if (year == 0) {
        Trace(1, kTraceDatos, "  Error al obtener el valor entero del A\xF1o-Sistema");
        return kDatosAgeOut;
    }
    return kDatosOk;
}

int CDatos::IsExpired(const char* date, bool& expired) {
    int day = 0, month = 0, year = 0;
    if (OldMaxDay(date, day, month, year) != kDatosOk) return kDatosDate;
    int today = 0, thisMonth = 0, thisYear = 0;
    if (InitDateParts(today, thisMonth, thisYear) != kDatosOk) return kDatosDate;
    // The year is compared first, then the month, then the day. The last day itself is not
    // expired: with a last day of 1 February, the record expires on 2 February.
    expired = std::tie(year, month, day) < std::tie(thisYear, thisMonth, today);
    return kDatosOk;
}

// ---- the mismatch file -----------------------------------------------------

int CDatos::WriteDesc(const char* record) {
    // The first four characters of the stored date are day and month, so each day gets its own
    // file without the year in its name.
    const std::string name = DataFolder() + "DUDOSAS" + "PE-" + PosId() + "-" + InitDate().substr(0, 4) + ".dat";
    // Fields of the log record, in the line's order: offset and width.
    static constexpr int kFields[][2] = {{8, 6},   {0, 4},   {4, 4},   {22, 1},  {25, 8},  {33, 6},  {45, 19},
                                         {64, 12}, {79, 3},  {82, 40}, {122, 40}, {162, 3}, {181, 6}, {187, 6}};
    std::string line;
    // Copies exact byte counts and does not stop at a terminator, so `record` must hold at least
    // 193 characters, the end of the last field. The line comes to 158 characters plus the line
    // end.
    for (const auto& field : kFields) line.append(record + field[0], static_cast<std::size_t>(field[1]));
    line += "\r\n";
    NamedLock* lock = FileLock(4);
    // The line is already complete here, so the lock is held for the trace and the file work only.
    if (lock) lock->Wait();
    Trace(3, kTraceDatos, "|||| DESCUADRES BLOQUEADO ||||");
    const auto unlock = [&](int code) {
        if (lock) lock->Release();
        Trace(3, kTraceDatos, "|||| DESCUADRES DESBLOQUEADO ||||");
        return code;
    };
    files::CrtFile* file = files::fopen(name, "ab");
    if (!file) {
        Trace(1, kTraceDatos, "  Error al abrir el fichero %s", "DUDOSAS");
        return unlock(kDatosFile);
    }
    // Without a buffer the bytes go out during fwrite, so its count already shows a failed write.
    files::setvbuf(file, nullptr, _IONBF, 0);
    const bool written = files::fwrite(line.data(), 1, line.size(), file) == line.size();
    // A failed close is reported as such only after a full write; after a short one,
    // kDatosShortWrite is the answer kept.
    if (files::fclose(file) != 0 && written) {
        Trace(1, kTraceDatos, "  Error al cerrar el fichero %s", "DUDOSAS");
        return unlock(kDatosFile);
    }
    return unlock(written ? kDatosOk : kDatosShortWrite);
}

// ---- REENVIOS.DAT ----------------------------------------------------------

int CDatos::OldOperationTable() {
    int today = 0, month = 0, year = 0;
    if (InitDateParts(today, month, year) != kDatosOk) return kDatosAgeOut;
    const std::string name = DataFolder() + "REENVIOS.DAT";
    NamedLock* lock = FileLock(2);
    if (lock) lock->Wait();
    const auto unlock = [&](int code) {
        if (lock) lock->Release();
        return code;
    };
    files::CrtFile* file = files::fopen(name, "rbc+");
    if (!file) {
        Trace(1, kTraceDatos, "    Error al abrir tabla %s en modo %s", name.c_str(), "rbc+");
        return unlock(kDatosFile);
    }
    files::setvbuf(file, nullptr, _IONBF, 0);
    int code = kDatosOk;
    char record[kReenviosRecord];
    // The position is computed for each record instead of following the file pointer, because
    // marking moves it. The seek is also what C requires between a write and the next read on the
    // same stream.
    for (long at = 0;; at += kReenviosRecord) {
        if (files::fseek(file, at, SEEK_SET) != 0) {
            code = kDatosFile;
            break;
        }
        const std::size_t got = files::fread(record, 1, sizeof record, file);
        // Fewer bytes than a record means the end of the file, with or without a partial record;
        // ferror tells this apart from a failed read.
        if (got < sizeof record) {
            if (files::ferror(file)) code = kDatosRead;
            break;
        }
        bool expired = false;
        if (IsExpired(record + kReenviosDate, expired) != kDatosOk) {
            Trace(1, kTraceDatos, "  Error al obtener el dia maximo de vida");
            break;
        }
        if (!expired) continue;
        const char flag = '1';
        if (files::fseek(file, at + kReenviosFlag, SEEK_SET) != 0) {
            code = kDatosFile;
            break;
        }
        // The mark is flushed at once, before the log is updated, so a failed write is found
        // before the operation is marked there as a mismatch.
        if (files::fwrite(&flag, 1, 1, file) != 1 || files::fflush(file) != 0) {
            code = kDatosWrite;
            break;
        }
        const std::string number(record + kReenviosNumber, 6);
        // The operation's log record may have aged out before it, at the
        // load of the same Init; the mismatch cannot be marked then, and the
        // age-out goes on.
        const int marked = UpdateLogOperationPE(number.c_str(), "30", "1", 1);
        if (marked != kDatosOk) Trace(1, kTraceDatos, "    Error %d al actualizar el flag de descuadre", marked);
    }
    // An earlier error is kept in preference to the one from closing.
    if (files::fclose(file) != 0 && code == kDatosOk) code = kDatosFile;
    return unlock(code);
}

int CDatos::DeleteOperation() { return RewriteReenvios(false); }

int CDatos::Recover() { return RewriteReenvios(true); }

// Copies the records to a temporary file and puts it in the place of the original, so the original
// stays whole until the copy is complete. Recover carries every record over; DeleteOperation
// leaves out the full ones flagged '1'.
int CDatos::RewriteReenvios(bool recover) {
    const std::string name = DataFolder() + "REENVIOS.DAT";
    const std::string auxName = DataFolder() + "AUXREEPE.TMP";
    NamedLock* mainLock = FileLock(2);
    NamedLock* auxLock = FileLock(0);
    // The main lock is taken before the one for the copy and released after it. Code that needs
    // both must keep this order, or two callers could wait for each other.
    if (mainLock) mainLock->Wait();
    if (auxLock) auxLock->Wait();
    const auto unlock = [&](int code) {
        if (auxLock) auxLock->Release();
        if (mainLock) mainLock->Release();
        return code;
    };
    if (!PrepareCopy(name, auxName)) {
        Trace(1, kTraceDatos, "    Tabla %s errno=%d, <%s>", auxName.c_str(), errno, std::strerror(errno));
        return unlock(kDatosFile);
    }
    // "ab+" creates the file when there is none, so Recover also works on a first start. "rb"
    // fails in that case.
    const char* mode = recover ? "ab+" : "rb";
    files::CrtFile* file = files::fopen(name, mode);
    if (!file) {
        Trace(1, kTraceDatos, "    Error al abrir tabla %s en modo %s", name.c_str(), mode);
        return unlock(kDatosFile);
    }
    files::CrtFile* aux = files::fopen(auxName, "abc+");
    if (!aux) {
        files::fclose(file);
        Trace(1, kTraceDatos, "    Error al abrir tabla %s en modo %s", auxName.c_str(), "abc+");
        return unlock(kDatosFile);
    }
    files::setvbuf(aux, nullptr, _IONBF, 0);
    // Where reading starts in a file opened for appending is left to the C library, so the start
    // is set explicitly.
    files::fseek(file, 0, SEEK_SET);
    int code = kDatosOk;
    // The two callers report a failed read or write under different codes; a failure to open,
    // close or replace is kDatosFile for both.
    const int failed = recover ? kDatosFile : kDatosCleanUp;
    char record[kReenviosRecord];
    for (;;) {
        const std::size_t got = files::fread(record, 1, sizeof record, file);
        if (got == 0) {
            if (files::ferror(file)) code = failed;
            break;
        }
        // A short last record is carried as it is: its bytes are not ours to drop.
        if (!recover && got == sizeof record && record[kReenviosFlag] == '1') {
            Trace(2, kTraceDatos, "  Operacion a borrar <%.*s>", 6, record + kReenviosNumber);
            continue;
        }
        // Writes the count that was read, not the record size, so a short last record keeps its
        // length.
        if (files::fwrite(record, 1, got, aux) != got || files::fflush(aux) != 0) {
            code = failed;
            break;
        }
    }
    // Both are closed, whatever the first close answers.
    const bool firstClosed = files::fclose(file) == 0;
    // fclose stands on the left of && so that it runs even if the first close failed.
    const bool closed = (files::fclose(aux) == 0) && firstClosed;
    if (code == kDatosOk && !closed) code = kDatosFile;
    if (code != kDatosOk) {
        // The incomplete copy is thrown away and the original has not been touched.
        files::remove(auxName);
        return unlock(code);
    }
    if (!ReplaceWithCopy(name, auxName)) {
        Trace(1, kTraceDatos, "    Tabla %s errno=%d, <%s>", name.c_str(), errno, std::strerror(errno));
        return unlock(kDatosFile);
    }
    return unlock(kDatosOk);
}

// ---- Init and End ----------------------------------------------------------

void CDatos::SettleUserKey() {
    const std::string user = EnvironmentText("USERNAME");
    const std::string client = EnvironmentText("CLIENTNAME");
    std::string key = kAllUsers;
    if (!user.empty()) {
        ReportEventLog(kSourceDatos, "User: <" + Shown(user) + ">", kEventInformation);
        bool safe = true;
        for (const auto& [name, value] : {std::pair{"CLIENTNAME", &client}, std::pair{"USERNAME", &user}}) {
            // A missing name is passed over without a warning; the test for an empty client below
            // still keeps the common key.
            if (value->empty() || IsSafeUserName(*value)) continue;
            safe = false;
            ReportEventLog(kSourceDatos,
                           std::string("WARNING: ") + name + " <" + Shown(*value) +
                               "> holds characters a user key may not hold; the key is 'All Users'",
                           kEventWarning);
        }
        if (safe && !client.empty()) {
            const std::string joined = client + "$" + user;
            if (joined.size() <= kMaxUserKey) {
                key = joined;
            } else {
                ReportEventLog(kSourceDatos,
                               "WARNING: CLIENTNAME and USERNAME make a key of more than 64 characters; the key is "
                               "'All Users'",
                               kEventWarning);
            }
        }
    }
    {
        // The lock covers the assignment alone, so the event log is not written while other
        // threads wait for the key.
        std::lock_guard lock(keyMutex_);
        userKey_ = key;
    }
    ReportEventLog(kSourceDatos, "Computer&User: <" + key + ">", kEventInformation);
}

// Creates the folder one level at a time, cutting at each backslash. The search starts at 3 to
// step over a drive root such as "C:\", so "C:\POS\key\" creates "C:\POS" and then "C:\POS\key".
// The path must end in a backslash, or its last part is not created.
int CDatos::MakeDataFolder() {
    const std::string folder = DataFolder();
    for (std::size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1)) {
        const std::string part = folder.substr(0, at);
        // A level that already exists is the normal case after the first start and is not an
        // error.
        if (files::mkdir(part) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

// "1" marks an open control and "0" a closed one. The next Init reads this value to tell whether
// the last session ended cleanly.
int CDatos::WriteState(const char* value) {
    int length = static_cast<int>(std::strlen(value));
    return UpdateConfig("Common", "State", value, length);
}

void CDatos::CloseBlock() { block_.reset(); }

// A missing setting, or one other than SERVER in any letter case, means that the store does not
// run as a server.
void CDatos::ReadRunningMode() {
    int code = 0;
    const std::string mode = ReadSetting("Data", "RunningMode", code);
    serverMode_ = code == kDatosOk && ::strcasecmp(mode.c_str(), "SERVER") == 0;
}

void CDatos::ReadTreatmentModes() {
    const auto read = [&](const char* key, int fallback, bool (*allowed)(int)) {
        int code = 0;
        const std::string text = ReadSetting("Data", key, code);
        // More than nine characters are refused so that the value fits an int and std::stoi cannot
        // throw. A negative number fails the digit test below and also gives the fallback.
        if (code != kDatosOk || text.empty() || text.size() > 9) return fallback;
        for (const char c : text) {
            if (c < '0' || c > '9') return fallback;
        }
        const int value = std::stoi(text);
        return allowed(value) ? value : fallback;
    };
    purchasesTMode_ = read("PurchasesTMode", 1, [](int v) { return v >= 0 && v <= 3; });
    refundsTMode_ = read("RefundsTMode", 3, [](int v) { return v >= 0 && v <= 3; });
    // Mode 2 is valid for purchases and refunds but not for voids, where it falls back to 3.
    voidsTMode_ = read("VoidsTMode", 3, [](int v) { return v == 0 || v == 1 || v == 3; });
}

void CDatos::ReadInterfaceId() {
    int code = 0;
    const std::string id = ReadSetting("Translator", "Interface_ID", code);
    // A setting that cannot be read counts as interface "01", so REENVIOS.DAT is rewritten only
    // when another interface is named explicitly.
    interface01_ = code != kDatosOk || ::strcasecmp(id.c_str(), "01") == 0;
}

int CDatos::Init(bool& cleanClose) {
    // Set beforehand because InitSteps can fail before it has read the state.
    cleanClose = false;
    return InitSteps(cleanClose);
}

// Opens the store in an order where each step uses what earlier ones made: settings need no key,
// the key names the block, the locks and the folder, and the log and resend table come last. Once
// the block is created, each failing return gives it up, directly or through Unwind, so that a
// later Init can try again.
int CDatos::InitSteps(bool& cleanClose) {
    // 1. Traces and settings.
    traceEnabled_ = true;
    writer_ = std::make_unique<TraceWriter>(*this);
    config_ = std::make_unique<ConfigStore>(*this);
    // 2. The user key.
    SettleUserKey();
    const std::string key = UserKey();
    // 3. The state the key's last use left.
    int code = 0;
    // Read before this session changes it; step 21 writes the new state once all else has
    // succeeded.
    const std::string state = ReadSetting("Common", "State", code, 512);
    if (code != kDatosOk || state.size() != 1) {
        ReportEventLog(kSourceDatos,
                       "ERROR: No se puede leer la informaci\xF3n del usuario identificado con la clave '" + key + "'",
                       kEventError);
        return kDatosInit;
    }
    cleanClose = state == "0";
    // 4. One open control per user key.
    const std::string blockName = "Global\\Vivored-" + family_ + "-" + key;
    // Opening succeeds only if another control already holds the block, so success is the error
    // here.
    if (SharedBlock::Open(blockName, 1, this)) {
        ReportEventLog(kSourceDatos, "ERROR: Ya existe una instancia del plugin creada con la clave '" + key + "'",
                       kEventError);
        return kDatosInit;
    }
    block_ = SharedBlock::Create(blockName, 1, this);
    if (!block_) {
        ReportEventLog(kSourceDatos, "ERROR: No se puede crear el bloque de la clave '" + key + "'", kEventError);
        return kDatosInit;
    }
    // 5. Locks.
    epsLock_ = std::make_unique<NamedLock>(key, "EPS");
    // The names carry the user key, so controls with different keys do not wait for each other.
    for (int i = 0; i < 10; ++i) fileLocks_[i] = std::make_unique<NamedLock>(key, "NUMFICH" + std::to_string(i));
    // 6. The data folder.
    char install[kMaxPath + 2] = {};
    registry::DWORD size = kMaxPath + 1;
    if (config_->ReadRegistryValue("LOCAL_MACHINE", kPluginKey, "path_name", install, size) != 0) {
        ReportEventLog(kSourceDatos, "ERROR: No se puede leer path_name", kEventError);
        CloseBlock();
        return kDatosInit;
    }
    {
        std::lock_guard lock(keyMutex_);
        installFolder_.assign(install, size);
        // The key is appended directly, so path_name has to end in a backslash.
        dataFolder_ = installFolder_ + key + "\\";
    }
    ReportEventLog(kSourceDatos, "Path for data files: <" + DataFolder() + ">", kEventInformation);
    if (DataFolder().size() > kMaxPath || MakeDataFolder() != 0) {
        ReportEventLog(kSourceDatos, "ERROR: No se puede crear la carpeta <" + DataFolder() + ">", kEventError);
        CloseBlock();
        return kDatosInit;
    }
    // 7. Today, for every age-out and dated file name until End.
    {
        std::lock_guard lock(keyMutex_);
        // Written once and held fixed, so the age-outs and the file names of one session agree on
        // the day.
        initDate_ = DateStamp();
    }
    // 8, 9.
    ReadRunningMode();
    ReadTreatmentModes();
    // 10. The trace level's setting; the first lines at level 1.
    const std::string level = ReadSetting("Common", "TraceLevel", code);
    if (code != kDatosOk || level.size() != 1) return Unwind(kDatosInit);
    // Level 1 applies for the two lines below whatever the setting says, so the start is recorded
    // even when the configured level is 0.
    traceLevel_ = 1;
    Trace(1, kTraceDatos, "Arranque de trazas...");
    Trace(1, kTraceDatos, "Nivel de traza... %c", level[0]);
    writer_->CloseAll();
    // 11. The POS identifier of dated file names.
    if (!serverMode_) {
        const std::string pos = ReadSetting("Common", "POS_ID", code, 4);
        if (code == kDatosOk) {
            std::lock_guard lock(keyMutex_);
            posId_ = pos;
        }
    }
    // 12. The level itself.
    if (level[0] < '0' || level[0] > '3') {
        CloseBlock();
        return kDatosInit;
    }
    traceLevel_ = level[0] - '0';
    if (const int prepared = writer_->PrepareLevel(traceLevel_); prepared != kDatosOk) return Unwind(prepared);
    // 13. The hot list.
    const std::string hot = ReadSetting("Data", "HotList", code);
    // A missing flag only turns the hot list off; a flag with an unknown word, or an empty one,
    // makes Init fail further down.
    if (code != kDatosOk) {
        hotList_ = false;
        Trace(1, kTraceDatos, "INFO: No se puede leer el flag de lista negra (%d)", code);
    } else if (StartsNoCase(hot, "TRUE") || StartsNoCase(hot, "SI") || StartsNoCase(hot, "1") ||
               StartsNoCase(hot, "YES")) {
        hotList_ = true;
        const std::string list = ReadSetting("Data", "NameList", code);
        if (code != kDatosOk) {
            CloseBlock();
            return code;
        }
        std::lock_guard lock(keyMutex_);
        blackListPath_ = dataFolder_ + list;
    } else if (StartsNoCase(hot, "FALSE") || StartsNoCase(hot, "NO") || StartsNoCase(hot, "0")) {
        hotList_ = false;
    } else {
        return Unwind(kDatosInit);
    }
    // 14. The operation lifetime.
    if (lifetime_ == -1 || !interface01_) {
        const std::string days = ReadSetting("Data", "OldOperation", code);
        if (code != kDatosOk) {
            CloseBlock();
            return kDatosUnreadable;
        }
        // Leading zeros are skipped, then digits are read, and after them only spaces may follow.
        // "007" gives 7, "7 " gives 7 and "7x" is refused. A value of zeros alone stays 0 and
        // becomes one day below.
        std::size_t at = days.find_first_not_of('0');
        int value = 0;
        if (at != std::string::npos && days[at] != ' ') {
            const std::size_t end = days.find_first_not_of("0123456789", at);
            if (end == at || (end != std::string::npos && days.find_first_not_of(' ', end) != std::string::npos)) {
                CloseBlock();
                return kDatosInit;
            }
            const std::string digits = days.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // Three digits or more are over the limit anyway, so they become 99 without a
            // conversion that could overflow.
            value = digits.size() > 2 ? 99 : std::stoi(digits);
        }
        // The lifetime ends up between 1 and 31 days: "45" gives 31 and "0" gives 1.
        lifetime_ = value > 31 ? 31 : (value == 0 ? 1 : value);
    }
    // 15, 16. The operation log and the resend table.
    log_ = std::make_unique<OperationLogPE>(*this);
    resend_ = std::make_unique<ResendTablePE>(*this);
    if (log_->LoadLogOperations() != kDatosOk) return Unwind(kDatosLoad);
    // 17 to 20. The resend data of the host interface.
    ReadInterfaceId();
    // Interface "01" leaves the ageing to the resend table's Check. For the others the file is
    // first rewritten whole, which also creates it if absent, then marked, then cleaned.
    if (!interface01_ && Recover() != kDatosOk) {
        CloseBlock();
        return kDatosLoad;
    }
    const int aged = interface01_ ? resend_->Check() : OldOperationTable();
    if (aged != kDatosOk) return Unwind(kDatosAgeOut);
    if (!interface01_ && DeleteOperation() != kDatosOk) {
        CloseBlock();
        return kDatosCleanUp;
    }
    // 21. Open until End.
    if (WriteState("1") != kDatosOk) return Unwind(kDatosInit);
    Trace(2, kTraceDatos, "    <--- Actualizado flag de estado a 1");
    return kDatosOk;
}

// Takes down a store that is partly or fully open and returns `code` unchanged, so callers can
// return its result directly. The log and the resend table are tested because a failure may come
// before they exist.
int CDatos::Unwind(int code) {
    // The state Init found stays: a "1" left by a till that was killed must
    // still be seen, or its operations in flight would never be resolved.
    if (!interface01_ && log_) DeleteOperation();
    if (resend_ && resend_->DeleteAll() != kDatosOk) Trace(1, kTraceDatos, "-----> Error al hacer el DeleteAll");
    config_.reset();
    log_.reset();
    resend_.reset();
    Trace(1, kTraceDatos, "###  Fin de End  ###");
    // Tracing is switched off before the writer goes, since Trace tests this flag first. The
    // closing line above is the last one written.
    traceEnabled_ = false;
    writer_->CloseAll();
    writer_.reset();
    CloseBlock();
    return code;
}

// Closes like End but without recording a clean close, so the next Init with this key finds the
// state "1" that this session wrote.
int CDatos::EndKeepingState() {
    if (!block_) return kDatosOk;
    return Unwind(kDatosOk);
}

int CDatos::End() {
    // Only an open store records a close: another process may hold the key.
    if (!block_) return kDatosOk;
    int code = kDatosOk;
    if (!interface01_) DeleteOperation();
    if (resend_ && resend_->DeleteAll() != kDatosOk) {
        Trace(1, kTraceDatos, "-----> Error al hacer el DeleteAll");
        WriteState("1");
    }
    // Must come before config_ is released, because WriteState goes through it. A failure here
    // changes the answer to kDatosEnd, but the closing goes on.
    if (WriteState("0") != kDatosOk) code = kDatosEnd;
    config_.reset();
    log_.reset();
    resend_.reset();
    Trace(1, kTraceDatos, "###  Fin de End  ###");
    traceEnabled_ = false;
    if (writer_) writer_->CloseAll();
    writer_.reset();
    // Released last, so no other control with this key can open while this one is still settling
    // its files and state. It also makes a second End return at once.
    CloseBlock();
    return code;
}

} // namespace vx::vove
