// TranslatorPE.cpp - host messages, replies, local decisions and pending
// operations of one translator call.
#include "vove/TranslatorPE.h"

#include "peers/zuvirav/Zuvirav.h"
#include "vove/CDatos.h"
#include "vove/Communications.h"
#include "vove/EpsNumber.h"
#include "vove/OperationLogPE.h"
#include "vove/ResendTablePE.h"
#include "vove/ResultCodes.h"
#include "vove/Runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vx::vove {

namespace {

// Builds the fixed-layout host request and the matching log record of one operation, then sends
// it, queues it for resending or answers it locally. Each path method starts with its builder,
// which fills request_ and log_ side by side and stores the log record before Send can run. A
// reply is split into fixed_ and tags_ and written back to that log record. Sales left without a
// usable answer turn into voids or locally approved reports in the resend table, and ReSolve sends
// one entry of that table per call. The order of the stores matters throughout, because the
// process may be killed between two of them and the next start must be able to finish the work.
constexpr int kStripeRoom = 128;
constexpr int kLogCardRoom = 19;
constexpr int kMaxCustomerDigits = 18;

// Bounds the read by the array size, so a field filled to its last byte without a terminator is
// still read correctly.
template <std::size_t N>
std::string_view SV(const char (&field)[N]) {
    return std::string_view(field, ::strnlen(field, N));
}

// Clears the field first and copies at most N - 1 bytes, so the result is terminated and keeps
// nothing of a longer earlier value. `text` must not point into the same field, as the clearing
// would erase it before the copy.
template <std::size_t N>
void Set(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

bool IsVoidType(const SENDRECVMESSAGE& m) {
    const auto t = SV(m.TRA);
    return t == "TRANS_TYPE_VOID" || t == "TRANS_TYPE_VOID_PURCHASE" || t == "TRANS_TYPE_VOID_REFUND";
}

// Reads n unsigned digits: "0045" gives 45. A blank, a sign or another character gives -1, which
// callers use as the mark of an unreadable number. The calls here pass two to four digits, far
// from the limit of int.
int Digits(const char* p, int n) {
    int value = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// The limit on the length lets callers convert without overflow: 18 digits fit in a long long.
// Empty text is refused.
bool AllDigits(std::string_view text, std::size_t most) {
    return !text.empty() && text.size() <= most && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string Masked(std::string_view card) {
    std::string out(card);
    for (std::size_t i = 0; i + 4 < out.size(); ++i) out[i] = '*';
    return out;
}

} // namespace

// Walks entries made of a two-character tag, a two-digit length and the value. In
// "0103ABC020512345", a search for "02" reads length 3 at offset 0, jumps to offset 7, reads
// length 5 there and copies "12345" from offset 11.
bool FindTag(const char* tag, char* destination, std::size_t capacity, const char* area, std::size_t declared,
             std::size_t received) {
    if (capacity == 0) return false;
    // Done before the search, so a destination is left empty when the tag is absent, and a copied
    // value is terminated.
    std::memset(destination, 0, capacity);
    // The smaller of the two counts is the limit, so a declared length larger than what arrived
    // cannot lead the walk past the received bytes.
    const std::size_t end = std::min(declared, received);
    std::size_t at = 0;
    while (at + 4 <= end) {
        const int length = Digits(area + at + 2, 2);
        // Without a readable length the start of the next entry is unknown, so the search ends.
        if (length < 0) return false;
        const std::size_t value = at + 4;
        if (std::memcmp(area + at, tag, 2) == 0) {
            const std::size_t take =
                std::min({static_cast<std::size_t>(length), capacity - 1, end > value ? end - value : 0});
            std::memcpy(destination, area + value, take);
            return true;
        }
        at = value + static_cast<std::size_t>(length);
    }
    return false;
}

TranslatorPE::TranslatorPE(CDatos& datos, Communications& com, int timeOnLine, int timeOffLine)
    : datos_(datos), com_(com), timeOnLine_(timeOnLine), timeOffLine_(timeOffLine) {
    // Positions that no builder fills must reach the host and the log as blanks, not as zero
    // bytes.
    std::memset(request_, ' ', sizeof request_);
    std::memset(log_, ' ', sizeof log_);
    std::memset(fixed_, ' ', sizeof fixed_);
}

TranslatorPE::~TranslatorPE() = default;

// Copies at most `width` bytes and pads nothing: a shorter text leaves the old contents behind it,
// so "12" put over "0000" gives "1200". Callers that need padding or leading zeros prepare the
// text first.
void TranslatorPE::Put(char* record, int at, std::string_view text, int width) {
    std::memcpy(record + at, text.data(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(width)));
}

// The format must take a length and a text, as "%.*s" does. The masked copy is what goes to the
// trace, not the request itself.
void TranslatorPE::TraceRequest(const char* format, int level) {
    const std::string masked = MaskedRequest(std::string_view(request_, kRequestLength));
    datos_.Trace(level, kTraceTradu, format, kRequestLength, masked.c_str());
}

void TranslatorPE::TraceLog() { TraceLogRecord("\tA OPCREDIT: <%s>", 1, log_); }

void TranslatorPE::TraceLogRecord(const char* format, int level, const char* record) {
    datos_.Trace(level, kTraceTradu, format, MaskedLogRecord(std::string_view(record, kLogRecordLength)).c_str());
}

// ---- message builders -----------------------------------------------------

void TranslatorPE::CommonPart(SENDRECVMESSAGE& m, const char* code) {
    // Date and time are filled in just when the caller left them empty, and they are written back
    // to the record so that request, log and answer agree.
    if (SV(m.DAT).empty()) Set(m.DAT, DateStamp());
    if (SV(m.TIM).empty()) Set(m.TIM, TimeStamp());
    Put(request_, 0, "PE01", 4);
    Put(request_, kReqCode, code, 2);
    Put(request_, kReqEnterprise, SV(m.EMP), 8);
    Put(request_, kReqStore, SV(m.STO), 4);
    Put(request_, kReqPos, SV(m.POS), 4);
    Put(request_, kReqEps, SV(m.EPS), 6);
    Put(request_, kReqDate, SV(m.DAT), 8);
    Put(request_, kReqTime, SV(m.TIM), 6);
    Put(request_, kReqOperator, SV(m.OPE), 8);

    Put(log_, kLogAtStore, SV(m.STO), 4);
    Put(log_, 4, SV(m.POS), 4);
    Put(log_, kLogNumber, SV(m.EPS), 6);
    Put(log_, kLogAtOperator, SV(m.OPE), 8);
    Put(log_, kLogDate, SV(m.DAT), 8);
    Put(log_, kLogAtTime, SV(m.TIM), 6);
    Put(log_, kLogAtEnterprise, SV(m.EMP), 8);
    // The operation starts as 'P', and an unanswered one is told from the others by this letter at
    // the next start, in VoidInFlight.
    log_[kLogState] = 'P';
    log_[kLogMismatch] = '0';
    Put(log_, kLogAtOriginal, "00000000000000", 14);
    Put(log_, kLogAtReference, std::string(16, '0'), 16);
    Put(log_, kLogAtAnswerNumber, "000000", 6);
    Put(log_, kLogAtTicket, SV(m.TIC), 20);

    // Zeros stand in for fields that a message type does not supply. A reported rejection, for
    // example, sets no amount, and a void leaves the request's amount currency at "000".
    Put(request_, kReqAmount, "000000000000", 12);
    Put(request_, kReqInstalments, "000", 3);
    Put(request_, kReqCurrency, "000", 3);
    Put(request_, kReqReference, std::string(16, '0'), 16);
    Put(request_, kReqOriginal, "00000000000000", 14);
    // TagLength reads its count back from these four digits, so this has to come before the first
    // AddTag.
    Put(request_, kReqTagLength, "0000", 4);
    request_[kReqState] = '0';
    // tags_ has two uses: while a request is built it can hold the word "overflow", and later it
    // holds the tag area of the reply. It must be empty before tags are added.
    tags_.clear();
    if (!SV(m.TIC).empty()) AddTag("01", SV(m.TIC));
}

// Appends one entry and raises the count in the request: tag "03" with 5 characters adds "0305"
// and the value, taking the count from "0000" to "0009". A value over 99 characters does not fit
// the two-digit length. On failure nothing is written, and the "overflow" mark stays for the
// builder's check at its end, so builders may ignore the result.
bool TranslatorPE::AddTag(const char* tag, std::string_view value) {
    const int old = TagLength();
    if (value.size() > 99 || old + 4 + static_cast<int>(value.size()) > kTagRoom) {
        tags_ = "overflow";
        return false;
    }
    // Formatted aside and copied without the terminator, which would otherwise overwrite the byte
    // after the field.
    char head[16];
    std::snprintf(head, sizeof head, "%.2s%02d", tag, static_cast<int>(value.size()));
    std::memcpy(request_ + kReqTags + old, head, 4);
    std::memcpy(request_ + kReqTags + old + 4, value.data(), value.size());
    char length[16];
    std::snprintf(length, sizeof length, "%04d", old + 4 + static_cast<int>(value.size()));
    std::memcpy(request_ + kReqTagLength, length, 4);
    return true;
}

// A count that is not four digits is taken as 0.
int TranslatorPE::TagLength() const { return std::max(0, Digits(request_ + kReqTagLength, 4)); }

// `barcode` says whether the message type accepts that tender: a sale passes true and a report
// false. On failure the refusal is already in the record, and the builder just returns `code`.
bool TranslatorPE::CardKind(SENDRECVMESSAGE& m, bool barcode, int& code) {
    const auto tender = SV(m.TTY);
    const char kind = tender == "CREDIT" || tender == "DEBIT" ? 'T'
                      : tender == "ECASH"                    ? 'C'
                      : tender == "BARCODE" && barcode       ? 'B'
                                                             : 0;
    if (!kind) {
        LocalRefusal(m, kTradTender);
        datos_.Trace(1, kTraceTradu, "Error: Tipo de soporte no permitido");
        code = kTradTender;
        return false;
    }
    request_[kReqCardKind] = kind;
    log_[kLogAtCardKind] = kind;
    return true;
}

// The request takes the card as it came, while the log takes the masked form. On failure the
// refusal is already in the record and `code` is set.
bool TranslatorPE::CardFields(SENDRECVMESSAGE& m, int& code) {
    if (!SV(m.PIN).empty()) Put(request_, kReqPin, SV(m.PIN), 16);
    const std::string_view card = SV(m.CNU);
    Put(request_, kReqCard, card, 64);
    std::string masked = Masked(card);
    // The end of the masked number is kept rather than its start, so the four readable digits
    // survive in the 19 positions of the log.
    if (masked.size() > kLogCardRoom) masked = masked.substr(masked.size() - kLogCardRoom);
    Put(log_, kLogAtCard, masked, kLogCardRoom);
    Put(request_, kReqExpiry, SV(m.CEX), 4);
    Put(log_, kLogAtExpiry, SV(m.CEX), 4);
    const bool manual = SV(m.REA) == "READ_TYPE_MANUAL";
    if (!manual) {
        // Four separator characters are added to the two tracks, so together the tracks may hold
        // 124 of the 128 positions. A longer stripe is refused instead of being cut, and a manual
        // entry sends none.
        const std::string stripe = ";" + std::string(SV(m.MG1)) + "?_" + std::string(SV(m.MG2)) + "?";
        if (stripe.size() > kStripeRoom) {
            datos_.Trace(1, kTraceTradu, "Error: Banda magnetica de %d caracteres no cabe en el mensaje",
                         static_cast<int>(stripe.size()));
            LocalRefusal(m, kTradError);
            code = kTradError;
            return false;
        }
        Put(request_, kReqStripe, stripe, kStripeRoom);
    }
    request_[kReqReading] = manual ? 'M' : 'E';
    log_[kLogAtReading] = request_[kReqReading];
    return true;
}

// An amount of 1250 becomes "000000001250" in both records. With `convert` false, as for a void,
// the work ends after the log's currency: the request keeps its zeros for currency and
// instalments, and the call cannot fail.
bool TranslatorPE::AmountAndCurrency(SENDRECVMESSAGE& m, bool convert, int& code) {
    char amount[32];
    std::snprintf(amount, sizeof amount, "%012lld", static_cast<long long>(m.AMO));
    const std::string_view text(amount);
    Put(request_, kReqAmount, text.substr(text.size() - 12), 12);
    Put(log_, kLogAtAmount, text.substr(text.size() - 12), 12);
    std::string currency(SV(m.CUR).substr(0, 3));
    Put(log_, kLogAtCurrency, currency, 3);
    if (!convert) return true;
    const std::string_view cur = SV(m.CUR);
    // The length is tested first so that a longer text beginning with ESP does not match. Case is
    // ignored, so "eur" gives "035".
    if (cur.size() == 3 && ::strncasecmp(cur.data(), "ESP", 3) == 0) {
        Put(request_, kReqCurrency, "034", 3);
    } else if (cur.size() == 3 && ::strncasecmp(cur.data(), "EUR", 3) == 0) {
        Put(request_, kReqCurrency, "035", 3);
    } else {
        datos_.Trace(1, kTraceTradu, "Moneda no admitida");
        LocalRefusal(m, kTradError);
        code = kTradError;
        return false;
    }
    const std::string_view ins = SV(m.INS);
    // Zeros are put in front because Put does not pad: "6" becomes "006". An empty field gives
    // "000", and longer text is cut to three characters.
    std::string instalments = ins.size() < 3 ? std::string(3 - ins.size(), '0') + std::string(ins)
                                             : std::string(ins.substr(0, 3));
    Put(request_, kReqInstalments, instalments, 3);
    Put(log_, kLogAtInstalments, instalments, 3);
    return true;
}

// The original is named by 14 bytes: store (4), terminal (4) and number (6). QueueVoid copies the
// same layout in one piece, and VoidPath reads the number from offset 8, so the order must not
// change. The log takes the finished bytes from the request, which keeps both records equal.
void TranslatorPE::Originals(const SENDRECVMESSAGE& m) {
    Put(request_, kReqOriginal, SV(m.OSTO), 4);
    Put(request_, kReqOriginal + 4, SV(m.OPOS), 4);
    Put(request_, kReqOriginal + 8, SV(m.OEPS), 6);
    std::memcpy(log_ + kLogAtOriginal, request_ + kReqOriginal, 14);
}

// A failed store becomes a refusal, and the builder then returns an error, so the path ends before
// an operation missing from the log can be sent.
int TranslatorPE::StoreLog(SENDRECVMESSAGE& m) {
    TraceLog();
    const std::string key(log_ + kLogNumber, 6);
    const int code = datos_.FillLogOperation(key.c_str(), log_);
    if (code != kDatosOk) {
        LocalRefusal(m, kTradError);
        datos_.Trace(1, kTraceTradu, "Error de InsertOperation=%d", code);
        return kTradError;
    }
    return kTradOk;
}

// Returns the data store's code, not a translator code, so callers compare it with kDatosOk and
// write the refusal themselves.
int TranslatorPE::StoreResend(const char* traceFormat, int level) {
    TraceRequest(traceFormat, level);
    return datos_.ResendInsert(request_);
}

// The tags that do not fit, for the builders' answer.
#define VX_TAGS_FIT(m)                                                                      \
    if (tags_ == "overflow") {                                                              \
        datos_.Trace(1, kTraceTradu, "Error: Los campos opcionales no caben en el mensaje"); \
        LocalRefusal(m, kTradError);                                                        \
        return kTradError;                                                                  \
    }

int TranslatorPE::BuildSale(SENDRECVMESSAGE& m) {
    const auto type = SV(m.TRA);
    const bool refund = type == "TRANS_TYPE_REFUND";
    const bool preauth = type == "TRANS_TYPE_PREAUTH";
    // CommonPart comes first because it resets the defaults and the tag area that the later steps
    // overwrite or extend.
    CommonPart(m, refund ? "14" : preauth ? "12" : "13");
    request_[kReqLetter] = refund ? 'D' : 'V';
    // A preauthorisation shares the letter 'V' with a purchase in the request; the log type 'P'
    // tells them apart.
    log_[kLogType] = refund ? 'D' : preauth ? 'P' : 'V';
    int code = kTradOk;
    // The order matters: the first step that fails has written its refusal and set `code`, and the
    // later ones do not run.
    if (!CardKind(m, true, code) || !AmountAndCurrency(m, true, code) || !CardFields(m, code)) return code;
    log_[kLogChannel] = 'O';
    // A refund names its original when store, terminal, number and date are all present. With one
    // of them empty the 14 zeros from CommonPart stay, so the host never gets half a reference.
    if (refund && !SV(m.OSTO).empty() && !SV(m.OPOS).empty() && !SV(m.OEPS).empty() && !SV(m.ODAT).empty()) {
        Originals(m);
    }
    if (refund) {
        if (!SV(m.RAT).empty()) AddTag("03", SV(m.RAT));
        if (!SV(m.ODAT).empty()) AddTag("09", SV(m.ODAT));
        if (!SV(m.CNC).empty()) AddTag("04", SV(m.CNC));
    } else if (m.TIP != 0) {
        char tip[32];
        std::snprintf(tip, sizeof tip, "%012lld", static_cast<long long>(m.TIP));
        AddTag("08", tip);
    }
    // Checked before the log record is stored, so a request with tags that do not fit is neither
    // logged as ready nor sent.
    VX_TAGS_FIT(m)
    return StoreLog(m);
}

int TranslatorPE::BuildReport(SENDRECVMESSAGE& m) {
    const bool purchase = SV(m.TRA) == "TRANS_TYPE_REPORT_PURCHASE";
    CommonPart(m, "16");
    request_[kReqLetter] = purchase ? 'V' : 'D';
    log_[kLogType] = purchase ? 'V' : 'D';
    int code = kTradOk;
    if (!CardKind(m, false, code) || !AmountAndCurrency(m, true, code) || !CardFields(m, code)) return code;
    // Ten zeros and up to six approval characters, padded with blanks to 16: "A123" gives
    // "0000000000A123  ".
    std::string reference = std::string(10, '0') + std::string(SV(m.APC).substr(0, 6));
    reference.resize(16, ' ');
    Put(request_, kReqReference, reference, 16);
    Put(log_, kLogAtReference, reference, 16);
    log_[kLogChannel] = 'L';
    // A report tells of something already decided, so it replaces the 'P' from CommonPart.
    log_[kLogState] = 'R';
    if (purchase) {
        if (m.TIP != 0) {
            char tip[32];
            std::snprintf(tip, sizeof tip, "%012lld", static_cast<long long>(m.TIP));
            AddTag("08", tip);
        }
    } else {
        if (!SV(m.RAT).empty()) AddTag("03", SV(m.RAT));
        if (!SV(m.CNC).empty()) AddTag("04", SV(m.CNC));
    }
    VX_TAGS_FIT(m)
    if (StoreLog(m) != kTradOk) return kTradError;
    // The log record is stored first because ReSolve, once the host answers, updates the log
    // record of the same operation.
    const int stored = StoreResend("\tA REENVIOS: <%.*s>", 2);
    if (stored != kDatosOk) {
        LocalRefusal(m, kTradError);
        datos_.Trace(1, kTraceTradu, "Error de InsertOperation=%d", stored);
        return kTradError;
    }
    return kTradOk;
}

int TranslatorPE::BuildVoid(SENDRECVMESSAGE& m) {
    const auto type = SV(m.TRA);
    CommonPart(m, "15");
    // The log type records which operation is being voided: 'N' a purchase, 'L' a refund, 'A' not
    // stated. RebuildFromLog turns these letters back into the request's letter.
    if (type == "TRANS_TYPE_VOID_PURCHASE") {
        log_[kLogType] = 'N', request_[kReqLetter] = 'V';
    } else if (type == "TRANS_TYPE_VOID_REFUND") {
        log_[kLogType] = 'L', request_[kReqLetter] = 'D';
    } else {
        log_[kLogType] = 'A', request_[kReqLetter] = ' ';
    }
    int code = kTradOk;
    // The result needs no test, since with `convert` false the method has no failing step.
    AmountAndCurrency(m, false, code);
    Originals(m);
    // The approval goes into the last six of the 16 reference positions, after ten zeros, and into
    // the log alone. LocalVoidRegistration later takes its reference from there.
    if (!SV(m.APC).empty()) Put(log_, kLogAtReference + 10, SV(m.APC), 6);
    log_[kLogChannel] = 'O';
    if (!SV(m.ODAT).empty()) AddTag("09", SV(m.ODAT));
    VX_TAGS_FIT(m)
    return StoreLog(m);
}

int TranslatorPE::BuildReportReject(SENDRECVMESSAGE& m) {
    CommonPart(m, "1B");
    request_[kReqLetter] = ' ';
    log_[kLogType] = 'R';
    Originals(m);
    log_[kLogChannel] = 'O';
    // The tag is added without a test for an empty date, which would give "0900".
    AddTag("09", SV(m.ODAT));
    Put(log_, kLogAtOriginalDate, SV(m.ODAT), 8);
    VX_TAGS_FIT(m)
    return StoreLog(m);
}

#undef VX_TAGS_FIT

// ---- the reply ------------------------------------------------------------

void TranslatorPE::KeepReply(const char* reply, int length) {
    // Blanks stand in for the part a short reply did not deliver, so later reads at fixed offsets
    // stay inside the array and do not pick up an earlier reply.
    std::memset(fixed_, ' ', sizeof fixed_);
    const int fixed = std::min(length, kReplyFixed);
    if (fixed > 0) std::memcpy(fixed_, reply, static_cast<std::size_t>(fixed));
    tags_ = length > kReplyFixed ? std::string(reply + kReplyFixed, static_cast<std::size_t>(length - kReplyFixed))
                                 : std::string();
    // The declared size is kept apart from the received one, and FindTag uses the smaller. Blanks
    // or other non-digits count as 0.
    declaredTags_ = static_cast<std::size_t>(std::max(0, Digits(fixed_ + kReplyTagLength, 4)));
}

int TranslatorPE::UpdateField(const std::string& key, const char* field, std::string_view value) {
    const std::string text(value);
    const int code = datos_.UpdateLogOperationPE(key.c_str(), field, text.c_str(), static_cast<int>(text.size()));
    if (code != kDatosOk) datos_.Trace(1, kTraceTradu, "Error de UpDateOperation=%d", code);
    return code;
}

int TranslatorPE::UpdateFromReply() {
    const std::string key = Key();
    const std::string_view f(fixed_, sizeof fixed_);
    // The host's code is stored first, and the other fields follow just for "000". Field "7" is
    // set to "R" last, so a failure on the way leaves the operation in its earlier state instead
    // of marking an incomplete record as answered.
    int code = UpdateField(key, "22", f.substr(kReplyCode, 3));
    if (code == kDatosOk && f.substr(kReplyCode, 3) == "000") {
        const std::pair<const char*, std::string_view> fields[] = {
            {"23", f.substr(kReplyReference, 16)},  {"25", f.substr(kReplyTransaction, 6)},
            {"20", f.substr(kReplyVariety, 40)},    {"21", f.substr(kReplyProcessor, 40)},
            {"24", f.substr(kReplySession, 6)},     {"32", f.substr(kReplyStoreCode, 15)},
            {"33", f.substr(kReplyPosCode, 15)},
        };
        for (const auto& [field, value] : fields) {
            code = UpdateField(key, field, value);
            if (code != kDatosOk) break;
        }
    }
    if (code == kDatosOk) code = UpdateField(key, "7", "R");
    return code;
}

int TranslatorPE::ParseReply(const char* reply, int length, SENDRECVMESSAGE& m) {
    KeepReply(reply, length);
    datos_.Trace(3, kTraceTradu, "\tRespuesta de COMM: <%.*s>", length, reply);
    // A log that cannot be updated changes the return code and nothing else: the host's answer is
    // still written into the record for the caller.
    int result = kTradOk;
    if (UpdateFromReply() != kDatosOk) result = kTradError;
    datos_.Trace(3, kTraceTradu, "\tAntes de preparar la respuesta");
    Set(m.ApprovalType, "ON_LINE");
    const std::string code(fixed_ + kReplyCode, 3);
    int found = 0;
    const std::string description = datos_.ReadSetting("Error", code.c_str(), found, 256);
    if (found != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "INFO: No hallada descripci\xF3n del error. Error de ReadConfig=%d", found);
    }
    Set(m.CompletionDescription, found == kDatosOk ? description : "");
    const std::string_view f(fixed_, sizeof fixed_);
    if (length < kReplyFixed) {
        datos_.Trace(1, kTraceTradu, "Error: Respuesta del host incompleta: %d de %d bytes", length, kReplyFixed);
    }
    if (Digits(code.data(), 3) < 0) {
        datos_.Trace(1, kTraceTradu, "Error: Codigo de respuesta del host no valido <%s>", code.c_str());
    }
    if (code == "000" || code == "020") {
        Set(m.APC, f.substr(kReplyApproval, 6));
        Set(m.HostProcessor, f.substr(kReplyProcessor, 40));
        Set(m.TVA, f.substr(kReplyVariety, 40));
        Set(m.CompletionCode, code);
        Set(m.BIDSession, f.substr(kReplySession, 6));
        Set(m.BIDStore, f.substr(kReplyStoreCode, 15));
        Set(m.BIDPos, f.substr(kReplyPosCode, 15));
        Set(m.BIDTransaction, f.substr(kReplyTransaction, 6));
        const char* area = tags_.data();
        const std::size_t got = tags_.size();
        char value[65];
        // Reset so that a value from before the call does not pass for the host's when tag 02 is
        // absent or not numeric.
        m.AmountCustomer = 0;
        if (FindTag("02", value, sizeof value, area, declaredTags_, got)) {
            if (AllDigits(value, kMaxCustomerDigits)) {
                m.AmountCustomer = std::strtoll(value, nullptr, 10);
            } else {
                datos_.Trace(1, kTraceTradu, "Error: Importe en la moneda del cliente no valido <%s>", value);
            }
        }
        // FindTag clears its destination even when the tag is missing, so after this answer RAT
        // and CNC hold the host's values or nothing, not what the caller sent.
        FindTag("03", m.RAT, sizeof m.RAT, area, declaredTags_, got);
        FindTag("04", m.CNC, sizeof m.CNC, area, declaredTags_, got);
        FindTag("05", m.AlfaCode, sizeof m.AlfaCode, area, declaredTags_, got);
        FindTag("06", m.Symbol, sizeof m.Symbol, area, declaredTags_, got);
        FindTag("07", m.Desc, sizeof m.Desc, area, declaredTags_, got);
        if (FindTag("08", value, sizeof value, area, declaredTags_, got) && AllDigits(value, kMaxCustomerDigits)) {
            const long long tip = std::strtoll(value, nullptr, 10);
            // A zero or missing tip leaves the one in the record untouched.
            if (tip != 0) m.TIP = tip;
        }
        m.ReplyFlag = 0;
        if (FindTag("10", value, sizeof value, area, declaredTags_, got) && value[0] >= '0' && value[0] <= '9') {
            m.ReplyFlag = value[0];
        }
    } else {
        // A code that is not three digits is a refusal with the
        // translator's own description; either way the completion code is
        // the host's, as it came, for the caller to show.
        const int number = Digits(code.data(), 3);
        LocalRefusal(m, number < 0 ? kTradError : number);
        // Has to follow LocalRefusal, which writes "501" into the same field.
        Set(m.CompletionCode, code);
        Set(m.BIDTransaction, f.substr(kReplyTransaction, 6));
    }
    // Emptied because the builders read this member as their overflow mark.
    tags_.clear();
    return result;
}

// ---- local answers --------------------------------------------------------

int TranslatorPE::LocalRefusal(SENDRECVMESSAGE& m, int code) {
    // `code` selects the description alone: 30 looks up "030", and the completion code is "501"
    // whatever was passed. The return value is kTradOk even though the transaction is refused, so
    // callers return their own code.
    char key[16];
    std::snprintf(key, sizeof key, "%.*d", 3, code);
    int found = 0;
    const std::string description = datos_.ReadSetting("Error", key, found, 256);
    if (found != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "INFO: No hallada descripci\xF3n del error. Error de ReadConfig=%d", found);
    }
    Set(m.CompletionDescription, found == kDatosOk ? description : "");
    Set(m.CompletionCode, "501");
    Set(m.TTY, "CARD");
    return kTradOk;
}

// `code` selects the description, while the completion code is "500". Voids keep the approval they
// came with; other types take the last six characters of the reference, so "0000000000991430"
// gives "991430".
int TranslatorPE::LocalApproval(SENDRECVMESSAGE& m, std::string_view reference, int code) {
    const std::string key = std::to_string(code);
    int found = 0;
    const std::string description = datos_.ReadSetting("Error", key.c_str(), found, 256);
    if (found != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "INFO: No hallada descripci\xF3n del error. Error de ReadConfig=%d", found);
    }
    Set(m.CompletionDescription, found == kDatosOk ? description : "");
    Set(m.CompletionCode, "500");
    Set(m.TTY, "CARD");
    Set(m.ApprovalType, "OFF_LINE");
    if (!IsVoidType(m) && reference.size() >= 6) Set(m.APC, reference.substr(reference.size() - 6));
    return kTradOk;
}

// Field "7" is written after the code and the reference, so it changes just when those are stored.
// Message code "12" gives "T" and another gives "R"; a null messageCode leaves the field as the
// builder wrote it.
int TranslatorPE::RecordAnswer(const std::string& key, const char* messageCode, std::string_view reference,
                               const char* value) {
    if (UpdateField(key, "22", value) != kDatosOk) return kTradError;
    if (std::string_view(value) == "500" && UpdateField(key, "23", reference.substr(0, 16)) != kDatosOk) {
        return kTradError;
    }
    if (messageCode && UpdateField(key, "7", std::string_view(messageCode) == "12" ? "T" : "R") != kDatosOk) {
        return kTradError;
    }
    return kTradOk;
}

// Callers pass seven zeroed bytes: six for the number and one for the terminator that std::atoi
// needs.
int TranslatorPE::NewNumber(char* out) {
    if (NextEpsReferenceNumber(datos_, out) != 0) {
        datos_.Trace(1, kTraceTradu, "Error de ReadConfig=%d", -1);
        return kTradError;
    }
    datos_.Trace(2, kTraceTradu, "\tSe ha asignado un EPS_Reference_Number=%d", std::atoi(out));
    return kTradOk;
}

int TranslatorPE::OfflineCheck(SENDRECVMESSAGE& m) {
    CZuvirav check(&datos_);
    datos_.Trace(3, kTraceTradu, "\tAntes de llamar a zuvirav.dll");
    // The check works on a copy, so it cannot alter the request that may still be sent or turned
    // into a report.
    REG_REENVIOPE prepared;
    std::memcpy(prepared.bytes, request_, sizeof prepared.bytes);
    const int code = check.ChequearTransaccion(&m, &prepared);
    datos_.Trace(3, kTraceTradu, "\tDespues de llamar a zuvirav.dll, res %d", code);
    if (code == kTradOk) return kTradOk;
    LocalRefusal(m, code);
    // 'A' means QueueVoid has already marked this operation as voided and recorded "501" for it.
    // Recording the refusal as well would replace that mark with "R".
    if (log_[kLogState] != 'A') {
        const std::string messageCode(request_ + kReqCode, 2);
        const int recorded = RecordAnswer(Key(), messageCode.c_str(), "", "501");
        if (recorded != kTradOk) return recorded;
    }
    return code;
}

// Copies both records whole and then replaces the message code. The other object's reply fields
// are not touched.
void TranslatorPE::CopyInto(TranslatorPE& other, const char* code) const {
    std::memcpy(other.request_, request_, sizeof request_);
    std::memcpy(other.log_, log_, sizeof log_);
    std::memcpy(other.request_ + kReqCode, code, 2);
}

// Both records get the same date and time, so the pair can be matched later. The time is returned
// for callers that derive a reference from it.
std::string TranslatorPE::Stamp(char* request, char* log) {
    const std::string date = DateStamp();
    const std::string time = TimeStamp();
    Put(request, kReqDate, date, 8);
    Put(request, kReqTime, time, 6);
    Put(log, kLogDate, date, 8);
    Put(log, kLogAtTime, time, 6);
    return time;
}

// Turns a locally approved sale into a report, message "16", with its own number and log record.
// This object's own records stay as they are; the new ones are built in `local`.
int TranslatorPE::RegisterLocally(SENDRECVMESSAGE& m) {
    TranslatorPE local(datos_, com_, timeOnLine_, timeOffLine_);
    CopyInto(local, "16");
    const std::string time = Stamp(local.request_, local.log_);
    // Twelve fixed characters and the first four of the time: a stamp of 143005 gives
    // "0000000000991430", from which LocalApproval takes the approval "991430".
    const std::string reference = "000000000099" + time.substr(0, 4);
    Put(local.request_, kReqReference, reference, 16);
    Put(local.log_, kLogAtReference, reference, 16);
    Put(local.request_, kReqOriginal, "00000000000000", 14);
    Put(local.log_, kLogAtOriginal, "00000000000000", 14);
    char number[7] = {};
    // An approval that never reaches the resend table would never reach the
    // host either: without a number, a log record or a resend record the
    // sale is refused.
    if (NewNumber(number) != kTradOk) {
        LocalRefusal(m, kTradError);
        return kTradError;
    }
    Put(local.request_, kReqEps, number, 6);
    Put(local.log_, kLogNumber, number, 6);
    datos_.Trace(3, kTraceTradu, "\tAntes de dar de alta la comunicacion");
    // The log record goes first: a till killed before the resend record is
    // written leaves an operation in flight, which the next start voids,
    // and never a report of an approval the log does not know.
    local.log_[kLogChannel] = 'L';
    local.log_[kLogState] = 'L';
    Put(local.log_, kLogResponse, "500", 3);
    local.TraceLog();
    const int logged = datos_.FillLogOperation(number, local.log_);
    if (logged != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "Error de InsertOperation=%d", logged);
        LocalRefusal(m, kTradError);
        return kTradError;
    }
    const int stored = datos_.ResendInsert(local.request_);
    local.TraceRequest("\tPeticion a REENVIOS: <%.*s>", 2);
    if (stored != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "Error de InsertOperation=%d", stored);
        // Never sent: the new operation is refused, as its answer is.
        const std::string key(number, 6);
        UpdateField(key, "7", "R");
        UpdateField(key, "22", "501");
        LocalRefusal(m, kTradError);
        return kTradError;
    }
    // The caller's record takes the new number once both records are stored. Until then a refusal
    // leaves the number it came with.
    Set(m.EPS, number);
    datos_.Trace(3, kTraceTradu, "\tAntes de preparar la respuesta local");
    LocalApproval(m, reference, kTradLocal);
    return kTradOk;
}

// Updates the stored log record first and the copy in memory afterwards. kTradOk means that the
// denial was recorded; callers turn it into kTradDenied.
int TranslatorPE::Deny(SENDRECVMESSAGE& m) {
    const std::string key = Key();
    for (const auto& [field, value] : {std::pair<const char*, const char*>{"7", "R"}, {"22", "501"}, {"6", "L"}}) {
        const int code = UpdateField(key, field, value);
        if (code != kDatosOk) {
            datos_.Trace(1, kTraceTradu, "Error al Denegar Operacion=%d", code);
            LocalRefusal(m, kTradError);
            return kTradError;
        }
    }
    log_[kLogState] = 'R';
    LocalRefusal(m, kTradDenied);
    return kTradOk;
}

// Queues a reversal of this object's own operation. `v` starts as a copy, is turned into a void
// and gets its own number in StoreVoidOnce, while request_ and log_ here go on describing the
// operation being voided.
int TranslatorPE::QueueVoid() {
    datos_.Trace(3, kTraceTradu, "\tAntes de preparar la anulacion");
    TranslatorPE v(datos_, com_, timeOnLine_, timeOffLine_);
    CopyInto(v, "15");
    // Store, terminal and number stand together as 14 bytes, so one copy names this operation as
    // the void's original.
    std::memcpy(v.request_ + kReqOriginal, request_ + kReqStore, 14);
    std::memcpy(v.log_ + kLogAtOriginal, log_ + kLogAtStore, 14);
    v.log_[kLogType] = log_[kLogType] == 'V' ? 'N' : 'L';
    Stamp(v.request_, v.log_);
    Put(v.request_, kReqCurrency, "000", 3);
    Put(v.log_, kLogAtCurrency, "000", 3);
    // A void names its original by store, terminal and number: it carries
    // no card data, which would otherwise wait in the resend table with it.
    std::memset(v.request_ + kSecretFrom, ' ', kSecretTo - kSecretFrom);
    v.request_[kReqCardKind] = ' ';
    v.request_[kReqReading] = ' ';
    std::memset(v.log_ + kLogAtCard, ' ', kLogCardRoom);
    std::memset(v.request_ + kReqReference, ' ', 16);
    std::memset(v.log_ + kLogAtReference, ' ', 16);
    std::memset(v.log_ + kLogAtAnswerCodes, ' ', 30);
    v.log_[kLogChannel] = 'L';
    v.log_[kLogState] = 'P';
    if (v.StoreVoidOnce(v.log_) != kTradOk) return kTradError;
    const std::string key = Key();
    // Marked after the void is safely stored. In the other order, a kill in between would leave an
    // operation shown as voided with no void queued.
    if (UpdateField(key, "7", "A") != kDatosOk || UpdateField(key, "22", "501") != kDatosOk) return kTradError;
    // Repeats the stored mark in memory, where OfflineCheck reads it to decide whether it may
    // record a refusal.
    log_[kLogState] = 'A';
    return kTradOk;
}

// `log` is the void's log record. QueueVoid passes the member of its own copy, while RetryVoid
// passes a separate buffer. On return it carries the number under which the void was queued, and
// so does request_.
int TranslatorPE::StoreVoidOnce(char* log) {
    // One reversal per operation: a till killed after its void reached the
    // resend table, but before the operation was marked, leaves the
    // operation in flight. The next start then finds that void and finishes
    // the pair instead of queuing a second one.
    std::string queued;
    const int found = datos_.ResendFindVoid(request_ + kReqOriginal, queued);
    if (found == kDatosOk) {
        // The queued void replaces the request just built, and its number, date and time go into
        // the log record, so both describe the void the host will receive.
        std::memcpy(request_, queued.data(), std::min<std::size_t>(queued.size(), kRequestLength));
        Put(log, kLogNumber, std::string_view(request_ + kReqEps, 6), 6);
        Put(log, kLogDate, std::string_view(request_ + kReqDate, 8), 8);
        Put(log, kLogAtTime, std::string_view(request_ + kReqTime, 6), 6);
        const std::string number(request_ + kReqEps, 6);
        datos_.Trace(1, kTraceTradu, "\tAnulacion <%s> de la operacion <%.14s> ya en REENVIOS", number.c_str(),
                     request_ + kReqOriginal);
        char stored[kLogRecordLength];
        const int read = datos_.ReadLogOperation(number.c_str(), stored);
        // Both records of the void exist already, so just the marking of the original is left,
        // which the caller does.
        if (read == kDatosOk) return kTradOk;
        // Killed before the void's own log record was written.
        if (read == kDatosNotFound) datos_.InsertLogOperation(number.c_str());
    } else if (found != kDatosNotFound) {
        datos_.Trace(1, kTraceTradu, "Error de ReadOperation=%d", found);
        return kTradError;
    } else {
        char number[7] = {};
        if (NewNumber(number) != kTradOk) return kTradError;
        Put(request_, kReqEps, number, 6);
        Put(log, kLogNumber, number, 6);
        // The resend record is written before the log record. A kill between the two is repaired
        // by the branch above, which finds the void and supplies its log record.
        const int stored = StoreResend("\tAnulacion a REENVIOS: <%.*s>", 2);
        if (stored != kDatosOk) {
            datos_.Trace(1, kTraceTradu, "Error de UpDateOperation=%d", stored);
            return kTradError;
        }
    }
    TraceLogRecord("\tA OPCREDIT: <%s>", 1, log);
    const std::string number(log + kLogNumber, 6);
    const int logged = datos_.FillLogOperation(number.c_str(), log);
    if (logged != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "Error de InsertOperation=%d", logged);
        return kTradError;
    }
    return kTradOk;
}

// ---- sending and the paths --------------------------------------------------

int TranslatorPE::Send(int budget, std::string& reply) {
    // Sends the fixed part and the tag bytes in use, not the whole buffer: a count of "0009" adds
    // nine bytes. The string must outlive ComSolve, as the message holds a pointer into it.
    const std::string text(request_, static_cast<std::size_t>(kRequestFixed + std::min(TagLength(), kTagRoom)));
    COMMSMESSAGE message{nullptr, budget, text.c_str(), 0};
    com_.ComSolve(message);
    datos_.Trace(3, kTraceTradu, "\tCod. Resp ComSolve=%d", message.iResCode);
    reply.clear();
    if (message.sMsgIn) {
        reply.assign(message.sMsgIn);
        std::free(message.sMsgIn);
    }
    if (message.iResCode != kComOk) return message.iResCode;
    // The transport hands over what came when the host closed or the time
    // ran out. A reply shorter than its layout, or one that names another
    // operation, says nothing about this request: the host may still have
    // approved it, so it is an exchange whose outcome is unknown.
    const int tags = reply.size() >= static_cast<std::size_t>(kReplyFixed) ? Digits(reply.data() + kReplyTagLength, 4) : 0;
    // With 12 tag bytes declared, the reply must have at least kReplyFixed + 12 bytes. The tag
    // count is read after the fixed part is known to be there, and a count that is not numeric is
    // rejected too.
    if (reply.size() < static_cast<std::size_t>(kReplyFixed) || tags < 0 ||
        reply.size() < static_cast<std::size_t>(kReplyFixed + tags)) {
        datos_.Trace(1, kTraceTradu, "Error: Respuesta del host incompleta: %d de %d bytes",
                     static_cast<int>(reply.size()), kReplyFixed + std::max(tags, 0));
        reply.clear();
        return kComNoData;
    }
    // The bytes ahead of the reply code must repeat the start of the request. A difference means
    // that the reply belongs to another operation.
    if (reply.compare(0, kReplyCode, request_, kReplyCode) != 0) {
        datos_.Trace(1, kTraceTradu, "Error: Respuesta de otra operacion <%.*s>, esperada <%.*s>", kReplyCode,
                     reply.data(), kReplyCode, request_);
        reply.clear();
        return kComNoData;
    }
    return kComOk;
}

int TranslatorPE::SalePath(SENDRECVMESSAGE& m) {
    const int built = BuildSale(m);
    if (built != kTradOk) return built;
    const auto type = SV(m.TRA);
    const bool purchase = type == "TRANS_TYPE_PURCHASE";
    const bool refund = type == "TRANS_TYPE_REFUND";
    // The modes decide when a sale is settled without the host. Purchases in modes 2 and 3 are
    // checked and approved locally first; if the check fails, 2 still asks the host and 3 denies.
    // Refunds in modes 2 and 3 are registered locally without a check. Mode 1 asks the host first
    // and falls back to a local approval, and mode 0 has no fallback.
    const int purchases = datos_.PurchasesTMode();
    const int refunds = datos_.RefundsTMode();
    const auto registerLocally = [&] {
        datos_.Trace(3, kTraceTradu, "\tAntes de preparar la comunicacion");
        return RegisterLocally(m);
    };
    const auto deny = [&] {
        const int denied = Deny(m);
        if (denied != kTradOk) return denied;
        datos_.Trace(2, kTraceTradu, "### \\Fin de Solve ###");
        return kTradDenied;
    };
    const auto check = [&] {
        datos_.Trace(3, kTraceTradu, "\tAntes de chequear condiciones off");
        return OfflineCheck(m);
    };
    if (purchase && (purchases == 2 || purchases == 3)) {
        const int checked = check();
        if (checked == kTradOk) return registerLocally();
        if (purchases == 3) return deny();
    } else if (refund && (refunds == 2 || refunds == 3)) {
        return registerLocally();
    }
    std::string reply;
    const int com = Send(timeOnLine_, reply);
    if (com == kComOk) return ParseReply(reply.data(), static_cast<int>(reply.size()), m);
    // The two excluded codes mean that no host was reached, so there is nothing to reverse. After
    // other failures the host may have approved the sale, so a void is queued before the sale is
    // denied or registered under a new number; otherwise it could be charged twice.
    if (com != kComNoHost && com != kComNoHostOld && QueueVoid() != kTradOk) {
        LocalRefusal(m, kTradError);
        return kTradError;
    }
    const int mode = purchase ? purchases : refund ? refunds : -1;
    // -1 is a preauthorisation, which has no local fallback. Mode 2 arrives here just for a
    // purchase whose check failed before the exchange, so it is not checked again.
    if (mode == -1 || mode == 0 || mode == 2) return deny();
    if (purchase) {
        const int checked = check();
        // OfflineCheck has already written the refusal into the record.
        if (checked != kTradOk) return checked;
    }
    return registerLocally();
}

int TranslatorPE::ReportPath(SENDRECVMESSAGE& m) {
    const int built = BuildReport(m);
    if (built != kTradOk) {
        LocalRefusal(m, built);
        datos_.Trace(1, kTraceTradu, "Error al Inicializar=%d", built);
        return built;
    }
    const std::string reference(request_ + kReqReference, 16);
    // A report is not sent here: BuildReport put it into the resend table, so the caller gets a
    // local approval at once and ReSolve delivers it later.
    LocalApproval(m, reference, kTradLocal);
    // The null message code keeps the state that BuildReport stored.
    RecordAnswer(Key(), nullptr, reference, "500");
    return kTradLocal;
}

// Queues an already built and logged void or rejection and approves it locally. `failureTrace`
// must take one %d.
int TranslatorPE::LocalVoidRegistration(SENDRECVMESSAGE& m, const char* failureTrace) {
    Set(m.ApprovalType, "OFF_LINE");
    const int stored = StoreResend("\tA REENVIOS: <%.*s>", 2);
    if (stored != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "Error de InsertOperation=%d", stored);
        LocalRefusal(m, kTradError);
        return kTradError;
    }
    const std::string reference(log_ + kLogAtReference, 16);
    // The reference is read from the log record, where BuildVoid placed the approval. Code "15"
    // makes RecordAnswer write "R", so the next start does not take this operation for one in
    // flight.
    if (RecordAnswer(Key(), "15", reference, "500") != kTradOk) {
        datos_.Trace(1, kTraceTradu, failureTrace, kTradError);
        LocalRefusal(m, kTradError);
        return kTradError;
    }
    LocalApproval(m, reference, kTradLocal);
    datos_.Trace(2, kTraceTradu, "### \\Fin de Solve ###");
    return kTradLocal;
}

int TranslatorPE::VoidPath(SENDRECVMESSAGE& m) {
    const int built = BuildVoid(m);
    if (built != kTradOk) return built;
    const int mode = datos_.VoidsTMode();
    const auto deny = [&] {
        const int denied = Deny(m);
        return denied == kTradOk ? kTradDenied : denied;
    };
    // Mode 3 never asks the host: a void is accepted when its original comes from the same store
    // and terminal, and denied otherwise.
    if (mode == 3) {
        if (SV(m.OSTO) == SV(m.STO) && SV(m.OPOS) == SV(m.POS)) {
            return LocalVoidRegistration(m, "Error en Actualizacion=%d");
        }
        return deny();
    }
    std::string reply;
    const int com = Send(timeOnLine_, reply);
    if (com == kComOk) {
        const int parsed = ParseReply(reply.data(), static_cast<int>(reply.size()), m);
        // fixed_ still holds the reply here, since ParseReply clears just the tags. The host's
        // acceptance marks the original as voided, under the six-character number that follows
        // store and terminal.
        if (std::string_view(fixed_ + kReplyCode, 3) == "000") {
            UpdateField(std::string(request_ + kReqOriginal + 8, 6), "7", "A");
        }
        return parsed;
    }
    // A void that found no host is denied, and mode 0 allows no local answer. What is left is a
    // void sent without a clear answer, which is queued so that the host receives it again.
    if (com == kComNoHost || com == kComNoHostOld || mode == 0) return deny();
    return LocalVoidRegistration(m, "Error en Actualizacion=%d");
}

int TranslatorPE::RejectPath(SENDRECVMESSAGE& m) {
    const int built = BuildReportReject(m);
    if (built != kTradOk) return built;
    std::string reply;
    const int com = Send(timeOnLine_, reply);
    if (com == kComOk) return ParseReply(reply.data(), static_cast<int>(reply.size()), m);
    // Unlike a void, a rejection is queued after any failed exchange, including one that found no
    // host, and no mode is consulted.
    return LocalVoidRegistration(m, "Error al Actualizar=%d");
}

// ---- pending operations -----------------------------------------------------

int TranslatorPE::ReSolve() {
    datos_.Trace(2, kTraceTradu, "@@@ /Inicio ReSolve @@@");
    int length = kRequestLength;
    const int read = datos_.ResendRead(request_, length);
    if (read == kDatosNotFound) {
        datos_.Trace(2, kTraceTradu, "@INFO 203: No hay pendientes");
        return kTradError;
    }
    if (read != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "@Error de ReadOperation=%d", read);
        return kTradError;
    }
    TraceRequest("\t@De REENVIOS: <%.*s>", 2);
    datos_.Trace(3, kTraceTradu, "\t@Antes de ComSolve");
    std::string reply;
    const int com = Send(timeOffLine_, reply);
    datos_.Trace(3, kTraceTradu, "\t@Cod. Resp ComSolve=%d", com);
    if (com != kComOk) {
        // '0' is the state that the builders give a new request, so the entry stays pending for a
        // later call.
        const int back = datos_.ResendUpdate(request_, '0');
        if (back != kDatosOk) {
            datos_.Trace(1, kTraceTradu, "@Error de UpdateOperation=%d", back);
            return kTradError;
        }
        datos_.Trace(2, kTraceTradu, "@@@ \\Fin de ReSolve @@@");
        return kTradNoAnswer;
    }
    KeepReply(reply.data(), static_cast<int>(reply.size()));
    datos_.Trace(3, kTraceTradu, "\t@Respuesta de COMM: <%s>", reply.c_str());
    const std::string key = Key();
    // A refusal by the host sets the mismatch field "30" but does not stop the work: the host has
    // answered, so the entry is finished below like an accepted one.
    if (std::string_view(fixed_ + kReplyCode, 3) != "000") {
        datos_.Trace(1, kTraceTradu, "\t@Operacion n\xFAmero <%.*s> descuadra", 6, request_ + kReqEps);
        if (UpdateField(key, "30", "1") != kDatosOk) return kTradError;
    }
    if (UpdateFromReply() != kDatosOk) {
        datos_.Trace(2, kTraceTradu, "@@@ \\Fin de ReSolve @@@");
        return kTradError;
    }
    // Replaces the "R" that UpdateFromReply has just written, so a resent operation can be told
    // from one answered at once.
    if (UpdateField(key, "7", "C") != kDatosOk) return kTradError;
    // The entry is finished last. A kill or an error before this line leaves it unfinished, so the
    // operation is not lost between the log and the table.
    const int done = datos_.ResendUpdate(request_, '1');
    if (done != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "\t@Error de UpdateOperation=%d", done);
        datos_.Trace(2, kTraceTradu, "@@@ \\Fin de ReSolve @@@");
        return kTradError;
    }
    tags_.clear();
    datos_.Trace(2, kTraceTradu, "@@@ \\Fin de ReSolve @@@");
    return kTradLocal;
}

// Restores what the log record holds. The card number stays blank because the log has just its
// masked form, and the message code, date and time are left for the caller, through CopyInto or
// RetryVoid and Stamp.
void TranslatorPE::RebuildFromLog() {
    std::memset(request_, ' ', sizeof request_);
    Put(request_, 0, "PE01", 4);
    std::memcpy(request_ + kReqEnterprise, log_ + kLogAtEnterprise, 8);
    // Eight bytes take store and terminal together, as they stand side by side in both records.
    std::memcpy(request_ + kReqStore, log_ + kLogAtStore, 8);
    std::memcpy(request_ + kReqEps, log_ + kLogNumber, 6);
    std::memcpy(request_ + kReqOperator, log_ + kLogAtOperator, 8);
    std::memcpy(request_ + kReqExpiry, log_ + kLogAtExpiry, 4);
    std::memcpy(request_ + kReqAmount, log_ + kLogAtAmount, 12);
    request_[kReqReading] = log_[kLogAtReading];
    request_[kReqCardKind] = log_[kLogAtCardKind];
    const char kind = log_[kLogType];
    // Reverses the log type letters: purchase, preauthorisation and purchase void give 'V', refund
    // and refund void give 'D', and others a blank.
    request_[kReqLetter] = kind == 'V' || kind == 'P' || kind == 'N' ? 'V' : kind == 'D' || kind == 'L' ? 'D' : ' ';
    Put(request_, kReqTagLength, "0000", 4);
    request_[kReqState] = '0';
}

// Queues a void that was in flight itself, under a new number unless one for the same original is
// queued already, and then closes the old log record.
int TranslatorPE::RetryVoid() {
    RebuildFromLog();
    Put(request_, kReqCode, "15", 2);
    std::memcpy(request_ + kReqOriginal, log_ + kLogAtOriginal, 14);
    Put(request_, kReqInstalments, "000", 3);
    Put(request_, kReqCurrency, "000", 3);
    // RebuildFromLog brought these card details back from the log; a queued void carries none.
    std::memset(request_ + kReqExpiry, ' ', 4);
    request_[kReqReading] = ' ';
    request_[kReqCardKind] = ' ';
    // Saved before StoreVoidOnce writes the queued void's number into request_.
    const std::string oldKey(log_ + kLogNumber, 6);
    char fresh[kLogRecordLength];
    // A separate copy takes the new number and stamp, so log_ keeps describing the old void.
    std::memcpy(fresh, log_, sizeof fresh);
    fresh[kLogChannel] = 'L';
    Stamp(request_, fresh);
    if (StoreVoidOnce(fresh) != kTradOk) return kTradError;
    // The old record is closed after its successor is stored, so a kill in between leaves it in
    // flight for the next start, which finds the queued void.
    for (const auto& [field, value] : {std::pair<const char*, const char*>{"7", "R"}, {"22", "501"}, {"6", "L"}}) {
        if (UpdateField(oldKey, field, value) != kDatosOk) return kTradError;
    }
    return kTradOk;
}

// Runs at the start after a session that did not close cleanly. The count is taken once and the
// first failure ends the run, leaving the remaining operations as they are.
int TranslatorPE::VoidInFlight() {
    int count = 0;
    const int counted = datos_.PendingCount(count);
    if (counted != kDatosOk) {
        datos_.Trace(1, kTraceTradu, "Error de NumOpPend=%d", counted);
        return kTradError;
    }
    datos_.Trace(1, kTraceTradu, "\tN\xBA Operaciones pendientes de anular=%d", count);
    for (int i = 0; i < count; ++i) {
        // Blanks remove the previous operation's record before the next one is read.
        std::memset(log_, ' ', sizeof log_);
        const int read = datos_.GetIdOperacion(log_, kLogRecordLength);
        if (read != kDatosOk) {
            datos_.Trace(1, kTraceTradu, "Error de ReadOperation=%d", read);
            return kTradError;
        }
        TraceLogRecord("\t@De OPCREDIT: <%s>", 3, log_);
        datos_.Trace(1, kTraceTradu, "\tOperacion pendiente <%.*s>", 14, log_);
        const char kind = log_[kLogType];
        // An unanswered void is queued again rather than voided itself, since a reversal of the
        // void would undo what the user asked for. When voids are in mode 0 it is passed over.
        if (log_[kLogState] == 'P' && (kind == 'A' || kind == 'N' || kind == 'L')) {
            if (datos_.VoidsTMode() == 0) continue;
            datos_.Trace(2, kTraceDatos, "\tReintentamos la operacion");
            const int retried = RetryVoid();
            if (retried != kTradOk) return retried;
            continue;
        }
        // QueueVoid builds the void from request_ and log_, and after a restart just the log
        // record is at hand, so the request has to be rebuilt first.
        RebuildFromLog();
        if (QueueVoid() != kTradOk) return kTradError;
    }
    return kTradOk;
}

} // namespace vx::vove
