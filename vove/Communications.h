// Communications.h - the control's link to its host service: one object that
// every host message leaves through, and the TCP client that tries the
// configured hosts in turn.
//
// Exports: COMMSMESSAGE, HostDispatcher, Communications, ReplyComplete,
// MaskedOutgoing, the 4xx result codes (kCom*).
//
// One exchange is one TCP connection: connect, send the request, receive the
// reply, close. Hosts A, B and C (Communications/ServerA..C and
// ServerPortA..C, port 5003 when its key is missing) are tried in that order
// within one budget; each gets a share of the time left (1.0; 0.85/0.15; or
// 0.85/0.10/0.05), moved by 0.01 steps after every failed attempt, and only
// a failed connect moves on to the next host. A reply is read until it is
// whole (ReplyComplete), the peer closes, 4,195 bytes have come or the
// host's time is up; the budget and every wait are kept on the monotonic
// clock (vb::MonotonicNow), so a moved clock ends them. Training mode (Communications/TrainingMode) and the
// host table are read again before every exchange. Traces go to
// "comunPE.tra"; the request is traced with its card data always masked.
#pragma once

#include "vove/LocalLock.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vx::vove {

class CDatos;

inline constexpr int kComOk = 400;
inline constexpr int kComNoHost = 401;
inline constexpr int kComNoHostOld = 402;   // what older callers also test for
inline constexpr int kComSend = 405;
inline constexpr int kComNoData = 406;
inline constexpr int kComTimeout = 407;
inline constexpr int kComOther = 410;
inline constexpr int kDefaultHostPort = 5003;

struct COMMSMESSAGE {
    char* sMsgIn;        // the reply, malloc'ed by ComSolve, freed by the caller
    int iTimeout;        // seconds
    const char* sMsgOut; // the request, zero-terminated
    int iResCode;
};

// True once `reply` (n bytes) to `request` is whole: an administrative
// ("AD") reply at 7 bytes, or 95 when a close is answered "030"; any other at
// its 174-byte fixed part plus the tag length its bytes 170..173 give.
bool ReplyComplete(std::string_view request, const char* reply, std::size_t n);

// The request as the trace shows it: the first 28 bytes as they are, then,
// when `unmasked`, the rest with bytes 52..263 as '?', else every further
// byte as '?'.
std::string MaskedOutgoing(std::string_view request, bool unmasked);

class HostDispatcher {
public:
    enum Result { kOk = 0, kConnect = 1, kSend = 2, kReceive = 3, kTimeout = 4, kSystem = 5 };
    static constexpr int kMaxHosts = 32;

    HostDispatcher();
    ~HostDispatcher();
    HostDispatcher(const HostDispatcher&) = delete;
    HostDispatcher& operator=(const HostDispatcher&) = delete;

    // Appends a host; false when 32 are held.
    bool AddHost(const char* name, int port);
    // Overwrites position 0..31; false beyond.
    bool SetHost(int position, const char* name, int port);
    int HostCount() const { return count_; }
    double Share(int position) const { return position >= 0 && position < 3 ? shares_[position] : 0.0; }

    // Sends `request` and fills `reply` (room `size`, set to the count
    // received) within `budget` seconds; traces through `datos` when given.
    int Exchange(const char* request, int length, char* reply, int& size, int budget, CDatos* datos);

private:
    void ResetShares();
    int TryHost(const std::string& name, int port, long realTimeMs, const char* request, int length, char* reply,
                int& size);

    LocalLock lock_;
    int count_ = 0;
    double shares_[3] = {};
    std::string names_[kMaxHosts];
    int ports_[kMaxHosts] = {};
};

class Communications {
public:
    Communications();
    ~Communications();
    Communications(const Communications&) = delete;
    Communications& operator=(const Communications&) = delete;

    int ComInit(CDatos* datos, bool flag);
    int ComEnd();
    void ComSolve(COMMSMESSAGE& message);

    bool IsOpen() const { return opened_; }
    bool TrainingMode() const { return training_; }
    HostDispatcher* Dispatcher() const { return dispatcher_.get(); }

private:
    void ReadConfiguration();

    CDatos* datos_ = nullptr;
    LocalLock access_;
    LocalLock refresh_;
    bool opened_ = false;
    bool training_ = false;
    bool unmasked_ = false;
    std::string names_[3];
    int ports_[3] = {kDefaultHostPort, kDefaultHostPort, kDefaultHostPort};
    std::unique_ptr<HostDispatcher> dispatcher_;
};

} // namespace vx::vove
