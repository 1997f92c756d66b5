// AUSTrace.h - the Australian popup's lines in the add-in's log: a plain
// line, the "Inside <procedure> <step>" marks, and a fault reported through
// the error box with its two log lines.
//
// Exports: AUSTrace, AUSStep, AUSReportFault.
#pragma once

#include <string>

#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

inline void AUSTrace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

inline void AUSStep(const char* procedure, const std::string& step) {
    AUSTrace("---------------------- Inside " + std::string(procedure) + "  " + step + " ---------------");
}

// The error box naming `procedure` ("" for none), then `traceLine` and the
// description in the log.
inline void AUSReportFault(const vb::VbError& e, const char* procedure, const char* traceLine) {
    msgError(e, procedure, 0);
    AUSTrace(traceLine);
    AUSTrace(" Errror : " + e.Description());
}

} // namespace vx::eft
