// MessageBoxes.cpp - the add-in's message boxes.
#include "eft/shared/MessageBoxes.h"

#include "eft/shared/NothingCheck.h"
#include "eft/shared/SessionObjects.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

// Shows the add-in's message boxes and turns the operator's button into a bool where a question is
// asked. Texts usually go through the translation object first, then to MsgBox, and in two
// procedures on to the log. A VB error at one of these steps leads to a plainer box with the
// untranslated text, so translation, box and log share one try block. Both msgError overloads end
// in ReportError and the three questions in Ask; msgModule stands apart and lets errors through.
constexpr const char* kCrLf = "\r\n";

// Styles of the boxes.
constexpr int kErrorStyle = forms::vbOKOnly | forms::vbCritical | forms::vbMsgBoxHelpButton;          // 16400
// The parts add up: 0 for OK, 48 for the exclamation icon and 16384 for the Help button make
// 16432.
constexpr int kInformStyle = forms::vbOKOnly | forms::vbExclamation | forms::vbMsgBoxHelpButton;      // 16432
constexpr int kConfirmStyle = forms::vbYesNo | forms::vbQuestion;                                     // 36
constexpr int kRetryStyle = forms::vbRetryCancel | forms::vbCritical;                                 // 21
constexpr int kRequestConfirmStyle = forms::vbYesNo | forms::vbCritical;                              // 20
constexpr int kModuleStyle = forms::vbOKOnly | forms::vbCritical;                                     // 16

// Raises when there is no translation object. Callers that must not fail need to call it inside
// their try block.
std::string Translated(const std::string& text) {
    return Use(gobjTranslate).TranslateString(text);
}

std::string TranslatedTitle(const char* second) {
    const std::string first = Translated(kTitleProduct);
    return first + " - " + Translated(second);
}

// The common form of the two error types. The values are copied before a box opens, so later
// changes to the error object do not alter the report.
struct ErrorFacts {
    std::int32_t number;
    std::string source;
    std::string description;
    std::int32_t helpContext;
};

// Uses no translation, so an error can be reported before the translation object exists or when
// translation itself is what failed.
void ReportError(const ErrorFacts& error, const std::string& strFunction, std::int32_t lngLine) {
    const std::string number = std::to_string(error.number);
    try {
        forms::MsgBox("Error No : " + number + kCrLf + error.source + kCrLf + error.description + kCrLf +
                          "Function Name " + strFunction + kCrLf + "Error at Line " + std::to_string(lngLine),
                      kErrorStyle, kTitleProduct, forms::App::HelpFile(), error.helpContext);
        // Fetched after the box, so a missing log cannot keep the operator from seeing the full
        // report; it then leads to the second, shorter box.
        clsLog& log = Use(gobjLog);
        log.AppendNL(" ***** In msgError 1 Erro no : " + number + " And Description : " + error.description);
        log.AppendNL(" ***** In msgError 2 Function Name: " + strFunction);
        log.AppendNL(" ***** In msgError 3 Error Line No. : " + std::to_string(lngLine));
    } catch (const vb::VbError&) {
        try {
            forms::MsgBox("Error No : " + number + kCrLf + error.source + kCrLf + error.description, kErrorStyle,
                          "Notification", forms::App::HelpFile(), error.helpContext);
        } catch (const vb::VbError&) {
            // Nothing is left to report it with.
        }
    }
}

// The fallback of the informing and asking boxes: the text as given.
void ShowUntranslated(const std::string& strMessage, const char* title, std::int32_t lngContext) {
    // This box has an OK button only and so cannot collect an answer, which is why Ask returns
    // false after it.
    try {
        forms::MsgBox(strMessage, kInformStyle, title, forms::App::HelpFile(), lngContext);
    } catch (const vb::VbError&) {
        // A box procedure passes no failure of its own to its caller.
    }
}

// Shows a translated question box; False when a step failed.
bool Ask(const std::string& strMessage, std::int32_t lngContext, int style, const char* titlePart, int yes,
         const char* fallbackTitle) {
    // `yes` is the button code that counts as agreement, vbYes or vbRetry; another button gives
    // false. A caller cannot tell a refusal from a failed box, so false must be the harmless
    // answer for it.
    try {
        const std::string text = Translated(strMessage);
        const std::string title = TranslatedTitle(titlePart);
        return forms::MsgBox(text, style, title, forms::App::HelpFile(), lngContext) == yes;
    } catch (const vb::VbError&) {
        ShowUntranslated(strMessage, fallbackTitle, lngContext);
        return false;
    }
}

} // namespace

void msgError(const vb::VbError& objError, const std::string& strFunction, std::int32_t lngLine) {
    ReportError({objError.Number(), objError.Source(), objError.Description(), objError.HelpContext()}, strFunction,
                lngLine);
}

// Serves handlers that hold the error object instead of a caught exception; the report is the
// same.
void msgError(const vb::ErrObject& objError, const std::string& strFunction, std::int32_t lngLine) {
    ReportError({objError.Number(), objError.Source(), objError.Description(), objError.HelpContext()}, strFunction,
                lngLine);
}

void msgResponse(const std::string& strMessage, std::int32_t lngContext) {
    try {
        const std::string text = Translated(strMessage);
        const std::string title = TranslatedTitle(kTitleResponse);
        forms::MsgBox(text, kInformStyle, title, forms::App::HelpFile(), lngContext);
        clsLog& log = Use(gobjLog);
        // The clock is read after MsgBox has returned, so the logged time is when the operator
        // closed the box, not when it appeared.
        log.AppendNL(" ***** In msgResponse 1 date and time: " + vb::CStr(vb::Variant(vb::Now())));
        // Logs the message as the caller gave it, not the translated text, so log lines do not
        // depend on the operator's language.
        log.AppendNL(" ***** In msgResponse 2 Response Message : " + strMessage);
    } catch (const vb::VbError&) {
        // A failure of the log thus shows the message a second time, as the
        // original does.
        ShowUntranslated(strMessage, kTitleResponse, lngContext);
    }
}

bool msgConfirm(const std::string& strMessage, std::int32_t lngContext) {
    return Ask(strMessage, lngContext, kConfirmStyle, kTitleResponse, forms::vbYes, kTitleResponse);
}

// Cancel gives false, and so does a failed box, so a retry loop built on this ends when the
// question cannot be shown.
bool msgRetry(const std::string& strMessage, std::int32_t lngContext) {
    return Ask(strMessage, lngContext, kRetryStyle, kTitleRequest, forms::vbRetry, kTitleRequest);
}

bool msgRequestConfirm(const std::string& strMessage, std::int32_t lngContext) {
    return Ask(strMessage, lngContext, kRequestConfirmStyle, kTitleRequest, forms::vbYes, kTitleRequest);
}

// Unlike msgResponse it writes nothing to the log, so the fallback here means that the translation
// or the box itself failed.
void msgRequest(const std::string& strMessage, std::int32_t lngContext) {
    try {
        const std::string text = Translated(strMessage);
        const std::string title = TranslatedTitle(kTitleRequest);
        forms::MsgBox(text, kInformStyle, title, forms::App::HelpFile(), lngContext);
    } catch (const vb::VbError&) {
        ShowUntranslated(strMessage, kTitleRequest, lngContext);
    }
}

void msgModule(const std::string& strMessage, const std::string& strTitle) {
    const std::string text = Translated(strMessage);
    // The title is built here because TranslatedTitle puts the product name in front. With texts
    // that translate to themselves, "Login" gives "Vx Zuvevo Vazodo - Login".
    const std::string title = Translated(kTitleModule) + " - " + Translated(strTitle);
    forms::MsgBox(text, kModuleStyle, title);
}

} // namespace vx::eft
