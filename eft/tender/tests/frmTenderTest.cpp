// frmTenderTest.cpp - the tender screen as the host's cashier uses it: a
// host session of a small sale (its tenders written into the store's
// Tender table), the screen shown modally, the scripted operator typing
// into the grid, pressing Delete and "+", clicking buttons and answering
// boxes, and working the real dialogs; CardAuth is a recording stand-in
// under its name, the posting screen is the add-in's own, closed by the
// cashier.
#include "eft/tender/frmTender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "eft/data/PreparedCommands.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "eft/tender/tests/RecordingTenderForms.h"
#include "eft/testing/FormLayout.h"
#include "host/PosHost.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Format.h"

namespace vx::eft {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Cell;
using forms::step::Click;
using forms::step::Key;
using forms::step::Type;
using testing::CardStep;
using testing::RecordingTenderForms;
using vb::Currency;

// Form name and control name joined by a dot, the form in which the scripted steps address a
// control. The steps find it by this text, so a renamed form or grid is not caught by the
// compiler.
constexpr const char* kGrid = "frmTender.grdTenderType";
// The two spaces between the sentences belong to the expected text. Two tests answer this
// question, each after a card had been approved and then had to be taken back.
constexpr const char* kVoidQuestion =
    "Warning : Approved Transaction was not successfully voided.  Do you wish to try again?";

// One host Tender row of the sale.
struct TenderKind {
    // The scripts fill this struct by position, so the field order is part of every tender written
    // below: {"Euro Card", 3, true, false, false, 2} sets edc and a rate of 2.
    const char* description;
    // Goes unchanged into Tender.TenderType and decides which rules and dialogs the screen
    // applies. The tests pair 1 with cash, 2 with a check, 3 with cards, 4 with an account, 6 with
    // food stamps, 8 with a voucher and 9 with debit.
    int type;
    // With true a type 3 card is taken at entry without a dialog and authorised through CardAuth
    // when OK is clicked; with false the card dialog opens as soon as the amount is committed.
    bool edc = false;
    bool preventOverTendering = false;
    // Lets an accepted amount add a second row of the same tender, provided the host version is
    // new enough as well.
    bool multiple = false;
    // Tender units for one unit of the sale's currency: a due of 50 at rate 2 is settled by
    // entering 100.
    double rate = 1;
    int verification = 0;
};

// The host always has a cash tender, its default tender.
struct SaleScript {
    // The order matters: the first tender gets ID 1, the second ID 2, and grid rows follow the
    // same order below the heading row.
    std::vector<TenderKind> tenders;
    // Includes the food-stamp part. A negative due makes the sale a refund.
    double due = 50;
    double foodStamps = 0;  // part of the due on food-stampable items
    std::string storeName = "Main St";
    // Left empty, the sale has no customer, which is the case an account tender refuses.
    std::optional<host::CustomerInfo> customer = std::nullopt;
};

// Expected amounts are compared as Currency, the type the host lines return, so no test compares
// raw doubles.
Currency Money(double v) { return Currency::FromDouble(v); }

// Each test follows the same order: StartSale builds the sale, Script queues the operator's steps,
// and ShowScreen runs them while the modal screen is up. Checks on the open screen therefore have
// to be steps of the script, and what follows ShowScreen sees only what is left after unloading.
// The session, the tender entries and the settings are globals shared with the screen, so they are
// set anew for each sale or test.
class frmTenderTest : public testing::ConnectedDatabaseTest {
protected:
    // The database has to be connected before the commands can be prepared on it. A fatal failure
    // in the base SetUp only leaves that function, so it is tested here before going on.
    void SetUp() override {
        ConnectedDatabaseTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text();
        forms_ = std::make_unique<RecordingTenderForms>();
        // These settings are globals that outlive a test, and several tests change them. Every
        // test starts with EDC software kind 3, cash-back off and host version 0, and sets other
        // values itself.
        gintEDCSoftware = 3;
        gintEnableCashBack = 0;
        gdblPOS2009Version = 0;
    }

    // References go before what they refer to: first the session and the screen, then the host
    // that owns the sale, then the recording forms, and the database connection last.
    void TearDown() override {
        gobjSession.Reset();
        screen_.Reset();
        host_.reset();
        forms_.reset();
        ConnectedDatabaseTest::TearDown();
    }

    // Writes the script's tenders and store name into the store, starts the
    // host and puts the sale in hand into gobjSession.
    void StartSale(const SaleScript& script) {
        // Tests call this repeatedly in a loop, so the last sale's session reference is dropped
        // before the host behind it is destroyed.
        gobjSession.Reset();
        host_.reset();
        forms::transcript::Clear();
        // A new sale: the posting screen (a stand-in here) ends the last
        // one's entries.
        gcolTenderEntries.Reset();
        // Denomination rows name a tender by TenderID, so they are deleted first and none is left
        // pointing at a removed tender.
        db_->Execute("DELETE FROM Denomination");
        db_->Execute("DELETE FROM Tender");
        // Numbering restarts at 1 for each sale, so a tender's ID equals its place in the script
        // whatever earlier sales wrote.
        int id = 0;
        for (const auto& t : script.tenders) {
            // The flags are written as 1 or 0, and AdditionalDetailType is 0 for every tender. The
            // list must keep the order of the placeholders, as the values are bound by position.
            Run("INSERT INTO Tender (ID, Description, TenderType, AdditionalDetailType, VerificationType, "
                "VerifyViaEDC, PreventOverTendering, AllowMultipleEntries, ExchangeRate) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?)",
                {vb::Variant(++id), vb::Variant(std::string(t.description)), vb::Variant(t.type),
                 vb::Variant(t.verification), vb::Variant(t.edc ? 1 : 0), vb::Variant(t.preventOverTendering ? 1 : 0),
                 vb::Variant(t.multiple ? 1 : 0), vb::Variant(t.rate)});
        }
        // The only note the calculator can count belongs to tender 1, so a script that uses the
        // calculator puts cash first.
        Run("INSERT INTO Denomination (TenderID, Description, [Value]) VALUES (1, '$10', 10)");
        Run("UPDATE Configuration SET StoreName = ?", {vb::Variant(script.storeName)});
        // Created after the store tables are written, so anything the host reads from them belongs
        // to this sale.
        host_ = std::make_unique<host::PosHost>();
        auto sale = host_->GetSession()->CurrentTransaction();
        host::ItemInfo goods;
        goods.id = 1;
        goods.lookupCode = "1001";
        goods.description = "Goods";
        // Splits the due into two sale lines: a due of 40 with 25 in food stamps gives goods for
        // 15 and food for 25. If food stamps make up the whole due, no goods line is added.
        const double plain = script.due - script.foodStamps;
        // A refund is carried by the quantity and not by the price: a due of -50 becomes quantity
        // -1 at a price of 50.
        if (plain != 0) sale->AddEntry(goods, plain < 0 ? -1 : 1, Money(std::fabs(plain)), Currency());
        if (script.foodStamps != 0) {
            host::ItemInfo food = goods;
            food.id = 4;
            food.foodStampable = true;
            sale->AddEntry(food, 1, Money(script.foodStamps), Currency());
        }
        if (script.customer) sale->SetCustomer(*script.customer);
        // Set last, when the sale is complete, because the screen reaches the sale through this
        // global.
        gobjSession = vb::ObjectRef(host_->GetSession().Get());
    }

    // Creates the screen by its name and shows it modally as the tender hook
    // does; returns when it has unloaded (the script must end it).
    static void ShowScreen() {
        // The reference is kept after the screen unloads, so a test can still ask IsLoaded once
        // Show has returned.
        screen_ = com::CreateObject(kTenderScreenProgId);
        // The argument 1 is the modal style. The queued steps run inside this call, so Script must
        // come before ShowScreen.
        com::Call(screen_, "Show", 1);
    }
    // Refers to the screen made by the latest ShowScreen. Scripts are built before that screen
    // exists, so their checks call this inside the lambda and do not hold a reference taken
    // earlier.
    static frmTender& Screen() { return *vb::Ref<frmTender>::From(screen_); }

    // Takes a grid row, where row 0 is the heading, and maps it to the host's zero-based list: row
    // 1 is element 0. A row past the last tender makes at() throw and so cannot read a wrong line.
    host::Tender& Line(int row) {
        return *host_->GetSession()->CurrentTransaction()->GetTenders().Lines().at(static_cast<std::size_t>(row - 1));
    }
    // The text as the cell shows it, not a number. A typed 60 stays "60", while an amount cut to a
    // credit limit or a voucher balance appears in currency form, so tests compare with the
    // matching form.
    static std::string Amount(int row) { return Screen().grdTenderType.TextMatrix(row, 2); }
    // Formats expected money with the library's own currency function, so expectations follow the
    // locale in force and hold no fixed currency text.
    static std::string Cur(double v) { return vb::FormatCurrency(vb::Variant(v)); }

    // Types `text` into the amount cell of `row` and commits it.
    static std::vector<forms::Step> Enter(int row, const std::string& text) {
        // The Enter key is what commits. Without it the text is only pending: the totals already
        // count it, but Esc can still discard it.
        return {Cell(kGrid, row, 2), Type(kGrid, text), Key("Enter")};
    }
    // Joins the parts into one list in the order given and hands it to the base class. The
    // qualified name is needed because this method hides the base method of the same name.
    void Script(std::vector<std::vector<forms::Step>> parts) {
        std::vector<forms::Step> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        ConnectedDatabaseTest::Script(std::move(all));
    }
    // Returns a list of one step so that a check can stand between Enter and Steps in a script.
    // The body runs when the script reaches it, not when the script is built, so what it captures
    // by reference must still exist during ShowScreen.
    static std::vector<forms::Step> Check(std::string what, std::function<void()> body) {
        return {Call(std::move(what), std::move(body))};
    }
    // Returns its argument unchanged. It gives a braced list of steps a definite type, so the list
    // can stand beside the results of Enter and Check.
    static std::vector<forms::Step> Steps(std::vector<forms::Step> s) { return s; }

    // StartSale clears the transcript, so the boxes returned belong to the current sale.
    static std::vector<forms::BoxRecord> Boxes() { return forms::transcript::Boxes(); }
    host::HostContext& Host() { return host_->Context(); }

    std::unique_ptr<RecordingTenderForms> forms_;
    std::unique_ptr<host::PosHost> host_;
    // Static so that ShowScreen and Screen can be static and checks without a capture can use
    // them. It therefore outlives the test object, and TearDown has to release it.
    static inline vb::ObjectRef screen_;
};

const TenderKind kCash{"Cash", 1};
const TenderKind kCredit{"Credit Card", 3, true};

// The label's amount and its visibility are checked together: without food stamps the label is
// hidden and its text ends at the colon, with no zero amount.
TEST_F(frmTenderTest, CaptionAndFoodStampLabelAtLoad) {
    struct Row {
        const char* id;
        double foodStamps;
        bool visible;
        std::string label;
    };
    const Row rows[] = {
        {"food-stamps-25", 25, true, "&Maximum FoodStamp Allowed:" + Cur(25)},
        {"no-food-stamps", 0, false, "&Maximum FoodStamp Allowed:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        StartSale({{kCash, kCredit}, 50, row.foodStamps});
        Script({Check("load",
                      [&] {
                          // The first part is the StoreName that StartSale wrote to Configuration.
                          EXPECT_EQ(Screen().Caption(), "Main St - Vx EFT");
                          EXPECT_EQ(Screen().lblMaxFoodStamp.Visible(), row.visible);
                          EXPECT_EQ(Screen().lblMaxFoodStamp.Caption(), row.label);
                          // One heading row and two tenders.
                          EXPECT_EQ(Screen().grdTenderType.Rows(), 3);
                          EXPECT_EQ(Screen().grdTenderType.TextMatrix(0, 1), "Description");
                          EXPECT_EQ(Screen().grdTenderType.TextMatrix(2, 1), "Credit Card");
                          // Column 0 carries the tender's key. It is hidden from the cashier, but
                          // its text can still be read.
                          EXPECT_EQ(Screen().grdTenderType.TextMatrix(2, 0), "2");
                          EXPECT_TRUE(Screen().grdTenderType.ColHidden(0));
                          EXPECT_EQ(Screen().grdTenderType.CellBackColor(1, 1), 0xE0E0E0);
                          // The entries exist as soon as the screen has loaded, one per tender,
                          // before any amount is typed. The ASSERT leaves only this lambda, and it
                          // keeps the next line from using an empty reference.
                          ASSERT_TRUE(gcolTenderEntries);
                          EXPECT_EQ(gcolTenderEntries->Count(), 2);
                      }),
                Steps({Click("frmTender.cmdCancel")})});
        ShowScreen();
        EXPECT_FALSE(Screen().IsLoaded());
        EXPECT_FALSE(gcolTenderEntries);  // Cancel releases the entries
    }
}

TEST_F(frmTenderTest, BalanceFollowsTypingAndCommittedAmounts) {
    StartSale({{kCash, kCredit}, 50});
    // Compares all the figures that must move together: due, tendered, the heading, the balance
    // with its colour, and whether OK can be clicked. Checking them as a set catches one that was
    // not refreshed.
    auto totals = [](std::string due, std::string tendered, std::string heading, std::string balance,
                     std::int32_t colour, bool ok) {
        // The reference is taken on each call, when the screen exists, although the lambda is
        // built before that.
        frmTender& s = Screen();
        EXPECT_EQ(s.lblTotalDue.Caption(), due);
        EXPECT_EQ(s.lblTotalTendered.Caption(), tendered);
        EXPECT_EQ(s.lblBalanceHeading.Caption(), heading);
        EXPECT_EQ(s.lblBalance.Caption(), balance);
        // Colours have red in the low byte, so 0x0000FF is red, for an amount still owed, and
        // 0x00FF00 is green, for a covered sale.
        EXPECT_EQ(s.lblBalance.ForeColor(), colour);
        EXPECT_EQ(s.cmdOK.Enabled(), ok);
    };
    // The pending 20 already lowers the balance to 50 - 20 = 30 before Enter. Esc then drops it,
    // so the 60 that follows is counted alone and not as 80.
    Script({Check("nothing tendered", [&] { totals(Cur(50), Cur(0), "Balance:", Cur(50), 0x0000FF, false); }),
            Steps({Cell(kGrid, 1, 2), Type(kGrid, "20")}),
            Check("typing 20", [&] { totals(Cur(50), Cur(20), "Balance:", Cur(30), 0x0000FF, false); }),
            Steps({Key("Esc")}), Enter(1, "60"),
            Check("tendered 60", [&] {
                // 50 - 60 = -10: once the due is covered the heading changes to "Change:", and the
                // balance is shown with its negative sign form.
                totals(Cur(50), Cur(60), "Change:", Cur(-10), 0x00FF00, true);
                EXPECT_EQ(Line(1).AmountIn(), Money(60));
                EXPECT_EQ(Amount(1), "60");
            }),
            Steps({Key("Delete")}),
            Check("deleted", [&] {
                // Delete has to clear the host line as well as the cell, and the totals return to
                // their opening state.
                EXPECT_EQ(Line(1).AmountIn(), Currency());
                EXPECT_EQ(Amount(1), "");
                totals(Cur(50), Cur(0), "Balance:", Cur(50), 0x0000FF, false);
            }),
            Steps({Click("frmTender.cmdCancel")})});
    ShowScreen();
    // Pins the form that the totals above rely on: this locale puts negative money in brackets.
    EXPECT_EQ(Cur(-10), "($10.00)");  // the test locale's negative currency form
}

// A cash amount the host cannot keep was taken and posted with an absurd
// change, and the posting then failed.
TEST_F(frmTenderTest, AmountTheHostCannotStoreIsRefusedNamingTheAmount) {
    struct Row {
        const char* id;
        const char* typed;
        bool refused;
    };
    // The cases reach the limit from different sides. Fourteen nines fit in a Currency, whose
    // maximum is about 922 trillion, but exceed what the host keeps; nineteen nines do not fit in
    // a Currency at all; the negative amount shows that size counts and not sign; the last is the
    // limit itself, which is accepted.
    const Row rows[] = {
        {"fourteen-nines", "99999999999999", true},
        {"beyond-a-currency", "9999999999999999999", true},
        {"negative", "-99999999999999", true},
        {"largest-kept", "900719925474.09", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        StartSale({{kCash, kCredit}, 50});
        std::vector<forms::Step> answer;
        // A refused amount raises a box directly after Enter, so its answer has to come next in
        // the script. For the accepted amount the list stays empty and no box is expected.
        if (row.refused) {
            // The message quotes the amount as typed, sign included and without grouping, while
            // the limit is written with separators.
            answer.push_back(Answer(forms::vbOK, std::string("The tender amount ") + row.typed +
                                                     " is more than the host can store (at most 900,719,925,474.09)."));
        }
        Script({Enter(1, row.typed), answer, Check("after the amount", [&] {
                    // Each line compares two truth values, so one check serves both outcomes: a
                    // refused amount leaves zero, an accepted one does not.
                    EXPECT_EQ(Line(1).AmountIn() == Currency(), row.refused);
                    EXPECT_EQ(Amount(1).empty(), row.refused);
                    EXPECT_EQ(Screen().cmdOK.Enabled(), !row.refused);
                }),
                Steps({Click("frmTender.cmdCancel")})});
        ShowScreen();
        EXPECT_EQ(Boxes().size(), row.refused ? 1u : 0u);
    }
}

TEST_F(frmTenderTest, OverTenderingIsRefusedWithTheMessageOfTheTenderType) {
    struct Row {
        const char* id;
        int type;
        std::string message;  // "" no box
    };
    // The wording depends on the tender type alone, as each case uses the same description and
    // flags. Type 5 shows no box, yet its amount is cancelled like the others.
    const Row rows[] = {
        {"other", 0, "This tender type cannot exceed amount due."},
        {"credit", 3, "Over tendering on credit cards is not allowed."},
        {"ec-cash", 7, "Over tendering on credit cards is not allowed."},
        {"debit", 9, "Over tendering on debit cards is not allowed."},
        {"account", 4, "Over tendering on Store Account is not allowed."},
        {"type-5", 5, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        // Over-tendering is prevented and the due is 50, so the 60 typed below is over by 10. For
        // type 9 this refusal comes before the message about debit card configuration, although
        // EDC software kind 3 is set.
        StartSale({{{"Guarded", row.type, false, true}, kCash}, 50});
        std::vector<forms::Step> answer;
        if (!row.message.empty()) answer.push_back(Answer(forms::vbOK, row.message));
        Script({Enter(1, "60"), answer, Check("cancelled", [&] {
                    EXPECT_EQ(Line(1).AmountIn(), Currency());
                    EXPECT_EQ(Amount(1), "");
                    EXPECT_FALSE(Screen().cmdOK.Enabled());
                }),
                Steps({Click("frmTender.cmdCancel")})});
        ShowScreen();
        EXPECT_EQ(Boxes().size(), row.message.empty() ? 0u : 1u);
    }
    // Exactly the due passes.
    forms::transcript::Clear();
    // The boundary case: 50 against a due of 50 is not over-tendering, so there is no box and the
    // sale can be finished.
    StartSale({{{"Guarded", 0, false, true}, kCash}, 50});
    Script({Enter(1, "50"), Check("accepted", [&] {
                EXPECT_EQ(Line(1).AmountIn(), Money(50));
                EXPECT_EQ(Line(1).validationState, 11);
                EXPECT_TRUE(Screen().cmdOK.Enabled());
            }),
            Steps({Click("frmTender.cmdCancel")})});
    ShowScreen();
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(frmTenderTest, RefusedSecondCardOffersToVoidTheApprovedFirst) {
    struct Row {
        const char* id;
        int answer;
        bool voided;
    };
    // Both cases start from the same approved first card and differ only in how the cashier
    // answers the question about voiding it.
    for (const Row& row : {Row{"retry", forms::vbRetry, true}, Row{"cancel", forms::vbCancel, false}}) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        // The recorded calls are held outside the fixture object, so each case clears them before
        // it compares the whole list.
        RecordingTenderForms::Events().clear();
        StartSale({{kCredit, {"Other Card", 3, true}, kCash}, 50});
        // Answers for CardAuth in the order in which it is called: the first card is approved with
        // number, expiry and approval code, the second is refused.
        RecordingTenderForms::CardSteps() = {{true, "4111111111111111", "1228", "AUTH01"}, {false}};
        // Retry makes one more call, the void, so a third answer is queued for it. Cancel makes no
        // such call.
        if (row.voided) RecordingTenderForms::CardSteps().push_back({true});
        // The two amounts cover the due exactly, 20 + 30 = 50, so OK can be clicked. Cards are
        // authorised in row order, and the refusal of row 2 raises the question about row 1.
        Script({Enter(1, "20"), Enter(2, "30"), Steps({Click("frmTender.cmdOK"), Answer(row.answer, kVoidQuestion)}),
                Check("after the refusal", [&] {
                    EXPECT_EQ(Line(2).AmountIn(), Currency());
                    EXPECT_EQ(Amount(2), "");
                    // The cursor is left on the refused row, ready for another amount.
                    EXPECT_EQ(Screen().grdTenderType.Row(), 2);
                    // The add-in keeps its own entry beside each host line. Both hold the approval
                    // code, so both are checked, and a void must clear the two together.
                    auto first = TenderEntryOf(vb::ObjectRef(&Line(1)));
                    if (row.voided) {
                        EXPECT_EQ(Line(1).AmountIn(), Currency());
                        EXPECT_FALSE(Line(1).edcProcessed);
                        EXPECT_EQ(Amount(1), "");
                        EXPECT_EQ(first->strApprovalCode, "");
                        EXPECT_EQ(Line(1).approvalCode, "") << "the void takes the host line's code back";
                    } else {
                        // When the void is declined the first card stays approved: amount, card
                        // data and approval remain on the host line, so the payment is not lost
                        // from the sale.
                        EXPECT_EQ(Line(1).AmountIn(), Money(20));
                        EXPECT_TRUE(Line(1).edcProcessed);
                        EXPECT_EQ(Line(1).accountNumber, "4111111111111111");
                        EXPECT_EQ(Line(1).accountExpiration, "1228");
                        EXPECT_EQ(Amount(1), "20");
                        EXPECT_EQ(first->strApprovalCode, "AUTH01");
                        EXPECT_EQ(Line(1).approvalCode, "AUTH01") << "the host line carries the approval";
                    }
                }),
                Steps({Click("frmTender.cmdCancel")})});
        ShowScreen();
        // Both cards go out as Automatic calls with their amounts. The void is a PreRecorded call
        // with the amount negated, 20 becoming -20, and it reuses the number and expiry of the
        // first card.
        std::vector<std::string> calls = {"Automatic(20|<object>|0|True) pre=False",
                                          "Automatic(30|<object>|0|True) pre=False"};
        if (row.voided) calls.push_back("PreRecorded(-20|<object>|0|True) pan=4111111111111111 expiry=1228 pre=True");
        EXPECT_EQ(RecordingTenderForms::Events(), calls);
        // One box in both cases: after Retry the void is approved, so the question is not asked
        // again.
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].title, "Vx Tender");
        EXPECT_EQ(Boxes()[0].style, forms::vbRetryCancel);
        // The flag reads True during the void and must be False again afterwards, or a later card
        // would be handled as pre-recorded.
        EXPECT_FALSE(gflagPreRecorded);
    }
}

// A swiped card's record may hold the raw tracks: the host line gets only
// the number and expiry read from them, and a track that cannot be read is
// refused before posting, its approval voided.
TEST_F(frmTenderTest, SwipedTracksReachTheHostLineAsNumberAndExpiryOnly) {
    const std::string unread =
        "The card number and expiry date could not be read from the card's track. The tender is refused and its "
        "approval reversed.";
    struct Row {
        const char* id;
        CardStep card;
        bool voidApproved;   // what the void answers, where one is made
        bool posted;
        std::vector<std::string> calls;
    };
    // In the readable tracks the number runs from the B to the first caret, and the expiry follows
    // the second caret as year and month, so 2812 becomes 1228 on the host line. The shortened
    // tracks have no second caret and only 28 after the equals sign, so no full expiry can be
    // read.
    const Row rows[] = {
        {"both tracks", {true, "B4111111111111111^DOE/JO^2812101", "4111111111111111=2812101", "AUTH01"}, false, true,
         {"Automatic(20|<object>|0|True) pre=False"}},
        {"unreadable track voided", {true, "B4111^DOE/JO", "4111=28", "AUTH01"}, true, false,
         {"Automatic(20|<object>|0|True) pre=False",
          "PreRecorded(-20|<object>|0|True) pan=B4111^DOE/JO expiry=4111=28 pre=True"}},
        {"unreadable track, void refused", {true, "B4111^DOE/JO", "4111=28", "AUTH01"}, false, false,
         {"Automatic(20|<object>|0|True) pre=False",
          "PreRecorded(-20|<object>|0|True) pan=B4111^DOE/JO expiry=4111=28 pre=True"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        RecordingTenderForms::Events().clear();
        StartSale({{kCredit, kCash}, 20});
        RecordingTenderForms::CardSteps() = {row.card};
        if (row.voidApproved) RecordingTenderForms::CardSteps().push_back({true});
        std::vector<forms::Step> answers;
        // The boxes come in this order: first the notice that the track could not be read, then,
        // only if the void fails, the question about trying again.
        if (!row.posted) answers.push_back(Answer(forms::vbOK, unread));
        if (!row.posted && !row.voidApproved) answers.push_back(Answer(forms::vbCancel, kVoidQuestion));
        Script({Enter(1, "20"), Steps({Click("frmTender.cmdOK")}), answers, Check("after the card", [&] {
                    if (row.posted) {
                        EXPECT_TRUE(Line(1).edcProcessed);
                        EXPECT_EQ(Line(1).accountNumber, "4111111111111111");
                        EXPECT_EQ(Line(1).accountExpiration, "1228");
                        EXPECT_EQ(Line(1).approvalCode, "AUTH01");
                    } else {
                        // Whether the void succeeded or not, a card that cannot be read leaves
                        // nothing on the host line: no amount, number, expiry or processed mark.
                        EXPECT_FALSE(Line(1).edcProcessed);
                        EXPECT_EQ(Line(1).AmountIn(), Currency());
                        EXPECT_EQ(Line(1).accountNumber, "");
                        EXPECT_EQ(Line(1).accountExpiration, "");
                        EXPECT_EQ(Amount(1), "");
                    }
                }),
                Steps({Click(row.posted ? "frmPostTender.cmdClose" : "frmTender.cmdCancel")})});
        ShowScreen();
        EXPECT_EQ(RecordingTenderForms::Events(), row.calls);
        EXPECT_FALSE(gflagPreRecorded);
    }
}

TEST_F(frmTenderTest, RefusalWithoutApprovalsAboveAsksNothingAndKeepsTheScreen) {
    // Row 1 refused; a debit card approved above a refused card is never
    // offered for voiding.
    struct Row {
        const char* id;
        std::vector<TenderKind> tenders;
        std::deque<CardStep> steps;
        std::size_t calls;
        std::vector<forms::Step> dialog;  // the cashier's work in the card dialog of row 1
    };
    // In the first case the refusal of row 1 ends the run, so the card in row 2 is never sent and
    // one call is expected. In the second the debit card is approved and the credit card refused,
    // which makes two calls.
    const Row rows[] = {
        {"first-row", {kCredit, {"Other Card", 3, true}, kCash}, {{false}}, 1, {}},
        // The debit entry stands whatever its card dialog did.
        {"debit-above",
         {{"Debit", 9, true}, kCredit, kCash},
         {{true, "5000", "0130", "D1"}, {false}},
         2,
         {Click("frmCreditCardVerification.cmdCancel")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        RecordingTenderForms::Events().clear();
        // Kind 5 lets the debit amount be entered; with the kind 3 from SetUp it would be turned
        // down at the grid.
        gintEDCSoftware = 5;
        StartSale({row.tenders, 50});
        RecordingTenderForms::CardSteps() = row.steps;
        // The dialog steps stand between the two amounts because the debit card's dialog opens
        // when row 1 is committed. In the first case the list is empty and adds nothing.
        Script({Enter(1, "20"), row.dialog, Enter(2, "30"), Steps({Click("frmTender.cmdOK")}),
                Check("open", [&] { EXPECT_TRUE(Screen().IsLoaded()); }), Steps({Click("frmTender.cmdCancel")})});
        ShowScreen();
        EXPECT_EQ(RecordingTenderForms::EventsStartingWith("Automatic").size(), row.calls);
        // No void was attempted, and the empty box list below shows that none was offered, even
        // though a debit approval stands above the refused card.
        EXPECT_TRUE(RecordingTenderForms::EventsStartingWith("PreRecorded").empty());
        EXPECT_EQ(std::count(host_->Context().calls.begin(), host_->Context().calls.end(), "Transaction.Post"), 0);
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(frmTenderTest, DebitCardNeedsTheEdcSoftwareKind) {
    // Relies on the EDC software kind 3 that SetUp leaves in place. The amount of 10 is within the
    // due, so the refusal comes from the configuration alone.
    StartSale({{{"Debit", 9, true}, kCash}, 50});
    const std::string message =
        "Dozez Ezezezedud has not been configured to process debit cards.\r\nSee the Dozez Ezezezedud Getting Started "
        "Guide or Dozez Ezezezedud Administrator Online Help for information about processing debit card transactions.";
    Script({Enter(1, "10"), Steps({Answer(forms::vbOK, message)}), Check("rejected", [&] {
                EXPECT_EQ(Line(1).AmountIn(), Currency());
                EXPECT_EQ(Amount(1), "");
            }),
            Steps({Click("frmTender.cmdCancel")})});
    ShowScreen();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].prompt, message);
}

TEST_F(frmTenderTest, AccountTenderNeedsACustomerAndIsCutToTheCreditLeft) {
    // The first sale has no customer, so the amount is refused outright and not reduced.
    StartSale({{{"Account", 4}, kCash}, 50});
    Script({Enter(1, "20"), Steps({Answer(forms::vbOK, "An account tender requires that a customer be selected.")}),
            Check("rejected", [&] {
                EXPECT_EQ(Line(1).AmountIn(), Currency());
                EXPECT_EQ(Amount(1), "");
            }),
            Steps({Click("frmTender.cmdCancel")})});
    ShowScreen();

    host::CustomerInfo who;
    who.id = 1;
    who.lastName = "Smith";
    who.hasChargeAccount = true;
    // The credit left is the limit less the balance already owed, 100 - 70 = 30.
    who.creditLimit = Money(100);
    who.accountBalance = Money(70);
    StartSale({{{"Account", 4}, kCash}, 50, 0, "Main St", who});
    Script({Enter(1, "50"),
            Steps({Answer(forms::vbOK,
                          "An account tender will be modified because the customer's credit limit has been exceeded")}),
            Check("cut", [&] {
                // The 50 typed is cut to the 30 left. The cell, the host line and the total must
                // all show the reduced amount, the cell in currency form because the screen wrote
                // it.
                EXPECT_EQ(Amount(1), Cur(30));
                EXPECT_EQ(Line(1).AmountIn(), Money(30));
                EXPECT_EQ(Screen().lblTotalTendered.Caption(), Cur(30));
            }),
            Steps({Click("frmTender.cmdCancel")})});
    ShowScreen();
}

TEST_F(frmTenderTest, PlusFinishesTheSaleInTheTendersCurrency) {
    // The second tender has a rate of 2, so the remaining 50 becomes 100 in that tender's own
    // currency.
    StartSale({{kCash, {"Euro Card", 3, true, false, false, 2}}, 50});
    RecordingTenderForms::CardSteps() = {{true, "4111", "1228", "A7"}};
    // Set by the check itself. Without it the test could pass even if the posting screen never
    // came up and the check never ran.
    bool posting = false;
    // Typing "+" is enough: it fills in the remaining balance, commits it, authorises the card and
    // goes on to posting, with no Enter and no click on OK.
    Script({Steps({Cell(kGrid, 2, 2), Type(kGrid, "+")}), Check("posting screen up", [&] {
                posting = true;
                EXPECT_EQ(Amount(2), "100");
                EXPECT_EQ(Line(2).AmountIn(), Money(100));
                EXPECT_TRUE(Line(2).edcProcessed);
                EXPECT_EQ(Line(2).accountNumber, "4111");
                // Has to be read while the posting screen is open, because closing that screen
                // releases the entries.
                EXPECT_EQ(TenderEntryOf(vb::ObjectRef(&Line(2)))->strApprovalCode, "A7");
            }),
            Steps({Click("frmPostTender.cmdClose")})});
    ShowScreen();  // the posting screen was shown and closed, the screen unloaded
    EXPECT_TRUE(posting);
    EXPECT_FALSE(Screen().IsLoaded());
    EXPECT_FALSE(gcolTenderEntries);  // the posting screen's Close released them
    const std::vector<std::string> calls = {"Automatic(100|<object>|0|True) pre=False"};
    EXPECT_EQ(RecordingTenderForms::Events(), calls);
}

TEST_F(frmTenderTest, AcceptedAmountAddsAGreyRowOnNewerHostsOnly) {
    struct Row {
        const char* id;
        double version;
        int rows;
    };
    // With version 2.0 the grid has a heading, two tenders and one added row, 4 in all. With 1.1
    // it keeps its 3 rows, although the tender allows several entries.
    for (const Row& row : {Row{"v2.0", 2.0, 4}, Row{"v1.1", 1.1, 3}}) {
        SCOPED_TRACE(row.id);
        gdblPOS2009Version = row.version;
        StartSale({{{"Cash", 1, false, false, true}, kCredit}, 50});
        Script({Enter(1, "20"), Check("after the entry", [&] {
                    forms::Grid& g = Screen().grdTenderType;
                    // Stops the check if the row was not added, since the lines below read row 2
                    // as the new one.
                    ASSERT_EQ(g.Rows(), row.rows);
                    // Adding a row must not move the cursor: it stays on the amount just entered.
                    EXPECT_EQ(g.Row(), 1);
                    EXPECT_EQ(g.Col(), 2);
                    EXPECT_EQ(Line(1).AmountIn(), Money(20));
                    if (row.rows == 3) return;
                    const host::Tender& added = Line(2);
                    EXPECT_EQ(g.TextMatrix(2, 0), std::to_string(added.Key()));
                    EXPECT_EQ(g.TextMatrix(2, 1), "Cash");
                    EXPECT_EQ(g.CellBackColor(2, 1), 0xE0E0E0);
                    EXPECT_EQ(g.CellBackColor(2, 2), 0xE0E0E0);
                    // The added row gets its own entry, so the count goes from 2 to 3.
                    EXPECT_EQ(gcolTenderEntries->Count(), 3);
                    EXPECT_TRUE(TenderEntryOf(vb::ObjectRef(&Line(2))));
                }),
                Steps({Click("frmTender.cmdCancel")})});
        ShowScreen();
    }
}


TEST_F(frmTenderTest, CashBackIsAskedForSalesOnlyAndAddedOnApproval) {
    struct Row {
        const char* id;
        double due;
        std::vector<std::string> calls;
        Currency amountIn, amountOut;
    };
    // In the sale the card call carries 30 with a separate 10 as cash-back, and approval makes the
    // host amount 30 + 10 = 40. In the refund the call carries -20 and 0, and the host keeps 20 as
    // AmountOut and not as AmountIn.
    const Row rows[] = {
        {"sale", 50, {"Automatic(30|<object>|10|True) pre=False"}, Money(40), Currency()},
        {"refund", -50, {"Automatic(-20|<object>|0|True) pre=False"}, Currency(), Money(20)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        RecordingTenderForms::Events().clear();
        gintEnableCashBack = 1;
        gdblPOS2009Version = 2.0;
        StartSale({{kCredit, kCash}, row.due});
        RecordingTenderForms::CardSteps() = {{true, "4111", "1228", "C1"}};
        std::vector<forms::Step> entries;
        if (row.due > 0) {
            // 30 on the card and 20 in cash cover the due of 50, which enables OK before any
            // cash-back is added.
            entries = Enter(1, "30");
            auto cash = Enter(2, "20");
            entries.insert(entries.end(), cash.begin(), cash.end());
        } else {
            // A refund is covered before anything is entered.
            entries = Check("refund at load", [] {
                EXPECT_EQ(Screen().lblBalanceHeading.Caption(), "Change:");
                EXPECT_TRUE(Screen().cmdOK.Enabled());
            });
            auto typed = Enter(1, "20");
            entries.insert(entries.end(), typed.begin(), typed.end());
        }
        // The cashier asks for 10 cash-back in the dialog, over the 0 it shows.
        std::vector<forms::Step> cashBack;
        if (row.due > 0) {
            cashBack = {Call("cash-back dialog", [this] {
                            // What the dialog does to the host tender from here.
                            Host().tenderCalls.clear();
                            auto* dialog = forms::Screen::ActiveForm();
                            ASSERT_NE(dialog, nullptr);
                            EXPECT_EQ(dialog->Name(), "frmCashBack");
                            EXPECT_EQ(dialog->Caption(), "EFT Cash Back");
                        }),
                        Key("End"), Key("Shift+Home"), Type("frmCashBack.txtCashBack", "10"),
                        Click("frmCashBack.cmdOK")};
        }
        bool posting = false;
        Script({entries, Steps({Click("frmTender.cmdOK")}), cashBack, Check("posting screen up", [&] {
                    posting = true;
                    // Checked once the card is approved: the cash-back is now part of the amount,
                    // and the separate cash-back field is zero again, so it is not counted twice.
                    EXPECT_EQ(Line(1).AmountIn(), row.amountIn);
                    EXPECT_EQ(Line(1).AmountOut(), row.amountOut);
                    EXPECT_EQ(Line(1).cashBackAmount, Currency());
                    EXPECT_TRUE(Line(1).edcProcessed);
                }),
                Steps({Click("frmPostTender.cmdClose")})});
        ShowScreen();
        EXPECT_TRUE(posting);
        EXPECT_EQ(RecordingTenderForms::Events(), row.calls);
        if (row.due > 0) {
            // The dialog's marks come first, then the screen's own before the
            // authorisation.
            ASSERT_GE(Host().tenderCalls.size(), 2u);
            const std::vector<std::string> marks(Host().tenderCalls.begin(), Host().tenderCalls.begin() + 2);
            EXPECT_EQ(marks, (std::vector<std::string>{"ForceValidation()", "CashBackAmount=10"}));
        }
        EXPECT_FALSE(Screen().IsLoaded());
    }
}

TEST_F(frmTenderTest, FoodStampsComeFirstAndNeverExceedTheMaximum) {
    // Of the 40 due, 25 is for food, so 25 is the most this tender may take.
    StartSale({{{"Food Stamps", 6}, kCash}, 40, 25});
    // The cut from 30 to 25 shows in the total while the text is still being typed, before Enter
    // commits it.
    Script({Steps({Cell(kGrid, 1, 2), Type(kGrid, "30")}),
            Check("pending cut to 25", [] { EXPECT_EQ(Screen().lblTotalTendered.Caption(), Cur(25)); }),
            Steps({Key("Enter")}),
            Check("committed 25", [&] {
                EXPECT_EQ(Line(1).AmountIn(), Money(25));
                EXPECT_EQ(Amount(1), "25");
                EXPECT_EQ(Line(1).validationState, 11);
            }),
            Steps({Key("Delete"), Type(kGrid, "+")}),
            Check("plus refused", [&] {
                EXPECT_EQ(Line(1).AmountIn(), Currency());
                EXPECT_EQ(Amount(1), "");
                EXPECT_TRUE(Screen().IsLoaded());
            }),
            Enter(2, "10"), Steps({Cell(kGrid, 1, 2), Type(kGrid, "5"),
                                   Answer(forms::vbOK, "Food Stamp Tenders must be entered first")}),
            Check("order rule", [&] {
                EXPECT_EQ(Line(1).AmountIn(), Currency());
                EXPECT_EQ(Amount(1), "");
                EXPECT_FALSE(Screen().grdTenderType.Editing());
            }),
            Steps({Click("frmTender.cmdCancel")})});
    ShowScreen();
    EXPECT_EQ(std::count(host_->Context().calls.begin(), host_->Context().calls.end(), "Transaction.Post"), 0);
}

TEST_F(frmTenderTest, VoucherWithTooLittleBalanceReopensTheDialogWithTheBalance) {
    StartSale({{{"Voucher", 8}, kCash}, 50});
    // The voucher rows are not part of StartSale, so this test replaces them itself with one
    // voucher of balance 15.
    db_->Execute("DELETE FROM Voucher");
    db_->Execute("INSERT INTO Voucher (ID, Number, ExpirationDate, Balance) VALUES (7, 'V1001', '2099-01-01', 15)");
    const std::string shortBalance = "The indicated voucher has an insufficient balance of 15. The tender amount will be changed";
    // The spaces around the number are typed on purpose: the dialog finds the voucher all the same
    // and later shows the number without them. The 20 entered is above the balance of 15, which
    // raises the box.
    Script({Enter(1, "20"), Steps({Type("frmVoucherVerfication.txtVoucherNumber", " V1001 "),
                                   Click("frmVoucherVerfication.cmdOK"), Answer(forms::vbOK, shortBalance)}),
            Check("reopened with the balance", [] {
                auto* dialog = forms::Screen::ActiveForm();
                ASSERT_NE(dialog, nullptr);
                ASSERT_EQ(dialog->Name(), "frmVoucherVerfication");
                EXPECT_EQ(static_cast<forms::Label*>(dialog->FindControl("lblTender"))->Caption(), "Voucher");
                EXPECT_EQ(static_cast<forms::Label*>(dialog->FindControl("lblAmount"))->Caption(), Cur(15));
                EXPECT_EQ(static_cast<forms::TextBox*>(dialog->FindControl("txtVoucherNumber"))->Text(), "V1001");
            }),
            Steps({Click("frmVoucherVerfication.cmdOK")}), Check("cut to the balance", [&] {
                EXPECT_EQ(Amount(1), Cur(15));
                EXPECT_EQ(Line(1).AmountIn(), Money(15));
                EXPECT_EQ(Line(1).voucherNumber, "V1001");
                EXPECT_EQ(Line(1).validationState, 11);
            }),
            Steps({Click("frmTender.cmdCancel")})});
    ShowScreen();
    // The order shows both passes: the voucher is verified for 20, the host line is reset, it is
    // verified again for 15, and only then is it marked with state 11.
    const std::vector<std::string> calls = {"VerifyVoucher(7)", "Reset()", "VerifyVoucher(7)", "ValidationState=11"};
    EXPECT_EQ(Host().tenderCalls, calls);
}

TEST_F(frmTenderTest, CardAndCheckDialogsDecideWhetherTheEntryStands) {
    const std::string card = "frmCreditCardVerification.";
    // The check fields form a control array, addressed by an index from 0 in brackets.
    auto box = [](int i) { return "frmCheckVerification.txtChkDetails(" + std::to_string(i) + ")"; };
    struct Row {
        const char* id;
        TenderKind tender;
        std::vector<forms::Step> dialog;
        bool stands;
        std::string account;
    };
    // Each dialog is closed once with OK and once with Cancel. For a check, field 1 is the one
    // that reaches the host line as the account number, "123" here.
    const Row rows[] = {
        {"card-ok",
         {"Manual Card", 3},
         {Type(card + "txtAccountNumber", "4111"), Type(card + "txtExpiryDate", "1299"), Click(card + "cmdOK")},
         true,
         "4111"},
        {"card-cancel", {"Manual Card", 3}, {Click(card + "cmdCancel")}, false, ""},
        {"check-ok",
         {"Check", 2, false, false, false, 1, 1},
         {Type(box(0), "0210"), Type(box(1), "123"), Type(box(2), "1001"), Type(box(3), "D55"), Type(box(4), "WA"),
          Click("frmCheckVerification.cmdOK")},
         true,
         "123"},
        {"check-cancel", {"Check", 2, false, false, false, 1, 1}, {Click("frmCheckVerification.cmdCancel")}, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        StartSale({{row.tender, kCash}, 50});
        Script({Enter(1, "20"), row.dialog, Check("after the dialog", [&] {
                    // Cancelling takes back the whole entry: the amount, the cell text and the
                    // validation state all return to empty or zero, as if nothing had been typed.
                    EXPECT_EQ(Line(1).accountNumber, row.account);
                    EXPECT_EQ(Line(1).AmountIn(), row.stands ? Money(20) : Currency());
                    EXPECT_EQ(Amount(1), row.stands ? "20" : "");
                    EXPECT_EQ(Line(1).validationState, row.stands ? 11 : 0);
                }),
                Steps({Click("frmTender.cmdCancel")})});
        ShowScreen();
    }
}

TEST_F(frmTenderTest, CalculatorTotalBecomesTheRowsAmountAndHelpSendsF1) {
    StartSale({{kCash, kCredit}, 50});
    // Three $10 notes counted in the calculator.
    Script({Steps({Cell(kGrid, 1, 2), Click("frmTender.cmdCalculator"), Cell("frmDenominations.grdDenominations", 1, 1),
                   Type("frmDenominations.grdDenominations", "3"), Key("Enter"), Click("frmDenominations.cmdOK")}),
            Check("counted", [&] {
                // OK in the calculator commits the amount without a further Enter in the grid, and
                // the balance becomes 50 - 30 = 20.
                EXPECT_EQ(Amount(1), "30");
                EXPECT_EQ(Line(1).AmountIn(), Money(30));
                EXPECT_EQ(Screen().lblTotalTendered.Caption(), Cur(30));
                EXPECT_EQ(Screen().lblBalance.Caption(), Cur(20));
            }),
            Steps({Click("frmTender.cmdHelp"), Click("frmTender.cmdCancel")})});
    ShowScreen();
    EXPECT_TRUE(RecordingTenderForms::Events().empty());
    EXPECT_EQ(forms::HelpCalls().size(), 1u);  // Help sent F1 to the screen
}

TEST_F(frmTenderTest, ScreensOfASaleShowEveryControlInsideItsContainerUncovered) {
    const TenderKind check{"Check", 2, false, false, false, 1, 1};
    const TenderKind manualCard{"Manual Card", 3};
    // Does for one table row what Script does for a whole test: it joins several step lists so
    // that they fit in the reach field.
    auto enter = [](std::vector<std::vector<forms::Step>> parts) {
        std::vector<forms::Step> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The steps in reach bring the named form to the front, and those in close take down
    // everything still open, from the top form back to the tender screen, so that ShowScreen can
    // return.
    struct Row {
        const char* form;
        std::vector<TenderKind> tenders;
        double due;
        double foodStamps;
        std::vector<forms::Step> reach;
        std::vector<forms::Step> close;
    };
    // The tender screen appears twice because its content differs: once with the food-stamp label
    // visible, once for a refund. The posting screen is reached with cash alone, so no card call
    // or cash-back dialog comes before it.
    const Row rows[] = {
        {"frmTender", {kCash, kCredit}, 50, 25, {}, {Click("frmTender.cmdCancel")}},
        {"frmTender", {kCash, kCredit}, -20, 0, {}, {Click("frmTender.cmdCancel")}},
        {"frmDenominations",
         {kCash, kCredit},
         50,
         0,
         {Cell(kGrid, 1, 2), Click("frmTender.cmdCalculator")},
         {Click("frmDenominations.cmdCancel"), Click("frmTender.cmdCancel")}},
        {"frmCheckVerification",
         {check, kCash},
         50,
         0,
         Enter(1, "20"),
         {Click("frmCheckVerification.cmdCancel"), Click("frmTender.cmdCancel")}},
        {"frmCreditCardVerification",
         {manualCard, kCash},
         50,
         0,
         Enter(1, "20"),
         {Click("frmCreditCardVerification.cmdCancel"), Click("frmTender.cmdCancel")}},
        {"frmCashBack",
         {kCredit, kCash},
         50,
         0,
         enter({Enter(1, "30"), Enter(2, "20"), {Click("frmTender.cmdOK")}}),
         {Click("frmCashBack.cmdOK"), Click("frmPostTender.cmdClose")}},
        {"frmPostTender",
         {kCash, kCredit},
         50,
         0,
         enter({Enter(1, "60"), {Click("frmTender.cmdOK")}}),
         {Click("frmPostTender.cmdClose")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.form) + " due " + std::to_string(row.due));
        // A newer host with cash-back: the birth date and cash-back dialog shown.
        gintEnableCashBack = 1;
        gdblPOS2009Version = 2.0;
        // Only the cash-back case authorises a card, and there the answer lets the sale go on to
        // the posting screen. The list is assigned anew each time, so an unused answer does not
        // pile up.
        RecordingTenderForms::CardSteps() = {{true, "4111", "1228", "C1"}};
        StartSale({row.tenders, row.due, row.foodStamps});
        // Shows that the layout check was really reached. A script that missed its form would
        // otherwise leave nothing tested.
        bool checked = false;
        Script({row.reach, Check("layout",
                                 [&] {
                                     checked = true;
                                     // Looks at the form in front, not at the tender screen
                                     // beneath it, and the name is checked first so that the
                                     // layout of a wrong form is not accepted.
                                     forms::Form* shown = forms::Screen::ActiveForm();
                                     ASSERT_NE(shown, nullptr);
                                     ASSERT_EQ(shown->Name(), row.form);
                                     // All the faults are joined into one text before the
                                     // comparison, so a failure lists each of them and not just
                                     // the first.
                                     std::string faults;
                                     for (const auto& f : testing::LayoutFaults(*shown)) faults += f + "\n";
                                     EXPECT_EQ(faults, "");
                                 }),
                row.close});
        ShowScreen();
        EXPECT_TRUE(checked);
        EXPECT_FALSE(Screen().IsLoaded());
    }
}

} // namespace
} // namespace vx::eft
