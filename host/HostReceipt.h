// HostReceipt.h - the host's own sale receipt and the installed receipt
// template with the session variables put in.
//
// Exports: SaleReceiptText, InstalledTemplate, ApplyTemplate,
// VariablesText, HostReceiptText.
//
// The receipt is a plain sale receipt (store, number, time, entries,
// totals, tenders, change) followed by the template the Receipts folder
// holds last (newest file; the add-in's installers write it), with every
// "Session.Variable<n>" replaced by variable n ("Session.Variable10" first,
// so that it is not read as variable 1 followed by "0"). Without a
// template, the non-empty variables 1 to 10 follow, one a line.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/vb/Variant.h"

namespace vx::host {

class Session;
class Transaction;

// The sale part, lines ended by CR LF.
std::string SaleReceiptText(const std::string& storeName, const Transaction& sale);

// The newest file of the Windows folder `receiptsFolder` (ties by name);
// nothing when the folder holds none or is refused.
std::optional<std::string> InstalledTemplate(const std::string& receiptsFolder);

// `text` with each "Session.Variable<n>" (n = 10 down to 1) replaced.
std::string ApplyTemplate(std::string text, const std::array<vb::Variant, 11>& variables);

// The non-empty variables 1..10, each followed by CR LF.
std::string VariablesText(const std::array<vb::Variant, 11>& variables);

// The whole receipt: sale part, then the template or the variables.
std::string HostReceiptText(const std::string& storeName, const Transaction& sale,
                            const std::array<vb::Variant, 11>& variables, const std::string& receiptsFolder);

} // namespace vx::host
