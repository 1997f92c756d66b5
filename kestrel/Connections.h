// Connections.h - how the server's two objects keep and call their clients'
// sinks: the process's Global Interface Table access, the cookie holders, the
// one connection-point implementation of the three points, event firing and
// the engine-sink call, and the connection-state record.
//
// Exports: GITException, GitRegister, GitRevoke, GitFetch, CookieHolder,
// ConnectionOwner, EventPoint, FireEvent, CallEngineSinks, ConnectionState,
// TheConnectionState, CreateConnectionState, DeleteConnectionState.
//
// Model. A sink is never called through the pointer that was advised: Advise
// registers it in the Global Interface Table, and every call fetches it back
// on the calling thread, which is how events fired from the server's own
// threads reach the POS and the engine. The connection cookie handed to the
// client is the table's cookie itself. One connection lock per object guards
// the sink lists of all its points; firing and the engine-sink call copy the
// list (holding each cookie holder) and call outside the lock, so a sink may
// advise or unadvise from inside its handler.
//
// A sink whose process is gone either fails its fetch or answers
// RPC_E_DISCONNECTED; both count as the failed fetch: event delivery stops
// there without a report, and an engine-sink call ends with E_UNEXPECTED.
//
// Whether a sink has a point's interface is asked of the sink itself: it has
// it when it binds at least one of the interface's member names to that
// member's dispatch identifier (a sink of another process is asked over the
// bus, which carries no interface query of its own).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::kestrel {

// A failed fetch from the Global Interface Table, raised inside a caller that
// catches it.
class GITException : public std::runtime_error {
public:
    explicit GITException(com::HRESULT status);
    com::HRESULT Status() const noexcept { return status_; }

private:
    com::HRESULT status_;
};

com::HRESULT GitRegister(const vb::ObjectRef& object, std::uint32_t* cookie);
com::HRESULT GitRevoke(std::uint32_t cookie);
// The object of `cookie`; throws GITException when it cannot be fetched.
vb::ObjectRef GitFetch(std::uint32_t cookie);

// One advised connection: its table cookie, revoked when the last holder goes.
class CookieHolder {
public:
    explicit CookieHolder(std::uint32_t cookie) : cookie_(cookie) {}
    ~CookieHolder();
    CookieHolder(const CookieHolder&) = delete;
    CookieHolder& operator=(const CookieHolder&) = delete;
    std::uint32_t Cookie() const { return cookie_; }

private:
    std::uint32_t cookie_;
};

using SinkEntries = std::vector<std::shared_ptr<CookieHolder>>;

// What owns points: the connection lock they share.
class ConnectionOwner {
public:
    std::mutex& ConnectionLock() { return connectionLock_; }

private:
    std::mutex connectionLock_;
};

// A member of a point's interface, by which a sink is recognised.
struct InterfaceMember {
    const char* name;
    std::int32_t dispid;
};

class EventPoint : public com::ConnectionPoint {
public:
    // `members` name the interface (see the file comment); `events`, when
    // given, describes a dispatch event interface for sinks bound by name.
    EventPoint(ConnectionOwner& owner, com::Guid iid, std::vector<InterfaceMember> members,
               const com::MemberTable* events);
    ~EventPoint() override;

    com::Guid Interface() const override { return iid_; }
    const com::MemberTable* Events() const override { return events_; }
    // E_POINTER for a null sink or cookie (*cookie is 0 first);
    // CONNECT_E_CANNOTCONNECT for a sink without the interface; E_UNEXPECTED
    // when the table refuses it (nothing is appended).
    com::HRESULT Advise(const vb::ObjectRef& sink, std::uint32_t* cookie) override;
    // Removes every entry of `cookie`; S_OK, also for a cookie never handed out.
    com::HRESULT Unadvise(std::uint32_t cookie) override;
    // The connections in advising order, each sink fetched from the table; an
    // entry whose fetch fails is left out.
    std::vector<std::pair<std::uint32_t, vb::ObjectRef>> Connections() const override;

    // A private copy of the entries, taken under the owner's lock.
    SinkEntries Entries() const;
    // Drops every entry (the object's end).
    void Clear();

private:
    bool SinkHasInterface(const vb::ObjectRef& sink) const;

    ConnectionOwner& owner_;
    com::Guid iid_;
    std::vector<InterfaceMember> members_;
    const com::MemberTable* events_;
    SinkEntries entries_;
};

// Fires event `dispid` with `args` (call order) to every sink of `point` in
// advising order, each fetched from the table; the sinks' answers are
// ignored, and a failed fetch ends the delivery.
void FireEvent(const EventPoint& point, std::int32_t dispid, std::span<vb::Variant> args);

// Calls IEFTIF member `slot` with `args` on every advised engine sink and
// answers the last one's status (`*value` its result); 0x80FF0004 without a
// sink; E_UNEXPECTED at the first sink that cannot be reached.
com::HRESULT CallEngineSinks(const EventPoint& point, int slot, std::span<vb::Variant> args,
                             vb::Variant* value = nullptr);

// The record that tells the engine whether a POS has connected. Neither flag
// is ever cleared.
class ConnectionState {
public:
    // Marks the POS connected; answers whether the engine was present.
    bool MarkPosConnected();
    // Marks the engine present; answers whether a POS has connected.
    bool MarkEnginePresent();

private:
    std::mutex lock_;
    bool posConnected_ = false;
    bool enginePresent_ = false;
};

// The process's record, made by the entry point before the class objects are
// registered (and on first use by a test's objects).
ConnectionState& TheConnectionState();
void CreateConnectionState();
void DeleteConnectionState();

} // namespace vx::kestrel
