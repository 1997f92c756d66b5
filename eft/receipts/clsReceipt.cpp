// clsReceipt.cpp - the receipt renderer: page set-up, tickets, store address,
// header, card slips, duplicate banner, bar codes, footer and the renderer's
// prepared commands (see clsReceipt.h).
#include "eft/receipts/clsReceipt.h"

#include <array>
#include <vector>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionSettings.h"
#include "eft/receipts/frmJournalViewer.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/NothingCheck.h"
#include "platform/ado/AdoClasses.h"
#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// These commands are shared by all clsReceipt objects. PrepareCommands fills them and Run executes
// them. All but the two item counts serve both schemas and hold the text of the schema prepared
// last, so the flag given to PrepareCommands has to agree with the gflagPOS2009 that PrintReceipt
// goes by.
vb::Ref<ado::Command> gcmdReceiptEnableCLR;
vb::Ref<ado::Command> gcmdReceiptHeader;
vb::Ref<ado::Command> gcmdReceiptItems;
// The item count is the one query with a variable for each schema: PrepareCommands fills either
// this one or gcmdReceiptItemCountPOS2009, and PrintTransactionDetails picks between them by
// gflagPOS2009.
vb::Ref<ado::Command> gcmdReceiptItemCount;
vb::Ref<ado::Command> gcmdReceiptItemCountPOS2009;
vb::Ref<ado::Command> gcmdReceiptTaxes;
vb::Ref<ado::Command> gcmdReceiptTenders;
vb::Ref<ado::Command> gcmdReceiptCardTenders;

// Releases the commands by walking a list of their addresses. A command added above belongs in
// this list too, or it would keep its object, and the connection set on it, past a reset.
void ResetReceiptCommands() {
    for (vb::Ref<ado::Command>* command :
         {&gcmdReceiptEnableCLR, &gcmdReceiptHeader, &gcmdReceiptItems, &gcmdReceiptItemCount,
          &gcmdReceiptItemCountPOS2009, &gcmdReceiptTaxes, &gcmdReceiptTenders, &gcmdReceiptCardTenders}) {
        command->Reset();
    }
}

VX_EFT_STATE(ResetReceiptCommands);

namespace {

using vb::Variant;

constexpr const char* kLineEnd = "\r\n";
// Carries no line end of its own; PrintDuplicateBanner appends it as it stands to the top or
// bottom text.
constexpr const char* kDuplicate = "DUPLICATE RECEIPT";
constexpr const char* kSignatureLine = "X_____________________________";
constexpr const char* kBarcodeFont = "3 of 9 Barcode";

// Report control operations.
constexpr std::int32_t kFontName = 2;
// These numbers are dispatch ids handed straight to the report control through Call and Put. No
// name is looked up, so a changed number would silently address a different member.
constexpr std::int32_t kFontSize = 3;
constexpr std::int32_t kFontBold = 4;
constexpr std::int32_t kZoom = 33;
constexpr std::int32_t kStartDoc = 65;
constexpr std::int32_t kEndDoc = 66;
constexpr std::int32_t kNewPage = 68;
constexpr std::int32_t kPageSetting = 76;
constexpr std::int32_t kTableBefore = 108;
constexpr std::int32_t kTableAfter = 132;
constexpr std::int32_t kAddTable = 134;
constexpr std::int32_t kStartTable = 159;
constexpr std::int32_t kEndTable = 160;
constexpr std::int32_t kTableCell = 161;
// This and kCellBarcode are values, not operations: CellSetting passes one of them as the first
// argument of kTableCell.
constexpr std::int32_t kCellDefault = 25;
constexpr std::int32_t kCellBarcode = 22;
// The margins in the order the page set-up writes them.
constexpr std::array<std::int32_t, 4> kMargins = {50, 49, 52, 51};

// Raises VB's error 91, object variable not set, when there is no gobjOPOS. The constructor builds
// the footer through this call, so gobjOPOS has to exist before a clsReceipt is created.
clsOPOS& Opos() {
    if (!gobjOPOS) vb::Raise(91);
    return *gobjOPOS;
}

// A field's value as VB's "&" joins it: Null as "".
std::string Text(const Variant& value) { return vb::IsNull(value) ? std::string() : vb::CStr(value); }

Variant FieldOf(const vb::Ref<ado::Recordset>& rs, const char* name) { return rs->Field(Variant(name)); }

// Joins `count` copies of the text; a count of zero or less gives an empty string.
std::string Repeat(const char* text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Runs `command` with `values` as its parameters and no other options.
vb::Ref<ado::Recordset> Run(const vb::Ref<ado::Command>& command, std::vector<Variant> values) {
    ado::Command& cmd = Use(command);
    // A command without parameters, such as gcmdReceiptEnableCLR, is run with a missing argument
    // rather than an empty array.
    if (values.empty()) return cmd.Execute(nullptr, Variant::Missing(), ado::adOptionUnspecified);
    // The values go in by position, so their order and number have to match the parameter list
    // that ReceiptCommands gives for the command.
    return cmd.Execute(nullptr, Variant(vb::VbArray::Of(std::move(values))), ado::adOptionUnspecified);
}

// Takes the caller's reference and leaves it null, whether or not the close worked. Errors stay
// inside because the callers also use this in their catch blocks, where a second exception would
// escape a method that is meant to return false.
void CloseRecordset(vb::Ref<ado::Recordset>& rs) {
    try {
        if (rs && rs->State() == ado::adStateOpen) rs->Close();
    } catch (const vb::VbError&) {
        // Closing a recordset that already failed has nothing left to report.
    }
    rs = nullptr;
}

// The card number as a slip prints it: twelve "X" and the last four
// characters, "X" filling a shorter number up to 16; nothing for none.
std::string MaskedCardNumber(const std::string& number) {
    // Without this test an empty number would come out as sixteen "X", as if a card had been used.
    if (number.empty()) return {};
    const std::string tail = number.size() > 4 ? number.substr(number.size() - 4) : number;
    // Sixteen "X" go in front and the last 16 characters are kept, so the result has the same
    // length for any number. "987654321" has the tail "4321", makes 20 characters and gives twelve
    // "X" and "4321"; "12" makes 18 and gives fourteen "X" and "12".
    const std::string mask = std::string(16, 'X') + tail;
    return mask.substr(mask.size() - 16);
}

// The commands of the renderer in order of creation, with their variables,
// texts and parameter names.
struct ReceiptCommand {
    // Points at the global variable rather than holding a command, so PrepareCommands can replace
    // what the variable refers to.
    vb::Ref<ado::Command>* variable;
    // The clsSQL method that returns the text; it is called on gobjSQL only while the command is
    // being prepared.
    std::string (clsSQL::*text)() const;
    // One integer input parameter is created for each name, in this order. The same name may stand
    // twice.
    std::vector<const char*> parameters;
};

// Gives the work list for PrepareCommands. Both lists fill the same variables apart from the item
// count, and the printing code relies on the queries of both schemas returning the columns it
// reads by name.
std::vector<ReceiptCommand> ReceiptCommands(bool blnPOS2009) {
    if (blnPOS2009) {
        return {
            {&gcmdReceiptEnableCLR, &clsSQL::EnableCLRInSQLServer, {}},
            {&gcmdReceiptHeader, &clsSQL::GetTransactionHeaderPOS2009, {"TransactionNumber"}},
            {&gcmdReceiptItems, &clsSQL::GetTransactionDetailsPOS2009, {"TransactionNumber"}},
            {&gcmdReceiptItemCountPOS2009, &clsSQL::ChkTransactionDetailsPOS2009, {"TransactionID"}},
            {&gcmdReceiptTaxes, &clsSQL::GetEntryTaxDetailsPOS2009, {"TransactionNumber"}},
            {&gcmdReceiptTenders, &clsSQL::GetTenderDetailsPOS2009, {"TransactionNumber"}},
            {&gcmdReceiptCardTenders, &clsSQL::GetCreditTenderDetailsPOS2009, {"TransactionNumber"}},
        };
    }
    // The tender query of this schema takes the transaction number twice, so PrintTenders passes
    // two values here and one for the other schema.
    return {
        {&gcmdReceiptEnableCLR, &clsSQL::EnableCLRInSQLServer, {}},
        {&gcmdReceiptHeader, &clsSQL::GetTransactionHeader, {"TransactionNumber"}},
        {&gcmdReceiptItems, &clsSQL::GetTransactionDetails, {"TransactionNumber"}},
        {&gcmdReceiptItemCount, &clsSQL::ChkTransactionDetails, {"TransactionNumber"}},
        {&gcmdReceiptTaxes, &clsSQL::GetEntryTaxDetails, {"TransactionNumber"}},
        {&gcmdReceiptTenders, &clsSQL::GetTenderDetails, {"TransactionNumber", "TransactionNumber"}},
        {&gcmdReceiptCardTenders, &clsSQL::GetCreditTenderDetails, {"TransactionNumber"}},
    };
}

} // namespace

// --- Creation and configuration ------------------------------------------------

clsReceipt::clsReceipt() {
    mstrTopText.clear();
    mstrBottomText.clear();
    // The width from which the table formats are worked out. It has to be set before
    // GetStoreAddress and BuildFooter, which store finished format strings made from it.
    mdblReceiptWidth = 3300;
    // The settings and the address are read only after the table check has passed. Otherwise the
    // address strings stay empty and a ticket starts with an empty address table.
    if (gflagTablesChecked) {
        if (gflagPOS2009) {
            GetConfigurationDetailsPOS2009();
        } else {
            GetConfigurationDetails();
        }
        GetStoreAddress();
    }
    // Built whatever the table check said: without the settings the footer
    // is five empty rows, each still a line on the page and in the text.
    BuildFooter();
}

void clsReceipt::GetConfigurationDetailsPOS2009() {
    // The two schemas keep their footer and card lines in the same row.
    GetConfigurationDetails();
}

// Copies the lines out of gConfiguration. The footer lines reach a ticket only through the strings
// BuildFooter makes of them, so BuildFooter has to run after this; the two card lines are read
// directly when a slip is printed.
void clsReceipt::GetConfigurationDetails() {
    try {
        mstrFooterLine[0] = gConfiguration.FooterLine1;
        mstrFooterLine[1] = gConfiguration.FooterLine2;
        mstrFooterLine[2] = gConfiguration.FooterLine3;
        mstrFooterLine[3] = gConfiguration.FooterLine4;
        mstrFooterLine[4] = gConfiguration.FooterLine5;
        mstrCreditCardLine1 = gConfiguration.CreditCardLine1;
        mstrCreditCardLine2 = gConfiguration.CreditCardLine2;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Prepares the footer once in both output forms: a table body for the report control, where ";"
// ends a row, and text for the receipt printer, with the centring prefix and a line end around
// each line. CloseTicket then only copies the finished strings.
void clsReceipt::BuildFooter() {
    const std::string& centre = Opos().Prefix("C");
    mstrFooterFormat = CentredFormat();
    mstrFooterBody.clear();
    mstrFooterText.clear();
    for (const std::string& line : mstrFooterLine) {
        // Empty lines are kept, so the footer has the same number of rows whatever is configured:
        // the lines "Thank you" and "" give "Thank you;;".
        mstrFooterBody += line + ";";
        mstrFooterText += centre + line + kLineEnd;
    }
}

// Builds the address in the same two forms as the footer, table body and printer text, for
// PrintStoreAddress to use on each ticket. It starts both strings afresh, so it can be called
// again after gStore has changed.
void clsReceipt::GetStoreAddress() {
    const std::string& centre = Opos().Prefix("C");
    mstrAddressFormat = CentredFormat();
    mstrAddressText = centre + gStore.StoreName + kLineEnd;
    mstrAddressBody = gStore.StoreName + ";";
    for (const std::string* line : {&gStore.StoreAddress1, &gStore.StoreAddress2}) {
        // An empty address line is left out altogether instead of leaving a blank row, unlike the
        // footer lines.
        if (line->empty()) continue;
        mstrAddressText += centre + *line + kLineEnd;
        mstrAddressBody += *line + ";";
    }
    // City, state and zip share one line, which only the zip ends.
    if (!gStore.StoreCity.empty()) {
        // The three parts build up one row: city "Springfield", state "IL" and zip "62701" give
        // "Springfield, IL 62701;". The centring prefix goes in once, with the city, because it
        // belongs at the start of the printed line.
        mstrAddressText += centre + gStore.StoreCity + ", ";
        mstrAddressBody += gStore.StoreCity + ", ";
    }
    if (!gStore.StoreState.empty()) {
        mstrAddressText += gStore.StoreState + " ";
        mstrAddressBody += gStore.StoreState + " ";
    }
    if (!gStore.StoreZip.empty()) {
        mstrAddressText += gStore.StoreZip + kLineEnd;
        mstrAddressBody += gStore.StoreZip + ";";
    }
    if (!gStore.StorePhone.empty()) {
        mstrAddressText += centre + gStore.StorePhone + kLineEnd;
        mstrAddressBody += gStore.StorePhone + ";";
    }
}

void clsReceipt::SetPrinter(const vb::ObjectRef& objPrinter) {
    // Declared as the report control: another kind of object does not fit.
    if (objPrinter && objPrinter->TypeName() != "VSPrinter") vb::Raise(13);
    // A null object passes the test above and clears the printer. Call and Put go to this object,
    // so it has to be set before PrintReceipt.
    mobjPrinter = objPrinter;
}

// --- The rendering ---------------------------------------------------------------

void clsReceipt::PrintReceipt(vb::Variant& lngTransactionNumber) {
    try {
        // The stored address and footer formats were made with this same width. Another value here
        // would set the header and items to a different width from the address and footer around
        // them.
        mdblReceiptWidth = 3300;
        mlngTransactionNumber = vb::CLng(lngTransactionNumber);
        // mstrTopText gathers the text of the ticket being built, mstrSectionText one section
        // until it is appended there, and the mstrTable strings the table for the report control.
        // They are emptied before StartDocument, because a page start may already put the
        // duplicate banner into mstrTopText.
        mstrTopText.clear();
        mstrSectionText.clear();
        mstrTableBody.clear();
        mstrTableHeader.clear();
        mstrTableFormat.clear();
        SetupPage();
        StartDocument();
        // Drops the tickets of the last rendering and leaves one spare element. PrintStoreAddress
        // adds another for each ticket, and Current() relies on that spare being there.
        garrOPOSReceipt.assign(1, udtOPOSReceipt{});
        if (gflagPOS2009) {
            // The card slips come first, each as a ticket with its own page, and the sale's ticket
            // follows. A step that returns false ends the rendering at that point, so no later
            // section is added to a ticket that lacks an earlier one.
            if (!PrintCreditCardSlipPOS2009()) return;
            PrintStoreAddress();
            if (!PrintTransactionHeaderPOS2009()) return;
            if (!PrintTransactionDetails()) return;
            if (!PrintTenderDetailsPOS2009()) return;
            // True marks the last ticket: the document is ended instead of another page being
            // started.
            PrintFooterPOS2009(true);
        } else {
            if (!PrintCreditCardSlip()) return;
            PrintStoreAddress();
            if (!PrintTransactionHeader()) return;
            if (!PrintTransactionDetails()) return;
            if (!PrintTenderDetails()) return;
            PrintFooter(true);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Gives all four margins the same value and sets the font that the tables start from. Most tables
// set size and weight themselves but not the font name, so "Arial" holds until PrintBarcode
// changes it.
void clsReceipt::SetupPage() {
    for (std::int32_t margin : kMargins) Put(margin, Variant(std::int16_t{150}));
    FontName("Arial");
    FontSize(7);
    Put(kPageSetting, Variant(std::int16_t{1}));
}

void clsReceipt::StartDocument() { Call(kStartDoc); }

void clsReceipt::NextPage() { Call(kNewPage); }

// The zoom is set after the document has ended, and as a double, so the finished report is shown
// at 100.
void clsReceipt::EndDocument() {
    Call(kEndDoc);
    Put(kZoom, Variant(100.0));
}

// Opens a ticket. Besides the address it adds an element to garrOPOSReceipt, which moves Current()
// on to the new ticket, so it has to run exactly once per ticket and before anything that calls
// Current().
void clsReceipt::PrintStoreAddress() {
    if (flagWindows) {
        mstrTableFormat = mstrAddressFormat;
        mstrTableHeader.clear();
        mstrTableBody = mstrAddressBody;
        // The tables follow one pattern: settings, kStartTable, AddTable with the three mstrTable
        // strings, cell setting, kEndTable. The cell setting needs the added table, so it stands
        // between AddTable and the end.
        TableSetting(kTableBefore, 0);
        Call(kStartTable);
        FontSize(7);
        FontBold(false);
        TableSetting(kTableAfter, 0);
        AddTable();
        CellSetting(kCellDefault);
        Call(kEndTable);
        PrintBlankLine();
    }
    // A new ticket: the spare element becomes the one being built.
    garrOPOSReceipt.emplace_back();
    // The text is gathered whether or not flagWindows is set; the flag only governs the tables
    // drawn on the report control.
    mstrTopText += mstrAddressText;
}

// Draws a table with one empty row and adds a line end to the text. It overwrites the three
// mstrTable strings, so a caller must have drawn its own table first. The line end goes straight
// into mstrTopText and so lands ahead of anything the caller still holds in mstrSectionText.
void clsReceipt::PrintBlankLine() {
    if (flagWindows) {
        mstrTableFormat = CentredFormat();
        mstrTableHeader.clear();
        mstrTableBody = ";";
        PrintPlainTable(true, 7);
    }
    mstrTopText += kLineEnd;
}

// Closes a ticket with the receipt number as its bar code, where PrintFooter uses the transaction
// number. mstrReceiptNumber must already belong to this transaction: ReadReceiptNumber sees to
// that for the slips and PrintHeader for the sale.
bool clsReceipt::PrintFooterPOS2009(bool blnEnd) {
    try {
        PrintReceiptNumberBarcode();
        CloseTicket(blnEnd);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool clsReceipt::PrintFooter(bool blnEnd) {
    try {
        PrintTransactionNumberBarcode();
        CloseTicket(blnEnd);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

// Adds the footer and finishes the ticket. The bar code has been drawn by then, so on the page it
// stands above the footer.
void clsReceipt::CloseTicket(bool blnEnd) {
    if (flagWindows) {
        mstrTableFormat = mstrFooterFormat;
        mstrTableHeader.clear();
        mstrTableBody = mstrFooterBody;
        PrintPlainTable(false, 7);
    }
    // Bottom text and strFooter are set before the page or the document ends. The end-of-page
    // event may then append the duplicate banner to mstrBottomText and store the result again, and
    // that banner would be lost if the footer were assigned afterwards.
    mstrBottomText = mstrFooterText;
    Current().strFooter = mstrBottomText;
    if (blnEnd) {
        EndDocument();
    } else {
        // The next ticket's top text starts empty, so it holds that ticket
        // alone, beginning with the banner of its own page start.
        mstrTopText.clear();
        NextPage();
    }
}

// Reached through the dispatch table when a page begins. The banner is added only for a duplicate,
// and goes to the text of the ticket now starting.
void clsReceipt::EventNewPage() {
    if (!flagDuplicate) return;
    bool atTop = true;
    PrintDuplicateBanner(atTop);
}

// The counterpart for the end of a page: the banner goes to the footer of the ticket just closed,
// which Current() still names because the next PrintStoreAddress has not run yet.
void clsReceipt::EventEndPage() {
    if (!flagDuplicate) return;
    bool atTop = false;
    PrintDuplicateBanner(atTop);
}

// --- Header ------------------------------------------------------------------------

bool clsReceipt::PrintTransactionHeaderPOS2009() {
    // Transaction number 0 stands for no transaction. Returning false makes PrintReceipt stop
    // before the items.
    if (mlngTransactionNumber == 0) return false;
    return PrintHeader(true);
}

bool clsReceipt::PrintTransactionHeader() { return PrintHeader(false); }

// Reads the header row, keeps its values in the members that the property getters hand out, and
// prints the title and the detail table. The schemas differ in the number shown, the labels in the
// table and the receipt number, which is read for POS2009 alone.
bool clsReceipt::PrintHeader(bool blnPOS2009) {
    vb::Ref<ado::Recordset> rs;
    try {
        Run(gcmdReceiptEnableCLR, {});
        rs = Run(gcmdReceiptHeader, {Variant(mlngTransactionNumber)});
        // No header row is not treated as an error: the method returns true, and the rendering
        // goes on with the items under the address alone.
        if (rs->EOF()) {
            CloseRecordset(rs);
            return true;
        }
        if (blnPOS2009) mstrReceiptNumber = vb::CStr(FieldOf(rs, "ReceiptNumber"));
        // From here on the number in the row counts: the item, tax and tender queries use it, and
        // so does the bar code of the classic footer.
        mlngTransactionNumber = vb::CLng(FieldOf(rs, "TransactionNumber"));
        mlngBatchNumber = vb::CLng(FieldOf(rs, "BatchNumber"));
        const Variant time = FieldOf(rs, "Time");
        // "Short Date" follows the regional settings of the machine, while the time format below
        // is fixed.
        mstrTransactionDate = vb::Format(time, "Short Date");
        mstrTransactionTime = vb::Format(time, "HH:MM:SS AM/PM");
        mstrRegister = vb::CStr(FieldOf(rs, "Register"));
        mstrCustomer = vb::CStr(FieldOf(rs, "Customer"));
        mstrCashier = vb::CStr(FieldOf(rs, "Name"));
        // The cashier and the account number go through Text, so a Null prints as nothing; an
        // empty account also leaves out its row further down.
        const std::string cashier = Text(FieldOf(rs, "Cashier"));
        const std::string account = Text(FieldOf(rs, "AccountNumber"));
        // The number the customer sees: the receipt number under POS2009, otherwise the
        // transaction number.
        const std::string number = blnPOS2009 ? mstrReceiptNumber : vb::CStr(Variant(mlngTransactionNumber));

        clsOPOS& opos = Opos();
        const std::string& centre = opos.Prefix("C");

        mstrTableHeader.clear();
        mstrTableFormat = CentredFormat();
        mstrTableBody = "Sales Receipt";
        if (flagWindows) {
            TableSetting(kTableBefore, 6);
            Call(kStartTable);
            TableSetting(kTableAfter, 4);
            FontBold(true);
            FontSize(12);
            AddTable();
            CellSetting(kCellDefault);
            Call(kEndTable);
        }
        // The title goes into mstrSectionText and is appended to the ticket only with the rest of
        // the header, after the blank line below has already gone into mstrTopText.
        mstrSectionText = centre + opos.TitlePrefix() + "Sales Receipt" + kLineEnd + kLineEnd;
        PrintBlankLine();

        // Two equal columns: a width of 3300 gives "<~1650|<~1650". In the body "|" separates the
        // cells of a row and ";" ends the row.
        const std::string half = vb::CStr(Variant(mdblReceiptWidth / 2));
        mstrTableHeader.clear();
        mstrTableFormat = "<~" + half + "|<~" + half;
        const std::string date = "Date:   " + mstrTransactionDate;
        const std::string timeText = "Time   " + mstrTransactionTime;
        if (blnPOS2009) {
            mstrTableBody = "Sales: | " + number + ";";
        } else {
            mstrTableBody = "Transaction Number #: | " + number + ";";
        }
        if (!account.empty()) mstrTableBody += "Account | " + account + ";";
        mstrTableBody += date + " | " + timeText + ";";
        if (blnPOS2009) {
            mstrTableBody += "Assistant:   " + cashier + " | Till:   " + mstrRegister;
        } else {
            mstrTableBody += "Cashier   " + cashier + " | Register #:   " + mstrRegister;
        }

        // Two fields of 28 characters make a printed line of 56, the same width as the 16, 24 and
        // 16 that Line3 uses for the items and totals.
        auto line = [&opos](const std::string& left, const std::string& right) {
            return vb::CStr(opos.FitStringRight(left, 28, "L")) + vb::CStr(opos.FitStringRight(right, 28, "L")) +
                   kLineEnd;
        };
        // The printer text has the same labels under both schemas; only the table above changes
        // its wording for POS2009.
        mstrSectionText += line("Transaction Number #:", number);
        if (!account.empty()) mstrSectionText += line("Account", account);
        mstrSectionText += line(date, timeText);
        mstrSectionText += line("Cashier   " + cashier, "Register #:   " + mstrRegister);

        if (flagWindows) {
            // Table setting 108 stays as the blank line left it.
            Call(kStartTable);
            TableSetting(kTableAfter, 0);
            FontSize(7);
            FontBold(false);
            AddTable();
            Call(kEndTable);
            PrintBlankLine();
        }
        mstrTopText += mstrSectionText;
        CloseRecordset(rs);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        CloseRecordset(rs);
        return false;
    }
}

// --- Items, taxes and tenders ------------------------------------------------------

namespace {

// Longer than the widest field, so Fit can cut it to 16 or 24 characters and still fill the field.
constexpr const char* kRule = "======================================================";
// The rule for the table, where it is repeated in each of the three columns instead of being cut
// to a width.
constexpr const char* kTableRule = "===================";
// The three widths add up to 56 characters, matching the two fields of 28 in the header. Changing
// one of them puts the sections out of line with each other.
constexpr int kLeftWidth = 16;
constexpr int kMiddleWidth = 24;
constexpr int kRightWidth = 16;

// The host's item types that carry serial numbers.
constexpr std::int16_t kItemTypeSerialized = 1;
constexpr std::int16_t kItemTypeVoucher = 9;

// The tenders' additional detail types with lines of their own.
constexpr std::int32_t kDetailCard = 3;
constexpr std::int32_t kDetailAccount = 4;

// One OPOS field: "L" pads on the right, "R" on the left; both cut a longer
// text to its first `width` characters.
std::string Fit(const std::string& text, int width, const char* align) {
    clsOPOS& opos = Opos();
    const auto w = static_cast<std::int16_t>(width);
    // The names run opposite to the alignment: right-aligned text comes from FitStringLeft, which
    // pads on the left. Anything other than "R" counts as left-aligned.
    if (align[0] == 'R') return opos.FitStringLeft(text, w, "R");
    return vb::CStr(opos.FitStringRight(text, w, "L"));
}

// A line of the three fields, left 16, middle 24, right 16.
std::string Line3(const std::string& left, const char* leftAlign, const std::string& middle, const char* middleAlign,
                  const std::string& right, const char* rightAlign) {
    return Fit(left, kLeftWidth, leftAlign) + Fit(middle, kMiddleWidth, middleAlign) +
           Fit(right, kRightWidth, rightAlign) + kLineEnd;
}

// A line of the first two fields only.
std::string Line2(const std::string& middle) { return Fit("", kLeftWidth, "L") + Fit(middle, kMiddleWidth, "R") + kLineEnd; }

// Currency sign, grouping and decimals follow the regional settings, as VB's FormatCurrency does.
std::string Currency(const Variant& amount) { return vb::FormatCurrency(amount); }

std::string Currency(double amount) { return vb::FormatCurrency(Variant(amount)); }

// The card number as the journal prints and shows it: the card slips' mask.
std::string JournalCardNumber(const Variant& stored) { return MaskedCardNumber(Text(stored)); }

} // namespace

// Quarter, two fifths and quarter of the width, with the middle column's separator and alignment
// supplied by the caller. For 3300 and "|<~" the result is "<~825|<~1320|>~825"; "|>~" sets the
// middle column to the right, as the totals need.
std::string clsReceipt::ThreeColumnFormat(const char* strMiddle) const {
    return "<~" + vb::CStr(Variant(mdblReceiptWidth * 0.25)) + strMiddle + vb::CStr(Variant(mdblReceiptWidth * 0.4)) +
           "|>~" + vb::CStr(Variant(mdblReceiptWidth * 0.25));
}

// Prints the items and then the totals, as two tables and as text. The items come from the first
// result of the query and the sub total from its second; the taxes are added by GetTaxDetails into
// the table that the sub total has started.
bool clsReceipt::PrintTransactionDetails() {
    vb::Ref<ado::Recordset> rs;
    try {
        if (mlngTransactionNumber == 0) return false;
        const Variant number(mlngTransactionNumber);
        // The count decides two things: whether the rows are walked, and whether a second result
        // with the sub total is looked for. At 0 the ticket gets the headings, a sub total of 0
        // and the totals below it.
        std::int16_t intCount = 0;
        {
            vb::Ref<ado::Recordset> count =
                Run(gflagPOS2009 ? gcmdReceiptItemCountPOS2009 : gcmdReceiptItemCount, {number});
            intCount = vb::CInt(FieldOf(count, "RcCount"));
            CloseRecordset(count);
        }
        rs = Run(gcmdReceiptItems, {number});

        const std::string tableRule = std::string(kTableRule) + "|" + kTableRule + "|" + kTableRule + ";";
        mstrTableBody = tableRule + "Item | Description | Amount;" + tableRule;
        const std::string oposRule = Line3(kRule, "L", kRule, "L", kRule, "R");
        mstrSectionText = oposRule + Line3("Item", "L", "Description", "L", "Amount", "R") + oposRule;

        if (intCount > 0) {
            for (; !rs->EOF(); rs->MoveNext()) {
                const std::string code = Text(FieldOf(rs, "ItemLookupCode"));
                const std::string description = Text(FieldOf(rs, "Description"));
                const std::int16_t intType = vb::CInt(FieldOf(rs, "ItemType"));
                const Variant price = FieldOf(rs, "Price");
                const Variant quantity = FieldOf(rs, "Quantity");
                const Variant amount = FieldOf(rs, "Amount");
                const Variant fullPrice = FieldOf(rs, "FullPrice");
                const Variant extended = FieldOf(rs, "ExtendedPrice");
                const std::string discountCode = Text(FieldOf(rs, "DiscountReasonCode"));
                const std::string returnCode = Text(FieldOf(rs, "OfflineReturnCode"));

                mstrTableBody += code + " | " + description + " | " + Currency(amount) + ";";
                mstrSectionText += Line3(code, "L", description, "L", Currency(amount), "R");
                // Only these two item types are asked for serial numbers. Each of the three
                // columns that is filled gets a row of its own, and empty ones are passed over.
                if (intType == kItemTypeSerialized || intType == kItemTypeVoucher) {
                    for (const char* column : {"SerialNumber", "SerialNumber2", "SerialNumber3"}) {
                        const std::string serial = Text(FieldOf(rs, column));
                        if (serial.empty()) continue;
                        mstrTableBody += " | S/N:  " + serial + " | ;";
                        mstrSectionText += Line3("", "L", "S/N:  " + serial, "L", "", "L");
                    }
                }
                if (!discountCode.empty()) {
                    mstrTableBody += "|Discount code:  " + discountCode + "|;";
                    mstrSectionText += Line3("", "L", "Discount code:  " + discountCode, "L", "", "L");
                }
                if (!returnCode.empty()) {
                    mstrTableBody += "|Return offline code:  " + returnCode + "|;";
                    mstrSectionText += Line3("", "L", "Return offline code:  " + returnCode, "L", "", "L");
                }
                const double dblQuantity = vb::CDbl(quantity);
                // The discount row needs a reason code and a price below the full price; it shows
                // Amount less ExtendedPrice. For a quantity of 2, 16 less 20 gives -4. With a
                // return code and a quantity of at most 1, 8 less 10 is shown as 2, without its
                // sign. A quantity of at most 1 without a return code gets no discount row.
                if (!discountCode.empty() && vb::CDbl(price) < vb::CDbl(fullPrice)) {
                    const double discount = vb::CDbl(amount) - vb::CDbl(extended);
                    bool show = true;
                    double shown = discount;
                    if (dblQuantity > 1) {
                        shown = discount;
                    } else if (!returnCode.empty()) {
                        shown = discount < 0 ? -discount : discount;
                    } else {
                        show = false;
                    }
                    if (show) {
                        mstrTableBody += "|Discount|" + Currency(shown) + "|;";
                        mstrSectionText += Line3("", "L", "Discount", "L", Currency(shown), "R");
                    }
                }
                // The unit price is spelled out only where it tells more than the amount does, as
                // in "3 @" and the price, or where the line is a return.
                if (dblQuantity > 1 || !returnCode.empty()) {
                    const std::string each = vb::CStr(quantity) + " @ " + Currency(price);
                    mstrTableBody += "|" + each + "|;";
                    mstrSectionText += Line3("", "L", each, "L", "", "L");
                }
            }
        }
        // Two empty cells put this rule under the amounts only, as the text line below does with
        // its two empty fields.
        mstrTableBody += std::string("||") + kTableRule + ";";
        mstrSectionText += Line3("", "L", "", "L", "================================", "R");
        mstrTopText += mstrSectionText;
        if (flagWindows) {
            mstrTableHeader.clear();
            mstrTableFormat = ThreeColumnFormat("|<~");
            TableSetting(kTableBefore, 9);
            Call(kStartTable);
            TableSetting(kTableAfter, 0);
            FontSize(7);
            FontBold(false);
            AddTable();
            CellSetting(kCellDefault);
            Call(kEndTable);
        }
        // The items are already drawn and appended to mstrTopText. The sub total is added to
        // mstrSectionText with +=, so without this the item lines would appear twice in the text.
        mstrTableBody.clear();
        mstrSectionText.clear();

        mdblSubTotal = 0;
        if (intCount >= 1) {
            rs = rs->NextRecordset();
            // The first column of the second result is the sub total. A closed or empty result
            // leaves it at 0.
            if (rs->State() == ado::adStateOpen && !rs->EOF()) mdblSubTotal = vb::CDbl(rs->Field(Variant(0)));
        }
        mstrTableBody = "|Sub Total|" + Currency(mdblSubTotal) + ";";
        mstrSectionText += Line3("", "L", "Sub Total", "R", Currency(mdblSubTotal), "R");
        // Has to come before GetTaxDetails, which begins by emptying mstrSectionText; the sub
        // total line would be lost otherwise.
        mstrTopText += mstrSectionText;

        // GetTaxDetails takes both arguments by reference. taxTotal starts as 0.0 because the
        // taxes are added to whatever it holds.
        Variant transaction(mlngTransactionNumber);
        Variant taxTotal(0.0);
        GetTaxDetails(transaction, taxTotal);

        // A sub total of 20.00 with taxes of 1.20 and 0.40 gives a total of 21.60.
        const double total = vb::CDbl(taxTotal) + mdblSubTotal;
        mstrTableBody += "|Total|" + Currency(total) + ";";
        // Assigned rather than appended: GetTaxDetails has already put the tax lines into
        // mstrTopText but left them in mstrSectionText, and appending would print them a second
        // time.
        mstrSectionText = Line3("", "L", "Total", "R", Currency(total), "R");
        mstrTableBody += ";;";
        mstrSectionText += std::string(kLineEnd) + kLineEnd;
        mstrTopText += mstrSectionText;
        if (flagWindows) {
            mstrTableHeader.clear();
            // Sub total, taxes and total share this one table, with the labels set to the right,
            // next to their amounts.
            mstrTableFormat = ThreeColumnFormat("|>~");
            TableSetting(kTableBefore, 9);
            Call(kStartTable);
            TableSetting(kTableAfter, 0);
            FontBold(false);
            AddTable();
            CellSetting(kCellDefault);
            Call(kEndTable);
        }
        CloseRecordset(rs);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        CloseRecordset(rs);
        return false;
    }
}

// Adds one row per tax to the table body the caller has begun, without drawing it, and puts the
// text lines into mstrTopText itself. dblTaxTotal grows by each tax, so the caller sets it to its
// starting value and reads the sum from it afterwards.
bool clsReceipt::GetTaxDetails(vb::Variant& lngTransactionNumber, vb::Variant& dblTaxTotal) {
    vb::Ref<ado::Recordset> rs;
    try {
        mstrSectionText.clear();
        rs = Run(gcmdReceiptTaxes, {lngTransactionNumber});
        for (; !rs->EOF(); rs->MoveNext()) {
            const std::string description = Text(FieldOf(rs, "Description"));
            const Variant tax = FieldOf(rs, "Tax");
            mstrTableBody += "|" + description + "|" + Currency(tax) + ";";
            mstrSectionText += Line3("", "L", description, "R", Currency(tax), "R");
            dblTaxTotal = Variant(vb::CDbl(dblTaxTotal) + vb::CDbl(tax));
        }
        mstrTopText += mstrSectionText;
        CloseRecordset(rs);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        CloseRecordset(rs);
        return false;
    }
}

bool clsReceipt::PrintTenderDetailsPOS2009() { return PrintTenders(true); }

bool clsReceipt::PrintTenderDetails() { return PrintTenders(false); }

// Prints the tenders with their card or account details and completes the ticket's text. It is the
// last section before the footer, which is kept apart in strFooter.
bool clsReceipt::PrintTenders(bool blnPOS2009) {
    vb::Ref<ado::Recordset> rs;
    try {
        mstrTableFormat = ThreeColumnFormat("|>~");
        mstrTableHeader.clear();
        mstrTableBody.clear();
        mstrSectionText.clear();
        std::string strChange;
        double dblChange = 0;

        const Variant number(mlngTransactionNumber);
        // The number of values has to match the parameters the command was prepared with: one
        // under POS2009, two for the classic query.
        rs = blnPOS2009 ? Run(gcmdReceiptTenders, {number}) : Run(gcmdReceiptTenders, {number, number});
        for (; !rs->EOF(); rs->MoveNext()) {
            const Variant amount = FieldOf(rs, "Amount");
            if (vb::CDbl(amount) == 0) {
                // A row without an amount stands for the change given.
                strChange = Text(FieldOf(rs, "Description"));
                dblChange = vb::CDbl(amount);
                continue;
            }
            std::string description = Text(FieldOf(rs, "Description"));
            if (!blnPOS2009) description += "  Tendered";
            mstrTableBody += "|" + description + "|" + Currency(amount) + ";";
            mstrSectionText += Line3("", "L", description, "R", Currency(amount), "R");

            const std::int32_t lngDetail = vb::CLng(FieldOf(rs, "AdditionalDetailType"));
            // The card rows exist under both schemas, the balance rows below only in the classic
            // one. The column names "Card:" and "Auth:" include the colon and have to match the
            // query.
            if (lngDetail == kDetailCard) {
                // The journal re-prints stored sales: the card number is
                // shown masked, as the card slips show it.
                const std::string card = "Card:  " + JournalCardNumber(FieldOf(rs, "Card:"));
                const std::string auth = "Auth:  " + Text(FieldOf(rs, "Auth:"));
                mstrTableBody += "|" + card + "|;|" + auth + "|;";
                mstrSectionText += Line2(card) + Line2(auth);
            } else if (!blnPOS2009 && lngDetail == kDetailAccount) {
                // Without an earlier receivable the query gives no previous
                // and no new balance: they print as 0 and as this sale's
                // balance instead of ending the section.
                const Variant previousValue = FieldOf(rs, "Previous Balance");
                const Variant newValue = FieldOf(rs, "New Balance");
                const Variant balance = FieldOf(rs, "Balance");
                const double previous = vb::IsNull(previousValue) ? 0 : vb::CDbl(previousValue);
                const double next = !vb::IsNull(newValue) ? vb::CDbl(newValue)
                                    : vb::IsNull(balance) ? 0
                                                          : vb::CDbl(balance);
                mstrTableBody += "|Previous Balance|" + Currency(previous) + ";";
                mstrTableBody += "|New Balance|" + Currency(next) + ";";
                mstrSectionText += Line2("Previous Balance  " + Currency(previous));
                mstrSectionText += Line2("New Balance  " + Currency(next));
            }
        }
        // As the procedures stand only a row of amount 0 names the change,
        // so the change printed is always 0; kept as the original prints it.
        if (blnPOS2009) {
            const double shown = dblChange < 0 ? -dblChange : dblChange;
            mstrTableBody += "|Change" + strChange + "|" + Currency(shown) + ";";
            mstrSectionText += Line3("", "L", "Change" + strChange, "R", Currency(shown), "R");
        } else {
            mstrTableBody += "|Change  " + strChange + "|" + Currency(dblChange) + ";";
            mstrSectionText += Line3("", "L", "Change  " + strChange, "R", Currency(dblChange), "R");
        }
        mstrTopText += mstrSectionText + kLineEnd;
        if (flagWindows) {
            PrintPlainTable(false, 7);
        }
        // Stores the whole text from the address to the tenders, and therefore comes after the
        // last addition to mstrTopText. Current() raises an error if no PrintStoreAddress has
        // opened a ticket.
        Current().strText = mstrTopText;
        CloseRecordset(rs);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        CloseRecordset(rs);
        return false;
    }
}

// Opens the journal viewer on a given sale or, without a number, on whatever the viewer loads by
// itself. It uses the form's default instance, so a viewer already open is reused rather than a
// second one created.
void clsReceipt::ShowJournal(const vb::Variant& lngTransactionNumber) {
    try {
        frmJournalViewer& viewer = forms::DefaultInstance<frmJournalViewer>();
        if (vb::IsMissing(lngTransactionNumber)) {
            viewer.Show(forms::vbModeless);
            return;
        }
        // Loaded first: the load picks the newest sale, which would
        // otherwise replace the number given here.
        viewer.Load();
        viewer.TransactionNumber(lngTransactionNumber);
        viewer.RefreshReport();
        viewer.Show(forms::vbModeless);
        viewer.ShowBatches();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// --- Card slips ----------------------------------------------------------------------

bool clsReceipt::PrintCreditCardSlipPOS2009() { return PrintCardSlips(true); }

bool clsReceipt::PrintCreditCardSlip() { return PrintCardSlips(false); }

void clsReceipt::ReadReceiptNumber() {
    // The header runs after the slips; the slips' bar codes need this
    // transaction's receipt number, not the one of the last rendering.
    Run(gcmdReceiptEnableCLR, {});
    vb::Ref<ado::Recordset> rs = Run(gcmdReceiptHeader, {Variant(mlngTransactionNumber)});
    if (!rs->EOF()) mstrReceiptNumber = vb::CStr(FieldOf(rs, "ReceiptNumber"));
    CloseRecordset(rs);
}

// Makes a complete ticket of each card tender: address, slip, bar code, footer and a new page. The
// footer is called with false because the sale's own ticket still follows. A sale without card
// tenders prints nothing here and returns true.
bool clsReceipt::PrintCardSlips(bool blnPOS2009) {
    vb::Ref<ado::Recordset> rs;
    try {
        rs = Run(gcmdReceiptCardTenders, {Variant(mlngTransactionNumber)});
        // Read only when there is a slip to print; the classic bar code uses the transaction
        // number, which is known already.
        if (blnPOS2009 && !rs->EOF()) ReadReceiptNumber();
        for (; !rs->EOF(); rs->MoveNext()) {
            mstrBottomText.clear();
            mstrSectionText.clear();
            const std::string description = Text(FieldOf(rs, "Description"));
            const std::string stored = Text(FieldOf(rs, "CreditCardNumber"));
            // The VUR 2009 number is the account-history row's, which Add
            // coded once. The classic host's number is masked as well: a
            // re-rendered journal ticket has no need of the full card number.
            const std::string masked =
                MaskedCardNumber(blnPOS2009 ? Use(gobjEncrypt).DeCode(stored) : stored);
            const std::string approval = Text(FieldOf(rs, "CreditCardApprovalCode"));
            const std::string amount = vb::FormatCurrency(FieldOf(rs, "Amount"));

            // Opens the slip's ticket, so it has to come before the use of Current() below.
            PrintStoreAddress();
            const std::string cardRow = description + "        " + masked;
            const std::string authRow = "AUTH:    " + approval;
            const std::string amountRow = "AMOUNT:    " + amount;
            if (flagWindows) {
                mstrTableFormat = LeftFormat();
                mstrTableHeader.clear();
                // Bare semicolons are empty rows. Of the seven after the amount, the first ends
                // its row and the other six leave room to sign above the line.
                mstrTableBody = ";;;" + cardRow + ";" + authRow + ";" + amountRow + ";;;;;;;" + kSignatureLine + ";" +
                                mstrCreditCardLine1 + ";" + mstrCreditCardLine2 + ";;;;;;";
                PrintPlainTable(false, 7);
            }
            const std::string& left = Opos().Prefix("L");
            // The same slip as text, with line ends in place of the rows: of the eight after the
            // amount, one ends that line and seven stay blank for the signature.
            mstrSectionText = Repeat(kLineEnd, 3) + left + cardRow + kLineEnd + authRow + kLineEnd + amountRow +
                              Repeat(kLineEnd, 8) + left + kSignatureLine + kLineEnd + left + mstrCreditCardLine1 +
                              kLineEnd + left + mstrCreditCardLine2 + Repeat(kLineEnd, 7);
            mstrTopText += mstrSectionText;
            // Stored before the footer is printed, because CloseTicket empties mstrTopText for the
            // next ticket.
            Current().strText = mstrTopText;
            if (blnPOS2009) {
                PrintFooterPOS2009(false);
            } else {
                PrintFooter(false);
            }
        }
        CloseRecordset(rs);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        CloseRecordset(rs);
        return false;
    }
}

// --- Banner and bar codes ----------------------------------------------------------

void clsReceipt::PrintDuplicateBanner(bool& blnAtTop) {
    if (flagWindows) {
        mstrTableFormat = CentredFormat();
        mstrTableHeader.clear();
        mstrTableBody = kDuplicate;
        // Bold and larger than the rest. The blank line after it sets the size back to 7 but stays
        // bold, so later tables have to set their own weight.
        PrintPlainTable(true, 10);
        PrintBlankLine();
    }
    const std::string banner = Opos().Prefix("C") + kDuplicate;
    // At the top only mstrTopText is touched. The first page starts before PrintStoreAddress has
    // opened a ticket, so Current() would raise an error there.
    if (blnAtTop) {
        mstrTopText += banner;
    } else {
        mstrBottomText += banner;
        // strFooter is written again because CloseTicket stored its copy before the page ended.
        Current().strFooter = mstrBottomText;
    }
}

// The two bar codes differ in font size as well as in content: 15 for the receipt number, 20 for
// the transaction number.
void clsReceipt::PrintReceiptNumberBarcode() { PrintBarcode(mstrReceiptNumber, 15); }

void clsReceipt::PrintTransactionNumberBarcode() { PrintBarcode(vb::CStr(Variant(mlngTransactionNumber)), 20); }

void clsReceipt::PrintBarcode(const std::string& strText, float sngSize) {
    // Drawn whatever flagWindows says: the table is laid out at its end, in
    // the bar code font set just before.
    mstrTableFormat = CentredFormat();
    mstrTableHeader.clear();
    mstrTableBody = ";;;" + strText + ";";
    TableSetting(kTableBefore, 0);
    Call(kStartTable);
    TableSetting(kTableAfter, 0);
    AddTable();
    FontName(kBarcodeFont);
    FontSize(sngSize);
    CellSetting(kCellBarcode);
    Call(kEndTable);

    // The same number again in ordinary type, so that it can be read by eye: 1234 prints as "*
    // 1234  *". The format is the one left from the table above.
    mstrTableBody = "*  " + strText + "  *;";
    // The printer's ticket receives the bare number, without the asterisks of the table.
    Current().strBarCode = strText;
    TableSetting(kTableBefore, 0);
    Call(kStartTable);
    TableSetting(kTableAfter, 0);
    AddTable();
    // Puts the ordinary font back. PrintPlainTable sets weight and size but no font name, so
    // without this the footer and everything after it would be drawn in the bar code font.
    FontName("Arial");
    FontSize(10);
    CellSetting(kCellBarcode);
    Call(kEndTable);
}

// --- Commands ----------------------------------------------------------------------

bool clsReceipt::PrepareReceiptCommandsPOS2009() { return PrepareCommands(true); }

bool clsReceipt::PrepareReceiptCommands() { return PrepareCommands(false); }

// Creates each command of the chosen list anew and stores it in its global variable. It has to
// succeed before anything is printed. On an error the commands already created stay in place and
// the result is false, so the caller should not print with a half-filled set.
bool clsReceipt::PrepareCommands(bool blnPOS2009) {
    try {
        for (const ReceiptCommand& spec : ReceiptCommands(blnPOS2009)) {
            *spec.variable = vb::Ref<ado::Command>::From(com::CreateObject(ado::CLSID_Command));
            ado::Command& command = Use(*spec.variable);
            // The command is bound to the connection that gobjDatabase holds at this moment. If
            // that connection is replaced, the commands have to be prepared again.
            command.SetActiveConnection(Use(gobjDatabase).Connection());
            command.SetCommandType(ado::adCmdText);
            // Calls the clsSQL method that the list entry points to.
            command.SetCommandText((Use(gobjSQL).*spec.text)());
            for (const char* name : spec.parameters) {
                // ADO matches parameters to the text by position unless told otherwise, so the
                // name is only a label and may occur twice, as in the classic tender query.
                command.Parameters()->Append(command.CreateParameter(name, ado::adInteger, ado::adParamInput, 4));
            }
            // Set last, when text and parameters are complete; ADO then keeps a compiled form from
            // the first execution for those that follow.
            command.SetPrepared(true);
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

// --- The report control ------------------------------------------------------------

void clsReceipt::Call(std::int32_t dispid) {
    com::InvokeById(mobjPrinter, dispid, vb::InvokeKind::Method, {});
}

// The type inside the Variant goes to the control as given, which is why callers spell out int16,
// double or float where they pass a number.
void clsReceipt::Put(std::int32_t dispid, Variant value) {
    std::array<Variant, 1> args{std::move(value)};
    com::InvokeById(mobjPrinter, dispid, vb::InvokeKind::PropertyPut, args);
}

void clsReceipt::TableSetting(std::int32_t dispid, std::int32_t lngValue) { Put(dispid, Variant(lngValue)); }

void clsReceipt::FontName(const std::string& strName) { Put(kFontName, Variant(strName)); }

void clsReceipt::FontSize(float sngSize) { Put(kFontSize, Variant(sngSize)); }

void clsReceipt::FontBold(bool blnBold) { Put(kFontBold, Variant(blnBold)); }

// Hands over the three strings by reference and takes back whatever the control leaves in them.
// After this call they may differ from what was set, so a caller that needs a certain format,
// header or body sets it again for the next table.
void clsReceipt::AddTable() {
    Variant format(mstrTableFormat), header(mstrTableHeader), body(mstrTableBody);
    std::array<Variant, 3> args{Variant::ByRef(format), Variant::ByRef(header), Variant::ByRef(body)};
    com::InvokeById(mobjPrinter, kAddTable, vb::InvokeKind::Method, args);
    mstrTableFormat = vb::CStr(format);
    mstrTableHeader = vb::CStr(header);
    mstrTableBody = vb::CStr(body);
}

// A property put with indexes: the last argument, true, is the value assigned, and the five before
// it select what it is assigned to.
void clsReceipt::CellSetting(std::int32_t lngSetting) {
    std::array<Variant, 6> args{Variant(lngSetting), Variant(0), Variant(1), Variant(0), Variant(1), Variant(true)};
    com::InvokeById(mobjPrinter, kTableCell, vb::InvokeKind::PropertyPut, args);
}

// The common case of a one-piece table. The caller sets mstrTableFormat, mstrTableHeader and
// mstrTableBody first; the font name is left as it is.
void clsReceipt::PrintPlainTable(bool blnBold, float sngSize) {
    TableSetting(kTableBefore, 0);
    Call(kStartTable);
    FontBold(blnBold);
    FontSize(sngSize);
    TableSetting(kTableAfter, 0);
    AddTable();
    CellSetting(kCellDefault);
    Call(kEndTable);
}

// One centred column over the full width, "^3300;" for the usual width; LeftFormat gives the same
// column set to the left, "<3300;".
std::string clsReceipt::CentredFormat() const { return "^" + vb::CStr(Variant(mdblReceiptWidth)) + ";"; }

std::string clsReceipt::LeftFormat() const { return "<" + vb::CStr(Variant(mdblReceiptWidth)) + ";"; }

// The ticket being built is the last element but one, since the last is the spare. After assign(1)
// and one PrintStoreAddress there are 2 elements and index 0 is current; after the next there are
// 3 and index 1 is current. With fewer than 2 no ticket is open, and VB's error 9, subscript out
// of range, is raised.
udtOPOSReceipt& clsReceipt::Current() {
    if (garrOPOSReceipt.size() < 2) vb::Raise(9);
    return garrOPOSReceipt[garrOPOSReceipt.size() - 2];
}

// --- Dispatch interface ------------------------------------------------------------

const com::MemberTable& clsReceipt::Members() {
    using com::ArgType;
    using com::ByRef;
    using Args = std::span<Variant>;
    // Built once, on the first call, and shared by all instances. Callers outside reach the class
    // by these names and, where an Id is given, by that number, so neither can change without
    // breaking them. A new method is reachable from outside only once it has an entry here.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsReceipt>("clsReceipt")
            .Property("flagOPOS", &clsReceipt::flagOPOS)
            .Property("flagWindows", &clsReceipt::flagWindows)
            .Property("flagDuplicate", &clsReceipt::flagDuplicate)
            .Get("Store", {}, [](clsReceipt& self, Args) { return Variant(self.Store()); })
            .Returns(ArgType::String)
            .Get("Register", {}, [](clsReceipt& self, Args) { return Variant(self.Register()); })
            .Returns(ArgType::String)
            .Get("BatchNumber", {}, [](clsReceipt& self, Args) { return Variant(self.BatchNumber()); })
            .Returns(ArgType::Long)
            .Get("TransactionNumber", {}, [](clsReceipt& self, Args) { return Variant(self.TransactionNumber()); })
            .Returns(ArgType::Long)
            .Get("Cashier", {}, [](clsReceipt& self, Args) { return Variant(self.Cashier()); })
            .Returns(ArgType::String)
            .Get("TransactionDate", {}, [](clsReceipt& self, Args) { return Variant(self.TransactionDate()); })
            .Returns(ArgType::String)
            .Get("TransactionTime", {}, [](clsReceipt& self, Args) { return Variant(self.TransactionTime()); })
            .Returns(ArgType::String)
            .Get("Customer", {}, [](clsReceipt& self, Args) { return Variant(self.Customer()); })
            .Returns(ArgType::String)
            .Sub("PrintReceipt", {ByRef(ArgType::Variant, "lngTransactionNumber")},
                 [](clsReceipt& self, Args a) { self.PrintReceipt(a[0]); })
            .Sub("EventNewPage", {}, [](clsReceipt& self, Args) { self.EventNewPage(); })
            .Sub("EventEndPage", {}, [](clsReceipt& self, Args) { self.EventEndPage(); })
            .Sub("GetStoreAddress", {}, [](clsReceipt& self, Args) { self.GetStoreAddress(); })
            .Method("PrintTransactionHeaderPOS2009", {},
                    [](clsReceipt& self, Args) { return Variant(self.PrintTransactionHeaderPOS2009()); })
            .Returns(ArgType::Boolean)
            .Method("PrintTransactionHeader", {},
                    [](clsReceipt& self, Args) { return Variant(self.PrintTransactionHeader()); })
            .Returns(ArgType::Boolean)
            .Method("PrintTransactionDetails", {},
                    [](clsReceipt& self, Args) { return Variant(self.PrintTransactionDetails()); })
            .Returns(ArgType::Boolean)
            .Id(18)
            .Method("GetTaxDetails", {ByRef(ArgType::Variant, "lngTransactionNumber"), ByRef(ArgType::Variant, "dblTaxTotal")},
                    [](clsReceipt& self, Args a) { return Variant(self.GetTaxDetails(a[0], a[1])); })
            .Returns(ArgType::Boolean)
            .Id(19)
            .Method("PrintTenderDetailsPOS2009", {},
                    [](clsReceipt& self, Args) { return Variant(self.PrintTenderDetailsPOS2009()); })
            .Returns(ArgType::Boolean)
            .Id(20)
            .Method("PrintTenderDetails", {},
                    [](clsReceipt& self, Args) { return Variant(self.PrintTenderDetails()); })
            .Returns(ArgType::Boolean)
            .Id(21)
            .Sub("ShowJournal", {com::OptionalByRef(ArgType::Variant, "lngTransactionNumber")},
                 [](clsReceipt& self, Args a) { self.ShowJournal(a[0]); })
            .Id(22)
            .Set("Printer", {ByRef(ArgType::Object, "objPrinter")},
                 [](clsReceipt& self, Args a) { self.SetPrinter(a[0].GetObject()); })
            .Id(23)
            .Sub("GetConfigurationDetailsPOS2009", {},
                 [](clsReceipt& self, Args) { self.GetConfigurationDetailsPOS2009(); })
            .Sub("GetConfigurationDetails", {}, [](clsReceipt& self, Args) { self.GetConfigurationDetails(); })
            .Method("PrepareReceiptCommandsPOS2009", {},
                    [](clsReceipt& self, Args) { return Variant(self.PrepareReceiptCommandsPOS2009()); })
            .Returns(ArgType::Boolean)
            .Method("PrepareReceiptCommands", {},
                    [](clsReceipt& self, Args) { return Variant(self.PrepareReceiptCommands()); })
            .Returns(ArgType::Boolean)
            .Build();
    return table;
}

namespace {

// The name and the class id are what clients create the object by, so both have to stay as they
// are.
com::ClassInfo Describe() {
    return com::DescribeClass<clsReceipt>(EftRegistration("EFT.clsReceipt", "{40151B1C-7EB6-42BC-9D97-9E46048F9452}"));
}

VX_EFT_CLASS(Describe);

} // namespace

} // namespace vx::eft
