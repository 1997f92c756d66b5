// PrintRct.cpp - receipt text on the register's receipt printer objects.
#include "eft/session/PrintRct.h"
#include "eft/EftModule.h"

#include "eft/shared/SessionObjects.h"

#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/opos/Printer.h"

namespace vx::eft {

// Prints a finished text either on a register printer object reached by member name or on the
// Windows default printer. The entries for the register's printers end in PrintOn, which turns the
// printer on, claims it, prints, cuts and releases it, tracing its progress. They differ in the
// printer, the trace name and the blank lines.
vb::ObjectRef gobjReceiptPrinter1;
vb::ObjectRef gobjReceiptPrinter2;

void ResetPrintRctState() {
    gobjReceiptPrinter1 = {};
    gobjReceiptPrinter2 = {};
}

namespace {

void Trace(const std::string& procedure, int step) {
    if (gobjLog)
        gobjLog->AppendNL("---------------------- Inside " + procedure + "  " + std::to_string(step) +
                          " ---------------");
}

// Only a raw value of -1, the Visual Basic True, counts as true.
bool IsTrue(const vb::Variant& value) { return value.GetBooleanRaw() == -1; }

// The traced numbers show how far a print got: 1, 7 means printing is disabled; 1, 6, 7 that the
// printer did not turn on; 1, 2, 3, 6, 7 that the claim was refused; 1 to 7 that the text was
// printed.
void PrintOn(const vb::ObjectRef& printer, const std::string& procedure, const std::string& text, bool blankLines) {
    Trace(procedure, 1);
    if (IsTrue(com::Get(printer, "PrintEnabled"))) {
        if (!IsTrue(com::Get(printer, "ison"))) com::Let(printer, "ison", true);
        // Read again, because the assignment above may not have turned the printer on.
        if (IsTrue(com::Get(printer, "ison"))) {
            com::Call(printer, "Release");
            forms::DoEvents();
            Trace(procedure, 2);
            const std::int32_t result = com::Call(printer, "claim").GetLong();
            Trace(procedure, 3);
            vb::ObjectRef control = com::Get(printer, "CO").GetObject();
            com::Let(control, "DeviceEnabled", true);
            forms::DoEvents();
            if (result == 0) {
                Trace(procedure, 4);
                com::Call(printer, "PrintNormal", 2, text + "\r\n");
                if (blankLines)
                    for (int i = 0; i < 3; ++i) com::Call(printer, "PrintNormal", 2, std::string("\r\n"));
                com::Call(control, "CutPaper", 100);
                Trace(procedure, 5);
            }
        }
        // Also reached when the claim failed or the printer stayed off; an error raised above
        // skips it.
        com::Call(printer, "Release");
        forms::DoEvents();
        vb::ObjectRef control = com::Get(printer, "CO").GetObject();
        com::Let(control, "DeviceEnabled", false);
        Trace(procedure, 6);
    }
    Trace(procedure, 7);
}

} // namespace

void PrintOnReceiptPrinter(const vb::ObjectRef& objPrinter, const std::string& strProcedure,
                           const std::string& strText, bool blnBlankLines) {
    PrintOn(objPrinter, strProcedure, strText, blnBlankLines);
}

void PrintOnDefaultPrinter(const std::string& strText) {
    opos::Printer printer;
    std::size_t from = 0;
    while (true) {
        // "A\r\nB" prints "A" and then "B". A text ending in CR LF gives one more, empty line, and
        // an empty text prints a single empty line.
        const std::size_t end = strText.find("\r\n", from);
        printer.Print(strText.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 2;
    }
    printer.EndDoc();
}

void PrintRct_1(const std::string& strText) { PrintOn(gobjReceiptPrinter1, "PrintRct_1", strText, true); }

void PrintRct_2(const std::string& strText) { PrintOn(gobjReceiptPrinter2, "PrintRct_2", strText, false); }

VX_EFT_STATE(ResetPrintRctState);

} // namespace vx::eft
