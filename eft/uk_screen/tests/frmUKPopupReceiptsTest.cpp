// frmUKPopupReceiptsTest.cpp - the card terminal's receipt files read,
// deleted and printed on the register's recording printer objects and on
// the add-in's own OPOS printer, and the customer-not-present receipt built
// from the store row or the VUR 2009 request, with a pinned UK locale and
// clock.
#include "eft/uk_screen/tests/UKPopupTest.h"
#include "eft/uk_screen/tests/RecordingRegister.h"

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionSettings.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/data/modSessionStartup.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/opos/Printer.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Locale.h"

namespace vx::eft::testing {
namespace {

// The rule line of a receipt is four spaces followed by these 35 hyphens, and it appears twice in
// the body, under the time and under CONFIRMED.
const std::string kHyphens(35, '-');

// Each test leaves a receipt file or a card result for the popup, calls one of its receipt methods
// and checks the returned text, the ordered call log of the recording session, or the paper text
// of a registered printer. SetUp starts from terminal mode with receipts on, customer present,
// printer 1 on and printer 2 off, so a test states just the options it changes.
class frmUKPopupReceiptsTest : public UKPopupTest {
protected:
    void SetUp() override {
        UKPopupTest::SetUp();
        // The expected text depends on this locale and on the clock below: 14:05 on 15 December
        // 2026 must print as 15/12/2026 and 02:05 PM. With day 15, a swapped day and month would
        // show at once.
        vb::ApplyLocaleProfile("en-GB");
        vb::FixClock(vb::MakeDate(2026, 12, 15, 14, 5, 0));
        gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam;
        gstrPCRValue = "True";
        gstrMotsValue = "False";
        gstrPrinter1Value = "True";
        gstrPrinter2Value = "False";
        // Two references to one object: session_ keeps the concrete type, so tests can set up
        // printer1 and read calls, while gobjSession is the global reference the popup works
        // through.
        session_ = vb::MakeObject<RecordingSession>();
        gobjSession = vb::ObjectRef(session_);
    }
    // Session, clock and locale are global state, so they are put back here; otherwise the next
    // fixture in the same process would inherit the fixed time and the UK formats.
    void TearDown() override {
        gobjSession = nullptr;
        session_ = nullptr;
        vb::UseRealClock();
        vb::ApplyLocaleProfile("en-US");
        UKPopupTest::TearDown();
    }
    // The card-not-present result of a sale of `amount` with card `pan`.
    void CNPResult(double amount, const std::string& pan) {
        // "True" means the customer is not present. It also changes how Print_Pellam_RctPOS2009
        // takes its argument: as a copy code such as "M" instead of a file name.
        gstrMotsValue = "True";
        // The mask is applied by position: 0 shows a digit and X prints a star. For
        // 4111111111111111 that gives 4111, ten stars and 11; the mask has 20 places, so its last
        // four go unused with a 16-digit number.
        gConfiguration.Mask = "0000XXXXXXXXXX000000";
        Popup().gcurrAmount = Money(amount);
        OutRecord& out = WorkingOutRecord();
        out.Scheme = "VISA";
        out.Pan = pan;
        out.Expiry = "2712";
        out.EFTSequence = "0042";
        out.AuthorisationCode = "AUTH42";
    }
    // The receipt lines from the date line on, for the result of CNPResult.
    static std::string BodyFromDate(const std::string& kind, const std::string& request, const std::string& amount,
                                    const std::string& cardLine) {
        std::string t;
        // Every element is a std::string because the list's type is deduced from its elements;
        // mixing in bare literals would not compile.
        for (const std::string& line :
             {std::string("    Date : 15/12/2026"), std::string("    Time : 02:05 PM"), "    " + kHyphens,
              std::string("    VISA")}) {
            t += line + "\r\n";
        }
        // An empty cardLine drops the whole line instead of leaving a blank one, which is what a
        // copy without a card number looks like.
        if (!cardLine.empty()) t += cardLine + "\r\n";
        // AMOUNT and TOTAL carry the same value because CNPResult sets no cash back. The two empty
        // strings at the end leave two blank lines after the thank-you line.
        for (const std::string& line :
             {std::string("    Expiry: 2712"), std::string(), std::string("    KEYED CNP"), "    " + kind,
              std::string(), "    " + request, "    AMOUNT       GBP " + amount, "    TOTAL        GBP " + amount,
              std::string(), std::string("    CONFIRMED"), "    " + kHyphens, std::string("    Please Keep This Receipt"),
              std::string("    For your Records"), std::string("    EFTSN :   0042"),
              std::string("    Auth Code :   AUTH42"), std::string(), std::string("    Thank you for your custom"),
              std::string(), std::string()}) {
            t += line + "\r\n";
        }
        return t;
    }

    // Tests write with the full path but hand the popup the bare file name, so these constants
    // must stay in the folder where the popup looks.
    static constexpr const char* kReceipt1 = "C:\\Vx\\Receipt1.txt";
    static constexpr const char* kReceipt2 = "C:\\Vx\\Receipt2.txt";
    // The file is read as comma-separated fields, not as lines. The quoted field keeps its comma
    // and stays on one line, while AUTH,123 becomes two lines.
    const std::string kFileText = "MERCHANT COPY\r\n\"AMOUNT, GBP 5.00\"\r\nAUTH,123\r\n";
    // Each field is put after a line end and two spaces, so the text starts with a blank line and
    // has no line end after its last field.
    const std::string kReceiptText = "\r\n  MERCHANT COPY\r\n  AMOUNT, GBP 5.00\r\n  AUTH\r\n  123";
    vb::Ref<RecordingSession> session_;
};

TEST_F(frmUKPopupReceiptsTest, ReceiptFileBecomesTwoBlankIndentedLinesAndIsDeleted) {
    WriteFile(kReceipt1, kFileText);
    EXPECT_EQ(Popup().Prn_Pellam_CPRct("Receipt1.txt"), kReceiptText);
    EXPECT_FALSE(FileExists(kReceipt1));
    EXPECT_EQ(Popup().Prn_Pellam_CPRct("Receipt1.txt"), "") << "no file, no text";
}

// A run of empty lines shrinks to one, and that one still gets the two-space indent. In the first
// row the three empty lines between A and B become a single line of two spaces.
TEST_F(frmUKPopupReceiptsTest, RunsOfEmptyLinesKeepOneWhereverTheyAre) {
    struct Row {
        const char* id;
        std::string file;
        std::string text;
    };
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "\r\n";
    const Row table[] = {
        {"three between two lines", "A\r\n\r\n\r\n\r\nB\r\n", "\r\n  A\r\n  \r\n  B"},
        {"twelve between two lines", "A\r\n" + twelve + "B\r\n", "\r\n  A\r\n  \r\n  B"},
        {"twelve at the end", "A\r\nB\r\n" + twelve, "\r\n  A\r\n  B\r\n  "},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.id);
        WriteFile(kReceipt1, row.file);
        EXPECT_EQ(Popup().Prn_Pellam_CPRct("Receipt1.txt"), row.text);
        EXPECT_FALSE(FileExists(kReceipt1)) << "read to its end, closed and deleted";
    }
}

TEST_F(frmUKPopupReceiptsTest, ReceiptGoesToHostPrinterOneAfterTheFileIsGone) {
    WriteFile(kReceipt1, kFileText);
    // Starts as true so that the test also fails if the print hook is never run.
    bool fileThereAtPrint = true;
    session_->printer1->onPrint = [&] { fileThereAtPrint = FileExists(kReceipt1); };
    Popup().Print_Pellam_Rct("Receipt1.txt");
    // The order matters: the device is claimed and enabled before printing, and the paper is cut
    // before the claim is released and the device disabled. The three line ends after the text are
    // added by the print step, not by the file reader.
    EXPECT_EQ(session_->calls, (CallList{"Release", "claim", "CO.DeviceEnabled=True",
                                         "PrintNormal 2," + kReceiptText + "\r\n\r\n\r\n", "CO.CutPaper 100",
                                         "Release", "CO.DeviceEnabled=False"}));
    EXPECT_FALSE(fileThereAtPrint);
    EXPECT_FALSE(Popup().mobjReceiptPrinter1) << "the printer is let go after the receipt";
}

TEST_F(frmUKPopupReceiptsTest, PrinterOptionsAndStatesDecideWhatIsPrinted) {
    // The full call sequence of one printed receipt. The rows below show which part of it remains
    // when an option or a printer state stops the printing.
    const CallList printed = {"Release", "claim", "CO.DeviceEnabled=True",
                              "PrintNormal 2," + kReceiptText + "\r\n\r\n\r\n", "CO.CutPaper 100", "Release",
                              "CO.DeviceEnabled=False"};
    struct Row {
        const char* id;
        const char* printer1;
        const char* printer2;
        bool enabled;
        // Result of the claim call; 0 is success. With 106 the device is still enabled, but
        // nothing is printed or cut, and the closing release and disable still follow.
        std::int32_t claim;
        CallList calls;
    } rows[] = {
        {"neither printer", "False", "False", true, 0, {}},
        {"printing disabled: released and disabled only", "True", "False", false, 0,
         {"Release", "CO.DeviceEnabled=False"}},
        {"claim refused", "True", "False", true, 106,
         {"Release", "claim", "CO.DeviceEnabled=True", "Release", "CO.DeviceEnabled=False"}},
        {"printer 2 only", "False", "True", true, 0, {}},
    };
    // Printer 2 makes the same calls, logged with the prefix "2:". The index must keep pointing at
    // the "printer 2 only" row, so add new rows after it or change the index.
    for (auto& call : printed) rows[3].calls.push_back("2:" + call);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The log grows across calls, so it is emptied for each row. The file is written anew
        // below because every print deletes it.
        session_->calls.clear();
        gstrPrinter1Value = row.printer1;
        gstrPrinter2Value = row.printer2;
        session_->printer1->printEnabled = row.enabled;
        session_->printer1->claimResult = row.claim;
        WriteFile(kReceipt1, kFileText);
        Popup().Print_Pellam_Rct("Receipt1.txt");
        EXPECT_EQ(session_->calls, row.calls);
        EXPECT_FALSE(FileExists(kReceipt1)) << "read and deleted in every case";
    }
}

// With receipts off, the timer and the dispatcher return before touching the files. The check in
// Prn_Pellam_CPRct works differently: it answers an empty text but still deletes the file, so a
// caller that skips the dispatcher loses the receipt.
TEST_F(frmUKPopupReceiptsTest, PrintReceiptsOffLeavesTheFilesToTheDispatchers) {
    gstrPCRValue = "False";
    WriteFile(kReceipt1, kFileText);
    WriteFile(kReceipt2, kFileText);
    Popup().tmrRct_Timer();
    Popup().Print_Pellam_RctPOS2009("Receipt1.txt");
    EXPECT_TRUE(FileExists(kReceipt1));
    EXPECT_TRUE(FileExists(kReceipt2));
    EXPECT_TRUE(session_->calls.empty());
    EXPECT_EQ(Popup().Prn_Pellam_CPRct("Receipt1.txt"), "");
    EXPECT_FALSE(FileExists(kReceipt1)) << "called on its own it deletes its file";
}

TEST_F(frmUKPopupReceiptsTest, TimerTickPrintsBothFilesOnTheHostPrinter) {
    WriteFile(kReceipt1, "ONE\r\n");
    WriteFile(kReceipt2, "TWO\r\n");
    Popup().tmrRct_Timer();
    // Two receipts of seven calls each. The print is the fourth call of a sequence, hence index 3
    // for the first file and 3 + 7 = 10 for the second; the ASSERT keeps those indexes in range.
    ASSERT_EQ(session_->calls.size(), 14u);
    EXPECT_EQ(session_->calls[3], "PrintNormal 2,\r\n  ONE\r\n\r\n\r\n");
    EXPECT_EQ(session_->calls[10], "PrintNormal 2,\r\n  TWO\r\n\r\n\r\n");
    session_->calls.clear();
    Popup().tmrRct_Timer();
    EXPECT_TRUE(session_->calls.empty()) << "no files, nothing printed";
}

TEST_F(frmUKPopupReceiptsTest, WindowsHostPrinterGetsTheTextAsOneDocument) {
    ASSERT_TRUE(opos::RegisterPrinter("Front Desk", true));
    // Type 1 sends the text to the Windows printer and not through the claim, print and cut calls.
    // The one call left on the host's object switches it on, which is needed because it starts as
    // off.
    session_->printer1->printerType = 1;
    session_->printer1->on = false;
    WriteFile(kReceipt1, "THANK YOU\r\nA, B\r\n");
    Popup().Print_Pellam_Rct("Receipt1.txt");
    EXPECT_EQ(session_->calls, (CallList{"ison=True"}));
    // The end-of-document line comes once, after all the fields, so the receipt was not sent as
    // one document per line. The field after the comma in "A, B" loses its leading space; the two
    // spaces before B are the usual indent.
    EXPECT_EQ(opos::PaperText("Front Desk"),
              std::string("\n  THANK YOU\n  A\n  B\n\n\n") + opos::kEndOfDocumentLine + "\n");
}

TEST_F(frmUKPopupReceiptsTest, OwnPrinterOpensItsDeviceAndIsResetAfterwards) {
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "RCPT1"));
    // Type 0 selects the OPOS route, and the name below must match the registered device for the
    // open to succeed.
    gintPrinterOneType = 0;
    gstrPrinterOneName = "RCPT1";
    WriteFile(kReceipt1, "ONE\r\n");
    Popup().Print_Pellam_RctPOS2009("Receipt1.txt");
    EXPECT_EQ(opos::PaperText("RCPT1"), std::string("\n  ONE\n\n\n") + opos::kCutLine + "\n");
    EXPECT_EQ(Popup().OPOSPOSPrinter1.DeviceName(), "RCPT1");
    EXPECT_FALSE(Popup().OPOSPOSPrinter1.DeviceEnabled());
    // A claim is exclusive, so a second control can get one with a timeout of 0 only if the
    // popup's control has released its own.
    opos::OPOSPOSPrinter other;
    other.Open("RCPT1");
    EXPECT_EQ(other.ClaimDevice(0), 0) << "the control's claim was given up";
    other.Close();
    EXPECT_TRUE(session_->calls.empty()) << "the register's printers are not used";
}

// No printer name is set here, so the set-up fails. The file has been read and deleted by then,
// which means the receipt is not kept for a later try.
TEST_F(frmUKPopupReceiptsTest, Vur2009HostWithoutOwnPrinterPrintsNothingAndResetsTheControl) {
    gflagPOS2009 = true;
    WriteFile(kReceipt1, "ONE\r\n");
    Popup().Print_Pellam_RctPOS2009("Receipt1.txt");
    EXPECT_FALSE(FileExists(kReceipt1));
    EXPECT_FALSE(Popup().OPOSPOSPrinter1.DeviceEnabled());
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << "a set-up that answers False is no error";
}

TEST_F(frmUKPopupReceiptsTest, Vur2009ReceiptTakesTheStoreFromTheRequest) {
    gflagPOS2009 = true;
    gobjTransInfo = vb::MakeObject<clsTransInfo>();
    // The surrounding blanks must be trimmed: the expected name line has exactly eight spaces
    // before Vx Store, while the other store lines have four.
    gobjTransInfo->Name = " Vx Store ";
    gobjTransInfo->StreetAddress1 = "1 High St";
    gobjTransInfo->City = "Leeds";
    gobjTransInfo->StateOrProvince = "WY";
    gobjTransInfo->ZipOrPostalCode = "LS1 1AA";
    gobjTransInfo->PhoneNumber = "0113 000";
    CNPResult(12.50, "4111111111111111");
    const std::string store =
        "\r\n\r\n        Vx Store\r\n    1 High St\r\n    Leeds, WY  LS1 1AA\r\n    0113 000\r\n\r\n";
    EXPECT_EQ(Popup().Prn_CNPRct_PellamPOS2009("M"),
              "    *** MERCHANT COPY ***" + store +
                  BodyFromDate("SALE", "Please debit my account", "12.50", "    4111**********11"));
    // With an unknown code the text begins directly with the store block, and the expiry line
    // follows the scheme line.
    EXPECT_EQ(Popup().Prn_CNPRct_PellamPOS2009("X"),
              store + BodyFromDate("SALE", "Please debit my account", "12.50", ""))
        << "another code has no title and no card number";
    gstrPCRValue = "False";
    EXPECT_EQ(Popup().Prn_CNPRct_PellamPOS2009("M"), "");
}

TEST_F(frmUKPopupReceiptsTest, NotPresentDispatcherPrintsTheComposedCopy) {
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "RCPT1"));
    gflagPOS2009 = true;
    gstrPrinterOneName = "RCPT1";
    gobjTransInfo = vb::MakeObject<clsTransInfo>();
    CNPResult(12.50, "4111111111111111");
    // "M" is a copy code here, since CNPResult has set the customer to not present; no receipt
    // file is involved.
    Popup().Print_Pellam_RctPOS2009("M");
    const std::string paper = opos::PaperText("RCPT1");
    EXPECT_NE(paper.find("    *** MERCHANT COPY ***"), std::string::npos) << paper;
    // The line end in the search text proves that nothing follows the last two digits.
    EXPECT_NE(paper.find("    4111**********11\n"), std::string::npos) << "the merchant copy is masked";
    EXPECT_EQ(paper.find("4111111111111111"), std::string::npos) << "the full number never reaches paper";
}

// The classic host's receipt, with the connected sample store's
// configuration row.
class frmUKPopupStoreReceiptTest : public frmUKPopupReceiptsTest {
protected:
    void SetUp() override {
        frmUKPopupReceiptsTest::SetUp();
        // A failed ASSERT in SetUp leaves it at once and the test body is skipped, so no test runs
        // on a missing database.
        ASSERT_TRUE(gobjDatabase) << "the fixture connects the sample store";
        std::int32_t affected = 0;
        // There is no WHERE clause, so every configuration row gets these values and it does not
        // matter which one the receipt reads.
        gobjDatabase->Execute("UPDATE Configuration SET StoreName = 'Vx Store', StoreAddress1 = '1 High St', "
                              "StoreCity = 'Leeds', StoreState = 'WY', StoreZip = 'LS1 1AA', StorePhone = '0113 000'",
                              affected);
    }
};

TEST_F(frmUKPopupStoreReceiptTest, MerchantCopyOfASaleHasTheStoreBlockAndTheMaskedNumber) {
    CNPResult(12.50, "4111111111111111");
    EXPECT_EQ(Popup().Prn_Pellam_CNPRct("M"),
              "    *** MERCHANT COPY ***\r\n\r\n        Vx Store\r\n    1 High St\r\n    Leeds, WY  LS1 1AA\r\n"
              "    0113 000\r\n\r\n" +
                  BodyFromDate("SALE", "Please debit my account", "12.50", "    4111**********11"));
}

// This copy ignores the mask: twelve stars replace the first twelve characters and the rest is
// printed as it is. So 19 digits leave seven visible and 12 leave none. The sign of the amount
// picks the wording: -3.25 is a REFUND printed as 3.25, and zero counts as a SALE.
TEST_F(frmUKPopupStoreReceiptTest, CardholderCopyShowsTwelveStarsAndTheRest) {
    struct Row {
        const char* id;
        std::string pan;
        double amount;
        std::string kind, request, value, cardLine;
    } rows[] = {
        {"16 digits", "4111111111111111", 12.50, "SALE", "Please debit my account", "12.50", "    ************1111"},
        {"19 digits", "4111111111111234567", 12.50, "SALE", "Please debit my account", "12.50",
         "    ************1234567"},
        {"12 characters", "411111111111", 0, "SALE", "Please debit my account", "0.00", "    ************"},
        {"refund", "4111111111111111", -3.25, "REFUND", "Please credit my account", "3.25", "    ************1111"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        CNPResult(row.amount, row.pan);
        const std::string text = Popup().Prn_Pellam_CNPRct("C");
        const std::string body = BodyFromDate(row.kind, row.request, row.value, row.cardLine);
        // Without this check a shorter text would make the unsigned subtraction below wrap round,
        // and substr would throw instead of reporting a mismatch.
        ASSERT_GE(text.size(), body.size());
        EXPECT_EQ(text.substr(0, 27), "    *** CARDHOLDER COPY ***");
        EXPECT_EQ(text.substr(text.size() - body.size()), body);
    }
}

TEST_F(frmUKPopupStoreReceiptTest, ShortCardNumberIsReportedAndGivesNoCopy) {
    // Eleven digits, one fewer than the twelve that the stars replace. The error ends in a message
    // box, which the script has to answer.
    CNPResult(12.50, "41111111111");
    Script({forms::step::Answer(forms::vbOK)});
    EXPECT_EQ(Popup().Prn_Pellam_CNPRct("C"), "");
    ASSERT_FALSE(Prompts().empty());
    EXPECT_NE(Prompts().back().find("Prn_Pellam_CNPRct in UKPopUp"), std::string::npos) << Prompts().back();
}

TEST_F(frmUKPopupStoreReceiptTest, WithoutAStoreRowTheTitleAndDateShareALine) {
    std::int32_t affected = 0;
    gobjDatabase->Execute("DELETE FROM Configuration", affected);
    CNPResult(12.50, "4111111111111111");
    const std::string text = Popup().Prn_Pellam_CNPRct("M");
    // The title has no line end of its own; the store block brings it. The title takes 25
    // characters and the date line the next 20, so the cut at 45 falls before the last digit of
    // the year.
    EXPECT_EQ(text.substr(0, 45), "    *** MERCHANT COPY ***    Date : 15/12/202");
    gstrPCRValue = "False";
    EXPECT_EQ(Popup().Prn_Pellam_CNPRct("M"), "");
}

} // namespace
} // namespace vx::eft::testing
