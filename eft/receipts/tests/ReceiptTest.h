// ReceiptTest.h - the fixture of the renderer's tests: the sample store in the
// schema under test with the sales of fixtures/*.sql, the add-in's back-office
// state as its start-up leaves it (connection, catalogue, cipher, OPOS
// formatting object, store record, settings, schema and table flags), and a
// journal window whose report control reaches the renderer through a
// recording stand-in, its page events forwarded to EventNewPage and
// EventEndPage as the journal viewer forwards them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eft/receipts/clsReceipt.h"
#include "eft/testing/EftTest.h"
#include "host/HostContext.h"
#include "platform/forms/Form.h"
#include "platform/forms/ReportControl.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {

// One call that reached the report control: dispatch identifier, kind and
// the arguments as CStr shows them.
struct ControlCall {
    std::int32_t dispid = 0;
    vb::InvokeKind kind = vb::InvokeKind::Method;
    std::vector<std::string> args;
};

// The report control's dispatch interface, recording every call in order
// before it passes it on.
class RecordingControl : public vb::Object {
public:
    explicit RecordingControl(vb::ObjectRef target) : target_(std::move(target)) {}
    std::int32_t GetIDOfName(std::string_view name) override { return target_->GetIDOfName(name); }
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;
    std::string TypeName() const override { return target_->TypeName(); }

    std::vector<ControlCall> calls;

private:
    vb::ObjectRef target_;
};

// The journal window: the report control and the renderer it forwards its
// page events to.
class frmJournalWindow : public forms::Form {
public:
    frmJournalWindow() : Form("frmJournalWindow") {}
    forms::ReportControl vpReport{this, "vpReport"};
    vb::ObjectRef receipt;

protected:
    void Design() override;
};

class ReceiptTest : public EftTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The schema the store is seeded with.
    virtual host::Schema StoreSchema() const = 0;

    // Writes one VxEFT_AccountHistory row of a card payment, the card number
    // coded twice as the stored rows are; the purchase amount, the cash-back
    // and the gratuity apart, as the add-in stores them.
    void AddAccountHistory(std::int32_t lngTransaction, double dblAmount, const std::string& strCard,
                           const std::string& strApproval, const std::string& strExpiry, double dblCashBack = 0,
                           double dblGratuity = 0);
    // Creates "EFT.clsReceipt", prepares its commands for the schema and
    // gives it the report control; the window forwards the page events to it.
    vb::ObjectRef NewReceipt();
    // PrintReceipt of `receipt` for `lngTransaction`.
    void Render(const vb::ObjectRef& receipt, std::int32_t lngTransaction);
    // The C++ object behind a renderer reference.
    static clsReceipt& Of(const vb::ObjectRef& receipt);

    // The calls recorded so far with `dispid`.
    std::vector<ControlCall> CallsTo(std::int32_t dispid) const;
    // The bodies of every table added so far, in order.
    std::vector<std::string> TableBodies() const;
    // Index in the record of the first call with `dispid` from `from` on; -1
    // when there is none.
    int IndexOf(std::int32_t dispid, std::size_t from = 0) const;
    // Runs `sql` on the store and returns the first field of its first row.
    vb::Variant Single(const std::string& sql);
    // The prompts of every box shown so far.
    static std::vector<std::string> BoxPrompts();

    std::shared_ptr<frmJournalWindow> window_;
    vb::Ref<RecordingControl> control_;
};

class ClassicReceiptTest : public ReceiptTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Classic; }
};

class Vur2009ReceiptTest : public ReceiptTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
};

} // namespace vx::eft::testing
