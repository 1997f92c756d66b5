// modSessionChecks.h - the sale checks of the session module: whether the
// add-in's tender hook is registered, whether the register is flagged
// offline, which host session variables are the add-in's, whether an account
// tender lacks a customer, the purchase and cash-back amounts a card popup
// receives, and the copy and log of the sale's tenders.
//
// Exports: gintSessionVariables, gflagTerminalOffline, gcurrAmount,
// gcurrCash, gintAmountsWorkedOut, m_State, CheckHooks, IsTerminalOffline,
// GetSessionVariables, CheckTenderAccount, HasCashTender,
// SetTransactionAmounts, SaveTenderHistory, GetTenderType_Amt,
// ResetSaleChecks.
//
// Model. The host session is gobjSession (modSessionStartup.h), reached by
// member name: Transaction with Tenders, Entries.Count, TransactionType and
// Customer.ID; a tender's amounts and Descriptor (TenderType, Key,
// Description). Registry reads go through gobjRegistry, created on first
// use; a missing value reads as empty text. The host's hook list is
// "<gstrHostRoot>\Hooks\000" to "...\029", each with "ObjectName"; the
// session-variable key is HKEY_LOCAL_MACHINE "SOFTWARE\Zarezuzedu\Session
// Variables" with values "1" to "10", data "Vx Zuvevo Vazodo - <slot>".
// Everything runs on the host's GUI thread.
#pragma once

#include <array>
#include <cstdint>

#include "eft/shared/ProviderPopup.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

// Element k (1 to 4) holds the number (1 to 10) of the host session variable
// that is the add-in's slot k; 0 when none. Element 0 is unused.
extern std::array<std::int32_t, 5> gintSessionVariables;
// The answer of the last IsTerminalOffline.
extern bool gflagTerminalOffline;
// The purchase and cash-back amounts the card popup receives.
extern vb::Currency gcurrAmount;
extern vb::Currency gcurrCash;
// 1 once SetTransactionAmounts has worked the amounts out (or found a cash
// tender); 0 when it stopped at a non-cash tender with change. Read by the
// South-African popup, cleared by the print-receipt hook.
extern std::int16_t gintAmountsWorkedOut;
// The provider popups' state, only logged here.
extern enmState m_State;

// True when some entry "000" to "029" of the host's hook list has the
// ObjectName "EFT.clsShowTender" exactly. Otherwise shows "Please Run Vx
// Tender's Administrator To Create Hooks" and answers False. Registry
// failures are raised to the caller.
bool CheckHooks();

// Picks gstrHostRoot from "Add On Program" ("ZIVA" or "ZOV"; another value
// keeps it) and answers whether "<root>\POSUser" TerminalOffline reads "TRUE"
// in any case; the answer is kept in gflagTerminalOffline. Raises registry
// failures.
bool IsTerminalOffline();

// Empties gintSessionVariables and fills it from the session-variable key.
// True as soon as the fourth slot is found, False after value "10" with
// fewer. A slot text that is missing, no number or above 4 shows the error
// box "GetSessionVariables in ModSession" and answers False; the slots found
// before stay filled.
bool GetSessionVariables();

// True (after the message "An account tenders require that a customer be
// selected.") when the first account tender (type 4) with AmountIn above 0
// belongs to a sale without a customer (Customer.ID 0). A run-time error
// shows the error box "CheckTenderAccount in ModSession" and answers False.
bool CheckTenderAccount();

// Sets gintAmountsWorkedOut to 1 when some tender of type 1 (cash) has
// AmountIn above 0. An error ends the walk and shows the error box with no
// procedure name.
void HasCashTender();

// Works out gcurrAmount and gcurrCash from the purchase `cAmount`, the
// cash-back `cCash`, the host's tenders, entries, transaction type and
// version (gdblRMSVersionValue), clears gflagVxCCConfigLoaded and sets
// gintAmountsWorkedOut. Always True. Host failures are raised to the caller.
bool SetTransactionAmounts(vb::Currency cAmount, vb::Currency cCash);

// Classic host only: copies the host's tenders into gobjTenderDetails once
// per sale (nothing when the collection already holds tenders), after one
// log line. A run-time error shows the error box "SaveTenderHistory in
// ModSession".
void SaveTenderHistory();

// Classic host with a session: three log lines for each tender with
// AmountIn above 0 and three for each with AmountOut not 0. Always True; a
// run-time error shows the error box "GetTenderType_Amt in ModSession".
bool GetTenderType_Amt();

// Every value of this file as in a freshly loaded add-in (tests).
void ResetSaleChecks();

} // namespace vx::eft
