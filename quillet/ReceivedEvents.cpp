// ReceivedEvents.cpp - the named events of bridge messages, the receipts
// and their print replies, the PIN pad reports, and the answer to the
// client program's method calls.
#include "quillet/CQuilletCtrl.h"
#include "quillet/CXmlDocument.h"
#include "quillet/IncomingMessage.h"
#include "quillet/QuilletState.h"

#include <cstdio>

namespace vx::quillet {

namespace {

using E = EndsRequest;

// `Success` arrives holding the outcome of the looked-up transaction. It is copied to
// `LastTxnSuccess` before being overwritten with true, which then stands for the look-up itself;
// swapping the two lines would lose the outcome. Both are set before the event, so a handler of
// the host reads the final values.
void GetLastTransaction(CQuilletCtrl& c) {
    QuilletProperties& p = c.Properties();
    p.SetBool(dispid::LastTxnSuccess, p.Bool(dispid::Success));
    p.SetBool(dispid::Success, true);
    c.FireEvent("GetLastTransactionEvent");
    c.EndRequest();
}

void InProgress(CQuilletCtrl& c) { c.FireEvent("InProgress", {vb::Variant(true)}); }

void RequestComms(CQuilletCtrl& c) {
    const QuilletProperties& p = c.Properties();
    c.FireEvent("RequestCommsEvent",
                {vb::Variant(p.Text(dispid::PinPadComPort)), vb::Variant(p.Bool(dispid::QvlReservedBool1))});
}

void KeyDown(CQuilletCtrl& c) {
    const QuilletProperties& p = c.Properties();
    c.FireEvent("KeyDownEvent",
                {vb::Variant(p.Long(dispid::QvlReservedProperty1)), vb::Variant(p.Long(dispid::QvlReservedProperty2))});
}

const std::string& Marks(CQuilletCtrl& c) { return c.Properties().Text(dispid::QvlReservedString5); }

// With marks "C01S" the third and fourth characters are '1' and 'S', so collection may begin, and
// 'C' is the announced type. Marks shorter than four characters never start a collection, and
// empty marks pass '\0' as the type. The print reply goes out in every case, even when nothing is
// announced.
void PrePrintReceipt(CQuilletCtrl& c) {
    const std::string marks = Marks(c);
    AnnounceReceipt(c, marks.size() >= 4 && marks[2] == '1' && marks[3] == 'S', marks.empty() ? '\0' : marks[0],
                    "ACDGLM");
    SendPrintReply(c);
}

void PrintReceipt(CQuilletCtrl& c) {
    // Marks starting with 'U' hold back the text just as they hold back the announcement; the
    // reply is still sent.
    if (!Marks(c).starts_with('U')) DeliverReceiptText(c);
    SendPrintReply(c);
}

void Display(CQuilletCtrl& c) {
    QuilletModuleState& state = ModuleState();
    const QuilletProperties& p = c.Properties();
    if (p.Text(dispid::QvlReservedString5).starts_with("zNOSHOW")) state.showDialogEnabled = true;
    const std::string& reserved = p.Text(dispid::QvlReservedString1);
    // Fewer than eight characters leave the flag as it was. "00000000" turns it off, while
    // "00000001" turns it on.
    if (reserved.size() >= 8) state.reservedMethod1Enabled = !reserved.starts_with("00000000");
    c.FireEvent("DisplayEvent");
}

// Marks of "P" alone pass '\0', which PinPadReport treats as not ready. Marks that start with
// neither "P" nor "Z*" change nothing and fire nothing.
void PinpadStatus(CQuilletCtrl& c) {
    const std::string marks = Marks(c);
    if (marks.starts_with('P')) {
        PinPadReport(c, marks.size() > 1 ? marks[1] : '\0');
    } else if (marks.starts_with("Z*")) {
        c.SetError(118);
        c.FireEvent("QvlReserved3");
    }
}

// A row either names the event to fire and when to end the request, or gives a handler. Rows with
// a handler keep null and E::No in those columns, since HandleReceivedEvent returns right after
// the handler and would not look at them; such a handler must call EndRequest itself where the
// request is to end. QueryCardEvent is the one row that ends the request before its event fires.
const ReceivedEvent kReceivedEvents[] = {
    {"SelfTestEvent", false, "SelfTestEvent", E::AfterFiring, nullptr},
    {"SettlementCutoverEvent", false, "SettlementCutoverEvent", E::No, nullptr},
    {"SettlementEnquiryEvent", false, "SettlementEnquiryEvent", E::No, nullptr},
    {"StatusEvent", true, "StatusEvent", E::AfterFiring, nullptr},
    {"GetLastTransactionEvent", true, nullptr, E::No, GetLastTransaction},
    {"ChequeVerifyEvent", true, "ChequeVerifyEvent", E::AfterFiring, nullptr},
    {"ConfigMerchantEvent", true, "ConfigMerchantEvent", E::AfterFiring, nullptr},
    {"DisplayStatusEvent", false, "DisplayStatusEvent", E::AfterFiring, nullptr},
    {"LogonEvent", true, "LogonEvent", E::AfterFiring, nullptr},
    {"QueryCardEvent", true, "QueryCardEvent", E::BeforeFiring, nullptr},
    {"ReprintReceiptEvent", false, "ReprintReceiptEvent", E::AfterFiring, nullptr},
    {"TransactionEvent", true, "TransactionEvent", E::AfterFiring, nullptr},
    {"CardSwipeEvent", false, "CardSwipeEvent", E::AfterFiring, nullptr},
    {"DisplaySettlementEvent", false, "DisplaySettlementEvent", E::AfterFiring, nullptr},
    {"InProgress", false, nullptr, E::No, InProgress},
    {"QvlReserved1", false, "QvlReserved1", E::No, nullptr},
    {"QvlReserved2", false, "QvlReserved2", E::No, nullptr},
    {"QvlReserved3", false, "QvlReserved3", E::No, nullptr},
    {"ControlPanelEvent", false, "ControlPanelEvent", E::AfterFiring, nullptr},
    {"GetLastReceiptEvent", false, "GetLastReceiptEvent", E::AfterFiring, nullptr},
    {"InvokeAppletEvent", false, "InvokeAppletEvent", E::No, nullptr},
    {"RequestCommsEvent", false, nullptr, E::No, RequestComms},
    {"SettlementReconcileEvent", false, "SettlementReconcileEvent", E::No, nullptr},
    {"QvlReserved4", false, "QvlReserved4", E::No, nullptr},
    {"SoftwareDownloadEvent", false, "SoftwareDownloadEvent", E::No, nullptr},
    {"SoftwareActivateEvent", false, "SoftwareActivateEvent", E::No, nullptr},
    {"QvlReserved5", false, "QvlReserved5", E::No, nullptr},
    {"PrePrintReceiptEvent", false, nullptr, E::No, PrePrintReceipt},
    {"PrintReceiptEvent", false, nullptr, E::No, PrintReceipt},
    {"JournalViewerEvent", false, "JournalViewerEvent", E::AfterFiring, nullptr},
    {"SetupPinPadEvent", false, "SetupPinPadEvent", E::AfterFiring, nullptr},
    {"KeyDownEvent", false, nullptr, E::No, KeyDown},
    {"ShowDialogEvent", false, "ShowDialogEvent", E::No, nullptr},
    {"SettlementEvent", true, nullptr, E::No, DeliverSettlement},
    {"QvlReserved6", false, "QvlReserved6", E::No, nullptr},
    {"QvlReserved7", false, "QvlReserved7", E::No, nullptr},
    {"DisplayEvent", false, nullptr, E::No, Display},
    {"CentralSettlementEvent", false, "CentralSettlementEvent", E::No, nullptr},
    {"SetFocusEvent", false, "SetFocusEvent", E::No, nullptr},
    {"SetAutoLogonTimeEvent", false, "SetAutoLogonTimeEvent", E::No, nullptr},
    {"CommsTestEvent", false, "CommsTestEvent", E::No, nullptr},
    {"TestCommsEvent", false, "TestCommsEvent", E::No, nullptr},
    {"GetPendingEvent", false, "GetPendingEvent", E::No, nullptr},
    {"PinpadStatusEvent", false, nullptr, E::No, PinpadStatus},
};

// The root of a reply from the control: source "POS", then `destination`.
CXmlElement& StartReply(CXmlDocument& document, const std::string& destination) {
    // The element returned belongs to `document`, which the caller must keep until the reply is
    // written.
    CXmlElement& root = document.Root();
    root.SetName("MERROW_BRIDGE");
    root.ChildAt(root.AddChild("MERROW_SOURCE")).SetText("POS");
    root.ChildAt(root.AddChild("MERROW_DESTINATION")).SetText(destination);
    return root;
}

// The receipt laid out in lines of `width`, each ended by CR LF; a final
// part shorter than a line is not taken, and a width that is no width
// leaves the receipt as it is.
std::string WrappedReceipt(const std::string& receipt, std::int32_t width) {
    if (width <= 0) return receipt;
    const std::size_t w = static_cast<std::size_t>(width);
    std::string out;
    // The division gives the number of whole lines: 50 characters at width 24 make two lines, 52
    // characters with their line ends.
    for (std::size_t k = 0; k < receipt.size() / w; ++k) out += receipt.substr(k * w, w) + "\r\n";
    return out;
}

} // namespace

// The match is exact, including case. An unknown name gives null; otherwise the pointer refers to
// the static table and stays valid.
const ReceivedEvent* FindReceivedEvent(const std::string& name) {
    for (const ReceivedEvent& event : kReceivedEvents) {
        if (name == event.name) return &event;
    }
    return nullptr;
}

void HandleReceivedEvent(CQuilletCtrl& control, const ReceivedEvent& event) {
    // A handler takes over completely, so its row's `fires` and `ends` have no effect.
    if (event.handle) {
        event.handle(control);
        return;
    }
    // At most one of the two EndRequest calls runs. Which one decides whether the host's event
    // handler runs with the request already ended or still open.
    if (event.ends == EndsRequest::BeforeFiring) control.EndRequest();
    if (event.fires) control.FireEvent(event.fires);
    if (event.ends == EndsRequest::AfterFiring) control.EndRequest();
}

void AnnounceReceipt(CQuilletCtrl& control, bool settlementMarks, char type, std::string_view named) {
    QuilletModuleState& state = ModuleState();
    // Assigned on each announcement, so a later receipt without the marks stops a collection. It
    // stands before the 'U' return because an unannounced receipt must still update it.
    state.settlementCollecting = settlementMarks && state.lastMethod == "DoSettlement";
    if (type == 'U') return;
    // With "ACDGLM" as `named`, 'C' is announced as "C", while 'X' or a missing type is announced
    // as "S".
    const bool known = type != '\0' && named.find(type) != std::string_view::npos;
    control.FireEvent("PrintReceiptEvent", {vb::Variant(known ? std::string(1, type) : std::string("S"))});
}

void DeliverReceiptText(CQuilletCtrl& control) {
    QuilletModuleState& state = ModuleState();
    // While a settlement is collected, each receipt part is appended and no event fires;
    // DeliverSettlement later hands the parts over as one text.
    if (state.settlementCollecting) {
        state.settlementText += control.Properties().Text(dispid::Receipt);
        return;
    }
    control.FireEvent("PrintReceiptEvent", {vb::Variant(std::string("R"))});
}

void DeliverSettlement(CQuilletCtrl& control) {
    QuilletModuleState& state = ModuleState();
    if (state.settlementCollecting) {
        // The "R" event carries no text, so the host has to find the whole receipt in the property
        // by the time it fires.
        control.Properties().SetText(dispid::Receipt, state.settlementText);
        control.FireEvent("PrintReceiptEvent", {vb::Variant(std::string("R"))});
        control.FireEvent("SettlementEvent");
        // Flag and text are cleared together, so the next settlement does not begin with this
        // one's receipt.
        state.settlementCollecting = false;
        state.settlementText.clear();
    } else {
        control.FireEvent("SettlementEvent");
    }
    control.EndRequest();
}

// Only '1' means ready. Any other state clears `Ready`, but fails a request only when one is
// pending: 'B' sets error 123, 'C' 124 and the rest 118. The error is set before
// FailPendingRequest, so it is in place when the request fails.
void PinPadReport(CQuilletCtrl& control, char state) {
    const bool ready = state == '1';
    control.Properties().SetBool(dispid::Ready, ready);
    if (ready || !control.Busy()) return;
    control.SetError(state == 'B' ? 123 : state == 'C' ? 124 : 118);
    control.FailPendingRequest();
}

void SendPrintReply(CQuilletCtrl& control) {
    CXmlDocument document;
    // The reply is addressed to the source of the last bridge message, so `lastSource` must
    // already hold it when a print handler runs.
    CXmlElement& root = StartReply(document, ModuleState().lastSource);
    CXmlElement& method = root.ChildAt(root.AddChild("MERROW_METHOD"));
    method.AddChild("PrintReply");
    // A refused reply is not sent again: the client program asks anew.
    control.SendText(document.WriteDocument(), true);
}

void AnswerMethodCall(CQuilletCtrl& control, const std::string& method, const std::string& source,
                      const std::string& messageId) {
    QuilletModuleState& state = ModuleState();
    // 255 stands until one of the two print methods has run; any other method is still answered,
    // with "Print Failed".
    int result = 255;
    if (method == "PrintReceipt" || method == "PrintReceiptEvent") {
        QuilletProperties& p = control.Properties();
        // The text is taken before the first event because a host handler may change `Receipt`
        // while it runs. It is written back before the "R" event, which tells the host to read it.
        // Only "PrintReceipt" is wrapped to the line width.
        const std::string text =
            method == "PrintReceipt" ? WrappedReceipt(p.Text(dispid::Receipt), state.lineWidth) : p.Text(dispid::Receipt);
        control.FireEvent("PrintReceiptEvent", {vb::Variant(state.receiptType)});
        p.SetText(dispid::Receipt, text);
        control.FireEvent("PrintReceiptEvent", {vb::Variant(std::string("R"))});
        result = 0;
    }
    CXmlDocument document;
    CXmlElement& root = StartReply(document, source);
    root.ChildAt(root.AddChild("MERROW_MSGID")).SetText(messageId);
    CXmlElement& event = root.ChildAt(root.AddChild("MERROW_EVENT"));
    CXmlElement& reply = event.ChildAt(event.AddChild("PrintReceipt"));
    char code[16];
    std::snprintf(code, sizeof code, "%i", result);
    reply.ChildAt(reply.AddChild("ResponseCode")).SetText(code);
    reply.ChildAt(reply.AddChild("ResponseText")).SetText(result == 0 ? "OK" : "Print Failed");
    control.SendText(document.WriteDocument(), true);
}

} // namespace vx::quillet
