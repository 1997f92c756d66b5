// Channel.h - what the library's two channels (Socket over TCP, SSL over
// TLS) share: their settings, the receive buffer, the reply grammar and its
// dispatch to events, the logging of what they send, and test mode.
//
// Exports: Channel, ChannelEvent, kTestModeDelayMs, TestModeTimerProc.
//
// Model. One arrival is one message: it is appended to the receive buffer,
// and only the text after its last LF (a final CR LF dropped) is read as the
// reply line. A line beginning "Account" is split at ";", any other at ",";
// "100" is a status update of the current transaction. When field 1 is "1",
// field 0 names the record (SSL compares it upper-cased, Socket exactly):
// Account, CLK, GUID, SETLIVE and IINFILES raise their events with the whole
// buffer, a number is a transaction result (logged, then raised with the
// line), anything else raises nothing; the buffer is then emptied. A failure
// while reading an arrival (a one-field reply, a result while no transaction
// is set) is recorded with the channel's receive message and a line of the
// network log, and raises nothing; the buffer keeps its text. The buffer
// holds at most 65536 bytes (the host's longest record is well below): an
// arrival that would grow it past that is a receive failure of the same
// kind, and the buffer is emptied.
// Test mode: nothing is connected or sent; each send keeps the channel and
// its text as the thread's pending test reply and starts a one-shot timer of
// 3 seconds whose tick calls CallTestModeReturn by name with the text pending
// then, so two sends within 3 seconds both get the reply to the second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Object.h"

namespace vx::sendrix {

class Transaction;

// The dispatch ids of the channels' events; every event has one text.
enum class ChannelEvent : std::int32_t {
    TransactionRecived = 1,
    TransactionStatusUpdate = 2,
    AccountListRecived = 3,
    CLKRecived = 4,
    GUIDCheckRecived = 5,
    SetLiveRecived = 6,
    IINFilesRecived = 7,
    ConnectionFailure = 8,  // FailedToConnect on Socket, SSLError on SSL
};

inline constexpr std::uint32_t kTestModeDelayMs = 3000;

// The test-mode timer's callback, with what the system timer passes.
void TestModeTimerProc(std::uintptr_t hwnd, std::uint32_t message, std::uintptr_t timerId, std::uint32_t time);

class Channel;

// Add the members every channel has, in interface order: its two objects
// (Socket lists Errors after TransactionObject, SSL before it), then, after
// what the class puts between, its three settings and CallTestModeReturn.
template <class T>
void AddChannelObjects(com::MemberTableBuilder<T>& builder, bool errorsFirst);
template <class T>
void AddChannelSettings(com::MemberTableBuilder<T>& builder);
template <class T>
void AddSendString(com::MemberTableBuilder<T>& builder);

class Channel {
public:
    vb::ObjectRef Errors;
    vb::ObjectRef TransactionObject;
    bool UpdateDatabaseAccounts = false;
    bool LogTransactions = false;
    bool TestMode = false;

    // Gives the canned reply to `stringToSend` through the channel's events.
    void CallTestModeReturn(std::string& stringToSend);

protected:
    // `self` is the COM object the channel is; `upperCaseNames` is SSL's rule;
    // `receiveFailed` the message of a failed arrival.
    Channel(vb::Object& self, const com::Guid& eventInterface, const com::MemberTable* events, bool upperCaseNames,
            const char* receiveFailed);
    ~Channel();

    // The event interface of a channel, with `failureEvent` as event 8.
    static com::MemberTable MakeEvents(const char* name, const char* failureEvent);

    // Reads one arrival as the model says.
    void Arrived(const std::string& text);
    // After a send: the log row of a "T" request, and in test mode the
    // canned reply scheduled.
    void AfterSend(const std::string& text);
    void Raise(ChannelEvent event, const std::string& text);

    // A GUID record arrived (SSL keeps the acknowledgement).
    virtual void GuidRecordArrived() {}

    com::SinkList sinks_;

private:
    Transaction& CurrentTransaction();
    void Read(const std::string& text);
    void Dispatch(const std::string& line, const std::vector<std::string>& fields);

    vb::Object& self_;
    bool upperCaseNames_;
    const char* receiveFailed_;
    std::string buffer_;
};

// Adds SendString(ByRef StringToSend) -> Integer, over T::SendString.
template <class T>
void AddSendString(com::MemberTableBuilder<T>& builder) {
    builder
        .Method("SendString", {com::ByRef(com::ArgType::String, "StringToSend")},
                [](T& self, std::span<vb::Variant> a) {
                    std::string text = vb::CStr(a[0]);
                    const std::int16_t result = self.SendString(text);
                    a[0] = vb::Variant(text);
                    return vb::Variant(result);
                })
        .Returns(com::ArgType::Integer);
}

template <class T>
void AddChannelObjects(com::MemberTableBuilder<T>& builder, bool errorsFirst) {
    const auto errors = static_cast<vb::ObjectRef T::*>(&Channel::Errors);
    const auto transaction = static_cast<vb::ObjectRef T::*>(&Channel::TransactionObject);
    if (errorsFirst) builder.Property("Errors", errors);
    builder.Property("TransactionObject", transaction);
    if (!errorsFirst) builder.Property("Errors", errors);
}

template <class T>
void AddChannelSettings(com::MemberTableBuilder<T>& builder) {
    using com::ArgType;
    builder.Property("UpdateDatabaseAccounts", static_cast<bool T::*>(&Channel::UpdateDatabaseAccounts))
        .Property("LogTransactions", static_cast<bool T::*>(&Channel::LogTransactions))
        .Property("TestMode", static_cast<bool T::*>(&Channel::TestMode))
        .Sub("CallTestModeReturn", {com::ByRef(ArgType::String, "StringToSend")},
             [](T& self, std::span<vb::Variant> a) {
                 std::string text = vb::CStr(a[0]);
                 self.CallTestModeReturn(text);
                 a[0] = vb::Variant(text);
             });
}

} // namespace vx::sendrix
