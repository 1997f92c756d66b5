// modSessionRows.h - the register, store and provider row readers of the
// session module.
//
// Exports: grsRegister, gintActivePrinter, gstrActivePrinterName,
// gintActivePrinterType, LoadPrinterSettings, GetTenderDescFromDB,
// PrintPendingCorvaneReceipts, GetStoreAddressText, LoadRegisterPCRFlag,
// ResetRowReaders.
//
// Model. Each reader runs one query of the catalogue (a prepared command of
// eft/data/PreparedCommands.h where one exists) and leaves its result in
// module-wide values or hands back a text. Only GetTenderDescFromDB catches
// errors; the others raise a failing query, a register ID that is no number
// or a Null column to their caller, as the original did. Everything runs on
// the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/vb/Object.h"

namespace vx::eft {

// The printer kinds of gintActivePrinterType.
inline constexpr std::int32_t kDefaultPrinter = 1;
inline constexpr std::int32_t kOPOSPrinter = 4;

// The open result of the register-ID query, kept open.
extern vb::Ref<ado::Recordset> grsRegister;
// The register's receipt printer in use (1 or 2), its name, and its kind
// (kOPOSPrinter for the host's printer type 0, else kDefaultPrinter).
extern std::int16_t gintActivePrinter;
extern std::string gstrActivePrinterName;
extern std::int32_t gintActivePrinterType;

// Reads "Add On Program" and the host register number, finds the register's
// ID (gstrRegisterID keeps its value without a row) and takes the first named
// host printer of the register as the active one (all three values keep
// theirs when neither is named). Stops when the register number is empty.
// Raises query failures and 13 for a register number or ID that is no
// number.
void LoadPrinterSettings();

// Classic schema while the UK provider authorises: writes one trace line per
// tender row of the host's current transaction. True, also when there is
// nothing to do; a run-time error shows the error box "GetTenderDescFromDB
// in ModSession" and answers False.
bool GetTenderDescFromDB();

// Prints the receipt of the last pending New Zealand row of this till's
// register (or stored without a register, before the table had one) through
// gobjCorvaneExch.Print_Rct (two copies for ProFlag 0, one for 1) and marks
// that row done (ProFlag 2); earlier pending rows wait for the next start,
// other registers' rows for their own tills. Raises failures.
void PrintPendingCorvaneReceipts();

// With PCR on and a receipt that is not blank: the store header of the
// host's Configuration row followed by `strReceipt` (the receipt alone
// without a row); else "". Raises 13 when gstrPCRValue is no Boolean.
std::string GetStoreAddressText(const std::string& strReceipt);

// Sets gstrPCRValue from the register's configuration row, the command's
// register ID as the start-up left it; keeps it without a row. Raises
// failures.
void LoadRegisterPCRFlag();

// The values of this file as in a freshly loaded add-in (tests).
void ResetRowReaders();

} // namespace vx::eft
