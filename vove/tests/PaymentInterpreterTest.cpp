/*
 * Takes payment interpreters through begin, perform and end against a test host and an operation
 * log, then checks the answers they leave in their public fields. A test opens the session first,
 * because settings have to be stored before Open, then begins a transaction, fills in card, amount
 * or original-operation fields, and performs it. ResultCode tells whether the call was accepted,
 * State how far the transaction has come, and CompletionCode how the payment itself ended. The
 * host's arrivals, the log records and the trace lines show what happened outside the object.
 * Switches such as checkLog and autoCommit belong to the whole process, so the fixture resets them
 * around every test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vove/CDatos.h"
#include "vove/PaymentInterpreter.h"
#include "vove/ResultCodes.h"
#include "vove/testing/HostTest.h"

namespace vx::vove {
namespace {

using testing::HostTest;
using testing::LogRecord;
using testing::SetField;

// SetUp writes these pairs into the message file and TextOfCode reads them back for the expected
// descriptions, so both sides of a comparison come from one table. A refusal code added to a test
// needs its row here, or a text known to testing::TextOf.
const char* const kRefusalTexts[][2] = {
    {"502", "OPERACION CANCELADA"},      {"531", "OPERACION ORIGINAL NO ENCONTRADA"},
    {"532", "AUTORIZACION NO COINCIDE"}, {"533", "IMPORTE NO COINCIDE"},
    {"534", "OPERACION YA ANULADA"},     {"535", "PREAUTORIZACION NO ANULABLE"},
    {"536", "OPERACION EN CURSO"},       {"537", "OPERACION NO AUTORIZADA"},
    {"538", "TIPOS NO COMPATIBLES"},     {"539", "FECHA NO COINCIDE"},
};

// The table is searched first and other codes fall through to testing::TextOf: "502" is answered
// from the table, while "000" goes to the fallback.
std::string TextOfCode(const std::string& code) {
    for (const auto& [key, text] : kRefusalTexts)
        if (code == key) return text;
    return testing::TextOf(code);
}

// The six-character fields fill their array completely and leave no room for a terminator, so the
// length is given explicitly. This also keeps zero bytes, which lets a test recognise a field that
// was never written. The array reference makes a field of another size fail to compile.
std::string Six(const char (&field)[6]) { return std::string(field, 6); }

// Gives each test a message file, known process switches and helpers for transactions, log records
// and traces. It does not open the session itself: each test does so through OpenWith, after
// choosing its settings.
class PaymentInterpreterTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        std::vector<std::string> lines = {"[Error]"};
        for (const char* code : {"000", "020", "190", "500", "501", "521", "525", "526", "560"})
            lines.push_back(std::string(code) + "=" + testing::TextOf(code));
        for (const auto& [code, text] : kRefusalTexts) lines.push_back(std::string(code) + "=" + text);
        WriteMessageFile(lines);
        // This object is shared by the tests in the process, so the switches are set here instead
        // of relying on whatever an earlier test left behind.
        InterpreterProcess& process = TheInterpreterProcess();
        process.checkLog = true;
        process.autoCommit = false;
        process.rejectEmv = false;
    }
    void TearDown() override {
        // Some tests finish with an interpreter still in STATE_WORKING or STATE_BUSY. Clearing
        // inProgress keeps that unfinished transaction from leaking into the next test.
        TheInterpreterProcess().inProgress = false;
        TheInterpreterProcess().checkLog = true;
        TheInterpreterProcess().autoCommit = false;
        TheInterpreterProcess().rejectEmv = false;
        HostTest::TearDown();
    }
    // Settings go in before Open so that they are in place when the session starts. The function
    // returns void because ASSERT_EQ returns from the function it stands in without a value.
    void OpenWith(const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        for (const auto& [name, value] : settings) SetSetting(name, value);
        ASSERT_EQ(Open(), kTradOk);
    }
    // A fresh interpreter after BeginTransaction, as the control makes it.
    std::unique_ptr<PaymentInterpreter> Begun(const char* type = "TRANS_TYPE_PURCHASE") {
        auto p = std::make_unique<PaymentInterpreter>(&datos(), &translator(), "STATE_IDLE", "", false, "0042", "0001",
                                                      "12345678", "00000012");
        // Begin comes before the fields are filled, since it writes some of them itself,
        // Installment and EPSReferenceNumber among them. Callers can then overwrite the purchase
        // defaults; 3000 is 30.00 EUR in cents.
        p->BeginTransaction();
        std::strcpy(p->TransactionType, type);
        std::strcpy(p->Currency, "EUR");
        p->AmountTransaction = 3000;
        return p;
    }
    static void ManualCard(PaymentInterpreter& p) {
        std::strcpy(p.ReadingType, "READ_TYPE_MANUAL");
        std::strcpy(p.CardNumber, "4512345678901234");
        std::strcpy(p.CardExpiration, "1228");
    }
    // An operation already in the log of this till.
    void PutLog(const LogRecord& record, const std::string& reference = "") {
        Issue(record.number);
        std::string bytes = record.Bytes();
        // Bytes 165 to 180 hold the approval reference. It has to be exactly 16 characters long,
        // as "0000000000A1B2C3" is; a shorter or longer one would move every field behind it. The
        // currency at 79 is replaced by three characters for the same reason.
        if (!reference.empty()) bytes.replace(165, 16, reference);
        bytes.replace(79, 3, "EUR");
        ASSERT_EQ(datos().FillLogOperation(record.number.c_str(), bytes.c_str()), kDatosOk);
    }
    // Compares whole lines over the entire trace so far, leading tab included. A test that expects
    // a line more than once has to take the count before and after the call.
    std::size_t Count(const std::string& line) {
        const auto lines = TraceLines(kTraceInter);
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // The level-1 lines of the interpreter's trace ("HH:MM:SS.mmm TTTT L text").
    std::vector<std::string> LevelOne() {
        std::vector<std::string> out;
        const std::string bytes = TraceOf(kTraceInter);
        std::size_t at = 0;
        // In "10:20:30.400 0001 1 text" the first space is at 12 and the second at 17, so the
        // level stands at 18 and the text starts at 20, which is b + 3. A final line without CR LF
        // runs to the end of the bytes, and the step of two then ends the loop.
        while (at < bytes.size()) {
            std::size_t end = bytes.find("\r\n", at);
            if (end == std::string::npos) end = bytes.size();
            const std::string line = bytes.substr(at, end - at);
            const std::size_t a = line.find(' ');
            const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
            if (b != std::string::npos && line.compare(b + 1, 2, "1 ") == 0) out.push_back(line.substr(b + 3));
            at = end + 2;
        }
        return out;
    }
    // Gives the latest message the host got, or an empty string when nothing arrived; callers
    // check for that before cutting substrings out of it.
    std::string Received() {
        const auto arrivals = host().Arrivals();
        return arrivals.empty() ? "" : arrivals.back().bytes;
    }
};

TEST_F(PaymentInterpreterTest, EpsNumbersOfTransactions) {
    OpenWith({{"Limit_Eps", "000999"}});
    // With the last number at 000998 and the limit at 000999, the first transaction takes 000999
    // and the second wraps to 000001. 000000 is skipped, being the value the field holds when no
    // transaction is running.
    SetShared("Eps_Rn", "000998");
    for (const char* expected : {"000999", "000001"}) {
        SCOPED_TRACE(expected);
        auto p = Begun();
        EXPECT_EQ(Six(p->EPSReferenceNumber), expected);
        EXPECT_EQ(Six(p->Installment), "000000");
        char record[275];
        // Taking a number does not yet give it a readable log record, so the read answers
        // kDatosFile. The buffer has room for 274 bytes and a terminator.
        EXPECT_EQ(datos().ReadLogOperation(expected, record), kDatosFile);
        p->EndTransaction();
    }
    EXPECT_EQ(Shared("Eps_Rn"), std::string("000001"));
}

TEST_F(PaymentInterpreterTest, WrongStateAnswersFailureAndChangesNothing) {
    OpenWith();
    auto p = Begun();
    // A second begin on a working transaction is refused and the state stays as it was, so the
    // running transaction survives the wrong call.
    p->BeginTransaction();
    EXPECT_STREQ(p->ResultCode, "RQST_FAILURE");
    EXPECT_STREQ(p->State, "STATE_WORKING");
    PaymentInterpreter idle(&datos(), &translator(), "STATE_IDLE", "", false, "", "", "", "");
    // Six zero bytes, not "000000", show that the constructor leaves this field empty and that
    // BeginTransaction is what fills it with digits.
    EXPECT_EQ(Six(idle.Installment), std::string(6, '\0'));
    idle.PerformTransaction();
    EXPECT_STREQ(idle.ResultCode, "RQST_FAILURE");
    idle.EndTransaction();
    EXPECT_STREQ(idle.ResultCode, "RQST_FAILURE");
    EXPECT_STREQ(idle.State, "STATE_IDLE");
}

TEST_F(PaymentInterpreterTest, PinPadSuppliesTheCard) {
    // No card field is filled in this test, so the card, expiry and reading mode found in the sent
    // message can come from the pin pad alone.
    OpenWith({{"PinPad", "si"}});
    auto p = Begun();
    p->PerformTransaction();
    EXPECT_STREQ(p->ResultCode, "RQST_SUCCESS");
    EXPECT_STREQ(p->State, "STATE_BUSY");
    const std::string sent = Received();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.substr(kReqCard, 16), "4200000000000000");
    EXPECT_EQ(sent.substr(kReqExpiry, 4), "0213");
    EXPECT_EQ(sent[kReqReading], 'M');
}

TEST_F(PaymentInterpreterTest, NoCardAndNoPinPadIsNotEnough) {
    OpenWith();
    auto p = Begun();
    // Beginning may already have traced lines, so the count is taken just before the call and only
    // later lines are compared. Exactly one may follow; a second error line would fail the test.
    const std::size_t before = LevelOne().size();
    p->PerformTransaction();
    EXPECT_STREQ(p->ResultCode, "RQST_FAILURE");
    EXPECT_STREQ(p->State, "STATE_WORKING");
    const auto lines = LevelOne();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              std::vector<std::string>{"\tError: Not enough attributes"});
    EXPECT_TRUE(host().Arrivals().empty());
}

TEST_F(PaymentInterpreterTest, ChecksByType) {
    struct Row {
        const char* id;
        const char* type;
        bool rejectEmv;
        const char* pinPad;
        const char* stripe;  // electronic read when given
        const char* rate;
        const char* result;
        const char* traced;  // a level-1 line, or ""
    };
    // The first three rows use one stripe and vary the switches: it is refused with rejectEmv on
    // and no pin pad, and passes once either condition changes. The refund gives a rate without
    // the other conversion fields, the report lacks an approval code, and the empty type gets as
    // far as building the message before it fails.
    const Row rows[] = {
        {"emv-refused", "TRANS_TYPE_PURCHASE", true, "0", "4512345678901234=2812601", "", "RQST_FAILURE",
         "This card type (EMV) is not allowed"},
        {"emv-with-pin-pad", "TRANS_TYPE_PURCHASE", true, "1", "4512345678901234=2812601", "", "RQST_SUCCESS", ""},
        {"emv-switch-off", "TRANS_TYPE_PURCHASE", false, "0", "4512345678901234=2812601", "", "RQST_SUCCESS", ""},
        {"balance", "TRANS_TYPE_BALANCE_INQUIRY", false, "0", nullptr, "", "RQST_UNSUPPORTED",
         "\tError: Transaction type unsupported=<TRANS_TYPE_BALANCE_INQUIRY>"},
        {"refund-rate-without-currency", "TRANS_TYPE_REFUND", false, "0", nullptr, "4001234567", "RQST_FAILURE",
         "\tError: Not enough attributes"},
        {"report-without-approval", "TRANS_TYPE_REPORT_PURCHASE", false, "0", nullptr, "", "RQST_FAILURE",
         "\tError: Not enough attributes"},
        {"unknown-type", "", false, "0", nullptr, "", "RQST_FAILURE", "\tError: Unable to build the message"},
    };
    OpenWith();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        TheInterpreterProcess().rejectEmv = row.rejectEmv;
        // The setting changes while the session is open and takes effect at once: the first two
        // rows differ in nothing else, yet one fails and the other succeeds.
        SetSetting("PinPad", row.pinPad);
        auto p = Begun(row.type);
        if (row.stripe) {
            std::strcpy(p->ReadingType, "READ_TYPE_ELECTRONIC");
            std::strcpy(p->MagStrip2, row.stripe);
        } else {
            ManualCard(*p);
        }
        std::strcpy(p->ConversionRate, row.rate);
        const std::size_t before = LevelOne().size();
        p->PerformTransaction();
        EXPECT_STREQ(p->ResultCode, row.result);
        // A refused or unsupported request leaves the transaction in STATE_WORKING; success alone
        // moves it on to STATE_BUSY.
        EXPECT_STREQ(p->State, std::strcmp(row.result, "RQST_SUCCESS") == 0 ? "STATE_BUSY" : "STATE_WORKING");
        const auto lines = LevelOne();
        if (*row.traced) {
            EXPECT_NE(std::find(lines.begin() + static_cast<long>(before), lines.end(), row.traced), lines.end());
        }
        // Ends the row's transaction before the next row begins its own, because inProgress is
        // shared by the process.
        p->EndTransaction();
    }
}

TEST_F(PaymentInterpreterTest, VoidCarriesTheLastSixOfTheApprovalCode) {
    OpenWith({{"CheckLog", "0"}});
    // Original 000300 has no record in this log. With checkLog on, a missing original can end the
    // operation with 531, as the refund in OriginalsRefusedLocally shows, so the lookup is
    // switched off here.
    TheInterpreterProcess().checkLog = false;
    auto p = Begun("TRANS_TYPE_VOID");
    std::memcpy(p->OriginalEPSReferenceNumber, "000300", 6);
    std::strcpy(p->ApprovalCode, "0000000000A1B2C3");
    p->PerformTransaction();
    EXPECT_STREQ(p->State, "STATE_BUSY");
    // The 16-character approval field starts at 165, so its last six characters start at 165 + 10
    // = 175.
    EXPECT_EQ(LogOf(Six(p->EPSReferenceNumber)).substr(175, 6), "A1B2C3");
}

TEST_F(PaymentInterpreterTest, EndRightAfterBeginCancels) {
    OpenWith();
    auto p = Begun();
    // Nothing was performed, so ending counts as a cancellation: code 502, no message to the host,
    // the number back at 000000 and an empty ResultCode instead of a success.
    p->EndTransaction();
    EXPECT_STREQ(p->CompletionCode, "502");
    EXPECT_EQ(std::string(p->CompletionDescription), TextOfCode("502"));
    EXPECT_STREQ(p->State, "STATE_IDLE");
    EXPECT_STREQ(p->ResultCode, "");
    EXPECT_EQ(Six(p->EPSReferenceNumber), "000000");
    EXPECT_FALSE(TheInterpreterProcess().inProgress);
    EXPECT_TRUE(host().Arrivals().empty());
}

TEST_F(PaymentInterpreterTest, CancelVoidsTheOperationInFlight) {
    OpenWith({{"VoidsTMode", "1"}});
    TheInterpreterProcess().checkLog = false;
    auto p = Begun();
    ManualCard(*p);
    const std::string number = Six(p->EPSReferenceNumber);
    // State 'P' under the transaction's own number imitates an operation already on its way to the
    // host. The record is written directly and not through PutLog, which would issue the number
    // again after BeginTransaction has handed it out.
    LogRecord inFlight;
    inFlight.number = number;
    inFlight.state = 'P';
    std::string bytes = inFlight.Bytes();
    ASSERT_EQ(datos().FillLogOperation(number.c_str(), bytes.c_str()), kDatosOk);
    p->EndTransaction();
    EXPECT_STREQ(p->CompletionCode, "502");
    const auto arrivals = host().Arrivals();
    // Ending now has to send exactly one message, a void that names the cancelled operation's
    // number at byte 323.
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].bytes.substr(kReqCode, 2), "15");
    EXPECT_EQ(arrivals[0].bytes.substr(323, 6), number);
}

// A refusal decided from the log is an accepted request with a negative outcome: ResultCode is
// RQST_SUCCESS and State is STATE_BUSY, while CompletionCode carries the refusal. The caller still
// has to end the transaction.
TEST_F(PaymentInterpreterTest, OriginalsRefusedLocally) {
    struct Row {
        const char* id;
        char type;
        char state;
        const char* response;
        const char* amount;
        const char* date;
        const char* newType;
        std::int64_t originalAmount;
        const char* originalDate;
        const char* originalApproval;
        const char* code;
        const char* traced;
    };
    // Zero or empty original fields are not compared: the date row leaves the amount at 0 against
    // a logged 30.00 and is refused for its date, not its amount. In the amount row 1250 stands
    // against a logged 1300. The approval row differs at the eleventh character, A against X.
    const Row rows[] = {
        {"in-flight", 'V', 'P', "000", "000000003000", "02012026", "TRANS_TYPE_VOID", 0, "", "", "536",
         "Error: Unable to void an operation flying"},
        {"preauthorisation", 'P', 'T', "000", "000000003000", "02012026", "TRANS_TYPE_VOID", 0, "", "", "535",
         "Error: Unable to void a preauthorization"},
        {"amount", 'V', 'R', "000", "000000001300", "02012026", "TRANS_TYPE_VOID", 1250, "", "", "533",
         "Error: OriginalAmount is different from original"},
        {"date", 'V', 'R', "000", "000000003000", "02012026", "TRANS_TYPE_VOID", 0, "01012026", "", "539",
         "Error: OriginalDate is different from original"},
        {"declined", 'V', 'R', "190", "000000003000", "02012026", "TRANS_TYPE_VOID", 0, "", "", "537",
         "Error: Unable to void a non-authorized operation"},
        {"approval", 'V', 'R', "000", "000000003000", "02012026", "TRANS_TYPE_VOID", 0, "", "0000000000X1B2C3", "532",
         "Error: Autorization Code <0000000000A1B2C3> does not match with the original <0000000000X1B2C3>"},
        {"already-voided", 'V', 'A', "000", "000000003000", "02012026", "TRANS_TYPE_REPORT_REJECT", 0, "02012026", "",
         "538", "Error: Transaction types are not compatibles"},
        {"reject-of-declined", 'V', 'R', "190", "000000003000", "02012026", "TRANS_TYPE_REPORT_REJECT", 0, "02012026",
         "", "537", "Error: Unable to reject a non-authorized operation"},
        {"void-of-void", 'N', 'R', "000", "000000003000", "02012026", "TRANS_TYPE_VOID", 0, "", "", "534",
         "Error: Operation is a void or is already void"},
        {"refund-voided", 'D', 'R', "000", "000000003000", "02012026", "TRANS_TYPE_VOID_PURCHASE", 0, "", "", "538",
         "Error: Transaction types are not compatibles"},
    };
    OpenWith();
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        char number[16];
        // Each row gets its own original, 000300 up to 000309, so a record left by one row cannot
        // influence the next.
        std::snprintf(number, sizeof number, "%06d", 300 + n++);
        LogRecord original;
        original.number = number;
        original.type = row.type;
        original.state = row.state;
        original.response = row.response;
        original.amount = row.amount;
        original.date = row.date;
        PutLog(original, "0000000000A1B2C3");
        const std::size_t records = LogRecords().size();
        // Two rows expect the same incompatible-types line, so the second would find a total of
        // two. Comparing with the count before the call keeps the rows independent.
        const std::size_t traced = Count(row.traced);
        auto p = Begun(row.newType);
        std::memcpy(p->OriginalEPSReferenceNumber, number, 6);
        p->OriginalAmount = row.originalAmount;
        std::strcpy(p->OriginalDate, row.originalDate);
        std::strcpy(p->OriginalApprovalCode, row.originalApproval);
        p->PerformTransaction();
        EXPECT_STREQ(p->ResultCode, "RQST_SUCCESS");
        EXPECT_STREQ(p->State, "STATE_BUSY");
        EXPECT_STREQ(p->CompletionCode, row.code);
        EXPECT_EQ(std::string(p->CompletionDescription), TextOfCode(row.code));
        EXPECT_EQ(Count(row.traced), traced + 1);
        // The record count was taken after the original was stored, so equality means that the
        // refused operation left no record of its own.
        EXPECT_EQ(LogRecords().size(), records);
        p->EndTransaction();
    }
    EXPECT_TRUE(host().Arrivals().empty());

    auto refund = Begun("TRANS_TYPE_REFUND");
    ManualCard(*refund);
    // 000999 was never logged, which gives 531. The card is filled in so that the refund cannot
    // fail earlier for lack of attributes.
    std::memcpy(refund->OriginalEPSReferenceNumber, "000999", 6);
    std::strcpy(refund->OriginalDate, "02012026");
    refund->PerformTransaction();
    EXPECT_STREQ(refund->CompletionCode, "531");
    EXPECT_TRUE(host().Arrivals().empty());
}

TEST_F(PaymentInterpreterTest, OriginalsThatPassGoToTheHost) {
    OpenWith({{"VoidsTMode", "1"}});
    struct Row {
        const char* id;
        const char* number;
        const char* approval;
        const char* otherStore;
        std::int64_t amount;
    };
    // The second row differs from the logged code in its first character, 9 against 0, and still
    // passes. The third has a wrong code and another amount, but names store 0099, so this till's
    // log does not decide. The last leaves the amount at zero and gets it from the log.
    for (const Row& row :
         {Row{"approval-matches", "000300", "0000000000A1B2C3", "", 1300},
          Row{"first-character-not-compared", "000301", "9000000000A1B2C3", "", 1300},
          Row{"other-store", "000302", "0000000000X1B2C3", "0099", 500}, Row{"amount-taken", "000303", "", "", 0}}) {
        SCOPED_TRACE(row.id);
        LogRecord original;
        original.number = row.number;
        original.amount = "000000001300";
        PutLog(original, "0000000000A1B2C3");
        const std::size_t arrivals = host().Arrivals().size();
        auto p = Begun("TRANS_TYPE_VOID");
        p->AmountTransaction = row.amount;
        std::memcpy(p->OriginalEPSReferenceNumber, row.number, 6);
        std::strcpy(p->OriginalApprovalCode, row.approval);
        std::strcpy(p->OriginalStoreID, row.otherStore);
        p->PerformTransaction();
        EXPECT_STREQ(p->State, "STATE_BUSY");
        EXPECT_EQ(host().Arrivals().size(), arrivals + 1);
        if (row.amount == 0) {
            // The caller gave 0, and the logged "000000001300" becomes 1300 cents in the
            // transaction.
            EXPECT_EQ(p->AmountTransaction, 1300);
        }
        p->EndTransaction();
    }
}

TEST_F(PaymentInterpreterTest, EndAfterPerformFinishesTheOperation) {
    // With autoCommit off, perform stops in STATE_BUSY and EndTransaction finishes the operation.
    // With it on, perform alone reaches the same end, so EndTransaction is not called and the
    // checks below serve both passes. The session opened in the first pass stays open for the
    // second.
    for (const bool autoCommit : {false, true}) {
        SCOPED_TRACE(autoCommit ? "auto-commit" : "end-transaction");
        if (!autoCommit) OpenWith();
        TheInterpreterProcess().autoCommit = autoCommit;
        auto p = Begun();
        ManualCard(*p);
        // Kept beforehand because finishing resets the field to "000000", and the log and trace
        // checks still need the number.
        const std::string number = Six(p->EPSReferenceNumber);
        p->PerformTransaction();
        if (!autoCommit) {
            EXPECT_STREQ(p->State, "STATE_BUSY");
            p->EndTransaction();
        }
        EXPECT_EQ(LogOf(number)[24], 'C');
        EXPECT_EQ(Count("\t[" + number + "]: Transaction finished"), 1u);
        EXPECT_STREQ(p->ResultCode, "RQST_SUCCESS");
        EXPECT_STREQ(p->State, "STATE_IDLE");
        EXPECT_EQ(Six(p->EPSReferenceNumber), "000000");
        EXPECT_STREQ(p->CompletionCode, "000");
        EXPECT_NE(std::string(p->Ticket).find("PARA EL TITULAR"), std::string::npos);
    }
}

TEST_F(PaymentInterpreterTest, SelectOperationLoadsALoggedOperation) {
    OpenWith();
    LogRecord purchase;
    purchase.number = "000300";
    purchase.amount = "000000003000";
    PutLog(purchase, "0000000000A1B2C3");
    // The copies keep the purchase's amount and differ in number and in one deciding field: a
    // response of 020 for the warned one, type 'R' for the reject.
    LogRecord warned = purchase;
    warned.number = "000301";
    warned.response = "020";
    PutLog(warned);
    LogRecord reject = purchase;
    reject.number = "000302";
    reject.type = 'R';
    PutLog(reject);

    PaymentInterpreter p(&datos(), &translator(), "STATE_IDLE", "", true, "", "", "", "");
    ASSERT_EQ(p.SelectOperation("000300"), 0);
    EXPECT_EQ(p.AmountTransaction, 3000);
    EXPECT_EQ(p.AmountPaid, 3000);
    EXPECT_STREQ(p.ApprovalType, "ON_LINE");
    // The log holds 16 characters, of which the last six are loaded.
    EXPECT_STREQ(p.ApprovalCode, "A1B2C3");
    EXPECT_STREQ(p.TransactionType, "TRANS_TYPE_PURCHASE");
    EXPECT_EQ(Six(p.EPSReferenceNumber), "000300");
    const std::string ticket = p.Ticket;
    EXPECT_NE(ticket.find("          TOTAL:         30.00 EUR      \n"), std::string::npos);
    EXPECT_EQ(ticket.find("PROPINA"), std::string::npos);
    EXPECT_EQ(ticket.find("CONVERSION RATE"), std::string::npos);
    EXPECT_NE(std::string(p.Voucher).find("FIRMA DEL TITULAR"), std::string::npos);

    // The same object is used again on purpose: the receipt texts of 000300 must be gone, since an
    // operation logged with response 020 gets none.
    ASSERT_EQ(p.SelectOperation("000301"), 0);
    EXPECT_STREQ(p.Ticket, "");
    EXPECT_STREQ(p.Voucher, "");

    // A new object is needed to show that a refused selection writes nothing; the earlier one
    // still holds values from its last successful selection.
    PaymentInterpreter untouched(&datos(), &translator(), "STATE_IDLE", "", true, "", "", "", "");
    EXPECT_EQ(untouched.SelectOperation("000302"), -1);
    EXPECT_EQ(Count("This operation is a reject, cannot be selected"), 1u);
    EXPECT_EQ(untouched.AmountTransaction, 0);
    EXPECT_STREQ(untouched.TransactionType, "");
    EXPECT_EQ(untouched.SelectOperation("000777"), -1);
}

}  // namespace
}  // namespace vx::vove
