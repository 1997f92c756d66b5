// Socket.h - the library's plain TCP channel to the provider's host.
//
// Exports: Socket.
//
// Model: Connect binds to LocalIPAddress and connects at once; a refusal
// raises FailedToConnect with "Failed To Connect To Server". SendString hands
// the text unchanged to the TCP control (the caller supplies any line end).
// Arrivals are read as Channel.h describes, record names compared exactly.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/Conduin.h"
#include "sendrix/Channel.h"

namespace vx::sendrix {

class Socket : public com::Dispatchable<Socket>,
               public com::ConnectionPointContainer,
               public Channel,
               private net::ConduinEvents {
public:
    Socket();
    ~Socket() override;

    static const com::MemberTable& Members();
    static const com::MemberTable& EventMembers();
    static const com::Guid& EventInterface();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&sinks_}; }

    std::string LocalIPAddress;

    std::int16_t Connect(const std::string& ipAddress, std::int16_t port);
    std::int16_t Disconnect();
    std::int16_t SendString(std::string& stringToSend);

private:
    void DataIsAvalible(const std::string& data, std::int32_t bytes) override;

    vb::Ref<net::Conduin> control_;
};

} // namespace vx::sendrix
