// PrintRctTest.cpp - PrintRct_1 and PrintRct_2 on recording stand-ins of the
// register's receipt printer object and its OPOS control, with the trace
// lines read back from the log file.
#include "eft/session/PrintRct.h"

#include "eft/shared/SessionObjects.h"
#include "platform/vb/VbError.h"
#include "eft/session/tests/SessionTest.h"

#include "platform/com/MemberTable.h"
#include "platform/files/Versions.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::eft {
namespace {

using testing::SessionTest;
using V = vb::Variant;

// Everything the add-in does to a printer and its control, in one list.
using CallList = std::vector<std::string>;

// Stands in for the printer hardware and notes each command in a list, while PrintRct_1 and
// PrintRct_2 write numbered trace lines to the log. Each case sets the printer's state, prints
// once, and then compares both the trace digits and the exact order of the commands. The printer
// owns the list and its control appends to the same one, so calls to the two objects appear in
// their true sequence. The log object must be enabled before printing, or there would be no trace
// to read.
class RecordingControl : public com::Dispatchable<RecordingControl> {
public:
    explicit RecordingControl(CallList& calls) : calls_(calls) {}
    static const com::MemberTable& Members() {
        // The table is built once and shared by all instances, so each handler receives the object
        // it is to act on.
        static const com::MemberTable table =
            com::MemberTableBuilder<RecordingControl>("RecordingControl")
                .Let("DeviceEnabled", {com::ByVal(com::ArgType::Boolean)},
                     [](RecordingControl& c, auto a) {
                         c.calls_.push_back(std::string("CO.DeviceEnabled=") +
                                            (a[0].GetBooleanRaw() ? "True" : "False"));
                     })
                .Method("CutPaper", {com::ByVal(com::ArgType::Long)},
                        [](RecordingControl& c, auto a) {
                            c.calls_.push_back("CO.CutPaper " + std::to_string(a[0].GetLong()));
                            return V(0);
                        })
                .Build();
        return table;
    }

private:
    // Refers to the list inside the printer, so the control may be called only while that printer
    // exists.
    CallList& calls_;
};

// The state fields are public so that a case can set them directly. Reading PrintEnabled, ison or
// CO is not recorded, so the expected lists hold only actions.
class RecordingPrinter : public com::Dispatchable<RecordingPrinter> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<RecordingPrinter>("RecordingPrinter")
                .Get("PrintEnabled", {}, [](RecordingPrinter& p, auto) { return V(p.printEnabled); })
                .Get("ison", {}, [](RecordingPrinter& p, auto) { return V(p.on); })
                .Let("ison", {com::ByVal(com::ArgType::Boolean)},
                     [](RecordingPrinter& p, auto a) {
                         p.calls.push_back("ison=True");
                         // With canTurnOn false the printer stays off although it was told to turn
                         // on, and the code under test can find that out only by reading ison
                         // again.
                         p.on = a[0].GetBooleanRaw() != 0 && p.canTurnOn;
                     })
                .Sub("Release", {}, [](RecordingPrinter& p, auto) { p.calls.push_back("Release"); })
                .Method("claim", {},
                        [](RecordingPrinter& p, auto) {
                            p.calls.push_back("claim");
                            return V(p.claimResult);
                        })
                .Method("PrintNormal", {com::ByVal(com::ArgType::Long), com::ByVal(com::ArgType::String)},
                        [](RecordingPrinter& p, auto a) {
                            p.calls.push_back("PrintNormal " + std::to_string(a[0].GetLong()) + "," + a[1].GetString());
                            return V(0);
                        })
                .Get("CO", {}, [](RecordingPrinter& p, auto) { return V(vb::ObjectRef(p.control)); })
                .Build();
        return table;
    }
    // Declared before control, which is built with a reference to it, so the list is constructed
    // first and destroyed after that member.
    CallList calls;
    vb::Ref<RecordingControl> control = vb::MakeObject<RecordingControl>(calls);
    bool printEnabled = true;
    bool on = false;
    bool canTurnOn = true;
    std::int32_t claimResult = 0;
};

class PrintRctTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Reset here and again in TearDown, so that a printer set by one test is not still in
        // place for the test that needs none.
        ResetPrintRctState();
        gobjLog = vb::MakeObject<clsLog>();
        gobjLog->Enabled(true);
        gobjLog->CreateLogFile("", "");
    }
    void TearDown() override {
        ResetPrintRctState();
        SessionTest::TearDown();
    }
    // The digits of the trace lines written for `procedure`, in order.
    static std::string TraceSteps(const std::string& procedure) {
        std::istringstream log(ReadRootFile(std::string(files::kAddInFolder) + "\\VxOutput.log"));
        const std::string head = "---------------------- Inside " + procedure + "  ";
        std::string line, steps;
        while (std::getline(log, line)) {
            const auto at = line.find(head);
            // Skips log lines of the other procedure and of any other kind.
            if (at == std::string::npos) continue;
            const std::string rest = line.substr(at + head.size());
            // After the step digit come exactly 16 characters, a blank and 15 dashes. A step of
            // two digits would fail here, and the fixed width leaves out the carriage return that
            // getline keeps.
            EXPECT_EQ(rest.substr(1, 16), " ---------------") << line;
            steps += rest.substr(0, 1);
        }
        return steps;
    }
};

// The trace digits show which stages ran. A refused claim gives "12367": stages 4 and 5 are
// skipped, so nothing is printed or cut, but the printer is still released and disabled. A printer
// that will not turn on gives "167", and one with printing disabled gives "17" and receives no
// command at all.
TEST_F(PrintRctTest, PrintsTracesAndCutsAsTheClaimAllows) {
    const std::string kText = "Settlement\r\nTotal 10.00";
    // The text goes out in one call with a line end added. The first printer then feeds three
    // blank lines before the cut, while the second cuts at once.
    const CallList printed1 = {"Release", "claim", "CO.DeviceEnabled=True", "PrintNormal 2," + kText + "\r\n",
                               "PrintNormal 2,\r\n", "PrintNormal 2,\r\n", "PrintNormal 2,\r\n", "CO.CutPaper 100",
                               "Release", "CO.DeviceEnabled=False"};
    const CallList printed2 = {"Release", "claim", "CO.DeviceEnabled=True", "PrintNormal 2," + kText + "\r\n",
                               "CO.CutPaper 100", "Release", "CO.DeviceEnabled=False"};
    // The device is enabled even when the claim fails, so the closing Release and disable are
    // expected here too.
    const CallList refused = {"Release", "claim", "CO.DeviceEnabled=True", "Release", "CO.DeviceEnabled=False"};
    struct Case {
        const char* id;
        int printer;
        bool printEnabled, on, canTurnOn;
        std::int32_t claim;
        std::string steps;
        CallList calls;
    } cases[] = {
        {"claimed, printer on", 1, true, true, true, 0, "1234567", printed1},
        {"claimed, turned on first", 1, true, false, true, 0, "1234567", [&] {
             CallList c{"ison=True"};
             c.insert(c.end(), printed1.begin(), printed1.end());
             return c;
         }()},
        {"claim refused", 1, true, true, true, 112, "12367", refused},
        {"printing disabled", 1, false, true, true, 0, "17", {}},
        {"cannot be turned on", 1, true, false, false, 0, "167", {"ison=True", "Release", "CO.DeviceEnabled=False"}},
        {"second printer", 2, true, true, true, 0, "1234567", printed2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Empties the log so that TraceSteps finds only the digits of this case.
        WriteRootFile(std::string(files::kAddInFolder) + "\\VxOutput.log", "");
        // A new printer for each case starts with an empty call list.
        auto printer = vb::MakeObject<RecordingPrinter>();
        printer->printEnabled = c.printEnabled;
        printer->on = c.on;
        printer->canTurnOn = c.canTurnOn;
        printer->claimResult = c.claim;
        if (c.printer == 1) {
            gobjReceiptPrinter1 = printer;
            PrintRct_1(kText);
        } else {
            gobjReceiptPrinter2 = printer;
            PrintRct_2(kText);
        }
        EXPECT_EQ(TraceSteps(c.printer == 1 ? "PrintRct_1" : "PrintRct_2"), c.steps);
        // The other procedure must leave no trace, which catches a routine that logs under the
        // wrong name.
        EXPECT_EQ(TraceSteps(c.printer == 1 ? "PrintRct_2" : "PrintRct_1"), "");
        EXPECT_EQ(printer->calls, c.calls);
    }
}

TEST_F(PrintRctTest, ErrorsOfThePrinterObjectReachTheCaller) {
    // No printer object set: Nothing raises 91 to the caller, no box.
    try {
        PrintRct_1("x");
        // Without this line the test would pass silently if the call returned normally, because
        // the number is checked only in the handler.
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 91);
    }
}

} // namespace
} // namespace vx::eft
