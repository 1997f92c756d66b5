/*
 * Drives a CDatos store through Init, its accessors and End over a fresh system root, then judges
 * it by what it leaves behind: the shared State value, the event log texts, and the bytes and
 * modes of the data files. Each case seeds registry values or files first, because Init reads them
 * and also ages out, restores or refuses records. A successful Init sets State to "1" and its End
 * sets it back to "0", which is how the next Init tells a clean close. Child tills stand in where
 * the user name or a killed process matters. The table-driven cases build one store a row in the
 * same root, so each row ends its store before the next Init.
 */
#include "vove/CDatos.h"

#include "vove/ResultCodes.h"
#include "vove/testing/VoveTest.h"

#include "platform/files/FileApi.h"

#include <sys/stat.h>

#include <cstring>

#include <gtest/gtest.h>

namespace vx::vove {
namespace {

using kernel::testing::ChildChannel;
using testing::DataFolderOf;
using testing::LogRecord;
using testing::ResendRecord;
using testing::VoveTest;

class CDatosTest : public VoveTest {
protected:
    // Compares whole texts and ignores their order, so a case can look for one report without
    // fixing what was logged around it.
    static bool Contains(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    static std::string AllUsers() { return DataFolderOf(kAllUsers); }
};

// The key is built from the environment, CLIENTNAME "TILL7" and USERNAME "ana" giving "TILL7$ana",
// so the store has to run in a child process that has both set.
TEST_F(CDatosTest, UserKeyNamesTheDataFolderAndStateRecordsTheClose) {
    SeedUserKey("TILL7$ana");
    auto till = StartTill("ana", "TILL7", [](ChildChannel& channel) { return InitAndHold(channel, true); });
    // Waiting for the child's message makes sure Init is over before the registry and event log
    // are read. The child then holds the store open, which is why State still reads "1" below.
    ASSERT_EQ(CodeOf(till->Receive("Init")), kDatosOk);
    EXPECT_EQ(Shared("State"), "1");
    const auto texts = EventTexts(kSourceDatos);
    // Comparing the whole vector fixes the number and the order of the reports, so one more report
    // from this source fails the case too.
    EXPECT_EQ(texts, (std::vector<std::string>{"User: <ana>", "Computer&User: <TILL7$ana>",
                                               "Path for data files: <C:\\Vivored\\PE\\TILL7$ana\\>"}));
    // rfind from position 0 can match only at the start, so this is a prefix test; what follows
    // the bracket is left open.
    EXPECT_EQ(Events().at(0).strings.at(0).rfind("Plugin (Datos) (", 0), 0u);
    EXPECT_EQ(ModeOf(DataFolderOf("TILL7$ana")), 0700u);
    // Any message lets the child go on to End. Join must come before State is read, since the "0"
    // is written by the child.
    till->Send('e');
    EXPECT_EQ(till->Join(), 0);
    EXPECT_EQ(Shared("State"), "0");
}

// With USERNAME unset there is no "User:" report, so two texts are expected here where a named
// user gives three.
TEST_F(CDatosTest, WithoutUserNameTheKeyIsAllUsers) {
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_EQ(datos().UserKey(), kAllUsers);
    EXPECT_EQ(datos().DataFolder(), AllUsers());
    EXPECT_EQ(EventTexts(kSourceDatos), (std::vector<std::string>{"Computer&User: <All Users>",
                                                                  "Path for data files: <" + AllUsers() + ">"}));
    // A second store of the same process is refused as well.
    CDatos second;
    // The refusal goes by the key and not by the process: both stores here use "All Users". Ending
    // the refused store gives kDatosOk but must leave State alone, because the first store is
    // still open.
    bool wasClean = false;
    EXPECT_EQ(second.Init(wasClean), kDatosInit);
    EXPECT_EQ(second.End(), kDatosOk);
    EXPECT_EQ(Shared("State"), "1");   // the second one's End recorded nothing
}

// Only the one-character values "0" and "1" are shown to open the store. "10" fails although its
// first character alone would pass, and an empty value fails just as a missing one does.
TEST_F(CDatosTest, StateTellsACleanCloseAndMustBeOneCharacter) {
    struct Row {
        const char* id;
        std::optional<std::string> state;
        int code;
        bool clean;
    };
    const Row rows[] = {
        {"clean", "0", kDatosOk, true},
        {"unclean", "1", kDatosOk, false},
        {"two-characters", "10", kDatosInit, false},
        {"empty", "", kDatosInit, false},
        {"missing", std::nullopt, kDatosInit, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A missing value and an empty one are different registry states, hence the optional:
        // nullopt removes the value left by the row before.
        row.state ? SetShared("State", *row.state) : RemoveShared("State");
        CDatos store;
        // Starting from the opposite of the expected flag makes the check fail if Init succeeds
        // without setting it.
        bool wasClean = !row.clean;
        EXPECT_EQ(store.Init(wasClean), row.code);
        if (row.code == kDatosOk) {
            EXPECT_EQ(wasClean, row.clean);
            EXPECT_EQ(Shared("State"), "1");
            EXPECT_EQ(store.End(), kDatosOk);
            EXPECT_EQ(Shared("State"), "0");
        } else {
            EXPECT_FALSE(store.IsOpen());
            // The text is in a single-byte code page, where \xF3 is the accented o. The escape
            // ends at the following n, which is no hexadecimal digit.
            EXPECT_EQ(EventTexts(kSourceDatos).back(),
                      "ERROR: No se puede leer la informaci\xF3n del usuario identificado con la clave 'All Users'");
        }
    }
}

// CLIENTNAME and USERNAME reach paths and object names.
TEST_F(CDatosTest, UnsafeUserNamesGiveAllUsersAndAWarning) {
    struct Row {
        const char* id;
        const char* user;
        const char* client;
        const char* warning;
    };
    // 40 characters with the 32 of the CLIENTNAME in its row and the joining '$' make 73, over the
    // limit of 64, though each name is acceptable alone. The string has to outlive the table,
    // which keeps only its c_str pointer.
    const std::string longName(40, 'n');
    // The warning shows each refused character as '?': "..\x" is reported as "..?x", the dots
    // staying because a name may hold them. None of these rows stops Init; the till opens under
    // "All Users" instead.
    const Row rows[] = {
        {"dot-dot-backslash", "..\\x", "TILL7",
         "WARNING: USERNAME <..?x> holds characters a user key may not hold; the key is 'All Users'"},
        {"slash", "ana", "a/b",
         "WARNING: CLIENTNAME <a?b> holds characters a user key may not hold; the key is 'All Users'"},
        {"longer-than-64", longName.c_str(), "TILL7-ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         "WARNING: CLIENTNAME and USERNAME make a key of more than 64 characters; the key is 'All Users'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Events from the row before would satisfy the text checks and shift the index used below,
        // so each till starts with no event log.
        std::filesystem::remove(eventlog::EventLogPath());
        auto till = StartTill(row.user, row.client, [](ChildChannel& channel) { return InitAndHold(channel); });
        ASSERT_EQ(CodeOf(till->Receive("Init")), kDatosOk);
        till->Send('e');
        EXPECT_EQ(till->Join(), 0);
        const auto texts = EventTexts(kSourceDatos);
        EXPECT_TRUE(Contains(texts, row.warning));
        EXPECT_TRUE(Contains(texts, "Computer&User: <All Users>"));
        EXPECT_EQ(Events().at(1).type, eventlog::EVENTLOG_WARNING_TYPE);
    }
    // Accented letters of the single-byte code page, the space, '_', '.' and '-' are allowed. '$'
    // is not, being the character that joins the two names in a key, and neither is ':'.
    EXPECT_TRUE(IsSafeUserName("Jos\xE9 Mu\xF1oz_2.b-c"));
    EXPECT_FALSE(IsSafeUserName("a$b"));
    EXPECT_FALSE(IsSafeUserName("a:b"));
}

// The same key is opened three times: while its holder lives, which is refused, and after the
// holder was killed, which must work without any clean-up by hand.
TEST_F(CDatosTest, OneOpenStorePerKeyUntilItsHolderIsKilled) {
    SeedUserKey("TILL7$ana");
    auto holder = StartTill("ana", "TILL7", [](ChildChannel& channel) { return InitAndHold(channel); });
    ASSERT_EQ(CodeOf(holder->Receive("the first Init")), kDatosOk);
    {
        auto second = StartTill("ana", "TILL7", [](ChildChannel& channel) { return InitAndHold(channel); });
        EXPECT_EQ(CodeOf(second->Receive("the second Init")), kDatosInit);
        // A child whose Init was refused still waits for a message before it ends. Its exit code
        // is not checked, as InitAndHold gives 0 only when Init gave 200.
        second->Send('e');
        second->Join();
    }
    EXPECT_TRUE(Contains(EventTexts(kSourceDatos),
                         "ERROR: Ya existe una instancia del plugin creada con la clave 'TILL7$ana'"));
    // Kill gives the holder no chance to run End, so State stays "1". It also shows that the
    // refused second till, which did run End, had not written "0".
    holder->Kill();
    EXPECT_EQ(Shared("State"), "1");
    // expectClean is false here, so the child's exit code of 0 below covers both the successful
    // Init and the unclean flag.
    auto next = StartTill("ana", "TILL7", [](ChildChannel& channel) { return InitAndHold(channel, false); });
    EXPECT_EQ(CodeOf(next->Receive("the Init after the kill")), kDatosOk);
    next->Send('e');
    EXPECT_EQ(next->Join(), 0);   // and it saw the unclean close
}

TEST_F(CDatosTest, DataFolderAndItsFilesAreOwnerOnlyWhateverTheMask) {
    SetUserValue(kAllUsers, "TraceLevel", "2");
    // With a mask of 0 the system takes no bits away, so the modes read below are exactly those
    // the store asked for. Under a usual mask, too wide a mode could pass unnoticed.
    const mode_t old = ::umask(0);
    ASSERT_EQ(Init(), kDatosOk);
    // The insert gives the resend table a record, and TraceLevel "2" above brings trace output, so
    // that the folder holds files of each kind when the modes are checked.
    ASSERT_EQ(datos().ResendInsert(ResendRecord{}.Bytes().c_str()), kDatosOk);
    datos().End();
    ::umask(old);
    EXPECT_EQ(ModeOf(AllUsers()), 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HostPath(AllUsers()))) {
        SCOPED_TRACE(entry.path().string());
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ++files;
    }
    EXPECT_EQ(files, 4);
    // The trace name carries the day and month of the fixed clock, 0303 for 3 March, and the
    // POS_ID 0042.
    EXPECT_TRUE(Exists(AllUsers() + "datosPE-0303-0042.tra"));
    EXPECT_TRUE(Exists(AllUsers() + "LOGOPEPE.DAT"));
    EXPECT_TRUE(Exists(AllUsers() + "REENVIOSPE.DAT"));
}

TEST_F(CDatosTest, OperationLifetimeIsOneTo31Days) {
    struct Row {
        const char* id;
        std::optional<std::string> setting;
        int code;
        int lifetime;
    };
    // Values outside 1 to 31 are moved to the nearer limit: "0" and "000" give 1, while "40" and
    // "45" give 31. Text that is no number fails with another code than a missing value does.
    const Row rows[] = {
        {"zero", "0", kDatosOk, 1},     {"zeros", "000", kDatosOk, 1}, {"seven", "7", kDatosOk, 7},
        {"padded", "007", kDatosOk, 7}, {"forty", "40", kDatosOk, 31}, {"45", "45", kDatosOk, 31},
        {"not-a-number", "4x", kDatosInit, 0}, {"missing", std::nullopt, kDatosUnreadable, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        row.setting ? SetUserValue(kAllUsers, "OldOperation", *row.setting)
                    : RemoveUserValue(kAllUsers, "OldOperation");
        CDatos store;
        bool wasClean = false;
        EXPECT_EQ(store.Init(wasClean), row.code);
        if (row.code == kDatosOk) {
            EXPECT_EQ(store.Lifetime(), row.lifetime);
        }
        EXPECT_EQ(store.End(), kDatosOk);
    }
}

// Unlike TraceLevel or OldOperation, a missing or unusable value here does not fail Init; the
// modes become 1, 3 and 3, and the till runs as a client.
TEST_F(CDatosTest, TreatmentModesAndRunningModeFallBackToTheirDefaults) {
    struct Row {
        const char* id;
        const char* purchases;
        const char* refunds;
        const char* voids;
        const char* running;
        int expected[3];
        bool server;
    };
    // The accepted range differs by mode: "2" is kept for purchases but falls back to 3 for voids.
    // A leading blank, as in " 1", makes a value unusable, and "server" counts in either case.
    const Row rows[] = {
        {"set", "2", "0", "1", "SERVER", {2, 0, 1}, true},
        {"out-of-range", "4", "9", "2", "server", {1, 3, 3}, true},
        {"not-numbers", "x", " 1", "", "CLIENTE", {1, 3, 3}, false},
        {"missing", nullptr, nullptr, nullptr, nullptr, {1, 3, 3}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::pair<const char*, const char*> values[] = {{"PurchasesTMode", row.purchases},
                                                              {"RefundsTMode", row.refunds},
                                                              {"VoidsTMode", row.voids},
                                                              {"RunningMode", row.running}};
        for (const auto& [name, value] : values) {
            // A null pointer removes the value, so that the last row does not inherit what the row
            // before it wrote.
            value ? SetUserValue(kAllUsers, name, value) : RemoveUserValue(kAllUsers, name);
        }
        CDatos store;
        bool wasClean = false;
        ASSERT_EQ(store.Init(wasClean), kDatosOk);
        EXPECT_EQ(store.PurchasesTMode(), row.expected[0]);
        EXPECT_EQ(store.RefundsTMode(), row.expected[1]);
        EXPECT_EQ(store.VoidsTMode(), row.expected[2]);
        EXPECT_EQ(store.ServerMode(), row.server);
        store.End();
    }
}

// The date of the operation counts as its first day, so a lifetime of 1 gives the same date back.
TEST_F(CDatosTest, OldMaxDayAddsTheLifetimeLessOneDay) {
    struct Row {
        const char* id;
        const char* lifetime;
        const char* date;
        int code;
        int day, month, year;
    };
    // The sum follows the real calendar: 31 January plus 29 days is 1 March in 2027 but 29
    // February in 2028. A day of "00" is refused, not rolled back into the month before.
    const Row rows[] = {
        {"one-day", "1", "03032027", kDatosOk, 3, 3, 2027},
        {"over-the-year", "31", "31122026", kDatosOk, 30, 1, 2027},
        {"thirty-from-30-jan", "30", "30012027", kDatosOk, 28, 2, 2027},
        {"thirty-from-31-jan", "30", "31012027", kDatosOk, 1, 3, 2027},
        {"leap-year", "30", "31012028", kDatosOk, 29, 2, 2028},
        {"zero-day", "7", "00032027", kDatosDate, 0, 0, 0},
        {"not-a-number", "7", "0a032027", kDatosDate, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SetUserValue(kAllUsers, "OldOperation", row.lifetime);
        CDatos store;
        bool wasClean = false;
        ASSERT_EQ(store.Init(wasClean), kDatosOk);
        int day = 0, month = 0, year = 0;
        EXPECT_EQ(store.OldMaxDay(row.date, day, month, year), row.code);
        if (row.code == kDatosOk) {
            EXPECT_EQ(std::tie(day, month, year), std::tie(row.day, row.month, row.year));
        }
        store.End();
    }
}

// Lifetime 7: an operation of 26 February 2027 lives until 4 March.
TEST_F(CDatosTest, ExpiredMismatchGoesToTheDaysMismatchFile) {
    LogRecord record;
    record.date = "26022027";
    record.mismatch = '1';
    const std::string bytes = record.Bytes();
    const std::string log = AllUsers() + "LOGOPEPE.DAT";
    PutFile(log, bytes + "\n");
    // 26 February plus six days is 4 March, the last day of the record's life, so this Init must
    // leave both the record and the file bytes alone.
    SetClock(2027, 3, 4);
    ASSERT_EQ(Init(), kDatosOk);
    char read[kLogRecordLength];
    EXPECT_EQ(datos().ReadLogOperation("000001", read), kDatosOk);
    datos().End();
    EXPECT_EQ(FileBytes(log), bytes + "\n");
    // One day later the same Init drops the record from the log and, because its mismatch flag is
    // '1', writes it to the mismatch file first named below.
    SetClock(2027, 3, 5);
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_EQ(datos().ReadLogOperation("000001", read), kDatosNotFound);
    datos().End();
    EXPECT_EQ(FileBytes(log), "");
    // 0503 is 5 March, the day the record was aged out, not the day of the operation.
    const std::string line = FileBytes(AllUsers() + "DUDOSASPE-0042-0503.dat");
    ASSERT_EQ(line.size(), 160u);
    // The line is put together from slices of the log record: 29 bytes of identification, 19, 12,
    // 3, 40 and 40, then 15 bytes of codes and the CR LF, 160 in all.
    EXPECT_EQ(line, "000001" "0001" "0042" "V" "26022027" "090000" + bytes.substr(45, 19) + bytes.substr(64, 12) +
                        "978" + bytes.substr(82, 40) + bytes.substr(122, 40) + "000" "000123" "000456" "\r\n");
}

// An Init that fails after it read State "1" used to record a clean close
// through End, so the next Init no longer resolved what was in flight.
TEST_F(CDatosTest, FailedInitKeepsTheUncleanCloseOfAKilledTill) {
    SetShared("State", "1");
    // Taking TraceLevel away makes Init fail at a setting other than State, so the "1" found there
    // must outlast the failed attempt.
    RemoveUserValue(kAllUsers, "TraceLevel");
    EXPECT_EQ(Init(), kDatosInit);
    EXPECT_FALSE(datos().IsOpen());
    EXPECT_EQ(Shared("State"), "1");
    SetUserValue(kAllUsers, "TraceLevel", "0");
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_FALSE(clean);
}

TEST_F(CDatosTest, TraceLevelAndHotListMustBeKnownWords) {
    struct Row {
        const char* id;
        const char* level;
        const char* hotList;
        int code;
        bool hot;
    };
    // Each failing row has one bad value beside a good one, so its code can come only from that
    // value. The words for the hot list are taken in either case.
    const Row rows[] = {
        {"level-3-hot-si", "3", "si", kDatosOk, true},  {"hot-false", "1", "False", kDatosOk, false},
        {"level-4", "4", "NO", kDatosInit, false},      {"level-two-chars", "10", "NO", kDatosInit, false},
        {"hot-other-word", "0", "QUIZA", kDatosInit, false},
    };
    SetUserValue(kAllUsers, "NameList", "NEGRA.DAT");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SetUserValue(kAllUsers, "TraceLevel", row.level);
        SetUserValue(kAllUsers, "HotList", row.hotList);
        CDatos store;
        bool wasClean = false;
        EXPECT_EQ(store.Init(wasClean), row.code);
        if (row.code == kDatosOk) {
            EXPECT_EQ(store.HotList(), row.hot);
            // NameList is set for every row, yet the path stays empty unless the hot list is on;
            // then the name is joined to the data folder.
            EXPECT_EQ(store.BlackListPath(), row.hot ? AllUsers() + "NEGRA.DAT" : "");
        }
        store.End();
        EXPECT_FALSE(store.IsOpen());
    }
}

// Host interfaces other than "01" keep REENVIOS.DAT, 326-byte records with
// the operation number at 10, the date at 16 and the deletion flag at 325.
TEST_F(CDatosTest, OtherInterfaceAgesOutReenviosAlsoWhenTheLogDroppedTheOperationFirst) {
    SetUserValue(kAllUsers, "Interface_ID", "02");
    // The ten-character prefix puts the number at 10 and the date at 16. Filling to 325 bytes
    // places the flag last, at 325, for 326 in all.
    const auto reenvio = [](const char* number, const char* date, char flag) {
        std::string r = std::string("R0000000PE") + number + date;
        r.resize(325, 'x');
        return r + flag;
    };
    LogRecord kept;
    kept.number = "000001";   // its resend record expired, the log record did not
    LogRecord gone;
    gone.number = "000002";
    gone.date = "01012027";   // aged out of the log at the same Init
    PutFile(AllUsers() + "LOGOPEPE.DAT", kept.Bytes() + "\n" + gone.Bytes() + "\n");
    const std::string fresh = reenvio("000003", "03032027", '0');
    // Of the four records only the third may stay: the first two are past the seven days, and the
    // fourth is recent but carries the deletion flag.
    PutFile(AllUsers() + "REENVIOS.DAT", reenvio("000001", "01012027", '0') + reenvio("000002", "01012027", '0') +
                                             fresh + reenvio("000004", "03032027", '1'));
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_FALSE(datos().Interface01());
    EXPECT_EQ(FileBytes(AllUsers() + "REENVIOS.DAT"), fresh);
    char record[kLogRecordLength];
    ASSERT_EQ(datos().ReadLogOperation("000001", record), kDatosOk);
    // The expired resend record marks its operation in the log as a mismatch. Operation 000002 has
    // no log record left to mark, and that must not fail the Init.
    EXPECT_EQ(record[kLogMismatch], '1');
    EXPECT_FALSE(Exists(AllUsers() + "AUXREEPE.TMP"));
}

// A crash between the removal of a file and the rename of its copy left
// only the copy; the next Init takes the records from it.
TEST_F(CDatosTest, MissingFileIsRestoredFromItsLeftoverCopy) {
    struct Row {
        const char* id;
        const char* interface;
        const char* file;
        const char* copy;
        std::string bytes;
    };
    std::string reenvio(326, 'r');
    // A date of today keeps the record from being aged out by the very Init that restores it.
    std::memcpy(reenvio.data() + 16, "03032027", 8);
    const Row rows[] = {
        {"resend-table", "01", "REENVIOSPE.DAT", "AUXREENVPE.TMP", ResendRecord{}.Entry()},
        {"operation-log", "01", "LOGOPEPE.DAT", "AUXOPEPE.TMP", LogRecord{}.Bytes() + "\n"},
        {"reenvios", "02", "REENVIOS.DAT", "AUXREEPE.TMP", reenvio},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Removing the folder leaves the copy as the row's only file, so any record found
        // afterwards came from it.
        std::filesystem::remove_all(HostPath(AllUsers()));
        SetUserValue(kAllUsers, "Interface_ID", row.interface);
        PutFile(AllUsers() + row.copy, row.bytes);
        CDatos store;
        bool wasClean = false;
        ASSERT_EQ(store.Init(wasClean), kDatosOk);
        EXPECT_EQ(FileBytes(AllUsers() + row.file), row.bytes);
        EXPECT_FALSE(Exists(AllUsers() + row.copy));
        char record[kLogRecordLength];
        if (std::string(row.id) == "operation-log") {
            EXPECT_EQ(store.ReadLogOperation("000001", record), kDatosOk);
        }
        store.End();
        // A copy left while the file still holds its records is not read twice.
        PutFile(AllUsers() + row.copy, row.bytes);
        ASSERT_EQ(store.Init(wasClean), kDatosOk);
        // Equal bytes mean the records stand there once: the leftover copy was neither appended
        // nor taken in place of the file.
        EXPECT_EQ(FileBytes(AllUsers() + row.file), row.bytes);
        store.End();
    }
}

// Check, DeleteAll and the log load removed the file before renaming their
// copy over it; a failed rename then removed the copy too, and every record
// was lost. The copy now replaces the file in one step, or not at all.
TEST_F(CDatosTest, FailedReplacementKeepsEveryRecord) {
    ResendRecord settled;
    settled.state = '1';
    ResendRecord waiting;
    waiting.number = "000002";
    ResendRecord expired;
    expired.number = "000003";
    expired.date = "01012027";
    const std::string table = AllUsers() + "REENVIOSPE.DAT";
    const std::string log = AllUsers() + "LOGOPEPE.DAT";
    const std::string logBytes = LogRecord{}.Bytes() + "\n";
    // At level 1 the failed compaction of End leaves a trace line, the only sign of it, since End
    // itself still returns kDatosOk.
    SetUserValue(kAllUsers, "TraceLevel", "1");

    // The load of the operation log, at Init.
    PutFile(log, logBytes);
    // The lock makes the next move onto this file fail, and only that one, so each later Init or
    // End here runs undisturbed until a lock is set again.
    files::LockNextMove(log);
    EXPECT_EQ(Init(), kDatosLoad);
    EXPECT_EQ(FileBytes(log), logBytes);
    // The age-out of the resend table, at Init.
    PutFile(table, expired.Entry() + waiting.Entry());
    files::LockNextMove(table);
    EXPECT_EQ(Init(), kDatosAgeOut);
    EXPECT_EQ(FileBytes(table), expired.Entry() + waiting.Entry());
    // A copy left behind could be taken for the leftover of a crash by a later Init, so the failed
    // replacement has to clear it.
    EXPECT_FALSE(Exists(AllUsers() + "AUXREENVPE.TMP"));
    // The compaction, at End: traced, and the close is still recorded.
    PutFile(table, settled.Entry() + waiting.Entry());
    // Init's age-out keeps the settled record and only blanks it; removing it is the work of the
    // compaction at End.
    ASSERT_EQ(Init(), kDatosOk);
    files::LockNextMove(table);
    EXPECT_EQ(datos().End(), kDatosOk);
    // Init's age-out has blanked the settled record's card data.
    ResendRecord blanked = settled;
    blanked.secret.clear();
    EXPECT_EQ(FileBytes(table), blanked.Entry() + waiting.Entry());
    EXPECT_EQ(Shared("State"), "0");
    EXPECT_NE(FileBytes(AllUsers() + "datosPE.tra").find(" 1 -----> Error al hacer el DeleteAll\r\n"),
              std::string::npos);
    // Nothing failing, the settled record goes.
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_EQ(datos().End(), kDatosOk);
    EXPECT_EQ(FileBytes(table), waiting.Entry());
}

// A record taken by a resend stays '2' when the till is killed during it; it
// used to be sent never again, and only marked a mismatch when it expired.
TEST_F(CDatosTest, RecordTakenByAKilledTillIsSentAgain) {
    // Both names are unset, so the child works under "All Users", the folder this process opens
    // after the kill. The codes 2, 3 and 4 tell which step failed.
    auto till = StartTill(nullptr, nullptr, [](ChildChannel& channel) {
        CDatos store;
        bool wasClean = false;
        if (store.Init(wasClean) != kDatosOk) return 2;
        if (store.ResendInsert(ResendRecord{}.Bytes().c_str()) != kDatosOk) return 3;
        char record[kResendRecordLength];
        int length = 0;
        if (store.ResendRead(record, length) != kDatosOk) return 4;
        // The message says that the record is in hand. The child then blocks, so that the kill
        // finds it between taking the record and settling it.
        channel.Send('t');
        channel.Receive();
        return 0;
    });
    ASSERT_EQ(till->Receive("the resend record taken"), 't');
    till->Kill();
    ResendRecord taken;
    taken.state = '2';
    // The state '2' is already in the file at this point, so a later process can tell that the
    // record had been taken.
    ASSERT_EQ(FileBytes(AllUsers() + "REENVIOSPE.DAT"), taken.Entry());
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_FALSE(clean);
    EXPECT_EQ(FileBytes(AllUsers() + "REENVIOSPE.DAT"), ResendRecord{}.Entry());
    char record[kResendRecordLength];
    int length = 0;
    EXPECT_EQ(datos().ResendRead(record, length), kDatosOk);
    // The buffer carries the state the record had before it was taken, '0', although taking it
    // marks the file with '2'.
    EXPECT_EQ(std::string(record, static_cast<std::size_t>(length)), ResendRecord{}.Bytes());
}

} // namespace
} // namespace vx::vove
