// clsReceipt.h - the receipt renderer (public class "EFT.clsReceipt"): one
// stored sale of the host database drawn as tables on the journal viewer's
// report control and, at the same time, laid out as plain texts for the OPOS
// receipt printer, one text set per printed ticket.
//
// Exports: clsReceipt, the renderer's prepared commands (gcmdReceipt...),
// ResetReceiptCommands.
//
// Model. A rendering (PrintReceipt) starts the report document, writes one
// ticket per card tender row of the sale (a card slip, each closed by a new
// page), then the receipt ticket: store address, header, the sale's item and
// tender sections, bar code and footer, and ends the document. Every ticket
// is one element of clsOPOS's ticket array garrOPOSReceipt (strText printed
// first, strBarCode, strFooter after the bar code); the array always ends
// with one spare element, so the ticket being built is the element before
// the last. Each section returns False to end the rendering at once, leaving
// the report document open, as the original did.
//
// The report control is reached only by dispatch identifier: StartDocument
// 65, NewPage 68, EndDocument 66, Zoom 33, the margins 49 to 52, FontName 2,
// FontSize 3, FontBold 4, page setting 76, table settings 108 (before a table
// starts) and 132 (after), StartTable 159, AddTable 134 (format, header and
// body by reference), TableCell 161 and EndTable 160; a table is laid out in
// the font current at its end. Table syntax: columns "^" centred, "<" left,
// ">" right, an optional "~" and the width in twips, joined by "|"; body rows
// end with ";" and cells are joined by "|". OPOS lines end with CR LF.
//
// The control's page-start and page-end events re-enter the renderer through
// EventNewPage and EventEndPage (the journal viewer forwards them); with
// flagDuplicate they add the "DUPLICATE RECEIPT" banner to the ticket texts
// and, with flagWindows, to the page.
//
// Everything runs on the back office's GUI thread. Procedures that catch
// run-time errors report them through msgError with an empty procedure name
// and statement 0, as the add-in's receipt code always did.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/clsOPOS.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

// The renderer's commands, prepared by PrepareReceiptCommandsPOS2009 or
// PrepareReceiptCommands for the schema in use and kept until the add-in
// unloads (Nothing before). Every parameter is an input integer of 4 bytes
// named "TransactionNumber" (the VUR 2009 item count: "TransactionID"); the
// classic tender lines take the transaction number twice.
extern vb::Ref<ado::Command> gcmdReceiptEnableCLR;            // no parameters
extern vb::Ref<ado::Command> gcmdReceiptHeader;
extern vb::Ref<ado::Command> gcmdReceiptItems;
extern vb::Ref<ado::Command> gcmdReceiptItemCount;            // classic
extern vb::Ref<ado::Command> gcmdReceiptItemCountPOS2009;     // VUR 2009
extern vb::Ref<ado::Command> gcmdReceiptTaxes;
extern vb::Ref<ado::Command> gcmdReceiptTenders;
extern vb::Ref<ado::Command> gcmdReceiptCardTenders;

// Releases the renderer's commands (tests; the add-in itself never does).
void ResetReceiptCommands();

class clsReceipt : public com::Dispatchable<clsReceipt> {
public:
    // Class_Initialize: empty ticket texts and a 3300-twip receipt. When the
    // back-office start-up found the add-in's tables (gflagTablesChecked) it
    // copies the footer and card lines from gConfiguration and builds the
    // store address block from gStore; the footer block is built from the
    // lines as they are then (five empty rows without the tables). Raises
    // 91 when gobjOPOS does not exist and a block must be built.
    clsReceipt();

    static const com::MemberTable& Members();

    // Public variables. flagOPOS is never read; flagWindows draws the
    // sections' tables on the report control (the bar code tables are always
    // drawn); flagDuplicate makes the page events write the banner.
    bool flagOPOS = false;
    bool flagWindows = false;
    bool flagDuplicate = false;

    // The header's values of the last rendering; Store is always empty.
    const std::string& Store() const { return mstrStore; }
    const std::string& Register() const { return mstrRegister; }
    std::int32_t BatchNumber() const { return mlngBatchNumber; }
    std::int32_t TransactionNumber() const { return mlngTransactionNumber; }
    const std::string& Cashier() const { return mstrCashier; }
    const std::string& TransactionDate() const { return mstrTransactionDate; }
    const std::string& TransactionTime() const { return mstrTransactionTime; }
    const std::string& Customer() const { return mstrCustomer; }

    // The OPOS texts of the ticket being built: its top text (stored into
    // the ticket by the ticket's last section) and its bottom text.
    const std::string& TopText() const { return mstrTopText; }
    const std::string& BottomText() const { return mstrBottomText; }

    // Renders the transaction `lngTransactionNumber` (converted to Long; in
    // the VUR 2009 schema the transaction's ID). A section that fails ends
    // the rendering with the document left open; an argument that is no
    // number is reported and draws nothing.
    void PrintReceipt(vb::Variant& lngTransactionNumber);

    // The report control's page start and page end: with flagDuplicate the
    // banner at the top or at the bottom of the page.
    void EventNewPage();
    void EventEndPage();

    // Builds the store address block from gStore. Raises 91 without gobjOPOS.
    void GetStoreAddress();

    // The receipt header: the "Sales Receipt" title and the transaction's
    // number, account, date, time, cashier and register, and the header
    // properties. True when written or when the database does not hold the
    // transaction (then nothing is written); False after a reported error,
    // and in the VUR 2009 schema for transaction 0 (without a message).
    bool PrintTransactionHeaderPOS2009();
    bool PrintTransactionHeader();

    // The item lines and the totals block (sub total, the tax lines, total)
    // of mlngTransactionNumber, each line as a table row (drawn with
    // flagWindows) and as a 16/24/16 OPOS line appended to the top text.
    // False for transaction 0 (nothing printed) and after a reported error.
    bool PrintTransactionDetails();

    // One line per tax of `lngTransactionNumber` appended to the totals
    // table and the top text; adds each tax to `dblTaxTotal`, which is not
    // reset first. False after a reported error (the taxes added so far stay
    // in the total).
    bool GetTaxDetails(vb::Variant& lngTransactionNumber, vb::Variant& dblTaxTotal);

    // The tender lines: one block per tender row of a non-zero amount (card
    // and approval lines for card tenders, balance lines for classic account
    // tenders), then the change line; the finished top text goes into the
    // ticket being built. Card numbers print masked to their last four
    // characters. False after a reported error.
    bool PrintTenderDetailsPOS2009();
    bool PrintTenderDetails();

    // Opens the journal viewer without making it modal. With a transaction
    // number (not Missing): the viewer's TransactionNumber, RefreshReport,
    // the show, then its ShowBatches. A run-time error is reported.
    void ShowJournal(const vb::Variant& lngTransactionNumber);

    // Keeps the report control to draw on; raises 13 for an object that is
    // not a report control.
    void SetPrinter(const vb::ObjectRef& objPrinter);

    // Copy the five footer lines and the two card lines of gConfiguration.
    void GetConfigurationDetailsPOS2009();
    void GetConfigurationDetails();

    // Prepare the renderer's commands on gobjDatabase's connection with the
    // texts of gobjSQL. True when all were made; on a run-time error reports
    // it and answers False, the commands made so far replaced and the later
    // ones kept as they were.
    bool PrepareReceiptCommandsPOS2009();
    bool PrepareReceiptCommands();

private:
    // Drawing steps; they catch nothing.
    void SetupPage();
    void StartDocument();
    void NextPage();
    void EndDocument();
    void PrintStoreAddress();
    void PrintBlankLine();
    void BuildFooter();

    // Closing a ticket: bar code, footer, bottom text, then the end of the
    // document (blnEnd) or a new page.
    bool PrintFooterPOS2009(bool blnEnd);
    bool PrintFooter(bool blnEnd);
    void CloseTicket(bool blnEnd);

    // Card slips, banner and bar codes.
    bool PrintCreditCardSlipPOS2009();
    bool PrintCreditCardSlip();
    bool PrintCardSlips(bool blnPOS2009);
    void ReadReceiptNumber();
    void PrintDuplicateBanner(bool& blnAtTop);
    void PrintReceiptNumberBarcode();
    void PrintTransactionNumberBarcode();
    void PrintBarcode(const std::string& strText, float sngSize);

    bool PrintHeader(bool blnPOS2009);
    bool PrintTenders(bool blnPOS2009);
    // The three-column format: "<~", w x 0.25, `strMiddle`, w x 0.4, "|>~",
    // w x 0.25, w the receipt width.
    std::string ThreeColumnFormat(const char* strMiddle) const;
    bool PrepareCommands(bool blnPOS2009);

    // The report control's operations.
    void Call(std::int32_t dispid);
    void Put(std::int32_t dispid, vb::Variant value);
    void TableSetting(std::int32_t dispid, std::int32_t lngValue);
    void FontName(const std::string& strName);
    void FontSize(float sngSize);
    void FontBold(bool blnBold);
    void AddTable();
    void CellSetting(std::int32_t lngSetting);
    // Lays out the table of mstrTableFormat, mstrTableHeader and
    // mstrTableBody with no space around it, in `blnBold` text of `sngSize`
    // points and the default cell style.
    void PrintPlainTable(bool blnBold, float sngSize);

    // The one-column formats: "^" or "<", the receipt width, ";".
    std::string CentredFormat() const;
    std::string LeftFormat() const;
    // The element of garrOPOSReceipt being built; raises 9 when there is none.
    udtOPOSReceipt& Current();

    vb::ObjectRef mobjPrinter;

    std::string mstrStore;
    std::string mstrRegister;
    std::int32_t mlngBatchNumber = 0;
    std::string mstrCashier;
    std::string mstrTransactionDate;
    std::string mstrTransactionTime;
    std::string mstrCustomer;

    std::string mstrFooterLine[5];
    std::string mstrCreditCardLine1;
    std::string mstrCreditCardLine2;

    std::string mstrTableFormat;
    std::string mstrTableHeader;
    std::string mstrTableBody;
    std::string mstrSectionText;
    std::string mstrTopText;
    std::string mstrBottomText;
    std::int32_t mlngTransactionNumber = 0;

    std::string mstrAddressFormat;
    std::string mstrAddressBody;
    std::string mstrAddressText;
    std::string mstrFooterFormat;
    std::string mstrFooterBody;
    std::string mstrFooterText;

    std::string mstrReceiptNumber;
    double mdblSubTotal = 0;
    double mdblReceiptWidth = 3300;
};

} // namespace vx::eft
