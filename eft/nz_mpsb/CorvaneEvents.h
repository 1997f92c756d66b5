// CorvaneEvents.h - an IPOSEvent sink of the POS interface object, as the New
// Zealand windows connect it.
//
// Exports: NewCorvanePOS, CorvaneEventSink, ConnectCorvaneEvents,
// DisconnectCorvaneEvents.
//
// Model. The server takes a sink only when it binds the event interface's
// member names to their identifiers (its connection point asks the sink
// itself), so the sink names all four events and hands TransactionComplete
// to its handler; the others are ignored. Events arrive on the thread that
// connected the sink, while it pumps.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

// A new POS interface object (IPOS4) of the server, a local server reached
// over the root's bus; raises 429 when the server cannot be started.
vb::ObjectRef NewCorvanePOS();

class CorvaneEventSink : public com::Dispatchable<CorvaneEventSink> {
public:
    using Handler = std::function<void(std::int32_t lUniqueID, std::int32_t lResult)>;
    explicit CorvaneEventSink(Handler onComplete) : onComplete_(std::move(onComplete)) {}
    // No more handling (the handler's owner goes).
    void Detach() { onComplete_ = nullptr; }

    static const com::MemberTable& Members();

private:
    Handler onComplete_;
};

// Advises a new sink calling `onComplete` on `pos`'s IPOSEvent point into
// `sink` and `cookie`; raises the failure (459 without the point).
void ConnectCorvaneEvents(const vb::ObjectRef& pos, CorvaneEventSink::Handler onComplete, vb::ObjectRef& sink,
                          std::uint32_t& cookie);
// Detaches `sink` and unadvises it from `pos` (when it is still there).
void DisconnectCorvaneEvents(const vb::ObjectRef& pos, vb::ObjectRef& sink, std::uint32_t& cookie);

} // namespace vx::eft
