// UKLinkWindow.cpp - the exchange file names and their sweep.
#include "eft/uk_link/UKLinkWindow.h"

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"

#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/UKLinkText.h"

#include "platform/files/VbFileStatements.h"
#include "platform/forms/Clock.h"
#include "platform/forms/Controls.h"
#include "platform/forms/DeadlineWait.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Format.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

std::string gstrTrackData;
bool gblnReferralRequested = false;

void UKLinkWindow::InitialiseFileNames() {
    mstrFileBase = gstrDataDirectory + "T000" + vb::Format(vb::Variant(static_cast<std::int32_t>(gCardAuth.TillID)), "0000");
    mstrTinFile = mstrFileBase + ".tin";
    mstrInFile = mstrFileBase + ".in";
    mstrOutFile = mstrFileBase + ".out";
    mstrTouFile = mstrFileBase + ".tou";
    mstrCcvFile = mstrFileBase + ".ccv";
    mstrCcrFile = mstrFileBase + ".ccr";
    mstrTcnFile = mstrFileBase + ".tcn";
    mstrCnfFile = mstrFileBase + ".cnf";
    mstrIINFile = mstrFileBase + ".IIN";
    m_strFileData.clear();
    mstrShareGroup = ExchangeShareGroup();
}

void UKLinkWindow::KillAllFiles(bool cancelFollows) {
    for (const std::string* name : {&mstrInFile, &mstrOutFile, &mstrCnfFile, &mstrCcrFile, &mstrCcvFile, &mstrTinFile,
                                    &mstrTouFile, &mstrTcnFile}) {
        if (name->empty()) continue;
        // A reversal the peer has not taken yet stays for it: deleting it
        // would leave its approval charged with no sale. Only where the
        // link's cancel message follows its own reversal (Cancel) does the
        // sweep take it, as the original did.
        const int mode = gLocalSettings.gintProgramActivateValue;
        const bool keepsReversal = mode == kModeSelvaneFile ||
                                   (mode == kModeSelvanePortwayfile && !(mblnReversalSent && cancelFollows));
        if (name == &mstrCnfFile && keepsReversal && HoldsUnreadReversal(*name)) {
            LinkLog("---------------- The reversal in " + *name + " waits for the server; not removed");
            continue;
        }
        DeleteExchangeFile(*name);
    }
}

bool UKLinkWindow::EndedOnErrorCode(const OutRecord& out) {
    // A result that is empty or no number ends the transaction as an error
    // result does (the conversion failed on it and left the popup waiting).
    const vb::Variant resultField(out.Result);
    bool failed = true;
    if (!out.Result.empty() && vb::IsNumeric(resultField)) {
        const double value = vb::CDbl(resultField);
        failed = value < 0 || (gLocalSettings.gintProgramActivateValue == kModeSelvanePellam && value == 7);
    }
    if (!failed) return false;
    msgResponse("Error: " + out.Message, 0);
    m_finished = true;
    gblnSuccess = false;
    UnloadWindow();
    return true;
}

bool UKLinkWindow::ShowResultLabels(const OutRecord& out) {
    if (!gblnReversed) {
        LinkInfoLabel(5).Caption(out.Scheme);
        LinkInfoLabel(7).Caption(LinkTranslate(out.Message));
    }
    if (out.TerminateLoop != "1") return false;
    if (!gblnReversed) {
        if (!out.Referral.empty()) {
            LinkInfoLabel(9).Caption(LinkTranslate("MID") + ": " + out.Merchant + "  " + LinkTranslate("TID") + ": " +
                                     out.TerminalID);
        }
        LinkInfoLabel(8).Caption(" " + out.AuthorisationCode);
    }
    StopWaitTimer();
    gintWaitTicks = 0;
    return true;
}

void UKLinkWindow::ProcessEvents() {
    forms::DoEvents();
}

bool UKLinkWindow::AwaitEvents(const std::function<bool()>& done, std::int64_t deadlineMs, const std::string& what) {
    const bool ended = forms::PumpUntilDeadline(forms::ThreadQueue::Current(), done, deadlineMs, what);
    // What came with the end (the socket's event) is served too, as a turn
    // of the user interface would.
    if (ended) forms::DoEvents();
    return ended;
}

std::int64_t UKLinkWindow::MonotonicMs() {
    return forms::clock::NowMs();
}

std::string UKLinkWindow::BoxText(UKBox box) {
    return LinkBox(box).Text();
}

void UKLinkWindow::SetBoxText(UKBox box, const std::string& text) {
    LinkBox(box).Text(text);
}

} // namespace vx::eft
