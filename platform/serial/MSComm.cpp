// MSComm.cpp - the serial control on a SerialLine and the UI loop.
#include "platform/serial/MSComm.h"

#include "platform/forms/MessageQueue.h"
#include "platform/vb/VbError.h"

#include <sys/epoll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace vx::serial {

namespace {

// Keeps the port's settings as plain fields and pushes them to a SerialLine when the port opens,
// or at once when a line or modem setting changes while it is open. Received bytes gather in
// buffer_, which Pull fills from the loop's watch and from the calls that ask for input.
// unannounced_ marks bytes that no receive event has covered yet, and AnnounceReceived turns it
// into an event. Calls made by the program do not raise OnComm themselves: they post through Later
// to the queue taken at open.
constexpr const char* kSource = "MSComm";

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

// All or nothing: `*settings` is written only after the four parts have passed. " 9600, N,8,1" is
// accepted, since parts are trimmed and parity ignores case; "9600,n,8" has three parts and is
// refused.
bool ParseSettings(const std::string& text, LineSettings* settings) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) parts.push_back(Trim(part));
    if (parts.size() != 4) return false;
    static const std::uint32_t kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,   14400,
                                           19200, 28800, 38400, 56000, 57600, 115200, 128000, 256000};
    // With only digits, and six at most, the stoul below can neither throw nor overflow.
    if (parts[0].empty() || !std::all_of(parts[0].begin(), parts[0].end(), ::isdigit) || parts[0].size() > 6) {
        return false;
    }
    const auto rate = static_cast<std::uint32_t>(std::stoul(parts[0]));
    if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates)) return false;
    if (parts[1].size() != 1) return false;
    // Starting from the caller's value keeps the fields that the text does not name, such as flow
    // control.
    LineSettings parsed = *settings;
    switch (std::tolower(static_cast<unsigned char>(parts[1][0]))) {
    case 'n': parsed.parity = Parity::None; break;
    case 'e': parsed.parity = Parity::Even; break;
    case 'o': parsed.parity = Parity::Odd; break;
    case 'm': parsed.parity = Parity::Mark; break;
    case 's': parsed.parity = Parity::Space; break;
    default: return false;
    }
    if (parts[2].size() != 1 || parts[2][0] < '5' || parts[2][0] > '8') return false;
    parsed.dataBits = parts[2][0] - '0';
    if (parts[3] == "1") {
        parsed.stopBits = 1;
    } else if (parts[3] == "1.5" || parts[3] == "2") {
        // "1.5" is passed on as 2 stop bits, as LineSettings is given a whole number here.
        parsed.stopBits = 2;
    } else {
        return false;
    }
    parsed.baud = rate;
    *settings = parsed;
    return true;
}

MSComm::MSComm() : alive_(std::make_shared<bool>(true)) {}

// Clearing alive_ first makes events still waiting in the queue do nothing when they run; closing
// then removes the watch, whose callback holds `this`.
MSComm::~MSComm() {
    *alive_ = false;
    if (line_) SetPortOpen(false);
}

void MSComm::SetCommPort(std::int16_t port) {
    if (line_) vb::Raise(8005, kSource, "Port already open");
    commPort_ = port;
}

void MSComm::SetSettings(const std::string& settings) {
    LineSettings parsed;
    if (!ParseSettings(settings, &parsed)) vb::Raise(380, kSource);
    settings_ = settings;
    if (line_) ApplyLine();
}

void MSComm::SetHandshaking(std::int32_t handshaking) {
    if (handshaking < comNone || handshaking > comRTSXOnXOff) vb::Raise(380, kSource);
    handshaking_ = handshaking;
    if (line_) {
        ApplyLine();
        ApplyModemLines();
    }
}

void MSComm::SetNullDiscard(bool discard) {
    nullDiscard_ = discard;
    if (line_) ApplyLine();
}

void MSComm::SetDTREnable(bool enable) {
    dtrEnable_ = enable;
    if (line_) ApplyModemLines();
}

void MSComm::SetRTSEnable(bool enable) {
    rtsEnable_ = enable;
    if (line_) ApplyModemLines();
}

void MSComm::SetInputLen(std::int16_t length) {
    if (length < 0) vb::Raise(380, kSource);
    inputLen_ = length;
}

void MSComm::SetInputMode(std::int32_t mode) {
    if (mode != comInputModeText && mode != comInputModeBinary) vb::Raise(380, kSource);
    inputMode_ = mode;
}

void MSComm::SetRThreshold(std::int16_t count) {
    if (count < 0) vb::Raise(380, kSource);
    rThreshold_ = count;
}

void MSComm::SetSThreshold(std::int16_t count) {
    if (count < 0) vb::Raise(380, kSource);
    sThreshold_ = count;
}

// The parse result needs no check: settings_ holds either the valid default or text that
// SetSettings has already parsed. Handshaking 3 switches on both XON/XOFF and CTS flow, 1 and 2
// just one of them.
void MSComm::ApplyLine() {
    LineSettings line;
    ParseSettings(settings_, &line);
    line.xonXoffInput = line.xonXoffOutput = handshaking_ == comXOnXoff || handshaking_ == comRTSXOnXOff;
    line.ctsFlow = handshaking_ == comRTS || handshaking_ == comRTSXOnXOff;
    line.discardNul = nullDiscard_;
    if (!line_->Apply(line)) vb::Raise(380, kSource);
}

void MSComm::ApplyModemLines() {
    line_->SetModemLine(TIOCM_DTR, dtrEnable_);
    // With RTS handshaking the line driver owns RTS.
    if (handshaking_ != comRTS && handshaking_ != comRTSXOnXOff) line_->SetModemLine(TIOCM_RTS, rtsEnable_);
}

void MSComm::SetPortOpen(bool open) {
    // Closing a closed port does nothing, while opening an open one raises 8005.
    if (open == PortOpen()) {
        if (open) vb::Raise(8005, kSource, "Port already open");
        return;
    }
    if (!open) {
        // The watch is removed while the line still exists, so the loop is not left with the
        // descriptor of a released line.
        if (watch_) queue_->UnwatchFd(watch_);
        watch_ = 0;
        line_.reset();
        buffer_.clear();
        unannounced_ = false;
        return;
    }
    if (commPort_ < 1 || commPort_ > 16) vb::Raise(8002, kSource, "Invalid Port Number");
    SerialLine::OpenResult result;
    auto line = SerialLine::Open(commPort_, &result);
    switch (result) {
    case SerialLine::OpenResult::Opened: break;
    case SerialLine::OpenResult::Busy: vb::Raise(8005, kSource, "Port already open");
    case SerialLine::OpenResult::NotFound: vb::Raise(8002, kSource, "Invalid Port Number");
    case SerialLine::OpenResult::Failed: vb::Raise(8015, kSource, "Could not set comm state");
    }
    // ApplyLine and ApplyModemLines work on line_, so it is set before them. If either throws, it
    // is dropped again and PortOpen stays False.
    line_ = std::move(line);
    try {
        ApplyLine();
        ApplyModemLines();
    } catch (...) {
        line_.reset();
        throw;
    }
    buffer_.clear();
    unannounced_ = false;
    queue_ = forms::ThreadQueue::Current().Shared();
    watch_ = queue_->WatchFd(line_->fd(), EPOLLIN, [this](std::uint32_t events) {
        Pull();
        if ((events & (EPOLLHUP | EPOLLERR)) && watch_) {
            // The far end went away: stop watching a descriptor that stays ready.
            queue_->UnwatchFd(watch_);
            // Just the watch ends here. line_ stays, so PortOpen remains True until the program
            // closes the port, and bytes pulled before the hang-up can still be announced below.
            watch_ = 0;
        }
        AnnounceReceived();
    });
}

void MSComm::RequireOpen() const {
    if (!line_) vb::Raise(8018, kSource, "Operation valid only when the port is open");
}

// Reads until ReadNow brings nothing more, then compares sizes to learn whether anything came. On
// a closed port it answers false.
bool MSComm::Pull() {
    if (!line_) return false;
    const std::size_t before = buffer_.size();
    while (line_->ReadNow(&buffer_, 4096) > 0) {
    }
    if (buffer_.size() == before) return false;
    unannounced_ = true;
    return true;
}

// The weak pointer lets the control be destroyed while an event waits: the lock then fails, or
// finds false, and `this` is not touched. Before the first open there is no queue and the event is
// dropped.
void MSComm::Later(std::function<void(MSComm&)> event) {
    if (!queue_) return;
    std::weak_ptr<bool> alive = alive_;
    queue_->Post([this, alive, event = std::move(event)] {
        const auto living = alive.lock();
        if (living && *living) event(*this);
    });
}

// The reason is stored before the call, so a handler that reads CommEvent sees the event it is
// handling.
void MSComm::Raise(std::int16_t commEvent) {
    commEvent_ = commEvent;
    if (events_) events_->OnComm();
}

// With RThreshold 5, 3 bytes raise nothing and 2 more raise one event. Further bytes are needed
// for the next, even if the handler takes none. The flag is cleared before the raise, so bytes
// pulled inside the handler can set it anew.
void MSComm::AnnounceReceived() {
    if (rThreshold_ <= 0 || !unannounced_ || buffer_.size() < static_cast<std::size_t>(rThreshold_)) return;
    unannounced_ = false;
    Raise(comEvReceive);
}

void MSComm::Send(const char* bytes, std::size_t size) {
    RequireOpen();
    std::size_t written = 0;
    if (!line_->Write(bytes, size, -1, &written)) vb::Raise(8018, kSource, "Operation valid only when the port is open");
    // The bytes are on the line: the transmit buffer is empty again.
    if (sThreshold_ > 0) Later([](MSComm& comm) { comm.Raise(comEvSend); });
}

void MSComm::Output(const std::string& text) { Send(text.data(), text.size()); }

void MSComm::Output(const std::vector<std::uint8_t>& bytes) {
    Send(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::int16_t MSComm::InBufferCount() {
    RequireOpen();
    // Bytes read here are announced from the loop, never inside the call.
    if (Pull() && rThreshold_ > 0) Later([](MSComm& comm) { comm.AnnounceReceived(); });
    // The result is a 16-bit Integer, so 40000 waiting bytes are reported as 32767.
    return static_cast<std::int16_t>(std::min<std::size_t>(buffer_.size(), 32767));
}

void MSComm::SetInBufferCount(std::int16_t count) {
    RequireOpen();
    if (count != 0) vb::Raise(380, kSource);
    // Bytes still held by the line are pulled in first, so that they are discarded too and do not
    // turn up in the next Input.
    Pull();
    buffer_.clear();
    unannounced_ = false;
}

std::int16_t MSComm::OutBufferCount() const {
    RequireOpen();
    return 0;
}

void MSComm::SetOutBufferCount(std::int16_t count) {
    RequireOpen();
    if (count != 0) vb::Raise(380, kSource);
}

std::string MSComm::Input() {
    RequireOpen();
    Pull();
    std::string taken;
    // With InputLen 4 and 10 bytes waiting, 4 are returned and 6 stay. The posted check raises an
    // event for the rest only if some bytes were still unannounced and RThreshold is met.
    if (inputLen_ > 0 && buffer_.size() > static_cast<std::size_t>(inputLen_)) {
        taken = buffer_.substr(0, static_cast<std::size_t>(inputLen_));
        buffer_.erase(0, static_cast<std::size_t>(inputLen_));
        if (rThreshold_ > 0) Later([](MSComm& comm) { comm.AnnounceReceived(); });
    } else {
        // The swap empties buffer_, so nothing is left to announce.
        taken.swap(buffer_);
        unannounced_ = false;
    }
    return taken;
}

} // namespace vx::serial
