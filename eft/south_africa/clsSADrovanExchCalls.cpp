// clsSADrovanExchCalls.cpp - the exchange's set-up steps and the translation
// of a failed agent code.
#include "eft/south_africa/clsSADrovanExch.h"

#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionHooks.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/DrovanShared.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using namespace drovan;
const auto Step = DrovanStep;

// Length of the blank text handed to gf_translate_rc; the shared description is trimmed
// afterwards, so the padding does not reach it.
constexpr std::size_t kTranslationSize = 512;
constexpr std::int32_t kPrintColumns = 42;
constexpr std::int32_t kPrintBufferSize = 1024;


} // namespace

// Common end of the agent steps: keeps the code in lngTransRC_ and turns it into the step's
// result. On 0 the shared status and error values stay as they were; on any other code they are
// overwritten through TranslateDrovanError, so a step can simply return Finish(rc).
bool clsSADrovanExch::Finish(std::int32_t rc) {
    lngTransRC_ = rc;
    if (rc == 0) return true;
    vb::Variant code(rc);
    TranslateDrovanError(code);
    return false;
}

// Publishes a failed code on the shared object and then raises DrovanError. The result is true
// whatever the code was, so callers return their own false. The shared values are written before
// the event fires, so a handler that reads them finds this failure and not an earlier one.
bool clsSADrovanExch::TranslateDrovanError(vb::Variant& lngErrorCode) {
    std::string text(kTranslationSize, ' ');
    DrovanApi::gf_translate_rc(vb::CLng(lngErrorCode), text);
    LetShared("drvTransStatus", std::int32_t{Aborted});
    LetShared("ErrorCode", vb::CLng(lngErrorCode));
    LetShared("ErrorDescription", vb::Trim(text));
    // The event gets its own copy of the text, untrimmed and by reference: a handler that changes
    // it does not alter the shared ErrorDescription.
    vb::Variant message(text);
    vb::Variant args[] = {vb::Variant::ByRef(message)};
    events_.Fire("DrovanError", args);
    return true;
}

bool clsSADrovanExch::DrvInitlise() {
    Step("------- Inside DrvInitlise");
    const std::int32_t rc = DrovanApi::gf_initialise("1");
    if (Finish(rc)) return true;
    // Relies on Finish having just stored the translated text in ErrorDescription.
    forms::MsgBox(vb::CStr(Shared("ErrorDescription")), forms::vbOKOnly, "Error");
    return false;
}

bool clsSADrovanExch::DrvOpenTransaction() {
    Step(" 1   ------- Inside DrvOpenTransaction");
    // Not handled here: a time-out that is no number, or out of range,
    // reaches the caller.
    const std::int32_t timeout =
        vb::CLng(vb::Variant(vb::CDbl(vb::Variant(gLocalSettings.gstrDeviceTimeOut)) * 1000.0));
    const std::int32_t rc = DrovanApi::ft2_open_transaction(0, lngDrvTransHandle, timeout);
    lngTransRC_ = rc;
    // Written before the code is looked at, so ReferenceNumber is replaced after a failed open
    // too.
    LetShared("ReferenceNumber", std::to_string(lngDrvTransHandle));
    return Finish(rc);
}

// Cuts the value to width, drops trailing blanks, then cuts to keep, and sends what is left
// through call. With the cashier's 11 and 10, "ABCDEFGHIJKL" becomes "ABCDEFGHIJK" and then
// "ABCDEFGHIJ".
bool clsSADrovanExch::SendText(const char* stepLine, const std::string& value, std::size_t width, std::size_t keep,
                               std::int32_t (*call)(std::int32_t, const std::string&)) {
    Step(stepLine);
    std::string text = vb::RTrim(vb::Left(value, static_cast<std::int32_t>(width)));
    text = vb::Left(text, static_cast<std::int32_t>(keep));
    // A blank value counts as done: the agent is not called and lngTransRC_ keeps the code of the
    // step before.
    if (text.empty()) return true;
    return Finish(call(lngDrvTransHandle, text));
}

// Width and keep are both 21 here, so the second cut in SendText changes nothing.
bool clsSADrovanExch::DrvSetSubtenant() {
    return SendText(" 4   ------- Inside DrvSetSubtenant", vb::CStr(Shared("strSubtenant")), 21, 21,
                    &DrovanApi::gf_set_subtenant);
}

bool clsSADrovanExch::DrvSetLineofBusiness() {
    return SendText(" 3   ------- Inside DrvSetLineofBusiness", vb::CStr(Shared("strLineofBusiness")), 21, 21,
                    &DrovanApi::gf_set_line_of_business);
}

bool clsSADrovanExch::DrvSetWorkstation() {
    return SendText(" 5   ------- Inside DrvSetWorkstation", vb::CStr(Shared("strWorkstation")), 21, 21,
                    &DrovanApi::gf_set_workstation);
}

bool clsSADrovanExch::DrvSetCashier() {
    return SendText(" 6   ------- Inside DrvSetCashier", vb::CStr(Shared("strCashierName")), 11, 10,
                    &DrovanApi::gf_set_cashier);
}

// A reference of zero is sent as "0", unlike the till and department steps, which skip zero.
bool clsSADrovanExch::DrvSetReference() {
    Step(" 7   ------- Inside DrvSetReference");
    const std::string reference = std::to_string(vb::CLng(Shared("lngReference")));
    return Finish(DrovanApi::gf2_set_reference(lngDrvTransHandle, reference));
}

bool clsSADrovanExch::DrvSetTill() {
    const std::int16_t till = GetintTill();
    // Zero means no till to send. The test comes before the trace line, so a skipped step leaves
    // no entry in the log.
    if (till == 0) return true;
    Step(" 8   ------- Inside DrvSetTill");
    return Finish(DrovanApi::gf_set_till(lngDrvTransHandle, till));
}

bool clsSADrovanExch::DrvSetDepartment() {
    if (m_intDepartment == 0) return true;
    Step(" 9   ------- Inside DrvSetDepartment");
    return Finish(DrovanApi::gf_set_department(lngDrvTransHandle, m_intDepartment));
}

// A shared amount that cannot be converted ends in the handler: it is logged, shown and answered
// with false, and lngTransRC_ still holds the previous step's code because Finish was not reached.
bool clsSADrovanExch::DrvSetPurchaseAmount() {
    try {
        const vb::Variant amount = Shared("Amount");
        Step(" 10   ------- Inside DrvSetPurchaseAmount Amount=" + vb::CStr(amount));
        return Finish(DrovanApi::ft_set_purchase_amount(lngDrvTransHandle, vb::CLng(amount)));
    } catch (const vb::VbError& e) {
        Step("------- Inside Error handling part of the DrvSetPurchaseAmount ---------err.desc=" + e.Description());
        msgError(e, "DrvSetPurchaseAmount", 0);
        return false;
    }
}

// Has no handler of its own, so a conversion error in the amount goes on to the caller instead of
// becoming false.
bool clsSADrovanExch::DrvSetRefundAmount() {
    const vb::Variant amount = Shared("Amount");
    Step(" 11   ------- Inside DrvSetRefundAmount Amount=" + vb::CStr(amount));
    return Finish(DrovanApi::ft2_set_refund_amount(lngDrvTransHandle, 1, vb::CLng(amount)));
}

// Uses the same agent call as DrvSetCashBackAmount, but with the shared Amount instead of
// CashBack.
bool clsSADrovanExch::DrvSetpayment() {
    try {
        const vb::Variant amount = Shared("Amount");
        Step(" 13   ------- Inside DrvSetpayment Amount=" + vb::CStr(amount));
        if (!Finish(DrovanApi::ft_set_payment_amount(lngDrvTransHandle, vb::CLng(amount)))) return false;
        Step("----------------------END of the DrvSetpayment");
        return true;
    } catch (const vb::VbError& e) {
        Step("------- Inside Error handling part of the DrvSetpayment -------err.desc=" + e.Description());
        msgError(e, "DrvSetpayment", 0);
        return false;
    }
}

// Fetches slip number intRctNo for the current handle and prints it. Callers set or advance
// intRctNo first: ConfirmLoadedGC asks for 1 and then 2, DrvAbortTransaction adds one. True does
// not prove that paper came out, since a blank slip also returns true.
bool clsSADrovanExch::DrvPrintData() {
    try {
        // In a gift card balance run, slips above 2 are not even asked for.
        if (gflagGiftCardBalance && intRctNo > 2) return true;
        Step(" 30   ------- Inside DrvPrintData");
        std::string buffer(kPrintBufferSize, ' ');
        std::int32_t out1 = 0, out2 = 0, out3 = 0;
        const std::int32_t rc = DrovanApi::gf_print(lngDrvTransHandle, kPrintColumns, intRctNo, kPrintBufferSize,
                                                    buffer, out1, out2, out3);
        lngTransRC_ = rc;
        // Just these two codes fail the step here; with any other code the text in the buffer
        // decides what happens next.
        if (rc == FT_DOCUMENT_PRINT_FAILED || rc == FT_UNSUPPORTED) {
            vb::Variant code(rc);
            TranslateDrovanError(code);
            // Must follow TranslateDrovanError, which has just put this failure's text into
            // ErrorDescription.
            LetShared("strDrvReaderMsg", vb::CStr(Shared("ErrorDescription")));
            return false;
        }
        bool result = true;
        // In a balance run slip 2 is fetched but not printed; only slip 1 goes to the printer.
        // Outside such a run any slip with text is printed.
        if (!vb::Trim(buffer).empty() && (!gflagGiftCardBalance || intRctNo == 1)) {
            if (!Print_Drovan_Rct(buffer)) result = false;
        }
        return result;
    } catch (const vb::VbError& e) {
        msgError(e, "DrvPrintData", 0);
        return false;
    }
}

} // namespace vx::eft
