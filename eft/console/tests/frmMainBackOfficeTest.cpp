// frmMainBackOfficeTest.cpp - the console's back-office actions on the sample
// store, entered through clsMain.Process: the settlement program's printers,
// handle and call (a recording class under its ProgID), and the New Zealand
// utility run against a recording POS interface object with the receipt on
// the OPOS printer stand-in's spool; and the back office of a store of three
// registers, each selling on its own machine (a till program on a root of its
// own joined to this root's store database, on either engine): the journal,
// the batches and each register's settlement.
#include "eft/console/frmMain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "eft/EftModule.h"
#include "eft/console/tests/ConsoleTest.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "eft/session/clsOPOS.h"
#include "host/HostDatabase.h"
#include "host/HostRegistry.h"
#include "host/testing/StoreTills.h"
#include "host/testing/TestStore.h"
#include "eft/console/ctlList.h"
#include "peers/mpsb/MpsbTerminal.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Operator.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/vb/Date.h"
#include "platform/com/ClassTable.h"
#include "platform/com/MemberTable.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/ado/testing/PgTestServer.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using namespace forms::step;
using com::ArgType;
using testing::RecordingNeighbours;

// These paths name menu items by control array index. Exit is the last step of the console runs
// here, since RunConsole needs the window closed to come back.
constexpr const char* kExit = "frmMain.mnustorechild(7)";
constexpr const char* kSettlement = "frmMain.mnuoptionschild(5)";
constexpr const char* kUtility = "frmMain.mnuCorvane(3)";
// The "Number" value under this key says which register the machine is. Tests write it before the
// start-up and some change it while the console is open.
constexpr const char* kRegisterKey =
    "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\POSUser\\Register";

// What the recording stand-ins saw, in order.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// What the recording POS interface object answers.
struct UtilityScript {
    // Handed out by GetUniqueID. The window must keep it and pass it on, which shows up as
    // "StartUtility 1 4711 0".
    std::int32_t uniqueId = 4711;
    std::string receipt;
    // Makes StartUtility raise an error after it has been recorded, so the failing call still
    // appears in the list.
    bool failStart = false;
};

UtilityScript& Engine() {
    // Shared by each object the class factory makes, so a test can set the answers before the
    // object exists. SetUp puts the defaults back.
    static UtilityScript script;
    return script;
}

// A late-bound object: callers reach it by member name through the table below, so names, argument
// order and by-reference marks there must match what the console calls. It keeps no state of its
// own; answers come from Engine and calls go to Calls.
class RecordingPOSInterface : public com::Dispatchable<RecordingPOSInterface> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<RecordingPOSInterface>("POSInterface")
                .Method("GetUniqueID", {com::ByRef(ArgType::Long, "lUniqueID")},
                        [](RecordingPOSInterface&, auto a) {
                            // The id travels back through the argument, which is declared ByRef;
                            // the return value stays empty.
                            a[0] = vb::Variant(Engine().uniqueId);
                            Calls().push_back("GetUniqueID");
                            return vb::Variant();
                        })
                .Method("StartUtility",
                        {com::ByVal(ArgType::Long), com::ByVal(ArgType::Long), com::ByVal(ArgType::Long)},
                        [](RecordingPOSInterface&, auto a) {
                            Calls().push_back("StartUtility " + vb::CStr(a[0]) + " " + vb::CStr(a[1]) + " " +
                                              vb::CStr(a[2]));
                            if (Engine().failStart) vb::Raise(5, "POSInterface", "engine offline");
                            return vb::Variant();
                        })
                .Get("ReceiptData", {}, [](RecordingPOSInterface&, auto) {
                    // Recorded as well, so a test can see that the receipt is fetched once and
                    // only after the utility has run.
                    Calls().push_back("ReceiptData");
                    return vb::Variant(Engine().receipt);
                })
                .Build();
        return table;
    }
};

class frmMainBackOfficeTest : public testing::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // A failed ASSERT in the base set-up leaves only that function, so it must be checked here
        // before the set-up goes on.
        if (HasFatalFailure()) return;
        Calls().clear();
        Engine() = UtilityScript{};
        // The device name must equal the Printer1Name the tests write into the register row and
        // the name Spool reads.
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "Receipt1"));
    }

    static frmMain& Main() { return ConsoleWindow<frmMain>("frmMain"); }

    // Registers a factory for the program's ProgID that hands out a recording object. A test keeps
    // the result in a local for the whole run, or leaves the call out to play a machine without
    // the program.
    static std::unique_ptr<com::ScopedClass> SettlementProgram() {
        com::ClassInfo info{EftRegistration(kTenderSettlementProgId, "{27b91724-ecf3-408c-9ec9-e4c037349e0c}"),
                            {}, [] { return RecordingNeighbours::NewSettlement("clsTenderSettlement"); }, {}};
        return std::make_unique<com::ScopedClass>(std::move(info), kEftModule);
    }
    // Only the class id is filled in, so the console has to create this object by that id.
    static std::unique_ptr<com::ScopedClass> POSInterface() {
        com::ClassRegistration registration;
        registration.clsid = kPOSInterfaceClsid;
        com::ClassInfo info{registration, {}, [] { return vb::ObjectRef(new RecordingPOSInterface()); }, {}};
        return std::make_unique<com::ScopedClass>(std::move(info));
    }

    // The spool records of "Receipt1" of `kind` ("opos" paper, "device" life),
    // as "op", "op:data" or "op=result".
    static std::vector<std::string> Spool(const std::string& kind) {
        std::vector<std::string> out;
        for (const opos::SpoolRecord& r : opos::ReadSpool("Receipt1")) {
            if (r.kind != kind) continue;
            // A claim answered with 102 becomes "claim=102", a text record "text:" and its data,
            // and a cut without either stays "cut".
            std::string item = r.op + (r.Has("data") ? ":" + r.Text("data") : std::string());
            if (r.Has("result")) item += "=" + std::to_string(r.Number("result"));
            out.push_back(item);
        }
        return out;
    }
    // The settlement program object's events, as "New", "Printer1Name=x",
    // ..., "ProcessBackofficeSettlement".
    static std::vector<std::string> Settlement() {
        // Events of the first settlement object only; other neighbours' events are passed over by
        // the search below.
        const std::string id = "clsTenderSettlement#1";
        std::vector<std::string> out;
        // Taken by value because it is cut down in place. What remains as "Let  Printer1Name=x"
        // once the id is gone becomes "Printer1Name=x", and "New " loses its trailing blank.
        for (std::string event : RecordingNeighbours::Events()) {
            const std::size_t at = event.find(id);
            if (at == std::string::npos) continue;
            event.erase(at, id.size());
            if (event.rfind("Let  ", 0) == 0) event.erase(0, 5);
            while (!event.empty() && event.back() == ' ') event.pop_back();
            out.push_back(event);
        }
        return out;
    }
    static std::string Joined(const std::vector<std::string>& items) {
        // No items give "", which is what the rows that expect no calls compare with.
        std::string out;
        for (const auto& item : items) out += (out.empty() ? "" : "|") + item;
        return out;
    }
};

TEST_F(frmMainBackOfficeTest, SettlementHandsTheRegistersPrintersAndTheWindowToTheProgram) {
    struct Row {
        const char* id;
        const char* number;       // registry "Number"; nullptr: missing
        const char* update;       // applied to the sample register (ID 7, Number 1)
        std::string printers;     // the six writes, "|"-separated
    };
    const std::vector<Row> rows = {
        {"sample register", "1", "", "Printer1Name=Receipt1|Printer1Type=0|Printer1Enabled=True|Printer2Name="
                                     "|Printer2Type=0|Printer2Enabled=False"},
        {"second printer", "1", "Printer2Name = 'Rcpt2', Printer2Type = 1, Printer2Options = 3",
         "Printer1Name=Receipt1|Printer1Type=0|Printer1Enabled=True|Printer2Name=Rcpt2|Printer2Type=1"
         "|Printer2Enabled=True"},
        // A number of blanks is register 1: the Database item's printer
        // refresh before it runs must not stop at the blanks.
        {"blank number", "   ", "", "Printer1Name=Receipt1|Printer1Type=0|Printer1Enabled=True|Printer2Name="
                                    "|Printer2Type=0|Printer2Enabled=False"},
        {"no row for the number", "5", "",
         "Printer1Name=|Printer1Type=0|Printer1Enabled=False|Printer2Name=|Printer2Type=0|Printer2Enabled=False"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row is a complete start-up, so the add-in's state, the transcript and the recorded
        // calls are emptied first.
        ResetAddInState();
        forms::transcript::Clear();
        Calls().clear();
        Set("ProgramActivate", "1");
        // The row before may have left blanks or another number here, and the start-up has to find
        // register 1.
        host::WriteHostValue(kRegisterKey, "Number", "1");
        CreateTables();
        // The register row is brought to a known state first and the row's own change goes on top.
        // Options 2 is what makes Receipt1 come out as enabled.
        db_->Execute("UPDATE Register SET Printer1Name = 'Receipt1', Printer1Type = 0, Printer1Options = 2, "
                     "Printer2Name = '', Printer2Type = 0, Printer2Options = 0 WHERE ID = 7");
        if (*row.update) db_->Execute(std::string("UPDATE Register SET ") + row.update + " WHERE ID = 7");
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        const auto program = SettlementProgram();
        // The window handle exists only while the console runs. The step stores it here before the
        // settlement click, and the expected text is put together after the run.
        std::string handle;
        // The start-up wants the sample register; the number changes after it.
        const auto number = [&] {
            handle = std::to_string(Main().hWnd());
            if (row.number) {
                host::WriteHostValue(kRegisterKey, "Number", row.number);
            } else {
                registry::DeleteValue(registry::HKEY_LOCAL_MACHINE, kRegisterKey, "Number");
            }
        };
        ASSERT_TRUE(RunConsole({Call("number", number), Click(kSettlement), Click(kExit)}))
            << forms::transcript::Text();
        // The string fixes the order too: the object is made, the six printer values and the
        // parent handle are written, and only then is the settlement called.
        EXPECT_EQ(Joined(Settlement()), "New|" + row.printers + "|ParentHandle=" + handle +
                                       "|ProcessBackofficeSettlement");
        EXPECT_TRUE(Prompts().empty()) << ::testing::PrintToString(Prompts());
    }
}

TEST_F(frmMainBackOfficeTest, RefreshSettlementPrintersReadsTheRegisterRowOfTheNumber) {
    struct Row {
        const char* number;    // registry "Number"; nullptr: missing
        const char* options;   // both printers' options
        // The 8 and 200 rows lack the 2 bit and still count as enabled, so testing for that bit
        // alone would not meet this table.
        bool enabled;
    };
    // A blank or missing number is register 1; options 0, 1, 4 and 5 keep a
    // printer from receipts.
    const std::vector<Row> rows = {{"1", "0", false},  {"1", "1", false}, {"1", "4", false},  {"1", "5", false},
                                   {"1", "2", true},   {"1", "3", true},  {"1", "6", true},   {"1", "7", true},
                                   {"1", "8", true},   {"1", "200", true}, {"1", "-1", true}, {"  ", "2", true},
                                   {nullptr, "3", true}, {"", "0", false}};
    Set("ProgramActivate", "1");
    CreateTables();
    db_->Execute("UPDATE Register SET Printer2Name = 'Rcpt2', Printer2Type = 1 WHERE ID = 7");
    RecordingNeighbours neighbours({}, RealConsoleClasses());
    // All rows run in a single console session, one step each. A refresh must therefore replace
    // what the previous row left in the window, for example enabled going from false at options 5
    // to true at options 2.
    std::vector<forms::Step> steps;
    for (const auto& row : rows) {
        // The row is captured by reference, which holds because the table lives until the run is
        // over.
        steps.push_back(Call(std::string("options ") + row.options, [&row, this] {
            SCOPED_TRACE(std::string(row.number ? row.number : "missing") + " " + row.options);
            if (row.number) {
                host::WriteHostValue(kRegisterKey, "Number", row.number);
            } else {
                registry::DeleteValue(registry::HKEY_LOCAL_MACHINE, kRegisterKey, "Number");
            }
            // Both printers get the same options, so the two enabled flags must always agree.
            db_->Execute(std::string("UPDATE Register SET Printer1Options = ") + row.options +
                         ", Printer2Options = " + row.options + " WHERE ID = 7");
            frmMain& w = Main();
            w.RefreshSettlementPrinters();
            EXPECT_EQ(w.Printer1Name, "Receipt1");
            EXPECT_EQ(w.Printer1Type, 0);
            EXPECT_EQ(w.Printer1Enabled, row.enabled);
            EXPECT_EQ(w.Printer2Name, "Rcpt2");
            EXPECT_EQ(w.Printer2Type, 1);
            EXPECT_EQ(w.Printer2Enabled, row.enabled);
        }));
    }
    steps.push_back(Click(kExit));
    ASSERT_TRUE(RunConsole(std::move(steps))) << forms::transcript::Text();
}

TEST_F(frmMainBackOfficeTest, SettlementFailuresEndInTheErrorBox) {
    struct Row {
        const char* id;
        const char* number;
        // Whether the settlement program is registered for the run. The first row has it
        // registered, so its empty call list shows that the run stopped before the object was
        // made.
        bool installed;
        const char* box;
        const char* calls;
    };
    // Error 13 is VB's type mismatch, raised for "abc". The second row has a valid number and
    // fails at the next stage, creating the program.
    const std::vector<Row> rows = {
        {"register number no number", "abc", true, "Error No : 13", ""},
        {"settlement program missing", "1", false, "Error at Line 2", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ResetAddInState();
        forms::transcript::Clear();
        Calls().clear();
        Set("ProgramActivate", "1");
        host::WriteHostValue(kRegisterKey, "Number", "1");
        CreateTables();
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        std::unique_ptr<com::ScopedClass> program;
        if (row.installed) program = SettlementProgram();
        // The bad number is written after the start-up, which needs a valid one. The "open" step
        // checks that the error ended the menu action and not the console.
        ASSERT_TRUE(RunConsole({Call("number", [&] { host::WriteHostValue(kRegisterKey, "Number", row.number); }),
                                Click(kSettlement), Answer(forms::vbOK, row.box),
                                Call("open", [] { EXPECT_TRUE(Main().IsLoaded()); }), Click(kExit)}))
            << forms::transcript::Text();
        EXPECT_EQ(Joined(Settlement()), row.calls);
    }
}

TEST_F(frmMainBackOfficeTest, Vur2009SettlementOnlyCopiesTheStartUpPrinters) {
    Set("ProgramActivate", "1");
    CreateTables();
    RecordingNeighbours neighbours({}, RealConsoleClasses());
    const auto program = SettlementProgram();
    // The flag is set and cleared within one step, so the start-up before it and the exit after it
    // run as in the other tests.
    const auto settle = [] {
        gflagPOS2009 = true;
        gLocalSettings.gstrReceiptPrinterOneName = "Front";
        // The held types are strings and must arrive in the window as the numbers 0 and 1. The
        // printer with a name comes out enabled, the one with a blank name disabled.
        gLocalSettings.gstrReceiptPrinterOneType = "0";
        gLocalSettings.gstrReceiptPrinterTwoName = "";
        gLocalSettings.gstrReceiptPrinterTwoType = "1";
        // The handler is called directly with index 5, the same item as kSettlement, because the
        // flag has to be on during the call.
        Main().mnuoptionschild_Click(5);
        frmMain& w = Main();
        EXPECT_EQ(w.Printer1Name, "Front");
        EXPECT_EQ(w.Printer1Type, 0);
        EXPECT_TRUE(w.Printer1Enabled);
        EXPECT_EQ(w.Printer2Name, "");
        EXPECT_EQ(w.Printer2Type, 1);
        EXPECT_FALSE(w.Printer2Enabled);
        gflagPOS2009 = false;
    };
    ASSERT_TRUE(RunConsole({Call("settle", settle), Click(kExit)})) << forms::transcript::Text();
    // The program is registered here, so an empty list means the console did not ask for it, not
    // that it was missing.
    EXPECT_TRUE(Settlement().empty()) << Joined(Settlement());
}

TEST_F(frmMainBackOfficeTest, SplitUtilityRctPutsALineBreakInFront) {
    // The function is tried on a bare window object; it needs no start-up and no store.
    frmMain window;
    EXPECT_EQ(window.SplitUtilityRct(""), "");
    // Blank text gives nothing at all, so it does not even get the leading break. Other text gets
    // one break in front and is otherwise unchanged: a lone line feed, an empty line and a
    // trailing break stay as they are.
    EXPECT_EQ(window.SplitUtilityRct("   "), "");
    EXPECT_EQ(window.SplitUtilityRct("ONE"), "\r\nONE");
    EXPECT_EQ(window.SplitUtilityRct("ONE\r\nTWO\r\n"), "\r\nONE\r\nTWO\r\n");
    EXPECT_EQ(window.SplitUtilityRct("A\nB\r\n\r\nC"), "\r\nA\nB\r\n\r\nC");
}

TEST_F(frmMainBackOfficeTest, UtilityRunPrintsTheEnginesReceiptOnce) {
    struct Row {
        const char* id;
        std::string receipt;
        const char* pcr;           // VxEFT_Configuration.PCR
        const char* printerType;   // Register.Printer1Type (0 OPOS)
        bool claimFails;
        std::string paper;         // "|"-separated "op:data" of the paper records
        std::string body;          // else: one text ending in this, then the cut
        std::string device;        // the device records, "op=result"
        const char* box;           // the box the run shows, or nullptr
    };
    // The device's life around a printed receipt.
    const std::string kPrinted = "open=0|claim=0|enable=0|disable=0|release=0|close=0";
    // In the failing row the claim is answered 102, enable and disable then 103 and release 106,
    // yet the close still runs. The two rows that print nothing leave the device unopened, so
    // their device list is empty.
    const std::vector<Row> rows = {
        {"receipt with the store header", "DEBIT OK\r\nTOTAL 5.00", "-1", "0", false, "",
         "\r\nDEBIT OK\r\nTOTAL 5.00\r\n\r\n\r\n\r\n\r\n", kPrinted, nullptr},
        {"customer receipt off prints blank lines", "DEBIT OK", "0", "0", false,
         "text:\x1b|cA\r\n\r\n\r\n\r\n\r\n|cut", "", kPrinted, nullptr},
        {"empty receipt prints nothing", "   ", "-1", "0", false, "", "", "", nullptr},
        {"not an OPOS printer", "DEBIT OK", "-1", "1", false, "", "", "", nullptr},
        {"claim fails", "DEBIT OK", "-1", "0", true, "", "",
         "open=0|claim=102|enable=103|disable=103|release=106|close=0", "Error Initialising Printer"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ResetAddInState();
        forms::transcript::Clear();
        Calls().clear();
        // The spool is a file that would carry records over from the row before. Removing it when
        // it does not exist yet is no error.
        std::filesystem::remove(opos::SpoolPath("Receipt1"));
        Engine().receipt = row.receipt;
        opos::PrinterAnswers answers;
        answers.claimAnswer = row.claimFails ? opos::OPOS_E_CLAIMED : opos::OPOS_SUCCESS;
        opos::SetPrinterAnswers("Receipt1", answers);
        Set("ProgramActivate", "10");
        CreateTables();
        db_->Execute(std::string("UPDATE VxEFT_Configuration SET PCR = ") + row.pcr);
        db_->Execute(std::string("UPDATE Register SET Printer1Name = 'Receipt1', Printer1Type = ") + row.printerType +
                     " WHERE ID = 7");
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        const auto engine = POSInterface();
        std::vector<forms::Step> steps = {Click(kUtility)};
        if (row.box) steps.push_back(Answer(forms::vbOK, row.box));
        // The printer control belongs to the window, so it is examined before Exit. It must exist
        // in each row, including those where nothing is printed.
        steps.push_back(Call("closed", [] {
            frmMain& w = Main();
            EXPECT_EQ(w.UtilityUniqueID, 4711);
            ASSERT_TRUE(w.OPOSPOSPrinter1);
            // Closed again: a release of a closed control answers 101.
            EXPECT_EQ(vb::CLng(com::Call(w.OPOSPOSPrinter1, "ReleaseDevice")), opos::OPOS_E_CLOSED);
        }));
        steps.push_back(Click(kExit));
        ASSERT_TRUE(RunConsole(std::move(steps))) << forms::transcript::Text();
        // The same three calls are expected in each row: the receipt is read once, whether or not
        // it ends up on paper.
        EXPECT_EQ(Joined(Calls()), "GetUniqueID|StartUtility 1 4711 0|ReceiptData");
        const std::vector<std::string> paper = Spool("opos");
        if (!row.body.empty()) {
            // Centred, the store's header first, the receipt last.
            ASSERT_EQ(paper.size(), 2u) << Joined(paper);
            EXPECT_EQ(paper[0].rfind("text:\x1b|cA\r\n", 0), 0u) << paper[0];
            EXPECT_NE(paper[0].find(row.body), std::string::npos) << paper[0];
            // Guards the subtraction below: with a text shorter than the body the unsigned
            // difference would wrap round and substr would throw.
            ASSERT_GE(paper[0].size(), row.body.size());
            EXPECT_EQ(paper[0].substr(paper[0].size() - row.body.size()), row.body) << paper[0];
            EXPECT_EQ(paper[1], "cut");
        } else {
            EXPECT_EQ(Joined(paper), row.paper);
        }
        EXPECT_EQ(Joined(Spool("device")), row.device);
        // The current printer is checked for OPOS rows only; the row with type 1 makes no claim
        // about it.
        if (std::string(row.printerType) == "0") {
            EXPECT_EQ(gstrCurrentPrinterName, "Receipt1");
        }
        if (!row.box) {
            EXPECT_TRUE(Prompts().empty()) << ::testing::PrintToString(Prompts());
        }
    }
    // These answers are kept under the printer's name outside the fixture, so the defaults are put
    // back for later tests.
    opos::SetPrinterAnswers("Receipt1", opos::PrinterAnswers{});
}

TEST_F(frmMainBackOfficeTest, UtilityRunFailuresStopBeforeThePrinter) {
    struct Row {
        const char* id;
        bool installed;
        const char* box;
        const char* calls;
    };
    // Without the server the run stops at creating the object and nothing is recorded. With it,
    // the id is fetched and StartUtility raises, so ReceiptData must not appear.
    const std::vector<Row> rows = {
        {"no POS interface server", false, "Error at Line 1", ""},
        {"the engine fails", true, "Error at Line 2", "GetUniqueID|StartUtility 1 4711 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ResetAddInState();
        forms::transcript::Clear();
        Calls().clear();
        // Set in both rows; it has no effect in the first, where no object is made.
        Engine().failStart = true;
        Engine().receipt = "DEBIT OK";
        Set("ProgramActivate", "10");
        CreateTables();
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        std::unique_ptr<com::ScopedClass> engine;
        if (row.installed) engine = POSInterface();
        // The window's printer control is still empty after the failure, whereas a completed run
        // leaves one behind.
        ASSERT_TRUE(RunConsole({Click(kUtility), Answer(forms::vbOK, row.box),
                                Call("untouched", [] { EXPECT_FALSE(Main().OPOSPOSPrinter1); }), Click(kExit)}))
            << forms::transcript::Text();
        EXPECT_EQ(Joined(Calls()), row.calls);
    }
}


// --- The back office of a store of several registers ---------------------------

namespace fs = std::filesystem;
using Table = std::vector<std::vector<std::string>>;

// The store of this root with registers 1, 2 and 3, each on a machine of its
// own: a root made by the till program's set-up for register N of this store,
// selling two cash sales and two MPSB card sales (one terminal answers them
// all) at the same time as the others, on 2026-12-15. The store is this
// root's host.db, or a database on a PostgreSQL server that this root and
// every till reach by their Data Source alone.
class StoreBackOfficeTest : public frmMainBackOfficeTest,
                            public ::testing::WithParamInterface<host::testing::StoreEngine> {
protected:
    // The answers, the scripts and the expected counts follow from this number. The journal test
    // also picks register 3 by name, so a change here has to be carried over there.
    static constexpr int kRegisters = 3;

    void SetUp() override {
        // The order differs by engine. A server store must exist before the base set-up so that
        // StoreServer can give its address, while the file store needs root(), which is there only
        // after the base set-up.
        if (GetParam() == host::testing::StoreEngine::Pg) {
            store_ = std::make_unique<host::testing::TestStore>(host::testing::StoreEngine::Pg, fs::path());
        }
        frmMainBackOfficeTest::SetUp();
        if (HasFatalFailure()) return;
        if (!store_) store_ = std::make_unique<host::testing::TestStore>(host::testing::StoreEngine::Sqlite, root());
        tills_ = files::testing::MakeTempFolder("vx-tills-");
    }
    void TearDown() override {
        std::error_code ec;
        // The folder name is still empty if the set-up stopped early. The error code form keeps a
        // file that cannot be removed from throwing during the tear-down.
        if (!tills_.empty()) fs::remove_all(tills_, ec);
        frmMainBackOfficeTest::TearDown();
        // The store goes last, since StoreServer may still be asked for its address while the base
        // is torn down.
        store_.reset();
    }
    std::optional<ado::PgAddress> StoreServer() const override {
        // Before the store has been made, as during the base set-up on the file engine, there is
        // no address to give.
        return store_ ? store_->Address() : std::nullopt;
    }

    fs::path Till(int n) const { return tills_ / ("till" + std::to_string(n)); }

    // Sets up the three registers and plays their sales at once; the sale
    // numbers each register posted.
    std::map<int, std::vector<std::string>> SellOnEveryRegister() {
        std::vector<peers::mpsb::Reply> replies;
        // 3 * 2 * 2 gives 12 answers, with invoices 000001 to 000012 and approvals AP1 to AP12.
        // The scripts below play six card sales in all.
        for (int n = 1; n <= kRegisters * 2 * 2; ++n) {
            // Six digits and the terminator need seven characters, so eight are enough for these
            // numbers.
            char invoice[8];
            std::snprintf(invoice, sizeof invoice, "%06d", n);
            replies.push_back(peers::mpsb::Reply::Answer(
                peers::mpsb::ApprovalAnswer("5413339000001513", invoice, "AP" + std::to_string(n))));
        }
        terminal_.SetScript(replies);
        // The store's settings with the add-in's tender screen on, as the
        // set-up of a store's first till leaves them.
        db_->Execute("UPDATE VxEFT_Settings SET UseVeRovuda = -1");
        const std::string cash =
            "sale\n item 1001 1\n cell frmTender.grdTenderType 1 2\n type frmTender.grdTenderType 20\n key Enter\n"
            " click frmTender.cmdOK\n click frmPostTender.cmdClose\nend\n";
        // Unlike the cash sale, this one has to wait twice: until the pop-up's button reads
        // Finish, and until the post-tender window is there. Clicking earlier would race the
        // terminal's answer.
        const std::string card =
            "sale\n item 1001 1\n cell frmTender.grdTenderType 2 2\n type frmTender.grdTenderType 20\n key Enter\n"
            " click frmTender.cmdOK\n wait 30000 for text frmMPSBPopUp.cmdCancel &Finish\n"
            " click frmMPSBPopUp.cmdCancel\n wait 30000 for form frmPostTender\n click frmPostTender.cmdClose\nend\n";
        const fs::path sales = tills_ / "sales.txt";
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete on disk before a till reads it. One file serves every till: cash, card, cash,
        // card.
        std::ofstream(sales, std::ios::binary) << cash + card + cash + card;
        std::vector<host::testing::TillScript> tills;
        for (int n = 1; n <= kRegisters; ++n) {
            host::testing::SeedMpsbTill(Till(n), n, store_->Argument(), terminal_.Port());
            // The fixed clock puts each sale on 15 December 2026, the day the journal test
            // searches for.
            tills.push_back({Till(n), sales, {"--clock", "2026-12-15 09:30:00"}});
        }
        const auto numbers = host::testing::SellAtOnce(tills, 4);
        // On the server every root reaches the store by its Data Source
        // alone: none holds a store file.
        for (int n = 0; store_->OnServer() && n <= kRegisters; ++n) {
            EXPECT_FALSE(fs::exists((n == 0 ? root() : Till(n)) / "host.db")) << n;
        }
        std::map<int, std::vector<std::string>> posted;
        for (int n = 1; n <= kRegisters; ++n) {
            // The lists come back in the order of the tills, so register n is at n - 1. A register
            // that posted nothing is left out of the map, which is why callers check its size
            // first.
            if (!numbers[static_cast<std::size_t>(n - 1)].empty()) posted[n] = numbers[static_cast<std::size_t>(n - 1)];
        }
        return posted;
    }
    // The open batch of register `n`.
    std::string BatchOf(int n) {
        const Table batch = Rows("SELECT B.BatchNumber FROM Batch B JOIN Register R ON R.ID = B.RegisterID "
                                 "WHERE R.Number = ? AND B.Status = 0",
                                 {vb::Variant(n)});
        // Exactly one open batch is expected. Otherwise the result is a text such as "<0 open
        // batches>", which makes a comparison fail with the reason in it.
        return batch.size() == 1 ? batch[0][0] : "<" + std::to_string(batch.size()) + " open batches>";
    }
    // The rows of a list window's grid by the headings `columns` (the first
    // is the row's key).
    static std::map<std::string, std::vector<std::string>> Listed(forms::Grid& grid,
                                                                  const std::vector<std::string>& columns) {
        std::vector<int> at;
        for (const auto& name : columns) {
            // A heading that is not found stays at -1. It is reported once here and then read as
            // blank values, so the grid is not asked for a column it lacks.
            int found = -1;
            for (int c = 0; c < grid.Cols(); ++c) {
                if (grid.TextMatrix(0, c) == name) found = c;
            }
            EXPECT_GE(found, 0) << "no column " << name;
            at.push_back(found);
        }
        std::map<std::string, std::vector<std::string>> rows;
        // Row 0 holds the headings, so the data starts at 1. In the inner loop the columns also
        // start at 1, because the first one is the key.
        for (int r = 1; r < grid.Rows(); ++r) {
            std::vector<std::string> values;
            for (std::size_t i = 1; i < at.size(); ++i) values.push_back(at[i] < 0 ? "" : grid.TextMatrix(r, at[i]));
            const std::string key = at[0] < 0 ? "" : grid.TextMatrix(r, at[0]);
            // emplace refuses a key it already has, so a row listed twice is reported instead of
            // silently replacing the first.
            EXPECT_TRUE(rows.emplace(key, values).second) << "listed twice: " << key;
        }
        return rows;
    }

    // One terminal serves all the tills; they reach it by its port.
    peers::mpsb::MpsbTerminal terminal_;
    fs::path tills_;
    std::unique_ptr<host::testing::TestStore> store_;
};

INSTANTIATE_TEST_SUITE_P(Engines, StoreBackOfficeTest, host::testing::kStoreEngines, host::testing::StoreEngineName);

// Every register's sales in the journal, each with its own register and
// batch; the batch list holds every register's open batch; each batch's
// totals are its own sales'.
TEST_P(StoreBackOfficeTest, TheJournalAndTheBatchesShowEveryRegistersSales) {
    const auto posted = SellOnEveryRegister();
    ASSERT_EQ(posted.size(), static_cast<std::size_t>(kRegisters));
    std::map<std::string, std::vector<std::string>> expected;  // sale: register, batch
    std::string newest = "0";
    for (const auto& [n, numbers] : posted) {
        for (const auto& number : numbers) {
            expected[number] = {std::to_string(n), BatchOf(n)};
            // Compared as numbers, since as text "9" would come after "10".
            if (std::stoi(number) > std::stoi(newest)) newest = number;
        }
    }
    // 3 registers with 4 sales each make 12 keys. If two registers had posted under the same
    // number, the map would be smaller.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kRegisters * 4));
    const std::string shownSale = posted.at(3).back();  // register 3's last card sale

    // Each batch's totals: its own four sales of 20.00, two paid in cash and
    // two by card, in the batch and per tender.
    for (int n = 1; n <= kRegisters; ++n) {
        SCOPED_TRACE("register " + std::to_string(n));
        const std::string batch = BatchOf(n);
        // Four sales of 20 give 80; the rows are compared as text.
        EXPECT_EQ(Rows("SELECT COUNT(*), SUM(Total) FROM [Transaction] WHERE BatchNumber = ?", {vb::Variant(std::stoi(batch))}),
                  (Table{{"4", "80"}}));
        EXPECT_EQ(Rows("SELECT TotalTendered, TotalChange FROM Batch WHERE BatchNumber = ?", {vb::Variant(std::stoi(batch))}),
                  (Table{{"80", "0"}}));
        // The kept totals per tender are held against sums worked out from the entries themselves.
        // Tenders with a zero count are left out because the grouped query has no row for them.
        EXPECT_EQ(Rows("SELECT TenderID, [Count], Shift FROM TenderTotals WHERE BatchNumber = ? AND [Count] <> 0 "
                       "ORDER BY TenderID",
                       {vb::Variant(std::stoi(batch))}),
                  Rows("SELECT TenderID, COUNT(*), SUM(Amount) FROM TenderEntry WHERE BatchNumber = ? GROUP BY TenderID "
                       "ORDER BY TenderID",
                       {vb::Variant(std::stoi(batch))}));
        // Tender 1 is the cash one: two sales of 20 make 40.
        EXPECT_EQ(Rows("SELECT COUNT(*), SUM(Amount) FROM TenderEntry WHERE BatchNumber = ? AND TenderID = 1",
                       {vb::Variant(std::stoi(batch))}),
                  (Table{{"2", "40"}}));
        // Setting up a till must leave its register with one configuration row, not none and not
        // two.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM VxEFT_Configuration C JOIN Register R ON R.ID = C.RegisterID "
                       "WHERE R.Number = ?",
                       {vb::Variant(n)}),
                  (Table{{"1"}}));
    }

    // This machine is register 1, yet the journal and the batch list are expected to show the
    // other registers as well.
    host::WriteHostValue(kRegisterKey, "Number", "1");
    // The journal renders its receipts with the add-in's own renderer.
    std::vector<std::string> real = RealConsoleClasses();
    real.push_back("clsReceipt");
    RecordingNeighbours neighbours({}, real);
    // The journal's windows live a floor above the console: reached by name,
    // as the operator reaches them.
    const auto shown = [](int index) {
        // A cast to a reference throws if the name belongs to another kind of control, so a wrong
        // path cannot pass unnoticed. The checks below read label 5 as the sale number, 1 as the
        // register and 2 as the batch.
        return dynamic_cast<forms::Label&>(forms::act::Resolve("frmJournalViewer.lblJournal(" + std::to_string(index) + ")"))
            .Caption();
    };
    const auto grid = [](const std::string& path) -> forms::Grid& {
        return dynamic_cast<ctlList&>(forms::act::Resolve(path)).grdList();
    };
    // Filled by steps while the list windows are open and compared after the run, when those
    // windows are gone.
    std::map<std::string, std::vector<std::string>> listed, batches;
    ASSERT_TRUE(RunConsole({
        Click("frmMain.mnuJournalChild(1)"),
        Call("newest", [&] {
            // The store's newest sale, whichever register made it.
            EXPECT_EQ(shown(5), newest);
            EXPECT_EQ(shown(1), expected[newest][0]);
            EXPECT_EQ(shown(2), expected[newest][1]);
        }),
        Click("frmJournalViewer.cmdLookup"),
        Call("the sales day", [] {
            dynamic_cast<forms::DTPicker&>(forms::act::Resolve("frmDateRange.dtpStartDate"))
                .Value(vb::DateSerial(2026, 12, 15).Serial());
            // A date serial counts days, so 0.99 moves the end to about 23:45 of the same day.
            // With both ends at midnight the sales made at 09:30 would fall outside the range.
            dynamic_cast<forms::DTPicker&>(forms::act::Resolve("frmDateRange.dtpEndDate"))
                .Value(vb::DateSerial(2026, 12, 15).Serial() + 0.99);
        }),
        Click("frmDateRange.cmdOK"),
        Call("listed", [&] {
            forms::Grid& receipts = grid("frmSelectReceipt.grdReceipt");
            // The two value columns are in the order of the expected map: register, then batch.
            listed = Listed(receipts, {"TransactionNumber", "Register", "Batch"});
            for (int r = 1; r < receipts.Rows(); ++r) {
                // Makes the wanted sale the current row, which OK then takes. If it were not
                // listed, the next step would show another sale number and fail.
                if (receipts.TextMatrix(r, 0) == shownSale) receipts.Row(r);
            }
        }),
        Click("frmSelectReceipt.cmdOK"),
        Call("chosen", [&] {
            EXPECT_EQ(shown(5), shownSale);
            EXPECT_EQ(shown(1), "3");
            EXPECT_EQ(shown(2), expected[shownSale][1]);
        }),
        Click("frmJournalViewer.cmdBatch"),
        Call("batches", [&] { batches = Listed(grid("frmSelectBatch.grdBatches"), {"ID", "Reg. #"}); }),
        Click("frmSelectBatch.cmdCancel"),
        Click("frmJournalViewer.cmdCancel"),
        Click(kExit),
    })) << forms::transcript::Text();
    // The receipts must match exactly: no sale missing, none extra, each with its own register and
    // batch. The batch list is checked more loosely below, so batches beyond the three open ones
    // may appear in it.
    EXPECT_EQ(listed, expected);
    for (int n = 1; n <= kRegisters; ++n) {
        const auto batch = batches.find(BatchOf(n));
        ASSERT_NE(batch, batches.end()) << "register " << n << "'s batch is not listed";
        EXPECT_EQ(batch->second, std::vector<std::string>{std::to_string(n)});
    }
    EXPECT_TRUE(Prompts().empty()) << ::testing::PrintToString(Prompts());
}

// The back office's start on a store it cannot reach (its login refused,
// or the store's server stopped): "Failed to Connect to DataBase", then the
// connection screen; once the store takes it again, OK there connects and
// the console opens.
TEST_P(StoreBackOfficeTest, AStoreItCannotReachShowsFailedToConnectThenItsConnectionScreen) {
    struct Row {
        const char* id;
        bool stopServer;
    };
    std::vector<Row> rows = {{"a wrong password", false}};
    // Only a server can be stopped, so the file engine plays the password row alone.
    if (store_->OnServer()) rows.push_back({"a stopped server", true});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ResetAddInState();
        forms::transcript::Clear();
        Set("ProgramActivate", "1");
        host::WriteHostValue(kRegisterKey, "Number", "1");
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        if (row.stopServer) {
            // The store is made unreachable after the add-in's state has been reset and before the
            // console starts, so the very first connection fails. The stored password is the right
            // one in this row, as the row before left it.
            store_->Server().Kill();
        } else {
            Set("Password", vb::MakeObject<clsEncrypt>()->Code("wrong"));
        }
        // The login steps are written out because they must come after the connection screen;
        // RunConsole is given false here, unlike in the runs that list no login steps.
        ASSERT_TRUE(RunConsole({Answer(forms::vbOK, "Failed to Connect to DataBase"),
                                Call("the store back",
                                     [&] {
                                         // The server comes back after the failure box has been
                                         // answered and before OK is clicked, so that OK's
                                         // connection succeeds.
                                         if (row.stopServer) store_->Server().Restart();
                                     }),
                                Type("frmConnection.txtPassword", host::StorePassword("")),
                                Click("frmConnection.cmdOK"), Type("frmLogin.txtUserID", "manager"),
                                Type("frmLogin.txtPassword", "secret"), Click("frmLogin.cmdOK"), Click(kExit)},
                               false))
            << forms::transcript::Text();
        // Stops the test before front() is called on an empty list.
        ASSERT_FALSE(Prompts().empty());
        EXPECT_EQ(Prompts().front(), "Failed to Connect to DataBase");
        // The password typed in the connection window must have been stored in coded form and
        // decode to the right one.
        EXPECT_EQ(gobjEncrypt->DeCode(Stored("Password")), host::StorePassword(""));
    }
}

// The back office of each register's machine settles with that register's
// printers, whichever register the store's rows name first.
TEST_P(StoreBackOfficeTest, EachRegistersSettlementHasItsOwnPrinters) {
    // The tills set up in this call belong to the registers updated below, so it has to come
    // first.
    const auto posted = SellOnEveryRegister();
    ASSERT_EQ(posted.size(), static_cast<std::size_t>(kRegisters));
    for (int n = 1; n <= kRegisters; ++n) {
        // All three registers get different names before the first run, Rcpt1 to Rcpt3, so reading
        // the wrong row shows up as a wrong name.
        db_->Execute("UPDATE Register SET Printer1Name = 'Rcpt" + std::to_string(n) +
                     "', Printer1Type = 0, Printer1Options = 2, Printer2Name = '', Printer2Options = 0 WHERE Number = " +
                     std::to_string(n));
    }
    for (int n = 1; n <= kRegisters; ++n) {
        SCOPED_TRACE("register " + std::to_string(n));
        ResetAddInState();
        forms::transcript::Clear();
        Set("ProgramActivate", "1");
        // Written before the start-up, so the whole session runs as register n on the one shared
        // store.
        host::WriteHostValue(kRegisterKey, "Number", std::to_string(n));
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        const auto program = SettlementProgram();
        std::string handle;
        ASSERT_TRUE(RunConsole({Call("handle", [&] { handle = std::to_string(Main().hWnd()); }), Click(kSettlement),
                                Click(kExit)}))
            << forms::transcript::Text();
        EXPECT_EQ(Joined(Settlement()), "New|Printer1Name=Rcpt" + std::to_string(n) +
                                           "|Printer1Type=0|Printer1Enabled=True|Printer2Name=|Printer2Type=0"
                                           "|Printer2Enabled=False|ParentHandle=" + handle +
                                           "|ProcessBackofficeSettlement");
        EXPECT_TRUE(Prompts().empty()) << ::testing::PrintToString(Prompts());
    }
}

} // namespace
} // namespace vx::eft
