// clsDrvShwBalance.cpp - the gift-card balance button's command (see
// clsDrvShwBalance.h).
#include "eft/south_africa/clsDrvShwBalance.h"

#include "eft/EftModule.h"
#include "eft/data/SettingNumbers.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionHooks.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/clsRegistry.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/GiftCardBalanceRun.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using com::ArgType;

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kProcedure = "Process of Enquiry balance";

com::ClassInfo Describe() {
    return com::DescribeClass<clsDrvShwBalance>(
        EftRegistration(kDrvShwBalanceProgId, "{5887C35B-CD76-42B4-B6CA-823E9BD972F3}"),
        {com::GuidOf("{110E95EC-AE77-462D-B076-9C5500A3045B}")});
}
VX_EFT_CLASS(Describe);

// The till's provider as the add-in key holds it now: the button may be
// pressed before anything started the add-in.
std::int32_t ActiveProvider() {
    clsRegistry registry;
    std::string text;
    registry.GetData(2, kAddInKey, "ProgramActivate", text);
    // A missing or blank value counts as provider 0, which makes Process answer True without doing
    // anything.
    return vb::Trim(text).empty() ? 0 : LongSetting("ProgramActivate", text);
}

} // namespace

const com::MemberTable& clsDrvShwBalance::Members() {
    // Built once, at the first call, and shared by all objects of the class.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsDrvShwBalance>("clsDrvShwBalance")
            .Method("Process", {com::ByRef(ArgType::Object, "objSession")},
                    [](clsDrvShwBalance& self, auto a) {
                        // An argument that is no object becomes an empty reference instead of an
                        // error at this point.
                        vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return vb::Variant(self.Process(session));
                    })
            .Build();
    return table;
}

bool clsDrvShwBalance::Process(vb::ObjectRef& objSession) {
    try {
        // The run works on its own reference, so a later change of the caller's variable does not
        // affect it.
        const vb::ObjectRef session = objSession;
        // Tested before anything is started or stored, so a till of another provider keeps its
        // session and log as they are.
        if (ActiveProvider() != cActivateSADrovan) return true;
        gobjSession = session;
        // Comes before StartBalanceLog, which reads the settings and raises 91 without a log
        // object. A failed start-up answers False with no message from here.
        if (!InitialiseObject()) return false;
        StartBalanceLog();
        gflagGiftCardBalance = true;
        gblnBalanceAgain = false;
        // The enquiry finishes first; BalanceAnswer then reads the status it left in the shared
        // exchange.
        return BalanceAnswer(CheckGCBalance(session));
    } catch (const vb::VbError& e) {
        // Catches what the start-up, StartBalanceLog and BalanceAnswer raise. Errors inside the
        // enquiry were already shown by EnquireBalance under its own name.
        msgError(e, kProcedure, 0);
        return false;
    }
}

bool clsDrvShwBalance::CheckGCBalance(const vb::ObjectRef& objSession) {
    return EnquireBalance(objSession, "CheckGCBalance");
}

} // namespace vx::eft
