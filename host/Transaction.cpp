// Transaction.cpp - the sale: entries, taxes, customer, totals and posting.
#include "host/Transaction.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "host/HostDatabase.h"
#include "host/Status.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/Rollback.h"
#include "platform/com/Enumerator.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"

namespace vx::host {

using com::ArgType;
using com::ByVal;
using vb::Currency;
using vb::Variant;

namespace {

// The card number a tender row keeps: masked as the receipts print it
// (twelve "X" and the last four digits). Nothing that reads the row back
// needs more: the receipts and the tender list show it masked, the add-in's
// checks only ask whether it is empty, and the add-in keeps its own coded
// copy in its account history.
std::string StoredCardNumber(const std::string& card) {
    // Stays empty instead of becoming a row of X, so that a tender without a card can still be
    // told from one with a card.
    if (card.empty()) return {};
    // A number of four characters or fewer is kept whole.
    const std::string tail = card.size() > 4 ? card.substr(card.size() - 4) : card;
    // Sixteen X are more than needed, so the cut to the last 16 gives the same width for each
    // length: "1234567890123456" becomes twelve X and 3456, and "12" becomes fourteen X and 12.
    const std::string mask = std::string(16, 'X') + tail;
    return mask.substr(mask.size() - 16);
}

vb::ObjectRef ListOf(std::vector<Variant> items) { return vb::ObjectRef(new com::ListEnumerator(std::move(items))); }

ado::DbValue Money(Currency value) { return ado::DbValue(value.ToDouble()); }
ado::DbValue Whole(std::int64_t value) { return ado::DbValue(value); }
ado::DbValue Text(const std::string& value) { return ado::DbValue(value); }

// quantity x unit, rounded once to the host's cents (half away from zero).
// The quantity counts with the decimals it was given (its shortest decimal
// form), not rounded to a Currency's four first: a weighed 1.23456 kg at
// 10000.00 is 12345.60.
Currency LineAmount(double quantity, Currency unit) {
    // Infinity and NaN have no decimal digits to read below; they raise VB's overflow error.
    if (!std::isfinite(quantity)) vb::Raise(6);
    char digits[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // so 0.1 gives 1e-01 and not its long binary expansion.
    const auto written = std::to_chars(digits, digits + sizeof digits, quantity, std::chars_format::scientific);
    // d.ddddde[+-]xx: the significant digits and the power of ten.
    const std::string text(digits, written.ptr);
    const std::size_t e = text.find('e');
    bool negative = false;
    // Collects the digits without the point or the sign, so it is never negative. A double's
    // shortest form has at most 17 digits, and their product with a 64-bit Currency fits in 128
    // bits.
    __int128 mantissa = 0;
    int decimals = 0;   // digits after the point in `mantissa`
    bool point = false;
    for (std::size_t i = 0; i < e; ++i) {
        const char c = text[i];
        if (c == '-') negative = true;
        else if (c == '.') point = true;
        else {
            mantissa = mantissa * 10 + (c - '0');
            if (point) ++decimals;
        }
    }
    // For 1.23456 the text is 1.23456e+00: mantissa 123456, five decimals, exponent 0, scale 5.
    // For 100 it is 1e+02, and the scale is -2.
    int scale = decimals - std::atoi(text.c_str() + e + 1);   // quantity = mantissa / 10^scale
    // amount in units of 1/10000 / 10^scale; cents are 100 of those units.
    __int128 amount = mantissa * unit.Raw();
    // The 2 turns ten-thousandths into cents. 1.23456 at 10000.00 has amount 123456 x 100000000
    // and divide 7, which gives 1234560 cents.
    int divide = scale + 2;
    constexpr __int128 kLimit = static_cast<__int128>(1) << 100;
    // A large round quantity needs multiplying instead: 1000 is 1e+03, so divide is -1 and the
    // amount is multiplied by ten once.
    for (; divide < 0; ++divide) {
        // Checked before each step, as overflow of a signed __int128 is undefined; 2^100 times ten
        // still fits.
        if (amount > kLimit || amount < -kLimit) vb::Raise(6);
        amount *= 10;
    }
    // 10^38 is the largest power of ten a signed __int128 holds. The amount stays below 10^36, so
    // with a larger divisor it rounds to nothing anyway.
    if (divide > 38) return Currency();
    __int128 power = 1;
    for (int i = 0; i < divide; ++i) power *= 10;
    // The amount carries the sign of the unit price only, and negative that of the quantity. They
    // differ for a returned item at a positive price; two minus signs cancel.
    const bool below = (amount < 0) != negative;
    __int128 magnitude = amount < 0 ? -amount : amount;
    // Adding half the divisor to the magnitude, with the sign put back afterwards, rounds halves
    // away from zero: 0.5 at 0.25 is 12500 / 1000, or (12500 + 500) / 1000 = 13 cents, and -0.5
    // gives -13.
    __int128 cents = (magnitude + power / 2) / power;
    // The raw value is cents times 100, so the limit is tested before the cast and the
    // multiplication could overflow.
    if (cents > std::numeric_limits<std::int64_t>::max() / 100) vb::Raise(6);
    const auto whole = static_cast<std::int64_t>(cents) * 100;
    return Currency::FromRaw(below ? -whole : whole);
}

std::string Stored(vb::Date date) { return ado::SqliteSession::FormatStored(ado::SqliteSession::FromDate(date)); }

// The VUR 2009 schema keeps transaction times in UTC; the clock is local.
vb::Date ToUtc(vb::Date local) {
    // struct tm counts years from 1900 and months from 0, hence the two subtractions here and the
    // additions on the way back.
    std::tm tm{};
    tm.tm_year = vb::Year(local) - 1900;
    tm.tm_mon = vb::Month(local) - 1;
    tm.tm_mday = vb::Day(local);
    tm.tm_hour = vb::Hour(local);
    tm.tm_min = vb::Minute(local);
    tm.tm_sec = vb::Second(local);
    // Lets mktime work out whether daylight saving applies on that date. With 0, summer times
    // would be taken as standard time and come out shifted.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // A time mktime cannot convert is kept as local time, so the sale can still be stored.
    if (t == static_cast<std::time_t>(-1)) return local;
    std::tm utc{};
    gmtime_r(&t, &utc);
    return vb::MakeDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

Variant Row(vb::Ref<ado::Recordset>& rs, const char* name) { return rs->Field(Variant(name)); }
// A NULL column reads as empty text here, and as 0, no money and False in the readers below. The
// test comes first because VB's conversions raise an error on Null.
std::string RowText(vb::Ref<ado::Recordset>& rs, const char* name) {
    const Variant v = Row(rs, name);
    return vb::IsNull(v) ? std::string() : vb::CStr(v);
}
std::int32_t RowLong(vb::Ref<ado::Recordset>& rs, const char* name) {
    const Variant v = Row(rs, name);
    return vb::IsNull(v) ? 0 : vb::CLng(v);
}
Currency RowMoney(vb::Ref<ado::Recordset>& rs, const char* name) {
    const Variant v = Row(rs, name);
    return vb::IsNull(v) ? Currency() : vb::CCur(v);
}
bool RowBool(vb::Ref<ado::Recordset>& rs, const char* name) {
    const Variant v = Row(rs, name);
    return !vb::IsNull(v) && vb::CBool(v);
}

vb::Ref<ado::Recordset> Query(HostContext& c, const std::string& sql, const std::vector<ado::DbValue>& params = {}) {
    return c.db->Run(sql, params, nullptr, ado::adCmdText);
}

// Returns how many rows the statement touched; Store uses a count of 0 to tell that a totals row
// does not exist yet.
std::int64_t Exec(HostContext& c, const std::string& sql, const std::vector<ado::DbValue>& params) {
    std::int64_t affected = 0;
    c.db->Run(sql, params, &affected, ado::adCmdText | ado::adExecuteNoRecords);
    return affected;
}

} // namespace

// --- Item and entries -----------------------------------------------------

const com::MemberTable& Item::Members() {
    // Built on the first call and shared by the items after that, so the getters work on the
    // object passed to them and capture nothing.
    static const com::MemberTable table =
        com::MemberTableBuilder<Item>("Item")
            .Get("ID", {}, [](Item& i, auto) { return Variant(i.info_.id); })
            .Default()
            .Get("ItemLookupCode", {}, [](Item& i, auto) { return Variant(i.info_.lookupCode); })
            .Get("Description", {}, [](Item& i, auto) { return Variant(i.info_.description); })
            .Get("ItemType", {}, [](Item& i, auto) { return Variant(i.info_.itemType); })
            .Get("Price", {}, [](Item& i, auto) { return Variant(i.info_.price); })
            .Build();
    return table;
}

Currency Entry::ExtendedPrice() const {
    // The discount is signed and per unit, so it is added before multiplying: 3 at 10.00 with
    // -1.50 is 3 x 8.50 = 25.50. The line is rounded once, as a whole.
    return LineAmount(quantity_, price_ + discount_);
}

const com::MemberTable& Entry::Members() {
    // The default member is the extended price, so an entry used as a plain value stands for its
    // line amount and not its item.
    static const com::MemberTable table =
        com::MemberTableBuilder<Entry>("TransactionEntry")
            .Get("Item", {}, [](Entry& e, auto) { return Variant(e.item_); })
            .Get("ExtendedPrice", {}, [](Entry& e, auto) { return Variant(e.ExtendedPrice()); })
            .Default()
            .Get("quantity", {}, [](Entry& e, auto) { return Variant(e.quantity_); })
            .Get("price", {}, [](Entry& e, auto) { return Variant(e.price_); })
            .Get("discount", {}, [](Entry& e, auto) { return Variant(e.discount_); })
            .Build();
    return table;
}

const com::MemberTable& Entries::Members() {
    // Enumerating walks a copy of the list made when _NewEnum is asked for, so removing entries
    // inside a For Each does not disturb the loop. The copy holds references to the same entries.
    static const com::MemberTable table =
        com::MemberTableBuilder<Entries>("Entries")
            .Get("Item", {ByVal(ArgType::Long, "Index")},
                 [](Entries& e, auto a) {
                     const std::int32_t i = a[0].GetLong();
                     // Indexes start at 1 as in VB collections; 0, negative numbers and those past
                     // the end raise error 9, subscript out of range.
                     if (i < 1 || i > static_cast<std::int32_t>(e.lines_.size())) vb::Raise(9);
                     return Variant(e.lines_[static_cast<std::size_t>(i - 1)]);
                 })
            .Default()
            .Get("Count", {}, [](Entries& e, auto) { return Variant(static_cast<std::int32_t>(e.lines_.size())); })
            .Sub("Remove", {ByVal(ArgType::Object, "Entry")},
                 [](Entries& e, auto a) {
                     const vb::ObjectRef& target = a[0].GetObject();
                     for (auto it = e.lines_.begin(); it != e.lines_.end(); ++it) {
                         // Compares object identity, so of two entries for the same item only the
                         // one passed in is removed.
                         if (vb::ObjectRef(*it).Is(target)) {
                             if (e.context_) {
                                 e.context_->Record("Transaction.Entries.Remove(" +
                                                    std::to_string(it - e.lines_.begin() + 1) + ")");
                             }
                             // The position was recorded above, because erasing invalidates the
                             // iterator; for the same reason the loop is left at once.
                             e.lines_.erase(it);
                             return;
                         }
                     }
                     // The entry is not, or no longer, in this sale: error 5, invalid procedure
                     // call.
                     vb::Raise(5);
                 })
            .Get("_NewEnum", {},
                 [](Entries& e, auto) { return Variant(ListOf(std::vector<Variant>(e.lines_.begin(), e.lines_.end()))); })
            .Id(com::DISPID_NEWENUM)
            .Build();
    return table;
}

// --- Taxes -------------------------------------------------------------------

const com::MemberTable& TaxDescriptor::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<TaxDescriptor>("TaxDescriptor")
                                              .Get("Description", {}, [](TaxDescriptor& d, auto) { return Variant(d.description_); })
                                              .Default()
                                              .Build();
    return table;
}

const com::MemberTable& SalesTax::Members() {
    // Values are fixed when Element makes the object; a tax object kept by the add-in does not
    // follow later changes to the sale.
    static const com::MemberTable table = com::MemberTableBuilder<SalesTax>("SalesTax")
                                              .Get("total", {}, [](SalesTax& t, auto) { return Variant(t.total_); })
                                              .Default()
                                              .Get("ShowOnReceipt", {}, [](SalesTax& t, auto) { return Variant(t.show_); })
                                              .Get("Descriptor", {}, [](SalesTax& t, auto) { return Variant(t.descriptor_); })
                                              .Get("TaxID", {}, [](SalesTax& t, auto) { return Variant(t.taxId_); })
                                              .Build();
    return table;
}

vb::Ref<SalesTax> SalesTaxes::Element(std::int32_t slot) const {
    // The owner is cleared when the sale is destroyed, so a collection that outlives it answers
    // with nothing instead of reading a dead sale.
    if (slot < 1 || slot > 10 || !owner_) return {};
    const TaxSlot* info = nullptr;
    const Currency total = owner_->SlotTax(static_cast<std::size_t>(slot - 1), &info);
    // A slot in which no entry is taxed has no object. A slot taxed at nothing still has one, with
    // a total of zero.
    if (!info) return {};
    return vb::MakeObject<SalesTax>(info->taxId, total, info->showOnReceipt, info->description);
}

const com::MemberTable& SalesTaxes::Members() {
    // Count is a fixed 10, the number of slots and not of taxes in use, so a caller walking 1 to
    // Count must expect Nothing for some of them.
    static const com::MemberTable table =
        com::MemberTableBuilder<SalesTaxes>("SalesTaxes")
            .Get("Element", {ByVal(ArgType::Long, "Index")},
                 [](SalesTaxes& t, auto a) {
                     vb::Ref<SalesTax> tax = t.Element(a[0].GetLong());
                     return tax ? Variant(tax) : Variant::Nothing();
                 })
            .Default()
            .Get("Count", {}, [](SalesTaxes&, auto) { return Variant(10); })
            .Build();
    return table;
}

// --- Customer and shipping ---------------------------------------------------

const com::MemberTable& Customer::Members() {
    // Id 0 stands for no customer: the object exists on each sale, and Loaded is what tells
    // whether one was set.
    static const com::MemberTable table =
        com::MemberTableBuilder<Customer>("Customer")
            .Get("ID", {}, [](Customer& c, auto) { return Variant(c.info_.id); })
            .Default()
            .Get("Loaded", {}, [](Customer& c, auto) { return Variant(c.info_.id != 0); })
            .Get("HasChargeAccount", {}, [](Customer& c, auto) { return Variant(c.info_.hasChargeAccount); })
            .Get("CreditLimit", {}, [](Customer& c, auto) { return Variant(c.info_.creditLimit); })
            .Get("PreviousAccountBalance", {}, [](Customer& c, auto) { return Variant(c.info_.accountBalance); })
            // The balance after this sale's account tenders.
            .Get("AccountBalance", {},
                 [](Customer& c, auto) {
                     // Worked out at each read, so it follows the tenders as they are entered: a
                     // stored balance of 100.00 with 30.00 charged and 5.00 given back reads
                     // 125.00. PreviousAccountBalance stays at 100.00.
                     Currency charged;
                     // Without an owner (the sale is gone or has another customer by now) the
                     // stored balance is returned alone.
                     if (c.owner_) {
                         for (const auto& line : c.owner_->GetTenders().Lines()) {
                             // The same tender type that Store books to the customer's account, so
                             // the balance shown before posting matches what is written in the
                             // classic schema.
                             if (line->GetDescriptor()->Kind().tenderType == 4) {
                                 charged += line->AmountInLocal() - line->AmountOutLocal();
                             }
                         }
                     }
                     return Variant(c.info_.accountBalance + charged);
                 })
            .Get("AccountNumber", {}, [](Customer& c, auto) { return Variant(c.info_.accountNumber); })
            .Get("FirstName", {}, [](Customer& c, auto) { return Variant(c.info_.firstName); })
            .Get("LastName", {}, [](Customer& c, auto) { return Variant(c.info_.lastName); })
            .Build();
    return table;
}

const com::MemberTable& Shipping::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<Shipping>("Shipping")
            .Get("Carrier", {}, [](Shipping& s, auto) { return Variant(s.carrier_); })
            .Set("Carrier", {ByVal(ArgType::Object)},
                 [](Shipping& s, auto a) {
                     // Setting Nothing is allowed and clears the carrier; both cases are noted in
                     // the host's record.
                     s.carrier_ = a[0].GetObject();
                     if (s.context_) s.context_->Record(s.carrier_ ? "Transaction.Shipping.Carrier = <object>"
                                                                   : "Transaction.Shipping.Carrier = Nothing");
                 })
            .Build();
    return table;
}

// --- Transaction -------------------------------------------------------------

Transaction::Transaction(std::shared_ptr<HostContext> context, std::int32_t number, std::int32_t type,
                         const std::vector<vb::Ref<Descriptor>>& kinds, vb::Date startTime)
    : context_(std::move(context)),
      number_(number),
      type_(type),
      time_(startTime),
      entries_(vb::MakeObject<Entries>(context_)),
      tenders_(vb::MakeObject<Tenders>(context_)),
      taxes_(vb::MakeObject<SalesTaxes>(*this)),
      customer_(vb::MakeObject<Customer>(CustomerInfo{}, this)),
      shipping_(vb::MakeObject<Shipping>(context_)) {
    // The sale starts with one tender line for each kind, in the order given and keyed by the
    // kind's id. Lines are filled in later, and Store skips those left at zero.
    for (const auto& kind : kinds) tenders_->Append(kind, kind->Kind().id);
}

Transaction::~Transaction() {
    // The collections may outlive the sale in the add-in's hands.
    taxes_->owner_ = nullptr;
    // From here on a customer object still held elsewhere reports its stored balance without this
    // sale's charges.
    customer_->owner_ = nullptr;
}

vb::Ref<Tender> Transaction::TenderDefault() const {
    // Takes the first line of tender type 1. The result is empty when the store has none, and
    // callers must test for it.
    for (const auto& line : tenders_->Lines()) {
        if (line->GetDescriptor()->Kind().tenderType == 1) return line;
    }
    return {};
}

void Transaction::SetCustomer(const CustomerInfo& info) {
    // The old object may still be held by the add-in. Detached, it no longer adds this sale's
    // account tenders to a customer the sale has left.
    customer_->owner_ = nullptr;
    customer_ = vb::MakeObject<Customer>(info, this);
}

void Transaction::AddEntry(const ItemInfo& item, double quantity, Currency price, Currency discount, std::string serial) {
    // Each call makes its own entry and item, even for a code already in the sale, so equal lines
    // are never merged.
    auto entry = vb::MakeObject<Entry>(vb::MakeObject<Item>(item), quantity, price, discount);
    entry->serialNumber = std::move(serial);
    entries_->Lines().push_back(entry);
}

Currency Transaction::Subtotal() const {
    Currency sum;
    // Adds amounts already rounded line by line, so the subtotal agrees with the extended prices
    // shown.
    for (const auto& e : entries_->Lines()) sum += e->ExtendedPrice();
    return sum;
}

Currency Transaction::SlotTax(std::size_t slot, const TaxSlot** info) const {
    // Tax is summed over the lines unrounded and rounded once: three lines of 0.33 at 10% give
    // 0.099 and so 0.10, where rounding each line to 0.03 would give 0.09. The slot indexes the
    // array directly and must be 0 to 9.
    double tax = 0;
    const TaxSlot* found = nullptr;
    for (const auto& e : entries_->Lines()) {
        const TaxSlot& s = e->GetItem()->Info().taxes[slot];
        // Tax id 0 marks a slot the item is not taxed in.
        if (s.taxId == 0) continue;
        found = &s;
        tax += e->ExtendedPrice().ToDouble() * s.percentage / 100.0;
    }
    // Points into an item held by this sale's entries, so it must be used before the entries
    // change. Null tells the caller that the slot is unused, which a tax of zero alone would not.
    if (info) *info = found;
    // A slot no line is taxed in comes to nothing (most of the ten are).
    if (!found) return Currency();
    return RoundMoney(Currency::FromDouble(tax));
}

Currency Transaction::TaxTotal() const {
    Currency sum;
    // Adds the rounded tax of each slot, so the total equals the sum of the TaxEntry rows that
    // Store writes.
    for (std::size_t k = 0; k < 10; ++k) {
        if (const Currency tax = SlotTax(k, nullptr); tax.Raw() != 0) sum += tax;
    }
    return sum;
}

Currency Transaction::TotalTenderIn() const {
    Currency sum;
    for (const auto& t : tenders_->Lines()) sum += t->AmountInLocal();
    return sum;
}

Currency Transaction::TotalTendered() const {
    Currency sum;
    // Net of change: 50.00 taken and 12.50 given back counts as 37.50. TotalTenderIn gives the
    // 50.00 and TotalChange the 12.50.
    for (const auto& t : tenders_->Lines()) sum += t->AmountInLocal() - t->AmountOutLocal();
    return sum;
}

Currency Transaction::TotalChange() const {
    Currency sum;
    for (const auto& t : tenders_->Lines()) sum += t->AmountOutLocal();
    return sum;
}

Currency Transaction::Discount() const {
    Currency sum;
    // Signed like the entries' discounts: 3 units at -1.50 each add -4.50, so price cuts give a
    // negative total.
    for (const auto& e : entries_->Lines()) sum += LineAmount(e->Quantity(), e->Discount());
    return sum;
}

void Transaction::AutoBalance() {
    vb::Ref<Tender> cash = TenderDefault();
    if (!cash) return;
    // For 37.50 due and 50.00 in cash this is 12.50. It is also positive for a refund: -20.00 due
    // with nothing tendered leaves 20.00 to pay out.
    const Currency over = TotalTendered() - TotalDue();
    // Added to change already on the line, not put in its place. A shortfall is left alone, for
    // PostTenderValidate to report.
    if (over > Currency()) cash->SetAmountOut(cash->AmountOut() + over);
}

std::int32_t Transaction::PreTenderValidate() const {
    // 0 means the sale may go to tender and 1 that it may not. Type 15, an account payment, is the
    // one type accepted without entries.
    if (posted_) return 1;
    if (entries_->Lines().empty() && type_ != 15) return 1;
    return 0;
}

std::int32_t Transaction::PostTenderValidate() const {
    // Anything under half a cent counts as balanced. Post applies the same limit, so the two agree
    // on whether the sale is paid.
    const double balance = std::fabs(Balance().ToDouble());
    return balance < 0.005 ? 0 : 1;
}

std::int32_t Transaction::Number() const {
    // The number is taken when first asked for and then kept; 0 means not taken yet. Even a read
    // from a const sale can therefore reach for a number.
    if (number_ == 0) number_ = SaleNumber(*context_);
    return number_;
}

bool Transaction::Post() {
    // Posting twice is harmless to the books: the second call answers True without writing.
    if (posted_) return true;
    if (std::fabs(Balance().ToDouble()) >= 0.005) {
        // An unbalanced sale is turned away with only the status set: no box, and no entry in
        // postingErrors.
        context_->status->Set(false);
        return false;
    }
    HostContext& c = *context_;
    const vb::Date postedAt = vb::Now();
    const vb::Date started = time_;
    // Stays 0 until BeginTrans has returned, which tells the handler below whether there is a
    // transaction to roll back.
    std::int32_t level = 0;
    std::int32_t next = 0;
    try {
        // Asked for before the transaction opens, so taking the number is not part of what a
        // failed posting rolls back, and the sale keeps it for another attempt.
        Number();
        // Set ahead of Store, which writes time_ as the time of the sale.
        time_ = postedAt;
        level = c.db->BeginTrans();
        Store();
        // Done before the commit, so the next number's hold is stored together with this sale. It
        // applies only when this sale used the number the session had reserved.
        if (c.reservedNumber == number_) next = ReserveNextNumber();
        c.db->CommitTrans();
    } catch (const vb::VbError& e) {
        // The sale's rows go whole or not at all: a failed write (a store
        // held by another register past the time-out, a refused row) takes
        // back every row of it, and the sale stays in hand unposted.
        if (level > 0) ado::RollbackIfOpen(*c.db);
        // The unposted sale gets its start time back, as if the attempt had not been made.
        time_ = started;
        c.status->Set(false);
        // The number is still 0 when taking it was what failed.
        const std::string sale = number_ ? "sale " + std::to_string(number_) : std::string("the sale");
        // Till::Play reads this list after each command and fails the run on new entries. By now
        // the rows are rolled back, so no transaction stays open while the box below waits for the
        // cashier.
        c.postingErrors.push_back(sale + ": " + e.Description());
        // The host's own box: the cashier is told the sale is not saved.
        forms::MsgBox("The transaction could not be saved:\r\n" + e.Description() +
                          "\r\n\r\nThe sale has not been posted.",
                      forms::vbCritical | forms::vbOKOnly, HostTitle(c.product));
        return false;
    }
    // Set before the callback runs, so a Post made from inside it returns at once.
    posted_ = true;
    // Taken over only after the commit; a failed posting leaves the old reservation in force. A
    // next of 0 means that none could be held.
    if (c.reservedNumber == number_) c.reservedNumber = next;
    if (c.afterPost) c.afterPost(*this);
    return true;
}

std::int32_t Transaction::ReserveNextNumber() {
    // The session's next sale takes its number in this sale's commit, not in
    // a commit of its own when it starts. The number is read and held inside
    // the posting's transaction (a savepoint of it): a register that took
    // the same number first on a server store refuses only the hold, which
    // is taken back alone, and the next sale reserves one when it asks. The
    // posting never fails for it.
    try {
        return ReserveTransactionNumber(*context_->db, context_->schema);
    } catch (const vb::VbError&) {
        // 0 stands for no number held. Swallowing the error keeps the sale's own commit going.
        return 0;
    }
}

// Writes the sale's rows and the balances that depend on them: entries, stock, serials, taxes,
// tenders, accounts, vouchers and batch totals. It opens no transaction itself and lets errors
// through, so it must run between Post's BeginTrans and CommitTrans; outside them a failure
// halfway would leave part of a sale.
void Transaction::Store() {
    HostContext& c = *context_;
    const bool vur = c.schema == Schema::Vur2009;
    // One of two fixed names, so joining it into the SQL below brings in no outside text; values
    // go in as parameters.
    const std::string txCol = vur ? "TransactionID" : "TransactionNumber";
    const std::int32_t batch = c.batchNumber;
    const CustomerInfo& who = customer_->Info();

    if (vur) {
        // This schema takes the sale's number both as the row's ID and as its receipt number, and
        // its time in UTC. The classic row below keeps local time and also carries the recall
        // type.
        Exec(c,
             "INSERT INTO [Transaction] (ID, ReceiptNumber, BatchID, CashierID, CustomerID, [Time], AccountNumber, "
             "Total, SalesTax) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {Whole(number_), Text(std::to_string(number_)), Whole(batch), Whole(c.cashierId), Whole(who.id),
              Text(Stored(ToUtc(time_))), Text(who.accountNumber), Money(Total()), Money(TaxTotal())});
    } else {
        Exec(c,
             "INSERT INTO [Transaction] (TransactionNumber, BatchNumber, CashierID, CustomerID, [Time], AccountNumber, "
             "RecallType, Total, SalesTax) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {Whole(number_), Whole(batch), Whole(c.cashierId), Whole(who.id), Text(Stored(time_)),
              Text(who.accountNumber), Whole(recallType_), Money(Total()), Money(TaxTotal())});
    }

    // Price is stored after the discount and FullPrice before it: 10.00 with -1.50 gives 8.50 and
    // 10.00. Both are per unit.
    for (const auto& e : entries_->Lines()) {
        const ItemInfo& item = e->GetItem()->Info();
        if (vur) {
            Exec(c,
                 "INSERT INTO TransactionEntry (TransactionID, ItemID, Price, FullPrice, Quantity, "
                 "DiscountReasonComment, ReturnReasonComment) VALUES (?, ?, ?, ?, ?, '', '')",
                 {Whole(number_), Whole(item.id), Money(e->Price() + e->Discount()), Money(e->Price()),
                  ado::DbValue(e->Quantity())});
        } else {
            Exec(c,
                 "INSERT INTO TransactionEntry (TransactionNumber, ItemID, Price, FullPrice, Quantity, "
                 "DiscountReasonCodeID, ReturnReasonCodeID) VALUES (?, ?, ?, ?, ?, 0, 0)",
                 {Whole(number_), Whole(item.id), Money(e->Price() + e->Discount()), Money(e->Price()),
                  ado::DbValue(e->Quantity())});
        }
        // The entry's own key, as this connection's insert gave it (another
        // register's entry may be the newest of the table).
        const std::int64_t entryId = c.db->LastInsertedIdentity();
        // Subtracting also covers returns: a quantity of -2 takes a stock of 5 to 7. The sum is
        // done in the statement, so no stock figure read earlier is written back.
        Exec(c, "UPDATE Item SET Quantity = Quantity - ? WHERE ID = ?", {ado::DbValue(e->Quantity()), Whole(item.id)});
        if (!e->serialNumber.empty()) {
            Exec(c,
                 "INSERT INTO Serial (ItemID, TransactionEntryID, SerialNumber, SerialNumber2, SerialNumber3) "
                 "VALUES (?, ?, ?, '', '')",
                 {Whole(item.id), Whole(entryId), Text(e->serialNumber)});
        }
    }

    for (std::size_t k = 0; k < 10; ++k) {
        const TaxSlot* info = nullptr;
        const Currency tax = SlotTax(k, &info);
        // Tests the slot and not the amount, so a tax that comes to zero still gets its row.
        if (!info) continue;
        Exec(c, "INSERT INTO TaxEntry (" + txCol + ", TaxID, Tax) VALUES (?, ?, ?)",
             {Whole(number_), Whole(info->taxId), Money(tax)});
    }

    // A VUR 2009 row carries its transaction and approval code twice: under
    // its own names and under the classic ones the add-in writes with.
    const std::string tenderInsert =
        "INSERT INTO TenderEntry (" + txCol + ", BatchNumber, TenderID, Description, Amount, AmountForeign, "
        "RoundingError, CreditCardNumber, CreditCardExpiration, CreditCardApprovalCode, AccountHolder, BankNumber, "
        "SerialNumber, License, State, BirthDate, TransitNumber, DisplayOrder" +
        std::string(vur ? ", TransactionNumber, ApprovalCode" : "") +
        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?" + (vur ? ", ?, ?" : "") + ")";
    // Adds one tender row to the batch's running totals. The order of the five values serves both
    // statements below, so a change to one needs the same change in the other.
    auto addTotals = [&](std::int32_t tenderId, Currency amount, Currency foreign, Currency rounding) {
        const std::vector<ado::DbValue> values{Money(amount), Money(foreign), Money(rounding), Whole(batch),
                                                Whole(tenderId)};
        // The update is tried first; no row touched means the first use of this tender in the
        // batch, and the row is then created with a count of 1.
        if (Exec(c,
                 "UPDATE TenderTotals SET Shift = Shift + ?, ShiftForeign = ShiftForeign + ?, "
                 "ShiftRoundingError = ShiftRoundingError + ?, [Count] = [Count] + 1 "
                 "WHERE BatchNumber = ? AND TenderID = ?",
                 values) == 0) {
            Exec(c,
                 "INSERT INTO TenderTotals (Shift, ShiftForeign, ShiftRoundingError, BatchNumber, TenderID, [Count]) "
                 "VALUES (?, ?, ?, ?, ?, 1)",
                 values);
        }
    };
    std::int32_t position = 0;
    for (const auto& line : tenders_->Lines()) {
        // Counted for unused lines too, so DisplayOrder is the line's place in the tender list and
        // may have gaps: a sale paid only with the third tender stores 3.
        ++position;
        const TenderKind& kind = line->GetDescriptor()->Kind();
        // Writes one TenderEntry row and adds it to the totals. The values must follow the column
        // order of tenderInsert: 18 of them, and two more at the end for VUR 2009.
        auto row = [&](Currency amount, Currency foreign, Currency rounding) {
            std::vector<ado::DbValue> values{
                Whole(number_), Whole(batch), Whole(kind.id), Text(kind.description), Money(amount), Money(foreign),
                Money(rounding), Text(StoredCardNumber(line->accountNumber)), Text(line->accountExpiration), Text(line->approvalCode),
                Text(line->check.accountNumber), Text(""), Text(line->check.serialNumber), Text(line->check.license),
                Text(line->check.state), Text(line->check.birthDate), Text(line->check.transitNumber),
                Whole(position)};
            if (vur) {
                values.push_back(Whole(number_));
                values.push_back(Text(line->approvalCode));
            }
            Exec(c, tenderInsert, values);
            addTotals(kind.id, amount, foreign, rounding);
        };
        // Lines with nothing taken and nothing given leave no row.
        if (line->AmountIn() != Currency()) {
            row(line->AmountInLocal(), line->AmountIn(), line->AmountInLocalRounding());
        }
        // Change gets a negative row of its own: 50.00 taken with 12.50 back writes 50.00 and
        // -12.50, and the shift total grows by 37.50.
        if (line->AmountOut() != Currency()) {
            row(-line->AmountOutLocal(), -line->AmountOut(), -line->AmountOutLocalRounding());
        }
        const Currency net = line->AmountInLocal() - line->AmountOutLocal();
        // Account tenders are booked in the classic schema only, at the net amount: once as an
        // open receivable and once on the customer's balance, which have to move together.
        if (kind.tenderType == 4 && net != Currency() && !vur) {
            Exec(c,
                 "INSERT INTO AccountReceivable (TransactionNumber, CustomerID, Balance, OriginalAmount) "
                 "VALUES (?, ?, ?, ?)",
                 {Whole(number_), Whole(who.id), Money(net), Money(net)});
            Exec(c, "UPDATE Customer SET AccountBalance = AccountBalance + ? WHERE ID = ?", {Money(net), Whole(who.id)});
        }
        // Takes the net amount off the voucher named on the line. A negative net, as when a refund
        // goes back to it, raises the balance.
        if (kind.tenderType == 8 && !line->voucherNumber.empty() && net != Currency()) {
            Exec(c, "UPDATE Voucher SET Balance = Balance - ? WHERE Number = ?", {Money(net), Text(line->voucherNumber)});
        }
    }

    // The batch keeps net tendered and change apart; its key column has a different name in each
    // schema.
    Exec(c,
         std::string("UPDATE Batch SET TotalTendered = TotalTendered + ?, TotalChange = TotalChange + ? WHERE ") +
             (vur ? "ID" : "BatchNumber") + " = ?",
         {Money(TotalTendered()), Money(TotalChange()), Whole(batch)});
    Exec(c, "INSERT INTO Journal (ReferenceID, TransactionType) VALUES (?, 1)", {Whole(number_)});
    // The number is the sale's now: its hold goes with the posting.
    Exec(c, "DELETE FROM TransactionReservation WHERE TransactionNumber = ?", {Whole(number_)});
}

const com::MemberTable& Transaction::Members() {
    // Wraps a const money method as a getter. The method pointer is captured by value, because the
    // table outlives this call and the local helper.
    auto money = [](Currency (Transaction::*fn)() const) {
        return [fn](Transaction& t, std::span<Variant>) { return Variant((t.*fn)()); };
    };
    static const com::MemberTable table =
        com::MemberTableBuilder<Transaction>("Transaction")
            .Get("totaldue", {}, money(&Transaction::TotalDue))
            .Get("TotalTendered", {}, money(&Transaction::TotalTendered))
            .Get("Balance", {}, money(&Transaction::Balance))
            .Get("Subtotal", {}, money(&Transaction::Subtotal))
            .Get("total", {}, money(&Transaction::Total))
            .Get("TotalTenderIn", {}, money(&Transaction::TotalTenderIn))
            .Get("discount", {}, money(&Transaction::Discount))
            .Get("MaximumFoodStampsAllowed", {},
                 [](Transaction& t, auto) {
                     // Only entries whose item is food stampable count, at their price after
                     // discount and before tax.
                     Currency sum;
                     for (const auto& e : t.entries_->Lines()) {
                         if (e->GetItem()->Info().foodStampable) sum += e->ExtendedPrice();
                     }
                     return Variant(sum);
                 })
            .Get("Deposit", {}, money(&Transaction::Deposit))
            .Get("TotalDeposit", {}, money(&Transaction::Deposit))
            .Get("totalpurchased", {},
                 [](Transaction& t, auto) {
                     Currency sum;
                     for (const auto& e : t.entries_->Lines()) {
                         // Lines with a negative quantity are left out instead of subtracted:
                         // 20.00 bought and 5.00 returned reads 20.00.
                         if (e->Quantity() > 0) sum += e->ExtendedPrice();
                     }
                     return Variant(sum);
                 })
            .Get("TransactionNumber", {}, [](Transaction& t, auto) { return Variant(t.Number()); })
            .Get("TransactionType", {}, [](Transaction& t, auto) { return Variant(t.type_); })
            .Get("TransactionTime", {}, [](Transaction& t, auto) { return Variant(t.time_); })
            .Get("Recalled", {}, [](Transaction& t, auto) { return Variant(t.recalled_); })
            .Get("RecallType", {}, [](Transaction& t, auto) { return Variant(t.recallType_); })
            .Get("RecallID", {}, [](Transaction& t, auto) { return Variant(t.recallId_); })
            .Get("TenderDefault", {},
                 [](Transaction& t, auto) {
                     vb::Ref<Tender> cash = t.TenderDefault();
                     return cash ? Variant(cash) : Variant::Nothing();
                 })
            .Get("Customer", {}, [](Transaction& t, auto) { return Variant(t.customer_); })
            .Get("Shipping", {}, [](Transaction& t, auto) { return Variant(t.shipping_); })
            .Get("Tenders", {}, [](Transaction& t, auto) { return Variant(t.tenders_); })
            .Get("Entries", {}, [](Transaction& t, auto) { return Variant(t.entries_); })
            .Get("SalesTaxes", {}, [](Transaction& t, auto) { return Variant(t.taxes_); })
            .Method("PreTenderValidate", {},
                    [](Transaction& t, auto) {
                        // Calls through the member table are recorded here, in the wrapper. The
                        // host's own C++ calls to the same methods leave no such entry.
                        t.context_->Record("Transaction.PreTenderValidate");
                        return Variant(t.PreTenderValidate());
                    })
            .Method("PostTenderValidate", {},
                    [](Transaction& t, auto) {
                        t.context_->Record("Transaction.PostTenderValidate");
                        return Variant(t.PostTenderValidate());
                    })
            .Sub("AutoBalance", {},
                 [](Transaction& t, auto) {
                     t.context_->Record("Transaction.AutoBalance");
                     t.AutoBalance();
                 })
            .Method("Post", {},
                    [](Transaction& t, auto) {
                        t.context_->Record("Transaction.Post");
                        return Variant(t.Post());
                    })
            .Sub("ClearSalesRep", {},
                 [](Transaction& t, auto) {
                     t.context_->Record("Transaction.ClearSalesRep");
                     t.salesRep_ = false;
                 })
            .Sub("SetTransactionType", {ByVal(ArgType::Long, "Type")},
                 [](Transaction& t, auto a) {
                     t.context_->Record("Transaction.SetTransactionType(" + std::to_string(a[0].GetLong()) + ")");
                     // Takes effect at once and changes later checks: with 15, PreTenderValidate
                     // accepts a sale without entries.
                     t.type_ = a[0].GetLong();
                 })
            .Sub("ClearCustomer", {},
                 [](Transaction& t, auto) {
                     t.context_->Record("Transaction.ClearCustomer");
                     // Puts an empty customer with id 0 in place, so Customer still answers with
                     // an object whose Loaded is False.
                     t.SetCustomer(CustomerInfo{});
                 })
            .Build();
    return table;
}

// --- Loading from the host tables ---------------------------------------------

std::vector<TenderKind> LoadTenderKinds(HostContext& c) {
    // The order by ID carries through to each sale's tender lines, so it decides which type 1
    // tender is the default one and what DisplayOrder is stored.
    std::vector<TenderKind> kinds;
    auto rs = Query(c,
                    "SELECT ID, Description, TenderType, AdditionalDetailType, VerificationType, VerifyViaEDC, "
                    "PreventOverTendering, AllowMultipleEntries, ExchangeRate FROM Tender ORDER BY ID");
    for (; !rs->EOF(); rs->MoveNext()) {
        TenderKind k;
        k.id = RowLong(rs, "ID");
        k.description = RowText(rs, "Description");
        k.tenderType = RowLong(rs, "TenderType");
        k.additionalDetailType = RowLong(rs, "AdditionalDetailType");
        k.verificationType = RowLong(rs, "VerificationType");
        k.verifyViaEdc = RowBool(rs, "VerifyViaEDC");
        k.preventOverTendering = RowBool(rs, "PreventOverTendering");
        k.allowMultipleEntries = RowBool(rs, "AllowMultipleEntries");
        const Variant rate = Row(rs, "ExchangeRate");
        // A missing, zero or negative rate counts as 1, so the tender is treated as local money.
        k.exchangeRate = vb::IsNull(rate) || vb::CDbl(rate) <= 0 ? 1.0 : vb::CDbl(rate);
        kinds.push_back(std::move(k));
    }
    // One query fetches the denominations of the whole store, and each row is then matched to its
    // tender. Rows whose tender was not loaded are dropped.
    auto d = Query(c, "SELECT TenderID, Description, [Value] FROM Denomination ORDER BY ID");
    for (; !d->EOF(); d->MoveNext()) {
        const std::int32_t id = RowLong(d, "TenderID");
        for (auto& k : kinds) {
            if (k.id == id) k.denominations.emplace_back(RowText(d, "Description"), RowMoney(d, "Value"));
        }
    }
    return kinds;
}

namespace {

bool ReadItem(HostContext& c, vb::Ref<ado::Recordset>& rs, ItemInfo& out) {
    // Uses the first row only. When there is none, out is left as the caller had it.
    if (rs->EOF()) return false;
    // Cleared first, so a struct used again does not keep the taxes of an earlier item.
    out = ItemInfo{};
    out.id = RowLong(rs, "ID");
    out.lookupCode = RowText(rs, "ItemLookupCode");
    out.description = RowText(rs, "Description");
    out.itemType = RowLong(rs, "ItemType");
    out.price = RowMoney(rs, "Price");
    out.foodStampable = RowBool(rs, "FoodStampable");
    const std::int32_t group = RowLong(rs, "TaxID");
    // An item without a tax group, or whose group has no row, still loads; its slots stay at tax
    // id 0 and it is sold untaxed.
    if (group == 0) return true;
    auto g = Query(c, "SELECT * FROM ItemTax WHERE ID = ?", {Whole(group)});
    if (g->EOF()) return true;
    for (int k = 1; k <= 10; ++k) {
        char taxName[32];
        char showName[32];
        // Column names are numbered 01 to 10 with two digits, while the slots start at 0: TaxID01
        // fills slot 0 and TaxID10 slot 9.
        std::snprintf(taxName, sizeof taxName, "TaxID%02d", k);
        std::snprintf(showName, sizeof showName, "ShowOnReceipt%02d", k);
        TaxSlot& slot = out.taxes[static_cast<std::size_t>(k - 1)];
        slot.taxId = RowLong(g, taxName);
        slot.showOnReceipt = RowBool(g, showName);
        if (slot.taxId == 0) continue;
        auto t = Query(c, "SELECT Description, Percentage FROM Tax WHERE ID = ?", {Whole(slot.taxId)});
        if (t->EOF()) {
            // A group may name a tax that does not exist. Going back to 0 makes SlotTax pass over
            // the slot, so no tax without a description or rate shows up.
            slot.taxId = 0;
            continue;
        }
        slot.description = RowText(t, "Description");
        const Variant p = Row(t, "Percentage");
        // With no percentage the slot stays in use at 0%, so the tax is still listed with nothing
        // to pay.
        slot.percentage = vb::IsNull(p) ? 0.0 : vb::CDbl(p);
    }
    return true;
}

} // namespace

bool LoadItem(HostContext& c, const std::string& code, ItemInfo& out) {
    // Upper case on both sides makes the lookup ignore case: "ab-1" finds "AB-1".
    auto rs = Query(c, "SELECT * FROM Item WHERE UPPER(ItemLookupCode) = UPPER(?)", {Text(code)});
    return ReadItem(c, rs, out);
}

bool LoadItemById(HostContext& c, std::int32_t id, ItemInfo& out) {
    auto rs = Query(c, "SELECT * FROM Item WHERE ID = ?", {Whole(id)});
    return ReadItem(c, rs, out);
}

bool LoadCustomer(HostContext& c, std::int32_t id, CustomerInfo& out) {
    auto rs = Query(c,
                    "SELECT ID, FirstName, LastName, AccountCode, HasChargeAccount, CreditLimit, AccountBalance "
                    "FROM Customer WHERE ID = ?",
                    {Whole(id)});
    // Reports an unknown id before out is touched; RunSale turns that into a script error.
    if (rs->EOF()) return false;
    out.id = RowLong(rs, "ID");
    out.firstName = RowText(rs, "FirstName");
    out.lastName = RowText(rs, "LastName");
    // The customer's AccountCode is what Store later writes as the transaction's AccountNumber.
    out.accountNumber = RowText(rs, "AccountCode");
    out.hasChargeAccount = RowBool(rs, "HasChargeAccount");
    out.creditLimit = RowMoney(rs, "CreditLimit");
    out.accountBalance = RowMoney(rs, "AccountBalance");
    return true;
}

} // namespace vx::host
