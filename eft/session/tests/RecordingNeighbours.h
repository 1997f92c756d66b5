// RecordingNeighbours.h - small stand-ins registered under the names of the
// add-in's popups, screens and provider classes ("EFT.frmUKPopup", ...),
// each recording its creation and its calls in one shared list of events, so
// tests see what the start-up, the hooks and the row readers made and
// called, in order.
//
// The screens frmTender and frmSettlementAustralia are real forms: shown
// modally they record it and close themselves. The South-African popup and
// exchange play the scripted DrovanScript. The PIN-entry-device check form
// does what the add-in expects of it over a real TCP client: it connects to
// "PellamForPCIPAddress":"PellamForPCPortNo", sends "REQINFO,5" CR LF and
// stores an answer whose trimmed text is longer than five characters in
// gstrPEDResponse.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ClassTable.h"

#include <cstdint>

namespace vx::eft::testing {

// What the South-African stand-ins answer, in call order; an empty queue
// answers False (and leaves Status).
struct DrovanScript {
    struct Load {
        bool answer = true;        // ProcessInformation's success flag
        std::int16_t status = 3;   // the exchange's Status afterwards
    };
    std::deque<Load> loads;
    std::deque<bool> aborts;       // DrvAbortTransaction
    std::deque<bool> prints;       // DrvPrintData
    std::int16_t status = 0;       // Status of every exchange
};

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
    // The South-African script (emptied when the neighbours are made).
    static DrovanScript& Drovan();

private:
    std::vector<std::unique_ptr<com::ScopedClass>> classes_;
};

} // namespace vx::eft::testing
