// clsAccountHistories.h - the collection of a sale's card payment records
// and the add-in's one shared instance of it.
//
// Exports: clsAccountHistories, kAccountHistoriesProgId, AccountMask,
// gobjAccountHistories, gobjAccountHistory, AccountHistories,
// ResetAccountHistories.
//
// Model: an ordered collection of clsAccountHistory records, addressed by
// 1-based position or by key, with a 32-bit running counter giving the keys
// ("1", "2", ...). The counter only grows: emptying keeps it. Add codes the
// card number, street and zip with gobjEncrypt.Code, masks the plain number
// and stamps the record with gintCurrentTenderID. Add answers null on an
// error (with a log line, no box); Item answers null silently.
#pragma once

#include <cstdint>
#include <string>

#include "eft/data/clsAccountHistory.h"
#include "platform/com/MemberTable.h"
#include "eft/data/RecordCollection.h"
#include "platform/vb/Date.h"

namespace vx::eft {

inline constexpr const char* kAccountHistoriesProgId = "EFT.clsAccountHistories";

class clsAccountHistories : public com::Dispatchable<clsAccountHistories>, public RecordCollection<clsAccountHistories, clsAccountHistory> {
public:
    static const com::MemberTable& Members();

    // A new record from the 27 values, keyed by the counter's next value;
    // null when adding fails.
    vb::Ref<clsAccountHistory> Add(std::int32_t CashierID, std::int32_t CustomerID, std::int32_t TransactionNumber,
                                   std::int32_t TransactionType, vb::Date Time, const std::string& AccountNumber,
                                   const std::string& ExpiryDate, vb::Currency Amount, vb::Currency GratuityAmount,
                                   vb::Currency CashBack, const std::string& Street, const std::string& Zip,
                                   const std::string& ResultCode, const std::string& AVSResultCode,
                                   const std::string& CVVResultCode, const std::string& CustomText1,
                                   const std::string& CustomText2, const std::string& CustomText3,
                                   const std::string& CustomText4, const std::string& CustomText5,
                                   double CustomNumber1, double CustomNumber2, double CustomNumber3,
                                   double CustomNumber4, double CustomNumber5, std::int32_t CustomStatus,
                                   const std::string& Signature);
private:
    std::int32_t counter_ = 0;
};

// "X" for every character but the last four, then those four; a number of
// four characters or fewer is its own mask.
std::string AccountMask(const std::string& strAccountNumber);

// The sale's card payment records; AccountHistories() creates the
// collection when it holds none.
extern vb::Ref<clsAccountHistories> gobjAccountHistories;
// The sale's record whose SaveToDB says whether the records are stored.
extern vb::Ref<clsAccountHistory> gobjAccountHistory;
vb::Ref<clsAccountHistories> AccountHistories();
void ResetAccountHistories();

} // namespace vx::eft
