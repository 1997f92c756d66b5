// frmSADrovanPopUPTest.cpp - the South-African screen driven as the host
// drives it: the card authorisation (or CABridge's direct call) by ProgID,
// the simulated agent on its socket, the scripted operator on the screen,
// the skim window, the keyboard card window and the signature question, and
// the print-receipt hook storing the account history.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "eft/data/clsAccountHistories.h"
#include "eft/data/KeptApprovals.h"
#include "eft/data/clsEncrypt.h"
#include "eft/session/TillEvents.h"
#include "eft/session/clsShowTender.h"
#include "eft/data/modSessionStartup.h"
#include "eft/south_africa/SAKeptApprovals.h"
#include "eft/session/PopupShared.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/tests/SAPopupTest.h"
#include "eft/testing/RootScan.h"
#include "host/PosHost.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Form.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Format.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;
using forms::step::Wait;

// The full request order of an approved sale. The first six calls set the transaction up, and the
// commit comes only after the card is read and checked. The signature is asked between the first
// slip and gf_confirm, so a refusal can still be aborted.
const std::vector<std::string> kApprovedSale = {
    "ft2_open_transaction", "gf_set_subtenant", "gf_set_line_of_business", "gf_set_workstation", "gf_set_till",
    "gf_set_cashier", "ft_set_purchase_amount", "gf_get_token_details", "ft_set_skim_validation",
    "gf_get_token_expiry_date", "ft4_commit_transaction", "gf_print", "gf_confirm", "gf_print"};

// Drives the screen through its entry points against the simulated agent. Steps are queued before
// the call, because the entry returns only when the operator has closed the screen. Each test gets
// a sale with a customer, and tests add an entry where the kind of sale depends on one.
class frmSADrovanPopUPTest : public SAPopupTest {
protected:
    void SetUp() override {
        SAPopupTest::SetUp();
        if (HasFatalFailure()) return;
        host::CustomerInfo customer;
        // This id must come out again in the CustomerID column of the stored account history.
        customer.id = 12;
        customer.firstName = " Thandi ";
        customer.lastName = "Mokoena";
        Sale().SetCustomer(customer);
    }
    // An approved reader sale of the operator: digits, "Yes", Close.
    std::vector<forms::Step> ApprovedSale(std::function<void()> check = {}) {
        // The steps run in the order the screen needs them: card, signature, result. `check` runs
        // while the result is still showing, before Close.
        return Then(Then(ReaderCard(), {Signature(true)}), ResultAndClose(std::move(check)));
    }
    // The keyboard card window's keyed card, with what the window holds
    // before OK (`more`).
    static std::vector<forms::Step> KeyedCard(std::function<void()> more = {}) {
        // Works only after the agent has answered gf_get_token_details with 32037, which is what
        // brings up the keyboard window. The wait gives that exchange time before the first box is
        // typed into.
        std::vector<forms::Step> steps = {Wait(200), Type("frmUSKeyboardMSR.txtPAN", "5200000000000007"),
                                          Type("frmUSKeyboardMSR.txtExpiryMonth", "11"),
                                          Type("frmUSKeyboardMSR.txtExpiryYear", "29"),
                                          Type("frmUSKeyboardMSR.txtCVV", "123")};
        // An empty function adds no step. Otherwise it runs after the card is typed and before OK,
        // the last moment at which the window's values can still be changed.
        if (more) steps.push_back(Call("the window's other values", std::move(more)));
        steps.push_back(Click("frmUSKeyboardMSR.cmdok"));
        return steps;
    }
    // The budget-period switch turned on once the card authorisation has
    // made the run's provider objects.
    static forms::Step BudgetPeriodsOn() {
        return Call("budget periods on", [] { BudgetPeriods(true); });
    }
    // A load's agent calls (no budget, cash-back, gratuity, receipt or
    // confirmation), no question, and its one stored row.
    void ExpectLoadCommittedAndStored() {
        // The list is compared whole, so an extra call fails as well as a missing one. The amount
        // goes by ft_set_payment_amount, not as a purchase, and the commit is the last request:
        // nothing is confirmed or printed here.
        EXPECT_EQ(RequestNames(), (std::vector<std::string>{"ft2_open_transaction", "gf_set_subtenant",
                                                            "gf_set_line_of_business", "gf_set_workstation",
                                                            "gf_set_till", "gf_set_cashier", "ft_set_payment_amount",
                                                            "gf_get_token_details", "ft4_commit_transaction"}));
        EXPECT_TRUE(Prompts().empty()) << "no signature question" << forms::transcript::Text();
        // The row is what the print-receipt hook later works from. It holds the agent's
        // transaction number 31 and the transaction key, while the till's own transaction number
        // is still 0.
        const auto rows = Rows("SELECT CorvaneTransNo, RMSTransactionNo, RctData, ProFlag FROM VxEFT_CorvaneTrans");
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 4u);
        EXPECT_EQ(rows[0][0], "31");
        EXPECT_EQ(rows[0][1], "0");
        // The key is compared without the blanks around it, because the stored text may carry the
        // padding of the agent's reply.
        EXPECT_EQ(vb::Trim(rows[0][2]), "K-7731");
        EXPECT_EQ(rows[0][3], "0");
    }
    static std::string Brief(std::int32_t code) {
        // The translation is written into a buffer the caller supplies, so the text needs its full
        // length beforehand. Trimming removes the blanks left over.
        std::string text(512, ' ');
        DrovanApi::gf_translate_rc(code, text);
        return vb::Trim(text);
    }
    static const forms::BoxRecord* Box(const std::string& prompt) {
        // The record is copied into a static so that the returned pointer outlives the loop. The
        // next call overwrites it, so a result must be used before Box is called again. The first
        // box with that prompt wins, and none gives nullptr.
        static forms::BoxRecord found;
        for (const auto& box : forms::transcript::Boxes()) {
            if (box.prompt == prompt) {
                found = box;
                return &found;
            }
        }
        return nullptr;
    }
};

TEST_F(frmSADrovanPopUPTest, ApprovedCreditSaleThroughCardAuth) {
    AddEntry();
    // The caption checks for cash-back below depend on this switch.
    CashBack(false);
    // The checks run in a step, because the labels can only be read as the operator sees them
    // while the screen is open.
    Script(ApprovedSale([] {
        frmSADrovanPopUP& p = Popup();
        EXPECT_EQ(p.lblAmount.Caption(), vb::FormatCurrency(vb::Variant(vb::Currency::FromWhole(25))));
        EXPECT_EQ(p.lblApprovalCode.Caption(), Exch().ResultCode);
        EXPECT_EQ(p.lblApprovalCode.Caption(), "X9");
        EXPECT_EQ(p.lblResultDescription.Caption(), "Task Completed Successfully !");
        EXPECT_EQ(p.lblAVSCaption.Caption(), "Transaction Key");
        // The label shows the key as it arrived, padding included, so only the comparison trims
        // it.
        EXPECT_EQ(vb::Trim(p.lblAVSDescription.Caption()), "K-7731");
        EXPECT_TRUE(p.lblAVSDescription.Visible());
        EXPECT_TRUE(p.cmdCancel.Visible());
        // The same button serves as Cancel during the run and as Close once there is a result, so
        // closing the screen is always scripted as a click on cmdCancel.
        EXPECT_EQ(p.cmdCancel.Caption(), "&Close");
        EXPECT_FALSE(p.cmdok.Visible());
        EXPECT_FALSE(p.cmdHelp.Visible());
        EXPECT_EQ(forms::Screen::ActiveControl(), &p.cmdCancel);
        EXPECT_FALSE(p.lblCashBack.Visible()) << "cash-back is off in the settings";
        EXPECT_FALSE(p.lblCashBackC.Visible());
        EXPECT_FALSE(p.lblGratuity.Visible()) << "gratuity is not 1 in the settings";
        EXPECT_FALSE(p.lblGratuityC.Visible());
        EXPECT_TRUE(gblnSuccess);
    }));

    EXPECT_TRUE(Authorise(25)) << forms::transcript::Text();

    EXPECT_EQ(RequestNames(), kApprovedSale);
    const auto lines = RequestLines();
    // Asserted before the fixed indexes below, which are positions in kApprovedSale: 6 is the
    // amount, 11 and 13 are the two slips.
    ASSERT_EQ(lines.size(), kApprovedSale.size());
    // The 31 is the number the agent gave when the transaction was opened. The till's 25 becomes
    // 2500.
    EXPECT_EQ(lines[6], "?|ft_set_purchase_amount|31|2500|") << "in cents";
    // The two slips differ only in the fourth field, 1 before gf_confirm and 2 after it.
    EXPECT_EQ(lines[11], "?|gf_print|31|42|1|1024|");
    EXPECT_EQ(lines[13], "?|gf_print|31|42|2|1024|");
    const auto* box = Box("Is signature Verified?");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, "Vx EFT - Request");
    EXPECT_EQ(RecordText("AuthorisationCode"), "X9");
    // The caller finds the transaction key in InvoiceErrorField, untrimmed, exactly as the
    // exchange holds it. The name of the field says nothing about that use.
    EXPECT_EQ(RecordText("InvoiceErrorField"), Exch().strDrvTransKey);
    EXPECT_EQ(vb::Trim(RecordText("InvoiceErrorField")), "K-7731");
    EXPECT_EQ(RecordText("Pan"), "4111111111111111");
    EXPECT_EQ(RecordText("Result"), "X9");
    // Both log lines are expected because they bracket the entry. Having only the first would mean
    // that the entry did not run to its end.
    const auto log = HostSaleTest::LogLines();
    for (const char* line : {"---------------------- Inside SA Form Automatic  1 ----------",
                             "---------------------- Inside SA Form Automatic  2 ----------"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

TEST_F(frmSADrovanPopUPTest, PreRecordedHandsBackTheResultAndNothingWhenCancelled) {
    AddEntry();
    Script(ApprovedSale());
    EXPECT_TRUE(CallEntry("PreRecorded", 25)) << forms::transcript::Text();
    EXPECT_EQ(RecordText("Pan"), "4111111111111111");
    EXPECT_EQ(RecordText("AuthorisationCode"), "X9");

    // With nothing to pay no screen opens, so no steps are scripted. The entry reports false.
    EXPECT_FALSE(CallEntry("PreRecorded", 0, 0));
    // The record is compared with a newly created one instead of with literals, so each field is
    // held to its own default whatever its type.
    const vb::ObjectRef fresh = com::CreateObject("EFT.OutRecord");
    for (const char* field : {"Result", "AuthorisationCode", "Message", "cAmount", "cCash"})
        EXPECT_EQ(RecordText(field), vb::CStr(com::Get(fresh, field))) << field << ": nothing is copied";
    const auto log = HostSaleTest::LogLines();
    for (const char* line : {"---------------------- Inside SA Form PreRecorded start 1 ----------",
                             "---------------------- Inside SA Form PreRecorded start 2 ----------",
                             "---------------------- Inside SA Form PreRecorded start 3 ----------"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

TEST_F(frmSADrovanPopUPTest, AccountHistoryOfApprovedSalesReachesTheTableAtTheReceipt) {
    AddEntry();
    Run("DELETE FROM VxEFT_AccountHistory");
    // The steps are used up by the sale they drive, so each sale needs its own script before the
    // call.
    Script(ApprovedSale());
    ASSERT_TRUE(Authorise(25)) << forms::transcript::Text();
    Script(ApprovedSale());
    ASSERT_TRUE(Authorise(40.5, 5)) << forms::transcript::Text();
    // From here on the agent declines the commit, so the third sale ends in the refusal box and
    // not in the signature question.
    Reply("ft4_commit_transaction", {"!|ft4_commit_transaction|32011|"});
    Script(Then(Then(ReaderCard(), {Answer(forms::vbOK, "does not approve this sale")}), ResultAndClose()));
    EXPECT_FALSE(Authorise(10)) << forms::transcript::Text();

    ASSERT_TRUE(gobjAccountHistories);
    // Histories pile up in memory during the sales, and the table was emptied above. The rows read
    // below can therefore come only from the receipt.
    EXPECT_EQ(gobjAccountHistories->Count(), 2) << "a declined sale adds none";
    ASSERT_TRUE(gobjAccountHistory);
    EXPECT_TRUE(gobjAccountHistory->SaveToDB);
    // The receipt is the point at which the collected histories are written, and SaveToDB has to
    // be set by then.
    EXPECT_TRUE(PrintReceipt());
    const auto rows = Rows(
        "SELECT TransactionType, Amount, CashBack, Gratuity, ResultCode, CustomText1, CustomText3, "
        "CustomText4, CustomNumber1, CustomNumber2, CustomerID, AccountNumber FROM VxEFT_AccountHistory ORDER BY ID");
    ASSERT_EQ(rows.size(), 2u);
    struct Expected {
        const char* type;
        double amount, cash;
    };
    // The kind follows from the cash: 25 without cash is stored as type 1, and 40.5 with 5 cash as
    // type 3.
    const Expected expected[] = {{"1", 25, 0}, {"3", 40.5, 5}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& r = rows[i];
        ASSERT_EQ(r.size(), 12u);
        EXPECT_EQ(r[0], expected[i].type);
        EXPECT_DOUBLE_EQ(vb::CDbl(vb::Variant(r[1])), expected[i].amount) << "as the caller passed it";
        EXPECT_DOUBLE_EQ(vb::CDbl(vb::Variant(r[2])), expected[i].cash);
        EXPECT_DOUBLE_EQ(vb::CDbl(vb::Variant(r[3])), 0);
        // Column names and contents differ here. ResultCode holds the transaction key without
        // blanks, CustomText1 the agent's result code, and CustomText3 the key once more with its
        // blanks.
        EXPECT_EQ(r[4], "K-7731") << "the key trimmed";
        EXPECT_EQ(r[5], "X9") << "the agent's result code";
        EXPECT_EQ(vb::Trim(r[6]), "K-7731");
        EXPECT_GT(r[6].size(), r[4].size()) << "the key as stored, blanks kept";
        EXPECT_EQ(r[7], "WS7");
        EXPECT_DOUBLE_EQ(vb::CDbl(vb::Variant(r[8])), 0) << "no budget period";
        EXPECT_DOUBLE_EQ(vb::CDbl(vb::Variant(r[9])), 0);
        // The customer that the fixture put on the sale.
        EXPECT_EQ(r[10], "12");
    }
}

TEST_F(frmSADrovanPopUPTest, KeyedDebitSaleKeepsNoPinAndStoresTheAddressCodedOnce) {
    AddEntry();
    Run("DELETE FROM VxEFT_AccountHistory");
    // This answer sends the run to the keyboard window instead of taking a card from the reader.
    Reply("gf_get_token_details", {"!|gf_get_token_details|32037|"});
    // The exchange is shared between sales, so it is first filled with a PIN and a card number
    // that do not belong to this one. The run has to clear or replace both.
    Script(Then(Then({Call("a PIN and a card an earlier sale left", [] {
                          Exch().PIN = "9876";
                          Exch().strDrvPanNo = "4000000000000002    ";
                      })},
                     KeyedCard([] {
                    // A window that reads the cardholder's address and a
                    // debit card's PIN hands them over in the record.
                    Keyboard().txtAddress.Text("12 Long Street");
                    Keyboard().txtZIPCode.Text("8001");
                    // A reference to the screen's own record, not a copy. What is set here is what
                    // the screen reads when the keyboard window closes.
                    clsTrackData& record = *Popup().m_objTrackData;
                    record.PIN = "4321";
                    // The card type is set by hand, so the run is treated as a debit sale although
                    // the card was only keyed.
                    record.CardType = clsSADrovanExch::DebitCard;
                })),
                Then({Signature(true)}, ResultAndClose())));

    EXPECT_TRUE(Authorise(30, 10)) << forms::transcript::Text();

    // Covers both PINs: the old 9876 and the 4321 handed over in this run.
    EXPECT_EQ(Exch().PIN, "") << "no PIN stays on the shared exchange";
    EXPECT_EQ(RecordText("Pan"), "5200000000000007") << "the keyed card, not an earlier sale's";
    const auto lines = RequestLines();
    // Of 30 with 10 cash, the cash part goes as a payment amount of 1000 cents.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "?|ft_set_payment_amount|31|1000|"), lines.end())
        << ::testing::PrintToString(lines);
    // The PIN must not appear in any request line, whatever the function.
    for (const std::string& line : lines) EXPECT_EQ(line.find("4321"), std::string::npos) << line;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "?|gf_confirm|31|"), lines.end());
    EXPECT_TRUE(PrintReceipt());
    const auto rows = Rows("SELECT Street, Zip FROM VxEFT_AccountHistory");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 2u);
    // One decoding gives the plain address. Had the address been coded twice on its way to the
    // table, a single DeCode would still return coded text.
    EXPECT_EQ(gobjEncrypt->DeCode(rows[0][0]), "12 Long Street");
    EXPECT_EQ(gobjEncrypt->DeCode(rows[0][1]), "8001");
}

TEST_F(frmSADrovanPopUPTest, KindsAndRefusalsOfTheScreensEntry) {
    struct Row {
        const char* id;
        bool entries;
        int transactionType;
        bool cashBack;
        bool notPresent;
        double amount, cash;
        const char* message;          // "" none
        // Also stands for the expected return value: a run that starts is approved in this table,
        // and a refused entry returns false.
        bool run;                     // the agent transaction is started
        std::vector<std::string> sent; // request lines that must be among those sent
        // Amount and cash are passed by reference, so the caller sees what the entry did to them.
        // Most rows keep their values; the cash advance changes both.
        double amountAfter, cashAfter;
    };
    // Some rows traced: a refund of -10 is sent as 1000, without the sign. Without sale entries 20
    // turns into a cash advance, so the amount comes back 0 and the cash 20. 1234567.12 is sent as
    // 123456712, while one more digit before the point is refused.
    const Row rows[] = {
        {"nothing to pay", true, 1, true, false, 0, 0, "", false, {}, 0, 0},
        {"refund", true, 1, true, false, -10, 0, "", true, {"?|ft2_set_refund_amount|31|1|1000|"}, -10, 0},
        {"refund with cash", true, 1, true, false, -10, 5, "CashBack is not supported with Refund", false, {}, -10, 5},
        {"no entries: cash advance", false, 1, true, false, 20, 0, "", true, {}, 0, 20},
        {"account payment with cash", false, 15, true, false, 20, 5, "", true, {"?|ft_set_purchase_amount|31|2000|"},
         20, 5},
        {"too long", true, 1, true, false, 12345678.12, 0, "Please enter valid amount", false, {}, 12345678.12, 0},
        {"longest", true, 1, true, false, 1234567.12, 0, "", true, {"?|ft_set_purchase_amount|31|123456712|"},
         1234567.12, 0},
        {"cash, customer not present", true, 1, true, true, 20, 5,
         "CashBack is not supported when customer is not present", false, {}, 20, 5},
        {"cash with cash-back off", true, 1, false, false, 20, 5, "CashBack is not supported.", false, {}, 20, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto& entries = Sale().GetEntries().Lines();
        // The sale is shared by the rows. An entry is added only if there is none, so repeated
        // rows do not pile entries up.
        if (row.entries && entries.empty()) AddEntry();
        if (!row.entries) entries.clear();
        // Type and both switches are set in each row, because the values of the row before would
        // otherwise stay in force.
        Sale().SetType(row.transactionType);
        CashBack(row.cashBack);
        NotPresent(row.notPresent);
        // Requests and boxes are counted over the whole test. These marks let each row look only
        // at what it caused itself.
        const std::size_t before = RequestLines().size();
        const std::size_t boxes = forms::transcript::Boxes().size();
        if (row.run) Script(Then(ReaderCard(), {Signature(true), Wait(1000), Click("frmSADrovanPopUP.cmdCancel")}));
        // An empty message means the entry asks nothing, so no answer is queued that a later row
        // might find waiting.
        if (*row.message) Script({Answer(forms::vbOK, row.message)});

        const bool approved = CallEntry("Automatic", row.amount, row.cash);

        EXPECT_EQ(approved, row.run) << forms::transcript::Text();
        // A refusal shows one box and a run shows one, the signature question. Nothing to pay
        // shows neither.
        EXPECT_EQ(forms::transcript::Boxes().size() - boxes, (*row.message ? 1u : 0u) + (row.run ? 1u : 0u));
        const auto sent = RequestLines(before);
        // Refusals happen before the agent is called at all, so there is no open transaction left
        // to abort.
        EXPECT_EQ(sent.empty(), !row.run);
        for (const std::string& line : row.sent)
            EXPECT_NE(std::find(sent.begin(), sent.end(), line), sent.end()) << line;
        EXPECT_EQ(cAmount(), Money(row.amountAfter));
        EXPECT_EQ(cCash(), Money(row.cashAfter));
        if (std::string(row.id) == "nothing to pay") {
            // The cleared result fields reach the caller.
            for (const char* field : {"Result", "AuthorisationCode", "Message"}) EXPECT_EQ(RecordText(field), "");
            // The amount is compared with a new record's default, since an empty currency need not
            // read as empty text.
            EXPECT_EQ(RecordText("cAmount"), vb::CStr(com::Get(com::CreateObject("EFT.OutRecord"), "cAmount")));
        }
        if (std::string(row.id) == "cash with cash-back off") {
            // This refusal comes before the record is filled, so not even a card number may show
            // up in it.
            EXPECT_EQ(RecordText("Pan"), "") << "the record is untouched";
            EXPECT_EQ(RecordText("Result"), "");
        }
    }
}

TEST_F(frmSADrovanPopUPTest, ACashOnlyRunNeverSendsTheKindOfTheRefundBeforeIt) {
    AddEntry();
    // A refund goes first so that the exchange is left holding its kind when the next run begins.
    Script(Then(ReaderCard(), {Signature(true), Wait(1000), Click("frmSADrovanPopUP.cmdCancel")}));
    ASSERT_TRUE(CallEntry("Automatic", -10, 0)) << forms::transcript::Text();
    // Taken after the refund, since the refund's own requests would fail the search for the word
    // below.
    const std::size_t before = RequestLines().size();
    Script(Then(ReaderCard(), {Signature(true), Wait(1000), Click("frmSADrovanPopUP.cmdCancel")}));

    EXPECT_TRUE(CallEntry("Automatic", 0, 15)) << forms::transcript::Text();

    const auto sent = RequestLines(before);
    for (const std::string& line : sent) EXPECT_EQ(line.find("refund"), std::string::npos) << line;
    // No amount and 15 in cash: the run sends the cash alone, as a payment of 1500 cents.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "?|ft_set_payment_amount|31|1500|"), sent.end())
        << ::testing::PrintToString(sent);
}

TEST_F(frmSADrovanPopUPTest, FailuresShowTheErrorAndEndTheAgentTransaction) {
    AddEntry();
    struct Row {
        const char* id;
        // Replaces answers for this row only; the approving ones are set again before each row.
        std::vector<std::pair<std::string, std::string>> replies;
        std::vector<forms::Step> steps;
        // Only the end of the exchange is compared, because the rows fail at different points and
        // their beginnings differ in length.
        std::vector<std::string> tail;  // the last request names
        std::int32_t code;              // the error code shown, 0: not checked
        const char* description;        // "" the brief text of `code`
    };
    // Makes the step that checks the error view. Code and text are captured by value, because the
    // step runs later, when the screen is open and this call has long returned.
    auto failedView = [](std::int32_t code, std::string description) {
        return Call("the error view", [code, description] {
            frmSADrovanPopUP& p = Popup();
            EXPECT_EQ(p.lblApprovalCodeC.Caption(), "Error Code ");
            EXPECT_EQ(p.lblApprovalCode.Caption(), std::to_string(code));
            EXPECT_EQ(p.lblResultDescriptionC.Caption(), "Error Description ");
            // An empty description skips the text check and leaves only the code and the layout to
            // be compared.
            if (!description.empty()) {
                EXPECT_EQ(p.lblResultDescription.Caption(), description);
            }
            EXPECT_FALSE(p.cmdok.Visible());
            EXPECT_FALSE(p.lblAVSCaption.Visible());
            EXPECT_FALSE(p.lblAVSDescription.Visible());
            EXPECT_TRUE(p.cmdCancel.Enabled());
            EXPECT_EQ(p.cmdCancel.Caption(), "&Close");
        });
    };
    // Wherever the run fails, ft_abort_transaction follows, and then a slip. With the signature
    // refused the commit had already been approved, so a first slip stands between the commit and
    // the abort.
    const Row rows[] = {
        {"declined at commit",
         {{"ft4_commit_transaction", "!|ft4_commit_transaction|32011|"}},
         Then(ReaderCard(), {Answer(forms::vbOK, "code \"32011\""), Wait(1000), failedView(32011, Brief(32011)),
                             Click("frmSADrovanPopUP.cmdCancel")}),
         {"ft4_commit_transaction", "ft_abort_transaction", "gf_print"},
         32011,
         ""},
        {"signature not verified",
         {},
         Then(ReaderCard(), {Signature(false), Wait(1000), Call("cancelled", [] {
                                 EXPECT_EQ(Popup().lblResultDescription.Caption(), "Transaction Cancelled");
                             }),
                             Click("frmSADrovanPopUP.cmdCancel")}),
         {"ft4_commit_transaction", "gf_print", "ft_abort_transaction", "gf_print"},
         0,
         ""},
        {"reader busy",
         {{"gf_get_token_details", "!|gf_get_token_details|32044|"}},
         {Call("Cancel is disabled", [] { EXPECT_FALSE(Popup().cmdCancel.Enabled()); }), Wait(200),
          Call("the start failed without an abort", [] {
              // Cancel was disabled while the start was running. It has to come back after a
              // failed start, or the operator could not leave the screen.
              EXPECT_TRUE(Popup().cmdCancel.Enabled());
              EXPECT_EQ(Popup().cmdCancel.Caption(), "&Close");
          }),
          Click("frmSADrovanPopUP.cmdCancel")},
         {"gf_set_cashier", "ft_set_purchase_amount", "gf_get_token_details", "ft_abort_transaction", "gf_print"},
         0,
         ""},
        {"keyed entry cancelled",
         {{"gf_get_token_details", "!|gf_get_token_details|32037|"}},
         {Wait(200), Click("frmUSKeyboardMSR.cmdCancel")},
         {"gf_get_token_details", "ft_abort_transaction", "gf_print"},
         0,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // An answer stays in force until it is replaced. Both are put back to approving ones
        // first, or the 32011 of the first row would also decline the second.
        Reply("gf_get_token_details", {std::string("!|gf_get_token_details|0|") + kReaderCard + "|J SMITH|0|0|0|"});
        Reply("ft4_commit_transaction",
              {std::string("!|ft4_commit_transaction|0|7|  X9    |") + kCommitKey + "|S|a|b|c|d|e|f|"});
        // Applied after the defaults, so the answers of the row win.
        for (const auto& [name, reply] : row.replies) Reply(name, {reply});
        // The collection need not exist before the first history is added, so a missing one counts
        // as zero.
        const std::size_t histories = gobjAccountHistories ? gobjAccountHistories->Count() : 0;
        const std::size_t before = RequestLines().size();
        Script(row.steps);

        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();

        auto names = RequestNames();
        // Cuts off the requests of earlier rows. The mark was counted in request lines, which
        // match the names one to one.
        names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(before));
        // Without this the subtraction from end() below could step in front of the first name.
        ASSERT_GE(names.size(), row.tail.size()) << ::testing::PrintToString(names);
        EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(row.tail.size()), names.end()),
                  row.tail);
        EXPECT_EQ(gobjAccountHistories ? gobjAccountHistories->Count() : 0, histories) << "no history";
        // The shared exchange must end in the cancelled state, whichever step failed.
        EXPECT_EQ(Exch().Status, clsSADrovanExch::Cancel);
        if (std::string(row.id) == "keyed entry cancelled") {
            const auto lines = HostSaleTest::LogLines();
            EXPECT_NE(std::find(lines.begin(), lines.end(), "---m_objTrackData.CardReadState = CancelledByUser ----------"),
                      lines.end());
        }
    }
}

TEST_F(frmSADrovanPopUPTest, BudgetPeriodChosenInTheGridIsSentWithOK) {
    AddEntry();
    Run("DELETE FROM VxEFT_BudgetPeriod");
    // The two periods differ from their keys, 6 under key 1 and 12 under key 2, so the request
    // shows which of the two was sent.
    Run("INSERT INTO VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) VALUES (0, 1, 6)");
    Run("INSERT INTO VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) VALUES (0, 2, 12)");
    Script(Then(Then({BudgetPeriodsOn()}, ReaderCard()),
                {Call("the budget view",
                      [] {
                          frmSADrovanPopUP& p = Popup();
                          // The run pauses in this state until OK. The first period is already
                          // selected, so OK alone would send 6.
                          EXPECT_EQ(m_State, BudgetPeriod);
                          EXPECT_TRUE(p.fraBudgetPeriod.Visible());
                          EXPECT_EQ(p.grdBudgetPeriod.Row(), 1);
                          EXPECT_EQ(p.grdBudgetPeriod.Col(), 2);
                          // The header and the two stored periods.
                          EXPECT_EQ(p.grdBudgetPeriod.Rows(), 3);
                          EXPECT_TRUE(p.grdBudgetPeriod.ColHidden(0));
                          EXPECT_FALSE(p.cmdCancel.Enabled());
                          EXPECT_EQ(p.grdBudgetPeriod.TextMatrix(1, 2), "6");
                      }),
                 forms::step::Cell("frmSADrovanPopUP.grdBudgetPeriod", 2, 2), Click("frmSADrovanPopUP.cmdok"),
                 Signature(true), Wait(1000), Click("frmSADrovanPopUP.cmdCancel")}));

    EXPECT_TRUE(Authorise(25)) << forms::transcript::Text();

    const auto lines = RequestLines();
    // Row 2 was chosen and 12 was sent: the period itself goes to the agent, not its key or its
    // row number.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "?|ft_set_budget_period|31|12|"), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_EQ(Exch().intBudgetPeriod, 12);
}

TEST_F(frmSADrovanPopUPTest, WithPopupModalOffNothingIsCommittedUntilOK) {
    AddEntry();
    // With the modal switch off the run stops after the card check and waits for OK. With it on,
    // as in the first test, the run goes on to the commit by itself.
    Modal(false);
    Script(Then(ReaderCard(), {Call("waiting for OK", [this] {
                                   const auto names = RequestNames();
                                   EXPECT_EQ(std::count(names.begin(), names.end(), "ft4_commit_transaction"), 0);
                                   // Reading the last name shows where the run stands: the card
                                   // has been checked and the expiry date has not been asked for
                                   // yet.
                                   EXPECT_EQ(names.back(), "ft_set_skim_validation");
                               }),
                               Click("frmSADrovanPopUP.cmdok"), Signature(true), Wait(1000),
                               Click("frmSADrovanPopUP.cmdCancel")}));

    EXPECT_TRUE(CallEntry("Automatic", 25)) << forms::transcript::Text();
    // OK resumes the same run and does not start another, so the complete list equals that of the
    // modal sale, with nothing sent twice.
    EXPECT_EQ(RequestNames(), kApprovedSale);
}

TEST_F(frmSADrovanPopUPTest, RetryStartsACompleteNewRunInTheSameEntry) {
    AddEntry();
    // The first run is declined, and the status is set to Retry while its screen is still open.
    // The entry looks at the status after Close and then begins again.
    Script(Then(ReaderCard(), {Answer(forms::vbOK, "does not approve this sale"), Wait(1000),
                               Call("the agent asks for another run", [] { Exch().Status = clsSADrovanExch::Retry; }),
                               Click("frmSADrovanPopUP.cmdCancel")}));
    // Two answers in a list are used one per commit: the first declines, the second approves.
    Reply("ft4_commit_transaction", {"!|ft4_commit_transaction|32011|",
                                     std::string("!|ft4_commit_transaction|0|7|  X9    |") + kCommitKey +
                                         "|S|a|b|c|d|e|f|"});
    // Queued behind the first script, since both runs take place within the one call below.
    Script(Then(ReaderCard(), {Signature(true), Wait(1000), Click("frmSADrovanPopUP.cmdCancel")}));

    EXPECT_TRUE(CallEntry("Automatic", 25)) << forms::transcript::Text();
    const auto names = RequestNames();
    // Two openings show that the retry is a complete run with a transaction of its own, not a
    // second commit on the first one.
    EXPECT_EQ(std::count(names.begin(), names.end(), "ft2_open_transaction"), 2);
}

TEST_F(frmSADrovanPopUPTest, ApprovalIsKeptUntilPostedAndAnUnpostedOneIsReversedAtTheStart) {
    AddEntry();
    const std::string kept = SAApprovalsName();
    // Here the agent approved and the cashier refused the signature. The abort takes back the
    // approval, so none may stay kept.
    Script(Then(ReaderCard(), {Signature(false), Wait(1000), Click("frmSADrovanPopUP.cmdCancel")}));
    EXPECT_FALSE(Authorise(10)) << forms::transcript::Text();
    EXPECT_TRUE(ReadPendingApprovals(kept).empty()) << "the aborted run keeps nothing";

    Script(ApprovedSale());
    ASSERT_TRUE(Authorise(25)) << forms::transcript::Text();
    const auto approvals = ReadPendingApprovals(kept);
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals[0].amount, "25.00");
    // Only the last four digits of the card are kept; the other twelve are masked.
    EXPECT_EQ(approvals[0].maskedCard, "XXXXXXXXXXXX1111");
    EXPECT_EQ(approvals[0].authCode, "X9");
    // The agent's transaction number. The reversal at the next start needs it, because by then the
    // run that opened the transaction is gone.
    EXPECT_EQ(approvals[0].sequence, "31");
    // The event alone does not clear the approval. It is dropped only if the host really holds the
    // sale, and here nothing was posted.
    RunTillEvent(TillEvent::Posted);
    EXPECT_EQ(ReadPendingApprovals(kept).size(), 1u) << "the host does not hold the sale";

    struct Row {
        const char* id;
        const char* reply;
        const char* told;
        std::size_t left;
    };
    // The order matters. The refused abort leaves the approval in place, so the second row still
    // has something to reverse. After the accepted one nothing is left.
    const Row rows[] = {
        {"the agent refuses the abort", "!|ft_abort_transaction|32020|", "could not be reversed now", 1},
        {"the agent takes the abort", "!|ft_abort_transaction|0|", "It has been reversed", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Reply("ft_abort_transaction", {row.reply});
        const std::size_t before = RequestLines().size();
        Script({Answer(forms::vbOK, std::string("25.00 on card XXXXXXXXXXXX1111")), });
        RunTillEvent(TillEvent::Start);
        const auto sent = RequestLines(before);
        // The start sends a single request, the abort for 31, without opening a new transaction.
        EXPECT_EQ(sent, std::vector<std::string>{"?|ft_abort_transaction|31|"});
        const auto prompts = Prompts();
        ASSERT_FALSE(prompts.empty());
        // Earlier prompts are still in the list, so the last one is the box of this start.
        EXPECT_NE(prompts.back().find(row.told), std::string::npos) << prompts.back();
        EXPECT_EQ(ReadPendingApprovals(kept).size(), row.left);
    }
}

TEST_F(frmSADrovanPopUPTest, GiftCardLoadCommitsAndKeepsTheLoadForTheReceipt) {
    AddEntry();
    Run("DELETE FROM VxEFT_CorvaneTrans");
    // A gift card whose number is padded with blanks, as the reader's cards are in the other
    // replies.
    Reply("gf_get_token_details", {"!|gf_get_token_details|0|6011000000000004    |GIFT|1|16|0|"});
    // The tender hook's load: its flag and the card values it sets.
    gflagGiftCardLoad = true;
    // The test calls the screen directly, so the values that the card authorisation would have set
    // are filled in by hand.
    gCardAuth.PopupModal = true;
    gCardAuth.TillID = 1;
    gCardAuth.CashierName = "Sam";
    vb::ObjectRef popup = com::CreateObject(kSADrovanPopUPProgId);
    // A load has no signature step. Had the screen asked for one, no answer would be waiting.
    Script({Wait(200), Wait(1000), Call("the load's result", [] {
                EXPECT_EQ(Popup().lblResultDescription.Caption(), "Task Completed Successfully !");
                EXPECT_EQ(Exch().Status, clsSADrovanExch::Sucess);
            }),
            Click("frmSADrovanPopUP.cmdCancel")});
    // Both are named variables because the call takes them by reference and may write to them.
    vb::Variant amount(Money(30));
    vb::Variant cash(vb::Currency{});

    EXPECT_TRUE(vb::CBool(com::Call(popup, "ProcessInformation", vb::Variant::ByRef(amount), vb::Variant::ByRef(cash))))
        << forms::transcript::Text();

    ExpectLoadCommittedAndStored();
    // The stored row has taken over from the kept approval: the receipt hook finds the load there
    // and confirms it.
    EXPECT_TRUE(ReadPendingApprovals(SAApprovalsName()).empty()) << "the receipt hook confirms a load";
}

TEST_F(frmSADrovanPopUPTest, SaleHoldingTheGiftCardItemLoadsTheCardThroughTheTenderHook) {
    Run("DELETE FROM VxEFT_CorvaneTrans");
    host::ItemInfo item;
    ASSERT_TRUE(host::LoadItem(Host().Context(), "1001", item));
    // Written to the settings table and also to the global, because the till read the table when
    // it started and would not see the change.
    Set("DrovanGCItem", std::to_string(item.id));
    gLocalSettings.gstrDrovanGCItem = std::to_string(item.id);  // as the start-up read it
    Sale().AddEntry(item, 1, Money(30), vb::Currency());
    // With the add-in's own tender screen on, the hook would open that screen, and the script has
    // no steps for it.
    gintUseVeRovuda = 0;  // the add-in's own tender screen off: the host tenders
    Reply("gf_get_token_details", {"!|gf_get_token_details|0|6011000000000004    |GIFT|1|16|0|"});
    Script({Wait(200), Wait(1000), Call("the load's result", [] {
                EXPECT_EQ(Popup().lblResultDescription.Caption(), "Task Completed Successfully !");
            }),
            Click("frmSADrovanPopUP.cmdCancel")});

    // Goes the whole way through the host's hook, so the load flag is set by the add-in, which
    // recognises the item in the sale, and not by the test.
    Host().Hooks().CallProcess(2, kShowTenderProgId, vb::ObjectRef(Host().GetSession().Get()));

    ASSERT_FALSE(Host().Hooks().Calls().empty());
    // A failure inside a hook is recorded with the call and does not reach the test by itself, so
    // the error text is checked here.
    EXPECT_EQ(Host().Hooks().Calls().back().error, "");
    ExpectLoadCommittedAndStored();
    // The amount comes from the entry's price, 30, and is sent in cents.
    const auto lines = RequestLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "?|ft_set_payment_amount|31|3000|"), lines.end());
    EXPECT_TRUE(ReadPendingApprovals(SAApprovalsName()).empty()) << "the stored row stands for the load";
    const auto log = LogLines();
    // At the end the kept approval is gone, so only the log can show that it existed between the
    // commit and the storing of the row.
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                               return line.find("Kept the approval") != std::string::npos &&
                                      line.find("(agent transaction 31)") != std::string::npos;
                           }),
              log.end())
        << "kept from the commit";
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) { return line.find(": its load row is stored") != std::string::npos; }),
              log.end());

    // The print-receipt hook confirms the load and prints its slips.
    const std::size_t before = RequestLines().size();
    // The confirmation waits for the receipt, so gf_confirm may appear only after this mark.
    PrintReceipt();
    const auto after = RequestLines(before);
    EXPECT_NE(std::find(after.begin(), after.end(), "?|gf_confirm|31|"), after.end()) << forms::transcript::Text();
}

TEST_F(frmSADrovanPopUPTest, LoadIsKeptFromItsCommitUntilItsRowIsStoredAndAbortedWhenTheRowFails) {
    // With the table gone the insert after the commit must fail, at a moment when the agent has
    // already loaded the card.
    Run("DROP TABLE VxEFT_CorvaneTrans");
    Reply("gf_get_token_details", {"!|gf_get_token_details|0|6011000000000004    |GIFT|1|16|0|"});
    gflagGiftCardLoad = true;
    gCardAuth.PopupModal = true;
    gCardAuth.TillID = 1;
    gCardAuth.CashierName = "Sam";
    vb::ObjectRef popup = com::CreateObject(kSADrovanPopUPProgId);
    // The first box reports the failed insert. Its answer is matched by the name of the routine in
    // the prompt.
    Script({Wait(200), Answer(forms::vbOK, "InsertLoadGCDtls"), Wait(1000), Click("frmSADrovanPopUP.cmdCancel")});
    vb::Variant amount(Money(30));
    vb::Variant cash(vb::Currency{});

    EXPECT_FALSE(vb::CBool(com::Call(popup, "ProcessInformation", vb::Variant::ByRef(amount), vb::Variant::ByRef(cash))))
        << forms::transcript::Text();

    // Kept at the commit, before the row failed (a till stopped there
    // reverses it at its next start), and dropped by the abort.
    const auto log = LogLines();
    // Each search returns the first matching line, so comparing the positions afterwards gives the
    // order of the events.
    const auto kept = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("Kept the approval") != std::string::npos && line.find("(agent transaction 31)") != std::string::npos;
    });
    // Either name will do, depending on which layer wrote the line.
    const auto failed = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("ft_abort_transaction") != std::string::npos || line.find("DrvAbortTransaction") != std::string::npos;
    });
    const auto dropped = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("Dropped the approval") != std::string::npos &&
               line.find("its abort went to the agent") != std::string::npos;
    });
    // All three have to be found before they are compared, as end() would also count as a later
    // position.
    ASSERT_NE(kept, log.end());
    ASSERT_NE(failed, log.end());
    ASSERT_NE(dropped, log.end());
    // Keeping must come before the abort. If the till stopped between the two, the next start
    // would still know which load to reverse.
    EXPECT_LT(kept, failed);
    EXPECT_LT(failed, dropped);
    const auto names = RequestNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string("ft_abort_transaction")), 1)
        << "the committed load is reversed at once";
    EXPECT_TRUE(ReadPendingApprovals(SAApprovalsName()).empty());
}

TEST_F(frmSADrovanPopUPTest, TrimPanNumber) {
    // Blanks at the end go and a blank inside stays. A number with a letter, such as 123456F,
    // gives an empty text and is not cut down to its digits.
    const std::pair<const char*, const char*> rows[] = {
        {"123456", "123456"}, {"123456 ", "123456"}, {"123456F", ""}, {"", ""}, {"4111 1111  ", "4111 1111"}};
    vb::ObjectRef popup = com::CreateObject(kSADrovanPopUPProgId);
    // The method is called on the class itself and not by name through late binding, so the object
    // behind the ProgID has to be cast to it.
    auto* screen = dynamic_cast<frmSADrovanPopUP*>(popup.Get());
    ASSERT_NE(screen, nullptr);
    for (const auto& [pan, trimmed] : rows) {
        SCOPED_TRACE(pan);
        // TrimPanNumber takes no argument; it reads the card number from the working record, so
        // that is what each row sets.
        WorkingOutRecord().Pan = pan;
        EXPECT_EQ(screen->TrimPanNumber(), trimmed);
    }
}

TEST_F(frmSADrovanPopUPTest, EnterOnTheScreenSendsATab) {
    AddEntry();
    // Declared outside the steps and captured by reference: the step writes it during Authorise
    // and the search below reads it afterwards.
    std::size_t mark = 0;
    Script(Then(Then({BudgetPeriodsOn()}, ReaderCard()), {Call("on the grid's OK",
                                    [&mark] {
                                        EXPECT_EQ(forms::Screen::ActiveControl(), &Popup().cmdok);
                                        // Marks the transcript just before the key, so a Tab sent
                                        // earlier in the run cannot satisfy the check. No click on
                                        // OK follows: the signature question after Enter shows
                                        // that the key also carries the run on.
                                        mark = forms::transcript::End();
                                    }),
                               forms::step::Key("Enter"), Signature(true), Wait(1000),
                               Click("frmSADrovanPopUP.cmdCancel")}));
    EXPECT_TRUE(Authorise(25)) << forms::transcript::Text();
    const auto entries = forms::transcript::EntriesFrom(mark);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const forms::TranscriptEntry& e) {
        return e.kind == "sendkeys" && e.text.find("{Tab}") != std::string::npos;
    })) << forms::transcript::Text();
}


// The agent's answers to the commit through the real wire, the proxy
// waiting 600 ms for each: only a clear approval of this commit carrying its
// authorisation code and transaction key is paid. Every other answer ends
// the tender with the cashier's box naming it and a line in the add-in's
// log; the run's abort goes to the agent once, and nothing of the card is
// left in the root.
class frmSADrovanPopUPAnswerTest : public frmSADrovanPopUPTest {
protected:
    void SetUp() override {
        // Set before the base set-up, which starts the proxy. A later change would come too late
        // for it.
        proxyTimeoutMs_ = 600;
        proxyLogAll_ = true;
        frmSADrovanPopUPTest::SetUp();
    }
    // What the proxy's libraries wrote to "system.log" in C:\.
    std::string ProxyLog() const {
        // Reads the whole file in one go. If the file does not exist the stream yields nothing and
        // the result is an empty text, so a search in it simply fails.
        std::ifstream file(root() / "drive_c" / "system.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

// Builds one answer of the agent: the steps in `before` run first, then the reply is sent. An
// empty reply is used where the steps themselves say or cut off what the agent sends.
peers::sa_agent::Reaction CommitAnswer(std::string reply, std::vector<peers::sa_agent::Step> before = {}) {
    peers::sa_agent::Reaction reaction;
    reaction.before = std::move(before);
    reaction.reply = std::move(reply);
    return reaction;
}

TEST_F(frmSADrovanPopUPAnswerTest, OnlyAClearApprovalOfTheCommitIsPaid) {
    using peers::sa_agent::Step;
    AddEntry();
    // The full approval. The refused answers below are variations of it with one part missing,
    // changed, cut or late.
    const std::string approves = std::string("!|ft4_commit_transaction|0|7|  X9    |") + kCommitKey + "|S|a|b|c|d|e|f|";
    std::vector<Step> notices;
    // Twelve notices 100 ms apart take 1200 ms, twice the proxy's 600 ms. The approval behind them
    // comes too late, so notices may not extend the wait.
    for (int i = 0; i < 12; ++i) {
        notices.push_back(Step::Notice("still working"));
        notices.push_back(Step::Delay(std::chrono::milliseconds(100)));
    }
    peers::sa_agent::Reaction silent;
    silent.silent = true;
    struct Row {
        const char* id;
        peers::sa_agent::Reaction commit;
        // A null code selects the other set of checks, and the last row is the only one that has
        // it.
        const char* code;    // the code the box names; nullptr: approved and paid
        const char* told;    // what else the box says
    };
    // The code tells the kind of failure. A numeric refusal keeps its own number, text that is not
    // a number gives 32073, and a cut reply 32020. A closed connection gives 32051, and silence,
    // lateness or another function's reply 32063. An approval that lacks its authorisation code or
    // key is named with 0.
    const Row rows[] = {
        {"declined", CommitAnswer("!|ft4_commit_transaction|32011|"), "32011", kRefusedNotCharged},
        {"insufficient funds", CommitAnswer("!|ft4_commit_transaction|32015|7|X9|K|S|a|b|c|d|e|f|"), "32015",
         "is not an approval code"},
        {"code a word", CommitAnswer("!|ft4_commit_transaction|DECLINED|7|  X9    |K-7731|S|a|b|c|d|e|f|"), "32073",
         kRefusedNotCharged},
        {"code in hex", CommitAnswer("!|ft4_commit_transaction|0x1F|7|  X9    |K-7731|S|a|b|c|d|e|f|"), "32073", ""},
        {"code empty", CommitAnswer("!|ft4_commit_transaction||7|  X9    |K-7731|S|a|b|c|d|e|f|"), "32073", ""},
        {"another function's reply", CommitAnswer("!|ft3_commit_transaction|0|7|  X9    |K-7731|S|"), "32063", ""},
        {"approved without an authorisation code",
         CommitAnswer(std::string("!|ft4_commit_transaction|0|7|      |") + kCommitKey + "|S|a|b|c|d|e|f|"), "0",
         "carries no authorisation code"},
        {"approved without a transaction key", CommitAnswer("!|ft4_commit_transaction|0|7|X9||S|a|b|c|d|e|f|"), "0",
         kRefusedReversed},
        {"cut after the code", CommitAnswer("!|ft4_commit_transaction|0|7|X9"), "32020", ""},
        {"no separator after the name", CommitAnswer("!|ft4_commit_transaction"), "32020", ""},
        {"garbage", CommitAnswer("", {Step::Message("<html>busy</html>"), Step::Close()}), "32051", ""},
        {"silent agent", silent, "32063", ""},
        {"agent closing mid-reply", CommitAnswer("", {Step::Cut(approves)}), "32051", ""},
        {"notices past the time-out", CommitAnswer(approves, notices), "32063", ""},
        // Last: its approval stays kept until the host holds the sale.
        {"approval", CommitAnswer(approves), nullptr, ""},
    };
    const std::string kept = SAApprovalsName();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Replaces the commit's reaction of the row before, so each row is decided by its own
        // answer.
        Agent().On("ft4_commit_transaction", {row.commit});
        Reply("ft_abort_transaction", {"!|ft_abort_transaction|0|"});
        const std::size_t before = RequestLines().size();
        const std::size_t boxes = forms::transcript::Boxes().size();
        // The log is cumulative too. Without this mark the refusal line of an earlier row would
        // satisfy the check for this one.
        const std::size_t logged = HostSaleTest::LogLines().size();
        if (row.code == nullptr) {
            Script(ApprovedSale());
        } else {
            // A refusal never reaches the signature question; the box comes straight after the
            // card.
            Script(Then(ReaderCard(), {Answer(forms::vbOK, "answer does not approve this sale"), Wait(1000),
                                       Click("frmSADrovanPopUP.cmdCancel")}));
        }

        const bool paid = Authorise(25);

        const auto sent = RequestLines(before);
        // rfind with position 0 matches only at the beginning, so a line that merely mentions the
        // abort later on is not counted.
        const auto aborts = std::count_if(sent.begin(), sent.end(), [](const std::string& line) {
            return line.rfind("?|ft_abort_transaction|", 0) == 0;
        });
        std::vector<std::string> refusals;
        const auto shown = forms::transcript::Boxes();
        // Starts at this row's first box. Only refusal boxes are collected, since a paid sale
        // shows the signature question here.
        for (std::size_t i = boxes; i < shown.size(); ++i) {
            const std::string& prompt = shown[i].prompt;
            if (prompt.find("does not approve this sale") != std::string::npos) refusals.push_back(prompt);
        }
        const auto log = HostSaleTest::LogLines();
        // The smaller of the two sizes keeps the start of the search within the log, even if it is
        // shorter now than when it was marked.
        const bool refusalLogged = std::any_of(log.begin() + static_cast<std::ptrdiff_t>(std::min(logged, log.size())),
                                               log.end(), [](const std::string& line) {
                                                   return line.find("***** Approval refused: payment agent") !=
                                                          std::string::npos;
                                               });
        if (row.code == nullptr) {
            EXPECT_TRUE(paid) << forms::transcript::Text();
            EXPECT_EQ(RecordText("AuthorisationCode"), "X9");
            EXPECT_TRUE(refusals.empty()) << ::testing::PrintToString(refusals);
            // A paid sale must not be aborted, for the abort would take back money already
            // promised.
            EXPECT_EQ(aborts, 0);
        } else {
            EXPECT_FALSE(paid) << forms::transcript::Text();
            EXPECT_FALSE(gblnSuccess);
            // A refused answer may contain X9, as the one for insufficient funds does. It must not
            // reach the caller as an authorisation code.
            EXPECT_NE(RecordText("AuthorisationCode"), "X9");
            ASSERT_EQ(refusals.size(), 1u) << forms::transcript::Text();
            // The code is searched together with its quotes, so "0" does not match inside "32020".
            EXPECT_NE(refusals[0].find(std::string("code \"") + row.code + "\""), std::string::npos) << refusals[0];
            // An empty `told` is found in any text, so those rows check the code alone.
            EXPECT_NE(refusals[0].find(row.told), std::string::npos) << refusals[0];
            EXPECT_TRUE(refusalLogged);
            // Exactly one: a missing abort could leave the customer charged, and a second one
            // would concern a transaction that has already ended.
            EXPECT_EQ(aborts, 1) << ::testing::PrintToString(sent);
            EXPECT_TRUE(ReadPendingApprovals(kept).empty()) << "the abort went: nothing stays kept";
        }
        // Looks for the full card number in the files under the till's root, after each row. The
        // masked form does not match.
        EXPECT_EQ(FilesHolding(root(), {"4111111111111111"}), std::vector<std::string>{})
            << "card data left in the root";
    }
    // The scan read the proxy's log, which tells the answers it refused.
    EXPECT_NE(ProxyLog().find("is no number"), std::string::npos) << ProxyLog().substr(0, 2000);
}


// An agent that goes silent or drops the connection before the commit ends
// the tender within the proxy's time-out with a box; the cashier closes the
// screen and goes on.
TEST_F(frmSADrovanPopUPAnswerTest, AnAgentThatStopsAnsweringEndsTheTenderWithABox) {
    using peers::sa_agent::Step;
    AddEntry();
    peers::sa_agent::Reaction silent;
    silent.silent = true;
    peers::sa_agent::Reaction closing;
    // The connection is closed in place of an answer, so the proxy sees the end of the stream and
    // not a time-out.
    closing.before = {Step::Close()};
    struct Row {
        const char* id;
        const char* function;
        peers::sa_agent::Reaction reaction;
        const char* code;
    };
    // Both fail before the card is read. Silence is reported as 32063 after the time-out, a closed
    // connection as 32051.
    const Row rows[] = {
        {"silent at the set-up", "gf_set_cashier", silent, "32063"},
        {"closed at the opening", "ft2_open_transaction", closing, "32051"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Both calls get a good answer again before the row's own reaction replaces one of them,
        // so only one call fails per row.
        Reply("ft2_open_transaction", {"!|ft2_open_transaction|0|31|"});
        Reply("gf_set_cashier", {"!|gf_set_cashier|0|"});
        Agent().On(row.function, {row.reaction});
        const std::size_t boxes = forms::transcript::Boxes().size();
        Script({Wait(200), Answer(forms::vbOK, "The payment agent did not answer"), Click("frmSADrovanPopUP.cmdCancel")});

        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();

        const auto shown = forms::transcript::Boxes();
        // One box and no more: the failed start is told once, and closing the screen raises no
        // second question.
        ASSERT_EQ(shown.size(), boxes + 1) << forms::transcript::Text();
        EXPECT_NE(shown.back().prompt.find(std::string("code \"") + row.code + "\""), std::string::npos)
            << shown.back().prompt;
        const auto log = HostSaleTest::LogLines();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.find(" ***** The payment agent did not answer") != std::string::npos;
        }));
        EXPECT_FALSE(gblnSuccess);
        EXPECT_EQ(FilesHolding(root(), {"4111111111111111"}), std::vector<std::string>{});
    }
}

// The cashier's wait at an agent that stops answering, with the proxy
// waiting 1500 ms for each answer: a reply that comes a byte at a time is
// given no more than the call's time-out, and after a commit that was not
// answered only its abort goes, once; no slip is asked of an agent that let
// the abort's time-out pass. A commit that may have been approved and whose
// abort was not answered stays kept for the restart.
class frmSADrovanPopUPWaitTest : public frmSADrovanPopUPTest {
protected:
    // Long enough that the margin below, which a slow (sanitizer) build on a
    // loaded machine spends in part after the call given up, stays short of
    // one more time-out.
    static constexpr int kTimeOutMs = 4000;
    // Smaller than one time-out on purpose. With one time-out allowed the limit is 7000 ms, while
    // two would take at least 8000 ms, so an extra wait cannot hide in the margin.
    static constexpr int kMarginMs = 3000;
    void SetUp() override {
        // Set before the base set-up, which starts the proxy with these values.
        proxyTimeoutMs_ = kTimeOutMs;
        proxyLogAll_ = true;
        frmSADrovanPopUPTest::SetUp();
    }
};

TEST_F(frmSADrovanPopUPWaitTest, NoWaitOutlastsTheTimeOutsOfTheCallsThatMustGo) {
    using peers::sa_agent::Reaction;
    using peers::sa_agent::Step;
    using std::chrono::milliseconds;
    AddEntry();
    const std::string approves = std::string("!|ft4_commit_transaction|0|7|  X9    |") + kCommitKey + "|S|a|b|c|d|e|f|";
    // The reply's length just before the time-out, then its bytes slowly,
    // over two more time-outs.
    const auto dribbled = [](const std::string& reply) {
        Reaction reaction;
        // Spreads the bytes over two time-outs, 8000 ms. The 19 characters of the cashier reply
        // come about 421 ms apart.
        const auto pause = milliseconds(2 * kTimeOutMs / static_cast<int>(reply.size()));
        // The first byte arrives 100 ms before the time-out ends. A wait that began anew with each
        // byte would go on for some 8 seconds more, while one that counts the whole call ends on
        // time.
        reaction.before = {Step::Delay(milliseconds(kTimeOutMs - 100)), Step::Dribble(reply, pause)};
        // The dribbled bytes are the reply themselves, so nothing more may be sent after them.
        reaction.silent = true;
        return reaction;
    };
    Reaction silent;
    silent.silent = true;
    struct Row {
        const char* id;
        const char* function;
        Reaction reaction;
        bool abortSilent;    // the abort and its slip get no answer either
        const char* box;     // what the cashier's box says
        int timeOuts;        // how many time-outs the cashier may wait
        bool kept;           // the approval stays kept for the restart
    };
    // Counted per row: a dribbled reply costs one time-out, because the abort after it is answered
    // at once. When the agent is silent from the commit on, the commit and its abort cost one
    // each, and the slip is not asked for, which makes two.
    const Row rows[] = {
        {"a set-up reply dribbled", "gf_set_cashier", dribbled("!|gf_set_cashier|0|"), false,
         "The payment agent did not answer, or its answer was lost (code \"32063\"", 1, false},
        {"the commit's reply dribbled", "ft4_commit_transaction", dribbled(approves), false,
         "(code \"32063\"", 1, false},
        {"silent from the commit on", "ft4_commit_transaction", silent, true,
         "could not be reversed now; it will be reversed when the till starts again", 2, true},
    };
    const std::string kept = SAApprovalsName();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Brings the agent back to good answers, since a row may have silenced the abort and the
        // slip as well.
        Reply("gf_set_cashier", {"!|gf_set_cashier|0|"});
        Reply("ft4_commit_transaction", {approves});
        Reply("ft_abort_transaction", {"!|ft_abort_transaction|0|"});
        Agent().On("gf_print", {});
        // Comes after the resets above, which would otherwise undo it.
        Agent().On(row.function, {row.reaction});
        if (row.abortSilent) {
            Agent().On("ft_abort_transaction", {silent});
            Agent().On("gf_print", {silent});
        }
        const std::size_t before = RequestLines().size();
        const std::size_t boxes = forms::transcript::Boxes().size();
        const std::size_t logged = HostSaleTest::LogLines().size();
        const bool atCommit = std::string(row.function) == "ft4_commit_transaction";
        // A failure in the set-up comes before the card is read, so that row must not script a
        // card and only waits for the box.
        std::vector<forms::Step> steps = atCommit ? ReaderCard() : std::vector<forms::Step>{forms::step::Wait(200)};
        steps.push_back(Answer(forms::vbOK, row.box));
        if (atCommit) steps.push_back(forms::step::Wait(1000));
        steps.push_back(Click("frmSADrovanPopUP.cmdCancel"));
        Script(steps);

        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
        // Taken directly after the call, so the checks and log reads below do not count as
        // waiting.
        const auto ended = std::chrono::steady_clock::now();
        // The wait runs from the moment the agent read the call that is
        // given up: the tender's set-up before it is no part of it.
        std::optional<std::chrono::steady_clock::time_point> asked;
        std::size_t requests = 0;
        for (const auto& received : Agent().Lines()) {
            // Skips lines that are not requests without counting them, and then as many requests
            // as there were before this row. The short-circuit is what keeps the counter on
            // requests only.
            if (received.line.rfind("?|", 0) != 0 || requests++ < before) continue;
            if (received.line.rfind(std::string("?|") + row.function + "|", 0) == 0) {
                asked = received.at;
                break;
            }
        }
        // Without the moment of the request there is nothing to measure from, and reading an empty
        // optional would be undefined.
        ASSERT_TRUE(asked) << ::testing::PrintToString(RequestLines(before));
        const auto waited = ended - *asked;

        // The calls that must go within their time-outs, and a margin for
        // the fast ones (a fresh connection after a time-out is 300 ms) and
        // a loaded machine; one more time-out is past it.
        EXPECT_LT(waited, milliseconds(row.timeOuts * kTimeOutMs + kMarginMs))
            << std::chrono::duration_cast<milliseconds>(waited).count() << " ms";
        const auto shown = forms::transcript::Boxes();
        // The refusal and the news that the reversal failed have to come in one box, because the
        // script answers only one.
        ASSERT_EQ(shown.size(), boxes + 1) << forms::transcript::Text();
        EXPECT_NE(shown.back().prompt.find(row.box), std::string::npos) << shown.back().prompt;
        const auto log = HostSaleTest::LogLines();
        EXPECT_TRUE(std::any_of(log.begin() + static_cast<std::ptrdiff_t>(std::min(logged, log.size())), log.end(),
                                [](const std::string& line) { return line.find(" ***** ") != std::string::npos; }))
            << "the add-in's log tells the failure";
        std::vector<std::string> after;
        // Cuts each request down to its name: "?|gf_print|31|42|1|1024|" becomes "?|gf_print|".
        // The search for '|' starts at position 2, behind the one that follows the question mark.
        for (const std::string& line : RequestLines(before)) after.push_back(line.substr(0, line.find('|', 2) + 1));
        EXPECT_FALSE(gblnSuccess);
        EXPECT_EQ(FilesHolding(root(), {"4111111111111111"}), std::vector<std::string>{});
        // The set-up row never reached a commit, so the rules on the abort and the kept approval
        // below do not concern it.
        if (!atCommit) continue;
        const auto aborted = std::find(after.begin(), after.end(), "?|ft_abort_transaction|");
        // Asserted because the comparison that follows starts one past this position, which would
        // lie outside the list if there were no abort.
        ASSERT_NE(aborted, after.end()) << ::testing::PrintToString(after);
        // An abort that got no answer is not repeated, as each repetition would cost the cashier
        // another time-out. The next start takes care of it.
        EXPECT_EQ(std::count(after.begin(), after.end(), "?|ft_abort_transaction|"), 1);
        // An abort that was answered has its slip; one that was not, none.
        EXPECT_EQ(std::vector<std::string>(aborted + 1, after.end()),
                  row.abortSilent ? std::vector<std::string>{} : std::vector<std::string>{"?|gf_print|"});
        // Kept only when the abort went unanswered: the sale may then still stand at the agent,
        // and the kept approval is what lets the next start reverse it.
        EXPECT_EQ(ReadPendingApprovals(kept).empty(), !row.kept);
    }
}

} // namespace
} // namespace vx::eft::testing
