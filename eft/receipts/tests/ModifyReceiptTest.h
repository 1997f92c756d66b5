// ModifyReceiptTest.h - the fixture of the print-receipt hook's tests: the
// sample store with the add-in's tables (a classic "ZIVA" till, register
// number 1 whose ID is 7), the host running with its sale in hand kept in
// gobjSession as the tender hook keeps it, and the add-in's till state as
// its start-up leaves it: log on, cipher, connection and prepared commands.
// Helpers load the stored rows of fixtures/*.sql, record the sale's tenders
// and card payments as the add-in's card authorisation does, and call the
// hook as the host does at receipt time.
#pragma once

#include <string>
#include <vector>

#include "eft/session/tests/HostSaleTest.h"
#include "host/Tenders.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Object.h"

namespace vx::eft::testing {

class ModifyReceiptTest : public HostSaleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the statements of fixtures/`file` on the store.
    void LoadFixture(const std::string& file);
    // A new "EFT.clsModifyReceipt" called through the host's hook runner as
    // its print-receipt hook (type 1) with the host's session; its answer.
    bool RunHook();
    // The host's session variable `n` as text.
    std::string Variable(int n);
    // The first field of the first row of `sql` as text ("<none>" without a
    // row).
    std::string One(const std::string& sql);
    // The host tender line of the sale in hand with `description`.
    host::Tender& Line(const std::string& description);
    // Appends a tender as the add-in saw it; local amounts equal the amounts.
    static void Record(std::int32_t key, vb::Currency in, vb::Currency out, const std::string& description);
    // Appends a card payment to the sale's account histories (card number
    // "4111111111111234", expiry `expiry`).
    static vb::ObjectRef Payment(std::int32_t tenderId, vb::Currency amount, const std::string& resultCode,
                                 const std::string& expiry = "1229");
};

} // namespace vx::eft::testing
