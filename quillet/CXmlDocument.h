// CXmlDocument.h - a bridge message as a document: its root element and the
// version of its declaration line.
//
// Exports: CXmlDocument.
//
// Written as the declaration `<?xml version="1.0" ?>` ended by CR LF, then
// the root element at depth 0; the element lines end with LF only.
#pragma once

#include "quillet/CXmlElement.h"

#include <string>
#include <string_view>

namespace vx::quillet {

class CXmlDocument {
public:
    CXmlDocument() = default;
    // Parses `text` into the root; whatever was built stays, the result is
    // kept in ParseResult().
    explicit CXmlDocument(std::string_view text);

    CXmlElement& Root() { return root_; }
    const CXmlElement& Root() const { return root_; }
    const std::string& Version() const { return version_; }
    int ParseResult() const { return parseResult_; }

    std::string WriteDocument() const;

private:
    CXmlElement root_;
    std::string version_ = "1.0";
    int parseResult_ = kXmlOk;
};

} // namespace vx::quillet
