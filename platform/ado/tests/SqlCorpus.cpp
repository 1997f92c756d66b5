// SqlCorpus.cpp - the texts of the corpus (see SqlCorpus.h). Each text is
// written exactly as the system sends it, blanks included.
#include "platform/ado/tests/SqlCorpus.h"

#include <map>

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

namespace vx::ado::testing {

namespace {

using vb::Variant;

// Shorthand for an integer parameter value. It also carries the flags: the case expressions in
// GetCurrentConfiguration read 0 as False and -1 as True, so a set flag appears below as L(-1).
Variant L(int v) { return Variant(v); }
// Shorthand for a text parameter. The pointer goes straight into std::string, so it must not be
// null; pass "" for an empty text. Numbers kept in nvarchar columns also go through here, such as
// the DCC amount "12.50".
Variant S(const char* v) { return Variant(std::string(v)); }
// Shorthand for a money parameter, converted through vb::Currency. Use it for columns declared
// money, such as Amount or Shift, and use Variant(0.0) for the float columns CustomNumber1 to
// CustomNumber5.
Variant C(double v) { return Variant(vb::Currency::FromDouble(v)); }

// Builds the condition that CreationText puts before its statement, so that creating a table that
// already exists does nothing instead of failing. The result ends right after "= 1)" with no
// blank, so the caller has to begin its own part with one. The name is pasted between brackets
// without escaping, so it must be a plain table name.
std::string Guard(const std::string& t) {
    return "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[" + t +
           "]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1)";
}

// Column definitions as written, per table.
const std::map<std::string, std::vector<std::string>>& Columns() {
    // The order of the strings within a table matters, not just their content.
    // ConfigurationFirstText and InsertDCCRecord insert without a column list, so their values
    // land in the columns by position; moving or adding a column in VxEFT_Configuration or
    // VxEFT_DCCTable means changing those texts too. The order of the tables has no effect,
    // because a map sorts its keys; AddInTables sets the order of creation. Uneven blanks and
    // letter case inside the strings are part of the resulting text.
    static const std::map<std::string, std::vector<std::string>> c = {
        {"VxEFT_Configuration",
         {"[RegisterID] [int] not null default 1", "[MOTS] [smallint] not null default 0",
          "[PCR] [smallint] not null default 0", "[AVS] [smallint] not null default 0",
          "[CV2] [smallint] not null default 0", "[TouchScreen] [smallint] not null default 1",
          "[APR] [smallint] not null default 0", "[MCR] [smallint] not null default 0",
          "[CCSCNP] [smallint] not null default 0", "[Printer1] [smallint] not null default 0",
          "[Printer2] [smallint] not null default 0", "[EComm] [smallint] not null default -1"}},
        {"VxEFT_Settings",
         {"[Mask] [nvarchar] (20) not null default '00000000000000000000'", "[EnableCashBack] [smallint] not null",
          "[EnableGratuity] [smallint] not null", "[UseVeRovuda] [smallint] NOT NULL ",
          "[FooterLine1] [nvarchar] (50) NOT NULL ", "[FooterLine2] [nvarchar] (50) NOT NULL ",
          "[FooterLine3] [nvarchar] (50) NOT NULL ", "[FooterLine4] [nvarchar] (50) NOT NULL ",
          "[FooterLine5] [nvarchar] (50) NOT NULL ", "[CreditCardLine1] [nvarchar] (50) NOT NULL ",
          "[CreditCardLine2] [nvarchar] (50) NOT NULL ", "[PrintICCDebugInfo] [smallint] not null",
          "[MaximumNoOfUsers] [int] not null default 4", "[PCCW_CCProcessingCompany1] [int] ",
          "[PCCW_CCMerchantNo1]  [nvarchar] (50) ", "[PCCW_CCProcessingCompany2] [int]",
          "[PCCW_CCMerchantNo2]  [nvarchar] (50) ", "[PCCW_CCPrimaryPhone] [nvarchar] (50)",
          "[PCCW_CCSecondaryPhone] [nvarchar] (50)", "[PCCW_DCProcessingCompany1] [int]",
          "[PCCW_DCMerchantNo1] [nvarchar] (50) ", "[PCCW_DCProcessingCompany2] [int]",
          "[PCCW_DCMerchantNo2]  [nvarchar] (50) ", "[PCCW_DCPrimaryPhone] [nvarchar] (50) ",
          "[PCCW_DCSecondaryPhone] [nvarchar] (50)", "[PCCW_DCWorkingKey] [nvarchar] (50)",
          "[PCCW_COMPortNumber] [smallint] not null", "[PCCW_Baud] [smallint] not null",
          "[PCCW_Parity] [smallint] not null", "[PCCW_DataBits] [smallint] not null ",
          "[ReceiptName] nvarchar (30) not null Default 'POS Receipt' "}},
        {"VxEFT_DCCTable",
         {"[TransactionNo] [nvarchar] (35) not null ", "[EPSReferenceNumber] [nvarchar] (30)",
          "[PosID] [nvarchar] (10) ", "[StoreID] [nvarchar] (10) ", "[ApprovalCode] [nvarchar] (20) NOT NULL ",
          "[Amount] [nvarchar] (20) NOT NULL ", "[TxnDate] [nvarchar] (10) NOT NULL ", "[Field1] [nvarchar] (100) ",
          "[Field2] [nvarchar] (100)", "[ConvRate] [nvarchar] (10) NOT NULL", "[CardReadMethod] [nvarchar] (1) NOT NULL",
          "[CustCurrNumericCode] [nvarchar] (3) NOT NULL"}},
        {"VxEFT_AccountHistory",
         {"[ID] int IDENTITY(1,1)", "[CashierID] int Default(0)", "[CustomerID] int Default(0)",
          "[TransactionNumber] int Default(0)", "[TransactionType] int Default(0)",
          "[Time] datetime default(Getdate())", "[AccountNumber] nvarchar(30) Default('')",
          "[ExpiryDate] nvarchar(6) Default('')", "[Amount] Money Default(0)", "[Gratuity] Money Default(0)",
          "[CashBack] Money Default(0)", "[Street] nvarchar(50) Default('')", "[Zip] nvarchar(20) Default('')",
          "[ResultCode] nvarchar(50) Default('')", "[AVSResultCode] nvarchar(10) Default('')",
          "[CVVResultCode] nvarchar(10) Default('')", "[CustomText1] nvarchar(100) Default('')",
          "[CustomText2] nvarchar(100) Default('')", "[CustomText3] nvarchar(100) Default('')",
          "[CustomText4] nvarchar(100) Default('')", "[CustomText5] nvarchar(100) Default('')",
          "[CustomNumber1] float Default(0)", "[CustomNumber2] float Default(0)", "[CustomNumber3] float Default(0)",
          "[CustomNumber4] float Default(0)", "[CustomNumber5] float Default(0)",
          "[CustomStatus] [smallint] Default(0)", "[Signature] ntext Default ('')",
          "[LastUpdated] datetime default(Getdate())", "[DBTimeStamp] TimeStamp"}},
        {"VxEFT_MerchantDirectories",
         {"[ID] int IDENTITY(1,1)", "[RequestDirectory] nvarchar(100) Not Null Default('')",
          "[MerchantCode] nvarchar(50) Not Null Default('')"}},
        {"VxEFT_BudgetPeriod",
         {"[ID] int IDENTITY(1,1)", "[EFTType] int Default(0)", "[BGID] int Default(0)",
          "[BudgetPeriod] int Default(0)", "[LastUpdated] datetime default(Getdate())", "[DBTimeStamp] TimeStamp"}},
        {"VxEFT_CorvaneTrans",
         {"[ID] int IDENTITY(1,1)", "[CorvaneTransNo] int default(0)", "[RMSTransactionNo] int Default(0)",
          "[RctData] nvarchar(1000) DEFAULT ('')", "[ProFlag] int default(0)", "[RegisterID] int"}},
        {"VxEFT_ChangedTenders",
         {"[ID] int IDENTITY(1,1)", "[BatchNumber] int default(0)", "[TransactionNo] int default(0)",
          "[TenderId] int Default(0)", "[Description] nvarchar(100) DEFAULT ('')", "[Amount] Money default(0) ",
          "[Updated] smallint default(0)"}},
    };
    // Returns the shared map by reference. It is built on the first call and stays valid until the
    // program ends, so callers need no copy.
    return c;
}

// Turns a value into an SQL text literal: blanks are cut from both ends, inner quotes are doubled
// and the whole is put in single quotes. "We hope you'll come back soon!" becomes 'We hope you''ll
// come back soon!', and " " becomes '' because trimming leaves nothing. The parameter is taken by
// value so that the trimming works on a copy. Tabs and line ends are kept, as the loops look for
// blanks only.
std::string QuoteText(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // The opening quote goes in before the loop, outside the reach of the doubling below, so it
    // stays single.
    std::string out = "'";
    for (char c : s) {
        out += c;
        // A second quote right after the first is how SQL writes one quote inside a literal.
        // Without it the literal would end early and the rest of the value would be read as SQL.
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

} // namespace

// Names the nine add-in tables in the order in which Corpus creates, checks and drops them. A name
// added here also needs an entry in Columns(), or a branch of its own in CreationText as
// VxEFT_ProjectConfiguration has; otherwise building the corpus throws.
const std::vector<std::string>& AddInTables() {
    // VxEFT_ProjectConfiguration is the one name in this list without an entry in Columns().
    static const std::vector<std::string> t = {
        "VxEFT_Configuration", "VxEFT_Settings",     "VxEFT_DCCTable",     "VxEFT_AccountHistory",
        "VxEFT_ProjectConfiguration", "VxEFT_MerchantDirectories", "VxEFT_BudgetPeriod", "VxEFT_CorvaneTrans",
        "VxEFT_ChangedTenders"};
    return t;
}

// Puts together the guarded CREATE TABLE statement for one add-in table: the condition from Guard,
// the keyword, the bracketed name and the column strings joined by commas. For
// VxEFT_MerchantDirectories the part after the condition begins " CREATE TABLE
// [dbo].[VxEFT_MerchantDirectories] ([ID] int IDENTITY(1,1),[RequestDirectory]".
std::string CreationText(const std::string& table) {
    // This table is returned as one complete literal because its text does not fit the pattern
    // below: the guard is in another letter case, the new table is named without [dbo], there are
    // runs of blanks, and a primary key constraint and filegroup follow the columns. The branch
    // must come before the lookup, which has no entry for this name.
    if (table == "VxEFT_ProjectConfiguration")
        return " If not exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[VxEFT_ProjectConfiguration]') "
               "and OBJECTPROPERTY(id, N'IsUserTable') = 1)  CREATE TABLE [VxEFT_ProjectConfiguration] (    [ID] [int] "
               "IDENTITY (1, 1) NOT NULL ,    [ProviderID] [int]   NOT NULL  DEFAULT (0),    [Options] [ntext]   NOT "
               "NULL  DEFAULT (''),    [DBTimeStamp] [timestamp] NOT NULL ,     CONSTRAINT "
               "[PK_VxEFT_ProjectConfiguration] PRIMARY KEY  CLUSTERED    (        [ID]     )  ON [PRIMARY]  ) ON "
               "[PRIMARY] ";
    // VxEFT_Settings is spelled "Create Table" while the other tables use capitals. SQL Server
    // reads both alike, but the corpus compares as text, so the difference is kept. The leading
    // blank in both spellings separates the keyword from the closing bracket of the guard.
    std::string text = Guard(table) + (table == "VxEFT_Settings" ? " Create Table " : " CREATE TABLE ") + "[dbo].[" +
                       table + "] (";
    // Marks the first column so that a comma is written between columns but not before the first
    // one; SQL rejects a stray comma there.
    bool first = true;
    // The lookup uses at(), so an unknown table name throws std::out_of_range here instead of
    // producing a statement with no columns.
    for (const auto& c : Columns().at(table)) {
        if (!first) text += ",";
        first = false;
        text += c;
    }
    return text + ")";
}

// Builds the counterpart of CreationText: the table is dropped if it exists as a user table, and
// otherwise nothing happens, so the text can be run again without an error. The blank at the end
// belongs to the text.
std::string DropText(const std::string& table) {
    return "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[" + table +
           "]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[" + table + "] ";
}

// Builds a query that answers through its row count: one row if a user table of that name exists
// under dbo, none if it does not. A missing table is therefore not an error. It works for host
// tables as well, and Corpus uses it for SMSUKCustomerCreditCard.
std::string ExistenceText(const std::string& table) {
    // The first literal is wrapped in std::string because two plain literals cannot be added with
    // +. The blank before AND and the one at the end are part of the text.
    return std::string("SELECT * FROM dbo.sysobjects ") + "WHERE id = object_id(N'[dbo].[" + table + "]') " +
           "AND OBJECTPROPERTY(id, N'IsUserTable') = 1 ";
}

// Lists the CREATE TABLE statements for the host tables that the corpus reads and writes. They
// have no guard, so running them twice against one database fails on the first table that already
// exists. The tables hold the columns for both families of texts: the plain ones match on
// TransactionNumber and BatchNumber, the POS2009 ones on ID, TransactionID and BatchID.
const std::vector<std::string>& HostSchema() {
    // Some corpus texts use column names without a table prefix across joins, such as
    // TransactionNumber and AccountNumber in GetTransactionHeader. Adding a column of the same
    // name to another table in such a join makes the name ambiguous, and SQL Server then rejects
    // the query. The DEFAULT (0) on totals matters too: TenderTotals and Batch are updated by
    // adding to the old value, and NULL plus a number stays NULL.
    static const std::vector<std::string> s = {
        "CREATE TABLE [Tender] ([ID] int IDENTITY(1,1), [Description] nvarchar(25) NOT NULL DEFAULT (''), "
        "[AdditionalDetailType] int DEFAULT (0), [VerificationType] int DEFAULT (0), [VerifyViaEDC] smallint "
        "DEFAULT (0), [DisplayOrder] int DEFAULT (0))",
        "CREATE TABLE [TenderEntry] ([ID] int IDENTITY(1,1), [TransactionNumber] int DEFAULT (0), "
        "[TransactionID] int DEFAULT (0), [BatchNumber] int DEFAULT (0), [TenderID] int DEFAULT (0), "
        "[Description] nvarchar(25) DEFAULT (''), [Amount] money DEFAULT (0), [AmountForeign] money DEFAULT (0), "
        "[RoundingError] money DEFAULT (0), [CreditCardNumber] nvarchar(25) DEFAULT (''), [CreditCardExpiration] "
        "nvarchar(10) DEFAULT (''), [CreditCardApprovalCode] nvarchar(20) DEFAULT (''), [ApprovalCode] "
        "nvarchar(20) DEFAULT (''), [AccountHolder] nvarchar(50) DEFAULT (''), [BankNumber] nvarchar(20) DEFAULT "
        "(''), [SerialNumber] nvarchar(20) DEFAULT (''), [License] nvarchar(20) DEFAULT (''), [State] nvarchar(10) "
        "DEFAULT (''), [BirthDate] datetime, [TransitNumber] nvarchar(20) DEFAULT (''))",
        "CREATE TABLE [Transaction] ([TransactionNumber] int, [ID] int, [ReceiptNumber] nvarchar(20), [CashierID] "
        "int, [CustomerID] int, [BatchNumber] int, [BatchID] int, [Time] datetime, [RecallType] int DEFAULT (0))",
        "CREATE TABLE [TransactionEntry] ([ID] int IDENTITY(1,1), [TransactionNumber] int, [TransactionID] int, "
        "[ItemID] int, [Price] money, [FullPrice] money, [Quantity] float, [DiscountReasonCodeID] int, "
        "[ReturnReasonCodeID] int, [DiscountReasonComment] nvarchar(30), [ReturnReasonComment] nvarchar(30))",
        "CREATE TABLE [Item] ([ID] int IDENTITY(1,1), [ItemLookupCode] nvarchar(25), [Description] nvarchar(30), "
        "[ItemType] int DEFAULT (0), [Quantity] float DEFAULT (0), [Price] money DEFAULT (0))",
        "CREATE TABLE [Serial] ([ID] int IDENTITY(1,1), [TransactionEntryID] int, [SerialNumber] nvarchar(20), "
        "[SerialNumber2] nvarchar(20), [SerialNumber3] nvarchar(20))",
        "CREATE TABLE [ReasonCode] ([ID] int IDENTITY(1,1), [Code] nvarchar(10))",
        "CREATE TABLE [Cashier] ([ID] int IDENTITY(1,1), [Number] nvarchar(10), [Name] nvarchar(50), [Password] "
        "nvarchar(20), [Privileges] int DEFAULT (0), [SecurityLevel] int DEFAULT (0))",
        "CREATE TABLE [Customer] ([ID] int IDENTITY(1,1), [AccountNumber] nvarchar(20), [LastName] nvarchar(30), "
        "[FirstName] nvarchar(30))",
        "CREATE TABLE [PosUser] ([EmployeeId] int, [FirstName] nvarchar(30), [LastName] nvarchar(30))",
        "CREATE TABLE [Batch] ([ID] int IDENTITY(1,1), [BatchNumber] int, [RegisterID] int, [Status] int DEFAULT "
        "(0), [OpeningTime] datetime, [ClosingTime] datetime, [TotalTendered] money DEFAULT (0), [TotalChange] "
        "money DEFAULT (0))",
        "CREATE TABLE [Register] ([ID] int IDENTITY(1,1), [Number] int, [Description] nvarchar(30), "
        "[CurrentBatchNumber] int, [ZZBatchNumber] int, [CashDrawer1Name] nvarchar(30), [CashDrawer1Enabled] "
        "smallint, [CashDrawer1WaitForClose] smallint, [CashDrawer1OpenTimeout] int, [CashDrawer2Name] "
        "nvarchar(30), [CashDrawer2Enabled] smallint, [CashDrawer2WaitForClose] smallint, [CashDrawer2OpenTimeout] "
        "int, [DefaultPriceLevel] int, [DefaultServiceID] int, [PINPadEnabled] smallint, [PINPadName] "
        "nvarchar(30), [PINPadSystem] int, [PoleDisplayEnabled] smallint, [PoleDisplayName] nvarchar(30), "
        "[PoleDisplayMessageID] int, [ScaleEnabled] smallint, [ScaleName] nvarchar(30), [ScaleTimeout] int, "
        "[ScannerEnabled] smallint, [ScannerName] nvarchar(30), [Printer1Type] int, [Printer1Name] nvarchar(30), "
        "[Printer1Options] int, [Printer2Type] int, [Printer2Name] nvarchar(30), [Printer2Options] int, "
        "[NetDisplayEnabled] smallint)",
        "CREATE TABLE [AccountReceivable] ([ID] int IDENTITY(1,1), [TransactionNumber] int, [CustomerID] int, "
        "[OriginalAmount] money, [Balance] money)",
        "CREATE TABLE [TaxEntry] ([ID] int IDENTITY(1,1), [TransactionNumber] int, [TransactionID] int, [TaxID] "
        "int, [Tax] money)",
        "CREATE TABLE [Tax] ([ID] int IDENTITY(1,1), [Description] nvarchar(30))",
        "CREATE TABLE [ItemTax] ([ID] int IDENTITY(1,1), [TaxID01] int, [TaxID02] int, [TaxID03] int, [TaxID04] "
        "int, [TaxID05] int, [TaxID06] int, [TaxID07] int, [TaxID08] int, [TaxID09] int, [TaxID10] int, "
        "[ShowOnReceipt01] smallint, [ShowOnReceipt02] smallint, [ShowOnReceipt03] smallint, [ShowOnReceipt04] "
        "smallint, [ShowOnReceipt05] smallint, [ShowOnReceipt06] smallint, [ShowOnReceipt07] smallint, "
        "[ShowOnReceipt08] smallint, [ShowOnReceipt09] smallint, [ShowOnReceipt10] smallint)",
        "CREATE TABLE [Journal] ([ID] int IDENTITY(1,1), [ReferenceID] int, [TransactionType] int)",
        "CREATE TABLE [Configuration] ([StoreID] int, [StoreName] nvarchar(50), [StoreAddress1] nvarchar(50), "
        "[StoreAddress2] nvarchar(50), [StoreCity] nvarchar(50), [StoreState] nvarchar(20), [StoreZip] "
        "nvarchar(20), [StoreCountry] nvarchar(20), [StorePhone] nvarchar(20), [StoreFax] nvarchar(20), [Options] "
        "int, [Options2] int)",
        "CREATE TABLE [Store] ([ID] int, [Name] nvarchar(50), [Address1] nvarchar(50), [Address2] nvarchar(50), "
        "[City] nvarchar(50), [State] nvarchar(20), [Zip] nvarchar(20), [Country] nvarchar(20), [Phone] "
        "nvarchar(20), [Fax] nvarchar(20))",
        "CREATE TABLE [VersionHistory] ([Version] int)",
        "CREATE TABLE [Voucher] ([ID] int IDENTITY(1,1), [Number] nvarchar(20), [ExpirationDate] datetime)",
        "CREATE TABLE [TenderTotals] ([ID] int IDENTITY(1,1), [BatchNumber] int, [TenderID] int, [Count] int "
        "DEFAULT (0), [Shift] money DEFAULT (0), [ShiftForeign] money DEFAULT (0), [ShiftRoundingError] money "
        "DEFAULT (0))",
        "CREATE TABLE [SignatureCapture] ([ID] int IDENTITY(1,1), [StoreID] int, [TenderEntryID] int, [ScaleWidth] "
        "int, [ScaleHeight] int, [Signature] ntext)",
        "CREATE TABLE [CustomButtons] ([ID] int IDENTITY(1,1), [Number] smallint, [Caption] nvarchar(50), "
        "[Command] nvarchar(255), [Description] nvarchar(255), [Style] smallint)",
        "CREATE TABLE [SMSUKCustomerCreditCard] ([CustomerID] int, [CreditCardNumber] nvarchar(30), "
        "[CCBillingAddress] nvarchar(100), [CCSecurityCode] nvarchar(10), [CCValidFrom] nvarchar(10), "
        "[CCIssueNumber] nvarchar(5))",
    };
    return s;
}

// Lists the inserts that give the corpus its starting rows; they need the tables from HostSchema.
// The parameter values in Corpus are chosen to meet these rows: transaction 100, batch 7, register
// 1, tender 2 and cashier '1' with 'pw'. Change a value here and the matching parameters have to
// change as well.
const std::vector<std::string>& HostSeed() {
    // Identity columns are not given, so the order of the inserts decides the IDs on fresh tables.
    // CASH becomes tender 1 and Visa tender 2, Apple becomes item 1 and Bread item 2, and the two
    // tender entries become 1 (no card number) and 2 ('4111'). Later rows refer to these numbers.
    // The customer's first name is NULL on purpose of the isNull calls in the header queries, and
    // transaction 99 falls on the day before 100, which gives the date filters a row to leave out.
    static const std::vector<std::string> s = {
        "insert into Tender (Description, AdditionalDetailType, VerifyViaEDC, DisplayOrder) values ('CASH', 0, 0, 1)",
        "insert into Tender (Description, AdditionalDetailType, VerifyViaEDC, DisplayOrder) values ('Visa', 3, 1, 2)",
        "insert into Register (Number, Description, CurrentBatchNumber, Printer1Name) values (1, 'Till 1', 7, 'P1')",
        "insert into Batch (BatchNumber, RegisterID, Status, OpeningTime) values (7, 1, 0, '2024-05-01 08:00:00.000')",
        "insert into Cashier (Number, Name, Password) values ('1', 'Jo', 'pw')",
        "insert into Customer (AccountNumber, LastName, FirstName) values ('C1', 'Smith', NULL)",
        "insert into [Transaction] (TransactionNumber, ID, ReceiptNumber, CashierID, CustomerID, BatchNumber, "
        "BatchID, Time) values (100, 100, 'R100', 1, 1, 7, 1, '2024-05-01 09:15:00.000')",
        "insert into [Transaction] (TransactionNumber, ID, ReceiptNumber, CashierID, CustomerID, BatchNumber, "
        "BatchID, Time) values (99, 99, 'R99', 1, 1, 7, 1, '2024-04-30 17:00:00.000')",
        "insert into Item (ItemLookupCode, Description, ItemType, Price) values ('A1', 'Apple', 0, 8)",
        "insert into Item (ItemLookupCode, Description, ItemType, Price) values ('B2', 'Bread', 7, 5.5)",
        "insert into TransactionEntry (TransactionNumber, TransactionID, ItemID, Price, FullPrice, Quantity) "
        "values (100, 100, 1, 8, 8, 2)",
        "insert into TransactionEntry (TransactionNumber, TransactionID, ItemID, Price, FullPrice, Quantity) "
        "values (100, 100, 2, 5.5, 5.5, 1)",
        "insert into TenderEntry (TransactionNumber, TransactionID, BatchNumber, TenderID, Description, Amount, "
        "CreditCardNumber) values (100, 100, 7, 2, 'Visa', 12.5, '')",
        "insert into TenderEntry (TransactionNumber, TransactionID, BatchNumber, TenderID, Description, Amount, "
        "CreditCardNumber) values (100, 100, 7, 2, 'Visa', 12.5, '4111')",
        "insert into Tax (Description) values ('VAT')",
        "insert into TaxEntry (TransactionNumber, TransactionID, TaxID, Tax) values (100, 100, 1, 1.25)",
        "insert into Journal (ReferenceID, TransactionType) values (100, 1)",
        "insert into Configuration (StoreID, StoreName) values (1, 'Corner Shop')",
        "insert into Store (ID, Name) values (1, 'Corner Shop')",
        "insert into VersionHistory (Version) values (7)",
        "insert into TenderTotals (BatchNumber, TenderID, [Count], Shift) values (7, 2, 0, 0)",
        "insert into PosUser (EmployeeId, FirstName, LastName) values (1, 'Jo', 'Bloggs')",
    };
    return s;
}

// Builds the insert of the default settings row, which acts while VxEFT_Settings is empty and so
// leaves existing settings alone. The values are written into the text instead of being bound,
// which is why the texts go through QuoteText. The column list names 31 columns and the values
// follow in the same order, so a new setting must be added at the same place in both. The store
// name becomes FooterLine2, a column of 50 characters; its length is not checked here.
std::string SettingsFirstText(const std::string& storeName) {
    // Values passed as QuoteText(" ") reach the statement as '', since the blank is trimmed away.
    // FooterLine4 and FooterLine5 are NOT NULL, so they need this empty text and could not be left
    // NULL. The numbers are written bare because their columns are int or smallint.
    return "IF NOT EXISTS (SELECT * FROM VxEFT_Settings)" +
           std::string(" insert into VxEFT_Settings (Mask, EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1, "
                       "FooterLine2, FooterLine3, FooterLine4, FooterLine5, CreditCardLine1, CreditCardLine2, "
                       "PrintICCDebugInfo, MaximumNoOfUsers, PCCW_CCProcessingCompany1, PCCW_CCMerchantNo1, "
                       "PCCW_CCProcessingCompany2, PCCW_CCMerchantNo2, PCCW_CCPrimaryPhone, PCCW_CCSecondaryPhone, "
                       "PCCW_DCProcessingCompany1, PCCW_DCMerchantNo1, PCCW_DCProcessingCompany2, "
                       "PCCW_DCMerchantNo2, PCCW_DCPrimaryPhone, PCCW_DCSecondaryPhone, PCCW_DCWorkingKey, "
                       "PCCW_COMPortNumber, PCCW_Baud, PCCW_Parity, PCCW_DataBits,ReceiptName) values(") +
           QuoteText("0000XXXXXXXXXX000000") + ",0,0,0," + QuoteText("Thank you for shopping") + "," +
           QuoteText(storeName) + "," + QuoteText("We hope you'll come back soon!") + "," + QuoteText(" ") + "," +
           QuoteText(" ") + "," + QuoteText("I AGREE TO PAY ABOVE TOTAL AMOUNT") + "," +
           QuoteText("ACCORDING TO CARD ISSUER AGREEMENT") + ",0,4,8," + QuoteText("999999999911") + ",8," +
           QuoteText("999999999911") + "," + QuoteText(" ") + "," + QuoteText(" ") + ",4," +
           QuoteText("999999999911") + ",4," + QuoteText("999999999911") + "," + QuoteText(" ") + "," +
           QuoteText(" ") + "," + QuoteText(" ") + "," + "0,1,1,1,'POS Receipt')";
}

// Builds the insert of a default configuration row for one register. The guard looks at that
// register alone, so running it for register 2 still adds a row when register 1 has one, while a
// second run for the same register adds nothing.
std::string ConfigurationFirstText(int registerId) {
    // The number is used twice, once in the guard and once as the first value, and both must be
    // the same register for the guard to protect the row being added.
    std::string id = std::to_string(registerId);
    // There is no column list, so the twelve values fill the twelve columns of VxEFT_Configuration
    // in the order given in Columns(): the register, ten zeros from MOTS to Printer2, then -1 for
    // EComm. The zero for TouchScreen replaces that column's default of 1, as defaults apply just
    // to columns that are left out.
    return "IF NOT EXISTS (SELECT RegisterID FROM VxEFT_Configuration where RegisterID = " + id +
           ") insert into VxEFT_Configuration values(" + id + "," + "0,0,0,0,0,0,0,0,0,0,-1)";
}

// Builds a query on the system tables that returns a row if the table has the column. If the table
// is unknown, the inner query gives NULL, nothing equals NULL, and the result is empty. For
// StoreID and Configuration the text ends "and id = (Select id from sysobjects where name =
// 'Configuration' )", with the blank before the bracket kept.
std::string CheckColNameText(const std::string& column, const std::string& table) {
    return "SELECT * FROM syscolumns WHERE name = " + QuoteText(column) +
           " and id = (Select id from sysobjects where name = " + QuoteText(table) + " )";
}

// Returns the list of named statements with a set of parameter values for each. Values match the
// question marks by position, so their number and order must follow the text. The list is meant to
// be run from top to bottom on a fresh database with the host tables and seed in place: early
// entries create tables and rows that later ones look up by ID, and some change a row so that an
// earlier query would no longer find it.
const std::vector<CorpusText>& Corpus() {
    // The lambda is called once, when the static is first initialised, because the list needs
    // loops and shared parameter vectors that a plain initialiser list could not express.
    static const std::vector<CorpusText> corpus = [] {
        std::vector<CorpusText> c;
        // Creation comes first because the entries that follow name these tables. The prefix makes
        // the entry name, for example CreateVxEFT_Settings, and keeps it apart from the Check and
        // Drop entries for the same table.
        for (const auto& t : AddInTables()) c.push_back({"Create" + t, CreationText(t), {}});
        for (const auto& t : AddInTables()) c.push_back({"Check" + t, ExistenceText(t), {}});
        // This is a host table, not one of the add-in's own, so it is missing from the loop above
        // and is checked by itself.
        c.push_back({"CheckTable_SMSUKCustomerCreditCard", ExistenceText("SMSUKCustomerCreditCard"), {}});
        // This text and the CheckCol entries down to CheckColCorvaneRegister test for a column
        // simply by selecting it. If the column is missing, SQL Server refuses the statement, so
        // the answer is success or an error and not the number of rows; an empty table still
        // counts as success.
        c.push_back({"CheckColApp", "Select APR,MCR From VxEFT_Configuration", {}});
        c.push_back({"CheckColMaximumNoOfUsers", "Select MaximumNoOfUsers From VxEFT_Settings", {}});
        c.push_back({"CheckColCCSCNP", "Select CCSCNP From VxEFT_Configuration", {}});
        c.push_back({"CheckColRctPrinter", "Select Printer1 From VxEFT_Configuration", {}});
        c.push_back({"CheckColUpdated", "Select Updated From VxEFT_ChangedTenders", {}});
        c.push_back({"CheckColECom", "Select EComm From VxEFT_Configuration", {}});
        c.push_back({"CheckColCorvaneRegister", "Select Top 1 RegisterID From VxEFT_CorvaneTrans", {}});
        // Unlike the column tests above, this one asks the system tables, so a missing column
        // gives an empty result and no error. The seeded Configuration table has StoreID, so a row
        // is expected.
        c.push_back({"CheckColName", CheckColNameText("StoreID", "Configuration"), {}});
        // The two first-row inserts must stay ahead of the queries and updates that follow.
        // UpdateVxEFT_Configuration changes the row of register 1, which is added here, and
        // UpdateSettings has nothing to change until a settings row exists.
        c.push_back({"InsertVxEFT_Configuration_First", ConfigurationFirstText(1), {}});
        c.push_back({"InsertVxEFT_Settings_First", SettingsFirstText("Corner Shop"), {}});
        // Some column names are split between two literals, such as "PCCW_" followed by
        // "CCPrimaryPhone". The compiler joins neighbouring literals with nothing between them, so
        // a blank added at such a break would cut the name in two.
        c.push_back({"GetSettings",
                     "Select Mask, EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1,FooterLine2 ,FooterLine3 "
                     ",FooterLine4 ,FooterLine5 ,CreditCardLine1 ,CreditCardLine2,PrintICCDebugInfo,MaximumNoOfUsers, "
                     "PCCW_CCProcessingCompany1,PCCW_CCMerchantNo1,PCCW_CCProcessingCompany2,PCCW_CCMerchantNo2,PCCW_"
                     "CCPrimaryPhone,PCCW_CCSecondaryPhone,PCCW_DCProcessingCompany1,PCCW_DCMerchantNo1,PCCW_"
                     "DCProcessingCompany2,PCCW_DCMerchantNo2,PCCW_DCPrimaryPhone,PCCW_DCSecondaryPhone,PCCW_"
                     "DCWorkingKey,PCCW_COMPortNumber,PCCW_Baud,PCCW_Parity,PCCW_DataBits,ReceiptName from "
                     "VxEFT_Settings",
                     {}});
        {
            // One vector with 31 values serves both the update and the insert, which is possible
            // because the two texts name the columns in the same order, from Mask to ReceiptName.
            // If a column moves in one text, it must move in the other and in this vector.
            std::vector<Variant> settings = {S("0000XXXXXXXXXX000000"), L(0), L(-1), L(0), S("Thanks"), S("Shop"),
                                             S("Bye"), S(""), S(""), S("I AGREE"), S("ACCORDING"), L(0), L(4),
                                             L(8), S("9"), L(8), S("9"), S(""), S(""), L(4), S("9"), L(4), S("9"),
                                             S(""), S(""), S(""), L(1), L(1), L(1), L(1), S("POS Receipt")};
            // There is no WHERE clause, so the update changes all rows of VxEFT_Settings. At this
            // point in the list that is the single row added by InsertVxEFT_Settings_First.
            c.push_back({"UpdateSettings",
                         "UPDATE VxEFT_Settings SET Mask = ?, EnableCashBack = ?, EnableGratuity = ?, UseVeRovuda = "
                         "?, FooterLine1 = ?, FooterLine2 = ?, FooterLine3 = ?, FooterLine4 = ?, FooterLine5 = ?, "
                         "CreditCardLine1 = ?, CreditCardLine2 = ?, PrintICCDebugInfo = ?, MaximumNoOfUsers = ?, "
                         "PCCW_CCProcessingCompany1 = ?, PCCW_CCMerchantNo1 = ?, PCCW_CCProcessingCompany2 = ?, "
                         "PCCW_CCMerchantNo2 = ?, PCCW_CCPrimaryPhone = ?, PCCW_CCSecondaryPhone = ?, "
                         "PCCW_DCProcessingCompany1 = ?, PCCW_DCMerchantNo1 = ?, PCCW_DCProcessingCompany2 = ?, "
                         "PCCW_DCMerchantNo2 = ?, PCCW_DCPrimaryPhone = ?, PCCW_DCSecondaryPhone = ?, "
                         "PCCW_DCWorkingKey = ?, PCCW_COMPortNumber = ?, PCCW_Baud = ?, PCCW_Parity = ?, "
                         "PCCW_DataBits = ?,ReceiptName = ?",
                         settings});
            // This insert has no guard, so it adds a second settings row even though one exists.
            // It comes after GetSettings and UpdateSettings, which therefore work with one row.
            c.push_back({"InsertSettings",
                         "INSERT INTO VxEFT_Settings (Mask, EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1, "
                         "FooterLine2, FooterLine3, FooterLine4, FooterLine5, CreditCardLine1, CreditCardLine2, "
                         "PrintICCDebugInfo, MaximumNoOfUsers, PCCW_CCProcessingCompany1, PCCW_CCMerchantNo1, "
                         "PCCW_CCProcessingCompany2, PCCW_CCMerchantNo2, PCCW_CCPrimaryPhone, PCCW_CCSecondaryPhone, "
                         "PCCW_DCProcessingCompany1, PCCW_DCMerchantNo1, PCCW_DCProcessingCompany2, "
                         "PCCW_DCMerchantNo2, PCCW_DCPrimaryPhone, PCCW_DCSecondaryPhone, PCCW_DCWorkingKey, "
                         "PCCW_COMPortNumber, PCCW_Baud, PCCW_Parity, PCCW_DataBits,ReceiptName) Values "
                         "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                         settings});
        }
        // The query selects * and so returns the columns in table order, as set in Columns().
        c.push_back({"GetConfiguration", "select * from VxEFT_Configuration", {}});
        // The flags come back as the texts 'False' for 0 and 'True' for -1. The case expressions
        // have no ELSE, so another value, or NULL, comes back as NULL. MCR and APR are returned as
        // plain numbers.
        c.push_back({"GetCurrentConfiguration",
                     "SELECT [RegisterID], case [MOTS] when 0 then 'False' when -1 then 'True' end as [MOTS],case "
                     "[PCR] when 0 then 'False' when -1 then 'True' end as [PCR],case [AVS] when 0 then 'False' when "
                     "-1 then 'True' end as [AVS],case [CV2] when 0 then 'False' when -1 then 'True' end as "
                     "[CV2],MCR,APR, case [TouchScreen] when 0 then 'False' when -1 then 'True' end as [TouchScreen], "
                     "case [CCSCNP]when 0 then 'False' when -1 then 'True' end as [CCSCNP],  case [Printer1] when 0 "
                     "then 'False' when -1 then 'True' end as [Printer1],  case [Printer2] when 0 then 'False' when -1 "
                     "then 'True' end as [Printer2],  case [EComm] when 0 then 'False' when -1 then 'True' end as "
                     "[EComm]  FROM [dbo].[VxEFT_Configuration] where RegisterID = ?",
                     {L(1)}});
        // Register is on the left of the join, so a register without a configuration row still
        // appears, with NULL in the columns taken from C.
        c.push_back({"GetConfigurationJoin",
                     "Select R.Description as Description,R.ID as ID,C.MOTS,C.PCR,C.APR,C.MCR,C.AVS,C.CV2,"
                     "C.TouchScreen,C.CCSCNP, C.Printer1,C.Printer2,C.EComm  From Register R left join "
                     "VxEFT_Configuration C on R.id = C.RegisterId",
                     {}});
        // The markers follow this text and not the table: APR and MCR come before AVS here, while
        // the table has them after TouchScreen. The values set TouchScreen, Printer1 and EComm to
        // -1 and the other flags to 0, and the last value is the register in the WHERE clause.
        c.push_back({"UpdateVxEFT_Configuration",
                     "UPDATE [VxEFT_Configuration] SET [MOTS]= ?,[PCR]= ?,[APR]=?,[MCR]=?, [AVS]= ?, [CV2]= ?, "
                     "[TouchScreen]= ? , [CCSCNP] = ?,[Printer1]=?, [Printer2]=? ,[EComm]=? WHERE RegisterID = ?",
                     {L(0), L(0), L(0), L(0), L(0), L(0), L(-1), L(0), L(-1), L(0), L(-1), L(1)}});
        // Adds register 2, because register 1 already has its row from
        // InsertVxEFT_Configuration_First. The column list follows table order here, so the values
        // are not interchangeable with those of the update above.
        c.push_back({"InsertVxEFT_Configuration",
                     "Insert into [VxEFT_Configuration](RegisterID,MOTS,PCR,AVS,CV2,TouchScreen,APR,MCR,CCSCNP,"
                     "Printer1,Printer2,EComm) Values (?,?,?,?,?,?,?,?,?,?,?,?)",
                     {L(2), L(0), L(0), L(0), L(0), L(0), L(0), L(0), L(0), L(0), L(0), L(-1)}});
        {
            // Holds 26 values in the order of the insert's column list, from CashierID to
            // Signature. ID, CustomStatus, LastUpdated and DBTimeStamp are not listed: the server
            // numbers the row, fills in the defaults and keeps the timestamp itself. On a fresh
            // table the row gets ID 1, which later entries rely on.
            std::vector<Variant> history = {L(1), L(1), L(100), L(1), S("2024-05-01 10:00:00"), S("4111"), S("1226"),
                                            C(12.5), C(0), C(0), S(""), S(""), S("00"), S(""), S(""), S("INV1"),
                                            S(""), S(""), S(""), S(""), Variant(0.0), Variant(0.0), Variant(0.0),
                                            Variant(0.0), Variant(0.0), S("")};
            // The text of the card, invoice and amount values matters further down: GetSignature
            // and GetAccountHistoryForTransNumber look for transaction 100, and GetMPSBInvNo also
            // needs the amount 12.5 and an empty CustomText3.
            c.push_back({"InsertAccountHistory",
                         " Insert Into VxEFT_AccountHistory(CashierID,CustomerID,TransactionNumber,TransactionType,"
                         "[Time], AccountNumber,ExpiryDate,Amount,Gratuity,CashBack,Street,Zip,ResultCode,"
                         "AVSResultCode,CVVResultCode,  CustomText1,CustomText2,CustomText3,CustomText4,CustomText5,  "
                         "CustomNumber1,CustomNumber2,CustomNumber3,CustomNumber4,CustomNumber5,Signature)  "
                         "Values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ",
                         history});
            // The first 25 columns stand in the same order in the insert and the update, so just
            // the last value has to be replaced. This must stay between the two entries: before
            // the insert, it would store 1 as the signature.
            history.back() = L(1);  // the row ID takes the signature's place
            c.push_back({"UpdateAccountHistory",
                         " Update [VxEFT_AccountHistory]  SET [CashierID]=?,[CustomerID]= ?, "
                         "[TransactionNumber]=?,[TransactionType] = ?, [Time]=?, [AccountNumber]=?,  [ExpiryDate]=?, "
                         "[Amount]=?, [Gratuity]=?, [CashBack]=?,[Street]=?,[Zip]=? ,ResultCode = "
                         "?,AVSResultCode=?,CVVREsultCode=?,  [CustomText1]=?,[CustomText2]=?, [CustomText3]=?, "
                         "[CustomText4]=?, [CustomText5]=?,  [CustomNumber1]=?, [CustomNumber2]=?, [CustomNumber3]=?, "
                         "[CustomNumber4]=?,  [CustomNumber5]=?  Where ID = ? ",
                         history});
        }
        // DISTINCT applies to the whole row and not to the bracketed column, so an account number
        // with two expiry dates comes back twice.
        c.push_back({"GetAccountHistoryForCustomer",
                     "Select Distinct(AccountNumber),ExpiryDate From VxEFT_AccountHistory Where CustomerID = ?", {L(1)}});
        c.push_back({"GetAccountHistoryForTransNumber",
                     "Select AccountNumber,ExpiryDate,Street,Zip,Amount,Gratuity,CashBack,Time,CustomText1,"
                     "CustomText2,CustomText3,CustomText4,CustomText5 From VxEFT_AccountHistory  Where "
                     "TransactionNumber = ?",
                     {L(100)}});
        c.push_back({"GetAccountHistoryId", "Select Id From VxEFT_AccountHistory", {}});
        c.push_back({"GetSignature", "Select Signature From VxEFT_AccountHistory  Where TransactionNumber = ?", {L(100)}});
        // Finds the history row added above, since its CustomText3 is still empty. It has to come
        // before UpdateVoidedMPSBTrans, which fills that column and so takes the row out of this
        // search. The amount is passed as money to compare with the money column.
        c.push_back({"GetMPSBInvNo",
                     "Select top 1 CustomText1,ID   from VxEFT_AccountHistory where TransactionNumber=? and Amount=? "
                     "and LEN(CustomText3)=0",
                     {L(100), C(12.5)}});
        // Marks the row by its ID, which the invoice query above returns as its second column.
        // Once 'Voided' is stored, LEN(CustomText3) is no longer 0.
        c.push_back({"UpdateVoidedMPSBTrans", "Update VxEFT_AccountHistory set CustomText3 ='Voided' Where ID= ?", {L(1)}});
        // The values go in by position into the twelve columns of VxEFT_DCCTable, which has no
        // identity column to skip. All of them are text, the amount, date and rate included,
        // because the columns are nvarchar. Some columns are narrow: CardReadMethod holds one
        // character and CustCurrNumericCode three.
        c.push_back({"InsertDCCRecord", "insert into [VxEFT_DCCTable] values (?,?,?,?,?,?,?,?,?,?,?,?)",
                     {S("T1"), S("E1"), S("P1"), S("S1"), S("A1"), S("12.50"), S("010524"), S(""), S(""), S("1.1"),
                      S("S"), S("978")}});
        // Reads back the row stored by InsertDCCRecord; the key "T1" has to match its first value.
        c.push_back({"GetDCCRecord",
                     "Select TransactionNo, EPSReferenceNumber,PosID, StoreID, ApprovalCode, Amount, TxnDate,Field1, "
                     "Field2, ConvRate, CardReadMethod, CustCurrNumericCode from VxEFT_DCCTable where TransactionNo = ?",
                     {S("T1")}});
        // The provider number 4 is written into the text here, while the two entries below bind it
        // as a parameter.
        c.push_back({"SelectProjectConfiguration", "Select Options From VxEFT_ProjectConfiguration Where ProviderID = 4", {}});
        // On a fresh table no row exists yet for provider 4, so the update runs without error and
        // changes nothing; the row arrives with the insert below. The parameters are in opposite
        // order in the two texts: options then provider here, provider then options there.
        c.push_back({"UpdateProjectConfiguration",
                     "Update VxEFT_ProjectConfiguration Set Options = ? Where ProviderID = ?", {S("<Config/>"), L(4)}});
        c.push_back({"InsertProjectConfiguration",
                     "Insert Into VxEFT_ProjectConfiguration (ProviderID, Options) Values (?, ?)", {L(4), S("<Config/>")}});
        // Run in list order, this finds nothing, because merchant "M1" is added by the next entry.
        c.push_back({"CheckMerchantExists", "Select ID From VxEFT_MerchantDirectories Where MerchantCode = ?", {S("M1")}});
        // The merchant code is bound twice, once for the guard and once for the insert, because a
        // question mark cannot be used again by name. Both must be the same value, or the guard
        // would test one code and the insert add another.
        c.push_back({"InsertMerchants",
                     "If Not Exists (Select ID From VxEFT_MerchantDirectories Where MerchantCode = ?) "
                     "Insert Into VxEFT_MerchantDirectories (MerchantCode, RequestDirectory) Values (?,?)",
                     {S("M1"), S("M1"), S("C:\\ICV\\M1")}});
        // The guard refuses a code that another row already uses. "ID <> ?" leaves the row itself
        // out, so a merchant can keep its code while its directory changes: here row 1 stays "M1"
        // and its directory becomes C:\ICV\M1b. Code and ID are each bound twice, giving five
        // values. If the code is taken, the statement does nothing and reports no error.
        c.push_back({"UpdateMerchants",
                     "If Not Exists (Select ID From VxEFT_MerchantDirectories Where MerchantCode = ? And ID <> ?) "
                     "Update VxEFT_MerchantDirectories Set MerchantCode = ?, RequestDirectory = ? Where ID = ?",
                     {S("M1"), L(1), S("M1"), S("C:\\ICV\\M1b"), L(1)}});
        c.push_back({"GetMerchantDirectories", "Select ID,MerchantCode,RequestDirectory From VxEFT_MerchantDirectories", {}});
        c.push_back({"GetMerchantDirectory",
                     "Select MerchantCode,RequestDirectory From VxEFT_MerchantDirectories Where ID = 1", {}});
        // Has to run before DeleteMerchantDirectories, which removes the row for "M1".
        c.push_back({"CheckCardDirectory",
                     "Select RequestDirectory From VxEFT_MerchantDirectories Where MerchantCode = ? ", {S("M1")}});
        // Deletes row 1. The server does not hand out its number again, so the next merchant gets
        // ID 2, and Console.UpdateMerchants depends on that.
        c.push_back({"DeleteMerchantDirectories", "Delete From VxEFT_MerchantDirectories Where ID  = 1", {}});
        // Stores budget period 6 for BGID 2, the row that the update and the queries below work
        // with.
        c.push_back({"InsertBudgetPeriod", "Insert Into VxEFT_BudgetPeriod(EFTType,BGID,BudgetPeriod)  Values(?,?,?) ",
                     {L(1), L(2), L(6)}});
        // The values follow the text, with the BGID of the WHERE clause last: type 1, period 12,
        // BGID 2. The period stored as 6 by the insert therefore becomes 12.
        c.push_back({"UpdateBudgetPeriod",
                     " Update [VxEFT_BudgetPeriod]  SET [EFTType]=?, [BudgetPeriod]=? Where BGID = ? ", {L(1), L(12), L(2)}});
        // As with the account query, DISTINCT covers both columns, so one BGID with two different
        // periods gives two rows.
        c.push_back({"GetBudgetPeriodForEFTType",
                     "Select Distinct(BGID),BudgetPeriod From VxEFT_BudgetPeriod Where EFTType= ?", {L(1)}});
        c.push_back({"GetBudgetPeriod", "Select EFTType,BGID,BudgetPeriod from VxEFT_BudgetPeriod", {}});
        c.push_back({"GetBudgetPeriodForLst",
                     "select EFTType,BGID,BudgetPeriod from VxEFT_BudgetPeriod Order By BudgetPeriod", {}});
        // The four entries for VxEFT_CorvaneTrans share transaction 5 and register 1 and form a
        // sequence: insert with flag 0, set the flag to 1, read, delete. Reordering them would
        // leave the later ones without a row to work on.
        c.push_back({"InsertCorvaneTrans",
                     "Insert Into VxEFT_CorvaneTrans(CorvaneTransNo,RMSTransactionNo,RctData,ProFlag,RegisterID)  "
                     "Values(?,?,?,?,?) ",
                     {L(5), L(100), S("receipt"), L(0), L(1)}});
        // RegisterID may be NULL, and NULL does not equal any number, so rows without a register
        // need the separate IS NULL test. Such rows match for whichever register is asking. The
        // brackets keep the OR from overriding the test on the transaction number.
        c.push_back({"UpdateCorvaneTrans",
                     " Update [VxEFT_CorvaneTrans]  SET [ProFlag]=? Where CorvaneTransNo = ? "
                     "And (RegisterID = ? Or RegisterID Is Null) ",
                     {L(1), L(5), L(1)}});
        // Returns rows whose flag is not 2, in order of insertion by ID. After the update above,
        // the flag of transaction 5 is 1, so the row is still found.
        c.push_back({"GetCorvaneFlag",
                     "Select * From VxEFT_CorvaneTrans where ProFlag <> 2 And (RegisterID = ? Or RegisterID Is Null) "
                     "Order By ID ",
                     {L(1)}});
        // Has to follow GetCorvaneFlag, which reads the row that this entry removes. The same
        // register test as in the update is used, so rows with no register are deleted as well.
        c.push_back({"DeleteCorvaneTrans",
                     " Delete [VxEFT_CorvaneTrans]  Where CorvaneTransNo = ? And (RegisterID = ? Or RegisterID Is Null) ",
                     {L(5), L(1)}});
        // Leaves out the Updated column, so its default of 0 applies, and this is what the next
        // query looks for.
        c.push_back({"InsertChangedTenders",
                     "Insert Into VxEFT_ChangedTenders(BatchNumber,TransactionNo,TenderId,Description,Amount)  "
                     "Values(?,?,?,?,?) ",
                     {L(7), L(100), L(2), S("Visa"), C(12.5)}});
        // Finds the row just inserted, as its flag is 0 and its batch is 7. The batch number is
        // part of the text and must stay in step with the first value of the insert.
        c.push_back({"GetChangedTenderDetails",
                     "Select ID,BatchNumber,TransactionNo,TenderId,Description,Amount From VxEFT_ChangedTenders Where "
                     "Updated=0  And BatchNumber = 7",
                     {}});
        // Sets the flag on row 1, after which GetChangedTenderDetails would no longer return it;
        // hence this entry follows the query.
        c.push_back({"UpdateUpdatedChTender", "Update VxEFT_ChangedTenders Set Updated=1 Where Id =?", {L(1)}});
        // HostSeed puts no rows into SMSUKCustomerCreditCard, so an empty result is the normal
        // one. What the entry needs is that the table and its columns exist.
        c.push_back({"GetVxCCDetails",
                     "Select *  From SMSUKCustomerCreditCard Where CustomerID= ? And CreditCardNumber=?", {L(1), S("4111")}});
        // Host tables, POS side.
        c.push_back({"GetVerificationType", "SELECT [VerificationType] FROM [Tender] where ID = ?", {L(2)}});
        // DateDiff counts the days from the expiry date to today, so a result of 0 or less means
        // the voucher expires today or later. A voucher that expired yesterday gives 1 and is left
        // out. A NULL date is left out too, since the comparison is then not true. No voucher is
        // seeded.
        c.push_back({"CheckVoucherExists",
                     "Select ID From Voucher Where Number = ? And DateDiff( d,ExpirationDate,GetDate()) <=0 ", {S("V1")}});
        // Both seeded tender entries belong to transaction 100 and tender 2, so both receive
        // "AUTH1".
        c.push_back({"UpdateCreditCardDetails",
                     "Update TenderEntry Set CreditCardApprovalCode = ? Where [TransactionNumber] = ? and [TenderID] = ?",
                     {S("AUTH1"), L(100), L(2)}});
        // Of the two seeded entries this returns number 2, which has the card number '4111'; entry
        // 1 has an empty one. The tender type must be 0, 3, 7 or 9, and Visa is seeded with 3.
        // This has to run before UpdateChangedTenderId, which moves an entry to another tender.
        c.push_back({"GetTenderEntries",
                     "select ID from TenderEntry where  BatchNumber = ? and TransactionNumber = ? and CreditCardNumber "
                     "<> ''  and TenderID in (select distinct ID from Tender where  AdditionalDetailType in "
                     "(0,3,7,9)) order by ID asc",
                     {L(7), L(100)}});
        // Addresses a single entry by ID, so entry 1 now has "AUTH2" while entry 2 keeps "AUTH1"
        // from UpdateCreditCardDetails.
        c.push_back({"UpdateApprovalCode", "Update TenderEntry set CreditCardApprovalCode = ? where ID = ?",
                     {S("AUTH2"), L(1)}});
        // Both seeded entries have transaction 100 and amount 12.5. Top (1) limits the change to
        // one of them, but with no ordering SQL Server is free to choose which, so later entries
        // should not count on a particular row. Tender 1 with the text "CASH" matches the first
        // seeded tender.
        c.push_back({"UpdateChangedTenderId",
                     "Update Top (1) TenderEntry Set TenderId =?, Description=? Where TransactionNumber=? And Amount=?",
                     {L(1), S("CASH"), L(100), C(12.5)}});
        // The approval code narrows the update to entries with "AUTH1", so the result depends on
        // the three updates before it. An update that finds no row is not an error.
        c.push_back({"UpdateTenderEntry",
                     " Update TenderEntry set Amount=? ,AmountForeign=? , RoundingError=? where TRansactionNumber=? and "
                     "tenderID=? and CreditCardApprovalCode=?",
                     {C(12.5), C(12.5), C(0), L(100), L(2), S("AUTH1")}});
        // Names the entry by ID as well as by transaction, so it reaches entry 2 whichever row
        // UpdateChangedTenderId picked.
        c.push_back({"UpdateTenderEntryCCDtls",
                     " Update TenderEntry set CreditCardNumber=?, CreditCardExpiration=? ,CreditCardApprovalCode=? "
                     "Where TRansactionNumber=? and ID=?",
                     {S("4111"), S("1226"), S("AUTH3"), L(100), L(2)}});
        c.push_back({"UpdateTenderEntryDescription",
                     "update TenderEntry set Description=? where TRansactionNumber=? and tenderID=?",
                     {S("Visa"), L(100), L(2)}});
        // Looks for an entry of the same tender and amount whose card number is still empty. LEN
        // ignores trailing blanks, so a number made up of blanks counts as empty; a NULL number
        // does not match.
        c.push_back({"CheckForMultiTender",
                     "Select TOP 1 ID from tenderentry where len(CreditCardNumber)=0 and  TRansactionNumber=? and "
                     "tenderID=? and Amount =? ",
                     {L(100), L(2), C(12.5)}});
        // Visa is seeded with type 3 and VerifyViaEDC 1, so this returns ID 2. Type 7, which
        // GetTenderEntries accepts, is not in this list.
        c.push_back({"GetChTenderID",
                     "Select Id from Tender Where AdditionalDetailType in (0,3,9)  And VerifyViaEDC=1 And Description=?",
                     {S("Visa")}});
        // The seed writes the description as 'CASH', so whether the row is found depends on the
        // collation of the database: one that ignores case matches it, one that respects case does
        // not.
        c.push_back({"GetCashTenderID", "Select ID From Tender Where Description='Cash'", {}});
        // TenderDescription joins the description and the amount, for example 'Visa:12.50'.
        // Convert is needed because + would otherwise try to add text and money as numbers. If the
        // description is NULL, the joined text is NULL as well.
        c.push_back({"GetTenderEntryDetails",
                     " Select ID,TransactionNumber, Description,CreditCardNumber,CreditCardApprovalCode,Amount,  "
                     "AccountHolder , BankNumber, SerialNumber, License,State,BirthDate, TransitNumber, Description + "
                     "':' + Convert(nvarchar(20),Amount) as TenderDescription  From TenderEntry Where "
                     "TransactionNumber = ?",
                     {L(100)}});
        // Searches by TransactionID and reads ApprovalCode, but renames both so that the result
        // has the same column names as GetTenderEntryDetails. A reader can then handle either
        // result by name; keep the aliases in step when one of the texts changes.
        c.push_back({"GetTenderEntryDetailsPOS2009",
                     " Select ID,TransactionID as TransactionNumber, Description,CreditCardNumber,ApprovalCode as "
                     "CreditCardApprovalCode,Amount,  AccountHolder , BankNumber, SerialNumber, License,State,BirthDate, "
                     "TransitNumber, Description + ':' + Convert(nvarchar(20),Amount) as TenderDescription  From "
                     "TenderEntry Where TransactionID = ?",
                     {L(100)}});
        // The seed gives no RecallType, so transaction 100 returns the column default of 0.
        c.push_back({"GetPreviousRecallType", "Select RecallType From [Transaction] Where TransactionNumber = ?", {L(100)}});
        // Adds to the stored totals and does not replace them, so a second run counts again. The
        // seeded row for batch 7 and tender 2 starts at 0 and ends with Count 1, Shift 12.5 and
        // ShiftForeign 12.5. The seed leaves out the foreign and rounding columns, and their
        // default of 0 is what makes the sum work.
        c.push_back({"UpdateTenderTotals",
                     "Update TenderTotals  SET TenderTotals.[Count] = TenderTotals.[Count] +( ?) , TenderTotals.Shift = "
                     "TenderTotals.Shift +( ?),  TenderTotals.ShiftForeign = TenderTotals.ShiftForeign + (?),  "
                     "TenderTotals.ShiftRoundingError = TenderTotals.ShiftRoundingError +(?)  WHERE "
                     "TenderTotals.BatchNumber = ? AND TenderTotals.TenderID = ? ",
                     {L(1), C(12.5), C(12.5), C(0), L(7), L(2)}});
        // Works on the same row, but here the count is the fourth marker and not the first, so the
        // values cannot be shared with the entry above. Following it in the list, Count goes from
        // 1 to 2 and Shift from 12.5 to 17.5.
        c.push_back({"UpdateTenderTotals_Split",
                     "Update TenderTotals  SET TenderTotals.Shift = TenderTotals.Shift +( ?),  TenderTotals.ShiftForeign "
                     "= TenderTotals.ShiftForeign + (?),  TenderTotals.ShiftRoundingError = "
                     "TenderTotals.ShiftRoundingError +(?) , TenderTotals.Count = TenderTotals.Count +(?)  WHERE "
                     "TenderTotals.BatchNumber = ? AND TenderTotals.TenderID = ? ",
                     {C(5), C(5), C(0), L(1), L(7), L(2)}});
        // The test for status 0 keeps batches with another status unchanged. The seeded batch 7 of
        // register 1 has status 0, so its TotalTendered goes from the default 0 to 12.5.
        c.push_back({"UpdateBatch",
                     "Update Batch Set TotalTendered =TotalTendered+?, TotalChange=TotalChange+? where BatchNumber =? "
                     "and [status]=0 and RegisterID =?",
                     {C(12.5), C(0), L(7), L(1)}});
        // The four numbers are fixed in the text, and the signature is the single bound value. The
        // convert makes it nvarchar of at most 4000 characters before it goes into the ntext
        // column, so a longer signature is cut off there.
        c.push_back({"InsertSignature",
                     "Insert Into SignatureCapture(StoreID,TenderEntryID,ScaleWidth,ScaleHeight,Signature) Values "
                     "(1,1,1,1, convert(nvarchar(4000), ?) )",
                     {S("sig-points")}});
        // Turns a register's Number into its ID. The two are separate columns, even though the
        // seeded register has 1 in both.
        c.push_back({"GetRegisterId", "Select Id From Register Where Number = ?", {L(1)}});
        // Filters on the ID of the register. The entry Settlement.GetCurrentPrinterConfiguration
        // near the end selects the same columns but filters on Number, so the two are not
        // interchangeable for a register whose ID and Number differ.
        c.push_back({"GetCurrentPrinterConfiguration",
                     "SELECT [Number], [Printer1Name], [Printer1Options], [Printer2Name], [Printer2Options], "
                     "[Printer1Type], [Printer2Type]  FROM [dbo].[Register] where ID = ?",
                     {L(1)}});
        // Number is an nvarchar column, so the cashier number is passed as text. No row means that
        // the number and password do not match a cashier. The seeded cashier has the default 0 in
        // both result columns.
        c.push_back({"GetSecurityPrivileges",
                     "Select Privileges,SecurityLevel From Cashier WHERE Number = ? AND Password = ?", {S("1"), S("pw")}});
        c.push_back({"GetCashierInfo", "Select ID,Name From Cashier WHERE Number= ? AND Password= ?", {S("1"), S("pw")}});
        // The two DateDiff tests form an inclusive range of days: the first accepts times on or
        // after the first date, the second times on or before the second. DateDiff counts day
        // boundaries, so the time of day does not matter. With 2024-05-01 in both places
        // transaction 100 at 09:15 passes, and 99 fails the first test because one day lies
        // between. Batch and register are inner joins, so a transaction without them is dropped.
        c.push_back({"SelectTransaction",
                     " Select T.TransactionNumber,R.Number as Register,T.BatchNumber as Batch,' ' as [Transaction], "
                     "T.TransactionNumber as Number,isNull(LastName,'') as Customer,T.Time,'Sales' as TransactionType "
                     "From [Transaction] T  Inner Join Batch B On B.BatchNumber  = T.BatchNumber  Inner Join Register "
                     "R  On R.ID = B.RegisterID  Left Join Customer C On C.ID = T.CustomerID   Where "
                     "DateDiff(dd,T.Time,?) <= 0  And DateDiff(dd,T.Time,?) >=0",
                     {S("2024-05-01 12:00:00 AM"), S("2024-05-01 12:00:00 AM")}});
        // Same date range as above, but it joins on the batch ID and not the batch number, shows
        // the receipt number, and adds the first name. The isNull calls matter for the seeded
        // customer: the first name is NULL, and without them the whole joined name would be NULL.
        c.push_back({"SelectTransactionPOS2009",
                     " Select T.ID as TransactionNumber,R.Number as Register,T.BatchID as Batch,' ' as [Transaction], "
                     "T.ReceiptNumber as Number,isNull(LastName,'')+' '+isNull(FirstName,'') as Customer,T.Time,'Sales' "
                     "as TransactionType From [Transaction] T  Inner Join Batch B On B.ID  = T.BatchID  Inner Join "
                     "Register R  On R.ID = B.RegisterID  Left Join Customer C On C.ID = T.CustomerID   Where "
                     "DateDiff(dd,T.Time,?) <= 0  And DateDiff(dd,T.Time,?) >=0",
                     {S("2024-05-01 12:00:00 AM"), S("2024-05-01 12:00:00 AM")}});
        c.push_back({"GetStoreConfigurationInfo",
                     "SELECT StoreID, StoreName, StoreAddress1, StoreAddress2, StoreCity, StoreState, StoreZip, "
                     "StoreCountry, StorePhone, StoreFax, Options, Options2 FROM Configuration ",
                     {}});
        // Renames the columns of Store to the names that GetStoreConfigurationInfo returns. Store
        // has no option columns, so constant zeros stand in for Options and Options2 to keep the
        // result the same shape.
        c.push_back({"GetStoreConfigurationInfoPOS2009",
                     "select ID StoreID, Name as StoreName, Address1 StoreAddress1, Address2 StoreAddress2,City "
                     "StoreCity,State StoreState,Zip StoreZip, Country StoreCountry, Phone StorePhone,Fax StoreFax,0 "
                     "Options,0 Options2 from Store",
                     {}});
        // Max without GROUP BY gives one row even on an empty table, with NULL in it, so a reader
        // has to look at the value and not just at the presence of a row. The seed gives 7.
        c.push_back({"GetMaxVersion", "SELECT Max(Version) AS Version FROM VersionHistory", {}});
        c.push_back({"GetRegisterInformation",
                     "SELECT ID, Number, Description, CurrentBatchNumber, ZZBatchNumber, CashDrawer1Name, "
                     "CashDrawer1Enabled, CashDrawer1WaitForClose, CashDrawer1OpenTimeout, CashDrawer2Name, "
                     "CashDrawer2Enabled, CashDrawer2WaitForClose, CashDrawer2OpenTimeout, DefaultPriceLevel, "
                     "DefaultServiceID, PINPadEnabled, PINPadName, PINPadSystem, PoleDisplayEnabled, PoleDisplayName, "
                     "PoleDisplayMessageID, ScaleEnabled, ScaleName, ScaleTimeout, ScannerEnabled, ScannerName, "
                     "Printer1Type, Printer1Name, Printer1Options, Printer2Type, Printer2Name, Printer2Options, "
                     "NetDisplayEnabled FROM Register WHERE Number = 1",
                     {}});
        // Item 1 is the first item in the seed, so the expected description is 'Apple'.
        c.push_back({"GetGCItemDesc", "select Description from Item where ID=1", {}});
        // The five button entries belong together: this one creates the button, the next two look
        // it up by its command, then it is changed and finally deleted by DropButton. The command
        // text is the key and must be the same in the entries that search by it.
        c.push_back({"CreateCustomPOSButtons",
                     "Insert Into CustomButtons (Number, Caption, Command, Description, Style) Values (?, ?, ?, ?, ?)",
                     {L(1), S("Settle"), S("EFT.clsSettlement"), S("Settlement"), L(0)}});
        // One text holds two statements and so returns two result sets; a reader has to move on to
        // the second to get MaxNumber. The single parameter belongs to the first. After the insert
        // above, the count is 1 and MaxNumber is 2, and on an empty table isNull makes it 1.
        c.push_back({"CheckButtonExists",
                     "Select Count(*) As cntButtons From CustomButtons Where Command = ?; Select "
                     "isNull(Max(Number), 0) + 1 As MaxNumber From CustomButtons",
                     {S("EFT.clsSettlement")}});
        c.push_back({"SelectCustomPOSButtonID", "Select ID From CustomButtons Where Command = ?", {S("EFT.clsSettlement")}});
        // The ID 1 is that of the button created above on a fresh table; in normal use it comes
        // from SelectCustomPOSButtonID.
        c.push_back({"UpdateCustomPOSButtons", "Update CustomButtons Set Command = ?, Style = ? Where ID = ?",
                     {S("EFT.clsSettlement"), L(1), L(1)}});
        c.push_back({"DropButton", "Delete From CustomButtons Where Command = ?", {S("EFT.clsSettlement")}});
        // Receipt and journal queries.
        c.push_back({"EnableCLRInSQLServer",
                     " EXEC sp_configure 'show advanced options' , '1'; reconfigure; EXEC sp_configure 'clr enabled' "
                     ", '1' ;reconfigure; EXEC sp_configure 'show advanced options' , '0'; reconfigure;",
                     {}});
        // Left joins keep the header when the cashier, customer or batch is missing. The seeded
        // customer has a last name but a NULL first name, so the joined name is 'Smith, '.
        // AccountNumber and LastName stand without a prefix and must therefore remain unique among
        // the joined tables.
        c.push_back({"GetTransactionHeader",
                     " Select TransactionNumber,C.Number as Cashier,R.Number Register  ,  Time, "
                     "isNull(AccountNumber,'') as AccountNumber, isNull(LastName,'')  + ', ' + isNull(FirstName,'') as "
                     "Customer ,Name,T.BatchNumber   From [Transaction] T Left Join Cashier  C On C.ID = T.CashierID  "
                     "Left Join Customer On Customer.ID = T.CustomerID  Left Join Batch B On B.BatchNumber = "
                     "T.BatchNumber Left Join Register R On R.ID = B.RegisterID  Where TransactionNumber = ?",
                     {L(100)}});
        // The comma is added just when there is a last name, so a customer with a first name alone
        // does not start with ', '. The cashier's name comes from PosUser, matched on EmployeeId.
        // dbo.UtcToLocalTime is a user-defined function, and the database must have it before this
        // text can run.
        c.push_back({"GetTransactionHeaderPOS2009",
                     " Select T.ReceiptNumber ,T.ID as TransactionNumber,T.CashierID as Cashier,R.Number Register  ,  "
                     "dbo.UtcToLocalTime([Time]) as Time, isNull(AccountNumber,'') as AccountNumber, "
                     "isNull(Customer.LastName,'') + (case when isNull(Customer.LastName,'')='' then''else ', 'end) + "
                     "isNull(Customer.FirstName,'') as Customer ,U.FirstName+U.LastName as Name,T.BatchID as "
                     "BatchNumber   From [Transaction] T Left Join Customer On Customer.ID = T.CustomerID  Left Join "
                     "Batch B On B.ID = T.BatchID Left Join Register R On R.ID = B.RegisterID  Left Join PosUser U on "
                     "U.EmployeeId = T.CashierID  Where T.ID = ?",
                     {L(100)}});
        // COMPUTE adds a second result set with the total after the detail rows, so a reader must
        // move to the next result to get it. The seeded lines give 8 * 2 = 16 and 5.5 * 1 = 5.5,
        // in total 21.5. The summed expression also has to appear in the select list. Amount uses
        // the higher of Price and FullPrice. Serial and ReasonCode are left joins, so lines
        // without them remain, with '' in those columns.
        c.push_back({"GetTransactionDetails",
                     " Select I.ItemLookupCode,I.Description,I.ItemType,TE.Price,TE.Quantity,  Case When TE.Price > "
                     "TE.FullPrice Then TE.Price * TE.Quantity Else TE.FullPrice * TE.Quantity End  as "
                     "Amount,TE.Price ,TE.FullPrice, TE.Price  * TE.Quantity as ExtendedPrice, isNull(SerialNumber,'') "
                     "as SerialNumber,isNull(SerialNumber2,'') as SerialNumber2,  isNull(SerialNumber3,'') as "
                     "SerialNumber3,isNull(R.Code,'') as DiscountReasonCode , isNull(Ret.Code,'') as OfflineReturnCode  "
                     "From [TransactionEntry] TE  Inner Join Item I On I.ID = TE.ItemID  Left Join Serial S On "
                     "S.TransactionEntryID = TE.ID  Left Join ReasonCode R On R.ID = TE.DiscountReasonCodeID  Left Join "
                     "ReasonCode Ret On Ret.ID = TE.ReturnReasonCodeID  Where  TE.TransactionNumber =  ?   COMPUTE "
                     "Sum(TE.Price * TE.Quantity) ",
                     {L(100)}});
        // Takes the reason texts directly from the comment columns of the entry, so ReasonCode is
        // not joined, but keeps the column names DiscountReasonCode and OfflineReturnCode. The
        // total again arrives as a second result set.
        c.push_back({"GetTransactionDetailsPOS2009",
                     " Select I.ItemLookupCode,I.Description,I.ItemType,TE.Price,TE.Quantity,  Case When TE.Price > "
                     "TE.FullPrice Then TE.Price * TE.Quantity Else TE.FullPrice * TE.Quantity End  as "
                     "Amount,TE.Price ,TE.FullPrice, TE.Price  * TE.Quantity as ExtendedPrice, isNull(SerialNumber,'') "
                     "as SerialNumber,isNull(SerialNumber2,'') as SerialNumber2,  isNull(SerialNumber3,'') as "
                     "SerialNumber3,isNull(TE.DiscountReasonComment,'') as DiscountReasonCode , "
                     "isNull(TE.ReturnReasonComment,'') as OfflineReturnCode  From [TransactionEntry] TE  Inner Join "
                     "Item I On I.ID = TE.ItemID  Left Join Serial S On S.TransactionEntryID = TE.ID  Where  "
                     "TE.TransactionID =  ?   COMPUTE Sum(TE.Price * TE.Quantity) ",
                     {L(100)}});
        // Returns one row with a count even when the transaction has no lines, so the number has
        // to be read. The seed has two lines for transaction 100.
        c.push_back({"ChkTransactionDetails",
                     " Select Count(*)As RcCount  From [TransactionEntry] Where  TransactionNumber =  ?  ", {L(100)}});
        c.push_back({"ChkTransactionDetailsPOS2009",
                     " Select Count(*) As RcCount From [TransactionEntry] Where  TransactionID =  ?  ", {L(100)}});
        // The transaction number is bound twice: the first finds its tenders, the second, with <,
        // sums the customer's receivables from earlier transactions. The outer left join keeps
        // tenders of customers without earlier receivables. AccountReceivable has no seeded rows,
        // so the balances are NULL, and so is New Balance, because NULL plus NULL is NULL.
        c.push_back({"GetTenderDetails",
                     " Select TenderID,Description ,CreditCardApprovalCode as [Auth:],CreditCardNumber as [Card:],  "
                     "AdditionalDetailType, Amount , Balance, XX.[Previous Balance],Balance + XX.[Previous Balance] As "
                     "[New Balance] From (  Select TenderID,T.Description,CreditCardApprovalCode,CreditCardNumber,"
                     "Amount,Balance,TR.CustomerID,AdditionalDetailType from TenderEntry  TE  Left Join Tender T On T.ID "
                     "= TE.TenderID  Left Join AccountReceivable AR On AR.TransactionNumber = TE.TransactionNumber  "
                     "Inner Join [Transaction] TR On TR.TransactionNumber = TE.TransactionNumber  Where "
                     "TE.TransactionNumber = ?  ) AS YY  Left Join (  Select Sum(OriginalAmount) as [Previous "
                     "Balance],CustomerID from AccountReceivable  Where  TransactionNumber < ?  Group By CustomerId  ) "
                     "as XX on XX.CustomerId = YY.CustomerID ",
                     {L(100), L(100)}});
        // Gives the tender lines without the balance columns, so a reader that shares code with
        // the entry above cannot expect them here.
        c.push_back({"GetTenderDetailsPOS2009",
                     "Select TenderID,T.Description,ApprovalCode AS [Auth:],CreditCardNumber AS "
                     "[Card:],AdditionalDetailType,Amount from TenderEntry  TE  Left Join Tender T On T.ID = "
                     "TE.TenderID  Inner Join [Transaction] TR On TR.ID = TE.TransactionID  Where TE.TransactionID = ?",
                     {L(100)}});
        // Adds up the tax per description, so several entries for the same tax come back as one
        // line. The seed gives one line, 'VAT' with 1.25.
        c.push_back({"GetEntryTaxDetails",
                     " Select Description , Sum(Tax) as Tax from TaxEntry   Inner Join Tax On Tax.ID = TaxID where "
                     "TransactionNumber =  ?   Group By Description ",
                     {L(100)}});
        c.push_back({"GetEntryTaxDetailsPOS2009",
                     " Select Description , Sum(Tax) as Tax from TaxEntry   Inner Join Tax On Tax.ID = TaxID where "
                     "TransactionID =  ?   Group By Description ",
                     {L(100)}});
        c.push_back({"GetCreditTenderDetails",
                     " Select CreditCardExpiration,TE.Description,CreditCardNumber,CreditCardApprovalCode,  Amount from "
                     "TenderEntry TE  Left Join Tender T On T.ID = TE.TenderID  Where AdditionalDetailType in(3,0) And "
                     "TransactionNumber = ?  Order By DisplayOrder ",
                     {L(100)}});
        // Takes the card details from VxEFT_AccountHistory, so it must run before the drop entries
        // even though it reads a receipt. It accepts tender type 11 alone; the seeded tenders have
        // types 0 and 3, so it returns no rows here. The history is a left join and the isnull
        // calls turn missing details into ''.
        c.push_back({"GetCreditTenderDetailsPOS2009",
                     " Select isnull(ExpiryDate,'') as CreditCardExpiration,TE.Description,isnull(AccountNumber,'') as "
                     "CreditCardNumber, isnull(CustomText1,'') as CreditCardApprovalCode,  TE.Amount from TenderEntry "
                     "TE  Left Join Tender T On T.ID = TE.TenderID  LEFT OUTER JOIN VxEFT_AccountHistory AH On "
                     "TE.TransactionID = AH.TransactionNumber  Where AdditionalDetailType =  11 And TransactionID = ?  "
                     "Order By DisplayOrder ",
                     {L(100)}});
        // Change appears as a tender entry with a negative amount. The seeded entries are both
        // 12.5, so the result is empty.
        c.push_back({"GetChangeGiven",
                     " Select CreditCardExpiration,TE.Description,CreditCardNumber,CreditCardApprovalCode,  Amount From "
                     "TenderEntry  TE  Left Join Tender T On T.ID = TE.TenderID  Where TransactionNumber = ? And Amount "
                     "< 0  order by DisplayOrder",
                     {L(100)}});
        {
            // ItemTax keeps ten pairs of tax ID and receipt flag side by side in one row. Each
            // SELECT reads one pair, and UNION stacks them into one column while removing
            // duplicates, so the answer is the set of flags above 0 for the tax. No item tax is
            // seeded, so the result is empty.
            std::string text = "  Select ShowOnReceipt From    (     Select ShowOnReceipt01 as ShowOnReceipt,TaxID01 as "
                               "TaxID From ItemTax Where TaxID01 = ?   Union  Select ShowOnReceipt02,TaxID02 as TaxID "
                               "From ItemTax Where TaxID02 = ?    Union  Select ShowOnReceipt03,TaxID03 as TaxID From "
                               "ItemTax Where TaxID03 = ?    Union  Select ShowOnReceipt04,TaxID04 as TaxID From ItemTax "
                               "Where TaxID04 = ?   Union  Select ShowOnReceipt05,TaxID05 as TaxID From ItemTax Where "
                               "TaxID05 = ?   Union  Select ShowOnReceipt06,TaxID06 as TaxID From ItemTax Where TaxID06 "
                               "= ?   Union  Select ShowOnReceipt07,TaxID07 as TaxID From ItemTax Where TaxID07 = ?   "
                               "Union  Select ShowOnReceipt08,TaxID08 as TaxID From ItemTax Where TaxID08 = ?   Union  "
                               "Select ShowOnReceipt09,TaxID09 as TaxID From ItemTax Where TaxID09 = ?   Union  Select "
                               "ShowOnReceipt10,TaxID10 as TaxID From ItemTax Where TaxID10 = ?   ) As XX Where "
                               "ShowOnReceipt > 0 ";
            // The text has ten question marks and they stand for the same tax, so the value 1 is
            // repeated ten times. The round brackets choose the constructor that takes a count and
            // a value.
            c.push_back({"GetTaxDisplayStatus", text, std::vector<Variant>(10, L(1))});
        }
        c.push_back({"GetServerDate", "SELECT getDate() ", {}});
        // The test on TransactionType is in the ON part of a left join, so it decides which
        // journal rows are attached and does not remove transactions. For the seeded numbers 99
        // and 100 the result is 100. isnull turns the NULL of an empty table into 0.
        c.push_back({"GetLastSalesTransaction",
                     "SELECT isnull(Max(TransactionNumber),0) FROM [Transaction] T " +
                         std::string("LEFT JOIN Journal J ON J.ReferenceID = T.TransactionNumber AND TransactionType = 1"),
                     {}});
        c.push_back({"GetLastSalesTransactionPOS2009",
                     "SELECT isnull(Max(T.ID),0) FROM [Transaction] T " +
                         std::string("LEFT JOIN Journal J ON J.ReferenceID = T.ID AND TransactionType = 1"),
                     {}});
        c.push_back({"GetStoreName", "Select StoreName from Configuration", {}});
        // Returns the batch number under two names, ID and Batch. The inner join leaves out
        // batches whose register does not exist. For the open seeded batch Closed is NULL, as no
        // closing time was given.
        c.push_back({"SelectBatch",
                     " Select BatchNumber as ID,BatchNumber as Batch,R.Number  as [Reg. #],R.Description,OpeningTime as "
                     "Opened,ClosingTime as Closed From Batch B  Inner Join Register R  On R.ID = B.RegisterID ",
                     {}});
        // The filter accepts item type 7, which is why Bread is seeded with it. As the type is not
        // 0, the case expression shows 'NI'.
        c.push_back({"selectItem",
                     "select ID,Itemlookupcode,Description, case ItemTYpe when  0 then 'Standard' else 'NI' end as "
                     "[Item TYpe] ,Quantity,price from Item where Itemtype=7",
                     {}});
        // The console's own copies (values quoted by its caller) and the
        // settlement program's copy of the printer query.
        c.push_back({"Console.InsertMerchants",
                     "Insert Into VxEFT_MerchantDirectories(MerchantCode,RequestDirectory) Values('M''2','C:\\ICV')", {}});
        // ID 2 is the row inserted just above: ID 1 was used by "M1" and is not given out again
        // after its deletion. Adding another merchant insert earlier in the list would shift this
        // number.
        c.push_back({"Console.UpdateMerchants",
                     "Update VxEFT_MerchantDirectories Set MerchantCode = 'M3' ,  RequestDirectory  = 'C:\\X' Where ID = 2",
                     {}});
        c.push_back({"Console.GetConfigurationJoin",
                     "Select R.Description as Description,R.ID as ID,C.MOTS,C.PCR,C.APR,C.MCR,C.AVS,C.CV2,C.TouchScreen,"
                     "C.CCSCNP, C.Printer1,C.Printer2,C.EComm  From Register R left join VxEFT_Configuration C on R.id = "
                     "C.RegisterId",
                     {}});
        // Filters on Number where the entry of the same name without the prefix uses ID. The
        // seeded register has 1 in both, so both return the same row here.
        c.push_back({"Settlement.GetCurrentPrinterConfiguration",
                     "SELECT [Number], [Printer1Name], [Printer1Options], [Printer2Name], [Printer2Options], "
                     "[Printer1Type], [Printer2Type]  FROM [dbo].[Register] where Number = ?",
                     {L(1)}});
        // Start-up (1.103): only tests for a row.
        c.push_back({"BackOfficeStartUp", "Select Count(*) From VxEFT_Configuration", {}});
        // Drop texts last: they remove the tables the others ran on.
        for (const auto& t : AddInTables()) c.push_back({"Drop" + t, DropText(t), {}});
        // The finished vector becomes the static list. The parameter vectors above were local to
        // their blocks, whose braces keep the names settings, history and text from reaching the
        // other entries.
        return c;
    }();
    // Returns the one shared list by reference; it is const, so callers that want other parameter
    // values have to make their own copy.
    return corpus;
}

} // namespace vx::ado::testing
