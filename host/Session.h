// Session.h - the host session the add-in receives in every hook call, with
// the register, its batch, PIN pad and printers, the cashier, the store's
// configuration and the database object.
//
// Exports: RegisterInfo, CashierInfo, Configuration, Database, Batch,
// PinPad, Register, Cashier, Session.
//
// Model: one Session per running host. Its Transaction is the sale in hand;
// InitializeTransaction replaces it with an empty type-1 sale,
// RecallTransaction with a copy of a stored sale. A new sale takes its
// number from the store when the number is first asked for (by the host,
// the add-in or the posting): the next of the store's counter, which every
// register of the store shares, or the number of the session's last sale
// when that one was never posted (SaleNumber, HostContext.h). The posting
// of a sale holds the next number for the session's next sale in its own
// commit (Transaction.h), so a sale after a posted one starts with it.
// Variable(0..10) are the session variables (0 is a scratch slot); the host
// never clears them. Every member is reached by name, ignoring case.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/HostContext.h"
#include "host/HostPrinter.h"
#include "host/Transaction.h"
#include "platform/com/MemberTable.h"

namespace vx::host {

// A Register row, as far as the session shows it.
struct RegisterInfo {
    std::int32_t id = 0;
    std::int32_t number = 0;
    std::string description;
    std::int32_t currentBatchNumber = 0;
    bool pinPadEnabled = false;
    PrinterSettings printer1, printer2;
};

struct CashierInfo {
    std::int32_t id = 0;
    std::string number;
    std::string name;
};

class Configuration : public com::Dispatchable<Configuration> {
public:
    explicit Configuration(std::string storeName) : storeName_(std::move(storeName)) {}
    const std::string& StoreName() const { return storeName_; }
    static const com::MemberTable& Members();

private:
    std::string storeName_;
};

class Database : public com::Dispatchable<Database> {
public:
    // `context` receives the record of ClearLastError calls (none when null).
    explicit Database(std::shared_ptr<HostContext> context = {}) : context_(std::move(context)) {}
    std::string lastError;
    static const com::MemberTable& Members();

private:
    std::shared_ptr<HostContext> context_;
};

class Batch : public com::Dispatchable<Batch> {
public:
    explicit Batch(std::int32_t number) : number_(number) {}
    static const com::MemberTable& Members();

private:
    std::int32_t number_;
};

class PinPad : public com::Dispatchable<PinPad> {
public:
    explicit PinPad(bool enabled) : enabled_(enabled) {}
    static const com::MemberTable& Members();

private:
    bool enabled_;
};

class Register : public com::Dispatchable<Register> {
public:
    Register(std::shared_ptr<HostContext> context, RegisterInfo info, std::int32_t openBatch);
    const RegisterInfo& Info() const { return info_; }
    const vb::Ref<Printer>& Printer1() const { return printer1_; }
    const vb::Ref<Printer>& Printer2() const { return printer2_; }
    // Printer 1 when it has a name, else printer 2.
    const vb::Ref<Printer>& ActivePrinter() const;
    static const com::MemberTable& Members();

private:
    RegisterInfo info_;
    vb::Ref<Batch> batch_;
    vb::Ref<PinPad> pinPad_;
    vb::Ref<Printer> printer1_, printer2_;
};

class Cashier : public com::Dispatchable<Cashier> {
public:
    explicit Cashier(CashierInfo info) : info_(std::move(info)) {}
    const CashierInfo& Info() const { return info_; }
    static const com::MemberTable& Members();

private:
    CashierInfo info_;
};

class Session : public com::Dispatchable<Session> {
public:
    Session(std::shared_ptr<HostContext> context, vb::Ref<Register> reg, vb::Ref<Cashier> cashier,
            std::string storeName);

    const std::shared_ptr<HostContext>& Context() const { return context_; }
    const vb::Ref<Transaction>& CurrentTransaction() const { return transaction_; }
    Register& GetRegister() { return *register_; }
    const Configuration& GetConfiguration() const { return *configuration_; }

    // Starts an empty sale of type 1 (numbered when first asked).
    void InitializeTransaction();
    // Starts a copy of stored sale `number` (entries and customer) with
    // Recalled True and RecallType `kind`; false, with Status.OK False and
    // the sale in hand kept, when no sale has that number.
    bool RecallTransaction(std::int32_t kind, std::int32_t number);
    // The highest stored transaction number (0 when none).
    std::int32_t HighestStored() const;
    // Variable(n) for n = 0..10; raises 9 for another index.
    const vb::Variant& Variable(std::int32_t n) const;
    void SetVariable(std::int32_t n, const vb::Variant& value);

    static const com::MemberTable& Members();

private:
    std::shared_ptr<HostContext> context_;
    std::vector<vb::Ref<Descriptor>> kinds_;
    vb::Ref<Transaction> transaction_;
    vb::Ref<Register> register_;
    vb::Ref<Cashier> cashier_;
    vb::Ref<Configuration> configuration_;
    vb::Ref<Database> database_;
};

} // namespace vx::host
