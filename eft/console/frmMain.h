// frmMain.h - the console's main window ("EFT.frmMain"): the menu bar, the
// toolbar and the status bar from which every other console window opens.
//
// Exports: frmMain, kMainProgId, kTenderSettlementProgId, kPOSInterfaceClsid,
// gstrCurrentPrinterName, EnableSettlementButton.
//
// Model. clsMain.Process shows the one shared instance modelessly. Loading
// translates the captions, names the window and runs ConfigureStatusBar,
// which runs again whenever the window itself becomes active (a modal child
// closed) and when the administrator or ICVerify configuration window asks
// for it by name. ConfigureStatusBar rebuilds the status-bar panels and the
// toolbar buttons from nothing and sets the menus' visibility from four
// inputs: ProgramActivate, gflagPOS2009, gflagTablesChecked (cleared first
// after a blank login) and the provider exchange objects the start-up made.
// A rule that does not touch a menu item leaves its visibility as it was.
// A toolbar button runs its menu item's handler. Each Database item first
// refreshes the register's printers (classic host only). Child windows open
// modally; the connection, administrator, local and global settings windows
// and the journal with the console as owner. The About window is the
// session's own; every other one is made by ProgID "EFT.<name>" on first
// use and kept as one shared instance (ConsoleForm), so a window not
// installed ends its item in the error box.
//
// Back-office actions. Settlement (classic host): RefreshSettlementPrinters
// reads the register's Register row, then the settlement program
// (kTenderSettlementProgId, late-bound) gets the two printers and the
// window's handle and runs ProcessBackofficeSettlement; its answer is not
// used. On the VUR 2009 host the action only copies the start-up's receipt
// printer settings into the printer fields. The New Zealand utility run
// creates the POS interface object (kPOSInterfaceClsid) into m_objKestrel,
// runs StartUtility in the foreground and prints its ReceiptData once on
// the register's OPOS printer (OPOSPOSPrinter1), which it always closes.
//
// Unloading unloads every other loaded window of the add-in, then the host's
// dummy form when the console was entered from the back office (marker 10),
// then releases the database wrapper and the translation table; the next
// InitialiseObjectBackOffice makes them again.
//
// Failures: every handler, ConfigureStatusBar and EnableSettlementButton show
// the error box (no procedure name, the statement number) and the window
// stays open; an error inside ConfigureStatusBar leaves the rest of that
// rebuild undone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"

namespace vx::eft {

inline constexpr const char* kMainProgId = "EFT.frmMain";
// The settlement program's class, made by the back-office settlement.
inline constexpr const char* kTenderSettlementProgId = "VeRovudaSettlement.clsTenderSettlement";
// The POS interface server's POSInterface class.
inline constexpr com::Guid kPOSInterfaceClsid{0xAC17F14E, 0x6A16, 0x11D3,
                                              {0xAB, 0xEA, 0x00, 0x10, 0x5A, 0x6C, 0xA4, 0x37}};

// The current receipt printer name: the device the utility receipt found.
extern std::string gstrCurrentPrinterName;

class frmMain : public forms::Form, public forms::FormDispatchable<frmMain> {
public:
    frmMain() : forms::Form("frmMain") {}

    // The automation interface: ConfigureStatusBar; other names go to the
    // form.
    static const com::MemberTable& Members();

    forms::ImageList ImageList1{this, "ImageList1"};
    forms::Toolbar tbarApplication{this, "tbarApplication"};
    forms::StatusBar sbarApplication{this, "sbarApplication"};

    forms::Menu mnustore{this, "mnustore"};
    forms::ControlArray<forms::Menu> mnustorechild{this, "mnustorechild", {1, 2, 3, 4, 5, 6, 7}};
    forms::Menu mnuoptions{this, "mnuoptions"};
    forms::ControlArray<forms::Menu> mnuoptionschild{this, "mnuoptionschild", {1, 2, 3, 4, 5}};
    forms::Menu mnuProgram{this, "mnuProgram"};
    forms::ControlArray<forms::Menu> mnuProgramChild{this, "mnuProgramChild", {0, 1, 2, 3, 4, 5}};
    forms::ControlArray<forms::Menu> mnuICVerify{this, "mnuICVerify", {0, 1, 2}};
    forms::ControlArray<forms::Menu> mnuCorvane{this, "mnuCorvane", {0, 1, 2, 3}};
    forms::ControlArray<forms::Menu> mnuDrovan{this, "mnuDrovan", {0}};
    forms::ControlArray<forms::Menu> mnuPellam{this, "mnuPellam", {0}};
    forms::ControlArray<forms::Menu> mnuMPSB{this, "mnuMPSB", {0}};
    forms::Menu mnuJournal{this, "mnuJournal"};
    forms::ControlArray<forms::Menu> mnuJournalChild{this, "mnuJournalChild", {1}};
    forms::Menu mnuHelp{this, "mnuHelp"};
    forms::ControlArray<forms::Menu> mnuHelpChild{this, "mnuHelpChild", {0, 1, 2}};

    // The settlement printers handed to the settlement program, and the
    // utility run's identifier and receipt flag (the back-office actions).
    std::string Printer1Name;
    std::int32_t Printer1Type = 0;
    bool Printer1Enabled = false;
    std::string Printer2Name;
    std::int32_t Printer2Type = 0;
    bool Printer2Enabled = false;
    std::int32_t UtilityUniqueID = 0;
    bool UtilityReceiptPrinted = false;
    // The POS interface object of the last utility run, and the OPOS
    // printer control of the utility receipt (made on first use).
    vb::ObjectRef m_objKestrel;
    vb::ObjectRef OPOSPOSPrinter1;

    // Fills the settlement printer fields from the Register row of the
    // host's register number ("Number" of the host key, 1 when blank); no
    // row gives empty names, type 0 and both disabled. Raises query
    // failures and 13 for a register number that is no number.
    void RefreshSettlementPrinters();
    // Makes the POS interface object into m_objKestrel; False (after the
    // error box) when it cannot be made.
    bool CreatePOSInterface();
    // One foreground utility run of the engine (menu choice), then its
    // receipt; False (after the error box) when a step failed, the printer
    // then left as it was.
    bool RunUtilityTransactions();
    // Prints `strText` once per utility run on the register's OPOS printer
    // (nothing for another printer kind); a claim that fails shows "Error
    // Initialising Printer" and closes the printer again.
    void PrintUtilityReceipt(std::string strText, bool flagInvokeByVeRovuda);
    // Opens and claims the receipt printer (1 s), then sets it up; True
    // when the claim answered 0.
    bool OpenUtilityPrinter();
    // Disables, releases and closes the receipt printer.
    void CloseUtilityPrinter();
    // "" for a blank text, else CR LF in front of every CR LF piece.
    std::string SplitUtilityRct(const std::string& strText);

    // Rebuilds the status bar, the toolbar and the menus' visibility.
    void ConfigureStatusBar();

    // The menu handlers, by item index, and the toolbar's, by button key.
    void mnustorechild_Click(int Index);
    void mnuoptionschild_Click(int Index);
    void mnuProgramChild_Click(int Index);
    void mnuICVerify_Click(int Index);
    void mnuCorvane_Click(int Index);
    void mnuDrovan_Click(int Index);
    void mnuPellam_Click(int Index);
    void mnuMPSB_Click(int Index);
    void mnuJournalChild_Click(int Index);
    void mnuHelpChild_Click(int Index);
    void tbarApplication_ButtonClick(const std::string& key);

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& Cancel) override;

private:
    // Shows or hides "&Program" and its provider items; always true.
    bool ConfigureProgramMenu();
    // Shows the add-in's window `name` modally, the console as its owner
    // when `owned`.
    void ShowWindow(const char* name, bool owned);
    // The back-office settlement of Database > Settlement.
    void RunBackOfficeSettlement();
    // The utility printer control, made on first use.
    const vb::ObjectRef& UtilityPrinter();
};

// Enables the "Settlement" menu item and toolbar button of the console's
// main window on a classic host with ProgramActivate 1, and hides the
// separator before the item otherwise (the item disabled); visibility stays
// with ConfigureStatusBar.
void EnableSettlementButton();

} // namespace vx::eft
