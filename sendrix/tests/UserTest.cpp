// UserTest.cpp - the operator's log-in and account list through the User
// class, on a wrapper opened with the configuration data source while the
// rows are written through the add-in's kind of connection.
#include <gtest/gtest.h>

#include "platform/com/LateBinding.h"
#include "sendrix/testing/LibrarySeed.h"
#include "sendrix/testing/SendrixTest.h"

namespace vx::sendrix {
namespace {

using com::Call;
using com::Get;
using testing::AccountRow;
using testing::SendrixTest;

// Two log-ins serve all cases: clerk, user 7, to whom tests link accounts, and lonely, user 8, who
// never gets one. User objects are created in the tests and meet the rows only through the
// connection passed to each call.
class UserTest : public SendrixTest {
protected:
    void SetUp() override {
        SendrixTest::SetUp();
        // The capital S matters: the wrong-password row differs from it in that letter alone,
        // which shows that passwords are compared by case while names are not.
        testing::AddUser(Info(), 7, "clerk", "S3cret-pw");
        testing::AddUser(Info(), 8, "lonely", "pw");
        database_ = Connected();
    }

    // A user whose properties hold `name` and `password`.
    vb::ObjectRef UserWith(const char* name, const char* password) {
        // Setting the properties looks nothing up, so the object is not validated yet and its
        // UserID is still 0. Empty texts stand for an object without a name or password of its
        // own.
        vb::ObjectRef user = Create("User");
        com::Let(user, "UserName", name);
        com::Let(user, "PassWord", password);
        return user;
    }

    vb::ObjectRef database_;
};

// The arguments count only as a pair: when one is missing, both are ignored and the object's own
// name and password are used, so "nobody" without a password still logs clerk in. On success the
// name is taken from the row, turning "CLERK" into "clerk". On failure the properties keep what
// they held, as "kept" shows, and UserID is 0.
TEST_F(UserTest, ValidateUserTakesTheRowOfTheNameAndPassword) {
    const vb::Variant missing = vb::Variant::Missing();
    const std::string invalid = ",InValid User Name And / Or Password, User Object Not updated";
    struct Row {
        const char* id;
        const char* ownName;
        const char* ownPassword;
        vb::Variant name;
        vb::Variant password;
        std::int32_t userId;
        const char* userName;  // afterwards
    } rows[] = {
        {"arguments", "", "", "clerk", "S3cret-pw", 7, "clerk"},
        {"name-any-case", "", "", "CLERK", "S3cret-pw", 7, "clerk"},
        {"own-properties", "clerk", "S3cret-pw", missing, missing, 7, "clerk"},
        {"only-a-name-uses-both-own", "clerk", "S3cret-pw", "nobody", missing, 7, "clerk"},
        {"only-a-password-uses-both-own", "clerk", "S3cret-pw", missing, "wrong", 7, "clerk"},
        {"wrong-password", "", "", "clerk", "s3cret-pw", 0, ""},
        {"unknown-name", "kept", "kept-pw", "nobody", "S3cret-pw", 0, "kept"},
        {"quote-in-name", "", "", "x' OR '1'='1", "x' OR '1'='1", 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        vb::ObjectRef user = UserWith(row.ownName, row.ownPassword);
        // 0 comes back for a failed log-in too; UserID and the entries tell the two apart.
        EXPECT_EQ(vb::CLng(Call(user, "ValidateUser", vb::Variant(database_), row.name, row.password)), 0);
        EXPECT_EQ(vb::CLng(Get(user, "UserID")), row.userId);
        EXPECT_EQ(vb::CStr(Get(user, "UserName")), row.userName);
        // A userId of 0 in the row marks an expected failure. Then the password must still be the
        // object's own, not the one passed as an argument.
        if (row.userId != 0) {
            EXPECT_EQ(Entries(user), std::vector<std::string>{});
            EXPECT_EQ(vb::CStr(Get(user, "PassWord")), "S3cret-pw");
        } else {
            EXPECT_EQ(Entries(user), std::vector<std::string>{invalid});
            EXPECT_EQ(vb::CStr(Get(user, "PassWord")), row.ownPassword);
        }
    }
    // Nothing in place of the connection is another kind of failure than a wrong password: it is
    // recorded in the user's list with its own prefix and does not reach the caller as an error.
    vb::ObjectRef user = Create("User");
    Call(user, "ValidateUser", vb::Variant::Nothing(), "clerk", "S3cret-pw");
    EXPECT_TRUE(testing::OneFailure(user, ",Error in Validate User: "));
}

TEST_F(UserTest, AccountListHoldsIdNameAndNumberOfEachAccountInRowOrder) {
    testing::AddAccount(Info(), AccountRow{.id = 11, .name = "Front Tills", .number = "1100"});
    testing::AddAccount(Info(), AccountRow{.id = 12, .name = "Mail Order", .number = "1200"});
    testing::AddAccount(Info(), AccountRow{.id = 13, .name = "Other Shop", .number = "1300"});
    testing::LinkUserAccount(Info(), 7, 11, std::string("P"));
    testing::LinkUserAccount(Info(), 7, 12, std::string("P,R"));
    // Account 13 belongs to user 9. It must not appear in clerk's list, so the count stays 2
    // although three accounts exist.
    testing::LinkUserAccount(Info(), 9, 13, std::string("P"));
    vb::ObjectRef user = Create("User");
    Call(user, "ValidateUser", vb::Variant(database_), "clerk", "S3cret-pw");

    // Starts as an array without elements and goes in by reference, so the method can put the
    // filled list in its place.
    vb::Variant list = vb::Variant(vb::VbArray());
    EXPECT_EQ(vb::CLng(Call(user, "GetUserAccountList", vb::Variant(database_), vb::Variant::ByRef(list))), 2);
    EXPECT_EQ(Entries(user), std::vector<std::string>{});
    // ASSERT, since the bounds and GetArray below need an array.
    ASSERT_TRUE(vb::IsArray(list));
    // The field is the first index and the account the second: 0 to 2 for id, name and number, 0
    // to 1 for the two accounts. At(1, 0) is thus the name of the first account. Swapping the
    // indexes would read the list sideways.
    EXPECT_EQ(vb::UBound(list, 1), 2);
    EXPECT_EQ(vb::UBound(list, 2), 1);
    const vb::VbArray& a = list.GetArray();
    EXPECT_EQ(vb::CStr(a.At(0, 0)), "11");
    EXPECT_EQ(vb::CStr(a.At(1, 0)), "Front Tills");
    EXPECT_EQ(vb::CStr(a.At(2, 0)), "1100");
    EXPECT_EQ(vb::CStr(a.At(0, 1)), "12");
    EXPECT_EQ(vb::CStr(a.At(1, 1)), "Mail Order");
    EXPECT_EQ(vb::CStr(a.At(2, 1)), "1200");

    // A user with no accounts: 0, nothing recorded, the list as passed.
    vb::ObjectRef lonely = Create("User");
    Call(lonely, "ValidateUser", vb::Variant(database_), "lonely", "pw");
    // One dimension from 0 to 0. A written list would have 2 as its first upper bound, so the 0
    // read afterwards shows that the array was left alone.
    vb::Variant untouched = vb::Variant(vb::VbArray({{0, 0}}));
    EXPECT_EQ(vb::CLng(Call(lonely, "GetUserAccountList", vb::Variant(database_), vb::Variant::ByRef(untouched))), 0);
    EXPECT_EQ(Entries(lonely), std::vector<std::string>{});
    EXPECT_EQ(vb::UBound(untouched, 1), 0);
}

// A UserID of 0 means not validated: the method records that, returns 0 and leaves the list at its
// bounds of 0 to 3.
TEST_F(UserTest, AccountListNeedsAValidatedUser) {
    vb::ObjectRef user = Create("User");
    vb::Variant list = vb::Variant(vb::VbArray({{0, 3}}));
    EXPECT_EQ(vb::CLng(Call(user, "GetUserAccountList", vb::Variant(database_), vb::Variant::ByRef(list))), 0);
    EXPECT_EQ(Entries(user), std::vector<std::string>{",No User ID Specified In User Object, Possibly Not Validated?"});
    EXPECT_EQ(vb::UBound(list, 1), 3);
    EXPECT_EQ(vb::CLng(Get(user, "UserID")), 0);
}

// Setting UserID by hand is enough for the list; no log-in is needed. The array passed has one
// dimension where the list needs two, so filling it fails, yet the result is still 1, the number
// of accounts. Callers therefore cannot take a count above 0 as proof of a filled list.
TEST_F(UserTest, AccountListIntoAListOfOtherShapeRecordsTheFailureAndStillCounts) {
    testing::AddAccount(Info(), AccountRow{.id = 11, .number = "1100"});
    testing::LinkUserAccount(Info(), 7, 11, std::string("P"));
    vb::ObjectRef user = Create("User");
    com::Let(user, "UserID", 7);
    vb::Variant list = vb::Variant(vb::VbArray({{0, 3}}));
    EXPECT_EQ(vb::CLng(Call(user, "GetUserAccountList", vb::Variant(database_), vb::Variant::ByRef(list))), 1);
    EXPECT_TRUE(testing::OneFailure(user, ",Error Getting User Account List: "));
}

} // namespace
} // namespace vx::sendrix
