// TillEvents.h - the points of a till's life that a provider's code must
// act on without the session core knowing the provider: the start of the POS
// and the posting of a sale.
//
// Exports: TillEvent, TillEventRegistrar, VX_TILL_EVENT, RunTillEvent.
//
// Model. A provider area registers a step for an event once, in its own
// source file, when the library loads (VX_TILL_EVENT); the hooks of the
// session core run the steps of their event in registration order. A step
// reports its own failures (it is called from a hook that must answer the
// host) and raises nothing.
#pragma once

namespace vx::eft {

enum class TillEvent {
    // The POS start hook, once the add-in's start-up has run.
    Start,
    // The hook after the host has posted a sale.
    Posted,
};

struct TillEventRegistrar {
    TillEventRegistrar(TillEvent event, void (*step)());
};

// Runs every step registered for `event`.
void RunTillEvent(TillEvent event);

} // namespace vx::eft

#define VX_TILL_EVENT_CAT2(a, b) a##b
#define VX_TILL_EVENT_CAT(a, b) VX_TILL_EVENT_CAT2(a, b)
#define VX_TILL_EVENT(event, step) \
    static const ::vx::eft::TillEventRegistrar VX_TILL_EVENT_CAT(vxTillEvent_, __LINE__)(event, step)
