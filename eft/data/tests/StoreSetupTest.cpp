// StoreSetupTest.cpp - the add-in's part of the sample store, made by its
// setup step on a store that has the host's part: the add-in key, the nine
// tables and their rows, the hook list, the session-variable slots, a
// second run, an older database, a till without a register and VUR 2009;
// and the module entry that the till program runs.
#include "eft/data/StoreSetup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/AddInDatabaseTest.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostDatabase.h"
#include "host/HostRegistry.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Transcript.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
const std::string kHooks = std::string(host::DozezRoot) + "\\Hooks";

class StoreSetupTest : public testing::AddInDatabaseTest {
protected:
    static StoreSetupOptions Options(const std::string& programActivate = "") {
        StoreSetupOptions o;
        o.password = host::StorePassword("");
        o.programActivate = programActivate;
        return o;
    }
    static std::optional<std::string> AddIn(const char* name) { return host::ReadHostValue(kAddInKey, name); }
    static std::optional<std::string> Hook(const std::string& entry, const char* name) {
        return host::ReadHostValue(kHooks + "\\" + entry, name);
    }
    // Every value of the keys the step writes and every row of its tables.
    std::map<std::string, std::string> Snapshot() {
        std::map<std::string, std::string> all;
        auto key = [&](const std::string& path) {
            for (const auto& v : registry::KeyValues(registry::HKEY_LOCAL_MACHINE, path)) all[path + "|" + v.name] = v.bytes;
        };
        key(kAddInKey);
        key("SOFTWARE\\Zarezuzedu\\Session Variables");
        key(kHooks);
        for (const auto& entry : registry::SubkeyNames(registry::HKEY_LOCAL_MACHINE, kHooks)) key(kHooks + "\\" + entry);
        for (const char* table : {"VxEFT_Configuration", "VxEFT_Settings"}) {
            int n = 0;
            for (const auto& row : Rows(std::string("SELECT * FROM ") + table)) {
                std::string text;
                for (const auto& v : row) text += v + "|";
                all[std::string(table) + "#" + std::to_string(++n)] = text;
            }
        }
        return all;
    }
};

TEST_F(StoreSetupTest, MakesTheAddInsPartOfTheStore) {
    SetupStore(Options());

    // The add-in key: a coded password that decodes to the login's, the
    // host's own catalogue, the default mode and the peers on loopback.
    const auto coded = AddIn("Password");
    ASSERT_TRUE(coded);
    EXPECT_NE(*coded, host::StorePassword(""));
    EXPECT_EQ(vb::MakeObject<clsEncrypt>()->DeCode(*coded), host::StorePassword(""));
    EXPECT_EQ(AddIn("Initial Catalog"), "VxStore");
    EXPECT_EQ(AddIn("Add On Program"), "ZIVA");
    EXPECT_EQ(AddIn("ProgramActivate"), "");
    // A number, or the tender hook cannot start any provider window.
    EXPECT_EQ(AddIn("DeviceTimeOut"), "60");
    for (const char* peer : {"IPAddress", "KittockIPAddress", "PortwayIPAddress", "PellamForPCIPAddress",
                             "MPSBIPAddress"}) {
        EXPECT_EQ(AddIn(peer), "127.0.0.1") << peer;
    }

    for (const auto& text : ExistenceTexts()) EXPECT_FALSE(Rows(text).empty()) << text;

    // The five hooks fill the host's first five empty entries.
    struct Entry {
        const char* subkey;
        const char* objectName;
        const char* hookType;
        const char* caption;
    } entries[] = {
        {"000", "EFT.clsModifyReceipt", "1", "Print Receipt Hook"},
        {"001", "EFT.clsPostTender", "0", "Post Tender Hook"},
        {"002", "EFT.clsShowTender", "2", "Vx Zuvevo Vazodo Hook"},
        {"003", "EFT.clsSpain", "8", "Spanish EFT Service End/Close"},
        {"004", "EFT.clsStartPOS", "7", "NZ EFT Hook Start POS "},
    };
    EXPECT_EQ(host::ReadHostValue(kHooks, "Count"), "5");
    for (const auto& e : entries) {
        SCOPED_TRACE(e.subkey);
        EXPECT_EQ(Hook(e.subkey, "ObjectName"), e.objectName);
        EXPECT_EQ(Hook(e.subkey, "HookType"), e.hookType);
        EXPECT_EQ(Hook(e.subkey, "Parameter"), "1");
        EXPECT_EQ(Hook(e.subkey, "Caption"), e.caption);
    }
    EXPECT_EQ(Hook("005", "ObjectName"), "");
    const auto runs = host::ReadHooks(host::Product::Dozez);
    ASSERT_EQ(runs.size(), 5u) << "the host runs every entry";

    // The register's row (ID 7, not its number 1) prints on printer 1, the
    // UK card slips too (PCR); the settings row shows the tender screen.
    EXPECT_EQ(Rows("SELECT RegisterID, Printer1, Printer2, EComm, PCR FROM VxEFT_Configuration"),
              (std::vector<std::vector<std::string>>{{"7", "-1", "0", "-1", "-1"}}));
    EXPECT_EQ(Rows("SELECT UseVeRovuda, FooterLine2, ReceiptName FROM VxEFT_Settings"),
              (std::vector<std::vector<std::string>>{{"-1", "Vx Sample Store", "POS Receipt"}}));

    for (int n = 1; n <= 10; ++n) {
        const auto slot = host::ReadHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", std::to_string(n));
        EXPECT_EQ(slot, n <= 4 ? "Vx Zuvevo Vazodo - " + std::to_string(n) : "") << n;
    }

    // The files the add-in's areas leave in its folder: the receipt
    // templates with their session-variable slots, the pad script.
    for (const char* name : {"Dummy_ANZ_40Col_Receipt_Type-B_V1.04.xml", "Dummy_NZ_40Col_Receipt_Type-B_V1.05.xml",
                             "Dummy_SA_40Col_Receipt_Type-B_V1.05.xml", "ORLSignatureCapture.BIN"}) {
        std::ifstream in(files::MapPath(AppPathFile(name)).host, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(text.empty()) << name;
        if (std::string(name).ends_with(".xml")) {
            EXPECT_NE(text.find("SessionVariable1"), std::string::npos) << name;
        }
    }

    // Create ran in the console, and the set-up's password for the gateway
    // is in no record of what its operator did.
    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u) << forms::transcript::Text();
    EXPECT_EQ(boxes[0].prompt, "Task Completed Successfully !");
    for (const auto& entry : forms::transcript::Entries()) {
        EXPECT_FALSE(entry.text.starts_with("type") && entry.text.ends_with("frmLogin.txtPassword")) << entry.text;
    }

    // The console's process ends afterwards: nothing of the step is left in
    // the add-in's module-wide values.
    EXPECT_FALSE(gobjDatabase);
    EXPECT_TRUE(gstrRegisterID.empty());
}

TEST_F(StoreSetupTest, SecondRunChangesNothing) {
    SetupStore(Options("7"));
    const auto first = Snapshot();
    SetupStore(Options("7"));
    EXPECT_EQ(Snapshot(), first);
}

TEST_F(StoreSetupTest, OlderTablesGetTheirMissingColumns) {
    gobjSQL = sql_;
    CreateTables({"[Printer1]", "[Printer2]", "[EComm]", "[Updated]"});
    ASSERT_FALSE(Succeeds("SELECT Printer1 FROM VxEFT_Configuration"));
    SetupStore(Options());
    for (const char* text : {"SELECT Printer1, Printer2, EComm FROM VxEFT_Configuration",
                             "SELECT Updated FROM VxEFT_ChangedTenders"}) {
        EXPECT_TRUE(Succeeds(text)) << text;
    }
    EXPECT_EQ(Rows("SELECT Printer1 FROM VxEFT_Configuration"), (std::vector<std::vector<std::string>>{{"-1"}}));
}

// The console does not open on such a till, so Create makes nothing.
TEST_F(StoreSetupTest, TillWithoutARegisterNumberFailsWithTheConsolesMessage) {
    host::WriteHostValue(std::string(host::DozezRoot) + "\\POSUser\\Register", "Number", "");
    try {
        SetupStore(Options());
        FAIL() << "the set-up went through";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Description(), "Please Configure Register to be used, from ZIVA/SMS - Administrator/Manager");
    }
    for (const auto& text : ExistenceTexts()) EXPECT_TRUE(Rows(text).empty()) << text;
    EXPECT_EQ(host::ReadHostValue(kHooks, "Count"), "0");
    EXPECT_EQ(AddIn("Add On Program"), "ZIVA");
}

// Only the tender hook's entry is missing and its subkey refuses writes:
// the later entries are present, yet the set-up fails.
TEST_F(StoreSetupTest, RefusedHookEntryFailsTheSetup) {
    const char* present[] = {"EFT.clsModifyReceipt", "EFT.clsPostTender", "EFT.clsSpain", "EFT.clsStartPOS"};
    for (int i = 0; i < 4; ++i) host::WriteHostValue(kHooks + "\\00" + std::to_string(i), "ObjectName", present[i]);
    host::WriteHostValue(kHooks, "Count", "4");
    ASSERT_EQ(registry::SetKeyReadOnly(registry::HKEY_LOCAL_MACHINE, (kHooks + "\\004").c_str(), true), 0);
    try {
        SetupStore(Options());
        ADD_FAILURE() << "the set-up went through";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Description(), "Install Failure!!!");
    }
    ASSERT_EQ(registry::SetKeyReadOnly(registry::HKEY_LOCAL_MACHINE, (kHooks + "\\004").c_str(), false), 0);
    EXPECT_EQ(Hook("004", "ObjectName"), "");
    EXPECT_EQ(host::ReadHostValue(kHooks, "Count"), "4");
}

TEST_F(StoreSetupTest, ModuleEntryTakesTheSettingsAndReportsFailures) {
    char message[256];
    const std::string good = "Password=" + host::StorePassword("") + "\nProgramActivate=11\n";
    EXPECT_EQ(VxEftSetupStore(good.c_str(), message, sizeof message), 0) << message;
    EXPECT_EQ(AddIn("ProgramActivate"), "11");
    EXPECT_EQ(Rows("SELECT PCR FROM VxEFT_Configuration"), (std::vector<std::vector<std::string>>{{"0"}}))
        << "PCR is the UK card slips' switch; another provider's till keeps it off";

    EXPECT_NE(VxEftSetupStore("Colour=blue\n", message, sizeof message), 0);
    EXPECT_STREQ(message, "unknown setting \"Colour\"");

    // A wrong password is refused by the server before anything is made.
    EXPECT_NE(VxEftSetupStore("Password=wrong\n", message, sizeof message), 0);
    EXPECT_NE(std::string(message), "");
}

class StoreSetupVurTest : public StoreSetupTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
};

TEST_F(StoreSetupVurTest, Vur2009StoreGetsTheTablesOnly) {
    SetupStore(Options());
    for (const auto& text : ExistenceTexts()) EXPECT_FALSE(Rows(text).empty()) << text;
    EXPECT_EQ(host::ReadHostValue(kHooks, "Count"), "0");
    EXPECT_TRUE(Rows("SELECT * FROM VxEFT_Configuration").empty());
    EXPECT_TRUE(Rows("SELECT * FROM VxEFT_Settings").empty());
    EXPECT_EQ(AddIn("Add On Program"), "ZIVA");
}

} // namespace
} // namespace vx::eft
