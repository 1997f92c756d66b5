// SettlementServices.cpp - the settlement programs' log and boxes (see
// SettlementServices.h).
#include "settlement/SettlementServices.h"

#include "platform/files/FileSystemObject.h"
#include "platform/files/TextStream.h"
#include "platform/files/Versions.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Object.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::settlement {

namespace {

// Empty until MakeProgramLog runs. A second call replaces the log and destroys the first, so a
// pointer taken from TheProgramLog before that must not be kept.
std::unique_ptr<ProgramLog> gLog;

std::string Title(const char* kind) { return std::string(kSettlementTitle) + " - " + kind; }

} // namespace

ProgramLog::ProgramLog(std::string programPath, std::string name) {
    std::string folder = files::ApplicationFolderOf(programPath);
    // Adds the separator only where it is missing, so the root "C:\" does not become "C:\\". An
    // empty folder gives a path that starts with a backslash.
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    path_ = folder + name + ".log";
}

void ProgramLog::Start() {
    // Set before the file is tried and left set when that fails. Line then finds no file and
    // returns, so the program runs on without a log.
    on_ = true;
    try {
        auto fso = vb::MakeObject<files::FileSystemObject>();
        // An existing log is kept, and new lines go after the old ones.
        if (!fso->FileExists(path_)) fso->CreateTextFile(path_, false)->Close();
    } catch (const vb::VbError& e) {
        Report(e);
    }
}

void ProgramLog::Line(const std::string& text) {
    if (!on_) return;
    try {
        auto fso = vb::MakeObject<files::FileSystemObject>();
        // A file deleted while the program runs is not made again; later lines are dropped without
        // a message until Start is called once more.
        if (!fso->FileExists(path_)) return;
        // MM directly after HH means minutes in a VB format, not the month.
        const std::string stamp = vb::Format(vb::Variant(vb::Now()), "HH:MM:SS");
        // A text of blanks only, such as the 88 of the opening, gets no time; "Ready" becomes the
        // time, two blanks and "Ready".
        const std::string line = vb::Trim(text).empty() ? text : stamp + "  " + text;
        auto stream = fso->OpenTextFile(path_, files::ForAppending);
        stream->Write(line + "\r\n");
        stream->Close();
    } catch (const vb::VbError& e) {
        // A VbError ends here, so callers can log anywhere without handling one.
        Report(e);
    }
}

void ProgramLog::Report(const vb::VbError& e) {
    // Once: a log that cannot be written would otherwise ask at every line.
    if (reported_) return;
    // Set before the box is shown: a message box handles messages while it waits, and a line that
    // fails meanwhile must not open a second one.
    reported_ = true;
    msgSettlementNotification(e);
}

void msgSettlementResponse(const std::string& text) {
    forms::MsgBox(text, forms::vbOKOnly | forms::vbInformation, Title("Response"));
}

bool msgSettlementConfirm(const std::string& text) {
    // Anything but Yes counts as a refusal.
    return forms::MsgBox(text, forms::vbYesNo | forms::vbQuestion, Title("Confirmation")) == forms::vbYes;
}

void msgSettlementNotification(const vb::VbError& e) {
    const std::string text = "Error No:" + std::to_string(e.Number()) + "\r\n" + e.Source() + "\r\n" + e.Description();
    forms::MsgBox(text, forms::vbOKOnly | forms::vbCritical | forms::vbMsgBoxHelpButton, Title("Notification"));
}

ProgramLog* TheProgramLog() { return gLog.get(); }

void MakeProgramLog(const std::string& programPath, const std::string& logName) {
    gLog = std::make_unique<ProgramLog>(programPath, logName);
}

std::string ProgramVersionText() {
    const files::BuildVersion v = files::AddInVersion();
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

// Does nothing when no log was made. Start has to come first, because Line drops every text until
// writing is switched on.
void OpenSettlementLog() {
    if (!gLog) return;
    gLog->Start();
    // The blank line separates this run from the one before it in the same file.
    gLog->Line(vb::Space(88));
    gLog->Line("!!!!!!!!!!!!!Started logging date at time:" + vb::CStr(vb::Variant(vb::Now())) + "!!!!!!!!!!!!!");
    gLog->Line("---------------------- Vx Tender Version : " + ProgramVersionText() + " ---------------");
}

} // namespace vx::settlement
