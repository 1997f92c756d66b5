// Runtime.cpp - event reports, thread start, sleep and stamps.
#include "vove/Runtime.h"

#include "platform/eventlog/EventLog.h"
#include "platform/kernel/Handles.h"
#include "platform/vb/Clock.h"
#include "vove/CDatos.h"
#include "vove/ResultCodes.h"

#include <cstdio>

namespace vx::vove {

namespace {
// Wraps the system calls the control's layers share: event reports, detached threads, sleeping and
// clock stamps. The functions keep no state between calls. Failures stay mild: an event that
// cannot be registered is dropped, and a thread that cannot start yields a trace line and false.
constexpr kernel::DWORD kNoMoreThreads = 164;
constexpr kernel::DWORD kInvalidParameter = 87;
} // namespace

void ReportEventLog(const char* source, std::string_view message, int kind) {
    // The error code is taken first: registering the source may change it.
    const kernel::DWORD lastError = kernel::GetLastError();
    eventlog::HANDLE h = eventlog::RegisterEventSource(nullptr, source);
    if (!h) return;
    // Error is the starting value, so an unknown kind is still reported, at the highest severity.
    eventlog::WORD type = eventlog::EVENTLOG_ERROR_TYPE;
    if (kind == kEventWarning) type = eventlog::EVENTLOG_WARNING_TYPE;
    if (kind == kEventInformation) type = eventlog::EVENTLOG_INFORMATION_TYPE;
    // With source "Plugin (Datos)" and last error 5 this gives "Plugin (Datos) (5)".
    const std::string first = std::string(source) + " (" + std::to_string(lastError) + ")";
    // A string_view need not end in a null character, which the C strings below must.
    const std::string text(message);
    const char* strings[2] = {first.c_str(), text.c_str()};
    eventlog::ReportEvent(h, type, 0, 0, nullptr, 2, 0, strings, nullptr);
    eventlog::DeregisterEventSource(h);
}

bool StartThread(CDatos& datos, kernel::LPTHREAD_START_ROUTINE routine, void* argument) {
    kernel::HANDLE thread = kernel::CreateThread(nullptr, 0, routine, argument, 0, nullptr);
    if (thread) {
        // Closing the handle does not stop the thread, but nobody can wait for it afterwards;
        // `argument` must stay valid for as long as the routine uses it.
        kernel::CloseHandle(thread);
        return true;
    }
    // Read before tracing, which could change it.
    const kernel::DWORD error = kernel::GetLastError();
    const char* line = "Error not defined when creating thread";
    if (error == kNoMoreThreads) line = "Error: Too many threads";
    if (error == kInvalidParameter) line = "Error: EIVAL when creating thread";
    datos.Trace(1, kTraceInter, "%s", line);
    return false;
}

void SleepMs(kernel::DWORD milliseconds) { kernel::Sleep(milliseconds); }

std::string DateStamp() {
    const vb::DateParts now = vb::SplitDate(vb::Now());
    char text[16];
    // Zero-padded to a fixed width: 5 March 2024 gives "05032024".
    std::snprintf(text, sizeof text, "%02d%02d%04d", now.day, now.month, now.year);
    return text;
}

std::string TimeStamp() {
    // Reads the clock anew, so a date stamp taken just before midnight may not belong to this
    // time.
    const vb::DateParts now = vb::SplitDate(vb::Now());
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", now.hour, now.minute, now.second);
    return text;
}

} // namespace vx::vove
