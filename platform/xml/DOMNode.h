// DOMNode.h - a node of the XML DOM: element, text, CDATA section, comment,
// processing instruction, attribute, or the document itself.
//
// Exports: DOMNodeType, kDomError, DOMNode, DOMNodeList, NodePtr, NodeListPtr.
//
// The DOM the system uses, with the DOM's own member names (`text`, `xml`,
// `selectSingleNode`, `appendChild` ...), callable from C++ and late-bound by
// name through the automation layer (each class's member table). A DOMNode
// is an automation object standing for one node of its document's tree,
// which pugixml keeps; every node object holds a reference to its document,
// so the document lives as long as any of its nodes. A node made by the document's
// create functions, or removed from the tree, is held apart from the tree
// (it is in no `xml` and no path finds it) until it is appended again.
//
// Text is Windows-1252 and converts to and from UTF-8 at pugixml. Reading:
// `text` is the text of every text and CDATA node below the node, with
// leading and trailing white space removed unless the document preserves
// white space. `xml` writes no white space of its own between elements,
// escapes &, < and > (and " in attributes), writes an empty element as
// <X/>, and keeps attributes in the order they were set.
//
// Paths: `selectSingleNode` and `selectNodes` take one child element name
// or names joined by "/" ("AuthorizeRequest/Status"), relative to the node;
// any other expression raises a run-time error instead of being evaluated.
//
// Failures raise vx::vb::VbError with E_FAIL (0x80004005) as number and the
// reason as description: a bad name, a bad path, a node of another document,
// appending a node below itself, a member the node's type lacks.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/Object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace vx::xml {

enum DOMNodeType {
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
};

// The number DOM failures raise (E_FAIL as VB sees it).
inline constexpr std::int32_t kDomError = static_cast<std::int32_t>(0x80004005u);

class DOMDocument;
class DOMNode;
class DOMNodeList;
using NodePtr = vb::Ref<DOMNode>;
using NodeListPtr = vb::Ref<DOMNodeList>;
using DocumentPtr = vb::Ref<DOMDocument>;

class DOMNode : public com::Dispatchable<DOMNode> {
public:
    ~DOMNode() override;

    // The node's dispatch interface (IXMLDOMNode's members by name).
    static const com::MemberTable& Members();

    DOMNodeType nodeType() const;
    // The element's or attribute's name, the target of a processing
    // instruction, or "#text", "#cdata-section", "#comment", "#document".
    std::string nodeName() const;
    // The text of a text, CDATA, comment, instruction or attribute node; ""
    // for elements and the document (the DOM's Null).
    std::string nodeValue() const;
    void nodeValue(const std::string& value);

    std::string text() const;
    // Replaces everything below an element (or the document's content) with
    // one text node; empty text leaves the element empty.
    void text(const std::string& value);
    // The typed value of an untyped node: its text.
    std::string nodeTypedValue() const { return text(); }
    void nodeTypedValue(const std::string& value) { text(value); }

    std::string xml() const;

    NodePtr parentNode() const;
    NodePtr firstChild() const;
    NodePtr lastChild() const;
    NodePtr previousSibling() const;
    NodePtr nextSibling() const;
    NodeListPtr childNodes() const;
    bool hasChildNodes() const;
    // The attributes of an element, as attribute nodes; empty for others.
    NodeListPtr attributes() const;
    // The document the node belongs to; null for the document itself.
    DocumentPtr ownerDocument() const;

    // Appends `child` (moving it from where it was) and returns it.
    NodePtr appendChild(const NodePtr& child);
    // Inserts `child` before `reference` (a child of this node), or appends
    // it when `reference` is null; returns it.
    NodePtr insertBefore(const NodePtr& child, const NodePtr& reference);
    // Takes `child` out of the tree and returns it.
    NodePtr removeChild(const NodePtr& child);

    // The first element the path reaches, or null.
    NodePtr selectSingleNode(const std::string& path) const;
    // Every element the path reaches, in document order.
    NodeListPtr selectNodes(const std::string& path) const;

    // Elements only: an attribute's value (nullopt, the DOM's Null, when the
    // attribute is missing), setting one (kept in the order first set) and
    // removing one.
    std::optional<std::string> getAttribute(const std::string& name) const;
    void setAttribute(const std::string& name, const std::string& value);
    void removeAttribute(const std::string& name);

    // True when both handles stand for the same node (VB's Is).
    bool IsSameNode(const NodePtr& other) const;

protected:
    struct Tree;  // the document's pugixml tree and its part kept apart
    DOMNode(Tree* tree, DocumentPtr owner, pugi::xml_node node, pugi::xml_attribute attribute = {});

    // A handle for `node` of this document: the document itself for its
    // content, null for none or for the part kept apart.
    NodePtr Wrap(pugi::xml_node node) const;
    DocumentPtr Document() const;
    void CheckInsertable(const NodePtr& child) const;
    void DetachChildren();

    bool IsAttribute() const;
    pugi::xml_attribute Attribute() const;

    Tree* tree_;
    vb::ObjectRef owner_;                 // the document: keeps the tree alive; empty in the document
    pugi::xml_node node_;                 // for an attribute: its element
    std::string attributeName_;           // UTF-8; found again by name, so a removed one is no dangling handle

    friend class DOMDocument;
};

// The nodes a query found when it ran: `length`, `item(i)` (the default
// member; null past the end), `nextNode`/`reset` for walking it, and For Each.
class DOMNodeList : public com::Dispatchable<DOMNodeList> {
public:
    explicit DOMNodeList(std::vector<NodePtr> nodes) : nodes_(std::move(nodes)) {}
    static const com::MemberTable& Members();
    std::vector<vb::Variant> NewEnum() override;

    long length() const { return static_cast<long>(nodes_.size()); }
    NodePtr item(long index) const;
    NodePtr nextNode();
    void reset() { next_ = 0; }

private:
    std::vector<NodePtr> nodes_;
    std::size_t next_ = 0;
};

} // namespace vx::xml
