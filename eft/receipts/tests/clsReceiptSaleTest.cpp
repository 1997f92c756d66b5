// The renderer's sale sections driven through PrintReceipt: item lines,
// tax lines and tender lines, as table rows on the report control and as
// OPOS lines of the ticket.
#include "eft/receipts/clsReceipt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "eft/receipts/tests/JournalTest.h"
#include "eft/session/clsOPOS.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Format.h"

namespace vx::eft::testing {
namespace {

// Expected amounts go through the library's own currency formatter, so the tests compare with
// whatever symbol, separators and minus form it gives and hold no fixed money text.
std::string Cur(double amount) { return vb::FormatCurrency(vb::Variant(amount)); }

// The rows of a table body (cut at ";").
std::vector<std::string> Rows(const std::string& body) {
    // A row counts only once a ";" closes it, and text after the last ";" is dropped. So "a;b;"
    // gives "a" and "b", ";;" gives two empty rows, and an empty body gives no rows.
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = body.find(';', start);
        if (end == std::string::npos) break;
        rows.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

// Whether `part` occurs in `whole` as consecutive elements.
bool Contains(const std::vector<std::string>& whole, const std::vector<std::string>& part) {
    // The part must stand in one unbroken run and in order, so an extra row between two expected
    // ones makes the check fail. The tests use this to show that an optional row was left out.
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// The two fixtures come from different journal bases, so the lookup they share sits here as a
// static method and takes the recorded calls as an argument.
class SaleSections {
public:
    // The table added with a body beginning `start`, or "" (format, body).
    static std::pair<std::string, std::string> Table(const std::vector<ControlCall>& adds, const std::string& start) {
        // The first table whose body starts with the text wins. Element 0 of the arguments is the
        // column format and element 2 the body; at() throws on a shorter list, so pass only the
        // table calls (134).
        for (const ControlCall& call : adds) {
            if (call.args.at(2).rfind(start, 0) == 0) return {call.args.at(0), call.args.at(2)};
        }
        // A missing table gives two empty strings. Rows() then yields nothing, and the caller's
        // comparison fails instead of reading a wrong table.
        return {};
    }
};

class ClassicSaleTest : public ClassicJournalTest {
protected:
    // The flag has to be set before the rendering, since it decides whether the sections are drawn
    // as tables. The check for message boxes is an EXPECT, so a failing rendering still hands back
    // its receipt and the test can show what was printed.
    vb::ObjectRef RenderWindows(std::int32_t number, bool windows = true) {
        vb::ObjectRef receipt = NewReceipt();
        com::Let(receipt, "flagWindows", windows);
        Render(receipt, number);
        EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
        return receipt;
    }
    std::pair<std::string, std::string> Table(const std::string& start) { return SaleSections::Table(CallsTo(134), start); }
    // The value put into table setting 108 last before the table whose body
    // begins with `start`.
    std::string SettingBefore(const std::string& start) {
        // Walks the calls in the order they were made and keeps the latest 108 value, because a
        // setting counts for the tables that follow it. An empty result means the table came
        // before any such setting; "no table" means it was not found.
        std::string value;
        for (const ControlCall& call : control_->calls) {
            if (call.dispid == 108) value = call.args.at(0);
            if (call.dispid == 134 && call.args.at(2).rfind(start, 0) == 0) return value;
        }
        return "no table";
    }
};

class VurSaleTest : public Vur2009JournalTest {
protected:
    std::pair<std::string, std::string> Table(const std::string& start) { return SaleSections::Table(CallsTo(134), start); }
};

// This rule is the first row of the item table and so serves as the key for finding it. It appears
// again under the column titles.
const char* const kHeading = "===================|===================|===================";

TEST_F(ClassicSaleTest, TheThreeTablesUseTheirFormatsAndSettings) {
    RenderWindows(60);
    EXPECT_EQ(Table(kHeading).first, "<~825|<~1320|>~825");
    EXPECT_EQ(SettingBefore(kHeading), "9");
    EXPECT_EQ(Table("|Sub Total|").first, "<~825|>~1320|>~825");
    EXPECT_EQ(SettingBefore("|Sub Total|"), "9");
    EXPECT_EQ(Table("|Cash  Tendered|").first, "<~825|>~1320|>~825");
    EXPECT_EQ(SettingBefore("|Cash  Tendered|"), "0");
}

TEST_F(ClassicSaleTest, ItemRowsShowDiscountsSerialsReturnsAndQuantities) {
    vb::ObjectRef receipt = RenderWindows(60);
    const std::vector<std::string> rows = Rows(Table(kHeading).second);
    // Four rows are the bare frame: rule, titles, rule and closing rule. The test stops here if
    // they are missing, because rows[1] and back() are read next.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[1], "Item | Description | Amount");
    EXPECT_EQ(rows.back(), "||===================");
    struct Case {
        const char* id;
        std::vector<std::string> rows;
    };
    // The amount column holds the price before discount: 3 at 8 is 24, and with the discount of 6
    // the row shows 30. With quantity 1 only the discount code is printed, and the next item
    // follows at once without a discount or quantity row. The return shows -10 and -1 at 8, but
    // its discount of 2 stays positive. Its case ends with the closing rule, which fixes it as the
    // last item.
    const Case cases[] = {
        {"quantity-3",
         {"1001 | T-Shirt | " + Cur(30), "|Discount code:  D1|", "|Discount|" + Cur(6) + "|", "|3 @ " + Cur(8) + "|"}},
        {"quantity-1", {"1001 | T-Shirt | " + Cur(10), "|Discount code:  D1|", "5001 | Camera | " + Cur(100)}},
        {"serial-2-only", {"5001 | Camera | " + Cur(100), " | S/N:  SN-B | ", "1002 | Jeans | " + Cur(30)}},
        {"type-0-no-serials", {"1002 | Jeans | " + Cur(30), "1001 | T-Shirt | " + Cur(-10)}},
        {"offline-return",
         {"1001 | T-Shirt | " + Cur(-10), "|Discount code:  D1|", "|Return offline code:  DAMAGED|",
          "|Discount|" + Cur(2) + "|", "|-1 @ " + Cur(8) + "|", "||==================="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(Contains(rows, c.rows)) << Table(kHeading).second;
    }
    // Counted over the whole table, so a serial number printed under one of the other items would
    // fail here even if the runs above still matched.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.find("S/N:") != std::string::npos; }), 1);

    const std::vector<std::string> lines = Lines(Of(receipt).TopText());
    // Compares whole ticket lines, so wrong padding or a shifted amount fails just like a wrong
    // text.
    auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has(Line("1001", "T-Shirt", Cur(30), false, true)));
    EXPECT_TRUE(has(Line("", "Discount code:  D1", "", false, false)));
    EXPECT_TRUE(has(Line("", "Discount", Cur(6), false, true)));
    EXPECT_TRUE(has(Line("", "3 @ " + Cur(8), "", false, false)));
    EXPECT_TRUE(has(Line("", "S/N:  SN-B", "", false, false)));
    EXPECT_TRUE(has(Line("================", "========================", "================", false, true)));
}

TEST_F(ClassicSaleTest, TotalsSumTheTaxesByDescriptionAndCutLongOnesOnTheTicket) {
    vb::ObjectRef receipt = RenderWindows(60);
    // Net amounts after discount: 3 x 8, 8, 100, 30 and the return of -8 make 154. The taxes of
    // 3.50 and 0.25 bring the total to 157.75.
    const double subTotal = 24 + 8 + 100 + 30 - 8;
    const std::vector<std::string> rows = Rows(Table("|Sub Total|").second);
    EXPECT_TRUE(Contains(rows, {"|Sub Total|" + Cur(subTotal)}));
    EXPECT_TRUE(Contains(rows, {"|GST|" + Cur(3.5)})) << "two taxes of one description give one row";
    EXPECT_TRUE(Contains(rows, {"|Environmental Levy On Plastics|" + Cur(0.25)})) << "the table keeps the whole text";
    EXPECT_TRUE(Contains(rows, {"|Total|" + Cur(subTotal + 3.75), "", ""}));
    // Sub total, two tax rows, total and two blank rows. A seventh row would mean that a tax was
    // not merged into its description.
    EXPECT_EQ(rows.size(), 6u);

    const std::vector<std::string> lines = Lines(Of(receipt).TopText());
    auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has(Line("", "Sub Total", Cur(subTotal), true, true)));
    // The ticket's middle column takes 24 characters, so the text stops after "Pl" while the
    // amount keeps its place.
    EXPECT_TRUE(has(Line("", "Environmental Levy On Pl", Cur(0.25), true, true)));
    EXPECT_TRUE(has(Line("", "GST", Cur(3.5), true, true)));
    EXPECT_TRUE(has(Line("", "Total", Cur(subTotal + 3.75), true, true)));
    // The lookup above is also content with a repeated line, so the count shows that the merged
    // tax is printed once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Line("", "GST", Cur(3.5), true, true)), 1);
}

TEST_F(ClassicSaleTest, ASaleWithoutEntriesStillPrintsTheFrameOfTheTotals) {
    vb::ObjectRef receipt = RenderWindows(61);
    // With no entries the frame stays complete, and the closing rule follows the title block
    // directly.
    EXPECT_EQ(Rows(Table(kHeading).second),
              (std::vector<std::string>{kHeading, "Item | Description | Amount", kHeading, "||==================="}));
    // Zero amounts are printed, not left out. No tax rows stand between the two totals, but the
    // two blank rows at the end remain.
    EXPECT_EQ(Rows(Table("|Sub Total|").second),
              (std::vector<std::string>{"|Sub Total|" + Cur(0), "|Total|" + Cur(0), "", ""}));
    const std::string top = Of(receipt).TopText();
    EXPECT_NE(top.find(Line("", "Sub Total", Cur(0), true, true)), std::string::npos);
    EXPECT_NE(top.find(Line("", "Total", Cur(0), true, true)), std::string::npos);
    // The rendering ran on to its footer.
    EXPECT_GE(IndexOf(66), 0);
}

TEST_F(ClassicSaleTest, ALongDescriptionIsCutOnTheTicketOnly) {
    vb::ObjectRef receipt = RenderWindows(62);
    EXPECT_TRUE(Contains(Rows(Table(kHeading).second), {"7001 | Extra Long Description Item 30 | " + Cur(5)}));
    // The search text includes the amount, so the description must be cut at 24 characters and
    // still leave the amount in its own column.
    EXPECT_NE(Of(receipt).TopText().find(Line("7001", "Extra Long Description I", Cur(5), false, true)),
              std::string::npos);
}

TEST_F(ClassicSaleTest, TenderLinesMaskTheCardAndShowBalancesAndChange) {
    vb::ObjectRef receipt = RenderWindows(60);
    // The whole list is compared, so order matters: card and approval rows come right after their
    // own tender, balances after the account tender, change last. The mask keeps the last four
    // digits. The new balance is the previous 25 plus the 10 charged now, which gives 35.
    EXPECT_EQ(Rows(Table("|Cash  Tendered|").second),
              (std::vector<std::string>{"|Cash  Tendered|" + Cur(20), "|Credit Card  Tendered|" + Cur(30),
                                        "|Card:  XXXXXXXXXXXX1111|", "|Auth:  A1|", "|Account  Tendered|" + Cur(10),
                                        "|Previous Balance|" + Cur(25), "|New Balance|" + Cur(35),
                                        "|Change  |" + Cur(0)}));
    const std::string top = Of(receipt).TopText();
    // Built by hand because the card and approval lines do not follow the three-column layout: the
    // card text starts after 17 blanks, the approval after 16 + 15 = 31.
    const std::string card = std::string(16, ' ') + " Card:  XXXXXXXXXXXX1111";
    // The three lines are joined into one search text, so the check also proves their order and
    // that nothing is printed between them.
    const std::string tail = Line("", "Credit Card  Tendered", Cur(30), true, true) + "\r\n" + card + "\r\n" +
                             std::string(16, ' ') + std::string(15, ' ') + "Auth:  A1\r\n";
    EXPECT_NE(top.find(tail), std::string::npos) << top;
    EXPECT_NE(top.find(Line("", "Change  ", Cur(0), true, true) + "\r\n\r\n"), std::string::npos);
    // The full number must be missing from both outputs, the drawn tables and the ticket text,
    // since each is put together separately from the same tender.
    for (const std::string& body : TableBodies()) EXPECT_EQ(body.find("4111111111111111"), std::string::npos);
    EXPECT_EQ(top.find("4111111111111111"), std::string::npos);

    // Slips for the cash and the card rows (detail types 0 and 3), then the
    // receipt: its top text is the element before the spare last one.
    ASSERT_EQ(garrOPOSReceipt.size(), 4u);
    const std::string& stored = garrOPOSReceipt[2].strText;
    EXPECT_NE(stored.find("Sub Total"), std::string::npos);
    // The change is the last tender line, so finding it here shows that the text was stored after
    // the tender section had been written.
    EXPECT_NE(stored.find(Line("", "Change  ", Cur(0), true, true)), std::string::npos);
    EXPECT_TRUE(garrOPOSReceipt[3].strText.empty());
}

TEST_F(ClassicSaleTest, AnAccountTenderWithoutAnEarlierReceivableGoesOnToTheFooter) {
    RenderWindows(62);
    const std::vector<std::string> rows = Rows(Table("|Account  Tendered|").second);
    // With no earlier receivable the previous balance counts as 0, so the new balance is just the
    // 5 charged now.
    EXPECT_TRUE(Contains(rows, {"|Previous Balance|" + Cur(0), "|New Balance|" + Cur(5)}));
    EXPECT_GE(IndexOf(66), 0) << "the document was ended";
}

TEST_F(ClassicSaleTest, WithoutWindowsNothingButBarCodesIsDrawnAndTheTicketIsTheSame) {
    vb::ObjectRef drawn = RenderWindows(60);
    // Kept as a copy, so the text of the first rendering is still there to compare with after the
    // second one.
    const std::string expected = Of(drawn).TopText();
    // The recorded calls pile up over renderings. Without clearing them, the tables of the first
    // rendering would fail the check below.
    control_->calls.clear();
    vb::ObjectRef plain = RenderWindows(60, false);
    for (const std::string& body : TableBodies()) EXPECT_EQ(body.find("Sub Total"), std::string::npos) << body;
    // With flagWindows the blank line under the address adds one line end
    // at the start of the receipt's text.
    const std::string top = Of(plain).TopText();
    // The comparison starts at the item titles, which leaves out the address part where the texts
    // differ by a line end. If "Item" were missing, substr() would throw and the test would fail.
    EXPECT_NE(expected.find(top.substr(top.find("Item"))), std::string::npos);
}

TEST_F(VurSaleTest, Vur2009LinesHaveNoTenderedWordAndTheChangeIsUnsigned) {
    vb::ObjectRef receipt = NewReceipt();
    com::Let(receipt, "flagWindows", true);
    Render(receipt, 9010);
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
    // The closing "|" in the search text matters: it finds the bare label and would not match
    // "Cash  Tendered". The payments of 7.50 and 20 equal the total of 27.50, so the change is 0.
    EXPECT_EQ(Rows(Table("|Cash|").second),
              (std::vector<std::string>{"|Cash|" + Cur(7.5), "|Credit Card|" + Cur(20), "|Card:  XXXXXXXXXXXX1111|",
                                        "|Auth:  A1|", "|Change|" + Cur(0)}));
    EXPECT_TRUE(Contains(Rows(Table(kHeading).second),
                         {"1001 | T-Shirt | " + Cur(30), "|Discount code:  D1|", "|Discount|" + Cur(6) + "|",
                          "|3 @ " + Cur(8) + "|"}));
    // 24 for the item and 3.50 tax make 27.50; again two blank rows close the table.
    EXPECT_EQ(Rows(Table("|Sub Total|").second),
              (std::vector<std::string>{"|Sub Total|" + Cur(24), "|GST|" + Cur(3.5), "|Total|" + Cur(27.5), "", ""}));
    const std::string top = Of(receipt).TopText();
    EXPECT_NE(top.find(Line("", "Change", Cur(0), true, true)), std::string::npos);
}

TEST_F(ClassicSaleTest, TransactionZeroPrintsNoItemSection) {
    vb::ObjectRef receipt = NewReceipt();
    // The section is called on its own, before any rendering has given this receipt a number. It
    // answers False and writes neither a table nor ticket text.
    EXPECT_FALSE(vb::CBool(com::Call(receipt, "PrintTransactionDetails")));
    EXPECT_TRUE(CallsTo(134).empty());
    EXPECT_TRUE(Of(receipt).TopText().empty());
}

} // namespace
} // namespace vx::eft::testing
