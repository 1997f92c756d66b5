// TrackCard.cpp - see TrackCard.h.
#include "eft/tender/TrackCard.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace vx::eft {
namespace {

// Turns what a card authorisation returned into a plain number and MMYY expiry. CardForHostLine
// first decides whether either field holds track data; if so, Body strips the framing and
// FromTrack splits and checks the rest. Each candidate is tried in turn, and the first that passes
// every check is the answer.
bool Digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Number and YYMM, or nothing when the text is not a readable track.
std::optional<HostCard> FromTrack(std::string_view t, char separator) {
    const std::size_t at = t.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view number = t.substr(0, at);
    std::string_view rest = t.substr(at + 1);
    // Track 1 pads or groups its fields differently from track 2: the expiry follows the second
    // '^', so the name is skipped before the YYMM is read.
    if (separator == '^') {
        // Track 1: the name field lies between the two separators.
        const std::size_t end = rest.find('^');
        if (end == std::string_view::npos) return std::nullopt;
        rest = rest.substr(end + 1);
        while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
        while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    }
    // The length test on rest comes before the YYMM is cut out, so the four characters indexed
    // below exist.
    if (number.size() < 12 || number.size() > 19 || !Digits(number) || rest.size() < 4) return std::nullopt;
    const std::string_view yymm = rest.substr(0, 4);
    if (!Digits(yymm)) return std::nullopt;
    const int month = (yymm[2] - '0') * 10 + (yymm[3] - '0');
    if (month < 1 || month > 12) return std::nullopt;
    HostCard card;
    card.read = true;
    card.number = std::string(number);
    // The halves are swapped: YYMM 2712 becomes 1227.
    card.expiry = std::string(yymm.substr(2, 2)) + std::string(yymm.substr(0, 2));
    return card;
}

// The track's body without its sentinels: track 1 also loses its format code.
std::string_view Body(std::string_view t, bool track1) {
    // The order matters: the format code is first only once the sentinel is gone. Cutting at the
    // first '?' also drops whatever follows the end sentinel, such as a second track.
    if (!t.empty() && (t.front() == '%' || t.front() == ';')) t.remove_prefix(1);
    if (track1 && !t.empty() && (t.front() == 'B' || t.front() == 'b')) t.remove_prefix(1);
    const std::size_t end = t.find('?');
    if (end != std::string_view::npos) t = t.substr(0, end);
    return t;
}

bool LooksLikeTrack2(std::string_view t) { return t.find('=') != std::string_view::npos; }
bool LooksLikeTrack1(std::string_view t) { return t.find('^') != std::string_view::npos; }

} // namespace

HostCard CardForHostLine(const std::string& pan, const std::string& expiry) {
    const bool track = LooksLikeTrack1(pan) || LooksLikeTrack2(pan) || LooksLikeTrack1(expiry) ||
                       LooksLikeTrack2(expiry) || pan.starts_with('%') || pan.starts_with(';') ||
                       expiry.starts_with(';');
    if (!track) return {true, pan, expiry};
    for (const std::string* field : {&expiry, &pan}) {
        // A field with both separators is left to the track 1 pass below.
        if (LooksLikeTrack2(*field) && !LooksLikeTrack1(*field)) {
            if (auto card = FromTrack(Body(*field, false), '=')) return *card;
        }
    }
    for (const std::string* field : {&pan, &expiry}) {
        if (LooksLikeTrack1(*field)) {
            if (auto card = FromTrack(Body(*field, true), '^')) return *card;
        }
    }
    // Track data was given but none was readable: read stays false and both texts are empty, so no
    // raw track reaches the caller.
    return {};
}

} // namespace vx::eft
