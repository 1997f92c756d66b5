// SlipLines.h - expected lines of a 45-column OPOS slip, built by the line
// printer's rules, for the UK printing tests.
#pragma once

#include <string>

namespace vx::eft::testing::slip {

inline constexpr int kWidth = 45;

// A label line that fits: left, blanks, right.
inline std::string LR(const std::string& left, const std::string& right) {
    return left + std::string(static_cast<std::size_t>(kWidth - static_cast<int>(left.size() + right.size())), ' ') +
           right;
}
// A centred line: half the free width, an exact half to the even number.
inline std::string C(const std::string& text) {
    const int free = kWidth - static_cast<int>(text.size());
    int indent = free / 2;
    if (free % 2 == 1 && indent % 2 == 1) ++indent;
    return std::string(static_cast<std::size_t>(indent), ' ') + text;
}
inline std::string Dots() { return std::string(kWidth, '.'); }

} // namespace vx::eft::testing::slip
