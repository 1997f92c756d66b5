// InterpreterBase.cpp - the common steps of a transaction and the attribute checks.
#include "vove/InterpreterBase.h"

#include "vove/CDatos.h"
#include "vove/EpsNumber.h"
#include "vove/FieldCopy.h"
#include "vove/PaymentTicket.h"
#include "vove/ResultCodes.h"
#include "vove/Translator.h"

#include "platform/vb/Clock.h"
#include "platform/vb/Date.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace vx::vove {

namespace {

// Copies exactly six bytes and adds no terminator, so digits must hold at least six.
void PutNumber(char (&field)[6], const char* digits) { std::memcpy(field, digits, 6); }

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(const char* text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Case-insensitive: is text (its whole length) a leading part of word?
bool IsLeadingPartOf(const char* text, int length, const char* word) {
    // Length 0 has to be refused here, because strncasecmp over zero characters reports a match.
    return length > 0 && length <= static_cast<int>(std::strlen(word)) && strncasecmp(text, word, length) == 0;
}

bool Equals(const char* text, int length, const char* word) {
    return static_cast<int>(std::strlen(word)) == length && std::strncmp(text, word, length) == 0;
}

} // namespace

void InterpreterProcess::MakeEvents() {
    trigger = std::make_shared<CountedEvent>();
    ended = std::make_shared<CountedEvent>();
}

void InterpreterProcess::DropEvents() {
    trigger.reset();
    ended.reset();
}

// ModuleObjects calls this while it is being built, so the static is complete before those objects
// are and outlives them; their destructor can still reach it to drop the events.
InterpreterProcess& TheInterpreterProcess() {
    static InterpreterProcess process;
    return process;
}

// A null or blank default leaves its attribute empty, and SolveTransaction later fills a gap that
// is still there from the configuration.
InterpreterBase::InterpreterBase(CDatos* datos_, Translator* translator_, const char* state, const char* result,
                                 bool selection, const char* defaultPosId, const char* defaultStoreId,
                                 const char* defaultEnterpriseCode, const char* defaultOperatorId)
    : datos(datos_), translator(translator_), selectionMode(selection) {
    PutText(State, state);
    PutText(ResultCode, result);
    if (defaultPosId && !IsBlank(defaultPosId)) PutText(PosID, defaultPosId);
    if (defaultStoreId && !IsBlank(defaultStoreId)) PutText(StoreID, defaultStoreId);
    if (defaultEnterpriseCode && !IsBlank(defaultEnterpriseCode)) PutText(EnterpriseCode, defaultEnterpriseCode);
    if (defaultOperatorId && !IsBlank(defaultOperatorId)) PutText(OperatorID, defaultOperatorId);
}

InterpreterBase::~InterpreterBase() = default;

// Formats the text here, cut at 1023 characters, and hands it on under "%s", so a percent sign in
// it is not read as a format again.
void InterpreterBase::Trace(int level, const char* format, ...) {
    if (!datos) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    datos->Trace(level, kTraceInter, "%s", line);
}

int InterpreterBase::NextEpsReferenceNumber(char* out) {
    return datos ? vove::NextEpsReferenceNumber(*datos, out) : -1;
}

// Draws the number before anything else changes: if that fails, the number reads 000000, the
// result is RQST_ILLEGAL, and State, selection mode and the in-progress flag stay as they were.
void InterpreterBase::StartWorking() {
    PutNumber(EPSReferenceNumber, "000000");
    char number[7] = {};
    if (NextEpsReferenceNumber(number) != 0) {
        PutText(ResultCode, "RQST_ILLEGAL");
        return;
    }
    PutNumber(EPSReferenceNumber, number);
    if (selectionMode) Trace(2, "\tSelection mode desactivated...");
    selectionMode = false;
    TheInterpreterProcess().inProgress = true;
    PutText(State, "STATE_WORKING");
    PutText(ResultCode, "RQST_SUCCESS");
}

void InterpreterBase::ResetToIdle() {
    PutText(ResultCode, "RQST_SUCCESS");
    selectionMode = false;
    TheInterpreterProcess().inProgress = false;
    PutNumber(EPSReferenceNumber, "000000");
    PutText(State, "STATE_IDLE");
}

// Needs both the data store and the translator, as neither pointer is tested. When the POS, store
// or operator identity cannot be read it returns before the translator is called, with
// RQST_FAILURE and State unchanged.
void InterpreterBase::SolveTransaction(SENDRECVMESSAGE& request) {
    struct Identity {
        char* field;
        const char* key;
    };
    const Identity identities[] = {{PosID, "POS_ID"}, {StoreID, "Store_ID"}, {OperatorID, "Operator_ID"}};
    for (const Identity& identity : identities) {
        if (!IsBlank(identity.field)) continue;
        int length = 65;
        char value[66] = {};
        const int code = datos->ReadConfig("Common", identity.key, value, length);
        if (code != kDatosOk) {
            Trace(1, "\tReadConfig Error=%d", code);
            PutText(ResultCode, "RQST_FAILURE");
            return;
        }
        const std::size_t n = std::min<std::size_t>(std::strlen(value), 63);
        std::memcpy(identity.field, value, n);
        identity.field[n] = '\0';
    }
    if (IsBlank(EnterpriseCode)) {
        int length = 65;
        char value[66] = {};
        const int code = datos->ReadConfig("Common", "EnterpriseCode", value, length);
        // Unlike the three identities above, a missing enterprise code is traced and the
        // transaction goes on.
        if (code != kDatosOk) Trace(1, "\tEnterprise code not found %d", code);
        PutText(EnterpriseCode, value);
    }

    PutField(request.TIC, TicketNumber);
    PutField(request.EMP, EnterpriseCode);
    PutField(request.OPE, OperatorID);
    PutField(request.POS, PosID);
    PutField(request.STO, StoreID);
    PutField(request.TRA, TransactionType);
    if (!IsBlank(Date)) PutField(request.DAT, Date);
    if (!IsBlank(Time)) PutField(request.TIM, Time);
    std::memcpy(request.EPS, EPSReferenceNumber, 6);
    request.EPS[6] = '\0';

    // The translator's status is only traced. The call ends in RQST_SUCCESS and STATE_BUSY
    // whatever it is, so the payment's outcome has to be read from CompletionCode.
    const int solved = translator->Solve(request);
    Trace(1, "\t<= TradSolve [%.*s]: %d", 6, EPSReferenceNumber, solved);

    PaymentTicket receipts(datos);
    receipts.Build(request);
    receipts.CardholderText(Ticket);
    receipts.MerchantText(Voucher);

    PutField(CompletionCode, request.CompletionCode);
    AmountPaid = request.AMO;
    PutField(ApprovalCode, request.APC);
    PutField(CompletionDescription, request.CompletionDescription);
    PutField(TenderType, request.TTY);
    PutField(TenderVariety, request.TVA);
    std::memcpy(EPSReferenceNumber, request.EPS, 6);
    PutField(HostProcessor, request.HostProcessor);
    PutField(BIDPos, request.BIDPos);
    PutField(BIDStore, request.BIDStore);
    PutField(BIDTransaction, request.BIDTransaction);
    if (request.ApprovalType[0] != '\0') PutField(ApprovalType, request.ApprovalType);
    PutText(ResultCode, "RQST_SUCCESS");
    PutText(State, "STATE_BUSY");
}

// Waits on the trigger for up to one period, then has the translator resolve what is pending. A
// turn that falls into a running transaction is skipped until the next wake-up.
void InterpreterBase::ReSolveTransaction() {
    InterpreterProcess& process = TheInterpreterProcess();
    const std::shared_ptr<CountedEvent> trigger = process.trigger;
    const std::shared_ptr<CountedEvent> ended = process.ended;
    Trace(2, "@@@ /Begin ReSolveTransaction @@@");
    while (process.resolveRunning) {
        // Seconds to milliseconds, 60 becoming 60000. A negative period is passed as a wait of 0.
        const long period = static_cast<long>(process.resolvePeriod) * 1000;
        if (!trigger || trigger->Wait(static_cast<kernel::DWORD>(period < 0 ? 0 : period)) < 0) {
            Trace(1, "@Trigger error (ReSolveTransaction)=%d", -1);
            break;
        }
        // The flag is tested again because ClosePlugin lowers it and then signals: that wake-up
        // must end the loop without starting another resolution.
        if (process.resolveRunning && !process.inProgress) {
            const int resolved = translator->TradReSolve();
            Trace(3, "\t@<=TradReSolve: %d.", resolved);
        }
    }
    Trace(2, "@@@ \\End   ReSolveTransaction @@@");
    // Signalled after a failed wait too, since ClosePlugin waits for it before it ends the
    // translator this thread uses.
    if (ended) ended->Signal();
}

// --- Format checks ------------------------------------------------------------

bool IsDigits(const char* text, int length) {
    if (length <= 0) return false;
    for (int i = 0; i < length; ++i)
        if (!IsDigitChar(text[i])) return false;
    return true;
}

bool IsDigitsOfLength(const char* text, int length, int n) {
    return IsDigits(text, length) && (n == 0 || length == n);
}

bool IsAmountDigits(const char* text, int length) { return IsDigits(text, length) && length < 13; }

bool IsFloorDigits(const char* text, int length, std::int64_t minimum) {
    // 18 digits give at most 999999999999999999, which fits in 64 bits, so the sum below cannot
    // overflow.
    if (!IsDigits(text, length) || length > 18) return false;
    std::int64_t value = 0;
    for (int i = 0; i < length; ++i) value = value * 10 + (text[i] - '0');
    return value >= minimum;
}

// Takes capitals only: "1F" passes and "1f" does not. An empty text passes, as the loop finds
// nothing to refuse.
bool IsHexadecimal(const char* text, int length) {
    for (int i = 0; i < length; ++i)
        if (!IsDigitChar(text[i]) && !(text[i] >= 'A' && text[i] <= 'F')) return false;
    return true;
}

bool IsDigitsWithDecimals(const char* text, int length, int n) {
    // With n = 4, "2123" passes and "4123" fails, as 4 exceeds n - 1 = 3. The second length test
    // matters for n = 0, which IsDigitsOfLength takes as any length.
    return IsDigitsOfLength(text, length, n) && length == n && text[0] - '0' <= n - 1;
}

bool IsLength6To16(const char*, int length) { return length >= 6 && length <= 16; }

// No true word shares its first character with a false one, so a single character decides: "s"
// gives true, "n" gives false. When the text fits neither list, value is left untouched.
bool CheckBoolean(const char* text, int length, bool& value) {
    for (const char* word : {"TRUE", "SI", "1", "YES"}) {
        if (IsLeadingPartOf(text, length, word)) {
            value = true;
            return true;
        }
    }
    for (const char* word : {"FALSE", "NO", "0"}) {
        if (IsLeadingPartOf(text, length, word)) {
            value = false;
            return true;
        }
    }
    return false;
}

bool IsCurrency(const char* text, int length) { return length == 3 && strncasecmp(text, "EUR", 3) == 0; }

bool IsReadingType(const char* text, int length) {
    return Equals(text, length, "READ_TYPE_ELECTRONIC") || Equals(text, length, "READ_TYPE_MANUAL");
}

bool IsTransactionType(const char* text, int length) {
    for (const char* type :
         {"TRANS_TYPE_PURCHASE", "TRANS_TYPE_REFUND", "TRANS_TYPE_VOID", "TRANS_TYPE_VOID_PURCHASE",
          "TRANS_TYPE_VOID_REFUND", "TRANS_TYPE_REPORT_PURCHASE", "TRANS_TYPE_REPORT_REFUND", "TRANS_TYPE_PREAUTH",
          "TRANS_TYPE_BALANCE_INQUIRY", "TRANS_TYPE_ADD_VALUE", "TRANS_TYPE_REPORT_REJECT"})
        if (Equals(text, length, type)) return true;
    return false;
}

// The Luhn check: going left from the digit before the last, every second digit is doubled,
// starting with the first one met, and the digits of the products are added. For "4242" that is 8
// + 2 + 8 = 18, so the last digit must be 10 - 8 = 2.
bool IsCardNumber(const char* text, int length) {
    if (!IsDigits(text, length)) return false;
    int sum = 0;
    bool twice = true;
    for (int i = length - 2; i >= 0; --i, twice = !twice) {
        const int product = (text[i] - '0') * (twice ? 2 : 1);
        sum += product / 10 + product % 10;
    }
    const int check = sum % 10 == 0 ? 0 : 10 - sum % 10;
    return text[length - 1] - '0' == check;
}

bool IsCardExpiry(const char* text, int length) {
    if (!IsDigitsOfLength(text, length, 4)) return false;
    const int month = TwoDigits(text);
    if (month < 1 || month > 12) return false;
    const vb::Date today = vb::Today();
    const int e = TwoDigits(text + 2);
    const int c = vb::Year(today) % 100;
    if (e == c && month < vb::Month(today)) return false;
    // Two-digit years are split at 50 to tell the centuries apart. With today in May 2024, "0524"
    // passes, "0424" fails the month test above, "1299" is taken as 1999 and fails here, and
    // "1223" fails on the next line.
    if (e > c && e > 50 && c < 50) return false;
    if (e < c && ((e > 50 && c > 50) || (e < 50 && c < 50))) return false;
    return true;
}

// Reads DDMMYYYY. "29022024" gives day 29, month 2 and year 20 * 100 + 24 = 2024, a leap year, and
// passes; "29022023" fails.
bool IsDate(const char* text, int length) {
    if (!IsDigitsOfLength(text, length, 8)) return false;
    const int day = TwoDigits(text);
    const int month = TwoDigits(text + 2);
    const int year = TwoDigits(text + 4) * 100 + TwoDigits(text + 6);
    if (month < 1 || month > 12) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int last = month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
    return day >= 1 && day <= last;
}

bool IsTime(const char* text, int length) {
    return IsDigitsOfLength(text, length, 6) && TwoDigits(text) <= 23 && TwoDigits(text + 2) <= 59 &&
           TwoDigits(text + 4) <= 59;
}

// Checks everything before writing, so card and expiry are untouched when it returns false. The
// expiry buffer needs five bytes.
bool CheckTrack2(const char* text, int length, char* card, std::size_t cardRoom, char* expiry) {
    const void* found = std::memchr(text, '=', static_cast<std::size_t>(length));
    if (!found) return false;
    const int cardLength = static_cast<int>(static_cast<const char*>(found) - text);
    // An '=' in first place gives length 0, which IsCardNumber refuses. The comparison with
    // cardRoom keeps a byte for the NUL.
    if (!IsCardNumber(text, cardLength) || static_cast<std::size_t>(cardLength) >= cardRoom) return false;
    if (length - cardLength - 1 < 4) return false;
    const char* yymm = text + cardLength + 1;
    // The track has the year first, while IsCardExpiry wants the month first: "2512" becomes
    // "1225".
    const char mmyy[5] = {yymm[2], yymm[3], yymm[0], yymm[1], '\0'};
    if (!IsCardExpiry(mmyy, 4)) return false;
    std::memcpy(card, text, static_cast<std::size_t>(cardLength));
    card[cardLength] = '\0';
    std::memcpy(expiry, mmyy, 5);
    return true;
}

// Nothing is scaled: "12" gives 12 and "12.5" gives 125, so the result is in cents only for a text
// with two decimals.
std::int64_t AmountTextToCents(const char* text) {
    std::int64_t value = 0;
    bool stopSeen = false;
    for (const char* p = text; *p; ++p) {
        if (IsDigitChar(*p)) {
            value = value * 10 + (*p - '0');
        } else if (*p == '.' && !stopSeen) {
            stopSeen = true;
        } else {
            break;
        }
    }
    return value;
}

// Looks at the first character alone, so " 12" counts as blank. The pointer must not be null.
bool IsBlank(const char* text) { return text[0] == '\0' || text[0] == ' '; }

void CopyRightTrimmed(char* out, std::size_t room, const char* text) {
    if (room == 0) return;
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    if (length >= room) length = room - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace vx::vove
