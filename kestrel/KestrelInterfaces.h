// KestrelInterfaces.h - what the server's clients compile against: the class,
// interface and application identifiers of Kestrel, the enumerations of the
// POS side, the dispatch identifiers of the event interfaces and of the
// engine's IEFTIF, and the function-table order of the interfaces that are
// called by slot.
//
// Exports: the identities (kAppId, kLibId, CLSID_*, IID_*), ResultCodeEnum and
// the other POS-side enumerations, EFTResultCodeEnum, DialogFlagEnum, the
// IEFTIF slot numbers (kEftIf*), the event dispatch identifiers, and
// DeclareKestrelInterfaces.
//
// Header only: the POS, the engine and the server each include it, as each
// would import the server's type library; none of them links another.
#pragma once

#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/InterfaceSlots.h"

namespace vx::kestrel {

inline const com::Guid kAppId = com::GuidOf("{AC17F142-6A16-11D3-ABEA-00105A6CA437}");
inline const com::Guid kLibId = com::GuidOf("{AC17F141-6A16-11D3-ABEA-00105A6CA437}");
inline const com::Guid CLSID_POSInterface = com::GuidOf("{AC17F14E-6A16-11D3-ABEA-00105A6CA437}");
inline const com::Guid CLSID_EFTInterface = com::GuidOf("{AC17F151-6A16-11D3-ABEA-00105A6CA437}");

inline const com::Guid IID_IPOS = com::GuidOf("{AC17F14D-6A16-11D3-ABEA-00105A6CA437}");
inline const com::Guid IID_IPOS2 = com::GuidOf("{4D32AEA0-B997-11D4-B5C3-00C04F078DAE}");
inline const com::Guid IID_IPOS3 = com::GuidOf("{30CB4D32-3C6B-470A-93E2-4C99CE561846}");
inline const com::Guid IID_IPOS4 = com::GuidOf("{D7E5A7E2-E648-4F26-B664-FFFE3AD447AB}");
inline const com::Guid IID_IPOSProductData = com::GuidOf("{E97AEB91-9B3C-11D5-85A9-00C04F078CAD}");
inline const com::Guid IID_IPOSEvent = com::GuidOf("{AC17F14F-6A16-11D3-ABEA-00105A6CA437}");
inline const com::Guid IID_IEFT = com::GuidOf("{AC17F150-6A16-11D3-ABEA-00105A6CA437}");
inline const com::Guid IID_IEFT2 = com::GuidOf("{9C801080-B906-11D4-B5C3-00C04F078DAE}");
inline const com::Guid IID_IEFTProductData = com::GuidOf("{1A9FB261-9A92-11D5-85A8-00C04F078CAD}");
inline const com::Guid IID_IDialogData = com::GuidOf("{7850B3D4-F92F-4AF0-B2AB-6BFDFBF52648}");
inline const com::Guid IID_IEFTEvent = com::GuidOf("{AC17F152-6A16-11D3-ABEA-00105A6CA437}");
inline const com::Guid IID_IEFTIF = com::GuidOf("{E35B8937-66C9-11D3-A06A-0008C7BC6FEA}");
inline const com::Guid IID_IConnectionPointContainer = com::GuidOf("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline const com::Guid IID_IMarshal = com::GuidOf("{00000003-0000-0000-C000-000000000046}");

// A failed request's answer, and the engine-sink call's answer without a sink.
inline constexpr std::int32_t kRequestFailed = static_cast<std::int32_t>(0xFFFFFFFFu);
inline constexpr std::int32_t kNoEngineSink = static_cast<std::int32_t>(0x80FF0004u);

enum ResultCodeEnum : std::int32_t {
    ACCEPTED = 0,
    DECLINED = 1,
    IN_PROGRESS = 2,
    FAILED = 3,
    EFTPOS_UNAVAILABLE = 4,
    SPECIAL = 5,
};

enum FinancialTypeEnum : std::int32_t {
    FINANCIAL_NONE = 0,
    FINANCIAL_PURCHASE = 1,
    FINANCIAL_CASH_ADVANCE = 2,
    FINANCIAL_PURCHASE_PLUS_CASH = 3,
    FINANCIAL_REFUND = 4,
    FINANCIAL_INQUIRY = 5,
};
// The transaction type an enquiry reaches the engine with; it has no name in
// the enumeration.
inline constexpr std::int32_t kEnquiryTransactionType = 425;

enum AdminTypeEnum : std::int32_t {
    ADMIN_NONE = 0,
    ADMIN_LOGON = 1,
    ADMIN_SETTLEMENT_CUTOVER = 2,
    ADMIN_SETTLEMENT_INQUIRY = 3,
    ADMIN_PRINT_LOCAL_TERMINAL_TOTALS = 4,
    ADMIN_RESET_LOCAL_TERMINAL_TOTALS = 5,
    ADMIN_AUTO_REGISTRATION = 6,
};

enum UtilityTypeEnum : std::int32_t {
    UTILITY_NONE = 0,
    UTILITY_SELECT_FROM_MENU = 1,
    UTILITY_DIAGNOSTIC_INQUIRY = 2,
    UTILITY_DISPLAY_KVC = 3,
    UTILITY_RESET_TERMINAL = 4,
    UTILITY_DISPLAY_TERMINAL_SOFTWARE_VERSION = 5,
    UTILITY_DISPLAY_PINPAD_SOFTWARE_VERSION = 6,
    UTILITY_DISPLAY_PINPAD_SERIAL_NUMBER = 7,
    UTILITY_REPRINT_RECEIPT = 8,
    UTILITY_PRINT_PENDING_RECEIPTS = 9,
    UTILITY_VIEW_JOURNAL = 10,
    UTILITY_VIEW_REPORT = 11,
    UTILITY_ARCHIVE_JOURNAL = 12,
    UTILITY_DOWNLOAD_TERMINAL_SETTINGS = 13,
    UTILITY_DOWNLOAD_CARD_TABLE = 14,
    UTILITY_CHANGE_CONFIGURATION = 15,
    UTILITY_PRINT_STORED_TRANSACTION_TOTALS = 18,
    UTILITY_TRANSMIT_EOV = 19,
    UTILITY_TRANSMIT_AUTOREG = 20,
};

enum EFTPOSStatusEnum : std::int32_t {
    EFTPOS_UNKNOWN = 0,
    EFTPOS_CONNECTING = 1,
    EFTPOS_OFFLINE = 2,
    EFTPOS_PROCESSING = 3,
    EFTPOS_AVAILABLE_SECONDARY_ONLINE = 4,
    EFTPOS_AVAILABLE_PRIMARY_ONLINE = 5,
};

enum ReceiptTypeEnum : std::int32_t {
    RECEIPT_FINANCIAL = 0,
    RECEIPT_FINANCIAL_EXCEPTION = 1,
    RECEIPT_LOGON = 2,
    RECEIPT_LOGON_EXCEPTION = 3,
    RECEIPT_PENDING_REVERSAL = 4,
    RECEIPT_SETTLEMENT = 5,
    RECEIPT_SETTLEMENT_EXCEPTION = 6,
    RECEIPT_SIGNATURE_ACCEPT = 7,
    RECEIPT_SIGNATURE_DECLINED = 8,
    RECEIPT_TERMINAL_TOTALS = 9,
    RECEIPT_OFFLINE_PROCESSED = 10,
    RECEIPT_OFFLINE_SIG_DECLINED = 11,
    RECEIPT_OFFLINE_DECLINED = 12,
    RECEIPT_STORED_TRANSACTION_TOTALS = 13,
    RECEIPT_STORED_TRANSACTION = 14,
    RECEIPT_SIGNATURE_REQUIRED = 15,
    RECEIPT_PLAIN_TEXT = 16,
    RECEIPT_POS_PRINT = 17,
    RECEIPT_MISC = 99, // not 18
};

enum EFTResultCodeEnum : std::int32_t {
    EFTRC_OK = 0,
    EFTRC_INTERNAL_ERROR = 1,
};

// Bit values, combined.
enum DialogFlagEnum : std::int32_t {
    DIALOG_OK = 1,
    DIALOG_OK_CANCEL = 2,
    DIALOG_CLOSE = 4,
    DIALOG_YES_NO = 8,
    DIALOG_CANCEL = 16,
    DIALOG_YES_NO_REPRINT = 32,
    DIALOG_ICON_INFORMATION = 64,
    DIALOG_ICON_EXCLAMATION = 128,
    DIALOG_ICON_QUESTION = 256,
    DIALOG_ICON_TICK = 512,
    DIALOG_ICON_CROSS = 1024,
    DIALOG_TEXT_LEFT = 2048,
    DIALOG_TEXT_CENTER = 4096,
    DIALOG_TEXT_RIGHT = 8192,
};

// IPOSEvent and IEFTEvent dispatch identifiers.
inline constexpr std::int32_t kEFTPOSStatusChange = 1;
inline constexpr std::int32_t kEndPrintBanner = 2;
inline constexpr std::int32_t kStartPrintBanner = 3;
inline constexpr std::int32_t kTransactionComplete = 4;
inline constexpr std::int32_t kDialogDismissed = 1;

// IEFTIF, the engine's dual interface: its members by dispatch identifier
// (1 to 17), and the slot of each, after IDispatch's seven.
enum EftIfMember : int {
    kEftIfModuleDescription = 1,
    kEftIfModuleName,
    kEftIfModuleVersion,
    kEftIfResultCode,
    kEftIfResultText,
    kEftIfStartup,
    kEftIfStartAdminFunction,
    kEftIfStartFinancialTransaction,
    kEftIfStartUtility,
    kEftIfPOSHardware,
    kEftIfPOSSoftwareName,
    kEftIfPOSSoftwareNumber,
    kEftIfEnablePrintMerchantDetails,
    kEftIfPOSConnecting,
    kEftIfStartChequeAuthorisation,
    kEftIfVeltraPrint,
    kEftIfEnquireTransaction,
};
constexpr int EftIfSlot(EftIfMember member) { return com::kFirstSlotOfDispatch + member - 1; }

// The names of IEFTIF's members, by dispatch identifier (index 0 unused).
inline constexpr const char* kEftIfNames[] = {
    "",           "ModuleDescription",          "ModuleName",        "ModuleVersion", "ResultCode",
    "ResultText", "Startup",                    "StartAdminFunction", "StartFinancialTransaction",
    "StartUtility", "POSHardware",              "POSSoftwareName",   "POSSoftwareNumber",
    "EnablePrintMerchantDetails", "POSConnecting", "StartChequeAuthorisation", "VeltraPrint",
    "EnquireTransaction",
};

// IEFT2's members by their number (1 to 59) in its function table, the
// first after IUnknown's three.
constexpr int Eft2Slot(int number) { return com::kFirstSlotOfUnknown + number - 1; }

// Declares the function tables of IEFT2 (with IEFT), IEFTProductData,
// IDialogData, IPOSProductData and IEFTIF, so that calls by slot find their
// members. Every process that calls or serves them by slot calls it once.
inline void DeclareKestrelInterfaces() {
    using vb::InvokeKind;
    constexpr InvokeKind G = InvokeKind::PropertyGet;
    constexpr InvokeKind P = InvokeKind::PropertyPut;
    constexpr InvokeKind M = InvokeKind::Method;
    const std::vector<com::SlotEntry> eft2 = {
        {"ModuleDescription", G}, {"ModuleName", G}, {"ModuleVersion", G}, {"ResultCode", G},
        {"ResultText", G}, {"AccountType", G}, {"AccountType", P}, {"CardPANData", G},
        {"CardPANData", P}, {"CardType", G}, {"CardType", P}, {"DialogDateDay", G},
        {"DialogDateMonth", G}, {"DialogDateYear", G}, {"DialogExpiryDateMonth", G}, {"DialogExpiryDateYear", G},
        {"DialogInput", G}, {"DialogManualPAN", G}, {"DialogReturnCode", G}, {"InputCustomerTrack2Data", G},
        {"ExpiryDate", G}, {"ExpiryDate", P}, {"InputCustomerManualPAN", G}, {"InputCustomerExpiryDateMonth", G},
        {"InputCustomerExpiryDateYear", G}, {"InputMerchantTrack2Data", G}, {"SpecialResult", G},
        {"SpecialResult", P}, {"DestroyActiveDialog", M}, {"SendEFTPOSStatusChangeEvent", M},
        {"SendEndPrintBannerEvent", M}, {"SendStartPrintBannerEvent", M}, {"SendTransactionCompleteEvent", M},
        {"SetResultText", M}, {"ShowCardSwipeDialog", M}, {"ShowStatusDialog", M}, {"ShowUtilityDialog", M},
        {"ShowDateDialog", M}, {"ShowInputDialog", M}, {"InputCustomerTrack1Data", G},
        {"InputCustomerTrack3Data", G}, {"InputMerchantTrack3Data", G}, {"InputMerchantTrack1Data", G},
        {"DialogUtilityType", G}, {"GetUniqueID", M}, {"POSConnected", G}, {"DialogMOTOType", G},
        {"ShowMOTODialog", M}, {"InputMotoType", G}, {"ShowAcquirerSelectionDialog", M}, {"AcquirerType", G},
        {"DialogAcquirerType", G}, {"ShowChequeDialog", M}, {"DialogChequeBankBranch", G},
        {"DialogChequeAccount", G}, {"DialogChequeSerialNumber", G}, {"ReceiptData", P}, {"Stan", P},
        {"Status", P},
    };
    // IEFT is the first part of the same table.
    com::DeclareInterfaceSlots(IID_IEFT2, com::kFirstSlotOfUnknown, eft2);
    com::DeclareInterfaceSlots(IID_IEFT, com::kFirstSlotOfUnknown,
                               std::vector<com::SlotEntry>(eft2.begin(), eft2.begin() + 46));
    com::DeclareInterfaceSlots(IID_IEFTProductData, com::kFirstSlotOfUnknown,
                               {{"InputCustomerIdentityNumber", G},
                                {"InputCustomerReferenceNumber", G},
                                {"InputProductAmount", G},
                                {"InputProductCode", G},
                                {"InputProductQuantity", G},
                                {"ClearAllProductData", M},
                                {"GetFirstInputProductData", M},
                                {"GetNextInputProductData", M},
                                {"IsProductDataPresent", M}});
    com::DeclareInterfaceSlots(IID_IDialogData, com::kFirstSlotOfUnknown,
                               {{"DisplayDialogLeft", G}, {"DisplayDialogTop", G}, {"WantProgressBar", G}});
    com::DeclareInterfaceSlots(IID_IPOSProductData, com::kFirstSlotOfDispatch,
                               {{"InputCustomerReferenceNumber", G},
                                {"InputCustomerReferenceNumber", P},
                                {"InputCustomerIdentityNumber", G},
                                {"InputCustomerIdentityNumber", P},
                                {"AddProductData", M},
                                {"ClearAllProductData", M}});
    std::vector<com::SlotEntry> eftIf;
    for (int id = kEftIfModuleDescription; id <= kEftIfEnquireTransaction; ++id) {
        const bool get = id <= kEftIfResultText;
        const bool put = id >= kEftIfPOSHardware && id <= kEftIfEnablePrintMerchantDetails;
        eftIf.push_back({kEftIfNames[id], get ? G : put ? P : M});
    }
    com::DeclareInterfaceSlots(IID_IEFTIF, com::kFirstSlotOfDispatch, std::move(eftIf));
}

} // namespace vx::kestrel
