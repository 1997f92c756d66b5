// frmUKPopupReceipts.cpp - the card terminal's receipts in the UK terminal
// mode: the receipt files "Receipt1.txt" and "Receipt2.txt" the terminal
// software leaves in the data directory, read into a receipt text and
// printed on the register's printer objects (Print_Pellam_Rct) or on the
// add-in's own receipt printers (Print_Pellam_RctPOS2009); and the
// customer-not-present receipt the popup composes itself for copy "M"
// (merchant) or "C" (cardholder).
//
// Model. A receipt text is CR LF separated lines; one built from a file
// starts with a line end, and every kept item of the file (Input # items:
// a comma or a line end ends one) becomes two blanks and the item, with one
// empty line kept per run of empty items. A file is deleted once read,
// before its text is printed, so a file is never printed twice. Printer
// type 0 is an OPOS printer, 1 the Windows default printer; any other type
// prints nothing. Trace lines are 29 hyphens, the marker and 27 hyphens.
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionSettings.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/com/LateBinding.h"
#include "platform/files/VbFileStatements.h"
#include "platform/opos/Printer.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <cstdlib>

namespace vx::eft {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr int kReceiptStation = 2;

void Mark(const std::string& marker) { frmUKPopup::Trace(std::string(29, '-') + marker + std::string(27, '-')); }

bool Option(const std::string& value) { return frmUKPopup::ReadsTrue(value); }

// The receipt text on the Windows default printer, one text line a printed
// line, then the end of the document.
void PrintOnDefaultPrinter(const std::string& text) {
    opos::Printer printer;
    std::size_t from = 0;
    while (true) {
        const std::size_t end = text.find(kCrLf, from);
        printer.Print(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 2;
    }
    printer.EndDoc();
}

// True when a file exists at `path` (a name that cannot be looked at counts
// as missing).
bool FileThere(const std::string& path) {
    try {
        files::FileLen(path);
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

std::string Trimmed(const vb::Variant& value) { return vb::Trim(vb::CStr(vb::Concat(value, vb::Variant("")))); }

// The store lines of the customer-not-present receipt.
struct StoreLines {
    std::string name, address, city, state, zip, phone;
};

} // namespace

// --- Dispatchers ------------------------------------------------------------------

void frmUKPopup::Print_Pellam_Rct(const std::string& strRct) {
    std::int32_t step = 1;
    try {
        if (!Option(gstrPCRValue)) return;
        step = 2;
        std::string receipt = Option(gstrMotsValue) ? Prn_Pellam_CNPRct(strRct) : Prn_Pellam_CPRct(strRct);
        step = 3;
        if (vb::Trim(receipt).empty()) return;
        step = 4;
        receipt += std::string(kCrLf) + kCrLf;
        const auto printOn = [&](const char* member, vb::ObjectRef& kept, bool first) {
            const vb::ObjectRef printer = com::GetPath(gobjSession, std::string("Register.") + member).GetObject();
            kept = printer;
            const std::int32_t type = vb::CLng(com::Get(printer, "PrinterType"));
            if (type == 0) {
                if (first) {
                    PrnPellam_OPOSRct1(receipt);
                } else {
                    PrnPellam_OPOSRct2(receipt);
                }
            } else if (type == 1) {
                if (!vb::CBool(com::Get(printer, "ison"))) com::Let(printer, "ison", true);
                if (vb::CBool(com::Get(printer, "ison"))) PrintOnDefaultPrinter(receipt);
            }
        };
        step = 5;
        if (Option(gstrPrinter1Value)) printOn("receiptprinter", mobjReceiptPrinter1, true);
        step = 6;
        if (Option(gstrPrinter2Value)) printOn("receiptprinter2", mobjReceiptPrinter2, false);
        step = 7;
        Mark("Print_Pellam_Rct, Printing Done ");
    } catch (const vb::VbError& e) {
        msgError(e, "Print_Pellam_Rct in UKPopUp", step);
    }
}

void frmUKPopup::Print_Pellam_RctPOS2009(const std::string& strRct) {
    std::int32_t step = 1;
    try {
        if (!Option(gstrPCRValue)) return;
        step = 2;
        std::string receipt = Option(gstrMotsValue) ? Prn_CNPRct_PellamPOS2009(strRct) : Prn_Pellam_CPRct(strRct);
        step = 3;
        if (vb::Trim(receipt).empty()) return;
        step = 4;
        Mark("Print_Pellam_RctPOS2009, Printing Started ");
        receipt += std::string(kCrLf) + kCrLf;
        step = 5;
        if (Option(gstrPrinter1Value)) {
            if (gintPrinterOneType == 0) {
                PrnPellam_OPOSRct1POS2009(receipt);
            } else if (gintPrinterOneType == 1) {
                PrintOnDefaultPrinter(receipt);
            }
        }
        step = 6;
        if (Option(gstrPrinter2Value)) {
            if (gintPrinterTwoType == 0) {
                PrnPellam_OPOSRct2POS2009(receipt);
            } else if (gintPrinterTwoType == 1) {
                PrintOnDefaultPrinter(receipt);
            }
        }
        step = 7;
        Mark("Print_Pellam_RctPOS2009, Printing Done ");
    } catch (const vb::VbError& e) {
        msgError(e, "Print_Pellam_RctPOS2009 in UKPopUp", step);
    }
}

// --- Host printer objects ------------------------------------------------------------

void frmUKPopup::PrnPellam_OPOSRct1(const std::string& strRct) {
    std::int32_t step = 1;
    try {
        Mark("PrnPellam_OPOSRct1  1");
        vb::ObjectRef printer = mobjReceiptPrinter1;
        step = 2;
        if (vb::CBool(com::Get(printer, "PrintEnabled"))) {
            if (!vb::CBool(com::Get(printer, "ison"))) com::Let(printer, "ison", true);
            step = 3;
            if (vb::CBool(com::Get(printer, "ison"))) {
                Mark("PrnPellam_OPOSRct1  2");
                com::Call(printer, "Release");
                Mark("PrnPellam_OPOSRct1  3");
                ProcessEvents();
                step = 4;
                const std::int32_t code = vb::CLng(com::Call(printer, "claim"));
                com::Let(com::Get(printer, "CO").GetObject(), "DeviceEnabled", true);
                ProcessEvents();
                step = 5;
                if (code == 0) {
                    Mark("PrnPellam_OPOSRct1  4");
                    com::Call(printer, "PrintNormal", kReceiptStation, strRct + kCrLf);
                    com::Call(com::Get(printer, "CO").GetObject(), "CutPaper", 100);
                }
            }
        }
        step = 6;
        com::Call(printer, "Release");
        ProcessEvents();
        com::Let(com::Get(printer, "CO").GetObject(), "DeviceEnabled", false);
        printer = nullptr;
        mobjReceiptPrinter1 = nullptr;
        Mark("PrnPellam_OPOSRct1  5");
    } catch (const vb::VbError& e) {
        msgError(e, "PrnPellam_OPOSRct1 in UKPopUp", step);
    }
}

void frmUKPopup::PrnPellam_OPOSRct2(const std::string& strRct) {
    std::int32_t step = 1;
    try {
        vb::ObjectRef printer = mobjReceiptPrinter2;
        if (vb::CBool(com::Get(printer, "PrintEnabled"))) {
            if (!vb::CBool(com::Get(printer, "ison"))) com::Let(printer, "ison", true);
            step = 2;
            if (vb::CBool(com::Get(printer, "ison"))) {
                Mark("PrnPellam_OPOSRct2  1 ");
                com::Call(printer, "Release");
                Mark("PrnPellam_OPOSRct2  2 ");
                ProcessEvents();
                step = 3;
                const std::int32_t code = vb::CLng(com::Call(printer, "claim"));
                com::Let(com::Get(printer, "CO").GetObject(), "DeviceEnabled", true);
                ProcessEvents();
                step = 4;
                if (code == 0) {
                    Mark("PrnPellam_OPOSRct2  3 ");
                    com::Call(printer, "PrintNormal", kReceiptStation, strRct + kCrLf);
                    com::Call(com::Get(printer, "CO").GetObject(), "CutPaper", 100);
                }
            }
        }
        step = 5;
        com::Call(printer, "Release");
        ProcessEvents();
        com::Let(com::Get(printer, "CO").GetObject(), "DeviceEnabled", false);
        printer = nullptr;
        mobjReceiptPrinter2 = nullptr;
        Mark("PrnPellam_OPOSRct2  4 ");
    } catch (const vb::VbError& e) {
        msgError(e, "PrnPellam_OPOSRct2 in UKPopUp", step);
    }
}

// --- The add-in's own receipt printers -------------------------------------------------

void frmUKPopup::PrnPellam_OPOSRct1POS2009(const std::string& strRct) {
    std::int32_t step = 1;
    try {
        const bool ok = SetOPOSPropertiesPOS2009(gstrPrinterOneName);
        step = 2;
        if (ok) {
            Mark("PrnPellam_OPOSRct1POS2009 In Pos2009 printing  1");
            OPOSPOSPrinter1.PrintNormal(kReceiptStation, strRct + kCrLf);
            OPOSPOSPrinter1.CutPaper(100);
        }
        step = 3;
        ResetPrinter();
        Mark("PrnPellam_OPOSRct1POS2009  1");
    } catch (const vb::VbError& e) {
        msgError(e, "PrnPellam_OPOSRct1POS2009 in UKPopUp", step);
    }
}

void frmUKPopup::PrnPellam_OPOSRct2POS2009(const std::string& strRct) {
    std::int32_t step = 1;
    try {
        const bool ok = SetOPOSPropertiesPOS2009(gstrPrinterTwoName);
        step = 2;
        if (ok) {
            Mark("PrnPellam_OPOSRct2POS2009 In Pos2009 printing  1");
            OPOSPOSPrinter1.PrintNormal(kReceiptStation, strRct + kCrLf);
            OPOSPOSPrinter1.CutPaper(100);
        }
        step = 3;
        ResetPrinter();
        Mark("PrnPellam_OPOSRct2POS2009  1 ");
    } catch (const vb::VbError& e) {
        msgError(e, "PrnPellam_OPOSRct2POS2009 in UKPopUp", step);
    }
}

// --- Receipt files ---------------------------------------------------------------------

std::string frmUKPopup::Prn_Pellam_CPRct(const std::string& strFileName) {
    const std::string path = gstrDataDirectory + strFileName;
    if (!FileThere(path)) return {};
    if (!Option(gstrPCRValue)) {
        try {
            files::Kill(path);
        } catch (const vb::VbError&) {
            // A file that cannot be deleted is left for the next tick.
        }
        return {};
    }
    std::string size;
    try {
        size = std::to_string(files::FileLen(path));
    } catch (const vb::VbError&) {
        // The size only goes to the trace.
    }
    Trace("-----------------------------Prn_Pellam_CPRct, file size: " + size + " ---------------------------");
    // The whole file is read, however many empty lines it holds; a file that
    // cannot be opened or read is left as it is for the next tick.
    const int file = files::FreeFile();
    std::string text;
    try {
        files::Open(path, files::OpenMode::Input, file);
        int run = 0;
        while (!files::Eof(file)) {
            const std::string item = files::Input(file);
            if (vb::Trim(item).empty()) {
                ++run;
            } else {
                run = 0;
            }
            if (run < 2) text += std::string(kCrLf) + "  " + item;
        }
    } catch (const vb::VbError&) {
        files::Close(file);
        return {};
    }
    files::Close(file);
    try {
        files::Kill(path);
    } catch (const vb::VbError&) {
        // Printed all the same; the next transaction's start deletes it.
    }
    return text;
}

// --- Customer-not-present receipt ----------------------------------------------------------

namespace {

// The receipt of copy `copy` with the store lines `store` (none: the block
// is left out); `step` follows the lines for the failure report.
// `maskedPan` is the card number through the card-number mask.
std::string CNPReceipt(const std::string& copy, const StoreLines* store, vb::Currency amount, const OutRecord& out,
                       const std::string& maskedPan, std::int32_t& step) {
    const std::string b4 = "    ";
    const std::string hyphens(35, '-');
    std::string t;
    const auto line = [&t](const std::string& text) { t += text + kCrLf; };
    step = 1;
    if (copy == "M") {
        t += b4 + "*** MERCHANT COPY ***";
    } else if (copy == "C") {
        t += b4 + "*** CARDHOLDER COPY ***";
    }
    step = 2;
    if (store) {
        t += kCrLf;
        line("");
        line("        " + store->name);
        line(b4 + store->address);
        line(b4 + store->city + ", " + store->state + "  " + store->zip);
        line(b4 + store->phone);
        line("");
    }
    step = 3;
    const vb::Date now = vb::Now();
    line(b4 + "Date : " + vb::Format(vb::Variant(now), "dd/mm/yyyy"));
    step = 4;
    line(b4 + "Time : " + vb::Format(vb::Variant(now), "hh:mm AM/PM"));
    step = 5;
    line(b4 + hyphens);
    step = 6;
    line(b4 + out.Scheme);
    step = 7;
    if (copy == "M") {
        // The merchant copy shows the card number through the card-number
        // mask, never in full.
        line(b4 + maskedPan);
    } else if (copy == "C") {
        const std::int32_t shown = vb::Len(vb::Trim(out.Pan)) - 12;
        if (shown < 0) vb::Raise(5);
        line(b4 + "************" + vb::Right(out.Pan, shown));
    }
    step = 8;
    line(b4 + "Expiry: " + out.Expiry);
    line("");
    step = 9;
    line(b4 + "KEYED CNP");
    step = 10;
    const bool refund = amount < vb::Currency();
    line(b4 + (refund ? "REFUND" : "SALE"));
    line("");
    step = 11;
    line(b4 + (refund ? "Please credit my account" : "Please debit my account"));
    step = 12;
    const vb::Currency absolute = refund ? vb::Currency() - amount : amount;
    const std::string value = vb::Format(vb::Variant(absolute), "0.00");
    line(b4 + "AMOUNT       GBP " + value);
    step = 13;
    line(b4 + "TOTAL        GBP " + value);
    step = 14;
    line("");
    line(b4 + "CONFIRMED");
    step = 15;
    line(b4 + hyphens);
    step = 16;
    line(b4 + "Please Keep This Receipt");
    step = 17;
    line(b4 + "For your Records");
    step = 18;
    line(b4 + "EFTSN :   " + out.EFTSequence);
    step = 19;
    line(b4 + "Auth Code :   " + out.AuthorisationCode);
    line("");
    step = 20;
    line(b4 + "Thank you for your custom");
    line("");
    line("");
    return t;
}

} // namespace

std::string frmUKPopup::Prn_Pellam_CNPRct(const std::string& strCopy) {
    std::int32_t step = 0;
    try {
        if (!Option(gstrPCRValue)) return {};
        step = 2;
        if (!gobjDatabase || !gobjSQL) vb::Raise(91);
        vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetStoreConfigurationInfo());
        StoreLines store;
        const bool found = !rs->EOF();
        if (found) {
            store = {Trimmed(rs->Field(vb::Variant("StoreName"))),  Trimmed(rs->Field(vb::Variant("StoreAddress1"))),
                     Trimmed(rs->Field(vb::Variant("StoreCity"))),  Trimmed(rs->Field(vb::Variant("StoreState"))),
                     Trimmed(rs->Field(vb::Variant("StoreZip"))),   Trimmed(rs->Field(vb::Variant("StorePhone")))};
        }
        rs->Close();
        const std::string text = CNPReceipt(strCopy, found ? &store : nullptr, gcurrAmount, WorkingOutRecord(),
                                           strCopy == "M" ? getMaskedString(WorkingOutRecord().Pan) : std::string(), step);
        step = 21;
        Trace("-----------------------------Prn_CNPRct_Pellam---------------------------");
        return text;
    } catch (const vb::VbError& e) {
        msgError(e, "Prn_Pellam_CNPRct in UKPopUp", step);
        return {};
    }
}

std::string frmUKPopup::Prn_CNPRct_PellamPOS2009(const std::string& strCopy) {
    std::int32_t step = 0;
    try {
        if (!Option(gstrPCRValue)) return {};
        step = 2;
        if (!gobjTransInfo) vb::Raise(91);
        const clsTransInfo& info = *gobjTransInfo;
        const StoreLines store{vb::Trim(info.Name),           vb::Trim(info.StreetAddress1), vb::Trim(info.City),
                               vb::Trim(info.StateOrProvince), vb::Trim(info.ZipOrPostalCode), vb::Trim(info.PhoneNumber)};
        const std::string text = CNPReceipt(strCopy, &store, gcurrAmount, WorkingOutRecord(),
                                           strCopy == "M" ? getMaskedString(WorkingOutRecord().Pan) : std::string(), step);
        step = 21;
        Trace("-----------------------------Prn_CNPRct_PellamPOS2009---------------------------");
        return text;
    } catch (const vb::VbError& e) {
        msgError(e, "Prn_CNPRct_PellamPOS2009 in UKPopUp", step);
        return {};
    }
}

} // namespace vx::eft
