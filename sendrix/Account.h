// Account.h - a merchant account: its details, its card-range table and the
// range found for the last card.
//
// Exports: Account.
//
// Model: an account is named by its AccountNumber. GetAccountDetails fills
// the other details from the configuration database, BuildIINTable appends
// the account's card ranges (IINTable rows, ascending IINID) to its private
// table, and FindIINRecord sets IINRecord to the first range of the table
// that holds a card number. Each operation returns 0 and records its
// failures in Errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/MemberTable.h"
#include "sendrix/IIN.h"

namespace vx::sendrix {

class Account : public com::Dispatchable<Account> {
public:
    Account();

    static const com::MemberTable& Members();

    std::int32_t AccountID = 0;
    std::string AccountName;
    std::string AccountNumber;
    std::string CurrencyName;
    std::string CurrencySymbol;
    std::string CurrencyPosition;
    bool CV2 = false;  // the account takes the card security code
    bool AVS = false;  // the account takes the address check
    std::string Modifiers;
    std::string TransactionsAllowed;
    vb::ObjectRef IINRecord;  // the range found last, or Nothing
    vb::ObjectRef Errors;

    // Appends every IINTable row of AccountNumber, by ascending IINID, to the
    // card-range table; the table is not cleared first. IINRecord ends as
    // Nothing. No row: ",Failed To Get IIN Table For Account <number>"; a
    // Null or a value that does not convert: ",Error Building Accounts IIN
    // Table: " + description, the ranges read before it kept and IINRecord
    // Nothing as well.
    std::int16_t BuildIINTable(const vb::ObjectRef& databaseConnection);
    // Sets IINRecord to the first range whose bounds hold the card number's
    // leading digits, or Nothing. A bound or a card prefix that is not a
    // 32-bit number: ",Error Finding IIN Record: " + description.
    std::int16_t FindIINRecord(std::string& cardNumber);
    // Fills the details from the first row of Accounts with TesselAccounts
    // for AccountNumber. None: ", Account Not Found: Cannot Return Account
    // Values"; other failures ",Error Getting Account Details: ".
    std::int16_t GetAccountDetails(const vb::ObjectRef& databaseConnection);

private:
    std::vector<vb::Ref<IIN>> ranges_;
};

} // namespace vx::sendrix
