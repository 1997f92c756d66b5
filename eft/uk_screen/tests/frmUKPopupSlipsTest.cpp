// frmUKPopupSlipsTest.cpp - the UK card slips on the register's OPOS
// printer: their layouts, the refund wording, the once-per-transaction
// flags, the store header, the card-range lookup, masking and the chip block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "eft/data/modSessionSettings.h"
#include "eft/session/modSessionChecks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/tests/SlipLines.h"
#include "eft/uk_screen/tests/UKSlipTest.h"
#include "platform/files/WindowsPath.h"

namespace vx::eft::testing {
namespace {

using slip::C;
using slip::Dots;
using slip::LR;
using Lines = std::vector<std::string>;

// Checks the printed slips by comparing lists of spool lines, built up from expected pieces such
// as this tail and the fixture's header and reference lines. The fixture seeds a keyed Visa sale
// on a working printer; a test changes the globals, popup fields or result record it cares about,
// calls the print methods and reads the spool back. The spool keeps growing during a test, so Mark
// and SinceMark cut out the lines of the latest calls. Slips guarded by a flag print again only
// after NewTransaction, while the void slip can be repeated freely.
const Lines kSlipEnd = {"", "", "", "", "<cut 100>"};  // four feed lines and the cut
// Stands between the amounts and the closing lines of a half slip when the cardholder has to sign.
// A PIN-verified sale prints its chip block instead, so tests look for "Signature:" to tell the
// two apart.
const Lines kSignatureBlock = {Dots(), "Signature Verified", " ", "Signature:", " ", " ", " ", Dots()};

// Holds the seeded sale and the helpers that build expected lines. Because the globals are set
// again in SetUp, a test may change them without restoring them, but rows inside one test share
// state and must reset what they depend on.
class frmUKPopupSlipsTest : public UKSlipTest {
protected:
    // Sets up in dependency order: base fixture, printer, store, card table, then the sale itself.
    // The values are chosen so that each can be recognised on paper, such as amount 1234.5
    // printing as "1,234.50" with its thousands separator.
    void SetUp() override {
        UKSlipTest::SetUp();
        // A fatal assertion in a called function leaves only that function, so each step is
        // checked here. Without this, setup would carry on with a half-built fixture and the test
        // would fail for misleading reasons.
        if (HasFatalFailure()) return;
        UseOposPrinter();
        if (HasFatalFailure()) return;
        // The second address line and the state are left empty on purpose: the first must print no
        // line, the second still leaves its separator in "Leeds, , UK".
        SeedStore("Vx Store", "1 High St", "", "Leeds", "", "UK", "0113 496 0000");
        if (HasFatalFailure()) return;
        // The two lines have different numbers of fields, and the card name is the last field in
        // both. The bounds are compared as text, so "4111111111111111" falls between "400000" and
        // "499999" and gives VISA.
        WriteFile("C:\\Vx\\IINTable.txt", "300000;399999;x;y;z;AMEX\r\n400000;499999;2;0;VISA\r\n");
        // The mask works by position from the left: four digits shown, ten hidden, the rest shown.
        // A 16-digit number therefore ends in two visible digits, "4111**********11", and a
        // 15-digit one in a single digit.
        gConfiguration.Mask = "0000XXXXXXXXXX000000";
        // Printed in front of the sequence number, so till 7 with sequence 1234 appears as
        // "7/1234" on the EFTSN line.
        gCardAuth.TillID = 7;
        gintTransactionKind = 1;
        eft::gcurrAmount = Money(1234.5);
        eft::gcurrCash = Money(0);
        gCardReadState = NotStarted;
        OutRecord& r = WorkingOutRecord();
        r.Result = "0";
        // A keyed expiry prints in the order it is stored, "25/12". An expiry taken from track
        // data is turned round to month first, "12/25", which lets the tests tell which source was
        // used.
        r.Expiry = "2512";
        r.DateTime = "20241231235959";
        r.Merchant = "M123";
        r.TerminalID = "T9";
        r.EFTSequence = "1234";
        r.AuthorisationCode = "AUTH01";
        // The customer copy is printed by a call without arguments, so a keyed number and expiry
        // have to be in place on the form before it runs.
        Popup().txtPAN.Text("4111111111111111");
        Popup().txtExpiry.Text("2512");
    }

    // Expected header for the store seeded in SetUp. It has four lines, not five, because the
    // empty second address line takes no space on the slip.
    Lines Header() { return {C("Vx Store"), C("1 High St"), C("Leeds, , UK"), C("Tel: 0113 496 0000")}; }
    // Expected reference lines for the seeded result record. The date and time come from one
    // string: "20241231235959" is split into "2024/12/31" and "23:59:59".
    Lines Reference() {
        return {LR("Auth Code:", "AUTH01"), LR("MID:", "M123"), LR("TID:", "T9"), LR("EFTSN:", "7/1234"),
                LR("2024/12/31", "23:59:59")};
    }
    // Concatenates the pieces in the order given. Comparing one joined list with the whole spool
    // checks order and completeness, so an extra, missing or swapped line fails the test.
    static Lines Join(std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    // Forgets what was printed so far (the spool lines before now).
    void Mark() { mark_ = OposLines().size(); }
    // Reads the spool afresh on each call and skips the lines counted by the last Mark. Before the
    // first Mark the count is zero and the whole spool is returned.
    Lines SinceMark() {
        const Lines all = OposLines();
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(mark_), all.end());
    }
    // A new transaction: the entries clear the slip flags.
    void NewTransaction() {
        // A flag left set makes the matching print call do nothing, so a loop that prints a
        // flagged slip for each row must come through here first. The spool, card state and chip
        // data are left as they were.
        Popup().mblnMerchantSlipPrinted = false;
        Popup().mblnSignatureSlipPrinted = false;
        Popup().mblnReversalSlipPrinted = false;
        Popup().mblnRecordSlipPrinted = false;
    }

private:
    // Number of spool lines to skip, not a position in characters. It is valid only while the
    // spool grows.
    std::size_t mark_ = 0;
};

// The merchant copy is made by two calls: the first prints the header through the expiry and
// leaves the slip open, the second continues with the entry line and cuts. The customer copy is
// one call, and puts the entry line before the expiry instead of after it.
TEST_F(frmUKPopupSlipsTest, KeyedSaleMerchantCopyAndCustomerCopy) {
    EnableLog();
    // A cash amount other than zero brings in the cashback and total lines; here 1,234.50 plus
    // 5.00 gives 1,239.50. With zero cash only the Sterling line is printed.
    eft::gcurrCash = Money(5);
    Popup().PrintMerchantCopy("4111111111111111", "2512");
    Popup().PrintHalfSignatureSlip();
    const Lines merchant = Join({Header(),
                                 {" ", C("Merchant Copy"), " ", C("PURCHASE"), LR("4111**********11", "VISA"),
                                  LR("Expiry:", "25/12"), LR("Keyed", "CP")},
                                 Reference(),
                                 {" ", LR("Sterling", "1,234.50"), LR("Cashback", "5.00"), LR("Total", "1,239.50")},
                                 kSignatureBlock,
                                 {"Your Account will be debited with the above amount."},
                                 kSlipEnd});
    EXPECT_EQ(OposLines(), merchant);

    // Starts a new window so that the customer copy can be compared on its own, although the
    // merchant copy is still in the spool.
    Mark();
    Popup().PrintRecordSlip();
    const Lines customer = Join({Header(),
                                 {" ", C("Customer Copy"), " ", C("PURCHASE"), LR("4111**********11", "VISA"),
                                  LR("Keyed", "CP"), LR("Expiry:", "25/12")},
                                 Reference(),
                                 {" ", "Confirmed", " ", LR("Sterling", "1,234.50"), LR("Cashback", "5.00"),
                                  LR("Total", "1,239.50"), "Your Account will be debited with the above amount.", " ",
                                  "Please retain for your records"},
                                 kSlipEnd});
    EXPECT_EQ(SinceMark(), customer);
    // Looks at the full spool, not just the lines since the mark, so both copies are covered by
    // the masking check.
    EXPECT_FALSE(Contains(OposLines(), "4111111111111111")) << "no slip shows the whole card number";
    const std::string log = LogText();
    EXPECT_NE(log.find("-----------------------------Print Half Signature slip2----------------------------"),
              std::string::npos);
    EXPECT_NE(log.find("-----------------------------Print Record Slip----------------------------"), std::string::npos);
}

// The reversal half is printed here without a first half, so it has neither header nor card
// number. Cash is still zero, which leaves out the cashback and total lines. It asks for a
// signature; the void slip further down does not.
TEST_F(frmUKPopupSlipsTest, ReversalHalfAndVoidSlip) {
    EnableLog();
    Popup().PrintHalfReversalSlip();
    EXPECT_EQ(OposLines(), Join({{LR("Keyed", "CP")}, Reference(), {" ", "VOID", LR("Sterling", "1,234.50")},
                                 kSignatureBlock, kSlipEnd}))
        << "a second half without its first starts with the entry line";
    EXPECT_NE(LogText().find("-----------------------------Print Half Reversal Slip2----------------------------"),
              std::string::npos);

    Mark();
    // A number in the result record takes precedence over the one typed on the form. Its name must
    // come from the record's scheme, as the seeded table has no range holding 5500.
    WorkingOutRecord().Pan = "5500005555555559";
    WorkingOutRecord().Scheme = "MASTERCARD";
    eft::gcurrCash = Money(5);
    Popup().PrintVoidSlip();
    EXPECT_EQ(SinceMark(), Join({Header(),
                                 {" ", C("PURCHASE"), LR("5500**********59", "MASTERCARD"), LR("Keyed", "CP"),
                                  LR("Expiry:", "25/12")},
                                 Reference(),
                                 {" ", "VOID", LR("Sterling", "1,234.50"), LR("Cashback", "5.00"),
                                  LR("Total", "1,239.50")},
                                 kSlipEnd}));
}

// The cash amount and the gratuity prompt would each add lines to a sale, so setting both shows
// that the refund itself suppresses them on the halves and the customer copy. The void slip
// follows another rule and still lists the cash.
TEST_F(frmUKPopupSlipsTest, RefundIsCreditedWithoutCashBackLines) {
    gintTransactionKind = 2;
    eft::gcurrAmount = Money(-12.5);
    eft::gcurrCash = Money(5);
    gCardAuth.PromptForGratuity = true;
    Popup().txtCityPin.Text("2.00");
    Popup().PrintMerchantCopy("4111111111111111", "2512");
    Popup().PrintHalfSignatureSlip();
    Popup().PrintHalfReversalSlip();
    Popup().PrintRecordSlip();
    const Lines lines = OposLines();
    // The title appears on the merchant's first half and on the customer copy. The Sterling line
    // counts three because both second halves and the customer copy carry it, while the first half
    // shows no amounts.
    EXPECT_EQ(Count(lines, C("REFUND")), 2);
    EXPECT_EQ(Count(lines, LR("Sterling", "12.50")), 3) << "the amount prints as a positive number";
    EXPECT_FALSE(Contains(lines, "Cashback"));
    EXPECT_FALSE(Contains(lines, "Total"));
    EXPECT_FALSE(Contains(lines, "Grat"));
    EXPECT_EQ(Count(lines, "Your Account will be credited with the above amount."), 2)
        << "the signature half and the customer copy";
    EXPECT_FALSE(Contains(lines, "debited"));

    Mark();
    Popup().PrintVoidSlip();
    const Lines voided = SinceMark();
    EXPECT_EQ(Count(voided, C("REFUND")), 1);
    EXPECT_EQ(Count(voided, LR("Cashback", "5.00")), 1) << "the void slip keeps its cash-back lines";
    // The refund is held as a negative amount, so the sum is -12.50 plus 5.00, or -7.50, and it
    // prints without its sign.
    EXPECT_EQ(Count(voided, LR("Total", "7.50")), 1);
}

// The second pass calls the same methods with the flags already set. Only the void slip, which has
// no flag, reaches paper again.
TEST_F(frmUKPopupSlipsTest, FlaggedSlipsPrintOncePerTransactionAndTheVoidSlipEveryTime) {
    for (int pass = 0; pass < 2; ++pass) {
        Popup().PrintMerchantCopy("4111111111111111", "2512");
        Popup().PrintHalfSignatureSlip();
        Popup().PrintHalfReversalSlip();
        Popup().PrintRecordSlip();
        Popup().PrintVoidSlip();
    }
    Lines lines = OposLines();
    EXPECT_EQ(Count(lines, C("Merchant Copy")), 1);
    EXPECT_EQ(Count(lines, C("Customer Copy")), 1);
    // Cuts count finished slips. The merchant's first half adds none because it stays open for the
    // half that follows; the first pass gives four cuts and the second pass one.
    EXPECT_EQ(Count(lines, "<cut 100>"), 5) << "signature half, reversal half, customer copy, two void slips";

    // With PCR off the flags are set all the same and nothing reaches paper.
    NewTransaction();
    // The setting is text, not a Boolean. It silences the void and error slips as well as the
    // flagged ones, but a flagged call still counts as done and will not print later if the
    // setting is turned back on.
    gstrPCRValue = "False";
    Mark();
    Popup().PrintMerchantCopy("4111111111111111", "2512");
    Popup().PrintHalfSignatureSlip();
    Popup().PrintHalfReversalSlip();
    Popup().PrintRecordSlip();
    Popup().PrintVoidSlip();
    Popup().Print_Error();
    EXPECT_TRUE(Popup().mblnMerchantSlipPrinted);
    EXPECT_TRUE(Popup().mblnSignatureSlipPrinted);
    EXPECT_TRUE(Popup().mblnReversalSlipPrinted);
    EXPECT_TRUE(Popup().mblnRecordSlipPrinted);
    EXPECT_TRUE(SinceMark().empty());

    // No printer kind: the same.
    NewTransaction();
    // Printing is switched back on so that the missing printer kind is the only thing left that
    // can keep the slip off the paper. The earlier mark still serves, as nothing was added since.
    gstrPCRValue = "True";
    gCardAuth.PrinterType = NoPrinter;
    Popup().PrintMerchantCopy("4111111111111111", "2512");
    Popup().PrintVoidSlip();
    EXPECT_TRUE(Popup().mblnMerchantSlipPrinted);
    EXPECT_TRUE(SinceMark().empty());
}

// The error slip has no store header and is not guarded by a flag. It ends with the same feed and
// cut as the card slips.
TEST_F(frmUKPopupSlipsTest, IncompleteTransactionLines) {
    Popup().Print_Error();
    EXPECT_EQ(OposLines(), Join({{" ", " ", "Error : Transaction is Incomplete"}, kSlipEnd}));
}

// The first half leaves paper hanging in the printer without a cut. Closing the form of an
// unsuccessful sale at that point has to print the error text and finish the slip.
TEST_F(frmUKPopupSlipsTest, UnloadAfterAFirstHalfAloneEndsTheSlip) {
    Popup().PrintMerchantCopy("4111111111111111", "2512");
    eft::gblnSuccess = false;
    Popup().UnloadForm(forms::vbFormCode);
    const Lines lines = OposLines();
    // The error slip needs three lines plus the five of the tail. Checking this first also keeps
    // the unsigned subtraction below from wrapping round on a short spool.
    ASSERT_GE(lines.size(), 3u + kSlipEnd.size());
    EXPECT_EQ(lines[lines.size() - kSlipEnd.size() - 1], "Error : Transaction is Incomplete");
}

// A separator follows the city even when the state is empty, and follows the state even when the
// country is empty. With no city or state, the country stands alone, and with all three empty the
// line is dropped.
TEST_F(frmUKPopupSlipsTest, StoreHeaderPlaceLine) {
    struct Row {
        const char* id;
        const char* city;
        const char* state;
        const char* country;
        const char* place;  // nullptr: no place line
    };
    const Row rows[] = {
        {"empty-state-keeps-both-separators", "Leeds", "", "UK", "Leeds, , UK"},
        {"all-three", "Leeds", "West Yorkshire", "UK", "Leeds, West Yorkshire, UK"},
        {"no-city", "", "West Yorkshire", "UK", "West Yorkshire, UK"},
        {"country-alone", "", "", "UK", "UK"},
        {"empty-country-leaves-a-separator", "Leeds", "West Yorkshire", "", "Leeds, West Yorkshire, "},
        {"none", "", "", "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        SeedStore("Vx Store", "", "", row.city, row.state, row.country, "");
        Mark();
        // The void slip suits a loop over rows because it can be printed repeatedly without
        // clearing any flag.
        Popup().PrintVoidSlip();
        const Lines lines = SinceMark();
        // The expected lines run on through the blank and the title, which proves that nothing
        // else was printed between the place line and the start of the card details.
        Lines expected = {C("Vx Store")};
        if (row.place) expected.push_back(C(row.place));
        expected.push_back(" ");
        expected.push_back(C("PURCHASE"));
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected)
            << "empty address lines and phone print nothing";
    }
}

// Date and time are cut out by fixed positions without checking the length. "2024123" gives year
// 2024, month 12 and day 3 with an empty time, and an empty string leaves just the separators "//"
// and "::".
TEST_F(frmUKPopupSlipsTest, ReferenceBlockDatesAndTitles) {
    struct Row {
        const char* id;
        std::int16_t kind;
        const char* dateTime;
        std::string title, dateLine;
    };
    // The rows also cover the title wording by transaction kind. Kind 9 has no wording, yet its
    // title line is still printed with empty text, and the slip goes on.
    const Row rows[] = {
        {"last-second-of-the-year", 1, "20241231235959", C("PURCHASE"), LR("2024/12/31", "23:59:59")},
        {"empty-date", 4, "", C("CASH ADVANCE"), LR("//", "::")},
        {"short-date", 5, "2024123", C("PURCHASE WITH CASHBACK"), LR("2024/12/3", "::")},
        {"cheque", 3, "20240101000000", C("CHEQUE GUARANTEE"), LR("2024/01/01", "00:00:00")},
        {"unknown-kind", 9, "20240101000000", C(""), LR("2024/01/01", "00:00:00")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gintTransactionKind = row.kind;
        WorkingOutRecord().DateTime = row.dateTime;
        Mark();
        Popup().PrintVoidSlip();
        const Lines lines = SinceMark();
        EXPECT_EQ(Count(lines, row.title), 1);
        EXPECT_EQ(Count(lines, row.dateLine), 1);
    }
}

// With a card that was read, number and expiry come from the card data, not from the keyed fields.
// The number starts after the first character and stops at "="; the expiry is the four digits
// after it, so "2512" prints as "12/25".
TEST_F(frmUKPopupSlipsTest, ReadCardNumbersAndExpiries) {
    gCardReadState = DataRead;
    Popup().txtRaw.Text(";4111111111111111=2512101?");
    gstrTrackData = ";4111111111111111=2512101";
    // Both arguments are empty, which forces the method to use the card data. The expected list
    // ends at the expiry, showing where the first half stops.
    Popup().PrintMerchantCopy("", "");
    EXPECT_EQ(OposLinesFrom(C("PURCHASE")),
              (Lines{C("PURCHASE"), LR("4111**********11", "VISA"), LR("Expiry:", "12/25")}))
        << "month / year from the track, the number cut from the card data";

    struct Row {
        const char* id;
        const char* track;
        std::string cardLine;
    };
    // The odd tracks must not stop the slip. Without "=" the rest of the text is the number; with
    // "=" in front there is no number, and then no card name is found either.
    const Row rows[] = {
        {"track", ";4111111111111111=2512", LR("4111**********11", "VISA")},
        {"no-equals-takes-all-after-the-first", ";4111111111111111", LR("4111**********11", "VISA")},
        {"equals-first-gives-no-number", "=2512", LR("", "")},
        {"empty-track", "", LR("", "")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The customer copy is flagged, so without this only the first row would print.
        NewTransaction();
        gstrTrackData = row.track;
        Mark();
        Popup().PrintRecordSlip();
        const Lines lines = SinceMark();
        const auto title = std::find(lines.begin(), lines.end(), C("PURCHASE"));
        // Both checks guard the read of the line after the title, which would otherwise go past
        // the end if the slip stopped early.
        ASSERT_NE(title, lines.end());
        ASSERT_NE(title + 1, lines.end());
        EXPECT_EQ(*(title + 1), row.cardLine);
        EXPECT_EQ(Count(lines, "<cut 100>"), 1) << "the slip ran to its end";
    }

    // The void slip without a Pan in the result takes the card data and the track's expiry.
    Mark();
    gstrTrackData = ";4111111111111111=2512101";
    // The record's expiry has to be emptied, because the void slip would otherwise have it to
    // print and the track's month-first form would not be seen.
    WorkingOutRecord().Expiry.clear();
    Popup().PrintVoidSlip();
    const Lines voided = SinceMark();
    EXPECT_EQ(Count(voided, LR("4111**********11", "VISA")), 1) << "looked up by the whole number, as text";
    EXPECT_EQ(Count(voided, LR("Swiped", "CP")), 1);
    EXPECT_EQ(Count(voided, LR("Expiry:", "12/25")), 1);
}

// In file mode the read state decides between keyed, swiped and chip. In the other mode the swiped
// flag decides and the read state is ignored, so a state of DataRead with the flag off still
// prints "Keyed". The text setting gstrMotsValue turns CP into CNP.
TEST_F(frmUKPopupSlipsTest, EntryLineByModeAndReadState) {
    struct Row {
        const char* id;
        std::int32_t mode;
        enmCardReadState state;
        bool swiped;
        const char* mots;
        std::string line;
    };
    const Row rows[] = {
        {"keyed-present", cActivateSelvaneFile, NotStarted, false, "False", LR("Keyed", "CP")},
        {"swiped", cActivateSelvaneFile, DataRead, false, "False", LR("Swiped", "CP")},
        {"chip", cActivateSelvaneFile, ICCChipRead, false, "False", LR("ICC", "CP")},
        {"pin", cActivateSelvaneFile, PINVerified, false, "False", LR("ICC", "CP")},
        {"keyed-not-present", cActivateSelvaneFile, NotStarted, false, "True", LR("Keyed", "CNP")},
        {"comms-library-swiped-flag", cActivateSelvaneKittock, NotStarted, true, "False", LR("Swiped", "CP")},
        {"comms-library-keyed", cActivateSelvaneKittock, DataRead, false, "False", LR("Keyed", "CP")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        NewTransaction();
        gLocalSettings.gintProgramActivateValue = row.mode;
        gCardReadState = row.state;
        Popup().mblnSwiped = row.swiped;
        gstrMotsValue = row.mots;
        Popup().mstrICCData.clear();
        Mark();
        Popup().PrintHalfReversalSlip();
        const Lines lines = SinceMark();
        ASSERT_FALSE(lines.empty());
        // A reversal half printed without a first half begins with the entry line, so the first
        // line since the mark is the one to compare.
        EXPECT_EQ(lines.front(), row.line);
    }
}

// The read state selects the block, not the presence of chip data: the second part keeps the same
// chip data, changes only the state, and gets a signature block back. The AID line shows what
// follows the semicolon in the chip data.
TEST_F(frmUKPopupSlipsTest, PinVerifiedSalePrintsTheChipBlockInPlaceOfTheSignature) {
    gCardReadState = PINVerified;
    Popup().mstrICCData = "P;A0000000031010";
    gstrTrackData = ";4111111111111111=2512";
    Popup().PrintHalfSignatureSlip();
    Popup().PrintHalfReversalSlip();
    Popup().PrintRecordSlip();
    const Lines lines = OposLines();
    EXPECT_EQ(Count(lines, C("PIN Verified")), 3) << "both halves and the customer copy";
    EXPECT_EQ(Count(lines, LR("AID:", "A0000000031010")), 3);
    EXPECT_FALSE(Contains(lines, "Signature:"));

    NewTransaction();
    gCardReadState = ICCChipRead;
    Mark();
    Popup().PrintHalfSignatureSlip();
    Popup().PrintRecordSlip();
    const Lines chip = SinceMark();
    // The customer copy never asks for a signature here, so the single match comes from the
    // merchant's half.
    EXPECT_EQ(Count(chip, "Signature:"), 1) << "a chip read without PIN signs on the merchant copy only";
    EXPECT_FALSE(Contains(chip, "PIN Verified"));
}

// The merchant's half prints dotted fields to be filled in by hand, even though a gratuity is
// already typed. The customer copy prints the typed figure and adds it in: 10.00 plus 5.00 cash
// plus 2.50 makes 17.50.
TEST_F(frmUKPopupSlipsTest, GratuityFieldsAndLines) {
    gCardAuth.PromptForGratuity = true;
    eft::gcurrAmount = Money(10);
    eft::gcurrCash = Money(5);
    // Only the leading number counts, so "2.5 tip" is taken as 2.50. Text that does not start with
    // a number, as further down, counts as no gratuity.
    Popup().txtCityPin.Text("2.5 tip");
    Popup().PrintHalfSignatureSlip();
    const Lines half = OposLinesFrom(LR("Total", "15.00"));
    ASSERT_GE(half.size(), 6u);
    EXPECT_EQ(Lines(half.begin() + 1, half.begin() + 6),
              (Lines{" ", "Grat.:" + std::string(39, '.'), " ", "Total:" + std::string(39, '.'), " "}));

    Mark();
    Popup().PrintRecordSlip();
    const Lines customer = SinceMark();
    // The literal is split after the pound sign because a hex escape takes in all hex digits that
    // follow; joined up, the 2 would become part of the character code.
    EXPECT_EQ(Count(customer, LR("Gratuity:", "\xA3" "2.50")), 1) << customer.size();
    EXPECT_EQ(Count(customer, LR("Total:", "\xA3" "17.50")), 1);

    NewTransaction();
    Popup().txtCityPin.Text("no number");
    Mark();
    Popup().PrintRecordSlip();
    EXPECT_FALSE(Contains(SinceMark(), "Gratuity:")) << "no gratuity typed, no gratuity lines";
}

// Bounds are compared as text, so length matters. "4111111111111111" sorts after the high bound
// "411111" because it begins with it and is longer, and "4" sorts before "400000"; neither finds a
// name.
TEST_F(frmUKPopupSlipsTest, CardNameByRange) {
    // Mixes both line endings, a trailing blank, a line with just two fields and one without
    // separators. The name is the last field, so the two-field line yields its own high bound, and
    // the line without separators matches nothing.
    WriteFile("C:\\Vx\\IINTable.txt",
              "300000;399999;x;y;z;AMEX\n400000;411111;2;0;VISA DEBIT \r\n500000;599999\nbroken line\n");
    struct Row {
        const char* id;
        const char* key;
        const char* name;
    };
    const Row rows[] = {
        {"lf-line", "350000", "AMEX"},
        {"crlf-line-keeps-trailing-blank", "411111", "VISA DEBIT "},
        {"whole-number-sorts-above-its-high-bound", "4111111111111111", ""},
        {"prefix-sorts-first", "4", ""},
        {"two-field-line-names-its-high-bound", "550000", "599999"},
        {"no-range", "999999", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Popup().CardNameByRange(row.key), row.name);
    }
    std::filesystem::remove(files::MapPath("C:\\Vx\\IINTable.txt").host);
    EXPECT_EQ(Popup().CardNameByRange("350000"), "") << "a missing file gives no name";
    // Fifteen digits under the same mask leave four shown, ten hidden and one shown. The missing
    // table costs only the name, not the card line.
    Popup().PrintMerchantCopy("350000000000000", "2512");
    EXPECT_EQ(Count(OposLines(), LR("3500**********0", "")), 1) << "and the slip goes on";
}

} // namespace
} // namespace vx::eft::testing
