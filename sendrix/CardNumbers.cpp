// CardNumbers.cpp - the card number helpers.
#include "sendrix/CardNumbers.h"

#include "platform/vb/VbError.h"

namespace vx::sendrix {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// A decimal number with blanks allowed around it; gives its digits.
bool DigitsWithin(std::string_view text, std::string_view& digits) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    const auto last = text.find_last_not_of(' ');
    digits = text.substr(first, last - first + 1);
    return AllDigits(digits);
}

} // namespace

bool ParseTrackPan(std::string_view text) {
    if (text.empty()) vb::Raise(5, "Sendrix", "Invalid procedure call or argument (the card text is empty)");
    if (text.front() != ';') return false;
    const auto separator = text.find('=');
    // Positions count from 1: the "=" at position 15 or later.
    if (separator == std::string_view::npos || separator + 1 < 15) return false;
    const std::string_view pan = text.substr(1, separator - 1);
    if (!AllDigits(pan) || pan.size() < 13 || pan.size() > 19) return false;
    const std::string_view expiry = text.substr(separator + 1, 4);
    if (expiry.size() != 4 || !AllDigits(expiry)) return false;
    if ((expiry[2] - '0') * 10 + (expiry[3] - '0') > 12) return false;
    if (text.size() < 2 || text[text.size() - 2] != '?') return false;
    const unsigned char check = static_cast<unsigned char>(text.back());
    return check >= 48 && check <= 63;
}

std::string TrackPan(std::string_view track) {
    const auto separator = track.find('=');
    if (separator == std::string_view::npos || separator < 1) return {};
    return std::string(track.substr(1, separator - 1));
}

bool CheckLuhn(std::string_view text) {
    std::string_view digits;
    std::string fromTrack;
    if (!DigitsWithin(text, digits)) {
        // Neither a number nor track-2 text, the empty text among them.
        if (text.empty() || !ParseTrackPan(text)) return false;
        fromTrack = TrackPan(text);
        digits = fromTrack;
    }
    const std::size_t body = digits.size() - 1;
    int sum = 0;
    // From the last digit of the body towards the first: that one doubled,
    // the one before it as it stands.
    for (std::size_t i = body; i > 0;) {
        const int doubled = 2 * (digits[i - 1] - '0');
        sum += doubled / 10 + doubled % 10;
        --i;
        if (i == 0) break;
        sum += digits[i - 1] - '0';
        --i;
    }
    const int last = sum % 10;
    const int expected = last == 0 ? 0 : 10 - last;
    return digits[body] - '0' == expected;
}

std::string DoubleQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::string EscapeSqlText(std::string_view text) {
    return DoubleQuotes(text);
}

} // namespace vx::sendrix
