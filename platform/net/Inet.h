// Inet.h - the HTTP transfer control: one asynchronous request at a time,
// its outcome announced by StateChanged on the UI loop, the body read back in
// chunks.
//
// Exports: Inet, InetEvents, InetRequest, the states icResponseCompleted (12)
// and icError (11), icString.
//
// What the original promises and this stand-in keeps: Execute(URL, "POST",
// body, headerText) returns at once; StillExecuting is True from Execute until
// state 11 or 12 is raised (it is False inside that handler); a second Execute
// meanwhile raises 35764. StateChanged(12) follows a complete response whatever
// its HTTP status, StateChanged(11) a failure (ResponseCode and ResponseInfo
// say which). Cancel aborts: no later events. GetChunk(size, icString) returns
// the next unread body text, at most `size` characters, "" when none is left,
// inside and after the state-12 handler. RequestTimeout is in seconds on the
// loop's clock; 0 means none.
//
// The header text is split at CR LF and empty lines are dropped; the request
// carries the caller's Host, Content-Type and Content-Length once each (the
// first given wins) and no Expect or Accept of the client's own; the body is
// sent byte for byte. https verifies the chain against the system root's
// trust store and checks the host name. Built on the libcurl multi interface,
// driven by the loop (sockets by readiness, libcurl's timers by a timerfd).
// The control is an automation object: members bind by name (Members()) and
// StateChanged goes to its connection point's sinks and to an InetEvents.
#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/net/NetRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::net {

inline constexpr int icNone = 0;
inline constexpr int icError = 11;
inline constexpr int icResponseCompleted = 12;
inline constexpr int icString = 0;

// The control's event interface; runs on the UI thread.
class InetEvents {
public:
    virtual ~InetEvents() = default;
    virtual void StateChanged(std::int16_t /*state*/) {}
};

// One Execute, as the caller gave it.
struct InetRequest {
    std::string url;
    std::string operation;
    std::string body;
    std::string headerText;
};

class Inet : public com::Dispatchable<Inet>, public com::ConnectionPointContainer {
public:
    // The control lives on the calling thread's UI loop. Create it with
    // vb::MakeObject.
    Inet();
    ~Inet() override;

    // The dispatch interface: Execute([URL], [Operation], [InputData],
    // [InputHdrs]), StillExecuting, Cancel, GetChunk(Size, [DataType]),
    // GetHeader([HdrName]), RequestTimeout, ResponseCode, ResponseInfo.
    static const com::MemberTable& Members();
    // The event interface: StateChanged(State).
    static const com::MemberTable& EventMembers();
    static const com::Guid& EventInterface();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override;
    Inet(const Inet&) = delete;
    Inet& operator=(const Inet&) = delete;

    void SetEvents(InetEvents* events);

    // Starts the request. Raises 35764 while a request is executing, 35752
    // for a URL that is not http or https.
    void Execute(const std::string& url, const std::string& operation = "GET", const std::string& body = {},
                 const std::string& headerText = {});

    bool StillExecuting() const;

    // Aborts the request in progress, if any; no event follows.
    void Cancel();

    // The next unread body text, at most `size` characters; "" when none is
    // left. Only icString (0) is supported; another type raises 5.
    std::string GetChunk(std::int32_t size, std::int32_t dataType = icString);

    // The response's header lines as received (status line first), or one
    // header's value by name (case-insensitive; "" when absent).
    std::string GetHeader(const std::string& name = {}) const;

    // Seconds; 0: no limit. Default 60. A negative value raises 380.
    std::int32_t RequestTimeout() const;
    void SetRequestTimeout(std::int32_t seconds);

    // The HTTP status of the last response and its status line; after state
    // 11 the failure's code (35761 request timed out, 35754 no connection,
    // 35755 certificate or TLS failure, 35756 transfer failure) and its text.
    std::int32_t ResponseCode() const;
    const std::string& ResponseInfo() const;

    // For tests: every Execute as given, and every record.
    const std::vector<InetRequest>& Requests() const;
    const std::vector<NetRecord>& Records() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace vx::net
