// clsXML.h - the add-in's typed front end over an XML DOM document.
//
// Exports: clsXML.
//
// Model: the owner hands over a document (`xmlDocument`) to create element
// nodes in, and a current node (`xmlParentNode`) below which the readers look
// for a child element by name and convert its text to a type. A missing
// element is no error: each reader answers its fixed default ("", 0, False,
// no node). Nothing is inserted anywhere by Node or Element: the caller
// appends the node where it belongs. The class handles no error itself:
// an unset reference raises 91, a path the DOM cannot evaluate the DOM's
// error, an out-of-range number 6 and a text that is no Boolean 13.
//
// Private to the add-in, it is still an automation object, so the
// provider classes that own one may use it late-bound as well: its interface
// is xmlParentNode, xmlDocument, then the eight members in the order below.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/xml/DOMDocument.h"

namespace vx::eft {

class clsXML : public com::Dispatchable<clsXML> {
public:
    static const com::MemberTable& Members();

    // The node below which the readers look; set by the owner.
    xml::NodePtr xmlParentNode;
    // The document new nodes belong to; set by the owner.
    xml::DocumentPtr xmlDocument;

    // A new element `name` of xmlDocument, in no place of the tree yet.
    // Raises 91 when xmlDocument is not set, the DOM's error for a bad name.
    xml::NodePtr Node(const std::string& name);
    // As Node, with `value` as its text (an empty value gives no text).
    xml::NodePtr Element(const std::string& name, const std::string& value);

    // The text of the first child element `path` of xmlParentNode; "" when
    // there is none. Every reader raises 91 when xmlParentNode is not set.
    std::string XMLString(const std::string& path);
    // The element's text as a 16-bit whole number (halves to even); 0 when
    // missing or not a number; raises 6 when out of range.
    std::int16_t XMLInteger(const std::string& path);
    // As XMLInteger, as a 32-bit whole number.
    std::int32_t XMLLong(const std::string& path);
    // As XMLInteger, as a double.
    double XMLDouble(const std::string& path);
    // True when the element's text converts to True ("True"/"False" in any
    // case, or a number: non-zero is True); False when missing; raises 13 for
    // any other text.
    bool XMLBoolean(const std::string& path);
    // The element itself, or null.
    xml::NodePtr XMLChild(const std::string& path);

private:
    // Finds `path` below xmlParentNode and keeps it as the current node.
    const xml::NodePtr& Find(const std::string& path);

    xml::NodePtr current_;
};

} // namespace vx::eft
