// ReportPrintingTest.cpp - the report control printing to a Windows
// printer's spool: driven by dispatch id as the tender record window drives
// it, read back as records and paper text.
#include "platform/opos/ReportPrinting.h"

#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/opos/Printer.h"
#include "platform/opos/Spool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vx::opos {
namespace {

using vb::Variant;

// Prints reports to a printer's spool and checks the records, the paper text and the spool file
// itself. The form holds a report control that the first two tests drive by dispatch id: put the
// device name in 27, call 65, add tables, then call 66 and 70. The last test builds the pages as
// plain structures and hands them to PrintReport directly. In each case the outcome is read from
// the spool or its folder, not from the control.
class frmRecord : public forms::Form {
public:
    frmRecord() : Form("frmRecord") {}
    forms::ReportControl VSPrinter1{this, "VSPrinter1"};

    Variant Call(std::int32_t id, std::vector<Variant> args = {}) {
        return com::InvokeById(forms::DispatchOf(VSPrinter1), id, vb::InvokeKind::Method, args);
    }
    void Put(std::int32_t id, Variant value) {
        std::vector<Variant> args{std::move(value)};
        com::InvokeById(forms::DispatchOf(VSPrinter1), id, vb::InvokeKind::PropertyPut, args);
    }
    // CLng converts whatever numeric type the property returns, so callers can calculate with a
    // plain integer.
    std::int32_t GetId(std::int32_t id) {
        return vb::CLng(com::InvokeById(forms::DispatchOf(VSPrinter1), id, vb::InvokeKind::PropertyGet, {}));
    }
    // Method 159, the table through 134, font size 3 and bold 4, method 160.
    void Table(const std::string& format, const std::string& header, const std::string& body, double size, bool bold) {
        Call(159);
        Call(134, {Variant(format), Variant(header), Variant(body)});
        // The font is put after the table's text but before 160, and still applies to that table:
        // the two tables in the first test come out with different fonts.
        Put(3, Variant(size));
        Put(4, Variant(bold));
        Call(160);
    }
};

class ReportPrintingTest : public forms::testing::ScriptedOperatorTest {};

TEST_F(ReportPrintingTest, PrintDocumentDrawsTheTablesOnTheNamedPrinter) {
    auto f = forms::NewInstance<frmRecord>();
    f->Put(27, Variant("Receipt Printer"));
    // The width left between the margins: 9360 twips is 65 columns of 144, from column 10 to
    // column 75.
    const std::int32_t w = f->GetId(31) - f->GetId(49) - f->GetId(51);
    ASSERT_EQ(w, 9360);
    f->Call(65);
    f->Table("<" + std::to_string(w), "Tender Record", ";;", 15, true);
    const std::string half = std::to_string(w / 2);
    // In the format a bar separates columns, with < for left and > for right alignment. In the
    // body a bar separates cells and a semicolon rows, so the double semicolon leaves an empty row
    // before the signature. The empty header prints no row.
    f->Table("<" + half + "|>" + half, "", "Card:|1234;Amount:|12.00;;Signature:", 12, false);
    f->Call(66);
    f->Call(70);

    // The amount is right-aligned in the second column: it ends at the right
    // margin (10800 twips, column 75); the header row, three empty body rows
    // of the title, then the four detail rows.
    const std::string expected = std::string(10, ' ') + "Tender Record\n\n\n\n" + std::string(10, ' ') +
                                 "Card:" + std::string(56, ' ') + "1234\n" + std::string(10, ' ') + "Amount:" +
                                 std::string(53, ' ') + "12.00\n\n" + std::string(10, ' ') + "Signature:\n" +
                                 kEndOfDocumentLine + "\n";
    // Both amounts end at column 75: 10 + 5 + 56 + 4 for the card line and 10 + 7 + 53 + 5 for the
    // amount line.
    EXPECT_EQ(PaperText("Receipt Printer"), expected);

    struct Font {
        std::string name;
        std::int64_t height;
        std::int64_t bold;
        bool operator==(const Font&) const = default;
    };
    std::vector<Font> fonts;
    std::vector<std::string> ops;
    for (const auto& record : ReadSpool("Receipt Printer")) {
        EXPECT_EQ(record.kind, "windows");
        // Runs of the same operation are stored once, which keeps the list short without changing
        // its first and last entries.
        if (ops.empty() || ops.back() != record.op) ops.push_back(record.op);
        if (record.op == "font") fonts.push_back({record.Text("name"), record.Number("height"), record.Number("bold")});
    }
    EXPECT_EQ(ops.front(), "doc-start");
    EXPECT_EQ(ops.back(), "doc-end");
    // One font record is expected per table, not per row. Heights are twips at 20 to the point, so
    // size 15 gives 300 and size 12 gives 240.
    EXPECT_EQ(fonts, (std::vector<Font>{{"Arial", 300, 1}, {"Arial", 240, 0}}));

    struct stat st {};
    ASSERT_EQ(::stat(SpoolPath("Receipt Printer").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ReportPrintingTest, DeviceNamesTheSpoolFileInsideThePrintersFolder) {
    ASSERT_TRUE(RegisterPrinter("Office", true));
    auto f = forms::NewInstance<frmRecord>();
    struct Row {
        const char* id;
        std::string device;
        std::string spool; // the file in printers/
    };
    // Slashes and backslashes in a device name become underscores while dots and spaces stay. Only
    // Office is registered, so the other rows also show that an unregistered name gets a spool
    // file.
    const Row rows[] = {
        {"empty-is-the-default-printer", "", "Office.spool"},
        {"named", "Back Office", "Back Office.spool"},
        {"parent-folders-stay-inside", "../../escape", ".._.._escape.spool"},
        {"network-printer", "\\\\server\\slips", "__server_slips.spool"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        f->Put(27, Variant(row.device));
        f->Call(65);
        f->Table("<2000", "", "x", 10, false);
        f->Call(66);
        f->Call(70);
        EXPECT_TRUE(std::filesystem::exists(root() / "printers" / row.spool));
    }
    // This is where "../../escape" would lead from the printers folder if it were used as a path.
    EXPECT_FALSE(std::filesystem::exists(root().parent_path() / "escape.spool"));
}

TEST_F(ReportPrintingTest, PagesArePageBreaksOfOneDocumentWithTheirPictures) {
    forms::ReportTable table;
    // The column is centred and 1440 twips wide, which is ten characters.
    table.columns = {{'^', 1440}};
    table.rows = {{"ab"}, {"abcdefghijkl"}};
    table.fontName = "3 of 9 Barcode";
    table.fontSize = 10;
    table.left = 1440;
    forms::ReportPage first;
    first.tables.push_back(table);
    forms::ReportPage second;
    second.pictures.push_back({"C:\\Vx\\VxImageFile.bmp", 1440, 7148});
    PrintReport("Slips", {first, second});

    // "ab" is centred in ten columns; the long row starts at its column.
    EXPECT_EQ(PaperText("Slips"), std::string(14, ' ') + "ab\n" + std::string(10, ' ') +
                                      "abcdefghijkl\n\f\n[picture C:\\Vx\\VxImageFile.bmp]\n" + kEndOfDocumentLine +
                                      "\n");
    std::size_t starts = 0;
    for (const auto& record : ReadSpool("Slips")) {
        starts += record.op == "doc-start";
        if (record.op == "picture") {
            // The position is kept in the spool record, while the paper text shows just a line
            // with the picture's path.
            EXPECT_EQ(record.Number("x"), 1440);
            EXPECT_EQ(record.Number("y"), 7148);
        }
        if (record.op == "font") {
            EXPECT_EQ(record.Text("name"), "3 of 9 Barcode");
        }
    }
    // Two pages still make one document, so a single start record is expected.
    EXPECT_EQ(starts, 1u);
}

} // namespace
} // namespace vx::opos
