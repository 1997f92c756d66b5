// ConnectionPoint.cpp - the standard connection point and event firing.
#include "platform/com/ConnectionPoint.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/VbError.h"

namespace vx::com {

SinkList::SinkList(Guid iid, const MemberTable* events) : iid_(iid), events_(events) {}

HRESULT SinkList::Advise(const vb::ObjectRef& sink, std::uint32_t* cookie) {
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return E_POINTER;
    std::lock_guard lock(mutex_);
    *cookie = nextCookie_++;
    sinks_.emplace_back(*cookie, sink);
    return S_OK;
}

HRESULT SinkList::Unadvise(std::uint32_t cookie) {
    vb::ObjectRef released;
    {
        std::lock_guard lock(mutex_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->first == cookie) {
                // The sink is released outside the lock: its terminate may
                // unadvise other connections of this point.
                released = std::move(it->second);
                sinks_.erase(it);
                return S_OK;
            }
        }
    }
    return CONNECT_E_NOCONNECTION;
}

std::vector<std::pair<std::uint32_t, vb::ObjectRef>> SinkList::Connections() const {
    std::lock_guard lock(mutex_);
    return sinks_;
}

bool SinkList::Empty() const {
    std::lock_guard lock(mutex_);
    return sinks_.empty();
}

std::size_t SinkList::Fire(std::int32_t dispid, std::span<vb::Variant> args) const {
    std::size_t called = 0;
    std::exception_ptr fault;
    for (auto& [cookie, sink] : Connections()) {
        ++called;
        try {
            sink->Invoke(dispid, vb::InvokeKind::Method, args);
        } catch (const vb::VbError&) {
            // The raiser does not hear of a sink's run-time error; the next sink runs.
        } catch (...) {
            // Anything else is a fault of the program (or a stalled wait), not
            // an event's answer: the other sinks still get the event, then the
            // first such fault goes on to the raiser.
            if (!fault) fault = std::current_exception();
        }
    }
    if (fault) std::rethrow_exception(fault);
    return called;
}

std::size_t SinkList::Fire(std::string_view name, std::span<vb::Variant> args) const {
    const std::int32_t dispid = events_ ? events_->GetIDOfName(name) : DISPID_UNKNOWN;
    if (dispid == DISPID_UNKNOWN) throw std::logic_error("no event named " + std::string(name));
    return Fire(dispid, args);
}

ConnectionPoint* ConnectionPointContainer::FindConnectionPoint(const Guid& iid) {
    for (ConnectionPoint* point : ConnectionPoints()) {
        if (point->Interface() == iid) return point;
    }
    return nullptr;
}

ConnectionPoint* FindConnectionPoint(const vb::ObjectRef& object, const Guid& iid) {
    auto* container = dynamic_cast<ConnectionPointContainer*>(object.Get());
    if (!container) return nullptr;
    if (!iid.IsNull()) return container->FindConnectionPoint(iid);
    auto points = container->ConnectionPoints();
    return points.empty() ? nullptr : points.front();
}

} // namespace vx::com
