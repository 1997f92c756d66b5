// clsLog.cpp - the trace log and its file utilities.
#include "eft/shared/clsLog.h"

#include "eft/EftModule.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/files/Versions.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"

namespace vx::eft {

namespace {

// Appends time-stamped lines to a text file in the add-in's folder and offers a few file helpers
// to late-bound callers. CreateLogFile has to run with logging on before a line can be written,
// since it sets the file name and creates the file. AppendNL then opens, writes and closes for
// each line through OpenFile and CloseFile, which share one stream member. The file helpers ignore
// the enabled flag.
constexpr const char* kDefaultName = "VxOutput";
constexpr const char* kDefaultExtension = "log";

// The add-in's folder, without a trailing backslash.
std::string AddInFolder() {
    return files::ApplicationFolderOf(files::kAddInModule);
}

com::ClassInfo DescribeClsLog() {
    return com::DescribeClass<clsLog>(EftRegistration("EFT.clsLog", "{7B551F8D-2A71-4561-ABCE-F235BD45BFAB}"));
}

} // namespace

VX_EFT_CLASS(DescribeClsLog);

clsLog::clsLog() : fso_(vb::MakeObject<files::FileSystemObject>()) {}

clsLog::~clsLog() = default;

void clsLog::Enabled(bool value) {
    enabled_ = value;
}

std::string clsLog::LogFilePath() const {
    std::string folder = AddInFolder();
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder + fileName_;
}

bool clsLog::CreateLogFile(std::string& strExt, std::string& strName) {
    try {
        if (!enabled_) return true;
        const std::string name = strName.empty() ? kDefaultName : strName;
        const std::string extension = strExt.empty() ? kDefaultExtension : strExt;
        // Name and extension default separately: an empty name with "txt" gives "VxOutput.txt".
        // The name is set before the disk is touched, so it stays set even when creating the file
        // fails.
        fileName_ = name + "." + extension;
        const std::string path = LogFilePath();
        if (!fso_->FileExists(path)) {
            // The false forbids overwriting, so a file that appears after the test above is not
            // emptied. The stream is closed at once because AppendNL opens its own.
            stream_ = fso_->CreateTextFile(path, false);
            CloseFile();
        }
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
    }
    return true;
}

bool clsLog::CreateLogFile(const std::string& strExt, const std::string& strName) {
    std::string ext = strExt;
    std::string name = strName;
    // The copies are not const, which selects the overload above; passing the parameters on
    // directly would call this overload again without end.
    return CreateLogFile(ext, name);
}

bool clsLog::OpenFile() {
    if (!enabled_) return true;
    const std::string path = LogFilePath();
    // A missing file leaves stream_ as it was and is not reported by the answer, so a caller has
    // to look at stream_ itself.
    if (fso_->FileExists(path)) stream_ = fso_->OpenTextFile(path, files::ForAppending);
    return true;
}

bool clsLog::CloseFile() {
    if (!enabled_) return true;
    if (!stream_) return false;
    // Released before closing, so a failing close leaves no stream behind.
    vb::Ref<files::TextStream> stream = std::move(stream_);
    // Makes the member Nothing whatever the move left in it; AppendNL and CloseFile both rely on
    // that test.
    stream_.Reset();
    stream->Close();
    return true;
}

bool clsLog::AppendNL(std::string& strLine) {
    const std::string stamp = vb::Format(vb::Variant(vb::Now()), "HH:MM:SS");
    if (!enabled_) return true;
    // Drops a stream left over from an earlier OpenFile. Without this, a missing log file would go
    // unnoticed, because the test below would find the old stream.
    stream_.Reset();
    OpenFile();
    if (!stream_) return false;
    // At five past nine "Start" becomes "09:05:00  Start" in the caller's variable too, while an
    // empty text gives an empty line in the file.
    if (!vb::Trim(strLine).empty()) strLine = stamp + "  " + strLine;
    stream_->Write(strLine + "\r\n");
    return CloseFile();
}

bool clsLog::AppendNL(const std::string& strLine) {
    std::string line = strLine;
    // The time stamp lands in the local copy, so the caller's text stays unchanged.
    return AppendNL(line);
}

bool clsLog::WriteToTempFolder(std::string& strFileName) {
    tempFolder_ = fso_->GetSpecialFolder(files::TemporaryFolder);
    std::string path = tempFolder_;
    if (path.empty() || path.back() != '\\') path += '\\';
    path += strFileName;
    // The true replaces an existing file of that name, so its contents are lost.
    fso_->CreateTextFile(path, true)->Close();
    return true;
}

std::string clsLog::GetTempFolderPath() {
    tempFolder_ = fso_->GetSpecialFolder(files::TemporaryFolder);
    return tempFolder_;
}

vb::ObjectRef clsLog::GetFile(std::string& strPath) {
    return fso_->GetFile(strPath);
}

bool clsLog::DeleteFile(std::string& strPath, bool& flagForce) {
    // The test lets a missing file pass quietly, where the file-system object would raise an error
    // for it.
    if (fso_->FileExists(strPath)) fso_->DeleteFile(strPath, flagForce);
    return false;
}

bool clsLog::FileExists(std::string& strPath) {
    return fso_->FileExists(strPath);
}

const com::MemberTable& clsLog::Members() {
    using ByRefText = bool (clsLog::*)(std::string&);
    using CreateFn = bool (clsLog::*)(std::string&, std::string&);
    // The casts choose the by-reference overloads, so a late-bound caller of AppendNL gets the
    // stamped line back. Enabled has only a Let entry and cannot be read through this table.
    static const com::MemberTable table = com::MemberTableBuilder<clsLog>("clsLog")
                                              .Let("Enabled", &clsLog::Enabled)
                                              .Method("CreateLogFile", static_cast<CreateFn>(&clsLog::CreateLogFile))
                                              .Method("OpenFile", &clsLog::OpenFile)
                                              .Method("CloseFile", &clsLog::CloseFile)
                                              .Method("AppendNL", static_cast<ByRefText>(&clsLog::AppendNL))
                                              .Method("WriteToTempFolder", &clsLog::WriteToTempFolder)
                                              .Method("GetTempFolderPath", &clsLog::GetTempFolderPath)
                                              .Get("TempFolderPath", &clsLog::TempFolderPath)
                                              .Method("GetFile", &clsLog::GetFile)
                                              .Method("DeleteFile", &clsLog::DeleteFile)
                                              .Method("FileExists", &clsLog::FileExists)
                                              .Build();
    return table;
}

} // namespace vx::eft
