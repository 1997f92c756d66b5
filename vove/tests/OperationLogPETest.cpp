/*
 * Checks the operation log: a file of fixed-length records, each closed by a newline, and an index
 * from operation number to the record's offset. InsertLogOperation enters a number with offset -1,
 * FillLogOperation then writes its record, and reads and field updates find the record through the
 * index, so the calls have to come in that order. Init loads an existing file, drops expired
 * records and queues unfinished operations, which GetIdOperacion hands out one by one. Many checks
 * compare the whole file, so a stray write anywhere shows.
 */
#include "vove/OperationLogPE.h"

#include "vove/ResultCodes.h"
#include "vove/testing/VoveTest.h"

#include <gtest/gtest.h>

namespace vx::vove {
namespace {

using testing::DataFolderOf;
using testing::LogRecord;
using testing::VoveTest;

class OperationLogPETest : public VoveTest {
protected:
    void SetUp() override {
        VoveTest::SetUp();
        // Set before the tests call Init; the test of the unfilled number looks for a level 1 line
        // in the trace.
        SetUserValue(kAllUsers, "TraceLevel", "1");
    }
    static std::string LogFile() { return DataFolderOf(kAllUsers) + "LOGOPEPE.DAT"; }
    static std::string Trace() { return FileBytes(DataFolderOf(kAllUsers) + "datosPE.tra"); }
    static LogRecord Numbered(const char* number) {
        LogRecord record;
        record.number = number;
        return record;
    }
    // A readable record takes both steps. A failed insert is returned as it is, and nothing is
    // filled.
    int Add(const LogRecord& record) {
        const int inserted = datos().InsertLogOperation(record.number.c_str());
        if (inserted != kDatosOk) return inserted;
        return datos().FillLogOperation(record.number.c_str(), record.Bytes().c_str());
    }
    // The buffer has no room for a NUL, so the string is built from the fixed length. An empty
    // result means that the read failed; the optional code says how.
    std::string Read(const char* number, int* code = nullptr) {
        char record[kLogRecordLength];
        const int read = datos().ReadLogOperation(number, record);
        if (code) *code = read;
        return read == kDatosOk ? std::string(record, kLogRecordLength) : std::string();
    }
};

// A record has 274 characters and the newline makes 275, so the three start at 0, 275 and 550.
TEST_F(OperationLogPETest, RecordKStartsAtByte275TimesK) {
    ASSERT_EQ(Init(), kDatosOk);
    const LogRecord records[] = {Numbered("000001"), Numbered("000002"), Numbered("000003")};
    std::string expected;
    for (const auto& record : records) {
        ASSERT_EQ(Add(record), kDatosOk);
        expected += record.Bytes() + "\n";
    }
    EXPECT_EQ(FileBytes(LogFile()), expected);
    for (const auto& record : records) EXPECT_EQ(Read(record.number.c_str()), record.Bytes());
    EXPECT_EQ(datos().FillLogOperation("000009", records[0].Bytes().c_str()), kDatosWrite);   // never issued
}

TEST_F(OperationLogPETest, UpdateWritesOnlyTheNumberedField) {
    struct Row {
        const char* id;
        const char* field;
        const char* value;
        int length;
        int code;
        int offset;   // where the value lands
    };
    // A field is named by its number as text, and some numbers name none: 31, 26 and 0 are refused
    // just like "ab".
    const Row rows[] = {
        {"response", "22", "190", 3, kDatosOk, 162},
        {"state", "7", "C", 1, kDatosOk, 24},
        {"mismatch", "30", "1", 1, kDatosOk, 215},
        {"terminal-cut-at-the-record-end", "33", "T123456789012345678901234567890123456789", 40, kDatosOk, 239},
        {"not-a-field", "31", "x", 1, kDatosBadField, -1},
        {"unnumbered", "26", "x", 1, kDatosBadField, -1},
        {"zero", "0", "x", 1, kDatosBadField, -1},
        {"not-a-number", "ab", "x", 1, kDatosBadField, -1},
    };
    ASSERT_EQ(Init(), kDatosOk);
    ASSERT_EQ(Add(Numbered("000001")), kDatosOk);
    // A neighbour directly behind the updated record, so a value that runs over the end of the
    // first would be noticed.
    ASSERT_EQ(Add(Numbered("000002")), kDatosOk);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Read afresh for each row, because accepted updates pile up in the file. A refused row
        // expects it unchanged.
        std::string expected = FileBytes(LogFile());
        EXPECT_EQ(datos().UpdateLogOperationPE("000001", row.field, row.value, row.length), row.code);
        if (row.offset >= 0) {
            // For the terminal, min(40, 274 - 239) = 35 characters fit; the last 5 are cut, which
            // keeps the newline and the next record whole.
            const int length = std::min(row.length, kLogRecordLength - row.offset);
            expected.replace(static_cast<std::size_t>(row.offset), static_cast<std::size_t>(length), row.value,
                             static_cast<std::size_t>(length));
        }
        EXPECT_EQ(FileBytes(LogFile()), expected);
    }
    EXPECT_EQ(datos().UpdateLogOperationPE("000077", "22", "190", 3), kDatosNotFound);
}

TEST_F(OperationLogPETest, IssuedButUnfilledNumberHasNoRecord) {
    ASSERT_EQ(Init(), kDatosOk);
    ASSERT_EQ(Add(Numbered("000001")), kDatosOk);
    const std::string before = FileBytes(LogFile());
    // The number is now in the index without a place in the file. Reading it gives kDatosFile,
    // while 000003, which is not in the index, gives kDatosNotFound.
    ASSERT_EQ(datos().InsertLogOperation("000002"), kDatosOk);
    int code = 0;
    Read("000002", &code);
    EXPECT_EQ(code, kDatosFile);
    EXPECT_NE(Trace().find(" 1     INFO: ReadLogOperation: Offset -1\r\n"), std::string::npos);
    Read("000003", &code);
    EXPECT_EQ(code, kDatosNotFound);
    // The field update of such a number wrote at -1 + the field's offset,
    // into the record before it.
    EXPECT_EQ(datos().UpdateLogOperationPE("000002", "22", "190", 3), kDatosFile);
    EXPECT_EQ(FileBytes(LogFile()), before);
}

TEST_F(OperationLogPETest, LoadDropsExpiredRecordsAndQueuesTheOperationsInFlight) {
    // The default date gives a record that is kept; 000001 alone gets an older one.
    const auto make = [](const char* number, char type, char channel, char state, const char* response,
                         const char* date = "03032027") {
        LogRecord record = Numbered(number);
        record.type = type;
        record.channel = channel;
        record.state = state;
        record.response = response;
        record.date = date;
        return record;
    };
    // No single field decides what is in flight: state P queues 000002 on channel O but not 000003
    // on channel L, and state R queues 000004 with response 000 but not 000005 with 190.
    const LogRecord records[] = {
        make("000001", 'V', 'O', 'P', "000", "01012027"),   // expired
        make("000002", 'V', 'O', 'P', "000"),               // on line, no answer yet: in flight
        make("000003", 'V', 'L', 'P', "000"),               // decided locally
        make("000004", 'V', 'O', 'R', "000"),               // answered, approved: in flight
        make("000005", 'V', 'O', 'R', "190"),               // answered, refused
        make("000006", 'N', 'O', 'R', "000"),               // a void, resolved
        make("000007", 'D', 'L', 'L', "000"),               // a refund registered locally: in flight
        make("000008", 'R', 'O', 'P', "000"),               // a reject report
    };
    std::string file;
    std::string kept;
    for (const auto& record : records) {
        file += record.Bytes() + "\n";
        if (record.number != "000001") kept += record.Bytes() + "\n";
    }
    // The file must be in place before Init, which loads and trims the log.
    PutFile(LogFile(), file);
    ASSERT_EQ(Init(), kDatosOk);
    EXPECT_EQ(FileBytes(LogFile()), kept);
    int code = 0;
    Read("000001", &code);
    EXPECT_EQ(code, kDatosNotFound);
    // Dropping the first record moves the others 275 bytes towards the start, so these reads show
    // that the index holds the new offsets.
    for (const auto& record : records) {
        if (record.number != "000001") {
            EXPECT_EQ(Read(record.number.c_str()), record.Bytes()) << record.number;
        }
    }
    int pending = 0;
    EXPECT_EQ(datos().PendingCount(pending), kDatosOk);
    EXPECT_EQ(pending, 3);
    // The queue keeps the order of the file, and each successful call takes one operation off it,
    // which leaves nothing for a fourth.
    for (const char* number : {"000002", "000004", "000007"}) {
        char record[kLogRecordLength] = {};
        ASSERT_EQ(datos().GetIdOperacion(record, kLogRecordLength), kDatosOk);
        EXPECT_EQ(std::string(record + kLogNumber, 6), number);
    }
    char record[kLogRecordLength];
    EXPECT_EQ(datos().GetIdOperacion(record, kLogRecordLength), kDatosNotFound);
    EXPECT_EQ(datos().PendingCount(pending), kDatosOk);
    EXPECT_EQ(pending, 0);
    // New records go after the kept ones.
    ASSERT_EQ(Add(Numbered("000009")), kDatosOk);
    EXPECT_EQ(Read("000009"), Numbered("000009").Bytes());
    // Seven kept records and the new one make 8 * 275 = 2200 bytes.
    EXPECT_EQ(FileBytes(LogFile()).size(), 8u * kLogEntryLength);
}

TEST_F(OperationLogPETest, LevelThreeDumpsTheLogAndTheIndex) {
    SetUserValue(kAllUsers, "TraceLevel", "3");
    ASSERT_EQ(Init(), kDatosOk);
    ASSERT_EQ(Add(Numbered("000005")), kDatosOk);
    // Entered but not filled, so the index dump must list it with -1 beside the offset 0 of
    // 000005.
    ASSERT_EQ(datos().InsertLogOperation("000002"), kDatosOk);
    const std::string trace = FileBytes(DataFolderOf(kAllUsers) + "datosPE-0303-0042.tra");
    // The dump shows the card's expiry as '?'.
    std::string shown = Numbered("000005").Bytes();
    shown.replace(40, 4, "????");
    EXPECT_NE(trace.find(" 3     NumRegOper=0, <" + shown + ">\r\n"), std::string::npos);
    // The unmasked record must not turn up anywhere in the trace, not just be absent from the dump
    // line.
    EXPECT_EQ(trace.find(Numbered("000005").Bytes()), std::string::npos);
    EXPECT_NE(trace.find(" 3      LISTA OPER (2 elementos):\r\n"), std::string::npos);
    EXPECT_NE(trace.find(" 3      [000002,-1]\r\n"), std::string::npos);
    EXPECT_NE(trace.find(" 3      [000005,0]\r\n"), std::string::npos);
}

} // namespace
} // namespace vx::vove
