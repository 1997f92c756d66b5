// clsShowTender.h - the add-in's hook of the host's tender step
// ("EFT.clsShowTender", host hook type 2).
//
// Exports: clsShowTender, kShowTenderProgId, ResetShowTenderState.
//
// Model: Process resets the sale's state, starts the add-in on the first
// entry, switches the log, settles South-African gift cards left over from
// earlier sales and loads those the sale sells (provider 11), then shows the
// add-in's tender screen frmTender modally and answers False (the add-in has
// handled the tender), or True when the host is to tender by itself (a
// register flagged offline, the add-in's screen switched off). The
// neighbours frmTender, frmSADrovanPopUP and the exchange gobjDrovanExch are
// reached by name. The class keeps no state of its own.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kShowTenderProgId = "EFT.clsShowTender";

class clsShowTender : public com::Dispatchable<clsShowTender> {
public:
    static const com::MemberTable& Members();

    // The tender hook with the host session, in its fourteen steps. Any
    // run-time error (a missing session included, at step 6) shows the error
    // box "ShowTender" with the step reached and answers False.
    bool Process(const vb::ObjectRef& objSession);

    // Settles the left-over gift-card loads of VxEFT_CorvaneTrans that are
    // this till's (its register's, or stored without a register): a row
    // with ProFlag 0 is aborted and deleted whatever the abort answered; one
    // with ProFlag 1 is reprinted as copy 1 and copy 2 and deleted when
    // either print worked; other rows stay. True; errors raise to the caller.
    bool ConfirmUnLoadedGC();

private:
    bool GCValidation();
    bool CheckDrovanGCItem();
    bool LoadGC(vb::Currency& curAmount);
    void setParameters();
};

// The tender screen's and the South-African popup's instances, made on first
// use (tests).
void ResetShowTenderState();

} // namespace vx::eft
