// Decompose.cpp - `decompose`: the fields of a record of bytes formatted
// into text as a decomposition mask says (grammar in Codecs.h).
//
// The mask comes from the configuration, so its pre- and post-formats are
// copied as text ("%%" gives "%") around the field's own conversion rather
// than handed to printf as a format: a mask cannot make the conversion read
// arguments that are not there.
#include "utility/Codecs.h"

#include "utility/Reports.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kFormatLimit = 98; // characters of a pre- or post-format

// One pass over a mask; positions are offsets in the whole mask.
class MaskParser {
public:
    MaskParser(const char* mask, const unsigned char* data) : mask_(mask), size_(std::strlen(mask)), data_(data) {}

    // Appends the elements from `at` to `text` until the mask ends or a ")"
    // (whose position is left in *closed). Answers 0 or 65001 (reported).
    APIRET Elements(std::string& text, std::size_t& at, std::size_t* closed) {
        for (;;) {
            while (at < size_ && mask_[at] == ' ') ++at;
            if (at >= size_) return 0;
            if (mask_[at] == ')') {
                if (closed != nullptr) *closed = at;
                return 0;
            }
            const APIRET rc = mask_[at] == '$' ? Group(text, at) : Field(text, at);
            if (rc != 0) return rc;
        }
    }

private:
    static APIRET Syntax(std::size_t at) {
        UTILITY_REPORT(65001, "syntax error at offset %d in decomposition mask", static_cast<int>(at));
        return 65001;
    }
    static APIRET Incomplete() {
        UTILITY_REPORT(65001, "incomplete decomposition mask");
        return 65001;
    }

    // A double-quoted text at `at`; a backslash before a double quote keeps
    // the quote in the text.
    APIRET Quoted(std::size_t& at, std::string& out, const char* which) {
        if (at >= size_) return Incomplete();
        if (mask_[at] != '"') return Syntax(at);
        const std::size_t start = at++;
        out.clear();
        for (;; ++at) {
            if (at >= size_) return Incomplete();
            if (mask_[at] == '\\' && at + 1 < size_ && mask_[at + 1] == '"') {
                out += '"';
                ++at;
                continue;
            }
            if (mask_[at] == '"') break;
            out += mask_[at];
        }
        ++at;
        if (out.size() > kFormatLimit) {
            UTILITY_REPORT(65001, "%s at offset %d in decomposition mask cannot exceed %d characters", which,
                           static_cast<int>(start), static_cast<int>(kFormatLimit + 1));
            return 65001;
        }
        return 0;
    }

    // Skips the one character of separation that must be there.
    APIRET Skip(std::size_t& at) {
        if (at >= size_) return Incomplete();
        ++at;
        return 0;
    }

    // Decimal digits up to a comma; the comma is passed.
    APIRET NumberToComma(std::size_t& at, long& value) {
        const std::size_t start = at;
        while (at < size_ && mask_[at] >= '0' && mask_[at] <= '9') ++at;
        if (at >= size_) return Incomplete();
        if (mask_[at] != ',' ) return Syntax(at);
        value = std::atol(std::string(mask_ + start, at - start).c_str());
        ++at;
        return 0;
    }

    // A pre- or post-format copied as text.
    static void AppendLiteral(std::string& text, const std::string& format) {
        for (std::size_t i = 0; i < format.size(); ++i) {
            text += format[i];
            if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') ++i;
        }
    }

    template <typename T>
    T Read(long offset) const {
        T value;
        std::memcpy(&value, data_ + offset, sizeof value);
        return value;
    }

    APIRET Field(std::string& text, std::size_t& at) {
        const std::size_t start = at;
        std::size_t end = at;
        while (end < size_ && mask_[end] >= 'A' && mask_[end] <= 'Z') ++end;
        const std::string type(mask_ + start, end - start);
        static constexpr const char* kTypes[] = {"S", "US", "L", "UU", "F", "D", "X", "P", "Z", "B"};
        bool known = false;
        for (const char* name : kTypes) known = known || type == name;
        if (!known) {
            UTILITY_REPORT(65001, "bad <type_designator> at offset %d in decomposition mask", static_cast<int>(start));
            return 65001;
        }
        at = end;
        long offset = 0;
        long size = 0;
        if (type == "B" || type == "Z") {
            // Their size stands where the others' offset does: the field is
            // always at the start of the record.
            if (const APIRET rc = NumberToComma(at, size)) return rc;
        } else {
            if (const APIRET rc = Skip(at)) return rc;
            if (const APIRET rc = NumberToComma(at, offset)) return rc;
        }
        std::string pre, post;
        if (const APIRET rc = Quoted(at, pre, "pre-format")) return rc;
        if (const APIRET rc = Skip(at)) return rc;
        if (const APIRET rc = Quoted(at, post, "post-format")) return rc;
        if (at >= size_) return Incomplete();
        if (mask_[at] != ';') return Syntax(at);
        ++at;

        AppendLiteral(text, pre);
        char value[128];
        value[0] = '\0';
        if (type == "S") std::snprintf(value, sizeof value, "%d", Read<std::int16_t>(offset));
        if (type == "US") std::snprintf(value, sizeof value, "%u", Read<std::uint16_t>(offset));
        if (type == "L") std::snprintf(value, sizeof value, "%ld", static_cast<long>(Read<std::int32_t>(offset)));
        if (type == "UU") std::snprintf(value, sizeof value, "%lu", static_cast<unsigned long>(Read<std::uint32_t>(offset)));
        if (type == "F") std::snprintf(value, sizeof value, "%g", static_cast<double>(Read<float>(offset)));
        if (type == "D") std::snprintf(value, sizeof value, "%g", Read<double>(offset));
        if (type == "X") std::snprintf(value, sizeof value, "%Lg", static_cast<long double>(Read<double>(offset)));
        if (type == "P") {
            std::snprintf(value, sizeof value, "%p",
                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(Read<unsigned char>(offset))));
        }
        if (type == "Z") std::snprintf(value, sizeof value, "%p", static_cast<const void*>(data_ + offset));
        if (type == "B") {
            text.append(reinterpret_cast<const char*>(data_ + offset), static_cast<std::size_t>(size));
        } else {
            text += value;
        }
        AppendLiteral(text, post);
        return 0;
    }

    APIRET Group(std::string& text, std::size_t& at) {
        at += 1; // the "$"
        if (const APIRET rc = Skip(at)) return rc;
        std::string pre, post;
        if (const APIRET rc = Quoted(at, pre, "pre-format")) return rc;
        if (const APIRET rc = Skip(at)) return rc;
        AppendLiteral(text, pre);
        std::size_t closed = size_;
        if (const APIRET rc = Elements(text, at, &closed)) return rc;
        if (closed >= size_) return Incomplete();
        at = closed + 1;
        if (const APIRET rc = Skip(at)) return rc;
        if (const APIRET rc = Quoted(at, post, "post-format")) return rc;
        if (const APIRET rc = Skip(at)) return rc;
        AppendLiteral(text, post);
        return 0;
    }

    const char* mask_;
    std::size_t size_;
    const unsigned char* data_;
};

} // namespace

extern "C" APIRET decompose(char* text, const char* mask, const void* data, int* position) {
    std::memset(text, 0, 4);
    std::string out;
    std::size_t at = 0;
    std::size_t closed = std::strlen(mask);
    MaskParser parser(mask, static_cast<const unsigned char*>(data));
    const APIRET rc = parser.Elements(out, at, &closed);
    if (rc != 0) return rc;
    // A ")" that no group opened ends the mask for this call.
    if (closed < std::strlen(mask) && position != nullptr) *position += static_cast<int>(closed) + 1;
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = '\0';
    return 0;
}
