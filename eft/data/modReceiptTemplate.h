// modReceiptTemplate.h - installing one of the add-in's receipt templates
// into the host's receipts folder, for the console's settings windows.
//
// Exports: kHostRootZiva, kHostRootQuickSell, HostRootFor, ReadHostPath,
// ReadTemplateSource, ResolvePlaceholder, WriteInstalledTemplate.
//
// Model. A source template lies in the add-in's folder (AppPathFile) and is
// read whole as ANSI text; each caller replaces its own placeholders
// ("SessionVariable<k>" -> "Session.Variable<n>", exact and case-sensitive)
// and writes the text over the host's installed copy, which is opened
// without being created: a missing installed file raises 53 and nothing is
// written. The host's folders are the string values of "<root>\Manager\Path".
#pragma once

#include <optional>
#include <string>

namespace vx::eft {

inline constexpr const char* kHostRootZiva = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
inline constexpr const char* kHostRootQuickSell = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";

// The host's registry root for the add-in's "Add On Program": exactly
// "ZIVA" gives the first root, any other text (other case included) the
// second.
std::string HostRootFor(const std::string& addOnProgram);

// The host folder value `name` ("AddIns", "Receipts") of "<root>\Manager\Path";
// none when it cannot be read (91 without the registry object).
std::optional<std::string> ReadHostPath(const std::string& root, const char* name);

// The whole text of the source template `fileName` in the add-in's folder;
// raises 53 when it does not exist.
std::string ReadTemplateSource(const std::string& fileName);

// `text` with every "SessionVariable<slot>" replaced by
// "Session.Variable<hostVariable>".
std::string ResolvePlaceholder(const std::string& text, int slot, const std::string& hostVariable);

// Writes `text` over the installed template `fileName` in `folder` (a
// backslash put between when the folder lacks one), without creating it:
// 53 when the file does not exist.
void WriteInstalledTemplate(const std::string& folder, const std::string& fileName, const std::string& text);

} // namespace vx::eft
