// TenderState.cpp - the tender screens' shared state and line steps.
#include "eft/tender/TenderState.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

// Holds the tender in hand and the per-tender entries, with the steps the dialogs take on them. An
// entry is tied to its host tender only by the tender's Key as text, so AddTenderEntry must have
// been given that same text before TenderEntryOf can find it. Both need gcolTenderEntries to exist
// already, as neither creates it.
vb::ObjectRef gobjTender;
vb::Ref<vb::Collection> gcolTenderEntries;
vb::Ref<clsRMSTenderReadOnlyData> gobjTenderEntry;
bool gblnRefund = false;
// CardAuth owns this flag; the weak definition lets the library link while
// CardAuth's own definition is absent, and yields to it when present.
vb::Ref<OutRecord> gobjTenderOutRecord;
vb::ObjectRef gobjCardAuth;

bool NewerHost() { return gdblPOS2009Version > 1.1; }

bool CashBackOn() { return gintEnableCashBack != 0; }

vb::Ref<clsRMSTenderReadOnlyData> TenderEntryOf(const vb::ObjectRef& tender) {
    if (!gcolTenderEntries) vb::Raise(91);
    const std::string key = vb::CStr(com::Get(tender, "Key"));
    auto entry = vb::Ref<clsRMSTenderReadOnlyData>::From(gcolTenderEntries->Item(vb::Variant(key)).GetObject());
    // Callers use the result without a null test, so an item that is not a tender entry must end
    // here as error 13.
    if (!entry) vb::Raise(13);
    return entry;
}

void AddTenderEntry(const std::string& key) {
    if (!gcolTenderEntries) vb::Raise(91);
    gobjTenderEntry = vb::MakeObject<clsRMSTenderReadOnlyData>();
    gcolTenderEntries->Add(vb::Variant(vb::ObjectRef(gobjTenderEntry)), vb::Variant(key));
}

void MarkValidated(const vb::ObjectRef& tender) {
    if (NewerHost()) {
        com::Call(tender, "ForceValidation");
    } else {
        com::Let(tender, "ValidationState", 11);
    }
}

void CancelTenderLine(const vb::ObjectRef& tender, bool edcUnprocessed) {
    if (gblnRefund) {
        // Making the two amounts equal brings the line to a net of zero: a sale line with 20.00 in
        // gets 20.00 out.
        com::Let(tender, "AmountIn", com::Get(tender, "AmountOut"));
    } else {
        com::Let(tender, "AmountOut", com::Get(tender, "AmountIn"));
    }
    if (edcUnprocessed) com::Let(tender, "EDCProcessed", false);
    com::Call(tender, "Reset");
}

void ResetTenderState() {
    gobjTender.Reset();
    gcolTenderEntries.Reset();
    gobjTenderEntry.Reset();
    gblnRefund = false;
    gobjTenderOutRecord.Reset();
    gobjCardAuth.Reset();
}

// A shared value added above also needs its line in ResetTenderState, or it outlives the reset.
VX_EFT_STATE(ResetTenderState);

} // namespace vx::eft
