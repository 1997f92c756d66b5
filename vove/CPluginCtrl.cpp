// CPluginCtrl.cpp - the control's dispatch interface, its worker thread and
// its completion event.
#include "vove/CPluginCtrl.h"

#include "platform/files/CRuntime.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Window.h"
#include "vove/AttributeStore.h"
#include "vove/CDatos.h"
#include "vove/FieldCopy.h"
#include "vove/InterpreterFront.h"
#include "vove/ResultCodes.h"
#include "vove/Runtime.h"
#include "vove/Translator.h"

#include <strings.h>

#include <cstring>
#include <vector>

namespace vx::vove {

namespace {

using com::ArgType;
using com::ByVal;

// Parsed once, on the first call, and kept for the life of the process, so the returned reference
// stays valid. The string has to match the event interface's IID in the type library, since
// clients look for the connection point by it.
const com::Guid& EventInterface() {
    static const com::Guid iid = com::GuidOf("{8CD0C065-067C-11D5-9D6B-0090270941F9}");
    return iid;
}

// A property of `_DPlugin`: its DISPID, name, whether it can be written, the
// longest text a read gives, and whether it is one of the two Booleans.
struct PropertyRow {
    // For the two Boolean rows only dispid and name take effect: Members() gives them a Let
    // without looking at `writable`, and GetBoolean reads with its own limit of 6. For text rows
    // `limit` counts characters without the terminator, because GetText adds one byte to it.
    std::int32_t dispid;
    const char* name;
    bool writable;
    int limit;
    bool boolean = false;
};

constexpr bool rw = true;
constexpr bool ro = false;

// Members() turns each row into a Get and, where allowed, a Let. Clients bound early hold the
// DISPIDs as numbers, so a row keeps its number once in use and a new one must avoid the methods,
// which start at 0x40 (64), just after the last property, 63.
const PropertyRow kProperties[] = {
    {1, "AmountTransaction", rw, 12},       {2, "AmountCashBack", rw, 12},
    {3, "Currency", rw, 64},                {4, "Installment", rw, 6},
    {5, "TransactionType", rw, 64},         {6, "LocalFloor", rw, 12},
    {7, "TotalFloor", rw, 12},              {8, "MagStrip1", rw, 256},
    {9, "MagStrip2", rw, 256},              {10, "CardNumber", rw, 64},
    {11, "CardExpiration", rw, 64},         {12, "ReadingType", rw, 64},
    {13, "ApprovalCode", rw, 64},           {14, "PINBlock", rw, 64},
    {15, "ResultCode", ro, 64},             {16, "State", ro, 64},
    {17, "ObjectDescription", ro, 256},     {18, "ObjectVersion", ro, 256},
    {19, "TenderType", ro, 64},             {20, "TenderVariety", ro, 64},
    {21, "ApprovalType", ro, 64},           {22, "AmountPaid", ro, 12},
    {23, "CompletionCode", ro, 64},         {24, "CompletionDescription", ro, 64},
    {25, "EPSReferenceNumber", rw, 6},      {26, "Ticket", ro, 2048},
    {27, "HostProcessor", ro, 256},         {28, "BIDStore", ro, 64},
    {29, "BIDPos", ro, 64},                 {30, "BIDSession", ro, 64},
    {31, "BIDTransaction", ro, 64},         {32, "AutoCommit", rw, 6, true},
    {33, "OperatorID", rw, 64},             {34, "PosID", rw, 64},
    {35, "TrainingMode", rw, 6, true},      {36, "StoreID", rw, 64},
    {37, "OriginalAmount", rw, 12},         {38, "OriginalApprovalCode", rw, 64},
    {39, "OriginalPosID", rw, 64},          {40, "OriginalStoreID", rw, 64},
    {41, "EnterpriseCode", rw, 64},         {42, "TotalSalesNumber", ro, 6},
    {43, "TotalSalesAmount", ro, 12},       {44, "TotalAmount", ro, 12},
    {45, "TotalRefundsNumber", ro, 6},      {46, "TotalRefundsAmount", ro, 12},
    {47, "TotalVoidsNumber", ro, 6},        {48, "TotalVoidsAmount", ro, 12},
    {49, "TotalVoidsRefundNumber", ro, 6},  {50, "TotalVoidsRefundAmount", ro, 12},
    {51, "TicketNumber", rw, 64},           {52, "AmountTip", rw, 12},
    {53, "OriginalDate", rw, 64},           {54, "AmountCustomer", ro, 12},
    {55, "Voucher", ro, 2048},              {56, "ConversionRate", rw, 64},
    {57, "OriginalEPSReferenceNumber", rw, 6}, {58, "CustomerCurrencyAlfaCode", ro, 64},
    {59, "CustomerCurrencyDesc", ro, 64},   {60, "CustomerCurrencySymbol", ro, 64},
    {61, "CustomerCurrencyNumeCode", rw, 64}, {62, "Date", rw, 64},
    {63, "Time", rw, 64},
};

// What the worker thread needs: the owner queue's note that a post from
// another thread is still to come, so the owner's waits wait for it (given
// back last, once the worker has let go of everything else), the control
// (kept alive until it has posted) and the window it posts to.
struct WorkerStart {
    // Has to stay the first member: members are destroyed in reverse order, so the window and the
    // control reference go before this note does. Declared lower, it would tell the owner's waits
    // that nothing more is coming while the worker still held the control.
    forms::ThreadQueue::ExternalWork pending;
    vb::ObjectRef control;
    forms::Hwnd window;
};

// Takes ownership of the WorkerStart passed by PerformTransaction, so it is freed on this thread
// when the function returns. The completion message is posted even when there is no interpreter to
// run, so a client waiting for the event is still answered.
kernel::DWORD TransactionWorker(void* argument) {
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(argument));
    PluginFront& front = ThePlugin();
    if (front.current) PerformXTN(*front.current);
    // The posted message is the worker's only signal to the owner's thread. If posting fails no
    // event follows from here, and the line appended to the failure file is the one trace of it.
    if (!forms::PostMessage(start->window, kMsgTransactionComplete, 0, 0)) {
        if (files::CrtFile* file = files::fopen(kCompletionFailureFile, "a")) {
            files::fputs("ERROR LANZANDO MENSAJE A LA APLICACION\n", file);
            files::fclose(file);
        }
    }
    return 0;
}

} // namespace

// The sinks are given the address of the event table; that table is a function static, so it
// outlives each control.
CPluginCtrl::CPluginCtrl() : sinks_(EventInterface(), &EventMembers()) {}

CPluginCtrl::~CPluginCtrl() = default;

// Describes the event for clients and does not handle it, hence the empty body. The Id, 1, must
// equal the number that OnFireTransactionComplete passes to Fire.
const com::MemberTable& CPluginCtrl::EventMembers() {
    static const com::MemberTable table =
        com::MemberTableBuilder<vb::Object>("_DPluginEvents")
            .Sub("TransactionComplete", {}, [](vb::Object&, std::span<vb::Variant>) {})
            .Id(1)
            .Build();
    return table;
}

// Built once and shared by all instances, which is why each handler receives the control as its
// argument. The handlers capture the row or the method pointer by value, as they outlive the loop
// and the lambda that create them.
const com::MemberTable& CPluginCtrl::Members() {
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<CPluginCtrl> builder("_DPlugin");
        for (const PropertyRow& row : kProperties) {
            if (row.boolean) {
                builder.Get(row.name, {}, [row](CPluginCtrl& c, auto) { return vb::Variant(c.GetBoolean(row.name)); })
                    .Id(row.dispid)
                    .Returns(ArgType::Boolean);
                builder.Let(row.name, {ByVal(ArgType::Boolean)},
                            [row](CPluginCtrl& c, std::span<vb::Variant> a) { c.SetBoolean(row.name, vb::CBool(a[0])); });
                continue;
            }
            builder.Get(row.name, {}, [row](CPluginCtrl& c, auto) { return vb::Variant(c.GetText(row.name, row.limit)); })
                .Id(row.dispid)
                .Returns(ArgType::String);
            // A read-only row gets no Let, so a client's attempt to assign it finds no member to
            // call.
            if (row.writable) {
                builder.Let(row.name, {ByVal(ArgType::String)},
                            [row](CPluginCtrl& c, std::span<vb::Variant> a) { c.SetText(row.name, vb::CStr(a[0])); });
            }
        }
        using Plain = void (CPluginCtrl::*)();
        using Counted = std::int16_t (CPluginCtrl::*)();
        // `sub` registers methods without a result and `counted` those that return a 16-bit code.
        // Both hold the builder by reference and are used only before Build().
        auto sub = [&builder](const char* name, std::int32_t dispid, Plain method) {
            builder.Sub(name, {}, [method](CPluginCtrl& c, auto) { (c.*method)(); }).Id(dispid);
        };
        auto counted = [&builder](const char* name, std::int32_t dispid, Counted method) {
            builder.Method(name, {}, [method](CPluginCtrl& c, auto) { return vb::Variant((c.*method)()); })
                .Id(dispid)
                .Returns(ArgType::Integer);
        };
        // Most operations are registered twice, with and without the Zevo prefix, under separate
        // DISPIDs that lead to the same method: 0x42 and 0x4b both run PerformTransaction. A
        // change to a method therefore reaches clients of either name.
        sub("ZevoOpen", 0x40, &CPluginCtrl::Open);
        sub("ZevoClose", 0x41, &CPluginCtrl::Close);
        sub("ZevoPerformTransaction", 0x42, &CPluginCtrl::PerformTransaction);
        sub("OnFireTransactionComplete", 0x43, &CPluginCtrl::OnFireTransactionComplete);
        sub("ZevoBeginTransaction", 0x44, &CPluginCtrl::BeginTransaction);
        sub("ZevoEndTransaction", 0x45, &CPluginCtrl::EndTransaction);
        sub("ZevoReprint", 0x46, &CPluginCtrl::Reprint);
        counted("ZevoChangeAccPeriod", 0x47, &CPluginCtrl::ChangeAccPeriod);
        counted("ZevoChangeAccPeriodComplete", 0x48, &CPluginCtrl::ChangeAccPeriodComplete);
        sub("BeginTransaction", 0x49, &CPluginCtrl::BeginTransaction);
        sub("EndTransaction", 0x4a, &CPluginCtrl::EndTransaction);
        sub("PerformTransaction", 0x4b, &CPluginCtrl::PerformTransaction);
        sub("Reprint", 0x4c, &CPluginCtrl::Reprint);
        counted("ChangeAccPeriod", 0x4d, &CPluginCtrl::ChangeAccPeriod);
        counted("ChangeAccPeriodComplete", 0x4e, &CPluginCtrl::ChangeAccPeriodComplete);
        sub("Open", 0x4f, &CPluginCtrl::Open);
        sub("Close", 0x50, &CPluginCtrl::Close);
        sub("CancelTransaction", 0x51, &CPluginCtrl::CancelTransaction);
        sub("AboutBox", com::DISPID_ABOUTBOX, &CPluginCtrl::AboutBox);
        return builder.Build();
    }();
    return table;
}

void CPluginCtrl::LoadProperties(const forms::PropertyBag&) {}

// The worker posts instead of firing the event itself, so that the sinks are called on the thread
// that owns the window.
forms::LResult CPluginCtrl::OnWindowMessage(const forms::Msg& msg) {
    if (msg.message == kMsgTransactionComplete) OnFireTransactionComplete();
    return 0;
}

// Reads at most `limit` characters; AmountTransaction, with limit 12, gets a 13-byte buffer. The
// length comes from the count Get returns and not from a terminator, so padding inside it is kept.
// A zero or negative count, an empty value included, reads as "NO DISPONIBLE", never as an empty
// string.
std::string CPluginCtrl::GetText(const char* name, int limit) {
    std::vector<char> buffer(static_cast<std::size_t>(limit) + 1, '\0');
    const int count = Get(ThePlugin().current.get(), name, buffer.data(), limit);
    if (count <= 0) return "NO DISPONIBLE";
    return std::string(buffer.data(), static_cast<std::size_t>(count));
}

// Text that cannot be read, or that is none of the four words in any letter case, counts as false.
// The buffer is zeroed and one byte longer than the limit, so strcasecmp finds a terminator even
// after 6 characters.
bool CPluginCtrl::GetBoolean(const char* name) {
    char buffer[7] = {};
    const int count = Get(ThePlugin().current.get(), name, buffer, 6);
    if (count <= 0) return false;
    for (const char* word : {"TRUE", "1", "SI", "YES"})
        if (strcasecmp(buffer, word) == 0) return true;
    return false;
}

// The site is told of a change whatever Set answers; a control without a site just skips that.
void CPluginCtrl::SetText(const char* name, const std::string& value) {
    Set(ThePlugin().current, name, value.c_str(), static_cast<int>(value.size()));
    if (site_) site_->OnSetModified();
}

// Stores the words GetBoolean understands: "TRUE" is in its list, and "FALSE" is not and so reads
// back as false.
void CPluginCtrl::SetBoolean(const char* name, bool value) { SetText(name, value ? "TRUE" : "FALSE"); }

void CPluginCtrl::Open() {
    // The family goes into the shared front before OpenPlugin runs, so that the opening already
    // finds it there.
    PutText(ThePlugin().family, "PE");
    OpenPlugin();
    char text[65];
    Get(ThePlugin().current.get(), "ObjectDescription", text, 64);
    Get(ThePlugin().current.get(), "ObjectVersion", text, 64);
}

void CPluginCtrl::Close() { ClosePlugin(); }

// An interpreter left from an earlier transaction is deleted without EndXTN, and its values go
// with it. If CreateXTN yields none, the call returns with no transaction begun and sets no result
// code here.
void CPluginCtrl::BeginTransaction() {
    PluginFront& front = ThePlugin();
    if (front.current) DeleteXTN(std::move(front.current));
    front.current = CreateXTN("PE");
    if (front.current) BeginXTN(*front.current);
}

// Does nothing when no transaction is open, so a second call is harmless. EndXTN needs the
// interpreter, so it runs before DeleteXTN.
void CPluginCtrl::EndTransaction() {
    PluginFront& front = ThePlugin();
    if (!front.current) return;
    EndXTN(*front.current);
    DeleteXTN(std::move(front.current));
}

// The outcome is kept in a local because the interpreter is deleted before it is reported. It goes
// to the front's result code, which remains once the interpreter is gone; with no open transaction
// the answer is failure.
void CPluginCtrl::CancelTransaction() {
    PluginFront& front = ThePlugin();
    if (!front.current) {
        PutText(front.resultCode, kRqstFailure);
        return;
    }
    const bool voided = front.current->CancelTransaction();
    DeleteXTN(std::move(front.current));
    PutText(front.resultCode, voided ? kRqstSuccess : kRqstFailure);
}

// Returns as soon as the worker is started; the result is announced later by TransactionComplete.
// The queue note is taken here, on the calling thread, because Current() on the worker would name
// the wrong queue.
void CPluginCtrl::PerformTransaction() {
    auto* start = new WorkerStart{forms::ThreadQueue::Current().ExpectExternal(), vb::ObjectRef(this),
                                  site_ ? site_->Window() : 0};
    // Ownership passes to the worker only when the thread starts. Otherwise the block is deleted
    // here, which also gives back the queue note and the control reference.
    if (!StartThread(TheDatos(), TransactionWorker, start)) delete start;
}

void CPluginCtrl::Reprint() { PutText(ThePlugin().resultCode, kRqstSuccess); }

// The result code is set to success whatever OpenAccPeriod answers, so a caller learns the real
// outcome only from the return value.
std::int16_t CPluginCtrl::ChangeAccPeriod() {
    FrontTrace(3, "/Begin ChangeAccountingPeriod");
    const int code = TheTranslator().OpenAccPeriod();
    FrontTrace(3, "\\End   ChangeAccountingPeriod (%d)", code);
    PutText(ThePlugin().resultCode, kRqstSuccess);
    return static_cast<std::int16_t>(code);
}

// The totals are handed over through a fresh interpreter, so that the client reads them as
// ordinary properties. This discards the current transaction, and BeginXTN is not run for the new
// one. As in ChangeAccPeriod, the return value alone carries the outcome.
std::int16_t CPluginCtrl::ChangeAccPeriodComplete() {
    PluginFront& front = ThePlugin();
    FrontTrace(3, "/Begin ChangeAccountingPeriodComplete");
    AccountingTotals totals;
    const int code = TheTranslator().CloseAccPeriod(totals);
    if (front.current) DeleteXTN(std::move(front.current));
    front.current = CreateXTN("PE");
    if (PaymentInterpreter* p = front.current.get()) {
        // Counts are 6 bytes and amounts 12, the same widths as the limits in kProperties. They
        // are copied as fixed fields with no terminator added, which is why the trace below passes
        // a width with each pointer.
        std::memcpy(p->TotalSalesNumber, totals.sales, 6);
        std::memcpy(p->TotalRefundsNumber, totals.refunds, 6);
        std::memcpy(p->TotalVoidsNumber, totals.voids, 6);
        std::memcpy(p->TotalVoidsRefundNumber, totals.voidedRefunds, 6);
        std::memcpy(p->TotalSalesAmount, totals.salesAmount, 12);
        std::memcpy(p->TotalRefundsAmount, totals.refundsAmount, 12);
        std::memcpy(p->TotalVoidsAmount, totals.voidsAmount, 12);
        std::memcpy(p->TotalVoidsRefundAmount, totals.voidedRefundsAmount, 12);
        std::memcpy(p->TotalAmount, totals.total, 12);
        FrontTrace(2,
                   "Totals returned V=<%.*s> D=<%.*s> AV=<%.*s> AD=<%.*s> / V=<%.*s> D=<%.*s> AV=<%.*s> AD=<%.*s> "
                   "TOT=<%.*s>",
                   6, totals.sales, 6, totals.refunds, 6, totals.voids, 6, totals.voidedRefunds, 12,
                   totals.salesAmount, 12, totals.refundsAmount, 12, totals.voidsAmount, 12,
                   totals.voidedRefundsAmount, 12, totals.total);
    } else {
        // Without an interpreter the totals have nowhere to be read from.
        FrontTrace(1, "\tError: no interpreter for the totals (%d)", code);
    }
    FrontTrace(3, "\\End   ChangeAccountingPeriodComplete (%d)", code);
    PutText(front.resultCode, kRqstSuccess);
    return static_cast<std::int16_t>(code);
}

// Reached from the window message and also directly by a client through DISPID 0x43, in which case
// the event fires without a transaction having run.
void CPluginCtrl::OnFireTransactionComplete() {
    std::vector<vb::Variant> none;
    sinks_.Fire(1, none);
}

void CPluginCtrl::AboutBox() { forms::MsgBox("Plugin Control\nVersion 1.0", forms::vbOKOnly, "Plugin Control"); }

} // namespace vx::vove
