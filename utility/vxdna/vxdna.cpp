// vxdna.cpp - the compiler of the configuration file "system.dna".
//
//   vxdna [--id ID] [--date DATE] LISTING OUTPUT
//
// Reads a plain-text listing (LISTING, or "-" for standard input) and writes
// the compiled file to OUTPUT, a host path, with mode 0600: the file holds
// settings such as the log scramble key in the clear, so only its owner may
// read it. The layout is the one of utility/DnaLayout.h. The DNA ID (at most
// 8 characters) defaults to "VXDNA", the compiled date (at most 19) to the
// host's current time "YYYY-MM-DD HH:MM:SS".
//
// The listing, one line per entry; blank lines and lines starting with "#"
// are skipped, a trailing CR is dropped, bytes are kept as they are:
//
//   KEY TYPE [length N] [hits N] = VALUE     a record
//   KEY permanent = VALUE                    a different permanent value
//                                            for the KEY listed before
//
// KEY has 1 to 79 characters and no blank. TYPE is string, lstring, signed,
// unsigned, byte, clock or link, or a type number 0 to 255 (its value is
// stored as a string's is). VALUE is everything after "= " to the end of the
// line. A string or link is stored as its text and a NUL, an lstring as a
// count byte and its text, signed as a 32-bit two's-complement number,
// unsigned and clock as 32-bit unsigned numbers (decimal, or hexadecimal
// after "0x"), a byte as one byte. `length N` gives the field length: a
// longer field is padded with NUL bytes, a shorter one cuts the value (only
// NUL bytes or number bytes may be cut, so that a listing can break a length
// rule on purpose: "byte length 2", "unsigned length 2"). `hits N` is the
// record's starting hit count. A failure names the listing line and ends
// with status 1, writing nothing.
#include "platform/args/ArgumentReader.h"
#include "utility/DnaLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dna = vx::utility::dna;

namespace {

struct Entry {
    std::string key;
    unsigned type = 0;
    std::string volatileValue;
    std::string permanentValue;
    std::uint32_t hits = 0;
    int line = 0;
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const std::map<std::string, unsigned> kTypeNames = {
    {"string", dna::kString}, {"lstring", dna::kLString}, {"signed", dna::kSigned}, {"unsigned", dna::kUnsigned},
    {"byte", dna::kByte},     {"clock", dna::kClock},     {"link", dna::kLink},
};

unsigned long long Number(const std::string& text, unsigned long long max, const char* what) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        throw Failure(std::string("bad ") + what + " \"" + text + "\"");
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || value > max) throw Failure(std::string(what) + " \"" + text + "\" is out of range");
    return value;
}

std::string LittleEndian(std::uint32_t value, std::size_t width) {
    std::string bytes;
    for (std::size_t i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// The value's bytes at their natural length.
std::string Encode(unsigned type, const std::string& text) {
    switch (type) {
    case dna::kLString:
        if (text.size() > 255) throw Failure("an lstring holds at most 255 characters");
        return static_cast<char>(text.size()) + text;
    case dna::kSigned: {
        const bool negative = !text.empty() && text[0] == '-';
        const auto magnitude = Number(negative ? text.substr(1) : text, negative ? 2147483648ULL : 2147483647ULL,
                                      "signed number");
        const auto value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        return LittleEndian(static_cast<std::uint32_t>(value), 4);
    }
    case dna::kUnsigned:
    case dna::kClock:
        return LittleEndian(static_cast<std::uint32_t>(Number(text, 0xFFFFFFFFULL, "number")), 4);
    case dna::kByte:
        return LittleEndian(static_cast<std::uint32_t>(Number(text, 255, "byte")), 1);
    default:
        return text + '\0';
    }
}

bool IsNumberType(unsigned type) {
    return type == dna::kSigned || type == dna::kUnsigned || type == dna::kByte || type == dna::kClock;
}

std::string Fit(unsigned type, std::string bytes, long length) {
    if (length < 0) return bytes;
    const auto size = static_cast<std::size_t>(length);
    if (size < bytes.size()) {
        const bool onlyNuls = bytes.find_first_not_of('\0', size) == std::string::npos;
        if (!onlyNuls && !IsNumberType(type)) throw Failure("the value does not fit in length " + std::to_string(size));
        bytes.resize(size);
    }
    bytes.resize(size, '\0');
    return bytes;
}

std::vector<Entry> ReadListing(std::istream& in) {
    std::vector<Entry> entries;
    std::map<std::string, std::size_t> byKey;
    std::string text;
    int lineNo = 0;
    while (std::getline(in, text)) {
        ++lineNo;
        try {
            if (!text.empty() && text.back() == '\r') text.pop_back();
            const auto first = text.find_first_not_of(" \t");
            if (first == std::string::npos || text[first] == '#') continue;
            // The words before "=", then the value after "= ".
            std::vector<std::string> words;
            std::size_t at = first;
            std::string value;
            bool hasValue = false;
            while (at < text.size()) {
                const auto end = std::min(text.find_first_of(" \t", at), text.size());
                const std::string word = text.substr(at, end - at);
                if (word == "=") {
                    value = end < text.size() ? text.substr(end + 1) : "";
                    hasValue = true;
                    break;
                }
                words.push_back(word);
                at = text.find_first_not_of(" \t", end);
                if (at == std::string::npos) break;
            }
            if (!hasValue) throw Failure("expected \"KEY TYPE ... = VALUE\"");
            if (words.size() < 2) throw Failure("expected a key and a type before \"=\"");
            const std::string& key = words[0];
            if (key.size() >= dna::kNameWidth) throw Failure("key \"" + key + "\" is longer than 79 characters");

            if (words[1] == "permanent") {
                const auto found = byKey.find(key);
                if (found == byKey.end()) throw Failure("permanent value of \"" + key + "\", which is not listed before");
                if (words.size() != 2) throw Failure("a permanent value takes no options");
                Entry& entry = entries[found->second];
                entry.permanentValue =
                    Fit(entry.type, Encode(entry.type, value), static_cast<long>(entry.volatileValue.size()));
                continue;
            }
            if (byKey.count(key)) throw Failure("key \"" + key + "\" is listed twice");
            Entry entry;
            entry.key = key;
            entry.line = lineNo;
            if (const auto named = kTypeNames.find(words[1]); named != kTypeNames.end()) {
                entry.type = named->second;
            } else {
                entry.type = static_cast<unsigned>(Number(words[1], 255, "type"));
            }
            long length = -1;
            for (std::size_t i = 2; i < words.size(); i += 2) {
                if (i + 1 >= words.size()) throw Failure("option \"" + words[i] + "\" has no value");
                if (words[i] == "length") {
                    length = static_cast<long>(Number(words[i + 1], 65535, "length"));
                } else if (words[i] == "hits") {
                    entry.hits = static_cast<std::uint32_t>(Number(words[i + 1], 0xFFFFFFFFULL, "hit count"));
                } else {
                    throw Failure("unknown option \"" + words[i] + "\"");
                }
            }
            entry.volatileValue = Fit(entry.type, Encode(entry.type, value), length);
            if (entry.volatileValue.size() > 65535) throw Failure("the value is longer than 65535 bytes");
            entry.permanentValue = entry.volatileValue;
            byKey[key] = entries.size();
            entries.push_back(std::move(entry));
        } catch (const Failure& failure) {
            throw Failure("line " + std::to_string(lineNo) + ": " + failure.what());
        }
    }
    return entries;
}

std::string Compile(std::vector<Entry> entries, const std::string& id, const std::string& date) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    const std::size_t count = entries.size();
    const std::size_t indexSize = count * dna::kRecordSize;
    std::size_t half = 0;
    for (const auto& entry : entries) half += entry.volatileValue.size();
    const std::size_t valueStart = dna::kHeaderSize + indexSize;
    if (valueStart + 2 * half > 0xFFFFFFFFULL) throw Failure("the compiled file would pass 4 GB");

    std::string file(valueStart + 2 * half, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(file.data());
    id.copy(file.data() + dna::kIdOffset, dna::kIdWidth - 1);
    date.copy(file.data() + dna::kDateOffset, dna::kDateWidth - 1);
    dna::Put32(bytes + dna::kValueAreaOffset, static_cast<std::uint32_t>(valueStart));
    dna::Put32(bytes + dna::kValueAreaSize, static_cast<std::uint32_t>(2 * half));
    dna::Put32(bytes + dna::kIndexOffset, static_cast<std::uint32_t>(dna::kHeaderSize));
    dna::Put32(bytes + dna::kIndexSize, static_cast<std::uint32_t>(indexSize));

    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        unsigned char* record = bytes + dna::kHeaderSize + i * dna::kRecordSize;
        entry.key.copy(reinterpret_cast<char*>(record), dna::kNameWidth - 1);
        record[dna::kTypeOffset] = static_cast<unsigned char>(entry.type);
        dna::Put16(record + dna::kLengthOffset, static_cast<std::uint16_t>(entry.volatileValue.size()));
        dna::Put32(record + dna::kValueOffset, static_cast<std::uint32_t>(offset));
        dna::Put32(record + dna::kHitsOffset, entry.hits);
        entry.volatileValue.copy(file.data() + valueStart + offset, entry.volatileValue.size());
        entry.permanentValue.copy(file.data() + valueStart + half + offset, entry.permanentValue.size());
        offset += entry.volatileValue.size();
    }
    return file;
}

void WriteOwnerOnly(const std::string& path, const std::string& contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Failure("cannot write " + path + ": " + std::strerror(errno));
    // An existing file keeps its mode through O_CREAT: make it the owner's alone.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    while (ok && done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    const int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) throw Failure("cannot write " + path + ": " + std::strerror(saved ? saved : errno));
}

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[dna::kDateWidth] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

constexpr const char* kUsage = "usage: vxdna [--id ID] [--date DATE] LISTING OUTPUT\n"
                               "       vxdna --help\n";

} // namespace

int main(int argc, char** argv) {
    std::string id = "VXDNA";
    std::string date = Now();
    std::vector<std::string> files;
    vx::args::ArgumentReader reader("vxdna", kUsage);
    reader.Text("--id", &id).Text("--date", &date).Words(&files);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (files.size() != 2) return reader.Refuse("vxdna takes a listing and an output file");
    if (id.size() >= dna::kIdWidth) {
        std::fprintf(stderr, "vxdna: the DNA ID \"%s\" is longer than 8 characters\n", id.c_str());
        return 1;
    }
    if (date.size() >= dna::kDateWidth) {
        std::fprintf(stderr, "vxdna: the compiled date \"%s\" is longer than 19 characters\n", date.c_str());
        return 1;
    }
    const std::string& listing = files[0];
    try {
        std::vector<Entry> entries;
        if (listing == "-") {
            entries = ReadListing(std::cin);
        } else {
            std::ifstream in(listing, std::ios::binary);
            if (!in) throw Failure("cannot read " + listing);
            entries = ReadListing(in);
        }
        WriteOwnerOnly(files[1], Compile(std::move(entries), id, date));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "vxdna: %s: %s\n", listing.c_str(), failure.what());
        return 1;
    }
    return 0;
}
