/*
 * Drives the translator from a sale record to its outcome, with a scripted host at one end and a
 * scripted offline library at the other. Solve turns the record into a fixed-layout request, and
 * the tests then compare the bytes the host received, the answer put back in the record, the
 * operation log, the resend table and the traces. Settings and shared values go in before Open,
 * and an operation number is issued before the sale uses it. Tests that reopen in a loop clear the
 * data folder, reset the number counter where new numbers matter, and close the translator before
 * the store.
 */
#include "vove/Translator.h"

#include "platform/kernel/testing/ChildProcess.h"
#include "vove/CDatos.h"
#include "vove/Communications.h"
#include "platform/vb/Clock.h"
#include "vove/ResultCodes.h"
#include "vove/TranslatorPE.h"
#include "vove/testing/HostTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vx::vove {
namespace {

using peers::vivored::Behaviour;
using peers::vivored::Doing;
using peers::vivored::Step;
using testing::AdvanceWhen;
using testing::HostTest;
using testing::LogRecord;
using testing::PurchaseRecord;
using testing::ResendRecord;
using testing::SetField;
using testing::TextOf;

// The reply keeps its default contents except for the response code, so a row states just what
// matters to it.
Step Answer(const std::string& code) {
    Step step;
    step.reply.code = code;
    return step;
}

// The tests address both layouts by position. In a request the operation type is at 4, the number
// at 22, the card data at 52, the approval code at 299, the original operation at 315, the tag
// length at 341 and the tags from 345; a resend record adds its state at 395. In a log record the
// type is at 22, the channel at 23, the state at 24, the response at 162, the original at 193 and
// the mismatch flag at 215. A change to either layout has to be followed through all these
// offsets.
class TranslatorTest : public HostTest {
protected:
    // Opens the translator and issues the purchase's number.
    void OpenWith(const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        for (const auto& [name, value] : settings) SetSetting(name, value);
        // A failed ASSERT inside a helper leaves the helper alone; the calling test still runs on.
        ASSERT_EQ(Open(), kTradOk);
        Issue("000318");
    }
    // The offline library's answers, one per call.
    void OfflineScript(const std::vector<std::string>& codes) {
        // The folder has to exist because an ofstream does not create it. Truncating drops the
        // answers of an earlier script, so each call starts a new sequence.
        std::filesystem::create_directories(root() / "zuvirav");
        std::ofstream out(root() / "zuvirav" / "script", std::ios::trunc);
        for (const auto& code : codes) out << code << "\n";
    }
    std::string Journal() {
        // When the journal has not been written, the stream reads as empty and the result is an
        // empty string.
        std::ifstream in(root() / "zuvirav" / "journal.jsonl");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A host of its own for one row of a table: answering as `step`, or
    // refusing connections when there is none.
    static void Behave(peers::vivored::VivoredServer& server, const std::optional<Step>& step) {
        UseHosts("A", server);
        if (step) {
            server.SetDefault('A', *step);
        } else {
            server.Refuse('A');
        }
    }
    // For a host that keeps silent: its time runs out once the request has
    // come (none for any other host).
    static void TimeOutIfSilent(std::optional<AdvanceWhen>& timeOut, peers::vivored::VivoredServer& server,
                                const std::optional<Step>& step, int seconds) {
        // An engaged optional means that the clock will be moved; for an answering or refusing
        // host it stays empty. The caller keeps it in a block around the call under test, so it is
        // gone before the results are checked and before the server it refers to is destroyed.
        if (step && step->behaviour == Behaviour::Silent) {
            // Time moves after the request has arrived, not before: with a budget of 1 second and
            // an advance of 1 second, the wait for the reply expires at once and the test needs no
            // real delay.
            timeOut.emplace([&server] { return server.WaitArrivals(1); }, std::chrono::seconds(seconds));
        }
    }
    // The request the host received last.
    std::string Received() {
        const auto arrivals = host().Arrivals();
        return arrivals.empty() ? "" : arrivals.back().bytes;
    }
    static std::string At(const std::string& bytes, std::size_t at, std::size_t n) {
        // Gives a marker for bytes that are too short, so a truncated request shows up as a failed
        // comparison and not as an out_of_range exception from substr.
        return bytes.size() >= at + n ? bytes.substr(at, n) : "<short>";
    }
    // An operation already in the log.
    void PutLog(const LogRecord& record, const std::string& originals = "") {
        Issue(record.number);
        std::string bytes = record.Bytes();
        // originals must be exactly 14 characters, store, till and number; another length would
        // shift every field after it in the record.
        if (!originals.empty()) bytes.replace(193, 14, originals);
        ASSERT_EQ(datos().FillLogOperation(record.number.c_str(), bytes.c_str()), kDatosOk);
    }
    // Every trace file of the data folder, joined.
    std::string AllTraces() {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(HostPath(Folder()))) {
            // Takes in the trace files of every base name, dated or not, since the extension is
            // all that is compared.
            if (entry.path().extension() == ".tra") all += FileBytes(Folder() + entry.path().filename().string());
        }
        return all;
    }
};

// ---- messages ---------------------------------------------------------------

TEST_F(TranslatorTest, SaleMessageGoesToTheHostByteForByte) {
    OpenWith();
    // The host holds its reply until Release. That leaves time to read the log record while the
    // sale is in flight, and it is why Solve, which waits for the reply, runs on a thread of its
    // own.
    host().SetDefault('A', Doing(Behaviour::Held));
    SENDRECVMESSAGE m = PurchaseRecord();
    std::thread solving([&] { Solve(m); });
    ASSERT_TRUE(host().WaitArrivals(1));
    // Read between arrival and reply: the record must already be on disk as pending, state 'P',
    // because a start after a crash finds the sale through it. After the reply the same byte is
    // 'R'.
    const std::string before = LogOf("000318");
    host().Release();
    solving.join();

    const std::string r = Received();
    // The fixed part takes 345 bytes and the tags 24: 01 with length 04 and A-77 is 8 bytes, 08
    // with length 12 and the tip is 16.
    ASSERT_EQ(r.size(), 369u);
    EXPECT_EQ(r.substr(0, 6), "PE0113");
    EXPECT_EQ(r.substr(6, 22), "1234567800420007000318");
    EXPECT_EQ(r.substr(28, 14), "03032027090000");
    EXPECT_STREQ(m.DAT, "03032027");
    EXPECT_STREQ(m.TIM, "090000");
    EXPECT_EQ(r.substr(42, 8), "00000012");
    EXPECT_EQ(r.substr(50, 2), "TM");
    EXPECT_EQ(r.substr(52, 64), std::string("4512345678901234") + std::string(48, ' '));
    EXPECT_EQ(r.substr(116, 128), std::string(128, ' '));
    EXPECT_EQ(r.substr(244, 4), "1228");
    EXPECT_EQ(r.substr(248, 32), std::string(32, ' '));   // no PIN block
    EXPECT_EQ(r.substr(280, 19), "V000000005250000035");
    EXPECT_EQ(r.substr(299, 16), std::string(16, '0'));
    EXPECT_EQ(r.substr(315, 14), "00000000000000");
    EXPECT_EQ(r.substr(329, 12), std::string(12, ' '));
    EXPECT_EQ(r.substr(341, 4), "0024");
    EXPECT_EQ(r.substr(345), "0104A-77" "0812000000000250");

    ASSERT_EQ(before.size(), 274u);
    EXPECT_EQ(before.substr(22, 3), "VOP");
    // The log keeps the card masked: 12 asterisks, the last four digits and three blanks fill the
    // 19-byte field, whereas the request carries the number in full.
    EXPECT_EQ(before.substr(45, 19), "************1234   ");
    EXPECT_EQ(before.substr(254, 20), "A-77                ");
    EXPECT_EQ(LogOf("000318")[24], 'R');
    EXPECT_STREQ(m.CompletionCode, "000");
}

TEST_F(TranslatorTest, SalesTheMessageCannotCarryAreRefusedLocally) {
    struct Row {
        const char* id;
        std::function<void(SENDRECVMESSAGE&)> change;
        const char* text;   // code of the description
    };
    // The tag area holds 50 bytes: a 40-byte ticket takes 44 with its tag and length, and the tip
    // adds 16, which makes 60. The stripe field holds 128: tracks of 70 and 60 characters plus the
    // four separators make 134.
    const Row rows[] = {
        {"dollars", [](SENDRECVMESSAGE& m) { SetField(m.CUR, "USD"); }, "501"},
        {"gift-card", [](SENDRECVMESSAGE& m) { SetField(m.TTY, "GIFT"); }, "525"},
        {"tags-over-50-bytes", [](SENDRECVMESSAGE& m) { SetField(m.TIC, std::string(40, 'T')); }, "501"},
        {"stripe-over-128",
         [](SENDRECVMESSAGE& m) {
             SetField(m.REA, "READ_TYPE_ELECTRONIC");
             SetField(m.MG1, std::string(70, 'B'));
             SetField(m.MG2, std::string(60, '9'));
         },
         "501"},
        {"unknown-type", [](SENDRECVMESSAGE& m) { SetField(m.TRA, "TRANS_TYPE_BALANCE"); }, "501"},
    };
    OpenWith();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SENDRECVMESSAGE m = PurchaseRecord();
        row.change(m);
        Solve(m);
        // The completion code is 501 in every row; the description is what tells the reasons
        // apart, as the gift card with 525 shows. TTY comes back as CARD even where the caller had
        // set GIFT.
        EXPECT_STREQ(m.CompletionCode, "501");
        EXPECT_EQ(std::string(m.CompletionDescription), TextOf(row.text));
        EXPECT_STREQ(m.TTY, "CARD");
    }
    // The refusal happens before anything is sent or recorded, so neither the host nor the log
    // knows of these sales.
    EXPECT_TRUE(host().Arrivals().empty());
    EXPECT_TRUE(LogRecords().empty());
}

TEST_F(TranslatorTest, RefundCarriesItsOriginalAndTags) {
    OpenWith({{"RefundsTMode", "1"}});
    SENDRECVMESSAGE m = PurchaseRecord();
    SetField(m.TRA, "TRANS_TYPE_REFUND");
    // With no tip the tag 08 is left out of the request, as the exact tag string below confirms.
    m.TIP = 0;
    SetField(m.TIC, "R9");
    SetField(m.RAT, "4000012345");
    SetField(m.ODAT, "15112025");
    SetField(m.CNC, "826");
    SetField(m.OSTO, "0042");
    SetField(m.OPOS, "0007");
    SetField(m.OEPS, "000301");
    Solve(m);
    const std::string r = Received();
    EXPECT_EQ(At(r, 4, 2), "14");
    EXPECT_EQ(At(r, 280, 1), "D");
    EXPECT_EQ(At(r, 315, 14), "00420007000301");
    // The four tags add up to 39 bytes: 6 for the ticket, 14 for tag 03, 12 for the original's
    // date and 7 for tag 04.
    EXPECT_EQ(At(r, 341, 4), "0039");
    EXPECT_EQ(r.substr(345), "0102R9" "03104000012345" "090815112025" "0403826");
    EXPECT_EQ(LogOf("000318")[22], 'D');
    // The original operation is store 0042, till 0007 and number 000301 joined; the log holds the
    // same 14 bytes as the request.
    EXPECT_EQ(LogOf("000318").substr(193, 14), "00420007000301");
}

TEST_F(TranslatorTest, ElectronicReadCarriesTheTracksAndThePinBlock) {
    OpenWith();
    SENDRECVMESSAGE m = PurchaseRecord();
    SetField(m.REA, "READ_TYPE_ELECTRONIC");
    SetField(m.MG1, "B4512345678901234^PRUEBA^2812");
    SetField(m.MG2, "4512345678901234=2812");
    SetField(m.PIN, "9FA77D6C1A47DA8A");
    Solve(m);
    const std::string r = Received();
    // Both tracks share one field: a semicolon, track 1, the pair ?_ as divider, track 2 and a
    // closing question mark. Here that is 29 plus 21 characters and 4 separators, 54 in all, and
    // blanks fill the rest of the 128.
    const std::string stripe = ";B4512345678901234^PRUEBA^2812?_4512345678901234=2812?";
    EXPECT_EQ(At(r, 51, 1), "E");
    EXPECT_EQ(At(r, 116, 128), stripe + std::string(128 - stripe.size(), ' '));
    EXPECT_EQ(At(r, 248, 16), "9FA77D6C1A47DA8A");
    EXPECT_EQ(LogOf("000318")[44], 'E');
}

TEST_F(TranslatorTest, LongCardKeepsTheLastNineteenOfItsMaskedForm) {
    OpenWith();
    SENDRECVMESSAGE m = PurchaseRecord();
    SetField(m.CNU, "1234567890123456789012");
    Solve(m);
    // The 22 digits mask to 18 asterisks and 9012, and the 19-byte log field keeps the tail: 15
    // asterisks and the four digits. The request field is wide enough for the whole number.
    EXPECT_EQ(LogOf("000318").substr(45, 19), "***************9012");
    EXPECT_EQ(At(Received(), 52, 22), "1234567890123456789012");
}

// ---- replies ----------------------------------------------------------------

TEST_F(TranslatorTest, ApprovedReplyFillsTheAnswerAndTheLog) {
    OpenWith();
    Step step = Answer("000");
    // Each optional tag ends up in a field of its own: 02 becomes the numeric AmountCustomer, 03
    // goes to RAT, 04 to CNC, 05 to AlfaCode, 06 to Symbol, 07 to Desc and 10 to the single
    // character ReplyFlag.
    step.reply.tags = {{"02", "98765"}, {"03", "3000001234"}, {"04", "826"}, {"05", "GBP"},
                       {"06", "\xA3"},   {"07", "POUND STERLING"}, {"10", "2"}};
    host().Script('A', {step});
    SENDRECVMESSAGE m = PurchaseRecord();
    Solve(m);
    const auto& reply = step.reply;
    EXPECT_STREQ(m.CompletionCode, "000");
    EXPECT_EQ(std::string(m.CompletionDescription), TextOf("000"));
    EXPECT_STREQ(m.APC, "A1B2C3");
    EXPECT_STREQ(m.ApprovalType, "ON_LINE");
    EXPECT_EQ(std::string(m.BIDSession), reply.session);
    EXPECT_EQ(std::string(m.BIDTransaction), reply.transaction);
    // Store and till names are 15 characters each with their trailing blanks; the log keeps them
    // side by side in 30 bytes.
    EXPECT_EQ(std::string(m.BIDStore), "COMERCIO 42    ");
    EXPECT_EQ(std::string(m.BIDPos), "TERMINAL 7     ");
    EXPECT_EQ(std::string(m.TVA).substr(0, 12), "VISA CLASICA");
    EXPECT_EQ(m.AmountCustomer, 98765);
    EXPECT_STREQ(m.RAT, "3000001234");
    EXPECT_STREQ(m.CNC, "826");
    EXPECT_STREQ(m.AlfaCode, "GBP");
    EXPECT_STREQ(m.Symbol, "\xA3");
    EXPECT_STREQ(m.Desc, "POUND STERLING");
    EXPECT_EQ(m.ReplyFlag, '2');
    // The tip is the caller's own and must survive the reply.
    EXPECT_EQ(m.TIP, 250);
    const std::string log = LogOf("000318");
    EXPECT_EQ(log[24], 'R');
    EXPECT_EQ(log.substr(82, 12), "VISA CLASICA");
    EXPECT_EQ(log.substr(122, 18), "PROCESADOR PRUEBAS");
    // From 162 on the log has the response in 3 bytes, the approval code padded on the left with
    // zeros to 16, then the session and the transaction in 6 each.
    EXPECT_EQ(log.substr(162, 3 + 16 + 6 + 6), "000" "0000000000A1B2C3" "000101" "000202");
    EXPECT_EQ(log.substr(224, 30), "COMERCIO 42    TERMINAL 7     ");
}

TEST_F(TranslatorTest, OtherRepliesAnswerAsTheHostSaid) {
    struct Row {
        const char* id;
        Step step;
        const char* completion;
        const char* text;
        bool answerFieldsLogged;
    };
    const Row rows[] = {
        {"approved-with-notice", Answer("020"), "020", "020", false},
        {"refused-by-the-issuer", Answer("190"), "190", "190", false},
        // A code that is no number is a refusal named as it came.
        {"blank-led-code-reply-is-a-refusal", Answer(" 00"), " 00", "501", false},
        {"blank-ended-code-reply-is-a-refusal", Answer("00 "), "00 ", "501", false},
    };
    OpenWith();
    int number = 318;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // All rows share one session, so each needs a number of its own: 000318, 000319 and so on.
        const std::string eps = "000" + std::to_string(number++);
        Issue(eps);
        host().Script('A', {row.step});
        SENDRECVMESSAGE m = PurchaseRecord();
        SetField(m.EPS, eps);
        Solve(m);
        // The completion code is passed on as received, blanks included, even where the code is
        // not a number; the description then falls back to that of 501.
        EXPECT_STREQ(m.CompletionCode, row.completion);
        EXPECT_EQ(std::string(m.CompletionDescription), TextOf(row.text));
        EXPECT_STREQ(m.ApprovalType, "ON_LINE");
        const std::string log = LogOf(eps);
        EXPECT_EQ(log[24], 'R');
        // Without a plain 000 the approval code is not logged and stays 16 zeros, and the 40 bytes
        // from 82 stay blank. That holds for 020 too.
        EXPECT_EQ(log.substr(165, 16), std::string(16, '0'));
        EXPECT_EQ(log.substr(82, 40), std::string(40, ' '));
        if (std::string(row.id).find("reply-is-a-refusal") != std::string::npos) {
            EXPECT_NE(TraceOf(kTraceTradu).find("Error: Codigo de respuesta del host no valido"), std::string::npos);
        }
        if (std::string(row.completion) == "190") {
            EXPECT_STREQ(m.TTY, "CARD");
            EXPECT_STREQ(m.BIDTransaction, "000202");
            EXPECT_EQ(log.substr(162, 3), "190");
        }
        if (std::string(row.completion) == "020") {
            EXPECT_EQ(log.substr(162, 3), "020");
            EXPECT_EQ(m.AmountCustomer, 0);
            EXPECT_STREQ(m.AlfaCode, "");
            EXPECT_STREQ(m.Desc, "");
        }
    }
}

// A reply shorter than its layout (the fixed part and the tags its length
// field declares), one whose tag length is no number, or one that names
// another operation tells nothing of this sale, which the host may have
// approved: a void of the sale is queued, with no card data of it, and the
// sale goes on as a sale without an answer (here refused by the offline
// check).
TEST_F(TranslatorTest, RepliesShortOfTheirLayoutOrForAnotherOperationLeaveTheOutcomeUnknown) {
    // Sends a well-formed reply but stops after the given number of bytes, which separates a
    // broken connection from wrong contents.
    auto cut = [](std::size_t at, std::vector<std::pair<std::string, std::string>> tags = {}) {
        Step step = Doing(Behaviour::Short);
        step.cut = at;
        step.reply.tags = std::move(tags);
        return step;
    };
    // Sends the given bytes exactly as they are, for replies whose contents are wrong whatever
    // their length.
    auto raw = [](std::string bytes) {
        Step step = Doing(Behaviour::Garbled);
        step.raw = std::move(bytes);
        return step;
    };
    // The fixed part of a reply is 174 bytes, so 173 is one short. The two tags take 9 and 5
    // bytes, making 188, and the cut at 180 loses the last 8. The 200 signs are long enough but
    // have no number where the tag length belongs. The row for another operation is a complete 174
    // bytes with 000999 in place of 000318.
    const struct {
        const char* id;
        Step step;
    } rows[] = {
        {"cut-after-40-bytes", cut(40)},
        {"cut-one-byte-short", cut(173)},
        {"tags-cut-short", cut(180, {{"02", "98765"}, {"10", "2"}})},
        {"two-bytes", raw("??")},
        {"tag-length-no-number", raw(std::string(200, '#'))},
        {"another-operation", raw("PE01131234567800420007000999" "000" + std::string(139, ' ') + "0000")},
        {"closed-without-a-byte", Doing(Behaviour::AcceptClose)},
    };
    const std::string track2 = "4512345678901234=2812101";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove_all(HostPath(Folder()));
        OfflineScript({"560"});
        // Puts the number counter back, because the rows reopen the store over an emptied folder
        // and queuing the void takes a new number.
        SetShared("Eps_Rn", "000400");
        ASSERT_EQ(Open(), kTradOk);
        Issue("000318");
        host().Script('A', {row.step});
        SENDRECVMESSAGE m = PurchaseRecord();
        SetField(m.REA, "READ_TYPE_ELECTRONIC");
        SetField(m.MG1, "B4512345678901234^PEREZ/ANA^2812101");
        SetField(m.MG2, track2);
        Solve(m);
        EXPECT_STREQ(m.CompletionCode, "501");
        EXPECT_EQ(std::string(m.CompletionDescription), TextOf("560"));
        EXPECT_STREQ(m.APC, "");
        const std::string sale = LogOf("000318");
        // State 'A' marks the sale as voided, so that a later start does not void it again.
        EXPECT_EQ(sale[24], 'A') << "the sale is voided";
        const auto resends = ResendRecords();
        ASSERT_EQ(resends.size(), 1u);
        EXPECT_EQ(resends[0].substr(4, 2), "15");
        EXPECT_EQ(resends[0].substr(315, 14), "00420007000318");
        EXPECT_EQ(resends[0].substr(52, 212), std::string(212, ' ')) << "the void keeps no card data";
        EXPECT_EQ(ResendFile().find("4512345678901234"), std::string::npos);
        // The translator works on the store, so it is closed first.
        translator().EndTraductor();
        datos().End();
    }
}

// The amount in the customer's currency: digits only, at most 18.
TEST_F(TranslatorTest, CustomerAmountOverflowGivesZeroAndATrace) {
    struct Row {
        const char* id;
        std::string value;
        long long amount;
    };
    // Eighteen nines still fit in a long long, whose maximum has 19 digits; nineteen nines do not.
    // Rejected values become 0, they are not cut down or wrapped.
    const Row rows[] = {
        {"plain", "98765", 98765},
        {"eighteen-digits", "999999999999999999", 999999999999999999LL},
        {"nineteen-digits", "9999999999999999999", 0},
        {"sixty-four-digits", std::string(40, '9'), 0},
        {"not-digits", "12a45", 0},
        {"negative", "-5", 0},
    };
    OpenWith();
    int number = 318;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string eps = "000" + std::to_string(number++);
        Issue(eps);
        Step step = Answer("000");
        step.reply.tags = {{"02", row.value}};
        host().Script('A', {step});
        SENDRECVMESSAGE m = PurchaseRecord();
        SetField(m.EPS, eps);
        Solve(m);
        EXPECT_EQ(m.AmountCustomer, row.amount);
        // The search includes the row's own value, so a trace line from an earlier row of the same
        // session does not count.
        const bool traced = TraceOf(kTraceTradu).find("moneda del cliente no valido <" + row.value + ">") !=
                            std::string::npos;
        EXPECT_EQ(traced, row.amount == 0);
    }
}

TEST(FindTagTest, WalksTheDeclaredAreaAndNoFurtherThanWhatCame) {
    // Three entries of two-digit tag, two-digit length and value: 02 takes 9 bytes, 05 takes 7 and
    // 10 takes 5, so the area is 21 bytes long.
    const std::string area = "0205987650503GBP1001" "2";
    struct Row {
        const char* id;
        const char* tag;
        std::size_t declared;
        std::size_t received;
        std::size_t capacity;
        bool found;
        std::string value;
    };
    // A declared length of 9 ends the search right after the first entry, though more bytes came.
    // With 15 bytes received, the third letter of GBP is missing and the value is GB. A capacity
    // of 3 leaves room for two characters and the terminator.
    const Row rows[] = {
        {"first", "02", area.size(), area.size(), 65, true, "98765"},
        {"later", "10", area.size(), area.size(), 65, true, "2"},
        {"absent", "07", area.size(), area.size(), 65, false, ""},
        {"beyond-the-declared-length", "05", 9, area.size(), 65, false, ""},
        {"value-cut-where-the-bytes-end", "05", area.size(), 15, 65, true, "GB"},
        {"value-cut-at-the-capacity", "02", area.size(), area.size(), 3, true, "98"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        char value[65];
        // Filling the buffer with x shows that FindTag terminates the value itself and that an
        // absent tag leaves an empty string, not the old contents.
        std::memset(value, 'x', sizeof value);
        EXPECT_EQ(FindTag(row.tag, value, row.capacity, area.data(), row.declared, row.received), row.found);
        EXPECT_EQ(std::string(value), row.value);
    }
}

// ---- sales without the host ---------------------------------------------------

TEST_F(TranslatorTest, SalesWithoutTheHostByPurchaseMode) {
    // The purchase mode sets who decides. Mode 0 asks the host alone; mode 1 asks the host and
    // turns to the offline check when no answer comes; mode 2 asks the offline check first and the
    // host when it refuses; mode 3 relies on the offline check alone. A silent host may have
    // approved the sale, so that row also expects a void, while a refused connection sends nothing
    // and needs none.
    struct Row {
        const char* id;
        const char* mode;
        std::optional<Step> host;   // none: refused
        const char* offline;        // "" : not scripted
        const char* completion;
        const char* text;
        bool contacted;
        bool localApproval;
        bool voidQueued;
    };
    const Row rows[] = {
        {"mode-2-local-approval", "2", Answer("000"), "500", "500", "521", false, true, false},
        {"mode-2-refused-asks-the-host", "2", Answer("000"), "560", "000", "000", true, false, false},
        {"mode-3-refused-is-denied", "3", Answer("000"), "560", "501", "526", false, false, false},
        {"mode-0-no-host-is-denied", "0", std::nullopt, "", "501", "526", true, false, false},
        {"mode-1-silent-host", "1", Doing(Behaviour::Silent), "500", "500", "521", true, true, true},
        {"mode-1-refused-offline", "1", std::nullopt, "560", "501", "560", true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A server per row keeps the arrivals of one row out of the next.
        peers::vivored::VivoredServer server(1);
        Behave(server, row.host);
        SetSetting("PurchasesTMode", row.mode);
        SetSetting("TimeOnLine", "1");
        SetShared("Eps_Rn", "000400");
        std::filesystem::remove_all(HostPath(Folder()));
        std::filesystem::remove_all(root() / "zuvirav");
        if (*row.offline) OfflineScript({row.offline});
        ASSERT_EQ(Open(), kTradOk);
        Issue("000318");
        SENDRECVMESSAGE m = PurchaseRecord();
        {
            std::optional<AdvanceWhen> timeOut;
            TimeOutIfSilent(timeOut, server, row.host, 1);
            Solve(m);
        }
        EXPECT_STREQ(m.CompletionCode, row.completion);
        EXPECT_EQ(std::string(m.CompletionDescription), TextOf(row.text));
        if (row.host) {
            EXPECT_EQ(!server.Arrivals().empty(), row.contacted);
        }
        const auto resends = ResendRecords();
        const std::string sale = LogOf("000318");
        if (row.localApproval) {
            EXPECT_STREQ(m.ApprovalType, "OFF_LINE");
            EXPECT_STREQ(m.APC, "990900");
            // A local approval is registered under a new number, and the record's EPS changes to
            // it. The counter starts at 000400: the approval gets 000401, or 000402 when the void
            // of the unanswered sale has taken 000401 first.
            EXPECT_STREQ(m.EPS, row.voidQueued ? "000402" : "000401");
            ASSERT_EQ(resends.size(), row.voidQueued ? 2u : 1u);
            // The void is queued before the approval, so the approval is the last entry in both
            // cases.
            const std::string& local = resends.back();
            EXPECT_EQ(local.substr(4, 2), "16");
            EXPECT_EQ(local.substr(22, 6), m.EPS);
            EXPECT_EQ(local.substr(299, 16), "0000000000990900");
            EXPECT_EQ(local[395], '0');
            const std::string logged = LogOf(m.EPS);
            // Channel 'L' and state 'L': decided locally and still to be reported to the host.
            EXPECT_EQ(logged.substr(23, 2), "LL");
            EXPECT_EQ(logged.substr(162, 3), "500");
            if (!row.voidQueued) {
                EXPECT_EQ(sale.substr(23, 2), "OP");
            }
        }
        if (row.voidQueued) {
            ASSERT_FALSE(resends.empty());
            // Type 15 is a void and 16 a report of an approval; the void's original field names
            // the unanswered sale, 000318.
            EXPECT_EQ(resends[0].substr(4, 2), "15");
            EXPECT_EQ(resends[0].substr(315, 14), "00420007000318");
            EXPECT_EQ(sale[24], 'A');
            EXPECT_EQ(sale.substr(162, 3), "501");
        }
        if (!row.localApproval && std::string(row.completion) == "501") {
            EXPECT_TRUE(resends.empty());
            // A denied sale is closed in the log with 501 and leaves nothing to send, even where
            // the connection was refused.
            EXPECT_EQ(sale[24], 'R');
            EXPECT_EQ(sale.substr(162, 3), "501");
            if (std::string(row.text) == "526") {
                EXPECT_EQ(sale[23], 'L');
            }
        }
        translator().EndTraductor();
        datos().End();
    }
}

TEST_F(TranslatorTest, PreauthorisationWithoutTheHostIsDeniedInEveryMode) {
    host().Refuse('A');
    for (const char* mode : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(mode);
        SetSetting("PurchasesTMode", mode);
        // The offline library stands ready to approve, so a denial in modes 1 to 3 shows that its
        // approval does not apply to a preauthorisation.
        OfflineScript({"500"});
        ASSERT_EQ(Open(), kTradOk);
        Issue("000318");
        SENDRECVMESSAGE m = PurchaseRecord();
        SetField(m.TRA, "TRANS_TYPE_PREAUTH");
        Solve(m);
        EXPECT_STREQ(m.CompletionCode, "501");
        EXPECT_EQ(std::string(m.CompletionDescription), TextOf("526"));
        EXPECT_EQ(LogOf("000318")[22], 'P');
        translator().EndTraductor();
        datos().End();
        // Removed after End, when the store has let go of its files, so that the next mode starts
        // with an empty log.
        std::filesystem::remove_all(HostPath(Folder()));
    }
}

TEST_F(TranslatorTest, OfflineStandInWithoutScriptComparesTheLocalFloor) {
    struct Row {
        const char* id;
        long long floor;
        const char* completion;
        const char* text;
    };
    // The amount is 5250 and the limit is inclusive: a floor of 5250 approves and 5249 refuses.
    const Row rows[] = {
        {"within-the-floor", 5250, "500", "521"},
        {"over-the-floor", 5249, "501", "526"},
    };
    OpenWith({{"PurchasesTMode", "3"}});
    int number = 318;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string eps = "000" + std::to_string(number++);
        Issue(eps);
        SENDRECVMESSAGE m = PurchaseRecord();
        SetField(m.EPS, eps);
        m.LOC = row.floor;
        Solve(m);
        EXPECT_STREQ(m.CompletionCode, row.completion);
        EXPECT_EQ(std::string(m.CompletionDescription), TextOf(row.text));
    }
    const std::string journal = Journal();
    // The journal records the four last digits of the card and no more, which the search for the
    // full number confirms.
    EXPECT_NE(journal.find("{\"code\":\"13\",\"amount\":5250,\"localFloor\":5250,\"totalFloor\":50000,"
                           "\"last4\":\"1234\",\"reading\":\"M\",\"eps\":\"000318\",\"answer\":500}"),
              std::string::npos);
    EXPECT_EQ(journal.find("4512345678901234"), std::string::npos);
    EXPECT_TRUE(host().Arrivals().empty());
}

// An approval whose request cannot reach the resend table could never reach
// the host: the sale is refused instead.
TEST_F(TranslatorTest, FailedLocalRegistrationRefusesTheSale) {
    struct Row {
        const char* id;
        // Applied once the session is open: the start-up has to succeed, and the second case
        // inserts through the open store.
        std::function<void(HostTest&)> breakIt;
        std::size_t resends;
    };
    const Row rows[] = {
        {"no-new-number", [](HostTest&) { RemoveUserValue(kAllUsers, "Limit_Eps"); }, 0},
        {"resend-table-refuses",
         [this](HostTest&) {
             // A waiting request of the number the approval would take.
             ResendRecord taken;
             taken.store = "0042";
             taken.pos = "0007";
             // The counter stands at 000400, so the approval will take 000401, and this waiting
             // entry makes the table answer that the operation exists.
             taken.number = "000401";
             ASSERT_EQ(datos().ResendInsert(taken.Bytes().c_str()), kDatosOk);
         },
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove_all(HostPath(Folder()));
        SetShared("Eps_Rn", "000400");
        // Restored for each row, because the first one removes it from the settings.
        SetSetting("Limit_Eps", "999999");
        OpenWith({{"PurchasesTMode", "3"}});
        OfflineScript({"500"});
        row.breakIt(*this);
        SENDRECVMESSAGE m = PurchaseRecord();
        Solve(m);
        EXPECT_STREQ(m.CompletionCode, "501");
        EXPECT_EQ(std::string(m.CompletionDescription), TextOf("501"));
        // The new number is not handed out when the registration fails; the caller keeps the
        // number it came with.
        EXPECT_STREQ(m.EPS, "000318");
        EXPECT_EQ(ResendRecords().size(), row.resends);
        // Empty when no number could be issued. When the number was taken but the table refused
        // the request, its log record exists and must be closed as refused, or it would look like
        // a live approval.
        const std::string local = LogOf("000401");
        if (!local.empty()) {
            EXPECT_EQ(local[24], 'R');
            EXPECT_EQ(local.substr(162, 3), "501");
        }
        translator().EndTraductor();
        datos().End();
    }
}

// ---- voids, reports, rejects --------------------------------------------------

TEST_F(TranslatorTest, VoidsByVoidMode) {
    struct Row {
        const char* id;
        const char* mode;
        const char* originalPos;
        std::optional<Step> host;   // none: refused
        const char* completion;
        const char* text;
        bool registered;
        char originalState;
    };
    // Mode 3 registers the void locally, but for sales of this same till, 0007, and denies one of
    // till 0008. Mode 1 asks the host: a refused connection is a denial, whereas silence after
    // sending registers the void for a later resend, since the host may or may not have acted on
    // it.
    const Row rows[] = {
        {"mode-3-same-till", "3", "0007", Answer("000"), "500", "521", true, 'R'},
        {"mode-3-other-till", "3", "0008", Answer("000"), "501", "526", false, 'R'},
        {"mode-1-no-host", "1", "0007", std::nullopt, "501", "526", false, 'R'},
        {"mode-1-silent-host", "1", "0007", Doing(Behaviour::Silent), "500", "521", true, 'R'},
        {"mode-1-approved", "1", "0007", Answer("000"), "000", "000", false, 'A'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        peers::vivored::VivoredServer server(1);
        Behave(server, row.host);
        SetSetting("VoidsTMode", row.mode);
        SetSetting("TimeOnLine", "1");
        std::filesystem::remove_all(HostPath(Folder()));
        ASSERT_EQ(Open(), kTradOk);
        LogRecord original;
        original.number = "000301";
        original.store = "0042";
        original.pos = row.originalPos;
        PutLog(original);
        Issue("000318");
        SENDRECVMESSAGE m = PurchaseRecord();
        SetField(m.TRA, "TRANS_TYPE_VOID_PURCHASE");
        SetField(m.OSTO, "0042");
        SetField(m.OPOS, row.originalPos);
        SetField(m.OEPS, "000301");
        SetField(m.APC, "A1B2C3");
        {
            std::optional<AdvanceWhen> timeOut;
            TimeOutIfSilent(timeOut, server, row.host, 1);
            Solve(m);
        }
        EXPECT_STREQ(m.CompletionCode, row.completion);
        EXPECT_EQ(std::string(m.CompletionDescription), TextOf(row.text));
        const auto resends = ResendRecords();
        EXPECT_EQ(resends.size(), row.registered ? 1u : 0u);
        if (row.registered) {
            EXPECT_STREQ(m.ApprovalType, "OFF_LINE");
            EXPECT_EQ(resends[0].substr(4, 2), "15");
            EXPECT_EQ(resends[0].substr(315, 14), std::string("0042") + row.originalPos + "000301");
            // The approval code logged is the one the caller gave for the original sale, padded
            // with zeros to 16, not a locally made one.
            EXPECT_EQ(LogOf("000318").substr(162, 19), "500" "0000000000A1B2C3");
        }
        EXPECT_EQ(LogOf("000318")[22], 'N');
        // The original is marked 'A' here just when the host confirms the void; a registered void
        // leaves it at 'R' for the time being.
        EXPECT_EQ(LogOf("000301")[24], row.originalState);
        translator().EndTraductor();
        datos().End();
    }
}

TEST_F(TranslatorTest, PurchaseReportIsRegisteredWithoutConnecting) {
    OpenWith();
    SENDRECVMESSAGE m = PurchaseRecord();
    SetField(m.TRA, "TRANS_TYPE_REPORT_PURCHASE");
    SetField(m.APC, "Q7W8E9");
    Solve(m);
    EXPECT_STREQ(m.CompletionCode, "500");
    EXPECT_EQ(std::string(m.CompletionDescription), TextOf("521"));
    // A report tells of an approval already obtained elsewhere, so the caller's code is kept and
    // goes into both the queued request and the log.
    EXPECT_STREQ(m.APC, "Q7W8E9");
    const auto resends = ResendRecords();
    ASSERT_EQ(resends.size(), 1u);
    EXPECT_EQ(resends[0].substr(4, 2), "16");
    EXPECT_EQ(resends[0].substr(299, 16), "0000000000Q7W8E9");
    const std::string log = LogOf("000318");
    EXPECT_EQ(log.substr(23, 2), "LR");
    EXPECT_EQ(log.substr(162, 19), "500" "0000000000Q7W8E9");
    // The host would have answered, so an empty list means that the translator did not try it.
    EXPECT_TRUE(host().Arrivals().empty());
}

TEST_F(TranslatorTest, ReportRejectMeetingASilentHostIsRegisteredLocally) {
    host().SetDefault('A', Doing(Behaviour::Silent));
    OpenWith({{"TimeOnLine", "1"}});
    SENDRECVMESSAGE m = PurchaseRecord();
    SetField(m.TRA, "TRANS_TYPE_REPORT_REJECT");
    SetField(m.OSTO, "0042");
    SetField(m.OPOS, "0007");
    SetField(m.OEPS, "000301");
    SetField(m.ODAT, "02032027");
    {
        AdvanceWhen timeUp([this] { return host().WaitArrivals(1); }, std::chrono::seconds(1));
        Solve(m);
    }
    EXPECT_STREQ(m.CompletionCode, "500");
    EXPECT_STREQ(m.ApprovalType, "OFF_LINE");
    const std::string r = Received();
    EXPECT_EQ(At(r, 4, 2), "1B");
    // The tag area is 20 bytes, 8 for the ticket and 12 for the original's date. Comparing the
    // whole tail also shows that the tip of the purchase record is not sent with a reject.
    EXPECT_EQ(r.substr(341), "0020" "0104A-77" "0908" "02032027");
    const auto resends = ResendRecords();
    ASSERT_EQ(resends.size(), 1u);
    EXPECT_EQ(resends[0].substr(4, 2), "1B");
    const std::string log = LogOf("000318");
    EXPECT_EQ(log[22], 'R');
    // The original's date has its own 8 bytes in the log, right after the 14 of the original
    // operation.
    EXPECT_EQ(log.substr(207, 8), "02032027");
}

// ---- resends ----------------------------------------------------------------

TEST_F(TranslatorTest, ResendsOneWaitingRequestPerCall) {
    struct Row {
        const char* id;
        char type;
        char state;
        std::optional<Step> host;
        int result;
        char recordState;
        char logState;
        char mismatch;
        const char* response;
    };
    // An answer of any kind settles the request and closes the operation as 'C'. The mismatch flag
    // is raised when the host refuses a sale already approved locally. Silence puts the request
    // back to waiting and leaves the operation's state and its 500 untouched, so the next call can
    // try again.
    const Row rows[] = {
        {"queued-void-approved", 'N', 'P', Answer("000"), kTradLocal, '1', 'C', '0', "000"},
        {"local-sale-refused", 'V', 'L', Answer("190"), kTradLocal, '1', 'C', '1', "190"},
        {"silent-host", 'V', 'L', Doing(Behaviour::Silent), kTradNoAnswer, '0', 'L', '0', "500"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        peers::vivored::VivoredServer server(1);
        UseHosts("A", server);
        server.SetDefault('A', *row.host);
        // Resends run on the off-line time budget, not on the on-line one that sales use.
        SetSetting("TimeOffLine", "1");
        std::filesystem::remove_all(HostPath(Folder()));
        ASSERT_EQ(Open(), kTradOk);
        LogRecord operation;
        operation.number = "000410";
        operation.type = row.type;
        operation.state = row.state;
        operation.response = "500";
        PutLog(operation);
        ResendRecord request;
        // The number is the link between the queued request and its log record; with another one
        // the record would not be brought up to date.
        request.number = "000410";
        ASSERT_EQ(datos().ResendInsert(request.Bytes().c_str()), kDatosOk);
        {
            std::optional<AdvanceWhen> timeOut;
            TimeOutIfSilent(timeOut, server, row.host, 1);
            EXPECT_EQ(translator().TradReSolve(), row.result);
        }
        ASSERT_EQ(server.Arrivals().size(), 1u);
        // What is sent is the request part of the record without its tag area and state byte; with
        // no tags the message ends at 345.
        EXPECT_EQ(server.Arrivals()[0].bytes, request.Bytes().substr(0, 345));
        const auto resends = ResendRecords();
        ASSERT_EQ(resends.size(), 1u);
        EXPECT_EQ(resends[0][395], row.recordState);
        const std::string log = LogOf("000410");
        EXPECT_EQ(log[24], row.logState);
        EXPECT_EQ(log[215], row.mismatch);
        EXPECT_EQ(log.substr(162, 3), row.response);
        if (row.recordState == '1') {
            // Settled: not sent again.
            EXPECT_EQ(translator().TradReSolve(), kTradError);
            // The count is unchanged after the second call, so the settled entry was skipped and
            // not merely answered again.
            EXPECT_EQ(server.Arrivals().size(), 1u);
        }
        translator().EndTraductor();
        datos().End();
    }
}

TEST_F(TranslatorTest, EmptyResendTableSendsNothing) {
    OpenWith();
    EXPECT_EQ(translator().TradReSolve(), kTradError);
    // The empty table gives the same result code as other failures, so the trace line is what
    // identifies the case.
    EXPECT_NE(TraceOf(kTraceTradu).find("@INFO 203: No hay pendientes"), std::string::npos);
    EXPECT_TRUE(host().Arrivals().empty());
}

// ---- start-up -----------------------------------------------------------------

TEST_F(TranslatorTest, StartUpVoidsWhatWasInFlight) {
    struct Row {
        const char* id;
        const char* previousState;
        const char* voidsMode;
        char type;
        std::size_t queued;
        char oldState;
    };
    // State 1 means that the previous session did not close. A pending sale is then voided and
    // marked 'A'; a pending void is sent again under a new number and its old record closed as
    // 'R', provided the voids mode allows it. After a clean close a pending record is left alone.
    const Row rows[] = {
        {"clean-close", "0", "1", 'V', 0, 'P'},
        {"void-in-flight-retried", "1", "1", 'N', 1, 'R'},
        {"void-in-flight-mode-0-stays", "1", "0", 'N', 0, 'P'},
        {"sale-in-flight-voided", "1", "1", 'V', 1, 'A'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove_all(HostPath(Folder()));
        LogRecord flying;
        flying.number = "000123";
        flying.type = row.type;
        flying.state = 'P';
        flying.channel = 'O';
        flying.date = "02032027";
        std::string bytes = flying.Bytes();
        // Gives the pending record an original, 000099 of store 0001 and till 0042. A retried void
        // must name this one and not the failed void itself.
        bytes.replace(193, 14, "00010042000099");
        PutFile(Folder() + "LOGOPEPE.DAT", bytes + "\n");
        SetShared("State", row.previousState);
        SetSetting("VoidsTMode", row.voidsMode);
        SetShared("Eps_Rn", "000400");
        ASSERT_EQ(Open(), kTradOk);
        const auto resends = ResendRecords();
        ASSERT_EQ(resends.size(), row.queued);
        const std::string old = LogOf("000123");
        EXPECT_EQ(old[24], row.oldState);
        if (row.queued) {
            const std::string& v = resends[0];
            EXPECT_EQ(v.substr(0, 6), "PE0115");
            // The queued void takes the next number and the present date and time, not the 2 March
            // of the operation it deals with.
            EXPECT_EQ(v.substr(22, 20), "000401" "03032027" "090000");
            // Retrying a void repeats its original, ending in 000099; voiding a sale names the
            // sale itself, 000123.
            EXPECT_EQ(v.substr(315, 14), row.type == 'N' ? "00010042000099" : "00010042000123");
            EXPECT_EQ(old.substr(162, 3), "501");
            const std::string fresh = LogOf("000401");
            EXPECT_EQ(fresh.substr(22, 3), row.type == 'N' ? "NLP" : "NLP");
            if (row.type == 'N') {
                EXPECT_EQ(old[23], 'L');
            }
        }
        translator().EndTraductor();
        datos().End();
    }
}

// A till killed in the middle of a sale leaves, once started again, either
// nothing the host approved or exactly one void of what it approved.
TEST_F(TranslatorTest, KilledTillLeavesNoApprovalWithoutAVoid) {
    struct Row {
        const char* id;
        const char* mode;
        bool waitForTheAnswer;   // killed after the answer, else during the exchange
        const char* approved;    // the operation the host may take as approved
    };
    // Under mode 1 the till dies while the host still holds its reply, so the pending sale 000318
    // has to be voided. Under mode 3 the approval was registered as 000401, and that is the
    // operation the void must name.
    const Row rows[] = {
        {"during-the-exchange", "1", false, "000318"},
        {"after-a-local-approval", "3", true, "000401"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove_all(HostPath(Folder()));
        SetShared("Eps_Rn", "000400");
        SetSetting("PurchasesTMode", row.mode);
        OfflineScript({"500"});
        host().Script('A', {Doing(Behaviour::Held)});
        // Runs in a child process because a kill must skip every destructor and End, as a real
        // crash does.
        auto till = StartTill(nullptr, nullptr, [](kernel::testing::ChildChannel& channel) {
            CDatos store;
            bool wasClean = false;
            if (store.Init(wasClean) != kDatosOk) return 2;
            Communications link;
            Translator translator;
            if (translator.TradInit(wasClean, &store, &link) != kTradOk) return 3;
            store.InsertLogOperation("000318");
            SENDRECVMESSAGE m = PurchaseRecord();
            channel.Send('s');
            translator.Solve(m);
            channel.Send('a');
            // Keeps the till alive after its answer until the kill; returning would close things
            // in an orderly way.
            channel.Receive();
            return 0;
        });
        ASSERT_EQ(till->Receive("the sale's start"), 's');
        if (row.waitForTheAnswer) {
            ASSERT_EQ(till->Receive("the answer"), 'a');
        } else {
            ASSERT_TRUE(host().WaitArrivals(1));
        }
        till->Kill();
        // Lets the host finish the held exchange before the restarted session uses it.
        host().Release();
        ASSERT_EQ(Open(), kTradOk);
        int voids = 0;
        for (const auto& r : ResendRecords()) {
            // Exactly one match is required: none would leave an approval standing, and two would
            // send the same void twice.
            if (r.substr(4, 2) == "15" && r.substr(315, 14) == std::string("00420007") + row.approved) ++voids;
        }
        EXPECT_EQ(voids, 1);
        EXPECT_EQ(LogOf(row.approved)[24], 'A');
        translator().EndTraductor();
        datos().End();
    }
}

// A till killed after queuing a void and before marking what it voids
// leaves, once started again, one void of that operation, and one void
// reaches the host. The till stops at its first clock read once the step's
// files show it, and is killed there.
TEST_F(TranslatorTest, TillKilledWhileQueuingAVoidQueuesOneVoid) {
    enum class Road { Sale, StartUp };
    struct Row {
        const char* id;
        Road road;
        // The steps follow the order in which the files change: the void enters the resend table,
        // then gets its log record, and last the voided operation is marked. Each row stops the
        // till after one of them.
        const char* step;   // "queued": the void is in the resend table; "logged": its log record too; "marked"
    };
    const Row rows[] = {
        {"sale-void-queued", Road::Sale, "queued"},
        {"sale-void-logged", Road::Sale, "logged"},
        {"sale-marked-voided", Road::Sale, "marked"},
        {"start-up-retry-queued", Road::StartUp, "queued"},
        {"start-up-retry-logged", Road::StartUp, "logged"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove_all(HostPath(Folder()));
        SetShared("Eps_Rn", "000400");
        SetSetting("PurchasesTMode", "1");
        SetSetting("VoidsTMode", "1");
        OfflineScript({"500"});
        const bool sale = row.road == Road::Sale;
        // The sale the host took without answering, or an on-line void left in
        // flight by the session before.
        const std::string voided = sale ? "000318" : "000123";
        const std::string original = sale ? "00420007000318" : "00010042000099";
        if (sale) {
            SetShared("State", "0");
            // The connection closes after the request without a byte of reply, so the outcome is
            // unknown and the translator queues a void.
            host().Script('A', {Doing(Behaviour::AcceptClose)});
        } else {
            LogRecord flying;
            flying.number = voided;
            flying.type = 'N';
            flying.state = 'P';
            flying.channel = 'O';
            std::string bytes = flying.Bytes();
            bytes.replace(193, 14, original);
            PutFile(Folder() + "LOGOPEPE.DAT", bytes + "\n");
            SetShared("State", "1");
        }
        const std::string step = row.step;
        // Looks at the files alone and captures by value, because it runs inside the child
        // process. For the queued step it compares the original operation, as the void's own
        // number does not tell what it voids.
        const auto reached = [step, voided, original] {
            if (step == "marked") return At(LogOf(voided), 24, 1) == "A";
            if (step == "logged") return !LogOf("000401").empty();
            for (const auto& r : ResendRecords()) {
                if (r.substr(4, 2) == "15" && r.substr(315, 14) == original) return true;
            }
            return false;
        };
        auto till = StartTill(nullptr, nullptr, [sale, reached](kernel::testing::ChildChannel& channel) {
            // Taken before the source is replaced; reading the clock from inside the new source
            // would call it again without end.
            const vb::Date at = vb::Now();
            bool stopped = false;
            // Each clock read of the till becomes a checkpoint. This stops it between two steps
            // without any hook in the code under test, but it does rely on a clock read happening
            // soon after each step.
            vb::SetClockSource([&] {
                if (!stopped && reached()) {
                    // Set before the message goes out, so a later read cannot report the step
                    // twice.
                    stopped = true;
                    channel.Send('k');
                    channel.Receive();
                }
                return at;
            });
            CDatos store;
            bool wasClean = false;
            if (store.Init(wasClean) != kDatosOk) return 2;
            Communications link;
            Translator translator;
            // The result is not checked: in the start-up rows the till is stopped and killed
            // inside this call.
            translator.TradInit(wasClean, &store, &link);
            if (sale) {
                store.InsertLogOperation("000318");
                SENDRECVMESSAGE m = PurchaseRecord();
                translator.Solve(m);
            }
            // Reached just when the step was not seen; the parent then gets 'e' where it expects
            // 'k' and fails at once without hanging.
            channel.Send('e');
            channel.Receive();
            return 0;
        });
        ASSERT_EQ(till->Receive("the step"), 'k');
        till->Kill();

        // The host is shared by all rows and has already seen the sale's own request, so the voids
        // sent are counted from here on.
        const std::size_t before = host().Arrivals().size();
        ASSERT_EQ(Open(), kTradOk);
        int queued = 0;
        std::string number;
        for (const auto& r : ResendRecords()) {
            if (r.substr(4, 2) == "15" && r.substr(315, 14) == original) ++queued, number = r.substr(22, 6);
        }
        EXPECT_EQ(queued, 1);
        // The number shows that the restart took over the void queued before the kill and did not
        // make one of its own, which would have been 000402 or later.
        EXPECT_EQ(number, "000401");
        EXPECT_EQ(At(LogOf(voided), 24, 1), sale ? "A" : "R");
        // Everything pending goes to the host.
        for (int i = 0; i < 5 && translator().TradReSolve() == kTradLocal; ++i) {
        }
        int sent = 0;
        const auto arrivals = host().Arrivals();
        for (std::size_t i = before; i < arrivals.size(); ++i) {
            const std::string& r = arrivals[i].bytes;
            if (At(r, 4, 2) == "15" && At(r, 315, 14) == original) ++sent;
        }
        EXPECT_EQ(sent, 1);
        const std::string logged = LogOf("000401");
        ASSERT_EQ(logged.size(), 274u);
        // Type 'N', channel 'L', state 'C': the void was registered locally and has since been
        // answered. The record must exist even where the till died before writing it.
        EXPECT_EQ(logged.substr(22, 3), "NLC");
        EXPECT_EQ(logged.substr(193, 14), original);
        translator().EndTraductor();
        datos().End();
    }
}

// A sale the cashier voided locally already has its void queued: a start
// after an unclean close does not queue a second one.
TEST_F(TranslatorTest, SaleVoidedLocallyIsNotVoidedAgainAtTheNextStart) {
    OpenWith({{"VoidsTMode", "3"}});
    LogRecord sale;
    sale.number = "000301";
    sale.store = "0042";
    sale.pos = "0007";
    PutLog(sale);
    SENDRECVMESSAGE m = PurchaseRecord();
    SetField(m.TRA, "TRANS_TYPE_VOID_PURCHASE");
    SetField(m.OSTO, "0042");
    SetField(m.OPOS, "0007");
    SetField(m.OEPS, "000301");
    Solve(m);
    ASSERT_STREQ(m.CompletionCode, "500");
    translator().EndTraductor();
    datos().End();
    SetShared("State", "1");   // as a till killed after the void leaves it

    ASSERT_EQ(Open(), kTradOk);
    int voids = 0;
    for (const auto& r : ResendRecords()) {
        if (r.substr(4, 2) == "15" && r.substr(315, 14) == "00420007000301") ++voids;
    }
    EXPECT_EQ(voids, 1);
    // The start finds the void already in the table and brings the sale's mark up to date, which
    // the local void had left undone.
    EXPECT_EQ(LogOf("000301")[24], 'A');
    // No further number was used; the void in the table is the one registered as 000318.
    EXPECT_EQ(LogOf("000401"), "");
}

TEST_F(TranslatorTest, FailedStartUpVoidingFailsTheStart) {
    LogRecord flying;
    flying.number = "000123";
    flying.state = 'P';
    PutFile(Folder() + "LOGOPEPE.DAT", flying.Bytes() + "\n");
    SetShared("State", "1");
    // Without the limit no new number can be issued, so the void of the pending sale cannot be
    // built.
    RemoveUserValue(kAllUsers, "Limit_Eps");
    // Init is called on its own, not through Open, so that the result of TradInit can be examined.
    // A start that could not void a pending sale has to fail, or the till would trade on with that
    // sale unresolved.
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_EQ(translator().TradInit(clean, &datos(), &com()), kTradError);
    translator().EndTraductor();
}

TEST_F(TranslatorTest, TransactionBeforeTheStartIsRefused) {
    SENDRECVMESSAGE m = PurchaseRecord();
    EXPECT_EQ(Solve(m), kTradError);
    // Even with no store or link attached, the record comes back filled in as a refusal, so the
    // caller can show it like any other.
    EXPECT_STREQ(m.CompletionCode, "501");
    EXPECT_STREQ(m.TTY, "CARD");
    EXPECT_EQ(translator().TradReSolve(), kTradError);
}

TEST_F(TranslatorTest, BudgetsAndEnterpriseCodeFromTheSettings) {
    // With both settings missing, the defaults apply: 20 seconds on line and 60 off line.
    RemoveUserValue(kAllUsers, "TimeOnLine");
    RemoveUserValue(kAllUsers, "TimeOffLine");
    SetShared("EnterpriseCode", "12345678");
    ASSERT_EQ(Open(), kTradOk);
    EXPECT_EQ(translator().TimeOnLine(), 20);
    EXPECT_EQ(translator().TimeOffLine(), 60);
    EXPECT_NE(TraceOf(kTraceTradu).find("Tiempos de configuracion leidos: ON=20 OFF=60"), std::string::npos);
    char code[64];
    translator().GetEnterpriseCode(code);
    // Compared by length, as the buffer is not assumed to end in a terminator.
    EXPECT_EQ(std::string(code, 8), "12345678");
    SetShared("EnterpriseCode", "87654321");   // read once, then cached
    translator().GetEnterpriseCode(code);
    EXPECT_EQ(std::string(code, 8), "12345678");
}

TEST_F(TranslatorTest, MissingEnterpriseCodeIsBlanks) {
    RemoveShared("EnterpriseCode");
    ASSERT_EQ(Open(), kTradOk);
    char code[64];
    translator().GetEnterpriseCode(code);
    // All 64 bytes are blanks, so a caller copying the full field gets no leftovers from its
    // buffer.
    EXPECT_EQ(std::string(code, 64), std::string(64, ' '));
}

// ---- traces -------------------------------------------------------------------

TEST_F(TranslatorTest, NoTraceHoldsCardDataEvenWithMaskingOff) {
    SetSetting("Confidencialidad", "INACTIVO");
    OpenWith({{"PurchasesTMode", "1"}});
    // Set after the start, so the start-up runs normally and the sale alone takes this road.
    SetShared("TrainingMode", "Si");   // the sale queues a void, then is decided locally
    OfflineScript({"500"});
    SENDRECVMESSAGE m = PurchaseRecord();
    SetField(m.REA, "READ_TYPE_ELECTRONIC");
    SetField(m.MG1, "B4512345678901234^CLIENTE/PRUEBA^2812101");
    SetField(m.MG2, "4512345678901234=28121010000012345");
    SetField(m.PIN, "9FA77D6C1A47DA8A");
    Solve(m);
    // Back to normal before the resend, which lets the queued requests pass through the sending
    // code and its traces too.
    SetShared("TrainingMode", "No");
    translator().TradReSolve();
    EXPECT_STREQ(m.CompletionCode, "500");
    const std::string traces = AllTraces();
    // These two lines prove that the sale was traced at all; without them the searches for secrets
    // could pass on empty files.
    EXPECT_NE(traces.find("--> Recibido: EPS=<000318> AMO=<5250>"), std::string::npos);
    EXPECT_NE(traces.find("interfaz.sMsgOut"), std::string::npos);
    // The short value is the start of the discretionary part that follows the separator in both
    // tracks, so even a partly masked track would be caught.
    for (const char* secret : {"4512345678901234", "CLIENTE/PRUEBA", "28121010000012345", "9FA77D6C1A47DA8A",
                               "2812101"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(traces.find(secret), std::string::npos);
    }
    // Log records are traced with the expiry hidden.
    int records = 0;
    for (const auto& line : TraceLines(kTraceTradu)) {
        const std::size_t at = line.find("OPCREDIT: <");
        if (at == std::string::npos) continue;
        ++records;
        // The label OPCREDIT: < is 11 characters long, and the expiry takes the four bytes from 40
        // in the log record, just ahead of the reading type at 44.
        EXPECT_EQ(line.substr(at + 11 + 40, 4), "????");
    }
    // Guards the loop above, which would check nothing if no record had been traced.
    EXPECT_GE(records, 2);
}

} // namespace
} // namespace vx::vove
