// The common-controls kinds through the operator: toolbar buttons, the list
// view's selection, status panels and the lookup combo's requests.
#include "platform/forms/CommonControls.h"
#include "platform/forms/Form.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vx::forms {
namespace {

using CommonControlsTest = testing::ScriptedOperatorTest;

class frmConsole : public Form {
public:
    frmConsole() : Form("frmConsole") {}
    ImageList imlTools{this, "imlTools"};
    Toolbar tbrMain{this, "tbrMain"};
    StatusBar sbrMain{this, "sbrMain"};
    ListView lvwBatches{this, "lvwBatches"};
    LookupCombo cboStore{this, "cboStore"};
    std::vector<std::string> log;
    std::string iconPath;

protected:
    void Design() override {
        tbrMain.ImageList(&imlTools);
        tbrMain.ButtonClick = [this](const std::string& key) { log.push_back("button " + key); };
        lvwBatches.ItemClick = [this](int index) { log.push_back("item " + std::to_string(index)); };
        cboStore.DropDownRequest = [this] { log.push_back("drop-down"); };
        cboStore.F4Request = [this] { log.push_back("F4"); };
        cboStore.KeyDown = [this](int& KeyCode, int) {
            if (KeyCode == vbKeyDelete) log.push_back("delete");
        };
    }
    void Form_Load() override {
        imlTools.Add("settle", LoadPicture(iconPath));
        tbrMain.ClearButtons();
        tbrMain.AddButton("settle", tbrDefault, "settle");
        tbrMain.AddButton("sep", tbrSeparator);
        tbrMain.AddButton("close").enabled = false;
        sbrMain.AddPanel("caps", "", sbrCaps);
        sbrMain.AddPanel("msg", "Ready");
        lvwBatches.AddColumn("Batch");
        lvwBatches.AddColumn("Total");
        lvwBatches.AddItem("101").SubItem(1, "12.50");
        lvwBatches.AddItem("102").SubItem(1, "3.00");
    }
};

TEST_F(CommonControlsTest, OperatorDrivesToolbarListViewAndLookupCombo) {
    auto f = NewInstance<frmConsole>();
    f->iconPath = (root() / "settle.bmp").string();
    std::ofstream(f->iconPath) << "BM....";
    ListItem* before = nullptr;
    Script({step::Call("before", [&] { before = f->lvwBatches.SelectedItem(); }),
            step::Call("button", [] { act::PressButton("frmConsole.tbrMain", "settle"); }),
            step::Call("item", [] { act::ChooseItem("frmConsole.lvwBatches", 2); }),
            step::Call("drop-down", [] { act::PressDropDown("frmConsole.cboStore"); }),
            step::Key("F4"), step::Key("Delete"), step::Close("frmConsole")});
    f->Show(vbModal);
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(f->log, (std::vector<std::string>{"button settle", "item 2", "drop-down", "F4", "delete"}));
}

TEST_F(CommonControlsTest, CollectionsAreOneBasedAndRefuseWhatIsMissing) {
    auto f = NewInstance<frmConsole>();
    f->iconPath = (root() / "settle.bmp").string();
    std::ofstream(f->iconPath) << "BM....";
    f->Show();
    EXPECT_EQ(f->lvwBatches.Column(2).text, "Total");
    EXPECT_EQ(f->lvwBatches.Item(1).SubItem(1), "12.50");
    EXPECT_EQ(f->sbrMain.PanelText(1), "CAPS");
    EXPECT_EQ(f->sbrMain.PanelText(2), "Ready");
    EXPECT_FALSE(f->tbrMain.PressButton("close"));   // disabled
    EXPECT_FALSE(f->tbrMain.PressButton("sep"));
    struct Row {
        const char* id;
        std::function<void()> act;
        int error;
    };
    const Row rows[] = {
        {"button-image-missing", [&] { f->tbrMain.AddButton("x", tbrDefault, "nope"); }, 35601},
        {"button-key-twice", [&] { f->tbrMain.AddButton("settle"); }, 35602},
        {"item-zero", [&] { f->lvwBatches.Item(0); }, 35600},
        {"panel-missing", [&] { f->sbrMain.Panel("none"); }, 35601},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        try {
            row.act();
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), row.error);
        }
    }
    ExpectOperatorFailure();
    EXPECT_THROW(act::PressButton("frmConsole.tbrMain", "close"), OperatorError);
}

} // namespace
} // namespace vx::forms
