// clsSADrovanExchCardsTest.cpp - the exchange's tender-type names, the
// account-history ID, the saved settings and the currency conversion through
// its dispatch interface, and the confirmation of the gift cards loaded in a
// sale driven by the host's print-receipt hook against the simulated agent.
#include <gtest/gtest.h>

#include "eft/receipts/tests/ModifyReceiptTest.h"
#include "eft/data/PreparedCommands.h"
#include "eft/south_africa/tests/SADrovanExchTest.h"

namespace vx::eft::testing {
namespace {

// Fixture for the exchange behind the sale: the simulated agent answers the requests, the table
// VxEFT_CorvaneTrans holds the loads still to be settled, and tests compare what was sent with
// what is left in the table.
class SADrovanConfirmTest : public ModifyReceiptTest {
protected:
    void SetUp() override {
        ModifyReceiptTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
        // here before going on with a half-built fixture.
        if (HasFatalFailure()) return;
        Set("ProgramActivate", "11");
        gstrMotsValue = "False";
        // The agent has to exist before the proxy configuration is written, because the port is
        // taken from it.
        agent_ = std::make_unique<SaAgent>();
        WriteProxyConfiguration(agent_->Port());
        if (HasFatalFailure()) return;
        gobjDrovanExch = com::CreateObject(kSADrovanExchProgId);
        ASSERT_TRUE(gobjDrovanExch);
        gobjSession = vb::ObjectRef(Host().GetSession().Get());
    }
    void TearDown() override {
        // The exchange is let go first and the agent last, so the agent is still there while the
        // exchange and the base fixture are taken down.
        gobjDrovanExch = nullptr;
        ModifyReceiptTest::TearDown();
        agent_.reset();
    }
    // Scripts the answers to one request name in order. The last answer goes on being used when
    // more requests come: a single "!|gf_confirm|0|" serves both loads of a sale.
    void Replies(const std::string& name, const std::vector<std::string>& replies) {
        std::vector<Reaction> reactions;
        for (const std::string& reply : replies) {
            Reaction reaction;
            reaction.reply = reply;
            reactions.push_back(reaction);
        }
        agent_->On(name, reactions);
    }
    std::vector<std::string> Requests() const { return AgentRequests(*agent_); }
    // Stores a load as not yet settled: flag 0 and no receipt text, under transaction 1.
    void Pending(std::int32_t handle) {
        Run("INSERT INTO VxEFT_CorvaneTrans(CorvaneTransNo, RMSTransactionNo, RctData, ProFlag) VALUES (?, 1, '', 0)",
            {V(handle)});
    }
    // The stored loads as "handle:flag", by handle.
    std::vector<std::string> Loads() {
        std::vector<std::string> loads;
        vb::Ref<ado::Recordset> rs = Run("SELECT CorvaneTransNo, ProFlag FROM VxEFT_CorvaneTrans ORDER BY CorvaneTransNo");
        // A query that gives no recordset counts as no loads, the same as an empty one.
        while (rs && !rs->EOF()) {
            loads.push_back(vb::CStr(rs->Field(V("CorvaneTransNo"))) + ":" + vb::CStr(rs->Field(V("ProFlag"))));
            rs->MoveNext();
        }
        return loads;
    }

    std::unique_ptr<SaAgent> agent_;
};

TEST_F(SADrovanConfirmTest, PrintReceiptHookSettlesThePendingLoads) {
    const std::string printed = "!|gf_print|0|" + Hex("LOAD`") + "|0|0|0|";
    struct Row {
        const char* id;
        int type;
        std::vector<std::string> confirms;
        std::vector<std::string> prints;
        std::vector<std::string> requests;
        std::vector<std::string> loads;
    };
    // A sale confirms a load, prints copies 1 and 2, then deletes its row. A failed confirmation
    // skips the prints and leaves the flag at 0 ("32:0"); failed prints after a good confirmation
    // leave it at 1 ("32:1"). Type 14 aborts each load instead and prints one copy for each. Type
    // 2 sends nothing and leaves both rows as they were.
    const Row rows[] = {
        {"sale, both receipts print", 1, {"!|gf_confirm|0|"}, {"!|gf_print|0|||0|0|0|"},
         {"?|gf_confirm|31|", "?|gf_print|31|42|1|1024|", "?|gf_print|31|42|2|1024|", "?|gf_confirm|32|",
          "?|gf_print|32|42|1|1024|", "?|gf_print|32|42|2|1024|"},
         {}},
        {"sale, the second load's prints fail", 1, {"!|gf_confirm|0|"},
         {"!|gf_print|0|||0|0|0|", "!|gf_print|0|||0|0|0|", "!|gf_print|32068|", "!|gf_print|32068|"},
         {"?|gf_confirm|31|", "?|gf_print|31|42|1|1024|", "?|gf_print|31|42|2|1024|", "?|gf_confirm|32|",
          "?|gf_print|32|42|1|1024|", "?|gf_print|32|42|2|1024|"},
         {"32:1"}},
        {"sale, the second confirmation fails", 1, {"!|gf_confirm|0|", "!|gf_confirm|32072|"},
         {"!|gf_print|0|||0|0|0|"},
         {"?|gf_confirm|31|", "?|gf_print|31|42|1|1024|", "?|gf_print|31|42|2|1024|", "?|gf_confirm|32|"},
         {"32:0"}},
        {"aborted sale", 14, {"!|gf_confirm|0|"}, {"!|gf_print|0|||0|0|0|"},
         {"?|ft_abort_transaction|31|", "?|gf_print|31|42|1|1024|", "?|ft_abort_transaction|32|",
          "?|gf_print|32|42|2|1024|"},
         {}},
        {"refund leaves them", 2, {"!|gf_confirm|0|"}, {"!|gf_print|0|||0|0|0|"}, {}, {"31:0", "32:0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Run("DELETE FROM VxEFT_CorvaneTrans");
        Pending(31);
        Pending(32);
        Replies("gf_confirm", row.confirms);
        Replies("gf_print", row.prints);
        // The copy counter starts at 0 for each row. The aborted sale counts on from one load to
        // the next, which is why load 31 prints copy 1 and load 32 copy 2.
        com::Let(gobjDrovanExch, "intRctNo", std::int16_t{0});
        gobjSession = vb::ObjectRef(Host().GetSession().Get());
        Sale().SetType(row.type);
        // The agent's record grows over all rows, so only the requests after this mark belong to
        // the current one.
        const std::size_t before = agent_->Lines().size();

        // The hook reports success even where a print or a confirmation failed; the failure shows
        // only in the rows left in the table.
        EXPECT_TRUE(RunHook());

        const auto lines = Requests();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                  row.requests);
        EXPECT_EQ(Loads(), row.loads);
    }
}

// Another register of the store holds a load of the same handle and one of
// its own: this till confirms, prints and deletes only its own load.
TEST_F(SADrovanConfirmTest, AnotherRegistersLoadsAreLeftToItsTill) {
    gstrRegisterID = "7";  // as the till's start-up found it
    const vb::Variant mine(7), other(8);
    const std::string insert =
        "INSERT INTO VxEFT_CorvaneTrans(CorvaneTransNo, RMSTransactionNo, RctData, ProFlag, RegisterID) "
        "VALUES (?, 1, '', 0, ?)";
    // The other register's load of handle 31 goes in first. Settling or deleting by handle alone
    // would therefore touch both rows, and the checks below would see it.
    Run(insert, {V(31), other});
    Run(insert, {V(31), mine});
    Run(insert, {V(33), other});
    Replies("gf_confirm", {"!|gf_confirm|0|"});
    Replies("gf_print", {"!|gf_print|0|||0|0|0|"});
    com::Let(gobjDrovanExch, "intRctNo", std::int16_t{0});
    Sale().SetType(1);
    const std::size_t before = agent_->Lines().size();

    EXPECT_TRUE(RunHook());

    const auto lines = Requests();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
              (std::vector<std::string>{"?|gf_confirm|31|", "?|gf_print|31|42|1|1024|", "?|gf_print|31|42|2|1024|"}));
    // Ordered by ID because the handle is not unique across registers. Of the three rows the
    // middle one, this till's own, is gone, and the other two keep flag 0.
    EXPECT_EQ(Rows("SELECT CorvaneTransNo, ProFlag, RegisterID FROM VxEFT_CorvaneTrans ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"31", "0", vb::CStr(other)}, {"33", "0", vb::CStr(other)}}));
}

TEST_F(SADrovanConfirmTest, ConfirmationResultAndItsReceipt) {
    Pending(41);
    Replies("gf_confirm", {"!|gf_confirm|32072|"});
    Sale().SetType(1);
    // A refused confirmation makes the call False, puts the agent's code in ErrorCode and keeps
    // the load unsettled in the table.
    EXPECT_FALSE(vb::CBool(com::Call(gobjDrovanExch, "ConfirmLoadedGC")));
    EXPECT_EQ(vb::CLng(com::Get(gobjDrovanExch, "ErrorCode")), 32072);
    EXPECT_EQ(Loads(), (std::vector<std::string>{"41:0"}));

    Run("DELETE FROM VxEFT_CorvaneTrans");
    // The agent would still answer 32072 here, so True shows that an empty table is settled
    // without depending on that answer.
    EXPECT_TRUE(vb::CBool(com::Call(gobjDrovanExch, "ConfirmLoadedGC"))) << "nothing pending";
}

TEST_F(SADrovanConfirmTest, TenderTypeNames) {
    struct Row {
        int tenderType;
        const char* name;
    };
    // The values 22 and -1 have no name and give an empty text instead of an error.
    const Row rows[] = {{0, "CREDITCARD"}, {16, "VOUCHER"}, {21, "BUYAID_CARD"}, {22, ""}, {-1, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tenderType);
        // The tender type reaches the exchange through the agent's token details, as the field
        // after the token type, so each row is sent through DrvGetTokenDetails before the name is
        // asked for.
        Replies("gf_get_token_details",
                {"!|gf_get_token_details|0|6011|A|1|" + std::to_string(row.tenderType) + "|0|"});
        ASSERT_TRUE(vb::CBool(com::Call(gobjDrovanExch, "DrvGetTokenDetails")));
        EXPECT_EQ(vb::CStr(com::Call(gobjDrovanExch, "chkTenderType")), row.name);
    }
}

TEST_F(SADrovanConfirmTest, AccountHistorySettingsAndAmounts) {
    Run("DELETE FROM VxEFT_AccountHistory");
    EXPECT_EQ(vb::CLng(com::Call(gobjDrovanExch, "LoadAccountHistoryID")), 0);
    com::Let(gobjDrovanExch, "lngAccountHistoryID", std::int32_t{77});
    EXPECT_EQ(vb::CLng(com::Call(gobjDrovanExch, "LoadAccountHistoryID")), 77) << "an empty table keeps the value";

    Run("DELETE FROM VxEFT_ProjectConfiguration WHERE ProviderID = 4");
    const std::string first = "<Root><SADrovan><BudgetPeriod>1</BudgetPeriod></SADrovan></Root>";
    // Both kinds of quote appear in the second document, as attribute delimiters and in the text,
    // and have to come back from the table unchanged.
    const std::string second = "<Root a=\"x\" b='y'>O'Neil \"quoted\"</Root>";
    // The call answers False although the row is written, so the stored text is what proves the
    // save. The first save creates the row for provider 4 and the second replaces its text,
    // leaving a count of 1.
    EXPECT_FALSE(vb::CBool(com::Call(gobjDrovanExch, "SaveConfiguration", first)));
    EXPECT_EQ(One("SELECT Options FROM VxEFT_ProjectConfiguration WHERE ProviderID = 4"), first);
    EXPECT_FALSE(vb::CBool(com::Call(gobjDrovanExch, "SaveConfiguration", second)));
    EXPECT_EQ(One("SELECT COUNT(*) FROM VxEFT_ProjectConfiguration WHERE ProviderID = 4"), "1");
    EXPECT_EQ(One("SELECT Options FROM VxEFT_ProjectConfiguration WHERE ProviderID = 4"), second);

    // The conversion depends on the locale's separators: under en-GB the comma groups thousands,
    // so "1,234.50" becomes 1234.5.
    vb::ApplyLocaleProfile("en-GB");
    struct Row {
        const char* text;
        double amount;
    };
    // Text that is no amount, and empty text, give 0 instead of raising an error.
    const Row rows[] = {{"12.34", 12.34}, {"1,234.50", 1234.5}, {"twelve", 0}, {"", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_DOUBLE_EQ(vb::CDbl(com::Call(gobjDrovanExch, "ConvertCurrency", std::string(row.text))), row.amount);
    }
}

} // namespace
} // namespace vx::eft::testing
