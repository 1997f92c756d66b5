// BuildConnectionStringTest.cpp - the connection string from the add-in's
// registry values or from given ones, and values holding separators.
#include "eft/data/PreparedCommands.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/registry/RegistryValues.h"

namespace vx::eft {
namespace {

// Checks the connection string built from registry values or from given arguments, and how single
// values are quoted. The tests write texts under one registry key, call BuildConnectionString and
// compare the whole string or its last pair. One test also parses the string and opens it on a
// simulated server. The encryption and database objects come from the base fixture as globals.
constexpr const char* kKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

class BuildConnectionStringTest : public testing::ConnectedDatabaseTest {
protected:
    // The ASSERT only leaves this helper when a write fails; the calling test is marked as failed
    // but runs on.
    static void Write(const char* name, const std::string& value) {
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kKey, name, value), 0);
    }
    // The shop's values as the connection window leaves them.
    void WriteShop(const std::string& provider = "prov") {
        Write("Provider", provider);
        Write("Persist Security Info", "False");
        Write("User ID", "clerk");
        // Stored coded because the registry route decodes it: the tests expect the plain s3cret in
        // the finished string.
        Write("Password", gobjEncrypt->Code("s3cret"));
        Write("Initial Catalog", "shop");
        Write("Data Source", "tillsrv");
        // Negative on purpose: the finished string must show 15.
        Write("Connect Timeout", "-15");
    }
    // False selects the registry route, so the five empty texts do not show up in the result.
    static std::string FromRegistry() { return BuildConnectionString(false, "", "", "", "", ""); }
};

TEST_F(BuildConnectionStringTest, RegistryValuesInTheirOrderWithThePasswordDecoded) {
    WriteShop();
    EXPECT_EQ(FromRegistry(),
              "Provider=prov;Persist Security Info=False;User ID=clerk;Password=s3cret;Initial Catalog=shop;"
              "Data Source=tillsrv;Connect Timeout=15;");
}

// A missing registry value still yields its pair with nothing after the equals sign, so the string
// has seven pairs in every case; the time-out alone falls back to a number, 0.
TEST_F(BuildConnectionStringTest, WithoutValuesOnlyTheTimeOutHasOne) {
    EXPECT_EQ(FromRegistry(),
              "Provider=;Persist Security Info=;User ID=;Password=;Initial Catalog=;Data Source=;Connect Timeout=0;");
}

// Each text goes through the registry route and the argument route, which must agree. Halves go to
// the even neighbour: 2.5 gives 2, while 3.5 and 4.5 both give 4.
TEST_F(BuildConnectionStringTest, TimeOutIsTheAbsoluteLeadingNumberRoundedHalfToEven) {
    struct Case {
        const char* id;
        const char* text;
        const char* pair;
    };
    const Case cases[] = {
        {"whole", "30", "Connect Timeout=30;"},      {"negative", "-15", "Connect Timeout=15;"},
        {"half-down", "2.5", "Connect Timeout=2;"},  {"half-up", "3.5", "Connect Timeout=4;"},
        {"half-even", "4.5", "Connect Timeout=4;"},  {"letter-first", "x1", "Connect Timeout=0;"},
        {"trailing-text", "45 seconds", "Connect Timeout=45;"}, {"empty", "", "Connect Timeout=0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Write("Connect Timeout", c.text);
        const std::string fromRegistry = FromRegistry();
        // The time-out is the last pair, so cutting from its last occurrence leaves just that pair
        // with its closing semicolon.
        EXPECT_EQ(fromRegistry.substr(fromRegistry.rfind("Connect Timeout")), c.pair);
        const std::string given = BuildConnectionString(true, "u", "p", "c", "d", c.text);
        EXPECT_EQ(given.substr(given.rfind("Connect Timeout")), c.pair);
    }
}

TEST_F(BuildConnectionStringTest, GivenValuesAreUsedUnchanged) {
    WriteShop();
    // A coded text as the given password makes a wrong decode visible, since it would then appear
    // as typed.
    const std::string coded = gobjEncrypt->Code("typed");
    EXPECT_EQ(BuildConnectionString(true, "manager", coded, "store2", "backsrv", "20"),
              "Provider=prov;Persist Security Info=False;User ID=manager;Password=" + coded +
                  ";Initial Catalog=store2;Data Source=backsrv;Connect Timeout=20;")
        << "the password is not decoded; provider and persist still come from the registry";
}

TEST_F(BuildConnectionStringTest, APasswordThatDoesNotDecodeIsEmpty) {
    WriteShop();
    // Plain text where a coded one is expected. The semicolons on both sides of the searched text
    // prove that the value is empty and not merely shortened.
    Write("Password", "s3cret");
    EXPECT_NE(FromRegistry().find(";Password=;"), std::string::npos) << FromRegistry();
}

TEST_F(BuildConnectionStringTest, ValuesHoldingSeparatorsStayOneValue) {
    struct Case {
        const char* id;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"semicolon-in-user", "clerk;Data Source=evil", "s3cret"},
        {"quotes-in-password", "clerk", "s3\"c;r'et"},
        {"leading-quote", "'clerk", "\"s3cret"},
    };
    ado::SimulatedServer::AddServer("tillsrv");
    ado::SimulatedServer::AddDatabase("shop", "host.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Rewrites all seven values for each case, then the two under test replace the defaults.
        WriteShop("SQLOLEDB");
        Write("User ID", c.user);
        Write("Password", gobjEncrypt->Code(c.password));
        // The login takes the raw texts, the same ones that parsing the string must give back.
        ado::SimulatedServer::AddLogin(c.user, c.password, "shop");

        const std::string text = FromRegistry();
        const auto parsed = ado::ConnectionString::Parse(text);
        EXPECT_EQ(parsed.Get("User ID"), c.user);
        EXPECT_EQ(parsed.Get("Password"), c.password);
        EXPECT_EQ(parsed.Get("Data Source"), "tillsrv");
        // Seven pairs went in. An unquoted semicolon in the user name would split off a further
        // Data Source pair.
        EXPECT_EQ(parsed.Items().size(), 7u);

        ASSERT_TRUE(gobjDatabase->ConnectionSuccessful(vb::Variant(text))) << forms::transcript::Text();
        EXPECT_EQ(gobjDatabase->DBServer(), "tillsrv");
        EXPECT_EQ(gobjDatabase->DBName(), "shop");
    }
}

// A semicolon or either kind of quote puts the value in double quotes, and a double quote inside
// is doubled, so a"b becomes "a""b". Blanks, equals signs and the empty value need no quotes.
TEST_F(BuildConnectionStringTest, ConnectionValueQuotesOnlyWhereNeeded) {
    struct Case {
        const char* id;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain", "tillsrv", "tillsrv"},
        {"blank-and-equals", "a b=c", "a b=c"},
        {"semicolon", "a;b", "\"a;b\""},
        {"double-quote", "a\"b", "\"a\"\"b\""},
        {"single-quote", "o'neil", "\"o'neil\""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ConnectionValue(c.in), c.out);
    }
}

} // namespace
} // namespace vx::eft
