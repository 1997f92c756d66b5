// Spool.cpp - writing and reading spool records, and the paper they show
// (PaperText, PaperListing).
#include "platform/opos/Spool.h"

#include "platform/files/JsonText.h"
#include "platform/files/SystemRoot.h"
#include "platform/opos/PaperListing.h"
#include "platform/opos/PrintersLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <span>
#include <sstream>
#include <unordered_map>

namespace vx::opos {

namespace fs = std::filesystem;

namespace {

// The "seq" of the last record of a file of `size` bytes, read from its tail.
std::int64_t LastSeq(int fd, off_t size) {
    if (size <= 0) return 0;
    std::string tail;
    off_t end = size;
    // Records can be long; read backwards until the start of the last line.
    while (end > 0) {
        const off_t start = end > 4096 ? end - 4096 : 0;
        std::string chunk(static_cast<std::size_t>(end - start), '\0');
        if (::pread(fd, chunk.data(), chunk.size(), start) != static_cast<ssize_t>(chunk.size())) return 0;
        tail.insert(0, chunk);
        end = start;
        const auto lastBreak = tail.find_last_of('\n', tail.size() >= 2 ? tail.size() - 2 : 0);
        if (lastBreak != std::string::npos && lastBreak + 1 < tail.size()) {
            tail.erase(0, lastBreak + 1);
            break;
        }
    }
    const auto key = tail.find("\"seq\":");
    return key == std::string::npos ? 0 : std::strtoll(tail.c_str() + key + 6, nullptr, 10);
}

// A spool file this process keeps open between records: a receipt is a dozen
// records, and opening the file and reading its tail for each one cost more
// than the sale's own database work. Every record is still written under the
// mutex of the root's printers block, and the file's tail is read again
// whenever it is not as this process left it (another process wrote, or it
// was cut short). It is kept by the printer's name for the root open when it
// was opened, so a record of the same root makes no path.
struct OpenSpool {
    int fd = -1;
    std::uint64_t generation = 0; // the root's, when the file was opened
    bool rootKnown = false;       // false: made with no root open, looked up again
    off_t end = -1;               // the file's size after this process's last record
    std::int64_t seq = 0;         // that record's "seq"
};

// The most spool files kept open; a process that prints to more closes them all.
constexpr std::size_t kOpenSpoolLimit = 16;

// What this process keeps, used only inside a PrintersLock::Hold, which also
// keeps a fork from copying it half changed. A forked child starts with none
// of it and writes under its own id.
struct Spools {
    pid_t pid = 0;
    std::string pidField; // ",\"pid\":<pid>,\"kind\":"
    std::map<std::string, OpenSpool, std::less<>> open;
    // The text of the records being written and where each ends, kept for
    // the next ones.
    std::string bodies;
    std::vector<std::size_t> ends;
    std::string lines;

    void SetPid() {
        pid = ::getpid();
        pidField = ",\"pid\":" + std::to_string(pid) + ",\"kind\":";
    }
    void Forget() {
        for (auto& [name, spool] : open) ::close(spool.fd); // the child's copies only
        open.clear();
        SetPid();
    }
};

Spools& TheSpools() {
    static auto* spools = [] {
        auto* s = new Spools; // outlives every static that prints
        s->SetPid();
        ::pthread_atfork(nullptr, nullptr, [] { TheSpools().Forget(); });
        return s;
    }();
    return *spools;
}

// The kept file of `printer` in the root open now, opened when none is kept
// (`*opened` then set); nullptr when the file cannot be opened.
OpenSpool* KeptSpool(Spools& spools, const std::string& printer, bool* opened) {
    const bool rootOpen = files::SystemRoot::IsOpen();
    const std::uint64_t generation = files::SystemRoot::Generation();
    auto it = spools.open.find(printer);
    if (it != spools.open.end()) {
        if (rootOpen && it->second.rootKnown && it->second.generation == generation) return &it->second;
        ::close(it->second.fd); // a file of another root
        spools.open.erase(it);
    }
    *opened = true;
    const fs::path path = SpoolPath(printer);
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600); // read: the last seq
    // The printers folder is made when it is missing, not looked for at
    // every file opened.
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0) return nullptr;
    if (spools.open.size() >= kOpenSpoolLimit) {
        for (auto& [name, spool] : spools.open) ::close(spool.fd);
        spools.open.clear();
    }
    OpenSpool& spool = spools.open[printer];
    spool.fd = fd;
    // Kept for this root only when the root did not change while the path was made.
    spool.rootKnown = rootOpen && files::SystemRoot::Generation() == generation;
    spool.generation = generation;
    return &spool;
}

void DropSpool(Spools& spools, const std::string& printer) {
    auto it = spools.open.find(printer);
    if (it == spools.open.end()) return;
    ::close(it->second.fd);
    spools.open.erase(it);
}

// A small reader for the flat objects this file writes.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    bool Record(SpoolRecord* record) {
        Skip();
        if (!Eat('{')) return false;
        for (;;) {
            Skip();
            if (Eat('}')) return true;
            std::string key;
            if (!String(&key)) return false;
            Skip();
            if (!Eat(':')) return false;
            Skip();
            SpoolField value;
            if (Peek() == '"') {
                std::string text;
                if (!String(&text)) return false;
                value = text;
            } else {
                std::int64_t number = 0;
                if (!Number(&number)) return false;
                value = number;
            }
            if (key == "seq") {
                record->seq = std::get_if<std::int64_t>(&value) ? std::get<std::int64_t>(value) : 0;
            } else if (key == "pid") {
                record->pid = std::get_if<std::int64_t>(&value) ? std::get<std::int64_t>(value) : 0;
            } else if (key == "kind") {
                record->kind = std::get_if<std::string>(&value) ? std::get<std::string>(value) : "";
            } else if (key == "op") {
                record->op = std::get_if<std::string>(&value) ? std::get<std::string>(value) : "";
            } else {
                record->args.emplace_back(key, value);
            }
            Skip();
            Eat(',');
        }
    }

private:
    char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++i_;
        return true;
    }
    void Skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    bool String(std::string* out) { return files::ReadJsonText(s_, i_, *out); }
    bool Number(std::int64_t* out) {
        const std::size_t start = i_;
        if (Peek() == '-') ++i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        if (i_ == start) return false;
        *out = std::strtoll(s_.substr(start, i_ - start).c_str(), nullptr, 10);
        return true;
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

// OPOS text with its escape sequences (ESC "|" ... up to an upper-case
// letter) removed; a cut escape ("fP") becomes a cut line.
void RenderOposText(const std::string& data, std::string* paper) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\x1b' && i + 1 < data.size() && data[i + 1] == '|') {
            std::size_t j = i + 2;
            while (j < data.size() && !(data[j] >= 'A' && data[j] <= 'Z')) ++j;
            const std::string code = data.substr(i + 2, j < data.size() ? j - i - 1 : j - i - 2);
            if (code.size() >= 2 && code.compare(code.size() - 2, 2, "fP") == 0) {
                if (!paper->empty() && paper->back() != '\n') *paper += '\n';
                *paper += kCutLine;
                *paper += '\n';
            }
            i = j;
            continue;
        }
        if (c == '\r') continue;
        *paper += c;
    }
}

} // namespace

std::string SpoolRecord::Text(const std::string& name) const {
    for (const auto& [key, value] : args) {
        if (key == name && std::holds_alternative<std::string>(value)) return std::get<std::string>(value);
    }
    return {};
}

std::int64_t SpoolRecord::Number(const std::string& name) const {
    for (const auto& [key, value] : args) {
        if (key == name && std::holds_alternative<std::int64_t>(value)) return std::get<std::int64_t>(value);
    }
    return 0;
}

bool SpoolRecord::Has(const std::string& name) const {
    for (const auto& arg : args) {
        if (arg.first == name) return true;
    }
    return false;
}

fs::path PrintersPath(const std::string& name, const std::string& extension) {
    // Every record and claim of a device asks for its file: the paths of the
    // open root are kept, and made again once another root is opened.
    struct Known {
        std::mutex mutex;
        std::uint64_t generation = 0;
        std::unordered_map<std::string, fs::path> paths;
    };
    static Known known;
    std::string key = name;
    key += '\0';
    key += extension;
    const std::uint64_t generation = files::SystemRoot::Generation();
    if (files::SystemRoot::IsOpen()) {
        std::lock_guard lock(known.mutex);
        if (known.generation == generation) {
            if (auto it = known.paths.find(key); it != known.paths.end()) return it->second;
        }
    }
    // A device's name becomes a file name: nothing in it may lead out of
    // printers/ (a network printer's "\\server\name" keeps its parts).
    std::string file;
    for (const char c : name) file += (c == '/' || c == '\\' || c == ':' || c == '\0') ? '_' : c;
    if (file.empty() || file == "." || file == "..") file = "_" + file;
    fs::path path = files::SystemRoot::Path() / "printers" / (file + extension);
    // Kept only when the root did not change while the path was made.
    if (files::SystemRoot::IsOpen() && files::SystemRoot::Generation() == generation) {
        std::lock_guard lock(known.mutex);
        if (known.generation != generation) {
            known.paths.clear();
            known.generation = generation;
        }
        // Names are few (a store's devices); a caller making up names
        // without end does not grow the table without end.
        if (known.paths.size() >= 256) known.paths.clear();
        known.paths.emplace(std::move(key), path);
    }
    return path;
}

fs::path SpoolPath(const std::string& printer) { return PrintersPath(printer, ".spool"); }

namespace {

// A record after its "seq": ",\"pid\":...,\"kind\":...}\n".
void AppendBody(std::string* out, const Spools& spools, const std::string& kind, const std::string& op,
                const std::vector<std::pair<std::string, SpoolField>>& args) {
    *out += spools.pidField;
    files::AppendJsonText(*out, kind);
    *out += ",\"op\":";
    files::AppendJsonText(*out, op);
    for (const auto& [name, value] : args) {
        *out += ',';
        files::AppendJsonText(*out, name);
        *out += ':';
        if (const auto* text = std::get_if<std::string>(&value)) {
            files::AppendJsonText(*out, *text);
        } else {
            char number[24];
            const auto end = std::to_chars(number, number + sizeof number, std::get<std::int64_t>(value)).ptr;
            out->append(number, end);
        }
    }
    *out += "}\n";
}

// Writes the records whose bodies `bodies` holds, ending at `ends`, numbered
// after the file's last; the caller holds `hold`.
bool WriteRecords(PrintersLock::Hold& hold, Spools& spools, const std::string& printer, const std::string& bodies,
                  std::span<const std::size_t> ends) {
    std::string& lines = spools.lines;
    // Under the lock the file must still be the one at its path: one
    // removed, or replaced by another put in its place, has no link left,
    // and the file at the path is opened anew. A file opened anew may stand
    // in a printers folder made anew, whose block's file is new as well.
    bool checkLock = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        OpenSpool* spool = KeptSpool(spools, printer, &checkLock);
        if (!spool) return false;
        // Without the root's block (its file cannot be made) the file's own
        // flock keeps the records of processes in order.
        const bool shared = hold.Take(checkLock);
        if (!shared) ::flock(spool->fd, LOCK_EX);
        const auto unlock = [&] {
            if (shared) {
                hold.Give();
            } else {
                ::flock(spool->fd, LOCK_UN);
            }
        };
        struct stat st {};
        if (::fstat(spool->fd, &st) != 0 || st.st_nlink == 0) {
            unlock();
            DropSpool(spools, printer);
            checkLock = true;
            continue;
        }
        std::int64_t seq = st.st_size == spool->end ? spool->seq : LastSeq(spool->fd, st.st_size);
        lines.clear();
        lines.reserve(bodies.size() + 24 * ends.size());
        std::size_t from = 0;
        for (const std::size_t end : ends) {
            char head[32] = "{\"seq\":";
            const char* headEnd = std::to_chars(head + 7, head + sizeof head, ++seq).ptr;
            lines.append(head, static_cast<std::size_t>(headEnd - head));
            lines.append(bodies, from, end - from);
            from = end;
        }
        const bool ok = ::write(spool->fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
        spool->end = ok ? st.st_size + static_cast<off_t>(lines.size()) : -1;
        spool->seq = seq;
        unlock();
        return ok;
    }
    return false;
}

// The records a thread holds back while a SpoolBatch of it lives, by printer
// in the order each printer was first written to.
struct HeldBack {
    std::string printer;
    std::string bodies;
    std::vector<std::size_t> ends;
};
struct Batch {
    int depth = 0;
    std::vector<HeldBack> printers;

    HeldBack& Of(const std::string& printer) {
        for (auto& held : printers) {
            if (held.printer == printer) return held;
        }
        return printers.emplace_back(HeldBack{printer, {}, {}});
    }
};
thread_local Batch tlsBatch;

// Where the records of one call go: the thread's held-back records of
// `printer` while a batch lives, else the spools' buffers, emptied.
struct Target {
    std::string& bodies;
    std::vector<std::size_t>& ends;
    bool heldBack;
};
Target TargetOf(Spools& spools, const std::string& printer) {
    if (tlsBatch.depth > 0) {
        HeldBack& held = tlsBatch.Of(printer);
        return {held.bodies, held.ends, true};
    }
    spools.bodies.clear();
    spools.ends.clear();
    return {spools.bodies, spools.ends, false};
}

} // namespace

bool AppendSpool(const std::string& printer, const std::string& kind, const std::string& op,
                 const std::vector<std::pair<std::string, SpoolField>>& args) {
    PrintersLock::Hold hold;
    Spools& spools = TheSpools();
    const Target to = TargetOf(spools, printer);
    AppendBody(&to.bodies, spools, kind, op, args);
    to.ends.push_back(to.bodies.size());
    return to.heldBack || WriteRecords(hold, spools, printer, to.bodies, to.ends);
}

bool AppendSpool(const std::string& printer, const std::vector<SpoolEntry>& records) {
    if (records.empty()) return true;
    PrintersLock::Hold hold;
    Spools& spools = TheSpools();
    const Target to = TargetOf(spools, printer);
    for (const auto& record : records) {
        AppendBody(&to.bodies, spools, record.kind, record.op, record.args);
        to.ends.push_back(to.bodies.size());
    }
    return to.heldBack || WriteRecords(hold, spools, printer, to.bodies, to.ends);
}

SpoolBatch::SpoolBatch() { ++tlsBatch.depth; }

SpoolBatch::~SpoolBatch() {
    if (--tlsBatch.depth > 0) return;
    std::vector<HeldBack> printers = std::move(tlsBatch.printers);
    tlsBatch.printers.clear();
    if (printers.empty()) return;
    PrintersLock::Hold hold;
    Spools& spools = TheSpools();
    for (const HeldBack& held : printers) WriteRecords(hold, spools, held.printer, held.bodies, held.ends);
}

std::vector<SpoolRecord> ReadSpool(const std::string& printer) {
    std::vector<SpoolRecord> records;
    std::ifstream in(SpoolPath(printer), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        SpoolRecord record;
        Parser parser(line);
        if (parser.Record(&record)) records.push_back(std::move(record));
    }
    return records;
}

namespace {

// The name of an OPOS result code a device step answered.
const char* ResultName(std::int64_t result) {
    switch (result) {
    case 101: return "closed";
    case 102: return "claimed by another";
    case 103: return "not claimed";
    case 104: return "no service";
    case 105: return "disabled";
    case 106: return "illegal";
    case 107: return "no hardware";
    case 108: return "offline";
    case 109: return "no such device";
    case 110: return "exists";
    case 111: return "failure";
    case 112: return "timed out";
    case 113: return "busy";
    case 114: return "extended error";
    default: return nullptr;
    }
}

// The paper of `records`; with `listing`, also what did not reach it.
std::string Paper(const std::vector<SpoolRecord>& records, bool listing) {
    std::string paper;
    std::string line;    // the Windows line being composed
    bool lineUsed = false;
    auto endLine = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        paper += line;
        paper += '\n';
        line.clear();
        lineUsed = false;
    };
    auto note = [&](const std::string& text) {
        if (!paper.empty() && paper.back() != '\n') paper += '\n';
        paper += "[" + text + "]\n";
    };
    for (const auto& record : records) {
        if (record.kind == "opos") {
            if (record.op == "text") {
                RenderOposText(record.Text("data"), &paper);
            } else if (record.op == "barcode") {
                paper += "[barcode " + record.Text("data") + "]\n";
            } else if (record.op == "bitmap") {
                paper += "[bitmap " + record.Text("file") + "]\n";
            } else if (record.op == "cut") {
                if (!paper.empty() && paper.back() != '\n') paper += '\n';
                paper += kCutLine;
                paper += '\n';
            } else if (record.op == "discarded" && listing) {
                const std::int64_t count = record.Number("count");
                note(std::to_string(count) + (count == 1 ? " buffered operation" : " buffered operations") +
                     " discarded");
            }
        } else if (record.kind == "device") {
            const std::int64_t result = record.Number("result");
            if (listing && result != 0) {
                const char* name = ResultName(result);
                note(record.op + " failed: result " + std::to_string(result) + (name ? std::string(", ") + name : ""));
            }
        } else if (record.kind == "windows") {
            if (record.op == "text") {
                const auto column = static_cast<std::size_t>(record.Number("x") / 144);
                const std::string text = record.Text("data");
                if (line.size() < column + text.size()) line.resize(column + text.size(), ' ');
                line.replace(column, text.size(), text);
                lineUsed = true;
            } else if (record.op == "newline") {
                endLine();
            } else if (record.op == "page") {
                if (lineUsed) endLine();
                paper += "\f\n";
            } else if (record.op == "picture") {
                if (lineUsed) endLine();
                paper += "[picture " + record.Text("file") + "]\n";
            } else if (record.op == "doc-end") {
                if (lineUsed) endLine();
                if (listing && record.Text("reason") == "killdoc") note("document abandoned");
                paper += kEndOfDocumentLine;
                paper += '\n';
            }
        }
    }
    if (lineUsed) endLine();
    return paper;
}

} // namespace

std::string PaperText(const std::string& printer) { return Paper(ReadSpool(printer), false); }

std::string PaperListing(const std::string& printer) { return Paper(ReadSpool(printer), true); }

} // namespace vx::opos
