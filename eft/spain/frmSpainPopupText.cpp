// frmSpainPopupText.cpp - the Spanish popup's amount and rate texts (the
// plug-in's digit texts against the comma texts shown and stored) and the
// save of a finished transaction into the working result record.
#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/spain/frmSpainPopup.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Turns amounts and rates between the plug-in's plain digit texts and the Spanish comma texts, and
// copies a finished transaction into the working result record. The two amount conversions mirror
// each other, as do the two rate conversions; the rate pair also leaves the number of decimals in
// mintRateDecimals. The methods keep a step number as they go, so the error box can tell how far
// they got. A conversion that fails answers "" through ConversionFailed, while the save answers
// false.
void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

// A failed conversion: the error box, the error line, and "".
std::string ConversionFailed(const vb::VbError& e, std::int32_t step, const char* name, const std::string& value) {
    msgError(e, "", step);
    Trace(std::string("Error occurred in ") + name + " with value = " + value);
    return "";
}

} // namespace

// Formats to two decimals and then drops the separator: 12.5 becomes "12,50" or "12.50", then
// "1250". Zero gives "000", and a minus sign is kept.
std::string frmSpainPopup::GetAmountWithoutSeparator(vb::Currency amount) {
    const std::string shown = vb::CStr(vb::Variant(amount));
    std::int32_t step = 1;
    try {
        Trace("Inside GetAmountWithoutSeparator with value = " + shown);
        std::string text = vb::Format(vb::Variant(amount), "0.00");
        step = 2;
        std::string digits;
        for (char c : text) {
            // Format writes the decimal sign of the locale in force, so both signs are dropped.
            if (c != '.' && c != ',') digits += c;
        }
        Trace("GetAmountWithoutSeparator with value = " + shown + " is Over");
        return digits;
    } catch (const vb::VbError& e) {
        return ConversionFailed(e, step, "GetAmountWithoutSeparator", shown);
    }
}

// Takes an amount in hundredths and puts the comma before the last two digits: "1250" gives
// "12,50". Smaller amounts are padded to three digits first, so "5" becomes "005" and then "0,05".
std::string frmSpainPopup::GetAmountWithSeparator(std::string text) {
    std::string value = text;
    std::int32_t step = 1;
    try {
        Trace("Inside GetAmountWithSeparator with value = " + text);
        // Read as a number first: a text that is none fails here.
        value = vb::Format(vb::Variant(vb::CDbl(vb::Variant(text))), "000");
        step = 2;
        std::string result;
        if (value == "0" || value == "000") {
            result = "0,00";
        } else {
            step = 3;
            const std::int32_t n = vb::Len(value);
            // The padding to three digits guarantees at least one digit left of the comma. From
            // here a failure is reported with the padded text, not the one passed in.
            result = vb::Left(value, n - 2) + "," + vb::Right(value, 2);
        }
        Trace("GetAmountWithSeparator with value = " + value + " is Over");
        return result;
    } catch (const vb::VbError& e) {
        return ConversionFailed(e, step, "GetAmountWithSeparator", value);
    }
}

// The first character tells how many of the nine digits after it are decimals. "4001234567" has d
// = 4 and digits "001234567", which gives "00123,4567"; leading zeros stay.
std::string frmSpainPopup::GetConversionRate(std::string text) {
    std::int32_t step = 1;
    try {
        Trace("Inside GetConversionRate with value = " + text);
        const std::int16_t d = vb::CInt(vb::Variant(vb::Left(text, 1)));
        // Keeps both lengths in the split below, 9 - d and d, from going negative.
        if (d < 0 || d > 9) vb::Raise(5, "frmSpainPopup", "Invalid procedure call or argument");
        mintRateDecimals = d;
        step = 2;
        const std::string digits = vb::Mid(text, 2);
        step = 3;
        // Relies on exactly nine digits after the first character; with fewer, the two halves
        // would overlap and repeat digits.
        const std::string result = vb::Left(digits, 9 - d) + "," + vb::Right(digits, d);
        Trace("GetConversionRate with value = " + text + "Is Over");
        return result;
    } catch (const vb::VbError& e) {
        return ConversionFailed(e, step, "GetConversionRate", text);
    }
}

// Reverses GetConversionRate: "00123,4567" has four decimals, so the result is "4" + "00123" +
// "4567". The part before the comma must be 9 - d characters wide for the result to have ten.
std::string frmSpainPopup::GetConversionRateN(std::string text) {
    std::int32_t step = 1;
    try {
        Trace("Inside GetConversionRateN with value = " + text);
        // A text that is no number fails here, before mintRateDecimals is touched. The "0" answer
        // leaves mintRateDecimals as it was too.
        if (vb::CLng(vb::Variant(vb::CDbl(vb::Variant(text)))) == 0) {
            Trace("GetConversionRateN with value = " + text + " Over");
            return "0";
        }
        step = 2;
        const std::int32_t p = vb::InStr(text, ",");
        step = 3;
        const std::string decimals = p == 0 ? text : vb::Mid(text, p + 1);
        const std::int32_t d = vb::Len(decimals);
        mintRateDecimals = static_cast<std::int16_t>(d);
        step = 4;
        const std::string result = std::to_string(d) + vb::Left(text, 9 - d) + decimals;
        Trace("GetConversionRateN with value = " + text + " Over");
        return result;
    } catch (const vb::VbError& e) {
        return ConversionFailed(e, step, "GetConversionRateN", text);
    }
}

// Fills the working record in place, so after a failure the fields already assigned keep their new
// values.
bool frmSpainPopup::SaveTransactionValues() {
    std::int32_t step = 1;
    try {
        OutRecord& r = WorkingOutRecord();
        const clsDCCRecord empty;
        // Without a current DCC record the copies below take the values of a default-built one
        // instead of reading through a null reference.
        const clsDCCRecord& dcc = gobjDCCRecord ? *gobjDCCRecord : empty;
        // Taken ahead of the PluginText calls. The recording plug-in shows why the order matters:
        // reading another property there replaces its ResultCode.
        r.Result = PluginResult();
        step = 2;
        r.TerminateLoop = "1";
        r.InvoiceErrorLine.clear();
        r.InvoiceErrorField.clear();
        r.Start.clear();
        r.Merchant.clear();
        step = 3;
        r.DateTime = dcc.TxnDate;
        r.Issue = dcc.Store_ID;
        r.TerminalID = dcc.POS_ID;
        r.EFTSequence = dcc.EPSReferenceNumber;
        r.AuthorisationCode = dcc.ApprovalCode;
        r.Pan = dcc.Field1;
        r.Expiry = dcc.Field2;
        step = 4;
        r.Scheme = PluginText("TenderType");
        r.FloorLimit = PluginText("LocalFloor");
        r.Referral.clear();
        r.Message = PluginText("CompletionDescription");
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", step);
        return false;
    }
}

} // namespace vx::eft
