// clsAccountHistory.h - one approved card payment of a sale, as the provider
// popups collect it before the print-receipt hook stores it.
//
// Exports: clsAccountHistory, kAccountHistoryProgId.
//
// Model: a plain record of public fields in interface order, mirroring a row
// of VxEFT_AccountHistory. AccountNumber, Street and Zip hold the coded texts
// (clsAccountHistories.Add codes them); MaskedAcNo holds the masked plain
// number. A new record has empty texts, zeros and SaveToDB False.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

inline constexpr const char* kAccountHistoryProgId = "EFT.clsAccountHistory";

class clsAccountHistory : public com::Dispatchable<clsAccountHistory> {
public:
    static const com::MemberTable& Members();

    bool SaveToDB = false;
    std::int32_t CashierID = 0;
    std::int32_t CustomerID = 0;
    std::int32_t TransactionNumber = 0;
    std::int32_t TransactionType = 0;
    std::string Time;
    std::string AccountNumber;
    std::string ExpiryDate;
    vb::Currency Amount;
    vb::Currency gratuity;
    vb::Currency CashBack;
    std::string Street;
    std::string Zip;
    std::string ResultCode;
    std::string AVSResultCode;
    std::string CVVResultCode;
    std::string CustomText1;
    std::string CustomText2;
    std::string CustomText3;
    std::string CustomText4;
    std::string CustomText5;
    std::int32_t CustomNumber1 = 0;
    std::int32_t CustomNumber2 = 0;
    std::int32_t CustomNumber3 = 0;
    std::int32_t CustomNumber4 = 0;
    std::int32_t CustomNumber5 = 0;
    std::int32_t CustomStatus = 0;
    std::string Signature;
    std::string MaskedAcNo;
    std::int32_t Tenderid = 0;
    std::string Key;
};

} // namespace vx::eft
