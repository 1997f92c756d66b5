// GiftCardBalanceRun.cpp - the shared steps of the gift-card balance
// commands (see GiftCardBalanceRun.h).
#include "eft/south_africa/GiftCardBalanceRun.h"

#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/clsLog.h"
#include "eft/south_africa/DrovanShared.h"
#include "eft/south_africa/clsSADrovanExch.h"
#include "eft/south_africa/frmSADrovanPopUP.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using drovan::DrovanStep;

// Checked access to the shared exchange: an empty reference and an object of another class both
// fail the cast and raise 91. EnquireBalance catches that itself, while BalanceAnswer lets it pass
// to the command.
clsSADrovanExch& SharedExchange() {
    auto* exchange = dynamic_cast<clsSADrovanExch*>(gobjDrovanExch.Get());
    if (!exchange) vb::Raise(91, "EnquireBalance", "Object variable or With block variable not set");
    return *exchange;
}

} // namespace

void StartBalanceLog() {
    const std::string text = vb::Trim(gLocalSettings.gstrPrepareLog);
    // The empty test comes first because an empty text cannot be converted. A text that is no
    // number raises here, before the log object is touched.
    const bool on = !text.empty() && vb::CInt(vb::Variant(text)) == 1;
    if (!gobjLog) vb::Raise(91);
    gobjLog->Enabled(on);
    gobjLog->CreateLogFile("", "");
    gobjLog->AppendNL(std::string(88, ' '));
    gobjLog->AppendNL("!!!!!!!!!!!!!Started logging date at time:" + vb::CStr(vb::Variant(vb::Now())) +
                      "!!!!!!!!!!!!!");
    gobjLog->AppendNL("---------------------- Vx Tender Version : " + AppVersionText() + " ---------------");
}

void SetBalanceParameters(const vb::ObjectRef& objSession) {
    gCardAuth.Popup = true;
    gCardAuth.PopupModal = true;
    const std::string timeOut = vb::Trim(gLocalSettings.gstrDeviceTimeOut);
    // An empty setting gives 0 instead of a conversion error.
    gCardAuth.TimeOut = timeOut.empty() ? std::int16_t{0} : vb::CInt(vb::Variant(timeOut));
    gCardAuth.TillID = vb::CInt(com::GetPath(objSession, "Register.Number"));
    // A name already stored wins over the session's; only a blank one is filled in.
    if (vb::Trim(gCardAuth.CashierName).empty())
        gCardAuth.CashierName = vb::CStr(com::GetPath(objSession, "Cashier.Name"));
    gCardAuth.StartSentinel = ";";
    gCardAuth.EndSentinel = "?";
    gCardAuth.StartSentinelTrack1 = "%";
    gCardAuth.EndSentinelTrack1 = "?";
    gCardAuth.StartSentinelTrack3 = "%";
    gCardAuth.EndSentinelTrack3 = "?";
}

bool EnquireBalance(const vb::ObjectRef& objSession, const std::string& inner) {
    try {
        DrovanStep("----------------------Inside DrvShwBalnace " + inner + " ---------");
        gobjPopup = com::CreateObject(kSADrovanPopUPProgId);
        SetBalanceParameters(objSession);
        bool result = false;
        // Fetched before the loop, so a missing exchange ends the run before the screen asks for a
        // card.
        clsSADrovanExch& x = SharedExchange();
        // The status is read after each enquiry, so at least one runs. With Retry, Retry, Sucess
        // the screen runs three times and only the third result is returned.
        do {
            // The enquiry runs on the screen's default instance, not on the
            // one just made, as the original did.
            result = forms::DefaultInstance<frmSADrovanPopUP>().ShowBalanceonCard();
            DrovanStep("----------------------Status=" + std::to_string(x.Status));
        } while (x.Status == clsSADrovanExch::Retry);
        // A True result counts only together with Sucess; under another status it is discarded.
        if (x.Status == clsSADrovanExch::Sucess) return result;
        DrovanStep("---------------------- Status=" + std::to_string(x.Status));
        return false;
    } catch (const vb::VbError& e) {
        // The shared status stays as it was when the error struck, and BalanceAnswer still reads
        // it: unless it is Cancel, the cashier sees the general message after this box.
        msgError(e, inner, 0);
        return false;
    }
}

// The status is looked at only after a failed enquiry, to tell a cancel from the rest. There is no
// handler here, so the caller must catch a 91 from SharedExchange.
bool BalanceAnswer(bool enquired) {
    if (enquired) return true;
    if (SharedExchange().Status == clsSADrovanExch::Cancel) return false;
    msgResponse("Can not show your Gift card balance...", 0);
    return false;
}

} // namespace vx::eft
