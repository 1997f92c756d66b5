/*
 * Drives an interpreter object through its work cycle against a test host: StartWorking draws an
 * EPS number and sets the process-wide inProgress flag, SolveTransaction sends the request and
 * copies the answer into the object's text fields, and ResetToIdle clears number and flag. The
 * flags and events in InterpreterProcess are shared with the background loop of
 * ReSolveTransaction, so the fixture prepares and clears them around each test. The later tests
 * check the free functions that validate or convert card, date, amount and other texts; card
 * expiry depends on the test clock.
 */
#include "vove/InterpreterBase.h"

#include "vove/CDatos.h"
#include "vove/ResultCodes.h"
#include "vove/testing/HostTest.h"

#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace vx::vove {
namespace {

using kernel::testing::WaitUntil;
using peers::vivored::Step;
using testing::HostTest;
using testing::PurchaseRecord;
using testing::TextOf;

// The field is six characters with no room for a NUL, so the string is built with an explicit
// length; reading it as a C string would run past its end.
std::string Number(const char (&field)[6]) { return std::string(field, 6); }

class InterpreterBaseTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        UseHosts("A");
        // The events must exist before a loop starts: ReSolveTransaction waits on trigger and
        // signals ended.
        TheInterpreterProcess().MakeEvents();
    }
    // The flags are process-wide, so one left set, such as inProgress after a StartWorking without
    // ResetToIdle, would carry over into the next test.
    void TearDown() override {
        InterpreterProcess& process = TheInterpreterProcess();
        process.inProgress = false;
        process.resolveRunning = false;
        process.DropEvents();
        HostTest::TearDown();
    }
    // Starts idle with no default but the operator, so SolveTransaction has to find till, store
    // and enterprise in the settings.
    std::unique_ptr<InterpreterBase> Make(const char* operatorId = "00000012") {
        return std::make_unique<InterpreterBase>(&datos(), &translator(), "STATE_IDLE", "RQST_SUCCESS", false, "",
                                                 "", "", operatorId);
    }
    // Compares whole lines; a line that merely contains the text is not counted.
    std::size_t Count(const char* base, const std::string& line) {
        const auto lines = TraceLines(base);
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(InterpreterBaseTest, ConstructionTakesTheGivenTextsAndTheDefaultsThatAreNotBlank) {
    // Construction gets by without a store or translator. " 42" begins with a blank and so counts
    // as blank despite its digits, which leaves StoreID empty.
    InterpreterBase base(nullptr, nullptr, "STATE_WORKING", "RQST_FAILURE", true, "0007", " 42", "12345678", "");
    EXPECT_STREQ(base.State, "STATE_WORKING");
    EXPECT_STREQ(base.ResultCode, "RQST_FAILURE");
    EXPECT_TRUE(base.selectionMode);
    EXPECT_STREQ(base.PosID, "0007");
    EXPECT_STREQ(base.StoreID, "");
    EXPECT_STREQ(base.EnterpriseCode, "12345678");
    EXPECT_STREQ(base.OperatorID, "");
    EXPECT_EQ(base.AmountTransaction, 0);
    EXPECT_STREQ(base.Ticket, "");
}

TEST_F(InterpreterBaseTest, EpsNumbersWrapAtTheLimitAndEnterTheIndexWithoutARecord) {
    ASSERT_EQ(Open(), kTradOk);
    SetShared("Eps_Rn", "000998");
    // The limit itself is still issued: 000998 goes up to 000999, and the draw after that wraps to
    // 000001.
    SetSetting("Limit_Eps", "000999");
    for (const char* expected : {"000999", "000001"}) {
        SCOPED_TRACE(expected);
        auto base = Make();
        base->StartWorking();
        EXPECT_EQ(Number(base->EPSReferenceNumber), expected);
        EXPECT_STREQ(base->State, "STATE_WORKING");
        EXPECT_STREQ(base->ResultCode, "RQST_SUCCESS");
        EXPECT_TRUE(TheInterpreterProcess().inProgress);
        char record[275] = {};
        // The number is in the log index but has no record yet, hence kDatosFile; a number that
        // was never entered would give kDatosNotFound.
        EXPECT_EQ(datos().ReadLogOperation(expected, record), kDatosFile);
        // Frees the lock that StartWorking took before the next round begins.
        base->ResetToIdle();
    }
    EXPECT_EQ(Shared("Eps_Rn"), std::string("000001"));

    // A stored number already above the limit, 1500 against 999, wraps too.
    SetShared("Eps_Rn", "001500");
    auto base = Make();
    base->StartWorking();
    EXPECT_EQ(Number(base->EPSReferenceNumber), "000001");
}

TEST_F(InterpreterBaseTest, NoEpsNumberLeavesTheTillIdleAndTheLockFree) {
    ASSERT_EQ(Open(), kTradOk);
    RemoveUserValue(kAllUsers, "Limit_Eps");
    auto base = Make();
    base->selectionMode = true;
    base->StartWorking();
    EXPECT_STREQ(base->ResultCode, "RQST_ILLEGAL");
    EXPECT_STREQ(base->State, "STATE_IDLE");
    EXPECT_EQ(Number(base->EPSReferenceNumber), "000000");
    EXPECT_FALSE(TheInterpreterProcess().inProgress);

    SetSetting("Limit_Eps", "999999");
    // The refusal leaves nothing to undo: the same object starts once the limit exists. The
    // switch-off of selectionMode is traced once over both tries.
    base->StartWorking();
    EXPECT_STREQ(base->ResultCode, "RQST_SUCCESS");
    EXPECT_EQ(Number(base->EPSReferenceNumber), "000401");
    EXPECT_FALSE(base->selectionMode);
    EXPECT_EQ(Count(kTraceInter, "\tSelection mode desactivated..."), 1u);
}

TEST_F(InterpreterBaseTest, ResetToIdleEndsTheWork) {
    ASSERT_EQ(Open(), kTradOk);
    auto base = Make();
    base->StartWorking();
    // Set by hand, as is the result code below, because StartWorking leaves both at the values
    // expected after the reset, and the checks would then prove nothing.
    base->selectionMode = true;
    std::strcpy(base->ResultCode, "RQST_FAILURE");
    base->ResetToIdle();
    EXPECT_STREQ(base->ResultCode, "RQST_SUCCESS");
    EXPECT_STREQ(base->State, "STATE_IDLE");
    EXPECT_EQ(Number(base->EPSReferenceNumber), "000000");
    EXPECT_FALSE(base->selectionMode);
    EXPECT_FALSE(TheInterpreterProcess().inProgress);
}

TEST_F(InterpreterBaseTest, SolveTakesTheIdentityDefaultsAndCopiesTheAnswerBack) {
    SetShared("EnterpriseCode", "12345678");
    ASSERT_EQ(Open(), kTradOk);
    auto base = Make();
    base->StartWorking();
    std::strcpy(base->TicketNumber, "A-77");
    std::strcpy(base->TransactionType, "TRANS_TYPE_PURCHASE");
    std::strcpy(base->Date, "03032026");
    std::strcpy(base->Time, " ");
    SENDRECVMESSAGE m = PurchaseRecord();
    // With TIM zeroed, a blank copied over from Time would show in the check below.
    std::memset(m.TIM, 0, sizeof m.TIM);
    base->SolveTransaction(m);

    EXPECT_STREQ(base->ResultCode, "RQST_SUCCESS");
    // An answered transaction leaves the object busy, not idle; ResetToIdle is the step that ends
    // the work.
    EXPECT_STREQ(base->State, "STATE_BUSY");
    EXPECT_STREQ(base->PosID, "0042");
    EXPECT_STREQ(base->StoreID, "0001");
    EXPECT_STREQ(base->EnterpriseCode, "12345678");
    EXPECT_STREQ(m.DAT, "03032026");
    EXPECT_STRNE(m.TIM, " ");   // a blank time is not copied: the translator stamps its own
    EXPECT_EQ(std::string(m.EPS), Number(base->EPSReferenceNumber));
    EXPECT_STREQ(base->CompletionCode, "000");
    EXPECT_EQ(std::string(base->CompletionDescription), TextOf("000"));
    EXPECT_EQ(base->AmountPaid, 5250);
    EXPECT_STREQ(base->ApprovalCode, "A1B2C3");
    EXPECT_STREQ(base->ApprovalType, "ON_LINE");
    EXPECT_STREQ(base->TenderType, "CREDIT");
    // The padding blanks are part of the value and are not trimmed.
    EXPECT_EQ(std::string(base->BIDStore), "COMERCIO 42    ");
    const std::string number = "NO.OPERACION: " + Number(base->EPSReferenceNumber);
    EXPECT_NE(std::string(base->Ticket).find(number), std::string::npos);
    EXPECT_NE(std::string(base->Voucher).find("FIRMA DEL TITULAR"), std::string::npos);
    ASSERT_EQ(host().Arrivals().size(), 1u);
    // The request is checked as raw bytes at fixed offsets, so the identity and number that went
    // out must match what the object shows.
    const std::string sent = host().Arrivals().back().bytes;
    EXPECT_EQ(sent.substr(kReqEnterprise, 8), "12345678");
    EXPECT_EQ(sent.substr(kReqOperator, 8), "00000012");
    EXPECT_EQ(sent.substr(kReqEps, 6), Number(base->EPSReferenceNumber));
    EXPECT_EQ(Count(kTraceInter, "\t<= TradSolve [" + Number(base->EPSReferenceNumber) + "]: " +
                                      std::to_string(kTradOk)),
              1u);
}

TEST_F(InterpreterBaseTest, UnreadableIdentityFailsBeforeTheHost) {
    ASSERT_EQ(Open(), kTradOk);
    auto base = Make("");   // no default operator and no Common/Operator_ID
    base->StartWorking();
    SENDRECVMESSAGE m = PurchaseRecord();
    // With no operator from either source the identity is incomplete, so nothing is sent and State
    // stays where StartWorking put it instead of turning busy.
    base->SolveTransaction(m);
    EXPECT_STREQ(base->ResultCode, "RQST_FAILURE");
    EXPECT_STREQ(base->State, "STATE_WORKING");
    EXPECT_TRUE(host().Arrivals().empty());
    const auto lines = TraceLines(kTraceInter);
    // Searching backwards from position 0 is a starts-with test; what follows the error number in
    // the line is left open.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("\tReadConfig Error=2", 0) == 0; }),
              1);
}

// The loop runs on its own thread as the control runs it; its flags are
// changed from this one.
TEST_F(InterpreterBaseTest, ResolutionLoopSkipsWhileInProgressAndStopsWhenAsked) {
    ASSERT_EQ(Open(), kTradOk);
    InterpreterProcess& process = TheInterpreterProcess();
    // With a period of 0 the loop comes round without a signal on the trigger, so repeated
    // resolutions can be seen at once.
    process.resolvePeriod = 0;
    // Both flags are set before the thread starts. If inProgress were still false, the loop could
    // resolve before the zero count below is taken.
    process.inProgress = true;
    process.resolveRunning = true;
    auto base = Make();
    std::thread loop([&] { base->ReSolveTransaction(); });
    const std::string resolved = "\t@<=TradReSolve: " + std::to_string(kTradError) + ".";   // nothing is pending
    // The begin line shows that the loop is running; without this wait the zero below could just
    // mean that the thread had not started.
    ASSERT_TRUE(WaitUntil([&] { return Count(kTraceInter, "@@@ /Begin ReSolveTransaction @@@") == 1; },
                          "the loop begins"));
    EXPECT_EQ(Count(kTraceInter, resolved), 0u);

    process.inProgress = false;
    // Two resolutions show that the loop goes on after a kTradError instead of ending at the
    // first.
    EXPECT_TRUE(WaitUntil([&] { return Count(kTraceInter, resolved) >= 2; }, "two resolutions in a row"));

    process.resolveRunning = false;
    // The flag falls first and the signal follows. The other way round, the loop could wake, find
    // the flag still set and carry on.
    process.trigger->Signal();
    EXPECT_EQ(process.ended->Wait(30000), 0);
    // The thread must be joined before its object goes out of scope, as destroying a joinable
    // std::thread terminates the program.
    loop.join();
    EXPECT_EQ(Count(kTraceInter, "@@@ \\End   ReSolveTransaction @@@"), 1u);
}

TEST_F(InterpreterBaseTest, ResolutionLoopWithoutItsTriggerEndsAndSaysSo) {
    ASSERT_EQ(Open(), kTradOk);
    InterpreterProcess& process = TheInterpreterProcess();
    // A missing trigger counts as a failed wait, so the loop leaves although resolveRunning is
    // still true. That is why the call can run on this thread without hanging.
    process.trigger.reset();
    process.resolveRunning = true;
    Make()->ReSolveTransaction();
    EXPECT_EQ(Count(kTraceInter, "@Trigger error (ReSolveTransaction)=-1"), 1u);
    EXPECT_EQ(Count(kTraceInter, "@@@ \\End   ReSolveTransaction @@@"), 1u);
    // ended is signalled on the error path too, so whoever waits for the loop is released. A wait
    // of 0 just asks whether it is set.
    EXPECT_EQ(process.ended->Wait(0), 0);
}

// ---- format checks ----------------------------------------------------------

TEST_F(InterpreterBaseTest, FormatChecks) {
    // Expiry is MMYY against this clock: "0326" still holds and "0226" has passed. Two-digit years
    // split around mid-century: 49 counts as ahead, 51 as past.
    SetClock(2026, 3, 15);
    using Check = bool (*)(const char*, int);
    struct Row {
        const char* id;
        Check check;
        const char* text;
        bool valid;
    };
    // Luhn doubles every second digit from the right, which brings 4512345678901234 to 70, a
    // multiple of ten, and the same card ending in 5 to 71. Dates are DDMMYYYY; 29 February exists
    // in 2028 and 2000 but not in 2100, a century year that 400 does not divide. Lower case is
    // refused for reading types and hexadecimal digits but accepted for the currency.
    const Row rows[] = {
        {"card-luhn", IsCardNumber, "4512345678901234", true},
        {"card-bad-digit", IsCardNumber, "4512345678901235", false},
        {"card-empty", IsCardNumber, "", false},
        {"expiry-this-month", IsCardExpiry, "0326", true},
        {"expiry-49", IsCardExpiry, "0149", true},
        {"expiry-last-month", IsCardExpiry, "0226", false},
        {"expiry-51", IsCardExpiry, "0151", false},
        {"expiry-last-year", IsCardExpiry, "0325", false},
        {"expiry-month-13", IsCardExpiry, "1326", false},
        {"date-leap-2028", IsDate, "29022028", true},
        {"date-leap-2000", IsDate, "29022000", true},
        {"date-2100-not-leap", IsDate, "29022100", false},
        {"date-april-31", IsDate, "31042026", false},
        {"time-last-second", IsTime, "235959", true},
        {"time-minute-60", IsTime, "236000", false},
        {"currency", IsCurrency, "eur", true},
        {"currency-other", IsCurrency, "USD", false},
        {"reading", IsReadingType, "READ_TYPE_MANUAL", true},
        {"reading-case", IsReadingType, "read_type_manual", false},
        {"type", IsTransactionType, "TRANS_TYPE_REPORT_REJECT", true},
        {"type-unknown", IsTransactionType, "TRANS_TYPE_LOAN", false},
        {"hex", IsHexadecimal, "09AF", true},
        {"hex-lower", IsHexadecimal, "09af", false},
        {"amount-12", IsAmountDigits, "123456789012", true},
        {"amount-13", IsAmountDigits, "1234567890123", false},
        {"amount-point", IsAmountDigits, "12.50", false},
        {"length-6", IsLength6To16, "A1B2C3", true},
        {"length-17", IsLength6To16, "00000000000A1B2C3", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.check(row.text, static_cast<int>(std::strlen(row.text))), row.valid);
    }
    // With 0 as the wanted length three digits pass, with 4 they do not: 0 asks for no fixed
    // length.
    EXPECT_TRUE(IsDigitsOfLength("123", 3, 0));
    EXPECT_FALSE(IsDigitsOfLength("123", 3, 4));
    // The two texts differ only in their first digit, so being four digits long is not enough to
    // pass.
    EXPECT_TRUE(IsDigitsWithDecimals("2978", 4, 4));
    EXPECT_FALSE(IsDigitsWithDecimals("4978", 4, 4));
    // The floor is inclusive: 5000 passes against 5000.
    EXPECT_TRUE(IsFloorDigits("5000", 4, 5000));
    EXPECT_FALSE(IsFloorDigits("4999", 4, 5000));
}

TEST_F(InterpreterBaseTest, ExpiryAgainstTheCurrentMonth) {
    struct Row {
        const char* id;
        int year;
        int month;
        int day;
        const char* expiry;
        bool valid;
    };
    // A card holds through the last day of its month. The year weighs more than the month: in
    // December 2007 "0208" is valid although 2 is below 12, and in January 2007 "0206" is not
    // although 2 is above 1.
    const Row rows[] = {
        {"own-month-first-day", 2007, 7, 1, "0707", true}, {"own-month-last-day", 2007, 7, 31, "0707", true},
        {"month-after", 2007, 8, 1, "0707", false},        {"next-year", 2007, 12, 31, "0208", true},
        {"last-year", 2007, 1, 1, "0206", false},          {"last-century", 2007, 1, 1, "0199", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        SetClock(row.year, row.month, row.day);
        EXPECT_EQ(IsCardExpiry(row.expiry, 4), row.valid);
    }
}

TEST_F(InterpreterBaseTest, TruthWords) {
    struct Row {
        const char* id;
        const char* text;
        bool accepted;
        bool value;
    };
    // Letter case is ignored and a shortened word such as "FAL" counts. Acceptance and value are
    // separate results: "n" is accepted and means false, "maybe" is refused, so a caller must look
    // at the return value first.
    const Row rows[] = {
        {"si", "si", true, true},  {"yes", "Yes", true, true}, {"one", "1", true, true},
        {"n", "n", true, false},   {"fal", "FAL", true, false}, {"maybe", "maybe", false, false},
        {"empty", "", false, false}, {"too-long", "TRUEX", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Starts as the opposite of the wanted value, so an accepted word that sets nothing is
        // caught.
        bool value = !row.value;
        EXPECT_EQ(CheckBoolean(row.text, static_cast<int>(std::strlen(row.text)), value), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(value, row.value);
        }
    }
}

TEST_F(InterpreterBaseTest, TrackTwoHandsBackCardAndExpiry) {
    SetClock(2026, 3, 15);
    char card[64] = {};
    char expiry[5] = {};
    // The expiry follows the separator as YYMM and is handed back as MMYY: 2812 becomes "1228".
    const char* track = "4512345678901234=2812101";
    ASSERT_TRUE(CheckTrack2(track, static_cast<int>(std::strlen(track)), card, sizeof card, expiry));
    EXPECT_STREQ(card, "4512345678901234");
    EXPECT_STREQ(expiry, "1228");
    // In turn: a wrong check digit, month 13, an expiry before the clock's month, no separator,
    // and an expiry of two digits instead of four.
    for (const char* bad : {"4512345678901235=2812101", "4512345678901234=2813101", "4512345678901234=2502",
                            "4512345678901234", "4512345678901234=28"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CheckTrack2(bad, static_cast<int>(std::strlen(bad)), card, sizeof card, expiry));
    }
}

TEST_F(InterpreterBaseTest, AmountTextsAndBlankFields) {
    struct Row {
        const char* text;
        std::int64_t cents;
    };
    // The results are as if the first point were dropped and digits read until something else
    // comes: "12.50" gives 1250, "1.2.3" stops at the second point with 12, "12,50" stops at the
    // comma with 12. A text without a point is already in cents.
    for (const Row& row : {Row{"12.50", 1250}, Row{"3000", 3000}, Row{"1.2.3", 12}, Row{"12,50", 12}, Row{"", 0}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(AmountTextToCents(row.text), row.cents);
    }
    // The first character decides, so text after a leading blank is ignored; an empty text is
    // blank as well.
    EXPECT_TRUE(IsBlank(" 123"));
    EXPECT_TRUE(IsBlank(""));
    EXPECT_FALSE(IsBlank("123 "));
    char out[8];
    // Blanks at the end go, the one inside stays.
    CopyRightTrimmed(out, sizeof out, "AB C   ");
    EXPECT_STREQ(out, "AB C");
}

} // namespace
} // namespace vx::vove
