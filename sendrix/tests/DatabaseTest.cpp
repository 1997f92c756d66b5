// DatabaseTest.cpp - the database wrapper through its dispatch interface on
// the seeded data sources, and the connection of the library's own routines.
#include <gtest/gtest.h>

#include "platform/ado/AdoClasses.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/registry/RegistryValues.h"
#include "sendrix/Database.h"
#include "sendrix/LibrarySettings.h"
#include "sendrix/testing/LibrarySeed.h"
#include "sendrix/testing/SendrixTest.h"

namespace vx::sendrix {
namespace {

using com::Call;
using com::Get;
using testing::kDatabasePassword;
using testing::SendrixTest;

// Statements go through the wrapper under test, while row counts come from the Info() connection,
// so a wrapper that reported success without storing anything would be caught.
class DatabaseTest : public SendrixTest {
protected:
    // Rows of mSelvaneData, read through the other route.
    std::int32_t GuidRows() {
        return Info()->Execute("SELECT * FROM mSelvaneData")->RecordCount();
    }
};

TEST_F(DatabaseTest, FailedConnectRecordsOneDatedEntryWithoutThePassword) {
    struct Row {
        const char* id;
        std::string connection;
        const char* user;
        const char* password;
    } rows[] = {
        {"wrong-password", "DSN=EFTConsole", "sa", "Wr0ng-secret"},
        {"unknown-source", "DSN=NoSuchSource", "sa", kDatabasePassword},
        {"unknown-login", "DSN=EFTReports", "clerk", kDatabasePassword},
        {"ole-db-wrong-password", testing::OleDbString("EFTInfo", "Wr0ng-secret"), "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        vb::ObjectRef database = Create("Database");
        // Connect answers 0 although the open failed, so a caller can learn of the failure only
        // from Errors.
        EXPECT_EQ(vb::CLng(Call(database, "Connect", row.connection, row.user, row.password)), 0);
        vb::ObjectRef errors = Get(database, "Errors").GetObject();
        ASSERT_EQ(vb::CLng(Get(errors, "NumOfErrors")), 1);
        const std::string entry = vb::CStr(Call(errors, "GetError", 1));
        // The date and time are compared literally, so the test clock has to stand at this moment.
        const std::string prefix = "01/05/2024,14:03:09,Error Openning Database Connection: ";
        EXPECT_EQ(entry.substr(0, prefix.size()), prefix);
        EXPECT_GT(entry.size(), prefix.size()) << "the failure's description follows";
        // The wrong password reaches Connect as an argument in one row and inside the connection
        // string in another, and neither way may it end up in the entry.
        EXPECT_EQ(entry.find("Wr0ng-secret"), std::string::npos) << entry;
    }
}

TEST_F(DatabaseTest, BothKindsOfStringOpenTheSameCatalogue) {
    for (const std::string& text : {std::string("DSN=EFTConsole"), testing::OleDbString("EFTInfo")}) {
        // Fourteen characters are all of "DSN=EFTConsole" but only the start of the OLE DB string,
        // whose later parts stay out of the test output.
        SCOPED_TRACE(text.substr(0, 14));
        vb::ObjectRef database = Create("Database");
        const bool oleDb = text.rfind("Provider", 0) == 0;
        // The OLE DB string brings its own login, so user and password stay blank for it; the DSN
        // form needs them as arguments.
        Call(database, "Connect", text, oleDb ? "" : "sa", oleDb ? "" : kDatabasePassword);
        EXPECT_EQ(Entries(database), std::vector<std::string>{});
        Call(database, "Execute", "INSERT INTO mSelvaneData (GUID) VALUES ('G')");
        EXPECT_EQ(Entries(database), std::vector<std::string>{});
    }
    // One insert came through each kind of string, and both rows are visible on a third
    // connection, so all of them reach the same catalogue.
    EXPECT_EQ(GuidRows(), 2);
}

TEST_F(DatabaseTest, ExecuteHandsBackAStaticRecordsetOrRunsNothing) {
    vb::ObjectRef database = Connected();
    Info()->Execute("INSERT INTO mSelvaneData (GUID) VALUES ('one')");

    // The variant must hold a Recordset before the call. Execute hands its result back through
    // this argument, and its own return value stays Empty.
    vb::Variant rs = vb::Variant(com::CreateObject(ado::CLSID_Recordset));
    EXPECT_TRUE(vb::IsEmpty(Call(database, "Execute", "SELECT * FROM mSelvaneData WHERE GUID = 'none'",
                                 vb::Variant::ByRef(rs))));
    ASSERT_TRUE(vb::IsObject(rs));
    // A static cursor knows its size, so no match gives 0 here; a forward-only ADO cursor would
    // answer -1.
    EXPECT_EQ(vb::CLng(Get(rs.GetObject(), "RecordCount")), 0);

    // An open recordset is replaced by the new one.
    Call(database, "Execute", "SELECT * FROM mSelvaneData", vb::Variant::ByRef(rs));
    // Holding the first recordset keeps it alive, so the comparison below is between two live
    // objects and cannot be misled by a reused address.
    vb::ObjectRef first = rs.GetObject();
    EXPECT_EQ(vb::CLng(Get(first, "RecordCount")), 1);
    Call(database, "Execute", "SELECT GUID FROM mSelvaneData WHERE GUID = 'one'", vb::Variant::ByRef(rs));
    EXPECT_NE(rs.GetObject().Get(), first.Get());
    EXPECT_EQ(vb::CStr(vb::Ref<ado::Recordset>::From(rs.GetObject())->Field(vb::Variant("GUID"))), "one");
    EXPECT_EQ(Entries(database), std::vector<std::string>{});

    struct Row {
        const char* id;
        vb::Variant argument;
    } rows[] = {
        {"nothing", vb::Variant::Nothing()},
        {"text", vb::Variant("rs")},
        {"another-object", vb::Variant(com::CreateObject(ado::CLSID_Connection))},
    };
    // The loop variable is not const because the argument is passed by reference.
    for (auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Cleared for each row, so that exactly one entry is expected every time.
        Call(Get(database, "Errors").GetObject(), "Reset");
        Call(database, "Execute", "INSERT INTO mSelvaneData (GUID) VALUES ('two')", vb::Variant::ByRef(row.argument));
        EXPECT_EQ(Entries(database), std::vector<std::string>{",No Valid Recordset Passed To Execute Method"});
        EXPECT_EQ(GuidRows(), 1) << "nothing ran";
    }

    Call(Get(database, "Errors").GetObject(), "Reset");
    // Leaving the argument out is not the same as passing Nothing: here the statement runs, where
    // Nothing was refused above.
    Call(database, "Execute", "INSERT INTO mSelvaneData (GUID) VALUES ('two')");
    EXPECT_EQ(GuidRows(), 2) << "without a recordset the statement runs";
    Call(database, "Execute", "SELECT * FROM NoSuchTable", vb::Variant::ByRef(rs));
    EXPECT_TRUE(testing::OneFailure(database, ",Error Executing Database Command: "));
}

// Errors raise nothing to the caller: a second Disconnect and an Execute on the closed connection
// each add an entry, in that order, and the insert leaves no row.
TEST_F(DatabaseTest, DisconnectClosesOnceAndLaterCommandsRecordTheirFailure) {
    vb::ObjectRef database = Connected();
    EXPECT_EQ(vb::CLng(Call(database, "Disconnect")), 0);
    EXPECT_EQ(Entries(database), std::vector<std::string>{});
    Call(database, "Disconnect");
    Call(database, "Execute", "INSERT INTO mSelvaneData (GUID) VALUES ('x')");
    const auto entries = Entries(database);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].rfind(",Error Closing Database Connection: ", 0), 0u) << entries[0];
    EXPECT_EQ(entries[1].rfind(",Error Executing Database Command: ", 0), 0u) << entries[1];
    EXPECT_EQ(GuidRows(), 0);
    // Connected again on the same wrapper.
    Call(database, "Connect", "DSN=EFTConsole", "sa", kDatabasePassword);
    // Still the same two entries: connecting again succeeds, and it does not clear the older
    // failures.
    EXPECT_EQ(Entries(database).size(), 2u);
}

// The password is read from the registry when the connection is made, so changing the stored value
// is enough to decide the outcome of each row. A missing value ends in the same entry as a wrong
// one.
TEST_F(DatabaseTest, LibraryConnectionUsesTheInstalledPasswordAndFailsWithoutIt) {
    struct Row {
        const char* id;
        const char* stored;  // nullptr: the value is missing
        bool opens;
    } rows[] = {
        {"installed", kDatabasePassword, true},
        {"wrong", "not-the-password", false},
        {"missing", nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        if (row.stored)
            registry::WriteText(registry::HKEY_LOCAL_MACHINE, kSettingsKey, kDatabasePasswordValue, row.stored);
        else
            registry::DeleteValue(registry::HKEY_LOCAL_MACHINE, kSettingsKey, kDatabasePasswordValue);
        vb::ObjectRef database = Create("Database");
        // This routine takes the Database class itself and not its dispatch interface, so the
        // reference is converted first.
        ConnectLibraryDataSource(*vb::Ref<Database>::From(database), kReportsSource);
        const auto entries = Entries(database);
        if (row.opens) {
            EXPECT_EQ(entries, std::vector<std::string>{});
            vb::Variant rs = vb::Variant(com::CreateObject(ado::CLSID_Recordset));
            // Reading a table shows that the connection really works; the absence of an entry
            // alone would not.
            Call(database, "Execute", "SELECT * FROM Transactions", vb::Variant::ByRef(rs));
            EXPECT_EQ(vb::CLng(Get(rs.GetObject(), "RecordCount")), 0);
            EXPECT_EQ(Entries(database), std::vector<std::string>{});
            continue;
        }
        EXPECT_TRUE(testing::OneFailure(database, ",Error Openning Database Connection: "));
        ASSERT_EQ(entries.size(), 1u);
        // The stored password must not reach the entry, just as with one passed to Connect.
        EXPECT_EQ(entries[0].find("not-the-password"), std::string::npos);
    }
}

} // namespace
} // namespace vx::sendrix
