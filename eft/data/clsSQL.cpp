// clsSQL.cpp - the SQL catalogue (see clsSQL.h).
#include "eft/data/clsSQL.h"
#include "eft/EftModule.h"

#include <cctype>
#include <limits>

#include "eft/shared/SessionObjects.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Builds the SQL texts that the add-in runs; the methods here return text and execute nothing.
// Values reach a statement mostly through ? markers, which the caller binds strictly in the order
// they stand, and otherwise as digits or quoted text written in by the method. The table groups
// belong together: a check text tells whether a table exists, a create text makes it, an insert
// text gives it rows and a drop text removes it. Methods ending in POS2009 ask similar questions
// of a second host schema and alias its columns to the names of the first. A few texts also depend
// on session values, namely the register ID, the store name and the batch number, which must be
// set before the call.
vb::Ref<clsSQL> gobjSQL;

void ResetSQL() {
    gobjSQL = nullptr;
}

namespace {

// The decimal digits of the whole number `text` holds (blanks around it
// allowed, a leading sign kept only when negative). Raises 13 (type
// mismatch) for anything else, also for a number outside 32 bits, so a text
// that is not a plain number never reaches SQL.
std::string WholeNumberDigits(const std::string& text) {
    const std::string trimmed = vb::Trim(text);
    std::size_t at = 0;
    bool negative = false;
    // Tests the sign and steps past it in one go: at++ yields the sign's own index for the
    // comparison and leaves `at` on the first digit. A plus sign leaves `negative` false and is
    // dropped, so "+7" gives "7".
    if (at < trimmed.size() && (trimmed[at] == '-' || trimmed[at] == '+')) negative = trimmed[at++] == '-';
    // Catches an empty text, blanks alone and a lone sign, which the loop below would otherwise
    // pass as 0.
    if (at == trimmed.size()) vb::Raise(13);
    std::int64_t value = 0;
    for (; at < trimmed.size(); ++at) {
        // The cast is required: std::isdigit is undefined for negative values, and a plain char
        // above 127 can be one.
        const unsigned char c = static_cast<unsigned char>(trimmed[at]);
        if (!std::isdigit(c)) vb::Raise(13);
        value = value * 10 + (c - '0');
        // The limit is one above the largest 32-bit number, because 2147483648 is still valid
        // behind a minus sign. Testing after every digit also keeps `value` far from a 64-bit
        // overflow, however long the text is.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) vb::Raise(13);
    }
    if (negative) value = -value;
    // Settles the one case the loop let through: 2147483648 raises 13 here, while -2147483648
    // passes.
    if (value > std::numeric_limits<std::int32_t>::max()) vb::Raise(13);
    // Written from the number and not from the input, so " 007 " gives "7" and "-0" gives "0".
    return std::to_string(value);
}

} // namespace

// Makes a complete SQL text literal, outer quotes included, so callers add none of their own.
// Blanks at the ends are trimmed first and each apostrophe is then doubled: " O'Brien " becomes
// 'O''Brien', and a text of blanks becomes ''. The literal has no N prefix, so SQL Server reads it
// in the database's code page, even for an nvarchar column.
std::string clsSQL::QuoteText(const std::string& text) {
    return "'" + vb::Replace(vb::Trim(text), "'", "''") + "'";
}

// The order of the columns is part of the contract, since InsertVxEFT_Configuration_First gives
// its values by position. The existence test makes the text do nothing on a database that has the
// table, so a column added here reaches new tables only; an existing one needs its own upgrade
// step, for which the CheckCol texts can probe.
std::string clsSQL::CreateVxEFT_ConfigurationTable() const {
    return "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Configuration]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) CREATE TABLE [dbo].[VxEFT_Configuration] ("
           "[RegisterID] [int] not null default 1,"
           "[MOTS] [smallint] not null default 0,"
           "[PCR] [smallint] not null default 0,"
           "[AVS] [smallint] not null default 0,"
           "[CV2] [smallint] not null default 0,"
           "[TouchScreen] [smallint] not null default 1,"
           "[APR] [smallint] not null default 0,"
           "[MCR] [smallint] not null default 0,"
           "[CCSCNP] [smallint] not null default 0,"
           "[Printer1] [smallint] not null default 0,"
           "[Printer2] [smallint] not null default 0,"
           "[EComm] [smallint] not null default -1)";
}

// Several columns are NOT NULL without a default, so an insert has to supply them. Both settings
// inserts do so by naming the columns through kSettingsColumns, and a column added here without a
// default must be added there, in GetSettings and in UpdateSettings too.
std::string clsSQL::CreateVxEFT_SettingsTable() const {
    return "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Settings]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) Create Table [dbo].[VxEFT_Settings] ("
           "[Mask] [nvarchar] (20) not null default '00000000000000000000',"
           "[EnableCashBack] [smallint] not null,"
           "[EnableGratuity] [smallint] not null,"
           "[UseVeRovuda] [smallint] NOT NULL ,"
           "[FooterLine1] [nvarchar] (50) NOT NULL ,"
           "[FooterLine2] [nvarchar] (50) NOT NULL ,"
           "[FooterLine3] [nvarchar] (50) NOT NULL ,"
           "[FooterLine4] [nvarchar] (50) NOT NULL ,"
           "[FooterLine5] [nvarchar] (50) NOT NULL ,"
           "[CreditCardLine1] [nvarchar] (50) NOT NULL ,"
           "[CreditCardLine2] [nvarchar] (50) NOT NULL ,"
           "[PrintICCDebugInfo] [smallint] not null,"
           "[MaximumNoOfUsers] [int] not null default 4,"
           "[PCCW_CCProcessingCompany1] [int] ,"
           "[PCCW_CCMerchantNo1]  [nvarchar] (50) ,"
           "[PCCW_CCProcessingCompany2] [int],"
           "[PCCW_CCMerchantNo2]  [nvarchar] (50) ,"
           "[PCCW_CCPrimaryPhone] [nvarchar] (50),"
           "[PCCW_CCSecondaryPhone] [nvarchar] (50),"
           "[PCCW_DCProcessingCompany1] [int],"
           "[PCCW_DCMerchantNo1] [nvarchar] (50) ,"
           "[PCCW_DCProcessingCompany2] [int],"
           "[PCCW_DCMerchantNo2]  [nvarchar] (50) ,"
           "[PCCW_DCPrimaryPhone] [nvarchar] (50) ,"
           "[PCCW_DCSecondaryPhone] [nvarchar] (50),"
           "[PCCW_DCWorkingKey] [nvarchar] (50),"
           "[PCCW_COMPortNumber] [smallint] not null,"
           "[PCCW_Baud] [smallint] not null,"
           "[PCCW_Parity] [smallint] not null,"
           "[PCCW_DataBits] [smallint] not null ,"
           "[ReceiptName] nvarchar (30) not null Default 'POS Receipt' )";
}

// Amounts, the date and the conversion rate are kept as text, so comparing or adding them in SQL
// needs a conversion first. InsertDCCRecord fills the twelve columns by position, which ties its
// binding order to the order written here.
std::string clsSQL::CreateVxEFT_DCCTable() const {
    return "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_DCCTable]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) CREATE TABLE [dbo].[VxEFT_DCCTable] ("
           "[TransactionNo] [nvarchar] (35) not null ,"
           "[EPSReferenceNumber] [nvarchar] (30),"
           "[PosID] [nvarchar] (10) ,"
           "[StoreID] [nvarchar] (10) ,"
           "[ApprovalCode] [nvarchar] (20) NOT NULL ,"
           "[Amount] [nvarchar] (20) NOT NULL ,"
           "[TxnDate] [nvarchar] (10) NOT NULL ,"
           "[Field1] [nvarchar] (100) ,"
           "[Field2] [nvarchar] (100),"
           "[ConvRate] [nvarchar] (10) NOT NULL,"
           "[CardReadMethod] [nvarchar] (1) NOT NULL,"
           "[CustCurrNumericCode] [nvarchar] (3) NOT NULL)";
}

// Run this after CreateVxEFT_AccountHistoryTable, because creating the index fails without the
// table. The test looks for the index name alone. The index serves the lookups by
// TransactionNumber, such as GetSignature and GetAccountHistoryForTransNumber.
std::string clsSQL::CreateVxEFT_AccountHistoryIndex() const {
    return "IF NOT EXISTS (SELECT * FROM sysindexes WHERE name = 'IX_VxEFT_AccountHistory_TransactionNumber') "
           "CREATE NONCLUSTERED INDEX [IX_VxEFT_AccountHistory_TransactionNumber] ON [VxEFT_AccountHistory] "
           "(TransactionNumber)";
}

// The text columns must have room for coded values: clsEncrypt.Code makes a text two characters
// longer, so a 19-digit card number takes 21 of the 30 places in AccountNumber, and Street holds
// at most 48 plain characters. ID rises with each insert, and GetCreditTenderDetailsPOS2009 relies
// on it as the stored order. LastUpdated gets its default at the insert, and UpdateAccountHistory
// does not touch it.
std::string clsSQL::CreateVxEFT_AccountHistoryTable() const {
    return "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_AccountHistory]') "
           "AND OBJECTPROPERTY(id, N'IsUserTable') = 1) CREATE TABLE [dbo].[VxEFT_AccountHistory] ("
           "[ID] int IDENTITY(1,1),"
           "[CashierID] int Default(0),"
           "[CustomerID] int Default(0),"
           "[TransactionNumber] int Default(0),"
           "[TransactionType] int Default(0),"
           "[Time] datetime default(Getdate()),"
           "[AccountNumber] nvarchar(30) Default(''),"
           "[ExpiryDate] nvarchar(6) Default(''),"
           "[Amount] Money Default(0),"
           "[Gratuity] Money Default(0),"
           "[CashBack] Money Default(0),"
           "[Street] nvarchar(50) Default(''),"
           "[Zip] nvarchar(20) Default(''),"
           "[ResultCode] nvarchar(50) Default(''),"
           "[AVSResultCode] nvarchar(10) Default(''),"
           "[CVVResultCode] nvarchar(10) Default(''),"
           "[CustomText1] nvarchar(100) Default(''),"
           "[CustomText2] nvarchar(100) Default(''),"
           "[CustomText3] nvarchar(100) Default(''),"
           "[CustomText4] nvarchar(100) Default(''),"
           "[CustomText5] nvarchar(100) Default(''),"
           "[CustomNumber1] float Default(0),"
           "[CustomNumber2] float Default(0),"
           "[CustomNumber3] float Default(0),"
           "[CustomNumber4] float Default(0),"
           "[CustomNumber5] float Default(0),"
           "[CustomStatus] [smallint] Default(0),"
           "[Signature] ntext Default (''),"
           "[LastUpdated] datetime default(Getdate()),"
           "[DBTimeStamp] TimeStamp)";
}

// The primary key is ID, so the table itself does not stop two rows with one ProviderID. Keeping a
// single row per provider is up to the callers, who choose between UpdateProjectConfiguration and
// InsertProjectConfiguration.
std::string clsSQL::CreateVxEFT_ProjectConfigTable() const {
    return " If not exists (select * from dbo.sysobjects where id = "
           "object_id(N'[dbo].[VxEFT_ProjectConfiguration]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)  CREATE "
           "TABLE [VxEFT_ProjectConfiguration] (    [ID] [int] IDENTITY (1, 1) NOT NULL ,    [ProviderID] [int]  "
           " NOT NULL  DEFAULT (0),    [Options] [ntext]   NOT NULL  DEFAULT (''),    [DBTimeStamp] [timestamp] "
           "NOT NULL ,     CONSTRAINT [PK_VxEFT_ProjectConfiguration] PRIMARY KEY  CLUSTERED    (        [ID]    "
           " )  ON [PRIMARY]  ) ON [PRIMARY] ";
}

// Nothing in the table makes MerchantCode unique; the test for a code already present stands in
// the texts of InsertMerchants and UpdateMerchants, so other writes to this table need the same
// test.
std::string clsSQL::CreateVxEFT_MerchantDirectoriesTable() const {
    return "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = "
           "object_id(N'[dbo].[VxEFT_MerchantDirectories]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1) CREATE "
           "TABLE [dbo].[VxEFT_MerchantDirectories] ("
           "[ID] int IDENTITY(1,1),"
           "[RequestDirectory] nvarchar(100) Not Null Default(''),"
           "[MerchantCode] nvarchar(50) Not Null Default(''))";
}

std::string clsSQL::CreateVxEFT_BudgetPeriodTable() const {
    return "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_BudgetPeriod]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) CREATE TABLE [dbo].[VxEFT_BudgetPeriod] ("
           "[ID] int IDENTITY(1,1),"
           "[EFTType] int Default(0),"
           "[BGID] int Default(0),"
           "[BudgetPeriod] int Default(0),"
           "[LastUpdated] datetime default(Getdate()),"
           "[DBTimeStamp] TimeStamp)";
}

// RegisterID may be NULL and has no default. The update, delete and select texts for this table
// count such a row as belonging to whichever register asks. RctData holds up to 1000 characters.
std::string clsSQL::CreateVxEFT_CorvaneTransTable() const {
    return "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_CorvaneTrans]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) CREATE TABLE [dbo].[VxEFT_CorvaneTrans] ("
           "[ID] int IDENTITY(1,1),"
           "[CorvaneTransNo] int default(0),"
           "[RMSTransactionNo] int Default(0),"
           "[RctData] nvarchar(1000) DEFAULT (''),"
           "[ProFlag] int default(0),"
           "[RegisterID] int)";
}

// Updated starts at 0 by default and InsertChangedTenders leaves it out, so a new row counts as
// open. GetChangedTenderDetails picks up the open rows, and UpdateUpdatedChTender sets the flag to
// 1 when one is done.
std::string clsSQL::CreateVxEFT_ChangedTenders() const {
    return "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_ChangedTenders]') "
           "AND OBJECTPROPERTY(id, N'IsUserTable') = 1) CREATE TABLE [dbo].[VxEFT_ChangedTenders] ("
           "[ID] int IDENTITY(1,1),"
           "[BatchNumber] int default(0),"
           "[TransactionNo] int default(0),"
           "[TenderId] int Default(0),"
           "[Description] nvarchar(100) DEFAULT (''),"
           "[Amount] Money default(0) ,"
           "[Updated] smallint default(0))";
}

// Like the other drop texts, this does nothing when the table is missing, and otherwise takes the
// rows with it. Afterwards the matching create text has to run before any other text that names
// the table; here InsertVxEFT_Configuration_First is also needed to get a register's row back.
std::string clsSQL::DropVxEFT_ConfigurationTable() const {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Configuration]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_Configuration] ";
}

std::string clsSQL::DropVxEFT_SettingsTable() const {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Settings]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_Settings] ";
}

std::string clsSQL::DropVxEFT_DCCTable() const {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_DCCTable]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_DCCTable] ";
}

// The index on TransactionNumber goes with the table, so a rebuild needs
// CreateVxEFT_AccountHistoryIndex as well as the create text.
std::string clsSQL::DropVxEFT_AccountHistory() const {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_AccountHistory]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_AccountHistory] ";
}

std::string clsSQL::DropVxEFT_ProjectConfigurationTable() const {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_ProjectConfiguration]') "
           "AND OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_ProjectConfiguration] ";
}

std::string clsSQL::DropVxEFT_MerchantDirectories() const {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_MerchantDirectories]') "
           "AND OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_MerchantDirectories] ";
}

std::string clsSQL::DropVxEFT_BudgetPeriod() const {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_BudgetPeriod]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_BudgetPeriod] ";
}

std::string clsSQL::DropVxEFT_CorvaneTransTable() const {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_CorvaneTrans]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_CorvaneTrans] ";
}

std::string clsSQL::DropVxEFT_ChangedTenders() const {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_ChangedTenders]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[VxEFT_ChangedTenders] ";
}

// The answer lies in whether a row comes back: one row when the user table exists, none when it
// does not. A missing table is thus an ordinary result and not an error, unlike in the CheckCol
// texts that select a column.
std::string clsSQL::CheckVxEFT_ConfigurationTable() const {
    return "SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Configuration]') AND "
           "OBJECTPROPERTY(id, N'IsUserTable') = 1 ";
}

std::string clsSQL::CheckVxEFT_SettingsTable() const {
    return "SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Settings]') AND OBJECTPROPERTY(id, "
           "N'IsUserTable') = 1 ";
}

std::string clsSQL::CheckVxEFT_DCCTable() const {
    return "SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_DCCTable]') AND OBJECTPROPERTY(id, "
           "N'IsUserTable') = 1 ";
}

// The name goes into the text as it stands, between brackets and inside a quoted literal, so pass
// a fixed table name without a bracket or an apostrophe, as the wrappers below do. The dbo owner
// is added here and must not be part of the name.
std::string clsSQL::CheckTable(const std::string& tableName) const {
    // The inner parentheses are needed to compile: without them two string literals would be added
    // before any std::string takes part.
    return "SELECT * FROM dbo.sysobjects " + ("WHERE id = object_id(N'[dbo].[" + tableName + "]') ") +
           "AND OBJECTPROPERTY(id, N'IsUserTable') = 1 ";
}

std::string clsSQL::CheckTableVxEFT_AccountHistory() const {
    return CheckTable("VxEFT_AccountHistory");
}

std::string clsSQL::CheckTableVxEFT_ProjectConfiguration() const {
    return CheckTable("VxEFT_ProjectConfiguration");
}

std::string clsSQL::CheckTableVxEFT_MerchantDirectories() const {
    return CheckTable("VxEFT_MerchantDirectories");
}

std::string clsSQL::CheckTableVxEFT_BudgetPeriod() const {
    return CheckTable("VxEFT_BudgetPeriod");
}

std::string clsSQL::CheckTableVxEFT_CorvaneTransTable() const {
    return CheckTable("VxEFT_CorvaneTrans");
}

std::string clsSQL::CheckTableVxEFT_ChangedTenders() const {
    return CheckTable("VxEFT_ChangedTenders");
}

// This catalogue has no create text for the table. GetVxCCDetails reads it, so this check tells
// beforehand whether that query can run.
std::string clsSQL::CheckTable_SMSUKCustomerCreditCard() const {
    return CheckTable("SMSUKCustomerCreditCard");
}

// Probes for columns by selecting them: when APR or MCR is missing the server raises an error, and
// that error is the answer. A table without rows still passes, so do not judge by the number of
// rows. The probe does not tell which of the two is missing.
std::string clsSQL::CheckColApp() const {
    return "Select APR,MCR From VxEFT_Configuration";
}

std::string clsSQL::CheckColMaximumNoOfUsers() const {
    return "Select MaximumNoOfUsers From VxEFT_Settings";
}

std::string clsSQL::CheckColCCSCNP() const {
    return "Select CCSCNP From VxEFT_Configuration";
}

// Names Printer1 alone, so a pass says nothing about Printer2.
std::string clsSQL::CheckColRctPrinter() const {
    return "Select Printer1 From VxEFT_Configuration";
}

std::string clsSQL::CheckColUpdated() const {
    return "Select Updated From VxEFT_ChangedTenders";
}

std::string clsSQL::CheckColECom() const {
    return "Select EComm From VxEFT_Configuration";
}

std::string clsSQL::CheckColCorvaneRegister() const {
    // One row at most: the table keeps a row for every receipt.
    return "Select Top 1 RegisterID From VxEFT_CorvaneTrans";
}

// Asks the system catalogue, so a missing column gives no row instead of an error, and a missing
// table does the same because its id is then NULL. The inner select must yield a single id: two
// objects of one name under different owners make the statement fail. Both names pass through
// QuoteText, which trims them.
std::string clsSQL::CheckColName(const std::string& columnName, const std::string& tableName) const {
    return "SELECT * FROM syscolumns WHERE name = " + QuoteText(columnName) +
           " and id = (Select id from sysobjects where name = " + QuoteText(tableName) + " )";
}

std::string clsSQL::InsertVxEFT_Configuration_First() const {
    // The register ID may come from an outside request, so only the digits of
    // the whole number it holds reach the text.
    const std::string id = WholeNumberDigits(gstrRegisterID);
    // The values have no column list, so they must match the twelve columns of
    // CreateVxEFT_ConfigurationTable one for one: the ID, ten zeros and -1 for EComm. TouchScreen
    // is therefore 0 in this row, although the column's default is 1. For register 3 the row is
    // 3,0,0,0,0,0,0,0,0,0,0,-1. A row already there for the register is kept unchanged, so the
    // text can run at each start.
    return "IF NOT EXISTS (SELECT RegisterID FROM VxEFT_Configuration where RegisterID = " + id +
           ") insert into VxEFT_Configuration values(" + id + "," + "0,0,0,0,0,0,0,0,0,0,-1)";
}

// The settings row's columns in the order its inserts give their values.
constexpr const char* kSettingsColumns =
    "(Mask, EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1, "
    "FooterLine2, FooterLine3, FooterLine4, FooterLine5, CreditCardLine1, CreditCardLine2, "
    "PrintICCDebugInfo, MaximumNoOfUsers, PCCW_CCProcessingCompany1, PCCW_CCMerchantNo1, "
    "PCCW_CCProcessingCompany2, PCCW_CCMerchantNo2, PCCW_CCPrimaryPhone, PCCW_CCSecondaryPhone, "
    "PCCW_DCProcessingCompany1, PCCW_DCMerchantNo1, PCCW_DCProcessingCompany2, PCCW_DCMerchantNo2, "
    "PCCW_DCPrimaryPhone, PCCW_DCSecondaryPhone, PCCW_DCWorkingKey, PCCW_COMPortNumber, PCCW_Baud, "
    "PCCW_Parity, PCCW_DataBits,ReceiptName)";

// Writes the starting settings row when the table is empty and leaves any existing row alone. The
// store name becomes the second footer line, so gStore has to be loaded before this call. The
// column takes 50 characters, and SQL Server normally refuses the insert when the name is longer.
std::string clsSQL::InsertVxEFT_Settings_First() const {
    // The empty footer and phone values are single blanks, which the quoting
    // trims to empty texts, as the original wrote them.
    const std::string blank = QuoteText(" ");
    // One text fills four columns, the two credit and the two debit merchant numbers.
    const std::string merchant = QuoteText("999999999911");
    // The columns are named: a table an upgrade widened carries the columns
    // it added at its end, not where a new table has them.
    return "IF NOT EXISTS (SELECT * FROM VxEFT_Settings)" + std::string(" insert into VxEFT_Settings ") +
           kSettingsColumns + " values(" +
           QuoteText("0000XXXXXXXXXX000000") + "," + "0,0,0," + QuoteText("Thank you for shopping") + "," +
           QuoteText(gStore.StoreName) + "," + QuoteText("We hope you'll come back soon!") + "," + blank + "," +
           blank + "," + QuoteText("I AGREE TO PAY ABOVE TOTAL AMOUNT") + "," +
           QuoteText("ACCORDING TO CARD ISSUER AGREEMENT") + "," + "0,4," + "8," + merchant + "," + "8," +
           merchant + "," + blank + "," + blank + "," + "4," + merchant + "," + "4," + merchant + "," + blank +
           "," + blank + "," + blank + "," + "0,1,1,1,'POS Receipt')";
}

// There is no Where, as the table is meant to hold a single row. The columns come in the order of
// kSettingsColumns, which is also the order of the markers in UpdateSettings and InsertSettings;
// keep the four in step when a column is added.
std::string clsSQL::GetSettings() const {
    return "Select Mask, EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1,FooterLine2 ,FooterLine3 "
           ",FooterLine4 ,FooterLine5 ,CreditCardLine1 ,CreditCardLine2,PrintICCDebugInfo,MaximumNoOfUsers, "
           "PCCW_CCProcessingCompany1,PCCW_CCMerchantNo1,PCCW_CCProcessingCompany2,PCCW_CCMerchantNo2,PCCW_CCPrim"
           "aryPhone,PCCW_CCSecondaryPhone,PCCW_DCProcessingCompany1,PCCW_DCMerchantNo1,PCCW_DCProcessingCompany2"
           ",PCCW_DCMerchantNo2,PCCW_DCPrimaryPhone,PCCW_DCSecondaryPhone,PCCW_DCWorkingKey,PCCW_COMPortNumber,PC"
           "CW_Baud,PCCW_Parity,PCCW_DataBits,ReceiptName from VxEFT_Settings";
}

// Has no Where and so changes whatever rows the table holds. On an empty table it changes nothing,
// and InsertSettings is then the text to use. Both take the same values in the same order, so one
// parameter list serves either.
std::string clsSQL::UpdateSettings() const {
    return "UPDATE VxEFT_Settings SET Mask = ?, EnableCashBack = ?, EnableGratuity = ?, UseVeRovuda = ?, "
           "FooterLine1 = ?, FooterLine2 = ?, FooterLine3 = ?, FooterLine4 = ?, FooterLine5 = ?, CreditCardLine1 "
           "= ?, CreditCardLine2 = ?, PrintICCDebugInfo = ?, MaximumNoOfUsers = ?, PCCW_CCProcessingCompany1 = "
           "?, PCCW_CCMerchantNo1 = ?, PCCW_CCProcessingCompany2 = ?, PCCW_CCMerchantNo2 = ?, "
           "PCCW_CCPrimaryPhone = ?, PCCW_CCSecondaryPhone = ?, PCCW_DCProcessingCompany1 = ?, "
           "PCCW_DCMerchantNo1 = ?, PCCW_DCProcessingCompany2 = ?, PCCW_DCMerchantNo2 = ?, PCCW_DCPrimaryPhone = "
           "?, PCCW_DCSecondaryPhone = ?, PCCW_DCWorkingKey = ?, PCCW_COMPortNumber = ?, PCCW_Baud = ?, "
           "PCCW_Parity = ?, PCCW_DataBits = ?,ReceiptName = ?";
}

// Unlike InsertVxEFT_Settings_First this does not test for an existing row, so running it twice
// leaves two settings rows for GetSettings to return.
std::string clsSQL::InsertSettings() const {
    return std::string("INSERT INTO VxEFT_Settings ") + kSettingsColumns +
           " Values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
}

// Select * gives the columns in the table's own order, and a table widened by an upgrade has the
// added ones at its end. Read the result by column name.
std::string clsSQL::GetConfiguration() const {
    return "select * from VxEFT_Configuration";
}

// Turns the stored flags into the texts 'True' for -1 and 'False' for 0. The case expressions have
// no else, so any other number comes back as Null. MCR and APR are passed through as numbers and
// need different handling by the reader.
std::string clsSQL::GetCurrentConfiguration() const {
    return "SELECT [RegisterID], case [MOTS] when 0 then 'False' when -1 then 'True' end as [MOTS],case [PCR] "
           "when 0 then 'False' when -1 then 'True' end as [PCR],case [AVS] when 0 then 'False' when -1 then "
           "'True' end as [AVS],case [CV2] when 0 then 'False' when -1 then 'True' end as [CV2],MCR,APR, case "
           "[TouchScreen] when 0 then 'False' when -1 then 'True' end as [TouchScreen], case [CCSCNP]when 0 then "
           "'False' when -1 then 'True' end as [CCSCNP],  case [Printer1] when 0 then 'False' when -1 then "
           "'True' end as [Printer1],  case [Printer2] when 0 then 'False' when -1 then 'True' end as "
           "[Printer2],  case [EComm] when 0 then 'False' when -1 then 'True' end as [EComm]  FROM "
           "[dbo].[VxEFT_Configuration] where RegisterID = ?";
}

// The left join starts from Register, so a register without a configuration row is still listed,
// with its Description and ID filled and the configuration columns Null. That Null is how a reader
// can tell that the register needs an insert and not an update.
std::string clsSQL::GetConfigurationJoin() const {
    return "Select R.Description as Description,R.ID as ID,C.MOTS,C.PCR,C.APR,C.MCR,C.AVS,C.CV2,C.TouchScreen,C.C"
           "CSCNP, C.Printer1,C.Printer2,C.EComm  From Register R left join VxEFT_Configuration C on R.id = "
           "C.RegisterId";
}

// The binding order differs from InsertVxEFT_Configuration. Here APR and MCR are third and fourth
// and RegisterID comes last; there RegisterID comes first and APR and MCR follow TouchScreen. The
// values are nearly all small integers, so a list bound in the wrong order would be stored without
// an error.
std::string clsSQL::UpdateVxEFT_Configuration() const {
    return "UPDATE [VxEFT_Configuration] SET [MOTS]= ?,[PCR]= ?,[APR]=?,[MCR]=?, [AVS]= ?, [CV2]= ?, "
           "[TouchScreen]= ? , [CCSCNP] = ?,[Printer1]=?, [Printer2]=? ,[EComm]=? WHERE RegisterID = ?";
}

std::string clsSQL::InsertVxEFT_Configuration() const {
    return "Insert into [VxEFT_Configuration](RegisterID,MOTS,PCR,AVS,CV2,TouchScreen,APR,MCR,CCSCNP,Printer1,Pri"
           "nter2,EComm) Values (?,?,?,?,?,?,?,?,?,?,?,?)";
}

// Takes 26 values and leaves ID, CustomStatus, LastUpdated and DBTimeStamp to the table. Time is
// in brackets because it is also the name of a type.
std::string clsSQL::InsertAccountHistory() const {
    return " Insert Into VxEFT_AccountHistory(CashierID,CustomerID,TransactionNumber,TransactionType,[Time], "
           "AccountNumber,ExpiryDate,Amount,Gratuity,CashBack,Street,Zip,ResultCode,AVSResultCode,CVVResultCode, "
           " CustomText1,CustomText2,CustomText3,CustomText4,CustomText5,  "
           "CustomNumber1,CustomNumber2,CustomNumber3,CustomNumber4,CustomNumber5,Signature)  "
           "Values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ";
}

// The first 25 markers match those of InsertAccountHistory. The 26th is the row's ID here and the
// signature there, so an update leaves a stored signature as it was.
std::string clsSQL::UpdateAccountHistory() const {
    return " Update [VxEFT_AccountHistory]  SET [CashierID]=?,[CustomerID]= ?, "
           "[TransactionNumber]=?,[TransactionType] = ?, [Time]=?, [AccountNumber]=?,  [ExpiryDate]=?, "
           "[Amount]=?, [Gratuity]=?, [CashBack]=?,[Street]=?,[Zip]=? ,ResultCode = "
           "?,AVSResultCode=?,CVVREsultCode=?,  [CustomText1]=?,[CustomText2]=?, [CustomText3]=?, "
           "[CustomText4]=?, [CustomText5]=?,  [CustomNumber1]=?, [CustomNumber2]=?, [CustomNumber3]=?, "
           "[CustomNumber4]=?,  [CustomNumber5]=?  Where ID = ? ";
}

// Distinct works on the pair of number and expiry date; the parentheses do not limit it to the
// number. AccountNumber is coded with a digit drawn anew each time, so one card paid with twice
// can be stored as two different texts and come back twice. Callers that want each card once must
// decode before comparing.
std::string clsSQL::GetAccountHistoryForCustomer() const {
    return "Select Distinct(AccountNumber),ExpiryDate From VxEFT_AccountHistory Where CustomerID = ?";
}

// A sale paid with several cards gives several rows, and without an Order By their order is not
// fixed. AccountNumber, Street and Zip come back in their coded form.
std::string clsSQL::GetAccountHistoryForTransNumber() const {
    return "Select AccountNumber,ExpiryDate,Street,Zip,Amount,Gratuity,CashBack,Time,CustomText1,CustomText2,Cust"
           "omText3,CustomText4,CustomText5 From VxEFT_AccountHistory  Where TransactionNumber = ?";
}

std::string clsSQL::GetAccountHistoryId() const {
    return "Select Id From VxEFT_AccountHistory";
}

std::string clsSQL::GetSignature() const {
    return "Select Signature From VxEFT_AccountHistory  Where TransactionNumber = ?";
}

// Finds a payment that can still be voided. UpdateVoidedMPSBTrans writes 'Voided' into
// CustomText3, and the length test then passes that row over. With two payments of 10.00 in one
// sale, the first call gives one of them and, once that is marked, the next call gives the other.
// A Null in CustomText3 does not match either, since its length is Null.
std::string clsSQL::GetMPSBInvNo() const {
    return "Select top 1 CustomText1,ID   from VxEFT_AccountHistory where TransactionNumber=? and Amount=? and "
           "LEN(CustomText3)=0";
}

// Takes the ID that GetMPSBInvNo returned. The exact word does not matter to that query, which
// asks only whether the column is empty.
std::string clsSQL::UpdateVoidedMPSBTrans() const {
    return "Update VxEFT_AccountHistory set CustomText3 ='Voided' Where ID= ?";
}

// Without a column list the twelve markers follow the order of CreateVxEFT_DCCTable, which is also
// the order in which GetDCCRecord reads them back. A column added to the table would make this
// insert fail until it gets a marker too.
std::string clsSQL::InsertDCCRecord() const {
    return "insert into [VxEFT_DCCTable] values (?,?,?,?,?,?,?,?,?,?,?,?)";
}

std::string clsSQL::GetDCCRecord() const {
    return "Select TransactionNo, EPSReferenceNumber,PosID, StoreID, ApprovalCode, Amount, TxnDate,Field1, "
           "Field2, ConvRate, CardReadMethod, CustCurrNumericCode from VxEFT_DCCTable where TransactionNo = ?";
}

std::string clsSQL::SelectProjectConfiguration(std::int32_t providerId) const {
    return "Select Options From VxEFT_ProjectConfiguration Where ProviderID = " + std::to_string(providerId);
}

// Changes nothing when the provider has no row yet, in which case InsertProjectConfiguration is
// needed. The markers are the other way round there: Options comes first here, ProviderID first in
// the insert.
std::string clsSQL::UpdateProjectConfiguration() const {
    return "Update VxEFT_ProjectConfiguration Set Options = ? Where ProviderID = ?";
}

std::string clsSQL::InsertProjectConfiguration() const {
    return "Insert Into VxEFT_ProjectConfiguration (ProviderID, Options) Values (?,?)";
}

std::string clsSQL::CheckMerchantExists() const {
    return "Select ID From VxEFT_MerchantDirectories Where MerchantCode = ?";
}

std::string clsSQL::InsertMerchants() const {
    // The test and the insert are one write of the store: two back offices
    // adding one code at once add it once (markers: code, code, folder).
    return "If Not Exists (Select ID From VxEFT_MerchantDirectories Where MerchantCode = ?) "
           "Insert Into VxEFT_MerchantDirectories (MerchantCode, RequestDirectory) Values (?,?)";
}

std::string clsSQL::UpdateMerchants() const {
    // As InsertMerchants: the test of another row holding the code and the
    // update are one write (markers: code, ID, code, folder, ID).
    return "If Not Exists (Select ID From VxEFT_MerchantDirectories Where MerchantCode = ? And ID <> ?) "
           "Update VxEFT_MerchantDirectories Set MerchantCode = ?, RequestDirectory = ? Where ID = ?";
}

std::string clsSQL::GetMerchantDirectories() const {
    return "Select ID,MerchantCode,RequestDirectory From VxEFT_MerchantDirectories";
}

std::string clsSQL::GetMerchantDirectory(std::int32_t rowId) const {
    return "Select MerchantCode,RequestDirectory From VxEFT_MerchantDirectories Where ID = " + std::to_string(rowId);
}

// The ID is the row's own, as GetMerchantDirectories returns it, and not the merchant code. An ID
// that no longer exists deletes nothing and raises no error.
std::string clsSQL::DeleteMerchantDirectories(std::int32_t rowId) const {
    return "Delete From VxEFT_MerchantDirectories Where ID  = " + std::to_string(rowId);
}

std::string clsSQL::CheckCardDirectory() const {
    return "Select RequestDirectory From VxEFT_MerchantDirectories Where MerchantCode = ? ";
}

std::string clsSQL::InsertBudgetPeriod() const {
    return "Insert Into VxEFT_BudgetPeriod(EFTType,BGID,BudgetPeriod)  Values(?,?,?) ";
}

// Selects by BGID and not by the row's ID, so rows sharing a BGID all change together. The binding
// order is EFTType, BudgetPeriod, BGID, whereas InsertBudgetPeriod wants BGID second.
std::string clsSQL::UpdateBudgetPeriod() const {
    return " Update [VxEFT_BudgetPeriod]  SET [EFTType]=?, [BudgetPeriod]=? Where BGID = ? ";
}

// Distinct covers both columns: a BGID of 5 stored with periods 6 and 12 gives two rows, while two
// identical rows give one.
std::string clsSQL::GetBudgetPeriodForEFTType() const {
    return "Select Distinct(BGID),BudgetPeriod From VxEFT_BudgetPeriod Where EFTType= ?";
}

std::string clsSQL::GetBudgetPeriod() const {
    return "Select EFTType,BGID,BudgetPeriod from VxEFT_BudgetPeriod";
}

std::string clsSQL::GetBudgetPeriodForLst() const {
    return "select EFTType,BGID,BudgetPeriod from VxEFT_BudgetPeriod Order By BudgetPeriod";
}

// The rows of VxEFT_CorvaneTrans belong to the register that wrote them. A
// row stored before the table had its RegisterID (NULL) still counts as
// this till's, as every row did then.
std::string clsSQL::InsertCorvaneTrans() const {
    return "Insert Into VxEFT_CorvaneTrans(CorvaneTransNo,RMSTransactionNo,RctData,ProFlag,RegisterID)  "
           "Values(?,?,?,?,?) ";
}

// The parentheses around the Or are essential, here and in DeleteCorvaneTrans. And binds tighter
// than Or, so without them every row with a NULL RegisterID would be changed or deleted, whatever
// its CorvaneTransNo.
std::string clsSQL::UpdateCorvaneTrans() const {
    return " Update [VxEFT_CorvaneTrans]  SET [ProFlag]=? Where CorvaneTransNo = ? "
           "And (RegisterID = ? Or RegisterID Is Null) ";
}

std::string clsSQL::DeleteCorvaneTrans() const {
    return " Delete [VxEFT_CorvaneTrans]  Where CorvaneTransNo = ? And (RegisterID = ? Or RegisterID Is Null) ";
}

// Returns the rows whose ProFlag is not yet 2, oldest first, because ID rises with each insert. A
// row with a NULL ProFlag is left out, since a comparison with NULL does not hold.
std::string clsSQL::GetCorvaneFlag() const {
    return "Select * From VxEFT_CorvaneTrans where ProFlag <> 2 And (RegisterID = ? Or RegisterID Is Null) "
           "Order By ID ";
}

std::string clsSQL::InsertChangedTenders() const {
    return "Insert Into VxEFT_ChangedTenders(BatchNumber,TransactionNo,TenderId,Description,Amount)  "
           "Values(?,?,?,?,?) ";
}

std::string clsSQL::GetChangedTenderDetails() const {
    // The batch number is written in when the text is built, so a text kept across a change of
    // batch would still ask for the old one. Build it again for each use.
    return "Select ID,BatchNumber,TransactionNo,TenderId,Description,Amount From VxEFT_ChangedTenders Where "
           "Updated=0  And BatchNumber = " +
           std::to_string(gintBatchNumber);
}

std::string clsSQL::UpdateUpdatedChTender() const {
    return "Update VxEFT_ChangedTenders Set Updated=1 Where Id =?";
}

std::string clsSQL::GetVxCCDetails() const {
    return "Select *  From SMSUKCustomerCreditCard Where CustomerID= ? And CreditCardNumber=?";
}

std::string clsSQL::GetVerificationType() const {
    return "SELECT [VerificationType] FROM [Tender] where ID = ?";
}

// DateDiff counts day boundaries from the expiry date to the server's today. A voucher that
// expires today gives 0 and is still found; one that expired yesterday gives 1 and is not. A
// voucher with a Null expiry date gives Null and is not found either.
std::string clsSQL::CheckVoucherExists() const {
    return "Select ID From Voucher Where Number = ? And DateDiff( d,ExpirationDate,GetDate()) <=0 ";
}

// Sets the code on every entry of the sale that has this tender, so two payments with one tender
// get the same code. UpdateApprovalCode changes a single entry by its ID. The text is wrapped as
// std::string so that the Variant is built from a string object and not from a bare pointer.
vb::Variant clsSQL::UpdateCreditCardDetails() const {
    return vb::Variant(std::string("Update TenderEntry Set CreditCardApprovalCode = ? Where [TransactionNumber] "
                                   "= ? and [TenderID] = ?"));
}

// Lists the entries of a sale that carry a card number, in stored order, so a caller can pair them
// one by one with its own list of payments. The IDs are what UpdateApprovalCode takes. An entry
// whose card number is Null is left out, as the comparison with '' does not hold for it.
std::string clsSQL::GetTenderEntries() const {
    return "select ID from TenderEntry where  BatchNumber = ? and TransactionNumber = ? and CreditCardNumber <> "
           "''  and TenderID in (select distinct ID from Tender where  AdditionalDetailType in (0,3,7,9)) order "
           "by ID asc";
}

std::string clsSQL::UpdateApprovalCode() const {
    return "Update TenderEntry set CreditCardApprovalCode = ? where ID = ?";
}

// Top (1) keeps the change to one entry when a sale holds several of the same amount. Which of
// them is taken is not defined, so this suits cases where equal amounts are interchangeable.
std::string clsSQL::UpdateChangedTenderId() const {
    return "Update Top (1) TenderEntry Set TenderId =?, Description=? Where TransactionNumber=? And Amount=?";
}

// The approval code is part of the match, so it must already be stored in the entry before this
// runs. The new amounts are bound first and the three search values last.
std::string clsSQL::UpdateTenderEntry() const {
    return " Update TenderEntry set Amount=? ,AmountForeign=? , RoundingError=? where TRansactionNumber=? and "
           "tenderID=? and CreditCardApprovalCode=?";
}

std::string clsSQL::UpdateTenderEntryCCDtls() const {
    return " Update TenderEntry set CreditCardNumber=?, CreditCardExpiration=? ,CreditCardApprovalCode=? Where "
           "TRansactionNumber=? and ID=?";
}

std::string clsSQL::UpdateTenderEntryDescription() const {
    return "update TenderEntry set Description=? where TRansactionNumber=? and tenderID=?";
}

// Looks for an entry of this tender and amount that has no card number yet. LEN ignores trailing
// blanks, so a number of blanks counts as empty, but a Null does not match. The ID found is the
// kind of key that UpdateTenderEntryCCDtls expects as its last marker.
std::string clsSQL::CheckForMultiTender() const {
    return "Select TOP 1 ID from tenderentry where len(CreditCardNumber)=0 and  TRansactionNumber=? and "
           "tenderID=? and Amount =? ";
}

std::string clsSQL::GetChTenderID() const {
    return "Select Id from Tender Where AdditionalDetailType in (0,3,9)  And VerifyViaEDC=1 And Description=?";
}

// The tender is recognised by its description, so a store that calls it anything else gets no row,
// and the caller has to be ready for that.
std::string clsSQL::GetCashTenderID() const {
    return "Select ID From Tender Where Description='Cash'";
}

// The convert is needed for TenderDescription: adding a number to a text would make the server try
// to turn the text into a number. A description of Card and a money amount of 12.5 give
// "Card:12.50". If either part is Null, the whole TenderDescription is Null.
std::string clsSQL::GetTenderEntryDetails() const {
    return " Select ID,TransactionNumber, Description,CreditCardNumber,CreditCardApprovalCode,Amount,  "
           "AccountHolder , BankNumber, SerialNumber, License,State,BirthDate, TransitNumber, Description + ':' "
           "+ Convert(nvarchar(20),Amount) as TenderDescription  From TenderEntry Where TransactionNumber = ?";
}

// The aliases give TransactionID and ApprovalCode the column names used by GetTenderEntryDetails,
// so one reader can handle both results. Keep the two column lists alike when changing either.
std::string clsSQL::GetTenderEntryDetailsPOS2009() const {
    return " Select ID,TransactionID as TransactionNumber, Description,CreditCardNumber,ApprovalCode as "
           "CreditCardApprovalCode,Amount,  AccountHolder , BankNumber, SerialNumber, License,State,BirthDate, "
           "TransitNumber, Description + ':' + Convert(nvarchar(20),Amount) as TenderDescription  From "
           "TenderEntry Where TransactionID = ?";
}

std::string clsSQL::GetPreviousRecallType() const {
    return "Select RecallType From [Transaction] Where TransactionNumber = ?";
}

std::string clsSQL::UpdateTenderTotals() const {
    return "Update TenderTotals  SET TenderTotals.[Count] = TenderTotals.[Count] +( ?) , TenderTotals.Shift = "
           "TenderTotals.Shift +( ?),  TenderTotals.ShiftForeign = TenderTotals.ShiftForeign + (?),  "
           "TenderTotals.ShiftRoundingError = TenderTotals.ShiftRoundingError +(?)  WHERE "
           "TenderTotals.BatchNumber = ? AND TenderTotals.TenderID = ? ";
}

// Does the same sums as UpdateTenderTotals but takes the count as its fourth marker instead of its
// first. A parameter list made for one text would put the count into the money totals of the
// other.
std::string clsSQL::UpdateTenderTotals_Split() const {
    return "Update TenderTotals  SET TenderTotals.Shift = TenderTotals.Shift +( ?),  TenderTotals.ShiftForeign = "
           "TenderTotals.ShiftForeign + (?),  TenderTotals.ShiftRoundingError = TenderTotals.ShiftRoundingError "
           "+(?) , TenderTotals.Count = TenderTotals.Count +(?)  WHERE TenderTotals.BatchNumber = ? AND "
           "TenderTotals.TenderID = ? ";
}

// Adds to the totals, and only while the batch has status 0 and belongs to the given register;
// otherwise no row changes and no error is raised. A caller that must know can look at the number
// of affected rows.
std::string clsSQL::UpdateBatch() const {
    return "Update Batch Set TotalTendered =TotalTendered+?, TotalChange=TotalChange+? where BatchNumber =? and "
           "[status]=0 and RegisterID =?";
}

// The convert cuts a signature longer than 4000 characters without raising an error.
std::string clsSQL::InsertSignature() const {
    return "Insert Into SignatureCapture(StoreID,TenderEntryID,ScaleWidth,ScaleHeight,Signature) Values "
           "(1,1,1,1, convert(nvarchar(4000), ?) )";
}

std::string clsSQL::GetRegisterId() const {
    return "Select Id From Register Where Number = ?";
}

std::string clsSQL::GetCurrentPrinterConfiguration() const {
    return "SELECT [Number], [Printer1Name], [Printer1Options], [Printer2Name], [Printer2Options], "
           "[Printer1Type], [Printer2Type]  FROM [dbo].[Register] where ID = ?";
}

// No row means that the number and password do not belong together. The password is compared as
// bound, so it must be passed in the form the Cashier table holds.
std::string clsSQL::GetSecurityPrivileges() const {
    return "Select Privileges,SecurityLevel From Cashier WHERE Number = ? AND Password = ?";
}

std::string clsSQL::GetCashierInfo() const {
    return "Select ID,Name From Cashier WHERE Number= ? AND Password= ?";
}

// The two markers are the first and last day of the range, in that order. DateDiff counts whole
// days, so the time of day plays no part: for 3 May to 5 May a sale at 23:50 on 5 May gives 0 in
// the second test and is included. The inner joins leave out a transaction without a batch or
// register, while one without a customer stays with an empty name.
std::string clsSQL::SelectTransaction() const {
    return " Select T.TransactionNumber,R.Number as Register,T.BatchNumber as Batch,' ' as [Transaction], "
           "T.TransactionNumber as Number,isNull(LastName,'') as Customer,T.Time,'Sales' as TransactionType From "
           "[Transaction] T  Inner Join Batch B On B.BatchNumber  = T.BatchNumber  Inner Join Register R  On "
           "R.ID = B.RegisterID  Left Join Customer C On C.ID = T.CustomerID   Where DateDiff(dd,T.Time,?) <= 0  "
           "And DateDiff(dd,T.Time,?) >=0";
}

// Here TransactionNumber and Number differ: the first is the row's ID, which the other POS2009
// texts search by, and the second is the receipt number to show. The customer is last and first
// name with a blank between, so a sale without a customer gives a single blank and not an empty
// text.
std::string clsSQL::SelectTransactionPOS2009() const {
    return " Select T.ID as TransactionNumber,R.Number as Register,T.BatchID as Batch,' ' as [Transaction], "
           "T.ReceiptNumber as Number,isNull(LastName,'')+' '+isNull(FirstName,'') as Customer,T.Time,'Sales' as "
           "TransactionType From [Transaction] T  Inner Join Batch B On B.ID  = T.BatchID  Inner Join Register R "
           " On R.ID = B.RegisterID  Left Join Customer C On C.ID = T.CustomerID   Where DateDiff(dd,T.Time,?) "
           "<= 0  And DateDiff(dd,T.Time,?) >=0";
}

std::string clsSQL::GetStoreConfigurationInfo() const {
    return "SELECT StoreID, StoreName, StoreAddress1, StoreAddress2, StoreCity, StoreState, StoreZip, "
           "StoreCountry, StorePhone, StoreFax, Options, Options2 FROM Configuration ";
}

// The aliases and the two constant zeros reproduce the twelve columns of
// GetStoreConfigurationInfo, so the same reader can take either. The zeros stand for no option set
// and do not come from the Store table.
std::string clsSQL::GetStoreConfigurationInfoPOS2009() const {
    return "select ID StoreID, Name as StoreName, Address1 StoreAddress1, Address2 StoreAddress2,City "
           "StoreCity,State StoreState,Zip StoreZip, Country StoreCountry, Phone StorePhone,Fax StoreFax,0 "
           "Options,0 Options2 from Store";
}

// An aggregate without Group By gives one row even for an empty table, with Version Null. Test the
// value for Null and not the Recordset for EOF.
std::string clsSQL::GetMaxVersion() const {
    return "SELECT Max(Version) AS Version FROM VersionHistory";
}

// Searches by the register's Number, which is not its ID. The ID comes back as the first column
// and is the value that the configuration texts want for RegisterID.
std::string clsSQL::GetRegisterInformation(std::int32_t registerNumber) const {
    return "SELECT ID, Number, Description, CurrentBatchNumber, ZZBatchNumber, CashDrawer1Name, CashDrawer1Enabled, "
           "CashDrawer1WaitForClose, CashDrawer1OpenTimeout, CashDrawer2Name, CashDrawer2Enabled, "
           "CashDrawer2WaitForClose, CashDrawer2OpenTimeout, DefaultPriceLevel, DefaultServiceID, PINPadEnabled, "
           "PINPadName, PINPadSystem, PoleDisplayEnabled, PoleDisplayName, PoleDisplayMessageID, ScaleEnabled, "
           "ScaleName, ScaleTimeout, ScannerEnabled, ScannerName, Printer1Type, Printer1Name, Printer1Options, "
           "Printer2Type, Printer2Name, Printer2Options, NetDisplayEnabled FROM Register WHERE Number = " +
           std::to_string(registerNumber);
}

std::string clsSQL::GetGCItemDesc(std::int32_t itemId) const {
    return "select Description from Item where ID=" + std::to_string(itemId);
}

std::string clsSQL::DropButton() const {
    return "Delete From CustomButtons Where Command = ?";
}

// Two statements in one text give two result sets, so the caller has to move on with NextRecordset
// to reach the second. That one holds the next free button number: 8 when the highest is 7, and 1
// when the table is empty. The result is meant for the first marker of CreateCustomPOSButtons.
std::string clsSQL::CheckButtonExists() const {
    return "Select Count(*) As cntButtons From CustomButtons Where Command = ?; Select IsNull(Max(Number),0)+1 "
           "As MaxNumber From CustomButtons";
}

std::string clsSQL::CreateCustomPOSButtons() const {
    return "Insert Into CustomButtons (Number, Caption, Command, Description, Style) Values (?,?,?,?,?)";
}

std::string clsSQL::SelectCustomPOSButtonID() const {
    return "Select ID From CustomButtons Where Command = ?";
}

// The command itself can change here, so the row is found by ID. Get it from
// SelectCustomPOSButtonID with the old command before running this.
std::string clsSQL::UpdateCustomPOSButtons() const {
    return "Update CustomButtons Set Command = ?, Style = ? Where ID = ?";
}

// sp_configure records a value and reconfigure puts it into force, so each change is followed by
// one before the next step builds on it. The last pair hides the advanced options again, whatever
// their state was before. These are settings of the whole server and need the right to change
// them. SQL Server refuses reconfigure inside a transaction, so do not pass this text to
// clsDatabase::ExecuteTransaction.
std::string clsSQL::EnableCLRInSQLServer() const {
    return " EXEC sp_configure 'show advanced options' , '1'; reconfigure; EXEC sp_configure 'clr enabled' , '1' "
           ";reconfigure; EXEC sp_configure 'show advanced options' , '0'; reconfigure;";
}

// The left joins keep the header row even when the cashier, customer, batch or register is
// missing. The comma in Customer is added regardless, so a sale without a customer gives ", " and
// not an empty text.
std::string clsSQL::GetTransactionHeader() const {
    return " Select TransactionNumber,C.Number as Cashier,R.Number Register  ,  Time, isNull(AccountNumber,'') "
           "as AccountNumber, isNull(LastName,'')  + ', ' + isNull(FirstName,'') as Customer ,Name,T.BatchNumber "
           "  From [Transaction] T Left Join Cashier  C On C.ID = T.CashierID  Left Join Customer On Customer.ID "
           "= T.CustomerID  Left Join Batch B On B.BatchNumber = T.BatchNumber Left Join Register R On R.ID = "
           "B.RegisterID  Where TransactionNumber = ?";
}

// The case adds the comma only when there is a last name, so a sale without a customer gives an
// empty text here. The text depends on the database function dbo.UtcToLocalTime and fails where
// that does not exist. The marker is the transaction's ID and not the receipt number that is
// returned first.
std::string clsSQL::GetTransactionHeaderPOS2009() const {
    return " Select T.ReceiptNumber ,T.ID as TransactionNumber,T.CashierID as Cashier,R.Number Register  ,  "
           "dbo.UtcToLocalTime([Time]) as Time, isNull(AccountNumber,'') as AccountNumber, "
           "isNull(Customer.LastName,'') + (case when isNull(Customer.LastName,'')='' then''else ', 'end) + "
           "isNull(Customer.FirstName,'') as Customer ,U.FirstName+U.LastName as Name,T.BatchID as BatchNumber   "
           "From [Transaction] T Left Join Customer On Customer.ID = T.CustomerID  Left Join Batch B On B.ID = "
           "T.BatchID Left Join Register R On R.ID = B.RegisterID  Left Join PosUser U on U.EmployeeId = "
           "T.CashierID  Where T.ID = ?";
}

// Amount is the line at the higher of the two prices, and ExtendedPrice the line at the price
// charged. With a price of 8, a full price of 10 and a quantity of 2 they are 20 and 16; with a
// price of 12 both are 24. COMPUTE sends the sum of the extended prices as a further result set
// after the rows. Price stands in the list twice, so mind the positions when reading by index.
std::string clsSQL::GetTransactionDetails() const {
    return " Select I.ItemLookupCode,I.Description,I.ItemType,TE.Price,TE.Quantity,  Case When TE.Price > "
           "TE.FullPrice Then TE.Price * TE.Quantity Else TE.FullPrice * TE.Quantity End  as Amount,TE.Price "
           ",TE.FullPrice, TE.Price  * TE.Quantity as ExtendedPrice, isNull(SerialNumber,'') as "
           "SerialNumber,isNull(SerialNumber2,'') as SerialNumber2,  isNull(SerialNumber3,'') as "
           "SerialNumber3,isNull(R.Code,'') as DiscountReasonCode , isNull(Ret.Code,'') as OfflineReturnCode  "
           "From [TransactionEntry] TE  Inner Join Item I On I.ID = TE.ItemID  Left Join Serial S On "
           "S.TransactionEntryID = TE.ID  Left Join ReasonCode R On R.ID = TE.DiscountReasonCodeID  Left Join "
           "ReasonCode Ret On Ret.ID = TE.ReturnReasonCodeID  Where  TE.TransactionNumber =  ?   COMPUTE "
           "Sum(TE.Price * TE.Quantity) ";
}

// The reason columns come from the comments stored with the entry, so the joins to ReasonCode are
// not needed. The aliases still match GetTransactionDetails, and the total again follows as a
// result set of its own.
std::string clsSQL::GetTransactionDetailsPOS2009() const {
    return " Select I.ItemLookupCode,I.Description,I.ItemType,TE.Price,TE.Quantity,  Case When TE.Price > "
           "TE.FullPrice Then TE.Price * TE.Quantity Else TE.FullPrice * TE.Quantity End  as Amount,TE.Price "
           ",TE.FullPrice, TE.Price  * TE.Quantity as ExtendedPrice, isNull(SerialNumber,'') as "
           "SerialNumber,isNull(SerialNumber2,'') as SerialNumber2,  isNull(SerialNumber3,'') as "
           "SerialNumber3,isNull(TE.DiscountReasonComment,'') as DiscountReasonCode , "
           "isNull(TE.ReturnReasonComment,'') as OfflineReturnCode  From [TransactionEntry] TE  Inner Join Item "
           "I On I.ID = TE.ItemID  Left Join Serial S On S.TransactionEntryID = TE.ID  Where  TE.TransactionID = "
           " ?   COMPUTE Sum(TE.Price * TE.Quantity) ";
}

// Count gives one row in every case, with 0 for a transaction that has no entries, so read the
// value and do not test for EOF.
std::string clsSQL::ChkTransactionDetails() const {
    return " Select Count(*)As RcCount  From [TransactionEntry] Where  TransactionNumber =  ?  ";
}

std::string clsSQL::ChkTransactionDetailsPOS2009() const {
    return " Select Count(*) As RcCount From [TransactionEntry] Where  TransactionID =  ?  ";
}

// Both markers take the same transaction number. The first picks the tenders of the sale; the
// second sums the customer's receivables from lower numbers as the previous balance. With 30 from
// earlier sales and a balance of 20 now, the new balance is 50. A customer without earlier
// receivables has Null in both the previous and the new balance, as the outer join finds no row.
std::string clsSQL::GetTenderDetails() const {
    return " Select TenderID,Description ,CreditCardApprovalCode as [Auth:],CreditCardNumber as [Card:],  "
           "AdditionalDetailType, Amount , Balance, XX.[Previous Balance],Balance + XX.[Previous Balance] As "
           "[New Balance] From (  Select TenderID,T.Description,CreditCardApprovalCode,CreditCardNumber,Amount,Ba"
           "lance,TR.CustomerID,AdditionalDetailType from TenderEntry  TE  Left Join Tender T On T.ID = "
           "TE.TenderID  Left Join AccountReceivable AR On AR.TransactionNumber = TE.TransactionNumber  Inner "
           "Join [Transaction] TR On TR.TransactionNumber = TE.TransactionNumber  Where TE.TransactionNumber = ? "
           " ) AS YY  Left Join (  Select Sum(OriginalAmount) as [Previous Balance],CustomerID from "
           "AccountReceivable  Where  TransactionNumber < ?  Group By CustomerId  ) as XX on XX.CustomerId = "
           "YY.CustomerID ";
}

// Has a single marker and no balance columns, so a reader shared with GetTenderDetails must not
// count on those.
std::string clsSQL::GetTenderDetailsPOS2009() const {
    return "Select TenderID,T.Description,ApprovalCode AS [Auth:],CreditCardNumber AS "
           "[Card:],AdditionalDetailType,Amount from TenderEntry  TE  Left Join Tender T On T.ID = TE.TenderID  "
           "Inner Join [Transaction] TR On TR.ID = TE.TransactionID  Where TE.TransactionID = ?";
}

// Adds up the tax of all entries by the tax's description, so two taxes with the same description
// appear as one line on the result.
std::string clsSQL::GetEntryTaxDetails() const {
    return " Select Description , Sum(Tax) as Tax from TaxEntry   Inner Join Tax On Tax.ID = TaxID where "
           "TransactionNumber =  ?   Group By Description ";
}

std::string clsSQL::GetEntryTaxDetailsPOS2009() const {
    return " Select Description , Sum(Tax) as Tax from TaxEntry   Inner Join Tax On Tax.ID = TaxID where "
           "TransactionID =  ?   Group By Description ";
}

std::string clsSQL::GetCreditTenderDetails() const {
    return " Select CreditCardExpiration,TE.Description,CreditCardNumber,CreditCardApprovalCode,  Amount from "
           "TenderEntry TE  Left Join Tender T On T.ID = TE.TenderID  Where AdditionalDetailType in(3,0) And "
           "TransactionNumber = ?  Order By DisplayOrder ";
}

// An example of the pairing: entries 7 and 8 are both 20.00, history row 3 is 20.00 and row 4 is
// 15.00 with 5.00 cash-back. Both rows total 20.00. Row 3 and entry 7 have no equal one before
// them, row 4 and entry 8 have one each, so 3 goes with 7 and 4 with 8. An entry without a
// matching row stays in the list with empty card fields. The card number returned is the coded
// text from the history.
std::string clsSQL::GetCreditTenderDetailsPOS2009() const {
    // Each card tender entry takes the account-history row of its own
    // payment: the same total and, among entries of equal totals, the same
    // place in stored order. The tender entry holds the whole sum taken from
    // the card; the history row holds the purchase, the cash-back and the
    // gratuity apart. Joined on the transaction alone, every entry met every
    // row and a sale with two card payments gave four slips.
    return " Select isnull(AH.ExpiryDate,'') as CreditCardExpiration,TE.Description,isnull(AH.AccountNumber,'') "
           "as CreditCardNumber, isnull(AH.CustomText1,'') as CreditCardApprovalCode,  TE.Amount from TenderEntry "
           "TE  Left Join Tender T On T.ID = TE.TenderID  LEFT OUTER JOIN VxEFT_AccountHistory AH On "
           "TE.TransactionID = AH.TransactionNumber And Round(AH.Amount + isnull(AH.CashBack,0) + "
           "isnull(AH.Gratuity,0),4) = TE.Amount And (Select Count(*) From VxEFT_AccountHistory P Where "
           "P.TransactionNumber = AH.TransactionNumber And Round(P.Amount + isnull(P.CashBack,0) + "
           "isnull(P.Gratuity,0),4) = Round(AH.Amount + isnull(AH.CashBack,0) + isnull(AH.Gratuity,0),4) And "
           "P.ID < AH.ID) = (Select Count(*) From TenderEntry E Inner Join Tender ET On ET.ID = E.TenderID Where "
           "E.TransactionID = TE.TransactionID And ET.AdditionalDetailType = 11 And E.Amount = TE.Amount And E.ID "
           "< TE.ID)  Where AdditionalDetailType =  11 And TransactionID = ?  Order By DisplayOrder ";
}

// Change is recorded as a tender entry with a negative amount, and the sign test picks those out.
// The amount comes back still negative.
std::string clsSQL::GetChangeGiven() const {
    return " Select CreditCardExpiration,TE.Description,CreditCardNumber,CreditCardApprovalCode,  Amount From "
           "TenderEntry  TE  Left Join Tender T On T.ID = TE.TenderID  Where TransactionNumber = ? And Amount < "
           "0  order by DisplayOrder";
}

// The ten markers all take the same tax ID, one for each of the tax slots in ItemTax. Union
// removes repeated rows, and the outer test then drops those that are not shown. If any item has
// the tax marked for the receipt a row comes back, so no row means the tax is not to be printed.
std::string clsSQL::GetTaxDisplayStatus() const {
    return "  Select ShowOnReceipt From    (     Select ShowOnReceipt01 as ShowOnReceipt,TaxID01 as TaxID From "
           "ItemTax Where TaxID01 = ?   Union  Select ShowOnReceipt02,TaxID02 as TaxID From ItemTax Where "
           "TaxID02 = ?    Union  Select ShowOnReceipt03,TaxID03 as TaxID From ItemTax Where TaxID03 = ?    "
           "Union  Select ShowOnReceipt04,TaxID04 as TaxID From ItemTax Where TaxID04 = ?   Union  Select "
           "ShowOnReceipt05,TaxID05 as TaxID From ItemTax Where TaxID05 = ?   Union  Select "
           "ShowOnReceipt06,TaxID06 as TaxID From ItemTax Where TaxID06 = ?   Union  Select "
           "ShowOnReceipt07,TaxID07 as TaxID From ItemTax Where TaxID07 = ?   Union  Select "
           "ShowOnReceipt08,TaxID08 as TaxID From ItemTax Where TaxID08 = ?   Union  Select "
           "ShowOnReceipt09,TaxID09 as TaxID From ItemTax Where TaxID09 = ?   Union  Select "
           "ShowOnReceipt10,TaxID10 as TaxID From ItemTax Where TaxID10 = ?   ) As XX Where ShowOnReceipt > 0 ";
}

std::string clsSQL::GetServerDate() const {
    return "SELECT getDate() ";
}

// Max over an empty table is Null, and the isnull turns that into 0, so a store without sales
// gives a number that can be compared directly.
vb::Variant clsSQL::GetLastSalesTransaction() const {
    return vb::Variant(std::string("SELECT isnull(Max(TransactionNumber),0) FROM [Transaction] T LEFT JOIN "
                                   "Journal J ON J.ReferenceID = T.TransactionNumber AND TransactionType = 1"));
}

vb::Variant clsSQL::GetLastSalesTransactionPOS2009() const {
    return vb::Variant(std::string("SELECT isnull(Max(T.ID),0) FROM [Transaction] T LEFT JOIN Journal J ON "
                                   "J.ReferenceID = T.ID AND TransactionType = 1"));
}

std::string clsSQL::GetStoreName() const {
    return "Select StoreName from Configuration";
}

std::string clsSQL::SelectBatch() const {
    return " Select BatchNumber as ID,BatchNumber as Batch,R.Number  as [Reg. #],R.Description,OpeningTime as "
           "Opened,ClosingTime as Closed From Batch B  Inner Join Register R  On R.ID = B.RegisterID ";
}

std::string clsSQL::selectItem() const {
    return "select ID,Itemlookupcode,Description, case ItemTYpe when  0 then 'Standard' else 'NI' end as [Item "
           "TYpe] ,Quantity,price from Item where Itemtype=7";
}

VX_EFT_STATE(ResetSQL);

} // namespace vx::eft
