// InterpreterBase.h - what every interpreter of the control shares: the
// common attributes of one transaction, the start of work and the return to
// idle, the hand-over to the translator, the body of the background thread
// that resolves pending operations, and the format checks of the attributes.
//
// Exports: InterpreterProcess, TheInterpreterProcess, InterpreterBase, the
// format checks (IsDigits ... CheckTrack2), AmountTextToCents, IsBlank,
// CopyRightTrimmed.
//
// Texts are fixed-size, NUL-terminated fields; EPSReferenceNumber and
// OriginalEPSReferenceNumber are six digits without a terminator.
#pragma once

#include "vove/CountedEvent.h"
#include "vove/HostRecords.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vx::vove {

class CDatos;
class Translator;

// The values the interpreter front sets when the control opens and every
// interpreter of the process reads. The two flags are read by the background
// thread while other threads write them, hence atomic.
struct InterpreterProcess {
    std::atomic<bool> inProgress{false};   // from the start of work to the return to idle
    std::atomic<bool> resolveRunning{false};
    bool autoCommit = false;
    bool checkLog = true;
    bool rejectEmv = false;
    int resolvePeriod = 60;                // seconds between resolutions
    // Made anew by the control's Open, before the background thread starts:
    // a signal left over from an earlier session must not end a later
    // Close's wait early. The thread keeps its own references, so a later
    // Open replacing them never pulls an event from under a thread that is
    // still leaving.
    std::shared_ptr<CountedEvent> trigger;
    std::shared_ptr<CountedEvent> ended;
    char defaultPosId[65] = {};
    char defaultStoreId[65] = {};
    char defaultOperatorId[65] = {};
    char defaultEnterpriseCode[65] = {};

    // Fresh trigger and end events for the background thread of one Open.
    void MakeEvents();
    void DropEvents();
};

InterpreterProcess& TheInterpreterProcess();

class InterpreterBase {
public:
    InterpreterBase(CDatos* datos, Translator* translator, const char* state, const char* result, bool selection,
                    const char* defaultPosId, const char* defaultStoreId, const char* defaultEnterpriseCode,
                    const char* defaultOperatorId);
    virtual ~InterpreterBase();
    InterpreterBase(const InterpreterBase&) = delete;
    InterpreterBase& operator=(const InterpreterBase&) = delete;

    // The common part of BeginTransaction: a new EPS number, then STATE_WORKING.
    void StartWorking();
    // The common part of a committing EndTransaction.
    void ResetToIdle();
    // Runs a filled request through the translator and copies the answer
    // back into the attributes.
    void SolveTransaction(SENDRECVMESSAGE& request);
    // The next EPS number into `out` (six digits and a NUL): 0, or -1.
    int NextEpsReferenceNumber(char* out);
    // Body of the background thread; returns when the running flag is
    // lowered and the trigger signalled, or when a wait fails.
    void ReSolveTransaction();

    CDatos* datos = nullptr;
    Translator* translator = nullptr;
    std::int64_t AmountTransaction = 0;
    std::int64_t LocalFloor = 0;
    std::int64_t TotalFloor = 0;
    char TransactionType[64] = {};
    char CardNumber[64] = {};
    char TicketNumber[64] = {};
    std::int64_t AmountPaid = 0;
    char CompletionCode[64] = {};
    char CompletionDescription[256] = {};
    char ApprovalCode[64] = {};
    char EPSReferenceNumber[6] = {};
    char TenderType[64] = {};
    char TenderVariety[64] = {};
    char ApprovalType[64] = {};
    char Ticket[2048] = {};
    char Voucher[2048] = {};
    char HostProcessor[256] = {};
    char BIDStore[64] = {};
    char BIDPos[64] = {};
    char BIDTransaction[64] = {};
    std::int64_t OriginalAmount = 0;
    char OriginalApprovalCode[64] = {};
    char OriginalStoreID[64] = {};
    char OriginalPosID[64] = {};
    char OriginalEPSReferenceNumber[6] = {};
    char OriginalDate[64] = {};
    char EnterpriseCode[64] = {};
    char StoreID[64] = {};
    char PosID[64] = {};
    char OperatorID[64] = {};
    char State[64] = {};
    char ResultCode[64] = {};
    char Date[64] = {};
    char Time[64] = {};
    bool selectionMode = false;

protected:
    void Trace(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

// --- Format checks of the attribute texts -----------------------------------

bool IsDigits(const char* text, int length);
// Digits of exactly `n` characters; n = 0 allows any length.
bool IsDigitsOfLength(const char* text, int length, int n);
bool IsAmountDigits(const char* text, int length);
bool IsFloorDigits(const char* text, int length, std::int64_t minimum);
bool IsHexadecimal(const char* text, int length);
// Exactly n digits whose first (the count of decimals) is at most n - 1.
bool IsDigitsWithDecimals(const char* text, int length, int n);
bool IsLength6To16(const char* text, int length);
// A leading part of TRUE, SI, 1 or YES (value true) or FALSE, NO or 0
// (value false), any case.
bool CheckBoolean(const char* text, int length, bool& value);
bool IsCurrency(const char* text, int length);
bool IsReadingType(const char* text, int length);
bool IsTransactionType(const char* text, int length);
bool IsCardNumber(const char* text, int length);
// MMYY, valid through the whole of its month against today's local date.
bool IsCardExpiry(const char* text, int length);
bool IsDate(const char* text, int length);
bool IsTime(const char* text, int length);
// card=YYMM...: hands back the card number and the expiry as MMYY.
bool CheckTrack2(const char* text, int length, char* card, std::size_t cardRoom, char* expiry);

// The digits of an amount text up to the first character that is neither a
// digit nor the first full stop, which is dropped: "12.50" gives 1250.
std::int64_t AmountTextToCents(const char* text);
// Empty, or starting with a blank.
bool IsBlank(const char* text);
// Copies `text` without its trailing blanks into `out` (room bytes, NUL ended).
void CopyRightTrimmed(char* out, std::size_t room, const char* text);

} // namespace vx::vove
