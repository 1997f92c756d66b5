// clsSpain.cpp - the end-of-service hook of the Spanish provider (see
// clsSpain.h).
#include "eft/spain/clsSpain.h"

#include "eft/EftModule.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionChecks.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/vb/Variant.h"

namespace vx::eft {
namespace {

using com::ArgType;

// The host's transaction type on which the service end leaves the popup alone.
constexpr std::int32_t kKeepPopupTransactionType = 14;

com::ClassInfo Describe() {
    return com::DescribeClass<clsSpain>(EftRegistration(kSpainProgId, "{6F0C2B1E-8A53-4D7C-9E21-5B4A7D3C9F10}"));
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& clsSpain::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsSpain>("clsSpain")
            .Method("Process", {com::ByVal(ArgType::Object, "objSession")},
                    [](clsSpain& self, auto a) {
                        const vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return vb::Variant(self.Process(session));
                    })
            .Build();
    return table;
}

bool clsSpain::Process(const vb::ObjectRef& objSession) {
    try {
        if (gflagTerminalOffline) return true;
        if (vb::CLng(com::GetPath(objSession, "Transaction.TransactionType")) == kKeepPopupTransactionType) return true;
        if (gLocalSettings.gintProgramActivateValue == cActivateSpainVivored) UnloadPopup(gobjSpainPopup);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return false;
}

} // namespace vx::eft
