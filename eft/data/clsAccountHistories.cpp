// clsAccountHistories.cpp - the card payment collection, its registration
// and the shared instance.
#include "eft/data/clsAccountHistories.h"

#include "eft/EftModule.h"
#include "eft/data/clsEncrypt.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/Enumerator.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Turns the values of a card payment into a record of the sale's shared collection and publishes
// that collection to COM callers. A call by name comes in through the member table, which unpacks
// its arguments and passes them to Add; Add codes, rounds and masks what it needs and files the
// record under a fresh key. The collection and the coding object are module-wide and made on first
// use, while the tender stamp is read from the session at the moment of adding, so the current
// tender must be set before Add is called.
vb::Ref<clsAccountHistories> gobjAccountHistories;
vb::Ref<clsAccountHistory> gobjAccountHistory;

namespace {

using com::ArgType;
using com::ByRef;
using com::ByVal;
using vb::Variant;

// COM clients find the class by this program name and class id, so changing either one cuts off
// callers that already use it.
com::ClassInfo Describe() {
    return com::DescribeClass<clsAccountHistories>(EftRegistration(kAccountHistoriesProgId, "{7B89A945-3980-435E-9EF9-4B333122040F}"));
}

// Halves go to the even number, as the runtime's conversion does.
std::int32_t WholeNumber(double value) {
    // For example 2.5 gives 2 and 3.5 gives 4. A value outside the 32-bit range raises an error,
    // which makes Add answer null.
    return vb::CLng(Variant(value));
}

// The coding object is made here if the session has none yet, and it stays in gobjEncrypt for
// later users, so Add does not depend on the start-up having made it.
std::string Coded(const std::string& text) {
    if (!gobjEncrypt) gobjEncrypt = vb::MakeObject<clsEncrypt>();
    return gobjEncrypt->Code(text);
}

} // namespace

VX_EFT_CLASS(Describe);

// Dropping the collection also drops its counter: the next AccountHistories() call makes a new one
// whose first key is "1" again.
void ResetAccountHistories() {
    gobjAccountHistories = {};
    gobjAccountHistory = {};
}
VX_EFT_STATE(ResetAccountHistories);

// Creates only the collection; gobjAccountHistory is left as it is and may still be null.
vb::Ref<clsAccountHistories> AccountHistories() {
    if (!gobjAccountHistories) gobjAccountHistories = vb::MakeObject<clsAccountHistories>();
    return gobjAccountHistories;
}

std::string AccountMask(const std::string& strAccountNumber) {
    try {
        // This test must come before the subtraction below: size() is unsigned, so with 3
        // characters size() - 4 would wrap to a huge count. Empty text comes back empty.
        if (strAccountNumber.size() <= 4) return strAccountNumber;
        // A 16-character number gives 12 X's and its last 4 characters; one of 5 characters gives
        // a single X and 4.
        return std::string(strAccountNumber.size() - 4, 'X') + strAccountNumber.substr(strAccountNumber.size() - 4);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return {};
    }
}

const com::MemberTable& clsAccountHistories::Members() {
    // Built on the first call and kept for the life of the process.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsAccountHistories>("clsAccountHistories")
            .Method("Add",
                    {ByVal(ArgType::Long, "CashierID"), ByVal(ArgType::Long, "CustomerID"),
                     ByVal(ArgType::Long, "TransactionNumber"), ByVal(ArgType::Long, "TransactionType"),
                     ByVal(ArgType::Date, "Time"), ByVal(ArgType::String, "AccountNumber"),
                     ByVal(ArgType::String, "ExpiryDate"), ByVal(ArgType::Currency, "Amount"),
                     ByVal(ArgType::Currency, "GratuityAmount"), ByVal(ArgType::Currency, "CashBack"),
                     ByVal(ArgType::String, "Street"), ByVal(ArgType::String, "Zip"),
                     ByVal(ArgType::String, "ResultCode"), ByVal(ArgType::String, "AVSResultCode"),
                     ByVal(ArgType::String, "CVVResultCode"), ByVal(ArgType::String, "CustomText1"),
                     ByVal(ArgType::String, "CustomText2"), ByVal(ArgType::String, "CustomText3"),
                     ByVal(ArgType::String, "CustomText4"), ByVal(ArgType::String, "CustomText5"),
                     ByVal(ArgType::Double, "CustomNumber1"), ByVal(ArgType::Double, "CustomNumber2"),
                     ByVal(ArgType::Double, "CustomNumber3"), ByVal(ArgType::Double, "CustomNumber4"),
                     ByVal(ArgType::Double, "CustomNumber5"), ByVal(ArgType::Long, "CustomStatus"),
                     ByVal(ArgType::String, "Signature")},
                    [](clsAccountHistories& c, auto a) {
                        // The indexes follow the argument list above position by position, from
                        // a[0] CashierID to a[26] Signature, and each getter matches the type
                        // declared there. Inserting or moving an argument means renumbering all
                        // that follow it.
                        return Variant(c.Add(a[0].GetLong(), a[1].GetLong(), a[2].GetLong(), a[3].GetLong(),
                                             a[4].GetDate(), a[5].GetString(), a[6].GetString(),
                                             a[7].GetCurrency(), a[8].GetCurrency(), a[9].GetCurrency(),
                                             a[10].GetString(), a[11].GetString(), a[12].GetString(),
                                             a[13].GetString(), a[14].GetString(), a[15].GetString(),
                                             a[16].GetString(), a[17].GetString(), a[18].GetString(),
                                             a[19].GetString(), a[20].GetDouble(), a[21].GetDouble(),
                                             a[22].GetDouble(), a[23].GetDouble(), a[24].GetDouble(),
                                             a[25].GetLong(), a[26].GetString()));
                    })
            .Returns(ArgType::Object)
            .Apply(AddCollectionMembers)
            .Build();
    return table;
}

// The record is filled completely before the counter moves or the collection is touched, so a
// failure while coding or converting uses up no key and leaves the collection as it was.
vb::Ref<clsAccountHistory> clsAccountHistories::Add(
    std::int32_t CashierID, std::int32_t CustomerID, std::int32_t TransactionNumber, std::int32_t TransactionType,
    vb::Date Time, const std::string& AccountNumber, const std::string& ExpiryDate, vb::Currency Amount,
    vb::Currency GratuityAmount, vb::Currency CashBack, const std::string& Street, const std::string& Zip,
    const std::string& ResultCode, const std::string& AVSResultCode, const std::string& CVVResultCode,
    const std::string& CustomText1, const std::string& CustomText2, const std::string& CustomText3,
    const std::string& CustomText4, const std::string& CustomText5, double CustomNumber1, double CustomNumber2,
    double CustomNumber3, double CustomNumber4, double CustomNumber5, std::int32_t CustomStatus,
    const std::string& Signature) {
    try {
        auto record = vb::MakeObject<clsAccountHistory>();
        record->CashierID = CashierID;
        record->CustomerID = CustomerID;
        record->TransactionNumber = TransactionNumber;
        record->TransactionType = TransactionType;
        // The record keeps the time as text, so the date is converted here.
        record->Time = vb::CStr(Variant(Time));
        record->AccountNumber = Coded(AccountNumber);
        record->ExpiryDate = ExpiryDate;
        record->Amount = Amount;
        record->gratuity = GratuityAmount;
        record->CashBack = CashBack;
        record->Street = Coded(Street);
        record->Zip = Coded(Zip);
        record->ResultCode = ResultCode;
        record->AVSResultCode = AVSResultCode;
        record->CVVResultCode = CVVResultCode;
        record->CustomText1 = CustomText1;
        record->CustomText2 = CustomText2;
        record->CustomText3 = CustomText3;
        record->CustomText4 = CustomText4;
        record->CustomText5 = CustomText5;
        record->CustomNumber1 = WholeNumber(CustomNumber1);
        record->CustomNumber2 = WholeNumber(CustomNumber2);
        record->CustomNumber3 = WholeNumber(CustomNumber3);
        record->CustomNumber4 = WholeNumber(CustomNumber4);
        record->CustomNumber5 = WholeNumber(CustomNumber5);
        record->CustomStatus = CustomStatus;
        record->Signature = Signature;
        // Masks the plain argument, not record->AccountNumber, which by now holds the coded text
        // and would give the wrong last four characters.
        record->MaskedAcNo = AccountMask(AccountNumber);
        record->Tenderid = gintCurrentTenderID;
        // Error 6 is Visual Basic's Overflow. Testing before the increment avoids signed overflow,
        // which is undefined in C++, and keeps a key from being given out twice.
        if (counter_ == INT32_MAX) vb::Raise(6);
        ++counter_;
        record->Key = std::to_string(counter_);
        // The key goes in as text, since the collection also takes numbers as positions. If this
        // call fails, the counter has already moved and that key is skipped.
        mCol_->Add(Variant(record), Variant(record->Key));
        return record;
    } catch (const vb::VbError&) {
        // The log may not exist yet, for instance early in the start-up, and a failed Add must
        // still answer null rather than fail again here.
        if (gobjLog) {
            std::string line =
                "-----------------------------In clsAccountHistories Add - ErrorHandler---------------------------";
            gobjLog->AppendNL(line);
        }
        return {};
    }
}


} // namespace vx::eft
