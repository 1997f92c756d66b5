// SSL.h - the library's TLS channel to the provider's host, the one the
// add-in uses.
//
// Exports: SSL.
//
// Model: Connect keeps the address and port and asks the TLS control to
// connect; the connection comes up later. SendString on a closed connection
// re-opens it to the kept address, sends "GUID=" and the installation's GUID
// and waits, pumping the loop, until the host acknowledges with a GUID record
// or 30 seconds have passed on the loop's monotonic clock; the text goes out
// only if the connection is then up. The server certificate must have a
// trusted root, valid dates and a valid signature; the TLS control also
// checks the host name, and its verdict stands. Arrivals are read as
// Channel.h describes, record names compared upper-cased.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/DartSecure.h"
#include "sendrix/Channel.h"

namespace vx::sendrix {

class SSL : public com::Dispatchable<SSL>,
            public com::ConnectionPointContainer,
            public Channel,
            private net::DartSecureEvents {
public:
    SSL();
    ~SSL() override;

    static const com::MemberTable& Members();
    static const com::MemberTable& EventMembers();
    static const com::Guid& EventInterface();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&sinks_}; }

    // The installation's client GUID from mSelvaneData, "" on failure.
    std::string GetGUID();
    // 0 requested, 1 the control is not closed, 2 test mode, 3 no address.
    std::int16_t Connect(const std::string& ipAddress, std::int16_t port);
    std::int16_t Disconnect();
    std::int16_t SendString(std::string& stringToSend);
    std::int16_t State() const;

private:
    void GuidRecordArrived() override { guidAcknowledged_ = true; }
    void Authenticate(bool trustedRoot, bool validDate, bool validSignature, bool& valid) override;
    void Error(std::int32_t number, const std::string& description) override;
    void Receive() override;
    void WaitForGuid();

    vb::Ref<net::DartSecure> control_;
    bool guidAcknowledged_ = false;
    std::string address_;
    std::int32_t port_ = 0;
};

} // namespace vx::sendrix
