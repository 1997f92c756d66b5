// HostContext.cpp - the shared state of the host's session objects and its
// money helpers.
#include "host/HostContext.h"

#include "host/HostDatabase.h"

#include <cctype>
#include <cstdlib>

namespace vx::host {

// Picks the product's registry root and title, queues scripted outcomes, holds a session's sale
// number and turns amounts into cents and text. Outcomes join at the back and leave from the
// front, keyed by upper-cased member name. MoneyText goes through RoundMoney first, so printed and
// rounded amounts agree.
std::string HostRoot(Product product) { return product == Product::QuickSell ? QuickSellRoot : DozezRoot; }

std::string HostTitle(Product product) { return product == Product::QuickSell ? "QuickSell Commerce" : "Dozez Ezezezedud"; }

namespace {
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

std::optional<Outcome> HostContext::TakeOutcome(const std::string& member) {
    auto it = outcomes.find(Upper(member));
    // A drained queue stays in the map, so front() needs the empty check too.
    if (it == outcomes.end() || it->second.empty()) return std::nullopt;
    Outcome o = it->second.front();
    it->second.pop_front();
    return o;
}

void HostContext::QueueOutcome(const std::string& member, Outcome outcome) {
    outcomes[Upper(member)].push_back(std::move(outcome));
}

std::int32_t SaleNumber(HostContext& context) {
    // A reservation that raises leaves 0 here, so the next call tries again.
    if (context.reservedNumber == 0) context.reservedNumber = ReserveTransactionNumber(*context.db, context.schema);
    return context.reservedNumber;
}

vb::Currency RoundMoney(vb::Currency value) {
    const std::int64_t raw = value.Raw();
    // Raw counts ten-thousandths: 12350 (1.235) gives 124 cents, -12350 gives -124.
    const std::int64_t cents = raw >= 0 ? (raw + 50) / 100 : -((-raw + 50) / 100);
    return vb::Currency::FromRaw(cents * 100);
}

std::string MoneyText(vb::Currency value) {
    const std::int64_t cents = RoundMoney(value).Raw() / 100;
    // The sign is added separately, so -5 cents prints as "-0.05".
    const std::int64_t whole = std::llabs(cents) / 100;
    const std::int64_t part = std::llabs(cents) % 100;
    // Put together by hand: a receipt prints a handful of these per sale.
    std::string text = cents < 0 ? "-" : "";
    text += std::to_string(whole);
    text += '.';
    text += static_cast<char>('0' + part / 10);
    text += static_cast<char>('0' + part % 10);
    return text;
}

vb::Currency AmountFrom(const vb::Variant& value) {
    if (vb::IsEmpty(value) || vb::IsNull(value)) return {};
    if (value.Kind() == vb::VarKind::String) {
        std::string text = value.GetString();
        bool blank = true;
        for (char c : text) blank = blank && std::isspace(static_cast<unsigned char>(c));
        // VB's CCur raises a type mismatch on blank text, hence the early zero.
        if (blank) return {};
    }
    return vb::CCur(value);
}

} // namespace vx::host
