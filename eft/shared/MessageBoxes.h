// MessageBoxes.h - the seven message boxes every part of the add-in shows
// its operator.
//
// Exports: msgError, msgResponse, msgConfirm, msgRetry, msgRequestConfirm,
// msgRequest, msgModule and the title parts of the boxes.
//
// Model. Every box is application-modal and returns when the operator has
// closed it. Texts and titles of every box but the error box pass through
// gobjTranslate.TranslateString, the title parts one by one ("Vx EFT",
// "Response", "Request", "Vx Zuvevo Vazodo"). The boxes offering Help name
// the add-in's help file (App.HelpFile, set by the start-up) and the caller's
// context; the error box uses the error's own help context. A box never
// passes a failure of its own to its caller (msgModule excepted): when a step
// fails, a plain fallback box shows the text untranslated instead. The error
// box and the response box also write their lines to gobjLog.
//
// Procedures that catch run-time errors report them with
//     catch (const vb::VbError& e) { msgError(e, "Procedure in Module", 3); }
// and then return their default answer.
#pragma once

#include "platform/vb/ErrObject.h"
#include "platform/vb/VbError.h"

#include <cstdint>
#include <string>

namespace vx::eft {

// --- Message boxes -----------------------------------------------------------

// The title parts of the boxes.
inline constexpr const char* kTitleProduct = "Vx EFT";
inline constexpr const char* kTitleResponse = "Response";
inline constexpr const char* kTitleRequest = "Request";
inline constexpr const char* kTitleModule = "Vx Zuvevo Vazodo";

// Reports a caught run-time error: a box (OK, critical, Help; 16400) titled
// "Vx EFT" with the number, source, description, `strFunction` ("Procedure in
// Module") and the failing statement `lngLine`, then three lines in the log.
// When the box or the log fails (no log object yet, for instance) one more
// box titled "Notification" shows the number, source and description.
void msgError(const vb::VbError& objError, const std::string& strFunction, std::int32_t lngLine);
void msgError(const vb::ErrObject& objError, const std::string& strFunction, std::int32_t lngLine);

// Informs the operator: OK, exclamation, Help (16432), "Vx EFT - Response";
// logs the time and the message. On a failure the message is shown
// untranslated titled "Response".
void msgResponse(const std::string& strMessage, std::int32_t lngContext);

// Asks Yes/No (question, 36), "Vx EFT - Response": True for Yes.
bool msgConfirm(const std::string& strMessage, std::int32_t lngContext);
// Asks Retry/Cancel (critical, 21), "Vx EFT - Request": True for Retry.
bool msgRetry(const std::string& strMessage, std::int32_t lngContext);
// Asks Yes/No (critical, 20), "Vx EFT - Request": True for Yes.
bool msgRequestConfirm(const std::string& strMessage, std::int32_t lngContext);
// Warns: OK, exclamation, Help (16432), "Vx EFT - Request".
// On a failure these four show the message untranslated (16432) titled
// "Response" (msgConfirm) or "Request" (the others); the questions then
// answer False.
void msgRequest(const std::string& strMessage, std::int32_t lngContext);

// The login screens' box: OK, critical (16), "Vx Zuvevo Vazodo - " and the
// translated `strTitle`, with no help file. It has no fallback: a failure
// (no translation object, for instance) is raised to the caller.
void msgModule(const std::string& strMessage, const std::string& strTitle);

} // namespace vx::eft
