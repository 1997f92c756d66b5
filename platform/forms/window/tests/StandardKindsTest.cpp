// StandardKindsTest.cpp - the standard kinds and message boxes worked by real
// X input on a virtual screen (forms_window_kinds): a press on a list row,
// a dropped list's row, a check box, an option, typing into a text box, a
// box's keys and buttons and a form's close box reach the model as the
// operator's actions, and only through them.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/forms/window/testing/VirtualScreenTest.h"

namespace vx::forms::window {
namespace {

using testing::ShownWidget;
using testing::ShownWindow;

class StandardKindsTest : public testing::VirtualScreenTest {
protected:
    ShownWindow Kinds() {
        Start("forms_window_kinds", {});
        auto window = AwaitWindow("frmKinds");
        if (!window) throw std::runtime_error("frmKinds was never shown");
        return *window;
    }
    const ShownWidget& Widget(const ShownWindow& window, const std::string& path) {
        const ShownWidget* w = window.Widget(path);
        if (!w) throw std::runtime_error(path + " is not in the tree");
        return *w;
    }
    bool Holds(const std::string& target, const std::string& member, const std::string& value) {
        return Await([&] { return Model().Get(target, member) == value; }, target + "." + member + " = " + value);
    }
    bool Shown(const std::string& name) {
        for (const ShownWindow& w : Probe().Tree()) {
            if (w.name == name) return true;
        }
        return false;
    }
    bool InTranscript(const std::string& kind, const std::string& text) {
        for (const auto& e : Model().Transcript()) {
            if (e.kind == kind && e.text == text) return true;
        }
        return false;
    }
};

TEST_F(StandardKindsTest, PressesOnListsChecksOptionsAndTextBoxesAreTheOperatorsActions) {
    const ShownWindow window = Kinds();
    const ShownWidget& list = Widget(window, "frmKinds.lstItems");
    const ShownWidget& combo = Widget(window, "frmKinds.cboType");
    const ShownWidget& check = Widget(window, "frmKinds.chkPrint");
    const ShownWidget& option = Widget(window, "frmKinds.optB");
    const ShownWidget& text = Widget(window, "frmKinds.txtAmount");

    // Rows are a line of the font high (12 to 15 pixels at 8.25 points)
    // below the list's 2-pixel edge: 35 pixels down is in the third row.
    X().Click(list.x + 10, list.y + 35);
    ASSERT_TRUE(Holds("frmKinds.lstItems", "ListIndex", "2"));
    EXPECT_TRUE(InTranscript("action", "choose 2 in frmKinds.lstItems"));

    // The combo's arrow drops its list below it; its second row is chosen.
    X().Click(combo.x + combo.w - 8, combo.CentreY());
    ASSERT_TRUE(Await([&] { return InTranscript("action", "key F4 on frmKinds"); }, "the drop-down's F4"));
    Shot("dropped");
    // The dropped list has a 1-pixel border: 20 pixels down is in its second row.
    X().Click(combo.x + 10, combo.y + combo.h + 20);
    ASSERT_TRUE(Holds("frmKinds.cboType", "ListIndex", "1"));
    EXPECT_EQ(Model().Get("frmKinds.cboType", "Text"), "Card");

    X().Click(check.x + 6, check.CentreY());
    ASSERT_TRUE(Holds("frmKinds.chkPrint", "Value", "1"));
    X().Click(option.CentreX(), option.CentreY());
    ASSERT_TRUE(Holds("frmKinds.optB", "Value", "True"));
    EXPECT_EQ(Model().Get("frmKinds.optA", "Value"), "False");

    X().Click(text.CentreX(), text.CentreY());
    ASSERT_TRUE(Await([&] { return Model().Focus() == "frmKinds.txtAmount"; }, "the text box's focus"));
    X().Type("12.5");
    ASSERT_TRUE(Holds("frmKinds.txtAmount", "Text", "12.5"));
    Shot("worked");

    // The close box is the operator's close: the form unloads, the program ends.
    X().Click(window.x + window.w - 4 - 2 - 8, window.y + 4 + 4 + 7);
    EXPECT_EQ(Program().Wait(), 0) << ProgramOutput();
}

TEST_F(StandardKindsTest, AMessageBoxIsAnsweredByItsKeysAndButtons) {
    const ShownWindow window = Kinds();
    const ShownWidget& ask = Widget(window, "frmKinds.cmdAsk");
    struct Row {
        const char* id;
        std::string key;      // a key, or "" to click the button `button`
        std::string button;
        std::string answer;
    };
    const Row rows[] = {
        {"enter-is-the-default-button", "Enter", "", "answer 7"},
        {"esc-is-cancel", "Esc", "", "answer 2"},
        {"the-underlined-letter", "n", "", "answer 7"},
        {"a-click-on-a-button", "", "<box>.Yes", "answer 6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        X().Click(ask.CentreX(), ask.CentreY());
        const auto box = AwaitWindow("<box>");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->kind, "msgbox");
        EXPECT_TRUE(box->active);
        ASSERT_NE(box->Widget("<box>.prompt"), nullptr);
        EXPECT_EQ(box->Widget("<box>.prompt")->label, "Print the receipt?");
        // The box lies over its form and above it.
        EXPECT_GT(box->stack, window.stack);
        if (row.key.empty()) {
            const ShownWidget* button = box->Widget(row.button);
            ASSERT_NE(button, nullptr);
            X().Click(button->CentreX(), button->CentreY());
        } else {
            X().Key(row.key);
        }
        ASSERT_TRUE(Holds("frmKinds.lblAnswer", "Caption", row.answer));
        ASSERT_TRUE(Await([&] { return !Shown("<box>"); }, "the box's window to go"));
    }
    // Help asks for help and leaves the box open; a press on the form under it is no action.
    X().Click(ask.CentreX(), ask.CentreY());
    const auto box = AwaitWindow("<box>");
    ASSERT_TRUE(box);
    const ShownWidget* help = box->Widget("<box>.Help");
    const ShownWidget* no = box->Widget("<box>.No");
    ASSERT_TRUE(help && no);
    EXPECT_TRUE(no->focus);
    X().Click(help->CentreX(), help->CentreY());
    ASSERT_TRUE(Await([&] {
        for (const auto& e : Model().Transcript()) {
            if (e.kind == "help") return true;
        }
        return false;
    }, "the help request"));
    Shot("help-asked");
    X().Click(ask.CentreX(), ask.CentreY());
    X().Click(no->CentreX(), no->CentreY());
    ASSERT_TRUE(Holds("frmKinds.lblAnswer", "Caption", "answer 7"));
    int clicks = 0;
    for (const auto& e : Model().Transcript()) clicks += e.kind == "action" && e.text == "click frmKinds.cmdAsk";
    EXPECT_EQ(clicks, 5);
}

// A 24-bit bitmap of `side` x `side` pixels, all of one colour.
std::string Bitmap(int side, unsigned char r, unsigned char g, unsigned char b) {
    const int row = (side * 3 + 3) / 4 * 4;
    const int size = 54 + row * side;
    std::string bmp(static_cast<std::size_t>(size), '\0');
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i) bmp[static_cast<std::size_t>(at + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, row * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const std::size_t at = static_cast<std::size_t>(54 + y * row + x * 3);
            bmp[at] = static_cast<char>(b);
            bmp[at + 1] = static_cast<char>(g);
            bmp[at + 2] = static_cast<char>(r);
        }
    }
    return bmp;
}

TEST_F(StandardKindsTest, PicturesShowFromTheirFilesInTheRoot) {
    const auto folder = Root() / "drive_c" / "Vx";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "red.bmp", std::ios::binary) << Bitmap(8, 0xFF, 0, 0);
    // One pixel of colour 0 of a two-colour table: blue.
    const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\xFF\x00\x00\x00"
                       "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B";
    std::ofstream(folder / "blue.gif", std::ios::binary).write(gif, sizeof(gif) - 1);
    const ShownWindow window = Kinds();
    const ShownWidget& image = Widget(window, "frmKinds.imgBitmap");
    const ShownWidget& picture = Widget(window, "frmKinds.picGif");
    Shot("pictures");
    // The bitmap from the image's corner; the picture box's inside its 2-pixel edge.
    EXPECT_EQ(testing::ToString(X().Pixel(image.x + 4, image.y + 4)), "#ff0000");
    EXPECT_EQ(testing::ToString(X().Pixel(image.x + 12, image.y + 12)), testing::ToString(X().Pixel(image.x + 30, image.y + 30)));
    EXPECT_EQ(testing::ToString(X().Pixel(picture.x + 2, picture.y + 2)), "#0000ff");
}

} // namespace
} // namespace vx::forms::window
