// MSComm.cpp - the serial control on a SerialLine and the UI loop.
#include "platform/serial/MSComm.h"

#include "platform/forms/MessageQueue.h"
#include "platform/vb/VbError.h"

#include <sys/epoll.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace vx::serial {

namespace {

constexpr const char* kSource = "MSComm";

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

bool ParseSettings(const std::string& text, LineSettings* settings) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) parts.push_back(Trim(part));
    if (parts.size() != 4) return false;
    static const std::uint32_t kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,   14400,
                                           19200, 28800, 38400, 56000, 57600, 115200, 128000, 256000};
    if (parts[0].empty() || !std::all_of(parts[0].begin(), parts[0].end(), ::isdigit) || parts[0].size() > 6) {
        return false;
    }
    const auto rate = static_cast<std::uint32_t>(std::stoul(parts[0]));
    if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates)) return false;
    if (parts[1].size() != 1) return false;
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
        parsed.stopBits = 2;
    } else {
        return false;
    }
    parsed.baud = rate;
    *settings = parsed;
    return true;
}

MSComm::MSComm() = default;

MSComm::~MSComm() {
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
    if (line_) ApplyLine();
}

void MSComm::ApplyLine() {
    LineSettings line;
    ParseSettings(settings_, &line);
    line.xonXoffInput = line.xonXoffOutput = handshaking_ == comXOnXoff || handshaking_ == comRTSXOnXOff;
    line.ctsFlow = handshaking_ == comRTS || handshaking_ == comRTSXOnXOff;
    if (!line_->Apply(line)) vb::Raise(380, kSource);
}

void MSComm::SetPortOpen(bool open) {
    if (open == PortOpen()) {
        if (open) vb::Raise(8005, kSource, "Port already open");
        return;
    }
    if (!open) {
        if (watch_) forms::ThreadQueue::Current().UnwatchFd(watch_);
        watch_ = 0;
        line_.reset();
        buffer_.clear();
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
    line_ = std::move(line);
    try {
        ApplyLine();
    } catch (...) {
        line_.reset();
        throw;
    }
    buffer_.clear();
    watch_ = forms::ThreadQueue::Current().WatchFd(line_->fd(), EPOLLIN, [this](std::uint32_t events) {
        Pull();
        if ((events & (EPOLLHUP | EPOLLERR)) && watch_) {
            // The far end went away: stop watching a descriptor that stays ready.
            forms::ThreadQueue::Current().UnwatchFd(watch_);
            watch_ = 0;
        }
    });
}

void MSComm::RequireOpen() const {
    if (!line_) vb::Raise(8018, kSource, "Operation valid only when the port is open");
}

void MSComm::Pull() {
    if (!line_) return;
    while (line_->ReadNow(&buffer_, 4096) > 0) {
    }
}

void MSComm::Send(const char* bytes, std::size_t size) {
    RequireOpen();
    std::size_t written = 0;
    if (!line_->Write(bytes, size, -1, &written)) vb::Raise(8018, kSource, "Operation valid only when the port is open");
}

void MSComm::Output(const std::string& text) { Send(text.data(), text.size()); }

void MSComm::Output(const std::vector<std::uint8_t>& bytes) {
    Send(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::int16_t MSComm::InBufferCount() {
    RequireOpen();
    Pull();
    return static_cast<std::int16_t>(std::min<std::size_t>(buffer_.size(), 32767));
}

std::string MSComm::Input() {
    RequireOpen();
    Pull();
    std::string taken;
    taken.swap(buffer_);
    return taken;
}

} // namespace vx::serial
