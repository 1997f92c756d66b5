// Exchange file names, their sweep, the permissions of every file the till
// creates, the log mask and the amount texts of the UK records.
#include "eft/shared/ExchangeFiles.h"
#include "eft/data/KeptApprovals.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/tests/LinkTest.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"

#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"

namespace vx::eft::testing {
namespace {

using ExchangeFilesTest = LinkTest;

// Checks the files through which the till talks to its peer: their names, the sweep before a
// transaction, their permissions, the order in which a kept approval reaches the disk, and the
// masking and amount texts of the records. Most tests run the window's own procedures on the
// fixture's folder and then look at the files left there. The sharing group is read from the
// registry only by InitialiseFileNames, so a test that sets it must call that procedure again
// before producing files. The last tests call the text and mode helpers directly and need no
// window.
void SetShareGroup(const std::string& group) {
    registry::HKEY key = 0;
    ASSERT_EQ(registry::RegCreateKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Zarezuzedu\\Vx Tender", &key), 0);
    // The length counts the closing null character, as a REG_SZ value expects.
    registry::RegSetValueEx(key, kExchangeShareGroupValue, 0, registry::REG_SZ,
                            reinterpret_cast<const registry::BYTE*>(group.c_str()),
                            static_cast<registry::DWORD>(group.size() + 1));
    registry::RegCloseKey(key);
}

// The process belongs to its effective group, so it may hand its files to that group without
// special rights. The answer is empty when the group has no name, which the caller must rule out,
// since an empty sharing group means owner only.
std::string PrimaryGroupName() {
    const group* g = getgrgid(getegid());
    return g ? g->gr_name : "";
}

// The till number is padded to four digits but never cut: 7 gives T000 and 0007, while 23456 gives
// T000 and 23456. No separator is added after the directory, so C:\EDC without its backslash runs
// into the T.
TEST_F(ExchangeFilesTest, NamesAreTheDataDirectoryAndTheTillNumberRunTogether) {
    struct Row {
        const char* id;
        const char* directory;
        int till;
        const char* base;
    } rows[] = {
        {"till-7", "C:\\EDC\\", 7, "C:\\EDC\\T0000007"},
        {"till-1", "C:\\EDC\\", 1, "C:\\EDC\\T0000001"},
        {"five-digits-not-cut", "C:\\EDC\\", 23456, "C:\\EDC\\T00023456"},
        {"no-closing-backslash", "C:\\EDC", 1, "C:\\EDCT0000001"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gstrDataDirectory = row.directory;
        gCardAuth.TillID = row.till;
        // Text left from an earlier exchange, to show that naming the files also empties the
        // receive buffer.
        window_->m_strFileData = "left over";
        window_->InitialiseFileNames();
        const std::string base = row.base;
        EXPECT_EQ(window_->mstrFileBase, base);
        EXPECT_EQ(window_->mstrTinFile, base + ".tin");
        EXPECT_EQ(window_->mstrInFile, base + ".in");
        EXPECT_EQ(window_->mstrOutFile, base + ".out");
        EXPECT_EQ(window_->mstrTouFile, base + ".tou");
        EXPECT_EQ(window_->mstrCcvFile, base + ".ccv");
        EXPECT_EQ(window_->mstrCcrFile, base + ".ccr");
        EXPECT_EQ(window_->mstrTcnFile, base + ".tcn");
        EXPECT_EQ(window_->mstrCnfFile, base + ".cnf");
        EXPECT_EQ(window_->mstrIINFile, base + ".IIN");
        EXPECT_EQ(window_->m_strFileData, "");
    }
}

TEST_F(ExchangeFilesTest, KillAllFilesSweepsEveryExchangeFileButTheCardRangeName) {
    window_->KillAllFiles();  // nothing there: silent
    const std::string base = window_->mstrFileBase;
    for (const char* ext : {".in", ".out", ".cnf", ".ccr", ".ccv", ".tin", ".tou", ".tcn", ".IIN"}) {
        // The text x is not a reversal record, so the rule that keeps an unread reversal in .cnf
        // does not apply and that file must go as well.
        Put(base + ext, "x\r\n");
    }
    // A neighbouring till shares the folder; its file survives only if the sweep deletes by this
    // till's exact names.
    Put("C:\\EDC\\T0000008.in", "other till\r\n");
    window_->KillAllFiles();
    for (const char* ext : {".in", ".out", ".cnf", ".ccr", ".ccv", ".tin", ".tou", ".tcn"}) {
        EXPECT_FALSE(Exists(base + ext)) << ext;
    }
    EXPECT_TRUE(Exists(base + ".IIN"));
    EXPECT_TRUE(Exists("C:\\EDC\\T0000008.in"));
}

TEST_F(ExchangeFilesTest, KillAllFilesPassesOverAMissingFolder) {
    gstrDataDirectory = "C:\\Nowhere\\";
    window_->InitialiseFileNames();
    window_->KillAllFiles();
    // The sweep must not create the folder it failed to find.
    EXPECT_FALSE(Exists("C:\\Nowhere"));
}

// Every file the till creates in the exchange folder, by the step that
// creates it.
struct Producer {
    const char* id;
    const char* file;  // extension, or the log's name
    std::function<void(LinkTestWindow&)> run;
};

// The extensions fit mode 2, where the prompt goes to .ccv, the request to .in, and a confirmation
// is also appended to tessel.log. The log row therefore repeats the confirmation call and looks at
// the other file it writes.
std::vector<Producer> Producers() {
    return {
        {"card-prompt", ".ccv", [](LinkTestWindow& w) { w.RequestCardSwipe(); }},
        {"request", ".in", [](LinkTestWindow& w) { w.Tessel_Request(); }},
        {"confirmation", ".cnf", [](LinkTestWindow& w) { w.Tessel_Confirm(); }},
        {"reversal", ".cnf", [](LinkTestWindow& w) { w.Tessel_Reversal(); }},
        {"log", "tessel.log", [](LinkTestWindow& w) { w.Tessel_Confirm(); }},
    };
}

// A leading dot marks an extension of this till's base name; anything else is a whole file name in
// the data directory, as with the log.
std::string FileOf(const LinkTestWindow& w, const Producer& p) {
    const std::string file = p.file;
    return file[0] == '.' ? w.mstrFileBase + file : "C:\\EDC\\" + file;
}

TEST_F(ExchangeFilesTest, FilesAreOwnerOnlyWhateverTheMask) {
    // With an empty mask the system removes no permission bits, so 0600 can only come from the
    // code that creates the file. The mask belongs to the whole process and is put back at the end
    // for the tests that follow.
    const mode_t old = ::umask(0);
    for (const Producer& p : Producers()) {
        SCOPED_TRACE(p.id);
        window_->txtPAN.Text("4111111111111111");
        p.run(*window_);
        EXPECT_EQ(Mode(FileOf(*window_, p)), 0600u);
        // The confirmation and reversal rows check the same .cnf name; sweeping between them makes
        // the reversal row check a file it created itself.
        window_->KillAllFiles();
    }
    ::umask(old);
}

TEST_F(ExchangeFilesTest, FilesAreOpenedToTheSharingGroup) {
    const std::string group = PrimaryGroupName();
    ASSERT_FALSE(group.empty());
    SetShareGroup(group);
    // The fixture had named the files before the group was in the registry; without this second
    // call mstrShareGroup would not hold it.
    window_->InitialiseFileNames();
    EXPECT_EQ(window_->mstrShareGroup, group);
    for (const Producer& p : Producers()) {
        SCOPED_TRACE(p.id);
        p.run(*window_);
        const std::string file = FileOf(*window_, p);
        EXPECT_EQ(Mode(file), 0660u);
        struct stat st{};
        ASSERT_EQ(::stat(Host(file).c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, getegid());
        window_->KillAllFiles();
    }
}

// A group that cannot be used does not stop the request: the record is still written, with access
// narrowed to the owner rather than widened.
TEST_F(ExchangeFilesTest, AGroupTheProcessIsNotInKeepsFilesOwnerOnly) {
    SetShareGroup("no-such-group-here");
    window_->InitialiseFileNames();
    window_->Tessel_Request();
    EXPECT_EQ(Mode(window_->mstrInFile), 0600u);
}

TEST_F(ExchangeFilesTest, TheWatchedNameReplacesAnOlderFileAndNoTemporaryRemains) {
    // The older file gets mode 0644 on the next line. Writing into it in place would keep that
    // mode, so 0600 afterwards shows that the finished temporary took over the name. A reader
    // watching .ccv thus never meets a half-written record.
    Put(window_->mstrCcvFile, "stale");
    ::chmod(Host(window_->mstrCcvFile).c_str(), 0644);
    WriteExchangeFile(window_->mstrTouFile, window_->mstrCcvFile, "9,", "");
    EXPECT_EQ(Contents(window_->mstrCcvFile), "9,\r\n");
    EXPECT_EQ(Mode(window_->mstrCcvFile), 0600u);
    EXPECT_FALSE(Exists(window_->mstrTouFile));
}

// RecordStep is a free function without access to the test object, so the steps are gathered in
// one static list, which the test must empty before it starts.
std::vector<std::string>& Steps() {
    static std::vector<std::string> steps;
    return steps;
}

void RecordStep(DurableStep step, const std::string& path) {
    // Indexed by the number of the DurableStep value: the names must stay in the order of that
    // enumeration, and a new step needs a name here.
    static const char* const kNames[] = {"written", "flushed", "renamed", "removed", "folder-flushed"};
    const std::string name = std::filesystem::path(path).filename().string();
    Steps().push_back(std::string(kNames[static_cast<int>(step)]) + " " + name);
}

// A kept approval is on the disk before the till goes on: its temporary
// written and flushed, renamed, the folder flushed; and the removal that
// settles the last one is flushed in its folder too.
TEST_F(ExchangeFilesTest, AKeptApprovalIsFlushedBeforeAndAfterItsRename) {
    const std::string record = window_->mstrFileBase + kPendingApprovalExtension;
    PendingApproval approval;
    approval.transaction = 12;
    approval.amount = "25.00";
    approval.maskedCard = "XXXXXXXXXXXX1111";
    approval.authCode = "A1";
    approval.sequence = "000001";
    // The approval file and its temporary differ only in extension (.apv and .apt), so the
    // expected steps are built from the bare name.
    const std::string base = std::filesystem::path(Host(record)).stem().string();
    const std::string folder = std::filesystem::path(Host(record)).parent_path().filename().string();
    Steps().clear();
    SetDurableStepObserver(RecordStep);
    AddPendingApproval(record, approval, "");
    // The code A1 and sequence 000001 match the approval just added. As it is the only one,
    // settling it removes the whole file instead of rewriting it.
    RemovePendingApproval(record, "A1", "000001", "");
    // The observer is shared by the whole program; left in place, it would go on recording the
    // steps of later tests.
    SetDurableStepObserver(nullptr);
    // The order is the point. Flushing the temporary before the rename keeps a power cut from
    // leaving the final name on incomplete content, and flushing the folder makes the rename
    // itself last. The removal needs its own folder flush, or a settled approval could reappear
    // after a restart.
    const std::vector<std::string> expected = {
        "written " + base + ".apt", "flushed " + base + ".apt", "renamed " + base + ".apv", "folder-flushed " + folder,
        "removed " + base + ".apv", "folder-flushed " + folder,
    };
    EXPECT_EQ(Steps(), expected);
    EXPECT_FALSE(Exists(record));
}

TEST_F(ExchangeFilesTest, WritingIntoAMissingFolderRaisesPathNotFound) {
    try {
        WriteExchangeFile("C:\\Nowhere\\T0000007.tin", "C:\\Nowhere\\T0000007.in", "T,", "");
        FAIL() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 76);
    }
}

TEST_F(ExchangeFilesTest, TheCardPromptOfTheServerFileMode) {
    struct Row {
        const char* id;
        int mode;
        bool writes;   // "9," into ".ccv"
        bool sweeps;   // the exchange files deleted first
    } rows[] = {
        {"server-file", 2, true, true},    {"comms-library", 4, false, false}, {"not-uk", 1, false, false},
        {"server-socket", 3, false, false}, {"link-file", 5, false, true},     {"terminal", 12, false, false},
    };
    // Only mode 2 writes the prompt file. Mode 5 sweeps too but hands over a link record in .in,
    // and the socket modes 3 and 12 leave the old answer file alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        Put(window_->mstrOutFile, "old answer\r\n");
        EXPECT_TRUE(window_->RequestCardSwipe());
        EXPECT_EQ(Contents(window_->mstrCcvFile), row.writes ? "9,\r\n" : "<missing>");
        EXPECT_EQ(Exists(window_->mstrOutFile), !row.sweeps);  // swept before the prompt
        EXPECT_FALSE(Exists(window_->mstrTouFile));
        window_->KillAllFiles();
    }
}

TEST(MaskCardFieldsTest, HidesCardNumberAndExpiry) {
    const std::string request16 = "T,ACC,01,0000,,5413339000001513,,1227,,,12.50,.00,,,,,,,,,,,";
    const std::string masked16 = "T,ACC,01,0000,,541XXXXXXXXXXX13,,XXXX,,,12.50,.00,,,,,,,,,,,";
    const std::string result23 = "0,1,,,4111111111111111,1227,,,20260101,M1,T1,VISA,0,42,A1,,OK,P;,x,y,z,w,v";
    struct Row {
        // Sixteen digits keep the first three and the last two, eighteen and nineteen keep the
        // last four, and 1234 becomes 123X. The expiry turns into XXXX whatever its length, but
        // blank fields stay as they are. The positions count from 0, and so does the count, which
        // names the last field kept: 17 keeps eighteen fields, so P; stays and x to v are dropped.
        // With a count of 0, fifteen fields give an empty text and sixteen are returned whole.
        const char* id;
        std::string text;
        int pan;
        int expiry;
        int count;
        std::string expected;
    } rows[] = {
        {"request-22-fields", request16, 5, 7, 22, masked16},
        {"nineteen-digits", "T,ACC,01,0000,,4462030000000000003,,1227,,,1.00,.00,,,,,,,,,,,", 5, 7, 22,
         "T,ACC,01,0000,,446XXXXXXXXXXXX0003,,XXXX,,,1.00,.00,,,,,,,,,,,"},
        {"eighteen-digits", "a,b,c,d,123456789012345678,0101,,,,,,,,,,,", 4, 5, 0, "a,b,c,d,123XXXXXXXXXXX5678,XXXX,,,,,,,,,,,"},
        {"short-number", "a,b,c,d,1234,01,,,,,,,,,,,", 4, 5, 0, "a,b,c,d,123X,XXXX,,,,,,,,,,,"},
        {"field-count-17", result23, 4, 5, 17, "0,1,,,411XXXXXXXXXXX11,XXXX,,,20260101,M1,T1,VISA,0,42,A1,,OK,P;"},
        {"fifteen-fields", "1,A1,42,.00" + std::string(11, ','), 4, 5, 0, ""},
        {"sixteen-fields", "1,A1,42,.00" + std::string(12, ','), 4, 5, 0, "1,A1,42,.00" + std::string(12, ',')},
        {"confirmation", "1,A1,42,0.00", 5, 6, 17, ""},
        {"empty", "", 4, 5, 16, ""},
        {"blank", "   ", 4, 5, 16, ""},
        {"blank-fields", "a,b,c,d, ,  ,,,,,,,,,,,", 4, 5, 0, "a,b,c,d, ,  ,,,,,,,,,,,"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // An empty result means the text had too few fields to find the card in, so nothing of it
        // is shown unmasked.
        EXPECT_EQ(MaskCardFields(row.text, row.pan, row.expiry, row.count), row.expected);
    }
}

TEST(UKAmountTextTest, PointTwoDecimalsAndTheLeadingDigitByFormat) {
    struct Row {
        const char* id;
        // A raw 125000 is 12.50, and 1255 is 0.1255, which rounds to .13. The sign is dropped, so
        // a refund of -50000 reads 5.00. The leading zero matters only below one: 5000 is .50
        // without it and 0.50 with it.
        std::int64_t raw;  // ten-thousandths
        bool leadingZero;
        const char* expected;
    } rows[] = {
        {"12.50", 125000, false, "12.50"},    {"half", 5000, false, ".50"},      {"zero", 0, false, ".00"},
        {"refund", -50000, false, "5.00"},    {"half-lead", 5000, true, "0.50"}, {"zero-lead", 0, true, "0.00"},
        {"big", 12345678912, false, "1234567.89"}, {"rounds-up", 1255, false, ".13"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(UKAmountText(vb::Currency::FromRaw(row.raw), row.leadingZero), row.expected);
    }
    // Unlike the amount text, a plain number carries no padding zeros; mstrGratuity holds its
    // value in this form.
    EXPECT_EQ(PlainNumberText(3.5), "3.5");
    EXPECT_EQ(PlainNumberText(2), "2");
}

TEST(UKExchangeModesTest, TheSixModesAndTheirTransports) {
    ASSERT_EQ(UKExchangeModes().size(), 6u);
    const UKExchangeMode* file = FindUKExchangeMode(2);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->transaction, UKTransport::ExchangeFiles);
    EXPECT_TRUE(file->logsToTesselLog);
    EXPECT_EQ(FindUKExchangeMode(4)->transaction, UKTransport::CommsLibrary);
    // Mode 5 exchanges its records by file, yet its confirmation goes out on the socket as well.
    EXPECT_TRUE(FindUKExchangeMode(5)->confirmationAlsoOnSocket);
    EXPECT_EQ(FindUKExchangeMode(12)->peer, UKPeer::CardTerminal);
    // A number that is no UK mode gives a null pointer, so a caller with an unchecked mode must
    // test the answer before using it.
    EXPECT_EQ(FindUKExchangeMode(7), nullptr);
}

} // namespace
} // namespace vx::eft::testing
