// Communications.cpp - the host link: configuration, dispatcher and one
// TCP exchange per request.
#include "vove/Communications.h"

#include "platform/net/SocketApi.h"
#include "platform/vb/Clock.h"
#include "vove/CDatos.h"
#include "vove/HostRecords.h"
#include "vove/ResultCodes.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vx::vove {

namespace {

// Sends one request to the first host that accepts a connection and hands back its reply or a
// failure code. ComInit must run first: it reads the settings, builds the host list and starts
// Winsock; ComEnd undoes this. ComSolve reads the settings again, then lets Exchange walk the
// hosts in order, giving each a share of the time budget to connect, send and receive in TryHost.
// Failures shift the shares between hosts under the dispatcher's lock, which is not held during
// network waits.
constexpr double kFloors[3] = {0.2, 0.1, 0.05};
constexpr int kMaskedPrefix = 28;

// The clock's starting point has no meaning here, so these values serve only for differences and
// deadlines.
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(vb::MonotonicNow().time_since_epoch()).count();
}

// Reads exactly four characters and needs no terminator. "0123" gives 123; one non-digit, as in
// "01A3", gives 0 for the whole field, not the part read so far.
int FourDigits(const char* p) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// The whole value must match, in upper or lower case; an empty or unknown text counts as false.
bool IsTrainingValue(const std::string& v) {
    for (const char* yes : {"yes", "si", "1", "true"}) {
        if (::strcasecmp(v.c_str(), yes) == 0) return true;
    }
    return false;
}

const char* ResultTrace(int result) {
    switch (result) {
    case HostDispatcher::kOk: return "      <=/ OK";
    case HostDispatcher::kConnect: return "      <=/ CONN_ERR";
    case HostDispatcher::kSend: return "      <=/ SEND_ERR";
    case HostDispatcher::kReceive: return "      <=/ RECV_ERR";
    case HostDispatcher::kTimeout: return "      <=/ TIMEOUT";
    default: return "      <=/ SYS_ERR";
    }
}

// The longest real wait of one select. The budget is kept on the control's
// monotonic clock (which tests move), so a wait reads it again this often.
constexpr long kSliceMs = 20;

// Waits for the socket in the read or the write set (the except set too
// for a connect) until `deadline` on the monotonic clock, and looks once
// more when the time is up, so that what has already come is taken; 1
// ready, 0 time-out or failed connect.
int WaitFor(net::SOCKET s, bool forWrite, long long deadline) {
    for (;;) {
        const long long left = deadline - NowMs();
        // Caps each select at one slice and never goes below zero: with 50 ms left the waits are
        // about 20, 20 and 10 ms, then a final 0 ms poll before giving up.
        const long ms = static_cast<long>(std::clamp<long long>(left, 0, kSliceMs));
        // select overwrites the sets it is given, so both are filled again on each turn.
        fd_set set;
        fd_set except;
        FD_ZERO(&set);
        FD_ZERO(&except);
        FD_SET(static_cast<int>(s), &set);
        FD_SET(static_cast<int>(s), &except);
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        const int n = net::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &except, &tv);
        if (n < 0) return 0;
        if (n > 0) {
            // Winsock reports a failed non-blocking connect in the except set, so that set is
            // tested before readiness counts as success.
            if (FD_ISSET(static_cast<int>(s), &except)) return 0;
            return FD_ISSET(static_cast<int>(s), &set) ? 1 : 0;
        }
        if (left <= 0) return 0;
    }
}

} // namespace

// Tells TryHost when to stop reading. An "AD" request is answered by 7 bytes, or by 95 when bytes
// 4 to 6 hold "030". Other replies carry a four-digit length after the tag: "0120" there means
// kReplyFixed plus 120 bytes. A length that is not numeric reads as 0, so the fixed part alone
// then counts as whole.
bool ReplyComplete(std::string_view request, const char* reply, std::size_t n) {
    if (request.substr(0, 2) == "AD") {
        if (n < 7) return false;
        return std::memcmp(reply + 4, "030", 3) == 0 ? n >= 95 : true;
    }
    if (n < kReplyFixed) return false;
    return n >= kReplyFixed + static_cast<std::size_t>(FourDigits(reply + kReplyTagLength));
}

// Builds the text for the trace only; the request sent is untouched. The length is kept: a
// 40-character request shows its first 28 characters and 12 question marks. With `unmasked` the
// rest is shown too, except positions from kSecretFrom up to, not including, kSecretTo, which stay
// hidden in both modes.
std::string MaskedOutgoing(std::string_view request, bool unmasked) {
    std::string out(request);
    for (std::size_t i = kMaskedPrefix; i < out.size(); ++i) {
        const bool secret = i >= static_cast<std::size_t>(kSecretFrom) && i < static_cast<std::size_t>(kSecretTo);
        if (!unmasked || secret) out[i] = '?';
    }
    return out;
}

// ---- HostDispatcher ---------------------------------------------------------

HostDispatcher::HostDispatcher() {
    for (int& port : ports_) port = kDefaultHostPort;
}

HostDispatcher::~HostDispatcher() = default;

// Puts back the starting split, dropping what Exchange has shifted since. Both callers hold lock_,
// as a new caller must, because Exchange changes the same array. Each row adds up to 1.
void HostDispatcher::ResetShares() {
    if (count_ <= 1) {
        shares_[0] = 1.0, shares_[1] = 0.0, shares_[2] = 0.0;
    } else if (count_ == 2) {
        shares_[0] = 0.85, shares_[1] = 0.15, shares_[2] = 0.0;
    } else {
        shares_[0] = 0.85, shares_[1] = 0.10, shares_[2] = 0.05;
    }
}

// Appends at the end, and Exchange tries hosts in that order, so the first one added gets the
// largest starting share. Returns false, changing nothing, when the table is full.
bool HostDispatcher::AddHost(const char* name, int port) {
    LocalLockHold hold(lock_);
    if (count_ >= kMaxHosts) return false;
    names_[count_] = std::string(name).substr(0, 255);
    ports_[count_] = port;
    ++count_;
    ResetShares();
    return true;
}

// Overwrites a slot without changing count_, and Exchange walks only the first count_ slots. The
// shares go back to their starting split even when name and port are the same as before.
bool HostDispatcher::SetHost(int position, const char* name, int port) {
    LocalLockHold hold(lock_);
    if (position < 0 || position >= kMaxHosts) return false;
    names_[position] = std::string(name).substr(0, 255);
    ports_[position] = port;
    ResetShares();
    return true;
}

int HostDispatcher::TryHost(const std::string& name, int port, long realTimeMs, const char* request, int length,
                            char* reply, int& size) {
    // One deadline covers name lookup, connect, send and receive, so time lost in an early step is
    // taken from the later ones.
    const long long deadline = NowMs() + realTimeMs;
    const auto left = [&] { return static_cast<long>(deadline - NowMs()); };
    const net::SOCKET s = net::socket(AF_INET, SOCK_STREAM, 0);
    if (s == net::INVALID_SOCKET) return kSystem;
    // Closes the socket on every return below, so each attempt uses a connection of its own.
    struct Closer {
        net::SOCKET s;
        ~Closer() { net::closesocket(s); }
    } closer{s};
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (net::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return kSystem;

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    // A dotted address is taken as it is; other text makes inet_addr return INADDR_NONE and goes
    // through a name lookup. A name that cannot be resolved counts as kConnect, which lets
    // Exchange go on to the next host.
    net::u_long address = net::inet_addr(name.c_str());
    if (address == INADDR_NONE) {
        const hostent* host = net::gethostbyname(name.c_str());
        if (!host || !host->h_addr_list || !host->h_addr_list[0]) return kConnect;
        std::memcpy(&address, host->h_addr_list[0], sizeof address);
    }
    remote.sin_addr.s_addr = address;
    // A host whose turn comes with no time left is not connected at all.
    if (static_cast<long>(0.9 * static_cast<double>(left())) <= 0) return kConnect;
    // Without non-blocking mode connect would wait for the system's own time-out instead of the
    // deadline. WSAEWOULDBLOCK below therefore means the connect is under way, not that it failed.
    net::u_long nonBlocking = 1;
    if (net::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return kSystem;
    if (net::connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0 &&
        net::WSAGetLastError() != net::WSAEWOULDBLOCK) {
        return kConnect;
    }
    // Connecting may use 90% of what is left, keeping the rest for the reply: with 10000 ms left,
    // the connect gets at most 9000.
    if (!WaitFor(s, true, NowMs() + static_cast<long>(0.9 * static_cast<double>(left())))) return kConnect;
    if (net::send(s, request, length, 0) < 1) return kSend;
    if (!WaitFor(s, false, deadline)) return kTimeout;
    const int room = size;
    int got = net::recv(s, reply, room, 0);
    if (got < 1) return kReceive;
    // The host may write its reply in several writes: read on until it is whole.
    const std::string_view req(request, static_cast<std::size_t>(length));
    // Stops when the reply is whole, the buffer is full, the deadline passes or the host closes.
    // Once the first bytes are in, the result is kOk with `size` set to what arrived, even if that
    // is less than a whole reply.
    while (got < room && !ReplyComplete(req, reply, static_cast<std::size_t>(got))) {
        if (!WaitFor(s, false, deadline)) break;
        const int more = net::recv(s, reply + got, room - got, 0);
        if (more < 1) break;
        got += more;
    }
    size = got;
    return kOk;
}

// On entry `size` is the room in `reply`; on return it is the bytes received, or 0 after a failed
// attempt. `budget` is in seconds for all hosts together, and `datos` may be null, which only
// turns tracing off.
int HostDispatcher::Exchange(const char* request, int length, char* reply, int& size, int budget, CDatos* datos) {
    const long long start = NowMs();
    const auto elapsedSeconds = [&] { return static_cast<long>((NowMs() - start) / 1000); };
    const auto trace = [&](int level, const char* format, auto... args) {
        if (!datos) return;
        // A text without arguments is written as it is.
        if constexpr (sizeof...(args) == 0) datos->Trace(level, kTraceComun, "%s", format);
        else datos->Trace(level, kTraceComun, format, args...);
    };
    int result = kConnect;
    const int room = size;
    int position = 0;
    bool done = false;
    for (;; ++position) {
        std::string name;
        int port = 0;
        double share = 0.0;
        {
            // Copies the host's data under the lock and releases it before the network call, so
            // another thread can use the dispatcher while this one waits.
            LocalLockHold hold(lock_);
            if (position >= count_ || done) break;
            name = names_[position];
            port = ports_[position];
            share = Share(position);
        }
        // Elapsed time counts in whole seconds. With a budget of 20 and 3.7 seconds gone, 17000 ms
        // remain; a share of 0.85 of a full 20 seconds is 17000 ms.
        const long remaining = (static_cast<long>(budget) - elapsedSeconds()) * 1000;
        const long realTime = static_cast<long>(static_cast<double>(remaining) * share);
        trace(1, "    HOST trying <%s:%d> time remaining <%ld>  factor <%.0f%%>  real time <%ld>", name.c_str(), port,
              remaining, share * 100.0, realTime);
        // The previous attempt may have set this to 0, so the full room is restored for each host.
        size = room;
        result = TryHost(name, port, realTime, request, length, reply, size);
        if (result != kOk) size = 0;
        {
            LocalLockHold hold(lock_);
            trace(3, "++++ DISPATCHER BLOQUEADO ++++");
            // Any failure, not just a failed connect, moves time to the other hosts. If the first
            // of three fails from the starting split, the others rise to 0.11 and 0.06 and it
            // drops from 0.85 to 0.83, keeping the sum at 1.
            if (result != kOk) {
                double gained = 0.0;
                for (int i = 0; i < std::min(count_, 3); ++i) {
                    if (i != position && shares_[i] < 1.0) {
                        shares_[i] += 0.01;
                        gained += 0.01;
                    }
                }
                if (position < 3 && shares_[position] > kFloors[position]) shares_[position] -= gained;
            }
            trace(1, "%s", ResultTrace(result));
            // Only a failed connect leads to the next host. After a send, receive or time-out
            // failure the request may already have reached this one, so it is not offered to
            // another.
            done = result != kConnect;
        }
        trace(3, "++++ DISPATCHER DESBLOQUEADO ++++");
        if (done) {
            trace(2, "    HOST used <%s:%d>", name.c_str(), port);
        } else {
            trace(2, "    HOST not ready <%s:%d>", name.c_str(), port);
        }
        if (elapsedSeconds() >= budget) done = true;
    }
    trace(3, "\tTras recibir, bSalir=%d, iHost=%d, iNumHosts=%d, iRet=%d", done ? 1 : 0, position, count_, result);
    return result;
}

// ---- Communications -----------------------------------------------------------

Communications::Communications() = default;
Communications::~Communications() = default;

// A failed read keeps the earlier training flag or host name, but a port that cannot be read goes
// back to the default. A name that is present but empty ends the loop, leaving that entry and
// later ones as they were.
void Communications::ReadConfiguration() {
    int code = 0;
    const std::string training = datos_->ReadSetting("Communications", "TrainingMode", code);
    if (code == kDatosOk) training_ = IsTrainingValue(training);
    for (int i = 0; i < 3; ++i) {
        const char letter = static_cast<char>('A' + i);
        const std::string serverKey = std::string("Server") + letter;
        const std::string name = datos_->ReadSetting("Communications", serverKey.c_str(), code);
        if (code == kDatosOk && name.empty()) break;
        if (code == kDatosOk) names_[i] = name.substr(0, 255);
        const std::string portKey = std::string("ServerPort") + letter;
        const std::string port = datos_->ReadSetting("Communications", portKey.c_str(), code);
        ports_[i] = code == kDatosOk ? std::atoi(port.c_str()) : kDefaultHostPort;
    }
}

// Refuses a null `datos` or a second call before ComEnd with kComOther, leaving the open link as
// it is. The pointer is kept and used by later calls, so the object must outlive them.
int Communications::ComInit(CDatos* datos, bool flag) {
    LocalLockHold hold(access_);
    if (datos) datos->Trace(3, kTraceComun, "==== ACCESO BLOQUEADO ====");
    if (opened_ || !datos) {
        if (datos) datos->Trace(1, kTraceComun, "### Method ComInit ### - Called within opened state");
        return kComOther;
    }
    datos->Trace(2, kTraceComun, "### Method ComInit ###");
    datos->Trace(3, kTraceComun, "  I/O Arguments");
    datos->Trace(2, kTraceComun, "  --> OBJ Data <%ld>", static_cast<long>(reinterpret_cast<std::intptr_t>(datos)));
    datos->Trace(2, kTraceComun, "  --> bFlagState <%d>", flag ? 1 : 0);
    // Cleared before reading because ReadConfiguration keeps old values where a read fails;
    // otherwise those of an earlier session would carry over.
    training_ = false;
    for (int i = 0; i < 3; ++i) {
        names_[i].clear();
        ports_[i] = kDefaultHostPort;
    }
    datos_ = datos;
    ReadConfiguration();
    int code = 0;
    // Only a successful read of exactly "INACTIVO" turns masking off; a missing setting leaves it
    // on. The read stands left of && so that `code` is set before it is tested.
    unmasked_ = datos_->ReadSetting("Common", "Confidencialidad", code) == "INACTIVO" && code == kDatosOk;
    dispatcher_ = std::make_unique<HostDispatcher>();
    for (int i = 0; i < 3; ++i) {
        if (!names_[i].empty()) dispatcher_->AddHost(names_[i].c_str(), ports_[i]);
    }
    net::WSADATA data{};
    net::WSAStartup(net::MAKEWORD(1, 1), &data);
    datos_->Trace(2, kTraceComun, "  <-- Return value <%d>", kComOk);
    opened_ = true;
    datos_->Trace(3, kTraceComun, "==== ACCESO DESBLOQUEADO ====");
    return kComOk;
}

// Balances the WSAStartup of ComInit, hence the refusal when not open. datos_ stays set, so a late
// ComSolve can still trace that it was called in the closed state.
int Communications::ComEnd() {
    LocalLockHold hold(access_);
    if (datos_) datos_->Trace(3, kTraceComun, "==== ACCESO BLOQUEADO ====");
    if (!opened_) {
        if (datos_) datos_->Trace(1, kTraceComun, "### Method ComEnd ### - Called within closed state");
        return kComOther;
    }
    datos_->Trace(2, kTraceComun, "### Method ComEnd ###");
    datos_->Trace(3, kTraceComun, "  No arguments");
    dispatcher_.reset();
    net::WSACleanup();
    datos_->Trace(2, kTraceComun, "  <-- Return value <%d>", kComOk);
    opened_ = false;
    datos_->Trace(3, kTraceComun, "==== ACCESO DESBLOQUEADO ====");
    return kComOk;
}

// The outcome goes into the message: iResCode is set on every path, and sMsgIn is null unless it
// is kComOk. iTimeout is the budget in seconds.
void Communications::ComSolve(COMMSMESSAGE& message) {
    if (!opened_) {
        if (datos_) {
            datos_->Trace(1, kTraceComun, "### Method ComSolve ### - Called within closed state. Exitting method");
        }
        message.iResCode = kComOther;
        message.sMsgIn = nullptr;
        return;
    }
    {
        // The transaction worker and the resend thread may both exchange.
        LocalLockHold hold(refresh_);
        // Settings are read for each request, so a changed host, port or training flag applies
        // without reopening the link.
        ReadConfiguration();
        // Training mode never touches the network: the caller gets the same code as for a host
        // that did not answer in time.
        if (training_) {
            message.iResCode = kComTimeout;
            message.sMsgIn = nullptr;
            return;
        }
        for (int i = 0; i < 3; ++i) {
            if (!names_[i].empty()) dispatcher_->SetHost(i, names_[i].c_str(), ports_[i]);
        }
    }
    datos_->Trace(2, kTraceComun, "### Method ComSolve ###");
    datos_->Trace(3, kTraceComun, "  I/O Arguments");
    const long long start = NowMs();
    const std::string_view request(message.sMsgOut ? message.sMsgOut : "");
    const std::string masked = MaskedOutgoing(request, unmasked_);
    datos_->Trace(1, kTraceComun, "  --> interfaz.sMsgOut %d:<%s>", static_cast<int>(request.size()), masked.c_str());
    datos_->Trace(1, kTraceComun, "  --> interfaz.iTimeout <%d>", message.iTimeout);
    message.sMsgIn = nullptr;
    message.iResCode = kComOther;
    std::string buffer(kReplyRoom + 1, '\0');
    int size = kReplyRoom;
    const int result = dispatcher_->HostCount() == 0
                           ? HostDispatcher::kConnect
                           : dispatcher_->Exchange(request.data(), static_cast<int>(request.size()), buffer.data(),
                                                   size, message.iTimeout, datos_);
    switch (result) {
    case HostDispatcher::kOk: {
        // The extra zeroed byte ends the reply as a C string. The block passes out through the
        // message and is not freed here. If the allocation fails, the preset kComOther and null
        // reply stand.
        auto* reply = static_cast<char*>(std::calloc(static_cast<std::size_t>(size) + 1, 1));
        if (reply) {
            std::memcpy(reply, buffer.data(), static_cast<std::size_t>(size));
            message.sMsgIn = reply;
            message.iResCode = kComOk;
        }
        break;
    }
    case HostDispatcher::kConnect: message.iResCode = kComNoHost; break;
    case HostDispatcher::kSend: message.iResCode = kComSend; break;
    case HostDispatcher::kReceive: message.iResCode = kComNoData; break;
    case HostDispatcher::kTimeout: message.iResCode = kComTimeout; break;
    default: message.iResCode = kComOther; break;
    }
    datos_->Trace(1, kTraceComun, "  <-- interfaz.sMsgIn <%s>", message.sMsgIn ? message.sMsgIn : "(null)");
    datos_->Trace(1, kTraceComun, "  <-- interfaz.iResCode <%d>", message.iResCode);
    datos_->Trace(3, kTraceComun, "  <-- Return void");
    datos_->Trace(2, kTraceComun, "  === Time to Solve <%d>", static_cast<int>((NowMs() - start) / 1000));
}

} // namespace vx::vove
