// The lookup control on a host window, through its dispatch face and its
// events: Load, Clear by Delete, the lookup requests, the saved properties.
#include "eft/session/ctlLookup.h"

#include <gtest/gtest.h>

#include "eft/session/tests/SessionTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/StdFont.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/MessageQueue.h"

namespace vx::eft::testing {
namespace {

// Places the lookup control between two text boxes on a window and drives it by late-bound calls
// and by played keys. The fixture shows the window, takes the control's dispatch object and then
// connects handlers that count Change and LookupRequest. Tests reset the change counter where
// earlier steps may have raised events. Keys pass through the message loop, so they take effect
// once DoEvents has run. For the saved properties the window is unloaded and shown again, with a
// property bag when one is set.
class frmLookupHost : public forms::Form {
public:
    frmLookupHost() : forms::Form("frmLookupHost") {}
    forms::TextBox txtFirst{this, "txtFirst"};
    ctlLookup ctlGiftCardItem{this, "ctlGiftCardItem"};
    forms::TextBox txtNext{this, "txtNext"};
    // Empty unless a test fills it. It has to be set while the window is unloaded, because Design
    // reads it.
    std::shared_ptr<forms::PropertyBag> bag;

protected:
    // Runs again when the window is shown after an unload, which is how a bag set in between
    // reaches the control. The width 3000 and height 315 are the figures
    // FieldFillsTheControlLessFifteen counts from.
    void Design() override {
        if (bag) ctlGiftCardItem.DesignBag(bag);
        ctlGiftCardItem.Move(120, 600, 3000, 315);
    }
};

class ctlLookupTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        host_ = forms::NewInstance<frmLookupHost>();
        host_->Show();
        lookup_ = forms::DispatchOf(host_->ctlGiftCardItem);
        // The handlers are registered before Set connects the source, so no event can arrive
        // without a counter. They capture the fixture and must be disconnected before it goes.
        events_.On("Change", [this](std::span<vb::Variant>) { ++changes_; });
        events_.On("LookupRequest", [this](std::span<vb::Variant>) { ++requests_; });
        events_.Set(lookup_);
    }
    // Undoes SetUp in reverse: events first, so nothing raised while the window unloads is
    // counted, then the dispatch reference, the window and the base fixture. The unload is skipped
    // if the window is already gone.
    void TearDown() override {
        events_.Set(vb::ObjectRef());
        lookup_ = vb::ObjectRef();
        if (host_->IsLoaded()) forms::Unload(*host_);
        host_.reset();
        SessionTest::TearDown();
    }

    ctlLookup& Lookup() { return host_->ctlGiftCardItem; }
    // The operator presses `key` on the active window; the loop delivers it.
    static void Press(const std::string& key) {
        forms::PlayStep(forms::step::Key(key));
        forms::DoEvents();
    }
    // Builds the font object through late binding, as a caller outside C++ would; the size is
    // passed as a Currency value.
    static vb::ObjectRef Font(const char* name, double size) {
        vb::ObjectRef font = com::NewStdFont();
        com::Let(font, "Name", name);
        com::Let(font, "Size", vb::Variant(vb::Currency::FromDouble(size)));
        return font;
    }

    std::shared_ptr<frmLookupHost> host_;
    vb::ObjectRef lookup_;
    com::WithEvents events_;
    int changes_ = 0;
    int requests_ = 0;
};

TEST_F(ctlLookupTest, NewInstanceByProgIdHasNoChoice) {
    vb::ObjectRef created = com::CreateObject("EFT.ctlLookup");
    EXPECT_EQ(vb::CLng(com::Get(created, "ID")), 0);
    EXPECT_EQ(vb::CStr(com::Get(created, "text")), "");
    EXPECT_EQ(created->TypeName(), "ctlLookup");

    // The fixture's events_ listens to the control on the window, so this instance needs a
    // connection of its own.
    com::WithEvents events;
    int changes = 0;
    events.On("Change", [&changes](std::span<vb::Variant>) { ++changes; });
    events.Set(created);
    // Load sends a Tab unless this is set, and this instance stands on no window whose focus could
    // move.
    com::Let(created, "SuppressTabKey", true);
    com::Call(created, "Load", 12, "Voucher");
    EXPECT_EQ(vb::CLng(com::Get(created, "ID")), 12);
    EXPECT_EQ(changes, 1);
    // The handler holds a reference to the local counter, which is destroyed before events is, so
    // the connection ends here.
    events.Set(vb::ObjectRef());

    // The control on the window still has no choice: two instances share neither ID nor text.
    EXPECT_EQ(vb::CLng(com::Get(lookup_, "ID")), 0);
    EXPECT_EQ(vb::CStr(com::Get(lookup_, "text")), "");
}

TEST_F(ctlLookupTest, LoadShowsTheTrimmedTextRaisesChangeAndMovesTheFocus) {
    struct Case {
        const char* id;
        bool suppress;
        const char* focused;
    };
    // Without suppression the Tab carries the focus from the control to txtNext; with it the focus
    // stays where it was.
    const Case cases[] = {{"tab-sent", false, "txtNext"}, {"tab-suppressed", true, "ctlGiftCardItem"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        changes_ = 0;
        // The first case ends with the focus on txtNext, so each case puts it back on the control
        // before loading.
        host_->ctlGiftCardItem.SetFocus();
        com::Let(lookup_, "SuppressTabKey", c.suppress);
        com::Call(lookup_, "Load", 5, "  Gift ");
        // Delivers the Tab. Before this the focus would not have moved yet.
        forms::DoEvents();
        EXPECT_EQ(vb::CLng(com::Get(lookup_, "ID")), 5);
        EXPECT_EQ(vb::CStr(com::Get(lookup_, "text")), "Gift");
        EXPECT_EQ(com::Get(lookup_, "DBText").GetObject()->TypeName(), "SSComboBoxEx");
        EXPECT_EQ(Lookup().TDBText1().Text(), "Gift");
        EXPECT_EQ(changes_, 1);
        ASSERT_NE(host_->ActiveControl(), nullptr);
        EXPECT_EQ(host_->ActiveControl()->Name(), c.focused);
    }
}

TEST_F(ctlLookupTest, ItsFieldIsItsOnePartAndHasItsFocus) {
    forms::Form* parts = Lookup().PartsForm();
    ASSERT_NE(parts, nullptr);
    // Compares addresses, so the inner form must hold this very field and nothing else.
    EXPECT_EQ(parts->Controls(), std::vector<forms::Control*>{&Lookup().TDBText1()});
    EXPECT_EQ(Lookup().FocusedPart(), &Lookup().TDBText1());
}

TEST_F(ctlLookupTest, DeleteClearsTheChoiceAndRaisesChangeOnly) {
    // Keeps Load from sending the Tab, which would move the focus off the control before the keys
    // are played.
    com::Let(lookup_, "SuppressTabKey", true);
    com::Call(lookup_, "Load", 5, "Gift");
    Lookup().SetFocus();
    // Load has raised a Change of its own; without the reset Delete would seem to raise two.
    changes_ = 0;
    Press("Delete");
    EXPECT_EQ(vb::CLng(com::Get(lookup_, "ID")), 0);
    EXPECT_EQ(vb::CStr(com::Get(lookup_, "text")), "");
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(requests_, 0);

    // Other keys leave the choice alone; F4 and the drop-down button ask for the list.
    com::Call(lookup_, "Load", 6, "Card");
    Press("Home");
    EXPECT_EQ(vb::CLng(com::Get(lookup_, "ID")), 6);
    Press("F4");
    Lookup().TDBText1().PressDropDown();
    // The counter was 0 after Delete and is not reset, so 2 means one request from F4, one from
    // the button and none from Home.
    EXPECT_EQ(requests_, 2);

    // The operator's typing is the inner field's change.
    changes_ = 0;
    Press("x");
    EXPECT_EQ(vb::CStr(com::Get(lookup_, "text")), "Cardx");
    EXPECT_EQ(changes_, 1);
}

TEST_F(ctlLookupTest, OnlyEnabledAndLookupFontMarkTheirSavedPropertyChanged) {
    struct Case {
        const char* id;
        std::function<void(const vb::ObjectRef&)> set;
        std::vector<std::string> changed;
        int changes;
    };
    // The two effects are separate. Enabled and LookupFont mark a property but raise no Change,
    // BackColor and Font raise Change but mark nothing, and SuppressTabKey does neither.
    const std::vector<Case> cases = {
        {"enabled", [](const vb::ObjectRef& o) { com::Let(o, "Enabled", false); }, {"Enabled"}, 0},
        {"lookup-font", [](const vb::ObjectRef& o) { com::SetRef(o, "LookupFont", Font("Arial", 12)); },
         {"LookupFont"}, 0},
        {"suppress-tab", [](const vb::ObjectRef& o) { com::Let(o, "SuppressTabKey", true); }, {}, 0},
        {"back-colour", [](const vb::ObjectRef& o) { com::Let(o, "BackColor", 0xFFFF); }, {}, 1},
        {"font", [](const vb::ObjectRef& o) { com::SetRef(o, "Font", Font("Arial", 12)); }, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Loading the window again clears the marks of the row before. The change counter is reset
        // after Show, so only the row's own assignment counts.
        forms::Unload(*host_);
        host_->Show();
        changes_ = 0;
        c.set(lookup_);
        EXPECT_EQ(Lookup().ChangedProperties(), c.changed);
        EXPECT_EQ(changes_, c.changes);
    }
    // The last row: the font went to the field and its name and size to the text.
    EXPECT_EQ(Lookup().TDBText1().FontName(), "Arial");
    // Setting Font writes the font's name, a dash and its size into the text, here "Arial - 12".
    EXPECT_EQ(vb::CStr(com::Get(lookup_, "text")), "Arial - 12");
    EXPECT_EQ(vb::CStr(com::Get(com::Get(lookup_, "LookupFont").GetObject(), "Name")), "Arial");
}

TEST_F(ctlLookupTest, SavedPropertiesKeepOnlyWhatDiffersFromTheDefaults) {
    EXPECT_TRUE(Lookup().SaveProperties().Names().empty());

    com::Let(lookup_, "Enabled", false);
    com::SetRef(lookup_, "LookupFont", Font("Arial", 12));
    com::Let(lookup_, "SuppressTabKey", true);
    forms::PropertyBag saved = Lookup().SaveProperties();
    // The bag holds the names in capitals. SuppressTabKey is saved although it never marks itself
    // as changed: saving goes by the difference from the default, not by the marks.
    EXPECT_EQ(saved.Names(), (std::vector<std::string>{"ENABLED", "LOOKUPFONT", "SUPPRESSTABKEY"}));

    // A window loaded from that bag has them back.
    forms::Unload(*host_);
    host_->bag = std::make_shared<forms::PropertyBag>(saved);
    host_->Show();
    EXPECT_FALSE(vb::CBool(com::Get(lookup_, "Enabled")));
    EXPECT_EQ(Lookup().TDBText1().FontName(), "Arial");
    EXPECT_EQ(Lookup().TDBText1().FontSize(), 12);
    EXPECT_TRUE(Lookup().SuppressTabKeyValue());
    // Values read back from a bag do not count as changes.
    EXPECT_TRUE(Lookup().ChangedProperties().empty());
}

TEST_F(ctlLookupTest, FieldFillsTheControlLessFifteen) {
    const forms::LookupCombo& field = Lookup().TDBText1();
    EXPECT_EQ(field.Left(), 0);
    EXPECT_EQ(field.Top(), 0);
    // The control is 3000 by 315, so the field measures 2985 by 300.
    EXPECT_EQ(field.Width(), 3000 - 15);
    EXPECT_EQ(field.Height(), 315 - 15);
    // The handle the control reports is that of its inner field.
    EXPECT_EQ(vb::CLng(com::Get(lookup_, "hWnd")), static_cast<std::int32_t>(Lookup().TDBText1().hWnd()));
}

} // namespace
} // namespace vx::eft::testing
