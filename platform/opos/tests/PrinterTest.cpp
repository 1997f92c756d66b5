// PrinterTest.cpp - the Windows Printer object: the page model, documents and
// the printer list.
#include "platform/opos/Printer.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/opos/Spool.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vx::opos {
namespace {

using files::testing::FreshRootTest;
using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

// Prints through the Printer object and reads the result back from the spool, as records and as
// paper text. Positions are in twips, and the expected values put one character at 144 of them.
// Each test works in its own fresh root, so a printer exists in the list only once the test
// registers it. Text is read back after EndDoc or after the printing process has ended, when the
// closing record is in place.
class PrinterTest : public FreshRootTest {};

TEST_F(PrinterTest, RightAlignedAmountEndsAtColumnEighty) {
    ASSERT_TRUE(RegisterPrinter("Office", true));
    Printer printer;
    EXPECT_EQ(printer.DeviceName(), "Office");
    printer.Print("AMOUNT", ';');
    EXPECT_EQ(printer.CurrentX(), 6 * 144);
    // Five characters take 720 twips, so the amount starts 720 before the right edge, at column 75
    // of 80.
    printer.SetCurrentX(printer.ScaleWidth() - printer.TextWidth("12.00"));
    printer.Print("12.00");
    // Without a trailing separator Print ends the line: X returns to 0 and Y moves down 240.
    EXPECT_EQ(printer.CurrentX(), 0);
    EXPECT_EQ(printer.CurrentY(), 240);
    printer.EndDoc();

    const auto records = ReadSpool("Office");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().op, "doc-start");
    EXPECT_EQ(records.back().op, "doc-end");
    EXPECT_EQ(records.back().Text("reason"), "enddoc");
    const std::string paper = PaperText("Office");
    const std::string line = paper.substr(0, paper.find('\n'));
    EXPECT_EQ(line.size(), 80u);
    EXPECT_EQ(line.substr(0, 6), "AMOUNT");
    EXPECT_EQ(line.substr(75), "12.00");
    EXPECT_NE(paper.find(kEndOfDocumentLine), std::string::npos);
}

TEST_F(PrinterTest, PrintZonesAndNewPages) {
    Printer printer("Zones");
    printer.Print("a", ',');
    // A comma moves on to the next zone of 14 columns: "a" ends at column 1 and the position
    // becomes 14, then "b" ends at 15 and it becomes 28.
    EXPECT_EQ(printer.CurrentX(), 14 * 144);
    printer.Print("b", ',');
    EXPECT_EQ(printer.CurrentX(), 28 * 144);
    printer.Print();
    printer.NewPage();
    printer.Print("c");
    printer.EndDoc();
    std::size_t starts = 0;
    std::size_t pages = 0;
    for (const auto& record : ReadSpool("Zones")) {
        starts += record.op == "doc-start";
        pages += record.op == "page";
    }
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(pages, 1u);
    // One letter, 13 blanks, "b" and the newline make 16 characters; the move on to column 28
    // leaves no trailing blanks.
    EXPECT_EQ(PaperText("Zones").substr(0, 16), "a             b\n");
}

TEST_F(PrinterTest, DocumentNeverEndedEndsWithTheProcess) {
    ChildProcess child([](ChildChannel&) {
        Printer printer("Journal");
        printer.Print("left open");
        // std::exit does not destroy local objects, so the closing record cannot come from the
        // destructor of printer.
        std::exit(0); // an ordinary exit, as a program that never calls EndDoc
        return 0;
    });
    EXPECT_EQ(child.Join(), 0);
    const auto records = ReadSpool("Journal");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().op, "doc-end");
    EXPECT_EQ(records.back().Text("reason"), "exit");
    EXPECT_EQ(records.back().pid, child.pid());
}

TEST_F(PrinterTest, PrinterListComesFromTheRegistry) {
    EXPECT_TRUE(PrinterNames().empty());
    EXPECT_EQ(DefaultPrinterName(), "");
    RegisterPrinter("Zebra", false);
    RegisterPrinter("Accounts", true);
    // Zebra was registered first but is listed second, so the list does not follow the order of
    // registration.
    EXPECT_EQ(PrinterNames(), (std::vector<std::string>{"Accounts", "Zebra"}));
    EXPECT_EQ(DefaultPrinterName(), "Accounts");
}

TEST_F(PrinterTest, PageColumnsSetTheWidthOfLaterPrinters) {
    ASSERT_TRUE(RegisterPrinter("Slip", true));
    Printer before;
    EXPECT_FALSE(SetPageColumns("Unknown", 40)) << "only a registered printer takes a width";
    EXPECT_FALSE(SetPageColumns("Slip", 0));
    ASSERT_TRUE(SetPageColumns("Slip", 40));
    Printer after;
    // A printer object keeps the width it was created with; the new setting shows in the one
    // created afterwards.
    EXPECT_EQ(before.ScaleWidth(), kPrintableTwips);
    EXPECT_EQ(after.ScaleWidth(), 40 * kTwipsPerCharacter);
    // The text takes 4 of the 40 columns, so it starts at column 36.
    after.SetCurrentX(after.ScaleWidth() - after.TextWidth("9.99"));
    after.Print("9.99");
    after.EndDoc();
    const std::string paper = PaperText("Slip");
    EXPECT_EQ(paper.substr(0, paper.find('\n')), std::string(36, ' ') + "9.99");
}

} // namespace
} // namespace vx::opos
