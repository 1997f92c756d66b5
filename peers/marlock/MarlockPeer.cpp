// MarlockPeer.cpp - the client program's side of the link, its record, the
// request parse and the scripted replies.
#include "peers/marlock/MarlockPeer.h"
#include "peers/support/PeerLog.h"

#include "platform/files/SystemRoot.h"
#include "platform/kernel/Kernel.h"
#include "platform/xml/DOMDocument.h"
#include "platform/xml/DOMNode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace vx::peers::marlock {

namespace fs = std::filesystem;
using kernel::HANDLE;

namespace {

// Layout of the shared block, the same in both directions: bytes 0 to 3 hold the message length,
// low byte first, and the message starts at byte 8. The code here reads and writes nothing in
// bytes 4 to 7 beyond clearing them. That leaves 50012 - 8 = 50004 bytes as the longest message
// either direction can carry.
constexpr std::uint32_t kMappingSize = 50012;
constexpr std::uint32_t kMaxReadable = kMappingSize - 8;
constexpr kernel::DWORD kMutexWaitMs = 1000;
// Each try waits up to kMutexWaitMs for the other side's mutex, so a paced send gives up after
// about 30 seconds of a busy mutex.
constexpr int kSendTries = 30;
constexpr auto kReplyWait = std::chrono::seconds(10);

// Puts the number together byte by byte, so the result does not depend on the machine's byte
// order: 2C 01 00 00 reads as 0x2C + 1 * 256 = 300. The record file uses the same four bytes as
// the shared block.
std::uint32_t ReadLength(const unsigned char* view) {
    return static_cast<std::uint32_t>(view[0]) | static_cast<std::uint32_t>(view[1]) << 8 |
           static_cast<std::uint32_t>(view[2]) << 16 | static_cast<std::uint32_t>(view[3]) << 24;
}

void WriteLength(unsigned char* view, std::uint32_t length) {
    for (int i = 0; i < 4; ++i) view[i] = static_cast<unsigned char>(length >> (8 * i));
}

// Takes the handle by reference and nulls it, so a second call on the same handle does nothing.
// Stop() relies on this when it runs again from the destructor or after a Start() that made only
// some of the objects.
void CloseIf(HANDLE& handle) {
    if (handle) kernel::CloseHandle(handle);
    handle = nullptr;
}

// Appends one entry: the length field as it was received, then the bytes. An oversized message is
// entered with its length and no bytes. When the file cannot be opened the entry is dropped
// silently and the peer goes on serving.
void AppendRecord(std::uint32_t length, const std::string& bytes) {
    const fs::path file = RecordFile();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string entry(4, '\0');
    WriteLength(reinterpret_cast<unsigned char*>(entry.data()), length);
    entry += bytes;
    // One write, so a reader never sees half a record's header.
    const ssize_t written = ::write(fd, entry.data(), entry.size());
    (void)written;
    ::close(fd);
}

// One pass of escaping. It goes character by character, so the '&' of an entity it has just
// written is not escaped again within the same pass.
std::string Escape1(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '<') out += "&lt;";
        else if (ch == '&') out += "&amp;";
        else if (ch == '>') out += "&gt;";
        else out += ch;
    }
    return out;
}

// Writes `text` as it stands. Callers must escape values first, as Properties does through
// EscapeForControl.
std::string Element(const std::string& name, const std::string& text, int depth) {
    const std::string indent(static_cast<std::size_t>(depth), ' ');
    return indent + "<" + name + ">" + text + "</" + name + ">\n";
}

std::string Properties(const std::vector<std::pair<std::string, std::string>>& properties, int depth) {
    std::string out;
    for (const auto& [name, value] : properties) out += Element(name, EscapeForControl(value), depth);
    return out;
}

std::string Bridge(const std::string& body) {
    return "<?xml version=\"1.0\" ?>\r\n<MERROW_BRIDGE>\n" + Element("MERROW_SOURCE", "EFTPOS", 1) + body +
           "</MERROW_BRIDGE>\n";
}

} // namespace

// --- the request parse ----------------------------------------------------------------

std::string ParsedRequest::Text(const std::string& name, const std::string& otherwise) const {
    // The first property of that name wins when a request repeats one. A property that is present
    // but empty gives "", not `otherwise`.
    for (const auto& [key, value] : properties) {
        if (key == name) return value;
    }
    return otherwise;
}

// The number ends at the first character that is not a digit, so "1250" gives 1250 and "12.50"
// gives 12. A missing property, or one without leading digits, gives 0.
std::int64_t ParsedRequest::Cents(const std::string& name) const {
    return std::strtoll(Text(name, "0").c_str(), nullptr, 10);
}

// Only a missing property or the exact text "0" counts as off; any other text, even "false",
// counts as on.
bool ParsedRequest::Flag(const std::string& name) const { return Text(name, "0") != "0"; }

// Walks the envelope by hand: root, its direct children, then the first element inside the method
// element, whose child elements become the properties in document order. Whatever goes wrong, a
// parse error or an exception included, comes back as a request whose `ok` is not set, so callers
// must look at `ok` before using the rest.
ParsedRequest ParseRequest(const std::string& envelope) {
    ParsedRequest request;
    try {
        xml::DocumentPtr document = xml::DOMDocument::Create();
        // Must be set before loadXML, because blanks are kept or dropped while parsing. With it, a
        // property value made only of blanks survives; the price is that the line breaks between
        // elements become text nodes, which is why each loop below tests for NODE_ELEMENT.
        document->preserveWhiteSpace(true);
        if (!document->loadXML(envelope)) return request;
        xml::NodePtr root = document->documentElement();
        if (!root || root->nodeName() != "MERROW_BRIDGE") return request;
        for (xml::NodePtr child = root->firstChild(); child; child = child->nextSibling()) {
            if (child->nodeType() != xml::NODE_ELEMENT) continue;
            const std::string name = child->nodeName();
            if (name == "MERROW_SOURCE") request.source = child->text();
            if (name == "MERROW_DESTINATION") request.destination = child->text();
            if (name == "ACTIVEX_DEBUG") request.debug = child->text();
            if (name != "MERROW_METHOD") continue;
            for (xml::NodePtr method = child->firstChild(); method; method = method->nextSibling()) {
                if (method->nodeType() != xml::NODE_ELEMENT) continue;
                request.method = method->nodeName();
                for (xml::NodePtr p = method->firstChild(); p; p = p->nextSibling()) {
                    if (p->nodeType() == xml::NODE_ELEMENT) request.properties.emplace_back(p->nodeName(), p->text());
                }
                // Only the first element inside the method element names the request; siblings
                // after it are ignored.
                break;
            }
        }
        request.ok = !request.method.empty();
    } catch (...) {
        request.ok = false;
    }
    return request;
}

// --- the messages it sends -------------------------------------------------------------

std::string EscapeForControl(const std::string& text) {
    // The middle part is escaped twice, so that a reader that parses the XML once still holds text
    // that is escaped once. Outer blanks become character references instead, and those are not
    // escaped again. For " A&B " the result is "&#32;A&amp;amp;B&#32;". An empty text takes the
    // first branch and stays empty.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        std::string blanks;
        for (std::size_t i = 0; i < text.size(); ++i) blanks += "&#32;";
        return blanks;
    }
    const std::size_t last = text.find_last_not_of(' ');
    std::string out;
    for (std::size_t i = 0; i < first; ++i) out += "&#32;";
    out += Escape1(Escape1(text.substr(first, last - first + 1)));
    for (std::size_t i = last + 1; i < text.size(); ++i) out += "&#32;";
    return out;
}

std::string BridgeEvent(const std::string& name, const std::vector<std::pair<std::string, std::string>>& properties) {
    return Bridge(" <MERROW_EVENT>\n  <" + name + ">\n" + Properties(properties, 3) + "  </" + name +
                  ">\n </MERROW_EVENT>\n");
}

std::string BridgeError() { return Bridge(" <MERROW_ERROR/>\n"); }

std::string BridgePrintReceipt(const std::string& messageId,
                               const std::vector<std::pair<std::string, std::string>>& properties) {
    return Bridge(" <MERROW_METHOD>\n  <PrintReceipt>\n" + Properties(properties, 3) +
                  "  </PrintReceipt>\n </MERROW_METHOD>\n" + Element("MERROW_MSGID", EscapeForControl(messageId), 1));
}

// --- the record ------------------------------------------------------------------------

fs::path RecordFile() { return files::SystemRoot::Path() / "marlock" / "received.bin"; }

// Reads back what AppendRecord wrote. A missing file gives an empty list, and fewer than four
// bytes left at the end are not taken as a record.
std::vector<ReceivedRecord> ReadRecords() {
    std::vector<ReceivedRecord> records;
    std::ifstream in(RecordFile(), std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    while (at + 4 <= data.size()) {
        ReceivedRecord record;
        record.length = ReadLength(reinterpret_cast<const unsigned char*>(data.data() + at));
        at += 4;
        // The length field is what the sender claimed, not a measure of what is stored, so it is
        // cut to the bytes that are left. `length` keeps the claimed value, so the two members can
        // differ.
        const std::size_t take = std::min<std::size_t>(record.length, data.size() - at);
        record.bytes = data.substr(at, take);
        at += take;
        records.push_back(std::move(record));
    }
    return records;
}

// --- the script ------------------------------------------------------------------------

bool ParseScript(const std::string& text, MarlockScript* script, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A comment needs its '#' in the first column. A line of nothing but blanks is not
        // skipped: it has no method and so fails as an error.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string method, kind;
        words >> method >> kind;
        std::vector<std::string> args;
        for (std::string word; words >> word;) args.push_back(word);
        auto properties = [&](std::size_t from, std::vector<std::pair<std::string, std::string>>* out) {
            for (std::size_t i = from; i < args.size(); ++i) {
                // The first '=' splits the word, so "A=b=c" is the property A with the value
                // "b=c", and "A=" is an empty value. "=x" is refused for want of a name. Values
                // cannot hold blanks, as the line was split at them.
                const std::size_t equals = args[i].find('=');
                if (equals == std::string::npos || equals == 0) return false;
                out->emplace_back(args[i].substr(0, equals), args[i].substr(equals + 1));
            }
            return true;
        };
        ScriptStep step;
        std::vector<std::pair<std::string, std::string>> props;
        bool ok = !method.empty();
        if (kind == "event" && !args.empty()) {
            ok = ok && properties(1, &props);
            step.text = BridgeEvent(args[0], props);
            step.bridge = true;
        } else if (kind == "error" && args.empty()) {
            step.text = BridgeError();
        } else if (kind == "print" && !args.empty()) {
            ok = ok && properties(1, &props);
            step.text = BridgePrintReceipt(args[0], props);
            step.awaitsReply = true;
            step.bridge = true;
        } else if (kind == "classic" && !args.empty()) {
            // Cut from the line itself rather than joined from `args`, so that runs of blanks
            // inside the text are kept. The 8 is the word plus one separator: in "Sale classic 0
            // OK" the word is at 5, and the text from 13 on is "0 OK".
            const std::size_t at = line.find("classic") + 8;
            step.text = line.substr(at);
        } else if (kind == "empty" && args.empty()) {
            step.text.clear();
        } else if (kind == "length" && args.size() >= 2) {
            char* end = nullptr;
            const unsigned long long field = std::strtoull(args[0].c_str(), &end, 10);
            // The whole word must be a number that fits the four-byte field. The minus sign is
            // tested apart because strtoull accepts "-1" and wraps it round to a huge value.
            ok = ok && end && !*end && args[0][0] != '-' && field <= 0xFFFFFFFFull;
            step.lies = true;
            step.lengthField = static_cast<std::uint32_t>(field);
            // The text starts one separator after the number. In "Sale length 9999 abc" the search
            // for "9999" starts at 11, behind the kind, and finds it at 12; 12 + 4 + 1 = 17 leaves
            // "abc", which then goes out under a length field of 9999.
            step.text = line.substr(line.find(args[0], line.find("length") + 6) + args[0].size() + 1);
        } else if (kind == "exit" && args.empty()) {
            step.exit = true;
        } else {
            ok = false;
        }
        if (!ok) {
            if (error) *error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
        (*script)[method].push_back(std::move(step));
    }
    return true;
}

// --- the peer --------------------------------------------------------------------------

MarlockPeer::MarlockPeer(MarlockOptions options) : options_(std::move(options)) {
    ownName_ = options_.baseName + "_RX";
    peerName_ = options_.baseName + "_TX";
}

MarlockPeer::~MarlockPeer() { Stop(); }

// Creates the objects this side receives on, then starts the receiver and, once the presence mutex
// is settled, the sender. When the presence mutex could not be had, it returns false with both
// threads running, and Stop() or the destructor ends them.
bool MarlockPeer::Start() {
    if (started_.load()) return true;
    mapping_ = kernel::CreateFileMapping(kernel::INVALID_HANDLE_VALUE, nullptr, kernel::PAGE_READWRITE, 0,
                                         kMappingSize, ownName_.c_str());
    if (mapping_) view_ = static_cast<unsigned char*>(
                      kernel::MapViewOfFile(mapping_, kernel::FILE_MAP_ALL_ACCESS, 0, 0, kMappingSize));
    // Both events are manual-reset: they stay set until code resets them, so a signal given before
    // the other side waits is not lost.
    dataEvent_ = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, (ownName_ + "EVENT").c_str());
    receiveMutex_ = kernel::CreateMutex(nullptr, kernel::FALSE, (ownName_ + "RXMTX").c_str());
    ackEvent_ = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, (ownName_ + "EVENTRXOK").c_str());
    if (!options_.holdEvent.empty())
        hold_ = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, options_.holdEvent.c_str());
    if (!view_ || !dataEvent_ || !receiveMutex_ || !ackEvent_ || (!options_.holdEvent.empty() && !hold_)) {
        Stop();
        return false;
    }
    // A named mapping may already exist with another program's bytes in it, so it is cleared
    // before the receiver can read a stale length.
    std::memset(view_, 0, kMappingSize);
    stop_.store(false);
    presenceHeld_ = presenceFailed_ = false;
    receiver_ = std::thread([this] { ReceiveLoop(); });
    {
        std::unique_lock lock(mutex_);
        // Waits without a time limit: while another program owns the presence mutex, Start() does
        // not return until that program lets go or Stop() is called from another thread.
        changed_.wait(lock, [this] { return presenceHeld_ || presenceFailed_; });
    }
    sender_ = std::thread([this] { SenderLoop(); });
    started_.store(true);
    return presenceHeld_;
}

// Joins the threads before it unmaps the view and closes the handles, because both loops use them
// up to their end. It must not be called from either of those threads, which cannot join
// themselves.
void MarlockPeer::Stop() {
    stop_.store(true);
    changed_.notify_all();
    // Wakes the receiver out of its wait. The loop looks at stop_ again after waking, so this
    // signal is not taken for a message.
    if (dataEvent_) kernel::SetEvent(dataEvent_);
    if (receiver_.joinable()) receiver_.join();
    if (sender_.joinable()) sender_.join();
    if (view_) kernel::UnmapViewOfFile(view_);
    view_ = nullptr;
    CloseIf(mapping_);
    CloseIf(dataEvent_);
    CloseIf(receiveMutex_);
    CloseIf(ackEvent_);
    CloseIf(hold_);
    started_.store(false);
}

void MarlockPeer::ReceiveLoop() {
    // A mutex belongs to the thread that takes it, so the presence mutex is taken and released
    // here, on the thread that lives as long as the peer receives. If the name already exists, the
    // request for first ownership is ignored, and the loop below waits for it in steps of 100 ms
    // so that a stop is noticed.
    HANDLE presence = kernel::CreateMutex(nullptr, kernel::TRUE, (ownName_ + "MTX").c_str());
    if (presence && kernel::GetLastError() == kernel::ERROR_ALREADY_EXISTS) {
        kernel::DWORD answer = kernel::WAIT_TIMEOUT;
        while (!stop_.load() && answer == kernel::WAIT_TIMEOUT) answer = kernel::WaitForSingleObject(presence, 100);
        // Still timed out means the stop came first: the mutex was not taken, and closing it here
        // keeps the end of the function from releasing what this thread does not own.
        if (answer == kernel::WAIT_TIMEOUT) CloseIf(presence);
    }
    {
        std::lock_guard lock(mutex_);
        (presence ? presenceHeld_ : presenceFailed_) = true;
    }
    changed_.notify_all();
    while (!stop_.load()) {
        // ReceiveOne resets the event only once it has the receive mutex. If it times out on the
        // mutex, the event stays set and the next round tries the same message again.
        if (kernel::WaitForSingleObject(dataEvent_, 100) != kernel::WAIT_OBJECT_0 || stop_.load()) continue;
        ReceiveOne();
    }
    if (presence) {
        kernel::ReleaseMutex(presence);
        CloseIf(presence);
    }
}

// Takes one message out of the shared block: read, clear, record, acknowledge, then let the next
// writer in. Only after the mutex is free does it parse the message and queue the scripted answer.
// Text that does not parse as a request is still recorded and acknowledged.
bool MarlockPeer::ReceiveOne() {
    const kernel::DWORD answer = kernel::WaitForSingleObject(receiveMutex_, 30000);
    // An abandoned mutex is owned all the same: its last owner ended without releasing it.
    if (answer != kernel::WAIT_OBJECT_0 && answer != kernel::WAIT_ABANDONED) return false;
    // Reset while the mutex is held and before the read. A writer that also signals under the
    // mutex cannot slip in between, so the signal for a later message is not wiped out.
    kernel::ResetEvent(dataEvent_);
    const std::uint32_t length = ReadLength(view_);
    // A length beyond the block cannot be read. The block is cleared and the claim recorded, but
    // the acknowledgement stays away, so the writer sees its message as not taken.
    if (length > kMaxReadable) {
        std::memset(view_, 0, kMappingSize);
        AppendRecord(length, {});
        kernel::ReleaseMutex(receiveMutex_);
        return false;
    }
    const std::string message(reinterpret_cast<const char*>(view_ + 8), length);
    WriteLength(view_, 0);
    std::memset(view_ + 8, 0, length);
    AppendRecord(length, message);
    NoteMessage("read: " + message);
    if (options_.acknowledge) {
        // received_ is raised only further down, so 0 here means the first message; later ones are
        // acknowledged without the delay.
        if (options_.acknowledgeDelayMs && received_.load() == 0) kernel::Sleep(options_.acknowledgeDelayMs);
        kernel::SetEvent(ackEvent_);
    }
    kernel::ReleaseMutex(receiveMutex_);
    received_.fetch_add(1);
    changed_.notify_all();
    const ParsedRequest request = ParseRequest(message);
    if (request.ok) {
        // "Method#n" answers the n-th request of that method; "Method" every
        // other one.
        const int nth = ++requestsOf_[request.method];
        auto it = options_.script.find(request.method + "#" + std::to_string(nth));
        // With entries "Sale#2" and "Sale", the second Sale request gets the first entry, and
        // requests 1, 3 and later get the other. A method with neither gets no answer.
        if (it == options_.script.end()) it = options_.script.find(request.method);
        if (it != options_.script.end()) Queue(it->second, request);
    }
    return true;
}

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsLetterOrDigit(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }

// `text` with every "{Name}" replaced by the request's property Name.
std::string FillEchoes(const std::string& text, const ParsedRequest& request, bool bridge) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string::npos) break;
        std::size_t end = open + 1;
        while (end < text.size() && IsLetterOrDigit(text[end])) ++end;
        // Only a letter followed by letters or digits and a closing brace is a name. Otherwise the
        // brace is copied and the search goes on just behind it: with Amt = 5, "{{Amt}" gives
        // "{5". Inserted values are not searched again.
        if (end < text.size() && text[end] == '}' && end > open + 1 && IsLetter(text[open + 1])) {
            const std::string value = request.Text(text.substr(open + 1, end - open - 1));
            // The rest of a bridge step was escaped when the script was parsed, so an echoed value
            // needs the same escaping to sit in that XML. Other steps take the value as received.
            out += text.substr(at, open - at) + (bridge ? EscapeForControl(value) : value);
            at = end + 1;
        } else {
            out += text.substr(at, open + 1 - at);
            at = open + 1;
        }
    }
    return out + text.substr(at);
}

} // namespace

void MarlockPeer::Queue(const std::vector<ScriptStep>& steps, const ParsedRequest& request) {
    {
        std::lock_guard lock(mutex_);
        // Works on a copy of each step, so the script keeps its placeholders for the next request.
        // One lock covers the whole list, so the steps of one answer stay together in the queue.
        for (ScriptStep step : steps) {
            step.text = FillEchoes(step.text, request, step.bridge);
            queue_.push_back(std::move(step));
        }
    }
    changed_.notify_all();
}

// Sends queued steps strictly one after the other; the receiver thread only adds to the queue.
// This keeps the receiver free to take messages while a send here waits for its acknowledgement.
void MarlockPeer::SenderLoop() {
    if (!options_.identification.empty()) {
        // Introduce ourselves once the control is there.
        while (!stop_.load() && SendPaced("!" + options_.identification) == SendResult::NoControl) kernel::Sleep(100);
    }
    while (!stop_.load()) {
        ScriptStep step;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_.load() || !queue_.empty(); });
            if (stop_.load()) return;
            step = queue_.front();
            queue_.pop_front();
        }
        // Tested before AwaitRelease, so the hold event does not delay an exit. Steps queued
        // behind it are not sent, as the thread ends here.
        if (step.exit) {
            exit_.store(true);
            changed_.notify_all();
            return;
        }
        if (!AwaitRelease()) return;
        // Read before the send, because the reply can arrive while the send still waits for its
        // acknowledgement. With 3 received before and the reply making it 4, the wait below ends
        // at once instead of missing it.
        const int before = received_.load();
        if (step.lies) {
            SendRaw(step.lengthField, step.text);
        } else {
            SendPaced(step.text);
        }
        if (step.awaitsReply) {
            std::unique_lock lock(mutex_);
            // The reply is not matched to the step: any message that arrives after the send ends
            // the wait. Without one, the next step goes out after kReplyWait.
            changed_.wait_for(lock, kReplyWait, [&] { return stop_.load() || received_.load() > before; });
        }
    }
}

// Without a hold event, steps pass at once. The event is manual-reset and not reset here, so once
// set it lets later steps through too, until somebody resets it.
bool MarlockPeer::AwaitRelease() {
    if (!hold_) return true;
    while (!stop_.load()) {
        if (kernel::WaitForSingleObject(hold_, 100) == kernel::WAIT_OBJECT_0) return true;
    }
    return false;
}

SendResult MarlockPeer::SendPaced(const std::string& text) {
    SendResult result = SendResult::MutexTimeout;
    // Only a busy mutex is tried again, since nothing has been written then. After a missing
    // acknowledgement the text is already in the block, and a repeat could deliver it twice.
    for (int attempt = 0; attempt < kSendTries && result == SendResult::MutexTimeout && !stop_.load(); ++attempt) {
        result = Send(text);
    }
    return result;
}

SendResult MarlockPeer::Send(const std::string& text) {
    return SendRaw(static_cast<std::uint32_t>(text.size()), text);
}

// Writes one message into the other side's block. `lengthField` goes out as given and may differ
// from the size of `bytes`, which is how a "length" step sends a false length. The objects are
// opened anew for each send and never created here, so a control that is not running yet gives
// NoControl, and one that starts later is found by the next send.
SendResult MarlockPeer::SendRaw(std::uint32_t lengthField, const std::string& bytes) {
    if (bytes.size() > kMaxReadable) return SendResult::NoControl;
    HANDLE mapping = kernel::OpenFileMapping(kernel::FILE_MAP_ALL_ACCESS, kernel::FALSE, peerName_.c_str());
    HANDLE mutex = kernel::OpenMutex(kernel::MUTEX_ALL_ACCESS, kernel::FALSE, (peerName_ + "RXMTX").c_str());
    HANDLE data = kernel::OpenEvent(kernel::EVENT_ALL_ACCESS, kernel::FALSE, (peerName_ + "EVENT").c_str());
    HANDLE ack = kernel::OpenEvent(kernel::EVENT_ALL_ACCESS, kernel::FALSE, (peerName_ + "EVENTRXOK").c_str());
    unsigned char* view = mapping ? static_cast<unsigned char*>(kernel::MapViewOfFile(
                                        mapping, kernel::FILE_MAP_ALL_ACCESS, 0, 0, kMappingSize))
                                  : nullptr;
    SendResult result = SendResult::NoControl;
    if (view && mutex && data && ack) {
        const kernel::DWORD answer = kernel::WaitForSingleObject(mutex, kMutexWaitMs);
        if (answer == kernel::WAIT_OBJECT_0 || answer == kernel::WAIT_ABANDONED) {
            std::memcpy(view + 8, bytes.data(), bytes.size());
            WriteLength(view, lengthField);
            NoteMessage("wrote: " + bytes);
            // The old acknowledgement is cleared before the data event is set. Left set, it would
            // pass for the answer to this message; cleared afterwards, it could wipe out the real
            // one.
            kernel::ResetEvent(ack);
            kernel::SetEvent(data);
            // Released before the wait for the acknowledgement: a receiver that works as
            // ReceiveOne does needs this mutex to read the message, so holding it would let the
            // wait run out.
            kernel::ReleaseMutex(mutex);
            result = kernel::WaitForSingleObject(ack, options_.acknowledgementWaitMs) == kernel::WAIT_OBJECT_0
                         ? SendResult::Delivered
                         : SendResult::NoAcknowledgement;
        } else {
            result = SendResult::MutexTimeout;
        }
    }
    if (view) kernel::UnmapViewOfFile(view);
    CloseIf(ack);
    CloseIf(data);
    CloseIf(mutex);
    CloseIf(mapping);
    return result;
}

int RunMarlock(const MarlockOptions& options, const std::atomic<bool>& stop) {
    MarlockPeer peer(options);
    if (!peer.Start()) return 1;
    // Printed only after Start() has returned true, when the presence mutex is held and the block
    // is ready to be written to. std::endl flushes it, so a program reading through a pipe sees it
    // at once.
    std::cout << "marlock: ready" << std::endl;
    while (!stop.load() && !peer.ExitRequested()) kernel::Sleep(50);
    peer.Stop();
    return 0;
}

} // namespace vx::peers::marlock
