// CPOSInterface.cpp - the POS-side object.
#include "kestrel/CPOSInterface.h"

#include "kestrel/CEFTInterface.h"
#include "kestrel/KestrelInterfaces.h"
#include "kestrel/ServerStatus.h"
#include "kestrel/StoreEnums.h"
#include "kestrel/StoreMembers.h"
#include "kestrel/TransactionStore.h"
#include "platform/com/LocalServers.h"

namespace vx::kestrel {

namespace {

// Guards gPos, a plain pointer that holds no reference. The engine's event threads look the POS
// object up through it while the POS may be making or releasing one.
std::mutex gPosLock;
CPOSInterface* gPos = nullptr;

using com::ArgType;
using com::ByRef;
using com::ByVal;
using Builder = com::MemberTableBuilder<CPOSInterface>;

TransactionStore& Store() { return TheTransactionStore(); }

// IPOSEvent as the POS's sinks see it, for sinks bound by event name.
const com::MemberTable& PosEventTable() {
    // Names, dispids and argument types for sinks bound by event name. The ids must agree with the
    // list given to events_ in the constructor; an event added to one belongs in the other too.
    static const com::MemberTable table =
        com::MemberTableBuilder<vb::Object>("IPOSEvent")
            .Sub("EFTPOSStatusChange", {ByVal(ArgType::Long, "eNewStatus")}, [](vb::Object&, auto) {})
            .Id(kEFTPOSStatusChange)
            .Sub("EndPrintBanner", {ByVal(ArgType::Long, "eReceiptType")}, [](vb::Object&, auto) {})
            .Id(kEndPrintBanner)
            .Sub("StartPrintBanner", {ByVal(ArgType::Long, "eReceiptType")}, [](vb::Object&, auto) {})
            .Id(kStartPrintBanner)
            .Sub("TransactionComplete", {ByVal(ArgType::Long, "lUniqueID"), ByVal(ArgType::Long, "lResult")},
                 [](vb::Object&, auto) {})
            .Id(kTransactionComplete)
            .Build();
    return table;
}

// A registry-backed number: the value with E_FAIL while its registry access fails.
template <typename Get, typename Put>
void SettingProperty(Builder& b, const char* name, std::int32_t dispid, Get get, Put put) {
    // The dispid is attached to the get, and the put is added under the same name without one of
    // its own. The other get and put pairs in Members follow the same pattern.
    StoreLongGet(b, name, get).Id(dispid);
    b.Let(name, {ByVal(ArgType::Long)}, [put](CPOSInterface&, auto a) { Check(put(TheTransactionStore(), a[0].GetLong())); });
}

// Reads each of the first `count` arguments as a Long and packs it afresh, so the engine's sink
// receives plain Long values. `a` must hold at least `count` entries; nothing is checked here.
std::vector<vb::Variant> Longs(std::span<vb::Variant> a, std::size_t count) {
    std::vector<vb::Variant> out;
    for (std::size_t i = 0; i < count; ++i) out.emplace_back(static_cast<int>(a[i].GetLong()));
    return out;
}

} // namespace

// Prepares the event point and the store before the object is published in gPos. The object made
// last is the one that receives the engine's events.
CPOSInterface::CPOSInterface()
    : events_(*this, IID_IPOSEvent,
              {{"EFTPOSStatusChange", kEFTPOSStatusChange},
               {"EndPrintBanner", kEndPrintBanner},
               {"StartPrintBanner", kStartPrintBanner},
               {"TransactionComplete", kTransactionComplete}},
              &PosEventTable()) {
    Store(); // the store is made by whichever object comes first
    std::lock_guard lock(gPosLock);
    gPos = this;
}

CPOSInterface::~CPOSInterface() {
    std::lock_guard lock(gPosLock);
    // An older object that is destroyed after a newer one was made must not withdraw the newer
    // one.
    if (gPos == this) gPos = nullptr;
}

// Returns a counted reference taken under the lock; it is null when there is no POS object, and
// the engine side then skips its event or result.
vb::Ref<CPOSInterface> ThePOSObject() {
    std::lock_guard lock(gPosLock);
    return vb::Ref<CPOSInterface>(gPos);
}

// Includes IDispatch, so clients can reach the members by dispid, which is why the gets and
// methods in Members are given fixed ids.
bool CPOSInterface::Gives(const com::Guid& iid) {
    for (const com::Guid& g : {com::IID_IUnknown, com::IID_IDispatch, IID_IPOS, IID_IPOS2, IID_IPOS3, IID_IPOS4,
                               IID_IPOSProductData, IID_IConnectionPointContainer, IID_IMarshal}) {
        if (g == iid) return true;
    }
    return false;
}

std::int32_t CPOSInterface::ResultCode() {
    std::lock_guard lock(resultLock_);
    return resultCode_;
}

// Both a missing and an empty text are answered as Empty. The string is copied while the lock is
// held, since a writer on another thread may replace it.
vb::Variant CPOSInterface::ResultText() {
    std::lock_guard lock(resultLock_);
    if (!resultText_ || resultText_->empty()) return vb::Variant();
    return vb::Variant(*resultText_);
}

void CPOSInterface::SetResultCode(std::int32_t code) {
    std::lock_guard lock(resultLock_);
    resultCode_ = code;
    // Counts writes, not changes: storing the same code again still moves the counter, and that is
    // how EndRelay knows the engine has spoken during a request.
    ++codeWrites_;
}

void CPOSInterface::SetResultText(std::string_view text) {
    auto copy = std::make_shared<const std::string>(text);
    std::lock_guard lock(resultLock_);
    resultText_ = std::move(copy);
    ++textWrites_;
}

// Writes code and text whatever came before, and moves both counters. Relay uses it for its own
// failures, which are meant to replace anything the engine wrote.
void CPOSInterface::SetResult(std::int32_t code, std::string_view text) {
    auto copy = std::make_shared<const std::string>(text);
    std::lock_guard lock(resultLock_);
    resultCode_ = code;
    resultText_ = std::move(copy);
    ++codeWrites_;
    ++textWrites_;
}

// Stores the outcome of a request except where something newer has arrived. If the mark was code
// 4, text 7 and SendTransactionCompleteEvent moved the code counter to 5 meanwhile, that code
// stays, while the text is still written because its counter is 7. Code and text are judged
// separately for this reason.
void CPOSInterface::EndRelay(const RelayMark& mark, std::int32_t code, std::string_view text) {
    auto copy = std::make_shared<const std::string>(text);
    std::lock_guard lock(resultLock_);
    if (codeWrites_ == mark.codeWrites) {
        resultCode_ = code;
        ++codeWrites_;
    }
    if (textWrites_ == mark.textWrites) {
        resultText_ = std::move(copy);
        ++textWrites_;
    }
}

void CPOSInterface::FireEvent(std::int32_t dispid, std::vector<vb::Variant> args) {
    // The namespace is spelled out because the plain name would find this method itself. The sinks
    // are called on the caller's thread, which for the engine's events is a one-shot event thread.
    kestrel::FireEvent(events_, dispid, args);
}

// Sends one POS request to the engine's sink, then asks the engine for its result code and text
// and stores them here. The engine may write a result while the request is still running, so the
// counters are noted first and compared in EndRelay.
void CPOSInterface::Relay(int slot, std::vector<vb::Variant> args) {
    RelayMark mark;
    {
        // The lock is held just for the snapshot. Keeping it during the engine call would block
        // the engine's own SetResultCode and SetResultText calls, which need it.
        std::lock_guard lock(resultLock_);
        mark = {codeWrites_, textWrites_};
    }
    vb::Ref<CEFTInterface> engine = TheEngineObject();
    // A missing engine object is treated like an engine without a sink, so both end in the same
    // "No Connection" result.
    const com::HRESULT hr = engine ? engine->CallEngine(slot, args) : kNoEngineSink;
    if (hr == kNoEngineSink) {
        SetResult(FAILED, "No Connection to Kestrel Engine");
        Fail(kRequestFailed);
    }
    // Starts as FAILED so that a code which cannot be fetched or converted counts as a finished
    // request in the acquirer test below.
    std::int32_t code = FAILED;
    vb::Variant codeValue, textValue;
    bool read = engine && com::Succeeded(engine->CallEngine(EftIfSlot(kEftIfResultCode), {}, &codeValue));
    if (read) {
        try {
            code = vb::CLng(codeValue);
        } catch (const vb::VbError&) {
            read = false;
        }
    }
    // Asked for only when the code was read; either one missing makes the whole answer an
    // interface error.
    if (read) read = com::Succeeded(engine->CallEngine(EftIfSlot(kEftIfResultText), {}, &textValue));
    // A request that is still running needs its acquirer type, so it is kept for IN_PROGRESS and
    // cleared later by SendTransactionCompleteEvent. For any other code the request is over and
    // the choice is dropped now.
    if (code != IN_PROGRESS) Store().PutNumber(NumberField::AcquirerType, ACQUIRER_NONE);
    if (!read) {
        SetResult(FAILED, "Interface error on Kestrel Engine");
        Fail(kRequestFailed);
    }
    std::string text;
    try {
        // Null is caught before the conversion because CStr raises an error for it; both Null and
        // Empty become an empty text.
        text = vb::IsEmpty(textValue) || vb::IsNull(textValue) ? std::string() : vb::CStr(textValue);
    } catch (const vb::VbError&) {
        // A text that cannot be converted leaves the code FAILED.
        SetResult(FAILED, {});
        Fail(kRequestFailed);
    }
    // Comes before the test of `hr`, so when the engine refuses a request the POS gets the failure
    // and can still read the engine's own code and text.
    EndRelay(mark, code, text);
    if (com::Failed(hr)) Fail(kRequestFailed);
}

const com::MemberTable& CPOSInterface::Members() {
    // Built once, on first use. Clients bind to the dispids given below, so an existing number
    // must stay with its member.
    static const com::MemberTable table = [] {
        Builder b("POSInterface");
        StoreTextGet(b, "ModuleDescription", TextField::ModuleDescription).Id(1);
        StoreTextGet(b, "ModuleName", TextField::ModuleName).Id(2);
        StoreTextGet(b, "ModuleVersion", TextField::ModuleVersion).Id(3);
        b.Get("ResultCode", {}, [](CPOSInterface& self, auto) { return vb::Variant(static_cast<int>(self.ResultCode())); })
            .Id(4);
        b.Get("ResultText", {}, [](CPOSInterface& self, auto) { return self.ResultText(); }).Id(5);
        StoreNumberGet(b, "AccountType", NumberField::AccountType).Id(6);
        StoreTextGet(b, "CardPANData", TextField::CardPANData).Id(7);
        StoreTextGet(b, "CardType", TextField::CardType).Id(8);
        SettingProperty(
            b, "DisplayDialogLeft", 9, [](TransactionStore& t, std::int32_t* v) { return t.GetDisplayDialogLeft(v); },
            [](TransactionStore& t, std::int32_t v) { return t.PutDisplayDialogLeft(v); });
        SettingProperty(
            b, "DisplayDialogTop", 10, [](TransactionStore& t, std::int32_t* v) { return t.GetDisplayDialogTop(v); },
            [](TransactionStore& t, std::int32_t v) { return t.PutDisplayDialogTop(v); });
        StoreTextGet(b, "ExpiryDate", TextField::ExpiryDate).Id(11);
        // Card input of the POS. It goes straight into the store and is not relayed; the engine
        // reads it from there once a request reaches it, so it has to be set before the start
        // call.
        const struct {
            const char* name;
            TextField field;
            std::int32_t dispid;
        } inputs[] = {
            {"InputCustomerTrack2Data", TextField::InputCustomerTrack2Data, 12},
            {"InputCustomerManualPAN", TextField::InputCustomerManualPAN, 13},
            {"InputCustomerExpiryDateMonth", TextField::InputCustomerExpiryDateMonth, 14},
            {"InputCustomerExpiryDateYear", TextField::InputCustomerExpiryDateYear, 15},
            {"InputMerchantTrack2Data", TextField::InputMerchantTrack2Data, 16},
        };
        for (const auto& in : inputs) {
            StoreTextGet(b, in.name, in.field).Id(in.dispid);
            StoreTextPut(b, in.name, in.field);
        }
        StoreNumberGet(b, "SpecialResult", NumberField::SpecialResult).Id(17);
        // Lets the engine's PrintBanner return before the POS's handler has finished. Without an
        // engine object there is no wait to end and the call does nothing.
        b.Sub("ContinuePrinting", {}, [](CPOSInterface&, auto) {
             if (vb::Ref<CEFTInterface> engine = TheEngineObject()) engine->SetPrintWait();
         }).Id(18);
        b.Sub("GetUniqueID", {ByRef(ArgType::Long, "lUniqueID")}, [](CPOSInterface&, auto a) {
             std::int32_t id = 0;
             const com::HRESULT hr = Store().GetUniqueID(&id);
             // Assigned before the check, so the caller's variable is overwritten even when no id
             // could be obtained.
             a[0] = vb::Variant(static_cast<int>(id));
             Check(hr);
         }).Id(19);
        // Returning without an error means the engine took the request, not that it is done:
        // ResultCode may read IN_PROGRESS, and the outcome then comes with TransactionComplete.
        b.Sub("StartAdminFunction", {ByVal(ArgType::Long), ByVal(ArgType::Long), ByVal(ArgType::Long)},
              [](CPOSInterface& self, auto a) { self.Relay(EftIfSlot(kEftIfStartAdminFunction), Longs(a, 3)); })
            .Id(20);
        // The five numbers are passed on in the order given. EnquireTransaction builds the same
        // list by hand, so a change to this order has to be made there too.
        b.Sub("StartFinancialTransaction",
              {ByVal(ArgType::Long), ByVal(ArgType::Long), ByVal(ArgType::Long), ByVal(ArgType::Long),
               ByVal(ArgType::Long)},
              [](CPOSInterface& self, auto a) {
                  self.Relay(EftIfSlot(kEftIfStartFinancialTransaction), Longs(a, 5));
              })
            .Id(21);
        b.Sub("StartUtility", {ByVal(ArgType::Long), ByVal(ArgType::Long), ByVal(ArgType::Long)},
              [](CPOSInterface& self, auto a) { self.Relay(EftIfSlot(kEftIfStartUtility), Longs(a, 3)); })
            .Id(22);
        // Handled like the inputs above; they form a second table because their dispids run from
        // 23 to 26, apart from 12 to 16.
        const struct {
            const char* name;
            TextField field;
            std::int32_t dispid;
        } tracks[] = {
            {"InputCustomerTrack1Data", TextField::InputCustomerTrack1Data, 23},
            {"InputCustomerTrack3Data", TextField::InputCustomerTrack3Data, 24},
            {"InputMerchantTrack1Data", TextField::InputMerchantTrack1Data, 25},
            {"InputMerchantTrack3Data", TextField::InputMerchantTrack3Data, 26},
        };
        for (const auto& in : tracks) {
            StoreTextGet(b, in.name, in.field).Id(in.dispid);
            StoreTextPut(b, in.name, in.field);
        }
        b.Get("WantProgressBar", {}, [](CPOSInterface&, auto) {
             bool value = false;
             Check(Store().GetWantProgressBar(&value));
             return vb::Variant(value);
         }).Id(27);
        // The put takes a Long although the get answers a Boolean; the number is handed to the
        // store as it is.
        b.Let("WantProgressBar", {ByVal(ArgType::Long)},
              [](CPOSInterface&, auto a) { Check(Store().PutWantProgressBar(a[0].GetLong())); });
        // These properties are kept by the engine, not the store. Setting one is a full request
        // through Relay, so it also replaces ResultCode and ResultText and, unless the engine
        // answers IN_PROGRESS, clears the acquirer type once the engine has been reached.
        const struct {
            const char* name;
            EftIfMember member;
            ArgType type;
            std::int32_t dispid;
        } puts[] = {
            {"POSHardware", kEftIfPOSHardware, ArgType::String, 28},
            {"POSSoftwareName", kEftIfPOSSoftwareName, ArgType::String, 29},
            {"POSSoftwareNumber", kEftIfPOSSoftwareNumber, ArgType::String, 30},
            {"EnablePrintMerchantDetails", kEftIfEnablePrintMerchantDetails, ArgType::Long, 31},
        };
        for (const auto& p : puts) {
            // The slot is worked out while the table is built and captured by value, because `p`
            // and `puts` are gone by the time a client sets the property.
            b.Let(p.name, {ByVal(p.type)}, [slot = EftIfSlot(p.member)](CPOSInterface& self, auto a) {
                 self.Relay(slot, {a[0]});
             }).Id(p.dispid);
        }
        b.Let("InputMotoType", {ByVal(ArgType::Long)},
              [](CPOSInterface&, auto a) { Check(Store().PutNumber(NumberField::InputMotoType, a[0].GetLong())); })
            .Id(32);
        // The three strings go on as they came; the two numbers are read as Longs and packed
        // again, as Longs does for the purely numeric requests.
        b.Sub("StartChequeAuthorisation",
              {ByVal(ArgType::String), ByVal(ArgType::String), ByVal(ArgType::String), ByVal(ArgType::Long),
               ByVal(ArgType::Long)},
              [](CPOSInterface& self, auto a) {
                  self.Relay(EftIfSlot(kEftIfStartChequeAuthorisation),
                             {a[0], a[1], a[2], vb::Variant(static_cast<int>(a[3].GetLong())),
                              vb::Variant(static_cast<int>(a[4].GetLong()))});
              })
            .Id(33);
        StoreTextGet(b, "ReceiptData", TextField::ReceiptData).Id(34);
        // Read by the engine from the store. Since a relayed property put can clear it, set it
        // after those and just before the start request it is meant for.
        b.Let("AcquirerType", {ByVal(ArgType::Long)},
              [](CPOSInterface&, auto a) { Check(Store().PutNumber(NumberField::AcquirerType, a[0].GetLong())); })
            .Id(35);
        // Stan and Status have no put here; the engine writes them through its own interface.
        StoreNumberGet(b, "Stan", NumberField::Stan).Id(36);
        StoreNumberGet(b, "Status", NumberField::Status).Id(37);
        b.Sub("VeltraPrint", {ByVal(ArgType::String, "PrintData")},
              [](CPOSInterface& self, auto a) { self.Relay(EftIfSlot(kEftIfVeltraPrint), {a[0]}); })
            .Id(38);
        // EnquireTransaction(7, 2) reaches the engine as
        // StartFinancialTransaction(kEnquiryTransactionType, 7, 2, 0, 0), with zeros filling the
        // two places an enquiry has no argument for.
        b.Sub("EnquireTransaction", {ByVal(ArgType::Long), ByVal(ArgType::Long)}, [](CPOSInterface& self, auto a) {
             // Relayed as a financial transaction of the enquiry type, not as
             // the engine's own EnquireTransaction.
             self.Relay(EftIfSlot(kEftIfStartFinancialTransaction),
                        {vb::Variant(static_cast<int>(kEnquiryTransactionType)), vb::Variant(static_cast<int>(a[0].GetLong())),
                         vb::Variant(static_cast<int>(a[1].GetLong())), vb::Variant(0), vb::Variant(0)});
         }).Id(39);
        // IPOSProductData, reached by name or by its own slots.
        StoreTextGet(b, "InputCustomerReferenceNumber", TextField::InputCustomerReferenceNumber).Id(101);
        StoreTextPut(b, "InputCustomerReferenceNumber", TextField::InputCustomerReferenceNumber);
        StoreTextGet(b, "InputCustomerIdentityNumber", TextField::InputCustomerIdentityNumber).Id(102);
        StoreTextPut(b, "InputCustomerIdentityNumber", TextField::InputCustomerIdentityNumber);
        // Adds to the product data in the shared store, where the engine object's product members
        // read it. Nothing is relayed, so the data has to be in place before the transaction
        // starts.
        b.Sub("AddProductData", {ByVal(ArgType::String), ByVal(ArgType::Long), ByVal(ArgType::Long)},
              [](CPOSInterface&, auto a) {
                  Check(Store().AddProductData(a[0].GetString(), a[1].GetLong(), a[2].GetLong()));
              })
            .Id(103);
        // Empties the same product data that the engine object's ClearAllProductData does, so
        // either side can clear what the POS has added.
        b.Sub("ClearAllProductData", {}, [](CPOSInterface&, auto) { Check(Store().ClearAllProductData()); }).Id(104);
        // Calls may come in on several threads at once, so handlers that touch the result go
        // through the methods that take resultLock_.
        b.FreeThreaded();
        return b.Build();
    }();
    return table;
}

} // namespace vx::kestrel
