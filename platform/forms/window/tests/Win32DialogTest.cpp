// Tests of the Win32 windows in real windows: a dialog from a template is
// shown with its controls at their dialog-unit places (7/4 pixel a
// horizontal unit, 2 a vertical one), its display list's FillRect in its
// colour, and a person's clicks and keys reach it as its commands, through
// the operator; the POS interface server's status dialog shows the same way.
#include "platform/forms/window/testing/VirtualScreenTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vx::forms::window::testing {
namespace {

class Win32DialogTest : public VirtualScreenTest {
protected:
    // The peer's dialog once its commands static shows `said`.
    std::optional<ShownWindow> AwaitSaid(const std::string& said) {
        return AwaitWindow("Peer Dialog", [&](const ShownWindow& w) {
            const ShownWidget* s = w.Widget("102");
            return s && s->label == said;
        });
    }
};

// Where a dialog unit lands on the screen: the template's rule, not the code's.
constexpr int DluX(int units) { return units * 7 / 4; }
constexpr int DluY(int units) { return units * 2; }

// The dialog's client area starts inside its 4-pixel frame and 23-pixel caption.
constexpr int kClientX = DluX(20) + 4;
constexpr int kClientY = DluY(10) + 4 + 23;

TEST_F(Win32DialogTest, ADialogFromATemplateShowsItsControlsAtTheirDialogUnitPlacesAndItsFillInItsColour) {
    Start("win32_peer", {});
    const auto dialog = AwaitWindow("Peer Dialog", [](const ShownWindow& w) { return w.Widget("401") && w.active; });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->kind, "win32");
    EXPECT_EQ(dialog->x, DluX(20));
    EXPECT_EQ(dialog->y, DluY(10));
    EXPECT_EQ(dialog->w, DluX(200) + 8);
    EXPECT_EQ(dialog->h, DluY(100) + 8 + 23);
    struct Placed {
        const char* path;
        const char* kind;
        const char* label;
        int x, y, cx, cy;   // dialog units
        bool enabled;
    };
    const Placed placed[] = {
        {"101", "static", "&Card number", 8, 6, 80, 10, true},
        {"201", "button", "&OK", 8, 80, 40, 14, true},
        {"202", "button", "Cancel", 56, 80, 40, 14, true},
        {"203", "button", "Void", 104, 80, 40, 14, false},
        {"301", "listbox", "", 130, 6, 62, 40, true},
        {"401", "swatch", "", 8, 36, 40, 30, true},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.path);
        const ShownWidget* w = dialog->Widget(p.path);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->kind, p.kind);
        EXPECT_EQ(w->label, p.label);
        EXPECT_EQ(w->x, kClientX + DluX(p.x));
        EXPECT_EQ(w->y, kClientY + DluY(p.y));
        EXPECT_EQ(w->w, DluX(p.cx));
        EXPECT_EQ(w->h, DluY(p.cy));
        EXPECT_EQ(w->enabled, p.enabled);
        EXPECT_TRUE(w->visible);
    }
    // The swatch's FillRect shows in its colour, and the buttons' outlines are
    // drawn where the tree places them.
    struct Sample {
        const char* what;
        int x, y;
        Rgb colour;
    };
    std::vector<Sample> samples{{"the swatch's centre", kClientX + DluX(8) + DluX(40) / 2, kClientY + DluY(36) + DluY(30) / 2,
                                 Rgb{196, 2, 4}}};
    for (const char* button : {"201", "202", "203"}) {
        const ShownWidget* w = dialog->Widget(button);
        ASSERT_NE(w, nullptr);
        samples.push_back({button, w->x, w->y, Rgb{0, 0, 0}});
        samples.push_back({button, w->x + w->w - 1, w->y + w->h - 1, Rgb{0, 0, 0}});
    }
    auto allShown = [&] {
        return std::all_of(samples.begin(), samples.end(), [&](const Sample& s) { return X().Pixel(s.x, s.y) == s.colour; });
    };
    EXPECT_TRUE(Await(allShown, "the swatch and the buttons' outlines painted"));
    for (const Sample& s : samples) EXPECT_EQ(ToString(X().Pixel(s.x, s.y)), ToString(s.colour)) << s.what;
    Shot("dialog-shown");
}

TEST_F(Win32DialogTest, APersonsClicksAndKeysReachTheDialogAsItsCommandsThroughTheOperator) {
    Start("win32_peer", {});
    const auto shown = AwaitWindow("Peer Dialog", [](const ShownWindow& w) { return w.Widget("301") && w.active; });
    ASSERT_TRUE(shown);
    auto centre = [&](const char* path) {
        const ShownWidget* w = shown->Widget(path);
        if (!w) throw std::runtime_error(std::string("no widget ") + path);
        return std::pair{w->CentreX(), w->CentreY()};
    };
    const ShownWidget* list = shown->Widget("301");
    ASSERT_NE(list, nullptr);
    // The third card: below the list's 1-pixel border, two 16-pixel rows down.
    const int cardX = list->x + 10, cardY = list->y + 1 + 2 * 16 + 8;
    struct Step {
        const char* what;
        const char* shot;   // the step's screenshot
        std::function<void()> input;
        const char* said;    // what the dialog's commands static then shows
        const char* focus;   // the control drawn with the focus
    };
    const Step steps[] = {
        {"click OK", "click-ok", [&] { X().Click(centre("201").first, centre("201").second); }, "201 (1)", "201"},
        {"click the disabled Void, then OK", "click-void-then-ok",
         [&] {
             X().Click(centre("203").first, centre("203").second);
             X().Click(centre("201").first, centre("201").second);
         },
         "201 (2)", "201"},
        {"click the third card", "click-third-card", [&] { X().Click(cardX, cardY); }, "301 choose 2 (3)", "301"},
        {"Enter presses the default button", "enter", [&] { X().Key("Enter"); }, "201 (4)", "301"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.input();
        const auto after = AwaitSaid(s.said);
        ASSERT_TRUE(after);
        Shot(s.shot);
        const auto focused = std::find_if(after->widgets.begin(), after->widgets.end(), [](const ShownWidget& w) { return w.focus; });
        ASSERT_NE(focused, after->widgets.end());
        EXPECT_EQ(focused->path, s.focus);
    }
    std::vector<std::string> actions;
    for (const TranscriptEntry& e : Model().Transcript()) {
        if (e.kind == "action") actions.push_back(e.text);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{
                           "click 201 of \"Peer Dialog\"",
                           "click 201 of \"Peer Dialog\"",
                           "click entry 2 of 301 of \"Peer Dialog\"",
                           "key Enter on \"Peer Dialog\"",
                       }));
}

TEST_F(Win32DialogTest, TheServersStatusDialogShowsThroughTheFaceAndAPersonsYesEndsIt) {
    Start("kestrel_dialog_peer", {});
    // Shown, placed and then activated by the server's dialog thread.
    const auto dialog = AwaitWindow("Status Test", [](const ShownWindow& w) {
        const ShownWidget* yes = w.Widget("201");
        return yes && yes->visible && w.active;
    });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->kind, "win32");
    const ShownWidget* yes = dialog->Widget("201");
    const ShownWidget* no = dialog->Widget("202");
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(yes->label, "&Yes");
    EXPECT_EQ(no->label, "&No");
    EXPECT_TRUE(no->visible);
    // The red band along the client area's foot.
    const int bandX = dialog->x + 4 + 2, bandY = dialog->y + dialog->h - 4 - 2;
    EXPECT_TRUE(Await([&] { return X().Pixel(bandX, bandY) == Rgb{196, 2, 4}; }, "the band painted red"))
        << ToString(X().Pixel(bandX, bandY));
    Shot("status-dialog");
    X().Click(yes->CentreX(), yes->CentreY());
    EXPECT_EQ(Program().Wait(), 0);
    EXPECT_NE(ProgramOutput().find("return code 3"), std::string::npos) << ProgramOutput();   // DRC_YES
}

} // namespace
} // namespace vx::forms::window::testing
