// ConnectionString.cpp - parsing and writing connection strings (see
// ConnectionString.h).
#include "platform/ado/ConnectionString.h"

#include "platform/vb/Windows1252.h"

#include <cctype>

namespace vx::ado {

namespace {

// Splits a connection string into an ordered list of names and values, looks values up by name
// without regard to case, and writes the list back as text. Parse keeps duplicates and their
// order; Get and Text settle what they mean when read or written.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

} // namespace

ConnectionString ConnectionString::Parse(std::string_view text) {
    ConnectionString cs;
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        // In "DSN=a;junk;UID=b" the next "=" after "junk" lies beyond its semicolon, so scanning
        // resumes at "UID". Without this test the name would be read as "junk;UID".
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // A piece without "=" carries no value; skip it.
            if (semi == std::string_view::npos) break;
            i = semi + 1;
            continue;
        }
        std::string name = Trim(text.substr(i, eq - i));
        size_t v = eq + 1;
        while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) ++v;
        std::string value;
        if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
            char q = text[v++];
            while (v < text.size()) {
                if (text[v] == q) {
                    // A doubled quote stands for one quote character, so "a""b" gives a"b. A quote
                    // that is never closed takes the rest of the text, semicolons included.
                    if (v + 1 < text.size() && text[v + 1] == q) {
                        value += q;
                        v += 2;
                        continue;
                    }
                    ++v;
                    break;
                }
                value += text[v++];
            }
            // Whatever stands between the closing quote and the next semicolon is dropped.
            size_t end = text.find(';', v);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            size_t end = text.find(';', v);
            value = Trim(text.substr(v, (end == std::string_view::npos ? text.size() : end) - v));
            i = end == std::string_view::npos ? text.size() : end + 1;
        }
        if (!name.empty()) cs.items_.emplace_back(std::move(name), std::move(value));
    }
    return cs;
}

std::optional<std::string> ConnectionString::Get(std::string_view name) const {
    std::optional<std::string> found;
    // The search runs to the end, so the last duplicate wins: "UID=a;UID=b" gives "b".
    for (const auto& [n, v] : items_)
        if (vb::EqualNoCase1252(n, name)) found = v;
    return found;
}

std::string ConnectionString::Text(const std::vector<std::string>& omit) const {
    std::string out;
    for (const auto& [n, v] : items_) {
        bool skip = false;
        for (const auto& o : omit)
            if (vb::EqualNoCase1252(n, o)) skip = true;
        if (skip) continue;
        out += n + "=";
        // These characters would end the value early or be taken as quoting by Parse. The value
        // a;b"c is written as "a;b""c".
        if (v.find_first_of(";\"'") != std::string::npos) {
            out += '"';
            for (char c : v) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += v;
        }
        out += ';';
    }
    return out;
}

} // namespace vx::ado
