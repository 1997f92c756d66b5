// Winsock.h - the TCP client control: connects to a host, sends text and
// raises events as bytes arrive, all on the UI loop of its thread.
//
// Exports: Winsock, WinsockEvents, WinsockErrorText, the State values
// (sckClosed ... sckError).
//
// What the original promises and this stand-in keeps: Connect is
// asynchronous (lookup and connect complete on the loop); State goes 0 -> 6
// -> 7, to 8 once the peer closed and the Close event was raised, to 9 after
// an Error, and back to 0 on a local Close from any state, without an event.
// When the loop finds the socket readable it reads everything readable now
// (up to 64 KiB) into the buffer and raises one DataArrival carrying the
// buffered total; bytes left unread are counted again in the next arrival;
// every received byte is delivered before Close. SendComplete follows once the
// sent bytes are in the kernel. Events are raised only while the thread pumps
// and each runs as its own loop item, so an arrival during a handler that does
// not pump waits for the handler to return, and one during DoEvents is raised
// at once. Text is bytes, one per character. The control is an automation
// object: its members bind by name (Members()) and its events go to the sinks
// of its connection point (EventMembers()) as well as to a C++ WinsockEvents
// sink. Left out: UDP, listening
// (Bind/Listen/Accept), LocalPort and the other members nothing uses.
#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/net/NetRecord.h"
#include "platform/net/TcpConnector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::forms {
class ThreadQueue;
}

namespace vx::net {

inline constexpr int sckClosed = 0;
inline constexpr int sckResolvingHost = 4;
inline constexpr int sckConnecting = 6;
inline constexpr int sckConnected = 7;
inline constexpr int sckClosing = 8;
inline constexpr int sckError = 9;

inline constexpr int sckTCPProtocol = 0;

// The control's event interface; every method runs on the UI thread.
class WinsockEvents {
public:
    virtual ~WinsockEvents() = default;
    virtual void Connect() {}
    virtual void DataArrival(std::int32_t /*bytesTotal*/) {}
    virtual void SendComplete() {}
    virtual void Close() {}
    virtual void Error(std::int32_t /*number*/, const std::string& /*description*/) {}
};

// The one table of the control's error texts ("Connection is forcefully
// rejected" for 10061, ...); a number it does not name gets a generic text.
std::string WinsockErrorText(int number);

class Winsock : public com::Dispatchable<Winsock>, public com::ConnectionPointContainer {
public:
    // The control lives on the calling thread's UI loop. Create it with
    // vb::MakeObject.
    Winsock();
    ~Winsock() override;

    // The dispatch interface: Protocol, RemoteHost, RemotePort, State,
    // BytesReceived, Connect([host], [port]), SendData(data), GetData(data
    // by ref, [type], [maxLen]), Close.
    static const com::MemberTable& Members();
    // The event interface: Connect, DataArrival(bytesTotal), SendComplete,
    // Close, Error(Number, Description by ref, Scode, Source, HelpFile,
    // HelpContext, CancelDisplay by ref).
    static const com::MemberTable& EventMembers();
    static const com::Guid& EventInterface();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override;
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;

    // Sets the event sink (null: none); the sink must outlive the control or
    // be reset first.
    void SetEvents(WinsockEvents* events);

    std::int32_t Protocol() const;
    // Only TCP (0); any other value raises 380.
    void SetProtocol(std::int32_t protocol);
    const std::string& RemoteHost() const;
    void SetRemoteHost(const std::string& host);
    std::int32_t RemotePort() const;
    void SetRemotePort(std::int32_t port);
    std::int32_t State() const;
    // Bytes buffered and not yet taken by GetData.
    std::int32_t BytesReceived() const;

    // Starts connecting to RemoteHost:RemotePort (the overload sets them
    // first). Raises 40020 when State is not 0. Failures arrive as the Error
    // event: 11001 unknown host, 10061 refused, 10060 after the connect
    // time-out, 10054 reset.
    void Connect();
    void Connect(const std::string& host, std::int32_t port);

    // Queues `text` for sending. Raises 40006 when State is not 7.
    void SendData(const std::string& text);

    // GetData(var, vbString): returns and removes every buffered byte.
    std::string GetData();

    // Closes the connection from any state, without an event.
    void Close();

    // Connect time-out in ms (default 20000), on the loop's clock.
    void SetConnectTimeout(std::int64_t ms);

    // For tests: how many DataArrival events were raised, and every record.
    std::uint64_t ArrivalCount() const;
    const std::vector<NetRecord>& Records() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace vx::net
