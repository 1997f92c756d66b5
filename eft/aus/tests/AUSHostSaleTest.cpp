// AUSHostSaleTest.cpp - the Australian popup reached as the till reaches it:
// through the card authorisation's Automatic on the seeded store in the
// Australian mode, and through a whole sale on the add-in's tender screen,
// beside the simulated client program. An approval is kept until its sale
// is posted; one the till never posted is told to the cashier at the start.
#include "eft/aus/tests/AUSHostTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "eft/aus/AUSKeptApprovals.h"
#include "eft/aus/tests/AUSClient.h"
#include "eft/data/KeptApprovals.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/TillEvents.h"
#include "eft/session/AUSReceiptText.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsRegistry.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/Versions.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Interaction.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Cell;
using forms::step::Click;
using forms::step::Key;
using forms::step::Type;

class AUSHostSaleTest : public AUSHostTest {
protected:
    void SetUp() override {
        AUSHostTest::SetUp();
        if (HasFatalFailure()) return;
        Set("PrepareLog", "1");
        StartHost();
    }
    static std::int32_t Register() { return vb::CLng(com::GetPath(gobjSession, "Register.Number")); }
    static std::string KeptName() { return AUSFileBase(Register()) + kPendingApprovalExtension; }
    static bool Exists(const std::string& windowsName) {
        return std::filesystem::exists(files::MapPath(windowsName).host);
    }
};

// CardAuth hands the approval back, and keeps it until the sale is posted;
// the start of a till that never posted it tells the cashier and drops it
// with the record file that holds the card.
TEST_F(AUSHostSaleTest, CardAuthApprovalIsKeptAndAnUnpostedOneIsToldAtTheStart) {
    AddEntry();
    gstrMotsValue = "False";
    gCardAuth.TillID = static_cast<std::int16_t>(Register());
    vb::SaveSetting("VxEFT_Australia", "Data", "TxnRef", "41");
    client_.emplace(kAUSApproved);
    Script({client_->AwaitResult()});
    vb::ObjectRef auth = com::CreateObject("EFT.CardAuth");
    vb::ObjectRef record = com::CreateObject("EFT.OutRecord");
    vb::Variant a(Money(12.5)), c{vb::Currency()}, r(record), flag(true);
    ASSERT_TRUE(vb::CBool(com::Call(auth, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r),
                                    vb::Variant::ByRef(c), vb::Variant::ByRef(flag))))
        << forms::transcript::Text();
    EXPECT_EQ(vb::CStr(com::Get(record, "AuthorisationCode")), "A1B2C3");
    EXPECT_EQ(vb::CStr(com::Get(record, "Result")), "0");

    const auto kept = ReadPendingApprovals(KeptName());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].amount, "12.50");
    EXPECT_EQ(kept[0].maskedCard, "XXXXXXXXXXXX2346");
    EXPECT_EQ(kept[0].authCode, "A1B2C3");
    EXPECT_EQ(kept[0].sequence, "41");
    ASSERT_TRUE(Exists(AUSFileBase(Register()) + ".in"));

    // A posting that does not hold the sale keeps it.
    RunTillEvent(TillEvent::Posted);
    EXPECT_EQ(ReadPendingApprovals(KeptName()).size(), 1u);

    Script({Answer(forms::vbOK, "12.50 on card XXXXXXXXXXXX2346")});
    RunTillEvent(TillEvent::Start);
    EXPECT_TRUE(ReadPendingApprovals(KeptName()).empty());
    EXPECT_FALSE(Exists(KeptName()));
    EXPECT_FALSE(Exists(AUSFileBase(Register()) + ".in")) << "the stopped sale's record file holds the card";
}

// A whole card sale on the tender screen: the popup runs on its own, the
// host's posting stores the card tender with its approval, and the posting
// hook settles the kept approval (before the posting screen closes).
TEST_F(AUSHostSaleTest, CardSaleOnTheTenderScreenPostsTheApprovalAndSettlesIt) {
    Host().Start();
    AddEntry();
    const std::string kept = KeptName();
    const std::string due = vb::CStr(vb::Variant(Sale().TotalDue()));
    client_.emplace(kAUSApproved);
    Script({Cell("frmTender.grdTenderType", 2, 2), Type("frmTender.grdTenderType", due), Key("Enter"),
            Click("frmTender.cmdOK"), client_->AwaitResult(),
            Click("frmPostTender.cmdClose")});
    EXPECT_FALSE(Host().TenderStep()) << "the add-in takes the tender\n" << forms::transcript::Text();
    ASSERT_EQ(Host().Posted().size(), 1u) << forms::transcript::Text();
    const auto rows = Rows("SELECT Amount, CreditCardApprovalCode FROM TenderEntry WHERE TransactionNumber = " +
                           std::to_string(Host().Posted()[0]) + " AND CreditCardApprovalCode <> ''");
    ASSERT_EQ(rows.size(), 1u) << "one card tender";
    EXPECT_EQ(vb::CDbl(vb::Variant(rows[0][0])), vb::CDbl(vb::Variant(due)));
    EXPECT_EQ(rows[0][1], "A1B2C3");
    ASSERT_EQ(AUSClient::Transactions().size(), 1u);
    EXPECT_EQ(AUSClient::Transactions()[0].Text("TxnType"), "P");
    bool keptOnce = false;
    for (const std::string& line : LogLines()) keptOnce = keptOnce || line.find("Approval A1B2C3 of sale") != std::string::npos;
    EXPECT_TRUE(keptOnce) << "the approval was kept until the posting";
    EXPECT_FALSE(Exists(kept)) << "the posted approval is settled";
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

// A receipt the control hands over just before the approval prints on the
// register's OPOS printer 1 through the host's printer object, once, and is
// left for the host's own receipt.
TEST_F(AUSHostSaleTest, CustomerCopyPrintsOnTheRegistersPrinterAndIsLeftForTheHostReceipt) {
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "Receipt1"));
    ASSERT_TRUE(Succeeds("UPDATE Register SET Printer1Name = 'Receipt1', Printer1Options = 2, Printer1Type = 0"));
    ASSERT_TRUE(Succeeds("UPDATE VxEFT_Configuration SET PCR = -1, Printer1 = -1"));
    StartHost();
    AddEntry();
    gstrMotsValue = "False";
    gCardAuth.TillID = static_cast<std::int16_t>(Register());
    client_.emplace(kAUSApproved,
                    std::vector<std::string>{"PrePrintReceiptEvent QvlReservedString5=C", "PrintReceiptEvent Receipt=ABC"});
    Script({client_->AwaitResult()});
    vb::ObjectRef auth = com::CreateObject("EFT.CardAuth");
    vb::ObjectRef record = com::CreateObject("EFT.OutRecord");
    vb::Variant a(Money(12.5)), c{vb::Currency()}, r(record), flag(true);
    ASSERT_TRUE(vb::CBool(com::Call(auth, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r),
                                    vb::Variant::ByRef(c), vb::Variant::ByRef(flag))))
        << forms::transcript::Text();
    EXPECT_EQ(opos::PaperText("Receipt1"),
              std::string("POS Receipt\nABC\n\n\n\n\n\n\n") + opos::kCutLine + "\n");
    std::string stored;
    clsRegistry().GetData(2, "SOFTWARE\\Zarezuzedu\\Vx Tender", "AUSEFTReceipt", stored);
    EXPECT_EQ(stored, "POS Receipt\r\nABC\r\n\r\n");
    EXPECT_EQ(gstrAUSLastReceipt, stored);
}

// The customer copy printed through the register's printer leaves that
// printer as the host had it: the posting that follows claims the same
// device for the sales receipt, which carries the card receipt after it.
TEST_F(AUSHostSaleTest, CustomerCopyOnTheRegistersPrinterLeavesItForThePostingsReceipt) {
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "Receipt1"));
    ASSERT_TRUE(Succeeds("UPDATE Register SET Printer1Name = 'Receipt1', Printer1Options = 2, Printer1Type = 0"));
    ASSERT_TRUE(Succeeds("UPDATE VxEFT_Configuration SET PCR = -1, Printer1 = -1"));
    StartHost();
    Host().Start();
    AddEntry();
    const std::string due = vb::CStr(vb::Variant(Sale().TotalDue()));
    client_.emplace(kAUSApproved,
                    std::vector<std::string>{"PrePrintReceiptEvent QvlReservedString5=C", "PrintReceiptEvent Receipt=ABC"});
    Script({Cell("frmTender.grdTenderType", 2, 2), Type("frmTender.grdTenderType", due), Key("Enter"),
            Click("frmTender.cmdOK"), client_->AwaitResult(), Click("frmPostTender.cmdClose")});
    EXPECT_FALSE(Host().TenderStep()) << forms::transcript::Text();
    ASSERT_EQ(Host().Posted().size(), 1u) << forms::transcript::Text();
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    const std::string paper = opos::PaperText("Receipt1");
    const std::size_t copy = paper.find("POS Receipt\nABC\n");
    ASSERT_NE(copy, std::string::npos) << "the customer copy prints\n" << paper;
    const std::size_t receipt = paper.find("Sales Receipt", copy);
    ASSERT_NE(receipt, std::string::npos) << "the sales receipt prints after it\n" << paper;
    EXPECT_NE(paper.find("POS Receipt\nABC\n", receipt), std::string::npos)
        << "the sales receipt carries the card receipt\n" << paper;
}

} // namespace
} // namespace vx::eft::testing
