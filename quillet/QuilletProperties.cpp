// QuilletProperties.cpp - the property table and the reset to defaults.
#include "quillet/QuilletProperties.h"

#include <cstdlib>

namespace vx::quillet {

namespace {
using Kind = PropertyKind;
} // namespace

// Other code depends on these rows. MappingRows takes the names as bridge element names, so
// renaming a property here changes what is sent and recognised. Each DISPID indexes the storage
// arrays and must stay below kPropertySlots; 121 and 122 are already taken as mapping rows. The
// reset text is read by kind: as it stands for a text, through atoi for a long or Boolean, and not
// at all for a currency, which becomes zero. Kept rows carry an empty reset text because the reset
// skips them.
const std::vector<PropertyRow>& PropertyRows() {
    // DISPID, name, kind, kept by the reset, reset value, marks modified.
    static const std::vector<PropertyRow> rows = {
    {1, "ResponseText", Kind::Text, false, "", true},
    {2, "ResponseCode", Kind::Text, false, "", true},
    {3, "TxnType", Kind::Text, false, "", true},
    {4, "Stan", Kind::Long, false, "0", true},
    {5, "PanSource", Kind::Text, false, "", true},
    {6, "Pan", Kind::Text, false, "", true},
    {7, "Nii", Kind::Text, false, "", true},
    {8, "Merchant", Kind::Long, false, "0", true},
    {9, "Track2", Kind::Text, false, "", true},
    {10, "Track1", Kind::Text, false, "", true},
    {11, "DialogX", Kind::Long, false, "0", true},
    {12, "DialogY", Kind::Long, false, "0", true},
    {13, "DateSettlement", Kind::Text, false, "", true},
    {14, "DialogType", Kind::Text, false, "Standard", true},
    {15, "AccountType", Kind::Text, false, "", true},
    {16, "TxnRef", Kind::Text, false, "", true},
    {17, "PinPadVersion", Kind::Text, false, "", true},
    {18, "PinPadSerialNumber", Kind::Text, false, "", true},
    {19, "DataField", Kind::Text, false, "", true},
    {20, "Receipt", Kind::Text, false, "", true},
    {21, "Timeout", Kind::Long, false, "45", true},
    {22, "ConfigLocked", Kind::Bool, false, "0", true},
    {23, "CutReceipt", Kind::Bool, false, "0", true},
    {24, "LoggedOn", Kind::Bool, true, "", true},
    {25, "DateExpiry", Kind::Text, false, "", true},
    {26, "TotalPurchase", Kind::Currency, false, "0", false},
    {27, "TotalCash", Kind::Currency, false, "0", false},
    {28, "TotalRefund", Kind::Currency, false, "0", false},
    {29, "TotalPurchaseCount", Kind::Long, false, "0", true},
    {30, "TotalCashCount", Kind::Long, false, "0", true},
    {31, "TotalRefundCount", Kind::Long, false, "0", true},
    {32, "Caid", Kind::Text, false, "", true},
    {33, "Catid", Kind::Text, false, "", true},
    {34, "Success", Kind::Bool, false, "0", true},
    {35, "Date", Kind::Text, false, "", true},
    {36, "Time", Kind::Text, false, "", true},
    {37, "EnableTip", Kind::Bool, false, "0", true},
    {38, "ResponseType", Kind::Long, false, "0", true},
    {39, "ChqSerialNumber", Kind::Text, false, "", true},
    {40, "ChqBranch", Kind::Text, false, "", true},
    {41, "ChqAccount", Kind::Text, false, "", true},
    {42, "DialogPosition", Kind::Text, true, "", true},
    {43, "MessageType", Kind::Long, false, "0", true},
    {44, "EftposNetwork", Kind::Text, false, "", true},
    {45, "PrintJournal", Kind::Bool, false, "0", true},
    {46, "PosVendor", Kind::Text, false, "", true},
    {47, "PosProductId", Kind::Text, false, "", true},
    {48, "PosVersion", Kind::Text, true, "", true},
    {50, "SettleTotal", Kind::Currency, false, "0", false},
    {51, "SettleTotalDebit", Kind::Currency, false, "0", false},
    {52, "SettleTotalCredit", Kind::Currency, false, "0", false},
    {53, "ReceiptAutoPrint", Kind::Bool, false, "1", true},
    {54, "CardType", Kind::Text, false, "", true},
    {55, "Ready", Kind::Bool, false, "1", true},
    {56, "Installed", Kind::Bool, true, "", true},
    {57, "VersionMajor", Kind::Long, true, "", true},
    {58, "VersionMinor", Kind::Long, true, "", true},
    {59, "VersionRevision", Kind::Long, true, "", true},
    {60, "EnableErrorDialog", Kind::Bool, true, "", false},
    {61, "Filename", Kind::Text, true, "", false},
    {62, "Aiic", Kind::Text, false, "", true},
    {63, "SettleTotalPurchase", Kind::Currency, false, "0", false},
    {64, "SettleTotalRefund", Kind::Currency, false, "0", false},
    {65, "AuthCode", Kind::Text, false, "", true},
    {66, "LastTxnSuccess", Kind::Bool, false, "0", true},
    {67, "SettleTotalCash", Kind::Currency, false, "0", false},
    {68, "SettleCardTotals", Kind::Text, false, "", false},
    {69, "SettleCountCash", Kind::Long, false, "0", true},
    {70, "SettleCount", Kind::Long, false, "0", false},
    {71, "SettleCountCredit", Kind::Long, false, "0", true},
    {72, "SettleCountDebit", Kind::Long, false, "0", true},
    {73, "SettleCountPurchase", Kind::Long, false, "0", true},
    {74, "SettleCountRefund", Kind::Long, false, "0", true},
    {75, "EnableManualPan", Kind::Bool, false, "1", true},
    {76, "EnableTopmost", Kind::Bool, true, "", true},
    {77, "DialogTitle", Kind::Text, false, "", true},
    {78, "EnableCashoutDuplicate", Kind::Bool, false, "0", true},
    {79, "PinPadPort", Kind::Text, false, "", true},
    {80, "PinPadPortList", Kind::Text, false, "", true},
    {81, "QvlReservedProperty1", Kind::Long, false, "0", true},
    {82, "QvlReservedProperty2", Kind::Long, false, "0", true},
    {83, "QvlReservedProperty3", Kind::Long, false, "0", true},
    {84, "QvlReservedProperty4", Kind::Long, false, "0", true},
    {85, "SettleCardCount", Kind::Long, false, "0", true},
    {86, "QvlReservedString1", Kind::Text, false, "", true},
    {87, "QvlReservedString2", Kind::Text, true, "", true},
    {88, "TotalsData", Kind::Text, false, "", true},
    {89, "PhoneNumber", Kind::Text, false, "", true},
    {90, "Kvc", Kind::Text, false, "", true},
    {91, "PurchaseAnalysisData", Kind::Text, false, "", false},
    {92, "QvlReservedBool1", Kind::Bool, false, "0", true},
    {93, "QvlReservedBool2", Kind::Bool, false, "0", true},
    {94, "QvlReservedBool3", Kind::Bool, false, "0", true},
    {95, "QvlReservedBool4", Kind::Bool, false, "0", true},
    {96, "QvlReservedBool5", Kind::Bool, false, "0", true},
    {97, "ResetTotals", Kind::Bool, false, "0", true},
    {98, "SvrPhoneNumber", Kind::Text, false, "", true},
    {99, "SvrPhonePrefix", Kind::Text, false, "", true},
    {100, "SvrTcpipAddress", Kind::Text, false, "", true},
    {101, "SvrTcpipPort", Kind::Text, false, "", true},
    {102, "PinPadComPort", Kind::Text, false, "", true},
    {103, "PrinterName", Kind::Text, false, "", true},
    {104, "JournalDirectory", Kind::Text, false, "", true},
    {105, "JournalFilename", Kind::Text, false, "", true},
    {106, "QvlReservedBool6", Kind::Bool, false, "0", false},
    {107, "QvlReservedString3", Kind::Text, false, "", false},
    {108, "QvlReservedString4", Kind::Text, false, "", false},
    {109, "QvlReservedString5", Kind::Text, true, "", false},
    {110, "TraceFileSizeLimit", Kind::Long, false, "0", true},
    {111, "CurrencyCode", Kind::Text, false, "", true},
    {112, "PrintSystem", Kind::Text, true, "", true},
    {113, "QvlReservedString6", Kind::Text, false, "", false},
    {114, "Rrn", Kind::Text, false, "", true},
    {115, "Address", Kind::Text, false, "", true},
    {116, "CardName", Kind::Text, false, "", false},
    {117, "AmtCash", Kind::Currency, false, "0", true},
    {118, "AmtCreditLimit", Kind::Currency, false, "0", true},
    {119, "AmtTip", Kind::Currency, false, "0", true},
    {120, "AmtPurchase", Kind::Currency, false, "0", true},
    };
    // The table is built once and lives as long as the process, so references to it and pointers
    // to its rows stay usable.
    return rows;
}

// Searches by number because position and DISPID drift apart at the gap: DISPID 48 is at index 47,
// but DISPID 50 is at index 48. Callers must test for null, which comes back for 0, 49 and
// anything above 120.
const PropertyRow* FindPropertyRow(int dispid) {
    for (const PropertyRow& row : PropertyRows()) {
        // Points into the shared static table, so the caller neither owns nor frees the row.
        if (row.dispid == dispid) return &row;
    }
    return nullptr;
}

// Walks the table and writes each row that is not kept through the ordinary setters. A newly
// constructed object holds zeros and empty texts, not these defaults: Timeout is 0 until this runs
// and makes it 45. Changed flags are not touched here, so a caller that wants them cleared must do
// that separately.
void QuilletProperties::ResetToDefaults() {
    // This covers the kept properties as well: LoggedOn keeps its value through a reset, but
    // Received no longer returns a text for it. A reply from before the reset can therefore not be
    // taken for a new one.
    received_.fill(std::nullopt);
    for (const PropertyRow& row : PropertyRows()) {
        // Kept rows hold settings and state that outlast a reset, such as DialogPosition,
        // PosVersion and the version numbers.
        if (row.kept) continue;
        switch (row.kind) {
        case Kind::Text:
            // Most texts become empty; DialogType returns to "Standard".
            SetText(row.dispid, row.reset);
            break;
        case Kind::Long:
        case Kind::Bool:
            // Booleans go through the long setter, which works because their reset texts are only
            // "0" or "1" and so keep the stored flag at 1 or 0. ReceiptAutoPrint, Ready and
            // EnableManualPan come back as 1.
            SetLong(row.dispid, std::atoi(row.reset));
            break;
        // The comparison below separates totals from amounts by number: TotalPurchase (26) is
        // below AmtCash (117) and stays valid, while 117 to 120 become null. It holds only as long
        // as every total has a DISPID below AmtCash; a total added after it would be reset to
        // null.
        case Kind::Currency:
            // Only the four amounts have a status; the totals stay valid.
            SetCy(row.dispid, vb::Currency(), row.dispid < dispid::AmtCash);
            break;
        }
    }
}

} // namespace vx::quillet
