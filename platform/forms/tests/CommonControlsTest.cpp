// The common-controls kinds through the operator: toolbar buttons, the list
// view's selection, status panels and the lookup combo's requests.
#include "platform/com/Enumerator.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/CommonControls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vx::forms {
namespace {

using CommonControlsTest = testing::ScriptedOperatorTest;
using vb::Variant;

// Raises what `act` raises, or fails the test.
int ErrorOf(const std::function<void()>& act) {
    try {
        // Only a VbError is turned into a number; an exception of another type passes through to
        // the test framework.
        act();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    // Reached only when `act` returned normally. ADD_FAILURE records the failure without leaving
    // the function, so the caller's loop goes on to its next row.
    ADD_FAILURE() << "no error";
    return 0;
}

// All handlers of this form write to the one `log`, so a test can compare the order of events
// across different controls with a single vector. The names given to the controls are the ones the
// operator's paths use, as in "frmConsole.tbrMain".
class frmConsole : public Form {
public:
    frmConsole() : Form("frmConsole") {}
    ImageList imlTools{this, "imlTools"};
    Toolbar tbrMain{this, "tbrMain"};
    StatusBar sbrMain{this, "sbrMain"};
    ListView lvwBatches{this, "lvwBatches"};
    LookupCombo cboStore{this, "cboStore"};
    std::vector<std::string> log;
    // Must be set before the form is loaded, because Form_Load passes it to LoadPicture.
    std::string iconPath;

protected:
    void Design() override {
        // The toolbar is given a pointer to the image list. `imlTools` is declared before
        // `tbrMain`, so it is destroyed after it. The link is made at design, ahead of Form_Load,
        // where a button names an image by key.
        tbrMain.ImageList(&imlTools);
        tbrMain.ButtonClick = [this](const std::string& key) { log.push_back("button " + key); };
        lvwBatches.ItemClick = [this](int index) { log.push_back("item " + std::to_string(index)); };
        cboStore.DropDownRequest = [this] { log.push_back("drop-down"); };
        cboStore.F4Request = [this] { log.push_back("F4"); };
        // The key code comes by reference; this handler only reads it and logs nothing for keys
        // other than Delete. F4 therefore shows up in the log through F4Request alone.
        cboStore.KeyDown = [this](int& KeyCode, int) {
            if (KeyCode == vbKeyDelete) log.push_back("delete");
        };
    }
    void Form_Load() override {
        // The picture has to be in the list before the "settle" button is added, since an image
        // key the list does not have raises 35601.
        imlTools.Add("settle", LoadPicture(iconPath));
        // Starts from an empty toolbar, so the keys added below cannot meet an earlier button with
        // the same key, which would raise 35602.
        tbrMain.ClearButtons();
        tbrMain.AddButton("settle", tbrDefault, "settle");
        tbrMain.AddButton("sep", tbrSeparator);
        // AddButton hands back the button it added, so its state can be set in the same statement.
        tbrMain.AddButton("close").enabled = false;
        // The text is left empty because a panel of style sbrCaps shows its own: PanelText(1)
        // reads "CAPS".
        sbrMain.AddPanel("caps", "", sbrCaps);
        sbrMain.AddPanel("msg", "Ready");
        lvwBatches.AddColumn("Batch");
        lvwBatches.AddColumn("Total");
        // Sub-items count from 1 after the item's own text: "101" stands under column 1, "Batch",
        // and SubItem(1) under column 2, "Total".
        lvwBatches.AddItem("101").SubItem(1, "12.50");
        lvwBatches.AddItem("102").SubItem(1, "3.00");
    }
};

TEST_F(CommonControlsTest, OperatorDrivesToolbarListViewAndLookupCombo) {
    auto f = NewInstance<frmConsole>();
    f->iconPath = "C:\\settle.bmp";
    // C:\settle.bmp is drive_c/settle.bmp under the test root. The temporary stream is closed at
    // the end of the statement, so the file is complete before Form_Load reads it. Six bytes
    // beginning with "BM" are enough for LoadPicture to accept it.
    std::ofstream(root() / "drive_c" / "settle.bmp") << "BM....";
    // Filled by the first step, when the list already holds two rows but the operator has chosen
    // none: filling a list selects nothing.
    ListItem* before = nullptr;
    // The steps must be queued before the modal Show, which does not return until the form is
    // closed; the last step closes it. The two key steps come after the combo's drop-down is
    // pressed, and their log entries come from the combo's handlers.
    Script({step::Call("before", [&] { before = f->lvwBatches.SelectedItem(); }),
            step::Call("button", [] { act::PressButton("frmConsole.tbrMain", "settle"); }),
            step::Call("item", [] { act::ChooseItem("frmConsole.lvwBatches", 2); }),
            step::Call("drop-down", [] { act::PressDropDown("frmConsole.cboStore"); }),
            step::Key("F4"), step::Key("Delete"), step::Close("frmConsole")});
    f->Show(vbModal);
    EXPECT_EQ(before, nullptr);
    // One entry for each act, in script order. "item 2" shows that ItemClick passes the same
    // one-based position that ChooseItem took, and F4 adds no second "drop-down".
    EXPECT_EQ(f->log, (std::vector<std::string>{"button settle", "item 2", "drop-down", "F4", "delete"}));
}

TEST_F(CommonControlsTest, CollectionsAreOneBasedAndRefuseWhatIsMissing) {
    auto f = NewInstance<frmConsole>();
    f->iconPath = "C:\\settle.bmp";
    std::ofstream(root() / "drive_c" / "settle.bmp") << "BM....";
    // Shown without vbModal, so control comes back here with the form still loaded and its lists
    // filled by Form_Load.
    f->Show();
    EXPECT_EQ(f->lvwBatches.Column(2).text, "Total");
    // Item 1 is the first row added, "101", so its sub-item is "12.50" and not the "3.00" of
    // "102".
    EXPECT_EQ(f->lvwBatches.Item(1).SubItem(1), "12.50");
    EXPECT_EQ(f->sbrMain.PanelText(1), "CAPS");
    EXPECT_EQ(f->sbrMain.PanelText(2), "Ready");
    EXPECT_FALSE(f->tbrMain.PressButton("close"));   // disabled
    // A separator has a key and a place among the buttons but cannot be pressed. PressButton
    // reports this with false and does not raise.
    EXPECT_FALSE(f->tbrMain.PressButton("sep"));
    struct Row {
        const char* id;
        std::function<void()> act;
        int error;
    };
    // The lambdas run only in the loop below, against the form as Form_Load left it. A position
    // outside the list gives 35600, a key that is not there 35601, and a key already in use 35602.
    // The "settle" added twice is the button Form_Load made.
    const Row rows[] = {
        {"button-image-missing", [&] { f->tbrMain.AddButton("x", tbrDefault, "nope"); }, 35601},
        {"button-key-twice", [&] { f->tbrMain.AddButton("settle"); }, 35602},
        {"item-zero", [&] { f->lvwBatches.Item(0); }, 35600},
        {"panel-missing", [&] { f->sbrMain.Panel("none"); }, 35601},
    };
    for (const Row& row : rows) {
        // Puts the row's id into the message of a failure inside the loop, which would otherwise
        // show the same line for all rows.
        SCOPED_TRACE(row.id);
        try {
            row.act();
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), row.error);
        }
    }
    // The failure is announced before it is provoked. The disabled button that answered false to
    // PressButton above makes the operator's press throw OperatorError.
    ExpectOperatorFailure();
    EXPECT_THROW(act::PressButton("frmConsole.tbrMain", "close"), OperatorError);
}

// In contrast to frmConsole, this form fills nothing itself and links no image list to the
// toolbar. Buttons, panels, columns and rows come from the test through the dispatch faces, while
// the typed members let it check that the writes arrived.
class frmBatches : public Form {
public:
    frmBatches() : Form("frmBatches") {}
    ImageList imlTools{this, "imlTools"};
    Toolbar tbrMain{this, "tbrMain"};
    StatusBar sbrMain{this, "sbrMain"};
    ListView lvwBatches{this, "lvwBatches"};
    std::vector<std::string> log;

protected:
    void Design() override {
        tbrMain.ButtonClick = [this](const std::string& key) { log.push_back("button " + key); };
        lvwBatches.ItemClick = [this](int index) { log.push_back("item " + std::to_string(index)); };
    }
};

// The console builds its toolbar, status bar and batch list late-bound.
TEST_F(CommonControlsTest, ToolbarStatusBarAndListViewAreBuiltByName) {
    std::ofstream(root() / "drive_c" / "settle.bmp") << "BM....";
    auto f = NewInstance<frmBatches>();
    vb::ObjectRef form = DispatchOf(*f);
    // Asking for a control by name loads the form. What is added below therefore goes into a
    // loaded form and is still there at the modal Show.
    vb::ObjectRef iml = com::Get(form, "imlTools").GetObject();
    vb::ObjectRef tbr = com::Get(form, "tbrMain").GetObject();
    vb::ObjectRef sbr = com::Get(form, "sbrMain").GetObject();
    vb::ObjectRef lvw = com::Get(form, "lvwBatches").GetObject();

    vb::ObjectRef images = com::Get(iml, "ListImages").GetObject();
    // The arguments are index, key and picture. A missing index appends. The picture has to be
    // wrapped by PictureObject to travel as an object in a Variant.
    com::Call(images, "Add", Variant::Missing(), "settle", Variant(PictureObject(LoadPicture("C:\\settle.bmp"))));
    EXPECT_EQ(vb::CLng(com::Get(images, "Count")), 1);
    EXPECT_EQ(vb::CStr(com::Get(com::Get(images, "Item", "settle").GetObject(), "Key")), "settle");
    // An object is assigned with SetRef, like Set in VB. It has to come before the "settle" button
    // is added, because that button names its image by key in this list.
    com::SetRef(tbr, "ImageList", iml);

    vb::ObjectRef buttons = com::Get(tbr, "Buttons").GetObject();
    // Adds a button only to have something for Clear to remove. With Count back at 0, the next
    // button added gets position 1.
    com::Call(buttons, "Add", Variant::Missing(), "old");
    com::Call(buttons, "Clear");
    EXPECT_EQ(vb::CLng(com::Get(buttons, "Count")), 0);
    // The arguments are index, key, caption, style and image, with Missing standing for those left
    // out. Add returns the new button, and `settle` goes on referring to it for the later writes.
    vb::ObjectRef settle = com::Call(buttons, "Add", Variant::Missing(), "settle", Variant::Missing(), tbrDefault, "settle").GetObject();
    com::Call(buttons, "Add", Variant::Missing(), "sep", Variant::Missing(), tbrSeparator);
    vb::ObjectRef close = com::Call(buttons, "Add", Variant::Missing(), "close").GetObject();
    com::Let(close, "Enabled", false);
    com::Let(settle, "ToolTipText", "Settle the batch");
    // A number selects by position and a string by key. Position 1 is "settle", so the tip written
    // through `settle` is read back through a different reference to the same button.
    vb::ObjectRef byIndex = com::Get(buttons, "Item", 1).GetObject();
    EXPECT_EQ(vb::CStr(com::Get(byIndex, "ToolTipText")), "Settle the batch");
    // "settle" is 1, the separator is 2 and "close" is 3: separators take a position too.
    EXPECT_EQ(vb::CLng(com::Get(com::Get(buttons, "Item", "close").GetObject(), "Index")), 3);
    // Read through the C++ member to show that the late-bound write changed the control itself.
    EXPECT_FALSE(f->tbrMain.Button("close").enabled);
    EXPECT_EQ(f->tbrMain.Button(2).style, tbrSeparator);
    com::Let(close, "Visible", false);
    EXPECT_FALSE(f->tbrMain.Button(3).visible);

    vb::ObjectRef panels = com::Get(sbr, "Panels").GetObject();
    // Makes "caps" and "msg" panels 1 and 2 whatever the bar held before; Panel(2) below depends
    // on it.
    com::Call(panels, "Clear");
    vb::ObjectRef caps = com::Call(panels, "Add", Variant::Missing(), "caps", Variant::Missing(), sbrCaps).GetObject();
    vb::ObjectRef msg = com::Call(panels, "Add", Variant::Missing(), "msg").GetObject();
    com::Let(msg, "AutoSize", 1);
    com::Let(msg, "Alignment", 1);
    com::Let(msg, "MinWidth", 2880);
    com::Let(msg, "Text", "Ready");
    EXPECT_EQ(vb::CStr(com::Get(caps, "DisplayText")), "CAPS");
    EXPECT_EQ(vb::CStr(com::ValueOf(Variant(msg))), "Ready");   // Text is the default
    EXPECT_EQ(f->sbrMain.Panel("msg").minWidth, 2880);
    EXPECT_EQ(f->sbrMain.Panel(2).autoSize, 1);

    com::Let(lvw, "View", lvwReport);
    vb::ObjectRef headers = com::Get(lvw, "ColumnHeaders").GetObject();
    // Index and key are both left out, so the text is the third argument. A header without a key
    // can still be reached by position.
    com::Call(headers, "Add", Variant::Missing(), Variant::Missing(), "Batch");
    com::Call(headers, "Add", Variant::Missing(), Variant::Missing(), "Total", 1800);
    EXPECT_EQ(vb::CStr(com::Get(com::Get(headers, "Item", 2).GetObject(), "Text")), "Total");
    // ColumnHeaders(2).Text and Buttons("close"): the index goes to Item.
    EXPECT_EQ(vb::CStr(com::ValueOf(com::Get(lvw, "ColumnHeaders", 2))), "Total");
    EXPECT_EQ(vb::CLng(com::Get(com::Get(tbr, "Buttons", "close").GetObject(), "Index")), 3);
    vb::ObjectRef items = com::Get(lvw, "ListItems").GetObject();
    EXPECT_FALSE(com::Get(lvw, "SelectedItem").GetObject());   // Nothing when none
    for (const char* batch : {"101", "102", "103"}) {
        // The key is "b" and the batch number, the text is the number alone: row two has key
        // "b102" and text "102".
        vb::ObjectRef item = com::Call(items, "Add", Variant::Missing(), std::string("b") + batch, batch).GetObject();
        // With an indexed property the index comes first and the assigned value last, as in
        // item.SubItems(1) = "101.00".
        com::Let(item, "SubItems", 1, std::string(batch) + ".00");
    }
    // Removing the middle row moves "103" from position 3 to 2. The sub-item check and the
    // operator's choice of item 2 below both rely on this.
    com::Call(items, "Remove", "b102");
    EXPECT_EQ(vb::CLng(com::Get(items, "Count")), 2);
    EXPECT_EQ(vb::CStr(com::Get(com::Get(items, "Item", 2).GetObject(), "SubItems", 1)), "103.00");

    Script({step::Call("button", [] { act::PressButton("frmBatches.tbrMain", "settle"); }),
            step::Call("item", [] { act::ChooseItem("frmBatches.lvwBatches", 2); }), step::Close("frmBatches")});
    f->Show(vbModal);
    EXPECT_EQ(f->log, (std::vector<std::string>{"button settle", "item 2"}));
    // The modal Show ended with the form closed, so this is a second load. `items` was fetched
    // before it and still reaches the list view's current rows.
    f->Load();
    EXPECT_EQ(vb::CLng(com::Get(items, "Count")), 0);   // the reload gave the design values
    vb::ObjectRef again = com::Call(items, "Add", Variant::Missing(), "k", "104").GetObject();
    // Selecting a row by its own property is visible from the list: SelectedItem now returns the
    // row, whose default member is its text.
    com::Let(again, "Selected", true);
    EXPECT_EQ(vb::CStr(com::ValueOf(com::Get(lvw, "SelectedItem"))), "104");
    // Clear takes the selection away with the rows. `again` now refers to a removed item, which
    // the first row of the table below needs.
    com::Call(items, "Clear");
    EXPECT_FALSE(com::Get(lvw, "SelectedItem").GetObject());

    struct Row {
        const char* id;
        std::function<void()> act;
        int error;
    };
    // The rows run in order on the same objects. In "button-key-twice" the comma operator joins
    // two calls: the first adds "x" and the second raises. "item-position" asks for place 5 in the
    // list just cleared, which is out of range. A list view offered as an image list is a type
    // mismatch, 13.
    const Row rows[] = {
        {"removed-item", [&] { com::Get(again, "Text"); }, 35605},
        {"button-key-twice", [&] { com::Call(com::Get(tbr, "Buttons").GetObject(), "Add", Variant::Missing(), "x"),
                                   com::Call(com::Get(tbr, "Buttons").GetObject(), "Add", Variant::Missing(), "x"); }, 35602},
        {"button-missing", [&] { com::Get(com::Get(tbr, "Buttons").GetObject(), "Item", "none"); }, 35601},
        {"button-image-missing", [&] { com::Call(com::Get(tbr, "Buttons").GetObject(), "Add", Variant::Missing(), "y",
                                                 Variant::Missing(), tbrDefault, "nope"); }, 35601},
        {"item-position", [&] { com::Call(items, "Add", 5, "z", "z"); }, 35600},
        {"item-missing-key", [&] { com::Call(items, "Remove", "none"); }, 35601},
        {"panel-style", [&] { com::Call(panels, "Add", Variant::Missing(), "bad", "", 9); }, 380},
        {"imagelist-of-wrong-kind", [&] { com::SetRef(tbr, "ImageList", lvw); }, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(ErrorOf(row.act), row.error);
    }
}

TEST_F(CommonControlsTest, ItemsAddedAtAPositionGoThere) {
    auto f = NewInstance<frmBatches>();
    vb::ObjectRef items = com::Get(DispatchOf(f->lvwBatches), "ListItems").GetObject();
    com::Call(items, "Add", Variant::Missing(), "a", "first");
    com::Call(items, "Add", Variant::Missing(), "c", "third");
    // Inserting at 2 puts the new item before the one now there: "a" keeps 1, "b" takes 2 and "c"
    // moves from 2 to 3. The Index read back is the position asked for.
    vb::ObjectRef b = com::Call(items, "Add", 2, "b", "second").GetObject();
    EXPECT_EQ(vb::CLng(com::Get(b, "Index")), 2);
    std::vector<std::string> texts;
    // Returning true keeps the walk going to the next item.
    com::ForEach(items, [&](Variant& item) {
        texts.push_back(vb::CStr(com::ValueOf(item)));
        return true;
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third"}));
}

// Every element collection enumerates in order and keeps its keys unique.
TEST_F(CommonControlsTest, EveryCollectionEnumeratesItsElementsInOrder) {
    auto f = NewInstance<frmBatches>();
    vb::ObjectRef panels = com::Get(DispatchOf(f->sbrMain), "Panels").GetObject();
    vb::ObjectRef headers = com::Get(DispatchOf(f->lvwBatches), "ColumnHeaders").GetObject();
    com::Call(panels, "Clear");
    com::Call(panels, "Add", Variant::Missing(), "a", "one");
    // Added second but at position 1, so "zero" must come out before "one". This shows that the
    // walk follows positions and not the order of adding.
    com::Call(panels, "Add", 1, "b", "zero");
    com::Call(headers, "Add", Variant::Missing(), "batch", "Batch");
    com::Call(headers, "Add", Variant::Missing(), "total", "Total");
    // Reads each element's default member, which is the text for panels and for column headers, so
    // one helper serves both collections.
    auto texts = [](const vb::ObjectRef& list) {
        std::vector<std::string> out;
        com::ForEach(list, [&](Variant& e) {
            out.push_back(vb::CStr(com::ValueOf(e)));
            return true;
        });
        return out;
    };
    EXPECT_EQ(texts(panels), (std::vector<std::string>{"zero", "one"}));
    EXPECT_EQ(texts(headers), (std::vector<std::string>{"Batch", "Total"}));
    EXPECT_EQ(vb::CStr(com::ValueOf(com::Get(headers, "Item", "total"))), "Total");
    // The text differs, but the key "total" is taken, and the key alone decides.
    EXPECT_EQ(ErrorOf([&] { com::Call(headers, "Add", Variant::Missing(), "total", "Again"); }), 35602);
    EXPECT_EQ(ErrorOf([&] { com::Get(headers, "Item", "none"); }), 35601);
}

} // namespace
} // namespace vx::forms
