// IncomingMessage.cpp - the routing of received messages.
#include "quillet/IncomingMessage.h"

#include "quillet/CQuilletCtrl.h"
#include "quillet/CXmlDocument.h"
#include "quillet/PropertyMapping.h"
#include "quillet/QuilletState.h"

namespace vx::quillet {

namespace {

// Every kind the client program may send; the handlers come with the
// replies and notices.
const ClassicKind kClassicKinds[] = {
    {'m', "transaction reply", true, nullptr},
    {'n', "last-transaction reply", true, nullptr},
    {'g', "logon or merchant-configuration reply", true, nullptr},
    {'h', "cheque reply", true, nullptr},
    {'j', "card query reply", true, nullptr},
    {'k', "status reply", true, nullptr},
    {'p', "settlement reply", true, nullptr},
    {'?', "last-receipt reply", true, nullptr},
    {'c', "receipt reprint and recall reply", true, nullptr},
    {'0', "panel reply", true, nullptr},
    {'z', "self-test reply", true, nullptr},
    {'}', "card swipe reply", true, nullptr},
    {'.', "receipt header", false, nullptr},
    {'V', "receipt text", false, nullptr},
    {'S', "display text", false, nullptr},
    {'E', "key press", false, nullptr},
    {';', "communications request", false, nullptr},
    {'{', "PIN pad state", false, nullptr},
    {'X', "PIN pad offline", false, nullptr},
    {'!', "client identification", false, nullptr},
    {'*', "reserved reply", false, nullptr},
    {'&', "reserved reply", false, nullptr},
    {'=', "reserved reply", false, nullptr},
};

// The named events the control fires come with the received events; a
// name not listed is copied in and fires nothing.
const ReceivedEvent* const kReceivedEvents = nullptr;
constexpr int kReceivedEventCount = 0;

// The reply to a method call of the client program, by method name, comes
// with the print reply; until then a method call is copied in only.
void (*const kMethodReply)(CQuilletCtrl&, const std::string& method, const std::string& source,
                           const std::string& messageId) = nullptr;

std::string ChildText(const CXmlElement& root, std::string_view name) {
    const int index = root.FindChild(name);
    return index < 0 ? std::string() : root.ChildAt(index).GetText();
}

// The first child element of the root's child `name`, or null.
const CXmlElement* FirstChildOf(const CXmlElement& root, std::string_view name) {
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

const ReceivedEvent* FindReceivedEvent(const std::string& name) {
    for (int i = 0; i < kReceivedEventCount; ++i) {
        if (name == kReceivedEvents[i].name) return &kReceivedEvents[i];
    }
    return nullptr;
}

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
    ModuleState().lastSource = ChildText(root, "MERROW_SOURCE");
    if (const CXmlElement* event = FirstChildOf(root, "MERROW_EVENT")) {
        const ReceivedEvent* known = FindReceivedEvent(event->Name());
        if (known && known->reset) known->reset(*this);
        CopyIn(props_, *event);
        if (known && known->fire) known->fire(*this);
        return;
    }
    if (root.FindChild("MERROW_ERROR") >= 0) {
        // Idle, there is no request to fail: nothing fires.
        if (busy_) FailPendingRequest();
        return;
    }
    if (const CXmlElement* method = FirstChildOf(root, "MERROW_METHOD")) {
        CopyIn(props_, *method);
        const std::string messageId = ChildText(root, "MERROW_MSGID");
        if (kMethodReply) kMethodReply(*this, method->Name(), ModuleState().lastSource, messageId);
    }
}

} // namespace vx::quillet
