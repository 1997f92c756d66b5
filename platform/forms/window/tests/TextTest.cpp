// The window back end's rules that need no display: Windows-1252 to UTF-8,
// captions, the font and colour mappings, keys as operator input, control
// geometry, and a start that finds no display.
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/forms/window/Backend.h"
#include "platform/forms/window/Painter.h"
#include "platform/forms/window/Text.h"

#include <FL/Enumerations.H>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vx::forms::window {
namespace {

// Checks the conversions between the forms' world and FLTK's: bytes, captions, fonts, colours,
// keys and twips. Nearly all of it is tables, one row per case, with the row's id traced so a
// failure names its case. Only the geometry test needs a loaded form, because a control's box
// depends on its containers. The last test changes the process's environment and settles the
// start's answer for good, so nothing after it in the same process can start the back end.
TEST(TextTest, ToUtf8ConvertsWindows1252AndMarksTheUndefinedBytes) {
    struct Row {
        const char* id;
        std::string cp1252;
        std::string utf8;
    };
    // Each undefined byte becomes one question mark, so four of them give four. The euro is byte
    // 80 in Windows-1252 but U+20AC in Unicode, hence three UTF-8 bytes.
    const Row rows[] = {
        {"ascii", "Close", "Close"},
        {"pound", "\xA3", "\xC2\xA3"},
        {"euro", "\x80", "\xE2\x82\xAC"},
        {"e-acute", "caf\xE9", "caf\xC3\xA9"},
        {"undefined-81", "a\x81z", "a?z"},
        {"undefined-8d-8f-90-9d", "\x8D\x8F\x90\x9D", "????"},
        {"at", "@", "@"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(ToUtf8(row.cp1252), row.utf8);
    }
}

TEST(TextTest, CaptionsDropTheirAmpersandMarks) {
    struct Row {
        const char* id;
        std::string caption;
        std::string shown;
        int underline;
    };
    // The underline is an index into the shown text, not the caption, and -1 means none. In
    // "&&a&b" the pair becomes one "&" at 0, "a" lands at 1, and the mark before "b" gives 2. A
    // second mark is dropped from the text without moving the underline, while a trailing "&" has
    // no letter to mark and stays.
    const Row rows[] = {
        {"mark", "&Close", "Close", 0},
        {"mark-inside", "Cl&ose", "Close", 2},
        {"double", "a&&b", "a&b", -1},
        {"double-then-mark", "&&a&b", "&ab", 2},
        {"first-mark-wins", "&a&b", "ab", 0},
        {"trailing", "ab&", "ab&", -1},
        {"at-is-plain", "@", "@", -1},
        {"at-symbols-are-plain", "@-> @+ @@", "@-> @+ @@", -1},
        {"none", "OK", "OK", -1},
        {"empty", "", "", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const ParsedCaption parsed = ParseCaption(row.caption);
        EXPECT_EQ(parsed.text, row.shown);
        EXPECT_EQ(parsed.underline, row.underline);
    }
}

TEST(TextTest, FontsMapByFamilyWeightAndSize) {
    struct Row {
        const char* id;
        const char* name;
        double points;
        bool bold;
        int face;
        int pixels;
    };
    // Pixels are points times 96/72, rounded to nearest: 8.25 gives 11, 10 gives 13.33 and so 13,
    // 14 gives 18.67 and so 19. At 0.1 point the result would round to 0, so the size is held at
    // 1.
    const Row rows[] = {
        {"sans-serif", "MS Sans Serif", 8.25, false, FL_HELVETICA, 11},
        {"tahoma-bold", "Tahoma", 10, true, FL_HELVETICA_BOLD, 13},
        {"arial", "Arial", 12, false, FL_HELVETICA, 16},
        {"courier-new", "Courier New", 9.75, false, FL_COURIER, 13},
        {"courier-any-case-bold", "COURIER NEW", 8, true, FL_COURIER_BOLD, 11},
        {"lucida-console", "Lucida Console", 8, false, FL_COURIER, 11},
        {"times", "Times New Roman", 14, true, FL_TIMES_BOLD, 19},
        {"unknown-is-sans", "3 of 9 Barcode", 24, false, FL_HELVETICA, 32},
        {"tiny-is-one-pixel", "Arial", 0.1, false, FL_HELVETICA, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const FontChoice f = ChooseFont(row.name, row.points, row.bold);
        EXPECT_EQ(f.face, row.face);
        EXPECT_EQ(f.pixels, row.pixels);
    }
}

TEST(TextTest, ColoursMapVbLongsAndSystemColours) {
    struct Row {
        const char* id;
        std::uint32_t vb;
        std::uint32_t rgb;
    };
    // A VB colour keeps red in its lowest byte, so 00123456 is red 56, green 34, blue 12 and
    // becomes 563412. With the top bit set, the low part is a system colour's index instead; an
    // index with no colour, such as 40, gives black.
    const Row rows[] = {
        {"red", 0x000000FF, 0xFF0000},
        {"blue", 0x00FF0000, 0x0000FF},
        {"mixed", 0x00123456, 0x563412},
        {"window", 0x80000005, 0xFFFFFF},
        {"button-face", 0x8000000F, 0xC0C0C0},
        {"window-text", 0x80000008, 0x000000},
        {"highlight", 0x8000000D, 0x000080},
        {"grey-text", 0x80000011, 0x808080},
        {"tool-tip", 0x80000018, 0xFFFFE1},
        {"undefined-system-colour", 0x80000040, 0x000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(VbColorRgb(static_cast<std::int32_t>(row.vb)), row.rgb);
    }
    // FLTK's RGB form, black kept apart from colour-map entry 0.
    EXPECT_EQ(ToFlColor(0x000000FF), 0xFF000000u);
    // The system colour resolves to FFFFFF first, then moves up eight bits; FLTK uses the low byte
    // for a colour-map index, so it must stay 0 here.
    EXPECT_EQ(ToFlColor(static_cast<std::int32_t>(0x80000005u)), 0xFFFFFF00u);
    // Black moved up the same way would still be 0, which FLTK reads as map entry 0, the
    // foreground colour.
    EXPECT_EQ(ToFlColor(0), static_cast<unsigned>(FL_BLACK));
}

TEST(TextTest, KeysBecomeKeyNamesOrTypedText) {
    using K = KeyInput::Kind;
    struct Row {
        const char* id;
        int key;
        int state;
        std::string text;
        K kind;
        std::string value;
    };
    // Text arrives as UTF-8 and leaves as Windows-1252, so the two bytes of the pound sign come
    // back as the single byte A3. Enter, Tab and Ctrl+C carry control characters as text, yet they
    // must be reported by key name. Shift is named with Tab and F12 but dropped beside Ctrl, and a
    // space counts as typed text.
    const Row rows[] = {
        {"enter", FL_Enter, 0, "\r", K::Key, "Enter"},
        {"keypad-enter", FL_KP_Enter, 0, "\r", K::Key, "Enter"},
        {"escape", FL_Escape, 0, "\x1B", K::Key, "Esc"},
        {"tab", FL_Tab, 0, "\t", K::Key, "Tab"},
        {"shift-tab", FL_Tab, FL_SHIFT, "\t", K::Key, "Shift+Tab"},
        {"f4", FL_F + 4, 0, "", K::Key, "F4"},
        {"shift-f12", FL_F + 12, FL_SHIFT, "", K::Key, "Shift+F12"},
        {"down", FL_Down, 0, "", K::Key, "Down"},
        {"page-down", FL_Page_Down, 0, "", K::Key, "PgDn"},
        {"backspace", FL_BackSpace, 0, "\b", K::Key, "Backspace"},
        {"ctrl-c", 'c', FL_CTRL, "\x03", K::Key, "Ctrl+C"},
        {"ctrl-shift-x", 'x', FL_CTRL | FL_SHIFT, "\x18", K::Key, "Ctrl+X"},
        {"letter", 'a', 0, "a", K::Text, "a"},
        {"capital", 'a', FL_SHIFT, "A", K::Text, "A"},
        {"digit", '7', 0, "7", K::Text, "7"},
        {"space", ' ', 0, " ", K::Text, " "},
        {"pound-from-utf8", 0xA3, 0, "\xC2\xA3", K::Text, "\xA3"},
        {"euro-from-utf8", 0x20AC, 0, "\xE2\x82\xAC", K::Text, "\x80"},
        {"modifier-alone", FL_Shift_L, FL_SHIFT, "", K::Nothing, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const KeyInput k = KeyInputFor(row.key, row.state, row.text);
        EXPECT_EQ(k.kind, row.kind);
        EXPECT_EQ(k.value, row.value);
    }
}

class frmGeometry : public Form {
public:
    frmGeometry() : Form("frmGeometry") {}
    Frame fraTender{this, "fraTender"};
    Label lblAmount{this, "lblAmount"};
    CommandButton cmdok{this, "cmdok"};

protected:
    // Measures are in twips, 15 to a pixel. The label's position counts from the frame's corner,
    // not the form's.
    void Design() override {
        fraTender.Move(1500, 750, 3000, 1500);
        lblAmount.Container(&fraTender);
        lblAmount.Move(150, 300, 1200, 300);
        cmdok.Move(7, 14, 1125, 375);
    }
};

using GeometryTest = testing::ScriptedOperatorTest;

TEST_F(GeometryTest, ControlBoxesArePixelsInsideTheFrameAndTheirContainers) {
    frmGeometry form;
    form.Load();
    struct Row {
        const char* id;
        // The row refers to the form's own control, so the form must outlive the table.
        const Control& control;
        Box box;
    };
    // The frame's 1500 and 750 twips are 100 and 50 pixels. The label adds its own 150 and 300, so
    // its corner is 4 + 100 + 10 = 114 across and 27 + 50 + 20 = 97 down. For cmdok, 14 twips is
    // 0.93 of a pixel and must give 0, where rounding would give 1.
    const Row rows[] = {
        // The client area starts 4 pixels in and below the 23-pixel caption.
        {"on-the-form", form.fraTender, {4 + 100, 27 + 50, 200, 100}},
        {"in-a-container", form.lblAmount, {4 + 100 + 10, 27 + 50 + 20, 80, 20}},
        {"twips-truncate", form.cmdok, {4 + 0, 27 + 0, 75, 25}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const Box b = ControlBox(row.control);
        EXPECT_EQ(b.x, row.box.x);
        EXPECT_EQ(b.y, row.box.y);
        EXPECT_EQ(b.w, row.box.w);
        EXPECT_EQ(b.h, row.box.h);
    }
}

TEST(TextTest, StandardKindsAreRegisteredAndInvisibleKindsDrawNothing) {
    for (const char* kind : {"Label", "TextBox", "CommandButton", "ExButton", "CheckBox", "OptionButton", "Frame",
                             "ComboBox", "ListBox", "ProgressBar", "Image", "PictureBox", "Shape", "Elastic"}) {
        SCOPED_TRACE(kind);
        const KindPainter* p = FindKind(kind);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p->draw, nullptr);
    }
    // These kinds have an entry whose draw is null, which sets them apart from an unknown name,
    // where FindKind itself returns null. Callers must check both before drawing.
    for (const char* kind : {"Timer", "MSComm", "ImageList"}) {
        SCOPED_TRACE(kind);
        const KindPainter* p = FindKind(kind);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->draw, nullptr);
    }
    EXPECT_EQ(FindKind("NoSuchKind"), nullptr);
}

TEST(TextTest, WithoutADisplayNothingStarts) {
    ::unsetenv("VX_OPERATOR");
    ::unsetenv("VX_WINDOW_PROBE");
    ::setenv("DISPLAY", "", 1);
    // A set VX_OPERATOR also keeps the back end from starting, so it is cleared above to leave the
    // empty DISPLAY as the reason.
    EXPECT_FALSE(StartIfWanted());
    EXPECT_EQ(CurrentViewListener(), nullptr);
    // The answer stands for the process.
    ::setenv("DISPLAY", ":0", 1);
    // DISPLAY now names a screen, but the first call's answer is repeated.
    EXPECT_FALSE(StartIfWanted());
    EXPECT_EQ(CurrentViewListener(), nullptr);
}

} // namespace
} // namespace vx::forms::window
