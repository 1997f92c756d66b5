// CXmlElement.cpp - the element tree, its parser, writer and escaping.
#include "quillet/CXmlElement.h"

#include "platform/vb/Windows1252.h"

#include <cstdlib>

namespace vx::quillet {

namespace {

// Only these four bytes count as blank here. Other control bytes, and the no-break space 0xA0, are
// treated as content.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

enum class TokenKind { End, Error, Declaration, StartTag, EmptyTag, EndTag, Text };

struct Token {
    TokenKind kind = TokenKind::End;
    // A view into the caller's text, so it is valid only while that buffer lives. It is still
    // escaped; Parse does the unescaping.
    std::string_view content;   // a tag's inside (trimmed), or the text
};

// Reads the next token at `pos` and moves `pos` past it.
Token NextToken(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    if (pos >= s.size()) return {TokenKind::End, {}};
    // Text runs up to the next '<' or the end of input. Blanks before it are already skipped but
    // blanks after it stay, so "  hi <" yields "hi ".
    if (s[pos] != '<') {
        const std::size_t lt = s.find('<', pos);
        const std::size_t end = lt == std::string_view::npos ? s.size() : lt;
        Token t{TokenKind::Text, s.substr(pos, end - pos)};
        pos = end;
        return t;
    }
    const std::size_t gt = s.find('>', pos);
    if (gt == std::string_view::npos) return {TokenKind::Error, {}};
    std::size_t first = pos + 1, last = gt;
    while (first < last && IsBlank(s[first])) ++first;
    while (last > first && IsBlank(s[last - 1])) --last;
    pos = gt + 1;
    // A tag with nothing inside, such as "<>" or "< >", is an error. This test also keeps front()
    // and back() below off an empty view.
    if (first == last) return {TokenKind::Error, {}};
    std::string_view c = s.substr(first, last - first);
    // The size test stops a lone "?" from matching as both the opening and the closing mark.
    if ((c.size() >= 2 && c.front() == '?' && c.back() == '?') || c.front() == '!') return {TokenKind::Declaration, c};
    if (c.front() == '/') return {TokenKind::EndTag, c.substr(1)};
    if (c.back() == '/') return {TokenKind::EmptyTag, c.substr(0, c.size() - 1)};
    return {TokenKind::StartTag, c};
}

// Cuts off attributes and the blank before an empty tag's slash: "item id=1" gives "item". Content
// without a word gives an empty view.
std::string_view FirstWord(std::string_view content) {
    std::size_t i = 0;
    while (i < content.size() && IsBlank(content[i])) ++i;
    std::size_t j = i;
    while (j < content.size() && !IsBlank(content[j])) ++j;
    return content.substr(i, j - i);
}

// The character of a numeric reference's value, or nothing when the code
// page has none.
bool CharOfValue(long value, char& out) {
    // Values wrap to 16 bits, so 65601 becomes 65, 'A'.
    const std::uint32_t unit = static_cast<std::uint32_t>(value) % 65536u;
    const char c = vb::UnicodeToChar(unit);
    // '?' is also the substitute for a missing character, so it counts as real only when the value
    // itself was '?'.
    if (c == '?' && unit != '?') return false;
    out = c;
    return true;
}

} // namespace

// Copies the whole subtree recursively, so the two trees share no child and can be changed
// independently.
CXmlElement::CXmlElement(const CXmlElement& other) : name_(other.name_), text_(other.text_) {
    for (const auto& child : other.children_) children_.push_back(std::make_unique<CXmlElement>(*child));
}

CXmlElement& CXmlElement::operator=(const CXmlElement& other) {
    // The full copy exists before the old children are released, so assigning an element from one
    // of its own descendants works.
    if (this != &other) *this = CXmlElement(other);
    return *this;
}

void CXmlElement::ClearElement() {
    name_.clear();
    children_.clear();
}

// Searches after `start`, so a result can be passed back to find the next child of the same name:
// after 2 the search begins at 3. Passing back -1 ends the search, while other negative values
// begin at index 0.
int CXmlElement::FindChild(std::string_view name, int start) const {
    if (start == -1) return -1;
    const int from = start < 0 ? 0 : start + 1;
    for (int i = from; i < ChildCount(); ++i) {
        if (children_[static_cast<std::size_t>(i)]->name_ == name) return i;
    }
    return -1;
}

CXmlElement& CXmlElement::ChildOrAdd(std::string_view name) {
    const int i = FindChild(name);
    return i >= 0 ? ChildAt(i) : ChildAt(AddChild(std::string(name)));
}

int CXmlElement::AddChild(std::string name) {
    children_.push_back(std::make_unique<CXmlElement>(std::move(name)));
    return ChildCount() - 1;
}

int CXmlElement::AddCopy(const CXmlElement& element) {
    children_.push_back(std::make_unique<CXmlElement>(element));
    return ChildCount() - 1;
}

// Reads one element from `pos` and leaves `pos` just past its end tag. For "<a><b/>x</a>", the
// first tag names this element, "<b/>" is handed to a child, "x" becomes text and "</a>" ends the
// call. On failure the part built so far remains.
int CXmlElement::Parse(std::string_view text, std::size_t& pos, int depth) {
    ClearElement();
    bool open = false;
    for (;;) {
        const std::size_t before = pos;
        const Token t = NextToken(text, pos);
        switch (t.kind) {
        case TokenKind::End:
            return kXmlUnexpectedEnd;
        case TokenKind::Error:
            return kXmlBadTag;
        case TokenKind::Declaration:
            break;
        case TokenKind::StartTag:
        case TokenKind::EmptyTag:
            if (!open) {
                // The word is split off before unescaping, so a name holding an escaped blank,
                // "my&#32;name", stays whole.
                name_ = XmlUnescape(FirstWord(t.content));
                if (t.kind == TokenKind::EmptyTag) return kXmlOk;
                open = true;
            } else {
                // Limits the recursion, and is tested before the child is added, so an element
                // beyond the limit leaves no empty node.
                if (depth + 1 >= kXmlMaxDepth) return kXmlTooDeep;
                // The child reads its own start tag again.
                pos = before;
                while (pos < text.size() && IsBlank(text[pos])) ++pos;
                const int result = ChildAt(AddChild({})).Parse(text, pos, depth + 1);
                if (result < 0) return result;
            }
            break;
        case TokenKind::EndTag:
            if (!open) return kXmlEndBeforeStart;
            return XmlUnescape(t.content) == name_ ? kXmlOk : kXmlEndMismatch;
        case TokenKind::Text:
            if (!open) return kXmlTextOutside;
            // Text on both sides of a child is joined: "<a>x<b/>y</a>" gives "xy".
            text_ += XmlUnescape(t.content);
            break;
        }
        if (pos == before) return kXmlNoProgress;
    }
}

void CXmlElement::Write(std::string& out, int depth) const {
    const std::string indent(static_cast<std::size_t>(depth), ' ');
    const std::string name = name_.empty() ? std::string(" no name ") : XmlEscape(name_);
    const std::string text = XmlEscape(text_);
    if (children_.empty()) {
        if (text.empty()) {
            out += indent + "<" + name + "/>\n";
        } else {
            // The end tag stays on the same line, because a line break after the text would be
            // read back as part of it.
            out += indent + "<" + name + ">" + text + "</" + name + ">\n";
        }
        return;
    }
    out += indent + "<" + name + ">" + text + "\n";
    for (const auto& child : children_) child->Write(out, depth + 1);
    out += indent + "</" + name + ">\n";
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Taken as unsigned so that bytes from 128 up give positive numbers where char is signed:
        // 0xE9 becomes "&#233;".
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '<') {
            out += "&lt;";
        } else if (ch == '&') {
            // Blanks become references too, so the parser's trimming and word splitting cannot
            // lose them: " a" is written "&#32;a".
            out += "&amp;";
        } else if (b <= 32 || b >= 127) {
            out += "&#" + std::to_string(b) + ";";
        } else {
            out += ch;
        }
    }
    return out;
}

// Works in one pass and does not rescan its output, so "&amp;lt;" becomes "&lt;" and not "<".
std::string XmlUnescape(std::string_view text) {
    static constexpr struct {
        std::string_view name;
        char ch;
    } kNamed[] = {{"lt;", '<'}, {"amp;", '&'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '#') {
            // Up to 7 characters before the ";".
            const std::size_t semi = text.find(';', i + 2);
            // A longer or unterminated reference falls through and its '&' is kept as plain text.
            if (semi != std::string_view::npos && semi - (i + 2) <= 7) {
                std::string digits(text.substr(i + 2, semi - (i + 2)));
                int base = 10;
                if (!digits.empty() && digits[0] == 'x') {
                    base = 16;
                    digits.erase(0, 1);
                }
                const long value = std::strtol(digits.c_str(), nullptr, base);
                char c = 0;
                // A reference to a character the code page lacks is dropped entirely.
                if (CharOfValue(value, c)) out += c;
                i = semi + 1;
                continue;
            }
        }
        bool named = false;
        for (const auto& entity : kNamed) {
            // The names include the semicolon, so "&lt" without one is not recognised.
            if (text.substr(i + 1, entity.name.size()) == entity.name) {
                out += entity.ch;
                i += 1 + entity.name.size();
                named = true;
                break;
            }
        }
        // Only the '&' of an unknown entity is copied here; the rest follows as ordinary
        // characters, leaving "&foo;" unchanged.
        if (!named) out += text[i++];
    }
    return out;
}

} // namespace vx::quillet
