// CardAuthTest.cpp - "EFT.CardAuth" driven through its dispatch interface as
// the host and the tender screen call it, on a running host with recording
// popups: its properties and device settings, the printer search, the sale
// checks of its entries, the amounts and record the popup receives, the
// choice of popup and the log.
#include "eft/session/CardAuth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/EftModule.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionChecks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

namespace step = forms::step;
using testing::HostSaleTest;
using testing::RecordingNeighbours;
using vb::Variant;

// Both log tests compare whole lines, so the dashes count as much as the words.
constexpr const char* kRecordHeader =
    "----------------------Properties of OutRecord which is sent to RMS-----------------";

// The run-time error number a call raised (0 when none).
template <typename F>
std::int32_t ErrorOf(F&& call) {
    // Only VbError is turned into a number. An exception of another type passes through and fails
    // the test instead of being taken for a run-time error.
    try {
        call();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

// Tests call Create, set globals, host values or popup answers, run an entry through Entry and
// then look at three places: the recorded popup events, the members the entry could change by
// reference, and the log. Settings written before Create are seen by the start-up, those written
// after it only by later calls.
class CardAuthTest : public HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        if (HasFatalFailure()) return;
        neighbours_ = std::make_unique<RecordingNeighbours>();
        for (int n = 0; n < 5; ++n) SetHook("00" + std::to_string(n), "Other.Hook" + std::to_string(n));
        SetHook("012", "EFT.clsShowTender");
        // The log is off unless a test turns it on, so no other test has to account for log lines.
        Set("PrepareLog", "0");
    }
    // References to popups and to the object go first, then the neighbours that record them, then
    // the host. gobjPopup is module-wide, so it has to be emptied by hand.
    void TearDown() override {
        auth_ = nullptr;
        gobjPopup = nullptr;
        neighbours_.reset();
        HostSaleTest::TearDown();
    }

    // Creates the object as the host does (its start-up runs) and forgets
    // what the start-up made.
    const vb::ObjectRef& Create() {
        auth_ = com::CreateObject("EFT.CardAuth");
        // Clearing the events does not restart the instance numbers. The start-up has already made
        // a frmSADrovanPopUP#1, which is why the tests expect the entry's own popup to be #2.
        RecordingNeighbours::Events().clear();
        return auth_;
    }
    // A fresh process: every module-wide value reset, the host and the
    // neighbours started again, and a new object created.
    void Restart() {
        // The object is released before the state it works on is reset. The new neighbours count
        // instances from 1 again, so each row of a table can expect the same popup number.
        // Settings stored with Set survive, and tables rely on that by writing them first.
        auth_ = nullptr;
        ResetAddInState();
        StartHost();
        Neighbours({});
        Create();
    }
    // Replaces the recording neighbours, leaving `missing` unregistered.
    void Neighbours(const std::vector<std::string>& missing) {
        // The old recorder must be gone before the new one is built. A plain assignment would
        // construct the new one first and destroy the old one afterwards, so the two would
        // overlap.
        neighbours_.reset();
        neighbours_ = std::make_unique<RecordingNeighbours>(missing);
    }

    Variant Property(const char* name) { return com::Get(auth_, name); }

    // Calls an entry as the tender screen does, with a new record.
    bool Entry(const char* entry, double amount, double cash, bool invoke = true) {
        // Amounts and record are members because the entry takes them by reference: after the call
        // they show what the entry left in them.
        amount_ = Variant(Money(amount));
        cash_ = Variant(Money(cash));
        record_ = Variant(com::CreateObject("EFT.OutRecord"));
        // Keeps the record that was handed in. An entry may put another object into record_, and
        // comparing the two tells whether it did.
        passed_ = record_.GetObject();
        Variant flag(invoke);
        return vb::CBool(com::Call(auth_, entry, Variant::ByRef(amount_), Variant::ByRef(record_),
                                   Variant::ByRef(cash_), Variant::ByRef(flag)));
    }
    bool SetCardAuthProperties(bool invoke) { return vb::CBool(com::Call(auth_, "SetCardAuthProperties", invoke)); }

    // The amounts the popup received, from its "Automatic"/"PreRecorded" event.
    static std::vector<std::string> PopupCalls() {
        // Unlike Calls() in the bridge tests, the popup's name and instance number stay in the
        // text, so a test can tell which popup was used.
        std::vector<std::string> calls;
        for (const auto& e : RecordingNeighbours::Events())
            if (e.rfind("Automatic ", 0) == 0 || e.rfind("PreRecorded ", 0) == 0) calls.push_back(e);
        return calls;
    }
    // The log lines with the time of the banner lines replaced by "<now>".
    static std::vector<std::string> Log() {
        std::vector<std::string> lines = LogLines();
        for (auto& line : lines) {
            // "date" and "data" are both needed: Automatic opens its log with the first spelling,
            // PreRecorded with the second, and both close with the third line.
            for (const char* head : {"!!!!!!!!!!!!!Started logging date at time:",
                                     "!!!!!!!!!!!!!Started logging data at time:",
                                     "!!!!!!!!!!!!!Stopped logging data at time:"}) {
                const std::string h = head;
                // 13 is the length of the exclamation marks that end the banner. Only a line with
                // something between them and the heading is replaced, so a banner that lost its
                // time stays as it is and fails the comparison.
                if (line.rfind(h, 0) == 0 && line.size() > h.size() + 13) line = h + "<now>!!!!!!!!!!!!!";
            }
        }
        return lines;
    }

    std::unique_ptr<RecordingNeighbours> neighbours_;
    vb::ObjectRef auth_;
    Variant amount_, cash_, record_;
    vb::ObjectRef passed_;
};

// --- Properties and device settings ------------------------------------------

TEST_F(CardAuthTest, InterfaceHoldsThePropertiesThenTheMethodsInSlotOrder) {
    Create();
    const char* const names[] = {
        "TextAlignment", "TextAppearance", "BackStyle", "BackColor", "LabelBackColor", "TextBackColor",
        "TextBorderStyle", "Enabled", "LabelForeColor", "TextForeColor", "LabelFont", "TextFont",
        "CardHolderPresent", "DataDirectory", "TillID", "CashierName", "TimeOut", "PromptForGratuity",
        "Synchronous", "Popup", "PopupModal", "Left", "Top", "Width", "Height", "MSRType", "StartSentinel",
        "EndSentinel", "StartSentinelTrack1", "EndSentinelTrack1", "StartSentinelTrack3", "EndSentinelTrack3",
        "MSRInitString", "MSRDeviceName", "MSRCommPort", "MSRHandshaking", "MSRSettings", "PrinterType",
        "PrinterName", "PrinterHeader1", "PrinterHeader2", "PrinterHeader3", "PrinterInitString",
        "PrinterCutString", "PrinterAdvanceLines", "PrinterColumns", "PrinterCommPort", "PrinterHandshaking",
        "PrinterSettings", "Automatic", "PreRecorded", "SetPrinterPropertiesPOS2009", "SetPrinterProperties",
        "SetCardAuthProperties"};
    // Ids count from 1 in the order of the array: 49 properties, then the five methods. A name
    // added in the middle moves the ids of those after it.
    std::int32_t slot = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(auth_->GetIDOfName(name), ++slot);
    }
    // Guards the array itself, since a name dropped from its end would otherwise go unnoticed.
    EXPECT_EQ(slot, 54);
}

TEST_F(CardAuthTest, StoredPropertiesStartEmptyAndKeepWhatIsPut) {
    Create();
    struct Row {
        const char* property;
        Variant fresh;
        Variant put;
    };
    const Row rows[] = {
        {"TextAlignment", Variant(0), Variant(2)},
        {"BackColor", Variant(0), Variant(255)},
        {"Enabled", Variant(false), Variant(true)},
        {"CardHolderPresent", Variant("False"), Variant("True")},
        {"TillID", Variant(std::int16_t{0}), Variant(std::int16_t{4})},
        {"CashierName", Variant(""), Variant("Ann")},
        {"TimeOut", Variant(std::int16_t{0}), Variant(std::int16_t{90})},
        {"PopupModal", Variant(false), Variant(true)},
        {"StartSentinel", Variant(""), Variant("%")},
        {"MSRDeviceName", Variant(""), Variant("Reader")},
        {"PrinterType", Variant(0), Variant(3)},
        {"PrinterCutString", Variant(""), Variant("\x1bi")},
        {"PrinterColumns", Variant(std::int16_t{0}), Variant(std::int16_t{32})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.property);
        // Values are compared as text, so a property may answer with another numeric type than the
        // one in the table. CardHolderPresent is put and read as the words "True" and "False".
        EXPECT_EQ(vb::CStr(Property(row.property)), vb::CStr(row.fresh));
        com::Let(auth_, row.property, row.put);
        EXPECT_EQ(vb::CStr(Property(row.property)), vb::CStr(row.put));
    }
    // Every object shares the one set of settings.
    const vb::ObjectRef other = com::CreateObject("EFT.CardAuth");
    EXPECT_EQ(vb::CStr(com::Get(other, "CashierName")), "Ann");
}

TEST_F(CardAuthTest, AccessorRules) {
    Create();
    // The two flags are tied: turning Popup on turns Synchronous on, and turning Synchronous off
    // turns Popup off. The first line makes sure that Synchronous is off before Popup has to raise
    // it.
    com::Let(auth_, "Synchronous", false);
    com::Let(auth_, "Popup", true);
    EXPECT_TRUE(vb::CBool(Property("Popup")));
    EXPECT_TRUE(vb::CBool(Property("Synchronous")));
    com::Let(auth_, "Synchronous", false);
    EXPECT_FALSE(vb::CBool(Property("Popup")));
    EXPECT_FALSE(vb::CBool(Property("Synchronous")));

    for (const char* inert : {"Left", "Top", "Width", "Height"}) {
        SCOPED_TRACE(inert);
        // The put is accepted without an error but has no effect, and the property still reads 0.
        com::Let(auth_, inert, std::int16_t{100});
        EXPECT_EQ(vb::CInt(Property(inert)), 0);
    }

    const vb::ObjectRef font = Property("LabelFont").GetObject();
    ASSERT_TRUE(font);
    // A font property hands out the same object at each read, and the two font properties do not
    // share one. Setting a font keeps the reference itself, not a copy, which the pointer
    // comparison after SetRef shows.
    EXPECT_EQ(Property("LabelFont").GetObject().Get(), font.Get());
    EXPECT_NE(Property("TextFont").GetObject().Get(), font.Get());
    const vb::ObjectRef mine = Property("TextFont").GetObject();
    com::SetRef(auth_, "LabelFont", mine);
    EXPECT_EQ(Property("LabelFont").GetObject().Get(), mine.Get());

    struct Holder {
        const char* id;
        const char* put;
        const char* reads;  // nullptr: type mismatch
    };
    const Holder holders[] = {{"true", "True", "True"}, {"false", "False", "False"}, {"number", "-1", "True"},
                              {"zero", "0", "False"},   {"maybe", "maybe", nullptr}};
    // The rows build on each other from here. "number" turns the False of the row before back to
    // True, "zero" makes it False again, and that is the value "maybe" must leave in place.
    com::Let(auth_, "CardHolderPresent", "True");
    for (const auto& h : holders) {
        SCOPED_TRACE(h.id);
        const std::int32_t error = ErrorOf([&] { com::Let(auth_, "CardHolderPresent", h.put); });
        if (h.reads) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(vb::CStr(Property("CardHolderPresent")), h.reads);
        } else {
            // 13 is Visual Basic's type mismatch. The text is converted before anything is stored,
            // so a failed put leaves the old value.
            EXPECT_EQ(error, 13);
            EXPECT_EQ(vb::CStr(Property("CardHolderPresent")), "False") << "keeps what it held";
        }
    }

    // The put ignores its argument and works the folder out again.
    SetHost("\\POSUser\\EDC", "DataPath", "D:\\Cards");
    com::Let(auth_, "DataDirectory", "X:\\elsewhere");
    EXPECT_EQ(vb::CStr(Property("DataDirectory")), "D:\\Cards\\");
    // A path of blanks counts as none and gives the root of drive C.
    SetHost("\\POSUser\\EDC", "DataPath", "  ");
    com::Let(auth_, "DataDirectory", "X:\\elsewhere");
    EXPECT_EQ(vb::CStr(Property("DataDirectory")), "C:\\");
    // With this flag set the same put answers with the add-in's own folder and a backslash, while
    // the host's DataPath is still blank.
    gflagPOS2009 = true;
    com::Let(auth_, "DataDirectory", "X:\\elsewhere");
    EXPECT_EQ(vb::CStr(Property("DataDirectory")), gstrAppPath + "\\");
}

TEST_F(CardAuthTest, CommunicationPropertiesReachThePopupsControls) {
    Create();
    // These properties have no storage of their own, they pass through to the held popup. Without
    // one both the put and the read raise 91, object variable not set.
    gobjPopup = nullptr;
    EXPECT_EQ(ErrorOf([&] { com::Let(auth_, "MSRCommPort", std::int16_t{3}); }), 91) << "no popup is held";
    EXPECT_EQ(ErrorOf([&] { Property("PrinterSettings"); }), 91);

    Set("ProgramActivate", "1");
    // With True this call makes the popup for the program type and leaves it in gobjPopup, which
    // the lines below depend on.
    ASSERT_TRUE(SetCardAuthProperties(true)) << forms::transcript::Text();
    com::Let(auth_, "MSRCommPort", std::int16_t{3});
    com::Let(auth_, "PrinterSettings", "19200,n,8,1");
    com::Let(auth_, "PrinterHandshaking", 2);
    // The values are read from the popup's controls first and through the object afterwards, so a
    // property that merely remembered its value would not pass.
    EXPECT_EQ(vb::CInt(com::GetPath(gobjPopup, "comMSR.CommPort")), 3);
    EXPECT_EQ(vb::CStr(com::GetPath(gobjPopup, "comPrinter.Settings")), "19200,n,8,1");
    EXPECT_EQ(vb::CInt(Property("MSRCommPort")), 3);
    EXPECT_EQ(vb::CLng(Property("PrinterHandshaking")), 2);
    EXPECT_EQ(vb::CStr(Property("PrinterSettings")), "19200,n,8,1");

    Set("ProgramActivate", "11");
    ASSERT_TRUE(SetCardAuthProperties(true));
    // 438 is the error for a member that an object does not have. It differs from the 91 above:
    // here a popup is held, but it offers no such control.
    EXPECT_EQ(ErrorOf([&] { Property("MSRSettings"); }), 438) << "this popup has no serial controls";
}

TEST_F(CardAuthTest, SetCardAuthPropertiesSetsTheTillsSettings) {
    Create();
    // CardHolderPresent comes out as the opposite of this value: "True" here gives "False" in the
    // table, and "False" further down gives "True".
    gstrMotsValue = "True";
    gintEnableGratuity = 1;
    gLocalSettings.gintDeviceType = 3;
    SetHost("\\POSUser\\EDC", "DataPath", "D:\\Cards");
    // These four are given values that differ from the expected ones, so the table proves that the
    // call overwrites them: both flags become True, the columns go from 32 to 40 and the header is
    // emptied.
    com::Let(auth_, "Popup", false);
    com::Let(auth_, "PopupModal", false);
    com::Let(auth_, "PrinterColumns", std::int16_t{32});
    com::Let(auth_, "PrinterHeader1", "old");
    ASSERT_TRUE(SetCardAuthProperties(false)) << forms::transcript::Text();

    struct Row {
        const char* property;
        std::string value;
    };
    const Row rows[] = {
        {"TextAlignment", "0"},         {"TextAppearance", "1"},     {"BackStyle", "1"},
        {"BackColor", "-2147483633"},   {"LabelBackColor", "-2147483633"},
        {"TextBackColor", "-2147483643"}, {"TextBorderStyle", "1"},  {"Enabled", "True"},
        {"LabelForeColor", "-2147483630"}, {"TextForeColor", "-2147483630"},
        {"CardHolderPresent", "False"}, {"DataDirectory", "D:\\Cards\\"},
        {"TillID", "1"},                {"TimeOut", "30"},           {"PromptForGratuity", "True"},
        {"Synchronous", "True"},        {"Popup", "True"},           {"PopupModal", "True"},
        {"MSRType", "3"},               {"StartSentinel", ";"},      {"EndSentinel", "?"},
        {"StartSentinelTrack1", "%"},   {"EndSentinelTrack1", "?"},  {"StartSentinelTrack3", "%"},
        {"EndSentinelTrack3", "?"},     {"MSRInitString", ""},       {"MSRDeviceName", ""},
        {"PrinterType", "4"},           {"PrinterName", "Receipt1"}, {"PrinterHeader1", ""},
        {"PrinterCutString", ""},       {"PrinterAdvanceLines", "1"}, {"PrinterColumns", "40"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.property);
        EXPECT_EQ(vb::CStr(Property(row.property)), row.value);
    }
    // The name is compared with the running session's cashier rather than a fixed text, so it
    // follows whoever the host has logged on.
    EXPECT_EQ(vb::CStr(Property("CashierName")), vb::CStr(com::GetPath(gobjSession, "Cashier.Name")));
    EXPECT_TRUE(gflagInvokeByVeRovuda == false);

    // A printer that is not an OPOS printer keeps the columns the host set.
    db_->Execute("UPDATE Register SET Printer1Type = 1 WHERE ID = 7");
    gstrMotsValue = "False";
    com::Let(auth_, "PrinterColumns", std::int16_t{32});
    // The host is not started again, yet the changed row takes effect: with False the printer
    // comes from the Register table and not from what the session holds.
    ASSERT_TRUE(SetCardAuthProperties(false));
    EXPECT_EQ(vb::CInt(Property("PrinterType")), 1);
    EXPECT_EQ(vb::CInt(Property("PrinterColumns")), 32);
    EXPECT_EQ(vb::CStr(Property("CardHolderPresent")), "True");
}

TEST_F(CardAuthTest, FailuresInsideSetCardAuthPropertiesAnswerFalse) {
    Set("PrepareLog", "1");
    Create();
    // No entry runs in this test, so it enables and opens the log itself.
    gobjLog->Enabled(true);
    gobjLog->CreateLogFile("", "");
    struct Row {
        const char* id;
        std::string deviceTimeOut, mots;
        std::vector<std::string> missing;
        std::string shown;
    };
    // Each row spoils one thing and keeps the others good, so the failure comes from the step it
    // names. The last row has valid settings and fails only when the popup's class cannot be
    // found.
    const std::vector<Row> rows = {
        {"time-out-no-number", "abc", "True", {},
         "Type mismatch: the setting \"DeviceTimeOut\" holds \"abc\", which is not a number"},
        {"mots-no-boolean", "30", "maybe", {}, "Type mismatch"},
        {"popup-not-built", "30", "True", {"frmSADrovanPopUP"}, "ActiveX component can't create object"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Prompts() would otherwise still contain the boxes of the rows before, and each row
        // expects exactly one.
        forms::transcript::Clear();
        Neighbours(row.missing);
        gLocalSettings.gstrDeviceTimeOut = row.deviceTimeOut;
        gstrMotsValue = row.mots;
        Script({step::Answer(forms::vbOK, row.shown)});
        EXPECT_FALSE(SetCardAuthProperties(true));
        EXPECT_EQ(Prompts(), std::vector<std::string>{row.shown});
    }
    const auto lines = LogLines();
    // One line for each of the three rows, since all of them write to the same log.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error : In SetCardAuthProperties"), 3);
    // The log names the setting that could not be read, and its value.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("the setting \"DeviceTimeOut\" holds \"abc\"") != std::string::npos;
    })) << ::testing::PrintToString(lines);
}

// --- Printers ---------------------------------------------------------------

TEST_F(CardAuthTest, PrinterFromTheRegisterRowOnTheHostsPath) {
    Create();
    // The host value names the register by number, while the updates below address its row by ID
    // 7.
    host::WriteHostValue(std::string(host::QuickSellRoot) + "\\POSUser\\Register", "Number", "1");
    struct Row {
        const char* id;
        const char* addOn;
        const char* update;
        bool answer;
        std::int16_t number;
        const char* name;
        std::int32_t type;
    };
    // The first printer with a name wins, so "ziva-first" takes printer 1 although both are named.
    // Host type 0 becomes OPOSPrinter and 1 becomes DefaultPrinter. With no name at all the method
    // still answers True but leaves the old choice alone; an unknown add-on program is what makes
    // it answer False. The updates pile up in one row, so a column not mentioned keeps what an
    // earlier case wrote.
    const Row rows[] = {
        {"zov-second-opos", "ZOV", "Printer1Name = '', Printer2Name = 'Rcpt2', Printer2Type = 0", true, 2, "Rcpt2",
         OPOSPrinter},
        {"zov-second-windows", "ZOV", "Printer1Name = '', Printer2Name = 'Rcpt2', Printer2Type = 1", true, 2, "Rcpt2",
         DefaultPrinter},
        {"ziva-first", "ZIVA", "Printer1Name = 'Rcpt1', Printer1Type = 1, Printer2Name = 'Rcpt2'", true, 1, "Rcpt1",
         DefaultPrinter},
        {"neither-named-keeps", "ZIVA", "Printer1Name = '', Printer2Name = ''", true, 9, "kept", 3},
        {"unknown-host", "other", "Printer1Name = 'Rcpt1'", false, 9, "kept", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Set("Add On Program", row.addOn);
        db_->Execute(std::string("UPDATE Register SET ") + row.update + " WHERE ID = 7");
        // The values 9, "kept" and 3 are put back before each row, so that "left unchanged" can be
        // told from "set to the same as before".
        gintActivePrinter = 9;
        gstrActivePrinterName = "kept";
        gintActivePrinterType = 3;
        Variant flag(false);
        EXPECT_EQ(vb::CBool(com::Call(auth_, "SetPrinterProperties", Variant::ByRef(flag))), row.answer);
        EXPECT_EQ(gintActivePrinter, row.number);
        EXPECT_EQ(gstrActivePrinterName, row.name);
        EXPECT_EQ(gintActivePrinterType, row.type);
    }
    // This variant answers True although the add-on program is still "other", the value
    // SetPrinterProperties has just refused.
    EXPECT_TRUE(vb::CBool(com::Call(auth_, "SetPrinterPropertiesPOS2009")));
}

TEST_F(CardAuthTest, PrinterFromTheHostSessionOnTheTenderScreensPath) {
    struct Row {
        const char* id;
        const char* update;
        std::int16_t number;
        const char* name;
        std::int32_t type;
    };
    // The last row differs from the register path: with no named printer this path does not keep
    // the old choice but ends on number 2 with an empty name and NoPrinter.
    const Row rows[] = {
        {"first-opos", "Printer1Type = 0", 1, "Receipt1", OPOSPrinter},
        {"second-windows", "Printer1Name = '', Printer1Type = 1, Printer2Name = 'Rcpt2', Printer2Type = 1", 2, "Rcpt2",
         DefaultPrinter},
        {"none-named", "Printer1Name = '', Printer2Name = ''", 2, "", NoPrinter},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        db_->Execute(std::string("UPDATE Register SET ") + row.update + " WHERE ID = 7");
        // On this path the printer comes from the host's session, so the host has to be started
        // again to pick up the changed row, and the object is made again after it.
        StartHost();
        Create();
        // Set to a value that no row expects to be kept, so the type has to come from the call.
        gintActivePrinterType = 3;
        Variant flag(true);
        EXPECT_TRUE(vb::CBool(com::Call(auth_, "SetPrinterProperties", Variant::ByRef(flag))));
        EXPECT_EQ(gintActivePrinter, row.number);
        EXPECT_EQ(gstrActivePrinterName, row.name);
        EXPECT_EQ(gintActivePrinterType, row.type);
    }
}

// --- Sale checks of the entries ----------------------------------------------

TEST_F(CardAuthTest, EntriesStopWithoutTheTenderHook) {
    Create();
    SetHook("012", "");
    // The right class is registered, only in another place. The entries still refuse, so the
    // hook's position counts as well as its name.
    SetHook("030", "EFT.clsShowTender");
    const std::string message = "Please Run Vx Tender's Administrator To Create Hooks";
    // Two answers because each entry shows the message once.
    Script({step::Answer(forms::vbOK, message), step::Answer(forms::vbOK, message)});
    EXPECT_FALSE(Entry("Automatic", 50, 0));
    EXPECT_FALSE(Entry("PreRecorded", 50, 0));
    EXPECT_TRUE(PopupCalls().empty());
    EXPECT_FALSE(gflagAuthorisedInSale);
}

TEST_F(CardAuthTest, OfflineRegisterAnswersWithAnEmptyRecordAndTouchesNoPopup) {
    // Written before Create, since the offline check also decides whether the start-up runs when
    // the object is made.
    SetHost("\\POSUser", "TerminalOffline", "True");
    Create();
    EXPECT_FALSE(gflagInitialised) << "no start-up while offline";
    // Offline the two entries differ: Automatic answers True with a fresh record that has no card
    // number and an amount of 0, PreRecorded answers False.
    ASSERT_TRUE(Entry("Automatic", 50, 0));
    const vb::ObjectRef answered = record_.GetObject();
    ASSERT_TRUE(answered);
    EXPECT_NE(answered.Get(), passed_.Get()) << "a new record";
    EXPECT_EQ(vb::CStr(com::Get(answered, "Pan")), "");
    EXPECT_EQ(vb::CStr(com::Get(answered, "cAmount")), "0");
    EXPECT_FALSE(Entry("PreRecorded", 50, 0));
    EXPECT_TRUE(RecordingNeighbours::Events().empty());
    EXPECT_FALSE(gobjPopup);

    // The start-up runs when an object is made online.
    SetHost("\\POSUser", "TerminalOffline", "1");
    // A new object is needed because the start-up that was skipped offline is tried only at
    // creation.
    Create();
    EXPECT_TRUE(Entry("Automatic", 50, 0));
    EXPECT_EQ(PopupCalls().size(), 1u) << "\"1\" counts as online";
}

TEST_F(CardAuthTest, AccountTenderWithoutCustomerIsRefused) {
    Create();
    // The refusal comes before the popup is called. The tender stays in the sale for the second
    // half, where a selected customer is the only difference.
    Tender("Account", Money(10), Money(0));
    Script({step::Answer(forms::vbOK, "An account tenders require that a customer be selected.")});
    EXPECT_FALSE(Entry("Automatic", 10, 0));
    EXPECT_TRUE(PopupCalls().empty());

    host::CustomerInfo customer;
    customer.id = 2;
    Sale().SetCustomer(customer);
    EXPECT_TRUE(Entry("Automatic", 10, 0));
    EXPECT_EQ(PopupCalls().size(), 1u);
}

TEST_F(CardAuthTest, AmountsThePopupReceives) {
    struct Row {
        const char* id;
        double amount, cash;
        int entries;
        std::int32_t transactionType;
        const char* tender;
        double in, out;
        bool vur;
        double version;
        const char* received;
        std::int16_t worked;
    };
    // With 40, cash 10 and change of 5 on the credit tender, the change moves from the amount to
    // the cash: 40 - 5 = 35 and 10 + 5 = 15. With no cash asked for, the 50 stays whole despite a
    // change of 20. In the version 1.2 row without entries the amount drops to 0 and the cash of 5
    // remains. The last column is the value gintAmountsWorkedOut must have after the call.
    const Row rows[] = {
        {"change-on-credit", 50, 0, 1, 1, "Credit Card", 0, 20, false, 1.3, "50 0", 0},
        {"cash-back-with-change", 40, 10, 1, 1, "Credit Card", 0, 5, false, 1.3, "35 15", 1},
        {"no-entries-type-15", 30, 0, 0, 15, "", 0, 0, false, 1.3, "30 0", 1},
        {"version-1.2-no-entries", 20, 5, 0, 1, "", 0, 0, false, 1.2, "0 5", 1},
        {"cash-tendered", 50, 10, 1, 1, "Cash", 5, 0, false, 1.3, "50 10", 1},
        {"vur-2009-host", 50, 10, 0, 1, "", 0, 0, true, 0, "50 10", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Restart();
        // Checked before it is overwritten, because Restart lets the start-up read the version
        // again. An override placed above Restart would be lost.
        EXPECT_EQ(gdblRMSVersionValue, 1.3) << "the start-up read the host's version";
        gdblRMSVersionValue = row.version;
        gflagPOS2009 = row.vur;
        for (int i = 0; i < row.entries; ++i) AddEntry();
        Sale().SetType(row.transactionType);
        if (*row.tender) Tender(row.tender, Money(row.in), Money(row.out));
        EXPECT_TRUE(Entry("Automatic", row.amount, row.cash));
        // The popup is #2 in each row: Restart begins the count anew and the start-up uses up #1.
        EXPECT_EQ(PopupCalls(), std::vector<std::string>{std::string("Automatic frmSADrovanPopUP#2 ") + row.received});
        EXPECT_EQ(gintAmountsWorkedOut, row.worked);
        EXPECT_EQ(vb::CCur(amount_), Money(row.amount)) << "the caller's amounts are not changed";
        gflagPOS2009 = false;
    }
}

// --- Dispatch ----------------------------------------------------------------

TEST_F(CardAuthTest, AutomaticMakesThePopupCallsItByNameAndUnloadsIt) {
    Create();
    AddEntry();
    // The popup puts a record of its own in place of the one it is given, which must travel back
    // through the by-reference argument.
    RecordingNeighbours::Popup().replaceRecord = true;
    RecordingNeighbours::Popup().authorisationCode = "A1234";
    ASSERT_TRUE(Entry("Automatic", 50, 0)) << forms::transcript::Text();
    // The whole list is compared, so the order counts: popup, exchange and configuration objects
    // are made and the configuration loaded before the popup is called, and it is unloaded only
    // after it has answered.
    EXPECT_EQ(RecordingNeighbours::Events(),
              (std::vector<std::string>{"New frmSADrovanPopUP#2", "New clsSADrovanExch#2", "New clsSADrovanConfig#2",
                                        "Load clsSADrovanConfig#2", "Automatic frmSADrovanPopUP#2 50 0",
                                        "Unload frmSADrovanPopUP#2"}));
    const vb::ObjectRef answered = record_.GetObject();
    EXPECT_NE(answered.Get(), passed_.Get()) << "the popup's replacement reaches the caller";
    EXPECT_EQ(vb::CStr(com::Get(answered, "AuthorisationCode")), "A1234");
    // After the call the global no longer holds the popup. The next entry has to build a new one,
    // seen below as #3.
    EXPECT_FALSE(gobjPopup);
    EXPECT_TRUE(gflagAuthorisedInSale);
    EXPECT_FALSE(gflagPreRecorded);

    // Resets all the popup's prepared behaviour, or the replaced record and the code from the
    // first call would carry over into the second.
    RecordingNeighbours::Popup() = {};
    RecordingNeighbours::Popup().answer = false;
    RecordingNeighbours::Events().clear();
    EXPECT_FALSE(Entry("PreRecorded", 12.5, 2));
    EXPECT_EQ(PopupCalls(), std::vector<std::string>{"PreRecorded frmSADrovanPopUP#3 12.5 2"});
    EXPECT_EQ(RecordingNeighbours::Events().back(), "Unload frmSADrovanPopUP#3");
    // The flag tells which entry ran last, and it is set even though the popup declined.
    EXPECT_TRUE(gflagPreRecorded);
    EXPECT_EQ(record_.GetObject().Get(), passed_.Get()) << "a popup that keeps the record keeps the caller's";
}

TEST_F(CardAuthTest, SpanishPopupStaysLoadedAndHeld) {
    Set("ProgramActivate", "7");
    Create();
    AddEntry();
    EXPECT_TRUE(Entry("Automatic", 50, 0));
    ASSERT_TRUE(gobjPopup);
    // A bare pointer is enough for this comparison as long as gobjPopup keeps the object alive,
    // which is what the test checks.
    const vb::Object* held = gobjPopup.Get();
    EXPECT_TRUE(Entry("Automatic", 20, 0));
    EXPECT_EQ(gobjPopup.Get(), held);
    // One New, two calls and no Unload: the second entry goes to the popup the first one left
    // behind. Its number is 1 because the start-up made none of this kind.
    EXPECT_EQ(RecordingNeighbours::Events(),
              (std::vector<std::string>{"New frmSpainPopup#1", "Automatic frmSpainPopup#1 50 0",
                                        "Automatic frmSpainPopup#1 20 0"}));
}

TEST_F(CardAuthTest, PopupsWithoutTheEntryRaiseToTheCaller) {
    struct Row {
        const char* id;
        const char* mode;
        const char* entry;
    };
    const Row rows[] = {
        {"quorvel-automatic", "14", "Automatic"},
        {"quorvel-prerecorded", "14", "PreRecorded"},
        {"pc-charge-prerecorded", "8", "PreRecorded"},
        {"icverify-prerecorded", "9", "PreRecorded"},
    };
    Create();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The object is not made again, so the program type must be read at each call and not
        // remembered from the start-up.
        Set("ProgramActivate", row.mode);
        // The error leaves the entry as a run-time error. It is not turned into a message box and
        // a False, as failures inside SetCardAuthProperties are.
        EXPECT_EQ(ErrorOf([&] { Entry(row.entry, 50, 0); }), 438);
    }
    Set("ProgramActivate", "8");
    // The same program type failed above for PreRecorded, so what is missing is that one member
    // and not the popup.
    EXPECT_TRUE(Entry("Automatic", 50, 0)) << "the US popups offer Automatic";
}

TEST_F(CardAuthTest, ProgramTypeWithoutPopupIsRefused) {
    Create();
    // One value below and one above the types that other tests use with success. Both give a
    // message and False, not an error, and leave no popup held.
    for (const char* mode : {"0", "15"}) {
        SCOPED_TRACE(mode);
        forms::transcript::Clear();
        Set("ProgramActivate", mode);
        Script({step::Answer(forms::vbOK, "Please select the EFT Program Type from VeRovuda")});
        EXPECT_FALSE(Entry("Automatic", 50, 0));
        EXPECT_EQ(Prompts().size(), 1u);
        EXPECT_FALSE(gobjPopup);
    }
}

TEST_F(CardAuthTest, WithoutHostSessionTheOperatorMayTestOrStop) {
    Create();
    gobjSession = nullptr;
    // Marker values: after No the till must still be 7, while after Yes it becomes 1 and the
    // cashier's name stays.
    com::Let(auth_, "TillID", std::int16_t{7});
    com::Let(auth_, "CashierName", "Kept");
    const std::string question =
        "Please Run Administrator and create Hooks, Session-TillID Unavailable\r\nWould you like to Continue in "
        "Testing mode?";
    Script({step::Answer(forms::vbNo, question)});
    EXPECT_FALSE(SetCardAuthProperties(false));
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
    const auto box = forms::transcript::Boxes()[0];
    EXPECT_EQ(box.prompt, question);
    EXPECT_EQ(box.title, "ERROR");
    // The second button is the default, so pressing Enter answers No and the till does not slip
    // into testing mode by accident.
    EXPECT_EQ(box.style, forms::vbYesNo + forms::vbQuestion + forms::vbDefaultButton2);
    EXPECT_EQ(vb::CInt(Property("TillID")), 7);

    Script({step::Answer(forms::vbYes, question)});
    EXPECT_TRUE(SetCardAuthProperties(false));
    EXPECT_EQ(vb::CInt(Property("TillID")), 1);
    EXPECT_EQ(vb::CStr(Property("CashierName")), "Kept");

    // An entry asks the same question, and No ends it before a popup is called.
    Script({step::Answer(forms::vbNo, question)});
    EXPECT_FALSE(Entry("PreRecorded", 50, 0, false));
    EXPECT_TRUE(PopupCalls().empty());
}

TEST_F(CardAuthTest, DeclinedUkAuthorisationEmptiesTheSalesTenders) {
    struct Row {
        const char* id;
        const char* mode;
        bool ukUsed;
        bool answer;
        std::int32_t left;
    };
    // Three things must meet for the tenders to be emptied: the popup set its UK flag, it
    // declined, and the program type is one such as 2. Each of the other rows changes one of them
    // and keeps its single tender.
    const Row rows[] = {
        {"uk-declined", "2", true, false, 0},
        {"uk-approved", "2", true, true, 1},
        {"declined-without-uk-popup", "2", false, false, 1},
        {"new-zealand-declined", "10", true, false, 1},
    };
    Create();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Set("ProgramActivate", row.mode);
        TenderDetails().ClearCollection();
        // Exactly one tender is put in after clearing, so a remaining count of 0 or 1 says whether
        // the entry emptied the collection.
        TenderDetails().Add(Money(5), Money(5), {}, 1, {}, {}, {}, "Cash");
        // The flag is module-wide and left on by a row whose popup sets it. Without the reset the
        // third row would still see it.
        gflagUKPopupUsed = false;
        RecordingNeighbours::Popup().setUKPopupUsed = row.ukUsed;
        RecordingNeighbours::Popup().answer = row.answer;
        EXPECT_EQ(Entry("Automatic", 50, 0), row.answer);
        EXPECT_EQ(TenderDetails().Count(), row.left);
    }
}

// --- Log ----------------------------------------------------------------------

TEST_F(CardAuthTest, AutomaticLogsTheRecordWithTheCardMasked) {
    Set("PrepareLog", "1");
    Set("ProgramActivate", "2");
    Create();
    RecordingNeighbours::Popup().pan = "5500000000000004";
    RecordingNeighbours::Popup().expiry = "0927";
    RecordingNeighbours::Popup().authorisationCode = "A1";
    Tender("Credit Card", Money(50), Money(0));
    ASSERT_TRUE(Entry("Automatic", 50, 0)) << forms::transcript::Text();
    const std::string version = "---------------------- Vx Tender Version : " + AppVersionText() + " ---------------";
    // The three lines about the tender share this beginning, and their amounts are those of the
    // one tender of 50 added above.
    const std::string amt = "---------------- In Get Tender Type_Amt m_State= 0 Tender Description  = Credit Card";
    // The first three and last two digits of the card number stay and the 11 between them become
    // X, while the expiry is masked as a whole. An empty field still gets its line, so the record
    // always takes 19 lines in this log.
    const std::vector<std::string> want = {
        std::string(88, ' '),
        "!!!!!!!!!!!!!Started logging date at time:<now>!!!!!!!!!!!!!",
        version,
        "---------------------- Inside Automatic function which is called by RMS ---------------",
        "---------------------- Inside Automatic function of RMS 1 ---------------",
        "---------------------- Inside Automatic function of RMS 3 ---------------",
        "---------------------- Inside Automatic function of RMS 4 ---------------",
        kRecordHeader,
        "AuthorisationCode  =  A1",
        "DateTime  =  ",
        "EFTSequence  =  ",
        "Expiry  =  XXXX",
        "FloorLimit  =  ",
        "InvoiceErrorField  =  ",
        "InvoiceErrorLine  =  ",
        "Issue  =  ",
        "Merchant  =  ",
        "Message  =  ",
        "Pan  =  550XXXXXXXXXXX04",
        "Referral  =  ",
        "Result  =  ",
        "Scheme  =  ",
        "Start  =  ",
        "TerminalID  =  ",
        "TerminateLoop  =  ",
        "Purchase Amount  =  0",
        "Cash Amount  =  0",
        "*****----------- Automatic function called by RMS is over ---------*****",
        amt + "  Amount In = 50",
        amt + "  Amount InLocal = 50",
        amt + "  Amount InLocalRounding = 0",
        "!!!!!!!!!!!!!Stopped logging data at time:<now>!!!!!!!!!!!!!",
    };
    EXPECT_EQ(Log(), want);
    // Masking applies to the logged text only. The caller must get the full number and expiry back
    // in the record.
    EXPECT_EQ(vb::CStr(com::Get(record_.GetObject(), "Pan")), "5500000000000004") << "the record keeps its values";
    EXPECT_EQ(vb::CStr(com::Get(record_.GetObject(), "Expiry")), "0927");
}

TEST_F(CardAuthTest, PreRecordedLogsItsOwnLines) {
    // Blanks around the 1 do not keep the log from being switched on.
    Set("PrepareLog", " 1 ");
    Set("ProgramActivate", "11");
    Create();
    ASSERT_TRUE(Entry("PreRecorded", 50, 0));
    const auto lines = Log();
    // Asserted because the range taken next reaches four lines past the beginning.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{std::string(88, ' '),
                                        "!!!!!!!!!!!!!Started logging data at time:<now>!!!!!!!!!!!!!",
                                        "---------------------- Inside PreRecorded function which is called by RMS "
                                        "---------------",
                                        kRecordHeader}));
    EXPECT_EQ(lines[lines.size() - 2], "*****----------- PreRecorded function called by RMS is over ---------*****");
    EXPECT_EQ(lines.back(), "!!!!!!!!!!!!!Stopped logging data at time:<now>!!!!!!!!!!!!!");
    // Four opening lines including the record's heading, 19 for the record and two closing ones,
    // 25 in all.
    EXPECT_EQ(lines.size(), 4u + 19u + 2u);
}

TEST_F(CardAuthTest, LogSwitchAndMasking) {
    struct Row {
        const char* id;
        const char* prepareLog;
        const char* programActivate;
        const char* pan;
        std::int32_t error;      // of the entry
        std::size_t lines;       // log lines written
        const char* panLine;     // nullptr: not looked at
        bool ukLines;
    };
    // No tender is added here, so the UK row has 29 lines: the 32 of the full listing above less
    // the three about the tender. The others write two fewer. A number of six characters shows
    // only its first three, "123XXX", and an empty one stays empty. A switch that is not a number
    // raises 13, while an empty one merely means off.
    const Row rows[] = {
        {"log-off", "0", "11", "5500000000000004", 0, 0, nullptr, false},
        {"log-empty", "", "11", "5500000000000004", 0, 0, nullptr, false},
        {"log-no-number", "x", "11", "5500000000000004", 13, 0, nullptr, false},
        {"empty-pan", "1", "11", "", 0, 27, "Pan  =  ", false},
        {"short-pan", "1", "11", "123456", 0, 27, "Pan  =  123XXX", false},
        {"empty-program-type", "1", "", "4111111111111111", 0, 27, "Pan  =  411XXXXXXXXXXX11", false},
        {"uk-program-type", "1", "3", "4111111111111111", 0, 29, "Pan  =  411XXXXXXXXXXX11", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Set("PrepareLog", row.prepareLog);
        Set("ProgramActivate", row.programActivate);
        Restart();
        // Removed after Restart, so that neither the start-up nor an earlier row adds to the lines
        // counted for this one.
        std::filesystem::remove(files::MapPath(AppPathFile("VxOutput.log")).host);
        RecordingNeighbours::Popup().pan = row.pan;
        std::int32_t error = ErrorOf([&] { Entry("Automatic", 50, 0); });
        EXPECT_EQ(error, row.error);
        const auto lines = Log();
        EXPECT_EQ(lines.size(), row.lines);
        if (row.panLine) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), row.panLine), lines.end());
        }
        const bool uk = std::find(lines.begin(), lines.end(),
                                  "---------------------- Inside Automatic function of RMS 4 ---------------") !=
                        lines.end();
        EXPECT_EQ(uk, row.ukLines);
        if (std::string(row.programActivate).empty()) {
            // An empty program type is not refused like "0" but goes to the UK popup, although the
            // log does not carry the UK line.
            EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Automatic frmUKPopup").size(), 1u);
        }
        if (row.error) {
            // The switch is read before the popup is called, so no card is authorised when it
            // cannot be read.
            EXPECT_TRUE(PopupCalls().empty());
        }
    }
}

} // namespace
} // namespace vx::eft
