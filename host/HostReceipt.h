// HostReceipt.h - the host's own sale receipt and the receipt format of the
// till's provider with the session variables put in.
//
// Exports: kAddInKey, ProviderReceiptFormats, TillProgramActivate,
// ReceiptFormat, LoadReceiptFormat, TillReceiptFormat, SaleReceiptText,
// ApplyTemplate, FormatText, VariablesText, HostReceiptText.
//
// The receipt is a plain sale receipt (store, number, date and time in the
// root's regional short date, entries, totals, tenders, change) followed by
// the receipt format of the till's provider: the file the add-in's
// installers wrote into the host's "Receipts" folder for the program type
// the till is set up with. A format is XML, a <Receipt> element whose <Line>
// elements are the printed lines in order (white space kept, an empty
// <Line/> an empty line); in each line every "Session.Variable<n>" is
// replaced by variable n ("Session.Variable10" first, so that it is not read
// as variable 1 followed by "0"). A line may be conditional: its "when"
// attribute lists (blank-separated) the variables that must all be set,
// its "unless" attribute those that must all be unset, for it to print. A
// variable is set when it holds a text other than "", a number other than
// 0 and "False"; a placeholder the installer left ("SessionVariable<k>", a
// slot with no host variable) names a variable that is never set. Without
// a format, or when the installed file is refused (it does not parse, is
// not a receipt format, or a condition names something else), the
// non-empty variables 1 to 10 follow, one a line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/vb/Variant.h"

namespace vx::host {

class Session;
class Transaction;

// The add-in's key of the till, whose "ProgramActivate" names the provider.
inline constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

// The receipt format files the add-in's installers write into the host's
// receipts folder for program type `programActivate` (empty counts as 2,
// the embedded default), the one the till prints first: the local settings
// window installs the South-African format for 11, the New Zealand one for
// 10 and the ANZ one for every other type 1 to 13; the ICVerify settings
// window adds the ICVerify format for 9. None for 0 (no program chosen) and
// for values that are no program type.
std::vector<std::string> ProviderReceiptFormats(const std::string& programActivate);

// The till's program type as the add-in stores it; nothing when the add-in
// is not set up on this till.
std::optional<std::string> TillProgramActivate();

// One Line element: its text, and the variables (1 to 10; 0 for a slot with
// no host variable) that must be set, or unset, for it to print.
struct FormatLine {
    std::string text;
    std::vector<int> when;
    std::vector<int> unless;
};

// A receipt format as the host prints it.
struct ReceiptFormat {
    std::string name;                // the file's name; "" when none is printed
    std::vector<FormatLine> lines;   // its Line elements
    std::string refusal;             // why the installed file is not printed, "" otherwise
};

// Reads the format file `name` of the Windows folder `receiptsFolder`. A
// file that is missing gives no name and no refusal; one that does not load
// or whose document element is not <Receipt> gives no name and the reason.
// What a file gave is kept for its path while the file stays the same one
// (device, inode, size, modification and change times), so that each sale
// looks at it with one stat; an edited or replaced file is read again.
ReceiptFormat LoadReceiptFormat(const std::string& receiptsFolder, const std::string& name);

// The format the till prints: the first of ProviderReceiptFormats that the
// folder holds; none without a provider.
ReceiptFormat TillReceiptFormat(const std::string& receiptsFolder, const std::optional<std::string>& programActivate);

// The sale part, lines ended by CR LF.
std::string SaleReceiptText(const std::string& storeName, const Transaction& sale);

// `text` with each "Session.Variable<n>" (n = 10 down to 1) replaced.
std::string ApplyTemplate(std::string text, const std::array<vb::Variant, 11>& variables);

// Whether `value` counts as set for a line's condition.
bool IsSet(const vb::Variant& value);

// The format's lines whose conditions hold, with the variables put in, each
// followed by CR LF.
std::string FormatText(const ReceiptFormat& format, const std::array<vb::Variant, 11>& variables);

// The non-empty variables 1..10, each followed by CR LF.
std::string VariablesText(const std::array<vb::Variant, 11>& variables);

// The whole receipt: sale part, then the format's lines or the variables.
std::string HostReceiptText(const std::string& storeName, const Transaction& sale,
                            const std::array<vb::Variant, 11>& variables, const ReceiptFormat& format);

} // namespace vx::host
