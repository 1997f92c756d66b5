// Reports.h - the library's report entry points: `event`, `logit`, `hello`
// and `debug`, and the card-data mask that outside text passes first.
//
// Exports (C names): event, logit, hello, debug, mask_card_data. C++:
// vx::utility::MaskCardData, LogLine, KeptLogLines, ForgetReports; the
// UTILITY_REPORT macro that the library's own sources report through.
//
// Every failure is reported through `event` with a class character ('5' for
// the system layer's failures), the source position, the code and a printf
// text, before the code is answered; functions that trace call `hello` with
// their source position first; the configuration accessors write their lines
// through `logit` with a log class (0 to 12).
//
// Log classes: '1' to '=' map to 0 to 12. A class is shown (display_txt,
// LogSinks.h) and uploaded (transfer_txt) as the "logging.show_level_N",
// "logging.upload_level_N", "logging.show_debugging" and
// "logging.upload_debugging" keys say at each call; classes 0 and 6 to 12
// always reach their sinks. Lines: short "[ 1 ] msg", long "[ 1 ] msg CODE fcn
// in Base at 88", debug "[ D ] msg fcn in Base at 88"; the message of classes
// 1 to 12 has its control characters escaped. Messages and lines are cut at
// 1023 characters. With "event.activate" on, events other than '7', '8' and
// '=' become records "%06lu,%s,%s,%06lu,%06lu,%s" in "\EVENT\BUFFER".
//
// Each process also keeps what `logit` was given, the newest 1024 calls:
// the accessors' class-0 lines are written also where no sink can show them
// (before the configuration is open, or before the library is initialised),
// and their tests read them there.
#pragma once

#include "utility/ReturnCodes.h"

#include <string>
#include <vector>

extern "C" {

// Reports one event: its class ('1' to '='), source file, function, line,
// return code and message (printf format and arguments; a null format gives
// " "). Answers 0.
int event(char event_class, const char* source_file, const char* function, int line, APIRET code,
          const char* format, ...) __attribute__((format(printf, 6, 7)));

// Writes one log line of `log_class` (0 to 12): source file, function, line,
// return code and message (printf format and arguments; a null format gives
// " ").
void logit(int log_class, const char* source_file, const char* function, int line, APIRET code,
           const char* format, ...) __attribute__((format(printf, 6, 7)));

// The trace hook at the start of a function: "trace into : fcn in source"
// when "general.trace_enabled" was on at initialisation and both trace
// prefixes match.
void hello(const char* source_file, const char* function);

// Writes "DEBUG : [CODE] <- text" (an unnamed code gives "[]").
void debug(APIRET code, const char* text);

// Replaces in place every run of 13 to 19 digits that passes the Luhn check
// by its first 6 and last 4 digits with "*" for each digit between. Text
// from outside passes here before it reaches a report or a sink.
void mask_card_data(char* text);

} // extern "C"

namespace vx::utility {

std::string MaskCardData(std::string text);

struct LogLine {
    int logClass;
    std::string source;
    std::string function;
    int line;
    APIRET code;
    std::string text; // the message after formatting
};

// What `logit` was given in this process, oldest first, and forgetting it.
std::vector<LogLine> KeptLogLines();
void ForgetReports();

} // namespace vx::utility

// Reports a failure of this library with class '5'.
#define UTILITY_REPORT(code, ...) ::event('5', __FILE__, __func__, __LINE__, (code), __VA_ARGS__)
