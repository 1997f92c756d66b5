// ResendTablePE.h - the resend table: host requests that still have to reach
// the host, kept until the background resolution has sent them.
//
// Exports: ResendTablePE, the record layout (kResend*), MaskedRequest,
// BlankCardData.
//
// File: "REENVIOSPE-<user key>.DAT" in the data folder ("REENVIOSPE.DAT" for
// "All Users" and in server mode), rewritten through "AUXREENVPE[-<key>].TMP";
// named locks "REEN" and "AUXREEN" of the user key guard them across the
// processes of the key. Entries are "%05d" (the record's length, 00396) and
// the 396-byte request with its state in the last byte: '0' waiting, '2'
// taken for sending, '1' settled. No separator. The file (owner-only, as
// every file the control creates) holds a waiting request in full (card
// number, tracks, expiry, PIN block), since it is sent again unchanged; a
// settled one has bytes 52 to 263 blanked the moment it is settled (or, after
// a kill between the two writes, at the next Check). Every trace shows bytes
// 52 to 263 as '?'.
#pragma once

#include "platform/files/CRuntime.h"
#include "vove/NamedLock.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vx::vove {

class CDatos;

inline constexpr int kResendRecordLength = 396;
inline constexpr int kResendUpdateKey = 6;      // 22 bytes: enterprise, store, POS, EPS number
inline constexpr int kResendInsertKey = 14;     // 14 bytes: store, POS, EPS number
inline constexpr int kResendNumber = 22;        // 6, the operation number
inline constexpr int kResendDate = 28;          // 8, DDMMYYYY
inline constexpr int kResendState = 395;
inline constexpr int kResendOriginal = 315;   // 14: the voided operation's store, POS, number

// A request record as traces show it: bytes 52 to 263 (card number, stripe
// data, expiry and PIN block) as '?'.
std::string MaskedRequest(std::string_view record);
// Blanks bytes 52 to 263 of a request record.
void BlankCardData(std::string& record);

class ResendTablePE {
public:
    explicit ResendTablePE(CDatos& datos);
    virtual ~ResendTablePE();
    ResendTablePE(const ResendTablePE&) = delete;
    ResendTablePE& operator=(const ResendTablePE&) = delete;

    const std::string& path() const { return path_; }
    const std::string& auxPath() const { return auxPath_; }

    // 200; 204 a waiting record with the same bytes 14..27; 207 write
    // failure; 208 read failure; 211 open or seek failure.
    int Insert(const char* record);
    // Sets the state of the waiting or taken record with the same bytes
    // 6..27. 200; 204 none; 213 write failure; 208 read; 211 open or seek.
    int Update(const char* record, char state);
    // Copies out the first waiting record and marks it taken. 200; 203 none
    // waiting; 208 read or marking failure; 211 open or seek.
    int Read(char* record, int& length);
    // Copies out the void ("15" in bytes 4..5) of the operation whose store,
    // terminal and number `original` gives (14 bytes, as bytes 315..328
    // carry them), in whatever state. 200; 203 none; 208 read; 211 open.
    int FindVoid(const char* original, std::string& record);
    // Age-out at Init: drops the expired records (marking their operations as
    // mismatches in the log) and puts the records taken by a resend that
    // never finished back to waiting. 200; 219 Init date unreadable; 208
    // read; 207 write; 211 open, close or replace failure.
    int Check();
    // Compaction at End: drops the settled records. Codes as Check.
    int DeleteAll();

private:
    enum class Pass { AgeOut, Compact };
    int Rewrite(Pass pass);
    files::CrtFile* Open(NamedLock& lock, const std::string& path, const char* mode);
    void Close(NamedLock& lock, files::CrtFile* file);
    // Reads entries up to the first `wanted` one, left in `record`: 1
    // found, 0 end of file, -1 damaged.
    int Scan(files::CrtFile* file, const std::function<bool(const std::string&)>& wanted, std::string& record);
    // Reads one entry; 1 read, 0 end of file, -1 damaged.
    int ReadEntry(files::CrtFile* file, std::string& record);

    CDatos& datos_;
    std::string path_;
    std::string auxPath_;
    std::unique_ptr<NamedLock> tableLock_;
    std::unique_ptr<NamedLock> auxLock_;
};

} // namespace vx::vove
