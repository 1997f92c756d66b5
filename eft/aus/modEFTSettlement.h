// modEFTSettlement.h - the module state of the back-office settlement window
// frmEFTSettlement, the services its owner hands it, and the entry that
// shows the window and answers whether the settlement succeeded.
//
// Exports: EnumPrinterType, SettlementOwner, gSettlementOwner, the printer
// settings (gstrPrinter1Name, genPrinter1Type, gflagPrinter1Enabled and the
// same for printer 2), glngParentHandle, gflagSettlementDone,
// gflagSettleFromPOS, gobjSettleSession, gstrSettlementReceipt,
// ShowEFTSettlement, ProcessBackofficeSettlement, SettlementLog,
// SettlementStep, ResetEFTSettlementState.
//
// Model. One set of values per process, all empty, 0 or False at first;
// the add-in's clsTenderSettle and the settlement programs write the printer
// settings and the parent window, then show the one window. The window, this
// module and the back-office printing reach the log, the question and
// response boxes, the error box and the version number only through
// gSettlementOwner, so every program that carries the window gives it its
// own; a service the owner left unset does nothing (a question answers No).
// In the POS mode (gflagSettleFromPOS, set by a settlement program's POS
// entry) the window prints on the register printers of gobjSettleSession.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vb/ObjectRef.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Kind of a back-office settlement printer (and of a register printer).
enum EnumPrinterType : std::int32_t { PrinterTypeOPOS = 0, PrinterTypeWindows = 1 };

struct SettlementOwner {
    // Switches the log on in the program's settlement log file.
    std::function<void()> startLog;
    // Writes one line to the log.
    std::function<void(const std::string&)> log;
    // Asks Yes/No; True for Yes.
    std::function<bool(const std::string&)> confirm;
    // Tells the operator.
    std::function<void(const std::string&)> response;
    // Reports a run-time error caught in `procedure`.
    std::function<void(const vb::VbError&, const std::string& procedure)> error;
    // The program's version, "major.minor.revision".
    std::string version;
};

extern SettlementOwner gSettlementOwner;

extern std::string gstrPrinter1Name;
extern EnumPrinterType genPrinter1Type;
extern bool gflagPrinter1Enabled;
extern std::string gstrPrinter2Name;
extern EnumPrinterType genPrinter2Type;
extern bool gflagPrinter2Enabled;
// The caller's window that becomes the window's parent; 0 for none.
extern std::int32_t glngParentHandle;
// The Success of the latest settlement event; False after an error.
extern bool gflagSettlementDone;
extern bool gflagSettleFromPOS;
extern vb::ObjectRef gobjSettleSession;
// The receipt the control handed over last, with its eight line ends;
// emptied when the window sends a settlement request.
extern std::string gstrSettlementReceipt;

// Shows the window modally (made on its first show) and returns once it is
// closed. Raises what the show raises.
void ShowEFTSettlement();

// The back-office settlement: switches the owner's log on, writes the
// banner, leaves the POS mode, shows the window and answers the outcome of
// its last settlement (False when none ran). Any error answers False.
bool ProcessBackofficeSettlement();

// One line through the owner's log.
void SettlementLog(const std::string& line);
// "---------------------- Inside <procedure> <step> ---------------".
void SettlementStep(const std::string& procedure, const std::string& step);

// Every value above as at the start of a process; unloads and drops the
// window (tests).
void ResetEFTSettlementState();

} // namespace vx::eft
