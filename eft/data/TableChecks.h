// TableChecks.h - the check of the add-in's tables and of the columns later
// versions added, and the flags it leaves for the configuration console.
//
// Exports: CheckTables, ForgetTablesPassed, TablesPassed, the column checks, CheckVxCTables, the gflagMissing...
// flags, gflagVxCCTableExists and ResetTableChecks for tests.
#pragma once

namespace vx::eft {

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
// RegisterID of VxEFT_CorvaneTrans is missing.
extern bool gflagMissingColumnCorvaneRegister;
// The outside stored-card table SMSUKCustomerCreditCard exists.
extern bool gflagVxCCTableExists;

// Tests the nine add-in tables in table order, then the seven column groups in
// order, through gobjDatabase.GetRecordset with the texts of gobjSQL. True
// only when everything is in place. A missing table answers False at once,
// with no box and no column check run; the first column check that answers
// False ends the pass, so the later checks keep the flags of an earlier
// pass. A failing existence test (a lost connection) shows the error box
// with "CheckTables in ModSession" and answers False.
bool CheckTables();

// The start hook runs the check right after the start-up ran it on the same
// connection. ForgetTablesPassed clears the record; TablesPassed answers
// True when a CheckTables since then found everything in place (and no
// later one failed), so the hook need not send the sixteen selects again.
void ForgetTablesPassed();
bool TablesPassed();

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
// The register of VxEFT_CorvaneTrans is checked as the first three are: only
// a missing column sets its flag.
bool CheckCorvaneRegisterColumn();

// Tests whether the stored-card table exists and answers the new value of
// gflagVxCCTableExists. A failing test shows the error box with
// "CheckVxCTables in ModSession", answers False and leaves the flag as it
// was.
bool CheckVxCTables();

// Clears every flag of this file, as in a freshly loaded add-in.
void ResetTableChecks();

} // namespace vx::eft
