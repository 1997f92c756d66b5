// Till.h - plays sale scripts on a running host, as vxpos does: builds each
// sale, runs the tender step, posts through the host's own tender path when
// the add-in leaves the tender to the host, and starts the next sale.
//
// Exports: Till.
//
// Model: the operator steps of a sale are handed to the attached scripted
// operator when the sale starts; they are played while the add-in waits
// for input. After each command the new transcript entries (hook calls,
// boxes with their answers, the host's notes) are written out. A step left
// over at the end of its sale, a box no step answers, a hook error, a
// button that did not run, a sale the host's own tender path did not post
// or a posting the store refused (whoever asked for it) makes the run fail;
// the first two stop it, and so does a refused posting (the sales after it
// would only pile up on a store that does not take them).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/PosHost.h"
#include "host/SaleScript.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::host {

class Till {
public:
    Till(PosHost& host, forms::ScriptOperator& op, std::ostream& out) : host_(host), operator_(op), out_(out) {}

    // Plays `commands`; returns false when the run failed (Failures()).
    bool Run(const std::vector<SaleCommand>& commands);
    // Plays one command; false when it failed.
    bool Play(const SaleCommand& command);
    // Ends the service unless a command already did, then writes the
    // posted numbers and printer files.
    void Finish();

    // Records a failure of the run that happened outside the commands (a
    // line of the script that could not be read).
    void Fail(const std::string& failure);
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    bool RunSale(const SaleCommand& sale);
    bool CheckOperator(const SaleCommand& command);
    void Flush();
    // The host's newest note not yet written out, else `otherwise`.
    std::string LastHostNote(const std::string& otherwise);

    PosHost& host_;
    forms::ScriptOperator& operator_;
    std::ostream& out_;
    // The transcript's entries not written out yet.
    forms::transcript::Reader reader_;
    int hookErrorsSeen_ = 0;
    std::size_t postingErrorsSeen_ = 0;
    bool ended_ = false;
    std::vector<std::string> failures_;
};

} // namespace vx::host
