// KindsTest.cpp - the complex kinds in real windows on a virtual screen
// (forms_window_complex_kinds): the grid's cells, the tabs, the toolbar, the list
// view, the status bar, the menus, a report page and a user control's parts
// where their layouts put them, with their colours and texts, and a person's
// press on each part reaching the model as the operator's action, compared
// through the probe and the screen's pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/forms/window/testing/VirtualScreenTest.h"

namespace vx::forms::window {
namespace {

using testing::Rgb;
using testing::ShownWidget;
using testing::ShownWindow;

class KindsTest : public testing::VirtualScreenTest {
protected:
    // Starts the scene and answers its form's window once shown.
    ShownWindow Scene(const std::string& scene, const std::string& form) {
        form_ = form;
        Start("forms_window_complex_kinds", {scene});
        auto window = AwaitWindow(form);
        if (!window) throw std::runtime_error(form + " was never shown");
        return *window;
    }
    // The window now, once it shows `path` (or, with `shown` false, once it
    // no longer does).
    ShownWindow Showing(const std::string& path, bool shown = true) {
        auto window = AwaitWindow(form_, [&](const ShownWindow& w) { return (w.Widget(path) != nullptr) == shown; });
        if (!window) throw std::runtime_error(form_ + (shown ? " never showed " : " kept showing ") + path);
        return *window;
    }
    static const ShownWidget& Part(const ShownWindow& window, const std::string& path) {
        const ShownWidget* w = window.Widget(path);
        if (!w) throw std::runtime_error(path + " is not in the tree");
        return *w;
    }
    void Press(const ShownWidget& w) { X().Click(w.CentreX(), w.CentreY()); }
    bool AwaitState(const std::string& state) {
        return Await([&] { return Model().Get(form_ + ".lblState", "Caption") == state; }, "lblState \"" + state + "\"");
    }
    int Actions(const std::string& text) {
        int n = 0;
        for (const auto& e : Model().Transcript()) n += e.kind == "action" && e.text == text;
        return n;
    }
    // Whether any pixel of the rectangle differs from `background`.
    bool Inked(int x, int y, int w, int h, const Rgb& background) {
        const std::vector<Rgb> pixels = X().Pixels(x, y, w, h);
        return std::any_of(pixels.begin(), pixels.end(), [&](const Rgb& c) { return !(c == background); });
    }

    std::string form_;
};

constexpr Rgb kWhite{255, 255, 255};

TEST_F(KindsTest, GridCellsSitInTheirRowsAndColumnsInTheirBackColours) {
    const ShownWindow window = Scene("kinds", "frmKinds");
    Shot("grid");
    const ShownWidget& grid = Part(window, "frmKinds.grdItems");
    // Rows of 16 pixels (8.25 points) inside the 1-pixel border; columns of
    // ColWidth / 15, the hidden column 2 taking no room.
    struct Case {
        const char* id;
        int row, col;
        const char* label;
        int x, w;
        const char* colour;   // at the cell's right end, clear of its text
    };
    const Case cases[] = {
        {"heading", 0, 0, "Item", 0, 100, "#c0c0c0"},
        {"data", 1, 0, "Tea", 0, 100, "#ffffff"},
        {"back colour", 2, 1, "2.50", 100, 100, "#ff0000"},
        {"check column after the hidden one", 1, 3, "0", 200, 60, "#ffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ShownWidget& cell = Part(window, "frmKinds.grdItems.cell(" + std::to_string(c.row) + "," + std::to_string(c.col) + ")");
        EXPECT_EQ(cell.label, c.label);
        EXPECT_EQ(cell.x, grid.x + 1 + c.x);
        EXPECT_EQ(cell.y, grid.y + 1 + 16 * c.row);
        EXPECT_EQ(cell.w, c.w);
        EXPECT_EQ(cell.h, 16);
        EXPECT_EQ(testing::ToString(X().Pixel(cell.x + cell.w - 4, cell.CentreY())), c.colour);
    }
    EXPECT_EQ(window.Widget("frmKinds.grdItems.cell(1,2)"), nullptr) << "a hidden column shows no cell";
    // An unticked check cell shows an empty box; its text is not drawn.
    const ShownWidget& check = Part(window, "frmKinds.grdItems.cell(1,3)");
    EXPECT_TRUE(Inked(check.CentreX() - 6, check.CentreY() - 6, 13, 13, kWhite));
    EXPECT_FALSE(Inked(check.CentreX() - 3, check.CentreY() - 3, 7, 7, kWhite));
}

TEST_F(KindsTest, APressOnAPartIsTheOperatorsActionAndAPartThatIsOffTakesNothing) {
    Scene("kinds", "frmKinds");
    struct Case {
        const char* id;
        const char* refused;          // pressed first: a part that is off ("" none)
        const char* refusedAction;
        const char* part;
        const char* state;
        const char* action;
    };
    const Case cases[] = {
        {"grid-cell", "", "", "frmKinds.grdItems.cell(3,1)", "cell 3,1", "cell 3,1 of frmKinds.grdItems"},
        {"check-cell-ticks", "", "", "frmKinds.grdItems.cell(4,3)", "edit 4,3 -1", "cell 4,3 of frmKinds.grdItems"},
        {"tab", "frmKinds.tabMain.tab(3)", "tab 3 of frmKinds.tabMain", "frmKinds.tabMain.tab(1)", "tab 1",
         "tab 1 of frmKinds.tabMain"},
        {"toolbar-button", "frmKinds.tbrMain.button(off)", "button off of frmKinds.tbrMain", "frmKinds.tbrMain.button(new)",
         "button new", "button new of frmKinds.tbrMain"},
        {"lookup-drop-down", "", "", "frmKinds.cboFind.dropdown", "drop-down", "drop-down of frmKinds.cboFind"},
        {"date-picker", "", "", "frmKinds.dtpDate.dropdown", "date", "click frmKinds.dtpDate"},
        {"list-item", "", "", "frmKinds.lvwItems.item(2)", "item 2", "item 2 of frmKinds.lvwItems"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ShownWindow window = Showing(c.part);
        if (*c.refused) Press(Part(window, c.refused));
        Press(Part(window, c.part));
        ASSERT_TRUE(AwaitState(c.state));
        Shot(c.id);
        EXPECT_EQ(Actions(c.action), 1);
        // X events are served in order: the refused press came first and did nothing.
        if (*c.refused) {
            EXPECT_EQ(Actions(c.refusedAction), 0);
        }
    }
    // The front tab's page shows; the other page's controls do not.
    const ShownWindow window = Showing("frmKinds.tabMain.tab(1)");
    EXPECT_TRUE(Part(window, "frmKinds.txtExtra").visible);
    EXPECT_FALSE(Part(window, "frmKinds.txtGeneral").visible);
    EXPECT_EQ(window.Widget("frmKinds.tabMain.tab(2)"), nullptr) << "a hidden tab takes no room";
    EXPECT_FALSE(Part(window, "frmKinds.tabMain.tab(3)").enabled);
    EXPECT_EQ(Part(window, "frmKinds.grdItems.cell(4,3)").label, "-1");
    EXPECT_TRUE(Part(window, "frmKinds.lvwItems.item(2)").focus) << "the chosen item of the focused list";
}

TEST_F(KindsTest, StatusPanelsShowTheirTextsAndASpringPanelTakesTheRest) {
    const ShownWindow window = Scene("kinds", "frmKinds");
    const ShownWidget& bar = Part(window, "frmKinds.sbrMain");
    const ShownWidget& ready = Part(window, "frmKinds.sbrMain.panel(1)");
    const ShownWidget& rest = Part(window, "frmKinds.sbrMain.panel(2)");
    EXPECT_EQ(ready.label, "Ready");
    EXPECT_EQ(rest.label, "Till 1");
    EXPECT_EQ(ready.x, bar.x);
    EXPECT_EQ(ready.w, 1440 / 15) << "MinWidth";
    EXPECT_EQ(rest.x, ready.x + ready.w + 2);
    EXPECT_EQ(rest.x + rest.w, bar.x + bar.w);
    EXPECT_TRUE(Inked(ready.x + 2, ready.y + 2, ready.w - 4, ready.h - 4, Rgb{192, 192, 192})) << "the text is drawn";
}

TEST_F(KindsTest, MenusOpenFromTheBarAndAPressOnAnItemClicksIt) {
    ShownWindow window = Scene("menus", "frmMenus");
    // The bar under the caption moves the client area 20 pixels down.
    EXPECT_EQ(Part(window, "frmMenus.lblState").y, window.y + 4 + 23 + 20 + 300 / 15);
    const ShownWidget file = Part(window, "frmMenus.mnuFile");
    EXPECT_EQ(file.y, window.y + 4 + 23 + 1);
    EXPECT_EQ(file.label, "File");
    EXPECT_GT(Part(window, "frmMenus.mnuHelp").x, file.x + file.w - 1);
    EXPECT_EQ(Part(window, "frmMenus.mnuFileItem(0)").w, 0) << "a closed popup's item is not shown";

    Press(file);
    window = Showing("frmMenus.mnuFile.mnuFileItem(2)");
    Shot("file-open");
    const ShownWidget open = Part(window, "frmMenus.mnuFile.mnuFileItem(0)");
    EXPECT_EQ(open.label, "Open");
    EXPECT_GE(open.y, file.y + file.h) << "the popup drops under its title";
    EXPECT_FALSE(Part(window, "frmMenus.mnuFile.mnuFileItem(3)").enabled);
    Press(Part(window, "frmMenus.mnuFile.mnuFileItem(2)"));
    window = Showing("frmMenus.mnuFile.mnuRecent(1)");
    Shot("recent-open");
    const ShownWidget recent = Part(window, "frmMenus.mnuFile.mnuFileItem(2)");
    EXPECT_GE(Part(window, "frmMenus.mnuFile.mnuRecent(1)").x, recent.x + recent.w) << "a submenu opens beside its item";
    Press(Part(window, "frmMenus.mnuFile.mnuRecent(1)"));
    ASSERT_TRUE(AwaitState("recent 1"));
    EXPECT_EQ(Actions("click frmMenus.mnuRecent(1)"), 1);
    Showing("frmMenus.mnuFile.mnuFileItem(0)", false);

    // A disabled item takes nothing; the press only closes the popup.
    Press(file);
    window = Showing("frmMenus.mnuFile.mnuFileItem(3)");
    Press(Part(window, "frmMenus.mnuFile.mnuFileItem(3)"));
    window = Showing("frmMenus.mnuFile.mnuFileItem(3)", false);
    Press(Part(window, "frmMenus.mnuHelp"));
    ASSERT_TRUE(AwaitState("help"));
    EXPECT_EQ(Actions("click frmMenus.mnuFileItem(3)"), 0);
}

TEST_F(KindsTest, AReportPageShowsItsCellsAtTheirLaidOutPlacesAtItsZoom) {
    // The page sits 8 pixels in; a twip is Zoom / 100 / 15 pixel; rows are
    // 10 points x 24 = 240 twips; the table starts at the 1440-twip margins.
    struct Cell {
        const char* part;
        const char* label;
        int left, top, width;
        bool right;   // right-aligned
    };
    const Cell cells[] = {
        {"frmReport.vspJournal.cell(0,0,0)", "Item", 1440, 1440, 1440, false},
        {"frmReport.vspJournal.cell(0,0,1)", "Amount", 2880, 1440, 2880, true},
        {"frmReport.vspJournal.cell(0,2,0)", "Cake", 1440, 1440 + 2 * 240, 1440, false},
        {"frmReport.vspJournal.cell(0,2,1)", "2.00", 2880, 1440 + 2 * 240, 2880, true},
    };
    for (const int zoom : {100, 50}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        Start("forms_window_complex_kinds", {"report", std::to_string(zoom)});
        form_ = "frmReport";
        const ShownWindow window = Showing("frmReport.vspJournal.cell(0,0,0)");
        Shot("zoom-" + std::to_string(zoom));
        const auto px = [zoom](int twips) { return static_cast<int>(std::lround(twips * zoom / 1500.0)); };
        const ShownWidget& report = Part(window, "frmReport.vspJournal");
        const int pageX = report.x + 8, pageY = report.y + 8;
        for (const Cell& c : cells) {
            SCOPED_TRACE(c.part);
            const ShownWidget& cell = Part(window, c.part);
            EXPECT_EQ(cell.label, c.label);
            EXPECT_EQ(cell.x, pageX + px(c.left));
            EXPECT_EQ(cell.y, pageY + px(c.top));
            EXPECT_EQ(cell.w, px(c.width));
            EXPECT_EQ(cell.h, px(240));
            // The text shows at its end of the cell, and not at the other.
            const int quarter = cell.w / 4;
            EXPECT_TRUE(Inked(c.right ? cell.x + cell.w - quarter : cell.x, cell.y, quarter, cell.h, kWhite));
            EXPECT_FALSE(Inked(c.right ? cell.x : cell.x + cell.w - quarter, cell.y, quarter, cell.h, kWhite));
        }
        // The margin left of the table is blank paper.
        EXPECT_FALSE(Inked(pageX + 2, pageY + px(1440), px(1440) - 4, 3 * px(240), kWhite));
    }
}

TEST_F(KindsTest, AUserControlShowsItsPartsAndAPressOnItsDropButtonAsksForTheList) {
    const ShownWindow window = Scene("user", "frmUser");
    const ShownWidget control = Part(window, "frmUser.ctlItem");
    const ShownWidget field = Part(window, "frmUser.ctlItem.TDBText1");
    EXPECT_EQ(field.label, "Gift");
    EXPECT_EQ(field.x, control.x);
    EXPECT_EQ(field.y, control.y);
    EXPECT_EQ(field.w, 3000 / 15);
    // The form gave the control the focus; it shows on the part that has it.
    EXPECT_EQ(Model().Focus(), "frmUser.ctlItem");
    EXPECT_TRUE(field.focus);
    // The drop-down button is the field's right end, inside its 2-pixel edge.
    X().Click(field.x + field.w - 6, field.CentreY());
    ASSERT_TRUE(AwaitState("lookup"));
    Shot("looked-up");
    EXPECT_EQ(Actions("click frmUser.ctlItem"), 1);
    EXPECT_EQ(Actions("key F4 on frmUser"), 1);
}

// A 16x16 bitmap of one colour (24 bits a pixel, rows bottom up).
std::string SolidBitmap(unsigned char r, unsigned char g, unsigned char b) {
    const auto le = [](std::string& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const std::uint32_t pixels = 16 * 16 * 3;
    std::string bmp = "BM";
    le(bmp, 54 + pixels, 4);
    le(bmp, 0, 4);
    le(bmp, 54, 4);
    le(bmp, 40, 4);
    le(bmp, 16, 4);
    le(bmp, 16, 4);
    le(bmp, 1, 2);
    le(bmp, 24, 2);
    for (int i = 0; i < 6; ++i) le(bmp, 0, 4);
    for (std::uint32_t i = 0; i < 16 * 16; ++i) bmp += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
    return bmp;
}

TEST_F(KindsTest, ToolbarButtonsAndThePictureControlShowTheirPictures) {
    std::filesystem::create_directories(Root() / "drive_c" / "Vx");
    std::ofstream(Root() / "drive_c" / "Vx" / "red.bmp", std::ios::binary) << SolidBitmap(255, 0, 0);
    const ShownWindow window = Scene("pictures", "frmPictures");
    Shot("pictures");
    // The button's image is 16 pixels wide, centred, 3 pixels under its top;
    // the picture sits inside the control's 2-pixel edge.
    const ShownWidget& button = Part(window, "frmPictures.tbrIcons.button(red)");
    const ShownWidget& photo = Part(window, "frmPictures.picPhoto");
    struct Case {
        const char* id;
        int x, y;
        const char* colour;
    };
    const Case cases[] = {
        {"button image", button.CentreX(), button.y + 3 + 8, "#ff0000"},
        {"picture's first pixel", photo.x + 2, photo.y + 2, "#ff0000"},
        {"picture's last pixel", photo.x + 2 + 15, photo.y + 2 + 15, "#ff0000"},
        {"past the picture", photo.x + 2 + 16, photo.y + 2 + 16, "#c0c0c0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(testing::ToString(X().Pixel(c.x, c.y)), c.colour);
    }
}

} // namespace
} // namespace vx::forms::window
