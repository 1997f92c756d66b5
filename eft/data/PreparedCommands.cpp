// PreparedCommands.cpp - the connection string and the prepared commands (see
// PreparedCommands.h).
#include "eft/data/PreparedCommands.h"
#include "eft/EftModule.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/shared/clsRegistry.h"
#include "eft/data/clsSQL.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/NothingCheck.h"
#include "platform/com/LateBinding.h"
#include "platform/ado/AdoClasses.h"
#include "platform/com/Creation.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"
#include "platform/vb/Strings.h"

namespace vx::eft {

namespace {

// Builds the database connection string from registry settings or given values, prepares the
// add-in's SQL commands once per session, and runs the writes and lookups for account history,
// tender rows and batches. A static table pairs each global command variable with its statement
// text and parameters; PrepareCommands walks it to create the commands, and ResetPreparedCommands
// walks it again to release them. The functions at the end set parameters by name on those shared
// commands and then execute them, so PrepareCommands must have succeeded first. Since a command
// keeps its parameter values between runs, a caller has to set every one before each execution.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

// A connection value of the add-in key; "" when missing or unreadable.
std::string Setting(const char* name) {
    // The registry object is shared with the rest of the add-in and made on first need, so
    // settings can be read before anything else has created it.
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    std::string data;
    gobjRegistry->GetData(2, kAddInKey, name, data);
    return data;
}

} // namespace

// Makes a value fit for a "name=value;" list. Text without a semicolon or quote comes back
// unchanged, the empty text included; other text is wrapped in double quotes with each inner
// double quote doubled, so a;b"c becomes "a;b""c". Single quotes cause the wrapping but are not
// doubled.
std::string ConnectionValue(const std::string& value) {
    if (value.find_first_of(";\"'") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        // An undoubled quote would end the quoted value early, and the rest of the text would be
        // read as further connection settings.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Joins seven "name=value;" pairs. The provider and the persist setting come from the registry in
// both cases; the other five come from the arguments when blnUseGiven is true, and from the
// registry otherwise. Given values are taken as they are, so an empty argument is not filled in
// from the registry.
std::string BuildConnectionString(bool blnUseGiven, const std::string& strUser, const std::string& strPassword,
                                  const std::string& strCatalog, const std::string& strDataSource,
                                  const std::string& strTimeOut) {
    const std::string provider = Setting("Provider");
    const std::string persist = Setting("Persist Security Info");
    std::string user = strUser, password = strPassword, catalog = strCatalog, dataSource = strDataSource,
                timeOut = strTimeOut;
    if (!blnUseGiven) {
        user = Setting("User ID");
        // Error 91 is VB's "object variable not set". The decoder has to exist before this branch
        // runs, since it is not created here as the registry object is.
        if (!gobjEncrypt) vb::Raise(91);
        // Only the stored password is coded. A password passed as an argument is expected in plain
        // text and skips this step.
        password = gobjEncrypt->DeCode(Setting("Password"));
        catalog = Setting("Initial Catalog");
        dataSource = Setting("Data Source");
        timeOut = Setting("Connect Timeout");
    }
    // Val reads the leading number of the text and gives 0 when there is none, and the sign is
    // dropped, so "30" gives 30, "-15" gives 15 and an empty setting gives 0. The string therefore
    // carries a whole, non-negative number whatever the setting holds.
    const std::int32_t seconds = vb::CLng(vb::Variant(std::abs(vb::Val(timeOut))));
    // The values are matched to kConnectionValueNames by position alone, so both lists must keep
    // the same order and change together; a swap would put, say, the catalog under the data
    // source's name.
    const std::string values[] = {provider, persist, user, password, catalog, dataSource, std::to_string(seconds)};
    std::string text;
    for (std::size_t i = 0; i < std::size(values); ++i) {
        text += kConnectionValueNames[i];
        text += '=';
        // Each value goes through the quoting, so a password that contains a semicolon stays one
        // value.
        text += ConnectionValue(values[i]);
        text += ';';
    }
    return text;
}

// --- Prepared commands -----------------------------------------------------------

vb::Ref<ado::Command> gcmdGetRegisterId;
// The command variables are null until PrepareCommands fills them and again after
// ResetPreparedCommands. Each has one row in CommandSpecs; a variable added here without a row
// there would stay null.
vb::Ref<ado::Command> gcmdGetCurrentConfiguration;
vb::Ref<ado::Command> gcmdGetCurrentPrinterConfiguration;
vb::Ref<ado::Command> gcmdUpdateVxEFT_Configuration;
vb::Ref<ado::Command> gcmdInsertVxEFT_Configuration;
vb::Ref<ado::Command> gcmdUpdateSettings;
vb::Ref<ado::Command> gcmdInsertSettings;
vb::Ref<ado::Command> gcmdGetVerificationType;
vb::Ref<ado::Command> gcmdCheckVoucherExists;
vb::Ref<ado::Command> gcmdGetTenderEntries;
vb::Ref<ado::Command> gcmdUpdateApprovalCode;
vb::Ref<ado::Command> gcmdUpdateCreditCardDetails;
vb::Ref<ado::Command> gcmdUpdateTenderEntry;
vb::Ref<ado::Command> gcmdUpdateTenderEntryDescription;
vb::Ref<ado::Command> gcmdUpdateTenderEntryCCDtls;
vb::Ref<ado::Command> gcmdUpdateTenderTotals_Split;
vb::Ref<ado::Command> gcmdCheckForMultiTender;
vb::Ref<ado::Command> gcmdUpdateBatch;
vb::Ref<ado::Command> gcmdUpdateChangedTenderId;
vb::Ref<ado::Command> gcmdUpdateTenderTotals;
vb::Ref<ado::Command> gcmdGetCashTenderID;
vb::Ref<ado::Command> gcmdUpdateUpdatedChTender;
vb::Ref<ado::Command> gcmdGetPreviousRecallType;
vb::Ref<ado::Command> gcmdInsertAccountHistory;
vb::Ref<ado::Command> gcmdGetAccountHistoryForCustomer;
vb::Ref<ado::Command> gcmdGetAccountHistoryForTransNumber;
vb::Ref<ado::Command> gcmdGetAccountHistoryId;
vb::Ref<ado::Command> gcmdGetMPSBInvNo;
vb::Ref<ado::Command> gcmdUpdateVoidedMPSBTrans;
vb::Ref<ado::Command> gcmdGetSignature;
vb::Ref<ado::Command> gcmdInsertDCCRecord;
vb::Ref<ado::Command> gcmdGetDCCRecord;
vb::Ref<ado::Command> gcmdInsertBudgetPeriod;
vb::Ref<ado::Command> gcmdUpdateBudgetPeriod;
vb::Ref<ado::Command> gcmdCheckCardDirectory;
vb::Ref<ado::Command> gcmdInsertCorvaneTrans;
vb::Ref<ado::Command> gcmdUpdateCorvaneTrans;
vb::Ref<ado::Command> gcmdDeleteCorvaneTrans;
vb::Ref<ado::Command> gcmdGetCorvaneFlag;
vb::Ref<ado::Command> gcmdGetVxCCDetails;
vb::Ref<ado::Command> gcmdSelectTransaction;
vb::Ref<ado::Command> gcmdSelectTransactionPOS2009;
vb::Ref<ado::Command> gcmdGetTenderEntryDetails;
vb::Ref<ado::Command> gcmdGetTenderEntryDetailsPOS2009;

namespace {

// ADO's parameter type codes.
constexpr std::int32_t kLong = 3;      // adInteger
constexpr std::int32_t kDouble = 5;    // adDouble
constexpr std::int32_t kCurrency = 6;  // adCurrency
constexpr std::int32_t kDate = 7;      // adDate
constexpr std::int32_t kText = 200;    // adVarChar
constexpr std::int32_t kUnicode = 202; // adVarWChar

// One input parameter as CreateParameter takes it. The size counts for the text types, where ADO
// refuses to append a variable-length parameter of size 0; the fixed-width types pass 0.
struct ParameterSpec {
    const char* name;
    std::int32_t type;
    std::int32_t size;
};

using Parameters = std::vector<ParameterSpec>;

// The text of a catalogue member, as text also where the member answers a
// Variant.
using TextOf = std::string (*)(const clsSQL&);
// Turns a clsSQL method into a plain function at compile time, so that table rows can hold methods
// with different return types behind one pointer type. The method must be const and take no
// arguments.
template <auto Member>
std::string Text(const clsSQL& sql) {
    return vb::CStr(vb::Variant((sql.*Member)()));
}

// The row holds the address of the command variable, not the command, so the same table serves to
// prepare, release and prepare again. The text is a function called during preparation, so gobjSQL
// need not exist when the table is built.
struct CommandSpec {
    vb::Ref<ado::Command>* variable;
    TextOf text;
    Parameters parameters;
};

// These helpers keep the table rows short and fix the size at 0 for the types whose width ADO
// knows; Txt alone asks for a size.
ParameterSpec Long(const char* name) { return {name, kLong, 0}; }
ParameterSpec Dbl(const char* name) { return {name, kDouble, 0}; }
ParameterSpec Cur(const char* name) { return {name, kCurrency, 0}; }
ParameterSpec Date(const char* name) { return {name, kDate, 0}; }
ParameterSpec Txt(const char* name, std::int32_t size) { return {name, kText, size}; }

// The settings row's 31 parameters, shared by its update and insert.
Parameters SettingsParameters() {
    // The order is the binding order, and the update and the insert both use it, so both
    // statements must place their markers in this same order. Moving an entry here without
    // changing both texts would store values in the wrong columns.
    return {Txt("Mask", 50),
            Long("EnableCashBack"), Long("EnableGratuity"), Long("UseVeRovuda"),
            Txt("FooterLine1", 50), Txt("FooterLine2", 50), Txt("FooterLine3", 50), Txt("FooterLine4", 50),
            Txt("FooterLine5", 50), Txt("CreditCardLine1", 50), Txt("CreditCardLine2", 50),
            Long("PrintICCDebugInfo"), Long("MaximumNoOfUsers"), Long("PCCW_CCProcessingCompany1"),
            Txt("PCCW_CCMerchantNo1", 50),
            Long("PCCW_CCProcessingCompany2"),
            Txt("PCCW_CCMerchantNo2", 50), Txt("PCCW_CCPrimaryPhone", 50), Txt("PCCW_CCSecondaryPhone", 50),
            Long("PCCW_DCProcessingCompany1"),
            Txt("PCCW_DCMerchantNo1", 50),
            Long("PCCW_DCProcessingCompany2"),
            Txt("PCCW_DCMerchantNo2", 50), Txt("PCCW_DCPrimaryPhone", 50), Txt("PCCW_DCSecondaryPhone", 50),
            Txt("PCCW_DCWorkingKey", 50),
            Long("PCCW_COMPortNumber"), Long("PCCW_Baud"), Long("PCCW_Parity"), Long("PCCW_DataBits"),
            Txt("ReceiptName", 30)};
}

// Every command in its area, each with its parameters in binding order.
const std::vector<CommandSpec>& CommandSpecs() {
    // Built on the first call and kept for the life of the program. It holds only addresses,
    // function pointers and constants, so it stays valid when the session's objects are replaced.
    static const std::vector<CommandSpec> specs = {
        // Register identity, configuration and printers.
        {&gcmdGetRegisterId, Text<&clsSQL::GetRegisterId>, {Long("Number")}},
        {&gcmdGetCurrentConfiguration, Text<&clsSQL::GetCurrentConfiguration>, {Long("RegisterID")}},
        {&gcmdGetCurrentPrinterConfiguration, Text<&clsSQL::GetCurrentPrinterConfiguration>, {Long("ID")}},
        {&gcmdUpdateVxEFT_Configuration, Text<&clsSQL::UpdateVxEFT_Configuration>,
         {Long("MOTS"), Long("PCR"), Long("APR"), Long("MCR"), Long("AVS"), Long("CV2"), Long("TouchScreen"),
          Long("CCSCNP"), Long("Printer1"), Long("Printer2"), Long("EComm"), Long("RegisterID")}},
        {&gcmdInsertVxEFT_Configuration, Text<&clsSQL::InsertVxEFT_Configuration>,
         {Long("RegisterID"), Long("MOTS"), Long("PCR"), Long("AVS"), Long("CV2"), Long("TouchScreen"), Long("APR"),
          Long("MCR"), Long("CCSCNP"), Long("Printer1"), Long("Printer2"), Long("EComm")}},
        {&gcmdUpdateSettings, Text<&clsSQL::UpdateSettings>, SettingsParameters()},
        {&gcmdInsertSettings, Text<&clsSQL::InsertSettings>, SettingsParameters()},

        // The host's tender rows, tender totals and batch.
        {&gcmdGetVerificationType, Text<&clsSQL::GetVerificationType>, {Long("currID")}},
        // The text has one marker: Balance is bound beyond it and never read.
        {&gcmdCheckVoucherExists, Text<&clsSQL::CheckVoucherExists>, {Txt("Number", 50), Cur("Balance")}},
        {&gcmdGetTenderEntries, Text<&clsSQL::GetTenderEntries>, {Long("BatchNumber"), Long("TransactionNumber")}},
        {&gcmdUpdateApprovalCode, Text<&clsSQL::UpdateApprovalCode>, {Txt("ApprovalCode", 50), Long("ID")}},
        {&gcmdUpdateCreditCardDetails, Text<&clsSQL::UpdateCreditCardDetails>,
         {Txt("ApprovalCode", 50), Long("TransactionNumber"), Long("TenderID")}},
        {&gcmdUpdateTenderEntry, Text<&clsSQL::UpdateTenderEntry>,
         {Cur("Amount"), Cur("AmountForeign"), Cur("RoundingError"), Long("TransactionNumber"), Long("TenderID"),
          Txt("CreditCardApprovalCode", 20)}},
        {&gcmdUpdateTenderEntryDescription, Text<&clsSQL::UpdateTenderEntryDescription>,
         {Txt("Description", 30), Long("TransactionNumber"), Long("TenderID")}},
        {&gcmdUpdateTenderEntryCCDtls, Text<&clsSQL::UpdateTenderEntryCCDtls>,
         {Txt("CreditCardNumber", 50), Txt("CreditCardExpiration", 30), Txt("CreditCardApprovalCode", 50),
          Long("TransactionNumber"), Long("ID")}},
        {&gcmdUpdateTenderTotals_Split, Text<&clsSQL::UpdateTenderTotals_Split>,
         {Cur("Shift"), Cur("ShiftForeign"), Cur("ShiftRoundingError"), Cur("Count"), Long("BatchNumber"),
          Long("TenderID")}},
        {&gcmdCheckForMultiTender, Text<&clsSQL::CheckForMultiTender>,
         {Long("TransactionNumber"), Long("TenderID"), Cur("Amount")}},
        {&gcmdUpdateBatch, Text<&clsSQL::UpdateBatch>,
         {Cur("TotalTendered"), Cur("TotalChange"), Long("BatchNumber"), Long("RegisterID")}},
        {&gcmdUpdateChangedTenderId, Text<&clsSQL::UpdateChangedTenderId>,
         {Long("ID"), Txt("Description", 50), Long("TransactionNumber"), Cur("Amount")}},
        {&gcmdUpdateTenderTotals, Text<&clsSQL::UpdateTenderTotals>,
         {Long("Count"), Cur("Shift"), Cur("ShiftForeign"), Cur("ShiftRoundingError"), Long("BatchNumber"),
          Long("TenderId")}},
        {&gcmdGetCashTenderID, Text<&clsSQL::GetCashTenderID>, {}},
        {&gcmdUpdateUpdatedChTender, Text<&clsSQL::UpdateUpdatedChTender>, {Long("Id")}},
        {&gcmdGetPreviousRecallType, Text<&clsSQL::GetPreviousRecallType>, {Long("Number")}},

        // Account history. Street and Zip hold coded values (two characters
        // longer than the plain ones), sized as their columns.
        {&gcmdInsertAccountHistory, Text<&clsSQL::InsertAccountHistory>,
         {Long("CashierID"), Long("CustomerID"), Long("TransactionNumber"), Long("TransactionType"),
          {"Time", kDate, 8}, Txt("AccountNumber", 30), Txt("ExpiryDate", 6), Cur("Amount"), Cur("Gratuity"),
          Cur("CashBack"), Txt("Street", 50), Txt("Zip", 20), Txt("ResultCode", 50), Txt("AVSResultCode", 50),
          Txt("CVVResultCode", 50), Txt("CustomText1", 100), Txt("CustomText2", 100), Txt("CustomText3", 100),
          Txt("CustomText4", 100), Txt("CustomText5", 100), Dbl("CustomNumber1"), Dbl("CustomNumber2"),
          Dbl("CustomNumber3"), Dbl("CustomNumber4"), Dbl("CustomNumber5"), {"Signature", kUnicode, 1073741823}}},
        {&gcmdGetAccountHistoryForCustomer, Text<&clsSQL::GetAccountHistoryForCustomer>, {Long("CustomerID")}},
        {&gcmdGetAccountHistoryForTransNumber, Text<&clsSQL::GetAccountHistoryForTransNumber>,
         {Long("TransactionNumber")}},
        {&gcmdGetAccountHistoryId, Text<&clsSQL::GetAccountHistoryId>, {}},
        {&gcmdGetMPSBInvNo, Text<&clsSQL::GetMPSBInvNo>, {Long("TransactionNumber"), Cur("Amount")}},
        {&gcmdUpdateVoidedMPSBTrans, Text<&clsSQL::UpdateVoidedMPSBTrans>, {Long("Id")}},
        {&gcmdGetSignature, Text<&clsSQL::GetSignature>, {Long("TransactionNumber")}},

        // Currency-conversion rows, budget periods, merchant directories,
        // provider transactions and stored cards.
        {&gcmdInsertDCCRecord, Text<&clsSQL::InsertDCCRecord>,
         {Txt("TransactionNo", 35), Txt("EPSReferenceNumber", 30), Txt("PosID", 10), Txt("StoreID", 10),
          Txt("ApprovalCode", 20), Txt("Amount", 20), Txt("TxnDate", 10), Txt("Field1", 100), Txt("Field2", 100),
          Txt("ConvRate", 10), Txt("CardReadMethod", 1), Txt("CustCurrNumericCode", 3)}},
        {&gcmdGetDCCRecord, Text<&clsSQL::GetDCCRecord>, {Txt("TransactionNo", 35)}},
        {&gcmdInsertBudgetPeriod, Text<&clsSQL::InsertBudgetPeriod>,
         {Long("EFTType"), Long("BGID"), Long("BudgetPeriod")}},
        {&gcmdUpdateBudgetPeriod, Text<&clsSQL::UpdateBudgetPeriod>,
         {Long("EFTType"), Long("BudgetPeriod"), Long("BGID")}},
        {&gcmdCheckCardDirectory, Text<&clsSQL::CheckCardDirectory>, {Txt("MerchantCode", 50)}},
        {&gcmdInsertCorvaneTrans, Text<&clsSQL::InsertCorvaneTrans>,
         {Long("CorvaneTransNo"), Long("RMSTransactionNo"), Txt("RctData", 1000), Long("ProFlag"),
          Long("RegisterID")}},
        {&gcmdUpdateCorvaneTrans, Text<&clsSQL::UpdateCorvaneTrans>,
         {Long("ProFlag"), Long("CorvaneTransNo"), Long("RegisterID")}},
        {&gcmdDeleteCorvaneTrans, Text<&clsSQL::DeleteCorvaneTrans>, {Long("CorvaneTransNo"), Long("RegisterID")}},
        {&gcmdGetCorvaneFlag, Text<&clsSQL::GetCorvaneFlag>, {Long("RegisterID")}},
        {&gcmdGetVxCCDetails, Text<&clsSQL::GetVxCCDetails>, {Txt("CustomerID", 20), Txt("CreditCardNumber", 25)}},

        // The journal viewer.
        {&gcmdSelectTransaction, Text<&clsSQL::SelectTransaction>, {Date("From"), Date("To")}},
        {&gcmdSelectTransactionPOS2009, Text<&clsSQL::SelectTransactionPOS2009>, {Date("From"), Date("To")}},
        {&gcmdGetTenderEntryDetails, Text<&clsSQL::GetTenderEntryDetails>, {Long("TransactionNumber")}},
        {&gcmdGetTenderEntryDetailsPOS2009, Text<&clsSQL::GetTenderEntryDetailsPOS2009>, {Long("TransactionNumber")}},
    };
    return specs;
}

} // namespace

// Gives the register number as a Long for a command parameter, or Null when gstrRegisterID is not
// a whole number in Long range. " 12 " gives 12, while an empty text, "A1", "1.5" and "3000000000"
// give Null.
vb::Variant CorvaneRegisterID() {
    const std::string id = vb::Trim(gstrRegisterID);
    if (id.empty() || !vb::IsNumeric(vb::Variant(id))) return vb::Variant::Null();
    const double value = vb::CDbl(vb::Variant(id));
    // The range is tested before the cast because converting a double outside the range of int32
    // is undefined in C++. Both limits are exactly representable as doubles, so the comparison is
    // exact at the ends.
    if (value != std::floor(value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) return vb::Variant::Null();
    return vb::Variant(static_cast<std::int32_t>(value));
}

// Creates every command of the table and answers true, or shows the error and answers false at the
// first failure. Commands prepared before the failure stay set and later ones are not touched, so
// a false answer means the set is incomplete.
bool PrepareCommands() {
    // Each statement of the build has its own number, the same on every run,
    // so the error box names the step that failed.
    std::int32_t line = 0;
    try {
        for (const CommandSpec& spec : CommandSpecs()) {
            // A command takes five numbers plus one for each parameter. The first has one
            // parameter and uses 1 to 6, so the second starts at 7 and setting its text is step
            // 10. Adding a row or a parameter shifts the numbers of all steps after it.
            ++line;
            *spec.variable = vb::Ref<ado::Command>::From(com::CreateObject(ado::CLSID_Command));
            // Error 13 is VB's "type mismatch". Raising it here stops a null command from being
            // dereferenced on the next line.
            if (!*spec.variable) vb::Raise(13);
            ado::Command& command = **spec.variable;
            ++line;
            // Each command is tied to the connection in use at this moment. When gobjDatabase gets
            // a different connection, the commands have to be prepared again.
            command.SetActiveConnection(Use(gobjDatabase).Connection());
            ++line;
            command.SetCommandType(ado::adCmdText);
            ++line;
            command.SetCommandText(spec.text(Use(gobjSQL)));
            ++line;
            // Asks the provider to compile the statement at its first execution and reuse the
            // result, which pays off because the same command objects are run for sale after sale.
            command.SetPrepared(true);
            for (const ParameterSpec& p : spec.parameters) {
                ++line;
                // Parameters are appended in table order, which is the order of the markers in the
                // text. No value is given here; SetParameter finds the parameter by name later.
                command.Parameters()->Append(command.CreateParameter(p.name, p.type, ado::adParamInput, p.size));
            }
        }
        return true;
    } catch (const vb::VbError& error) {
        msgError(error, "PrepareCommands in ModSession", line);
        return false;
    }
}

// Drops this module's reference to each command and leaves the variables null. It may run when
// some or all of them are already null, and PrepareCommands can fill them again afterwards.
void ResetPreparedCommands() {
    for (const CommandSpec& spec : CommandSpecs()) spec.variable->Reset();
}

VX_EFT_STATE(ResetPreparedCommands);

} // namespace vx::eft

// --- Account-history and tender-entry writes ---------------------------------

namespace vx::eft {

namespace {

// Finds the parameter by its name in the table row, so callers may set values in any order; ADO
// ignores case in these names. A name that was not appended raises an error, and the command
// itself must not be null.
void SetParameter(const vb::Ref<ado::Command>& command, const char* name, const vb::Variant& value) {
    command->Parameters()->Item(vb::Variant(name))->SetValue(value);
}

// Executes with the values already set by SetParameter: the count of affected rows is not asked
// for, no parameter array is passed, and -1 leaves the command type as PrepareCommands set it. A
// failure is raised to the caller.
void RunCommand(const vb::Ref<ado::Command>& command) {
    command->Execute(nullptr, vb::Variant::Missing(), -1);
}

} // namespace

// Loads one record into the insert command without running it. All 26 parameters are set on every
// call, so nothing of the previous record can carry over into the next row. The transaction
// number, time and expiry date come from the caller as Variants instead of being read from the
// record.
void SetAccountHistoryParameters(const clsAccountHistory& record, const vb::Variant& TransactionNumber,
                                 const vb::Variant& Time, const vb::Variant& ExpiryDate) {
    const auto& cmd = gcmdInsertAccountHistory;
    // Stops with VB's error 91 when the commands have not been prepared, before any parameter is
    // touched.
    if (!cmd) vb::Raise(91);
    SetParameter(cmd, "CashierID", vb::Variant(record.CashierID));
    SetParameter(cmd, "CustomerID", vb::Variant(record.CustomerID));
    SetParameter(cmd, "TransactionNumber", TransactionNumber);
    SetParameter(cmd, "TransactionType", vb::Variant(record.TransactionType));
    SetParameter(cmd, "Time", Time);
    SetParameter(cmd, "AccountNumber", vb::Variant(record.AccountNumber));
    SetParameter(cmd, "ExpiryDate", ExpiryDate);
    SetParameter(cmd, "Amount", vb::Variant(record.Amount));
    SetParameter(cmd, "Gratuity", vb::Variant(record.gratuity));
    SetParameter(cmd, "CashBack", vb::Variant(record.CashBack));
    SetParameter(cmd, "Street", vb::Variant(record.Street));
    SetParameter(cmd, "Zip", vb::Variant(record.Zip));
    SetParameter(cmd, "ResultCode", vb::Variant(record.ResultCode));
    SetParameter(cmd, "AVSResultCode", vb::Variant(record.AVSResultCode));
    SetParameter(cmd, "CVVResultCode", vb::Variant(record.CVVResultCode));
    SetParameter(cmd, "CustomText1", vb::Variant(record.CustomText1));
    SetParameter(cmd, "CustomText2", vb::Variant(record.CustomText2));
    SetParameter(cmd, "CustomText3", vb::Variant(record.CustomText3));
    SetParameter(cmd, "CustomText4", vb::Variant(record.CustomText4));
    SetParameter(cmd, "CustomText5", vb::Variant(record.CustomText5));
    // The cast makes the Variant a Double, the type these five parameters were declared with.
    SetParameter(cmd, "CustomNumber1", vb::Variant(static_cast<double>(record.CustomNumber1)));
    SetParameter(cmd, "CustomNumber2", vb::Variant(static_cast<double>(record.CustomNumber2)));
    SetParameter(cmd, "CustomNumber3", vb::Variant(static_cast<double>(record.CustomNumber3)));
    SetParameter(cmd, "CustomNumber4", vb::Variant(static_cast<double>(record.CustomNumber4)));
    SetParameter(cmd, "CustomNumber5", vb::Variant(static_cast<double>(record.CustomNumber5)));
    SetParameter(cmd, "Signature", vb::Variant(record.Signature));
}

// Writes every record of the session's history collection under the current sale, in one database
// transaction, then empties and releases the collection. The record passed in only decides whether
// to save; it is reused as the loop variable and is null afterwards. A null record answers false
// at once and leaves the collection alone. Any VB error is shown and answers false.
bool SaveAccountHistory(vb::Ref<clsAccountHistory>& record) {
    using vb::Variant;
    std::int32_t line = 0;
    bool inTransaction = false;
    try {
        line = 1;
        if (!record) return false;
        // The flag of the record passed in decides for the whole collection and is read before the
        // loop replaces that record. When it is false nothing is written, but the collection is
        // still dropped and the answer is true.
        if (record->SaveToDB) {
            line = 2;
            std::string trace =
                "-----------------------------In clsModifyReceipt SaveAccountHistory ---------------------------";
            if (gobjLog) gobjLog->AppendNL(trace);
            line = 3;
            // The number and time are read once, before the transaction opens, so all rows of the
            // sale carry the same values and a failure to read them leaves nothing to undo.
            const Variant number = com::GetPath(gobjSession, "Transaction.TransactionNumber");
            const Variant time = com::GetPath(gobjSession, "Transaction.TransactionTime");
            const auto histories = AccountHistories();
            // One sale's rows go in together, so a failure cannot leave some
            // of them to be written again under the next sale.
            gobjDatabase->BeginTrans();
            // Set only after BeginTrans has returned, so a failure to open the transaction does
            // not lead to a rollback of one that never began.
            inTransaction = true;
            const auto& cmd = gcmdInsertAccountHistory;
            // The collection counts from 1, as VB collections do. With no entries the loop is
            // skipped and an empty transaction is committed.
            for (std::int16_t i = 1; i <= histories->Count(); ++i) {
                line = 4;
                record = histories->Item(Variant(i));
                SetAccountHistoryParameters(*record, number, time, Variant(record->ExpiryDate));
                line = 5;
                RunCommand(cmd);
                line = 6;
                // The null test comes before the late-bound reads, and the chain stops at the
                // first false condition, so those reads happen only when the object exists. The
                // call runs while the transaction is still open: a VB error from it also undoes
                // the rows inserted so far.
                if (gLocalSettings.gintProgramActivateValue == 13 && gobjMPSBExch &&
                    vb::CBool(com::Get(gobjMPSBExch, "blnMPSBRefralTrans")) &&
                    vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionType")) == 1) {
                    com::Call(gobjMPSBExch, "Print_MPSBC_RctValue", Variant(record));
                }
            }
            line = 7;
            // Cleared before the commit, so an error raised by CommitTrans itself reaches the
            // handler without a rollback being tried.
            inTransaction = false;
            gobjDatabase->CommitTrans();
        }
        line = 8;
        // The collection is emptied before its reference is released, so another holder of the
        // same object sees no records of the finished sale either.
        if (gobjAccountHistories) gobjAccountHistories->ClearCollection();
        record = {};
        gobjAccountHistories = {};
        return true;
    } catch (const vb::VbError& e) {
        // The rollback has its own try block so that a second failure cannot replace the first
        // error, which is the one shown to the user.
        if (inTransaction) {
            try {
                gobjDatabase->RollbackTrans();
            } catch (const vb::VbError&) {
                // The connection itself failed; nothing of the sale was kept.
            }
        }
        // The error is shown after the rollback, so the database does not hold the transaction's
        // locks while the box waits for an answer.
        msgError(e, "SaveAccountHistory", line);
        // The same cleanup as on success: the failed sale's records are discarded, so the next
        // save cannot write them under another transaction number.
        if (gobjAccountHistories) gobjAccountHistories->ClearCollection();
        record = {};
        gobjAccountHistories = {};
        return false;
    }
}

// Runs the multi-tender check for one transaction, tender and amount, and hands the recordset to
// the caller. The spelling of the names differs from the table only in case, which ADO ignores.
// Errors are not caught here.
vb::Ref<ado::Recordset> FindTenderEntryWithoutCard(std::int32_t lngTransactionNumber, std::int32_t lngTenderID,
                                                   vb::Currency curAmount) {
    SetParameter(gcmdCheckForMultiTender, "TRansactionNumber", vb::Variant(lngTransactionNumber));
    SetParameter(gcmdCheckForMultiTender, "tenderID", vb::Variant(lngTenderID));
    SetParameter(gcmdCheckForMultiTender, "Amount", vb::Variant(curAmount));
    return gcmdCheckForMultiTender->Execute(nullptr, vb::Variant::Missing(), -1);
}

// Looks up by transaction number and amount together. The recordset may hold no row, so the caller
// must test for its end before reading a field.
vb::Ref<ado::Recordset> GetMPSBInvoiceNumber(std::int32_t lngTransactionNumber, vb::Currency curAmount) {
    SetParameter(gcmdGetMPSBInvNo, "TransactionNumber", vb::Variant(lngTransactionNumber));
    SetParameter(gcmdGetMPSBInvNo, "Amount", vb::Variant(curAmount));
    return gcmdGetMPSBInvNo->Execute(nullptr, vb::Variant::Missing(), -1);
}

// Runs the update for the single row whose key is lngID. No transaction is opened here, so the
// change stands by itself unless the caller has one open, and a database error goes up to the
// caller.
bool MarkMPSBTransactionVoided(std::int32_t lngID) {
    SetParameter(gcmdUpdateVoidedMPSBTrans, "Id", vb::Variant(lngID));
    RunCommand(gcmdUpdateVoidedMPSBTrans);
    return false;
}

// Passes both totals and the two keys, batch number and register, to the batch update. All four
// are set before the run because the shared command still holds the values of its last use. Errors
// are left to the caller, without a message box here.
bool UpdateBatchTotals(vb::Currency curTendered, vb::Currency curChange, std::int32_t lngBatchNumber,
                       std::int16_t intRegisterID) {
    SetParameter(gcmdUpdateBatch, "TotalTendered", vb::Variant(curTendered));
    SetParameter(gcmdUpdateBatch, "TotalChange", vb::Variant(curChange));
    SetParameter(gcmdUpdateBatch, "BatchNumber", vb::Variant(lngBatchNumber));
    SetParameter(gcmdUpdateBatch, "RegisterID", vb::Variant(intRegisterID));
    RunCommand(gcmdUpdateBatch);
    return false;
}

} // namespace vx::eft
