// OPOSPOSPrinterTest.cpp - the POS printer control: result codes, claims
// across processes, transactions, bar codes, bitmaps, faults and events.
#include "platform/opos/OPOSPOSPrinter.h"

#include "platform/files/WindowsPath.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/opos/Spool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace vx::opos {
namespace {

using files::testing::FreshRootTest;
using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

// The tests drive the printer control through open, claim, enable, print, release and close, and
// judge it twice: by the code each step answers and by the records it leaves in the device's
// spool. Records gives what was printed, ReadSpool adds the device's own steps, and PaperText
// shows the resulting paper. Faults and prepared answers are set by device name, apart from the
// control under test, and every test shares the one name registered in SetUp.
constexpr const char* kDevice = "ReceiptPrinter";

class OPOSPOSPrinterTest : public FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        ASSERT_TRUE(RegisterDevice("POSPrinter", kDevice));
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT has ended the test, so no fault or prepared answer
        // outlives the test that set it.
        SetPrinterFault(kDevice, PrinterFault::None);
        SetPrinterAnswers(kDevice, {});
        FreshRootTest::TearDown();
    }
    // Open, claimed and enabled.
    void Ready(OPOSPOSPrinter& printer) {
        // The order is fixed: a claim on a closed control answers OPOS_E_CLOSED, and enabling
        // before the claim answers OPOS_E_NOTCLAIMED. A failed ASSERT leaves this helper, not the
        // test that called it.
        ASSERT_EQ(printer.Open(kDevice), OPOS_SUCCESS);
        ASSERT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);
        printer.SetDeviceEnabled(true);
        ASSERT_EQ(printer.ResultCode(), OPOS_SUCCESS);
    }
    // What reached the printer: the spool without the device's life.
    std::vector<SpoolRecord> Records() {
        // File order and sequence numbers are kept, so gaps in "seq" show where device records
        // stood.
        std::vector<SpoolRecord> printed;
        for (auto& record : ReadSpool(kDevice)) {
            if (record.kind == "opos") printed.push_back(std::move(record));
        }
        return printed;
    }
};

TEST_F(OPOSPOSPrinterTest, BasicPrintLeavesOneTextAndOneCut) {
    OPOSPOSPrinter printer;
    EXPECT_EQ(printer.Open(kDevice), OPOS_SUCCESS);
    EXPECT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);
    printer.SetDeviceEnabled(true);
    EXPECT_EQ(printer.ResultCode(), OPOS_SUCCESS);
    printer.SetRecLineChars(45);
    EXPECT_EQ(printer.ResultCode(), OPOS_SUCCESS);
    // The escape is ESC, the bar and everything up to the first upper-case letter, here "cA"; the
    // text proper starts at "Total".
    const std::string data = "\x1b|cATotal\r\n";
    EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_SUCCESS);
    EXPECT_EQ(printer.CutPaper(100), OPOS_SUCCESS);
    EXPECT_EQ(printer.ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(printer.Close(), OPOS_SUCCESS);

    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, "opos");
    EXPECT_EQ(records[0].op, "text");
    EXPECT_EQ(records[0].Text("data"), data); // byte for byte, ESC included
    EXPECT_EQ(records[0].Number("station"), 2);
    EXPECT_EQ(records[1].op, "cut");
    EXPECT_EQ(records[1].Number("percentage"), 100);
    // Consecutive numbers prove that nothing, not even a device record, was written between the
    // text and the cut.
    EXPECT_EQ(records[0].seq + 1, records[1].seq);
    // The escape goes, CR is dropped and LF ends the line. The paper then already ends in a line
    // break, so the cut line follows without a blank line before it.
    EXPECT_EQ(PaperText(kDevice), std::string("Total\n") + kCutLine + "\n");
    // The device's life around them: open, claim and enable before; the
    // release disables, then releases; then the close.
    const auto all = ReadSpool(kDevice);
    // In file order these are open, claim, enable, text, cut, disable, release and close, so index
    // 3 is the text and index 5 the disable that the release caused.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[5].op, "disable");
    EXPECT_EQ(all[5].Text("by"), "release");
    EXPECT_EQ(all[3].seq, records[0].seq);
}

TEST_F(OPOSPOSPrinterTest, TheDevicesLifeIsRecordedBesideWhatIsPrinted) {
    // The test writes to the host file behind the Windows path, and the control is later given the
    // Windows path. Two letters are enough content for SetBitmap to answer 0.
    std::ofstream(files::MapPath("C:\\logo.bmp").host, std::ios::binary) << "BM";
    OPOSPOSPrinter printer;
    printer.Open(kDevice);
    printer.SetDeviceEnabled(true); // before the claim: refused
    printer.ClaimDevice(750);
    printer.SetBitmap(1, PTR_S_RECEIPT, "C:\\logo.bmp", 400, 1);
    printer.SetBitmap(2, PTR_S_RECEIPT, "C:\\missing.bmp", 400, 1);
    printer.SetDeviceEnabled(true);
    printer.PrintNormal(PTR_S_RECEIPT, "Receipt\r\n");
    printer.SetDeviceEnabled(false);
    printer.ReleaseDevice();
    printer.ReleaseDevice(); // not claimed
    printer.Close();
    printer.Close(); // closed: nothing to record
    {
        // A control that goes while open and enabled closes its device.
        OPOSPOSPrinter other;
        other.Open(kDevice);
        other.ClaimDevice(0);
        other.SetDeviceEnabled(true);
    }

    std::vector<std::string> steps;
    for (const auto& r : ReadSpool(kDevice)) {
        // Each record becomes one line with the arguments it has, in a fixed order whatever order
        // they were written in. The "pid" is left out because it differs from run to run. A text
        // record carries none of these arguments and stays "opos text".
        std::string line = r.kind + " " + r.op;
        if (r.Has("by")) line += " by=" + r.Text("by");
        if (r.Has("timeout")) line += " timeout=" + std::to_string(r.Number("timeout"));
        if (r.Has("number")) line += " number=" + std::to_string(r.Number("number")) + " file=" + r.Text("file");
        if (r.Has("result")) line += " result=" + std::to_string(r.Number("result"));
        steps.push_back(line);
    }
    // Refused steps are recorded too: 103 is the enable before the claim, 106 the second release.
    // A disable or release the program asked for has no "by"; those done by the control as it went
    // away say "by=close".
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "device open result=0",
                         "device enable result=103",
                         "device claim timeout=750 result=0",
                         "device setbitmap number=1 file=C:\\logo.bmp result=0",
                         "device setbitmap number=2 file=C:\\missing.bmp result=109",
                         "device enable result=0",
                         "opos text",
                         "device disable result=0",
                         "device release result=0",
                         "device release result=106",
                         "device close result=0",
                         "device open result=0",
                         "device claim timeout=0 result=0",
                         "device enable result=0",
                         "device disable by=close result=0",
                         "device release by=close result=0",
                         "device close result=0",
                     }));
    EXPECT_EQ(PaperText(kDevice), "Receipt\n") << "the device's life reaches no paper";
}

TEST_F(OPOSPOSPrinterTest, AClaimIsExclusiveAcrossProcesses) {
    // The child answers a different number for each step that fails, and Join hands it to the
    // parent at the end. The letters keep the two in step: 'c' claimed, 'r' please release, 'd'
    // released, 'x' finish.
    ChildProcess holder([](ChildChannel& channel) {
        OPOSPOSPrinter printer;
        if (printer.Open(kDevice) != OPOS_SUCCESS || printer.ClaimDevice(1000) != OPOS_SUCCESS) return 2;
        channel.Send('c');
        if (channel.Receive() != 'r') return 3;
        if (printer.ReleaseDevice() != OPOS_SUCCESS) return 4;
        channel.Send('d');
        // The child stays alive with the device open but unclaimed until 'x' arrives. The parent's
        // second claim therefore succeeds because of the release, not because the holder's process
        // ended.
        channel.Receive();
        return 0;
    });
    ASSERT_EQ(holder.Receive("the claim"), 'c');
    OPOSPOSPrinter printer;
    // Opening is not exclusive: it succeeds while the other process holds the claim, and the claim
    // is what has to wait.
    EXPECT_EQ(printer.Open(kDevice), OPOS_SUCCESS);
    EXPECT_EQ(printer.ClaimDevice(1000), OPOS_E_TIMEOUT);
    EXPECT_EQ(printer.ResultCode(), OPOS_E_TIMEOUT);
    holder.Send('r');
    ASSERT_EQ(holder.Receive("the release"), 'd');
    EXPECT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);

    // Open twice on one control.
    EXPECT_EQ(printer.Open(kDevice), OPOS_E_ILLEGAL);
    // The result code says just "illegal"; OpenResult holds the reason.
    EXPECT_EQ(printer.OpenResult(), OPOS_OR_ALREADYOPEN);
    holder.Send('x');
    EXPECT_EQ(holder.Join(), 0);
}

TEST_F(OPOSPOSPrinterTest, MembersAnswerCodesAndNeverRaise) {
    struct Row {
        const char* id;
        // The levels build on each other: 3 means opened, claimed and enabled.
        int setup; // 0 closed, 1 open, 2 claimed, 3 enabled
        std::function<std::int32_t(OPOSPOSPrinter&)> call;
        std::int32_t expected;
    };
    // Wraps a property set as a call that answers a code, so that properties and methods fit the
    // same table.
    auto property = [](auto set) {
        return [set](OPOSPOSPrinter& p) {
            set(p);
            return p.ResultCode();
        };
    };
    // State is checked step by step: the same PrintNormal answers closed at level 0, not claimed
    // at 1 and disabled at 2. Rows about a bad argument start at a level where the call would
    // otherwise succeed, so the argument alone is refused. A line width must be one the device
    // lists, which is why 56 passes and 40 does not.
    const Row rows[] = {
        {"print-closed", 0, [](OPOSPOSPrinter& p) { return p.PrintNormal(2, "x"); }, OPOS_E_CLOSED},
        {"release-closed", 0, [](OPOSPOSPrinter& p) { return p.ReleaseDevice(); }, OPOS_E_CLOSED},
        {"close-closed", 0, [](OPOSPOSPrinter& p) { return p.Close(); }, OPOS_E_CLOSED},
        {"claim-closed", 0, [](OPOSPOSPrinter& p) { return p.ClaimDevice(0); }, OPOS_E_CLOSED},
        {"open-unknown", 0, [](OPOSPOSPrinter& p) { return p.Open("NoSuchPrinter"); }, OPOS_E_NOSERVICE},
        {"enable-unclaimed", 1, property([](OPOSPOSPrinter& p) { p.SetDeviceEnabled(true); }), OPOS_E_NOTCLAIMED},
        {"print-unclaimed", 1, [](OPOSPOSPrinter& p) { return p.PrintNormal(2, "x"); }, OPOS_E_NOTCLAIMED},
        {"print-disabled", 2, [](OPOSPOSPrinter& p) { return p.PrintNormal(2, "x"); }, OPOS_E_DISABLED},
        {"print-journal-station", 3, [](OPOSPOSPrinter& p) { return p.PrintNormal(1, "x"); }, OPOS_E_ILLEGAL},
        {"line-chars-40", 1, property([](OPOSPOSPrinter& p) { p.SetRecLineChars(40); }), OPOS_E_ILLEGAL},
        {"line-chars-56", 1, property([](OPOSPOSPrinter& p) { p.SetRecLineChars(56); }), OPOS_SUCCESS},
        {"map-mode-5", 1, property([](OPOSPOSPrinter& p) { p.SetMapMode(5); }), OPOS_E_ILLEGAL},
        {"cut-over-100", 3, [](OPOSPOSPrinter& p) { return p.CutPaper(101); }, OPOS_E_ILLEGAL},
        {"end-without-transaction", 3, [](OPOSPOSPrinter& p) { return p.TransactionPrint(2, 12); }, OPOS_E_ILLEGAL},
        {"release-unclaimed", 1, [](OPOSPOSPrinter& p) { return p.ReleaseDevice(); }, OPOS_E_ILLEGAL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row has its own control, which gives up its claim when it goes out of scope;
        // otherwise the next row that claims would find the device taken.
        OPOSPOSPrinter printer;
        if (row.setup >= 1) {
            ASSERT_EQ(printer.Open(kDevice), OPOS_SUCCESS);
        }
        if (row.setup >= 2) {
            ASSERT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);
        }
        if (row.setup >= 3) printer.SetDeviceEnabled(true);
        EXPECT_EQ(row.call(printer), row.expected);
        // The code a method returns must also stay readable in ResultCode.
        EXPECT_EQ(printer.ResultCode(), row.expected);
    }
    EXPECT_TRUE(Records().empty()); // nothing refused reached paper
}

TEST_F(OPOSPOSPrinterTest, DeviceModel) {
    OPOSPOSPrinter printer;
    Ready(printer);
    EXPECT_EQ(printer.RecLineCharsList(), "42,45,56");
    EXPECT_EQ(printer.RecLineWidth(), 576);
    printer.SetMapMode(PTR_MM_METRIC);
    // Metric mode counts hundredths of a millimetre, so 7200 is 72 mm; the 576 dots of the default
    // mode then make 8 dots a millimetre.
    EXPECT_EQ(printer.RecLineWidth(), 7200);
    EXPECT_EQ(printer.RecLinesToPaperCut(), 4);
    EXPECT_TRUE(printer.CapRecPapercut());
    printer.SetRecLetterQuality(true);
    EXPECT_TRUE(printer.RecLetterQuality());
}

TEST_F(OPOSPOSPrinterTest, AnswersSetByATest) {
    // The values are the claim's result, the lines to the paper cut and whether the device can
    // cut. The last two differ from the usual 4 and true, so the checks below cannot pass on
    // defaults.
    SetPrinterAnswers(kDevice, {OPOS_E_FAILURE, 7, false});
    OPOSPOSPrinter printer;
    ASSERT_EQ(printer.Open(kDevice), OPOS_SUCCESS);
    EXPECT_EQ(printer.ClaimDevice(1000), OPOS_E_FAILURE);
    printer.SetDeviceEnabled(true);
    EXPECT_EQ(printer.ResultCode(), OPOS_E_NOTCLAIMED) << "a refused claim leaves the device unclaimed";
    EXPECT_FALSE(printer.DeviceEnabled());
    EXPECT_EQ(printer.RecLinesToPaperCut(), 7);
    EXPECT_FALSE(printer.CapRecPapercut());

    // The control stays open across this change and the next claim already succeeds: prepared
    // answers are looked up when a member is used, not fixed at the open.
    SetPrinterAnswers(kDevice, {});
    EXPECT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(printer.RecLinesToPaperCut(), 4);
    EXPECT_TRUE(printer.CapRecPapercut());
}

TEST_F(OPOSPOSPrinterTest, ADeviceATestMarksAlreadyOpenRefusesTheOpenWith301) {
    // The first three values equal the defaults, so the last one, which marks the device as
    // already open, is the sole difference.
    SetPrinterAnswers(kDevice, {OPOS_SUCCESS, 4, true, true});
    OPOSPOSPrinter printer;
    EXPECT_EQ(printer.Open(kDevice), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer.OpenResult(), OPOS_OR_ALREADYOPEN);
    EXPECT_EQ(printer.ClaimDevice(1000), OPOS_E_CLOSED) << "the refused open leaves the control closed";
    SetPrinterAnswers(kDevice, {});
    EXPECT_EQ(printer.Open(kDevice), OPOS_SUCCESS);
    // A successful open clears the reason left by the refused one.
    EXPECT_EQ(printer.OpenResult(), 0);
}

TEST_F(OPOSPOSPrinterTest, TransactionsBufferUntilTheyEnd) {
    OPOSPOSPrinter printer;
    Ready(printer);
    EXPECT_EQ(printer.TransactionPrint(2, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    printer.PrintNormal(2, "one\n");
    printer.PrintNormal(2, "two\n");
    // Clearing throws away both buffered texts but leaves a trace: one "discarded" record with the
    // count 2 in place of two "text" records.
    EXPECT_EQ(printer.ClearOutput(), OPOS_SUCCESS);
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].op, "discarded");
    EXPECT_EQ(records[0].Number("count"), 2);
    // PaperText passes over "discarded" records; PaperListing would show them as "[2 buffered
    // operations discarded]".
    EXPECT_EQ(PaperText(kDevice), "");

    EXPECT_EQ(printer.TransactionPrint(2, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    printer.PrintNormal(2, "three\n");
    printer.PrintNormal(2, "four\n");
    // The one record is still the "discarded" one from above; neither new text has been written.
    EXPECT_EQ(Records().size(), 1u); // still buffered
    // Returning to normal mode ends the transaction and sends the buffered texts to the spool in
    // the order they were printed.
    EXPECT_EQ(printer.TransactionPrint(2, PTR_TP_NORMAL), OPOS_SUCCESS);
    EXPECT_EQ(PaperText(kDevice), "three\nfour\n");
}

TEST_F(OPOSPOSPrinterTest, BarCodesAreRecordedAsGiven) {
    OPOSPOSPrinter printer;
    Ready(printer);
    // A third of the 576-dot line, so 192, is also what the record must show as its width.
    const std::int32_t width = printer.RecLineWidth() / 3;
    EXPECT_EQ(width, 192);
    EXPECT_EQ(printer.PrintBarCode(2, "AB-12", PTR_BCS_Code39, 40, width, -2, -13), OPOS_SUCCESS);
    // Code 39 has no lower-case letters, so this text is refused, while Code 128 takes lower case
    // in the next call. The refused call leaves no record, hence two records from three calls.
    EXPECT_EQ(printer.PrintBarCode(2, "ab", PTR_BCS_Code39, 40, width, -2, -13), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer.PrintBarCode(2, "ab-Code128", PTR_BCS_Code128, 750, 6, -2, -13), OPOS_SUCCESS);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    const auto& code39 = records[0];
    EXPECT_EQ(code39.op, "barcode");
    EXPECT_EQ(code39.Text("data"), "AB-12");
    EXPECT_EQ(code39.Number("station"), 2);
    // The spool keeps the plain numbers behind the symbology constants, and negative values such
    // as the alignment come back with their sign.
    EXPECT_EQ(code39.Number("symbology"), 108);
    EXPECT_EQ(code39.Number("height"), 40);
    EXPECT_EQ(code39.Number("width"), 192);
    EXPECT_EQ(code39.Number("alignment"), -2);
    EXPECT_EQ(code39.Number("textPosition"), -13);
    EXPECT_EQ(records[1].Number("symbology"), 110);
}

TEST_F(OPOSPOSPrinterTest, BitmapsMustBeBmpFiles) {
    const auto logo = files::MapPath("C:\\logo.bmp").host;
    std::ofstream(logo, std::ios::binary) << "BM\x36\x00\x00\x00";
    const auto text = files::MapPath("C:\\logo.txt").host;
    std::ofstream(text) << "not a bitmap";
    OPOSPOSPrinter printer;
    Ready(printer);
    struct Row {
        const char* id;
        const char* file;
        std::int32_t expected;
    };
    const Row rows[] = {{"bmp", "C:\\logo.bmp", OPOS_SUCCESS},
                        {"missing", "C:\\none.bmp", OPOS_E_NOSERVICE},
                        {"not-bmp", "C:\\logo.txt", OPOS_E_NOSERVICE}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(printer.SetBitmap(1, 2, row.file, 1100, -2), row.expected);
        EXPECT_EQ(printer.PrintBitmap(2, row.file, 1100, -2), row.expected);
    }
    const auto records = Records();
    // Six calls leave one record: SetBitmap is logged under kind "device", which Records filters
    // out, and a refused PrintBitmap writes nothing.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].op, "bitmap");
    EXPECT_EQ(records[0].Text("file"), "C:\\logo.bmp");
    EXPECT_EQ(records[0].Number("width"), 1100);
}

TEST_F(OPOSPOSPrinterTest, InjectedFaults) {
    struct Row {
        const char* id;
        PrinterFault fault;
        // The call is the step at which the row's fault shows: enabling for offline, claiming for
        // claimed-elsewhere and printing for the other two.
        std::function<std::int32_t(OPOSPOSPrinter&)> call;
        std::int32_t expected;
        std::int32_t extended;
    };
    const Row rows[] = {
        {"offline",
         PrinterFault::Offline,
         [](OPOSPOSPrinter& p) {
             p.SetDeviceEnabled(true);
             return p.ResultCode();
         },
         OPOS_E_NOHARDWARE, 0},
        {"claimed-elsewhere", PrinterFault::ClaimedElsewhere, [](OPOSPOSPrinter& p) { return p.ClaimDevice(20); },
         OPOS_E_TIMEOUT, 0},
        {"print-failure", PrinterFault::PrintFailure, [](OPOSPOSPrinter& p) { return p.PrintNormal(2, "x"); },
         OPOS_E_FAILURE, 0},
        {"paper-empty", PrinterFault::PaperEmpty, [](OPOSPOSPrinter& p) { return p.PrintNormal(2, "x"); },
         OPOS_E_EXTENDED, OPOS_EPTR_REC_EMPTY},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        OPOSPOSPrinter printer;
        // The control is made ready before the fault is set, because Ready requires every step to
        // succeed. Releasing then also disables it, so the steps up to the faulty one have to be
        // taken again.
        Ready(printer);
        printer.ReleaseDevice();
        SetPrinterFault(kDevice, row.fault);
        // Each row stops just short of its own call: claimed-elsewhere stays unclaimed, offline is
        // claimed but not enabled, and the print faults are fully enabled.
        if (row.fault != PrinterFault::ClaimedElsewhere) {
            ASSERT_EQ(printer.ClaimDevice(0), OPOS_SUCCESS);
            if (row.fault != PrinterFault::Offline) printer.SetDeviceEnabled(true);
        }
        EXPECT_EQ(row.call(printer), row.expected);
        // The extended code is set just for OPOS_E_EXTENDED, here with paper-empty; the other rows
        // expect 0.
        EXPECT_EQ(printer.ResultCodeExtended(), row.extended);
        // Cleared within the loop, since the next row's Ready uses the same device.
        SetPrinterFault(kDevice, PrinterFault::None);
    }
    EXPECT_TRUE(Records().empty());
}

class StatusRecorder : public PosPrinterEvents {
public:
    // Keeps the values in order of arrival, so a test can check sequence as well as content.
    void StatusUpdateEvent(std::int32_t data) override { seen.push_back(data); }
    std::vector<std::int32_t> seen;
};

TEST_F(OPOSPOSPrinterTest, StatusUpdatesArriveOnlyWhenTheLoopPumps) {
    OPOSPOSPrinter printer;
    StatusRecorder recorder;
    printer.SetEvents(&recorder);
    Ready(printer);
    // Injected updates wait in this thread's queue, so both are still unseen until DoEvents runs.
    printer.InjectStatusUpdate(2001);
    printer.InjectStatusUpdate(24);
    EXPECT_TRUE(recorder.seen.empty());
    forms::ThreadQueue::Current().DoEvents();
    // They arrive in the order they were injected, with neither merged nor dropped.
    EXPECT_EQ(recorder.seen, (std::vector<std::int32_t>{2001, 24}));
}

} // namespace
} // namespace vx::opos
