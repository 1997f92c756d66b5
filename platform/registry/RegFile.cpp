// RegFile.cpp - REGEDIT4 import and export.
#include "platform/registry/RegFile.h"

#include "platform/registry/RegistryValues.h"
#include "platform/vb/Windows1252.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

namespace vx::registry {

namespace {

// Turns REGEDIT4 text into registry changes, and a registry key with all below it back into such
// text. On import, Parse reads the whole text into a list of Ops and throws at the first bad line;
// Apply runs the list afterwards, so a syntax error changes nothing, while a failure in Apply does
// not undo the steps before it. Value lines belong to the latest key line, so the order of the Ops
// carries meaning. On export, StoredPath finds the stored spelling of the key and ExportKey writes
// it, choosing value forms that Parse reads back.
constexpr std::string_view kHeader = "REGEDIT4";

// One step of an import. Root and path are filled for the two key kinds; name, type and bytes for
// the value kinds, which act on the key of the latest CreateKey before them. An empty name is the
// key's default value. The line is kept so that a failure in Apply can still name its place in the
// text.
struct Op {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Op(Kind k, int l) : kind(k), line(l) {}
    Kind kind;
    int line;
    HKEY root = 0;
    std::string path;
    std::string name;
    DWORD type = REG_NONE;
    std::string bytes;
};

// Being marked noreturn lets functions such as ReadQuoted end in a call to this without returning
// a value.
[[noreturn]] void Fail(int line, const std::string& message) { throw RegFileError(line, message); }

// Blank lines are kept, so index + 1 is the line number used in messages. A line feed at the very
// end adds no extra line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The result points into the caller's text, which must stay alive and unchanged while the view is
// in use.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the quote.
std::string ReadQuoted(std::string_view s, std::size_t& pos, int line) {
    std::string out;
    ++pos;
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"') return out;
        if (c == '\\') {
            // A backslash may stand before a backslash or a quote and nothing else, the two
            // characters that Quoted escapes.
            if (pos >= s.size() || (s[pos] != '\\' && s[pos] != '"')) Fail(line, "bad escape in quoted text");
            out += s[pos++];
        } else {
            out += c;
        }
    }
    Fail(line, "quoted text not closed");
}

// Gives -1 for a character that is no hexadecimal digit; callers test for that before they use the
// value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ParseHexList(std::string_view list, int line) {
    std::string bytes;
    list = TrimBlanks(list);
    if (list.empty()) return bytes;
    std::size_t start = 0;
    // The bound is inclusive so that a comma at the end is an error: for "01," the start becomes
    // 3, equal to the size, and the empty item fails. For "01" it becomes 3, past the size of 2,
    // and the loop ends.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view item = TrimBlanks(list.substr(start, end - start));
        if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0) Fail(line, "bad hex byte");
        bytes += static_cast<char>(HexDigit(item[0]) * 16 + HexDigit(item[1]));
        start = end + 1;
    }
    return bytes;
}

// Parses the value after "=", filling op.
void ParseData(std::string_view data, Op& op, int line) {
    data = TrimBlanks(data);
    // A bare minus sign after the "=" deletes the value instead of setting it.
    if (data == "-") {
        op.kind = Op::DeleteValue;
        return;
    }
    op.kind = Op::SetValue;
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        // The ending zero is part of the stored bytes of a REG_SZ value but not of the text.
        // ValueLine takes it off again on export.
        op.bytes = ReadQuoted(data, pos, line) + '\0';
        if (!TrimBlanks(data.substr(pos)).empty()) Fail(line, "text after the quoted value");
        op.type = REG_SZ;
        return;
    }
    if (data.rfind("dword:", 0) == 0) {
        const std::string_view digits = data.substr(6);
        // Exactly eight digits also means that the number below cannot overflow 32 bits.
        if (digits.size() != 8) Fail(line, "dword needs eight hexadecimal digits");
        DWORD value = 0;
        for (char c : digits) {
            if (HexDigit(c) < 0) Fail(line, "bad dword digit");
            value = value * 16 + static_cast<DWORD>(HexDigit(c));
        }
        op.type = REG_DWORD;
        // The lowest byte is stored first: dword:0000012c is 300 and becomes the bytes 2c 01 00
        // 00.
        op.bytes = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                    static_cast<char>(value >> 24)};
        return;
    }
    if (data.rfind("hex:", 0) == 0) {
        op.type = REG_BINARY;
        op.bytes = ParseHexList(data.substr(4), line);
        return;
    }
    if (data.rfind("hex(", 0) == 0) {
        // For "hex(7):61,00" the bracket closes at 5, the type is the one digit at 4 and the list
        // starts at 7. A close at 4 means that no type was given.
        const std::size_t close = data.find("):");
        if (close == std::string_view::npos || close == 4) Fail(line, "bad hex(type) value");
        DWORD type = 0;
        for (char c : data.substr(4, close - 4)) {
            if (HexDigit(c) < 0) Fail(line, "bad hex(type) value");
            // The type is hexadecimal as well, so hex(10) means type 16; ValueLine writes it with
            // %x to match.
            type = type * 16 + static_cast<DWORD>(HexDigit(c));
        }
        op.type = type;
        op.bytes = ParseHexList(data.substr(close + 2), line);
        return;
    }
    Fail(line, "unknown value form");
}

std::vector<Op> Parse(std::string_view text) {
    std::vector<std::string> lines = SplitLines(text);
    std::size_t i = 0;
    while (i < lines.size() && TrimBlanks(lines[i]).empty()) ++i;
    std::string first = i < lines.size() ? lines[i] : std::string();
    // A UTF-8 byte order mark before the header is dropped; left in place, it would make the
    // comparison below fail.
    if (first.rfind("\xEF\xBB\xBF", 0) == 0) first.erase(0, 3);
    if (TrimBlanks(first) != kHeader) Fail(static_cast<int>(i + 1), "the text does not start with REGEDIT4");
    std::vector<Op> ops;
    bool inKey = false;
    for (++i; i < lines.size(); ++i) {
        // Taken before continuation lines are joined, so an error inside a long hex list names the
        // line where the value starts.
        const int line = static_cast<int>(i + 1);
        std::string current = lines[i];
        // A hex list goes on over lines that end with a backslash.
        while (!current.empty() && current.back() == '\\' && current.find("=hex") != std::string::npos &&
               i + 1 < lines.size()) {
            // The backslash goes and the next line follows without its indent: "hex:01,\" and "
            // 02" become "hex:01,02". The advance of i keeps the joined line from being read again
            // by itself.
            current.pop_back();
            current += TrimBlanks(lines[++i]);
        }
        const std::string_view s = TrimBlanks(current);
        if (s.empty() || s.front() == ';') continue;
        if (s.front() == '[') {
            // The last bracket is searched for, so a key name may itself contain "]".
            const std::size_t close = s.rfind(']');
            if (close == std::string_view::npos) Fail(line, "key line without ]");
            std::string_view path = s.substr(1, close - 1);
            Op op(Op::CreateKey, line);
            if (!path.empty() && path.front() == '-') {
                op.kind = Op::DeleteKey;
                path.remove_prefix(1);
            }
            auto [root, sub] = SplitKeyPath(path);
            if (!root) Fail(line, "unknown root in [" + std::string(path) + "]");
            op.root = root;
            op.path = sub;
            // After a deleted key there is no key to put values in. Refusing value lines until the
            // next created one is what guarantees Apply an open key for every value step.
            inKey = op.kind == Op::CreateKey;
            ops.push_back(std::move(op));
            continue;
        }
        if (!inKey) Fail(line, "value line outside a key");
        Op op(Op::SetValue, line);
        std::size_t pos = 0;
        // The default value has no name, so op.name stays empty.
        if (s.front() == '@') {
            pos = 1;
        } else if (s.front() == '"') {
            op.name = ReadQuoted(s, pos, line);
        } else {
            Fail(line, "value line must start with a quoted name or @");
        }
        const std::string_view rest = TrimBlanks(s.substr(pos));
        if (rest.empty() || rest.front() != '=') Fail(line, "= missing after the value name");
        ParseData(rest.substr(1), op, line);
        ops.push_back(std::move(op));
    }
    return ops;
}

std::string StatusText(LSTATUS status) { return "registry status " + std::to_string(status); }

// Runs the steps in order with one key open at a time: a CreateKey opens it, the value steps after
// it use it, and the next key step closes it.
void Apply(const std::vector<Op>& ops) {
    HKEY key = 0;
    // Setting the handle to 0 makes a second call harmless, which the catch block relies on when
    // the key was closed before the failure.
    auto closeKey = [&] {
        if (key) RegCloseKey(key);
        key = 0;
    };
    try {
        for (const auto& op : ops) {
            switch (op.kind) {
            case Op::CreateKey: {
                closeKey();
                // A key that exists is opened with its values left as they are, so an import
                // merges into it. The access asked for covers both setting and deleting values.
                if (LSTATUS status = RegCreateKeyEx(op.root, op.path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                                    &key, nullptr)) {
                    // Cleared before Fail throws, so that the catch block does not close a handle
                    // that was never opened.
                    key = 0;
                    Fail(op.line, "cannot create the key: " + StatusText(status));
                }
                break;
            }
            case Op::DeleteKey: {
                closeKey();
                // An empty path stands for the root key itself. Its deletion is refused here
                // without a call to the registry.
                const LSTATUS status = op.path.empty() ? ERROR_ACCESS_DENIED : RegDeleteTree(op.root, op.path.c_str());
                // A key that is not there already is as the text wants it, so importing the same
                // deletion twice succeeds. DeleteValue treats a missing value alike.
                if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
                    Fail(op.line, "cannot delete the key: " + StatusText(status));
                }
                break;
            }
            case Op::SetValue: {
                if (LSTATUS status = RegSetValueEx(key, op.name.c_str(), 0, op.type,
                                                   reinterpret_cast<const BYTE*>(op.bytes.data()),
                                                   static_cast<DWORD>(op.bytes.size()))) {
                    Fail(op.line, "cannot write the value: " + StatusText(status));
                }
                break;
            }
            case Op::DeleteValue: {
                const LSTATUS status = RegDeleteValue(key, op.name.c_str());
                if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
                    Fail(op.line, "cannot delete the value: " + StatusText(status));
                }
                break;
            }
            }
        }
    } catch (...) {
        closeKey();
        throw;
    }
    closeKey();
}

// The counterpart of ReadQuoted: a\b becomes "a\\b" in the text and reads back as a\b.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string HexList(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps a byte such as 0xff from being passed as a negative int, which would
        // print as eight digits instead of two.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i) out += ',';
        out += buf;
    }
    return out;
}

// A text value that the quoted form gives back byte for byte.
bool IsPlainText(const StoredValue& value) {
    // A REG_SZ value without an ending zero, or with no bytes at all, goes out in the hex(1) form,
    // because the import of quoted text would add a zero that was not stored.
    if (value.type != REG_SZ || value.bytes.empty() || value.bytes.back() != '\0') return false;
    for (std::size_t i = 0; i + 1 < value.bytes.size(); ++i) {
        const char c = value.bytes[i];
        // A line break would split the value's line, and a zero inside the text marks data that is
        // better kept as bytes.
        if (c == '\0' || c == '\r' || c == '\n') return false;
    }
    return true;
}

std::string ValueLine(const StoredValue& value) {
    std::string line = value.name.empty() ? std::string("@") : Quoted(value.name);
    line += '=';
    if (IsPlainText(value)) {
        line += Quoted(std::string_view(value.bytes).substr(0, value.bytes.size() - 1));
    } else if (value.type == REG_DWORD && value.bytes.size() == 4) {
        // The bytes are printed from the highest down, so 2c 01 00 00 gives dword:0000012c. A
        // REG_DWORD of another size falls through to the hex(4) form, which keeps its length.
        const auto* b = reinterpret_cast<const unsigned char*>(value.bytes.data());
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%02x%02x%02x%02x", b[3], b[2], b[1], b[0]);
        line += buf;
    } else if (value.type == REG_BINARY) {
        line += "hex:" + HexList(value.bytes);
    } else {
        // The longest prefix is "hex(", eight digits and "):", 14 characters and the ending zero,
        // which fits.
        char buf[16];
        std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(value.type));
        line += buf + HexList(value.bytes);
    }
    return line;
}

// A name the text cannot carry: a line break would split its line, and the
// import would read another key or value, or none.
void CheckName(std::string_view name, const std::string& what) {
    // A carriage return alone is let through: SplitLines breaks at line feeds and drops a carriage
    // return just before one, and in the output a bracket or quote always follows the name.
    if (name.find('\n') == std::string_view::npos) return;
    std::string shown;
    for (char c : name) shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    throw RegFileError(0, "cannot export " + what + " \"" + shown +
                              "\": its name holds a line break, which REGEDIT4 text cannot carry");
}

// Writes the key line, then the key's values, then each subkey in the same way. The values have to
// come before the subkeys, since on import they would otherwise land in the last subkey written.
void ExportKey(HKEY root, const std::string& path, std::string& out) {
    const std::string key = RootName(root) + (path.empty() ? "" : "\\" + path);
    CheckName(path, "the key");
    out += '[' + key + "]\r\n";
    for (const auto& value : KeyValues(root, path)) {
        CheckName(value.name, "the value of [" + key + "] named");
        out += ValueLine(value) + "\r\n";
    }
    out += "\r\n";
    // Under the root itself the child's name stands alone; a backslash in front would make an
    // empty first name in the path.
    for (const auto& child : SubkeyNames(root, path)) ExportKey(root, path.empty() ? child : path + "\\" + child, out);
}

// The path with every name spelled as stored; nullopt when a key is missing.
std::optional<std::string> StoredPath(HKEY root, std::string_view path) {
    std::string stored;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        // Names are compared in upper case, so a path typed as "software" finds "Software", and
        // the export carries the stored spelling.
        const std::string wanted = vb::UpperWindows1252(path.substr(start, end - start));
        bool found = false;
        // Each round lists the subkeys of the part found so far, so the path is followed one level
        // at a time. An empty path skips the loop and stands for the root.
        for (const auto& child : SubkeyNames(root, stored)) {
            if (vb::UpperWindows1252(child) == wanted) {
                stored += (stored.empty() ? "" : "\\") + child;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
        start = end + 1;
    }
    return stored;
}

} // namespace

RegFileError::RegFileError(int line, const std::string& message)
    : std::runtime_error(line ? "line " + std::to_string(line) + ": " + message : message), line_(line) {}

void ImportRegText(std::string_view text) { Apply(Parse(text)); }

void ImportRegFile(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are in the file; SplitLines deals with the carriage
    // returns.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw RegFileError(0, "cannot read " + file.string());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImportRegText(text);
}

std::string ExportRegText(HKEY root, std::string_view path) {
    if (RootName(root).empty()) throw RegFileError(0, "not a root key");
    auto stored = StoredPath(root, path);
    if (!stored) throw RegFileError(0, "key not found: " + RootName(root) + "\\" + std::string(path));
    std::string out = std::string(kHeader) + "\r\n\r\n";
    // The text is built in memory and returned whole, so a name that cannot be exported throws
    // before the caller has received a part of it.
    ExportKey(root, *stored, out);
    return out;
}

} // namespace vx::registry
