// The tender record window: the values and the signature of one tender
// entry, the signature file, the printed record and the journal viewer's
// road to it.
#include "eft/session/frmTenderInformation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "eft/session/tests/JournalTenderButton.h"
#include "eft/session/tests/TenderRecordTest.h"
#include "pad/PadBridge.h"
#include "platform/com/ModuleLoader.h"
#include "platform/com/Creation.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"
#include "platform/vb/testing/VbTesting.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;

class frmTenderInformationTest : public TenderRecordTest {
protected:
    void SetUp() override {
        TenderRecordTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the set-up would go on to add a tender regardless.
        if (HasFatalFailure()) return;
        AddTender(kVisa);
    }

    static frmTenderInformation& Window() { return forms::DefaultInstance<frmTenderInformation>(); }

    // Shows `transaction`'s first entry and answers the recordset left.
    static vb::Ref<ado::Recordset> Show(int transaction) {
        // The variable is passed by reference and ShowTenderDetails puts the signature rows in it,
        // so what is returned is no longer the tender set.
        vb::Ref<ado::Recordset> rs = TenderDetails(transaction);
        Window().ShowTenderDetails(rs);
        return rs;
    }

    static std::vector<std::string> Values() {
        std::vector<std::string> values;
        for (int i = 0; i < frmTenderInformation::kRows; ++i) values.push_back(Window().lblTenderDetails[i].Caption());
        return values;
    }

    // The values follow the field order of Tender, not the order on the window: "T-77" is last
    // here but seventh among the labels.
    const Tender kVisa{7,        1001,   "Visa", 12.5,      "XXXXXXXXXXXX1111", "A1B2C3", "J SMITH",
                       "BNK-04", "S-990", "L-123", "WA",    "1970-01-31",       "T-77"};
};

TEST_F(frmTenderInformationTest, ShowsTheTwelveValuesAndLeavesTheSignatureSet) {
    AddSignature(1001, "points-1001");
    vb::Ref<ado::Recordset> rs = Show(1001);

    const std::vector<std::string> captions = {
        "Transaction:",   "Description:",   "Amount:",         "AccountNumber:", "Approval Code:", "Bank Number:",
        "Transit Number:", "Serial Number:", "Account Holder:", "License",        "State:",         "Birthdate:"};
    // The captions are compared letter for letter; "License" is the one without a colon.
    for (int i = 0; i < frmTenderInformation::kRows; ++i) {
        EXPECT_EQ(Window().lblTenderCaption[i].Caption(), captions[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(Values(), (std::vector<std::string>{"1001", "Visa", "$12.50", "XXXXXXXXXXXX1111", "A1B2C3", "BNK-04",
                                                  "T-77", "S-990", "J SMITH", "L-123", "WA", "1970-01-31"}));
    EXPECT_EQ(Window().fraTender.Caption(), "Tender Information");
    EXPECT_FALSE(Window().VSPrinter1.Visible());

    // The caller's variable now holds the signature rows.
    ASSERT_TRUE(rs);
    // Not at the end means a signature row was found; with no signature stored the set that comes
    // back is empty.
    ASSERT_FALSE(rs->EOF());
    EXPECT_EQ(vb::CStr(rs->Field(vb::Variant("Signature"))), "points-1001");

    // The driver wrote the picture in the add-in's folder and was released.
    ASSERT_EQ(RecordingSigCap::Calls().size(), 1u);
    EXPECT_EQ(RecordingSigCap::Calls()[0].points, "points-1001");
    EXPECT_EQ(RecordingSigCap::Calls()[0].fileName, "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VxImageFile.bmp");
    EXPECT_EQ(RecordingSigCap::Live(), 0);
    EXPECT_EQ(Window().PVPicture1.Picture().path, ImageFile());
    EXPECT_EQ(Window().PVPicture1.Picture().width, 11) << "the picture is the file this display wrote";
}

// With the stand-in gone, the add-in's own driver has the pad bridge draw
// the stored points; no pad is needed for that.
TEST_F(frmTenderInformationTest, TheRealDriverDrawsTheStoredSignature) {
    sigCap_.reset();
    // The directory is added before RegisterServer, which has to find the bridge module there.
    com::AddModuleDirectory(VX_PAD_BRIDGE_DIR);
    ASSERT_EQ(com::RegisterServer(pad::bridge::kModulePath), com::S_OK);
    // Two 8-byte point records (x, y with high halves 0xFFFF) and the closing one.
    AddSignature(1001, std::string("\x10\x00\xFF\xFF\x08\x00\xFF\xFF\x40\x00\xFF\xFF\x20\x00\xFF\xFF"
                                   "\x01\x01\xFF\xFF\x01\x01\xFF\x01",
                                   24));
    Show(1001);
    const std::filesystem::path bitmap = files::MapPath(ImageFile()).host;
    std::ifstream in(bitmap, std::ios::binary);
    std::string head(2, '\0');
    // The read fails both when the file is absent and when it is shorter than two bytes.
    ASSERT_TRUE(in.read(head.data(), 2)) << "the driver wrote no picture";
    // A Windows bitmap file begins with "BM", so this tells a real picture from a file that was
    // merely created.
    EXPECT_EQ(head, "BM");
    EXPECT_EQ(Window().PVPicture1.Picture().path, ImageFile());
    EXPECT_GT(Window().PVPicture1.Picture().width, 0);
}

TEST_F(frmTenderInformationTest, AmountFollowsTheLocalesCurrencyFormat) {
    // Must be in force before Show, because the amount becomes text while the labels are being
    // filled.
    vb::testing::LocaleScope spain("es-ES");
    Show(1001);
    // Equality with FormatCurrency alone would also hold if the locale had no effect on either
    // side. The search for "12,50" below proves the decimal comma without depending on the
    // currency sign or its place.
    EXPECT_EQ(Window().lblTenderDetails[2].Caption(), vb::FormatCurrency(vb::Variant(vb::Currency::FromDouble(12.5))));
    EXPECT_NE(Window().lblTenderDetails[2].Caption().find("12,50"), std::string::npos)
        << Window().lblTenderDetails[2].Caption();
}

TEST_F(frmTenderInformationTest, NullBirthDateShowsEmptyAndNoSignatureLeavesThePictureEmpty) {
    // The host's own column is never Null; another schema's may be.
    vb::Ref<ado::Recordset> rs =
        Run("SELECT ID, TransactionNumber, Description, CreditCardNumber, CreditCardApprovalCode, Amount, "
            "AccountHolder, BankNumber, SerialNumber, License, State, NULL AS BirthDate, TransitNumber "
            "FROM TenderEntry WHERE TransactionNumber = ?",
            {1001});
    Window().ShowTenderDetails(rs);
    // Index 11 is the birth date, the last of the twelve values; the description checked next
    // shows that the Null did not stop the other labels from being filled.
    EXPECT_EQ(Window().lblTenderDetails[11].Caption(), "");
    EXPECT_EQ(Window().lblTenderDetails[1].Caption(), "Visa");
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->EOF()) << "the empty signature set replaces the tender set";
    EXPECT_TRUE(RecordingSigCap::Calls().empty());
    EXPECT_TRUE(Window().PVPicture1.Picture().empty());
}

TEST_F(frmTenderInformationTest, NullTextColumnFailsToTheCaller) {
    vb::Ref<ado::Recordset> rs =
        Run("SELECT ID, TransactionNumber, NULL AS Description, CreditCardNumber, CreditCardApprovalCode, Amount, "
            "AccountHolder, BankNumber, SerialNumber, License, State, BirthDate, TransitNumber "
            "FROM TenderEntry WHERE TransactionNumber = ?",
            {1001});
    // Unlike the birth date, a Null description is not turned into an empty text: VB's error 94,
    // invalid use of Null, comes out of ShowTenderDetails.
    try {
        Window().ShowTenderDetails(rs);
        // Reached only if nothing was thrown; without it a call that succeeded would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 94);
    }
}

TEST_F(frmTenderInformationTest, FailedWriteShowsTheFileAlreadyThereOrFails) {
    AddSignature(1001, "points-1001");
    RecordingSigCap::Writes() = false;

    // No file yet: loading it fails to the caller.
    try {
        Show(1001);
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        // VB's error 53, file not found, raised because the picture is loaded whether or not the
        // driver wrote it.
        EXPECT_EQ(e.Number(), 53);
    }

    // The file an earlier display left is shown again.
    const auto host = files::MapPath(ImageFile()).host;
    // Opening an output stream does not create missing folders, and the failed write above gives
    // no assurance that the folder exists.
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << RecordingSigCap::Bitmap(3, 2);
    Show(1001);
    // The width 3 comes from the 3 by 2 bitmap put there just above, so the picture on show is the
    // earlier file.
    EXPECT_EQ(Window().PVPicture1.Picture().width, 3);
    // The driver was asked both times; the second display did not skip it because a file was
    // already present.
    EXPECT_EQ(RecordingSigCap::Calls().size(), 2u);
}

TEST_F(frmTenderInformationTest, ImageFileNameGetsOneBackslash) {
    struct Case {
        const char* id;
        const char* folder;
        const char* expected;
    };
    // The separator is added only when the folder does not already end in one: "C:\\" gives
    // "C:\\VxImageFile.bmp", while the folder without a trailing backslash gets one.
    const Case cases[] = {
        {"folder", "C:\\Program Files\\Zarezuzedu\\Vx Tender", "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VxImageFile.bmp"},
        {"drive-root", "C:\\", "C:\\VxImageFile.bmp"},
        {"trailing", "D:\\Vx\\", "D:\\Vx\\VxImageFile.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(SignatureImageFile(c.folder), c.expected);
    }
}

TEST_F(frmTenderInformationTest, PrintsTheTenderRecordOnTheDevice) {
    AddSignature(1001, "points-1001");
    // The print click comes before the OK click, which closes the window and lets
    // PressTenderButton return.
    Script({Click("frmTenderInformation.cmdPrint"), Click("frmTenderInformation.cmdOk")});
    // The second argument is the printer name, expected again as the document's device.
    PressTenderButton(1001, "Back Office Laser");

    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
    ASSERT_EQ(PrintedDocuments().size(), 1u);
    const Printed& doc = PrintedDocuments()[0];
    EXPECT_EQ(doc.device, "Back Office Laser");
    ASSERT_EQ(doc.pages.size(), 1u);
    const forms::ReportPage& page = doc.pages[0];
    ASSERT_EQ(page.tables.size(), 2u);

    // Width inside the margins: 12240 - 1440 - 1440.
    const forms::ReportTable& title = page.tables[0];
    EXPECT_EQ(title.header, (std::vector<std::string>{"Dozez Ezezezedud Manager Tender Record"}));
    ASSERT_EQ(title.columns.size(), 1u);
    EXPECT_EQ(title.columns[0].width, 9360);
    // The laid-out rows: the header, then the body's three empty rows.
    EXPECT_EQ(title.rows.size(), 4u);
    EXPECT_EQ(title.fontSize, 15);
    EXPECT_TRUE(title.fontBold);
    EXPECT_EQ(vb::CLng(title.settings.at(108)), 7);
    EXPECT_EQ(vb::CLng(title.settings.at(132)), 0);

    const forms::ReportTable& detail = page.tables[1];
    EXPECT_TRUE(detail.header.empty());
    ASSERT_EQ(detail.columns.size(), 2u);
    // Two equal columns share the 9360 of the title: 9360 / 2 = 4680.
    EXPECT_EQ(detail.columns[0].width, 4680);
    EXPECT_EQ(detail.columns[1].width, 4680);
    EXPECT_EQ(detail.fontSize, 12);
    EXPECT_FALSE(detail.fontBold);
    using Row = std::vector<std::string>;
    // The twelve values in the window's order, split into groups by four empty rows, with the
    // signature heading last: 12 + 4 + 1 = 17 rows. The empty rows and the heading hold one cell,
    // not two.
    const std::vector<Row> rows = {
        {"Transaction:", "1001"}, {"Description:", "Visa"}, {"Amount:", "$12.50"}, {""},
        {"AccountNumber:", "XXXXXXXXXXXX1111"}, {"Approval Code:", "A1B2C3"}, {"Bank Number:", "BNK-04"}, {""},
        {"Transit Number:", "T-77"}, {"Serial Number:", "S-990"}, {""},
        {"Account Holder:", "J SMITH"}, {"License", "L-123"}, {"State:", "WA"}, {"Birthdate:", "1970-01-31"}, {""},
        {"Signature:"}};
    EXPECT_EQ(detail.rows, rows);

    // The signature under the tables, at the left margin and 0.45 of the page height plus 20.
    ASSERT_EQ(page.pictures.size(), 1u);
    EXPECT_EQ(page.pictures[0].path, ImageFile());
    EXPECT_EQ(page.pictures[0].x, 1440);
    // In twips, a letter page is 15840 high: 0.45 * 15840 = 7128, and 7128 + 20 = 7148.
    EXPECT_EQ(page.pictures[0].y, 7148);
}

TEST_F(frmTenderInformationTest, PrintFailureShowsTheErrorBoxAndKeepsTheWindow) {
    // Replaces the printing device with one that always raises, so the error starts in the print
    // step after the window is already open.
    forms::SetReportPrinter([](const std::string&, const std::vector<forms::ReportPage>&) {
        vb::Raise(482, "Printer", "Printer error");
    });
    // The OK click can only be carried out if the window survived the error, so the script itself
    // checks that it stays open.
    Script({Click("frmTenderInformation.cmdPrint"), Answer(forms::vbOK, "Error No : 482"),
            Click("frmTenderInformation.cmdOk")});
    PressTenderButton(1001, "");
    auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u) << forms::transcript::Text();
    // The line break straight after the label means the box names no function.
    EXPECT_NE(boxes[0].prompt.find("Function Name \r\n"), std::string::npos) << boxes[0].prompt;
}

TEST_F(frmTenderInformationTest, ViewerShowsTheErrorBoxWhenTheDriverCannotBeCreated) {
    AddSignature(1001, "points-1001");
    sigCap_.reset();
    Script({Answer(forms::vbOK, "Error No : 429")});
    PressTenderButton(1001, "");
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u) << forms::transcript::Text();
    // IsLoaded is asked first, so Visible is read only from a window that is loaded.
    EXPECT_FALSE(Window().IsLoaded() && Window().Visible()) << "the details window is not shown";
}

TEST_F(frmTenderInformationTest, ViewerTellsWhenTheReceiptHasNoTenders) {
    // SetUp adds its tender under 1001, so 4242 finds no rows. The script holds only the answer to
    // the box, with no click for a window.
    Script({Answer(forms::vbOK, "No tenders were found for this receipt")});
    PressTenderButton(4242, "");
    EXPECT_EQ(forms::transcript::Boxes().size(), 1u) << forms::transcript::Text();
}

} // namespace
} // namespace vx::eft::testing
