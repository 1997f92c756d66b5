// frmPostTenderTest.cpp - the posting screen as the tender screen leaves it:
// a host session of a sale (its tenders written into the store's Tender
// table, the amounts and card data on the host's tender lines), the tender
// entries in gcolTenderEntries, the screen created by its name and shown
// modally, the scripted operator answering its questions and closing it.
// The host records the posting and reset calls made on it; the register's
// OPOS printers write what they print to their spool in the root.
#include "eft/tender/frmPostTender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>

#include "eft/session/AUSReceiptText.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/session/clsOPOS.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/SalesReceipt.h"
#include "eft/tender/TenderState.h"
#include "eft/tender/frmTender.h"
#include "host/PosHost.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"

namespace vx::eft {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using vb::Currency;

// Control key for the scripted click. ShowScreen puts this click after the caller's steps, so no
// test has to close the screen itself.
constexpr const char* kClose = "frmPostTender.cmdClose";
constexpr const char* kPrinter1 = "Receipt1";  // the sample store's printer 1
constexpr const char* kPrinter2 = "Receipt2";

Currency Money(double v) { return Currency::FromDouble(v); }
// Expected amounts go through the same currency formatting as the screen's, so the tests hold for
// any currency symbol. Column widths are computed from the length of this text, as in Sp(11 -
// Cur(20).size()).
std::string Cur(double v) { return vb::FormatCurrency(vb::Variant(v)); }
std::string Sp(std::size_t n) { return std::string(n, ' '); }

// One host Tender row of the store, ID = its place in the list.
struct TenderKind {
    const char* description;
    int type;
    int detail = 0;
};

// What the tender screen left on one tender line and its entry.
struct Paid {
    // Amount taken in, written to the host's tender line. A refund uses amountOut instead and
    // leaves this at 0.
    double amountIn = 0;
    double amountOut = 0;
    std::string pan = {};
    // StartSale puts this on the entry and not on the host's tender line; a test that needs it
    // there sets the line's approvalCode itself.
    std::string approval = {};  // the entry's approval code
    double cashBack = 0;        // the entry's cash-back
    bool edc = false;
    // Goes to the host line's validationState. In the older-host test a Visa line with 11 gets its
    // approval code stored.
    int validation = 0;
};

struct Item {
    std::string code, description;
    double price;
    // A negative quantity makes a returned item: price 50 with quantity -1 gives a sale of -50.
    double quantity = 1;
    // Passed to the host beside the price, not subtracted from it here.
    double discount = 0;
    bool taxed = false;
};

const TenderKind kCash{"Cash", 1};
const TenderKind kVisa{"Visa", 3, 3};

// Shared fixture. A test calls SetTenders first, then StartSale, then ShowScreen: the host's
// tender lines follow the rows of the Tender table, and the screen works on the globals StartSale
// fills. Global settings changed by a test are set before ShowScreen, because the load already
// posts the sale.
class PostingScreenTest : public testing::ConnectedDatabaseTest {
protected:
    void SetUp() override {
        ConnectedDatabaseTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so this check is needed to
        // stop here before commands are prepared on a database that is not ready.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text();
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kPrinter2));
        // StoreSchema is virtual: Vur2009PostTenderTest overrides it, which makes this 2.0 and
        // selects the newer host's paths in the screen. The other fixtures here run with 0.
        gdblPOS2009Version = StoreSchema() == host::Schema::Vur2009 ? 2.0 : 0;
        gintEDCSoftware = 3;
        // With 2 the Australian receipt text is not printed after the footer; the bar code and
        // footer test sets 1 to get it.
        gLocalSettings.gintProgramActivateValue = 2;
        // Drops whatever set-up left in the transcript, so tests can count the boxes from zero.
        forms::transcript::Clear();
    }

    void TearDown() override {
        // The session reference and the screen go before the host whose objects they use, and the
        // database goes last. The screen has to be released by hand because screen_ is static and
        // would otherwise outlive the test.
        gobjSession.Reset();
        screen_.Reset();
        host_.reset();
        ConnectedDatabaseTest::TearDown();
    }

    // The store's tenders become `kinds` (IDs 1, 2, ...).
    void SetTenders(const std::vector<TenderKind>& kinds) {
        db_->Execute("DELETE FROM Denomination");
        db_->Execute("DELETE FROM Tender");
        // Incremented before use, so the first kind gets ID 1. Tests rely on this: with {kCash,
        // kVisa} the close handling resets Tender(1) and Tender(2).
        int id = 0;
        for (const auto& k : kinds) {
            // Only the description, type and detail differ between kinds. The other columns are
            // fixed, among them an exchange rate of 1, so amounts need no conversion.
            Run("INSERT INTO Tender (ID, Description, TenderType, AdditionalDetailType, VerificationType, "
                "VerifyViaEDC, PreventOverTendering, AllowMultipleEntries, ExchangeRate) VALUES (?, ?, ?, ?, 0, 1, 0, 0, 1)",
                {vb::Variant(++id), vb::Variant(std::string(k.description)), vb::Variant(k.type), vb::Variant(k.detail)});
        }
    }

    // The register's two printers (options: 1 on demand, 2 printing enabled).
    void SetPrinters(const std::string& name1, int options1, const std::string& name2, int options2) {
        // Updates the row of register 7. The options add up: 3 asks before printing, 2 prints
        // without asking, and 1 does not print at all.
        Run("UPDATE Register SET Printer1Name = ?, Printer1Options = ?, Printer1Type = 0, Printer2Name = ?, "
            "Printer2Options = ?, Printer2Type = 0 WHERE ID = 7",
            {vb::Variant(name1), vb::Variant(options1), vb::Variant(name2), vb::Variant(options2)});
    }

    // Starts the host with a sale of `items`, paid as `paid` line by line,
    // and leaves the state the tender screen leaves: gobjSession, one entry
    // per tender line in tender order, gblnRefund.
    host::Transaction& StartSale(const std::vector<Item>& items, const std::vector<Paid>& paid, bool refund = false) {
        // Tests that loop over rows come here once per row. The new host replaces the old one and
        // starts with an empty call list, so Calls() covers the current row alone.
        host_ = std::make_unique<host::PosHost>();
        // Held by reference count, so the sale can still be examined after the close handling has
        // given the session a new transaction.
        sale_ = host_->GetSession()->CurrentTransaction();
        // Items outside the sample store are numbered from 101, away from the sample IDs 1 to 4.
        int other = 100;
        for (const auto& i : items) {
            host::ItemInfo info;
            // The sample store's items keep their IDs, so a recall finds them.
            const char* const sample[] = {"1001", "1002", "2001", "3001"};
            const auto known = std::find(std::begin(sample), std::end(sample), i.code);
            // The position in the list plus one is the ID: "2001" stands at index 2 and gets 3. An
            // unknown code such as "LONGCODE1234567" takes the next number above 100.
            info.id = known != std::end(sample) ? static_cast<int>(known - std::begin(sample)) + 1 : ++other;
            info.lookupCode = i.code;
            info.description = i.description;
            if (i.taxed) {
                // Two taxes of 10 percent, the first displayed and the second hidden. An item at
                // 20 therefore adds 4 to the total while the receipt lists a tax of 2.
                info.taxes[0] = {1, true, "Sales Tax", 10};
                info.taxes[1] = {2, false, "Hidden Tax", 10};
            }
            sale_->AddEntry(info, i.quantity, Money(i.price), Money(i.discount));
        }
        gcolTenderEntries = vb::MakeObject<vb::Collection>();
        // The host supplies one line per Tender row, in ID order, so paid[0] belongs to the first
        // kind given to SetTenders.
        const auto& lines = sale_->GetTenders().Lines();
        for (std::size_t k = 0; k < lines.size(); ++k) {
            host::Tender& line = *lines[k];
            // Adds an entry keyed by the line's key and leaves it in gobjTenderEntry, which the
            // assignments below rely on.
            AddTenderEntry(std::to_string(line.Key()));
            // A line without a Paid still has its entry, just with no amounts or codes. Tests can
            // thus leave out trailing tenders, as with a lone {50} for Cash when Visa follows.
            if (k >= paid.size()) continue;
            const Paid& p = paid[k];
            line.SetAmountIn(Money(p.amountIn));
            line.SetAmountOut(Money(p.amountOut));
            line.accountNumber = p.pan;
            line.edcProcessed = p.edc;
            line.validationState = p.validation;
            gobjTenderEntry->strApprovalCode = p.approval;
            gobjTenderEntry->curCashBack = Money(p.cashBack);
        }
        // The loop leaves the last entry current. It is let go so that the screen starts with the
        // collection alone.
        gobjTenderEntry.Reset();
        gblnRefund = refund;
        gobjSession = vb::ObjectRef(host_->GetSession().Get());
        return *sale_;
    }

    // Creates the screen by its name (which loads it) and shows it modally
    // with `steps` for the operator, then Close.
    void ShowScreen(std::vector<forms::Step> steps = {}, std::function<void()> afterCreation = {}) {
        // Show is modal and returns after this click, so it must be the last step. Checks on the
        // open screen belong in a Call step before it.
        steps.push_back(Click(kClose));
        // The script has to be in place before the screen is created: creation runs the load, and
        // an error box raised there needs its answer at once.
        Script(std::move(steps));
        screen_ = com::CreateObject(kPostingForm);
        // Runs between load and Show: the load has ended, but the receipt step has not begun. This
        // is the one point where a test can see the calls made by the load alone.
        if (afterCreation) afterCreation();
        com::Call(screen_, "Show", 1);
    }
    // Static, like screen_, so that step lambdas can reach the screen without capturing the
    // fixture.
    static frmPostTender& Screen() { return *vb::Ref<frmPostTender>::From(screen_); }

    const std::vector<std::string>& Calls() { return host_->Context().calls; }
    std::size_t PostCalls() { return static_cast<std::size_t>(std::count(Calls().begin(), Calls().end(), "Transaction.Post")); }
    // The calls after the last Post (the Close handling's).
    std::vector<std::string> CallsAfterLastPost() {
        const auto& all = Calls();
        // Searching from the end finds the last Post, and base() of that reverse iterator points
        // just behind it. For {A, Post, B, Post, C} the result is {C}. Without any Post, base() is
        // the beginning and all calls are returned.
        auto last = std::find(all.rbegin(), all.rend(), "Transaction.Post");
        return {last.base(), all.end()};
    }

    // What the posting screen printed on `printer`: the records from its
    // logo or page on (the host's own receipt comes before), without the
    // device's life around them.
    static std::vector<opos::SpoolRecord> Printed(const std::string& printer) {
        std::vector<opos::SpoolRecord> all;
        for (const auto& record : opos::ReadSpool(printer)) {
            // Device records such as open, claim and release are left out here; the spool test
            // reads them separately.
            if (record.kind == "opos") all.push_back(record);
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].op == "text" && all[i].Text("data").find("Sales Receipt") != std::string::npos) {
                // A logo is printed directly before the page, so a bitmap in front of it belongs
                // to the result. Without one the result starts at the page itself.
                const std::size_t from = i > 0 && all[i - 1].op == "bitmap" ? i - 1 : i;
                return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
            }
        }
        // No page found means the screen printed no receipt there; tests use the empty result to
        // prove that.
        return {};
    }
    static std::string Page(const std::string& printer) {
        for (const auto& r : Printed(printer)) {
            // The first text record is the page, since at most a bitmap comes before it. The
            // footer is a later record and is not part of this.
            if (r.op == "text") return r.Text("data");
        }
        return {};
    }
    static std::vector<std::string> BoxPromptsShown() { return BoxPrompts(); }

    std::unique_ptr<host::PosHost> host_;
    vb::Ref<host::Transaction> sale_;
    static inline vb::ObjectRef screen_;
};

class frmPostTenderTest : public PostingScreenTest {};

// Same fixture on the newer schema. SetUp sees the override and sets the matching version, so
// these tests cover the steps that depend on it.
class Vur2009PostTenderTest : public PostingScreenTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
};

// One untaxed item at 45: whatever is tendered above 45 is the change.
const std::vector<Item> kGoods = {{"1001", "T-Shirt", 45}};

TEST_F(frmPostTenderTest, LoadPostsInOrderAndShowsTheSaleChangeLine) {
    struct Row {
        const char* id;
        double cash;
        std::string change;
    };
    // 50 for a sale of 45 gives 5 change. Paying exactly 45 still shows the change line, with
    // zero.
    for (const Row& row : {Row{"change-5", 50, Cur(5)}, Row{"exact", 45, Cur(0)}}) {
        SCOPED_TRACE(row.id);
        SetTenders({kCash, kVisa});
        StartSale(kGoods, {{row.cash}});
        // Recorded after the load and checked after the modal show, to prove that Close is
        // disabled until the print step has ended.
        bool closeWasDisabled = false;
        ShowScreen({Call("shown",
                         [&] {
                             EXPECT_EQ(Screen().Caption(), "Post Transaction");
                             EXPECT_EQ(Screen().lblChangeType[0].Caption(), "Cash");
                             EXPECT_EQ(Screen().lblAmount[0].Caption(), row.change);
                             EXPECT_EQ(Screen().lblChangeType.Count(), 1);
                             EXPECT_TRUE(Screen().cmdClose.Enabled());  // the print step has ended
                         })},
                   [&] {
                       closeWasDisabled = !Screen().cmdClose.Enabled();
                       // The load has run: the sale is posted, the receipt not yet printed.
                       const std::vector<std::string> load = {"Database.ClearLastError", "Transaction.AutoBalance",
                                                              "Transaction.PreTenderValidate",
                                                              "Transaction.PostTenderValidate", "Transaction.Post"};
                       EXPECT_EQ(Calls(), load);
                       EXPECT_TRUE(sale_->Posted());
                   });
        EXPECT_TRUE(closeWasDisabled);
        EXPECT_EQ(PostCalls(), 2u);  // once more by the receipt on printer 1
        EXPECT_FALSE(Page(kPrinter1).empty());
        EXPECT_TRUE(BoxPromptsShown().empty());
        // The spool file is kept between rows. Without removing it, the second row would find the
        // first row's page and pass without printing.
        std::filesystem::remove(opos::SpoolPath(kPrinter1));
    }
}

TEST_F(frmPostTenderTest, RefundShowsOneLinePerPaidOutTenderBelowEachOther) {
    SetTenders({kCash, kVisa});
    // The returned item makes 50 due to the customer, paid out as 30 in cash and 20 on the card.
    // Both amounts are in amountOut, which is what gives each tender its own line.
    StartSale({{"1001", "T-Shirt", 50, -1}}, {{0, 30}, {0, 20, "4111111111111111", "R1", 0, true, 11}}, true);
    ShowScreen({Call("two lines", [&] {
        frmPostTender& s = Screen();
        // An ASSERT, because the checks below use index 1 of the control arrays, which exists only
        // when a second line was added.
        ASSERT_EQ(s.lblChangeType.Count(), 2);
        EXPECT_EQ(s.mlngChangeLines, 2);
        EXPECT_EQ(s.lblChangeType[0].Caption(), "Cash");
        EXPECT_EQ(s.lblAmount[0].Caption(), Cur(30));
        EXPECT_EQ(s.lblChangeType[1].Caption(), "Visa");
        EXPECT_EQ(s.lblAmount[1].Caption(), Cur(20));
        EXPECT_TRUE(s.lblChangeType[1].Visible());
        // Positions are compared relative to the line above, so the test does not depend on where
        // the form places its first label.
        EXPECT_EQ(s.lblChangeType[1].Top(), s.lblChangeType[0].Top() + s.lblChangeType[0].Height() + 100);
        EXPECT_EQ(s.lblAmount[1].Top(), s.lblAmount[0].Top() + s.lblAmount[0].Height() + 100);
        // Close moves below the last line and the form grows by the same step, one label height
        // plus 100, so the button stays in view.
        EXPECT_EQ(s.cmdClose.Top(), s.lblChangeType[1].Top() + s.lblChangeType[1].Height() + 100);
        EXPECT_EQ(s.Height(), 2520 + s.lblChangeType[1].Height() + 100);
    })});
    EXPECT_TRUE(BoxPromptsShown().empty());
}

TEST_F(frmPostTenderTest, RefundWithoutPaidOutTenderFallsBackToTheDefaultTender) {
    SetTenders({kCash, kVisa});
    // Nothing paid out yet: due -50, tendered 0.
    StartSale({{"1001", "T-Shirt", 50, -1}}, {}, true);
    ShowScreen({Call("fallback", [&] {
        // The counter covers paid-out tenders only. It stays 0 while the first label pair, which
        // the form already has, shows the default tender with the 50 due.
        EXPECT_EQ(Screen().mlngChangeLines, 0);
        EXPECT_EQ(Screen().lblChangeType.Count(), 1);
        EXPECT_EQ(Screen().lblChangeType[0].Caption(), "Cash");
        EXPECT_EQ(Screen().lblAmount[0].Caption(), Cur(50));
    })});
}

TEST_F(frmPostTenderTest, LoadErrorBeforePostIsShownAndTheReceiptStepStillPosts) {
    // No cash tender: TenderDefault is Nothing, so the change display fails
    // before any posting call; as specified, the receipt's builder then posts.
    SetTenders({kVisa});
    StartSale(kGoods, {{45, 0, "4111111111111111", "A1", 0, true, 11}});
    // The load stops before its first posting call, so the call list is still empty after
    // creation. The print step then runs as usual and enables Close again.
    ShowScreen({Answer(forms::vbOK), Call("shown", [&] { EXPECT_TRUE(Screen().cmdClose.Enabled()); })},
               [&] { EXPECT_TRUE(Calls().empty()); });
    ASSERT_GE(forms::transcript::Boxes().size(), 1u);
    const forms::BoxRecord box = forms::transcript::Boxes()[0];
    EXPECT_EQ(box.prompt, vb::ErrorText(91));
    EXPECT_EQ(box.style, forms::vbOKOnly);
    ASSERT_FALSE(Calls().empty());
    // Post comes first, with no AutoBalance or validation before it. That shows the call came from
    // the receipt and not from the load.
    EXPECT_EQ(Calls()[0], "Transaction.Post");
    EXPECT_TRUE(sale_->Posted());
}

TEST_F(frmPostTenderTest, OlderHostWritesCodesByTenderForProcessedValidatedCards) {
    // Cash is fifth and gets no Paid, so it stays at zero and has no row in the expected result.
    SetTenders({kVisa, {"Debit", 9, 9}, {"Other", 0, 0}, {"EC Cash", 7, 7}, kCash});
    StartSale({{"1001", "Goods", 40}}, {{10, 0, "4111111111111111", "X1", 0, true, 11},
                                         {10, 0, "5000000000000000", "X2", 0, true, 11},
                                         {10, 0, "6000000000000000", "X3", 0, true, 0},
                                         {10, 0, "7000000000000000", "X4", 0, true, 11}});
    ShowScreen();
    const auto rows = Rows("SELECT TenderID, CreditCardApprovalCode FROM TenderEntry WHERE TransactionNumber = ? "
                           "ORDER BY TenderID",
                           {vb::Variant(sale_->Number())});
    // Visa and EC Cash get their codes. Debit is processed and validated just the same but keeps
    // an empty code, so the kind of tender counts too. Other has validation state 0 and stays
    // empty as well.
    const std::vector<std::vector<std::string>> expected = {{"1", "X1"}, {"2", ""}, {"3", ""}, {"4", "X4"}};
    EXPECT_EQ(rows, expected);
}

// On the newer host the codes are matched by position: the stored rows with a card number, in ID
// order, against the entries that carry a code or cash-back. The rows below show what moves this
// pairing forward and what does not.
TEST_F(Vur2009PostTenderTest, NewerHostPairsEntriesWithTheStoredCardRowsInOrder) {
    struct Row {
        const char* id;
        std::vector<Paid> paid;           // Visa, Debit, Master; Cash pays the rest
        std::vector<std::string> codes;   // of the stored card rows, in ID order
    };
    const Row rows[] = {
        {"skips-entry-without-code", {{10, 0, "4111111111111111", "A1"}, {}, {10, 0, "5500000000000004", "A3"}}, {"A1", "A3"}},
        {"cash-back-uses-up-a-row", {{10, 0, "4111111111111111", "", 5}, {}, {10, 0, "5500000000000004", "A3"}}, {"", "A3"}},
        // The third card has no stored card number: no row is left for it.
        {"more-entries-than-rows",
         {{10, 0, "4111111111111111", "A1"}, {10, 0, "5000000000000000", "A2"}, {10, 0, "", "A3"}},
         {"A1", "A2"}},
    };
    // Rows 1 to 10 belong to an older sale; a number above 32767 is passed
    // unchanged.
    Run("INSERT INTO [Transaction] (ID, BatchID, [Time]) VALUES (40000, 101, '2026-01-01 10:00:00')");
    // These rows take the IDs 1 to 10, so the new sale's rows start at 11. A pairing that counted
    // from 1 instead of using real IDs would write into the older sale.
    for (int i = 0; i < 10; ++i) {
        Run("INSERT INTO TenderEntry (TransactionID, TransactionNumber, BatchNumber, TenderID, CreditCardNumber) "
            "VALUES (40000, 40000, 101, 1, '4111')");
    }
    bool first = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        // The older sale stays, so the next number is 40001 in each round, as asserted below.
        db_->Execute("DELETE FROM TenderEntry WHERE TransactionID <> 40000");
        db_->Execute("DELETE FROM [Transaction] WHERE ID <> 40000");
        SetTenders({kVisa, {"Debit", 9, 9}, {"Master", 3, 3}, kCash});
        std::vector<Paid> paid = row.paid;
        double card = 0;
        for (const auto& p : paid) card += p.amountIn;
        // Cash is the fourth tender and its Paid is the fourth in the list. In the first row the
        // cards pay 20 and cash pays 30; in the third they pay 30 and cash pays 20.
        paid.push_back({50 - card});
        StartSale({{"1001", "Goods", 50}}, paid);
        ASSERT_EQ(sale_->Number(), 40001);
        ShowScreen();
        const auto stored = Rows("SELECT ID, CreditCardApprovalCode FROM TenderEntry WHERE TransactionNumber = 40001 "
                                 "AND CreditCardNumber <> '' ORDER BY ID");
        std::vector<std::string> codes;
        for (const auto& r : stored) codes.push_back(r[1]);
        EXPECT_EQ(codes, row.codes);
        // The exact IDs are checked in the first round only; later rounds follow deletions, so
        // their numbering is not relied on.
        if (first) {
            ASSERT_EQ(stored.size(), 2u);
            EXPECT_EQ(stored[0][0], "11");
            EXPECT_EQ(stored[1][0], "12");
        }
        first = false;
        EXPECT_TRUE(BoxPromptsShown().empty());
    }
}

// The page of a sale of three entries on printer 1.
class ReceiptPageTest : public frmPostTenderTest {
protected:
    void SetUp() override {
        frmPostTenderTest::SetUp();
        if (HasFatalFailure()) return;
        gStore = {};
        // Header lines are centred on 45 columns with (45 - length) / 2 blanks, and a half is
        // rounded to the even number: 15.5 becomes 16, but 14.5 for the place line becomes 14.
        gStore.StoreName = "Vx Corner Shop";        // 14: 15.5, so 16 blanks
        gStore.StoreAddress1 = "1 High Street";     // 13: 16 blanks
        gStore.StoreAddress2 = "   ";               // blank: left out
        gStore.StoreCity = "Wellington";
        gStore.StoreZip = "6011";                   // "Wellington, 6011" 16: 14 blanks
        gStore.StorePhone = "04 555 0100";          // 11: 17 blanks
        gConfiguration = {};
        gConfiguration.FooterLine1 = "Thank you";   // 9: 18 blanks
        gConfiguration.FooterLine2 = "   ";
        gConfiguration.FooterLine3 = "Come again!"; // 11: 17 blanks
    }

    // Call this after ShowScreen: date and time are read from gTransactionInfo, which the receipt
    // fills. The account number is fixed, so the sale needs a customer with C0001. The date is
    // padded to 14 columns.
    std::string InformationBlock() const {
        const std::string date = gTransactionInfo.TransactionDate;
        return "Transaction #:" + Sp(6) + std::to_string(sale_->Number()) + "\r\n" + "Account #:" + Sp(10) + "C0001" +
               "\r\n" + "Date: " + date + Sp(14 - date.size()) + "Time: " + gTransactionInfo.TransactionTime + "\r\n" +
               "Cashier: 100" + Sp(8) + "Register#:1\r\n";
    }
};

// Body lines are 42 wide: 12 for the code, 19 for the description and 11 for the right-aligned
// amount. Codes are cut to 11 characters and descriptions to 19. In the totals the label is
// right-aligned in the first 31 columns, so "Sub Total" has 22 blanks before it and "Total" has
// 26.
TEST_F(ReceiptPageTest, PageHoldsTheSectionsInOrderWithTheBodyLines) {
    SetTenders({kCash, kVisa});
    host::Transaction& sale =
        StartSale({{"1001", "T-Shirt", 20, 1, 0, true},
                   {"1002", "Jeans", 30},
                   {"LONGCODE1234567", "A description of thirty chars.", 3, 1, 2}},
                  {{20}, {40, 0, "4111111111111111", "AP1234"}});
    // The customer is set after StartSale, which creates the sale, and before ShowScreen, which
    // posts and prints it.
    host::CustomerInfo who;
    who.id = 1;
    who.accountNumber = "C0001";
    sale.SetCustomer(who);
    // StartSale set this code on the entry only; here the host's line gets it as well.
    sale.GetTenders().Lines()[1]->approvalCode = "AP1234";
    ShowScreen();
    // 20 + 30 + 5 = 55, tax 2.00 shown and 2.00 hidden, total 59, tendered
    // 60: change 1.00.
    const std::string expected =
        std::string("\r\n\r\n") + Sp(16) + "Vx Corner Shop\r\n" + Sp(16) + "1 High Street\r\n" + Sp(14) +
        "Wellington, 6011\r\n" + Sp(17) + "04 555 0100\r\n" + "\r\n" + std::string(45, '*') + "\r\n" + "*" + Sp(13) +
        "Sales Receipt" + Sp(17) + "*\r\n" + std::string(45, '*') + "\r\n\r\n" + InformationBlock() + "\r\n" +
        "Item         Description            Amount\r\n" + std::string(42, '=') + "\r\n" +
        "1001" + Sp(8) + "T-Shirt" + Sp(12) + Sp(11 - Cur(20).size()) + Cur(20) + "\r\n" +
        "1002" + Sp(8) + "Jeans" + Sp(14) + Sp(11 - Cur(30).size()) + Cur(30) + "\r\n" +
        "LONGCODE123" + Sp(1) + "A description of th" + Sp(11 - Cur(5).size()) + Cur(5) + "\r\n" +
        Sp(31) + std::string(11, '=') + "\r\n" +
        Sp(22) + "Sub Total" + Sp(11 - Cur(55).size()) + Cur(55) + "\r\n" +
        Sp(22) + "Sales Tax" + Sp(11 - Cur(2).size()) + Cur(2) + "\r\n" +
        Sp(26) + "Total" + Sp(11 - Cur(59).size()) + Cur(59) + "\r\n\r\n" +
        Sp(18) + "Cash Tendered" + Sp(11 - Cur(20).size()) + Cur(20) + "\r\n" +
        Sp(18) + "Visa Tendered" + Sp(11 - Cur(40).size()) + Cur(40) + "\r\n" +
        Sp(5) + "Card: XXXXXXXXXXXX1111\r\n" + Sp(15) + "Auth: AP1234\r\n" +
        Sp(21) + "Change Due" + Sp(11 - Cur(1).size()) + Cur(1) + "\r\n\r\n" +
        Sp(14) + "You saved " + Cur(2) + "!\r\n\r\n";
    EXPECT_EQ(Page(kPrinter1), expected);
    // The full card number must not remain in the global: twelve of the sixteen digits are masked
    // and the last four are kept.
    EXPECT_EQ(gPaymentMode.AccountNumber, "XXXXXXXXXXXX1111");
    EXPECT_EQ(gTransactionInfo.TransactionNumber, sale.Number());
    // This and the time below compare with the clock read now, so they hold only if vb::Now()
    // still gives the second at which the receipt was built.
    EXPECT_EQ(gTransactionInfo.TransactionDate, vb::FormatDateTime(vb::Variant(vb::Now()), vb::vbShortDate));
    EXPECT_EQ(gTransactionInfo.TransactionTime, vb::FormatDateTime(vb::Variant(vb::Now()), vb::vbLongTime));
    // The blank second footer line is left out rather than printed as an empty line. The footer is
    // kept apart from the body because the bar code is printed between them.
    EXPECT_EQ(gstrReceiptFooter, Sp(18) + "Thank you\r\n" + Sp(17) + "Come again!\r\n");
    EXPECT_TRUE(BoxPromptsShown().empty());
}

TEST_F(ReceiptPageTest, AccountTenderPrintsPreviousAndNewBalanceAndBlankStoreGivesThePlaceLine) {
    gStore = {};
    gConfiguration = {};
    SetTenders({kCash, {"Account", 4, 4}});
    // The first Paid is for Cash and is zero, so the whole 25 goes to the account tender.
    host::Transaction& sale = StartSale({{"1002", "Jeans", 25}}, {{0}, {25}});
    host::CustomerInfo who;
    who.id = 1;
    who.accountBalance = Money(75);  // the host shows 100 with this sale's charge
    who.hasChargeAccount = true;
    sale.SetCustomer(who);
    ShowScreen();
    // The balance lines split the 42 columns differently: the labels end at column 27 and the
    // amount has 15. "Previous Balance" is 16 long and so has 11 blanks before it.
    const std::string body = Sp(15) + "Account Tendered" + Sp(11 - Cur(25).size()) + Cur(25) + "\r\n" + Sp(11) +
                             "Previous Balance" + Sp(15 - Cur(100).size()) + Cur(100) + "\r\n" + Sp(16) +
                             "New Balance" + Sp(15 - Cur(125).size()) + Cur(125) + "\r\n";
    EXPECT_NE(gstrReceiptBody.find(body), std::string::npos) << gstrReceiptBody;
    // Change 0 is printed; no savings line without a discount.
    EXPECT_NE(gstrReceiptBody.find(Sp(21) + "Change Due" + Sp(11 - Cur(0).size()) + Cur(0) + "\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(gstrReceiptBody.find("You saved"), std::string::npos);
    // With the store blank, one header line is left. Centring an empty text gives 45 / 2 = 22.5,
    // rounded to 22 blanks. The 30 characters compared are two line ends, that line with its own,
    // and one more line end.
    EXPECT_EQ(Page(kPrinter1).substr(0, 4 + 24 + 2), "\r\n\r\n" + Sp(22) + "\r\n\r\n");
}

// Padding is the field width minus the text length, and a negative count raises error 5. A label
// of 32 in 31 columns gives -1. A footer of 47 gives (45 - 47) / 2 = -1 and fails too, while 46
// gives -0.5, which rounds to 0 and still prints.
TEST_F(ReceiptPageTest, TextWiderThanItsFieldStopsTheReceiptWithTheErrorBox) {
    struct Row {
        const char* id;
        const char* tender;
        std::string footer;
    };
    const Row rows[] = {
        {"tender-label-32", "Twenty Three Chars Card", "ok"},  // 23 + " Tendered" = 32 > 31
        {"footer-47", "Cash", std::string(47, 'F')},
        {"footer-46-fits", "Cash", std::string(46, 'F')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        std::filesystem::remove(opos::SpoolPath(kPrinter1));
        const bool fails = std::string(row.id) != "footer-46-fits";
        gConfiguration.FooterLine1 = row.footer;
        SetTenders({{row.tender, 1}});
        StartSale(kGoods, {{45}});
        std::vector<forms::Step> steps;
        // An answer is scripted only for the rows that raise the box; the last row must pass
        // without one.
        if (fails) steps.push_back(Answer(forms::vbOK, "Error No : 5"));
        ShowScreen(steps);
        // A footer that is too wide also keeps the page off the paper, so body and footer are both
        // built before anything is printed.
        EXPECT_EQ(Printed(kPrinter1).empty(), fails);
        EXPECT_EQ(forms::transcript::Boxes().size(), fails ? 1u : 0u);
        if (fails) {
            EXPECT_EQ(forms::transcript::Boxes()[0].title, "Vx EFT");
        }
    }
}

// Each row sets both printers and lists the expected answers. The number of answers is also the
// expected number of boxes, so a question too many fails the test just as a missing one does.
TEST_F(frmPostTenderTest, PrintStepAsksOnDemandAndPrintsOnEachEnabledPrinter) {
    struct Row {
        const char* id;
        std::string name1;
        int options1;
        std::string name2;
        int options2;
        std::vector<int> answers;
        bool printed1, printed2;
    };
    const std::string q1 = "Would you like to print a receipt on printer 1?";
    const std::string q2 = "Would you like to print a receipt on printer 2?";
    const Row rows[] = {
        {"on-demand-no", kPrinter1, 3, "", 3, {forms::vbNo}, false, false},
        {"both-on-demand-no-twice", kPrinter1, 3, kPrinter2, 3, {forms::vbNo, forms::vbNo}, false, false},
        {"both-on-demand-yes", kPrinter1, 3, kPrinter2, 3, {forms::vbYes, forms::vbYes}, true, true},
        {"printer-1-without-demand", kPrinter1, 2, "", 2, {}, true, false},
        {"both-without-demand", kPrinter1, 2, kPrinter2, 2, {}, true, true},
        {"blank-names", "  ", 3, "", 3, {}, false, false},
        {"not-enabled", kPrinter1, 1, "", 0, {}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        std::filesystem::remove(opos::SpoolPath(kPrinter1));
        std::filesystem::remove(opos::SpoolPath(kPrinter2));
        // Cleared so that the last row can prove that this run set the name.
        gstrOPOSDeviceName.clear();
        SetPrinters(row.name1, row.options1, row.name2, row.options2);
        SetTenders({kCash});
        StartSale(kGoods, {{50}});
        std::vector<forms::Step> steps;
        // The first answer belongs to the question for printer 1 and the second to printer 2. Rows
        // with a single answer have no name for printer 2, so it is not asked about.
        for (std::size_t i = 0; i < row.answers.size(); ++i) steps.push_back(Answer(row.answers[i], i == 0 ? q1 : q2));
        steps.push_back(Call("close enabled", [] { EXPECT_TRUE(Screen().cmdClose.Enabled()); }));
        ShowScreen(steps);
        EXPECT_EQ(forms::transcript::Boxes().size(), row.answers.size());
        EXPECT_EQ(!Printed(kPrinter1).empty(), row.printed1);
        EXPECT_EQ(!Printed(kPrinter2).empty(), row.printed2);
        // Post once at load and once more for each printer that prints; the
        // host stores the sale once.
        EXPECT_EQ(PostCalls(), 1u + (row.printed1 ? 1 : 0) + (row.printed2 ? 1 : 0));
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM [Transaction] WHERE TransactionNumber = ?", {vb::Variant(sale_->Number())}),
                  (std::vector<std::vector<std::string>>{{"1"}}));
        if (row.printed1 && row.printed2) {
            // The second printer gets the same page, so building the receipt again does not add to
            // the text of the first.
            EXPECT_EQ(Page(kPrinter1), Page(kPrinter2));
        }
        if (std::string(row.id) == "not-enabled") {
            // The device name is taken from printer 1 even though its options do not allow
            // printing and nothing is printed.
            EXPECT_EQ(gstrOPOSDeviceName, kPrinter1);
        }
    }
}

TEST_F(frmPostTenderTest, AfterThePageComeBarCodeFooterAustralianTextAndCut) {
    // A logo picture on drive C.
    files::MappedPath logo;
    ASSERT_EQ(files::ResolveWindowsPath("C:\\logo.bmp", logo), files::PathStatus::Ok);
    // The file has to exist for the logo to be set up; with no logo in the store the set-up fails,
    // as the spool test shows, and no bitmap is printed.
    std::ofstream(logo.host, std::ios::binary) << "BM" << std::string(60, '\0');
    struct Row {
        const char* id;
        int provider;
    };
    for (const Row& row : {Row{"australian", 1}, Row{"uk", 2}}) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove(opos::SpoolPath(kPrinter1));
        db_->Execute("DELETE FROM [Transaction]");
        // A stored sale numbered 56 makes the new one 57, which fixes the data expected in the bar
        // code.
        Run("INSERT INTO [Transaction] (TransactionNumber, BatchNumber, [Time]) VALUES (56, 101, '2026-01-01 10:00:00')");
        gLocalSettings.gintProgramActivateValue = row.provider;
        // Filled for both rows, so the second one proves that the provider setting decides about
        // printing this text, not whether there is any.
        gstrAUSLastReceipt = "POS Receipt\r\nAPPROVED 00\r\n\r\n";
        gStore = {};
        gStore.StoreLogo = "C:\\logo.bmp";
        gConfiguration = {};
        gConfiguration.FooterLine1 = "Thank you";
        SetTenders({kCash});
        StartSale(kGoods, {{45}});
        ASSERT_EQ(sale_->Number(), 57);
        ShowScreen();
        const auto printed = Printed(kPrinter1);
        std::vector<std::string> ops;
        for (const auto& r : printed) ops.push_back(r.op);
        // Logo, page, bar code, a line end and the footer. The Australian receipt adds two text
        // records after the footer, and the cut comes last in both cases.
        std::vector<std::string> expectedOps = {"bitmap", "text", "barcode", "text", "text"};
        if (row.provider == 1) expectedOps.insert(expectedOps.end(), {"text", "text"});
        expectedOps.push_back("cut");
        // An ASSERT, because the checks below reach into the list by index.
        ASSERT_EQ(ops, expectedOps);
        EXPECT_EQ(printed[0].Text("file"), "C:\\logo.bmp");
        EXPECT_EQ(printed[0].Number("width"), 1100);
        EXPECT_EQ(printed[0].Number("alignment"), -2);
        const auto& bar = printed[2];
        EXPECT_EQ(bar.Number("station"), 2);
        EXPECT_EQ(bar.Text("data"), "57");
        EXPECT_EQ(bar.Number("symbology"), 110);
        EXPECT_EQ(bar.Number("height"), 750);
        EXPECT_EQ(bar.Number("width"), 6);
        EXPECT_EQ(bar.Number("alignment"), -2);
        EXPECT_EQ(bar.Number("textPosition"), -13);
        EXPECT_EQ(printed[3].Text("data"), "\r\n");
        // The footer is followed by six line ends before the cut.
        EXPECT_EQ(printed[4].Text("data"), Sp(18) + "Thank you\r\n" + "\r\n\r\n\r\n\r\n\r\n\r\n");
        if (row.provider == 1) {
            EXPECT_EQ(printed[5].Text("data"), gstrAUSLastReceipt);
            EXPECT_EQ(printed[6].Text("data"), "\x1b|fP");
        }
        EXPECT_EQ(printed.back().Number("percentage"), 100);
    }
}

TEST_F(frmPostTenderTest, SpoolOfAPostedSaleShowsTheReceiptPrintersLifeInOrder) {
    // Each device step of the posting screen's printer (from its claim of
    // 1000 ms on; the host's own receipt comes before), and each run of
    // printed records as one "print".
    const auto steps = [] {
        std::vector<std::string> out;
        for (const auto& r : opos::ReadSpool(kPrinter1)) {
            if (r.kind == "device") {
                // A claim with this timeout starts the part of interest. All earlier steps are
                // dropped except the latest, which is the open belonging to this claim.
                if (r.op == "claim" && r.Number("timeout") == 1000 && !out.empty()) out = {out.back()};
                out.push_back(r.op + (r.Number("result") != 0 ? " failed " + std::to_string(r.Number("result")) : ""));
            } else if (out.empty() || out.back() != "print") {
                // Consecutive print records become a single entry, so the expected list does not
                // depend on how many records a receipt has.
                out.push_back("print");
            }
        }
        return out;
    };
    gStore = {};
    SetPrinters(kPrinter1, 2, "", 2);
    // Cash alone with the exact amount keeps the receipt plain; this test is about the order of
    // the device steps.
    SetTenders({kCash});
    StartSale(kGoods, {{45}});
    ShowScreen();
    EXPECT_NE(opos::PaperText(kPrinter1).find("Sales Receipt"), std::string::npos);
    // The logo's set-up fails for a store without a logo; the screen leaves
    // its printer open until it goes.
    EXPECT_EQ(steps(), (std::vector<std::string>{"open", "claim", "enable", "setbitmap failed 109", "print"}));
    // This drops the test's reference to the closed form. The form goes with it and gives the
    // printer back: disable, release, close.
    screen_.Reset();
    EXPECT_EQ(steps(), (std::vector<std::string>{"open", "claim", "enable", "setbitmap failed 109", "print", "disable",
                                                 "release", "close"}));
}

TEST_F(frmPostTenderTest, ClaimThatFailsSaysPrinterIsAlreadyOpenAndTheOtherPrinterPrints) {
    // The first name is not a registered device, so its claim fails. The second printer is valid
    // and must print in spite of that.
    SetPrinters("NoSuchPrinter", 2, kPrinter2, 2);
    SetTenders({kCash});
    StartSale(kGoods, {{45}});
    ShowScreen({Answer(forms::vbOK, "Printer Is Already Open.")});
    ASSERT_EQ(BoxPromptsShown().size(), 1u);
    EXPECT_EQ(BoxPromptsShown()[0], "Printer Is Already Open.");
    EXPECT_TRUE(opos::ReadSpool("NoSuchPrinter").empty());
    EXPECT_FALSE(Page(kPrinter2).empty());
}

TEST_F(frmPostTenderTest, CardSlipPrintsBeforeTheLogoForTenderTypeFour) {
    // The slip depends on this value being in gPaymentMode before the screen opens. The name and
    // the amount on the slip also come from here: it shows 12.5, not the 25 on the Visa line.
    gPaymentMode.TenderType = 4;
    gPaymentMode.TenderName = "Visa";
    gPaymentMode.TransactionAmount = 12.5;
    gConfiguration = {};
    gConfiguration.CreditCardLine1 = "I agree to pay";
    gConfiguration.CreditCardLine2 = "the above amount";
    gStore = {};
    SetTenders({kCash, kVisa});
    StartSale(kGoods, {{20}, {25, 0, "4111111111111111", "A9"}});
    ShowScreen();
    std::vector<opos::SpoolRecord> all;
    for (const auto& record : opos::ReadSpool(kPrinter1)) {
        if (record.kind == "opos") all.push_back(record);
    }
    // Starts at the size of the list to mean "not found", so the ASSERT after the search fails
    // when there is no slip. It also guarantees the two records after the slip that are read
    // below.
    std::size_t slip = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Capital letters tell the slip from the page, which prints "Auth: ".
        if (all[i].op == "text" && all[i].Text("data").find("AUTH: ") != std::string::npos) slip = i;
    }
    ASSERT_LT(slip + 2, all.size());
    // Same block as in ReceiptPageTest, but the sale has no customer, so nothing follows the
    // account label.
    const std::string info = "Transaction #:" + Sp(6) + std::to_string(sale_->Number()) + "\r\nAccount #:" + Sp(10) +
                             "\r\nDate: " + gTransactionInfo.TransactionDate +
                             Sp(14 - gTransactionInfo.TransactionDate.size()) + "Time: " +
                             gTransactionInfo.TransactionTime + "\r\nCashier: 100" + Sp(8) + "Register#:1\r\n";
    // AUTH is empty although the entry carries "A9". The amount is printed as a plain number, not
    // as currency, and the header is the single blank line of a store without data.
    const std::string expected = "\r\n\r\n" + Sp(22) + "\r\n\r\n\r\n" + info + "Visa: XXXXXXXXXXXX1111\r\nAUTH: \r\n" +
                                 "AMOUNT: 12.5\r\n\r\n\r\n\r\nX" + std::string(35, '_') +
                                 "\r\nI agree to pay\r\nthe above amount\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    EXPECT_EQ(all[slip].Text("data"), expected);
    EXPECT_EQ(all[slip + 1].op, "cut");
    EXPECT_NE(all[slip + 2].Text("data").find("Sales Receipt"), std::string::npos);
}

TEST_F(frmPostTenderTest, ClosePlainSaleRemovesEntriesResetsTendersAndStartsAFreshSale) {
    SetTenders({kCash, kVisa});
    host::Transaction& sale = StartSale({{"1001", "T-Shirt", 20}, {"1002", "Jeans", 25}, {"2001", "Socks", 5}},
                                        {{50}});
    // A type other than 1, so that the SetTransactionType(1) in the list below stands for a real
    // change.
    sale.SetType(2);
    const std::int32_t number = sale.Number();
    ShowScreen();
    // Entries are removed from the last to the first; removing position 1 first would shift the
    // others and leave the remaining numbers wrong. Both tenders are reset, also the Visa that was
    // not used.
    const std::vector<std::string> close = {"Transaction.Entries.Remove(3)",
                                            "Transaction.Entries.Remove(2)",
                                            "Transaction.Entries.Remove(1)",
                                            "Tender(1).Reset",
                                            "Tender(2).Reset",
                                            "Transaction.Shipping.Carrier = Nothing",
                                            "Transaction.ClearCustomer",
                                            "Transaction.SetTransactionType(1)",
                                            "InitializeTransaction"};
    EXPECT_EQ(CallsAfterLastPost(), close);
    // The sale can still be read here because sale_ holds it, although the session has moved on to
    // a new transaction.
    EXPECT_TRUE(sale.GetEntries().Lines().empty());
    // The close handling has to clear these globals; otherwise the next sale would start with the
    // old session and tender entries.
    EXPECT_FALSE(gobjSession);
    EXPECT_FALSE(gobjTender);
    EXPECT_FALSE(gcolTenderEntries);
    EXPECT_FALSE(gobjTenderEntry);
    EXPECT_EQ(host_->GetSession()->CurrentTransaction()->Number(), number + 1);
    // Closing unloads the form but does not destroy it, since screen_ still refers to it and it
    // can be asked for its state.
    EXPECT_FALSE(Screen().IsLoaded());
}

TEST_F(Vur2009PostTenderTest, CloseRecalledTypeFiveSaleRecallsItAgainWithoutTenderReset) {
    SetTenders({kCash, kVisa});
    host::Transaction& sale = StartSale({{"1001", "T-Shirt", 20}, {"1002", "Jeans", 25}}, {{45}});
    sale.SetType(5);
    // Type 5 alone is not what this test is about: the sale is also marked as recalled, and on the
    // newer host the close handling then recalls it by its number.
    sale.SetRecall(true, 5, 3);
    const std::int32_t number = sale.Number();
    ShowScreen();
    // The recall comes before the entries are removed, and they again go from the last to the
    // first. Unlike for the plain sale, there is no tender reset and no call on the shipping
    // carrier.
    const std::vector<std::string> close = {"Transaction.ClearSalesRep",
                                            "RecallTransaction(2, " + std::to_string(number) + ")",
                                            "Transaction.SetTransactionType(5)",
                                            "Transaction.ClearCustomer",
                                            "Transaction.Entries.Remove(2)",
                                            "Transaction.Entries.Remove(1)",
                                            "InitializeTransaction"};
    EXPECT_EQ(CallsAfterLastPost(), close);
    EXPECT_FALSE(sale.HasSalesRep());
    EXPECT_FALSE(gobjSession);
    EXPECT_FALSE(gobjTender);
    EXPECT_FALSE(gcolTenderEntries);
}

// The same recalled type 5 sale with version 0: neither ClearSalesRep nor RecallTransaction is
// called. The type, the customer and the entries are handled as on the newer host, again without a
// tender reset.
TEST_F(frmPostTenderTest, RecalledTypeFiveOnAnOlderHostIsNotRecalledAgain) {
    SetTenders({kCash});
    host::Transaction& sale = StartSale({{"1001", "T-Shirt", 20}}, {{20}});
    sale.SetType(5);
    sale.SetRecall(true, 5, 3);
    ShowScreen();
    const std::vector<std::string> close = {"Transaction.SetTransactionType(5)", "Transaction.ClearCustomer",
                                            "Transaction.Entries.Remove(1)", "InitializeTransaction"};
    EXPECT_EQ(CallsAfterLastPost(), close);
    EXPECT_TRUE(sale.HasSalesRep());  // ClearSalesRep only above 1.1
}

} // namespace
} // namespace vx::eft
