// modSessionSettings.h - the settings records of the session module: the
// store-wide settings row in memory (gConfiguration), the host schema flag,
// and the readers that fill them.
//
// Exports: udtConfiguration, gConfiguration, gflagPOS2009,
// LoadConfiguration, SetDefaultConfiguration, GetLocalStoreID,
// GetPrinterType, ResetSettingsRecords.
//
// Model. gConfiguration is one value record owned by the module, read by the
// tender screens, slips and provider screens; LoadConfiguration copies the
// VxEFT_Settings row into it (the row of the query GetSettings) and
// SetDefaultConfiguration fills it before the first row exists. The host
// store record gStore lives with the shared service objects
// (eft/shared/SessionObjects.h); only the back-office start-up fills it. gflagPOS2009 tells
// every schema-dependent query which catalogue member to take. Everything
// runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/vb/Object.h"

namespace vx::eft {

// The settings row of VxEFT_Settings (public record of the type library).
struct udtConfiguration {
    std::string Mask;
    std::int16_t EnableCashBack = 0;  // Booleans: 0 or -1
    std::int16_t EnableGratuity = 0;
    std::int16_t UseVeRovuda = 0;
    std::string FooterLine1;
    std::string FooterLine2;
    std::string FooterLine3;
    std::string FooterLine4;
    std::string FooterLine5;
    std::string CreditCardLine1;
    std::string CreditCardLine2;
    std::int16_t PrintICCDebugInfo = 0;
    std::int16_t MaximumNoOfUsers = 0;
    std::int16_t intCCProcessingCompany1 = 0;
    std::string strCCMerchantNo1;
    std::int16_t intCCProcessingCompany2 = 0;
    std::string strCCMerchantNo2;
    std::string strCCPrimaryPhone;
    std::string strCCSecondaryPhone;
    std::int16_t intDCProcessingCompany1 = 0;
    std::string strDCMerchantNo1;
    std::int16_t intDCProcessingCompany2 = 0;
    std::string strDCMerchantNo2;
    std::string strDCPrimaryPhone;
    std::string strDCSecondaryPhone;
    std::string strDCWorkingKey;
    std::int16_t intCOMPortNumber = 0;
    std::int16_t intBaud = 0;
    std::int16_t intParity = 0;
    std::int16_t intDataBits = 0;
    std::string ReceiptName;
};

// The settings row in memory.
extern udtConfiguration gConfiguration;
// True when the host database has the VUR 2009 schema; set by
// GetLocalStoreID and by the XML bridge's initialisation, False at load.
extern bool gflagPOS2009;

// Copies the 31 columns of the row `rs` stands on into gConfiguration, in
// record order. Each value is read as text with Null as ""; number fields
// convert that text to 16 bits. Catches nothing: the first failing column (a
// Null or out-of-range number, a missing column, `rs` at its end) raises to
// the caller with the earlier fields loaded and the later ones unchanged.
void LoadConfiguration(vb::Ref<ado::Recordset>& rs);

// Fills gConfiguration with the defaults used before the settings row
// exists (FooterLine2 from gStore.StoreName); PrintICCDebugInfo,
// MaximumNoOfUsers and ReceiptName keep their values. Cannot fail.
void SetDefaultConfiguration();

// Decides the host schema and answers the local store's identifier: with a
// StoreID column in the host table Configuration, gflagPOS2009 False and
// Configuration.StoreID; without, gflagPOS2009 True and the ID of the Store
// row with IsLocalStore 1. 0 when no row is found. A failure shows the error
// box (no procedure name, statement 0) and answers the identifier found so
// far, gflagPOS2009 as it was set before the failure.
std::int32_t GetLocalStoreID();

// The add-in key's value "PrinterType" (HKEY_LOCAL_MACHINE,
// "SOFTWARE\Zarezuzedu\Vx Tender"); "" when it is missing. A failure of the registry
// reader shows the error box (no procedure name, statement 0) and answers "".
std::string GetPrinterType();

// gConfiguration and gflagPOS2009 as in a freshly loaded add-in (tests).
void ResetSettingsRecords();

} // namespace vx::eft
