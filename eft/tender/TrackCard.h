// TrackCard.h - the card as the host's tender line stores it, from what a
// card authorisation left in its record.
//
// Exports: HostCard, CardForHostLine.
//
// Model: a keyed card comes back as its number and MMYY expiry and goes to
// the line unchanged. A swiped card may come back as its raw magnetic
// tracks (track 1 "%B PAN^NAME^YYMM...", track 2 ";PAN=YYMM...", either with
// or without its sentinels, in either field); the line then gets only the
// number and the expiry (as MMYY, the form a keyed card gives) read from
// the track, track 2 first, and never the rest of the track. A track that
// does not give a card number of 12 to 19 digits and a valid YYMM is not
// read.
#pragma once

#include <string>

namespace vx::eft {

struct HostCard {
    bool read = false;    // false: a track was given that could not be read
    std::string number;   // what goes to the line's AccountNumber
    std::string expiry;   // what goes to the line's AccountExpiration
};

HostCard CardForHostLine(const std::string& pan, const std::string& expiry);

} // namespace vx::eft
