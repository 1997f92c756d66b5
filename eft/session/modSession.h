// modSession.h - the add-in's session module: its module-wide service
// objects and flags, and the seven message boxes every part of the add-in
// shows its operator.
//
// Exports: the shared service objects (gobjLog, gobjTranslate, ...), the
// boxes msgError, msgResponse, msgConfirm, msgRetry, msgRequestConfirm,
// msgRequest and msgModule, and ResetSessionState for tests.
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

#include "eft/data/clsRegistry.h"
#include "eft/session/clsLog.h"
#include "eft/session/clsRegionalSettings.h"
#include "eft/session/clsTranslate.h"

#include "platform/vb/ErrObject.h"
#include "platform/vb/Object.h"
#include "platform/vb/VbError.h"

#include <cstdint>
#include <string>

namespace vx::eft {

// --- Shared service objects --------------------------------------------------
// Created by the add-in's start-up and kept until the add-in unloads; each is
// Nothing until then.

// The trace log every part writes to.
extern vb::Ref<clsLog> gobjLog;
// The translation table of every box and form.
extern vb::Ref<clsTranslate> gobjTranslate;
// The registry access; the start-of-POS and settlement hooks replace it when
// they are created and release it when they end, and every user creates it
// first when it is Nothing.
extern vb::Ref<clsRegistry> gobjRegistry;
// The locale readers and the host's version.
extern vb::Ref<clsRegionalSettings> gobjRegionalSettings;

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

// --- Register, store and batch ----------------------------------------------
// Values the start-up, the back-office start-up, the XML bridge and the UK
// changed-tenders command fill and the SQL catalogue reads.

// The host store record (public record of the type library). Only the
// back-office start-up fills it; on a till its texts stay empty and its
// numbers 0.
struct udtStore {
    std::int32_t StoreID = 0;
    std::string StoreName;
    std::string StoreAddress1;
    std::string StoreAddress2;
    std::string StoreCity;
    std::string StoreState;
    std::string StoreZip;
    std::string StoreCountry;
    std::string StorePhone;
    std::string StoreFax;
    std::string StoreLogo;  // registry value "Logo"
    double Options = 0;
    double Options2 = 0;
};

// The host register's database ID (Register.ID) as text; empty until the
// start-up, a bridge request ("RegisterID" of clsTransInfo) or the printer
// set-up sets it. It can come from outside, so every user converts it to a
// whole number before it reaches SQL.
extern std::string gstrRegisterID;
// The host's store row.
extern udtStore gStore;
// The batch whose changed tenders the UK changed-tenders window lists.
extern std::int16_t gintBatchNumber;

// --- Table check -------------------------------------------------------------
// Before the add-in uses its tables it makes sure they exist and carry the
// columns later versions added. Each column check leaves a flag that tells
// the configuration console which upgrade to run (TableUpgrades.h); all
// flags are False at load and keep their value until a check runs again.
// The checks only read: a failure leaves no partial change.

// APR or MCR of VxEFT_Configuration is missing (the upgrade of this group
// also adds ReceiptName to VxEFT_Settings).
extern bool gflagMissingColumnAPR;
// MaximumNoOfUsers of VxEFT_Settings is missing.
extern bool gflagMissingColumnMaximumNoOfUsers;
// CCSCNP of VxEFT_Configuration is missing.
extern bool gflagMissingColumnCCSCNP;
// The select of Printer1 of VxEFT_Configuration failed.
extern bool gflagMissingColumnPrinter1;
// The select of Updated of VxEFT_ChangedTenders failed.
extern bool gflagMissingColumnUpdated;
// The select of EComm of VxEFT_Configuration failed.
extern bool gflagMissingColumnEComm;
// The outside stored-card table SMSUKCustomerCreditCard exists.
extern bool gflagVxCCTableExists;

// Tests the nine add-in tables in table order, then the six column groups in
// order, through gobjDatabase.GetRecordset with the texts of gobjSQL. True
// only when everything is in place. A missing table answers False at once,
// with no box and no column check run; the first column check that answers
// False ends the pass, so the later checks keep the flags of an earlier
// pass. A failing existence test (a lost connection) shows the error box
// with "CheckTables in ModSession" and answers False.
bool CheckTables();

// The column checks: each clears its flag, runs its select and answers True
// when the column can be read. When the select fails with 0x80040E14 (an
// error in the command text, which a missing column gives) the flag is set
// and the answer is False without a box. Any other error shows the error box
// (no procedure name, statement 0) and answers False; these three then leave
// their flag False ...
bool CheckAPRColumns();
bool CheckMaximumNoOfUsersColumn();
bool CheckCCSCNPColumn();
// ... while these three set their flag for any error, as the original did.
bool CheckRctPrinterColumn();
bool CheckUpdatedColumn();
bool CheckECommColumn();

// Tests whether the stored-card table exists and answers the new value of
// gflagVxCCTableExists. A failing test shows the error box with
// "CheckVxCTables in ModSession", answers False and leaves the flag as it
// was.
bool CheckVxCTables();

// --- Test support --------------------------------------------------------------

// Releases every shared object and clears every flag of the module, as in a
// freshly loaded add-in.
void ResetSessionState();

} // namespace vx::eft
