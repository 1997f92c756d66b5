// TenderDialogTest.cpp - the fixture of the tender dialogs' tests (see
// TenderDialogTest.h).
#include "eft/tender/tests/TenderDialogTest.h"

#include <gtest/gtest.h>

#include <cmath>

#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Date.h"
#include "platform/vb/Format.h"

namespace vx::eft::testing {

// Prepares the database, clock, host and global state that a tender dialog expects to find when it
// opens. SetUp connects, prepares the commands and fixes the time; a test then calls StartSale,
// which rewrites the tender tables, starts a new host on them and points the globals at the new
// sale. Create and ShowModal open the dialog under test by late binding. StartSale may be called
// repeatedly within a test, since it lets go of the previous sale first.
void TenderDialogTest::SetUp() {
    ConnectedDatabaseTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text();
    vb::FixClock(vb::MakeDate(2025, 3, 15, 10, 0, 0));
    gdblPOS2009Version = 0;
    gintMSRType = 0;
}

void TenderDialogTest::TearDown() {
    // The globals refer to objects of the host, so they are released before the host is destroyed;
    // StartSale keeps the same order.
    gobjTender.Reset();
    gcolTenderEntries.Reset();
    gobjSession.Reset();
    host_.reset();
    ConnectedDatabaseTest::TearDown();
}

void TenderDialogTest::StartSale(const std::vector<DialogTender>& tenders, double due, int row, bool pinPad) {
    gobjTender.Reset();
    gobjSession.Reset();
    host_.reset();
    db_->Execute("DELETE FROM Denomination");
    db_->Execute("DELETE FROM Tender");
    int id = 0;
    for (const auto& t : tenders) {
        // Identifiers count from 1 in the order of the vector, and the denominations below reuse
        // the current one as their TenderID.
        Run("INSERT INTO Tender (ID, Description, TenderType, AdditionalDetailType, VerificationType) "
            "VALUES (?, ?, ?, 0, ?)",
            {vb::Variant(++id), vb::Variant(t.description), vb::Variant(t.type), vb::Variant(t.verification)});
        for (const auto& [text, value] : t.denominations) {
            Run("INSERT INTO Denomination (TenderID, Description, [Value]) VALUES (?, ?, ?)",
                {vb::Variant(id), vb::Variant(text), vb::Variant(Money(value))});
        }
    }
    Run("UPDATE Register SET PINPadEnabled = ?", {vb::Variant(pinPad ? 1 : 0)});
    host_ = std::make_unique<host::PosHost>();
    auto sale = host_->GetSession()->CurrentTransaction();
    host::ItemInfo goods;
    goods.id = 1;
    goods.lookupCode = "1001";
    goods.description = "Goods";
    // A refund is one item at quantity -1 with a positive price: a due of -20 becomes -1 at 20. A
    // due of 0 adds no item.
    if (due != 0) sale->AddEntry(goods, due < 0 ? -1 : 1, Money(std::fabs(due)), vb::Currency());
    gobjSession = vb::ObjectRef(host_->GetSession().Get());
    gblnRefund = due < 0;
    gcolTenderEntries = vb::MakeObject<vb::Collection>();
    // Entries are keyed by the line's own Key as text, the key by which a tender's entry is found
    // again.
    for (const auto& line : sale->GetTenders().Lines()) AddTenderEntry(std::to_string(line->Key()));
    gobjTender = vb::ObjectRef(&Line(row));
}

host::Tender& TenderDialogTest::Line(int row) {
    // Rows count from 1, so row 1 is index 0; a row outside the sale makes at() throw.
    return *host_->GetSession()->CurrentTransaction()->GetTenders().Lines().at(static_cast<std::size_t>(row - 1));
}

vb::ObjectRef TenderDialogTest::Create(const char* progId) { return com::CreateObject(progId); }

void TenderDialogTest::ShowModal(const vb::ObjectRef& dialog) { com::Call(dialog, "Show", 1); }

std::string TenderDialogTest::Cur(double v) { return vb::FormatCurrency(vb::Variant(v)); }

} // namespace vx::eft::testing
