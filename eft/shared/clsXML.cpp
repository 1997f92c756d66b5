// clsXML.cpp - the XML node helper.
#include "eft/shared/clsXML.h"

#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByRef;
using com::ByVal;
using vb::Variant;

// The Visual Basic run-time numbers for an object variable that is not set and, below, for a type
// mismatch.
constexpr std::int32_t kObjectNotSet = 91;
constexpr std::int32_t kTypeMismatch = 13;

// A DOM node handed over late-bound; 13 for an object of another kind.
template <typename T>
vb::Ref<T> NodeOf(const Variant& value) {
    // Assigning Nothing is allowed: it yields an empty reference and so clears the property. Only
    // a real object of the wrong kind is refused.
    const vb::ObjectRef object = value.GetObject();
    if (!object) return {};
    vb::Ref<T> node = vb::Ref<T>::From(object);
    if (!node) vb::Raise(kTypeMismatch);
    return node;
}

// The text a number reader converts: numeric under the regional rules, or
// nothing to convert.
bool IsNumber(const std::string& text) {
    // An empty text is not numeric either, so an element without content reads as 0 in the number
    // readers instead of raising 13.
    return vb::IsNumeric(Variant(text));
}

} // namespace

const com::MemberTable& clsXML::Members() {
    // The table is built at the first call and shared by all instances. Its order is the interface
    // order, so a new member belongs at the end. Each Returns applies to the Method just before
    // it.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsXML>("clsXML")
            .Get("xmlParentNode", {}, [](clsXML& x, auto) { return Variant(x.xmlParentNode); })
            .Set("xmlParentNode", {ByVal(ArgType::Object)},
                 [](clsXML& x, auto a) { x.xmlParentNode = NodeOf<xml::DOMNode>(a[0]); })
            .Get("xmlDocument", {}, [](clsXML& x, auto) { return Variant(x.xmlDocument); })
            .Set("xmlDocument", {ByVal(ArgType::Object)},
                 [](clsXML& x, auto a) { x.xmlDocument = NodeOf<xml::DOMDocument>(a[0]); })
            .Method("Node", {ByRef(ArgType::String, "name")},
                    [](clsXML& x, auto a) { return Variant(x.Node(a[0].GetString())); })
            .Method("Element", {ByRef(ArgType::String, "name"), ByRef(ArgType::String, "value")},
                    [](clsXML& x, auto a) { return Variant(x.Element(a[0].GetString(), a[1].GetString())); })
            .Method("XMLString", {ByRef(ArgType::String, "path")},
                    [](clsXML& x, auto a) { return Variant(x.XMLString(a[0].GetString())); })
            .Returns(ArgType::String)
            .Method("XMLInteger", {ByRef(ArgType::String, "path")},
                    [](clsXML& x, auto a) { return Variant(x.XMLInteger(a[0].GetString())); })
            .Returns(ArgType::Integer)
            .Method("XMLLong", {ByRef(ArgType::String, "path")},
                    [](clsXML& x, auto a) { return Variant(x.XMLLong(a[0].GetString())); })
            .Returns(ArgType::Long)
            .Method("XMLDouble", {ByRef(ArgType::String, "path")},
                    [](clsXML& x, auto a) { return Variant(x.XMLDouble(a[0].GetString())); })
            .Returns(ArgType::Double)
            .Method("XMLBoolean", {ByRef(ArgType::String, "path")},
                    [](clsXML& x, auto a) { return Variant(x.XMLBoolean(a[0].GetString())); })
            .Returns(ArgType::Boolean)
            .Method("XMLChild", {ByRef(ArgType::String, "path")},
                    [](clsXML& x, auto a) { return Variant(x.XMLChild(a[0].GetString())); })
            .Returns(ArgType::Object)
            .Build();
    return table;
}

xml::NodePtr clsXML::Node(const std::string& name) {
    // The check turns a missing document into a trappable run-time error before the pointer is
    // used.
    if (!xmlDocument) vb::Raise(kObjectNotSet);
    return xmlDocument->createNode(xml::NODE_ELEMENT, name, "");
}

xml::NodePtr clsXML::Element(const std::string& name, const std::string& value) {
    // The new element replaces whatever the last lookup left in current_. The caller receives its
    // own reference, so the element stays alive when current_ moves on.
    current_ = Node(name);
    current_->nodeTypedValue(value);
    return current_;
}

// The result refers to current_ itself, so the next Find or Element changes what it points to. A
// reader must finish with the node before it looks up another. A failed search leaves current_
// null, not at the previous node.
const xml::NodePtr& clsXML::Find(const std::string& path) {
    if (!xmlParentNode) vb::Raise(kObjectNotSet);
    // The path goes to the DOM unchanged, so "A/B" reaches a grandchild as well as a plain name
    // reaches a child.
    current_ = xmlParentNode->selectSingleNode(path);
    return current_;
}

std::string clsXML::XMLString(const std::string& path) {
    const xml::NodePtr& node = Find(path);
    // A missing element and an empty one both give "". Use XMLChild where the difference matters.
    return node ? node->nodeTypedValue() : std::string();
}

std::int16_t clsXML::XMLInteger(const std::string& path) {
    const xml::NodePtr& node = Find(path);
    if (!node) return 0;
    const std::string text = node->nodeTypedValue();
    // Testing first keeps a text such as "abc" from raising 13. A whole number that passes can
    // still be too large: "40000" is numeric but beyond 32767, so CInt raises 6. Halves go to the
    // even neighbour, 2.5 to 2 and 3.5 to 4.
    return IsNumber(text) ? vb::CInt(Variant(text)) : std::int16_t{0};
}

std::int32_t clsXML::XMLLong(const std::string& path) {
    const xml::NodePtr& node = Find(path);
    if (!node) return 0;
    const std::string text = node->nodeTypedValue();
    // The wider range takes the "40000" that XMLInteger refuses; 3000000000 raises 6 here.
    return IsNumber(text) ? vb::CLng(Variant(text)) : 0;
}

double clsXML::XMLDouble(const std::string& path) {
    const xml::NodePtr& node = Find(path);
    if (!node) return 0;
    const std::string text = node->nodeTypedValue();
    // No rounding takes place, so amounts keep their fraction.
    return IsNumber(text) ? vb::CDbl(Variant(text)) : 0.0;
}

bool clsXML::XMLBoolean(const std::string& path) {
    const xml::NodePtr& node = Find(path);
    if (!node) return false;
    // There is no numeric test here, because "True" and "False" must get through. An element that
    // is present but empty therefore raises 13, while a missing one is False.
    return vb::CBool(Variant(node->nodeTypedValue()));
}

xml::NodePtr clsXML::XMLChild(const std::string& path) {
    // An owner can set the result as xmlParentNode to read one level deeper, after checking it for
    // null.
    return Find(path);
}

} // namespace vx::eft
