// clsLog.h - the add-in's trace log ("EFT.clsLog") and its file utilities.
//
// Exports: clsLog.
//
// Model: one text file in the add-in's folder, named name "." extension
// (default "VxOutput.log"), to which every part of the add-in appends lines
// through AppendNL. The file is opened for each line and closed at once;
// nothing is buffered, truncated or rotated, so it grows from run to run.
// A line is "HH:MM:SS" (24-hour, from the system's wall clock), two blanks and
// the text, ended by CR LF; a text of blanks only is written as it is, with no
// time. Whether lines are written is the instance's enabled flag, which the
// entry points of the add-in set each time they are entered; while it is off
// nothing touches the disk. The file is written as Windows-1252 bytes.
//
// The file utilities (temporary folder, GetFile, DeleteFile, FileExists) work
// through the scripting file-system object the instance holds for its life.
//
// Failures of the file system are raised to the caller as run-time errors;
// only CreateLogFile catches its own and reports them with msgError.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/files/File.h"
#include "platform/files/FileSystemObject.h"
#include "platform/files/TextStream.h"
#include "platform/vb/Object.h"

#include <string>

namespace vx::eft {

class clsLog : public com::Dispatchable<clsLog> {
public:
    clsLog();
    ~clsLog() override;

    // Switches writing on or off; takes effect at the next line.
    void Enabled(bool value);
    bool IsEnabled() const { return enabled_; }

    // With logging on, makes `strName` (or "VxOutput") "." `strExt` (or
    // "log") the log file and creates it empty in the add-in's folder when it
    // is missing; an existing file is left untouched. With logging off nothing
    // happens. Always answers True: a failure is shown with msgError.
    bool CreateLogFile(std::string& strExt, std::string& strName);
    bool CreateLogFile(const std::string& strExt, const std::string& strName);

    // Opens the log file for appending when logging is on and the file
    // exists; answers True in every case.
    bool OpenFile();
    // Closes the open stream. True when logging is off or a stream was open,
    // False when logging is on and none was.
    bool CloseFile();

    // Writes one line. Returns True with logging off (nothing written),
    // False when the log file does not exist (nothing written), else the
    // answer of CloseFile. When the line gets the time in front, the stamped
    // text is left in `strLine`, as in the caller's variable of the original;
    // pass a temporary (the const overload) to keep a text unchanged. Raises
    // the file system's run-time errors.
    bool AppendNL(std::string& strLine);
    bool AppendNL(const std::string& strLine);

    // Creates an empty text file `strFileName` in the system's temporary
    // folder, keeping that folder's path; True.
    bool WriteToTempFolder(std::string& strFileName);
    // Reads the temporary folder's path, keeps and returns it.
    std::string GetTempFolderPath();
    // The kept temporary folder path ("" until one of the two above ran).
    std::string TempFolderPath() const { return tempFolder_; }
    // The file object of `strPath`; raises 53 when the file does not exist.
    vb::ObjectRef GetFile(std::string& strPath);
    // Deletes the file when it exists (read-only ones too with `flagForce`).
    // Answers False in every case, as the original does.
    bool DeleteFile(std::string& strPath, bool& flagForce);
    // True when the file exists.
    bool FileExists(std::string& strPath);

    // The log file's name ("" until CreateLogFile ran with logging on) and
    // its full Windows path in the add-in's folder.
    const std::string& LogFileName() const { return fileName_; }
    std::string LogFilePath() const;

    static const com::MemberTable& Members();

private:
    bool enabled_ = false;
    std::string fileName_;
    std::string tempFolder_;
    vb::Ref<files::FileSystemObject> fso_;
    vb::Ref<files::TextStream> stream_;
};

} // namespace vx::eft
