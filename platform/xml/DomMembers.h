// DomMembers.h - the dispatch members every node class shares (internal to
// platform/xml): IXMLDOMNode's members by name, declared once for the node's
// table and for the document's, whose table starts with them.
#pragma once

#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"
#include "platform/xml/DOMNode.h"

namespace vx::xml::detail {

// The object argument of a node member as a node of this DOM; raises 13
// ("Type mismatch") for another object, empty for Nothing.
inline NodePtr NodeArgument(const vb::Variant& value) {
    // A non-object argument never reaches the tree. Empty and Error become a null node, just as
    // Nothing does, while a string or a number raises 13. This matters for `insertBefore`, which
    // reads `a[1]` even though `refChild` is optional: a null reference there means append.
    if (value.Kind() != vb::VarKind::Object) {
        if (value.Kind() == vb::VarKind::Empty || value.Kind() == vb::VarKind::Error) return {};
        vb::Raise(13);
    }
    const vb::ObjectRef& object = value.GetObject();
    // Nothing has to return before the conversion below. `From` also gives null for an object of
    // another class, and that null raises 13.
    if (!object) return {};
    auto node = NodePtr::From(object);
    if (!node) vb::Raise(13);
    return node;
}

// `T` is the class whose table is being built, so the same list serves nodes and the document, and
// each lambda calls the member on `T` itself. Arguments arrive in declared order as `a[0]`,
// `a[1]`.
template <typename T>
void AddNodeMembers(com::MemberTableBuilder<T>& b) {
    using com::ArgType;
    using com::ByVal;
    using com::Optional;
    using V = vb::Variant;
    using Args = std::span<V>;
    // `nodeValue()` returns "" both for an element and for an empty text node, so the string alone
    // cannot tell a caller which it was. The choice is made on the node type instead: an element
    // reads as Null, an empty text node as "".
    auto valueOf = [](T& n) {
        // Elements and the document have no value: the DOM's Null.
        const DOMNodeType type = n.nodeType();
        return type == NODE_ELEMENT || type == NODE_DOCUMENT ? V::Null() : V(n.nodeValue());
    };
    // Members that take text pass it through `CStr`, so a number assigned to `nodeTypedValue` is
    // stored as its text (1 becomes "1"). `nodeValue` and `getAttribute` declare no return type,
    // because either may answer Null instead of a string. Object arguments go through
    // `NodeArgument`, which rejects anything that is not a node before the member runs.
    b.Get("nodeName", {}, [](T& n, Args) { return V(n.nodeName()); }).Returns(ArgType::String)
        .Get("nodeValue", {}, [valueOf](T& n, Args) { return valueOf(n); })
        .Let("nodeValue", {ByVal(ArgType::String, "value")}, [](T& n, Args a) { n.nodeValue(vb::CStr(a[0])); })
        .Get("nodeType", {}, [](T& n, Args) { return V(static_cast<int>(n.nodeType())); }).Returns(ArgType::Long)
        .Get("parentNode", {}, [](T& n, Args) { return V(n.parentNode()); }).Returns(ArgType::Object)
        .Get("childNodes", {}, [](T& n, Args) { return V(n.childNodes()); }).Returns(ArgType::Object)
        .Get("firstChild", {}, [](T& n, Args) { return V(n.firstChild()); }).Returns(ArgType::Object)
        .Get("lastChild", {}, [](T& n, Args) { return V(n.lastChild()); }).Returns(ArgType::Object)
        .Get("previousSibling", {}, [](T& n, Args) { return V(n.previousSibling()); }).Returns(ArgType::Object)
        .Get("nextSibling", {}, [](T& n, Args) { return V(n.nextSibling()); }).Returns(ArgType::Object)
        .Get("attributes", {}, [](T& n, Args) { return V(n.attributes()); }).Returns(ArgType::Object)
        .Method("insertBefore", {ByVal(ArgType::Object, "newChild"), Optional(ArgType::Variant, "refChild")},
                [](T& n, Args a) { return V(n.insertBefore(NodeArgument(a[0]), NodeArgument(a[1]))); })
        .Returns(ArgType::Object)
        .Method("removeChild", {ByVal(ArgType::Object, "childNode")},
                [](T& n, Args a) { return V(n.removeChild(NodeArgument(a[0]))); })
        .Returns(ArgType::Object)
        .Method("appendChild", {ByVal(ArgType::Object, "newChild")},
                [](T& n, Args a) { return V(n.appendChild(NodeArgument(a[0]))); })
        .Returns(ArgType::Object)
        .Method("hasChildNodes", {}, [](T& n, Args) { return V(n.hasChildNodes()); }).Returns(ArgType::Boolean)
        .Get("ownerDocument", {}, [](T& n, Args) { return V(n.ownerDocument()); }).Returns(ArgType::Object)
        .Get("text", {}, [](T& n, Args) { return V(n.text()); }).Returns(ArgType::String)
        .Let("text", {ByVal(ArgType::String, "text")}, [](T& n, Args a) { n.text(vb::CStr(a[0])); })
        .Get("xml", {}, [](T& n, Args) { return V(n.xml()); }).Returns(ArgType::String)
        .Get("nodeTypedValue", {}, [](T& n, Args) { return V(n.nodeTypedValue()); })
        .Let("nodeTypedValue", {ByVal(ArgType::Variant, "value")},
             [](T& n, Args a) { n.nodeTypedValue(vb::CStr(a[0])); })
        .Method("selectNodes", {ByVal(ArgType::String, "queryString")},
                [](T& n, Args a) { return V(n.selectNodes(vb::CStr(a[0]))); })
        .Returns(ArgType::Object)
        .Method("selectSingleNode", {ByVal(ArgType::String, "queryString")},
                [](T& n, Args a) { return V(n.selectSingleNode(vb::CStr(a[0]))); })
        .Returns(ArgType::Object)
        .Method("getAttribute", {ByVal(ArgType::String, "name")},
                [](T& n, Args a) {
                    // A missing attribute becomes Null, while one that is present but empty stays
                    // "", so late-bound callers can still tell the two apart.
                    auto value = n.getAttribute(vb::CStr(a[0]));
                    return value ? V(*value) : V::Null();
                })
        .Sub("setAttribute", {ByVal(ArgType::String, "name"), ByVal(ArgType::Variant, "value")},
             [](T& n, Args a) { n.setAttribute(vb::CStr(a[0]), vb::CStr(a[1])); })
        .Sub("removeAttribute", {ByVal(ArgType::String, "name")},
             [](T& n, Args a) { n.removeAttribute(vb::CStr(a[0])); });
}

} // namespace vx::xml::detail
