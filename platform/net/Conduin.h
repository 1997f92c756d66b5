// Conduin.h - the TCP client control of the communications library's plain
// channel: a synchronous connect from a chosen local address, text sends,
// and one event per readable burst, on the UI loop of its thread.
//
// Exports: Conduin, ConduinEvents.
//
// Model: LocalAddress, RemoteAddress and Port are set, then Connect binds to
// the local address, connects and answers True once connected (False when
// refused, unreachable, or not connected within the connect time-out, which
// is real time: the call does not pump). While connected, each time the loop
// finds the socket readable the control reads everything readable now and
// raises DataIsAvalible(text, bytes) with exactly those bytes; a close by the
// peer ends the connection without an event. Send writes the whole text
// (raising 10057 when not connected, or the Windows Sockets code of a failed
// write). Close ends the connection from any state, without an event. Text is
// bytes, one per character. The control is an automation object: members bind
// by name and events go to its connection point's sinks too.
#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/net/NetRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::net {

// The control's event interface; every method runs on the UI thread.
class ConduinEvents {
public:
    virtual ~ConduinEvents() = default;
    virtual void DataIsAvalible(const std::string& /*data*/, std::int32_t /*bytes*/) {}
};

class Conduin : public com::Dispatchable<Conduin>, public com::ConnectionPointContainer {
public:
    // The control lives on the calling thread's UI loop.
    Conduin();
    ~Conduin() override;
    Conduin(const Conduin&) = delete;
    Conduin& operator=(const Conduin&) = delete;

    // The dispatch interface: LocalAddress, RemoteAddress, Port, Connected,
    // Connect() -> Boolean, Send(text), Close.
    static const com::MemberTable& Members();
    // The event interface: DataIsAvalible(Data, Bytes).
    static const com::MemberTable& EventMembers();
    static const com::Guid& EventInterface();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override;

    void SetEvents(ConduinEvents* events);

    std::string LocalAddress;
    std::string RemoteAddress;
    std::int32_t Port = 0;

    // Connects (closing a connection held first); True when connected.
    bool Connect();
    bool Connected() const;
    void Send(const std::string& text);
    void Close();

    // Connect time-out in ms (default 5000).
    void SetConnectTimeout(std::int64_t ms);

    // For tests: every record of the control's exchanges.
    const std::vector<NetRecord>& Records() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace vx::net
