// clsSADrovanExchToken.cpp - the card's token details as the agent's reader
// or keyed track 2 gives them, the gift-card rules of a balance run and a
// load, and the skim validation of credit cards (three prompts for the
// embossed digits at most).
#include "eft/south_africa/clsSADrovanExch.h"

#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionHooks.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/DrovanShared.h"
#include "eft/south_africa/frmSetCardSkim.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using namespace drovan;
// Asks the proxy for the details of the card in the current transaction, checks that the card
// suits the run, and shares its tender type, holder name and account number. Track 2 data enters
// through DrvAuxilaryDetail, which sends it and then goes on to DrvGetTokenDetails. There a card
// with token type and tender type 0 must pass DrvSetSkimValidation, while a balance or load run
// accepts only a voucher. The proxy calls all use lngDrvTransHandle, and the last return code
// stays in lngTransRC_.
const auto Step = DrovanStep;

constexpr std::size_t kTrack2Width = 129;
// The capacity of the auxiliary details' byte output: nothing is expected
// back, and the proxy refuses any bytes past it.
constexpr std::int32_t kAuxiliaryBytes = 0;


} // namespace

// The message is read back from ErrorDescription after the code has been translated, so these
// steps must keep their order. Clearing blnDrvPinpad undoes the mark that DrvGetTokenDetails sets
// at its start.
void clsSADrovanExch::ReaderMessage(std::int32_t rc) {
    vb::Variant code(rc);
    TranslateDrovanError(code);
    LetShared("strDrvReaderMsg", vb::CStr(Shared("ErrorDescription")));
    LetShared("blnDrvPinpad", false);
}

bool clsSADrovanExch::DrvAuxilaryDetail() {
    Step(" 21   ------- Inside DrvAuxilaryDetail");
    const std::string track2 = vb::CStr(Shared("Track2Data"));
    const std::string sent = vb::RTrim(vb::Left(track2, static_cast<std::int32_t>(kTrack2Width)));
    const auto length = static_cast<std::int32_t>(vb::Trim(track2).size());
    // One element, because C++ has no array of length zero; the capacity passed on is 0.
    unsigned char bytes[1] = {};
    std::int32_t count = 0;
    const std::int32_t rc =
        DrovanApi::gf_auxiliary_details(lngDrvTransHandle, 3, sent, length, bytes, kAuxiliaryBytes, count);
    lngTransRC_ = rc;
    // The token details are read only after a 0 from the proxy; any other code goes to Finish.
    if (rc != 0) return Finish(rc);
    return DrvGetTokenDetails();
}

// True does not mean that a card was read: a proxy error and the gstrMotsValue switch return it
// too. The mark for stored details is blnReceivedTokenDtl, which this method sets but does not
// clear. False stands for a busy or retry answer, a failed skim validation, a refused card or a
// VbError.
bool clsSADrovanExch::DrvGetTokenDetails() {
    try {
        LetShared("blnDrvPinpad", true);
        Step(" 20   ------- Inside DrvGetTokenDetails");
        // Both outputs are filled to fixed widths, 20 and 51, which also wipes what an earlier
        // card left in them.
        strPANNo_.assign(20, ' ');
        holderName_.assign(51, ' ');
        const std::int32_t rc = DrovanApi::gf_get_token_details(lngDrvTransHandle, strPANNo_, holderName_,
                                                                enTokenType_, enTenderType_, enAcType_);
        lngTransRC_ = rc;
        Step("---------------------- lngTransRC= " + std::to_string(rc) +
             " lngDrvTransHandle= " + std::to_string(lngDrvTransHandle) + "  strPANNo= " + vb::Left(strPANNo_, 4) +
             " enTokenType= " + std::to_string(enTokenType_));
        Step("---------------------- enTenderType= " + std::to_string(enTenderType_) + " enAcType= " +
             std::to_string(enAcType_) + " gstrMOTSValue= " + gstrMotsValue);
        // Tested before the return code, so with this switch on even a busy reader or a code of 0
        // ends here, and no details are stored.
        if (vb::CBool(vb::Variant(gstrMotsValue))) {
            Step("---else gstrMOTSValue = False ");
            ReaderMessage(rc);
            blnDrvManualTokenDtl = false;
            return true;
        }
        // blnDrvPinpad stays on for these two codes; for other errors ReaderMessage turns it off.
        if (rc == FT_READER_BUSY || rc == FT_RETRY) {
            LetShared("blnDrvPinpad", true);
            return false;
        }
        if (rc != 0) {
            ReaderMessage(rc);
            return true;
        }
        if (enTokenType_ == 0 && enTenderType_ == 0 && !gflagGiftCardBalance && !gflagGiftCardLoad) {
            Step("---------------------- Before DrvSetSkimValidation");
            // Called by name on the shared exchange object, so the validation runs on that object
            // and the name must stay callable there.
            if (!vb::CBool(com::Call(gobjDrovanExch, "DrvSetSkimValidation"))) return false;
            Step("---------------------- After DrvSetSkimValidation");
        } else if (enTenderType_ != FT_VOUCHER && gflagGiftCardBalance) {
            Step("----------------------enTenderType <> FT_VOUCHER And blnChkGCBalance = True ");
            LetShared("ErrorDescription", std::string(kNotAGiftCard));
            return false;
        } else if (enTenderType_ != FT_VOUCHER && gflagGiftCardLoad) {
            Step("----------------------enTenderType <> FT_VOUCHER And blnLoadGC = True ");
            LetShared("ErrorDescription", std::string(kNotAGiftCard));
            return false;
        }
        LetShared("intTenderType", static_cast<std::int16_t>(enTenderType_));
        LetShared("CustomerName", holderName_);
        LetShared("AccountNumber", strPANNo_);
        LetShared("strDrvPanNo", strPANNo_);
        // Set last, so a failure while sharing the values leaves the mark untouched.
        blnReceivedTokenDtl = true;
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "DrvGetTokenDetails", 0);
        Step("---------------------- Inside Error Handler part of the DrvGetTokenDetails Err.desc=" + e.Description());
        return false;
    }
}

// The chain stops at the first accepted entry, so a success at the second prompt never opens the
// third. The names and numbers passed on serve only the trace and the error box.
bool clsSADrovanExch::DrvSetSkimValidation() {
    bool result = false;
    try {
        Step(" 26   ------- Inside DrvSetSkimValidation");
        if (SkimAttempt("DrvFirstsetskim", "26.1")) {
            Step("---------------------- drvFirstsetskim = True");
            result = true;
        } else if (SkimAttempt("DrvSecondsetskim", "26.2")) {
            Step("---------------------- drvSecondsetskim = TRue");
            result = true;
        } else if (SkimAttempt("DrvThirdsetskim", "26.3")) {
            Step("---------------------- drvThirdsetskim = True");
            result = true;
        }
        Step("---------------------- End of the function DrvSetSkimValidation");
    } catch (const vb::VbError& e) {
        msgError(e, "DrvSetSkimValidation", 0);
        Step("---------------------- Inside Error Handler part of the DrvSetSkimValidation Err.desc=" +
             e.Description());
        result = false;
    }
    return result;
}

// Shows the entry window, waits for it to close and sends what was entered. A non-zero code or a
// VbError counts as a failed attempt, after which DrvSetSkimValidation prompts again or gives up.
bool clsSADrovanExch::SkimAttempt(const char* name, const char* number) {
    try {
        Step(std::string(" ") + number + "   ------- Inside " + name);
        forms::DefaultInstance<frmSetCardSkim>().Show(forms::vbModal);
        // Cut and padded to 20 characters for the trace, then trimmed for the call: "1234" gains
        // 16 spaces and goes out as "1234" again.
        std::string field = vb::Left(frmSetCardSkim::strLastFour(), 20);
        field.resize(20, ' ');
        Step(std::string("---------------------- Inside ") + name + " strPanNumber=" + field);
        const std::int32_t rc = DrovanApi::ft_set_skim_validation(lngDrvTransHandle, vb::Trim(field));
        lngTransRC_ = rc;
        Step(std::string("---------------------- Inside ") + name + " lngTransRC=" + std::to_string(rc));
        return rc == 0;
    } catch (const vb::VbError& e) {
        msgError(e, name, 0);
        Step(std::string("---------------------- Inside Error Handler part of the ") + name +
             " Err.desc=" + e.Description());
        return false;
    }
}

} // namespace vx::eft
