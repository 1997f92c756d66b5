// OperationLogPE.h - the operation log: one fixed record for every payment
// operation of the till, with its index and the operations left in flight.
//
// Exports: OperationLogPE, the record layout (kLog*), LogFieldOffset,
// MaskedLogRecord.
//
// File: "LOGOPEPE-<user key>.DAT" in the data folder ("LOGOPEPE.DAT" for
// "All Users" and in server mode), rewritten through "AUXOPEPE[-<key>].TMP".
// Records of 274 ASCII bytes, each followed by LF, so record k starts at
// byte 275 * k. Numbered fields can be overwritten in place (LogFieldOffset).
// Records and field updates are written with one unbuffered write and
// committed, so a killed till loses at most the operation being written.
// Load, at Init, drops the records whose operation has expired (a mismatch
// flag '1' adds the operation to the day's mismatch file), rebuilds the
// index and queues the operations in flight in load order.
#pragma once

#include "platform/files/CRuntime.h"
#include "vove/LocalLock.h"
#include "vove/OperationIndex.h"

#include <string>
#include <string_view>

namespace vx::vove {

class CDatos;

inline constexpr int kLogRecordLength = 274;
inline constexpr int kLogEntryLength = 275;   // the record and its LF

// Byte offsets of the record's fields.
inline constexpr int kLogNumber = 8;           // 6, the operation number (the index key)
inline constexpr int kLogType = 22;            // 1, 'V' 'D' 'P' 'N' 'L' 'A' 'R'
inline constexpr int kLogChannel = 23;         // 1, 'O' on line, 'L' decided locally (field 6)
inline constexpr int kLogState = 24;           // 1 (field 7)
inline constexpr int kLogDate = 25;            // 8, DDMMYYYY
inline constexpr int kLogResponse = 162;       // 3 (field 22)
inline constexpr int kLogMismatch = 215;       // 1 (field 30)

inline constexpr int kLogExpiry = 40;          // 4, the card's expiry

// A record as traces show it: the expiry as '?' (the card number is kept
// masked in the record itself).
std::string MaskedLogRecord(std::string_view record);

// The byte offset of a numbered field (6, 7, 20-25, 30, 32, 33); -1 for any
// other number.
int LogFieldOffset(int field);

class OperationLogPE {
public:
    explicit OperationLogPE(CDatos& datos);
    virtual ~OperationLogPE();
    OperationLogPE(const OperationLogPE&) = delete;
    OperationLogPE& operator=(const OperationLogPE&) = delete;

    const std::string& path() const { return path_; }
    const std::string& auxPath() const { return auxPath_; }

    // A newly issued number, with no record yet (offset -1). 200.
    int InsertLogOperation(const char* number);
    // Appends the 274-byte record of an issued number. 200; 207 when the
    // number was not issued or the write fails; 211 open or position failure.
    int FillLogOperation(const char* number, const char* record);
    // 200 with the 274 bytes; 203 unknown number; 211 no record yet or open
    // or position failure; 208 read failure.
    int ReadLogOperation(const char* number, char* record);
    // Overwrites `length` bytes of a numbered field (given as text), cut at
    // the record's end. 200; 203 unknown number; 213 not a field number;
    // 211 no record yet, open or position failure; 205 write failure.
    int UpdateLogOperationPE(const char* number, const char* field, const char* value, int length);
    // 200; 219 Init date unreadable; 211 open, close or replace failure.
    int LoadLogOperations();
    int PendingCount(int& count);
    // Copies `length` bytes of the first operation in flight and takes it
    // off the list; 203 when none is left.
    int GetIdOperacion(char* record, int length);
    // Whether the record's operation is in flight, with its number.
    bool EstaVolando(const char* record, std::string& number);

    // Level-3 dumps of one record and of the whole log.
    void Trace(long offset);
    void TraceAll();

private:
    files::CrtFile* OpenLog(const char* mode);
    void CloseLog(files::CrtFile* file);
    void TraceIndex();
    void TracePending();

    CDatos& datos_;
    std::string path_;
    std::string auxPath_;
    LocalLock logLock_;
    LocalLock auxLock_;
    OperationIndex index_;
    PendingList pending_;
};

} // namespace vx::vove
