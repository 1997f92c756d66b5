// The host's moments: hook calls through the test add-in registered under
// the add-in's ProgIDs.
#include "host/HookRunner.h"

#include <sstream>

#include <gtest/gtest.h>

#include "host/HostRegistry.h"
#include "host/Till.h"
#include "host/tests/HostStoreTest.h"
#include "host/testing/ProgramRun.h"
#include "platform/files/SystemRoot.h"
#include "platform/com/ClassTable.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/com/Registration.h"
#include "platform/forms/Transcript.h"

namespace vx::host {
namespace {

using testing::HostStoreTest;

// A stand-in a test puts over an add-in hook: counts its calls, answers False.
class RefusingHook : public com::Dispatchable<RefusingHook> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<RefusingHook>("RefusingHook")
                .Method("Process", {com::ByRef(com::ArgType::Variant, "Session")},
                        [](RefusingHook&, auto) {
                            ++calls;
                            return vb::Variant(false);
                        })
                .Build();
        return table;
    }
    static inline int calls = 0;
};

class HookRunnerTest : public HostStoreTest {
protected:
    // One scripted sale of 50.00 the way vxpos runs it.
    bool RunSale(const std::string& script) {
        std::ostringstream out;
        Till till(Host(), Operator(), out);
        Host().Start();
        const bool ok = till.Run(ParseSaleScript(script));
        till.Finish();
        transcript_ = out.str();
        return ok;
    }
    std::string transcript_;
};

TEST_F(HookRunnerTest, ScriptedSaleCallsEveryMomentInOrderBeforeTheAddInCloses) {
    InstallHooks();
    Behave("EFT.clsShowTender", "post");
    StartHost();
    ASSERT_TRUE(RunSale("sale\n item 1001\n item 1002\nend\n")) << transcript_;
    EXPECT_EQ(AddInLog(),
              "EFT.clsStartPOS;EFT.clsShowTender;EFT.clsPostTender;EFT.clsModifyReceipt;Close;EFT.clsSpain;");
    std::vector<int> types;
    for (const auto& call : Host().Hooks().Calls()) types.push_back(call.type);
    // Calls are kept as they end: types 0 and 1 end inside the tender hook.
    EXPECT_EQ(types, (std::vector<int>{7, 0, 1, 2, 8}));
    // The receipt hook's variable reaches the host receipt.
    EXPECT_NE(Spool().find("Hook receipt line"), std::string::npos) << Spool();
    EXPECT_NE(transcript_.find("hook: type 2 EFT.clsShowTender -> False"), std::string::npos) << transcript_;
    EXPECT_NE(transcript_.find("posted: 1"), std::string::npos) << transcript_;
}

// A till that runs all day: the runner keeps its newest calls, counts every
// call and every error, and gives the calls made since a count.
TEST(HookRunnerRecordTest, KeepsTheNewestCallsAndCountsThemAll) {
    HookRunner runner(Product::Dozez);
    const std::size_t total = 3 * HookRunner::kKeptCalls;
    for (std::size_t i = 0; i < total; ++i) {
        runner.Record({static_cast<int>(i), "EFT.clsShowTender", true, i % 2 ? "5 Invalid procedure call" : ""});
    }
    EXPECT_EQ(runner.CallCount(), total);
    EXPECT_EQ(runner.Errors(), static_cast<int>(total / 2));
    ASSERT_EQ(runner.Calls().size(), HookRunner::kKeptCalls);
    EXPECT_EQ(runner.Calls().front().type, static_cast<int>(total - HookRunner::kKeptCalls));
    EXPECT_EQ(runner.Calls().back().type, static_cast<int>(total - 1));
    const std::vector<HookCall> since = runner.CallsSince(total - 2);
    ASSERT_EQ(since.size(), 2u);
    EXPECT_EQ(since[0].type, static_cast<int>(total - 2));
    EXPECT_EQ(since[1].type, static_cast<int>(total - 1));
    EXPECT_EQ(runner.CallsSince(0).size(), HookRunner::kKeptCalls) << "what is kept of them";
    EXPECT_TRUE(runner.CallsSince(total).empty());
    forms::transcript::Clear();
}

// The session's record of posting and validation calls keeps the newest of
// them, in order, however many a long run makes.
TEST(HostContextRecordTest, KeepsTheNewestCallsInOrder) {
    HostContext context;
    const std::size_t total = 10 * HostContext::kKeptCalls + 3;
    for (std::size_t i = 0; i < total; ++i) {
        context.Record("Transaction.Post " + std::to_string(i));
        context.RecordTenderCall("ForceValidation(" + std::to_string(i) + ")");
    }
    for (const std::vector<std::string>* record : {&context.calls, &context.tenderCalls}) {
        ASSERT_GE(record->size(), HostContext::kKeptCalls);
        EXPECT_LE(record->size(), 2 * HostContext::kKeptCalls);
    }
    for (std::size_t k = 1; k <= HostContext::kKeptCalls; ++k) {
        const std::size_t i = total - k;
        ASSERT_EQ(context.calls[context.calls.size() - k], "Transaction.Post " + std::to_string(i));
        ASSERT_EQ(context.tenderCalls[context.tenderCalls.size() - k], "ForceValidation(" + std::to_string(i) + ")");
    }
}

TEST_F(HookRunnerTest, TypeZeroFalsePrintsNoHostReceiptAndSkipsTypeOne) {
    InstallHooks();
    Behave("EFT.clsShowTender", "post");
    Behave("EFT.clsPostTender", "False");
    StartHost();
    ASSERT_TRUE(RunSale("sale\n item 1001\nend\n")) << transcript_;
    EXPECT_EQ(AddInLog(), "EFT.clsStartPOS;EFT.clsShowTender;EFT.clsPostTender;Close;EFT.clsSpain;");
    EXPECT_EQ(Spool(), "");
}

// The hook list is kept between moments; a change another process commits
// (the administrator's tool) is seen at the next moment.
TEST_F(HookRunnerTest, HookListChangedByAnotherProcessIsReadAtTheNextMoment) {
    InstallHooks(3);  // ModifyReceipt (1), PostTender (0), ShowTender (2)
    StartHost();
    auto typesOf = [] {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& e : ReadHooks(Product::Dozez)) out.emplace_back(e.objectName, e.hookType);
        return out;
    };
    using List = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(typesOf(), (List{{"EFT.clsModifyReceipt", 1}, {"EFT.clsPostTender", 0}, {"EFT.clsShowTender", 2}}));
    const std::string hooks = "HKLM\\" + std::string(DozezRoot) + "\\Hooks";
    const struct {
        const char* id;
        std::string key, value, data;
        List expected;
    } rows[] = {
        {"type changed", hooks + "\\000", "HookType", "9",
         {{"EFT.clsModifyReceipt", 9}, {"EFT.clsPostTender", 0}, {"EFT.clsShowTender", 2}}},
        {"count lowered", hooks, "Count", "1", {{"EFT.clsModifyReceipt", 9}}},
        {"count raised", hooks, "Count", "4",
         {{"EFT.clsModifyReceipt", 9}, {"EFT.clsPostTender", 0}, {"EFT.clsShowTender", 2}, {"EFT.clsSpain", 8}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto run = testing::RunProgram(std::string(VX_VXREG) + " --root '" + files::SystemRoot::Path().string() +
                                             "' add '" + row.key + "' --value " + row.value + " --data " + row.data);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(typesOf(), row.expected);
    }
}

TEST_F(HookRunnerTest, EntriesBeyondCountAndBlankEntriesAreNeverCalled) {
    InstallHooks(3);  // ModifyReceipt, PostTender, ShowTender
    // A blank entry among the first Count, and the tender hook answering True.
    WriteHostValue(std::string(DozezRoot) + "\\Hooks\\001", "ObjectName", "");
    StartHost();
    ASSERT_TRUE(RunSale("sale\n item 1001\n tender Cash 20\nend\n")) << transcript_;
    EXPECT_EQ(AddInLog(), "EFT.clsShowTender;EFT.clsModifyReceipt;");
    EXPECT_NE(Spool().find("Hook receipt line"), std::string::npos);
}

TEST_F(HookRunnerTest, FirstFalseOfTheTenderStepWinsAndErrorsCountAsFalse) {
    struct Row {
        const char* id;
        const char* mode;
        bool hostTenders;
        int errors;
    } rows[] = {
        {"true", "True", true, 0},
        {"false", "False", false, 0},
        {"raises", "raise", false, 1},
    };
    InstallHooks();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Behave("EFT.clsShowTender", row.mode);
        StartHost();
        EXPECT_EQ(Host().TenderStep(), row.hostTenders);
        EXPECT_EQ(Host().Hooks().Errors(), row.errors);
    }
    // A ProgID nobody registered fails creation: False and an error.
    WriteHostValue(std::string(DozezRoot) + "\\Hooks\\002", "ObjectName", "EFT.NoSuchClass");
    StartHost();
    EXPECT_FALSE(Host().TenderStep());
    EXPECT_EQ(Host().Hooks().Errors(), 1);
}

// The add-in's class is used again from call to call; a class object the
// process registers for it, or its ProgID naming another class, is used from
// the next call on, and the add-in's again once that is undone.
TEST_F(HookRunnerTest, HookClassFollowsClassRegistrationsMadeBetweenCalls) {
    InstallHooks();
    Behave("EFT.clsShowTender", "True");
    // No log: the add-in's calls then leave the registry as it is, as a
    // till's add-in does from sale to sale.
    Behave("Quiet", "True");
    StartHost();
    const auto clsid = com::ClsidFromProgId("EFT.clsShowTender");
    ASSERT_TRUE(clsid.has_value());
    com::ClassRegistration processClass;  // the add-in's class, in the class table only
    processClass.clsid = *clsid;
    com::ClassRegistration otherClass;  // another class the ProgID comes to name
    otherClass.clsid = com::GuidOf("{6A0F3C51-92B4-4E1D-8C7A-3B5D2E9F1A04}");
    otherClass.progId = "EFT.clsShowTender";
    const struct {
        const char* id;
        com::ClassRegistration registration;
        const char* modulePath;
    } rows[] = {
        {"class object of the process", processClass, ""},
        {"ProgID names another class", otherClass, "C:\\Program Files\\StandIn\\StandIn.dll"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        RefusingHook::calls = 0;
        EXPECT_TRUE(Host().TenderStep());
        EXPECT_TRUE(Host().TenderStep());
        {
            com::ScopedClass standIn(com::DescribeClass<RefusingHook>(row.registration), row.modulePath);
            EXPECT_FALSE(Host().TenderStep());
            EXPECT_FALSE(Host().TenderStep());
            EXPECT_EQ(RefusingHook::calls, 2);
        }
        EXPECT_TRUE(Host().TenderStep());
        EXPECT_EQ(RefusingHook::calls, 2);
        EXPECT_EQ(Host().Hooks().Errors(), 0);
    }
    EXPECT_EQ(AddInLog(), "");
}

TEST_F(HookRunnerTest, CustomButtonOfStyleSevenRunsItsProgId) {
    StartHost();
    Host().Context().db->Execute(
        "INSERT INTO CustomButtons (ID, Number, Caption, Command, Description, Style) VALUES "
        "(1, 1, 'EFT', 'EFT.clsCustomButton', 'Vx', 7)");
    Host().Context().db->Execute(
        "INSERT INTO CustomButtons (ID, Number, Caption, Command, Description, Style) VALUES "
        "(2, 2, 'Web', 'http://x', 'Web', 3)");
    EXPECT_TRUE(Host().PressButton(1));
    EXPECT_FALSE(Host().PressButton(2));
    EXPECT_FALSE(Host().PressButton(3));
    EXPECT_EQ(AddInLog(), "EFT.clsCustomButton;");
    EXPECT_NE(forms::transcript::Text().find("style 3, which is not supported"), std::string::npos);
}

TEST_F(HookRunnerTest, Cav2ModeRunsTheBridgeBeforePost) {
    StartHost({Product::Dozez, CardMode::Cav2, {}});
    Host().Start();
    Sell({"1001"});
    EXPECT_TRUE(Host().HostTender({{"Cash", vb::Currency::FromWhole(20), {}}}));
    EXPECT_EQ(AddInLog(), "EFT.CAV2Bridge;");
    Behave("EFT.CAV2Bridge", "False");
    Host().GetSession()->InitializeTransaction();
    Sell({"1001"});
    EXPECT_FALSE(Host().HostTender({{"Cash", vb::Currency::FromWhole(20), {}}}));
    EXPECT_EQ(Host().Posted().size(), 1u);
}

} // namespace
} // namespace vx::host
