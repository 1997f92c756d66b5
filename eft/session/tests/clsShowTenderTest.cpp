// clsShowTenderTest.cpp - the tender hook as the host's hook runner calls it:
// the offline register, the host's check, the add-in's screen switched off or
// shown, a card line on the add-in's own screen authorised through the real
// card authorisation, the session-variable slots, and the South-African gift
// cards with the scripted popup and exchange.
#include "eft/session/clsShowTender.h"

#include <gtest/gtest.h>

#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HookTest.h"
#include "host/Tenders.h"
#include "host/Transaction.h"
#include "host/HostRegistry.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using testing::DrovanScript;
using testing::RecordingNeighbours;

constexpr int kTenderStep = 2;

// Runs the tender hook against a real host session and sale. SetUp switches the add-in's screen on
// and loads one item, Sell puts that item on the current sale, and Tender calls the hook. The
// tests then compare the hook's answer with the recorded screen and device events, the prompts,
// the settings and the shared globals.
class clsShowTenderTest : public testing::HookTest {
protected:
    void SetUp() override {
        HookTest::SetUp();
        if (HasFatalFailure()) return;
        // -1 is True in Visual Basic and Access. With 0, as one test below sets it, the hook
        // answers true and shows no tender screen.
        db_->Execute("UPDATE VxEFT_Settings SET UseVeRovuda = -1");
        ASSERT_TRUE(host::LoadItem(Host().Context(), "1001", item_));
    }
    bool Tender() { return Hook(kShowTenderProgId, kTenderStep); }
    // Asks the session on each call, so after InitializeTransaction the next Sell goes to the new
    // sale and not to the old one.
    host::Transaction& Sale() { return *Host().GetSession()->CurrentTransaction(); }
    // Adds one line per call: two calls make a sale of two lines, even though both hold the same
    // item.
    void Sell(double quantity, double price, double discount = 0) {
        Sale().AddEntry(item_, quantity, vb::Currency::FromDouble(price), vb::Currency::FromDouble(discount));
    }
    // Slot k of the add-in names host session variable slots[k-1].
    static void Slots(const std::vector<int>& slots) {
        // In place of the store's own assignment.
        for (int n = 1; n <= 10; ++n)
            host::WriteHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", std::to_string(n), "");
        // k counts from 0 but the add-in's names count from 1. Slots({2, 4, 7, 10}) writes the
        // name ending in 1 under value 2, 2 under 4, 3 under 7 and 4 under 10.
        for (std::size_t k = 0; k < slots.size(); ++k)
            host::WriteHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", std::to_string(slots[k]),
                                 "Vx Zuvevo Vazodo - " + std::to_string(k + 1));
    }
    // Makes the item that Sell adds the gift card, so each line sold afterwards is a gift card
    // line until DrovanGCItem is changed. The time-out of 30 is the one that a load later leaves
    // in gCardAuth.TimeOut.
    void SouthAfrica() {
        Set("ProgramActivate", "11");
        Set("DrovanGCItem", std::to_string(item_.id));
        Set("DeviceTimeOut", "30");
    }
    std::vector<std::string> Loads() { return RecordingNeighbours::EventsStartingWith("ProcessInformation"); }
    // Returns the shared script by reference. Its answers are used up during the hook, so a test
    // must fill it before it calls Tender.
    static DrovanScript& Drovan() { return RecordingNeighbours::Drovan(); }

    host::ItemInfo item_;
};

TEST_F(clsShowTenderTest, OfflineRegisterAnswersTrueAfterEmptyingTheSlotsAndBeforeTheHostsCheck) {
    // The add-in's slots 1 to 4 stand for the host's variables 2, 4, 7 and 10. The hook empties
    // slots 1, 2 and 4; variable 7, which is slot 3, keeps its value.
    Slots({2, 4, 7, 10});
    for (int n : {2, 4, 7, 10}) Host().GetSession()->SetVariable(n, vb::Variant("kept " + std::to_string(n)));
    host::WriteHostValue(std::string(host::DozezRoot) + "\\POSUser", "TerminalOffline", "True");
    // The empty sale would fail PreTenderValidate, were it read.
    EXPECT_TRUE(Tender()) << forms::transcript::Text();
    EXPECT_EQ(LastHookError(), "");
    for (int n : {4, 2, 10}) EXPECT_EQ(vb::CStr(Host().GetSession()->Variable(n)), "") << n;
    EXPECT_EQ(vb::CStr(Host().GetSession()->Variable(7)), "kept 7");
    // The start-up has not run, but the two flags below are set all the same, so they do not show
    // that the add-in is ready.
    EXPECT_FALSE(gflagInitialised);
    EXPECT_TRUE(gflagInvokeByVeRovuda);
    EXPECT_TRUE(gflagFromPOSHook);
    EXPECT_TRUE(RecordingNeighbours::Events().empty());
}

// Nothing is sold, and the empty sale is what the host's check refuses. The refusal comes before
// the start-up, so the add-in stays uninitialised and shows no box of its own.
TEST_F(clsShowTenderTest, HostRefusingTheTenderAnswersFalseWithoutStartingTheAddIn) {
    EXPECT_FALSE(Tender());
    EXPECT_FALSE(gflagInitialised);
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(clsShowTenderTest, ScreenSwitchedOffAnswersTrueWithoutTouchingTheRecallOrSlipValues) {
    db_->Execute("UPDATE VxEFT_Settings SET UseVeRovuda = 0");
    Set("AUSEFTReceipt", "old slip");
    Sell(1, 5);
    EXPECT_TRUE(Tender()) << forms::transcript::Text();
    // Unlike an offline register or a refused tender, a switched-off screen is noticed after the
    // start-up has run.
    EXPECT_TRUE(gflagInitialised);
    EXPECT_EQ(Setting("AUSEFTReceipt"), "old slip");
    // The value is absent, not merely empty: the hook has not written it.
    EXPECT_FALSE(Setting("RecallType"));
    EXPECT_TRUE(RecordingNeighbours::EventsStartingWith("Show frmTender").empty());
}

TEST_F(clsShowTenderTest, TenderScreenIsShownModallyAndTheHookAnswersFalse) {
    struct Row {
        const char* id;
        const char* mode;
        bool recall;
    } rows[] = {{"spain", "7", true}, {"australia", "1", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The screen is made once and reused as #1 in both rows, so without clearing, the second
        // row would also see the first row's Show event.
        RecordingNeighbours::Events().clear();
        // The first row starts the add-in in its mode; the second changes
        // the started add-in's mode.
        Set("ProgramActivate", row.mode);
        // The add-in is already started in the second row, so changing the stored setting is not
        // enough; the value it holds is changed too.
        gLocalSettings.gintProgramActivateValue = vb::CLng(vb::Variant(row.mode));
        Set("AUSEFTReceipt", "old slip");
        // A marker that shows whether the hook writes here: Spain replaces it with the recall type
        // 3 from SetRecall, while Australia leaves it as none.
        host::WriteHostValue("SOFTWARE\\Zarezuzedu\\Vx Tender", "RecallType", "none");
        Sale().SetRecall(true, 3, 1234);
        Sell(1, 5);
        // Both flags start as true so that the checks below prove the hook resets them, and do not
        // just find their initial false.
        gflagAuthorisedInSale = true;
        gflagUKPopupUsed = true;
        EXPECT_FALSE(Tender()) << forms::transcript::Text();
        EXPECT_EQ(LastHookError(), "");
        EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Show frmTender"),
                  (std::vector<std::string>{"Show frmTender#1 modal"}))
            << "one screen, made on first use";
        EXPECT_EQ(Setting("AUSEFTReceipt"), "");
        EXPECT_EQ(gLocalSettings.gstrAUSEFTReceipt, "");
        EXPECT_EQ(Setting("RecallType"), row.recall ? "3" : "none");
        if (row.recall) {
            EXPECT_EQ(Setting("RecallID"), "1234");
        }
        EXPECT_FALSE(gflagAuthorisedInSale);
        EXPECT_FALSE(gflagUKPopupUsed);
        EXPECT_TRUE(gobjSession);
        EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    }
}

// The whole card path of the tender step: the hook shows the add-in's own
// screen, the cashier puts the due on the card line and presses OK, the
// screen asks CardAuth, whose checks pass on this sale and which hands the
// amount to the till's popup; the approval lands on the host's line and the
// posting screen follows.
TEST_F(clsShowTenderTest, CardLineOnTheAddInsScreenIsAuthorisedThroughTheTillsPopup) {
    // The second list makes frmTender the real form, so its grid and OK button can be driven,
    // while the posting screen and the popup are still recorded.
    Neighbours({}, {"frmTender"});
    Set("DeviceTimeOut", "30");
    // The hooks the administrator installs, which CardAuth checks.
    for (int n = 0; n < 5; ++n)
        host::WriteHostValue(std::string(host::DozezRoot) + "\\Hooks\\00" + std::to_string(n), "ObjectName",
                             "Other.Hook" + std::to_string(n));
    // The tender hook's own entry, beside the five entries that name other objects.
    host::WriteHostValue(std::string(host::DozezRoot) + "\\Hooks\\012", "ObjectName", kShowTenderProgId);
    Set("ProgramActivate", "1");
    auto& popup = RecordingNeighbours::Popup();
    popup.pan = "4111111111111111";
    popup.expiry = "1228";
    popup.authorisationCode = "A1";
    Sell(1, 5);
    // Found while the screen is open and shared with the later steps by reference. The search
    // starts at row 1, so 0 can mean that no card line was found.
    int cardRow = 0;
    namespace step = forms::step;
    // The screen is modal, so Tender does not return until it closes; all the steps must be queued
    // before the hook is called.
    Script({step::Call("find the card line",
                       [&] {
                           for (forms::Form* form : forms::LoadedForms()) {
                               if (form->Name() != "frmTender") continue;
                               auto* grid = dynamic_cast<forms::Grid*>(form->FindControl("grdTenderType"));
                               // A fatal assertion here leaves the lambda, not the test.
                               ASSERT_NE(grid, nullptr);
                               for (int r = 1; r < grid->Rows(); ++r)
                                   if (grid->TextMatrix(r, 1) == "Credit Card") cardRow = r;
                           }
                           ASSERT_NE(cardRow, 0) << "no card line on the screen";
                       }),
            step::Call("the cashier enters the due on it",
                       [&] {
                           // The step is built inside the call because cardRow is still 0 when the
                           // script is put together. Built outside, it would point at row 0.
                           forms::PlayStep(step::Cell("frmTender.grdTenderType", cardRow, 2));
                           forms::PlayStep(step::Type("frmTender.grdTenderType", "5"));
                           forms::PlayStep(step::Key("Enter"));
                       }),
            step::Click("frmTender.cmdOK")});
    // False is the normal answer once the add-in's screen was used, even though the card was
    // approved.
    EXPECT_FALSE(Tender()) << forms::transcript::Text();
    EXPECT_EQ(LastHookError(), "");
    // The start-up made the till's first popup; CardAuth makes its own.
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Automatic"),
              (std::vector<std::string>{"Automatic frmAUSPopup#2 5 0"}));
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Show frmPostTender"),
              (std::vector<std::string>{"Show frmPostTender#1 modal"}));
    // Borrowed from the sale, which owns its tender lines; use it while that sale is the current
    // one.
    const host::Tender* card = nullptr;
    for (const auto& line : Sale().GetTenders().Lines())
        if (line->GetDescriptor()->Kind().description == "Credit Card") card = line.Get();
    ASSERT_NE(card, nullptr);
    // The 5 typed on the screen, equal to the one unit sold at 5. The card number and expiry below
    // are those the scripted popup handed back.
    EXPECT_EQ(card->AmountIn(), vb::Currency::FromDouble(5));
    EXPECT_TRUE(card->edcProcessed);
    EXPECT_EQ(card->accountNumber, "4111111111111111");
    EXPECT_EQ(card->accountExpiration, "1228");
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

TEST_F(clsShowTenderTest, MissingTenderScreenEndsInTheShowTenderBoxAndFalse) {
    Neighbours({"frmTender"});
    // The sale needs a line, or the host's check would end the hook before it reached the missing
    // screen.
    Sell(1, 5);
    Script({forms::step::Answer(forms::vbOK, "ShowTender")});
    EXPECT_FALSE(Tender());
    ASSERT_EQ(Prompts().size(), 1u);
    // The box gives the name and line number that the hook itself keeps, so renumbering its steps
    // changes this text.
    EXPECT_NE(Prompts()[0].find("Function Name ShowTender\r\nError at Line 13"), std::string::npos) << Prompts()[0];
}

TEST_F(clsShowTenderTest, GiftCardLineLoadsOneCardPerUnit) {
    SouthAfrica();
    Sell(3, 50);
    // Each entry is a success flag and a status. Status 3 with the flag set is the pair that
    // counts as loaded, and three units need three entries.
    Drovan().loads = {{true, 3}, {true, 3}, {true, 3}};
    EXPECT_FALSE(Tender()) << forms::transcript::Text();
    // The start-up's popup is #1, the load's gobjPopup #2 and the shared
    // instance that loads #3.
    EXPECT_EQ(Loads(), (std::vector<std::string>(3, "ProcessInformation frmSADrovanPopUP#3 50 0")));
    EXPECT_FALSE(gflagGiftCardLoad) << "cleared after the loads";
    EXPECT_TRUE(gCardAuth.Popup);
    EXPECT_TRUE(gCardAuth.PopupModal);
    EXPECT_EQ(gCardAuth.StartSentinel, ";");
    EXPECT_EQ(gCardAuth.EndSentinelTrack3, "?");
    EXPECT_EQ(gCardAuth.TimeOut, 30);
    // Once all the cards are loaded, the hook goes on to the tender screen as for an ordinary
    // sale.
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Show frmTender").size(), 1u);
}

// The first two rows are of type 1 and fail on a zero quantity or price. The other three have
// valid amounts and are refused for their type alone: 5 is a layaway, 3 a quotation and 2 a work
// order.
TEST_F(clsShowTenderTest, GiftCardLinesTheHostMayNotSellAreRefusedBeforeAnyLoad) {
    struct Row {
        const char* id;
        double quantity;
        double price;
        std::int32_t type;
        const char* message;
    } rows[] = {
        {"quantity-0", 0, 50, 1, "Please enter Gift Card item quantity greater than zero"},
        {"price-0", 1, 0, 1, "Please enter Gift Card price greater than zero"},
        {"layaway", 1, 50, 5, "Gift Card item is not allowed with Work order,Layaway and Quotation"},
        {"quotation", 1, 50, 3, "Gift Card item is not allowed with Work order,Layaway and Quotation"},
        {"work-order", 1, 50, 2, "Gift Card item is not allowed with Work order,Layaway and Quotation"},
    };
    SouthAfrica();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        // Starts a new sale for each row; otherwise the line refused in the row before would still
        // be there and could be the one refused again.
        Host().GetSession()->InitializeTransaction();
        Sale().SetType(row.type);
        Sell(row.quantity, row.price);
        Script({forms::step::Answer(forms::vbOK, row.message)});
        EXPECT_FALSE(Tender());
        EXPECT_EQ(Prompts(), (std::vector<std::string>{row.message}));
        // The events are not cleared between rows, so this also covers the rows before.
        EXPECT_TRUE(Loads().empty());
    }
}

TEST_F(clsShowTenderTest, FailedSecondLoadStopsTheTenderAndKeepsTheFirstCard) {
    SouthAfrica();
    Sell(1, 20);
    Sell(1, 30);
    // One entry for each line: the card of 20 loads, then the card of 30 fails. The expected list
    // ends there, so another load after the failure would break the test.
    Drovan().loads = {{true, 3}, {false, 4}};
    Script({forms::step::Answer(forms::vbOK, "Amount loading on a Gift Card is failed....")});
    EXPECT_FALSE(Tender());
    EXPECT_EQ(Loads(), (std::vector<std::string>{"ProcessInformation frmSADrovanPopUP#3 20 0",
                                                 "ProcessInformation frmSADrovanPopUP#3 30 0"}));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Amount loading on a Gift Card is failed...."}));
    // One failed card is enough to keep the tender screen from being shown, although the other was
    // loaded.
    EXPECT_TRUE(RecordingNeighbours::EventsStartingWith("Show frmTender").empty());
}

// Status 1 repeats the load whatever the flag says, so the first row takes three calls. Status 2
// ends it after one call, and so does a set flag with status 4, because the flag alone is not
// success.
TEST_F(clsShowTenderTest, LoadRepeatsWhileRetryAndNeedsSuccessStatus) {
    struct Row {
        const char* id;
        std::deque<DrovanScript::Load> loads;
        std::size_t calls;
        bool tendered;
    } rows[] = {
        {"retry-then-success", {{false, 1}, {true, 1}, {true, 3}}, 3, true},
        {"success-flag-without-status", {{true, 4}}, 1, false},
        {"cancel", {{false, 2}}, 1, false},
    };
    SouthAfrica();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        // Loads and screens are counted per row: without this, the second row would count the
        // three calls of the first as its own.
        RecordingNeighbours::Events().clear();
        Host().GetSession()->InitializeTransaction();
        Sell(1, 25);
        Drovan().loads = row.loads;
        if (!row.tendered) Script({forms::step::Answer(forms::vbOK, "Amount loading on a Gift Card is failed....")});
        EXPECT_FALSE(Tender());
        EXPECT_EQ(Loads().size(), row.calls);
        EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Show frmTender").size(), row.tendered ? 1u : 0u);
    }
}

// The flag decides what happens to a row left by an earlier sale: 0 is aborted, 1 is printed again
// and 2 is left alone.
TEST_F(clsShowTenderTest, LeftOverLoadsAreAbortedOrReprintedAndDeletedWhenSettled) {
    SouthAfrica();
    // Must follow SouthAfrica, which writes the id of the item sold here into the same setting.
    Set("DrovanGCItem", "999999");  // no gift card in this sale
    Sell(1, 5);
    // These rows name no register and are treated as this till's own.
    for (const char* row : {"11, 0", "12, 1", "13, 1", "14, 1", "15, 2"})
        db_->Execute(std::string("INSERT INTO VxEFT_CorvaneTrans (CorvaneTransNo, ProFlag) VALUES (") + row + ")");
    // Another register's loads, one of a number this till also holds: its
    // own till settles them.
    for (const char* row : {"11, 0", "21, 1"}) {
        db_->Execute(std::string("INSERT INTO VxEFT_CorvaneTrans (CorvaneTransNo, ProFlag, RegisterID) VALUES (") +
                     row + ", 999)");
    }
    // The abort of row 11 answers false, and the row is deleted all the same.
    Drovan().aborts = {false};
    // Row 12: copy 1 fails, copy 2 prints. Row 13: copy 1 prints. Row 14:
    // both fail.
    Drovan().prints = {false, true, true, false, false, false};
    EXPECT_FALSE(Tender()) << forms::transcript::Text();
    // Both copies are tried for each row with flag 1, whatever the first one answers: row 13
    // prints copy 1 and is still asked for copy 2.
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Drv"),
              (std::vector<std::string>{
                  "DrvAbortTransaction clsSADrovanExch#1 11", "DrvPrintData clsSADrovanExch#1 12 1",
                  "DrvPrintData clsSADrovanExch#1 12 2", "DrvPrintData clsSADrovanExch#1 13 1",
                  "DrvPrintData clsSADrovanExch#1 13 2", "DrvPrintData clsSADrovanExch#1 14 1",
                  "DrvPrintData clsSADrovanExch#1 14 2"}));
    // One printed copy is enough to delete a row, so 12 and 13 are gone and 14 stays for another
    // try. In order of ID, the 11 after 15 is the other register's row, not the one aborted above.
    EXPECT_EQ(Rows("SELECT CorvaneTransNo FROM VxEFT_CorvaneTrans ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"14"}, {"15"}, {"11"}, {"21"}}));
}

} // namespace
} // namespace vx::eft
