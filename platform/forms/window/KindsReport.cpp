// KindsReport.cpp - the report control's painter: the preview page of its
// document as the page model holds it, at the control's zoom.
//
// The page is drawn white, 8 pixels in from the control's top-left corner on
// the application workspace colour, PageWidth x PageHeight twips at
// twips / 15 * Zoom / 100 pixels. Each table row is the table's font size x
// 24 twips tall (the model's layout), its cells at the table's left edge plus
// the widths of the columns before them, aligned as the column says, in the
// table's font at its size x Zoom / 100 ("3 of 9 Barcode" rows are text, as
// the model keeps them). Pictures are drawn at their place at the same scale.
// Nothing else of the document shows; a press means nothing.
#include "platform/forms/Controls.h"
#include "platform/forms/ReportControl.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/KindsDraw.h"
#include "platform/forms/window/Text.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace vx::forms::window {

namespace {

constexpr int kPageInset = 8;

struct PageScale {
    int x = 0, y = 0;     // the page's top-left corner in the window
    double perTwip = 0;   // pixels per twip
    int Px(int twips) const { return static_cast<int>(std::lround(twips * perTwip)); }
};

PageScale ScaleOf(ReportControl& report, const Box& box) {
    return {box.x + kPageInset, box.y + kPageInset, report.Zoom() / 100.0 / 15.0};
}

const ReportPage* PreviewPage(ReportControl& report) {
    const int page = report.PreviewPage();
    if (page < 1 || page > report.PageCount()) return nullptr;
    return &report.Pages()[static_cast<std::size_t>(page - 1)];
}

struct PlacedCell {
    int table, row, col;
    const std::string* text;
    char alignment;
    Box box;
};

std::vector<PlacedCell> LayOutCells(const ReportPage& page, const PageScale& scale) {
    std::vector<PlacedCell> cells;
    for (std::size_t t = 0; t < page.tables.size(); ++t) {
        const ReportTable& table = page.tables[t];
        const int line = static_cast<int>(table.fontSize * 24);
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const int top = table.top + static_cast<int>(r) * line;
            int left = table.left;
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                const int width = table.columns[c].width;
                if (c < table.rows[r].size()) {
                    const int x0 = scale.x + scale.Px(left), y0 = scale.y + scale.Px(top);
                    cells.push_back({static_cast<int>(t), static_cast<int>(r), static_cast<int>(c), &table.rows[r][c],
                                     table.columns[c].alignment,
                                     {x0, y0, scale.x + scale.Px(left + width) - x0, scale.y + scale.Px(top + line) - y0}});
                }
                left += width;
            }
        }
    }
    return cells;
}

// The picture a page names by its Windows path, read once per path.
const Picture* PagePicture(const std::string& path) {
    static std::map<std::string, Picture> pictures;
    auto it = pictures.find(path);
    if (it == pictures.end()) {
        Picture picture;
        try {
            picture = LoadPicture(path);
        } catch (const std::exception&) {
            // A picture gone since the page was made shows as nothing.
        }
        it = pictures.emplace(path, picture).first;
    }
    return it->second.empty() ? nullptr : &it->second;
}

void DrawReport(Control& control, const Box& box, bool focused) {
    (void)focused;
    auto& report = static_cast<ReportControl&>(control);
    Fill(box, kAppWorkspace);
    const ReportPage* page = PreviewPage(report);
    if (!page) return;
    const PageScale scale = ScaleOf(report, box);
    const Box paper{scale.x, scale.y, scale.Px(report.PageWidth()), scale.Px(report.PageHeight())};
    Fill(Box{paper.x + 3, paper.y + 3, paper.w, paper.h}, kDarkShadow3d);
    fl_color(FL_WHITE);
    fl_rectf(paper.x, paper.y, paper.w, paper.h);
    fl_color(FL_BLACK);
    fl_rect(paper.x, paper.y, paper.w, paper.h);
    for (const ReportPicture& placed : page->pictures) {
        const Picture* picture = PagePicture(placed.path);
        if (!picture) continue;
        DrawPicture(*picture, Box{scale.x + scale.Px(placed.x), scale.y + scale.Px(placed.y), scale.Px(picture->width * 15),
                                  scale.Px(picture->height * 15)});
    }
    const std::vector<PlacedCell> cells = LayOutCells(*page, scale);
    int fontTable = -1;
    for (const PlacedCell& cell : cells) {
        if (cell.table != fontTable) {
            const ReportTable& table = page->tables[static_cast<std::size_t>(cell.table)];
            const FontChoice font = ChooseFont(table.fontName, table.fontSize * report.Zoom() / 100.0, table.fontBold);
            fl_font(static_cast<Fl_Font>(font.face), static_cast<Fl_Fontsize>(font.pixels));
            fontTable = cell.table;
        }
        const int align = cell.alignment == '>' ? FL_ALIGN_RIGHT : cell.alignment == '^' ? FL_ALIGN_CENTER : FL_ALIGN_LEFT;
        PlainText(*cell.text, cell.box, align, kWindowText);
    }
}

void ReportParts(Control& control, const Box& box, std::vector<Part>& parts) {
    auto& report = static_cast<ReportControl&>(control);
    const ReportPage* page = PreviewPage(report);
    if (!page) return;
    for (const PlacedCell& cell : LayOutCells(*page, ScaleOf(report, box))) {
        parts.push_back({"cell(" + std::to_string(cell.table) + "," + std::to_string(cell.row) + "," +
                             std::to_string(cell.col) + ")",
                         "cell", ToUtf8(*cell.text), cell.box, true, false});
    }
}

[[maybe_unused]] const bool kRegistered = [] {
    RegisterKind("VSPrinter", {DrawReport, nullptr, true});
    RegisterParts("VSPrinter", ReportParts);
    return true;
}();

} // namespace

} // namespace vx::forms::window
