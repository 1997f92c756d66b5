// DOMNode.cpp - nodes of the XML DOM over pugixml.
#include "platform/xml/DOMNode.h"

#include "platform/vb/Windows1252.h"
#include "platform/vb/VbError.h"
#include "platform/xml/DOMDocument.h"
#include "platform/xml/DomTree.h"
#include "platform/xml/DomMembers.h"

#include <cstring>

namespace vx::xml {

namespace detail {

// The tree holds UTF-8 while callers pass and receive Windows-1252, so names and values cross
// through this pair. Text compared with or stored in a pugixml node must go through ToUtf8 first,
// or characters above 0x7F would not match.
std::string ToUtf8(std::string_view text1252) { return vb::Utf8FromWindows1252(text1252); }
std::string FromUtf8(std::string_view utf8) { return vb::Windows1252FromUtf8(utf8); }

void RaiseDom(const std::string& reason) { vb::Raise(kDomError, "DOMDocument", reason); }

// Expects Windows-1252, one byte per character, so it must run before ToUtf8: the bytes of a UTF-8
// sequence would be judged one by one. The letters above 0x7F are those of that code page, which
// is why 0xD7 and 0xF7, the multiplication and division signs, are left out. Digits, ".", "-" and
// 0xB7 are accepted only after the first character, so "a-1" passes and "1a" does not.
bool IsXmlName(std::string_view name) {
    if (name.empty()) return false;
    auto isLetter = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
               (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A ||
               c == 0x9C || c == 0x9E || c == 0x9F || c == 0xAA || c == 0xB5 || c == 0xBA;
    };
    if (!isLetter(static_cast<unsigned char>(name[0]))) return false;
    for (char ch : name.substr(1)) {
        const auto c = static_cast<unsigned char>(ch);
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-' && c != 0xB7) return false;
    }
    return true;
}

// Appends to `out` without clearing it. Working byte by byte is sound on UTF-8, since the bytes of
// a multi-byte character are all above 0x7F and cannot equal a character tested here.
void Escape(std::string_view text, bool attribute, std::string& out) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A quote ends an attribute value but is harmless in element text, so there it falls
        // through and is copied as it is.
        case '"':
            if (attribute) {
                out += "&quot;";
                break;
            }
            [[fallthrough]];
        default: out += c;
        }
    }
}

namespace {

void Attributes(pugi::xml_node node, std::string& out) {
    for (auto a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        Escape(a.value(), true, out);
        out += '"';
    }
}

} // namespace

// Appends the node and everything below it as UTF-8 markup, adding no indentation or line breaks.
// Callers convert the finished string, not its pieces.
void Serialize(pugi::xml_node node, std::string& out) {
    switch (node.type()) {
    case pugi::node_element:
        out += '<';
        out += node.name();
        Attributes(node, out);
        // An element without children takes the short form, so one loaded as <a></a> is written as
        // <a/>.
        if (!node.first_child()) {
            out += "/>";
            return;
        }
        out += '>';
        for (auto child : node.children()) Serialize(child, out);
        out += "</";
        out += node.name();
        out += '>';
        return;
    case pugi::node_pcdata: Escape(node.value(), false, out); return;
    case pugi::node_cdata:
        out += "<![CDATA[";
        out += node.value();
        out += "]]>";
        return;
    case pugi::node_comment:
        out += "<!--";
        out += node.value();
        out += "-->";
        return;
    case pugi::node_declaration:
        out += "<?xml";
        Attributes(node, out);
        out += "?>";
        return;
    case pugi::node_pi:
        out += "<?";
        out += node.name();
        // The separating space is written only when there is data, so an instruction without any
        // comes out as its target alone.
        if (*node.value()) {
            out += ' ';
            out += node.value();
        }
        out += "?>";
        return;
    // Other node kinds, such as a document node, add nothing; DOMNode::xml therefore walks the
    // top-level nodes itself.
    default: return;
    }
}

} // namespace detail

namespace {

using detail::FromUtf8;
using detail::RaiseDom;
using detail::ToUtf8;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Joins text and CDATA in document order through all nested elements. Comments and processing
// instructions are passed over: a<b>c</b><!--d--> inside an element gives "ac".
void CollectText(pugi::xml_node node, std::string& out) {
    for (auto child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out += child.value();
        } else if (child.type() == pugi::node_element) {
            CollectText(child, out);
        }
    }
}

// Strips only the two ends; white space inside stays. The second loop stops at `start`, so a text
// of blanks alone gives an empty string.
std::string Trim(std::string text) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    std::size_t end = text.size();
    while (end > start && IsBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// Splits a path into its element names; anything but names and "/" raises.
std::vector<std::string> PathNames(const std::string& path) {
    // For "a/b" the first pass finds the slash at 1, takes "a" and moves `start` to 2; the second
    // finds no slash, takes "b" and returns. An empty piece is not a name, so "", "/a", "a/" and
    // "a//b" all raise, and a returned list holds at least one name.
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!detail::IsXmlName(name)) RaiseDom("Unsupported path \"" + path + "\": only element names joined by / are evaluated.");
        names.push_back(ToUtf8(name));
        if (end == std::string::npos) return names;
        start = end + 1;
    }
}

// Matches one path step per level, depth first, so results come in document order. `names` must
// not be empty, because names[depth] is read unchecked; PathNames guarantees that. Names compare
// as whole UTF-8 strings, with any prefix included.
void Select(pugi::xml_node from, const std::vector<std::string>& names, std::size_t depth, bool firstOnly,
            std::vector<pugi::xml_node>& found) {
    for (auto child : from.children()) {
        if (child.type() != pugi::node_element || names[depth] != child.name()) continue;
        if (depth + 1 == names.size()) {
            found.push_back(child);
        } else {
            Select(child, names, depth + 1, firstOnly, found);
        }
        // Tests what was found, not that a step matched. With "a/b", a first <a> without a <b>
        // leaves `found` empty and the search goes on to the next <a>.
        if (firstOnly && !found.empty()) return;
    }
}

} // namespace

// A null owner marks the document's own node, which is not counted; liveNodes counts only the
// other handles. An attribute is kept as its element plus its name, and an empty name means the
// handle is for the node itself.
DOMNode::DOMNode(Tree* tree, DocumentPtr owner, pugi::xml_node node, pugi::xml_attribute attribute)
    : tree_(tree), owner_(owner), node_(node), attributeName_(attribute ? attribute.name() : "") {
    if (owner_) ++tree_->liveNodes;
}

DOMNode::~DOMNode() {
    // The count is per tree, not per node: while any handle remains, including those inside a
    // DOMNodeList, every node kept apart stays, because that handle may refer to one of them or to
    // something below it.
    if (owner_ && --tree_->liveNodes == 0) {
        // No handle can reach what is kept apart any more.
        while (auto child = tree_->apart.first_child()) tree_->apart.remove_child(child);
    }
}

// With no owner this object is itself the document, which is what makes the downcast of `this`
// valid.
DocumentPtr DOMNode::Document() const {
    if (owner_) return DocumentPtr(static_cast<DOMDocument*>(owner_.Get()));
    return DocumentPtr(static_cast<DOMDocument*>(const_cast<DOMNode*>(this)));
}

// Hides the tree's internal nodes. The parent of a removed node is `apart`, so it shows as null,
// and `content` stands for the document object. Other nodes get a new handle on each call, so two
// handles to one node differ as pointers; IsSameNode is the way to compare them.
NodePtr DOMNode::Wrap(pugi::xml_node node) const {
    if (!node || node == tree_->apart || node == tree_->doc) return nullptr;
    if (node == tree_->content) return Document();
    return NodePtr(new DOMNode(tree_, Document(), node));
}

bool DOMNode::IsAttribute() const { return !attributeName_.empty(); }

// Looked up by name on each use, so the handle sees changes made through setAttribute. Once the
// attribute is removed, pugixml gives an empty one: its value reads as "" and setting it has no
// effect.
pugi::xml_attribute DOMNode::Attribute() const { return node_.attribute(attributeName_.c_str()); }

DOMNodeType DOMNode::nodeType() const {
    // Must come first: node_ of an attribute handle is the element that carries it, and the tests
    // below would report an element.
    if (IsAttribute()) return NODE_ATTRIBUTE;
    if (node_ == tree_->content) return NODE_DOCUMENT;
    switch (node_.type()) {
    case pugi::node_pcdata: return NODE_TEXT;
    case pugi::node_cdata: return NODE_CDATA_SECTION;
    case pugi::node_comment: return NODE_COMMENT;
    case pugi::node_pi:
    case pugi::node_declaration: return NODE_PROCESSING_INSTRUCTION;
    default: return NODE_ELEMENT;
    }
}

std::string DOMNode::nodeName() const {
    switch (nodeType()) {
    case NODE_ATTRIBUTE: return FromUtf8(attributeName_);
    case NODE_DOCUMENT: return "#document";
    case NODE_TEXT: return "#text";
    case NODE_CDATA_SECTION: return "#cdata-section";
    case NODE_COMMENT: return "#comment";
    default: return FromUtf8(node_.name());
    }
}

std::string DOMNode::nodeValue() const {
    switch (nodeType()) {
    case NODE_ATTRIBUTE: return FromUtf8(Attribute().value());
    case NODE_ELEMENT:
    case NODE_DOCUMENT: return {};
    default:
        // pugixml keeps the declaration's contents as attributes, not as a value, so the text is
        // cut out of the serialized markup.
        if (node_.type() == pugi::node_declaration) {
            std::string markup;
            detail::Serialize(node_, markup);
            // A declaration without attributes is <?xml?>, 7 characters, and the unsigned size - 8
            // below would wrap around. With version="1.0" the markup has 21 characters, and 13 are
            // taken from position 6.
            if (markup.size() < 8) return {};
            return FromUtf8(markup.substr(6, markup.size() - 8));  // between "<?xml " and "?>"
        }
        return FromUtf8(node_.value());
    }
}

void DOMNode::nodeValue(const std::string& value) {
    switch (nodeType()) {
    case NODE_ATTRIBUTE: Attribute().set_value(ToUtf8(value).c_str()); return;
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION:
        // nodeType reports the declaration as a processing instruction, so it has to be told apart
        // here. pugixml would refuse the value without raising anything.
        if (node_.type() == pugi::node_declaration) RaiseDom("The XML declaration cannot be changed.");
        node_.set_value(ToUtf8(value).c_str());
        return;
    default: RaiseDom("This operation cannot be performed with a node of type " + nodeName() + ".");
    }
}

std::string DOMNode::text() const {
    std::string utf8;
    switch (nodeType()) {
    case NODE_ATTRIBUTE: return FromUtf8(Attribute().value());
    case NODE_ELEMENT:
    case NODE_DOCUMENT: CollectText(node_, utf8); break;
    default: utf8 = node_.value(); break;
    }
    // The joined text is trimmed once as a whole, so blanks between the pieces survive. Attribute
    // values have returned above and are never trimmed.
    return FromUtf8(tree_->preserveWhiteSpace ? utf8 : Trim(std::move(utf8)));
}

// On an element this replaces all children, elements and comments included, not just the text. The
// value is stored as plain text, so "<b>" becomes characters and is escaped when written. An empty
// value adds no text node, which leaves the element childless.
void DOMNode::text(const std::string& value) {
    const DOMNodeType type = nodeType();
    if (type != NODE_ELEMENT && type != NODE_DOCUMENT) {
        nodeValue(value);
        return;
    }
    if (type == NODE_DOCUMENT) RaiseDom("The text of the document cannot be set.");
    DetachChildren();
    if (!value.empty()) node_.append_child(pugi::node_pcdata).set_value(ToUtf8(value).c_str());
}

// Takes the first child until none is left, so it ends only because Discard unlinks the node it is
// given.
void DOMNode::DetachChildren() {
    while (auto child = node_.first_child()) tree_->Discard(child);
}

std::string DOMNode::xml() const {
    std::string out;
    switch (nodeType()) {
    case NODE_ATTRIBUTE: {
        out = attributeName_ + "=\"";
        detail::Escape(Attribute().value(), true, out);
        out += '"';
        break;
    }
    case NODE_DOCUMENT:
        // The document writes each top-level node on its own line.
        for (auto child : node_.children()) {
            detail::Serialize(child, out);
            // The last node gets its line break too, so the text of a document that is not empty
            // ends with CR LF.
            out += "\r\n";
        }
        break;
    default: detail::Serialize(node_, out); break;
    }
    return FromUtf8(out);
}

NodePtr DOMNode::parentNode() const {
    // An attribute has no parent in the DOM, though its node_ is an element.
    if (IsAttribute() || nodeType() == NODE_DOCUMENT) return nullptr;
    return Wrap(node_.parent());
}

NodePtr DOMNode::firstChild() const { return IsAttribute() ? nullptr : Wrap(node_.first_child()); }
NodePtr DOMNode::lastChild() const { return IsAttribute() ? nullptr : Wrap(node_.last_child()); }

NodePtr DOMNode::previousSibling() const {
    if (IsAttribute() || nodeType() == NODE_DOCUMENT) return nullptr;
    return Wrap(node_.previous_sibling());
}

NodePtr DOMNode::nextSibling() const {
    if (IsAttribute() || nodeType() == NODE_DOCUMENT) return nullptr;
    return Wrap(node_.next_sibling());
}

// The list is a snapshot: nodes added or removed later do not change it, so a caller may remove
// children while walking it.
NodeListPtr DOMNode::childNodes() const {
    std::vector<NodePtr> nodes;
    if (!IsAttribute()) {
        for (auto child : node_.children()) nodes.push_back(Wrap(child));
    }
    return vb::MakeObject<DOMNodeList>(std::move(nodes));
}

bool DOMNode::hasChildNodes() const { return !IsAttribute() && node_.first_child(); }

// Any node other than an element gives an empty list, not null.
NodeListPtr DOMNode::attributes() const {
    std::vector<NodePtr> nodes;
    if (nodeType() == NODE_ELEMENT) {
        for (auto a : node_.attributes()) nodes.push_back(NodePtr(new DOMNode(tree_, Document(), node_, a)));
    }
    return vb::MakeObject<DOMNodeList>(std::move(nodes));
}

DocumentPtr DOMNode::ownerDocument() const {
    return owner_ ? DocumentPtr(static_cast<DOMDocument*>(owner_.Get())) : DocumentPtr();
}

// Raises on the first broken rule and changes nothing, so a refused insertion leaves the tree as
// it was.
void DOMNode::CheckInsertable(const NodePtr& child) const {
    if (!child) vb::Raise(91);
    const DOMNodeType type = nodeType();
    if (type != NODE_ELEMENT && type != NODE_DOCUMENT) RaiseDom("This node cannot have children.");
    // pugixml moves nodes only within one document, so a node of another tree could not be moved
    // here.
    if (child->tree_ != tree_) RaiseDom("The node belongs to another document.");
    const DOMNodeType childType = child->nodeType();
    if (childType == NODE_DOCUMENT || childType == NODE_ATTRIBUTE) RaiseDom("This node cannot be inserted here.");
    // The walk starts at this node itself, so inserting a node into itself is refused as well as
    // into a descendant. Either would cut the branch loose from the tree as a cycle.
    for (auto up = node_; up; up = up.parent()) {
        if (up == child->node_) RaiseDom("A node cannot be inserted below itself.");
    }
    if (type == NODE_DOCUMENT) {
        if (childType == NODE_TEXT || childType == NODE_CDATA_SECTION) {
            RaiseDom("Text cannot be inserted at the top level of a document.");
        }
        if (childType == NODE_ELEMENT) {
            for (auto existing : node_.children()) {
                // The child does not count against itself, so the top element can be moved among
                // the comments beside it, while a second element raises.
                if (existing.type() == pugi::node_element && existing != child->node_) {
                    RaiseDom("Only one top level element is allowed in an XML document.");
                }
            }
        }
    }
}

NodePtr DOMNode::appendChild(const NodePtr& child) { return insertBefore(child, nullptr); }

// Moves the node, not a copy: a child already in the tree leaves its old place, and handles to it
// stay valid. A null reference means the end, which is how appendChild uses it.
NodePtr DOMNode::insertBefore(const NodePtr& child, const NodePtr& reference) {
    CheckInsertable(child);
    if (reference) {
        if (reference->tree_ != tree_ || reference->IsAttribute() || reference->node_.parent() != node_) {
            RaiseDom("The reference node is not a child of this node.");
        }
        // The child already stands where it is asked to go.
        if (reference->node_ == child->node_) return child;
        node_.insert_move_before(child->node_, reference->node_);
    } else {
        node_.append_move(child->node_);
    }
    return child;
}

NodePtr DOMNode::removeChild(const NodePtr& child) {
    if (!child) vb::Raise(91);
    if (child->tree_ != tree_ || child->IsAttribute() || child->node_.parent() != node_ || IsAttribute()) {
        RaiseDom("The node is not a child of this node.");
    }
    // Moved, not deleted, as remove_child would free the node under its handles. It can be
    // inserted again later; the destructor frees what is still apart when the last handle goes.
    tree_->apart.append_move(child->node_);  // the caller holds a handle
    return child;
}

NodePtr DOMNode::selectSingleNode(const std::string& path) const {
    // The path is checked before the node type, so an unsupported path raises even on an
    // attribute, where a valid one finds nothing. Steps start at this node's children: from the
    // document the first name is that of the top element.
    const auto names = PathNames(path);
    std::vector<pugi::xml_node> found;
    if (!IsAttribute()) Select(node_, names, 0, true, found);
    return found.empty() ? nullptr : Wrap(found.front());
}

NodeListPtr DOMNode::selectNodes(const std::string& path) const {
    const auto names = PathNames(path);
    std::vector<pugi::xml_node> found;
    if (!IsAttribute()) Select(node_, names, 0, false, found);
    std::vector<NodePtr> nodes;
    for (auto node : found) nodes.push_back(Wrap(node));
    return vb::MakeObject<DOMNodeList>(std::move(nodes));
}

std::optional<std::string> DOMNode::getAttribute(const std::string& name) const {
    if (nodeType() != NODE_ELEMENT) RaiseDom("Only elements have attributes.");
    auto a = node_.attribute(ToUtf8(name).c_str());
    // A missing attribute is told apart from one whose value is empty, which returns "".
    if (!a) return std::nullopt;
    return FromUtf8(a.value());
}

void DOMNode::setAttribute(const std::string& name, const std::string& value) {
    if (nodeType() != NODE_ELEMENT) RaiseDom("Only elements have attributes.");
    // Names are written to the markup unescaped, so one with a space or a quote would give a
    // document that does not load again.
    if (!detail::IsXmlName(name)) RaiseDom("\"" + name + "\" is not a valid attribute name.");
    const std::string key = ToUtf8(name);
    auto a = node_.attribute(key.c_str());
    // An existing attribute keeps its position and only its value changes; a new one goes last.
    if (!a) a = node_.append_attribute(key.c_str());
    a.set_value(ToUtf8(value).c_str());
}

void DOMNode::removeAttribute(const std::string& name) {
    if (nodeType() != NODE_ELEMENT) RaiseDom("Only elements have attributes.");
    node_.remove_attribute(ToUtf8(name).c_str());
}

// The attribute name is part of the comparison because an element and its attributes share one
// node_. A null `other` is never the same.
bool DOMNode::IsSameNode(const NodePtr& other) const {
    return other && other->tree_ == tree_ && other->node_ == node_ && other->attributeName_ == attributeName_;
}

// An index out of range gives null and raises nothing.
NodePtr DOMNodeList::item(long index) const {
    if (index < 0 || index >= length()) return nullptr;
    return nodes_[static_cast<std::size_t>(index)];
}

// Copies the whole list and leaves next_ alone, so enumerating does not disturb a nextNode loop in
// progress.
std::vector<vb::Variant> DOMNodeList::NewEnum() {
    std::vector<vb::Variant> items;
    for (const auto& node : nodes_) items.emplace_back(node);
    return items;
}

NodePtr DOMNodeList::nextNode() {
    // At the end the position stays put, so further calls go on returning null.
    if (next_ >= nodes_.size()) return nullptr;
    return nodes_[next_++];
}

const com::MemberTable& DOMNode::Members() {
    // Built on the first call and shared by all nodes from then on.
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<DOMNode> builder("IXMLDOMNode");
        detail::AddNodeMembers(builder);
        return builder.Build();
    }();
    return table;
}

const com::MemberTable& DOMNodeList::Members() {
    using com::ArgType;
    using com::ByVal;
    using V = vb::Variant;
    static const com::MemberTable table =
        com::MemberTableBuilder<DOMNodeList>("IXMLDOMNodeList")
            .Get("item", {ByVal(ArgType::Long, "index")},
                 [](DOMNodeList& list, std::span<V> a) { return V(list.item(vb::CLng(a[0]))); })
            .Default()
            .Returns(ArgType::Object)
            .Get("length", {}, [](DOMNodeList& list, std::span<V>) { return V(static_cast<int>(list.length())); })
            .Returns(ArgType::Long)
            .Method("nextNode", {}, [](DOMNodeList& list, std::span<V>) { return V(list.nextNode()); })
            .Returns(ArgType::Object)
            .Sub("reset", {}, [](DOMNodeList& list, std::span<V>) { list.reset(); })
            .Build();
    return table;
}

} // namespace vx::xml
