// User.cpp - the operator's log-in and account list.
#include "sendrix/User.h"

#include "platform/vb/VbError.h"
#include "sendrix/Database.h"
#include "sendrix/Error.h"
#include "sendrix/RecordsetFields.h"

namespace vx::sendrix {

namespace {

// Checks an operator's name and password against the Users table and lists the accounts that
// operator may use. ValidateUser has to succeed first, because it stores the UserID that
// GetUserAccountList puts into its query. Both report problems through Errors; the first returns 0
// in any case, the second the number of rows it counted. Callers reach them by name through the
// member table.
constexpr const char* kUserQuery = "SELECT * FROM Users WHERE UserName = ? AND UserPassword = ?;";

// The accounts a user may use, with the merchant's account settings. The
// user id is a Long of the object, written in decimal.
std::string AccountListQuery(std::int32_t userId) {
    return "SELECT UserAccounts.UserID, UserAccounts.AccountID, Accounts.AccountName, Accounts.AccountNumber, "
           "TesselAccounts.AccountNumber FROM TesselAccounts, Accounts INNER JOIN UserAccounts ON Accounts.AccountID = "
           "UserAccounts.AccountID WHERE (((UserAccounts.UserID)=" +
           std::to_string(userId) + ") AND ((Accounts.AccountNumber)=[TesselAccounts].[AccountNumber]));";
}

} // namespace

User::User() : Errors(vb::MakeObject<Error>()) {}

const com::MemberTable& User::Members() {
    using com::ArgType;
    // Built on the first call and shared by all User objects. The lambdas read their arguments by
    // position, so the order declared for a method must match the indexes used in its lambda.
    static const com::MemberTable table =
        com::MemberTableBuilder<User>("User")
            .Property("UserID", &User::UserID)
            .Property("UserName", &User::UserName)
            .Property("PassWord", &User::PassWord)
            .Property("Errors", &User::Errors)
            .Method("ValidateUser",
                    {com::ByVal(ArgType::Object, "DatabaseConnection"), com::Optional(ArgType::Variant, "UserName"),
                     com::Optional(ArgType::Variant, "PassWord")},
                    [](User& self, std::span<vb::Variant> a) {
                        return vb::Variant(self.ValidateUser(a[0].GetObject(), a[1], a[2]));
                    })
            .Returns(ArgType::Integer)
            .Method("GetUserAccountList",
                    {com::ByVal(ArgType::Object, "DB"), com::ByRef(ArgType::Variant, "UserAccountList")},
                    [](User& self, std::span<vb::Variant> a) {
                        return vb::Variant(self.GetUserAccountList(a[0].GetObject(), a[1]));
                    })
            .Returns(ArgType::Integer)
            .Build();
    return table;
}

std::int16_t User::ValidateUser(const vb::ObjectRef& databaseConnection, const vb::Variant& userName,
                                const vb::Variant& passWord) {
    RunRecorded(Errors, ",Error in Validate User: ", [&] {
        // The arguments count only as a pair: with a name but no password, the name is ignored and
        // both values come from the object.
        const bool given = !vb::IsMissing(userName) && !vb::IsMissing(passWord);
        const std::string name = given ? vb::CStr(userName) : UserName;
        const std::string password = given ? vb::CStr(passWord) : PassWord;
        const vb::Ref<ado::Recordset> rows = DatabaseOf(databaseConnection).Query(kUserQuery, {name, password});
        // No match is recorded, not thrown, so control still reaches Close and the properties keep
        // their earlier values.
        if (rows->RecordCount() < 1) {
            RecordFailure(Errors, ",InValid User Name And / Or Password, User Object Not updated");
        } else {
            UserID = vb::CLng(FieldValue(rows, "UserID"));
            UserName = FieldText(rows, "UserName");
            PassWord = FieldText(rows, "UserPassword");
        }
        rows->Close();
    });
    return 0;
}

std::int16_t User::GetUserAccountList(const vb::ObjectRef& db, vb::Variant& userAccountList) {
    // 0 is the initial value of UserID and stands for "not validated", so a stored user with the
    // id 0 could not list accounts.
    if (UserID == 0) {
        RecordFailure(Errors, ",No User ID Specified In User Object, Possibly Not Validated?");
        return 0;
    }
    std::int16_t count = 0;
    RunRecorded(Errors, ",Error Getting User Account List: ", [&] {
        const vb::Ref<ado::Recordset> rows = DatabaseOf(db).Query(AccountListQuery(UserID));
        // Assigned outside the loop's work, so a failure while filling the list still leaves the
        // full count to return. CInt limits it to a 16-bit Integer.
        count = vb::CInt(vb::Variant(static_cast<int>(rows->RecordCount())));
        // Checked only when there are rows: with none, a variant that holds no array is accepted
        // and left alone. 13 is VB's type mismatch.
        if (count > 0 && !vb::IsArray(userAccountList)) vb::Raise(13);
        for (std::int32_t k = 0; k < count; ++k) {
            vb::VbArray& list = userAccountList.GetArray();
            // ReDim Preserve of a list the caller had dimensioned; a fresh one
            // takes its first bounds.
            list.ReDim({{0, 2}, {0, k}}, list.Dimensions() != 0);
            // Columns come first and rows last, since a preserving ReDim can grow only the last
            // dimension. After the third row (k = 2) the bounds are 0 To 2, 0 To 2.
            list.At(0, k) = vb::Variant(FieldText(rows, "AccountID"));
            list.At(1, k) = vb::Variant(FieldTextOrEmpty(rows, "AccountName"));
            list.At(2, k) = vb::Variant(FieldTextOrEmpty(rows, "AccountNumber"));
            rows->MoveNext();
        }
        rows->Close();
    });
    return count;
}

} // namespace vx::sendrix
