// Strings.cpp - VB's string functions.
#include "platform/vb/Strings.h"

#include "platform/vb/VbError.h"
#include "platform/vb/Windows1252.h"

#include <algorithm>

namespace vx::vb {

namespace {

// Callers search the folded copy and apply the positions found to the original text, so folding
// has to keep one byte per character.
std::string Fold(std::string_view text, CompareMethod compare) {
    if (compare == CompareMethod::Database) Raise(5);
    return compare == CompareMethod::Text ? UCase(text) : std::string(text);
}

} // namespace

std::int32_t Len(std::string_view text) { return static_cast<std::int32_t>(text.size()); }

std::string Left(std::string_view text, std::int32_t length) {
    if (length < 0) Raise(5);
    // substr cuts a length that runs past the end, so only negative values need a check.
    return std::string(text.substr(0, static_cast<std::size_t>(length)));
}

std::string Right(std::string_view text, std::int32_t length) {
    if (length < 0) Raise(5);
    // Without the minimum, the subtraction below would wrap for a length greater than the text:
    // Right("abc", 5) has n = 3 and starts at 0.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(length));
    return std::string(text.substr(text.size() - n));
}

std::string Mid(std::string_view text, std::int32_t start, std::int32_t length) {
    // kToEnd is -1, so the smallest length refused is -2, and a computed length of -1 means the
    // rest of the text.
    if (start < 1 || length < kToEnd) Raise(5);
    std::size_t from = static_cast<std::size_t>(start - 1);
    // substr throws a C++ exception for a position beyond the end; this returns "" instead.
    if (from >= text.size()) return {};
    if (length == kToEnd) return std::string(text.substr(from));
    return std::string(text.substr(from, static_cast<std::size_t>(length)));
}

void MidAssign(std::string& target, std::int32_t start, std::string_view replacement, std::int32_t length) {
    if (start < 1 || static_cast<std::size_t>(start) > target.size() || length < kToEnd) Raise(5);
    std::size_t from = static_cast<std::size_t>(start - 1);
    // The shortest of the replacement, the room left in the target and the given length decides
    // how much is overwritten. With target "abcdef", start 5 and replacement "XYZ", n is min(3, 2)
    // = 2 and the result is "abcdXY".
    std::size_t n = std::min(replacement.size(), target.size() - from);
    if (length != kToEnd) n = std::min(n, static_cast<std::size_t>(length));
    target.replace(from, n, replacement.substr(0, n));
}

std::int32_t InStr(std::int32_t start, std::string_view text, std::string_view find, CompareMethod compare) {
    if (start < 1) Raise(5);
    std::string t = Fold(text, compare), f = Fold(find, compare);
    // Tested before the empty `find`, so InStr(1, "", "") gives 0, not 1.
    if (static_cast<std::size_t>(start) > t.size()) return 0;
    if (f.empty()) return start;
    std::size_t at = t.find(f, static_cast<std::size_t>(start - 1));
    return at == std::string::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

std::int32_t InStr(std::string_view text, std::string_view find, CompareMethod compare) {
    return InStr(1, text, find, compare);
}

std::int32_t InStrRev(std::string_view text, std::string_view find, std::int32_t start, CompareMethod compare) {
    if (start == 0 || start < -1) Raise(5);
    std::string t = Fold(text, compare), f = Fold(find, compare);
    std::size_t end = start == -1 ? t.size() : static_cast<std::size_t>(start);
    if (end > t.size()) return 0;
    if (f.empty()) return static_cast<std::int32_t>(end);
    // Keeps the unsigned subtraction below from wrapping.
    if (f.size() > end) return 0;
    // rfind takes the last allowed start of a match, while `start` limits its end, hence the
    // subtraction. For "an" in "banana" with start 4, the search goes back from index 2, finds
    // index 1 and returns 2; with start 5 it returns 4.
    std::size_t at = t.rfind(f, end - f.size());
    return at == std::string::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

std::string LTrim(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string RTrim(std::string_view text) {
    std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string Trim(std::string_view text) { return LTrim(RTrim(text)); }

std::string UCase(std::string_view text) { return UpperWindows1252(text); }

std::string LCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(Lower1252(static_cast<unsigned char>(c)));
    return out;
}

std::string Replace(std::string_view text, std::string_view find, std::string_view replaceWith, std::int32_t start,
                    std::int32_t count, CompareMethod compare) {
    if (start < 1 || count < -1) Raise(5);
    if (static_cast<std::size_t>(start) > text.size()) return {};
    std::string_view rest = text.substr(static_cast<std::size_t>(start - 1));
    if (find.empty() || count == 0) return std::string(rest);
    // Matches are looked for in the folded copies, but the output is cut from `rest`, so text
    // outside the matches keeps its case.
    std::string folded = Fold(rest, compare), f = Fold(find, compare);
    std::string out;
    std::size_t pos = 0;
    std::int32_t done = 0;
    while (count == -1 || done < count) {
        std::size_t at = folded.find(f, pos);
        if (at == std::string::npos) break;
        out.append(rest.substr(pos, at - pos));
        out.append(replaceWith);
        // The search goes on after the match in the source, so inserted text is never searched
        // again and matches do not overlap: Replace("aaa", "aa", "b") gives "ba".
        pos = at + f.size();
        ++done;
    }
    out.append(rest.substr(pos));
    return out;
}

VbArray Split(std::string_view text, std::string_view delimiter, std::int32_t limit, CompareMethod compare) {
    if (limit < -1) Raise(5);
    std::vector<Variant> pieces;
    if (!text.empty() && limit != 0) {
        if (delimiter.empty()) {
            pieces.emplace_back(std::string(text));
        } else {
            std::string folded = Fold(text, compare), d = Fold(delimiter, compare);
            std::size_t pos = 0;
            for (;;) {
                // Stops one piece early, because the rest of the text is added after the loop.
                // Split("a,b,c", ",", 2) cuts "a", stops, and adds "b,c"; a limit of 1 gives the
                // whole text.
                if (limit != -1 && static_cast<std::int32_t>(pieces.size()) == limit - 1) break;
                std::size_t at = folded.find(d, pos);
                if (at == std::string::npos) break;
                pieces.emplace_back(std::string(text.substr(pos, at - pos)));
                pos = at + d.size();
            }
            pieces.emplace_back(std::string(text.substr(pos)));
        }
    }
    // Without pieces the bounds are 0 to -1, the form VbArray accepts for an empty dimension.
    VbArray array({{0, static_cast<std::int32_t>(pieces.size()) - 1}}, VarKind::String);
    for (std::size_t i = 0; i < pieces.size(); ++i) array.Items()[i] = std::move(pieces[i]);
    return array;
}

std::string Join(const VbArray& items, std::string_view delimiter) {
    // An undimensioned array has 0 dimensions, passes this test and joins to "".
    if (items.Dimensions() > 1) Raise(5);
    std::string out;
    bool first = true;
    for (const Variant& item : items.Items()) {
        if (!first) out.append(delimiter);
        first = false;
        // CStr raises 94 for Null, so a Null element adds nothing, though its delimiter is still
        // written: "a", Null, "b" joined with "," gives "a,,b".
        if (!IsNull(item)) out += CStr(item);
    }
    return out;
}

std::string String(std::int32_t count, int charCode) {
    if (count < 0 || charCode < 0 || charCode > 255) Raise(5);
    return std::string(static_cast<std::size_t>(count), static_cast<char>(charCode));
}

std::string String(std::int32_t count, std::string_view character) {
    if (character.empty()) Raise(5);
    // Where char is signed, a byte from 0x80 up would turn negative and fail the range check
    // without this cast. Asc and AscW cast for the same reason.
    return String(count, static_cast<unsigned char>(character[0]));
}

// The char promotes to int, which selects the overload that takes a code.
std::string Space(std::int32_t count) { return String(count, ' '); }

int Asc(std::string_view text) {
    if (text.empty()) Raise(5);
    return static_cast<unsigned char>(text[0]);
}

std::string Chr(int code) {
    if (code < 0 || code > 255) Raise(5);
    return std::string(1, static_cast<char>(code));
}

int AscW(std::string_view text) {
    if (text.empty()) Raise(5);
    return CharToUnicode(static_cast<unsigned char>(text[0]));
}

std::string ChrW(int code) {
    if (code < -32768 || code > 65535) Raise(5);
    // The cast wraps negative codes to their 16-bit form: -1 becomes 0xFFFF.
    return std::string(1, UnicodeToChar(static_cast<std::uint16_t>(code)));
}

std::string StrReverse(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

int StrComp(std::string_view a, std::string_view b, CompareMethod compare) {
    // Text comparison orders by the upper-case bytes, so "_" (0x5F) sorts after "z", which is
    // compared as "Z" (0x5A). A text that is a prefix of the other sorts first.
    std::string x = Fold(a, compare), y = Fold(b, compare);
    int c = x.compare(y);
    // compare() promises only a sign, so the result is brought to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string LSet(std::string_view text, std::int32_t width) {
    if (width < 0) Raise(5);
    // The text is cut first, so the resize below can only add blanks.
    std::string out(text.substr(0, static_cast<std::size_t>(width)));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

std::string RSet(std::string_view text, std::int32_t width) {
    if (width < 0) Raise(5);
    // Cutting keeps the leftmost characters here too: RSet("abcd", 2) gives "ab". It also ensures
    // that the subtraction below cannot wrap.
    std::string_view cut = text.substr(0, static_cast<std::size_t>(width));
    return std::string(static_cast<std::size_t>(width) - cut.size(), ' ') + std::string(cut);
}

} // namespace vx::vb
