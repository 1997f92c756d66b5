// DOMDocument.h - the XML DOM document: loading and saving, the document
// element, creating nodes, the last parse error.
//
// Exports: DOMDocument, DOMParseError.
//
// The class behind the ProgID "DOMDocument": an automation object whose
// dispatch interface has the node's members and the document's own.
//
// Over pugixml; the document's text is Windows-1252 and converts at the
// pugixml edge, so "£" and "€" round-trip. `loadXML` parses a text (any
// encoding it declares is ignored: the text is already characters); `load`
// reads a file in the encoding it declares (UTF-8 by default, or
// windows-1252 / ISO-8859-1). At load, text nodes of white space only are
// dropped unless `preserveWhiteSpace` is set. A document with a DOCTYPE,
// hence with any entity declaration, or with a reference to an entity XML
// does not define, does not load: nothing outside the text is fetched or
// expanded. A failed load leaves the document empty (`documentElement` is
// null) and `parseError` tells why; loading is always synchronous, whatever
// `async` says.
#pragma once

#include "platform/xml/DOMNode.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vx::xml {

// Why the last load failed; errorCode 0 after a load that succeeded. Also an
// automation object (the document's `parseError`) with these members.
class DOMParseError : public com::Dispatchable<DOMParseError> {
public:
    static const com::MemberTable& Members();

    std::int32_t errorCode = 0;
    std::string reason;  // ends with CR LF, as the DOM's reasons do
    long line = 0;       // 1-based, 0 when not tied to a place
    long linepos = 0;    // 1-based column
    long filepos = 0;    // 0-based offset into the UTF-8 text parsed
    std::string srcText; // the line the failure is on
};

class DOMDocument : public DOMNode {
public:
    // A new, empty document: what CreateObject("DOMDocument") gives.
    static DocumentPtr Create();
    ~DOMDocument() override;

    // The document's dispatch interface: the node's members, then
    // IXMLDOMDocument's own.
    static const com::MemberTable& Members();
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;
    std::string TypeName() const override;

    bool async() const { return async_; }
    void async(bool value) { async_ = value; }
    bool preserveWhiteSpace() const;
    void preserveWhiteSpace(bool value);

    // Replaces the document's content with the parsed text. Returns false
    // (and leaves the document empty) when the text does not parse.
    bool loadXML(const std::string& text);
    // As loadXML, from the file at `file`; false also when it cannot be read.
    bool load(const std::filesystem::path& file);
    // Writes `xml` to `file` (owner-only): in windows-1252 when the document's
    // declaration names windows-1252 or ISO-8859-1, else in UTF-8. Raises
    // kDomError when the file cannot be written.
    void save(const std::filesystem::path& file) const;

    // A snapshot of why the last load failed.
    vb::Ref<DOMParseError> parseError() const;

    // The one element at the top of the document, or null.
    NodePtr documentElement() const;

    // New nodes of this document, not yet in the tree.
    NodePtr createElement(const std::string& name);
    NodePtr createTextNode(const std::string& text);
    NodePtr createCDATASection(const std::string& text);
    NodePtr createComment(const std::string& text);
    NodePtr createProcessingInstruction(const std::string& target, const std::string& data);
    // createNode(1, name, ""): an element; 3, 4, 7 and 8 as the functions
    // above. A namespace URI is not kept. Other types raise kDomError.
    NodePtr createNode(int type, const std::string& name, const std::string& namespaceURI);

private:
    explicit DOMDocument(std::unique_ptr<Tree> tree);
    bool Parse(const std::string& utf8);
    void Fail(std::int32_t code, const std::string& reason, const std::string& utf8, std::ptrdiff_t offset);

    struct ParseFailure {
        std::int32_t errorCode = 0;
        std::string reason;
        long line = 0, linepos = 0, filepos = 0;
        std::string srcText;
    };

    std::unique_ptr<Tree> ownTree_;
    bool async_ = true;
    ParseFailure parseError_;
    std::thread::id thread_ = std::this_thread::get_id();

    friend class DOMNode;
};

} // namespace vx::xml
