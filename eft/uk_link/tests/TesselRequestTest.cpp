// The transaction-server request record: its 22 fields in every mode, the
// reset of the working record, the file hand-over, the log line and the
// merchant copy.
#include "eft/uk_link/tests/LinkTest.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"

#include <map>

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"

namespace vx::eft::testing {
namespace {

using TesselRequestTest = LinkTest;

vb::Currency Amount(double value) {
    return vb::Currency::FromDouble(value);
}

TEST_F(TesselRequestTest, KeyedSaleInServerFileMode) {
    window_->txtPAN.Text("4111111111111111");
    window_->txtExpiry.Text("1227");
    window_->txtIssue.Text("1");
    window_->txtStart.Text("0125");
    window_->txtVerify.Text("123");
    gcurrAmount = Amount(12.50);
    // An answer left from an earlier exchange must be gone after the request, or the wait would
    // take it for the new one.
    Put(window_->mstrOutFile, "old answer\r\n");
    window_->Tessel_Request();
    // The fields are kind of record, account, transaction kind, presence, a blank, card number,
    // verification value, expiry, issue, start, amount and cash. The seventh is blank although 123
    // was typed: in these tests the value goes out when the customer is not present or when
    // gstrCV2Value is "True".
    EXPECT_EQ(Contents(window_->mstrInFile), "T,ACC123,01,0000,,4111111111111111,,1227,1,0125,12.50,.00,,,,,,,,,,,\r\n");
    EXPECT_FALSE(Exists(window_->mstrTinFile));
    EXPECT_FALSE(Exists(window_->mstrOutFile));
    EXPECT_EQ(gintTransactionKind, 1);
    EXPECT_FALSE(window_->mblnRefund);
    EXPECT_FALSE(window_->mblnDRecord);
    EXPECT_EQ(window_->calls, (std::vector<std::string>{"PrintMerchantCopy(4111111111111111,1227)"}));
}

// One case per row: the inputs that differ from a keyed customer-present
// sale in mode 2, and the fields (one-based) that must read as given.
TEST_F(TesselRequestTest, FieldsByModeAmountsAndPresence) {
    // The transaction kind follows from the signs of the two amounts. A refund of -5.00 is sent as
    // kind 02 with 5.00, and its cash of 3 is left out of the record, while both globals keep
    // their values. Cash alone is different: 20.00 moves into the amount, and the globals are
    // changed too, to 20.00 and 0. A D record leaves the cash field blank. Field 4 is 0008 for an
    // absent customer and 000A when a referral is added; a present customer keeps 0000 even then.
    struct Row {
        const char* id;
        int mode;
        double amount;
        double cash;
        bool notPresent;
        bool referral;
        std::map<int, std::string> fields;
        int kind;
        double amountAfter;
        double cashAfter;
        bool refund;
    } rows[] = {
        {"sale", 2, 12.50, 0, false, false, {{1, "T"}, {3, "01"}, {4, "0000"}, {11, "12.50"}, {12, ".00"}}, 1, 12.50, 0,
         false},
        {"refund", 2, -5.00, 3, false, false, {{3, "02"}, {11, "5.00"}, {12, ".00"}}, 2, -5.00, 3, true},
        {"cash-only", 2, 0, 20.00, false, false, {{3, "04"}, {11, "20.00"}, {12, ".00"}}, 4, 20.00, 0, false},
        {"sale-with-cash", 2, 30.00, 10.00, false, false, {{3, "05"}, {11, "30.00"}, {12, "10.00"}}, 5, 30, 10, false},
        {"link-file-D-record", 5, 30.00, 10.00, false, false, {{1, "D"}, {3, "05"}, {12, ""}}, 5, 30, 10, false},
        {"below-one", 2, 0.40, 0, false, false, {{11, ".40"}}, 1, 0.40, 0, false},
        {"not-present", 2, 10, 0, true, false, {{4, "0008"}, {7, "999"}, {18, "12;AB1 2CD;"}, {21, ""}}, 1, 10, 0,
         false},
        {"not-present-referral", 2, 10, 0, true, true, {{4, "000A"}, {21, "AUTH9"}}, 1, 10, 0, false},
        {"present-referral", 2, 10, 0, false, true, {{4, "0000"}, {7, ""}, {18, ""}, {21, "AUTH9"}}, 1, 10, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        gcurrAmount = Amount(row.amount);
        gcurrCash = Amount(row.cash);
        gstrMotsValue = row.notPresent ? "True" : "False";
        gblnReferralRequested = row.referral;
        // Set for every row because the request clears it. Field 21 still has to carry it after a
        // referral, so the request must read the code before it resets the working record.
        WorkingOutRecord().AuthorisationCode = "AUTH9";
        window_->txtPAN.Text("4111111111111111");
        // The blanks around the typed values must not reach the record: " 999 " becomes "999", and
        // house number and postcode become "12;AB1 2CD;".
        window_->txtVerify.Text(" 999 ");
        window_->txtHouseNo.Text(" 12 ");
        window_->txtCityPin.Text("AB1 2CD ");
        window_->Tessel_Request();
        const std::string line = Contents(window_->mstrInFile);
        // Guards the two calls below: with a shorter line, size() - 2 would wrap round to a huge
        // position.
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        const std::vector<std::string> fields = Fields(line.substr(0, line.size() - 2));
        ASSERT_EQ(fields.size(), 23u) << line;  // 22 fields, each with its comma
        EXPECT_EQ(fields[1], "ACC123");
        for (const auto& [field, value] : row.fields) EXPECT_EQ(fields[field - 1], value) << "field " << field;
        EXPECT_EQ(gintTransactionKind, row.kind);
        EXPECT_EQ(gcurrAmount, Amount(row.amountAfter));
        EXPECT_EQ(gcurrCash, Amount(row.cashAfter));
        EXPECT_EQ(window_->mblnRefund, row.refund);
        EXPECT_EQ(window_->mblnDRecord, row.mode == 5);
        EXPECT_FALSE(Exists(window_->mstrTinFile));
        window_->KillAllFiles();
    }
}

TEST_F(TesselRequestTest, ReadCardCarriesTheTrackAndRecordsTheNumberWithoutZeros) {
    EnableLog();
    // The two zeros before the number show the difference between what is sent and what is kept.
    // Field 6 carries the track exactly as read, while txtRaw, mstrTrackPAN and the working record
    // get the number without them.
    const std::string track = ";005413339000001513=2712101123456?";
    gCardReadState = DataRead;
    window_->txtRaw.Text(track);
    gstrTrackData = track;
    window_->txtVerify.Text("321");
    window_->mstrIssueNumber = "2";
    window_->mstrStartDate = "0124";
    gstrCV2Value = "True";
    gcurrAmount = Amount(25);
    // These three old values must be emptied by the request, so that an earlier result cannot be
    // taken for the answer to this one. The amount set below is not part of the reset.
    WorkingOutRecord().Result = "old";
    WorkingOutRecord().AuthorisationCode = "old";
    WorkingOutRecord().Message = "old";
    WorkingOutRecord().cAmount("25");
    window_->Tessel_Request();

    const std::vector<std::string> fields = Fields(Contents(window_->mstrInFile));
    ASSERT_GE(fields.size(), 8u);
    EXPECT_EQ(fields[5], track);
    EXPECT_EQ(fields[6], "321");
    // The track gives year then month, 2712; the record wants month then year.
    EXPECT_EQ(fields[7], "1227");
    EXPECT_EQ(window_->txtRaw.Text(), "5413339000001513");
    EXPECT_EQ(window_->mstrTrackPAN, "5413339000001513");
    const OutRecord& out = WorkingOutRecord();
    EXPECT_EQ(out.Pan, "5413339000001513");
    EXPECT_EQ(out.Expiry, "1227");
    EXPECT_EQ(out.Issue, "2");
    EXPECT_EQ(out.Start, "0124");
    EXPECT_EQ(out.Result, "");
    EXPECT_EQ(out.AuthorisationCode, "");
    EXPECT_EQ(out.Message, "");
    EXPECT_EQ(out.cAmount(), "25");  // left as it was
    // Both arguments are empty because nothing was typed into the card and expiry boxes.
    EXPECT_EQ(window_->calls, (std::vector<std::string>{"PrintMerchantCopy(,)"}));

    const std::string log = LogText();
    // The log shows the number without its zeros, keeping the first three and last two of its 16
    // digits. The expiry becomes XXXX and the verification value is blank.
    EXPECT_NE(log.find("---------------- In Tessel Request for SelvaneLinkFile / Selvane File  text="
                       "T,ACC123,01,0000,,541XXXXXXXXXXX13,,XXXX,,,25.00,.00,,,,,,,,,,"),
              std::string::npos)
        << log;
    // These searches cover the whole log, for the bare number, the rest of the track and the
    // verification value, so a second line that leaked one of them would fail as well.
    EXPECT_EQ(log.find("5413339000001513"), std::string::npos);
    EXPECT_EQ(log.find("2712101123456"), std::string::npos);
    EXPECT_EQ(log.find("321"), std::string::npos);
}

TEST_F(TesselRequestTest, ATrackTypedIntoTheCardBoxIsCutToItsNumber) {
    // The text between ";" and "=" becomes the card number. The four digits after "=" go to
    // mstrExpiryDate in track order, 2712, not turned round as in the record of a read card.
    window_->txtPAN.Text(";4111111111111111=2712?");
    window_->txtExpiry.Text("1227");
    gcurrAmount = Amount(1);
    window_->Tessel_Request();
    EXPECT_EQ(window_->txtPAN.Text(), "4111111111111111");
    EXPECT_EQ(window_->mstrExpiryDate, "2712");
    EXPECT_EQ(Fields(Contents(window_->mstrInFile))[5], "4111111111111111");
    EXPECT_EQ(WorkingOutRecord().Pan, "4111111111111111");
}

TEST_F(TesselRequestTest, ASingleSentinelGivesAnEmptyCardNumber) {
    // There is no number and no "=" after the sentinel; the request must still be written, with
    // field 6 empty.
    window_->txtPAN.Text(";");
    window_->Tessel_Request();
    EXPECT_EQ(window_->txtPAN.Text(), "");
    EXPECT_EQ(Fields(Contents(window_->mstrInFile))[5], "");
}

TEST_F(TesselRequestTest, MerchantCopyByStateEntryAndPresence) {
    // The copy depends on the state first: Ready prints none. While authorising, a typed card
    // needs the customer present, but a chip read prints even with gstrMotsValue "True", and then
    // without the expiry that was typed.
    struct Row {
        const char* id;
        enmState state;
        enmCardReadState cardRead;
        const char* mots;
        std::vector<std::string> calls;
    } rows[] = {
        {"ready-prints-nothing", Ready, NotStarted, "False", {}},
        {"keyed-present", authorising, NotStarted, "False", {"PrintMerchantCopy(4111111111111111,1227)"}},
        {"keyed-not-present", authorising, NotStarted, "True", {}},
        {"chip-read", authorising, ICCChipRead, "True", {"PrintMerchantCopy(4111111111111111,)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        window_->calls.clear();
        m_State = row.state;
        gCardReadState = row.cardRead;
        gstrMotsValue = row.mots;
        window_->txtPAN.Text("4111111111111111");
        window_->txtExpiry.Text("1227");
        window_->Tessel_Request();
        EXPECT_EQ(window_->calls, row.calls);
    }
}

TEST_F(TesselRequestTest, SocketModesSendOnTheClient) {
    // Mode 12 sends a T record when the first customer option is chosen and a D record otherwise,
    // and is the only one here that ends the record with CR LF. Modes 3 and 6 end with the last
    // comma.
    struct Row {
        const char* id;
        int mode;
        bool present;
        const char* kind;
        bool crlf;
    } rows[] = {
        {"server-socket", 3, true, "T", false},
        {"link-socket", 6, true, "D", false},
        {"terminal-present", 12, true, "T", true},
        {"terminal-not-selected", 12, false, "D", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        window_->tcpState = 7;
        window_->sent.clear();
        window_->optCustomer[row.present ? 0 : 1].Value(true);
        gcurrAmount = Amount(10);
        gcurrCash = Amount(5);
        window_->txtPAN.Text("4111111111111111");
        window_->Tessel_Request();
        // Fatal, because the next line takes the first element and the list may be empty.
        ASSERT_EQ(window_->sent.size(), 1u);
        const std::string& record = window_->sent[0];
        EXPECT_EQ(record.substr(0, 1), row.kind);
        const std::string tail = row.crlf ? ",\r\n" : ",";
        EXPECT_EQ(record.substr(record.size() - tail.size()), tail);
        // The cash of 5 is set in every row, yet a D record must leave its field blank.
        EXPECT_EQ(Fields(record)[11], std::string(row.kind) == "D" ? "" : "5.00");
        EXPECT_FALSE(Exists(window_->mstrInFile));
    }
}

TEST_F(TesselRequestTest, AClientThatCannotOpenShowsTheMessageAndSendsNothing) {
    gLocalSettings.gintProgramActivateValue = 6;
    window_->tcpState = 0;
    window_->connectSucceeds = false;
    window_->txtPAN.Text("4111111111111111");
    // Mode 6 reports the failed connection in a box that needs an answer, so the answer is
    // scripted before the call.
    Script({forms::step::Answer(forms::vbOK, "Error Connecting Portway... Please Check Configuration")});
    window_->Tessel_Request();
    EXPECT_TRUE(window_->sent.empty());
    EXPECT_EQ(window_->calls, (std::vector<std::string>{"Connect_Portway"}));  // no merchant copy
}

TEST_F(TesselRequestTest, AClientThatNeverConnectsEndsTheWaitAfterTheTimeOut) {
    gLocalSettings.gintProgramActivateValue = 3;
    window_->tcpState = 0;
    window_->connectSucceeds = true;
    window_->connectState = 6;  // connecting, never connected
    // Only this bound can end the wait, since the simulated client stays in state 6. No box is
    // scripted for mode 3, unlike the failed link connection.
    gintTimeOut = 30;
    window_->txtPAN.Text("4111111111111111");
    window_->Tessel_Request();
    EXPECT_TRUE(window_->sent.empty());
    EXPECT_EQ(window_->calls, (std::vector<std::string>{"Connect_ICCClient"}));  // mode 3 opens the server's port
}

} // namespace
} // namespace vx::eft::testing
