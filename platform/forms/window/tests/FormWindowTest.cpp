// FormWindowTest.cpp - forms in real windows on a virtual screen, worked by
// real X input (forms_window_scenes): the windows and controls where the
// model puts them, a click reaching the model as the operator's click, the
// modal stack and the focus as the model holds them, and the text rules of
// captions, compared through the probe and the screen's pixels.
#include <algorithm>
#include <array>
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
using testing::WindowProbe;

// The ink of a widget's rectangle: the pixels that differ from its
// background (the colour most of it shows).
struct Ink {
    int w = 0, h = 0;
    std::vector<Rgb> pixels;
    Rgb background;
    bool At(int x, int y) const { return !(pixels[static_cast<std::size_t>(y * w + x)] == background); }
    bool Any() const {
        return std::any_of(pixels.begin(), pixels.end(), [&](const Rgb& c) { return !(c == background); });
    }
    // The runs of inked columns (a glyph each, when glyphs do not touch).
    int Clusters() const {
        int clusters = 0;
        bool inked = false;
        for (int x = 0; x < w; ++x) {
            bool column = false;
            for (int y = 0; y < h && !column; ++y) column = At(x, y);
            if (column && !inked) ++clusters;
            inked = column;
        }
        return clusters;
    }
};

class FormWindowTest : public testing::VirtualScreenTest {
protected:
    // Starts the scene and answers its form's window once shown.
    ShownWindow Scene(const std::string& scene, const std::string& form) {
        Start("forms_window_scenes", {scene});
        auto window = AwaitWindow(form);
        if (!window) throw std::runtime_error(form + " was never shown");
        return *window;
    }
    std::string Caption(const std::string& path) { return Model().Get(path, "Caption"); }
    // The transcript's actions with this text.
    int Actions(const std::string& text) {
        int n = 0;
        for (const auto& e : Model().Transcript()) n += e.kind == "action" && e.text == text;
        return n;
    }
    Ink InkOf(const ShownWidget& w) {
        Ink ink;
        ink.w = w.w;
        ink.h = w.h;
        ink.pixels = X().Pixels(w.x, w.y, w.w, w.h);
        std::vector<std::pair<int, Rgb>> counts;
        for (const Rgb& c : ink.pixels) {
            auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.second == c; });
            if (it == counts.end()) {
                counts.push_back({1, c});
            } else {
                ++it->first;
            }
        }
        ink.background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                             return a.first < b.first;
                         })->second;
        return ink;
    }
    // The path of the widget the tree shows focused ("" when none).
    static std::string TreeFocus(const std::vector<ShownWindow>& tree) {
        for (const auto& window : tree) {
            for (const auto& w : window.widgets) {
                if (w.focus) return w.path;
            }
        }
        return {};
    }
};

TEST_F(FormWindowTest, FormAndControlsSitAtTheirTwipsOverFifteenWithTheirCaptionsAndColours) {
    const ShownWindow window = Scene("clicks", "frmClicks");
    Shot("shown");
    EXPECT_EQ(window.kind, "form");
    ASSERT_EQ(window.widgets.size(), 7u);
    EXPECT_EQ(Mismatches(window), std::vector<std::string>{});
    // The label's back colour &H00C0FFFF is red FF, green FF, blue C0.
    const ShownWidget* colour = window.Widget("frmClicks.lblColour");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(testing::ToString(X().Pixel(colour->CentreX(), colour->CentreY())), "#ffffc0");
}

TEST_F(FormWindowTest, AClickAtCmdoksCentreRunsItOnceAndDisabledOrCoveredButtonsTakeNone) {
    const ShownWindow window = Scene("clicks", "frmClicks");
    const ShownWidget* ok = window.Widget("frmClicks.cmdok");
    const ShownWidget* off = window.Widget("frmClicks.cmdOff");
    const ShownWidget* popupButton = window.Widget("frmClicks.cmdPopup");
    ASSERT_TRUE(ok && off && popupButton);

    X().Click(ok->CentreX(), ok->CentreY());
    ASSERT_TRUE(Await([&] { return Caption("frmClicks.lblCount") == "clicks 1"; }, "the first click's handler"));
    Shot("clicked");
    EXPECT_EQ(Actions("click frmClicks.cmdok"), 1);

    // A disabled button takes no click; neither does the owner under a modal popup.
    X().Click(off->CentreX(), off->CentreY());
    X().Click(popupButton->CentreX(), popupButton->CentreY());
    const auto popup = AwaitWindow("frmPopup");
    ASSERT_TRUE(popup);
    X().Click(ok->CentreX(), ok->CentreY());
    Shot("owner-clicked-under-popup");
    const ShownWidget* close = popup->Widget("frmPopup.cmdClose");
    ASSERT_NE(close, nullptr);
    X().Click(close->CentreX(), close->CentreY());
    ASSERT_TRUE(Await([&] { return Caption("frmClicks.lblCount") == "popup closed"; }, "the popup's end"));

    // Input is handled in order: once a later click ran, the earlier ones were refused.
    X().Click(ok->CentreX(), ok->CentreY());
    ASSERT_TRUE(Await([&] { return Caption("frmClicks.lblCount") == "clicks 2"; }, "the second click's handler"));
    EXPECT_EQ(Actions("click frmClicks.cmdok"), 2);
    EXPECT_EQ(Actions("click frmClicks.cmdOff"), 0);
    std::vector<std::string> clicks;
    for (const auto& e : Model().Transcript()) {
        if (e.kind == "action") clicks.push_back(e.text);
    }
    const std::vector<std::string> expected = {"click frmClicks.cmdok", "click frmClicks.cmdPopup",
                                               "click frmPopup.cmdClose", "click frmClicks.cmdok"};
    EXPECT_EQ(clicks, expected);
}

TEST_F(FormWindowTest, TheModelsFocusIsDrawnAndAModalPopupTakesTheKeyboardUntilItUnloads) {
    const ShownWindow window = Scene("clicks", "frmClicks");
    EXPECT_TRUE(Await([&] { return TreeFocus(Probe().Tree()) == Model().Focus(); }, "the drawn focus"));

    // Tab moves the model's focus; the drawn focus follows it, and the
    // button that had it is drawn without it.
    const std::string first = Model().Focus();
    ASSERT_EQ(first, "frmClicks.cmdok");
    const ShownWidget* ok = window.Widget(first);
    ASSERT_NE(ok, nullptr);
    const auto focusedLook = X().Pixels(ok->x, ok->y, ok->w, ok->h);
    X().Key("Tab");
    ASSERT_TRUE(Await([&] { return Model().Focus() != first; }, "the focus to leave " + first));
    ASSERT_TRUE(Await([&] { return TreeFocus(Probe().Tree()) == Model().Focus(); }, "the drawn focus to follow"));
    EXPECT_TRUE(Await([&] { return X().Pixels(ok->x, ok->y, ok->w, ok->h) != focusedLook; }, "cmdok drawn unfocused"));

    // A click in a text box gives it the focus; typing goes there.
    const ShownWidget* second = window.Widget("frmClicks.txtSecond");
    ASSERT_NE(second, nullptr);
    X().Click(second->CentreX(), second->CentreY());
    ASSERT_TRUE(Await([&] { return Model().Focus() == "frmClicks.txtSecond"; }, "the focus on txtSecond"));
    X().Type("12");
    ASSERT_TRUE(Await([&] { return Model().Get("frmClicks.txtSecond", "Text") == "12"; }, "the typed text"));
    EXPECT_TRUE(Await([&] { return TreeFocus(Probe().Tree()) == "frmClicks.txtSecond"; }, "the drawn focus on txtSecond"));
    Shot("typed");

    // The modal popup lies above its owner, is active and takes the keys,
    // wherever the pointer is.
    const ShownWidget* popupButton = window.Widget("frmClicks.cmdPopup");
    ASSERT_NE(popupButton, nullptr);
    X().Click(popupButton->CentreX(), popupButton->CentreY());
    const auto popup = AwaitWindow("frmPopup", [](const ShownWindow& w) { return w.active; });
    ASSERT_TRUE(popup);
    auto tree = Probe().Tree();
    const auto owner = WindowProbe::Find(tree, "frmClicks");
    ASSERT_TRUE(owner);
    EXPECT_GT(popup->stack, owner->stack);
    EXPECT_TRUE(popup->modal);
    EXPECT_FALSE(owner->active);
    EXPECT_EQ(Model().ModalStack(), std::vector<std::string>{"frmPopup"});
    X().Move(second->CentreX(), second->CentreY());
    X().Type("abc");
    ASSERT_TRUE(Await([&] { return Model().Get("frmPopup.txtName", "Text") == "abc"; }, "the keys in the popup"));
    EXPECT_EQ(Model().Get("frmClicks.txtSecond", "Text"), "12");
    EXPECT_TRUE(Await([&] { return TreeFocus(Probe().Tree()) == Model().Focus(); }, "the drawn focus in the popup"));
    Shot("popup");

    // Once it unloads the owner is active again.
    const ShownWidget* close = popup->Widget("frmPopup.cmdClose");
    ASSERT_NE(close, nullptr);
    X().Click(close->CentreX(), close->CentreY());
    const auto back = AwaitWindow("frmClicks", [](const ShownWindow& w) { return w.active; });
    ASSERT_TRUE(back);
    EXPECT_TRUE(Await([&] { return !WindowProbe::Find(Probe().Tree(), "frmPopup"); }, "the popup's window to go"));
    EXPECT_TRUE(Model().ModalStack().empty());
}

TEST_F(FormWindowTest, CaptionsShowWindows1252AsUtf8AndOnlyTheAmpersandIsSpecial) {
    const ShownWindow window = Scene("text", "frmText");
    Shot("text");
    auto widget = [&](const char* path) {
        const ShownWidget* w = window.Widget(path);
        if (!w) throw std::runtime_error(std::string(path) + " is not in the tree");
        return *w;
    };
    // The bytes A3 and 80 are the pound and the euro sign.
    EXPECT_EQ(widget("frmText.lblMoney").label, "\xC2\xA3\xE2\x82\xAC");
    const Ink money = InkOf(widget("frmText.lblMoney"));
    const Ink missing = InkOf(widget("frmText.lblMissing"));
    ASSERT_TRUE(money.Any());
    EXPECT_NE(money.pixels, missing.pixels) << "the signs are drawn as the mark of a missing character";

    // "&Close" is "Close" with the C underlined: the two differ only in a
    // line under the first letter.
    const Ink marked = InkOf(widget("frmText.lblClose"));
    const Ink plain = InkOf(widget("frmText.lblPlain"));
    ASSERT_TRUE(plain.Any());
    int plainLeft = plain.w, plainRight = -1, plainBottom = -1;
    for (int y = 0; y < plain.h; ++y) {
        for (int x = 0; x < plain.w; ++x) {
            if (!plain.At(x, y)) continue;
            plainLeft = std::min(plainLeft, x);
            plainRight = std::max(plainRight, x);
            plainBottom = std::max(plainBottom, y);
        }
    }
    int underlined = 0;
    for (int y = 0; y < plain.h; ++y) {
        for (int x = 0; x < plain.w; ++x) {
            if (marked.At(x, y) == plain.At(x, y)) continue;
            SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            EXPECT_TRUE(marked.At(x, y)) << "a pixel of \"Close\" is missing from \"&Close\"";
            EXPECT_GE(y, plainBottom - 1) << "above the line under the text";
            EXPECT_LE(x, plainLeft + (plainRight - plainLeft) / 3) << "beyond the first letter";
            ++underlined;
        }
    }
    EXPECT_GT(underlined, 1) << "no line under the C";

    // "a&&b" shows the three characters a, & and b; "@" shows itself.
    EXPECT_EQ(widget("frmText.lblClose").label, "Close");
    EXPECT_EQ(widget("frmText.lblAmp").label, "a&b");
    EXPECT_EQ(widget("frmText.lblAt").label, "@");
    EXPECT_EQ(InkOf(widget("frmText.lblAmp")).Clusters(), 3);
    EXPECT_EQ(InkOf(widget("frmText.lblAt")).Clusters(), 1);
}

// The width and height in a PNG file's header; {-1, -1} when it is no PNG.
std::array<int, 2> PngSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof(head));
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in || !std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR") return {-1, -1};
    auto number = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    return {number(16), number(20)};
}

TEST_F(FormWindowTest, ShotsArePngsOfTheScreenOrOfOneWindow) {
    const ShownWindow window = Scene("clicks", "frmClicks");
    EXPECT_EQ(PngSize(Shot("screen")), (std::array<int, 2>{1024, 768}));
    EXPECT_EQ(PngSize(Shot("window", "frmClicks")), (std::array<int, 2>{window.w, window.h}));
    // A window that is not shown has no shot.
    EXPECT_THROW(Probe().Shot("shots/none.png", "frmNone"), OperatorError);
}

// Without a display, or with an operator named in VX_OPERATOR, a program
// stays headless: the back end does not start.
TEST_F(FormWindowTest, NoDisplayOrANamedOperatorKeepsTheProgramHeadless) {
    struct Row {
        const char* id;
        std::string env;
    } rows[] = {
        {"no-display", "DISPLAY="},
        {"operator-named", "VX_OPERATOR=socket:run/till.sock"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Start("forms_window_scenes", {"clicks"}, {row.env});
        EXPECT_EQ(Program().Wait(std::chrono::seconds(30)), 3) << ProgramOutput();
        EXPECT_NE(ProgramOutput().find("no real window"), std::string::npos) << ProgramOutput();
    }
}

} // namespace
} // namespace vx::forms::window
