// modAUSSettlement.h - the Australian settlement program's module: its
// trace lines, the connection to the host's database, its two prepared
// commands, the till's receipt printer and the run the start procedure
// starts.
//
// Exports: AUSPrinterType, gstrRegisterNumber, gstrRegisterId,
// gintPrinterNumber, gstrPrinterName, glngPrinterType, Trace,
// SetPrinterProperties, AUSProcessBackofficeSettlement, kAUSProgram.
//
// Model. One run per process, on its one GUI thread: connect with the
// add-in's connection values (eft::BuildConnectionString, the password
// decoded with the add-in's cipher), prepare the two commands, find the
// printer, show the window modally. The printer is found again before each
// print, so a changed Register row takes effect at the next receipt.
#pragma once

#include <cstdint>
#include <string>

namespace vx::settlement::aus {

inline constexpr const char* kAUSProgram = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VxAUSSettlement.exe";

// This program's own printer kinds; the Register column's 0 (OPOS) is 4.
enum AUSPrinterType : std::int32_t { AUSPrinterOPOS = 4, AUSPrinterOther = 1 };
// The Register column's value for an OPOS printer (EnumPrinterType).
inline constexpr std::int32_t kRegisterPrinterOPOS = 0;

extern std::string gstrRegisterNumber;
extern std::string gstrRegisterId;
extern std::int16_t gintPrinterNumber;
extern std::string gstrPrinterName;
extern std::int32_t glngPrinterType;

// "---------------------- Inside <step> <n> ---------------", with two
// blanks before the hyphens for SetPrinterProperties, PrepareCommands and
// ConnectionString.
void Trace(const std::string& step, int number);

// Finds the till's printer: the register number from the host key, its Id
// from GetRegisterId, then the first named printer of its Register row.
void SetPrinterProperties();

// The whole run: log, connection (its failure shown, no window), commands,
// printer, window. Answers whether the window was shown.
bool AUSProcessBackofficeSettlement();

} // namespace vx::settlement::aus
