// DomTree.h - what the nodes of one XML document share (internal to
// platform/xml): the pugixml tree, with the document's content under one
// element and the nodes kept apart from it (created, removed, or replaced by
// a later load) under another, so that a handle always points at a live
// pugixml node. What is kept apart is freed once no node handle is left.
#pragma once

#include "platform/xml/DOMNode.h"

#include <string>
#include <string_view>

namespace vx::xml {

struct DOMNode::Tree {
    Tree() {
        content = doc.append_child("vx-content");
        apart = doc.append_child("vx-apart");
    }

    // Takes `node` out of the tree: kept apart while handles may point at it.
    void Discard(pugi::xml_node node) {
        if (liveNodes > 0) {
            apart.append_move(node);
        } else {
            node.parent().remove_child(node);
        }
    }

    pugi::xml_document doc;
    pugi::xml_node content;
    pugi::xml_node apart;
    long liveNodes = 0;
    bool preserveWhiteSpace = false;
};

namespace detail {

// The pugixml edge: 1252 in, UTF-8 out and back.
std::string ToUtf8(std::string_view text1252);
std::string FromUtf8(std::string_view utf8);

// Raises the DOM's run-time error with `reason`.
[[noreturn]] void RaiseDom(const std::string& reason);

// Whether `name` (1252) is an XML name.
bool IsXmlName(std::string_view name);

// Appends `text` (UTF-8) with &, < and > escaped, and " too in an attribute.
void Escape(std::string_view text, bool attribute, std::string& out);

// Appends the markup of `node` (UTF-8) to `out`.
void Serialize(pugi::xml_node node, std::string& out);

} // namespace detail

} // namespace vx::xml
