// ConnectionPoint.h - events: connection points, their sinks and firing.
//
// Exports: ConnectionPoint (the interface a class may implement itself),
// SinkList (the standard point), ConnectionPointContainer (the interface of
// an object that sources events), FindConnectionPoint.
//
// Model: an object that raises events implements ConnectionPointContainer and
// owns one point per event interface; the first is its default source (the
// one `WithEvents` attaches to). A sink is a dispatch object whose members have
// the event interface's DISPIDs. Advise hands out a cookie (1, 2, ... per
// point) and Unadvise takes it back. Firing is synchronous, on the raiser's
// thread, to every sink in the order of advising; the raiser's by-reference
// arguments are passed to each sink in turn, so a sink sees what the sinks
// before it changed and the raiser sees what all of them did. A sink that
// fails does not stop delivery to the sinks after it. Sinks may advise and
// unadvise while an event is being delivered: delivery uses the list of the
// moment the event was raised.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::com {

class MemberTable;

class ConnectionPoint {
public:
    virtual ~ConnectionPoint() = default;

    // The event interface's identifier.
    virtual Guid Interface() const = 0;

    // The event interface's description (names, DISPIDs, parameters), used to
    // bind sinks by event name; null when the point has none.
    virtual const MemberTable* Events() const = 0;

    // Attaches `sink`; on success `*cookie` identifies the connection.
    // E_POINTER for a null sink or cookie (the cookie is set to 0 first).
    virtual HRESULT Advise(const vb::ObjectRef& sink, std::uint32_t* cookie) = 0;

    // Detaches the connection `cookie`; CONNECT_E_NOCONNECTION (0x80040200)
    // when the point has no such connection.
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

    // The current connections in the order of advising.
    virtual std::vector<std::pair<std::uint32_t, vb::ObjectRef>> Connections() const = 0;
};

// The standard connection point of a class's event interface.
class SinkList : public ConnectionPoint {
public:
    SinkList(Guid iid, const MemberTable* events);

    Guid Interface() const override { return iid_; }
    const MemberTable* Events() const override { return events_; }
    HRESULT Advise(const vb::ObjectRef& sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    std::vector<std::pair<std::uint32_t, vb::ObjectRef>> Connections() const override;

    // Raises event `dispid` with `args` in call order (by-reference ones as
    // ByRef variants of the raiser's variables) to every sink, as the header
    // of this file describes. Returns the number of sinks called.
    std::size_t Fire(std::int32_t dispid, std::span<vb::Variant> args) const;

    // Raises the event named `name` in the point's event interface; an unknown
    // name is a bug of the raiser (std::logic_error).
    std::size_t Fire(std::string_view name, std::span<vb::Variant> args) const;

    bool Empty() const;

private:
    Guid iid_;
    const MemberTable* events_;
    mutable std::mutex mutex_;
    std::uint32_t nextCookie_ = 1;
    std::vector<std::pair<std::uint32_t, vb::ObjectRef>> sinks_;
};

// The interface of an object that sources events.
class ConnectionPointContainer {
public:
    virtual ~ConnectionPointContainer() = default;

    // The object's points; the first is its default source.
    virtual std::vector<ConnectionPoint*> ConnectionPoints() = 0;

    // The point for `iid`; null when the object has none.
    virtual ConnectionPoint* FindConnectionPoint(const Guid& iid);
};

// The point of `object` for `iid` (IID_NULL: its default source); null when
// the object sources no events or not those.
ConnectionPoint* FindConnectionPoint(const vb::ObjectRef& object, const Guid& iid = IID_NULL);

} // namespace vx::com
