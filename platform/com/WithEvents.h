// WithEvents.h - a C++ class's handlers for the events of an object it holds,
// as a VB class's `WithEvents` variable gave them.
//
// Exports: WithEvents.
//
// Model: handlers are bound by event name before or after an object is set.
// Setting an object attaches one sink to its default source point; setting
// another (or Nothing) detaches it first, and so does destruction. A handler
// receives the event's arguments converted to the types the event interface
// declares; changing a by-reference one changes the raiser's variable.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::com {

class ConnectionPoint;

class WithEvents {
public:
    using Handler = std::function<void(std::span<vb::Variant> args)>;

    WithEvents();
    ~WithEvents();
    WithEvents(const WithEvents&) = delete;
    WithEvents& operator=(const WithEvents&) = delete;

    // Binds `handler` to the event `name` (case-insensitive); replaces an
    // earlier one. An event the object does not raise is never called.
    void On(std::string_view name, Handler handler);

    // `Set x = object`: detaches from the object held, then attaches to
    // `object`'s default source point. Nothing detaches only. Raises 459
    // ("Object or class does not support the set of events") when `object`
    // sources no events, leaving Nothing held.
    void Set(const vb::ObjectRef& object);

    const vb::ObjectRef& Get() const { return object_; }

private:
    class Sink;
    void Detach();

    std::map<std::string, Handler> handlers_; // upper-cased event name
    vb::ObjectRef object_;
    vb::ObjectRef sink_;
    ConnectionPoint* point_ = nullptr;
    std::uint32_t cookie_ = 0;
};

} // namespace vx::com
