// SaleScript.h - the script that vxpos plays: sales, custom buttons and the
// end of service, in a line-based text.
//
// Exports: SaleItem, SaleCommand, ScriptError, ParseSaleScript (and
// SaleScriptHelp, of TillArguments.h).
//
// The format is described by SaleScriptHelp (the text vxpos --help shows).
// Operator steps use the scripted operator's own step lines, so a step
// reads the same in a sale script and in an operator script.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/HostContext.h"
#include "host/PosHost.h"
#include "host/TillArguments.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/Currency.h"

namespace vx::host {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A script that ends inside a sale (or the start block): more lines may
// still finish it, as they do when a till reads its script as it is typed.
class UnfinishedScript : public ScriptError {
public:
    using ScriptError::ScriptError;
};

struct SaleItem {
    std::string code;
    double quantity = 1;
    std::optional<vb::Currency> price;
    vb::Currency discount;
    std::string serial;
};

struct ScriptedOutcome {
    std::string member;
    Outcome outcome;
};

struct SaleCommand {
    enum class Kind { Start, Sale, Button, EndService };
    Kind kind = Kind::Sale;
    int line = 0;  // the script line the command starts on
    // Sales.
    std::int32_t type = 1;
    bool recall = false;
    std::int32_t recallKind = 0;
    std::int32_t recallNumber = 0;
    std::int32_t customer = 0;
    std::vector<SaleItem> items;
    vb::Currency deposit;
    std::vector<TenderRequest> tenders;
    std::vector<ScriptedOutcome> outcomes;
    std::vector<forms::Step> steps;  // sales and the start
    // Buttons.
    std::int32_t button = 0;
};

// Reads a script whose first line is line `firstLine` of its input. Throws
// ScriptError naming the line of anything it cannot read: an unknown or
// extra word, a value missing, a number that is no number or does not fit
// (an amount beyond the Currency range, a whole number beyond 32 bits, a
// quantity or amount of nan or inf); UnfinishedScript when it ends inside a
// sale (naming the sale's first line).
std::vector<SaleCommand> ParseSaleScript(const std::string& text, int firstLine = 1);

} // namespace vx::host
