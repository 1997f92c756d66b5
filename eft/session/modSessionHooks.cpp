// modSessionHooks.cpp - the hooks' shared values, the PIN entry device
// check and the VUR 2009 printer set-up (see modSessionHooks.h).
#include "eft/session/modSessionHooks.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionTokens.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Clock.h"
#include "platform/forms/DeadlineWait.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

bool gflagPEDConnected = false;
std::int16_t gintEntryPoint = 0;
bool gflagGiftCardLoad = false;
bool gflagGiftCardBalance = false;
double gdblGiftCardBalance = 0;

namespace {

// The evaluation of an answer of more than five characters; false when the
// answer has no field list (the check then ends with an empty answer).
bool EvaluatePedAnswer(const std::string& answer) {
    if (answer.find(',') == std::string::npos) {
        gflagPEDConnected = false;
        return false;
    }
    std::string field = GetNextToken(vb::Variant(answer), ",");
    for (int n = 2; n <= 18; ++n) field = GetNextToken(vb::Variant::Null(), ",");
    if (vb::Trim(field).empty()) {
        gflagPEDConnected = false;
    } else if (field.find("Disconnected") != std::string::npos) {
        gflagPEDConnected = false;
    } else {
        gflagPEDConnected = true;
    }
    return true;
}

std::size_t AnswerLength() { return vb::Trim(gstrPEDResponse).size(); }

} // namespace

std::int64_t PedWaitBoundMs() {
    const std::string text = vb::Trim(gLocalSettings.gstrDeviceTimeOut);
    std::int64_t seconds = kDefaultPedWaitSeconds;
    if (!text.empty() && vb::IsNumeric(vb::Variant(text))) {
        const double value = vb::Val(text);
        if (value >= 1 && value <= 86400) seconds = static_cast<std::int64_t>(value);
    }
    return seconds * 1000;
}

vb::Variant CheckPedConnection() {
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    forms::ProcedureScope scope("CheckPedConnection");
    // The bound covers the form's connect as well: an unreachable device
    // must not hold the start of the POS either.
    const std::int64_t deadline = forms::clock::NowMs() + PedWaitBoundMs();

    const vb::ObjectRef form = com::CreateObject("EFT.frmPellam_PEDCheck");
    com::Call(form, "SendPEDRq");

    // An answer already held (from an earlier check) ends the check at once,
    // unevaluated. Otherwise the device's answer is waited for in one
    // blocking wait up to the bound: a device that is not there (its
    // connection refused) or says nothing leaves the wait asleep until then.
    if (AnswerLength() < 5) {
        forms::PumpUntilDeadline(queue, [] { return AnswerLength() >= 5; }, deadline, "the card terminal's device check");
        if (AnswerLength() < 5) {
            gflagPEDConnected = false;
            return vb::Variant();
        }
        if (AnswerLength() > 5 && !EvaluatePedAnswer(gstrPEDResponse)) return vb::Variant();
    }
    return vb::Variant(true);
}

void ShowFormModal(vb::ObjectRef& form, const char* progId) {
    if (!form) form = com::CreateObject(progId);
    com::Call(form, "Show", vb::Variant(std::int32_t{forms::vbModal}));
}

void UnloadFormObject(const vb::ObjectRef& form) {
    if (auto* face = dynamic_cast<forms::FormObject*>(form.Get())) {
        forms::Unload(face->Target());
        return;
    }
    // A form of the add-in made by ProgID is its own automation object.
    auto* own = dynamic_cast<forms::Form*>(form.Get());
    if (!own) vb::Raise(13);
    forms::Unload(*own);
}

std::string LoadPrinterSettingsPOS2009() { return {}; }

void ResetHookState() {
    gflagPEDConnected = false;
    gstrPEDResponse.clear();
    gintEntryPoint = 0;
    gflagGiftCardLoad = false;
    gflagGiftCardBalance = false;
    gdblGiftCardBalance = 0;
    glngDrovanTransNo = 0;
}

VX_EFT_STATE(ResetHookState);

} // namespace vx::eft
