// KindsGrid.cpp - the grid's painter: fixed rows and columns, hidden columns,
// check-box columns, cell back colours, the current cell and an open edit;
// a press on a cell chooses it (act::ChooseCell).
//
// Layout. Rows are as tall as the grid's font in pixels plus 5 (16 pixels,
// 240 twips, at 8.25 points: the grid keeps no row heights). The fixed rows
// stay at the top; the other rows follow from the grid's TopRow. Columns are
// ColWidth / 15 pixels wide, a hidden column takes no room, and there is no
// horizontal scrolling. Fixed cells are drawn in the button face colour; a
// data cell in its CellBackColor, or the grid's BackColor when that is 0. The
// current data cell has a frame, solid while the grid has the focus and
// dotted otherwise; a cell being edited shows the edit text and a caret.
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/forms/Operator.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/KindsDraw.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace vx::forms::window {

namespace {

struct Band {
    int index;   // row or column of the grid
    int at;      // y or x in pixels
    int size;    // height or width
};

struct GridLayout {
    std::vector<Band> rows, cols;
    Box Cell(const Band& row, const Band& col) const { return {col.at, row.at, col.size, row.size}; }
};

int RowPixels(const Grid& grid) { return FontPixels(grid.FontSize()) + 5; }

GridLayout LayOut(const Grid& grid, const Box& box) {
    GridLayout layout;
    const Box inner = Inset(box, 1);
    const int rowPx = RowPixels(grid);
    const int rows = grid.Rows(), cols = grid.Cols();
    int x = inner.x;
    for (int c = 0; c < cols && x < inner.x + inner.w; ++c) {
        if (grid.ColHidden(c)) continue;
        const int w = grid.ColWidth(c) / 15;
        if (w <= 0) continue;
        layout.cols.push_back({c, x, w});
        x += w;
    }
    int y = inner.y;
    const auto addRow = [&](int r) {
        layout.rows.push_back({r, y, rowPx});
        y += rowPx;
    };
    const int fixedRows = std::min(grid.FixedRows(), rows);
    for (int r = 0; r < fixedRows && y < inner.y + inner.h; ++r) addRow(r);
    for (int r = std::max(grid.TopRow(), fixedRows); r < rows && y < inner.y + inner.h; ++r) addRow(r);
    return layout;
}

// FLTK's horizontal alignment for a grid alignment (0-2 left, 3-5 centre,
// 6-8 right, 9 general: numbers right, other text left).
int AlignOf(int flexAlignment, const std::string& text) {
    if (flexAlignment >= 3 && flexAlignment <= 5) return FL_ALIGN_CENTER;
    if (flexAlignment >= 6 && flexAlignment <= 8) return FL_ALIGN_RIGHT;
    if (flexAlignment == 9 && !text.empty()) {
        char* end = nullptr;
        std::strtod(text.c_str(), &end);
        if (end && *end == '\0') return FL_ALIGN_RIGHT;
    }
    return FL_ALIGN_LEFT;
}

bool Ticked(const std::string& cell) {
    if (cell == "-1") return true;
    std::string lower;
    for (char ch : cell) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower == "true";
}

bool IsFixed(const Grid& grid, int row, int col) { return row < grid.FixedRows() || col < grid.FixedCols(); }

void DrawGrid(Control& control, const Box& box, bool focused) {
    auto& grid = static_cast<Grid&>(control);
    const bool enabled = grid.Enabled();
    Fill(box, grid.BackColor());
    Frame(box, kButtonShadow);
    UseFont(grid);
    const GridLayout layout = LayOut(grid, box);
    const Box inner = Inset(box, 1);
    fl_push_clip(inner.x, inner.y, inner.w, inner.h);
    for (const Band& row : layout.rows) {
        for (const Band& col : layout.cols) {
            const Box cell = layout.Cell(row, col);
            const bool fixed = IsFixed(grid, row.index, col.index);
            const std::int32_t own = fixed ? 0 : grid.CellBackColor(row.index, col.index);
            Fill(cell, fixed ? kButtonFace : (own != 0 ? own : grid.BackColor()));
            const std::string text = grid.TextMatrix(row.index, col.index);
            const bool current = !fixed && row.index == grid.Row() && col.index == grid.Col();
            if (current && grid.Editing()) {
                Fill(Inset(cell, 1), kWindowColour);
                PlainText(grid.EditText(), cell, FL_ALIGN_LEFT, kWindowText);
                const int caret = cell.x + 2 + TextPixels(grid.EditText());
                fl_color(static_cast<Fl_Color>(ToFlColor(kWindowText)));
                fl_yxline(std::min(caret, cell.x + cell.w - 2), cell.y + 2, cell.y + cell.h - 3);
            } else if (!fixed && grid.ColDataType(col.index) == flexDTBoolean) {
                CheckMark(cell, Ticked(text), enabled);
            } else {
                const std::int32_t ink = !enabled ? kGrayText : fixed ? kButtonText : grid.ForeColor();
                PlainText(text, cell, AlignOf(grid.ColAlignment(col.index), text), ink);
            }
            // Grid lines on the right and bottom edges of each cell.
            fl_color(static_cast<Fl_Color>(ToFlColor(fixed ? kDarkShadow3d : kButtonShadow)));
            fl_xyline(cell.x, cell.y + cell.h - 1, cell.x + cell.w - 1);
            fl_yxline(cell.x + cell.w - 1, cell.y, cell.y + cell.h - 1);
            if (current) {
                fl_color(static_cast<Fl_Color>(ToFlColor(kWindowText)));
                fl_line_style(focused ? FL_SOLID : FL_DOT, focused ? 2 : 1);
                fl_rect(cell.x + 1, cell.y + 1, cell.w - 2, cell.h - 2);
                fl_line_style(FL_SOLID);
            }
        }
    }
    fl_pop_clip();
}

std::function<void()> PressGrid(Control& control, const Box& box, const Press& press) {
    const GridLayout layout = LayOut(static_cast<Grid&>(control), box);
    for (const Band& row : layout.rows) {
        for (const Band& col : layout.cols) {
            if (!Contains(layout.Cell(row, col), press.x, press.y)) continue;
            return OnControl(control, [r = row.index, c = col.index](Control& target) {
                act::ChooseCell(static_cast<Grid&>(target), r, c);
            });
        }
    }
    return {};
}

void GridParts(Control& control, const Box& box, std::vector<Part>& parts) {
    auto& grid = static_cast<Grid&>(control);
    const bool focused = grid.Parent().ActiveControl() == &grid;
    const GridLayout layout = LayOut(grid, box);
    for (const Band& row : layout.rows) {
        for (const Band& col : layout.cols) {
            const bool current = row.index == grid.Row() && col.index == grid.Col();
            parts.push_back({"cell(" + std::to_string(row.index) + "," + std::to_string(col.index) + ")", "cell",
                             ToUtf8(grid.TextMatrix(row.index, col.index)), layout.Cell(row, col), grid.Enabled(),
                             focused && current});
        }
    }
}

[[maybe_unused]] const bool kRegistered = [] {
    RegisterKind("VSFlexGrid", {DrawGrid, PressGrid, false});
    RegisterParts("VSFlexGrid", GridParts);
    return true;
}();

} // namespace

} // namespace vx::forms::window
