// CAV2BridgeTest.cpp - "EFT.CAV2Bridge" driven through its dispatch
// interface on a running host with recording popups: the amounts and cash
// each card tender is authorised for, the tender key each authorisation
// runs under, the void pass after a declined card with its retry question,
// the void mode and the limit of eleven card tenders.
#include "eft/session/CAV2Bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "eft/data/clsAccountHistories.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "host/Transaction.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

namespace step = forms::step;
using testing::HostSaleTest;
using testing::RecordingNeighbours;
using vb::Variant;

// VoidThatFailsIsRetriedAfterYes compares this with the recorded prompt as a whole, so a change of
// one character in the bridge's message has to be made here too.
constexpr const char* kVoidRetry =
    "Warning: Approved transactions were not successfully voided. Do you wish to try again?";

// The card tenders the tests add to the store's "Credit Card" (ID 2): a
// credit kind and one of tender type 0, both verified by the card software.
constexpr std::int32_t kVisa = 7;
constexpr std::int32_t kAmex = 8;

// Each test fills a sale on the host, calls the bridge by name and reads back what the recording
// popups were asked to do. One bridge object serves a whole test, so whatever it keeps between
// calls carries over from one Process to the next.
class CAV2BridgeTest : public HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this check the
        // lines below would go on to use a database and host that may not be there.
        if (HasFatalFailure()) return;
        AddCardKind(kVisa, "Visa", 3);
        AddCardKind(kAmex, "Amex", 0);
        neighbours_ = std::make_unique<RecordingNeighbours>();
        // Other add-ins fill the first five hooks, so the tender hook has to be found behind them
        // at "012".
        for (int n = 0; n < 5; ++n) SetHook("00" + std::to_string(n), "Other.Hook" + std::to_string(n));
        SetHook("012", "EFT.clsShowTender");
        Set("PrepareLog", "0");
        Set("ProgramActivate", "2");
        bridge_ = com::CreateObject("EFT.CAV2Bridge");
    }
    // The bridge and the module-wide popup are released before the neighbours that record the
    // popups, and the base tears the host down last. gobjPopup is a global and would otherwise
    // reach into the next test.
    void TearDown() override {
        bridge_ = nullptr;
        gobjPopup = nullptr;
        neighbours_.reset();
        HostSaleTest::TearDown();
    }

    // Only the tender type varies between the kinds; VerifyViaEDC is 1 for each of them. The
    // description is placed between single quotes as it stands, so it must not contain one.
    void AddCardKind(std::int32_t id, const std::string& description, std::int32_t type) {
        db_->Execute("INSERT INTO Tender (ID, Description, TenderType, AdditionalDetailType, VerificationType, "
                     "VerifyViaEDC, PreventOverTendering, AllowMultipleEntries) VALUES (" +
                     std::to_string(id) + ", '" + description + "', " + std::to_string(type) + ", 3, 0, 1, 0, 0)");
    }

    // A new sale of `type` whose items total `total`, with the tenders
    // `{description, in, out}` (the host made again, so new kinds count).
    struct Line {
        const char* description;
        double in;
        double out;
    };
    void NewSale(std::int32_t type, double total, const std::vector<Line>& lines) {
        StartHost();
        Sale().SetType(type);
        // A total of 0 leaves the sale without any item, which the refund row uses.
        if (total != 0) {
            host::ItemInfo item;
            ASSERT_TRUE(host::LoadItem(Host().Context(), "1001", item));
            Sale().AddEntry(item, 1, Money(total), vb::Currency());
        }
        for (const auto& l : lines) Tender(l.description, Money(l.in), Money(l.out));
        // Cleared last, so that Calls() and PopupTenderIds() hold nothing from the host's start or
        // from an earlier sale in the same test.
        RecordingNeighbours::Events().clear();
        RecordingNeighbours::PopupTenderIds().clear();
    }

    bool Process() { return vb::CBool(com::Call(bridge_, "Process", gobjSession)); }

    // The popup calls without the popups' instance numbers:
    // "Automatic 60 0", "PreRecorded -60 0".
    static std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (const auto& e : RecordingNeighbours::Events()) {
            // The trailing space in each prefix belongs to the match: only events that carry
            // amounts pass, not the New, Load and Unload events.
            if (e.rfind("Automatic ", 0) != 0 && e.rfind("PreRecorded ", 0) != 0) continue;
            const auto name = e.find(' ');
            const auto amounts = e.find(' ', name + 1);
            // Cuts out the second word. From "Automatic frmSADrovanPopUP#2 60 0" it joins
            // "Automatic" and " 60 0", so the expected lists do not depend on how many popups were
            // made before.
            calls.push_back(e.substr(0, name) + e.substr(amounts));
        }
        return calls;
    }

    std::unique_ptr<RecordingNeighbours> neighbours_;
    vb::ObjectRef bridge_;
};

TEST_F(CAV2BridgeTest, InterfaceHoldsTheFourMembersInOrder) {
    std::int32_t slot = 0;
    for (const char* name : {"Process", "PreRecorded", "GetTransAmounts", "ProcessPayments"}) {
        SCOPED_TRACE(name);
        // Ids count from 1, hence the increment before the comparison. A member inserted or moved
        // shifts the ids behind it and fails here.
        EXPECT_EQ(bridge_->GetIDOfName(name), ++slot);
    }
}

TEST_F(CAV2BridgeTest, EachCardIsAuthorisedForItsShareOfTheExpectedTotal) {
    struct Row {
        const char* id;
        std::int32_t type;
        double total;
        std::vector<Line> lines;
        std::vector<std::string> calls;
        std::vector<std::int32_t> tenderIds;
    };
    // Cash appears when one card exceeds the expected total: 70 against 50 gives 50 and 20. With
    // 30 in cash and 90 on the card the sum is also over 100, but the card alone is not, so it
    // keeps 90 and 0. Type 3 expects nothing, so the whole 100 goes as cash. A refund is sent as a
    // negative amount under tender 0. Cards that fall short are not sent at all, and Process still
    // answers True.
    const Row rows[] = {
        {"one-card-whole", 1, 100, {{"Credit Card", 100, 0}}, {"Automatic 100 0"}, {2}},
        {"card-over-total-gives-cash", 1, 50, {{"Credit Card", 70, 0}}, {"Automatic 50 20"}, {2}},
        {"cash-and-card", 1, 100, {{"Cash", 30, 0}, {"Credit Card", 90, 0}}, {"Automatic 90 0"}, {2}},
        {"two-cards", 1, 100, {{"Credit Card", 60, 0}, {"Visa", 40, 0}}, {"Automatic 60 0", "Automatic 40 0"}, {2, kVisa}},
        {"type-zero-card", 4, 100, {{"Amex", 100, 0}}, {"Automatic 100 0"}, {kAmex}},
        {"falls-short", 1, 100, {{"Credit Card", 80, 0}}, {}, {}},
        {"refund", 1, 0, {{"Credit Card", 0, 30}}, {"Automatic -30 0"}, {0}},
        {"debit-is-no-bridge-card", 1, 100, {{"Debit Card", 100, 0}}, {}, {}},
        {"other-type-goes-as-cash", 3, 100, {{"Credit Card", 100, 0}}, {"Automatic 0 100"}, {2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        NewSale(row.type, row.total, row.lines);
        EXPECT_TRUE(Process()) << forms::transcript::Text();
        EXPECT_EQ(Calls(), row.calls);
        EXPECT_EQ(RecordingNeighbours::PopupTenderIds(), row.tenderIds);
        // Approved payments stay in a module-wide collection that NewSale does not empty. Left
        // there, they would still be on record when the next row runs.
        AccountHistories()->ClearCollection();
    }
}

TEST_F(CAV2BridgeTest, LayawayExpectsTheDepositOrTheRecalledTotal) {
    NewSale(5, 100, {{"Credit Card", 25, 0}});
    // The card covers only 25 of the 100 in items. It is authorised because a new layaway expects
    // its deposit; measured against 100 it would fall short as in the table above.
    Sale().SetDeposit(Money(25));
    EXPECT_TRUE(Process());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Automatic 25 0"})) << "TotalDeposit of a new layaway";

    NewSale(2, 100, {{"Credit Card", 120, 0}});
    Sale().SetDeposit(Money(20));
    // The recall makes the expected total 20 + 100 = 120, which the card meets exactly, so nothing
    // is split off as cash.
    Sale().SetRecall(true, 1, 9);
    EXPECT_TRUE(Process());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Automatic 120 0"})) << "Deposit plus totalpurchased when recalled";
}

// The add-in's start-up, which the first CardAuth of a process runs,
// clears the current tender; the first payment still carries its own.
TEST_F(CAV2BridgeTest, FirstPaymentOfAProcessIsRecordedUnderItsTender) {
    // The test proves something only if the start-up has not run yet and therefore happens inside
    // the first payment.
    ASSERT_FALSE(gflagInitialised);
    NewSale(1, 100, {{"Credit Card", 60, 0}, {"Visa", 40, 0}});
    ASSERT_TRUE(Process());
    const auto histories = AccountHistories();
    // The count is asserted first because the items, numbered from 1, are read right after it.
    ASSERT_EQ(histories->Count(), 2);
    EXPECT_EQ(histories->Item(Variant(1))->Tenderid, 2);
    EXPECT_EQ(histories->Item(Variant(2))->Tenderid, kVisa);
    EXPECT_EQ(histories->Item(Variant(2))->Amount, Money(40));
}

TEST_F(CAV2BridgeTest, DeclinedCardVoidsTheRecordedPaymentsAndStops) {
    NewSale(1, 100, {{"Credit Card", 30, 0}, {"Visa", 30, 0}, {"Amex", 40, 0}});
    // Two answers for the two authorisations: the first card is approved and the second declined.
    // The void that follows has no answer of its own and goes through, as the empty transcript
    // shows.
    RecordingNeighbours::Popup().answers = {true, false};
    EXPECT_FALSE(Process());
    // The third card is not tried; the first payment is voided with its
    // amount and cash-back negated.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Automatic 30 0", "Automatic 30 0", "PreRecorded -30 0"}));
    EXPECT_EQ(AccountHistories()->Count(), 0);
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

TEST_F(CAV2BridgeTest, VoidThatFailsIsRetriedAfterYes) {
    NewSale(1, 100, {{"Credit Card", 20, 0}, {"Visa", 30, 0}, {"Amex", 50, 0}});
    // The answers are used up one per popup call: 20 and 30 approved, 50 declined, the void of 20
    // refused, then after Yes the void of 20 and that of 30 accepted. That makes the six calls
    // expected below.
    RecordingNeighbours::Popup().answers = {true, true, false, false, true, true};
    Script({step::Answer(forms::vbYes, kVoidRetry)});
    EXPECT_FALSE(Process());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Automatic 20 0", "Automatic 30 0", "Automatic 50 0",
                                                 "PreRecorded -20 0", "PreRecorded -20 0", "PreRecorded -30 0"}));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{kVoidRetry}));
    EXPECT_EQ(AccountHistories()->Count(), 0);
}

TEST_F(CAV2BridgeTest, VoidThatFailsEndsThePassAfterNo) {
    NewSale(1, 100, {{"Credit Card", 20, 0}, {"Visa", 30, 0}, {"Amex", 50, 0}});
    // The same course as in the retry test up to the fourth answer, the refused void of 20. No
    // then ends the pass before the 30 is reached.
    RecordingNeighbours::Popup().answers = {true, true, false, false};
    Script({step::Answer(forms::vbNo, kVoidRetry)});
    EXPECT_FALSE(Process());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Automatic 20 0", "Automatic 30 0", "Automatic 50 0",
                                                 "PreRecorded -20 0"}))
        << "the second payment stays unvoided";
    EXPECT_EQ(AccountHistories()->Count(), 0) << "the records are emptied all the same";
}

TEST_F(CAV2BridgeTest, VoidModeLastsUntilTheNextProcess) {
    // The 80 falls short of 100 on purpose: Process below then sends no card itself and only ends
    // the void mode, so both recorded calls come from ProcessPayments.
    NewSale(1, 100, {{"Credit Card", 80, 0}});
    EXPECT_TRUE(vb::CBool(com::Call(bridge_, "PreRecorded", gobjSession))) << "nothing recorded to void";
    // PreRecorded has switched the bridge to voiding, so this payment of 10 and 2 reaches the
    // popup as "PreRecorded -10 -2".
    EXPECT_TRUE(vb::CBool(com::Call(bridge_, "ProcessPayments", Money(10), Money(2))));
    EXPECT_TRUE(Process());
    EXPECT_TRUE(vb::CBool(com::Call(bridge_, "ProcessPayments", Money(10), Money(0))));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PreRecorded -10 -2", "Automatic 10 0"}));
}

TEST_F(CAV2BridgeTest, ElevenCardTendersAreTheLimit) {
    // Ten more kinds, which with "Credit Card" and "Visa" make the twelve that are needed to pass
    // the limit by one.
    for (std::int32_t id = 10; id < 20; ++id) AddCardKind(id, "Card" + std::to_string(id), 3);
    std::vector<Line> lines = {{"Credit Card", 1, 0}, {"Visa", 1, 0}};
    // Line keeps a bare pointer to its description. The names are static so that the pointers
    // taken with c_str() stay valid while the lines are in use.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (std::int32_t id = 10; id < 20; ++id) n.push_back("Card" + std::to_string(id));
        return n;
    }();
    // Nine of the ten names, 2 + 9 = 11 tenders of 1 each against a total of 11.
    for (std::size_t n = 0; n < 9; ++n) lines.push_back({names[n].c_str(), 1, 0});
    NewSale(1, 11, lines);
    EXPECT_TRUE(Process()) << forms::transcript::Text();
    EXPECT_EQ(Calls().size(), 11u);
    // Removes the eleven approved payments, so the second half starts with nothing on record to
    // void.
    AccountHistories()->ClearCollection();

    lines.push_back({names[9].c_str(), 1, 0});
    NewSale(1, 12, lines);
    Script({step::Answer(forms::vbOK)});
    EXPECT_FALSE(Process());
    EXPECT_TRUE(Calls().empty()) << "no card was authorised before the twelfth was reached";
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
    // The message is the run-time error's text followed by its number; 9 is Visual Basic's
    // "Subscript out of range".
    EXPECT_EQ(forms::transcript::Boxes()[0].prompt, "Subscript out of range 9");
    EXPECT_EQ(forms::transcript::Boxes()[0].style, forms::vbOKOnly);
}

} // namespace
} // namespace vx::eft
