// CorvaneEvents.cpp - the POS interface object's event sink (see CorvaneEvents.h).
#include "eft/nz_mpsb/CorvaneEvents.h"

#include "kestrel/KestrelInterfaces.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Creation.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// The server is another process: creation loads the local-server transport
// the first time it is needed.
vb::ObjectRef NewCorvanePOS() {
    return com::CreateObject(kestrel::CLSID_POSInterface, kestrel::IID_IPOS4);
}

// The table is built once, on the first call, and shared by every sink, so an entry reaches its
// own object only through the `self` it is handed.
const com::MemberTable& CorvaneEventSink::Members() {
    using com::ArgType;
    using com::ByVal;
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<CorvaneEventSink> b("IPOSEvent");
        // This event and the two banner events are accepted with empty bodies; only
        // TransactionComplete leads to a call.
        b.Sub("EFTPOSStatusChange", {ByVal(ArgType::Long, "eNewStatus")}, [](CorvaneEventSink&, auto) {})
            .Id(kestrel::kEFTPOSStatusChange);
        b.Sub("EndPrintBanner", {ByVal(ArgType::Long, "eReceiptType")}, [](CorvaneEventSink&, auto) {})
            .Id(kestrel::kEndPrintBanner);
        b.Sub("StartPrintBanner", {ByVal(ArgType::Long, "eReceiptType")}, [](CorvaneEventSink&, auto) {})
            .Id(kestrel::kStartPrintBanner);
        b.Sub("TransactionComplete", {ByVal(ArgType::Long, "lUniqueID"), ByVal(ArgType::Long, "lResult")},
              [](CorvaneEventSink& self, auto a) {
                  // Kept for the call: the handler may disconnect the sink.
                  const Handler handler = self.onComplete_;
                  // An empty handler turns the event into a no-op. Otherwise both arguments are
                  // converted to Long and passed on as unique ID, then result.
                  if (handler) handler(vb::CLng(a[0]), vb::CLng(a[1]));
              })
            .Id(kestrel::kTransactionComplete);
        return b.Build();
    }();
    return table;
}

void ConnectCorvaneEvents(const vb::ObjectRef& pos, CorvaneEventSink::Handler onComplete, vb::ObjectRef& sink,
                          std::uint32_t& cookie) {
    // Ends an earlier connection first, as overwriting `sink` and `cookie` would lose what is
    // needed to end it. `pos` must be the object that gave the cookie.
    DisconnectCorvaneEvents(pos, sink, cookie);
    com::ConnectionPoint* point = com::FindConnectionPoint(pos, kestrel::IID_IPOSEvent);
    if (!point) vb::Raise(459, "EFT", "Object or class does not support the set of events");
    vb::ObjectRef made(new CorvaneEventSink(std::move(onComplete)));
    std::uint32_t given = 0;
    const com::HRESULT hr = point->Advise(made, &given);
    if (com::Failed(hr)) com::RaiseHResult(hr);
    // Set only once Advise has succeeded; if anything above raises, `sink` stays null and a later
    // disconnect does nothing.
    sink = made;
    cookie = given;
}

void DisconnectCorvaneEvents(const vb::ObjectRef& pos, vb::ObjectRef& sink, std::uint32_t& cookie) {
    if (!sink) return;
    // Comes before the server is contacted, so it happens even when `pos` is null or Unadvise
    // raises. The cast relies on `sink` holding what ConnectCorvaneEvents put there.
    static_cast<CorvaneEventSink&>(*sink.Get()).Detach();
    if (pos) {
        try {
            if (com::ConnectionPoint* point = com::FindConnectionPoint(pos, kestrel::IID_IPOSEvent))
                point->Unadvise(cookie);
        } catch (const vb::VbError&) {
            // A server that is gone has dropped the connection itself.
        }
    }
    // Reached after a swallowed VbError too, so a repeated call stops at the null check.
    sink = nullptr;
    cookie = 0;
}

} // namespace vx::eft
