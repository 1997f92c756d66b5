// Tenders.h - the tender side of a sale in the host's session model: the
// tender lines (Tender), their collection (Tenders) and what describes a
// tender kind (Descriptor, with its Denominations and CurrencyDescriptor).
//
// Exports: TenderKind (a host Tender row), Denomination, Denominations,
// CurrencyDescriptor, Descriptor, Tender, Tenders.
//
// Model: a sale has one line per host Tender row, in ID order, keyed by the
// row's ID. Amounts are Currency; AmountIn is in the tender's currency and
// AmountInLocal is it divided by the exchange rate, rounded to cents, the
// rounding kept beside it. The validation members (vouchers, checks) leave
// their outcome in the session's Status; a queue of scripted outcomes in the
// HostContext takes precedence over the host's own rules. Every validation
// call and validation mark on a line is noted in HostContext::tenderCalls. Everything is
// reached by name through the objects' member tables.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/HostContext.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Object.h"

namespace vx::host {

// A host Tender row.
struct TenderKind {
    std::int32_t id = 0;
    std::string description;
    std::int32_t tenderType = 0;          // 1 cash, 2 check, 3 credit, 4 account, 8 voucher, 9 debit...
    std::int32_t additionalDetailType = 0;
    std::int32_t verificationType = 0;
    bool verifyViaEdc = false;
    bool preventOverTendering = false;
    bool allowMultipleEntries = false;
    double exchangeRate = 1.0;
    std::vector<std::pair<std::string, vb::Currency>> denominations;
};

class Denomination : public com::Dispatchable<Denomination> {
public:
    Denomination(std::string description, vb::Currency value) : description_(std::move(description)), value_(value) {}
    static const com::MemberTable& Members();

private:
    std::string description_;
    vb::Currency value_;
};

class Denominations : public com::Dispatchable<Denominations> {
public:
    explicit Denominations(const std::vector<std::pair<std::string, vb::Currency>>& rows);
    static const com::MemberTable& Members();

private:
    std::vector<vb::Ref<Denomination>> items_;
};

class CurrencyDescriptor : public com::Dispatchable<CurrencyDescriptor> {
public:
    explicit CurrencyDescriptor(double rate) : rate_(rate) {}
    static const com::MemberTable& Members();

private:
    double rate_;
};

// A tender kind as the add-in reads it; it changes nothing, so one object
// of each kind serves every sale of a session.
class Descriptor : public com::Dispatchable<Descriptor> {
public:
    explicit Descriptor(TenderKind kind);
    const TenderKind& Kind() const { return kind_; }
    static const com::MemberTable& Members();

private:
    const vb::Ref<Denominations>& DenominationsObject();
    const vb::Ref<CurrencyDescriptor>& CurrencyObject();

    TenderKind kind_;
    vb::Ref<Denominations> denominations_;
    vb::Ref<CurrencyDescriptor> currency_;
};

// The descriptors of the host's tender kinds, in their order.
std::vector<vb::Ref<Descriptor>> MakeDescriptors(const std::vector<TenderKind>& kinds);

class Tender : public com::Dispatchable<Tender> {
public:
    Tender(std::shared_ptr<HostContext> context, vb::Ref<Descriptor> descriptor, std::int32_t key);

    std::int32_t Key() const { return key_; }
    const vb::Ref<Descriptor>& GetDescriptor() const { return descriptor_; }
    vb::Currency AmountIn() const { return amountIn_; }
    vb::Currency AmountOut() const { return amountOut_; }
    void SetAmountIn(vb::Currency value) { amountIn_ = value; }
    void SetAmountOut(vb::Currency value) { amountOut_ = value; }
    // AmountIn / exchange rate rounded to cents, and what the rounding left.
    vb::Currency AmountInLocal() const;
    vb::Currency AmountInLocalRounding() const;
    vb::Currency AmountOutLocal() const;
    vb::Currency AmountOutLocalRounding() const;

    std::string accountNumber;
    std::string accountExpiration;
    std::string approvalCode;
    std::string voucherNumber;
    std::int32_t validationState = 0;
    vb::Currency cashBackAmount;
    bool edcProcessed = false;
    // What the check validations were given, for the stored tender row, in
    // the add-in's order: account, licence, state, check number, transit
    // number (then, for ValidateCheckInfo, a text it leaves empty and the
    // birth date).
    struct CheckDetails {
        std::string transitNumber, accountNumber, serialNumber, license, state, birthDate;
    } check;

    // Clears the amounts, the validation and everything a card or check
    // left. The voucher number stays until ResetValidatedVoucher, so that a
    // voucher cut to its balance can be offered again.
    void Reset();
    // Every character but the last four becomes "X"; the length is kept.
    static std::string Mask(const std::string& account);

    static const com::MemberTable& Members();

private:
    void KeepCheck(std::span<vb::Variant> args);
    // Adds "member(arg|arg)" to the context's tenderCalls.
    void Note(const std::string& member, std::span<vb::Variant> args);
    void CheckVoucher(const std::string& member, const vb::Variant& id, bool keepNumber);

    std::shared_ptr<HostContext> context_;
    vb::Ref<Descriptor> descriptor_;
    std::int32_t key_;
    vb::Currency amountIn_;
    vb::Currency amountOut_;
};

class Tenders : public com::Dispatchable<Tenders> {
public:
    explicit Tenders(std::shared_ptr<HostContext> context) : context_(std::move(context)) {}

    // Appends a line for `descriptor` keyed `key`.
    vb::Ref<Tender> Append(vb::Ref<Descriptor> descriptor, std::int32_t key);
    // Inserts a line for `descriptor` right after the line keyed `afterKey`
    // (at the end when no line has that key), with a key no line of the
    // sale uses, and returns it.
    vb::Ref<Tender> Add(vb::Ref<Descriptor> descriptor, std::int32_t afterKey);
    const std::vector<vb::Ref<Tender>>& Lines() const { return lines_; }
    // The line keyed `key`, or an empty Ref.
    vb::Ref<Tender> ByKey(std::int32_t key) const;

    static const com::MemberTable& Members();

private:
    std::shared_ptr<HostContext> context_;
    std::vector<vb::Ref<Tender>> lines_;
};

} // namespace vx::host
