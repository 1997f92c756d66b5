// CXmlElement.h - the control's own small XML element tree: elements with a
// name, a text and ordered children, the parser that builds them from message
// text and the writer that turns them back into indented text.
//
// Exports: CXmlElement, XmlEscape, XmlUnescape, kXmlMaxDepth and the parse
// results (kXmlOk, kXmlBadTag -1, kXmlUnexpectedEnd -2, kXmlTextOutside -3,
// kXmlEndBeforeStart -4, kXmlEndMismatch -5, kXmlNoProgress -6,
// kXmlTooDeep -7).
//
// It understands what the bridge messages use and no more: nested elements
// with text, empty elements, a declaration line and comments. Attributes are
// skipped (a start tag's name is its first word). Texts are kept decoded in
// the tree and escaped only when written. A parse keeps whatever it built
// before an error; callers look for the elements they expect. Peer input
// reaches the parser, so nesting stops at kXmlMaxDepth levels.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx::quillet {

inline constexpr int kXmlOk = 0;
inline constexpr int kXmlBadTag = -1;           // "<" without ">", or a tag of blanks only
inline constexpr int kXmlUnexpectedEnd = -2;    // the text ended inside an open element
inline constexpr int kXmlTextOutside = -3;      // text before the first tag
inline constexpr int kXmlEndBeforeStart = -4;   // an end tag before any start tag
inline constexpr int kXmlEndMismatch = -5;      // an end tag naming another element
inline constexpr int kXmlNoProgress = -6;       // a token that did not advance
inline constexpr int kXmlTooDeep = -7;          // more than kXmlMaxDepth levels
inline constexpr int kXmlMaxDepth = 64;

class CXmlElement {
public:
    CXmlElement() = default;
    explicit CXmlElement(std::string name) : name_(std::move(name)) {}
    CXmlElement(const CXmlElement& other);
    CXmlElement& operator=(const CXmlElement& other);
    CXmlElement(CXmlElement&&) noexcept = default;
    CXmlElement& operator=(CXmlElement&&) noexcept = default;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    // Empties the name and removes every child; the text stays.
    void ClearElement();
    int ChildCount() const { return static_cast<int>(children_.size()); }
    // The child at `index` (from 0); the index must be valid.
    CXmlElement& ChildAt(int index) { return *children_.at(static_cast<std::size_t>(index)); }
    const CXmlElement& ChildAt(int index) const { return *children_.at(static_cast<std::size_t>(index)); }
    // The index of the first child after `start` named `name` (exact bytes):
    // start -2 searches from the first child, -1 answers -1 at once; -1 when
    // there is none.
    int FindChild(std::string_view name, int start = -2) const;
    // The first child named `name`, or a new empty one appended.
    CXmlElement& ChildOrAdd(std::string_view name);
    // Appends a new empty child named `name`; returns its index.
    int AddChild(std::string name);
    // Appends a deep copy of `element`; returns its index.
    int AddCopy(const CXmlElement& element);

    // Builds this element from `text` at `pos` (the element is cleared
    // first) and moves `pos` past what was read. Returns kXmlOk or one of the
    // negative results above; what was built so far stays.
    int Parse(std::string_view text, std::size_t& pos, int depth = 0);
    // Appends this element written at `depth` (one space a level).
    void Write(std::string& out, int depth) const;

private:
    std::string name_;
    std::string text_;
    std::vector<std::unique_ptr<CXmlElement>> children_;
};

// "<" and "&" as entity references, every byte 0-32 and 127-255 as a decimal
// reference "&#N;"; ">" and the quotes stay as they are.
std::string XmlEscape(std::string_view text);
// Decimal and hexadecimal references (to the Windows-1252 character of the
// value; a value with none is dropped) and the five named entities; any other
// "&" stays. Never longer than its input.
std::string XmlUnescape(std::string_view text);

} // namespace vx::quillet
