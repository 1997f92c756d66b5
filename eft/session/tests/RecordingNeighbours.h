// RecordingNeighbours.h - small stand-ins registered under the names of the
// add-in's popups and provider classes ("EFT.frmUKPopup", ...), each
// recording its creation and its Load and Print_Rct calls in one shared list
// of events, so tests see what the start-up and the row readers made and
// called, in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/ClassTable.h"

namespace vx::eft::testing {

class RecordingNeighbours {
public:
    // Registers every neighbour (`missing` names left out, so creating them
    // fails as an unbuilt class does) for the life of the object.
    explicit RecordingNeighbours(const std::vector<std::string>& missing = {});
    ~RecordingNeighbours();

    // "New clsVxCCConfig#1", "Load clsVxCCConfig#1", "Print_Rct
    // clsCorvaneExch#1 <text>", in call order; #n counts the instances of a
    // name.
    static std::vector<std::string>& Events();
    // The events whose text starts with `prefix`.
    static std::vector<std::string> EventsStartingWith(const std::string& prefix);

private:
    std::vector<std::unique_ptr<com::ScopedClass>> classes_;
};

} // namespace vx::eft::testing
