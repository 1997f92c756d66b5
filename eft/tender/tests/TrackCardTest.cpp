// TrackCardTest.cpp - the card the host's tender line gets from what an
// authorisation left in its record: keyed cards unchanged, swiped tracks
// read down to the number and expiry, unreadable tracks refused.
#include "eft/tender/TrackCard.h"

#include <gtest/gtest.h>

namespace vx::eft {
namespace {

// Runs a table of number and expiry pairs through CardForHostLine and compares the read flag,
// number and expiry that come back. A track carries its expiry year first, while the host line
// gets the month first, so 2812101 on a track becomes 1228 and the digits after the fourth are
// dropped. When both tracks are given, an unusable track 2 gives way to track 1.
TEST(TrackCardTest, HostLineGetsOnlyTheNumberAndExpiryOfATrack) {
    const struct {
        const char* id;
        const char* pan;
        const char* expiry;
        // True also for two empty inputs, which count as nothing given; the refused rows expect
        // False with both results empty.
        bool read;
        const char* number;
        // Month first, as in 0526 for a track's 2605.
        const char* lineExpiry;
    } rows[] = {
        {"keyed card unchanged", "4512345678901234", "1228", true, "4512345678901234", "1228"},
        {"nothing given", "", "", true, "", ""},
        {"both tracks as the popup keeps them", "B4512345678901234^PEREZ/ANA^2812101",
         "4512345678901234=2812101", true, "4512345678901234", "1228"},
        {"track 2 with sentinels", "", ";4512345678901234=2812101?", true, "4512345678901234", "1228"},
        {"track 2 in the number field", "4512345678901234=2605", "", true, "4512345678901234", "0526"},
        {"track 1 alone with sentinels", "%B4512345678901234^PEREZ/ANA^2812101?", "", true, "4512345678901234",
         "1228"},
        {"track 1 with a spaced number", "%B 4512345678901234 ^PEREZ/ANA^2812101?", "", true, "4512345678901234",
         "1228"},
        {"unreadable track 2 falls back to track 1", "B4512345678901234^PEREZ/ANA^2812101", "45123=XX", true,
         "4512345678901234", "1228"},
        {"track 2 month 13", "", "4512345678901234=2813101", false, "", ""},
        {"track 2 short number", "", "45123456=2812", false, "", ""},
        {"track 2 letters in number", "", "45123456789A1234=2812", false, "", ""},
        {"track 2 no expiry", "", "4512345678901234=", false, "", ""},
        {"track 1 without a name end", "B4512345678901234^PEREZ/ANA", "", false, "", ""},
        {"track 1 number too long", "B45123456789012345678^X^2812", "", false, "", ""},
        {"a sentinel and no track", ";?", "", false, "", ""},
    };
    // The trace names the failing row, and since EXPECT checks do not stop the test, the remaining
    // rows still run.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const HostCard card = CardForHostLine(row.pan, row.expiry);
        EXPECT_EQ(card.read, row.read);
        EXPECT_EQ(card.number, row.number);
        EXPECT_EQ(card.expiry, row.lineExpiry);
    }
}

} // namespace
} // namespace vx::eft
