// PaymentInterpreter.cpp - the payment family's transaction and its originals.
#include "vove/PaymentInterpreter.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vove/CDatos.h"
#include "vove/FieldCopy.h"
#include "vove/OperationLogPE.h"
#include "vove/PaymentTicket.h"
#include "vove/ResultCodes.h"
#include "vove/Translator.h"

namespace vx::vove {

namespace {

// Takes one payment transaction through the states idle, working and busy, and looks up the
// earlier operations it refers to. PerformTransaction checks the attributes its type needs, may
// compare the request with its original in the operation log, then fills the message and hands it
// to SolveTransaction. EndTransaction marks a finished operation in the log, while
// CancelTransaction voids it through a second interpreter that AutomaticVoid runs. Log records are
// read by fixed byte offsets. ResultCode tells how the request itself went and CompletionCode how
// the payment came out, so a refused original still gives RQST_SUCCESS.
constexpr int kRecord = 274;

bool Is(const char* text, const char* word) { return std::strcmp(text, word) == 0; }

bool IsVoidType(const char* type) {
    return Is(type, "TRANS_TYPE_VOID") || Is(type, "TRANS_TYPE_VOID_PURCHASE") || Is(type, "TRANS_TYPE_VOID_REFUND");
}

bool IsSaleType(const char* type) {
    return Is(type, "TRANS_TYPE_PURCHASE") || Is(type, "TRANS_TYPE_REFUND") || Is(type, "TRANS_TYPE_REPORT_PURCHASE") ||
           Is(type, "TRANS_TYPE_REPORT_REFUND");
}

// Compares six bytes because the field has no terminator, which the strcmp in Is would need.
bool IsNone(const char (&number)[6]) { return std::memcmp(number, "000000", 6) == 0; }

// A six-character field without terminator counts as empty when it starts
// with a NUL or a blank.
bool IsBlank6(const char (&number)[6]) { return number[0] == '\0' || number[0] == ' '; }

// Three blanks count as approved here, unlike in CheckOperationOnTheFly and AutomaticVoid, which
// accept 000 and 500 alone.
bool IsApproved(const char* code) {
    return std::strncmp(code, "000", 3) == 0 || std::strncmp(code, "500", 3) == 0 || std::strncmp(code, "   ", 3) == 0;
}

// Log fields are padded to a fixed width, so the padding at the end is cut off; a field of nothing
// but padding gives an empty string.
std::string Trimmed(const char* from, std::size_t width) {
    std::string text(from, width);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

}  // namespace

PaymentInterpreter::PaymentInterpreter(CDatos* datos_, Translator* translator_, const char* state, const char* result,
                                       bool selection, const char* defaultPosId, const char* defaultStoreId,
                                       const char* defaultEnterpriseCode, const char* defaultOperatorId)
    : InterpreterBase(datos_, translator_, state, result, selection, defaultPosId, defaultStoreId,
                      defaultEnterpriseCode, defaultOperatorId) {}

PaymentInterpreter::~PaymentInterpreter() = default;

// The setting is read again at each call. TRUE, SI, 1 and YES count in either case; another word,
// a failed read or a missing datos means no PIN pad.
bool PaymentInterpreter::PinPadOn() {
    if (!datos) return false;
    char value[1025] = {};
    int length = 1024;
    if (datos->ReadConfig("Interpreter", "PinPad", value, length) != kDatosOk) return false;
    for (const char* word : {"TRUE", "SI", "1", "YES"})
        if (strcasecmp(value, word) == 0) return true;
    return false;
}

void PaymentInterpreter::SetDescriptionOf(const char* code) {
    char text[257] = {};
    int length = 256;
    const int status = datos ? datos->ReadConfig("Error", code, text, length) : kDatosFile;
    if (status != kDatosOk) {
        Trace(1, "INFO: Error description not found. ReadConfig Error=%d", status);
        return;
    }
    // Reached only when a text was found; otherwise CompletionDescription keeps what it held.
    PutText(CompletionDescription, text);
}

// Sets the completion code and its description but neither ResultCode nor State. The checks return
// false after it, and PerformTransaction then sets those two.
void PaymentInterpreter::Refuse(const char* code, const char* text) {
    PutText(CompletionCode, code);
    SetDescriptionOf(code);
    Trace(1, "%s", text);
}

// The six-character number is copied to get a terminator. The buffer must hold 275 bytes:
// ReadLogOperation fills 274, and the last one stays NUL so that the record can be used as text.
// Without datos the answer is a file error, so a caller that sees success knows datos is there.
int PaymentInterpreter::ReadRecord(const char* number, char* record) {
    char key[7] = {};
    std::memcpy(key, number, 6);
    std::memset(record, 0, kRecord + 1);
    return datos ? datos->ReadLogOperation(key, record) : kDatosFile;
}

// An empty original store or till stands for this one, so a void that names neither is treated as
// local.
bool PaymentInterpreter::OfThisTill() const {
    return (OriginalStoreID[0] == '\0' || Is(OriginalStoreID, StoreID)) &&
           (OriginalPosID[0] == '\0' || Is(OriginalPosID, PosID));
}

// --- The transaction ------------------------------------------------------------

void PaymentInterpreter::BeginTransaction() {
    if (!Is(State, "STATE_IDLE")) {
        PutText(ResultCode, "RQST_FAILURE");
        return;
    }
    Trace(2, "/Begin BeginTransaction");
    AmountCashBack = 0;
    std::memcpy(Installment, "000000", 6);
    StartWorking();
    Trace(2, "\\End   BeginTransaction");
}

// Success is set first and the later failures overwrite it. Missing attributes, an unknown type or
// a message that cannot be built give RQST_FAILURE and leave State at working, so the caller may
// correct the attributes and try again. A type without a check of its own passes this stage and is
// stopped further down.
void PaymentInterpreter::PerformTransaction() {
    if (!Is(State, "STATE_WORKING")) {
        PutText(ResultCode, "RQST_FAILURE");
        return;
    }
    Trace(2, "/Begin PerformTransaction");
    PutText(ResultCode, "RQST_SUCCESS");
    const char* type = TransactionType;
    bool checked = true;
    if (Is(type, "TRANS_TYPE_PURCHASE") || Is(type, "TRANS_TYPE_PREAUTH")) {
        checked = CheckSale();
    } else if (Is(type, "TRANS_TYPE_REFUND")) {
        checked = CheckRefund();
    } else if (IsVoidType(type)) {
        checked = CheckVoid();
    } else if (Is(type, "TRANS_TYPE_REPORT_PURCHASE") || Is(type, "TRANS_TYPE_REPORT_REFUND")) {
        checked = CheckReport();
    } else if (Is(type, "TRANS_TYPE_REPORT_REJECT")) {
        checked = CheckReject();
    }
    if (!checked) {
        Trace(1, "\tError: Not enough attributes");
        Trace(2, "\\End   PerformTransaction");
        PutText(ResultCode, "RQST_FAILURE");
        return;
    }
    if (Is(type, "TRANS_TYPE_BALANCE_INQUIRY") || Is(type, "TRANS_TYPE_ADD_VALUE")) {
        Trace(1, "\tError: Transaction type unsupported=<%s>", type);
        Trace(2, "\\End   PerformTransaction");
        PutText(ResultCode, "RQST_UNSUPPORTED");
        return;
    }
    const bool checkLog = TheInterpreterProcess().checkLog;
    bool goOn = true;
    // A void or a refund is compared with the log when its original is of this till and checkLog
    // is set; a refund must also name an original. Otherwise it goes on without a lookup. A reject
    // is looked up in any case.
    if (IsVoidType(type) && OfThisTill() && checkLog) {
        goOn = SelectOriginalOperation();
    } else if (Is(type, "TRANS_TYPE_REPORT_REJECT")) {
        goOn = CheckRejectCompatibility();
    } else if (Is(type, "TRANS_TYPE_REFUND") && !IsBlank6(OriginalEPSReferenceNumber) && OfThisTill() && checkLog) {
        goOn = SelectOriginalOperation();
    }
    // The original was refused: nothing is sent, and Refuse has set the completion code. State
    // goes to busy so that the caller closes the transaction with EndTransaction as after an
    // answer.
    if (!goOn) {
        Trace(2, "\\End   PerformTransaction");
        PutText(ResultCode, "RQST_SUCCESS");
        PutText(State, "STATE_BUSY");
        return;
    }
    SENDRECVMESSAGE request{};
    if (!FillRequest(request)) {
        Trace(1, "\tError: Unable to build the message");
        Trace(2, "\\End   PerformTransaction");
        PutText(ResultCode, "RQST_FAILURE");
        return;
    }
    SolveTransaction(request);
    if (TheInterpreterProcess().autoCommit) {
        Trace(1, "\tAutomatic end of transaction");
        Trace(2, "\\End   PerformTransaction");
        // EndTransaction finishes an operation from busy, whereas from working it would cancel it,
        // so the state is set first.
        PutText(State, "STATE_BUSY");
        EndTransaction();
    }
    // Copied after the automatic end, so the currency data of the answer overwrites whatever
    // EndTransaction left in these fields.
    PutField(BIDSession, request.BIDSession);
    PutField(CustomerCurrencyNumeCode, request.CNC);
    PutField(CustomerCurrencyAlfaCode, request.AlfaCode);
    PutField(CustomerCurrencyDesc, request.Desc);
    PutField(CustomerCurrencySymbol, request.Symbol);
    PutField(ConversionRate, request.RAT);
    AmountTip = request.TIP;
    AmountCustomer = request.AmountCustomer;
    Trace(2, "\\End   PerformTransaction");
}

// The state decides the meaning. From busy the answer is accepted: the log record is marked
// finished and the interpreter goes back to idle. From working the transaction is given up: an
// operation already in the log is voided if it still can be, and the completion code becomes 502.
// In selection mode neither touches the log, because the operation shown is an old one. ResultCode
// is left empty at the start of both paths.
void PaymentInterpreter::EndTransaction() {
    const bool busy = Is(State, "STATE_BUSY");
    if (!busy && !Is(State, "STATE_WORKING")) {
        PutText(ResultCode, "RQST_FAILURE");
        return;
    }
    Trace(2, "/Begin EndTransaction");
    ResultCode[0] = '\0';
    if (busy) {
        if (selectionMode) {
            Trace(2, "\tSelection mode desactivated...");
        } else if (FinishOperationOnTheFly()) {
            Trace(1, "\t[%.*s]: Transaction finished", 6, EPSReferenceNumber);
        }
        ResetToIdle();
        Trace(2, "\\End   EndTransaction");
        return;
    }
    if (selectionMode) {
        Trace(2, "\tSelection mode desactivated...");
    } else if (CheckOperationOnTheFly()) {
        Trace(2, "\tVoiding transaction on the fly");
        AutomaticVoid();
    }
    selectionMode = false;
    PutText(State, "STATE_IDLE");
    TheInterpreterProcess().inProgress = false;
    std::memcpy(EPSReferenceNumber, "000000", 6);
    Trace(2, "\\End   EndTransaction: Operation cancelled");
    PutText(CompletionCode, "502");
    SetDescriptionOf("502");
}

// --- Checks ---------------------------------------------------------------------

bool PaymentInterpreter::CheckSale() {
    auto fail = [this](const char* text) {
        Trace(1, "%s", text);
        return false;
    };
    if (AmountTransaction <= 0) return fail("ERROR: AmountTransaction <= 0");
    if (IsNone(EPSReferenceNumber)) return fail("ERROR: EPSReferenceNumber = 000000");
    if (IsBlank(PosID)) return fail("ERROR: PosID = <NULL>");
    if (IsBlank(StoreID)) return fail("ERROR: StoreID = <NULL>");
    if (Is(EnterpriseCode, "XXXXXXXX")) return fail("ERROR: EnterpriseCode = <NULL>");
    if (IsBlank(Currency)) return fail("ERROR: Currency = <NULL>");
    // On track 2 the '=' is followed by four expiry digits and then the service code, whose first
    // digit is 2 or 6 for a chip card: in "=25122010" equals[5] is '2'. The length test keeps that
    // index inside the text.
    if (TheInterpreterProcess().rejectEmv && !PinPadOn()) {
        const char* equals = std::strchr(MagStrip2, '=');
        if (equals && std::strlen(equals) > 5 && (equals[5] == '2' || equals[5] == '6'))
            return fail("This card type (EMV) is not allowed");
    }
    const bool manual = Is(ReadingType, "READ_TYPE_MANUAL");
    const bool electronic = Is(ReadingType, "READ_TYPE_ELECTRONIC");
    if (IsBlank(CardNumber) && !manual && !electronic) {
        Trace(3, "Checking PINPAD/Check Reader ...");
        // No card data and no reading type is accepted only with a PIN pad. ReadingType then
        // becomes manual, so that FillRequest copies the card number and expiry set here into the
        // message.
        if (!PinPadOn()) return false;
        PutText(CardNumber, "4200000000000000");
        PutText(CardExpiration, "0213");
        PutText(ReadingType, "READ_TYPE_MANUAL");
        return true;
    }
    if (manual) {
        Trace(3, "\tManual transaction detected without PINPAD/Check reader...");
        if (IsBlank(CardNumber)) return fail("ERROR: CardNumber = <NULL>");
        if (IsBlank(CardExpiration)) return fail("ERROR: CardExpiration = <NULL>");
        return true;
    }
    if (electronic) {
        Trace(3, "\tElectronic transaction detected without PINPAD/Check reader...");
        if (IsBlank(MagStrip2)) return fail("ERROR: MagStrip2 = <NULL>");
        return true;
    }
    return false;
}

// A refund meets all the rules of a sale. Besides, conversion rate and customer currency must be
// given together or not at all, and an original number needs its date.
bool PaymentInterpreter::CheckRefund() {
    if (!CheckSale()) return false;
    if (IsBlank(ConversionRate) != IsBlank(CustomerCurrencyNumeCode)) return false;
    if (!IsBlank6(OriginalEPSReferenceNumber) && IsBlank(OriginalDate)) return false;
    return true;
}

bool PaymentInterpreter::CheckReport() { return CheckSale() && !IsBlank(ApprovalCode); }

bool PaymentInterpreter::CheckVoid() { return !IsNone(EPSReferenceNumber) && !IsNone(OriginalEPSReferenceNumber); }

bool PaymentInterpreter::CheckReject() {
    return !IsNone(EPSReferenceNumber) && !IsNone(OriginalEPSReferenceNumber) && !IsBlank(OriginalDate);
}

// --- The request ----------------------------------------------------------------

bool PaymentInterpreter::FillRequest(SENDRECVMESSAGE& m) {
    const char* type = TransactionType;
    auto originals = [&] {
        PutField(m.OPOS, IsBlank(OriginalPosID) ? PosID : OriginalPosID);
        PutField(m.OSTO, IsBlank(OriginalStoreID) ? StoreID : OriginalStoreID);
    };
    if (IsVoidType(type) || Is(type, "TRANS_TYPE_REPORT_REJECT")) {
        m.AMO = AmountTransaction + AmountCashBack;
        PutField(m.CUR, Currency);
        PutField(m.TIC, TicketNumber);
        PutField(m.CNU, CardNumber);
        PutField(m.CEX, CardExpiration);
        PutField(m.ODAT, OriginalDate);
        PutField(m.REA, ReadingType);
        // The last six of the 16 approval characters go into the message: "0000000000123456" gives
        // "123456". With ten characters or fewer APC stays empty, as the request starts zeroed.
        const std::size_t approval = strnlen(ApprovalCode, sizeof ApprovalCode);
        if (approval > 10) PutBytes(m.APC, ApprovalCode + 10, std::min<std::size_t>(6, approval - 10));
        PutBytes(m.PIN, PINBlock, strnlen(PINBlock, 16));
        PutText(m.INS, "000000");
        PutBytes(m.OEPS, OriginalEPSReferenceNumber, strnlen(OriginalEPSReferenceNumber, 6));
        // Store and till of the original fall back to this till's own when they are blank.
        originals();
        return true;
    }
    const bool refund = Is(type, "TRANS_TYPE_REFUND") || Is(type, "TRANS_TYPE_REPORT_REFUND");
    if (!(Is(type, "TRANS_TYPE_PURCHASE") || Is(type, "TRANS_TYPE_PREAUTH") || Is(type, "TRANS_TYPE_REPORT_PURCHASE") ||
          refund))
        return false;
    // The tip is part of the total and is also sent apart: 1000 with a tip of 50 and no cash back
    // gives AMO 1050 and TIP 50. The void branch above leaves the tip out.
    m.AMO = AmountTransaction + AmountCashBack + AmountTip;
    m.TIP = AmountTip;
    PutField(m.RAT, ConversionRate);
    PutField(m.CNC, CustomerCurrencyNumeCode);
    PutField(m.CUR, Currency);
    PutText(m.TTY, "CREDIT");
    PutField(m.REA, ReadingType);
    PutBytes(m.INS, Installment, strnlen(Installment, 6));
    PutBytes(m.PIN, PINBlock, strnlen(PINBlock, 16));
    m.LOC = LocalFloor;
    m.TOT = TotalFloor;
    if (Is(ReadingType, "READ_TYPE_MANUAL")) {
        PutField(m.CEX, CardExpiration);
        PutField(m.CNU, CardNumber);
    } else if (Is(ReadingType, "READ_TYPE_ELECTRONIC")) {
        PutField(m.MG1, MagStrip1);
        PutField(m.MG2, MagStrip2);
        // The card number is what stands before the '=' on track 2, and the expiry after it is
        // turned from YYMM to MMYY: "2512" becomes "1225". Without a '=' up to 16 characters are
        // taken as the number and the expiry is sent as "----".
        const char* equals = std::strchr(MagStrip2, '=');
        if (equals) {
            PutBytes(m.CNU, MagStrip2, static_cast<std::size_t>(equals - MagStrip2));
            const std::string yymm = std::string(equals + 1).substr(0, 4);
            const std::string mmyy = yymm.size() == 4 ? yymm.substr(2, 2) + yymm.substr(0, 2) : yymm;
            PutText(m.CEX, mmyy.c_str());
        } else {
            PutBytes(m.CNU, MagStrip2, strnlen(MagStrip2, 16));
            PutText(m.CEX, "----");
        }
    }
    // Purchases and preauthorizations have no approval yet; reports and refunds send the whole
    // 16-character field.
    if (!Is(type, "TRANS_TYPE_PURCHASE") && !Is(type, "TRANS_TYPE_PREAUTH"))
        PutBytes(m.APC, ApprovalCode, strnlen(ApprovalCode, 16));
    if (refund) {
        originals();
        PutField(m.ODAT, OriginalDate);
        PutBytes(m.OEPS, OriginalEPSReferenceNumber, strnlen(OriginalEPSReferenceNumber, 6));
    }
    return true;
}

// --- Original operations --------------------------------------------------------

bool PaymentInterpreter::ReadOriginal(char* record) {
    Trace(2, "\tStore <%s> POS <%s> Transaction type <%s>", OriginalStoreID, OriginalPosID, TransactionType);
    const int status = ReadRecord(OriginalEPSReferenceNumber, record);
    if (status != kDatosOk) {
        char text[96];
        std::snprintf(text, sizeof text, "Original operation not found. ReadOperation Error=%d", status);
        Refuse("531", text);
        return false;
    }
    const std::string masked = MaskedLogRecord(std::string_view(record, kRecord));
    Trace(3, "\tOriginal Operation: <%.*s>", kRecord, masked.c_str());
    return true;
}

bool PaymentInterpreter::ReadOnTheFly(char* record, const char* notFound) {
    Trace(2, "\tStore <%s> POS <%s> Transaction <%.*s>", StoreID, PosID, 6, EPSReferenceNumber);
    if (ReadRecord(EPSReferenceNumber, record) != kDatosOk) {
        Trace(1, "%s", notFound);
        return false;
    }
    const std::string masked = MaskedLogRecord(std::string_view(record, kRecord));
    Trace(3, "\tOperation on the fly: <%.*s>", kRecord, masked.c_str());
    return true;
}

// Fills from the log only what the caller left blank, so given values stand. This must come before
// the compatibility check, which compares ApprovalCode with OriginalApprovalCode. The three copies
// are one byte longer than their fields to stay terminated.
bool PaymentInterpreter::SelectOriginalOperation() {
    char record[kRecord + 1];
    if (!ReadOriginal(record)) return false;
    if (IsBlank(CardNumber)) PutText(CardNumber, Trimmed(record + 45, 19).c_str());
    if (IsBlank(ReadingType)) PutText(ReadingType, record[44] == 'M' ? "READ_TYPE_MANUAL" : "READ_TYPE_ELECTRONIC");
    if (IsBlank(CardExpiration)) PutBytes(CardExpiration, record + 40, 4);
    if (IsBlank(ApprovalCode)) PutBytes(ApprovalCode, record + 165, 16);
    char code[4] = {}, amount[13] = {}, date[9] = {};
    std::memcpy(code, record + 162, 3);
    std::memcpy(amount, record + 64, 12);
    std::memcpy(date, record + 25, 8);
    return CheckVoidCompatibility(code, record[24], record[22], amount, date);
}

// The first rule that fails sets the completion code, so the order decides which refusal the
// caller sees: an operation already voided gives 534 even if its amount differs too. It serves
// refunds as well as voids. The original's approval, amount and date are compared only when the
// caller gave them, an amount of 0 meaning not given.
bool PaymentInterpreter::CheckVoidCompatibility(const char* code, char state, char type, const char* amount,
                                                const char* date) {
    if (type == 'N' || type == 'L' || type == 'A' || state == 'A') {
        Refuse("534", "Error: Operation is a void or is already void");
        return false;
    }
    if (state == 'T') {
        Refuse("535", "Error: Unable to void a preauthorization");
        return false;
    }
    if (state == 'P') {
        Refuse("536", "Error: Unable to void an operation flying");
        return false;
    }
    if ((type == 'V' && Is(TransactionType, "TRANS_TYPE_VOID_REFUND")) ||
        (type == 'D' && Is(TransactionType, "TRANS_TYPE_VOID_PURCHASE")) || type == 'R') {
        Refuse("538", "Error: Transaction types are not compatibles");
        return false;
    }
    // The comparison starts at the second character, so a difference in the first of the 16 is
    // ignored.
    if (!IsBlank(OriginalApprovalCode) && std::strncmp(OriginalApprovalCode + 1, ApprovalCode + 1, 15) != 0) {
        char text[256];
        std::snprintf(text, sizeof text, "Error: Autorization Code <%s> does not match with the original <%s>",
                      ApprovalCode, OriginalApprovalCode);
        Refuse("532", text);
        return false;
    }
    const std::int64_t logged = AmountTextToCents(amount);
    if (OriginalAmount != 0 && OriginalAmount != logged) {
        Refuse("533", "Error: OriginalAmount is different from original");
        return false;
    }
    if (!IsBlank(OriginalDate) && std::strncmp(OriginalDate, date, 8) != 0) {
        Refuse("539", "Error: OriginalDate is different from original");
        return false;
    }
    if (!IsApproved(code)) {
        Refuse("537", "Error: Unable to void a non-authorized operation");
        return false;
    }
    // Without an amount of its own the request takes the full logged one, which FillRequest then
    // puts in the message.
    if (AmountTransaction == 0) AmountTransaction = logged;
    return true;
}

bool PaymentInterpreter::CheckRejectCompatibility() {
    char record[kRecord + 1];
    if (!ReadOriginal(record)) return false;
    // Only a sale that has not been voided can be rejected.
    if (record[22] != 'V' || record[24] == 'A') {
        Refuse("538", "Error: Transaction types are not compatibles");
        return false;
    }
    if (!IsApproved(record + 162)) {
        Refuse("537", "Error: Unable to reject a non-authorized operation");
        return false;
    }
    return true;
}

// Reads the record first, so nothing is updated when the number has no record. Field 7 is the
// state byte at offset 24, and 'C' there keeps EstaVolando from queuing the operation at the next
// load.
bool PaymentInterpreter::FinishOperationOnTheFly() {
    char record[kRecord + 1];
    if (!ReadOnTheFly(record, "INFO: Transaction flying for finishing not found")) return false;
    char number[7] = {};
    std::memcpy(number, EPSReferenceNumber, 6);
    const int status = datos->UpdateLogOperationPE(number, "7", "C", 1);
    if (status == kDatosOk) return true;
    datos->Trace(1, kTraceTradu, "UpDateOperation Error=%d", status);
    return false;
}

// True when the current operation should be voided. An operation without an answer counts as well,
// since any state but 'A', 'T' and 'R' passes once the type is not 'N' or 'L'. An answered one,
// state 'R', must have been approved with 000 or 500, as there is nothing to undo in a denied one.
bool PaymentInterpreter::CheckOperationOnTheFly() {
    char record[kRecord + 1];
    if (!ReadOnTheFly(record, "INFO: Transaction flying for voiding not found")) return false;
    const char state = record[24];
    const char type = record[22];
    if (state == 'A') {
        Trace(1, "INFO: Operation on the fly already void");
        return false;
    }
    if (state == 'T') {
        Trace(1, "INFO: Operation on the fly is a preauthorization. Unable to void");
        return false;
    }
    if (type == 'N' || type == 'L') {
        Trace(1, "INFO: Operation on the fly is a void");
        return false;
    }
    if (state != 'R') return true;
    if (std::strncmp(record + 162, "000", 3) == 0 || std::strncmp(record + 162, "500", 3) == 0) return true;
    Trace(1, "INFO: Operacion on the fly is solved and rejected");
    return false;
}

// Unlike EndTransaction it takes back an operation whose answer has arrived, so it needs the busy
// state. It returns true only when the void was approved, yet the interpreter goes back to idle
// either way, with 502 as completion code.
bool PaymentInterpreter::CancelTransaction() {
    if (!Is(State, "STATE_BUSY")) {
        PutText(ResultCode, "RQST_FAILURE");
        return false;
    }
    Trace(2, "/Begin CancelTransaction");
    bool voided = false;
    if (selectionMode) {
        Trace(2, "\tSelection mode desactivated...");
    } else if (CheckOperationOnTheFly()) {
        Trace(2, "\tVoiding the refused transaction");
        voided = AutomaticVoid();
        // A void registered for a later send leaves its original as it
        // was: marked voided here, no later void (nor the start-up voiding
        // of operations in flight) takes it again.
        char number[7] = {};
        std::memcpy(number, EPSReferenceNumber, 6);
        if (voided && datos->UpdateLogOperationPE(number, "7", "A", 1) != kDatosOk) {
            datos->Trace(1, kTraceTradu, "UpDateOperation Error=%d", kDatosFieldWrite);
        }
    }
    selectionMode = false;
    PutText(State, "STATE_IDLE");
    TheInterpreterProcess().inProgress = false;
    // Cleared last, because the lookup, the void and the log update above all go by this number.
    std::memcpy(EPSReferenceNumber, "000000", 6);
    Trace(2, "\\End   CancelTransaction: Operation cancelled (%s)", voided ? "voided" : "not voided");
    PutText(CompletionCode, "502");
    SetDescriptionOf("502");
    PutText(ResultCode, voided ? "RQST_SUCCESS" : "RQST_FAILURE");
    return voided;
}

// Runs a whole void in a second interpreter, so the fields of this one stay as they are. The new
// one starts with a copy of this State, which is set to idle because BeginTransaction refuses any
// other. Store, till and number of this operation become the originals of the void.
bool PaymentInterpreter::AutomaticVoid() {
    PaymentInterpreter voiding(datos, translator, State, ResultCode, selectionMode, PosID, StoreID, EnterpriseCode,
                               OperatorID);
    Trace(2, "/Begin AutomaticVoid");
    PutText(voiding.State, "STATE_IDLE");
    voiding.BeginTransaction();
    if (IsSaleType(TransactionType)) {
        PutText(voiding.TransactionType, "TRANS_TYPE_VOID");
        voiding.OriginalAmount = AmountTransaction;
        // Without an approval code there is nothing to compare with the
        // original's: the void names it by its number alone.
        if (!IsBlank(ApprovalCode)) {
            // Ten zeros bring a six-character code to the 16 of the log's field: "123456" becomes
            // "0000000000123456", the form CheckVoidCompatibility compares.
            std::snprintf(voiding.OriginalApprovalCode, sizeof voiding.OriginalApprovalCode, "0000000000%.6s",
                          ApprovalCode);
        }
        PutText(voiding.OriginalStoreID, StoreID);
        PutText(voiding.OriginalPosID, PosID);
        std::memcpy(voiding.OriginalEPSReferenceNumber, EPSReferenceNumber, 6);
        Trace(2, "\tXTN: <%s/%s/%s/%.6s> voids XTN: <%s/%s/%s/%.6s>", voiding.EnterpriseCode, voiding.StoreID,
              voiding.PosID, voiding.EPSReferenceNumber, EnterpriseCode, StoreID, PosID, EPSReferenceNumber);
    } else {
        Trace(1, "ERROR: Transaction on the fly cannot be voided");
    }
    voiding.PerformTransaction();
    // Must be read before voiding.EndTransaction, which empties ResultCode and may replace the
    // completion code with 502. A type that cannot be voided counts as not voided.
    const bool voided = IsSaleType(TransactionType) && Is(voiding.ResultCode, "RQST_SUCCESS") &&
                        (std::strncmp(voiding.CompletionCode, "000", 3) == 0 ||
                         std::strncmp(voiding.CompletionCode, "500", 3) == 0);
    voiding.EndTransaction();
    Trace(2, "\\End   AutomaticVoid");
    return voided;
}

// Loads an old operation from the log into the attributes, and returns 0, or -1 with the
// attributes unchanged. It sends nothing and does not change State or selectionMode. The offsets
// follow the record layout, so they must change along with it.
int PaymentInterpreter::SelectOperation(const char* number) {
    char record[kRecord + 1];
    const int status = ReadRecord(number, record);
    if (status == kDatosNotFound) {
        Trace(1, "Error: Reference number not valid, no operation for selecting");
        return -1;
    }
    if (status != kDatosOk) {
        Trace(1, "ReadOperation Error = %d", status);
        return -1;
    }
    const std::string masked = MaskedLogRecord(std::string_view(record, kRecord));
    Trace(2, "Operation found=<%.*s>", kRecord, masked.c_str());
    if (record[22] == 'R') {
        Trace(1, "This operation is a reject, cannot be selected");
        return -1;
    }
    char amount[13] = {};
    std::memcpy(amount, record + 64, 12);
    AmountTransaction = AmountPaid = AmountTextToCents(amount);
    PutText(ApprovalType, record[23] == 'O' ? "ON_LINE" : "OFF_LINE");
    PutBytes(CompletionCode, record + 162, 3);
    std::memcpy(EPSReferenceNumber, record + 8, 6);
    PutBytes(Date, record + 25, 8);
    PutBytes(Time, record + 33, 6);
    PutText(CardNumber, Trimmed(record + 45, 19).c_str());
    // Host and bank fields are taken over only for 000 and 020. An operation approved with 500
    // skips them but still gets its approval code and receipts below.
    const bool approved = std::strncmp(record + 162, "000", 3) == 0 || std::strncmp(record + 162, "020", 3) == 0;
    const bool offline = std::strncmp(record + 162, "500", 3) == 0;
    if (approved) {
        PutBytes(TenderVariety, record + 82, 40);
        PutBytes(HostProcessor, record + 122, 40);
        PutBytes(BIDTransaction, record + 187, 6);
        PutBytes(BIDStore, record + 224, 15);
        PutBytes(BIDPos, record + 239, 15);
        PutBytes(BIDSession, record + 181, 6);
    }
    if (approved || offline) {
        // The approval field starts at 165 and is 16 wide; its last six characters, from 175, are
        // the code itself.
        PutBytes(ApprovalCode, record + 175, 6);
        PaymentTicket receipts(datos);
        receipts.Build(record);
        receipts.CardholderText(Ticket);
        receipts.MerchantText(Voucher);
    }
    std::memcpy(Installment, record + 76, 3);
    PutBytes(Currency, record + 79, 3);
    PutBytes(CardExpiration, record + 40, 4);
    PutBytes(TicketNumber, record + 254, 20);
    // Rejects were turned away above, so the types handled here are those that can be shown; an
    // unknown one leaves TransactionType as it was.
    switch (record[22]) {
        case 'A':
            PutText(TransactionType, "TRANS_TYPE_VOID");
            break;
        case 'D':
            PutText(TransactionType, "TRANS_TYPE_REFUND");
            break;
        case 'L':
            PutText(TransactionType, "TRANS_TYPE_VOID_REFUND");
            break;
        case 'N':
            PutText(TransactionType, "TRANS_TYPE_VOID_PURCHASE");
            break;
        case 'P':
            PutText(TransactionType, "TRANS_TYPE_PREAUTH");
            break;
        case 'V':
            PutText(TransactionType, "TRANS_TYPE_PURCHASE");
            break;
        default:
            break;
    }
    PutText(ReadingType, record[44] == 'M' ? "READ_TYPE_MANUAL" : "READ_TYPE_ELECTRONIC");
    return 0;
}

}  // namespace vx::vove
