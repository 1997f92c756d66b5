// CPOSInterface.h - the server's POS-side object, created as `POSInterface`:
// the POS hands its card and product input to the transaction data store,
// starts transactions, administration functions and utilities in the EFTPOS
// engine, reads the outcome, and hears of status changes, print banners and
// completed transactions through `IPOSEvent`.
//
// Exports: CPOSInterface, ThePOSObject.
//
// Interfaces: `IPOS` to `IPOS4` (one dual interface, dispatch identifiers 1 to
// 39, the object's IDispatch), `IPOSProductData` (by name, or by slot),
// `IConnectionPointContainer` with the one point for `IPOSEvent`. Members
// answer statuses: a failing one reaches a caller that asks for statuses
// (com::InvokeForStatus) bit for bit. A relayed member calls the engine's
// advised `IEFTIF` sinks and copies the engine's `ResultCode` and
// `ResultText` into this object's result: S_OK, or 0xFFFFFFFF when the
// engine's member failed, no engine is advised ("No Connection to Kestrel
// Engine", `FAILED`) or the engine's result cannot be read ("Interface error
// on Kestrel Engine", `FAILED`). The store's `AcquirerType` goes back to
// `ACQUIRER_NONE` after every relayed request unless its result is
// `IN_PROGRESS`. A code or text the engine writes while the relay is under
// way (SetResultText, SendTransactionCompleteEvent) is its answer to the
// request and stays. Out-pointers are the by-reference arguments of the dispatch
// face, so the E_POINTER answers of a null one have no counterpart here.
//
// Free-threaded: members run on the caller's worker thread; the result fields
// are guarded by the result lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/Connections.h"
#include "platform/com/MemberTable.h"

namespace vx::kestrel {

class CPOSInterface : public com::Dispatchable<CPOSInterface>,
                      public com::ConnectionPointContainer,
                      public ConnectionOwner {
public:
    // Registers the object as the process's POS object.
    CPOSInterface();
    ~CPOSInterface() override;

    static const com::MemberTable& Members();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&events_}; }

    // Whether QueryInterface answers for `iid`.
    static bool Gives(const com::Guid& iid);

    std::int32_t ResultCode();
    vb::Variant ResultText();
    void SetResultCode(std::int32_t code);
    void SetResultText(std::string_view text);
    void SetResult(std::int32_t code, std::string_view text);

    // Fires one `IPOSEvent` to the POS's sinks.
    void FireEvent(std::int32_t dispid, std::vector<vb::Variant> args);

private:
    // The relay of a start request or put to IEFTIF member `slot`.
    void Relay(int slot, std::vector<vb::Variant> args);
    // The writes counted when a relay began; EndRelay stores the engine's
    // code and text it read unless the engine wrote them since.
    struct RelayMark {
        std::uint64_t codeWrites = 0;
        std::uint64_t textWrites = 0;
    };
    void EndRelay(const RelayMark& mark, std::int32_t code, std::string_view text);

    std::mutex resultLock_;
    std::int32_t resultCode_ = 0;
    std::shared_ptr<const std::string> resultText_;
    // Bumped by each write of the code or of the text: a relay that ends
    // after the engine wrote one during it keeps the engine's.
    std::uint64_t codeWrites_ = 0;
    std::uint64_t textWrites_ = 0;
    EventPoint events_;
};

// The process's POS object (null when none is made).
vb::Ref<CPOSInterface> ThePOSObject();

} // namespace vx::kestrel
