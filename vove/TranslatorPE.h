// TranslatorPE.h - one transaction, resend or start-up voiding of the
// translator: the host messages, the reply, the decision between the host
// and a local answer, and the resolution of what is left pending.
//
// Exports: TranslatorPE, FindTag.
//
// A TranslatorPE lives for one call. It holds the 396-byte host request (the
// resend table's record too), the operation's 274-byte log record and the
// reply. Message codes: "12" pre-authorisation, "13" sale, "14" refund, "15"
// void, "16" report or local approval, "1B" report of a reject. Each request
// carries a tagged area of at most 50 bytes ("01" ticket, "03" rate, "09"
// original date, "04" currency code, "08" tip). What the host or the local
// decision answers is written into the SENDRECVMESSAGE; every trace of a
// request shows its card data (bytes 52..263) as '?'. A reply shorter than
// its layout (174 bytes and the tags its length field declares) or one whose
// bytes 0..27 are not the request's is taken as no answer (406): the host may
// have approved, so the operation's void is queued, and a queued void
// carries no card data.
#pragma once

#include "vove/HostRecords.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::vove {

class CDatos;
class Communications;

// Copies the value of the first field `tag` of a tagged area (`declared`
// bytes by its length field, `received` bytes in hand) into `destination`,
// at most `capacity` - 1 bytes and a NUL; clears it first. True when found.
bool FindTag(const char* tag, char* destination, std::size_t capacity, const char* area, std::size_t declared,
             std::size_t received);

class TranslatorPE {
public:
    TranslatorPE(CDatos& datos, Communications& com, int timeOnLine, int timeOffLine);
    ~TranslatorPE();
    TranslatorPE(const TranslatorPE&) = delete;
    TranslatorPE& operator=(const TranslatorPE&) = delete;

    // The paths of a transaction; each answers the translator's code and
    // leaves the answer in the record.
    int SalePath(SENDRECVMESSAGE& m);
    int ReportPath(SENDRECVMESSAGE& m);
    int VoidPath(SENDRECVMESSAGE& m);
    int RejectPath(SENDRECVMESSAGE& m);

    // The message builders (500, or the local answer's code).
    int BuildSale(SENDRECVMESSAGE& m);
    int BuildReport(SENDRECVMESSAGE& m);
    int BuildVoid(SENDRECVMESSAGE& m);
    int BuildReportReject(SENDRECVMESSAGE& m);
    // Reads the host's reply into the log and the answer. 500 or 501.
    int ParseReply(const char* reply, int length, SENDRECVMESSAGE& m);

    // Local answers and the decisions after them.
    int LocalRefusal(SENDRECVMESSAGE& m, int code);
    int LocalApproval(SENDRECVMESSAGE& m, std::string_view reference, int code);
    int OfflineCheck(SENDRECVMESSAGE& m);
    int RegisterLocally(SENDRECVMESSAGE& m);
    int Deny(SENDRECVMESSAGE& m);
    int QueueVoid();
    // Log of `key` after a local decision: result `value`, the reference
    // when it is "500", the state ('T' for "12", 'R' otherwise) when a
    // message code is given.
    int RecordAnswer(const std::string& key, const char* messageCode, std::string_view reference,
                     const char* value);

    // Pending operations: one resend (521, 527 or 501), and the voiding of
    // what was in flight when the last session ended uncleanly (500 or 501).
    int ReSolve();
    int VoidInFlight();

    const char* Request() const { return request_; }
    const char* LogRecord() const { return log_; }

private:
    void CommonPart(SENDRECVMESSAGE& m, const char* code);
    // Builders' shared steps; false with the local answer written.
    bool CardKind(SENDRECVMESSAGE& m, bool barcode, int& code);
    bool CardFields(SENDRECVMESSAGE& m, int& code);
    bool AmountAndCurrency(SENDRECVMESSAGE& m, bool convert, int& code);
    void Originals(const SENDRECVMESSAGE& m);
    bool AddTag(const char* tag, std::string_view value);
    int TagLength() const;
    int StoreLog(SENDRECVMESSAGE& m);
    int StoreResend(const char* traceFormat, int level);
    int NewNumber(char* out);
    // Sends the message part within `budget` seconds; the reply in `reply`.
    int Send(int budget, std::string& reply);
    int UpdateFromReply();
    void KeepReply(const char* reply, int length);
    int LocalVoidRegistration(SENDRECVMESSAGE& m, const char* failureTrace);
    int RetryVoid();
    // Queues the void in the request (with `log`, its log record), or adopts
    // the void of the same operation already queued. 500 or 501.
    int StoreVoidOnce(char* log);
    void RebuildFromLog();
    static void Put(char* record, int at, std::string_view text, int width);
    // A new operation made from this one, with its message code.
    void CopyInto(TranslatorPE& other, const char* code) const;
    // Today's date and the current time into a request and its log record;
    // answers the time.
    static std::string Stamp(char* request, char* log);
    int UpdateField(const std::string& key, const char* field, std::string_view value);
    std::string Key() const { return std::string(request_ + kReqEps, 6); }
    void TraceRequest(const char* format, int level);
    void TraceLog();
    void TraceLogRecord(const char* format, int level, const char* record);

    CDatos& datos_;
    Communications& com_;
    int timeOnLine_;
    int timeOffLine_;
    char request_[kRequestLength];
    char log_[274];
    char fixed_[kReplyFixed];
    std::string tags_;
    std::size_t declaredTags_ = 0;
};

} // namespace vx::vove
