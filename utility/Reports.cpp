// Reports.cpp - the log lines and event records of `event`, `logit`,
// `hello` and `debug`, and the card-data mask.
#include "utility/Reports.h"

#include "utility/LogControl.h"
#include "utility/LogSinks.h"
#include "utility/LookupAccessors.h"
#include "utility/Lookup.h"
#include "utility/RingBuffer.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace vx::utility {

namespace {

// Formats reports and carries them to the display and upload sinks or into the shared event
// buffer. `event` and `logit` first turn their printf arguments into text; `logit` also keeps each
// call in a list of this process, while `event` chooses between WriteLogLine and Record by the
// process's eventRecording flag. WriteLogLine picks the layout and the sinks by log class, reading
// configuration keys at each call for classes 1 to 5. `hello` and `debug` go straight to Show. The
// kept list is guarded by KeptMutex, the release and close requests by the system control mutex.
constexpr std::size_t kKept = 1024;
// Message leaves one byte for the terminating null, so an event's text is cut at 3071 characters
// and a log text at 1023.
constexpr std::size_t kMessageBytes = 3072;
constexpr std::size_t kLogMessageBytes = 1024;

std::mutex& KeptMutex() {
    static auto* mutex = new std::mutex; // never destroyed: reports may come from late threads
    return *mutex;
}
// Taking the reference needs no lock, since the static is made once even with several threads;
// touching the list itself needs KeptMutex.
std::deque<LogLine>& LogLines() {
    static auto* lines = new std::deque<LogLine>;
    return *lines;
}

// The message formatted in a buffer of `bytes`; a null format gives " ".
std::string Message(std::size_t bytes, const char* format, va_list arguments) {
    if (!format) return " ";
    std::string message(bytes, '\0');
    std::vsnprintf(message.data(), bytes, format, arguments);
    // Drops the unused tail of nulls, so that size() is the length of the text.
    message.resize(std::strlen(message.c_str()));
    return message;
}

template <typename T>
void Keep(std::deque<T>& list, T item) {
    std::lock_guard lock(KeptMutex());
    list.push_back(std::move(item));
    // The 1025th line pushes out the oldest before the lock is given up, so readers see at most
    // 1024.
    if (list.size() > kKept) list.pop_front();
}

} // namespace

std::vector<LogLine> KeptLogLines() {
    std::lock_guard lock(KeptMutex());
    // The copy is complete before the lock is released, so the caller may walk it while other
    // threads log.
    return {LogLines().begin(), LogLines().end()};
}

void ForgetReports() {
    std::lock_guard lock(KeptMutex());
    LogLines().clear();
}

} // namespace vx::utility

namespace vx::utility {

namespace {

constexpr std::size_t kLineBytes = 1024;
constexpr std::size_t kRecordBytes = 2048;
constexpr ULONG kEventBufferBytes = 20480;
constexpr ULONG kBufferWaitMs = 750;

// The source file's base name: cut at the first full stop, then after the
// last slash or backslash; "?file?" when nothing is left.
std::string BaseName(const char* source) {
    std::string name = source ? source : "";
    // The full stop is searched in the whole path, before the directories go:
    // "utility/Reports.cpp" gives "utility/Reports" and then "Reports", while "../a/B.cpp" is
    // emptied here and gives "?file?".
    if (const auto stop = name.find('.'); stop != std::string::npos) name.resize(stop);
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    return name.empty() ? "?file?" : name;
}

std::string CodeName(APIRET code) {
    char name[32] = {};
    translate_rc(code, name, 0);
    // translate_rc leaves an empty string for a code without a name; the number is shown instead.
    if (name[0]) return name;
    return "rc = " + std::to_string(static_cast<long>(code));
}

// Control characters 7 to 13 as backslash sequences, the others below 32 as
// "."; cut at 1023 characters without splitting a sequence.
std::string Escape(const std::string& message) {
    static constexpr const char* kSequences[] = {"\\a", "\\b", "\\t", "\\n", "\\v", "\\f", "\\r"};
    std::string out;
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        // Byte 10 takes kSequences[3], a backslash and an "n"; byte 27 becomes ".". The unsigned
        // cast keeps bytes from 128 up out of the "below 32" case where char is signed.
        const std::string piece = byte >= 7 && byte <= 13 ? kSequences[byte - 7] : byte < 32 ? "." : std::string(1, c);
        // With 1022 characters held, a newline's two would make 1024, so the loop ends there and
        // what follows is dropped as well.
        if (out.size() + piece.size() > kLineBytes - 1) break;
        out += piece;
    }
    return out;
}

// A line built as the 1024-byte buffer holds it: at most 1023 characters.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char line[kLineBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

// Takes the line by value because display_txt works in place on the buffer it is given.
void Show(std::string line) { display_txt(line.data()); }
void Upload(std::string line) { transfer_txt(line.data()); }
// Both sinks with one buffer: the upload file gets the line as display_txt
// left it, scrambled once more by transfer_txt (the upload file's format).
void ShowAndUpload(std::string line) {
    display_txt(line.data());
    transfer_txt(line.data());
}

bool Level(const char* key) { return lookup_get_byte(key) != 0; }

// A show level covers its own class and those numbered below it: with only "logging.show_level_3"
// on, classes 1 to 3 are shown and class 4 is not. The class must be 1 to 4, as it indexes the
// keys.
bool Shown(int logClass) {
    static constexpr const char* kShow[] = {"logging.show_level_1", "logging.show_level_2", "logging.show_level_3",
                                            "logging.show_level_4"};
    for (int level = logClass; level <= 4; ++level) {
        if (Level(kShow[level - 1])) return true;
    }
    return false;
}

// Unlike Shown, this asks the class's own key alone, so level 3 uploads class 3 but not classes 1
// and 2.
bool Uploaded(int logClass) {
    static constexpr const char* kUpload[] = {"logging.upload_level_1", "logging.upload_level_2",
                                              "logging.upload_level_3", "logging.upload_level_4"};
    return Level(kUpload[logClass - 1]);
}

// Indexed by log class, so it needs an entry for each of 0 to 12, the range that WriteLogLine lets
// through.
constexpr char kTags[] = {'L', '1', '2', '3', '4', 'D', 'T', 'O', '!', '!', '!', '!', 'F'};

void WriteLogLine(int logClass, const char* source, const char* function, int line, APIRET code,
                  const std::string& formatted) {
    if (logClass < 0 || logClass > 12) return;
    const std::string base = BaseName(source);
    const std::string fcn = function && *function ? function : "?fcn?";
    const std::string name = CodeName(code);
    // Class 0 is written unescaped and without asking a key: the configuration accessors log with
    // it, and reading a key here would lead back into them.
    if (logClass == 0) {
        Show(Line("[ L ] %s %s %s in %s at %d", formatted.c_str(), name.c_str(), fcn.c_str(), base.c_str(), line));
        return;
    }
    const std::string message = Escape(formatted);
    const char tag = kTags[logClass];
    const auto ordinary = [&] {
        return code == 0 ? Line("[ %c ] %s", tag, message.c_str())
                         : Line("[ %c ] %s %s %s in %s at %d", tag, message.c_str(), name.c_str(), fcn.c_str(),
                                base.c_str(), line);
    };
    switch (logClass) {
    case 1: case 2: case 3: case 4:
        // Each sink gets a freshly built line, unlike in ShowAndUpload, where transfer_txt starts
        // from what display_txt left.
        if (Shown(logClass)) Show(ordinary());
        if (Uploaded(logClass)) Upload(ordinary());
        return;
    case 5: {
        const auto debugLine = [&] {
            return code == 0 ? Line("[ D ] %s %s in %s at %d", message.c_str(), fcn.c_str(), base.c_str(), line)
                             : Line("[ D ] %s %s %s in %s at %d", message.c_str(), name.c_str(), fcn.c_str(),
                                    base.c_str(), line);
        };
        if (Level("logging.show_debugging")) Show(debugLine());
        if (Level("logging.upload_debugging")) Upload(debugLine());
        return;
    }
    case 6: case 7:
        ShowAndUpload(ordinary());
        return;
    case 8: case 12:
        ShowAndUpload(Line("[ %c ] %s", tag, message.c_str()));
        return;
    default: break;
    }
    // 9 and 11 ask for a release of the files, 10 for a close.
    Process& process = ThisProcess();
    SystemControlEntry* own = FindOwnEntry();
    // Without an entry of its own the process has nowhere to set the request, and the message is
    // not written either.
    if (!own) return;
    std::string request = Line("[ ! ] %s", message.c_str());
    if (sem_timeout_hold(process.systemControlMutex, kBufferWaitMs) != 0) {
        std::printf("sem_timeout_hold in logit failed\n");
        // A successful hold resets the counter, so the notice needs three failures in a row. The
        // first two only print to standard output; the third and later ones also show the notice,
        // twice each. A close request (class 10) counts but does not show it.
        if (++process.systemControlFailures >= 3 && logClass != 10) {
            for (int i = 0; i < 2; ++i) Show("system_control_sem failure..log release functionality unavailable");
        }
        return;
    }
    process.systemControlFailures = 0;
    if (logClass == 10) {
        own->closeRequest = 1;
    } else {
        own->releaseRequest = 1;
    }
    sem_release(process.systemControlMutex);
    // Written after the mutex is released, so that the sinks do not work while it is held.
    ShowAndUpload(std::move(request));
}

// One record into the event buffer, made by this process's first record.
void Record(char eventClass, const char* source, const char* function, int line, APIRET code,
            const std::string& message) {
    const std::string src = source ? source : "";
    const std::string fcn = function ? function : "";
    if (src.size() + fcn.size() + message.size() + 18 >= kRecordBytes) return;
    char record[kRecordBytes];
    // The class is written as its character code, so '5' gives 000053. "%06lu" pads to six digits
    // but does not shorten a longer number.
    std::snprintf(record, sizeof record, "%06lu,%s,%s,%06lu,%06lu,%s",
                  static_cast<unsigned long>(static_cast<unsigned char>(eventClass)), src.c_str(), fcn.c_str(),
                  static_cast<unsigned long>(line), static_cast<unsigned long>(code), message.c_str());
    Process& process = ThisProcess();
    if (!EnsureBuffer(kEventBuffer, kEventBufferBytes, process.eventBuffer, process.eventBufferMutex)) return;
    // The terminating null is not written. The answer is ignored, so a buffer that is full, or
    // held by others for more than 750 ms, costs this record.
    write_buffer(process.eventBuffer, process.eventBufferMutex, record, static_cast<ULONG>(std::strlen(record)),
                 kBufferWaitMs);
}

// Works from the last digit leftwards and doubles every second one; a doubled value above 9 loses
// 9, which equals adding its two digits. For "59" the sum is 9 + (10 - 9) = 10, a multiple of 10,
// so it passes. The characters must all be digits.
bool Luhn(const char* digits, std::size_t count) {
    int sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int digit = digits[count - 1 - i] - '0';
        if (i % 2 == 1) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
    }
    return sum % 10 == 0;
}

} // namespace

std::string MaskCardData(std::string text) {
    // Masking swaps characters one for one in this copy, so the string's length stays right.
    mask_card_data(text.data());
    return text;
}

} // namespace vx::utility

extern "C" int event(char event_class, const char* source_file, const char* function, int line, APIRET code,
                     const char* format, ...) {
    using namespace vx::utility;
    va_list arguments;
    va_start(arguments, format);
    std::string text = Message(kMessageBytes, format, arguments);
    va_end(arguments);
    NoteCallingThread();
    const bool known = event_class >= '1' && event_class <= '=';
    // The characters '1' to '=' have the consecutive codes 49 to 61, so ':' gives 9 and '=' gives
    // 12.
    const int logClass = event_class - '1';
    // With recording off, an unknown class is dropped. With it on, '7', '8' and '=' still go to
    // the log, and any other character becomes a record, known or not.
    if (!ThisProcess().eventRecording) {
        if (known) WriteLogLine(logClass, source_file, function, line, code, text.substr(0, kLogMessageBytes - 1));
    } else if (event_class == '7' || event_class == '8' || event_class == '=') {
        WriteLogLine(logClass, source_file, function, line, code, text.substr(0, kLogMessageBytes - 1));
    } else {
        Record(event_class, source_file, function, line, code, text);
    }
    return 0;
}

extern "C" void logit(int log_class, const char* source_file, const char* function, int line, APIRET code,
                      const char* format, ...) {
    using namespace vx::utility;
    va_list arguments;
    va_start(arguments, format);
    std::string text = Message(kLogMessageBytes, format, arguments);
    va_end(arguments);
    // Kept before WriteLogLine checks the class, so a call with a class outside 0 to 12 is
    // remembered although no line is written.
    Keep(LogLines(), LogLine{log_class, source_file ? source_file : "", function ? function : "", line, code, text});
    WriteLogLine(log_class, source_file, function, line, code, text);
}

extern "C" void hello(const char* source_file, const char* function) {
    using namespace vx::utility;
    // The trace line's own buffer and file work trace too: they are not traced.
    static thread_local bool tracing = false;
    if (!ThisProcess().tracing || tracing) return;
    // Set before the prefix lookups, since they and Show may call `hello` again on this thread.
    // Each way out below must clear it, or the thread would not trace again.
    tracing = true;
    const auto matches = [](const char* value, const char* key) {
        const char* prefix = lookup_get_string(key);
        // Ignores case and compares only the prefix's length, so an empty prefix matches every
        // name.
        return ::strncasecmp(value ? value : "", prefix, std::strlen(prefix)) == 0;
    };
    if (!matches(function, "general.trace_function_prefix") || !matches(source_file, "general.trace_source_prefix")) {
        tracing = false;
        return;
    }
    Show(Line("trace into : %s in %s", function ? function : "", source_file ? source_file : ""));
    tracing = false;
}

extern "C" void debug(APIRET code, const char* text) {
    using namespace vx::utility;
    char name[32] = {};
    translate_rc(code, name, 0);
    // Goes to the display sink alone, and no show level is asked here.
    Show(Line("DEBUG : [%s] <- %s", name, text ? text : ""));
}

extern "C" void mask_card_data(char* text) {
    if (!text) return;
    for (char* run = text; *run;) {
        if (*run < '0' || *run > '9') {
            ++run;
            continue;
        }
        // The run is measured to its end first, so the length test applies to the whole unbroken
        // run.
        char* end = run;
        while (*end >= '0' && *end <= '9') ++end;
        const auto count = static_cast<std::size_t>(end - run);
        if (count >= 13 && count <= 19 && vx::utility::Luhn(run, count)) {
            // In a run of 16 digits the indexes 6 to 11 become stars. The count is at least 13
            // here, so count - 4 cannot wrap below zero.
            for (std::size_t i = 6; i < count - 4; ++i) run[i] = '*';
        }
        run = end;
    }
}
