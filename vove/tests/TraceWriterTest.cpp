/*
 * Checks where trace lines go and what they look like: the file name depends on the level, the
 * running mode and the user key, and a line carries the time, thread, level and a bounded text.
 * The settings are read by Init, so each case sets them first, opens a store, writes and then
 * reads the file back. Undated files are emptied by Init, while levels 2 and 3 write to files with
 * the date in their name.
 */
#include "vove/TraceWriter.h"

#include "vove/ResultCodes.h"
#include "vove/testing/VoveTest.h"

#include <regex>

#include <gtest/gtest.h>

namespace vx::vove {
namespace {

using testing::DataFolderOf;
using testing::VoveTest;

class TraceWriterTest : public VoveTest {
protected:
    static std::string Folder() { return DataFolderOf(kAllUsers); }
};

TEST_F(TraceWriterTest, FileNamesFollowTheLevelTheModeAndTheKey) {
    struct Row {
        const char* id;
        const char* level;
        bool server;
        const char* file;      // where a level-2 line of "comunPE.tra" goes; "" nowhere
    };
    const Row rows[] = {
        {"level-2-all-users", "2", false, "comunPE-0303-0042.tra"},
        {"level-3-server", "3", true, "comunPE-0303.tra"},
        {"level-1", "1", false, ""},
        {"level-0", "0", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SetUserValue(kAllUsers, "TraceLevel", row.level);
        SetUserValue(kAllUsers, "RunningMode", row.server ? "server" : "CLIENT");
        CDatos store;
        bool wasClean = false;
        ASSERT_EQ(store.Init(wasClean), kDatosOk);
        // At level 1 or 0 this level-2 line is above the configured level and is dropped.
        store.Trace(2, kTraceComun, "line %d", 2);
        if (*row.file) {
            EXPECT_NE(FileBytes(Folder() + row.file).find(" 2 line 2\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(FileBytes(Folder() + "comunPE.tra"), "");
        }
        store.End();
        // Clears the folder after End, so that the next row cannot find a line left by this one.
        std::filesystem::remove_all(HostPath(Folder()));
    }
}

TEST_F(TraceWriterTest, DatedFileOfAPerUserTillCarriesItsKey) {
    SeedUserKey("TILL7$ana", "2");
    // Another user and client are needed to get a per-user key, hence the child process.
    auto till = StartTill("ana", "TILL7", [](kernel::testing::ChildChannel&) {
        CDatos store;
        bool wasClean = false;
        if (store.Init(wasClean) != kDatosOk) return 2;
        store.Trace(2, kTraceComun, "per user");
        return store.End() == kDatosOk ? 0 : 3;
    });
    ASSERT_EQ(till->Join(), 0);
    EXPECT_NE(FileBytes(DataFolderOf("TILL7$ana") + "comunPE-0303-TILL7$ana.tra").find(" 2 per user\r\n"),
              std::string::npos);
}

TEST_F(TraceWriterTest, LevelZeroWritesNothingAndInitEmptiesTheUndatedFiles) {
    SetUserValue(kAllUsers, "TraceLevel", "1");
    ASSERT_EQ(Init(), kDatosOk);
    datos().Trace(1, kTraceInter, "from the first Init");
    datos().End();
    // Proves that the first session left text behind; otherwise the empty files after the second
    // Init would show nothing.
    ASSERT_NE(FileBytes(Folder() + "interPE.tra"), "");
    SetUserValue(kAllUsers, "TraceLevel", "0");
    ASSERT_EQ(Init(), kDatosOk);
    for (const char* base : {kTraceTradu, kTraceComun, kTraceInter, kTraceDatos}) {
        datos().Trace(1, base, "nothing at level 0");
        EXPECT_EQ(FileBytes(Folder() + base), "") << base;
    }
    // Level 0 must not create dated files either, so every name in the folder is searched for the
    // date.
    for (const auto& entry : std::filesystem::directory_iterator(HostPath(Folder()))) {
        EXPECT_EQ(entry.path().filename().string().find("-0303"), std::string::npos) << entry.path();
    }
}

TEST_F(TraceWriterTest, LineHoldsTimeThreadLevelAndAtMost4096Characters) {
    SetUserValue(kAllUsers, "TraceLevel", "1");
    ASSERT_EQ(Init(), kDatosOk);
    // The clock is set after Init, so the lines written next all carry 09:05:03.007.
    SetClock(2027, 3, 3, 9, 5, 3, 7);
    EXPECT_EQ(datos().Trace(1, kTraceComun, "%s", "x"), kDatosOk);
    // Of 5000 characters TraceText keeps 4096, while the formatted Trace below keeps 4095; the two
    // limits differ by one.
    EXPECT_EQ(datos().TraceText(std::string(5000, 'y').c_str(), 5000, 1, kTraceComun), kDatosOk);
    EXPECT_EQ(datos().Trace(1, kTraceComun, "%s", std::string(5000, 'z').c_str()), kDatosOk);
    const std::string trace = FileBytes(Folder() + "comunPE.tra");
    const std::regex lines("09:05:03\\.007 [0-9A-F]{4,} 1 x\r\n"
                           "09:05:03\\.007 [0-9A-F]{4,} 1 y{4096}\r\n"
                           "09:05:03\\.007 [0-9A-F]{4,} 1 z{4095}\r\n");
    // regex_match must cover the whole file, so an extra line would fail it as well.
    EXPECT_TRUE(std::regex_match(trace, lines)) << trace.substr(0, 80);
}

TEST_F(TraceWriterTest, BadBaseNameAndUnopenableFileAnswer211) {
    SetUserValue(kAllUsers, "TraceLevel", "3");
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_EQ(datos().Trace(1, "otroPE.tra", "x"), kDatosFile);
    TraceWriter writer(datos());
    // A folder in the way of the file.
    std::filesystem::create_directories(HostPath(writer.FileName(0)));
    EXPECT_EQ(writer.Write("x", 1, 1, kTraceTradu), kDatosFile);
    // With the trace file unavailable, the failure is reported as an event of that trace's source.
    EXPECT_EQ(EventTexts(kSourceTradu), std::vector<std::string>{"ERROR opening trace file"});
}

} // namespace
} // namespace vx::vove
