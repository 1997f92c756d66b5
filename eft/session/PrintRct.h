// PrintRct.h - direct printing of one finished receipt text on the host
// register's first or second receipt printer object.
//
// Exports: gobjReceiptPrinter1, gobjReceiptPrinter2, PrintRct_1, PrintRct_2,
// PrintOnReceiptPrinter, PrintOnDefaultPrinter, ResetPrintRctState.
//
// Model. The printer objects are the register's "receiptprinter" and
// "receiptprinter2", set by the caller and reached by name: PrintEnabled,
// ison, Release, claim (0 = claimed), PrintNormal and CO, the OPOS control
// behind the object. Each step is traced through gobjLog.
#pragma once

#include "platform/vb/Object.h"

#include <string>

namespace vx::eft {

extern vb::ObjectRef gobjReceiptPrinter1;
extern vb::ObjectRef gobjReceiptPrinter2;

// Prints `strText` and CR LF, three more CR LF, then cuts the paper, on
// gobjReceiptPrinter1 when its claim succeeds. Catches nothing: run-time
// errors of the printer object reach the caller.
void PrintRct_1(const std::string& strText);
// The same on gobjReceiptPrinter2, without the three blank lines.
void PrintRct_2(const std::string& strText);

// Prints `strText` as PrintRct_1 does (or, without `blnBlankLines`, as
// PrintRct_2 does) on the host printer object `objPrinter`, its progress
// lines traced under `strProcedure`. Catches nothing.
void PrintOnReceiptPrinter(const vb::ObjectRef& objPrinter, const std::string& strProcedure,
                           const std::string& strText, bool blnBlankLines);
// Prints `strText` on the Windows default printer, one CR LF line a printed
// line, and ends the document.
void PrintOnDefaultPrinter(const std::string& strText);

// Releases both printer references (for tests).
void ResetPrintRctState();

} // namespace vx::eft
