// CEFTInterface.cpp - the engine-side object.
#include "kestrel/CEFTInterface.h"

#include "kestrel/CPOSInterface.h"
#include "kestrel/DialogThreads.h"
#include "kestrel/Timers.h"
#include "kestrel/KestrelInterfaces.h"
#include "kestrel/MessagePumps.h"
#include "kestrel/ServerStatus.h"
#include "kestrel/StoreEnums.h"
#include "kestrel/StoreMembers.h"
#include "kestrel/TThread.h"
#include "kestrel/TransactionStore.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

namespace vx::kestrel {

namespace {

// Guards gEngine, which is a plain pointer without a reference of its own. The constructor sets
// it, the destructor clears it, and TheEngineObject reads it, each under this lock, because the
// POS side asks for the engine object from other threads.
std::mutex gEngineLock;
CEFTInterface* gEngine = nullptr;

using com::ArgType;
using com::ByRef;
using com::ByVal;
using Builder = com::MemberTableBuilder<CEFTInterface>;

TransactionStore& Store() { return TheTransactionStore(); }

// A one-shot thread running one piece of work.
class EventThread : public TThread {
public:
    explicit EventThread(std::function<void()> work) : work_(std::move(work)) {}

protected:
    // Runs on the new thread, usually after the call that started it has returned. The work must
    // therefore own what it uses: the lambdas passed in this file capture numbers and shared
    // pointers by value, not the engine object.
    kernel::DWORD Execute() override {
        work_();
        return 0;
    }

private:
    std::function<void()> work_;
};

// Describes the one event of the dialog sinks, so that a sink can be bound by the event's name.
// The handler is empty because the table supplies the name and the dispid, not behaviour.
const com::MemberTable& DialogEventTable() {
    static const com::MemberTable table = com::MemberTableBuilder<vb::Object>("IEFTEvent")
                                              .Sub("DialogDismissed", {}, [](vb::Object&, auto) {})
                                              .Id(kDialogDismissed)
                                              .Build();
    return table;
}

std::vector<InterfaceMember> EftIfMembers() {
    // Relies on the member ids running without a gap from kEftIfModuleDescription to
    // kEftIfEnquireTransaction, and on kEftIfNames being indexed by id. A member added past the
    // last id would be missing here until the loop's bound is moved.
    std::vector<InterfaceMember> out;
    for (int id = kEftIfModuleDescription; id <= kEftIfEnquireTransaction; ++id) out.push_back({kEftIfNames[id], id});
    return out;
}

// A store answer of the form (out value) as a by-reference Long.
template <typename F>
void OutLong(Builder& b, const char* name, F call) {
    // The out argument is written before Check looks at the answer, so the caller's variable is
    // set even when the store call fails; it is 0 if the store wrote nothing. `call` is captured
    // by copy because the handler outlives this function.
    b.Sub(name, {ByRef(ArgType::Long)}, [call](CEFTInterface&, auto a) {
        std::int32_t value = 0;
        const com::HRESULT hr = call(&value);
        a[0] = vb::Variant(static_cast<int>(value));
        Check(hr);
    });
}

} // namespace

// Makes the print event and the store before the object is published in gEngine, since the POS
// side may call in from that moment. An engine object made later takes the place of an earlier
// one.
CEFTInterface::CEFTInterface()
    : dialogEvents_(*this, IID_IEFTEvent, {{"DialogDismissed", kDialogDismissed}}, &DialogEventTable()),
      engineSinks_(*this, IID_IEFTIF, EftIfMembers(), nullptr) {
    printWait_ = std::make_shared<PrintWaitEvent>();
    Store();
    {
        // The inner scope releases the lock before StartDialogs runs, so the dialog start-up does
        // not run while TheEngineObject callers are blocked.
        std::lock_guard lock(gEngineLock);
        gEngine = this;
    }
    StartDialogs();
}

// Stops the dialogs first, while the sinks and the print event still exist, and then withdraws the
// object from gEngine before its connections are dropped.
CEFTInterface::~CEFTInterface() {
    StopDialogs();
    {
        std::lock_guard lock(gEngineLock);
        // Clears the pointer only if it still names this object. If A is made, then B, and A is
        // destroyed, gEngine goes on naming B.
        if (gEngine == this) gEngine = nullptr;
    }
    // Gives up this object's share only. A print-banner thread that is still running holds its own
    // copy, and the handle is closed when the last share goes.
    printWait_.reset();
    dialogEvents_.Clear();
    engineSinks_.Clear();
}

// Hands out a counted reference taken under the lock. Callers test it for null and keep it for as
// long as they use the object.
vb::Ref<CEFTInterface> TheEngineObject() {
    std::lock_guard lock(gEngineLock);
    return vb::Ref<CEFTInterface>(gEngine);
}

// Lists what the object answers for when asked for an interface. IDispatch is absent, unlike in
// CPOSInterface, and IEFTIF and IEFTEvent are absent because the clients' sinks implement those.
bool CEFTInterface::Gives(const com::Guid& iid) {
    for (const com::Guid& g : {com::IID_IUnknown, IID_IEFT, IID_IEFT2, IID_IEFTProductData, IID_IDialogData,
                               IID_IConnectionPointContainer, IID_IMarshal}) {
        if (g == iid) return true;
    }
    return false;
}

// The way in for CPOSInterface::Relay, which tells kNoEngineSink apart from the other failures.
// `value` stays null when the caller wants no answer beyond the HRESULT.
com::HRESULT CEFTInterface::CallEngine(int slot, std::vector<vb::Variant> args, vb::Variant* value) {
    return CallEngineSinks(engineSinks_, slot, args, value);
}

// A manual-reset event that starts unsignalled. Once set it stays set until PrintBanner resets it,
// so a signal that comes before the wait has begun still ends that wait.
CEFTInterface::PrintWaitEvent::PrintWaitEvent()
    : handle(kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr)) {}

CEFTInterface::PrintWaitEvent::~PrintWaitEvent() {
    if (handle) kernel::CloseHandle(handle);
}

// Builds the string before taking the lock to keep the locked part short, then changes code and
// text together so that no other writer comes between them.
void CEFTInterface::SetResult(std::int32_t code, std::string text) {
    auto shared = std::make_shared<const std::string>(std::move(text));
    std::lock_guard lock(resultLock_);
    resultCode_ = code;
    resultText_ = std::move(shared);
}

// Reached from the POS's ContinuePrinting. With no banner waiting it does no more than leave the
// event set, and the next PrintBanner resets it first.
void CEFTInterface::SetPrintWait() { kernel::SetEvent(printWait_->handle); }

std::size_t CEFTInterface::RunningEventThreads() {
    // Reaping comes first; otherwise threads that have ended but are still in the list would be
    // counted as running.
    threads_.Reap();
    return threads_.Count();
}

bool CEFTInterface::OnEventThread(std::function<void()> work) {
    auto* thread = new EventThread(std::move(work));
    // Ownership splits here: a thread that did not start is deleted at once, while a started one
    // passes to threads_, which deletes it after it ends. Nothing else may delete it.
    if (!thread->Start()) {
        delete thread;
        return false;
    }
    threads_.Add(thread);
    return true;
}

com::HRESULT CEFTInterface::PrintBanner(std::int32_t dispid, std::int32_t receiptType) {
    // The reset must come before the thread starts. Left out, the signal of the previous banner
    // would end this wait at once; done later, it could wipe out the new thread's own signal.
    kernel::ResetEvent(printWait_->handle);
    // Captures a share of the event and not `this`, so a POS handler that runs past the time limit
    // can still signal a valid handle after the engine object is gone.
    const bool started = OnEventThread([wait = printWait_, dispid, receiptType] {
        if (vb::Ref<CPOSInterface> pos = ThePOSObject()) pos->FireEvent(dispid, {vb::Variant(static_cast<int>(receiptType))});
        // Set whether or not a POS object was found, so without a POS the request ends at once
        // instead of using up the whole wait.
        kernel::SetEvent(wait->handle);
    });
    if (!started) return kRequestFailed;
    // The outcome of the wait is not looked at. A handler that returns after 2 s ends it then; one
    // that takes 40 s lets it run out at 30 s, and both give S_OK.
    PumpWait(printWait_->handle, kPrintWaitMs, kPumpWakeMask);
    return com::S_OK;
}

const com::MemberTable& CEFTInterface::Members() {
    // Built once, on the first call; the language makes other threads that arrive meanwhile wait
    // for the finished table.
    static const com::MemberTable table = [] {
        Builder b("EFTInterface");
        StoreTextGet(b, "ModuleDescription", TextField::ModuleDescription);
        StoreTextGet(b, "ModuleName", TextField::ModuleName);
        StoreTextGet(b, "ModuleVersion", TextField::ModuleVersion);
        b.Get("ResultCode", {}, [](CEFTInterface& self, auto) {
            std::lock_guard lock(self.resultLock_);
            return vb::Variant(static_cast<int>(self.resultCode_));
        });
        b.Get("ResultText", {}, [](CEFTInterface& self, auto) {
            std::lock_guard lock(self.resultLock_);
            // A text that was not set and an empty one both come back as an Empty variant, not as
            // a string of length 0. The copy is made under the lock because SetResult may replace
            // the string.
            return self.resultText_ && !self.resultText_->empty() ? vb::Variant(*self.resultText_) : vb::Variant();
        });
        StoreNumberGet(b, "AccountType", NumberField::AccountType);
        StoreNumberPut(b, "AccountType", NumberField::AccountType);
        StoreTextGet(b, "CardPANData", TextField::CardPANData);
        StoreTextPut(b, "CardPANData", TextField::CardPANData);
        StoreTextGet(b, "CardType", TextField::CardType);
        StoreTextPut(b, "CardType", TextField::CardType);
        // These fields get no put on this interface. The track, PAN and expiry inputs among them
        // are written by the POS through CPOSInterface into the same store.
        const struct {
            const char* name;
            TextField field;
        } texts[] = {
            {"DialogDateDay", TextField::DialogDateDay},
            {"DialogDateMonth", TextField::DialogDateMonth},
            {"DialogDateYear", TextField::DialogDateYear},
            {"DialogExpiryDateMonth", TextField::DialogExpiryDateMonth},
            {"DialogExpiryDateYear", TextField::DialogExpiryDateYear},
            {"DialogInput", TextField::DialogInput},
            {"DialogManualPAN", TextField::DialogManualPAN},
            {"InputCustomerTrack2Data", TextField::InputCustomerTrack2Data},
            {"InputCustomerManualPAN", TextField::InputCustomerManualPAN},
            {"InputCustomerExpiryDateMonth", TextField::InputCustomerExpiryDateMonth},
            {"InputCustomerExpiryDateYear", TextField::InputCustomerExpiryDateYear},
            {"InputMerchantTrack2Data", TextField::InputMerchantTrack2Data},
            {"InputCustomerTrack1Data", TextField::InputCustomerTrack1Data},
            {"InputCustomerTrack3Data", TextField::InputCustomerTrack3Data},
            {"InputMerchantTrack3Data", TextField::InputMerchantTrack3Data},
            {"InputMerchantTrack1Data", TextField::InputMerchantTrack1Data},
            {"DialogChequeBankBranch", TextField::DialogChequeBankBranch},
            {"DialogChequeAccount", TextField::DialogChequeAccount},
            {"DialogChequeSerialNumber", TextField::DialogChequeSerialNumber},
        };
        for (const auto& t : texts) StoreTextGet(b, t.name, t.field);
        StoreNumberGet(b, "DialogReturnCode", NumberField::DialogReturnCode);
        StoreTextGet(b, "ExpiryDate", TextField::ExpiryDate);
        StoreTextPut(b, "ExpiryDate", TextField::ExpiryDate);
        StoreNumberGet(b, "SpecialResult", NumberField::SpecialResult);
        StoreNumberPut(b, "SpecialResult", NumberField::SpecialResult);
        b.Sub("SendEFTPOSStatusChangeEvent", {ByVal(ArgType::Long)}, [](CEFTInterface& self, auto a) {
            // The number is taken out of the arguments before the thread starts, since `a` is a
            // view that is good only for the length of this call.
            const std::int32_t status = a[0].GetLong();
            self.OnEventThread([status] {
                // The POS object is looked up when the event fires, not when it is requested, so a
                // POS that has gone in between simply gets no event.
                if (vb::Ref<CPOSInterface> pos = ThePOSObject())
                    pos->FireEvent(kEFTPOSStatusChange, {vb::Variant(static_cast<int>(status))});
            });
        });
        // Unlike the status event this one holds up the engine: Start and End both go through
        // PrintBanner and differ only in the dispid fired.
        b.Sub("SendEndPrintBannerEvent", {ByVal(ArgType::Long)},
              [](CEFTInterface& self, auto a) { Check(self.PrintBanner(kEndPrintBanner, a[0].GetLong())); });
        b.Sub("SendStartPrintBannerEvent", {ByVal(ArgType::Long)},
              [](CEFTInterface& self, auto a) { Check(self.PrintBanner(kStartPrintBanner, a[0].GetLong())); });
        b.Sub("SendTransactionCompleteEvent", {ByVal(ArgType::Long), ByVal(ArgType::Long)},
              [](CEFTInterface& self, auto a) {
                  const std::int32_t id = a[0].GetLong();
                  const std::int32_t result = a[1].GetLong();
                  // Stored before the event thread starts, so a TransactionComplete handler that
                  // reads ResultCode finds this result. It also counts as a code write, which
                  // keeps a Relay still in progress from overwriting it.
                  if (vb::Ref<CPOSInterface> pos = ThePOSObject()) pos->SetResultCode(result);
                  self.OnEventThread([id, result] {
                      if (vb::Ref<CPOSInterface> pos = ThePOSObject())
                          pos->FireEvent(kTransactionComplete,
                                         {vb::Variant(static_cast<int>(id)), vb::Variant(static_cast<int>(result))});
                  });
                  // The transaction is over, so the acquirer choice is dropped. Relay leaves it in
                  // place while the engine reports IN_PROGRESS, and this is where it is then
                  // cleared.
                  Store().PutNumber(NumberField::AcquirerType, ACQUIRER_NONE);
              });
        // Sets the text on the POS object, not this object's own resultText_, which SetResult
        // writes.
        b.Sub("SetResultText", {ByVal(ArgType::String)}, [](CEFTInterface&, auto a) {
            if (vb::Ref<CPOSInterface> pos = ThePOSObject()) pos->SetResultText(a[0].GetString());
        });
        StoreNumberGet(b, "DialogUtilityType", NumberField::DialogUtilityType);
        OutLong(b, "GetUniqueID", [](std::int32_t* id) { return Store().GetUniqueID(id); });
        // Reading this property has a side effect: it marks the engine as present in the
        // connection state, and the answer of that call becomes 1 or 0.
        b.Get("POSConnected", {}, [](CEFTInterface&, auto) {
            return vb::Variant(TheConnectionState().MarkEnginePresent() ? 1 : 0);
        });
        StoreNumberGet(b, "DialogMOTOType", NumberField::DialogMOTOType);
        StoreNumberGet(b, "InputMotoType", NumberField::InputMotoType);
        StoreNumberGet(b, "AcquirerType", NumberField::AcquirerType);
        StoreNumberGet(b, "DialogAcquirerType", NumberField::DialogAcquirerType);
        // ReceiptData, Stan and Status run from the engine to the POS: they are put here and have
        // only a get in CPOSInterface.
        StoreTextPut(b, "ReceiptData", TextField::ReceiptData);
        StoreNumberPut(b, "Stan", NumberField::Stan);
        StoreNumberPut(b, "Status", NumberField::Status);
        // IEFTProductData
        StoreTextGet(b, "InputCustomerIdentityNumber", TextField::InputCustomerIdentityNumber);
        StoreTextGet(b, "InputCustomerReferenceNumber", TextField::InputCustomerReferenceNumber);
        StoreLongGet(b, "InputProductAmount", [](TransactionStore& t, std::int32_t* v) { return t.GetInputProductAmount(v); });
        b.Get("InputProductCode", {}, [](CEFTInterface&, auto) {
            vb::Variant v;
            Check(Store().GetInputProductCode(&v));
            return v;
        });
        StoreLongGet(b, "InputProductQuantity",
                     [](TransactionStore& t, std::int32_t* v) { return t.GetInputProductQuantity(v); });
        b.Sub("ClearAllProductData", {}, [](CEFTInterface&, auto) { Check(Store().ClearAllProductData()); });
        OutLong(b, "GetFirstInputProductData", [](std::int32_t* v) { return Store().GetFirstInputProductData(v); });
        OutLong(b, "GetNextInputProductData", [](std::int32_t* v) { return Store().GetNextInputProductData(v); });
        OutLong(b, "IsProductDataPresent", [](std::int32_t* v) { return Store().IsProductDataPresent(v); });
        // IDialogData
        StoreLongGet(b, "DisplayDialogLeft", [](TransactionStore& t, std::int32_t* v) { return t.GetDisplayDialogLeft(v); });
        StoreLongGet(b, "DisplayDialogTop", [](TransactionStore& t, std::int32_t* v) { return t.GetDisplayDialogTop(v); });
        b.Get("WantProgressBar", {}, [](CEFTInterface&, auto) {
            bool v = false;
            Check(Store().GetWantProgressBar(&v));
            return vb::Variant(v);
        });
        // Must come before Build, because the dialog members belong to the same table.
        AddDialogMembers(b);
        b.FreeThreaded();
        return b.Build();
    }();
    return table;
}

} // namespace vx::kestrel
