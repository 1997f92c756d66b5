// frmMain.cpp - the console's main window and its registration.
#include "eft/console/frmMain.h"

#include <functional>
#include <map>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/clsMPSBSettlement.h"
#include "eft/session/frmAbout.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

// ProgramActivate values the window tells apart.
constexpr std::int32_t kAustralia = 1;
constexpr std::int32_t kPCCharge = 8;
constexpr std::int32_t kICVerify = 9;
constexpr std::int32_t kNewZealand = 10;
constexpr std::int32_t kSouthAfrica = 11;
constexpr std::int32_t kUKTerminal = 12;
constexpr std::int32_t kMPSB = 13;

// Status-bar alignment and auto-size values.
constexpr int kAlignLeft = 0;
constexpr int kAlignCentre = 1;
constexpr int kSpring = 1;
constexpr int kContents = 2;

com::ClassInfo Describe() { return DescribeForm<frmMain>(kMainProgId, "{9b3c6e41-2f7a-4d58-8e1b-6c4a7d2f0e93}"); }

std::string Translated(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

std::int32_t ProgramActivate() { return gLocalSettings.gintProgramActivateValue; }

bool TablesOK() { return gflagTablesChecked; }

// The form behind an object made by ProgID: a form's dispatch face, or a
// form class that serves its own interface.
forms::Form& FormOf(const vb::ObjectRef& object) {
    if (auto face = vb::Ref<forms::FormObject>::From(object)) return face->Target();
    if (auto* form = dynamic_cast<forms::Form*>(object.Get())) return *form;
    vb::Raise(13, "frmMain", "Type mismatch");
}

// The windows of the floors below the console, which it makes itself; any
// other is made by its ProgID.
forms::Form* BuiltInWindow(const std::string& name) {
    if (name == "frmAbout") return &forms::DefaultInstance<frmAbout>();
    return nullptr;
}

// Runs a handler's body; a run-time error shows the error box with `line`
// and the window stays open.
void Guarded(int line, const std::function<void()>& body) {
    try {
        body();
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& frmMain::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmMain>("frmMain").Method("ConfigureStatusBar", &frmMain::ConfigureStatusBar).Build();
    return table;
}

void frmMain::Design() {
    Caption("Configuration");
    ImageList1.Clear();
    for (const char* key : {"Connection", "Administrator", "User", "Local Settings", "Global Settings", "Settlement",
                            "Journal", "Help", "Exit", "Main", "Main EFT"}) {
        ImageList1.Add(key, forms::Picture{});
    }

    const auto items = [](forms::ControlArray<forms::Menu>& array, forms::Menu* parent,
                          std::initializer_list<std::pair<int, const char*>> captions) {
        for (const auto& [index, caption] : captions) {
            array[index].Caption(caption);
            if (parent) array[index].Container(parent);
        }
    };
    mnustore.Caption("&Application");
    items(mnustorechild, &mnustore,
          {{1, "&Connection"}, {2, "-"}, {3, "&Administrator"}, {4, "-"}, {5, "&Users"}, {6, "-"}, {7, "E&xit"}});
    mnuoptions.Caption("&Database");
    items(mnuoptionschild, &mnuoptions,
          {{1, "&Local Settings"}, {2, "-"}, {3, "&Global Settings"}, {4, "-"}, {5, "Settlement"}});
    mnuProgram.Caption("&Program");
    items(mnuProgramChild, &mnuProgram,
          {{0, "P&CCharge"}, {1, "&ICVerify"}, {2, "Corvane"}, {3, "&Drovan"}, {4, "&Pellam"}, {5, "&MPSB"}});
    items(mnuICVerify, &mnuProgramChild[1], {{0, "Confi&guration"}, {1, "-"}, {2, "&Merchant Directories"}});
    items(mnuCorvane, &mnuProgramChild[2],
          {{0, "EFTPOS Configuration"},
           {1, "-"},
           {2, "EFTPOS Administration Functions"},
           {3, "Start EFTPOS Utility Transactions"}});
    items(mnuDrovan, &mnuProgramChild[3], {{0, "Configuration"}});
    items(mnuPellam, &mnuProgramChild[4], {{0, "Configuration"}});
    items(mnuMPSB, &mnuProgramChild[5], {{0, "Settlement"}});
    for (int hidden : {2, 3, 4}) mnuProgramChild[hidden].Visible(false);
    mnuJournal.Caption("&Journal");
    items(mnuJournalChild, &mnuJournal, {{1, "&View"}});
    mnuHelp.Caption("&Help");
    items(mnuHelpChild, &mnuHelp, {{0, "Contents"}, {1, "-"}, {2, "About"}});

    const auto bind = [](forms::ControlArray<forms::Menu>& array, std::function<void(int)> handler) {
        for (int index : array.Indexes()) array[index].Click = [handler, index] { handler(index); };
    };
    bind(mnustorechild, [this](int i) { mnustorechild_Click(i); });
    bind(mnuoptionschild, [this](int i) { mnuoptionschild_Click(i); });
    bind(mnuProgramChild, [this](int i) { mnuProgramChild_Click(i); });
    bind(mnuICVerify, [this](int i) { mnuICVerify_Click(i); });
    bind(mnuCorvane, [this](int i) { mnuCorvane_Click(i); });
    bind(mnuDrovan, [this](int i) { mnuDrovan_Click(i); });
    bind(mnuPellam, [this](int i) { mnuPellam_Click(i); });
    bind(mnuMPSB, [this](int i) { mnuMPSB_Click(i); });
    bind(mnuJournalChild, [this](int i) { mnuJournalChild_Click(i); });
    bind(mnuHelpChild, [this](int i) { mnuHelpChild_Click(i); });
    tbarApplication.ButtonClick = [this](const std::string& key) { tbarApplication_ButtonClick(key); };
}

void frmMain::Form_Load() {
    int line = 1;
    try {
        if (gobjTranslate) gobjTranslate->Translate(*this);
        line = 2;
        Caption(Translated("Zarezuzedu") + " - " + Translated("Vx EFT"));
        line = 3;
        if (gflagEmptyLogin) gflagTablesChecked = false;
        line = 4;
        ConfigureStatusBar();
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

void frmMain::Form_Activate() { ConfigureStatusBar(); }

void frmMain::ConfigureStatusBar() {
    int line = 1;
    try {
        // A blank login never sees the functions that need the tables.
        if (gflagEmptyLogin) gflagTablesChecked = false;

        line = 2;
        sbarApplication.ClearPanels();
        sbarApplication.Style(forms::sbrNormal);
        if (!gobjDatabase) vb::Raise(91);
        struct Panel {
            const char* key;
            int alignment;
            int autoSize;
            int style;
            int minWidth;   // 0: the bar's default
            std::function<std::string()> text;
        };
        const Panel panels[] = {
            {"Message", kAlignLeft, kSpring, forms::sbrText, 0, nullptr},
            {"Server", kAlignCentre, kContents, forms::sbrText, 0, [] { return gobjDatabase->DBServer(); }},
            {"Database", kAlignCentre, kContents, forms::sbrText, 0, [] { return gobjDatabase->DBName(); }},
            {"Cap", kAlignCentre, kContents, forms::sbrCaps, 800, nullptr},
            {"Num", kAlignCentre, kContents, forms::sbrNum, 800, nullptr},
            {"Ins", kAlignCentre, kContents, forms::sbrIns, 800, nullptr},
            {"Date", kAlignCentre, kContents, forms::sbrDate, 1200, nullptr},
            {"Time", kAlignCentre, kContents, forms::sbrTime, 1200, nullptr},
        };
        for (const Panel& row : panels) {
            forms::StatusPanel& panel = sbarApplication.AddPanel(row.key, row.text ? row.text() : "", row.style);
            panel.alignment = row.alignment;
            panel.autoSize = row.autoSize;
            if (row.minWidth) panel.minWidth = row.minWidth;
        }

        line = 3;
        const bool tables = TablesOK();
        const bool settlement = ProgramActivate() == kAustralia && tables;
        struct Button {
            const char* key;   // null: a separator
            bool present;
            bool visible;
        };
        const Button buttons[] = {
            {"Connection", true, true},         {"Administrator", true, true},
            {"User", true, true},               {nullptr, true, true},
            {"Local Settings", true, tables},   {nullptr, true, tables},
            {"Global Settings", true, tables},  {nullptr, true, tables},
            {"Settlement", !gflagPOS2009, settlement}, {nullptr, true, settlement},
            {"Journal", true, tables},          {nullptr, true, tables},
            {"Help", true, true},               {"Exit", true, true},
        };
        tbarApplication.ImageList(&ImageList1);
        tbarApplication.ClearButtons();
        for (const Button& row : buttons) {
            if (!row.present) continue;
            forms::ToolbarButton& button = row.key ? tbarApplication.AddButton(row.key, forms::tbrDefault, row.key)
                                                   : tbarApplication.AddButton("", forms::tbrSeparator);
            if (row.key) button.toolTipText = row.key;
            button.visible = row.visible;
        }
        tbarApplication.Changed("Buttons");

        line = 4;
        mnuoptions.Visible(tables);
        mnuJournal.Visible(tables);

        line = 5;
        ConfigureProgramMenu();

        line = 6;
        if (ProgramActivate() != kNewZealand) {
            mnuoptionschild[2].Visible(true);
            mnuoptionschild[3].Visible(true);
        } else {
            mnuoptionschild[2].Visible(false);
        }
        const bool settlementItem = ProgramActivate() == kAustralia && !gflagPOS2009;
        mnuoptionschild[4].Visible(settlementItem);
        mnuoptionschild[5].Visible(settlementItem);

        line = 7;
        mnuHelpChild[0].Visible(true);
        mnuHelpChild[1].Visible(true);

        line = 8;
        switch (ProgramActivate()) {
        case kNewZealand:
            mnuProgramChild[2].Visible(true);
            break;
        case kSouthAfrica:
            mnuProgramChild[3].Visible(true);
            mnuProgramChild[2].Visible(false);
            mnuProgramChild[4].Visible(false);
            break;
        case kUKTerminal:
            mnuProgramChild[4].Visible(true);
            mnuProgramChild[2].Visible(false);
            mnuProgramChild[3].Visible(false);
            break;
        case kMPSB:
            mnuProgramChild[5].Visible(true);
            mnuProgramChild[3].Visible(false);
            mnuProgramChild[2].Visible(false);
            break;
        default:
            break;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

bool frmMain::ConfigureProgramMenu() {
    const std::int32_t mode = ProgramActivate();
    const bool anyExchange = gobjPCChargeExch || gobjICVerifyExch || gobjCorvaneExch || gobjDrovanExch ||
                             gobjPellamExch || gobjMPSBExch;
    if (mode < kPCCharge || mode > kMPSB || !anyExchange) {
        mnuProgram.Visible(false);
        return true;
    }
    mnuProgram.Visible(true);
    for (int i : {0, 1, 2}) mnuProgramChild[i].Visible(true);
    mnuProgramChild[0].Visible(mode == kPCCharge && gobjPCChargeExch);
    const bool icverify = mode == kICVerify && gobjICVerifyExch;
    mnuProgramChild[1].Visible(icverify);
    if (icverify) {
        const bool directories = vb::CBool(com::Get(gobjICVerifyExch, "IndividualDirectory"));
        mnuICVerify[1].Visible(directories);
        mnuICVerify[2].Visible(directories);
    }
    mnuProgramChild[2].Visible(mode == kNewZealand && gobjCorvaneExch);
    mnuProgramChild[3].Visible(mode == kSouthAfrica && gobjDrovanExch);
    mnuProgramChild[4].Visible(mode == kUKTerminal && gobjPellamExch);
    mnuProgramChild[5].Visible(mode == kMPSB && gobjMPSBExch);
    return true;
}

void frmMain::ShowWindow(const char* name, bool owned) {
    forms::Form* window = BuiltInWindow(name);
    if (!window) window = &FormOf(ConsoleForm(name));
    window->Show(forms::vbModal, owned ? this : nullptr);
}

void frmMain::mnustorechild_Click(int Index) {
    Guarded(Index, [&] {
        switch (Index) {
        case 1:
            ShowWindow("frmConnection", true);
            break;
        case 3:
            ShowWindow("frmAdministrator", true);
            break;
        case 5:
            if (!gobjNetGW) vb::Raise(91);
            com::Call(gobjNetGW, "Execute", 2, std::string());
            break;
        case 7:
            forms::Unload(*this);
            break;
        default:
            break;
        }
    });
}

void frmMain::mnuoptionschild_Click(int Index) {
    Guarded(Index, [&] {
        // The register's printers may have changed in the host since the
        // start-up; the VUR 2009 host keeps no printers of its own here.
        if (!gflagPOS2009) LoadPrinterSettings();
        if (Index == 1) ShowWindow("frmConfigurationLocal", true);
        if (Index == 3) ShowWindow("frmConfigurationGlobal", true);
    });
}

void frmMain::mnuProgramChild_Click(int Index) {
    Guarded(Index, [&] {
        if (Index == 0) ShowWindow("frmPCChargeConfiguration", false);
    });
}

void frmMain::mnuICVerify_Click(int Index) {
    Guarded(Index, [&] {
        if (Index == 0) ShowWindow("frmICVerifyConfiguration", false);
        if (Index == 2) ShowWindow("frmMerchantDirectories", false);
    });
}

void frmMain::mnuCorvane_Click(int Index) {
    Guarded(Index, [&] {
        if (Index == 0) ShowWindow("frmCorvaneConfiguration", false);
        if (Index == 2) ShowWindow("frmCorvaneAdmin", false);
    });
}

void frmMain::mnuDrovan_Click(int Index) {
    Guarded(Index, [&] {
        if (Index == 0) ShowWindow("frmSADrovanConfiguration", false);
    });
}

void frmMain::mnuPellam_Click(int Index) {
    Guarded(Index, [&] {
        if (Index == 0) ShowWindow("frmPellamConfiguration", false);
    });
}

void frmMain::mnuMPSB_Click(int Index) {
    Guarded(Index, [&] {
        if (Index != 0) return;
        // The MPSB settlement runs from the back office; its answer is not used.
        const vb::ObjectRef settlement = com::CreateObject(kMPSBSettlementProgId);
        com::Call(settlement, "ProcessBO");
    });
}

void frmMain::mnuJournalChild_Click(int Index) {
    Guarded(Index, [&] {
        if (Index == 1) ShowWindow("frmJournalViewer", true);
    });
}

void frmMain::mnuHelpChild_Click(int Index) {
    Guarded(Index, [&] {
        if (Index == 0) forms::SendKeys("{F1}");
        if (Index == 2) ShowWindow("frmAbout", false);
    });
}

void frmMain::tbarApplication_ButtonClick(const std::string& key) {
    static const std::map<std::string, std::pair<void (frmMain::*)(int), int>> actions = {
        {"Connection", {&frmMain::mnustorechild_Click, 1}},
        {"Administrator", {&frmMain::mnustorechild_Click, 3}},
        {"User", {&frmMain::mnustorechild_Click, 5}},
        {"Exit", {&frmMain::mnustorechild_Click, 7}},
        {"Local Settings", {&frmMain::mnuoptionschild_Click, 1}},
        {"Global Settings", {&frmMain::mnuoptionschild_Click, 3}},
        {"Settlement", {&frmMain::mnuoptionschild_Click, 5}},
        {"Journal", {&frmMain::mnuJournalChild_Click, 1}},
        {"Help", {&frmMain::mnuHelpChild_Click, 0}},
    };
    auto it = actions.find(key);
    if (it == actions.end()) return;
    (this->*it->second.first)(it->second.second);
}

void frmMain::Form_Unload(int& Cancel) {
    (void)Cancel;
    int line = 1;
    try {
        forms::Form* dummy = nullptr;
        if (auto face = vb::Ref<forms::FormObject>::From(gobjDummyForm)) dummy = &face->Target();
        for (forms::Form* form : forms::LoadedForms()) {
            if (form == this || form == dummy || form->Name() == "frmMain") continue;
            forms::Unload(*form);
        }
        line = 2;
        if (gintEntryPoint == 10 && dummy && dummy->IsLoaded()) forms::Unload(*dummy);
        line = 3;
        gobjDatabase.Reset();
        gobjTranslate.Reset();
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

void EnableSettlementButton() {
    int line = 1;
    try {
        auto* main = dynamic_cast<frmMain*>(ConsoleForm("frmMain").Get());
        if (!main) vb::Raise(91);
        line = 2;
        if (ProgramActivate() != kAustralia || gflagPOS2009) {
            main->mnuoptionschild[4].Visible(false);
            main->mnuoptionschild[5].Enabled(false);
        } else {
            line = 3;
            main->mnuoptionschild[4].Visible(true);
            main->mnuoptionschild[5].Enabled(true);
            main->tbarApplication.Button("Settlement").enabled = true;
            main->tbarApplication.Changed("Buttons");
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

} // namespace vx::eft
