// clsSADrvShwBalance.cpp - the second gift-card balance command (see
// clsSADrvShwBalance.h).
#include "eft/south_africa/clsSADrvShwBalance.h"

#include "eft/EftModule.h"
#include "eft/session/modSessionHooks.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/south_africa/GiftCardBalanceRun.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using com::ArgType;

// Registers a COM class whose one method, Process, runs a gift-card balance enquiry for the host.
// Process starts the log, marks the run as a balance run and passes the session through LoadGC to
// EnquireBalance; BalanceAnswer turns the outcome into the result.
com::ClassInfo Describe() {
    return com::DescribeClass<clsSADrvShwBalance>(
        EftRegistration(kSADrvShwBalanceProgId, "{C92524B1-5DFF-41CC-A5C4-E976EE83303E}"),
        {com::GuidOf("{3D899360-DB6E-46BA-BC82-4DF8B2A22496}")});
}
VX_EFT_CLASS(Describe);

} // namespace

const com::MemberTable& clsSADrvShwBalance::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsSADrvShwBalance>("clsSADrvShwBalance")
            .Method("Process", {com::ByRef(ArgType::Object, "objSession")},
                    [](clsSADrvShwBalance& self, auto a) {
                        vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return vb::Variant(self.Process(session));
                    })
            .Build();
    return table;
}

bool clsSADrvShwBalance::Process(vb::ObjectRef& objSession) {
    try {
        // Holds a reference of its own during the enquiry, since objSession is the caller's
        // variable.
        const vb::ObjectRef session = objSession;
        StartBalanceLog();
        // Must be set before the enquiry: DrvGetTokenDetails reads it and then refuses a card
        // whose tender is not a voucher.
        gflagGiftCardBalance = true;
        return BalanceAnswer(LoadGC(session));
    } catch (const vb::VbError& e) {
        msgError(e, "Process of Enquiry balance", 0);
        return false;
    }
}

bool clsSADrvShwBalance::LoadGC(const vb::ObjectRef& objSession) { return EnquireBalance(objSession, "LoadGC"); }

} // namespace vx::eft
