// frmUKPopupLinePrinterTest.cpp - the UK popup's line printer on every
// printer kind: line layout, the end of a slip, the serial byte list, the
// OPOS set-up and release, and the card-number mask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/tests/UKSlipTest.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

// Prints through the popup and compares what arrives at the far end of the serial line, on the
// OPOS device or in the Windows spool. The kind in gCardAuth.PrinterType picks the path, and a
// gstrPCRValue of "False" silences the kinds tried with it. Line methods lay text out to the
// printer's width, and FinishPrint ends the slip with feed and cut, a closed port or a finished
// document. The last tests cover the OPOS control's claim and release and the mask for card
// numbers.
class frmUKPopupLinePrinterTest : public UKSlipTest {};

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

TEST_F(frmUKPopupLinePrinterTest, SerialLinesAreLaidOutInColumns) {
    UseSerialPrinter(32);
    const std::string left28(28, 'L');
    struct Row {
        const char* id;
        // A plain function pointer lets one table drive three print methods; the lambdas below
        // capture nothing, so they convert to it, and those for centre and line ignore the second
        // text.
        void (*print)(frmUKPopup&, const std::string&, const std::string&);
        std::string a, b;
        std::string expected;
    };
    auto leftRight = [](frmUKPopup& f, const std::string& a, const std::string& b) { f.PrintLeftRight(a, b); };
    auto centre = [](frmUKPopup& f, const std::string& a, const std::string&) { f.PrintCentre(a); };
    auto line = [](frmUKPopup& f, const std::string& a, const std::string&) { f.PrintLine(a); };
    // Left and right need at least one blank between them: 27 + 1 + 4 fills the 32 columns, while
    // 28 + 1 + 4 is 33 and splits into two lines. Centring rounds half the spare width to the even
    // number, so 12.5 and 11.5 both give 12 blanks.
    const Row rows[] = {
        {"label-line", leftRight, "TOTAL", "9.99", "TOTAL" + Blanks(23) + "9.99\r\n"},
        {"exactly-full", leftRight, std::string(27, 'L'), "9.99", std::string(27, 'L') + " 9.99\r\n"},
        {"too-long-splits", leftRight, left28, "9.99", left28 + "\r\n" + Blanks(28) + "9.99\r\n"},
        {"right-as-wide-as-line", leftRight, left28, std::string(32, 'R'), left28 + "\r\n" + std::string(32, 'R') + "\r\n"},
        {"centre-7-rounds-half-to-even", centre, "1234567", "", Blanks(12) + "1234567\r\n"},
        {"centre-9-rounds-half-to-even", centre, "123456789", "", Blanks(12) + "123456789\r\n"},
        {"centre-full-width", centre, std::string(32, 'C'), "", std::string(32, 'C') + "\r\n"},
        {"plain-line-keeps-pound-sign", line, "\xA3" "5", "", "\xA3" "5\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        row.print(Popup(), row.a, row.b);
        // ReadExactly takes the expected number of bytes, and the check after it shows that no
        // surplus followed.
        EXPECT_EQ(SerialFarEnd().ReadExactly(row.expected.size()), row.expected);
        EXPECT_EQ(SerialFarEnd().ReadPending(), "");
    }
    EXPECT_TRUE(Popup().comPrinter.Comm().PortOpen()) << "the first line opened the port";
    EXPECT_EQ(Popup().FillDots("Grat.:"), "Grat.:" + std::string(26, '.'));
}

TEST_F(frmUKPopupLinePrinterTest, PcrOffPrintsNothingOnAnyKind) {
    gstrPCRValue = "False";
    UseSerialPrinter(32);
    Popup().PrintLine("line");
    Popup().PrintLeftRight("TOTAL", "9.99");
    Popup().PrintCentre("centre");
    Popup().FinishPrint();
    // With PCR off the result is empty, unlike the case of no printer, where the text comes back
    // as given.
    EXPECT_EQ(Popup().FillDots("Grat.:"), "");
    EXPECT_FALSE(Popup().comPrinter.Comm().PortOpen());
    EXPECT_EQ(SerialFarEnd().ReadPending(), "");

    // Both printers are set up before the loop, so a line let through by either kind would show on
    // paper.
    UseOposPrinter();
    UseWindowsPrinter(40, DefaultPrinter);
    for (std::int32_t kind : {OPOSPrinter, DefaultPrinter}) {
        gCardAuth.PrinterType = kind;
        Popup().PrintLine("line");
        Popup().PrintCentre("centre");
        Popup().FinishPrint();
        EXPECT_EQ(Popup().FillDots("x"), "");
    }
    EXPECT_TRUE(OposLines().empty());
    EXPECT_TRUE(opos::ReadSpool(kWindowsPrinter).empty());
}

TEST_F(frmUKPopupLinePrinterTest, NoPrinterOrUnknownKindPrintsNothing) {
    // An OPOS printer is ready although neither kind selects it, so a line printed by mistake
    // would be seen.
    UseOposPrinter();
    for (std::int32_t kind : {0, 7}) {
        SCOPED_TRACE(kind);
        gCardAuth.PrinterType = kind;
        Popup().PrintLine("line");
        Popup().PrintLeftRight("a", "b");
        Popup().FinishPrint();
        EXPECT_EQ(Popup().FillDots("Grat.:"), "Grat.:") << "the text comes back unchanged";
    }
    EXPECT_TRUE(OposLines().empty());
}

TEST_F(frmUKPopupLinePrinterTest, SerialFinishSendsAdvanceLinesCutBytesAndClosesThePort) {
    UseSerialPrinter(32);
    gCardAuth.PrinterAdvanceLines = 2;
    struct Row {
        const char* id;
        const char* cut;
        std::string bytes;
    };
    // The cut string is a comma-separated list of decimal byte values: 29,86,66 becomes 1D 56 42.
    // An empty item ends the list but keeps the bytes before it, whereas a value above 255 drops
    // the whole list, the valid 29 included. The lengths are given explicitly because a zero byte
    // would otherwise end the string.
    const Row rows[] = {
        {"three-bytes", "29,86,66", std::string("\x1D\x56\x42", 3)},
        {"empty-item-ends-the-list", "29,,66", std::string("\x1D", 1)},
        {"item-above-255-writes-none", "29,300", ""},
        {"blanks-before-a-number", "27, 105", std::string("\x1B\x69", 2)},
        {"zero-byte-kept", "0,10", std::string("\0\n", 2)},
        {"empty-writes-nothing", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gCardAuth.PrinterCutString = row.cut;
        // No line is printed first and the row before left the port closed, so FinishPrint has to
        // open it by itself.
        Popup().FinishPrint();
        // Each of the two advance lines is a single blank with CR LF, and the cut bytes come after
        // them.
        const std::string expected = " \r\n \r\n" + row.bytes;
        EXPECT_EQ(SerialFarEnd().ReadExactly(expected.size()), expected);
        EXPECT_EQ(SerialFarEnd().ReadPending(), "") << "nothing after the cut list";
        EXPECT_FALSE(Popup().comPrinter.Comm().PortOpen()) << "the slip's end closes the port";
    }
}

TEST_F(frmUKPopupLinePrinterTest, SerialPortThatCannotOpenPrintsNothingAndReportsNothing) {
    gCardAuth.PrinterType = SerialPort;
    gCardAuth.PrinterColumns = 32;
    Popup().comPrinter.Comm().SetCommPort(9);  // no such port in this root
    Popup().PrintLine("line");
    Popup().FinishPrint();
    EXPECT_FALSE(Popup().comPrinter.Comm().PortOpen());
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(frmUKPopupLinePrinterTest, OposLinesAreFortyFiveWideAndTheSlipEndsWithFeedAndCut) {
    // The second answer is the number of lines fed before the cut, seen below as three empty
    // strings; the third says whether the device can cut.
    opos::SetPrinterAnswers(kReceiptPrinter, {0, 3, true});
    UseOposPrinter();
    gCardAuth.PrinterAdvanceLines = 1;
    EXPECT_EQ(Popup().FillDots(std::string(30, 'x')), std::string(30, 'x') + std::string(15, '.'));
    Popup().PrintLeftRight("TOTAL", "9.99");
    Popup().PrintCentre("Merchant Copy");
    Popup().FinishPrint();
    // The widths add up to 45: 5 + 36 + 4 for the total, and (45 - 13) / 2 = 16 blanks before the
    // centred text. One advance line, three fed lines and the cut follow.
    EXPECT_EQ(OposLines(), (std::vector<std::string>{"TOTAL" + Blanks(36) + "9.99", Blanks(16) + "Merchant Copy", " ",
                                                     "", "", "", "<cut 100>"}));

    // The new answers apply to the very next slip, so feed length and cut capability are not held
    // over from the first one.
    opos::SetPrinterAnswers(kReceiptPrinter, {0, 2, false});
    Popup().FinishPrint();
    EXPECT_EQ(OposLinesFrom("<cut 100>"), (std::vector<std::string>{"<cut 100>", " ", "", ""}))
        << "no cut without the capability";
}

TEST_F(frmUKPopupLinePrinterTest, WindowsPageIsMeasuredInCharacterCells) {
    for (std::int32_t kind : {DefaultPrinter, NamedPrinter}) {
        SCOPED_TRACE(kind);
        UseWindowsPrinter(40, kind);
        // Dropping the printer object makes the second kind start from nothing instead of going on
        // with the one left by the first.
        Popup().mobjPrinter.reset();
        Popup().PrintLine("plain");
        Popup().PrintLeftRight("TOTAL", "9.99");
        Popup().PrintLeftRight(std::string(36, 'L'), "9.99");  // 41 with the blank
        Popup().PrintCentre(std::string(10, 'C'));
        EXPECT_EQ(Popup().FillDots("Grat.:"), "Grat.:" + std::string(33, '.')) << "one short of the page";
        EXPECT_EQ(Popup().FillDots(std::string(40, 'W')), std::string(39, 'W'));
        Popup().FinishPrint();
    }
    // A plain line gets one blank in front. The total fills the page with 5 + 31 + 4 = 40 cells,
    // and the 36-character label needs 41, so its amount moves to a line of its own.
    const std::string doc = " plain\n"
                            "TOTAL" + Blanks(31) + "9.99\n" +
                            std::string(36, 'L') + "\n" + Blanks(36) + "9.99\n" +
                            Blanks(5) + std::string(10, 'C') + "\n" + opos::kEndOfDocumentLine + "\n";
    EXPECT_EQ(opos::PaperText(kWindowsPrinter), doc + doc) << "one document per slip, both kinds alike";
}

TEST_F(frmUKPopupLinePrinterTest, SetUpOutsideTheTerminalModeOnly) {
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kReceiptPrinter));
    gstrActivePrinterName = kReceiptPrinter;
    Popup().ResetPrinter();
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << "a release before any set-up reports nothing";

    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    EXPECT_FALSE(Popup().SetOPOSProperties());
    EXPECT_EQ(Popup().OPOSPOSPrinter1.DeviceName(), "") << "the control was not touched";

    gLocalSettings.gintProgramActivateValue = cActivateSelvaneFile;
    opos::SetPrinterAnswers(kReceiptPrinter, {opos::OPOS_E_FAILURE, 4, true});
    EXPECT_FALSE(Popup().SetOPOSProperties()) << "a refused claim fails the set-up";
    // These values are in place although the claim was refused, so the set-up does not wait for a
    // successful claim before writing them.
    EXPECT_EQ(Popup().OPOSPOSPrinter1.MapMode(), opos::PTR_MM_METRIC);
    EXPECT_TRUE(Popup().OPOSPOSPrinter1.RecLetterQuality());
    EXPECT_EQ(Popup().OPOSPOSPrinter1.RecLineChars(), 45);
    // The control is released after the failed attempt so that the next set-up starts from a
    // closed one.
    Popup().ResetPrinter();

    opos::SetPrinterAnswers(kReceiptPrinter, {});
    ASSERT_TRUE(Popup().SetOPOSProperties());
    EXPECT_TRUE(Popup().OPOSPOSPrinter1.DeviceEnabled());
    Popup().ResetPrinter();
    EXPECT_FALSE(Popup().OPOSPOSPrinter1.DeviceEnabled());
    // A second control can claim the device only if the popup's control has let go of it; a
    // timeout of 0 means it does not wait.
    opos::OPOSPOSPrinter other;
    ASSERT_EQ(other.Open(kReceiptPrinter), opos::OPOS_SUCCESS);
    EXPECT_EQ(other.ClaimDevice(0), opos::OPOS_SUCCESS) << "the reset released the claim";
    other.Close();
    EXPECT_EQ(Popup().OPOSPOSPrinter1.ClaimDevice(0), opos::OPOS_E_CLOSED) << "and closed the control";
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(frmUKPopupLinePrinterTest, TerminalReceiptSetUpUsesItsDeviceAndLogsTheResult) {
    EnableLog();
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "Rct2"));
    // This is the mode in which SetOPOSProperties refuses to run; the variant under test takes the
    // device name as an argument instead.
    gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
    EXPECT_TRUE(Popup().SetOPOSPropertiesPOS2009("Rct2"));
    EXPECT_EQ(Popup().OPOSPOSPrinter1.DeviceName(), "Rct2");
    Popup().ResetPrinter();
    EXPECT_FALSE(Popup().SetOPOSPropertiesPOS2009("NotThere"));
    const std::string log = LogText();
    EXPECT_NE(log.find("-----------------------------SetOPOSPropertiesPOS2009: Rct2:True  1---------------------------"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("SetOPOSPropertiesPOS2009: NotThere:False  1"), std::string::npos) << log;
}

TEST_F(frmUKPopupLinePrinterTest, MaskedCardNumbers) {
    // A 0 in the mask shows the digit and an X hides it: 4 shown, 10 hidden, 6 shown. A 16-digit
    // number ends inside the last group, so only its final two digits appear there.
    gConfiguration.Mask = "0000XXXXXXXXXX000000";
    EXPECT_EQ(Popup().getMaskedString("4111111111111111"), "4111**********11");
    EXPECT_EQ(Popup().getMaskedString("4111111111111111111222"), "4111**********111112**")
        << "positions past the mask are masked";

    // An empty mask is built from the number itself: three shown at each end and the rest hidden,
    // which for 16 digits leaves 10 stars.
    gConfiguration.Mask.clear();
    EXPECT_EQ(Popup().getMaskedString("4111222233334444"), "411**********444");
    EXPECT_EQ(gConfiguration.Mask, "000**********000") << "the built mask stays in memory";
    EXPECT_EQ(Popup().getMaskedString("4111222233334444555"), "411**********444***")
        << "a later number of another length keeps digits 1-3 and 14-16";

    // The mask has to be cleared again, or the one built for 16 digits would be used. Five digits
    // leave nothing between the two groups of three, so the whole number stays readable.
    gConfiguration.Mask.clear();
    EXPECT_EQ(Popup().getMaskedString("12345"), "12345");
    EXPECT_EQ(gConfiguration.Mask, "000000");
}

} // namespace
} // namespace vx::eft::testing
