// frmMainBackOfficeTest.cpp - the console's back-office actions on the sample
// store, entered through clsMain.Process: the settlement program's printers,
// handle and call (a recording class under its ProgID), and the New Zealand
// utility run against a recording POS interface object with the receipt on
// the OPOS printer stand-in's spool.
#include "eft/console/frmMain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "eft/EftModule.h"
#include "eft/console/tests/ConsoleTest.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "eft/session/clsOPOS.h"
#include "host/HostRegistry.h"
#include "platform/com/ClassTable.h"
#include "platform/com/MemberTable.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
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

constexpr const char* kExit = "frmMain.mnustorechild(7)";
constexpr const char* kSettlement = "frmMain.mnuoptionschild(5)";
constexpr const char* kUtility = "frmMain.mnuCorvane(3)";
constexpr const char* kRegisterKey =
    "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\POSUser\\Register";

// What the recording stand-ins saw, in order.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// What the recording POS interface object answers.
struct UtilityScript {
    std::int32_t uniqueId = 4711;
    std::string receipt;
    bool failStart = false;
};

UtilityScript& Engine() {
    static UtilityScript script;
    return script;
}

class RecordingPOSInterface : public com::Dispatchable<RecordingPOSInterface> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<RecordingPOSInterface>("POSInterface")
                .Method("GetUniqueID", {com::ByRef(ArgType::Long, "lUniqueID")},
                        [](RecordingPOSInterface&, auto a) {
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
        if (HasFatalFailure()) return;
        Calls().clear();
        Engine() = UtilityScript{};
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "Receipt1"));
    }

    static frmMain& Main() { return ConsoleWindow<frmMain>("frmMain"); }

    static std::unique_ptr<com::ScopedClass> SettlementProgram() {
        com::ClassInfo info{EftRegistration(kTenderSettlementProgId, "{27b91724-ecf3-408c-9ec9-e4c037349e0c}"),
                            {}, [] { return RecordingNeighbours::NewSettlement("clsTenderSettlement"); }, {}};
        return std::make_unique<com::ScopedClass>(std::move(info), kEftModule);
    }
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
            std::string item = r.op + (r.Has("data") ? ":" + r.Text("data") : std::string());
            if (r.Has("result")) item += "=" + std::to_string(r.Number("result"));
            out.push_back(item);
        }
        return out;
    }
    // The settlement program object's events, as "New", "Printer1Name=x",
    // ..., "ProcessBackofficeSettlement".
    static std::vector<std::string> Settlement() {
        const std::string id = "clsTenderSettlement#1";
        std::vector<std::string> out;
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
        ResetAddInState();
        forms::transcript::Clear();
        Calls().clear();
        Set("ProgramActivate", "1");
        host::WriteHostValue(kRegisterKey, "Number", "1");
        CreateTables();
        db_->Execute("UPDATE Register SET Printer1Name = 'Receipt1', Printer1Type = 0, Printer1Options = 2, "
                     "Printer2Name = '', Printer2Type = 0, Printer2Options = 0 WHERE ID = 7");
        if (*row.update) db_->Execute(std::string("UPDATE Register SET ") + row.update + " WHERE ID = 7");
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        const auto program = SettlementProgram();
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
        EXPECT_EQ(Joined(Settlement()), "New|" + row.printers + "|ParentHandle=" + handle +
                                       "|ProcessBackofficeSettlement");
        EXPECT_TRUE(Prompts().empty()) << ::testing::PrintToString(Prompts());
    }
}

TEST_F(frmMainBackOfficeTest, RefreshSettlementPrintersReadsTheRegisterRowOfTheNumber) {
    struct Row {
        const char* number;    // registry "Number"; nullptr: missing
        const char* options;   // both printers' options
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
    std::vector<forms::Step> steps;
    for (const auto& row : rows) {
        steps.push_back(Call(std::string("options ") + row.options, [&row, this] {
            SCOPED_TRACE(std::string(row.number ? row.number : "missing") + " " + row.options);
            if (row.number) {
                host::WriteHostValue(kRegisterKey, "Number", row.number);
            } else {
                registry::DeleteValue(registry::HKEY_LOCAL_MACHINE, kRegisterKey, "Number");
            }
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
        bool installed;
        const char* box;
        const char* calls;
    };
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
    const auto settle = [] {
        gflagPOS2009 = true;
        gLocalSettings.gstrReceiptPrinterOneName = "Front";
        gLocalSettings.gstrReceiptPrinterOneType = "0";
        gLocalSettings.gstrReceiptPrinterTwoName = "";
        gLocalSettings.gstrReceiptPrinterTwoType = "1";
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
    EXPECT_TRUE(Settlement().empty()) << Joined(Settlement());
}

TEST_F(frmMainBackOfficeTest, SplitUtilityRctPutsALineBreakInFront) {
    frmMain window;
    EXPECT_EQ(window.SplitUtilityRct(""), "");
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
        steps.push_back(Call("closed", [] {
            frmMain& w = Main();
            EXPECT_EQ(w.UtilityUniqueID, 4711);
            ASSERT_TRUE(w.OPOSPOSPrinter1);
            // Closed again: a release of a closed control answers 101.
            EXPECT_EQ(vb::CLng(com::Call(w.OPOSPOSPrinter1, "ReleaseDevice")), opos::OPOS_E_CLOSED);
        }));
        steps.push_back(Click(kExit));
        ASSERT_TRUE(RunConsole(std::move(steps))) << forms::transcript::Text();
        EXPECT_EQ(Joined(Calls()), "GetUniqueID|StartUtility 1 4711 0|ReceiptData");
        const std::vector<std::string> paper = Spool("opos");
        if (!row.body.empty()) {
            // Centred, the store's header first, the receipt last.
            ASSERT_EQ(paper.size(), 2u) << Joined(paper);
            EXPECT_EQ(paper[0].rfind("text:\x1b|cA\r\n", 0), 0u) << paper[0];
            EXPECT_NE(paper[0].find(row.body), std::string::npos) << paper[0];
            ASSERT_GE(paper[0].size(), row.body.size());
            EXPECT_EQ(paper[0].substr(paper[0].size() - row.body.size()), row.body) << paper[0];
            EXPECT_EQ(paper[1], "cut");
        } else {
            EXPECT_EQ(Joined(paper), row.paper);
        }
        EXPECT_EQ(Joined(Spool("device")), row.device);
        if (std::string(row.printerType) == "0") {
            EXPECT_EQ(gstrCurrentPrinterName, "Receipt1");
        }
        if (!row.box) {
            EXPECT_TRUE(Prompts().empty()) << ::testing::PrintToString(Prompts());
        }
    }
    opos::SetPrinterAnswers("Receipt1", opos::PrinterAnswers{});
}

TEST_F(frmMainBackOfficeTest, UtilityRunFailuresStopBeforeThePrinter) {
    struct Row {
        const char* id;
        bool installed;
        const char* box;
        const char* calls;
    };
    const std::vector<Row> rows = {
        {"no POS interface server", false, "Error at Line 1", ""},
        {"the engine fails", true, "Error at Line 2", "GetUniqueID|StartUtility 1 4711 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ResetAddInState();
        forms::transcript::Clear();
        Calls().clear();
        Engine().failStart = true;
        Engine().receipt = "DEBIT OK";
        Set("ProgramActivate", "10");
        CreateTables();
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        std::unique_ptr<com::ScopedClass> engine;
        if (row.installed) engine = POSInterface();
        ASSERT_TRUE(RunConsole({Click(kUtility), Answer(forms::vbOK, row.box),
                                Call("untouched", [] { EXPECT_FALSE(Main().OPOSPOSPrinter1); }), Click(kExit)}))
            << forms::transcript::Text();
        EXPECT_EQ(Joined(Calls()), row.calls);
    }
}

} // namespace
} // namespace vx::eft
