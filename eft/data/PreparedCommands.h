// PreparedCommands.h - the database side of the add-in's session module: the
// connection string, and the prepared commands every part of the add-in runs.
//
// Exports: BuildConnectionString, ConnectionValue, PrepareCommands, the 44
// gcmd... command variables, CorvaneRegisterID, ResetPreparedCommands, SaveAccountHistory,
// SetAccountHistoryParameters.
//
// Model. BuildConnectionString reads the connection values of the add-in key
// "SOFTWARE\Zarezuzedu\Vx Tender" (or takes the given ones) and joins them
// as "Name=value;" pairs in a fixed order; the stored password is decoded
// with gobjEncrypt. A value holding ";" or a quote is written in double
// quotes with its inner double quotes doubled, so it reaches the connection
// as one value; every other value is written as it stands.
//
// PrepareCommands builds each command once per start-up on the connection of
// gobjDatabase: CommandType 1, the text of its gobjSQL member, Prepared True,
// and its input parameters in table order. The provider binds the n-th
// parameter to the n-th "?" of the text; callers find parameters by name
// (ignoring case) or pass the values as an array to Execute, and a value
// stays set between executions. The commands are held module-wide until the
// add-in unloads; one object is shared by all its callers. Everything runs on
// the host's GUI thread.
#pragma once

#include <string>

#include "eft/data/clsAccountHistory.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

// --- Connection string ---------------------------------------------------------

// The registry values of the connection, in the order of the string.
inline constexpr const char* kConnectionValueNames[] = {
    "Provider", "Persist Security Info", "User ID", "Password", "Initial Catalog", "Data Source", "Connect Timeout"};

// The connection string: "Provider=...;Persist Security Info=...;User
// ID=...;Password=...;Initial Catalog=...;Data Source=...;Connect
// Timeout=n;". Provider and Persist Security Info always come from the
// registry; with `blnUseGiven` False so do the other five (the password
// decoded, "" when it does not decode), with True the given texts are used
// as they are. The time-out is the absolute value of the text's leading
// number rounded half to even (0 when the text does not begin with one). A
// missing value counts as "". Raises 91 when the password must be decoded
// and gobjEncrypt does not exist, 6 for a time-out beyond 32 bits. The
// result holds the password in the clear: it is for ConnectionSuccessful
// only, never for a log, box or file.
std::string BuildConnectionString(bool blnUseGiven, const std::string& strUser, const std::string& strPassword,
                                  const std::string& strCatalog, const std::string& strDataSource,
                                  const std::string& strTimeOut);

// `value` as a connection string writes it: in double quotes, inner double
// quotes doubled, when it holds ";" or a quote; else unchanged.
std::string ConnectionValue(const std::string& value);

// --- Prepared commands -----------------------------------------------------------

// Builds all 44 commands. True when every one is built; on the first failure
// shows the error box ("PrepareCommands in ModSession" and the failing
// statement's number) and answers False, the commands before the failing one
// built and the later ones left empty.
bool PrepareCommands();

// Register identity, configuration and printers.
extern vb::Ref<ado::Command> gcmdGetRegisterId;
extern vb::Ref<ado::Command> gcmdGetCurrentConfiguration;
extern vb::Ref<ado::Command> gcmdGetCurrentPrinterConfiguration;
extern vb::Ref<ado::Command> gcmdUpdateVxEFT_Configuration;
extern vb::Ref<ado::Command> gcmdInsertVxEFT_Configuration;
extern vb::Ref<ado::Command> gcmdUpdateSettings;
extern vb::Ref<ado::Command> gcmdInsertSettings;

// The host's tender rows, tender totals and batch.
extern vb::Ref<ado::Command> gcmdGetVerificationType;
extern vb::Ref<ado::Command> gcmdCheckVoucherExists;
extern vb::Ref<ado::Command> gcmdGetTenderEntries;
extern vb::Ref<ado::Command> gcmdUpdateApprovalCode;
extern vb::Ref<ado::Command> gcmdUpdateCreditCardDetails;
extern vb::Ref<ado::Command> gcmdUpdateTenderEntry;
extern vb::Ref<ado::Command> gcmdUpdateTenderEntryDescription;
extern vb::Ref<ado::Command> gcmdUpdateTenderEntryCCDtls;
extern vb::Ref<ado::Command> gcmdUpdateTenderTotals_Split;
extern vb::Ref<ado::Command> gcmdCheckForMultiTender;
extern vb::Ref<ado::Command> gcmdUpdateBatch;
extern vb::Ref<ado::Command> gcmdUpdateChangedTenderId;
extern vb::Ref<ado::Command> gcmdUpdateTenderTotals;
extern vb::Ref<ado::Command> gcmdGetCashTenderID;
extern vb::Ref<ado::Command> gcmdUpdateUpdatedChTender;
extern vb::Ref<ado::Command> gcmdGetPreviousRecallType;

// Account history.
extern vb::Ref<ado::Command> gcmdInsertAccountHistory;
extern vb::Ref<ado::Command> gcmdGetAccountHistoryForCustomer;
extern vb::Ref<ado::Command> gcmdGetAccountHistoryForTransNumber;
extern vb::Ref<ado::Command> gcmdGetAccountHistoryId;
extern vb::Ref<ado::Command> gcmdGetMPSBInvNo;
extern vb::Ref<ado::Command> gcmdUpdateVoidedMPSBTrans;
extern vb::Ref<ado::Command> gcmdGetSignature;

// Currency-conversion rows, budget periods, merchant directories, provider
// transactions and stored cards.
extern vb::Ref<ado::Command> gcmdInsertDCCRecord;
extern vb::Ref<ado::Command> gcmdGetDCCRecord;
extern vb::Ref<ado::Command> gcmdInsertBudgetPeriod;
extern vb::Ref<ado::Command> gcmdUpdateBudgetPeriod;
extern vb::Ref<ado::Command> gcmdCheckCardDirectory;
extern vb::Ref<ado::Command> gcmdInsertCorvaneTrans;
extern vb::Ref<ado::Command> gcmdUpdateCorvaneTrans;
extern vb::Ref<ado::Command> gcmdDeleteCorvaneTrans;
extern vb::Ref<ado::Command> gcmdGetCorvaneFlag;
extern vb::Ref<ado::Command> gcmdGetVxCCDetails;

// The journal viewer.
extern vb::Ref<ado::Command> gcmdSelectTransaction;
extern vb::Ref<ado::Command> gcmdSelectTransactionPOS2009;
extern vb::Ref<ado::Command> gcmdGetTenderEntryDetails;
extern vb::Ref<ado::Command> gcmdGetTenderEntryDetailsPOS2009;

// The value of "RegisterID" of the VxEFT_CorvaneTrans commands: this till's
// register ID (gstrRegisterID) as a 32-bit whole number, or Null when it
// holds none, so that a till that does not know its register reaches only
// the rows stored without one.
vb::Variant CorvaneRegisterID();

// Releases every command (tests; the add-in itself never does).
void ResetPreparedCommands();


// --- Account-history and tender-entry writes ---------------------------------

// Writes one row of VxEFT_AccountHistory per record of gobjAccountHistories
// under the host session's transaction number and time, when
// `record.SaveToDB` is True; then empties the collection, releases it and
// sets `record` to Nothing. False for a Nothing `record`. The rows of one
// sale are written in one transaction of the shared connection: on a
// failure they are rolled back, the error is reported through msgError
// "SaveAccountHistory", the collection is emptied and False is answered.
bool SaveAccountHistory(vb::Ref<clsAccountHistory>& record);
// Sets the 25 input parameters of gcmdInsertAccountHistory from `record`,
// except that the transaction number, time and expiry date are the given
// values (the savers take them from different places). Does not run the
// command. Raises 91 when the command is not prepared, and the provider's
// error for a parameter it does not know.
void SetAccountHistoryParameters(const clsAccountHistory& record, const vb::Variant& TransactionNumber,
                                 const vb::Variant& Time, const vb::Variant& ExpiryDate);
// The host tender row of that transaction, tender and amount that still
// lacks its card number (column ID, at most one row); raises the provider's
// error.
vb::Ref<ado::Recordset> FindTenderEntryWithoutCard(std::int32_t lngTransactionNumber, std::int32_t lngTenderID,
                                                   vb::Currency curAmount);
// CustomText1 and ID of the not yet voided MPSB row of that transaction and
// amount; raises the provider's error.
vb::Ref<ado::Recordset> GetMPSBInvoiceNumber(std::int32_t lngTransactionNumber, vb::Currency curAmount);
// Marks that account-history row "Voided"; always False.
bool MarkMPSBTransactionVoided(std::int32_t lngID);
// Adds the amounts to the register's open batch; always False. The batch
// number is a Long, as the host's batch numbers are.
bool UpdateBatchTotals(vb::Currency curTendered, vb::Currency curChange, std::int32_t lngBatchNumber,
                       std::int16_t intRegisterID);

} // namespace vx::eft
