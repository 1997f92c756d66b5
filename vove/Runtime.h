// Runtime.h - the small operating-system helpers of the control: event
// reports, thread start, sleep and the date and time stamps.
//
// Exports: ReportEventLog, StartThread, SleepMs, DateStamp, TimeStamp.
//
// Event reports go to the Application log (platform/eventlog) under one of
// the four "Plugin (...)" sources, with event id 0, category 0 and two
// insertion strings: "<source> (<last system error>)" and the text.
#pragma once

#include "platform/kernel/Threads.h"

#include <string>
#include <string_view>

namespace vx::vove {

class CDatos;

// kind: kEventError (0), kEventWarning (1), kEventInformation (2); any other
// value reports an error. Nothing is reported when the source cannot be
// registered.
void ReportEventLog(const char* source, std::string_view message, int kind);

// Starts `routine(argument)` on a new thread with the default stack; true
// when it started. When it cannot start, writes one level-1 line to "interPE.tra" through `datos`:
// "Error: Too many threads", "Error: EIVAL when creating thread" (a bad
// argument) or "Error not defined when creating thread".
bool StartThread(CDatos& datos, kernel::LPTHREAD_START_ROUTINE routine, void* argument);

void SleepMs(kernel::DWORD milliseconds);

// "DDMMYYYY" and "HHMMSS" of the system clock (platform/vb).
std::string DateStamp();
std::string TimeStamp();

} // namespace vx::vove
