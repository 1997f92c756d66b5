// RemoteCallsTest.cpp - the remote-call functions against the simulated
// agent over loopback: the request line of each parameter kind, the reading
// of replies into the outputs, the bounds of text and byte outputs, the
// refusals that send nothing, the local translation and the exports.
#include "ftbroker/tests/AgentTest.h"

#include "platform/kernel/Modules.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace vx::ftbroker::testing {
namespace {

// Each test attaches, runs a table of calls and compares what the agent received and what the
// outputs hold with the row. Where a reply matters, it is set with On under the function's name
// before the call is made. The calls are lambdas without captures, so their buffers are static
// locals, refilled with marker values before each row in the tests that check outputs. Requests
// are compared whole, including the closing separator and newline, so a change to a function's
// parameters shows up as a changed line.
class RemoteCallsTest : public AgentTest {};

// The name of a request line "?|name|...".
std::string NameOfLine(const std::string& line) { return line.substr(2, line.find('|', 2) - 2); }

// One call and the exact line it must send; id only names the row in a failure message.
struct LineRow {
    const char* id;
    std::function<APIRET()> call;
    std::string line;
};

TEST_F(RemoteCallsTest, RequestLinesCarryEachKindInItsForm) {
    Attach();
    static const unsigned char kBytes[] = {0x3B, 0xAF};
    // Static, so that the lambdas can use it without a capture; the same holds for the other
    // buffers of these tables.
    static unsigned char out[8];
    static std::int32_t count;
    static const FT_DATE kLastDay{31, 12, 2009};
    // The expected lines show the conversions. A 16-bit parameter keeps its low half: 65537 goes
    // out as 1 and 70000 as 70000 - 65536 = 4464. The bytes 3B AF become the text 3BAF followed by
    // their count, and a count of 0 leaves an empty field. A date is sent as year, month, day,
    // whether passed by address or by value. Output pointers leave no field, even when they come
    // first, and the cheque tender sends an empty field after the 3 while its date is not sent at
    // all.
    const std::vector<LineRow> rows = {
        {"unsigned-and-signed", [] { return ft_set_purchase_amount(7, 1999); }, "?|ft_set_purchase_amount|7|1999|\n"},
        {"negative", [] { return ft2_set_refund_amount(7, 1, -500); }, "?|ft2_set_refund_amount|7|1|-500|\n"},
        {"low-16-bits", [] { return ft_set_budget_period(7, 65537); }, "?|ft_set_budget_period|7|1|\n"},
        {"bytes-as-hex", [] { return gf_auxiliary_details(7, 3, kBytes, 2, out, 0, &count); },
         "?|gf_auxiliary_details|7|3|3BAF|2|0|\n"},
        {"no-bytes", [] { return gf_auxiliary_details(7, 3, kBytes, 0, out, 0, &count); },
         "?|gf_auxiliary_details|7|3||0|0|\n"},
        {"date-by-address", [] { return gf3_manual_token_details(7, 2, "4111", "A Holder", &kLastDay, 3); },
         "?|gf3_manual_token_details|7|2|4111|A Holder|20091231|3|\n"},
        {"date-by-value", [] { return gf2_manual_token_details(7, 2, "4111", "", kLastDay, 70000); },
         "?|gf2_manual_token_details|7|2|4111||20091231|4464|\n"},
        {"empty-field", [] { return ft_manual_cheque_tender(7, "12", 3, 4, "ABC", kLastDay); },
         "?|ft_manual_cheque_tender|7|12|3||4|ABC|\n"},
        {"output-first", [] { return ft_open_transaction(&count, 9); }, "?|ft_open_transaction|9|\n"},
    };
    std::size_t sent = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.call(), 0u) << ErrSoFar();
        // Each row sends exactly one line, so the running count tells when this row's line has
        // arrived; only then is the last payload the right one to compare.
        ASSERT_TRUE(agent_->WaitForLines(++sent));
        EXPECT_EQ(Payloads().back(), row.line);
    }
    // Every call went out on the thread's one connection.
    EXPECT_EQ(agent_->Connections(), 1u);
}

// The line items, invoices, cheque lists and file transfer: what each sends
// and what its outputs receive.
TEST_F(RemoteCallsTest, LineItemsInvoicesChequesAndFileTransferFollowTheirRows) {
    Attach();
    // The middle byte is the separator itself. Sent as hex it becomes 7C, so a file name holding
    // it cannot split the field: a|b goes out as 617C62.
    static const unsigned char kName[] = {'a', '|', 'b'};
    // A zero byte and a newline, which must arrive as 000A and neither end the field nor the line.
    static const unsigned char kData[] = {0x00, 0x0A};
    static const FT_DATE kDay{1, 2, 2010};
    static std::int32_t first, second, third;
    static unsigned char bytes[4];
    static char text[34];
    const std::time_t noon = 1262347200; // two local times an hour apart
    static std::string promotion;
    {
        // The stamp has 14 digits, so 16 characters hold it with its terminator. It is formatted
        // before the next localtime call, which may overwrite the structure the first one
        // returned.
        char a[16], b[16];
        std::strftime(a, sizeof a, "%Y%m%d%H%M%S", std::localtime(&noon));
        const std::time_t later = noon + 3600;
        std::strftime(b, sizeof b, "%Y%m%d%H%M%S", std::localtime(&later));
        promotion = std::string("?|li_set_promotion_period|4|") + a + "|" + b + "|\n";
        // If both stamps were equal, a call that swapped start and end would still pass.
        ASSERT_NE(std::string(a), std::string(b));
    }
    // Adds a reply to give and a check of the outputs to the call and its line.
    struct Row {
        const char* id;
        std::function<APIRET()> call;
        std::string line;
        std::string reply; // empty: the default reply
        std::function<void()> check;
    };
    // Outputs are filled in the order of the reply's fields. li_commit_item shows it by passing
    // one buffer for all three texts: A and B are overwritten and LAST remains. Hex fields are
    // turned back into bytes, so C0FFEE fills three bytes and the next field gives the count 3.
    // The expected lines also pin which arguments are not sent: cq_add_bad_cheque leaves out its
    // date and the 0 after it, and has two empty fields instead.
    const std::vector<Row> rows = {
        {"invoice-by-number", [] { return in_delete_invoice(9); }, "?|in_delete_invoice|9|\n", "", [] {}},
        {"invoice-without-fields", [] { return in_add_invoice(&first); }, "?|in_add_invoice|\n",
         "!|in_add_invoice|0|77|", [] { EXPECT_EQ(first, 77); }},
        {"write-of-nothing", [] { return ftpwrite(1, 2, 3, kData, 0, &first); }, "?|ftpwrite|1|2|3||0|\n",
         "!|ftpwrite|0|0|", [] { EXPECT_EQ(first, 0); }},
        {"write-of-bytes", [] { return ftpwrite(1, 2, 3, kData, 2, &first); }, "?|ftpwrite|1|2|3|000A|2|\n",
         "!|ftpwrite|0|2|", [] { EXPECT_EQ(first, 2); }},
        {"open-name-as-hex", [] { return ftpopen(kName, 3, kName, 1, kName, 0, &first); },
         "?|ftpopen|617C62|3|61|1||0|\n", "!|ftpopen|0|5|", [] { EXPECT_EQ(first, 5); }},
        {"read-bytes", [] { return ftpread(1, 2, 3, bytes, 4, &first); }, "?|ftpread|1|2|3|4|\n",
         "!|ftpread|0|C0FFEE|3|",
         [] {
             EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 3), (std::vector<unsigned char>{0xC0, 0xFF, 0xEE}));
             EXPECT_EQ(first, 3);
         }},
        {"file-attributes", [] { return ftpfileatt(kName, 1, bytes, 2, &first); }, "?|ftpfileatt|61|1|2|\n",
         "!|ftpfileatt|0|0102|8|", [] { EXPECT_EQ(bytes[1], 0x02); EXPECT_EQ(first, 8); }},
        {"promotion-period", [] { return li_set_promotion_period(4, static_cast<ULONG>(noon), static_cast<ULONG>(noon + 3600)); },
         promotion, "", [] {}},
        {"reconcile", [] { return li_reconcile("SHIFT", &first, &second, bytes, 5, &third, 7); },
         "?|li_reconcile|SHIFT|5|7|\n", "!|li_reconcile|0|11|12|ABCD|13|",
         [] {
             EXPECT_EQ(first, 11);
             EXPECT_EQ(second, 12);
             EXPECT_EQ(bytes[0], 0xAB);
             EXPECT_EQ(bytes[1], 0xCD);
             EXPECT_EQ(third, 13);
         }},
        {"item-with-texts", [] { return li_commit_item(4, text, text, text); }, "?|li_commit_item|4|\n",
         "!|li_commit_item|0|A|B|LAST|", [] { EXPECT_STREQ(text, "LAST"); }},
        {"item-added", [] { return li_add_item(4, &first, "SKU", "Tea", "EA", 2, -150, 3, 0); },
         "?|li_add_item|4|SKU|Tea|EA|2|-150|3|0|\n", "!|li_add_item|0|21|", [] { EXPECT_EQ(first, 21); }},
        {"dated-item", [] { return li_set_product_expiry_date(4, kDay); }, "?|li_set_product_expiry_date|4|20100201|\n",
         "", [] {}},
        {"cheque-with-empty-fields",
         [] { return cq_add_bad_cheque("B", "BR", "AC", "CH", 5, 6, "ID", -7, kDay, 0, text); },
         "?|cq_add_bad_cheque|B|BR|AC|CH|5||6||ID|-7|\n", "!|cq_add_bad_cheque|0|LISTED|",
         [] { EXPECT_STREQ(text, "LISTED"); }},
        {"cheque-with-date", [] { return cq2_add_bad_cheque("B", "BR", "AC", "CH", 5, "N", 6, 7, &kDay, -8, text); },
         "?|cq2_add_bad_cheque|B|BR|AC|CH|5|N|6|7|20100201|-8|\n", "", [] { EXPECT_STREQ(text, ""); }},
        {"cheque-verified", [] { return cq_verify_cheque("B", "BR", "AC", "CH", 5, "N", 6, 7, text); },
         "?|cq_verify_cheque|B|BR|AC|CH|5|N|6|7|\n", "!|cq_verify_cheque|0|OK|", [] { EXPECT_STREQ(text, "OK"); }},
        {"alternative-channel", [] { return gf_alt_channel(2); }, "?|gf_alt_channel|2|\n", "", [] {}},
    };
    std::size_t sent = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Marker values, so that a result left over from the row before cannot satisfy this row's
        // check.
        first = second = third = -1;
        std::memset(bytes, 0xEE, sizeof bytes);
        std::strcpy(text, "stale");
        // Without a reply of its own the row gets the agent's default one, which for
        // cq2_add_bad_cheque leaves the text empty.
        if (!row.reply.empty()) {
            Reaction reaction;
            reaction.reply = row.reply;
            // The name is cut out of the expected line, so the reply is registered for the very
            // function the row should call.
            agent_->On(NameOfLine(row.line), {reaction});
        }
        EXPECT_EQ(row.call(), 0u) << ErrSoFar();
        ASSERT_TRUE(agent_->WaitForLines(++sent));
        EXPECT_EQ(Payloads().back(), row.line);
        row.check();
    }
    // A file name whose hex would not fit the line is refused before anything is sent.
    static const std::vector<unsigned char> longName(1100, 'n');
    // 1100 bytes need 2200 hex digits, more than the 2047 characters a line may have.
    EXPECT_EQ(ftpopen(longName.data(), 1100, kName, 0, kName, 0, &first), 32020u);
    // The number of payloads is still that of the rows, so the refused name sent nothing.
    EXPECT_EQ(Payloads().size(), sent);
}

// Unlike the rows above, this one also carries the expected return code, and check runs after
// failures too, to pin what a failed call leaves in the outputs.
struct ReplyRow {
    const char* id;
    const char* function;   // the request name the reply answers
    std::string reply;
    std::function<APIRET()> call;
    APIRET rc;
    std::function<void()> check;
};

TEST_F(RemoteCallsTest, RepliesAreReadFieldByFieldIntoTheOutputs) {
    Attach();
    static USHORT period[2];
    static std::int32_t first, second;
    static char text[8];
    static FT_DATE date;
    // A card number of 20 digits and its terminator fill 21 characters; the 4 after them are
    // guards that must stay untouched.
    static char card[21 + 4], holder[52];
    static std::int32_t token, tender, account;
    // Four bytes for the size passed to the calls and two guards behind them.
    static unsigned char bytes[4 + 2];
    static char status[66];
    static ULONG when;
    // Fills every output with a value no reply contains, so that an untouched output can be told
    // from a written one.
    const auto reset = [] {
        period[0] = period[1] = 0xBBBB;
        first = second = -1;
        std::strcpy(text, "xxxxxxx");
        date = {};
        std::memset(card, '#', sizeof card);
        std::memset(holder, '#', sizeof holder);
        std::memset(bytes, 0xEE, sizeof bytes);
        token = tender = account = -1;
        when = 0;
    };
    const std::string card20(20, '4'), card25(25, '4');
    // The character after the exclamation mark is the reply's separator, so a reply may use ~
    // throughout. Fields beyond those needed are ignored, but a missing one gives 32020. Outputs
    // are stored as they are read: gf2_get_balance fails on its second field with the first
    // already set to 7. A non-zero code from the agent, such as 32063, is returned as it is and
    // the fields after it are not stored.
    const std::vector<ReplyRow> rows = {
        {"own-separator-16-bits", "ft_get_budget_period", "!~ft_get_budget_period~0~6~",
         [] { return ft_get_budget_period(7, period); }, 0,
         [] { EXPECT_EQ(period[0], 6u); EXPECT_EQ(period[1], 0xBBBBu); }},
        // (A reply naming another function is no reply of this call:
        // AgentAnswerTest.)
        {"extra-fields", "ft_get_payment_amount", "!|ft_get_payment_amount|0|42|99|more\n",
         [] { return ft_get_payment_amount(7, &first); }, 0, [] { EXPECT_EQ(first, 42); }},
        {"no-separator-after-code", "gf_get_balance", "!|gf_get_balance|0",
         [] { return gf_get_balance(7, &first); }, 32020, [] { EXPECT_EQ(first, -1); }},
        {"agent-code", "gf_get_token_balance", "!|gf_get_token_balance|32063|5|",
         [] { return gf_get_token_balance(7, &first); }, 32063, [] { EXPECT_EQ(first, -1); }},
        {"empty-text", "gf2_translate_rc", "!|gf2_translate_rc|0||", [] { return gf2_translate_rc(1, text); }, 0,
         [] { EXPECT_STREQ(text, ""); }},
        {"date", "gf_get_token_expiry_date", "!|gf_get_token_expiry_date|0|20091231|",
         [] { return gf_get_token_expiry_date(7, &date); }, 0,
         [] { EXPECT_EQ(date.day, 31u); EXPECT_EQ(date.month, 12u); EXPECT_EQ(date.year, 2009u); }},
        {"local-time", "ft_get_status_by_key", "!|ft_get_status_by_key|0|DONE|20091231235958|3|",
         [] { return ft_get_status_by_key("KEY", status, &when, &first); }, 0,
         [] {
             // The expected time is built in the machine's own time zone, as the reply is read as
             // local time. tm counts years from 1900 and months from 0, so 109 and 11 mean
             // December 2009; -1 lets mktime decide on daylight saving.
             std::tm local{};
             local.tm_year = 109;
             local.tm_mon = 11;
             local.tm_mday = 31;
             local.tm_hour = 23;
             local.tm_min = 59;
             local.tm_sec = 58;
             local.tm_isdst = -1;
             EXPECT_EQ(when, static_cast<ULONG>(std::mktime(&local)));
             EXPECT_STREQ(status, "DONE");
             EXPECT_EQ(first, 3);
         }},
        {"missing-later-field", "gf2_get_balance", "!|gf2_get_balance|0|7|",
         [] { return gf2_get_balance(7, &first, &second); }, 32020,
         [] { EXPECT_EQ(first, 7); EXPECT_EQ(second, -1); }},
        {"card-number-of-20-fits", "gf_get_token_details",
         "!|gf_get_token_details|0|" + card20 + "|A HOLDER|1|2|3|",
         [] { return gf_get_token_details(7, card, holder, &token, &tender, &account); }, 0,
         [card20] {
             EXPECT_EQ(std::string(card), card20);
             // The terminator is at index 20, so index 21 is the first guard.
             EXPECT_EQ(card[21], '#');
             EXPECT_STREQ(holder, "A HOLDER");
             EXPECT_EQ(account, 3);
         }},
        {"card-number-of-25-refused", "gf_get_token_details",
         "!|gf_get_token_details|0|" + card25 + "|A HOLDER|1|2|3|",
         [] { return gf_get_token_details(7, card, holder, &token, &tender, &account); }, 32020,
         [] {
             // A number of 25 digits is refused whole: nothing is cut to fit, and the fields after
             // it are not stored either.
             EXPECT_EQ(std::string(card, sizeof card), std::string(sizeof card, '#'));
             EXPECT_EQ(token, -1);
         }},
        {"bytes-within-the-size-sent", "gf_print", "!|gf_print|0|0A0B0C0D|4|1|2|",
         [] { return gf_print(7, 42, 1, 4, bytes, &first, &second, &token); }, 0,
         [] {
             // The four bytes asked for are filled and both guards keep 0xEE.
             EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 6),
                       (std::vector<unsigned char>{0x0A, 0x0B, 0x0C, 0x0D, 0xEE, 0xEE}));
             EXPECT_EQ(first, 4);
         }},
        {"bytes-past-the-size-sent", "gf_auxiliary_details", "!|gf_auxiliary_details|0|0A0B0C0D0E|5|",
         [] { return gf_auxiliary_details(7, 3, nullptr, 0, bytes, 4, &first); }, 32020,
         [] {
             // Five bytes came for a size of 4, so not even the first is stored.
             EXPECT_EQ(bytes[0], 0xEE);
             EXPECT_EQ(first, -1);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Must come before the call, since the checks rely on the markers.
        reset();
        Reaction reaction;
        reaction.reply = row.reply;
        agent_->On(row.function, {reaction});
        EXPECT_EQ(row.call(), row.rc) << ErrSoFar();
        // Runs whatever the return code was, as the rows expecting 32020 check for untouched
        // outputs.
        row.check();
    }
}

// logged is the part of the message that names the function and the reason; a text parameter is
// given by its position counted from 1, the leading handle included.
struct RefusalRow {
    const char* id;
    std::function<APIRET()> call;
    const char* logged;
};

// Nothing reaches the agent: not even a connection is made.
TEST_F(RemoteCallsTest, FieldsThatWouldBreakTheLineAreRefusedBeforeAnythingIsSent) {
    Attach();
    // The fixed parts of this request take 21 characters: 19 up to the text, then the closing
    // separator and the newline. With 2027 characters of text the line has 2048, one too many.
    static const std::string longText(2027, 'x');
    // As hex these need 2200 and 4096 digits; both must end in the same refusal, although the
    // second is far larger.
    static const std::vector<unsigned char> manyBytes(1100, 0x41), tooManyBytes(2048, 0x41);
    static unsigned char out[4];
    static std::int32_t count;
    const std::vector<RefusalRow> rows = {
        {"separator", [] { return gf_set_cashier(7, "A|B"); }, "gf_set_cashier: text parameter 2"},
        {"carriage-return", [] { return ft_set_cashier(7, "A\rB"); }, "ft_set_cashier: text parameter 2"},
        {"line-feed", [] { return gf_override_granted(7, "A\nB"); }, "gf_override_granted: text parameter 2"},
        {"no-text", [] { return gf_initialise(nullptr); }, "gf_initialise: text parameter 1"},
        {"line-of-2048", [] { return ft_set_cashier(7, longText.c_str()); },
         "ft_set_cashier: request line would pass 2047 characters"},
        {"hex-too-long", [] { return gf_auxiliary_details(7, 3, manyBytes.data(), 1100, out, 4, &count); },
         "gf_auxiliary_details: request line would pass 2047 characters"},
        {"hex-past-the-scratch-area",
         [] { return gf_auxiliary_details(7, 3, tooManyBytes.data(), 2048, out, 4, &count); },
         "gf_auxiliary_details: request line would pass 2047 characters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.call(), 32020u);
        EXPECT_TRUE(Logged(row.logged)) << ErrSoFar();
    }
    // The log may name the parameter but must not show its content.
    EXPECT_EQ(ErrSoFar().find("A|B"), std::string::npos) << "the refused value was logged";
    // The fields are checked before the thread connects, so seven refusals leave no connection
    // behind.
    EXPECT_EQ(agent_->Connections(), 0u);

    // A line of exactly 2047 characters still goes out.
    const std::string fits(2026, 'x');
    // 2026 + 21 = 2047, so the limit is inclusive and counts the newline.
    EXPECT_EQ(ft_set_cashier(7, fits.c_str()), 0u) << ErrSoFar();
    ASSERT_TRUE(agent_->WaitForLines(1));
    EXPECT_EQ(Payloads().back(), "?|ft_set_cashier|7|" + fits + "|\n");
}

TEST_F(RemoteCallsTest, TranslateRcIsAnsweredLocally) {
    Attach();
    char buffer[513] = "stale";
    // The function returns the caller's own buffer, not a text of its own.
    EXPECT_EQ(gf_translate_rc(32011, buffer), buffer);
    EXPECT_STREQ(buffer, "Declined by the bank");
    // The text came without the agent: the thread did not even connect.
    EXPECT_EQ(agent_->Connections(), 0u);
}

// The default agent answers every function; each is found in the library by
// its plain name, and its row's byte count is that of its kinds.
TEST_F(RemoteCallsTest, EveryFunctionIsExportedUnderItsPlainName) {
    HMODULE library = kernel::LoadLibrary("ftbroker.dll");
    ASSERT_NE(library, nullptr);
    std::size_t count = 0;
    const CallRow* rows = CallRows(&count);
    // Pins the size of the table, so a row added or removed has to be matched here.
    ASSERT_EQ(count, 131u);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_NE(kernel::GetProcAddress(library, rows[i].name), nullptr);
        unsigned bytes = 0;
        // The comma added at the end closes the last kind like the others, so each pass removes
        // one kind and its comma until the string is empty. Kind d counts 8 bytes and each other
        // kind 4, so a row of two kinds with one d must state 12.
        for (std::string kinds = std::string(rows[i].kinds) + ","; !kinds.empty();) {
            const std::size_t comma = kinds.find(',');
            std::string kind = kinds.substr(0, comma);
            // Drops the blanks after a comma; otherwise a d behind a blank would not match and
            // would count as 4.
            kind.erase(0, kind.find_first_not_of(' '));
            bytes += kind == "d" ? 8 : 4;
            kinds.erase(0, comma + 1);
        }
        EXPECT_EQ(bytes, rows[i].bytes);
    }
    EXPECT_NE(kernel::GetProcAddress(library, "gf_translate_rc"), nullptr);
    // The decorated form, with underscore and byte count, must not be found.
    EXPECT_EQ(kernel::GetProcAddress(library, "_ft_set_payment_amount@8"), nullptr);
    kernel::FreeLibrary(library);
}

} // namespace
} // namespace vx::ftbroker::testing
