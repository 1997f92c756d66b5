// RecordingNeighbours.h - small stand-ins registered under the names of the
// add-in's popups and provider classes ("EFT.frmUKPopup", ...), each
// recording its creation and its Load and Print_Rct calls in one shared list
// of events, so tests see what the start-up and the row readers made and
// called, in order. Among them: the receipt renderer "EFT.clsReceipt"
// (records its two command builders), the card record "EFT.clsTrackData"
// (text properties Card, ExpiryDate, PIN, Address, CVV, ValidFrom,
// IssueNumber), the UK card configuration "EFT.clsVxCCConfig" (VxCC,
// IgnoreAddress, PostalCodeCaptionIndex, set by the test), and the console's
// windows "EFT.frmMain", "EFT.frmConnection", "EFT.frmLogin" and
// "EFT.frmSplash", plain forms of those names that record "Load <name>",
// "Show <name>" (at activation) and "Unload <name>"; a test
// plays the operator on them (a Call step setting gflagConnected or
// gflagLoggedIn, then a Close step).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ClassTable.h"
#include "platform/vb/ObjectRef.h"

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

    // The values a recording card record holds, by property name.
    static std::map<std::string, std::string> TrackDataOf(const vb::ObjectRef& record);

private:
    std::vector<std::unique_ptr<com::ScopedClass>> classes_;
};

} // namespace vx::eft::testing
