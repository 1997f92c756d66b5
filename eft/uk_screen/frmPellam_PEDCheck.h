// frmPellam_PEDCheck.h - the hidden window that asks the card terminal
// program whether its PIN entry device is connected ("EFT.frmPellam_PEDCheck").
//
// Exports: frmPellam_PEDCheck, kPellamPEDCheckProgId.
//
// Model. The start-of-POS check and the XML bridge create a new window for
// each check and call SendPEDRq by name; the window connects its TCP client
// to "PellamForPCIPAddress":"PellamForPCPortNo", sends "REQINFO,5" CR LF once
// connected, and returns; the answer arrives while the caller serves the
// message loop. An arrival longer than five characters (trimmed) is stored
// as it came in gstrPEDResponse and the connection closed; a shorter one is
// dropped and the connection stays open (arrivals are not joined).
// gstrPEDResponse is never cleared here. The window has caption "Form1" and
// is never shown.
//
// The connection wait of SendPEDRq ends on the connection, on the client's
// error, when the client falls back to closed or peer-closed, and at the
// device-check bound PedWaitBoundMs() on the monotonic clock: the caller's
// own bound cannot end a wait that runs inside this call.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/net/Winsock.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kPellamPEDCheckProgId = "EFT.frmPellam_PEDCheck";

class frmPellam_PEDCheck : public forms::Form,
                           public forms::FormDispatchable<frmPellam_PEDCheck>,
                           public net::WinsockEvents {
public:
    frmPellam_PEDCheck();
    ~frmPellam_PEDCheck() override;

    // The automation interface: SendPEDRq; other names go to the form.
    static const com::MemberTable& Members();

    vb::Ref<net::Winsock> TCPClient;
    // The TCP client has reported an error.
    bool mblnTCPError = false;

    // Connects and sends the request (see the file comment). A port setting
    // that is no number raises to the caller.
    void SendPEDRq();

    // The TCP client's events.
    void DataArrival(std::int32_t bytesTotal) override;
    void Error(std::int32_t number, const std::string& description) override;

protected:
    void Design() override;
};

} // namespace vx::eft
