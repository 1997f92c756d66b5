// SaleScript.h - the script that vxpos plays: sales, custom buttons and the
// end of service, in a line-based text.
//
// Exports: SaleItem, SaleCommand, ScriptError, ParseSaleScript,
// SaleScriptHelp.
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
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/Currency.h"

namespace vx::host {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

// Reads a script. Throws ScriptError naming the line of anything it cannot
// read (an unknown word, a missing "end", a bad number).
std::vector<SaleCommand> ParseSaleScript(const std::string& text);

// The format, for --help.
const char* SaleScriptHelp();

} // namespace vx::host
