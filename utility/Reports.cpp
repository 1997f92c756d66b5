// Reports.cpp - `event`, `logit` and `hello` keep what they are given.
#include "utility/Reports.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace vx::utility {

namespace {

constexpr std::size_t kKept = 1024;
constexpr std::size_t kMessageBytes = 3072;
constexpr std::size_t kLogMessageBytes = 1024;

std::mutex& KeptMutex() {
    static auto* mutex = new std::mutex; // never destroyed: reports may come from late threads
    return *mutex;
}
std::deque<Report>& Reports() {
    static auto* reports = new std::deque<Report>;
    return *reports;
}
std::deque<LogLine>& LogLines() {
    static auto* lines = new std::deque<LogLine>;
    return *lines;
}
std::deque<Trace>& Traces() {
    static auto* traces = new std::deque<Trace>;
    return *traces;
}

// The message formatted in a buffer of `bytes`; a null format gives " ".
std::string Message(std::size_t bytes, const char* format, va_list arguments) {
    if (!format) return " ";
    std::string message(bytes, '\0');
    std::vsnprintf(message.data(), bytes, format, arguments);
    message.resize(std::strlen(message.c_str()));
    return message;
}

template <typename T>
void Keep(std::deque<T>& list, T item) {
    std::lock_guard lock(KeptMutex());
    list.push_back(std::move(item));
    if (list.size() > kKept) list.pop_front();
}

} // namespace

std::vector<Report> KeptReports() {
    std::lock_guard lock(KeptMutex());
    return {Reports().begin(), Reports().end()};
}

std::vector<LogLine> KeptLogLines() {
    std::lock_guard lock(KeptMutex());
    return {LogLines().begin(), LogLines().end()};
}

std::vector<Trace> KeptTraces() {
    std::lock_guard lock(KeptMutex());
    return {Traces().begin(), Traces().end()};
}

void ForgetReports() {
    std::lock_guard lock(KeptMutex());
    Reports().clear();
    LogLines().clear();
    Traces().clear();
}

} // namespace vx::utility

extern "C" int event(char event_class, const char* source_file, const char* function, int line, APIRET code,
                     const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vx::utility::Message(vx::utility::kMessageBytes, format, arguments);
    va_end(arguments);
    vx::utility::Keep(vx::utility::Reports(),
                      vx::utility::Report{event_class, source_file ? source_file : "", function ? function : "", line,
                                          code, std::move(text)});
    return 0;
}

extern "C" void logit(int log_class, const char* source_file, const char* function, int line, APIRET code,
                      const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vx::utility::Message(vx::utility::kLogMessageBytes, format, arguments);
    va_end(arguments);
    vx::utility::Keep(vx::utility::LogLines(),
                      vx::utility::LogLine{log_class, source_file ? source_file : "", function ? function : "", line,
                                           code, std::move(text)});
}

extern "C" void hello(const char* source_file, const char* function) {
    vx::utility::Keep(vx::utility::Traces(),
                      vx::utility::Trace{source_file ? source_file : "", function ? function : ""});
}
