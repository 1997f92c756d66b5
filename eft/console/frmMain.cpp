// frmMain.cpp - the console's main window and its registration.
#include "eft/console/frmMain.h"

#include <array>
#include <functional>
#include <map>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/clsMPSBSettlement.h"
#include "eft/session/CardAuth.h"
#include "eft/session/clsOPOS.h"
#include "eft/session/frmAbout.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/ado/Command.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/PlainLayout.h"
#include "platform/opos/OposControls.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Builds the console's main window and turns menu and toolbar clicks into child windows, a
// settlement run or a utility run. Design lays out the menus and binds each item to a handler
// taking its index; ConfigureStatusBar then decides from global state what is shown, so it has to
// run again after that state changes. Handlers pass through Guarded or a numbered try block, which
// keeps a run-time error inside the window. The utility run shares its printer control, identifier
// and printed flag through the form's fields, and those outlive a single run because the form
// instance is shared.
std::string gstrCurrentPrinterName;

namespace {

// Registry roots, one per add-on program. RefreshSettlementPrinters picks one by gstrAddOnProgram
// and appends the register's subkey to it.
constexpr const char* kDozezRoot = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
constexpr const char* kQuickSellRoot = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";

// StartUtility's choice of utility (the engine's menu) and its foreground run.
constexpr std::int32_t kUtilitySelectFromMenu = 1;
// Passed as StartUtility's last argument, after the menu choice and the run's identifier.
constexpr std::int32_t kForeground = 0;
// The OPOS values the utility receipt uses.
constexpr std::int32_t kClaimTimeout = 1000;
constexpr std::int32_t kReceiptStation = 2;
// CutPaper takes a percentage, so 100 cuts the paper right through.
constexpr std::int32_t kFullCut = 100;
constexpr std::int32_t kReceiptLineChars = 45;
constexpr const char* kCrLf = "\r\n";

// ProgramActivate values the window tells apart.
constexpr std::int32_t kAustralia = 1;
// ConfigureProgramMenu tests the range from this value to kMPSB, 8 to 13, so these values have to
// stay contiguous. A provider numbered outside the range would keep the whole Program menu hidden.
constexpr std::int32_t kPCCharge = 8;
constexpr std::int32_t kICVerify = 9;
constexpr std::int32_t kNewZealand = 10;
constexpr std::int32_t kSouthAfrica = 11;
constexpr std::int32_t kUKTerminal = 12;
constexpr std::int32_t kMPSB = 13;

// Status-bar alignment and auto-size values.
constexpr int kAlignLeft = 0;
constexpr int kAlignCentre = 1;
// Alignment and auto-size are separate scales: 1 means centre in the first and spring in the
// second, so the constants must not be swapped between the two fields.
constexpr int kSpring = 1;
constexpr int kContents = 2;

// Ties the ProgID to the class id under which the form is registered. Callers that hold either one
// depend on it staying the same.
com::ClassInfo Describe() { return DescribeForm<frmMain>(kMainProgId, "{9b3c6e41-2f7a-4d58-8e1b-6c4a7d2f0e93}"); }

// Falls back to the text itself when there is no translation table, which is the state Form_Unload
// leaves behind.
std::string Translated(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

// Read afresh at each call, so a changed setting takes effect at the next rebuild or click without
// being copied into the form.
std::int32_t ProgramActivate() { return gLocalSettings.gintProgramActivateValue; }

bool TablesOK() { return gflagTablesChecked; }

// The form behind an object made by ProgID: a form's dispatch face, or a
// form class that serves its own interface.
forms::Form& FormOf(const vb::ObjectRef& object) {
    // The dispatch face is tried first because it stands for a form without being one; the cast
    // covers objects that are forms themselves. An object that is neither ends in error 13, which
    // ShowWindow's callers show in the error box.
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
        // A return inside the body leaves just the body, so handlers can use it as an early exit.
        // Exceptions other than VbError are not caught here and travel on to the caller.
        body();
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& frmMain::Members() {
    // Built at the first call and shared afterwards, so the returned reference stays valid for the
    // rest of the program.
    static const com::MemberTable table =
        com::MemberTableBuilder<frmMain>("frmMain").Method("ConfigureStatusBar", &frmMain::ConfigureStatusBar).Build();
    return table;
}

void frmMain::Design() {
    Caption("Configuration");
    ImageList1.Clear();
    // The keys must match the button keys in ConfigureStatusBar, which passes each key on as the
    // button's image as well. "Main" and "Main EFT" belong to no button.
    for (const char* key : {"Connection", "Administrator", "User", "Local Settings", "Global Settings", "Settlement",
                            "Journal", "Help", "Exit", "Main", "Main EFT"}) {
        ImageList1.Add(key, forms::Picture{});
    }

    // Captions one control array and hangs its items under a parent menu. The index in each pair
    // is the one the click handler later receives, so renumbering an item here means changing its
    // handler and the toolbar's action table too.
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
    // The provider submenus hang under single items of the Program menu, so hiding a provider's
    // item takes its submenu away as well.
    items(mnuICVerify, &mnuProgramChild[1], {{0, "Confi&guration"}, {1, "-"}, {2, "&Merchant Directories"}});
    items(mnuCorvane, &mnuProgramChild[2],
          {{0, "EFTPOS Configuration"},
           {1, "-"},
           {2, "EFTPOS Administration Functions"},
           {3, "Start EFTPOS Utility Transactions"}});
    items(mnuDrovan, &mnuProgramChild[3], {{0, "Configuration"}});
    items(mnuPellam, &mnuProgramChild[4], {{0, "Configuration"}});
    items(mnuMPSB, &mnuProgramChild[5], {{0, "Settlement"}});
    // Starts these provider items hidden; ConfigureProgramMenu sets them again when the mode and
    // an exchange object call for the menu.
    for (int hidden : {2, 3, 4}) mnuProgramChild[hidden].Visible(false);
    mnuJournal.Caption("&Journal");
    items(mnuJournalChild, &mnuJournal, {{1, "&View"}});
    mnuHelp.Caption("&Help");
    items(mnuHelpChild, &mnuHelp, {{0, "Contents"}, {1, "-"}, {2, "About"}});

    const auto bind = [](forms::ControlArray<forms::Menu>& array, std::function<void(int)> handler) {
        // Handler and index are captured by value because both are gone once bind returns, while
        // the click may come much later. Capturing by reference would leave the menu calling
        // through dead objects.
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
    forms::PlainLayout(*this).Toolbar(tbarApplication).StatusBar(sbarApplication).Client(10800, 5400).Apply();
    tbarApplication.ButtonClick = [this](const std::string& key) { tbarApplication_ButtonClick(key); };
}

void frmMain::Form_Load() {
    int line = 1;
    try {
        if (gobjTranslate) gobjTranslate->Translate(*this);
        line = 2;
        // Replaces Design's plain caption. The two halves are translated separately and then
        // joined, after the pass over the form, so the joined title itself is never looked up.
        Caption(Translated("Zarezuzedu") + " - " + Translated("Vx EFT"));
        line = 3;
        if (gflagEmptyLogin) gflagTablesChecked = false;
        line = 4;
        ConfigureStatusBar();
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

// Rebuilding on activation lets settings changed in a child window show as soon as the console
// comes back to the front.
void frmMain::Form_Activate() { ConfigureStatusBar(); }

// Works in numbered steps, with `line` holding the current one for the error box. The order
// matters: the blank-login rule clears the tables flag before anything reads it, and
// ConfigureProgramMenu runs before the final switch, which adjusts some of the items it has set. A
// failure at step 5, for example, leaves steps 6 to 8 undone while the new panels and buttons
// stay.
void frmMain::ConfigureStatusBar() {
    int line = 1;
    try {
        // A blank login never sees the functions that need the tables.
        if (gflagEmptyLogin) gflagTablesChecked = false;

        line = 2;
        sbarApplication.ClearPanels();
        sbarApplication.Style(forms::sbrNormal);
        // The Server and Database rows read the wrapper without a check of their own, so a missing
        // one has to stop the rebuild here with error 91, the error for an object that is not set.
        if (!gobjDatabase) vb::Raise(91);
        struct Panel {
            const char* key;
            int alignment;
            int autoSize;
            int style;
            int minWidth;   // 0: the bar's default
            std::function<std::string()> text;
        };
        // The text functions run in the loop below, when their row is reached, not while the table
        // is built. A row without one starts with empty text.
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
        // Settlement needs both ProgramActivate 1 and checked tables. With value 1 but the tables
        // unchecked, the button is still added but stays invisible.
        const bool settlement = ProgramActivate() == kAustralia && tables;
        struct Button {
            const char* key;   // null: a separator
            bool present;
            bool visible;
        };
        // Order here is order on the bar. `present` decides whether a button exists at all,
        // `visible` whether an existing one is shown. With the tables unchecked, Connection,
        // Administrator, User, one separator, Help and Exit remain visible; with gflagPOS2009 set,
        // 13 of the 14 rows are added.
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
        // Tooltip and visibility were written straight into the button objects, so the toolbar is
        // told once, after the loop, that its buttons changed.
        tbarApplication.Changed("Buttons");

        line = 4;
        // Hiding the parent menu covers its items too, which is why the item rules further down
        // need not test the tables again.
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
        // Unlike the toolbar's flag, this one includes gflagPOS2009, because the menu items exist
        // on both hosts and can just be hidden. Item 4 is the separator above Settlement, so the
        // two are set together.
        const bool settlementItem = ProgramActivate() == kAustralia && !gflagPOS2009;
        mnuoptionschild[4].Visible(settlementItem);
        mnuoptionschild[5].Visible(settlementItem);

        line = 7;
        mnuHelpChild[0].Visible(true);
        mnuHelpChild[1].Visible(true);

        line = 8;
        // Modes 8 and 9 take the default and keep what ConfigureProgramMenu has just set.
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

// Shows the item whose mode is active and whose own exchange object exists. Mode 9 with
// gobjICVerifyExch set, for example, leaves ICVerify as the one visible item. Mode 1, or no
// exchange object of any kind, hides the whole menu and returns before the items are touched.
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
        // Read late-bound from the exchange object, and only once the test above has shown that it
        // exists. A failure here surfaces in ConfigureStatusBar's error box as step 5.
        const bool directories = vb::CBool(com::Get(gobjICVerifyExch, "IndividualDirectory"));
        // Item 1 is the separator in front of Merchant Directories, so both follow the same
        // setting.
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
    // The modal call holds the handler until the child closes, so an error raised while it is
    // shown can still reach the handler's Guarded.
    window->Show(forms::vbModal, owned ? this : nullptr);
}

void frmMain::mnustorechild_Click(int Index) {
    // Guarded gets the item index as its number, so the error box shows which item failed rather
    // than a step: 5 stands for Users.
    Guarded(Index, [&] {
        switch (Index) {
        case 1:
            ShowWindow("frmConnection", true);
            break;
        case 3:
            ShowWindow("frmAdministrator", true);
            break;
        case 5:
            // Users has no window of its own here; the gateway does the work. Without a gateway
            // object the item ends with error 91 in the error box.
            if (!gobjNetGW) vb::Raise(91);
            com::Call(gobjNetGW, "Execute", 2, std::string());
            break;
        case 7:
            // Exit takes the normal unload path, so Form_Unload closes the other windows and
            // releases the shared objects.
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
        if (Index == 5) RunBackOfficeSettlement();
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
    // Kept outside Guarded because both calls catch their own run-time errors and report them with
    // their own step numbers. The utility run starts only when the interface object could be made.
    if (Index == 3 && CreatePOSInterface()) RunUtilityTransactions();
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
        // Leaves the lambda, not the program: any index but 0 simply does nothing.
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
        // Contents opens no window itself; it sends the F1 key as if the user had pressed it.
        if (Index == 0) forms::SendKeys("{F1}");
        if (Index == 2) ShowWindow("frmAbout", false);
    });
}

void frmMain::tbarApplication_ButtonClick(const std::string& key) {
    // Maps a button key to a menu handler and the item index it gets, so a button and its menu
    // item share one path, error handling included. "Global Settings", for example, calls
    // mnuoptionschild_Click(3), which also reloads the printers first on a classic host. Keys must
    // match those given in ConfigureStatusBar exactly, including case.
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
    // Separators carry an empty key that has no entry, so they and unknown keys are ignored.
    if (it == actions.end()) return;
    (this->*it->second.first)(it->second.second);
}

// Leaves Cancel untouched, so this handler never refuses the unload. The steps run from windows to
// shared objects, and an error in one skips those after it: a child that fails to unload leaves
// the database wrapper and translation table in place.
void frmMain::Form_Unload(int& Cancel) {
    (void)Cancel;
    int line = 1;
    try {
        forms::Form* dummy = nullptr;
        if (auto face = vb::Ref<forms::FormObject>::From(gobjDummyForm)) dummy = &face->Target();
        for (forms::Form* form : forms::LoadedForms()) {
            // The console is already unloading, and the dummy form is left for step 2, which
            // depends on the entry point. The name test also passes over any other instance called
            // frmMain.
            if (form == this || form == dummy || form->Name() == "frmMain") continue;
            forms::Unload(*form);
        }
        line = 2;
        if (gintEntryPoint == 10 && dummy && dummy->IsLoaded()) forms::Unload(*dummy);
        line = 3;
        // Released last, so the unload code of the windows above can still use them.
        gobjDatabase.Reset();
        gobjTranslate.Reset();
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

void frmMain::RefreshSettlementPrinters() {
    std::string root;
    if (gstrAddOnProgram == "ZIVA") root = kDozezRoot;
    if (gstrAddOnProgram == "ZOV") root = kQuickSellRoot;
    std::string number;
    // The registry wrapper is shared and made on first need, so this method does not depend on an
    // earlier caller having set it up.
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    gobjRegistry->GetData(2, root.empty() ? root : root + "\\POSUser\\Register", "Number", number);
    // A number of blanks counts as missing and gives register 1; any other text goes to
    // RegisterNumberValue.
    const std::int32_t registerNumber = vb::Trim(number).empty() ? 1 : RegisterNumberValue(number);

    if (!gobjDatabase || !gobjSQL) vb::Raise(91);
    auto command = vb::MakeObject<ado::Command>();
    command->SetActiveConnection(gobjDatabase->Connection());
    command->SetPrepared(true);
    command->SetCommandType(ado::adCmdText);
    command->SetCommandText(gobjSQL->GetRegisterInformation(registerNumber));
    vb::Ref<ado::Recordset> rows = command->Execute();

    // Cleared only after the query has run, so a query that raises leaves the previous printers in
    // the fields, while one without a row leaves them empty and disabled.
    Printer1Name.clear();
    Printer2Name.clear();
    Printer1Type = Printer2Type = 0;
    Printer1Enabled = Printer2Enabled = false;
    // State 0 is a closed recordset in ADO; asking it for EOF would raise an error, so this test
    // comes first.
    if (!rows || rows->State() == 0) return;
    if (!rows->EOF()) {
        const auto text = [&](const char* column) {
            const vb::Variant v = rows->Field(vb::Variant(column));
            return vb::IsNull(v) ? std::string() : vb::CStr(v);
        };
        const auto whole = [&](const char* column) {
            const vb::Variant v = rows->Field(vb::Variant(column));
            return vb::IsNull(v) ? 0 : vb::CLng(v);
        };
        // Options 0, 1, 4 and 5 keep a printer from receipts.
        const auto enabled = [&](const char* column) {
            const std::int32_t options = whole(column);
            return options != 0 && options != 1 && options != 4 && options != 5;
        };
        Printer1Name = text("Printer1Name");
        Printer1Type = whole("Printer1Type");
        Printer1Enabled = enabled("Printer1Options");
        Printer2Name = text("Printer2Name");
        Printer2Type = whole("Printer2Type");
        Printer2Enabled = enabled("Printer2Options");
    }
    rows->Close();
}

void frmMain::RunBackOfficeSettlement() {
    int line = 1;
    try {
        // This branch returns before any settlement object is made. A printer counts as enabled
        // here when its name is not empty, as there are no option values to test.
        if (gflagPOS2009) {
            // The VUR 2009 host settles elsewhere: keep the start-up's printers.
            Printer1Name = gLocalSettings.gstrReceiptPrinterOneName;
            Printer1Type = vb::CLng(vb::Variant(gLocalSettings.gstrReceiptPrinterOneType));
            Printer1Enabled = !Printer1Name.empty();
            Printer2Name = gLocalSettings.gstrReceiptPrinterTwoName;
            Printer2Type = vb::CLng(vb::Variant(gLocalSettings.gstrReceiptPrinterTwoType));
            Printer2Enabled = !Printer2Name.empty();
            return;
        }
        // Read again for each settlement, so the program gets the register's current printers and
        // not those of an earlier run.
        RefreshSettlementPrinters();
        line = 2;
        vb::ObjectRef settlement = com::CreateObject(kTenderSettlementProgId);
        line = 3;
        // The seven properties are set before ProcessBackofficeSettlement runs, since that call
        // gets no arguments and has to find its input on the object.
        com::Let(settlement, "Printer1Name", Printer1Name);
        com::Let(settlement, "Printer1Type", Printer1Type);
        com::Let(settlement, "Printer1Enabled", Printer1Enabled);
        com::Let(settlement, "Printer2Name", Printer2Name);
        com::Let(settlement, "Printer2Type", Printer2Type);
        com::Let(settlement, "Printer2Enabled", Printer2Enabled);
        // The property takes a 32-bit value. Window handles on Windows have just 32 significant
        // bits, so the narrowing loses nothing.
        com::Let(settlement, "ParentHandle", static_cast<std::int32_t>(hWnd()));
        line = 4;
        com::Call(settlement, "ProcessBackofficeSettlement");
        line = 5;
        // Released under its own step number. After an earlier failure the reference goes when the
        // try block unwinds.
        settlement.Reset();
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

bool frmMain::CreatePOSInterface() {
    try {
        // A new object replaces that of the last run. If creation raises, the assignment does not
        // happen and the old reference stays, but the False answer keeps mnuCorvane_Click from
        // using it.
        m_objKestrel = com::CreateObject(kPOSInterfaceClsid);
        return static_cast<bool>(m_objKestrel);
    } catch (const vb::VbError& e) {
        msgError(e, "", 1);
        return false;
    }
}

// Needs m_objKestrel, so CreatePOSInterface has to succeed first. Printing and closing catch their
// own run-time errors, so True means that the utility ran and its receipt could be read, not that
// the receipt came out on paper.
bool frmMain::RunUtilityTransactions() {
    int line = 1;
    try {
        vb::Variant id(UtilityUniqueID);
        // GetUniqueID hands its result back through its argument. The by-reference variant lets it
        // write into `id`, which is then copied to the field; passing the value itself would lose
        // the new identifier.
        std::array<vb::Variant, 1> idArgs{vb::Variant::ByRef(id)};
        com::InvokeByName(m_objKestrel, "GetUniqueID", vb::InvokeKind::Method, idArgs);
        UtilityUniqueID = vb::CLng(id);
        line = 2;
        com::Call(m_objKestrel, "StartUtility", kUtilitySelectFromMenu, UtilityUniqueID, kForeground);
        line = 3;
        // The flag is still set from the last printed receipt, and PrintUtilityReceipt returns at
        // once while it is, so each run has to clear it before printing.
        UtilityReceiptPrinted = false;
        line = 4;
        const std::string receipt = vb::CStr(com::Get(m_objKestrel, "ReceiptData"));
        // A receipt of nothing but blanks is not printed.
        if (!vb::Trim(receipt).empty()) PrintUtilityReceipt(receipt, false);
        line = 5;
        CloseUtilityPrinter();
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
        return false;
    }
}

const vb::ObjectRef& frmMain::UtilityPrinter() {
    if (!OPOSPOSPrinter1) OPOSPOSPrinter1 = com::CreateObject(opos::kPosPrinterProgId);
    return OPOSPOSPrinter1;
}

// Finds the active printer, opens it, adds the store address, formats and prints. Returning early
// for an already printed receipt or another printer kind leaves the closing to
// RunUtilityTransactions.
void frmMain::PrintUtilityReceipt(std::string strText, bool flagInvokeByVeRovuda) {
    int line = 1;
    try {
        if (UtilityReceiptPrinted) return;
        line = 2;
        // Has to come before the active-printer globals are read in the lines below. The CardAuth
        // object is needed for this one call and is dropped with the statement.
        vb::MakeObject<CardAuth>()->SetPrinterProperties(flagInvokeByVeRovuda);
        gstrCurrentPrinterName = gstrActivePrinterName;
        line = 3;
        if (gintActivePrinterType != OPOSPrinter) return;
        line = 4;
        if (!OpenUtilityPrinter()) {
            msgResponse("Error Initialising Printer", 0);
            CloseUtilityPrinter();
            return;
        }
        line = 5;
        // The back office's start-up leaves the configuration command
        // without a register: point it at this register before the refresh.
        if (gcmdGetCurrentConfiguration && !vb::Trim(gstrRegisterID).empty()) {
            gcmdGetCurrentConfiguration->Parameters()
                ->Item(vb::Variant("RegisterID"))
                ->SetValue(vb::Variant(vb::CInt(vb::Variant(gstrRegisterID))));
        }
        LoadRegisterPCRFlag();
        strText = GetStoreAddressText(strText);
        line = 6;
        if (!gobjOPOS) gobjOPOS = std::make_shared<clsOPOS>();
        gobjOPOS->SetPrinter(UtilityPrinter());
        // The four extra line ends feed the paper on, so that the last printed lines are clear of
        // the cutter.
        strText = SplitUtilityRct(strText) + kCrLf + kCrLf + kCrLf + kCrLf;
        const std::string formatted = gobjOPOS->FormatOPOSString(strText, false, false, 0, "C", false);
        line = 7;
        com::Call(UtilityPrinter(), "PrintNormal", kReceiptStation, formatted);
        // Set between printing and cutting: if the cut raises an error, the receipt is on paper
        // already and must not be printed a second time in this run.
        UtilityReceiptPrinted = true;
        strText.clear();
        line = 8;
        com::Call(UtilityPrinter(), "CutPaper", kFullCut);
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

// Order matters to an OPOS control: it must be opened before it can be claimed, and claimed before
// it is enabled. The claim's answer is kept and judged at the end, 0 being success; an error
// raised at any step gives False as well.
bool frmMain::OpenUtilityPrinter() {
    try {
        const vb::ObjectRef& printer = UtilityPrinter();
        com::Call(printer, "Open", gstrActivePrinterName);
        const std::int32_t claim = vb::CLng(com::Call(printer, "ClaimDevice", kClaimTimeout));
        com::Let(printer, "MapMode", opos::PTR_MM_METRIC);
        com::Let(printer, "DeviceEnabled", true);
        com::Let(printer, "RecLetterQuality", true);
        com::Let(printer, "RecLineChars", kReceiptLineChars);
        return claim == 0;
    } catch (const vb::VbError& e) {
        msgError(e, "", 1);
        return false;
    }
}

// Undoes OpenUtilityPrinter in reverse: disable, release, close. Errors are shown here and not
// passed on, so callers carry on after a failed close.
void frmMain::CloseUtilityPrinter() {
    try {
        const vb::ObjectRef& printer = UtilityPrinter();
        com::Let(printer, "DeviceEnabled", false);
        com::Call(printer, "ReleaseDevice");
        com::Call(printer, "Close");
    } catch (const vb::VbError& e) {
        msgError(e, "", 1);
    }
}

// Puts the line break in front of each piece instead of after it. "A", CR LF, "B" becomes CR LF,
// "A", CR LF, "B". A text ending in CR LF has an empty last piece, so it keeps its final line
// break.
std::string frmMain::SplitUtilityRct(const std::string& strText) {
    if (vb::Trim(strText).empty()) return {};
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = strText.find(kCrLf, start);
        out += kCrLf;
        out += strText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        // Steps over the two characters of CR LF. After a trailing CR LF, start equals the text's
        // length, which substr accepts and answers with an empty piece.
        start = end + 2;
    }
    return out;
}

void EnableSettlementButton() {
    int line = 1;
    try {
        // The cast gives null when the shared object is not this form class, and the next line
        // turns that into error 91.
        auto* main = dynamic_cast<frmMain*>(ConsoleForm("frmMain").Get());
        if (!main) vb::Raise(91);
        line = 2;
        if (ProgramActivate() != kAustralia || gflagPOS2009) {
            // Item 4 is the separator and can only be hidden or shown; item 5 is Settlement
            // itself, which is enabled or disabled here.
            main->mnuoptionschild[4].Visible(false);
            main->mnuoptionschild[5].Enabled(false);
        } else {
            line = 3;
            main->mnuoptionschild[4].Visible(true);
            main->mnuoptionschild[5].Enabled(true);
            // Looked up only in this branch, because ConfigureStatusBar adds no Settlement button
            // when gflagPOS2009 is set. The next rebuild clears the buttons, so the setting lasts
            // until then.
            main->tbarApplication.Button("Settlement").enabled = true;
            main->tbarApplication.Changed("Buttons");
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", line);
    }
}

} // namespace vx::eft
