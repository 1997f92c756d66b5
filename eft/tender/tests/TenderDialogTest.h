// TenderDialogTest.h - the fixture of the tender dialogs' tests: the
// store's database with the add-in's prepared commands (ConnectedDatabaseTest),
// a running host with a sale whose tender lines are written into the
// store's Tender table, gobjSession on that sale, gcolTenderEntries with one
// entry per line and gobjTender on the line in hand, as the tender screen
// leaves them before it opens a dialog. The clock stands at 15 March 2025,
// 10:00, unless a test moves it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "host/PosHost.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft::testing {

// One host Tender row of the sale.
struct DialogTender {
    std::string description;
    int type = 1;
    int verification = 0;
    std::vector<std::pair<std::string, double>> denominations = {};
};

class TenderDialogTest : public ConnectedDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a sale of `due` (below zero a refund) with one line per tender
    // and puts line `row` (from 1) into gobjTender; gblnRefund follows the
    // due. `pinPad` is the register's PIN-pad switch.
    void StartSale(const std::vector<DialogTender>& tenders, double due = 50, int row = 1, bool pinPad = false);

    // The host line of `row` (from 1).
    host::Tender& Line(int row);
    host::HostContext& Host() { return host_->Context(); }

    // Creates a dialog by its name, as the tender screen does.
    static vb::ObjectRef Create(const char* progId);
    // Shows `dialog` modally; returns when it has closed.
    static void ShowModal(const vb::ObjectRef& dialog);

    // The prompts of the boxes shown so far.
    static std::vector<std::string> Prompts() { return BoxPrompts(); }

    static vb::Currency Money(double v) { return vb::Currency::FromDouble(v); }
    static std::string Cur(double v);

    std::unique_ptr<host::PosHost> host_;
};

} // namespace vx::eft::testing
