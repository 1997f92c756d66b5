// Session.cpp - the host session, register, cashier and their parts.
#include "host/Session.h"

#include "host/Status.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"

namespace vx::host {

using com::ArgType;
using com::ByVal;
using com::Optional;
using vb::Variant;

// Gives the add-in its view of the running host: each class builds, on first use, one static table
// of named members that all its objects share, and the entries read the object they are called on.
// Session ties the parts together and holds the sale in hand, which it replaces as a whole when a
// sale is started or recalled. Status, session variables, the store connection and the call record
// live in the shared HostContext. Calls are recorded in the table entries, not in the methods
// behind them, so host code that calls Session's methods directly adds no such record.
const com::MemberTable& Configuration::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<Configuration>("Configuration")
                                              .Get("StoreName", {}, [](Configuration& c, auto) { return Variant(c.storeName_); })
                                              .Build();
    return table;
}

const com::MemberTable& Database::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<Database>("Database")
                                              .Sub("ClearLastError", {},
                                                   [](Database& d, auto) {
                                                       // The context is null for a Database built with the
                                                       // default argument; the error text is then cleared
                                                       // without a record.
                                                       if (d.context_) d.context_->Record("Database.ClearLastError");
                                                       d.lastError.clear();
                                                   })
                                              .Get("LastError", {}, [](Database& d, auto) { return Variant(d.lastError); })
                                              .Build();
    return table;
}

const com::MemberTable& Batch::Members() {
    // Default() applies to the member added just before it, so its place in the chain matters.
    static const com::MemberTable table = com::MemberTableBuilder<Batch>("Batch")
                                              .Get("BatchNumber", {}, [](Batch& b, auto) { return Variant(b.number_); })
                                              .Default()
                                              .Build();
    return table;
}

const com::MemberTable& PinPad::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<PinPad>("PINPad")
                                              .Get("DeviceEnabled", {}, [](PinPad& p, auto) { return Variant(p.enabled_); })
                                              .Build();
    return table;
}

// Members are initialised in the order the class declares them, so info_ is filled first and the
// PIN pad and printers must read info_, not the parameter it was moved from. The batch number
// comes from `openBatch`, not from the row's currentBatchNumber.
Register::Register(std::shared_ptr<HostContext> context, RegisterInfo info, std::int32_t openBatch)
    : info_(std::move(info)),
      batch_(vb::MakeObject<Batch>(openBatch)),
      pinPad_(vb::MakeObject<PinPad>(info_.pinPadEnabled)),
      printer1_(vb::MakeObject<Printer>(context, info_.printer1)),
      printer2_(vb::MakeObject<Printer>(context, info_.printer2)) {}

const vb::Ref<Printer>& Register::ActivePrinter() const {
    // Printer 2 is returned even when it has no name either, so the result is an object in every
    // case but may have empty settings.
    return printer1_->Settings().name.empty() ? printer2_ : printer1_;
}

const com::MemberTable& Register::Members() {
    // "receiptprinter" stays on printer 1 whether it is named or not; only "ActivePrinter" falls
    // back to printer 2.
    static const com::MemberTable table =
        com::MemberTableBuilder<Register>("Register")
            .Get("Number", {}, [](Register& r, auto) { return Variant(r.info_.number); })
            .Default()
            .Get("ID", {}, [](Register& r, auto) { return Variant(r.info_.id); })
            .Get("Description", {}, [](Register& r, auto) { return Variant(r.info_.description); })
            .Get("Batch", {}, [](Register& r, auto) { return Variant(r.batch_); })
            .Get("PINPad", {}, [](Register& r, auto) { return Variant(r.pinPad_); })
            .Get("ActivePrinter", {}, [](Register& r, auto) { return Variant(r.ActivePrinter()); })
            .Get("receiptprinter", {}, [](Register& r, auto) { return Variant(r.printer1_); })
            .Get("receiptprinter2", {}, [](Register& r, auto) { return Variant(r.printer2_); })
            .Build();
    return table;
}

const com::MemberTable& Cashier::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<Cashier>("Cashier")
                                              .Get("ID", {}, [](Cashier& c, auto) { return Variant(c.info_.id); })
                                              .Default()
                                              .Get("Number", {}, [](Cashier& c, auto) { return Variant(c.info_.number); })
                                              .Get("Name", {}, [](Cashier& c, auto) { return Variant(c.info_.name); })
                                              .Build();
    return table;
}

// --- Session -------------------------------------------------------------------------

Session::Session(std::shared_ptr<HostContext> context, vb::Ref<Register> reg, vb::Ref<Cashier> cashier,
                 std::string storeName)
    : context_(std::move(context)),
      register_(std::move(reg)),
      cashier_(std::move(cashier)),
      configuration_(vb::MakeObject<Configuration>(std::move(storeName))),
      database_(vb::MakeObject<Database>(context_)) {
    // The tender kinds must be loaded before the first sale is made, since InitializeTransaction
    // hands them to it. The parameter has been moved from by now, so the member is used.
    kinds_ = MakeDescriptors(LoadTenderKinds(*context_));
    InitializeTransaction();
}

std::int32_t Session::HighestStored() const {
    // The key column differs by schema; the shared alias lets one read below serve both.
    const char* sql = context_->schema == Schema::Vur2009 ? "SELECT MAX(ID) AS Highest FROM [Transaction]"
                                                          : "SELECT MAX(TransactionNumber) AS Highest FROM [Transaction]";
    vb::Ref<ado::Recordset> rs = context_->db->Run(sql, {}, nullptr, ado::adCmdText);
    if (rs->EOF()) return 0;
    const Variant v = rs->Field(Variant("Highest"));
    // MAX over an empty table still returns a row, holding Null, so the EOF test alone would not
    // give 0 for a new store.
    return vb::IsNull(v) ? 0 : vb::CLng(v);
}

// Makes a new object instead of emptying the old one: whoever kept a reference to the earlier sale
// still holds that sale and must ask the session again for the current one.
void Session::InitializeTransaction() {
    // Numbered when the number is first asked for (SaleNumber).
    transaction_ = vb::MakeObject<Transaction>(context_, 0, 1, kinds_, vb::Now());
}

// Looks up the stored sale, builds the copy in a local object and puts it in hand only at the end,
// so an error raised on the way leaves the current sale in place. The copy starts unnumbered and
// as type 1; the stored number is kept only as what it recalls.
bool Session::RecallTransaction(std::int32_t kind, std::int32_t number) {
    const bool vur = context_->schema == Schema::Vur2009;
    vb::Ref<ado::Recordset> rs = context_->db->Run(
        vur ? "SELECT CustomerID FROM [Transaction] WHERE ID = ?"
            : "SELECT CustomerID FROM [Transaction] WHERE TransactionNumber = ?",
        {ado::DbValue(static_cast<std::int64_t>(number))}, nullptr, ado::adCmdText);
    if (rs->EOF()) {
        // A missing sale is reported through Status and the result, not raised; the add-in may
        // look at either.
        context_->status->Set(false);
        return false;
    }
    const Variant customerId = rs->Field(Variant("CustomerID"));
    auto recalled = vb::MakeObject<Transaction>(context_, 0, 1, kinds_, vb::Now());
    recalled->SetRecall(true, kind, number);
    CustomerInfo who;
    // A sale without a customer, or with one that cannot be loaded, is still recalled, only
    // without customer data.
    if (!vb::IsNull(customerId) && LoadCustomer(*context_, vb::CLng(customerId), who)) recalled->SetCustomer(who);
    // The order by ID brings the entries back in ascending key order; without it the database may
    // return them in any order.
    vb::Ref<ado::Recordset> lines = context_->db->Run(
        std::string("SELECT ItemID, Price, FullPrice, Quantity FROM TransactionEntry WHERE ") +
            (vur ? "TransactionID" : "TransactionNumber") + " = ? ORDER BY ID",
        {ado::DbValue(static_cast<std::int64_t>(number))}, nullptr, ado::adCmdText);
    for (; !lines->EOF(); lines->MoveNext()) {
        ItemInfo item;
        // An entry whose item cannot be loaded is left out, so the copy can hold fewer entries
        // than the stored sale and the recall still succeeds.
        if (!LoadItemById(*context_, vb::CLng(lines->Field(Variant("ItemID"))), item)) continue;
        const vb::Currency full = vb::CCur(lines->Field(Variant("FullPrice")));
        const vb::Currency charged = vb::CCur(lines->Field(Variant("Price")));
        // The last argument is charged less full, negative for a reduction: a full price of 10.00
        // charged at 8.00 passes -2.00.
        recalled->AddEntry(item, vb::CDbl(lines->Field(Variant("Quantity"))), full, charged - full);
    }
    transaction_ = recalled;
    context_->status->Set(true);
    return true;
}

const Variant& Session::Variable(std::int32_t n) const {
    // The test comes before the cast below, which would turn -1 into a huge index. Error 9 is
    // Visual Basic's "Subscript out of range".
    if (n < 0 || n > 10) vb::Raise(9);
    return context_->variables[static_cast<std::size_t>(n)];
}

void Session::SetVariable(std::int32_t n, const Variant& value) {
    if (n < 0 || n > 10) vb::Raise(9);
    // Variables take plain values only; an object raises 13, "Type mismatch". The index is tested
    // first, so a bad index with an object raises 9.
    if (vb::IsObject(value)) vb::Raise(13);
    // Deref stores the value itself, so the slot does not depend on a variable of the caller that
    // was passed by reference. The slots belong to the context and outlast the sale in hand.
    context_->variables[static_cast<std::size_t>(n)] = value.Deref();
}

const com::MemberTable& Session::Members() {
    // "Variable" is entered twice, once for reading and once for assigning, where the new value
    // follows the index as the last argument. "CurrentDateTime" asks the clock on each read, so
    // two reads can differ.
    static const com::MemberTable table =
        com::MemberTableBuilder<Session>("Session")
            .Get("Transaction", {}, [](Session& s, auto) { return Variant(s.transaction_); })
            .Get("Register", {}, [](Session& s, auto) { return Variant(s.register_); })
            .Get("Cashier", {}, [](Session& s, auto) { return Variant(s.cashier_); })
            .Get("Configuration", {}, [](Session& s, auto) { return Variant(s.configuration_); })
            .Get("CurrentDateTime", {}, [](Session&, auto) { return Variant(vb::Now()); })
            .Get("Database", {}, [](Session& s, auto) { return Variant(s.database_); })
            .Get("Status", {}, [](Session& s, auto) { return Variant(s.context_->status); })
            .Get("Variable", {ByVal(ArgType::Long, "Index")}, [](Session& s, auto a) { return s.Variable(a[0].GetLong()); })
            .Let("Variable", {ByVal(ArgType::Long, "Index"), ByVal(ArgType::Variant, "Value")},
                 [](Session& s, auto a) { s.SetVariable(a[0].GetLong(), a[1]); })
            .Method("RecallTransaction", {ByVal(ArgType::Long, "Kind"), ByVal(ArgType::Long, "Number")},
                    [](Session& s, auto a) {
                        // Recorded before the work is done, so a recall that finds nothing or
                        // raises is in the record as well.
                        s.context_->Record("RecallTransaction(" + std::to_string(a[0].GetLong()) + ", " +
                                           std::to_string(a[1].GetLong()) + ")");
                        return Variant(s.RecallTransaction(a[0].GetLong(), a[1].GetLong()));
                    })
            .Sub("InitializeTransaction", {},
                 [](Session& s, auto) {
                     s.context_->Record("InitializeTransaction");
                     s.InitializeTransaction();
                 })
            // The add-in's own queries run on the host's connection, so the
            // Recordset's ActiveConnection names the store's catalogue.
            .Method("openRecordSet", {ByVal(ArgType::String, "SQL"), Optional(ArgType::Boolean, "ReadOnly")},
                    [](Session& s, auto a) {
                        try {
                            return Variant(s.context_->db->Execute(a[0].GetString()));
                        } catch (const vb::VbError& e) {
                            // The text is kept for a later read of Database.LastError, and the
                            // error still goes on to the caller. A query that succeeds does not
                            // clear it, so an old text stays until ClearLastError is called or
                            // another failure replaces it.
                            s.database_->lastError = e.Description();
                            throw;
                        }
                    })
            .Build();
    return table;
}

} // namespace vx::host
