// Reports.h - the library's report entry points, `event`, `logit` and
// `hello`, and what they were given.
//
// Exports (C names): event, logit, hello. C++: vx::utility::Report, LogLine,
// Trace, KeptReports, KeptLogLines, KeptTraces, ForgetReports; the
// UTILITY_REPORT macro that the library's own sources report through.
//
// Every failure is reported through `event` with a class character ('5' for
// the system layer's failures), the source position, the code and a printf
// text, before the code is answered; functions that trace call `hello` with
// their source position first; the configuration accessors write their lines
// through `logit` with a log class (0 to 12). For now all three keep what
// they are given, the newest 1024 of each in this process, so callers and
// tests can read them; the log lines and event records they become are not
// made here.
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

// The trace hook at the start of a function.
void hello(const char* source_file, const char* function);

} // extern "C"

namespace vx::utility {

struct Report {
    char eventClass;
    std::string source;
    std::string function;
    int line;
    APIRET code;
    std::string text; // the message after formatting
};

struct LogLine {
    int logClass;
    std::string source;
    std::string function;
    int line;
    APIRET code;
    std::string text; // the message after formatting
};

struct Trace {
    std::string source;
    std::string function;
};

// What `event`, `logit` and `hello` were given in this process, oldest first.
std::vector<Report> KeptReports();
std::vector<LogLine> KeptLogLines();
std::vector<Trace> KeptTraces();
void ForgetReports();

} // namespace vx::utility

// Reports a failure of this library with class '5'.
#define UTILITY_REPORT(code, ...) ::event('5', __FILE__, __func__, __LINE__, (code), __VA_ARGS__)
