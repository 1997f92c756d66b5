// Tenders.cpp - tender lines, their collection and tender descriptors.
#include "host/Tenders.h"

#include <algorithm>
#include <cmath>

#include "host/Status.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Enumerator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"

namespace vx::host {

using com::ArgType;
using com::ByVal;
using com::Optional;
using vb::Currency;
using vb::Variant;

namespace {

// Divides by the rate and rounds to money; `rounding`, when given, receives what the rounding took
// away, so local plus rounding gives the exact quotient again. With amount 10.00 and rate 3, exact
// is 3.3333 (Currency keeps four decimals), local 3.33 and rounding 0.0033. The remainder is
// negative when the amount was rounded up.
Currency ToLocal(Currency amount, double rate, Currency* rounding) {
    // A zero or negative rate counts as 1, which avoids a division by zero and leaves the amount
    // in its own currency.
    if (rate <= 0) rate = 1.0;
    const Currency exact = Currency::FromDouble(amount.ToDouble() / rate);
    const Currency local = RoundMoney(exact);
    if (rounding) *rounding = exact - local;
    return local;
}

// The `_NewEnum` members pass a vector local to their lambda, so the enumerator must not depend on
// `items` after this call returns.
vb::ObjectRef ListOf(const std::vector<Variant>& items) { return vb::ObjectRef(new com::ListEnumerator(items)); }

} // namespace

// --- Denominations ---------------------------------------------------------

const com::MemberTable& Denomination::Members() {
    // Built on the first call and then shared by all objects of the class; the lambdas receive the
    // object as an argument, so the table holds no state of any instance.
    static const com::MemberTable table = com::MemberTableBuilder<Denomination>("Denomination")
                                              .Get("Description", {}, [](Denomination& d, auto) { return Variant(d.description_); })
                                              .Get("Value", {}, [](Denomination& d, auto) { return Variant(d.value_); })
                                              .Build();
    return table;
}

// The order of the rows is kept, since an item's position here is what `Item` counts from.
Denominations::Denominations(const std::vector<std::pair<std::string, Currency>>& rows) {
    for (const auto& [text, value] : rows) items_.push_back(vb::MakeObject<Denomination>(text, value));
}

const com::MemberTable& Denominations::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<Denominations>("Denominations")
            .Get("Item", {ByVal(ArgType::Long, "Index")},
                 [](Denominations& d, auto a) {
                     const std::int32_t i = a[0].GetLong();
                     // Index counts from 1, so three items accept 1 to 3 while 0 and 4 raise error
                     // 9, subscript out of range. The test must come before the cast below, where
                     // an index of 0 would wrap to a huge unsigned number.
                     if (i < 1 || i > static_cast<std::int32_t>(d.items_.size())) vb::Raise(9);
                     return Variant(d.items_[static_cast<std::size_t>(i - 1)]);
                 })
            .Default()
            .Get("Count", {}, [](Denominations& d, auto) { return Variant(static_cast<std::int32_t>(d.items_.size())); })
            .Get("_NewEnum", {},
                 [](Denominations& d, auto) {
                     // The refs are wrapped as Variants because the enumerator hands out Variants;
                     // the Denomination objects themselves are the ones `Item` returns.
                     std::vector<Variant> items(d.items_.begin(), d.items_.end());
                     return Variant(ListOf(items));
                 })
            .Id(com::DISPID_NEWENUM)
            .Build();
    return table;
}

const com::MemberTable& CurrencyDescriptor::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<CurrencyDescriptor>("CurrencyDescriptor")
                                              .Get("ExchangeRate", {}, [](CurrencyDescriptor& c, auto) { return Variant(c.rate_); })
                                              .Build();
    return table;
}

// --- Descriptor ------------------------------------------------------------

Descriptor::Descriptor(TenderKind kind) : kind_(std::move(kind)) {}

// Keeps the order of `kinds`, so descriptor i describes kinds[i]. Each descriptor holds its own
// copy of the kind and does not depend on the caller's vector afterwards.
std::vector<vb::Ref<Descriptor>> MakeDescriptors(const std::vector<TenderKind>& kinds) {
    std::vector<vb::Ref<Descriptor>> descriptors;
    descriptors.reserve(kinds.size());
    for (const auto& kind : kinds) descriptors.push_back(vb::MakeObject<Descriptor>(kind));
    return descriptors;
}

// Made when first asked for, then the same object every time: a session
// makes a descriptor of every tender kind, and an add-in seldom looks at these.
const vb::Ref<Denominations>& Descriptor::DenominationsObject() {
    // A kind without denominations gets an empty collection with Count 0, not Nothing. The cached
    // object cannot go stale, because `kind_` is not changed after construction.
    if (!denominations_) denominations_ = vb::MakeObject<Denominations>(kind_.denominations);
    return denominations_;
}

const vb::Ref<CurrencyDescriptor>& Descriptor::CurrencyObject() {
    // The rate is passed on as stored; the replacement of a zero or negative rate by 1 happens in
    // ToLocal, not here.
    if (!currency_) currency_ = vb::MakeObject<CurrencyDescriptor>(kind_.exchangeRate);
    return currency_;
}

const com::MemberTable& Descriptor::Members() {
    // Callers see the name "TenderDescriptor", not the C++ class name. `Default` applies to the
    // member named just before it, so the object read as a plain value gives its Description. Key
    // and ID both return the row's ID.
    static const com::MemberTable table =
        com::MemberTableBuilder<Descriptor>("TenderDescriptor")
            .Get("Description", {}, [](Descriptor& d, auto) { return Variant(d.kind_.description); })
            .Default()
            .Get("TenderType", {}, [](Descriptor& d, auto) { return Variant(d.kind_.tenderType); })
            .Get("Key", {}, [](Descriptor& d, auto) { return Variant(d.kind_.id); })
            .Get("ID", {}, [](Descriptor& d, auto) { return Variant(d.kind_.id); })
            .Get("VerifyViaEDC", {}, [](Descriptor& d, auto) { return Variant(d.kind_.verifyViaEdc); })
            .Get("PreventOverTendering", {}, [](Descriptor& d, auto) { return Variant(d.kind_.preventOverTendering); })
            .Get("AllowMultipleEntries", {}, [](Descriptor& d, auto) { return Variant(d.kind_.allowMultipleEntries); })
            .Get("AdditionalDetailType", {}, [](Descriptor& d, auto) { return Variant(d.kind_.additionalDetailType); })
            .Get("VerificationType", {}, [](Descriptor& d, auto) { return Variant(d.kind_.verificationType); })
            .Get("Denominations", {}, [](Descriptor& d, auto) { return Variant(d.DenominationsObject()); })
            .Get("CurrencyDescriptor", {}, [](Descriptor& d, auto) { return Variant(d.CurrencyObject()); })
            .Build();
    return table;
}

// --- Tender ----------------------------------------------------------------

Tender::Tender(std::shared_ptr<HostContext> context, vb::Ref<Descriptor> descriptor, std::int32_t key)
    : context_(std::move(context)), descriptor_(std::move(descriptor)), key_(key) {}

// Worked out from the stored amount at each read, so there is no local amount to keep in step when
// AmountIn changes.
Currency Tender::AmountInLocal() const { return ToLocal(amountIn_, descriptor_->Kind().exchangeRate, nullptr); }
Currency Tender::AmountOutLocal() const { return ToLocal(amountOut_, descriptor_->Kind().exchangeRate, nullptr); }
// Runs the same conversion as AmountInLocal and returns just the remainder; the two agree as long
// as the amount is not changed between the reads.
Currency Tender::AmountInLocalRounding() const {
    Currency r;
    ToLocal(amountIn_, descriptor_->Kind().exchangeRate, &r);
    return r;
}
Currency Tender::AmountOutLocalRounding() const {
    Currency r;
    ToLocal(amountOut_, descriptor_->Kind().exchangeRate, &r);
    return r;
}

// The key and the descriptor stay, so ByKey still finds the line. Nothing is logged here: the
// "Reset" entry of the member table does that, and a direct C++ call clears the line silently.
void Tender::Reset() {
    amountIn_ = Currency();
    amountOut_ = Currency();
    edcProcessed = false;
    accountNumber.clear();
    accountExpiration.clear();
    approvalCode.clear();
    cashBackAmount = Currency();
    validationState = 0;
    check = {};
}

std::string Tender::Mask(const std::string& account) {
    std::string out = account;
    // Written as i + 4 < size because size - 4 would wrap for a text shorter than four characters.
    // "123456789" becomes "XXXXX6789"; a text of four characters or fewer comes back unchanged.
    for (std::size_t i = 0; i + 4 < out.size(); ++i) out[i] = 'X';
    return out;
}

// The voucher rules: not found 331 (333 on VUR 2009), a balance below the
// amount 332 (334) with the balance in Parameter1, expired 909. A voucher
// that was found, short or expired included, leaves its number on the line,
// so that the add-in can offer it again with the amount cut to the balance.
void Tender::CheckVoucher(const std::string& member, const Variant& id, bool keepNumber) {
    Status& status = *context_->status;
    const bool vur = context_->schema == Schema::Vur2009;
    // A scripted outcome replaces the whole check: the Voucher table is not read, and neither the
    // expiry nor the amount is compared.
    if (auto scripted = context_->TakeOutcome(member)) {
        status.Set(scripted->ok, scripted->code, scripted->parameter1);
        if (!keepNumber) return;
        // The scripted number wins even when the outcome is a refusal. Without one, an accepted
        // voucher takes the ID the caller passed, and a refused one leaves the line's earlier
        // number as it was.
        if (!scripted->voucherNumber.empty()) {
            voucherNumber = scripted->voucherNumber;
        } else if (scripted->ok) {
            voucherNumber = vb::CStr(id);
        }
        return;
    }
    // An ID that is not numeric stays 0 and is looked up as voucher 0, where CLng would raise a
    // type mismatch.
    std::int64_t voucherId = 0;
    if (vb::IsNumeric(id)) voucherId = vb::CLng(id);
    vb::Ref<ado::Recordset> rs = context_->db->Run(
        "SELECT Number, ExpirationDate, Balance FROM Voucher WHERE ID = ?", {ado::DbValue(voucherId)}, nullptr,
        ado::adCmdText);
    // The number on the line is not touched here, so one left by an earlier check remains after a
    // voucher that was not found.
    if (rs->EOF()) {
        status.Set(false, vur ? 333 : 331);
        return;
    }
    const Variant expires = rs->Field(Variant("ExpirationDate"));
    // A Null balance counts as zero, since CCur raises an error on Null. Such a voucher is short
    // for a positive amount.
    const Currency balance = vb::IsNull(rs->Field(Variant("Balance"))) ? Currency() : vb::CCur(rs->Field(Variant("Balance")));
    // Must come before the expiry and balance tests, because both return early and would otherwise
    // leave the line without the number.
    if (keepNumber) voucherNumber = vb::CStr(rs->Field(Variant("Number")));
    // A voucher is still good on its expiry day, and a Null date means that it does not expire.
    // This test comes before the balance, so a voucher both expired and short reports 909.
    if (!vb::IsNull(expires) && vb::CDate(expires).Serial() < vb::Today().Serial()) {
        status.Set(false, 909);
        return;
    }
    // The comparison uses the amount in the tender's own currency, not the local one. A balance of
    // 20.00 against 25.00 is refused, while 25.00 against 25.00 passes. The stored balance is only
    // read, not reduced.
    if (balance < AmountIn()) {
        status.Set(false, vur ? 334 : 332, vb::CStr(Variant(balance)));
        return;
    }
    // The line's `validationState` is left alone on this and the other paths; the caller marks the
    // line itself through the ValidationState member.
    status.Set(true);
}

const com::MemberTable& Tender::Members() {
    // Makes a getter for a text field from a pointer to member. The pointer is captured by value,
    // as the getter lives on in the static table after this helper is gone; `setText` does the
    // same for writing.
    auto text = [](std::string Tender::*field) {
        return [field](Tender& t, std::span<Variant>) { return Variant(t.*field); };
    };
    auto setText = [](std::string Tender::*field) {
        return [field](Tender& t, std::span<Variant> a) { t.*field = a[0].GetString(); };
    };
    static const com::MemberTable table =
        com::MemberTableBuilder<Tender>("Tender")
            .Get("Key", {}, [](Tender& t, auto) { return Variant(t.key_); })
            .Get("Descriptor", {}, [](Tender& t, auto) { return Variant(t.descriptor_); })
            .Get("AmountIn", {}, [](Tender& t, auto) { return Variant(t.amountIn_); })
            .Let("AmountIn", {ByVal(ArgType::Variant)}, [](Tender& t, auto a) { t.amountIn_ = AmountFrom(a[0]); })
            .Get("AmountOut", {}, [](Tender& t, auto) { return Variant(t.amountOut_); })
            .Let("AmountOut", {ByVal(ArgType::Variant)}, [](Tender& t, auto a) { t.amountOut_ = AmountFrom(a[0]); })
            .Get("AmountInLocal", {}, [](Tender& t, auto) { return Variant(t.AmountInLocal()); })
            .Get("AmountInLocalRounding", {}, [](Tender& t, auto) { return Variant(t.AmountInLocalRounding()); })
            .Get("AmountOutLocal", {}, [](Tender& t, auto) { return Variant(t.AmountOutLocal()); })
            .Get("AmountOutLocalRounding", {}, [](Tender& t, auto) { return Variant(t.AmountOutLocalRounding()); })
            .Get("EDCProcessed", {}, [](Tender& t, auto) { return Variant(t.edcProcessed); })
            .Let("EDCProcessed", {ByVal(ArgType::Boolean)}, [](Tender& t, auto a) { t.edcProcessed = a[0].GetBooleanRaw() != 0; })
            .Get("AccountNumber", {}, text(&Tender::accountNumber))
            .Let("AccountNumber", {ByVal(ArgType::String)}, setText(&Tender::accountNumber))
            .Get("AccountExpiration", {}, text(&Tender::accountExpiration))
            .Let("AccountExpiration", {ByVal(ArgType::String)}, setText(&Tender::accountExpiration))
            .Get("AccountNumberMasked", {}, [](Tender& t, auto) { return Variant(Mask(t.accountNumber)); })
            .Get("ApprovalCode", {}, text(&Tender::approvalCode))
            .Let("ApprovalCode", {ByVal(ArgType::String)}, setText(&Tender::approvalCode))
            .Get("VoucherNumber", {}, text(&Tender::voucherNumber))
            .Let("VoucherNumber", {ByVal(ArgType::String)}, setText(&Tender::voucherNumber))
            .Get("ValidationState", {}, [](Tender& t, auto) { return Variant(t.validationState); })
            .Let("ValidationState", {ByVal(ArgType::Long)},
                 [](Tender& t, auto a) {
                     // The state is stored before it is noted. The trailing "=" tells Note to
                     // write a property assignment, so a state of 11 is logged as
                     // "ValidationState=11".
                     t.validationState = a[0].GetLong();
                     t.Note("ValidationState=", a);
                 })
            .Get("CashBackAmount", {}, [](Tender& t, auto) { return Variant(t.cashBackAmount); })
            .Let("CashBackAmount", {ByVal(ArgType::Variant)},
                 [](Tender& t, auto a) {
                     // A value AmountFrom rejects with an error is neither stored nor noted. The
                     // note carries the argument as the caller passed it, not the converted
                     // amount.
                     t.cashBackAmount = AmountFrom(a[0]);
                     t.Note("CashBackAmount=", a);
                 })
            .Sub("ForceValidation", {},
                 [](Tender& t, auto a) {
                     // The same mark that VerifyCheck leaves on success, set here without any
                     // check and without touching Status.
                     t.validationState = 11;
                     t.Note("ForceValidation", a);
                 })
            .Sub("Reset", {},
                 [](Tender& t, auto a) {
                     // Goes into two logs: for key 3, Record gets "Tender(3).Reset" and Note adds
                     // "Reset()" to the tender calls, which do not name the line.
                     t.context_->Record("Tender(" + std::to_string(t.key_) + ").Reset");
                     t.Reset();
                     t.Note("Reset", a);
                 })
            .Method("ValidateVoucher", {ByVal(ArgType::Variant, "ID")},
                    [](Tender& t, auto a) {
                        // Noted before the check runs, so the call is in the log even when the
                        // database read raises an error.
                        t.Note("ValidateVoucher", a);
                        t.CheckVoucher("VALIDATEVOUCHER", a[0], true);
                        // Each path through CheckVoucher sets Status, so this is the result of
                        // this call and not of an earlier one.
                        return Variant(t.context_->status->ok);
                    })
            .Method("VerifyVoucher", {ByVal(ArgType::Variant, "ID")},
                    [](Tender& t, auto a) {
                        t.Note("VerifyVoucher", a);
                        // Follows the same rules as ValidateVoucher and also keeps the number; the
                        // difference is the name under which a scripted outcome is looked up.
                        t.CheckVoucher("VERIFYVOUCHER", a[0], true);
                        return Variant(t.context_->status->ok);
                    })
            .Sub("ResetValidatedVoucher", {},
                 [](Tender& t, auto a) {
                     // Drops the number that Reset keeps, together with the validation mark; the
                     // amounts stay.
                     t.voucherNumber.clear();
                     t.validationState = 0;
                     t.Note("ResetValidatedVoucher", a);
                 })
            .Sub("ResetValidations", {},
                 [](Tender& t, auto a) {
                     t.validationState = 0;
                     t.Note("ResetValidations", a);
                 })
            .Method("VerifyCheck",
                    {Optional(ArgType::String), Optional(ArgType::String), Optional(ArgType::String),
                     Optional(ArgType::String), Optional(ArgType::String)},
                    [](Tender& t, auto a) {
                        t.Note("VerifyCheck", a);
                        // The details are kept before the outcome is known, so a refused check
                        // leaves them on the line too.
                        t.KeepCheck(a);
                        // With nothing queued, a default Outcome is used; the host applies no
                        // check rules of its own here.
                        const Outcome o = t.context_->TakeOutcome("VERIFYCHECK").value_or(Outcome{});
                        t.context_->status->Set(o.ok, o.code, o.parameter1);
                        // A refusal does not clear the mark, so a state set earlier stays until
                        // something resets it.
                        if (o.ok) t.validationState = 11;
                        return Variant(o.ok);
                    })
            .Method("ValidateCheckInfo",
                    {Optional(ArgType::String), Optional(ArgType::String), Optional(ArgType::String),
                     Optional(ArgType::String), Optional(ArgType::String), Optional(ArgType::String),
                     Optional(ArgType::String)},
                    [](Tender& t, auto a) {
                        t.Note("ValidateCheckInfo", a);
                        t.KeepCheck(a);
                        // Works like VerifyCheck but leaves `validationState` alone even on
                        // success.
                        const Outcome o = t.context_->TakeOutcome("VALIDATECHECKINFO").value_or(Outcome{});
                        t.context_->status->Set(o.ok, o.code, o.parameter1);
                        return Variant(o.ok);
                    })
            // Leaves ValidateCheckInfo's outcome in Status unless a scripted
            // outcome of its own is queued: the caller reads Status after both.
            .Method("ValidateCheckPositiveNegative", {},
                    [](Tender& t, auto a) {
                        t.Note("ValidateCheckPositiveNegative", a);
                        if (auto o = t.context_->TakeOutcome("VALIDATECHECKPOSITIVENEGATIVE")) {
                            t.context_->status->Set(o->ok, o->code, o->parameter1);
                        }
                        return Variant(t.context_->status->ok);
                    })
            .Build();
    return table;
}

// Overwrites all the check fields, so nothing of an earlier check remains. VerifyCheck declares
// five arguments, so index 6 lies past the end and its call empties the birth date.
void Tender::KeepCheck(std::span<Variant> args) {
    auto at = [&](std::size_t i) -> std::string {
        // Covers both ways an optional argument can be absent: not in the span at all, or present
        // but marked as missing, which CStr should not be given.
        if (i >= args.size() || vb::IsMissing(args[i])) return {};
        return vb::CStr(args[i]);
    };
    check.accountNumber = at(0);
    check.license = at(1);
    check.state = at(2);
    check.serialNumber = at(3);
    check.transitNumber = at(4);
    // Index 5 is passed over on purpose: in ValidateCheckInfo's argument order the birth date is
    // the seventh argument.
    check.birthDate = at(6);
}

void Tender::Note(const std::string& member, std::span<Variant> args) {
    std::string line = member;
    // The empty test comes first because back() on an empty string is undefined.
    const bool property = !member.empty() && member.back() == '=';
    if (!property) line += "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) line += "|";
        // A missing argument adds no text but keeps its separator, so positions can still be read:
        // "12", missing, "CA" gives "VerifyCheck(12||CA)".
        if (!vb::IsMissing(args[i])) line += vb::CStr(args[i]);
    }
    if (!property) line += ")";
    context_->RecordTenderCall(std::move(line));
}

// --- Tenders ---------------------------------------------------------------

vb::Ref<Tender> Tenders::Append(vb::Ref<Descriptor> descriptor, std::int32_t key) {
    // The key is not compared with those already present. The caller must pass an unused one,
    // because ByKey returns the first match and would hide a second line with the same key.
    lines_.push_back(vb::MakeObject<Tender>(context_, std::move(descriptor), key));
    return lines_.back();
}

vb::Ref<Tender> Tenders::Add(vb::Ref<Descriptor> descriptor, std::int32_t afterKey) {
    // One above the highest key in use, and at least 1. Keys 1, 2 and 5 give 6, and an empty sale
    // gives 1; the gaps at 3 and 4 are not filled.
    std::int32_t fresh = 1;
    for (const auto& line : lines_) fresh = std::max(fresh, line->Key() + 1);
    auto at = std::find_if(lines_.begin(), lines_.end(), [&](const auto& l) { return l->Key() == afterKey; });
    if (at != lines_.end()) ++at;
    auto inserted = lines_.insert(at, vb::MakeObject<Tender>(context_, std::move(descriptor), fresh));
    // Read through the iterator insert returned, as `at` is no longer valid after the insertion.
    return *inserted;
}

vb::Ref<Tender> Tenders::ByKey(std::int32_t key) const {
    for (const auto& line : lines_) {
        if (line->Key() == key) return line;
    }
    return {};
}

const com::MemberTable& Tenders::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<Tenders>("Tenders")
            .Get("Item", {ByVal(ArgType::Long, "Index")},
                 [](Tenders& t, auto a) {
                     const std::int32_t i = a[0].GetLong();
                     // Index is the position from 1, not the key: with lines keyed 1, 2, 6, 5,
                     // Item(3) is the line keyed 6. `Element` looks up by key.
                     if (i < 1 || i > static_cast<std::int32_t>(t.lines_.size())) vb::Raise(9);
                     return Variant(t.lines_[static_cast<std::size_t>(i - 1)]);
                 })
            .Default()
            .Get("Count", {}, [](Tenders& t, auto) { return Variant(static_cast<std::int32_t>(t.lines_.size())); })
            .Get("Element", {ByVal(ArgType::Long, "Key")},
                 [](Tenders& t, auto a) {
                     vb::Ref<Tender> line = t.ByKey(a[0].GetLong());
                     // An unknown key gives Nothing instead of an error, unlike an index out of
                     // range in `Item`, so the caller has to test the result.
                     return line ? Variant(line) : Variant::Nothing();
                 })
            .Method("Add", {ByVal(ArgType::Object, "Descriptor"), ByVal(ArgType::Long, "Key")},
                    [](Tenders& t, auto a) {
                        auto descriptor = vb::Ref<Descriptor>::From(a[0].GetObject());
                        // Error 13, type mismatch, when the argument does not yield a Descriptor;
                        // raised before Add, so the sale keeps its lines as they were.
                        if (!descriptor) vb::Raise(13);
                        return Variant(t.Add(descriptor, a[1].GetLong()));
                    })
            .Get("_NewEnum", {},
                 [](Tenders& t, auto) {
                     // A separate list of the lines at this moment, so a line added during a For
                     // Each is not visited by that loop and does not disturb it.
                     std::vector<Variant> items(t.lines_.begin(), t.lines_.end());
                     return Variant(ListOf(items));
                 })
            .Id(com::DISPID_NEWENUM)
            .Build();
    return table;
}

} // namespace vx::host
