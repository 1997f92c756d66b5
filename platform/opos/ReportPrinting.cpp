// ReportPrinting.cpp - report pages on the Windows Printer object.
#include "platform/opos/ReportPrinting.h"

#include "platform/opos/Printer.h"

#include <memory>

namespace vx::opos {

namespace {

// Where the text of a cell starts: `width` twips from `left`, by `alignment`.
std::int32_t CellX(const Printer& printer, const std::string& text, std::int32_t left, std::int32_t width,
                   char alignment) {
    // For a 1440 twip column and five characters (720 twips), 720 remain: '>' starts at left +
    // 720, '^' at left + 360. Text that fills or exceeds the column starts at its left edge and is
    // not cut.
    const std::int32_t room = width - printer.TextWidth(text);
    if (room <= 0) return left;
    if (alignment == '>') return left + room;
    if (alignment == '^') return left + room / 2;
    return left;
}

void PrintTable(Printer& printer, const forms::ReportTable& table) {
    printer.SetFontName(table.fontName);
    // SetFontSize raises an error for sizes not above 0, so such a table keeps the size set before
    // it.
    if (table.fontSize > 0) printer.SetFontSize(table.fontSize);
    printer.SetFontBold(table.fontBold);
    for (const auto& row : table.rows) {
        std::int32_t left = table.left;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Cells beyond the defined columns have no width, so they all start where the last
            // column ended.
            const bool hasColumn = c < table.columns.size();
            const std::int32_t width = hasColumn ? table.columns[c].width : 0;
            const std::string& text = row[c];
            if (!text.empty()) {
                printer.SetCurrentX(CellX(printer, text, left, width, hasColumn ? table.columns[c].alignment : '<'));
                printer.Print(text, ';');
            }
            left += width;
        }
        // Ends the line even for a row without cells, which gives a blank line.
        printer.Print();
    }
}

// Runs during static initialisation, so linking this file in is enough to register PrintReport.
[[maybe_unused]] const bool kInstalledAtLoad = (InstallReportPrinting(), true);

} // namespace

void PrintReport(const std::string& device, const std::vector<forms::ReportPage>& pages) {
    auto printer = device.empty() ? std::make_unique<Printer>() : std::make_unique<Printer>(device);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // The first page needs no page record, since its first output opens the document.
        if (p > 0) printer->NewPage();
        for (const auto& table : pages[p].tables) PrintTable(*printer, table);
        for (const auto& picture : pages[p].pictures) printer->PaintPicture(picture.path, picture.x, picture.y);
    }
    printer->EndDoc();
}

void InstallReportPrinting() { forms::SetReportPrinter(PrintReport); }

} // namespace vx::opos
