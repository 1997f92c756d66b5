// DartSecure.h - the TLS client control of the communications library: a TLS
// connection whose certificate check is decided by an event handler, with
// events on the UI loop.
//
// Exports: DartSecure, DartSecureEvents, the State values (dsClosed ...
// dsClosing) and the error numbers it reports.
//
// What the original promises and this stand-in keeps: Connect(host, port, 0,
// 0) is asynchronous (lookup, connect and handshake run on the loop); State
// is 0 closed, 1 connecting or handshaking, 2 connected, 3 closing. Once per
// handshake the Authenticate event gets three independent verdicts on the
// peer's certificate (the chain ends at a root of the machine's trust store;
// now, by the clock, lies within the validity dates; the signatures are
// valid) and a Valid flag (by ref) that starts as their conjunction with the
// host-name match; the handshake waits for the handler, and Valid False after
// it fails the handshake with an Error. Send in state 1 is queued and sent
// after the handshake; in state 0 it gives an Error event. Receive() returns
// every byte that arrived and the Receive event announces new bytes. A close
// by the peer goes to state 0 without an event. Text is bytes, one per
// character. The trust store is TrustStore.h's. The control is an automation
// object: members bind by name (Members()) and events go to its connection
// point's sinks (Valid written back through them) and to a DartSecureEvents.
//
// Errors (event Error): the Windows Sockets code for lookup, connect and I/O
// failures (11001, 10061, 10060, 10054); 10053 for a failed handshake or a
// rejected certificate; 10057 for Send while closed.
#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/net/NetRecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx::net {

inline constexpr int dsClosed = 0;
inline constexpr int dsConnecting = 1;
inline constexpr int dsConnected = 2;
inline constexpr int dsClosing = 3;

inline constexpr int dsErrorHandshake = 10053;
inline constexpr int dsErrorNotConnected = 10057;

// The control's event interface; every method runs on the UI thread.
class DartSecureEvents {
public:
    virtual ~DartSecureEvents() = default;
    virtual void Authenticate(bool /*trustedRoot*/, bool /*validDate*/, bool /*validSignature*/, bool& /*valid*/) {}
    virtual void Error(std::int32_t /*number*/, const std::string& /*description*/) {}
    virtual void Receive() {}
};

class DartSecure : public com::Dispatchable<DartSecure>, public com::ConnectionPointContainer {
public:
    // The control lives on the calling thread's UI loop. Create it with
    // vb::MakeObject.
    DartSecure();
    ~DartSecure() override;

    // The dispatch interface: State, Connect(host, port, [a], [b]),
    // Send(text, [a], [b]), Receive(), Close.
    static const com::MemberTable& Members();
    // The event interface: Authenticate(TrustedRoot, ValidDate,
    // ValidSignature, Valid by ref), Error(Number, Description), Receive.
    static const com::MemberTable& EventMembers();
    static const com::Guid& EventInterface();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override;
    DartSecure(const DartSecure&) = delete;
    DartSecure& operator=(const DartSecure&) = delete;

    void SetEvents(DartSecureEvents* events);

    std::int32_t State() const;

    // Starts connecting to host:port; the two further arguments of the
    // original (both 0 in use) are accepted and ignored. Connect when not
    // closed closes the old connection first.
    void Connect(const std::string& host, std::int32_t port, std::int32_t = 0, std::int32_t = 0);

    // Sends `text` (queued until the handshake is done in state 1). The two
    // further arguments of the original (0, True) are accepted and ignored.
    void Send(const std::string& text, std::int32_t = 0, bool = true);

    // Every byte that arrived and was not taken yet.
    std::string Receive();

    // Closes from any state, without an event.
    void Close();

    // Connect time-out in ms (default 20000) on the loop's clock.
    void SetConnectTimeout(std::int64_t ms);

    // The time the validity dates are checked against; by default the wall
    // clock of the UI loop.
    void SetCheckTime(std::function<std::chrono::system_clock::time_point()> now);

    // For tests: how many handshakes completed, and every record.
    std::uint64_t HandshakeCount() const;
    const std::vector<NetRecord>& Records() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace vx::net
