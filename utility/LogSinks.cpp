// LogSinks.cpp - display_txt and transfer_txt, the log control entries of
// the working directories, scrambling and the release of the two files.
#include "utility/LogSinks.h"

#include "utility/LogControl.h"
#include "utility/Lookup.h"
#include "utility/LookupAccessors.h"
#include "utility/Pools.h"
#include "utility/Reports.h"
#include "utility/RingBuffer.h"

#include "platform/files/CRuntime.h"
#include "platform/files/WindowsPath.h"
#include "platform/kernel/Threads.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace vx::utility {

namespace {

// The wait limits are in milliseconds. A hold that fails within its limit costs the line its place
// in that file, not the caller its thread.
constexpr ULONG kLogControlHoldMs = 1250;
constexpr ULONG kBufferWaitMs = 750;
constexpr ULONG kLoggerBufferBytes = 10240;
// Leaves room for the line feed that display_txt adds, so a buffer line is at most 2047 + 1 = 2048
// bytes.
constexpr std::size_t kBufferLine = 2047;
constexpr int kAttempts = 10;
constexpr ULONG kSequence = 1007;
constexpr int kEmergencyFailures = 10;

// The two files of a working directory and how each sink treats them.
struct FileKind {
    // A bare name, so it is opened in the working directory; that is why the shared state is kept
    // per directory.
    const char* name;
    const char* heading;
    const char* holdNotice;
    const char* closeNotice;
    const char* releaseFolder; // "%s/logs/%08ld.log"
    // Pointers to members let one code path serve both files: `control` picks this file's state in
    // the shared entry and `other` its sibling's, which is needed because close and release
    // requests are raised for both at once.
    FileControl LogControlEntry::*control;
    FileControl LogControlEntry::*other;
    bool isLog;
};

const FileKind kLog{"system.log",       "Log File Created   : %04d/%02d/%02d\n",
                    "sem_timeout_hold in display_txt failed", "unable to close log file for release",
                    "%s/logs/%08ld.log", &LogControlEntry::log,
                    &LogControlEntry::upload, true};
const FileKind kUpload{"system.upl",          "Upload File Created   : %04d/%02d/%02d\n",
                       "sem_timeout_hold in transfer_txt failed", "unable to close upload file for release",
                       "%s/uploads/%08ld.upl", &LogControlEntry::upload,
                       &LogControlEntry::log, false};




// Read anew for each use, so a changed setting counts from the next line on. At the default, ten
// failed attempts sleep 10 x 500 ms = 5 s in all.
ULONG RetryMs() {
    return is_lookup_field_present("logging.retry_ms_interval") ? lookup_get_unsigned("logging.retry_ms_interval")
                                                                : 500;
}

// Each enabled part ends with a blank and the whole is put in brackets: with only the ids shown,
// process 0x1A2B and thread 0x0C give "[ 1A2B:000C ] ". With no part enabled the prefix is empty,
// without brackets.
std::string Prefix() {
    std::string parts;
    if (IsSet("logging.show_date_time")) {
        const char* format = is_lookup_field_present("logging.date_format") ? lookup_get_string("logging.date_format")
                                                                            : "%y-%m-%d %H:%M:%S";
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        char stamp[100] = {};
        std::strftime(stamp, sizeof stamp, format, &local);
        parts += std::string(stamp) + " ";
    }
    if (IsSet("logging.show_clock_time")) {
        char clock[100];
        // std::clock counts processor time used by the process, not time of day. With 1000000
        // ticks a second the divisor is 1000, so 2345678 ticks print as "000000002345ms".
        std::snprintf(clock, sizeof clock, "%012ld%s",
                      static_cast<long>(std::clock() / (CLOCKS_PER_SEC / 1000)), "ms");
        parts += std::string(clock) + " ";
    }
    if (IsSet("logging.show_pid_tid")) {
        char ids[40];
        std::snprintf(ids, sizeof ids, "%04X:%04X", static_cast<unsigned>(kernel::GetCurrentProcessId()),
                      static_cast<unsigned>(kernel::GetCurrentThreadId()));
        parts += std::string(ids) + " ";
    }
    if (parts.empty()) return "";
    std::string prefix = "[ " + parts + "] ";
    // A long date format can push the prefix past the limit; the cut then takes the closing
    // bracket and blank first.
    if (prefix.size() > 99) prefix.resize(99);
    return prefix;
}

// Shifts the characters before (option 0) or after (option 1) the first
// scramble string of the table that the text holds. `anyCase` finds its
// place without regard to letter case, as the upload file's reader expects.
void Scramble(char* text, bool anyCase) {
    // Works in place and keeps the length, so callers need no second buffer but must use the plain
    // text before this call.
    Process& process = ThisProcess();
    if (!process.scramble) return;
    for (ULONG i = 0; i < process.scrambleCount; ++i) {
        const ScrambleEntry& entry = process.scramble[i];
        // strstr finds an empty string at the start of any text, so an unused slot would otherwise
        // count as a match and end the search.
        if (!entry.text[0]) continue;
        const char* found = std::strstr(text, entry.text);
        if (!found) continue;
        // Reached only when the exact spelling occurs somewhere, so this search can only move the
        // place forward in the line. For the entry "key=" and the text "KEY=1 key=2" the exact
        // match is at 6, but the place becomes 0.
        if (anyCase) {
            const std::size_t length = std::strlen(entry.text);
            for (const char* at = text; *at; ++at) {
                if (::strncasecmp(at, entry.text, length) == 0) {
                    found = at;
                    break;
                }
            }
        }
        // Begin and end start out equal, so an option other than 0 or 1 shifts nothing, yet the
        // entry still counts as the match.
        char* begin = text;
        char* end = text;
        if (entry.option == 0) {
            end = const_cast<char*>(found);
        } else if (entry.option == 1) {
            begin = const_cast<char*>(found) + std::strlen(entry.text);
            end = begin + std::strlen(begin);
        }
        const std::size_t keyLength = std::strlen(process.scrambleKey);
        for (std::size_t j = 0; begin + j < end; ++j) {
            auto& c = reinterpret_cast<unsigned char&>(begin[j]);
            // The ten key positions repeat along the range, and a position beyond the key's end
            // counts as '0', a shift of nothing. The position also advances over characters left
            // alone. With key "12", "A-B" becomes "B-B": 'A' moves by 1, '-' lies below '0' and
            // stays, and 'B' meets the missing third digit.
            const std::size_t k = j % 10;
            const char key = k < keyLength ? process.scrambleKey[k] : '0';
            if (c > 47 && key >= '0' && key <= '9') c = static_cast<unsigned char>(c + (key - '0'));
        }
        // One entry is applied per line, so the order of the table decides when a text holds
        // several scramble strings.
        return;
    }
}

// After a failure of "system.log": every log line goes to the upload file,
// for every process until the next first initialisation.
void SwitchToUploading(bool allLevels) {
    // This is the switch that transfer_txt itself tests, so it must be on before a caller hands
    // over the line that failed. The keys set below are not read by either sink.
    lookup_set_byte("logging.log_to_upload_file", 1);
    if (allLevels) {
        for (const char* key : {"logging.upload_level_1", "logging.upload_level_2", "logging.upload_level_3",
                                "logging.upload_level_4"}) {
            lookup_set_byte(key, 1);
        }
    } else {
        for (const char* key : {"logging.upload_alerts", "logging.upload_errors", "logging.upload_warnings",
                                "logging.upload_information", "logging.upload_statistics"}) {
            lookup_set_byte(key, 1);
        }
    }
}

// Holds the log control semaphore; a failure prints its notice and, for the
// log file, counts towards the emergency stop.
bool HoldLogControl(const FileKind& kind) {
    // After a false answer the caller does not own the semaphore and must not release it. Only log
    // file failures are counted, but a successful hold for either file sets the count back to 0.
    Process& process = ThisProcess();
    if (sem_timeout_hold(process.logControlMutex, kLogControlHoldMs) != 0) {
        std::printf("%s\n", kind.holdNotice);
        if (kind.isLog) ++process.logControlFailures;
        return false;
    }
    process.logControlFailures = 0;
    return true;
}

// Finds or starts the entry of this process's working directory.
bool Attach(const FileKind& kind, SystemControlEntry* own, const std::string& directory) {
    // Takes and releases the semaphore itself, so it must be called without it; WriteFile holds it
    // afresh afterwards. False means the hold failed or the table is full, and the line is then
    // not written to this file.
    Process& process = ThisProcess();
    if (!HoldLogControl(kind)) return false;
    LogControlEntry* found = nullptr;
    // The whole table is searched for the directory before a free slot is taken. Taking the first
    // free slot at once could give one directory two entries, and its processes would no longer
    // share requests and headings.
    for (ULONG i = 0; i < process.logControlCount && !found; ++i) {
        LogControlEntry& entry = process.logControl[i];
        if (entry.inUse && ::strcasecmp(entry.directory, directory.c_str()) == 0) {
            ++entry.attached;
            found = &entry;
        }
    }
    for (ULONG i = 0; i < process.logControlCount && !found; ++i) {
        LogControlEntry& entry = process.logControl[i];
        if (entry.inUse) continue;
        // Clears what an earlier user of the slot left, such as its first writer and pending
        // requests.
        entry = LogControlEntry{};
        entry.inUse = 1;
        // Fits because WriteFile turns away directories of 260 characters or more, which leaves
        // room for the terminator.
        std::strcpy(entry.directory, directory.c_str());
        entry.attached = 1;
        entry.log.headingPending = 1;
        entry.upload.headingPending = 1;
        found = &entry;
    }
    if (found) {
        own->logAttached = 1;
        // Stored as an index into the shared table; WriteFile turns it back into the entry for
        // every line.
        own->logIndex = static_cast<std::uint32_t>(found - process.logControl);
        process.logAttached = true;
    }
    sem_release(process.logControlMutex);
    return found != nullptr;
}

// The test opens the file for reading, so one that is there but cannot be opened counts as absent.
bool Exists(const std::string& path) {
    if (files::CrtFile* file = files::fopen(path, "rb")) {
        files::fclose(file);
        return true;
    }
    return false;
}

// Sets the caller's pointer to null on success, which is how callers tell whether the file is
// still open. A null file counts as closed, so calling again after a success does nothing.
bool CloseWithRetries(files::CrtFile*& file, ULONG retryMs) {
    for (int attempt = 0; file && attempt < kAttempts; ++attempt) {
        if (files::fclose(file) == 0) {
            file = nullptr;
            break;
        }
        DosSleep(retryMs);
    }
    return file == nullptr;
}

// What a release leaves for the end of the call: a reserved number that was
// not used.
struct Reserved {
    // Kept with the number so that WriteFile can hand it back without loading the library again;
    // valid only while `held` is true.
    SEQ_NUMBER free = nullptr;
    long number = 0;
    bool held = false;
};

// Moves the file to its numbered name; true when the release is done (the
// semaphore is still held either way).
bool Release(const FileKind& kind, LogControlEntry& entry, files::CrtFile*& file, Reserved& reserved) {
    // Called with the semaphore held and normally with the file already closed; closing is tried
    // again here because the file must be closed before it is renamed. The steps are: reserve a
    // number, find a free name, bring the sequence into line, then rename.
    const ULONG retryMs = RetryMs();
    if (!CloseWithRetries(file, retryMs)) {
        std::printf("%s\n", kind.closeNotice);
        return false;
    }
    SEQ_RESERVE reserve = nullptr;
    SEQ_NUMBER freeNumber = nullptr, query = nullptr, reset = nullptr;
    load_sequence_functions(&reserve, &freeNumber, &query, &reset);
    // The loader fills its outputs only on full success, so null pointers stand for its error code
    // here.
    if (!reserve || !freeNumber || !reset) {
        std::printf("error in loading sequence server functions\n");
        return false;
    }
    long number = 0;
    if (reserve(kSequence, 0, &number) != 0) {
        std::printf("error in seq_reserve_number\n");
        return false;
    }
    // From here on a false return leaves `held` set, and WriteFile then gives the number back.
    reserved = Reserved{freeNumber, number, true};
    const std::string datapath = lookup_get_string("general.datapath");
    const auto nameOf = [&](long n) {
        char name[400];
        std::snprintf(name, sizeof name, kind.releaseFolder, datapath.c_str(), n);
        return std::string(name);
    };
    bool moved = false;
    // Steps over names in use so that a rename does not meet an earlier release: if 00000042.log
    // and 00000142.log exist, number 42 becomes 242.
    while (Exists(nameOf(reserved.number))) {
        reserved.number += 100;
        moved = true;
    }
    // The sequence is set when the other file still waits for its own release, or when taken names
    // forced a jump. The second file of a pair finds the first one's flag cleared and so resets
    // only after a jump.
    if ((entry.*kind.other).releaseRequested || moved) {
        if (reset(kSequence, 0, reserved.number) != 0) {
            std::printf("error in seq_reset_number\n");
            return false;
        }
    }
    const std::string target = nameOf(reserved.number);
    // The folders are made owner-only on first use.
    files::mkdir(datapath);
    // The folder is the target up to its last slash, so its parent, the data path, has to be made
    // first. Results are not checked, since the folders usually exist; a missing one shows up as a
    // failed rename.
    files::mkdir(target.substr(0, target.find_last_of('/')));
    bool renamed = false;
    for (int attempt = 0; attempt < kAttempts && !renamed; ++attempt) {
        renamed = files::rename(kind.name, target) == 0;
        if (!renamed) {
            std::printf("rename failed: %s\n", std::strerror(errno));
            DosSleep(retryMs);
        }
    }
    if (!renamed) {
        // Cleared before the number is given back, so that WriteFile's failure end does not free
        // it a second time.
        reserved.held = false;
        if (freeNumber(kSequence, 0, reserved.number) != 0) {
            std::fprintf(stderr, "%sseq_free_number failed, possible log sequence skip\n", Prefix().c_str());
            return false;
        }
    }
    reserved.held = false;
    (entry.*kind.control).headingPending = 1;
    (entry.*kind.control).releaseRequested = 0;
    return true;
}

// One line into the file of `kind`, under the log control semaphore.
void WriteFile(const FileKind& kind, SystemControlEntry* own, const std::string& prefix, char* text) {
    // Attaches on first use, takes over pending requests, then opens, writes, flushes and closes
    // under one hold, and releases the file last if asked. Once the semaphore is held, each way
    // out must release it.
    Process& process = ThisProcess();
    if (!process.logAttached) {
        // The working directory names the entry; one that cannot be read
        // (or is too long for it) sends the log file's lines to uploading.
        const std::string directory = files::CurrentDirectory();
        if (directory.empty() || directory.size() >= sizeof(LogControlEntry::directory)) {
            if (kind.isLog) {
                SwitchToUploading(true);
                // The two sinks have separate reentry flags, so display_txt can pass its line on
                // here. The upload file has no such fallback, which keeps the two from calling
                // each other in turn.
                transfer_txt(text);
            }
            return;
        }
        if (!Attach(kind, own, directory)) return;
    }
    if (!HoldLogControl(kind)) return;
    LogControlEntry& entry = process.logControl[own->logIndex];
    FileControl& control = entry.*kind.control;
    FileControl& other = entry.*kind.other;
    // A request made to this process is passed to both files at once, and only when neither still
    // has an earlier one to serve; until then it stays in the process's own entry. Each file
    // clears its own flag at its next write, so a line in one file does not use up the request for
    // the other.
    if (own->closeRequest && !control.closeRequested && !other.closeRequested) {
        control.closeRequested = other.closeRequested = 1;
        own->closeRequest = 0;
    }
    // Passed on like the close request, but served after the line is written, so the line that
    // triggers a release is the last one in the released file.
    if (own->releaseRequest && !control.releaseRequested && !other.releaseRequested) {
        control.releaseRequested = other.releaseRequested = 1;
        own->releaseRequest = 0;
    }
    if (entry.firstWriter == 0) entry.firstWriter = static_cast<std::uint32_t>(kernel::GetCurrentProcessId());

    const ULONG retryMs = RetryMs();
    files::CrtFile* file = nullptr;
    Reserved reserved;
    bool failed = false;
    // Append mode creates a missing file, which is how a new one starts after a release has moved
    // the old one away.
    for (int attempt = 0; attempt < kAttempts && !file; ++attempt) {
        file = files::fopen(kind.name, "a");
        if (!file) {
            std::printf(" failed to open %s: %s\n", kind.name, std::strerror(errno));
            DosSleep(retryMs);
        }
    }
    if (!file) {
        if (kind.isLog) {
            SwitchToUploading(true);
            // The semaphore is still held, and the nested call holds it again in the same thread,
            // so this relies on the owner being able to nest its holds.
            transfer_txt(text);
        }
        failed = true;
    }
    if (!failed) {
        // Without stream buffering the write is attempted at once, so a shortfall shows in
        // fwrite's count and the line can still be rerouted.
        files::setvbuf(file, nullptr, _IONBF, 0);
        control.open = 1;
        // Set by Attach for a new entry and by Release after a move. The heading comes before the
        // close test, so it is written even when the line itself is held back.
        if (control.headingPending) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            ::localtime_r(&now, &local);
            char heading[80];
            std::snprintf(heading, sizeof heading, kind.heading, local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday);
            files::fputs(heading, file);
            control.headingPending = 0;
        }
        // A close request skips only the text; the file is still opened and closed, and the flag
        // is cleared further down, so the following line is written again.
        if (!control.closeRequested) {
            const std::string line = prefix + text + "\n";
            const std::size_t written = files::fwrite(line.data(), 1, line.size(), file);
            if (kind.isLog && written != line.size()) {
                SwitchToUploading(true);
                transfer_txt(text);
                failed = true;
            }
        }
        // A failed flush turns on the upload switches by kind of message, where a failed open or
        // write turns on those by level.
        if (!failed && files::fflush(file) != 0 && kind.isLog) {
            SwitchToUploading(false);
            transfer_txt(text);
            failed = true;
        }
    }
    if (!failed) {
        CloseWithRetries(file, retryMs);
        // The pointer is null after a successful close, so the shared flag says whether the file
        // really is closed.
        control.open = file ? 1 : 0;
        control.closeRequested = 0;
        if (!control.releaseRequested) {
            sem_release(process.logControlMutex);
            return;
        }
        failed = !Release(kind, entry, file, reserved);
        if (!failed) {
            sem_release(process.logControlMutex);
            return;
        }
    }
    // The end of a call that failed.
    control.releaseRequested = 0;
    // The release request has just been dropped, so a failed release is not repeated at every
    // later line; it takes a new request. The file may be null here, when it never opened or was
    // closed before the release.
    CloseWithRetries(file, retryMs);
    control.open = file ? 1 : 0;
    if (reserved.held) reserved.free(kSequence, 0, reserved.number);
    sem_release(process.logControlMutex);
}

// The notice after ten failed holds in a row; then "system.log" is left alone.
void EmergencyCheck() {
    // Counts failures in a row, one per log line at most. The notice is written without the
    // semaphore, because holding it is just what failed.
    Process& process = ThisProcess();
    if (process.logControlFailures < kEmergencyFailures) return;
    process.logControlFailures = 0;
    if (files::CrtFile* file = files::fopen(kLog.name, "a")) {
        files::fputs("log_control_sem failure, intiating emergency shutdown\n", file);
        files::fflush(file);
        files::fclose(file);
    }
    // display_txt tests this before writing to the log file, so the failure count does not rise
    // again in this process.
    process.logFileStopped = true;
}

// A sink that reports a failure of its own must not come back into itself.
struct Reentry {
    // The old flag value is read into `entered_` before the body sets the flag. A nested guard
    // therefore sees true, reports that it did not enter, and leaves the flag for the outer guard
    // to clear.
    explicit Reentry(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
    ~Reentry() {
        if (entered_) flag_ = false;
    }
    bool entered() const { return entered_; }
    bool& flag_;
    bool entered_;
};

} // namespace

} // namespace vx::utility

extern "C" void display_txt(char* text) {
    using namespace vx::utility;
    // One flag per thread, so a line from another thread is not dropped while this one is writing.
    static thread_local bool inside = false;
    Reentry guard(inside);
    if (!guard.entered() || !text) return;
    NoteCallingThread();
    Process& process = ThisProcess();
    // Without an entry of its own the process writes nothing, and the text stays unscrambled.
    SystemControlEntry* own = FindOwnEntry();
    if (own) {
        const std::string prefix = Prefix();
        if (IsSet("logging.log_to_stderr")) {
            const std::string line = (IsSet("logging.show_heading_on_stderr") ? prefix : "") + text + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
        // While a close request still waits in the process's own entry, lines stay out of the
        // buffer too; WriteFile clears it when it passes the request to the files.
        if (IsSet("logging.log_to_buffer") && !own->closeRequest) {
            // The buffer line carries no prefix, and a longer text is cut: of 3000 characters the
            // first 2047 are kept.
            std::string line(text, std::min(std::strlen(text), kBufferLine));
            line += '\n';
            if (EnsureBuffer(kLoggerBuffer, kLoggerBufferBytes, process.loggerBuffer, process.loggerBufferMutex)) {
                write_buffer(process.loggerBuffer, process.loggerBufferMutex, line.data(),
                             static_cast<ULONG>(line.size()), kBufferWaitMs);
            }
        }
        // Must follow standard error and the buffer, which get the plain text. The prefix was
        // built apart and stays readable in the file.
        Scramble(text, false);
        if (IsSet("logging.log_to_file") && !process.logFileStopped) WriteFile(kLog, own, prefix, text);
    }
    EmergencyCheck();
}

extern "C" void transfer_txt(char* text) {
    using namespace vx::utility;
    static thread_local bool inside = false;
    Reentry guard(inside);
    if (!guard.entered() || !text) return;
    SystemControlEntry* own = FindOwnEntry();
    if (!own) return;
    // Runs before the switch is tested, so the caller's text may be changed even when nothing is
    // written.
    Scramble(text, true);
    if (IsSet("logging.log_to_upload_file")) WriteFile(kUpload, own, Prefix(), text);
}

extern "C" APIRET load_sequence_functions(SEQ_RESERVE* reserve, SEQ_NUMBER* free_number, SEQ_NUMBER* query,
                                          SEQ_NUMBER* reset) {
    if (!reserve && !free_number && !query && !reset) return 0;
    // All four functions must be found, even those the caller did not ask for, and no output is
    // touched before that. On failure the caller's pointers keep their values, so they should
    // start as null.
    const std::string path = std::string(lookup_get_string("general.libpath")) + "/sequence.dll";
    char failure[260] = {};
    HMODULE module = nullptr;
    if (const APIRET rc = DosLoadModule(failure, sizeof failure, path.c_str(), &module); rc != 0) {
        event('5', __FILE__, __func__, __LINE__, 65001, "DosLoadModule failed for %s", failure);
        return 65001;
    }
    struct Wanted {
        const char* name;
        PFN found;
    } wanted[] = {{"seq_reserve_number", nullptr}, {"seq_free_number", nullptr}, {"seq_query_number", nullptr},
                  {"seq_reset_number", nullptr}};
    for (std::size_t i = 0; i < std::size(wanted); ++i) {
        if (DosQueryProcAddr(module, 0, wanted[i].name, &wanted[i].found) != 0) {
            if (i == 0) {
                event('5', __FILE__, __func__, __LINE__, 65001, "DosQueryProcAddr failed looking for %s in %s",
                      wanted[i].name, path.c_str());
            } else {
                event('5', __FILE__, __func__, __LINE__, 65001, "DosQueryProcAddr failed");
            }
            return 65001;
        }
    }
    if (reserve) *reserve = reinterpret_cast<SEQ_RESERVE>(wanted[0].found);
    if (free_number) *free_number = reinterpret_cast<SEQ_NUMBER>(wanted[1].found);
    if (query) *query = reinterpret_cast<SEQ_NUMBER>(wanted[2].found);
    if (reset) *reset = reinterpret_cast<SEQ_NUMBER>(wanted[3].found);
    return 0;
}
