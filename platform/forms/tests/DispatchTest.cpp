// Late-bound access to forms and controls: members by name and by dispatch
// id, default members, control arrays, the Controls and Forms collections.
#include "platform/com/Enumerator.h"
#include "platform/com/LateBinding.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/CommonControls.h"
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
    // Only indexes 0 and 2 exist. The gap at 1 is deliberate: the tests read Count and UBound and
    // ask for the missing element.
    ControlArray<OptionButton> optMode{this, "optMode", {0, 2}};
    ComboBox cboPrinter{this, "cboPrinter"};
    TabControl tabMain{this, "tabMain"};
    int modeClicks = 0;
    int textChanges = 0;

protected:
    void Design() override {
        // Set before the Change handler is attached below, so textChanges counts only what a test
        // writes.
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
    // Taking the form's dispatch face does not load it; the first access to a control through that
    // face does.
    EXPECT_FALSE(f->IsLoaded());

    // Touching a control by name loads the form.
    vb::ObjectRef txt = com::Get(form, "TXTPORT").GetObject();
    EXPECT_TRUE(f->IsLoaded());
    // The late-bound write goes through the control's own property, so Change is raised once, as
    // for a write from C++.
    com::Let(txt, "Text", "4001");
    EXPECT_EQ(f->txtPort.Text(), "4001");
    EXPECT_EQ(f->textChanges, 1);
    EXPECT_EQ(vb::CStr(com::ValueOf(Variant(txt))), "4001");   // Text is the default member
    EXPECT_EQ(vb::TypeName(Variant(txt)), "TextBox");

    // GetPath follows the dots: first the control of that name on the form, then its property.
    EXPECT_EQ(vb::CStr(com::GetPath(form, "lblTitle.Caption")), "Setup");
    com::Let(form, "Caption", "Terminal setup");
    EXPECT_EQ(f->Caption(), "Terminal setup");

    // An array by name, its elements by index, gaps kept.
    Variant arr = com::Get(form, "optMode");
    EXPECT_EQ(vb::CLng(com::Get(arr.GetObject(), "Count")), 2);
    // Equal to Count only by chance. Count is the number of elements, two, and UBound the highest
    // index, also 2 because of the gap.
    EXPECT_EQ(vb::CLng(com::Get(arr.GetObject(), "UBound")), 2);
    vb::ObjectRef opt2 = com::Get(form, "optMode", 2).GetObject();
    // Setting an option button's Value to true raises its Click, so modeClicks rises without an
    // operator.
    com::Let(opt2, "Value", true);
    EXPECT_TRUE(f->optMode[2].Value());
    EXPECT_EQ(f->modeClicks, 1);
    EXPECT_EQ(vb::CLng(com::Get(opt2, "Index")), 2);
    try {
        // Index 1 lies between the bounds 0 and 2, yet there is no element there, and that raises
        // 340.
        com::Get(form, "optMode", 1);
        ADD_FAILURE() << "no error for a missing element";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 340);
    }

    // Lists: AddItem with and without an index, List(i), out-of-range 380.
    vb::ObjectRef cbo = com::Get(form, "cboPrinter").GetObject();
    com::Call(cbo, "AddItem", "Receipt");
    // Inserted at 0, "Journal" pushes "Receipt" from 0 to 1, which the next check reads.
    com::Call(cbo, "AddItem", "Journal", 0);
    EXPECT_EQ(vb::CStr(com::Get(cbo, "List", 1)), "Receipt");
    try {
        // The list has entries 0 and 1 only, so 5 is refused with 380.
        com::Let(cbo, "ListIndex", 5);
        ADD_FAILURE() << "no error for ListIndex 5";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 380);
    }

    // Walking Controls: kind, Name, Caption, and the tab control's captions.
    std::vector<std::string> seen;
    // The walk gives the controls in the order the form declares them. A control array does not
    // appear as one entry: its two elements come singly, both under the name optMode.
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

class frmEntry : public Form {
public:
    frmEntry() : Form("frmEntry") {}
    TextBox txtCode{this, "txtCode"};
    CommandButton cmdOK{this, "cmdOK"};
    ControlArray<OptionButton> optKind{this, "optKind", {0, 1}};
    ImageList imlTools{this, "imlTools"};
    Toolbar tbrMain{this, "tbrMain"};
    std::vector<std::string> log;

protected:
    void Design() override {
        tbrMain.ImageList(&imlTools);
        txtCode.Text("");
        // The slot gets the key by reference but leaves it alone, so the sink that follows
        // receives the key as typed.
        txtCode.KeyPress = [this](int& KeyAscii) { log.push_back("slot " + std::string(1, static_cast<char>(KeyAscii))); };
        cmdOK.Click = [this] { log.push_back("ok"); };
    }
    void Form_Load() override { tbrMain.AddButton("settle"); }
};

// Handlers bound through a connection point, as a VB class's WithEvents
// variable holding the control would have them.
TEST_F(DispatchTest, SinksOfAControlGetItsEventsAndWriteByRefArgumentsBack) {
    auto f = NewInstance<frmEntry>();
    f->Load();
    com::WithEvents txt, ok, opt1, bar;
    std::vector<std::string>& log = f->log;
    // The sink sees what the slot saw and upper-cases the key it lets through.
    txt.On("KeyPress", [&](std::span<Variant> a) {
        int key = vb::CLng(a[0]);
        log.push_back("sink " + std::string(1, static_cast<char>(key)));
        // Writing to the argument changes the key the text box receives, so typing "ab" leaves
        // "AB". The value is put back as a 16-bit number, the size of a VB Integer.
        a[0] = Variant(static_cast<std::int16_t>(std::toupper(key)));
    });
    // While this is true the sink refuses to let the focus leave txtCode; the "allow" step turns
    // it off between the two clicks.
    bool cancel = true;
    txt.On("Validate", [&](std::span<Variant> a) {
        log.push_back("validate");
        a[0] = Variant(cancel);
    });
    ok.On("Click", [&](std::span<Variant>) { log.push_back("sink ok"); });
    opt1.On("Click", [&](std::span<Variant>) { log.push_back("sink opt1"); });
    std::string buttonKey, typed;
    // The sink receives the button as an object and has to ask it for its key, whereas the slot in
    // C++ is given the key string.
    bar.On("ButtonClick", [&](std::span<Variant> a) { buttonKey = vb::CStr(com::Get(a[0].GetObject(), "Key")); });
    txt.Set(DispatchOf(f->txtCode));
    ok.Set(DispatchOf(f->cmdOK));
    opt1.Set(DispatchOf(f->optKind[1]));
    bar.Set(DispatchOf(f->tbrMain));

    // Both clicks on cmdOK make txtCode validate first. optKind(0) has neither slot nor sink, so
    // clicking it logs nothing, while optKind(1) reaches its sink. The text is read in a step
    // before Close, while the form is still loaded.
    Script({step::Type("frmEntry.txtCode", "ab"), step::Click("frmEntry.cmdOK"),
            step::Call("allow", [&] { cancel = false; }), step::Click("frmEntry.cmdOK"),
            step::Click("frmEntry.optKind(0)"), step::Click("frmEntry.optKind(1)"),
            step::Call("button", [] { act::PressButton("frmEntry.tbrMain", "settle"); }),
            step::Call("read", [&] { typed = f->txtCode.Text(); }), step::Close("frmEntry")});
    f->Show(vbModal);

    EXPECT_EQ(typed, "AB");
    // Validate's Cancel from the sink kept the focus and dropped the first
    // click; the second went through, to the slot first.
    std::vector<std::string> expected{"slot a", "sink a", "slot b", "sink b", "validate", "validate", "ok", "sink ok",
                                      "sink opt1"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(buttonKey, "settle");

    // Once detached, a sink hears nothing more.
    f->Load();
    // Setting an empty reference detaches the sink. The slot belongs to the control and still logs
    // "ok".
    ok.Set(vb::ObjectRef());
    f->log.clear();
    f->cmdOK.OperatorClick();
    EXPECT_EQ(f->log, std::vector<std::string>{"ok"});
}

TEST_F(DispatchTest, EachKindDeclaresTheEventsItRaisesWithTheirByRefArguments) {
    auto f = NewInstance<frmEntry>();
    struct Row {
        const char* id;
        Control* control;
        const char* event;
        // One flag for each parameter, in order, so an empty vector also states that the event has
        // no parameters.
        std::vector<bool> byRef;
    };
    const Row rows[] = {
        {"click", &f->cmdOK, "Click", {}},
        {"validate", &f->txtCode, "Validate", {true}},
        {"keydown", &f->txtCode, "KeyDown", {true, false}},
        {"keypress", &f->txtCode, "KeyPress", {true}},
        {"change", &f->txtCode, "Change", {}},
        {"button-click", &f->tbrMain, "ButtonClick", {false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const com::MemberTable& events = ControlEvents(*row.control);
        std::int32_t id = events.GetIDOfName(row.event);
        // ASSERT and not EXPECT, because the lines below look the id up and use the member found;
        // going on with an unknown id would have nothing to read.
        ASSERT_NE(id, com::DISPID_UNKNOWN);
        auto members = events.Find(id);
        ASSERT_EQ(members.size(), 1u);
        std::vector<bool> byRef;
        for (const auto& p : members[0]->params) byRef.push_back(p.byRef);
        EXPECT_EQ(byRef, row.byRef);
        com::ConnectionPoint* point = com::FindConnectionPoint(DispatchOf(*row.control));
        ASSERT_NE(point, nullptr);
        // The control's connection point must offer the same interface that ControlEventInterface
        // names, since that is what a sink connects to.
        EXPECT_EQ(point->Interface(), ControlEventInterface(*row.control));
    }
    // Each of these two kinds has an event interface of its own: a text box has Change, a command
    // button does not.
    EXPECT_NE(ControlEventInterface(f->txtCode), ControlEventInterface(f->cmdOK));
    EXPECT_EQ(ControlEvents(f->cmdOK).GetIDOfName("Change"), com::DISPID_UNKNOWN);
}

TEST_F(DispatchTest, FormsCollectionIsASnapshotAndAFaceOutlivingItsFormRaises91) {
    // Declared outside the block so that the reference lives longer than the form.
    vb::ObjectRef txt;
    {
        auto f = NewInstance<frmSetup>();
        f->Load();
        vb::ObjectRef forms = FormsCollection();
        EXPECT_EQ(vb::CLng(com::Get(forms, "Count")), 1);
        Unload(*f);
        // The snapshot still lists the form that was loaded when it was taken.
        EXPECT_EQ(vb::CLng(com::Get(forms, "Count")), 1);
        // A fresh call takes a new snapshot, and the form is no longer loaded. The older one in
        // `forms` keeps its count of 1.
        EXPECT_EQ(vb::CLng(com::Get(FormsCollection(), "Count")), 0);
        // Taken directly from the C++ member and not by name through the form, which would load it
        // again.
        txt = DispatchOf(f->txtPort);
    }
    try {
        // The reference is still valid, but the control behind it is gone. The call raises 91
        // instead of reaching into the destroyed form.
        com::Get(txt, "Text");
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 91);
    }
}

} // namespace
} // namespace vx::forms
