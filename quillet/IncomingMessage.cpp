// IncomingMessage.cpp - the routing of received messages.
#include "quillet/IncomingMessage.h"

#include "quillet/CQuilletCtrl.h"
#include "quillet/CXmlDocument.h"
#include "quillet/PropertyMapping.h"
#include "quillet/QuilletState.h"

namespace vx::quillet {

namespace {

// Every kind the client program may send.
const ClassicKind kClassicKinds[] = {
    {'m', "transaction reply", true, HandleClassicReply},
    {'n', "last-transaction reply", true, HandleClassicReply},
    {'g', "logon or merchant-configuration reply", true, HandleClassicReply},
    {'h', "cheque reply", true, HandleClassicReply},
    {'j', "card query reply", true, HandleClassicReply},
    {'k', "status reply", true, HandleClassicReply},
    {'p', "settlement reply", true, HandleClassicReply},
    {'?', "last-receipt reply", true, HandleClassicReply},
    {'c', "receipt reprint and recall reply", true, HandleClassicReply},
    {'0', "panel reply", true, HandleClassicReply},
    {'z', "self-test reply", true, HandleClassicReply},
    {'}', "card swipe reply", true, HandleClassicReply},
    {'.', "receipt header", false, HandleClassicNotice},
    {'V', "receipt text", false, HandleClassicNotice},
    {'S', "display text", false, HandleClassicNotice},
    {'E', "key press", false, HandleClassicNotice},
    {';', "communications request", false, HandleClassicNotice},
    {'{', "PIN pad state", false, HandleClassicNotice},
    {'X', "PIN pad offline", false, HandleClassicNotice},
    {'!', "client identification", false, HandleClassicNotice},
    {'*', "reserved reply", false, HandleClassicNotice},
    {'&', "reserved reply", false, HandleClassicNotice},
    {'=', "reserved reply", false, HandleClassicNotice},
};

// A missing child and one without text both give "", so callers cannot tell them apart.
std::string ChildText(const CXmlElement& root, std::string_view name) {
    const int index = root.FindChild(name);
    return index < 0 ? std::string() : root.ChildAt(index).GetText();
}

// The first child element of the root's child `name`, or null.
const CXmlElement* FirstChildOf(const CXmlElement& root, std::string_view name) {
    // The pointer leads into the tree under `root` and is valid only while that tree exists
    // unchanged.
    const int index = root.FindChild(name);
    if (index < 0 || root.ChildAt(index).ChildCount() == 0) return nullptr;
    return &root.ChildAt(index).ChildAt(0);
}

} // namespace

const ClassicKind* FindClassicKind(char first) {
    for (const ClassicKind& kind : kClassicKinds) {
        if (kind.first == first) return &kind;
    }
    return nullptr;
}

// Routes one received text. Without the bridge marker its first character picks a handler from the
// table, and an unknown character is dropped. With the marker it is parsed, and the first match of
// event, error and method decides; the others are not looked at.
void CQuilletCtrl::ReceiveMessage(const std::string& text) {
    if (text.empty()) return;
    if (text.find(kBridgeMarker) == std::string::npos) {
        const ClassicKind* kind = FindClassicKind(text[0]);
        if (kind && kind->handle) kind->handle(*this, text);
        return;
    }
    // A parse that fails keeps what it built; only the elements looked for count.
    const CXmlDocument document(text);
    const CXmlElement& root = document.Root();
    // Stored before any handling, because replies are addressed to the last source. A message
    // without the element empties it instead of keeping the previous sender.
    ModuleState().lastSource = ChildText(root, "MERROW_SOURCE");
    // The event's name is the name of the first element inside MERROW_EVENT, and that element's
    // children carry the values. An empty MERROW_EVENT counts as absent, so the checks below still
    // run.
    if (const CXmlElement* event = FirstChildOf(root, "MERROW_EVENT")) {
        const ReceivedEvent* known = FindReceivedEvent(event->Name());
        // The order matters: a reset after the copy-in would wipe the values just received, and an
        // event fired before it would show the host old ones.
        if (known && known->resets) ResetProperties();
        CopyIn(props_, *event);
        if (known) HandleReceivedEvent(*this, *known);
        return;
    }
    // The element's presence is enough; its content is not read.
    if (root.FindChild("MERROW_ERROR") >= 0) {
        // Idle, there is no request to fail: nothing fires.
        if (busy_) FailPendingRequest();
        return;
    }
    if (const CXmlElement* method = FirstChildOf(root, "MERROW_METHOD")) {
        // The properties are filled before the answer is made, and the message's id goes along
        // with it; a missing id is passed as "".
        CopyIn(props_, *method);
        const std::string messageId = ChildText(root, "MERROW_MSGID");
        AnswerMethodCall(*this, method->Name(), ModuleState().lastSource, messageId);
    }
}

} // namespace vx::quillet
