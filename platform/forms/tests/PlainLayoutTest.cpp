// The plain dialog layout, what shows on a form, and where a form opens.
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Metrics.h"
#include "platform/forms/PlainLayout.h"
#include "platform/forms/StartUpPosition.h"
#include "platform/forms/Visibility.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::forms {
namespace {

using PlainLayoutTest = testing::ScriptedOperatorTest;

// Builds small forms, loads or shows them without a user, and checks the geometry and visibility
// that result. Two forms are arranged by PlainLayout and measured through the rectangle helpers
// below; one overlays two frames to tell a control's own Visible from whether it shows; one takes
// its place and size from its constructor so that opening positions can be worked out by hand.
// Rectangles are relative to a control's container, so they are compared only between controls
// that share one.
struct Rect {
    int left, top, right, bottom;
};

// The right and bottom edges are exclusive: a control at left 120 with width 3000 ends at 3120,
// where a neighbour may begin.
Rect RectOf(Control& c) { return {c.Left(), c.Top(), c.Left() + c.Width(), c.Top() + c.Height()}; }

// The comparisons are strict, so rectangles that merely touch do not overlap: with a.right and
// b.left both 100, b.left < a.right is false.
bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A login-like dialog: captions and fields, a frame of options on two
// overlaid panels, a tab control of two pages, buttons.
class frmDialog : public Form {
public:
    frmDialog() : Form("frmDialog") {}
    Label lblUser{this, "lblUser"};
    TextBox txtUser{this, "txtUser"};
    Label lblLongerCaption{this, "lblLongerCaption"};
    TextBox txtPassword{this, "txtPassword"};
    Frame fraOptions{this, "fraOptions"};
    CheckBox chkRemember{this, "chkRemember"};
    Frame fraFirst{this, "fraFirst"};
    Label lblFirst{this, "lblFirst"};
    Frame fraSecond{this, "fraSecond"};
    Label lblSecond{this, "lblSecond"};
    TabControl tabPages{this, "tabPages"};
    Label lblPage0{this, "lblPage0"};
    TextBox txtPage0{this, "txtPage0"};
    CheckBox chkPage1{this, "chkPage1"};
    CommandButton cmdOK{this, "cmdOK"};
    CommandButton cmdCancel{this, "cmdCancel"};

protected:
    void Design() override {
        Caption("Dialog");
        lblUser.Caption("User:");
        lblLongerCaption.Caption("A much longer caption:");
        fraOptions.Caption("Options");
        chkRemember.Caption("&Remember me");
        fraFirst.Caption("First");
        lblFirst.Caption("first panel");
        fraSecond.Caption("Second");
        lblSecond.Caption("second panel");
        // Hiding this panel does not exempt it from the geometry checks, which never ask about
        // Visible.
        fraSecond.Visible(false);
        tabPages.Tabs(2);
        tabPages.TabCaption(0, "&General");
        tabPages.TabCaption(1, "&More");
        lblPage0.Caption("Name");
        chkPage1.Caption("Enabled");
        cmdOK.Caption("&OK");
        cmdCancel.Caption("&Cancel");
        PlainLayout layout(*this);
        // Each End closes the innermost open holder: one for each inner frame, then one for the
        // stack, and the last for fraOptions. A missing End would leave the rows that follow
        // inside the wrong holder.
        layout.Field(lblUser, txtUser)
            .Field(lblLongerCaption, txtPassword)
            .Frame(fraOptions)
            .Line(chkRemember)
            .Stack()
            .Frame(fraFirst).Line(lblFirst).End()
            .Frame(fraSecond).Line(lblSecond).End()
            .End()
            .End();
        layout.Page(tabPages, 0).Field(lblPage0, txtPage0).End();
        layout.Page(tabPages, 1).Line(chkPage1).End();
        layout.Buttons({&cmdOK, &cmdCancel}).Apply();
    }
};

TEST_F(PlainLayoutTest, RowsFollowEachOtherInsideTheirHoldersAndTheFormHoldsThemAll) {
    auto f = NewInstance<frmDialog>();
    f->Load();
    // Every control lies inside what holds it, and none of one holder (and
    // tab page) covers another, but for the overlaid panels.
    std::vector<Control*> controls = f->Controls();
    for (Control* c : controls) {
        const Rect r = RectOf(*c);
        const Control* holder = c->Container();
        // A control without a container is measured against the form's own inner size.
        const int w = holder ? holder->Width() : f->ScaleWidth();
        const int h = holder ? holder->Height() : f->ScaleHeight();
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h) << c->Path();
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Starting at i + 1 visits each pair once and never compares a control with itself. The
        // exemption for the two panels tests one order only, so it relies on fraFirst coming
        // before fraSecond in the list.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            Control* a = controls[i];
            Control* b = controls[j];
            // Different holders have different origins, and two pages of one tab control use the
            // same area, so an overlap between such controls would mean nothing.
            if (a->Container() != b->Container() || a->ContainerTab() != b->ContainerTab()) continue;
            if ((a == &f->fraFirst && b == &f->fraSecond)) continue;
            EXPECT_FALSE(Overlap(RectOf(*a), RectOf(*b))) << a->Path() << " covers " << b->Path();
        }
    }
    // The named nesting is the model's.
    EXPECT_EQ(f->chkRemember.Container(), &f->fraOptions);
    EXPECT_EQ(f->fraFirst.Container(), &f->fraOptions);
    EXPECT_EQ(f->lblSecond.Container(), &f->fraSecond);
    EXPECT_EQ(f->txtPage0.Container(), &f->tabPages);
    EXPECT_EQ(f->txtPage0.ContainerTab(), 0);
    EXPECT_EQ(f->chkPage1.ContainerTab(), 1);
    // Captions beside their fields, the fields in one column.
    EXPECT_EQ(f->txtUser.Left(), f->txtPassword.Left());
    // Subtracting 1 lets the field start exactly where the caption ends: a caption ending at 1920
    // allows a field at 1920 but not at 1919.
    EXPECT_GT(f->txtUser.Left(), f->lblLongerCaption.Left() + f->lblLongerCaption.Width() - 1);
    EXPECT_LT(f->lblUser.Top(), f->txtUser.Top() + f->txtUser.Height());
    // The overlaid panels share one spot.
    EXPECT_EQ(f->fraFirst.Top(), f->fraSecond.Top());
    // The buttons in one row, right-aligned, below everything else.
    EXPECT_EQ(f->cmdOK.Top(), f->cmdCancel.Top());
    EXPECT_LT(f->cmdOK.Left(), f->cmdCancel.Left());
    // The same margin of 120 is left to the right of the last button and, further down, below the
    // button row.
    EXPECT_EQ(f->cmdCancel.Left() + f->cmdCancel.Width() + 120, f->ScaleWidth());
    EXPECT_GT(f->cmdOK.Top(), f->tabPages.Top() + f->tabPages.Height());
    EXPECT_EQ(f->cmdOK.Top() + f->cmdOK.Height() + 120, f->ScaleHeight());
}

class frmMainWindow : public Form {
public:
    frmMainWindow() : Form("frmMainWindow") {}
    Menu mnuFile{this, "mnuFile"};
    Toolbar tbrMain{this, "tbrMain"};
    StatusBar sbrMain{this, "sbrMain"};

protected:
    void Design() override {
        mnuFile.Caption("&File");
        PlainLayout(*this).Toolbar(tbrMain).StatusBar(sbrMain).Client(9000, 4500).Apply();
    }
};

TEST_F(PlainLayoutTest, AMainWindowHasItsToolbarAlongTheTopAndItsStatusBarAlongTheBottomBelowItsMenuBar) {
    auto f = NewInstance<frmMainWindow>();
    f->Load();
    EXPECT_EQ(f->ScaleWidth(), 9000);
    // The menu bar adds to the form's height but not to the controls' coordinates. The toolbar
    // still starts at 0 and the status bar still ends at 4500, while the form measures 4500 plus
    // the bar.
    const int bar = metrics::PixelsToTwips(metrics::kMenuBarPixels);
    EXPECT_EQ(f->ScaleHeight(), 4500 + bar);
    EXPECT_EQ(RectOf(f->tbrMain).left, 0);
    EXPECT_EQ(RectOf(f->tbrMain).top, 0);
    EXPECT_EQ(f->tbrMain.Width(), 9000);
    EXPECT_EQ(RectOf(f->sbrMain).bottom, 4500);
    EXPECT_EQ(f->sbrMain.Width(), 9000);
}

// Two frames on one spot, as a popup's screens are.
class frmScreens : public Form {
public:
    frmScreens() : Form("frmScreens") {}
    Frame fraSwipe{this, "fraSwipe"};
    Label lblSwipe{this, "lblSwipe"};
    Frame fraManual{this, "fraManual"};
    TextBox txtPAN{this, "txtPAN"};
    TabControl tabs{this, "tabs"};
    Label lblOnTab1{this, "lblOnTab1"};

protected:
    void Design() override {
        fraSwipe.Move(120, 120, 3000, 2000);
        fraManual.Move(120, 120, 3000, 2000);
        lblSwipe.Container(&fraSwipe);
        txtPAN.Container(&fraManual);
        tabs.Tabs(2);
        // The label belongs to page 1, which is not the page selected at first, so it stays unseen
        // until the test selects that page.
        lblOnTab1.Container(&tabs, 1);
    }
};

TEST_F(PlainLayoutTest, AControlShowsOnlyWhenItAndEveryContainerUpToItsFormShow) {
    auto f = NewInstance<frmScreens>();
    f->Load();
    f->fraManual.Visible(false);
    EXPECT_TRUE(ShownOnForm(f->lblSwipe));
    EXPECT_FALSE(ShownOnForm(f->txtPAN));
    EXPECT_TRUE(f->txtPAN.Visible());   // its own Visible is on
    f->fraSwipe.Visible(false);
    f->fraManual.Visible(true);
    EXPECT_FALSE(ShownOnForm(f->lblSwipe));
    EXPECT_TRUE(ShownOnForm(f->txtPAN));
    // The label and its tab control are both still visible here; the unselected page alone keeps
    // the label from showing.
    EXPECT_FALSE(ShownOnForm(f->lblOnTab1));
    f->tabs.Tab(1);
    EXPECT_TRUE(ShownOnForm(f->lblOnTab1));
    // The operator's reach is the same answer, and enabled besides.
    EXPECT_FALSE(f->lblSwipe.Reachable());
    // Disabling the frame leaves the text box on view but out of reach, so the enabled state
    // counts through the containers just as visibility does.
    f->fraManual.Enabled(false);
    EXPECT_TRUE(ShownOnForm(f->txtPAN));
    EXPECT_FALSE(f->txtPAN.Reachable());
}

class frmSized : public Form {
public:
    // Design takes no arguments, so the geometry is kept in members until it runs. The default
    // size of 3000 by 2000 is the one the expected positions below are worked out from.
    explicit frmSized(std::string name = "frmSized", int left = 0, int top = 0, int width = 3000, int height = 2000)
        : Form(std::move(name)), left_(left), top_(top), width_(width), height_(height) {}

protected:
    void Design() override { Move(left_, top_, width_, height_); }

private:
    int left_, top_, width_, height_;
};

TEST_F(PlainLayoutTest, AFormOpensCentredOnItsOwnerOnTheScreenOrWhereItWasPut) {
    const int screenW = metrics::PixelsToTwips(metrics::kScreenWidthPixels);
    const int screenH = metrics::PixelsToTwips(metrics::kScreenHeightPixels);
    // The form is made with constructor arguments, so Initialize is called by hand, before the
    // first Show.
    auto owner = std::make_shared<frmSized>("frmOwner", 3000, 1500, 9000, 6000);
    owner->Initialize();
    owner->Show();
    struct Case {
        const char* what;
        int position;
        bool explicitOwner;
        int left, top;   // expected
    } cases[] = {
        {"centred on the active form", vbStartUpOwner, false, 3000 + 3000, 1500 + 2000},
        {"centred on the owner given", vbStartUpOwner, true, 3000 + 3000, 1500 + 2000},
        {"centred on the screen", vbStartUpScreen, false, (screenW - 3000) / 2, (screenH - 2000) / 2},
        {"where it was put", vbStartUpManual, false, 150, 300},
        {"where it was put (Windows default)", vbStartUpWindowsDefault, false, 150, 300},
    };
    for (const Case& c : cases) {
        auto f = std::make_shared<frmSized>("frmPopup", 150, 300);
        f->Initialize();
        // The position must be set before Show, since that is when the form is placed.
        SetStartUpPosition(*f, c.position);
        f->Show(vbModeless, c.explicitOwner ? owner.get() : nullptr);
        EXPECT_EQ(f->Left(), c.left) << c.what;
        EXPECT_EQ(f->Top(), c.top) << c.what;
        Unload(*f);
        // Showing the owner again after each popup is unloaded gives the next case the same
        // starting point.
        owner->Show();
    }
    // Centred past the screen's edge, it is kept on the screen.
    owner->Move(screenW - 4000, screenH - 3000, 4000, 3000);
    // No position is set on this form and no owner is given. Centred on the form above, its left
    // would be screenW - 4000 + (4000 - 8000) / 2 = screenW - 6000, which puts its right edge 2000
    // past the screen, so it is pulled back to screenW - 8000. In the same way its top goes from
    // screenH - 4000 to screenH - 5000.
    auto wide = std::make_shared<frmSized>("frmWide", 0, 0, 8000, 5000);
    wide->Initialize();
    wide->Show();
    EXPECT_EQ(wide->Left(), screenW - 8000);
    EXPECT_EQ(wide->Top(), screenH - 5000);
    // A second show of a shown form does not move it again.
    wide->Move(100, 100);
    // Hiding keeps the form loaded, so the next Show finds it already placed and leaves it at 100.
    wide->Hide();
    wide->Show();
    EXPECT_EQ(wide->Left(), 100);
    Unload(*wide);
    Unload(*owner);
    // The positions used in the cases run from 0 to 3, so 4 is the first value above them, and it
    // raises an error instead of being ignored.
    EXPECT_THROW(SetStartUpPosition(*owner, 4), vb::VbError);
}

} // namespace
} // namespace vx::forms
