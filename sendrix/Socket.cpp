// Socket.cpp - the plain TCP channel.
#include "sendrix/Socket.h"

#include "platform/vb/VbError.h"
#include "sendrix/Error.h"

namespace vx::sendrix {

namespace {

constexpr const char* kNoAddress = ",Local Or Connect Method IP Address Not Set: Cannot Connect";
constexpr const char* kConnectFailed = ",Could Not Connect To Specified Address: ";
constexpr const char* kDisconnectFailed = ",Error Disconnecting Socket: ";
constexpr const char* kSendFailed = ",Error Sending String To Socket: ";
constexpr const char* kReceiveFailed = ",Error Reciving Information From Socket: ";
// Travels as the text of the FailedToConnect event, while the texts above go into error entries.
constexpr const char* kFailedToConnect = "Failed To Connect To Server";

} // namespace

// Event sinks connect by this id, which differs from Socket's dual interface id in the module's
// class list.
const com::Guid& Socket::EventInterface() {
    static const com::Guid iid = com::GuidOf("{6C1E2A53-3B5D-4F7E-9A12-0D4C8B7E5101}");
    return iid;
}

const com::MemberTable& Socket::EventMembers() {
    static const com::MemberTable table = MakeEvents("__Socket", "FailedToConnect");
    return table;
}

Socket::Socket()
    : Channel(*this, EventInterface(), &EventMembers(), false, kReceiveFailed),
      control_(vb::MakeObject<net::Conduin>()) {
    // Arrivals can reach this object from here on, so the hookup waits until the Channel base and
    // control_ are built.
    control_->SetEvents(this);
}

Socket::~Socket() {
    // Detaching comes first: the control holds a plain pointer to this object, and an arrival
    // during the teardown would call into a half-destroyed channel.
    control_->SetEvents(nullptr);
    TransactionObject = vb::ObjectRef();
}

const com::MemberTable& Socket::Members() {
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<Socket> builder("Socket");
        AddChannelObjects(builder, false);
        builder.Property("LocalIPAddress", &Socket::LocalIPAddress);
        AddChannelSettings(builder);
        builder.Method("Connect", &Socket::Connect)
            .Method("Disconnect", &Socket::Disconnect);
        AddSendString(builder);
        return builder.Build();
    }();
    return table;
}

// The return value is 0 whatever happens; a caller learns of trouble from Errors or from the
// FailedToConnect event.
std::int16_t Socket::Connect(const std::string& ipAddress, std::int16_t port) {
    RunRecorded(Errors, kConnectFailed, [&] {
        // Checked ahead of TestMode, so a missing address is recorded in test mode as well.
        if (LocalIPAddress.empty() || ipAddress.empty()) {
            RecordFailure(Errors, kNoAddress);
            return;
        }
        if (TestMode) return;
        // The control takes its addresses and port from these members, so they are set before
        // Connect is called.
        control_->LocalAddress = LocalIPAddress;
        control_->RemoteAddress = ipAddress;
        control_->Port = port;
        // A connection that is merely refused raises the event; kConnectFailed is for run-time
        // failures raised inside this block.
        if (!control_->Connect()) Raise(ChannelEvent::ConnectionFailure, kFailedToConnect);
    });
    return 0;
}

std::int16_t Socket::Disconnect() {
    RunRecorded(Errors, kDisconnectFailed, [&] {
        if (!TestMode) control_->Close();
    });
    return 0;
}

std::int16_t Socket::SendString(std::string& stringToSend) {
    RunRecorded(Errors, kSendFailed, [&] {
        if (!TestMode) control_->Send(stringToSend);
        // Runs in test mode too, where nothing was handed to the control. If Send raises, this
        // step is skipped and the failure is recorded instead.
        AfterSend(stringToSend);
    });
    return 0;
}

// The byte count is ignored because the string carries its own length.
void Socket::DataIsAvalible(const std::string& data, std::int32_t) {
    Arrived(data);
}

} // namespace vx::sendrix
