// StoreEnums.h - the enumerations whose values the transaction data store
// keeps: account, mail-order and acquirer types, the outcome of an operator
// dialog and the utility chosen in the utility dialog.
//
// Exports: AccountTypeEnum, MotoTransTypeEnum, AcquirerTypeEnum,
// DialogReturnCodeEnum, DialogUtilityTypeEnum.
#pragma once

#include <cstdint>

namespace vx::kestrel {

enum AccountTypeEnum : std::int32_t {
    ACCOUNT_NONE = 0,
    ACCOUNT_CHEQUE = 1,
    ACCOUNT_CREDIT = 2,
    ACCOUNT_SAVINGS = 3,
};

// Bit values.
enum MotoTransTypeEnum : std::int32_t {
    MOTO_NONE = 0,
    MOTO_SINGLE_MAIL_ORDER = 1,
    MOTO_RECURRING_MAIL_ORDER = 2,
    MOTO_INSTALLMENT_MAIL_ORDER = 4,
    MOTO_UNKNOWN_MAIL_ORDER = 8,
    MOTO_ECOMMERCE = 16,
};

enum AcquirerTypeEnum : std::int32_t {
    ACQUIRER_NONE = 0,
    ACQUIRER_ETSL = 1,
    ACQUIRER_TRANSACTION_EXCHANGE = 2,
};

enum DialogReturnCodeEnum : std::int32_t {
    DRC_OK = 0,
    DRC_CANCEL = 1,
    DRC_CLOSE = 2,
    DRC_YES = 3,
    DRC_NO = 4,
    DRC_REPRINT = 5,
    DRC_DESTROYED = 6,
    DRC_ERROR = 7,
};

enum DialogUtilityTypeEnum : std::int32_t {
    UT_NONE = 0,
    UT_ARCHIVE_JOURNAL = 1,
    UT_CHANGE_CONFIGURATION = 2,
    UT_DIAGNOSTIC_INQUIRY = 3,
    UT_DISPLAY_KVC = 4,
    UT_DISPLAY_PINPAD_SERIAL_NUMBER = 5,
    UT_DISPLAY_PINPAD_SOFTWARE_VERSION = 6,
    UT_DISPLAY_TERMINAL_SOFTWARE_VERSION = 7,
    UT_DOWNLOAD_CARD_TABLE = 8,
    UT_DOWNLOAD_TERMINAL_SETTINGS = 9,
    UT_PRINT_PENDING_RECEIPTS = 10,
    UT_REPRINT_RECEIPT = 11,
    UT_RESET_TERMINAL = 12,
    UT_VIEW_JOURNAL = 13,
    UT_VIEW_REPORT = 14,
    UT_PRINT_STORED_TRANSACTION_TOTALS = 17,
    UT_TRANSMIT_EOV = 18,
    UT_TRANSMIT_AUTOREG = 19,
};

} // namespace vx::kestrel
