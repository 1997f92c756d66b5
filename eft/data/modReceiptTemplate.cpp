// modReceiptTemplate.cpp - the receipt template installation (see the header).
#include "eft/data/modReceiptTemplate.h"

#include "eft/data/modSessionStartup.h"
#include "eft/shared/SessionObjects.h"
#include "platform/files/FileSystemObject.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

// Finds the host's folders in the registry and carries a receipt template as one string from the
// add-in's folder to the installed copy. A caller reads the source, passes the text through
// ResolvePlaceholder once per slot and writes the result last. Nothing is kept here between these
// calls.
constexpr std::int32_t kLocalMachine = 2;

} // namespace

std::string HostRootFor(const std::string& addOnProgram) {
    return addOnProgram == "ZIVA" ? kHostRootZiva : kHostRootQuickSell;
}

std::optional<std::string> ReadHostPath(const std::string& root, const char* name) {
    if (!gobjRegistry) vb::Raise(91);
    std::string value;
    bool exists = false;
    gobjRegistry->CheckIfValueExists(kLocalMachine, root + "\\Manager\\Path", name, exists);
    if (!exists) return std::nullopt;
    if (gobjRegistry->GetData(kLocalMachine, root + "\\Manager\\Path", name, value) != 0) return std::nullopt;
    return value;
}

std::string ReadTemplateSource(const std::string& fileName) {
    const auto fso = vb::MakeObject<files::FileSystemObject>();
    const auto stream = fso->OpenTextFile(AppPathFile(fileName), files::ForReading, false);
    // An empty file is at its end at once, and ReadAll would raise there, so it is answered as an
    // empty text.
    std::string text = stream->AtEndOfStream() ? std::string() : stream->ReadAll();
    stream->Close();
    return text;
}

std::string ResolvePlaceholder(const std::string& text, int slot, const std::string& hostVariable) {
    // A plain substring match: slot 1 also hits the front of "SessionVariable12", so two-digit
    // slots must be resolved before one-digit ones.
    return vb::Replace(text, "SessionVariable" + std::to_string(slot), "Session.Variable" + hostVariable);
}

void WriteInstalledTemplate(const std::string& folder, const std::string& fileName, const std::string& text) {
    std::string path = folder;
    if (path.empty() || path.back() != '\\') path += '\\';
    path += fileName;
    const auto fso = vb::MakeObject<files::FileSystemObject>();
    const auto stream = fso->OpenTextFile(path, files::ForWriting, false);
    stream->Write(text);
    stream->Close();
}

} // namespace vx::eft
