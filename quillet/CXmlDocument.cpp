// CXmlDocument.cpp - parsing and writing a whole bridge message.
#include "quillet/CXmlDocument.h"

namespace vx::quillet {

CXmlDocument::CXmlDocument(std::string_view text) {
    std::size_t pos = 0;
    parseResult_ = root_.Parse(text, pos);
}

std::string CXmlDocument::WriteDocument() const {
    std::string out = "<?xml version=\"" + version_ + "\" ?>\r\n";
    root_.Write(out, 0);
    return out;
}

} // namespace vx::quillet
