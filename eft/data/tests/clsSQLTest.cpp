// clsSQLTest.cpp - the SQL catalogue: every member's text against the text
// the add-in has always sent, the register ID check of the first
// configuration row, and the column lists of the settings texts.
#include "eft/data/clsSQL.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "eft/shared/SessionObjects.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

// The tests here compare the SQL texts built by clsSQL with literal strings, without running them
// on a database. Each test starts from fixed session values, because some members write the
// register ID, store name or batch number straight into their text. The first test pins the texts
// one by one; the second ties the written-out existence tests to CheckTable, whose form the first
// has pinned. The others feed the configuration seed good and bad register IDs, compare the column
// lists of the settings texts, and check the type of the members that return a Variant. Most tests
// are tables of cases walked by a loop that names the case in each failure.
class clsSQLTest : public ::testing::Test {
protected:
    // Runs before each test. The reset comes first so that nothing left in the session globals by
    // earlier code mixes with the values set here; a reset after the assignments could undo them.
    void SetUp() override {
        ResetSessionState();
        // The register ID is text, not a number. It shows up twice in the configuration seed, in
        // the existence test and as the first inserted value, so changing it here means changing
        // that expected text in both places.
        gstrRegisterID = "17";
        // Outer blanks and an apostrophe are there on purpose. The settings seed must trim the
        // name and double the apostrophe, giving 'O''Brien Stores' as the value for FooterLine2; a
        // plain name would not show either step.
        gStore.StoreName = "  O'Brien Stores ";
        // GetChangedTenderDetails writes this number into its text, which therefore ends in
        // BatchNumber = 321. The other batch conditions in the table below use a marker and do not
        // depend on it.
        gintBatchNumber = 321;
    }
    // The globals outlive the fixture, so they are put back after each test, also when an
    // expectation in it has failed. The register ID test relies on this, as it leaves its last bad
    // value behind.
    void TearDown() override { ResetSessionState(); }

    // A new object for each test, made before SetUp runs. The expected texts still contain the
    // values SetUp assigns, so the members must read the session globals when they are called; a
    // copy taken at construction would be too early.
    vb::Ref<clsSQL> sql_ = vb::MakeObject<clsSQL>();
};

// One comparison of two finished strings. The members are called while the case table is being
// filled, so the loops only compare and touch neither the catalogue nor the session.
struct TextCase {
    // Shown in failure messages. Usually the member or table name; where a member appears twice, a
    // suffix such as -quoting or -negative tells the cases apart.
    const char* id;
    // A plain string, so a member that returns a Variant has to go through vb::CStr first. That
    // conversion hides the original type, which is why VariantMembersHoldTheirText checks it
    // separately.
    std::string actual;
    // In the first test this is a literal cut into pieces that the compiler joins without adding
    // anything. Where the pieces are cut has no meaning, but a blank at a cut must stand inside
    // one of them, or two words run together.
    std::string expected;
};

// Members ending in POS2009 serve a schema with other key names: they filter on T.ID or
// TransactionID, and some alias the columns back, as in TransactionID as TransactionNumber.
// GetCreditTenderDetailsPOS2009 pairs tenders with history rows by amount and rank. With two
// tenders of 10.00 in one transaction, the first has no earlier equal tender and takes the history
// row with no earlier equal row; the second has one and takes the row with one. Without the rank
// each tender would match both rows and four lines would come back.
TEST_F(clsSQLTest, EveryMemberGivesItsExactText) {
    // A const reference, so the table compiles only while the members it calls are const.
    // Arguments passed here are numbers or names that end up in the text itself. Numbers appear as
    // decimal digits, the lowest 32-bit value included; it is written as -2147483647 - 1 because
    // 2147483648 does not fit an int before the minus is applied. Names passed to CheckColName are
    // trimmed and their apostrophes doubled, so a name of blanks becomes an empty literal.
    const clsSQL& sql = *sql_;
    // Markers are bound by position, so their order is part of what a caller relies on. Similar
    // texts differ: UpdateTenderTotals takes the count first, then shift, foreign shift and
    // rounding error, while UpdateTenderTotals_Split takes the count fourth.
    // InsertVxEFT_Configuration starts with RegisterID, but the update ends with it. Some values
    // repeat: InsertMerchants needs the code twice, and GetTaxDisplayStatus has ten markers, one
    // for each of its TaxID columns. If an order changes here, the calls that bind the values must
    // change with it.
    const std::vector<TextCase> cases = {
        {"CreateVxEFT_ProjectConfigTable", sql.CreateVxEFT_ProjectConfigTable(),
         " If not exists (select * from dbo.sysobjects where id = "
         "object_id(N'[dbo].[VxEFT_ProjectConfiguration]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)  CREATE "
         "TABLE [VxEFT_ProjectConfiguration] (    [ID] [int] IDENTITY (1, 1) NOT NULL ,    [ProviderID] [int]   "
         "NOT NULL  DEFAULT (0),    [Options] [ntext]   NOT NULL  DEFAULT (''),    [DBTimeStamp] [timestamp] NOT "
         "NULL ,     CONSTRAINT [PK_VxEFT_ProjectConfiguration] PRIMARY KEY  CLUSTERED    (        [ID]     )  "
         "ON [PRIMARY]  ) ON [PRIMARY] "},
        {"DropVxEFT_ConfigurationTable", sql.DropVxEFT_ConfigurationTable(),
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Configuration]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_Configuration] "},
        {"DropVxEFT_SettingsTable", sql.DropVxEFT_SettingsTable(),
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Settings]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_Settings] "},
        {"DropVxEFT_DCCTable", sql.DropVxEFT_DCCTable(),
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_DCCTable]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_DCCTable] "},
        {"DropVxEFT_AccountHistory", sql.DropVxEFT_AccountHistory(),
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_AccountHistory]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_AccountHistory] "},
        {"DropVxEFT_ProjectConfigurationTable", sql.DropVxEFT_ProjectConfigurationTable(),
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_ProjectConfiguration]') "
         "AND OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_ProjectConfiguration] "},
        {"DropVxEFT_MerchantDirectories", sql.DropVxEFT_MerchantDirectories(),
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_MerchantDirectories]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_MerchantDirectories] "},
        {"DropVxEFT_BudgetPeriod", sql.DropVxEFT_BudgetPeriod(),
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_BudgetPeriod]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_BudgetPeriod] "},
        {"DropVxEFT_CorvaneTransTable", sql.DropVxEFT_CorvaneTransTable(),
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_CorvaneTrans]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_CorvaneTrans] "},
        {"DropVxEFT_ChangedTenders", sql.DropVxEFT_ChangedTenders(),
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_ChangedTenders]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_ChangedTenders] "},
        {"CheckVxEFT_ConfigurationTable", sql.CheckVxEFT_ConfigurationTable(),
         "SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Configuration]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1 "},
        {"CheckVxEFT_SettingsTable", sql.CheckVxEFT_SettingsTable(),
         "SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Settings]') AND OBJECTPROPERTY(id, "
         "N'IsUserTable') = 1 "},
        {"CheckVxEFT_DCCTable", sql.CheckVxEFT_DCCTable(),
         "SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_DCCTable]') AND OBJECTPROPERTY(id, "
         "N'IsUserTable') = 1 "},
        {"CheckTable", sql.CheckTable("VxEFT_BudgetPeriod"),
         "SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_BudgetPeriod]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1 "},
        {"CheckColApp", sql.CheckColApp(),
         "Select APR,MCR From VxEFT_Configuration"},
        {"CheckColMaximumNoOfUsers", sql.CheckColMaximumNoOfUsers(),
         "Select MaximumNoOfUsers From VxEFT_Settings"},
        {"CheckColCCSCNP", sql.CheckColCCSCNP(),
         "Select CCSCNP From VxEFT_Configuration"},
        {"CheckColRctPrinter", sql.CheckColRctPrinter(),
         "Select Printer1 From VxEFT_Configuration"},
        {"CheckColUpdated", sql.CheckColUpdated(),
         "Select Updated From VxEFT_ChangedTenders"},
        {"CheckColECom", sql.CheckColECom(),
         "Select EComm From VxEFT_Configuration"},
        {"CheckColCorvaneRegister", sql.CheckColCorvaneRegister(),
         "Select Top 1 RegisterID From VxEFT_CorvaneTrans"},
        {"CheckColName", sql.CheckColName("ID", "Store"),
         "SELECT * FROM syscolumns WHERE name = 'ID' and id = (Select id from sysobjects where name = 'Store' )"},
        {"CheckColName-quoting", sql.CheckColName(" it's a 'name' ", "   "),
         "SELECT * FROM syscolumns WHERE name = 'it''s a ''name''' and id = (Select id from sysobjects where name = "
         "'' )"},
        {"InsertVxEFT_Configuration_First", sql.InsertVxEFT_Configuration_First(),
         "IF NOT EXISTS (SELECT RegisterID FROM VxEFT_Configuration where RegisterID = 17) insert into "
         "VxEFT_Configuration values(17,0,0,0,0,0,0,0,0,0,0,-1)"},
        {"InsertVxEFT_Settings_First", sql.InsertVxEFT_Settings_First(),
         "IF NOT EXISTS (SELECT * FROM VxEFT_Settings) insert into VxEFT_Settings (Mask, EnableCashBack, "
         "EnableGratuity, UseVeRovuda, FooterLine1, FooterLine2, FooterLine3, FooterLine4, FooterLine5, "
         "CreditCardLine1, CreditCardLine2, PrintICCDebugInfo, MaximumNoOfUsers, PCCW_CCProcessingCompany1, "
         "PCCW_CCMerchantNo1, PCCW_CCProcessingCompany2, PCCW_CCMerchantNo2, PCCW_CCPrimaryPhone, "
         "PCCW_CCSecondaryPhone, PCCW_DCProcessingCompany1, PCCW_DCMerchantNo1, PCCW_DCProcessingCompany2, "
         "PCCW_DCMerchantNo2, PCCW_DCPrimaryPhone, PCCW_DCSecondaryPhone, PCCW_DCWorkingKey, PCCW_COMPortNumber, "
         "PCCW_Baud, PCCW_Parity, PCCW_DataBits,ReceiptName) values('0000XXXXXXXXXX000000',"
         "0,0,0,'Thank you for shopping','O''Brien Stores','We hope you''ll come back soon!','','',"
         "'I AGREE TO PAY ABOVE TOTAL AMOUNT','ACCORDING TO CARD ISSUER AGREEMENT',0,4,8,'999999999911',8,"
         "'999999999911','','',4,'999999999911',4,'999999999911','','','',0,1,1,1,'POS Receipt')"},
        {"GetSettings", sql.GetSettings(),
         "Select Mask, EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1,FooterLine2 ,FooterLine3 "
         ",FooterLine4 ,FooterLine5 ,CreditCardLine1 ,CreditCardLine2,PrintICCDebugInfo,MaximumNoOfUsers, "
         "PCCW_CCProcessingCompany1,PCCW_CCMerchantNo1,PCCW_CCProcessingCompany2,PCCW_CCMerchantNo2,PCCW_CCPrimar"
         "yPhone,PCCW_CCSecondaryPhone,PCCW_DCProcessingCompany1,PCCW_DCMerchantNo1,PCCW_DCProcessingCompany2,PCC"
         "W_DCMerchantNo2,PCCW_DCPrimaryPhone,PCCW_DCSecondaryPhone,PCCW_DCWorkingKey,PCCW_COMPortNumber,PCCW_Bau"
         "d,PCCW_Parity,PCCW_DataBits,ReceiptName from VxEFT_Settings"},
        {"UpdateSettings", sql.UpdateSettings(),
         "UPDATE VxEFT_Settings SET Mask = ?, EnableCashBack = ?, EnableGratuity = ?, UseVeRovuda = ?, "
         "FooterLine1 = ?, FooterLine2 = ?, FooterLine3 = ?, FooterLine4 = ?, FooterLine5 = ?, CreditCardLine1 = "
         "?, CreditCardLine2 = ?, PrintICCDebugInfo = ?, MaximumNoOfUsers = ?, PCCW_CCProcessingCompany1 = ?, "
         "PCCW_CCMerchantNo1 = ?, PCCW_CCProcessingCompany2 = ?, PCCW_CCMerchantNo2 = ?, PCCW_CCPrimaryPhone = "
         "?, PCCW_CCSecondaryPhone = ?, PCCW_DCProcessingCompany1 = ?, PCCW_DCMerchantNo1 = ?, "
         "PCCW_DCProcessingCompany2 = ?, PCCW_DCMerchantNo2 = ?, PCCW_DCPrimaryPhone = ?, PCCW_DCSecondaryPhone "
         "= ?, PCCW_DCWorkingKey = ?, PCCW_COMPortNumber = ?, PCCW_Baud = ?, PCCW_Parity = ?, PCCW_DataBits = "
         "?,ReceiptName = ?"},
        {"InsertSettings", sql.InsertSettings(),
         "INSERT INTO VxEFT_Settings (Mask, EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1, "
         "FooterLine2, FooterLine3, FooterLine4, FooterLine5, CreditCardLine1, CreditCardLine2, "
         "PrintICCDebugInfo, MaximumNoOfUsers, PCCW_CCProcessingCompany1, PCCW_CCMerchantNo1, "
         "PCCW_CCProcessingCompany2, PCCW_CCMerchantNo2, PCCW_CCPrimaryPhone, PCCW_CCSecondaryPhone, "
         "PCCW_DCProcessingCompany1, PCCW_DCMerchantNo1, PCCW_DCProcessingCompany2, PCCW_DCMerchantNo2, "
         "PCCW_DCPrimaryPhone, PCCW_DCSecondaryPhone, PCCW_DCWorkingKey, PCCW_COMPortNumber, PCCW_Baud, "
         "PCCW_Parity, PCCW_DataBits,ReceiptName) Values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?"
         ",?,?,?)"},
        {"GetConfiguration", sql.GetConfiguration(),
         "select * from VxEFT_Configuration"},
        {"GetCurrentConfiguration", sql.GetCurrentConfiguration(),
         "SELECT [RegisterID], case [MOTS] when 0 then 'False' when -1 then 'True' end as [MOTS],case [PCR] when "
         "0 then 'False' when -1 then 'True' end as [PCR],case [AVS] when 0 then 'False' when -1 then 'True' end "
         "as [AVS],case [CV2] when 0 then 'False' when -1 then 'True' end as [CV2],MCR,APR, case [TouchScreen] "
         "when 0 then 'False' when -1 then 'True' end as [TouchScreen], case [CCSCNP]when 0 then 'False' when -1 "
         "then 'True' end as [CCSCNP],  case [Printer1] when 0 then 'False' when -1 then 'True' end as "
         "[Printer1],  case [Printer2] when 0 then 'False' when -1 then 'True' end as [Printer2],  case [EComm] "
         "when 0 then 'False' when -1 then 'True' end as [EComm]  FROM [dbo].[VxEFT_Configuration] where "
         "RegisterID = ?"},
        {"GetConfigurationJoin", sql.GetConfigurationJoin(),
         "Select R.Description as Description,R.ID as ID,C.MOTS,C.PCR,C.APR,C.MCR,C.AVS,C.CV2,C.TouchScreen,C.CCS"
         "CNP, C.Printer1,C.Printer2,C.EComm  From Register R left join VxEFT_Configuration C on R.id = "
         "C.RegisterId"},
        {"UpdateVxEFT_Configuration", sql.UpdateVxEFT_Configuration(),
         "UPDATE [VxEFT_Configuration] SET [MOTS]= ?,[PCR]= ?,[APR]=?,[MCR]=?, [AVS]= ?, [CV2]= ?, "
         "[TouchScreen]= ? , [CCSCNP] = ?,[Printer1]=?, [Printer2]=? ,[EComm]=? WHERE RegisterID = ?"},
        {"InsertVxEFT_Configuration", sql.InsertVxEFT_Configuration(),
         "Insert into [VxEFT_Configuration](RegisterID,MOTS,PCR,AVS,CV2,TouchScreen,APR,MCR,CCSCNP,Printer1,Print"
         "er2,EComm) Values (?,?,?,?,?,?,?,?,?,?,?,?)"},
        {"InsertAccountHistory", sql.InsertAccountHistory(),
         " Insert Into VxEFT_AccountHistory(CashierID,CustomerID,TransactionNumber,TransactionType,[Time], "
         "AccountNumber,ExpiryDate,Amount,Gratuity,CashBack,Street,Zip,ResultCode,AVSResultCode,CVVResultCode,  "
         "CustomText1,CustomText2,CustomText3,CustomText4,CustomText5,  "
         "CustomNumber1,CustomNumber2,CustomNumber3,CustomNumber4,CustomNumber5,Signature)  "
         "Values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "},
        {"UpdateAccountHistory", sql.UpdateAccountHistory(),
         " Update [VxEFT_AccountHistory]  SET [CashierID]=?,[CustomerID]= ?, "
         "[TransactionNumber]=?,[TransactionType] = ?, [Time]=?, [AccountNumber]=?,  [ExpiryDate]=?, [Amount]=?, "
         "[Gratuity]=?, [CashBack]=?,[Street]=?,[Zip]=? ,ResultCode = ?,AVSResultCode=?,CVVREsultCode=?,  "
         "[CustomText1]=?,[CustomText2]=?, [CustomText3]=?, [CustomText4]=?, [CustomText5]=?,  "
         "[CustomNumber1]=?, [CustomNumber2]=?, [CustomNumber3]=?, [CustomNumber4]=?,  [CustomNumber5]=?  Where "
         "ID = ? "},
        {"GetAccountHistoryForCustomer", sql.GetAccountHistoryForCustomer(),
         "Select Distinct(AccountNumber),ExpiryDate From VxEFT_AccountHistory Where CustomerID = ?"},
        {"GetAccountHistoryForTransNumber", sql.GetAccountHistoryForTransNumber(),
         "Select AccountNumber,ExpiryDate,Street,Zip,Amount,Gratuity,CashBack,Time,CustomText1,CustomText2,Custom"
         "Text3,CustomText4,CustomText5 From VxEFT_AccountHistory  Where TransactionNumber = ?"},
        {"GetAccountHistoryId", sql.GetAccountHistoryId(),
         "Select Id From VxEFT_AccountHistory"},
        {"GetSignature", sql.GetSignature(),
         "Select Signature From VxEFT_AccountHistory  Where TransactionNumber = ?"},
        {"GetMPSBInvNo", sql.GetMPSBInvNo(),
         "Select top 1 CustomText1,ID   from VxEFT_AccountHistory where TransactionNumber=? and Amount=? and "
         "LEN(CustomText3)=0"},
        {"UpdateVoidedMPSBTrans", sql.UpdateVoidedMPSBTrans(),
         "Update VxEFT_AccountHistory set CustomText3 ='Voided' Where ID= ?"},
        {"InsertDCCRecord", sql.InsertDCCRecord(),
         "insert into [VxEFT_DCCTable] values (?,?,?,?,?,?,?,?,?,?,?,?)"},
        {"GetDCCRecord", sql.GetDCCRecord(),
         "Select TransactionNo, EPSReferenceNumber,PosID, StoreID, ApprovalCode, Amount, TxnDate,Field1, Field2, "
         "ConvRate, CardReadMethod, CustCurrNumericCode from VxEFT_DCCTable where TransactionNo = ?"},
        {"SelectProjectConfiguration", sql.SelectProjectConfiguration(5),
         "Select Options From VxEFT_ProjectConfiguration Where ProviderID = 5"},
        {"SelectProjectConfiguration-negative", sql.SelectProjectConfiguration(-2147483647 - 1),
         "Select Options From VxEFT_ProjectConfiguration Where ProviderID = -2147483648"},
        {"UpdateProjectConfiguration", sql.UpdateProjectConfiguration(),
         "Update VxEFT_ProjectConfiguration Set Options = ? Where ProviderID = ?"},
        {"InsertProjectConfiguration", sql.InsertProjectConfiguration(),
         "Insert Into VxEFT_ProjectConfiguration (ProviderID, Options) Values (?,?)"},
        {"CheckMerchantExists", sql.CheckMerchantExists(),
         "Select ID From VxEFT_MerchantDirectories Where MerchantCode = ?"},
        {"InsertMerchants", sql.InsertMerchants(),
         "If Not Exists (Select ID From VxEFT_MerchantDirectories Where MerchantCode = ?) "
         "Insert Into VxEFT_MerchantDirectories (MerchantCode, RequestDirectory) Values (?,?)"},
        {"UpdateMerchants", sql.UpdateMerchants(),
         "If Not Exists (Select ID From VxEFT_MerchantDirectories Where MerchantCode = ? And ID <> ?) "
         "Update VxEFT_MerchantDirectories Set MerchantCode = ?, RequestDirectory = ? Where ID = ?"},
        {"GetMerchantDirectories", sql.GetMerchantDirectories(),
         "Select ID,MerchantCode,RequestDirectory From VxEFT_MerchantDirectories"},
        {"GetMerchantDirectory", sql.GetMerchantDirectory(12),
         "Select MerchantCode,RequestDirectory From VxEFT_MerchantDirectories Where ID = 12"},
        {"DeleteMerchantDirectories", sql.DeleteMerchantDirectories(-7),
         "Delete From VxEFT_MerchantDirectories Where ID  = -7"},
        {"CheckCardDirectory", sql.CheckCardDirectory(),
         "Select RequestDirectory From VxEFT_MerchantDirectories Where MerchantCode = ? "},
        {"InsertBudgetPeriod", sql.InsertBudgetPeriod(),
         "Insert Into VxEFT_BudgetPeriod(EFTType,BGID,BudgetPeriod)  Values(?,?,?) "},
        {"UpdateBudgetPeriod", sql.UpdateBudgetPeriod(),
         " Update [VxEFT_BudgetPeriod]  SET [EFTType]=?, [BudgetPeriod]=? Where BGID = ? "},
        {"GetBudgetPeriodForEFTType", sql.GetBudgetPeriodForEFTType(),
         "Select Distinct(BGID),BudgetPeriod From VxEFT_BudgetPeriod Where EFTType= ?"},
        {"GetBudgetPeriod", sql.GetBudgetPeriod(),
         "Select EFTType,BGID,BudgetPeriod from VxEFT_BudgetPeriod"},
        {"GetBudgetPeriodForLst", sql.GetBudgetPeriodForLst(),
         "select EFTType,BGID,BudgetPeriod from VxEFT_BudgetPeriod Order By BudgetPeriod"},
        {"InsertCorvaneTrans", sql.InsertCorvaneTrans(),
         "Insert Into VxEFT_CorvaneTrans(CorvaneTransNo,RMSTransactionNo,RctData,ProFlag,RegisterID)  "
         "Values(?,?,?,?,?) "},
        {"UpdateCorvaneTrans", sql.UpdateCorvaneTrans(),
         " Update [VxEFT_CorvaneTrans]  SET [ProFlag]=? Where CorvaneTransNo = ? "
         "And (RegisterID = ? Or RegisterID Is Null) "},
        {"DeleteCorvaneTrans", sql.DeleteCorvaneTrans(),
         " Delete [VxEFT_CorvaneTrans]  Where CorvaneTransNo = ? And (RegisterID = ? Or RegisterID Is Null) "},
        {"GetCorvaneFlag", sql.GetCorvaneFlag(),
         "Select * From VxEFT_CorvaneTrans where ProFlag <> 2 And (RegisterID = ? Or RegisterID Is Null) "
         "Order By ID "},
        {"InsertChangedTenders", sql.InsertChangedTenders(),
         "Insert Into VxEFT_ChangedTenders(BatchNumber,TransactionNo,TenderId,Description,Amount)  "
         "Values(?,?,?,?,?) "},
        {"GetChangedTenderDetails", sql.GetChangedTenderDetails(),
         "Select ID,BatchNumber,TransactionNo,TenderId,Description,Amount From VxEFT_ChangedTenders Where Updated=0  "
         "And BatchNumber = 321"},
        {"UpdateUpdatedChTender", sql.UpdateUpdatedChTender(),
         "Update VxEFT_ChangedTenders Set Updated=1 Where Id =?"},
        {"GetVxCCDetails", sql.GetVxCCDetails(),
         "Select *  From SMSUKCustomerCreditCard Where CustomerID= ? And CreditCardNumber=?"},
        {"GetVerificationType", sql.GetVerificationType(),
         "SELECT [VerificationType] FROM [Tender] where ID = ?"},
        {"CheckVoucherExists", sql.CheckVoucherExists(),
         "Select ID From Voucher Where Number = ? And DateDiff( d,ExpirationDate,GetDate()) <=0 "},
        {"UpdateCreditCardDetails", vb::CStr(sql.UpdateCreditCardDetails()),
         "Update TenderEntry Set CreditCardApprovalCode = ? Where [TransactionNumber] = ? and [TenderID] = ?"},
        {"GetTenderEntries", sql.GetTenderEntries(),
         "select ID from TenderEntry where  BatchNumber = ? and TransactionNumber = ? and CreditCardNumber <> '' "
         " and TenderID in (select distinct ID from Tender where  AdditionalDetailType in (0,3,7,9)) order by ID "
         "asc"},
        {"UpdateApprovalCode", sql.UpdateApprovalCode(),
         "Update TenderEntry set CreditCardApprovalCode = ? where ID = ?"},
        {"UpdateChangedTenderId", sql.UpdateChangedTenderId(),
         "Update Top (1) TenderEntry Set TenderId =?, Description=? Where TransactionNumber=? And Amount=?"},
        {"UpdateTenderEntry", sql.UpdateTenderEntry(),
         " Update TenderEntry set Amount=? ,AmountForeign=? , RoundingError=? where TRansactionNumber=? and "
         "tenderID=? and CreditCardApprovalCode=?"},
        {"UpdateTenderEntryCCDtls", sql.UpdateTenderEntryCCDtls(),
         " Update TenderEntry set CreditCardNumber=?, CreditCardExpiration=? ,CreditCardApprovalCode=? Where "
         "TRansactionNumber=? and ID=?"},
        {"UpdateTenderEntryDescription", sql.UpdateTenderEntryDescription(),
         "update TenderEntry set Description=? where TRansactionNumber=? and tenderID=?"},
        {"CheckForMultiTender", sql.CheckForMultiTender(),
         "Select TOP 1 ID from tenderentry where len(CreditCardNumber)=0 and  TRansactionNumber=? and tenderID=? "
         "and Amount =? "},
        {"GetChTenderID", sql.GetChTenderID(),
         "Select Id from Tender Where AdditionalDetailType in (0,3,9)  And VerifyViaEDC=1 And Description=?"},
        {"GetCashTenderID", sql.GetCashTenderID(),
         "Select ID From Tender Where Description='Cash'"},
        {"GetTenderEntryDetails", sql.GetTenderEntryDetails(),
         " Select ID,TransactionNumber, Description,CreditCardNumber,CreditCardApprovalCode,Amount,  "
         "AccountHolder , BankNumber, SerialNumber, License,State,BirthDate, TransitNumber, Description + ':' + "
         "Convert(nvarchar(20),Amount) as TenderDescription  From TenderEntry Where TransactionNumber = ?"},
        {"GetTenderEntryDetailsPOS2009", sql.GetTenderEntryDetailsPOS2009(),
         " Select ID,TransactionID as TransactionNumber, Description,CreditCardNumber,ApprovalCode as "
         "CreditCardApprovalCode,Amount,  AccountHolder , BankNumber, SerialNumber, License,State,BirthDate, "
         "TransitNumber, Description + ':' + Convert(nvarchar(20),Amount) as TenderDescription  From TenderEntry "
         "Where TransactionID = ?"},
        {"GetPreviousRecallType", sql.GetPreviousRecallType(),
         "Select RecallType From [Transaction] Where TransactionNumber = ?"},
        {"UpdateTenderTotals", sql.UpdateTenderTotals(),
         "Update TenderTotals  SET TenderTotals.[Count] = TenderTotals.[Count] +( ?) , TenderTotals.Shift = "
         "TenderTotals.Shift +( ?),  TenderTotals.ShiftForeign = TenderTotals.ShiftForeign + (?),  "
         "TenderTotals.ShiftRoundingError = TenderTotals.ShiftRoundingError +(?)  WHERE TenderTotals.BatchNumber "
         "= ? AND TenderTotals.TenderID = ? "},
        {"UpdateTenderTotals_Split", sql.UpdateTenderTotals_Split(),
         "Update TenderTotals  SET TenderTotals.Shift = TenderTotals.Shift +( ?),  TenderTotals.ShiftForeign = "
         "TenderTotals.ShiftForeign + (?),  TenderTotals.ShiftRoundingError = TenderTotals.ShiftRoundingError "
         "+(?) , TenderTotals.Count = TenderTotals.Count +(?)  WHERE TenderTotals.BatchNumber = ? AND "
         "TenderTotals.TenderID = ? "},
        {"UpdateBatch", sql.UpdateBatch(),
         "Update Batch Set TotalTendered =TotalTendered+?, TotalChange=TotalChange+? where BatchNumber =? and "
         "[status]=0 and RegisterID =?"},
        {"InsertSignature", sql.InsertSignature(),
         "Insert Into SignatureCapture(StoreID,TenderEntryID,ScaleWidth,ScaleHeight,Signature) Values (1,1,1,1, "
         "convert(nvarchar(4000), ?) )"},
        {"GetRegisterId", sql.GetRegisterId(),
         "Select Id From Register Where Number = ?"},
        {"GetCurrentPrinterConfiguration", sql.GetCurrentPrinterConfiguration(),
         "SELECT [Number], [Printer1Name], [Printer1Options], [Printer2Name], [Printer2Options], [Printer1Type], "
         "[Printer2Type]  FROM [dbo].[Register] where ID = ?"},
        {"GetSecurityPrivileges", sql.GetSecurityPrivileges(),
         "Select Privileges,SecurityLevel From Cashier WHERE Number = ? AND Password = ?"},
        {"GetCashierInfo", sql.GetCashierInfo(),
         "Select ID,Name From Cashier WHERE Number= ? AND Password= ?"},
        {"SelectTransaction", sql.SelectTransaction(),
         " Select T.TransactionNumber,R.Number as Register,T.BatchNumber as Batch,' ' as [Transaction], "
         "T.TransactionNumber as Number,isNull(LastName,'') as Customer,T.Time,'Sales' as TransactionType From "
         "[Transaction] T  Inner Join Batch B On B.BatchNumber  = T.BatchNumber  Inner Join Register R  On R.ID "
         "= B.RegisterID  Left Join Customer C On C.ID = T.CustomerID   Where DateDiff(dd,T.Time,?) <= 0  And "
         "DateDiff(dd,T.Time,?) >=0"},
        {"SelectTransactionPOS2009", sql.SelectTransactionPOS2009(),
         " Select T.ID as TransactionNumber,R.Number as Register,T.BatchID as Batch,' ' as [Transaction], "
         "T.ReceiptNumber as Number,isNull(LastName,'')+' '+isNull(FirstName,'') as Customer,T.Time,'Sales' as "
         "TransactionType From [Transaction] T  Inner Join Batch B On B.ID  = T.BatchID  Inner Join Register R  "
         "On R.ID = B.RegisterID  Left Join Customer C On C.ID = T.CustomerID   Where DateDiff(dd,T.Time,?) <= 0 "
         " And DateDiff(dd,T.Time,?) >=0"},
        {"GetStoreConfigurationInfo", sql.GetStoreConfigurationInfo(),
         "SELECT StoreID, StoreName, StoreAddress1, StoreAddress2, StoreCity, StoreState, StoreZip, "
         "StoreCountry, StorePhone, StoreFax, Options, Options2 FROM Configuration "},
        {"GetStoreConfigurationInfoPOS2009", sql.GetStoreConfigurationInfoPOS2009(),
         "select ID StoreID, Name as StoreName, Address1 StoreAddress1, Address2 StoreAddress2,City "
         "StoreCity,State StoreState,Zip StoreZip, Country StoreCountry, Phone StorePhone,Fax StoreFax,0 "
         "Options,0 Options2 from Store"},
        {"GetMaxVersion", sql.GetMaxVersion(),
         "SELECT Max(Version) AS Version FROM VersionHistory"},
        {"GetRegisterInformation", sql.GetRegisterInformation(3),
         "SELECT ID, Number, Description, CurrentBatchNumber, ZZBatchNumber, CashDrawer1Name, CashDrawer1Enabled, "
         "CashDrawer1WaitForClose, CashDrawer1OpenTimeout, CashDrawer2Name, CashDrawer2Enabled, "
         "CashDrawer2WaitForClose, CashDrawer2OpenTimeout, DefaultPriceLevel, DefaultServiceID, PINPadEnabled, "
         "PINPadName, PINPadSystem, PoleDisplayEnabled, PoleDisplayName, PoleDisplayMessageID, ScaleEnabled, "
         "ScaleName, ScaleTimeout, ScannerEnabled, ScannerName, Printer1Type, Printer1Name, Printer1Options, "
         "Printer2Type, Printer2Name, Printer2Options, NetDisplayEnabled FROM Register WHERE Number = 3"},
        {"GetGCItemDesc", sql.GetGCItemDesc(42), "select Description from Item where ID=42"},
        {"DropButton", sql.DropButton(),
         "Delete From CustomButtons Where Command = ?"},
        {"CheckButtonExists", sql.CheckButtonExists(),
         "Select Count(*) As cntButtons From CustomButtons Where Command = ?; Select IsNull(Max(Number),0)+1 As "
         "MaxNumber From CustomButtons"},
        {"CreateCustomPOSButtons", sql.CreateCustomPOSButtons(),
         "Insert Into CustomButtons (Number, Caption, Command, Description, Style) Values (?,?,?,?,?)"},
        {"SelectCustomPOSButtonID", sql.SelectCustomPOSButtonID(),
         "Select ID From CustomButtons Where Command = ?"},
        {"UpdateCustomPOSButtons", sql.UpdateCustomPOSButtons(),
         "Update CustomButtons Set Command = ?, Style = ? Where ID = ?"},
        {"EnableCLRInSQLServer", sql.EnableCLRInSQLServer(),
         " EXEC sp_configure 'show advanced options' , '1'; reconfigure; EXEC sp_configure 'clr enabled' , '1' "
         ";reconfigure; EXEC sp_configure 'show advanced options' , '0'; reconfigure;"},
        {"GetTransactionHeader", sql.GetTransactionHeader(),
         " Select TransactionNumber,C.Number as Cashier,R.Number Register  ,  Time, isNull(AccountNumber,'') as "
         "AccountNumber, isNull(LastName,'')  + ', ' + isNull(FirstName,'') as Customer ,Name,T.BatchNumber   "
         "From [Transaction] T Left Join Cashier  C On C.ID = T.CashierID  Left Join Customer On Customer.ID = "
         "T.CustomerID  Left Join Batch B On B.BatchNumber = T.BatchNumber Left Join Register R On R.ID = "
         "B.RegisterID  Where TransactionNumber = ?"},
        {"GetTransactionHeaderPOS2009", sql.GetTransactionHeaderPOS2009(),
         " Select T.ReceiptNumber ,T.ID as TransactionNumber,T.CashierID as Cashier,R.Number Register  ,  "
         "dbo.UtcToLocalTime([Time]) as Time, isNull(AccountNumber,'') as AccountNumber, "
         "isNull(Customer.LastName,'') + (case when isNull(Customer.LastName,'')='' then''else ', 'end) + "
         "isNull(Customer.FirstName,'') as Customer ,U.FirstName+U.LastName as Name,T.BatchID as BatchNumber   "
         "From [Transaction] T Left Join Customer On Customer.ID = T.CustomerID  Left Join Batch B On B.ID = "
         "T.BatchID Left Join Register R On R.ID = B.RegisterID  Left Join PosUser U on U.EmployeeId = "
         "T.CashierID  Where T.ID = ?"},
        {"GetTransactionDetails", sql.GetTransactionDetails(),
         " Select I.ItemLookupCode,I.Description,I.ItemType,TE.Price,TE.Quantity,  Case When TE.Price > "
         "TE.FullPrice Then TE.Price * TE.Quantity Else TE.FullPrice * TE.Quantity End  as Amount,TE.Price "
         ",TE.FullPrice, TE.Price  * TE.Quantity as ExtendedPrice, isNull(SerialNumber,'') as "
         "SerialNumber,isNull(SerialNumber2,'') as SerialNumber2,  isNull(SerialNumber3,'') as "
         "SerialNumber3,isNull(R.Code,'') as DiscountReasonCode , isNull(Ret.Code,'') as OfflineReturnCode  From "
         "[TransactionEntry] TE  Inner Join Item I On I.ID = TE.ItemID  Left Join Serial S On "
         "S.TransactionEntryID = TE.ID  Left Join ReasonCode R On R.ID = TE.DiscountReasonCodeID  Left Join "
         "ReasonCode Ret On Ret.ID = TE.ReturnReasonCodeID  Where  TE.TransactionNumber =  ?   COMPUTE "
         "Sum(TE.Price * TE.Quantity) "},
        {"GetTransactionDetailsPOS2009", sql.GetTransactionDetailsPOS2009(),
         " Select I.ItemLookupCode,I.Description,I.ItemType,TE.Price,TE.Quantity,  Case When TE.Price > "
         "TE.FullPrice Then TE.Price * TE.Quantity Else TE.FullPrice * TE.Quantity End  as Amount,TE.Price "
         ",TE.FullPrice, TE.Price  * TE.Quantity as ExtendedPrice, isNull(SerialNumber,'') as "
         "SerialNumber,isNull(SerialNumber2,'') as SerialNumber2,  isNull(SerialNumber3,'') as "
         "SerialNumber3,isNull(TE.DiscountReasonComment,'') as DiscountReasonCode , "
         "isNull(TE.ReturnReasonComment,'') as OfflineReturnCode  From [TransactionEntry] TE  Inner Join Item I "
         "On I.ID = TE.ItemID  Left Join Serial S On S.TransactionEntryID = TE.ID  Where  TE.TransactionID =  ?  "
         " COMPUTE Sum(TE.Price * TE.Quantity) "},
        {"ChkTransactionDetails", sql.ChkTransactionDetails(),
         " Select Count(*)As RcCount  From [TransactionEntry] Where  TransactionNumber =  ?  "},
        {"ChkTransactionDetailsPOS2009", sql.ChkTransactionDetailsPOS2009(),
         " Select Count(*) As RcCount From [TransactionEntry] Where  TransactionID =  ?  "},
        {"GetTenderDetails", sql.GetTenderDetails(),
         " Select TenderID,Description ,CreditCardApprovalCode as [Auth:],CreditCardNumber as [Card:],  "
         "AdditionalDetailType, Amount , Balance, XX.[Previous Balance],Balance + XX.[Previous Balance] As [New "
         "Balance] From (  Select TenderID,T.Description,CreditCardApprovalCode,CreditCardNumber,Amount,Balance,T"
         "R.CustomerID,AdditionalDetailType from TenderEntry  TE  Left Join Tender T On T.ID = TE.TenderID  Left "
         "Join AccountReceivable AR On AR.TransactionNumber = TE.TransactionNumber  Inner Join [Transaction] TR "
         "On TR.TransactionNumber = TE.TransactionNumber  Where TE.TransactionNumber = ?  ) AS YY  Left Join (  "
         "Select Sum(OriginalAmount) as [Previous Balance],CustomerID from AccountReceivable  Where  "
         "TransactionNumber < ?  Group By CustomerId  ) as XX on XX.CustomerId = YY.CustomerID "},
        {"GetTenderDetailsPOS2009", sql.GetTenderDetailsPOS2009(),
         "Select TenderID,T.Description,ApprovalCode AS [Auth:],CreditCardNumber AS "
         "[Card:],AdditionalDetailType,Amount from TenderEntry  TE  Left Join Tender T On T.ID = TE.TenderID  "
         "Inner Join [Transaction] TR On TR.ID = TE.TransactionID  Where TE.TransactionID = ?"},
        {"GetEntryTaxDetails", sql.GetEntryTaxDetails(),
         " Select Description , Sum(Tax) as Tax from TaxEntry   Inner Join Tax On Tax.ID = TaxID where "
         "TransactionNumber =  ?   Group By Description "},
        {"GetEntryTaxDetailsPOS2009", sql.GetEntryTaxDetailsPOS2009(),
         " Select Description , Sum(Tax) as Tax from TaxEntry   Inner Join Tax On Tax.ID = TaxID where "
         "TransactionID =  ?   Group By Description "},
        {"GetCreditTenderDetails", sql.GetCreditTenderDetails(),
         " Select CreditCardExpiration,TE.Description,CreditCardNumber,CreditCardApprovalCode,  Amount from "
         "TenderEntry TE  Left Join Tender T On T.ID = TE.TenderID  Where AdditionalDetailType in(3,0) And "
         "TransactionNumber = ?  Order By DisplayOrder "},
        {"GetCreditTenderDetailsPOS2009", sql.GetCreditTenderDetailsPOS2009(),
         " Select isnull(AH.ExpiryDate,'') as CreditCardExpiration,TE.Description,isnull(AH.AccountNumber,'') "
         "as CreditCardNumber, isnull(AH.CustomText1,'') as CreditCardApprovalCode,  TE.Amount from TenderEntry "
         "TE  Left Join Tender T On T.ID = TE.TenderID  LEFT OUTER JOIN VxEFT_AccountHistory AH On "
         "TE.TransactionID = AH.TransactionNumber And Round(AH.Amount + isnull(AH.CashBack,0) + "
         "isnull(AH.Gratuity,0),4) = TE.Amount And (Select Count(*) From VxEFT_AccountHistory P Where "
         "P.TransactionNumber = AH.TransactionNumber And Round(P.Amount + isnull(P.CashBack,0) + "
         "isnull(P.Gratuity,0),4) = Round(AH.Amount + isnull(AH.CashBack,0) + isnull(AH.Gratuity,0),4) And "
         "P.ID < AH.ID) = (Select Count(*) From TenderEntry E Inner Join Tender ET On ET.ID = E.TenderID Where "
         "E.TransactionID = TE.TransactionID And ET.AdditionalDetailType = 11 And E.Amount = TE.Amount And E.ID "
         "< TE.ID)  Where AdditionalDetailType =  11 And TransactionID = ?  Order By DisplayOrder "},
        {"GetChangeGiven", sql.GetChangeGiven(),
         " Select CreditCardExpiration,TE.Description,CreditCardNumber,CreditCardApprovalCode,  Amount From "
         "TenderEntry  TE  Left Join Tender T On T.ID = TE.TenderID  Where TransactionNumber = ? And Amount < 0  "
         "order by DisplayOrder"},
        {"GetTaxDisplayStatus", sql.GetTaxDisplayStatus(),
         "  Select ShowOnReceipt From    (     Select ShowOnReceipt01 as ShowOnReceipt,TaxID01 as TaxID From "
         "ItemTax Where TaxID01 = ?   Union  Select ShowOnReceipt02,TaxID02 as TaxID From ItemTax Where TaxID02 "
         "= ?    Union  Select ShowOnReceipt03,TaxID03 as TaxID From ItemTax Where TaxID03 = ?    Union  Select "
         "ShowOnReceipt04,TaxID04 as TaxID From ItemTax Where TaxID04 = ?   Union  Select "
         "ShowOnReceipt05,TaxID05 as TaxID From ItemTax Where TaxID05 = ?   Union  Select "
         "ShowOnReceipt06,TaxID06 as TaxID From ItemTax Where TaxID06 = ?   Union  Select "
         "ShowOnReceipt07,TaxID07 as TaxID From ItemTax Where TaxID07 = ?   Union  Select "
         "ShowOnReceipt08,TaxID08 as TaxID From ItemTax Where TaxID08 = ?   Union  Select "
         "ShowOnReceipt09,TaxID09 as TaxID From ItemTax Where TaxID09 = ?   Union  Select "
         "ShowOnReceipt10,TaxID10 as TaxID From ItemTax Where TaxID10 = ?   ) As XX Where ShowOnReceipt > 0 "},
        {"GetServerDate", sql.GetServerDate(),
         "SELECT getDate() "},
        {"GetLastSalesTransaction", vb::CStr(sql.GetLastSalesTransaction()),
         "SELECT isnull(Max(TransactionNumber),0) FROM [Transaction] T LEFT JOIN Journal J ON J.ReferenceID = "
         "T.TransactionNumber AND TransactionType = 1"},
        {"GetLastSalesTransactionPOS2009", vb::CStr(sql.GetLastSalesTransactionPOS2009()),
         "SELECT isnull(Max(T.ID),0) FROM [Transaction] T LEFT JOIN Journal J ON J.ReferenceID = T.ID AND "
         "TransactionType = 1"},
        {"GetStoreName", sql.GetStoreName(),
         "Select StoreName from Configuration"},
        {"SelectBatch", sql.SelectBatch(),
         " Select BatchNumber as ID,BatchNumber as Batch,R.Number  as [Reg. #],R.Description,OpeningTime as "
         "Opened,ClosingTime as Closed From Batch B  Inner Join Register R  On R.ID = B.RegisterID "},
        {"selectItem", sql.selectItem(),
         "select ID,Itemlookupcode,Description, case ItemTYpe when  0 then 'Standard' else 'NI' end as [Item "
         "TYpe] ,Quantity,price from Item where Itemtype=7"},
    };
    // The whole table exists before the first comparison. A member that throws while it is filled
    // ends the test with no case compared, whereas a wrong text fails only its own case and the
    // loop goes on to report the rest.
    for (const auto& c : cases) {
        // The trace lasts for one pass of the loop, so a failure names just the case at hand.
        // Without it a mismatch would show two long strings and not which member gave them.
        SCOPED_TRACE(c.id);
        // The comparison is exact, down to letter case and blanks. Spellings such as
        // TRansactionNumber, leading and trailing blanks and the double blank in "Where ID  = -7"
        // are all part of the expected text, although the server would read a tidied statement the
        // same way. Tidying a text in the catalogue therefore means changing the literal here as
        // well, and should be a deliberate step.
        EXPECT_EQ(c.actual, c.expected);
    }
}

// The members compared here each hold or build the existence test of one fixed table, and
// CheckTable builds the same text from a name. They must agree, so that a caller can use either
// form and get the same answer for a table.
TEST_F(clsSQLTest, WrittenOutExistenceTestsEqualCheckTable) {
    // Both sides of each case come from this one object, so the session values set up for the
    // fixture cannot make them differ.
    const clsSQL& sql = *sql_;
    // Here the expected side is computed, not literal: the cases prove that two members agree, not
    // what they say. The wording is pinned in the test above, where CheckTable has a literal for
    // VxEFT_BudgetPeriod. A new table with its own existence member needs a line here. The name
    // passed to CheckTable must be the real table name, which can differ from the member's:
    // CheckTableVxEFT_CorvaneTransTable goes with VxEFT_CorvaneTrans.
    const std::vector<TextCase> cases = {
        {"VxEFT_Configuration", sql.CheckVxEFT_ConfigurationTable(), sql.CheckTable("VxEFT_Configuration")},
        {"VxEFT_Settings", sql.CheckVxEFT_SettingsTable(), sql.CheckTable("VxEFT_Settings")},
        {"VxEFT_DCCTable", sql.CheckVxEFT_DCCTable(), sql.CheckTable("VxEFT_DCCTable")},
        {"VxEFT_AccountHistory", sql.CheckTableVxEFT_AccountHistory(), sql.CheckTable("VxEFT_AccountHistory")},
        {"VxEFT_ProjectConfiguration", sql.CheckTableVxEFT_ProjectConfiguration(),
         sql.CheckTable("VxEFT_ProjectConfiguration")},
        {"VxEFT_MerchantDirectories", sql.CheckTableVxEFT_MerchantDirectories(),
         sql.CheckTable("VxEFT_MerchantDirectories")},
        {"VxEFT_BudgetPeriod", sql.CheckTableVxEFT_BudgetPeriod(), sql.CheckTable("VxEFT_BudgetPeriod")},
        {"VxEFT_CorvaneTrans", sql.CheckTableVxEFT_CorvaneTransTable(), sql.CheckTable("VxEFT_CorvaneTrans")},
        {"VxEFT_ChangedTenders", sql.CheckTableVxEFT_ChangedTenders(), sql.CheckTable("VxEFT_ChangedTenders")},
        {"SMSUKCustomerCreditCard", sql.CheckTable_SMSUKCustomerCreditCard(),
         sql.CheckTable("SMSUKCustomerCreditCard")},
    };
    // The strings are already built, so a mismatch in one table does not keep the others from
    // being compared.
    for (const auto& c : cases) {
        // Names the table, since the two texts of a failing pair may differ by no more than a
        // blank.
        SCOPED_TRACE(c.id);
        // Exact again, so the blank after the final = 1 must be present on both sides.
        EXPECT_EQ(c.actual, c.expected);
    }
}

// The register ID may come from an outside request: only a whole number
// reaches the text, as its decimal digits.
TEST_F(clsSQLTest, ConfigurationSeedTakesOnlyAWholeRegisterNumber) {
    // The accepted forms are an optional sign and digits, with blanks allowed around them, within
    // the 32-bit range; both limits are listed with their nearest neighbour outside. Several
    // refused forms are ones that VB's own CLng would take: it reads 17.5 as 18, 1e3 as 1000 and
    // &H11 as 17. Passing the ID through such a conversion would silently seed another register,
    // so these cases must stay refused.
    struct Case {
        // Names the case in failures, which matters for inputs that are empty or differ only in
        // blanks.
        const char* id;
        // The raw text as it would stand in gstrRegisterID, before trimming or checking.
        const char* registerId;
        const char* digits;  // nullptr: type mismatch
    } const cases[] = {
        {"plain", "17", "17"},
        {"blanks", " 17 ", "17"},
        {"leading-zeros", "0017", "17"},
        {"negative", "-3", "-3"},
        {"plus-sign", "+5", "5"},
        {"lowest-long", "-2147483648", "-2147483648"},
        {"highest-long", "2147483647", "2147483647"},
        {"injection", "17) drop table Register --", nullptr},
        {"empty", "", nullptr},
        {"sign-only", "-", nullptr},
        {"fraction", "17.5", nullptr},
        {"exponent", "1e3", nullptr},
        {"hex", "&H11", nullptr},
        {"inner-blank", "1 7", nullptr},
        {"too-large", "2147483648", nullptr},
        {"too-small", "-2147483649", nullptr},
        {"quote", "17'", nullptr},
    };
    // The cases are independent: each sets the global anew and the member keeps nothing from the
    // call before, so their order does not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Replaces the value from SetUp. It must be set before the member is called, because the
        // text is built from the global at that moment.
        gstrRegisterID = c.registerId;
        // A null pointer marks input that must be refused. An empty string could not do this job
        // as clearly, since it is itself one of the inputs.
        if (c.digits == nullptr) {
            // Written as try and catch instead of EXPECT_THROW because the error's number has to
            // be checked too, not only its type.
            try {
                // The call itself must throw. The refusal belongs to the building of the text, so
                // a caller never holds a statement with a bad ID in it.
                const std::string text = sql_->InsertVxEFT_Configuration_First();
                // Reached only if nothing was thrown. The text is printed so that the failure
                // shows what the bad ID turned into.
                ADD_FAILURE() << "built " << text;
            } catch (const vb::VbError& e) {
                // 13 is VB's type mismatch. It is expected for the two out-of-range numbers as
                // well, where VB's own conversion would raise overflow, 6, so a caller has one
                // number to handle for each kind of bad ID.
                EXPECT_EQ(e.Number(), 13);
            }
            // Needed before the lines below: a refused case has no digits, and building a
            // std::string from a null pointer is undefined.
            continue;
        }
        // The expected digits, not the input, go into the comparison. For 0017 the text must
        // contain 17, and for +5 it must contain 5.
        const std::string id = c.digits;
        // The digits appear twice, in the existence test and as the first value, and both must be
        // the normalised form. If only one were, the guard could look for a different spelling
        // than the row that is written. The remaining values are ten zeros and -1, the same
        // defaults as in the literal of the first test.
        EXPECT_EQ(sql_->InsertVxEFT_Configuration_First(),
                  "IF NOT EXISTS (SELECT RegisterID FROM VxEFT_Configuration where RegisterID = " + id +
                      ") insert into VxEFT_Configuration values(" + id + ",0,0,0,0,0,0,0,0,0,0,-1)");
    }
}

// The column names of a settings text, in order, and its "?" count.
struct ColumnList {
    // Names in the order they are found, duplicates kept, so a column listed twice or out of place
    // makes the comparison with the table's list fail.
    std::vector<std::string> columns;
    // Counted over the whole text and independently of the pattern, so it also catches a marker
    // that belongs to no recognised column.
    int markers = 0;
};

// The caller's pattern decides what counts as a column and must hold the name in its first group.
// Text and pattern are taken by reference, and the iterator refers to both while it runs; the
// temporaries passed by the callers live until the call has returned, which is long enough.
ColumnList ColumnsOf(const std::string& text, const std::regex& column) {
    ColumnList out;
    // A default-constructed iterator marks the end. Matches don't overlap and each search resumes
    // after the last one, so with the pattern for name = ? the text "A = ?, B = ?" gives A and
    // then B.
    for (std::sregex_iterator it(text.begin(), text.end(), column), end; it != end; ++it)
        out.columns.push_back((*it)[1]);
    // The comparison counts as 1 or 0, so the sum is the number of question marks. It makes no
    // difference between a marker and a question mark inside a literal; the settings texts with
    // markers contain no literals.
    for (char c : text) out.markers += c == '?';
    return out;
}

// Insert, update and select of the settings must list the same columns in the same order. Callers
// bind 31 values by position, so two neighbouring text columns swapped in one statement would
// store values in the wrong place without raising an error.
TEST_F(clsSQLTest, SettingsTextsNameTheThirtyOneColumnsInTableOrder) {
    // Written out once as the reference for all three texts. A new settings column has to be added
    // here at its place, and the marker counts below go up with it.
    const std::vector<std::string> table = {
        "Mask", "EnableCashBack", "EnableGratuity", "UseVeRovuda", "FooterLine1", "FooterLine2", "FooterLine3",
        "FooterLine4", "FooterLine5", "CreditCardLine1", "CreditCardLine2", "PrintICCDebugInfo", "MaximumNoOfUsers",
        "PCCW_CCProcessingCompany1", "PCCW_CCMerchantNo1", "PCCW_CCProcessingCompany2", "PCCW_CCMerchantNo2",
        "PCCW_CCPrimaryPhone", "PCCW_CCSecondaryPhone", "PCCW_DCProcessingCompany1", "PCCW_DCMerchantNo1",
        "PCCW_DCProcessingCompany2", "PCCW_DCMerchantNo2", "PCCW_DCPrimaryPhone", "PCCW_DCSecondaryPhone",
        "PCCW_DCWorkingKey", "PCCW_COMPortNumber", "PCCW_Baud", "PCCW_Parity", "PCCW_DataBits", "ReceiptName"};
    // The texts are kept in named strings because they are searched more than once below.
    const std::string update = sql_->UpdateSettings();
    const std::string insert = sql_->InsertSettings();
    // A column counts when it is followed by " = ?". The last one is written without a blank after
    // the comma, ",ReceiptName = ?", and is still found, because a comma can't be part of the
    // name. The table name is followed by SET and so is not taken for a column.
    const auto set = ColumnsOf(update, std::regex(R"((\w+) = \?)"));
    // Cuts out what lies between the first pair of parentheses, the column list; the second pair
    // holds the markers. For "T (a,b) Values (?,?)" the parentheses are at 2 and 6, so the piece
    // starts at 3, has length 6 - 2 - 1 = 3 and reads "a,b".
    const std::string names = insert.substr(insert.find('(') + 1, insert.find(')') - insert.find('(') - 1);
    // Inside the cut-out list nothing but column names is left, so each word counts as one. On the
    // full text this pattern would also pick up INSERT, INTO and the table name.
    const auto listed = ColumnsOf(names, std::regex(R"((\w+))"));
    const std::string select = sql_->GetSettings();
    // The text is cut before " from ", otherwise from and the table name would be read as columns.
    // The pattern wants a blank or comma in front of a name, which leaves out the leading Select
    // and copes with the uneven spacing: in "FooterLine2 ,FooterLine3" the blank is followed by a
    // comma and matches nothing, then the comma and the name match.
    const auto read = ColumnsOf(select.substr(0, select.find(" from ")), std::regex(R"([ ,](\w+))"));

    // Compares names and order together; a missing, extra or moved column fails here even if the
    // total is still right.
    EXPECT_EQ(set.columns, table);
    // One marker for each column and none besides. A marker added in a condition would raise the
    // count and shift what callers have to bind.
    EXPECT_EQ(set.markers, 31);
    EXPECT_EQ(update.find("WHERE"), std::string::npos);  // the single row
    // The same order as the update, which lets one list of values serve both statements.
    EXPECT_EQ(listed.columns, table);
    // The markers stand in the second pair of parentheses, so the full insert text is needed here
    // and not the cut-out list. The pattern asks for the start of the text after an x, which can't
    // occur, so no columns are collected and only the count is used.
    EXPECT_EQ(ColumnsOf(insert, std::regex("x^")).markers, 31);
    // Reading in the same order means that the position of a value in a selected row is also its
    // position in the lists for insert and update.
    EXPECT_EQ(read.columns, table);
}

// These three members return a Variant where the others in the table return a string. A caller
// that hands the Variant on needs it to hold text, and comparing through vb::CStr in the first
// test could not show whether it does.
TEST_F(clsSQLTest, VariantMembersHoldTheirText) {
    // The braces build a temporary list of Variants that lives as long as the loop, so the
    // reference stays valid in each pass.
    for (const vb::Variant& v :
         {sql_->UpdateCreditCardDetails(), sql_->GetLastSalesTransaction(), sql_->GetLastSalesTransactionPOS2009()}) {
        // Only the kind is checked here; the wording of the same three texts is compared in
        // EveryMemberGivesItsExactText. The two checks together make sure the Variant holds
        // exactly that string.
        EXPECT_EQ(v.Kind(), vb::VarKind::String);
    }
}

} // namespace
} // namespace vx::eft
