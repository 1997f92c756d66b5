// QuilletProperties.h - the properties of the `Quillet` control: their
// table (DISPID, name, kind, reset value, whether a write marks the control
// modified) and their storage.
//
// Exports: PropertyKind, PropertyRow, PropertyRows, FindPropertyRow,
// namespace dispid (one constant a property), QuilletProperties.
//
// Four kinds: text, long (signed 32-bit), Boolean (a 32-bit flag kept
// as 1 or 0) and currency. The four amounts (AmtCash,
// AmtCreditLimit, AmtTip, AmtPurchase) also keep a status, valid or null.
// Storage knows nothing of change tracking: the control sets the changed
// flags (QuilletState.h) and its modified mark on each write.
//
// Beside each property the storage keeps the text the last reply carried for
// it, before the control read it by the property's kind: the reading of a
// Boolean or a number forgives ("FALSE" reads as TRUE, "12x" as 12), so a
// caller that must know exactly what the client program answered (the till,
// before it takes a card payment as paid) reads this text instead.
#pragma once

#include "platform/vb/Currency.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::quillet {

enum class PropertyKind { Text, Long, Bool, Currency };

struct PropertyRow {
    int dispid;
    const char* name;
    PropertyKind kind;
    bool kept;            // the property reset leaves it alone
    const char* reset;    // the reset value as text ("Standard", "45", "1")
    bool marksModified;   // a write marks the control modified
};

// The 119 properties in DISPID order (DISPID 49 is not assigned).
const std::vector<PropertyRow>& PropertyRows();
// The row of `dispid`, or null.
const PropertyRow* FindPropertyRow(int dispid);

namespace dispid {
enum : int {
    ResponseText = 1,
    ResponseCode = 2,
    TxnType = 3,
    Stan = 4,
    PanSource = 5,
    Pan = 6,
    Nii = 7,
    Merchant = 8,
    Track2 = 9,
    Track1 = 10,
    DialogX = 11,
    DialogY = 12,
    DateSettlement = 13,
    DialogType = 14,
    AccountType = 15,
    TxnRef = 16,
    PinPadVersion = 17,
    PinPadSerialNumber = 18,
    DataField = 19,
    Receipt = 20,
    Timeout = 21,
    ConfigLocked = 22,
    CutReceipt = 23,
    LoggedOn = 24,
    DateExpiry = 25,
    TotalPurchase = 26,
    TotalCash = 27,
    TotalRefund = 28,
    TotalPurchaseCount = 29,
    TotalCashCount = 30,
    TotalRefundCount = 31,
    Caid = 32,
    Catid = 33,
    Success = 34,
    Date = 35,
    Time = 36,
    EnableTip = 37,
    ResponseType = 38,
    ChqSerialNumber = 39,
    ChqBranch = 40,
    ChqAccount = 41,
    DialogPosition = 42,
    MessageType = 43,
    EftposNetwork = 44,
    PrintJournal = 45,
    PosVendor = 46,
    PosProductId = 47,
    PosVersion = 48,
    SettleTotal = 50,
    SettleTotalDebit = 51,
    SettleTotalCredit = 52,
    ReceiptAutoPrint = 53,
    CardType = 54,
    Ready = 55,
    Installed = 56,
    VersionMajor = 57,
    VersionMinor = 58,
    VersionRevision = 59,
    EnableErrorDialog = 60,
    Filename = 61,
    Aiic = 62,
    SettleTotalPurchase = 63,
    SettleTotalRefund = 64,
    AuthCode = 65,
    LastTxnSuccess = 66,
    SettleTotalCash = 67,
    SettleCardTotals = 68,
    SettleCountCash = 69,
    SettleCount = 70,
    SettleCountCredit = 71,
    SettleCountDebit = 72,
    SettleCountPurchase = 73,
    SettleCountRefund = 74,
    EnableManualPan = 75,
    EnableTopmost = 76,
    DialogTitle = 77,
    EnableCashoutDuplicate = 78,
    PinPadPort = 79,
    PinPadPortList = 80,
    QvlReservedProperty1 = 81,
    QvlReservedProperty2 = 82,
    QvlReservedProperty3 = 83,
    QvlReservedProperty4 = 84,
    SettleCardCount = 85,
    QvlReservedString1 = 86,
    QvlReservedString2 = 87,
    TotalsData = 88,
    PhoneNumber = 89,
    Kvc = 90,
    PurchaseAnalysisData = 91,
    QvlReservedBool1 = 92,
    QvlReservedBool2 = 93,
    QvlReservedBool3 = 94,
    QvlReservedBool4 = 95,
    QvlReservedBool5 = 96,
    ResetTotals = 97,
    SvrPhoneNumber = 98,
    SvrPhonePrefix = 99,
    SvrTcpipAddress = 100,
    SvrTcpipPort = 101,
    PinPadComPort = 102,
    PrinterName = 103,
    JournalDirectory = 104,
    JournalFilename = 105,
    QvlReservedBool6 = 106,
    QvlReservedString3 = 107,
    QvlReservedString4 = 108,
    QvlReservedString5 = 109,
    TraceFileSizeLimit = 110,
    CurrencyCode = 111,
    PrintSystem = 112,
    QvlReservedString6 = 113,
    Rrn = 114,
    Address = 115,
    CardName = 116,
    AmtCash = 117,
    AmtCreditLimit = 118,
    AmtTip = 119,
    AmtPurchase = 120,
};
} // namespace dispid

inline constexpr int kPropertySlots = 121;   // indexed by DISPID 0-120

class QuilletProperties {
public:
    QuilletProperties() = default;

    const std::string& Text(int d) const { return text_.at(Slot(d)); }
    std::int32_t Long(int d) const { return long_.at(Slot(d)); }
    bool Bool(int d) const { return long_.at(Slot(d)) != 0; }
    vb::Currency Cy(int d) const { return cy_.at(Slot(d)); }
    bool CyValid(int d) const { return valid_.at(Slot(d)); }

    void SetText(int d, std::string value) { text_.at(Slot(d)) = std::move(value); }
    void SetLong(int d, std::int32_t value) { long_.at(Slot(d)) = value; }
    void SetBool(int d, bool value) { long_.at(Slot(d)) = value ? 1 : 0; }
    // A currency value with its status (the amounts' setters give valid).
    void SetCy(int d, vb::Currency value, bool valid = true) {
        cy_.at(Slot(d)) = value;
        valid_.at(Slot(d)) = valid;
    }

    // The text the last reply carried for property `d` (a classic reply's
    // field, or "1" and "0" for the Success its rule gave), none when the
    // replies since the last reset carried none.
    const std::optional<std::string>& Received(int d) const { return received_.at(Slot(d)); }
    void SetReceived(int d, std::string text) { received_.at(Slot(d)) = std::move(text); }

    // Every property not kept takes its reset value; the four amounts become
    // zero with status null. The received texts are forgotten.
    void ResetToDefaults();

private:
    static std::size_t Slot(int d) { return static_cast<std::size_t>(d); }

    std::array<std::string, kPropertySlots> text_{};
    std::array<std::int32_t, kPropertySlots> long_{};   // longs and Booleans
    std::array<vb::Currency, kPropertySlots> cy_{};
    std::array<bool, kPropertySlots> valid_{};
    std::array<std::optional<std::string>, kPropertySlots> received_{};
};

} // namespace vx::quillet
