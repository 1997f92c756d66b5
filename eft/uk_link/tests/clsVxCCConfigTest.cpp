// The UK card configuration record through its dispatch interface: loading
// the UK provider's row, the XML it accepts and refuses, and the stored form
// built from the settings window's values.
#include "eft/uk_link/clsVxCCConfig.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"

#include <fstream>

namespace vx::eft::testing {
namespace {

// Runs the configuration object against a connected test database, by late binding on its
// programmatic identifier as a script host would. A test stores an options text with Store, often
// puts marker values into the object with Set, calls Load and reads both numbers back. The markers
// tell two outcomes apart: a text that was read replaces them, a text that was refused leaves
// them. The object under test is also the one in gobjVxCCConfig, which the LoadObject test relies
// on.
class clsVxCCConfigTest : public ConnectedDatabaseTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the tests below insert rows through its connection.
        ConnectedDatabaseTest::SetUp();
        config_ = com::CreateObject(kVxCCConfigProgId);
        gobjVxCCConfig = config_;  // as the start-up holds it
    }
    void TearDown() override {
        // The global would otherwise carry this test's object into the next test. Both references
        // go before the base fixture is torn down.
        gobjVxCCConfig = {};
        config_ = {};
        ConnectedDatabaseTest::TearDown();
    }
    void Store(int provider, const std::string& options) {
        std::string quoted;
        for (char c : options) {
            quoted += c;
            // A quote is doubled so that it stays inside the SQL literal: a'b is sent as a''b.
            if (c == '\'') quoted += '\'';
        }
        Run("INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (" + std::to_string(provider) +
            ", N'" + quoted + "')");
    }
    void Set(int vxcc, int ignoreAddress) {
        com::Let(config_, "VxCC", vb::Variant(static_cast<std::int16_t>(vxcc)));
        com::Let(config_, "IgnoreAddress", vb::Variant(static_cast<std::int16_t>(ignoreAddress)));
    }
    bool Load() { return vb::CBool(com::Call(config_, "Load")); }
    int VxCC() { return vb::CInt(com::Get(config_, "VxCC")); }
    int IgnoreAddress() { return vb::CInt(com::Get(config_, "IgnoreAddress")); }

    vb::ObjectRef config_;
};

TEST_F(clsVxCCConfigTest, NoRowForTheUKProviderLoadsAndKeepsZero) {
    // This row holds a readable VxCC of 1, so a Load that ignored the provider number would show 1
    // instead of 0.
    Store(3, "<Configuration><UKSelvane><VxCC>1</VxCC></UKSelvane></Configuration>");  // another provider
    EXPECT_TRUE(Load());
    EXPECT_EQ(VxCC(), 0);
    EXPECT_EQ(IgnoreAddress(), 0);
    EXPECT_EQ(vb::CLng(com::Get(config_, "PostalCodeCaptionIndex")), 0);
}

TEST_F(clsVxCCConfigTest, OptionsOfTheUKRow) {
    struct Row {
        const char* id;
        std::string options;
        int vxcc;
        int ignoreAddress;
    } rows[] = {
        {"vxcc-only", "<Configuration><UKSelvane><VxCC>1</VxCC></UKSelvane></Configuration>", 1, 0},
        {"both", "<Configuration><UKSelvane><VxCC>1</VxCC><IgnoreAddress>1</IgnoreAddress></UKSelvane></Configuration>",
         1, 1},
        {"not-a-number", "<Configuration><UKSelvane><VxCC>yes</VxCC><IgnoreAddress>1</IgnoreAddress></UKSelvane>"
                         "</Configuration>",
         0, 1},
        {"other-elements-ignored", "<Configuration><Other>9</Other><UKSelvane><VxCC>1</VxCC></UKSelvane></Configuration>",
         1, 0},
        {"not-xml", "VxCC=1", 3, 4},
        {"empty", "", 3, 4},
        {"no-section", "<Configuration><VxCC>1</VxCC></Configuration>", 3, 4},
    };
    // 3 and 4 occur in no stored text here. Where a UKSelvane section is read, both numbers are
    // replaced, a missing or non-numeric element giving 0: "vxcc-only" turns 3, 4 into 1, 0. Where
    // the text is no XML or lacks the section, 3 and 4 stay. Load answers True in both cases.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Store only inserts, so the previous case's row has to go first.
        Run("DELETE FROM VxEFT_ProjectConfiguration");
        Store(kUKProviderID, row.options);
        Set(3, 4);
        EXPECT_TRUE(Load());
        EXPECT_EQ(VxCC(), row.vxcc);
        EXPECT_EQ(IgnoreAddress(), row.ignoreAddress);
    }
}

TEST_F(clsVxCCConfigTest, ADocumentWithAnOutsideEntityIsNotLoaded) {
    const std::string secretPath = "C:\\secret.txt";
    {
        std::ofstream out(files::MapPath(secretPath).host);
        out << "1";
    }
    // The entity must name the real file on the host; with a wrong path the test could pass just
    // because nothing was found there.
    const std::string host = files::MapPath(secretPath).host.string();
    Store(kUKProviderID, "<?xml version=\"1.0\"?><!DOCTYPE Configuration [<!ENTITY x SYSTEM \"file://" + host +
                             "\">]><Configuration><UKSelvane><VxCC>&x;</VxCC></UKSelvane></Configuration>");
    Set(3, 4);
    EXPECT_TRUE(Load());
    // The file holds "1", so an expanded entity would give 1 here, and a section read without it
    // would not leave 3 and 4.
    EXPECT_EQ(VxCC(), 3);
    EXPECT_EQ(IgnoreAddress(), 4);
}

TEST_F(clsVxCCConfigTest, LoadWithoutADatabaseAnswersFalse) {
    // Without a database Load answers False, unlike a missing row or an unreadable text, and the
    // value set before stays.
    gobjDatabase = {};
    Set(3, 4);
    EXPECT_FALSE(Load());
    EXPECT_EQ(VxCC(), 3);
}

TEST_F(clsVxCCConfigTest, LoadXMLBuildsTheStoredFormFromTheSettingsValues) {
    // LoadXML takes its numbers from these globals, not from the object's own properties, which
    // this test never sets.
    gintVxCC = 1;
    gintIgnoreAddress = 0;
    EXPECT_EQ(vb::CStr(com::Call(config_, "LoadXML")),
              "<Configuration><UKSelvane><VxCC>1</VxCC><IgnoreAddress>0</IgnoreAddress></UKSelvane></Configuration>");
    gintIgnoreAddress = 1;
    const std::string text = vb::CStr(com::Call(config_, "LoadXML"));
    // What it builds loads back.
    Store(kUKProviderID, text);
    EXPECT_TRUE(Load());
    EXPECT_EQ(VxCC(), 1);
    EXPECT_EQ(IgnoreAddress(), 1);
}

TEST_F(clsVxCCConfigTest, LoadObjectWritesTheSharedInstance) {
    const vb::ObjectRef other = com::CreateObject(kVxCCConfigProgId);
    com::Call(other, "LoadObject", vb::Variant(std::string("<Configuration><UKSelvane><VxCC>1</VxCC></UKSelvane></Configuration>")));
    // The call goes to the second object, yet its own value stays 0 and the 1 arrives in config_,
    // the instance held by gobjVxCCConfig.
    EXPECT_EQ(vb::CInt(com::Get(other, "VxCC")), 0);
    EXPECT_EQ(VxCC(), 1);
}

} // namespace
} // namespace vx::eft::testing
