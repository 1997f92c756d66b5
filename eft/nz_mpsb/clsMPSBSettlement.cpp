// clsMPSBSettlement.cpp - the MPSB settlement entries (see clsMPSBSettlement.h).
#include "eft/nz_mpsb/clsMPSBSettlement.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/frmMPSBPopUp.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using vb::Variant;

// Title passed to msgError by both entries, so a failure in Process and one in ProcessBO show the
// same source text.
constexpr const char* kSource = "clsMPSBSettlement Process";

com::ClassInfo Describe() {
    return com::DescribeClass<clsMPSBSettlement>(
        EftRegistration(kMPSBSettlementProgId, "{53419BB8-E036-4EEF-8889-E3FBEEF5E717}"),
        {com::GuidOf("{C513F09C-205D-4FE4-9ECD-9F4C0A8AE1BD}")});
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& clsMPSBSettlement::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsMPSBSettlement>("clsMPSBSettlement")
            .Method("Process", {com::ByVal(com::ArgType::Object, "objSession")},
                    [](clsMPSBSettlement& self, auto a) {
                        // An argument that is not an object becomes an empty reference instead of
                        // raising an error, so Process then takes its path without a session.
                        const vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return Variant(self.Process(session));
                    })
            .Method("ProcessBO", &clsMPSBSettlement::ProcessBO)
            .Build();
    return table;
}

// Replaces the global exchange, marks it as a settlement and only then creates and runs the popup.
// That order matters, because the popup works on gobjMPSBExch and must find the settlement mode
// already set.
bool clsMPSBSettlement::Settle() {
    gobjMPSBExch = com::CreateObject("EFT.clsMPSBExch");
    com::Let(gobjMPSBExch, "blnMPSBSettle", true);
    const vb::ObjectRef popup = com::CreateObject(kMPSBPopUpProgId);
    com::Let(popup, "Caption", std::string("MPSB Settlement"));
    com::Let(popup, "enMPSBTransactionType", static_cast<std::int16_t>(MPSB_SETTLEMENT));
    // Automatic takes its three arguments by reference, so each needs a variable of its own. The
    // amount and the cash start at zero, the record is an empty reference, and whatever comes back
    // in them is dropped.
    Variant amount{vb::Currency()};
    Variant record{vb::ObjectRef()};
    Variant cash{vb::Currency()};
    return vb::CBool(com::Call(popup, "Automatic", Variant::ByRef(amount), Variant::ByRef(record),
                               Variant::ByRef(cash)));
}

// Settle's answer is deliberately not returned: a declined settlement still gives true. False
// comes from a failed InitialiseObject or from a VbError, which is shown in the error box and goes
// no further.
bool clsMPSBSettlement::Process(const vb::ObjectRef& objSession) {
    try {
        if (objSession) {
            gobjSession = objSession;
            if (!InitialiseObject()) return false;
            Settle();
        }
        // Also reached without a session, when no exchange may have been made yet, hence the test.
        if (gobjMPSBExch) com::Let(gobjMPSBExch, "blnMPSBSettle", false);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, kSource, 0);
    }
    return false;
}

// Unlike Process, this takes no session, leaves gobjSession as it is and returns the popup's
// answer.
bool clsMPSBSettlement::ProcessBO() {
    try {
        if (!InitialiseObject()) return false;
        const std::string prepare = vb::Trim(gLocalSettings.gstrPrepareLog);
        if (gobjLog) {
            // Logging is on only when the trimmed setting is numeric and equals 1: " 1 " enables
            // it, while "", "0" and "yes" disable it.
            gobjLog->Enabled(!prepare.empty() && vb::IsNumeric(Variant(prepare)) && vb::Val(prepare) == 1);
            gobjLog->CreateLogFile("", "");
        }
        const bool approved = Settle();
        // Settle has replaced the global object, so the mode is cleared on the new exchange, after
        // its answer has been kept in approved.
        if (gobjMPSBExch) com::Let(gobjMPSBExch, "blnMPSBSettle", false);
        return approved;
    } catch (const vb::VbError& e) {
        msgError(e, kSource, 0);
    }
    return false;
}

} // namespace vx::eft
