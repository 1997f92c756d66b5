// IncomingMessage.h - where the control hands each message its link
// delivers: bridge messages (XML, recognised by "<MERROW_BRIDGE>" anywhere
// in the text) by their elements, classic fixed-layout messages by their
// first character.
//
// Exports: ClassicKind, FindClassicKind, EndsRequest, ReceivedEvent,
// FindReceivedEvent, kBridgeMarker, and the handlers the routing calls.
//
// The routing itself is CQuilletCtrl::ReceiveMessage. The classic kinds
// hang in a table with their handlers (ClassicMessages.cpp), the named
// received events in another (ReceivedEvents.cpp); an event name the table
// lacks is copied in and fires nothing. Replies are taken whether or not a
// request is pending: a late one (after an acknowledgement time-out, a card
// query that freed the control, a replaced request) still reaches the host.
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

// When a received event ends the request in progress.
enum class EndsRequest { No, AfterFiring, BeforeFiring };

// A received event by its element's name: whether it resets the
// properties before the copy-in, the event it fires and whether it ends
// the request; or a handling of its own.
struct ReceivedEvent {
    const char* name;
    bool resets;
    const char* fires;                          // null: none
    EndsRequest ends;
    void (*handle)(CQuilletCtrl& control);      // in place of the plain firing
};

// The event named `name` (exact bytes), or null.
const ReceivedEvent* FindReceivedEvent(const std::string& name);

// What the routing runs for a received event after the copy-in
// (ReceivedEvents.cpp).
void HandleReceivedEvent(CQuilletCtrl& control, const ReceivedEvent& event);
// The answer to a method call of the client program, after its copy-in.
void AnswerMethodCall(CQuilletCtrl& control, const std::string& method, const std::string& source,
                      const std::string& messageId);

// Shared by the bridge events and the classic notices.
// A receipt announcement: the collection stops, and starts again when
// `settlementMarks` during a settlement; PrintReceiptEvent fires with `type`
// when it is one of `named`, nothing for "U", "S" for any other letter.
void AnnounceReceipt(CQuilletCtrl& control, bool settlementMarks, char type, std::string_view named);
// A receipt text in Receipt: collected during a settlement, else fired as "R".
void DeliverReceiptText(CQuilletCtrl& control);
// The settlement's outcome: the collected receipt first, then
// SettlementEvent; the request ends.
void DeliverSettlement(CQuilletCtrl& control);
// A PIN pad report "P": Ready by `state`; not ready while a request is in
// progress fails it (busy "B", control panel "C", else offline).
void PinPadReport(CQuilletCtrl& control, char state);
// The print reply: an empty PrintReply to the last source.
void SendPrintReply(CQuilletCtrl& control);
// The classic message handlers (ClassicMessages.cpp), by kind.
void HandleClassicReply(CQuilletCtrl& control, const std::string& message);
void HandleClassicNotice(CQuilletCtrl& control, const std::string& message);

} // namespace vx::quillet
