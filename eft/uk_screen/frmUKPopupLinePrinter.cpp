// frmUKPopupLinePrinter.cpp - the UK popup's line printer: one line of a
// slip on the till's receipt printer of whatever kind, the end of a slip,
// the serial port writer and the card-number mask.
//
// Exports (members of frmUKPopup): PrintLine, PrintLeftRight, PrintCentre,
// FillDots, FinishPrint, SerialPrint, getMaskedString, WindowsPrinter.
//
// Model. The kind is gCardAuth.PrinterType (enmPrinterType): SerialPort
// writes to comPrinter, W = PrinterColumns characters a line; OPOSPrinter
// prints on the receipt station of OPOSPOSPrinter1, R = its RecLineChars read
// at every use; DefaultPrinter and NamedPrinter both print on the Windows
// default printer (the name is not applied, as in the original), measured in
// its own units, one document per slip; NoPrinter and any other value print
// nothing. Serial and OPOS lines end in CR LF. Every text is one byte per
// character (Windows-1252) and reaches the port or the printer unchanged.
// Nothing here prints while the register option PCR is off. The line
// procedures skip a step that fails and carry on, as the original's
// "On Error Resume Next" did; only SerialPrint and getMaskedString let
// failures through.
#include <cstdint>
#include <string>
#include <vector>

#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionTokens.h"
#include "eft/session/CardAuth.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kCrLf = "\r\n";

bool PrintingOn() { return frmUKPopup::ReadsTrue(gstrPCRValue); }

bool IsWindowsKind(std::int32_t kind) { return kind == DefaultPrinter || kind == NamedPrinter; }

// Runs one step of a line procedure; a run-time error skips the step only.
template <typename Step>
void Skipping(Step&& step) {
    try {
        step();
    } catch (const vb::VbError&) {
        // The original resumed with the next statement.
    }
}

} // namespace

opos::Printer& frmUKPopup::WindowsPrinter() {
    if (!mobjPrinter) mobjPrinter = std::make_unique<opos::Printer>();
    return *mobjPrinter;
}

void frmUKPopup::PrintLine(const std::string& strText) {
    if (!PrintingOn()) return;
    const std::int32_t kind = gCardAuth.PrinterType;
    Skipping([&] {
        if (kind == SerialPort) {
            SerialPrint(strText + kCrLf, false);
        } else if (kind == OPOSPrinter) {
            OPOSPOSPrinter1.PrintNormal(opos::PTR_S_RECEIPT, strText + kCrLf);
        } else if (IsWindowsKind(kind)) {
            WindowsPrinter().Print(" " + strText);
        }
    });
}

void frmUKPopup::PrintLeftRight(const std::string& strLeft, const std::string& strRight) {
    if (!PrintingOn()) return;
    const std::int32_t kind = gCardAuth.PrinterType;
    if (kind == SerialPort || kind == OPOSPrinter) {
        std::int32_t width = 0;
        Skipping([&] { width = kind == SerialPort ? gCardAuth.PrinterColumns : OPOSPOSPrinter1.RecLineChars(); });
        auto send = [&](const std::string& text) {
            if (kind == SerialPort) {
                SerialPrint(text, false);
            } else {
                OPOSPOSPrinter1.PrintNormal(opos::PTR_S_RECEIPT, text);
            }
        };
        const std::int32_t left = vb::Len(strLeft);
        const std::int32_t right = vb::Len(strRight);
        if (left + 1 + right <= width) {
            Skipping([&] { send(strLeft + vb::Space(width - left - right) + strRight + kCrLf); });
            return;
        }
        Skipping([&] { send(strLeft + kCrLf); });
        Skipping([&] {
            if (right < width) {
                send(vb::Space(width - right) + strRight + kCrLf);
            } else {
                send(strRight + kCrLf);
            }
        });
    } else if (IsWindowsKind(kind)) {
        opos::Printer* printer = nullptr;
        Skipping([&] { printer = &WindowsPrinter(); });
        if (!printer) return;
        Skipping([&] {
            if (printer->TextWidth(strLeft + " " + strRight) > printer->ScaleWidth()) {
                printer->Print(strLeft);
            } else {
                printer->Print(strLeft, ';');
            }
        });
        Skipping([&] {
            if (printer->ScaleWidth() > printer->TextWidth(strRight))
                printer->SetCurrentX(printer->ScaleWidth() - printer->TextWidth(strRight));
        });
        Skipping([&] { printer->Print(strRight); });
    }
}

void frmUKPopup::PrintCentre(const std::string& strText) {
    if (!PrintingOn()) return;
    const std::int32_t kind = gCardAuth.PrinterType;
    if (kind == SerialPort || kind == OPOSPrinter) {
        Skipping([&] {
            const std::int32_t width = kind == SerialPort ? gCardAuth.PrinterColumns : OPOSPOSPrinter1.RecLineChars();
            const std::int32_t length = vb::Len(strText);
            std::int32_t indent = 0;
            // CInt rounds an exact half to the even number (33/2 gives 16).
            if (length < width) indent = vb::CInt(vb::Variant((width - length) / 2.0));
            const std::string line = vb::Space(indent) + strText + kCrLf;
            if (kind == SerialPort) {
                SerialPrint(line, false);
            } else {
                OPOSPOSPrinter1.PrintNormal(opos::PTR_S_RECEIPT, line);
            }
        });
    } else if (IsWindowsKind(kind)) {
        opos::Printer* printer = nullptr;
        Skipping([&] { printer = &WindowsPrinter(); });
        if (!printer) return;
        // One sixth of the free width, not one half, as the original placed it.
        Skipping([&] {
            if (printer->ScaleWidth() > printer->TextWidth(strText))
                printer->SetCurrentX((printer->ScaleWidth() - printer->TextWidth(strText)) / 6);
        });
        Skipping([&] { printer->Print(strText); });
    }
}

std::string frmUKPopup::FillDots(const std::string& strText) {
    if (!PrintingOn()) return {};
    const std::int32_t kind = gCardAuth.PrinterType;
    std::string result = strText;
    if (kind == SerialPort || kind == OPOSPrinter) {
        Skipping([&] {
            const std::int32_t width = kind == SerialPort ? gCardAuth.PrinterColumns : OPOSPOSPrinter1.RecLineChars();
            const std::int32_t missing = width - vb::Len(strText);
            if (missing > 0) result += std::string(static_cast<std::size_t>(missing), '.');
        });
    } else if (IsWindowsKind(kind)) {
        Skipping([&] {
            opos::Printer& printer = WindowsPrinter();
            while (printer.ScaleWidth() > printer.TextWidth(result)) result += ".";
            // The loop overshoots by one; a text already as wide as the page
            // loses its own last character, as in the original.
            result = vb::Left(result, vb::Len(result) - 1);
        });
    }
    return result;
}

void frmUKPopup::FinishPrint() {
    if (!PrintingOn()) return;
    const std::int32_t kind = gCardAuth.PrinterType;
    for (std::int32_t i = 0; i < gCardAuth.PrinterAdvanceLines; ++i) PrintLine(" ");
    if (kind == SerialPort) {
        Skipping([&] { SerialPrint(gCardAuth.PrinterCutString, true); });
        Skipping([&] { comPrinter.Comm().SetPortOpen(false); });
    } else if (IsWindowsKind(kind)) {
        Skipping([&] { WindowsPrinter().EndDoc(); });
    } else if (kind == OPOSPrinter) {
        std::int32_t lines = 0;
        Skipping([&] { lines = OPOSPOSPrinter1.RecLinesToPaperCut(); });
        for (std::int32_t i = 0; i < lines; ++i)
            Skipping([&] { OPOSPOSPrinter1.PrintNormal(opos::PTR_S_RECEIPT, kCrLf); });
        Skipping([&] {
            if (OPOSPOSPrinter1.CapRecPapercut()) OPOSPOSPrinter1.CutPaper(100);
        });
    }
}

void frmUKPopup::SerialPrint(const std::string& strText, bool blnAsBytes) {
    if (!PrintingOn()) return;
    serial::MSComm& port = comPrinter.Comm();
    // The port number, settings and handshaking are already on the control.
    if (!port.PortOpen()) port.SetPortOpen(true);
    if (!blnAsBytes) {
        port.Output(strText);
        return;
    }
    // The list ends at its first empty item; every item is converted before
    // anything is written, so one bad item leaves the whole list unwritten.
    std::vector<std::uint8_t> bytes;
    std::string item = GetNextToken(vb::Variant(strText), ",");
    while (!item.empty()) {
        bytes.push_back(vb::CByte(vb::Variant(vb::Val(item))));
        item = GetNextToken(vb::Variant::Null(), ",");
    }
    if (!bytes.empty()) port.Output(bytes);
}

std::string frmUKPopup::getMaskedString(const std::string& strText) {
    const std::int32_t length = vb::Len(strText);
    if (gConfiguration.Mask.empty()) {
        // Kept in memory for the rest of the process, so a later number of
        // another length is masked with this one, as in the original.
        gConfiguration.Mask = length > 6 ? "000" + std::string(static_cast<std::size_t>(length - 6), '*') + "000"
                                         : std::string("000000");
    }
    const std::string& mask = gConfiguration.Mask;
    std::string masked = strText;
    for (std::size_t i = 0; i < masked.size(); ++i) {
        if (i >= mask.size() || mask[i] != '0') masked[i] = '*';
    }
    return masked;
}

} // namespace vx::eft
