// HostContext.h - what every object of the host's session model shares: the
// store's database, the schema flavour, the session's Status, the session
// variables and the queue of scripted validation outcomes.
//
// Exports: Schema, Product, HostRoot, HostTitle, DozezRoot, QuickSellRoot, Outcome,
// HostContext, RoundMoney, MoneyText.
//
// Model: one HostContext per running host (PosHost); every session object
// keeps a shared reference, so an object the add-in still holds after the
// host closed stays valid (its database calls then fail as on a closed
// connection). Nothing here is an automation object except the Status it
// holds.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Status.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::host {

class Transaction;

// The host database's schema: the classic one, or VUR 2009 with its own names.
enum class Schema { Classic, Vur2009 };

// The host product, which picks the registry root of the host's keys.
enum class Product { Dozez, QuickSell };

inline constexpr const char* DozezRoot = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
inline constexpr const char* QuickSellRoot = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";

// The HKLM key under which `product` keeps its settings.
std::string HostRoot(Product product);

// The host's name as its own boxes are titled ("Dozez Ezezezedud").
std::string HostTitle(Product product);

// One scripted answer of a validation member; a voucher validation also
// leaves `voucherNumber` on the line when it is not empty (else, on success,
// the identifier it was given).
struct Outcome {
    bool ok = true;
    std::int32_t code = 0;
    std::string parameter1 = {};
    std::string voucherNumber = {};
};

struct HostContext {
    Schema schema = Schema::Classic;
    Product product = Product::Dozez;
    vb::Ref<ado::Connection> db;
    vb::Ref<Status> status;
    // Variable(0)..Variable(10); never cleared by the host.
    std::array<vb::Variant, 11> variables;
    // Scripted outcomes by member name (upper case), taken first in, first out.
    std::map<std::string, std::deque<Outcome>> outcomes;
    // Register and batch the sale is posted on.
    std::int32_t registerId = 0;
    std::int32_t registerNumber = 0;
    std::int32_t batchNumber = 0;
    std::int32_t cashierId = 0;
    // Runs the moments after a successful Post (hooks 0 and 1, the receipt).
    std::function<void(Transaction&)> afterPost;
    // The store's transaction number this session took and has not posted
    // yet (0: none): the sale in hand carries it, and a sale that replaces
    // an unposted one takes it over, as the host gives the number of a sale
    // it never posted to the next (see SaleNumber). The posting of the
    // sale carrying it holds the next one here in the same commit.
    std::int32_t reservedNumber = 0;
    // Why each posting that failed in the database failed ("sale 12: ..."),
    // in order; never cleared by the host.
    std::vector<std::string> postingErrors;
    // How many of the newest calls `calls` and `tenderCalls` keep at least:
    // a host that runs all day keeps a bounded record of them.
    static constexpr std::size_t kKeptCalls = 256;

    // The newest posting and reset calls made on the session (at least
    // kKeptCalls, oldest first), as "Transaction.Post", "Tender(2).Reset",
    // "Transaction.SetTransactionType(1)" (see Record).
    std::vector<std::string> calls;

    // Adds one call to `calls`.
    void Record(std::string call) { KeepNewest(calls, std::move(call)); }
    // The newest validation calls the add-in made on tender lines (at least
    // kKeptCalls, oldest first), each as "Member(arg|arg)" or "Member=value"
    // for a property it wrote (ForceValidation, Reset, the voucher and check
    // members, CashBackAmount, ValidationState); see RecordTenderCall.
    std::vector<std::string> tenderCalls;

    // Adds one call to `tenderCalls`.
    void RecordTenderCall(std::string call) { KeepNewest(tenderCalls, std::move(call)); }

    // The next scripted outcome of `member`, removed from the queue.
    std::optional<Outcome> TakeOutcome(const std::string& member);
    // Adds an outcome to the queue of `member`.
    void QueueOutcome(const std::string& member, Outcome outcome);

private:
    // Appends `call`; past twice kKeptCalls the oldest go, kKeptCalls left.
    static void KeepNewest(std::vector<std::string>& record, std::string call) {
        record.push_back(std::move(call));
        if (record.size() > 2 * kKeptCalls) {
            record.erase(record.begin(), record.end() - static_cast<std::ptrdiff_t>(kKeptCalls));
        }
    }
};

// The number for a new sale of this session: the one it holds unposted,
// else one taken from the store (ReserveTransactionNumber). Raises the
// provider's error when the store cannot give one.
std::int32_t SaleNumber(HostContext& context);

// A Currency rounded half away from zero to 2 decimals (the host's cents).
vb::Currency RoundMoney(vb::Currency value);

// An amount as the host prints and reports it: "-5.00", "30.00".
std::string MoneyText(vb::Currency value);

// An amount the add-in wrote (text or number); "" and Empty are 0.
vb::Currency AmountFrom(const vb::Variant& value);

} // namespace vx::host
