// Tests of the receipt renderer "EFT.clsReceipt" through its dispatch
// interface, as the journal viewer drives it: the report control given
// through Printer, its calls read back in order, its page events forwarded,
// and the ticket texts read from the ticket array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionSettings.h"
#include "eft/receipts/clsReceipt.h"
#include "eft/receipts/tests/ReceiptTest.h"
#include "eft/session/clsOPOS.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Collection.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using forms::step::Answer;
using testing::ClassicReceiptTest;
using testing::ControlCall;
using testing::Vur2009ReceiptTest;
using vb::ObjectRef;
using vb::Variant;

const std::string kCrLf = "\r\n";

// Gives n line ends in a row, and an empty string for zero or less. After a text line the first
// one closes that line, so Crlf(3) leaves two blank lines.
std::string Crlf(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += kCrLf;
    return out;
}

// One column of the ticket's two-column header lines: shorter text is filled with blanks to 28
// characters, longer text is cut there. Two cells make a line of 56 characters.
std::string Cell28(const std::string& text) {
    return text.size() >= 28 ? text.substr(0, 28) : text + std::string(28 - text.size(), ' ');
}

// The amount is turned into the Currency type before it is formatted, so the expected text comes
// from a Currency value and not from a raw double.
std::string Money(double amount) { return vb::FormatCurrency(Variant(vb::CCur(Variant(amount)))); }

// The search goes on one character after each hit, so overlapping hits would count too. The banner
// texts counted here cannot overlap themselves.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// One expected call: identifier and arguments.
struct Expected {
    std::int32_t dispid;
    std::vector<std::string> args;
};

// The calls of `calls` from `from` on are exactly `expected`.
void ExpectCalls(const std::vector<ControlCall>& calls, int from, const std::vector<Expected>& expected) {
    // A failed search gives a negative start and must stop here before it is used as an index. An
    // ASSERT in this helper leaves only the helper; the calling test goes on.
    ASSERT_GE(from, 0);
    // Checked after the sign, because adding a negative start to an unsigned size would wrap
    // around. Calls after the expected ones are not looked at.
    ASSERT_LE(from + expected.size(), calls.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(calls[from + i].dispid, expected[i].dispid);
        EXPECT_EQ(calls[from + i].args, expected[i].args);
    }
}

// Index of the AddTable call whose body is `body`; -1 when none.
int TableCall(const std::vector<ControlCall>& calls, const std::string& body, std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i) {
        // The identifier is tested first because other calls carry fewer arguments, some none at
        // all, and at(2) would throw on them. The body must match as a whole, not just at its
        // start.
        if (calls[i].dispid == 134 && calls[i].args.at(2) == body) return static_cast<int>(i);
    }
    return -1;
}

// The arguments expected with call 161 after a table. The two lists differ only in their first
// value: 25 goes with the title table, 22 with the bar code and the readable row under it.
const std::vector<std::string> kCellDefault = {"25", "0", "1", "0", "1", "True"};
const std::vector<std::string> kCellBarcode = {"22", "0", "1", "0", "1", "True"};

// --- Classic schema ---------------------------------------------------------------

TEST_F(ClassicReceiptTest, TwoCardRowsGiveTwoSlipTicketsEachFollowedByANewPageThenTheReceipt) {
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    Render(receipt, 57);

    EXPECT_TRUE(BoxPrompts().empty()) << forms::transcript::Text();
    // One rendering is one document: call 65 opens it, call 68 starts a new page after each slip,
    // and call 66 ends it. Two slips therefore give two new pages.
    EXPECT_EQ(CallsTo(65).size(), 1u);
    EXPECT_EQ(CallsTo(68).size(), 2u);
    ASSERT_EQ(CallsTo(66).size(), 1u);
    const auto& calls = control_->calls;
    const int end = IndexOf(66);
    // The setting of 33 to 100 has to be the very next call after the end of the document, not
    // just some later one.
    ExpectCalls(calls, end + 1, {{33, {"100"}}});
    // Both new pages come before the end, each after its slip's footer.
    EXPECT_LT(IndexOf(68, IndexOf(68) + 1), end);
    // Two slip pages and the receipt's own page.
    EXPECT_EQ(window_->vpReport.PageCount(), 3);

    // Two slips, the receipt and one spare element at the end that stays empty. The test stops on
    // another size because the elements are read by index below.
    ASSERT_EQ(garrOPOSReceipt.size(), 4u);
    EXPECT_NE(garrOPOSReceipt[0].strText.find("Credit Card        XXXXXXXXXXXX1111" + kCrLf + "AUTH:    A11111"),
              std::string::npos);
    EXPECT_NE(garrOPOSReceipt[1].strText.find("Credit Card        XXXXXXXXXXXX0004" + kCrLf + "AUTH:    B22222"),
              std::string::npos);
    // Slips and receipt carry the same transaction number as bar code and the same footer text, so
    // the three tickets are checked alike.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(garrOPOSReceipt[i].strBarCode, "57");
        EXPECT_EQ(garrOPOSReceipt[i].strFooter, "Thank you" + kCrLf + kCrLf + "Please call again" + Crlf(3));
    }
    EXPECT_EQ(garrOPOSReceipt[3].strText, "");
    EXPECT_EQ(garrOPOSReceipt[3].strBarCode, "");
    EXPECT_EQ(garrOPOSReceipt[3].strFooter, "");
}

TEST_F(ClassicReceiptTest, ClassicSlipMasksTheHostsStoredCardNumber) {
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    Render(receipt, 57);

    // Both card numbers are looked for in each ticket and each drawn table, so a number that
    // leaked onto the other card's slip would be found too.
    for (const std::string full : {"4111111111111111", "5500000000000004"}) {
        SCOPED_TRACE(full);
        for (const auto& ticket : garrOPOSReceipt) EXPECT_EQ(ticket.strText.find(full), std::string::npos);
        for (const auto& body : TableBodies()) EXPECT_EQ(body.find(full), std::string::npos);
    }
    // The slip is drawn as a single table, so card, approval, amount, blank rows and signature
    // text must match as one string. Changing even one blank row of the slip makes this lookup
    // fail.
    const int slip = TableCall(control_->calls,
                               ";;;Credit Card        XXXXXXXXXXXX1111;AUTH:    A11111;AMOUNT:    " + Money(12.5) +
                                   ";;;;;;;X_____________________________;I agree to pay the above;total amount;;;;;;");
    ASSERT_GE(slip, 0);
    EXPECT_EQ(control_->calls[slip].args.at(0), "<3300;");
}

TEST_F(ClassicReceiptTest, TransactionNumberBarcodeAndItsReadableRow) {
    ObjectRef receipt = NewReceipt();
    Render(receipt, 57);

    const auto& calls = control_->calls;
    const int code = TableCall(calls, ";;;57;");
    // The sequence checked next starts three calls before the bar code table, so a smaller index
    // would point before the first call.
    ASSERT_GE(code, 3);
    // Each table stands between its own 159 and 160. The font name and size are set after the
    // table is added but before 160, which is how they apply to that table. The second table
    // repeats the number in Arial 10, between asterisks, as the readable row.
    ExpectCalls(calls, code - 3, {{108, {"0"}}, {159, {}}, {132, {"0"}}, {134, {"^3300;", "", ";;;57;"}},
                                  {2, {"3 of 9 Barcode"}}, {3, {"20"}}, {161, kCellBarcode}, {160, {}},
                                  {108, {"0"}}, {159, {}}, {132, {"0"}}, {134, {"^3300;", "", "*  57  *;"}},
                                  {2, {"Arial"}}, {3, {"10"}}, {161, kCellBarcode}, {160, {}}});
    // The control lays the bar code table out in the bar code font.
    bool laidOut = false;
    for (const auto& page : window_->vpReport.Pages()) {
        for (const auto& table : page.tables) {
            // The body ";;;57;" starts with three empty rows, so the number is in row 3. The row
            // count is tested first because other tables are shorter.
            if (table.fontName == "3 of 9 Barcode" && table.rows.size() > 3 && table.rows[3][0] == "57") {
                laidOut = true;
                EXPECT_EQ(table.fontSize, 20);
            }
        }
    }
    EXPECT_TRUE(laidOut);
    EXPECT_EQ(garrOPOSReceipt.at(2).strBarCode, "57");
}

TEST_F(ClassicReceiptTest, WithoutWindowsOnlyTheBarcodeTablesAreDrawnButTheDocumentRuns) {
    ObjectRef receipt = NewReceipt();
    Render(receipt, 57);

    // Without flagWindows the other sections write only ticket text, so a table with any other
    // body is an error here.
    for (const auto& body : TableBodies()) {
        SCOPED_TRACE(body);
        EXPECT_TRUE(body == ";;;57;" || body == "*  57  *;");
    }
    // Three pages, each with the bar code and its readable row, make six tables.
    EXPECT_EQ(TableBodies().size(), 6u);
    EXPECT_EQ(CallsTo(65).size(), 1u);
    EXPECT_EQ(CallsTo(68).size(), 2u);
    EXPECT_EQ(CallsTo(66).size(), 1u);
    // The slip texts are complete: address, blank rows, card rows, signature.
    const std::string& slip = garrOPOSReceipt.at(0).strText;
    // rfind() with position 0 looks only at the start of the text, so the address must come first,
    // without a blank line before it.
    EXPECT_EQ(slip.rfind("Vx Sample Store" + kCrLf + "1 High Street" + kCrLf, 0), 0u) << slip;
    // Of the eight line ends after the amount, the first closes its line and the other seven leave
    // blank lines for the signature. The seven at the end work the same way after the last text
    // line.
    EXPECT_NE(slip.find("AMOUNT:    " + Money(12.5) + Crlf(8) + "X_____________________________" + kCrLf +
                        "I agree to pay the above" + kCrLf + "total amount" + Crlf(7)),
              std::string::npos);
}

TEST_F(ClassicReceiptTest, PageSetupAndDocumentStartComeFirst) {
    ObjectRef receipt = NewReceipt();
    Render(receipt, 58);

    // Checked from index 0, so nothing may reach the control earlier. The four settings of 150,
    // the font Arial 7 and setting 76 have to come before call 65 opens the document.
    ExpectCalls(control_->calls, 0,
                {{50, {"150"}}, {49, {"150"}}, {52, {"150"}}, {51, {"150"}}, {2, {"Arial"}}, {3, {"7"}}, {76, {"1"}},
                 {65, {}}});
}

TEST_F(ClassicReceiptTest, DuplicateBannerAtEveryPageStartAndEndOfTheTickets) {
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagDuplicate", true);
    Render(receipt, 57);

    const std::string banner = "DUPLICATE RECEIPT";
    ASSERT_EQ(garrOPOSReceipt.size(), 4u);
    // Only the two slips are checked here; the receipt's text is read through TopText() below. The
    // banner runs straight into the store name because no line end is written between them.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(garrOPOSReceipt[i].strText.rfind(banner + "Vx Sample Store", 0), 0u) << garrOPOSReceipt[i].strText;
        EXPECT_EQ(Count(garrOPOSReceipt[i].strText, banner), 1);
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string& bottom = garrOPOSReceipt[i].strFooter;
        // The footer has to end with the banner. If it were shorter than the banner, the unsigned
        // subtraction would wrap and substr() would throw, which also fails the test.
        EXPECT_EQ(bottom.substr(bottom.size() - banner.size()), banner);
    }
    // The receipt ticket holds only its own page's banner and its own texts.
    const std::string& top = Of(receipt).TopText();
    // Beginning with the banner and holding it just once shows that the receipt's text started
    // afresh and kept nothing from the two slips before it.
    EXPECT_EQ(top.rfind(banner + "Vx Sample Store", 0), 0u) << top;
    EXPECT_EQ(Count(top, banner), 1);
    // Only the OPOS texts get it without Windows drawing.
    for (const auto& body : TableBodies()) EXPECT_NE(body, banner);
}

TEST_F(ClassicReceiptTest, DuplicateBannerAlsoOnAPageTheControlBreaksByItself) {
    // Card-holder lines of many rows push the first slip over its page.
    gConfiguration.CreditCardLine1 = std::string(120, ';');
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    com::Let(receipt, "flagDuplicate", true);
    Render(receipt, 57);

    const auto& pages = window_->vpReport.Pages();
    // The same transaction normally takes three pages. A fourth shows that the long card-holder
    // text really made the control break a page; otherwise the checks below would prove nothing
    // new.
    ASSERT_GT(pages.size(), 3u);
    int banners = 0;
    // The comparison is done first, and its result adds 1 for a banner table and 0 for any other.
    for (const auto& body : TableBodies()) banners += body == "DUPLICATE RECEIPT";
    // One banner at the start and one at the end of each page, whether the renderer or the control
    // started that page.
    EXPECT_EQ(banners, 2 * static_cast<int>(pages.size()));
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        ASSERT_FALSE(pages[p].tables.empty());
        // The banner must be the first table on the page, so it has to be drawn when the page
        // starts, before the running section goes on.
        EXPECT_EQ(pages[p].tables.front().rows.at(0).at(0), "DUPLICATE RECEIPT");
    }
    // The first slip ran over two pages: both page starts reached its text.
    EXPECT_EQ(Count(garrOPOSReceipt.at(0).strText, "DUPLICATE RECEIPT"), 2);
}

TEST_F(ClassicReceiptTest, ClassicHeaderRowsAndProperties) {
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    Render(receipt, 58);

    // Read from the database and formatted with the same functions as the expected texts, so the
    // test depends neither on a fixed date nor on the machine's short date format.
    const std::string time = vb::CStr(Single("SELECT Time FROM [Transaction] WHERE TransactionNumber = 58"));
    const std::string date = vb::Format(Variant(vb::CDate(Variant(time))), "Short Date");
    const std::string clock = vb::Format(Variant(vb::CDate(Variant(time))), "HH:MM:SS AM/PM");
    EXPECT_EQ(vb::CStr(com::Get(receipt, "TransactionDate")), date);
    EXPECT_EQ(vb::CStr(com::Get(receipt, "TransactionTime")), clock);
    // The name is built as last name, comma, first name. Here the last name is empty and the comma
    // stays in front.
    EXPECT_EQ(vb::CStr(com::Get(receipt, "Customer")), ", John");
    EXPECT_EQ(vb::CStr(com::Get(receipt, "Cashier")), "Sam Cashier");
    EXPECT_EQ(vb::CStr(com::Get(receipt, "Register")), "1");
    EXPECT_EQ(vb::CLng(com::Get(receipt, "BatchNumber")), 101);
    EXPECT_EQ(vb::CStr(com::Get(receipt, "Store")), "");

    // The drawn table has three rows of two cells: ";" ends a row and "|" separates the cells.
    const int detail = TableCall(control_->calls, "Transaction Number #: | 58;Date:   " + date + " | Time   " + clock +
                                                      ";Cashier   100 | Register #:   1");
    ASSERT_GE(detail, 0) << ::testing::PrintToString(TableBodies());
    EXPECT_EQ(control_->calls[detail].args.at(0), "<~1650|<~1650");
    // The ticket shows the same values as cells of 28 characters with no separator, so the blanks
    // that fill the second cell stand before each line end.
    EXPECT_NE(Of(receipt).TopText().find(Cell28("Transaction Number #:") + Cell28("58") + kCrLf +
                                         Cell28("Date:   " + date) + Cell28("Time   " + clock) + kCrLf +
                                         Cell28("Cashier   100") + Cell28("Register #:   1") + kCrLf),
              std::string::npos);
}

TEST_F(ClassicReceiptTest, StoreAddressLines) {
    struct Row {
        const char* id;
        udtStore store;
        std::string body;
        std::string text;
    };
    // Builds a store record from the fields that vary between the cases; the other fields keep
    // their defaults.
    auto store = [](std::string name, std::string a1, std::string a2, std::string city, std::string state,
                    std::string zip, std::string phone) {
        udtStore s;
        s.StoreName = name;
        s.StoreAddress1 = a1;
        s.StoreAddress2 = a2;
        s.StoreCity = city;
        s.StoreState = state;
        s.StoreZip = zip;
        s.StorePhone = phone;
        // A fax number is set in each case, yet none of the expected texts contains it: the
        // address block does not print it.
        s.StoreFax = "04 555 0101";
        return s;
    };
    // The row end after the city line comes with the zip. Without a zip the phone follows on the
    // same line, "Wellington, WN 555"; without either, the line ends in a blank and stays open.
    // Empty address lines are skipped, and with an empty city and state the whole city line is
    // left out.
    const Row rows[] = {
        {"full", store("Shop", "1 High St", "Level 2", "Wellington", "WN", "6011", "555"),
         "Shop;1 High St;Level 2;Wellington, WN 6011;555;",
         "Shop" + kCrLf + "1 High St" + kCrLf + "Level 2" + kCrLf + "Wellington, WN 6011" + kCrLf + "555" + kCrLf},
        {"no-zip", store("Shop", "1 High St", "", "Wellington", "WN", "", "555"),
         "Shop;1 High St;Wellington, WN 555;", "Shop" + kCrLf + "1 High St" + kCrLf + "Wellington, WN 555" + kCrLf},
        {"no-zip-no-phone", store("Shop", "", "", "Wellington", "WN", "", ""), "Shop;Wellington, WN ",
         "Shop" + kCrLf + "Wellington, WN "},
        {"name-only", store("Shop", "", "", "", "", "", ""), "Shop;", "Shop" + kCrLf},
    };
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gStore = row.store;
        // The receipt was made before gStore changed and holds the address it built then, so the
        // address must be built again for each case.
        com::Call(receipt, "GetStoreAddress");
        // Keeps only the calls of the rendering that follows, so that the first table looked at
        // below belongs to this case.
        control_->calls.clear();
        Render(receipt, 58);
        const std::vector<std::string> bodies = TableBodies();
        ASSERT_FALSE(bodies.empty());
        EXPECT_EQ(bodies.front(), row.body);
        EXPECT_EQ(CallsTo(134).front().args.at(0), "^3300;");
        // The blank line under the address is written before its text.
        EXPECT_EQ(Of(receipt).TopText().rfind(kCrLf + row.text, 0), 0u) << Of(receipt).TopText();
    }
}

TEST_F(ClassicReceiptTest, RendererMadeBeforeTheTablesWereFoundHasEmptyAddressAndFooterRows) {
    // The flag has to be off before the receipt is made, because address and footer are read at
    // that point. Clearing it afterwards would test nothing.
    gflagTablesChecked = false;
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    Render(receipt, 58);

    const std::vector<std::string> bodies = TableBodies();
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ(bodies.front(), "");
    // Only the five row ends of the footer are left, which matches the five line ends on the
    // ticket below.
    EXPECT_EQ(bodies.back(), ";;;;;");
    // Transaction 58 gives no card slip, so there are just the receipt and the spare last element.
    ASSERT_EQ(garrOPOSReceipt.size(), 2u);
    EXPECT_EQ(garrOPOSReceipt[0].strFooter, Crlf(5));
}

TEST_F(ClassicReceiptTest, AFailingCommandEndsTheRenderingWithTheDocumentOpen) {
    ObjectRef receipt = NewReceipt();
    // The server refuses the CLR switch: the header writes nothing.
    gcmdReceiptEnableCLR->SetCommandText("EXEC no_such_procedure");
    // The answer must be waiting before the rendering starts, because the failure is reported in a
    // message box.
    Script({Answer(forms::vbOK)});
    Render(receipt, 58);

    EXPECT_EQ(BoxPrompts().size(), 1u) << forms::transcript::Text();
    // The error ends the rendering early, so call 66 is never made and the control still counts as
    // inside a document.
    EXPECT_TRUE(CallsTo(66).empty());
    EXPECT_EQ(Of(receipt).TopText().find("Sales Receipt"), std::string::npos);
    EXPECT_TRUE(window_->vpReport.InDocument());
}

TEST_F(ClassicReceiptTest, ArgumentThatIsNoNumberIsReportedAndDrawsNothing) {
    ObjectRef receipt = NewReceipt();
    Script({Answer(forms::vbOK)});
    Variant number("fifty-seven");
    // The argument refers to the variable itself, as a late bound caller would pass it, so that
    // variable must live until the call returns.
    std::array<Variant, 1> args{Variant::ByRef(number)};
    com::InvokeByName(receipt, "PrintReceipt", vb::InvokeKind::Method, args);

    EXPECT_EQ(BoxPrompts().size(), 1u);
    // Not even the page setup was sent, so the argument is converted before the first call to the
    // control.
    EXPECT_TRUE(control_->calls.empty());
}

TEST_F(ClassicReceiptTest, PrinterTakesOnlyTheReportControl) {
    ObjectRef receipt = NewReceipt();
    try {
        // The assignment is expected to throw, so reaching the next line is itself the failure.
        com::SetRef(receipt, "Printer", ObjectRef(vb::MakeObject<vb::Collection>()));
        ADD_FAILURE() << "a collection was taken as the report control";
    } catch (const vb::VbError& e) {
        // 13 is Visual Basic's "Type mismatch".
        EXPECT_EQ(e.Number(), 13);
    }
}

// --- Commands -------------------------------------------------------------------------

struct CommandRow {
    const char* id;
    // Points to the global variable and not to the command in it, so the check reads whatever
    // command the variable holds at that moment.
    vb::Ref<ado::Command>* variable;
    // The catalogue method that supplies the statement. Comparing with its result ties each
    // command to its query without repeating any SQL here.
    std::string (clsSQL::*text)() const;
    std::vector<std::string> parameters;
};

void ExpectCommands(const std::vector<CommandRow>& rows) {
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_TRUE(*row.variable);
        // The first star gives the variable, the second the command it holds. The check before it
        // makes sure there is one.
        const ado::Command& command = **row.variable;
        EXPECT_EQ(command.CommandText(), (gobjSQL.Get()->*row.text)());
        EXPECT_EQ(command.CommandType(), ado::adCmdText);
        EXPECT_TRUE(command.Prepared());
        // Stops on a wrong count, because the loop uses the same index for the expected names.
        // Order counts too, as the parameters are compared by position.
        ASSERT_EQ(command.Parameters()->Count(), static_cast<std::int32_t>(row.parameters.size()));
        for (std::int32_t i = 0; i < command.Parameters()->Count(); ++i) {
            const auto p = command.Parameters()->Item(Variant(i));
            EXPECT_EQ(p->Name(), row.parameters[i]);
            EXPECT_EQ(p->Type(), ado::adInteger);
            EXPECT_EQ(p->Direction(), ado::adParamInput);
            EXPECT_EQ(p->Size(), 4);
        }
    }
}

TEST_F(ClassicReceiptTest, PreparesTheSevenClassicCommandsAndReplacesThemOnASecondCall) {
    ObjectRef receipt = NewReceipt();
    // The commands are there as soon as the receipt has been made, with no rendering needed. The
    // tender command expects two parameters of the same name, so the transaction number has to be
    // supplied twice.
    ExpectCommands({
        {"clr", &gcmdReceiptEnableCLR, &clsSQL::EnableCLRInSQLServer, {}},
        {"header", &gcmdReceiptHeader, &clsSQL::GetTransactionHeader, {"TransactionNumber"}},
        {"items", &gcmdReceiptItems, &clsSQL::GetTransactionDetails, {"TransactionNumber"}},
        {"count", &gcmdReceiptItemCount, &clsSQL::ChkTransactionDetails, {"TransactionNumber"}},
        {"taxes", &gcmdReceiptTaxes, &clsSQL::GetEntryTaxDetails, {"TransactionNumber"}},
        {"tenders", &gcmdReceiptTenders, &clsSQL::GetTenderDetails, {"TransactionNumber", "TransactionNumber"}},
        {"cards", &gcmdReceiptCardTenders, &clsSQL::GetCreditTenderDetails, {"TransactionNumber"}},
    });
    // The item count has a separate variable for each schema, and only the one for the schema in
    // use is filled.
    EXPECT_FALSE(gcmdReceiptItemCountPOS2009);

    // Holding the old command keeps it alive, so the new one cannot be given the same address and
    // the comparison of the two pointers means something.
    const vb::Ref<ado::Command> before = gcmdReceiptCardTenders;
    EXPECT_TRUE(vb::CBool(com::Call(receipt, "PrepareReceiptCommands")));
    EXPECT_NE(gcmdReceiptCardTenders.Get(), before.Get());
    // The sections run on the new commands.
    Render(receipt, 57);
    // The same four tickets as for a first rendering, so the sections work with the replaced
    // commands and keep no hold on the old ones.
    EXPECT_EQ(garrOPOSReceipt.size(), 4u);
}

TEST_F(ClassicReceiptTest, PreparationWithoutTheCatalogueIsReportedAndStopsAtTheFirstCommand) {
    // The object is created directly, and the query catalogue is taken away before the preparation
    // is asked for.
    ObjectRef receipt = com::CreateObject("EFT.clsReceipt");
    ResetSQL();
    Script({Answer(forms::vbOK)});
    EXPECT_FALSE(vb::CBool(com::Call(receipt, "PrepareReceiptCommands")));
    EXPECT_EQ(BoxPrompts().size(), 1u);
    // The first variable already holds a command when the missing catalogue is noticed; the second
    // and the last are still empty. This needs the variables to be empty when the test begins.
    EXPECT_TRUE(gcmdReceiptEnableCLR);
    EXPECT_FALSE(gcmdReceiptHeader);
    EXPECT_FALSE(gcmdReceiptCardTenders);
}

// --- VUR 2009 schema ----------------------------------------------------------------

TEST_F(Vur2009ReceiptTest, PreparesTheSevenVur2009Commands) {
    // The receipt itself is not needed afterwards, because the commands are kept in global
    // variables.
    NewReceipt();
    // Unlike the classic set, the item count goes into its own variable and names its parameter
    // TransactionID, and the tender command takes the number only once.
    ExpectCommands({
        {"clr", &gcmdReceiptEnableCLR, &clsSQL::EnableCLRInSQLServer, {}},
        {"header", &gcmdReceiptHeader, &clsSQL::GetTransactionHeaderPOS2009, {"TransactionNumber"}},
        {"items", &gcmdReceiptItems, &clsSQL::GetTransactionDetailsPOS2009, {"TransactionNumber"}},
        {"count", &gcmdReceiptItemCountPOS2009, &clsSQL::ChkTransactionDetailsPOS2009, {"TransactionID"}},
        {"taxes", &gcmdReceiptTaxes, &clsSQL::GetEntryTaxDetailsPOS2009, {"TransactionNumber"}},
        {"tenders", &gcmdReceiptTenders, &clsSQL::GetTenderDetailsPOS2009, {"TransactionNumber"}},
        {"cards", &gcmdReceiptCardTenders, &clsSQL::GetCreditTenderDetailsPOS2009, {"TransactionNumber"}},
    });
    EXPECT_FALSE(gcmdReceiptItemCount);
}

TEST_F(Vur2009ReceiptTest, SlipShowsTheDecodedCardNumberMasked) {
    // Stored in another order than the tender entries: each entry finds its
    // own payment by amount.
    AddAccountHistory(9001, 30.00, "123", "C333", "0128");
    AddAccountHistory(9001, 12.50, "4111111111111111", "A111", "1228");
    AddAccountHistory(9001, 7.25, "", "E555", "0329");
    struct Row {
        const char* id;
        double amount;
        std::string masked;
        std::string approval;
    };
    // Listed in the order of the slips, which is not the order in which the history was stored.
    // The mask is 16 characters long: twelve X and the last four digits, or thirteen X before the
    // three characters "123". An empty card number stays empty and gets no X.
    const Row rows[] = {
        {"sixteen-digits", 12.50, "XXXXXXXXXXXX1111", "A111"},
        {"three-characters", 30.00, std::string(13, 'X') + "123", "C333"},
        {"empty", 7.25, "", "E555"},
    };
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    Render(receipt, 9001);

    EXPECT_TRUE(BoxPrompts().empty()) << forms::transcript::Text();
    // Three slips, the receipt and the spare last element.
    ASSERT_EQ(garrOPOSReceipt.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.id);
        const std::string card = "Visa        " + row.masked;
        const std::string auth = "AUTH:    " + row.approval;
        const std::string amount = "AMOUNT:    " + Money(row.amount);
        // Card, approval and amount are searched for as one text, so a slip that mixed the card of
        // one payment with the amount of another would fail.
        EXPECT_NE(garrOPOSReceipt[i].strText.find(Crlf(3) + card + kCrLf + auth + kCrLf + amount + Crlf(8)),
                  std::string::npos)
            << garrOPOSReceipt[i].strText;
        EXPECT_GE(TableCall(control_->calls, ";;;" + card + ";" + auth + ";" + amount +
                                                 ";;;;;;;X_____________________________;I agree to pay the above;"
                                                 "total amount;;;;;;"),
                  0);
        // The slips carry this transaction's receipt number.
        EXPECT_EQ(garrOPOSReceipt[i].strBarCode, "R-000123");
    }
}

TEST_F(Vur2009ReceiptTest, TwoCardPaymentsGiveTwoSlipsEachWithItsOwnCard) {
    // Both payments have the same amount, so the amount alone cannot tell them apart. Each history
    // row may serve only one slip, and they are used in stored order: F1 first, then F2.
    AddAccountHistory(9003, 20.00, "4000000000000002", "F1", "1228");
    AddAccountHistory(9003, 20.00, "4000000000000010", "F2", "1229");
    ObjectRef receipt = NewReceipt();
    Render(receipt, 9003);

    ASSERT_EQ(garrOPOSReceipt.size(), 4u);
    EXPECT_NE(garrOPOSReceipt[0].strText.find("XXXXXXXXXXXX0002" + kCrLf + "AUTH:    F1"), std::string::npos);
    EXPECT_NE(garrOPOSReceipt[1].strText.find("XXXXXXXXXXXX0010" + kCrLf + "AUTH:    F2"), std::string::npos);
    EXPECT_EQ(CallsTo(68).size(), 2u);
}

TEST_F(Vur2009ReceiptTest, CashBackPaymentSlipShowsItsCardAndApproval) {
    // The tender entries hold the sum taken from the card; the history rows
    // hold the purchase, the cash-back and the gratuity apart. The first two
    // payments take the same sum from two cards.
    AddAccountHistory(9004, 25.00, "4000000000000028", "G1", "1228", 20.00);
    AddAccountHistory(9004, 45.00, "4000000000000036", "G2", "1229");
    AddAccountHistory(9004, 10.30, "4000000000000044", "G3", "0130", 0, 2.50);
    struct Row {
        const char* id;
        const char* masked;
        const char* approval;
        double amount;
    };
    // The amounts are the sums taken from the cards: 25.00 plus 20.00 cash-back is 45.00, and
    // 10.30 plus 2.50 gratuity is 12.80. The second payment is 45.00 by itself, so the first two
    // agree in amount and must still get different cards.
    const Row rows[] = {
        {"cash-back", "XXXXXXXXXXXX0028", "G1", 45.00},
        {"same-sum-second-card", "XXXXXXXXXXXX0036", "G2", 45.00},
        {"gratuity", "XXXXXXXXXXXX0044", "G3", 12.80},
    };
    ObjectRef receipt = NewReceipt();
    Render(receipt, 9004);

    EXPECT_TRUE(BoxPrompts().empty()) << forms::transcript::Text();
    ASSERT_EQ(garrOPOSReceipt.size(), 5u);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.id);
        EXPECT_NE(garrOPOSReceipt[i].strText.find(std::string("Visa        ") + row.masked + kCrLf + "AUTH:    " +
                                                  row.approval + kCrLf + "AMOUNT:    " + Money(row.amount)),
                  std::string::npos)
            << garrOPOSReceipt[i].strText;
    }
}

TEST_F(Vur2009ReceiptTest, HeaderForTransactionZeroEndsTheRenderingSilently) {
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    // Transaction 0 stops at the header: no message, no sales title, and the document stays open
    // because call 66 is not reached.
    Render(receipt, 0);

    EXPECT_TRUE(BoxPrompts().empty());
    EXPECT_TRUE(CallsTo(66).empty());
    EXPECT_TRUE(window_->vpReport.InDocument());
    // Call 2 sets a font name. Since the bar code font was never chosen, the rendering did not get
    // as far as a page footer.
    for (const ControlCall& call : CallsTo(2)) EXPECT_NE(call.args.at(0), "3 of 9 Barcode");
    for (const auto& body : TableBodies()) EXPECT_NE(body, "Sales Receipt");
    // The receipt's element and the spare one exist already, but the footer and the bar code were
    // never filled in.
    ASSERT_EQ(garrOPOSReceipt.size(), 2u);
    EXPECT_EQ(garrOPOSReceipt[0].strFooter, "");
    EXPECT_EQ(garrOPOSReceipt[0].strBarCode, "");
    // Called directly, the header section reports the stop by returning False.
    EXPECT_FALSE(vb::CBool(com::Call(receipt, "PrintTransactionHeaderPOS2009")));
}

TEST_F(Vur2009ReceiptTest, UnknownTransactionWritesNoHeaderAndKeepsTheProperties) {
    ObjectRef receipt = NewReceipt();
    Render(receipt, 9001);
    // TransactionNumber is left out on purpose: it follows the argument even when no header row is
    // found, as the check further down shows.
    const char* names[] = {"Register", "BatchNumber", "Cashier", "TransactionDate", "TransactionTime", "Customer"};
    std::vector<std::string> before;
    for (const char* name : names) before.push_back(vb::CStr(com::Get(receipt, name)));

    Render(receipt, 4242);
    std::vector<std::string> after;
    for (const char* name : names) after.push_back(vb::CStr(com::Get(receipt, name)));
    EXPECT_EQ(after, before);
    // The number is the argument's: no header row replaced it.
    EXPECT_EQ(vb::CLng(com::Get(receipt, "TransactionNumber")), 4242);
    EXPECT_EQ(Of(receipt).TopText().find("Sales Receipt"), std::string::npos);
    // The calls of both renderings are still recorded, one end for each. An unknown number, unlike
    // zero, runs through to the end of its document.
    EXPECT_EQ(CallsTo(66).size(), 2u);
}

TEST_F(Vur2009ReceiptTest, HeaderTitleDetailTableAndOposLines) {
    ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    Render(receipt, 9002);

    const auto& calls = control_->calls;
    const int title = TableCall(calls, "Sales Receipt");
    // The sequence checked next begins five calls before the title table.
    ASSERT_GE(title, 5);
    // The title is set in size 12 with setting 4 switched on, both before the table is added. The
    // detail table below has to switch back to size 7 and off again, or it would be drawn like the
    // title.
    ExpectCalls(calls, title - 5,
                {{108, {"6"}}, {159, {}}, {132, {"4"}}, {4, {"True"}}, {3, {"12"}}, {134, {"^3300;", "", "Sales Receipt"}},
                 {161, kCellDefault}, {160, {}}});

    // The stored time is in UTC. The database's own function converts it, so the expected texts
    // are in local time just like the printed ones.
    const Variant time = Single("SELECT dbo.UtcToLocalTime(Time) FROM [Transaction] WHERE ID = 9002");
    const std::string date = vb::Format(Variant(vb::CDate(time)), "Short Date");
    const std::string clock = vb::Format(Variant(vb::CDate(time)), "HH:MM:SS AM/PM");
    // The drawn table uses the labels Sales, Assistant and Till, while the ticket lines checked
    // below keep Transaction Number, Cashier and Register. A change to one set does not change the
    // other.
    const int detail = TableCall(calls, "Sales: | R-000124;Account | C0001;Date:   " + date + " | Time   " + clock +
                                            ";Assistant:   100 | Till:   1");
    ASSERT_GE(detail, 0) << ::testing::PrintToString(TableBodies());
    // The body is taken from the call just found, so this checks only the order of the settings
    // around the table, its format and its closing call.
    ExpectCalls(calls, detail - 4,
                {{159, {}}, {132, {"0"}}, {3, {"7"}}, {4, {"False"}}, {134, {"<~1650|<~1650", "", calls[detail].args[2]}},
                 {160, {}}});
    // The blank lines' ends come before the title and the detail lines.
    const std::string top = Of(receipt).TopText();
    const std::string header = kCrLf + kCrLf + "Sales Receipt" + kCrLf + kCrLf +
                               Cell28("Transaction Number #:") + Cell28("R-000124") + kCrLf + Cell28("Account") +
                               Cell28("C0001") + kCrLf + Cell28("Date:   " + date) + Cell28("Time   " + clock) + kCrLf +
                               Cell28("Cashier   100") + Cell28("Register #:   1") + kCrLf;
    EXPECT_NE(top.find(header), std::string::npos) << top;
}

TEST_F(Vur2009ReceiptTest, PropertiesReadTheHeaderRow) {
    ObjectRef receipt = NewReceipt();
    struct Row {
        const char* id;
        std::int32_t transaction;
        std::string customer;
    };
    // With a first name only, the name stands alone and no comma is written before it.
    const Row rows[] = {
        {"last-and-first", 9001, "Smith, John"},
        {"first-only", 9002, "John"},
    };
    // One receipt renders both transactions, so the second pass also shows that the properties of
    // the first are replaced.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Render(receipt, row.transaction);
        const Variant time = Single("SELECT dbo.UtcToLocalTime(Time) FROM [Transaction] WHERE ID = " +
                                    std::to_string(row.transaction));
        EXPECT_EQ(vb::CStr(com::Get(receipt, "Customer")), row.customer);
        EXPECT_EQ(vb::CStr(com::Get(receipt, "TransactionDate")), vb::Format(Variant(vb::CDate(time)), "Short Date"));
        EXPECT_EQ(vb::CStr(com::Get(receipt, "TransactionTime")),
                  vb::Format(Variant(vb::CDate(time)), "HH:MM:SS AM/PM"));
        // The property gives the transaction's ID, not the receipt number that is printed and used
        // as the bar code.
        EXPECT_EQ(vb::CLng(com::Get(receipt, "TransactionNumber")), row.transaction);
        EXPECT_EQ(vb::CStr(com::Get(receipt, "Cashier")), "SamCashier");
        EXPECT_EQ(vb::CStr(com::Get(receipt, "Register")), "1");
        EXPECT_EQ(vb::CLng(com::Get(receipt, "BatchNumber")), 101);
    }
}

} // namespace
} // namespace vx::eft
