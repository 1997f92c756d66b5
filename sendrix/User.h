// User.h - an operator of the till, validated against the merchant's users.
//
// Exports: User.
//
// Model: a user is valid once ValidateUser found its name and password in
// Users and set a non-zero UserID; GetUserAccountList then lists the
// accounts it may use. The password is compared by the database as a
// statement parameter, in the form the merchant's configuration tool stored
// it, and never logged.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"

namespace vx::sendrix {

class User : public com::Dispatchable<User> {
public:
    User();

    static const com::MemberTable& Members();

    std::int32_t UserID = 0;
    std::string UserName;
    std::string PassWord;
    vb::ObjectRef Errors;

    // Looks the user up by `userName` and `passWord`, or by the object's own
    // UserName and PassWord when either is omitted, and on a match takes the
    // row's UserID, UserName and UserPassword. No match: ",InValid User Name
    // And / Or Password, User Object Not updated", the properties unchanged;
    // other failures ",Error in Validate User: ".
    std::int16_t ValidateUser(const vb::ObjectRef& databaseConnection, const vb::Variant& userName,
                              const vb::Variant& passWord);
    // Fills `userAccountList` (0 To 2, 0 To n - 1: AccountID, AccountName,
    // AccountNumber) with the user's n accounts in the order the database
    // gives them, and returns n. UserID 0: ",No User ID Specified In User
    // Object, Possibly Not Validated?" and 0, the array untouched. Other
    // failures ",Error Getting User Account List: ", the count still given.
    std::int16_t GetUserAccountList(const vb::ObjectRef& db, vb::Variant& userAccountList);
};

} // namespace vx::sendrix
