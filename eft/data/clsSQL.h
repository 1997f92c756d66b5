// clsSQL.h - the add-in's catalogue of SQL texts: every text the add-in sends
// to the host's database, apart from a few inline ones of the start-up.
//
// Exports: clsSQL (private class), gobjSQL, ResetSQL.
//
// Model: each member joins fixed pieces into one T-SQL text and returns it;
// the catalogue never touches the database. Callers run the text through
// the connection wrapper, put it into a prepared command, or hand it to the
// console's table set-up. Texts meant for prepared commands carry the
// positional marker "?", and the order of the markers is part of each
// member's interface: the caller binds its parameters in that order. A
// member that puts a value into its text puts numbers in as their decimal
// digits and texts through the quoting rule (trim, double the quotes,
// enclose in single quotes); every text value from outside goes in as a
// command parameter. Where the host's classic and VUR 2009 schemas differ a
// member has a twin whose name ends in POS2009, and the caller chooses.
// Three members answer a Variant holding their text, as the original
// declared them. Texts are kept exactly as the original sent them, blanks
// and spelling included.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

class clsSQL : public vb::Object {
public:
    // Add-in table definitions and checks: creation and drop texts in table
    // order, existence tests and column selects, and the two seed rows.
    std::string CreateVxEFT_ConfigurationTable() const;
    std::string CreateVxEFT_SettingsTable() const;
    std::string CreateVxEFT_DCCTable() const;
    std::string CreateVxEFT_AccountHistoryTable() const;
    // The account history's index by sale: the card slip pairs a sale's
    // tenders with its history rows.
    std::string CreateVxEFT_AccountHistoryIndex() const;
    std::string CreateVxEFT_ProjectConfigTable() const;
    std::string CreateVxEFT_MerchantDirectoriesTable() const;
    std::string CreateVxEFT_BudgetPeriodTable() const;
    std::string CreateVxEFT_CorvaneTransTable() const;
    std::string CreateVxEFT_ChangedTenders() const;
    std::string DropVxEFT_ConfigurationTable() const;
    std::string DropVxEFT_SettingsTable() const;
    std::string DropVxEFT_DCCTable() const;
    std::string DropVxEFT_AccountHistory() const;
    std::string DropVxEFT_ProjectConfigurationTable() const;
    std::string DropVxEFT_MerchantDirectories() const;
    std::string DropVxEFT_BudgetPeriod() const;
    std::string DropVxEFT_CorvaneTransTable() const;
    std::string DropVxEFT_ChangedTenders() const;
    std::string CheckVxEFT_ConfigurationTable() const;
    std::string CheckVxEFT_SettingsTable() const;
    std::string CheckVxEFT_DCCTable() const;
    // The existence test of table `tableName`, which goes in unchanged: callers
    // pass fixed names only.
    std::string CheckTable(const std::string& tableName) const;
    std::string CheckTableVxEFT_AccountHistory() const;
    std::string CheckTableVxEFT_ProjectConfiguration() const;
    std::string CheckTableVxEFT_MerchantDirectories() const;
    std::string CheckTableVxEFT_BudgetPeriod() const;
    std::string CheckTableVxEFT_CorvaneTransTable() const;
    std::string CheckTableVxEFT_ChangedTenders() const;
    std::string CheckTable_SMSUKCustomerCreditCard() const;
    std::string CheckColApp() const;
    std::string CheckColMaximumNoOfUsers() const;
    std::string CheckColCCSCNP() const;
    std::string CheckColRctPrinter() const;
    std::string CheckColUpdated() const;
    std::string CheckColECom() const;
    // Reads RegisterID of VxEFT_CorvaneTrans (a row at most).
    std::string CheckColCorvaneRegister() const;
    // The system-catalogue test of column `columnName` of table `tableName`;
    // both names go in as quoted literals.
    std::string CheckColName(const std::string& columnName, const std::string& tableName) const;
    // The first options row of the register `gstrRegisterID`, inserted only
    // when the register has none. Raises 13 (type mismatch) when
    // `gstrRegisterID` is not a whole number, so no text is built from it.
    std::string InsertVxEFT_Configuration_First() const;
    // The first settings row, inserted only when the table is empty; the
    // store's footer line is `gStore.StoreName`, trimmed and quoted.
    std::string InsertVxEFT_Settings_First() const;

    // The settings row and the per-register options.
    std::string GetSettings() const;
    // 31 markers.
    std::string UpdateSettings() const;
    // 31 markers.
    std::string InsertSettings() const;
    std::string GetConfiguration() const;
    // Marker: register ID.
    std::string GetCurrentConfiguration() const;
    std::string GetConfigurationJoin() const;
    // 12 markers.
    std::string UpdateVxEFT_Configuration() const;
    // 12 markers.
    std::string InsertVxEFT_Configuration() const;

    // The provider tables of the add-in.
    // 26 markers.
    std::string InsertAccountHistory() const;
    // 26 markers, the last one the row ID.
    std::string UpdateAccountHistory() const;
    // Marker: customer ID.
    std::string GetAccountHistoryForCustomer() const;
    // Marker: transaction number.
    std::string GetAccountHistoryForTransNumber() const;
    std::string GetAccountHistoryId() const;
    // Marker: transaction number.
    std::string GetSignature() const;
    // Markers: transaction number, amount.
    std::string GetMPSBInvNo() const;
    // Marker: row ID.
    std::string UpdateVoidedMPSBTrans() const;
    // 12 markers in column order.
    std::string InsertDCCRecord() const;
    // Marker: TransactionNo.
    std::string GetDCCRecord() const;
    // The options document of provider `providerId`.
    std::string SelectProjectConfiguration(std::int32_t providerId) const;
    // Markers: options document, provider ID.
    std::string UpdateProjectConfiguration() const;
    // Markers: provider ID, options document.
    std::string InsertProjectConfiguration() const;
    // Marker: merchant code.
    std::string CheckMerchantExists() const;
    // Markers: merchant code, request directory.
    std::string InsertMerchants() const;
    // Markers: merchant code, request directory, row ID.
    std::string UpdateMerchants() const;
    std::string GetMerchantDirectories() const;
    std::string GetMerchantDirectory(std::int32_t rowId) const;
    std::string DeleteMerchantDirectories(std::int32_t rowId) const;
    // Marker: merchant code.
    std::string CheckCardDirectory() const;
    // Markers: EFTType, BGID, BudgetPeriod.
    std::string InsertBudgetPeriod() const;
    // Markers: EFTType, BudgetPeriod, BGID.
    std::string UpdateBudgetPeriod() const;
    // Marker: EFTType.
    std::string GetBudgetPeriodForEFTType() const;
    std::string GetBudgetPeriod() const;
    std::string GetBudgetPeriodForLst() const;
    // The rows of VxEFT_CorvaneTrans of one register; a row without a
    // register (stored before the column existed) belongs to every register.
    // Markers: CorvaneTransNo, RMSTransactionNo, RctData, ProFlag, RegisterID.
    std::string InsertCorvaneTrans() const;
    // Markers: ProFlag, CorvaneTransNo, RegisterID.
    std::string UpdateCorvaneTrans() const;
    // Markers: CorvaneTransNo, RegisterID.
    std::string DeleteCorvaneTrans() const;
    // The register's pending rows (ProFlag not 2) in the order they were
    // stored. Marker: RegisterID.
    std::string GetCorvaneFlag() const;
    // 5 markers.
    std::string InsertChangedTenders() const;
    // The pending changed tenders of batch `gintBatchNumber`.
    std::string GetChangedTenderDetails() const;
    // Marker: row ID.
    std::string UpdateUpdatedChTender() const;
    // Markers: customer ID, card number.
    std::string GetVxCCDetails() const;

    // Host tables, POS side: tenders, transactions, registers, cashiers, store
    // and custom buttons.
    // Marker: tender ID.
    std::string GetVerificationType() const;
    // Marker: voucher number.
    std::string CheckVoucherExists() const;
    // Markers: approval code, transaction number, tender ID.
    vb::Variant UpdateCreditCardDetails() const;
    // Markers: batch number, transaction number.
    std::string GetTenderEntries() const;
    // Markers: approval code, tender entry ID.
    std::string UpdateApprovalCode() const;
    // Markers: tender ID, description, transaction number, amount.
    std::string UpdateChangedTenderId() const;
    // 6 markers.
    std::string UpdateTenderEntry() const;
    // 5 markers.
    std::string UpdateTenderEntryCCDtls() const;
    // Markers: description, transaction number, tender ID.
    std::string UpdateTenderEntryDescription() const;
    // Markers: transaction number, tender ID, amount.
    std::string CheckForMultiTender() const;
    // Marker: tender description.
    std::string GetChTenderID() const;
    std::string GetCashTenderID() const;
    std::string GetTenderEntryDetails() const;
    // Marker: transaction ID.
    std::string GetTenderEntryDetailsPOS2009() const;
    // Marker: transaction number.
    std::string GetPreviousRecallType() const;
    // 6 markers.
    std::string UpdateTenderTotals() const;
    // 6 markers.
    std::string UpdateTenderTotals_Split() const;
    // Markers: tendered, change, batch number, register ID.
    std::string UpdateBatch() const;
    // Marker: signature text.
    std::string InsertSignature() const;
    // Marker: register number.
    std::string GetRegisterId() const;
    // Marker: the register's database ID.
    std::string GetCurrentPrinterConfiguration() const;
    // Markers: cashier number, password.
    std::string GetSecurityPrivileges() const;
    // Markers: cashier number, password.
    std::string GetCashierInfo() const;
    std::string SelectTransaction() const;
    // Markers: first day, last day of the range.
    std::string SelectTransactionPOS2009() const;
    std::string GetStoreConfigurationInfo() const;
    std::string GetStoreConfigurationInfoPOS2009() const;
    std::string GetMaxVersion() const;
    std::string GetRegisterInformation(std::int32_t registerNumber) const;
    std::string GetGCItemDesc(std::int32_t itemId) const;
    // Marker: command.
    std::string DropButton() const;
    // Marker: command; two results, cntButtons then MaxNumber.
    std::string CheckButtonExists() const;
    // Markers: number, caption, command, description, style.
    std::string CreateCustomPOSButtons() const;
    // Marker: command.
    std::string SelectCustomPOSButtonID() const;
    // Markers: command, style, row ID.
    std::string UpdateCustomPOSButtons() const;

    // Receipt and journal queries.
    // Switches on the server's common language runtime and hides the advanced
    // options again; the embedded database accepts it and does nothing.
    std::string EnableCLRInSQLServer() const;
    std::string GetTransactionHeader() const;
    // Marker: transaction ID.
    std::string GetTransactionHeaderPOS2009() const;
    std::string GetTransactionDetails() const;
    // Marker: transaction ID.
    std::string GetTransactionDetailsPOS2009() const;
    std::string ChkTransactionDetails() const;
    // Marker: transaction ID.
    std::string ChkTransactionDetailsPOS2009() const;
    std::string GetTenderDetails() const;
    // Marker: transaction ID.
    std::string GetTenderDetailsPOS2009() const;
    std::string GetEntryTaxDetails() const;
    // Marker: transaction ID.
    std::string GetEntryTaxDetailsPOS2009() const;
    std::string GetCreditTenderDetails() const;
    // Marker: transaction ID.
    std::string GetCreditTenderDetailsPOS2009() const;
    // Marker: transaction number.
    std::string GetChangeGiven() const;
    // Ten markers, one tax ID each.
    std::string GetTaxDisplayStatus() const;
    std::string GetServerDate() const;
    vb::Variant GetLastSalesTransaction() const;
    vb::Variant GetLastSalesTransactionPOS2009() const;
    std::string GetStoreName() const;
    std::string SelectBatch() const;
    std::string selectItem() const;

private:
    // The text as an SQL string literal: blanks trimmed at both ends, every
    // single quote doubled, enclosed in single quotes.
    static std::string QuoteText(const std::string& text);
};

// The one catalogue of the add-in, created by the start-up once the
// connection is open; Nothing before.
extern vb::Ref<clsSQL> gobjSQL;

// Releases the catalogue (back to the load state).
void ResetSQL();

} // namespace vx::eft
