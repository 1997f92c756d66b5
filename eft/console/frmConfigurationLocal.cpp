// frmConfigurationLocal.cpp - the local settings window and its
// registration (see the header).
#include "eft/console/frmConfigurationLocal.h"

#include <initializer_list>
#include <utility>

#include "eft/EftModule.h"
#include "eft/console/modGiftVoucherPicker.h"
#include "eft/data/modReceiptTemplate.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/session/modSessionButtons.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/opos/Printer.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {
namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
// A separate key holding one value per host variable, named "1" to "10". LoadSessionVariableList
// reads it and InstallReceiptTemplate writes it back.
constexpr const char* kSessionVariablesKey = "SOFTWARE\\Zarezuzedu\\Session Variables";
// Entries in the host's variable list are recognised as the add-in's own by this prefix. If it
// changed, entries already stored under the old text would no longer be found or movable.
constexpr const char* kSlotPrefix = "Vx Zuvevo Vazodo";
constexpr std::int32_t kLocalMachine = 2;
constexpr int kHelpTopic = 2;
// Four slots are placed into the ten host variables, so six can remain for other programs.
constexpr int kSlots = 4;
constexpr int kHostVariables = 10;

com::ClassInfo Describe() {
    return DescribeForm<frmConfigurationLocal>(kConfigurationLocalProgId, "{5e0b7c13-9a42-4d6f-b1e8-3c27d90f4a61}");
}

// Without a translation object the English text is returned unchanged, so callers need no test of
// their own.
std::string Translated(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

// Turns a missing registry object into VB error 91, which the event handlers catch and show, so
// the helpers below can use the result without a null test.
clsRegistry& Registry() {
    if (!gobjRegistry) vb::Raise(91);
    return *gobjRegistry;
}

// Settings are stored as text, numbers included: callers convert with std::to_string first, and
// the loading side reads them back with Val or by comparing strings.
void WriteSetting(const char* value, const std::string& data) {
    Registry().SetValueAndData(kLocalMachine, kAddInKey, value, data);
}

// The text starts blank, so a value that the registry call does not fill in comes back as an empty
// string and not as an error.
std::string ReadSetting(const char* value) {
    std::string data;
    Registry().GetData(kLocalMachine, kAddInKey, value, data);
    return data;
}

// Sets the focus when the control can take it; a focus that cannot be set
// is ignored.
void TryFocus(forms::Control& control) {
    try {
        if (control.CanTakeFocus()) control.SetFocus();
    } catch (const vb::VbError&) {
    }
}

// The types whose receipts carry several slots, assigned through the list.
bool UsesSlotList(int type) { return (type >= 2 && type <= 6) || type == 11 || type == 12; }

// Slot 3 is the prefix followed by " - 3". The names are compared as whole strings, so spacing and
// number format must stay exactly as they are.
std::string SlotName(int slot) { return std::string(kSlotPrefix) + " - " + std::to_string(slot); }

// A stored floor in hundredths as the window shows it: the digits up to the
// last two, a comma, the last two; "0" and "000" show "0,00"; a blank floor
// shows blank and a single digit its hundredths.
std::string GetAmountWithSeparator(const std::string& stored) {
    if (stored.empty()) return "";
    // Plain "0" needs this case because padding alone would show it as ",00".
    if (stored == "0" || stored == "000") return "0,00";
    // Two digits are needed for the part after the comma. A stored 5 is padded to 05 and shown as
    // ",05", while 1250 splits into 12 and 50 and shows as "12,50".
    const std::string padded = stored.size() < 2 ? std::string(2 - stored.size(), '0') + stored : stored;
    return padded.substr(0, padded.size() - 2) + "," + padded.substr(padded.size() - 2);
}

// A floor box read with the comma as the decimal sign (the sign the display
// writes), formatted "######0.00" and stored without its separators: 12,5
// gives 1250, 0,00 gives 000; a blank box stays blank. Any other text raises
// 13.
std::string GetAmountWithoutSeparator(const std::string& box) {
    const std::string text = vb::Trim(box);
    if (text.empty()) return "";
    std::size_t at = 0;
    const bool negative = text[0] == '-';
    if (negative) ++at;
    std::string whole, fraction;
    bool comma = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        // The first comma switches collection from the whole part to the fraction. A second comma,
        // a point or any other character falls through to error 13, VB's type mismatch.
        if (c == ',' && !comma) {
            comma = true;
        } else if (c >= '0' && c <= '9') {
            (comma ? fraction : whole) += c;
        } else {
            vb::Raise(13);
        }
    }
    // A sign or a comma with no digit on either side is not an amount. One side is enough: ",5"
    // and "12," are both accepted.
    if (whole.empty() && fraction.empty()) vb::Raise(13);
    // Fifteen digits times one hundred stays well inside 64 bits, so neither the conversion nor
    // the multiplication below can overflow. Longer input raises error 6, VB's overflow.
    if (whole.size() > 15) vb::Raise(6);
    long long cents = (whole.empty() ? 0 : std::stoll(whole)) * 100;
    // Zeros are appended so that three digits can be read even from a short fraction; "5" becomes
    // "500". The third digit decides the rounding, and further digits are ignored.
    const std::string first = (fraction + "000").substr(0, 3);
    // Rounding is done on the total in hundredths, so a carry reaches the whole part: 12,999 gives
    // 1200 + 99 + 1 = 1300, and 12,345 gives 1235.
    cents += (first[0] - '0') * 10 + (first[1] - '0') + (first[2] >= '5' ? 1 : 0);
    // The two last digits are written separately to keep their leading zero. Five hundredths
    // become "0" followed by "05", stored as 005 and later shown as "0,05".
    std::string digits = std::to_string(cents / 100);
    const int rest = static_cast<int>(cents % 100);
    digits += static_cast<char>('0' + rest / 10);
    digits += static_cast<char>('0' + rest % 10);
    // The minus sign is dropped when the amount rounds to zero, so -0,001 is stored as 000 like
    // any other zero.
    return negative && cents != 0 ? "-" + digits : digits;
}

// The stored gift-voucher item as an identifier: only a whole 32-bit number
// counts; any other text is no item.
std::optional<std::int32_t> WholeItemId(const std::string& stored) {
    const std::string text = vb::Trim(stored);
    std::size_t at = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // Catches both a blank text and a sign with nothing after it.
    if (at == text.size()) return std::nullopt;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    // A 32-bit number has at most ten digits. The limit also keeps std::stoll within its range, so
    // it cannot throw on a long string of digits.
    if (text.size() - at > 10) return std::nullopt;
    const long long value = std::stoll(text);
    // Ten digits can still be too large: 3000000000 passes the length test and is refused here,
    // while 2147483647 is the largest identifier accepted.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The description of host item `id` ("" when there is none).
std::string GiftCardItemDescription(std::int32_t id) {
    // Both objects are needed, one to build the query and one to run it; if either is missing,
    // error 91 is raised before anything is used.
    if (!gobjDatabase || !gobjSQL) vb::Raise(91);
    const vb::Variant value = gobjDatabase->GetSingleValue(vb::Variant(gobjSQL->GetGCItemDesc(id)));
    // Both an Empty and a Null result count as having no description, so the caller gets a blank
    // text and no conversion error.
    if (vb::IsEmpty(value) || vb::IsNull(value)) return "";
    return vb::CStr(value);
}

// The source and installed receipt template of a program type.
std::pair<const char*, const char*> TemplateFiles(int type) {
    // The first name of each pair is the source with placeholders, the second the file written
    // after they are filled in. Types other than 10 and 11 share the last pair, so a new type gets
    // that template unless it is given a case here.
    if (type == 11) return {"Dummy_SA_40Col_Receipt_Type-B_V1.05.xml", "SA_40Col_Receipt_Type-B_V1.05.xml"};
    if (type == 10) return {"Dummy_NZ_40Col_Receipt_Type-B_V1.05.xml", "NZ_40Col_Receipt_Type-B_V1.05.xml"};
    return {"Dummy_ANZ_40Col_Receipt_Type-B_V1.04.xml", "ANZ_40Col_Receipt_Type-B_V1.04.xml"};
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& frmConfigurationLocal::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmConfigurationLocal>("frmConfigurationLocal").Build();
    return table;
}

// Builds the window in a fixed order: pages and parents, captions, limits, layout, then handlers.
// Nothing here depends on stored settings; Form_Load and ShowProgramSettings decide what is
// visible.
void frmConfigurationLocal::Design() {
    Caption("Local Settings");
    tabConfiguration.Tabs(5);
    const char* tabs[] = {"&EDC", "E&FT Admin ", "&Session Variable", "Receipt Printer &1", "Receipt Printer &2"};
    for (int i = 0; i < 5; ++i) tabConfiguration.TabCaption(i, tabs[i]);

    // Places controls directly on a page. Those belonging to a provider go into a frame through
    // inFrame below, so hiding the one frame hides its labels and boxes together.
    const auto place = [this](int tab, std::initializer_list<forms::Control*> controls) {
        for (forms::Control* c : controls) c->Container(&tabConfiguration, tab);
    };
    place(kTabEDC, {&lblProgram, &cmbProgram, &lblDevice, &cmbDevice, &chkPrepareLog, &fraEDCTimeOut,
                    &fraAccountNumber, &fraTesselConfiguration, &fraKittockConfiguration, &fraPortwayConfiguration,
                    &fraVivoredConfiguration, &fraDrovanSettings, &fraGiftCardItem, &fraPellamConfiguration,
                    &fraMPSB});
    place(kTabEFTAdmin, {&lblDSN, &txtDSN, &lblUserName, &txtUserName, &lblPassword, &txtPassword, &lblAccUserName,
                         &txtAccUserName, &lblAccUserPassWord, &txtAccUserPassWord});
    place(kTabSession, {&fraCmbSession, &fralvwSession});
    place(kTabPrinter1, {&lblPrinterType, &optType[0], &optType[1], &lblOPOSPrinterName, &txtOPOSPrinterName,
                         &lblPrinters, &cmbPrinters});
    place(kTabPrinter2, {&lblPrinterTypeRc2, &optTypeRc2[0], &optTypeRc2[1], &lblOPOSPrinterNameRc2,
                         &txtOPOSPrinterNameRc2, &lblPrintersRc2, &cmbPrintersRc2});
    const auto inFrame = [](forms::Frame& frame, std::initializer_list<forms::Control*> controls) {
        for (forms::Control* c : controls) c->Container(&frame);
    };
    inFrame(fraEDCTimeOut, {&lblDeviceTimeOut, &txtDeviceTimeOut});
    inFrame(fraAccountNumber, {&lblAccountNumber, &txtAccountNumber});
    inFrame(fraTesselConfiguration, {&lblIPAddress, &txtIPAddress, &lblPortNo, &txtPortNo});
    inFrame(fraKittockConfiguration, {&lblKittockIPAddress, &txtKittockIPAddress, &lblKittockPortNo,
                                      &txtKittockPortNo});
    inFrame(fraPortwayConfiguration, {&lblPortwayIPAddress, &txtPortwayIPAddress, &lblPortwayPortNo,
                                      &txtPortwayPortNo});
    inFrame(fraVivoredConfiguration, {&lblVivoredLocalFloor, &txtVivoredLocalFloor, &lblVivoredTotalFloor,
                                      &txtVivoredTotalFloor});
    inFrame(fraDrovanSettings, {&lblDrvWorkstation, &txtDrvWorkstation, &lblDrovanSubtenant, &txtDrovanSubtenant,
                                &lblDrovanLineofBusiness, &txtDrovanLineofBusiness});
    inFrame(fraGiftCardItem, {&lblGiftCardItem, &ctlGiftCardItem, &chkShwBlnce});
    inFrame(fraPellamConfiguration, {&lblPellamIPAdd, &txtPellamIPAdd, &lblPellamPortNo, &txtPellamPortNo,
                                     &lblPellamCNPPortNo, &txtPellamCNPPortNo, &lblPV3AccountID, &txtPV3AccountID});
    inFrame(fraMPSB, {&lblMPSBIP, &txtMPSBIP, &lblMPSBPORT, &txtMPSBPORT});
    inFrame(fraCmbSession, {&lblSessionVariable, &cmbSessionVariable});
    inFrame(fralvwSession, {&lblSessionList, &lvwSession, &cmdUp, &cmdDown});

    // A generic lambda, because labels, check boxes, frames and buttons are different classes that
    // are captioned through the same call.
    const auto caption = [](auto& control, const char* text) { control.Caption(text); };
    caption(lblProgram, "&Program Type");
    caption(lblDevice, "&Input From");
    caption(chkPrepareLog, "Prepare Transaction &Log ");
    caption(lblDeviceTimeOut, "EFT TimeOut (Sec)");
    caption(lblAccountNumber, "Account Number");
    caption(fraTesselConfiguration, "Tessel / ICC Client Settings");
    caption(lblIPAddress, "IP &Address");
    caption(lblPortNo, "Po&rt No.");
    caption(fraKittockConfiguration, "Kittock Server");
    caption(lblKittockIPAddress, "IP A&ddress");
    caption(lblKittockPortNo, "Por&t No.");
    caption(fraPortwayConfiguration, "Portway Settings");
    caption(lblPortwayIPAddress, "IP &Address");
    caption(lblPortwayPortNo, "Po&rt No.");
    caption(fraVivoredConfiguration, "Vivored Settings");
    caption(lblVivoredLocalFloor, "Local Floor");
    caption(lblVivoredTotalFloor, "Total Floor");
    caption(fraDrovanSettings, "Drovan Settings");
    caption(lblDrvWorkstation, "Workstation");
    caption(lblDrovanSubtenant, "Subtenant");
    caption(lblDrovanLineofBusiness, "Line of Business ");
    caption(lblGiftCardItem, "Gift Voucher Item");
    caption(chkShwBlnce, "Show Balance on the receipt");
    caption(fraPellamConfiguration, "Pellam For PC - Settings");
    caption(lblPellamIPAdd, "IP &Address");
    caption(lblPellamPortNo, "Po&rt No. for  Customer Present");
    caption(lblPellamCNPPortNo, "Po&rt No. for  Customer Not Present");
    caption(lblPV3AccountID, "Pellam V3 Account ID ");
    caption(fraMPSB, "MPSB - Settings ");
    caption(lblMPSBIP, "IP Address");
    caption(lblMPSBPORT, "Port No.");
    caption(lblDSN, "&Server Name");
    caption(lblUserName, "&Login");
    caption(lblPassword, "&Password");
    caption(lblAccUserName, "Account &User Name");
    caption(lblAccUserPassWord, "Account Pass&word");
    caption(lblSessionVariable, "&Session Variable");
    caption(lblSessionList, "Please select session variables to be used with this program");
    caption(cmdUp, "Up");
    caption(cmdDown, "Down");
    caption(lblPrinterType, "&Printer Type:");
    caption(optType[0], "&OPOS");
    caption(optType[1], "&Windows");
    caption(lblOPOSPrinterName, "&OPOS device name:");
    caption(lblPrinters, "&Windows device name:");
    caption(lblPrinterTypeRc2, "&Printer Type:");
    caption(optTypeRc2[0], "&OPOS");
    caption(optTypeRc2[1], "&Windows");
    caption(lblOPOSPrinterNameRc2, "&OPOS device name:");
    caption(lblPrintersRc2, "&Windows device name:");
    caption(cmdok, "&OK");
    caption(cmdCancel, "&Cancel");
    caption(cmdHelp, "&Help");

    const std::pair<forms::TextBox*, int> lengths[] = {
        {&txtDeviceTimeOut, 4}, {&txtAccountNumber, 15}, {&txtIPAddress, 15}, {&txtPortNo, 5},
        {&txtKittockIPAddress, 15}, {&txtKittockPortNo, 5}, {&txtPortwayIPAddress, 15}, {&txtPortwayPortNo, 5},
        {&txtVivoredLocalFloor, 15}, {&txtVivoredTotalFloor, 15}, {&txtDrvWorkstation, 15},
        {&txtDrovanSubtenant, 15}, {&txtDrovanLineofBusiness, 15}, {&txtPellamIPAdd, 15}, {&txtPellamPortNo, 5},
        {&txtPellamCNPPortNo, 5}, {&txtPV3AccountID, 15}, {&txtMPSBIP, 15}, {&txtMPSBPORT, 5}, {&txtDSN, 20},
        {&txtUserName, 50}, {&txtPassword, 20}, {&txtAccUserName, 50}, {&txtAccUserPassWord, 20}};
    for (const auto& [box, length] : lengths) box->MaxLength(length);
    txtPassword.PasswordChar("*");
    txtAccUserPassWord.PasswordChar("*");

    // Style 2 restricts a list to its entries, so the program type can be read from the selected
    // index.
    cmbProgram.Style(2);
    cmbDevice.Style(2);
    cmbSessionVariable.Style(2);
    // Style 0 also accepts free text. The printer lists need it because the stored name is put in
    // the box before PopulatePrinters fills the list, and that printer may no longer be installed.
    cmbPrinters.Style(0);
    cmbPrintersRc2.Style(0);
    lvwSession.View(forms::lvwReport);
    // The first column is the row's own text; the second is reached as SubItem(1), which is where
    // the session-variable methods look for the program name.
    lvwSession.AddColumn("Variable");
    lvwSession.AddColumn("Program");
    cmdok.Default(true);
    cmdCancel.Cancel(true);

    cmbProgram.Click = [this] { cmbProgram_Click(); };
    // Of the provider frames only the active provider's shows: they share
    // one spot.
    forms::PlainLayout layout(*this);
    // The frames between Stack and its End occupy the same place. The gift voucher frame stands
    // outside because type 11 shows it together with its own settings frame.
    layout.Page(tabConfiguration, kTabEDC)
        .Field(lblProgram, cmbProgram)
        .Field(lblDevice, cmbDevice)
        .Line(chkPrepareLog)
        .Frame(fraEDCTimeOut).Field(lblDeviceTimeOut, txtDeviceTimeOut).End()
        .Frame(fraAccountNumber).Field(lblAccountNumber, txtAccountNumber).End()
        .Stack()
        .Frame(fraTesselConfiguration).Field(lblIPAddress, txtIPAddress).Field(lblPortNo, txtPortNo).End()
        .Frame(fraKittockConfiguration)
        .Field(lblKittockIPAddress, txtKittockIPAddress)
        .Field(lblKittockPortNo, txtKittockPortNo)
        .End()
        .Frame(fraPortwayConfiguration)
        .Field(lblPortwayIPAddress, txtPortwayIPAddress)
        .Field(lblPortwayPortNo, txtPortwayPortNo)
        .End()
        .Frame(fraVivoredConfiguration)
        .Field(lblVivoredLocalFloor, txtVivoredLocalFloor)
        .Field(lblVivoredTotalFloor, txtVivoredTotalFloor)
        .End()
        .Frame(fraDrovanSettings)
        .Field(lblDrvWorkstation, txtDrvWorkstation)
        .Field(lblDrovanSubtenant, txtDrovanSubtenant)
        .Field(lblDrovanLineofBusiness, txtDrovanLineofBusiness)
        .End()
        .Frame(fraPellamConfiguration)
        .Field(lblPellamIPAdd, txtPellamIPAdd)
        .Field(lblPellamPortNo, txtPellamPortNo)
        .Field(lblPellamCNPPortNo, txtPellamCNPPortNo)
        .Field(lblPV3AccountID, txtPV3AccountID)
        .End()
        .Frame(fraMPSB).Field(lblMPSBIP, txtMPSBIP).Field(lblMPSBPORT, txtMPSBPORT).End()
        .End()
        .Frame(fraGiftCardItem).Field(lblGiftCardItem, ctlGiftCardItem).Line(chkShwBlnce).End()
        .End();
    layout.Page(tabConfiguration, kTabEFTAdmin)
        .Field(lblDSN, txtDSN)
        .Field(lblUserName, txtUserName)
        .Field(lblPassword, txtPassword)
        .Field(lblAccUserName, txtAccUserName)
        .Field(lblAccUserPassWord, txtAccUserPassWord)
        .End();
    // The single-variable list and the slot list are alternatives and share one place; Form_Load
    // shows the one that fits the program type.
    layout.Page(tabConfiguration, kTabSession)
        .Stack()
        .Frame(fraCmbSession).Field(lblSessionVariable, cmbSessionVariable).End()
        .Frame(fralvwSession).Line(lblSessionList).Line(lvwSession, 4800, 1800).Row({&cmdUp, &cmdDown}).End()
        .End()
        .End();
    layout.Page(tabConfiguration, kTabPrinter1)
        .Line(lblPrinterType)
        .Row({&optType[0], &optType[1]})
        .Field(lblOPOSPrinterName, txtOPOSPrinterName)
        .Field(lblPrinters, cmbPrinters)
        .End();
    layout.Page(tabConfiguration, kTabPrinter2)
        .Line(lblPrinterTypeRc2)
        .Row({&optTypeRc2[0], &optTypeRc2[1]})
        .Field(lblOPOSPrinterNameRc2, txtOPOSPrinterNameRc2)
        .Field(lblPrintersRc2, cmbPrintersRc2)
        .End();
    layout.Buttons({&cmdok, &cmdCancel, &cmdHelp}).Apply();

    // For type 11 the LostFocus handlers steer the operator through the fields: program,
    // workstation, subtenant, then from line of business to the timeout, the voucher item and the
    // balance box. TryFocus is used because a target may be hidden or disabled.
    cmbProgram.LostFocus = [this] {
        if (gLocalSettings.gintProgramActivateValue == 11) TryFocus(txtDrvWorkstation);
    };
    cmbDevice.Click = [this] { cmbDevice_Click(); };
    for (int i : {0, 1}) {
        // Both printers use the same handler and differ in the controls passed to it. The array
        // and the boxes are members reached through this, so the references stay valid.
        optType[i].Click = [this] { optType_Click(optType, txtOPOSPrinterName, cmbPrinters); };
        optTypeRc2[i].Click = [this] { optType_Click(optTypeRc2, txtOPOSPrinterNameRc2, cmbPrintersRc2); };
    }
    txtDeviceTimeOut.KeyPress = [this](int& KeyAscii) { txtDeviceTimeOut_KeyPress(KeyAscii); };
    txtDeviceTimeOut.Validate = [this](int& Cancel) { txtDeviceTimeOut_Validate(Cancel); };
    txtDeviceTimeOut.LostFocus = [this] {
        if (gLocalSettings.gintProgramActivateValue == 11) TryFocus(ctlGiftCardItem);
    };
    txtDrvWorkstation.KeyPress = [this](int& KeyAscii) { txtDrvWorkstation_KeyPress(KeyAscii); };
    txtDrvWorkstation.LostFocus = [this] { TryFocus(txtDrovanSubtenant); };
    txtDrovanLineofBusiness.KeyPress = [this](int& KeyAscii) { txtDrovanLineofBusiness_KeyPress(KeyAscii); };
    txtDrovanLineofBusiness.LostFocus = [this] {
        if (gLocalSettings.gintProgramActivateValue == 11) TryFocus(txtDeviceTimeOut);
    };
    ctlGiftCardItem.LookupRequest = [this] { ctlGiftCardItem_Lookup(); };
    ctlGiftCardItem.LostFocus = [this] { TryFocus(chkShwBlnce); };
    cmdUp.Click = [this] { MoveSessionVariable(-1); };
    cmdDown.Click = [this] { MoveSessionVariable(1); };
    cmdok.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
}

void frmConfigurationLocal::Form_Load() {
    // The copy must be taken before anything is loaded, because choosing a program type writes
    // into the live settings straight away. Form_Unload restores from it unless the save was
    // completed.
    openedWith_ = gLocalSettings;
    saved_ = false;
    try {
        // While this is set, cmbDevice_Click ignores selections, so filling and selecting the
        // lists brings up no message.
        loading_ = true;
        if (gobjTranslate) gobjTranslate->Translate(*this);
        Caption(Translated("Vx EFT") + " - " + Translated("Local Settings"));
        for (int i = 0; i < tabConfiguration.Tabs(); ++i)
            tabConfiguration.TabCaption(i, Translated(tabConfiguration.TabCaption(i)));
        // The lists have to be filled before LoadLocalSettingInRespFields, which selects the
        // program type by its position in the list.
        PopulateProgramTypes();
        PopulateDeviceTypes();
        LoadLocalSettingInRespFields();
        HelpContextID(kHelpTopic);
        tabConfiguration.Tab(kTabEDC);
        loading_ = false;

        cmbSessionVariable.Clear();
        for (int i = 1; i <= kHostVariables; ++i) cmbSessionVariable.AddItem(std::to_string(i));
        std::string stored;
        // A result of 0 means the value was read. If it was not, the list is left with nothing
        // selected.
        if (Registry().GetData(kLocalMachine, kAddInKey, "Session Variable", stored) == 0) {
            const double v = vb::Val(stored);
            // Anything outside 1 to 10 falls back to 10, and text that is no number counts as 0
            // and does the same. A stored "3" selects index 2, as the list starts at zero.
            const int number = (v < 1 || v > kHostVariables) ? kHostVariables : static_cast<int>(v);
            cmbSessionVariable.ListIndex(number - 1);
        }
        for (int i = 1; i <= lvwSession.ColumnCount(); ++i)
            lvwSession.Column(i).text = Translated(lvwSession.Column(i).text);

        const int type = gLocalSettings.gintProgramActivateValue;
        // These visibility choices are made once, for the type stored when the window opens.
        // Picking another program later changes the frames on the first page but not these.
        if (!UsesSlotList(type)) {
            fraCmbSession.Visible(true);
            fralvwSession.Visible(false);
        } else if (gflagPOS2009) {
            tabConfiguration.TabVisible(kTabSession, false);
        } else {
            fralvwSession.Visible(true);
            fraCmbSession.Visible(false);
        }
        // The slot list is filled for any type, even when it is hidden, because
        // InstallReceiptTemplate walks its rows if a slot type is the one saved.
        LoadSessionVariableList();
        PopulatePrinters();
        if (type == 13) {
            for (int tab : {kTabEFTAdmin, kTabSession, kTabPrinter1, kTabPrinter2})
                tabConfiguration.TabVisible(tab, false);
        }
        // On this host the printer pages belong to types 1 and 12 alone. On the other host they
        // stay visible, except for type 13, which hid them just above.
        if (!gflagPOS2009) {
            const bool printers = type == 1 || type == 12;
            tabConfiguration.TabVisible(kTabPrinter1, printers);
            tabConfiguration.TabVisible(kTabPrinter2, printers);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmConfigurationLocal::Form_Unload(int& /*Cancel*/) {
    // Also covers a load that failed before it could clear the flag itself.
    loading_ = false;
    // Without a complete save the console goes on for the till's provider.
    if (!saved_) gLocalSettings = openedWith_;
}

// The position of an entry is its program type, as stored and as tested in the switches of this
// window. New types go at the end: inserting one in the middle would renumber those after it. The
// blank first entry is type 0, no program.
void frmConfigurationLocal::PopulateProgramTypes() {
    static const char* const entries[] = {"",
                                          "Halvard PINPad - Australian EFT",
                                          "Selvane - File",
                                          "Selvane - Socket",
                                          "Selvane - Kittock",
                                          "Selvane - Portway File",
                                          "Selvane - Portway Socket",
                                          "Vivored - Spanish EFT",
                                          "PC Charge - US EFT",
                                          "IC Verify - US EFT",
                                          "Corvane -  NZ EFT",
                                          "Drovan -  SA EFT",
                                          "Selvane - Pellam",
                                          "MPSB EFT"};
    cmbProgram.Clear();
    for (const char* entry : entries) cmbProgram.AddItem(Translated(entry));
}

// Refills the device list with `entries` (text, DeviceType) and selects
// entry `selected`.
static void FillDevices(forms::ComboBox& list, std::initializer_list<std::pair<const char*, std::int32_t>> entries,
                 int selected) {
    list.Clear();
    for (const auto& [text, device] : entries) {
        list.AddItem(Translated(text));
        // The device value is attached to the entry because position and value differ between the
        // lists: Keyboard is second in the standard list and first in the US one, yet it has value
        // 1 in both.
        list.ItemData(list.NewIndex(), device);
    }
    list.ListIndex(selected);
}

void frmConfigurationLocal::PopulateDeviceTypesStandard() {
    FillDevices(cmbDevice, {{"COM Port", 0}, {"Keyboard", 1}}, 1);
}

void frmConfigurationLocal::PopulateDeviceTypesUS() {
    FillDevices(cmbDevice, {{"Keyboard", 1}, {"ORL Signature Capture", 2}}, 0);
}

// Prepares the list for the stored type before the settings are loaded. The standard list is left
// without a selection, and a missing selection later means that the stored device type is kept;
// SetDeviceChoices makes the real choice per program.
void frmConfigurationLocal::PopulateDeviceTypes() {
    if (gLocalSettings.gintProgramActivateValue == 9) {
        PopulateDeviceTypesUS();
        return;
    }
    PopulateDeviceTypesStandard();
    cmbDevice.ListIndex(-1);
}

// The names are added to what the lists hold, and the text already shown in each box is not
// assigned again. Both printers can choose from the same names.
void frmConfigurationLocal::PopulatePrinters() {
    for (const std::string& name : opos::PrinterNames()) {
        cmbPrinters.AddItem(name);
        cmbPrintersRc2.AddItem(name);
    }
}

// Copies the live settings into the boxes, the counterpart of LoadLocalSettingFromRespFields. A
// field added to one needs to be added to the other, or OK would save a blank over it.
void frmConfigurationLocal::LoadLocalSettingInRespFields() {
    LocalSettings& s = gLocalSettings;
    cmbProgram.ListIndex(s.gintProgramActivateValue);
    const std::pair<forms::TextBox*, const std::string*> first[] = {
        {&txtIPAddress, &s.gstrIPAddress},           {&txtPortNo, &s.gstrPortNo},
        {&txtKittockIPAddress, &s.gstrKittockIPAddress}, {&txtKittockPortNo, &s.gstrKittockPortNo},
        {&txtPortwayIPAddress, &s.gstrPortwayIPAddress}, {&txtPortwayPortNo, &s.gstrPortwayPortNo},
        {&txtDeviceTimeOut, &s.gstrDeviceTimeOut},   {&txtAccountNumber, &s.gstrAccountNumber},
        {&txtDSN, &s.gstrEFT_DSN},                   {&txtUserName, &s.gstrEFT_UserName},
        {&txtAccUserName, &s.gstrEFT_AccUserName}};
    for (const auto& [box, value] : first) box->Text(*value);
    // The stored passwords are never shown; an empty box keeps them.
    txtPassword.Text("");
    txtAccUserPassWord.Text("");
    txtVivoredLocalFloor.Text(GetAmountWithSeparator(s.gstrVivoredLocalFloor));
    txtVivoredTotalFloor.Text(GetAmountWithSeparator(s.gstrVivoredTotalFloor));
    const std::pair<forms::TextBox*, const std::string*> second[] = {
        {&txtDrovanSubtenant, &s.gstrDrovanSubtenant},       {&txtDrovanLineofBusiness, &s.gstrDrovanLineOfBusiness},
        {&txtDrvWorkstation, &s.gstrDrovanWorkstation},      {&txtPellamIPAdd, &s.gstrPellamForPCIPAddress},
        {&txtPellamPortNo, &s.gstrPellamForPCPortNo},        {&txtPellamCNPPortNo, &s.gstrPellamForCNPPCPortNo},
        {&txtPV3AccountID, &s.gstrPellamAccountID}};
    for (const auto& [box, value] : second) box->Text(*value);
    // A blank setting means off. Otherwise the text is read as a number, and any value but zero
    // ticks the box.
    chkPrepareLog.Value(s.gstrPrepareLog.empty() ? 0 : (vb::Val(s.gstrPrepareLog) != 0 ? 1 : 0));
    const auto printer = [](const std::string& type, const std::string& name,
                            forms::ControlArray<forms::OptionButton>& options, forms::TextBox& opos,
                            forms::ComboBox& windows) {
        // Only "0" means OPOS. Any other type, a blank one included, selects Windows and puts the
        // name in that box.
        if (type == "0") {
            options[0].Value(true);
            opos.Text(name);
        } else {
            options[1].Value(true);
            windows.Text(name);
        }
    };
    printer(s.gstrReceiptPrinterOneType, s.gstrReceiptPrinterOneName, optType, txtOPOSPrinterName, cmbPrinters);
    printer(s.gstrReceiptPrinterTwoType, s.gstrReceiptPrinterTwoName, optTypeRc2, txtOPOSPrinterNameRc2,
            cmbPrintersRc2);
    // The setting itself is normalised, not just the display, so a blank item becomes "0" for
    // later readers in this session.
    if (s.gstrDrovanGCItem.empty()) s.gstrDrovanGCItem = "0";
    const std::optional<std::int32_t> item = WholeItemId(s.gstrDrovanGCItem);
    const std::int32_t id = item.value_or(0);
    ctlGiftCardItem.SuppressTabKey(true);
    // A text that is no valid identifier loads item 0 with a blank description and makes no query.
    // The suppression is set around the load and must be lifted again afterwards; a choice made
    // through the lookup loads without it.
    ctlGiftCardItem.Load(id, item ? GiftCardItemDescription(id) : std::string());
    ctlGiftCardItem.SuppressTabKey(false);
    if (s.gstrGCBalance == "1") chkShwBlnce.Value(1);
    txtMPSBIP.Text(s.gstrMPSBIPAddress);
    txtMPSBPORT.Text(s.gstrMPSBPortNo);
}

// Moves the boxes into the live settings and writes nothing to the registry. If a step raises, the
// fields before it are already changed, but closing the window without a complete save puts the
// earlier settings back.
void frmConfigurationLocal::LoadLocalSettingFromRespFields() {
    LocalSettings& s = gLocalSettings;
    s.gintProgramActivateValue = cmbProgram.ListIndex();
    // With nothing selected there is no entry to take a value from, so the stored device type
    // stays.
    if (cmbDevice.ListIndex() >= 0) s.gintDeviceType = cmbDevice.ItemData(cmbDevice.ListIndex());
    s.gstrIPAddress = txtIPAddress.Text();
    s.gstrPortNo = txtPortNo.Text();
    s.gstrKittockIPAddress = txtKittockIPAddress.Text();
    s.gstrKittockPortNo = txtKittockPortNo.Text();
    s.gstrPortwayIPAddress = txtPortwayIPAddress.Text();
    s.gstrPortwayPortNo = txtPortwayPortNo.Text();
    s.gstrDeviceTimeOut = txtDeviceTimeOut.Text();
    s.gstrAccountNumber = txtAccountNumber.Text();
    s.gstrPrepareLog = chkPrepareLog.Value() == 1 ? "1" : "0";
    s.gstrEFT_DSN = txtDSN.Text();
    s.gstrEFT_UserName = txtUserName.Text();
    // An empty box means unchanged, because the stored password is not shown when loading. A
    // password can therefore be replaced here but not blanked.
    if (!txtPassword.Text().empty()) s.gstrEFT_PassWord = txtPassword.Text();
    s.gstrEFT_AccUserName = txtAccUserName.Text();
    if (!txtAccUserPassWord.Text().empty()) s.gstrEFT_AccPassWord = txtAccUserPassWord.Text();
    // Only the Spanish type writes the floors; the others keep them as stored.
    if (s.gintProgramActivateValue == 7) {
        // Text that is no amount raises an error here, before cmdOK_Click has written anything to
        // the registry, so the stored floors stay intact.
        s.gstrVivoredLocalFloor = GetAmountWithoutSeparator(txtVivoredLocalFloor.Text());
        s.gstrVivoredTotalFloor = GetAmountWithoutSeparator(txtVivoredTotalFloor.Text());
    }
    s.gstrDrovanSubtenant = txtDrovanSubtenant.Text();
    s.gstrDrovanLineOfBusiness = txtDrovanLineofBusiness.Text();
    s.gstrDrovanWorkstation = txtDrvWorkstation.Text();
    s.gstrPellamForPCIPAddress = txtPellamIPAdd.Text();
    s.gstrPellamForPCPortNo = txtPellamPortNo.Text();
    s.gstrPellamForCNPPCPortNo = txtPellamCNPPortNo.Text();
    s.gstrPellamAccountID = txtPV3AccountID.Text();
    // If neither option is chosen, the stored name and type are left alone. The name is taken from
    // the box belonging to the chosen type; the other box is ignored.
    if (optType[0].Value()) {
        s.gstrReceiptPrinterOneName = txtOPOSPrinterName.Text();
        s.gstrReceiptPrinterOneType = "0";
    } else if (optType[1].Value()) {
        s.gstrReceiptPrinterOneName = cmbPrinters.Text();
        s.gstrReceiptPrinterOneType = "1";
    }
    if (optTypeRc2[0].Value()) {
        s.gstrReceiptPrinterTwoName = txtOPOSPrinterNameRc2.Text();
        s.gstrReceiptPrinterTwoType = "0";
    } else if (optTypeRc2[1].Value()) {
        s.gstrReceiptPrinterTwoName = cmbPrintersRc2.Text();
        s.gstrReceiptPrinterTwoType = "1";
    }
    s.gstrDrovanGCItem = std::to_string(ctlGiftCardItem.ID());
    s.gstrGCBalance = chkShwBlnce.Value() == 1 ? "1" : "0";
    s.gstrMPSBIPAddress = txtMPSBIP.Text();
    s.gstrMPSBPortNo = txtMPSBPORT.Text();
}

void frmConfigurationLocal::cmbProgram_Click() {
    try {
        ShowProgramSettings();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Rebuilds the first page for the chosen program. It starts by hiding everything and then shows
// what the type needs, so nothing from the earlier choice can remain.
void frmConfigurationLocal::ShowProgramSettings() {
    const int type = cmbProgram.ListIndex();
    // Written at once, because SetDeviceChoices and the focus handlers read the live setting and
    // not the list. Cancelling undoes it through the copy taken in Form_Load.
    gLocalSettings.gintProgramActivateValue = type;
    tabConfiguration.TabEnabled(kTabEFTAdmin, false);
    for (forms::Control* frame : std::initializer_list<forms::Control*>{
             &fraTesselConfiguration, &fraKittockConfiguration, &fraPortwayConfiguration, &fraVivoredConfiguration,
             &fraDrovanSettings, &fraGiftCardItem, &fraPellamConfiguration, &fraMPSB, &fraAccountNumber,
             &fraEDCTimeOut})
        frame->Visible(false);
    // Reset on each change, since type 12 replaces this caption and another type would otherwise
    // keep it.
    lblAccountNumber.Caption(Translated("Account Number"));
    fraEDCTimeOut.Visible(true);
    switch (type) {
    // Type 1 is the one program without the timeout box, which was switched on for all just above.
    case 1: fraEDCTimeOut.Visible(false); break;
    case 2:
    case 5: fraAccountNumber.Visible(true); break;
    case 3:
        fraTesselConfiguration.Visible(true);
        fraAccountNumber.Visible(true);
        tabConfiguration.TabEnabled(kTabEFTAdmin, true);
        break;
    case 4:
        fraKittockConfiguration.Visible(true);
        fraAccountNumber.Visible(true);
        tabConfiguration.TabEnabled(kTabEFTAdmin, true);
        break;
    case 6:
        fraPortwayConfiguration.Visible(true);
        fraAccountNumber.Visible(true);
        break;
    case 7: fraVivoredConfiguration.Visible(true); break;
    case 11:
        fraDrovanSettings.Visible(true);
        fraGiftCardItem.Visible(true);
        break;
    case 12:
        fraPellamConfiguration.Visible(true);
        fraAccountNumber.Visible(true);
        lblAccountNumber.Caption(Translated("Account Number for Customer Present"));
        break;
    case 13: fraMPSB.Visible(true); break;
    default: break;
    }
    // Comes after the live type is set, because the device list is chosen from that setting.
    SetDeviceChoices();
}

void frmConfigurationLocal::SetDeviceChoices() {
    switch (gLocalSettings.gintProgramActivateValue) {
    case 1:
    case 5:
    case 6:
    case 10:
    case 12:
        // The list is refilled before selecting because types 8 and 9 leave a different one in the
        // box, where index 0 is the keyboard and not the COM port.
        PopulateDeviceTypesStandard();
        cmbDevice.ListIndex(0);
        // The device is fixed for these types. A disabled box keeps its selection, so
        // LoadLocalSettingFromRespFields still stores it: 0 in this group and 1 in the next.
        cmbDevice.Enabled(false);
        break;
    case 2:
    case 3:
    case 4:
    case 7:
    case 11:
    case 13:
        PopulateDeviceTypesStandard();
        cmbDevice.ListIndex(1);
        cmbDevice.Enabled(false);
        break;
    case 8:
    case 9:
        PopulateDeviceTypesUS();
        cmbDevice.Enabled(true);
        break;
    // With no program chosen the list stays as PopulateDeviceTypes or the last type left it.
    default: break;
    }
}

void frmConfigurationLocal::cmbDevice_Click() {
    // The index test must come before the lookup below, as there is no entry behind index -1.
    if (loading_ || cmbDevice.ListIndex() < 0) return;
    if (cmbDevice.ItemData(cmbDevice.ListIndex()) == 2)
        msgResponse("Please configure signature capture device through respective program configuration", 0);
}

// Greys out the name box of the type that was not chosen. Its text is kept, so switching back and
// forth loses nothing.
void frmConfigurationLocal::optType_Click(forms::ControlArray<forms::OptionButton>& options, forms::TextBox& opos,
                                          forms::ComboBox& windows) {
    if (options[0].Value()) {
        windows.Enabled(false);
        opos.Enabled(true);
    } else if (options[1].Value()) {
        opos.Enabled(false);
        windows.Enabled(true);
    }
}

void frmConfigurationLocal::txtDeviceTimeOut_KeyPress(int& KeyAscii) {
    const bool digit = KeyAscii >= '0' && KeyAscii <= '9';
    // Setting the key to 0 discards it. Besides digits, Backspace (8), Enter (13) and Tab (9) are
    // let through; the last two then move the focus to OK.
    if (!digit && KeyAscii != 8 && KeyAscii != 13 && KeyAscii != 9) {
        KeyAscii = 0;
        return;
    }
    if ((KeyAscii == 13 || KeyAscii == 9) && cmdok.Enabled()) TryFocus(cmdok);
}

void frmConfigurationLocal::txtDeviceTimeOut_Validate(int& Cancel) {
    // The limit is the largest signed 16-bit number. A blank box counts as 0 and passes.
    if (vb::Val(txtDeviceTimeOut.Text()) <= 32767) return;
    msgResponse("Maximum allowed value for seconds is 32767", 0);
    txtDeviceTimeOut.Text("");
    // Refuses the change, so the focus stays in the emptied box until a value that fits, or none,
    // is left there.
    Cancel = 1;
}

void frmConfigurationLocal::txtDrvWorkstation_KeyPress(int& KeyAscii) {
    const bool accepted = KeyAscii == 8 || (KeyAscii >= 49 && KeyAscii <= 90) || (KeyAscii >= 97 && KeyAscii <= 122);
    if (!accepted) {
        KeyAscii = 0;
        return;
    }
    // The letter codes differ by 32, so a (97) becomes A (65). Changing the key before it reaches
    // the box stores the workstation in capitals without a later conversion.
    if (KeyAscii >= 'a' && KeyAscii <= 'z') KeyAscii -= 'a' - 'A';
}

// No key is refused here; lower-case letters are just raised to capitals.
void frmConfigurationLocal::txtDrovanLineofBusiness_KeyPress(int& KeyAscii) {
    if (KeyAscii >= 'a' && KeyAscii <= 'z') KeyAscii -= 'a' - 'A';
}

void frmConfigurationLocal::ctlGiftCardItem_Lookup() {
    try {
        const std::optional<GiftVoucherChoice> chosen = PickGiftVoucher();
        // A picker closed without a choice, or one giving an identifier of 0 or less, leaves the
        // present item in place.
        if (chosen && chosen->id > 0) ctlGiftCardItem.Load(chosen->id, chosen->description);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Stops at the first missing field, tells the operator and puts the focus there. The subtenant is
// not tested, so it may stay blank. Spaces alone count as missing.
bool frmConfigurationLocal::ValidateDrovanSettings() {
    if (vb::Trim(txtDrvWorkstation.Text()).empty()) {
        msgResponse("Please specify the Workstation.", 0);
        TryFocus(txtDrvWorkstation);
        return false;
    }
    if (vb::Trim(txtDrovanLineofBusiness.Text()).empty()) {
        msgResponse("Please specify the Line of Business of the merchant.", 0);
        TryFocus(txtDrovanLineofBusiness);
        return false;
    }
    // The live setting is compared as well as the control, so LoadLocalSettingFromRespFields must
    // have run before this method; cmdOK_Click keeps that order.
    if (vb::Val(gLocalSettings.gstrDrovanGCItem) == 0 || ctlGiftCardItem.ID() == 0) {
        msgResponse("Please set a Gift Voucher Item", 0);
        ctlGiftCardItem.SuppressTabKey(true);
        ctlGiftCardItem.Load(0, "");
        ctlGiftCardItem.SuppressTabKey(false);
        TryFocus(ctlGiftCardItem);
        return false;
    }
    return true;
}

// Writes the values of the chosen program alone, so what other programs stored earlier remains for
// a later switch back. The table holds pointers into the live settings, which must not be replaced
// before the loop below is done.
void frmConfigurationLocal::WriteProviderValues(int type) {
    const LocalSettings& s = gLocalSettings;
    std::vector<std::pair<const char*, const std::string*>> values;
    switch (type) {
    case 3: values = {{"IPAddress", &s.gstrIPAddress}, {"PortNo", &s.gstrPortNo}}; break;
    case 4:
        // Type 4 writes the plain address and port as well as its own pair, although its page
        // shows the boxes of its own pair only.
        values = {{"KittockIPAddress", &s.gstrKittockIPAddress}, {"KittockPortNo", &s.gstrKittockPortNo},
                  {"IPAddress", &s.gstrIPAddress}, {"PortNo", &s.gstrPortNo}};
        break;
    case 6: values = {{"PortwayIPAddress", &s.gstrPortwayIPAddress}, {"PortwayPortNo", &s.gstrPortwayPortNo}}; break;
    case 7:
        values = {{"VivoredLocalFloor", &s.gstrVivoredLocalFloor}, {"VivoredTotalFloor", &s.gstrVivoredTotalFloor}};
        break;
    case 11:
        values = {{"DrovanSubtenant", &s.gstrDrovanSubtenant}, {"DrovanLineOfBusiness", &s.gstrDrovanLineOfBusiness},
                  {"DrovanWorkstation", &s.gstrDrovanWorkstation}, {"DrovanGCItem", &s.gstrDrovanGCItem},
                  {"GCBalance", &s.gstrGCBalance}};
        break;
    case 12:
        values = {{"PellamForPCIPAddress", &s.gstrPellamForPCIPAddress},
                  {"PellamForPCPortNo", &s.gstrPellamForPCPortNo},
                  {"PellamForCNPPCPortNo", &s.gstrPellamForCNPPCPortNo},
                  {"PellamAccountID", &s.gstrPellamAccountID}};
        break;
    case 13: values = {{"MPSBIPAddress", &s.gstrMPSBIPAddress}, {"MPSBPortNo", &s.gstrMPSBPortNo}}; break;
    // Types without values of their own leave the table empty, and the loop then writes nothing.
    default: break;
    }
    for (const auto& [name, value] : values) WriteSetting(name, *value);
}

// Saves in stages: live settings, provider values, host buttons, common values, session variables
// and template. The stages are not one transaction. A stop part way leaves in the registry what
// was already written and leaves saved_ false.
void frmConfigurationLocal::cmdOK_Click() {
    try {
        // Without a program there is nothing to save; the window stays open and shows no message.
        if (gLocalSettings.gintProgramActivateValue == 0) return;
        LoadLocalSettingFromRespFields();
        LocalSettings& s = gLocalSettings;
        const int type = s.gintProgramActivateValue;
        // Runs before the first registry write, so incomplete settings of type 11 leave the stored
        // ones untouched.
        if (type == 11 && !ValidateDrovanSettings()) return;
        WriteProviderValues(type);
        if (!gflagPOS2009) {
            bool answer = true;
            // Types 1 to 6 and 10 to 13 need the add-in's button in the host, and types 7 to 9
            // have it removed. A false answer ends the save here, after the provider values but
            // before the program type is stored.
            if ((type >= 1 && type <= 6) || (type >= 10 && type <= 13)) answer = EnterButton();
            else if (type >= 7 && type <= 9) answer = RemoveButtons();
            if (!answer) return;
            LoadPrinterSettings();
        }
        WriteSetting("ProgramActivate", std::to_string(type));
        WriteSetting("DeviceType", std::to_string(s.gintDeviceType));
        WriteSetting("EFT_DSN", txtDSN.Text());
        WriteSetting("EFT_UserName", txtUserName.Text());
        // An empty password box keeps the stored password.
        if (!txtPassword.Text().empty()) WriteSetting("EFT_PassWord", txtPassword.Text());
        WriteSetting("EFT_AccUserName", txtAccUserName.Text());
        if (!txtAccUserPassWord.Text().empty()) WriteSetting("EFT_AccPassWord", txtAccUserPassWord.Text());
        WriteSetting("DeviceTimeOut", txtDeviceTimeOut.Text());
        WriteSetting("AccountNumber", s.gstrAccountNumber);
        WriteSetting("PrepareLog", s.gstrPrepareLog);
        WriteSetting("ReceiptPrinterOneName", s.gstrReceiptPrinterOneName);
        WriteSetting("ReceiptPrinterTwoName", s.gstrReceiptPrinterTwoName);
        WriteSetting("ReceiptPrinterOneType", s.gstrReceiptPrinterOneType);
        WriteSetting("ReceiptPrinterTwoType", s.gstrReceiptPrinterTwoType);
        // Comes after the settings have been written and applies to types 8 to 11 alone.
        if (type >= 8 && type <= 11) CreateProviderObjects();
        gstrSessionVariable = cmbSessionVariable.Text();
        // The chosen number is kept in two places, the global and the settings record, and both
        // must agree with the value written below.
        s.gstrSessionVariableSetting = gstrSessionVariable;
        WriteSetting("Session Variable", gstrSessionVariable);
        // InstallReceiptTemplate handles its own errors: a failure there is shown, but the save
        // still goes on and counts as complete.
        if (!gflagPOS2009) SetVxSessionVariables();
        // Has to be set before the window is unloaded, because Form_Unload would otherwise bring
        // back the settings from before the save.
        saved_ = true;
        msgResponse("Application must be restarted in order for this change to take effect", 0);
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmConfigurationLocal::cmdCancel_Click() { forms::Unload(*this); }

void frmConfigurationLocal::cmdHelp_Click() {
    try {
        forms::SendKeys("{F1}");
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// --- Session-variable slots and the receipt template -------------------------

void frmConfigurationLocal::LoadSessionVariableList() {
    std::array<std::string, kHostVariables> host;
    for (int i = 1; i <= kHostVariables; ++i) {
        // Each variable is read under its number as the value name. One that is not filled in
        // stays blank and counts as free below.
        Registry().GetData(kLocalMachine, kSessionVariablesKey, std::to_string(i), host[i - 1]);
    }
    for (int slot = 1; slot <= kSlots; ++slot) {
        const std::string name = SlotName(slot);
        int firstEmpty = -1;
        bool placed = false;
        // Looks for the slot's name and remembers the first free row on the way. The loop ends
        // once the name is found, so a slot already listed keeps its place.
        for (int i = 0; i < kHostVariables && !placed; ++i) {
            if (host[i].empty() && firstEmpty < 0) firstEmpty = i;
            if (host[i] == name) placed = true;
        }
        // If variable 1 is taken, 2 is free, 3 holds slot 1 and the rest are free, then slot 1
        // stays at 3 and slots 2, 3 and 4 go to 2, 4 and 5. With no free variable a slot is left
        // out. This changes the list on screen; the registry follows on OK.
        if (!placed && firstEmpty >= 0) host[firstEmpty] = name;
    }
    lvwSession.ClearItems();
    for (int i = 1; i <= kHostVariables; ++i) {
        forms::ListItem& row = lvwSession.AddItem(std::to_string(i));
        row.SubItem(1, host[i - 1]);
    }
}

// Moves the selected slot to the nearest free row in the given direction, -1 for up and 1 for
// down. Occupied rows are jumped over and not exchanged: from row 2, with row 3 taken and row 4
// free, Down leads to row 4.
void frmConfigurationLocal::MoveSessionVariable(int step) {
    forms::ListItem* selected = lvwSession.SelectedItem();
    if (!selected) return;
    const int from = lvwSession.IndexOf(selected);
    const std::string text = selected->SubItem(1);
    const int last = lvwSession.ItemCount();
    // Entries of other programs, and free rows, cannot be moved. The search from position 0 tests
    // whether the text begins with the prefix.
    if (text.empty() || text.rfind(kSlotPrefix, 0) != 0) return;
    if ((step < 0 && from == 1) || (step > 0 && from == last)) return;
    // Rows count from 1. If no free row is met before the end of the list, the loop finishes and
    // nothing changes.
    for (int i = from + step; i >= 1 && i <= last; i += step) {
        forms::ListItem& row = lvwSession.Item(i);
        if (!row.SubItem(1).empty()) continue;
        row.SubItem(1, text);
        lvwSession.Item(from).SubItem(1, "");
        // The selection follows the slot, so pressing the same button again moves it further.
        lvwSession.SelectedIndex(i);
        return;
    }
}

// cmdOK_Click calls this on one host flavour alone; the other keeps no session variables or
// template through this window.
void frmConfigurationLocal::SetVxSessionVariables() { InstallReceiptTemplate(); }

// Does two jobs in one pass: it stores the slot list in the host's variables and fills the
// variable numbers into the receipt template. The numbers come from the rows being stored, so
// receipt and registry agree.
void frmConfigurationLocal::InstallReceiptTemplate() {
    try {
        const int type = gLocalSettings.gintProgramActivateValue;
        const auto [source, installed] = TemplateFiles(type);
        gstrHostRoot = HostRootFor(ReadSetting("Add On Program"));
        const std::optional<std::string> addIns = ReadHostPath(gstrHostRoot, "AddIns");
        std::string text;
        // Without the add-in folder the text stays blank. The loop below still runs, so the
        // variables are stored before the missing source is reported.
        if (addIns) text = ReadTemplateSource(source);
        if (UsesSlotList(type)) {
            for (int i = 1; i <= lvwSession.ItemCount(); ++i) {
                const std::string program = lvwSession.Item(i).SubItem(1);
                // Free rows are written too. When a slot has been moved, this blanks the variable
                // it came from; skipping blanks would leave the slot in two places.
                Registry().SetValueAndData(kLocalMachine, kSessionVariablesKey, std::to_string(i), program);
                if (program.rfind(kSlotPrefix, 0) != 0) continue;
                // The list places slots 1 to 4, but names up to 7 that the host's variables
                // already hold are resolved as well.
                for (int k = 1; k <= 7; ++k) {
                    // The placeholder numbered k receives the row in which slot k stands: with
                    // slot 2 in row 5, placeholder 2 becomes "5". A slot missing from the list
                    // leaves its placeholder unresolved.
                    if (program == SlotName(k)) text = ResolvePlaceholder(text, k, std::to_string(i));
                }
            }
        } else {
            // Types without a slot list have one variable to choose, which goes to placeholder 1;
            // the other two receive the fixed numbers 2 and 3.
            text = ResolvePlaceholder(text, 1, cmbSessionVariable.Text());
            text = ResolvePlaceholder(text, 2, "2");
            text = ResolvePlaceholder(text, 3, "3");
        }
        // Without the source the installed template is left as it is.
        if (!addIns) vb::Raise(53, "InstallReceiptTemplate", "File not found: " + AppPathFile(source));
        const std::optional<std::string> receipts = ReadHostPath(gstrHostRoot, "Receipts");
        // Without a receipts folder there is nowhere to write, so the method ends without a
        // message; the variables stored above stay.
        if (!receipts) return;
        WriteInstalledTemplate(*receipts, installed, text);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
