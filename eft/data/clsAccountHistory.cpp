// clsAccountHistory.cpp - the card payment record and its registration.
#include "eft/data/clsAccountHistory.h"

#include "eft/EftModule.h"

namespace vx::eft {

namespace {

// Makes the card payment record reachable by name for COM callers, tying each property name to a
// field of the record. The record itself does no work on its values: coding, masking, rounding and
// the key all come from clsAccountHistories::Add, so a record filled by other means holds just
// what was put into it.
com::ClassInfo Describe() {
    return com::DescribeClass<clsAccountHistory>(EftRegistration(kAccountHistoryProgId, "{0F5ED369-D5DE-4A6B-BE3E-F8359804A914}"));
}

} // namespace

VX_EFT_CLASS(Describe);

// Add fills every property listed here except SaveToDB, which keeps the value a new record starts
// with until other code sets it.
const com::MemberTable& clsAccountHistory::Members() {
    using C = clsAccountHistory;
    // The quoted names are what outside callers use, so renaming a C++ field is harmless as long
    // as its text stays the same. A new field stays out of their reach until it gets a line here.
    // AccountNumber, Street and Zip give the coded text when Add made the record; MaskedAcNo is
    // the readable form for display, such as 12 X's and four digits for a 16-digit card.
    static const com::MemberTable table = com::MemberTableBuilder<C>("clsAccountHistory")
                                              .Property("SaveToDB", &C::SaveToDB)
                                              .Property("CashierID", &C::CashierID)
                                              .Property("CustomerID", &C::CustomerID)
                                              .Property("TransactionNumber", &C::TransactionNumber)
                                              .Property("TransactionType", &C::TransactionType)
                                              .Property("Time", &C::Time)
                                              .Property("AccountNumber", &C::AccountNumber)
                                              .Property("ExpiryDate", &C::ExpiryDate)
                                              .Property("Amount", &C::Amount)
                                              .Property("gratuity", &C::gratuity)
                                              .Property("CashBack", &C::CashBack)
                                              .Property("Street", &C::Street)
                                              .Property("Zip", &C::Zip)
                                              .Property("ResultCode", &C::ResultCode)
                                              .Property("AVSResultCode", &C::AVSResultCode)
                                              .Property("CVVResultCode", &C::CVVResultCode)
                                              .Property("CustomText1", &C::CustomText1)
                                              .Property("CustomText2", &C::CustomText2)
                                              .Property("CustomText3", &C::CustomText3)
                                              .Property("CustomText4", &C::CustomText4)
                                              .Property("CustomText5", &C::CustomText5)
                                              .Property("CustomNumber1", &C::CustomNumber1)
                                              .Property("CustomNumber2", &C::CustomNumber2)
                                              .Property("CustomNumber3", &C::CustomNumber3)
                                              .Property("CustomNumber4", &C::CustomNumber4)
                                              .Property("CustomNumber5", &C::CustomNumber5)
                                              .Property("CustomStatus", &C::CustomStatus)
                                              .Property("Signature", &C::Signature)
                                              .Property("MaskedAcNo", &C::MaskedAcNo)
                                              .Property("Tenderid", &C::Tenderid)
                                              .Property("Key", &C::Key)
                                              .Build();
    // Callers get a reference to the one static table, which outlives every record, so they need
    // not copy it.
    return table;
}

} // namespace vx::eft
