// frmAUSPopupReceipts.cpp - the Australian popup's receipts: the control's
// receipt event with the texts it keeps, the print timer, the two print
// dispatchers (the host register's printer objects, the add-in's own
// printers through the popup's OPOS control), the card-range lookup of a
// typed card number and Enter in the manual-entry boxes.
#include "eft/aus/frmAUSPopup.h"
#include "eft/aus/AUSTrace.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/modSessionTokens.h"
#include "eft/session/AUSReceiptText.h"
#include "eft/session/PrintRct.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsRegistry.h"
#include "platform/com/LateBinding.h"
#include "platform/files/VbFileStatements.h"
#include "platform/forms/Form.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// A receipt passes through two stages: the receipt event reads its text from the control and
// leaves titled copies in members and in a registry value, and a later run of the print timer
// sends those members to the printers. The copy letter in mstrCopy and the pending flags are the
// state the timer and both dispatchers share; the flags are only read and cleared here, so they
// must be set before the timer runs. Each dispatcher catches a printer's error inside its loop, so
// the other printer still gets its turn. The card lookup stands apart and fills the entry boxes
// from a text table.
std::string gstrReceiptTitle;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::int32_t kReceiptStation = 2;
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

void ResetAUSReceiptState() { gstrReceiptTitle.clear(); }

VX_EFT_STATE(ResetAUSReceiptState);

// Options are texts: " true " and "True" count as on, while "", "1" and "Yes" count as off.
bool IsOn(const std::string& value) { return vb::UCase(vb::Trim(value)) == "TRUE"; }

// A receipt block: the title, the control's receipt, and what the work text
// held before.
std::string Block(const std::string& title, const std::string& receipt, const std::string& before) {
    // The newest receipt goes in front: title "A", receipt "B" and earlier text "C" give A, B, an
    // empty line, then C.
    return title + kCrLf + receipt + kCrLf + kCrLf + before;
}

void StoreForHostReceipt(const std::string& text) {
    // The registry object is shared and made on first use, so a receipt can be stored whichever
    // code gets here first.
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    gobjRegistry->SetValueAndData(2, kAddInKey, "AUSEFTReceipt", text);
}

std::string CustomerTitle() {
    // A configured name of spaces counts as none, but a usable name is returned untrimmed.
    return vb::Trim(gConfiguration.ReceiptName).empty() ? std::string("POS Receipt") : gConfiguration.ReceiptName;
}

void Printed(const char* procedure, const char* copy, int printer) {
    AUSTrace("---------------------- Inside " + std::string(procedure) + "  Printed " + copy + " Rct Pr " +
             std::to_string(printer) + " ---------------");
}

// The length a table field gives a box: its number, 0 (none) for a field
// that is no positive number.
int FieldLength(const std::string& field) {
    // Val reads the leading number of a text, so "2" and "2 digits" both give 2, and a fraction is
    // cut off. The test comes before the cast, so "0", "-3", "" and "40000" give 0 instead of an
    // odd length.
    const double value = vb::Val(field);
    return value >= 1 && value <= 32767 ? static_cast<int>(value) : 0;
}

} // namespace

void frmAUSPopup::VxQuillet_PrintReceiptEvent(const std::string& ReceiptType) {
    static const std::pair<const char*, const char*> kTitles[] = {{"C", "Customer Receipt"},
                                                                  {"L", "Logon Receipt"},
                                                                  {"M", "Merchant Receipt"},
                                                                  {"S", "Settlement Receipt"},
                                                                  {"A", "Audit Receipt"}};
    // The announcement only records a title for the "R" event that follows. A letter outside the
    // table, "R" among them, leaves the last title standing.
    for (const auto& [letter, title] : kTitles) {
        if (ReceiptType == letter) gstrReceiptTitle = title;
    }
    if (ReceiptType == "R") {
        const std::string receipt = vb::CStr(com::Get(Control(), "Receipt"));
        // A reference to the shared setting, so each assignment and clear below changes the text
        // the rest of the add-in sees. Text already in it is carried into the first block built.
        std::string& work = gLocalSettings.gstrAUSEFTReceipt;
        AUSStep("VxQuillet_PrintReceiptEvent", "1");
        // This branch has to come before the customer ones: its last-receipt text uses the title
        // the control announced, which they replace with the customer title. The work text is
        // emptied after the copy is taken, so the merchant block does not turn up again in the
        // customer copy.
        if (gflagMCR) {
            work = Block("Merchant Receipt", receipt, work);
            gstrAUSLastReceipt = Block(gstrReceiptTitle, receipt, "");
            mstrMerchantReceipt = work;
            work.clear();
        }
        AUSStep("VxQuillet_PrintReceiptEvent", "2");
        // The customer text goes two ways: to the registry for the host's receipt and to
        // mstrCustomerCopy for the print timer. When this option is on, gstrAUSLastReceipt ends up
        // with the customer title, even if the merchant branch has just filled it.
        if (IsOn(gstrPCRValue)) {
            gstrReceiptTitle = CustomerTitle();
            work = Block(gstrReceiptTitle, receipt, work);
            gstrAUSLastReceipt = Block(gstrReceiptTitle, receipt, "");
            StoreForHostReceipt(work);
            mstrCustomerCopy = work;
            work.clear();
        }
        AUSStep("VxQuillet_PrintReceiptEvent", "3");
        // Stores the text for the host's receipt but leaves mstrCustomerCopy alone, so this option
        // by itself gives the timer nothing to print. With the option above also on, the work text
        // is already empty and the block built here holds this receipt only.
        if (gflagAPR) {
            gstrReceiptTitle = CustomerTitle();
            work = Block(gstrReceiptTitle, receipt, work);
            gstrAUSLastReceipt = Block(gstrReceiptTitle, receipt, "");
            StoreForHostReceipt(work);
            work.clear();
        }
        AUSStep("VxQuillet_PrintReceiptEvent", "4");
        // Enabled only after every copy above is in its member, since the timer run takes whatever
        // they hold. If the popup is unloaded before the tick, Form_Unload sees the timer enabled
        // and makes the run itself.
        if (IsOn(gstrPCRValue)) {
            tmrEFTPOS.Enabled(true);
            AUSTrace("---------------------- Inside VxQuillet_PrintReceiptEvent tmrEFTPOS Enabled   ---------------");
        }
        AUSStep("VxQuillet_PrintReceiptEvent", "5");
    }
    AUSTrace("---------------------- Inside VxQuillet_PrintReceiptEvent  7---------------");
}

void frmAUSPopup::tmrEFTPOS_Timer() {
    AUSStep("tmrEFTPOS_Timer", "1");
    // Switched off before any printing, so the timer's enabled state means "copies still waiting",
    // which is what Form_Unload tests.
    tmrEFTPOS.Enabled(false);
    // Chooses the route for both copies: the add-in's own printers, or the printer objects of the
    // host's register. The second test wants exactly "True", unlike IsOn.
    const bool own = gflagPOS2009 || gstrReceiptPrinterAvailable == "True";
    const std::string pairs = std::string(kCrLf) + kCrLf + kCrLf + kCrLf;
    // The dispatchers take the kind of copy from mstrCopy and not as an argument, so it must be
    // set before they are called. The member is emptied afterwards, so a later receipt's run does
    // not print the old text again.
    auto hand = [&](const char* kind, std::string& copy) {
        mstrCopy = kind;
        const std::string text = copy + pairs;
        if (own) {
            Print_Merrow_RctPOS2009(text);
        } else {
            Print_Merrow_Rct(text);
        }
        copy.clear();
    };
    AUSStep("tmrEFTPOS_Timer", "2");
    if (gflagMCR) hand("M", mstrMerchantReceipt);
    AUSStep("tmrEFTPOS_Timer", "3");
    if (IsOn(gstrPCRValue)) hand("C", mstrCustomerCopy);
    AUSStep("tmrEFTPOS_Timer", "4");
}

// --- Dispatchers ------------------------------------------------------------------

void frmAUSPopup::PrintPendingCopy(bool& merchantPending, bool& customerPending,
                                   void (frmAUSPopup::*print)(const std::string&), const std::string& strRct,
                                   const char* dispatcher, int printer) {
    if (mstrCopy != "M" && mstrCopy != "C") return;
    // A reference to the caller's flag, so clearing it below reaches the popup's member through
    // the printer table. Each printer has its own pair: printing the merchant copy on printer 1
    // leaves printer 2's merchant copy pending.
    bool& pending = mstrCopy == "M" ? merchantPending : customerPending;
    if (!pending) return;
    (this->*print)(strRct);
    // Cleared only once the print call has returned; an error thrown out of it leaves the copy
    // pending and goes to the dispatcher's catch.
    pending = false;
    Printed(dispatcher, mstrCopy == "M" ? "MERCHANT" : "CUSTOMER", printer);
}

void frmAUSPopup::Print_Merrow_Rct(const std::string& strRct) {
    if (vb::Trim(mstrCopy).empty() || vb::Trim(strRct).empty()) return;
    AUSStep("Print_Merrow_Rct", "1");
    struct HostPrinter {
        const std::string& option;
        const char* member;
        vb::ObjectRef& kept;
        bool& merchantPending;
        bool& customerPending;
        void (frmAUSPopup::*print)(const std::string&);
        int number;
    };
    // The entries hold references, so the options are read as they stand now, and storing a
    // printer object or clearing a flag through the table changes the members themselves.
    const HostPrinter printers[] = {
        {gstrPrinter1Value, "receiptprinter", mobjReceiptPrinter1, mblnMerchantCopyPrinter1,
         mblnCustomerCopyPrinter1, &frmAUSPopup::PrintRct_1, 1},
        {gstrPrinter2Value, "receiptprinter2", mobjReceiptPrinter2, mblnMerchantCopyPrinter2,
         mblnCustomerCopyPrinter2, &frmAUSPopup::PrintRct_2, 2},
    };
    for (const HostPrinter& p : printers) {
        if (!IsOn(p.option)) continue;
        // A failing printer object is reported and the next printer still
        // gets its copy: printing never ends the add-in.
        try {
            // Stored in the member before printing, because PrintRct_1 and PrintRct_2 take their
            // printer from there. It is fetched afresh from the session for each copy.
            p.kept = com::GetPath(gobjSession, std::string("Register.") + p.member).GetObject();
            const std::int32_t type = vb::CLng(com::Get(p.kept, "PrinterType"));
            if (type == 0) {
                PrintPendingCopy(p.merchantPending, p.customerPending, p.print, strRct, "Print_Merrow_Rct", p.number);
            } else if (type == 1) {
                // The printer is asked again after being switched on: one that stays off gets
                // nothing. This kind prints on the default printer and has no pending flag, so
                // each call prints.
                if (!vb::CBool(com::Get(p.kept, "ison"))) com::Let(p.kept, "ison", true);
                if (vb::CBool(com::Get(p.kept, "ison"))) PrintOnDefaultPrinter(strRct);
            }
        } catch (const vb::VbError& e) {
            msgError(e, "Print_Merrow_Rct in AUSPopUp", p.number);
        }
    }
    AUSStep("Print_Merrow_Rct", "2");
}

void frmAUSPopup::Print_Merrow_RctPOS2009(const std::string& strRct) {
    if (vb::Trim(mstrCopy).empty() || vb::Trim(strRct).empty()) return;
    AUSStep("Print_Merrow_RctPOS2009", "1");
    struct OwnPrinter {
        const std::string& option;
        std::int16_t type;
        bool& merchantPending;
        bool& customerPending;
        void (frmAUSPopup::*print)(const std::string&);
        int number;
    };
    // Works like the host table, but the printer type comes from the add-in's settings and the
    // host's register is not asked.
    const OwnPrinter printers[] = {
        {gstrPrinter1Value, gintPrinterOneType, mblnMerchantCopyPrinter1, mblnCustomerCopyPrinter1,
         &frmAUSPopup::PrintRct_1POS2009, 1},
        {gstrPrinter2Value, gintPrinterTwoType, mblnMerchantCopyPrinter2, mblnCustomerCopyPrinter2,
         &frmAUSPopup::PrintRct_2POS2009, 2},
    };
    for (const OwnPrinter& p : printers) {
        if (!IsOn(p.option)) continue;
        try {
            if (p.type == 0) {
                PrintPendingCopy(p.merchantPending, p.customerPending, p.print, strRct, "Print_Merrow_RctPOS2009",
                                 p.number);
            } else if (p.type == 1) {
                PrintOnDefaultPrinter(strRct);
            }
        } catch (const vb::VbError& e) {
            msgError(e, "Print_Merrow_RctPOS2009 in AUSPopUp", p.number);
        }
    }
    AUSStep("Print_Merrow_RctPOS2009", "2");
}

// --- Host printer objects ------------------------------------------------------------

void frmAUSPopup::PrintRct_1(const std::string& strRct) {
    PrintOnReceiptPrinter(mobjReceiptPrinter1, "PrintRct_1", strRct, false);
}

void frmAUSPopup::PrintRct_2(const std::string& strRct) {
    PrintOnReceiptPrinter(mobjReceiptPrinter2, "PrintRct_2", strRct, false);
}

// --- The popup's own OPOS printer ------------------------------------------------------

void frmAUSPopup::PrintRct_1POS2009(const std::string& strRct) {
    PrintOnOwnPrinter("PrintRct_1POS2009", gstrPrinterOneName, strRct);
}

void frmAUSPopup::PrintRct_2POS2009(const std::string& strRct) {
    PrintOnOwnPrinter("PrintRct_2POS2009", gstrPrinterTwoName, strRct);
}

void frmAUSPopup::PrintOnOwnPrinter(const char* procedure, const std::string& device, const std::string& strRct) {
    // Counts the steps, so an error report tells which one failed: 1 opening, 2 printing, 3
    // cutting, 4 resetting.
    std::int32_t line = 1;
    try {
        AUSStep(procedure, "1");
        const bool claimed = SetOPOSProperties(device);
        line = 2;
        if (claimed) {
            OPOSPOSPrinter1.PrintNormal(kReceiptStation, strRct + kCrLf);
            line = 3;
            OPOSPOSPrinter1.CutPaper(100);
        }
        line = 4;
        // Also reached when the claim failed, as the device may have been opened by then and has
        // to be closed before the next use.
        ResetPrinter();
        AUSStep(procedure, "2");
    } catch (const vb::VbError& e) {
        msgError(e, std::string(procedure) + " in AUSPopUp", line);
    }
}

bool frmAUSPopup::SetOPOSProperties(const std::string& strDeviceName) {
    std::int32_t line = 1;
    try {
        AUSStep("SetOPOSProperties", "1");
        // OPOS wants this order: a device is opened, then claimed for exclusive use, then enabled.
        // Letter quality and line width are set last, on the enabled device.
        OPOSPOSPrinter1.Open(strDeviceName);
        line = 2;
        const std::int32_t claim = OPOSPOSPrinter1.ClaimDevice(1000);
        line = 3;
        OPOSPOSPrinter1.SetMapMode(4);
        line = 4;
        OPOSPOSPrinter1.SetDeviceEnabled(true);
        line = 5;
        OPOSPOSPrinter1.SetRecLetterQuality(true);
        line = 6;
        OPOSPOSPrinter1.SetRecLineChars(45);
        AUSStep("SetOPOSProperties", "2");
        // Zero is OPOS's success code, so the answer is True only when the claim succeeded within
        // its 1000 ms and no later step threw.
        return claim == 0;
    } catch (const vb::VbError& e) {
        msgError(e, "SetOPOSProperties in AUSPopUp", line);
        return false;
    }
}

void frmAUSPopup::ResetPrinter() {
    try {
        // Undoes the set-up in reverse order. An error is logged and not passed on, so callers go
        // on after a failed reset; the steps after the failing one are then skipped.
        OPOSPOSPrinter1.SetDeviceEnabled(false);
        OPOSPOSPrinter1.ReleaseDevice();
        OPOSPOSPrinter1.Close();
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "", "---------------------- ResetPrinter Error ---------------");
    }
}

void frmAUSPopup::PrintTransaction() {
    AUSStep("PrintTransaction", "1");
    ResetPrinter();
    AUSStep("PrintTransaction", "2");
    SetOPOSProperties(gstrPrinterOneName);
    AUSStep("PrintTransaction", "3");
    PrintReceipt();
    AUSStep("PrintTransaction", "4");
    ResetPrinter();
    AUSStep("PrintTransaction", "5");
}

void frmAUSPopup::PrintReceipt() {
    AUSStep("PrintReceipt", "1");
    OPOSPOSPrinter1.PrintNormal(kReceiptStation, gLocalSettings.gstrAUSEFTReceipt);
    // Escape, bar and "fP" form the OPOS sequence that feeds the paper to the cutter and cuts it,
    // sent as print data instead of through CutPaper.
    OPOSPOSPrinter1.PrintNormal(kReceiptStation, std::string(1, '\x1b') + "|fP");
    AUSStep("PrintReceipt", "2");
}

// --- Card details and the manual-entry boxes -------------------------------------------

void frmAUSPopup::GetCardDetails() {
    AUSStep("GetCardDetails", "1");
    const int file = files::FreeFile();
    try {
        files::Open(gstrDataDirectory + "IINTable.txt", files::OpenMode::Input, file);
    } catch (const vb::VbError&) {
        // Without a table the entry boxes and the card name stay as they are.
        return;
    }
    const std::string pan = txtPAN.Text();
    std::string matched;
    bool found = false;
    try {
        while (!found && !files::Eof(file)) {
            const std::string line = files::LineInput(file);
            // Passing a line starts splitting it and passing Null takes the next field of the same
            // line, so the order of these calls matters. The bounds are compared as text,
            // character by character: "45" lies between "4000" and "4999", though as a number it
            // would not.
            if (pan < GetNextToken(vb::Variant(line), ";")) continue;
            if (pan <= GetNextToken(vb::Variant::Null(), ";")) {
                matched = line;
                // The first range that fits ends the search, so with overlapping ranges the order
                // of the table's lines decides.
                found = true;
            }
        }
    } catch (const vb::VbError&) {
        // An unreadable table matches nothing.
    }
    // Reached after a match, at the end of the table and after a read error alike, so the file
    // number is given back in each case.
    files::Close(file);
    AUSStep("GetCardDetails", "2");
    if (!found) return;
    // The search stopped after the second field, so the line is split again from its start and
    // three fields are passed over. For "4000;4999;x;2;4;VISA" the loop then gives the issue box a
    // length of 2 and the start box 4.
    GetNextToken(vb::Variant(matched), ";");
    GetNextToken(vb::Variant::Null(), ";");
    GetNextToken(vb::Variant::Null(), ";");
    for (forms::TextBox* box : {&txtIssue, &txtStart}) {
        const int length = FieldLength(GetNextToken(vb::Variant::Null(), ";"));
        box->Enabled(true);
        box->Visible(true);
        // A length of 0 means the table sets no limit: the box is still shown and enabled but
        // keeps the MaxLength it had.
        if (length != 0) box->MaxLength(length);
    }
    // The card name is whatever follows the last semicolon, "VISA" in that line, so extra fields
    // before it do no harm. A line ending in a semicolon clears the caption.
    const std::size_t last = matched.rfind(';');
    if (last != std::string::npos) lblinfo5.Caption(matched.substr(last + 1));
    AUSStep("GetCardDetails", "3");
}

void frmAUSPopup::ManualBox_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    // Enter moves to the next box as Tab would, by queueing a Tab key press; other keys pass
    // through untouched.
    if (KeyCode == forms::vbKeyReturn) forms::SendKeys("{TAB}");
}

} // namespace vx::eft
