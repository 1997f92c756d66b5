// clsPostTender.cpp - the post-tender hook (see clsPostTender.h).
#include "eft/session/clsPostTender.h"

#include "eft/EftModule.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionChecks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/TillEvents.h"
#include "platform/vb/Variant.h"

namespace vx::eft {
namespace {

using com::ArgType;

com::ClassInfo Describe() {
    return com::DescribeClass<clsPostTender>(EftRegistration(kPostTenderProgId, "{3AB8D576-D649-4F90-892C-DA700091E9F2}"));
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& clsPostTender::Members() {
    // The table is built on the first call and then shared by every instance, so it must hold
    // nothing that belongs to one object.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsPostTender>("clsPostTender")
            .Method("Process", {com::ByVal(ArgType::Object, "objSession")},
                    [](clsPostTender& self, auto a) {
                        const vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return vb::Variant(self.Process(session));
                    })
            .Build();
    return table;
}

bool clsPostTender::Process(const vb::ObjectRef&) {
    const char* const procedure = "POST Tender Process";
    try {
        // The card approvals of the posted sale are no longer pending.
        RunTillEvent(TillEvent::Posted);
        // A provider number without a case here lands in the default and so depends on the offline
        // flag. With the register offline, provider 7 answers True and provider 2 answers False;
        // online, both answer True.
        switch (gLocalSettings.gintProgramActivateValue) {
        case 1:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
            return true;
        default:
            return !gflagTerminalOffline;
        }
    } catch (const vb::VbError& e) {
        // Control falls through to the False below. RunTillEvent runs before the provider is
        // looked at, so an error in it answers False even for provider 1.
        msgError(e, procedure, 0);
    }
    return false;
}

} // namespace vx::eft
