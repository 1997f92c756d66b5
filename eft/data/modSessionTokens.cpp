// modSessionTokens.cpp - the shared token buffer and its two readers.
#include "eft/data/modSessionTokens.h"

#include <cstddef>

#include "platform/forms/MsgBox.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The buffer every caller shares.
struct TokenBuffer {
    std::string strText;
    std::size_t lngPosition = 1;  // 1-based: where the next token starts
};

TokenBuffer gTokenBuffer;

} // namespace

std::string GetNextToken(const vb::Variant& vText, const std::string& strDelim) {
    std::string result;
    try {
        if (!vb::IsNull(vText)) {
            // CStr runs before anything is stored, so a value that cannot be converted leaves the
            // previous text and position in place for the next Null call.
            gTokenBuffer.strText = vb::CStr(vText);
            gTokenBuffer.lngPosition = 1;
        }
        const std::string& text = gTokenBuffer.strText;
        const std::size_t start = gTokenBuffer.lngPosition;
        // The position may stand one past the last character. Reading "A=1" with "=" gives "A" and
        // position 3, then "1" and position 4; a third call finds 4 > 3 and answers "".
        if (start <= text.size()) {
            const std::size_t found = text.find(strDelim, start - 1);
            if (found != std::string::npos) {
                result = text.substr(start - 1, found - (start - 1));
                gTokenBuffer.lngPosition = found + 1 + strDelim.size();
            } else {
                result = text.substr(start - 1);
                gTokenBuffer.lngPosition = text.size() + 1;
            }
        }
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.Description(), forms::vbOKOnly);
    }
    return result;
}

std::string GetLastCharBeforeEquals(const std::string& strText) {
    // A text without "=" is taken whole, so its own last character is answered: "Visa3=x" and
    // "Visa3" both give "3".
    const std::string token = GetNextToken(vb::Variant(strText), "=");
    return token.empty() ? std::string() : token.substr(token.size() - 1);
}

void ResetTokenBuffer() { gTokenBuffer = TokenBuffer{}; }

} // namespace vx::eft
