// TillEvents.cpp - the registered steps of the till's events.
#include "eft/session/TillEvents.h"

#include <utility>
#include <vector>

namespace vx::eft {

namespace {

std::vector<std::pair<TillEvent, void (*)()>>& Steps() {
    static std::vector<std::pair<TillEvent, void (*)()>> steps;
    return steps;
}

} // namespace

TillEventRegistrar::TillEventRegistrar(TillEvent event, void (*step)()) { Steps().emplace_back(event, step); }

void RunTillEvent(TillEvent event) {
    for (const auto& [when, step] : Steps()) {
        if (when == event) step();
    }
}

} // namespace vx::eft
