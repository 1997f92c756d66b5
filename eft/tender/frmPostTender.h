// frmPostTender.h - the posting screen: the change the customer gets, the
// host's validation and posting of the sale, the card approval codes
// written into the host's stored tender lines, the add-in's own sales
// receipt on the register's receipt printers, and the reset of the host
// transaction for the next sale.
//
// Exports: frmPostTender (registered as kPostingForm, frmTender.h).
//
// Model. The tender screen creates the screen by its name ("EFT.frmPostTender")
// once every card tender of the sale is approved and shows it modally. Its
// creation disables cmdClose, which loads it: the load shows the change
// lines, makes the host post the sale (ClearLastError, AutoBalance,
// PreTenderValidate, PostTenderValidate, Post, in that order, results not
// examined) and writes the approval codes of gcolTenderEntries through the
// prepared commands (by stored row on hosts above 1.1, by tender on the
// others). While cmdClose is disabled no control can take the focus, so
// the screen's own first focus runs the receipt step over the register's
// two receipt printers; the step ends by enabling cmdClose. Close empties
// and re-initialises the host transaction, releases gobjSession,
// gobjTender, gobjTenderEntry and gcolTenderEntries and unloads the screen.
// Host objects are reached late-bound by member name through gobjSession.
//
// The receipt is composed from the live session (BuildReceipt: item table,
// body, information record; see SalesReceipt.h for the column rules) and
// printed on OPOSPOSPrinter1 (PrintSalesReceipt: the page, then the logo,
// the page, a Code 128 bar code of the transaction number, the footer
// block, the Australian receipt text for the Australian provider, the cut).
//
// Errors. A load error shows its description in a plain OK box (not
// translated, not logged) and ends the load; the screen is still shown and
// the receipt step and Close work as usual. LoadNewEntry, Close, the
// printer procedures, BuildReceipt and PrintSalesReceipt report through
// msgError with an empty procedure name and statement 0 and end. A failure
// of the print step itself shows nothing. Everything runs on the host's GUI
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

class frmPostTender : public forms::Form, public forms::FormDispatchable<frmPostTender> {
public:
    frmPostTender();

    // The automation face: the form's own members and controls (the class
    // adds none of its own).
    static const com::MemberTable& Members();

    forms::Label Label1{this, "Label1"};
    forms::Label lblStatus{this, "lblStatus"};
    forms::Label Label2{this, "Label2"};
    forms::ControlArray<forms::Label> lblChangeType{this, "lblChangeType", {0}};
    forms::ControlArray<forms::Label> lblAmount{this, "lblAmount", {0}};
    forms::CommandButton cmdClose{this, "cmdClose"};
    opos::OPOSPOSPrinter OPOSPOSPrinter1;

    // Form-level state: the loop index (tender position while loading,
    // label element while closing), the number of refund change lines (0
    // when the sale display is used), and the receipt's item table (one row
    // per host entry: lookup code, description, extended price as currency
    // text) with the index of its last row (-1 while it is empty).
    std::int32_t mlngIndex = 0;
    std::int32_t mlngChangeLines = 0;
    std::vector<std::array<std::string, 3>> mastrReceiptItems;
    std::int32_t mlngReceiptItemCount = -1;
    // The host session the screen was loaded for. The host runs the
    // print-receipt hook inside Post, and that hook releases gobjSession;
    // the screen's receipt and Close go on with the session it was shown
    // for. Session() is gobjSession while it is set, else this one.
    vb::ObjectRef mobjSession;
    vb::ObjectRef Session() const;

    // Shows change line `index` (0 the design-time line; 1 and up are made,
    // each 100 twips below the one before, with cmdClose moved below it and
    // the form grown by a line height plus 100): `description` and
    // `amount` in the currency format. The caller passes 0, 1, 2... in
    // order. An error is reported and ends it.
    void LoadNewEntry(std::int32_t index, const std::string& description, vb::Currency amount);

    // Gathers the sale from the live host session into the item table,
    // gstrReceiptBody and gTransactionInfo (calling the transaction's Post
    // once more before the information record), then prints through
    // PrintSalesReceipt. A sale without entries composes an empty item
    // table and body, fills the information record and calls no Post. Any
    // error (a text wider than its field included) is reported, ends it and
    // prints nothing.
    void BuildReceipt();
    // Composes the page and prints it on OPOSPOSPrinter1 under
    // gstrOPOSDeviceName; "Printer Is Already Open." when the claim fails.
    // Returns an empty text; an error is reported and ends it (what was
    // printed stays printed, the paper is not cut).
    std::string PrintSalesReceipt();

protected:
    void Design() override;
    void Form_Initialize() override;
    void Form_Load() override;
    void Form_GotFocus() override;

private:
    void cmdClose_Click();
    // The sales receipt's pages on the opened printer (PrintSalesReceipt).
    void PrintSalesReceiptPages();

    // The load's parts: the change display, and the approval codes.
    void ShowChange(const vb::ObjectRef& sale);
    void WriteApprovalCodes(const vb::ObjectRef& sale);
    // The receipt step over the register's two printers; enables cmdClose.
    void PrintStep();
    // Opens gstrOPOSDeviceName, claims it (1000 ms), then whatever the claim
    // gave sets map mode 4, enables it, letter quality on and 45 characters
    // a line. True exactly when the claim answered 0; False after an error.
    bool OpenReceiptPrinter();
    // Disables, releases and closes OPOSPOSPrinter1.
    void CloseReceiptPrinter();
    // The page of the receipt (store header, banner, information block,
    // column heading, item lines, rule, body) and, into gstrReceiptFooter,
    // the footer block. Raises 5 for a text wider than its field.
    std::string ComposePage();
    // The card slip printed before the logo when gPaymentMode.TenderType is 4.
    std::string ComposeCardSlip(const std::string& header, const std::string& information);
};

} // namespace vx::eft
