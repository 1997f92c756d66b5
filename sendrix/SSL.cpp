// SSL.cpp - the TLS channel.
#include "sendrix/SSL.h"

#include "platform/com/LateBinding.h"
#include "platform/forms/Clock.h"
#include "platform/forms/DeadlineWait.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/VbError.h"
#include "sendrix/Error.h"
#include "sendrix/LibrarySettings.h"
#include "sendrix/RecordsetFields.h"

namespace vx::sendrix {

namespace {

// Carries text to a server over a secure socket control and records failures in Errors. Connect
// opens the control and remembers the address; SendString uses that address to reconnect a closed
// control, sends the GUID and waits for its acknowledgement before the text. The control reports
// back through Authenticate, Error and Receive. In TestMode the control is neither connected,
// closed by Disconnect nor sent anything, yet the calls still return normally.
constexpr const char* kNoAddress = ",No IP Address Passed: Cannot Connect";
constexpr const char* kConnectFailed = ",Could Not Connect To Specified Address: ";
constexpr const char* kDisconnectFailed = ",Could Not Disconnect From Socket: ";
constexpr const char* kSendFailed = ",Could Not Send Encryped String Down Socket: ";
constexpr const char* kNotConnected = "Not Connected At This Time, Cannot Send information Down Socket To Server...";
constexpr const char* kCertificateInvalid = ",SSL Certificate Invalid";
constexpr const char* kAuthenticateFailed = ",Could Not Authenticate With Server: ";
constexpr const char* kErrorFailed = ",Error When SSL Error Occured:";
constexpr const char* kReceiveFailed = ",Error When Reciving SSL Information:";
// In milliseconds, so the wait for the acknowledgement is bounded at 30 seconds.
constexpr std::int64_t kGuidWaitMs = 30000;

} // namespace

const com::Guid& SSL::EventInterface() {
    static const com::Guid iid = com::GuidOf("{6C1E2A54-3B5D-4F7E-9A12-0D4C8B7E5101}");
    return iid;
}

const com::MemberTable& SSL::EventMembers() {
    static const com::MemberTable table = MakeEvents("__SSL", "SSLError");
    return table;
}

SSL::SSL()
    : Channel(*this, EventInterface(), &EventMembers(), true, kReceiveFailed),
      control_(vb::MakeObject<net::DartSecure>()) {
    control_->SetEvents(this);
}

SSL::~SSL() {
    // Detached before Close, so that closing cannot call back into an object that is being
    // destroyed.
    control_->SetEvents(nullptr);
    control_->Close();
    TransactionObject = vb::ObjectRef();
}

const com::MemberTable& SSL::Members() {
    using com::ArgType;
    // The helpers add their members to a named builder, so the table is assembled in a lambda that
    // still runs only once.
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<SSL> builder("SSL");
        AddChannelObjects(builder, true);
        AddChannelSettings(builder);
        // State is computed from the control and has no field behind it, so it is registered with
        // a getter alone.
        builder.Get("State", {}, [](SSL& self, std::span<vb::Variant>) { return vb::Variant(self.State()); })
            .Returns(ArgType::Integer)
            .Method("GetGUID", &SSL::GetGUID)
            .Method("Connect", &SSL::Connect)
            .Method("Disconnect", &SSL::Disconnect);
        AddSendString(builder);
        return builder.Build();
    }();
    return table;
}

std::int16_t SSL::State() const {
    return static_cast<std::int16_t>(control_->State());
}

// Returns the GUID field of the row the query is on, or an empty string after a failure. A failed
// query is recorded in the temporary connection's own list, which goes away with it; reading the
// unopened recordset then raises, and that error is what reaches this object's Errors.
std::string SSL::GetGUID() {
    std::string guid;
    RunRecorded(Errors, kConnectFailed, [&] {
        LibraryConnection db(kConfigurationSource);
        const vb::Ref<ado::Recordset> rows = db->Query("SELECT * FROM mSelvaneData;");
        guid = FieldText(rows, "GUID");
        rows->Close();
    });
    return guid;
}

// Returns 3 for an empty address, 2 in TestMode, 1 when the control is not closed, and 0
// otherwise. An attempt that raises also gives 0, so a caller must look at Errors as well. The
// address is tested first, so an empty one gives 3 even in TestMode.
std::int16_t SSL::Connect(const std::string& ipAddress, std::int16_t port) {
    std::int16_t result = 0;
    RunRecorded(Errors, kConnectFailed, [&] {
        if (ipAddress.empty()) {
            RecordFailure(Errors, kNoAddress);
            result = 3;
            return;
        }
        if (TestMode) {
            result = 2;
            return;
        }
        if (control_->State() != net::dsClosed) {
            result = 1;
            return;
        }
        // Stored before the attempt, so SendString can retry the address even if this connect
        // raises. The early returns above leave the earlier address in place.
        address_ = ipAddress;
        port_ = port;
        control_->Connect(address_, port_, 0, 0);
    });
    return result;
}

std::int16_t SSL::Disconnect() {
    RunRecorded(Errors, kDisconnectFailed, [&] {
        if (!TestMode) control_->Close();
    });
    return 0;
}

void SSL::WaitForGuid() {
    // The acknowledgement arrives as the control's data event; the wait
    // sleeps until then or its bound.
    forms::PumpUntilDeadline(forms::ThreadQueue::Current(), [this] { return guidAcknowledged_; },
                             forms::clock::NowMs() + kGuidWaitMs, "the host's acknowledgement of the GUID");
    // Left set, the flag would satisfy the next wait at once.
    guidAcknowledged_ = false;
}

std::int16_t SSL::SendString(std::string& stringToSend) {
    RunRecorded(Errors, kSendFailed, [&] {
        if (!TestMode) {
            // Only a closed control goes through connect, GUID and wait; in any other state the
            // text is sent straight away.
            if (control_->State() == net::dsClosed) {
                Connect(address_, static_cast<std::int16_t>(port_));
                const std::string guid = GetGUID();
                control_->Send("GUID=" + guid, 0, true);
                WaitForGuid();
                // Read again because the connection may have failed or ended while the wait was
                // handling events.
                if (control_->State() == net::dsConnected) {
                    control_->Send(stringToSend, 0, true);
                } else {
                    // This entry alone carries no date and time.
                    com::Call(Errors, "AddError", std::string(kNotConnected));
                }
            } else {
                control_->Send(stringToSend, 0, true);
            }
        }
        // Runs in TestMode too, and after the not-connected entry; it is skipped only when an
        // earlier call raises.
        AfterSend(stringToSend);
    });
    return 0;
}

// Only ever sets valid to false; when all three checks hold, it keeps the value the caller gave
// it. One failed check is enough: true, false, true adds one entry and clears valid.
void SSL::Authenticate(bool trustedRoot, bool validDate, bool validSignature, bool& valid) {
    RunRecorded(Errors, kAuthenticateFailed, [&] {
        if (trustedRoot && validDate && validSignature) return;
        RecordFailure(Errors, kCertificateInvalid);
        valid = false;
    });
}

void SSL::Error(std::int32_t number, const std::string& description) {
    RunRecorded(Errors, kErrorFailed, [&] {
        const std::string text = std::to_string(number) + ":" + description;
        // Recorded before the event is raised, so a client handling the event already finds the
        // entry. For number 5 and description "abc" the entry ends in ",5:abc" and the event
        // carries "5:abc".
        RecordFailure(Errors, "," + text);
        Raise(ChannelEvent::ConnectionFailure, text);
    });
}

// Takes the received data from the control and hands it to Arrived.
void SSL::Receive() {
    Arrived(control_->Receive());
}

} // namespace vx::sendrix
