/*
 * Tests the profile-string functions and ProfileFile on INI files under a fresh root. The free
 * functions are expected to see the file as it is at each call, while a ProfileFile answers from
 * what it read when it was built. Writes are compared byte by byte, so that comments, blank lines
 * and untouched sections are shown to survive. The last tests cover writers that meet: a writer
 * waits on a lock file beside the INI file, reads only once it has its turn, and leaves other
 * files and the file mode alone.
 */
#include "platform/files/Ini.h"

#include "platform/files/FileSystemObject.h"
#include "platform/files/WindowsPath.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/files/tests/TestFiles.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vx::files {
namespace {

using testing::Bytes;
using testing::Put;

constexpr const char* kIni = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VeRovuda.ini";

class IniTest : public testing::FreshRootTest {
protected:
    // The value as the translation table reads it: buffer of `size`, result
    // the first n characters.
    std::string Get(const char* section, const char* key, const char* fallback, std::uint32_t size = 2048,
                    const char* file = kIni) {
        // One byte larger than the size passed on and filled with '#', so that reading buffer[n]
        // stays in bounds even for n equal to size, and a missing terminator shows up as '#'.
        std::vector<char> buffer(size + 1, '#');
        const std::uint32_t n = GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, file);
        // With size 0 there is no room for a terminator, so none is expected.
        if (size > 0) {
            EXPECT_EQ(buffer[n], '\0');
        }
        return std::string(buffer.data(), n);
    }
};

TEST_F(IniTest, ReadsValuesAsTheProfileFunctionsDo) {
    // Longer than the 2048-byte buffer Get uses by default, so a value or fallback made of it is
    // cut to 2047 characters plus the terminator.
    const std::string longText(3000, 'L');
    const std::string table = "; translation table\r\n"
                              "[Default]\r\n"
                              "OK=Aceptar\r\n"
                              "  Cancel  =  Cancelar  \r\n"
                              "Empty=\r\n"
                              "Quoted=\"  spaced  \"\r\n"
                              "Long=" + longText + "\r\n"
                              "[Other]\n"
                              "Only=here\n";
    struct Row {
        const char* id;
        bool file;
        const char* section;
        const char* key;
        std::string fallback;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"no-file-default-trimmed", false, "Default", "Ok  ", "Ok  ", "Ok"},
        {"no-file-null-default", false, "Default", "Ok", "", ""},
        {"key-without-case", true, "Default", "ok", "ok", "Aceptar"},
        {"section-without-case", true, "DEFAULT", "OK", "x", "Aceptar"},
        {"blanks-around-key-and-value", true, "Default", "cancel", "x", "Cancelar"},
        {"empty-value-gives-nothing", true, "Default", "Empty", "Empty", ""},
        {"quotes-removed", true, "Default", "Quoted", "", "  spaced  "},
        {"missing-key-default", true, "Default", "Yes  ", "Yes  ", "Yes"},
        {"other-section-not-used", true, "Default", "Only", "Only", "Only"},
        {"bare-lf-lines", true, "other", "ONLY", "", "here"},
        {"long-default-cut", false, "Default", "K", longText, std::string(2047, 'L')},
        {"long-value-cut", true, "Default", "Long", "", std::string(2047, 'L')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Rows without a file have to remove it, because an earlier row may have put the table
        // there: "long-default-cut" follows several that did.
        if (row.file) Put(kIni, table);
        else std::filesystem::remove(MapPath(kIni).host);
        // A std::string can't hold a null pointer, so the row that needs a null fallback is picked
        // by its id. Wrapping the literal in std::string makes this compare text, not addresses.
        EXPECT_EQ(Get(row.section, row.key, row.id == std::string("no-file-null-default") ? nullptr : row.fallback.c_str()),
                  row.expected);
    }
    // Uses the table left by the last row, which puts the file. Size 4 leaves room for three
    // characters and the terminator, so "Aceptar" becomes "Ace".
    EXPECT_EQ(Get("Default", "OK", "", 4), "Ace");
    Put(kIni, "[Default]\r\nOK=\r\n");
    EXPECT_EQ(Get("Default", "OK", "OK"), "");   // an empty value blanks the text
    EXPECT_EQ(Get("Default", "OK", "", 0), "");
}

// A reading answers its look-ups from the file as it was read: a write
// after it shows in the next reading, as in the next profile-string call.
TEST_F(IniTest, AProfileFileAnswersFromTheFileAsItWasRead) {
    auto get = [](const ProfileFile& file, const char* key) {
        char buffer[64];
        const std::uint32_t n = file.GetString("Default", key, key, buffer, sizeof buffer);
        return std::string(buffer, n);
    };
    // Built before the file exists, and so expected to keep answering with the fallback even after
    // the file appears.
    const ProfileFile missing(kIni);
    EXPECT_EQ(get(missing, "OK  "), "OK");
    Put(kIni, "[Default]\r\nOK=Aceptar\r\n");
    const ProfileFile read(kIni);
    EXPECT_NE(WritePrivateProfileStringA("Default", "OK", "Vale", kIni), 0);
    EXPECT_EQ(get(read, "ok"), "Aceptar");
    EXPECT_EQ(get(missing, "OK"), "OK");
    // Only a new ProfileFile shows the written value; the two older ones keep their answers.
    EXPECT_EQ(get(ProfileFile(kIni), "OK"), "Vale");
    EXPECT_EQ(Get("Default", "OK", ""), "Vale");
    EXPECT_EQ(get(ProfileFile("\\\\server\\share\\x.ini"), "OK"), "OK");  // a refused path reads as no file
}

TEST_F(IniTest, ListsSectionsAndKeys) {
    Put(kIni, "[Default]\r\nA=1\r\nB=2\r\n[Other]\r\nC=3\r\n");
    char buffer[64];
    std::uint32_t n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, kIni);
    // The list is 14 characters, each name with its own terminator, plus one more zero that n does
    // not count: 7+1+5+1, then 1. The expected text needs an explicit length, since it would
    // otherwise end at its first zero.
    EXPECT_EQ(std::string(buffer, n + 1), std::string("Default\0Other\0\0", 15));
    n = GetPrivateProfileStringA("default", nullptr, "", buffer, sizeof buffer, kIni);
    EXPECT_EQ(std::string(buffer, n + 1), std::string("A\0B\0\0", 5));
    n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 6, kIni);   // too small: cut, size - 2
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buffer, 6), std::string("Defa\0\0", 6));
}

TEST_F(IniTest, WritesKeepTheRestOfTheFile) {
    Put(kIni, "; keep me\r\n[Default]\r\nOK=Aceptar\r\n\r\n[Other]\r\nX=1\r\n");
    // Section and key are found without regard to case, but the file keeps its own spelling: the
    // line stays "OK" under "[Default]".
    EXPECT_NE(WritePrivateProfileStringA("default", "ok", "Vale", kIni), 0);
    // A new key goes after the section's last key and before the blank line, so the gap ahead of
    // [Other] stays. A new section goes at the end of the file.
    EXPECT_NE(WritePrivateProfileStringA("Default", "New", "Nuevo", kIni), 0);
    EXPECT_NE(WritePrivateProfileStringA("Third", "K", "v", kIni), 0);
    EXPECT_EQ(Bytes(kIni), "; keep me\r\n[Default]\r\nOK=Vale\r\nNew=Nuevo\r\n\r\n[Other]\r\nX=1\r\n[Third]\r\nK=v\r\n");

    EXPECT_NE(WritePrivateProfileStringA("Default", "OK", nullptr, kIni), 0);   // null value: key goes
    EXPECT_NE(WritePrivateProfileStringA("other", nullptr, nullptr, kIni), 0);  // null key: section goes
    // Removing a key that isn't there still counts as success and changes nothing.
    EXPECT_NE(WritePrivateProfileStringA("Default", "Missing", nullptr, kIni), 0);
    EXPECT_EQ(Bytes(kIni), "; keep me\r\n[Default]\r\nNew=Nuevo\r\n\r\n[Third]\r\nK=v\r\n");
    EXPECT_EQ(Get("Third", "k", "none"), "v");
}

TEST_F(IniTest, ANameWithoutFolderLivesInTheWindowsFolder) {
    EXPECT_NE(WritePrivateProfileStringA("S", "K", "v", "MSGPE.INI"), 0);
    // The write creates the file when there is none, starting with the section header.
    EXPECT_EQ(Bytes("C:\\Windows\\MSGPE.INI"), "[S]\r\nK=v\r\n");
    EXPECT_EQ(Get("s", "k", "", 16, "msgpe.ini"), "v");
}

TEST_F(IniTest, WritesThatCannotBeMadeReturnZero) {
    Put("C:\\ro.ini", "[S]\r\nK=1\r\n");
    vx::vb::MakeObject<FileSystemObject>()->GetFile("C:\\ro.ini")->Attributes(1);
    EXPECT_EQ(WritePrivateProfileStringA("S", "K", "2", "C:\\ro.ini"), 0);
    // A missing folder is not created for the sake of the write.
    EXPECT_EQ(WritePrivateProfileStringA("S", "K", "2", "C:\\None\\x.ini"), 0);
    EXPECT_EQ(WritePrivateProfileStringA("S", "K", "2", "C:\\..\\..\\x.ini"), 0);
    EXPECT_EQ(WritePrivateProfileStringA(nullptr, "K", "2", "C:\\x.ini"), 0);
    EXPECT_EQ(Bytes("C:\\ro.ini"), "[S]\r\nK=1\r\n");
    // A read from a refused path gives the fallback, just as a missing file does.
    EXPECT_EQ(Get("S", "K", "d", 16, "C:\\..\\..\\x.ini"), "d");
}

// True while a thread or process waits for the flock of the file `inode`.
bool SomeoneWaitsForTheLock(ino_t inode) {
    std::ifstream locks("/proc/locks");
    // The inode ends the device:inode field of a /proc/locks line. The colon and the space around
    // it stop inode 12 from matching 112 or 123.
    const std::string tag = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        // The arrow marks a request that is still waiting; the holder's own line has none and must
        // not count.
        if (line.find("-> FLOCK") != std::string::npos && line.find(tag) != std::string::npos) return true;
    }
    return false;
}

TEST_F(IniTest, WritersOfOneFileTakeTurnsThroughTheLockBesideIt) {
    Put(kIni, "[S]\r\nA=0\r\n");
    const auto host = MapPath(kIni).host;
    // Another writer holds its turn.
    const std::string lock = host.string() + ".vxini-lock.vxmeta";
    // The lock belongs to this open file description, so a second open of the same file has to
    // wait even from a thread of this process.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);

    // Atomic because this thread polls it while the writer runs. The answer can stay a plain int,
    // as it is read only after join.
    std::atomic<bool> finished{false};
    int answer = 0;
    std::thread writer([&] {
        answer = WritePrivateProfileStringA("S", "B", "2", kIni);
        finished = true;
    });
    while (!finished && !SomeoneWaitsForTheLock(st.st_ino)) std::this_thread::yield();
    // EXPECT, not ASSERT: returning here with the thread still joinable would end the whole
    // program through std::terminate.
    EXPECT_FALSE(finished) << "the writer did not wait for the other writer's turn";
    // The other writer's change lands during its turn; the waiting writer must
    // read the file only after it.
    Put(kIni, "[S]\r\nA=1\r\n");
    ::close(fd);
    writer.join();
    EXPECT_NE(answer, 0);
    // A=1 proves that the writer read the file after its wait; had it read earlier, it would have
    // put A=0 back beside its B=2.
    EXPECT_EQ(Bytes(kIni), "[S]\r\nA=1\r\nB=2\r\n");
}

TEST_F(IniTest, WriterLeavesAnotherWritersTemporaryFileAlone) {
    Put(kIni, "[S]\r\nA=0\r\n");
    const auto host = MapPath(kIni).host;
    // What an older writer named its temporary file, half written.
    Put(kIni + std::string(".vxini"), "[S]\r\nA=");
    EXPECT_NE(WritePrivateProfileStringA("S", "B", "2", kIni), 0);
    EXPECT_EQ(Bytes(kIni), "[S]\r\nA=0\r\nB=2\r\n");
    EXPECT_EQ(Bytes(kIni + std::string(".vxini")), "[S]\r\nA=");
    // Nothing of the writer's own shows in the folder.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(host.parent_path())) {
        const std::string name = e.path().filename().string();
        // A result of 0 from rfind with position 0 means that the name starts with the prefix.
        // Sidecar names are skipped.
        if (name.rfind("VeRovuda", 0) == 0 && !IsSidecarName(name)) names.push_back(name);
    }
    // The directory iterator gives no fixed order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VeRovuda.ini", "VeRovuda.ini.vxini"}));
    std::vector<FoundEntry> found;
    // The Windows-side search must agree with the filtered host listing: two matches, with no
    // helper file among them.
    ASSERT_EQ(FindFiles("C:\\Program Files\\Zarezuzedu\\Vx Tender\\VeRovuda*", found), PathStatus::Ok);
    EXPECT_EQ(found.size(), 2u);
}

TEST_F(IniTest, WriteKeepsTheFilesMode) {
    Put(kIni, "[S]\r\nA=0\r\n");
    const auto host = MapPath(kIni).host;
    // Set explicitly so that the starting mode doesn't depend on the process umask.
    ASSERT_EQ(::chmod(host.c_str(), 0644), 0);
    EXPECT_NE(WritePrivateProfileStringA("S", "A", "1", kIni), 0);
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    // The mask drops the file-type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

} // namespace
} // namespace vx::files
