// IncomingMessage.h - where the control hands each message its link
// delivers: bridge messages (XML, recognised by "<MERROW_BRIDGE>" anywhere
// in the text) by their elements, classic fixed-layout messages by their
// first character.
//
// Exports: ClassicKind, FindClassicKind, ReceivedEvent, FindReceivedEvent,
// kBridgeMarker.
//
// The routing itself is CQuilletCtrl::ReceiveMessage. The handlers of the
// classic replies and notices and of the named received events hang in the
// tables here; a kind or event whose handler the control does not have
// changes nothing beyond what the routing itself does (an event's copy-in).
#pragma once

#include <string>
#include <string_view>

namespace vx::quillet {

class CQuilletCtrl;
class CXmlElement;

inline constexpr std::string_view kBridgeMarker = "<MERROW_BRIDGE>";

// A classic message kind by its first character.
struct ClassicKind {
    char first;
    const char* kind;
    bool reply;   // a reply to a request; else a notice
    void (*handle)(CQuilletCtrl& control, const std::string& message);
};

// The kind of `first`, or null for a character no kind starts with.
const ClassicKind* FindClassicKind(char first);

// A received event by its element's name: what it resets before the
// copy-in, and how it fires.
struct ReceivedEvent {
    const char* name;
    void (*reset)(CQuilletCtrl& control);
    void (*fire)(CQuilletCtrl& control);
};

// The event named `name` (exact bytes), or null.
const ReceivedEvent* FindReceivedEvent(const std::string& name);

} // namespace vx::quillet
