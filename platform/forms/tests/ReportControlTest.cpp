// The report control through its dispatch ids: documents, tables laid out
// over pages with re-entrant page events, pictures, preview and printing.
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ReportControl.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>


namespace vx::forms {
namespace {

using ReportControlTest = testing::ScriptedOperatorTest;
using vb::Variant;

// Drives the report control by numeric dispatch id, by late-bound name and by direct call, then
// checks the pages it laid out. The form hooks the page, zoom and preview events: each goes into a
// log, and the page-begin event also builds a header table of its own through the same ids the
// tests use. Every document follows one order: 65 starts it, 159 opens a table, 134 supplies its
// format, header and rows, 160 closes the table, 66 ends the document. After that the pages can be
// inspected, or sent by 70 to the installed printer.
class frmJournal : public Form {
public:
    frmJournal() : Form("frmJournal") {}
    ReportControl vsPrinter{this, "vsPrinter"};
    std::vector<std::string> log;

protected:
    void Design() override {
        vsPrinter.PageBegins = [this] {
            // The count already includes the page that is beginning, so the first entry reads
            // "begin 1".
            log.push_back("begin " + std::to_string(vsPrinter.PageCount()));
            // A header on every page, built inside the page event.
            Call(159);
            std::vector<Variant> args{Variant("<3000"), Variant(""), Variant("Journal")};
            // The middle argument is the header; left empty it adds no row, so this table holds
            // the single row "Journal". On page 2 the handler runs while the long table is still
            // being laid out, so the control must keep the two tables apart.
            com::InvokeById(Face(), 134, vb::InvokeKind::Method, args);
            Call(160);
        };
        vsPrinter.PageEnds = [this] { log.push_back("end " + std::to_string(vsPrinter.PageCount())); };
        vsPrinter.ZoomChanged = [this] { log.push_back("zoom"); };
        vsPrinter.PreviewPageChanged = [this](int page) { log.push_back("preview " + std::to_string(page)); };
    }

public:
    vb::ObjectRef Face() { return DispatchOf(vsPrinter); }
    Variant Call(std::int32_t id, std::vector<Variant> args = {}) {
        return com::InvokeById(Face(), id, vb::InvokeKind::Method, args);
    }
    void Put(std::int32_t id, std::vector<Variant> args) { com::InvokeById(Face(), id, vb::InvokeKind::PropertyPut, args); }
    Variant GetId(std::int32_t id) { return com::InvokeById(Face(), id, vb::InvokeKind::PropertyGet, {}); }
};

TEST_F(ReportControlTest, TablesBreakOverPagesWithReentrantPageEvents) {
    auto f = NewInstance<frmJournal>();
    // The printable width, as the receipt code reads it: 31 - 49 - 51.
    EXPECT_EQ(vb::CLng(f->GetId(31)) - vb::CLng(f->GetId(49)) - vb::CLng(f->GetId(51)), 9360);
    f->Put(76, {Variant(3)});
    f->Call(65);
    f->Put(2, {Variant("Courier New")});
    f->Put(3, {Variant(10.0)});
    f->Put(4, {Variant(true)});
    f->Call(159);
    std::string body;
    // Cells are split by "|" and records by ";", giving "1|Visa;2|Visa" and so on to 60, with no
    // separator after the last.
    for (int i = 1; i <= 60; ++i) body += (i > 1 ? ";" : "") + std::to_string(i) + "|Visa";
    Variant format("<1000|>2000"), header("No|Card"), rows(body);
    // The variants refer to the three locals, which must outlive the call; the control has to read
    // through the references.
    std::vector<Variant> args{Variant::ByRef(format), Variant::ByRef(header), Variant::ByRef(rows)};
    com::InvokeById(f->Face(), 134, vb::InvokeKind::Method, args);
    f->Put(161, {Variant(22), Variant(1), Variant(0), Variant(1), Variant(1), Variant(1)});
    f->Call(160);
    f->Call(66);

    const auto& pages = f->vsPrinter.Pages();
    // 10 pt: 240 twips a line on 12960 printable twips, 54 lines a page; the
    // header table (in the font current then) takes one line of each page.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(f->log, (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
    ASSERT_EQ(pages[0].tables.size(), 2u);
    EXPECT_EQ(pages[0].tables[0].rows[0][0], "Journal");
    const ReportTable& first = pages[0].tables[1];
    // The page holds 12960 / 240 = 54 lines. The journal header takes one, which leaves 53: the
    // column header and records 1 to 52. Records 53 to 60 go to page 2.
    EXPECT_EQ(first.rows.size(), 53u);   // header row + 52 records
    EXPECT_EQ(first.rows[0][1], "Card");
    EXPECT_EQ(first.fontName, "Courier New");
    EXPECT_TRUE(first.fontBold);
    ASSERT_EQ(first.columns.size(), 2u);
    EXPECT_EQ(first.columns[1].alignment, '>');
    EXPECT_EQ(first.columns[1].width, 2000);
    ASSERT_EQ(first.cellSettings.size(), 1u);
    EXPECT_EQ(first.cellSettings[0].setting, 22);
    EXPECT_EQ(pages[1].tables[0].rows[0][0], "Journal");   // the header landed on page 2
    EXPECT_EQ(pages[1].tables[1].rows.back()[0], "60");
    // Laying out and ending the document must leave this property as it was set.
    EXPECT_EQ(vb::CLng(f->GetId(76)), 3);

    com::Let(f->Face(), "Zoom", 75.0);
    com::Let(f->Face(), "PreviewPage", 2);
    EXPECT_EQ(f->log.back(), "preview 2");
    EXPECT_EQ(f->log[f->log.size() - 2], "zoom");
    EXPECT_EQ(vb::CLng(com::Get(f->Face(), "PageCount")), 2);
}

TEST_F(ReportControlTest, PrintHandsThePagesToTheInstalledPrinterAndPageSetupAsksTheOperator) {
    auto f = NewInstance<frmJournal>();
    std::vector<std::string> devices;
    std::vector<ReportPage> printed;
    // The lambda refers to locals of this test, so the former printer is put back before the first
    // ASSERT, which would leave the test early on failure.
    const ReportPrinter before = SetReportPrinter([&](const std::string& device, const std::vector<ReportPage>& pages) {
        devices.push_back(device);
        printed = pages;
    });
    f->Put(27, {Variant("Receipt Printer")});
    f->Put(49, {Variant(720)});
    f->Call(65);
    // Set after 65, so the header table of page 1 already exists and only the bar code table takes
    // this font.
    f->Put(2, {Variant("3 of 9 Barcode")});
    f->Call(159);
    std::vector<Variant> args{Variant("^4000"), Variant(""), Variant("*12345*")};
    com::InvokeById(f->Face(), 134, vb::InvokeKind::Method, args);
    f->Call(160);
    f->Call(66);
    f->Call(70);
    SetReportPrinter(before);
    EXPECT_EQ(devices, std::vector<std::string>{"Receipt Printer"});
    ASSERT_EQ(printed.size(), 1u);
    // The page header of the page event, one line of 10 points, then the bar code.
    ASSERT_EQ(printed[0].tables.size(), 2u);
    EXPECT_EQ(printed[0].tables[0].rows, std::vector<std::vector<std::string>>{{"Journal"}});
    const ReportTable& table = printed[0].tables[1];
    EXPECT_EQ(table.fontName, "3 of 9 Barcode");
    EXPECT_EQ(table.rows, std::vector<std::vector<std::string>>{{"*12345*"}});
    EXPECT_EQ(table.left, 720);
    // The 1440 is where the page's first table starts, and the journal header above used one line
    // of 240.
    EXPECT_EQ(table.top, 1440 + 240);
    ASSERT_EQ(table.columns.size(), 1u);
    EXPECT_EQ(table.columns[0].alignment, '^');
    EXPECT_EQ(table.columns[0].width, 4000);

    // The page setup dialog goes through the operator like a message box, and its Cancel becomes
    // the return value.
    Script({step::Answer(vbCancel, "Page Setup")});
    EXPECT_EQ(vb::CLng(com::Call(f->Face(), "PageSetup")), vbCancel);
}

TEST_F(ReportControlTest, BadInputRaisesTheRuntimeErrors) {
    auto f = NewInstance<frmJournal>();
    struct Row {
        const char* id;
        std::function<void()> act;
        int error;
    };
    // The rows share one form, so their order matters: the first needs a control that has had no
    // document, and the second leaves a finished one behind. No printer is installed here, hence
    // 482 even with a document to print.
    const Row rows[] = {
        {"print-without-document", [&] { f->Call(70); }, 482},
        {"print-without-printer", [&] { f->Call(65); f->Call(66); f->Call(70); }, 482},
        {"bad-format", [&] { f->vsPrinter.AddTable("<ten", "", "x"); }, 5},
        {"end-without-start", [&] { f->Call(160); }, 5},
        {"missing-picture", [&] { f->vsPrinter.DrawPicture((root() / "none.bmp").string(), 0, 0); }, 53},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        try {
            row.act();
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), row.error);
        }
    }
}

} // namespace
} // namespace vx::forms
