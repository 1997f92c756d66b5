// modSessionSettings.cpp - the settings record, its load and defaults, the
// host schema test and the printer-kind reader.
#include "eft/EftModule.h"
#include "eft/data/modSessionSettings.h"

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"

#include "platform/vb/VbError.h"

namespace vx::eft {

// Holds the shared settings record and the flag for the host's schema, and fills both. The record
// comes either from a database row through LoadConfiguration or from built-in values through
// SetDefaultConfiguration, which needs gStore.StoreName loaded first. GetLocalStoreID sets
// gflagPOS2009 as a side effect, so it must run before code that chooses between classic and 2009
// queries. GetLocalStoreID and GetPrinterType report run-time errors in a message box instead of
// raising them.
udtConfiguration gConfiguration;
bool gflagPOS2009 = false;

namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kDefaultMerchantNo = "999999999911";

// The column as text: Null and Empty give "", numbers their text.
std::string ColumnText(ado::Recordset& rs, const char* column) {
    return vb::CStr(vb::Concat(rs.Field(vb::Variant(column)), vb::Variant("")));
}

// The column as a 16-bit number; "" (a Null column) raises 13, a value out
// of range 6.
std::int16_t ColumnInteger(ado::Recordset& rs, const char* column) {
    return vb::CInt(vb::Variant(ColumnText(rs, column)));
}

void CloseAndRelease(vb::Ref<ado::Recordset>& rs) {
    // Accepts an unset or already closed recordset, and clears the caller's own variable because
    // it is passed by reference.
    if (rs && rs->State() != 0) rs->Close();
    rs = nullptr;
}

} // namespace

// Reads the row the recordset stands on without testing EOF, moving or closing it; that is left to
// the caller. Fields are assigned one at a time, so when a column raises, those above it already
// hold new values and those below still hold the old ones. For example, a Null PCCW_Baud raises 13
// after intCOMPortNumber has been set, leaving intBaud, intParity, intDataBits and ReceiptName
// unchanged.
void LoadConfiguration(vb::Ref<ado::Recordset>& rs) {
    if (!rs) vb::Raise(91);
    ado::Recordset& r = *rs;
    udtConfiguration& c = gConfiguration;
    c.Mask = ColumnText(r, "Mask");
    c.EnableCashBack = ColumnInteger(r, "EnableCashBack");
    c.EnableGratuity = ColumnInteger(r, "EnableGratuity");
    c.UseVeRovuda = ColumnInteger(r, "UseVeRovuda");
    c.FooterLine1 = ColumnText(r, "FooterLine1");
    c.FooterLine2 = ColumnText(r, "FooterLine2");
    c.FooterLine3 = ColumnText(r, "FooterLine3");
    c.FooterLine4 = ColumnText(r, "FooterLine4");
    c.FooterLine5 = ColumnText(r, "FooterLine5");
    c.CreditCardLine1 = ColumnText(r, "CreditCardLine1");
    c.CreditCardLine2 = ColumnText(r, "CreditCardLine2");
    c.PrintICCDebugInfo = ColumnInteger(r, "PrintICCDebugInfo");
    c.MaximumNoOfUsers = ColumnInteger(r, "MaximumNoOfUsers");
    c.intCCProcessingCompany1 = ColumnInteger(r, "PCCW_CCProcessingCompany1");
    c.strCCMerchantNo1 = ColumnText(r, "PCCW_CCMerchantNo1");
    c.intCCProcessingCompany2 = ColumnInteger(r, "PCCW_CCProcessingCompany2");
    c.strCCMerchantNo2 = ColumnText(r, "PCCW_CCMerchantNo2");
    c.strCCPrimaryPhone = ColumnText(r, "PCCW_CCPrimaryPhone");
    c.strCCSecondaryPhone = ColumnText(r, "PCCW_CCSecondaryPhone");
    c.intDCProcessingCompany1 = ColumnInteger(r, "PCCW_DCProcessingCompany1");
    c.strDCMerchantNo1 = ColumnText(r, "PCCW_DCMerchantNo1");
    c.intDCProcessingCompany2 = ColumnInteger(r, "PCCW_DCProcessingCompany2");
    c.strDCMerchantNo2 = ColumnText(r, "PCCW_DCMerchantNo2");
    c.strDCPrimaryPhone = ColumnText(r, "PCCW_DCPrimaryPhone");
    c.strDCSecondaryPhone = ColumnText(r, "PCCW_DCSecondaryPhone");
    c.strDCWorkingKey = ColumnText(r, "PCCW_DCWorkingKey");
    c.intCOMPortNumber = ColumnInteger(r, "PCCW_COMPortNumber");
    c.intBaud = ColumnInteger(r, "PCCW_Baud");
    c.intParity = ColumnInteger(r, "PCCW_Parity");
    c.intDataBits = ColumnInteger(r, "PCCW_DataBits");
    c.ReceiptName = ColumnText(r, "ReceiptName");
}

// Overwrites the fields named here and no others: PrintICCDebugInfo, MaximumNoOfUsers and
// ReceiptName keep what they held.
void SetDefaultConfiguration() {
    udtConfiguration& c = gConfiguration;
    c.Mask = "0000XXXXXXXXXX000000";
    c.EnableCashBack = 0;
    c.EnableGratuity = 0;
    c.UseVeRovuda = 0;
    c.FooterLine1 = "Thank you for shopping";
    c.FooterLine2 = gStore.StoreName;
    c.FooterLine3 = "We hope you'll come back soon!";
    c.FooterLine4.clear();
    c.FooterLine5.clear();
    c.CreditCardLine1 = "I AGREE TO PAY ABOVE TOTAL AMOUNT";
    c.CreditCardLine2 = "ACCORDING TO CARD ISSUER AGREEMENT";
    c.intCCProcessingCompany1 = 4;
    c.intCCProcessingCompany2 = 4;
    c.strCCMerchantNo1 = kDefaultMerchantNo;
    c.strCCMerchantNo2 = kDefaultMerchantNo;
    c.strCCPrimaryPhone.clear();
    c.strCCSecondaryPhone.clear();
    c.intDCProcessingCompany1 = 4;
    c.intDCProcessingCompany2 = 4;
    c.strDCMerchantNo1 = kDefaultMerchantNo;
    c.strDCMerchantNo2 = kDefaultMerchantNo;
    c.strDCPrimaryPhone.clear();
    c.strDCSecondaryPhone.clear();
    c.strDCWorkingKey.clear();
    c.intCOMPortNumber = 1;
    c.intBaud = 1;
    c.intParity = 1;
    c.intDataBits = 1;
}

std::int32_t GetLocalStoreID() {
    std::int32_t result = 0;
    vb::Ref<ado::Recordset> rsColumn;
    vb::Ref<ado::Recordset> rsStore;
    try {
        if (!gobjDatabase || !gobjSQL) vb::Raise(91);
        // The schema is recognised by one column: the classic Configuration table has StoreID, the
        // 2009 one does not. An empty probe therefore means 2009 and sends the lookup to the Store
        // table.
        rsColumn = gobjDatabase->GetRecordset(gobjSQL->CheckColName("StoreID", "Configuration"));
        if (rsColumn->EOF()) {
            // Set before the store query, so the flag stands even if that query fails or finds no
            // local store. When the probe itself raises, the flag keeps its earlier value.
            gflagPOS2009 = true;
            rsStore = gobjDatabase->GetRecordset("SELECT ID FROM Store where IsLocalStore = 1");
            if (!rsStore->EOF()) result = vb::CLng(rsStore->Field(vb::Variant("ID")));
        } else {
            gflagPOS2009 = false;
            rsStore = gobjDatabase->GetRecordset("SELECT StoreID FROM Configuration");
            if (!rsStore->EOF()) result = vb::CLng(rsStore->Field(vb::Variant("StoreID")));
        }
        CloseAndRelease(rsStore);
        CloseAndRelease(rsColumn);
    } catch (const vb::VbError& e) {
        // The error ends here: the caller gets 0, or the ID if it was read before a failing close,
        // so 0 can mean an error as well as no row.
        msgError(e, "", 0);
    }
    return result;
}

std::string GetPrinterType() {
    std::string strPrinterType;
    try {
        if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
        // The call's result is not tested; strPrinterType starts empty, so a value that GetData
        // leaves unfilled comes back as "".
        gobjRegistry->GetData(2, kAddInKey, "PrinterType", strPrinterType);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return "";
    }
    return strPrinterType;
}

void ResetSettingsRecords() {
    gConfiguration = udtConfiguration{};
    gflagPOS2009 = false;
}

VX_EFT_STATE(ResetSettingsRecords);

} // namespace vx::eft
