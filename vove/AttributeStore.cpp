// AttributeStore.cpp - the checks, stored forms and access rules of the
// attributes.
#include "vove/AttributeStore.h"

#include "vove/CDatos.h"
#include "vove/FieldCopy.h"
#include "vove/InterpreterFront.h"
#include "vove/ResultCodes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace vx::vove {

namespace {

// Cuts the code at 63 characters plus the terminator, so `field` must be at least 64 characters
// wide. Get later reads the same field with a width of 64.
void PutCode(char* field, const char* code) { std::snprintf(field, 64, "%s", code); }

bool Named(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

bool IsState(const PaymentInterpreter& p, const char* state) { return std::strcmp(p.State, state) == 0; }

// An interpreter's text field or amount as the store sees it.
struct FieldRef {
    // Set for a text field and null for an amount. With both pointers null the reference stands
    // for an unknown name, which is how Lookup answers when it finds nothing.
    char* text = nullptr;
    std::size_t width = 0;
    std::int64_t* amount = nullptr;
};

// N is deduced from the array itself, so the width always matches the field's declaration and
// changing a field's size needs no change here. A plain char pointer does not compile.
template <std::size_t N>
FieldRef Text(char (&field)[N]) {
    return FieldRef{field, N, nullptr};
}

FieldRef Amount(std::int64_t& value) { return FieldRef{nullptr, 0, &value}; }

// Empties a field and stores `length` bytes in it (a terminator when room is left).
void Store(const FieldRef& field, const char* value, std::size_t length) {
    // The field is cleared first so that a shorter value leaves no tail of the old one. A value as
    // long as the field fills it with no terminator, so readers must bound their scan by the
    // width, as CopyOut does. The reference must come from Text, since an Amount reference has no
    // text to write to.
    std::memset(field.text, 0, field.width);
    std::memcpy(field.text, value, std::min(length, field.width));
}

// Reads the digits as a whole number of cents, so "1250" gives 1250. It checks neither the
// characters nor overflow: AmountOf calls it after IsAmountDigits has accepted the value. An empty
// value gives 0.
std::int64_t Cents(const char* value, int length) {
    std::int64_t cents = 0;
    for (int i = 0; i < length; ++i) cents = cents * 10 + (value[i] - '0');
    return cents;
}

bool IsCharacters32To127(const char* value, int length) {
    if (length > 128) return false;
    for (int i = 0; i < length; ++i) {
        // The byte is compared as unsigned because plain char may be signed, and a byte above 127
        // would then appear negative.
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 32 || c > 127) return false;
    }
    return true;
}

// How an attribute's value is refused in the trace.
enum class Verdict { Stored, Refused, RefusedLong };

using Rule = Verdict (*)(PaymentInterpreter& p, const char* v, int n);

// An amount of up to 12 digits, empty meaning 0 unless `needed`.
bool AmountOf(const char* v, int n, bool needed, std::int64_t& out) {
    // An optional amount can be cleared with an empty value. When `needed` is true the empty value
    // goes on to IsAmountDigits like any other. `out` is written only on success.
    if (n == 0 && !needed) {
        out = 0;
        return true;
    }
    if (!IsAmountDigits(v, n)) return false;
    out = Cents(v, n);
    return true;
}

Verdict StoreAmount(std::int64_t& field, const char* v, int n) {
    // The amount is parsed into a local, so a refused value leaves the field as it was.
    std::int64_t cents = 0;
    if (!AmountOf(v, n, false, cents)) return Verdict::Refused;
    field = cents;
    return Verdict::Stored;
}

// Stores the value when `ok`, as it stands.
template <std::size_t N>
Verdict StoreIf(bool ok, char (&field)[N], const char* v, int n) {
    // A value longer than the field is refused rather than cut. One of exactly N characters is
    // accepted and leaves no room for a terminator.
    if (!ok || n > static_cast<int>(N)) return Verdict::Refused;
    Store(Text(field), v, static_cast<std::size_t>(n));
    return Verdict::Stored;
}

// The first `take` characters looked at, stored when `check` accepts them.
template <std::size_t N>
Verdict StoreLeading(bool (*check)(const char*, int), int take, char (&field)[N], const char* v, int n) {
    // This length test comes first because `check` reads `take` characters. Anything after them is
    // ignored, neither checked nor stored: a 14-character value given for Date is judged and kept
    // by its first 8.
    if (n < take) return Verdict::Refused;
    return StoreIf(check(v, take), field, v, take);
}

// Derives three fields from one value: CardNumber, CardExpiration and, once both have passed their
// checks, MagStrip2. For "4000001234567899=30121010" the separator is at 16, so the number is the
// 16 characters before it and the expiry "3012" is kept as "1230".
Verdict SetMagStrip2(PaymentInterpreter& p, const char* v, int n) {
    if (!IsCharacters32To127(v, n)) return Verdict::Refused;
    // Both card fields are emptied before the separator is looked for, so from here on earlier
    // values of the number and the expiry do not survive, even when the stripe is refused.
    std::memset(p.CardNumber, 0, sizeof p.CardNumber);
    std::memset(p.CardExpiration, 0, sizeof p.CardExpiration);
    const void* found = std::memchr(v, '=', static_cast<std::size_t>(n));
    if (!found) return Verdict::Refused;
    const int card = static_cast<int>(static_cast<const char*>(found) - v);
    // The part before '=' may be as long as the stripe itself, so it is held against the field's
    // size before it is copied.
    if (card > static_cast<int>(sizeof p.CardNumber)) return Verdict::Refused;
    Store(Text(p.CardNumber), v, static_cast<std::size_t>(card));
    // The track holds YYMM; the attribute keeps MMYY.
    const char* yymm = v + card + 1;
    const int after = n - card - 1;
    // The fifth byte stays zero, which lets strlen measure the expiry whether four characters or
    // fewer were copied.
    char mmyy[5] = {};
    if (after >= 4) {
        const char swapped[4] = {yymm[2], yymm[3], yymm[0], yymm[1]};
        std::memcpy(mmyy, swapped, 4);
    } else {
        // With fewer than four characters after '=' there is no full YYMM to swap. What is there
        // is copied in its own order and left to IsCardExpiry to judge.
        std::memcpy(mmyy, yymm, static_cast<std::size_t>(std::max(after, 0)));
    }
    Store(Text(p.CardExpiration), mmyy, std::strlen(mmyy));
    // The checks run on the incoming characters and the local expiry, not on the stored fields,
    // which may lack a terminator.
    if (!IsCardNumber(v, card) || !IsCardExpiry(mmyy, static_cast<int>(std::strlen(mmyy)))) return Verdict::Refused;
    Store(Text(p.MagStrip2), v, static_cast<std::size_t>(n));
    return Verdict::Stored;
}

// Pairs an attribute's name with the function that checks and stores it. The rules are lambdas
// without captures, which is what lets them convert to the plain function pointer Rule.
struct RequestAttribute {
    const char* name;
    Rule rule;
};

// The attributes Set accepts for the current interpreter. A name absent here cannot be written
// through this table even if OperationField can read it: AmountPaid and TenderType are examples.
// To make a new attribute writable, add its rule here; to make it readable as well, add it to
// OperationField.
const RequestAttribute kRequestAttributes[] = {
    {"AmountTransaction",
     [](PaymentInterpreter& p, const char* v, int n) {
         std::int64_t cents = 0;
         // The sale amount must be above zero, so "000" is refused although it is made of digits.
         if (!AmountOf(v, n, true, cents) || cents <= 0) return Verdict::Refused;
         p.AmountTransaction = cents;
         return Verdict::Stored;
     }},
    {"AmountCashBack", [](PaymentInterpreter& p, const char* v, int n) { return StoreAmount(p.AmountCashBack, v, n); }},
    {"AmountTip", [](PaymentInterpreter& p, const char* v, int n) { return StoreAmount(p.AmountTip, v, n); }},
    {"LocalFloor", [](PaymentInterpreter& p, const char* v, int n) { return StoreAmount(p.LocalFloor, v, n); }},
    {"OriginalAmount", [](PaymentInterpreter& p, const char* v, int n) { return StoreAmount(p.OriginalAmount, v, n); }},
    {"TotalFloor",
     [](PaymentInterpreter& p, const char* v, int n) {
         std::int64_t cents = 0;
         // The comparison uses the LocalFloor held at this moment, so a caller sets LocalFloor
         // first. With LocalFloor at 5000, "4999" is refused and "5000" is stored.
         if (!AmountOf(v, n, true, cents) || cents < p.LocalFloor) return Verdict::Refused;
         p.TotalFloor = cents;
         return Verdict::Stored;
     }},
    {"TransactionType",
     [](PaymentInterpreter& p, const char* v, int n) { return StoreIf(IsTransactionType(v, n), p.TransactionType, v, n); }},
    {"CardNumber",
     [](PaymentInterpreter& p, const char* v, int n) {
         // For the tender "BARCODE" the number need not pass IsCardNumber; the field's width is
         // then the one limit on it. TenderType has no rule in this table, so it must have been
         // filled by other means than Set.
         const bool barcode = std::strcmp(p.TenderType, "BARCODE") == 0;
         return StoreIf(barcode || IsCardNumber(v, n), p.CardNumber, v, n);
     }},
    {"CardExpiration",
     [](PaymentInterpreter& p, const char* v, int n) { return StoreIf(IsCardExpiry(v, n), p.CardExpiration, v, n); }},
    {"MagStrip1",
     [](PaymentInterpreter& p, const char* v, int n) { return StoreIf(IsCharacters32To127(v, n), p.MagStrip1, v, n); }},
    {"MagStrip2", SetMagStrip2},
    {"ReadingType",
     [](PaymentInterpreter& p, const char* v, int n) { return StoreIf(IsReadingType(v, n), p.ReadingType, v, n); }},
    {"PINBlock",
     [](PaymentInterpreter& p, const char* v, int n) { return StoreIf(IsHexadecimal(v, n), p.PINBlock, v, n); }},
    {"Currency", [](PaymentInterpreter& p, const char* v, int n) { return StoreIf(IsCurrency(v, n), p.Currency, v, n); }},
    {"Installment",
     [](PaymentInterpreter& p, const char* v, int n) {
         // All n characters must be digits, even though at most six are kept: "12345678" is stored
         // as "123456".
         if (!IsDigits(v, n)) return Verdict::Refused;
         return StoreIf(true, p.Installment, v, std::min(n, 6));
     }},
    {"ApprovalCode",
     [](PaymentInterpreter& p, const char* v, int n) { return StoreIf(IsLength6To16(v, n), p.ApprovalCode, v, n); }},
    {"TicketNumber",
     [](PaymentInterpreter& p, const char* v, int n) {
         // Tested ahead of StoreIf so that the trace can say the value is too long.
         if (n > 20) return Verdict::RefusedLong;
         return StoreIf(true, p.TicketNumber, v, n);
     }},
    {"Date", [](PaymentInterpreter& p, const char* v, int n) { return StoreLeading(IsDate, 8, p.Date, v, n); }},
    {"Time", [](PaymentInterpreter& p, const char* v, int n) { return StoreLeading(IsTime, 6, p.Time, v, n); }},
    {"OriginalPosID",
     [](PaymentInterpreter& p, const char* v, int n) {
         return StoreIf(IsDigitsOfLength(v, n, 4), p.OriginalPosID, v, n);
     }},
    {"OriginalStoreID",
     [](PaymentInterpreter& p, const char* v, int n) {
         return StoreIf(IsDigitsOfLength(v, n, 4), p.OriginalStoreID, v, n);
     }},
    {"OriginalEPSReferenceNumber",
     [](PaymentInterpreter& p, const char* v, int n) {
         return StoreIf(IsDigitsOfLength(v, n, 6), p.OriginalEPSReferenceNumber, v, n);
     }},
    {"OriginalApprovalCode",
     [](PaymentInterpreter& p, const char* v, int n) {
         // The length check has to come first: the copy below starts at 16 - n, which would fall
         // before the buffer for a longer value.
         if (!IsLength6To16(v, n)) return Verdict::Refused;
         char aligned[17] = {};
         // The code is right-aligned in 16 characters and filled with '0' on the left, so "123456"
         // is stored as "0000000000123456". A read returns this padded form, not the value as
         // given.
         std::memset(aligned, '0', 16);
         std::memcpy(aligned + 16 - n, v, static_cast<std::size_t>(n));
         return StoreIf(true, p.OriginalApprovalCode, aligned, 16);
     }},
    {"OriginalDate",
     [](PaymentInterpreter& p, const char* v, int n) { return StoreLeading(IsDate, 8, p.OriginalDate, v, n); }},
    {"ConversionRate",
     [](PaymentInterpreter& p, const char* v, int n) {
         return StoreIf(IsDigitsOfLength(v, n, 10), p.ConversionRate, v, n);
     }},
    {"CustomerCurrencyNumeCode",
     [](PaymentInterpreter& p, const char* v, int n) {
         return StoreIf(IsDigitsOfLength(v, n, 3), p.CustomerCurrencyNumeCode, v, n);
     }},
};

// A linear search with exact, case-sensitive names. Null means that no rule exists, which Set
// treats as a refused value.
const RequestAttribute* RequestRule(const char* name) {
    for (const RequestAttribute& attribute : kRequestAttributes)
        if (Named(name, attribute.name)) return &attribute;
    return nullptr;
}

// Where a read finds an attribute of the operation.
struct FieldEntry {
    const char* name;
    FieldRef (*locate)(PaymentInterpreter&);
};

template <std::size_t N>
FieldRef Lookup(const FieldEntry (&table)[N], PaymentInterpreter& p, const char* name) {
    for (const FieldEntry& entry : table)
        if (Named(name, entry.name)) return entry.locate(p);
    // Callers tell an unknown name by finding both pointers null.
    return FieldRef{};
}

// The operation's attributes a read copies, by name.
FieldRef OperationField(PaymentInterpreter& p, const char* name) {
    static const FieldEntry kFields[] = {
        {"AmountTransaction", [](PaymentInterpreter& q) { return Amount(q.AmountTransaction); }},
        {"AmountCashBack", [](PaymentInterpreter& q) { return Amount(q.AmountCashBack); }},
        {"AmountTip", [](PaymentInterpreter& q) { return Amount(q.AmountTip); }},
        {"LocalFloor", [](PaymentInterpreter& q) { return Amount(q.LocalFloor); }},
        {"TotalFloor", [](PaymentInterpreter& q) { return Amount(q.TotalFloor); }},
        {"OriginalAmount", [](PaymentInterpreter& q) { return Amount(q.OriginalAmount); }},
        {"AmountPaid", [](PaymentInterpreter& q) { return Amount(q.AmountPaid); }},
        {"AmountCustomer", [](PaymentInterpreter& q) { return Amount(q.AmountCustomer); }},
        {"Currency", [](PaymentInterpreter& q) { return Text(q.Currency); }},
        {"Installment", [](PaymentInterpreter& q) { return Text(q.Installment); }},
        {"TransactionType", [](PaymentInterpreter& q) { return Text(q.TransactionType); }},
        {"MagStrip1", [](PaymentInterpreter& q) { return Text(q.MagStrip1); }},
        {"MagStrip2", [](PaymentInterpreter& q) { return Text(q.MagStrip2); }},
        {"CardNumber", [](PaymentInterpreter& q) { return Text(q.CardNumber); }},
        {"CardExpiration", [](PaymentInterpreter& q) { return Text(q.CardExpiration); }},
        {"ReadingType", [](PaymentInterpreter& q) { return Text(q.ReadingType); }},
        {"ApprovalCode", [](PaymentInterpreter& q) { return Text(q.ApprovalCode); }},
        {"PINBlock", [](PaymentInterpreter& q) { return Text(q.PINBlock); }},
        {"TenderType", [](PaymentInterpreter& q) { return Text(q.TenderType); }},
        {"TenderVariety", [](PaymentInterpreter& q) { return Text(q.TenderVariety); }},
        {"ApprovalType", [](PaymentInterpreter& q) { return Text(q.ApprovalType); }},
        {"CompletionCode", [](PaymentInterpreter& q) { return Text(q.CompletionCode); }},
        {"CompletionDescription", [](PaymentInterpreter& q) { return Text(q.CompletionDescription); }},
        {"EPSReferenceNumber", [](PaymentInterpreter& q) { return Text(q.EPSReferenceNumber); }},
        {"Ticket", [](PaymentInterpreter& q) { return Text(q.Ticket); }},
        {"Voucher", [](PaymentInterpreter& q) { return Text(q.Voucher); }},
        {"HostProcessor", [](PaymentInterpreter& q) { return Text(q.HostProcessor); }},
        {"BIDStore", [](PaymentInterpreter& q) { return Text(q.BIDStore); }},
        {"BIDPos", [](PaymentInterpreter& q) { return Text(q.BIDPos); }},
        {"BIDSession", [](PaymentInterpreter& q) { return Text(q.BIDSession); }},
        {"BIDTransaction", [](PaymentInterpreter& q) { return Text(q.BIDTransaction); }},
        {"OriginalApprovalCode", [](PaymentInterpreter& q) { return Text(q.OriginalApprovalCode); }},
        {"OriginalPosID", [](PaymentInterpreter& q) { return Text(q.OriginalPosID); }},
        {"OriginalStoreID", [](PaymentInterpreter& q) { return Text(q.OriginalStoreID); }},
        {"OriginalEPSReferenceNumber", [](PaymentInterpreter& q) { return Text(q.OriginalEPSReferenceNumber); }},
        {"OriginalDate", [](PaymentInterpreter& q) { return Text(q.OriginalDate); }},
        {"TicketNumber", [](PaymentInterpreter& q) { return Text(q.TicketNumber); }},
        {"ConversionRate", [](PaymentInterpreter& q) { return Text(q.ConversionRate); }},
        {"CustomerCurrencyAlfaCode", [](PaymentInterpreter& q) { return Text(q.CustomerCurrencyAlfaCode); }},
        {"CustomerCurrencyDesc", [](PaymentInterpreter& q) { return Text(q.CustomerCurrencyDesc); }},
        {"CustomerCurrencySymbol", [](PaymentInterpreter& q) { return Text(q.CustomerCurrencySymbol); }},
        {"CustomerCurrencyNumeCode", [](PaymentInterpreter& q) { return Text(q.CustomerCurrencyNumeCode); }},
        {"Date", [](PaymentInterpreter& q) { return Text(q.Date); }},
        {"Time", [](PaymentInterpreter& q) { return Text(q.Time); }},
    };
    return Lookup(kFields, p, name);
}

// Kept apart from OperationField because Get asks here before it tests the interpreter's state,
// which is what makes the totals readable in any state. The entries are all text fields, so
// testing `text` is enough to know that a name was found.
FieldRef TotalField(PaymentInterpreter& p, const char* name) {
    static const FieldEntry kTotals[] = {
        {"TotalSalesNumber", [](PaymentInterpreter& q) { return Text(q.TotalSalesNumber); }},
        {"TotalRefundsNumber", [](PaymentInterpreter& q) { return Text(q.TotalRefundsNumber); }},
        {"TotalVoidsNumber", [](PaymentInterpreter& q) { return Text(q.TotalVoidsNumber); }},
        {"TotalVoidsRefundNumber", [](PaymentInterpreter& q) { return Text(q.TotalVoidsRefundNumber); }},
        {"TotalSalesAmount", [](PaymentInterpreter& q) { return Text(q.TotalSalesAmount); }},
        {"TotalRefundsAmount", [](PaymentInterpreter& q) { return Text(q.TotalRefundsAmount); }},
        {"TotalVoidsAmount", [](PaymentInterpreter& q) { return Text(q.TotalVoidsAmount); }},
        {"TotalVoidsRefundAmount", [](PaymentInterpreter& q) { return Text(q.TotalVoidsRefundAmount); }},
        {"TotalAmount", [](PaymentInterpreter& q) { return Text(q.TotalAmount); }},
    };
    return Lookup(kTotals, p, name);
}

// Set and Get both route by this list before they look at the interpreter's state. In both, the
// last branch stands for TrainingMode without testing the name, so a name added here needs a
// branch of its own or it will read and write the TrainingMode setting.
bool IsIdentification(const char* name) {
    for (const char* id : {"PosID", "StoreID", "OperatorID", "EnterpriseCode", "AutoCommit", "TrainingMode"})
        if (Named(name, id)) return true;
    return false;
}

// These names can be read but not written: Set has no branch for them and RequestRule does not
// know them.
bool IsControlValue(const char* name) {
    for (const char* id : {"State", "ObjectDescription", "ObjectVersion"})
        if (Named(name, id)) return true;
    return false;
}

// Copies at most `size` characters of `text` (up to its NUL or `width`).
int CopyOut(char* buffer, int size, const char* text, std::size_t width) {
    // The scan stops at the field's width because a full field has no terminator. None is added to
    // the output either: Get has zeroed the buffer beforehand, and the returned count gives the
    // length. With "0001" and a size of 2, "00" is copied and 2 returned.
    const std::size_t n = std::min(strnlen(text, width), static_cast<std::size_t>(size));
    std::memcpy(buffer, text, n);
    return static_cast<int>(n);
}

void TraceRefused(const char* name, const char* value, int length, Verdict verdict) {
    // The value is masked before it reaches the trace. Masking keeps the length, so `length` still
    // fits the masked text.
    const std::string shown = MaskedForTrace(name, value, length);
    if (verdict == Verdict::RefusedLong) {
        FrontTrace(1, "\tError: Incorrect attribute value long =<%s>,<%.*s>", name, length, shown.c_str());
    } else {
        FrontTrace(1, "\tError: Incorrect attribute value=<%s>,<%.*s>", name, length, shown.c_str());
    }
}

void EndSet(char* result, const char* code) {
    FrontTrace(3, "\\End   Set");
    PutCode(result, code);
}

// An identification attribute: the default or the current interpreter's copy, and the configuration.
void SetIdentification(PaymentInterpreter* current, const char* name, const char* value, int length, char* result) {
    InterpreterProcess& process = TheInterpreterProcess();
    const std::string text(value, static_cast<std::size_t>(length));
    std::string stored;
    const char* section = "Common";
    const char* key = nullptr;
    char* target = nullptr;
    bool ok = false;
    if (Named(name, "PosID") || Named(name, "StoreID")) {
        const bool pos = Named(name, "PosID");
        ok = IsDigitsOfLength(value, length, 4);
        stored = text;
        key = pos ? "POS_ID" : "Store_ID";
        target = pos ? (current ? current->PosID : process.defaultPosId)
                     : (current ? current->StoreID : process.defaultStoreId);
    } else if (Named(name, "OperatorID")) {
        ok = IsDigits(value, length);
        // The operator is held as exactly eight digits: "123" becomes "00000123", and "123456789"
        // is cut to "12345678".
        stored = length >= 8 ? text.substr(0, 8) : std::string(static_cast<std::size_t>(8 - length), '0') + text;
        key = "Operator_ID";
        target = current ? current->OperatorID : process.defaultOperatorId;
    } else if (Named(name, "EnterpriseCode")) {
        // The length is tested first so that IsDigits does not read past a shorter value.
        // Characters after the eighth are neither checked nor stored.
        ok = length >= 8 && IsDigits(value, 8);
        stored = text.substr(0, 8);
        key = "EnterpriseCode";
        target = current ? current->EnterpriseCode : process.defaultEnterpriseCode;
    } else {
        bool on = false;
        ok = CheckBoolean(value, length, on);
        stored = text;
        if (Named(name, "AutoCommit")) {
            section = "Interpreter";
            key = "AutoCommit";
            // The flag belongs to the process, not to an interpreter, so there is no `target` for
            // it. It is changed only when CheckBoolean has accepted the value.
            if (ok) process.autoCommit = on;
        } else {
            // TrainingMode has no copy in memory; Get reads it back from the configuration each
            // time.
            section = "Communications";
            key = "TrainingMode";
        }
    }
    if (!ok) {
        if (Named(name, "PosID")) {
            FrontTrace(1, "\tError: Incorrect attribute value=<%s>,<%s>", name, text.c_str());
        } else {
            FrontTrace(1, "\tError: Incorrect attribute value=<%s>,<%.*s>", name, length, text.c_str());
        }
        EndSet(result, kRqstIllegal);
        return;
    }
    // Memory is updated before the configuration is written. If UpdateConfig then fails, the
    // caller gets kRqstIllegal while the new value remains in use in this process.
    if (target) std::snprintf(target, 64, "%s", stored.c_str());
    int written = static_cast<int>(stored.size());
    const int status = TheDatos().UpdateConfig(section, key, stored.c_str(), written);
    if (status != kDatosOk) {
        FrontTrace(1, "\tUpdateConfig error=%d", status);
        EndSet(result, kRqstIllegal);
        return;
    }
    EndSet(result, kRqstSuccess);
}

// Replaces the current interpreter by a new one loaded with a logged operation. `result` may point
// into the interpreter being replaced, so it is used only up to the DeleteXTN call.
void Select(std::unique_ptr<PaymentInterpreter>& slot, const char* value, int length, char* result) {
    // The number is checked before anything is released, so a malformed one leaves the current
    // interpreter in place.
    if (!IsDigitsOfLength(value, length, 6)) {
        FrontTrace(1, "\tError: Incorrect attribute value=<%s>,<%.*s>", "EPSReferenceNumber", length, value);
        EndSet(result, kRqstIllegal);
        return;
    }
    // From here `result` may point into a deleted object. The outcomes below therefore go to the
    // plug-in's result code or to the new interpreter's.
    DeleteXTN(std::move(slot));
    slot = CreateXTN("PE");
    if (!slot) {
        FrontTrace(3, "\\End   Set");
        // With no interpreter left, the plug-in's own field is where Get will look for ResultCode.
        PutCode(ThePlugin().resultCode, kRqstFailure);
        return;
    }
    // Six digits and a terminator, because `value` is given with a length and need not end in one.
    char number[7] = {};
    std::memcpy(number, value, 6);
    if (slot->SelectOperation(number) != 0) {
        // The new interpreter stays in the slot even though the operation was not found. With the
        // flag down, Get refuses its operation attributes while it is idle.
        slot->selectionMode = false;
        EndSet(slot->ResultCode, kRqstIllegal);
        return;
    }
    slot->selectionMode = true;
    FrontTrace(2, "\tSelection mode activated...");
    EndSet(slot->ResultCode, kRqstSuccess);
}

} // namespace

std::string MaskedForTrace(const char* name, const char* value, int length) {
    std::string shown(value, static_cast<std::size_t>(std::max(length, 0)));
    if (Named(name, "CardNumber")) {
        // The size test keeps `end() - 4` inside the string. "4000001234567899" becomes twelve
        // asterisks and "7899".
        if (shown.size() >= 5) std::fill(shown.begin(), shown.end() - 4, '*');
    } else if (Named(name, "MagStrip1") || Named(name, "MagStrip2") || Named(name, "PINBlock") ||
               Named(name, "CardExpiration")) {
        std::fill(shown.begin(), shown.end(), '?');
    }
    return shown;
}

void Set(std::unique_ptr<PaymentInterpreter>& slot, const char* name, const char* value, int length) {
    PluginFront& front = ThePlugin();
    // The outcome goes to the interpreter when there is one and to the plug-in otherwise; Get
    // makes the same choice, so a following read of ResultCode finds it.
    char* result = slot ? slot->ResultCode : front.resultCode;
    result[0] = '\0';
    if (std::strcmp(front.state, kStateClosed) == 0) {
        PutCode(result, kRqstFailure);
        return;
    }
    FrontTrace(3, "/Begin Set");
    const std::string shown = MaskedForTrace(name, value, length);
    if (slot) {
        FrontTrace(2, "\t--> [%.*s] A=<%s> V=<%.*s> T=(%d)", 6, slot->EPSReferenceNumber, name, length, shown.c_str(),
                   length);
    } else {
        FrontTrace(2, "\t-->A=<%s> V=<%.*s> T=(%d)", name, length, shown.c_str(), length);
    }
    if (Named(name, "EPSReferenceNumber")) {
        Select(slot, value, length, result);
        // Returns at once, because Select may have deleted the interpreter that `result` points
        // into.
        return;
    }
    if (IsIdentification(name)) {
        SetIdentification(slot.get(), name, value, length, result);
        return;
    }
    // Identification attributes and the selection were handled above, so only request attributes
    // and unknown names arrive here, and these need an interpreter in the working state.
    if (!slot || !IsState(*slot, kStateWorking)) {
        FrontTrace(1, "\tError: Incorrect set call=<%s>", slot ? slot->State : front.state);
        EndSet(result, kRqstFailure);
        return;
    }
    const RequestAttribute* attribute = RequestRule(name);
    // An unknown name takes the same path as a bad value and ends in kRqstIllegal.
    const Verdict verdict = attribute ? attribute->rule(*slot, value, length) : Verdict::Refused;
    if (verdict != Verdict::Stored) {
        TraceRefused(name, value, length, verdict);
        EndSet(result, kRqstIllegal);
        return;
    }
    EndSet(result, kRqstSuccess);
}

int Get(PaymentInterpreter* current, const char* name, char* buffer, int size) {
    PluginFront& front = ThePlugin();
    InterpreterProcess& process = TheInterpreterProcess();
    char* result = current ? current->ResultCode : front.resultCode;
    std::memset(buffer, 0, static_cast<std::size_t>(std::max(size, 0)));
    FrontTrace(3, "/Begin Get");
    // Answered before the result code is emptied and before the closed state is tested. Otherwise
    // the read would destroy the outcome it asks for, and the reason for a refusal by a closed
    // plug-in could not be read.
    if (Named(name, "ResultCode")) {
        FrontTrace(3, "\t--> A=<%s> T=(%d)", name, size);
        const int count = CopyOut(buffer, size, result, 64);
        FrontTrace(3, "\t<-- V=<%.*s>", count, buffer);
        FrontTrace(3, "\\End   Get");
        return count;
    }
    if (current) {
        FrontTrace(2, "\t--> [%.*s] A=<%s> T=(%d)", 6, current->EPSReferenceNumber, name, size);
    } else {
        FrontTrace(2, "\t--> A=<%s> T=(%d)", name, size);
    }
    result[0] = '\0';
    // The common end of a refused read: it sets the code, empties the buffer again so that no
    // partial value is left, and gives the -1 that Get returns.
    auto refuse = [&](const char* code) {
        FrontTrace(3, "\\End   Get");
        PutCode(result, code);
        std::memset(buffer, 0, static_cast<std::size_t>(std::max(size, 0)));
        return -1;
    };
    if (std::strcmp(front.state, kStateClosed) == 0) {
        FrontTrace(1, "\tError: Incorrect attribute=<%s>", name);
        return refuse(kRqstFailure);
    }
    int count = 0;
    if (IsControlValue(name) || IsIdentification(name)) {
        if (Named(name, "State")) {
            // The interpreter's own state hides the plug-in's as long as an interpreter exists.
            count = CopyOut(buffer, size, current ? current->State : front.state, 64);
        } else if (Named(name, "ObjectDescription")) {
            count = CopyOut(buffer, size, front.objectDescription, sizeof front.objectDescription);
        } else if (Named(name, "ObjectVersion")) {
            count = CopyOut(buffer, size, front.objectVersion, sizeof front.objectVersion);
        } else if (Named(name, "PosID")) {
            count = CopyOut(buffer, size, current ? current->PosID : process.defaultPosId, 65);
        } else if (Named(name, "StoreID")) {
            count = CopyOut(buffer, size, current ? current->StoreID : process.defaultStoreId, 65);
        } else if (Named(name, "OperatorID")) {
            count = CopyOut(buffer, size, current ? current->OperatorID : process.defaultOperatorId, 65);
        } else if (Named(name, "EnterpriseCode")) {
            count = CopyOut(buffer, size, current ? current->EnterpriseCode : process.defaultEnterpriseCode, 65);
        } else if (Named(name, "AutoCommit")) {
            // The width of 5 fits "FALSE" exactly; "TRUE" ends earlier at its terminator.
            count = CopyOut(buffer, size, process.autoCommit ? "TRUE" : "FALSE", 5);
        } else {
            char value[2050] = {};
            // One less than the buffer, so the last byte stays zero. ReadConfig replaces it with
            // the length it read.
            int length = 2049;
            const int status = TheDatos().ReadConfig("Communications", "TrainingMode", value, length);
            if (status != kDatosOk) {
                FrontTrace(1, "\tReadConfig error=%d", status);
                return refuse(kRqstIllegal);
            }
            count = CopyOut(buffer, size, value, static_cast<std::size_t>(length));
        }
    } else if (!current) {
        FrontTrace(1, "\tError: Incorrect get call=<%s> selector_mode=%d", front.state, 0);
        return refuse(kRqstFailure);
    } else if (const FieldRef total = TotalField(*current, name); total.text) {
        count = CopyOut(buffer, size, total.text, total.width);
    } else {
        // An idle interpreter gives its attributes only if Select loaded an operation into it. In
        // the working state nothing here can be read, not even a request attribute just set.
        const bool readable =
            IsState(*current, kStateBusy) || (IsState(*current, kStateIdle) && current->selectionMode);
        if (!readable) {
            FrontTrace(1, "\tError: Incorrect state get call=<%s> selector_mode=%d", current->State,
                       current->selectionMode ? 1 : 0);
            return refuse(kRqstFailure);
        }
        const FieldRef field = OperationField(*current, name);
        if (field.amount) {
            // Amounts are returned as plain decimal cents without leading zeros, so a value set as
            // "0001250" reads back as "1250".
            const std::string digits = std::to_string(*field.amount);
            count = CopyOut(buffer, size, digits.c_str(), digits.size());
        } else if (field.text) {
            count = CopyOut(buffer, size, field.text, field.width);
        } else {
            FrontTrace(1, "\tError: Incorrect attribute=<%s>", name);
            return refuse(kRqstIllegal);
        }
    }
    // The expiry is not in this list, but MaskedForTrace turns it into '?' characters, so its
    // trace line shows the length alone.
    const bool secret =
        Named(name, "CardNumber") || Named(name, "MagStrip1") || Named(name, "MagStrip2") || Named(name, "PINBlock");
    if (!secret) {
        const std::string shown = MaskedForTrace(name, buffer, count);
        FrontTrace(2, "\t<-- V=<%.*s>", count, shown.c_str());
    }
    FrontTrace(3, "\\End   Get");
    PutCode(result, kRqstSuccess);
    return count;
}

} // namespace vx::vove
