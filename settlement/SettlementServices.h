// SettlementServices.h - what the settlement programs give the settlement
// window and themselves: the program's trace log in its own folder, the
// response, confirmation and notification boxes, and the log's opening.
//
// Exports: kSettlementTitle, ProgramLog, msgSettlementResponse,
// msgSettlementConfirm, msgSettlementNotification, MakeProgramLog,
// ProgramVersionText, OpenSettlementLog, TheProgramLog.
//
// Model. One log per process, made by MakeProgramLog with the
// program's Windows path and log name: "<name>.log" in the program's
// folder. Its lines are those of the add-in's log: "HH:MM:SS", two blanks
// and the text, CR LF; a text of blanks only is written as it is. The file
// is opened for each line and closed at once. When it cannot be created or
// written, the notification box reports the error once and the program
// goes on without a log. No box text is translated.
#pragma once

#include <memory>
#include <string>

#include "platform/vb/VbError.h"

namespace vx::settlement {

inline constexpr const char* kSettlementTitle = "Vx EFT Settlement";

class ProgramLog {
public:
    // `programPath`: the program's Windows path; `name`: the file's name
    // without its extension.
    ProgramLog(std::string programPath, std::string name);

    // Switches writing on and creates the file when it is missing.
    void Start();
    void Line(const std::string& text);
    // "<folder>\<name>.log".
    const std::string& Path() const { return path_; }

private:
    void Report(const vb::VbError& e);
    std::string path_;
    bool on_ = false;
    bool reported_ = false;
};

// Title "Vx EFT Settlement - Response", information icon, OK.
void msgSettlementResponse(const std::string& text);
// Title "Vx EFT Settlement - Confirmation", question icon, Yes and No;
// True for Yes.
bool msgSettlementConfirm(const std::string& text);
// Title "Vx EFT Settlement - Notification", error icon, OK and Help:
// "Error No:" and the number, the source and the description, a line each.
void msgSettlementNotification(const vb::VbError& e);

// Makes the process's log: "<logName>.log" in the folder of `programPath`.
void MakeProgramLog(const std::string& programPath, const std::string& logName);

// The build's version, "major.minor.revision".
std::string ProgramVersionText();

// The process's log; null before UseProgramSettlementServices.
ProgramLog* TheProgramLog();

// The log's opening: switched on, then 88 blanks, the start line with the
// date and time and the version line.
void OpenSettlementLog();

} // namespace vx::settlement
