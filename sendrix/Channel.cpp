// Channel.cpp - the channels' reply dispatch, send logging and test mode.
#include "sendrix/Channel.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/net/NetRecord.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"
#include "sendrix/Error.h"
#include "sendrix/Transaction.h"
#include "sendrix/TransactionLog.h"

namespace vx::sendrix {

namespace {

constexpr const char* kCannedGuid = "GUID,1,Logon successful";
constexpr const char* kCannedAccounts = "Account;1;DLL In Test Mode;001;Pounds Sterling;\xA3;.;;2";
// Separated by ";" like the account records Read splits. The hex escape takes in every hex digit
// that follows it, and ends here because ";" is not one.
constexpr const char* kCannedReferralPhone = "01632 960123";

// The receive buffer's bound: the longest record the host sends (an account
// list of some hundred accounts, the card-range files' record) is well below
// it. Text that would grow the buffer past it is no record of the host's: it
// is dropped with the buffer and reported as a receive failure.
constexpr std::size_t kLongestRecordBytes = 65536;

// A thread's pending test reply: the channel (not held; a channel that
// goes clears it) and the text of its latest test-mode send.
struct PendingTestReply {
    vb::Object* channel = nullptr;
    std::string text;
};

// The pending replies by thread. Kept in a table rather than in thread-local
// storage: this library is loaded at run time, where thread-local storage is
// allocated block by block on first use, and the leak checker's reading of
// such blocks at exit is not reliable (it can fault while the till exits).
std::mutex gPendingMutex;
// One entry per thread, whichever channel sent: a later send on the same thread replaces the
// earlier one. Every access holds gPendingMutex.
std::map<std::thread::id, PendingTestReply> gPending;

// The calling thread's pending reply (a copy).
PendingTestReply ThisThreadsPending() {
    // The lock covers only the lookup. Handing out a copy lets the timer call the channel
    // unlocked; an event handler that sends again reaches AfterSend, which takes this same mutex
    // and would otherwise deadlock.
    std::lock_guard lock(gPendingMutex);
    const auto it = gPending.find(std::this_thread::get_id());
    return it == gPending.end() ? PendingTestReply{} : it->second;
}

struct CannedReply {
    const char* code;
    const char* authCode;
    const char* message;
};
constexpr CannedReply kDeclined{"5", "", "Declined"};
constexpr CannedReply kReferral{"2", "", "Voice Referal"};
constexpr CannedReply kAuthorised{"6", "789DE", "Auth Code: 789DE"};
constexpr CannedReply kConfirmed{"1", "789DE", "Confirmed"};
constexpr CannedReply kReversed{"7", "789DE", "Reversal Accepted"};

// Builds a result line in test mode, echoing the card fields of the current transaction around
// fixed values. Counting from 0, the code is field 0, the success mark "1" field 1, the PAN field
// 4, the authorisation code field 14 and the message field 16. With kAuthorised the line starts
// "6,1,,," and ends "Auth Code: 789DE".
std::string CannedLine(const CannedReply& reply, const Transaction& t) {
    return std::string(reply.code) + ",1,,," + t.PAN + "," + t.Expiry + "," + t.Issue + "," + t.Start +
           ",20020201172550,1234,20420001," + t.SchemeName + ",20000,0001," + reply.authCode + "," +
           kCannedReferralPhone + "," + reply.message;
}

} // namespace

void TestModeTimerProc(std::uintptr_t hwnd, std::uint32_t, std::uintptr_t timerId, std::uint32_t) {
    // The timer would repeat by itself, so it is stopped before anything else: a message box runs
    // a message loop, in which a live timer could tick again.
    forms::ThreadQueue::Current().KillTimer(hwnd, timerId);
    try {
        const PendingTestReply pending = ThisThreadsPending();
        // There is no channel when it was destroyed after the send, its destructor having erased
        // the entry. Error 91 (object variable not set) is then shown by the handler below.
        if (!pending.channel) vb::Raise(91);
        vb::Variant text(pending.text);
        com::Call(vb::ObjectRef(pending.channel), "CallTestModeReturn", vb::Variant::ByRef(text));
    } catch (const vb::VbError& e) {
        forms::MsgBox(std::to_string(e.Number()) + ":" + e.Description(), forms::vbOKOnly);
    }
}

// The base keeps `self` as a reference and `receiveFailed` as a bare pointer, so both must outlive
// the channel; a string literal suits the latter.
Channel::Channel(vb::Object& self, const com::Guid& eventInterface, const com::MemberTable* events,
                 bool upperCaseNames, const char* receiveFailed)
    : Errors(vb::MakeObject<Error>()),
      sinks_(eventInterface, events),
      self_(self),
      upperCaseNames_(upperCaseNames),
      receiveFailed_(receiveFailed) {}

// Entries of all threads are searched, not just the caller's, because the channel may have been
// used from several. Without this the table would keep a dangling pointer for the timer to call.
Channel::~Channel() {
    std::lock_guard lock(gPendingMutex);
    std::erase_if(gPending, [this](const auto& entry) { return entry.second.channel == &self_; });
}

com::MemberTable Channel::MakeEvents(const char* name, const char* failureEvent) {
    using com::ArgType;
    using com::ByVal;
    // The table only describes the event interface, so the members have empty bodies. Their ids
    // must stay equal to the ChannelEvent values, which Raise passes on as dispatch ids.
    auto none = [](vb::Object&, std::span<vb::Variant>) {};
    return com::MemberTableBuilder<vb::Object>(name)
        .Sub("TransactionRecived", {ByVal(ArgType::String, "Data")}, none).Id(1)
        .Sub("TransactionStatusUpdate", {ByVal(ArgType::String, "Data")}, none).Id(2)
        .Sub("AccountListRecived", {ByVal(ArgType::String, "AccountList")}, none).Id(3)
        .Sub("CLKRecived", {ByVal(ArgType::String, "Data")}, none).Id(4)
        .Sub("GUIDCheckRecived", {ByVal(ArgType::String, "Data")}, none).Id(5)
        .Sub("SetLiveRecived", {ByVal(ArgType::String, "Data")}, none).Id(6)
        .Sub("IINFilesRecived", {ByVal(ArgType::String, "Data")}, none).Id(7)
        .Sub(failureEvent, {ByVal(ArgType::String, "Data")}, none).Id(8)
        .Build();
}

void Channel::Raise(ChannelEvent event, const std::string& text) {
    std::vector<vb::Variant> args{vb::Variant(text)};
    sinks_.Fire(static_cast<std::int32_t>(event), args);
}

// The reference is good only while TransactionObject still holds the object, so it is fetched anew
// for each use.
Transaction& Channel::CurrentTransaction() {
    auto transaction = vb::Ref<Transaction>::From(TransactionObject);
    if (!transaction) vb::Raise(91);
    return *transaction;
}

// Turns failures of Read into entries in Errors and the network log instead of letting them reach
// the receiving code. A VbError is logged with its number, any other exception with 0.
void Channel::Arrived(const std::string& text) {
    try {
        Read(text);
    } catch (const vb::VbError& e) {
        // The reply may carry card data: the log names its size only.
        net::LogNetRecord("Sendrix", {net::NetRecord::Kind::Error, {}, e.Number(),
                                      "reply of " + std::to_string(text.size()) +
                                          " bytes not understood: " + e.Description()});
        RecordFailure(Errors, receiveFailed_ + e.Description());
    } catch (const std::exception& e) {
        net::LogNetRecord("Sendrix", {net::NetRecord::Kind::Error, {}, 0,
                                      "reply of " + std::to_string(text.size()) + " bytes not understood: " + e.what()});
        RecordFailure(Errors, receiveFailed_ + std::string(e.what()));
    }
}

void Channel::Read(const std::string& text) {
    {
        // Checked before appending, so the buffer never exceeds the bound: 65000 bytes held and
        // 536 arriving are accepted, 537 are refused. The size is taken before the clearing
        // because the message reports it.
        if (buffer_.size() + text.size() > kLongestRecordBytes) {
            const std::size_t held = buffer_.size() + text.size();
            buffer_.clear();
            vb::Raise(6, "Channel",
                      "a reply of " + std::to_string(held) + " bytes without its end passes the longest record of " +
                          std::to_string(kLongestRecordBytes) + " bytes");
        }
        buffer_ += text;
        std::string line = text;
        // The final CR LF must go before the search for the last LF, which would otherwise find
        // that one and leave an empty line. "CLK,0,a\r\nCLK,1,b\r\n" becomes "CLK,1,b".
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
        if (const std::size_t lf = line.rfind('\n'); lf != std::string::npos) line.erase(0, lf + 1);
        std::vector<std::string> fields;
        if (line.compare(0, 7, "Account") == 0) {
            fields = SplitText(line, ";");
        } else {
            fields = SplitText(line, ",");
            // The status event comes before the test of field 1, so it is raised whatever that
            // field holds.
            if (fields[0] == "100") {
                LogTransaction(CurrentTransaction(), line, false);
                Raise(ChannelEvent::TransactionStatusUpdate, line);
            }
        }
        if (fields.size() < 2) vb::Raise(9);
        // Without "1" the record is not complete and the buffer keeps growing. If "CLK,0,a"
        // arrives first and "CLK,1,b" next, CLKRecived gets the text of both arrivals.
        if (fields[1] != "1") return;
        Dispatch(line, fields);
        // Emptied only after the dispatch, since most events are given the buffer itself.
        buffer_.clear();
    }
}

void Channel::Dispatch(const std::string& line, const std::vector<std::string>& fields) {
    const std::string name = upperCaseNames_ ? vb::UCase(fields[0]) : fields[0];
    const std::string account = upperCaseNames_ ? "ACCOUNT" : "Account";
    if (name == account) {
        // The database is updated before the event, so a handler already finds the new accounts
        // there. The namespace is spelled out because the setting of the same name hides the
        // function inside the class.
        if (UpdateDatabaseAccounts) sendrix::UpdateDatabaseAccounts(buffer_);
        Raise(ChannelEvent::AccountListRecived, buffer_);
    } else if (name == "CLK") {
        Raise(ChannelEvent::CLKRecived, buffer_);
    } else if (name == "GUID") {
        // The hook runs first, so what a derived channel keeps of the record is in place when the
        // handlers run.
        GuidRecordArrived();
        Raise(ChannelEvent::GUIDCheckRecived, buffer_);
    } else if (name == "SETLIVE") {
        Raise(ChannelEvent::SetLiveRecived, buffer_);
    } else if (name == "IINFILES") {
        Raise(ChannelEvent::IINFilesRecived, buffer_);
    } else if (vb::IsNumeric(vb::Variant(name))) {
        // The transaction is looked up before the event, so a result that arrives with none set
        // raises 91 and no event. Only the line is passed on here, not the buffer.
        LogTransaction(CurrentTransaction(), line, LogTransactions);
        Raise(ChannelEvent::TransactionRecived, line);
    }
}

void Channel::AfterSend(const std::string& text) {
    // The reply text is empty because none has come yet. With LogTransactions off the transaction
    // is not touched, so a send then needs none to be set.
    if (!text.empty() && text[0] == 'T' && LogTransactions) LogTransaction(CurrentTransaction(), "", false);
    if (!TestMode) return;
    {
        std::lock_guard lock(gPendingMutex);
        gPending[std::this_thread::get_id()] = PendingTestReply{&self_, text};
    }
    // The timer's id is known only once SetTimer returns, after the lambda has been made, so both
    // share it through a pointer. The tick comes through this thread's own queue, by which time
    // the id is filled in.
    auto id = std::make_shared<std::uintptr_t>(0);
    *id = forms::ThreadQueue::Current().SetTimer(0, 0, kTestModeDelayMs, [id] {
        TestModeTimerProc(0, 0x0113, *id, 0);
    });
}

// Picks the reply from field 0 of the request and raises it directly, bypassing Read and Dispatch:
// the receive buffer and the account database stay untouched. A request of any other kind gets no
// event.
void Channel::CallTestModeReturn(std::string& stringToSend) {
    const std::vector<std::string> fields = SplitText(stringToSend, ",");
    const CannedReply* reply = nullptr;
    if (fields[0] == "T") {
        if (fields.size() < 11) vb::Raise(9);
        // The last digit of the amount, brought to two decimals, picks the outcome: 12.55 is
        // declined, 12.02 gives a referral, and 12.5 becomes "12.50" and is authorised.
        const std::string amount = vb::Format(vb::Variant(fields[10]), "#.00");
        const char last = amount.empty() ? '\0' : amount.back();
        reply = last == '5' ? &kDeclined : last == '2' ? &kReferral : &kAuthorised;
    } else if (fields[0] == "GUID") {
        Raise(ChannelEvent::GUIDCheckRecived, kCannedGuid);
        return;
    } else if (fields[0] == "ACCOUNTLIST") {
        Raise(ChannelEvent::AccountListRecived, kCannedAccounts);
        return;
    } else if (fields[0] == "1") {
        reply = &kConfirmed;
    } else if (fields[0] == "2") {
        reply = &kReversed;
    } else {
        return;
    }
    // Fetched only at this point, so the GUID and ACCOUNTLIST replies above work with no
    // transaction set.
    Transaction& transaction = CurrentTransaction();
    const std::string line = CannedLine(*reply, transaction);
    LogTransaction(transaction, line, LogTransactions);
    Raise(ChannelEvent::TransactionRecived, line);
}

} // namespace vx::sendrix
