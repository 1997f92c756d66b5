// Connections.cpp - sinks kept in the Global Interface Table, firing and the
// engine-sink call.
#include "kestrel/Connections.h"

#include <exception>

#include "kestrel/KestrelInterfaces.h"
#include "platform/com/InterfaceSlots.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"

namespace vx::kestrel {

GITException::GITException(com::HRESULT status)
    : std::runtime_error("the Global Interface Table could not give the sink back"), status_(status) {}

// The table itself is the platform's one per process, made on first use.
com::HRESULT GitRegister(const vb::ObjectRef& object, std::uint32_t* cookie) {
    return com::GlobalInterfaceTable::Register(object, cookie);
}

com::HRESULT GitRevoke(std::uint32_t cookie) { return com::GlobalInterfaceTable::Revoke(cookie); }

vb::ObjectRef GitFetch(std::uint32_t cookie) {
    vb::ObjectRef object;
    const com::HRESULT hr = com::GlobalInterfaceTable::Get(cookie, &object);
    // A fetch that succeeds but yields no object counts as failed too, and gets E_UNEXPECTED so
    // that the exception does not carry a success status.
    if (com::Failed(hr) || !object) throw GITException(com::Failed(hr) ? hr : com::E_UNEXPECTED);
    return object;
}

// A caller still working through a list from Entries() holds the entry as well, so the
// registration outlasts an Unadvise until that caller is done.
CookieHolder::~CookieHolder() { GitRevoke(cookie_); }

EventPoint::EventPoint(ConnectionOwner& owner, com::Guid iid, std::vector<InterfaceMember> members,
                       const com::MemberTable* events)
    : owner_(owner), iid_(iid), members_(std::move(members)), events_(events) {}

// Clear takes the owner's lock, so the owner must outlive the point. CPOSInterface meets this by
// having the owner as a base and the point as a member, since members are destroyed before bases.
EventPoint::~EventPoint() { Clear(); }

bool EventPoint::SinkHasInterface(const vb::ObjectRef& sink) const {
    // One matching member is enough, so a sink that handles only some of the events is accepted.
    // An empty member list accepts no sink.
    for (const InterfaceMember& m : members_) {
        try {
            if (sink->GetIDOfName(m.name) == m.dispid) return true;
        } catch (const std::exception&) {
            return false; // a sink that cannot answer cannot be called either
        }
    }
    return false;
}

com::HRESULT EventPoint::Advise(const vb::ObjectRef& sink, std::uint32_t* cookie) {
    if (!cookie || !sink) {
        if (cookie) *cookie = 0;
        return com::E_POINTER;
    }
    *cookie = 0;
    // Asked before the lock: a sink of another process answers over the bus.
    if (!SinkHasInterface(sink)) return com::CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(owner_.ConnectionLock());
    std::uint32_t git = 0;
    // A refused registration returns before the list is touched, with *cookie still 0. There is no
    // check for a sink already advised: advising it twice makes two entries, and it is then called
    // twice.
    if (com::Failed(GitRegister(sink, &git))) return com::E_UNEXPECTED;
    entries_.push_back(std::make_shared<CookieHolder>(git));
    *cookie = git;
    return com::S_OK;
}

com::HRESULT EventPoint::Unadvise(std::uint32_t cookie) {
    SinkEntries removed; // the holders (and the registrations) go outside the lock
    {
        std::lock_guard lock(owner_.ConnectionLock());
        for (auto it = entries_.begin(); it != entries_.end();) {
            if ((*it)->Cookie() == cookie) {
                // Moving the holder out first leaves erase with an empty pointer, so no revocation
                // can start inside the loop.
                removed.push_back(std::move(*it));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    return com::S_OK;
}

std::vector<std::pair<std::uint32_t, vb::ObjectRef>> EventPoint::Connections() const {
    std::vector<std::pair<std::uint32_t, vb::ObjectRef>> out;
    // The fetches run on a copy, outside the lock. A failed one skips just its own entry here,
    // whereas FireEvent stops at it.
    for (const auto& entry : Entries()) {
        try {
            out.emplace_back(entry->Cookie(), GitFetch(entry->Cookie()));
        } catch (const GITException&) {
        }
    }
    return out;
}

SinkEntries EventPoint::Entries() const {
    std::lock_guard lock(owner_.ConnectionLock());
    return entries_;
}

void EventPoint::Clear() {
    // Declared before the lock, so it is destroyed after it: the holders revoke their
    // registrations once the lock is free. Swapping the two lines would revoke under the lock.
    SinkEntries removed;
    std::lock_guard lock(owner_.ConnectionLock());
    removed.swap(entries_);
}

namespace {

bool Disconnected(com::HRESULT hr) { return hr == com::RPC_E_DISCONNECTED; }

} // namespace

void FireEvent(const EventPoint& point, std::int32_t dispid, std::span<vb::Variant> args) {
    for (const auto& entry : point.Entries()) {
        try {
            vb::ObjectRef sink = GitFetch(entry->Cookie());
            // Each sink gets the arguments as raised, whatever the one before did.
            std::vector<vb::Variant> copy(args.begin(), args.end());
            sink->Invoke(dispid, vb::InvokeKind::Method, copy);
        } catch (const GITException&) {
            // GITException is itself a std::exception, so its handler must stay above the general
            // one; below it, a failed fetch would be swallowed and delivery would go on.
            return;
        } catch (const com::StatusError& e) {
            // Any other status is dropped and the next sink still gets the event.
            if (Disconnected(e.Status())) return;
        } catch (const std::exception&) {
            // A sink's own failure is not the raiser's to hear.
        }
    }
}

com::HRESULT CallEngineSinks(const EventPoint& point, int slot, std::span<vb::Variant> args, vb::Variant* value) {
    // This is the answer when the list is empty. Otherwise each sink overwrites it, so an earlier
    // sink's failure is hidden by a later one's S_OK.
    com::HRESULT result = kNoEngineSink;
    for (const auto& entry : point.Entries()) {
        try {
            vb::ObjectRef sink = GitFetch(entry->Cookie());
            std::vector<vb::Variant> copy(args.begin(), args.end());
            vb::Variant answer;
            result = com::InvokeSlotForStatus(sink, point.Interface(), slot, copy, &answer);
            // Tested before the answer is handed over, so *value keeps what it held when a sink
            // turns out to be gone.
            if (Disconnected(result)) return com::E_UNEXPECTED;
            if (value) *value = std::move(answer);
        } catch (...) {
            return com::E_UNEXPECTED;
        }
    }
    return result;
}

// Each Mark call sets its own flag and reads the other under one lock, so whichever side comes
// second learns of the first. If the engine marks first it gets false, and the POS then gets true.
bool ConnectionState::MarkPosConnected() {
    std::lock_guard lock(lock_);
    posConnected_ = true;
    return enginePresent_;
}

bool ConnectionState::MarkEnginePresent() {
    std::lock_guard lock(lock_);
    enginePresent_ = true;
    return posConnected_;
}

namespace {

std::mutex gStateLock;
std::unique_ptr<ConnectionState> gState;

} // namespace

// The lock covers only the pointer, not the use of the record: the reference ends with the next
// CreateConnectionState or DeleteConnectionState. After a delete, the next call makes a fresh
// record.
ConnectionState& TheConnectionState() {
    std::lock_guard lock(gStateLock);
    if (!gState) gState = std::make_unique<ConnectionState>();
    return *gState;
}

void CreateConnectionState() {
    std::lock_guard lock(gStateLock);
    // Replaces a record that already exists, so both flags start at false again.
    gState = std::make_unique<ConnectionState>();
}

void DeleteConnectionState() {
    std::lock_guard lock(gStateLock);
    gState.reset();
}

} // namespace vx::kestrel
