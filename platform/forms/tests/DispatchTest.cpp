// Late-bound access to forms and controls: members by name and by dispatch
// id, default members, control arrays, the Controls and Forms collections.
#include "platform/com/Enumerator.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

namespace vx::forms {
namespace {

using DispatchTest = testing::ScriptedOperatorTest;
using vb::Variant;

class frmSetup : public Form {
public:
    frmSetup() : Form("frmSetup") {}
    TextBox txtPort{this, "txtPort"};
    Label lblTitle{this, "lblTitle"};
    ControlArray<OptionButton> optMode{this, "optMode", {0, 2}};
    ComboBox cboPrinter{this, "cboPrinter"};
    TabControl tabMain{this, "tabMain"};
    int modeClicks = 0;
    int textChanges = 0;

protected:
    void Design() override {
        txtPort.Text("");
        lblTitle.Caption("Setup");
        cboPrinter.Style(2);
        tabMain.Tabs(2);
        tabMain.TabCaption(0, "General");
        tabMain.TabCaption(1, "Printer");
        optMode[0].Click = [this](int) { ++modeClicks; };
        optMode[2].Click = [this](int) { ++modeClicks; };
        txtPort.Change = [this] { ++textChanges; };
    }
};

TEST_F(DispatchTest, MembersByNameReachTheControlsAndRaiseTheirEvents) {
    auto f = NewInstance<frmSetup>();
    vb::ObjectRef form = DispatchOf(*f);
    EXPECT_FALSE(f->IsLoaded());

    // Touching a control by name loads the form.
    vb::ObjectRef txt = com::Get(form, "TXTPORT").GetObject();
    EXPECT_TRUE(f->IsLoaded());
    com::Let(txt, "Text", "4001");
    EXPECT_EQ(f->txtPort.Text(), "4001");
    EXPECT_EQ(f->textChanges, 1);
    EXPECT_EQ(vb::CStr(com::ValueOf(Variant(txt))), "4001");   // Text is the default member
    EXPECT_EQ(vb::TypeName(Variant(txt)), "TextBox");

    EXPECT_EQ(vb::CStr(com::GetPath(form, "lblTitle.Caption")), "Setup");
    com::Let(form, "Caption", "Terminal setup");
    EXPECT_EQ(f->Caption(), "Terminal setup");

    // An array by name, its elements by index, gaps kept.
    Variant arr = com::Get(form, "optMode");
    EXPECT_EQ(vb::CLng(com::Get(arr.GetObject(), "Count")), 2);
    EXPECT_EQ(vb::CLng(com::Get(arr.GetObject(), "UBound")), 2);
    vb::ObjectRef opt2 = com::Get(form, "optMode", 2).GetObject();
    com::Let(opt2, "Value", true);
    EXPECT_TRUE(f->optMode[2].Value());
    EXPECT_EQ(f->modeClicks, 1);
    EXPECT_EQ(vb::CLng(com::Get(opt2, "Index")), 2);
    try {
        com::Get(form, "optMode", 1);
        ADD_FAILURE() << "no error for a missing element";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 340);
    }

    // Lists: AddItem with and without an index, List(i), out-of-range 380.
    vb::ObjectRef cbo = com::Get(form, "cboPrinter").GetObject();
    com::Call(cbo, "AddItem", "Receipt");
    com::Call(cbo, "AddItem", "Journal", 0);
    EXPECT_EQ(vb::CStr(com::Get(cbo, "List", 1)), "Receipt");
    try {
        com::Let(cbo, "ListIndex", 5);
        ADD_FAILURE() << "no error for ListIndex 5";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 380);
    }

    // Walking Controls: kind, Name, Caption, and the tab control's captions.
    std::vector<std::string> seen;
    com::ForEach(com::Get(form, "Controls").GetObject(), [&](Variant& c) {
        std::string line = vb::TypeName(c) + ":" + vb::CStr(com::Get(c.GetObject(), "Name"));
        if (vb::TypeName(c) == "TabControl") line += ":" + vb::CStr(com::Get(c.GetObject(), "TabCaption", 1));
        if (vb::TypeName(c) == "Label") line += ":" + vb::CStr(com::Get(c.GetObject(), "Caption"));
        seen.push_back(line);
        return true;
    });
    std::vector<std::string> expected{"TextBox:txtPort", "Label:lblTitle:Setup", "OptionButton:optMode",
                                      "OptionButton:optMode", "ComboBox:cboPrinter", "TabControl:tabMain:Printer"};
    EXPECT_EQ(seen, expected);
}

TEST_F(DispatchTest, FormsCollectionIsASnapshotAndAFaceOutlivingItsFormRaises91) {
    vb::ObjectRef txt;
    {
        auto f = NewInstance<frmSetup>();
        f->Load();
        vb::ObjectRef forms = FormsCollection();
        EXPECT_EQ(vb::CLng(com::Get(forms, "Count")), 1);
        Unload(*f);
        // The snapshot still lists the form that was loaded when it was taken.
        EXPECT_EQ(vb::CLng(com::Get(forms, "Count")), 1);
        EXPECT_EQ(vb::CLng(com::Get(FormsCollection(), "Count")), 0);
        txt = DispatchOf(f->txtPort);
    }
    try {
        com::Get(txt, "Text");
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 91);
    }
}

} // namespace
} // namespace vx::forms
