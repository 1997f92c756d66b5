// Transaction.h - the sale in the host's session model: its entries (items
// sold), taxes, customer, tenders, totals, and posting into the host tables.
//
// Exports: ItemInfo, Item, Entry, Entries, TaxDescriptor, SalesTax,
// SalesTaxes, Customer, Shipping, Transaction, LoadTenderKinds,
// LoadItem, LoadCustomer.
//
// Totals (each read computes them from the lines, so a written amount shows
// at once in every total):
//   ExtendedPrice = quantity x (price + discount), discount signed per unit;
//   Subtotal = sum of ExtendedPrice; total = Subtotal + taxes;
//   totaldue = total - Deposit; TotalTenderIn = sum of AmountInLocal;
//   TotalTendered = sum of (AmountInLocal - AmountOutLocal);
//   Balance = totaldue - TotalTendered.
// Post stores the sale in one database transaction (rows of [Transaction],
// TransactionEntry, TaxEntry, TenderEntry, TenderTotals, Batch, Journal and,
// on the classic schema, AccountReceivable), then runs the host's moments
// after posting (the HostContext's afterPost). A sale posting the number
// its session held also holds the number of the session's next sale in
// the same transaction (ReserveTransactionNumber), so a sale costs the
// store one commit; when that hold is refused the posting goes on without
// it and the next sale reserves its number when first asked. A posted sale posts no more:
// a second Post answers True and does nothing. A write the store refuses
// (a time-out while another register holds it, a refused row) rolls the
// whole sale back: the host shows its error box naming the cause, keeps
// the sale in hand unposted (its number too), records the failure in the
// HostContext's postingErrors, runs no moment after posting and answers
// False.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/HostContext.h"
#include "host/Tenders.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Date.h"

namespace vx::host {

// One of the ten tax slots of an item's tax group.
struct TaxSlot {
    std::int32_t taxId = 0;  // 0: the slot is unused
    bool showOnReceipt = false;
    std::string description;
    double percentage = 0;
};

// A host Item row with its tax group.
struct ItemInfo {
    std::int32_t id = 0;
    std::string lookupCode;
    std::string description;
    std::int32_t itemType = 0;  // 7: gift voucher
    vb::Currency price;
    bool foodStampable = false;
    std::array<TaxSlot, 10> taxes;
};

class Item : public com::Dispatchable<Item> {
public:
    explicit Item(ItemInfo info) : info_(std::move(info)) {}
    const ItemInfo& Info() const { return info_; }
    static const com::MemberTable& Members();

private:
    ItemInfo info_;
};

class Entry : public com::Dispatchable<Entry> {
public:
    Entry(vb::Ref<Item> item, double quantity, vb::Currency price, vb::Currency discount)
        : item_(std::move(item)), quantity_(quantity), price_(price), discount_(discount) {}
    const vb::Ref<Item>& GetItem() const { return item_; }
    double Quantity() const { return quantity_; }
    vb::Currency Price() const { return price_; }
    vb::Currency Discount() const { return discount_; }
    vb::Currency ExtendedPrice() const;
    std::string serialNumber;  // written to Serial when not empty
    static const com::MemberTable& Members();

private:
    vb::Ref<Item> item_;
    double quantity_;
    vb::Currency price_;
    vb::Currency discount_;
};

class Entries : public com::Dispatchable<Entries> {
public:
    // `context` receives the record of Remove calls (none when null).
    explicit Entries(std::shared_ptr<HostContext> context = {}) : context_(std::move(context)) {}
    std::vector<vb::Ref<Entry>>& Lines() { return lines_; }
    const std::vector<vb::Ref<Entry>>& Lines() const { return lines_; }
    static const com::MemberTable& Members();

private:
    std::shared_ptr<HostContext> context_;
    std::vector<vb::Ref<Entry>> lines_;
};

class TaxDescriptor : public com::Dispatchable<TaxDescriptor> {
public:
    explicit TaxDescriptor(std::string description) : description_(std::move(description)) {}
    static const com::MemberTable& Members();

private:
    std::string description_;
};

class SalesTax : public com::Dispatchable<SalesTax> {
public:
    SalesTax(std::int32_t taxId, vb::Currency total, bool show, std::string description)
        : taxId_(taxId), total_(total), show_(show), descriptor_(vb::MakeObject<TaxDescriptor>(std::move(description))) {}
    std::int32_t TaxId() const { return taxId_; }
    vb::Currency Total() const { return total_; }
    static const com::MemberTable& Members();

private:
    std::int32_t taxId_;
    vb::Currency total_;
    bool show_;
    vb::Ref<TaxDescriptor> descriptor_;
};

class Transaction;

class SalesTaxes : public com::Dispatchable<SalesTaxes> {
public:
    explicit SalesTaxes(Transaction& owner) : owner_(&owner) {}
    // Slot k (1..10) of the sale: Nothing when no entry is taxed there.
    vb::Ref<SalesTax> Element(std::int32_t slot) const;
    static const com::MemberTable& Members();

private:
    friend class Transaction;
    Transaction* owner_;  // the transaction owns this collection
};

struct CustomerInfo {
    std::int32_t id = 0;
    std::string firstName, lastName, accountNumber;
    bool hasChargeAccount = false;
    vb::Currency creditLimit, accountBalance;
};

class Customer : public com::Dispatchable<Customer> {
public:
    Customer(CustomerInfo info, Transaction* owner) : info_(std::move(info)), owner_(owner) {}
    const CustomerInfo& Info() const { return info_; }
    static const com::MemberTable& Members();

private:
    friend class Transaction;
    CustomerInfo info_;
    Transaction* owner_;  // null once the customer left the sale
};

class Shipping : public com::Dispatchable<Shipping> {
public:
    // `context` receives the record of Carrier assignments (none when null).
    explicit Shipping(std::shared_ptr<HostContext> context = {}) : context_(std::move(context)) {}
    const vb::ObjectRef& Carrier() const { return carrier_; }
    void SetCarrier(vb::ObjectRef carrier) { carrier_ = std::move(carrier); }
    static const com::MemberTable& Members();

private:
    std::shared_ptr<HostContext> context_;
    vb::ObjectRef carrier_;
};

class Transaction : public com::Dispatchable<Transaction> {
public:
    // A new, empty sale of type `type` numbered `number`, a tender line for
    // each of the host's tender kinds (MakeDescriptors).
    Transaction(std::shared_ptr<HostContext> context, std::int32_t number, std::int32_t type,
                const std::vector<vb::Ref<Descriptor>>& kinds, vb::Date startTime);
    ~Transaction() override;

    // The sale's transaction number; a sale made with 0 takes it from the
    // store at the first call (SaleNumber), which raises when the store
    // cannot give one.
    std::int32_t Number() const;
    std::int32_t Type() const { return type_; }
    void SetType(std::int32_t type) { type_ = type; }
    bool Posted() const { return posted_; }
    vb::Date Time() const { return time_; }

    Entries& GetEntries() { return *entries_; }
    Tenders& GetTenders() { return *tenders_; }
    const vb::Ref<Tenders>& TendersRef() const { return tenders_; }
    // The cash line (the first line of tender type 1), or an empty Ref.
    vb::Ref<Tender> TenderDefault() const;
    void SetCustomer(const CustomerInfo& info);
    const Customer* GetCustomer() const { return customer_.Get(); }
    void AddEntry(const ItemInfo& item, double quantity, vb::Currency price, vb::Currency discount,
                  std::string serial = {});
    void SetDeposit(vb::Currency deposit) { deposit_ = deposit; }
    void SetRecall(bool recalled, std::int32_t type, std::int32_t id) {
        recalled_ = recalled;
        recallType_ = type;
        recallId_ = id;
    }
    bool Recalled() const { return recalled_; }
    bool HasSalesRep() const { return salesRep_; }
    Shipping& GetShipping() { return *shipping_; }
    std::int32_t RecallType() const { return recallType_; }
    std::int32_t RecallId() const { return recallId_; }

    vb::Currency Subtotal() const;
    vb::Currency TaxTotal() const;
    vb::Currency Total() const { return Subtotal() + TaxTotal(); }
    vb::Currency TotalDue() const { return Total() - deposit_; }
    vb::Currency TotalTenderIn() const;
    vb::Currency TotalTendered() const;
    vb::Currency TotalChange() const;
    vb::Currency Balance() const { return TotalDue() - TotalTendered(); }
    vb::Currency Discount() const;
    vb::Currency Deposit() const { return deposit_; }
    // The tax of slot k (0-based) over every entry, and whether a line uses it.
    vb::Currency SlotTax(std::size_t slot, const TaxSlot** info) const;

    // Writes any over-tender into the cash line's AmountOut; adds no line.
    void AutoBalance();
    // 0 when the sale may be tendered.
    std::int32_t PreTenderValidate() const;
    // 0 when the sale is balanced.
    std::int32_t PostTenderValidate() const;
    // Stores the sale (see the file comment). False, storing nothing and
    // with Status.OK False, for an unbalanced sale or a failed write.
    bool Post();

    static const com::MemberTable& Members();

private:
    void Store();
    // Inside the posting's transaction: the number held for the session's
    // next sale, 0 when the store refused it (nothing of it kept).
    std::int32_t ReserveNextNumber();

    std::shared_ptr<HostContext> context_;
    mutable std::int32_t number_;
    std::int32_t type_;
    vb::Date time_;
    bool posted_ = false;
    bool recalled_ = false;
    std::int32_t recallType_ = 0;
    std::int32_t recallId_ = 0;
    vb::Currency deposit_;
    vb::Ref<Entries> entries_;
    vb::Ref<Tenders> tenders_;
    vb::Ref<SalesTaxes> taxes_;
    vb::Ref<Customer> customer_;
    vb::Ref<Shipping> shipping_;
    bool salesRep_ = true;
};

// The host's Tender rows, in ID order, with their denominations.
std::vector<TenderKind> LoadTenderKinds(HostContext& context);
// The Item row whose ItemLookupCode is `code` (ignoring case); false when none.
bool LoadItem(HostContext& context, const std::string& code, ItemInfo& out);
bool LoadItemById(HostContext& context, std::int32_t id, ItemInfo& out);
// The Customer row `id`; false when none.
bool LoadCustomer(HostContext& context, std::int32_t id, CustomerInfo& out);

} // namespace vx::host
