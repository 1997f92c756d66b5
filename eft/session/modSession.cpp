// modSession.cpp - the session module's shared objects and message boxes.
#include "eft/session/modSession.h"
#include "eft/EftModule.h"

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionTokens.h"
#include "eft/session/modSessionStartup.h"
#include "platform/ado/AdoErrors.h"
#include "platform/ado/Recordset.h"

#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

// Holds the service objects and values the add-in shares, shows its message boxes and tests
// whether its tables and columns are in place. The boxes translate their text, show it and fall
// back to a plain box when a step raises an error; the table checks run select statements and turn
// the outcome into flags and a True or False answer. Both halves reach shared objects through Use,
// which turns a missing object into error 91, so the same catch blocks handle it. The translation
// and log objects have to exist before the boxes can work in full, and the database and SQL
// objects before the checks can succeed.
vb::Ref<clsLog> gobjLog;
vb::Ref<clsTranslate> gobjTranslate;
vb::Ref<clsRegistry> gobjRegistry;
vb::Ref<clsRegionalSettings> gobjRegionalSettings;

std::string gstrRegisterID;
udtStore gStore;
std::int16_t gintBatchNumber = 0;

namespace {

constexpr const char* kCrLf = "\r\n";

// Styles of the boxes.
constexpr int kErrorStyle = forms::vbOKOnly | forms::vbCritical | forms::vbMsgBoxHelpButton;          // 16400
// The styles are sums of a button set, an icon and the Help flag: 0 + 48 + 16384 = 16432 here, 4 +
// 32 = 36 for the Yes/No question and 5 + 16 = 21 for Retry/Cancel.
constexpr int kInformStyle = forms::vbOKOnly | forms::vbExclamation | forms::vbMsgBoxHelpButton;      // 16432
constexpr int kConfirmStyle = forms::vbYesNo | forms::vbQuestion;                                     // 36
constexpr int kRetryStyle = forms::vbRetryCancel | forms::vbCritical;                                 // 21
constexpr int kRequestConfirmStyle = forms::vbYesNo | forms::vbCritical;                              // 20
constexpr int kModuleStyle = forms::vbOKOnly | forms::vbCritical;                                     // 16

// A member call on a shared object that is Nothing, as VB raises it.
template <class T>
T& Use(const vb::Ref<T>& object) {
    // Raising a VbError here, instead of following an empty reference, lets callers treat a
    // service that is not created yet like any other run-time error.
    if (!object) vb::Raise(91);
    return *object;
}

std::string Translated(const std::string& text) {
    return Use(gobjTranslate).TranslateString(text);
}

std::string TranslatedTitle(const char* second) {
    // The product part is translated in a statement of its own, which fixes the order of the two
    // lookups. With texts that translate to themselves, "Response" gives "Vx EFT - Response".
    const std::string first = Translated(kTitleProduct);
    return first + " - " + Translated(second);
}

// The common form of the two error types msgError accepts. It holds copies, so the values stay the
// same while the boxes and the log run.
struct ErrorFacts {
    std::int32_t number;
    std::string source;
    std::string description;
    std::int32_t helpContext;
};

// The texts here are not translated, so an error can be reported even when the translation object
// is what is missing.
void ReportError(const ErrorFacts& error, const std::string& strFunction, std::int32_t lngLine) {
    const std::string number = std::to_string(error.number);
    try {
        forms::MsgBox("Error No : " + number + kCrLf + error.source + kCrLf + error.description + kCrLf +
                          "Function Name " + strFunction + kCrLf + "Error at Line " + std::to_string(lngLine),
                      kErrorStyle, kTitleProduct, forms::App::HelpFile(), error.helpContext);
        // MsgBox returns once the operator has closed the box, so the log lines are written after
        // that. A missing log object raises 91 here and leads to the second box.
        clsLog& log = Use(gobjLog);
        log.AppendNL(" ***** In msgError 1 Erro no : " + number + " And Description : " + error.description);
        log.AppendNL(" ***** In msgError 2 Function Name: " + strFunction);
        log.AppendNL(" ***** In msgError 3 Error Line No. : " + std::to_string(lngLine));
    } catch (const vb::VbError&) {
        // Callers are usually inside a catch block of their own, so an error from this last box is
        // swallowed and not passed up to them.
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
    // Questions fall back to this box as well. It has only an OK button, so it shows the text but
    // cannot collect an answer.
    try {
        forms::MsgBox(strMessage, kInformStyle, title, forms::App::HelpFile(), lngContext);
    } catch (const vb::VbError&) {
        // A box procedure passes no failure of its own to its caller.
    }
}

// Shows a translated question box; False when a step failed.
bool Ask(const std::string& strMessage, std::int32_t lngContext, int style, const char* titlePart, int yes,
         const char* fallbackTitle) {
    try {
        const std::string text = Translated(strMessage);
        const std::string title = TranslatedTitle(titlePart);
        // The parameter yes is the button that counts as agreement, vbYes or vbRetry; any other
        // result, such as No or Cancel, gives False.
        return forms::MsgBox(text, style, title, forms::App::HelpFile(), lngContext) == yes;
    } catch (const vb::VbError&) {
        ShowUntranslated(strMessage, fallbackTitle, lngContext);
        // False is the cautious answer: a question that could not be asked properly is never taken
        // as agreed.
        return false;
    }
}

} // namespace

void msgError(const vb::VbError& objError, const std::string& strFunction, std::int32_t lngLine) {
    ReportError({objError.Number(), objError.Source(), objError.Description(), objError.HelpContext()}, strFunction,
                lngLine);
}

// The twin of the overload above for the VB error object; both feed the same report, so a change
// to the box or the log lines is made once.
void msgError(const vb::ErrObject& objError, const std::string& strFunction, std::int32_t lngLine) {
    ReportError({objError.Number(), objError.Source(), objError.Description(), objError.HelpContext()}, strFunction,
                lngLine);
}

void msgResponse(const std::string& strMessage, std::int32_t lngContext) {
    try {
        // Text and title are both translated before the box opens, so a translation failure leads
        // straight to the untranslated box.
        const std::string text = Translated(strMessage);
        const std::string title = TranslatedTitle(kTitleResponse);
        forms::MsgBox(text, kInformStyle, title, forms::App::HelpFile(), lngContext);
        clsLog& log = Use(gobjLog);
        // The time is taken after the box has closed, so it tells when the operator dismissed the
        // message and not when it appeared.
        log.AppendNL(" ***** In msgResponse 1 date and time: " + vb::CStr(vb::Variant(vb::Now())));
        // The message is logged as the caller gave it, which keeps the log independent of the
        // operator's language.
        log.AppendNL(" ***** In msgResponse 2 Response Message : " + strMessage);
    } catch (const vb::VbError&) {
        // A failure of the log thus shows the message a second time, as the
        // original does.
        ShowUntranslated(strMessage, kTitleResponse, lngContext);
    }
}

bool msgConfirm(const std::string& strMessage, std::int32_t lngContext) {
    // The title part is passed twice: once to be translated and joined to the product name, once
    // as the plain title of the fallback box.
    return Ask(strMessage, lngContext, kConfirmStyle, kTitleResponse, forms::vbYes, kTitleResponse);
}

bool msgRetry(const std::string& strMessage, std::int32_t lngContext) {
    return Ask(strMessage, lngContext, kRetryStyle, kTitleRequest, forms::vbRetry, kTitleRequest);
}

bool msgRequestConfirm(const std::string& strMessage, std::int32_t lngContext) {
    // Differs from msgConfirm in the critical icon and the "Request" title; the answer is worked
    // out the same way.
    return Ask(strMessage, lngContext, kRequestConfirmStyle, kTitleRequest, forms::vbYes, kTitleRequest);
}

void msgRequest(const std::string& strMessage, std::int32_t lngContext) {
    // Unlike msgResponse this writes nothing to the log, so a log failure cannot bring the message
    // up again.
    try {
        const std::string text = Translated(strMessage);
        const std::string title = TranslatedTitle(kTitleRequest);
        forms::MsgBox(text, kInformStyle, title, forms::App::HelpFile(), lngContext);
    } catch (const vb::VbError&) {
        ShowUntranslated(strMessage, kTitleRequest, lngContext);
    }
}

void msgModule(const std::string& strMessage, const std::string& strTitle) {
    // All translation happens before the box is shown and nothing is caught, so without a
    // translation object the caller gets 91 and the operator sees no box.
    const std::string text = Translated(strMessage);
    const std::string title = Translated(kTitleModule) + " - " + Translated(strTitle);
    forms::MsgBox(text, kModuleStyle, title);
}

// --- Table check -------------------------------------------------------------

bool gflagMissingColumnAPR = false;
bool gflagMissingColumnMaximumNoOfUsers = false;
bool gflagMissingColumnCCSCNP = false;
bool gflagMissingColumnPrinter1 = false;
bool gflagMissingColumnUpdated = false;
bool gflagMissingColumnEComm = false;
bool gflagVxCCTableExists = false;

namespace {

// Runs `text` and releases the recordset unread: whether it runs is the
// answer. Raises the provider's error.
void SelectOnly(const std::string& text) {
    // The recordset is not touched before it is released, so it does not matter here whether the
    // call gave one.
    vb::Ref<ado::Recordset> rs = Use(gobjDatabase).GetRecordset(text);
    rs.Reset();
}

// The first three column groups: a missing column sets the flag quietly,
// any other error shows the box and leaves the flag False.
bool CheckColumnQuietly(bool& flag, std::string (clsSQL::*text)() const) {
    // Cleared before the select, so a flag set by an earlier run does not survive a successful
    // check.
    flag = false;
    try {
        // The text comes from whichever clsSQL method the caller names. A missing SQL or database
        // object raises 91 inside the try and therefore counts as one of the other errors, with a
        // box and the flag left False.
        SelectOnly((Use(gobjSQL).*text)());
        return true;
    } catch (const vb::VbError& e) {
        if (e.Number() == ado::kErrCommandText) {
            flag = true;
        } else {
            msgError(e, "", 0);
        }
        return false;
    }
}

// The last three column groups set the flag for any error, as the original
// did; only a missing column goes without the box.
bool CheckColumnFlaggingAnyError(bool& flag, std::string (clsSQL::*text)() const) {
    flag = false;
    try {
        SelectOnly((Use(gobjSQL).*text)());
        return true;
    } catch (const vb::VbError& e) {
        // Set before the error number is looked at, so a lost connection leaves the flag True just
        // as a missing column does.
        flag = true;
        if (e.Number() != ado::kErrCommandText) msgError(e, "", 0);
        return false;
    }
}

} // namespace

bool CheckTables() {
    std::int32_t line = 0;
    try {
        line = 1;
        const clsSQL& sql = Use(gobjSQL);
        // The nine statements are built before the first one runs, so a missing SQL object is
        // reported as statement 1. The order here is the order of testing and fixes the statement
        // numbers below.
        const std::string tables[] = {sql.CheckVxEFT_ConfigurationTable(),
                                      sql.CheckVxEFT_SettingsTable(),
                                      sql.CheckVxEFT_DCCTable(),
                                      sql.CheckTableVxEFT_AccountHistory(),
                                      sql.CheckTableVxEFT_ProjectConfiguration(),
                                      sql.CheckTableVxEFT_MerchantDirectories(),
                                      sql.CheckTableVxEFT_BudgetPeriod(),
                                      sql.CheckTableVxEFT_CorvaneTransTable(),
                                      sql.CheckTableVxEFT_ChangedTenders()};
        // Statements 2 to 10 are the existence tests of the nine tables.
        for (std::size_t i = 0; i < std::size(tables); ++i) {
            // Index 3, the account history table, is thus reported as statement 5.
            line = 2 + static_cast<std::int32_t>(i);
            vb::Ref<ado::Recordset> rs = Use(gobjDatabase).GetRecordset(tables[i]);
            // No recordset counts as present, as in the original.
            if (rs) {
                // EOF is read before Close because a closed ADO recordset can no longer answer it.
                // No row means the table does not exist.
                const bool missing = rs->EOF();
                rs->Close();
                if (missing) return false;
            }
        }
        line = 11;
        // The checks run from left to right and stop at the first False. Each catches its own
        // run-time errors, so a failing column select does not reach the handler below.
        return CheckAPRColumns() && CheckMaximumNoOfUsersColumn() && CheckCCSCNPColumn() && CheckRctPrinterColumn() &&
               CheckUpdatedColumn() && CheckECommColumn();
    } catch (const vb::VbError& e) {
        msgError(e, "CheckTables in ModSession", line);
        return false;
    }
}

bool CheckAPRColumns() {
    // The flag and the method that gives the select are passed as a pair; a new column check needs
    // both of its own.
    return CheckColumnQuietly(gflagMissingColumnAPR, &clsSQL::CheckColApp);
}

bool CheckMaximumNoOfUsersColumn() {
    return CheckColumnQuietly(gflagMissingColumnMaximumNoOfUsers, &clsSQL::CheckColMaximumNoOfUsers);
}

bool CheckCCSCNPColumn() {
    return CheckColumnQuietly(gflagMissingColumnCCSCNP, &clsSQL::CheckColCCSCNP);
}

bool CheckRctPrinterColumn() {
    // This check and the next two use the stricter helper, so their flags mean that the select
    // failed, not strictly that the column is missing.
    return CheckColumnFlaggingAnyError(gflagMissingColumnPrinter1, &clsSQL::CheckColRctPrinter);
}

bool CheckUpdatedColumn() {
    return CheckColumnFlaggingAnyError(gflagMissingColumnUpdated, &clsSQL::CheckColUpdated);
}

bool CheckECommColumn() {
    return CheckColumnFlaggingAnyError(gflagMissingColumnEComm, &clsSQL::CheckColECom);
}

bool CheckVxCTables() {
    std::int32_t line = 0;
    try {
        line = 1;
        vb::Ref<ado::Recordset> rs = Use(gobjDatabase).GetRecordset(Use(gobjSQL).CheckTable_SMSUKCustomerCreditCard());
        line = 2;
        // The flag changes only when the test gives a recordset.
        if (rs) {
            // The row test has to come before Close, and a row here means the table exists, the
            // reverse of the missing test in CheckTables.
            gflagVxCCTableExists = !rs->EOF();
            rs->Close();
        }
        // Without a recordset this gives the value of an earlier check, or False when there was
        // none.
        return gflagVxCCTableExists;
    } catch (const vb::VbError& e) {
        msgError(e, "CheckVxCTables in ModSession", line);
        return false;
    }
}

// --- Test support --------------------------------------------------------------

void ResetSessionState() {
    gobjLog.Reset();
    gobjTranslate.Reset();
    gobjRegistry.Reset();
    gobjRegionalSettings.Reset();
    gstrRegisterID.clear();
    // Assigning a fresh record puts the defaults back in every field, so fields added to udtStore
    // later are covered too. The database and SQL objects the checks use are not released here.
    gStore = udtStore{};
    gintBatchNumber = 0;
    gflagMissingColumnAPR = false;
    gflagMissingColumnMaximumNoOfUsers = false;
    gflagMissingColumnCCSCNP = false;
    gflagMissingColumnPrinter1 = false;
    gflagMissingColumnUpdated = false;
    gflagMissingColumnEComm = false;
    gflagVxCCTableExists = false;
}

VX_EFT_STATE(ResetSessionState);

} // namespace vx::eft
