// SceneProgram.cpp - forms_window_scenes: a program of small forms shown on
// the window back end, for the window tests to look at and click on.
//
//   forms_window_scenes clicks|text
//
// "clicks": frmClicks (modeless) with cmdok (counts its clicks in
// lblCount), cmdOff (disabled), cmdPopup (shows frmPopup modally; once it
// unloads lblCount says "popup closed"), the text boxes txtFirst and
// txtSecond, lblColour (no caption, back colour &H00C0FFFF); frmPopup has
// txtName and cmdClose (unloads it).
// "text": frmText with labels of like size holding the captions the text
// rules are checked on (Windows-1252 bytes, "&" marks, "@").
// The program starts the back end (it ends with 3 when there is no display
// or VX_OPERATOR is set) and runs until its first form is unloaded.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/window/Backend.h"

namespace vx::forms {
namespace {

class frmPopup : public Form {
public:
    frmPopup() : Form("frmPopup") {}
    TextBox txtName{this, "txtName"};
    CommandButton cmdClose{this, "cmdClose"};

protected:
    void Design() override {
        Caption("Popup");
        Move(4500, 3750, 4500, 3000);
        txtName.Move(300, 300, 3000, 375);
        txtName.Text("");
        cmdClose.Move(300, 1200, 1500, 450);
        cmdClose.Caption("Close");
        cmdClose.Click = [this] { Unload(*this); };
    }
};

class frmClicks : public Form {
public:
    frmClicks() : Form("frmClicks") {}
    CommandButton cmdok{this, "cmdok"};
    CommandButton cmdOff{this, "cmdOff"};
    CommandButton cmdPopup{this, "cmdPopup"};
    TextBox txtFirst{this, "txtFirst"};
    TextBox txtSecond{this, "txtSecond"};
    Label lblCount{this, "lblCount"};
    Label lblColour{this, "lblColour"};
    int clicks = 0;

protected:
    void Design() override {
        Caption("Clicks");
        Move(1500, 1500, 7200, 4500);
        cmdok.Move(300, 300, 1500, 450);
        cmdok.Caption("OK");
        cmdOff.Move(2100, 300, 1500, 450);
        cmdOff.Caption("Off");
        cmdOff.Enabled(false);
        cmdPopup.Move(3900, 300, 1500, 450);
        cmdPopup.Caption("Popup");
        txtFirst.Move(300, 1200, 3000, 375);
        txtFirst.Text("");
        txtSecond.Move(300, 1800, 3000, 375);
        txtSecond.Text("");
        lblCount.Move(300, 2700, 4500, 300);
        lblCount.Caption("clicks 0");
        lblColour.Move(5400, 1200, 1200, 1200);
        lblColour.Caption("");
        lblColour.BackColor(0x00C0FFFF);
        cmdok.Click = [this] { lblCount.Caption("clicks " + std::to_string(++clicks)); };
        cmdOff.Click = [this] { lblCount.Caption("the disabled button ran"); };
        cmdPopup.Click = [this] {
            auto popup = NewInstance<frmPopup>();
            popup->Show(vbModal);
            lblCount.Caption("popup closed");
        };
    }
};

class frmText : public Form {
public:
    frmText() : Form("frmText") {}
    Label lblMoney{this, "lblMoney"};
    Label lblMissing{this, "lblMissing"};
    Label lblClose{this, "lblClose"};
    Label lblPlain{this, "lblPlain"};
    Label lblAmp{this, "lblAmp"};
    Label lblAt{this, "lblAt"};

protected:
    void Design() override {
        Caption("Text \xA3\x80");
        Move(750, 750, 9000, 6000);
        struct Row {
            Label& label;
            const char* caption;
        } rows[] = {
            {lblMoney, "\xA3\x80"},  {lblMissing, "??"}, {lblClose, "&Close"},
            {lblPlain, "Close"}, {lblAmp, "a&&b"},   {lblAt, "@"},
        };
        int top = 300;
        for (const Row& row : rows) {
            row.label.Move(300, top, 3000, 375);
            row.label.Caption(row.caption);
            top += 600;
        }
    }
};

template <class T>
int Run() {
    auto form = NewInstance<T>();
    form->Show(vbModeless);
    ThreadQueue::Current().PumpUntil([&] { return !form->IsLoaded(); }, "the scene's form");
    return 0;
}

} // namespace
} // namespace vx::forms

int main(int argc, char** argv) {
    using namespace vx::forms;
    const std::string scene = argc > 1 ? argv[1] : "";
    if (scene != "clicks" && scene != "text") {
        std::fprintf(stderr, "usage: forms_window_scenes clicks|text\n");
        return 2;
    }
    try {
        if (!window::StartIfWanted()) {
            std::fprintf(stderr, "forms_window_scenes: no real window (no display, or VX_OPERATOR is set)\n");
            return 3;
        }
        return scene == "clicks" ? Run<frmClicks>() : Run<frmText>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "forms_window_scenes: %s\n", e.what());
        return 1;
    }
}
