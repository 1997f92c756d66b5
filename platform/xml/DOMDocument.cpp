// DOMDocument.cpp - loading, saving and creating nodes of an XML document.
#include "platform/xml/DOMDocument.h"

#include "platform/xml/DomMembers.h"
#include "platform/xml/DomTree.h"
#include "platform/vb/Variant.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>

namespace vx::xml {

namespace {

using detail::FromUtf8;
using detail::RaiseDom;
using detail::ToUtf8;

// A refusal found before parsing. The offset counts bytes from the start of the UTF-8 text, and
// Fail turns it into a line and a column.
struct Problem {
    std::size_t offset;
    std::string reason;
};

// The position must not lie beyond the end of s, or compare throws. When fewer characters remain
// than the prefix has, the result is simply false.
bool StartsWith(const std::string& s, std::size_t at, std::string_view prefix) {
    return s.compare(at, prefix.size(), prefix) == 0;
}

// Whether the reference at s[at] == '&' is one XML itself defines.
bool IsKnownReference(const std::string& s, std::size_t at) {
    // Takes the next semicolon wherever it is, so in "a & b;" the name is " b" and is refused like
    // any unknown one.
    const std::size_t end = s.find(';', at);
    if (end == std::string::npos) return false;
    const std::string_view name(s.data() + at + 1, end - at - 1);
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
    if (name.size() >= 2 && name[0] == '#') {
        // For "&#x41;" the name is "#x41" and the digits are "41". The digits must not be empty,
        // because all_of is true for an empty range and would accept "&#x;".
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](char c) {
            return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
    }
    return false;
}

// Refuses what would reach outside the text: a document type declaration
// (and with it every entity declaration) and references to other entities.
std::optional<Problem> FindOutsideReference(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Moves i just past the given end marker. An unterminated section takes i to the end of
        // the text, which ends the scan and leaves that fault to the parser.
        auto skipTo = [&](std::string_view end) {
            const std::size_t at = s.find(end, i);
            i = at == std::string::npos ? s.size() : at + end.size();
        };
        // CDATA sections and comments must be tested before the bare "<!", which matches their
        // openings too. They are skipped whole, since an ampersand or "<!" inside them is plain
        // text.
        if (StartsWith(s, i, "<![CDATA[")) {
            skipTo("]]>");
        } else if (StartsWith(s, i, "<!--")) {
            skipTo("-->");
        } else if (StartsWith(s, i, "<?")) {
            skipTo("?>");
        } else if (StartsWith(s, i, "<!")) {
            return Problem{i, "DTD is prohibited."};
        } else if (s[i] == '&' && !IsKnownReference(s, i)) {
            return Problem{i, "Reference to undefined entity."};
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

// Converts UTF-16 bytes, in the byte order given, to UTF-8. The first two bytes are taken to be
// the byte order mark and are not looked at.
std::string Utf8FromUtf16(const std::string& bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // The condition needs a full pair of bytes, so an odd byte at the end is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        // Joins a high and a low surrogate: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The extra step skips the low half. A surrogate without its partner stays as it
        // is and is written in the three-byte form below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // The size of the code point picks one to four bytes, the first carrying the top bits and
        // each following one six more. 0x20AC, for example, becomes E2 82 AC.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The Latin-1 names count as Windows-1252 as well, so bytes 0x80 to 0x9F in such files are read as
// 1252 characters and not as control codes.
bool IsWindows1252Name(const std::string& encoding) {
    const std::string e = Lower(encoding);
    return e == "windows-1252" || e == "cp1252" || e == "iso-8859-1" || e == "latin1" || e == "iso_8859-1";
}

// The encoding an XML declaration at the start of `bytes` names, or "".
std::string DeclaredEncoding(const std::string& bytes) {
    // The declaration must start at the very first byte. A byte order mark or white space before
    // it gives the empty result, so load deals with the marks first.
    if (bytes.rfind("<?xml", 0) != 0) return {};
    const std::size_t end = bytes.find("?>");
    // Without a closing "?>", end is npos and the whole text is searched.
    const std::string decl = bytes.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string::npos) return {};
    std::size_t i = decl.find_first_of("\"'", at);
    if (i == std::string::npos) return {};
    // Looks for the same quote character that opened the value, so both quote styles work:
    // encoding='UTF-8' gives UTF-8.
    const std::size_t close = decl.find(decl[i], i + 1);
    if (close == std::string::npos) return {};
    return decl.substr(i + 1, close - i - 1);
}

} // namespace

DocumentPtr DOMDocument::Create() { return DocumentPtr(new DOMDocument(std::make_unique<Tree>())); }

// The base is built before ownTree_, so it gets the raw tree pointer and the content node while
// the parameter still owns the tree. Moving the pointer afterwards does not move the tree, so both
// stay valid for as long as ownTree_ holds it.
DOMDocument::DOMDocument(std::unique_ptr<Tree> tree)
    : DOMNode(tree.get(), nullptr, tree->content), ownTree_(std::move(tree)) {}

// Defined here because destroying the unique_ptr needs the complete Tree type.
DOMDocument::~DOMDocument() = default;

bool DOMDocument::preserveWhiteSpace() const { return tree_->preserveWhiteSpace; }
void DOMDocument::preserveWhiteSpace(bool value) { tree_->preserveWhiteSpace = value; }

// Replaces the stored failure as a whole, so nothing of an earlier one remains. A negative offset
// means that no position is known and leaves the position fields at their defaults.
void DOMDocument::Fail(std::int32_t code, const std::string& reason, const std::string& utf8, std::ptrdiff_t offset) {
    parseError_ = ParseFailure{};
    parseError_.errorCode = code;
    parseError_.reason = reason + "\r\n";
    if (offset >= 0) {
        const auto at = std::min(static_cast<std::size_t>(offset), utf8.size());
        const std::size_t lineStart = at == 0 ? 0 : utf8.rfind('\n', at - 1) + 1;  // npos + 1 == 0
        parseError_.line = static_cast<long>(std::count(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
        parseError_.linepos = static_cast<long>(at - lineStart) + 1;
        parseError_.filepos = static_cast<long>(at);
        const std::size_t lineEnd = utf8.find('\n', at);
        parseError_.srcText = FromUtf8(utf8.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart));
    }
}

// Replaces the content with the parsed text, or returns false with the reason in parseError_. The
// old children are detached before any check, so they are gone after a failure too. The text is
// parsed into a separate document and copied over only once all checks have passed, so a refused
// text never gets in by halves.
bool DOMDocument::Parse(const std::string& utf8) {
    DetachChildren();
    // Runs before pugixml, which would otherwise accept some of what is refused here.
    if (auto problem = FindOutsideReference(utf8)) {
        Fail(kDomError, problem->reason, utf8, static_cast<std::ptrdiff_t>(problem->offset));
        return false;
    }
    // As a fragment, so that text at the top level is seen and refused here.
    unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments |
                     pugi::parse_fragment;
    // This also brings white space between top-level nodes in as text, which is why the loops
    // below must tolerate it.
    if (tree_->preserveWhiteSpace) flags |= pugi::parse_ws_pcdata;
    pugi::xml_document parsed;
    // The encoding is stated so that pugixml does not guess one; callers have converted the text
    // already.
    const pugi::xml_parse_result result = parsed.load_buffer(utf8.data(), utf8.size(), flags, pugi::encoding_utf8);
    if (!result) {
        // Makes a sentence of pugixml's description, with a capital first letter and a full stop,
        // in line with the other reasons.
        std::string reason = result.status == pugi::status_no_document_element
                                 ? "XML document must have a top level element."
                                 : std::string(result.description()) + ".";
        reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        Fail(kDomError, reason, utf8, result.offset);
        return false;
    }
    int elements = 0;
    for (auto node : parsed.children()) {
        if (node.type() == pugi::node_element) ++elements;
        // Being the first child is not enough: white space before the declaration is dropped
        // unless it is preserved, so the text itself must begin with "<?xml" as well.
        if (node.type() == pugi::node_declaration && (node != parsed.first_child() || utf8.rfind("<?xml", 0) != 0)) {
            Fail(kDomError, "Invalid xml declaration.", utf8, node.offset_debug());
            return false;
        }
        const bool text = node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
        if (text && std::string_view(node.value()).find_first_not_of(" \t\r\n") != std::string_view::npos) {
            // The reported place is the first visible character and not the start of the node:
            // after two blanks the offset grows by 2.
            const auto blank = std::string_view(node.value()).find_first_not_of(" \t\r\n");
            Fail(kDomError, "Invalid at the top level of the document.", utf8,
                 node.offset_debug() + static_cast<std::ptrdiff_t>(blank));
            return false;
        }
    }
    // Parsing as a fragment accepts any number of elements, so the rule of exactly one is applied
    // here. No single place is at fault, hence the offset of -1.
    if (elements != 1) {
        Fail(kDomError,
             elements ? "Only one top level element is allowed in an XML document."
                      : "XML document must have a top level element.",
             utf8, -1);
        return false;
    }
    for (auto node : parsed.children()) {
        if (node.type() == pugi::node_pcdata) continue;  // white space between top-level nodes
        if (node.type() == pugi::node_declaration) {
            // pugixml keeps a declaration only at its own top; the DOM sees
            // it as the instruction "xml" anyway.
            std::string markup;
            // Cuts the six characters of "<?xml " and the two of "?>" from the serialized form:
            // <?xml version="1.0"?> has 21 characters, and the 13 from position 6 are
            // version="1.0". The size check keeps the unsigned subtraction from wrapping when
            // there are no attributes.
            detail::Serialize(node, markup);
            auto pi = node_.append_child(pugi::node_pi);
            pi.set_name("xml");
            pi.set_value(markup.size() > 8 ? markup.substr(6, markup.size() - 8).c_str() : "");
            continue;
        }
        // A deep copy is needed because the nodes of parsed are destroyed on return.
        node_.append_copy(node);
    }
    // Clears what an earlier failed load left behind.
    parseError_ = ParseFailure{};
    return true;
}

// The text is already in the program's own encoding, so an encoding named in its declaration is
// not consulted, unlike in load.
bool DOMDocument::loadXML(const std::string& text) { return Parse(ToUtf8(text)); }

// Finds the encoding of the file in order: a UTF-16 mark, a UTF-8 mark, then a declared 1252 or
// Latin-1 name. Everything else is parsed as UTF-8, whatever its declaration says.
bool DOMDocument::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // A file that cannot be opened empties the document too, just as a refused text does in
        // Parse.
        DetachChildren();
        Fail(kDomError, "The system cannot locate the object specified.", {}, -1);
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The marks come first because DeclaredEncoding looks for "<?xml" as single bytes, which it
    // cannot find in UTF-16. The mark FE FF means that the high byte comes first.
    if (bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0) {
        return Parse(Utf8FromUtf16(bytes, bytes[0] == '\xFE'));
    }
    // The mark is cut off because Parse accepts a declaration only when the text begins with it.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return Parse(bytes.substr(3));
    if (IsWindows1252Name(DeclaredEncoding(bytes))) return Parse(ToUtf8(bytes));
    return Parse(bytes);
}

// Writes the document in the encoding that its "xml" instruction names, as 1252 or otherwise as
// UTF-8. A write that fails raises an error and does not set parseError.
void DOMDocument::save(const std::filesystem::path& file) const {
    // The text is produced before the file is opened, so an error while serializing leaves an
    // existing file untouched.
    const std::string text = xml();
    bool as1252 = false;
    for (auto node : node_.children()) {
        if (node.type() == pugi::node_pi && std::string_view(node.name()) == "xml") {
            // The instruction's value holds only the attributes, so the markup around them is put
            // back for DeclaredEncoding, which expects a whole declaration.
            as1252 = IsWindows1252Name(DeclaredEncoding(std::string("<?xml ") + node.value() + "?>"));
        }
    }
    // xml() gives the text in the program's encoding, so it is written as it is for 1252 and
    // converted for everything else.
    const std::string bytes = as1252 ? text : ToUtf8(text);
    // The mode makes a newly created file readable and writable by its owner only; a file that
    // already exists keeps its permissions.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) RaiseDom("Cannot write " + file.string() + ".");
    std::size_t done = 0;
    // One write may take only part of the data, so the loop goes on from where the last one
    // stopped.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            RaiseDom("Cannot write " + file.string() + ".");
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on closing, so this result counts as well.
    if (::close(fd) != 0) RaiseDom("Cannot write " + file.string() + ".");
}

// Parse lets in exactly one element, but a document that was never loaded, or whose load failed,
// can have none and then gives null.
NodePtr DOMDocument::documentElement() const {
    for (auto node : node_.children()) {
        if (node.type() == pugi::node_element) return Wrap(node);
    }
    return nullptr;
}

// The name is checked before the node is made, so a refused one leaves nothing behind. A pugixml
// node cannot exist without a parent, so new nodes are kept under tree_->apart, away from the
// content, and do not show up in the document by being created. The other create methods do the
// same.
NodePtr DOMDocument::createElement(const std::string& name) {
    if (!detail::IsXmlName(name)) RaiseDom("\"" + name + "\" is not a valid element name.");
    auto node = tree_->apart.append_child(pugi::node_element);
    node.set_name(ToUtf8(name).c_str());
    return Wrap(node);
}

// No text is refused here, since XML can escape markup characters in ordinary text; CDATA
// sections, comments and instructions have no such means.
NodePtr DOMDocument::createTextNode(const std::string& text) {
    auto node = tree_->apart.append_child(pugi::node_pcdata);
    node.set_value(ToUtf8(text).c_str());
    return Wrap(node);
}

NodePtr DOMDocument::createCDATASection(const std::string& text) {
    // The sequence would end the section early and turn the rest of the text into markup.
    if (text.find("]]>") != std::string::npos) RaiseDom("A CDATA section cannot contain \"]]>\".");
    auto node = tree_->apart.append_child(pugi::node_cdata);
    node.set_value(ToUtf8(text).c_str());
    return Wrap(node);
}

NodePtr DOMDocument::createComment(const std::string& text) {
    // XML does not allow two hyphens in a row inside a comment.
    if (text.find("--") != std::string::npos) RaiseDom("A comment cannot contain \"--\".");
    auto node = tree_->apart.append_child(pugi::node_comment);
    node.set_value(ToUtf8(text).c_str());
    return Wrap(node);
}

NodePtr DOMDocument::createProcessingInstruction(const std::string& target, const std::string& data) {
    if (!detail::IsXmlName(target)) RaiseDom("\"" + target + "\" is not a valid instruction target.");
    // The sequence would close the instruction before its data ends.
    if (data.find("?>") != std::string::npos) RaiseDom("An instruction cannot contain \"?>\".");
    auto node = tree_->apart.append_child(pugi::node_pi);
    node.set_name(ToUtf8(target).c_str());
    node.set_value(ToUtf8(data).c_str());
    return Wrap(node);
}

// Sends each type to its own create method with empty content, so the same name checks apply. The
// name matters only for elements and instructions.
NodePtr DOMDocument::createNode(int type, const std::string& name, const std::string& /*namespaceURI*/) {
    switch (type) {
    case NODE_ELEMENT: return createElement(name);
    case NODE_TEXT: return createTextNode("");
    case NODE_CDATA_SECTION: return createCDATASection("");
    case NODE_COMMENT: return createComment("");
    case NODE_PROCESSING_INSTRUCTION: return createProcessingInstruction(name, "");
    // RaiseDom must not return, because nothing after the switch gives a value.
    default: RaiseDom("Nodes of type " + std::to_string(type) + " cannot be created.");
    }
}

// Hands out a copy of the stored failure, so an error object the caller keeps does not change with
// the next load.
vb::Ref<DOMParseError> DOMDocument::parseError() const {
    auto error = vb::MakeObject<DOMParseError>();
    error->errorCode = parseError_.errorCode;
    error->reason = parseError_.reason;
    error->line = parseError_.line;
    error->linepos = parseError_.linepos;
    error->filepos = parseError_.filepos;
    error->srcText = parseError_.srcText;
    return error;
}

// Describes the members that late-bound callers can reach. Each entry unpacks its Variant
// arguments and calls the method of the same name, so checks and errors are the same as for direct
// calls. A Returns applies to the entry just before it, so its place in the chain matters.
const com::MemberTable& DOMDocument::Members() {
    using com::ArgType;
    using com::ByVal;
    using com::Optional;
    using V = vb::Variant;
    using Args = std::span<V>;
    // Built once, on the first call, and shared by all documents; C++ makes the initialisation of
    // a local static thread-safe.
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<DOMDocument> b("DOMDocument");
        // Adds the members common to all nodes, so a document answers to those as well as to its
        // own.
        detail::AddNodeMembers(b);
        b.Get("documentElement", {}, [](DOMDocument& d, Args) { return V(d.documentElement()); })
            .Returns(ArgType::Object)
            .Method("createElement", {ByVal(ArgType::String, "tagName")},
                    [](DOMDocument& d, Args a) { return V(d.createElement(vb::CStr(a[0]))); })
            .Returns(ArgType::Object)
            .Method("createTextNode", {ByVal(ArgType::String, "data")},
                    [](DOMDocument& d, Args a) { return V(d.createTextNode(vb::CStr(a[0]))); })
            .Returns(ArgType::Object)
            .Method("createComment", {ByVal(ArgType::String, "data")},
                    [](DOMDocument& d, Args a) { return V(d.createComment(vb::CStr(a[0]))); })
            .Returns(ArgType::Object)
            .Method("createCDATASection", {ByVal(ArgType::String, "data")},
                    [](DOMDocument& d, Args a) { return V(d.createCDATASection(vb::CStr(a[0]))); })
            .Returns(ArgType::Object)
            .Method("createProcessingInstruction", {ByVal(ArgType::String, "target"), ByVal(ArgType::String, "data")},
                    [](DOMDocument& d, Args a) {
                        return V(d.createProcessingInstruction(vb::CStr(a[0]), vb::CStr(a[1])));
                    })
            .Returns(ArgType::Object)
            .Method("createNode",
                    {ByVal(ArgType::Variant, "type"), ByVal(ArgType::String, "name"),
                     Optional(ArgType::String, "namespaceURI", V(""))},
                    [](DOMDocument& d, Args a) {
                        // The third argument is read without a check, relying on the default
                        // declared for namespaceURI.
                        return V(d.createNode(vb::CLng(a[0]), vb::CStr(a[1]), vb::CStr(a[2])));
                    })
            .Returns(ArgType::Object)
            .Method("load", {ByVal(ArgType::Variant, "xmlSource")},
                    [](DOMDocument& d, Args a) { return V(d.load(vb::CStr(a[0]))); })
            .Returns(ArgType::Boolean)
            .Method("loadXML", {ByVal(ArgType::String, "bstrXML")},
                    [](DOMDocument& d, Args a) { return V(d.loadXML(vb::CStr(a[0]))); })
            .Returns(ArgType::Boolean)
            .Sub("save", {ByVal(ArgType::Variant, "destination")},
                 [](DOMDocument& d, Args a) { d.save(vb::CStr(a[0])); })
            .Get("parseError", {}, [](DOMDocument& d, Args) { return V(d.parseError()); })
            .Returns(ArgType::Object)
            .Get("async", {}, [](DOMDocument& d, Args) { return V(d.async()); })
            .Returns(ArgType::Boolean)
            .Let("async", {ByVal(ArgType::Boolean, "isAsync")},
                 [](DOMDocument& d, Args a) { d.async(vb::CBool(a[0])); })
            .Get("preserveWhiteSpace", {}, [](DOMDocument& d, Args) { return V(d.preserveWhiteSpace()); })
            .Returns(ArgType::Boolean)
            .Let("preserveWhiteSpace", {ByVal(ArgType::Boolean, "isPreserving")},
                 [](DOMDocument& d, Args a) { d.preserveWhiteSpace(vb::CBool(a[0])); });
        return b.Build();
    }();
    return table;
}

std::int32_t DOMDocument::GetIDOfName(std::string_view name) { return Members().GetIDOfName(name); }

vb::Variant DOMDocument::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) {
    // Comes before the dispatch, so that no member runs when the check on the document's thread
    // raises an error.
    com::CheckApartment(thread_, Members());
    return Members().Invoke(*this, dispid, kind, args);
}

std::string DOMDocument::TypeName() const { return "DOMDocument"; }

// The table for error objects, read-only since it has no Let entries. The error code is the
// default member, so an error object used as a value gives its code.
const com::MemberTable& DOMParseError::Members() {
    using com::ArgType;
    using V = vb::Variant;
    using Args = std::span<V>;
    // The position fields are cast to int because a C++ long can have 64 bits while the Long they
    // are declared to return has 32.
    static const com::MemberTable table =
        com::MemberTableBuilder<DOMParseError>("IXMLDOMParseError")
            .Get("errorCode", {}, [](DOMParseError& e, Args) { return V(static_cast<int>(e.errorCode)); })
            .Default()
            .Returns(ArgType::Long)
            .Get("reason", {}, [](DOMParseError& e, Args) { return V(e.reason); })
            .Returns(ArgType::String)
            .Get("srcText", {}, [](DOMParseError& e, Args) { return V(e.srcText); })
            .Returns(ArgType::String)
            .Get("line", {}, [](DOMParseError& e, Args) { return V(static_cast<int>(e.line)); })
            .Returns(ArgType::Long)
            .Get("linepos", {}, [](DOMParseError& e, Args) { return V(static_cast<int>(e.linepos)); })
            .Returns(ArgType::Long)
            .Get("filepos", {}, [](DOMParseError& e, Args) { return V(static_cast<int>(e.filepos)); })
            .Returns(ArgType::Long)
            .Build();
    return table;
}

} // namespace vx::xml
