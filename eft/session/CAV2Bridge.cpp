// CAV2Bridge.cpp - the second authorisation bridge and its registration (see
// CAV2Bridge.h).
#include "eft/session/CAV2Bridge.h"

#include "eft/EftModule.h"
#include "eft/session/CardAuth.h"
#include "eft/shared/OutRecord.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/Enumerator.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"

#include <array>
#include <cstdint>
#include <string>

namespace vx::eft {

namespace {

using vb::Currency;
using vb::Variant;

// Asked by PreRecorded after each failed void; Yes tries the same record again, No ends the
// voiding.
constexpr const char* kVoidRetry =
    "Warning: Approved transactions were not successfully voided. Do you wish to try again?";

// The plain box of an unexpected error: OK only, the application's own
// title.
void ShowError(const vb::VbError& e) {
    forms::MsgBox(e.Description() + " " + std::to_string(e.Number()), forms::vbOKOnly);
}

// Currency holds exact decimal amounts, which the equality tests in GetTransAmounts rely on.
Currency Money(const vb::ObjectRef& object, const char* member) { return vb::CCur(com::Get(object, member)); }

com::ClassInfo Describe() {
    return com::DescribeClass<CAV2Bridge>(
        EftRegistration(kCAV2BridgeProgId, "{C164C574-BA85-4E2E-94CF-2AD9C73C4C00}"));
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& CAV2Bridge::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<CAV2Bridge>("CAV2Bridge")
                                              .Method("Process", &CAV2Bridge::Process)
                                              .Method("PreRecorded", &CAV2Bridge::PreRecorded)
                                              .Method("GetTransAmounts", &CAV2Bridge::GetTransAmounts)
                                              .Method("ProcessPayments", &CAV2Bridge::ProcessPayments)
                                              .Build();
    return table;
}

// Charges all cards or none: when GetTransAmounts fails part of the way, the payments already in
// the histories are voided and the histories emptied. The emptying has to come last because
// PreRecorded walks them. voidMode_ is reset first, since PreRecorded leaves it set and the next
// Process on this object would otherwise void instead of charge. After success the histories are
// kept.
bool CAV2Bridge::Process(const vb::ObjectRef& objSession) {
    voidMode_ = false;
    if (GetTransAmounts(objSession)) return true;
    PreRecorded(objSession);
    AccountHistories()->ClearCollection();
    return false;
}

bool CAV2Bridge::PreRecorded(const vb::ObjectRef&) {
    // Makes ProcessPayments send the negated amounts to CardAuth's PreRecorded instead of charging
    // them.
    voidMode_ = true;
    const vb::Ref<clsAccountHistories> histories = AccountHistories();
    // The count is taken once, as a 16-bit number.
    const std::int16_t count = vb::CInt(Variant(histories->Count()));
    // Positions start at 1. With the count fixed beforehand, records that a void might add to the
    // collection are not visited.
    for (std::int16_t position = 1; position <= count; ++position) {
        vb::Ref<clsAccountHistory> record = histories->Item(Variant(position));
        // A position without a record gets an empty one, so the loop below always has amounts to
        // read.
        if (!record) record = vb::MakeObject<clsAccountHistory>();
        // Repeats one record until its void succeeds. Answering No leaves the method at once, so
        // the records after it are not tried, and the result is True all the same.
        while (!ProcessPayments(record->Amount, record->CashBack)) {
            if (!msgConfirm(kVoidRetry, 0)) return true;
        }
    }
    return true;
}

// Works in two passes. The first sorts the tenders into cards and others, and the second charges
// each card, split into purchase and cash back. The split needs the totals of all tenders, so no
// card can be charged during the first pass. False can mean that some cards were already charged;
// Process then voids them.
bool CAV2Bridge::GetTransAmounts(const vb::ObjectRef& objSession) {
    try {
        struct Card {
            Currency amount;
            Currency key;  // the tender's Key; 0 for a card paid out
        };
        std::array<Card, kMaxBridgeCards> cards{};
        int cardCount = 0;
        Currency others;
        Currency cardTotal;
        const Currency zero;

        const vb::ObjectRef sale = com::Get(objSession, "Transaction").GetObject();
        const vb::ObjectRef tenders = com::Get(sale, "Tenders").GetObject();
        com::ForEach(tenders, [&](Variant& item) {
            const vb::ObjectRef tender = item.GetObject();
            const Currency in = Money(tender, "AmountIn");
            const Currency out = Money(tender, "AmountOut");
            // Returning True goes on to the next tender; one with no positive amount either way is
            // passed over.
            if (!(in > zero || out > zero)) return true;
            const vb::ObjectRef descriptor = com::Get(tender, "Descriptor").GetObject();
            const std::int32_t type = vb::CLng(com::Get(descriptor, "TenderType"));
            // Both conditions are needed: a tender of type 3 or 0 without VerifyViaEDC counts
            // among the others and is not charged here.
            const bool card = vb::CBool(com::Get(descriptor, "VerifyViaEDC")) && (type == 3 || type == 0);
            if (!card) {
                // Cash paid back as change is not counted.
                if (in > zero) {
                    others += in;
                } else if (type != 1) {
                    others -= out;
                }
                return true;
            }
            // The original's table ends at eleven cards.
            if (cardCount == kMaxBridgeCards) vb::Raise(9);
            Card& c = cards[static_cast<std::size_t>(cardCount++)];
            if (in > zero) {
                c.amount = in;
                c.key = vb::CCur(com::Get(descriptor, "Key"));
            } else {
                // A card paid out is kept as a negative amount, so AmountOut 20 becomes -20 and
                // lowers cardTotal.
                c.amount = -out;
                c.key = zero;
            }
            cardTotal += c.amount;
            return true;
        });

        Currency charged;
        Currency expected;
        const Currency all = others + cardTotal;
        for (int n = 0; n < cardCount; ++n) {
            const Currency c = cards[static_cast<std::size_t>(n)].amount;
            const std::int32_t type = vb::CLng(com::Get(sale, "TransactionType"));
            // `expected` is the part of the sale still to be paid when this card's turn comes. It
            // shrinks as `charged` grows: with a total of 50 and 20 charged to the first card, the
            // second one sees 30.
            if (type == 1 || type == 4) {
                expected = Money(sale, "total") - charged;
            } else if (type == 2 || type == 5) {
                expected = vb::CBool(com::Get(sale, "Recalled"))
                               ? Money(sale, "Deposit") + Money(sale, "totalpurchased") - charged
                               : Money(sale, "TotalDeposit") - charged;
            }
            // Any other type keeps the expected total of the card before.

            Currency amount;
            Currency cash;
            // A refund, or tenders that match the amount due exactly, go through whole with no
            // cash back. The order of these tests matters, because the later branches assume that
            // the tenders exceed what is due.
            if (c < zero || expected == all) {
                amount = c;
            } else if (expected > all) {
                // The tenders fall short of the total: this card is left.
            } else if (expected == zero || expected <= others) {
                // The other tenders already cover what is due, so the whole card amount is cash
                // back: 10 due, 10 in others and a card of 20 give cash 20.
                cash = c;
            } else if (expected >= c) {
                amount = c;
            } else {
                // The card covers the rest and the surplus is cash back. With 30 due, 10 in others
                // and a card of 40, cash is 10 + 40 - 30 = 20 and the purchase 20, which together
                // with the 10 makes up the 30.
                cash = others + c - expected;
                amount = c - cash;
            }

            if (!(amount == zero && cash == zero)) {
                // Must be set before the payment, which is recorded under this tender; a card paid
                // out sets 0.
                gintCurrentTenderID = vb::CLng(Variant(cards[static_cast<std::size_t>(n)].key));
                if (!ProcessPayments(amount, cash)) return false;
            }
            // Only the purchase part counts towards the sale. Adding the cash back too would make
            // the next card's `expected` too small.
            charged += amount;
        }
        return true;
    } catch (const vb::VbError& e) {
        ShowError(e);
        // An error is reported like a declined card, so Process voids the earlier payments in this
        // case as well.
        return false;
    }
}

bool CAV2Bridge::ProcessPayments(Currency cAmount, Currency cCash) {
    try {
        // A new CardAuth starts the add-in when that has not happened yet,
        // and a successful start-up sets gintCurrentTenderID to 0. The card's
        // tender is kept across it, so the first payment of a process is
        // recorded under its tender as the later ones are (the original
        // recorded it under tender 0).
        const std::int32_t tender = gintCurrentTenderID;
        const vb::Ref<CardAuth> auth = vb::MakeObject<CardAuth>();
        gintCurrentTenderID = tender;
        vb::ObjectRef record(vb::MakeObject<OutRecord>());
        bool fromTenderScreen = false;
        if (!voidMode_) return auth->Automatic(cAmount, record, cCash, fromTenderScreen);
        // The histories hold the amounts as charged, so a void passes them with the opposite sign:
        // 20 with cash 5 goes out as -20 and -5.
        Currency amount = -cAmount;
        Currency cash = -cCash;
        return auth->PreRecorded(amount, record, cash, fromTenderScreen);
    } catch (const vb::VbError& e) {
        ShowError(e);
        return false;
    }
}

} // namespace vx::eft
