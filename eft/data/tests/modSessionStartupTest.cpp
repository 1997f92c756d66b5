// modSessionStartupTest.cpp - the add-in's start-up on the sample store: a
// classic "ZIVA" till, the provider modes with recording popups and provider
// classes, the host's version and data folder, and the new-register row of a
// VUR 2009 host.
#include "eft/data/modSessionStartup.h"

#include <gtest/gtest.h>

#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/tests/AddInDatabaseTest.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "eft/data/clsDatabase.h"
#include "host/HostDatabase.h"
#include "host/HostRegistry.h"
#include "platform/forms/MsgBox.h"
#include "host/StoreSeed.h"
#include "platform/files/FileMeta.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Transcript.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/testing/VbTesting.h"

#include <fstream>

namespace vx::eft {
namespace {

using testing::RecordingNeighbours;

// Drives InitialiseObject from registry values and database rows to the session globals, the
// provider objects and the message boxes it leaves behind. SetUp prepares a till that can start,
// and a test then changes the one value it is about before making the call. RecordingNeighbours
// stands in for the popup and provider classes and logs what is created and loaded, while the
// transcript keeps the boxes and Script supplies their answers. A successful start is remembered
// in globals, so a test that starts again under other settings calls ResetStartupState in between.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kDozez = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";

class modSessionStartupTest : public testing::AddInDatabaseTest {
protected:
    void SetUp() override {
        AddInDatabaseTest::SetUp();
        if (HasFatalFailure()) return;
        // The prepared commands are globals shared by the whole process, so they are dropped both
        // before a test and after it.
        ResetPreparedCommands();
        CreateTables();
        const bool vur = StoreSchema() == host::Schema::Vur2009;
        Set("Provider", "SQLOLEDB.1");
        Set("Persist Security Info", "False");
        Set("User ID", "sa");
        // The registry holds the password in the form clsEncrypt codes it, not as plain text.
        Set("Password", vb::MakeObject<clsEncrypt>()->Code(host::StorePassword("")));
        Set("Initial Catalog", "VxStore");
        Set("Data Source", "(local)");
        Set("Connect Timeout", "15");
        Set("Add On Program", "ZIVA");
        // Mode 7 creates no provider object during the start, so tests that keep it can do without
        // RecordingNeighbours.
        Set("ProgramActivate", "7");
        db_->Execute(sql_->InsertVxEFT_Settings_First());
        if (!vur) {
            // The register is set just long enough to build the insert text. It is cleared again
            // so that InitialiseObject has to find register 7 by itself. A VUR 2009 store gets no
            // row here, because its test expects the start to add one.
            gstrRegisterID = "7";
            db_->Execute(sql_->InsertVxEFT_Configuration_First());
            gstrRegisterID.clear();
        }
        PlaceRules("1.30.0551.0");
    }
    void TearDown() override {
        // The add-in's own globals are released first, before the base class runs its teardown.
        ResetPreparedCommands();
        ResetDatabase();
        ResetEncrypt();
        AddInDatabaseTest::TearDown();
    }
    static void Set(const char* name, const std::string& value) { host::WriteHostValue(kAddInKey, name, value); }
    static void PlaceRules(const std::string& version) {
        const std::string path = host::HostFolder(host::Product::Dozez) + "\\QSRules.dll";
        // The host folder is a Windows path, and MapPath turns it into the path of the real file
        // behind it.
        const auto mapped = files::MapPath(path).host;
        // The content is only a stub. The version that the start reads comes from the metadata
        // written below.
        std::ofstream(mapped, std::ios::binary) << "MZ";
        files::FileMeta meta;
        meta.fileVersion = version;
        ASSERT_TRUE(files::WriteFileMeta(mapped, meta));
    }
    static std::vector<std::string> Prompts() {
        std::vector<std::string> prompts;
        for (const auto& box : forms::transcript::Boxes()) prompts.push_back(box.prompt);
        return prompts;
    }
};

TEST_F(modSessionStartupTest, ClassicTillStartsOnceAndKeepsItsAnswer) {
    // The columns hold -1 for true, and the start turns that into the text "True". Printer2 is not
    // set here and comes out as "False".
    db_->Execute("UPDATE VxEFT_Configuration SET PCR = -1, Printer1 = -1 WHERE RegisterID = 7");
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    EXPECT_TRUE(gflagInitialised);
    EXPECT_EQ(gstrRegisterID, "7");
    EXPECT_EQ(gstrPCRValue, "True");
    EXPECT_EQ(gstrPrinter1Value, "True");
    EXPECT_EQ(gstrPrinter2Value, "False");
    EXPECT_EQ(gstrMotsValue, gstrRegisterMotsValue);
    EXPECT_EQ(gConfiguration.ReceiptName, "POS Receipt");
    EXPECT_EQ(gConfiguration.MaximumNoOfUsers, 4);
    // Only the first two parts of the rules file's version count: "1.30.0551.0" becomes the number
    // 1.3.
    EXPECT_EQ(gdblRMSVersionValue, 1.3);
    EXPECT_EQ(gintEDCSoftware, 5);
    EXPECT_FALSE(gobjPopup) << "mode 7 makes its popup on first use";
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();

    // Neither the registry nor the database is read again.
    db_->Execute(sql_->DropVxEFT_SettingsTable());
    Set("Add On Program", "none");
    // The answer can only come from the remembered start, since the settings table is gone and the
    // program name has changed.
    EXPECT_TRUE(InitialiseObject());
}

TEST_F(modSessionStartupTest, FailuresBeforeTheRegisterIsKnown) {
    // The program name is compared with its case, so "ziva" is another program. The start is
    // refused without a box, which is why no answer is scripted.
    Set("Add On Program", "ziva");
    EXPECT_FALSE(InitialiseObject());
    EXPECT_TRUE(Prompts().empty());

    Set("Add On Program", "ZIVA");
    host::WriteHostValue(std::string(kDozez) + "\\POSUser\\Register", "Number", "");
    // Answers are queued before the call, because the box opens while InitialiseObject is running.
    Script({forms::step::Answer(forms::vbOK)});
    EXPECT_FALSE(InitialiseObject());
    EXPECT_EQ(Prompts(), (std::vector<std::string>{
                             "Please Configure Register to be used, from ZIVA/SMS - Administrator/Manager"}));
    EXPECT_FALSE(gflagInitialised);
}

TEST_F(modSessionStartupTest, HostVersionReadsTheSameUnderACommaLocale) {
    // Spanish uses the comma as its decimal sign and the point to group digits, so a conversion
    // that followed the locale could read "1.30" as 130.
    vb::testing::LocaleScope comma("es-ES");
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    EXPECT_EQ(gdblRMSVersionValue, 1.3);
}

TEST_F(modSessionStartupTest, UkTillWithAPrinterNeedsItsPrinterType) {
    db_->Execute("UPDATE VxEFT_Configuration SET Printer1 = -1 WHERE RegisterID = 7");
    Set("ProgramActivate", "12");
    Set("ReceiptPrinterOneName", "Rcpt1");
    {
        // The inner block ends the life of these recorders before the second set is created below.
        RecordingNeighbours neighbours;
        // Printer1 is on, so its type is needed, and an empty one makes the start fail. The error
        // handler reports it in a box and the call returns false.
        Set("ReceiptPrinterOneType", "");
        Script({forms::step::Answer(forms::vbOK)});
        EXPECT_FALSE(InitialiseObject());
        ASSERT_FALSE(Prompts().empty());
        // The comparison looks for the function name and the error line only, so the rest of the
        // box text may vary.
        EXPECT_NE(Prompts()[0].find("Function Name InitialiseObject in ModSession\r\nError at Line 20"),
                  std::string::npos)
            << forms::transcript::Text();
    }
    // The failed start got part of the way, so the globals it set are put back before the next
    // attempt.
    ResetStartupState();
    RecordingNeighbours neighbours;
    Set("ReceiptPrinterOneType", "0");
    Set("ReceiptPrinterTwoType", "4");
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    EXPECT_EQ(gstrReceiptPrinterAvailable, "True");
    EXPECT_EQ(gintPrinterOneType, 0);
    EXPECT_EQ(gstrPrinterOneName, "Rcpt1");
}

TEST_F(modSessionStartupTest, BlankDataPathBecomesDriveC) {
    // A path of spaces is treated like a missing one and becomes the root of drive C. The empty
    // Software value gives 3, where the unchanged store gives 5.
    host::WriteHostValue(std::string(kDozez) + "\\POSUser\\EDC", "DataPath", "   ");
    host::WriteHostValue(std::string(kDozez) + "\\POSUser\\EDC", "Software", "");
    Set("RecallType", "2");
    // The registry says 2, but the planted 1 survives: this start does not load the recall type.
    gLocalSettings.gintRecallType = 1;
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    EXPECT_EQ(gstrDataDirectory, "C:\\");
    EXPECT_EQ(gintEDCSoftware, 3);
    EXPECT_EQ(gLocalSettings.gintRecallType, 1);
}

TEST_F(modSessionStartupTest, ModesWithoutPopupAreRefused) {
    for (const char* mode : {"0", "14", "15"}) {
        SCOPED_TRACE(mode);
        // Prompts() returns every box in the transcript, so without this the second mode would be
        // compared with two messages. No reset of the start-up state is needed, because a refused
        // start is not remembered and the next call tries again.
        forms::transcript::Clear();
        Set("ProgramActivate", mode);
        Script({forms::step::Answer(forms::vbOK)});
        EXPECT_FALSE(InitialiseObject());
        EXPECT_EQ(Prompts(), (std::vector<std::string>{"Please select the EFT Program Type from VeRovuda"}));
    }
}

TEST_F(modSessionStartupTest, EachModeCreatesItsProviderObjects) {
    struct Row {
        const char* id;
        std::string mode;
        std::vector<std::string> events;
    };
    // The events are compared in exact order, and the number after # counts the objects of one
    // class within one row. Modes 12 and 2 differ in clsPellamExch alone, and both create and load
    // clsVxCCConfig twice. An empty mode behaves like 2, mode 13 creates its exchange twice, and
    // mode 7 creates nothing.
    const std::vector<Row> rows = {
        {"uk-terminal", "12",
         {"New frmUKPopup#1", "New clsVxCCConfig#1", "Load clsVxCCConfig#1", "New clsPellamExch#1",
          "New clsTrackData#1", "New clsVxCCConfig#2", "Load clsVxCCConfig#2"}},
        {"uk", "2",
         {"New frmUKPopup#1", "New clsVxCCConfig#1", "Load clsVxCCConfig#1", "New clsTrackData#1",
          "New clsVxCCConfig#2", "Load clsVxCCConfig#2"}},
        {"empty-is-uk", "",
         {"New frmUKPopup#1", "New clsVxCCConfig#1", "Load clsVxCCConfig#1", "New clsTrackData#1",
          "New clsVxCCConfig#2", "Load clsVxCCConfig#2"}},
        {"mpsb", "13", {"New clsMPSBExch#1", "New frmMPSBPopUp#1", "New clsMPSBExch#2"}},
        {"icverify", "9",
         {"New frmUSICVPopup#1", "New clsICVerifyConfig#1", "Load clsICVerifyConfig#1", "New clsICVerifyExch#1"}},
        {"new-zealand", "10",
         {"New frmCorvanePopUp#1", "New clsCorvaneExch#1", "New clsCorvaneConfig#1", "Load clsCorvaneConfig#1"}},
        {"spain", "7", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Without the reset the second row would get the remembered answer of the first, and its
        // event list would stay empty.
        ResetStartupState();
        RecordingNeighbours neighbours;
        Set("ProgramActivate", row.mode);
        // The host name is expected in the local settings after each of these modes, including
        // those that create no Pellam object.
        Set("PellamHost", "web.example");
        ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
        EXPECT_EQ(RecordingNeighbours::Events(), row.events);
        EXPECT_EQ(gLocalSettings.gstrPellamHost, "web.example");
    }
    EXPECT_FALSE(gobjPopup) << "no popup for mode 7";
}

TEST_F(modSessionStartupTest, MpsbKeepsTheSecondExchangeAndUkModesFlagTheConfiguration) {
    RecordingNeighbours neighbours;
    Set("ProgramActivate", "13");
    ASSERT_TRUE(InitialiseObject());
    // The start creates two exchanges in this mode. Calling Load on the one the global holds shows
    // which it is: the event names #2, so the second replaced the first.
    const vb::ObjectRef kept = gobjMPSBExch;
    com::Call(kept, "Load");
    EXPECT_EQ(RecordingNeighbours::Events().back(), "Load clsMPSBExch#2");
    EXPECT_FALSE(gflagVxCCConfigLoaded);
}

TEST_F(modSessionStartupTest, FailingTableCheckStartsWithoutProviderObjects) {
    RecordingNeighbours neighbours;
    Set("ProgramActivate", "9");
    // With this table gone the check fails after the popup is made, and the configuration and
    // exchange objects are skipped. The start still returns true with one event, where a complete
    // start in mode 9 logs four.
    db_->Execute(sql_->DropVxEFT_ChangedTenders());
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    EXPECT_EQ(RecordingNeighbours::Events(), (std::vector<std::string>{"New frmUSICVPopup#1"}));
    EXPECT_FALSE(gobjICVerifyExch);
}

TEST_F(modSessionStartupTest, MissingClassEndsInTheErrorBox) {
    // The named class is left out of the registered ones, so creating it fails in the middle of a
    // mode 12 start.
    RecordingNeighbours neighbours({"clsPellamExch"});
    Set("ProgramActivate", "12");
    Script({forms::step::Answer(forms::vbOK, "InitialiseObject in ModSession")});
    EXPECT_FALSE(InitialiseObject());
    EXPECT_FALSE(gflagInitialised);
}

// The host session's one member the start-up calls: openRecordSet, run on a
// connection to the store's file under the catalogue name `catalog`.
class CatalogueSession : public com::Dispatchable<CatalogueSession> {
public:
    // The catalogue name is registered for the same host.db file. The session therefore sees the
    // store's own tables while its connection carries whatever name the test chose.
    explicit CatalogueSession(const std::string& catalog) {
        ado::SimulatedServer::AddDatabase(catalog, "host.db");
        host::HostConnectionSettings settings;
        settings.catalog = catalog;
        db_ = host::OpenHostDatabase(settings);
    }
    // Late-bound callers find the method by name in this table, which is built once, on first use.
    // ReadOnly is accepted as an optional argument, but the handler uses the SQL text alone.
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<CatalogueSession>("Session")
                .Method("openRecordSet",
                        {com::ByVal(com::ArgType::String, "SQL"), com::Optional(com::ArgType::Boolean, "ReadOnly")},
                        [](CatalogueSession& s, auto a) { return vb::Variant(s.db_->Execute(a[0].GetString())); })
                .Build();
        return table;
    }

private:
    vb::Ref<ado::Connection> db_;
};

TEST_F(modSessionStartupTest, CatalogueCheckOnADozezHostShowsItsMessageOnce) {
    gflagFromPOSHook = true;
    // The add-in's own catalogue is "VxStore", so this name differs from it in case and nothing
    // else.
    gobjSession = vb::ObjectRef(new CatalogueSession("VXSTORE"));
    EXPECT_TRUE(InitialiseObject()) << "names that differ in case only pass";

    ResetStartupState();
    gflagFromPOSHook = true;
    gobjSession = vb::ObjectRef(new CatalogueSession("OtherStore"));
    // One answer is enough for two starts. The first shows the box and fails, and the second fails
    // again without showing it.
    Script({forms::step::Answer(forms::vbOK)});
    EXPECT_FALSE(InitialiseObject());
    EXPECT_FALSE(InitialiseObject());
    EXPECT_EQ(Prompts(),
              (std::vector<std::string>{"Vx Tender and ZIVA Database are different. Application will Close."}));
}

TEST_F(modSessionStartupTest, CatalogueCheckOnAQuickSellHostShowsItsMessageEveryTime) {
    const std::string root = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";
    // "ZOV" makes the start read the host's values under the QuickSell root, so the register
    // number and the catalogue are written there.
    Set("Add On Program", "ZOV");
    host::WriteHostValue(root + "\\POSUser\\Register", "Number", "1");
    // On this host the catalogue to compare comes from the registry, so no session object is
    // needed.
    host::WriteHostValue(root + "\\Server\\Database", "Initial Catalog", "OtherStore");
    EXPECT_TRUE(InitialiseObject()) << "no check before a hook ran";

    ResetStartupState();
    // The same mismatch passed a moment ago. The catalogues are compared only when the start comes
    // from a hook of the till.
    gflagFromPOSHook = true;
    // Two answers are needed here, because this host's check shows its box on each failed start
    // and not just on the first.
    Script({forms::step::Answer(forms::vbOK), forms::step::Answer(forms::vbOK)});
    EXPECT_FALSE(InitialiseObject());
    EXPECT_FALSE(InitialiseObject());
    const std::string message = "Vx Tender and Quick Sell Database are different. Application will Close.";
    EXPECT_EQ(Prompts(), (std::vector<std::string>{message, message}));
}

class modSessionStartupVurTest : public modSessionStartupTest {
protected:
    // The inherited SetUp calls this virtual method, so the choice also decides that no
    // configuration row is seeded.
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
};

TEST_F(modSessionStartupVurTest, NewRegisterGetsItsDefaultRowAndReadsIt) {
    gflagPOS2009 = true;
    gstrRegisterID = "7";
    db_->Execute("DELETE FROM VersionHistory");
    // The table is reduced to one known row. The start keeps its text as it is and also reads the
    // first two parts as a number, so "1.10.0020" gives 1.1.
    db_->Execute("INSERT INTO VersionHistory (Version) VALUES ('1.10.0020')");
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    EXPECT_EQ(gdblPOS2009Version, 1.1);
    EXPECT_EQ(gstrPOS2009Version, "1.10.0020");
    EXPECT_EQ(gintEDCSoftware, 3);
    EXPECT_EQ(gstrDataDirectory, gstrAppPath + "\\");
    EXPECT_EQ(gstrPrinter1Value, "False");
    EXPECT_EQ(gstrReceiptPrinterAvailable, "False");
    // The fixture added no row for register 7, so the one counted here was inserted by the start,
    // and inserted once.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VxEFT_Configuration WHERE RegisterID = 7"),
              (std::vector<std::vector<std::string>>{{"1"}}));
}

} // namespace
} // namespace vx::eft

namespace vx::eft {
namespace {

TEST_F(modSessionStartupTest, SmallHelpersOfTheModule) {
    std::string name = "O'Neil";
    // QuoteSql doubles the quotes in the caller's own string and returns that text within quotes.
    // A second call on the same variable would double them again and turn O''Neil into O''''Neil.
    EXPECT_EQ(QuoteSql(name), "'O''Neil'");
    EXPECT_EQ(name, "O''Neil");
    std::string plain = "a'b";
    EXPECT_EQ(QuoteSql(plain), "'a''b'");
    EXPECT_EQ(AppPathFile("VeRovuda.ini"), "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VeRovuda.ini");
    // The time comes out on a 12-hour clock with its suffix: 14:05:09 becomes 02:05:09 PM.
    EXPECT_EQ(FormatDateTimeText("2026-03-02 14:05:09"), "2026-03-02 02:05:09 PM");
    // The translator has to exist first, because InitialiseResources gives it the path of its text
    // file, built from the application path.
    gobjTranslate = vb::MakeObject<clsTranslate>();
    InitialiseResources();
    EXPECT_EQ(gstrAppPath, "C:\\Program Files\\Zarezuzedu\\Vx Tender");
    EXPECT_EQ(gobjTranslate->FileName(), gstrAppPath + "\\VeRovuda.ini");
}

} // namespace
} // namespace vx::eft
