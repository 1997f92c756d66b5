// PeerLogTest.cpp - a peer's lines show no card number and no raw control
// byte, and leave dates, amounts and short numbers as they are.
#include "peers/support/PeerLog.h"

#include <gtest/gtest.h>

namespace vx::peers {
namespace {

TEST(PeerLogTest, CardNumbersAreMaskedOtherNumbersKept) {
    // In "track" the 16-digit run is masked for its leading 4, but the 20 digits after "=" only
    // because a run over 19 is masked whatever it starts with; "fields-run-together" starts with 0
    // and is masked for the same reason. The 14-digit date starts with 20, outside 22 to 27, and
    // the padded amount has 12 digits, one below the shortest card.
    const struct {
        const char* id;
        const char* text;
        const char* shown;
    } rows[] = {
        {"track", ";4929000000000006=28121010000000000000?", ";XXXXXXXXXXXX0006=XXXXXXXXXXXXXXXX0000?"},
        {"record-field", "0,1,,,4111111111111111,1228,", "0,1,,,XXXXXXXXXXXX1111,1228,"},
        {"amex-15", "card 371449635398431 ok", "card XXXXXXXXXXX8431 ok"},
        {"two-series", "2223000048400011", "XXXXXXXXXXXX0011"},
        {"nineteen", "6011000000000000004", "XXXXXXXXXXXXXXX0004"},
        {"date-time-kept", "20261215093000", "20261215093000"},
        {"padded-amount-kept", "000000005000", "000000005000"},
        {"short-kept", "auth 123456 seq 0001", "auth 123456 seq 0001"},
        {"fields-run-together", "m00000000012500107250930005123456789012346=2705",
         "mXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX2346=2705"},
        {"at-the-end", "PAN=5123456789012346", "PAN=XXXXXXXXXXXX2346"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(MaskCardNumbers(row.text), row.shown);
    }
}

// The byte E9 is negative where char is signed, so this also holds PrintableBytes to its unsigned
// conversion.
TEST(PeerLogTest, ControlBytesArePrintable) {
    EXPECT_EQ(PrintableBytes("a\r\nb\tc\x1b\x02\xe9z"), "a\\r\\nb\\tc\\x1B\\x02\\xE9z");
    EXPECT_EQ(PrintableBytes(""), "");
}

} // namespace
} // namespace vx::peers
