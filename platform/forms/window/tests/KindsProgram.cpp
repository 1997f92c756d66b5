// KindsProgram.cpp - forms_window_complex_kinds: forms holding the complex control
// kinds, shown on the window back end for the window tests to look at and
// press on.
//
//   forms_window_complex_kinds kinds|menus|report [<zoom>]|user|pictures
//
// "kinds": frmKinds with the grid grdItems (a fixed heading row, no fixed
// column, column 2 hidden, column 3 a check-box column, row 2 red), the tab
// control tabMain (tab 2 hidden, tab 3 disabled, txtGeneral on tab 0 and
// txtExtra on tab 1), the toolbar tbrMain ("new", a separator, "off"
// disabled), the list view lvwItems, the status bar sbrMain, the lookup
// combo cboFind and the date picker dtpDate.
// "menus": frmMenus with the titles mnuFile (Open, a separator, Recent with
// One and Two, Exit disabled) and mnuHelp (no items).
// "report": frmReport with the report control vspJournal holding a page of
// one table ("<1440|>2880", heading Item|Amount, rows Tea|1.50 and
// Cake|2.00, Arial 10) at the zoom given (100 when none).
// "user": frmUser with ctlItem, a user control of the lookup field's kind
// whose one part, the lookup combo TDBText1 ("Gift"), sits on its surface;
// keys it gets go to the part, whose F4 asks for the list (LookupRequest).
// "pictures": frmPictures with the toolbar tbrIcons, whose button "red"
// shows the image "red" of the image list imlIcons, and the picture control
// picPhoto; both pictures are "C:\Vx\red.bmp", which the test writes.
// What the handlers see goes to lblState's caption. The program starts the
// back end (it ends with 3 when there is no display or VX_OPERATOR is set)
// and runs until its form is unloaded.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/forms/CommonControls.h"
#include "platform/forms/ControlSurface.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/PictureControl.h"
#include "platform/forms/ReportControl.h"
#include "platform/forms/window/Backend.h"

namespace vx::forms {
namespace {

class frmKinds : public Form {
public:
    frmKinds() : Form("frmKinds") {}
    Grid grdItems{this, "grdItems"};
    TabControl tabMain{this, "tabMain"};
    TextBox txtGeneral{this, "txtGeneral"};
    TextBox txtExtra{this, "txtExtra"};
    Toolbar tbrMain{this, "tbrMain"};
    ListView lvwItems{this, "lvwItems"};
    StatusBar sbrMain{this, "sbrMain"};
    LookupCombo cboFind{this, "cboFind"};
    DTPicker dtpDate{this, "dtpDate"};
    Label lblState{this, "lblState"};

protected:
    void Design() override {
        Caption("Kinds");
        Move(600, 600, 12000, 8400);
        grdItems.Move(300, 300, 6000, 2400);
        grdItems.Cols(4);
        grdItems.Rows(5);
        grdItems.FixedCols(0);
        grdItems.Editable(flexEDKbdMouse);
        const int widths[] = {1500, 1500, 1200, 900};
        const char* headings[] = {"Item", "Price", "Code", "Ok"};
        for (int c = 0; c < 4; ++c) {
            grdItems.ColWidth(c, widths[c]);
            grdItems.TextMatrix(0, c, headings[c]);
        }
        grdItems.ColHidden(2, true);
        grdItems.ColDataType(3, flexDTBoolean);
        const char* items[] = {"Tea", "Cake", "Jam", "Bun"};
        for (int r = 1; r <= 4; ++r) {
            grdItems.TextMatrix(r, 0, items[r - 1]);
            grdItems.TextMatrix(r, 1, std::to_string(r) + ".50");
            grdItems.TextMatrix(r, 2, "C" + std::to_string(r));
            grdItems.TextMatrix(r, 3, "0");
        }
        grdItems.CellBackColor(2, 0, 2, 1, 0x0000FF);
        grdItems.RowColChange = [this] {
            lblState.Caption("cell " + std::to_string(grdItems.Row()) + "," + std::to_string(grdItems.Col()));
        };
        grdItems.AfterEdit = [this](int Row, int Col) {
            lblState.Caption("edit " + std::to_string(Row) + "," + std::to_string(Col) + " " + grdItems.TextMatrix(Row, Col));
        };

        tabMain.Move(300, 3000, 6000, 2400);
        tabMain.Tabs(4);
        const char* tabs[] = {"&General", "&Extra", "Hidden", "Off"};
        for (int t = 0; t < 4; ++t) tabMain.TabCaption(t, tabs[t]);
        tabMain.TabVisible(2, false);
        tabMain.TabEnabled(3, false);
        txtGeneral.Container(&tabMain, 0);
        txtGeneral.Move(300, 600, 2400, 375);
        txtGeneral.Text("general");
        txtExtra.Container(&tabMain, 1);
        txtExtra.Move(300, 600, 2400, 375);
        txtExtra.Text("extra");
        tabMain.Click = [this] { lblState.Caption("tab " + std::to_string(tabMain.Tab())); };

        tbrMain.Move(6600, 300, 4800, 450);
        tbrMain.ClearButtons();
        tbrMain.AddButton("new").caption = "New";
        tbrMain.AddButton("sep", tbrSeparator);
        ToolbarButton& off = tbrMain.AddButton("off");
        off.caption = "Off";
        off.enabled = false;
        tbrMain.ButtonClick = [this](const std::string& key) { lblState.Caption("button " + key); };

        lvwItems.Move(6600, 900, 4800, 2100);
        lvwItems.ClearColumns();
        lvwItems.AddColumn("Name", 1800);
        lvwItems.AddColumn("Qty", 1200);
        lvwItems.ClearItems();
        lvwItems.AddItem("apples").SubItem(1, "3");
        lvwItems.AddItem("pears").SubItem(1, "5");
        lvwItems.ItemClick = [this](int index) { lblState.Caption("item " + std::to_string(index)); };

        sbrMain.Move(0, 6900, 11880, 360);
        sbrMain.ClearPanels();
        sbrMain.AddPanel("state", "Ready");
        sbrMain.AddPanel("rest", "Till 1").autoSize = 1;

        cboFind.Move(6600, 3900, 2400, 375);
        cboFind.Text("find");
        cboFind.DropDownRequest = [this] { lblState.Caption("drop-down"); };
        dtpDate.Move(6600, 4500, 2400, 375);
        dtpDate.Value(46000);
        dtpDate.Click = [this] { lblState.Caption("date"); };

        lblState.Move(6600, 3300, 4800, 300);
        lblState.Caption("ready");
    }
};

class frmMenus : public Form {
public:
    frmMenus() : Form("frmMenus") {}
    Menu mnuFile{this, "mnuFile"};
    ControlArray<Menu> mnuFileItem{this, "mnuFileItem", {0, 1, 2, 3}};
    ControlArray<Menu> mnuRecent{this, "mnuRecent", {0, 1}};
    Menu mnuHelp{this, "mnuHelp"};
    Label lblState{this, "lblState"};

protected:
    void Design() override {
        Caption("Menus");
        Move(1500, 1500, 6000, 4500);
        mnuFile.Caption("&File");
        const char* items[] = {"&Open", "-", "&Recent", "E&xit"};
        for (int i = 0; i < 4; ++i) {
            mnuFileItem[i].Caption(items[i]);
            mnuFileItem[i].Container(&mnuFile);
        }
        mnuFileItem[3].Enabled(false);
        mnuRecent[0].Caption("One");
        mnuRecent[1].Caption("Two");
        for (int i : {0, 1}) mnuRecent[i].Container(&mnuFileItem[2]);
        mnuHelp.Caption("&Help");
        mnuFileItem[0].Click = [this](int Index) { lblState.Caption("file " + std::to_string(Index)); };
        mnuFileItem[3].Click = [this](int Index) { lblState.Caption("file " + std::to_string(Index)); };
        mnuRecent[0].Click = [this](int Index) { lblState.Caption("recent " + std::to_string(Index)); };
        mnuRecent[1].Click = [this](int Index) { lblState.Caption("recent " + std::to_string(Index)); };
        mnuHelp.Click = [this] { lblState.Caption("help"); };
        lblState.Move(300, 300, 4500, 300);
        lblState.Caption("ready");
    }
};

class frmReport : public Form {
public:
    frmReport() : Form("frmReport") {}
    ReportControl vspJournal{this, "vspJournal"};
    double zoom = 100;

protected:
    void Design() override {
        Caption("Report");
        Move(750, 750, 10500, 7500);
        vspJournal.Move(300, 300, 9600, 6000);
    }
    void Form_Load() override {
        vspJournal.Zoom(zoom);
        vspJournal.StartDocument();
        vspJournal.StartTable();
        vspJournal.AddTable("<1440|>2880", "Item|Amount", "Tea|1.50;Cake|2.00");
        vspJournal.EndTable();
        vspJournal.EndDocument();
    }
};

class LookupField;

class frmLookupParts : public Form {
public:
    explicit frmLookupParts(LookupField* owner) : Form("frmLookupParts"), owner_(owner) {}
    LookupCombo TDBText1{this, "TDBText1"};

protected:
    void Design() override;

private:
    LookupField* owner_;
};

class LookupField : public SurfaceControl<frmLookupParts> {
public:
    LookupField(Form* form, std::string name)
        : SurfaceControl<frmLookupParts>(this, form, std::move(name), "ctlLookup", -1) {}
    ~LookupField() override { UnloadParts(); }
    LookupCombo& Field() { return Parts().TDBText1; }
    bool TakesFocus() const override { return true; }
    bool HandleKey(int keyCode, int shift) override { return Field().HandleKey(keyCode, shift); }

    Event<> LookupRequest;
};

void frmLookupParts::Design() {
    TDBText1.Move(0, 0, 3000, 375);
    TDBText1.Text("Gift");
    TDBText1.F4Request = [this] { owner_->RaiseEvent("LookupRequest", owner_->LookupRequest); };
}

class frmUser : public Form {
public:
    frmUser() : Form("frmUser") {}
    LookupField ctlItem{this, "ctlItem"};
    Label lblState{this, "lblState"};

protected:
    void Design() override {
        Caption("User");
        Move(1500, 1500, 6000, 3000);
        ctlItem.Move(300, 300, 3000, 375);
        ctlItem.LookupRequest = [this] { lblState.Caption("lookup"); };
        lblState.Move(300, 1200, 4500, 300);
        lblState.Caption("ready");
    }
};

class frmPictures : public Form {
public:
    frmPictures() : Form("frmPictures") {}
    ImageList imlIcons{this, "imlIcons"};
    Toolbar tbrIcons{this, "tbrIcons"};
    PictureControl picPhoto{this, "picPhoto"};

protected:
    void Design() override {
        Caption("Pictures");
        Move(1500, 1500, 6000, 4500);
        const Picture red = LoadPicture("C:\\Vx\\red.bmp");
        imlIcons.Clear();
        imlIcons.Add("red", red);
        tbrIcons.Move(0, 0, 5880, 480);
        tbrIcons.ImageList(&imlIcons);
        tbrIcons.ClearButtons();
        tbrIcons.AddButton("red", tbrDefault, "red");
        picPhoto.Move(300, 900, 1200, 1200);
        picPhoto.Picture(red);
    }
};

template <class T>
int Run(const std::function<void(T&)>& prepare = {}) {
    auto form = NewInstance<T>();
    if (prepare) prepare(*form);
    form->Show(vbModeless);
    ThreadQueue::Current().PumpUntil([&] { return !form->IsLoaded(); }, "the kinds' form");
    return 0;
}

} // namespace
} // namespace vx::forms

int main(int argc, char** argv) {
    using namespace vx::forms;
    const std::string scene = argc > 1 ? argv[1] : "";
    if (scene != "kinds" && scene != "menus" && scene != "report" && scene != "user" && scene != "pictures") {
        std::fprintf(stderr, "usage: forms_window_complex_kinds kinds|menus|report [<zoom>]|user|pictures\n");
        return 2;
    }
    try {
        if (!window::StartIfWanted()) {
            std::fprintf(stderr, "forms_window_complex_kinds: no real window (no display, or VX_OPERATOR is set)\n");
            return 3;
        }
        if (scene == "kinds") return Run<frmKinds>();
        if (scene == "menus") return Run<frmMenus>();
        if (scene == "user") return Run<frmUser>();
        if (scene == "pictures") return Run<frmPictures>();
        const double zoom = argc > 2 ? std::stod(argv[2]) : 100;
        return Run<frmReport>([zoom](frmReport& report) { report.zoom = zoom; });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "forms_window_complex_kinds: %s\n", e.what());
        return 1;
    }
}
