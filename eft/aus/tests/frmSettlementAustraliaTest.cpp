// frmSettlementAustraliaTest.cpp - the till's settlement screen as the
// cashier reaches it: the host's settlement button on the seeded store in
// the Australian mode, the real control on the screen, the simulated client
// program answering the display request with receipts and the display's
// end, and the register's printers read back from their spool files.
#include "eft/aus/frmSettlementAustralia.h"
#include "eft/aus/tests/AUSHostTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "eft/aus/tests/AUSClient.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/Versions.h"
#include "platform/forms/Form.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Printer.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

using forms::step::Call;
using forms::step::Click;

constexpr const char* kReceiptPrinter = "SettleReceipt1";
constexpr const char* kOffice = "Office";

class frmSettlementAustraliaTest : public AUSHostTest {
protected:
    void SetUp() override {
        AUSHostTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Succeeds("INSERT INTO CustomButtons (ID, Number, Caption, Command, Description, Style) VALUES "
                             "(1, 1, 'Settle', 'EFT.clsSettlement', 'Vx settlement', 7)"));
    }
    // Register printer 1 an OPOS printer used for the add-in's receipts.
    void OposPrinterOne() {
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kReceiptPrinter));
        ASSERT_TRUE(Succeeds(std::string("UPDATE Register SET Printer1Name = '") + kReceiptPrinter +
                             "', Printer1Options = 2, Printer1Type = 0"));
        ASSERT_TRUE(Succeeds("UPDATE VxEFT_Configuration SET Printer1 = -1, Printer2 = 0"));
    }
    // The cashier presses the settlement button, then Settle on the screen;
    // the client's held replies to display request number `request` go once
    // it has been sent. Answers what the button answered.
    bool Settle(int request) {
        Script({Click("frmSettlementAustralia.cmdSettleTransactions"),
                client_->AwaitRequest("DoDisplaySettlement", static_cast<std::size_t>(request), ScreenGone,
                                      "the screen hidden")});
        return Host().PressButton(1);
    }
    static bool ScreenGone() {
        for (forms::Form* form : forms::LoadedForms()) {
            if (form->Name() == "frmSettlementAustralia" && form->Visible()) return false;
        }
        return true;
    }
    // What the caption was while the screen was up.
    static std::string Caption() {
        for (forms::Form* form : forms::LoadedForms()) {
            if (form->Name() == "frmSettlementAustralia") return form->Caption();
        }
        return "<no screen>";
    }
};

// A receipt, with PrintRct_1's four line ends and the cut.
std::string Printed(const std::string& text) { return text + "\n\n\n\n" + opos::kCutLine + "\n"; }

TEST_F(frmSettlementAustraliaTest, ReceiptsPrintInOrderAndTheDisplaysEndClosesTheScreen) {
    OposPrinterOne();
    StartHost();
    // Announcements, an empty receipt, then two receipts that reach the
    // screen within one tick, the second just before the display ends.
    client_.emplace(AUSScript{{"DoDisplaySettlement event PrePrintReceiptEvent QvlReservedString5=S",
                               "DoDisplaySettlement event PrintReceiptEvent Receipt=",
                               "DoDisplaySettlement event PrintReceiptEvent Receipt=SETTLEMENT-FIRST",
                               "DoDisplaySettlement event PrintReceiptEvent Receipt=SETTLEMENT-SECOND",
                               "DoDisplaySettlement event DisplaySettlementEvent",
                               "DoDisplaySettlement#2 event DisplaySettlementEvent"}});
    std::string caption;
    Script({Click("frmSettlementAustralia.cmdSettleTransactions"), Call("the caption", [&] { caption = Caption(); }),
            client_->AwaitRequest("DoDisplaySettlement", 1, ScreenGone, "the screen hidden")});
    ASSERT_TRUE(Host().PressButton(1)) << forms::transcript::Text();
    EXPECT_EQ(caption, "Vx EFT - Settlement");
    for (forms::Form* form : forms::LoadedForms()) {
        EXPECT_NE(form->Name(), "frmSettlementAustralia") << "the command unloads the screen";
    }
    EXPECT_EQ(opos::PaperText(kReceiptPrinter), Printed("SETTLEMENT-FIRST") + Printed("SETTLEMENT-SECOND"));
    EXPECT_TRUE(gstrAUSSettlementRct.empty());

    // The next screen of the process has nothing left over to print (the
    // replies are no longer held: the display ends once it is asked for).
    Script({Click("frmSettlementAustralia.cmdSettleTransactions")});
    ASSERT_TRUE(Host().PressButton(1)) << forms::transcript::Text();
    EXPECT_EQ(opos::PaperText(kReceiptPrinter), Printed("SETTLEMENT-FIRST") + Printed("SETTLEMENT-SECOND"));
    EXPECT_EQ(AUSClient::Requests("DoDisplaySettlement").size(), 2u);
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

TEST_F(frmSettlementAustraliaTest, WindowsPrintersOnBothRegisterPrintersPrintTwiceOnTheDefaultPrinter) {
    ASSERT_TRUE(opos::RegisterPrinter(kOffice, true));
    ASSERT_TRUE(Succeeds(std::string("UPDATE Register SET Printer1Name = '") + kOffice +
                         "', Printer1Options = 2, Printer1Type = 1, Printer2Name = '" + kOffice +
                         "', Printer2Options = 2, Printer2Type = 1"));
    ASSERT_TRUE(Succeeds("UPDATE VxEFT_Configuration SET Printer1 = -1, Printer2 = -1"));
    StartHost();
    client_.emplace(AUSScript{{"DoDisplaySettlement event PrintReceiptEvent Receipt=SETTLEMENT-TOTALS",
                               "DoDisplaySettlement event DisplaySettlementEvent"}});
    ASSERT_TRUE(Settle(1)) << forms::transcript::Text();
    const std::string copy = std::string("SETTLEMENT-TOTALS\n") + opos::kEndOfDocumentLine + "\n";
    EXPECT_EQ(opos::PaperText(kOffice), copy + copy);
}

TEST_F(frmSettlementAustraliaTest, RegisterOptionThatIsNoBooleanCountsAsOff) {
    OposPrinterOne();
    StartHost();
    client_.emplace(AUSScript{{"DoDisplaySettlement event PrintReceiptEvent Receipt=SETTLEMENT-FIRST",
                               "DoDisplaySettlement event DisplaySettlementEvent"}});
    Script({Click("frmSettlementAustralia.cmdSettleTransactions"),
            Call("spoil the option", [] { gstrPrinter1Value = "Sometimes"; }),
            client_->AwaitRequest("DoDisplaySettlement", 1, ScreenGone, "the screen hidden")});
    ASSERT_TRUE(Host().PressButton(1)) << forms::transcript::Text();
    EXPECT_EQ(opos::PaperText(kReceiptPrinter), "");
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

} // namespace
} // namespace vx::eft::testing
