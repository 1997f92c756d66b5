/*
 * Exercises the resend table through a store's calls and then compares the raw bytes of its file,
 * so that the order, state and blanking of entries are all pinned down. The fixture's helpers
 * insert one record or take the next waiting one; the tests that need an older table write the
 * file before Init, because Init is what checks it. An entry's state is '0' while it waits, '2'
 * once a read has taken it and '1' when it is settled. End compacts the file, so the expectations
 * before and after it differ.
 */
#include "vove/ResendTablePE.h"

#include "vove/ResultCodes.h"
#include "vove/testing/VoveTest.h"

#include <gtest/gtest.h>

namespace vx::vove {
namespace {

using kernel::testing::ChildChannel;
using testing::DataFolderOf;
using testing::LogRecord;
using testing::ResendRecord;
using testing::VoveTest;

class ResendTablePETest : public VoveTest {
protected:
    static std::string Table() { return DataFolderOf(kAllUsers) + "REENVIOSPE.DAT"; }
    int Insert(const ResendRecord& record) { return datos().ResendInsert(record.Bytes().c_str()); }
    // Leaves *out as it was unless the read succeeds, so a stale value can survive a failed call.
    // The text is built from the reported length, not from a terminator.
    int ReadOne(std::string* out = nullptr) {
        char record[kResendRecordLength];
        int length = 0;
        const int code = datos().ResendRead(record, length);
        if (out && code == kDatosOk) out->assign(record, static_cast<std::size_t>(length));
        return code;
    }
};

TEST_F(ResendTablePETest, TableIsNamedByTheKeyUnlessAllUsersOrServerMode) {
    SeedUserKey("TILL7$ana");
    SeedUserKey("TILL8$eva");
    // Server mode makes this till use the plain file name although it has a key of its own; the
    // folder is still the key's.
    SetUserValue("TILL8$eva", "RunningMode", "Server");
    for (const auto& [client, user] : {std::pair{"TILL7", "ana"}, std::pair{"TILL8", "eva"}}) {
        // Each till runs as a child process with its own user and client. The distinct exit codes
        // 2, 3 and 4 tell which store call failed.
        auto till = StartTill(user, client, [](ChildChannel&) {
            CDatos store;
            bool wasClean = false;
            if (store.Init(wasClean) != kDatosOk) return 2;
            if (store.ResendInsert(ResendRecord{}.Bytes().c_str()) != kDatosOk) return 3;
            return store.End() == kDatosOk ? 0 : 4;
        });
        // Join comes before the files are read, so both tills have finished writing.
        EXPECT_EQ(till->Join(), 0) << client;
    }
    ASSERT_EQ(Init(), kDatosOk);
    ASSERT_EQ(Insert(ResendRecord{}), kDatosOk);
    EXPECT_EQ(FileBytes(DataFolderOf("TILL7$ana") + "REENVIOSPE-TILL7$ana.DAT"), ResendRecord{}.Entry());
    EXPECT_EQ(FileBytes(DataFolderOf("TILL8$eva") + "REENVIOSPE.DAT"), ResendRecord{}.Entry());
    EXPECT_EQ(FileBytes(Table()), ResendRecord{}.Entry());
    EXPECT_EQ(ResendRecord{}.Entry().size(), 401u);
}

TEST_F(ResendTablePETest, InsertReadAndUpdateFollowTheRecordsState) {
    ASSERT_EQ(Init(), kDatosOk);
    ResendRecord first;
    ResendRecord sameOperation = first;
    sameOperation.enterprise = "OTRAEMPR";   // outside the bytes the duplicate test compares
    ResendRecord other;
    other.number = "000002";
    EXPECT_EQ(ReadOne(), kDatosNotFound);
    ASSERT_EQ(Insert(first), kDatosOk);
    EXPECT_EQ(Insert(sameOperation), kDatosExists);
    ASSERT_EQ(Insert(other), kDatosOk);
    std::string read;
    ASSERT_EQ(ReadOne(&read), kDatosOk);
    // The caller gets the record with the state it had before the read; the file already shows it
    // as '2'.
    EXPECT_EQ(read, first.Bytes());
    ResendRecord taken = first;
    taken.state = '2';
    EXPECT_EQ(FileBytes(Table()), taken.Entry() + other.Entry());
    EXPECT_EQ(Insert(sameOperation), kDatosOk);   // the first is no longer waiting
    ASSERT_EQ(ReadOne(&read), kDatosOk);
    // The re-inserted request went to the end of the table, so the older waiting one comes out
    // first.
    EXPECT_EQ(read, other.Bytes());
    ASSERT_EQ(ReadOne(&read), kDatosOk);
    EXPECT_EQ(read, sameOperation.Bytes());
    EXPECT_EQ(ReadOne(), kDatosNotFound);   // all taken

    // Two entries of this operation are taken by now. The file check below shows the earlier one
    // settled and the later one still '2'.
    EXPECT_EQ(datos().ResendUpdate(first.Bytes().c_str(), '1'), kDatosOk);
    EXPECT_EQ(datos().ResendUpdate(first.Bytes().c_str(), '0'), kDatosExists);   // settled
    EXPECT_EQ(datos().ResendUpdate(other.Bytes().c_str(), '0'), kDatosOk);   // no answer: waiting again
    ResendRecord settled = first;
    settled.state = '1';
    settled.secret.clear();   // never sent again: its card data are blanked
    taken = sameOperation;
    taken.state = '2';
    // Updates work in place: three entries remain, in the order of insertion, until the store is
    // closed.
    EXPECT_EQ(FileBytes(Table()), settled.Entry() + other.Entry() + taken.Entry());
    // End compacts: the settled record goes.
    datos().End();
    EXPECT_EQ(FileBytes(Table()), other.Entry() + taken.Entry());
}

TEST_F(ResendTablePETest, DeleteAllOfOnlySettledRecordsLeavesAnEmptyTable) {
    ResendRecord settled;
    settled.state = '1';
    PutFile(Table(), settled.Entry() + settled.Entry());
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_EQ(datos().Resend()->DeleteAll(), kDatosOk);
    EXPECT_EQ(FileBytes(Table()), "");
}

// A till killed between settling a request and blanking its card data: the
// next Init blanks them and leaves the waiting requests whole.
TEST_F(ResendTablePETest, CheckBlanksTheCardDataOfSettledRecords) {
    ResendRecord settled;
    settled.state = '1';
    ResendRecord waiting;
    waiting.number = "000002";
    // A settled entry that still has its secret is put in the file directly, since ResendUpdate
    // would have blanked it.
    PutFile(Table(), settled.Entry() + waiting.Entry());
    ASSERT_EQ(Init(), kDatosOk);
    ResendRecord blanked = settled;
    blanked.secret.clear();
    EXPECT_EQ(FileBytes(Table()), blanked.Entry() + waiting.Entry());
}

// Lifetime 7: a request of 24 February has expired on 3 March.
TEST_F(ResendTablePETest, CheckDropsExpiredRecordsAndMarksTheirOperations) {
    LogRecord operation;
    operation.number = "000007";
    PutFile(DataFolderOf(kAllUsers) + "LOGOPEPE.DAT", operation.Bytes() + "\n");
    ResendRecord expired;
    expired.number = "000007";
    // The clock stands at 3 March 2027 and February has 28 days: 24 February plus 7 days is 3
    // March, already expired, while 25 February plus 7 is 4 March and stays.
    expired.date = "24022027";
    ResendRecord lastDay;
    lastDay.number = "000008";
    lastDay.date = "25022027";
    PutFile(Table(), expired.Entry() + lastDay.Entry());
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_EQ(FileBytes(Table()), lastDay.Entry());
    char record[kLogRecordLength];
    ASSERT_EQ(datos().ReadLogOperation("000007", record), kDatosOk);
    // The dropped request and the log record share the number 000007; the flag is set on that
    // record because its request will not be sent any more.
    EXPECT_EQ(record[kLogMismatch], '1');
}

TEST_F(ResendTablePETest, RecordTracesHideTheCardDataTheFileKeeps) {
    SetUserValue(kAllUsers, "TraceLevel", "3");
    ASSERT_EQ(Init(), kDatosOk);
    ResendRecord record;
    ASSERT_EQ(Insert(record), kDatosOk);
    EXPECT_NE(FileBytes(Table()).find(record.secret), std::string::npos) << "a waiting request is sent in full";
    ASSERT_EQ(ReadOne(), kDatosOk);
    EXPECT_NE(FileBytes(Table()).find(record.secret), std::string::npos) << "and kept in full while it is sent";
    ASSERT_EQ(datos().ResendUpdate(record.Bytes().c_str(), '1'), kDatosOk);
    EXPECT_EQ(FileBytes(Table()).find(record.secret), std::string::npos) << "a settled request keeps no card data";
    // Closing the store compacts the table, which is what writes the DeleteAll line looked for
    // below.
    datos().End();
    const std::string trace = FileBytes(DataFolderOf(kAllUsers) + "datosPE-0303-0042.tra");
    const std::string masked = MaskedRequest(record.Bytes());
    // The masked span runs from 52 to 263: 64 bytes of card, 128 of stripe, 4 of expiry and 16 of
    // PIN block, 212 in all.
    EXPECT_EQ(masked.substr(52, 212), std::string(212, '?'));
    EXPECT_EQ(masked.substr(0, 52) + masked.substr(264), record.Bytes().substr(0, 52) + record.Bytes().substr(264));
    for (const char* line : {" 3     ---> Operacion <", " 2     <--- Operacion <", " 1     DeleteAll: Operacion a borrar <"}) {
        SCOPED_TRACE(line);
        // The comparison stops at 395 because the state byte sits there and changes as the record
        // moves from waiting to taken to settled.
        EXPECT_NE(trace.find(line + masked.substr(0, 395)), std::string::npos);
    }
    EXPECT_EQ(trace.find("4000123412341234"), std::string::npos);
}

} // namespace
} // namespace vx::vove
