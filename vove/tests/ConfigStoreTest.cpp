/*
 * Covers configuration reads and writes through the store. The section "Error" is looked up in a
 * text file of key lines, the other sections in registry values. Tests seed one of the two sources
 * and then go through Read, which folds the result code and the value into one pair. The last test
 * runs a store of its own in a separate till process and gets its findings back as an exit code.
 */
#include "vove/ConfigStore.h"

#include "vove/ResultCodes.h"
#include "vove/testing/VoveTest.h"

#include <cstring>

#include <gtest/gtest.h>

namespace vx::vove {
namespace {

using kernel::testing::ChildChannel;
using testing::DataFolderOf;
using testing::VoveTest;

class ConfigStoreTest : public VoveTest {
protected:
    // ReadConfig with a zeroed buffer of `room` bytes: the code, and the value.
    std::pair<int, std::string> Read(const char* section, const char* key, int room = 64) {
        std::string buffer(static_cast<std::size_t>(room), '\0');
        // The length goes in as the room in the buffer and comes back as the length of the value.
        int length = room;
        const int code = datos().ReadConfig(section, key, buffer.data(), length);
        // The returned length decides, not a NUL, so a value that fills the buffer is kept whole.
        // On failure the value is emptied, so a failing row can be compared with "".
        buffer.resize(code == kDatosOk ? static_cast<std::size_t>(length) : 0);
        return {code, buffer};
    }
};

// The search finds the line "[Error]" and then takes the first line below it whose whole key
// matches, even past a later section header. So "190" under "[Otros]" is found, and "[Errores]"
// does not pass for "[Error]".
TEST_F(ConfigStoreTest, MessageFileGivesTheFirstKeyLineBelowTheSection) {
    struct Row {
        const char* id;
        std::vector<std::string> lines;
        const char* key;
        int code;
        const char* value;
    };
    const Row rows[] = {
        {"key-after-shorter-key", {"[Otros]", "531=otro", "[Error]", "53=corto", "531=  largo"}, "531", kDatosOk, "largo"},
        {"no-prefix-match", {"[Error]", "53=corto", "532=justo"}, "532", kDatosOk, "justo"},
        {"found-below-a-later-section", {"[Error]", "100=a", "[Otros]", "190=denegada"}, "190", kDatosOk, "denegada"},
        {"value-ends-at-cr", {"[Error]", "500=aprobada sin conexion  "}, "500", kDatosOk, "aprobada sin conexion  "},
        {"missing-key", {"[Error]", "53=corto"}, "531", kDatosNoField, ""},
        {"key-above-the-section", {"531=otro", "[Error]"}, "531", kDatosNoField, ""},
        {"missing-section", {"[Otros]", "531=otro", "[Errores]", "531=x"}, "531", kDatosNoSection, ""},
    };
    // Init runs once while each row rewrites the file, so a read has to see the file as it is now,
    // not as it was at Init.
    ASSERT_EQ(Init(), kDatosOk);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        WriteMessageFile(row.lines);
        EXPECT_EQ(Read("Error", row.key), std::make_pair(row.code, std::string(row.value)));
    }
    // Leading blanks go before the cut: with room for 3, "  largo" gives "lar" and not "  l".
    WriteMessageFile({"[Error]", "531=  largo"});
    EXPECT_EQ(Read("Error", "531", 3), std::make_pair(kDatosOk, std::string("lar")));   // cut to the buffer
    std::filesystem::remove(HostPath(std::string(testing::kInstallFolder) + "MSGPE.INI"));
    EXPECT_EQ(Read("Error", "531").first, kDatosFile);
}

TEST_F(ConfigStoreTest, RegistryValuesAreReadWrittenAndCutToTheBuffer) {
    ASSERT_EQ(Init(), kDatosOk);
    SetUserValue(kAllUsers, "ServerA", "host-a.example");
    EXPECT_EQ(Read("Communications", "ServerA"), std::make_pair(kDatosOk, std::string("host-a.example")));
    EXPECT_EQ(Read("Communications", "ServerA", 4), std::make_pair(kDatosOk, std::string("host")));
    // A missing registry value answers kDatosFile, where a missing key in the message file answers
    // kDatosNoField.
    EXPECT_EQ(Read("Communications", "ServerB").first, kDatosFile);
    EXPECT_EQ(Read("Common", "POS_ID"), std::make_pair(kDatosOk, std::string("0042")));
    // Any other section is a key path of its own.
    SetValueUnder("SOFTWARE\\Otro\\All Users", "Clave", "v");
    // The store adds "\All Users" to the path by itself.
    EXPECT_EQ(Read("SOFTWARE\\Otro", "Clave"), std::make_pair(kDatosOk, std::string("v")));

    // The length must hold the number of characters to write, 4 for "0007".
    int length = 4;
    EXPECT_EQ(datos().UpdateConfig("Common", "Store_ID", "0007", length), kDatosOk);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Shared("Store_ID"), "0007");   // written without a final NUL
    length = 2;
    EXPECT_EQ(datos().UpdateConfig("Interpreter", "AutoCommit", "SI", length), kDatosOk);
    EXPECT_EQ(Read("Interpreter", "AutoCommit"), std::make_pair(kDatosOk, std::string("SI")));
}

// A value only "All Users" has moves a per-user till to "All Users" for the
// rest of the process; shared values never look at the user key.
TEST_F(ConfigStoreTest, PerUserTillFallsBackToAllUsersAndTracesNameThePosAfterwards) {
    SeedUserKey("TILL7$ana", "2");
    // A decoy: reading 9999 in the child would mean that the user key was consulted for a shared
    // value.
    SetUserValue("TILL7$ana", "POS_ID", "9999");
    SetUserValue(kAllUsers, "PendingTimeout", "90");
    auto till = StartTill("ana", "TILL7", [](ChildChannel&) {
        CDatos store;
        bool wasClean = false;
        // Each failed check returns its own number, so the exit code names the step that went
        // wrong.
        if (store.Init(wasClean) != kDatosOk) return 2;
        if (store.UserKey() != "TILL7$ana") return 3;
        int code = 0;
        if (store.ReadSetting("Common", "POS_ID", code) != "0042") return 4;
        // Checked between the two reads, so the move to "All Users" is pinned on the
        // PendingTimeout read and not on the shared one.
        if (store.UserKey() != "TILL7$ana") return 5;
        if (store.ReadSetting("Interpreter", "PendingTimeout", code) != "90") return 6;
        if (store.UserKey() != kAllUsers) return 7;
        store.Trace(1, kTraceInter, "after the fallback");
        return store.End() == kDatosOk ? 0 : 8;
    });
    // The trace files are read only after the child has ended.
    EXPECT_EQ(till->Join(), 0);
    const std::string folder = DataFolderOf("TILL7$ana");
    // The folder stays that of the user key after the fallback, but this file's name now carries
    // the POS number.
    EXPECT_NE(FileBytes(folder + "interPE-0303-0042.tra").find(" 1 after the fallback\r\n"), std::string::npos);
    EXPECT_NE(FileBytes(folder + "datosPE-0303-TILL7$ana.tra"), "<missing>");
}

} // namespace
} // namespace vx::vove
